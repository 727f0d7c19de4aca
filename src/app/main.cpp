#include "app/settings.h"
#include "db/connection.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVELIO"));
    QApplication::setApplicationVersion(QStringLiteral(OVELIO_VERSION));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QString configFile;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--config"));
    if (at >= 0 && at + 1 < args.size())
        configFile = args.at(at + 1);
    try {
        setAppSettings(Settings::load(configFile));
    } catch (const SettingsError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("OVELIO"), e.message());
        return 1;
    }
    for (const QString &warning : appSettings().warnings)
        QMessageBox::warning(nullptr, QStringLiteral("OVELIO"), warning);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("OVELIO"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
