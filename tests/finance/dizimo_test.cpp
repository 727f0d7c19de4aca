/*
 * Exercises the tithe screen Tfm_diz over two members, ANA D'ÁVILA with a tithe in March 2024 and
 * another in April 2024, and JOSÉ SEM DÍZIMO with none; March is closed by the setup. The member
 * search and the report preview are stubbed through modal handlers: chooseMember drives the search
 * as a person would and then closes it, and the preview handler copies the report text into
 * printed so tests can read what would have been shown. The tests follow the screen in use: a
 * member must be chosen before tithes are listed or inserted, saves check date, month and amount,
 * a second tithe on one day is asked about first, closed months lock their tithes, and printing
 * yields a receipt and a yearly statement, exported as PDF and, once a Pix key is set, carrying a
 * QR code that is read back with external tools.
 */
#include "bank/pix.h"
#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "finance/dizimo.h"
#include "members/buscaMembros.h"
#include "finance/financetest.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using db::Dataset;

namespace {

// printed holds the text of the last previewed report; tests clear it before each print.
class DizimoTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // Stops when the base setup already failed fatally, since the inserts below need its
        // database.
        if (HasFatalFailure())
            return;
        // The doubled quote is SQL's escape for the apostrophe in D'ÁVILA.
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ANA D''ÁVILA'), ('JOSÉ SEM DÍZIMO')"));
        // ANA (2): a tithe of a closed month (March 2024) and one of an open month.
        church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
                                      "('2024-03-10', 'DÍZIMO DE MEMBRO COD [2]', 150, 2, 'A'), "
                                      "('2024-04-12', 'ANTIGA', 80, 2, 'A')"));
        // A March 2024 balance row, and every tithe up to 31 March marked 'F': together they are
        // what the tests meet as a closed month.
        church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                      "VALUES (3, 2024, 150, 0, 150, '2024-03-01', 7.5, 7.5)"));
        church.execute(QStringLiteral("UPDATE dizimo SET sit = 'F' WHERE data <= '2024-03-31'"));
        // The preview is not run: its handler copies Report1's text into printed and returns 0.
        modal->on(QStringLiteral("frxPreview"), [this](QDialog *) {
            printed = dt2->Report1->text();
            return 0;
        });
        fm_diz = new Tfm_diz;
        fm_diz->show();
    }

    void TearDown() override
    {
        delete fm_diz;
        FinanceTest::TearDown();
    }

    // The member search as a person uses it: type, search, double-click; or close it without a pick.
    void chooseMember(const QString &text, bool pick = true, bool search = true, int key = Qt::Key_F2)
    {
        // The handler captures its arguments by value because it runs later, when the key below
        // opens the search.
        modal->on(QStringLiteral("fm_buscaMembros"), [=](QDialog *d) {
            auto *s = static_cast<Tfm_buscaMembros *>(d);
            d->show();
            // Waits until the window is exposed, so the clicks land on a grid that is on screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            // With search false nothing is typed and no member is picked; with pick false the
            // search runs but closes without a pick.
            if (search) {
                s->Edit1->setText(text);
                QTest::keyClick(s->Edit1, Qt::Key_Return);
                if (pick) {
                    const QRect r = s->DBGrid1->visualRect(s->DBGrid1->model()->index(0, 0));
                    // A real double-click is a press and release, then the double-click.
                    QTest::mouseClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
                    QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
                }
            }
            d->close();
            return 0;
        });
        // Any key other than Key_A opens the search with F2; both keys are sent to the amount
        // edit, DBEdit2.
        if (key == Qt::Key_A)
            QTest::keyClick(fm_diz->DBEdit2, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(fm_diz->DBEdit2, Qt::Key_F2);
    }

    // Tests read Inserir1, Editar1, Excluir1 and Salvar1 through profu::habilitado, and
    // ImprimirComprovante1 through isEnabled.
    bool enabled(QAction *a) const { return profu::habilitado(a); }
    QString printed;
};

// The closed-month message, shared by the refusals of edit, delete and save.
const QString fechado = QStringLiteral("Mês está FECHADO p/ essa Data!!\rAltere a Data ou Cancele a Operação!");

TEST_F(DizimoTest, StartsWithoutAMemberAndTheSearchDecidesTheMember)
{
    EXPECT_EQ(fm_diz->windowTitle(), QStringLiteral("Recebimentos de Dízimos"));
    // No member list and no tithe list until the search picks a member.
    EXPECT_FALSE(dmQ->zqMembros->active());
    EXPECT_FALSE(dm1->tb_dizimo->active());
    EXPECT_FALSE(enabled(fm_diz->Inserir1));
    EXPECT_FALSE(enabled(fm_diz->Editar1));
    // Delete is enabled from the start, while insert and edit wait for a member.
    EXPECT_TRUE(enabled(fm_diz->Excluir1));
    EXPECT_TRUE(fm_diz->ImprimirComprovante1->isEnabled());
    EXPECT_EQ(fm_diz->anoExtrato->date().year(), QDate::currentDate().year());
    // The amount edit stays read-only outside an insert or edit.
    EXPECT_TRUE(fm_diz->DBEdit2->isReadOnly());

    // The cases run in turn on one screen, so a search closed without a pick, after a pick, must
    // clear the member and its list.
    const struct
    {
        const char *how;
        bool search, pick;
        int key;
        const char *name; // what the screen shows afterwards
        int rows;         // tithes listed, -1: no list
    } cases[] = {
        {"pick with F2", true, true, Qt::Key_F2, "ANA D'ÁVILA", 2},
        {"closed without searching", false, false, Qt::Key_F2, "", -1},
        {"pick with Ctrl+A", true, true, Qt::Key_A, "ANA D'ÁVILA", 2},
        {"searched, no pick", true, false, Qt::Key_F2, "", -1},
        {"another member", true, true, Qt::Key_F2, "JOSÉ SEM DÍZIMO", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The search text is the first four characters of the expected name, or "ANA" where no
        // member is expected; e.g. "JOSÉ SEM DÍZIMO" searches for "JOSÉ".
        const QString text = QString::fromUtf8(c.name).isEmpty() ? QStringLiteral("ANA") : QString::fromUtf8(c.name).left(4);
        chooseMember(text, c.pick, c.search, c.key);
        EXPECT_EQ(fm_diz->DBEdit5->text(), QString::fromUtf8(c.name));
        // The tithe list is open exactly when a member was picked; José's opens with 0 rows.
        EXPECT_EQ(dm1->tb_dizimo->active(), c.rows >= 0);
        if (c.rows >= 0) {
            EXPECT_EQ(dm1->tb_dizimo->recordCount(), c.rows);
            EXPECT_TRUE(fm_diz->DBGrid1->isEnabled());
        } else {
            EXPECT_FALSE(dmQ->zqMembros->active()); // no member left over
        }
        EXPECT_EQ(enabled(fm_diz->Inserir1), c.rows >= 0);
        EXPECT_EQ(enabled(fm_diz->Editar1), c.rows >= 0);
    }
    // Without a member: nothing to insert, no statement, no receipt.
    chooseMember(QStringLiteral("ANA"), false, false);
    messages->records.clear();
    // Called directly because Inserir1 is disabled while no member is chosen.
    fm_diz->Inserir1Click();
    fm_diz->SpeedButton1->click();
    fm_diz->ImprimirComprovante1->trigger();
    // The three attempts are expected to give only these two messages.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha um Membro Primeiro!!"),
                                              QStringLiteral("Escolha um Membro Primeiro!")}));
}

TEST_F(DizimoTest, ATitheIsSavedOnlyWithAGoodDateAndAmount)
{
    chooseMember(QStringLiteral("ANA"));
    fm_diz->Inserir1->trigger();
    // Inserir pre-fills today's date as dd/MM/yyyy.
    EXPECT_EQ(fm_diz->DBEdit3->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(fm_diz->DBGrid1->isEnabled());
    EXPECT_FALSE(fm_diz->DBEdit2->isReadOnly());

    // Typed dates are ddMMyyyy digits; 31022024 is not a calendar date.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy"));
    const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    // Each refusal must keep the insert, the typed date and an enabled Salvar1; the closed-month
    // refusal also moves the focus back to the date edit.
    const struct
    {
        const char *what;
        QString amount;
        QString date;
        QString says;
    } refused[] = {
        {"tomorrow", QStringLiteral("50,00"), tomorrow,
         QStringLiteral("Verifique a Data Digitada!\rLembre-se: O Sistema NÃO aceita Data Superior/Posterior ao Dia de Hoje!")},
        {"not a date", QStringLiteral("50,00"), QStringLiteral("31022024"),
         QStringLiteral("Verifique a Data Digitada!\rLembre-se: O Sistema NÃO aceita Data Superior/Posterior ao Dia de Hoje!")},
        {"closed month", QStringLiteral("50,00"), QStringLiteral("20032024"), fechado},
        {"no amount", QString(), today, QStringLiteral("Preencha um Valor maior que zero!")},
        {"zero", QStringLiteral("0"), today, QStringLiteral("Preencha um Valor maior que zero!")},
        {"negative", QStringLiteral("-10"), today, QStringLiteral("Preencha um Valor maior que zero!")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        typeInto(fm_diz->DBEdit2, c.amount);
        typeInto(fm_diz->DBEdit3, c.date);
        // Read back after typing, to check that a refusal leaves the date as it was.
        const QString typedDate = fm_diz->DBEdit3->text();
        messages->records.clear();
        fm_diz->Salvar1->trigger();
        EXPECT_EQ(messages->texts(), QStringList({c.says}));
        EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Insert);
        EXPECT_EQ(fm_diz->DBEdit3->text(), typedDate);
        EXPECT_TRUE(enabled(fm_diz->Salvar1));
        if (c.says == fechado) {
            EXPECT_EQ(fm_diz->focusWidget(), fm_diz->DBEdit3);
        }
    }
    // Still the two seeded tithes: no refused save wrote anything.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), 2);

    // F2 while typing: ignored, the row stays.
    modal->shown.clear();
    // F2 during an insert opens no search dialog, so modal->shown stays empty.
    QTest::keyClick(fm_diz->DBEdit2, Qt::Key_F2);
    EXPECT_TRUE(modal->shown.isEmpty());
    EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Insert);

    // The receipt waits for a saved tithe.
    messages->records.clear();
    // No receipt while the tithe is unsaved.
    fm_diz->ImprimirComprovante1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));

    // The comma is the decimal separator: 123,45 is stored as 123.45, the value the query below
    // selects by.
    typeInto(fm_diz->DBEdit2, QStringLiteral("123,45"));
    typeInto(fm_diz->DBEdit3, today);
    messages->records.clear();
    fm_diz->Salvar1->trigger();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Browse);
    EXPECT_TRUE(fm_diz->DBGrid1->isEnabled());
    EXPECT_TRUE(fm_diz->DBEdit2->isReadOnly());
    const db::Result saved = church.query(
        QStringLiteral("SELECT descriminacao, receita, sit, cod_mem, data FROM dizimo WHERE receita = 123.45"));
    ASSERT_EQ(saved.rows.size(), 1u);
    // The description is built from the member code, in the same form as the seeded March tithe.
    EXPECT_EQ(saved.rows[0][0].toString(), QStringLiteral("DÍZIMO DE MEMBRO COD [2]"));
    EXPECT_EQ(saved.rows[0][2].toString(), QLatin1String("A"));
    EXPECT_EQ(saved.rows[0][3].toInt(), 2);
    EXPECT_EQ(saved.rows[0][4].toDate(), QDate::currentDate());
    // Row 0 is the newest tithe, since the list runs newest first.
    EXPECT_EQ(dm1->tb_dizimo->row(), 0); // the newest first, and the screen on it
}

// The same member's second tithe on one day is asked first, "Não" the
// default: Não writes nothing and keeps what was typed; Sim saves it. The row
// being edited never counts against itself.
TEST_F(DizimoTest, ASecondTitheOfTheDayIsAskedFirst)
{
    // ANA's tithe of 75.50 today, the one the question names.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
                                  "(CURDATE(), 'DÍZIMO DE MEMBRO COD [2]', 75.5, 2, 'A')"));
    chooseMember(QStringLiteral("ANA"));
    const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    // The question names the member, today's date as dd/MM/yyyy and the earlier amount as R$
    // 75,50.
    const QString question = QStringLiteral("Já existe um dízimo de ANA D'ÁVILA em %1 (R$ 75,50). Gravar outro?")
                                 .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // The first pass answers Não: nothing is written, the row stays in Insert and the amount stays
    // typed. The second pass reuses that insert, with no new Inserir, and answers Sim.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Sim" : "Não");
        if (!yes)
            fm_diz->Inserir1->trigger();
        typeInto(fm_diz->DBEdit2, QStringLiteral("75,50"));
        typeInto(fm_diz->DBEdit3, today);
        messages->records.clear();
        messages->answers << yes;
        fm_diz->Salvar1->trigger();
        ASSERT_EQ(messages->records.size(), 1);
        EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Confirm);
        EXPECT_EQ(messages->records[0].text, question);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = CURDATE()")), yes ? 2 : 1);
        EXPECT_EQ(dm1->tb_dizimo->state(), yes ? Dataset::State::Browse : Dataset::State::Insert);
        if (!yes) {
            EXPECT_EQ(fm_diz->DBEdit2->text(), QStringLiteral("75,50"));
        }
    }
    // Another day: nothing asked; that tithe edited again: still nothing.
    fm_diz->Inserir1->trigger();
    typeInto(fm_diz->DBEdit2, QStringLiteral("10,00"));
    // Yesterday ANA has no tithe, so no question; editing that same row to 11 asks nothing either,
    // since a row is not compared with itself.
    typeInto(fm_diz->DBEdit3, QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy")));
    messages->records.clear();
    fm_diz->Salvar1->trigger();
    fm_diz->Editar1->trigger();
    typeInto(fm_diz->DBEdit2, QStringLiteral("11,00"));
    fm_diz->Salvar1->trigger();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    // CURDATE() - INTERVAL 1 DAY is yesterday in MySQL date arithmetic.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = CURDATE() - INTERVAL 1 DAY AND receita = 11")), 1);
}

TEST_F(DizimoTest, ClosedMonthTithesStayAndEditsRewriteTheTithe)
{
    chooseMember(QStringLiteral("ANA"));
    // The list: newest first, the closed month's tithe listed like the others.
    ASSERT_TRUE(dm1->tb_dizimo->locate(QStringLiteral("data"), QDate(2024, 3, 10)));
    messages->records.clear();
    // Edit, then delete, on the closed month's tithe: both refused with the same message, and the
    // row stays in Browse.
    fm_diz->Editar1->trigger();
    fm_diz->Excluir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({fechado, fechado}));
    EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = '2024-03-10'")), 1);

    // An open month's tithe: edited, its description and status rewritten.
    ASSERT_TRUE(dm1->tb_dizimo->locate(QStringLiteral("data"), QDate(2024, 4, 12)));
    fm_diz->Editar1->trigger();
    EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Edit);
    EXPECT_FALSE(fm_diz->DBGrid1->isEnabled());
    typeInto(fm_diz->DBEdit2, QStringLiteral("90"));
    // Moved into the closed month: refused.
    typeInto(fm_diz->DBEdit3, QStringLiteral("15032024"));
    messages->records.clear();
    fm_diz->Salvar1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({fechado}));
    // 13 April is in an open month, so this save goes through.
    typeInto(fm_diz->DBEdit3, QStringLiteral("13042024"));
    fm_diz->Salvar1->trigger();
    const db::Result edited = church.query(QStringLiteral("SELECT descriminacao, receita, sit FROM dizimo WHERE data = '2024-04-13'"));
    ASSERT_EQ(edited.rows.size(), 1u);
    // The description is rewritten from the member code, replacing 'ANTIGA'.
    EXPECT_EQ(edited.rows[0][0].toString(), QStringLiteral("DÍZIMO DE MEMBRO COD [2]"));
    EXPECT_EQ(edited.rows[0][1].toDouble(), 90.0);
    EXPECT_EQ(edited.rows[0][2].toString(), QLatin1String("A"));

    // An open month's tithe can be deleted.
    messages->answers << true;
    fm_diz->Excluir1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = '2024-04-13'")), 0);
}

TEST_F(DizimoTest, TheListCannotMoveWhileATitheIsTyped)
{
    chooseMember(QStringLiteral("ANA"));
    fm_diz->Inserir1->trigger();
    typeInto(fm_diz->DBEdit2, QStringLiteral("40"));
    // A date of tomorrow makes this tithe unsaveable, so any post would show as a row dated after
    // today.
    typeInto(fm_diz->DBEdit3, QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy")));
    // A click on another row of the list: the grid is disabled, so nothing is posted.
    const QRect r = fm_diz->DBGrid1->visualRect(fm_diz->DBGrid1->model()->index(1, 0));
    QTest::mouseClick(fm_diz->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dm1->tb_dizimo->state(), Dataset::State::Insert);
    fm_diz->Cancelar1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data > CURDATE()")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), 2);

    // Closing the screen while a tithe is typed asks first.
    fm_diz->Inserir1->trigger();
    typeInto(fm_diz->DBEdit2, QStringLiteral("40"));
    messages->records.clear();
    // Answering Cancel to the save question keeps the screen open with the insert.
    messages->answers << int(ui::Answer::Cancel);
    QTest::keyClick(fm_diz->DBEdit2, Qt::Key_Escape);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_TRUE(fm_diz->isVisible());
    // Yes on closing saves the typed tithe with the date the insert pre-filled, then closes.
    messages->answers << int(ui::Answer::Yes);
    fm_diz->close();
    EXPECT_FALSE(fm_diz->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 40 AND data = CURDATE()")), 1);
    EXPECT_FALSE(dmQ->zqMembros->active()); // closing lets the member go
}

TEST_F(DizimoTest, ReceiptAndYearlyStatement)
{
    // Makes ANA the first treasurer, for the signature check below.
    church.execute(QStringLiteral("UPDATE config SET nomeIgreja = 'IGREJA DO TESTE', tesoureiro1 = 'ANA D''ÁVILA'"));
    chooseMember(QStringLiteral("ANA"));
    ASSERT_TRUE(dm1->tb_dizimo->locate(QStringLiteral("data"), QDate(2024, 3, 10)));
    // Ctrl+P from wherever the focus is prints the saved tithe's receipt.
    printed.clear();
    // Ctrl+P is sent to the grid, not to an edit.
    QTest::keyClick(fm_diz->DBGrid1, Qt::Key_P, Qt::ControlModifier);
    // The month variable is written in Portuguese, with the year.
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("mes")), QStringLiteral("Março/2024"));
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("nomeMembro")), QStringLiteral("ANA D'ÁVILA"));
    EXPECT_TRUE(printed.contains(QStringLiteral("R$ 150,00"))) << printed.toStdString();
    // The amount is also printed in words.
    EXPECT_TRUE(printed.contains(QStringLiteral("(cento e cinquenta reais)"))) << printed.toStdString();
    // In the PDF name the space and the apostrophe become underscores, the accent stays, and the
    // tithe's date follows in yyyy-MM-dd.
    EXPECT_EQ(dt2->Report1->proposedPdfName(), QStringLiteral("comprovante_dizimo_ANA_D_ÁVILA_2024-03-10.pdf"));
    // The giver is the treasurer here: the signature is the church's treasury's, never hers.
    EXPECT_TRUE(printed.contains(QStringLiteral("Tesouraria · IGREJA DO TESTE"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("Tesouraria · ANA")));
    EXPECT_TRUE(printed.contains(QStringLiteral("ANA D'ÁVILA")));
    EXPECT_TRUE(printed.contains(QStringLiteral("10/03/2024")));
    // The stored description, and the member's name beside it.
    EXPECT_TRUE(printed.contains(QStringLiteral("DÍZIMO DE MEMBRO COD [2] — ANA D'ÁVILA"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("12/04/2024"))); // the current tithe only
    // Printing left the current row on the March tithe.
    EXPECT_EQ(dm1->tb_dizimo->field(QStringLiteral("data")).asDate(), QDate(2024, 3, 10));

    // The 2024 statement covers both of ANA's tithes, 150 + 80 = 230.
    fm_diz->anoExtrato->setDate(QDate(2024, 1, 11));
    printed.clear();
    fm_diz->SpeedButton1->click();
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("ano")), QStringLiteral("Ano de 2024"));
    EXPECT_EQ(dmQ->zqExtratoDizimo->recordCount(), 2);
    // Reading the statement leaves no pending updates.
    EXPECT_FALSE(dmQ->zqExtratoDizimo->updatesPending());
    EXPECT_TRUE(printed.contains(QStringLiteral("Março"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Abril")));
    EXPECT_FALSE(printed.contains(QStringLiteral("March")));
    EXPECT_TRUE(printed.contains(QStringLiteral("R$ 230,00"))) << printed.toStdString(); // the year's total
    EXPECT_TRUE(printed.contains(QStringLiteral("Total do ano por extenso: duzentos e trinta reais.")));
    EXPECT_EQ(dt2->Report1->proposedPdfName(), QStringLiteral("extrato_dizimos_ANA_D_ÁVILA_2024.pdf"));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), 2);                // nothing written

    // 2019 has no tithes: an empty statement with a zero total.
    fm_diz->anoExtrato->setDate(QDate(2019, 1, 11));
    printed.clear();
    fm_diz->SpeedButton1->click();
    EXPECT_EQ(dmQ->zqExtratoDizimo->recordCount(), 0);
    EXPECT_TRUE(printed.contains(QStringLiteral("Nenhum dízimo registrado neste ano."))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("R$ 0,00")));

    // The preview's PDF export offers that name, in the folder last exported to.
    QTemporaryDir pasta;
    const QString primeiro = pasta.filePath(QStringLiteral("meu_extrato.pdf"));
    QStringList offered, gravado;
    // The handler now triggers the preview's exportPdf action: the first message recorded is the
    // file name offered, and the last, when there is more than one, says where the PDF was
    // written.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *d) {
        messages->records.clear();
        d->findChild<QAction *>(QStringLiteral("exportPdf"))->trigger();
        offered << messages->records.first().text; // the name offered
        if (messages->records.size() > 1)
            gravado << messages->records.last().text; // and where it went
        return 0;
    });
    // The statement export is answered with a path in pasta; the receipt's dialog is answered with
    // an empty string, and its offer is still expected in pasta, the folder last exported to.
    messages->answers << primeiro;
    fm_diz->anoExtrato->setDate(QDate(2024, 1, 11));
    fm_diz->SpeedButton1->click();
    EXPECT_TRUE(QFile::exists(primeiro));
    EXPECT_EQ(gravado, QStringList({QStringLiteral("PDF gravado em ") + QDir::toNativeSeparators(primeiro)}));
    messages->answers << QString(); // cancelled
    fm_diz->ImprimirComprovante1->trigger();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_TRUE(offered[0].endsWith(QStringLiteral("/extrato_dizimos_ANA_D_ÁVILA_2024.pdf"))) << offered[0].toStdString();
    EXPECT_EQ(offered[1], pasta.filePath(QStringLiteral("comprovante_dizimo_ANA_D_ÁVILA_2024-03-10.pdf")));

    // With the church's Pix kept, the receipt's foot carries its code: printed, it reads back.
    church.execute(QStringLiteral("UPDATE config SET pix_chave = '123.456.789-09', pix_titular = 'IGREJA DO TESTE', "
                                  "pix_cidade = 'RECIFE'"));
    // The Pix settings set just above are read when this receipt is printed.
    const QString recibo = pasta.filePath(QStringLiteral("recibo_pix.pdf"));
    messages->answers << recibo;
    fm_diz->ImprimirComprovante1->trigger();
    ASSERT_TRUE(QFile::exists(recibo));
    // pdftoppm renders the PDF at 200 dpi to one PNG, named recibo.png because -singlefile drops
    // the page number; zbarimg then prints only the QR code's data, which must equal pix::payload
    // for the same key, holder and city. Both tools must be installed.
    QProcess png;
    png.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), recibo, pasta.filePath(QStringLiteral("recibo"))});
    // Up to 30 seconds for each tool to finish.
    ASSERT_TRUE(png.waitForFinished(30000));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), pasta.filePath(QStringLiteral("recibo.png"))});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
              pix::payload(QStringLiteral("123.456.789-09"), QStringLiteral("IGREJA DO TESTE"), QStringLiteral("RECIFE")).payload);
}

} // namespace

namespace {

// Amounts are reais and centavos: a third decimal does not go into the field.
TEST_F(DizimoTest, AThirdDecimalCannotBeTyped)
{
    chooseMember(QStringLiteral("ANA"));
    fm_diz->Inserir1->trigger();
    // The third decimal is refused, not rounded: typing 46,295 leaves 46,29.
    typeInto(fm_diz->DBEdit2, QStringLiteral("46,295"));
    EXPECT_EQ(fm_diz->DBEdit2->text(), QStringLiteral("46,29"));
    // Cancel drops the insert before TearDown deletes the screen.
    fm_diz->Cancelar1->trigger();
}

} // namespace
