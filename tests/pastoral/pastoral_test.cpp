/*
 * Drives the pastoral counselling and visit screens against a connected church database. SetUp
 * seeds three members, some visits and some counselling notes. Each test creates its screen into
 * the fixture's fm_aconse or fmVisitaPastor pointer and picks a member through the F2 search
 * helper. It then triggers the screen's actions and checks the dataset rows, the recorded
 * messages, the modal dialogs shown and what was stored in the tables. The message and modal
 * recorders are cleared before each step whose output is checked, so each assertion sees only that
 * step's output.
 */
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "pastoral/aconselhamento.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

namespace {

// The seed gives member 301 two visits and two notes, member 302 none, and member 303 one of each.
// A wrong member filter therefore shows up as extra or missing rows.
class PastoralTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // A fatal failure in the base setup means there is nothing to seed, so the inserts are
        // skipped.
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec) VALUES (301, 'PAULO VISITADO'), "
                                      "(302, 'SILAS SEM VISITA'), (303, 'TITO OUTRO')"));
        // Member 301's visits are inserted older first, March then May, while the tests expect May
        // first. The order therefore comes from the screen, not from insertion.
        church.execute(QStringLiteral(
            "INSERT INTO visitapastor (data, observacao, cod_mem) VALUES ('2024-03-10', 'PRIMEIRA VISITA', 301), "
            "('2024-05-02', 'SEGUNDA VISITA', 301), ('2024-04-01', 'VISITA DO TITO', 303)"));
        // Member 303's note is the row that must not appear while member 301 is chosen.
        church.execute(QStringLiteral(
            "INSERT INTO aconselhamento (data, aconselhamento, cod_mem) VALUES ('2024-01-15', 'CONVERSA SOBRE FAMÍLIA', 301), "
            "('2024-02-20', 'ACOMPANHAMENTO', 301), ('2024-03-01', 'NOTA CONFIDENCIAL DO TITO', 303)"));
    }

    void TearDown() override
    {
        // The screens are deleted in teardown, not in the test body, so a failed ASSERT that
        // returns early still frees them.
        delete fm_aconse;
        delete fmVisitaPastor;
        ScreenTest::TearDown();
    }

    // F2 on the screen; the search picks `nome`, or, when it is empty, finds TITO and closes without a pick.
    void busca(QWidget *screen, const QString &nome)
    {
        if (nome.isEmpty())
            pickMember(screen, QStringLiteral("TITO"), false);
        else
            pickMember(screen, nome);
    }

    // The tests compare the result as an ordered list, so these assertions check both the member
    // filter and the sort.
    static QStringList linhas(db::Dataset *t, const char *field) { return testsupport::columnOf(t, field); }
};

// Notes come newest first: 20 Feb comes before 15 Jan. A new note takes today's date, and once
// saved it leads the list.
TEST_F(PastoralTest, CounsellingNotesOfTheChosenMemberNewestFirst)
{
    fm_aconse = new Tfm_aconse;
    fm_aconse->show();
    Tfm_aconse *s = fm_aconse;
    messages->records.clear();
    // No member has been chosen yet, so Inserir only raises a message.
    s->Inserir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha um Membro antes de Inserir o Aconselhamento!")}));

    busca(s, QStringLiteral("PAULO"));
    EXPECT_EQ(s->Edit1->text(), QStringLiteral("PAULO VISITADO"));
    EXPECT_EQ(linhas(dm1->tb_aconselhamento, "aconselhamento"), QStringList({"ACOMPANHAMENTO", "CONVERSA SOBRE FAMÍLIA"}));

    s->Inserir1->trigger();
    // Inserting fills the date with today, shown in dd/MM/yyyy.
    EXPECT_EQ(s->DBEdit1->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // While a note is being inserted, the member name cannot be typed into.
    EXPECT_TRUE(s->Edit1->isReadOnly());
    // F2 and the history wait while a note is being typed.
    modal->shown.clear();
    QTest::keyClick(s, Qt::Key_F2);
    EXPECT_TRUE(modal->shown.isEmpty());
    messages->records.clear();
    s->Historico1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não pode estar em Inserção ou Edição de Aconselhamento!")}));
    QTest::keyClicks(s->DBMemo1, QStringLiteral("Nova conversa"));
    s->Salvar1->trigger();
    // The note is checked in the table itself; CURDATE() must match the date that was filled in.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM aconselhamento WHERE cod_mem = 301 AND aconselhamento = "
                                   "'Nova conversa' AND data = CURDATE()")),
              1);
    // Today is newer than both seeded notes, so the saved note comes first.
    EXPECT_EQ(linhas(dm1->tb_aconselhamento, "aconselhamento").first(), QStringLiteral("Nova conversa"));

    // The history's choice stays shown.
    modal->on(QStringLiteral("fm_histAconse"), [](QDialog *d) {
        auto *h = static_cast<Tfm_histAconse *>(d);
        d->show();
        EXPECT_EQ(h->Label2->text(), QStringLiteral("PAULO VISITADO"));
        // The rows are now today's note, 20 Feb and 15 Jan, so row 2 is the 15 Jan note.
        dm1->tb_aconselhamento->moveTo(2);
        d->close();
        return 0;
    });
    s->Historico1->trigger();
    // The main screen's memo shows the row chosen in the history, not the newest one.
    EXPECT_EQ(s->DBMemo1->toPlainText(), QStringLiteral("CONVERSA SOBRE FAMÍLIA"));
}

// The same check runs on both screens through their common TelaPastoral base. After a member was
// chosen, a search closed without a pick must clear the name and must not start an insert.
TEST_F(PastoralTest, ASearchClosedWithoutAPickShowsNobodysRows)
{
    fm_aconse = new Tfm_aconse;
    fmVisitaPastor = new TfmVisitaPastor;
    struct Case
    {
        TelaPastoral *tela;
        db::Dataset *tabela;
        const char *campo;
    };
    const Case cases[] = {{fm_aconse, dm1->tb_aconselhamento, "aconselhamento"},
                          {fmVisitaPastor, dm1->tb_visitaPastor, "observacao"}};
    for (const Case &c : cases) {
        // The screen's name is attached to any failure, since both cases share the loop body.
        SCOPED_TRACE(c.tela->objectName().toStdString());
        c.tela->show();
        busca(c.tela, QStringLiteral("PAULO"));
        ASSERT_EQ(c.tela->Edit1->text(), QStringLiteral("PAULO VISITADO"));
        busca(c.tela, QString()); // searched, then closed without a pick
        EXPECT_TRUE(c.tela->Edit1->text().isEmpty());
        EXPECT_TRUE(linhas(c.tabela, c.campo).isEmpty()); // nobody's notes, not everybody's
        messages->records.clear();
        c.tela->Inserir1->trigger();
        EXPECT_EQ(messages->records.size(), 1); // asks for a member first
        EXPECT_FALSE(c.tela->editing());
        c.tela->close();
    }
}

// Visits come newest first, and the date picker follows the current visit. Edits keep a visit's
// own date and inserts start from today. A member without visits gets messages, and Cancelar
// clears first the typed note, then the member.
TEST_F(PastoralTest, VisitsNewestFirstWithThePickerOnTheVisitShown)
{
    fmVisitaPastor = new TfmVisitaPastor;
    fmVisitaPastor->show();
    TfmVisitaPastor *s = fmVisitaPastor;
    // This is the picker's date before any member is chosen.
    EXPECT_EQ(s->DateTimePicker1->date(), QDate(2021, 1, 8));
    busca(s, QStringLiteral("PAULO"));
    EXPECT_EQ(linhas(dm1->tb_visitaPastor, "observacao"), QStringList({"SEGUNDA VISITA", "PRIMEIRA VISITA"}));
    // After the search the current row is the newest visit, 2 May, and the picker shows its date.
    EXPECT_EQ(s->DateTimePicker1->date(), QDate(2024, 5, 2));

    // The 10/03 visit chosen (in the history, say) and edited keeps its own date.
    dm1->tb_visitaPastor->moveTo(1);
    // Row 1 of the newest-first list is the 10 March visit.
    EXPECT_EQ(s->DateTimePicker1->date(), QDate(2024, 3, 10));
    s->Editar1->trigger();
    // The cursor is moved to the end, so the typed words are appended to the existing note and the
    // edited row can be found by its new text.
    s->DBMemo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(s->DBMemo1, QStringLiteral(" E MAIS"));
    s->Salvar1->trigger();
    const db::Result editada =
        church.query(QStringLiteral("SELECT data FROM visitapastor WHERE observacao = 'PRIMEIRA VISITA E MAIS'"));
    ASSERT_EQ(editada.rows.size(), 1u);
    // The save must not replace the visit's date with today's.
    EXPECT_EQ(editada.rows[0][0].toDate(), QDate(2024, 3, 10));

    // A new visit starts today; a date ahead is kept as chosen.
    s->Inserir1->trigger();
    EXPECT_EQ(s->DateTimePicker1->date(), QDate::currentDate());
    // A date a week ahead shows that the save stores the picker's date rather than today.
    s->DateTimePicker1->setDate(QDate::currentDate().addDays(7));
    QTest::keyClicks(s->DBMemo1, QStringLiteral("VISITA MARCADA"));
    s->Salvar1->trigger();
    EXPECT_EQ(church.query(QStringLiteral("SELECT data FROM visitapastor WHERE observacao = 'VISITA MARCADA' AND cod_mem = 301"))
                  .rows[0][0]
                  .toDate(),
              QDate::currentDate().addDays(7));

    // No visits: the message, the picker as it was, the history's own message.
    const QDate antes = s->DateTimePicker1->date();
    messages->records.clear();
    busca(s, QStringLiteral("SILAS"));
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Membro Sem Nenhuma Visita!")}));
    EXPECT_EQ(s->DateTimePicker1->date(), antes);
    messages->records.clear();
    s->Historico1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não Há Histórico p/ Exibir da  SILAS SEM VISITA!")}));

    // Cancelar lets go of what was typed, then of the member.
    s->Inserir1->trigger();
    QTest::keyClicks(s->DBMemo1, QStringLiteral("NÃO GRAVAR"));
    // Cancelar drops the typed note and also the chosen member, so the next Inserir asks for a
    // member again.
    s->Cancelar1->trigger();
    EXPECT_TRUE(s->Edit1->text().isEmpty());
    // The % stands in for the accented letters, so the count catches the note however those
    // letters were stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM visitapastor WHERE observacao LIKE 'N%GRAVAR'")), 0);
    messages->records.clear();
    s->Inserir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha um Membro antes de Inserir uma Visita!")}));
}

} // namespace
