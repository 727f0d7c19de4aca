/*
 * Company search dialog. The typed text, upper-cased and at most 45 characters, is searched once
 * it has at least three characters; editing it again closes the result dataset. Double-clicking a
 * company passes its name and code to the steps registered through aoEscolher, then closes the
 * form. The shared dmQ->zqEmpresas dataset feeds the grid and is closed when the form closes.
 */
#include "members/buscaEmpresa.h"

#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tfm_buscaEmpresa *fm_buscaEmpresa = nullptr;

namespace {
// One registry, held in a function-local static, is shared by every instance of the form.
telas::Escolhas<const QString &, const QVariant &> &pickSteps()
{
    static telas::Escolhas<const QString &, const QVariant &> steps;
    return steps;
}
} // namespace

void Tfm_buscaEmpresa::aoEscolher(QObject *caller, int place,
                                  std::function<void(const QString &, const QVariant &)> step)
{
    // The callback is stored under the caller and place given, for the next pick to run.
    pickSteps().registra(caller, place, std::move(step));
}

Tfm_buscaEmpresa::Tfm_buscaEmpresa(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_buscaEmpresa"));
    setWindowTitle(QStringLiteral("Buscar Empresas"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(45);
    telas::captioned(grid, 0, 0, QStringLiteral("Buscar Empresa"), Edit1);
    ui::forceCase(Edit1, ui::CharCase::Upper);
    BitBtn1 = new QPushButton(QStringLiteral("Buscar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    grid->addWidget(BitBtn1, 1, 1);
    auto *hint = new QLabel(QStringLiteral(" Dê Duplo Clique na Empresa  "));
    grid->addWidget(hint, 2, 0, 1, 2);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Empresas encontradas"));
    DBGrid1->setDataSource(dmQ->dsZqEmpresas);
    DBGrid1->setColumns({{QStringLiteral("nome_empresa"), QStringLiteral("Empresa"), 380}});
    DBGrid1->setMinimumSize(440, 280);
    hint->setBuddy(DBGrid1);
    grid->addWidget(DBGrid1, 3, 0, 1, 2);
    lbResultado = new QLabel;
    lbResultado->setObjectName(QStringLiteral("lbResultado"));
    grid->addWidget(lbResultado, 4, 0, 1, 2);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { Edit1KeyPress(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    // The grid is linked to the edit box through pickFrom.
    DBGrid1->pickFrom(Edit1);
    telas::fixAndCentre(this);
}

Tfm_buscaEmpresa::~Tfm_buscaEmpresa()
{
    // The global pointer is cleared only when it points to this instance.
    if (fm_buscaEmpresa == this)
        fm_buscaEmpresa = nullptr;
}

void Tfm_buscaEmpresa::Edit1Change()
{
    // Changing the text invalidates the shown results, so the dataset is closed and the count
    // cleared until the next search.
    dmQ->zqEmpresas->close();
    lbResultado->clear();
}

void Tfm_buscaEmpresa::Edit1KeyPress()
{
    BitBtn1Click();
}

void Tfm_buscaEmpresa::BitBtn1Click()
{
    const QString text = Edit1->text();
    // Texts shorter than three characters are refused with a message and no query.
    if (text.size() < 3) {
        ui::showMessage(QStringLiteral("Preencha Pelo Menos 3 Caracteres Para a Busca!"));
        return;
    }
    db::Dataset *q = dmQ->zqEmpresas;
    q->close();
    q->sql().clear();
    q->sql() << QStringLiteral("select nome_empresa, cod_emp from empresas")
             << QStringLiteral("where nome_empresa like ") + q->connection()->literal(telas::contemTexto(text));
    q->open();
    lbResultado->setText(q->isEmpty() ? QStringLiteral("Nenhuma empresa encontrada com \"%1\".").arg(text)
                                      : QStringLiteral("%1 empresa(s) encontrada(s).").arg(q->recordCount()));
}

void Tfm_buscaEmpresa::DBGrid1DblClick()
{
    db::Dataset *q = dmQ->zqEmpresas;
    // A pick on a closed or empty result is ignored, so no step runs.
    if (!q->active() || q->isEmpty())
        return; // nothing to pick
    const QString name = q->field(QStringLiteral("nome_empresa")).asString();
    const QVariant code = q->field(QStringLiteral("cod_emp")).value();
    // The name and code are read before close(), which fires FormClose and closes the dataset.
    pickSteps().executa(name, code);
    close();
}

void Tfm_buscaEmpresa::FormClose()
{
    dmQ->zqEmpresas->close();
}

