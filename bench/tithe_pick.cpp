// tithe_pick: choosing a member on the tithe screen (the search's pick runs
// the screen's own step, which opens the member's tithes) in a church of
// 1 500 weekly givers after ten years, about 780 000 tithes, against the bare
// Connector/C "SELECT * FROM dizimo WHERE cod_mem = ?" for the same members,
// in the same run.
//
//   tithe_pick --config FILE [--members N] [--runs K]
//
// Creates the church database prefix + "btit", measures, and drops it again.

#include "benchsupport.h"

#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "db/connection.h"
#include "finance/dizimo.h"
#include "members/buscaMembros.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;
using bench::heapInUse;

const QString flag = QStringLiteral("btit");
constexpr int weeks = 52 * 10;
constexpr int picks = 100;

int firstMember = 0;

void fill(db::Connection &c, int members)
{
    c.execute(QStringLiteral("INSERT INTO membros (nomec, sexo, dt_nasc) "
                             "SELECT CONCAT('DIZIMISTA ', LPAD(seq, 5, '0')), IF(seq MOD 2, 'F', 'M'), "
                             "'1950-01-01' + INTERVAL seq * 11 DAY FROM seq_1_to_%1")
                  .arg(members));
    firstMember = c.query(QStringLiteral("SELECT MIN(cod_mem) FROM membros WHERE nomec LIKE 'DIZIMISTA %'")).rows[0][0].toInt();
    // A tithe a week from every giver for ten years, the weeks in order.
    for (int from = 0; from < weeks; from += 52)
        c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                                 "SELECT '2016-01-03' + INTERVAL w.seq WEEK, 'DÍZIMO', 20 + (w.seq * 7 + m.seq) MOD 480, "
                                 "%1 + m.seq - 1, 'A' "
                                 "FROM seq_%2_to_%3 w JOIN seq_1_to_%4 m ORDER BY w.seq, m.seq")
                      .arg(firstMember)
                      .arg(from)
                      .arg(from + 51)
                      .arg(members));
}

int pickedMember(int i, int members) { return firstMember + (i * 37) % members; }

// One pick through the bare client library: the member's tithes stored and every cell read.
Measure barePick(MYSQL *m, int member, qint64 &rows)
{
    malloc_trim(0);
    return bench::storeAndRead(m, QStringLiteral("SELECT * FROM dizimo WHERE cod_mem = %1").arg(member).toUtf8(), &rows);
}

// One pick as the search makes it: the result holds the member, the grid's
// double click runs the tithe screen's step (its tithes opened) and closes the search.
Measure screenPick(int member, qint64 &rows)
{
    dm1->tb_dizimo->close();
    db::Dataset *q = dmQ->zqMembros;
    q->close();
    q->sql() = QStringList{QStringLiteral("select * from membros"), QStringLiteral("where cod_mem = %1").arg(member)};
    q->open();
    Tfm_buscaMembros busca;
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    busca.DBGrid1DblClick();
    const Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    rows += dm1->tb_dizimo->recordCount();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 1500;
    if (!bench::parseArgs("tithe_pick --config FILE [--members N] [--runs K]", app.arguments().mid(1), o) || o.size <= 0)
        return 2;
    return bench::withChurch(
        "tithe_pick", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &params) {
            Measure bestScreen = bench::none, bestBare = bench::none;
            MYSQL *m = bench::bareConnect(params);
            Tfm_diz diz;
            for (int r = 0; r < o.runs; ++r) {
                // Side by side, pick by pick: both meet the same state of the machine.
                qint64 screenRows = 0, bareRows = 0;
                Measure s, b;
                for (int i = 0; i < picks; ++i) {
                    const int member = pickedMember(i, o.size);
                    const Measure bp = barePick(m, member, bareRows);
                    const Measure sp = screenPick(member, screenRows);
                    b.ms += bp.ms;
                    b.bytes = std::max(b.bytes, bp.bytes);
                    s.ms += sp.ms;
                    s.bytes = std::max(s.bytes, sp.bytes);
                }
                std::printf("run %d: %d picks; screen %.1f ms %.2f MiB (%lld rows), bare %.1f ms %.2f MiB (%lld rows)\n",
                            r + 1, picks, s.ms, double(s.bytes) / 1048576.0, screenRows, b.ms,
                            double(b.bytes) / 1048576.0, bareRows);
                if (screenRows != bareRows)
                    throw db::DbError(QStringLiteral("the screen and the bare fetch read different rows"));
                bestScreen = bench::best(bestScreen, s);
                bestBare = bench::best(bestBare, b);
            }
            dm1->tb_dizimo->close();
            dmQ->zqMembros->close();
            mysql_close(m);
            bench::printRatio("tithe_pick", bestScreen, bestBare);
        });
}
