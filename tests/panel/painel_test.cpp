/*
 * Tests the dashboard loader and its screen against the church database, working out every
 * expected figure with separate SQL over the same tables. The fixture counts the statements the
 * loader sends by setting a hook on the read connection for the length of one load. The first test
 * loads the demo scripts and adds a budget, a birthday and a wedding dated today. For each profile
 * it then checks which parts are filled and that the months, balances, open months, amount owed
 * and member figures match those queries. The other tests pin the week's anniversaries to fixed
 * dates and drive the screen through two profiles and a bar click.
 */
#include "data/dmConexao.h"
#include "finance/financetest.h"
#include "panel/painel.h"
#include "panel/telaPainel.h"
#include "treasury/orcamento.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QTableWidget>
#include <cmath>

using tesouraria::Centavos;

namespace {

class PainelTest : public FinanceTest
{
protected:
    // Frees the screen a test left in fm_painel before the base fixture runs its own teardown.
    void TearDown() override
    {
        delete fm_painel;
        FinanceTest::TearDown();
    }

    // Takes the first column of the first row as reais and rounds to whole cents, so 1234.56
    // becomes 123456. No row, or a NULL such as SUM over no rows gives, counts as 0.
    Centavos cents(const QString &sql, const db::Params &p = {})
    {
        const db::Result r = church.query(sql, p);
        return r.rows.empty() || r.rows[0][0].isNull() ? 0 : std::llround(r.rows[0][0].toDouble() * 100);
    }

    // The dashboard as the profile reads it, and the statements it took.
    painel::Dados carrega(const QString &perfil, int *statements, bool ebd = true)
    {
        *statements = 0;
        // The hook only increments the counter and returns false. The count is what lets the test
        // hold the loader to a handful of statements per profile.
        dmConn->zConnR.setFaultHook([statements](const QString &) {
            ++*statements;
            return false;
        });
        painel::Dados d = painel::carrega(dmConn->zConnR, perfil, QDate::currentDate(), ebd);
        // Cleared straight after the load, so nothing read later adds to the count.
        dmConn->zConnR.setFaultHook({});
        return d;
    }
};

// Each profile sees its part, read in a handful of statements, and every
// figure is what the books and the register say (the demo church, plus a
// closed month, a budget and the week's anniversaries).
TEST_F(PainelTest, TheFiguresAreTheBooksAndTheRegisterForEachProfile)
{
    // The demo church as scripts/run makes it: its books (closed months and
    // open ones), accounts and funds, Sunday school and transfers.
    for (const char *script : {"/db/demo.sql", "/db/demo-finance.sql", "/db/demo-tesouraria.sql", "/db/demo-familias.sql",
                               "/db/demo-ebd.sql", "/db/demo-presencas.sql", "/db/demo-repasse.sql"})
        applyScript(script);
    // applyScript reports failures as fatal; stop instead of checking figures against a partly
    // built database.
    if (HasFatalFailure())
        return;
    const QDate hoje = QDate::currentDate();
    const QDate esteMes(hoje.year(), hoje.month(), 1);
    // The latest closed month. The demo must have one, and it must not be listed among the open
    // months.
    const QDate fechado = church.query(QStringLiteral("SELECT MAX(dtRef) FROM balancetesmensais")).rows[0][0].toDate();
    ASSERT_TRUE(fechado.isValid());
    // A budget for this month; a birthday today (30 years) and a wedding today (10 years).
    church.execute(QStringLiteral("INSERT INTO orcamento_receita (ano, mes, tipo, valor) VALUES (:a, :m, 'DÍZIMOS', 1234.56)"),
                   {{QStringLiteral("a"), hoje.year()}, {QStringLiteral("m"), hoje.month()}});
    // Born exactly 30 years ago today, so the week's list must show this name on today with 30
    // years.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, situacao) VALUES ('ANIVERSARIANTE DO DIA', :d, 'Ativo')"),
                   {{QStringLiteral("d"), hoje.addYears(-30)}});
    // Married exactly 10 years ago today; the list is expected to show the couple as "NOIVO e
    // NOIVA" with 10 years.
    church.execute(QStringLiteral("INSERT INTO conjuge (membro1, membro2, dt_casorio) VALUES ('NOIVO', 'NOIVA', :d)"),
                   {{QStringLiteral("d"), hoje.addYears(-10)}});
    // What the closed months of the last twelve owe headquarters and was not sent.
    const Centavos devido = cents(QStringLiteral(
        "SELECT SUM(GREATEST(0, ROUND(b.MEAN * 100) - COALESCE((SELECT SUM(ROUND(r.valor * 100)) FROM repasse r WHERE "
        "r.ano_ref = b.ano AND r.mes_ref = ELT(b.mes, 'JAN', 'FEV', 'MAR', 'ABR', 'MAIO', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', "
        "'NOV', 'DEZ') AND r.enviado = 1), 0))) / 100 FROM balancetesmensais b WHERE b.dtRef >= :i"),
        {{QStringLiteral("i"), esteMes.addMonths(-12)}});

    // Expected results per profile. Finance profiles take three statements (every figure in one,
    // balances in two more). The register-only profile takes one. Profiles that see neither part
    // take none, so nothing is read for them.
    const struct
    {
        const char *perfil;
        bool financas, membros;
        int statements; // every figure in one, the balances in two more
    } casos[] = {{"FINANCEIRO", true, false, 3}, {"ADMINISTRATIVO", false, true, 1}, {"ADMINISTRADOR", true, true, 3},
                 {"PLENO", true, true, 3}, {"PATRIMONIAL", false, false, 0}, {"SEDE", false, false, 0}};
    for (const auto &c : casos) {
        // Names the profile in every failure message from this pass.
        SCOPED_TRACE(c.perfil);
        int statements = 0;
        const painel::Dados d = carrega(QString::fromLatin1(c.perfil), &statements);
        EXPECT_EQ(statements, c.statements);
        EXPECT_EQ(d.financas, c.financas);
        EXPECT_EQ(d.membros, c.membros);
        if (!c.financas) {
            EXPECT_TRUE(d.meses.isEmpty());
            EXPECT_TRUE(d.contas.isEmpty());
        } else {
            // Twelve months, oldest first, the last being this month's first day.
            ASSERT_EQ(d.meses.size(), 12);
            EXPECT_EQ(d.meses.last().mes, esteMes);
            for (const painel::Mes &m : d.meses) {
                // Each month runs from its first to its last day, but the current month stops at
                // today. On 15 March the range is 1 March to 15 March, so entries dated later that
                // month are left out.
                const db::Params p{{QStringLiteral("i"), m.mes}, {QStringLiteral("f"), std::min(hoje, m.mes.addMonths(1).addDays(-1))}};
                // Sums one column across the three entry tables. The same template serves receita
                // and despesa through %1.
                const QString soma = QStringLiteral("SELECT SUM(%1) FROM (SELECT %1 FROM dizimo WHERE data BETWEEN :i AND :f "
                                                    "UNION ALL SELECT %1 FROM ofertas WHERE data BETWEEN :i AND :f "
                                                    "UNION ALL SELECT %1 FROM despesa WHERE data BETWEEN :i AND :f) x");
                EXPECT_EQ(m.receita, cents(soma.arg(QStringLiteral("receita")), p)) << m.mes.toString().toStdString();
                EXPECT_EQ(m.despesa, cents(soma.arg(QStringLiteral("despesa")), p)) << m.mes.toString().toStdString();
            }
            // Distinct members with a positive tithe this month up to today, reversals (estorno_de
            // set) excluded.
            EXPECT_EQ(d.dizimistasMes, count(QStringLiteral("SELECT COUNT(DISTINCT cod_mem) FROM dizimo WHERE receita > 0 AND "
                                                            "estorno_de IS NULL AND data BETWEEN '%1' AND '%2'")
                                                 .arg(esteMes.toString(Qt::ISODate), hoje.toString(Qt::ISODate))));
            // Every account's balance: its opening, its entries, its transfers.
            ASSERT_FALSE(d.contas.isEmpty());
            for (const painel::Saldo &s : d.contas) {
                const db::Params p{{QStringLiteral("c"), s.cod}, {QStringLiteral("h"), hoje}};
                // Balance = the opening balance if the account started by today, plus its entries
                // up to today, plus transfers in minus transfers out. For example, 1000 opening,
                // +300 and -100 in entries and 100 sent elsewhere gives 1100.
                const Centavos esperado =
                    cents(QStringLiteral("SELECT saldo_inicial FROM conta WHERE cod_conta = :c AND data_inicial <= :h"), p)
                    + cents(QStringLiteral("SELECT SUM(COALESCE(receita, 0) - COALESCE(despesa, 0)) FROM (SELECT receita, despesa, "
                                           "cod_conta, data FROM dizimo UNION ALL SELECT receita, despesa, cod_conta, data FROM ofertas "
                                           "UNION ALL SELECT receita, despesa, cod_conta, data FROM despesa) x WHERE cod_conta = :c "
                                           "AND data <= :h"),
                            p)
                    + cents(QStringLiteral("SELECT SUM(IF(conta_destino = :c, valor, -valor)) FROM transferencia WHERE "
                                           "(conta_destino = :c OR conta_origem = :c) AND data <= :h"),
                            p);
                EXPECT_EQ(s.saldo, esperado) << s.nome.toStdString();
            }
            Centavos contas = 0, fundos = 0;
            for (const painel::Saldo &s : d.contas)
                contas += s.saldo;
            for (const painel::Saldo &s : d.fundos)
                fundos += s.saldo;
            EXPECT_EQ(contas, fundos); // the same money, seen by where it is and by what it is for
            // The closed month is not open; the months since are, so the warning.
            EXPECT_EQ(d.ultimoFechado, fechado);
            EXPECT_FALSE(d.mesesAbertos.contains(fechado));
            EXPECT_TRUE(d.mesesAbertos.contains(esteMes));
            // The expected amount takes each closed month of the last twelve: its MEAN in cents,
            // minus what repasse marks as sent for that year and month name. Each month is floored
            // at zero, so overpaying one month never offsets another.
            EXPECT_EQ(d.repasseDevido, devido);
            // The pending list is empty exactly when nothing is owed.
            EXPECT_EQ(d.repassesPendentes.isEmpty(), devido == 0);
            EXPECT_GE(d.mesesAbertos.size(), 2); // the demo keeps its last months open: the warning shows
            EXPECT_TRUE(d.orcadoMes.temOrcamento);
            // The 1234.56 budget inserted above, in cents.
            EXPECT_EQ(d.orcadoMes.receitaOrcada, 123456);
            // The budget's realised revenue is this month's revenue, the last entry of meses.
            EXPECT_EQ(d.orcadoMes.receita, d.meses.last().receita);
        }
        if (!c.membros) {
            EXPECT_TRUE(d.porSituacao.isEmpty());
            EXPECT_TRUE(d.aniversarios.isEmpty());
        } else {
            int membros = 0;
            for (const auto &s : d.porSituacao) {
                membros += s.second;
                // Members with no situation come back labelled "(sem situação)". The label maps
                // back to the empty string, which COALESCE in the query also gives for NULL.
                const QString situacao = s.first == QStringLiteral("(sem situação)") ? QString() : s.first;
                EXPECT_EQ(s.second, count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE anonimizado IS NULL AND "
                                                         "COALESCE(situacao, '') = %1")
                                              .arg(church.literal(situacao))))
                    << s.first.toStdString();
            }
            // The groups add up to every non-anonymised member, so none is counted twice or
            // missing.
            EXPECT_EQ(membros, count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE anonimizado IS NULL")));
            // Twelve months of arrivals. Their sum must match arrivals from the first day eleven
            // months before this month through today.
            ASSERT_EQ(d.movimento.size(), 12);
            int entradas = 0;
            for (const painel::MovimentoMembros &m : d.movimento)
                entradas += m.entradas;
            EXPECT_EQ(entradas, count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE dt_chegada BETWEEN '%1' AND '%2'")
                                          .arg(esteMes.addMonths(-11).toString(Qt::ISODate), hoje.toString(Qt::ISODate))));
            bool aniversario = false, casamento = false;
            for (const painel::Aniversario &a : d.aniversarios) {
                // The week holds today, so every date lies within six days of it.
                EXPECT_GE(a.dia, hoje.addDays(-6));
                EXPECT_LE(a.dia, hoje.addDays(6));
                if (a.nome == QLatin1String("ANIVERSARIANTE DO DIA")) {
                    aniversario = true;
                    EXPECT_EQ(a.dia, hoje);
                    EXPECT_EQ(a.anos, 30);
                }
                // A wedding is named by both spouses joined with " e ".
                if (a.casamento && a.nome == QLatin1String("NOIVO e NOIVA")) {
                    casamento = true;
                    EXPECT_EQ(a.anos, 10);
                }
            }
            EXPECT_TRUE(aniversario);
            EXPECT_TRUE(casamento);
            int presentes = 0;
            for (const painel::Aula &a : d.aulas)
                presentes += a.presentes;
            // At most twelve classes. The presence check takes its date range from the first and
            // last class, so it relies on the list being in date order.
            EXPECT_LE(d.aulas.size(), 12);
            EXPECT_FALSE(d.aulas.isEmpty());
            if (!d.aulas.isEmpty()) {
                EXPECT_EQ(presentes, count(QStringLiteral("SELECT COUNT(*) FROM ebd_presenca p JOIN ebd_aula a ON a.cod_aula = "
                                                          "p.cod_aula WHERE p.presente = 1 AND a.data BETWEEN '%1' AND '%2'")
                                               .arg(d.aulas.first().dia.toString(Qt::ISODate), d.aulas.last().dia.toString(Qt::ISODate))));
            }
        }
    }
    // The Sunday school hidden: nothing read of it.
    int statements = 0;
    // With the Sunday school turned off, no classes are returned; the statement count is taken
    // here but not checked.
    EXPECT_TRUE(carrega(QStringLiteral("ADMINISTRATIVO"), &statements, false).aulas.isEmpty());
}

// The week runs Sunday to Saturday, also across the new year, and a birthday
// on 29 February falls on the 28th in a common year.
TEST_F(PainelTest, TheWeeksAnniversariesAcrossTheNewYear)
{
    // Two birthdays fall in the week and one falls outside it. SAIU's birthday falls inside it but
    // the member is Desligado. BISSEXTO was born on a 29 February.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, situacao) VALUES ('ANO NOVO', '1990-01-02', 'Ativo'), "
                                  "('REVEILLON', '1985-12-30', 'Ativo'), ('FORA DA SEMANA', '1985-12-20', 'Ativo'), "
                                  "('SAIU', '1990-01-01', 'Desligado'), ('BISSEXTO', '1996-02-29', 'Ativo')"));
    // Thursday 31 December 2026: the week is 27/12/2026 .. 02/01/2027.
    painel::Dados d = painel::carrega(church, QStringLiteral("ADMINISTRATIVO"), QDate(2026, 12, 31), false);
    QStringList nomes;
    for (const painel::Aniversario &a : d.aniversarios)
        nomes << QStringLiteral("%1 %2 %3").arg(a.nome, a.dia.toString(Qt::ISODate)).arg(a.anos);
    // REVEILLON turns 41 on 30 Dec 2026 and ANO NOVO turns 37 on 2 Jan 2027. Each age is counted
    // in the year the day falls in, and the list runs in date order. SAIU, whose 1 January also
    // falls in this week, must not appear.
    EXPECT_EQ(nomes, QStringList({"REVEILLON 2026-12-30 41", "ANO NOVO 2027-01-02 37"}));
    // Wednesday 28 February 2029 (a common year): the week 25/02 .. 03/03.
    d = painel::carrega(church, QStringLiteral("ADMINISTRATIVO"), QDate(2029, 2, 28), false);
    // 2029 has no 29 February, so BISSEXTO's birthday lands on the 28th. No one else falls between
    // 25 February and 3 March.
    ASSERT_EQ(d.aniversarios.size(), 1);
    EXPECT_EQ(d.aniversarios[0].nome, QStringLiteral("BISSEXTO"));
    EXPECT_EQ(d.aniversarios[0].dia, QDate(2029, 2, 28));
}

// The screen: the treasury's and the register's charts for a profile that
// sees both, nothing for one that sees neither, and a click on a month's bars
// opens that month.
TEST_F(PainelTest, TheScreenShowsTheProfilesPartAndAClickOpensTheMonth)
{
    // Only the base demo; the figures are read back from the screen itself.
    applyScript("/db/demo.sql");
    QList<QDate> abertos;
    int listas = 0;
    Tfm_painel::Acoes acoes;
    // The callbacks record what the screen asks the application to open.
    acoes.abreMes = [&](const QDate &m) { abertos << m; };
    acoes.abreMembros = [&] { ++listas; };
    // PLENO sees both the treasury and the register, so both charts and the balance table must
    // exist.
    fm_painel = new Tfm_painel(nullptr, acoes, QStringLiteral("PLENO"));
    fm_painel->show();
    ASSERT_NE(fm_painel->grMeses, nullptr);
    ASSERT_NE(fm_painel->grSituacao, nullptr);
    ASSERT_NE(fm_painel->tbSaldos, nullptr);
    // The empty-dashboard label is only built when the profile sees nothing.
    EXPECT_EQ(fm_painel->lbVazio, nullptr);
    // The month chart's first series holds the bars. Set 0 is compared with revenue, and each set
    // has one bar per month.
    auto *barras = qobject_cast<QBarSeries *>(fm_painel->grMeses->chart()->series().value(0));
    ASSERT_NE(barras, nullptr);
    ASSERT_EQ(barras->barSets().size(), 2);
    EXPECT_EQ(barras->barSets()[0]->count(), 12);
    // The bars are the figures read.
    EXPECT_DOUBLE_EQ(barras->barSets()[0]->at(11), tesouraria::reais(fm_painel->dados().meses.last().receita));
    // A click on bar 11, the last, as a user would make it; the screen must turn it into this
    // month's first day.
    Q_EMIT barras->clicked(11, barras->barSets()[0]);
    const QDate hoje = QDate::currentDate();
    EXPECT_EQ(abertos, QList<QDate>{QDate(hoje.year(), hoje.month(), 1)});
    EXPECT_TRUE(fm_painel->lbMesesAbertos->text().contains(QStringLiteral("Meses abertos")));
    EXPECT_TRUE(fm_painel->lbDizimistas->text().contains(QStringLiteral("Dizimistas neste mês: %1").arg(fm_painel->dados().dizimistasMes)));
    // Deleted here and reassigned, so TearDown frees only the second screen.
    delete fm_painel;

    // PATRIMONIAL sees neither part: no charts, only the empty-dashboard label.
    fm_painel = new Tfm_painel(nullptr, acoes, QStringLiteral("PATRIMONIAL"));
    fm_painel->show();
    EXPECT_EQ(fm_painel->grMeses, nullptr);
    EXPECT_EQ(fm_painel->grSituacao, nullptr);
    ASSERT_NE(fm_painel->lbVazio, nullptr);
}

} // namespace
