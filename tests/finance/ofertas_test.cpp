/*
 * Tests for the offerings screen: the fixture seeds two open 2024 offerings, fills the zqOfertas
 * list the way the main window does, and only then opens Tfm_ofer on it. Each test drives the
 * screen through its actions, shortcut keys and typed text. It then checks the messages shown, the
 * dataset state, whether the grid is enabled, and the rows left in the ofertas and auditoria
 * tables. Closing a month with closeMonth after the list is loaded stands in for another
 * workstation.
 */
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "finance/financetest.h"
#include "finance/ofertas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QMenuBar>

using db::Dataset;

namespace {

class OfertasTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // If the base fixture failed fatally there is no usable database or screen, so the seeding
        // and the screen are skipped.
        if (HasFatalFailure())
            return;
        // The March row is the one a later closeMonth(2024, 3) locks; the April row stays open and
        // is the one edited and deleted.
        church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit) VALUES "
                                      "('2024-03-10', 'OFERTA/ENTRADA: DE CULTO/EBD', 300, 'DE CULTO/EBD', 'A'), "
                                      "('2024-04-07', 'OFERTA/ENTRADA: P/ MISSÕES', 120, 'P/ MISSÕES', 'A')"));
        // The list must be open before the screen is built, because the grid shows these two rows
        // at once.
        load();
        fm_ofer = new Tfm_ofer;
        fm_ofer->show();
    }

    void TearDown() override
    {
        // The screen is deleted before the base teardown so that it never outlives the datasets it
        // is bound to.
        delete fm_ofer;
        FinanceTest::TearDown();
    }

    // As the main window loads the list.
    void load()
    {
        Dataset *q = dmQ->zqOfertas;
        q->close();
        // Only rows with sit A are listed, by date, so rows no longer open drop out on the next
        // load.
        q->sql() = QStringList{QStringLiteral("SELECT * FROM ofertas "), QStringLiteral("WHERE sit= \"A\" order by data")};
        q->open();
    }

    void typeKind(const QString &text)
    {
        typeInto(fm_ofer->DBComboBox1->lineEdit(), text);
    }
};

// The closed-month refusal; it marks the case that also empties the date, and it is expected once
// for edit and once for delete.
const QString fechado = QStringLiteral("Mês está FECHADO p/ essa Data!!\rAltere a Data ou Cancele a Operação!");

TEST_F(OfertasTest, AnOfferingIsSavedTodayWithItsKindAndDescription)
{
    EXPECT_EQ(fm_ofer->windowTitle(), QStringLiteral("Ofertas"));
    EXPECT_TRUE(fm_ofer->DBGrid1->isEnabled());
    EXPECT_EQ(fm_ofer->DBGrid1->model()->rowCount(), 2);
    // Ctrl+A inserts, whatever control has the focus.
    QTest::keyClick(fm_ofer->DBEdit2, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(dmQ->zqOfertas->state(), Dataset::State::Insert);
    EXPECT_FALSE(fm_ofer->DBGrid1->isEnabled());
    // Insert fills the date with today's date, in dd/MM/yyyy.
    EXPECT_EQ(fm_ofer->DBEdit1->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    const struct
    {
        const char *what;
        const char *amount;
        QString date;
        QString says;
    } refused[] = {
        {"tomorrow", "50", tomorrow(),
         QStringLiteral("Verifique a data digitada!\rLembre-se: O Sistema NÃO aceita Data Superior/Posterior ao Dia de Hoje!")},
        {"closed month", "50", QStringLiteral("15012024"), fechado},
        {"zero", "0", today(), QStringLiteral("Preencha um Valor maior que zero!")},
        {"empty", "", today(), QStringLiteral("Preencha um Valor maior que zero!")},
    };
    // January is closed only after insert began, so the "15012024" case (15/01/2024) meets a
    // closed month at save time.
    closeMonth(2024, 1);
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        typeInto(fm_ofer->DBEdit2, QString::fromLatin1(c.amount));
        typeInto(fm_ofer->DBEdit1, c.date);
        messages->records.clear();
        // Each refused Ctrl+S shows exactly one message, keeps the insert open and leaves the grid
        // disabled.
        QTest::keyClick(fm_ofer->DBEdit2, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(messages->texts(), QStringList({c.says}));
        EXPECT_EQ(dmQ->zqOfertas->state(), Dataset::State::Insert);
        EXPECT_FALSE(fm_ofer->DBGrid1->isEnabled());
        if (c.says == fechado) {
            // Only the closed-month refusal clears the date and moves the focus back to the date
            // field.
            EXPECT_TRUE(dmQ->zqOfertas->field(QStringLiteral("data")).isNull()); // the date is emptied
            EXPECT_EQ(fm_ofer->focusWidget(), fm_ofer->DBEdit1);
        }
    }
    // A kind typed by hand, in upper case, as long as the description holds.
    const QString kind = QStringLiteral("oferta especial de natal 2026x"); // 30 characters typed
    typeInto(fm_ofer->DBEdit2, QStringLiteral("250,50"));
    typeInto(fm_ofer->DBEdit1, today());
    typeKind(kind);
    // Thirty characters are typed, and the combo keeps the first 29 in upper case.
    EXPECT_EQ(fm_ofer->DBComboBox1->currentText(), kind.left(29).toUpper());
    messages->records.clear();
    fm_ofer->Salvar1->trigger();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(fm_ofer->DBGrid1->isEnabled());
    // Only the new row has today's date, because the seeded rows are from 2024.
    const db::Result saved = church.query(QStringLiteral("SELECT descriminacao, culto, sit, receita FROM ofertas WHERE data = CURDATE()"));
    ASSERT_EQ(saved.rows.size(), 1u);
    EXPECT_EQ(saved.rows[0][0].toString(), QStringLiteral("OFERTA/ENTRADA: ") + kind.left(29).toUpper());
    // The description is "OFERTA/ENTRADA: " (16 characters) followed by the 29 kept, 16 + 29 = 45.
    EXPECT_EQ(saved.rows[0][0].toString().size(), 45);
    EXPECT_EQ(saved.rows[0][1].toString(), kind.left(29).toUpper());
    EXPECT_EQ(saved.rows[0][2].toString(), QLatin1String("A"));
    EXPECT_EQ(saved.rows[0][3].toDouble(), 250.5);

    // Leaving a bad date while typing says so.
    fm_ofer->Inserir1->trigger();
    // 31/02/2024 is not a real date; focus moves away first, then the exit handler is called
    // directly.
    typeInto(fm_ofer->DBEdit1, QStringLiteral("31022024"));
    messages->records.clear();
    fm_ofer->DBEdit2->setFocus();
    fm_ofer->DBEdit1Exit();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Verifique a Data!")}));
    fm_ofer->Cancelar1->trigger();
    EXPECT_TRUE(fm_ofer->DBGrid1->isEnabled());
}

TEST_F(OfertasTest, AMonthClosedElsewhereLocksItsOfferingsAndLeavesTheList)
{
    // The list was loaded before another workstation closed March.
    closeMonth(2024, 3);
    // The list still holds the March row, loaded before the close, so both edit and delete must be
    // refused with the dataset left in Browse.
    ASSERT_TRUE(dmQ->zqOfertas->locate(QStringLiteral("data"), QDate(2024, 3, 10)));
    messages->records.clear();
    fm_ofer->Editar1->trigger();
    fm_ofer->Excluir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({fechado, fechado}));
    EXPECT_EQ(dmQ->zqOfertas->state(), Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE data = '2024-03-10'")), 1);

    // An open month's offering is edited: its date moved, its description rewritten.
    ASSERT_TRUE(dmQ->zqOfertas->locate(QStringLiteral("data"), QDate(2024, 4, 7)));
    fm_ofer->Editar1->trigger();
    EXPECT_FALSE(fm_ofer->DBGrid1->isEnabled());
    fm_ofer->DBComboBox1->setCurrentText(QStringLiteral("DE OUTROS TIPOS"));
    // Emitting textActivated makes the pick count as the user's, so the description is rebuilt
    // from the new kind.
    Q_EMIT fm_ofer->DBComboBox1->textActivated(QStringLiteral("DE OUTROS TIPOS"));
    typeInto(fm_ofer->DBEdit1, QStringLiteral("08042024"));
    fm_ofer->Salvar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE data = '2024-04-08' AND "
                                   "descriminacao = 'OFERTA/ENTRADA: DE OUTROS TIPOS' AND sit = 'A'")),
              1);

    // Reloaded, the list holds open months only.
    load();
    // After reloading, only the April row (now dated 08/04) is listed; the March row is not.
    EXPECT_EQ(dmQ->zqOfertas->recordCount(), 1);
    EXPECT_FALSE(dmQ->zqOfertas->locate(QStringLiteral("data"), QDate(2024, 3, 10)));
    // An open one is deleted.
    messages->answers << true;
    // The queued true answers the delete confirmation, taking the table from two rows to one.
    fm_ofer->Excluir1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas")), 1);
}

} // namespace

namespace {

TEST_F(OfertasTest, AThirdDecimalCannotBeTyped)
{
    fm_ofer->Inserir1->trigger();
    typeInto(fm_ofer->DBEdit2, QStringLiteral("46,295"));
    // The third decimal is rejected as it is typed, so 46,295 reads 46,29.
    EXPECT_EQ(fm_ofer->DBEdit2->text(), QStringLiteral("46,29"));
    fm_ofer->Cancelar1->trigger();
}

// What the screen saves, changes and deletes is in the audit trail under the
// login signed in, with the old and new values.
TEST_F(OfertasTest, TheScreensChangesAreAuditedUnderTheLogin)
{
    addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
    // Signing in on the screen's own connection is what makes the audit rows carry TESOUREIRA as
    // the login.
    ASSERT_TRUE(signIn(dmConn->zConnR, QStringLiteral("TESOUREIRA")));
    fm_ofer->Inserir1->trigger();
    typeInto(fm_ofer->DBEdit2, QStringLiteral("120,00"));
    typeInto(fm_ofer->DBEdit1, today());
    fm_ofer->Salvar1->trigger();
    // Locating by amount puts the cursor on the new row before the edit.
    ASSERT_TRUE(dmQ->zqOfertas->locate(QStringLiteral("receita"), 120.0));
    fm_ofer->Editar1->trigger();
    typeInto(fm_ofer->DBEdit2, QStringLiteral("125,50"));
    fm_ofer->Salvar1->trigger();
    messages->answers << true;
    fm_ofer->Excluir1->trigger();
    const db::Result r = church.query(QStringLiteral("SELECT operacao, antes, depois FROM auditoria "
                                                     "WHERE tabela = 'ofertas' AND login = 'TESOUREIRA' ORDER BY cod_aud"));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("INSERT"));
    EXPECT_TRUE(r.rows[0][2].toString().contains(QStringLiteral("\"receita\": 120"))) << r.rows[0][2].toString().toStdString();
    EXPECT_EQ(r.rows[1][0].toString(), QStringLiteral("UPDATE"));
    // An update records only the changed column, before and after.
    EXPECT_EQ(r.rows[1][1].toString(), QStringLiteral("{\"receita\": 120}"));
    EXPECT_EQ(r.rows[1][2].toString(), QStringLiteral("{\"receita\": 125.5}"));
    EXPECT_EQ(r.rows[2][0].toString(), QStringLiteral("DELETE"));
    EXPECT_TRUE(r.rows[2][1].toString().contains(QStringLiteral("\"receita\": 125.5")));
}

} // namespace
