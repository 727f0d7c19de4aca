/*
 * Lists the tithes, offerings or expenses of a date range, totals them overall and by payment
 * method, and previews the chosen kind's report. `dod::filtra` rewrites that kind's shared `dmQ`
 * query for the period (and optionally one method), reopens it, then sums the amount column in one
 * pass over the loaded rows, naming each method's subtotal from `zqFormas`. `TfmDOD` drives it.
 * The filter button calls `filtra` and records in `m_listado` the period each kind was listed for.
 * The print button needs that period and an open, non-empty query. Closing empties the three
 * queries and forgets every period. The three grids share one layout slot and stay hidden until
 * their kind is listed.
 */
#include "finance/relDOD.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

TfmDOD *fmDOD = nullptr;

namespace dod {

namespace {

// One row per kind: the table the statement reads, the column summed as the amount, and the report
// template path that `modelo` returns.
struct Tipo_
{
    const char *tabela;
    const char *valor;
    const char *modelo;
};

// The array is indexed by the enum value, so its rows must stay in the order `Dizimos`, `Ofertas`,
// `Despesas`, and `tipo` must be one of those three.
const Tipo_ &tipo_(Tipo tipo)
{
    static const Tipo_ tipos[] = {
        {"dizimo", "receita", "C:\\Ovelio\\report\\relatorio_dizimos.fr3"},
        {"ofertas", "receita", "C:\\Ovelio\\report\\relatorio_ofertas.fr3"},
        {"despesa", "despesa", "C:\\Ovelio\\report\\relatorio_despesas.fr3"},
    };
    return tipos[tipo];
}

} // namespace

// Gives the `dmQ` query the kind lists into; the same mapping, in the same order, as
// `TfmDOD::grade`. It returns `nullptr` only for a value outside the three kinds.
db::Dataset *consulta(Tipo tipo)
{
    switch (tipo) {
    case Dizimos: return dmQ->zqDizimos;
    case Ofertas: return dmQ->zqOfertas;
    case Despesas: return dmQ->zqDespesas;
    }
    return nullptr;
}

Filtro filtra(Tipo tipo, const QDate &inicio, const QDate &fim, int forma)
{
    db::Dataset *q = consulta(tipo);
    // The dates go as typed parameters: the connection writes them.
    // A tithe's member by name, in the same statement.
    const QString tabela = QLatin1String(tipo_(tipo).tabela);
    // Tithes are joined to `membros` by `cod_mem` so the tithe grid's `membro` column shows the
    // member's name. The left join keeps a tithe whose member row is missing, with `membro` null.
    // The other kinds select every column of the table named by `tipo_`.
    QString sql = tipo == Dizimos
        ? QStringLiteral("select dizimo.*, membros.nomec as membro from dizimo "
                         "left join membros on membros.cod_mem = dizimo.cod_mem "
                         "where dizimo.data between :pDataIni and :pDataFim")
        : QStringLiteral("select * from %1 where data between :pDataIni and :pDataFim").arg(tabela);
    // `between` includes both ends, so equal dates list a single day.
    QVariantMap params{{QStringLiteral("pDataIni"), inicio}, {QStringLiteral("pDataFim"), fim}};
    // `forma` 0, the "Todas as formas" item, adds no condition. The column is qualified by the
    // table so it names the entry's own `cod_forma`, also in the tithe statement with its join.
    if (forma > 0) {
        sql += QStringLiteral(" and %1.cod_forma = :pForma").arg(tabela);
        params.insert(QStringLiteral("pForma"), forma);
    }
    // Reopening with the new statement replaces whatever the shared query held before, also for
    // grids of other screens bound to it.
    telas::reabre(q, {sql}, params);
    Filtro f;
    f.registros = q->recordCount();
    // One pass over the rows in memory; nothing else runs in between.
    const int valor = q->fieldIndex(QLatin1String(tipo_(tipo).valor));
    const int codForma = q->fieldIndex(QStringLiteral("cod_forma"));
    QMap<int, double> porForma;
    for (int row = 0; row < f.registros; ++row) {
        // A null amount converts to 0 here, so it adds nothing to the total.
        const double v = q->valueAt(row, valor).toDouble();
        f.total += v;
        // Without a `cod_forma` column the index is -1, so `porForma` stays empty and no
        // per-method line is made. Example: rows (method 1, 10.0), (method 2, 5.5), (method 1,
        // 2.5) give total 18.0 and `porForma` {1: 12.5, 2: 5.5}.
        if (codForma >= 0)
            porForma[q->valueAt(row, codForma).toInt()] += v;
    }
    // The subtotals come out in `zqFormas`' row order. A code with no row in `zqFormas` still
    // counts in `f.total` but gets no named subtotal.
    if (!porForma.isEmpty()) {
        db::Dataset *formas = dmQ->zqFormas;
        if (!formas->active())
            formas->open();
        for (int r = 0; r < formas->recordCount(); ++r) {
            const int cod = formas->valueAt(r, formas->fieldIndex(QStringLiteral("cod_forma"))).toInt();
            if (porForma.contains(cod))
                f.porForma.append({formas->valueAt(r, formas->fieldIndex(QStringLiteral("nome"))).toString(), porForma.value(cod)});
        }
    }
    return f;
}

QString modelo(Tipo tipo)
{
    return QString::fromLatin1(tipo_(tipo).modelo);
}

// The value is rounded to cents before formatting. The Brazilian locale groups with '.' and
// separates decimals with ',', so 1234.5 gives "R$ 1.234,50".
QString total(double valor)
{
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("R$ ") + brasil.toString(std::round(valor * 100.0) / 100.0, 'f', 2);
}

} // namespace dod

// Builds the filter box, the totals panel, the three grids and the menu, then wires each button to
// its handler.
TfmDOD::TfmDOD(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fmDOD"));
    setWindowTitle(QStringLiteral("Relatórios DOD (Dízimos - Ofertas - Despesas)"));
    auto *outer = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral(" Filtrar Tabela "));
    auto *filtro = new QGridLayout(GroupBox1);
    const auto seletor = telas::seletorDeData;
    DateTimePicker1 = seletor("DateTimePicker1", QStringLiteral("Data Inicial"));
    Label1 = telas::captioned(filtro, 0, 0, QStringLiteral("Data Inicial"), DateTimePicker1);
    DateTimePicker2 = seletor("DateTimePicker2", QStringLiteral("Data Final"));
    Label2 = telas::captioned(filtro, 0, 1, QStringLiteral("Data Final"), DateTimePicker2);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("Dízimos"), QStringLiteral("Ofertas"), QStringLiteral("Despesas")});
    Label5 = telas::captioned(filtro, 0, 2, QStringLiteral("Escolha o Tipo"), ComboBox1);
    cbForma = new QComboBox;
    cbForma->setObjectName(QStringLiteral("cbForma"));
    // Item data 0 means every method, matching `filtra`'s `forma > 0` test. The other items carry
    // `cod_forma` as read here, once, so a method added later appears only in a screen built after
    // it.
    cbForma->addItem(QStringLiteral("Todas as formas"), 0);
    {
        db::Dataset *formas = dmQ->zqFormas;
        if (!formas->active())
            formas->open();
        for (int r = 0; r < formas->recordCount(); ++r)
            cbForma->addItem(formas->valueAt(r, formas->fieldIndex(QStringLiteral("nome"))).toString(),
                             formas->valueAt(r, formas->fieldIndex(QStringLiteral("cod_forma"))));
    }
    telas::captioned(filtro, 2, 0, QStringLiteral("Forma de pagamento"), cbForma);
    auto botao = [](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BitBtn1 = botao("BitBtn1", QStringLiteral("Filtrar"));
    BitBtn2 = botao("BitBtn2", QStringLiteral("Limpar"));
    BitBtn3 = botao("BitBtn3", QStringLiteral("Imprimir"));
    filtro->addWidget(BitBtn1, 1, 3);
    filtro->addWidget(BitBtn2, 1, 4);
    filtro->addWidget(BitBtn3, 1, 5);

    auto *painel = new QGroupBox;
    auto *p = new QHBoxLayout(painel);
    Label3 = new QLabel(QStringLiteral("Total"));
    Label4 = new QLabel(QStringLiteral("R$"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setMinimumWidth(160);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Label3->setBuddy(Label4);
    p->addWidget(Label3);
    p->addWidget(Label4, 1);
    filtro->addWidget(painel, 0, 3, 1, 3);
    lbPorForma = new QLabel;
    lbPorForma->setObjectName(QStringLiteral("lbPorForma"));
    lbPorForma->setWordWrap(true);
    filtro->addWidget(lbPorForma, 3, 1, 1, 5);
    outer->addWidget(GroupBox1);

    const Qt::Alignment centro = Qt::AlignCenter;
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
    // The grids share one place, which keeps its room while they are hidden.
    auto *lugar = new QWidget;
    lugar->setMinimumSize(660, 340);
    auto *grades = new QVBoxLayout(lugar);
    grades->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(lugar, 1);
    // Each grid is read-only and starts hidden. `BitBtn1Click` shows only the listed kind's grid.
    auto grade = [&](const char *name, db::DataSource *source, const QString &accessible,
                     const QList<ui::GridColumn> &columns) {
        auto *g = new ui::DBGrid;
        g->setObjectName(QLatin1String(name));
        g->setAccessibleName(accessible);
        g->setDataSource(source);
        g->setColumns(columns);
        g->setReadOnly(true);
        g->hide();
        grades->addWidget(g);
        return g;
    };
    dbGridDizimos = grade("dbGridDizimos", dmQ->dsZqDizimos, QStringLiteral("Dízimos do período"),
                          {{QStringLiteral("cod_mem"), QStringLiteral("Cód. Membro"), 90, centro},
                           {QStringLiteral("membro"), QStringLiteral("Membro"), 260},
                           {QStringLiteral("data"), QStringLiteral("Data"), 100, centro},
                           {QStringLiteral("receita"), QStringLiteral("Valor"), 130, direita}});
    DBGridOfertas = grade("DBGridOfertas", dmQ->dsZqOfertas, QStringLiteral("Ofertas do período"),
                          {{QStringLiteral("data"), QStringLiteral("Data"), 100, centro},
                           {QStringLiteral("descriminacao"), QStringLiteral("Oferta"), 330},
                           {QStringLiteral("receita"), QStringLiteral("Valor"), 130, direita}});
    dbGridDespesas = grade("dbGridDespesas", dmQ->dsZqDespesas, QStringLiteral("Despesas do período"),
                           {{QStringLiteral("data"), QStringLiteral("Data"), 100, centro},
                            {QStringLiteral("empresa"), QStringLiteral("Empresa"), 200},
                            {QStringLiteral("descriminacao"), QStringLiteral("Descriminação"), 240},
                            {QStringLiteral("despesa"), QStringLiteral("Valor"), 120, direita}});

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
    telas::fixAndCentre(this);
}

// The global pointer is cleared only if it still points at this screen, so a newer screen's
// pointer is kept.
TfmDOD::~TfmDOD()
{
    if (fmDOD == this)
        fmDOD = nullptr;
}

ui::DBGrid *TfmDOD::grade(dod::Tipo tipo) const
{
    switch (tipo) {
    case dod::Dizimos: return dbGridDizimos;
    case dod::Ofertas: return DBGridOfertas;
    case dod::Despesas: return dbGridDespesas;
    }
    return nullptr;
}

// In a 30-day month the range is day 1 to day 30, built from today's year and month.
void TfmDOD::FormShow()
{
    // The current month, first day to last.
    const QDate hoje = QDate::currentDate();
    DateTimePicker1->setDate(QDate(hoje.year(), hoje.month(), 1));
    DateTimePicker2->setDate(QDate(hoje.year(), hoje.month(), hoje.daysInMonth()));
}

// Every grid is hidden on a change of kind, so no grid is shown under a kind it was not listed for
// until the filter runs again.
void TfmDOD::ComboBox1Click()
{
    for (ui::DBGrid *g : {dbGridDizimos, DBGridOfertas, dbGridDespesas})
        g->hide();
}

void TfmDOD::BitBtn1Click()
{
    const auto tipo = dod::Tipo(ComboBox1->currentIndex());
    const QDate inicio = DateTimePicker1->date();
    const QDate fim = DateTimePicker2->date();
    // Equal dates are accepted; only an end before the start is refused, and focus goes to the end
    // date for correction.
    if (fim < inicio) {
        ui::showMessage(QStringLiteral("A Data Final (%1) é anterior à Data Inicial (%2): corrija o período.")
                            .arg(fim.toString(QStringLiteral("dd/MM/yyyy")), inicio.toString(QStringLiteral("dd/MM/yyyy"))));
        DateTimePicker2->setFocus();
        return;
    }
    ui::DBGrid *g = grade(tipo);
    // The kind's period is forgotten before reading, so if the query throws or finds no rows,
    // printing this kind is refused.
    m_listado[tipo] = {};
    dod::Filtro f;
    {
        // Reading and adding up: no click is taken in the middle of it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The wait cursor and the disabled grid are both undone in the `catch` before rethrowing,
        // so a failing query does not leave the cursor stuck or the grid dead.
        g->setEnabled(false);
        try {
            f = dod::filtra(tipo, inicio, fim, cbForma->currentData().toInt());
        } catch (...) {
            g->setEnabled(true);
            QApplication::restoreOverrideCursor();
            throw;
        }
        g->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    if (f.registros == 0) {
        lbPorForma->clear();
        ui::showMessage(QStringLiteral("Não existem registros nessa data!"));
    } else {
        // The period is recorded only when rows were found; `BitBtn3Click` prints under exactly
        // these dates, even if the pickers changed since.
        m_listado[tipo] = {inicio, fim};
        Label4->setText(dod::total(f.total));
        QStringList partes;
        // Each method is shown as "name: R$ …", three spaces apart, in the order `filtra` gave.
        for (const auto &[nome, valor] : f.porForma)
            partes << QStringLiteral("%1: %2").arg(nome, dod::total(valor));
        lbPorForma->setText(partes.join(QStringLiteral("   ")));
        ui::showMessage(QStringLiteral("Existe(m) %1 registro(s) nesta data").arg(f.registros));
    }
    // The grid is shown whether or not rows were found.
    g->show();
}

// All three queries are closed and every period forgotten, so printing is refused until the next
// listing. Both dates go back to today.
void TfmDOD::BitBtn2Click()
{
    for (const dod::Tipo tipo : {dod::Dizimos, dod::Ofertas, dod::Despesas}) {
        dod::consulta(tipo)->close();
        m_listado[tipo] = {};
    }
    Label4->setText(QStringLiteral("R$"));
    lbPorForma->clear();
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
}

void TfmDOD::BitBtn3Click()
{
    const auto tipo = dod::Tipo(ComboBox1->currentIndex());
    for (ui::DBGrid *g : {dbGridDizimos, DBGridOfertas, dbGridDespesas})
        g->setEnabled(false);
    auto reabilita = [this] {
        for (ui::DBGrid *g : {dbGridDizimos, DBGridOfertas, dbGridDespesas})
            g->setEnabled(true);
    };
    // Only what this screen listed, under the dates it was listed for.
    const Periodo periodo = m_listado[tipo];
    db::Dataset *q = dod::consulta(tipo);
    // After "Limpar" the query is inactive; any of the three cases gives the same message and
    // re-enables the grids.
    if (!periodo.inicio.isValid() || !q->active() || q->isEmpty()) {
        reabilita();
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    try {
        report::Report *report = dt2->Report1;
        report->loadFromFile(profu::caminhoRelatorio(dod::modelo(tipo)));
        // The names follow the enum order. Tithes listed from day 1 to day 31 get "dod_dizimos_"
        // followed by both dates as yyyy-MM-dd.
        static const char *const kinds[] = {"dizimos", "ofertas", "despesas"};
        report->setPdfName(QStringLiteral("dod_%1_%2_%3")
                               .arg(QLatin1String(kinds[tipo]), periodo.inicio.toString(QStringLiteral("yyyy-MM-dd")),
                                    periodo.fim.toString(QStringLiteral("yyyy-MM-dd"))));
        // The template variable takes its name as it stands; its value reads "Período de:
        // dd/MM/yyyy a dd/MM/yyyy" from the listed period.
        report->setVariable(QStringLiteral("mesQuoril"),
                            QStringLiteral("Período de: %1 a %2")
                                .arg(periodo.inicio.toString(QStringLiteral("dd/MM/yyyy")),
                                     periodo.fim.toString(QStringLiteral("dd/MM/yyyy"))));
        report->prepare();
        report->showPreview();
    } catch (...) {
        // The grids are re-enabled on the exception path as well as after a successful preview.
        reabilita();
        throw;
    }
    reabilita();
}

void TfmDOD::Fechar1Click()
{
    close();
}

// The shared queries are emptied here so no other screen sees this screen's last listing.
// Forgetting the periods means a reopened screen prints nothing until it lists again.
void TfmDOD::formClose()
{
    for (db::Dataset *q : {dmQ->zqDizimos, dmQ->zqDespesas, dmQ->zqOfertas})
        telas::esvazia(q);
    for (Periodo &p : m_listado)
        p = {};
}
