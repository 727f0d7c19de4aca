// close_month: processing and closing one month of N entries (10 000 unless
// --members says otherwise; in a church
// with ten years of books, about 100 000 rows over the three tables) through
// the balance screen's own code, against the bare SQL doing the same work over
// Connector/C (the union select, the INSERT, the three UPDATEs) in the same run.
// Also the whole year ("TODOS") processed, against the bare union select.
//
//   close_month --config FILE [--members ENTRIES] [--runs K]
//
// Creates the church database prefix + "bfecha", measures, and drops it again.

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"
#include "finance/fechamento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;
using bench::bareConnect;
using bench::heapInUse;

// Suffix of the throwaway church database this benchmark creates and drops.
const QString flag = QStringLiteral("bfecha");
// The month closed is June 2024, the last one left open by fill.
constexpr int ano = 2024;
constexpr int mes = 6;

// Ten years of books; June 2024 holds `entries` (10 000 by default), every earlier month is closed.
void fill(db::Connection &c, int entries)
{
    // About 90 000 entries over 2015..2024 (outside June 2024).
    c.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit) "
                             "SELECT '2015-01-01' + INTERVAL (seq MOD 3500) DAY, 'OFERTA/ENTRADA: DE CULTO/EBD', "
                             "100 + seq MOD 300, 'DE CULTO/EBD', 'A' FROM seq_1_to_30000"));
    c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                             "SELECT '2015-01-01' + INTERVAL (seq MOD 3500) DAY, 'DÍZIMO DE MEMBRO COD [1]', "
                             "50 + seq MOD 200, 1, 'A' FROM seq_1_to_45000"));
    c.execute(QStringLiteral("INSERT INTO despesa (data, empresa, despesa, descriminacao, finalidade, departamento, sit) "
                             "SELECT '2015-01-01' + INTERVAL (seq MOD 3500) DAY, 'EMPRESA', 20 + seq MOD 900, "
                             "'DESPESA', 'DIVERSOS', 'ADMINISTRAÇÃO', 'A' FROM seq_1_to_15000"));
    // seq MOD 3500 days from 2015-01-01 reaches 2024-07-31, so everything from June 2024 on is
    // deleted before the measured month is written.
    for (const char *t : {"ofertas", "dizimo", "despesa"})
        c.execute(QStringLiteral("DELETE FROM %1 WHERE data >= '2024-06-01'").arg(QLatin1String(t)));
    // The month measured.
    c.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit) "
                             "SELECT '2024-06-01' + INTERVAL (seq MOD 30) DAY, 'OFERTA/ENTRADA: DE CULTO/EBD', "
                             "100 + seq MOD 300, 'DE CULTO/EBD', 'A' FROM seq_1_to_%1").arg(entries * 4 / 10));
    // June's rows split 4:5:1 over offerings, tithes and expenses, spread over days 1 to 30 by seq
    // MOD 30; 10 000 entries give 4 000, 5 000 and 1 000.
    c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                             "SELECT '2024-06-01' + INTERVAL (seq MOD 30) DAY, 'DÍZIMO DE MEMBRO COD [1]', "
                             "50 + seq MOD 200, 1, 'A' FROM seq_1_to_%1").arg(entries / 2));
    // entries / 10 is at least 1, because main refuses fewer than 10 entries.
    c.execute(QStringLiteral("INSERT INTO despesa (data, empresa, despesa, descriminacao, finalidade, departamento, sit) "
                             "SELECT '2024-06-01' + INTERVAL (seq MOD 30) DAY, 'EMPRESA', 20 + seq MOD 900, "
                             "'DESPESA', 'DIVERSOS', 'ADMINISTRAÇÃO', 'A' FROM seq_1_to_%1").arg(entries / 10));
    // Closed as the closing closes: a closing row for every month, in order, then the entries' "F".
    c.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                             "SELECT MONTH(d), YEAR(d), 0, 0, 12345.67, d, 0, 0 FROM "
                             "(SELECT '2015-01-01' + INTERVAL seq MONTH AS d FROM seq_0_to_112) AS m ORDER BY d"));
    // Closing rows were just written for the 113 months from 2015-01 to 2024-05; with every
    // earlier entry marked "F", June 2024 is the first month left open.
    for (const char *t : {"ofertas", "dizimo", "despesa"})
        c.execute(QStringLiteral("UPDATE %1 SET sit = 'F' WHERE data < '2024-06-01'").arg(QLatin1String(t)));
}

// Undoes a close of June 2024: its closing row is deleted and its entries go back to 'A', so the
// bare and the screen close each start from the same open month.
void reopen(db::Connection &c)
{
    c.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2024-06-01'"));
    for (const char *t : {"ofertas", "dizimo", "despesa"})
        c.execute(QStringLiteral("UPDATE %1 SET sit = 'A' WHERE data >= '2024-06-01'").arg(QLatin1String(t)));
}

// Sends one statement and throws the server's error; any result is left for the caller to store.
void bareRun(MYSQL *m, const QString &sql)
{
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m, q.constData(), static_cast<unsigned long>(q.size())) != 0)
        throw db::DbError(QString::fromUtf8(mysql_error(m)));
}

// The listing, its sums and running balances, as plain C over the stored result.
MYSQL_RES *bareListing(MYSQL *m, int month, double &receita, double &despesa)
{
    // Sends the listing statements the closing code builds for the month as one newline-joined
    // text; the result is returned still held, so its heap counts in the caller's measure.
    bareRun(m, fechamento::sqlListagem(ano, month).join(u'\n'));
    MYSQL_RES *res = mysql_store_result(m);
    double saldo = 0;
    // Column 1 is read as income and column 2 as expense, NULL as zero, and only positive values
    // are summed.
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const double r = row[1] ? atof(row[1]) : 0;
        const double d = row[2] ? atof(row[2]) : 0;
        if (r > 0) {
            receita += r;
            saldo += r;
        }
        if (d > 0) {
            despesa += d;
            saldo -= d;
        }
    }
    return res;
}

// Does the close by hand: it connects before the clock, then builds the listing and its sums, then
// in one transaction writes the closing row and marks the three tables' June entries "F".
Measure bareClose(const db::ConnectParams &p)
{
    MYSQL *m = bareConnect(p, CLIENT_FOUND_ROWS);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    double receita = 0, despesa = 0;
    MYSQL_RES *res = bareListing(m, mes, receita, despesa);
    bareRun(m, QStringLiteral("START TRANSACTION"));
    // MEAN and MEAR both get 5% of income, so 1 000.00 of income writes 50.00 to each; saldo is
    // income minus expense.
    bareRun(m, QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                              "VALUES (6, 2024, %1, %2, %3, '2024-06-01', %4, %4)")
                   .arg(receita, 0, 'f', 2)
                   .arg(despesa, 0, 'f', 2)
                   .arg(receita - despesa, 0, 'f', 2)
                   .arg(receita * 0.05, 0, 'f', 2));
    for (const char *tbl : {"ofertas", "dizimo", "despesa"})
        bareRun(m, QStringLiteral("UPDATE %1 SET sit= \"F\" WHERE data BETWEEN '2024-06-01' and '2024-06-30'").arg(QLatin1String(tbl)));
    bareRun(m, QStringLiteral("COMMIT"));
    // Measured before the listing result is freed, as screenClose measures with zqBalanco still
    // open.
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    mysql_free_result(res);
    mysql_close(m);
    return r;
}

// Runs the listing with 13 as the month, as screenYear does, and writes nothing.
Measure bareYear(const db::ConnectParams &p)
{
    MYSQL *m = bareConnect(p, CLIENT_FOUND_ROWS);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    double receita = 0, despesa = 0;
    MYSQL_RES *res = bareListing(m, 13, receita, despesa);
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    mysql_free_result(res);
    mysql_close(m);
    return r;
}

// Times the screen's close: processa fills zqBalanco for June with zqBalancetesMensais beside it,
// and fecha writes the close from that result over the program's connection.
Measure screenClose()
{
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    const fechamento::Processamento p =
        fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, ano, mes, QStringLiteral("MAIO"));
    const fechamento::Fechamento f = fechamento::fecha(dmConn->zConnR, dmQ->zqBalanco, p, QStringLiteral("MAIO"));
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    // Any result other than Fechado stops the benchmark, because only a closed month compares with
    // bareClose.
    if (f.resultado != fechamento::Resultado::Fechado)
        throw db::DbError(QStringLiteral("the month did not close (%1)").arg(int(f.resultado)));
    // Closed after the clock, so the month's rows are gone before the year is processed.
    dmQ->zqBalanco->close();
    return r;
}

Measure screenYear()
{
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    // Processing only; the year is never closed.
    fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, ano, 13, QStringLiteral("DEZEMBRO"));
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    dmQ->zqBalanco->close();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    QCoreApplication app(argc, argv);
    bench::Options o;
    o.size = 10000;
    if (!bench::parseArgs("close_month --config FILE [--members ENTRIES] [--runs K]", app.arguments().mid(1), o)
        || o.size < 10)
        return 2;
    return bench::withChurch("close_month", o, flag, [&](db::Connection &c) { fill(c, o.size); }, [&](const db::ConnectParams &params) {
        // A connection of its own, used only by reopen.
        db::Connection loader;
        loader.connect(params);
        Measure bestScreen = bench::none, bestBare = bench::none, yearScreen = bench::none, yearBare = bench::none;
        for (int r = 0; r < o.runs; ++r) {
            // Each close leaves June closed, so reopen runs before both; the year reads that
            // follow find June closed by the screen.
            reopen(loader);
            const Measure bare = bareClose(params);
            reopen(loader);
            const Measure screen = screenClose();
            const Measure yb = bareYear(params);
            const Measure ys = screenYear();
            malloc_trim(0);
            std::printf("run %d: close screen %.1f ms bare %.1f ms; year screen %.1f ms bare %.1f ms\n", r + 1, screen.ms,
                        bare.ms, ys.ms, yb.ms);
            bestScreen = bench::best(bestScreen, screen);
            bestBare = bench::best(bestBare, bare);
            yearScreen = bench::best(yearScreen, ys);
            yearBare = bench::best(yearBare, yb);
        }
        // close_month is printed last, so the final line carries its ratio.
        bench::printRatio("process_year", yearScreen, yearBare);
        bench::printRatio("close_month", bestScreen, bestBare);
    });
}
