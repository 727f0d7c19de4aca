/*
 * Drives the expense screen Tfm_desp through its menu actions, keys and mouse over a database
 * seeded with two companies and two active expenses, then checks the messages recorded, the state
 * of zqDespesas and the rows stored. Before each screen is created, the fixture reloads zqDespesas
 * with its active-expenses query and stubs the company search dialog, so every test starts from
 * the same list. Answers to the screen's questions and file dialogs are queued in
 * messages->answers before the action that asks. The tests cover the save checks, closed-month
 * locks, receipt images from a file and from the clipboard, an image pasted during an unsaved
 * insert, and the two-decimal limit on the amount.
 */
#include "data/dmQry.h"
#include "finance/despesa.h"
#include "finance/financetest.h"
#include "members/buscaEmpresa.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

using db::Dataset;

namespace {

// Each test gets a fresh screen over freshly seeded rows; dir holds the PNG files made for the
// image tests and removes them when the fixture is destroyed.
class DespesaTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // Stops when the base setup already failed fatally, since the inserts below need its
        // database.
        if (HasFatalFailure())
            return;
        // These two names are what the company search can find; a search for "PADARIA" finds only
        // PADARIA SÃO JOSÉ.
        church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('ELÉTRICA PAULISTA LTDA'), ('PADARIA SÃO JOSÉ')"));
        // One active expense in March and one in April 2024, so a test can close March and leave
        // April open; tests also move to these rows with locate on their dates.
        church.execute(QStringLiteral("INSERT INTO despesa (data, empresa, despesa, descriminacao, finalidade, departamento, "
                                      "dataLancamento, sit) VALUES "
                                      "('2024-03-05', 'ELÉTRICA PAULISTA LTDA', 380, 'CONTA DE ENERGIA', 'ENERGIA ELÉTRICA', "
                                      "'ADMINISTRAÇÃO', '2024-03-05', 'A'), "
                                      "('2024-04-05', 'ELÉTRICA PAULISTA LTDA', 390, 'CONTA DE ENERGIA', 'ENERGIA ELÉTRICA', "
                                      "'ADMINISTRAÇÃO', '2024-04-05', 'A')"));
        // Loaded before the screen is created, so it opens over the active-expense list.
        load();
        // Registered before the screen exists because Inserir opens the search; a test that wants
        // a pick calls pickCompany again before triggering Inserir.
        pickCompany(QString()); // by default the search closes without a pick
        fm_desp = new Tfm_desp;
        fm_desp->show();
    }

    void TearDown() override
    {
        delete fm_desp;
        // Cleared so that an image one test puts on the clipboard is not pasted in the next.
        QGuiApplication::clipboard()->clear();
        FinanceTest::TearDown();
    }

    // Closes zqDespesas, gives it a query of active rows (sit "A") ordered by date, and reopens
    // it, so whatever query or position an earlier test left is discarded.
    void load()
    {
        Dataset *q = dmQ->zqDespesas;
        q->close();
        q->sql() = QStringList{QStringLiteral("SELECT cod_desp, despesa.data, empresa, qtd, valorUn, despesa, descriminacao, "),
                               QStringLiteral("finalidade, departamento, dataLancamento, sit, nfScan, cod_conta, cod_forma, cod_fundo, estorno_de "),
                               QStringLiteral("FROM despesa WHERE sit= \"A\" order by data")};
        q->open();
    }

    // What the company search does when Inserir opens it: a pick of the first company found, or none.
    void pickCompany(const QString &text)
    {
        // Replaces the dialog's modal run: it types the text, presses Return to search, then
        // clicks and double-clicks the first grid cell as a person would; an empty text only shows
        // and closes it. It returns 0 as the dialog result.
        modal->on(QStringLiteral("fm_buscaEmpresa"), [text](QDialog *d) {
            auto *s = static_cast<Tfm_buscaEmpresa *>(d);
            d->show();
            if (!text.isEmpty()) {
                s->Edit1->setText(text);
                QTest::keyClick(s->Edit1, Qt::Key_Return);
                // Row 0, column 0 holds the first company found; with "PADARIA" that is PADARIA
                // SÃO JOSÉ.
                const QRect r = s->DBGrid1->visualRect(s->DBGrid1->model()->index(0, 0));
                QTest::mouseClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
            }
            d->close();
            return 0;
        });
    }

    void choose(ui::DBComboBox *list, const QString &text)
    {
        // findText returns -1 for a missing text, which clears the combo, while the signal below
        // still carries the text.
        list->setCurrentIndex(list->findText(text));
        // Emitted by hand because Qt raises textActivated only on a user's choice, not on
        // setCurrentIndex.
        Q_EMIT list->textActivated(text);
    }

    // A PNG file of exactly this many bytes (the picture, then padding after its end).
    QString pngFile(qsizetype bytes)
    {
        // A 40×40 noisy image encoded as PNG; the EXPECT_LE guards that the encoded picture fits
        // in the size asked, since the padding count below would otherwise be negative.
        QByteArray png = testsupport::pngOf(testsupport::noisyImage(40, 40));
        EXPECT_LE(png.size(), bytes);
        // Zero bytes after the PNG's end make the size exact while the picture stays readable,
        // e.g. 150001 bytes to fall one byte over the limit the image test checks.
        png.append(QByteArray(bytes - png.size(), '\0'));
        // The size is in the file name, so each size written in one test gets its own file.
        const QString path = dir.filePath(QStringLiteral("nf%1.png").arg(bytes));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(png);
        return path;
    }

    // Returns nfScan of the first row that matches the condition, as raw bytes; with no matching
    // row it returns an empty array, the same as a row without a picture. The condition is pasted
    // into the SQL as given.
    QByteArray storedNf(const char *where)
    {
        const db::Result r = church.query(QStringLiteral("SELECT nfScan FROM despesa WHERE %1").arg(QLatin1String(where)));
        return r.rows.empty() ? QByteArray() : r.rows[0][0].toByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(DespesaTest, SaveChecksInTheirOrder)
{
    // Inserir opens the search, which picks PADARIA SÃO JOSÉ, the name DBEdit5 is expected to
    // show.
    pickCompany(QStringLiteral("PADARIA"));
    fm_desp->Inserir1->trigger();
    // ASSERT because every check after it assumes an insert is in progress.
    ASSERT_EQ(dmQ->zqDespesas->state(), Dataset::State::Insert);
    EXPECT_EQ(fm_desp->DBEdit5->text(), QStringLiteral("PADARIA SÃO JOSÉ"));
    EXPECT_EQ(fm_desp->focusWidget(), fm_desp->DBComboBox2);
    EXPECT_EQ(fm_desp->DBText1->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(fm_desp->DBGrid1->isEnabled());
    EXPECT_EQ(fm_desp->DBComboBox1->itemText(0), QStringLiteral("ÁGUA")); // sorted, accents in their place
    EXPECT_EQ(fm_desp->DBComboBox1->count(), 27);
    EXPECT_EQ(fm_desp->DBComboBox2->count(), 13);

    // Closes January 2024, so the last step, dated 10/01/2024, falls in a closed month.
    closeMonth(2024, 1);
    // Each step fills date, company, amount and description with exactly one of them wrong, saves
    // with Ctrl+S, and expects a single message naming that fault, with the row still in Insert
    // and the grid still disabled.
    const struct
    {
        const char *what;
        QString date;
        bool company;
        const char *amount;
        const char *description;
        QString says;
    } steps[] = {
        {"no date", QString(), true, "10", "PÃES", QStringLiteral("Digite a Data da Despesa!")},
        {"no company", today(), false, "10", "PÃES", QStringLiteral("Insira o Nome da Empresa/Autônomo via F2 ou CTRL+A!")},
        {"no amount", today(), true, "", "PÃES", QStringLiteral("Preencha o Valor da Despesa!")},
        {"bad date", QStringLiteral("31022024"), true, "10", "PÃES",
         QStringLiteral("Preencha Uma Data Válida!\rLembre-se: O Sistema NÃO aceita Data Superior/Posterior ao Dia de Hoje!")},
        {"tomorrow", tomorrow(), true, "10", "PÃES",
         QStringLiteral("Preencha Uma Data Válida!\rLembre-se: O Sistema NÃO aceita Data Superior/Posterior ao Dia de Hoje!")},
        {"zero", today(), true, "0", "PÃES", QStringLiteral("Preencha o Valor da Despesa!")},
        {"no description", today(), true, "10", "", QStringLiteral("Preencha Uma Descrição Suscinta da Despesa!")},
        {"closed month", QStringLiteral("10012024"), true, "10", "PÃES",
         QStringLiteral("Mês está FECHADO p/ essa Data!!\rAltere a Data ou Cancele a Operação!")},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.what);
        // Dates are typed as ddMMyyyy digits; 31022024 is 31/02/2024, which is not a calendar
        // date.
        typeInto(fm_desp->DBEdit3, c.date);
        // Set directly because DBEdit5 is filled by the search, not by typing.
        fm_desp->DBEdit5->setText(c.company ? QStringLiteral("PADARIA SÃO JOSÉ") : QString());
        typeInto(fm_desp->DBEdit7, QString::fromLatin1(c.amount));
        typeInto(fm_desp->DBEdit2, QString::fromUtf8(c.description));
        messages->records.clear();
        // The save is sent as Ctrl+S to the description edit, the last field typed, and not
        // through the menu.
        QTest::keyClick(fm_desp->DBEdit2, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(messages->texts(), QStringList({c.says}));
        EXPECT_EQ(dmQ->zqDespesas->state(), Dataset::State::Insert);
        EXPECT_FALSE(fm_desp->DBGrid1->isEnabled());
    }
    EXPECT_TRUE(dmQ->zqDespesas->field(QStringLiteral("data")).isNull()); // the closed month's date was emptied
    // Still only the two seeded rows, so none of the refused saves wrote anything.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa")), 2);

    typeInto(fm_desp->DBEdit3, today());
    // Typed with a comma as the decimal separator; the stored value is checked as 85.9 below.
    typeInto(fm_desp->DBEdit7, QStringLiteral("85,90"));
    // Typed in lower case; the saved row holds it in upper case.
    typeInto(fm_desp->DBEdit2, QStringLiteral("pães para a santa ceia"));
    choose(fm_desp->DBComboBox1, QStringLiteral("SANTA CEIA"));
    choose(fm_desp->DBComboBox2, QStringLiteral("INTEGRAÇÃO"));
    messages->records.clear();
    // The fixture's expenses left the general fund below zero: asked, naming it and its balance.
    messages->answers << true;
    fm_desp->Salvar1->trigger();
    // Exactly one message, the fund question; on failure the streamed join shows every message
    // recorded.
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("O fundo Geral tem saldo de -R$ "))) << messages->texts().first().toStdString();
    EXPECT_TRUE(fm_desp->DBGrid1->isEnabled());
    // The seeded rows are dated 2024, so the only row dated today is the one just saved.
    const db::Result saved = church.query(QStringLiteral(
        "SELECT empresa, despesa, descriminacao, finalidade, departamento, dataLancamento, sit FROM despesa WHERE data = CURDATE()"));
    ASSERT_EQ(saved.rows.size(), 1u);
    EXPECT_EQ(saved.rows[0][0].toString(), QStringLiteral("PADARIA SÃO JOSÉ"));
    EXPECT_EQ(saved.rows[0][1].toDouble(), 85.9);
    EXPECT_EQ(saved.rows[0][2].toString(), QStringLiteral("PÃES PARA A SANTA CEIA"));
    EXPECT_EQ(saved.rows[0][3].toString(), QStringLiteral("SANTA CEIA"));
    EXPECT_EQ(saved.rows[0][4].toString(), QStringLiteral("INTEGRAÇÃO"));
    EXPECT_EQ(saved.rows[0][5].toDate(), QDate::currentDate());
    EXPECT_EQ(saved.rows[0][6].toString(), QLatin1String("A"));
}

TEST_F(DespesaTest, ClosedMonthsLockTheirExpensesAndEditsRenewTheEntryDate)
{
    // Moves to the March expense before its month is closed.
    ASSERT_TRUE(dmQ->zqDespesas->locate(QStringLiteral("data"), QDate(2024, 3, 5)));
    closeMonth(2024, 3);
    messages->records.clear();
    // Delete, then edit, on a row of a closed month: each is refused with its own message, in that
    // order, and the row stays.
    fm_desp->Excluir1->trigger();
    fm_desp->Editar1->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList({QStringLiteral("Mês Já Está Fechado!\rVer Cod. D002 no Manual\rImpossível Excluir Esse Lançamento!!"),
                           QStringLiteral("Mês está FECHADO p/ essa Data!!\rAltere a Data ou Cancele a Operação!")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa WHERE data = '2024-03-05'")), 1);

    // April is still open, so the edit below is allowed and the displayed entry date becomes
    // today.
    ASSERT_TRUE(dmQ->zqDespesas->locate(QStringLiteral("data"), QDate(2024, 4, 5)));
    fm_desp->Editar1->trigger();
    EXPECT_FALSE(fm_desp->DBGrid1->isEnabled());
    EXPECT_EQ(fm_desp->DBText1->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    typeInto(fm_desp->DBEdit7, QStringLiteral("395"));
    // The saved row keeps its expense date but gets the amount 395 and today's date in
    // dataLancamento.
    fm_desp->Salvar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa WHERE data = '2024-04-05' AND despesa = 395 "
                                   "AND dataLancamento = CURDATE()")),
              1);

    // Deleting from an empty list: the shared routine's refusal.
    dmQ->zqDespesas->close();
    // A query that can return no rows leaves an open but empty list for Excluir.
    dmQ->zqDespesas->sql() = QStringList{QStringLiteral("SELECT * FROM despesa WHERE 1 = 0")};
    dmQ->zqDespesas->open();
    messages->records.clear();
    fm_desp->Excluir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!")}));
}

TEST_F(DespesaTest, ReceiptImagesFromAFileAndFromTheClipboard)
{
    ASSERT_TRUE(dmQ->zqDespesas->locate(QStringLiteral("data"), QDate(2024, 4, 5)));
    const struct
    {
        qsizetype bytes;
        bool stored;
    } files[] = {{150001, false}, {150000, true}};
    for (const auto &c : files) {
        SCOPED_TRACE(c.bytes);
        const QString path = pngFile(c.bytes);
        messages->records.clear();
        // The queued path is the answer to the file dialog that the double-click opens.
        messages->answers << path;
        QTest::mouseDClick(fm_desp->DBImage1, Qt::LeftButton);
        // Two records are expected; the second is the outcome of the load.
        ASSERT_EQ(messages->records.size(), 2);
        EXPECT_EQ(messages->records[1].text,
                  c.stored ? QStringLiteral("NF/Comprovante Carregada(o)!")
                           : QStringLiteral("O arquivo não pode ser maior que 150KB!\rReduza o Tamanho em Bytes c/ o "
                                            "Programa FOTOS do Windows (p.ex."));
        // A refused file leaves nfScan empty (size 0); an accepted one is stored byte for byte,
        // padding included.
        EXPECT_EQ(storedNf("data = '2024-04-05'").size(), c.stored ? c.bytes : 0);
    }
    // After the loads the dataset is back in Browse: no edit is left open.
    EXPECT_EQ(dmQ->zqDespesas->state(), Dataset::State::Browse);
    EXPECT_TRUE(fm_desp->DBImage1->hasPicture());

    // Not a picture.
    const QString text = dir.filePath(QStringLiteral("nota.png"));
    {
        // Scoped so the file is closed, and its bytes written, before the screen reads it.
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("isto não é uma imagem");
    }
    messages->records.clear();
    messages->answers << text;
    QTest::mouseDClick(fm_desp->DBImage1, Qt::LeftButton);
    EXPECT_EQ(messages->records.last().text, QStringLiteral("O arquivo escolhido não é uma imagem!"));

    // The clipboard: nothing without a picture; a picture too big refused; a small one stored as PNG.
    ASSERT_TRUE(dmQ->zqDespesas->locate(QStringLiteral("data"), QDate(2024, 3, 5)));
    // buildMenu is called with no parent and returns the image's context menu, owned here by the
    // unique_ptr.
    std::unique_ptr<QMenu> menu(fm_desp->DBImage1->buildMenu(nullptr));
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Colar NF", "Ver NF"}));
    QGuiApplication::clipboard()->clear();
    messages->records.clear();
    // With an empty clipboard the paste shows no message at all.
    fm_desp->ColarNF1->trigger();
    EXPECT_TRUE(messages->records.isEmpty());
    // Noise compresses poorly, so this 400×400 picture is expected to be refused as over the
    // limit.
    QGuiApplication::clipboard()->setImage(testsupport::noisyImage(400, 400));
    fm_desp->ColarNF1->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList({QStringLiteral("O arquivo não pode ser maior que 150KB!\rTente Reduzir os Bytes da Imagem!")}));
    EXPECT_TRUE(storedNf("data = '2024-03-05'").isEmpty());
    // A flat colour encodes to a small PNG, well under the limit.
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    QGuiApplication::clipboard()->setImage(small);
    messages->records.clear();
    fm_desp->ColarNF1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("NF/Comprovante Carregada(o)!")}));
    // "\x89PNG" opens every PNG file, so a clipboard picture is stored as PNG.
    EXPECT_TRUE(storedNf("data = '2024-03-05'").startsWith("\x89PNG"));

    // "Ver NF" shows it at full size.
    QSize shown;
    // The full-size viewer is not run: its handler records the size of its label's pixmap and
    // returns 0.
    modal->on(QStringLiteral("dbImageFullSize"), [&](QDialog *d) {
        if (auto *label = d->findChild<QLabel *>())
            shown = label->pixmap().size();
        return 0;
    });
    // Rebuilt, as a right click would, so VerNF1's enabled state reflects the picture just stored.
    menu.reset(fm_desp->DBImage1->buildMenu(nullptr)); // a right click now
    ASSERT_TRUE(fm_desp->VerNF1->isEnabled());
    fm_desp->VerNF1->trigger();
    // Full size means the pixmap is 30×20, the size of the pasted image.
    EXPECT_EQ(shown, small.size());
}

TEST_F(DespesaTest, AnImageNeverWritesAnExpensePastTheSaveChecks)
{
    pickCompany(QStringLiteral("PADARIA"));
    fm_desp->Inserir1->trigger();
    // Tomorrow's date makes this insert fail the save checks.
    typeInto(fm_desp->DBEdit3, tomorrow());
    typeInto(fm_desp->DBEdit7, QStringLiteral("12"));
    typeInto(fm_desp->DBEdit2, QStringLiteral("PÃO"));
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::darkBlue);
    QGuiApplication::clipboard()->setImage(small);
    // The paste during an insert is expected to keep the row in Insert, not post it with the
    // image.
    fm_desp->ColarNF1->trigger();
    EXPECT_EQ(dmQ->zqDespesas->state(), Dataset::State::Insert);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa")), 2); // nothing written
    fm_desp->Salvar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa")), 2); // tomorrow: refused
    // A valid save writes the expense with its image.
    typeInto(fm_desp->DBEdit3, today());
    // With the date corrected the save passes and writes the row together with the pasted image.
    fm_desp->Salvar1->trigger();
    EXPECT_EQ(dmQ->zqDespesas->state(), Dataset::State::Browse);
    EXPECT_TRUE(storedNf("data = CURDATE()").startsWith("\x89PNG"));

    // Esc while typing an expense asks first, drops it and stays; Esc again closes.
    fm_desp->Inserir1->trigger();
    messages->records.clear();
    // Answering No to the save question drops the insert, and the screen stays open.
    messages->answers << int(ui::Answer::No);
    QTest::keyClick(fm_desp->DBEdit2, Qt::Key_Escape);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_TRUE(fm_desp->isVisible());
    EXPECT_EQ(dmQ->zqDespesas->state(), Dataset::State::Browse);
    // With nothing being typed, Esc from the grid closes the screen.
    QTest::keyClick(fm_desp->DBGrid1, Qt::Key_Escape);
    EXPECT_FALSE(fm_desp->isVisible());
    EXPECT_FALSE(dmQ->zqDespesas->active()); // closing the screen closes its list
}

} // namespace

namespace {

TEST_F(DespesaTest, AThirdDecimalCannotBeTyped)
{
    fm_desp->Inserir1->trigger();
    // The third decimal is refused, not rounded: typing 46,295 leaves 46,29.
    typeInto(fm_desp->DBEdit7, QStringLiteral("46,295"));
    EXPECT_EQ(fm_desp->DBEdit7->text(), QStringLiteral("46,29"));
    // Cancel drops the insert before TearDown deletes the screen.
    fm_desp->Cancelar1->trigger();
}

} // namespace
