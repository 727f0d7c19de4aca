/*
 * Reconciles one bank account for one month. The user picks account, month and year. Conciliar
 * calls extrato::concilia, then shows the bank and book balances, a verdict built from
 * diferencas(), and two tables of lines found on one side only. The result is kept in m_c, with
 * m_feita marking that one exists, so Imprimir fills the report with the same figures. Changing
 * any selector disables Imprimir until Conciliar runs again.
 */
#include "bank/conciliacao.h"

#include "app/profu/profu.h"
#include "app/telas.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The destructor clears this pointer only when it points at the instance being destroyed.
Tfm_conciliacao *fm_conciliacao = nullptr;

namespace {

// Builds a read-only three-column table (date, description, value) that selects whole rows. The
// table has no parent until it is placed in a layout.
QTableWidget *tabela(const char *nome, const QString &acessivel)
{
    auto *t = new QTableWidget(0, 3);
    t->setObjectName(QString::fromLatin1(nome));
    t->setAccessibleName(acessivel);
    t->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Descrição"), QStringLiteral("Valor")});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(22);
    t->setColumnWidth(0, 84);
    t->setColumnWidth(2, 100);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    t->setMinimumSize(420, 220);
    return t;
}

void preenche(QTableWidget *t, const QList<extrato::Conciliacao::Item> &itens)
{
    // Setting the row count to the list size replaces whatever a previous reconciliation left.
    t->setRowCount(int(itens.size()));
    for (int i = 0; i < itens.size(); ++i) {
        const auto &x = itens[i];
        const QString textos[] = {x.data.toString(QStringLiteral("dd/MM/yyyy")), x.descricao, tesouraria::dinheiro(x.valor)};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(textos[c]);
            // The tooltip repeats the text, so a description cut off by the column width can still
            // be read in full.
            item->setToolTip(textos[c]);
            item->setTextAlignment(c == 2 ? Qt::AlignRight | Qt::AlignVCenter : c == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            t->setItem(i, c, item);
        }
    }
}

QString linhasHtml(const QList<extrato::Conciliacao::Item> &itens)
{
    // An empty list gives one row spanning the three columns, so the report's table is never
    // blank.
    if (itens.isEmpty())
        return QStringLiteral("<tr><td colspan=\"3\">Nenhuma.</td></tr>");
    QString h;
    for (const auto &x : itens)
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"valor\">%3</td></tr>")
                 .arg(x.data.toString(QStringLiteral("dd/MM/yyyy")), x.descricao.toHtmlEscaped(), tesouraria::dinheiro(x.valor));
    return h;
}

} // namespace

Tfm_conciliacao::Tfm_conciliacao(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_conciliacao"));
    setWindowTitle(QStringLiteral("Conciliação Bancária"));
    auto *outer = new QVBoxLayout(this);
    auto *topo = new QGridLayout;
    outer->addLayout(topo);
    cbConta = new QComboBox;
    cbConta->setObjectName(QStringLiteral("cbConta"));
    // Each item's data is the account code, which btConciliarClick later reads through
    // currentData().
    for (const tesouraria::Item &c : tesouraria::contas(dmConn->zConnR))
        cbConta->addItem(c.nome, c.cod);
    // The account statements were imported for, when there is one.
    const db::Result comExtrato = dmConn->zConnR.query(QStringLiteral("SELECT cod_conta FROM extrato ORDER BY fim DESC LIMIT 1"));
    // Preselects the account of the statement with the latest fim. If that account is not in the
    // list, findData gives -1, which is clamped to the first entry. With no statements, the second
    // account is chosen when there is more than one.
    if (!comExtrato.rows.empty())
        cbConta->setCurrentIndex(std::max(0, cbConta->findData(comExtrato.rows[0][0].toInt())));
    else if (cbConta->count() > 1)
        cbConta->setCurrentIndex(1);
    telas::captioned(topo, 0, 0, QStringLiteral("Conta"), cbConta);
    // Defaults to the previous month. In January, for example, this selects December (index 11) of
    // the year before.
    const QDate anterior = QDate::currentDate().addMonths(-1);
    cbMes = new QComboBox;
    cbMes->setObjectName(QStringLiteral("cbMes"));
    cbMes->addItems(profu::mesesMaiusculos());
    cbMes->setCurrentIndex(anterior.month() - 1);
    telas::captioned(topo, 0, 1, QStringLiteral("Mês"), cbMes);
    cbAno = new QComboBox;
    cbAno->setObjectName(QStringLiteral("cbAno"));
    // Years run from next year down to 2000, so a year that is not listed falls back to index 0
    // through the clamp.
    for (int a = QDate::currentDate().year() + 1; a >= 2000; --a)
        cbAno->addItem(QString::number(a), a);
    cbAno->setCurrentIndex(std::max(0, cbAno->findData(anterior.year())));
    telas::captioned(topo, 0, 2, QStringLiteral("Ano"), cbAno);
    btConciliar = new QPushButton(QStringLiteral("Conciliar"));
    btConciliar->setObjectName(QStringLiteral("btConciliar"));
    btConciliar->setDefault(true);
    topo->addWidget(btConciliar, 1, 3);
    btImprimir = new QPushButton(QStringLiteral("Imprimir"));
    btImprimir->setObjectName(QStringLiteral("btImprimir"));
    btImprimir->setEnabled(false);
    topo->addWidget(btImprimir, 1, 4);

    lbSaldos = new QLabel;
    lbSaldos->setObjectName(QStringLiteral("lbSaldos"));
    lbSaldos->setWordWrap(true);
    outer->addWidget(lbSaldos);
    lbSituacao = new QLabel(QStringLiteral("Escolha a conta e o mês, e Conciliar."));
    lbSituacao->setObjectName(QStringLiteral("lbSituacao"));
    lbSituacao->setWordWrap(true);
    outer->addWidget(lbSituacao);

    auto *listas = new QGridLayout;
    outer->addLayout(listas, 1);
    tbSoNoBanco = tabela("tbSoNoBanco", QStringLiteral("Linhas do banco fora dos livros"));
    telas::captioned(listas, 0, 0, QStringLiteral("No banco, fora dos livros"), tbSoNoBanco);
    tbSoNosLivros = tabela("tbSoNosLivros", QStringLiteral("Lançamentos dos livros fora do banco"));
    telas::captioned(listas, 0, 1, QStringLiteral("Nos livros, fora do banco"), tbSoNosLivros);

    connect(btConciliar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btConciliarClick(); }); });
    connect(btImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { btImprimirClick(); }); });
    // Any change of selector disables Imprimir, so a report never prints m_c for a selection other
    // than the one the combos show.
    for (QComboBox *c : {cbConta, cbMes, cbAno})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { btImprimir->setEnabled(false); });
    telas::fixAndCentre(this);
}

Tfm_conciliacao::~Tfm_conciliacao()
{
    if (fm_conciliacao == this)
        fm_conciliacao = nullptr;
}

void Tfm_conciliacao::btConciliarClick()
{
    // The month is the combo index plus one (1–12); the account and year come from the item data.
    m_c = extrato::concilia(dmConn->zConnR, cbConta->currentData().toInt(), cbAno->currentData().toInt(), cbMes->currentIndex() + 1);
    m_feita = true;
    // Bank balances may be absent and then read "não conhecido"; book balances always have a
    // value.
    const auto dinheiro = [](const std::optional<tesouraria::Centavos> &v) {
        return v ? tesouraria::dinheiro(*v) : QStringLiteral("não conhecido");
    };
    lbSaldos->setText(QStringLiteral("Saldo inicial: banco %1, livros %2.   Saldo final: banco %3, livros %4.")
                          .arg(dinheiro(m_c.bancoInicial), tesouraria::dinheiro(m_c.livrosInicial), dinheiro(m_c.bancoFinal),
                               tesouraria::dinheiro(m_c.livrosFinal)));
    const QStringList d = m_c.diferencas();
    // An empty difference list means the account reconciles and is shown in green; otherwise the
    // differences are joined with "; " and shown in red.
    lbSituacao->setText(d.isEmpty() ? QStringLiteral("Conta conciliada: o banco e os livros conferem no mês.")
                                    : QStringLiteral("Não conciliada: %1.").arg(d.join(QStringLiteral("; "))));
    lbSituacao->setStyleSheet(d.isEmpty() ? QStringLiteral("color: #006400; font-weight: bold;")
                                          : QStringLiteral("color: #b00000; font-weight: bold;"));
    preenche(tbSoNoBanco, m_c.soNoBanco);
    preenche(tbSoNosLivros, m_c.soNosLivros);
    btImprimir->setEnabled(true);
}

void Tfm_conciliacao::btImprimirClick()
{
    // Guards against printing before any reconciliation, since m_c holds nothing until then.
    if (!m_feita)
        return;
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\conciliacao.fr3")));
    // The PDF is named from the account name, the year and the month zero-padded to two digits, so
    // month 3 becomes "03".
    report->setPdfName(QStringLiteral("conciliacao_%1_%2-%3").arg(m_c.nomeConta).arg(m_c.ano).arg(m_c.mes, 2, 10, QLatin1Char('0')));
    const auto dinheiro = [](const std::optional<tesouraria::Centavos> &v) {
        return v ? tesouraria::dinheiro(*v) : QStringLiteral("não conhecido");
    };
    report->setVariable(QStringLiteral("conta"), m_c.nomeConta);
    // The month name is taken at mes - 1, and QStringList::value gives an empty string if that
    // index is out of range.
    report->setVariable(QStringLiteral("periodo"),
                        QStringLiteral("%1/%2").arg(profu::mesesMaiusculos().value(m_c.mes - 1)).arg(m_c.ano));
    report->setVariable(QStringLiteral("bancoInicial"), dinheiro(m_c.bancoInicial));
    report->setVariable(QStringLiteral("bancoFinal"), dinheiro(m_c.bancoFinal));
    report->setVariable(QStringLiteral("livrosInicial"), tesouraria::dinheiro(m_c.livrosInicial));
    report->setVariable(QStringLiteral("livrosFinal"), tesouraria::dinheiro(m_c.livrosFinal));
    // Copies the label text so the report states the same verdict as the screen.
    report->setVariable(QStringLiteral("situacao"), lbSituacao->text());
    report->setVariable(QStringLiteral("soNoBanco"), linhasHtml(m_c.soNoBanco));
    report->setVariable(QStringLiteral("soNosLivros"), linhasHtml(m_c.soNosLivros));
    report->prepare();
    report->showPreview();
}
