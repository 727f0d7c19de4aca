// bank_import: a year's bank statement of 5 000 lines (OFX 1.x, as Brazilian
// banks export it) for a church of 1 500 members, read, matched and shown by
// the import screen's own step (the file read, every line told and proposed,
// the table filled), against the bare libofx parse of the same file (every
// transaction's callback, its amount and text read), in the same run.
//
//   bank_import --config FILE [--members N] [--lines L] [--runs K]
//
// Creates the church database prefix + "bext", measures, and drops it again.

#include "benchsupport.h"

#include "bank/importarExtrato.h"
#include "db/dataset.h"
#include "db/connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <malloc.h>

#include <libofx/libofx.h>

namespace {

using bench::Measure;
using bench::heapInUse;

// Suffix of the throwaway church database; withChurch drops any database already under it, creates
// it, and drops it again afterwards.
const QString flag = QStringLiteral("bext");
// Statement lines, set by --lines; main rejects zero or less before any statement is built.
int lines = 5000;

// Formats a CPF from a member number: 100000000 + i * 7919 as nine digits plus "00", split
// 3.3.3-2, so i = 1 gives 100.007.919-00.
QString cpfDe(int i)
{
    const QString d = QStringLiteral("%1").arg(100000000 + i * 7919, 9, 10, QLatin1Char('0')).right(9) + QStringLiteral("00");
    return QStringLiteral("%1.%2.%3-%4").arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2));
}
// Gives each member number its own name: first name from i % 10, surname from (i / 10) % 8, then i
// padded to four digits, so i = 23 gives "PEDRO COSTA 0023".
QString nomeDe(int i)
{
    static const char *const nomes[] = {"ANA", "JOAO", "MARIA", "PEDRO", "LUCAS", "JULIA", "MARCOS", "BEATRIZ", "PAULO", "RUTE"};
    static const char *const sobrenomes[] = {"SILVA", "SOUZA", "COSTA", "PEREIRA", "FERREIRA", "ALMEIDA", "CARVALHO", "DIAS"};
    // The first arg fills %1 and %2, the second fills %3.
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(nomes[i % 10]), QLatin1String(sobrenomes[(i / 10) % 8]))
        .arg(i, 4, 10, QLatin1Char('0'));
}

// Stores the bank account, whose number 12345-6 is the <ACCTID> the statement carries, then every
// member in one multi-row INSERT, built with the same nomeDe and cpfDe the statement's texts use.
void fill(db::Connection &c, int members)
{
    c.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, numero, data_inicial) VALUES (2, 'Banco', "
                             "'CONTA CORRENTE', '12345-6', '2025-01-01')"));
    QStringList valores;
    for (int i = 1; i <= members; ++i)
        valores << QStringLiteral("('%1', '%2')").arg(nomeDe(i), cpfDe(i));
    c.execute(QStringLiteral("INSERT INTO membros (nomec, cpf) VALUES %1").arg(valores.join(u',')));
}

// A year of lines: most Pix of members by name, some by a masked CPF, some of
// visitors, and the church's bills and fees.
QByteArray statement(int members, int n)
{
    QByteArray b = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
                   "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n"
                   "<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>20260101120000[-3:BRT]\r\n<LANGUAGE>POR\r\n"
                   "</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n"
                   "<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>BRL\r\n<BANKACCTFROM>\r\n<BANKID>0001\r\n<ACCTID>12345-6\r\n"
                   "<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20250101\r\n<DTEND>20251231\r\n";
    const QDate inicio(2025, 1, 1);
    for (int i = 0; i < n; ++i) {
        // Spreads the lines over 2025: i * 365 / n runs from 0 to 364, so with 5 000 lines the
        // last, i = 4999, falls on 2025-12-31.
        const QDate d = inicio.addDays(i * 365 / n);
        const int membro = 1 + (i * 37) % members;
        QString texto;
        int centavos;
        // Of every 20 lines, 12 are member Pix by full name, 3 by masked CPF, 2 from visitors, 1
        // the bank fee and 2 supplier bills; 5 000 lines give 3 000, 750, 500, 250 and 500.
        switch (i % 20) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
            texto = QStringLiteral("PIX RECEBIDO - %1").arg(nomeDe(membro));
            centavos = 5000 + (i * 131) % 50000;
            break;
        case 12: case 13: case 14: {
            const QString cpf = cpfDe(membro);
            // Keeps only the CPF's middle groups and the first name: member 1, "JOAO SILVA 0001"
            // with CPF 100.007.919-00, gives "PIX RECEBIDO ***.007.919-** JOAO".
            texto = QStringLiteral("PIX RECEBIDO ***.%1.%2-** %3").arg(cpf.mid(4, 3), cpf.mid(8, 3), nomeDe(membro).section(u' ', 0, 0));
            centavos = 2000 + (i * 97) % 30000;
            break;
        }
        case 15: case 16:
            texto = QStringLiteral("PIX RECEBIDO - VISITANTE %1").arg(i);
            centavos = 1000 + i % 9000;
            break;
        case 17:
            texto = QStringLiteral("TARIFA PACOTE DE SERVICOS");
            centavos = -3990;
            break;
        default:
            texto = QStringLiteral("PAGTO BOLETO - FORNECEDOR %1").arg(i % 12);
            centavos = -(5000 + (i * 53) % 90000);
        }
        // The sign picks DEBIT or CREDIT; centavos are written as units and two decimals, so -3990
        // becomes -39.90 and 5131 becomes 51.31; FITID 100000 + i gives every line its own id.
        b += "<STMTTRN>\r\n<TRNTYPE>" + QByteArray(centavos < 0 ? "DEBIT" : "CREDIT") + "\r\n<DTPOSTED>"
             + d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "120000[-3:BRT]\r\n<TRNAMT>"
             + QStringLiteral("%1%2.%3").arg(centavos < 0 ? QStringLiteral("-") : QString()).arg(std::abs(centavos) / 100)
                   .arg(std::abs(centavos) % 100, 2, 10, QLatin1Char('0')).toLatin1()
             + "\r\n<FITID>" + QByteArray::number(100000 + i) + "\r\n<MEMO>" + texto.toLatin1() + "\r\n</STMTTRN>\r\n";
    }
    b += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0.00\r\n<DTASOF>20251231\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n"
         "</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return b;
}

// What a reader of the statement keeps of each line to show it.
struct Lancamento
{
    time_t data = 0;
    double valor = 0;
    std::string texto, id;
};

// libofx calls this once per transaction with user set to the vector bare registers; each call
// appends one Lancamento, taking each field only where libofx flags it valid.
int transacao(const OfxTransactionData data, void *user)
{
    auto *linhas = static_cast<std::vector<Lancamento> *>(user);
    linhas->push_back({data.date_posted_valid ? data.date_posted : 0, data.amount_valid ? data.amount : 0,
                       data.memo_valid ? std::string(data.memo) : std::string(), data.fi_id_valid ? std::string(data.fi_id) : std::string()});
    return 0;
}

// The library alone: the file parsed, each transaction's date, amount, text and id kept.
Measure bare(const QString &file, qint64 &rows)
{
    // Switches off every libofx message kind, so the parse writes nothing while it is timed.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg = ofx_DEBUG5_msg = 0;
    ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
    malloc_trim(0);
    const size_t before = heapInUse();
    size_t peak = 0;
    QElapsedTimer t;
    t.start();
    std::vector<Lancamento> linhas;
    LibofxContextPtr ctx = libofx_get_new_context();
    ofx_set_transaction_cb(ctx, &transacao, &linhas);
    libofx_proc_file(ctx, QFile::encodeName(file).constData(), OFX);
    libofx_free_context(ctx);
    // Read after the context is freed but while linhas is still alive, so it counts the kept lines
    // and whatever the library still holds.
    peak = heapInUse() - before;
    const Measure m{double(t.nsecsElapsed()) / 1e6, peak};
    rows = qint64(linhas.size());
    return m;
}

// The import screen's own step: the file read, every line proposed, the table filled.
Measure program(Tfm_importarExtrato &tela, const QString &file, qint64 &rows)
{
    // Lets go of the statement the previous run loaded, before the clock starts, so every run
    // reads into the same empty screen.
    tela.cancelarSemPerguntar(); // the run before's statement let go
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    // The whole screen step is timed: the read, a proposal for each line, and tbLinhas filled.
    tela.lerArquivo(file);
    const Measure m{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    rows = tela.tbLinhas->rowCount();
    // Checked after the measure; an import error ends the measuring instead of giving a time.
    if (!tela.importacao().erro.isEmpty())
        throw db::DbError(tela.importacao().erro);
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    // Set before QApplication exists, so the screen's widgets are built without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 1500;
    QStringList args = app.arguments().mid(1);
    // Taken out here because parseArgs reads only --config, --runs and --members.
    if (const qsizetype at = args.indexOf(QStringLiteral("--lines")); at >= 0 && at + 1 < args.size()) {
        lines = args[at + 1].toInt();
        args.remove(at, 2);
    }
    if (!bench::parseArgs("bank_import --config FILE [--members N] [--lines L] [--runs K]", args, o) || o.size <= 0
        || lines <= 0)
        return 2;
    return bench::withChurch(
        "bank_import", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &) {
            // The directory and the statement in it last for the whole measuring and are removed
            // when this lambda returns; the file is written once and read by every run.
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("extrato.ofx"));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(statement(o.size, lines)) < 0)
                throw db::DbError(QStringLiteral("could not write %1").arg(file));
            out.close();
            Tfm_importarExtrato tela;
            Measure bestProgram = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                qint64 bareRows = 0, programRows = 0;
                const Measure b = bare(file, bareRows);
                const Measure p = program(tela, file, programRows);
                std::printf("run %d: %lld lines; program %.1f ms %.2f MiB (%d tithes proposed), bare %.1f ms %.2f MiB\n",
                            r + 1, programRows, p.ms, double(p.bytes) / 1048576.0,
                            int(std::count_if(tela.importacao().propostas.cbegin(), tela.importacao().propostas.cend(),
                                              [](const extrato::Proposta &x) { return x.tipo == extrato::Tipo::Dizimo; })),
                            b.ms, double(b.bytes) / 1048576.0);
                // Every parsed transaction must show as a row on the screen, or the run stops.
                if (programRows != bareRows)
                    throw db::DbError(QStringLiteral("%1 lines on the screen, %2 parsed").arg(programRows).arg(bareRows));
                // best keeps the least time and the least memory separately, so the two figures
                // may come from different runs.
                bestProgram = bench::best(bestProgram, p);
                bestBare = bench::best(bestBare, b);
            }
            bench::printRatio("bank_import", bestProgram, bestBare);
        });
}
