/*
 * Tests the record-screen helpers in profu: day/month/year date checks on text and on masked
 * edits, the 100000-byte picture limit, the silhouette shown when there is no photo, how errors
 * reach the general report, login names built from initials, and read-only switching over a
 * screen's inputs. MessageRecorder collects the messages shown while it lives, so the tests can
 * check both the text and how many there are.
 */
#include "app/profu/profu.h"
#include "support/testsupport.h"
#include "db/dataset.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Leap years follow the century rule: 29/02 is valid in 2024 and 2000 and invalid in 2023 and
// 1900. Day or month 00, month 13, one-digit fields and the blank mask all fail. Spaces around a
// complete date are accepted, as " 28/02/2023 " shows.
TEST(RecordRoutines, DateCheck)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"29/02/2024", true},  {"29/02/2000", true},  {"31/01/2023", true},  {"30/04/2024", true},
        {"29/02/2023", false}, {"29/02/1900", false}, {"31/04/2024", false}, {"00/01/2024", false},
        {"01/13/2024", false}, {"01/00/2024", false}, {"1/1/2024", false},   {"01/01/20  ", false},
        {"  /  /    ", false}, {"", false},           {"aa/01/2024", false}, {" 28/02/2023 ", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(profu::dataValida(QString::fromLatin1(c.text)), c.valid) << c.text;
    // A year that is not a whole number is a conversion error, not a crash.
    EXPECT_THROW(profu::dataValida(QStringLiteral("01/01/2 24")), std::invalid_argument);
    // A letter O in the year throws the same conversion error as a space, so it is not an ordinary
    // invalid date.
    EXPECT_THROW(profu::dataValida(QStringLiteral("01/01/2O24")), std::invalid_argument);
}

TEST(RecordRoutines, DateChecksReadTheControls)
{
    ui::MaskEdit first, second;
    first.setEditMask(QStringLiteral("!99/99/9999;1;_"));
    second.setEditMask(QStringLiteral("!99/99/9999;1;_"));
    EXPECT_FALSE(profu::DataOk(&first)); // empty
    first.setText(QStringLiteral("10/05/2024"));
    second.setText(QStringLiteral("10/05/2024"));
    EXPECT_TRUE(profu::DataOk(&first));
    // compara_data is true only when the second date is strictly later: equal dates give false,
    // and so does an impossible second date such as 31/02/2024.
    EXPECT_FALSE(profu::compara_data(&first, &second)); // equal dates
    second.setText(QStringLiteral("11/05/2024"));
    EXPECT_TRUE(profu::compara_data(&first, &second));
    EXPECT_FALSE(profu::compara_data(&second, &first));
    second.setText(QStringLiteral("31/02/2024"));
    EXPECT_FALSE(profu::compara_data(&first, &second));
}

TEST(RecordRoutines, PictureLimit)
{
    testsupport::MessageRecorder messages;
    // The limit is inclusive: 100000 bytes passes with no message, and one byte more fails with
    // exactly one message.
    EXPECT_TRUE(profu::limiteImagem(QByteArray(100000, 'x')));
    EXPECT_TRUE(messages.records.isEmpty());
    EXPECT_FALSE(profu::limiteImagem(QByteArray(100001, 'x')));
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("O arquivo não pode ser maior que 100KB!")}));

    // loadImagem measures the picture as its file holds it.
    QTemporaryDir dir;
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString file = dir.filePath(QStringLiteral("foto.png"));
    image.save(file);
    profu::Picture picture;
    ASSERT_TRUE(picture.loadFile(file));
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // bytes() must equal the file's own bytes, so the picture is not re-encoded after loading.
    EXPECT_EQ(picture.bytes(), f.readAll());
    EXPECT_TRUE(profu::loadImagem(&picture));
    EXPECT_FALSE(picture.loadFile(dir.filePath(QStringLiteral("none.png"))));
}

TEST(RecordRoutines, PhotoOrSilhouette)
{
    // The dataset has no connection and is never opened, so no photo can be read and ExibeFoto
    // must fall back to the silhouette.
    db::Dataset closed(QStringLiteral("zq"), nullptr);
    profu::Picture picture;
    profu::ExibeFoto(&closed, &picture);
    EXPECT_EQ(picture.image(), profu::silhueta()); // no photo: the silhouette
}

TEST(RecordRoutines, ErrorsReachTheGeneralReport)
{
    testsupport::MessageRecorder messages;
    bool after = false;
    // The year field '2 24' throws, and guarded reports the message that quotes it as one Error
    // record.
    ui::guarded([] { profu::dataValida(QStringLiteral("01/01/2 24")); });
    ui::guarded([&] { after = true; });
    ASSERT_EQ(messages.records.size(), 1);
    EXPECT_EQ(messages.records[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.records[0].text, QStringLiteral("'2 24' não é um valor inteiro válido"));
    EXPECT_TRUE(after); // the error ended that handler only

    // An error no handler caught, in any event, reaches the same report.
    struct Thrower : QObject
    {
        // Every event throws, so sendEvent carries an exception that no handler catches, and the
        // test checks that it still reaches the recorder.
        bool event(QEvent *) override { throw std::runtime_error("erro sem dono"); }
    } thrower;
    messages.records.clear();
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    ASSERT_EQ(messages.records.size(), 1);
    EXPECT_EQ(messages.records[0].text, QLatin1String("erro sem dono"));
}

TEST(RecordRoutines, LoginNamesAndInitials)
{
    const struct
    {
        // Initials take the first letter of each word in upper case, and a double space gives a
        // space ("A P"). The login is the first word followed by the initials, but a one-word name
        // gives only its initial ("MARIA" gives "M").
        const char *name, *initials, *login;
    } cases[] = {
        {"JOSE DA SILVA", "JDS", "JOSEJDS"},
        {"MARIA", "M", "M"},
        {"ANA  PAULA", "A P", "ANAAP"},
        {"ana", "A", "A"},
        {"  joão de souza ", "JDS", "joãoJDS"},
        {"", "", ""},
        {"ÉRICA ávila", "Éá", "ÉRICAÉá"},
        {"édson ávila", "éá", "édsonéá"}, // accented letters keep their case
    };
    for (const auto &c : cases) {
        EXPECT_EQ(profu::retornaIniciais(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
        EXPECT_EQ(profu::nomeLogin(QString::fromUtf8(c.name).trimmed()), QString::fromUtf8(c.login)) << c.name;
    }
}


// Read-only switching touches the screen's data inputs only: the edit inside a
// date picker, a spin box or a list belongs to that control.
TEST(RecordRoutines, ReadOnlySwitchTouchesOnlyTheDataInputs)
{
    // Only direct data inputs change. Edits owned by a date, spin or combo control and a
    // QPlainTextEdit stay writable, and the grid is disabled instead of being made read-only.
    QWidget screen;
    auto *plain = new QLineEdit(&screen);
    auto *masked = new ui::MaskEdit(&screen);
    auto *bound = new ui::DBEdit(&screen);
    auto *memo = new ui::DBMemo(&screen);
    auto *note = new QPlainTextEdit(&screen);
    auto *year = new QDateEdit(&screen);
    auto *spin = new QSpinBox(&screen);
    auto *list = new QComboBox(&screen);
    list->setEditable(true);
    auto *grid = new ui::DBGrid(&screen);
    for (const bool readOnly : {true, false}) {
        profu::campos(&screen, readOnly);
        EXPECT_EQ(plain->isReadOnly(), readOnly);
        EXPECT_EQ(masked->isReadOnly(), readOnly);
        EXPECT_EQ(bound->isReadOnly(), readOnly);
        EXPECT_EQ(memo->isReadOnly(), readOnly);
        EXPECT_EQ(grid->isEnabled(), !readOnly);
        EXPECT_FALSE(note->isReadOnly());
        EXPECT_FALSE(year->findChild<QLineEdit *>()->isReadOnly());
        EXPECT_FALSE(spin->findChild<QLineEdit *>()->isReadOnly());
        EXPECT_FALSE(list->lineEdit()->isReadOnly());
    }
}

} // namespace
