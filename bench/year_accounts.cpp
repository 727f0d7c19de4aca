// year_accounts: the year's accounts of a church of N members (1 500 unless
// --members says otherwise): a year of weekly tithes from every member,
// offerings of four kinds twice a week, thirty bills a month over the
// categories, a deposit a month, two accounts and three funds. The figures as
// the program reads them (receipts by kind and month, expenses by category and
// month, every account and fund, the closings, transfers and statements)
// against the bare Connector/C statements that read the same sums, in the
// same run. The printout (tables and charts laid out on pages) is timed apart.
//
//   year_accounts --config FILE [--members N] [--runs K]
//
// Creates the church database prefix + "bano", measures, and drops it again.

#include "benchsupport.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "db/connection.h"
#include "panel/prestacaoContas.h"
#include "report/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mysql.h>

namespace {

using bench::Measure;
using bench::bareConnect;
using bench::heapInUse;

const QString flag = QStringLiteral("bano");
const int ano = 2025;

void fill(db::Connection &c, int members)
{
    c.execute(QStringLiteral("UPDATE conta SET data_inicial = '2025-01-01' WHERE cod_conta = 1"));
    c.execute(QStringLiteral("UPDATE fundo SET data_inicial = '2025-01-01' WHERE cod_fundo = 1"));
    c.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, saldo_inicial, data_inicial) VALUES "
                             "(2, 'Banco', 'CONTA CORRENTE', 15000, '2025-01-01')"));
    c.execute(QStringLiteral("INSERT INTO fundo (cod_fundo, nome, data_inicial) VALUES (2, 'Missões', '2025-01-01'), "
                             "(3, 'Construção', '2025-01-01')"));
    c.execute(QStringLiteral("INSERT IGNORE INTO membros (cod_mem, nomec, situacao) SELECT seq, CONCAT('MEMBRO ', seq), 'Ativo' "
                             "FROM seq_1_to_%1")
                  .arg(members));
    // A tithe a Sunday from every member: in cash, or by Pix into the bank.
    c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_forma, cod_conta) "
                             "SELECT '2025-01-05' + INTERVAL w.seq WEEK, CONCAT('DÍZIMO DE MEMBRO COD [', m.seq, ']'), "
                             "20 + (m.seq * 7 + w.seq) MOD 480, m.seq, 'A', IF(m.seq MOD 3 = 0, 2, 1), IF(m.seq MOD 3 = 0, 2, 1) "
                             "FROM seq_0_to_51 w CROSS JOIN seq_1_to_%1 m")
                  .arg(members));
    c.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit, cod_fundo) "
                             "SELECT '2025-01-05' + INTERVAL (d.seq * 3 + k.seq) DAY, 'OFERTA', 100 + (d.seq * 13) MOD 900, "
                             "ELT(k.seq + 1, 'DE CULTO/EBD', 'P/ MISSÕES', 'RECEBIDA DE OUTRA IGREJA', 'DE OUTROS TIPOS'), 'A', "
                             "IF(k.seq = 1, 2, 1) FROM seq_0_to_119 d CROSS JOIN seq_0_to_3 k"));
    c.execute(QStringLiteral("INSERT INTO despesa (data, descriminacao, despesa, finalidade, sit, dataLancamento, cod_fundo) "
                             "SELECT '2025-01-01' + INTERVAL m.seq MONTH + INTERVAL b.seq DAY, 'CONTA', 50 + (m.seq * 31 + b.seq * 17) MOD 700, "
                             "(SELECT nome FROM categoria WHERE cod_categoria = b.seq + 1), 'A', "
                             "'2025-01-01' + INTERVAL m.seq MONTH + INTERVAL b.seq DAY, IF(b.seq = 5, 3, 1) "
                             "FROM seq_0_to_11 m CROSS JOIN seq_0_to_26 b"));
    c.execute(QStringLiteral("INSERT INTO transferencia (data, conta_origem, conta_destino, valor, descriminacao, sit) "
                             "SELECT '2025-01-28' + INTERVAL m.seq MONTH, 1, 2, 5000, 'DEPÓSITO', 'A' FROM seq_0_to_11 m"));
}

// The same sums by the bare client library: receipts by kind and month,
// expenses by category and month, every account's and fund's movement, and
// the year's closings, transfers and statements.
Measure bare(const db::ConnectParams &p, qint64 &rows)
{
    MYSQL *m = bareConnect(p, CLIENT_FOUND_ROWS);
    const QByteArray sums = QStringLiteral(
        "SELECT 'R', 'DÍZIMOS', MONTH(data), SUM(ROUND(receita * 100)) FROM dizimo WHERE data BETWEEN '2025-01-01' AND "
        "'2025-12-31' GROUP BY MONTH(data) UNION ALL SELECT 'R', culto, MONTH(data), SUM(ROUND(receita * 100)) FROM ofertas "
        "WHERE data BETWEEN '2025-01-01' AND '2025-12-31' GROUP BY culto, MONTH(data) UNION ALL SELECT 'D', cod_categoria, "
        "MONTH(data), SUM(ROUND(despesa * 100)) FROM despesa WHERE data BETWEEN '2025-01-01' AND '2025-12-31' "
        "GROUP BY cod_categoria, MONTH(data)").toUtf8();
    const QByteArray contas = QStringLiteral(
        "SELECT cod_conta, cod_fundo, cod_forma, MONTH(data), SUM(ROUND(receita * 100)), SUM(ROUND(despesa * 100)) FROM "
        "(SELECT cod_conta, cod_fundo, cod_forma, data, receita, despesa FROM dizimo WHERE data <= '2025-12-31' UNION ALL "
        "SELECT cod_conta, cod_fundo, cod_forma, data, receita, despesa FROM ofertas WHERE data <= '2025-12-31' UNION ALL "
        "SELECT cod_conta, cod_fundo, cod_forma, data, receita, despesa FROM despesa WHERE data <= '2025-12-31') l "
        "GROUP BY cod_conta, cod_fundo, cod_forma, MONTH(data) UNION ALL SELECT conta_origem, conta_destino, 0, MONTH(data), "
        "SUM(ROUND(valor * 100)), 0 FROM transferencia WHERE data <= '2025-12-31' GROUP BY conta_origem, conta_destino, MONTH(data) "
        "UNION ALL SELECT cod_conta, 0, 0, 0, ROUND(saldo_inicial * 100), 0 FROM conta UNION ALL SELECT cod_fundo, 0, 0, 0, "
        "ROUND(saldo_inicial * 100), 0 FROM fundo").toUtf8();
    const QByteArray resto = QStringLiteral(
        "SELECT 'F', mes, MEAN FROM balancetesmensais WHERE ano = 2025 UNION ALL SELECT 'R', mes_ref, SUM(valor) FROM repasse "
        "WHERE ano_ref = 2025 GROUP BY mes_ref UNION ALL SELECT 'C', cod_conta, tipo FROM conta").toUtf8();
    Measure total{0, 0};
    for (const QByteArray *q : {&sums, &contas, &resto}) {
        const Measure x = bench::storeAndRead(m, *q, &rows);
        total.ms += x.ms;
        total.bytes = std::max(total.bytes, x.bytes);
    }
    mysql_close(m);
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 1500;
    if (!bench::parseArgs("year_accounts --config FILE [--members N] [--runs K]", app.arguments().mid(1), o) || o.size <= 0)
        return 2;
    return bench::withChurch("year_accounts", o, flag, [&](db::Connection &c) { fill(c, o.size); }, [&](const db::ConnectParams &params) {
        db::Connection conn;
        conn.connect(params);
        Measure bestProgram = bench::none, bestBare = bench::none;
        double bestPrintout = 1e18;
        for (int r = 0; r < o.runs; ++r) {
            qint64 bareRows = 0;
            const Measure b = bare(params, bareRows);
            const size_t before = heapInUse();
            QElapsedTimer t;
            t.start();
            const prestacao::Dados d = prestacao::carrega(conn, ano, QDate(2026, 3, 1));
            const Measure p{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
            if (d.apuracao.receita <= 0 || d.movimento.receitas.isEmpty())
                throw db::DbError(QStringLiteral("nothing summed"));
            t.restart();
            prestacao::prepara(dt2->Report1, profu::caminhoRelatorio(QStringLiteral("prestacaoContas.fr3")), d);
            dt2->Report1->prepare();
            const double printout = double(t.nsecsElapsed()) / 1e6;
            malloc_trim(0);
            std::printf("run %d: receipts %s, %d pages; program %.1f ms bare %.1f ms (%lld rows); printout %.1f ms\n", r + 1,
                        tesouraria::dinheiro(d.apuracao.receita).toUtf8().constData(), dt2->Report1->pageCount(), p.ms, b.ms,
                        static_cast<long long>(bareRows), printout);
            bestProgram = bench::best(bestProgram, p);
            bestBare = bench::best(bestBare, b);
            bestPrintout = std::min(bestPrintout, printout);
        }
        std::printf("year_accounts at %d members: printout %.0f ms (tables and charts laid out on pages)\n", o.size, bestPrintout);
        bench::printRatio("year_accounts", bestProgram, bestBare);
    });
}
