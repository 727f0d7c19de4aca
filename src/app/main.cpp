/*
 * Starts the application: the database client library is set up before the Qt application exists,
 * then the names, the Brazilian Portuguese locale and Qt's own translations are installed.
 * Settings are loaded from an optional --config path, a modal splash is shown and discarded, and
 * the login window runs the event loop with the data modules alive beside it.
 */
#include "app/login.h"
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

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVELIO"));
    QApplication::setApplicationVersion(QStringLiteral(OVELIO_VERSION));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The translator lives in main's scope, so it stays installed for the whole event loop.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QString configFile;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--config"));
    // --config as the last argument, with no value after it, leaves the path empty.
    if (at >= 0 && at + 1 < args.size())
        configFile = args.at(at + 1);
    try {
        // A settings error ends the program with status 1 after its message.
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
