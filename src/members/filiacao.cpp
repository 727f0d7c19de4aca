/*
 * Screen for the current member's parents, built on TfmRegistroMembro with the zqFiliacao query.
 * The father's and the mother's name, birth date and phone each take one row of a three-column
 * grid. It has no grid of records and no insert override, so inserting and saving follow the base
 * screen.
 */
#include "members/filiacao.h"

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

Tfm_fili *fm_fili = nullptr;

using telas::dbEdit;

Tfm_fili::Tfm_fili(QWidget *parent)
    : TfmRegistroMembro(parent, QStringLiteral("fm_fili"), QStringLiteral("Cadastrar Filiação"), dmQ->zqFiliacao, QStringLiteral("filiacao"))
{
    auto *grid = new QGridLayout(this);
    db::DataSource *ds = dmQ->dsZqFiliacao;
    DBEdit2 = dbEdit(ds, "DBEdit2", "nome_pai", true);
    telas::captioned(grid, 0, 0, QStringLiteral("Nome do Pai"), DBEdit2);
    DBEdit4 = dbEdit(ds, "DBEdit4", "dt_nasc_pai", false);
    telas::captioned(grid, 0, 1, QStringLiteral("Data Nasc. Pai"), DBEdit4);
    DBEdit10 = dbEdit(ds, "DBEdit10", "tel_pai", false);
    telas::captioned(grid, 0, 2, QStringLiteral("Telefone"), DBEdit10);
    DBEdit3 = dbEdit(ds, "DBEdit3", "nome_mae", true);
    telas::captioned(grid, 2, 0, QStringLiteral("Nome da Mãe"), DBEdit3);
    DBEdit5 = dbEdit(ds, "DBEdit5", "dt_nasc_mae", false);
    telas::captioned(grid, 2, 1, QStringLiteral("Data Nasc. Mãe"), DBEdit5);
    DBEdit12 = dbEdit(ds, "DBEdit12", "tel_mae", false);
    telas::captioned(grid, 2, 2, QStringLiteral("Telefone"), DBEdit12);
    // Keeps the name column at least 280 pixels wide.
    grid->setColumnMinimumWidth(0, 280);
    m_firstEdit = DBEdit2;
    finishLayout();
}

Tfm_fili::~Tfm_fili()
{
    if (fm_fili == this)
        fm_fili = nullptr;
}
