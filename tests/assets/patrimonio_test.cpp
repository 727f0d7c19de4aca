/*
 * Drives the property-register screen and its F2 search dialog end to end against a test database.
 * Each test checks what reaches the database, which messages appear and what gets printed. The
 * fixture seeds four items, the first with three generated PNG photos, opens the screen's query on
 * them and shows the screen. Tests then act through menu actions, key clicks and mouse clicks.
 * Modal dialogs are caught by name through `modal`: the report preview is recorded into `printed`,
 * and `busca` runs test code inside the search dialog. File choices and prompts are answered from
 * `messages->answers`, which must be queued before the click that asks.
 */
#include "assets/buscaPatrimonio.h"
#include "assets/patrimonio.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTest>

namespace {

// Fixture for the property screen. On top of a connected screen test it adds the seeded rows, the
// open query, the screen, the generated photos and a temporary folder for files handed to the file
// chooser.
class PatrimonioTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first. If it failed fatally, the early return keeps the inserts and
        // the screen from being built on it.
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // Prints land in this preview handler unless a test registers its own. It keeps the
        // report's text in `printed`, one entry per print. When an environment variable names a
        // folder, it also exports the report there as a PDF. It returns 0 as the dialog's result.
        modal->on(QStringLiteral("frxPreview"), [this](QDialog *) {
            printed << dt2->Report1->text();
            const QString dir = qEnvironmentVariable("OVELIO_SHOT_DIR");
            if (!dir.isEmpty())
                dt2->Report1->exportPdf(dir + QStringLiteral("/relaPatrimonio.pdf"));
            return 0;
        });
        // Three noisy images of different sizes give three distinct PNGs. `foto` keeps them so the
        // stored columns can be compared byte for byte later.
        foto[0] = testsupport::pngOf(testsupport::noisyImage(30, 20));
        foto[1] = testsupport::pngOf(testsupport::noisyImage(20, 30));
        foto[2] = testsupport::pngOf(testsupport::noisyImage(25, 25));
        church.execute(QStringLiteral(
                           "INSERT INTO patrimonio (cod_patri, descriminacao, dataCompra, qtd, valorUnit, valorTotal, valorAtual, "
                           "registro, estado_material, localizacao, tipoMaterial, foto1, foto2, foto3) VALUES "
                           "(1, 'CADEIRA PLÁSTICA', '2020-02-10', 100, 35, 3500, 2800, 'PAT-0001', 'UTILIZÁVEL', 'TEMPLO', "
                           "'PERMANENTE', :f1, :f2, :f3), "
                           "(2, 'CADEIRA ESTOFADA', '2021-05-03', 10, 250.5, 2505, 2000, 'PAT-0002', 'NOVO', 'GABINETE', "
                           "'PERMANENTE', NULL, NULL, NULL), "
                           "(3, 'MESA DE MADEIRA', '2015-08-20', 2, 800, 1600, 900, 'PAT-0003', 'NECESSITA REFORMA', 'SALA 2', "
                           "'PERMANENTE', NULL, NULL, NULL), "
                           "(4, 'ARMÁRIO \"GRANDE\" \\\\ AÇO', NULL, 1, 1200, 1200, 1000, 'PAT-0004', 'UTILIZÁVEL', 'DEPÓSITO', "
                           "'PERMANENTE', NULL, NULL, NULL)"),
                       {{QStringLiteral("f1"), foto[0]}, {QStringLiteral("f2"), foto[1]}, {QStringLiteral("f3"), foto[2]}});
        // The screen's query lists every item before the screen is created and shown.
        db::Dataset *q = dmQ->zqPatrimonio;
        q->sql() = QStringList{QStringLiteral("select * from patrimonio")};
        q->open();
        fm_patrimonio = new Tfm_patrimonio;
        fm_patrimonio->show();
    }

    void TearDown() override
    {
        delete fm_patrimonio;
        delete fmBuscaPatrimonio;
        ScreenTest::TearDown();
    }

    // F2, then the search dialog driven by `inside`.
    void busca(const std::function<void(TfmBuscaPatrimonio *)> &inside)
    {
        // The handler is registered before F2 is pressed because the dialog opens inside that key
        // click. It shows the dialog so typing and visibility checks work, then runs the test's
        // code. It closes the dialog if that code left it open. A failing ASSERT inside `inside`
        // only leaves that lambda, so the close still happens.
        modal->on(QStringLiteral("fmBuscaPatrimonio"), [inside](QDialog *d) {
            d->show();
            inside(static_cast<TfmBuscaPatrimonio *>(d));
            if (d->isVisible())
                d->close();
            return 0;
        });
        QTest::keyClick(fm_patrimonio, Qt::Key_F2);
    }

    // Descriptions in the current row order of the screen's query.
    static QStringList itens() { return testsupport::columnOf(dmQ->zqPatrimonio, "descriminacao"); }

    QString arquivo(const QByteArray &bytes)
    {
        // A running counter names the files f1.png, f2.png and so on, so a later choice never
        // overwrites a file an earlier step queued.
        const QString path = dir.filePath(QStringLiteral("f%1.png").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QByteArray guardada(int item, int n)
    {
        // Reads photo column `n` (1 to 3) of item `item` straight from the database rather than
        // through the screen's query, so it shows what was actually stored. The item must exist.
        return church.query(QStringLiteral("SELECT foto%1 FROM patrimonio WHERE cod_patri = %2").arg(n).arg(item)).rows[0][0].toByteArray();
    }

    // The three photos seeded on item 1, in column order.
    QByteArray foto[3];
    QTemporaryDir dir;
    // Number of files written by arquivo, used for their names.
    int files = 0;
    // Report text of each print, in order.
    QStringList printed;
};

TEST_F(PatrimonioTest, ASearchThenPrintsOnlyWhatItFound)
{
    // A search for "cad" keeps items 1 and 2 on the screen, and printing lists just those. 3500 +
    // 2505 gives the R$ 6.005,00 total, while MESA DE MADEIRA stays out.
    busca([](TfmBuscaPatrimonio *b) {
        EXPECT_FALSE(dmQ->zqPatrimonio->active()); // the screen behind goes blank
        QTest::keyClicks(b->Edit1, QStringLiteral("cad"));
        // The edit upper-cases text as it is typed.
        EXPECT_EQ(b->Edit1->text(), QStringLiteral("CAD"));
        QTest::keyClick(b->Edit1, Qt::Key_Return);
        ASSERT_EQ(dmQ->zqPatrimonio->recordCount(), 2);
        // Rows count from 0, so row 1 is CADEIRA ESTOFADA. The double click makes it the screen's
        // current item and closes the dialog.
        dmQ->zqPatrimonio->moveTo(1);
        b->DBGrid1DblClick();
        EXPECT_FALSE(b->isVisible());
    });
    EXPECT_EQ(itens(), QStringList({"CADEIRA PLÁSTICA", "CADEIRA ESTOFADA"}));
    EXPECT_EQ(fm_patrimonio->DBEdit2->text(), QStringLiteral("CADEIRA ESTOFADA"));
    fm_patrimonio->Imprimir1->trigger();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("CADEIRA PLÁSTICA")));
    EXPECT_FALSE(printed[0].contains(QStringLiteral("MESA DE MADEIRA")));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("R$ 3.500,00")));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("R$ 6.005,00"))) << printed[0].toStdString(); // the listed total

    // A saved item stays shown while the search's rows are on screen.
    fm_patrimonio->Inserir1->trigger();
    testsupport::typeInto(fm_patrimonio->DBEdit2, QStringLiteral("mesa nova"));
    // Typed in lower case, stored in upper case. After saving, the screen is out of edit mode and
    // still shows the new item.
    fm_patrimonio->Salvar1->trigger();
    EXPECT_FALSE(fm_patrimonio->editing());
    EXPECT_EQ(fm_patrimonio->DBEdit2->text(), QStringLiteral("MESA NOVA"));
    // Exactly one matching row, so the save did not write the item twice.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM patrimonio WHERE descriminacao = 'MESA NOVA'")), 1);
}

TEST_F(PatrimonioTest, TheSearchTakesTheTextAsTyped)
{
    // Each case pairs typed text with the descriptions expected afterwards and the single message
    // expected, or none.
    struct Case
    {
        const char *texto;
        QStringList achados;
        const char *mensagem;
    };
    // Quotes, a backslash, percent signs and SQL-like text are matched as plain characters. The
    // first two find the cabinet; the next two find nothing. Two characters are refused with a
    // message.
    const Case cases[] = {
        {"\"GRANDE\"", {"ARMÁRIO \"GRANDE\" \\ AÇO"}, nullptr},
        {"\\ A", {"ARMÁRIO \"GRANDE\" \\ AÇO"}, nullptr},
        {"%%%", {}, nullptr},
        {"') OR ('1'='1", {}, nullptr},
        {"ME", {}, "Preencha Pelo Menos 3 Caracteres Para a Busca!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.texto);
        // Messages are cleared per case so each comparison sees only that case's messages.
        messages->records.clear();
        busca([&](TfmBuscaPatrimonio *b) {
            QTest::keyClicks(b->Edit1, QString::fromUtf8(c.texto));
            b->BitBtn1->click();
        });
        EXPECT_EQ(itens(), c.achados);
        EXPECT_EQ(messages->texts(), c.mensagem ? QStringList({QString::fromUtf8(c.mensagem)}) : QStringList());
    }
    // Closed without a search: the screen stays blank.
    busca([](TfmBuscaPatrimonio *) {});
    EXPECT_FALSE(dmQ->zqPatrimonio->active());
    EXPECT_TRUE(fm_patrimonio->DBEdit2->text().isEmpty());
}

TEST_F(PatrimonioTest, InsertEditDeleteAndF2WhileTyping)
{
    // Inserts, edits and deletes one item through the menu actions, checking each step against the
    // database.
    fm_patrimonio->Inserir1->trigger();
    testsupport::typeInto(fm_patrimonio->DBEdit2, QStringLiteral("projetor"));
    testsupport::typeInto(fm_patrimonio->DBEdit3, QStringLiteral("15/03/2024"));
    testsupport::typeInto(fm_patrimonio->DBEdit6, QStringLiteral("1"));
    // The date typed day first comes back as 2024-03-15. "3200,50", written with a decimal comma,
    // reads back as 3200.5 in valorTotal.
    testsupport::typeInto(fm_patrimonio->DBEdit8, QStringLiteral("3200,50"));
    // F2 while typing does nothing: what was typed stays.
    modal->shown.clear();
    // F2 in an edit during insertion opens no dialog. modal->shown stays empty, the record is
    // still in edit mode and the typed description is intact.
    QTest::keyClick(fm_patrimonio->DBEdit2, Qt::Key_F2);
    EXPECT_TRUE(modal->shown.isEmpty());
    EXPECT_TRUE(fm_patrimonio->editing());
    EXPECT_EQ(fm_patrimonio->DBEdit2->text(), QStringLiteral("PROJETOR"));
    fm_patrimonio->Salvar1->trigger();
    const db::Result r = church.query(QStringLiteral("SELECT dataCompra, qtd, valorTotal FROM patrimonio WHERE descriminacao = 'PROJETOR'"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toDate(), QDate(2024, 3, 15));
    EXPECT_EQ(r.rows[0][2].toDouble(), 3200.5);

    // Editing the saved item: the text typed in DBEdit12 is stored upper-cased in localizacao.
    fm_patrimonio->Editar1->trigger();
    testsupport::typeInto(fm_patrimonio->DBEdit12, QStringLiteral("sala de som"));
    fm_patrimonio->Salvar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM patrimonio WHERE localizacao = 'SALA DE SOM'")), 1);

    messages->records.clear();
    // Deleting the current item, the one just saved, removes its row and ends with the success
    // message.
    fm_patrimonio->Excluir1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM patrimonio WHERE descriminacao = 'PROJETOR'")), 0);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Registro Excluído c/ Sucesso!!"));
}

TEST_F(PatrimonioTest, PhotosAreStoredOneByOne)
{
    // While inserting: refused, no dialog.
    fm_patrimonio->Inserir1->trigger();
    messages->records.clear();
    // Clicking a photo box while inserting gives the refusal and no file chooser. Cancelar1 then
    // ends the insertion.
    QTest::mouseClick(fm_patrimonio->ft1, Qt::LeftButton);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Salve os Dados Antes de Inserir as Fotos!")}));
    fm_patrimonio->Cancelar1->trigger();

    // The first item (with three photos): the second photo changes alone.
    dmQ->zqPatrimonio->locate(QStringLiteral("cod_patri"), 1);
    QByteArray exato = testsupport::pngOf(testsupport::noisyImage(40, 40));
    // The PNG is padded with zero bytes to exactly 100000. This file is accepted and the
    // 100001-byte copy below is refused, so the limit includes 100000.
    exato.append(QByteArray(100000 - exato.size(), '\0')); // a picture of exactly 100000 bytes
    messages->records.clear();
    // The queued path answers the file chooser opened by the next click.
    messages->answers << arquivo(exato);
    QTest::mouseClick(fm_patrimonio->ft2, Qt::LeftButton);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("2ª Foto Salva!"));
    // Only column 2 changed; columns 1 and 3 still hold the seeded photos.
    EXPECT_EQ(guardada(1, 2), exato);
    EXPECT_EQ(guardada(1, 1), foto[0]);
    EXPECT_EQ(guardada(1, 3), foto[2]);
    EXPECT_TRUE(fm_patrimonio->ft2->hasPicture());

    // One byte more: refused, nothing stored.
    messages->records.clear();
    messages->answers << arquivo(exato + QByteArray(1, '\0'));
    QTest::mouseClick(fm_patrimonio->ft3, Qt::LeftButton);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("O arquivo não pode ser maior que 100KB!"));
    EXPECT_EQ(guardada(1, 3), foto[2]);

    // Cancelled: nothing, not a word. Not a picture: refused.
    messages->records.clear();
    // No answer is queued, so the chooser returns nothing. The single record is the chooser
    // itself, and no message follows.
    QTest::mouseClick(fm_patrimonio->ft3, Qt::LeftButton);
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::ChooseFile);
    messages->answers << arquivo(QByteArray("not a picture at all"));
    QTest::mouseClick(fm_patrimonio->ft3, Qt::LeftButton);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("O arquivo escolhido não é uma imagem."));
    EXPECT_EQ(guardada(1, 3), foto[2]);

    // The server refusing the write: told with its kind, nothing pending.
    dmConn->zConnR.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("UPDATE")); });
    messages->records.clear();
    messages->answers << arquivo(foto[0]);
    QTest::mouseClick(fm_patrimonio->ft3, Qt::LeftButton);
    dmConn->zConnR.setFaultHook({});
    // The message starts with the screen's text and a carriage return, then the server's error.
    // The dataset keeps no pending update and leaves edit mode, and column 3 is untouched.
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Erro ao Salvar a Foto no Banco!\r"))) << messages->texts().last().toStdString();
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("erro de banco de dados 2013")));
    EXPECT_FALSE(dmQ->zqPatrimonio->updatesPending());
    EXPECT_FALSE(fm_patrimonio->editing());
    EXPECT_EQ(guardada(1, 3), foto[2]);
}

TEST_F(PatrimonioTest, TheDemoPropertyPrints)
{
    // Loads the demo data and replaces the items with the 12 demo ones. The print is checked for
    // the R$ 34.390,00 total and for the page where the item table ends.
    applyScript("/db/demo.sql"); // the church's heading too: the list's last row ends at the first page's foot
    church.execute(QStringLiteral("DELETE FROM patrimonio"));
    applyScript("/db/demo-patrimonio.sql");
    // Refreshed so the screen and the print see the script's rows.
    dmQ->zqPatrimonio->refresh();
    EXPECT_EQ(dmQ->zqPatrimonio->recordCount(), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM patrimonio WHERE foto1 IS NOT NULL")), 3);
    // PAT-0003 has a first photo and no second one, and the screen's picture boxes follow that.
    dmQ->zqPatrimonio->locate(QStringLiteral("registro"), QStringLiteral("PAT-0003"));
    EXPECT_TRUE(fm_patrimonio->ft1->hasPicture());
    EXPECT_FALSE(fm_patrimonio->ft2->hasPicture());
    const QString dir = qEnvironmentVariable("OVELIO_SHOT_DIR");
    if (!dir.isEmpty())
        fm_patrimonio->grab().save(dir + QStringLiteral("/patrimonio.png"));
    fm_patrimonio->Imprimir1->trigger();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("R$ 34.390,00"))) << printed[0].toStdString();
    // No page holds the repeated header over an empty row: the table ends on
    // the page of its last row.
    QTextDocument *doc = dt2->Report1->document();
    // A position's page is its y divided by the page height, cut to an integer. With a page of
    // 1000 and the last row at 1850, the row sits on page index 1. A table bottom at 2010 would
    // give index 2: a page holding only the repeated heading.
    const qreal page = doc->pageSize().height();
    QTextTable *table = nullptr;
    // Of the root frame's child frames, the last table with a header row is kept as the item list.
    for (QTextFrame *frame : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(frame); t && t->format().headerRowCount() > 0)
            table = t;
    ASSERT_NE(table, nullptr);
    // The first cell of the last row gives the block whose top marks where that row starts.
    const QTextBlock last = table->cellAt(table->rows() - 1, 0).firstCursorPosition().block();
    const qreal lastRow = doc->documentLayout()->blockBoundingRect(last).top();
    const qreal end = doc->documentLayout()->frameBoundingRect(table).bottom();
    EXPECT_EQ(int(end / page), int(lastRow / page)) << "the table's end on page " << int(end / page) + 1;
}

} // namespace


namespace {

// However many items the list holds, its last page is never the totals
// alone: they are the table's last row, under its repeated heading.
TEST_F(PatrimonioTest, TheTotalsNeverStandAloneOnTheLastPage)
{
    // The PDF is written to this test's own temporary folder.
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("lista.pdf"));
    QString ultima;
    int paginas = 0;
    // This test registers its own preview handler. It exports the report to the PDF, notes the
    // page count and runs pdftotext on the last page alone, keeping that page's text. The -f and
    // -l options both name that page, and "-" sends output to stdout. pdftotext must be on the
    // path, or the captured text stays empty.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        dt2->Report1->exportPdf(pdf);
        paginas = dt2->Report1->pageCount();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(paginas), QStringLiteral("-l"),
                                              QString::number(paginas), pdf, QStringLiteral("-")});
        p.waitForFinished(30000);
        ultima = QString::fromUtf8(p.readAllStandardOutput());
        return 0;
    });
    int maisDeUma = 0;
    // Each pass adds one item, so pass n lists n items: the four seeded plus ITEM 5 to ITEM n. The
    // query is reopened so the print sees the new row. Single-page lists are skipped, and more
    // than ten multi-page lists must have been checked.
    for (int n = 5; n <= 60; ++n) {
        church.execute(QStringLiteral("INSERT INTO patrimonio (descriminacao, qtd, valorUnit, valorTotal, valorAtual) "
                                      "VALUES ('ITEM %1', 1, 10, 10, 9)").arg(n));
        db::Dataset *q = dmQ->zqPatrimonio;
        q->close();
        q->open();
        fm_patrimonio->Imprimir1->trigger();
        if (paginas < 2)
            continue;
        ++maisDeUma;
        SCOPED_TRACE(n);
        EXPECT_TRUE(ultima.contains(QStringLiteral("Discriminação"))) << ultima.toStdString(); // the heading, repeated
        EXPECT_TRUE(ultima.contains(QStringLiteral("Itens listados"))) << ultima.toStdString();
    }
    EXPECT_GT(maisDeUma, 10);
}

} // namespace
