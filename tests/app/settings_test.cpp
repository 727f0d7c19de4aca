/*
 * Exercises Settings::load against small INI files written into a temporary folder with chosen
 * permissions. Most tests build their text by splicing lines into one valid base text, load it,
 * and check either the parsed fields and warnings or the message of the SettingsError thrown. The
 * write helper is the common path to disk, so those cases share the same file name and permission
 * setting before load reads them. Other tests cover where the file is looked for (locate, steered
 * through XDG_CONFIG_HOME, which two tests change and set back), the example shipped in the source
 * tree, and protectSecrets turning off core dumps for the process.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// Base text every case edits with QByteArray::replace, so each from-string used below must appear
// here exactly as written or the edit silently does nothing. It has no port= line, so the default
// port shows through. Its salt1 has eight letters before the dot and its salt2 keeps leading
// zeros; the refused cases shorten the letters, put a digit among them, or drop the zeros. It is
// eleven lines long, which fixes the line numbers the first-run test expects in its messages.
const char *validIni = "[server]\n"
                       "host=db.example\n"
                       "user=app\n"
                       "password=s3cr3t\n"
                       "prefix=igr_\n"
                       "[security]\n"
                       "salt1=AbcdEfgh.ijk\n"
                       "salt2=0042\n"
                       "initialPassword=123\n"
                       "[paths]\n"
                       "reports=/srv/ovelio/Report\n";

// Every call writes the same file name, ovelio.conf, truncating what was there, so tests that
// reuse one folder replace the previous file on each call. Permissions are set only after the file
// is closed, so a mode without write permission still lets the content in. The returned path is
// what load is given.
QString write(const QTemporaryDir &dir, const QByteArray &content, QFileDevice::Permissions perms)
{
    const QString file = dir.filePath(QStringLiteral("ovelio.conf"));
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    f.close();
    QFile::setPermissions(file, perms);
    return file;
}

// Owner read and write only: the mode under which the base text loads with no warnings. The
// permission test adds group or other bits to it and expects exactly one warning for any of them.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Loads the untouched base text and checks a field from each section, plus the values filled in
// for keys and sections the text leaves out.
TEST(Settings, ReadsEverySectionWithDefaults)
{
    QTemporaryDir dir;
    const Settings s = Settings::load(write(dir, validIni, ownerOnly));
    EXPECT_EQ(s.server.host, QLatin1String("db.example"));
    // 3306 comes from no line in the file: it is the port used when port= is absent.
    EXPECT_EQ(s.server.port, 3306u);
    EXPECT_EQ(s.server.password, QLatin1String("s3cr3t"));
    // churchDatabase joins the [server] prefix and the flag as typed: igr_ plus Sede1 gives
    // igr_Sede1.
    EXPECT_EQ(s.churchDatabase(QStringLiteral("Sede1")), QLatin1String("igr_Sede1"));
    EXPECT_EQ(s.security.salt1, QLatin1String("AbcdEfgh.ijk"));
    EXPECT_EQ(s.security.salt2, QLatin1String("0042"));
    EXPECT_EQ(s.paths.reports, QLatin1String("/srv/ovelio/Report"));
    EXPECT_TRUE(s.warnings.isEmpty());
    EXPECT_TRUE(s.modulosOcultos.isEmpty()); // hidden modules stay hidden
    // The base text has no [contact] section, so this address is the default one.
    EXPECT_EQ(s.contact.email, QLatin1String("contato@ovelio.com.br"));
    // The database name passed in is used as given, and with no church section for it the account
    // is the [server] user.
    const db::ConnectParams p = s.connectParams(QStringLiteral("igr_x"));
    EXPECT_EQ(p.database, QLatin1String("igr_x"));
    EXPECT_EQ(p.user, QLatin1String("app"));
}

// Appends a [menu] list of hidden modules and a [contact] section to the base text.
TEST(Settings, HiddenModulesAndContact)
{
    QTemporaryDir dir;
    const Settings s = Settings::load(write(dir,
                                            QByteArray(validIni) + "[menu]\nmodulosOcultos=EBD, Pastoral,Gabinete,SEDE\n"
                                                                   "[contact]\nemail=suporte@exemplo.org\nphone=(21) 5555-0000\n",
                                            ownerOnly));
    // The list is split at commas and trimmed (the blank before Pastoral goes), keeps the written
    // order, and leaves out the one unknown name.
    EXPECT_EQ(s.modulosOcultos, QStringList({"EBD", "Pastoral", "SEDE"}));
    ASSERT_EQ(s.warnings.size(), 1); // an unknown name is said, not ignored
    EXPECT_TRUE(s.warnings[0].contains(QLatin1String("\"Gabinete\""))) << s.warnings[0].toStdString();
    // The warning names the rejected entry and also lists the accepted names, so a close
    // misspelling can be seen next to the right one.
    EXPECT_TRUE(s.warnings[0].contains(QLatin1String("GabinetePastoral")));
    EXPECT_EQ(s.contact.email, QLatin1String("suporte@exemplo.org"));
    EXPECT_EQ(s.contact.phone, QLatin1String("(21) 5555-0000"));
}

// Each case swaps one line of the base text for a bad one and expects a SettingsError whose
// message names the key or section at fault.
TEST(Settings, RefusesMissingOrBadValuesWithAClearText)
{
    // from is replaced by to; says must appear in the message. Sections are refused for an odd
    // flag name ([igreja.a-b]) or a password without a user, and the admin hosts list is refused
    // for a quote in it. TLS is refused for an ssl value outside the known words, ssl=required
    // without ssl-ca, an ssl-ca file that does not exist, or ssl-cert without ssl-key;
    // /etc/hostname serves as a file that does exist. The port case also drops host=, yet the
    // message must still name port.
    const struct
    {
        const char *from;
        const char *to;
        const char *says;
    } cases[] = {
        {"salt1=AbcdEfgh.ijk", "salt1=Abcd.ijk", "salt1"},
        {"salt1=AbcdEfgh.ijk", "salt1=Abcd3fgh.ijk", "salt1"},
        {"salt2=0042", "salt2=42", "salt2"},
        {"initialPassword=123", "initialPassword=12a", "initialPassword"},
        {"prefix=igr_", "prefix=igr`; DROP", "prefix"},
        {"user=app", "user=", "user"},
        {"host=db.example", "port=99999", "port"},
        {"[paths]", "[igreja.a-b]\nuser=x\n[paths]", "igreja.a-b"},
        {"[paths]", "[igreja.Sede]\npassword=x\n[paths]", "igreja.Sede"},
        {"[paths]", "[admin]\nuser=adm\nhosts=localhost,10.0.0.%' OR 1\n[paths]", "hosts"},
        {"prefix=igr_", "prefix=igr_\nssl=sometimes", "[server] ssl deve"},
        {"prefix=igr_", "prefix=igr_\nssl=required", "ssl-ca"},
        {"prefix=igr_", "prefix=igr_\nssl-ca=/nonexistent/ca.pem", "/nonexistent/ca.pem"},
        {"prefix=igr_", "prefix=igr_\nssl-ca=/etc/hostname\nssl-cert=/etc/hostname", "ssl-key"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        // If from were not in the base text, ini would stay valid, load would succeed and the case
        // would be reported as accepted.
        const QByteArray ini = QByteArray(validIni).replace(c.from, c.to);
        try {
            // A case that loads adds a failure without leaving the loop, so every remaining case
            // still runs.
            Settings::load(write(dir, ini, ownerOnly));
            ADD_FAILURE() << "accepted " << c.to;
        } catch (const SettingsError &e) {
            // e.what() goes into the output so a wrong message can be read in the test log.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.what();
        }
    }
}

// A workstation of one church may hold only that church's account; the
// administration account is ovelio-admin's.
TEST(Settings, TheChurchAndAdministrationAccounts)
{
    // Builds a file with no [server] account: only one church's section and the [admin] section
    // supply users.
    QTemporaryDir dir;
    // Removing both lines means any account found for Sede1 can only come from its own section.
    const QByteArray ini = QByteArray(validIni).replace("user=app\npassword=s3cr3t\n", "")
        + "[igreja.Sede1]\nuser=igr_Sede1\npassword=daSede\n"
          "[admin]\nuser=adm\npassword=admPw\nhosts=localhost, 10.0.0.%\n";
    const Settings s = Settings::load(write(dir, ini, ownerOnly));
    // Holding only church and admin accounts is accepted without remark; the joined warnings show
    // up if one appears.
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join(u'|').toStdString();
    const db::ConnectParams sede = s.connectParams(QStringLiteral("igr_Sede1"));
    EXPECT_EQ(sede.user, QLatin1String("igr_Sede1"));
    EXPECT_EQ(sede.password, QLatin1String("daSede"));
    // Flags are names as typed: another case is another church, with [server]'s (none here).
    EXPECT_TRUE(s.connectParams(QStringLiteral("igr_sede1")).user.isEmpty());
    // adminParams takes its user and password from [admin] when that section exists.
    const db::ConnectParams adm = s.adminParams();
    EXPECT_EQ(adm.user, QLatin1String("adm"));
    EXPECT_EQ(adm.password, QLatin1String("admPw"));
    // hosts is split at commas and trimmed, as the [menu] list is.
    EXPECT_EQ(s.admin.hosts, QStringList({"localhost", "10.0.0.%"}));

    // Without [admin], ovelio-admin works as [server]'s account, on every host.
    const Settings plain = Settings::load(write(dir, validIni, ownerOnly));
    EXPECT_EQ(plain.adminParams().user, QLatin1String("app"));
    // With no [admin] hosts the list is the single MySQL wildcard host.
    EXPECT_EQ(plain.admin.hosts, QStringList({"%"}));
    // Neither [server] user nor a church's: refused.
    EXPECT_THROW(Settings::load(write(dir, QByteArray(validIni).replace("user=app\n", ""), ownerOnly)), SettingsError);
}

// A CA makes TLS required unless switched off by name.
TEST(Settings, TlsIsRequiredWhenACertificateAuthorityIsGiven)
{
    // Checks that giving a CA file turns on required TLS, and which kinds of link produce the
    // semTls notice.
    QTemporaryDir dir;
    // An empty ca.pem is enough: the refused cases show that ssl-ca must name a file that exists,
    // not one with valid content.
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    // The temporary QFile creates the file and closes it when the statement ends.
    QFile(ca).open(QIODevice::WriteOnly);
    // encodeName gives the path bytes in the local file-name encoding, as the file will hold them.
    const QByteArray withCa = QByteArray(validIni).replace("prefix=igr_", "prefix=igr_\nssl-ca=" + QFile::encodeName(ca));
    const db::ConnectParams p = Settings::load(write(dir, withCa, ownerOnly)).connectParams(QStringLiteral("igr_x"));
    EXPECT_TRUE(p.sslRequired);
    EXPECT_EQ(p.sslCa, ca);
    // ssl=disabled wins over the CA: the same file with that line added no longer requires TLS.
    EXPECT_FALSE(Settings::load(write(dir, QByteArray(withCa).replace("prefix=igr_", "prefix=igr_\nssl=disabled"), ownerOnly)).server.sslRequired);
    // With no CA and no ssl line, TLS is not required.
    EXPECT_FALSE(Settings::load(write(dir, validIni, ownerOnly)).server.sslRequired);
    // Another machine over TCP without TLS is said; a protected or local link is not.
    const struct
    {
        const char *what;
        QByteArray ini;
        bool said;
    } links[] = {{"another machine, no ssl-ca", validIni, true},
                 {"another machine, ssl=disabled", QByteArray(withCa).replace("prefix=igr_", "prefix=igr_\nssl=disabled"), true},
                 {"another machine, TLS", withCa, false},
                 {"a cluster with one node elsewhere", QByteArray(validIni).replace("host=db.example", "host=127.0.0.1:3306,db2.example"), true},
                 {"this machine", QByteArray(validIni).replace("host=db.example", "host=127.0.0.1"), false},
                 {"a socket", QByteArray(validIni).replace("host=db.example", "host=db.example\nsocket=/run/mysqld/mysqld.sock"), false}};
    for (const auto &l : links) {
        SCOPED_TRACE(l.what);
        // An empty semTls means there is nothing to report; the load also rewrites the one file in
        // dir for each case.
        const QString said = Settings::load(write(dir, l.ini, ownerOnly)).semTls;
        EXPECT_EQ(!said.isEmpty(), l.said) << said.toStdString();
        if (l.said) {
            // The Portuguese phrase says the link is not protected by TLS; every notice must carry
            // it.
            EXPECT_TRUE(said.contains(QStringLiteral("não é protegida por TLS"))) << said.toStdString();
        }
    }
}

// host= a cluster's nodes, in order; a node without a port takes port=.
TEST(Settings, AClustersNodesInTheHostKey)
{
    // Each case replaces the host line and adds port=3310 right after it, so any node written
    // without its own port takes 3310.
    QTemporaryDir dir;
    // nodes is the expected list of host:port pairs joined by spaces, "-" when the value is one
    // server (the node list stays empty), or "!" when load must throw. first is the host and port
    // that connectParams reports. In the three-node case only the last node lacks a port and gets
    // 3310. In the bracketed case the brackets go and db2 gets 3310. Refused are an out-of-range
    // port, an empty item between commas and a port that is not a number.
    const struct
    {
        const char *host;
        const char *nodes; // "host:port ..." or "-" for one server; "!" refused
        const char *first;
    } cases[] = {
        {"db.example", "-", "db.example:3310"},
        {"db.example:3307", "-", "db.example:3307"},
        {"10.0.0.1:3306,10.0.0.2:3306, 10.0.0.3", "10.0.0.1:3306 10.0.0.2:3306 10.0.0.3:3310", "10.0.0.1:3306"},
        {"[::1]:3306,db2", "::1:3306 db2:3310", "::1:3306"},
        {"a:99999,b", "!", ""},
        {"a,,b", "!", ""},
        {"a:b,c", "!", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        const QByteArray ini = QByteArray(validIni).replace("host=db.example", QByteArray("host=") + c.host + "\nport=3310");
        // Refused cases are checked for the throw alone and skip the node comparison.
        if (QByteArray(c.nodes) == "!") {
            EXPECT_THROW(Settings::load(write(dir, ini, ownerOnly)), SettingsError);
            continue;
        }
        // connectParams needs a database name only to build the params; any name will do here.
        const db::ConnectParams p = Settings::load(write(dir, ini, ownerOnly)).connectParams(QStringLiteral("igr_x"));
        QStringList nodes;
        for (const db::ConnectParams::Node &n : p.nodes)
            nodes << QStringLiteral("%1:%2").arg(n.host).arg(n.port);
        EXPECT_EQ(nodes.isEmpty() ? QStringLiteral("-") : nodes.join(u' '), QLatin1String(c.nodes));
        // host and port are the first node; for one server a port written in host= wins over
        // port=, so the second case gives 3307, not 3310.
        EXPECT_EQ(QStringLiteral("%1:%2").arg(p.host).arg(p.port), QLatin1String(c.first));
    }
}

// A path to a file that does not exist throws rather than giving default settings.
TEST(Settings, MissingFileIsAnError)
{
    QTemporaryDir dir;
    EXPECT_THROW(Settings::load(dir.filePath(QStringLiteral("none.conf"))), SettingsError);
}

// What a first run without a proper file says: the files looked for, or the
// file, and what is wrong in it (the key and its line).
TEST(Settings, AFirstRunSaysWhatIsMissingOrWrongAndWhere)
{
    // Each case must make load throw, and the message must hold every listed piece and never the
    // base text's password.
    QTemporaryDir dir;
    // XDG_CONFIG_HOME is pointed at a folder that does not exist, so the per-user lookup finds
    // nothing; the saved value is put back at the end.
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));
    // If the system-wide file existed, the no-file case would load it instead of failing, so the
    // test stops here.
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/etc/ovelio/ovelio.conf")))
        << "this machine has /etc/ovelio/ovelio.conf: the first run cannot be tried here";

    // A folder with a .conf name exists but cannot be read as a file.
    const QString folder = dir.filePath(QStringLiteral("a-folder.conf"));
    QDir().mkpath(folder);
    // Kept in a variable so the bad-salt case can refer to it.
    QByteArray badSalt = QByteArray(validIni).replace("salt1=AbcdEfgh.ijk", "salt1=Abcd.ijk");
    // file is the path given to load, empty for none; content, when not empty, is written to
    // ovelio.conf in dir just before the load; says lists the pieces the message must hold.
    struct Case
    {
        const char *what;
        QString file; // empty: none given
        QByteArray content;
        QStringList says;
    };
    std::vector<Case> cases = {
        {"no file at all", {}, {},
         {dir.filePath(QStringLiteral("empty/ovelio/ovelio.conf")), QStringLiteral("/etc/ovelio/ovelio.conf"),
          QStringLiteral("não encontrado"), QStringLiteral("--config"), QStringLiteral("ovelio.conf.example")}},
        {"the given file is missing", dir.filePath(QStringLiteral("none.conf")), {},
         {dir.filePath(QStringLiteral("none.conf")), QStringLiteral("não existe")}},
        {"a folder instead of a file", folder, {}, {folder, QStringLiteral("Não foi possível ler")}},
        {"a line without =", dir.filePath(QStringLiteral("ovelio.conf")), QByteArray(validIni) + "just words\n",
         {QStringLiteral("mal formado"), QStringLiteral("linha 12")}},
        {"an open quote", dir.filePath(QStringLiteral("ovelio.conf")), QByteArray(validIni).replace("user=app", "user=\"app"),
         {QStringLiteral("linha 3"), QStringLiteral("aspas")}},
        {"a bad salt", dir.filePath(QStringLiteral("ovelio.conf")), badSalt,
         {QStringLiteral("linha 7"), QStringLiteral("[security] salt1"), QStringLiteral("8 letras")}},
        {"a missing key", dir.filePath(QStringLiteral("ovelio.conf")), QByteArray(validIni).replace("salt2=0042\n", ""),
         {QStringLiteral("[security] salt2")}},
    };
    // A file its reader may not open (root opens any, so only for others).
    const QString locked = dir.filePath(QStringLiteral("locked.conf"));
    // root can read any file whatever its mode, so the unreadable-file case is only added for
    // other users.
    if (geteuid() != 0) {
        // The file is written under its usual name and renamed, so later writes to ovelio.conf do
        // not touch it; an empty mode then removes every permission.
        write(dir, validIni, ownerOnly);
        QFile::rename(dir.filePath(QStringLiteral("ovelio.conf")), locked);
        QFile::setPermissions(locked, {});
        cases.push_back({"a file without read permission", locked, {}, {locked, QStringLiteral("Não foi possível ler")}});
    }
    for (const auto &c : cases) {
        // Cases without content load whatever their path holds: nothing, a folder or the locked
        // file.
        if (!c.content.isEmpty())
            write(dir, c.content, ownerOnly);
        try {
            Settings::load(c.file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SettingsError &e) {
            for (const QString &part : c.says)
                EXPECT_TRUE(e.message().contains(part)) << c.what << ": " << e.what() << " lacks " << part.toStdString();
            // Whatever went wrong, the message never quotes the base text's password.
            EXPECT_FALSE(e.message().contains(QLatin1String("s3cr3t"))) << c.what;
        }
    }
    qputenv("XDG_CONFIG_HOME", savedHome);
}

// The example shipped with the package reads, and asks first for what each
// church must choose for itself: the salts.
TEST(Settings, TheShippedExampleAsksForTheSalts)
{
    // OVELIO_SOURCE_DIR is a path given at build time, so the example is read from the source
    // tree, not from an installed copy.
    const QString example = QStringLiteral(OVELIO_SOURCE_DIR "/packaging/ovelio.conf.example");
    // Loaded as it is, the example must be refused, and the first thing named must be salt1
    // together with the line it sits on.
    try {
        Settings::load(example);
        ADD_FAILURE() << "the example was taken as it is";
    } catch (const SettingsError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("[security] salt1"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String(", linha "))) << e.what();
    }
    QFile f(example);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    // The blanks are filled by replacing "salt1=" and "salt2=" each followed by two spaces; if the
    // example changes that spacing the replace does nothing and this load throws.
    const Settings s = Settings::load(write(dir,
                                            f.readAll()
                                                .replace("salt1=  ", "salt1=AbcdEfgh.ijk")
                                                .replace("salt2=  ", "salt2=1234"),
                                            ownerOnly));
    // With the salts given, the rest of the example loads with its [server] and [backup] users and
    // no warnings.
    EXPECT_EQ(s.server.user, QLatin1String("ovelio"));
    EXPECT_EQ(s.backup.user, QLatin1String("ovelio_bkp"));
    EXPECT_TRUE(s.modulosOcultos.isEmpty());
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join(u'|').toStdString();
}

TEST(Settings, WarnsWhenOthersCanReadOrChangeTheSecrets)
{
    // extra is added to ownerOnly; warns says whether exactly one warning is expected. Read or
    // write for group or others each warns, and group and other read together still give one
    // warning, not two.
    const struct
    {
        QFileDevice::Permissions extra;
        bool warns;
    } cases[] = {
        {{}, false},
        {QFileDevice::ReadOther | QFileDevice::ReadGroup, true},
        {QFileDevice::ReadGroup, true},
        {QFileDevice::WriteGroup, true},
        {QFileDevice::WriteOther, true},
    };
    // Each case uses its own folder, so the modes of earlier cases do not carry over.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const Settings s = Settings::load(write(dir, validIni, ownerOnly | c.extra));
        ASSERT_EQ(s.warnings.size(), c.warns ? 1 : 0) << int(c.extra);
        if (c.warns) {
            // The warning about the file's mode does not quote the password it protects.
            EXPECT_FALSE(s.warnings.first().contains(QLatin1String("s3cr3t")));
        }
    }
}

// Each case swaps the password line and checks the value read. A comma or a semicolon inside a
// value is kept; a semicolon after blanks starts a comment, and the blanks before it go. Quotes
// keep blanks and semicolons, and inside them a backslash escapes a quote or a backslash. Outside
// quotes a backslash is kept as it stands. An empty value is allowed.
TEST(Settings, ValuesAreReadAsWritten)
{
    const struct
    {
        const char *line;
        const char *password;
    } cases[] = {
        {"password=abc,def", "abc,def"},
        {"password=a;b#c", "a;b#c"},
        {"password=abc   ; a comment", "abc"},
        {"password=\"  two ; blanks \"  ; comment", "  two ; blanks "},
        {"password=\"say \\\"hi\\\" \\\\ ok\"", "say \"hi\" \\ ok"},
        {"password=p\\x", "p\\x"},
        {"password=", ""},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QByteArray ini = QByteArray(validIni).replace("password=s3cr3t", c.line);
        const Settings s = Settings::load(write(dir, ini, ownerOnly));
        EXPECT_EQ(s.server.password, QString::fromUtf8(c.password)) << c.line;
    }
    // After the loop: timeouts put in [server] reach the connect params.
    QTemporaryDir dir;
    const Settings s = Settings::load(
        write(dir, QByteArray(validIni).replace("[security]", "readTimeout=30\nwriteTimeout=15\n[security]"), ownerOnly));
    // connectParams is called with no database name here, so the timeouts do not depend on one.
    const db::ConnectParams p = s.connectParams();
    EXPECT_EQ(p.readTimeout, 30u);
    EXPECT_EQ(p.writeTimeout, 15u);
    // A zero timeout is refused.
    EXPECT_THROW(Settings::load(write(dir, QByteArray(validIni).replace("[security]", "readTimeout=0\n[security]"),
                                      ownerOnly)),
                 SettingsError);
    // A quote still open at the end of the file is refused, even though the key is appended after
    // the [paths] section.
    EXPECT_THROW(Settings::load(write(dir, QByteArray(validIni) + "password=\"open\n", ownerOnly)), SettingsError);
}

// Builds the per-user layout (folder/ovelio/ovelio.conf), points XDG_CONFIG_HOME at the folder,
// and restores the variable at the end.
TEST(Settings, FindsTheFileInTheUserConfigFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("ovelio"));
    QFile f(dir.filePath(QStringLiteral("ovelio/ovelio.conf")));
    f.open(QIODevice::WriteOnly);
    f.write(validIni);
    f.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // With no argument, locate returns the file found under the per-user folder.
    EXPECT_EQ(Settings::locate(), f.fileName());
    // A path given to locate comes back unchanged, without any check that it exists.
    EXPECT_EQ(Settings::locate(QStringLiteral("/other.conf")), QLatin1String("/other.conf"));
    qputenv("XDG_CONFIG_HOME", saved);
}

// protectSecrets affects the whole test process from here on, not just this test.
TEST(Settings, TheProcessKeepsItsSecretsOutOfCoreDumps)
{
    protectSecrets();
    // prctl with PR_GET_DUMPABLE returns 0 once the process may no longer write core dumps.
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
}

} // namespace
