#include "admin/auditoria.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "finance/balancete.h"
#include "finance/corrigirLancamentos.h"
#include "finance/financetest.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The books as a treasurer and another client meet them: months closed in
// order, a lost reply at the commit, the carried balance's month, the audit.
class LivrosTest : public BalancoTest
{
protected:
    void oferta(const char *date, double amount)
    {
        church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, sit) VALUES (:d, 'OFERTA', :v, 'A')"),
                       {{QStringLiteral("d"), QDate::fromString(QString::fromLatin1(date), Qt::ISODate)},
                        {QStringLiteral("v"), amount}});
    }

    // The month processed and closed: what the close said.
    QString fechaMes(int ano, const char *mes)
    {
        processa(ano, mes);
        messages->records.clear();
        fecha();
        return messages->texts().value(1);
    }

    QString saldoDe(int mes)
    {
        const db::Result r = church.query(QStringLiteral("SELECT saldo FROM balancetesmensais WHERE ano = 2024 AND mes = :m"),
                                          {{QStringLiteral("m"), mes}});
        return r.rows.empty() ? QStringLiteral("-") : QString::number(r.rows[0][0].toDouble());
    }
};

// January closed at 500; February without entries; March +100 closed at 600.
// A February tithe is in the closed books (screen and SQL refuse it), February
// cannot be closed after March; reopened from February, the books add up.
TEST_F(LivrosTest, AMonthSkippedStaysInTheClosedBooks)
{
    oferta("2024-01-10", 500);
    oferta("2024-03-10", 100);
    oferta("2024-04-10", 10);
    EXPECT_EQ(fechaMes(2024, "JANEIRO"), QStringLiteral("Mês de JANEIRO Fechado c/ Sucesso!"));
    EXPECT_EQ(fechaMes(2024, "MARÇO"), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    EXPECT_EQ(saldoDe(3), QStringLiteral("600"));

    EXPECT_TRUE(profu::verficaMesFechado(QDate(2024, 2, 10), dmQ->zqBalancetesMensais)); // what every entry screen asks
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-02-10', 50, 1, 'A')")),
                 db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                               "VALUES (2, 2024, 550, 0, 550, '2024-02-01')")),
                 db::DbError);

    // Reopening from February takes March's closing row with it.
    const QString log = reabre("FEVEREIRO", "2024");
    EXPECT_TRUE(log.contains(QStringLiteral("Data Final   : 31/03/2024"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("Processo Concluído com Sucesso!"))) << log.toStdString();
    EXPECT_EQ(saldoDe(3), QStringLiteral("-"));
    church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-02-10', 50, 1, 'A')"));
    EXPECT_EQ(fechaMes(2024, "FEVEREIRO"), QStringLiteral("Mês de FEVEREIRO Fechado c/ Sucesso!"));
    EXPECT_EQ(fechaMes(2024, "MARÇO"), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    processa(2024, "ABRIL");
    EXPECT_EQ(fm_bal->Label9->text(), QStringLiteral("R$ 660,00"));
    EXPECT_EQ(saldoDe(2) + QLatin1Char('/') + saldoDe(3), QStringLiteral("550/650"));
}

// With months between still open, the carried balance is provisional: the
// last closing balance plus every entry since, and its line says up to which
// day and which months; the month cannot be closed before them, and says why.
TEST_F(LivrosTest, TheCarriedBalanceNamesItsMonth)
{
    oferta("2024-10-05", 100);
    oferta("2024-11-05", 40);
    oferta("2024-12-05", 7);
    EXPECT_EQ(fechaMes(2024, "OUTUBRO"), QStringLiteral("Mês de OUTUBRO Fechado c/ Sucesso!"));
    db::Dataset *q = dmQ->zqBalanco;
    const struct
    {
        int ano;
        const char *mes;
        const char *linha;
        const char *aviso;
        const char *anterior;
    } casos[] = {
        {2024, "DEZEMBRO", "Saldo provisório até 30/11/2024 (NOVEMBRO aberto)",
         "NOVEMBRO ainda aberto: saldo provisório. Feche NOVEMBRO antes de fechar este mês.", "R$ 140,00"},
        {2025, "JANEIRO", "Saldo provisório até 31/12/2024 (NOVEMBRO/2024 a DEZEMBRO/2024 abertos)",
         "NOVEMBRO/2024 a DEZEMBRO/2024 ainda abertos: saldo provisório. Feche NOVEMBRO/2024 antes de fechar este mês.",
         "R$ 147,00"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mes);
        processa(c.ano, c.mes);
        EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("descriminacao"))).toString(), QString::fromUtf8(c.linha));
        EXPECT_EQ(fm_bal->Label13->text(), QString::fromUtf8(c.aviso));
        EXPECT_FALSE(fm_bal->Label13->isHidden());
        EXPECT_EQ(fm_bal->lbSaldoAnterior->text(), QString::fromUtf8(c.anterior));
        EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());
        EXPECT_EQ(fm_bal->btFechamentoMes->toolTip(), QString::fromUtf8(c.aviso));
    }
    // The previous month closed: the line as it always reads, no note, and the month closes.
    EXPECT_EQ(fechaMes(2024, "NOVEMBRO"), QStringLiteral("Mês de NOVEMBRO Fechado c/ Sucesso!"));
    processa(2024, "DEZEMBRO");
    EXPECT_EQ(q->valueAt(0, q->fieldIndex(QStringLiteral("descriminacao"))).toString(),
              QStringLiteral("Saldo do Mês Anterior [ NOVEMBRO ]"));
    EXPECT_TRUE(fm_bal->Label13->isHidden());
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    // The carried balance, the month's receipts and its expenses, each on its line.
    EXPECT_EQ(fm_bal->lbSaldoAnterior->text(), QStringLiteral("R$ 140,00"));
    EXPECT_EQ(fm_bal->Label7->text(), QStringLiteral("R$ 7,00"));
    EXPECT_EQ(fm_bal->Label9->text(), QStringLiteral("R$ 147,00"));
}

// "Fechar o Mês" asks first; Não changes nothing.
TEST_F(LivrosTest, TheCloseAsksFirst)
{
    oferta("2024-10-05", 100);
    processa(2024, "OUTUBRO");
    messages->records.clear();
    messages->answers << false;
    fm_bal->btFechamentoMes->click();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Confirm);
    EXPECT_EQ(messages->records[0].text, QStringLiteral("Fechar o mês de OUTUBRO/2024? Depois de fechado, só a reabertura "
                                                        "permite alterar os lançamentos."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'F'")), 0);
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
}

// The server did the close (or the reopening) and its answer to COMMIT was
// lost: the screen looks at the server and tells what really happened.
TEST_F(LivrosTest, ALostReplyAtTheCommitIsToldAsItHappened)
{
    oferta("2024-10-05", 100);
    db::Connection &app = dmConn->zConnR;
    app.setReplyLostHook([](const QString &sql) { return sql == QLatin1String("COMMIT"); });
    EXPECT_EQ(fechaMes(2024, "OUTUBRO"), QStringLiteral("Mês de OUTUBRO Fechado c/ Sucesso!"));
    app.setReplyLostHook({});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE mes = 10")), 1);
    EXPECT_EQ(dmQ->zqBalanco->valueAt(1, dmQ->zqBalanco->fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("F"));
    EXPECT_FALSE(fm_bal->btFechamentoMes->isEnabled());

    messages->records.clear();
    app.setReplyLostHook([](const QString &sql) { return sql == QLatin1String("COMMIT"); });
    const QString log = reabre("OUTUBRO", "2024");
    app.setReplyLostHook({});
    EXPECT_TRUE(log.endsWith(QStringLiteral("Processo Concluído com Sucesso!"))) << log.toStdString();
    EXPECT_TRUE(messages->records.size() == 1) << messages->texts().join(u'|').toStdString(); // the question only
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE sit = 'A'")), 1);

    // The commit never reached the server: the close says so, in Portuguese, and
    // the listing does not claim it.
    app.setFaultHook([](const QString &sql) { return sql == QLatin1String("COMMIT"); });
    processa(2024, "OUTUBRO");
    messages->records.clear();
    messages->answers << true;
    fm_bal->btFechamentoMes->click();
    app.setFaultHook({});
    ASSERT_EQ(messages->records.size(), 2);
    EXPECT_EQ(messages->records[1].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages->records[1].text.contains(QStringLiteral("o mês não foi fechado"))) << messages->records[1].text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    EXPECT_EQ(dmQ->zqBalanco->valueAt(1, dmQ->zqBalanco->fieldIndex(QStringLiteral("sit"))).toString(), QLatin1String("A"));
    EXPECT_TRUE(fm_bal->btProcessar->isEnabled());
}

// Who changed the money: the triggers write it, with the signed-in login (or
// the database account of another client); nobody changes what they wrote.
TEST_F(LivrosTest, EveryChangeOfTheMoneyIsAudited)
{
    db::Connection &app = dmConn->zConnR;
    addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
    ASSERT_TRUE(signIn(app, QStringLiteral("TESOUREIRA")));
    db::Dataset *t = dm1->tb_dizimo;
    t->setMasterLink(nullptr, {}, {});
    t->open();
    t->append();
    t->field(QStringLiteral("data")).setValue(QDate(2024, 10, 6));
    t->field(QStringLiteral("descriminacao")).setValue(QStringLiteral("DÍZIMO DE MEMBRO COD [1]"));
    t->field(QStringLiteral("receita")).setValue(75.5);
    t->field(QStringLiteral("cod_mem")).setValue(1);
    t->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    t->post();
    t->applyUpdates();
    t->commitUpdates();
    t->edit();
    t->field(QStringLiteral("receita")).setValue(80.0);
    t->post();
    t->applyUpdates();
    t->commitUpdates();
    t->remove();
    t->applyUpdates();
    t->commitUpdates();
    db::Connection other;
    other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    other.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES ('2024-10-07', 9.9, 'A')"));

    const db::Result r = church.query(QStringLiteral("SELECT login, conta, tabela, operacao, antes, depois FROM auditoria ORDER BY cod_aud"));
    ASSERT_EQ(r.rows.size(), 4u);
    const QString account = m_settings.server.user;
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("TESOUREIRA"));
    EXPECT_TRUE(r.rows[0][1].toString().startsWith(account + QLatin1Char('@')));
    EXPECT_EQ(r.rows[0][3].toString() + r.rows[1][3].toString() + r.rows[2][3].toString(), QStringLiteral("INSERTUPDATEDELETE"));
    EXPECT_TRUE(r.rows[0][4].isNull());
    EXPECT_TRUE(r.rows[0][5].toString().contains(QStringLiteral("\"receita\": 75.5"))) << r.rows[0][5].toString().toStdString();
    EXPECT_EQ(r.rows[1][4].toString(), QStringLiteral("{\"receita\": 75.5}"));
    EXPECT_EQ(r.rows[1][5].toString(), QStringLiteral("{\"receita\": 80}"));
    EXPECT_TRUE(r.rows[2][5].isNull());
    EXPECT_EQ(r.rows[3][0].toString(), account + QStringLiteral(" (login não verificado)")); // another client: its account
    EXPECT_EQ(r.rows[3][2].toString(), QStringLiteral("ofertas"));

    for (const char *sql : {"UPDATE auditoria SET login = 'OUTRO'", "DELETE FROM auditoria"})
        EXPECT_THROW(other.execute(QString::fromLatin1(sql)), db::DbError) << sql;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE login = 'TESOUREIRA'")), 3);
}

} // namespace

namespace {

// The audit screen: the period, the table and the login chosen; each change
// as old → new; printed.
TEST_F(LivrosTest, TheAuditScreenListsFiltersAndPrints)
{
    QString printed;
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
    addUser(QStringLiteral("SECRETARIA"), QStringLiteral("ADMINISTRATIVO"));
    ASSERT_TRUE(signIn(church, QStringLiteral("TESOUREIRA")));
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES (:d, 'D', 75.5, 1, 'A')"),
                   {{QStringLiteral("d"), QDate::currentDate()}});
    church.execute(QStringLiteral("UPDATE dizimo SET receita = 80"));
    ASSERT_TRUE(signIn(church, QStringLiteral("SECRETARIA")));
    church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, sit) VALUES (:d, 'O', 10, 'A')"),
                   {{QStringLiteral("d"), QDate::currentDate()}});

    fmAuditoria = new TfmAuditoria;
    fmAuditoria->show();
    EXPECT_EQ(fmAuditoria->ComboBox2->count(), 3); // Todos, SECRETARIA, TESOUREIRA
    EXPECT_EQ(fmAuditoria->LabelTrilha->text(), QStringLiteral("Trilha íntegra (3 linhas)."));
    fmAuditoria->BitBtn1->click();
    db::Dataset *q = dmQ->zqAuditoria;
    EXPECT_EQ(q->recordCount(), 3);
    fmAuditoria->ComboBox1->setCurrentText(QStringLiteral("Dízimos"));
    fmAuditoria->ComboBox2->setCurrentText(QStringLiteral("TESOUREIRA"));
    fmAuditoria->BitBtn1->click();
    ASSERT_EQ(q->recordCount(), 2);
    EXPECT_EQ(q->field(QStringLiteral("operacao")).asString(), QStringLiteral("Alteração")); // newest first
    EXPECT_EQ(q->field(QStringLiteral("alteracao")).asString(), QStringLiteral("receita: R$ 75,50 → R$ 80,00"));
    q->next();
    EXPECT_TRUE(q->field(QStringLiteral("alteracao")).asString().contains(QStringLiteral("receita: R$ 75,50")));
    EXPECT_TRUE(q->field(QStringLiteral("alteracao")).asString().contains(
        QStringLiteral("data: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(fmAuditoria->Label5->text(), QStringLiteral("2 alteração(ões) no período"));

    fmAuditoria->BitBtn2->click();
    EXPECT_TRUE(printed.contains(QStringLiteral("AUDITORIA DOS LANÇAMENTOS"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("receita: R$ 75,50 → R$ 80,00"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Usuário: TESOUREIRA")));
    delete fmAuditoria;
}

} // namespace
