/*
 * Lists a closed month's tithes, offerings or expenses, each with how much of it is still open to
 * reversal, and inserts a reversal row that copies the original's account, method, fund and naming
 * columns with the opposite sign, dated today. The kind combo's index selects a row of tipos. That
 * row supplies the table, key and amount column for both the search query and the insert. After a
 * reversal the search runs again, so the grid's remaining amount is recomputed by the database,
 * not tracked on screen.
 */
#include "treasury/estornos.h"

#include "data/dmConexao.h"
#include "data/fieldlist.h"
#include "app/telas.h"
#include "treasury/tesouraria.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfm_estornos *fm_estornos = nullptr;

namespace {

// One searchable kind: its label in the combo, its table, its key column and its amount column.
// These are spliced into the SQL text, so they stay fixed literals.
struct Tipo
{
    const char *rotulo, *tabela, *chave, *coluna;
};
// The order matches the combo's items: cbTipo index i selects tipos[i].
const Tipo tipos[] = {{"Dízimos", "dizimo", "cod_diz", "receita"},
                      {"Ofertas", "ofertas", "cod_oferta", "receita"},
                      {"Despesas", "despesa", "cod_desp", "despesa"}};

// "1.234,56", "1234.56" or "50" in cents; -1 when it is no amount.
tesouraria::Centavos valorDigitado(QString texto)
{
    // The "R$" prefix is tolerated, with spaces on either side.
    texto = texto.trimmed().remove(QStringLiteral("R$")).trimmed();
    // A comma marks the Brazilian form: the thousands dots are dropped and the comma becomes the
    // decimal point, so "1.234,56" becomes "1234.56". Without a comma the text is parsed as it
    // stands.
    if (texto.contains(u','))
        texto = texto.remove(u'.').replace(u',', u'.');
    bool ok = false;
    const double v = texto.toDouble(&ok);
    // Zero, negatives and unparsable text all give -1, which btEstornarClick rejects as no amount.
    return ok && v > 0 ? tesouraria::centavos(v) : -1;
}

} // namespace

Tfm_estornos::Tfm_estornos(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_estornos"));
    setWindowTitle(QStringLiteral("Estornos"));
    // The grid's rows come from the query built in btPesquisarClick. Until then the dataset is
    // closed and escolheu keeps btEstornar off.
    lista = new db::Dataset(QStringLiteral("zqEstornaveis"), &dmConn->zConnR, this);
    lista->setFieldDefs(FieldList("chave data descriminacao valor restante").mask("data", "!99/99/9999;1;_").money("valor restante"));
    fonte = new db::DataSource(QStringLiteral("dsEstornaveis"), lista, this);

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    cbTipo = new QComboBox;
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    for (const Tipo &t : tipos)
        cbTipo->addItem(QString::fromUtf8(t.rotulo));
    telas::captioned(grid, 0, 0, QStringLiteral("Lançamentos de"), cbTipo);
    const QDate hoje = QDate::currentDate();
    dtInicial = telas::seletorDeData("dtInicial", QStringLiteral("Data inicial"));
    // The search range defaults to the first day of this month a year ago, through today.
    dtInicial->setDate(QDate(hoje.year() - 1, hoje.month(), 1));
    telas::captioned(grid, 0, 1, QStringLiteral("De"), dtInicial);
    dtFinal = telas::seletorDeData("dtFinal", QStringLiteral("Data final"));
    dtFinal->setDate(hoje);
    telas::captioned(grid, 0, 2, QStringLiteral("Até"), dtFinal);
    btPesquisar = new QPushButton(QStringLiteral("Pesquisar"));
    btPesquisar->setObjectName(QStringLiteral("btPesquisar"));
    grid->addWidget(btPesquisar, 1, 3);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Lançamentos que podem ser estornados"));
    DBGrid1->setDataSource(fonte);
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 90, Qt::AlignCenter},
                         {QStringLiteral("descriminacao"), QStringLiteral("Lançamento"), 280},
                         {QStringLiteral("valor"), QStringLiteral("Valor"), 110, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("restante"), QStringLiteral("Ainda estornável"), 120, Qt::AlignRight | Qt::AlignVCenter}});
    DBGrid1->setMinimumSize(640, 260);
    outer->addWidget(DBGrid1, 1);

    auto *baixo = new QGridLayout;
    outer->addLayout(baixo);
    edValor = new QLineEdit;
    edValor->setObjectName(QStringLiteral("edValor"));
    telas::captioned(baixo, 0, 0, QStringLiteral("Valor do estorno"), edValor);
    edMotivo = new QLineEdit;
    edMotivo->setObjectName(QStringLiteral("edMotivo"));
    // "ESTORNO: " is 9 characters, and 9 + 35 = 44, which fits inside the LEFT(..., 45) that the
    // insert applies to the description.
    edMotivo->setMaxLength(35); // "ESTORNO: " and the reason fit the description
    telas::captioned(baixo, 0, 1, QStringLiteral("Motivo"), edMotivo);
    btEstornar = new QPushButton(QStringLiteral("Estornar"));
    btEstornar->setObjectName(QStringLiteral("btEstornar"));
    // Enabled by escolheu only once a search returns rows.
    btEstornar->setEnabled(false);
    baixo->addWidget(btEstornar, 1, 2);
    lbRestante = new QLabel(QStringLiteral("O estorno entra hoje, no mês aberto, com o sinal contrário do lançamento."));
    lbRestante->setWordWrap(true);
    baixo->addWidget(lbRestante, 2, 0, 1, 3);

    connect(btPesquisar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btPesquisarClick(); }); });
    connect(btEstornar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btEstornarClick(); }); });
    // Moving through the grid refreshes the proposed amount to the selected row's remaining value.
    connect(lista, &db::Dataset::currentChanged, this, [this] { escolheu(); });
    telas::fixAndCentre(this);
}

Tfm_estornos::~Tfm_estornos()
{
    // The global pointer is cleared only while it still points at this screen, so another instance
    // registered there is left alone.
    if (fm_estornos == this)
        fm_estornos = nullptr;
}

void Tfm_estornos::btPesquisarClick()
{
    // qMax turns the -1 index of a combo with no current item into 0, which is Dízimos.
    const Tipo &t = tipos[qMax(0, cbTipo->currentIndex())];
    const QString tabela = QString::fromLatin1(t.tabela);
    const QString chave = QString::fromLatin1(t.chave);
    const QString coluna = QString::fromLatin1(t.coluna);
    const bool dizimo = tabela == QLatin1String("dizimo");
    lista->close();
    // restante adds the row's amount to the sum of its reversals, which are negative: an offering
    // of 100.00 with one reversal of -30.00 shows 70.00. Only originals are listed (estorno_de IS
    // NULL), with positive amounts and sit = 'F'. Tithes append the giver's name through the left
    // join, which keeps tithes that have no member.
    lista->sql() = QStringList{
        QStringLiteral("SELECT e.%1 AS chave, e.data, %2 AS descriminacao, e.%3 AS valor, "
                       "e.%3 + COALESCE((SELECT SUM(r.%3) FROM %4 r WHERE r.estorno_de = e.%1), 0) AS restante "
                       "FROM %4 e %5WHERE e.estorno_de IS NULL AND e.%3 > 0 AND e.sit = 'F' AND e.data BETWEEN :ini AND :fim "
                       "ORDER BY e.data DESC, e.%1 DESC")
            .arg(chave,
                 dizimo ? QStringLiteral("CONCAT(COALESCE(e.descriminacao, ''), ' - ', COALESCE(m.nomec, ''))")
                        : QStringLiteral("e.descriminacao"),
                 coluna, tabela, dizimo ? QStringLiteral("LEFT JOIN membros m ON m.cod_mem = e.cod_mem ") : QString())};
    lista->setParam(QStringLiteral("ini"), dtInicial->date());
    lista->setParam(QStringLiteral("fim"), dtFinal->date());
    lista->open();
    if (lista->isEmpty())
        ui::showMessage(QStringLiteral("Nenhum lançamento de mês fechado nesse período (os dos meses abertos se corrigem na sua tela)."));
    // Called after every search, including an empty one, so the button and the amount follow the
    // new result.
    escolheu();
}

void Tfm_estornos::escolheu()
{
    const bool tem = lista->active() && !lista->isEmpty();
    btEstornar->setEnabled(tem);
    if (tem)
        edValor->setText(db::formatMoney(lista->field(QStringLiteral("restante")).asFloat()).remove(QStringLiteral("R$ ")));
}

void Tfm_estornos::btEstornarClick()
{
    if (!lista->active() || lista->isEmpty())
        return;
    const Tipo &t = tipos[qMax(0, cbTipo->currentIndex())];
    const tesouraria::Centavos valor = valorDigitado(edValor->text());
    // The cap is the remaining amount as loaded by the last search.
    const tesouraria::Centavos restante = tesouraria::centavos(lista->field(QStringLiteral("restante")).value());
    if (valor <= 0) {
        ui::showMessage(QStringLiteral("Preencha um Valor maior que zero!"));
        edValor->setFocus();
        return;
    }
    // A partial reversal is allowed; only going past what is left is refused.
    if (valor > restante) {
        ui::showMessage(QStringLiteral("O estorno passa do que ainda pode ser estornado desse lançamento (%1).")
                            .arg(tesouraria::dinheiro(restante)));
        edValor->setFocus();
        return;
    }
    if (edMotivo->text().trimmed().isEmpty()) {
        ui::showMessage(QStringLiteral("Escreva o motivo do estorno."));
        edMotivo->setFocus();
        return;
    }
    const QString descricao = lista->field(QStringLiteral("descriminacao")).asString();
    const QDate data = lista->field(QStringLiteral("data")).asDate();
    if (!ui::confirm(QStringLiteral("Estornar %1 de \"%2\" (%3), com data de hoje?")
                         .arg(tesouraria::dinheiro(valor), descricao, data.toString(QStringLiteral("dd/MM/yyyy"))),
                     true))
        return;
    const QString tabela = QString::fromLatin1(t.tabela);
    const QString coluna = QString::fromLatin1(t.coluna);
    // The reversal copies what names the entry (member, kind, supplier) and
    // where its money was (account, method, fund).
    QString extra;
    if (tabela == QLatin1String("dizimo"))
        extra = QStringLiteral("cod_mem");
    else if (tabela == QLatin1String("ofertas"))
        extra = QStringLiteral("culto");
    else
        extra = QStringLiteral("empresa, finalidade, departamento");
    // The amount is negated and written into the SQL text through tesouraria::decimal. A reversal
    // of 30.00 inserts -30.00, which is the value restante sums.
    const QString valorSql = tesouraria::decimal(-valor);
    // INSERT ... SELECT copies from the original row in one statement. The key column sits in the
    // select list as the value of estorno_de, so the new row points at the one it reverses. The
    // reason is upper-cased and prefixed with "ESTORNO: ", and expenses also get today's
    // dataLancamento.
    const quint64 n = dmConn->zConnR.execute(
        QStringLiteral("INSERT INTO %1 (data, descriminacao, %2, cod_conta, cod_forma, cod_fundo, estorno_de, sit, %3%4) "
                       "SELECT CURDATE(), LEFT(CONCAT('ESTORNO: ', :motivo), 45), %5, cod_conta, cod_forma, cod_fundo, %6, "
                       "'A', %3%7 FROM %1 WHERE %6 = :chave")
            .arg(tabela, coluna, extra,
                 tabela == QLatin1String("despesa") ? QStringLiteral(", dataLancamento") : QString(), valorSql,
                 QString::fromLatin1(t.chave), tabela == QLatin1String("despesa") ? QStringLiteral(", CURDATE()") : QString()),
        {{QStringLiteral("motivo"), edMotivo->text().trimmed().toUpper()},
         {QStringLiteral("chave"), lista->field(QStringLiteral("chave")).value()}});
    // Zero rows inserted means the WHERE clause found no row with that key any more.
    if (n != 1) {
        ui::showMessage(QStringLiteral("O lançamento não existe mais: pesquise de novo."));
        return;
    }
    ui::showMessage(QStringLiteral("Estorno de %1 lançado.").arg(tesouraria::dinheiro(valor)));
    edMotivo->clear();
    // Searching again reloads restante with the new reversal counted and resets the button.
    btPesquisarClick();
}

void Tfm_estornos::formClose()
{
    lista->close();
}
