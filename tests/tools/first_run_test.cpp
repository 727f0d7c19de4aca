/*
 * Starts the built program and ovelio-admin as child processes, each with a configuration folder
 * of the test's own, and checks what each prints and the status it exits with. start() builds the
 * environment every case shares, runs the program to its end or up to a minute, and returns its
 * exit code with both outputs. Each test runs a table of cases through it and looks for the
 * Portuguese messages expected in those outputs.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program and ovelio-admin started as a person starts them the first time:
// without a settings file, with a wrong one, or to ask their version.
namespace {

// What one run left behind. exitCode stays -1 when the process crashed or ran past the time limit,
// so neither can pass for a real exit code.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// XDG_CONFIG_HOME sends the lookup of the per-user settings file to configHome instead of the home
// of whoever runs the tests. base lets a test pass an environment it has already prepared.
ProgramRun start(const char *program, const QStringList &args, const QString &configHome,
                 const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // The offscreen platform is used unless the caller chose one, so the programs need no display;
    // the display test sets xcb itself to reach the no-display messages.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Messages are written to standard error instead of shown, and standard error is what the
    // tests read.
    env.insert(QStringLiteral("OVELIO_MESSAGES"), QStringLiteral("stderr"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromLatin1(program), args);
    // Closing standard input gives a program that reads it end of file at once, instead of leaving
    // it waiting until the time limit.
    p.closeWriteChannel();
    // After a minute the process is killed and an empty run with exit code -1 is returned.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // An exit code only means something after a normal exit; a crash is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(FirstRun, BothProgramsSayWhatIsMissingOrWrongAndExit)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("config"));
    const QString badSalt = dir.filePath(QStringLiteral("bad.conf"));
    {
        QFile f(badSalt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[server]\nhost=localhost\nuser=ovelio\nprefix=igreja_\n\n[security]\n"
                "salt1=curto\nsalt2=1234\ninitialPassword=123\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Each case holds the --config arguments (none means the default places are searched) and the
    // pieces of text both programs must print.
    const struct
    {
        const char *what;
        QStringList config;
        QStringList says;
    } cases[] = {
        {"no settings file", {},
         {QStringLiteral("não encontrado"), home + QStringLiteral("/ovelio/ovelio.conf"),
          QStringLiteral("/etc/ovelio/ovelio.conf")}},
        {"a bad salt", {QStringLiteral("--config"), badSalt},
         {badSalt, QStringLiteral("linha 7"), QStringLiteral("[security] salt1")}},
        {"a folder for a file", {QStringLiteral("--config"), dir.path()}, {QStringLiteral("Não foi possível ler")}},
    };
    // For a missing file, both programs must name both places they searched: the one under
    // configHome and the one in /etc.
    for (const auto &c : cases) {
        // The program shows one message (here on standard error) and ends.
        const ProgramRun program = start(OVELIO_PROGRAM_PATH, c.config, home);
        EXPECT_EQ(program.exitCode, 1) << c.what << ": " << program.err.toStdString();
        // Exactly one "OVELIO: " means a single message was shown, not a chain of them.
        EXPECT_EQ(program.err.count(QLatin1String("OVELIO: ")), 1) << c.what << ": " << program.err.toStdString();
        // ovelio-admin says the same on standard error, one line, and fails.
        const ProgramRun admin = start(OVELIO_ADMIN_PATH, c.config + QStringList{QStringLiteral("create-church"), QStringLiteral("x")},
                                home);
        EXPECT_NE(admin.exitCode, 0) << c.what;
        // No newline left after trimming means standard error held exactly one line.
        EXPECT_EQ(admin.err.trimmed().count(u'\n'), 0) << c.what << ": " << admin.err.toStdString();
        // Nothing on standard output: the error goes only to standard error.
        EXPECT_TRUE(admin.out.isEmpty()) << c.what;
        for (const QString &part : c.says) {
            EXPECT_TRUE(program.err.contains(part)) << c.what << ": " << program.err.toStdString() << " lacks "
                                                    << part.toStdString();
            EXPECT_TRUE(admin.err.contains(part)) << c.what << ": " << admin.err.toStdString() << " lacks "
                                                  << part.toStdString();
        }
    }
}

TEST(FirstRun, VersionAndHelpAnswerWithoutSettingsOrDisplay)
{
    QTemporaryDir dir;
    for (const char *program : {OVELIO_PROGRAM_PATH, OVELIO_ADMIN_PATH}) {
        // The last path component, e.g. ".../bin/ovelio-admin" gives "ovelio-admin", which is the
        // word the version line must start with.
        const QString name = QString::fromLatin1(program).section(u'/', -1);
        const ProgramRun version = start(program, {QStringLiteral("--version")}, dir.path());
        EXPECT_EQ(version.exitCode, 0) << program;
        // The expected line is the name, a space, the build's full version and one newline, with
        // nothing else.
        EXPECT_EQ(version.out, name + QStringLiteral(" " OVELIO_FULL_VERSION "\n")) << program;
        const ProgramRun help = start(program, {QStringLiteral("--help")}, dir.path());
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_TRUE(help.out.contains(QLatin1String("--config ARQUIVO"))) << program << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QLatin1String("--version"))) << program;
        // Help is written to standard output only.
        EXPECT_TRUE(help.err.isEmpty()) << program << help.err.toStdString();
    }
}

// Started from a terminal or over ssh without a display: told in Portuguese,
// exit status 1, never Qt's abort.
TEST(FirstRun, WithoutADisplayTheProgramSaysWhatItNeeds)
{
    QTemporaryDir dir;
    const struct
    {
        const char *display;
        const char *says;
    } cases[] = {{"", "DISPLAY não está definido"}, {":987", "DISPLAY=:987 não responde"}};
    for (const auto &c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every variable that could name a platform or a display is removed first, so the session
        // of the machine running the tests cannot satisfy the program.
        for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // An empty display string leaves DISPLAY unset; otherwise it is set to a display number
        // the test expects no server to answer.
        if (*c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        // xcb forces the X11 platform, so the program must check the display itself instead of
        // falling back to offscreen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const ProgramRun r = start(OVELIO_PROGRAM_PATH, {}, dir.path(), env);
        // Exit status 1 is the program's own refusal, not the status an abort would leave.
        EXPECT_EQ(r.exitCode, 1) << c.display << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("ovelio: o programa precisa de uma sessão gráfica"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
}

} // namespace
