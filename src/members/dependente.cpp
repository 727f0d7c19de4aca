/*
 * Screen for the current member's children, built on TfmRegistroMembro with the zqDependentes
 * query. It lays out name, birth date and phone edits above a grid of the same rows. Its only own
 * behaviour is linking each new child to the member selected in zqMembros.
 */
#include "members/dependente.h"

#include "app/profu/profu.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>

Tfm_dep *fm_dep = nullptr;

using telas::dbEdit;

Tfm_dep::Tfm_dep(QWidget *parent)
    : TfmRegistroMembro(parent, QStringLiteral("fm_dep"), QStringLiteral("Cadastrar Filhos(as)"), dmQ->zqDependentes, QStringLiteral("dependentes"))
{
    auto *grid = new QGridLayout(this);
    db::DataSource *ds = dmQ->dsZqDependentes;
    DBEdit2 = dbEdit(ds, "DBEdit2", "nomec", true);
    telas::captioned(grid, 0, 0, QStringLiteral("Nome Completo"), DBEdit2, 2);
    DBEdit3 = dbEdit(ds, "DBEdit3", "dt_nas", false);
    telas::captioned(grid, 2, 0, QStringLiteral("Data Nasc."), DBEdit3);
    DBEdit1 = dbEdit(ds, "DBEdit1", "tel1", false);
    telas::captioned(grid, 2, 1, QStringLiteral("1º Telefone"), DBEdit1);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Filhos(as)"));
    DBGrid1->setDataSource(ds);
    DBGrid1->setColumns({{QStringLiteral("nomec"), QStringLiteral("Nome do Filho(a)"), 260},
                         {QStringLiteral("dt_nas"), QStringLiteral("Data Nasc."), 90},
                         {QStringLiteral("tel1"), QStringLiteral("Tel - 1"), 120}});
    DBGrid1->setMinimumSize(520, 180);
    grid->addWidget(DBGrid1, 4, 0, 1, 2);
    m_firstEdit = DBEdit2;
    m_reportReloadError = false; // a failed reload surfaces as an error here
    finishLayout();
}

Tfm_dep::~Tfm_dep()
{
    if (fm_dep == this)
        fm_dep = nullptr;
}

void Tfm_dep::Inserir1Click()
{
    TfmRegistroMembro::Inserir1Click();
    const db::Field member = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    // The base insert runs first so that a new row exists. cod_mem is then copied from the current
    // member, or left null when zqMembros has no such field.
    dmQ->zqDependentes->field(QStringLiteral("cod_mem")).setValue(member.isValid() ? member.value() : QVariant());
}
