/*
 * Runs the member search screen. The person types at least three characters, and the search
 * reopens the shared dmQ->zqMembros with a name filter, so the found rows stay there after the
 * screen closes. A double-click marks the pick, runs every step that callers registered through
 * aoEscolher, and closes the screen. procura opens the screen modally and returns whether a member
 * was picked. The step registry is a function-local static, so all callers and all openings of the
 * screen share it.
 */
#include "members/buscaMembros.h"
#include "ui/modal.h"

#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tfm_buscaMembros *fm_buscaMembros = nullptr;

namespace {

// Created on first use and shared by every caller; it lives until the program ends.
telas::Escolhas<> &pickSteps()
{
    static telas::Escolhas<> steps;
    return steps;
}

} // namespace

// The flag starts false and only the callback can set it, so closing the screen without a pick
// returns false.
bool Tfm_buscaMembros::procura(QWidget *caller)
{
    bool escolheu = false;
    ui::openModalThen<Tfm_buscaMembros>(
        fm_buscaMembros, [&escolheu](Tfm_buscaMembros *busca) { escolheu = busca->escolheu(); }, caller);
    return escolheu;
}

// The step is stored under the caller and its place number in the shared registry that
// DBGrid1DblClick runs.
void Tfm_buscaMembros::aoEscolher(QObject *caller, int place, std::function<void()> step)
{
    pickSteps().registra(caller, place, std::move(step));
}

Tfm_buscaMembros::Tfm_buscaMembros(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_buscaMembros"));
    setWindowTitle(QStringLiteral("Buscar Membros"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(45);
    telas::captioned(grid, 0, 0, QStringLiteral("Digite o Nome"), Edit1);
    BitBtn1 = new QPushButton(QStringLiteral("Buscar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    grid->addWidget(BitBtn1, 1, 1);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Membros encontrados"));
    DBGrid1->setDataSource(dmQ->dsZqMembros);
    DBGrid1->setColumns({{QStringLiteral("nomec"), QStringLiteral("Membro"), 380}});
    DBGrid1->setMinimumSize(440, 300);
    grid->addWidget(DBGrid1, 2, 0, 1, 2);
    lbResultado = new QLabel;
    lbResultado->setObjectName(QStringLiteral("lbResultado"));
    grid->addWidget(lbResultado, 3, 0, 1, 2);

    // Typed text is forced to upper case before it reaches the search.
    ui::forceCase(Edit1, ui::CharCase::Upper);
    // Any change to the text closes the old results, so the grid never shows rows found for
    // earlier text.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { Edit1KeyPress(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    DBGrid1->pickFrom(Edit1);
    telas::fixAndCentre(this);
}

// Each time the screen is shown, the previous results are closed so the grid starts empty.
void Tfm_buscaMembros::FormShow()
{
    dmQ->zqMembros->close();
}

void Tfm_buscaMembros::Edit1Change()
{
    dmQ->zqMembros->close();
    lbResultado->clear();
}

void Tfm_buscaMembros::Edit1KeyPress()
{
    BitBtn1Click();
}

void Tfm_buscaMembros::BitBtn1Click()
{
    const QString text = Edit1->text();
    // Fewer than three characters (for example "AB") is refused before any query runs.
    if (text.size() < 3) {
        ui::showMessage(QStringLiteral("Preencha Pelo Menos 3 Caracteres Para a Busca!"));
        return;
    }
    db::Dataset *q = dmQ->zqMembros;
    q->close();
    q->sql().clear();
    q->sql() << QStringLiteral("select * from membros");
    // The typed text goes through the connection's literal() rather than being pasted raw into the
    // SQL.
    q->sql() << QStringLiteral("where nomec like ") + q->connection()->literal(telas::contemTexto(text));
    q->open();
    lbResultado->setText(q->isEmpty() ? QStringLiteral("Nenhum membro encontrado com \"%1\".").arg(text)
                                      : QStringLiteral("%1 membro(s) encontrado(s).").arg(q->recordCount()));
}

void Tfm_buscaMembros::DBGrid1DblClick()
{
    // The flag is set before the steps run and the screen closes, so procura reads true.
    m_escolheu = true;
    pickSteps().executa();
    close();
}
