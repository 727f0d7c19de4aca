#include "db/dataset.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <chrono>
#include <thread>

using db::DbError;
using testsupport::ChurchDbTest;

namespace {

class SessionTest : public ChurchDbTest
{
protected:

    db::ConnectParams churchParams() const
    {
        return m_settings.connectParams(m_settings.churchDatabase(m_flag));
    }

    // Ends a session from outside, as the server does to an idle or killed one.
    void kill(db::Connection &victim)
    {
        const quint64 id = victim.threadId();
        church.execute(QStringLiteral("KILL %1").arg(id));
        // The server closes the socket a moment later.
        for (int i = 0; i < 100; ++i) {
            if (count(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id)) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

TEST_F(SessionTest, ASecondUserOfTheHandleIsRefusedWhileAStatementRuns)
{
    db::Connection conn;
    conn.connect(churchParams());
    std::atomic<bool> started{false};
    QString workerError;
    std::thread worker([&] {
        db::ThreadScope scope;
        started = true;
        try {
            conn.query(QStringLiteral("SELECT SLEEP(1)"));
        } catch (const DbError &e) {
            workerError = e.message();
        }
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool refused = false;
    try {
        conn.query(QStringLiteral("SELECT 1"));
    } catch (const DbError &e) {
        refused = e.message().contains(QLatin1String("ocupada"));
    }
    EXPECT_THROW(conn.execute(QStringLiteral("DO 1")), DbError);
    EXPECT_THROW(conn.disconnect(), DbError);
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(workerError.isEmpty()) << workerError.toStdString();
    EXPECT_EQ(conn.query(QStringLiteral("SELECT 2")).rows[0][0].toInt(), 2); // free again
}

TEST_F(SessionTest, AKilledSessionReadsAgainButNeverSendsAWriteTwice)
{
    db::ConnectParams p = churchParams();
    p.idleCheckMs = -1; // no check before statements: the loss shows on the statement itself
    db::Connection conn;
    conn.connect(p);
    conn.setSessionStatement(QStringLiteral("lc"), QStringLiteral("SET lc_time_names = 'pt_BR'"));

    // A read is run once more on a new session, with the same session settings.
    kill(conn);
    EXPECT_EQ(conn.query(QStringLiteral("SELECT @@lc_time_names")).rows[0][0].toString(), QLatin1String("pt_BR"));
    EXPECT_EQ(conn.query(QStringLiteral("SELECT @@sql_mode")).rows[0][0].toString().contains(QLatin1String("STRICT_ALL_TABLES")),
              true);

    // A write whose session was lost fails once and is not sent again...
    kill(conn);
    const QString insert = QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-01-01', 7, 1, 'A')");
    try {
        conn.execute(insert);
        ADD_FAILURE() << "a write on a lost session succeeded";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("confira"))) << e.what();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 7")), 0);
    // ...and the next one goes out once, on a new session.
    EXPECT_EQ(conn.execute(insert), 1u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 7")), 1);

    // A session killed in the middle of a write: an error, never a second INSERT.
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        db::Connection other;
        other.connect(churchParams());
        other.execute(QStringLiteral("KILL %1").arg(conn.threadId()));
    });
    EXPECT_THROW(conn.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) "
                                             "SELECT '2024-01-02', 8, 1, 'A' FROM (SELECT SLEEP(2)) AS pausa")),
                 DbError);
    killer.join();
    EXPECT_LE(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 8")), 1);
    EXPECT_EQ(conn.query(QStringLiteral("SELECT 3")).rows[0][0].toInt(), 3);
}

TEST_F(SessionTest, AnIdleSessionFoundLostIsOpenedBeforeTheNextStatement)
{
    db::ConnectParams p = churchParams();
    p.idleCheckMs = 0;
    db::Connection conn;
    conn.connect(p);
    kill(conn);
    // Checked before it is sent, the write goes out once on the new session.
    EXPECT_EQ(conn.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) "
                                          "VALUES ('2024-01-03', 9, 1, 'A')")),
              1u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 9")), 1);
}

TEST_F(SessionTest, TransactionsNestAsSavepointsAndDieWithTheirSession)
{
    db::Dataset tithes(QStringLiteral("tb_dizimo"), &church);
    tithes.setTableName(QStringLiteral("dizimo"));
    tithes.setCachedUpdates(true);
    tithes.open();
    auto addTithe = [&](double amount) {
        tithes.append();
        tithes.field(QStringLiteral("data")).setValue(QDate(2024, 6, 1));
        tithes.field(QStringLiteral("receita")).setValue(amount);
        tithes.field(QStringLiteral("cod_mem")).setValue(1);
        tithes.field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
        tithes.post();
    };
    {
        // The outer rollback takes the inner applyUpdates with it.
        db::Transaction outer(church);
        church.execute(QStringLiteral("UPDATE membros SET cidade = 'X' WHERE cod_mem = 1"));
        addTithe(11);
        tithes.applyUpdates();
        tithes.commitUpdates();
        EXPECT_EQ(church.transactionDepth(), 1);
    }
    EXPECT_EQ(church.transactionDepth(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 11")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'X'")), 0);
    {
        // An inner failure undoes only the inner work.
        db::Transaction outer(church);
        church.execute(QStringLiteral("UPDATE membros SET cidade = 'Y' WHERE cod_mem = 1"));
        {
            db::Transaction inner(church);
            church.execute(QStringLiteral("UPDATE membros SET sexo = 'M' WHERE cod_mem = 1"));
        }
        outer.commit();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'Y' AND sexo IS NULL")), 1);

    // The session dies inside a transaction: nothing of it is kept or sent elsewhere.
    db::Connection conn;
    conn.connect(churchParams());
    {
        db::Transaction t(conn);
        conn.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-01-04', 12, 1, 'A')"));
        kill(conn);
        EXPECT_THROW(conn.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) "
                                                 "VALUES ('2024-01-04', 13, 1, 'A')")),
                     DbError);
        EXPECT_THROW(conn.query(QStringLiteral("SELECT 1")), DbError); // still inside the lost transaction
        EXPECT_THROW(t.commit(), DbError);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita IN (12, 13)")), 0);
    EXPECT_EQ(conn.query(QStringLiteral("SELECT 4")).rows[0][0].toInt(), 4);
}

TEST_F(SessionTest, StatementsTooBigForTheServerAreRefusedBeforeSending)
{
    const quint64 limit = church.maxStatementBytes();
    ASSERT_GT(limit, 0u);
    const QByteArray big(qsizetype(limit) + 1, 'x');
    try {
        church.execute(QStringLiteral("UPDATE membros SET foto = :f WHERE cod_mem = 1"), {{QStringLiteral("f"), big}});
        ADD_FAILURE() << "sent";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("max_allowed_packet"))) << e.what();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE foto IS NULL")), 1); // still connected
}

TEST_F(SessionTest, ParametersHonourNoBackslashEscapes)
{
    church.setSessionStatement(QStringLiteral("mode"),
                               QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    // In this mode 'a\' is a whole literal: the parameter after it is still a parameter.
    const QString text = QStringLiteral("a\\\" b");
    EXPECT_EQ(church.query(QStringLiteral("SELECT 'a\\', :t"), {{QStringLiteral("t"), text}}).rows[0],
              db::Row({QStringLiteral("a\\"), text}));
    EXPECT_EQ(church.query(QStringLiteral("SELECT %1").arg(church.literal(text))).rows[0][0].toString(), text);
}

TEST_F(SessionTest, AReadThatOutlastsTheReadTimeoutFails)
{
    db::ConnectParams p = churchParams();
    p.readTimeout = 1;
    db::Connection conn;
    conn.connect(p);
    EXPECT_THROW(conn.query(QStringLiteral("SELECT SLEEP(4)")), DbError);
    EXPECT_EQ(conn.query(QStringLiteral("SELECT 5")).rows[0][0].toInt(), 5);
}

// A server of its own: stopped and started again between two statements, and
// configured with the modes that broke literals (ANSI_QUOTES, NO_BACKSLASH_ESCAPES).
TEST(OwnServerTest, SurvivesARestartAndIgnoresTheServersSqlMode)
{
    testsupport::OwnServer own;
    ASSERT_TRUE(own.start());
    const QString socket = own.socket();
    const db::ConnectParams root = own.rootParams();
    db::Connection admin;
    admin.connect(root);
    admin.execute(QStringLiteral("SET GLOBAL sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'"));
    admin.execute(QStringLiteral("CREATE DATABASE t"));
    admin.execute(QStringLiteral("CREATE TABLE t.n (s varchar(10))"));
    admin.disconnect();

    db::ConnectParams p = root;
    p.database = QStringLiteral("t");
    db::Connection conn;
    conn.connect(p);
    const QString text = QStringLiteral("D'Á \"x\" \\");
    conn.execute(QStringLiteral("INSERT INTO n VALUES (:s)"), {{QStringLiteral("s"), text}});
    EXPECT_EQ(conn.query(QStringLiteral("SELECT s FROM n WHERE s = %1").arg(conn.literal(text))).rows.size(), 1u);
    // Strict whatever the server says: a text too long is refused, never cut.
    EXPECT_THROW(conn.execute(QStringLiteral("INSERT INTO n VALUES ('12345678901')")), DbError);

    ASSERT_TRUE(own.stop());
    ASSERT_TRUE(own.start());
    EXPECT_EQ(conn.query(QStringLiteral("SELECT COUNT(*) FROM n")).rows[0][0].toInt(), 1);

    // Down for good: the next statement says the server cannot be reached.
    ASSERT_TRUE(own.stop());
    try {
        conn.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "answered";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Não foi possível alcançar o servidor"))) << e.what();
        EXPECT_TRUE(e.message().contains(socket)) << e.what();
    }
}

// Two servers as the nodes of a cluster: the session opens on the first and,
// when it goes away, goes on on the next; a write in flight is never sent
// twice; the first node back is not flapped to.
TEST(OwnServerTest, ASessionGoesOnOnTheNextNodeWhenItsNodeGoesAway)
{
    testsupport::OwnServer a, b;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    for (testsupport::OwnServer *s : {&a, &b}) {
        db::Connection root;
        root.connect(s->rootParams());
        root.execute(QStringLiteral("CREATE USER 'no'@'127.0.0.1' IDENTIFIED BY 'senha-dos-nos'"));
        root.execute(QStringLiteral("GRANT SELECT ON *.* TO 'no'@'127.0.0.1'"));
    }
    db::ConnectParams p;
    p.user = QStringLiteral("no");
    p.password = QStringLiteral("senha-dos-nos");
    p.nodes = {{QStringLiteral("127.0.0.1"), a.port()}, {QStringLiteral("127.0.0.1"), b.port()}};
    p.host = p.nodes.first().host;
    p.port = p.nodes.first().port;
    p.idleCheckMs = -1; // the fall is met by the statements themselves
    db::Connection conn;
    conn.connect(p);
    auto porta = [&conn] { return conn.query(QStringLiteral("SELECT @@port")).rows[0][0].toUInt(); };
    EXPECT_EQ(porta(), a.port());

    // A read when its node has gone: run once more, on the next node.
    ASSERT_TRUE(a.stop());
    EXPECT_EQ(porta(), b.port());
    EXPECT_EQ(conn.params().port, b.port());

    // A write whose node goes: it fails (its fate unknown), and is not sent again.
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.stop());
    EXPECT_THROW(conn.execute(QStringLiteral("DO 1")), DbError);
    EXPECT_EQ(porta(), a.port());
    ASSERT_TRUE(b.start());
    EXPECT_EQ(porta(), a.port()); // the first answering node keeps the session

    // No node at all: said, with every node tried.
    ASSERT_TRUE(a.stop());
    ASSERT_TRUE(b.stop());
    try {
        porta();
        ADD_FAILURE() << "answered";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Nenhum nó do servidor respondeu."))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(b.port()))) << e.what();
    }
}

} // namespace
