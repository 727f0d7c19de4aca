// member_import: a church's 5 000 members brought from an Excel workbook (as
// a secretary's spreadsheet has them: names, dates as day numbers, CPFs,
// phones, addresses) into a register that already holds 1 500, by the import
// screen's own step (the file read, its columns proposed, every row checked
// and compared with the others and with the register, the preview filled),
// against the bare reading of the same workbook (unzipped with minizip, the
// shared texts and the sheet read with Qt's stream reader, every cell's text
// kept), in the same run. The writing of the accepted rows, in one
// transaction, is timed and told after the ratio.
//
//   member_import --config FILE [--members N] [--rows R] [--runs K]
//
// Creates the church database prefix + "bimp", measures, and drops it again.

#include "benchsupport.h"

#include "app/texto.h"
#include "members/import/importarMembros.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <malloc.h>

#include <unzip.h>
#include <xlsxwriter.h>

namespace {

using bench::Measure;
using bench::heapInUse;

const QString flag = QStringLiteral("bimp");
int rows = 5000;

QString cpfDe(qint64 base)
{
    return texto::cpfCom(QStringLiteral("%1").arg(base % 1000000000, 9, 10, QLatin1Char('0')));
}
QString nomeDe(int i)
{
    static const char *const nomes[] = {"Ana", "João", "Maria", "Pedro", "Lucas", "Júlia", "Marcos", "Beatriz", "Paulo", "Rute"};
    static const char *const sobrenomes[] = {"Silva", "Souza", "Costa", "Pereira", "Ferreira", "Almeida", "Carvalho", "Dias"};
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromUtf8(nomes[i % 10]), QString::fromUtf8(sobrenomes[(i / 10) % 8]), QString::fromUtf8(sobrenomes[(i / 80) % 8]))
        .arg(i);
}

void fill(db::Connection &c, int members)
{
    QStringList valores;
    for (int i = 1; i <= members; ++i)
        valores << QStringLiteral("('%1', '1980-01-01', NULL)").arg(nomeDe(i).toUpper());
    c.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, cpf) VALUES %1").arg(valores.join(u',')));
}

// The workbook: a header and one member a row; one in ten already in the register.
void workbook(const QString &file, int n, int members)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Membros");
    lxw_format *data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    const char *titulos[] = {"Nome", "Data de Nascimento", "CPF", "Sexo", "Estado Civil", "Celular", "E-mail",
                             "Endereço", "Bairro", "Cidade", "UF", "CEP", "Membro desde", "Situação"};
    for (int c = 0; c < 14; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titulos[c], nullptr);
    for (int i = 1; i <= n; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        const int quem = i % 10 == 0 && i / 10 <= members ? i / 10 : members + i;
        worksheet_write_string(ws, r, 0, nomeDe(quem).toUtf8().constData(), nullptr);
        lxw_datetime nasc = {i % 10 == 0 ? 1980 : 1940 + i % 60, i % 10 == 0 ? 1 : 1 + i % 12, i % 10 == 0 ? 1 : 1 + i % 28, 0, 0, 0};
        worksheet_write_datetime(ws, r, 1, &nasc, data);
        worksheet_write_number(ws, r, 2, cpfDe(300000000 + i).toDouble(), nullptr);
        worksheet_write_string(ws, r, 3, i % 2 ? "Masculino" : "Feminino", nullptr);
        worksheet_write_string(ws, r, 4, i % 3 ? "Casado(a)" : "Solteiro(a)", nullptr);
        worksheet_write_string(ws, r, 5, QStringLiteral("(11) 9%1-%2").arg(1000 + i % 9000).arg(1000 + i % 8999).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 6, QStringLiteral("membro%1@igreja.org").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 7, QStringLiteral("Rua %1, %2").arg(i % 300).arg(i).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 8, "Centro", nullptr);
        worksheet_write_string(ws, r, 9, "São Paulo", nullptr);
        worksheet_write_string(ws, r, 10, "SP", nullptr);
        worksheet_write_string(ws, r, 11, QStringLiteral("0%1-000").arg(1000 + i % 8000).toUtf8().constData(), nullptr);
        lxw_datetime desde = {2000 + i % 25, 1 + i % 12, 1, 0, 0, 0};
        worksheet_write_datetime(ws, r, 12, &desde, data);
        worksheet_write_string(ws, r, 13, "Ativo", nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw db::DbError(QStringLiteral("could not write %1").arg(file));
}

QByteArray entrada(unzFile uf, const char *nome)
{
    QByteArray out;
    if (unzLocateFile(uf, nome, 1) != UNZ_OK || unzOpenCurrentFile(uf) != UNZ_OK)
        return out;
    char bloco[65536];
    int n;
    while ((n = unzReadCurrentFile(uf, bloco, sizeof bloco)) > 0)
        out.append(bloco, n);
    unzCloseCurrentFile(uf);
    return out;
}

// The bare reading: the workbook unzipped, its texts and its sheet's cells read.
Measure bare(const QString &file, qint64 &linhas)
{
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    QTemporaryDir dir; // minizip reads a path: the bytes were read once, as the program reads them
    const QString copia = dir.filePath(QStringLiteral("w.xlsx"));
    QFile out(copia);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.close();
    unzFile uf = unzOpen64(QFile::encodeName(copia).constData());
    const QByteArray textos = entrada(uf, "xl/sharedStrings.xml");
    const QByteArray folha = entrada(uf, "xl/worksheets/sheet1.xml");
    unzClose(uf);
    QStringList compartilhadas;
    QXmlStreamReader x(textos);
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
            compartilhadas << x.readElementText();
    QList<QStringList> tabela;
    QXmlStreamReader s(folha);
    QStringList linha;
    QString tipo;
    while (!s.atEnd()) {
        s.readNext();
        if (s.isStartElement() && s.name() == QLatin1String("c"))
            tipo = s.attributes().value(QLatin1String("t")).toString();
        else if (s.isStartElement() && s.name() == QLatin1String("v")) {
            const QString v = s.readElementText();
            linha << (tipo == QLatin1String("s") ? compartilhadas.value(v.toInt()) : v);
        } else if (s.isEndElement() && s.name() == QLatin1String("row")) {
            tabela << linha;
            linha.clear();
        }
    }
    const Measure m{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    linhas = tabela.size() - 1;
    return m;
}

// The import screen's own step: the file read, mapped, every row checked, the preview filled.
Measure program(Tfm_importarMembros &tela, const QString &file, qint64 &linhas)
{
    tela.cancelarSemPerguntar(); // the run before's rows let go
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    tela.lerArquivo(file);
    const Measure m{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    linhas = tela.tbPrevia->model()->rowCount();
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    o.size = 1500;
    QStringList args = app.arguments().mid(1);
    if (const qsizetype at = args.indexOf(QStringLiteral("--rows")); at >= 0 && at + 1 < args.size()) {
        rows = args[at + 1].toInt();
        args.remove(at, 2);
    }
    if (!bench::parseArgs("member_import --config FILE [--members N] [--rows R] [--runs K]", args, o) || o.size <= 0 || rows <= 0)
        return 2;
    return bench::withChurch(
        "member_import", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("membros.xlsx"));
            workbook(file, rows, o.size);
            Tfm_importarMembros tela;
            Measure bestProgram = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                qint64 bareRows = 0, programRows = 0;
                const Measure b = bare(file, bareRows);
                const Measure p = program(tela, file, programRows);
                std::printf("run %d: %lld rows; program %.1f ms %.2f MiB (%d to import, %d repeated, %d with errors), "
                            "bare %.1f ms %.2f MiB\n",
                            r + 1, programRows, p.ms, double(p.bytes) / 1048576.0,
                            tela.previa().contagem(importacao::Decisao::Importar), tela.previa().repetidas(),
                            tela.previa().comErros(), b.ms, double(b.bytes) / 1048576.0);
                if (programRows != bareRows || tela.previa().comErros() > 0)
                    throw db::DbError(QStringLiteral("%1 rows on the screen, %2 read, %3 with errors")
                                          .arg(programRows)
                                          .arg(bareRows)
                                          .arg(tela.previa().comErros()));
                bestProgram = bench::best(bestProgram, p);
                bestBare = bench::best(bestBare, b);
            }
            // The rows written, once: told, not part of the ratio.
            QElapsedTimer w;
            w.start();
            const importacao::Resultado res = importacao::importa(dmConn->zConnR, tela.previa(), {QStringLiteral("arquivo"), file, {}});
            std::printf("written: %d members in one transaction, %.1f ms\n", res.importados, double(w.nsecsElapsed()) / 1e6);
            bench::printRatio("member_import", bestProgram, bestBare);
        });
}
