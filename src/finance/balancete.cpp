/*
 * Runs the monthly balance screen. The user picks a year and month, and processing fills zqBalanco
 * through fechamento::processa and keeps the result in m_processado. That one result drives the
 * summary labels, the account, fund, payment-method and budget tabs, the method filter over the
 * grid, and the printout. Closing a month first asks for a reason when any bank account is
 * unreconciled, then hands the same result to fechamento::fecha and reacts to each outcome. Any
 * change of year or month runs ComboBox1Change, which drops the listing and the result, so
 * printing and closing need a fresh processing.
 */
#include "finance/balancete.h"

#include "app/profu/profu.h"
#include "bank/extrato.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "treasury/orcamento.h"
#include "treasury/tesouraria.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// The global pointer to the open screen; the destructor clears it only while it still points at
// this one.
Tfm_bal *fm_bal = nullptr;

// When mes is valid, FormShow selects that month and processes it at once. An invalid date leaves
// the screen on the current month.
Tfm_bal::Tfm_bal(QWidget *parent, const QDate &mes)
    : ui::DataScreen(parent), m_mesInicial(mes)
{
    setObjectName(QStringLiteral("fm_bal"));
    setWindowTitle(QStringLiteral("Visualizar Lançamentos Mensais"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);

    auto *choice = new QGridLayout;
    top->addLayout(choice);
    RadioButton1 = new QRadioButton(QStringLiteral("Entradas e Saídas por Mês"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    choice->addWidget(RadioButton1, 0, 0, 1, 2);
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The years come from fechamento::anosDosLancamentos on zConnR, and FormShow matches them by
    // their text.
    ComboBox2->addItems(fechamento::anosDosLancamentos(dmConn->zConnR));
    Label2 = new QLabel(QStringLiteral("Ano:"));
    Label2->setBuddy(ComboBox2);
    choice->addWidget(Label2, 1, 0);
    choice->addWidget(ComboBox2, 1, 1);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(profu::mesesMaiusculos());
    // Thirteen visible rows show the whole month list without scrolling. btProcessarClick treats
    // month number 13 as one that can be processed but never closed.
    ComboBox1->setMaxVisibleItems(13);
    Label1 = new QLabel(QStringLiteral("Mês:"));
    Label1->setBuddy(ComboBox1);
    choice->addWidget(Label1, 2, 0);
    choice->addWidget(ComboBox1, 2, 1);
    btProcessar = new QPushButton(QStringLiteral("Processar"));
    btProcessar->setObjectName(QStringLiteral("btProcessar"));
    btImprimir = new QPushButton(QStringLiteral("Imprimir"));
    btImprimir->setObjectName(QStringLiteral("btImprimir"));
    // Print and close stay off until a month is processed; btProcessarClick turns them on and
    // ComboBox1Change turns them off again.
    btImprimir->setEnabled(false);
    btFechamentoMes = new QPushButton(QStringLiteral("Fechar o Mês"));
    btFechamentoMes->setObjectName(QStringLiteral("btFechamentoMes"));
    btFechamentoMes->setEnabled(false);
    choice->addWidget(btProcessar, 3, 0);
    choice->addWidget(btImprimir, 3, 1);
    choice->addWidget(btFechamentoMes, 4, 0, 1, 2);

    auto *resumo = new QGroupBox;
    auto *r = new QGridLayout(resumo);
    Label3 = new QLabel(QStringLiteral("Resumo do Mês"));
    Label3->setStyleSheet(QStringLiteral("font-weight: bold;"));
    r->addWidget(Label3, 0, 0, 1, 2);
    // Builds one summary line: a caption and a right-aligned value that starts at R$ 0,00, with
    // the caption as the value's buddy.
    auto linha = [&](int row, QLabel *&caption, const QString &text, QLabel *&value, const QString &style) {
        caption = new QLabel(text);
        value = new QLabel(QStringLiteral("R$ 0,00"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(150);
        value->setStyleSheet(style);
        caption->setBuddy(value);
        r->addWidget(caption, row, 0);
        r->addWidget(value, row, 1);
    };
    // The carried balance, the month's own receipts and its expenses, each on
    // its line (the closing row's "receita" adds the first two).
    QLabel *lbAnterior = nullptr;
    // Only the value label is a member; the caption goes into a local, since nothing reads it
    // later.
    linha(1, lbAnterior, QStringLiteral("Saldo Anterior:"), lbSaldoAnterior, QStringLiteral("font-weight: bold;"));
    linha(2, Label4, QStringLiteral("Receita do Mês:"), Label7, QStringLiteral("font-weight: bold;"));
    linha(3, Label5, QStringLiteral("Despesa:"), Label8, QStringLiteral("font-weight: bold; color: red;"));
    linha(4, Label6, QStringLiteral("Saldo Atual:"), Label9, QStringLiteral("font-weight: bold;"));
    // Label12 receives p.cincoPorCento and is printed as parteSede.
    linha(5, Label10, QStringLiteral("5% da Receita"), Label12, QStringLiteral("font-weight: bold;"));
    lbSaldoAnterior->setObjectName(QStringLiteral("lbSaldoAnterior"));
    Label7->setObjectName(QStringLiteral("Label7"));
    Label8->setObjectName(QStringLiteral("Label8"));
    Label9->setObjectName(QStringLiteral("Label9"));
    Label12->setObjectName(QStringLiteral("Label12"));
    // A warning line, hidden while empty; btProcessarClick fills it from
    // fechamento::avisoProvisorio.
    Label13 = new QLabel;
    Label13->setObjectName(QStringLiteral("Label13"));
    Label13->setStyleSheet(QStringLiteral("font-weight: bold; color: #b35900;"));
    Label13->setWordWrap(true);
    Label13->hide();
    r->addWidget(Label13, 6, 0, 1, 2);
    top->addWidget(resumo, 1);

    DBGrid2 = new ui::DBGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("Lançamentos do período"));
    DBGrid2->setDataSource(dmQ->dsZqBalanco);
    // The money columns, the balance included, are in sight without scrolling;
    // a long description gives way (its whole text is the cell's tooltip).
    DBGrid2->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 82, Qt::AlignCenter},
                         {QStringLiteral("descriminacao"), QStringLiteral("Descrição do Lançamento"), 178},
                         {QStringLiteral("membro"), QStringLiteral("Membro"), 165},
                         {QStringLiteral("receita"), QStringLiteral("Receita"), 100, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("despesa"), QStringLiteral("Despesa"), 100, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("saldo"), QStringLiteral("Saldo"), 110, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("sit"), QStringLiteral("Sit"), 40, Qt::AlignCenter},
                         {QStringLiteral("conta"), QStringLiteral("Conta"), 120},
                         {QStringLiteral("fundo"), QStringLiteral("Fundo"), 110},
                         {QStringLiteral("forma"), QStringLiteral("Forma"), 120}});
    // despesa cells always get red text. For saldo the value is read from that dataset row: -12,50
    // gives a pink background with red text, while 0 keeps the default look.
    DBGrid2->setPaintHook([](ui::CellStyle &style, int row, const QString &field, bool) {
        db::Dataset *ds = dmQ->zqBalanco;
        if (field == QLatin1String("despesa"))
            style.text = Qt::red;
        // A negative running balance in red, in the Saldo column only.
        if (field == QLatin1String("saldo") && ds->valueAt(row, ds->fieldIndex(QStringLiteral("saldo"))).toDouble() < 0) {
            style.background = QColor(255, 220, 220);
            style.text = Qt::red;
        }
    });
    DBGrid2->setMinimumSize(800, 300);
    // The listing seen one payment method at a time, with its totals.
    auto *filtro = new QHBoxLayout;
    cbForma = new QComboBox;
    cbForma->setObjectName(QStringLiteral("cbForma"));
    // Data 0 stands for all methods; for it, filtraForma shows every row and no total. The combo
    // stays disabled until processing lists the period's methods.
    cbForma->addItem(QStringLiteral("Todas as formas"), 0);
    cbForma->setEnabled(false);
    auto *lbForma = new QLabel(QStringLiteral("Forma de pagamento:"));
    lbForma->setBuddy(cbForma);
    lbTotalForma = new QLabel;
    lbTotalForma->setObjectName(QStringLiteral("lbTotalForma"));
    lbTotalForma->setStyleSheet(QStringLiteral("font-weight: bold;"));
    filtro->addWidget(lbForma);
    filtro->addWidget(cbForma);
    filtro->addWidget(lbTotalForma, 1);
    outer->addLayout(filtro);
    outer->addWidget(DBGrid2, 1);

    tabResumo = new QTabWidget;
    tabResumo->setObjectName(QStringLiteral("tabResumo"));
    // Builds a read-only table with one stretched column per header and appends it as a tab, so
    // the tabs follow the order of the calls below.
    auto tabela = [&](const char *nome, const QString &aba, const QStringList &colunas) {
        auto *t = new QTableWidget(0, int(colunas.size()));
        t->setObjectName(QString::fromLatin1(nome));
        t->setAccessibleName(aba);
        t->setHorizontalHeaderLabels(colunas);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        t->setMinimumHeight(130);
        tabResumo->addTab(t, aba);
        return t;
    };
    tbContas = tabela("tbContas", QStringLiteral("Por conta"),
                      {QStringLiteral("Conta"), QStringLiteral("Saldo anterior"), QStringLiteral("Receitas"),
                       QStringLiteral("Despesas"), QStringLiteral("Transferências"), QStringLiteral("Saldo")});
    tbFundos = tabela("tbFundos", QStringLiteral("Por fundo"),
                      {QStringLiteral("Fundo"), QStringLiteral("Saldo anterior"), QStringLiteral("Receitas"),
                       QStringLiteral("Despesas"), QStringLiteral("Saldo")});
    tbFormas = tabela("tbFormas", QStringLiteral("Por forma de pagamento"),
                      {QStringLiteral("Forma"), QStringLiteral("Receitas"), QStringLiteral("Despesas")});
    tbOrcamento = tabela("tbOrcamento", QStringLiteral("Orçamento"),
                         {QStringLiteral("Receita / categoria"), QStringLiteral("Orçado no mês"), QStringLiteral("Realizado no mês"),
                          QStringLiteral("Diferença"), QStringLiteral("Orçado até o mês"), QStringLiteral("Realizado até o mês"),
                          QStringLiteral("Diferença")});
    // The budget is read when its tab is looked at, not with every listing.
    connect(tabResumo, &QTabWidget::currentChanged, this, [this] { ui::guarded([this] { mostraOrcamento(); }); });
    outer->addWidget(tabResumo);

    // menuFechar sets Fechar1 through its reference parameter, so the onClick just below has to
    // come after it.
    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(btProcessar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btProcessarClick(); }); });
    connect(btImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { btImprimirClick(); }); });
    connect(btFechamentoMes, &QPushButton::clicked, this, [this] { ui::guarded([this] { btFechamentoMesClick(); }); });
    // A change to either combo, month or year, drops the processed listing and result.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
    connect(cbForma, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { filtraForma(); }); });
    // The grid lays its rows out again whenever the listing's rows change.
    connect(dmQ->zqBalanco, &db::Dataset::rowsReset, this, [this] {
        if (cbForma->currentData().toInt() != 0)
            filtraForma();
    });
    telas::fixAndCentre(this);
}

Tfm_bal::~Tfm_bal()
{
    if (fm_bal == this)
        fm_bal = nullptr;
}

// The five amounts are in reais, as db::formatMoney takes them. The receipt total arrives already
// converted from centavos by btProcessarClick.
void Tfm_bal::mostraTotais(double anterior, double receita, double despesa, double saldo, double cinco)
{
    lbSaldoAnterior->setText(db::formatMoney(anterior));
    Label7->setText(db::formatMoney(receita));
    Label8->setText(db::formatMoney(despesa));
    Label9->setText(db::formatMoney(saldo));
    Label12->setText(db::formatMoney(cinco));
}

namespace {

using tesouraria::dinheiro;

// The rows of the account, fund and method tables: what had anything in the
// period or is in use, and the total.
QList<QStringList> linhasContas(const tesouraria::Apuracao &a)
{
    // One row per account that is kept, then a Total row that is always last, even when no account
    // qualifies.
    QList<QStringList> linhas;
    tesouraria::Linha total;
    for (const tesouraria::Linha &l : a.contas) {
        // An account is skipped only when it is inactive and all six amounts are zero; an active
        // account is listed even when it holds nothing.
        if (!l.ativa && l.anterior == 0 && l.receita == 0 && l.despesa == 0 && l.entradas == 0 && l.saidas == 0)
            continue;
        // The transfer column is net: entradas of 300,00 and saidas of 100,00 show as 200,00.
        linhas << QStringList{l.nome, dinheiro(l.anterior), dinheiro(l.receita), dinheiro(l.despesa),
                              dinheiro(l.entradas - l.saidas), dinheiro(l.saldo())};
        total.anterior += l.anterior;
        total.receita += l.receita;
        total.despesa += l.despesa;
        total.entradas += l.entradas;
        total.saidas += l.saidas;
    }
    // The total's balance comes from Linha::saldo over the summed fields, the same way each
    // account's balance does.
    linhas << QStringList{QStringLiteral("Total"), dinheiro(total.anterior), dinheiro(total.receita), dinheiro(total.despesa),
                          dinheiro(total.entradas - total.saidas), dinheiro(total.saldo())};
    return linhas;
}

QList<QStringList> linhasFundos(const tesouraria::Apuracao &a)
{
    QList<QStringList> linhas;
    tesouraria::Linha total;
    for (const tesouraria::Linha &l : a.fundos) {
        // Same rule as for accounts, but without the transfer fields.
        if (!l.ativa && l.anterior == 0 && l.receita == 0 && l.despesa == 0)
            continue;
        linhas << QStringList{l.nome, dinheiro(l.anterior), dinheiro(l.receita), dinheiro(l.despesa), dinheiro(l.saldo())};
        total.anterior += l.anterior;
        total.receita += l.receita;
        total.despesa += l.despesa;
    }
    linhas << QStringList{QStringLiteral("Total"), dinheiro(total.anterior), dinheiro(total.receita), dinheiro(total.despesa),
                          dinheiro(total.saldo())};
    return linhas;
}

QList<QStringList> linhasFormas(const tesouraria::Apuracao &a)
{
    QList<QStringList> linhas;
    tesouraria::Centavos r = 0, d = 0;
    for (const tesouraria::PorForma &f : a.formas) {
        // Methods with neither receipts nor expenses are dropped; unlike accounts and funds, no
        // active flag keeps them.
        if (f.receita == 0 && f.despesa == 0)
            continue;
        linhas << QStringList{f.nome, dinheiro(f.receita), dinheiro(f.despesa)};
        r += f.receita;
        d += f.despesa;
    }
    linhas << QStringList{QStringLiteral("Total"), dinheiro(r), dinheiro(d)};
    return linhas;
}

void preenche(QTableWidget *t, const QList<QStringList> &linhas)
{
    // The row count is set before the items. The last row is bold: for every caller here that row
    // is a total.
    t->setRowCount(int(linhas.size()));
    for (int r = 0; r < linhas.size(); ++r)
        for (int c = 0; c < linhas[r].size(); ++c) {
            auto *item = new QTableWidgetItem(linhas[r][c]);
            // The first column, the names, is left-aligned; the amounts are right-aligned.
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            if (r == linhas.size() - 1) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            t->setItem(r, c, item);
        }
}

// The same tables for the printout (each text escaped).
QString html(const QString &titulo, const QStringList &colunas, const QList<QStringList> &linhas)
{
    // The first header cell has no class and the rest have class valor. Data cells take valor, or
    // total on the last row.
    QString h = QStringLiteral("<p><b>%1</b></p><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>")
                    .arg(titulo.toHtmlEscaped());
    for (int c = 0; c < colunas.size(); ++c)
        h += (c == 0 ? QStringLiteral("<th>%1</th>") : QStringLiteral("<th class=\"valor\">%1</th>")).arg(colunas[c].toHtmlEscaped());
    h += QStringLiteral("</tr></thead>");
    for (int r = 0; r < linhas.size(); ++r) {
        h += QStringLiteral("<tr>");
        for (int c = 0; c < linhas[r].size(); ++c)
            h += c == 0 ? QStringLiteral("<td>%1</td>").arg(linhas[r][c].toHtmlEscaped())
                        : QStringLiteral("<td class=\"%2\">%1</td>")
                              .arg(linhas[r][c].toHtmlEscaped(), r == linhas.size() - 1 ? QStringLiteral("total") : QStringLiteral("valor"));
        h += QStringLiteral("</tr>");
    }
    return h + QStringLiteral("</table>");
}

} // namespace

void Tfm_bal::mostraResumo()
{
    // Without a processed period the tabs are emptied instead. Its start date is invalid, as it is
    // after ComboBox1Change.
    if (!m_processado.apuracao.inicio.isValid()) {
        tbContas->setRowCount(0);
        tbFundos->setRowCount(0);
        tbFormas->setRowCount(0);
        tbOrcamento->setRowCount(0);
        return;
    }
    preenche(tbContas, linhasContas(m_processado.apuracao));
    preenche(tbFundos, linhasFundos(m_processado.apuracao));
    preenche(tbFormas, linhasFormas(m_processado.apuracao));
    // Clearing the cached start forces the budget to be read again, even when the same month was
    // processed before.
    m_orcamentoDe = {};
    mostraOrcamento();
}

void Tfm_bal::mostraOrcamento()
{
    // Works only on the budget tab and only after processing; otherwise the tab keeps what it
    // showed.
    if (tabResumo->currentWidget() != tbOrcamento || !m_processado.apuracao.inicio.isValid())
        return;
    const QDate inicio = m_processado.apuracao.inicio;
    // A period running from January to December counts as the whole year.
    const bool ano = m_processado.apuracao.fim.month() == 12 && inicio.month() == 1;
    // m_orcamentoDe holds the start of the period last shown, so returning to this tab does not
    // reload the same budget.
    if (m_orcamentoDe == inicio)
        return;
    m_orcamentoDe = inicio;
    const orcamento::Ano o = orcamento::carrega(dmConn->zConnR, inicio.year());
    // The month (the year's last for the whole year) and January up to it.
    const int mes = ano ? 12 : inicio.month();
    QList<QStringList> linhas;
    // Index 0 sums the receipt lines and index 1 the expense lines, for the month and for the year
    // to date.
    tesouraria::Centavos om[2] = {0, 0}, rm[2] = {0, 0}, oa[2] = {0, 0}, ra[2] = {0, 0};
    auto linha = [&](const orcamento::Linha &l, int lado) {
        const tesouraria::Centavos orcMes = ano ? l.totalOrcado() : l.orcado[size_t(mes - 1)];
        const tesouraria::Centavos realMes = ano ? l.totalRealizado() : l.realizado[size_t(mes - 1)];
        // A line with nothing budgeted or realized, in the month or up to it, is left out and adds
        // nothing to the totals.
        if (orcMes == 0 && realMes == 0 && l.orcadoAte(mes) == 0 && l.realizadoAte(mes) == 0)
            return;
        om[lado] += orcMes;
        rm[lado] += realMes;
        oa[lado] += l.orcadoAte(mes);
        ra[lado] += l.realizadoAte(mes);
        // Differences are realized minus budgeted: 1.000,00 budgeted and 850,00 realized give
        // -150,00.
        linhas << QStringList{l.nome, tesouraria::dinheiro(orcMes), tesouraria::dinheiro(realMes),
                              tesouraria::dinheiro(realMes - orcMes), tesouraria::dinheiro(l.orcadoAte(mes)),
                              tesouraria::dinheiro(l.realizadoAte(mes)), tesouraria::dinheiro(l.realizadoAte(mes) - l.orcadoAte(mes))};
    };
    for (const orcamento::Linha &l : o.receitas)
        linha(l, 0);
    // The receipt total sits between the two groups, so preenche bolds only the expense total that
    // ends the table.
    linhas << QStringList{QStringLiteral("Total das receitas"), tesouraria::dinheiro(om[0]), tesouraria::dinheiro(rm[0]),
                          tesouraria::dinheiro(rm[0] - om[0]), tesouraria::dinheiro(oa[0]), tesouraria::dinheiro(ra[0]),
                          tesouraria::dinheiro(ra[0] - oa[0])};
    for (const orcamento::Linha &l : o.despesas)
        linha(l, 1);
    linhas << QStringList{QStringLiteral("Total das despesas"), tesouraria::dinheiro(om[1]), tesouraria::dinheiro(rm[1]),
                          tesouraria::dinheiro(rm[1] - om[1]), tesouraria::dinheiro(oa[1]), tesouraria::dinheiro(ra[1]),
                          tesouraria::dinheiro(ra[1] - oa[1])};
    preenche(tbOrcamento, linhas);
}

// Only the entries of the method chosen are shown (the carried balance and
// transfers have none), and what they add up to; the listing itself, its
// running balance, its printout and its close stay whole.
void Tfm_bal::filtraForma()
{
    db::Dataset *q = dmQ->zqBalanco;
    const int escolhida = cbForma->currentData().toInt();
    // With the listing closed, every index is -1 and the row count is 0, so the loop does not run.
    const int forma = q->active() ? q->columnIndex(QStringLiteral("cod_forma")) : -1;
    const int receita = q->active() ? q->fieldIndex(QStringLiteral("receita")) : -1;
    const int despesa = q->active() ? q->fieldIndex(QStringLiteral("despesa")) : -1;
    tesouraria::Centavos entradas = 0, saidas = 0;
    int quantos = 0;
    const int linhas = q->active() ? q->recordCount() : 0;
    for (int row = 0; row < linhas; ++row) {
        // With a method chosen, a row shows only when its cod_forma equals that method's code. If
        // the listing has no cod_forma column, every row is hidden.
        const bool mostra = escolhida == 0 || (forma >= 0 && q->valueAt(row, forma).toInt() == escolhida);
        DBGrid2->setRowHidden(row, !mostra);
        if (mostra && escolhida != 0) {
            ++quantos;
            // Sums are kept in centavos: two rows of 50,00 and 20,00 give receitas of 70,00 and a
            // quantos of 2.
            entradas += tesouraria::centavos(q->valueAt(row, receita));
            saidas += tesouraria::centavos(q->valueAt(row, despesa));
        }
    }
    // With all methods chosen, the total line is blank.
    lbTotalForma->setText(escolhida == 0 ? QString()
                                         : QStringLiteral("%1: %2 lançamento(s), receitas %3, despesas %4")
                                               .arg(cbForma->currentText())
                                               .arg(quantos)
                                               .arg(tesouraria::dinheiro(entradas), tesouraria::dinheiro(saidas)));
}

void Tfm_bal::FormShow()
{
    // It opens on the current month of the current year.
    mostraTotais(0, 0, 0, 0, 0);
    // Signals are blocked so that setting the combos here does not run ComboBox1Change.
    for (QComboBox *c : {ComboBox1, ComboBox2})
        c->blockSignals(true);
    // findText returns -1 for a year with no entries, which leaves the year combo with no
    // selection.
    ComboBox2->setCurrentIndex(ComboBox2->findText(QString::number(QDate::currentDate().year())));
    ComboBox1->setCurrentIndex(QDate::currentDate().month() - 1);
    if (m_mesInicial.isValid()) {
        ComboBox2->setCurrentIndex(ComboBox2->findText(QString::number(m_mesInicial.year())));
        ComboBox1->setCurrentIndex(m_mesInicial.month() - 1);
    }
    for (QComboBox *c : {ComboBox1, ComboBox2})
        c->blockSignals(false);
    // The month is processed at once only when the wanted year is in the list; otherwise the user
    // picks and processes.
    if (m_mesInicial.isValid() && ComboBox2->currentText() == QString::number(m_mesInicial.year()))
        btProcessarClick();
}

void Tfm_bal::btProcessarClick()
{
    // The grid stays disabled while the dataset is refilled. It is enabled again at the end, or
    // when the choice is invalid.
    DBGrid2->setEnabled(false);
    const int ano = ComboBox2->currentText().toInt();
    const int mes = profu::retornaMes(ComboBox1);
    // A year that does not parse, or a month that is not recognised, ends here without processing.
    if (ano <= 0 || mes <= 0) {
        DBGrid2->setEnabled(true);
        return;
    }
    // processa fills zqBalanco and reads zqBalancetesMensais. Its whole result is kept for
    // closing, printing and the tabs.
    const fechamento::Processamento p = fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, ano, mes,
                                                             profu::qualMesAnterior(ComboBox1));
    m_processado = p;
    // Processing is offered again only after the year or month changes, or after a close that
    // failed or found changed entries.
    btProcessar->setEnabled(false);
    btImprimir->setEnabled(true);
    // A month already in the closed books cannot be closed again; one without
    // entries can (with its carried balance).
    // Nor one whose months before are still open: they close first.
    btFechamentoMes->setEnabled(mes != 13 && p.mesesAbertos.isEmpty()
                                && !profu::verficaMesFechado(fechamento::ultimoDia(ano, mes), dmQ->zqBalancetesMensais));
    dmQ->zqBalanco->first();
    // The receipt total comes from the apuracao in centavos and is converted to reais; the other
    // amounts are used as processa returns them.
    mostraTotais(p.saldoAnterior, tesouraria::reais(p.apuracao.receita), p.despesa, p.saldo, p.cincoPorCento);
    mostraResumo();
    // The methods of the period, the one chosen kept.
    const int escolhida = cbForma->currentData().toInt();
    // Signals stay blocked while the list is rebuilt, so filtraForma runs once afterwards instead
    // of once per item.
    cbForma->blockSignals(true);
    cbForma->clear();
    cbForma->addItem(QStringLiteral("Todas as formas"), 0);
    for (const tesouraria::PorForma &f : p.apuracao.formas)
        cbForma->addItem(f.nome, f.cod);
    cbForma->setCurrentIndex(std::max(0, cbForma->findData(escolhida)));
    cbForma->setEnabled(true);
    cbForma->blockSignals(false);
    filtraForma();
    QString aviso = fechamento::avisoProvisorio(p);
    // The added sentence names the first month still open. It is not added for month 13, which
    // cannot be closed.
    if (!aviso.isEmpty() && mes != 13)
        aviso += QStringLiteral(". Feche %1 antes de fechar este mês.").arg(p.mesesAbertos.front());
    Label13->setText(aviso);
    Label13->setVisible(!Label13->text().isEmpty());
    btFechamentoMes->setToolTip(aviso);
    DBGrid2->setEnabled(true);
    DBGrid2->viewport()->update();
}

void Tfm_bal::btFechamentoMesClick()
{
    // The month as the user reads it: the two combo texts joined by a slash.
    const QString mes = ComboBox1->currentText() + QLatin1Char('/') + ComboBox2->currentText();
    // A month with no entries is asked about together with its carried balance,
    // m_processado.saldo.
    const QString pergunta = m_processado.vazio
        ? QStringLiteral("%1 não tem lançamentos. Fechar o mês sem movimento, com o saldo de %2? Depois de fechado, só a "
                         "reabertura permite incluir lançamentos nele.")
              .arg(mes, db::formatMoney(m_processado.saldo))
        : QStringLiteral("Fechar o mês de %1? Depois de fechado, só a reabertura permite alterar os lançamentos.").arg(mes);
    // A bank account whose imported statement does not agree with the books:
    // closed only with the treasurer's reason, kept with the closing row.
    QList<std::pair<int, QString>> ressalvas;
    // The accounts whose imported statement and books disagree for the processed year and month.
    const QList<extrato::Conciliacao> pendentes = extrato::naoConciliadas(dmConn->zConnR, m_processado.ano, m_processado.mes);
    if (!pendentes.isEmpty()) {
        QStringList contas;
        for (const extrato::Conciliacao &c : pendentes)
            contas << QStringLiteral("%1: %2").arg(c.nomeConta, c.diferencas().join(QStringLiteral("; ")));
        // simplified() trims and collapses whitespace, so a reason of spaces alone counts as none
        // and stops the close.
        const QString motivo =
            ui::askText(QStringLiteral("Conta não conciliada"),
                        QStringLiteral("Extrato importado e livros não conferem em %1:\r%2\rPara fechar assim mesmo, escreva o "
                                       "motivo (fica na auditoria e no balancete do mês).")
                            .arg(mes, contas.join(QStringLiteral("\r"))),
                        this)
                .simplified();
        if (motivo.isEmpty()) {
            ui::showMessage(QStringLiteral("O mês não foi fechado: concilie a conta (Importar Extrato) ou escreva o motivo."));
            return;
        }
        // The one reason covers every unreconciled account and is paired with each account's code.
        for (const extrato::Conciliacao &c : pendentes)
            ressalvas << std::pair<int, QString>{c.conta, motivo};
    }
    // The confirmation comes after the reason, so cancelling here discards the reason just typed.
    if (!ui::confirm(pergunta, true))
        return;
    DBGrid2->setEnabled(false);
    const QString legenda = profu::qualMesAnterior(ComboBox1);
    fechamento::Fechamento f;
    try {
        // fecha receives the processed result, the previous-month label and the reasons; its
        // Resultado picks the message below.
        f = fechamento::fecha(dmConn->zConnR, dmQ->zqBalanco, m_processado, legenda, ressalvas);
    } catch (const db::DbError &e) {
        // Not closed (or not known to be): the listing shows what it showed;
        // processing again reads what the server has.
        DBGrid2->setEnabled(true);
        btProcessar->setEnabled(true);
        btFechamentoMes->setEnabled(false);
        ui::errorBox(QStringLiteral("O mês não foi fechado.\r") + e.message());
        return;
    }
    switch (f.resultado) {
    // The message names f.mesAberto; the buttons are left as they were.
    case fechamento::Resultado::MesAnteriorAberto:
        ui::showMessage(QStringLiteral("Mês Anterior [ %1 ] Está Aberto! Ver Cod. B001 no Manual").arg(f.mesAberto));
        break;
    case fechamento::Resultado::JaFechado:
        btFechamentoMes->setEnabled(false);
        ui::showMessage(QStringLiteral("Esse Mês Já Está Fechado! Ver Cod. B002 no Manual"));
        break;
    // The entries changed since processing, so closing is refused until the month is processed
    // again.
    case fechamento::Resultado::Mudou:
        btProcessar->setEnabled(true);
        btFechamentoMes->setEnabled(false);
        ui::showMessage(QStringLiteral("Os lançamentos do mês mudaram desde o processamento. Processe o mês novamente."));
        break;
    // The month's last day, as given by ultimoDia, has not yet passed.
    case fechamento::Resultado::NaoTerminou:
        ui::showMessage(QStringLiteral("O mês de %1 ainda não terminou: ele só pode ser fechado depois do dia %2.")
                            .arg(mes, fechamento::ultimoDia(m_processado.ano, m_processado.mes).toString(QStringLiteral("dd/MM/yyyy"))));
        break;
    case fechamento::Resultado::Incerto:
        // Neither closed nor open is known: the listing goes until the server answers.
        ComboBox1Change();
        ui::errorBox(f.mensagem);
        break;
    // Closed: the close button is turned off.
    case fechamento::Resultado::Fechado:
        btFechamentoMes->setEnabled(false);
        ui::showMessage(QStringLiteral("Mês de %1 Fechado c/ Sucesso!").arg(ComboBox1->currentText()));
        break;
    }
    // Every outcome except the DbError one ends here, with the grid enabled again.
    DBGrid2->setEnabled(true);
    DBGrid2->viewport()->update();
}

void Tfm_bal::btImprimirClick()
{
    DBGrid2->setEnabled(false);
    report::Report *report = dt2->Report1;
    // The report path goes through profu::caminhoRelatorio before the file is loaded.
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\relBalancoMes.fr3")));
    // The PDF name ends with the year and the month number padded to two digits, so the third
    // month gives -03.
    report->setPdfName(QStringLiteral("balancete_%1-%2").arg(ComboBox2->currentText()).arg(ComboBox1->currentIndex() + 1, 2, 10, QLatin1Char('0')));
    report->setVariable(QStringLiteral("mesQuoril"),
                        QStringLiteral("Mês/Ano de Referência: ") + ComboBox1->currentText() + QLatin1Char('/') + ComboBox2->currentText());
    // Receipts, expenses, balance and parteSede are taken from the labels, so the printout carries
    // what the screen shows.
    report->setVariable(QStringLiteral("receitaQuoril"), Label7->text());
    report->setVariable(QStringLiteral("despesaQuoril"), Label8->text());
    report->setVariable(QStringLiteral("saldo"), Label9->text());
    // The three tables are built by the same functions as the tabs, then turned into escaped HTML.
    const tesouraria::Apuracao &a = m_processado.apuracao;
    report->setVariable(QStringLiteral("porConta"),
                        html(QStringLiteral("Por conta"),
                             {QStringLiteral("Conta"), QStringLiteral("Saldo anterior"), QStringLiteral("Receitas"),
                              QStringLiteral("Despesas"), QStringLiteral("Transferências"), QStringLiteral("Saldo")},
                             linhasContas(a)));
    report->setVariable(QStringLiteral("porFundo"),
                        html(QStringLiteral("Por fundo"),
                             {QStringLiteral("Fundo"), QStringLiteral("Saldo anterior"), QStringLiteral("Receitas"),
                              QStringLiteral("Despesas"), QStringLiteral("Saldo")},
                             linhasFundos(a)));
    report->setVariable(QStringLiteral("porForma"),
                        html(QStringLiteral("Por forma de pagamento"),
                             {QStringLiteral("Forma"), QStringLiteral("Receitas"), QStringLiteral("Despesas")},
                             linhasFormas(a)));
    report->setVariable(QStringLiteral("parteSede"), Label12->text());
    // The month closed without its bank reconciled says so, with the reason.
    QString ressalvas;
    // The reasons stored with this month's balancetesmensais row, one table row per account,
    // ordered by account name. The list is empty when no reason was stored.
    for (const db::Row &r : dmConn->zConnR
                                .query(QStringLiteral("SELECT c.nome, r.motivo FROM balancete_ressalva r JOIN balancetesmensais b "
                                                      "ON b.codBalMen = r.codBalMen JOIN conta c ON c.cod_conta = r.cod_conta "
                                                      "WHERE b.ano = :a AND b.mes = :m ORDER BY c.nome"),
                                       {{QStringLiteral("a"), m_processado.ano}, {QStringLiteral("m"), m_processado.mes}})
                                .rows)
        ressalvas += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(r[0].toString().toHtmlEscaped(), r[1].toString().toHtmlEscaped());
    // With no reason stored, the variable is set to an empty string.
    report->setVariable(QStringLiteral("ressalvas"),
                        ressalvas.isEmpty() ? QString()
                                            : QStringLiteral("<p><b>Fechado sem conciliação bancária</b></p><table width=\"100%\" "
                                                             "border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>"
                                                             "<th>Conta</th><th>Motivo</th></tr></thead>%1</table>")
                                                  .arg(ressalvas));
    // On any failure the grid is enabled again and the exception passes on to the caller.
    try {
        report->prepare();
        report->showPreview();
    } catch (...) {
        DBGrid2->setEnabled(true);
        throw;
    }
    DBGrid2->setEnabled(true);
}

void Tfm_bal::ComboBox1Change()
{
    db::Dataset *q = dmQ->zqBalanco;
    // Pending cached edits are discarded before closing; a listing that is empty or already closed
    // is left as it is.
    if (q->active() && !q->isEmpty()) {
        q->cancelUpdates();
        q->close();
    }
    btProcessar->setEnabled(true);
    btImprimir->setEnabled(false);
    btFechamentoMes->setEnabled(false);
    mostraTotais(0, 0, 0, 0, 0);
    // Clearing the result makes mostraResumo empty the tabs, since its period start is then
    // invalid.
    m_processado = {};
    mostraResumo();
    Label13->clear();
    Label13->hide();
    btFechamentoMes->setToolTip(QString());
    cbForma->setEnabled(false);
    lbTotalForma->clear();
}

void Tfm_bal::Fechar1Click()
{
    close();
}

void Tfm_bal::formClose()
{
    // Drops any edits held in zqBalanco's cache before closing it.
    dmQ->zqBalanco->cancelUpdates();
    dmQ->zqBalanco->close();
}
