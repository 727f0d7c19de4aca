/*
 * Tests the data-aware widgets in ui against real tables: masked and cased edits, the grid and its
 * model, combo and lookup boxes, the image and navigator controls, record screens built on
 * ui::DataScreen, the wait dialog, amount decimals and picture limits. ControlsTest seeds two more
 * members and two tithes. It builds a zqMembros Dataset over membros with masked date and phone
 * fields, a DataSource on it, and a window whose layout receives each control made by add().
 * Controls are bound through a DataSource and a field name. The tests then move or edit the
 * Dataset and read the widgets, or type into the widgets and read the Dataset and the table. Some
 * tests make their own Dataset and DataSource for dizimo or despesa.
 */
#include <limits>
#include "ui/pictures.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/datascreen.h"
#include "ui/waitdialog.h"
#include "ui/workerthread.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

using db::Dataset;
using db::FieldDef;

namespace {

class ControlsTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        if (HasFatalFailure())
            return;
        withoutBooksGuards(); // the tithe table stands for any table here
        church.execute(QStringLiteral(
            "INSERT INTO membros (nomec, dt_nasc, tel_cel, sexo) VALUES "
            "('ANA', '1985-03-14', '(11)98765-4321', 'F'), ('BRUNO', '1990-01-02', NULL, 'M')"));
        // cod_mem 2 and 3 are the members inserted just above, after the seeded member 1. The
        // 1234.5 tithe is the one above 1000 that the grid's paint hook colours.
        church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                      "('2024-01-10', 1234.5, 2, 'A'), ('2024-02-10', 80, 3, 'A')"));
        members = std::make_unique<Dataset>(QStringLiteral("zqMembros"), &church);
        members->sql() << QStringLiteral("SELECT * FROM membros ORDER BY cod_mem");
        // The masked definitions for dt_nasc and tel_cel decide how the edits show and take those
        // fields, as the first test checks.
        members->setFieldDefs({FieldDef(QStringLiteral("cod_mem")), FieldDef(QStringLiteral("nomec")),
                               FieldDef(QStringLiteral("dt_nasc")).withMask(QStringLiteral("!99/99/9999;1;_")),
                               FieldDef(QStringLiteral("tel_cel")).withMask(QStringLiteral("!\\(99\\)99999-9999;1;_")),
                               FieldDef(QStringLiteral("sexo")), FieldDef(QStringLiteral("foto"))});
        source = std::make_unique<db::DataSource>(QStringLiteral("dsZqMembros"), members.get());
        window = std::make_unique<QWidget>();
        layout = new QVBoxLayout(window.get());
    }

    // The window goes first, so the controls it owns are destroyed while the DataSource and
    // Dataset they point to still exist.
    void TearDown() override
    {
        window.reset();
        source.reset();
        members.reset();
        ChurchDbTest::TearDown();
    }

    // Creates a control of type T, owned by the window and added to its layout. Only types that
    // have setDataField are bound to the fixture's source and the given field; others, such as the
    // grid and the navigator, come back unbound for the caller to bind.
    template<typename T> T *add(const QString &field = {})
    {
        auto *w = new T(window.get());
        layout->addWidget(w);
        if constexpr (requires { w->setDataField(field); }) {
            w->setDataSource(source.get());
            w->setDataField(field);
        }
        return w;
    }

    // The test waits until the window is exposed before any click or key is sent to it.
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Each character is sent as the text of a Key_unknown event, which carries accented characters
    // such as É and the apostrophe.
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    std::unique_ptr<Dataset> members;
    std::unique_ptr<db::DataSource> source;
    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
};

// Bound edits show the current row through their masks and char case. What is typed reaches the
// field only while the dataset is editing, and the post writes it to the table.
TEST_F(ControlsTest, EditsShowTheFieldAndWriteWhatIsTypedWhileEditing)
{
    auto *name = add<ui::DBEdit>(QStringLiteral("nomec"));
    name->setCharCase(ui::CharCase::Upper);
    auto *birth = add<ui::DBEdit>(QStringLiteral("dt_nasc"));
    auto *phone = add<ui::DBEdit>(QStringLiteral("tel_cel"));
    auto *label = add<ui::DBText>(QStringLiteral("dt_nasc"));
    show();

    // A closed dataset shows empty controls.
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(label->text().isEmpty());

    members->open();
    ASSERT_TRUE(members->locate(QStringLiteral("nomec"), QStringLiteral("ANA")));
    EXPECT_EQ(name->text(), QLatin1String("ANA"));
    // The stored 1985-03-14 shows through the date mask as 14/03/1985.
    EXPECT_EQ(birth->text(), QLatin1String("14/03/1985"));
    EXPECT_EQ(phone->text(), QLatin1String("(11)98765-4321"));
    EXPECT_EQ(label->text(), QLatin1String("14/03/1985"));
    members->next();
    EXPECT_EQ(name->text(), QLatin1String("BRUNO"));
    // BRUNO has no phone, so only the mask's literal characters remain, with spaces in the empty
    // places.
    EXPECT_EQ(phone->maskText(), QLatin1String("(  )     -    "));

    members->edit();
    name->setFocus();
    name->selectAll();
    // Lower-case input is raised by CharCase::Upper, both on screen and in the field.
    typeText(name, QStringLiteral("josé d'ávila"));
    EXPECT_EQ(name->text(), QStringLiteral("JOSÉ D'ÁVILA"));
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QStringLiteral("JOSÉ D'ÁVILA"));

    birth->setFocus();
    birth->selectAll();
    QTest::keyClicks(birth, QStringLiteral("29a/02x/2000"));
    EXPECT_EQ(birth->text(), QLatin1String("29/02/2000")); // letters never get in
    EXPECT_EQ(members->field(QStringLiteral("dt_nasc")).asDate(), QDate(2000, 2, 29));

    phone->setFocus();
    // home(false) puts the cursor at the start without selecting, so the 11 digits fill the mask's
    // digit places in order.
    phone->home(false);
    QTest::keyClicks(phone, QStringLiteral("21912345678"));
    // The field gets the text with the mask's parentheses and dash included.
    EXPECT_EQ(members->field(QStringLiteral("tel_cel")).asString(), QLatin1String("(21)91234-5678"));
    members->post();
    // Member 3 is the row being edited, and the table holds the new values after the post.
    EXPECT_EQ(church.query(QStringLiteral("SELECT nomec, dt_nasc, tel_cel FROM membros WHERE cod_mem = 3")).rows[0],
              db::Row({QStringLiteral("JOSÉ D'ÁVILA"), QDate(2000, 2, 29), QStringLiteral("(21)91234-5678")}));

    // Typing while browsing writes nothing; an impossible date fails the post.
    name->selectAll();
    // After the post the dataset is browsing, so this typing changes only the widget.
    typeText(name, QStringLiteral("OUTRO"));
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QStringLiteral("JOSÉ D'ÁVILA"));
    members->edit();
    // Entering edit shows the field's value again, dropping the typed OUTRO.
    EXPECT_EQ(name->text(), QStringLiteral("JOSÉ D'ÁVILA"));
    birth->selectAll();
    // 31/02/2024 fits the mask but is no real date, so the post throws and the dataset stays in
    // Edit.
    QTest::keyClicks(birth, QStringLiteral("31022024"));
    EXPECT_THROW(members->post(), db::DbError);
    EXPECT_EQ(members->state(), Dataset::State::Edit);
    members->cancel();
    // cancel brings the widget back to the posted date.
    EXPECT_EQ(birth->text(), QLatin1String("29/02/2000"));

    // Read-only edits take nothing; lower case is honoured too.
    members->edit();
    name->setReadOnly(true);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("XYZ"));
    EXPECT_EQ(name->text(), QStringLiteral("JOSÉ D'ÁVILA"));
    name->setReadOnly(false);
    name->setCharCase(ui::CharCase::Lower);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("MiXed"));
    // MiXed becomes mixed under CharCase::Lower.
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QLatin1String("mixed"));
    members->cancel();

    members->close();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(birth->field().isValid() == false);
}

// A DBGrid over its own dizimo Dataset. The model's rows and formatted cells follow open, edit,
// append and close, and row clicks and cursor moves stay in step. QAbstractItemModelTester checks
// the model's consistency all along and fails fatally.
TEST_F(ControlsTest, GridAndCursorMoveTogether)
{
    auto tithes = std::make_unique<Dataset>(QStringLiteral("tb_dizimo"), &church);
    tithes->setTableName(QStringLiteral("dizimo"));
    tithes->setFieldDefs({FieldDef(QStringLiteral("cod_diz")), FieldDef(QStringLiteral("data")),
                          FieldDef(QStringLiteral("receita")).asCurrency(), FieldDef(QStringLiteral("cod_mem"))});
    db::DataSource dsTithes(QStringLiteral("ds_dizimo"), tithes.get());
    auto *grid = add<ui::DBGrid>();
    grid->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 90, Qt::AlignCenter},
                      {QStringLiteral("receita"), QStringLiteral("Valor"), 120, Qt::AlignRight | Qt::AlignVCenter}});
    grid->setDataSource(&dsTithes);
    QAbstractItemModelTester tester(grid->datasetModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList painted;
    // The hook records each painted cell as row:field and turns amounts above 1000 red.
    // valueAt(row, 2) reads receita by its position in the field definitions.
    grid->setPaintHook([&](ui::CellStyle &style, int row, const QString &field, bool) {
        painted << QStringLiteral("%1:%2").arg(row).arg(field);
        if (field == QLatin1String("receita") && tithes->valueAt(row, 2).toDouble() > 1000)
            style.text = Qt::red;
    });
    show();
    EXPECT_EQ(grid->model()->rowCount(), 0);

    tithes->open();
    QAbstractItemModel *model = grid->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QLatin1String("Valor"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QLatin1String("10/01/2024"));
    // asCurrency shows 1234.5 as reais: R$, a dot for thousands and a comma with two decimals.
    EXPECT_EQ(model->index(0, 1).data().toString(), QLatin1String("R$ 1.234,50"));
    EXPECT_EQ(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(grid->columnWidth(0), 90);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A click on a row moves the cursor; a cursor move selects the row.
    const QRect second = grid->visualRect(model->index(1, 0));
    // A click at the centre of row 1 moves the dataset cursor to the 80 tithe.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(tithes->row(), 1);
    EXPECT_EQ(tithes->field(QStringLiteral("receita")).asFloat(), 80.0);
    tithes->first();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));

    // The row being edited shows what is typed; a post shows the new rows.
    tithes->edit();
    tithes->field(QStringLiteral("receita")).setValue(99.9);
    // The grid shows the unposted 99.9 as R$ 99,90.
    EXPECT_EQ(model->index(0, 1).data().toString(), QLatin1String("R$ 99,90"));
    tithes->post();
    tithes->append();
    tithes->field(QStringLiteral("cod_mem")).setValue(2);
    tithes->post();
    EXPECT_EQ(model->rowCount(), 3);
    // The appended row, now the third, is the grid's current row after the post.
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // repaint paints at once, so the hook has run before the check.
    grid->viewport()->repaint();
    EXPECT_TRUE(painted.contains(QStringLiteral("0:receita")));
    tithes->close();
    EXPECT_EQ(model->rowCount(), 0);
}

// A combo box, an image and a navigator bound to members, and a lookup box that shows
// users.cod_mem as a member name.
TEST_F(ControlsTest, ListsImagesAndNavigator)
{
    auto *sex = add<ui::DBComboBox>(QStringLiteral("sexo"));
    sex->setStyle(ui::DBComboBox::Style::DropDownList);
    sex->setItems({QStringLiteral("F"), QStringLiteral("M")});
    auto *photo = add<ui::DBImage>(QStringLiteral("foto"));
    photo->resize(100, 100);
    auto *nav = add<ui::DBNavigator>();
    nav->setDataSource(source.get());

    Dataset users(QStringLiteral("tb_users"), &church);
    users.setTableName(QStringLiteral("users"));
    users.sql() << QStringLiteral("SELECT cod_user, login, cod_mem FROM users");
    db::DataSource dsUsers(QStringLiteral("ds_users"), &users);
    // The lookup writes users.cod_mem. It lists members by nomec and matches them through cod_mem
    // in the members source.
    auto *owner = new ui::DBLookupComboBox(window.get());
    layout->addWidget(owner);
    owner->setDataSource(&dsUsers);
    owner->setDataField(QStringLiteral("cod_mem"));
    owner->setListSource(source.get());
    owner->setKeyField(QStringLiteral("cod_mem"));
    owner->setListField(QStringLiteral("nomec"));
    show();

    members->open();
    users.open();
    // Three members give three entries, and the user's cod_mem shows as the name of member 1.
    EXPECT_EQ(owner->count(), 3);
    EXPECT_EQ(owner->currentText(), QLatin1String("INICIAL TESTE"));
    EXPECT_EQ(sex->currentIndex(), -1); // member 1 has none
    // On the first row Prior is disabled; after Last, Next is disabled.
    EXPECT_FALSE(nav->button(ui::DBNavigator::Prior)->isEnabled());

    nav->click(ui::DBNavigator::Next);
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QLatin1String("ANA"));
    EXPECT_EQ(sex->currentText(), QLatin1String("F"));
    EXPECT_TRUE(nav->button(ui::DBNavigator::Prior)->isEnabled());
    nav->click(ui::DBNavigator::Last);
    EXPECT_FALSE(nav->button(ui::DBNavigator::Next)->isEnabled());

    // Choosing writes only while editing.
    sex->setCurrentIndex(0);
    Q_EMIT sex->textActivated(QStringLiteral("F"));
    EXPECT_EQ(members->field(QStringLiteral("sexo")).asString(), QLatin1String("M"));
    EXPECT_EQ(sex->currentText(), QLatin1String("M"));
    members->edit();
    Q_EMIT sex->textActivated(QStringLiteral("F"));
    // In edit, the same activation writes F.
    EXPECT_EQ(members->field(QStringLiteral("sexo")).asString(), QLatin1String("F"));

    // A 40x30 blue PNG is made in memory to load into the image control.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_FALSE(photo->hasPicture());
    photo->loadBytes(png);
    EXPECT_TRUE(photo->hasPicture());
    EXPECT_EQ(photo->image().size(), QSize(40, 30));
    // Post from the navigator stores the PNG bytes unchanged in member 3's foto.
    nav->click(ui::DBNavigator::Post);
    EXPECT_EQ(church.query(QStringLiteral("SELECT foto FROM membros WHERE cod_mem = 3")).rows[0][0].toByteArray(), png);

    users.edit();
    // Index 2 of the lookup list is member 3, so cod_mem becomes 3. cancel then brings back member
    // 1's name.
    owner->setCurrentIndex(2);
    Q_EMIT owner->activated(2);
    EXPECT_EQ(users.field(QStringLiteral("cod_mem")).asInteger(), 3);
    users.cancel();
    EXPECT_EQ(owner->currentText(), QLatin1String("INICIAL TESTE"));
}

// Each mask receives the keys from its start. Digits fill digit places, letters are dropped, and
// untyped places show as spaces in maskText: 01310x100 gives 01310-100, and ab gives an empty
// date.
TEST(MaskEdit, AcceptsAndRefusesWhatTheMaskSays)
{
    const struct
    {
        const char *mask;
        const char *typed;
        const char *text; // what the control then reports
    } cases[] = {
        {"!99/99/9999;1;_", "14031985", "14/03/1985"},
        {"!99/99/9999;1;_", "ab", "  /  /    "},
        {"!99/99/99;1;_", "010224", "01/02/24"},
        {"99999-999;1;_", "01310x100", "01310-100"},
        {"999.999.999-99;1;_", "12345678909", "123.456.789-09"},
        {"!\\(99\\)99999-9999;1;_", "11987", "(11)987  -    "},
    };
    for (const auto &c : cases) {
        ui::MaskEdit edit;
        edit.setEditMask(QString::fromUtf8(c.mask));
        edit.show();
        edit.setFocus();
        edit.home(false);
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.maskText(), QString::fromUtf8(c.text)) << c.mask << " " << c.typed;
    }
}

// A date typed with two digits of year reads with four whenever it is not
// being typed into; typing two digits still follows the past-date rule.
TEST_F(ControlsTest, ATwoDigitYearDateShowsFourDigitsUnlessItIsTyped)
{
    // The date mask has a two-digit year and inPast. The edit shows four digits while browsing and
    // two while editing.
    members->setFieldDefs({FieldDef(QStringLiteral("cod_mem")), FieldDef(QStringLiteral("nomec")),
                           FieldDef(QStringLiteral("dt_nasc")).withMask(QStringLiteral("!99/99/99;1;_")).inPast()});
    auto *birth = add<ui::DBEdit>(QStringLiteral("dt_nasc"));
    show();
    members->open();
    ASSERT_TRUE(members->locate(QStringLiteral("nomec"), QStringLiteral("ANA")));
    EXPECT_EQ(birth->text(), QStringLiteral("14/03/1985"));
    members->next();
    EXPECT_EQ(birth->text(), QStringLiteral("02/01/1990"));
    members->edit();
    EXPECT_EQ(birth->text(), QStringLiteral("02/01/90"));
    birth->setFocus();
    birth->selectAll();
    // Backspace over the whole selection empties the mask before the six digits are typed from the
    // start.
    QTest::keyClick(birth, Qt::Key_Backspace);
    birth->home(false);
    QTest::keyClicks(birth, QStringLiteral("240952"));
    members->post();
    // Typed 52 becomes 1952 under inPast, and after the post the edit shows it with four digits.
    EXPECT_EQ(members->field(QStringLiteral("dt_nasc")).asDate(), QDate(1952, 9, 24));
    EXPECT_EQ(birth->text(), QStringLiteral("24/09/1952"));
    members->cancel();
}

// setText from code writes to the field only while editing, through the same char case. A
// read-only edit takes the style's Window colour as its base.
TEST_F(ControlsTest, TextSetFromCodeReachesTheFieldAndReadOnlyLooksReadOnly)
{
    auto *birth = add<ui::DBEdit>(QStringLiteral("dt_nasc"));
    auto *name = add<ui::DBEdit>(QStringLiteral("nomec"));
    name->setCharCase(ui::CharCase::Upper);
    members->open();
    ASSERT_TRUE(members->locate(QStringLiteral("cod_mem"), 2));
    show();
    birth->setText(QStringLiteral("01/02/2003")); // browsing: nothing is written
    EXPECT_EQ(members->field(QStringLiteral("dt_nasc")).asDate(), QDate(1985, 3, 14));
    // next then prior reads the row again, showing that the field was untouched.
    members->next();
    members->prior();
    EXPECT_EQ(birth->text(), QLatin1String("14/03/1985"));
    members->edit();
    birth->setText(QStringLiteral("01/02/2003"));
    // Lower-case text set from code is raised to upper, in the field and on screen.
    name->setText(QStringLiteral("ana maria"));
    EXPECT_EQ(members->field(QStringLiteral("dt_nasc")).asDate(), QDate(2003, 2, 1));
    EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QLatin1String("ANA MARIA"));
    EXPECT_EQ(name->text(), QLatin1String("ANA MARIA"));
    members->post();
    EXPECT_EQ(church.query(QStringLiteral("SELECT dt_nasc FROM membros WHERE cod_mem = 2")).rows[0][0].toDate(),
              QDate(2003, 2, 1));

    // The base colour while the edit can be typed into is compared after read-only is turned on
    // and then off.
    const QColor typing = name->palette().color(QPalette::Base);
    name->setReadOnly(true);
    EXPECT_NE(name->palette().color(QPalette::Base), typing);
    EXPECT_EQ(name->palette().color(QPalette::Base), name->style()->standardPalette().color(QPalette::Window));
    name->setReadOnly(false);
    EXPECT_EQ(name->palette().color(QPalette::Base), typing);
}

// The picture control shows a placeholder when empty and reports double clicks. Its menu offers
// paste, only while editing, and a full-size view, plus whatever the menu hook adds.
TEST_F(ControlsTest, PictureControlDoubleClickMenuPasteAndFullSize)
{
    auto *photo = add<ui::DBImage>(QStringLiteral("foto"));
    photo->setFixedSize(120, 150);
    QImage placeholder(10, 10, QImage::Format_RGB32);
    placeholder.fill(Qt::gray);
    photo->setPlaceholder(placeholder);
    bool hooked = false;
    // The hook's item comes after the control's own two entries.
    photo->setMenuHook([&](QMenu *menu) {
        hooked = true;
        menu->addAction(QStringLiteral("Remover foto"));
    });
    members->open();
    ASSERT_TRUE(members->locate(QStringLiteral("cod_mem"), 2));
    show();
    EXPECT_FALSE(photo->hasPicture());
    ASSERT_FALSE(photo->pixmap().isNull()); // the placeholder shows where there is no picture

    int doubleClicks = 0;
    QObject::connect(photo, &ui::DBImage::doubleClicked, [&] { ++doubleClicks; });
    QTest::mouseDClick(photo, Qt::LeftButton);
    EXPECT_EQ(doubleClicks, 1);

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The clipboard image is what the paste takes. The menu is built directly, without a parent,
    // so its actions can be read.
    QGuiApplication::clipboard()->setImage(picture);
    std::unique_ptr<QMenu> menu(photo->buildMenu(nullptr));
    EXPECT_TRUE(hooked);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Colar imagem", "Ver em tamanho real", "Remover foto"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()); // not editing: nothing to paste into
    // Pasting while browsing throws instead of writing.
    EXPECT_THROW(photo->pasteImage(100000), db::DbError);

    members->edit();
    menu.reset(photo->buildMenu(nullptr));
    EXPECT_TRUE(menu->actions().at(0)->isEnabled());
    menu->actions().at(0)->trigger();
    members->post();
    const QByteArray stored = church.query(QStringLiteral("SELECT foto FROM membros WHERE cod_mem = 2")).rows[0][0].toByteArray();
    // The pasted picture is stored as PNG, seen from its signature, at its own 40x30 size.
    EXPECT_TRUE(stored.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(stored).size(), picture.size());
    EXPECT_TRUE(photo->hasPicture());

    // Too big a picture is refused and nothing changes.
    QGuiApplication::clipboard()->setImage(testsupport::noisyImage(500, 500));
    members->edit();
    EXPECT_THROW(photo->pasteImage(100000), db::DbError);
    // The field keeps the PNG stored before.
    EXPECT_EQ(members->field(QStringLiteral("foto")).asBytes(), stored);
    members->cancel();
    QGuiApplication::clipboard()->clear();
    // With an empty clipboard, clipboardPng throws.
    EXPECT_THROW(photo->clipboardPng(100000), db::DbError);

    // The full-size view shows the picture as it is.
    testsupport::ModalDriver driver;
    QSize shown;
    // The full-size dialog is caught by object name. Its label's pixmap is the picture's 40x30,
    // not the control's 120x150.
    driver.on(QStringLiteral("dbImageFullSize"), [&](QDialog *d) {
        if (auto *label = d->findChild<QLabel *>())
            shown = label->pixmap().size();
        return 0;
    });
    photo->showFullSize();
    EXPECT_EQ(shown, picture.size());
}

// A screen of the record kind, for the behaviour every screen shares.
class ProbeScreen : public ui::DataScreen
{
public:
    // Registers ds as the edited dataset, whose state the shared Esc and close handling follows in
    // the test below, and adds one line edit to type into.
    explicit ProbeScreen(db::Dataset *ds)
    {
        setEditedDataset(ds);
        edit = new QLineEdit(this);
        auto *l = new QVBoxLayout(this);
        l->addWidget(edit);
    }
    QLineEdit *edit;
    QStringList keys;
    // Counters read by the test: formShow calls, saveEdits calls and cancelEdits calls.
    int opened = 0, saves = 0, cancels = 0;
    // False makes saveEdits skip the post, standing for a save whose own checks refuse.
    bool saveWorks = true;

protected:
    // Ctrl+A, Ctrl+S and F2 are claimed by returning true, so they are recorded and the focused
    // edit does not get them. Other keys return false and go on to the edit.
    bool previewKey(QKeyEvent *e) override
    {
        const QString k = QKeySequence(e->keyCombination()).toString();
        if (k == QLatin1String("Ctrl+A") || k == QLatin1String("Ctrl+S") || k == QLatin1String("F2")) {
            keys << k;
            return true;
        }
        return false;
    }
    void formShow() override { ++opened; }
    void saveEdits() override
    {
        ++saves;
        if (saveWorks)
            editedDataset()->post();
    }
    void cancelEdits() override
    {
        ++cancels;
        editedDataset()->cancel();
    }
};

// The screen sees its keys before the focused edit. Esc, close and reject over an edited row ask
// whether to save, and the answer decides what is kept and whether the window closes.
TEST_F(ControlsTest, ScreensSeeTheirKeysFirstAndNeverCloseOverARowBeingTyped)
{
    members->open();
    ProbeScreen screen(members.get());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.edit->setFocus();
    screen.edit->setText(QStringLiteral("abc"));
    QTest::keyClick(screen.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(screen.edit, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(screen.edit, Qt::Key_F2);
    EXPECT_EQ(screen.keys, QStringList({"Ctrl+A", "Ctrl+S", "F2"}));
    EXPECT_FALSE(screen.edit->hasSelectedText()); // the edit never saw Ctrl+A
    QTest::keyClick(screen.edit, Qt::Key_B);
    EXPECT_EQ(screen.edit->text(), QLatin1String("abcb"));

    // While a row is typed F2 is ignored, and closing asks first.
    testsupport::MessageRecorder messages;
    members->edit();
    members->field(QStringLiteral("nomec")).setValue(QStringLiteral("TYPED"));
    // F2 while the row is being edited never reaches previewKey, so there are still three keys.
    QTest::keyClick(screen.edit, Qt::Key_F2);
    EXPECT_EQ(screen.keys.size(), 3);
    // Each case gives the answer to the save question and the expected window and dataset state.
    // Cancel keeps the typed row whichever way the close came, and Yes with a refused save keeps
    // it too.
    const struct
    {
        const char *how;
        ui::Answer answer;
        bool saveWorks;
        bool closed;
        Dataset::State state;
    } cases[] = {
        {"esc", ui::Answer::Cancel, true, false, Dataset::State::Edit},
        {"close", ui::Answer::Cancel, true, false, Dataset::State::Edit},
        {"reject", ui::Answer::Cancel, true, false, Dataset::State::Edit},
        {"esc", ui::Answer::Yes, false, false, Dataset::State::Edit}, // the save's checks refused
        {"esc", ui::Answer::No, true, false, Dataset::State::Browse}, // Esc drops the row and stays
        {"close", ui::Answer::No, true, true, Dataset::State::Browse}, // the window's button drops it and closes
    };
    for (const auto &c : cases) {
        if (!screen.isVisible())
            screen.show();
        // A case that dropped the row leaves the dataset browsing, so the next case starts a new
        // edit.
        if (members->state() == Dataset::State::Browse) {
            members->edit();
            members->field(QStringLiteral("nomec")).setValue(QStringLiteral("TYPED"));
        }
        screen.saveWorks = c.saveWorks;
        messages.records.clear();
        // This queues the answer to the single question the close should ask.
        messages.answers << int(c.answer);
        if (QLatin1String(c.how) == QLatin1String("esc"))
            QTest::keyClick(screen.edit, Qt::Key_Escape);
        else if (QLatin1String(c.how) == QLatin1String("close"))
            screen.close();
        else
            screen.reject();
        ASSERT_EQ(messages.records.size(), 1) << c.how;
        EXPECT_EQ(messages.records[0].text, QStringLiteral("Deseja salvar as alterações?"));
        EXPECT_EQ(!screen.isVisible(), c.closed) << c.how << int(c.answer);
        EXPECT_EQ(members->state(), c.state) << c.how << int(c.answer);
        if (c.state != Dataset::State::Browse) {
            EXPECT_EQ(members->field(QStringLiteral("nomec")).asString(), QLatin1String("TYPED"));
        }
    }
    // Only the two No answers called cancelEdits.
    EXPECT_EQ(screen.cancels, 2);
    // Esc and Sim with a save that works: stored, the screen stays.
    screen.show();
    members->edit();
    members->field(QStringLiteral("nomec")).setValue(QStringLiteral("SAVED BY ESC"));
    screen.saveWorks = true;
    messages.answers << int(ui::Answer::Yes);
    QTest::keyClick(screen.edit, Qt::Key_Escape);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(members->state(), Dataset::State::Browse);
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'SAVED BY ESC'")).rows[0][0].toInt(), 1);
    // Esc with nothing typed closes, without a question.
    messages.records.clear();
    QTest::keyClick(screen.edit, Qt::Key_Escape);
    EXPECT_FALSE(screen.isVisible());
    EXPECT_TRUE(messages.records.isEmpty());
    // The window's button and Sim with a save that works: stored, closed.
    screen.show();
    members->edit();
    members->field(QStringLiteral("nomec")).setValue(QStringLiteral("SAVED"));
    screen.saveWorks = true;
    messages.answers << int(ui::Answer::Yes);
    screen.close();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'SAVED'")).rows[0][0].toInt(), 1);
    // Browsing: closes without a question.
    screen.show();
    messages.records.clear();
    screen.close();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_TRUE(messages.records.isEmpty());

    // The opening work runs once per opening, not when the window manager shows it again.
    const int openings = screen.opened;
    screen.show();
    EXPECT_EQ(screen.opened, openings + 1);
    QShowEvent again;
    QCoreApplication::sendEvent(&screen, &again);
    EXPECT_EQ(screen.opened, openings + 1);
}

// Escape, close and reject fire from a timer while exec runs, and the wait dialog must stay open
// through them. It closes only through closeByWorker, called from the worker's finish, and exec
// then returns Accepted.
TEST(WaitDialogTest, OnlyItsWorkerClosesIt)
{
    ui::WaitDialog wait;
    wait.setObjectName(QStringLiteral("wait"));
    std::atomic<bool> release{false};
    std::atomic<bool> stillOpen{true};
    class Worker : public ui::WorkerThread
    {
    public:
        std::function<void()> work, done;
        void execute() override { work(); }
        void finish() override { done(); }
    };
    auto *worker = new Worker;
    // The worker spins until the timer's attempts are over, so the dialog is open while they
    // happen.
    worker->work = [&] {
        while (!release)
            QThread::msleep(10);
    };
    // finish hands closeByWorker to WorkerThread::synchronize rather than calling it directly.
    worker->done = [&] { ui::WorkerThread::synchronize([&] { wait.closeByWorker(); }); };
    QTimer::singleShot(50, &wait, [&] {
        QTest::keyClick(&wait, Qt::Key_Escape);
        wait.close();
        wait.reject();
        // This is read before release, while the worker still blocks.
        stillOpen = wait.isVisible();
        release = true;
    });
    // resume starts the worker, and exec runs the dialog's event loop, in which the 50 ms timer
    // fires.
    worker->resume();
    const int result = wait.exec();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(wait.closedByWorker());
    EXPECT_EQ(result, int(QDialog::Accepted));
}

} // namespace


namespace {

// Money is reais and centavos: a third decimal cannot be typed, and one that
// reaches the field another way is refused with the reason.
TEST_F(ControlsTest, AnAmountTakesAtMostTwoDecimals)
{
    auto tithes = std::make_unique<Dataset>(QStringLiteral("tb_dizimo"), &church);
    tithes->setTableName(QStringLiteral("dizimo"));
    tithes->setFieldDefs({FieldDef(QStringLiteral("cod_diz")), FieldDef(QStringLiteral("data")),
                          FieldDef(QStringLiteral("receita")).asCurrency(), FieldDef(QStringLiteral("cod_mem"))});
    db::DataSource dsTithes(QStringLiteral("ds_dizimo"), tithes.get());
    auto *amount = add<ui::DBEdit>();
    amount->setDataSource(&dsTithes);
    amount->setDataField(QStringLiteral("receita"));
    show();
    tithes->open();
    const struct
    {
        const char *typed;
        const char *shown;
    } cases[] = {{"46,295", "46,29"}, {"46,2", "46,2"}, {"1.000,50", "1.000,50"}, {"75,507", "75,50"}};
    for (const auto &c : cases) {
        tithes->edit();
        amount->setFocus();
        amount->selectAll();
        QTest::keyClick(amount, Qt::Key_Backspace);
        QTest::keyClicks(amount, QString::fromLatin1(c.typed));
        EXPECT_EQ(amount->text(), QString::fromLatin1(c.shown)) << c.typed;
        tithes->cancel();
    }
    tithes->edit();
    // setEditText goes around the keyboard, and the field itself refuses a third decimal with a
    // DbError whose text names two decimal places.
    EXPECT_THROW(tithes->field(QStringLiteral("receita")).setEditText(QStringLiteral("46,295")), db::DbError);
    try {
        tithes->field(QStringLiteral("receita")).setEditText(QStringLiteral("46,295"));
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("duas casas decimais"))) << e.what();
    }
    // Two decimals are accepted and read as 46.29.
    tithes->field(QStringLiteral("receita")).setEditText(QStringLiteral("46,29"));
    EXPECT_DOUBLE_EQ(tithes->field(QStringLiteral("receita")).asFloat(), 46.29);
    tithes->cancel();
}

} // namespace

namespace {

// A picture is judged by its pixels, read from its header, and decoded no
// larger than it is shown; a pasted one is brought within a document's pixels.
TEST_F(ControlsTest, PicturesByPixelsNotOnlyBytes)
{
    // A uniform 5000x6000 monochrome image compresses to under 100000 bytes yet holds 30 million
    // pixels, and pictureSize reads that size from the header.
    QImage huge(5000, 6000, QImage::Format_Mono);
    huge.fill(0);
    const QByteArray bomb = testsupport::pngOf(huge);
    ASSERT_LT(bomb.size(), 100000);
    EXPECT_EQ(ui::pictureSize(bomb), QSize(5000, 6000));
    // The pixel count alone exceeds photoPixels, so a reason is returned despite the small byte
    // count.
    EXPECT_FALSE(ui::pictureTooBig(bomb, ui::photoPixels).isEmpty());
    // 1280x1024 is within photoPixels.
    EXPECT_TRUE(ui::pictureTooBig(testsupport::pngOf(QImage(1280, 1024, QImage::Format_RGB32)), ui::photoPixels).isEmpty());
    EXPECT_TRUE(ui::pictureTooBig(QByteArrayLiteral("not a picture"), ui::photoPixels).isEmpty()); // judged elsewhere
    // The height, the longer side, is scaled to shownSide and the width keeps the 5:6 ratio, about
    // 1707.
    const QImage shown = ui::decodePicture(bomb);
    EXPECT_EQ(shown.height(), ui::shownSide);
    EXPECT_NEAR(shown.width(), 1707, 1);

    // A DBImage on despesa.nfScan is given a pasted scan in a newly appended row.
    auto tithes = std::make_unique<Dataset>(QStringLiteral("tb_despesa"), &church);
    tithes->setTableName(QStringLiteral("despesa"));
    db::DataSource ds(QStringLiteral("ds_despesa"), tithes.get());
    auto *image = add<ui::DBImage>();
    image->setDataSource(&ds);
    image->setDataField(QStringLiteral("nfScan"));
    show();
    tithes->open();
    tithes->append();
    QImage big(3000, 3000, QImage::Format_RGB32);
    big.fill(Qt::white);
    QGuiApplication::clipboard()->setImage(big);
    // Even with no size limit, the 3000x3000 paste is brought within documentPixels and keeps its
    // square shape.
    image->pasteImage(std::numeric_limits<qsizetype>::max());
    const QSize stored = ui::pictureSize(tithes->field(QStringLiteral("nfScan")).asBytes());
    EXPECT_LE(qint64(stored.width()) * stored.height(), ui::documentPixels);
    EXPECT_EQ(stored.width(), stored.height());
    tithes->cancel();
    QGuiApplication::clipboard()->clear();
}

} // namespace
