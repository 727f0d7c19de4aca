/*
 * Screen for a member's history entries, built on TfmRegistroMembro with the zqHistorico query.
 * Edits for date, status, place, city, state and remark sit above a grid listing the same rows,
 * both bound to dsZqHistorico, so moving in the grid changes what the edits show. Inserting,
 * saving and the rest of the record handling are inherited from the base screen.
 */
#include "members/historico.h"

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

Tfm_hist *fm_hist = nullptr;

using telas::dbEdit;

Tfm_hist::Tfm_hist(QWidget *parent)
    : TfmRegistroMembro(parent, QStringLiteral("fm_hist"), QStringLiteral("Cadastro de Histórico"), dmQ->zqHistorico, QStringLiteral("historico"))
{
    auto *grid = new QGridLayout(this);
    db::DataSource *ds = dmQ->dsZqHistorico;
    DBEdit4 = dbEdit(ds, "DBEdit4", "data", false);
    telas::captioned(grid, 0, 0, QStringLiteral("Data"), DBEdit4);
    DBEdit1 = dbEdit(ds, "DBEdit1", "situacao", true);
    telas::captioned(grid, 0, 1, QStringLiteral("Situação"), DBEdit1, 2);
    DBEdit2 = dbEdit(ds, "DBEdit2", "local", true);
    telas::captioned(grid, 2, 0, QStringLiteral("Local"), DBEdit2, 3);
    DBEdit8 = dbEdit(ds, "DBEdit8", "cidade", true);
    telas::captioned(grid, 4, 0, QStringLiteral("Cidade"), DBEdit8, 2);
    DBEdit9 = dbEdit(ds, "DBEdit9", "uf", true);
    telas::captioned(grid, 4, 2, QStringLiteral("UF"), DBEdit9);
    DBEdit5 = dbEdit(ds, "DBEdit5", "observacao", true);
    telas::captioned(grid, 6, 0, QStringLiteral("Observação"), DBEdit5, 3);
    auto *title = new QLabel(QStringLiteral("Histórico"));
    grid->addWidget(title, 8, 0);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Histórico"));
    DBGrid1->setDataSource(ds);
    // The grid leaves out the remark field, which is seen only in its edit above.
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 90},
                         {QStringLiteral("situacao"), QStringLiteral("Situação"), 140},
                         {QStringLiteral("local"), QStringLiteral("Local"), 180},
                         {QStringLiteral("cidade"), QStringLiteral("Cidade"), 120},
                         {QStringLiteral("uf"), QStringLiteral("UF"), 40}});
    DBGrid1->setMinimumSize(600, 180);
    title->setBuddy(DBGrid1);
    grid->addWidget(DBGrid1, 9, 0, 1, 3);
    m_firstEdit = DBEdit4;
    finishLayout();
}

Tfm_hist::~Tfm_hist()
{
    if (fm_hist == this)
        fm_hist = nullptr;
}
