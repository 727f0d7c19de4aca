#include "support/testsupport.h"
#include "treasury/contagem.h"
#include "treasury/orcamento.h"
#include "treasury/tesouraria.h"

#include <cmath>

#include <QFile>
#include <QImage>

namespace {

// The demo church of scripts/run: its books must be what the program itself
// would have written (closed months consistent, balances carried).
class DemoTest : public testsupport::ChurchDbTest
{
protected:
    double number(const QString &sql) { return church.query(sql).rows[0][0].toDouble(); }
};

TEST_F(DemoTest, TheDemoBooksAreClosedAsTheProgramClosesThem)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    const QString all = QStringLiteral(
        "(SELECT data, IF(receita > 0, receita, 0) AS rec, IF(despesa > 0, despesa, 0) AS desp, sit FROM ofertas "
        "UNION ALL SELECT data, IF(receita > 0, receita, 0), IF(despesa > 0, despesa, 0), sit FROM dizimo "
        "UNION ALL SELECT data, IF(receita > 0, receita, 0), IF(despesa > 0, despesa, 0), sit FROM despesa) AS e");
    EXPECT_GT(number(QStringLiteral("SELECT COUNT(*) FROM %1").arg(all)), 2000);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(DISTINCT cod_mem) FROM dizimo")), 60);
    const db::Result closings = church.query(QStringLiteral(
        "SELECT dtRef, receita, despesa, saldo, MEAN, MEAR FROM balancetesmensais ORDER BY codBalMen"));
    ASSERT_EQ(closings.rows.size(), 11u);
    double carried = 0;
    QDate previous;
    for (const db::Row &row : closings.rows) {
        const QDate month = row[0].toDate();
        SCOPED_TRACE(month.toString(Qt::ISODate).toStdString());
        if (previous.isValid()) {
            EXPECT_EQ(month, previous.addMonths(1)); // one after another, in order
        }
        const QString range = QStringLiteral("WHERE data BETWEEN '%1' AND LAST_DAY('%1')").arg(month.toString(Qt::ISODate));
        const double rec = number(QStringLiteral("SELECT SUM(rec) FROM %1 %2").arg(all, range));
        const double desp = number(QStringLiteral("SELECT SUM(desp) FROM %1 %2").arg(all, range));
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM %1 %2 AND sit <> 'F'").arg(all, range)), 0);
        EXPECT_DOUBLE_EQ(row[1].toDouble(), rec + carried);
        EXPECT_DOUBLE_EQ(row[2].toDouble(), desp);
        EXPECT_DOUBLE_EQ(row[3].toDouble(), carried + rec - desp);
        // The share in whole cents.
        EXPECT_DOUBLE_EQ(row[4].toDouble(), std::round(rec * 5.0) / 100.0);
        EXPECT_DOUBLE_EQ(row[5].toDouble(), std::round(rec * 5.0) / 100.0);
        carried = row[3].toDouble();
        previous = month;
    }
    // The last three months are open, and guarded months refuse changes.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE data > LAST_DAY('%2') AND sit <> 'A'")
                         .arg(all, previous.toString(Qt::ISODate))),
              0);
    EXPECT_THROW(church.execute(QStringLiteral("DELETE FROM dizimo WHERE data < '%1' LIMIT 1").arg(previous.toString(Qt::ISODate))),
                 db::DbError);
    // Every kind, purpose and department is one the screens offer.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE culto NOT IN ('DE CULTO/EBD', 'P/ MISSÕES')")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM despesa d LEFT JOIN empresas e ON e.nome_empresa = d.empresa "
                                    "WHERE e.cod_emp IS NULL")),
              0);
}

// The treasury the screens show: two accounts, three funds, Pix tithes, a
// deposit from the cash box, a missions expense and a reversal.
TEST_F(DemoTest, TheDemoTreasuryHasSomethingOnEveryScreen)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-tesouraria.sql");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM conta")), 2);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM fundo")), 3);
    EXPECT_GT(number(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_forma = 2 AND cod_conta = 2")), 10);
    EXPECT_GE(number(QStringLiteral("SELECT COUNT(*) FROM transferencia")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM despesa WHERE cod_fundo = 2")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE estorno_de IS NOT NULL AND receita = -35")), 1);
    // The first open month: the bank's opening balance carried, not received.
    const QDate hoje = QDate::currentDate();
    const QDate primeiroAberto = QDate(hoje.year(), hoje.month(), 1).addMonths(-2);
    const tesouraria::Apuracao a = tesouraria::apura(church, primeiroAberto.year(), primeiroAberto.month());
    ASSERT_NE(a.conta(2), nullptr);
    EXPECT_EQ(a.conta(2)->anterior, 800000);
    EXPECT_EQ(a.fundo(3)->anterior, 250000);
    EXPECT_EQ(a.conta(1)->saidas, a.conta(2)->entradas);
    EXPECT_GT(a.conta(2)->entradas, 0);
    EXPECT_GT(a.fundo(2)->receita, 0);
    EXPECT_EQ(a.fundo(2)->despesa, 30000);
    // Every account's and fund's total is the same money.
    tesouraria::Centavos contas = 0, fundos = 0;
    for (const tesouraria::Linha &l : a.contas)
        contas += l.saldo();
    for (const tesouraria::Linha &l : a.fundos)
        fundos += l.saldo();
    EXPECT_EQ(contas, fundos);
    EXPECT_EQ(contas, a.saldo());
}

// The budget and the last Sunday's count the demo shows: a budget for every
// month of the year, and a sheet counted by two people that adds up and
// enters as it stands.
TEST_F(DemoTest, TheDemoBudgetAndCountSheet)
{
    for (const char *script : {"/db/demo.sql", "/db/demo-finance.sql", "/db/demo-tesouraria.sql", "/db/demo-orcamento.sql",
                               "/db/demo-contagem.sql", "/db/demo-painel.sql"})
        applyScript(script);
    // Arrivals and departures of the last months, for the dashboard.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM membros WHERE dt_chegada >= CURDATE() - INTERVAL 1 YEAR")), 7);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM membros WHERE dt_saida >= CURDATE() - INTERVAL 1 YEAR")), 3);
    const orcamento::Ano a = orcamento::carrega(church, QDate::currentDate().year());
    EXPECT_GT(a.receitas.first().orcado[0], 0); // tithes, every month
    EXPECT_GT(a.receitas.first().orcado[11], 0);
    EXPECT_GT(number(QStringLiteral("SELECT COUNT(DISTINCT cod_categoria) FROM orcamento_despesa")), 3);
    const int cod = number(QStringLiteral("SELECT MAX(cod_contagem) FROM contagem"));
    const contagem::Folha f = contagem::carrega(church, cod);
    EXPECT_EQ(contagem::problema(f, QDate::currentDate()), QString());
    EXPECT_EQ(f.envelopes(), 48000);
    EXPECT_EQ(number(QStringLiteral("SELECT ROUND(total * 100) FROM contagem")), f.total());
    EXPECT_EQ(contagem::lanca(church, cod).size(), 7);
}

TEST_F(DemoTest, TheDemoTransfersFollowTheClosedMonths)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-repasse.sql");
    // A sent receipt for every closed month, each under its own reference year.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE enviado = 1")), 11);
    EXPECT_EQ(number(QStringLiteral(
                  "SELECT COUNT(*) FROM repasse r JOIN anoref a ON a.cod_anoRef = r.cod_anoRef "
                  "JOIN balancetesmensais b ON b.ano = a.ano AND b.ano = r.ano_ref "
                  "AND ELT(b.mes, 'JAN','FEV','MAR','ABR','MAIO','JUN','JUL','AGO','SET','OUT','NOV','DEZ') = r.mes_ref "
                  "WHERE r.enviado = 1")),
              11);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE enviado = 1 AND baixa = '1'")), 10);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE enviado = 0")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE comprovante IS NOT NULL AND enviado = 1 "
                                    "AND baixa = '0'")),
              1);
    // One settled month short of its share, closed again: the complement the church owes.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM repasse r JOIN balancetesmensais b ON b.ano = r.ano_ref AND "
                                    "ELT(b.mes, 'JAN','FEV','MAR','ABR','MAIO','JUN','JUL','AGO','SET','OUT','NOV','DEZ') "
                                    "= r.mes_ref WHERE r.baixa = '1' AND ROUND(b.MEAN - r.valor, 2) = 37.50")),
              1);
}

TEST_F(DemoTest, TheDemoFamiliesGiveEveryMemberReportSomethingToShow)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-familias.sql");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM membros WHERE dt_nasc IS NULL")), 0);
    // Birthdays (members or children) in every month.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(DISTINCT m) FROM (SELECT MONTH(dt_nasc) AS m FROM membros "
                                    "UNION ALL SELECT MONTH(dt_nas) FROM dependentes) b")),
              12);
    for (const char *status : {"CASADO(A)", "SOLTEIRO(A)", "AMIGADO(A)", "DIVORCIADO(A)", "VIÚVO(A)"})
        EXPECT_GT(number(QStringLiteral("SELECT COUNT(*) FROM membros WHERE est_civil = '%1'").arg(QString::fromUtf8(status))), 0)
            << status;
    // Couples whose husband is married, one in a stable union, one still without a date; nobody in two.
    EXPECT_GE(number(QStringLiteral("SELECT COUNT(*) FROM conjuge c JOIN membros m ON m.nomec = c.membro1 "
                                    "WHERE m.est_civil = 'CASADO(A)'")),
              8);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM conjuge c JOIN membros m ON m.nomec = c.membro1 "
                                    "WHERE m.est_civil = 'AMIGADO(A)'")),
              1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM conjuge WHERE dt_casorio IS NULL")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT membro2) FROM conjuge")), 0);
}

TEST_F(DemoTest, TheDemoPastoralCareHasNotesAndVisits)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-pastoral.sql");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM aconselhamento")), 5);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(DISTINCT cod_mem) FROM aconselhamento")), 2);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM visitapastor")), 5);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM visitapastor WHERE data > CURDATE()")), 1);
}

TEST_F(DemoTest, TheDemoSundaySchoolHasClassesTeachersAndPupils)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-familias.sql");
    applyScript("/db/demo-ebd.sql");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM turma")), 2);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM professores WHERE cod_turma IS NOT NULL")), 4);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(DISTINCT cod_turma) FROM membroturma")), 2);
    EXPECT_GE(number(QStringLiteral("SELECT COUNT(*) FROM membroturma")), 10);
    // The roll of the last twelve Sundays of each class: every pupil marked,
    // some present and some absent, nothing after today.
    applyScript("/db/demo-presencas.sql");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ebd_aula WHERE DAYOFWEEK(data) = 1 AND data <= CURDATE()")), 24);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ebd_presenca")),
              12 * number(QStringLiteral("SELECT COUNT(*) FROM membroturma")));
    EXPECT_GT(number(QStringLiteral("SELECT AVG(presente) * 100 FROM ebd_presenca")), 40);
    EXPECT_LT(number(QStringLiteral("SELECT AVG(presente) * 100 FROM ebd_presenca")), 90);
}

TEST_F(DemoTest, FourDemoMembersHaveAPortrait)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-fotos.sql");
    const db::Result photos = church.query(QStringLiteral("SELECT nomec, foto FROM membros WHERE foto IS NOT NULL"));
    ASSERT_GE(photos.rows.size(), 4u);
    for (const db::Row &row : photos.rows) {
        QImage portrait;
        EXPECT_TRUE(portrait.loadFromData(row[1].toByteArray(), "PNG")) << row[0].toString().toStdString();
        EXPECT_EQ(portrait.size(), QSize(240, 300));
    }
}

} // namespace

