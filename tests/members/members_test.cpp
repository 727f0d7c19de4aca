/*
 * Exercises the member register screen Tfm_cad, its search, children, parents and history dialogs,
 * the printed member sheet and the shared profu editing routines. All of it runs through clicks
 * and keystrokes against a church database that SetUp seeds with four members. Modal dialogs are
 * caught by name with modal->on, whose handler gets the dialog, shows and drives it, and returns
 * 0. Replies the screens ask for are queued beforehand on messages->answers and consumed in order,
 * while messages->records and texts keep what was shown. Menu state is read from the first six
 * menu actions and compared with the browsing and editing patterns, and stored results are checked
 * with count() queries.
 */
#include <QFileInfo>
#include "ui/pictures.h"
#include "app/profu/profu.h"
#include "data/datamodules.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "members/cadastro.h"
#include "members/dependente.h"
#include "members/filiacao.h"
#include "members/historico.h"
#include "app/telas.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QBuffer>
#include <QTextBlock>
#include <QTextDocument>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using db::Dataset;

namespace {

// Fixture seeding members whose names hold an apostrophe, double quotes and a backslash, with
// helpers to open the register, search as a user would and read the menu.
class MembersTest : public testsupport::ConnectedScreenTest
{
protected:
    // Seeds after the base setup. Member 1 belongs to the program, so ANA, the first seeded, is
    // member 2 and the others follow her.
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // Without the base setup's connection there is nothing to seed into.
        if (HasFatalFailure())
            return;
        // In the SQL text the doubled backslash stores a single one, which the search case for
        // MARIA expects.
        church.execute(QStringLiteral(
            "INSERT INTO membros (nomec, sexo, cidade) VALUES ('ANA D''ÁVILA', 'F', 'RECIFE'), "
            "('JOÃO \"ZÉ\" SILVA', 'M', 'NATAL'), ('MARIA \\\\ BARRA', 'F', 'CRATO'), ('LUANA SOUZA', 'F', 'RECIFE')"));
        // Member 2 (ANA) has a tithe, a child and a history entry.
        church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-01-05', 10, 2, 'A')"));
        // The tithe, child and history entry tie member 2 down, so deleting her is refused and her
        // sheet has sections to print.
        church.execute(QStringLiteral("INSERT INTO dependentes (nomec, cod_mem) VALUES ('FILHA DA ANA', 2)"));
        church.execute(QStringLiteral("INSERT INTO historico (local, data, cod_mem) VALUES ('IGREJA', '2010-01-01', 2)"));
    }

    // Only fm_cad is deleted here; dialogs a test makes itself are deleted by that test.
    void TearDown() override
    {
        delete fm_cad;
        ScreenTest::TearDown();
    }

    // Points zqMembros back at all members and opens it before the screen is built, so the screen
    // starts on the full list rather than on an earlier search.
    void openMemberScreen()
    {
        dmQ->zqMembros->sql().clear();
        dmQ->zqMembros->sql() << QStringLiteral("SELECT * FROM membros ");
        dmQ->zqMembros->open();
        fm_cad = new Tfm_cad;
        fm_cad->show();
    }

    // The search, driven as a person would: type, search, double-click a row.
    void searchFor(const QString &text, int pickRow = 0, bool search = true)
    {
        // The handler is registered first, and F2 below then opens the search. found becomes the
        // query's record count, or -1 when the query stayed closed because the text was refused. A
        // row is double-clicked only when it exists, so a search that finds nobody just closes.
        modal->on(QStringLiteral("fm_buscaMembros"), [=, this](QDialog *d) {
            auto *s = static_cast<Tfm_buscaMembros *>(d);
            d->show();
            if (search) {
                s->Edit1->setText(text);
                QTest::keyClick(s->Edit1, Qt::Key_Return);
                found = dmQ->zqMembros->active() ? dmQ->zqMembros->recordCount() : -1;
                if (found > pickRow) {
                    const QRect r = s->DBGrid1->visualRect(s->DBGrid1->model()->index(pickRow, 0));
                    // A real double-click is a press and release, then the double-click.
                    QTest::mouseClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
                    QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
                }
            }
            d->close();
            return 0;
        });
        // F2 on the register opens the search dialog, which the handler above then runs.
        QTest::keyClick(fm_cad, Qt::Key_F2);
    }

    // Static, so the capture-less lambdas in the tests can call it.
    static void typeInto(QLineEdit *w, const QString &text) { testsupport::typeInto(w, text); }

    // Enabled state of the first six menu bar actions in order, as profu::habilitado reports it;
    // the bar must have at least six actions.
    static QList<bool> menuState(QMenuBar *menu)
    {
        QList<bool> s;
        for (int i = 0; i < 6; ++i)
            s << profu::habilitado(menu->actions().at(i));
        return s;
    }

    // Rows the last search found; -1 if the search was refused or never ran.
    int found = -1;
};

// browsing and editing are exact complements: actions 0, 1, 3 and 5 are on while browsing, and 2
// and 4 while editing.
const QList<bool> browsing = {true, true, false, true, false, true};
const QList<bool> editing = {false, false, true, false, true, false};

// The shared editing routines on a cached table dataset and on a query dataset.
TEST_F(MembersTest, EditingStateMachine)
{
    withoutBooksGuards(); // the routines, not the books: a tithe without a date will do
    // Without their master links both datasets hold every row, not just one member's.
    dm1->tb_dizimo->setMasterLink(nullptr, {}, {});
    dmQ->zqHistorico->sql() = {QStringLiteral("select * from historico")};
    dmQ->zqHistorico->setMasterLink(nullptr, {}, {});
    // Each case runs the same steps on a table dataset and on a query dataset. query picks the QRY
    // variants of the routines, textField takes the typed text, and badField with bad makes the
    // server refuse the save.
    const struct
    {
        Dataset *ds;
        bool query;
        const char *textField;
        const char *badField; // a value the server refuses
        QVariant bad;
    } cases[] = {
        {dm1->tb_dizimo, false, "descriminacao", "cod_mem", 999},
        {dmQ->zqHistorico, true, "local", "uf", QStringLiteral("TOO LONG")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ds->name().toStdString());
        QDialog screen;
        const telas::RecordMenu menu = telas::recordMenu(&screen);
        // Each lambda calls the table or the query variant of one routine on the same menu bar, so
        // the menu state is checked the same way for both.
        auto ins = [&] { c.query ? profu::insQRY(menu.bar, c.ds) : profu::ins(menu.bar, c.ds); };
        auto edt = [&] { c.query ? profu::edtQRY(menu.bar, c.ds) : profu::edt(menu.bar, c.ds); };
        auto salva = [&] { c.query ? profu::salvaQRY(menu.bar, c.ds, &screen) : profu::salva(menu.bar, c.ds, &screen); };
        auto cancel = [&] { c.query ? profu::cancelQRY(menu.bar, c.ds) : profu::cancel(menu.bar, c.ds); };
        auto del = [&] { c.query ? profu::delQRY(c.ds) : profu::del(c.ds); };
        EXPECT_EQ(menuState(menu.bar), browsing);

        // Empty: edit and delete refuse.
        c.ds->close();
        EXPECT_TRUE(c.query ? profu::qry_vazia(c.ds) : profu::tbl_vazia(c.ds));
        messages->records.clear();
        edt();
        del();
        // Texts are compared exactly, carriage return included.
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"),
                                                  QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!")}));
        EXPECT_EQ(menuState(menu.bar), browsing);

        c.ds->open();
        // Insert switches the menu to editing, and cancel switches it back and leaves the dataset
        // browsing.
        ins();
        EXPECT_EQ(menuState(menu.bar), editing);
        cancel();
        EXPECT_EQ(menuState(menu.bar), browsing);
        EXPECT_EQ(c.ds->state(), Dataset::State::Browse);

        // Insert and save.
        ins();
        c.ds->field(QString::fromLatin1(c.textField)).setValue(QStringLiteral("NOVO"));
        // The tithe also gets cod_mem 3, one of the seeded members.
        if (!c.query)
            c.ds->field(QStringLiteral("cod_mem")).setValue(3);
        messages->records.clear();
        salva();
        // A successful save shows no message.
        EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(menuState(menu.bar), browsing);
        const QString table = c.query ? QStringLiteral("historico") : QStringLiteral("dizimo");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'NOVO'").arg(table, QLatin1String(c.textField))), 1);
        // Stands on the saved row so that the edits below change it.
        ASSERT_TRUE(c.ds->locate(QString::fromLatin1(c.textField), QStringLiteral("NOVO")));

        // Nothing changed: the one case that says something must change.
        edt();
        EXPECT_EQ(menuState(menu.bar), editing);
        salva();
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deve pelo menos alterar um dado!")}));
        EXPECT_EQ(menuState(menu.bar), browsing);

        // The server refuses: its error shows, what was typed stays, still editing.
        messages->records.clear();
        // The refused save shows one Error message. The dataset stays in Edit with both typed
        // values, and cancel then brings back the stored NOVO.
        edt();
        c.ds->field(QString::fromLatin1(c.textField)).setValue(QStringLiteral("TYPED"));
        c.ds->field(QString::fromLatin1(c.badField)).setValue(c.bad);
        salva();
        ASSERT_EQ(messages->records.size(), 1);
        EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(menuState(menu.bar), editing);
        EXPECT_EQ(c.ds->state(), Dataset::State::Edit);
        EXPECT_EQ(c.ds->field(QString::fromLatin1(c.textField)).asString(), QLatin1String("TYPED"));
        EXPECT_EQ(c.ds->field(QString::fromLatin1(c.badField)).value(), c.bad);
        cancel();
        EXPECT_EQ(c.ds->field(QString::fromLatin1(c.textField)).asString(), QLatin1String("NOVO"));
        // Nothing typed reached the table.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'TYPED'").arg(table, QLatin1String(c.textField))), 0);

        // Delete: asked every time, three possible endings.
        messages->records.clear();
        // Refusing the confirmation aborts the delete and shows a second message.
        messages->answers << false;
        del();
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Confirma a exclusão PERMANETE desse Registro?"),
                                                  QStringLiteral("Operação Abortada")}));
        EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Confirm);
        messages->records.clear();
        // With no answer queued, the second confirmation goes through and the row leaves the
        // table.
        del();
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Confirma a exclusão PERMANETE desse Registro?"),
                                                  QStringLiteral("Registro Excluído c/ Sucesso!!")}));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'NOVO'").arg(table, QLatin1String(c.textField))), 0);
        c.ds->close();
    }
}

TEST_F(MembersTest, SearchFindsTypedTextLiterally)
{
    openMemberScreen();
    // found is the expected record count, and first is the name shown after picking the first row.
    // Fewer than three characters are refused. ANA also matches LUANA, so the text is matched
    // anywhere in the name. Quotes, a backslash, an OR clause and percent signs are matched as
    // plain text, which is why the last two find nobody.
    const struct
    {
        const char *text;
        int found; // -1: refused before searching
        const char *first;
    } cases[] = {
        {"AN", -1, nullptr},        {"", -1, nullptr},
        {"ANA", 2, "ANA D'ÁVILA"},  {"\"ZÉ\"", 1, "JOÃO \"ZÉ\" SILVA"},
        {"\\ B", 1, "MARIA \\ BARRA"}, {"A\" OR \"1\"=\"1", 0, nullptr},
        {"%%%", 0, nullptr},        {"D'Á", 1, "ANA D'ÁVILA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages->records.clear();
        searchFor(QString::fromUtf8(c.text));
        EXPECT_EQ(found, c.found);
        if (c.found < 0) {
            EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preencha Pelo Menos 3 Caracteres Para a Busca!")}));
        }
        if (c.first) {
            EXPECT_EQ(fm_cad->DBEdit2->text(), QString::fromUtf8(c.first)); // the member screen shows the pick
            // After a pick, the search dialog's pointer is null again.
            EXPECT_EQ(fm_buscaMembros, nullptr);
        }
    }

    // The navigator then walks only through what was found.
    searchFor(QStringLiteral("ANA"), 1);
    EXPECT_EQ(fm_cad->DBEdit2->text(), QLatin1String("LUANA SOUZA"));
    fm_cad->DBNavigator1->click(ui::DBNavigator::First);
    EXPECT_EQ(fm_cad->DBEdit2->text(), QStringLiteral("ANA D'ÁVILA"));
    // zqMembros now holds just the two rows that were found.
    EXPECT_EQ(dmQ->zqMembros->recordCount(), 2);

    // Changing the text empties the list; closing without a search leaves no member.
    modal->on(QStringLiteral("fm_buscaMembros"), [](QDialog *d) {
        auto *s = static_cast<Tfm_buscaMembros *>(d);
        d->show();
        s->Edit1->setText(QStringLiteral("ANA"));
        s->BitBtn1->click();
        EXPECT_TRUE(dmQ->zqMembros->active());
        s->Edit1->setText(QStringLiteral("ANAX"));
        EXPECT_FALSE(dmQ->zqMembros->active());
        EXPECT_EQ(s->DBGrid1->model()->rowCount(), 0);
        d->close();
        return 0;
    });
    QTest::keyClick(fm_cad, Qt::Key_F2);
    EXPECT_FALSE(dmQ->zqMembros->active());
    EXPECT_TRUE(fm_cad->DBEdit2->text().isEmpty());
    EXPECT_TRUE(fm_cad->DBText1->text().isEmpty());
}

TEST_F(MembersTest, MemberScreenInsertsEditsAndDeletes)
{
    openMemberScreen();
    // The screen opens on the first real member, not on the program's own.
    EXPECT_NE(fm_cad->DBText1->text(), QLatin1String("1"));
    EXPECT_FALSE(fm_cad->DBText1->text().isEmpty());
    // While browsing, the name is read-only and the marital status box is disabled.
    EXPECT_TRUE(fm_cad->DBEdit2->isReadOnly());
    EXPECT_FALSE(fm_cad->DBComboBox1->isEnabled());

    // Member 1 is protected, and the message names what was refused.
    dmQ->zqMembros->first();
    ASSERT_EQ(fm_cad->DBText1->text(), QLatin1String("1"));
    fm_cad->Editar1->trigger();
    fm_cad->Excluir2->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não é possível editar esse membro!"),
                                              QStringLiteral("Não é possível apagar esse membro!")}));
    // Both refusals leave the menu browsing.
    EXPECT_EQ(menuState(fm_cad->MainMenu1), browsing);

    // Insert a member by typing.
    messages->records.clear();
    fm_cad->Inserir1->trigger();
    EXPECT_FALSE(fm_cad->DBEdit2->isReadOnly());
    EXPECT_TRUE(fm_cad->DBComboBox1->isEnabled());
    EXPECT_EQ(menuState(fm_cad->MainMenu1), editing);
    // The typed values are normalised on save. The name and sex are uppercased, and 140385 is read
    // as day, month and two-digit year and stored as 1985-03-14. 11987654321 is stored as
    // (11)98765-4321, and the e-mail is lowercased.
    typeInto(fm_cad->DBEdit2, QStringLiteral("pedro álvares"));
    typeInto(fm_cad->DBEdit14, QStringLiteral("m"));
    typeInto(fm_cad->DBEdit17, QStringLiteral("140385"));
    typeInto(fm_cad->DBEdit12, QStringLiteral("11987654321"));
    typeInto(fm_cad->DBEdit18, QStringLiteral("Pedro@Example.COM"));
    fm_cad->DBComboBox1->setCurrentIndex(fm_cad->DBComboBox1->findText(QStringLiteral("CASADO(A)")));
    // Setting the index in code emits nothing, so textActivated is emitted as a user's pick would
    // emit it.
    Q_EMIT fm_cad->DBComboBox1->textActivated(QStringLiteral("CASADO(A)"));
    fm_cad->Salvar1->trigger();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(menuState(fm_cad->MainMenu1), browsing);
    EXPECT_TRUE(fm_cad->DBEdit2->isReadOnly());
    const db::Row row = church.query(QStringLiteral("SELECT nomec, sexo, dt_nasc, tel_cel, email, est_civil, cod_mem "
                                                    "FROM membros WHERE nomec LIKE 'PEDRO%'"))
                            .rows.at(0);
    EXPECT_EQ(row[0].toString(), QStringLiteral("PEDRO ÁLVARES"));
    EXPECT_EQ(row[1].toString(), QLatin1String("M"));
    EXPECT_EQ(row[2].toDate(), QDate(1985, 3, 14));
    EXPECT_EQ(row[3].toString(), QLatin1String("(11)98765-4321"));
    EXPECT_EQ(row[4].toString(), QLatin1String("pedro@example.com"));
    EXPECT_EQ(row[5].toString(), QLatin1String("CASADO(A)"));
    EXPECT_EQ(fm_cad->DBText1->text(), row[6].toString()); // the screen stands on the new member

    // Edit, then cancel and save.
    fm_cad->Editar1->trigger();
    typeInto(fm_cad->DBEdit5, QStringLiteral("olinda"));
    // Cancel drops the typed city; the new member had none, so the field is empty again.
    fm_cad->Cancelar1->trigger();
    EXPECT_TRUE(fm_cad->DBEdit5->text().isEmpty());
    fm_cad->Editar1->trigger();
    typeInto(fm_cad->DBEdit5, QStringLiteral("olinda"));
    fm_cad->Salvar1->trigger();
    // The saved city is stored uppercased.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'OLINDA'")), 1);

    // A refused delete: the message, and the member stays.
    ASSERT_TRUE(dmQ->zqMembros->locate(QStringLiteral("cod_mem"), 2));
    messages->records.clear();
    fm_cad->Excluir2->trigger();
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("Não foi possível deletar o Membro!\rCausa provável: Já possui vínculo com informações "
                             "inseriras!\rEntre em contato com o Administrador!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cod_mem = 2")), 1);
    EXPECT_EQ(fm_cad->DBText1->text(), QLatin1String("2"));

    // A free member goes.
    ASSERT_TRUE(dmQ->zqMembros->locate(QStringLiteral("nomec"), QStringLiteral("LUANA SOUZA")));
    messages->records.clear();
    fm_cad->Excluir2->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Registro Excluído c/ Sucesso!!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'LUANA SOUZA'")), 0);
}

TEST_F(MembersTest, PhotoIsStoredAtOnceEvenWhileInserting)
{
    openMemberScreen();
    QTemporaryDir dir;
    // A small 60×80 PNG, under both limits.
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString small = dir.filePath(QStringLiteral("foto.png"));
    image.save(small);
    const QImage noisy = testsupport::noisyImage(400, 400);
    const QString big = dir.filePath(QStringLiteral("grande.bmp"));
    noisy.save(big); // well over 100000 bytes

    // The insert is not yet saved when F5 chooses a photo.
    fm_cad->Inserir1->trigger();
    typeInto(fm_cad->DBEdit2, QStringLiteral("COM FOTO"));
    messages->answers << big;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    // The byte limit refuses the big file: nothing is stored, and the insert goes on.
    EXPECT_EQ(messages->texts().last(), QStringLiteral("O arquivo não pode ser maior que 100KB!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'COM FOTO'")), 0);
    EXPECT_EQ(dmQ->zqMembros->state(), Dataset::State::Insert);

    // A few kilobytes holding 5000×6000 pixels: refused by its pixels, never decoded whole.
    QImage huge(5000, 6000, QImage::Format_Mono);
    huge.fill(0);
    const QString bomb = dir.filePath(QStringLiteral("bomba.png"));
    ASSERT_TRUE(huge.save(bomb));
    ASSERT_LT(QFileInfo(bomb).size(), 100000);
    messages->answers << bomb;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("A imagem tem 5000×6000 pixels: o limite é de 1,3 megapixels.\r"
                                                       "Reduza a imagem e tente de novo."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'COM FOTO'")), 0);
    EXPECT_LE(fm_cad->imgFoto->image().width(), ui::shownSide); // never decoded whole

    messages->answers << small;
    // Clicking the picture also opens the chooser. Storing the photo saves the pending insert, so
    // the row exists with the file's exact bytes and the menu is back to browsing.
    QTest::mouseClick(fm_cad->DBImage1, Qt::LeftButton);
    QFile f(small);
    f.open(QIODevice::ReadOnly);
    const db::Result stored = church.query(QStringLiteral("SELECT foto FROM membros WHERE nomec = 'COM FOTO'"));
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][0].toByteArray(), f.readAll());
    EXPECT_TRUE(fm_cad->DBImage1->hasPicture());
    EXPECT_EQ(menuState(fm_cad->MainMenu1), browsing);

    // A cancelled choice changes nothing.
    messages->records.clear();
    // With no answer queued the chooser returns nothing, and its own record is the only one.
    QTest::keyClick(fm_cad, Qt::Key_F5);
    EXPECT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::ChooseFile);
}

TEST_F(MembersTest, ChildrenParentsAndHistoryOfTheSearchedMember)
{
    openMemberScreen();
    // ANA D matches only ANA D'ÁVILA, member 2.
    searchFor(QStringLiteral("ANA D"));
    ASSERT_EQ(fm_cad->DBText1->text(), QLatin1String("2"));

    // Children: the advice for a man is not shown for ANA; her child is listed.
    modal->on(QStringLiteral("fm_dep"), [this](QDialog *d) {
        auto *s = static_cast<Tfm_dep *>(d);
        d->show();
        EXPECT_EQ(s->DBGrid1->model()->rowCount(), 1);
        EXPECT_EQ(s->DBEdit2->text(), QLatin1String("FILHA DA ANA"));
        s->Inserir1->trigger();
        typeInto(s->DBEdit2, QStringLiteral("segundo filho"));
        typeInto(s->DBEdit3, QStringLiteral("01022015"));
        s->Salvar1->trigger();
        EXPECT_EQ(s->DBGrid1->model()->rowCount(), 2);
        d->close();
        return 0;
    });
    messages->records.clear();
    fm_cad->Dependente1->trigger();
    // No advice message is shown, because she is a woman.
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dependentes WHERE cod_mem = 2 AND nomec = 'SEGUNDO FILHO' "
                                   "AND dt_nas = '2015-02-01'")),
              1);

    // Parents: none yet; insert and save makes the member's row.
    modal->on(QStringLiteral("fm_fili"), [this](QDialog *d) {
        auto *s = static_cast<Tfm_fili *>(d);
        d->show();
        EXPECT_TRUE(s->DBEdit2->text().isEmpty());
        s->Inserir1->trigger();
        typeInto(s->DBEdit2, QStringLiteral("pai da ana"));
        typeInto(s->DBEdit12, QStringLiteral("81999998888"));
        s->Salvar1->trigger();
        d->close();
        return 0;
    });
    fm_cad->Filiao1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM filiacao WHERE cod_mem = 2 AND nome_pai = 'PAI DA ANA' "
                                   "AND tel_mae = '(81)99999-8888'")),
              1);

    // History: the existing entry shows; a new one is the member's.
    modal->on(QStringLiteral("fm_hist"), [this](QDialog *d) {
        auto *s = static_cast<Tfm_hist *>(d);
        d->show();
        EXPECT_EQ(s->DBGrid1->model()->rowCount(), 1);
        s->Inserir1->trigger();
        typeInto(s->DBEdit4, QStringLiteral("05052020"));
        typeInto(s->DBEdit1, QStringLiteral("batismo"));
        s->Salvar1->trigger();
        EXPECT_EQ(s->DBGrid1->model()->rowCount(), 2);
        d->close();
        return 0;
    });
    fm_cad->Histrico1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM historico WHERE cod_mem = 2 AND situacao = 'BATISMO'")), 1);

    // "Filhos(as)" on a man: the advice, then the screen all the same.
    searchFor(QStringLiteral("\"ZÉ\""));
    modal->on(QStringLiteral("fm_dep"), [](QDialog *d) {
        d->show();
        EXPECT_EQ(static_cast<Tfm_dep *>(d)->DBGrid1->model()->rowCount(), 0);
        d->close();
        return 0;
    });
    messages->records.clear();
    // shown is cleared so that it records only this opening.
    modal->shown.clear();
    fm_cad->Dependente1->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList({QStringLiteral("É aconselhável colocar o cadastro dos Filhos junto com o cadastro da mãe!")}));
    // The advice comes first; then fm_dep opens once, and its pointer is null afterwards.
    EXPECT_EQ(modal->shown, QStringList({"fm_dep"}));
    EXPECT_EQ(fm_dep, nullptr);
}

TEST_F(MembersTest, MemberSheetPrintsTheMemberWithItsSections)
{
    openMemberScreen();
    QString printed;
    // Keeps the report text each time the preview opens.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    const struct
    {
        const char *search;
        const char *name;
        bool hasDetails;
    } cases[] = {{"JOÃO", "JOÃO \"ZÉ\" SILVA", false}, {"ANA D", "ANA D'ÁVILA", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        searchFor(QString::fromUtf8(c.search));
        printed.clear();
        fm_cad->Imprimir1->trigger();
        EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(printed.contains(QString::fromUtf8(c.name))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("FICHA DE MEMBRO")));
        // The proposed PDF name joins ficha, the member's name and today's date. As the expected
        // names show, spaces and quote marks between words come out as single underscores, and
        // accented letters stay.
        EXPECT_EQ(dt2->Report1->proposedPdfName(),
                  QStringLiteral("ficha_%1_%2.pdf")
                      .arg(QString::fromUtf8(c.name) == QStringLiteral("ANA D'ÁVILA") ? QStringLiteral("ANA_D_ÁVILA")
                                                                                    : QStringLiteral("JOÃO_ZÉ_SILVA"),
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        EXPECT_EQ(printed.contains(QStringLiteral("Nenhum filho(a) cadastrado.")), !c.hasDetails);
        EXPECT_EQ(printed.contains(QStringLiteral("Nenhum registro no histórico.")), !c.hasDetails);
        EXPECT_TRUE(printed.contains(QStringLiteral("Nenhuma filiação cadastrada.")));
        EXPECT_EQ(printed.contains(QStringLiteral("FILHA DA ANA")), c.hasDetails);
        // The member query still stands on the member; the sheet's queries stay open.
        EXPECT_EQ(fm_cad->DBEdit2->text(), QString::fromUtf8(c.name));
        EXPECT_TRUE(dmQ->zqDependentes->active());
        // The sheet's child query is left filtered by the member's number.
        EXPECT_TRUE(dmQ->zqDependentes->sql().last().startsWith(QStringLiteral("where cod_mem = ")));
    }
}

// Esc or the window's button while a row is typed: asked first, never lost.
TEST_F(MembersTest, ClosingWhileTypingAsksAndKeepsTheRow)
{
    openMemberScreen();
    searchFor(QStringLiteral("ANA D"));
    // make yields the dialog to test, and for fm_cad it reuses the open register instead of
    // building one. stored counts the typed row, and ds is the dataset that screen edits.
    struct Screen
    {
        const char *name;
        std::function<QDialog *()> make;
        std::function<void(QDialog *)> type; // starts an insert and types a row
        const char *stored;                  // counts the typed row on the server
        Dataset *ds;
    };
    const QList<Screen> screens = {
        {"fm_dep", [] { return new Tfm_dep; },
         [](QDialog *d) {
             auto *s = static_cast<Tfm_dep *>(d);
             s->Inserir1->trigger();
             typeInto(s->DBEdit2, QStringLiteral("NOVO FILHO"));
         },
         "SELECT COUNT(*) FROM dependentes WHERE nomec = 'NOVO FILHO' AND cod_mem = 2", dmQ->zqDependentes},
        {"fm_fili", [] { return new Tfm_fili; },
         [](QDialog *d) {
             auto *s = static_cast<Tfm_fili *>(d);
             s->Inserir1->trigger();
             typeInto(s->DBEdit2, QStringLiteral("NOVO PAI"));
         },
         "SELECT COUNT(*) FROM filiacao WHERE nome_pai = 'NOVO PAI' AND cod_mem = 2", dmQ->zqFiliacao},
        {"fm_hist", [] { return new Tfm_hist; },
         [](QDialog *d) {
             auto *s = static_cast<Tfm_hist *>(d);
             s->Inserir1->trigger();
             typeInto(s->DBEdit2, QStringLiteral("NOVO LOCAL"));
         },
         "SELECT COUNT(*) FROM historico WHERE local = 'NOVO LOCAL' AND cod_mem = 2", dmQ->zqHistorico},
        {"fm_cad", [this] { return fm_cad; },
         [](QDialog *) {
             fm_cad->Inserir1->trigger();
             typeInto(fm_cad->DBEdit2, QStringLiteral("NOVO MEMBRO"));
         },
         "SELECT COUNT(*) FROM membros WHERE nomec = 'NOVO MEMBRO'", dmQ->zqMembros},
    };
    // Three rounds per screen: Esc with Cancel keeps everything, closing with No discards the row,
    // and Esc with Yes saves it and keeps the screen open.
    for (const Screen &sc : screens) {
        SCOPED_TRACE(sc.name);
        QDialog *d = sc.make();
        d->show();
        sc.type(d);
        // Cancelar: the screen stays, typing as it was.
        messages->records.clear();
        messages->answers << int(ui::Answer::Cancel);
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(sc.ds->state(), Dataset::State::Insert);
        // The screen's own menu bar, found among its children.
        auto *menu = d->findChild<QMenuBar *>();
        EXPECT_EQ(menuState(menu), editing);
        // Não: closed, nothing stored, the dataset browsing.
        messages->answers << int(ui::Answer::No);
        // close() takes the window button's route rather than Esc.
        d->close();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(sc.ds->state(), Dataset::State::Browse);
        EXPECT_EQ(count(QString::fromLatin1(sc.stored)), 0);
        // Esc and Sim: saved through the screen's own save, the screen stays;
        // Esc again, with nothing typed, closes it.
        d->show();
        sc.type(d);
        // Yes saves through the screen's own save, so the row is stored once.
        messages->answers << int(ui::Answer::Yes);
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(sc.ds->state(), Dataset::State::Browse);
        EXPECT_EQ(count(QString::fromLatin1(sc.stored)), 1);
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        // fm_cad is left for the fixture's teardown.
        if (d != fm_cad)
            delete d;
    }
}

TEST_F(MembersTest, F2WhileTypingKeepsTheRowAndTheSearchOpensOnlyWhileBrowsing)
{
    openMemberScreen();
    // The handler does nothing; modal->shown still records each opening.
    modal->on(QStringLiteral("fm_buscaMembros"), [](QDialog *) { return 0; });
    fm_cad->Inserir1->trigger();
    typeInto(fm_cad->DBEdit2, QStringLiteral("DIGITANDO"));
    modal->shown.clear();
    // F2 during an insert opens nothing and keeps the typed row.
    QTest::keyClick(fm_cad->DBEdit2, Qt::Key_F2);
    EXPECT_TRUE(modal->shown.isEmpty());
    EXPECT_EQ(dmQ->zqMembros->state(), Dataset::State::Insert);
    EXPECT_EQ(fm_cad->DBEdit2->text(), QLatin1String("DIGITANDO"));
    fm_cad->Cancelar1->trigger();
    // Once the insert is cancelled, F2 opens the search.
    QTest::keyClick(fm_cad->DBEdit2, Qt::Key_F2);
    EXPECT_EQ(modal->shown, QStringList({"fm_buscaMembros"}));
}

TEST_F(MembersTest, APhotoTheServerRefusesLeavesTheMemberAsItWas)
{
    openMemberScreen();
    QTemporaryDir dir;
    const QImage image = testsupport::noisyImage(60, 80);
    const QString file = dir.filePath(QStringLiteral("foto.png"));
    image.save(file); // a few KB: more than a TINYBLOB holds
    // Member 1 takes no photo here, like any other change.
    dmQ->zqMembros->first();
    ASSERT_EQ(fm_cad->DBText1->text(), QLatin1String("1"));
    messages->answers << file;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    // The refusal is the only message text, and no photo is stored.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não é possível mudar a foto desse membro!")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cod_mem = 1 AND foto IS NOT NULL")), 0);

    // A column too small for the picture: the server refuses it.
    asAdmin(QStringLiteral("ALTER TABLE membros MODIFY foto TINYBLOB"));
    // Moves off member 1 to a seeded member.
    dmQ->zqMembros->next();
    messages->records.clear();
    // Leftover replies are cleared so that the next choice gets this file.
    messages->answers.clear();
    messages->answers << file;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    ASSERT_EQ(messages->records.size(), 2); // the file choice, then the error
    EXPECT_EQ(messages->records[1].kind, ui::MessageKind::Error);
    // The refused photo leaves the register browsing with a null photo field; the image shows the
    // silhouette, not a stored picture.
    EXPECT_EQ(dmQ->zqMembros->state(), Dataset::State::Browse);
    EXPECT_EQ(menuState(fm_cad->MainMenu1), browsing);
    EXPECT_TRUE(fm_cad->DBImage1->field().isNull());
    EXPECT_FALSE(fm_cad->DBImage1->hasPicture());
    EXPECT_FALSE(fm_cad->DBImage1->pixmap().isNull()); // the silhouette

    // While editing, a refused photo keeps what was typed and the edit goes on.
    fm_cad->Editar1->trigger();
    typeInto(fm_cad->DBEdit5, QStringLiteral("OLINDA"));
    messages->answers << file;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    // The edit survives the refusal with its typed city, and the photo field is still null.
    EXPECT_EQ(dmQ->zqMembros->state(), Dataset::State::Edit);
    EXPECT_EQ(menuState(fm_cad->MainMenu1), editing);
    EXPECT_EQ(fm_cad->DBEdit5->text(), QLatin1String("OLINDA"));
    EXPECT_TRUE(dmQ->zqMembros->field(QStringLiteral("foto")).isNull());
    fm_cad->Salvar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'OLINDA'")), 1);
}

TEST_F(MembersTest, TwoDigitBirthYearsAreInThePastAndSavedMembersStayShown)
{
    openMemberScreen();
    // The list now holds only LUANA's result.
    searchFor(QStringLiteral("LUANA"));
    ASSERT_EQ(fm_cad->DBEdit2->text(), QLatin1String("LUANA SOUZA"));
    fm_cad->Inserir1->trigger();
    typeInto(fm_cad->DBEdit2, QStringLiteral("PEDRO NOVO"));
    // 150360 is 15 March of the two-digit year 60, which db::pastYear turns into the expected
    // four-digit year; the check below keeps that year no later than this one.
    typeInto(fm_cad->DBEdit17, QStringLiteral("150360"));
    fm_cad->Salvar1->trigger();
    EXPECT_EQ(church.query(QStringLiteral("SELECT dt_nasc FROM membros WHERE nomec = 'PEDRO NOVO'")).rows[0][0].toDate(),
              QDate(db::pastYear(60), 3, 15));
    EXPECT_LT(db::pastYear(60), QDate::currentDate().year() + 1);
    // The list held LUANA's search: the saved member is still the one shown.
    EXPECT_EQ(fm_cad->DBEdit2->text(), QLatin1String("PEDRO NOVO"));
    // Once saved, the date reads back with four digits.
    EXPECT_EQ(fm_cad->DBEdit17->text(), QStringLiteral("15/03/%1").arg(db::pastYear(60))); // saved: four digits shown
    // In edit mode too; two digits typed there still follow the past-date rule.
    fm_cad->Editar1->trigger();
    EXPECT_EQ(fm_cad->DBEdit17->text(), QStringLiteral("15/03/%1").arg(db::pastYear(60)));
    // Retyped in edit mode, 160361 becomes 16 March of db::pastYear(61).
    typeInto(fm_cad->DBEdit17, QStringLiteral("160361"));
    fm_cad->Salvar1->trigger();
    EXPECT_EQ(church.query(QStringLiteral("SELECT dt_nasc FROM membros WHERE nomec = 'PEDRO NOVO'")).rows[0][0].toDate(),
              QDate(db::pastYear(61), 3, 16));
    EXPECT_EQ(fm_cad->DBEdit17->text(), QStringLiteral("16/03/%1").arg(db::pastYear(61)));
    // The query stands on PEDRO NOVO's own number, not on LUANA's.
    EXPECT_EQ(dmQ->zqMembros->field(QStringLiteral("cod_mem")).asInteger(),
              church.query(QStringLiteral("SELECT cod_mem FROM membros WHERE nomec = 'PEDRO NOVO'")).rows[0][0].toLongLong());
}

TEST_F(MembersTest, OpeningWorkRunsOncePerOpeningAndEmptySearchesCanBePicked)
{
    openMemberScreen();
    searchFor(QStringLiteral("ANA D"));
    auto *dep = new Tfm_dep;
    dep->show();
    dep->Inserir1->trigger();
    typeInto(dep->DBEdit2, QStringLiteral("AINDA DIGITANDO"));
    // The window manager shows it again (restored): no reload, the row stays.
    QShowEvent restored;
    QCoreApplication::sendEvent(dep, &restored);
    EXPECT_EQ(dmQ->zqDependentes->state(), Dataset::State::Insert);
    EXPECT_EQ(dep->DBEdit2->text(), QLatin1String("AINDA DIGITANDO"));
    // Cancelled before the delete, so the children query is browsing again.
    dep->Cancelar1->trigger();
    delete dep;

    // A search that finds nobody: a double-click still picks (nobody) and closes.
    bool closed = false;
    // Both are set inside the handler: closed when the double-click hid the dialog, picked from
    // escolheu().
    bool picked = false;
    modal->on(QStringLiteral("fm_buscaMembros"), [&](QDialog *d) {
        auto *s = static_cast<Tfm_buscaMembros *>(d);
        d->show();
        s->Edit1->setText(QStringLiteral("NINGUÉM ASSIM"));
        QTest::keyClick(s->Edit1, Qt::Key_Return);
        EXPECT_EQ(dmQ->zqMembros->recordCount(), 0);
        // The grid is empty, so the double-click lands on no row.
        QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        closed = !d->isVisible();
        picked = s->escolheu();
        return 0;
    });
    QTest::keyClick(fm_cad, Qt::Key_F2);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(picked);
    // Picking nobody leaves the register blank.
    EXPECT_TRUE(fm_cad->DBEdit2->text().isEmpty());
}

TEST_F(MembersTest, TheMemberSheetShowsParentsPhotoAndCityWithState)
{
    // With a state, ANA's city prints as RECIFE / PE; LUANA, also in RECIFE, has no state.
    church.execute(QStringLiteral("UPDATE membros SET uf_end = 'PE' WHERE cod_mem = 2"));
    // sitacao is the column's name in filiacao, and it is checked again among the report's aliases
    // below.
    church.execute(QStringLiteral("INSERT INTO filiacao (nome_pai, nome_mae, sitacao, cod_mem) VALUES "
                                  "('JOSÉ PAI', 'MARIA MÃE', 'FALECIDO', 2)"));
    QImage photo(50, 60, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QByteArray png = testsupport::pngOf(photo);
    // The PNG is bound as a parameter and consent is set, so ANA's sheet prints her photo.
    church.execute(QStringLiteral("UPDATE membros SET foto = :f, consente_foto = 1 WHERE cod_mem = 2"), {{QStringLiteral("f"), png}});
    openMemberScreen();
    QString printed;
    QStringList images;
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        printed = dt2->Report1->text();
        // Walks every fragment of the report document and keeps the names of its image resources.
        for (QTextBlock b = dt2->Report1->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    images << it.fragment().charFormat().toImageFormat().name();
        return 0;
    });
    // ANA has a photo, parents and a state; LUANA has none of these.
    for (const char *who : {"ANA D", "LUANA"}) {
        searchFor(QString::fromUtf8(who));
        printed.clear();
        images.clear();
        fm_cad->Imprimir1->trigger();
        ASSERT_EQ(images.size(), 1) << who; // her photo, or the silhouette
        // The image is looked up by name among the document's resources so that its size can be
        // compared.
        const QImage shown = dt2->Report1->document()->resource(QTextDocument::ImageResource, QUrl(images[0])).value<QImage>();
        if (QLatin1String(who) == QLatin1String("ANA D")) {
            EXPECT_EQ(shown.size(), photo.size());
            EXPECT_TRUE(printed.contains(QStringLiteral("RECIFE / PE"))) << printed.toStdString();
            EXPECT_TRUE(printed.contains(QStringLiteral("JOSÉ PAI")));
            EXPECT_TRUE(printed.contains(QStringLiteral("MARIA MÃE")));
            EXPECT_TRUE(printed.contains(QStringLiteral("Parentesco")));
            // The report sees every column of the member and parents, declared on the screens or not.
            const auto parents = dt2->fr_filiacao->read();
            ASSERT_FALSE(parents.isEmpty());
            QStringList aliases;
            // The aliases are read off the cells of the first row.
            for (const auto &[alias, cell] : parents.first())
                aliases << alias;
            EXPECT_TRUE(aliases.contains(QLatin1String("sitacao")));
            EXPECT_TRUE(aliases.contains(QLatin1String("tel_mae2")));
            const auto member = dt2->fr_membros->read();
            ASSERT_EQ(member.size(), 1);
            QStringList columns;
            for (const auto &[alias, cell] : member.first())
                columns << alias;
            EXPECT_TRUE(columns.contains(QLatin1String("rg")));
        } else {
            EXPECT_EQ(shown.size(), ui::personSilhouette().size());
            EXPECT_TRUE(printed.contains(QStringLiteral("RECIFE"))) << printed.toStdString();
            EXPECT_FALSE(printed.contains(QStringLiteral("RECIFE /")));
        }
        EXPECT_FALSE(printed.contains(QStringLiteral("sem foto")));
    }
    // Her consent withdrawn: the sheet prints the silhouette, not her photo.
    church.execute(QStringLiteral("UPDATE membros SET consente_foto = 0 WHERE cod_mem = 2"));
    searchFor(QStringLiteral("ANA D"));
    images.clear();
    fm_cad->Imprimir1->trigger();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(dt2->Report1->document()->resource(QTextDocument::ImageResource, QUrl(images[0])).value<QImage>().size(),
              ui::personSilhouette().size());
    // Read after printing, fr_membros still holds the stored photo at its own size.
    const auto member = dt2->fr_membros->read();
    ASSERT_EQ(member.size(), 1);
    for (const auto &[alias, cell] : member.first())
        if (alias == QLatin1String("foto")) {
            EXPECT_EQ(cell.image.size(), photo.size()) << "the override lasts for that printout only";
        }
}

} // namespace

