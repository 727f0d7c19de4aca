/*
 * Exercises three report screens against a seeded database: the member report with its criteria,
 * the birthday list and the couples list. The fixture answers every preview with a handler that
 * stores the printed report's text in printed, so printing is asserted by content. Each test
 * drives the screen's buttons and compares the names in the listed dataset with expected ones.
 * RelatoriosDemoTest loads the demo scripts in place of this file's eight members and checks that
 * each report template prints with that data.
 */
#include "data/dm2.h"
#include "data/dmQry.h"
#include "reports/aniversariantes.h"
#include "reports/relatorioMembros.h"
#include "reports/relatorios_casados.h"
#include "support/testsupport.h"
#include "ui/dbgrid.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The screens are created on demand into globals that TearDown deletes, and filtra runs one
// member-report search.
class RelatoriosTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // Answers every preview a print click opens: the report text is kept and, when the
        // variable is set, a PDF named after the report's file is written to that directory.
        modal->on(QStringLiteral("frxPreview"), [this](QDialog *) {
            printed << dt2->Report1->text();
            // OVELIO_SHOT_DIR keeps each printout as PDF, to be looked at.
            const QString dir = qEnvironmentVariable("OVELIO_SHOT_DIR");
            if (!dir.isEmpty())
                dt2->Report1->exportPdf(dir + u'/' + QFileInfo(dt2->Report1->fileName()).completeBaseName() + QStringLiteral(".pdf"));
            return 0;
        });
        // The demo subclass sets demo before calling this SetUp, so the rows below are not
        // inserted alongside the demo scripts.
        if (demo)
            return;
        // Eight members covering each criterion: two in a union, two married, one without a birth
        // date. The last four professions hold a double quote, a backslash, a percent sign and an
        // underscore for the literal-search cases.
        church.execute(QStringLiteral(
            "INSERT INTO membros (cod_mem, nomec, sexo, est_civil, dt_nasc, profissao, sague, cat_cnh, tel_res, tel_cel, tel_cel2) VALUES "
            "(101, 'ANA AMIGADA', 'F', 'AMIGADO(A)', '1990-03-05', 'PROFESSORA', 'O+', 'B', '(11)1111-1111', '(11)91111-1111', NULL), "
            "(102, 'BRUNO AMIGADO', 'M', 'AMIGADO(A)', '1985-07-20', 'PROFESSOR', 'A+', 'AB', NULL, NULL, NULL), "
            "(103, 'CARLA CASADA', 'F', 'CASADO(A)', NULL, 'ENFERMEIRA', 'B-', NULL, NULL, NULL, NULL), "
            "(104, 'DAVI CASADO', 'M', 'CASADO(A)', '1970-03-05', 'PROFISSIONAL LIBERAL', 'O+', 'D', NULL, NULL, NULL), "
            "(105, 'ELSA ASPAS', 'F', 'SOLTEIRO(A)', '2001-11-30', 'A\\\"B', NULL, NULL, NULL, NULL, NULL), "
            "(106, 'FABIO BARRA', 'M', 'SOLTEIRO(A)', '2002-12-01', 'C\\\\D', NULL, NULL, NULL, NULL, NULL), "
            "(107, 'GIL CEM', 'M', 'VIÚVO(A)', '1940-01-15', '50% X', NULL, NULL, NULL, NULL, NULL), "
            "(108, 'HUGO SUB', 'M', 'DIVORCIADO(A)', '1999-06-09', 'X_Y', NULL, NULL, NULL, NULL, NULL)"));
    }

    void TearDown() override
    {
        delete fm_relaMembros;
        delete fm_niver;
        delete fm_rel_casados;
        ScreenTest::TearDown();
    }

    // Reuses the open screen within a test; the first call creates and shows it.
    Tfm_relaMembros *membros()
    {
        if (!fm_relaMembros) {
            fm_relaMembros = new Tfm_relaMembros;
            fm_relaMembros->show();
        }
        return fm_relaMembros;
    }

    // The names listed, in order.
    static QStringList nomes(db::Dataset *q, const char *field = "nomec") { return testsupport::columnOf(q, field); }

    // Selects the criterion by its data key, fills the fields and clicks the list button,
    // returning the names listed. The text is typed key by key so the field's own key handling
    // applies, and an empty texto leaves Edit1 as it was. The ages go in with setText. Messages
    // are cleared first, so only this search's remain.
    QStringList filtra(const QString &criterio, const QString &texto = {}, const QString &de = {}, const QString &ate = {})
    {
        Tfm_relaMembros *s = membros();
        s->ComboBox1->setCurrentIndex(s->ComboBox1->findData(criterio)); // the criterion's key
        if (!texto.isEmpty()) {
            s->Edit1->clear();
            QTest::keyClicks(s->Edit1, texto);
        }
        s->Edit2->setText(de);
        s->Edit3->setText(ate);
        messages->records.clear();
        s->BitBtn1->click();
        return nomes(dmQ->zqRelaDOD);
    }

    // Read by SetUp, so it must be set before that runs.
    bool demo = false; // the demo church's records in place of this file's
    QStringList printed;
};

// Its SetUp sets demo so the base skips the fixture rows, then applies the demo church's scripts.
class RelatoriosDemoTest : public RelatoriosTest
{
protected:
    void SetUp() override
    {
        demo = true;
        RelatoriosTest::SetUp();
        if (HasFatalFailure())
            return;
        applyScript("/db/demo.sql");
        applyScript("/db/demo-finance.sql");
        applyScript("/db/demo-familias.sql");
    }
};

TEST_F(RelatoriosTest, MemberReportOpensOnEveryMemberAndListsThemAtOnce)
{
    Tfm_relaMembros *s = membros();
    // Captions people read; the keys stay in code.
    EXPECT_EQ(s->ComboBox1->currentText(), QStringLiteral("Todos os membros"));
    for (const char *legenda : {"CNH por categoria", "Por idade", "Tipo sanguíneo", "Amigadas"})
        EXPECT_GE(s->ComboBox1->findText(QString::fromUtf8(legenda)), 0) << legenda;
    // The combo shows captions, and a key such as CAT_CNH lives only in the item data.
    EXPECT_EQ(s->ComboBox1->findText(QStringLiteral("CAT_CNH")), -1);
    for (QWidget *w : std::initializer_list<QWidget *>{s->Edit1, s->Edit2, s->Edit3, s->Label1, s->Label2, s->Label3})
        EXPECT_FALSE(w->isVisible());
    s->BitBtn1->click();
    EXPECT_EQ(dmQ->zqRelaDOD->recordCount(), count(QStringLiteral("SELECT COUNT(*) FROM membros")));
    // The fifth column is the criterion's own, under its caption.
    filtra(QStringLiteral("AMIGADAS"));
    EXPECT_EQ(nomes(dmQ->zqRelaDOD), QStringList({"ANA AMIGADA"}));
    // The fifth column (index 4) takes the criterion's field and caption.
    const ui::GridColumn quinta = s->DBGrid1->datasetModel()->columns().at(4);
    EXPECT_EQ(quinta.field, QStringLiteral("AMIGADAS"));
    EXPECT_EQ(quinta.title, QStringLiteral("Amigadas"));
    EXPECT_EQ(s->DBGrid1->datasetModel()->data(s->DBGrid1->datasetModel()->index(0, 4)).toString(), QStringLiteral("AMIGADO(A)"));
}

TEST_F(RelatoriosTest, MemberReportCriteria)
{
    // Counted from the table so the age case below matches whatever rows have a birth date.
    const int comNascimento = count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE dt_nasc IS NOT NULL"));
    struct Case
    {
        const char *criterio, *texto, *de, *ate;
        QStringList nomes; // empty: compare the count below
        int quantos;
    };
    // A from-age above the to-age gives an open but empty listing, and 0..99 lists every member
    // with a birth date. Lower-case texts find upper-case values by containment: 'prof' finds
    // PROFESSORA, PROFESSOR and PROFISSIONAL LIBERAL, 'b' finds CNH B and AB, and 'o+' finds the
    // two O+ members.
    const Case cases[] = {
        {"POR_IDADE", "", "30", "20", {}, 0},
        {"POR_IDADE", "", "0", "99", {}, comNascimento},
        {"PROFISSÃO", "prof", "", "", {"ANA AMIGADA", "BRUNO AMIGADO", "DAVI CASADO"}, 3},
        {"SEXO", "f", "", "", {}, count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE sexo LIKE '%F%'"))},
        {"TIPO_SANG", "o+", "", "", {"ANA AMIGADA", "DAVI CASADO"}, 2},
        {"CAT_CNH", "b", "", "", {"ANA AMIGADA", "BRUNO AMIGADO"}, 2},
        {"VIÚVOS", "", "", "", {"GIL CEM"}, 1},
        {"CASADAS", "", "", "", {"CARLA CASADA"}, 1},
        // What is typed is searched for as typed, and never changes the statement.
        {"PROFISSÃO", "\"", "", "", {"ELSA ASPAS"}, 1},
        {"PROFISSÃO", "\\", "", "", {"FABIO BARRA"}, 1},
        {"PROFISSÃO", "%", "", "", {"GIL CEM"}, 1},
        {"PROFISSÃO", "_", "", "", {"HUGO SUB"}, 1},
        {"PROFISSÃO", "') OR 1=1 -- ", "", "", {}, 0},
    };
    // For % and _ each finds only the member whose profession holds that character, so they match
    // literally and not as LIKE wildcards. The closing case finds nothing and raises no message.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.criterio) + " " + c.texto);
        const QStringList got = filtra(QString::fromUtf8(c.criterio), QString::fromUtf8(c.texto), QString::fromLatin1(c.de),
                                       QString::fromLatin1(c.ate));
        EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(dmQ->zqRelaDOD->active());
        EXPECT_EQ(got.size(), c.quantos) << got.join(u'|').toStdString();
        if (!c.nomes.isEmpty()) {
            EXPECT_EQ(got, c.nomes);
        }
    }
    EXPECT_EQ(fm_relaMembros->Edit1->text(), QStringLiteral("') OR 1=1 -- ")); // typed in upper case: nothing to raise

    // The ages from the oldest; no birth date, never listed.
    EXPECT_EQ(filtra(QStringLiteral("POR_IDADE"), {}, QStringLiteral("20"), QStringLiteral("99")).mid(0, 2),
              QStringList({"GIL CEM", "DAVI CASADO"}));
    // Ordered from the oldest: GIL CEM (1940), then DAVI CASADO (1970). CARLA CASADA has no birth
    // date and stays out.
    EXPECT_FALSE(nomes(dmQ->zqRelaDOD).contains(QStringLiteral("CARLA CASADA")));

    // SEXO F: the women, the fifth column titled Sexo showing F.
    filtra(QStringLiteral("SEXO"), QStringLiteral("F"));
    const ui::DatasetModel *m = fm_relaMembros->DBGrid1->datasetModel();
    // The fifth column's header follows the criterion.
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Sexo"));
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_EQ(m->data(m->index(r, 4)).toString(), QStringLiteral("F"));
    EXPECT_EQ(fm_relaMembros->Edit1->text(), QStringLiteral("F"));
}

TEST_F(RelatoriosTest, MemberReportRefusalsAndPrinting)
{
    Tfm_relaMembros *s = membros();
    // Missing ages, missing text: the listing stays closed.
    filtra(QStringLiteral("POR_IDADE"), {}, QStringLiteral("10"), {});
    // Only the from-age filled: refused with a message, and the listing stays closed.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preencha as Idades Desejadas!")}));
    EXPECT_FALSE(dmQ->zqRelaDOD->active());
    EXPECT_TRUE(s->Edit2->isVisible());
    s->Edit2->clear();
    QTest::keyClicks(s->Edit2, QStringLiteral("a1-"));
    // The letter and the dash are dropped by the age field.
    EXPECT_EQ(s->Edit2->text(), QStringLiteral("1")); // digits only
    // Edit1 is still empty on this screen, so the profession search is refused.
    filtra(QStringLiteral("PROFISSÃO"));
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preencha algum critério no campo!")}));

    // Printed with its template and variables.
    filtra(QStringLiteral("PROFISSÃO"), QStringLiteral("prof"));
    s->BitBtn3->click();
    ASSERT_EQ(printed.size(), 1);
    // The print click sets these report variables: the fifth column's title and the criterion
    // line.
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("tituloColuna5")), QStringLiteral("Profissão"));
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("criterioPesquisa")), QStringLiteral("Critério da Pesquisa: Profissão"));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("PROFESSORA"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("BRUNO AMIGADO")));
    // A criterion with no text also prints, its caption in the criterion line.
    filtra(QStringLiteral("CASADOS"));
    s->BitBtn3->click();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Critério da Pesquisa: Casados")));
    EXPECT_TRUE(printed[1].contains(QStringLiteral("DAVI CASADO")));

    // Another criterion, a change of the text, or "Limpar": printing refuses.
    auto refuses = [&] {
        messages->records.clear();
        s->BitBtn3->click();
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    };
    // Choosing another criterion after a listing is enough to refuse printing.
    s->ComboBox1->setCurrentIndex(s->ComboBox1->findData(QStringLiteral("SEXO")));
    refuses();
    filtra(QStringLiteral("SEXO"), QStringLiteral("M"));
    // One more typed character after the listing also refuses.
    QTest::keyClicks(s->Edit1, QStringLiteral("X"));
    refuses();
    // zqMembros is opened here only to show that Limpar (BitBtn2) closes it and empties its SQL.
    dmQ->zqMembros->sql() = QStringList{QStringLiteral("SELECT * FROM membros")};
    dmQ->zqMembros->open();
    filtra(QStringLiteral("CASADOS"));
    s->BitBtn2->click();
    EXPECT_FALSE(dmQ->zqMembros->active());
    EXPECT_TRUE(dmQ->zqMembros->sqlText().isEmpty());
    refuses();
    // No refused click reached the preview.
    EXPECT_EQ(printed.size(), 2);
}

TEST_F(RelatoriosTest, BirthdaysByDayWithExactDuplicatesOnce)
{
    // Dependents of 101: two March birthdays, an April one, and a copy of ANA AMIGADA's own name,
    // birth date and mobile number.
    church.execute(QStringLiteral(
        "INSERT INTO dependentes (nomec, dt_nas, tel1, tel2, cod_mem) VALUES "
        "('LUCAS FILHO', '2015-03-05', NULL, NULL, 101), ('MIA FILHA', '2012-03-02', '(11)2222', NULL, 101), "
        "('ANA AMIGADA', '1990-03-05', '(11)91111-1111', NULL, 101), ('NOE ABRIL', '2010-04-01', NULL, NULL, 101)"));
    fm_niver = new Tfm_niver;
    fm_niver->show();
    // Opens on the current month, at index month - 1.
    EXPECT_EQ(fm_niver->ComboBox1->currentIndex(), QDate::currentDate().month() - 1); // the current month
    fm_niver->ComboBox1->setCurrentText(QStringLiteral("MARÇO"));
    fm_niver->BitBtn1->click();
    // MIA FILHA (2 March) comes first, then the 5 March birthdays. ANA AMIGADA, as member and as
    // dependent, counts once; NOE ABRIL is April's, and the other members are born in other
    // months.
    QStringList got = nomes(dmQ->zqNiver, "Nome");
    ASSERT_EQ(got.size(), 4) << got.join(u'|').toStdString();
    EXPECT_EQ(got.first(), QStringLiteral("MIA FILHA"));
    // Sorted so the order among same-day birthdays does not matter.
    got.sort();
    EXPECT_EQ(got, QStringList({"ANA AMIGADA", "DAVI CASADO", "LUCAS FILHO", "MIA FILHA"}));

    fm_niver->BitBtn2->click();
    ASSERT_EQ(printed.size(), 1);
    // The chosen month's caption goes into the report variable.
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("mes")), QStringLiteral("Mês de MARÇO"));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("LUCAS FILHO")));

    // Another month, or the screen opened again: nothing to print.
    fm_niver->ComboBox1->setCurrentText(QStringLiteral("ABRIL"));
    messages->records.clear();
    fm_niver->BitBtn2->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    fm_niver->BitBtn1->click();
    fm_niver->close();
    delete fm_niver;
    // A new screen starts with the birthday query closed, so printing refuses again.
    fm_niver = new Tfm_niver;
    fm_niver->show();
    EXPECT_FALSE(dmQ->zqNiver->active());
    messages->records.clear();
    fm_niver->BitBtn2->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
    // Only the March print reached the preview.
    EXPECT_EQ(printed.size(), 1);
}

TEST_F(RelatoriosTest, CouplesMarriedInAUnionOrAll)
{
    // Two member couples, one with a wedding date and one without, plus a couple of non-members.
    church.execute(QStringLiteral(
        "INSERT INTO conjuge (membro1, membro2, dt_casorio) VALUES ('DAVI CASADO', 'CARLA CASADA', '2000-05-10'), "
        "('BRUNO AMIGADO', 'ANA AMIGADA', NULL), ('ZECA DE FORA', 'MARIA DE FORA', '1995-01-01')"));
    fm_rel_casados = new Tfm_rel_casados;
    fm_rel_casados->show();
    Tfm_rel_casados *s = fm_rel_casados;
    // No count before a listing.
    EXPECT_EQ(s->Label2->text(), QStringLiteral("----"));
    struct Case
    {
        QRadioButton *opcao;
        QStringList homens;
    };
    // The first two options each list one member couple, and the third lists every row,
    // non-members included. Label2 shows the count each time.
    const Case cases[] = {
        {s->RadioButton1, {"DAVI CASADO"}},
        {s->RadioButton2, {"BRUNO AMIGADO"}},
        {s->RadioButton3, {"BRUNO AMIGADO", "DAVI CASADO", "ZECA DE FORA"}},
    };
    for (const Case &c : cases) {
        c.opcao->setChecked(true);
        s->BitBtn1->click();
        EXPECT_EQ(nomes(dmQ->zqCasados, "membro1"), c.homens);
        EXPECT_EQ(s->Label2->text(), QString::number(c.homens.size()));
    }
    s->BitBtn2->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("ZECA DE FORA"))) << printed[0].toStdString();
    // The wedding date prints as dd/MM/yyyy.
    EXPECT_TRUE(printed[0].contains(QStringLiteral("10/05/2000")));

    // "Limpar" closes the listing and keeps the count.
    s->BitBtn3->click();
    EXPECT_FALSE(dmQ->zqCasados->active());
    EXPECT_EQ(s->Label2->text(), QStringLiteral("3"));
    messages->records.clear();
    // With the listing closed, printing refuses.
    s->BitBtn2->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não existem registros a serem impressos!")}));
}

TEST_F(RelatoriosDemoTest, EveryTemplatePrintsTheDemoChurch)
{
    struct Case
    {
        const char *criterio, *texto, *de, *ate;
    };
    // One case per criterion; each must list more than two demo members and print with the
    // criterion's caption and the demo church's name.
    const Case cases[] = {{"CASADOS", "", "", ""},        {"CAT_CNH", "B", "", ""}, {"POR_IDADE", "", "30", "60"},
                          {"PROFISSÃO", "PROF", "", ""}, {"SEXO", "F", "", ""},   {"TIPO_SANG", "O", "", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.criterio);
        EXPECT_GT(filtra(QString::fromUtf8(c.criterio), QString::fromUtf8(c.texto), QString::fromLatin1(c.de),
                         QString::fromLatin1(c.ate))
                      .size(),
                  2);
        printed.clear();
        fm_relaMembros->BitBtn3->click();
        ASSERT_EQ(printed.size(), 1);
        // The caption is taken from criteriosDeMembros::legenda, so the check follows any change
        // of captions.
        EXPECT_TRUE(printed[0].contains(QStringLiteral("Critério da Pesquisa: ") + criteriosDeMembros::legenda(QString::fromUtf8(c.criterio))));
        EXPECT_TRUE(printed[0].contains(QStringLiteral("Igreja Batista Esperança")));
    }

    fm_niver = new Tfm_niver;
    fm_niver->show();
    // The current month is chosen explicitly, at index month - 1.
    fm_niver->ComboBox1->setCurrentIndex(QDate::currentDate().month() - 1);
    fm_niver->BitBtn1->click();
    EXPECT_GT(dmQ->zqNiver->recordCount(), 1);
    printed.clear();
    fm_niver->BitBtn2->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Mês de ") + fm_niver->ComboBox1->currentText()));

    fm_rel_casados = new Tfm_rel_casados;
    fm_rel_casados->show();
    fm_rel_casados->RadioButton3->setChecked(true);
    fm_rel_casados->BitBtn1->click();
    // At least ten couples in the demo data, counted from the label.
    EXPECT_GE(fm_rel_casados->Label2->text().toInt(), 10);
    printed.clear();
    fm_rel_casados->BitBtn2->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("JOSÉ CARLOS PEREIRA")));
}

} // namespace

