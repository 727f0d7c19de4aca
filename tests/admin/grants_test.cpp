#include "church/churchdb.h"
#include "db/sqlscript.h"
#include "support/testsupport.h"

#include <QFile>

#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTemporaryDir>

// What the program's accounts may do on the server: the rows of their church
// databases, nothing else. Tried as someone holding a workstation's settings
// file would.

namespace {

class GrantsTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(m_settings.admin.user.isEmpty()) << "the test server's settings have no [admin] account";
        m_other = QStringLiteral("o") + m_flag.mid(2); // another church of 8 characters too
        churchdb::createChurch(server, m_settings, m_other, QStringLiteral("outra"));
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ANA')"));
        m_member = church.lastInsertId();
    }

    void TearDown() override
    {
        if (server.connected()) {
            churchdb::dropChurch(server, m_settings, m_other);
            for (const QString &user : std::as_const(m_users))
                for (const QString &host : std::as_const(m_settings.admin.hosts))
                    server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(server.literal(user), server.literal(host)));
        }
        ChurchDbTest::TearDown();
    }

    // Every statement that would undo the books' rules or reach beyond the
    // account's church is refused; the rows of its own church are its work.
    void expectOnlyRows(db::Connection &account, const char *who)
    {
        const QString other = m_settings.churchDatabase(m_other);
        account.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-02-04', 10, %1, 'A')")
                            .arg(m_member));
        const qulonglong tithe = account.lastInsertId();
        account.execute(QStringLiteral("UPDATE dizimo SET receita = 12 WHERE cod_diz = %1").arg(tithe));
        EXPECT_EQ(account.query(QStringLiteral("SELECT receita FROM dizimo WHERE cod_diz = %1").arg(tithe)).rows[0][0].toDouble(), 12.0);
        account.execute(QStringLiteral("DELETE FROM dizimo WHERE cod_diz = %1").arg(tithe));

        const QString refused[] = {
            QStringLiteral("TRUNCATE TABLE dizimo"),
            QStringLiteral("DROP TRIGGER dizimo_antes_incluir"),
            QStringLiteral("CREATE TABLE copia (x int)"),
            QStringLiteral("ALTER TABLE membros ADD COLUMN x int"),
            QStringLiteral("DROP TABLE auditoria"),
            QStringLiteral("CREATE TRIGGER t BEFORE INSERT ON dizimo FOR EACH ROW SET NEW.receita = 0"),
            QStringLiteral("CREATE DATABASE %1").arg(m_settings.churchDatabase(m_flag + QStringLiteral("n"))),
            QStringLiteral("DROP DATABASE %1").arg(other),
            QStringLiteral("GRANT SELECT ON %1.* TO CURRENT_USER").arg(other),
            QStringLiteral("CREATE USER intruso IDENTIFIED BY 'x'"),
            QStringLiteral("SELECT * FROM membros INTO OUTFILE '/tmp/ovelio-membros.txt'"),
            QStringLiteral("SELECT COUNT(*) FROM mysql.user"),
        };
        for (const QString &sql : refused)
            EXPECT_THROW(account.execute(sql), db::DbError) << who << ": " << sql.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
                                       "AND TRIGGER_NAME = 'dizimo_antes_incluir'")),
                  1);
    }

    // An account of this test, dropped with it.
    QString newUser(const char *stem)
    {
        const QString user = QStringLiteral("%1_%2").arg(QLatin1String(stem), m_flag);
        m_users << user;
        return user;
    }

    QString m_other;
    qulonglong m_member = 0;
    QStringList m_users;
};

TEST_F(GrantsTest, TheProgramsAccountHasOnlyTheRowsOfTheChurchDatabases)
{
    expectOnlyRows(church, "[server] account");
    // The program's account serves every church of the server: it reads the other.
    db::Connection account;
    account.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    EXPECT_NO_THROW(account.query(QStringLiteral("SELECT COUNT(*) FROM %1.users").arg(m_settings.churchDatabase(m_other))));
    EXPECT_TRUE(churchdb::missingRights(account, m_settings.churchDatabase(m_flag)).isEmpty());
}

// A church's own account: its church's rows, never another church's; renewed
// with a new password, the old one no longer signs in.
TEST_F(GrantsTest, AChurchAccountReachesOnlyItsChurch)
{
    const churchdb::ChurchAccount first = churchdb::churchAccount(server, m_settings, m_flag);
    m_users << first.user;
    EXPECT_EQ(first.user, m_settings.churchDatabase(m_flag));
    EXPECT_GE(first.password.size(), 20);

    Settings own = m_settings;
    own.server.user.clear();
    own.server.password.clear();
    own.churchAccounts.insert(m_flag, {first.user, first.password});
    db::Connection account;
    account.connect(own.connectParams(own.churchDatabase(m_flag)));
    expectOnlyRows(account, "church account");
    for (const char *sql : {"SELECT COUNT(*) FROM %1.users", "UPDATE %1.users SET senha = 'x'"})
        EXPECT_THROW(account.execute(QString::fromLatin1(sql).arg(own.churchDatabase(m_other))), db::DbError) << sql;
    EXPECT_TRUE(churchdb::missingRights(account, own.churchDatabase(m_flag)).isEmpty());
    EXPECT_EQ(churchdb::missingRights(account, own.churchDatabase(m_other)), churchdb::programRights());
    account.disconnect();

    const churchdb::ChurchAccount renewed = churchdb::churchAccount(server, m_settings, m_flag);
    EXPECT_NE(renewed.password, first.password);
    EXPECT_THROW(account.connect(own.connectParams(own.churchDatabase(m_flag))), db::DbError);
    own.churchAccounts.insert(m_flag, {renewed.user, renewed.password});
    EXPECT_NO_THROW(account.connect(own.connectParams(own.churchDatabase(m_flag))));

    // A church that does not exist gets no account.
    EXPECT_THROW(churchdb::churchAccount(server, m_settings, QStringLiteral("z") + m_flag.mid(2)), db::DbError);
}

// An installation as it was before: the program's account with every right on
// the prefix, and the guards made by it. `ovelio-admin grants` narrows it,
// remakes the guards by the administration account, and says what it set;
// the books' rules still hold.
TEST_F(GrantsTest, GrantsNarrowsAnOlderInstallationAndTheGuardsStillHold)
{
    Settings old = m_settings;
    old.server.prefix = m_settings.churchDatabase(m_flag) + QStringLiteral("_");
    old.server.user = newUser("velho");
    old.server.password = QStringLiteral("antiga-senha");
    const QString pattern = QString(old.server.prefix).replace(u'_', QStringLiteral("\\_")) + QLatin1Char('%');
    for (const QString &host : std::as_const(m_settings.admin.hosts)) {
        const QString who = server.literal(old.server.user) + QLatin1Char('@') + server.literal(host);
        server.execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'antiga-senha'").arg(who));
        server.execute(QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO %2").arg(pattern, who));
    }
    const QString flag = QStringLiteral("c");
    const QString database = old.churchDatabase(flag);
    // And a church of the previous schema version, its guards made by that account too.
    const QString flag4 = QStringLiteral("c4");
    const QString database4 = old.churchDatabase(flag4);
    {
        db::Connection before;
        before.connect(old.connectParams());
        for (const auto &[db, schema] : {std::pair{database, "/db/schema.sql"}, std::pair{database4, "/tests/fixtures/schema-v4.sql"}}) {
            before.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(db));
            before.execute(QStringLiteral("USE `%1`").arg(db));
            for (const char *file : {schema, "/db/seed.sql"}) {
                QFile f(QStringLiteral(OVELIO_SOURCE_DIR) + QString::fromLatin1(file));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
                for (const QString &statement : db::splitSqlScript(QString::fromUtf8(f.readAll())))
                    before.execute(statement);
            }
        }
        before.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ANA')"));
        before.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-03', 50, 2, 'A')"));
        before.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                      "VALUES (3, 2024, 50, 0, 50, '2024-03-01')"));
        before.execute(QStringLiteral("UPDATE dizimo SET sit = 'F'"));
    }
    auto dropOld = qScopeGuard([&] {
        churchdb::dropChurch(server, old, flag);
        churchdb::dropChurch(server, old, flag4);
    });

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("ovelio.conf"));
    testsupport::writeConfig(config, old);
    QProcess p;
    p.start(QStringLiteral(OVELIO_ADMIN_PATH), {QStringLiteral("--config"), config, QStringLiteral("grants")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1.dizimo_antes_incluir: gatilho refeito (era de %2@")
                                 .arg(database, old.server.user)))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1@localhost: agora só os direitos do programa em %2").arg(old.server.user, database)))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1: versão 4 do banco; os gatilhos serão refeitos por ovelio-admin upgrade-church c4")
                                 .arg(database4)))
        << out.toStdString();

    db::Connection after;
    after.connect(old.connectParams(database));
    for (const char *sql : {"TRUNCATE TABLE dizimo", "DROP TRIGGER dizimo_antes_incluir", "ALTER TABLE membros ADD x int"})
        EXPECT_THROW(after.execute(QString::fromLatin1(sql)), db::DbError) << sql;
    // The guards run (as the administration account) and keep a closed month closed.
    after.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ANA')"));
    const qulonglong member = after.lastInsertId();
    after.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-03', 50, %1, 'A')").arg(member));
    after.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                 "VALUES (3, 2024, 50, 0, 50, '2024-03-01')"));
    EXPECT_THROW(after.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-10', 9, %1, 'A')")
                                   .arg(member)),
                 db::DbError);
    EXPECT_THROW(after.execute(QStringLiteral("DELETE FROM dizimo")), db::DbError);
    EXPECT_EQ(after.query(QStringLiteral("SELECT COUNT(*) FROM dizimo")).rows[0][0].toInt(), 1);
    EXPECT_TRUE(churchdb::missingRights(after, database).isEmpty());

    // The older church upgraded, twice: its guards are then this version's, made by
    // the administration account, and hold for the narrowed program's account.
    for (int i = 0; i < 2; ++i) {
        QProcess up;
        up.start(QStringLiteral(OVELIO_ADMIN_PATH), {QStringLiteral("--config"), config, QStringLiteral("upgrade-church"), flag4});
        ASSERT_TRUE(up.waitForFinished(60000));
        ASSERT_EQ(up.exitCode(), 0) << up.readAllStandardError().toStdString();
    }
    EXPECT_EQ(churchdb::schemaVersion(server, database4), churchdb::currentSchemaVersion);
    const db::Result makers = server.query(
        QStringLiteral("SELECT DISTINCT SUBSTRING_INDEX(DEFINER, '@', 1) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = :d"),
        {{QStringLiteral("d"), database4}});
    ASSERT_EQ(makers.rows.size(), 1u);
    EXPECT_EQ(makers.rows[0][0].toString(), m_settings.admin.user);
    db::Connection older;
    older.connect(old.connectParams(database4));
    EXPECT_THROW(older.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-10', 9, 2, 'A')")),
                 db::DbError);
    EXPECT_THROW(older.execute(QStringLiteral("TRUNCATE TABLE dizimo")), db::DbError);
    older.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-04-10', 9, 2, 'A')"));
    EXPECT_EQ(older.query(QStringLiteral("SELECT COUNT(*) FROM dizimo")).rows[0][0].toInt(), 2);

    // The same file with the program's account as the administrator: refused.
    Settings same = old;
    same.admin = {};
    same.admin.user = old.server.user;
    EXPECT_THROW(churchdb::applyGrants(server, same), db::DbError);
}

} // namespace

namespace {

// At sign-in the program reads where its account reaches: an account with
// rights beyond the prefix's churches is not used; a church's account, or a
// church's settings file, that reaches other churches is warned about.
TEST_F(GrantsTest, TheSignInRefusesAnAccountReachingBeyondThePrefixAndWarnsAChurchFileReachingOthers)
{
    const churchdb::ChurchAccount own = churchdb::churchAccount(server, m_settings, m_flag);
    m_users << own.user;
    Settings igreja = m_settings;
    igreja.server.user.clear();
    igreja.server.password.clear();
    igreja.backup = {};
    igreja.sede = {};
    igreja.admin = {};
    igreja.churchAccounts.insert(m_flag, {own.user, own.password});
    const QString database = igreja.churchDatabase(m_flag);
    auto check = [&] {
        db::Connection account;
        account.connect(igreja.connectParams(database));
        return churchdb::reachOf(churchdb::signInCheck(account, database), igreja, m_flag);
    };
    // As ovelio-admin church-account makes it: nothing to say.
    churchdb::Reach reach = check();
    EXPECT_TRUE(reach.refuse.isEmpty()) << reach.refuse.toStdString();
    EXPECT_TRUE(reach.warn.isEmpty()) << reach.warn.toStdString();

    const QString other = m_settings.churchDatabase(m_other);
    const QString prefixPattern = QString(m_settings.server.prefix).replace(u'_', QStringLiteral("\\_")) + u'%';
    const QString copyPattern = churchdb::restoreCopy(database).replace(u'_', QStringLiteral("\\_"));
    const struct
    {
        const char *what;
        QString grant, revoke;
        bool refused, warned;
    } cases[] = {
        {"another church's table", QStringLiteral("GRANT SELECT ON `%1`.membros TO %2").arg(other, u"%1"),
         QStringLiteral("REVOKE SELECT ON `%1`.membros FROM %2").arg(other, u"%1"), false, true},
        {"every church of the prefix", QStringLiteral("GRANT SELECT ON `%1`.* TO %2").arg(prefixPattern, u"%1"),
         QStringLiteral("REVOKE SELECT ON `%1`.* FROM %2").arg(prefixPattern, u"%1"), false, true},
        {"a restore copy", QStringLiteral("GRANT SELECT ON `%1`.* TO %2").arg(copyPattern, u"%1"),
         QStringLiteral("REVOKE SELECT ON `%1`.* FROM %2").arg(copyPattern, u"%1"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            server.execute(QString(c.grant).replace(QStringLiteral("%1"), server.literal(own.user) + u'@' + server.literal(host)));
        reach = check();
        EXPECT_EQ(!reach.refuse.isEmpty(), c.refused) << reach.refuse.toStdString();
        if (!c.refused) {
            EXPECT_EQ(!reach.warn.isEmpty(), c.warned) << reach.warn.toStdString();
        }
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            server.execute(QString(c.revoke).replace(QStringLiteral("%1"), server.literal(own.user) + u'@' + server.literal(host)));
    }
    // Rights the administration account cannot give, read as the server lists them.
    churchdb::SignInCheck wide;
    wide.patterns = {m_settings.server.prefix.chopped(1) + u'%'};
    EXPECT_FALSE(churchdb::reachOf(wide, igreja, m_flag).refuse.isEmpty());
    wide.patterns = {QStringLiteral("%")};
    EXPECT_FALSE(churchdb::reachOf(wide, igreja, m_flag).refuse.isEmpty());
    wide.patterns.clear();
    wide.global = {QStringLiteral("SUPER")};
    EXPECT_TRUE(churchdb::reachOf(wide, igreja, m_flag).refuse.contains(QStringLiteral("SUPER")));

    // A church's file that also holds the installation's backup account.
    igreja.backup.user = m_settings.backup.user;
    reach = check();
    EXPECT_TRUE(reach.refuse.isEmpty());
    EXPECT_TRUE(reach.warn.contains(QStringLiteral("[backup]"))) << reach.warn.toStdString();
}

} // namespace

namespace {

// A workstation that takes a church's books row and then hangs (or runs one
// endless statement) does not stop that church's money writes for long: the
// server ends a silent transaction, and the program's accounts' statements
// have a time limit of their own.
TEST_F(GrantsTest, AnOpenTransactionOnTheBooksIsBoundedByTheServer)
{
    const churchdb::ChurchAccount own = churchdb::churchAccount(server, m_settings, m_flag);
    m_users << own.user;
    Settings igreja = m_settings;
    igreja.churchAccounts.insert(m_flag, {own.user, own.password});
    db::Connection account;
    account.connect(igreja.connectParams(igreja.churchDatabase(m_flag)));
    const db::Row limits = account.query(QStringLiteral("SELECT @@idle_transaction_timeout, @@max_statement_time")).rows.at(0);
    EXPECT_GT(limits[0].toInt(), 0);
    EXPECT_LE(limits[0].toInt(), 300);
    EXPECT_GT(limits[1].toDouble(), 0);
    EXPECT_LE(limits[1].toDouble(), 300);
}

} // namespace
