/*
 * Tests the month helpers in profu. It starts with plain date arithmetic and month-name lookups.
 * Then, against a test church database, it covers the open/closed checks over a dataset, the month
 * closing computed from a cached dataset, and status updates over a date range. It ends with the
 * database triggers that guard closed months and their closing rows. The database tests use the
 * ChurchDbTest fixture's church connection. The trigger test also opens a second connection as the
 * application account, so every refusal it checks comes from the server.
 */
#include "app/profu/profu.h"
#include "db/dataset.h"
#include "support/testsupport.h"

#include <QComboBox>

#include <tuple>

using db::Dataset;
using db::DbError;

namespace {

TEST(MonthRules, MonthsTheirNamesAndTheirLastDays)
{
    // dataAnteriorAtual gives the month before mes. Position 13 behaves like January, so both 1
    // and 13 of 2024 map to December 2023.
    const struct
    {
        int mes, ano, anoAnterior, mesAnterior;
    } previous[] = {{1, 2024, 2023, 12}, {13, 2024, 2023, 12}, {3, 2024, 2024, 2}, {12, 2024, 2024, 11}};
    for (const auto &c : previous) {
        const profu::TDatas d = profu::dataAnteriorAtual(c.mes, c.ano);
        EXPECT_EQ(d.ano, c.anoAnterior) << c.mes;
        EXPECT_EQ(d.mesPassado, c.mesAnterior) << c.mes;
    }
    // ultimoDiaMes must follow the Gregorian leap rules: 2024 and 2000 have a 29th of February,
    // while 2023 and the century year 2100 do not.
    const struct
    {
        int mes, ano, ultimo;
    } last[] = {{2, 2024, 29}, {2, 2023, 28}, {2, 2100, 28}, {2, 2000, 29}, {4, 2024, 30}, {12, 2024, 31}, {1, 2023, 31}};
    for (const auto &c : last)
        EXPECT_EQ(profu::ultimoDiaMes(c.mes, c.ano), c.ultimo) << c.mes << "/" << c.ano;

    const struct
    {
        const char *caption;
        const char *anterior;
        int numero;
    } captions[] = {{"JANEIRO", "DEZEMBRO", 1}, {"TODOS", "DEZEMBRO", 13}, {"MARÇO", "FEVEREIRO", 3},
                    {"DEZEMBRO", "NOVEMBRO", 12}, {"Março", "", 0}};
    // The same lookups must also work through a combo box filled with the upper-case month list
    // and selected by its text.
    QComboBox cbMes;
    cbMes.addItems(profu::mesesMaiusculos());
    for (const auto &c : captions) {
        EXPECT_EQ(profu::qualMesAnterior(QString::fromUtf8(c.caption)), QString::fromUtf8(c.anterior)) << c.caption;
        EXPECT_EQ(profu::retornaMes(QString::fromUtf8(c.caption)), c.numero) << c.caption;
        // Only recognised captions are tried through the combo box.
        if (c.numero) {
            cbMes.setCurrentText(QString::fromUtf8(c.caption));
            EXPECT_EQ(profu::retornaMes(&cbMes), c.numero);
            EXPECT_EQ(profu::qualMesAnterior(&cbMes), QString::fromUtf8(c.anterior));
        }
    }
    // NomedoMes gives the capitalised month name, and an empty string for an invalid date.
    EXPECT_EQ(profu::NomedoMes(QDate(2024, 3, 10)), QStringLiteral("Março"));
    EXPECT_EQ(profu::NomedoMes(QDate(2024, 12, 31)), QStringLiteral("Dezembro"));
    EXPECT_EQ(profu::NomedoMes(QDate()), QString());
    // For a date in March 2024, mesEstaFechado reports year 2024 and month 3.
    const profu::TDatas d = profu::mesEstaFechado(QDate(2024, 3, 10));
    EXPECT_EQ(d.ano, 2024);
    EXPECT_EQ(d.mes, 3);
}

// Adds nothing to ChurchDbTest; the tests below use its church connection, count, asAdmin and
// settings.
class MonthRulesTest : public testsupport::ChurchDbTest
{
protected:
};

TEST_F(MonthRulesTest, OpenOrClosedSetsAndTheClosedMonthTest)
{
    // The dataset is reopened with each set of sit rows. The expected result is A when any row is
    // A, and F otherwise, including for an empty set.
    Dataset q(QStringLiteral("zqMesAnterior"), &church);
    const struct
    {
        const char *rows; // a VALUES list of sit
        const char *result;
    } sets[] = {{"SELECT 'A' AS sit FROM DUAL WHERE 1 = 0", "F"},
                {"SELECT 'F' AS sit UNION ALL SELECT 'F' UNION ALL SELECT 'A' UNION ALL SELECT 'F'", "A"},
                {"SELECT 'F' AS sit UNION ALL SELECT 'F'", "F"}};
    for (const auto &c : sets) {
        q.close();
        q.sql() = QStringList{QString::fromLatin1(c.rows)};
        q.open();
        EXPECT_EQ(profu::verificaMesAnterior(&q), QLatin1String(c.result)) << c.rows;
        EXPECT_EQ(profu::verificaMesAtual(&q), QLatin1String(c.result)) << c.rows;
        // Each check leaves the dataset at eof, even in the mixed set, where an A comes before the
        // last F.
        EXPECT_TRUE(q.eof());
    }

    Dataset closings(QStringLiteral("zqBalancetesMensais"), &church);
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                  "VALUES (3, 2024, 10, 0, 10, '2024-03-01')"));
    // One closing row for March 2024 is enough. Dates in March count as closed and the first of
    // April does not.
    EXPECT_TRUE(profu::verficaMesFechado(QDate(2024, 3, 31), &closings));
    EXPECT_FALSE(profu::verficaMesFechado(QDate(2024, 4, 1), &closings));
    // Closed through the latest closed month: an earlier month without a closing row too.
    EXPECT_TRUE(profu::verficaMesFechado(QDate(2023, 3, 15), &closings));
    // The check leaves the closings dataset open.
    EXPECT_TRUE(closings.active());
}

TEST_F(MonthRulesTest, ClosingAddsOnlyPositiveAmountsAndWritesNothing)
{
    // Three stored open entries: a receipt, a row with both amounts NULL, and an expense.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, despesa, sit) VALUES "
                                  "('2024-05-05', 'OFERTA', 200, NULL, 'A'), ('2024-05-08', 'VAZIA', NULL, NULL, 'A'), "
                                  "('2024-05-09', 'CONTA', NULL, 300, 'A')"));
    Dataset month(QStringLiteral("zqBalanco"), &church);
    // With cached updates, edits stay in the dataset's copy. The final count confirms that the
    // table's three stored rows stay open.
    month.setCachedUpdates(true);
    month.sql() << QStringLiteral("SELECT descriminacao, receita, despesa, saldo, data, sit FROM ofertas ORDER BY data");
    month.open();
    // Amounts the database refuses today, as an older one could hold them: in the client copy only.
    for (const auto &[texto, receita, despesa] : {std::tuple{"ZERO", QVariant(0.0), QVariant()},
                                                  std::tuple{"NEGATIVA", QVariant(-50.0), QVariant()},
                                                  std::tuple{"ESTORNO", QVariant(), QVariant(-10.0)}}) {
        month.append();
        month.field(QStringLiteral("descriminacao")).setValue(QString::fromLatin1(texto));
        month.field(QStringLiteral("receita")).setValue(receita);
        month.field(QStringLiteral("despesa")).setValue(despesa);
        month.field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
        month.post();
        month.commitUpdates();
    }
    // The carried balance goes on top, as the balance screen puts it.
    month.first();
    // insert at the first row puts SALDO ANTERIOR ahead of the entries, with only saldo set.
    month.insert();
    month.field(QStringLiteral("descriminacao")).setValue(QStringLiteral("SALDO ANTERIOR"));
    month.field(QStringLiteral("saldo")).setValue(1000.0);
    month.post();
    month.commitUpdates();

    Dataset *q = &month;
    // Traced here: the carried balance of 1000 comes from the saldo row, receita adds the positive
    // receipt of 200 to it for 1200, and despesa takes only the positive 300, leaving 900. The
    // zero, -50 and -10 rows and the empty row add nothing.
    const profu::TCaixa caixa = profu::fechaMesAtual(q);
    EXPECT_DOUBLE_EQ(caixa.saldoAnterior, 1000);
    EXPECT_DOUBLE_EQ(caixa.receita, 1200);  // the month's receipts and the carried balance
    EXPECT_DOUBLE_EQ(caixa.despesa, 300);
    EXPECT_DOUBLE_EQ(caixa.saldo, 900);
    // The month's own receipts are 1200 - 1000 = 200, and 5% of that is 10.
    EXPECT_DOUBLE_EQ((caixa.receita - caixa.saldoAnterior) * 0.05, 10); // MEAN and MEAR: the month's own
    // The result points back at the dataset it was given. Every client row, appended and carried
    // ones included, ends as F with nothing pending, while the table keeps its three open rows.
    EXPECT_EQ(caixa.qry, &month);
    EXPECT_FALSE(month.updatesPending());
    for (int r = 0; r < month.recordCount(); ++r)
        EXPECT_EQ(month.valueAt(r, month.fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("F"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'A'")), 3);
}

TEST_F(MonthRulesTest, StatusOfADateRangeBothBoundsIncluded)
{
    // Four tithes around May 2024: the last day of April, the first and last days of May, and the
    // first day of June, so both bounds are tested.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                  "('2024-04-30', 1, 1, 'A'), ('2024-05-01', 2, 1, 'A'), ('2024-05-31', 3, 1, 'A'), "
                                  "('2024-06-01', 4, 1, 'A')"));
    Dataset tithes(QStringLiteral("zqDizimos"), &church);
    Dataset *q = &tithes;
    // mudaStatusMesSit runs an UPDATE of the named table through the dataset, setting sit for
    // dates between the two bounds inclusive. Only the receipts of 2 and 3, dated the 1st and 31st
    // of May, become F.
    profu::mudaStatusMesSit(q, QDate(2024, 5, 1), QDate(2024, 5, profu::ultimoDiaMes(5, 2024)), QStringLiteral("F"),
                            QStringLiteral("dizimo"));
    // Afterwards the dataset is closed and its SQL begins with the UPDATE line for the table.
    EXPECT_FALSE(tithes.active());
    EXPECT_EQ(tithes.sql().first(), QLatin1String("UPDATE dizimo"));
    EXPECT_EQ(church.query(QStringLiteral("SELECT GROUP_CONCAT(receita ORDER BY data) FROM dizimo WHERE sit = 'F'")).rows[0][0]
                  .toString(),
              QLatin1String("2,3"));
    // A table name that carries a second statement must make the call throw DbError.
    EXPECT_THROW(profu::mudaStatusMesSit(q, QDate(2024, 5, 1), QDate(2024, 5, 31), QStringLiteral("A"),
                                         QStringLiteral("dizimo; DROP TABLE membros")),
                 DbError);
}

// The triggers: whatever the client, the closed books stay as they were, and
// the status of an entry follows the closing rows.
TEST_F(MonthRulesTest, ClosedMonthsAreGuardedByTheDatabase)
{
    // Each guarded table, with its key column, an insert template, and an edit to a column other
    // than sit.
    struct Table
    {
        const char *name;
        const char *key;
        const char *insert; // %1: the date
        const char *change; // a column other than sit
    };
    const Table tables[] = {
        {"dizimo", "cod_diz", "INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('%1', 10, 1, 'A')", "receita = 99"},
        {"ofertas", "cod_oferta", "INSERT INTO ofertas (data, receita, descriminacao, sit) VALUES ('%1', 10, 'O', 'A')",
         "descriminacao = 'MUDOU'"},
        {"despesa", "cod_desp", "INSERT INTO despesa (data, despesa, descriminacao, sit) VALUES ('%1', 10, 'D', 'A')",
         "despesa = 99"},
    };
    // January closed; February without entries (no closing row); March about to be
    // closed as the closing does it (its row first, then "F"); April open.
    for (const Table &t : tables) {
        // Every table gets one entry each in January, March and April 2024, and none in February.
        church.execute(QString::fromLatin1(t.insert).arg(QStringLiteral("2024-01-15")));
        church.execute(QString::fromLatin1(t.insert).arg(QStringLiteral("2024-03-15")));
        church.execute(QString::fromLatin1(t.insert).arg(QStringLiteral("2024-04-15")));
    }
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                  "VALUES (1, 2024, 20, 10, 10, '2024-01-01', 1, 1)"));
    // January is closed the way the program closes it: its closing row first, then its entries set
    // to F.
    for (const Table &t : tables)
        church.execute(QStringLiteral("UPDATE %1 SET sit = 'F' WHERE data <= '2024-01-31'").arg(QLatin1String(t.name)));
    // March's closing row goes in while its entries are still A, as in the middle of a closing.
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                  "VALUES (3, 2024, 30, 20, 10, '2024-03-01', 1, 1)"));
    db::Connection other; // another client, as the application account
    // It connects with the fixture's settings for the church database, so only the server's
    // triggers stand between it and the tables.
    other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    const QString fechado = QStringLiteral("Mês fechado");
    const QString situacao = QStringLiteral("Situação em desacordo");
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        const QString name = QString::fromLatin1(t.name);
        const QString key = QString::fromLatin1(t.key);
        // idOf reads, through the fixture's connection, the key of the single entry on a date.
        auto idOf = [&](const char *date) {
            return church.query(QStringLiteral("SELECT %1 FROM %2 WHERE data = '%3'").arg(key, name, QLatin1String(date)))
                .rows[0][0]
                .toString();
        };
        const QString march = idOf("2024-03-15");
        const QString april = idOf("2024-04-15");
        // The amount column is despesa in the expenses table and receita in the other two.
        const QString amount = name == QLatin1String("despesa") ? QStringLiteral("despesa") : QStringLiteral("receita");
        // These are refused: inserts into closed March or skipped February, NULL dates, entries
        // arriving as F, amounts with three decimals, edits, moves or deletes touching March, and
        // April moved into March. Setting March to F is allowed because its closing row exists.
        // April may not become F, and March may not go back to A or take a lowercase f.
        const struct
        {
            QString sql;
            QString refusal; // empty: allowed
        } cases[] = {
            {QString::fromLatin1(t.insert).arg(QStringLiteral("2024-03-31")), fechado},
            {QString::fromLatin1(t.insert).arg(QStringLiteral("2024-02-10")), fechado}, // the month skipped
            {QString::fromLatin1(t.insert).arg(QStringLiteral("2024-04-01")), {}},
            {QString::fromLatin1(t.insert).replace(QStringLiteral("'%1'"), QStringLiteral("NULL")), QStringLiteral("sem data")},
            {QString::fromLatin1(t.insert).replace(QStringLiteral("'A')"), QStringLiteral("'F')")).arg(QStringLiteral("2024-04-02")),
             QStringLiteral("entra aberto")},
            {QString::fromLatin1(t.insert).replace(QStringLiteral("10"), QStringLiteral("46.295")).arg(QStringLiteral("2024-04-03")),
             QStringLiteral("duas casas decimais")},
            {QStringLiteral("UPDATE %1 SET %2 = 46.295 WHERE %3 = %4").arg(name, amount, key, april), QStringLiteral("duas casas decimais")},
            {QStringLiteral("UPDATE %1 SET data = NULL WHERE %2 = %3").arg(name, key, april), QStringLiteral("sem data")},
            {QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4").arg(name, QLatin1String(t.change), key, march), fechado},
            {QStringLiteral("UPDATE %1 SET sit = 'F' WHERE %2 = %3").arg(name, key, april), situacao},
            {QStringLiteral("UPDATE %1 SET sit = 'F' WHERE %2 = %3").arg(name, key, march), {}},
            {QStringLiteral("UPDATE %1 SET sit = 'A' WHERE %2 = %3").arg(name, key, march), situacao},
            {QStringLiteral("UPDATE %1 SET sit = 'f' WHERE %2 = %3").arg(name, key, march), situacao},
            {QStringLiteral("UPDATE %1 SET sit = 'F', %2 WHERE %3 = %4").arg(name, QLatin1String(t.change), key, march), fechado},
            {QStringLiteral("UPDATE %1 SET data = '2024-04-20' WHERE %2 = %3").arg(name, key, march), fechado},
            {QStringLiteral("UPDATE %1 SET data = '2024-03-20' WHERE %2 = %3").arg(name, key, april), fechado},
            {QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4").arg(name, QLatin1String(t.change), key, april), {}},
            {QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(name, key, march), fechado},
            {QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(name, key, april), {}},
        };
        // A refusal must come from the server with SQLSTATE 45000 and contain the expected text.
        // An allowed statement must not throw.
        for (const auto &c : cases) {
            try {
                other.execute(c.sql);
                EXPECT_TRUE(c.refusal.isEmpty()) << "allowed: " << c.sql.toStdString();
            } catch (const DbError &e) {
                EXPECT_FALSE(c.refusal.isEmpty()) << c.sql.toStdString() << ": " << e.what();
                EXPECT_EQ(e.sqlState(), QByteArray("45000")) << e.what();
                EXPECT_TRUE(e.message().contains(c.refusal)) << c.sql.toStdString() << ": " << e.what();
            }
        }
        // Whatever was tried, March keeps exactly its one entry, so no refused insert or delete
        // took effect.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MONTH(data) = 3").arg(name)), 1);
    }
    // A change that only the collation would hide: byte for byte, it is a change.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, descriminacao, sit) VALUES ('2024-04-05', 5, 'DÍZIMO X', 'A')"));
    // This closes April through the second client. The attempted text differs from the stored one
    // only in case, accent and trailing spaces, yet the update must be refused and the stored text
    // kept.
    other.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                 "VALUES (4, 2024, 0, 0, 0, '2024-04-01')"));
    EXPECT_THROW(other.execute(QStringLiteral("UPDATE ofertas SET descriminacao = 'dizimo x   ' WHERE data = '2024-04-05'")),
                 DbError);
    EXPECT_EQ(church.query(QStringLiteral("SELECT descriminacao FROM ofertas WHERE data = '2024-04-05'")).rows[0][0].toString(),
              QStringLiteral("DÍZIMO X"));

    // Closing rows: never changed, one per month, each later than the last,
    // deleted from the latest back.
    const struct
    {
        const char *sql;
        const char *refusal;
    } closings[] = {
        {"UPDATE balancetesmensais SET saldo = 1 WHERE mes = 3", "não se altera"},
        {"DELETE FROM balancetesmensais WHERE mes = 3", "Só o último"},
        {"INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) VALUES (4, 2024, 0, 0, 0, '2024-04-01')",
         "posterior ao último"},
        {"INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) VALUES (2, 2024, 0, 0, 0, '2024-02-01')",
         "posterior ao último"},
        {"INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) VALUES (6, 2024, 0, 0, 0, '2024-05-01')",
         "não combinam"},
    };
    // With March and April now closed, each of these must fail with SQLSTATE 45000: changing a
    // closing row, deleting March while April is later, inserting April again or February, and a
    // row whose mes disagrees with its dtRef.
    for (const auto &c : closings) {
        try {
            other.execute(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "allowed: " << c.sql;
        } catch (const DbError &e) {
            EXPECT_EQ(e.sqlState(), QByteArray("45000")) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << c.sql << ": " << e.what();
        }
    }
    // The books row is the database's own: the program's account may not even try.
    EXPECT_THROW(other.execute(QStringLiteral("DELETE FROM livro_caixa")), DbError);
    try { // nor any other account, past its guard
        // asAdmin runs the statement on another account. The deletion must still be refused, with
        // the message that names the row as not deletable.
        asAdmin(QStringLiteral("DELETE FROM livro_caixa"));
        ADD_FAILURE() << "the books row was deleted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não pode ser excluído"))) << e.what();
    }
    // Reopening as the reopening does it: closing rows from the latest back, then "A".
    {
        // In one transaction on the second client, both closing rows are deleted latest first, as
        // the "Só o último" rule demands. Then the March and April tithes go back to A.
        db::Transaction t(other);
        EXPECT_EQ(other.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef >= '2024-03-01' ORDER BY dtRef DESC")), 2u);
        other.execute(QStringLiteral("UPDATE dizimo SET sit = 'A' WHERE data BETWEEN '2024-03-01' AND '2024-04-30'"));
        t.commit();
    }
    // Once reopened, the March tithe can be deleted, while January is still closed and still
    // refuses.
    EXPECT_EQ(other.execute(QStringLiteral("DELETE FROM dizimo WHERE data = '2024-03-15'")), 1u);
    EXPECT_THROW(other.execute(QStringLiteral("DELETE FROM dizimo WHERE data = '2024-01-15'")), DbError);
}

} // namespace
