/*
 * Runs every test headless, on Qt's offscreen platform with a private owner-only runtime
 * directory; Brazilian Portuguese is the default locale, so reports format numbers with commas, as
 * 66,7 %.
 */
#include "db/connection.h"

#include "ui/application.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    // Qt expects the runtime directory to be readable only by its owner.
    QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));

    // The database library is initialised before the application object is built.
    db::Connection::initLibrary();
    ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVELIO"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
