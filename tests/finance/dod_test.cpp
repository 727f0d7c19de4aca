/*
 * Tests that drive the screen listing tithes, offerings or expenses for a period through its own
 * widgets, against a church database seeded around the edges of March 2024. SetUp seeds the rows
 * and catches the "frxPreview" dialog so that each preview stores the report's text in printed
 * instead of showing it. abre opens one screen per test, and filtra picks a kind and two dates,
 * then lists. Each test then checks what the screen said, the total in Label4, which grids show,
 * and what printing (BitBtn3), clearing (BitBtn2) or closing (Fechar1) leave behind.
 */
#include "data/dmConexao.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "finance/financetest.h"
#include "finance/relDOD.h"
#include "ui/dbgrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <functional>
#include <QLabel>
#include <QPushButton>

namespace {

class DodTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // If the base fixture failed to connect or build the church, seeding here would only add
        // errors on top of that failure.
        if (HasFatalFailure())
            return;
        // Returning 0 closes the preview as its result. The report text is read while the preview
        // is up, so printed gets one entry for each preview opened.
        modal->on(QStringLiteral("frxPreview"), [this](QDialog *) {
            printed << dt2->Report1->text();
            return 0;
        });
        // March 2024 closed, April open; an entry on each end of March, one just outside each end.
        church.execute(QStringLiteral(
            "INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
            "('2024-02-29', 'FORA', 1000, 1, 'A'), ('2024-03-01', 'PRIMEIRO DIA', 100, 1, 'A'), "
            "('2024-03-15', 'SEM VALOR', NULL, 1, 'A'), ('2024-03-31', 'ULTIMO DIA', 1134.5, 1, 'A'), "
            "('2024-04-01', 'ABRIL', 20, 1, 'A')"));
        church.execute(QStringLiteral(
            "INSERT INTO ofertas (data, descriminacao, receita, culto, sit) VALUES "
            "('2024-03-10', 'OFERTA/ENTRADA: DE CULTO/EBD', 50, 'DE CULTO/EBD', 'A'), "
            "('2024-04-10', 'OFERTA/ENTRADA: P/ MISSÕES', 70.25, 'P/ MISSÕES', 'A')"));
        church.execute(QStringLiteral(
            "INSERT INTO despesa (data, empresa, despesa, receita, descriminacao, finalidade, departamento, sit) VALUES "
            "('2024-03-05', 'LUZ & CIA', 300, 999, 'CONTA DE LUZ', 'DIVERSOS', 'ADMINISTRAÇÃO', 'A'), "
            "('2024-04-02', 'ÁGUA', 45.5, NULL, 'CONTA DE ÁGUA', 'DIVERSOS', 'ADMINISTRAÇÃO', 'A')"));
    }

    void TearDown() override
    {
        delete fmDOD;
        FinanceTest::TearDown();
    }

    // The screen is made and shown only on the first call. Several filtra calls in a test
    // therefore act on one screen, and grid visibility and the last listing carry over between
    // them.
    TfmDOD *abre()
    {
        if (!fmDOD) {
            fmDOD = new TfmDOD;
            fmDOD->show();
        }
        return fmDOD;
    }

    void filtra(const QString &tipo, const QDate &inicio, const QDate &fim)
    {
        TfmDOD *s = abre();
        s->ComboBox1->setCurrentText(tipo);
        s->DateTimePicker1->setDate(inicio);
        s->DateTimePicker2->setDate(fim);
        // Cleared before the click so that messages->texts() afterwards holds only what this
        // listing said.
        messages->records.clear();
        s->BitBtn1->click();
    }

    // One report text per preview opened since SetUp or the last clear.
    QStringList printed;
};

TEST_F(DodTest, OpensOnTheCurrentMonthWithItsGridsHidden)
{
    TfmDOD *s = abre();
    const QDate hoje = QDate::currentDate();
    // The period opens as the whole current month, first to last day. In February 2024 that would
    // run from the 1st to the 29th.
    EXPECT_EQ(s->DateTimePicker1->date(), QDate(hoje.year(), hoje.month(), 1));
    EXPECT_EQ(s->DateTimePicker2->date(), QDate(hoje.year(), hoje.month(), hoje.daysInMonth()));
    EXPECT_EQ(s->ComboBox1->currentText(), QStringLiteral("Dízimos"));
    EXPECT_EQ(s->Label4->text(), QStringLiteral("R$"));
    for (ui::DBGrid *g : {s->dbGridDizimos, s->DBGridOfertas, s->dbGridDespesas})
        EXPECT_FALSE(g->isVisible());
}

// Dates typed as people type them take, wherever the cursor stood and
// whatever was shown; an end before the start is refused with its own words.
TEST_F(DodTest, TypedDatesTakeAndAnEndBeforeTheStartIsRefused)
{
    TfmDOD *s = abre();
    const struct
    {
        const char *como;
        std::function<void(QDateEdit *)> antes; // where the cursor stands before typing
        const char *digitado;
        bool enter;
        // The date the picker must hold once focus leaves it.
        QDate fica;
    } casos[] = {
        {"digits after a click at the end", [](QDateEdit *d) { d->findChild<QLineEdit *>()->setCursorPosition(10); }, "01112026", false, {2026, 11, 1}},
        {"with slashes after Ctrl+A", [](QDateEdit *d) { QTest::keyClick(d, Qt::Key_A, Qt::ControlModifier); }, "01/11/2026", false,
         {2026, 11, 1}},
        {"digits in the month section", [](QDateEdit *d) { d->setCurrentSection(QDateTimeEdit::MonthSection); }, "30112026", false,
         {2026, 11, 30}},
        {"two-digit year, then Enter", [](QDateEdit *d) { Q_UNUSED(d); }, "150324", true, {2024, 3, 15}},
        {"an impossible day keeps the date", [](QDateEdit *d) { Q_UNUSED(d); }, "31022024", false, {2020, 5, 5}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.como);
        QDateEdit *d = s->DateTimePicker1;
        // Each case starts from 5 May 2020, so a refused entry shows as that date unchanged.
        // 31/02/2024 does not exist and leaves it there.
        d->setDate(QDate(2020, 5, 5));
        d->setFocus();
        c.antes(d);
        QTest::keyClicks(d, QString::fromLatin1(c.digitado));
        // "150324" is read as 15/03/24, and Enter takes it with the year 2024.
        if (c.enter)
            QTest::keyClick(d, Qt::Key_Return);
        // Moving focus away is what commits the typed text, so the date is checked only after
        // this.
        s->DateTimePicker2->setFocus(); // leaving the field
        EXPECT_EQ(d->date(), c.fica);
    }

    // 01/11/2026 to 30/11/2026 typed: November's tithes are asked for.
    s->DateTimePicker1->setFocus();
    QTest::keyClicks(s->DateTimePicker1, QStringLiteral("01112026"));
    s->DateTimePicker2->setFocus();
    QTest::keyClicks(s->DateTimePicker2, QStringLiteral("30/11/2026"));
    // Focus moving to the list button commits the second picker's typed "30/11/2026".
    s->BitBtn1->setFocus();
    EXPECT_EQ(s->DateTimePicker1->date(), QDate(2026, 11, 1));
    EXPECT_EQ(s->DateTimePicker2->date(), QDate(2026, 11, 30));

    // The end before the start: said so, nothing listed.
    s->DateTimePicker2->setDate(QDate(2026, 10, 31));
    messages->records.clear();
    s->BitBtn1->click();
    EXPECT_EQ(messages->texts(),
              QStringList({QStringLiteral("A Data Final (31/10/2026) é anterior à Data Inicial (01/11/2026): corrija o período.")}));
    // After the refusal, focus goes back to the end picker so the user can correct it.
    EXPECT_EQ(s->focusWidget(), s->DateTimePicker2);
}

TEST_F(DodTest, EachKindListsBothEndsOfItsPeriodWhateverTheMonthAndTotalsItsAmount)
{
    struct Case
    {
        const char *tipo;
        QDate inicio, fim;
        int registros;
        const char *total;
    };
    // The totals are worked from SetUp's rows. March tithes are 100 + NULL (counted 0) + 1134.50 =
    // 1.234,50 over 3 rows. 31 March to 1 April is 1134.50 + 20 = 1.154,50. Offerings are 50 +
    // 70.25 = 120,25. Expenses are 300 + 45.50 = 345,50, whereas the receita column would give
    // 999.
    const Case cases[] = {
        // Both ends in, closed and open months alike; an empty amount counts 0.
        {"Dízimos", {2024, 3, 1}, {2024, 3, 31}, 3, "R$ 1.234,50"},
        {"Dízimos", {2024, 3, 31}, {2024, 4, 1}, 2, "R$ 1.154,50"},
        {"Ofertas", {2024, 3, 1}, {2024, 4, 30}, 2, "R$ 120,25"},
        // Expenses add up their own column, never the receipts one.
        {"Despesas", {2024, 3, 1}, {2024, 4, 30}, 2, "R$ 345,50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipo);
        filtra(QString::fromUtf8(c.tipo), c.inicio, c.fim);
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Existe(m) %1 registro(s) nesta data").arg(c.registros)}));
        EXPECT_EQ(fmDOD->Label4->text(), QString::fromUtf8(c.total));
        // The combo's index picks the kind's dataset, whose row count must match the count the
        // message gave.
        db::Dataset *q = dod::consulta(dod::Tipo(fmDOD->ComboBox1->currentIndex()));
        EXPECT_EQ(q->recordCount(), c.registros);
    }
    // Despesas was the last kind listed in the loop, so only its grid is left showing.
    EXPECT_TRUE(fmDOD->dbGridDespesas->isVisible());
    EXPECT_FALSE(fmDOD->dbGridDizimos->isVisible()); // a change of kind hides the others

    // A start after the end is refused with its own words; nothing is listed.
    filtra(QStringLiteral("Dízimos"), QDate(2024, 3, 31), QDate(2024, 3, 1));
    EXPECT_EQ(messages->texts(),
              QStringList({QStringLiteral("A Data Final (01/03/2024) é anterior à Data Inicial (31/03/2024): corrija o período.")}));
    EXPECT_FALSE(fmDOD->dbGridDizimos->isVisible());
}

TEST_F(DodTest, PrintsOnlyWhatThisScreenListedUnderTheDatesItWasListedFor)
{
    // The offering list another screen left open is not this screen's to print.
    dmQ->zqOfertas->sql() = QStringList{QStringLiteral("SELECT * FROM ofertas WHERE sit = 'A' order by data")};
    // The offering query is opened here as another screen would open it. Printing before this
    // screen lists anything must refuse and open no preview.
    dmQ->zqOfertas->open();
    TfmDOD *s = abre();
    s->ComboBox1->setCurrentText(QStringLiteral("Ofertas"));
    messages->records.clear();
    s->BitBtn3->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    EXPECT_TRUE(printed.isEmpty());

    // March listed, the pickers moved to April: the printout is March's.
    filtra(QStringLiteral("Despesas"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    // The pickers move after the listing, yet the report's period text and PDF name below still
    // carry March, the dates the rows were listed for.
    s->DateTimePicker1->setDate(QDate(2024, 4, 1));
    s->DateTimePicker2->setDate(QDate(2024, 4, 30));
    messages->records.clear();
    s->BitBtn3->click();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("mesQuoril")), QStringLiteral("Período de: 01/03/2024 a 31/03/2024"));
    // The PDF name is built as dod_, the kind, then the start and end dates in yyyy-MM-dd.
    EXPECT_EQ(dt2->Report1->proposedPdfName(), QStringLiteral("dod_despesas_2024-03-01_2024-03-31.pdf"));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("LUZ & CIA"))) << printed[0].toStdString();
    EXPECT_FALSE(printed[0].contains(QStringLiteral("CONTA DE ÁGUA")));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("R$ 300,00")));
    // All three grids are enabled again once printing ends.
    for (ui::DBGrid *g : {s->dbGridDizimos, s->DBGridOfertas, s->dbGridDespesas})
        EXPECT_TRUE(g->isEnabled());

    // A kind that found nothing here prints nothing either.
    filtra(QStringLiteral("Dízimos"), QDate(2030, 1, 1), QDate(2030, 1, 31));
    messages->records.clear();
    s->BitBtn3->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));

    // "Limpar": the lists go, the total and the dates start over, and printing refuses.
    filtra(QStringLiteral("Despesas"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    // "Limpar" resets the total to "R$" and sets both pickers to today, not to the month's ends as
    // on opening. It also closes the expenses query.
    s->BitBtn2->click();
    EXPECT_EQ(s->Label4->text(), QStringLiteral("R$"));
    EXPECT_EQ(s->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(s->DateTimePicker2->date(), QDate::currentDate());
    EXPECT_FALSE(dmQ->zqDespesas->active());
    messages->records.clear();
    s->BitBtn3->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    // Still one entry, from the March expenses preview, since no refused print opened one.
    EXPECT_EQ(printed.size(), 1);
}

TEST_F(DodTest, TheThreeTemplatesPrintTheirRowsCountAndTotal)
{
    // Every seeded tithe belongs to member 1, so this name must appear in each tithe row and in
    // the printout.
    church.execute(QStringLiteral("UPDATE membros SET nomec = 'MARIA APARECIDA SOUZA' WHERE cod_mem = 1"));
    struct Case
    {
        const char *tipo;
        QStringList texts;
    };
    const Case cases[] = {
        {"Dízimos",
         {"DÍZIMOS DO PERÍODO", "PRIMEIRO DIA", "ULTIMO DIA", "R$ 1.234,50", "Quantidade de lançamentos", "MARIA APARECIDA SOUZA"}},
        {"Ofertas", {"OFERTAS DO PERÍODO", "OFERTA/ENTRADA: DE CULTO/EBD", "R$ 50,00"}},
        {"Despesas", {"DESPESAS DO PERÍODO", "LUZ & CIA", "CONTA DE LUZ", "R$ 300,00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipo);
        QStringList sent;
        // The hook returns false, so no statement fails. It only records each one sent on the
        // application's connection during the listing.
        dmConn->zConnR.setFaultHook([&sent](const QString &sql) {
            sent << sql;
            return false;
        });
        filtra(QString::fromUtf8(c.tipo), QDate(2024, 3, 1), QDate(2024, 3, 31));
        dmConn->zConnR.setFaultHook({});
        if (QString::fromUtf8(c.tipo) == QStringLiteral("Dízimos")) {
            // The names come with the rows, in one statement.
            EXPECT_EQ(sent.filter(QStringLiteral("membros")).size(), 1) << sent.join(u'\n').toStdString();
            // Each of the three March tithe rows carries its member's name in the membro column.
            EXPECT_EQ(testsupport::columnOf(dmQ->zqDizimos, "membro"),
                      QStringList({"MARIA APARECIDA SOUZA", "MARIA APARECIDA SOUZA", "MARIA APARECIDA SOUZA"}));
            // The grid column is found by its field name, so the check does not depend on column
            // order.
            int coluna = -1;
            const QList<ui::GridColumn> colunas = fmDOD->dbGridDizimos->datasetModel()->columns();
            for (int i = 0; i < colunas.size(); ++i)
                if (colunas[i].field == QLatin1String("membro"))
                    coluna = i;
            ASSERT_GE(coluna, 0);
            EXPECT_EQ(fmDOD->dbGridDizimos->model()->index(0, coluna).data().toString(), QStringLiteral("MARIA APARECIDA SOUZA"));
        }
        // Cleared on each pass so that printed[0] is this kind's report alone.
        printed.clear();
        fmDOD->BitBtn3->click();
        ASSERT_EQ(printed.size(), 1);
        for (const QString &t : c.texts)
            EXPECT_TRUE(printed[0].contains(t)) << t.toStdString() << "\n" << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(QStringLiteral("Período de: 01/03/2024 a 31/03/2024")));
        // FORA is the 29 February tithe, one day outside the period, and must not be printed.
        EXPECT_FALSE(printed[0].contains(QStringLiteral("FORA")));
    }
}

TEST_F(DodTest, ClosingLeavesTheThreeQueriesClosedAndWithoutAStatement)
{
    filtra(QStringLiteral("Dízimos"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    filtra(QStringLiteral("Ofertas"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    // Closing must leave all three queries inactive and with empty SQL. That includes the expenses
    // query, which this test never listed.
    fmDOD->Fechar1->trigger();
    for (db::Dataset *q : {dmQ->zqDizimos, dmQ->zqOfertas, dmQ->zqDespesas}) {
        EXPECT_FALSE(q->active()) << q->name().toStdString();
        EXPECT_TRUE(q->sqlText().trimmed().isEmpty()) << q->name().toStdString();
    }
}

} // namespace
