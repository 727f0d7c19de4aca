// member_report: the member report of every member (the age criterion from 0
// to 99, all members having a birth date) of a church with N members rendered
// to PDF through the program's report path (template, report datasets,
// preparation, pages), against Qt alone printing the same rows as one HTML
// table through QTextDocument to QPdfWriter, in the same run.
//
//   member_report --config FILE [--members N] [--runs K]
//
// Creates the church database prefix + "brel", measures, and drops it again.

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <malloc.h>

namespace {

using bench::Measure;
using bench::heapInUse;

const QString flag = QStringLiteral("brel");

void fill(db::Connection &c, int members)
{
    // Fills the database in one INSERT … SELECT over seq_1_to_N. Names cycle through 8 first names
    // and 6 surnames and end with seq, and tel_cel2 stays NULL. The birth date is 1940-01-01 plus
    // (seq × 37) mod 29000 days; for example, seq 1000 gives 37000 mod 29000 = 8000 days.
    c.execute(QStringLiteral(
                  "INSERT INTO membros (nomec, tel_res, tel_cel, tel_cel2, sexo, est_civil, dt_nasc, profissao) "
                  "SELECT CONCAT(ELT(1 + seq MOD 8, 'ANA', 'BRUNO', 'CARLA', 'DAVI', 'ELISA', 'FÁBIO', 'GISELE', 'HUGO'), ' ', "
                  "ELT(1 + (seq DIV 8) MOD 6, 'ALMEIDA', 'BARBOSA', 'CARVALHO', 'DIAS', 'FERREIRA', 'GONÇALVES'), ' ', seq), "
                  "CONCAT('(11)3', LPAD(seq MOD 10000, 4, '0'), '-', LPAD(seq MOD 7919, 4, '0')), "
                  "CONCAT('(11)9', LPAD(seq MOD 9973, 4, '0'), '-', LPAD(seq MOD 8887, 4, '0')), NULL, "
                  "IF(seq MOD 2, 'F', 'M'), 'CASADO(A)', '1940-01-01' + INTERVAL (seq * 37) MOD 29000 DAY, 'PROFESSOR' "
                  "FROM seq_1_to_%1")
                  .arg(members));
}

// The listing as the member report screen makes it for ages 0 to 99.
void lista()
{
    // The listing is opened into this dataset once, from main, before the runs. The report
    // preparation and bare both read its rows afterwards.
    db::Dataset *q = dmQ->zqRelaDOD;
    q->close();
    // The whole SQL is replaced. Its POR_IDADE alias is the name passed as tituloColuna5 in screen
    // and used as the fifth header in bare.
    q->sql() = QStringList{QStringLiteral("select nomec, tel_res, tel_cel, tel_cel2, TIMESTAMPDIFF(YEAR, membros.dt_nasc, NOW()) as \"POR_IDADE\""),
                           QStringLiteral("from membros"),
                           QStringLiteral("where TIMESTAMPDIFF(YEAR, membros.dt_nasc, NOW()) between 0 and 99"),
                           QStringLiteral("order by dt_nasc")};
    q->open();
}

Measure screen(const QString &file, int &pages)
{
    // Loading an empty path drops the pages left by the previous run. This happens before the trim
    // and baseline, so releasing them is not counted.
    dt2->Report1->loadFromFile(QString()); // the pages of the run before go first
    malloc_trim(0);
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relMembrosPorIdade.fr3")));
    // The column title and criterion text are set as template variables before prepare, which then
    // lays out the pages.
    report->setVariable(QStringLiteral("tituloColuna5"), QStringLiteral("POR_IDADE"));
    report->setVariable(QStringLiteral("criterioPesquisa"), QStringLiteral("Critério da Pesquisa: POR_IDADE"));
    report->prepare();
    report->exportPdf(file);
    // Time and heap are taken before pageCount, so the query for the count is not timed.
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    pages = report->pageCount();
    return r;
}

QString escaped(const QVariant &v)
{
    // Escaping keeps a value containing & or < from breaking the generated table.
    return v.toString().toHtmlEscaped();
}

Measure bare(const QString &file, int &pages)
{
    db::Dataset *q = dmQ->zqRelaDOD;
    // There is no trim here: main trims just before calling bare.
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    QString html = QStringLiteral("<html><body><p align=\"center\"><b>RELATÓRIO DE MEMBROS</b></p>"
                                  "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>"
                                  "<th>Nome</th><th>Tel#1</th><th>Tel#2</th><th>Tel#3</th><th>POR_IDADE</th></tr></thead>");
    // Every record is read by index through valueAt. The five columns are the five selected in
    // lista.
    for (int r = 0; r < q->recordCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < 5; ++c)
            html += QStringLiteral("<td>") + escaped(q->valueAt(r, c)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    QTextDocument doc;
    // A fixed 12-pixel font is set so that the layout of the bare side does not depend on the
    // default font.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    {
        QPdfWriter writer(file);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        doc.print(&writer);
    }
    Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    // The page count comes from the document's own layout after printing.
    pages = doc.pageCount(); // (its own layout: the printer's copy had the pages)
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    // The offscreen platform lets QApplication and the report classes run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options o;
    // The default is 3 runs over 20000 members unless --runs or --members is given.
    o.runs = 3;
    o.size = 20000;
    if (!bench::parseArgs("member_report --config FILE [--members N] [--runs K]", app.arguments().mid(1), o) || o.size <= 0)
        return 2;
    const QString dir = QDir::tempPath();
    const int status = bench::withChurch(
        "member_report", o, flag, [&](db::Connection &c) { fill(c, o.size); },
        [&](const db::ConnectParams &) {
            lista();
            Measure bestScreen = bench::none, bestBare = bench::none;
            for (int r = 0; r < o.runs; ++r) {
                int screenPages = 0, barePages = 0;
                const Measure s = screen(dir + QStringLiteral("/member_report.pdf"), screenPages);
                // The screen's report pages are dropped again before bare, so they do not sit in
                // the heap during bare's measurement.
                dt2->Report1->loadFromFile(QString());
                malloc_trim(0);
                const Measure b = bare(dir + QStringLiteral("/member_report_bare.pdf"), barePages);
                malloc_trim(0);
                std::printf("run %d: %d rows; screen %.1f ms (%d pages) bare %.1f ms\n", r + 1,
                            dmQ->zqRelaDOD->recordCount(), s.ms, screenPages, b.ms);
                bestScreen = bench::best(bestScreen, s);
                bestBare = bench::best(bestBare, b);
            }
            bench::printRatio("member_report", bestScreen, bestBare);
        });
    // Both PDFs are removed after withChurch returns, whatever status it gave.
    QFile::remove(dir + QStringLiteral("/member_report_bare.pdf"));
    QFile::remove(dir + QStringLiteral("/member_report.pdf"));
    return status;
}
