// The books on a three-node Galera cluster (scripts/cluster), real nodes and
// real kills. One cluster for the whole group: started before the first test,
// stopped after the last. scripts/test runs them after the other tests.
#include "backup/backup.h"
#include "church/churchdb.h"
#include "app/settings.h"
#include "db/connection.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "db/dataset.h"
#include "finance/balancete.h"
#include "finance/dizimo.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int nodes = 3;

bool cluster(const char *what, const QString &dir, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OVELIO_SOURCE_DIR "/scripts/cluster"),
            {QString::fromLatin1(what), QStringLiteral("--dir"), dir, QStringLiteral("--nodes"), QString::number(nodes)});
    const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return ok;
}

class ClusterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QString out;
        // A start that fails (seen once on a loaded machine) is tried once
        // more from scratch; both outputs are told when it fails again.
        if (!cluster("start", s_dir->path(), &out)) {
            QString again;
            cluster("stop", s_dir->path());
            delete s_dir;
            s_dir = new QTemporaryDir;
            if (!cluster("start", s_dir->path(), &again)) {
                s_failure = QStringLiteral("scripts/cluster start failed twice:\n%1\n%2").arg(out, again);
                return;
            }
        }
        QFile conf(s_dir->filePath(QStringLiteral("cluster.conf")));
        QFile full(s_dir->filePath(QStringLiteral("full.conf")));
        if (!conf.open(QIODevice::ReadOnly) || !full.open(QIODevice::WriteOnly)) {
            s_failure = QStringLiteral("no cluster.conf");
            return;
        }
        full.write(conf.readAll() + "\n[security]\nsalt1=AbcdEfgh.ijk\nsalt2=1234\ninitialPassword=123\n");
        full.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        full.close();
        try {
            s_settings = new Settings(Settings::load(full.fileName()));
            s_flag = QStringLiteral("c%1").arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
            db::Connection admin;
            admin.connect(s_settings->adminParams());
            churchdb::createChurch(admin, *s_settings, s_flag, QStringLiteral("segredo"));
        } catch (const std::exception &e) {
            s_failure = QString::fromUtf8(e.what());
        }
    }

    static void TearDownTestSuite()
    {
        if (s_dir)
            cluster("stop", s_dir->path());
        delete s_settings;
        s_settings = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_failure.isEmpty()) << s_failure.toStdString();
    }

    // The church on one node only (1 .. 3).
    static db::ConnectParams onNode(int node)
    {
        db::ConnectParams p = s_settings->connectParams(s_settings->churchDatabase(s_flag));
        p.host = p.nodes.at(node - 1).host;
        p.port = p.nodes.at(node - 1).port;
        p.nodes.clear();
        return p;
    }
    // The church on the cluster, the session starting on one node.
    static db::ConnectParams startingOn(int node)
    {
        db::ConnectParams p = s_settings->connectParams(s_settings->churchDatabase(s_flag));
        p.host = p.nodes.at(node - 1).host;
        p.port = p.nodes.at(node - 1).port;
        return p;
    }
    static int count(db::Connection &c, const QString &sql) { return c.query(sql).rows.at(0).at(0).toInt(); }
    // The node (1 .. 3) a session is on.
    static int nodeOf(const db::Connection &c)
    {
        for (int node = 1; node <= nodes; ++node)
            if (c.params().nodes.at(node - 1).port == c.params().port)
                return node;
        return 0;
    }
    // SIGKILL to a node, returning once it is gone (its sockets closed).
    static void killNode(int node)
    {
        const qint64 pid = pidOf(node);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        for (int i = 0; i < 500; ++i) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
                return;
            QThread::msleep(10);
        }
        FAIL() << "node " << node << " outlived SIGKILL";
    }
    static qint64 pidOf(int node)
    {
        QFile f(s_dir->filePath(QStringLiteral("node%1/pid").arg(node)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    // What a screen stands on: the program's settings, its data modules, and
    // messages and modal screens recorded instead of shown.
    struct Screens
    {
        Screens()
        {
            setAppSettings(*s_settings);
            createDataModules(&modules);
        }
        QObject modules;
        testsupport::MessageRecorder messages;
        testsupport::ModalDriver modal;
    };

    static QTemporaryDir *s_dir;
    static Settings *s_settings;
    static QString s_flag;
    static QString s_failure;
};

QTemporaryDir *ClusterTest::s_dir = nullptr;
Settings *ClusterTest::s_settings = nullptr;
QString ClusterTest::s_flag;
QString ClusterTest::s_failure;

const QString tithe = QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                                     "VALUES (:d, 'DÍZIMO DE MEMBRO COD [1]', :v, 1, 'A')");

// A month closed on one node is closed on every node: the guards are there too.
TEST_F(ClusterTest, AClosedMonthIsClosedFromEveryNode)
{
    db::Connection n1, n2, n3;
    n1.connect(onNode(1));
    n2.connect(onNode(2));
    n3.connect(onNode(3));
    n1.execute(tithe, {{QStringLiteral("d"), QDate(2020, 1, 10)}, {QStringLiteral("v"), 10}});
    n1.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                              "VALUES (1, 2020, 10, 0, 10, '2020-01-01', 0.5, 0.5)"));
    n1.execute(QStringLiteral("UPDATE dizimo SET sit = 'F' WHERE data <= '2020-01-31'"));
    for (db::Connection *c : {&n2, &n3}) {
        EXPECT_THROW(c->execute(tithe, {{QStringLiteral("d"), QDate(2020, 1, 20)}, {QStringLiteral("v"), 5}}), db::DbError);
        EXPECT_THROW(c->execute(QStringLiteral("UPDATE dizimo SET receita = 1 WHERE data = '2020-01-10'")), db::DbError);
        EXPECT_THROW(c->execute(QStringLiteral("DELETE FROM dizimo WHERE data = '2020-01-10'")), db::DbError);
        EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data <= '2020-01-31'")), 1);
    }
}

// A close on one node and a tithe of that month on another: whichever
// commits second fails (the books row both write is certified once), so the
// month is never closed with a tithe left out; nothing is lost or doubled.
TEST_F(ClusterTest, ACloseAndATitheOnTwoNodesNeverLeaveATitheUncounted)
{
    // The month's closing row as the close writes it: the balance carried plus
    // the month's tithes that its transaction sees.
    const QString closingRow = QStringLiteral(
        "INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
        "SELECT :m, 2020, p + r, 0, p + r, :d, r * 0.05, r * 0.05 FROM (SELECT COALESCE((SELECT saldo FROM "
        "balancetesmensais WHERE dtRef < :d ORDER BY dtRef DESC LIMIT 1), 0) AS p, (SELECT COALESCE(SUM(receita), 0) "
        "FROM dizimo WHERE data BETWEEN :d AND LAST_DAY(:d)) AS r) x");
    for (const bool titheFirst : {false, true}) {
        SCOPED_TRACE(titheFirst ? "the tithe commits first" : "the close commits first");
        const int month = titheFirst ? 3 : 2;
        const QDate day(2020, month, 10);
        db::Connection closer, treasurer;
        closer.connect(onNode(1));
        treasurer.connect(onNode(2));
        db::Transaction saving(treasurer);
        treasurer.execute(tithe, {{QStringLiteral("d"), day}, {QStringLiteral("v"), 25}});
        db::Transaction closing(closer);
        closer.execute(closingRow, {{QStringLiteral("m"), month}, {QStringLiteral("d"), QDate(2020, month, 1)}});
        closer.execute(QStringLiteral("UPDATE dizimo SET sit = 'F' WHERE data <= LAST_DAY(:d) AND sit = 'A'"),
                       {{QStringLiteral("d"), day}});
        bool tithed = false, closed = false;
        auto commit = [](db::Transaction &t) {
            try {
                t.commit();
                return true;
            } catch (const db::DbError &) {
                return false;
            }
        };
        if (titheFirst) {
            tithed = commit(saving);
            closed = commit(closing);
        } else {
            closed = commit(closing);
            tithed = commit(saving);
        }
        EXPECT_TRUE(tithed != closed) << "tithe " << tithed << " close " << closed;
        QThread::msleep(300); // every node applies what was committed
        for (int node = 1; node <= nodes; ++node) {
            db::Connection c;
            c.connect(onNode(node));
            EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = '%1'").arg(day.toString(Qt::ISODate))),
                      tithed ? 1 : 0)
                << node;
            EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = 2020 AND mes = %1").arg(month)),
                      closed ? 1 : 0)
                << node;
            // Never a closed month with an open tithe in it.
            EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo d JOIN balancetesmensais b ON b.ano = YEAR(d.data) "
                                              "AND b.mes = MONTH(d.data) WHERE d.sit = 'A'")),
                      0)
                << node;
        }
        if (closed) // the month after is closed next: leave the books as the loop found them
            continue;
        db::Connection c;
        c.connect(onNode(1));
        c.execute(closingRow, {{QStringLiteral("m"), month}, {QStringLiteral("d"), QDate(2020, month, 1)}});
        c.execute(QStringLiteral("UPDATE dizimo SET sit = 'F' WHERE data <= LAST_DAY(:d) AND sit = 'A'"), {{QStringLiteral("d"), day}});
    }
}

// The node in use killed in the middle of a Sunday's entries: the session goes
// on on another node; every tithe saved is there once; the killed node comes
// back, rejoins and holds every row.
TEST_F(ClusterTest, TheNodeInUseKilledNoTitheLostOrDoubled)
{
    db::Connection c;
    c.connect(startingOn(3));
    const int before = count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo"));
    int saved = 0, failed = 0;
    for (int i = 0; i < 40; ++i) {
        if (i == 15)
            killNode(3);
        try {
            c.execute(tithe, {{QStringLiteral("d"), QDate::currentDate()}, {QStringLiteral("v"), 100 + i}});
            ++saved;
        } catch (const db::DbError &) {
            ++failed; // its reply lost with its node: never sent again
        }
    }
    EXPECT_LE(failed, 1);
    EXPECT_NE(c.params().port, startingOn(3).port);
    db::Connection other;
    other.connect(onNode(1));
    const int after = count(other, QStringLiteral("SELECT COUNT(*) FROM dizimo"));
    // The one whose reply was lost may have been written: once at most.
    EXPECT_GE(after - before, saved);
    EXPECT_LE(after - before, saved + failed);
    EXPECT_EQ(count(other, QStringLiteral("SELECT COUNT(*) FROM (SELECT receita FROM dizimo WHERE data = CURDATE() "
                                          "GROUP BY receita HAVING COUNT(*) > 1) twice")),
              0);
    // Back again: it rejoins and holds every row.
    QString out;
    ASSERT_TRUE(cluster("start", s_dir->path(), &out)) << out.toStdString();
    db::Connection back;
    back.connect(onNode(3));
    EXPECT_EQ(count(back, QStringLiteral("SELECT COUNT(*) FROM dizimo")), after);
}

// The same member edited on two nodes: as on one server. Changes by key keep
// both; changes checked against every value refuse the later, and nothing is
// merged silently.
TEST_F(ClusterTest, TheSameMemberEditedOnTwoNodesAsOnOneServer)
{
    db::Connection here, there;
    here.connect(startingOn(1)); // sessions of the cluster: they wait for what the others committed
    there.connect(startingOn(2));
    here.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, cidade, tel_cel) VALUES (900, 'ANA LIMA', 'RECIFE', '1')"));
    auto edit = [](db::Connection &c, db::Dataset::UpdateMode mode, const char *field, const QString &value) {
        auto ds = std::make_unique<db::Dataset>(QStringLiteral("tb_membros"), &c);
        ds->setTableName(QStringLiteral("membros"));
        ds->setUpdateMode(mode);
        ds->open();
        EXPECT_TRUE(ds->locate(QStringLiteral("cod_mem"), 900));
        ds->edit();
        ds->field(QLatin1String(field)).setValue(value);
        return ds;
    };
    auto row = [&] {
        db::Connection c;
        c.connect(onNode(3));
        c.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        const db::Row r = c.query(QStringLiteral("SELECT cidade, tel_cel FROM membros WHERE cod_mem = 900")).rows.at(0);
        return r[0].toString() + QLatin1Char('|') + r[1].toString();
    };
    {
        auto mine = edit(here, db::Dataset::UpdateMode::ByKey, "cidade", QStringLiteral("OLINDA"));
        auto theirs = edit(there, db::Dataset::UpdateMode::ByKey, "tel_cel", QStringLiteral("2"));
        theirs->post();
        mine->post();
        EXPECT_EQ(row(), QStringLiteral("OLINDA|2"));
    }
    {
        auto mine = edit(here, db::Dataset::UpdateMode::AllValues, "cidade", QStringLiteral("CARUARU"));
        auto theirs = edit(there, db::Dataset::UpdateMode::AllValues, "tel_cel", QStringLiteral("3"));
        theirs->post();
        EXPECT_THROW(mine->post(), db::DbError);
        EXPECT_EQ(row(), QStringLiteral("OLINDA|3"));
    }
}

// A save of cached changes (as the money screens save) rolled back at commit
// because another node committed a change of the same row first is sent once
// more, whole: it lands once, after the other. (A batch of one row goes as a
// single statement in autocommit, which the cluster retries itself.)
TEST_F(ClusterTest, ASaveBeatenByAnotherNodeIsSentOnceMore)
{
    db::Connection here, there;
    here.connect(startingOn(2));
    there.connect(onNode(1));
    here.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, cidade, tel_cel) VALUES (901, 'BIA', 'NATAL', '1'), "
                                "(902, 'CAIO', 'NATAL', '1')"));
    db::Dataset ds(QStringLiteral("tb_membros"), &here);
    ds.setTableName(QStringLiteral("membros"));
    ds.setUpdateMode(db::Dataset::UpdateMode::ByKey);
    ds.setCachedUpdates(true);
    ds.open();
    ASSERT_TRUE(ds.locate(QStringLiteral("cod_mem"), 901));
    int commits = 0;
    // Just before this save commits, node 1 commits a change of the same row.
    here.setFaultHook([&](const QString &sql) {
        if (sql.startsWith(QLatin1String("COMMIT")) && commits++ == 0)
            there.execute(QStringLiteral("UPDATE membros SET tel_cel = '2' WHERE cod_mem = 901"));
        return false;
    });
    ds.edit();
    ds.field(QStringLiteral("cidade")).setValue(QStringLiteral("MOSSORÓ"));
    ds.post();
    ASSERT_TRUE(ds.locate(QStringLiteral("cod_mem"), 902));
    ds.edit();
    ds.field(QStringLiteral("cidade")).setValue(QStringLiteral("MOSSORÓ"));
    ds.post();
    ds.applyUpdates();
    ds.commitUpdates();
    here.setFaultHook({});
    EXPECT_EQ(commits, 2); // refused once by the cluster, then sent again
    db::Connection c;
    c.connect(startingOn(3));
    const db::Row r = c.query(QStringLiteral("SELECT cidade, tel_cel FROM membros WHERE cod_mem = 901")).rows.at(0);
    EXPECT_EQ(r[0].toString() + QLatin1Char('|') + r[1].toString(), QStringLiteral("MOSSORÓ|2"));
}

// Two workstations on two nodes saving tithes of the same church at once:
// every money write writes the books row, so the save that commits second is
// refused by the cluster at its commit and sent once more, whole. Each tithe
// is in the books once, on every node.
TEST_F(ClusterTest, TwoWorkstationsOnTwoNodesSaveTithesOfTheSameChurch)
{
    db::Connection first, second;
    first.connect(startingOn(1));
    second.connect(startingOn(2));
    auto tithes = [](db::Connection &c) {
        auto ds = std::make_unique<db::Dataset>(QStringLiteral("tb_dizimo"), &c);
        ds->setTableName(QStringLiteral("dizimo"));
        ds->setCachedUpdates(true);
        ds->open();
        return ds;
    };
    auto save = [](db::Dataset &ds, int amount) {
        ds.append();
        ds.field(QStringLiteral("data")).setValue(QDate::currentDate());
        ds.field(QStringLiteral("descriminacao")).setValue(QStringLiteral("DÍZIMO DE MEMBRO COD [1]"));
        ds.field(QStringLiteral("receita")).setValue(amount);
        ds.field(QStringLiteral("cod_mem")).setValue(1);
        ds.field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
        ds.post();
        ds.applyUpdates();
        ds.commitUpdates();
    };
    auto mine = tithes(first), theirs = tithes(second);
    constexpr int rounds = 5;
    int commits = 0, round = 0;
    // Just before each of the first workstation's saves commits, the second saves one of its own.
    first.setFaultHook([&](const QString &sql) {
        if (sql.startsWith(QLatin1String("COMMIT")) && commits++ % 2 == 0)
            save(*theirs, 8100 + round);
        return false;
    });
    for (round = 0; round < rounds; ++round)
        save(*mine, 8000 + round);
    first.setFaultHook({});
    EXPECT_EQ(commits, 2 * rounds); // each refused once by the cluster, then sent again
    QThread::msleep(300); // every node applies what was committed
    for (int node = 1; node <= nodes; ++node) {
        db::Connection c;
        c.connect(onNode(node));
        EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita BETWEEN 8000 AND 8199")), 2 * rounds) << node;
        EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(DISTINCT receita) FROM dizimo WHERE receita BETWEEN 8000 AND 8199")),
                  2 * rounds)
            << node;
    }
}

// A church dumped from one node and loaded back through another: every node
// has it as the dump had it, guards included (the dump's table locks, which a
// cluster does not replicate, are left out of the load).
TEST_F(ClusterTest, ABackupRestoredOnTheClusterReachesEveryNode)
{
    Settings s = *s_settings;
    s.paths.backup = s_dir->filePath(QStringLiteral("copias"));
    const QString database = s.churchDatabase(s_flag);
    // The church's own backup account, which restores.
    db::Connection admin;
    admin.connect(s.adminParams());
    const churchdb::ChurchAccount conta = churchdb::backupAccount(admin, s, s_flag);
    s.backupAccounts.insert(s_flag, {conta.user, conta.password});
    const backup::Resultado b = backup::fazBackup(s, database);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    db::Connection c;
    c.connect(onNode(2));
    const int before = count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo"));
    c.execute(tithe, {{QStringLiteral("d"), QDate::currentDate()}, {QStringLiteral("v"), 7777}});
    const backup::Resultado r = backup::restaura(s, database, b.arquivo);
    ASSERT_TRUE(r.ok) << r.mensagem.toStdString();
    for (int node = 1; node <= nodes; ++node) {
        db::Connection n;
        n.connect(onNode(node));
        n.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        EXPECT_EQ(count(n, QStringLiteral("SELECT COUNT(*) FROM dizimo")), before) << node;
        // As the program's account sees them: the guards of the tables it may
        // write (those of the trail and the books row, which it only reads, it does not see).
        EXPECT_EQ(count(n, QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '%1'")
                               .arg(database)),
                  78)
            << node;
        EXPECT_THROW(n.execute(tithe, {{QStringLiteral("d"), QDate(2020, 1, 5)}, {QStringLiteral("v"), 1}}), db::DbError) << node;
    }

    // A dump that would switch the cluster's way of applying DDL on its node
    // (a node left Inconsistent): refused before anything is loaded, and every
    // node stays Synced.
    QFile f(b.arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray dump = f.readAll();
    dump.insert(dump.indexOf("DROP TABLE IF EXISTS"), "SET wsrep_OSU_method = RSU;\nSET SESSION wsrep_on = 0;\n");
    QFile forjado(s_dir->filePath(QStringLiteral("forjado.sql")));
    ASSERT_TRUE(forjado.open(QIODevice::WriteOnly));
    forjado.write(dump);
    forjado.close();
    const backup::Resultado recusado = backup::restaura(s, database, forjado.fileName());
    EXPECT_FALSE(recusado.ok);
    for (int node = 1; node <= nodes; ++node) {
        db::Connection n;
        n.connect(onNode(node));
        EXPECT_EQ(n.query(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                         "WHERE VARIABLE_NAME = 'wsrep_local_state_comment'"))
                      .rows.at(0)
                      .at(0)
                      .toString(),
                  QStringLiteral("Synced"))
            << node;
        EXPECT_EQ(count(n, QStringLiteral("SELECT COUNT(*) FROM dizimo")), before) << node;
    }
}

// A Sunday's tithes typed on the tithe screen, the node its session is on
// killed at each statement of a save in turn: before the statement reaches
// the node, and after the node did it and before the reply came back. The
// save goes through on another node, or says it failed and keeps what was
// typed for the next try; every tithe is then in the books exactly once, and
// the killed node comes back holding every row.
TEST_F(ClusterTest, TheTitheScreensNodeKilledAtEveryStatementOfASave)
{
    Screens screens;
    auto &messages = screens.messages;
    db::Connection &app = dmConn->zConnR;
    app.connect(startingOn(1));
    app.execute(QStringLiteral("INSERT INTO membros (nomec, sexo) VALUES ('JOAO DO DOMINGO', 'M')"));
    auto screen = std::make_unique<Tfm_diz>();
    screen->show();
    testsupport::pickMember(screens.modal, screen.get(), QStringLiteral("JOAO DO DOMINGO"));
    ASSERT_TRUE(dmQ->zqMembros->active());
    auto type = [&](const QString &amount) {
        screen->Inserir1->trigger();
        testsupport::typeInto(screen->DBEdit2, amount);
    };
    auto inBooks = [&](int amount) {
        db::Connection c;
        c.connect(startingOn(2));
        return count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = %1 AND data = CURDATE()").arg(amount));
    };

    // The statements of one save, counted on a save nothing disturbs.
    int statements = 0;
    app.setFaultHook([&](const QString &) {
        ++statements;
        return false;
    });
    type(QStringLiteral("7001,00"));
    screen->Salvar1->trigger();
    app.setFaultHook({});
    ASSERT_EQ(inBooks(7001), 1);
    ASSERT_EQ(statements, 2); // its checks, and the tithe with the key they proposed

    int amount = 7010;
    for (const bool replyLost : {false, true}) {
        for (int n = 1; n <= statements; ++n, ++amount) {
            SCOPED_TRACE(QStringLiteral("node killed %1 statement %2").arg(replyLost ? "after" : "before").arg(n).toStdString());
            const QString typed = QStringLiteral("%1,00").arg(amount);
            type(typed);
            int at = 0, killed = 0;
            const auto hook = [&](const QString &) {
                if (++at != n)
                    return false;
                killed = nodeOf(app);
                killNode(killed);
                return replyLost; // after: the reply is lost with its node
            };
            if (replyLost)
                app.setReplyLostHook(hook);
            else
                app.setFaultHook(hook);
            messages.records.clear();
            screen->Salvar1->trigger();
            app.setFaultHook({});
            app.setReplyLostHook({});
            ASSERT_NE(killed, 0);
            if (screen->editing()) {
                // Not saved: said so, and what was typed is kept for the next try.
                EXPECT_FALSE(messages.records.isEmpty());
                EXPECT_EQ(screen->DBEdit2->text(), typed);
                EXPECT_EQ(inBooks(amount), 0);
                messages.records.clear();
                screen->Salvar1->trigger();
                EXPECT_FALSE(screen->editing()) << messages.texts().join(u'|').toStdString();
            }
            EXPECT_NE(nodeOf(app), killed); // the screen went on on another node
            EXPECT_EQ(inBooks(amount), 1);
            EXPECT_FALSE(dm1->tb_dizimo->updatesPending());
            QString out;
            ASSERT_TRUE(cluster("start", s_dir->path(), &out)) << out.toStdString();
            db::Connection back;
            back.connect(onNode(killed));
            EXPECT_EQ(count(back, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = %1").arg(amount)), 1);
        }
    }
    screen.reset();
    app.disconnect();
}

// The balance screen closing a month on node 1 while node 2 saves a tithe of
// that month: the cluster refuses the close at its commit (both wrote the
// books row, the tithe first), the screen says to process the month again,
// and processed again it closes with the tithe counted.
TEST_F(ClusterTest, TheBalanceScreensCloseBeatenByATitheOnAnotherNode)
{
    Screens screens;
    db::Connection &app = dmConn->zConnR;
    app.connect(startingOn(1));
    db::Connection there;
    there.connect(onNode(2));
    there.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, sit) VALUES ('2021-04-04', 'OFERTA', 300, 'A')"));
    auto screen = std::make_unique<Tfm_bal>();
    screen->show();
    auto processa = [&] {
        screen->ComboBox2->setCurrentText(QStringLiteral("2021"));
        screen->ComboBox1->setCurrentText(QStringLiteral("ABRIL"));
        screen->ComboBox1Change();
        screen->btProcessar->click();
    };
    auto fecha = [&] {
        screens.messages.records.clear();
        screens.messages.answers << true;
        screen->btFechamentoMes->click();
        return screens.messages.texts().value(screens.messages.texts().size() - 1);
    };
    processa();
    ASSERT_TRUE(screen->btFechamentoMes->isEnabled());
    bool tithed = false;
    app.setFaultHook([&](const QString &sql) {
        if (!tithed && sql.startsWith(QLatin1String("COMMIT"))) {
            tithed = true;
            there.execute(tithe, {{QStringLiteral("d"), QDate(2021, 4, 20)}, {QStringLiteral("v"), 45}});
        }
        return false;
    });
    EXPECT_EQ(fecha(), QStringLiteral("Os lançamentos do mês mudaram desde o processamento. Processe o mês novamente."));
    app.setFaultHook({});
    ASSERT_TRUE(tithed);
    EXPECT_TRUE(screen->btProcessar->isEnabled());
    EXPECT_EQ(count(there, QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = 2021 AND mes = 4")), 0);
    EXPECT_EQ(count(there, QStringLiteral("SELECT COUNT(*) FROM ofertas WHERE data = '2021-04-04' AND sit = 'A'")), 1);

    processa();
    EXPECT_EQ(fecha(), QStringLiteral("Mês de ABRIL Fechado c/ Sucesso!"));
    for (int node = 1; node <= nodes; ++node) {
        db::Connection c;
        c.connect(onNode(node));
        c.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        // The month's own receipts: its closing row's less the balance carried over.
        EXPECT_EQ(c.query(QStringLiteral("SELECT receita - COALESCE((SELECT saldo FROM balancetesmensais WHERE dtRef < '2021-04-01' "
                                         "ORDER BY dtRef DESC LIMIT 1), 0) FROM balancetesmensais WHERE ano = 2021 AND mes = 4"))
                      .rows.at(0).at(0).toDouble(),
                  345.0)
            << node;
        EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE data = '2021-04-20' AND sit = 'F'")), 1) << node;
    }
    screen.reset();
    app.disconnect();
}

} // namespace
