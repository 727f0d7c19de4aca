/*
 * Tests the per-year list of monthly transfers: for each month, a sent box, a settled box and a
 * button that views the receipt, plus two buttons that set and clear the settled mark. The fixture
 * adds three reference years and four transfer rows, one of which carries a PNG receipt. It also
 * creates a headquarters account that may update only the baixa column and points the app settings
 * at that account; TearDown drops the account and restores the settings. Tests open a year through
 * abre and read the screen back through linhas. The demo test builds its expected lines from the
 * demo church's closing rows.
 */
#include "app/settings.h"
#include "data/dm_matriz.h"
#include "finance/financetest.h"
#include "finance/relatorio_repasse.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

class RepasseTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // The church and server connections are set up by the base class; after a fatal failure
        // there, nothing below can run.
        if (HasFatalFailure())
            return;
        // Rows 10–12 point to cod_anoRef 2 (2024) and row 20 to 1 (2023); 2025 has no rows, which
        // drives the empty-year message.
        church.execute(QStringLiteral("INSERT INTO anoref (cod_anoRef, ano) VALUES (1, 2023), (2, 2024), (3, 2025)"));
        // The receipt is a 40x60 image filled with dark green, kept as PNG bytes; the first test
        // checks the centre pixel of the shown picture against that colour.
        QImage receipt(40, 60, QImage::Format_RGB32);
        receipt.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        receipt.save(&buffer, "PNG");
        // 2024: MAIO sent and settled (with its receipt), MAR sent, JUN registered but not sent.
        // 2023: MAR sent too.
        db::Params p{{QStringLiteral("png"), png}};
        // Seeded through the admin connection because the church's own account may not write rows
        // that carry baixa, as OnlyHeadquartersAccountSettles shows.
        asAdmin(QStringLiteral(
                           "INSERT INTO repasse (cod_rep, data, user, comprovante, mes_ref, ano_ref, baixa, enviado, "
                           "cod_anoRef) VALUES "
                           "(10, '2024-06-05', 'TESOUREIRO', :png, 'MAIO', 2024, '1', 1, 2), "
                           "(11, '2024-04-05', 'TESOUREIRO', NULL, 'MAR', 2024, '0', 1, 2), "
                           "(12, '2024-07-05', 'TESOUREIRO', NULL, 'JUN', 2024, NULL, 0, 2), "
                           "(20, '2023-04-05', 'TESOUREIRO', NULL, 'MAR', 2023, NULL, 1, 1)"),
                p);
        // This workstation settles as headquarters does: with an account of its own
        // that may write the settlement mark (the church's account may not).
        m_hq = QStringLiteral("hq_%1").arg(m_flag);
        // An account is user@host, so one is made per admin host; the column grant lets it read
        // repasse but change only baixa.
        for (const QString &host : std::as_const(m_settings.admin.hosts)) {
            const QString who = server.literal(m_hq) + QLatin1Char('@') + server.literal(host);
            server.execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'hq-senha'").arg(who));
            server.execute(QStringLiteral("GRANT SELECT, UPDATE (baixa) ON `%1`.repasse TO %2")
                               .arg(m_settings.churchDatabase(m_flag), who));
        }
        // A copy is used so that m_settings stays untouched and TearDown and
        // OnlyHeadquartersAccountSettles can switch back to it.
        Settings comSede = m_settings;
        comSede.sede = {m_hq, QStringLiteral("hq-senha")};
        setAppSettings(comSede);
    }

    void TearDown() override
    {
        delete fm_listaRepasse;
        setAppSettings(m_settings);
        // IF EXISTS also covers a SetUp that stopped before the accounts were made.
        if (server.connected())
            for (const QString &host : std::as_const(m_settings.admin.hosts))
                server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(server.literal(m_hq), server.literal(host)));
        FinanceTest::TearDown();
    }

    QString m_hq;

    // Creates the window once and reuses it across calls. It clears the message log before
    // loading, so the log then holds only what the load itself said.
    Tfm_listaRepasse *abre(int ano)
    {
        if (!fm_listaRepasse) {
            fm_listaRepasse = new Tfm_listaRepasse;
            fm_listaRepasse->show();
        }
        ui::DBLookupComboBox *anos = fm_listaRepasse->DBLookupComboBox1;
        const int i = anos->findText(QString::number(ano));
        // EXPECT rather than ASSERT, so a missing year still goes on to select index -1.
        EXPECT_GE(i, 0);
        anos->setCurrentIndex(i);
        messages->records.clear();
        // setCurrentIndex alone does not emit activated, which is the signal the screen loads a
        // year from.
        Q_EMIT anos->activated(i);
        return fm_listaRepasse;
    }

    // Each month's line as "E", "B", "V" (ticked, ticked, enabled) or "-".
    QStringList linhas() const
    {
        QStringList out;
        for (int k = 1; k <= 12; ++k) {
            QString l;
            l += fm_listaRepasse->enviado(k)->isChecked() ? u'E' : u'-';
            l += fm_listaRepasse->baixado(k)->isChecked() ? u'B' : u'-';
            l += fm_listaRepasse->visualizar(k)->isEnabled() ? u'V' : u'-';
            // No expected list contains '!', so any box left enabled fails the comparison.
            if (fm_listaRepasse->enviado(k)->isEnabled() || fm_listaRepasse->baixado(k)->isEnabled())
                l += u'!'; // the boxes only show
            out << l;
        }
        return out;
    }

    // A NULL baixa comes back as an empty string.
    QString baixa(int cod) { return church.query(QStringLiteral("SELECT baixa FROM repasse WHERE cod_rep = %1").arg(cod)).rows[0][0].toString(); }
};

TEST_F(RepasseTest, AYearShowsWhatWasSentAndSettledMonthByMonth)
{
    Tfm_listaRepasse *s = abre(2024);
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(s->rotulo(5)->text(), QStringLiteral("MAIO"));
    EXPECT_EQ(s->rotulo(5)->objectName(), QStringLiteral("Label7"));
    EXPECT_EQ(s->baixado(5)->objectName(), QStringLiteral("CheckBox10"));
    // JUN is registered but enviado is 0, so its line stays "---" and has no view button either.
    EXPECT_EQ(linhas(), QStringList({"---", "---", "E-V", "---", "EBV", "---", "---", "---", "---", "---", "---", "---"}));
    // The year's rows only, and without their receipts.
    db::Dataset *t = dm1->tb_repasse;
    // Three rows: row 20 belongs to 2023 and is left out.
    EXPECT_EQ(t->recordCount(), 3);
    const int comprovante = t->fieldIndex(QStringLiteral("comprovante"));
    EXPECT_TRUE(t->isDeferred(comprovante));
    for (int r = 0; r < t->recordCount(); ++r)
        EXPECT_TRUE(db::isDeferredBlob(t->storedAt(r, comprovante))) << r; // read only when asked for

    // Visualizar brings the month's receipt into the empty picture.
    s->visualizar(5)->click();
    ASSERT_FALSE(s->Image2->pixmap().isNull());
    EXPECT_EQ(s->Image2->pixmap().toImage().pixelColor(s->Image2->pixmap().width() / 2, s->Image2->pixmap().height() / 2),
              QColor(Qt::darkGreen));
    // Row 11 has a NULL receipt; the view still runs and falls back to the text.
    s->visualizar(3)->click(); // sent without a picture
    EXPECT_TRUE(s->Image2->pixmap().isNull());
    EXPECT_EQ(s->Image2->text(), QStringLiteral("Comprovante sem imagem"));

    // Another year clears the lines first; a year without rows says so.
    abre(2023);
    // Loading 2023 first cleared 2024's lines; otherwise MAIO would still read "EBV".
    EXPECT_EQ(linhas(), QStringList({"---", "---", "E-V", "---", "---", "---", "---", "---", "---", "---", "---", "---"}));
    abre(2025);
    // 2025 has no rows, so this one message is the whole log and every line is blank.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não Existem Comprovantes para o Ano de 2025")}));
    EXPECT_EQ(linhas(), QStringList(12, QStringLiteral("---")));
}

TEST_F(RepasseTest, SettlingAndTakingBackActOnTheChosenYearsMonthOnly)
{
    Tfm_listaRepasse *s = abre(2024);
    // The month is chosen by its text, and BitBtn1 marks it as settled. With no answer queued, the
    // confirmation goes ahead.
    s->ComboBox1->setCurrentText(QStringLiteral("MAR"));
    s->BitBtn1->click();
    EXPECT_EQ(messages->records.first().text,
              QStringLiteral("!!ATENÇÃO!! ->Deseja marcar como Baixado o Comprovante do Mês MAR?"));
    EXPECT_EQ(messages->records.last().text, QStringLiteral("Atualizando os Dados.....Ok!"));
    EXPECT_EQ(baixa(11), QStringLiteral("1"));
    // Row 20 is also MAR but belongs to 2023, so only the chosen year's row is written.
    EXPECT_TRUE(church.query(QStringLiteral("SELECT baixa FROM repasse WHERE cod_rep = 20")).rows[0][0].isNull());
    EXPECT_EQ(linhas().at(2), QStringLiteral("EBV"));
    // The receipt itself was not touched by the write.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE comprovante IS NOT NULL")), 1);

    // And back.
    messages->records.clear();
    s->BitBtn2->click();
    EXPECT_EQ(messages->records.first().text, QStringLiteral("!!ATENÇÃO!! ->Deseja DESMARCAR este Comprovante do Mês MAR?"));
    EXPECT_EQ(messages->records.last().text, QStringLiteral("Atualizando os Dados.....Ok!"));
    EXPECT_EQ(baixa(11), QStringLiteral("0"));
    EXPECT_EQ(linhas().at(2), QStringLiteral("E-V"));
}

// Only headquarters settles: a workstation without its account says so and
// changes nothing, and the church's own account cannot write the mark at all.
TEST_F(RepasseTest, OnlyHeadquartersAccountSettles)
{
    // Back to settings without a headquarters account: the refusal comes before any confirmation,
    // so the log holds exactly one message.
    setAppSettings(m_settings);
    Tfm_listaRepasse *s = abre(2024);
    s->ComboBox1->setCurrentText(QStringLiteral("MAR"));
    messages->records.clear();
    s->BitBtn1->click();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Só a sede dá baixa nos repasses"))) << messages->records[0].text.toStdString();
    EXPECT_EQ(baixa(11), QStringLiteral("0"));
    // With the church's account, both the direct update and an insert that carries baixa = '1' are
    // rejected by the database itself.
    for (const char *sql : {"UPDATE repasse SET baixa = '1' WHERE cod_rep = 11",
                            "INSERT INTO repasse (mes_ref, ano_ref, baixa, enviado, cod_anoRef) VALUES ('JUL', 2024, '1', 1, 2)"})
        EXPECT_THROW(church.execute(QString::fromLatin1(sql)), db::DbError) << sql;
    EXPECT_EQ(baixa(11), QStringLiteral("0"));
}

TEST_F(RepasseTest, RefusalsAndNoAnswersChangeNothing)
{
    struct Case
    {
        const char *mes;
        bool baixar;
        bool sim;
        const char *mensagem;
    };
    // MAIO is already settled and JUN was never sent, so settling either fails. MAR has no mark,
    // so taking it back fails. A "no" answer aborts. Every case asks first and then says one
    // thing.
    const Case cases[] = {
        {"MAIO", true, true, "!! ERRO !! Comprovante Não ENVIADO ou Comprovante já BAIXADO! Verifique sua Ação!"},
        {"JUN", true, true, "!! ERRO !! Comprovante Não ENVIADO ou Comprovante já BAIXADO! Verifique sua Ação!"},
        {"MAR", false, true, "!! ERRO !! Comprovante Não ENVIADO ou Comprovante sem BAIXA! Verifique sua Ação!"},
        {"MAR", true, false, "Operação Abortada!"},
        {"MAIO", false, false, "Operação Abortada!"},
    };
    Tfm_listaRepasse *s = abre(2024);
    // A fingerprint of every row as cod=baixa, with '-' standing for NULL, compared once all cases
    // have run.
    const QString before = church.query(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(cod_rep, '=', IFNULL(baixa, '-')) "
                                                       "ORDER BY cod_rep) FROM repasse")).rows[0][0].toString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mensagem);
        s->ComboBox1->setCurrentText(QString::fromLatin1(c.mes));
        messages->records.clear();
        // The queued answer is used up by the one confirmation each click asks.
        messages->answers << c.sim;
        (c.baixar ? s->BitBtn1 : s->BitBtn2)->click();
        ASSERT_EQ(messages->records.size(), 2);
        EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Confirm);
        EXPECT_EQ(messages->records[1].text, QString::fromUtf8(c.mensagem));
    }
    EXPECT_EQ(church.query(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(cod_rep, '=', IFNULL(baixa, '-')) "
                                          "ORDER BY cod_rep) FROM repasse")).rows[0][0].toString(),
              before);
    // MAIO still shows as sent, settled and viewable after the refused attempts.
    EXPECT_EQ(linhas().at(4), QStringLiteral("EBV"));
}

TEST_F(RepasseTest, NothingIsMarkedBeforeAYearIsChosen)
{
    // Opened without abre, so no year is chosen even though the combo lists all three.
    fm_listaRepasse = new Tfm_listaRepasse;
    fm_listaRepasse->show();
    EXPECT_EQ(fm_listaRepasse->DBLookupComboBox1->count(), 3);
    EXPECT_EQ(fm_listaRepasse->DBLookupComboBox1->currentIndex(), -1);
    fm_listaRepasse->ComboBox1->setCurrentText(QStringLiteral("MAR"));
    messages->records.clear();
    fm_listaRepasse->BitBtn1->click();
    // Refused before any confirmation; neither MAR row changes.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Escolha o Ano de Referência!")}));
    EXPECT_EQ(baixa(11), QStringLiteral("0"));
    EXPECT_TRUE(church.query(QStringLiteral("SELECT baixa FROM repasse WHERE cod_rep = 20")).rows[0][0].isNull());
}

// The demo church's transfers, as the screen shows them (OVELIO_SHOT_DIR keeps a picture of it).
class DemoRepasseTest : public FinanceTest
{
protected:
    void TearDown() override
    {
        // The window is created inside the test and is deleted here.
        delete fm_listaRepasse;
        FinanceTest::TearDown();
    }
};

TEST_F(DemoRepasseTest, TheDemoYearShowsItsReceipts)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-repasse.sql");
    // Three months back from today gives the year of the demo's last closed month.
    const int ano = QDate::currentDate().addMonths(-3).year(); // the year of the last closed month
    // The second column is 1 only for the latest closing. That month is expected sent but not yet
    // settled, and every other closed month sent and settled.
    const db::Result fechados = church.query(
        QStringLiteral("SELECT mes, dtRef = (SELECT MAX(dtRef) FROM balancetesmensais) FROM balancetesmensais WHERE ano = %1")
            .arg(ano));
    QStringList esperado(12, QStringLiteral("---"));
    for (const db::Row &r : fechados.rows)
        esperado[r[0].toInt() - 1] = r[1].toInt() ? QStringLiteral("E-V") : QStringLiteral("EBV");

    fm_listaRepasse = new Tfm_listaRepasse;
    fm_listaRepasse->resize(fm_listaRepasse->sizeHint());
    fm_listaRepasse->show();
    ui::DBLookupComboBox *anos = fm_listaRepasse->DBLookupComboBox1;
    const int i = anos->findText(QString::number(ano));
    ASSERT_GE(i, 0);
    anos->setCurrentIndex(i);
    messages->records.clear();
    Q_EMIT anos->activated(i);
    QStringList linhas;
    int ultimo = 0;
    for (int k = 1; k <= 12; ++k) {
        linhas << QString::fromLatin1(fm_listaRepasse->enviado(k)->isChecked() ? "E" : "-")
                      + QString::fromLatin1(fm_listaRepasse->baixado(k)->isChecked() ? "B" : "-")
                      + QString::fromLatin1(fm_listaRepasse->visualizar(k)->isEnabled() ? "V" : "-");
        // Keeps the latest sent month, whose receipt is viewed below.
        if (fm_listaRepasse->enviado(k)->isChecked())
            ultimo = k;
    }
    EXPECT_EQ(linhas, esperado);
    ASSERT_GT(ultimo, 0);
    fm_listaRepasse->ComboBox1->setCurrentIndex(ultimo - 1);
    fm_listaRepasse->visualizar(ultimo)->click();
    EXPECT_FALSE(fm_listaRepasse->Image2->pixmap().isNull()); // the last receipt sent has its picture
    const QString dir = qEnvironmentVariable("OVELIO_SHOT_DIR");
    // The picture is saved only when the variable is set, so normal runs write no file.
    if (!dir.isEmpty())
        fm_listaRepasse->grab().save(dir + QStringLiteral("/repasse.png"));
}

} // namespace

