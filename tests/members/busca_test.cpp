/*
 * Tests the member, company and property searches against three seeded rows each whose text
 * contains "ANA", and checks the result line of the member and company searches. Each round builds
 * a fresh dialog, types ANA and Enter in Edit1, then replays a list of keys on whichever widget
 * has focus. A KeyWatch on the grid records the dataset's current row and field at the moment
 * Enter reaches the grid, which is what a double-click would take. The grid's rowDoubleClicked
 * signal tells whether a pick happened, and the dialog's visibility tells whether it closed.
 */
#include "assets/buscaPatrimonio.h"
#include "data/dmQry.h"
#include "members/buscaEmpresa.h"
#include "members/buscaMembros.h"
#include "support/testsupport.h"
#include "ui/dbgrid.h"

#include <QKeyEvent>
#include <QLabel>
#include <memory>
#include <QLineEdit>
#include <QTest>

// The three searches picked with the keyboard alone: Enter in the text
// searches, Down (or Tab) goes into the list, the arrows move, Enter picks
// the row as a double-click does, Esc closes without a pick.

namespace testsupport {

// Runs `seen` when Enter reaches the widget, before the widget acts on it.
class KeyWatch : public QObject
{
public:
    // Installs itself as the widget's event filter when built; Qt removes a filter when its object
    // is destroyed, so a watch that goes out of scope stops watching.
    KeyWatch(QWidget *w, std::function<void()> seen) : m_seen(std::move(seen)) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Return and the keypad's Enter both count, as both are used in the key lists below.
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                m_seen();
        }
        // Returning false lets the key go on to the widget, so the callback runs before the grid
        // acts on Enter and sees the row that is current before any pick closes the dialog.
        return false;
    }

private:
    std::function<void()> m_seen;
};

} // namespace testsupport

namespace {

// Each name goes into all three tables: members as nomec, companies with " LTDA" added, property
// as "MESA " plus the name, so a search for ANA finds three rows in each.
class BuscaTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // After a fatal failure in the inherited setup nothing is seeded, and gtest skips the test
        // body.
        if (HasFatalFailure())
            return;
        for (const char *name : {"ANA LIMA", "ANA PAULA", "ANA SOUZA"}) {
            church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('%1')").arg(QLatin1String(name)));
            church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('%1 LTDA')").arg(QLatin1String(name)));
            church.execute(QStringLiteral("INSERT INTO patrimonio (descriminacao) VALUES ('MESA %1')").arg(QLatin1String(name)));
        }
    }
};

// One search under test: a label for traces, how to make its dialog, the dataset it fills, and the
// column read for the picked value.
struct Search
{
    const char *what;
    std::function<QDialog *()> make;
    std::function<db::Dataset *()> dataset;
    const char *field;
};

TEST_F(BuscaTest, EachSearchIsPickedWithTheKeyboardAsWithTheMouse)
{
    const Search searches[] = {
        {"members", [] { return new Tfm_buscaMembros; }, [] { return dmQ->zqMembros; }, "nomec"},
        {"companies", [] { return new Tfm_buscaEmpresa; }, [] { return dmQ->zqEmpresas; }, "nome_empresa"},
        {"property", [] { return new TfmBuscaPatrimonio; }, [] { return dmQ->zqPatrimonio; }, "descriminacao"},
    };
    // Keys sent after the text and Enter, whether they should pick, and the row expected. Down
    // first enters the list on row 0 and each further Down moves one, so Down, Down ends on row 1
    // and Down, Down, Down, Up goes 0, 1, 2, back to 1; Tab enters on row 0.
    const struct
    {
        const char *way;
        QList<int> keys; // after the text and Enter
        bool picks;
        int row;
    } ways[] = {
        {"Down, Down, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, true, 1},
        {"Tab, Enter", {Qt::Key_Tab, Qt::Key_Return}, true, 0},
        {"Down, Down, Down, Up, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter}, true, 1},
        {"Down, Esc", {Qt::Key_Down, Qt::Key_Escape}, false, 0},
    };
    for (const Search &s : searches) {
        for (const auto &w : ways) {
            SCOPED_TRACE(std::string(s.what) + ": " + w.way);
            QDialog *d = s.make();
            d->show();
            // Made the active window so focusWidget reports this dialog's widgets and the key
            // clicks follow focus as a user's would.
            QApplication::setActiveWindow(d);
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
            auto *grid = d->findChild<ui::DBGrid *>(QStringLiteral("DBGrid1"));
            // What a double-click would pick: the row current when it is told.
            bool picked = false;
            int row = -1;
            QString value;
            // The grid is the connection's context, so the lambda is dropped with the grid when
            // the dialog is deleted.
            QObject::connect(grid, &ui::DBGrid::rowDoubleClicked, grid, [&] { picked = true; });
            testsupport::KeyWatch watch(grid, [&] {
                row = s.dataset()->row();
                value = s.dataset()->field(QLatin1String(s.field)).asString();
            });
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("ANA"));
            QTest::keyClick(edit, Qt::Key_Return);
            // Fetched after the search, which is what opens the dataset.
            db::Dataset *ds = s.dataset();
            ASSERT_TRUE(ds->active());
            ASSERT_EQ(ds->recordCount(), 3);
            EXPECT_TRUE(d->isVisible()); // Enter in the text searches, it picks nothing
            for (int key : w.keys)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key(key));
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(picked, w.picks);
            if (w.picks) {
                EXPECT_EQ(row, w.row);
                EXPECT_TRUE(value.contains(QStringLiteral("ANA"))) << value.toStdString();
            }
            // Only the member search is checked through escolheu, which must agree with whether
            // the keys picked.
            if (auto *membros = qobject_cast<Tfm_buscaMembros *>(d)) {
                EXPECT_EQ(membros->escolheu(), w.picks);
            }
            delete d;
        }
    }
}

} // namespace

namespace {

// A search says in its own window what it found, nothing included.
TEST_F(BuscaTest, ASearchSaysWhatItFoundInItsWindow)
{
    const struct
    {
        const char *what;
        std::function<QDialog *()> make;
        const char *nada;
        const char *tres;
    } searches[] = {
        {"members", [] { return new Tfm_buscaMembros; }, "Nenhum membro encontrado com \"ZZZ\".", "3 membro(s) encontrado(s)."},
        {"companies", [] { return new Tfm_buscaEmpresa; }, "Nenhuma empresa encontrada com \"ZZZ\".",
         "3 empresa(s) encontrada(s)."},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.what);
        // Freed at the end of each round.
        std::unique_ptr<QDialog> d(s.make());
        d->show();
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *resultado = d->findChild<QLabel *>(QStringLiteral("lbResultado"));
        ASSERT_TRUE(edit && resultado);
        edit->setText(QStringLiteral("ZZZ"));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(resultado->text(), QString::fromUtf8(s.nada));
        edit->setText(QStringLiteral("ANA"));
        // Changing the text clears the previous result before the next search.
        EXPECT_TRUE(resultado->text().isEmpty()); // a new text: the old result goes
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(resultado->text(), QString::fromUtf8(s.tres));
    }
}

} // namespace
