/*
 * Dialog for typing a year's budget and printing it against the books. Choosing a year loads an
 * orcamento::Ano into m_ano, and mostra redraws the grid from it. Each accepted cell edit writes
 * into m_ano, redraws that row and refreshes the totals line; m_alterado stays set until grava
 * succeeds. m_mostrando is raised whenever the code writes cells itself, so celulaMudou ignores
 * those writes. linhaDe maps grid rows to m_ano: a title row, the receipts, a second title row,
 * then the expenses. The columns are the name, twelve months and the year.
 */
#include "treasury/telaOrcamento.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

Tfm_orcamento *fm_orcamento = nullptr;

namespace {

using tesouraria::Centavos;
using tesouraria::dinheiro;

// Three-letter month labels, with index 0 for January. They head the grid's columns and,
// lower-cased, the printout's "até" columns.
const char *const nomesMeses[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"};

// "1.234,56", "1234,56", "1234.56", "R$ 10": cents; nullopt when it is none.
std::optional<Centavos> valorDigitado(QString t)
{
    // Strips the currency sign and blanks, so "R$ 10" becomes "10" and gives 1000 cents. A blank
    // cell counts as zero, not as an error.
    t = t.trimmed();
    t.remove(QStringLiteral("R$"));
    t = t.trimmed();
    if (t.isEmpty())
        return Centavos(0);
    bool ok = false;
    // Brazilian format is tried first. Only text without a comma is retried in the C locale, so a
    // dot can still work as the decimal point.
    double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
    if (!ok && !t.contains(u','))
        v = QLocale::c().toDouble(t, &ok);
    // Non-numbers, infinities and NaN are refused here. Negative amounts pass this check and are
    // refused by celulaMudou.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return std::llround(v * 100);
}

QString semSimbolo(Centavos c)
{
    // Zero shows as an empty cell. Other amounts get two decimals in Brazilian format, without the
    // currency sign.
    return c == 0 ? QString() : QLocale(QLocale::Portuguese, QLocale::Brazil).toString(tesouraria::reais(c), 'f', 2);
}

} // namespace

Tfm_orcamento::Tfm_orcamento(QWidget *parent) : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_orcamento"));
    setWindowTitle(QStringLiteral("Orçamento"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *rotulo = new QLabel(QStringLiteral("&Ano"));
    spAno = new QSpinBox;
    spAno->setObjectName(QStringLiteral("spAno"));
    // Years run from 2000 to next year, so next year's budget can be prepared ahead of time.
    spAno->setRange(2000, QDate::currentDate().year() + 1);
    spAno->setValue(QDate::currentDate().year());
    rotulo->setBuddy(spAno);
    top->addWidget(rotulo);
    top->addWidget(spAno);
    auto *ajuda = new QLabel(QStringLiteral("Digite o valor de cada mês, ou o do ano na última coluna para dividi-lo igualmente pelos meses."));
    ajuda->setWordWrap(true);
    top->addWidget(ajuda, 1);
    outer->addLayout(top);

    // Column 0 is the name, columns 1..12 the months and column 13 the year total. mostra,
    // celulaMudou and linhaDe all rely on this layout.
    tbOrcamento = new QTableWidget(0, 14);
    tbOrcamento->setObjectName(QStringLiteral("tbOrcamento"));
    tbOrcamento->setAccessibleName(QStringLiteral("Orçamento do ano"));
    QStringList titulos{QStringLiteral("Receita / categoria")};
    for (const char *m : nomesMeses)
        titulos << QLatin1String(m);
    titulos << QStringLiteral("Ano");
    tbOrcamento->setHorizontalHeaderLabels(titulos);
    tbOrcamento->verticalHeader()->hide();
    tbOrcamento->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int c = 1; c < 14; ++c)
        tbOrcamento->setColumnWidth(c, c == 13 ? 100 : 72);
    tbOrcamento->verticalHeader()->setDefaultSectionSize(24);
    outer->addWidget(tbOrcamento, 1);
    lbTotais = new QLabel;
    lbTotais->setObjectName(QStringLiteral("lbTotais"));
    outer->addWidget(lbTotais);

    auto *botoes = new QHBoxLayout;
    btCopiar = new QPushButton(QStringLiteral("&Copiar do ano anterior"));
    btCopiar->setObjectName(QStringLiteral("btCopiar"));
    btGravar = new QPushButton(QStringLiteral("&Gravar"));
    btGravar->setObjectName(QStringLiteral("btGravar"));
    btGravar->setToolTip(QStringLiteral("Ctrl+S"));
    btImprimir = new QPushButton(QStringLiteral("&Imprimir"));
    btImprimir->setObjectName(QStringLiteral("btImprimir"));
    btImprimir->setToolTip(QStringLiteral("O orçamento contra o realizado, para o conselho"));
    btFechar = new QPushButton(QStringLiteral("&Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    botoes->addWidget(btCopiar);
    botoes->addStretch();
    botoes->addWidget(btGravar);
    botoes->addWidget(btImprimir);
    botoes->addWidget(btFechar);
    outer->addLayout(botoes);

    // Changing the year reloads at once, asking first about any unsaved typing.
    connect(spAno, &QSpinBox::valueChanged, this, [this] { ui::guarded([this] { carregaAno(); }); });
    // Every cell change reaches celulaMudou, including the code's own writes, and m_mostrando lets
    // it ignore those.
    connect(tbOrcamento, &QTableWidget::cellChanged, this, [this](int r, int c) { ui::guarded([&] { celulaMudou(r, c); }); });
    connect(btGravar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btGravarClick(); }); });
    connect(btImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { btImprimirClick(); }); });
    connect(btCopiar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btCopiarClick(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
    resize(1250, 640);
}

Tfm_orcamento::~Tfm_orcamento() = default;

bool Tfm_orcamento::previewKey(QKeyEvent *event)
{
    // Ctrl+S saves from anywhere in the dialog, and returning true consumes the key.
    if (event->matches(QKeySequence::Save)) {
        ui::guarded([this] { btGravarClick(); });
        return true;
    }
    return false;
}

void Tfm_orcamento::carregaAno()
{
    if (m_alterado && spAno->value() != m_anoMostrado) {
        // Another year asked for with this one's typing unsaved.
        if (ui::confirm(QStringLiteral("Deseja salvar as alterações do orçamento de %1?").arg(m_anoMostrado))) {
            const int pedido = spAno->value();
            // The spinner goes back to the shown year with its signals blocked. This keeps the
            // handler from being re-entered, and the screen shows the year being saved.
            spAno->blockSignals(true);
            spAno->setValue(m_anoMostrado);
            spAno->blockSignals(false);
            btGravarClick();
            if (m_alterado)
                return; // refused: stays on the year typed
            // After the save, the requested year is put back, again silently, and loaded below.
            spAno->blockSignals(true);
            spAno->setValue(pedido);
            spAno->blockSignals(false);
        }
    }
    // If the question is declined, the typing is dropped: the year is read afresh from the
    // database and m_alterado is cleared.
    m_ano = orcamento::carrega(dmConn->zConnR, spAno->value());
    m_anoMostrado = spAno->value();
    m_alterado = false;
    mostra();
}

orcamento::Linha *Tfm_orcamento::linhaDe(int row)
{
    // Row 0 is the "Receitas" title, rows 1..n the receipts and row n+1 the "Despesas" title,
    // followed by the expenses. With 7 receipts, row 9 gives d = 9 - 7 - 2 = 0, the first expense.
    // Title rows and rows past the end give nullptr.
    if (row < 1)
        return nullptr;
    if (row <= m_ano.receitas.size())
        return &m_ano.receitas[row - 1];
    const int d = row - int(m_ano.receitas.size()) - 2;
    return d >= 0 && d < m_ano.despesas.size() ? &m_ano.despesas[d] : nullptr;
}

void Tfm_orcamento::mostra()
{
    // Rebuilding raises m_mostrando so that the table's change signals are ignored, and lowers it
    // before totais runs.
    m_mostrando = true;
    tbOrcamento->setRowCount(0);
    // Title rows are only enabled, neither selectable nor editable, and they fill all 14 columns
    // with items.
    auto titulo = [&](const QString &t) {
        const int r = tbOrcamento->rowCount();
        tbOrcamento->insertRow(r);
        for (int c = 0; c < 14; ++c) {
            auto *i = new QTableWidgetItem(c == 0 ? t : QString());
            i->setFlags(Qt::ItemIsEnabled);
            QFont f = i->font();
            f.setBold(true);
            i->setFont(f);
            i->setBackground(QColor(0xdd, 0xe4, 0xf0));
            tbOrcamento->setItem(r, c, i);
        }
    };
    auto linha = [&](const orcamento::Linha &l) {
        const int r = tbOrcamento->rowCount();
        tbOrcamento->insertRow(r);
        auto *nome = new QTableWidgetItem(l.nome);
        // Name cells can be selected but not edited.
        nome->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (l.categoria < 0) // the receipts' tables' expenses: no category to budget
            nome->setToolTip(QStringLiteral("Despesas lançadas nas telas de receita: não se orçam."));
        tbOrcamento->setItem(r, 0, nome);
        for (int m = 0; m < 12; ++m) {
            auto *i = new QTableWidgetItem(semSimbolo(l.orcado[size_t(m)]));
            i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Lines with a negative category code are read-only in every month and in the year
            // column.
            if (l.categoria < 0)
                i->setFlags(Qt::ItemIsEnabled);
            tbOrcamento->setItem(r, m + 1, i);
        }
        auto *ano = new QTableWidgetItem(semSimbolo(l.totalOrcado()));
        ano->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = ano->font();
        f.setBold(true);
        ano->setFont(f);
        if (l.categoria < 0)
            ano->setFlags(Qt::ItemIsEnabled);
        tbOrcamento->setItem(r, 13, ano);
    };
    titulo(QStringLiteral("Receitas"));
    for (const orcamento::Linha &l : std::as_const(m_ano.receitas))
        linha(l);
    titulo(QStringLiteral("Despesas"));
    for (const orcamento::Linha &l : std::as_const(m_ano.despesas))
        linha(l);
    m_mostrando = false;
    totais();
}

void Tfm_orcamento::celulaMudou(int row, int column)
{
    // Ignores the code's own writes and the name column; linhaDe returns null for the title rows.
    if (m_mostrando || column < 1)
        return;
    orcamento::Linha *l = linhaDe(row);
    if (!l)
        return;
    QTableWidgetItem *item = tbOrcamento->item(row, column);
    const std::optional<Centavos> v = valorDigitado(item->text());
    // On a bad or negative entry, the cell gets back the line's current value. The restore is
    // written under m_mostrando so it does not come back into this method.
    if (!v || *v < 0) {
        ui::showMessage(QStringLiteral("Valor inválido: \"%1\". Digite reais e centavos, como 1.250,00.").arg(item->text()));
        m_mostrando = true;
        item->setText(semSimbolo(column == 13 ? l->totalOrcado() : l->orcado[size_t(column - 1)]));
        m_mostrando = false;
        return;
    }
    // A year total is spread by distribui. Typing 1.200,01 in the Ano column gives 100,01 in
    // January and 100,00 in each other month.
    if (column == 13)
        l->orcado = orcamento::distribui(*v);
    else
        l->orcado[size_t(column - 1)] = *v;
    m_alterado = true;
    m_mostrando = true;
    // The whole row is rewritten, so every month cell shows the normalised format and the year
    // column shows the new sum.
    for (int m = 0; m < 12; ++m)
        tbOrcamento->item(row, m + 1)->setText(semSimbolo(l->orcado[size_t(m)]));
    tbOrcamento->item(row, 13)->setText(semSimbolo(l->totalOrcado()));
    m_mostrando = false;
    totais();
}

void Tfm_orcamento::totais()
{
    // Adds each line's yearly budget. The result shown is receipts minus expenses, marked as
    // unsaved while m_alterado is set.
    Centavos r = 0, d = 0;
    for (const orcamento::Linha &l : std::as_const(m_ano.receitas))
        r += l.totalOrcado();
    for (const orcamento::Linha &l : std::as_const(m_ano.despesas))
        d += l.totalOrcado();
    lbTotais->setText(QStringLiteral("Receitas orçadas: %1   ·   Despesas orçadas: %2   ·   Resultado previsto: %3%4")
                          .arg(dinheiro(r), dinheiro(d), dinheiro(r - d),
                               m_alterado ? QStringLiteral("   (não gravado)") : QString()));
}

void Tfm_orcamento::btGravarClick()
{
    // grava throws for a negative or oversized amount. In that case the flag stays set and no
    // message is shown.
    orcamento::grava(dmConn->zConnR, m_ano);
    m_alterado = false;
    totais();
    ui::showMessage(QStringLiteral("Orçamento de %1 gravado.").arg(m_ano.ano));
}

void Tfm_orcamento::btCopiarClick()
{
    // Reads the previous year in full from the database, budget and actuals alike.
    const orcamento::Ano anterior = orcamento::carrega(dmConn->zConnR, m_ano.ano - 1);
    bool temOrcamento = false;
    for (const QList<orcamento::Linha> *ls : {&anterior.receitas, &anterior.despesas})
        for (const orcamento::Linha &l : *ls)
            temOrcamento = temOrcamento || l.totalOrcado() != 0;
    // If the previous year has any budget, that budget is copied. Otherwise the year is budgeted
    // from what was actually received and spent.
    if (!ui::confirm(temOrcamento ? QStringLiteral("Copiar o orçamento de %1 para %2?").arg(anterior.ano).arg(m_ano.ano)
                                  : QStringLiteral("%1 não tem orçamento. Orçar %2 pelo realizado de %1?").arg(anterior.ano).arg(m_ano.ano)))
        return;
    // A line takes values only from a line with the same name and category code. A renamed
    // category, or a kind missing from the previous year, keeps its current values. Negative-code
    // lines are never touched, and lines that exist only in the previous year are not added.
    auto copia = [&](QList<orcamento::Linha> &destino, const QList<orcamento::Linha> &origem) {
        for (orcamento::Linha &l : destino)
            for (const orcamento::Linha &o : origem)
                if (o.nome == l.nome && o.categoria == l.categoria && l.categoria >= 0) {
                    l.orcado = temOrcamento ? o.orcado : o.realizado;
                    for (Centavos &c : l.orcado)
                        c = std::max<Centavos>(0, c);
                }
    };
    copia(m_ano.receitas, anterior.receitas);
    copia(m_ano.despesas, anterior.despesas);
    // The copy lives only in m_ano until it is saved.
    m_alterado = true;
    mostra();
}

void Tfm_orcamento::btImprimirClick()
{
    // If the save is declined, the typing is left out of the printout, which reads the saved
    // budget.
    if (m_alterado && ui::confirm(QStringLiteral("Gravar o orçamento antes de imprimir?")))
        btGravarClick();
    // The printout is the budget as saved, against the books.
    const orcamento::Ano a = orcamento::carrega(dmConn->zConnR, m_ano.ano);
    // The comparison runs up to December for a past year, up to the current month for this year,
    // and up to nothing for a future year. There ate = 0 makes orcadoAte and realizadoAte return
    // 0, and the header shows a dash.
    const int ate = a.ano < QDate::currentDate().year() ? 12 : a.ano == QDate::currentDate().year() ? QDate::currentDate().month() : 0;
    auto tabela = [&](const QList<orcamento::Linha> &linhas, const QString &titulo) {
        QString h = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr><th>%1</th>"
                                   "<th class=\"valor\">Orçado no ano</th><th class=\"valor\">Orçado até %2</th>"
                                   "<th class=\"valor\">Realizado até %2</th><th class=\"valor\">Diferença</th>"
                                   "<th class=\"valor\">%</th></tr></thead>")
                        .arg(titulo.toHtmlEscaped(), ate ? QString::fromLatin1(nomesMeses[ate - 1]).toLower() : QStringLiteral("—"));
        Centavos ta = 0, to = 0, tr = 0;
        for (const orcamento::Linha &l : linhas) {
            const Centavos o = l.orcadoAte(ate), r = l.realizadoAte(ate);
            // Lines with no budget in the year and nothing realised by the month are left out, and
            // the totals add only the printed lines.
            if (l.totalOrcado() == 0 && r == 0)
                continue;
            ta += l.totalOrcado();
            to += o;
            tr += r;
            // Diferença is actual minus budget to date. The percentage is actual over budget, so
            // 850,00 against 1.000,00 prints 85%; it is blank when the budget to date is zero.
            h += QStringLiteral("<tr><td>%1</td><td class=\"valor\">%2</td><td class=\"valor\">%3</td><td class=\"valor\">%4</td>"
                                "<td class=\"valor\">%5</td><td class=\"valor\">%6</td></tr>")
                     .arg(l.nome.toHtmlEscaped(), dinheiro(l.totalOrcado()), dinheiro(o), dinheiro(r), dinheiro(r - o),
                          o ? QLocale(QLocale::Portuguese, QLocale::Brazil).toString(100.0 * double(r) / double(o), 'f', 0) + u'%'
                            : QString());
        }
        h += QStringLiteral("<tr class=\"total\"><td>Total</td><td class=\"valor\">%1</td><td class=\"valor\">%2</td>"
                            "<td class=\"valor\">%3</td><td class=\"valor\">%4</td><td></td></tr></table>")
                 .arg(dinheiro(ta), dinheiro(to), dinheiro(tr), dinheiro(tr - to));
        return h;
    };
    // The HTML tables reach the report as variables. The template is loaded before they are set,
    // and prepare runs before the preview.
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\orcamento.fr3")));
    report->setPdfName(QStringLiteral("orcamento_%1").arg(a.ano));
    report->setVariable(QStringLiteral("ano"), QString::number(a.ano));
    report->setVariable(QStringLiteral("emissao"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    report->setVariable(QStringLiteral("tabelaReceitas"), tabela(a.receitas, QStringLiteral("Receita")));
    report->setVariable(QStringLiteral("tabelaDespesas"), tabela(a.despesas, QStringLiteral("Categoria")));
    report->prepare();
    report->showPreview();
}
