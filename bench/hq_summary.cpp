// hq_summary: headquarters' summary of one year over N churches on one server
// (300 unless --members says otherwise), each with three years of closing rows
// and transfers, through the screen's own code, against the bare Connector/C
// reads of the same rows in the same run. Also the program's time over 1 000
// churches (or --large), which must stay interactive.
//
//   hq_summary --config FILE [--members CHURCHES] [--large CHURCHES] [--runs K]
//
// The churches hold the tables the summary reads (configuration, closing
// rows, transfers) and the member register by which a church database is
// known, copied from one church made with the schema; they are made under
// prefixes of their own and dropped again.

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/settings.h"
#include "db/connection.h"
#include "finance/sede.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;

// The year summarised; model fills 2023 to 2025.
constexpr int ano = 2025;
// Tables every church copy gets; membros keeps its definition but no rows.
const char *const tabelas[] = {"membros", "config", "balancetesmensais", "anoref", "repasse"};

// Backtick quoting for database names built from the server prefix.
QString quoted(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// The model church: three years closed month by month, every transfer sent,
// all but the last settled.
void model(db::Connection &c)
{
    c.execute(QStringLiteral("UPDATE config SET nomeIgreja = 'IGREJA MODELO'"));
    // Each year gets its anoref row, twelve closing rows, and one transfer for each of them.
    for (int y = 2023; y <= 2025; ++y) {
        c.execute(QStringLiteral("INSERT INTO anoref (ano) VALUES (%1)").arg(y));
        // Month m gets income 5000 + 10m, expense 2000, balance 3000 + 10m, and MEAN and MEAR of
        // 150 + m / 2; March gives 5030, 3030 and 151.5.
        for (int m = 1; m <= 12; ++m)
            c.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                     "VALUES (%1, %2, %3, 2000, %4, '%2-%5-01', %6, %6)")
                          .arg(m)
                          .arg(y)
                          .arg(5000 + m * 10)
                          .arg(3000 + m * 10)
                          .arg(m, 2, 10, QLatin1Char('0'))
                          .arg(150 + m * 0.5));
        // One transfer per closing row of year y, dated 40 days after dtRef, named through ELT by
        // month and worth MEAN; baixa is '1' for January to November and NULL for December, so
        // each year's December stays unsettled.
        c.execute(QStringLiteral("INSERT INTO repasse (data, user, mes_ref, ano_ref, baixa, enviado, cod_anoRef, valor) "
                                 "SELECT b.dtRef + INTERVAL 40 DAY, 'TESOUREIRO', ELT(b.mes, 'JAN', 'FEV', 'MAR', 'ABR', "
                                 "'MAIO', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', 'NOV', 'DEZ'), b.ano, "
                                 "IF(b.mes < 12, '1', NULL), 1, a.cod_anoRef, b.MEAN "
                                 "FROM balancetesmensais b JOIN anoref a ON a.ano = b.ano WHERE b.ano = %1")
                      .arg(y));
    }
}

// Copies of the model church, each readable by `readers` (the accounts the
// summary reads with), as ovelio-admin would let headquarters read them.
void makeChurches(db::Connection &admin, const QString &from, const QString &prefix, int n, const QStringList &readers)
{
    for (int i = 0; i < n; ++i) {
        // Church i is named prefix + "i" + i in four digits, so 300 churches run from i0000 to
        // i0299 and sort in number order.
        const QString db = quoted(prefix + QStringLiteral("i%1").arg(i, 4, 10, QLatin1Char('0')));
        admin.execute(QStringLiteral("CREATE DATABASE %1").arg(db));
        for (const char *t : tabelas) {
            // Each table copies the model's definition, is granted to each reader one by one, and
            // is then filled from the model, except membros.
            admin.execute(QStringLiteral("CREATE TABLE %1.%2 LIKE %3.%2").arg(db, QLatin1String(t), quoted(from)));
            for (const QString &who : readers) // table by table, as ovelio-admin grants
                admin.execute(QStringLiteral("GRANT SELECT ON %1.%2 TO %3").arg(db, QLatin1String(t), who));
            if (qstrcmp(t, "membros") != 0)
                admin.execute(QStringLiteral("INSERT INTO %1.%2 SELECT * FROM %3.%2").arg(db, QLatin1String(t), quoted(from)));
        }
        // Names run backwards: the first database is IGREJA n and the last is IGREJA 1.
        admin.execute(QStringLiteral("UPDATE %1.config SET nomeIgreja = 'IGREJA %2'").arg(db).arg(n - i));
    }
}

// Drops every database whose name starts with prefix; '_' is escaped so that LIKE takes it as
// itself and not as any one character.
void dropChurches(db::Connection &admin, const QString &prefix)
{
    QString pattern = prefix;
    pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const db::Result r = admin.query(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE '%1%'")
                                         .arg(pattern));
    for (const db::Row &row : r.rows)
        admin.execute(QStringLiteral("DROP DATABASE %1").arg(quoted(row[0].toString())));
}

// The same reads over the client library alone: the church databases, then
// each batch's statement, every cell read.
Measure bare(const db::ConnectParams &p, db::Connection &c, const QString &prefix, int batch, qint64 &rows)
{
    // Connects before the clock; listing the church databases is timed along with the reads.
    MYSQL *m = bench::bareConnect(p);
    const size_t before = bench::heapInUse();
    QElapsedTimer t;
    t.start();
    QString pattern = prefix;
    pattern.replace(QLatin1Char('_'), QStringLiteral("\\\\_"));
    // Lists schemas under the prefix that hold balancetesmensais, in name order, skipping names
    // with two underscores in a row.
    const QByteArray list = QStringLiteral("SELECT TABLE_SCHEMA FROM information_schema.TABLES WHERE TABLE_SCHEMA LIKE '%1%' "
                                           "AND TABLE_NAME = 'balancetesmensais' AND TABLE_SCHEMA NOT LIKE '%\\\\_\\\\_%' "
                                           "ORDER BY TABLE_SCHEMA")
                                .arg(pattern)
                                .toUtf8();
    if (mysql_real_query(m, list.constData(), static_cast<unsigned long>(list.size())) != 0)
        throw db::DbError(QString::fromUtf8(mysql_error(m)));
    MYSQL_RES *res = mysql_store_result(m);
    QStringList bancos;
    while (MYSQL_ROW row = mysql_fetch_row(res))
        bancos << QString::fromUtf8(row[0]);
    mysql_free_result(res);
    size_t held = 0;
    // batch churches per statement; at 300 churches and a batch of 60 that is five UNION ALL
    // statements.
    for (qsizetype from = 0; from < bancos.size(); from += batch) {
        // The very statement the program sends for each church.
        QStringList partes;
        for (qsizetype k = from; k < std::min<qsizetype>(from + batch, bancos.size()); ++k)
            partes << sede::leitura(c, bancos[k], ano);
        const QByteArray q = partes.join(QStringLiteral(" UNION ALL ")).toUtf8();
        if (mysql_real_query(m, q.constData(), static_cast<unsigned long>(q.size())) != 0)
            throw db::DbError(QString::fromUtf8(mysql_error(m)));
        res = mysql_store_result(m);
        const unsigned n = mysql_num_fields(res);
        size_t touched = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long *len = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < n; ++i)
                touched += row[i] ? len[i] : 0;
            ++rows;
        }
        // held keeps the largest heap any single batch reached before its result was freed, not
        // the sum of all batches.
        held = std::max(held, bench::heapInUse() - before);
        mysql_free_result(res);
        if (touched == 0)
            throw db::DbError(QStringLiteral("bare: nothing read"));
    }
    const Measure r{double(t.nsecsElapsed()) / 1e6, held};
    mysql_close(m);
    return r;
}

// Times sede::resumo alone, then counts one row per church plus one for each closed month and one
// for each month with a transfer code; main compares this count with the bare rows.
Measure program(db::Connection &c, const QString &prefix, qint64 &rows, int &churches)
{
    const size_t before = bench::heapInUse();
    QElapsedTimer t;
    t.start();
    const QList<sede::Igreja> r = sede::resumo(c, prefix, ano);
    const Measure m{double(t.nsecsElapsed()) / 1e6, bench::heapInUse() - before};
    churches = int(r.size());
    for (const sede::Igreja &i : r) {
        // A church the summary could not read stops the run with its database name and error.
        if (!i.erro.isEmpty())
            throw db::DbError(QStringLiteral("%1 not read: %2").arg(i.banco, i.erro));
        rows += 1;
        for (const sede::Mes &x : i.meses)
            rows += (x.fechado ? 1 : 0) + (x.codRepasse ? 1 : 0);
    }
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    QCoreApplication app(argc, argv);
    bench::Options o;
    o.size = 300;
    QStringList args = app.arguments().mid(1);
    int large = 1000;
    // --keep: the churches stay for a look at the server afterwards.
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    // Taken out before parseArgs, which reads only --config, --runs and --members.
    if (const qsizetype at = args.indexOf(QStringLiteral("--large")); at >= 0 && at + 1 < args.size()) {
        large = args[at + 1].toInt();
        args.remove(at, 2);
    }
    if (!bench::parseArgs("hq_summary --config FILE [--members CHURCHES] [--large CHURCHES] [--runs K]", args, o)
        || o.size <= 0 || large <= 0)
        return 2;
    int status = 0;
    try {
        const Settings settings = Settings::load(o.config);
        db::Connection admin;
        admin.connect(settings.adminParams());
        const QString modelFlag = QStringLiteral("bhqmod");
        // Both sets sit under the server prefix; with '_' escaped, the pattern for bhq_ does not
        // match bhqg_ names.
        const QString small = settings.server.prefix + QStringLiteral("bhq_");
        const QString big = settings.server.prefix + QStringLiteral("bhqg_");
        // Leftovers from an earlier run are dropped before anything is made.
        churchdb::dropChurch(admin, settings, modelFlag);
        dropChurches(admin, small);
        dropChurches(admin, big);
        churchdb::createChurch(admin, settings, modelFlag, QStringLiteral("bench"));
        try {
            {
                // The model's books as the churches and headquarters write them (the settled marks are headquarters').
                db::ConnectParams params = settings.adminParams();
                params.database = settings.churchDatabase(modelFlag);
                // A connection scoped to this block, closed before the copies are made.
                db::Connection c;
                c.connect(params);
                model(c);
            }
            std::cout << "hq_summary: making " << o.size << " and " << large << " churches..." << std::endl;
            QStringList readers;
            // Each reader is the program's account on one administration host; the grant on the
            // model tells whether that account exists, and a failing grant just leaves that host
            // out.
            for (const QString &host : settings.admin.hosts) {
                const QString who = admin.literal(settings.server.user) + QLatin1Char('@') + admin.literal(host);
                try {
                    admin.execute(QStringLiteral("GRANT SELECT ON %1.balancetesmensais TO %2")
                                      .arg(quoted(settings.churchDatabase(modelFlag)), who));
                    readers << who;
                } catch (const db::DbError &) {
                    // no such account on that host
                }
            }
            makeChurches(admin, settings.churchDatabase(modelFlag), small, o.size, readers);
            makeChurches(admin, settings.churchDatabase(modelFlag), big, large, readers);
            db::Connection c;
            // One program connection, used by the bare side's leitura calls and by resumo.
            c.connect(settings.connectParams());
            Measure bestProgram = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                qint64 bareRows = 0, programRows = 0;
                int churches = 0;
                // The bare side reads 60 churches per statement.
                const Measure b = bare(settings.connectParams(), c, small, 60, bareRows);
                const Measure s = program(c, small, programRows, churches);
                malloc_trim(0);
                // The program must find exactly the churches made and return as many rows as the
                // bare reads.
                if (churches != o.size || bareRows != programRows)
                    throw db::DbError(QStringLiteral("%1 churches and %2 rows in the program, %3 rows bare")
                                          .arg(churches)
                                          .arg(programRows)
                                          .arg(bareRows));
                std::printf("run %d: %d churches, %lld rows; program %.1f ms bare %.1f ms\n", r + 1, churches,
                            static_cast<long long>(programRows), s.ms, b.ms);
                bestProgram = bench::best(bestProgram, s);
                bestBare = bench::best(bestBare, b);
            }
            Measure bestLarge = bench::none;
            int churchesLarge = 0;
            // The large set is timed on the program side only; churchesLarge is what resumo found
            // there.
            for (int r = 0; r < o.runs; ++r) {
                qint64 rows = 0;
                const Measure l = program(c, big, rows, churchesLarge);
                std::printf("run %d: %d churches; program %.1f ms\n", r + 1, churchesLarge, l.ms);
                bestLarge = bench::best(bestLarge, l);
            }
            std::printf("hq_summary at %d churches: program %.0f ms\n", o.size, bestProgram.ms);
            std::printf("hq_summary at %d churches: program %.0f ms\n", churchesLarge, bestLarge.ms);
            // The ratio is for the small set only.
            bench::printRatio("hq_summary", bestProgram, bestBare);
        } catch (const std::exception &e) {
            std::cerr << "hq_summary: " << e.what() << '\n';
            status = 1;
        }
        // Runs after the inner catch, so a failed measure still drops the copies and the model
        // unless --keep was given.
        if (!keep) {
            dropChurches(admin, small);
            dropChurches(admin, big);
            churchdb::dropChurch(admin, settings, modelFlag);
        }
    } catch (const SettingsError &e) {
        std::cerr << "hq_summary: " << e.what() << '\n';
        return 1;
    } catch (const db::DbError &e) {
        std::cerr << "hq_summary: " << e.what() << '\n';
        return 1;
    }
    return status;
}
