/*
 * Tests the attendance screen and the presencas functions behind it. A roll is opened per class
 * and date, saved in one go together with the meeting's visitors, Bibles and offering, reopened
 * for correction and summed up in a quarterly report. Tests also check that unsaved marks are
 * guarded, and that a failed save keeps them without leaving a meeting row behind. The fixture
 * seeds two pupils in ADULTOS and one in JOVENS, so a roll can be checked for holding only its
 * class. Helpers read the grid as "NAME=Presente|Ausente" and the saved marks as "date NAME=0|1"
 * straight from the tables.
 */
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dm_matriz.h"
#include "db/connection.h"
#include "report/report.h"
#include "school/presencas.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

class PresencasTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec) VALUES (501, 'CARLOS ALUNO'), "
                                      "(502, 'DORA ALUNA'), (503, 'EVA ALUNA'), (504, 'FÁBIO DE OUTRA SALA')"));
        church.execute(QStringLiteral("INSERT INTO turma (cod_turma, nomeTurma) VALUES (1, 'ADULTOS'), (2, 'JOVENS')"));
        church.execute(QStringLiteral("INSERT INTO membroturma (cod_turma, cod_mem) VALUES (1, 501), (1, 502), (2, 504)"));
        dm1->tb_turmas->close();
        dm1->tb_turmas->open();
    }

    void TearDown() override
    {
        delete fm_presencas;
        ScreenTest::TearDown();
    }

    // Any earlier screen is deleted and a new one built, so the roll and counts are loaded from
    // the database and not from the last screen's state.
    Tfm_presencas *abreTela()
    {
        delete fm_presencas;
        fm_presencas = new Tfm_presencas;
        fm_presencas->show();
        return fm_presencas;
    }

    // Chooses a class and a day.
    static void escolhe(Tfm_presencas *s, const QString &sala, const QDate &dia)
    {
        ui::DBLookupComboBox *lista = s->DBLookupComboBox1;
        const int i = lista->findText(sala);
        ASSERT_GE(i, 0) << sala.toStdString();
        // The date is set before the class is activated, because activating the class loads the
        // roll for the date the edit holds.
        s->DateEdit1->setDate(dia);
        lista->setCurrentIndex(i);
        Q_EMIT lista->activated(i);
    }

    // The roll as the screen shows it: "NAME=Presente|Ausente".
    static QStringList chamada(const Tfm_presencas *s)
    {
        QStringList out;
        // Column 1 holds the pupil's name and column 0 the mark, so each entry reads "NAME=mark".
        for (int r = 0; r < s->Grade->rowCount(); ++r)
            out << s->Grade->item(r, 1)->text() + QLatin1Char('=') + s->Grade->item(r, 0)->text();
        return out;
    }

    QStringList gravadas()
    {
        QStringList out;
        // Rows are ordered by date, then name, so the expected lists compare in a fixed order.
        for (const db::Row &r : church.query(QStringLiteral("SELECT a.data, m.nomec, p.presente FROM ebd_presenca p "
                                                            "JOIN ebd_aula a ON a.cod_aula = p.cod_aula "
                                                            "JOIN membros m ON m.cod_mem = p.cod_mem ORDER BY a.data, m.nomec"))
                                   .rows)
            out << QStringLiteral("%1 %2=%3").arg(r[0].toDate().toString(Qt::ISODate), r[1].toString(), r[2].toString());
        return out;
    }

    // The meeting day most tests save under; gravadas prints it as 2026-10-04.
    const QDate domingo{2026, 10, 4};
};

TEST_F(PresencasTest, SavedInOneGoReopenedAndCorrected)
{
    Tfm_presencas *s = abreTela();
    // Nothing can be saved before a class and day are chosen.
    EXPECT_FALSE(s->BitBtnGravar->isEnabled());
    escolhe(s, QStringLiteral("ADULTOS"), domingo);
    // The class's pupils, all absent; nobody of another class.
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Ausente", "DORA ALUNA=Ausente"}));
    EXPECT_TRUE(s->lbSituacao->text().startsWith(QStringLiteral("Aula nova")));
    // Space marks the current pupil; a click on the mark another.
    s->Grade->setFocus();
    // The current row is set to 0 (Carlos), so Space toggles his mark.
    s->Grade->setCurrentCell(0, 1);
    QTest::keyClick(s->Grade, Qt::Key_Space);
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Presente", "DORA ALUNA=Ausente"}));
    QTest::keyClick(s->Grade, Qt::Key_Space);
    // Two more Spaces toggle Carlos twice, leaving him present, and alterna(1) marks Dora: 2 of 2.
    QTest::keyClick(s->Grade, Qt::Key_Space);
    s->alterna(1);
    EXPECT_EQ(s->lbPresentes->text(), QStringLiteral("Presentes: 2 de 2"));
    s->SpinVisitantes->setValue(3);
    s->SpinBiblias->setValue(4);
    s->SpinOferta->setValue(12.5);
    s->BitBtnGravar->click();
    EXPECT_EQ(gravadas(), QStringList({"2026-10-04 CARLOS ALUNO=1", "2026-10-04 DORA ALUNA=1"}));
    // The meeting row keeps the counts, the offering to two decimals (12.5 as 12.50) and the user
    // who saved it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebd_aula WHERE cod_turma = 1 AND data = '2026-10-04' "
                                   "AND visitantes = 3 AND biblias = 4 AND oferta = 12.50 AND user IS NOT NULL")),
              1);

    // A pupil enrolled later, and the day opened again for correction.
    church.execute(QStringLiteral("INSERT INTO membroturma (cod_turma, cod_mem) VALUES (1, 503)"));
    s = abreTela();
    escolhe(s, QStringLiteral("ADULTOS"), domingo);
    // On reopening, the saved marks come back, and Eva, enrolled after the save, appears absent.
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Presente", "DORA ALUNA=Presente", "EVA ALUNA=Ausente"}));
    EXPECT_EQ(s->lbSituacao->text(), QStringLiteral("Presenças já lançadas neste dia: abertas para correção."));
    EXPECT_EQ(s->SpinVisitantes->value(), 3);
    EXPECT_EQ(s->SpinBiblias->value(), 4);
    EXPECT_DOUBLE_EQ(s->SpinOferta->value(), 12.5);
    // Toggles Dora back to absent before saving the correction.
    s->alterna(1);
    s->SpinVisitantes->setValue(5);
    s->BitBtnGravar->click();
    // Corrected in place: still one meeting, one mark a pupil.
    EXPECT_EQ(gravadas(),
              QStringList({"2026-10-04 CARLOS ALUNO=1", "2026-10-04 DORA ALUNA=0", "2026-10-04 EVA ALUNA=0"}));
    // The correction updates the existing meeting row instead of adding one; count reads the first
    // cell, so the second query yields the visitors, 5.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebd_aula")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT visitantes FROM ebd_aula")), 5);
    // The pupil who left the class keeps the marks of the days they were there.
    church.execute(QStringLiteral("DELETE FROM membroturma WHERE cod_mem = 501"));
    // Once saved, a day's roll keeps every pupil marked on it, so Carlos still appears; next
    // week's new roll has only the two still enrolled.
    EXPECT_EQ(presencas::abre(dmConn->zConnR, 1, domingo).alunos.size(), 3);
    EXPECT_EQ(presencas::abre(dmConn->zConnR, 1, domingo.addDays(7)).alunos.size(), 2);
}

TEST_F(PresencasTest, MarksNotSavedAreNeverDroppedUnasked)
{
    Tfm_presencas *s = abreTela();
    escolhe(s, QStringLiteral("ADULTOS"), domingo);
    // Marks Carlos present without saving.
    s->alterna(0);
    // Esc: the shared question; Cancelar keeps the screen and the marks.
    messages->records.clear();
    // Cancel answers the save-changes question, so Escape closes nothing and the marks stay.
    messages->answers = {int(ui::Answer::Cancel)};
    QTest::keyClick(s, Qt::Key_Escape);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_TRUE(s->isVisible());
    // Another day: Cancelar stays on the day shown, with its marks.
    messages->answers = {int(ui::Answer::Cancel)};
    // Changing the date while marks are unsaved asks too; Cancel puts the edit back on the day
    // shown.
    s->DateEdit1->setDate(domingo.addDays(7));
    EXPECT_EQ(s->DateEdit1->date(), domingo);
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Presente", "DORA ALUNA=Ausente"}));
    // Sim saves them before the other day is shown.
    messages->answers = {int(ui::Answer::Yes)};
    // Yes saves the shown day first, then loads the new day with everyone absent.
    s->DateEdit1->setDate(domingo.addDays(7));
    EXPECT_EQ(gravadas(), QStringList({"2026-10-04 CARLOS ALUNO=1", "2026-10-04 DORA ALUNA=0"}));
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Ausente", "DORA ALUNA=Ausente"}));
    // Esc, Não: the mark typed is dropped and the day shows what is saved.
    s->alterna(1);
    messages->answers = {int(ui::Answer::No)};
    // No drops the unsaved mark and reloads the saved state of the day, but the screen stays open.
    QTest::keyClick(s, Qt::Key_Escape);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Ausente", "DORA ALUNA=Ausente"}));
    // Não drops the marks of that day; the window's button asks as Esc does.
    s->alterna(1);
    messages->answers = {int(ui::Answer::No)};
    // Closing the window asks the same question; No closes without saving, so only the meeting
    // saved earlier exists.
    s->close();
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebd_aula")), 1);
}

TEST_F(PresencasTest, ASaveThatFailsLeavesNothingAndKeepsTheMarks)
{
    Tfm_presencas *s = abreTela();
    escolhe(s, QStringLiteral("ADULTOS"), domingo);
    s->alterna(0);
    // The link falls as the marks are sent: the meeting written before them goes too.
    dmConn->zConnR.setFaultHook([](const QString &sql) { return sql.contains(QLatin1String("INSERT INTO ebd_presenca")); });
    messages->records.clear();
    s->BitBtnGravar->click();
    // The hook is cleared before any check, so the queries below are not faulted.
    dmConn->zConnR.setFaultHook({});
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("As presenças não foram gravadas."))) << messages->texts()[0].toStdString();
    // The meeting row written before the failed marks is gone as well: the save is all or nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebd_aula")), 0);
    EXPECT_EQ(chamada(s), QStringList({"CARLOS ALUNO=Presente", "DORA ALUNA=Ausente"}));
    // The marks kept on screen are saved by a second click once the link is back.
    s->BitBtnGravar->click();
    EXPECT_EQ(gravadas(), QStringList({"2026-10-04 CARLOS ALUNO=1", "2026-10-04 DORA ALUNA=0"}));

    // A day after today, and counts below zero, are refused; by the server too.
    presencas::Aula amanha = presencas::abre(dmConn->zConnR, 1, QDate::currentDate().addDays(1));
    // grava refuses a meeting dated after today, and the date edit does not allow one either.
    EXPECT_THROW(presencas::grava(dmConn->zConnR, amanha), db::DbError);
    EXPECT_EQ(s->DateEdit1->maximumDate(), QDate::currentDate());
    presencas::Aula negativa = presencas::abre(dmConn->zConnR, 1, domingo);
    negativa.visitantes = -1;
    // A negative count is refused by grava.
    EXPECT_THROW(presencas::grava(dmConn->zConnR, negativa), db::DbError);
    // The server itself refuses a negative offering, without going through grava.
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE ebd_aula SET oferta = -5")), db::DbError);
    // Inserting a meeting row by hand is refused by the server as well.
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO ebd_aula (cod_turma, data) VALUES (1, '2026-10-04')")), db::DbError);
}

TEST_F(PresencasTest, TheQuarterPrintedWithEachPupilsShareAndTheClassAverage)
{
    church.execute(QStringLiteral("INSERT INTO membroturma (cod_turma, cod_mem) VALUES (1, 503)"));
    const struct
    {
        const char *dia;
        bool carlos, dora, eva; // eva enrolled from the second meeting
        int visitantes;
        double oferta;
    } aulas[] = {{"2026-09-27", true, true, true, 9, 99}, // the quarter before: not counted
                 {"2026-10-04", true, false, false, 2, 10.5},
                 {"2026-10-11", true, true, true, 0, 20},
                 {"2026-10-18", false, true, false, 1, 7.25}};
    for (const auto &a : aulas) {
        presencas::Aula aula = presencas::abre(dmConn->zConnR, 1, QDate::fromString(QLatin1String(a.dia), Qt::ISODate));
        aula.visitantes = a.visitantes;
        // Offerings are kept in cents: 7.25 becomes 725.
        aula.ofertaCentavos = qRound64(a.oferta * 100);
        QList<presencas::Aluno> roll;
        for (presencas::Aluno al : aula.alunos) {
            // Eva is left off the first meeting of the quarter, so her roll counts 2 meetings
            // there, not 3.
            if (al.codMem == 503 && QLatin1String(a.dia) == QLatin1String("2026-10-04"))
                continue;
            // Each pupil's mark is taken by member code from the row of the table.
            al.presente = al.codMem == 501 ? a.carlos : al.codMem == 502 ? a.dora : a.eva;
            roll << al;
        }
        aula.alunos = roll;
        presencas::grava(dmConn->zConnR, aula);
    }
    Tfm_presencas *s = abreTela();
    // A date in November chooses the fourth quarter, so the September meeting is left out.
    escolhe(s, QStringLiteral("ADULTOS"), QDate(2026, 11, 15));
    QString printed;
    modal->on(QStringLiteral("frxPreview"), [&printed](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    s->BitBtnImprimir->click();
    ASSERT_FALSE(printed.isEmpty()) << messages->texts().join(u'|').toStdString();
    // Pupils: presences, meetings on their roll, share.
    EXPECT_TRUE(printed.contains(QStringLiteral("4º trimestre de 2026 (01/10/2026 a 31/12/2026)"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Sala: ADULTOS")));
    const QString texto = printed.simplified();
    // Worked shares: Carlos present on 04/10 and 11/10 of 3 meetings, 2/3 = 66,7 %; Dora 11/10 and
    // 18/10, also 66,7 %; Eva present 1 of her 2 meetings, 50,0 %.
    EXPECT_TRUE(texto.contains(QStringLiteral("CARLOS ALUNO 2 3 66,7 %"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("DORA ALUNA 2 3 66,7 %"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("EVA ALUNA 1 2 50,0 %"))) << texto.toStdString();
    // Meetings: present of enrolled, visitors, offering; the quarter's totals.
    EXPECT_TRUE(texto.contains(QStringLiteral("04/10/2026 1 2 2 0 R$ 10,50"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("11/10/2026 3 3 0 0 R$ 20,00"))) << texto.toStdString();
    // Totals: presences 1+3+1 = 5, places on the rolls 2+3+3 = 8, visitors 2+0+1 = 3, offering
    // 10,50+20,00+7,25 = 37,75.
    EXPECT_TRUE(texto.contains(QStringLiteral("Totais 5 8 3 0 R$ 37,75"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("27/09/2026")));
    // The class's average: 5 presences in 8 places.
    EXPECT_TRUE(texto.contains(QStringLiteral("Frequência média da sala 62,5 %"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Aulas no trimestre 3")));
    EXPECT_EQ(dt2->Report1->proposedPdfName(), QStringLiteral("presencas_ebd_ADULTOS_2026T4.pdf"));

    // A quarter without meetings: nothing to print.
    messages->records.clear();
    modal->shown.clear();
    // JOVENS has no meetings in the quarter, so printing shows the no-records message and no
    // preview.
    escolhe(s, QStringLiteral("JOVENS"), QDate(2026, 11, 15));
    s->BitBtnImprimir->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    EXPECT_TRUE(modal->shown.isEmpty());
}

} // namespace
