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
#include <string>

int main(int argc, char *argv[])
{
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
    db::Connection::initLibrary();
    ui::Application app(argc, argv);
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
