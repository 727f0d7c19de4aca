// dod_year: the DOD report's filter over one year of tithes (about 52 000 rows)
// in a church with ten years of weekly tithes from N givers (1 000 unless
// --members says otherwise: about 520 000 rows), through the screen's own code, against the bare Connector/C select
// of the same rows plus their sum, in the same run.
//
//   dod_year --config FILE [--members GIVERS] [--runs K]
//
// Creates the church database prefix + "bdod", measures, and drops it again.

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"
#include "finance/relDOD.h"

#include <QApplication>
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
const QString flag = QStringLiteral("bdod");
// 2023-01-01 is week 417 from 2015-01-04 and 2023-12-31 is week 469, so each giver has 53 tithes
// in the year, 53 000 rows at 1 000 givers.
const QDate inicio(2023, 1, 1);
const QDate fim(2023, 12, 31);

// Creates members 1..givers, then one tithe per member each week for 520 weeks from 2015-01-04, so
// 1 000 givers give 520 000 rows, with amounts from 20 to 499 by (m * 7 + w) MOD 480.
void fill(db::Connection &c, int givers)
{
    c.execute(QStringLiteral("INSERT IGNORE INTO membros (cod_mem, nomec) SELECT seq, CONCAT('MEMBRO ', seq) FROM seq_1_to_%1")
                  .arg(givers));
    // A tithe a week from every giver, 2015 to 2024.
    c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                             "SELECT '2015-01-04' + INTERVAL w.seq WEEK, CONCAT('DÍZIMO DE MEMBRO COD [', m.seq, ']'), "
                             "20 + (m.seq * 7 + w.seq) MOD 480, m.seq, 'A' "
                             "FROM seq_0_to_519 w CROSS JOIN seq_1_to_%1 m")
                  .arg(givers));
}

// Sends a plain select of the same year and sums receita; it connects before the clock and
// measures the heap before the result is freed.
Measure bare(const db::ConnectParams &p, int &rows)
{
    MYSQL *m = bareConnect(p, CLIENT_FOUND_ROWS);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    const QByteArray q = QStringLiteral("select * from dizimo where data between '%1' and '%2'")
                             .arg(inicio.toString(Qt::ISODate), fim.toString(Qt::ISODate))
                             .toUtf8();
    if (mysql_real_query(m, q.constData(), static_cast<unsigned long>(q.size())) != 0)
        throw db::DbError(QString::fromUtf8(mysql_error(m)));
    MYSQL_RES *res = mysql_store_result(m);
    // Finds the position of the receita column by name, or 0 when no column has that name.
    const unsigned receita = [&] {
        const MYSQL_FIELD *f = mysql_fetch_fields(res);
        for (unsigned i = 0; i < mysql_num_fields(res); ++i)
            if (qstrcmp(f[i].name, "receita") == 0)
                return i;
        return 0u;
    }();
    double total = 0;
    rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        total += row[receita] ? atof(row[receita]) : 0;
        ++rows;
    }
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    // A zero sum means nothing was read, and the run stops.
    if (total <= 0)
        throw db::DbError(QStringLiteral("nothing summed"));
    mysql_free_result(res);
    mysql_close(m);
    return r;
}

// Times the screen's tithe filter; f.registros is compared with the bare count, and zqDizimos is
// closed after the clock, so each run starts with it shut.
Measure screen(int &rows)
{
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    const dod::Filtro f = dod::filtra(dod::Dizimos, inicio, fim);
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    rows = f.registros;
    dmQ->zqDizimos->close();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 1000;
    if (!bench::parseArgs("dod_year --config FILE [--members GIVERS] [--runs K]", app.arguments().mid(1), o) || o.size <= 0)
        return 2;
    return bench::withChurch("dod_year", o, flag, [&](db::Connection &c) { fill(c, o.size); }, [&](const db::ConnectParams &params) {
        Measure bestScreen = bench::none, bestBare = bench::none;
        for (int r = 0; r < o.runs; ++r) {
            int bareRows = 0, screenRows = 0;
            const Measure b = bare(params, bareRows);
            const Measure s = screen(screenRows);
            malloc_trim(0);
            // Both sides must return the same number of rows.
            if (bareRows != screenRows)
                throw db::DbError(QStringLiteral("%1 rows on the screen, %2 bare").arg(screenRows).arg(bareRows));
            std::printf("run %d: %d rows; screen %.1f ms bare %.1f ms\n", r + 1, screenRows, s.ms, b.ms);
            bestScreen = bench::best(bestScreen, s);
            bestBare = bench::best(bestBare, b);
        }
        bench::printRatio("dod_year", bestScreen, bestBare);
    });
}
