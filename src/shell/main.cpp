#include "shell/login.h"
#include "app/settings.h"
#include "app/splashScream.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

// --version and --help answer on the terminal, without a display.
bool answeredOnTheTerminal(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version" || a == "-v") {
            std::cout << "ovelio " << OVELIO_FULL_VERSION << '\n';
            return true;
        }
        if (a == "--help" || a == "-h") {
            std::cout << "uso: ovelio [--config ARQUIVO]\n"
                         "OVELIO, administração de igrejas: membros, dízimos, ofertas, despesas e patrimônio.\n\n"
                         "  --config ARQUIVO  o arquivo de configuração (sem ele: $XDG_CONFIG_HOME/ovelio/ovelio.conf,\n"
                         "                    depois /etc/ovelio/ovelio.conf; veja /usr/share/doc/ovelio/ovelio.conf.example)\n"
                         "  --version, -v     mostra a versão e sai\n"
                         "  --help, -h        mostra esta ajuda e sai\n";
            return true;
        }
    }
    return false;
}

// Whether a graphical session is there to open the windows on. Qt would abort
// without one; a person at a terminal or over ssh is told what is needed.
bool displayReachable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc…: no display needed
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty() && !platform.startsWith("xcb"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    // ":N", ":N.S" or "unix:N": a local X server listens on its socket.
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray host = display.left(colon);
    if (colon < 0 || !(host.isEmpty() || host == "unix"))
        return true; // a remote one is Qt's to reach
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return true;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (size_t(path.size()) + offset >= sizeof address.sun_path) {
            ::close(fd);
            return true;
        }
        memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address),
                                  socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size())))
            == 0;
        ::close(fd);
        if (ok)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredOnTheTerminal(argc, argv))
        return 0;
    // No core dump of this process may hold the server's password.
    protectSecrets();
    // The program speaks Portuguese whatever the environment says (file
    // dialogs, dates in them, standard buttons), where the system has the locale.
    if (!qEnvironmentVariable("LANG").startsWith(QLatin1String("pt_BR"))) {
        const char *saved = setlocale(LC_ALL, nullptr);
        const std::string previous = saved ? saved : "C";
        if (setlocale(LC_ALL, "pt_BR.UTF-8")) {
            qputenv("LC_ALL", "pt_BR.UTF-8");
            qputenv("LANGUAGE", "pt_BR:pt");
        }
        setlocale(LC_ALL, previous.c_str());
    }
    if (!displayReachable()) {
        std::cerr << "ovelio: o programa precisa de uma sessão gráfica e não encontrou nenhuma"
                  << (qEnvironmentVariableIsEmpty("DISPLAY") ? std::string(" (DISPLAY não está definido)")
                                                             : " (DISPLAY=" + qgetenv("DISPLAY").toStdString()
                                                                   + " não responde)")
                  << ".\nAbra-o na área de trabalho, ou por ssh com \"ssh -X\".\n";
        return 1;
    }
    db::Connection::initLibrary();
    ui::Application app(argc, argv);
    if (qEnvironmentVariable("OVELIO_MESSAGES") == QLatin1String("stderr"))
        ui::answerMessagesOnStandardError();
    QApplication::setApplicationName(QStringLiteral("OVELIO"));
    QApplication::setApplicationVersion(QStringLiteral(OVELIO_VERSION));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QString configFile;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--config"));
    if (at >= 0 && at + 1 < args.size())
        configFile = args.at(at + 1);
    try {
        setAppSettings(Settings::load(configFile));
    } catch (const SettingsError &e) {
        ui::errorBox(e.message());
        return 1;
    }
    for (const QString &warning : appSettings().warnings)
        ui::showMessage(warning);
    if (!appSettings().semTls.isEmpty()) // also in the sign-in window
        std::cerr << "ovelio: " << appSettings().semTls.toStdString() << std::endl;

    fmSplash = new TfmSplash;
    ui::showModal(fmSplash);
    delete fmSplash;
    fmSplash = nullptr;

    // The main window first: it is the main form, and it touches no data module while it is made.
    fm_login = new Tfm_login;
    QObject modules;
    createDataModules(&modules);
    fm_login->show();
    const int status = QApplication::exec();
    delete fm_login;
    return status;
}
