#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm2.h"
#include "finance/balancete.h"
#include "finance/corrigirLancamentos.h"
#include "finance/financetest.h"
#include "ui/dbgrid.h"
#include "ui/workerthread.h"

#include <QComboBox>
#include <future>
#include <thread>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using db::Dataset;

namespace {

class BalanceteTest : public BalancoTest
{
protected:
    void SetUp() override
    {
        BalancoTest::SetUp();
        if (HasFatalFailure())
            return;
        modal->on(QStringLiteral("frxPreview"), [this](QDialog *) {
            printed = dt2->Report1->text();
            return 0;
        });
    }

    // An entry as the screens save it: open. (Closing rows mark entries closed.)
    void entrada(const char *table, const QString &date, double receita, double despesa = 0)
    {
        const QString t = QString::fromLatin1(table);
        const QString cols = t == QLatin1String("dizimo") ? QStringLiteral(", cod_mem") : QString();
        const QString vals = t == QLatin1String("dizimo") ? QStringLiteral(", 1") : QString();
        church.execute(QStringLiteral("INSERT INTO %1 (data, descriminacao, receita, despesa, sit%2) VALUES "
                                      "('%3', 'E', %4, %5, '%6'%7)")
                           .arg(t, cols, date)
                           .arg(receita > 0 || receita < 0 ? QString::number(receita) : QStringLiteral("NULL"))
                           .arg(despesa != 0 ? QString::number(despesa) : QStringLiteral("NULL"))
                           .arg(QStringLiteral("A"), vals));
    }

    QStringList totais() const
    {
        // The carried balance, the month's receipts, its expenses, the balance, the share.
        return {fm_bal->lbSaldoAnterior->text(), fm_bal->Label7->text(), fm_bal->Label8->text(), fm_bal->Label9->text(),
                fm_bal->Label12->text()};
    }

    QString printed;
};

TEST_F(BalanceteTest, TheMonthsTotalsAndItsClosingRow)
{
    entrada("ofertas", QStringLiteral("2024-02-10"), 50);
    closeMonth(2024, 2, 0, 0, 200);
    entrada("ofertas", QStringLiteral("2024-03-03"), 600);
    entrada("dizimo", QStringLiteral("2024-03-10"), 400);
    entrada("despesa", QStringLiteral("2024-03-15"), 0, 300);
    // Amounts of zero or below are refused at the database (a correction is a reversal).
    EXPECT_THROW(entrada("despesa", QStringLiteral("2024-03-16"), -20), db::DbError);
    EXPECT_THROW(entrada("ofertas", QStringLiteral("2024-03-17"), 0, -5), db::DbError);
    church.execute(QStringLiteral("UPDATE membros SET nomec = 'MARIA APARECIDA SOUZA' WHERE cod_mem = 1"));
    QStringList sent;
    dmConn->zConnR.setFaultHook([&sent](const QString &sql) {
        sent << sql;
        return false;
    });
    processa(2024, "MARÇO");
    dmConn->zConnR.setFaultHook({});
    // The tithe's member by name beside its stored description: one statement for the listing.
    EXPECT_EQ(sent.filter(QStringLiteral("membros")).size(), 1) << sent.join(u'\n').toStdString();
    const QStringList membros = testsupport::columnOf(dmQ->zqBalanco, "membro");
    EXPECT_EQ(membros.count(QStringLiteral("MARIA APARECIDA SOUZA")), 1) << membros.join(u'|').toStdString();
    EXPECT_EQ(totais(), QStringList({"R$ 200,00", "R$ 1.000,00", "R$ 300,00", "R$ 900,00", "R$ 50,00"}));
    EXPECT_FALSE(fm_bal->btProcessar->isEnabled());
    EXPECT_TRUE(fm_bal->btImprimir->isEnabled());
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    Dataset *q = dmQ->zqBalanco;
    ASSERT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("descriminacao"))).toString(),
              QStringLiteral("Saldo do Mês Anterior [ FEVEREIRO ]"));
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("data"))).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(q->valueAt(3, q->fieldIndex(QStringLiteral("saldo"))).toDouble(), 900.0);
    EXPECT_FALSE(q->updatesPending());

    fm_bal->btImprimir->click();
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("mesQuoril")), QStringLiteral("Mês/Ano de Referência: MARÇO/2024"));
    EXPECT_EQ(dt2->Report1->variable(QStringLiteral("saldo")), QStringLiteral("R$ 900,00"));
    EXPECT_EQ(dt2->Report1->proposedPdfName(), QStringLiteral("balancete_2024-03.pdf"));
    EXPECT_TRUE(printed.contains(QStringLiteral("Saldo do Mês Anterior [ FEVEREIRO ]"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("MARIA APARECIDA SOUZA")));
    EXPECT_TRUE(printed.contains(QStringLiteral("R$ 1.200,00")));

    messages->records.clear();
    fecha();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Fechar o mês de MARÇO/2024? Depois de fechado, só a reabertura "
                                                             "permite alterar os lançamentos."),
                                              QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!")}));
    const db::Result row = church.query(QStringLiteral(
        "SELECT receita, despesa, saldo, MEAN, MEAR, dtRef FROM balancetesmensais WHERE ano = 2024 AND mes = 3"));
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0], db::Row({1200.0, 300.0, 900.0, 50.0, 50.0, QDate(2024, 3, 1)}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT sit FROM ofertas WHERE data >= '2024-03-01' UNION ALL "
                                   "SELECT sit FROM dizimo WHERE data >= '2024-03-01' UNION ALL SELECT sit FROM despesa "
                                   "WHERE data >= '2024-03-01') s WHERE sit <> 'F'")),
              0);
    // Closed: the button goes off, also when the month is processed again.
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
    processa(2024, "MARÇO");
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 2);
}

TEST_F(BalanceteTest, CarriedBalancesJanuaryTheWholeYearAndEmptyMonths)
{
    entrada("despesa", QStringLiteral("2023-07-10"), 0, 50);
    entrada("ofertas", QStringLiteral("2022-05-05"), 10);
    // January carries December's closing row, on a line dated 31 December.
    closeMonth(2023, 12, 0, 0, 500);
    entrada("ofertas", QStringLiteral("2024-01-07"), 100);
    processa(2024, "JANEIRO");
    Dataset *q = dmQ->zqBalanco;
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("descriminacao"))).toString(),
              QStringLiteral("Saldo do Mês Anterior [ DEZEMBRO ]"));
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("data"))).toDate(), QDate(2023, 12, 31));
    EXPECT_EQ(totais().at(3), QStringLiteral("R$ 600,00"));
    fecha();
    // February without entries processes with its carried balance (and may
    // close); left open, March carries January's balance, not 0.
    entrada("ofertas", QStringLiteral("2024-03-03"), 100);
    messages->records.clear();
    processa(2024, "FEVEREIRO");
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(totais(), QStringList({"R$ 600,00", "R$ 0,00", "R$ 0,00", "R$ 600,00", "R$ 0,00"}));
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    processa(2024, "MARÇO");
    EXPECT_EQ(totais(), QStringList({"R$ 600,00", "R$ 100,00", "R$ 0,00", "R$ 700,00", "R$ 5,00"}));
    // The balance comes from January (February had nothing): the line says so.
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("descriminacao"))).toString(),
              QStringLiteral("Saldo do Mês Anterior [ JANEIRO ]"));
    EXPECT_TRUE(fm_bal->Label13->isHidden());
    messages->records.clear();
    fecha();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    EXPECT_EQ(church.query(QStringLiteral("SELECT saldo FROM balancetesmensais WHERE mes = 3")).rows[0][0].toDouble(), 700.0);

    // The whole year: from the December before; the share is its months'
    // (5,00 + 5,00), never 5 % of the carried balance; no closing.
    processa(2024, "TODOS");
    EXPECT_EQ(totais(), QStringList({"R$ 500,00", "R$ 200,00", "R$ 0,00", "R$ 700,00", "R$ 10,00"}));
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
    EXPECT_EQ(q->recordCount(), 3);

    // A negative running balance is red in the Saldo column only. Nothing
    // closed before: the carried balance is every entry before, provisionally.
    processa(2023, "JULHO");
    EXPECT_EQ(totais().at(3), QStringLiteral("-R$ 40,00"));
    const auto &hook = fm_bal->DBGrid2->paintHook();
    ui::CellStyle saldo, descricao;
    hook(saldo, 1, QStringLiteral("saldo"), false);
    hook(descricao, 1, QStringLiteral("descriminacao"), false);
    EXPECT_EQ(saldo.text, QColor(Qt::red));
    EXPECT_NE(descricao.text, QColor(Qt::red));
    ui::CellStyle topo;
    hook(topo, 0, QStringLiteral("saldo"), false); // the carried line: 0, not red
    EXPECT_NE(topo.text, QColor(Qt::red));

    // A month with nothing closed before it carries 0.
    processa(2022, "MAIO");
    EXPECT_EQ(totais(), QStringList({"R$ 0,00", "R$ 10,00", "R$ 0,00", "R$ 10,00", "R$ 0,50"}));
    // The year list reaches back to the first entry and on to next year.
    EXPECT_EQ(fm_bal->ComboBox2->itemText(0), QStringLiteral("2020"));
    EXPECT_EQ(fm_bal->ComboBox2->itemText(fm_bal->ComboBox2->count() - 1), QString::number(QDate::currentDate().year() + 1));
}

// The screen opens on the current month of the current year.
TEST_F(BalanceteTest, OpensOnTheCurrentMonth)
{
    fm_bal = new Tfm_bal;
    fm_bal->show();
    const QDate hoje = QDate::currentDate();
    EXPECT_EQ(fm_bal->ComboBox1->currentIndex(), hoje.month() - 1);
    EXPECT_EQ(fm_bal->ComboBox2->currentText(), QString::number(hoje.year()));
    // It fits a 1280×800 screen, with the balance column in sight without scrolling.
    EXPECT_LE(fm_bal->width(), 1280);
    EXPECT_LE(fm_bal->frameGeometry().height(), 800);
    const ui::DatasetModel *m = fm_bal->DBGrid2->datasetModel();
    int saldo = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->columns().at(c).field == QLatin1String("saldo"))
            saldo = c;
    ASSERT_GE(saldo, 0);
    EXPECT_LE(fm_bal->DBGrid2->columnViewportPosition(saldo) + fm_bal->DBGrid2->columnWidth(saldo),
              fm_bal->DBGrid2->viewport()->width());
}

TEST_F(BalanceteTest, EarlierOpenMonthsAndEqualEntriesBothCount)
{
    entrada("ofertas", QStringLiteral("2024-01-07"), 100);
    entrada("ofertas", QStringLiteral("2024-03-03"), 50);
    entrada("ofertas", QStringLiteral("2024-03-03"), 50); // the same offering twice: two sums of money
    processa(2024, "MARÇO");
    EXPECT_EQ(dmQ->zqBalanco->recordCount(), 3);
    // January's open entries are in the carried balance, provisionally.
    EXPECT_EQ(totais().at(0), QStringLiteral("R$ 100,00"));
    EXPECT_EQ(totais().at(1), QStringLiteral("R$ 100,00"));
    // The month cannot be closed before January, and the screen says why.
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
    EXPECT_EQ(fm_bal->btFechamentoMes->toolTip(),
              QStringLiteral("JANEIRO ainda aberto: saldo provisório. Feche JANEIRO antes de fechar este mês."));
    // Asked all the same (the screen processed before another workstation's
    // change), the close itself refuses: the database's word.
    auto fechaAssimMesmo = [this] {
        messages->records.clear();
        messages->answers << true;
        fm_bal->btFechamentoMesClick();
    };
    fechaAssimMesmo();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês Anterior [ JANEIRO/2024 ] Está Aberto! Ver Cod. B001 no Manual"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    EXPECT_EQ(dmQ->zqBalanco->valueAt(1, dmQ->zqBalanco->fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("A"));

    entrada("ofertas", QStringLiteral("2024-02-04"), 10);
    closeMonth(2024, 1);
    fechaAssimMesmo();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês Anterior [ FEVEREIRO ] Está Aberto! Ver Cod. B001 no Manual"));

    closeMonth(2024, 2);
    // The carried balance is no longer what was processed: process again.
    fechaAssimMesmo();
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("Os lançamentos do mês mudaram desde o processamento. Processe o mês novamente."));
    processa(2024, "MARÇO");
    messages->records.clear();
    fecha();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    EXPECT_EQ(church.query(QStringLiteral("SELECT receita FROM balancetesmensais WHERE mes = 3")).rows[0][0].toDouble(), 100.0);
}

TEST_F(BalanceteTest, AnotherWorkstationBetweenProcessingAndClosing)
{
    entrada("ofertas", QStringLiteral("2024-03-03"), 100);
    processa(2024, "MARÇO");
    // An entry written elsewhere after processing: the close rolls back and says so.
    db::Connection other;
    other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    other.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-20', 70, 1, 'A')"));
    messages->records.clear();
    fecha();
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("Os lançamentos do mês mudaram desde o processamento. Processe o mês novamente."));
    // The message says to process again: the button lets them.
    EXPECT_TRUE(fm_bal->btProcessar->isEnabled());
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'F'")), 0);
    EXPECT_EQ(dmQ->zqBalanco->valueAt(1, dmQ->zqBalanco->fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("A"));

    // Processed again, both close... the second workstation's close is refused.
    fm_bal->btProcessar->click();
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    other.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                 "VALUES (3, 2024, 170, 0, 170, '2024-03-01')"));
    messages->records.clear();
    fecha();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Esse Mês Já Está Fechado! Ver Cod. B002 no Manual"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1);
}

// A second workstation saves a tithe of the month while this one closes it:
// at every statement of the close in turn. The tithe is counted in the
// closing row, or the month stays open with it, or its save is refused with a
// message: never lost, never closed without being counted.
// At the isolation levels servers are commonly set to: the close and every
// money write take turns on the books row, not on gap locks.
class BalanceteIsolationTest : public BalanceteTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(BalanceteIsolationTest, ATitheSavedElsewhereAtEveryStepOfACloseIsCountedOrRefusedNeverLost)
{
    const QString isolation = QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL ") + QString::fromLatin1(GetParam());
    dmConn->zConnR.setSessionStatement(QStringLiteral("isolation"), isolation);
    closeMonth(2024, 2, 10, 0, 10);
    entrada("ofertas", QStringLiteral("2024-03-03"), 100);
    entrada("dizimo", QStringLiteral("2024-03-10"), 40);
    db::Connection &app = dmConn->zConnR;
    const db::ConnectParams params = m_settings.connectParams(m_settings.churchDatabase(m_flag));

    int statements = 0;
    app.setFaultHook([&](const QString &) {
        ++statements;
        return false;
    });
    processa(2024, "MARÇO");
    statements = 0;
    fecha();
    const int closeStatements = statements;
    app.setFaultHook({});
    ASSERT_GT(closeStatements, 8);

    QSet<QString> outcomes;
    for (int n = 1; n <= closeStatements; ++n) {
        SCOPED_TRACE(n);
        // The month open again, without the other workstation's tithe.
        church.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2024-03-01'"));
        church.execute(QStringLiteral("DELETE FROM dizimo WHERE descriminacao = 'OUTRA ESTAÇÃO'"));
        for (const char *t : {"ofertas", "dizimo", "despesa"})
            church.execute(QStringLiteral("UPDATE %1 SET sit = 'A' WHERE data >= '2024-03-01'").arg(QLatin1String(t)));
        processa(2024, "MARÇO");

        // The other workstation's save, as its tithe screen makes it, on its own connection and thread.
        std::future<QString> other;
        int at = 0;
        app.setFaultHook([&](const QString &) {
            if (++at == n)
                other = std::async(std::launch::async, [params, isolation] {
                    db::Connection c;
                    c.connect(params);
                    c.setSessionStatement(QStringLiteral("isolation"), isolation);
                    db::Dataset tithes(QStringLiteral("tb_dizimo"), &c);
                    tithes.setTableName(QStringLiteral("dizimo"));
                    tithes.setCachedUpdates(true);
                    try {
                        tithes.open();
                        tithes.append();
                        tithes.field(QStringLiteral("data")).setValue(QDate(2024, 3, 15));
                        tithes.field(QStringLiteral("descriminacao")).setValue(QStringLiteral("OUTRA ESTAÇÃO"));
                        tithes.field(QStringLiteral("receita")).setValue(25.0);
                        tithes.field(QStringLiteral("cod_mem")).setValue(1);
                        tithes.field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
                        tithes.post();
                        tithes.applyUpdates();
                        tithes.commitUpdates();
                        return QString();
                    } catch (const db::DbError &e) {
                        tithes.cancelUpdates();
                        return e.message();
                    }
                });
            if (other.valid())
                other.wait_for(std::chrono::milliseconds(150)); // it may wait for the close's locks
            return false;
        });
        messages->records.clear();
        fecha();
        app.setFaultHook({});
        ASSERT_TRUE(other.valid());
        const QString refused = other.get();

        const int saved = count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE descriminacao = 'OUTRA ESTAÇÃO'"));
        const db::Result closing = church.query(QStringLiteral("SELECT receita FROM balancetesmensais WHERE dtRef = '2024-03-01'"));
        const int open = count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data >= '2024-03-01' AND sit = 'A'"))
            + count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE data >= '2024-03-01' AND sit = 'A'"));
        const int closed = count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data >= '2024-03-01' AND sit = 'F'"))
            + count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE data >= '2024-03-01' AND sit = 'F'"));
        // Saved, or refused with a reason: never both, never neither.
        EXPECT_EQ(saved == 1, refused.isEmpty()) << refused.toStdString();
        outcomes.insert(!refused.isEmpty() ? QStringLiteral("refused") : closing.rows.empty() ? QStringLiteral("open") : QStringLiteral("counted"));
        if (closing.rows.empty()) {
            EXPECT_EQ(closed, 0); // nothing closed without its closing row
        } else {
            EXPECT_EQ(open, 0);
            // The closing row counts every entry it closed: 10 carried + 100 + 40 (+ 25).
            EXPECT_DOUBLE_EQ(closing.rows[0][0].toDouble(), 150 + (saved ? 25 : 0));
        }
    }
    // Early on, the close sees the tithe and stops (the month stays open with it); once it
    // holds the month's rows, the save waits and is refused when the month is closed.
    EXPECT_TRUE(outcomes.contains(QStringLiteral("open")));
    EXPECT_TRUE(outcomes.contains(QStringLiteral("refused")));
}

INSTANTIATE_TEST_SUITE_P(Isolation, BalanceteIsolationTest, ::testing::Values("REPEATABLE READ", "READ COMMITTED"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString::fromLatin1(info.param).remove(u' ').toStdString();
                         });

// Books as a check sees them: statuses of the three tables and the closing rows.
QString livros(db::Connection &c)
{
    QStringList parts;
    for (const char *sql : {"SELECT GROUP_CONCAT(CONCAT(data, sit) ORDER BY data, cod_oferta) FROM ofertas",
                            "SELECT GROUP_CONCAT(CONCAT(data, sit) ORDER BY data, cod_diz) FROM dizimo",
                            "SELECT GROUP_CONCAT(CONCAT(data, sit) ORDER BY data, cod_desp) FROM despesa",
                            "SELECT GROUP_CONCAT(CONCAT(dtRef, ':', receita, '/', despesa, '/', saldo) ORDER BY dtRef) "
                            "FROM balancetesmensais"})
        parts << c.query(QString::fromLatin1(sql)).rows[0][0].toString();
    return parts.join(QStringLiteral(" | "));
}

TEST_F(BalanceteTest, EveryStatementOfACloseOrAReopenMayFailAndTheBooksStayWhole)
{
    closeMonth(2024, 2, 10, 0, 10);
    entrada("ofertas", QStringLiteral("2024-03-03"), 100);
    entrada("dizimo", QStringLiteral("2024-03-10"), 40);
    entrada("despesa", QStringLiteral("2024-03-20"), 0, 30);
    const QString before = livros(church);
    db::Connection &app = dmConn->zConnR;

    // How many statements a close sends (the bank reconciliation's question,
    // asked before the close begins, is not one of them).
    const auto doFechamento = [](const QString &sql) { return !sql.startsWith(QLatin1String("SELECT DISTINCT cod_conta FROM extrato")); };
    int sent = 0;
    app.setFaultHook([&](const QString &sql) {
        sent += doFechamento(sql) ? 1 : 0;
        return false;
    });
    processa(2024, "MARÇO");
    sent = 0;
    fecha();
    const QString closed = livros(church);
    ASSERT_NE(closed, before);
    const int closeStatements = sent;
    ASSERT_GT(closeStatements, 8);

    auto reset = [&] {
        church.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2024-03-01'"));
        for (const char *t : {"ofertas", "dizimo", "despesa"})
            church.execute(QStringLiteral("UPDATE %1 SET sit = 'A' WHERE data >= '2024-03-01'").arg(QLatin1String(t)));
        ASSERT_EQ(livros(church), before);
    };
    for (int n = 1; n <= closeStatements; ++n) {
        SCOPED_TRACE(n);
        reset();
        app.setFaultHook({});
        processa(2024, "MARÇO");
        int at = 0;
        app.setFaultHook([&](const QString &sql) { return doFechamento(sql) && ++at == n; });
        messages->records.clear();
        fecha();
        app.setFaultHook({});
        const QString now = livros(church);
        EXPECT_TRUE(now == before || now == closed) << now.toStdString();
        EXPECT_EQ(now, before) << "a close that failed left its work";
        // The listing does not claim a close that did not happen.
        EXPECT_EQ(dmQ->zqBalanco->valueAt(1, dmQ->zqBalanco->fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("A"));
    }

    // The same for reopening March (closed again first).
    reset();
    app.setFaultHook({});
    processa(2024, "MARÇO");
    fecha();
    ASSERT_EQ(livros(church), closed);
    auto reopen = [&] { return reabre("MARÇO", "2024"); };
    sent = 0;
    app.setFaultHook([&](const QString &) {
        ++sent;
        return false;
    });
    const QString fullLog = reopen();
    EXPECT_EQ(livros(church), before);
    const int reopenStatements = sent;
    const QStringList lines = fullLog.split(u'\n');
    EXPECT_EQ(lines,
              QStringList({"Status do Processo:", "Mês Escolhido: MARÇO", "Ano Escolhido: 2024", "Data Inicial : 01/03/2024",
                           "Data Final   : 31/03/2024", QString(42, u'-'), "Todos os meeses do Período Serão Abertos!!",
                           "Essa Operação Não Poderá ser Desfeita!!", QString(42, u'-'),
                           "Status da Tabela OFERTAS  de F -> A", "Status da Tabela DIZIMOS  de F -> A",
                           "Status da Tabela DESPESAS de F -> A", QString(42, u'-'), "Atualiando os Balancetes Mensais...",
                           "Processo Concluído com Sucesso!"}));
    // Statements of the preparation (the last closed month) come before the worker's.
    for (int n = 2; n <= reopenStatements; ++n) {
        SCOPED_TRACE(n);
        app.setFaultHook({});
        processa(2024, "MARÇO");
        fecha();
        ASSERT_EQ(livros(church), closed);
        int at = 0;
        app.setFaultHook([&](const QString &) { return ++at == n; });
        messages->records.clear();
        const QString log = reopen();
        app.setFaultHook({});
        const QString now = livros(church);
        EXPECT_TRUE(now == before || now == closed) << now.toStdString();
        if (now == closed) {
            EXPECT_TRUE(log.endsWith(QStringLiteral("Nada foi alterado: a abertura foi desfeita.")) ||
                        !log.contains(QStringLiteral("Status da Tabela"))) << log.toStdString();
        } else {
            EXPECT_TRUE(log.endsWith(QStringLiteral("Processo Concluído com Sucesso!"))) << log.toStdString();
        }
        if (now == before) { // reopened: close it again for the next round
            continue;
        }
        // Left closed: reopen it for the next round's close.
        church.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE dtRef = '2024-03-01'"));
        for (const char *t : {"ofertas", "dizimo", "despesa"})
            church.execute(QStringLiteral("UPDATE %1 SET sit = 'A' WHERE data >= '2024-03-01'").arg(QLatin1String(t)));
    }
}

TEST_F(BalanceteTest, ReopeningRangesAndItsRefusals)
{
    for (int mes = 2; mes <= 6; ++mes) {
        const QString day = QStringLiteral("2024-%1-10").arg(mes, 2, 10, QLatin1Char('0'));
        entrada("ofertas", day, 10 * mes);
        entrada("dizimo", day, mes);
        closeMonth(2024, mes, 0, 0, mes);
    }
    auto reopen = [&](const char *mes, const char *ano, bool yes = true) { return reabre(mes, ano, yes); };
    EXPECT_EQ(reopen("MARÇO", "2024", false).count(QStringLiteral("Status da Tabela")), 0);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Bom demais"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 5);

    reopen("MARÇO", "2024");
    EXPECT_EQ(church.query(QStringLiteral("SELECT GROUP_CONCAT(mes ORDER BY mes) FROM balancetesmensais")).rows[0][0].toString(),
              QLatin1String("2"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'A'")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'F' AND MONTH(data) = 2")), 1);

    // Past the last closed month (not in the future): nothing changes, success logged.
    const QString log = reopen("JULHO", "2024");
    EXPECT_TRUE(log.endsWith(QStringLiteral("Processo Concluído com Sucesso!"))) << log.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1);

    // Next month: refused.
    const QDate next = QDate::currentDate().addMonths(1);
    const QByteArray nextYear = QByteArray::number(next.year());
    reopen(profu::mesesMaiusculos().at(next.month() - 1).toUtf8().constData(), nextYear.constData());
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Inconsitente!\rNão há Lançamentos Futuros Fechados!!")}));

    // Nothing closed at all.
    church.execute(QStringLiteral("DELETE FROM balancetesmensais"));
    reopen("JANEIRO", "2024");
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Não há meses fechados para reabrir!")}));
}

} // namespace

namespace {

// Reopening a month whose transfer to headquarters was registered says so
// before it asks: closed again, the month's share is worked out again.
TEST_F(BalanceteTest, ReopeningAMonthWhoseTransferWasRegisteredSaysSo)
{
    closeMonth(2024, 3, 100, 0, 100);
    church.execute(QStringLiteral("INSERT INTO anoref (ano) VALUES (2024)"));
    church.execute(QStringLiteral("INSERT INTO repasse (data, user, mes_ref, ano_ref, enviado, cod_anoRef, valor) "
                                  "SELECT '2024-04-05', 'TESOUREIRO', 'MAR', 2024, 1, cod_anoRef, 5 FROM anoref WHERE ano = 2024"));
    reabre("MARÇO", "2024", false);
    ASSERT_FALSE(messages->records.isEmpty());
    EXPECT_TRUE(messages->records[0].text.contains(
        QStringLiteral("O repasse à sede já foi registrado para MAR/2024 (R$ 5,00, ainda não baixado).")))
        << messages->records[0].text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1); // not reopened: the answer was no
}

} // namespace
