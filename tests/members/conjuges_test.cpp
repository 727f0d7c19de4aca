/*
 * Tests the couples screen and the anniversary helpers it uses. BodasTest checks
 * bodas::anosCompletos by calendar dates and the 101 texts of bodas::texto. ConjugesTest seeds six
 * members and one existing couple, opens tb_conjuge and the screen, then drives insertion by
 * choosing husband and wife through the radio buttons, the name filter and the candidate grid,
 * typing the date and saving. It checks the stored rows, the messages and the state the screen
 * returns to. The demo test loads the demo scripts, updates every anniversary and can save a
 * picture of the screen.
 */
#include "data/dm_matriz.h"
#include "members/conjuges.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

TEST(BodasTest, CompletedYearsByTheCalendarAndTheTextsAtEachPosition)
{
    struct Case
    {
        QDate casamento, hoje;
        int anos;
    };
    // The first case is where dividing days by 365 overcounts: 2000-05-10 to 2025-05-06 is 25 ×
    // 365 + 6 leap days − 4 = 9127 days, and 9127 / 365 gives 25 although the 25th anniversary is
    // four days away.
    const Case cases[] = {
        {{2000, 5, 10}, {2025, 5, 6}, 24}, // days / 365 would give 25, four days early
        {{2000, 5, 10}, {2025, 5, 9}, 24}, // the day before
        {{2000, 5, 10}, {2025, 5, 10}, 25}, // the day itself
        {{2000, 2, 29}, {2025, 2, 28}, 24}, // a 29 February wedding in another year...
        {{2000, 2, 29}, {2025, 3, 1}, 25},  // ...reaches it on 1 March
        {{2000, 2, 29}, {2024, 2, 29}, 24},
        {{2025, 1, 10}, {2025, 12, 31}, 0},
        {{1924, 1, 1}, {2025, 1, 1}, 101},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bodas::anosCompletos(c.casamento, c.hoje), c.anos) << c.casamento.toString().toStdString() << " "
                                                                     << c.hoje.toString().toStdString();
    // Index n holds the text for n + 1 years, so texto(24) is 25 years; texto(100) is a notice
    // rather than an anniversary, and indexes outside 0..100 give an empty text. The Prata and
    // Ouro texts are compared with their trailing space.
    ASSERT_EQ(bodas::lista().size(), 101);
    EXPECT_EQ(bodas::texto(0), QStringLiteral("1 ano - Bodas de Papel"));
    EXPECT_EQ(bodas::texto(24), QStringLiteral("25 anos - Bodas de Prata "));
    EXPECT_EQ(bodas::texto(25), QStringLiteral("26 anos - Bodas de Alexandrita"));
    EXPECT_EQ(bodas::texto(49), QStringLiteral("50 anos - Bodas de Ouro "));
    EXPECT_EQ(bodas::texto(99), QStringLiteral("100 anos - Bodas de Jequitibá"));
    EXPECT_EQ(bodas::texto(100), QStringLiteral("101 - FALTA INSERIR A DATA DO CASÓRIO!"));
    EXPECT_TRUE(bodas::texto(-1).isEmpty());
    EXPECT_TRUE(bodas::texto(101).isEmpty());
}

class ConjugesTest : public testsupport::ConnectedScreenTest
{
protected:
    // Seeds two married men, one single man and three married women; MARIA SILVA SANTOS is already
    // the wife of ANTIGO MARIDO, a name not among the members.
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral(
            "INSERT INTO membros (nomec, sexo, est_civil) VALUES ('JOÃO SILVA', 'M', 'CASADO(A)'), "
            "('PEDRO SOUZA', 'M', 'CASADO(A)'), ('PAULO SOLTEIRO', 'M', 'SOLTEIRO(A)'), "
            "('MARIA SILVA SANTOS', 'F', 'CASADO(A)'), ('MARIA SILVA', 'F', 'CASADO(A)'), ('RUTE LIMA', 'F', 'CASADO(A)')"));
        church.execute(QStringLiteral("INSERT INTO conjuge (membro1, membro2, dt_casorio, bodas) VALUES "
                                      "('ANTIGO MARIDO', 'MARIA SILVA SANTOS', '1990-06-01', NULL)"));
        dm1->tb_conjuge->open();
        fm_conj = new Tfm_conj;
        fm_conj->show();
    }

    // Frees the screen each test makes in SetUp.
    void TearDown() override
    {
        delete fm_conj;
        ScreenTest::TearDown();
    }

    // Types the name's beginning, then picks that very candidate, as a double-click does.
    void escolhe(QRadioButton *lado, const QString &nome)
    {
        // The radio button picks the side (1 the husband, 2 the wife), and the first four letters
        // filter the candidates.
        lado->click();
        QTest::keyClicks(fm_conj->Edit1, nome.left(4));
        EXPECT_TRUE(dm1->q_conj->field(QStringLiteral("nomec")).asString().startsWith(nome.left(4)));
        // Four letters do not tell names apart: "MARI" matches both MARIA SILVA SANTOS and MARIA
        // SILVA, so the exact name is located before the double-click takes the current candidate.
        dm1->q_conj->locate(QStringLiteral("nomec"), nome);
        fm_conj->DBGrid2DblClick();
    }

    // A side given an empty name is left unchosen, and an invalid date leaves the date empty;
    // messages are cleared just before saving so callers see only what the save says.
    void novo(const QString &homem, const QString &mulher, const QDate &data)
    {
        fm_conj->Inserir1->trigger();
        if (!homem.isEmpty())
            escolhe(fm_conj->RadioButton1, homem);
        if (!mulher.isEmpty())
            escolhe(fm_conj->RadioButton2, mulher);
        fm_conj->MaskEdit1->setText(data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString());
        messages->records.clear();
        fm_conj->Salvar1->trigger();
    }

    // The couple whose husband is the given name, with the name bound as a parameter.
    db::Result casal(const QString &homem)
    {
        return church.query(QStringLiteral("SELECT membro1, membro2, dt_casorio, bodas FROM conjuge WHERE membro1 = :h"),
                            {{QStringLiteral("h"), homem}});
    }

    // What the screen shows after a save or a cancel: both labels "-", an empty date, the
    // candidate query closed, the couples grid and the update button on, and no editing.
    void expectRecomecou()
    {
        EXPECT_EQ(fm_conj->Label1->text(), QStringLiteral("-"));
        EXPECT_EQ(fm_conj->Label2->text(), QStringLiteral("-"));
        EXPECT_EQ(fm_conj->MaskEdit1->text(), QStringLiteral("//")); // the mask's literals only
        EXPECT_FALSE(dm1->q_conj->active());
        EXPECT_TRUE(fm_conj->DBGrid1->isEnabled());
        EXPECT_TRUE(fm_conj->BitBtn1->isEnabled());
        EXPECT_FALSE(fm_conj->editing());
    }
};

// Inserir turns off the couples grid and the update button and starts on the husband's side,
// listing the two married men; PAULO SOLTEIRO is single and left out.
TEST_F(ConjugesTest, ANewCoupleIsSavedWithTheNextAnniversary)
{
    fm_conj->Inserir1->trigger();
    EXPECT_TRUE(fm_conj->editing());
    EXPECT_FALSE(fm_conj->DBGrid1->isEnabled());
    EXPECT_FALSE(fm_conj->BitBtn1->isEnabled());
    EXPECT_TRUE(fm_conj->RadioButton1->isChecked());
    EXPECT_EQ(dm1->q_conj->recordCount(), 2); // the married men
    fm_conj->Cancelar1->trigger();
    expectRecomecou();

    // 25 years and 3 months ago is 25 completed years, stored as texto(25), "26 anos", the
    // anniversary still to come.
    const QDate data = QDate::currentDate().addYears(-25).addMonths(-3);
    novo(QStringLiteral("JOÃO SILVA"), QStringLiteral("RUTE LIMA"), data);
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    const db::Result r = casal(QStringLiteral("JOÃO SILVA"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("RUTE LIMA"));
    EXPECT_EQ(r.rows[0][2].toDate(), data);
    EXPECT_EQ(r.rows[0][3].toString(), QStringLiteral("26 anos - Bodas de Alexandrita"));
    expectRecomecou();

    // "MARIA SILVA" is not "MARIA SILVA SANTOS", who is already in a couple.
    novo(QStringLiteral("PEDRO SOUZA"), QStringLiteral("MARIA SILVA"), QDate::currentDate().addMonths(-2));
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    ASSERT_EQ(casal(QStringLiteral("PEDRO SOUZA")).rows.size(), 1u);
    EXPECT_EQ(casal(QStringLiteral("PEDRO SOUZA")).rows[0][1].toString(), QStringLiteral("MARIA SILVA"));
    EXPECT_EQ(casal(QStringLiteral("PEDRO SOUZA")).rows[0][3].toString(), QStringLiteral("1 ano - Bodas de Papel"));
}

TEST_F(ConjugesTest, RefusalsLeaveNothingStored)
{
    const int antes = count(QStringLiteral("SELECT COUNT(*) FROM conjuge"));
    // A wedding date ahead of today: refused, still inserting, so it can be mended.
    novo(QStringLiteral("JOÃO SILVA"), QStringLiteral("RUTE LIMA"), QDate::currentDate().addDays(1));
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("A data do casamento não pode ser posterior a hoje!")}));
    EXPECT_TRUE(fm_conj->editing());
    EXPECT_EQ(fm_conj->Label1->text(), QStringLiteral("JOÃO SILVA"));
    fm_conj->Cancelar1->trigger();
    expectRecomecou();

    // No wife: "-"; a second couple without a wife is then refused.
    novo(QStringLiteral("JOÃO SILVA"), QString(), QDate());
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    const db::Result r = casal(QStringLiteral("JOÃO SILVA"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("-"));
    EXPECT_TRUE(r.rows[0][2].isNull());
    novo(QStringLiteral("PEDRO SOUZA"), QString(), QDate());
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral(
                                     "Verifique se os Conjuges estão certos! Pode ser que já estejam inseridos!\rOperação Cancelada!")}));
    expectRecomecou();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM conjuge")), antes + 1);

    messages->records.clear();
    // Editing a couple is off; it shows the message instead.
    fm_conj->Editar1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Função Desabilitada! Delete o Registro e Inclua-o Novamente!")}));
}

TEST_F(ConjugesTest, UpdatingTheAnniversariesSkipsCouplesWithoutADate)
{
    const QDate hoje = QDate::currentDate();
    church.execute(QStringLiteral("INSERT INTO conjuge (membro1, membro2, dt_casorio, bodas) VALUES "
                                  "('A', 'A2', :d1, NULL), ('B', 'B2', NULL, 'VELHO'), ('C', 'C2', :d2, NULL), "
                                  "('D', 'D2', :d3, NULL)"),
                   {{QStringLiteral("d1"), hoje.addYears(-25).addMonths(-3)},
                    {QStringLiteral("d2"), hoje.addMonths(-5)},
                    {QStringLiteral("d3"), hoje.addYears(-101)}});
    // Refreshed so tb_conjuge sees the rows inserted on the church connection.
    dm1->tb_conjuge->refresh();
    messages->records.clear();
    fm_conj->BitBtn1->click();
    // Only couple B has no date, so one couple is reported and keeps "VELHO". The texts given
    // match texto(24) for A's 25 completed years, texto(-1) for C's 0, and texto(100) for D's 101.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Atualização das Bodas Realizada com Sucesso!!\r1 casal(is) sem a "
                                                             "data do casamento ficou(aram) sem atualizar.")}));
    auto bodasDe = [&](const char *h) { return casal(QString::fromLatin1(h)).rows[0][3].toString(); };
    EXPECT_EQ(bodasDe("A"), QStringLiteral("25 anos - Bodas de Prata "));
    EXPECT_EQ(bodasDe("B"), QStringLiteral("VELHO"));
    EXPECT_EQ(bodasDe("C"), QString());
    EXPECT_EQ(bodasDe("D"), QStringLiteral("101 - FALTA INSERIR A DATA DO CASÓRIO!"));
    EXPECT_FALSE(fm_conj->editing());
}

TEST_F(ConjugesTest, TheWeddingDateIsMendedInTheGrid)
{
    ui::DBGrid *g = fm_conj->DBGrid1;
    ASSERT_TRUE(dm1->tb_conjuge->active());
    ASSERT_EQ(dm1->tb_conjuge->recordCount(), 1);
    ASSERT_FALSE(fm_conj->editing());
    // A second couple is added so there is another row to click while the first is being edited.
    church.execute(QStringLiteral("INSERT INTO conjuge (membro1, membro2, dt_casorio, bodas) VALUES "
                                  "('OUTRO MARIDO', 'OUTRA ESPOSA', '2000-01-01', 'X')"));
    dm1->tb_conjuge->refresh();
    ASSERT_TRUE(dm1->tb_conjuge->locate(QStringLiteral("membro1"), QStringLiteral("ANTIGO MARIDO")));
    g->setFocus();
    // The double-click puts the current couple in Edit and makes the grid editable, with a line
    // editor open in its viewport.
    fm_conj->DBGrid1DblClick();
    EXPECT_EQ(dm1->tb_conjuge->state(), db::Dataset::State::Edit);
    EXPECT_FALSE(g->isReadOnly());
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // A date ahead of today is refused; the row stays in edit to be mended.
    editor->selectAll();
    QTest::keyClicks(editor, QDate::currentDate().addYears(1).toString(QStringLiteral("dd/MM/yyyy")));
    messages->records.clear();
    // Moving to column 0 of the same row leaves the date column, which is what tries to write the
    // date; a year ahead is refused and 1990-06-01 stays stored.
    g->setCurrentIndex(g->model()->index(dm1->tb_conjuge->row(), 0));
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("A data do casamento não pode ser posterior a hoje!")}));
    EXPECT_TRUE(fm_conj->editing());
    EXPECT_EQ(casal(QStringLiteral("ANTIGO MARIDO")).rows[0][2].toDate(), QDate(1990, 6, 1));
    // Nothing else posts it either: "Atualizar Bodas" is off, and moving to
    // another couple is refused with the same words, the row still in editing.
    EXPECT_FALSE(fm_conj->BitBtn1->isEnabled());
    const int aqui = dm1->tb_conjuge->row();
    messages->records.clear();
    // Clicks the other of the two rows: row 1 when editing row 0, otherwise row 0.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(aqui == 0 ? 1 : 0, 0)).center());
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("A data do casamento não pode ser posterior a hoje!")))
        << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(dm1->tb_conjuge->row(), aqui);
    EXPECT_EQ(dm1->tb_conjuge->state(), db::Dataset::State::Edit);
    EXPECT_EQ(casal(QStringLiteral("ANTIGO MARIDO")).rows[0][2].toDate(), QDate(1990, 6, 1));
    // Reopens the date cell; the last visible line editor found is taken as the open one.
    g->editField(QStringLiteral("dt_casorio"));
    editor = nullptr;
    for (QLineEdit *e : g->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e; // the cell opened again (the first one goes later)
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("02/06/1991"));
    messages->records.clear();
    // Leaving the column writes it.
    g->setCurrentIndex(g->model()->index(dm1->tb_conjuge->row(), 0));
    // A past date is written with "Alteração Feita!", and the grid goes back to read-only with the
    // update button on again.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Alteração Feita!")}));
    EXPECT_EQ(casal(QStringLiteral("ANTIGO MARIDO")).rows[0][2].toDate(), QDate(1991, 6, 2));
    EXPECT_TRUE(g->isReadOnly());
    EXPECT_FALSE(fm_conj->editing());
    EXPECT_TRUE(fm_conj->BitBtn1->isEnabled());
}

TEST_F(ConjugesTest, ClosingWhileACoupleIsChosenAsksFirst)
{
    fm_conj->Inserir1->trigger();
    escolhe(fm_conj->RadioButton1, QStringLiteral("JOÃO SILVA"));
    escolhe(fm_conj->RadioButton2, QStringLiteral("RUTE LIMA"));
    messages->records.clear();
    // Each answer queued is used by the next question the screen asks on closing.
    messages->answers << int(ui::Answer::Cancel); // the screen stays with what was chosen
    fm_conj->close();
    EXPECT_TRUE(fm_conj->isVisible());
    EXPECT_EQ(fm_conj->Label2->text(), QStringLiteral("RUTE LIMA"));
    // Yes saves the chosen couple, with no date typed, and lets the screen close.
    messages->answers << int(ui::Answer::Yes); // saved
    fm_conj->close();
    EXPECT_FALSE(fm_conj->isVisible());
    EXPECT_EQ(casal(QStringLiteral("JOÃO SILVA")).rows.size(), 1u);
}

// The demo church's couples on the screen (OVELIO_SHOT_DIR keeps a picture of it).
class ConjugesDemoTest : public testsupport::ScreenTest
{
protected:
    // Frees the screen the test creates after connecting.
    void TearDown() override
    {
        delete fm_conj;
        ScreenTest::TearDown();
    }
};

// The three demo scripts are applied in order on a fresh application connection before the couples
// table and the screen are opened.
TEST_F(ConjugesDemoTest, TheDemoCouplesGetTheirAnniversaries)
{
    connectApplication();
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-familias.sql");
    dm1->tb_conjuge->open();
    fm_conj = new Tfm_conj;
    // Sized to its size hint so the saved picture shows the screen at its preferred size.
    fm_conj->resize(fm_conj->sizeHint());
    fm_conj->show();
    fm_conj->BitBtn1->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Atualização das Bodas Realizada com Sucesso!!\r1 casal(is) sem a "
                                                             "data do casamento ficou(aram) sem atualizar.")}));
    // Every dated couple must end with a text containing " - Bodas de ", so a dated couple left
    // with the notice or an empty text would make the two counts differ.
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM conjuge WHERE dt_casorio IS NOT NULL AND bodas LIKE '% - Bodas de %'"))
                  .rows[0][0]
                  .toInt(),
              church.query(QStringLiteral("SELECT COUNT(*) FROM conjuge WHERE dt_casorio IS NOT NULL")).rows[0][0].toInt());
    // Opens an insertion on the wife's side and takes the first candidate matching ANA, so the
    // picture shows a chosen wife; the cancel afterwards stores nothing.
    fm_conj->Inserir1->trigger();
    fm_conj->RadioButton2->click();
    QTest::keyClicks(fm_conj->Edit1, QStringLiteral("ANA"));
    fm_conj->DBGrid2DblClick();
    const QString dir = qEnvironmentVariable("OVELIO_SHOT_DIR");
    // The picture is saved only when OVELIO_SHOT_DIR is set to a directory.
    if (!dir.isEmpty())
        fm_conj->grab().save(dir + QStringLiteral("/conjuges.png"));
    fm_conj->Cancelar1->trigger();
}

} // namespace

