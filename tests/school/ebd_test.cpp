/*
 * Drives the Sunday-school screens for classes, teachers and enrolment against a church database
 * made fresh for each test, checking both the messages shown and the rows left in the tables. Each
 * test builds its screen, then clicks buttons, presses keys and picks combo entries the way a user
 * would. Confirmations are answered by the shared message recorder: it uses queued answers first,
 * and otherwise says yes. Modal dialogs such as the member search, the teacher allocation and the
 * print preview run through callbacks registered on the modal driver under the dialog's object
 * name.
 */
#include "data/dm2.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "school/ebd.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Seeds two teachers-to-be (401, 402), two pupils-to-be (403, 404) and three classes, on top of
// the connected application screen fixture.
class EbdTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // A fatal failure in the base setup (no server, no church database) leaves nothing to
        // insert into, so setup stops here.
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec) VALUES (401, 'ANA PROFESSORA'), "
                                      "(402, 'BRUNO PROFESSOR'), (403, 'CARLOS ALUNO'), (404, 'DORA ALUNA')"));
        // Class 1's name holds double quotes, so lookups that built SQL from the shown text
        // instead of the class's key would break on it.
        church.execute(QStringLiteral("INSERT INTO turma (cod_turma, nomeTurma) VALUES (1, 'JOVENS \"A\"'), (2, 'ADULTOS'), "
                                      "(3, 'TODAS')"));
        // Closing and reopening re-reads the tables, so the combo boxes bound to these datasets
        // list the rows just inserted.
        dm1->tb_turmas->close();
        dm1->tb_turmas->open();
        dm1->tb_professores->close();
        dm1->tb_professores->open();
    }

    void TearDown() override
    {
        // Each test creates only the screens it needs; deleting a null pointer does nothing, so
        // the others are skipped without checks.
        delete fm_salas;
        delete fm_professores;
        delete fm_profTurma;
        delete fm_matricula;
        ScreenTest::TearDown();
    }

    void busca(QWidget *screen, const QString &nome) { pickMember(screen, nome); }

    // Picks a combo entry by its visible text, as a user click would.
    static void escolhe(ui::DBLookupComboBox *lista, const QString &texto)
    {
        const int i = lista->findText(texto);
        // ASSERT inside a void helper returns only from the helper; the calling test goes on, with
        // the failure recorded.
        ASSERT_GE(i, 0) << texto.toStdString();
        lista->setCurrentIndex(i);
        // setCurrentIndex alone does not raise activated, which is the signal a user's pick raises
        // and the screens react to, so it is emitted by hand.
        Q_EMIT lista->activated(i);
    }

    // Reads one column of a dataset in row order; the screens' grids name the member column
    // "Nome".
    static QStringList nomes(db::Dataset *q, const char *field = "Nome") { return testsupport::columnOf(q, field); }
};

TEST_F(EbdTest, ClassesAreAddedAsTypedAndKeptWhileInUse)
{
    fm_salas = new Tfm_salas;
    fm_salas->show();
    Tfm_salas *s = fm_salas;
    messages->records.clear();
    // With the name edit empty, the add button only prompts for a name.
    s->BitBtn1->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Digite um Nome!")}));
    // The same name is typed and added twice; the second insert collides with the first, which
    // gives the error checked below.
    for (int vez = 0; vez < 2; ++vez) {
        testsupport::typeInto(s->Edit1, QStringLiteral("primários"));
        s->BitBtn1->click();
    }
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("ERRO!\nPossivelmente há uma turma com esse nome!\nEntre em contato com a equipe VELANTRA!"));
    // The typed lower-case name is stored upper-cased, and only once.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM turma WHERE nomeTurma = 'PRIMÁRIOS'")), 1);
    // After the failed insert the dataset must not be left in Insert state, or the next action
    // would act on a half-made row.
    EXPECT_FALSE(dm1->tb_turmas->state() == db::Dataset::State::Insert);

    // In use: kept, with its message; free: deleted after the question.
    church.execute(QStringLiteral("INSERT INTO membroturma (cod_turma, cod_mem) VALUES (2, 403)"));
    // The grid's double-click acts on the dataset's current row, so locate chooses the class to
    // delete.
    dm1->tb_turmas->locate(QStringLiteral("nomeTurma"), QStringLiteral("ADULTOS"));
    messages->records.clear();
    // The first message is the confirmation; the recorder's default answer (yes) lets the deletion
    // go ahead, and the class still in use is refused with its own error.
    s->DBGrid1DblClick();
    EXPECT_EQ(messages->records.first().text, QStringLiteral("Você irá excluir essa sala: ADULTOS?"));
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("ERRO!\nEsta Sala deve conter alunos!")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM turma WHERE nomeTurma = 'ADULTOS'")), 1);
    dm1->tb_turmas->locate(QStringLiteral("nomeTurma"), QStringLiteral("PRIMÁRIOS"));
    s->DBGrid1DblClick();
    // A class with no pupils is deleted once the confirmation is answered yes.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM turma WHERE nomeTurma = 'PRIMÁRIOS'")), 0);
}

TEST_F(EbdTest, TeachersBySituationAndTheirClasses)
{
    fm_professores = new Tfm_professores;
    fm_professores->show();
    Tfm_professores *s = fm_professores;
    // It opens with every situation chosen and every teacher listed (none yet).
    EXPECT_EQ(s->ComboBox1->currentText(), QStringLiteral("EF+SUB"));
    EXPECT_TRUE(dmQ->zqProfessores->active());
    messages->records.clear();
    modal->shown.clear();
    // Printing with an empty teacher list stops with a message and shows no preview.
    s->BitBtn1->click(); // nothing listed: nothing to print
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    messages->records.clear();
    // F2 opens the member search only when a single situation is chosen; under the combined one it
    // only asks for the choice.
    QTest::keyClick(s, Qt::Key_F2);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Somente para as opções EFETIVO ou SUBSTITUTO!!")}));
    EXPECT_TRUE(modal->shown.isEmpty());

    // Index 1 is the substitute situation, as the stored 'SUB' below shows.
    s->ComboBox1->setCurrentIndex(1);
    Q_EMIT s->ComboBox1->activated(1);
    // The member found by the search is added as a teacher under the situation chosen in the
    // combo.
    busca(s, QStringLiteral("BRUNO"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM professores WHERE cod_mem = 402 AND situacao = 'SUB'")), 1);
    EXPECT_EQ(nomes(dmQ->zqProfessores), QStringList({"BRUNO PROFESSOR"}));
    EXPECT_EQ(s->Edit1->text(), QStringLiteral("BRUNO PROFESSOR"));
    // "Imprimir" prints what the screen lists, under its situation.
    QString printed;
    // The handler runs while the preview is open, so the report text is captured at that moment;
    // returning 0 ends the modal call.
    modal->on(QStringLiteral("frxPreview"), [&printed](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    s->BitBtn1->click();
    EXPECT_TRUE(printed.contains(QStringLiteral("PROFESSORES DA ESCOLA BÍBLICA DOMINICAL"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Situação: SUBSTITUTO")));
    EXPECT_TRUE(printed.contains(QStringLiteral("BRUNO PROFESSOR")));
    EXPECT_FALSE(printed.contains(QStringLiteral("ANA PROFESSORA")));
    messages->records.clear();
    // Adding the same member a second time is refused with an error.
    busca(s, QStringLiteral("BRUNO"));
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Houve um erro!\nVerifique: Professor já consta na Lista?")));
    s->ComboBox1->setCurrentIndex(0);
    Q_EMIT s->ComboBox1->activated(0);
    busca(s, QStringLiteral("ANA"));

    // Allocation: by the class's key (a name with quotes is just a name), a teacher in one class at a time.
    modal->on(QStringLiteral("fm_profTurma"), [this](QDialog *d) {
        auto *a = static_cast<Tfm_profTurma *>(d);
        d->show();
        messages->records.clear();
        a->BitBtn2->click();
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha a Sala e o Professor!")}));
        escolhe(a->DBLookupComboBox1, QStringLiteral("JOVENS \"A\""));
        escolhe(a->DBLookupComboBox2, QStringLiteral("BRUNO PROFESSOR"));
        a->BitBtn2->click();
        EXPECT_EQ(nomes(dmQ->zqProfTurmas), QStringList({"BRUNO PROFESSOR"}));
        escolhe(a->DBLookupComboBox1, QStringLiteral("ADULTOS"));
        // Choosing a class clears the teacher combo, so a teacher picked for one class is never
        // saved under another.
        EXPECT_EQ(a->DBLookupComboBox2->currentIndex(), -1); // a new class clears the teacher
        escolhe(a->DBLookupComboBox2, QStringLiteral("BRUNO PROFESSOR"));
        a->BitBtn2->click();
        EXPECT_EQ(nomes(dmQ->zqProfTurmas), QStringList({"BRUNO PROFESSOR"}));
        escolhe(a->DBLookupComboBox1, QStringLiteral("JOVENS \"A\""));
        // Bruno is no longer listed under the first class after going to ADULTOS: a teacher is in
        // one class at a time.
        EXPECT_TRUE(nomes(dmQ->zqProfTurmas).isEmpty()); // moved, not copied
        escolhe(a->DBLookupComboBox2, QStringLiteral("ANA PROFESSORA"));
        a->BitBtn2->click();
        // TODAS lists the allocations of every class, compared here by class name.
        escolhe(a->DBLookupComboBox1, QStringLiteral("TODAS"));
        EXPECT_EQ(nomes(dmQ->zqProfTurmas, "nomeTurma"), QStringList({"ADULTOS", "JOVENS \"A\""}));
        // Taking one off: No keeps it.
        messages->answers << false;
        messages->records.clear();
        a->DBGrid1DblClick();
        EXPECT_EQ(messages->texts().last(), QStringLiteral("Aluno Não Excluído"));
        d->close();
        return 0;
    });
    // BitBtn3 opens the allocation dialog; the handler above drives it to the end.
    s->BitBtn3->click();
    // Once the dialog closes, the screen goes back to the combined situation and closes the
    // allocation query.
    EXPECT_EQ(s->ComboBox1->currentText(), QStringLiteral("EF+SUB"));
    EXPECT_FALSE(dmQ->zqProfTurmas->active());
    // count reads only the first cell, so this query yields Bruno's class code: 2 is ADULTOS, and
    // Ana's 1 below is JOVENS "A".
    EXPECT_EQ(count(QStringLiteral("SELECT cod_turma FROM professores WHERE cod_mem = 402")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT cod_turma FROM professores WHERE cod_mem = 401")), 1);

    // Removing a teacher: No keeps, Yes removes.
    dmQ->zqProfessores->locate(QStringLiteral("Nome"), QStringLiteral("ANA PROFESSORA"));
    messages->answers << false;
    messages->records.clear();
    s->DBGrid1DblClick();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Professor Não Excluído"));
    // The row is located again before the second double-click, so the removal targets Ana whatever
    // row the first attempt left current.
    dmQ->zqProfessores->locate(QStringLiteral("Nome"), QStringLiteral("ANA PROFESSORA"));
    // No answer is queued, so the default yes removes the teacher.
    s->DBGrid1DblClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM professores WHERE cod_mem = 401")), 0);
    EXPECT_EQ(nomes(dmQ->zqProfessores), QStringList({"BRUNO PROFESSOR"}));
}

// Before a situation or a class is chosen, the keys that move (Tab, the
// arrows, paging) are quiet and Esc closes the screen; F2 and a typed key
// still ask for the choice.
TEST_F(EbdTest, KeysThatMoveOrCloseNeverAskForTheChoice)
{
    fm_professores = new Tfm_professores;
    fm_matricula = new Tfm_matricula;
    // Each screen is paired with the message it shows when a key needs the situation or class that
    // has not been chosen yet.
    const std::pair<QWidget *, QString> screens[] = {
        {fm_professores, QStringLiteral("Somente para as opções EFETIVO ou SUBSTITUTO!!")},
        {fm_matricula, QStringLiteral("Escolha uma Sala Primeiro!!")}};
    for (const auto &[screen, asks] : screens) {
        SCOPED_TRACE(asks.toStdString());
        screen->show();
        // The window is made active so that key clicks reach its focus widget as they would for a
        // user.
        QApplication::setActiveWindow(screen);
        // Keys go to the focused widget; if none has focus yet, they go to the screen itself.
        auto target = [screen] { return screen->focusWidget() ? screen->focusWidget() : screen; };
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Backtab}) {
            messages->records.clear();
            QTest::keyClick(target(), key);
            EXPECT_TRUE(messages->records.isEmpty()) << key << messages->texts().join(u'|').toStdString();
        }
        // F2 and an ordinary letter both need the choice, so each gives exactly the screen's
        // message.
        for (const Qt::Key key : {Qt::Key_F2, Qt::Key_A}) {
            messages->records.clear();
            QTest::keyClick(target(), key);
            EXPECT_EQ(messages->texts(), QStringList({asks})) << key;
        }
        messages->records.clear();
        // Escape closes the screen without asking anything.
        QTest::keyClick(target(), Qt::Key_Escape);
        EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_FALSE(screen->isVisible());
    }
}

TEST_F(EbdTest, EnrolmentByTheSearchWithTotals)
{
    fm_matricula = new Tfm_matricula;
    fm_matricula->show();
    Tfm_matricula *s = fm_matricula;
    messages->records.clear();
    modal->shown.clear();
    // Enrolling needs a class first, so F2 neither opens the search nor shows any dialog.
    QTest::keyClick(s, Qt::Key_F2);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha uma Sala Primeiro!!")}));
    EXPECT_TRUE(modal->shown.isEmpty());
    // Both totals show 0 as soon as the screen opens, before any class is chosen.
    EXPECT_EQ(s->Label3->text(), QStringLiteral("0")); // numbers from the start
    EXPECT_EQ(s->Label5->text(), QStringLiteral("0"));

    escolhe(s->DBLookupComboBox1, QStringLiteral("ADULTOS"));
    // Each search enrols the member found into the chosen class.
    busca(s, QStringLiteral("CARLOS"));
    busca(s, QStringLiteral("DORA"));
    EXPECT_EQ(nomes(dmQ->zqTurmas).size(), 2);
    // Label3 holds the chosen class's pupil count, 2 after two enrolments.
    EXPECT_EQ(s->Label3->text(), QStringLiteral("2"));
    EXPECT_EQ(s->Edit1->text(), QStringLiteral("DORA ALUNA"));
    // "Imprimir" prints the class's enrolled members with the class's total.
    QString printed;
    modal->on(QStringLiteral("frxPreview"), [&printed](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    s->BitBtn1->click();
    for (const char *text : {"ALUNOS MATRICULADOS NA ESCOLA BÍBLICA DOMINICAL", "Classe: ADULTOS", "CARLOS", "DORA ALUNA",
                             "Total de alunos na classe"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(text))) << text << "\n" << printed.toStdString();
    messages->records.clear();
    // A member already in this class is refused.
    busca(s, QStringLiteral("DORA"));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Membro já matriculado nesta sala!"));
    escolhe(s->DBLookupComboBox1, QStringLiteral("JOVENS \"A\""));
    // A member enrolled in another class is refused too, with that class named; only the two
    // enrolments exist.
    busca(s, QStringLiteral("DORA"));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Membro já matriculado na sala ADULTOS!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membroturma")), 2);

    // TODAS lists every enrolment, and Label3 then shows the school's total, equal to Label5.
    escolhe(s->DBLookupComboBox1, QStringLiteral("TODAS"));
    EXPECT_EQ(nomes(dmQ->zqTurmas), QStringList({"CARLOS ALUNO", "DORA ALUNA"}));
    EXPECT_EQ(s->Label5->text(), QStringLiteral("2"));
    EXPECT_EQ(s->Label3->text(), QStringLiteral("2")); // every class: the school's total

    // Removed after the question: only that enrolment; the totals wait for the next choice.
    escolhe(s->DBLookupComboBox1, QStringLiteral("ADULTOS"));
    dmQ->zqTurmas->locate(QStringLiteral("Nome"), QStringLiteral("CARLOS ALUNO"));
    // The default yes removes only Carlos's enrolment; the grid is refreshed, but Label3 keeps 2
    // until a class is chosen again.
    s->DBGrid1DblClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membroturma WHERE cod_mem = 403")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membroturma WHERE cod_mem = 404")), 1);
    EXPECT_EQ(s->Label3->text(), QStringLiteral("2"));
    EXPECT_EQ(nomes(dmQ->zqTurmas), QStringList({"DORA ALUNA"}));
}

} // namespace
