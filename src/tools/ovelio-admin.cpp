// ovelio-admin: prepares church databases on the server of a settings file.
//
//   ovelio-admin [--config FILE] create-church FLAG
//   ovelio-admin [--config FILE] set-password FLAG LOGIN
//   ovelio-admin [--config FILE] upgrade-church FLAG|--all
//
// The password is read from the first line of standard input, never from the
// command line.

#include "app/churchdb.h"
#include "app/settings.h"
#include "db/connection.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

int usage()
{
    std::cerr << "uso: ovelio-admin [--config ARQUIVO] create-church FLAG\n"
                 "     ovelio-admin [--config ARQUIVO] set-password FLAG LOGIN\n"
                 "     ovelio-admin [--config ARQUIVO] upgrade-church FLAG|--all\n"
                 "A senha é lida da primeira linha da entrada padrão.\n";
    return exitUsage;
}

int failure(const QString &text)
{
    std::cerr << "ovelio-admin: " << text.simplified().toStdString() << '\n';
    return exitFailure;
}

// First line of standard input, without echo when a person types it.
QString readPassword()
{
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::cerr << "Senha: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// upgrade-church FLAG, or every church of the prefix with --all.
int upgradeChurches(const QString &configFile, const QString &flag)
{
    try {
        const Settings settings = Settings::load(configFile);
        for (const QString &warning : settings.warnings)
            std::cerr << "ovelio-admin: aviso: " << warning.toStdString() << '\n';
        if (flag != QLatin1String("--all") && !churchdb::validFlag(flag))
            return failure(QStringLiteral("flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));
        db::Connection server;
        server.connect(settings.connectParams());
        const QStringList flags =
            flag == QLatin1String("--all") ? churchdb::churchFlags(server, settings) : QStringList{flag};
        for (const QString &f : flags) {
            const int from = churchdb::upgradeChurch(server, settings, f);
            std::cout << settings.churchDatabase(f).toStdString() << ": versão " << from;
            if (from == churchdb::currentSchemaVersion)
                std::cout << " (já atualizada)\n";
            else
                std::cout << " -> " << churchdb::currentSchemaVersion << '\n';
        }
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // No core dump of this process may hold the server's password.
    protectSecrets();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString configFile;
    const qsizetype at = args.indexOf(QStringLiteral("--config"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return usage();
        configFile = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    const bool create = command == QLatin1String("create-church") && args.size() == 1;
    const bool setPassword = command == QLatin1String("set-password") && args.size() == 2;
    const bool upgrade = command == QLatin1String("upgrade-church") && args.size() == 1;
    if (!create && !setPassword && !upgrade)
        return usage();

    const QString flag = args.at(0);
    if (upgrade)
        return upgradeChurches(configFile, flag);
    if (!churchdb::validFlag(flag))
        return failure(QStringLiteral("flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));

    try {
        const Settings settings = Settings::load(configFile);
        for (const QString &warning : settings.warnings)
            std::cerr << "ovelio-admin: aviso: " << warning.toStdString() << '\n';

        const QString password = readPassword();
        if (password.isEmpty())
            return failure(QStringLiteral("nenhuma senha na entrada padrão."));

        db::Connection server;
        server.connect(settings.connectParams());
        if (create) {
            churchdb::createChurch(server, settings, flag, password);
            std::cout << "Igreja criada: " << settings.churchDatabase(flag).toStdString()
                      << " (usuário INICIAL)\n";
        } else {
            churchdb::setPassword(server, settings, flag, args.at(1), password);
            std::cout << "Senha de " << args.at(1).toStdString() << " alterada em "
                      << settings.churchDatabase(flag).toStdString() << '\n';
        }
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}
