#include "church/churchdb.h"
#include "data/dmConexao.h"
#include "finance/financetest.h"
#include "finance/registrarRepasse.h"
#include "finance/relatorio_repasse.h"
#include "finance/resumoFinanceiro.h"
#include "finance/sede.h"
#include "report/report.h"
#include "data/dm2.h"
#include "ui/dbcontrols.h"
#include "ui/pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QRadioButton>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

QByteArray recibo(Qt::GlobalColor cor)
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(cor);
    return testsupport::pngOf(image);
}

// ---------------------------------------------------------------- registering

class RegistrarRepasseTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                      "VALUES (9, 2026, 1200, 300, 900, '2026-09-01', 50, 50), "
                                      "(10, 2026, 2100, 700, 1400, '2026-10-01', 60.25, 60.25)"));
    }

    void TearDown() override
    {
        delete fm_registrarRepasse;
        delete fm_listaRepasse;
        FinanceTest::TearDown();
    }

    Tfm_registrarRepasse *abre()
    {
        delete fm_registrarRepasse;
        fm_registrarRepasse = new Tfm_registrarRepasse;
        fm_registrarRepasse->show();
        return fm_registrarRepasse;
    }

    // Headquarters' list of transfers, on a year.
    static void abreLista(const QString &ano)
    {
        fm_listaRepasse = new Tfm_listaRepasse;
        fm_listaRepasse->show();
        ui::DBLookupComboBox *anos = fm_listaRepasse->DBLookupComboBox1;
        const int i = anos->findText(ano);
        ASSERT_GE(i, 0);
        anos->setCurrentIndex(i);
        Q_EMIT anos->activated(i);
    }

    static void escolhe(Tfm_registrarRepasse *s, const QString &mes)
    {
        const int i = s->ComboMes->findText(mes);
        ASSERT_GE(i, 0) << mes.toStdString();
        s->ComboMes->setCurrentIndex(i);
        Q_EMIT s->ComboMes->activated(i);
    }

    QString linha(const QString &mes)
    {
        const db::Result r = church.query(
            QStringLiteral("SELECT r.data, CAST(r.valor AS CHAR), r.enviado, r.baixa IS NULL, LENGTH(r.comprovante), a.ano, r.user <> '' "
                           "FROM repasse r JOIN anoref a ON a.cod_anoRef = r.cod_anoRef WHERE r.mes_ref = :m"),
            {{QStringLiteral("m"), mes}});
        if (r.rows.empty())
            return QStringLiteral("nenhum");
        QStringList cells;
        for (const QVariant &v : r.rows[0])
            cells << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
        return cells.join(u'|');
    }
};

TEST_F(RegistrarRepasseTest, AClosedMonthsTransferWithItsReceiptOnceAndUntilSettled)
{
    Tfm_registrarRepasse *s = abre();
    // Only closed months, the latest first, each with the share its closing worked out.
    ASSERT_EQ(s->ComboMes->count(), 2);
    EXPECT_EQ(s->ComboMes->itemText(0), QStringLiteral("OUT/2026"));
    EXPECT_EQ(s->LabelParte->text(), QStringLiteral("R$ 60,25"));
    EXPECT_DOUBLE_EQ(s->SpinValor->value(), 60.25);
    escolhe(s, QStringLiteral("SET/2026"));
    EXPECT_EQ(s->LabelParte->text(), QStringLiteral("R$ 50,00"));

    // Typed and not saved: Esc and the window's button ask, Cancelar keeps it.
    s->SpinValor->setValue(49);
    messages->records.clear();
    messages->answers = {int(ui::Answer::Cancel), int(ui::Answer::Cancel)};
    QTest::keyClick(s, Qt::Key_Escape);
    s->close();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?"),
                                              QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_TRUE(s->isVisible());
    EXPECT_DOUBLE_EQ(s->SpinValor->value(), 49);
    // Esc, Não: what was typed is dropped and the month shows its share again.
    messages->answers = {int(ui::Answer::No)};
    QTest::keyClick(s, Qt::Key_Escape);
    EXPECT_TRUE(s->isVisible());
    EXPECT_DOUBLE_EQ(s->SpinValor->value(), 50);
    s->SpinValor->setValue(49);

    // Without a receipt: refused, nothing written.
    messages->records.clear();
    s->BitBtnGravar->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Anexe o comprovante do repasse (arquivo ou área de transferência).")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 0);

    s->DateRepasse->setDate(QDate(2026, 10, 5));
    s->SpinValor->setValue(50);
    s->setComprovante(recibo(Qt::blue));
    s->BitBtnGravar->click();
    // Sent, with its amount and receipt, under a reference year made for it.
    EXPECT_EQ(linha(QStringLiteral("SET")), QStringLiteral("2026-10-05|50.00|1|1|%1|2026|1").arg(recibo(Qt::blue).size()));
    EXPECT_EQ(s->GradeAno->rowCount(), 1);
    EXPECT_EQ(s->GradeAno->item(0, 0)->text(), QStringLiteral("SET/2026"));

    // A second one for the month replaces it after the question, never a second row; Não keeps it.
    s->SpinValor->setValue(55);
    s->setComprovante(recibo(Qt::red));
    messages->records.clear();
    messages->answers = {false};
    s->BitBtnGravar->click();
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Já existe um repasse registrado para SET/2026 (R$ 50,00, em 05/10/2026).")))
        << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(linha(QStringLiteral("SET")).startsWith(QStringLiteral("2026-10-05|50.00|")));
    messages->answers = {true};
    s->SpinValor->setValue(55);
    s->setComprovante(recibo(Qt::red));
    s->BitBtnGravar->click();
    EXPECT_TRUE(linha(QStringLiteral("SET")).startsWith(QStringLiteral("2026-10-05|55.00|1|1|%1|").arg(recibo(Qt::red).size())));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 1);

    // The transfers screen shows what was registered.
    ASSERT_NO_FATAL_FAILURE(abreLista(QStringLiteral("2026")));
    EXPECT_TRUE(fm_listaRepasse->enviado(9)->isChecked());
    EXPECT_FALSE(fm_listaRepasse->baixado(9)->isChecked());

    // Settled by headquarters: the screen offers nothing, and nothing changes it.
    asAdmin(QStringLiteral("UPDATE repasse SET baixa = '1'"));
    s = abre();
    escolhe(s, QStringLiteral("SET/2026"));
    EXPECT_FALSE(s->BitBtnGravar->isEnabled());
    EXPECT_FALSE(s->BitBtnExcluir->isEnabled());
    EXPECT_TRUE(s->LabelSituacao->text().contains(QStringLiteral("baixado pela sede")));
    const int cod = count(QStringLiteral("SELECT cod_rep FROM repasse"));
    repasses::Repasse outro = *repasses::busca(dmConn->zConnR, 2026, 9);
    outro.valorCentavos = 100;
    EXPECT_THROW(repasses::registra(dmConn->zConnR, outro), db::DbError);
    EXPECT_THROW(repasses::exclui(dmConn->zConnR, cod), db::DbError);
    // The database holds it against any statement: only the mark itself moves.
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE repasse SET valor = 1")), db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE repasse SET comprovante = NULL")), db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("DELETE FROM repasse")), db::DbError);
    EXPECT_TRUE(linha(QStringLiteral("SET")).startsWith(QStringLiteral("2026-10-05|55.00|1|0|")));
    asAdmin(QStringLiteral("UPDATE repasse SET baixa = '0'"));
    repasses::exclui(dmConn->zConnR, cod); // taken back by headquarters: the church may remove it
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 0);
}

// A month reopened after headquarters settled its transfer, and closed again
// with a larger share: the screen offers the difference as a complement, a
// second instalment of the month; the settled one stays as it was.
TEST_F(RegistrarRepasseTest, AMonthClosedAgainWithALargerShareTakesAComplementOfTheDifference)
{
    Tfm_registrarRepasse *s = abre();
    escolhe(s, QStringLiteral("SET/2026"));
    s->DateRepasse->setDate(QDate(2026, 10, 5));
    s->SpinValor->setValue(50);
    s->setComprovante(recibo(Qt::blue));
    s->BitBtnGravar->click();
    asAdmin(QStringLiteral("UPDATE repasse SET baixa = '1'"));
    // Reopened from the latest back, September closed again with more receipts.
    church.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2026-10-01'"));
    church.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2026-09-01'"));
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                  "VALUES (9, 2026, 1600, 300, 1300, '2026-09-01', 70.4, 70.4)"));

    s = abre();
    escolhe(s, QStringLiteral("SET/2026"));
    EXPECT_TRUE(s->LabelSituacao->text().contains(QStringLiteral("registre o complemento de R$ 20,40")))
        << s->LabelSituacao->text().toStdString();
    EXPECT_DOUBLE_EQ(s->SpinValor->value(), 20.40);
    EXPECT_TRUE(s->BitBtnGravar->isEnabled());
    EXPECT_FALSE(s->BitBtnExcluir->isEnabled()); // the settled instalment stays
    s->setComprovante(recibo(Qt::green));
    messages->records.clear();
    s->BitBtnGravar->click();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Complemento do repasse de SET/2026 registrado.")}));
    const db::Result parcelas = church.query(QStringLiteral("SELECT parcela, CAST(valor AS CHAR), baixa <=> '1' FROM repasse "
                                                            "WHERE mes_ref = 'SET' ORDER BY parcela"));
    ASSERT_EQ(parcelas.rows.size(), 2u);
    EXPECT_EQ(parcelas.rows[0][1].toString() + parcelas.rows[0][2].toString(), QStringLiteral("50.001"));
    EXPECT_EQ(parcelas.rows[1][0].toInt(), 2);
    EXPECT_EQ(parcelas.rows[1][1].toString() + parcelas.rows[1][2].toString(), QStringLiteral("20.400"));
    EXPECT_EQ(s->GradeAno->rowCount(), 2);
    EXPECT_EQ(s->GradeAno->item(1, 0)->text(), QStringLiteral("SET/2026 (complemento)"));
    // The complement is the month's transfer now: changed until settled, never a third while it waits.
    EXPECT_TRUE(s->LabelSituacao->text().contains(QStringLiteral("ainda não baixado"))) << s->LabelSituacao->text().toStdString();
    repasses::Repasse terceira = *repasses::busca(dmConn->zConnR, 2026, 9);
    EXPECT_EQ(terceira.totalCentavos, 7040);
    terceira.cod = 0;
    terceira.parcela = 3;
    EXPECT_THROW(repasses::registra(dmConn->zConnR, terceira), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 2);
}

// Bank receipts arrive as PDF: kept byte for byte, shown by their first page,
// printed whole; what is neither a picture nor a readable PDF is refused.
TEST_F(RegistrarRepasseTest, APdfReceiptIsKeptAsItCameShownByItsFirstPageAndPrintedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfFile = dir.filePath(QStringLiteral("comprovante.pdf"));
    {
        QPdfWriter writer(pdfFile);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter p(&writer);
        p.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::darkBlue); // the first page: blue above
        writer.newPage();
        p.drawText(100, 100, QStringLiteral("segunda página"));
    }
    QFile f(pdfFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(ui::isPdf(pdf));
    EXPECT_EQ(ui::documentPages(pdf), 2);
    const QImage primeira = ui::documentPage(pdf, 0, QSize(200, 200));
    ASSERT_FALSE(primeira.isNull());
    EXPECT_LE(primeira.width(), 200);
    EXPECT_EQ(primeira.height(), 200);
    EXPECT_EQ(primeira.pixelColor(primeira.width() / 2, 10), QColor(Qt::darkBlue));
    EXPECT_EQ(primeira.pixelColor(primeira.width() / 2, 190), QColor(Qt::white)); // white paper, not transparency

    const struct
    {
        const char *what;
        QByteArray bytes;
        QString says; // empty: taken
    } casos[] = {
        {"a picture", recibo(Qt::blue), {}},
        {"a PDF", pdf, {}},
        {"a cut PDF", pdf.left(pdf.size() / 3),
         QStringLiteral("O arquivo escolhido não pôde ser lido como PDF (danificado ou protegido por senha).")},
        {"text", QByteArray("não sou um comprovante"), QStringLiteral("O arquivo escolhido não é uma imagem nem um PDF!")},
        {"over 4 MB", pdf + QByteArray(4 * 1024 * 1024, ' '), QStringLiteral("O comprovante não pode ter mais de 4 MB.")},
    };
    for (const auto &c : casos)
        EXPECT_EQ(repasses::comprovanteRecusado(c.bytes), c.says) << c.what;

    Tfm_registrarRepasse *s = abre();
    escolhe(s, QStringLiteral("SET/2026"));
    // A broken file chosen: said, and the screen keeps no receipt.
    const QString cortado = dir.filePath(QStringLiteral("cortado.pdf"));
    QFile c(cortado);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(pdf.left(pdf.size() / 3));
    c.close();
    messages->records.clear();
    s->leComprovante(cortado);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("O arquivo escolhido não pôde ser lido como PDF (danificado ou protegido por senha).")}));
    EXPECT_FALSE(s->BitBtnImprimir->isEnabled());

    s->leComprovante(pdfFile);
    ASSERT_FALSE(s->ImageComprovante->pixmap().isNull());
    EXPECT_TRUE(s->ImageComprovante->toolTip().contains(QStringLiteral("2 páginas")));
    EXPECT_TRUE(s->BitBtnImprimir->isEnabled());
    s->DateRepasse->setDate(QDate(2026, 10, 5));
    s->SpinValor->setValue(50);
    s->BitBtnGravar->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse WHERE comprovante = UNHEX('%1')").arg(QString::fromLatin1(pdf.toHex()))), 1);

    // Printed: both pages, each on a sheet of its own.
    int paginas = -1;
    modal->on(QStringLiteral("frxPreview"), [&paginas](QDialog *) {
        paginas = dt2->Report1->pageCount();
        return 0;
    });
    s->BitBtnImprimir->click();
    EXPECT_EQ(paginas, 2);
    const QString saida = dir.filePath(QStringLiteral("impresso.pdf"));
    dt2->Report1->exportPdf(saida);
    QFile impresso(saida);
    ASSERT_TRUE(impresso.open(QIODevice::ReadOnly));
    EXPECT_EQ(ui::documentPages(impresso.readAll()), 2);

    // Headquarters' list shows it too, and prints it.
    ASSERT_NO_FATAL_FAILURE(abreLista(QStringLiteral("2026")));
    fm_listaRepasse->visualizar(9)->click();
    ASSERT_FALSE(fm_listaRepasse->Image2->pixmap().isNull());
    ASSERT_TRUE(fm_listaRepasse->BitBtnImprimir->isEnabled());
    paginas = -1;
    fm_listaRepasse->BitBtnImprimir->click();
    EXPECT_EQ(paginas, 2);
}

TEST_F(RegistrarRepasseTest, RefusedForAnOpenMonthAFutureDayOrASecondRowFromElsewhere)
{
    repasses::Repasse r;
    r.ano = 2026;
    r.mes = 11; // not closed
    r.data = QDate(2026, 12, 1);
    r.valorCentavos = 5000;
    r.comprovante = recibo(Qt::blue);
    try {
        repasses::registra(dmConn->zConnR, r);
        ADD_FAILURE() << "an open month's transfer was registered";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O mês NOV/2026 não está fechado: só se registra o repasse de um mês fechado."));
    }
    r.mes = 10;
    r.data = QDate::currentDate().addDays(1);
    EXPECT_THROW(repasses::registra(dmConn->zConnR, r), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM anoref")), 0);

    // Another workstation registered the month while this one was typing it.
    r.data = QDate(2026, 11, 3);
    repasses::registra(dmConn->zConnR, r);
    try {
        repasses::registra(dmConn->zConnR, r); // still believes there is none (cod 0)
        ADD_FAILURE() << "a second row for the month";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Outra estação registrou o repasse de OUT/2026"))) << e.what();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM repasse")), 1);
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO repasse (mes_ref, ano_ref, cod_anoRef) "
                                               "SELECT 'OUT', 2026, cod_anoRef FROM anoref")),
                 db::DbError);
    // Signed in, the same person's own earlier save is not another workstation's.
    addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
    ASSERT_TRUE(signIn(dmConn->zConnR, QStringLiteral("TESOUREIRA")));
    asAdmin(QStringLiteral("DELETE FROM repasse"));
    repasses::registra(dmConn->zConnR, r);
    try {
        repasses::registra(dmConn->zConnR, r);
        ADD_FAILURE() << "a second row for the month";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("O repasse de OUT/2026 já está registrado por você"))) << e.what();
    }
}

// ---------------------------------------------------------------- headquarters

// Three churches under a prefix of this test's own: one with every month
// closed and sent, one with open months and a transfer missing, one that
// cannot be read.
class SedeTest : public FinanceTest
{
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_sede = m_settings;
        m_sede.server.prefix += m_flag + QStringLiteral("_");
        for (const char *flag : {"alfa", "beta", "gama"})
            churchdb::createChurch(server, m_sede, QLatin1String(flag), QStringLiteral("segredo"));
        m_criadas = true;
        igreja(QStringLiteral("alfa"), QStringLiteral("IGREJA ALFA"), 12, 12, 11);
        igreja(QStringLiteral("beta"), QStringLiteral("IGREJA BETA"), 10, 9, 0);
        igreja(QStringLiteral("gama"), QStringLiteral("IGREJA GAMA"), 3, 3, 0);
        // An older installation's church, its transfers without the amount.
        server.execute(QStringLiteral("ALTER TABLE %1.repasse DROP COLUMN valor").arg(banco(QStringLiteral("gama"))));
    }

    void TearDown() override
    {
        delete fm_resumoFinanceiro;
        if (m_criadas) {
            for (const char *flag : {"alfa", "beta", "gama"})
                churchdb::dropChurch(server, m_sede, QLatin1String(flag));
            for (const QString &host : m_sede.admin.hosts)
                server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2")
                                   .arg(server.literal(churchdb::hqAccountName(m_sede)), server.literal(host)));
        }
        setAppSettings(m_settings);
        FinanceTest::TearDown();
    }

    QString banco(const QString &flag) const { return QLatin1Char('`') + m_sede.churchDatabase(flag) + QLatin1Char('`'); }

    // 2025's months 1..fechados closed as the closing stores them (own receipts
    // 1000 + month, expenses 400, the balance carried into the next month's
    // receipts, share 50), transfers of months 1..enviados sent (50 each), the
    // first baixados of them settled.
    void igreja(const QString &flag, const QString &nome, int fechados, int enviados, int baixados)
    {
        // Made as the administration account: the settled transfers are headquarters' to mark.
        db::ConnectParams p = m_settings.adminParams();
        p.database = m_sede.churchDatabase(flag);
        db::Connection c;
        c.connect(p);
        if (c.execute(QStringLiteral("UPDATE config SET nomeIgreja = :n"), {{QStringLiteral("n"), nome}}) == 0)
            c.execute(QStringLiteral("INSERT INTO config (nomeIgreja) VALUES (:n)"), {{QStringLiteral("n"), nome}});
        double saldo = 0;
        for (int m = 1; m <= fechados; ++m) {
            const double receita = 1000 + m + saldo;
            saldo = receita - 400;
            c.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                     "VALUES (:m, 2025, :r, 400, :s, :d, 50, 50)"),
                      {{QStringLiteral("m"), m}, {QStringLiteral("r"), receita}, {QStringLiteral("s"), saldo},
                       {QStringLiteral("d"), QDate(2025, m, 1)}});
        }
        c.execute(QStringLiteral("INSERT INTO anoref (ano) VALUES (2025)"));
        for (int m = 1; m <= enviados; ++m)
            c.execute(QStringLiteral("INSERT INTO repasse (data, user, mes_ref, ano_ref, baixa, enviado, cod_anoRef, valor) "
                                     "SELECT :d, 'TESOUREIRO', :mes, 2025, :b, 1, cod_anoRef, 50 FROM anoref WHERE ano = 2025"),
                      {{QStringLiteral("d"), QDate(2025, m, 1).addMonths(1).addDays(4)},
                       {QStringLiteral("mes"), sede::meses().at(m - 1)},
                       {QStringLiteral("b"), m <= baixados ? QVariant(QStringLiteral("1")) : QVariant()}});
    }

    Settings m_sede;
    bool m_criadas = false;
};

TEST_F(SedeTest, EveryChurchsYearWithItsFiguresTotalsAndTheOneThatCannotBeRead)
{
    db::Connection &c = dmConn->zConnR;
    // One statement a batch; a batch with the unreadable church read church by church.
    for (const int lote : {1, 2, 60}) {
        SCOPED_TRACE(lote);
        const QList<sede::Igreja> r = sede::resumo(c, m_sede.server.prefix, 2025, lote);
        ASSERT_EQ(r.size(), 3);
        EXPECT_EQ(r[0].nome, QStringLiteral("IGREJA ALFA"));
        EXPECT_EQ(r[1].nome, QStringLiteral("IGREJA BETA"));
        EXPECT_EQ(r[2].nome, QStringLiteral("gama")); // not read: its flag
        EXPECT_TRUE(r[0].erro.isEmpty() && r[1].erro.isEmpty());
        EXPECT_TRUE(r[2].erro.contains(QStringLiteral("ovelio-admin upgrade-church gama"))) << r[2].erro.toStdString();
        const sede::Igreja &alfa = r[0], &beta = r[1];
        EXPECT_EQ(alfa.ultimoFechado, QDate(2025, 12, 1));
        EXPECT_DOUBLE_EQ(alfa.totalReceita(), 12000 + 78);
        EXPECT_DOUBLE_EQ(alfa.totalDespesa(), 4800);
        EXPECT_DOUBLE_EQ(alfa.totalParte(), 600);
        EXPECT_DOUBLE_EQ(alfa.totalRepassado(), 600);
        EXPECT_DOUBLE_EQ(alfa.totalBaixado(), 550);
        EXPECT_EQ(alfa.mesesEmAberto(2025, QDate(2026, 12, 13)), 0);
        EXPECT_EQ(alfa.repassesFaltando(), 0);
        EXPECT_DOUBLE_EQ(alfa.meses[4].receita, 1005);
        EXPECT_DOUBLE_EQ(alfa.meses[4].saldo, 3015); // 5 x 600 + 1 + 2 + 3 + 4 + 5
        EXPECT_TRUE(alfa.meses[10].baixado);
        EXPECT_FALSE(alfa.meses[11].baixado);
        EXPECT_EQ(beta.ultimoFechado, QDate(2025, 10, 1));
        EXPECT_EQ(beta.mesesEmAberto(2025, QDate(2026, 12, 13)), 2);
        EXPECT_EQ(beta.mesesEmAberto(2025, QDate(2025, 11, 20)), 0); // November not over yet: not late
        EXPECT_EQ(beta.repassesFaltando(), 1);
        EXPECT_FALSE(beta.meses[9].enviado);
        EXPECT_FALSE(beta.meses[10].fechado);
    }

    // The screen: filters, totals, the detail, settling (with headquarters'
    // own account, which alone writes the mark), printout.
    const churchdb::ChurchAccount conta = churchdb::hqAccount(server, m_sede);
    Settings comSede = m_sede;
    comSede.sede = {conta.user, conta.password};
    setAppSettings(comSede);
    fm_resumoFinanceiro = new Tfm_resumoFinanceiro;
    Tfm_resumoFinanceiro *s = fm_resumoFinanceiro;
    s->ComboAno->setCurrentIndex(s->ComboAno->findData(2025));
    s->show();
    s->BitBtnAtualizarClick();
    ASSERT_EQ(s->GradeIgrejas->rowCount(), 4);
    EXPECT_EQ(s->GradeIgrejas->item(0, 2)->text(), QStringLiteral("R$ 12.078,00"));
    EXPECT_TRUE(s->GradeIgrejas->item(2, 1)->text().startsWith(QStringLiteral("não lida: ")));
    EXPECT_EQ(s->GradeIgrejas->item(3, 0)->text(), QStringLiteral("Totais (3 igrejas)"));
    EXPECT_EQ(s->GradeIgrejas->item(3, 1)->text(), QStringLiteral("1 não lida(s)"));
    EXPECT_EQ(s->GradeIgrejas->item(3, 2)->text(), QStringLiteral("R$ 22.133,00")); // 12078 + 10055
    EXPECT_EQ(s->GradeIgrejas->item(3, 7)->text(), QStringLiteral("2"));
    s->CheckFaltando->setChecked(true);
    EXPECT_EQ(s->mostradas().size(), 2); // beta, and the one that could not be read
    EXPECT_EQ(s->mostradas()[0]->nome, QStringLiteral("IGREJA BETA"));
    s->CheckFaltando->setChecked(false);
    s->CheckAbertos->setChecked(true);
    EXPECT_EQ(s->mostradas().size(), 2);
    s->CheckAbertos->setChecked(false);

    // Alfa's twelve months; December's transfer settled from here, once.
    s->GradeIgrejas->selectRow(0);
    ASSERT_EQ(s->GradeMeses->rowCount(), 12);
    EXPECT_EQ(s->GradeMeses->item(11, 8)->text(), QStringLiteral("não"));
    s->GradeMeses->selectRow(11);
    messages->records.clear();
    s->BitBtnBaixarClick();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Atualizando os Dados.....Ok!"));
    EXPECT_EQ(s->GradeMeses->item(11, 8)->text(), QStringLiteral("sim"));
    s->GradeMeses->selectRow(11);
    s->BitBtnBaixarClick();
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("!! ERRO !! Comprovante Não ENVIADO ou Comprovante já BAIXADO! Verifique sua Ação!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.repasse WHERE baixa = '1'").arg(banco(QStringLiteral("alfa")))), 12);

    QString printed;
    modal->on(QStringLiteral("frxPreview"), [&printed](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    s->BitBtnImprimir->click();
    EXPECT_EQ(dt2->Report1->pageLayout().orientation(), QPageLayout::Landscape);
    const QString texto = printed.simplified();
    for (const char *t : {"RESUMO FINANCEIRO DAS IGREJAS — 2025", "IGREJA ALFA DEZ/2025 R$ 12.078,00 R$ 4.800,00 R$ 600,00 R$ 600,00 R$ 600,00 0 0",
                          "IGREJA BETA OUT/2025", "gama não lida:", "Totais (3 igrejas) 1 não lida(s) R$ 22.133,00"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
}

// A CSV line's fields, quotes read as a spreadsheet reads them.
QStringList campos(const QString &linha)
{
    QStringList out(1);
    bool aspas = false;
    for (qsizetype i = 0; i < linha.size(); ++i) {
        const QChar c = linha[i];
        if (aspas && c == u'"' && i + 1 < linha.size() && linha[i + 1] == u'"')
            out.last() += c, ++i;
        else if (c == u'"')
            aspas = !aspas;
        else if (c == u';' && !aspas)
            out << QString();
        else
            out.last() += c;
    }
    return out;
}

// Headquarters sees what a month closed again still owes, and a complement
// settles it as a transfer of its own.
TEST_F(SedeTest, AMonthClosedAgainShowsTheDifferenceOwedUntilItsComplementArrives)
{
    db::ConnectParams p = m_settings.adminParams();
    p.database = m_sede.churchDatabase(QStringLiteral("alfa"));
    db::Connection alfa;
    alfa.connect(p);
    alfa.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2025-12-01'"));
    alfa.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2025-11-01'"));
    alfa.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                "SELECT 11, 2025, 1411 + saldo, 400, 1011 + saldo, '2025-11-01', 70.55, 70.55 "
                                "FROM balancetesmensais WHERE dtRef = '2025-10-01'"));
    auto novembro = [&] { return sede::resumo(dmConn->zConnR, m_sede.server.prefix, 2025)[0].meses[10]; };
    sede::Mes nov = novembro();
    EXPECT_TRUE(nov.baixado);
    EXPECT_DOUBLE_EQ(nov.falta(), 20.55);
    EXPECT_TRUE(sede::csv(sede::resumo(dmConn->zConnR, m_sede.server.prefix, 2025), 2025).contains("falta 20,55"));

    repasses::Repasse complemento;
    complemento.ano = 2025;
    complemento.mes = 11;
    complemento.data = QDate::currentDate();
    complemento.valorCentavos = 2055;
    complemento.comprovante = recibo(Qt::green);
    complemento.parcela = 2;
    repasses::registra(alfa, complemento);
    nov = novembro();
    EXPECT_DOUBLE_EQ(nov.valorRepasse, 70.55);
    EXPECT_DOUBLE_EQ(nov.falta(), 0);
    EXPECT_FALSE(nov.baixado); // until headquarters settles the complement
    EXPECT_TRUE(sede::baixa(alfa, m_sede.churchDatabase(QStringLiteral("alfa")), nov.codRepasse));
    EXPECT_TRUE(novembro().baixado);
}

// A month's own receipts are its closing row's less the balance that close
// carried: from the latest closed month before it (a month between left
// without a closing row), or the balance the close stored (an opening balance
// included), never the whole carried balance.
TEST_F(SedeTest, HeadquartersReceiptsLeaveOutTheCarriedBalanceWhateverItCameFrom)
{
    db::ConnectParams p = m_settings.adminParams();
    p.database = m_sede.churchDatabase(QStringLiteral("beta"));
    db::Connection beta;
    beta.connect(p);
    beta.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2025-10-01'"));
    beta.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2025-09-01'"));
    // September without a closing row; October closed on August's balance (an older close, no carried balance stored).
    beta.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                "SELECT 10, 2025, saldo + 50, 0, saldo + 50, '2025-10-01', 2.5, 2.5 "
                                "FROM balancetesmensais WHERE dtRef = '2025-08-01'"));
    // November with a bank's opening balance of 5.000,00 carried in, as the close stores it.
    beta.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR, "
                                "saldoAnterior) SELECT 11, 2025, saldo + 5000 + 50, 0, saldo + 5000 + 50, '2025-11-01', 2.5, "
                                "2.5, saldo + 5000 FROM balancetesmensais WHERE dtRef = '2025-10-01'"));
    const QList<sede::Igreja> igrejas = sede::resumo(dmConn->zConnR, m_sede.server.prefix, 2025);
    const sede::Igreja *b = nullptr;
    for (const sede::Igreja &i : igrejas)
        if (i.nome == QLatin1String("IGREJA BETA"))
            b = &i;
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->meses[9].receita, 50);
    EXPECT_DOUBLE_EQ(b->meses[10].receita, 50);
    EXPECT_DOUBLE_EQ(b->meses[7].receita, 1008);
}

TEST_F(SedeTest, TheCsvOpensBackWithTheSameFigures)
{
    const QList<sede::Igreja> r = sede::resumo(dmConn->zConnR, m_sede.server.prefix, 2025);
    const QByteArray bytes = sede::csv(r, 2025);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList linhas = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 1 + 12 + 12 + 1);
    EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("Igreja;Banco;Ano;Mês;Situação;Receita;Despesa;Saldo;Parte da sede;")));
    // Read back as a spreadsheet would: every closed month's figures, decimal comma.
    double receita = 0;
    int abertos = 0;
    for (const QString &l : linhas.mid(1)) {
        const QStringList f = campos(l);
        ASSERT_EQ(f.size(), 14) << l.toStdString();
        if (f[4] == QLatin1String("fechado"))
            receita += QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(f[5]);
        abertos += f[4] == QLatin1String("aberto");
    }
    EXPECT_DOUBLE_EQ(receita, r[0].totalReceita() + r[1].totalReceita());
    EXPECT_EQ(abertos, 2);
    EXPECT_TRUE(linhas.contains(QStringLiteral("IGREJA ALFA;%1alfa;2025;MAIO;fechado;1005,00;400,00;3015,00;50,00;enviado;50,00;"
                                               "05/06/2025;sim;")
                                    .arg(m_sede.server.prefix)));
    EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("gama;%1gama;2025;").arg(m_sede.server.prefix)));
    EXPECT_TRUE(campos(linhas.last()).last().startsWith(QStringLiteral("não lida: banco incompleto")));
}

TEST_F(SedeTest, HeadquartersAccountReadsEveryChurchAndSettlesOnly)
{
    const churchdb::ChurchAccount conta = churchdb::hqAccount(server, m_sede);
    EXPECT_EQ(conta.user, m_sede.server.prefix + QStringLiteral("sede_geral"));
    Settings comSede = m_sede;
    comSede.sede = {conta.user, conta.password};
    db::Connection hq;
    hq.connect(comSede.sedeParams());
    const QList<sede::Igreja> r = sede::resumo(hq, m_sede.server.prefix, 2025);
    ASSERT_EQ(r.size(), 3);
    EXPECT_DOUBLE_EQ(r[0].totalReceita(), 12078);
    const int dez = r[0].meses[11].codRepasse;
    EXPECT_TRUE(sede::baixa(hq, m_sede.churchDatabase(QStringLiteral("alfa")), dez));
    const QString alfa = banco(QStringLiteral("alfa"));
    // Any other write, in any church, is refused.
    for (const QString &sql :
         {QStringLiteral("UPDATE %1.repasse SET valor = 1").arg(alfa), QStringLiteral("UPDATE %1.repasse SET enviado = 0").arg(alfa),
          QStringLiteral("DELETE FROM %1.repasse").arg(alfa),
          QStringLiteral("INSERT INTO %1.repasse (mes_ref, ano_ref, cod_anoRef) VALUES ('JAN', 2030, 1)").arg(alfa),
          QStringLiteral("UPDATE %1.membros SET nomec = 'X'").arg(alfa),
          // and it reads only what the summary shows: not the members, the accounts or the pastoral notes
          QStringLiteral("SELECT nomec FROM %1.membros").arg(alfa), QStringLiteral("SELECT login FROM %1.users").arg(alfa),
          QStringLiteral("SELECT * FROM %1.aconselhamento").arg(alfa), QStringLiteral("SELECT * FROM %1.dizimo").arg(alfa),
          QStringLiteral("INSERT INTO %1.dizimo (data, receita, sit) VALUES (CURDATE(), 1, 'A')").arg(alfa),
          QStringLiteral("UPDATE %1.balancetesmensais SET receita = 0").arg(banco(QStringLiteral("beta"))),
          QStringLiteral("CREATE TABLE %1.x (a int)").arg(alfa), QStringLiteral("DROP DATABASE %1").arg(alfa)}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(hq.execute(sql), db::DbError);
    }
    // Nothing outside the prefix: this test's own church is not one of its churches.
    EXPECT_THROW(hq.query(QStringLiteral("SELECT COUNT(*) FROM `%1`.membros").arg(m_settings.churchDatabase(m_flag))),
                 db::DbError);
    EXPECT_THROW(hq.execute(QStringLiteral("UPDATE `%1`.repasse SET baixa = '1'").arg(m_settings.churchDatabase(m_flag))),
                 db::DbError);
    EXPECT_THROW(hq.query(QStringLiteral("SELECT COUNT(*) FROM mysql.user")), db::DbError);
    // A renewed account: the old password no longer opens it.
    const churchdb::ChurchAccount nova = churchdb::hqAccount(server, m_sede);
    EXPECT_NE(nova.password, conta.password);
    db::Connection velha;
    EXPECT_THROW(velha.connect(comSede.sedeParams()), db::DbError);
}

} // namespace
