/*
 * Runs ovelio-admin as a child process against the test server and checks what each command did,
 * through an administration connection the test holds itself. SetUp reads the server's settings,
 * writes them as the config file the tool is pointed at, connects m_server and draws a random
 * flag; TearDown drops that flag's church. Tests that lengthen the prefix rewrite the config file
 * so the tool and m_server name the same databases; TearDown then drops by the new prefix as well.
 * Passwords reach the tool on standard input, and each refusal is checked to be a single line on
 * standard error.
 */
#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "db/sqlscript.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// The outcome of one ovelio-admin run. exitCode is -1 when the tool did not exit normally.
struct AdminRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Fixture for the ovelio-admin tests: the settings, a temporary folder that holds the config file,
// the flag of this test's church, and m_server.
class OvelioAdminTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A runtime_error from settings() becomes a failure of this test. GTEST_FAIL returns from
        // SetUp, so the test body does not run.
        try {
            m_settings = testsupport::settings();
        } catch (const std::runtime_error &) {
            GTEST_FAIL() << "the test server is not configured";
        }
        ASSERT_TRUE(m_dir.isValid());
        // The config file is written before anything runs, so every admin() call without a file of
        // its own sees these settings.
        m_config = m_dir.filePath(QStringLiteral("ovelio.conf"));
        testsupport::writeConfig(m_config, m_settings);
        try {
            // m_server uses the administration account. The tests below rely on it to list, create
            // and drop databases and to read the stored passwords.
            m_server.connect(m_settings.adminParams());
        } catch (const db::DbError &e) {
            GTEST_FAIL() << "cannot reach the test server: " << e.what();
        }
        // An "a" followed by seven hex digits: generate() is masked to 28 bits and padded to width
        // 7. For example, 0x1234ABCD masked gives 0x234ABCD and the flag "a234abcd". That is eight
        // characters, while the bad-flag test expects a nine-character flag to be refused.
        m_flag = QStringLiteral("a%1").arg(QRandomGenerator::global()->generate() & 0xfffffff, 7, 16, QLatin1Char('0'));
    }

    void TearDown() override
    {
        // Runs only when SetUp connected. The database name is built from m_settings as the test
        // left it, so a test that lengthened the prefix has that church dropped.
        if (m_server.connected())
            churchdb::dropChurch(m_server, m_settings, m_flag);
    }

    // Runs the tool with --config first, then args. input is written to standard input and the
    // channel is closed, so reading a password ends at end of file. An empty config means the
    // fixture's own file.
    AdminRun admin(const QStringList &args, const QByteArray &input, const QString &config = {})
    {
        QProcess p;
        p.start(QStringLiteral(OVELIO_ADMIN_PATH),
                QStringList{QStringLiteral("--config"), config.isEmpty() ? m_config : config} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // True when the server lists a database with the church database name of that flag.
    bool exists(const QString &flag)
    {
        return !m_server.query(QStringLiteral("SHOW DATABASES LIKE :n"),
                               {{QStringLiteral("n"), m_settings.churchDatabase(flag)}})
                    .rows.empty();
    }

    // Whether the program signs in to this test's church with that password.
    bool signsIn(const QString &login, const QString &password)
    {
        db::Connection c;
        // The program's own account (connectParams), not the administration one, so the check goes
        // through the same account the application signs in with.
        c.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        // The answer of profu::entra for that login and password on that connection.
        return profu::entra(c, login, password);
    }

    // Reads the stored password column through the administration account. The result is an empty
    // string when the login has no row.
    QString hashOf(const QString &login)
    {
        const db::Result r = m_server.query(
            QStringLiteral("SELECT senha FROM `%1`.users WHERE login = :l").arg(m_settings.churchDatabase(m_flag)),
            {{QStringLiteral("l"), login}});
        return r.rows.empty() ? QString() : r.rows[0][0].toString();
    }

    // A church database of this test's prefix as an older schema made it, with the seed.
    void olderChurch(const QString &database, const char *schema, const char *charset)
    {
        // The database is dropped first, so each pass of a loop over versions starts from an empty
        // database of the same name.
        m_server.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        m_server.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET %2").arg(database, QLatin1String(charset)));
        // USE makes this database m_server's default, so the unqualified statements callers send
        // next go to it.
        m_server.execute(QStringLiteral("USE `%1`").arg(database));
        // The schema runs first, then the seed rows; each file is split into statements by
        // db::splitSqlScript and the statements are run one at a time.
        for (const char *file : {schema, "/db/seed.sql"}) {
            QFile f(QStringLiteral(OVELIO_SOURCE_DIR) + QString::fromLatin1(file));
            // An ASSERT here only leaves this helper, so callers check HasFatalFailure afterwards.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
            for (const QString &statement : db::splitSqlScript(QString::fromUtf8(f.readAll())))
                m_server.execute(statement);
        }
    }

    // A refusal is a nonzero status and a single line on standard error that starts with
    // "ovelio-admin: ".
    static void expectOneLineRefusal(const AdminRun &r, const char *what)
    {
        EXPECT_NE(r.exitCode, 0) << what;
        EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QLatin1String("ovelio-admin: "))) << what << ": " << r.err.toStdString();
    }

    Settings m_settings;
    QTemporaryDir m_dir;
    QString m_config;
    QString m_flag;
    db::Connection m_server;
};

TEST_F(OvelioAdminTest, CreatesAChurchWithThePasswordFromStandardInput)
{
    // The password has spaces, dollar signs and quotes. Only the first line is read and "ignored"
    // is not part of it, as the exact sign-in below shows.
    const AdminRun r = admin({QStringLiteral("create-church"), m_flag}, "Pa$$ \"w0rd\"\nignored\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(exists(m_flag));
    const QString stored = hashOf(QStringLiteral("INICIAL"));
    // The stored value is a PBKDF2-SHA256 string, not the password itself.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$"))) << stored.toStdString();
    EXPECT_TRUE(signsIn(QStringLiteral("INICIAL"), QStringLiteral("Pa$$ \"w0rd\"")));
    // Standard output must not echo the password.
    EXPECT_FALSE(r.out.contains(QLatin1String("w0rd")));

    // An existing church is refused and left as it was.
    const AdminRun again = admin({QStringLiteral("create-church"), m_flag}, "other\n");
    expectOneLineRefusal(again, "existing database");
    // The hash is unchanged: the refused create left the existing login alone.
    EXPECT_EQ(hashOf(QStringLiteral("INICIAL")), stored);

    // set-password changes that login only.
    const AdminRun set = admin({QStringLiteral("set-password"), m_flag, QStringLiteral("INICIAL")}, "nova\r\n");
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    // "nova\r\n" signs in as "nova": the carriage return of a CRLF line is not kept in the
    // password.
    EXPECT_TRUE(signsIn(QStringLiteral("INICIAL"), QStringLiteral("nova")));
    EXPECT_FALSE(signsIn(QStringLiteral("INICIAL"), QStringLiteral("Pa$$ \"w0rd\"")));
    // Kept to show that the refused call below leaves INICIAL as set-password left it.
    const QString nova = hashOf(QStringLiteral("INICIAL"));

    // A login with quotes shaped like an SQL condition must be refused as unknown, not match some
    // row.
    const AdminRun unknown = admin({QStringLiteral("set-password"), m_flag, QStringLiteral("NINGUEM\" OR \"1\"=\"1")},
                              "x\n");
    expectOneLineRefusal(unknown, "unknown login");
    // INICIAL still has the hash set-password stored.
    EXPECT_EQ(hashOf(QStringLiteral("INICIAL")), nova);
}

// church-account prints the section a church's workstations need; a settings
// file with only that section (no [server] account) signs in to that church.
TEST_F(OvelioAdminTest, MakesAChurchAccountAndPrintsItsSection)
{
    // The church must exist before an account can be made for it.
    ASSERT_EQ(admin({QStringLiteral("create-church"), m_flag}, "pw\n").exitCode, 0);
    const AdminRun r = admin({QStringLiteral("church-account"), m_flag}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString user = m_settings.churchDatabase(m_flag);
    // Drops the new account on each administration host when the test leaves, even after a failed
    // ASSERT returns early.
    auto dropAccount = qScopeGuard([&] {
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            m_server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(m_server.literal(user), m_server.literal(host)));
    });
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Exactly three non-empty lines: the section header, user= and password=.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[igreja.%1]").arg(m_flag));
    // The account's user name is the church database's own name.
    EXPECT_EQ(lines[1], QStringLiteral("user=%1").arg(user));
    ASSERT_TRUE(lines[2].startsWith(QLatin1String("password=")));
    // mid(9) skips "password=", which is nine characters.
    EXPECT_FALSE(r.err.contains(lines[2].mid(9))); // the secret only where it is to be copied from

    // A workstation's file: no [server] account and no administration or backup sections, only the
    // church section just printed.
    Settings workstation = m_settings;
    workstation.server.user.clear();
    workstation.server.password.clear();
    workstation.admin = {};
    workstation.backup = {};
    workstation.churchAccounts.insert(m_flag, {user, lines[2].mid(9)});
    const QString file = m_dir.filePath(QStringLiteral("estacao.conf"));
    testsupport::writeConfig(file, workstation);
    // The settings are written and read back through Settings::load, so the INI round trip is part
    // of what is checked.
    const Settings read = Settings::load(file);
    db::Connection church;
    church.connect(read.connectParams(read.churchDatabase(m_flag)));
    // One user, the INICIAL login create-church made, read over the church account.
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM users")).rows[0][0].toInt(), 1);

    // "z" plus all but the first two characters of the flag, e.g. "a234abcd" gives "z34abcd". That
    // is a flag other than m_flag, and this test never creates a church for it.
    expectOneLineRefusal(admin({QStringLiteral("church-account"), QStringLiteral("z") + m_flag.mid(2)}, ""),
                         "a church that does not exist");
}

// Headquarters' account: its section printed, read back by a workstation
// of headquarters, which then reads the churches and may settle only.
TEST_F(OvelioAdminTest, MakesHeadquartersAccountAndPrintsItsSection)
{
    // The prefix is lengthened with the flag so the headquarters account and the "igr" church
    // belong to this test alone; the config is rewritten so the tool sees the new prefix.
    m_settings.server.prefix += m_flag + QStringLiteral("_");
    testsupport::writeConfig(m_config, m_settings);
    ASSERT_EQ(admin({QStringLiteral("create-church"), QStringLiteral("igr")}, "pw\n").exitCode, 0);
    // The headquarters account is named by the prefix followed by "sede_geral".
    const QString user = m_settings.server.prefix + QStringLiteral("sede_geral");
    // On leaving, drops the "igr" church and the account on every administration host, whatever
    // failed.
    auto drop = qScopeGuard([&] {
        churchdb::dropChurch(m_server, m_settings, QStringLiteral("igr"));
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            m_server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(m_server.literal(user), m_server.literal(host)));
    });
    const AdminRun r = admin({QStringLiteral("hq-account")}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[sede]"));
    EXPECT_EQ(lines[1], QStringLiteral("user=%1").arg(user));
    ASSERT_TRUE(lines[2].startsWith(QLatin1String("password=")));
    EXPECT_FALSE(r.err.contains(lines[2].mid(9)));

    // Like a headquarters workstation: no administration or backup sections, and the [sede]
    // account taken from the printed lines.
    Settings sede = m_settings;
    sede.admin = {};
    sede.backup = {};
    sede.sede = {user, lines[2].mid(9)};
    const QString file = m_dir.filePath(QStringLiteral("sede.conf"));
    testsupport::writeConfig(file, sede);
    const Settings read = Settings::load(file);
    db::Connection hq;
    hq.connect(read.sedeParams());
    // The full database name in backquotes, used to qualify tables across databases.
    const QString banco = QLatin1Char('`') + m_settings.churchDatabase(QStringLiteral("igr")) + QLatin1Char('`');
    // Reading the monthly balances is allowed; the count is 0 because none were closed.
    EXPECT_EQ(hq.query(QStringLiteral("SELECT COUNT(*) FROM %1.balancetesmensais").arg(banco)).rows[0][0].toInt(), 0);
    // Reading the users table is refused.
    EXPECT_THROW(hq.query(QStringLiteral("SELECT COUNT(*) FROM %1.users").arg(banco)), db::DbError);
    // An UPDATE of repasse's baixa that matches no row is accepted and changes 0 rows, so the
    // grant on that column is shown without altering any data.
    EXPECT_EQ(hq.execute(QStringLiteral("UPDATE %1.repasse SET baixa = '1' WHERE false").arg(banco)), 0u);
    // Writing to users is refused.
    EXPECT_THROW(hq.execute(QStringLiteral("UPDATE %1.users SET perfil = 'PLENO'").arg(banco)), db::DbError);
}

TEST_F(OvelioAdminTest, RefusesBadFlagsAndInputWithoutChangingAnything)
{
    // Each case holds the arguments, the standard input and a label for failure messages.
    const struct
    {
        QStringList args;
        QByteArray input;
        const char *what;
    } cases[] = {
        {{"create-church", "toolong12"}, "pw\n", "flag over 8 characters"},
        {{"create-church", ""}, "pw\n", "empty flag"},
        {{"create-church", "a-b"}, "pw\n", "hyphen"},
        {{"create-church", "a`b"}, "pw\n", "backquote"},
        {{"create-church", "x;DROP"}, "pw\n", "semicolon"},
        {{"create-church", "ção"}, "pw\n", "accents"},
        {{"create-church", m_flag}, "", "no password"},
        {{"create-church", m_flag}, "\n", "empty password"},
        {{"set-password", m_flag, "INICIAL"}, "pw\n", "church that does not exist"},
    };
    // Every case must be refused in one line. The flag cases cover a flag of nine characters, an
    // empty flag, and characters other than plain letters and digits; the password cases cover end
    // of input and an empty line.
    for (const auto &c : cases) {
        const AdminRun r = admin(c.args, c.input);
        expectOneLineRefusal(r, c.what);
    }
    // Nothing was made: neither this test's church nor a database named by the over-long flag.
    EXPECT_FALSE(exists(m_flag));
    EXPECT_FALSE(exists(QStringLiteral("toolong12")));
}

TEST_F(OvelioAdminTest, RefusesAnUnreachableServerAWrongAccountAndABadConfig)
{
    struct Case
    {
        const char *what;
        Settings settings;
    };
    std::vector<Case> cases;
    {
        // With the socket cleared the tool must use TCP, here to port 1 on 127.0.0.1.
        Settings s = m_settings;
        s.server.socket.clear();
        s.server.host = QStringLiteral("127.0.0.1");
        s.server.port = 1;
        cases.push_back({"unreachable server", s});
    }
    {
        Settings s = m_settings;
        // Both the server and the administration passwords are made wrong.
        s.server.password += QStringLiteral("wrong");
        s.admin.password += QStringLiteral("wrong");
        cases.push_back({"wrong password", s});
    }
    {
        Settings s = m_settings;
        // A two-character salt2.
        s.security.salt2 = QStringLiteral("12");
        cases.push_back({"bad salt", s});
    }
    for (const Case &c : cases) {
        // Each case overwrites the same file before its run.
        const QString file = m_dir.filePath(QStringLiteral("bad.conf"));
        testsupport::writeConfig(file, c.settings);
        const AdminRun r = admin({QStringLiteral("create-church"), m_flag}, "pw\n", file);
        expectOneLineRefusal(r, c.what);
        // The refusal must not quote either real password.
        EXPECT_FALSE(r.err.contains(m_settings.server.password)) << c.what;
        EXPECT_FALSE(r.err.contains(m_settings.admin.password)) << c.what;
    }
    // A --config path where no file exists.
    const AdminRun missing = admin({QStringLiteral("create-church"), m_flag}, "pw\n", m_dir.filePath(QStringLiteral("none")));
    expectOneLineRefusal(missing, "missing config");
    EXPECT_FALSE(exists(m_flag));

    const AdminRun usage = admin({QStringLiteral("drop-church"), m_flag}, "");
    // This command must end with exit status 2, while the refusals above only need a nonzero
    // status.
    EXPECT_EQ(usage.exitCode, 2);
}

TEST_F(OvelioAdminTest, UpgradesAnOlderChurchKeepingEveryRowAndTwiceChangesNothing)
{
    // A prefix of its own: --all must not reach the other tests' churches.
    m_settings.server.prefix += m_flag + QStringLiteral("_");
    // Rewritten so the tool sees the lengthened prefix.
    testsupport::writeConfig(m_config, m_settings);
    // One database name, recreated from each older schema in turn.
    const QString database = m_settings.churchDatabase(m_flag);
    // Each older schema has its version, its fixture file, and the character set its database is
    // created with; version 1 alone uses utf8.
    const struct
    {
        int version;
        const char *schema;
        const char *charset;
    } olders[] = {{1, "/tests/fixtures/schema-v1.sql", "utf8"},
                  {2, "/tests/fixtures/schema-v2.sql", "utf8mb4"},
                  {3, "/tests/fixtures/schema-v3.sql", "utf8mb4"},
                  {4, "/tests/fixtures/schema-v4.sql", "utf8mb4"},
                  {5, "/tests/fixtures/schema-v5.sql", "utf8mb4"},
                  {6, "/tests/fixtures/schema-v6.sql", "utf8mb4"},
                  {7, "/tests/fixtures/schema-v7.sql", "utf8mb4"},
                  {8, "/tests/fixtures/schema-v8.sql", "utf8mb4"},
                  {10, "/tests/fixtures/schema-v10.sql", "utf8mb4"},
                  {11, "/tests/fixtures/schema-v11.sql", "utf8mb4"}};
    for (const auto &older : olders) {
        // Failures inside a pass are labelled with the schema version.
        SCOPED_TRACE(older.version);
        // A church database as that version of the schema made it, with rows in it.
        olderChurch(database, older.schema, older.charset);
        // An ASSERT failed inside olderChurch, and the rest would run on a half-made database.
        if (HasFatalFailure())
            return;
        // Two members: one with accents and an apostrophe doubled for SQL, one with a NULL city
        // and birth date.
        m_server.execute(QStringLiteral("INSERT INTO membros (nomec, cidade, dt_nasc) VALUES ('JOSÉ D''ÁVILA', "
                                        "'SÃO PAULO', '1980-05-06'), ('MARIA', NULL, NULL)"));
        // Before the books' guards (version 4) a database could hold rows they refuse now.
        const bool guarded = older.version >= 4;
        // After the UPDATE below, both branches hold a closed 10 January row and an open 10
        // February row. Without guards two more rows go in: cod_diz 3 with three decimals and
        // cod_diz 4 open in January. The upgrade report must name these as "dizimo 3" and "dizimo
        // 4".
        m_server.execute(guarded ? QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                                  "('2024-01-10', 1234.5, 2, 'A'), ('2024-02-10', 50, 3, 'A')")
                                 : QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                                  "('2024-01-10', 1234.5, 2, 'F'), ('2024-02-10', 50, 3, 'A'), "
                                                  "('2024-02-11', 46.295, 3, 'A'), ('2024-01-12', 7, 2, 'A')"));
        // January 2024 is closed with receipts of 1234.5 and no expenses, so its balance is
        // 1234.5. The treasury detail checked later is derived from these figures.
        m_server.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                        "VALUES (1, 2024, 1234.5, 0, 1234.5, '2024-01-01', 61.725, 61.725)"));
        // On guarded schemas the January rows are inserted open and closed afterwards by an
        // UPDATE.
        if (guarded)
            m_server.execute(QStringLiteral("UPDATE dizimo SET sit = 'F' WHERE data <= '2024-01-31'"));
        if (older.version == 1) {
            // Version 1's utf8 tables refuse a four-byte character; after the upgrade the same
            // insert must succeed.
            EXPECT_THROW(m_server.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('EMOJI 😀')")), db::DbError);
        }
        // Checks that the fixture is at the version it claims before the tool runs.
        EXPECT_EQ(churchdb::schemaVersion(m_server, database), older.version);
        // Every row of the members, tithes, monthly balances and users tables as "|"-joined text,
        // to compare before and after an upgrade.
        auto snapshot = [&] {
            QStringList rows;
            for (const char *sql : {"SELECT cod_mem, nomec, cidade, dt_nasc FROM membros ORDER BY cod_mem",
                                    "SELECT cod_diz, data, receita, cod_mem, sit FROM dizimo",
                                    "SELECT codBalMen, mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR FROM balancetesmensais",
                                    "SELECT login, senha, perfil FROM users"})
                for (const db::Row &r : m_server.query(QString::fromLatin1(sql)).rows) {
                    QStringList cells;
                    for (const QVariant &v : r)
                        cells << v.toString();
                    rows << cells.join(u'|');
                }
            return rows;
        };
        const QStringList before = snapshot();

        const AdminRun first = admin({QStringLiteral("upgrade-church"), m_flag}, {});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        // The report must name the step from the old version to churchdb::currentSchemaVersion.
        EXPECT_TRUE(first.out.contains(QStringLiteral("versão %1 -> %2").arg(older.version).arg(churchdb::currentSchemaVersion)))
            << first.out.toStdString();
        // Rows the guards would refuse today are named, and kept as they are.
        EXPECT_EQ(first.out.contains(QStringLiteral("a conferir: dizimo 3 (11/02/2024): receita = 46.295 tem mais de duas casas decimais")),
                  !guarded)
            << first.out.toStdString();
        EXPECT_EQ(first.out.contains(QStringLiteral("a conferir: dizimo 4 (12/01/2024): situação \"A\" em mês fechado")), !guarded)
            << first.out.toStdString();
        EXPECT_EQ(churchdb::schemaVersion(m_server, database), churchdb::currentSchemaVersion);
        // Every row is kept as it was, including the ones today's guards would refuse.
        EXPECT_EQ(snapshot(), before);
        // Looks for tables whose collation is not utf8mb4; none may remain.
        const db::Result old = m_server.query(
            QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = :d "
                           "AND TABLE_COLLATION NOT LIKE 'utf8mb4%'"),
            {{QStringLiteral("d"), database}});
        EXPECT_TRUE(old.rows.empty()) << old.rows.front().front().toString().toStdString();
        // Every table InnoDB and keyed, as a cluster replicates them.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = :d "
                                                "AND (t.ENGINE <> 'InnoDB' OR NOT EXISTS (SELECT 1 FROM "
                                                "information_schema.TABLE_CONSTRAINTS c WHERE c.CONSTRAINT_SCHEMA = "
                                                "t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = "
                                                "'PRIMARY KEY'))"),
                                 {{QStringLiteral("d"), database}})
                      .rows[0][0]
                      .toInt(),
                  0);
        // A settled transfer is guarded there too, against the program's own account.
        db::Connection program;
        // The program's account, which the triggers and grants below must hold against.
        program.connect(m_settings.connectParams(database));
        program.execute(QStringLiteral("INSERT INTO anoref (ano) VALUES (2031)"));
        // A settled transfer for January 2031, inserted through the administration account.
        m_server.execute(QStringLiteral("INSERT INTO repasse (mes_ref, ano_ref, baixa, enviado, cod_anoRef, valor) "
                                        "SELECT 'JAN', 2031, '1', 1, cod_anoRef, 5 FROM anoref WHERE ano = 2031"));
        // The program's account cannot change or delete the settled transfer, and cannot add a
        // second January 2031 transfer.
        EXPECT_THROW(program.execute(QStringLiteral("UPDATE repasse SET valor = 6 WHERE ano_ref = 2031")), db::DbError);
        EXPECT_THROW(program.execute(QStringLiteral("DELETE FROM repasse WHERE ano_ref = 2031")), db::DbError);
        EXPECT_THROW(program.execute(QStringLiteral("INSERT INTO repasse (mes_ref, ano_ref, cod_anoRef) "
                                                    "SELECT 'JAN', 2031, cod_anoRef FROM anoref WHERE ano = 2031")),
                     db::DbError);
        // A class so the next check has something to refer to: a lesson with -1 visitors must be
        // refused.
        program.execute(QStringLiteral("INSERT INTO turma (nomeTurma) VALUES ('JOVENS')"));
        EXPECT_THROW(program.execute(QStringLiteral("INSERT INTO ebd_aula (cod_turma, data, visitantes) "
                                                    "SELECT cod_turma, CURDATE(), -1 FROM turma LIMIT 1")),
                     db::DbError);
        // The upgraded church's trail goes on chained, in the server's word, for the program's
        // account; its earlier rows stay as they were; the account cannot write the trail.
        program.execute(QStringLiteral("SET @ovelio_login = 'PASTOR'"));
        // With only @ovelio_login set, the trail records the server account's user followed by "
        // (login não verificado)", not 'PASTOR'.
        program.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), 10, 'A')"));
        EXPECT_EQ(program.query(QStringLiteral("SELECT login FROM auditoria ORDER BY cod_aud DESC LIMIT 1")).rows[0][0].toString(),
                  m_settings.server.user + QStringLiteral(" (login não verificado)"));
        // verifyAudit checks the whole trail, rows from before the upgrade included, over the
        // administration connection.
        const churchdb::AuditCheck trilha = churchdb::verifyAudit(m_server, database);
        EXPECT_TRUE(trilha.intact) << trilha.message.toStdString();
        // Writing to auditoria directly is refused to the program's account.
        EXPECT_THROW(program.execute(QStringLiteral("INSERT INTO auditoria (quando, login, conta, tabela, operacao) "
                                                    "VALUES (NOW(), 'PASTOR', 'x', 'ofertas', 'INSERT')")),
                     db::DbError);
        // The imports and the accounted readings of a member's data; no consent taken for granted.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = :d "
                                                "AND TABLE_NAME IN ('importacao', 'acesso_membro')"),
                                 {{QStringLiteral("d"), database}})
                      .rows[0][0]
                      .toInt(),
                  2);
        // Every member has both consents at 0 and is not anonymised: the count of such members
        // equals the count of all members.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM membros WHERE consente_foto = 0 AND consente_contato = 0 "
                                                "AND anonimizado IS NULL")).rows[0][0].toInt(),
                  m_server.query(QStringLiteral("SELECT COUNT(*) FROM membros")).rows[0][0].toInt());
        // The tables of the later versions are there.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = :d "
                                                "AND TABLE_NAME IN ('ebd_aula', 'ebd_presenca')"),
                                 {{QStringLiteral("d"), database}})
                      .rows[0][0]
                      .toInt(),
                  2);
        // The four-byte character now goes in and comes back unchanged, on every version, version
        // 1 included.
        m_server.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('EMOJI 😀')"));
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT nomec FROM membros WHERE nomec LIKE 'EMOJI%'")).rows[0][0].toString(),
                  QStringLiteral("EMOJI 😀"));
        // The closed month is guarded now; the open one is not.
        const db::Result triggers = m_server.query(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = :d"),
            {{QStringLiteral("d"), database}});
        // Every upgraded church must end with the same trigger count, whatever version it started
        // from.
        EXPECT_EQ(triggers.rows[0][0].toInt(), 82);
        // The closed 10 January row cannot be deleted, while the open 10 February row can still be
        // changed (exactly one row).
        EXPECT_THROW(m_server.execute(QStringLiteral("DELETE FROM dizimo WHERE data = '2024-01-10'")), db::DbError);
        EXPECT_EQ(m_server.execute(QStringLiteral("UPDATE dizimo SET receita = 60 WHERE data = '2024-02-10'")), 1u);
        // The books' rules and audit trail hold on the upgraded church, for the program's account.
        EXPECT_THROW(m_server.execute(QStringLiteral("UPDATE balancetesmensais SET saldo = 1")), db::DbError);
        EXPECT_THROW(m_server.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES "
                                                     "('2024-02-12', 46.295, 2, 'A')")),
                     db::DbError);
        EXPECT_THROW(m_server.execute(QStringLiteral("DELETE FROM auditoria")), db::DbError);
        // The February change above is in the trail, with its new value as JSON.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'dizimo' AND operacao = 'UPDATE' "
                                                "AND depois = '{\"receita\": 60}'"))
                      .rows[0][0]
                      .toInt(),
                  1);

        // The treasury: every entry there was in the cash box, in cash, of the
        // general fund; the closed month keeps its figures, with the balance
        // it carried and its detail in Caixa and Geral.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE NOT (cod_conta = 1 AND cod_forma = 1 AND "
                                                "cod_fundo = 1 AND estorno_de IS NULL)"))
                      .rows[0][0]
                      .toInt(),
                  0);
        // The ids 1 used above are the Caixa account, the Geral fund and the Dinheiro payment
        // form.
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT CONCAT(c.nome, '/', f.nome, '/', p.nome) FROM conta c, fundo f, "
                                                "forma_pagamento p WHERE c.cod_conta = 1 AND f.cod_fundo = 1 AND p.cod_forma = 1"))
                      .rows[0][0]
                      .toString(),
                  QStringLiteral("Caixa/Geral/Dinheiro"));
        // (A church that had the treasury already keeps the detail its closes wrote.)
        if (older.version < 9) {
            // Before version 9 the upgrade derives the detail from January's close: previous
            // balance 0, account receipts 1234.50, expenses 0, balance 1234.50, and a fund balance
            // of 1234.50.
            const db::Result detalhe = m_server.query(
                QStringLiteral("SELECT CONCAT(b.saldoAnterior, '|', c.saldo_anterior, '|', c.receita, '|', "
                               "c.despesa, '|', c.saldo, '|', f.saldo) FROM balancetesmensais b JOIN "
                               "balancete_conta c ON c.codBalMen = b.codBalMen AND c.cod_conta = 1 JOIN "
                               "balancete_fundo f ON f.codBalMen = b.codBalMen AND f.cod_fundo = 1"));
            // Exactly one closed month, so one joined row.
            ASSERT_EQ(detalhe.rows.size(), 1u);
            EXPECT_EQ(detalhe.rows[0][0].toString(), QStringLiteral("0.00|0.00|1234.50|0.00|1234.50|1234.50"));
        }
        EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM categoria")).rows[0][0].toInt(), 27);
        // The treasury's guards hold for the program's own account on the upgraded church.
        for (const char *recusado : {"INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), -5, 'A')",
                                     "INSERT INTO ofertas (data, receita, sit) VALUES (LAST_DAY(CURDATE()) + INTERVAL 1 DAY, 5, 'A')",
                                     "INSERT INTO transferencia (data, conta_origem, conta_destino, valor, sit) VALUES (CURDATE(), 1, 1, 5, 'A')",
                                     "INSERT INTO balancete_conta (codBalMen, cod_conta, saldo_anterior, receita, despesa, saldo) "
                                     "SELECT codBalMen, 1, 0, 0, 0, 1 FROM balancetesmensais LIMIT 1",
                                     "UPDATE balancete_fundo SET saldo = 0"}) {
            if (older.version >= 9 && QLatin1String(recusado).startsWith(QLatin1String("UPDATE balancete_fundo")))
                continue; // the test's own closing row has no detail there to change
            // Each statement breaks a treasury rule (a negative amount, a date in next month, a
            // transfer from an account to itself, hand-written close detail), and each must be
            // refused to the program's account.
            EXPECT_THROW(program.execute(QString::fromLatin1(recusado)), db::DbError) << recusado;
        }

        // Taken after the program's own inserts, so the second run is compared with the state it
        // found.
        const QStringList after = snapshot();
        // --all upgrades every church of the prefix, and with this test's own prefix that is only
        // this database.
        const AdminRun second = admin({QStringLiteral("upgrade-church"), QStringLiteral("--all")}, {});
        ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
        EXPECT_TRUE(second.out.contains(database + QStringLiteral(": versão %1 (já atualizada)").arg(churchdb::currentSchemaVersion)))
            << second.out.toStdString();
        // Already current, so nothing may change.
        EXPECT_EQ(snapshot(), after);
    }
    // Refused: a flag with no church, and a flag containing a semicolon.
    expectOneLineRefusal(admin({QStringLiteral("upgrade-church"), QStringLiteral("naoexiste")}, {}), "missing church");
    expectOneLineRefusal(admin({QStringLiteral("upgrade-church"), QStringLiteral("a;b")}, {}), "bad flag");
}

// Two accounts of one login: the upgrade names them and changes nothing.
TEST_F(OvelioAdminTest, AnUpgradeStopsAtTwoAccountsOfOneLogin)
{
    // A prefix of the test's own, as in the upgrade test, written to the config so the tool sees
    // it.
    m_settings.server.prefix += m_flag + QStringLiteral("_");
    testsupport::writeConfig(m_config, m_settings);
    const QString database = m_settings.churchDatabase(m_flag);
    // A version 4 church; its seed holds the first INICIAL account.
    olderChurch(database, "/tests/fixtures/schema-v4.sql", "utf8mb4");
    if (HasFatalFailure())
        return;
    m_server.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('OUTRO')"));
    // A second INICIAL account, tied to the member just added.
    m_server.execute(QStringLiteral("INSERT INTO users (login, perfil, cod_mem) VALUES ('INICIAL', 'FINANCEIRO', 2)"));
    const AdminRun r = admin({QStringLiteral("upgrade-church"), m_flag}, {});
    EXPECT_NE(r.exitCode, 0);
    // The upgrade fails and its message names the login that has two accounts.
    EXPECT_TRUE(r.err.contains(QStringLiteral("INICIAL (1, 2)"))) << r.err.toStdString();
    // The church is still at version 4 with both accounts, so nothing was changed.
    EXPECT_EQ(churchdb::schemaVersion(m_server, database), 4);
    EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM users")).rows[0][0].toInt(), 2);
    m_server.execute(QStringLiteral("DROP DATABASE `%1`").arg(database));
}

TEST_F(OvelioAdminTest, BacksUpAChurchAndRestoresItUnderAnotherFlag)
{
    ASSERT_EQ(admin({QStringLiteral("create-church"), m_flag}, "segredo\n").exitCode, 0);
    // A marker row the restored copy must carry.
    m_server.execute(QStringLiteral("INSERT INTO `%1`.empresas (nome_empresa) VALUES ('DO BACKUP')").arg(m_settings.churchDatabase(m_flag)));
    const QString file = m_dir.filePath(QStringLiteral("igreja.sql"));
    const AdminRun b = admin({QStringLiteral("backup"), m_flag, file}, {});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    expectOneLineRefusal(admin({QStringLiteral("backup"), m_flag, file}, {}), "an existing file is never overwritten");

    // The last character is replaced by "z", e.g. "a234abcd" gives "a234abcz". That is another
    // flag of the same length, since hex digits never include z.
    const QString other = m_flag.left(7) + QStringLiteral("z");
    // Dropped first, so the restore target does not exist.
    churchdb::dropChurch(m_server, m_settings, other);
    // Another church's dump: only with the flag said again.
    expectOneLineRefusal(admin({QStringLiteral("restore"), other, file}, {}), "another church's dump");
    // --confirm must name the target flag; naming the dump's own flag fails.
    EXPECT_TRUE(admin({QStringLiteral("restore"), other, file, QStringLiteral("--confirm"), m_flag}, {}).exitCode != 0);
    const AdminRun r = admin({QStringLiteral("restore"), other, file, QStringLiteral("--confirm"), other}, {});
    // With the target flag named again, the dump is restored under the other flag.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM `%1`.empresas WHERE nome_empresa = 'DO BACKUP'")
                                 .arg(m_settings.churchDatabase(other)))
                  .rows[0][0]
                  .toInt(),
              1);
    // The marker row and the single login came across with the dump.
    EXPECT_EQ(m_server.query(QStringLiteral("SELECT COUNT(*) FROM `%1`.users").arg(m_settings.churchDatabase(other))).rows[0][0].toInt(),
              1);
    // Removes the restored copy, because TearDown only drops m_flag's church.
    churchdb::dropChurch(m_server, m_settings, other);

    // A file holding a single statement that is not a backup, which restore must refuse.
    QFile bad(m_dir.filePath(QStringLiteral("ruim.sql")));
    bad.open(QIODevice::WriteOnly);
    bad.write("DROP DATABASE mysql;\n");
    bad.close();
    expectOneLineRefusal(admin({QStringLiteral("restore"), m_flag, bad.fileName()}, {}), "not a backup");
}

} // namespace

