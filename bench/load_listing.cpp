// load_listing: how long and how much memory opening the member listing takes
// through the dataset layer, with the photo of the current member shown,
// against a bare Connector/C fetch of the same statement (every photo
// included) in the same run.
//
//   load_listing --config FILE [--members N] [--runs K]
//
// Creates the church database prefix + "bench" with N members (a fifth of them
// with a 60 KB photo), measures, and drops the database again.

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;
using bench::bareConnect;
using bench::heapInUse;

const QString flag = QStringLiteral("bench");
// The same statement is used unchanged by bareFetch and datasetOpen, so both sides fetch the same
// rows and columns, every photo included.
const QString listing = QStringLiteral("SELECT * FROM membros ");

void fill(db::Connection &conn, int members)
{
    // A fixed seed means every fill produces the same birth dates and photo bytes, so figures from
    // different invocations stay comparable.
    QRandomGenerator random(42);
    const QStringList cities = {QStringLiteral("SÃO PAULO"), QStringLiteral("CAMPINAS"), QStringLiteral("SANTOS"),
                                QStringLiteral("RIBEIRÃO PRETO")};
    const QStringList states = {QStringLiteral("CASADO(A)"), QStringLiteral("SOLTEIRO(A)"), QStringLiteral("VIÚVO(A)")};
    QString sql;
    int inBatch = 0;
    qint64 batchBytes = 0;
    // Sends the accumulated multi-row INSERT only when it holds at least one row, then resets the
    // batch; the call after the loop sends whatever is left.
    auto flush = [&] {
        if (inBatch)
            conn.execute(sql);
        sql.clear();
        inBatch = 0;
        batchBytes = 0;
    };
    for (int i = 0; i < members; ++i) {
        QByteArray photo;
        // Every fifth member (i = 0, 5, 10, …) gets a 60 KiB photo; the others keep an empty
        // array, which is later written as a null QVariant, so their foto is NULL.
        if (i % 5 == 0) {
            photo.resize(60 * 1024);
            // photo.size() / 4 = 15360 random 32-bit words, which cover all 61440 bytes.
            random.fillRange(reinterpret_cast<quint32 *>(photo.data()), photo.size() / 4);
        }
        // The first row of a batch opens the statement with the column list; every later row is
        // appended after a comma.
        if (inBatch == 0)
            sql = QStringLiteral("INSERT INTO membros (nomec, end, num_end, bairro, cidade, estado, cep, tel_cel, sexo, "
                                 "cpf, dt_nasc, est_civil, grau_escolar, profissao, email, sague, foto, dt_chegada, "
                                 "uf_end, situacao) VALUES ");
        else
            sql += u',';
        // The birth date is 1940-01-01 plus 0 to 24999 days.
        const QDate born = QDate(1940, 1, 1).addDays(random.bounded(25000));
        sql += QStringLiteral("(%1, %2, %3, %4, %5, 'SP', '01310-100', '(11)98765-4321', %6, '123.456.789-09', '%7', "
                              "%8, 'ENSINO MÉDIO', 'PROFESSOR(A)', %9, 'O+', %10, '2015-03-01', 'SP', 'Ativo')")
                   .arg(conn.literal(QStringLiteral("MEMBRO %1 DE SOUZA E OLIVEIRA").arg(i)),
                        conn.literal(QStringLiteral("RUA DAS PALMEIRAS %1").arg(i % 900)), QString::number(i % 2000),
                        conn.literal(QStringLiteral("JARDIM DAS FLORES")), conn.literal(cities[i % cities.size()]),
                        i % 2 ? QStringLiteral("'M'") : QStringLiteral("'F'"), born.toString(Qt::ISODate),
                        conn.literal(states[i % states.size()]),
                        conn.literal(QStringLiteral("membro%1@example.com").arg(i)))
                   .arg(conn.valueLiteral(photo.isEmpty() ? QVariant() : QVariant(photo)));
        // A rough size estimate for the statement: photo bytes counted twice plus 400 per row.
        batchBytes += photo.size() * 2 + 400;
        // The size limit triggers before the 500-row limit. Each group of five rows adds 123280 +
        // 4 × 400 = 124880, so 50 groups reach 6244000. The next photo row makes 6367280 >
        // 6291456, so the batch is flushed at 251 rows.
        if (++inBatch == 500 || batchBytes > 6 * 1024 * 1024)
            flush();
    }
    flush();
}

// The bare client library: store the whole result and touch every cell.
Measure bareFetch(const db::ConnectParams &p)
{
    // A fresh connection is opened on each run, so connecting is part of the bare side.
    MYSQL *m = bareConnect(p);
    const Measure r = bench::storeAndRead(m, listing.toUtf8());
    mysql_close(m);
    return r;
}

Measure datasetOpen()
{
    db::Dataset *ds = dmQ->zqMembros;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    // The dataset is closed and unprepared before its SQL is replaced, then prepared and opened
    // again. This keeps the text change away from an open or prepared statement, and puts the
    // whole reopen inside the timed span.
    ds->close();
    ds->sql().clear();
    ds->unprepare();
    ds->sql() << listing;
    ds->prepare();
    ds->open();
    // The register stands on a member with a photo and shows it.
    ds->locate(QStringLiteral("nomec"), QStringLiteral("MEMBRO 0 DE SOUZA E OLIVEIRA"));
    QImage photo;
    photo.loadFromData(ds->field(QStringLiteral("foto")).asBytes());
    const QByteArray shown = ds->field(QStringLiteral("foto")).asBytes();
    // Time and heap are taken before the check and the close, so neither is counted.
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    // The check only prints a warning; the measurement is still returned and counted among the
    // runs.
    if (ds->recordCount() == 0 || shown.size() != 60 * 1024)
        std::cerr << "load_listing: the dataset read nothing, or not the photo\n";
    // Closing the dataset lets go of its rows before the next run's bare fetch and reopen.
    ds->close();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    QCoreApplication app(argc, argv);
    bench::Options o;
    // The default is 20000 members unless --members is given. A non-positive size, like bad
    // arguments, exits with status 2.
    o.size = 20000;
    if (!bench::parseArgs("load_listing --config FILE [--members N] [--runs K]", app.arguments().mid(1), o) || o.size <= 0)
        return 2;
    return bench::withChurch(
        "load_listing", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &params) {
            Measure bestSet = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                const Measure bare = bareFetch(params);
                const Measure set = datasetOpen();
                // Gives freed heap back to the system between runs, so the next run's baseline is
                // not left inflated.
                malloc_trim(0);
                std::printf("run %d: dataset %.1f ms %.1f MiB, bare fetch %.1f ms %.1f MiB\n", r + 1, set.ms,
                            double(set.bytes) / 1048576.0, bare.ms, double(bare.bytes) / 1048576.0);
                // The best of all runs is kept per side, and printRatio compares those two
                // figures.
                bestSet = bench::best(bestSet, set);
                bestBare = bench::best(bestBare, bare);
            }
            bench::printRatio("load_listing", bestSet, bestBare);
        });
}
