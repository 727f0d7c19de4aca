/*
 * Drives the membership-card screen end to end against a seeded database: eleven active members
 * and a few special ones are listed, and printing is answered by a preview handler that exports a
 * PDF. Command-line PDF tools read that file back as word positions, an image list and a rendered
 * page. The layout checks compare those readings with an A4 sheet holding a 2 by 5 grid of 85.6 by
 * 54 mm cards, centred, with crop marks around the block. A second test covers choosing members
 * one at a time or by a report criterion.
 */
#include "data/dm2.h"
#include "data/dmQry.h"
#include "db/dataset.h"
#include "report/report.h"
#include "reports/carteiras.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Waits up to one minute. A timeout or a non-zero exit records a non-fatal failure with the error
// output and returns an empty string, so callers then find no words, images or lines.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One word from pdftotext's bounding-box output: the 1-based page it is on, its top-left corner in
// millimetres, and its text.
struct Palavra
{
    int pagina;
    double xMm, yMm;
    QString texto;
};

// Millimetres per PDF point (1/72 inch), about 0.3528, so an A4 width of 595.28 points comes to
// 210 mm.
constexpr double mmPorPonto = 25.4 / 72.0;

// Every word of the PDF with its top-left corner in millimetres.
QList<Palavra> palavras(const QString &pdf, QSizeF *paginaMm = nullptr)
{
    // With -bbox and "-" pdftotext writes an HTML-like listing to standard output. Each page and
    // word tag is matched on its own line, so the loop needs one tag per line.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<Palavra> out;
    int pagina = 0;
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    for (const QString &line : html.split(u'\n')) {
        if (const auto m = page.match(line); m.hasMatch()) {
            // Each page tag raises the count before that page's words, so the first page's words
            // get 1; with several pages, paginaMm ends up holding the last page's size.
            ++pagina;
            if (paginaMm)
                *paginaMm = QSizeF(m.captured(1).toDouble() * mmPorPonto, m.captured(2).toDouble() * mmPorPonto);
        } else if (const auto w = word.match(line); w.hasMatch()) {
            out.append({pagina, w.captured(1).toDouble() * mmPorPonto, w.captured(2).toDouble() * mmPorPonto, w.captured(3)});
        }
    }
    return out;
}

// SetUp seeds members, a teacher, the church name and photos. abreTela opens a screen kept in
// fm_carteiras for TearDown to delete, and imprimePdf prints it into the per-test temporary
// directory.
class CarteirasTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // A fatal failure in the base SetUp stops here, before any insert.
        if (HasFatalFailure())
            return;
        // Eleven active members (one card over a sheet), one inactive, one a teacher, one with a photo.
        QStringList rows;
        // i runs 1..11, giving codes 601..611, names MEMBRO 01..MEMBRO 11 zero-padded to two
        // digits, odd i female, and arrival on 1 March of 2011..2021; i = 1 gives (601, 'MEMBRO
        // 01', 'Ativo', 'F', '2011-03-01').
        for (int i = 1; i <= 11; ++i)
            rows << QStringLiteral("(%1, 'MEMBRO %2', 'Ativo', '%3', '20%4-03-01')")
                        .arg(600 + i)
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                        .arg(10 + i);
        // Inactive, so the card listing must leave it out.
        rows << QStringLiteral("(650, 'SAIU DA IGREJA', 'Inativo', 'F', NULL)");
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, situacao, sexo, dt_chegada) VALUES ") +
                       rows.join(QStringLiteral(", ")));
        // Member 603 as a teacher supplies the post line checked on the first sheet.
        church.execute(QStringLiteral("INSERT INTO professores (situacao, cod_mem) VALUES ('EF', 603)"));
        // execute returns the affected row count; when the update reports none, a config row
        // carrying the name is inserted instead.
        if (church.execute(QStringLiteral("UPDATE config SET nomeIgreja = 'IGREJA DA ESPERANÇA'")) == 0)
            church.execute(QStringLiteral("INSERT INTO config (nomeIgreja) VALUES ('IGREJA DA ESPERANÇA')"));
        // A 40 x 50 picture whose size lets the image listing below tell it apart; 605 gets it
        // with consent.
        QImage foto(40, 50, QImage::Format_RGB32);
        foto.fill(Qt::red);
        church.execute(QStringLiteral("UPDATE membros SET foto = :f, consente_foto = 1 WHERE cod_mem = 605"),
                       {{QStringLiteral("f"), testsupport::pngOf(foto)}});
        // A photo its member did not allow on a card.
        church.execute(QStringLiteral("UPDATE membros SET foto = :f WHERE cod_mem = 606"),
                       {{QStringLiteral("f"), testsupport::pngOf(foto)}});
    }

    void TearDown() override
    {
        delete fm_carteiras;
        ScreenTest::TearDown();
    }

    Tfm_carteiras *abreTela()
    {
        fm_carteiras = new Tfm_carteiras;
        fm_carteiras->show();
        return fm_carteiras;
    }

    // Printed to a PDF from the preview, as a person exports it.
    QString imprimePdf(Tfm_carteiras *s)
    {
        const QString file = dir.filePath(QStringLiteral("carteiras.pdf"));
        // Registered before the click so the handler is in place when the preview opens, and it
        // exports the loaded report to the file from inside that dialog.
        modal->on(QStringLiteral("frxPreview"), [file](QDialog *) {
            dt2->Report1->exportPdf(file);
            return 0;
        });
        s->BitBtnImprimir->click();
        return file;
    }

    // Per-test directory holding the PDF and the rendered page.
    QTemporaryDir dir;
};

TEST_F(CarteirasTest, TenCardsASheetAtTheirPlacesWithCropMarks)
{
    Tfm_carteiras *s = abreTela();
    // All active members at once, by name.
    EXPECT_EQ(s->lista()->recordCount(), 11);
    EXPECT_EQ(s->LabelTotal->text(), QStringLiteral("Carteiras a imprimir: 11"));
    // Validity set to 31 December of next year, the date the card text must show.
    s->DateValidade->setDate(QDate(QDate::currentDate().year() + 1, 12, 31));
    const QString pdf = imprimePdf(s);
    // Eleven cards at ten a sheet take two pages.
    EXPECT_EQ(dt2->Report1->pageCount(), 2);
    EXPECT_EQ(dt2->Report1->proposedPdfName(),
              QStringLiteral("carteiras_%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

    QSizeF pagina;
    const QList<Palavra> todas = palavras(pdf, &pagina);
    // A4 within 0.2 mm.
    EXPECT_NEAR(pagina.width(), 210.0, 0.2);
    EXPECT_NEAR(pagina.height(), 297.0, 0.2);
    // Each card's "Código:" sits at the same place inside the card: the
    // cards' corners are 2 x 5 places of 85.6 x 54 mm, centred on the sheet.
    QList<Palavra> codigos;
    for (const Palavra &p : todas)
        if (p.texto == QStringLiteral("Código:"))
            codigos << p;
    ASSERT_EQ(codigos.size(), 11);
    for (int i = 0; i < codigos.size(); ++i) {
        SCOPED_TRACE(i);
        // Card i goes to place i % 10 on page i / 10 + 1, filled two to a row.
        const int lugar = i % 10;
        EXPECT_EQ(codigos[i].pagina, i / 10 + 1);
        // Left margin (210 - 2 x 85.6) / 2 = 19.4 mm and top margin (297 - 5 x 54) / 2 = 13.5 mm,
        // plus the label's offset of 27.5 x 24 mm inside its card. For i = 3, column 1 and row 1
        // give x = 19.4 + 85.6 + 27.5 = 132.5 and y = 13.5 + 54 + 24 = 91.5.
        const double x = 19.4 + (lugar % 2) * 85.6 + 27.5;
        const double y = 13.5 + (lugar / 2) * 54.0 + 24.0;
        EXPECT_NEAR(codigos[i].xMm, x, 0.5);
        EXPECT_NEAR(codigos[i].yMm, y, 1.5);
    }
    // The card's texts: church, name, code, arrival, post, validity.
    QStringList pagina1;
    for (const Palavra &p : todas)
        if (p.pagina == 1)
            pagina1 << p.texto;
    // Joining the page's words with spaces lets multi-word texts, such as a name with its label,
    // be matched as phrases.
    const QString texto = pagina1.join(u' ');
    for (const QString &esperado :
         {QStringLiteral("IGREJA DA ESPERANÇA"), QStringLiteral("CARTEIRA DE MEMBRO"), QStringLiteral("MEMBRO 01"),
          QStringLiteral("Código: 601"), QStringLiteral("Membro desde: 01/03/2011"),
          QStringLiteral("Função: PROFESSOR(A) DA EBD"),
          QStringLiteral("Válida até: 31/12/%1").arg(QDate::currentDate().year() + 1)})
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n" << texto.toStdString();
    // The inactive member has no card.
    EXPECT_FALSE(texto.contains(QStringLiteral("SAIU DA IGREJA")));

    // A picture on every card: the member's own, the placeholder for the others.
    const QString imagens = run(QStringLiteral("pdfimages"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                               QStringLiteral("1"), QStringLiteral("-list"), pdf});
    // Keeps only listing rows whose type column is image, dropping the header and rows of other
    // types.
    const QStringList linhas = imagens.split(u'\n').filter(QRegularExpression(QStringLiteral("\\simage\\s")));
    // Ten cards on page 1, one picture each.
    EXPECT_EQ(linhas.size(), 10) << imagens.toStdString();
    // Only one page-1 image has the 40 x 50 size of the stored photo, 605's, although 606 stores
    // the same picture.
    EXPECT_EQ(linhas.filter(QRegularExpression(QStringLiteral("^\\s*1\\s+\\d+\\s+image\\s+40\\s+50\\s"))).size(), 1)
        << imagens.toStdString() << "606's photo is not allowed on a card";
    // Of 605 (photo and consent), 606 (photo only) and 607 (no photo), only 605 is returned.
    EXPECT_EQ(carteiras::fotosAutorizadas(church, {605, 606, 607}).keys(), QList<int>{605});
    // Row 5 of the name-ordered list is MEMBRO 06, whose photo column shows the no-consent text.
    EXPECT_EQ(s->lista()->valueAt(5, s->lista()->fieldIndex(QStringLiteral("foto"))).toString(), QStringLiteral("SEM AUTORIZAÇÃO"));

    // The crop marks, read off the printed sheet: dark where each cut line is
    // carried past the block, blank beside it.
    const QString png = dir.filePath(QStringLiteral("folha"));
    // Page 1 rendered at 200 dpi in grey. -singlefile writes folha.png without a page-number
    // suffix, which the next line relies on.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), pdf, png});
    const QImage folha(png + QStringLiteral(".png"));
    ASSERT_FALSE(folha.isNull());
    // Pixels per millimetre, 200 / 25.4 ≈ 7.87, so 19.4 mm falls on pixel 152.
    const double px = 200 / 25.4;
    // Dark means a grey level under half scale.
    auto escuro = [&](double xMm, double yMm) { return qGray(folha.pixel(int(xMm * px), int(yMm * px))) < 128; };
    // The three vertical cut lines are both outer edges, 19.4 and 19.4 + 2 x 85.6 = 190.6, and the
    // middle at 105. Each is checked 4.5 mm beyond the block's top edge (13.5) and bottom edge
    // (13.5 + 5 x 54 = 283.5), and 1.5 mm beside it must be blank.
    for (const double x : {19.4, 105.0, 190.6}) {
        EXPECT_TRUE(escuro(x, 13.5 - 4.5)) << x;  // above the block
        EXPECT_TRUE(escuro(x, 283.5 + 4.5)) << x; // below it
        EXPECT_FALSE(escuro(x + 1.5, 13.5 - 4.5)) << x;
    }
    // The six horizontal cut lines, at 13.5 + k x 54 for k = 0..5, are checked 4.5 mm outside the
    // left and right edges; 1.5 mm below each must be blank.
    for (int k = 0; k <= 5; ++k) {
        const double y = 13.5 + k * 54.0;
        EXPECT_TRUE(escuro(19.4 - 4.5, y)) << y;
        EXPECT_TRUE(escuro(190.6 + 4.5, y)) << y;
        EXPECT_FALSE(escuro(19.4 - 4.5, y + 1.5)) << y;
    }
}

TEST_F(CarteirasTest, MembersChosenOneByOneOrByTheReportsCriteria)
{
    Tfm_carteiras *s = abreTela();
    // F2 turns to one by one: each pick joins the list, a double-click takes it off.
    pickMember(s, QStringLiteral("MEMBRO 04"));
    EXPECT_TRUE(s->RadioUmAUm->isChecked());
    pickMember(s, QStringLiteral("MEMBRO 02"));
    // Picking MEMBRO 04 again leaves a single row for it.
    pickMember(s, QStringLiteral("MEMBRO 04"));
    EXPECT_EQ(testsupport::columnOf(s->lista(), "nomec"), QStringList({"MEMBRO 02", "MEMBRO 04"}));
    pickMember(s, QStringLiteral("MEMBRO 09"), false); // closed without a pick: nothing joins
    EXPECT_EQ(s->lista()->recordCount(), 2);
    // The double-click removes the current row, so the row to drop is located first.
    s->lista()->locate(QStringLiteral("nomec"), QStringLiteral("MEMBRO 02"));
    s->DBGrid1DblClick();
    EXPECT_EQ(testsupport::columnOf(s->lista(), "nomec"), QStringList({"MEMBRO 04"}));

    // By a criterion of the member reports, its typed text a value.
    s->RadioCriterio->click();
    s->ComboCriterio->setCurrentIndex(s->ComboCriterio->findData(QStringLiteral("SEXO")));
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
    // signal is emitted by hand for the screen to react as to a pick.
    Q_EMIT s->ComboCriterio->activated(s->ComboCriterio->currentIndex());
    EXPECT_TRUE(s->EditTexto->isVisible());
    // Cleared so the check below sees only this click's message.
    messages->records.clear();
    s->BitBtnListar->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preencha algum critério no campo!")}));
    s->EditTexto->setText(QStringLiteral("M"));
    s->BitBtnListar->click();
    EXPECT_EQ(testsupport::columnOf(s->lista(), "nomec"),
              QStringList({"MEMBRO 02", "MEMBRO 04", "MEMBRO 06", "MEMBRO 08", "MEMBRO 10"}));
    // A quote-laden text lists nothing, because it is compared as a value and not joined into the
    // statement.
    s->EditTexto->setText(QStringLiteral("' OR '1'='1"));
    s->BitBtnListar->click();
    EXPECT_EQ(s->lista()->recordCount(), 0);

    // Nothing listed: nothing printed.
    messages->records.clear();
    // With an empty list no preview dialog may appear.
    modal->shown.clear();
    s->BitBtnImprimir->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    EXPECT_TRUE(modal->shown.isEmpty());
}

} // namespace
