// ovelio-admin: prepares church databases on the server of a settings file.
//
//   ovelio-admin [--config FILE] create-church FLAG
//   ovelio-admin [--config FILE] set-password FLAG LOGIN
//   ovelio-admin [--config FILE] upgrade-church FLAG|--all
//   ovelio-admin [--config FILE] backup FLAG [FILE]
//   ovelio-admin [--config FILE] restore FLAG FILE [--confirm FLAG]
//   ovelio-admin [--config FILE] church-account FLAG
//   ovelio-admin [--config FILE] backup-account FLAG
//   ovelio-admin [--config FILE] grants
//   ovelio-admin [--config FILE] hq-account
//   ovelio-admin [--config FILE] verify-audit FLAG
//
// It connects with the administration account ([admin]). The password is read
// from the first line of standard input, never from the command line.

#include "backup/backup.h"
#include "church/churchdb.h"
#include "app/settings.h"
#include "db/connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char *const usageText = "uso: ovelio-admin [--config ARQUIVO] create-church FLAG\n"
                                "     ovelio-admin [--config ARQUIVO] set-password FLAG LOGIN\n"
                 "     ovelio-admin [--config ARQUIVO] upgrade-church FLAG|--all\n"
                 "     ovelio-admin [--config ARQUIVO] backup FLAG [ARQUIVO]\n"
                 "     ovelio-admin [--config ARQUIVO] restore FLAG ARQUIVO [--confirm FLAG]\n"
                 "     ovelio-admin [--config ARQUIVO] church-account FLAG\n"
                 "     ovelio-admin [--config ARQUIVO] backup-account FLAG\n"
                 "     ovelio-admin [--config ARQUIVO] grants\n"
                 "     ovelio-admin [--config ARQUIVO] hq-account\n"
                 "     ovelio-admin [--config ARQUIVO] verify-audit FLAG\n"
                 "     ovelio-admin --version | --help\n"
                 "A senha é lida da primeira linha da entrada padrão.\n";

int usage()
{
    std::cerr << usageText;
    return exitUsage;
}

// An account's section of the settings file, on standard output only (it
// holds the password).
void printSection(const QString &section, const churchdb::ChurchAccount &account)
{
    std::cout << '[' << section.toStdString() << "]\n"
              << "user=" << account.user.toStdString() << '\n'
              << "password=" << account.password.toStdString() << '\n';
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

// The settings, with their warnings said; a file without [admin] works with
// [server]'s account, as before that section existed, and is told so.
Settings loadSettings(const QString &configFile)
{
    const Settings settings = Settings::load(configFile);
    for (const QString &warning : settings.warnings)
        std::cerr << "ovelio-admin: aviso: " << warning.toStdString() << '\n';
    if (settings.admin.user.isEmpty())
        std::cerr << "ovelio-admin: aviso: " << settings.file.toStdString()
                  << " não tem a seção [admin]: usando a conta de [server], que assim precisa de direitos de "
                     "administração. Veja \"Servidor\" no README.\n";
    return settings;
}

// upgrade-church FLAG, or every church of the prefix with --all.
int upgradeChurches(const QString &configFile, const QString &flag)
{
    try {
        const Settings settings = loadSettings(configFile);
        if (flag != QLatin1String("--all") && !churchdb::validFlag(flag))
            return failure(QStringLiteral("flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));
        db::Connection server;
        server.connect(settings.adminParams());
        const QStringList flags =
            flag == QLatin1String("--all") ? churchdb::churchFlags(server, settings) : QStringList{flag};
        for (const QString &f : flags) {
            QStringList problems;
            const int from = churchdb::upgradeChurch(server, settings, f, &problems);
            std::cout << settings.churchDatabase(f).toStdString() << ": versão " << from;
            if (from == churchdb::currentSchemaVersion)
                std::cout << " (já atualizada)\n";
            else
                std::cout << " -> " << churchdb::currentSchemaVersion << '\n';
            // Kept as they are: a person decides what each should have been.
            for (const QString &problem : std::as_const(problems))
                std::cout << "  a conferir: " << problem.toStdString() << '\n';
        }
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}

// backup FLAG [FILE] and restore FLAG FILE, through the program's own code.
int copyChurch(const QString &configFile, bool restore, const QString &flag, const QString &file, const QString &confirmed)
{
    try {
        const Settings settings = loadSettings(configFile);
        const QString database = settings.churchDatabase(flag);
        auto progress = [](qint64 done, qint64 total) {
            if (total > 0)
                std::cerr << "\r" << done / 1024 << " de " << total / 1024 << " KB" << std::flush;
            else
                std::cerr << "\r" << done / 1024 << " KB" << std::flush;
        };
        backup::Resultado r;
        if (restore) {
            const QString why = backup::motivoParaRecusar(file, database, settings);
            if (!why.isEmpty())
                return failure(why);
            // Another church's dump over this one: only when the flag is said twice.
            const QString origem = backup::bancoDoDump(file);
            if (!origem.isEmpty() && origem != database && confirmed != flag)
                return failure(QStringLiteral("%1 é o backup de %2, não de %3: para carregá-lo em %3 mesmo assim, "
                                              "acrescente --confirm %4.")
                                   .arg(file, origem, database, flag));
            // The church is made when it does not exist yet (its tables and
            // guards by the administration account), or brought to this version.
            db::Connection server;
            server.connect(settings.adminParams());
            churchdb::prepareRestore(server, settings, flag);
            // The dump is loaded by an account of this one restore, which
            // reaches only the church's copy, as a workstation's would.
            Settings restorer = settings;
            const churchdb::ChurchAccount temporary = churchdb::backupAccount(server, settings, flag, true);
            restorer.backupAccounts.insert(flag, {temporary.user, temporary.password});
            std::cout << "Restaurando " << file.toStdString() << " em " << database.toStdString() << '\n';
            r = backup::restaura(restorer, database, file, progress,
                                 QStringLiteral("ovelio-admin (%1)").arg(QString::fromLocal8Bit(qgetenv("USER"))));
            churchdb::dropAccount(server, settings, temporary.user);
        } else {
            if (!file.isEmpty() && QFileInfo::exists(file))
                return failure(QStringLiteral("o arquivo %1 já existe: escolha outro nome.").arg(file));
            r = backup::fazBackup(settings, database, progress);
            if (r.ok && !file.isEmpty()) {
                if (!QFile::rename(r.arquivo, file) && !(QFile::copy(r.arquivo, file) && QFile::remove(r.arquivo)))
                    return failure(QStringLiteral("o backup está em %1, mas não pôde ir para %2.").arg(r.arquivo, file));
                r.arquivo = file;
            }
        }
        std::cerr << '\n';
        if (!r.ok)
            return failure(r.mensagem);
        std::cout << (restore ? "Restaurado: " : "Backup: ") << r.arquivo.toStdString() << '\n';
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}

// church-account FLAG: the account of one church, and the section its
// workstations need; grants: the installation brought to least privilege.
int accounts(const QString &configFile, const QString &flag, bool backupOnly = false)
{
    try {
        const Settings settings = loadSettings(configFile);
        db::Connection admin;
        admin.connect(settings.adminParams());
        if (flag.isEmpty()) {
            const QStringList changed = churchdb::applyGrants(admin, settings);
            for (const QString &line : changed)
                std::cout << line.toStdString() << '\n';
            if (changed.isEmpty())
                std::cout << "Nenhuma conta nem igreja a ajustar.\n";
            return 0;
        }
        if (backupOnly) {
            const churchdb::ChurchAccount account = churchdb::backupAccount(admin, settings, flag);
            std::cerr << "Conta de backup da igreja " << flag.toStdString() << " criada ou renovada, com senha nova: faz o "
                      << "backup desta igreja e restaura nela, nada mais. Nas estações desta igreja que mostram Backup "
                      << "ou Importar BD, acrescente ao arquivo de configuração (chmod 600):\n";
            printSection(QStringLiteral("backup.") + flag, account);
            return 0;
        }
        const churchdb::ChurchAccount account = churchdb::churchAccount(admin, settings, flag);
        std::cerr << "Conta da igreja " << flag.toStdString() << " criada ou renovada, com senha nova. "
                  << "Nas estações desta igreja, acrescente ao arquivo de configuração (chmod 600):\n";
        printSection(QStringLiteral("igreja.") + flag, account);
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}

// hq-account: headquarters' account, and the section its workstations need.
int hqAccount(const QString &configFile)
{
    try {
        const Settings settings = loadSettings(configFile);
        db::Connection admin;
        admin.connect(settings.adminParams());
        const churchdb::ChurchAccount account = churchdb::hqAccount(admin, settings);
        std::cerr << "Conta da sede criada ou renovada, com senha nova: lê os bancos de todas as igrejas de "
                  << settings.server.prefix.toStdString() << " e só dá baixa nos repasses. Nas estações da sede, "
                  << "acrescente ao arquivo de configuração (chmod 600); rode ovelio-admin grants depois de criar "
                     "uma igreja nova:\n";
        printSection(QStringLiteral("sede"), account);
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
    return 0;
}

// verify-audit FLAG: the audit trail's chain, whole or where it breaks (exit 1).
int verifyAudit(const QString &configFile, const QString &flag)
{
    try {
        const Settings settings = loadSettings(configFile);
        db::Connection admin;
        admin.connect(settings.adminParams());
        const churchdb::AuditCheck check = churchdb::verifyAudit(admin, settings.churchDatabase(flag));
        std::cout << settings.churchDatabase(flag).toStdString() << ": " << check.message.toStdString() << '\n';
        return check.intact ? 0 : exitFailure;
    } catch (const SettingsError &e) {
        return failure(e.message());
    } catch (const db::DbError &e) {
        return failure(e.message());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // No core dump of this process may hold the server's password.
    protectSecrets();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-v"))) {
        std::cout << "ovelio-admin " << OVELIO_FULL_VERSION << '\n';
        return 0;
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::cout << usageText;
        return 0;
    }

    QString configFile;
    const qsizetype at = args.indexOf(QStringLiteral("--config"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return usage();
        configFile = args.at(at + 1);
        args.remove(at, 2);
    }
    QString confirmed; // restore: the flag said again, to load another church's dump
    const qsizetype conf = args.indexOf(QStringLiteral("--confirm"));
    if (conf >= 0) {
        if (conf + 1 >= args.size())
            return usage();
        confirmed = args.at(conf + 1);
        args.remove(conf, 2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("grants") && args.isEmpty())
        return accounts(configFile, {});
    if (command == QLatin1String("hq-account") && args.isEmpty())
        return hqAccount(configFile);
    const bool create = command == QLatin1String("create-church") && args.size() == 1;
    const bool setPassword = command == QLatin1String("set-password") && args.size() == 2;
    const bool upgrade = command == QLatin1String("upgrade-church") && args.size() == 1;
    const bool dump = command == QLatin1String("backup") && (args.size() == 1 || args.size() == 2);
    const bool load = command == QLatin1String("restore") && args.size() == 2;
    const bool account = command == QLatin1String("church-account") && args.size() == 1;
    const bool backupAccount = command == QLatin1String("backup-account") && args.size() == 1;
    const bool audit = command == QLatin1String("verify-audit") && args.size() == 1;
    if (!create && !setPassword && !upgrade && !dump && !load && !account && !backupAccount && !audit)
        return usage();

    const QString flag = args.at(0);
    if (upgrade)
        return upgradeChurches(configFile, flag);
    if (!churchdb::validFlag(flag))
        return failure(QStringLiteral("flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));
    if (dump || load)
        return copyChurch(configFile, load, flag, args.value(1), confirmed);
    if (account || backupAccount)
        return accounts(configFile, flag, backupAccount);
    if (audit)
        return verifyAudit(configFile, flag);

    try {
        const Settings settings = loadSettings(configFile);

        const QString password = readPassword();
        if (password.isEmpty())
            return failure(QStringLiteral("nenhuma senha na entrada padrão."));

        db::Connection server;
        server.connect(settings.adminParams());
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
