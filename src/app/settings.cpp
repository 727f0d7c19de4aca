#include "app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

Settings g_settings;

QString text(const QSettings &ini, const char *key)
{
    return ini.value(QLatin1String(key)).toString().trimmed();
}

void check(bool ok, const QString &file, const QString &what)
{
    if (!ok)
        throw SettingsError(QStringLiteral("Configuração inválida em %1: %2").arg(file, what));
}

} // namespace

QString Settings::locate(const QString &explicitFile)
{
    if (!explicitFile.isEmpty())
        return explicitFile;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    for (const QString &candidate :
         {configHome + QStringLiteral("/ovelio/ovelio.conf"), QStringLiteral("/etc/ovelio/ovelio.conf")}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

Settings Settings::load(const QString &explicitFile)
{
    const QString file = locate(explicitFile);
    if (file.isEmpty())
        throw SettingsError(QStringLiteral(
            "Arquivo de configuração não encontrado. Informe-o com --config ARQUIVO ou crie "
            "$XDG_CONFIG_HOME/ovelio/ovelio.conf (ou /etc/ovelio/ovelio.conf)."));
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        throw SettingsError(QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(file));

    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw SettingsError(QStringLiteral("O arquivo de configuração %1 está mal formado.").arg(file));

    Settings s;
    s.file = info.absoluteFilePath();

    ini.beginGroup(QStringLiteral("server"));
    s.server.host = text(ini, "host");
    s.server.socket = text(ini, "socket");
    s.server.user = text(ini, "user");
    s.server.password = ini.value(QStringLiteral("password")).toString();
    s.server.prefix = text(ini, "prefix");
    const QString port = text(ini, "port");
    ini.endGroup();
    if (!port.isEmpty()) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        check(ok && p > 0 && p < 65536, file, QStringLiteral("[server] port deve ser um número de 1 a 65535."));
        s.server.port = p;
    }
    check(!s.server.host.isEmpty() || !s.server.socket.isEmpty(), file,
          QStringLiteral("[server] precisa de host (ou socket)."));
    check(!s.server.user.isEmpty(), file, QStringLiteral("[server] precisa de user."));
    // The prefix becomes part of database names: letters, digits and underscores only.
    check(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]{1,40}$")).match(s.server.prefix).hasMatch(), file,
          QStringLiteral("[server] prefix deve ter de 1 a 40 letras, dígitos ou sublinhados."));

    ini.beginGroup(QStringLiteral("security"));
    s.security.salt1 = text(ini, "salt1");
    s.security.salt2 = text(ini, "salt2");
    s.security.initialPassword = text(ini, "initialPassword");
    ini.endGroup();
    check(QRegularExpression(QStringLiteral("^[A-Za-z]{8}\\.[A-Za-z]{3}$")).match(s.security.salt1).hasMatch(), file,
          QStringLiteral("[security] salt1 deve ter 8 letras, um ponto e 3 letras."));
    check(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(s.security.salt2).hasMatch(), file,
          QStringLiteral("[security] salt2 deve ter 4 dígitos."));
    check(QRegularExpression(QStringLiteral("^[0-9]{3}$")).match(s.security.initialPassword).hasMatch(), file,
          QStringLiteral("[security] initialPassword deve ter 3 dígitos."));

    ini.beginGroup(QStringLiteral("paths"));
    s.paths.reports = text(ini, "reports");
    s.paths.backup = text(ini, "backup");
    ini.endGroup();

    ini.beginGroup(QStringLiteral("backup"));
    s.backup.host = text(ini, "host");
    s.backup.user = text(ini, "user");
    s.backup.password = ini.value(QStringLiteral("password")).toString();
    s.backup.database = text(ini, "database");
    ini.endGroup();

    const bool holdsSecret = !s.server.password.isEmpty() || !s.backup.password.isEmpty()
        || !s.security.salt1.isEmpty();
    const auto perms = info.permissions();
    if (holdsSecret && (perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        s.warnings << QStringLiteral("O arquivo de configuração %1 guarda senhas e pode ser lido por outros "
                                     "usuários. Restrinja-o ao dono (chmod 600).")
                          .arg(s.file);
    return s;
}

db::ConnectParams Settings::connectParams(const QString &database) const
{
    db::ConnectParams p;
    p.host = server.host.isEmpty() ? QStringLiteral("localhost") : server.host;
    p.port = server.port;
    p.socket = server.socket;
    p.user = server.user;
    p.password = server.password;
    p.database = database;
    return p;
}

const Settings &appSettings() { return g_settings; }
void setAppSettings(const Settings &settings) { g_settings = settings; }
