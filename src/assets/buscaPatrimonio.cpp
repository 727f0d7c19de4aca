/*
 * The property search. Typing in Edit1 closes dmQ->zqPatrimonio, and Enter or the button reopens
 * it filtered by description. The grid shows that same dataset through dmQ->dsZqPatrimonio. A
 * double-click closes the screen with the chosen row still current, for the screen that opened it
 * to read. fmBuscaPatrimonio points at the open screen and is cleared when that screen is
 * destroyed.
 */
#include "assets/buscaPatrimonio.h"

#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfmBuscaPatrimonio *fmBuscaPatrimonio = nullptr;

TfmBuscaPatrimonio::TfmBuscaPatrimonio(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fmBuscaPatrimonio"));
    setWindowTitle(QStringLiteral("Buscar Patrimônio"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(45);
    telas::captioned(grid, 0, 0, QStringLiteral("Buscar Patrimônio"), Edit1);
    ui::forceCase(Edit1, ui::CharCase::Upper);
    BitBtn1 = new QPushButton;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BitBtn1->setToolTip(QStringLiteral("Buscar"));
    BitBtn1->setAccessibleName(QStringLiteral("Buscar"));
    BitBtn1->setAutoDefault(false);
    grid->addWidget(BitBtn1, 1, 1);
    auto *grupo = new QGroupBox(QStringLiteral(" Dê Duplo Clique no Patrimônio "));
    auto *g = new QVBoxLayout(grupo);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Patrimônio encontrado"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(dmQ->dsZqPatrimonio);
    DBGrid1->setColumns({{QStringLiteral("descriminacao"), QStringLiteral("Discriminação"), 380}});
    DBGrid1->setMinimumSize(440, 280);
    g->addWidget(DBGrid1);
    grid->addWidget(grupo, 2, 0, 1, 2);

    // Every edit closes the query, so the grid never shows rows for a text that is no longer
    // typed.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    DBGrid1->pickFrom(Edit1);
    telas::fixAndCentre(this);
}

TfmBuscaPatrimonio::~TfmBuscaPatrimonio()
{
    // It is cleared only while it still points here, so a newer screen stored there is kept.
    if (fmBuscaPatrimonio == this)
        fmBuscaPatrimonio = nullptr;
}

void TfmBuscaPatrimonio::FormShow()
{
    // The screen opens with an empty grid until a search is run.
    dmQ->zqPatrimonio->close();
}

void TfmBuscaPatrimonio::Edit1Change()
{
    dmQ->zqPatrimonio->close();
}

void TfmBuscaPatrimonio::BitBtn1Click()
{
    const QString text = Edit1->text();
    // Fewer than 3 characters, spaces included, are refused with a message, and the query stays
    // closed.
    if (text.size() < 3) {
        ui::showMessage(QStringLiteral("Preencha Pelo Menos 3 Caracteres Para a Busca!"));
        return;
    }
    // The pattern is quoted by the connection's literal before it joins the statement.
    db::Dataset *q = dmQ->zqPatrimonio;
    // The typed text inside the pattern, its %, _ and \ found as typed.
    telas::reabre(q, {QStringLiteral("select * from patrimonio "),
                      QStringLiteral("where descriminacao like ") + q->connection()->literal(telas::contemTexto(text))});
}

void TfmBuscaPatrimonio::DBGrid1DblClick()
{
    const db::Dataset *q = dmQ->zqPatrimonio;
    // With a closed or empty query a double-click does nothing, and the screen stays open.
    if (!q->active() || q->isEmpty())
        return;
    close(); // the clicked row stays current
}
