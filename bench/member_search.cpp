// member_search: the member search screen's query for a three-letter text in
// a church of N members (a fifth of them with a 20 KB photo), typed into the
// screen and searched through its own button, against the bare Connector/C
// query of the same statement (stored and every cell read), in the same run.
//
//   member_search --config FILE [--members N] [--runs K] [--no-photos]
//
// --no-photos: no member has a photo, so that both sides fetch the same
// bytes and the figure is the cost of the dataset layer alone.
//
// Creates the church database prefix + "bbus", measures, and drops it again.

#include "benchsupport.h"

#include "data/dmQry.h"
#include "db/connection.h"
#include "members/buscaMembros.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;
using bench::heapInUse;

const QString flag = QStringLiteral("bbus");
const QString text = QStringLiteral("ANA");

bool photos = true;

void fill(db::Connection &c, int members)
{
    // Names from first names and surnames (ANA, SANTANA, ... hold the text);
    // the photos are incompressible bytes, a fifth of the members.
    for (int from = 1; from <= members; from += 10000)
        c.execute(QStringLiteral(
                      "INSERT INTO membros (nomec, end, bairro, cidade, estado, cep, tel_cel, sexo, cpf, dt_nasc, "
                      "est_civil, profissao, email, foto, situacao) "
                      "SELECT CONCAT(ELT(1 + seq MOD 12, 'ANA', 'BRUNO', 'CARLA', 'DAVI', 'ELISA', 'FÁBIO', 'GISELE', "
                      "'HUGO', 'IARA', 'JOÃO', 'LUCAS', 'MARIA'), ' ', "
                      "ELT(1 + (seq DIV 12) MOD 10, 'ALMEIDA', 'BARBOSA', 'CARVALHO', 'DIAS', 'FERREIRA', "
                      "'GONÇALVES', 'SANTANA', 'LIMA', 'MOURA', 'ROCHA'), ' ', seq), "
                      "CONCAT('RUA DAS PALMEIRAS ', seq MOD 900), 'JARDIM DAS FLORES', 'SÃO PAULO', 'SP', '01310-100', "
                      "'(11)98765-4321', IF(seq MOD 2, 'F', 'M'), '123.456.789-09', "
                      "'1940-01-01' + INTERVAL (seq * 37) MOD 29000 DAY, 'CASADO(A)', 'PROFESSOR(A)', "
                      "CONCAT('membro', seq, '@example.com'), "
                      "IF(seq MOD 5 = 0 AND %3, REPEAT(UNHEX(SHA2(seq, 256)), 640), NULL), 'Ativo' "
                      "FROM seq_%1_to_%2")
                      .arg(from)
                      .arg(std::min(members, from + 9999))
                      .arg(photos ? 1 : 0));
}

Measure bare(const db::ConnectParams &p, const QString &sql, qint64 &rows)
{
    MYSQL *m = bench::bareConnect(p);
    malloc_trim(0);
    rows = 0;
    const Measure r = bench::storeAndRead(m, sql.toUtf8(), &rows);
    mysql_close(m);
    return r;
}

// Typed and searched as a person does; the statement it ran, for the bare side.
Measure screen(Tfm_buscaMembros &busca, QString &sql, qint64 &rows)
{
    dmQ->zqMembros->close();
    busca.Edit1->setText(text);
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    busca.BitBtn1Click();
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    rows = dmQ->zqMembros->recordCount();
    sql = dmQ->zqMembros->sqlText();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 100000;
    QStringList args = app.arguments().mid(1);
    photos = !args.removeAll(QStringLiteral("--no-photos"));
    if (!bench::parseArgs("member_search --config FILE [--members N] [--runs K] [--no-photos]", args, o) || o.size <= 0)
        return 2;
    return bench::withChurch(
        "member_search", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &params) {
            Tfm_buscaMembros busca;
            Measure bestScreen = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                QString sql;
                qint64 screenRows = 0, bareRows = 0;
                const Measure s = screen(busca, sql, screenRows);
                dmQ->zqMembros->close();
                const Measure b = bare(params, sql, bareRows);
                std::printf("run %d: %lld rows; screen %.1f ms %.1f MiB, bare %.1f ms %.1f MiB\n", r + 1, screenRows, s.ms,
                            double(s.bytes) / 1048576.0, b.ms, double(b.bytes) / 1048576.0);
                if (screenRows != bareRows)
                    throw db::DbError(QStringLiteral("the screen and the bare query found different rows"));
                bestScreen = bench::best(bestScreen, s);
                bestBare = bench::best(bestBare, b);
            }
            bench::printRatio("member_search", bestScreen, bestBare);
        });
}
