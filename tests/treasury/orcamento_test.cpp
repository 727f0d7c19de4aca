/*
 * Tests the yearly budget: spreading a year's cents over twelve months, loading lines by kind and
 * category from the books, saving and reloading them, and comparing budget with actuals on the
 * balance screen's tab and on the budget screen. The fixture extends BalancoTest, using its church
 * connection and helpers such as processa, count, messages and modal. It adds lookups for a
 * category code and for a loaded line by name. Entries are dated in the current month, so their
 * actuals fall in the year that is loaded.
 */
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "finance/financetest.h"
#include "treasury/orcamento.h"
#include "treasury/telaOrcamento.h"

#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

using tesouraria::Centavos;

namespace {

class OrcamentoTest : public BalancoTest
{
protected:
    // Frees the budget screen before the base fixture's own teardown runs.
    void TearDown() override
    {
        delete fm_orcamento;
        BalancoTest::TearDown();
    }
    // The name must exist, because the first row of the result is read without a check.
    int categoria(const char *nome)
    {
        return church.query(QStringLiteral("SELECT cod_categoria FROM categoria WHERE nome = :n"), {{QStringLiteral("n"), QString::fromUtf8(nome)}})
            .rows[0][0]
            .toInt();
    }
    // Searches receipts and then expenses, and returns the first line with that name. If none
    // matches, it records a non-fatal failure and returns a default line, so the test goes on.
    static orcamento::Linha achada(const orcamento::Ano &a, const QString &nome)
    {
        for (const orcamento::Linha &l : a.receitas + a.despesas)
            if (l.nome == nome)
                return l;
        ADD_FAILURE() << "no line " << nome.toStdString();
        return {};
    }
};

// Leftover cents go to the earliest months. For example, 100001 is 12 × 8333 + 5, so January to
// May get 8334 and December gets 8333. With 11, the first eleven months get 1 and December gets 0.
// Every case must sum back to the year's amount.
TEST(Orcamento, AYearsAmountIsSpreadToTheCent)
{
    const struct
    {
        Centavos ano;
        Centavos primeiro, ultimo;
    } casos[] = {{120000, 10000, 10000}, {100001, 8334, 8333}, {11, 1, 0}, {0, 0, 0}, {1200011, 100001, 100000}};
    for (const auto &c : casos) {
        const orcamento::Meses m = orcamento::distribui(c.ano);
        Centavos soma = 0;
        for (Centavos v : m)
            soma += v;
        EXPECT_EQ(soma, c.ano);
        EXPECT_EQ(m.front(), c.primeiro) << c.ano;
        EXPECT_EQ(m.back(), c.ultimo) << c.ano;
    }
}

// The budget by kind and category, saved whole, against what the books did:
// on the budget screen, on the balance screen's tab, month and year to date.
TEST_F(OrcamentoTest, TheBudgetAgainstWhatTheBooksDid)
{
    // The current year and month are used so the entries fall in the year loaded. The month minus
    // one indexes the twelve-month arrays.
    const int ano = QDate::currentDate().year();
    const int mes = QDate::currentDate().month();
    const int agua = categoria("ÁGUA");
    // This tithe of 900 is 90000 cents in actuals for DÍZIMOS.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES (:d, 'D', 900, 1, 'A')"),
                   {{QStringLiteral("d"), QDate(ano, mes, 1)}});
    // The culto text 'p/ missões' is expected under the line "P/ MISSÕES", 80 there being 8000
    // cents. The campaign becomes a line of its own.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit) VALUES (:d, 'O', 80, 'p/ missões', 'A'), "
                                  "(:d, 'O', 7, 'CAMPANHA DO AGASALHO', 'A')"),
                   {{QStringLiteral("d"), QDate(ano, mes, 1)}});
    // The expense with a NULL finalidade is expected under "SEM CATEGORIA" as 1000 cents.
    church.execute(QStringLiteral("INSERT INTO despesa (data, descriminacao, despesa, finalidade, sit, dataLancamento) VALUES "
                                  "(:d, 'AGUA', 130, 'ÁGUA', 'A', :d), (:d, 'X', 10, NULL, 'A', :d)"),
                   {{QStringLiteral("d"), QDate(ano, mes, 1)}});

    orcamento::Ano a = orcamento::carrega(church, ano);
    // Tithes first, the offerings' kinds as the screen has them, one typed apart, other receipts last.
    QStringList receitas;
    for (const orcamento::Linha &l : a.receitas)
        receitas << l.nome;
    EXPECT_EQ(receitas, QStringList({"DÍZIMOS", "DE CULTO/EBD", "P/ MISSÕES", "RECEBIDA DE OUTRA IGREJA",
                                     "DO RENDIMENTO CONTA POUPANÇA", "DE OUTROS TIPOS", "CAMPANHA DO AGASALHO", "OUTRAS RECEITAS"}));
    EXPECT_EQ(achada(a, QStringLiteral("P/ MISSÕES")).realizado[size_t(mes - 1)], 8000);
    EXPECT_EQ(achada(a, QStringLiteral("SEM CATEGORIA")).totalRealizado(), 1000);
    // The budget typed: tithes for the year spread, water by month.
    for (orcamento::Linha &l : a.receitas)
        if (l.nome == QStringLiteral("DÍZIMOS"))
            l.orcado = orcamento::distribui(1200000);
    for (orcamento::Linha &l : a.despesas)
        if (l.categoria == agua)
            l.orcado[size_t(mes - 1)] = 10000;
    orcamento::grava(church, a);
    a = orcamento::carrega(church, ano);
    const orcamento::Linha diz = achada(a, QStringLiteral("DÍZIMOS"));
    EXPECT_EQ(diz.totalOrcado(), 1200000);
    EXPECT_EQ(diz.orcadoAte(mes), 100000 * mes);
    EXPECT_EQ(diz.realizadoAte(mes), 90000);
    EXPECT_EQ(achada(a, QStringLiteral("ÁGUA")).orcado[size_t(mes - 1)], 10000);
    // Only DÍZIMOS was given receipt amounts, and twelve rows are expected for the year.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orcamento_receita WHERE ano = %1").arg(ano)), 12);
    // Saved again: replaced, not added.
    orcamento::grava(church, a);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orcamento_receita WHERE ano = %1").arg(ano)), 12);
    // A negative amount is refused, and nothing of the year changes.
    a.despesas.first().orcado[0] = -1;
    // The refused save leaves the count unchanged, so a save is all-or-nothing.
    EXPECT_THROW(orcamento::grava(church, a), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orcamento_receita WHERE ano = %1").arg(ano)), 12);

    // The balance screen's tab: the month, and January up to it.
    static const char *const nomes[] = {"JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO", "JULHO",
                                        "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
    processa(ano, nomes[mes - 1]);
    fm_bal->tabResumo->setCurrentWidget(fm_bal->tbOrcamento);
    QTableWidget *t = fm_bal->tbOrcamento;
    QMap<QString, QStringList> linhas;
    // Each row's label in column 0 maps to its other cells: month budgeted, actual and difference,
    // then the same three values for the year to date.
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cols;
        for (int c = 1; c < t->columnCount(); ++c)
            cols << t->item(r, c)->text();
        linhas.insert(t->item(r, 0)->text(), cols);
    }
    const QString orcadoAte = tesouraria::dinheiro(100000 * mes);
    const QString diferencaAte = tesouraria::dinheiro(90000 - 100000 * mes);
    // The difference is the actual minus the budget, as in 900 − 1000 = −100. For water it is 130
    // − 100 = 30.
    EXPECT_EQ(linhas.value(QStringLiteral("DÍZIMOS")),
              QStringList({"R$ 1.000,00", "R$ 900,00", "-R$ 100,00", orcadoAte, "R$ 900,00", diferencaAte}));
    EXPECT_EQ(linhas.value(QStringLiteral("ÁGUA")).mid(0, 3), QStringList({"R$ 100,00", "R$ 130,00", "R$ 30,00"}));
    // Column 1 is the actual: 130 for water plus 10 uncategorised gives 140.
    EXPECT_EQ(linhas.value(QStringLiteral("Total das despesas")).mid(1, 1), QStringList({"R$ 140,00"}));
}

// The budget screen: a year's amount typed in the "Ano" column is spread, a
// month typed stays, Ctrl+S saves, and another year asked for with typing
// unsaved asks first.
TEST_F(OrcamentoTest, TheScreenSpreadsAYearAndSaves)
{
    fm_orcamento = new Tfm_orcamento;
    fm_orcamento->show();
    QTableWidget *t = fm_orcamento->tbOrcamento;
    int dizimos = -1;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == QStringLiteral("DÍZIMOS"))
            dizimos = r;
    ASSERT_GE(dizimos, 0);
    // 12.000,12 is 1200012 cents, which spreads as 100001 cents, or 1.000,01, in every month.
    t->item(dizimos, 13)->setText(QStringLiteral("12.000,12"));
    EXPECT_EQ(t->item(dizimos, 1)->text(), QStringLiteral("1.000,01"));
    EXPECT_EQ(t->item(dizimos, 12)->text(), QStringLiteral("1.000,01"));
    // Text that is not a number is refused with a message, and the cell keeps its previous value.
    t->item(dizimos, 3)->setText(QStringLiteral("abc"));
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Valor inválido")));
    EXPECT_EQ(t->item(dizimos, 3)->text(), QStringLiteral("1.000,01"));
    // The year's total becomes 1200012 − 100001 + 200000 = 1300011, which is 13.000,11.
    t->item(dizimos, 3)->setText(QStringLiteral("2000"));
    EXPECT_EQ(t->item(dizimos, 13)->text(), QStringLiteral("13.000,11"));
    EXPECT_TRUE(fm_orcamento->lbTotais->text().contains(QStringLiteral("(não gravado)")));
    // Another year with this one unsaved: "Sim" saves it first.
    messages->answers << true;
    fm_orcamento->spAno->setValue(fm_orcamento->spAno->value() - 1);
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(SUM(valor) * 100) FROM orcamento_receita WHERE ano = %1")
                        .arg(QDate::currentDate().year())),
              1300011);
    EXPECT_EQ(fm_orcamento->ano().ano, QDate::currentDate().year() - 1);
    // The printout for the council: the saved budget against the books.
    fm_orcamento->spAno->setValue(QDate::currentDate().year());
    QString impresso;
    // The preview dialog is intercepted to capture the report's text instead of showing it.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    fm_orcamento->btImprimir->click();
    for (const char *t : {"ORÇAMENTO", "PREVISTO E REALIZADO", "DÍZIMOS", "R$ 13.000,11", "Total"})
        EXPECT_TRUE(impresso.contains(QString::fromUtf8(t))) << t;
    fm_orcamento->spAno->setValue(QDate::currentDate().year() - 1);
    // Esc with typing asks too (the shared rule): "Não" drops it.
    t->item(dizimos, 1)->setText(QStringLiteral("5"));
    messages->answers << int(ui::Answer::No);
    fm_orcamento->close();
    EXPECT_FALSE(fm_orcamento->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orcamento_receita WHERE ano = %1").arg(QDate::currentDate().year() - 1)), 0);
}

} // namespace
