#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// scripts/run's virtual display: started only when it is really ours.

namespace {

struct Started
{
    int code = -1;
    QString out;
    QString err;
};

// Sources the script and starts a display from `first` on; the display is
// stopped again at once.
Started startDisplay(int first, const QString &auth)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVELIO_FIRST_DISPLAY"), QString::number(first));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral(". \"$0/scripts/virtual-display.sh\"; start_virtual_display \"$1\"; rc=$?; "
                            "echo \"rc=$rc display=$DISPLAY\"; [ -z \"$xvfb\" ] || { kill \"$xvfb\"; wait \"$xvfb\"; }; "
                            "exit 0"),
             QStringLiteral(OVELIO_SOURCE_DIR), auth});
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError())};
}

bool xvfbOn(int n)
{
    QProcess p;
    p.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^Xvfb :%1 ").arg(n)});
    p.waitForFinished(5000);
    return p.exitCode() == 0;
}

// A display whose socket another server holds out of our sight (an abstract
// socket of another mount namespace looks just so): refused, and our server
// stopped. Once it is free, it starts.
TEST(VirtualDisplay, ADisplayTakenOutOfSightIsRefusedAndAFreeOneStarts)
{
    QTemporaryDir dir;
    int n = 400 + int(QRandomGenerator::global()->bounded(500));
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        ++n;
    const int squatter = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(squatter, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
    memcpy(address.sun_path + 1, name.constData(), size_t(name.size())); // sun_path[0] = 0: abstract
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);

    const Started taken = startDisplay(n, dir.filePath(QStringLiteral("xvfb.auth")));
    EXPECT_EQ(taken.out, QStringLiteral("rc=1 display=")) << taken.err.toStdString();
    EXPECT_TRUE(taken.err.contains(QStringLiteral("the virtual display :%1 could not be started").arg(n))) << taken.err.toStdString();
    EXPECT_FALSE(xvfbOn(n));
    ::close(squatter);

    const Started free = startDisplay(n, dir.filePath(QStringLiteral("xvfb.auth")));
    EXPECT_EQ(free.out, QStringLiteral("rc=0 display=:%1").arg(n)) << free.err.toStdString();
    EXPECT_FALSE(xvfbOn(n));
}

} // namespace
