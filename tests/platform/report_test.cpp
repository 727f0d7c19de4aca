/*
 * Runs the report engine against the church test database. The fixture inserts three members,
 * names the church in the config row, and registers three ReportDatasets that fetch their
 * DataSource through callbacks at read time; one of them yields only the current record. Each test
 * writes a template into a temporary folder, loads it, sets variables and calls prepare. It then
 * reads the text, layout or page count, or exports a PDF. PDFs are checked with the command-line
 * tools pdftotext, pdfinfo and pdfimages, or by rendering pages with QPdfDocument and measuring
 * pixels.
 */
#include "report/report.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QPrinter>
#include <QPdfDocument>
#include <QPainter>
#include <QImage>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using report::Report;
using report::ReportDataset;

namespace {

class ReportTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        // If the base setup failed fatally, for example with no database, nothing here can run, so
        // it stops before touching church.
        if (HasFatalFailure())
            return;
        // The doubled quote escapes the apostrophe inside the SQL literal. The accented names
        // check that UTF-8 text survives from the database into the report and the PDF.
        church.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc) VALUES ('JOSÉ D''ÁVILA', '1980-05-06'), "
                                      "('MARÍA JOÃO', NULL), ('ÇÃO TERCEIRO', '2001-01-01')"));
        church.execute(QStringLiteral("UPDATE config SET nomeIgreja = 'Igreja São João' WHERE codConfig = 1"));
        members = std::make_unique<db::Dataset>(QStringLiteral("zqMembros"), &church);
        members->sql() << QStringLiteral("select cod_mem, nomec, dt_nasc from membros order by cod_mem");
        dsMembers = std::make_unique<db::DataSource>(QStringLiteral("dsZqMembros"), members.get());
        config = std::make_unique<db::Dataset>(QStringLiteral("tbConfig"), &church);
        config->setTableName(QStringLiteral("config"));
        dsConfig = std::make_unique<db::DataSource>(QStringLiteral("dsConfig"), config.get());
        // The callbacks capture this and return dsMembers when the dataset is read, not when it is
        // created. A test that changes members' SQL is therefore seen by every dataset built on
        // it.
        all = new ReportDataset(QStringLiteral("fr_lista"), [this] { return dsMembers.get(); }, &engine);
        current = new ReportDataset(QStringLiteral("fr_membros"), [this] { return dsMembers.get(); }, &engine);
        current->setCurrentRecordOnly(true);
        // This local name hides the fixture's church connection for the rest of SetUp. It is only
        // used to register the config dataset.
        auto *church = new ReportDataset(QStringLiteral("frxConfigGeral"), [this] { return dsConfig.get(); }, &engine);
        engine.addDataset(all);
        engine.addDataset(current);
        engine.addDataset(church);
        ASSERT_TRUE(dir.isValid());
    }

    // Creates missing parent folders, so relative paths such as report/x.fr3 work. Truncate makes
    // a second write to the same name replace the old template.
    QString writeTemplate(const QString &relative, const QString &html)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(html.toUtf8());
        return path;
    }

    // Waits up to 30 seconds and returns only standard output. If the tool is missing or fails,
    // the result is empty and the caller's contains checks fail.
    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Declared before the datasets and sources it is given as parent to. Members are destroyed in
    // reverse order, so it outlives the unique_ptrs below.
    Report engine;
    QTemporaryDir dir;
    std::unique_ptr<db::Dataset> members, config;
    std::unique_ptr<db::DataSource> dsMembers, dsConfig;
    ReportDataset *all = nullptr;
    ReportDataset *current = nullptr;
};

TEST_F(ReportTest, VariablesAndTemplatesStartClean)
{
    engine.loadFromFile(writeTemplate(QStringLiteral("um.fr3"), QStringLiteral("<p>Membro: {{nomeMembro}} {{mes}}</p>")));
    engine.setVariable(QStringLiteral("nomeMembro"), QStringLiteral("D'Ávila <b>&"));
    engine.setVariable(QStringLiteral("mes"), QStringLiteral("Março/2024"));
    engine.prepare();
    // text() is plain text, since the template's <p> does not appear. A value containing <b>& that
    // appears literally was therefore inserted as text, not as markup.
    EXPECT_EQ(engine.text().trimmed(), QStringLiteral("Membro: D'Ávila <b>& Março/2024"));

    // A second template sees none of the first one's variables.
    engine.loadFromFile(writeTemplate(QStringLiteral("dois.fr3"), QStringLiteral("<p>[{{nomeMembro}}][{{mes}}]</p>")));
    // Loading another template clears the variables set for the last one. Unset names render
    // empty, as the [][] below shows.
    EXPECT_TRUE(engine.variableNames().isEmpty());
    engine.prepare();
    EXPECT_EQ(engine.text().trimmed(), QLatin1String("[][]"));

    // A broken template is an error the screen does not catch.
    engine.loadFromFile(writeTemplate(QStringLiteral("ruim.fr3"), QStringLiteral("{{#fr_lista}} sem fim")));
    // The unclosed section is not an error at load time. It surfaces when prepare parses the
    // template.
    EXPECT_THROW(engine.prepare(), report::ReportError);
}

TEST_F(ReportTest, DatasetsOpenTheirSourceAndKeepTheCursor)
{
    engine.loadFromFile(writeTemplate(
        QStringLiteral("lista.fr3"),
        QStringLiteral("{{#frxConfigGeral}}<h1>{{nomeIgreja}}</h1>{{/frxConfigGeral}}"
                       "<table><thead><tr><th>Nome</th></tr></thead>{{#fr_lista}}<tr><td>{{nomec}}|{{dt_nasc}}</td></tr>{{/fr_lista}}</table>"
                       "{{#fr_membros}}<p>ATUAL {{nomec}}</p>{{/fr_membros}}")));
    // Reading a closed source opens it with the SQL it holds, and leaves it open.
    EXPECT_FALSE(members->active());
    // prepare opens each closed source with the SQL it holds. Both members and config end up
    // active.
    engine.prepare();
    EXPECT_TRUE(members->active());
    EXPECT_TRUE(config->active());
    const QString text = engine.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Igreja São João")));
    // dt_nasc comes out as day/month/year. The earlier text check depends on the config row's
    // UPDATE from SetUp.
    EXPECT_TRUE(text.contains(QStringLiteral("JOSÉ D'ÁVILA|06/05/1980")));
    // The two names are compared by position, so the rows must keep the query's order by cod_mem.
    EXPECT_LT(text.indexOf(QStringLiteral("INICIAL TESTE")), text.indexOf(QStringLiteral("ÇÃO TERCEIRO")));

    // The current-record dataset yields the record the cursor stands on, which stays.
    members->moveTo(2);
    // Preparing again must not move the cursor. The checks below read row and field after the
    // report has run.
    engine.prepare();
    EXPECT_EQ(engine.text().count(QStringLiteral("ATUAL")), 1);
    EXPECT_TRUE(engine.text().contains(QStringLiteral("ATUAL MARÍA JOÃO")));
    EXPECT_EQ(members->row(), 2);
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QStringLiteral("MARÍA JOÃO"));
}

TEST_F(ReportTest, MissingTemplatesAndFolderCase)
{
    // The recorder collects any message boxes shown. The driver answers the dialog named
    // frxPreview by closing it with 0, so the preview does not block the test.
    testsupport::MessageRecorder messages;
    testsupport::ModalDriver modal;
    int previews = 0;
    modal.on(QStringLiteral("frxPreview"), [&](QDialog *d) {
        ++previews;
        EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(d), nullptr);
        return 0;
    });
    engine.loadFromFile(dir.filePath(QStringLiteral("nao_existe.fr3")));
    // A missing file is not an error. No template is loaded, prepare yields empty text, and the
    // preview still opens without any message.
    EXPECT_FALSE(engine.hasTemplate());
    engine.prepare();
    EXPECT_TRUE(engine.text().trimmed().isEmpty());
    engine.showPreview();
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(messages.records.isEmpty());

    // Folder and file names are matched without regard to case.
    const QString real = writeTemplate(QStringLiteral("report/relBalancoMes.fr3"), QStringLiteral("<p>balanço</p>"));
    // resolvePath matches each folder and file name ignoring case and returns the path as it
    // exists on disk.
    EXPECT_EQ(report::resolvePath(dir.filePath(QStringLiteral("Report/RELBALANCOMES.FR3"))), real);
    engine.loadFromFile(dir.filePath(QStringLiteral("Report/relBalancoMes.fr3")));
    engine.prepare();
    EXPECT_EQ(engine.text().trimmed(), QStringLiteral("balanço"));
}

TEST_F(ReportTest, PdfExportHoldsTheTextAndOurMetadata)
{
    engine.loadFromFile(writeTemplate(QStringLiteral("pdf.fr3"),
                                      QStringLiteral("<h1>{{titulo}}</h1>{{#fr_lista}}<p>{{nomec}}</p>{{/fr_lista}}")));
    engine.setVariable(QStringLiteral("titulo"), QStringLiteral("Relação de Membros"));
    engine.pdfSettings().author = QStringLiteral("OVELIO");
    engine.pdfSettings().subject = QStringLiteral("Exportação PDF do OVELIO");
    engine.prepare();
    const QString file = dir.filePath(QStringLiteral("saida.pdf"));
    engine.exportPdf(file);

    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Relação de Membros"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("JOSÉ D'ÁVILA"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ÇÃO TERCEIRO")));
    // The page footer numbering is in the exported text. With three members everything fits on one
    // page.
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de 1")));
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+OVELIO")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Exportação PDF do OVELIO")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("PDF version:\\s+1.7"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no")))); // printing, copying... allowed
    // The PDF's metadata must not name another report producer.
    EXPECT_FALSE(info.contains(QStringLiteral("FastReport")));

    // Many rows: several pages, each numbered.
    for (int i = 0; i < 120; ++i)
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('MEMBRO %1')").arg(i));
    // refresh rereads the query, so the 120 new members are counted before the page total is
    // taken.
    members->refresh();
    engine.prepare();
    EXPECT_GT(engine.pageCount(), 1);
    QList<int> progress;
    // The callback runs once per page. done counts up to the page total, which is passed as all
    // each time.
    engine.exportPdf(file, [&](int done, int all) {
        progress << done;
        EXPECT_EQ(all, engine.pageCount());
    });
    EXPECT_EQ(progress.size(), engine.pageCount());
    EXPECT_EQ(progress.last(), engine.pageCount());
    const QString many = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(many.contains(QStringLiteral("Página 2 de %1").arg(engine.pageCount()))) << many.toStdString();
}

TEST_F(ReportTest, SumsCountsAndGroupsOfADataset)
{
    church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                  "('2024-01-10', 1000, 1, 'A'), ('2024-01-20', 234.5, 2, 'A'), ('2024-02-05', 50.25, 3, 'A')"));
    db::Dataset tithes(QStringLiteral("zqDizimos"), &church);
    tithes.sql() << QStringLiteral("select month(data) as mes, receita, cod_mem from dizimo order by data");
    // Only receita is marked as currency. Its sum is formatted as money, while cod_mem's sum stays
    // a plain number.
    tithes.setFieldDefs({db::FieldDef(QStringLiteral("mes")), db::FieldDef(QStringLiteral("receita")).asCurrency(),
                         db::FieldDef(QStringLiteral("cod_mem"))});
    db::DataSource ds(QStringLiteral("dsZqDizimos"), &tithes);
    engine.addDataset(new ReportDataset(QStringLiteral("fr_zq_dizimos"), [&ds] { return &ds; }, &engine));
    engine.loadFromFile(writeTemplate(
        QStringLiteral("somas.fr3"),
        QStringLiteral("<p>Total: {{fr_zq_dizimos_sum.receita}} em {{fr_zq_dizimos_count}} dízimos; códigos {{fr_zq_dizimos_sum.cod_mem}}</p>"
                       "{{#fr_zq_dizimos_by_mes}}<p>Mês {{mes}}: {{count}} = {{sum.receita}}</p>"
                       "{{#rows}}<p>- {{receita}}</p>{{/rows}}{{/fr_zq_dizimos_by_mes}}")));
    engine.prepare();
    const QString text = engine.text();
    // 1000 + 234.5 + 50.25 = 1284.75, shown as R$ 1.284,75. The codes add up to 1 + 2 + 3 = 6.
    EXPECT_TRUE(text.contains(QStringLiteral("Total: R$ 1.284,75 em 3 dízimos; códigos 6"))) << text.toStdString();
    // The by_mes section groups rows on mes, and each group has count, sum.field and rows. January
    // holds 1000 + 234.5 = 1234.5 in two rows.
    EXPECT_TRUE(text.contains(QStringLiteral("Mês 1: 2 = R$ 1.234,50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mês 2: 1 = R$ 50,25"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- R$ 234,50"))) << text.toStdString();
}

TEST_F(ReportTest, PicturesHeadersAndPageLayoutFromTheTemplate)
{
    QImage photo(30, 40, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QByteArray png = testsupport::pngOf(photo);
    // The PNG is bound as a parameter, so its bytes go to the foto column unchanged.
    church.execute(QStringLiteral("UPDATE membros SET foto = :f WHERE nomec = 'MARÍA JOÃO'"), {{QStringLiteral("f"), png}});
    for (int i = 0; i < 80; ++i)
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('MEMBRO %1')").arg(i, 2, 10, QLatin1Char('0')));
    // All three member datasets read dsMembers, so replacing the SQL here gives them all the foto
    // column.
    members->sql().clear();
    members->sql() << QStringLiteral("select cod_mem, nomec, foto from membros order by cod_mem");
    auto *pics = new ReportDataset(QStringLiteral("fr_fotos"), [this] { return dsMembers.get(); }, &engine);
    QImage none(8, 8, QImage::Format_RGB32);
    none.fill(Qt::gray);
    // Rows without a photo get this 8x8 grey image under the foto alias.
    pics->setPlaceholderImage(QStringLiteral("foto"), none);
    engine.addDataset(pics);

    // Only the pictures a template shows are decoded.
    const auto rows = pics->read([](const QString &alias) { return alias != QLatin1String("foto"); });
    for (const auto &rec : rows)
        for (const auto &[alias, cell] : rec)
            if (alias == QLatin1String("foto")) {
                EXPECT_TRUE(cell.image.isNull());
            }

    engine.loadFromFile(writeTemplate(
        QStringLiteral("fotos.fr3"),
        QStringLiteral("<html data-page-size=\"A5\" data-orientation=\"landscape\"><body>"
                       "<table border=\"1\"><thead><tr><th>CABECALHO</th><th>Foto</th></tr></thead>"
                       "{{#fr_fotos}}<tr><td>{{nomec}}</td><td>{{#foto}}<img src=\"{{foto}}\"/>{{/foto}}</td></tr>{{/fr_fotos}}"
                       "</table></body></html>")));
    // Page size and orientation come from data- attributes on the html element. They are read from
    // the loaded template, before prepare.
    const QPageLayout layout = engine.pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    engine.prepare();
    ASSERT_GT(engine.pageCount(), 1);
    const QString file = dir.filePath(QStringLiteral("fotos.pdf"));
    engine.exportPdf(file);
    const QString page2 = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                                            QStringLiteral("2"), file, QStringLiteral("-")});
    EXPECT_TRUE(page2.contains(QStringLiteral("CABECALHO"))) << page2.toStdString(); // the header repeats
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    // A5 landscape is 595 by 420 points.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 420")))) << info.toStdString();
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    // pdfimages lists a 30 by 40 image, so the member's own photo is embedded at its pixel size.
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("\\s30\\s+40\\s")))) << images.toStdString();

    // The page the person chose in the preview is the page painted.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("a4.pdf")));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    // The printer comes in set to A4 portrait. After painting its layout must still be A4, not the
    // template's A5.
    engine.paint(&printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
}

TEST_F(ReportTest, AFailedPdfWriteIsAnErrorAndLeavesNoFile)
{
    engine.loadFromFile(writeTemplate(QStringLiteral("erro.fr3"), QStringLiteral("<p>texto</p>")));
    engine.prepare();
    const QString notAFolder = writeTemplate(QStringLiteral("arquivo.txt"), QStringLiteral("x"));
    // One target lies under a plain file and the other under folders that do not exist. Writing
    // fails for both.
    for (const QString &target : {notAFolder + QStringLiteral("/saida.pdf"), dir.filePath(QStringLiteral("nao/existe/saida.pdf"))}) {
        try {
            engine.exportPdf(target);
            // Reached only if exportPdf returned normally.
            ADD_FAILURE() << "exported to " << target.toStdString();
        } catch (const report::ReportError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Não foi possível gravar o PDF"))) << e.what();
        }
        // A failed export leaves no file, not even an empty one.
        EXPECT_FALSE(QFile::exists(target));
    }
}

} // namespace


// A row that does not fit at a page's foot goes whole to the next page; the
// page's last row is not stretched into an empty bordered box down to the
// foot, whatever the rows' heights.
TEST_F(ReportTest, APagesLastRowEndsWithItsTextNotInAnEmptyBox)
{
    for (int i = 0; i < 70; ++i)
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ALTERAÇÃO %1')").arg(i));
    // Opened before the template is loaded, so the 70 new rows are read.
    members->open();
    engine.loadFromFile(writeTemplate(
        QStringLiteral("alteracoes.fr3"),
        QStringLiteral("<html data-page-size=\"A5\" data-orientation=\"landscape\"><body>"
                       "<p>AUDITORIA</p>"
                       "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                       "<thead><tr><th>Código</th><th>Antes → Depois</th></tr></thead>"
                       "{{#fr_lista}}<tr><td>{{cod_mem}}</td><td>{{nomec}}</td></tr>{{/fr_lista}}"
                       "</table></body></html>")));
    {
        engine.prepare();
        const QString file = dir.filePath(QStringLiteral("alteracoes.pdf"));
        engine.exportPdf(file);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
        ASSERT_GT(pdf.pageCount(), 2);
        // The last page is skipped, since its table ends wherever the rows run out.
        for (int page = 0; page < pdf.pageCount() - 1; ++page) {
            // Renders at 96 pixels per inch, so each point is 96/72 pixels.
            const QImage rendered = pdf.render(page, (pdf.pagePointSize(page) * 96.0 / 72.0).toSize());
            // Rendered pages can have a transparent background. Drawing onto white makes untouched
            // pixels count as light.
            QImage image(rendered.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter(&image).drawImage(0, 0, rendered);
            // Counts the pixels in row y darker than gray level 160.
            auto darkIn = [&image](int y) {
                int n = 0;
                for (int x = 0; x < image.width(); ++x)
                    n += qGray(image.pixel(x, y)) < 160;
                return n;
            };
            // The table's lowest edge above the page number, and the lowest line of text above it.
            int y = image.height() * 92 / 100;
            // Moves up to the first row that is more than half dark. That is the table's bottom
            // border.
            while (y > 0 && darkIn(y) < image.width() / 2)
                --y;
            const int edge = y;
            y -= 2; // the edge's own thickness
            // Moves up past blank rows to the first row with at least 12 dark pixels, which is the
            // last line of text.
            while (y > 0 && darkIn(y) < 12)
                --y;
            // Fewer than 8 pixels between text and border means the row was not stretched into an
            // empty box.
            EXPECT_LT(edge - y, 8) << "page " << page + 1 << ": " << edge - y
                                   << " px between the last row's text and its edge";
        }
    }
}
