/*
 * Reads the program's settings from an INI-like text file, checks each value it uses, and builds
 * connection parameters from them. IniFile parses the file into section/key pairs with lowercased
 * names and remembers the line of each key. Settings::load finds the file, parses it, then fills
 * each section's fields in turn; check throws SettingsError at the first bad value and names its
 * line through the thread-local t_reading. Problems that do not stop the program are gathered in
 * warnings or semTls instead. The connect, backup, admin and sede parameter methods start from the
 * [server] values and swap in the account that a task or church has.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/prctl.h>

namespace {

// Default-constructed until setAppSettings stores the loaded copy; appSettings hands out a
// reference to it.
Settings g_settings;

// "[group]" and "key=value" lines, values read as written: a comma is just a
// comma. A value may be put in double quotes (then \" and \\ stand for " and \),
// which keeps blanks and ';' in it; otherwise ';' or '#' after a blank starts a comment.
class IniFile
{
public:
    // Returns false with error untouched when the file cannot be opened, and false with error set
    // at the first malformed line; load tells the two apart by whether error is empty. Section
    // names and keys are lowercased, so [Server] Host= and [server] host= are the same key. A key
    // written again later overwrites both the value and the line of the earlier one. Keys before
    // any section are stored under the empty section name, as "/key".
    bool read(const QString &file, QString *error)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        QString group;
        int number = 0;
        // number counts every line, blank and comment lines included, so it matches the line an
        // editor shows.
        for (const QByteArray &raw : f.readAll().split('\n')) {
            ++number;
            const QString line = QString::fromUtf8(raw).trimmed();
            // Only whole-line comments are skipped here; a comment after a value is cut off in
            // parseValue.
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[')) {
                if (!line.endsWith(u']')) {
                    *error = QStringLiteral("linha %1: uma seção se escreve [nome]").arg(number);
                    return false;
                }
                // The part after a dot is a name ([igreja.FLAG]): kept as written.
                group = line.mid(1, line.size() - 2).trimmed();
                const qsizetype dot = group.indexOf(u'.');
                // Example: "[Igreja.AbC]" becomes "igreja.AbC", so the flag keeps its case while
                // the part before the dot is lowercased; "[Server]" becomes "server".
                group = dot < 0 ? group.toLower() : group.left(dot).toLower() + group.mid(dot);
                // Only dotted sections are listed, for load's per-church loop; a dotted section
                // written twice is listed twice.
                if (dot >= 0)
                    m_groups << group;
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // eq of 0 means an empty key ("=x"), and -1 means a line with no '='; both stop the
            // read.
            if (eq <= 0) {
                *error = QStringLiteral("linha %1: esperava chave=valor").arg(number);
                return false;
            }
            bool ok = true;
            const QString value = parseValue(line.mid(eq + 1).trimmed(), &ok);
            if (!ok) {
                *error = QStringLiteral("linha %1 (aspas sem fechamento)").arg(number);
                return false;
            }
            // The key is lowercased here because value() and lineOf() lowercase theirs, so lookups
            // ignore the key's case.
            m_values.insert(group + u'/' + line.left(eq).trimmed().toLower(), value);
            m_lines.insert(group + u'/' + line.left(eq).trimmed().toLower(), number);
        }
        return true;
    }

    QString value(const QString &group, const char *key) const
    {
        return m_values.value(group + u'/' + QString::fromLatin1(key).toLower());
    }

    // The sections whose name has a dot, as written.
    QStringList namedGroups() const { return m_groups; }

    // The line a key was read from; 0 when the file does not have it.
    int lineOf(const QString &group, const QString &key) const { return m_lines.value(group + u'/' + key.toLower()); }

private:
    // For the value "a\"b" ; x the result is a"b, and whatever follows the closing quote is
    // dropped. Unquoted, "abc ;x" gives abc, while "a;b" stays whole because the ';' has no blank
    // before it. Without a closing quote, ok is set false and an empty string is returned.
    static QString parseValue(const QString &v, bool *ok)
    {
        if (v.startsWith(u'"')) {
            QString out;
            for (qsizetype i = 1; i < v.size(); ++i) {
                const QChar c = v[i];
                // A backslash in the last position has nothing to escape, so it is kept as
                // written; the loop then ends with no closing quote and the value fails.
                if (c == u'\\' && i + 1 < v.size()) {
                    out += v[++i];
                } else if (c == u'"') {
                    return out;
                } else {
                    out += c;
                }
            }
            *ok = false;
            return {};
        }
        // Built once. The match needs whitespace before the marker, so a '#' or ';' inside a word,
        // such as in a password, stays in the value.
        static const QRegularExpression comment(QStringLiteral("\\s[;#]"));
        const QRegularExpressionMatch m = comment.match(v);
        return (m.hasMatch() ? v.left(m.capturedStart()) : v).trimmed();
    }

    QHash<QString, QString> m_values;
    QHash<QString, int> m_lines;
    QStringList m_groups;
};

// The file being read, for the line of a key a message names.
thread_local const IniFile *t_reading = nullptr;


// The message names the key as "[section] key"; the line it stands on, when
// the file has it, is told too.
void check(bool ok, const QString &file, const QString &what)
{
    if (ok)
        return;
    // The line is found only when the message begins "[section] key": "[server] port deve..."
    // looks up server/port. Messages for dotted sections do not match \w+, and a key that was
    // never read gives 0, so those messages are thrown without a line.
    static const QRegularExpression keyRe(QStringLiteral("^\\[(\\w+)\\] ([\\w-]+)"));
    const QRegularExpressionMatch m = keyRe.match(what);
    // t_reading is null outside load, so a check made elsewhere never looks up a line.
    const int line = m.hasMatch() && t_reading ? t_reading->lineOf(m.captured(1), m.captured(2)) : 0;
    if (line > 0)
        throw SettingsError(QStringLiteral("Configuração inválida em %1, linha %2: %3").arg(file).arg(line).arg(what));
    throw SettingsError(QStringLiteral("Configuração inválida em %1: %2").arg(file, what));
}

// An absent or empty key keeps fallback, which is the field's current default. Any other value
// must be a whole number from 1 to 3600, so "0", "90s" or "7200" throw.
unsigned seconds(const IniFile &ini, const char *key, unsigned fallback, const QString &file)
{
    const QString v = ini.value(QStringLiteral("server"), key);
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    const uint n = v.toUInt(&ok);
    check(ok && n > 0 && n <= 3600, file,
          QStringLiteral("[server] %1 deve ser um número de segundos de 1 a 3600.").arg(QLatin1String(key)));
    return n;
}

} // namespace

QStringList Settings::searched()
{
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config. The per-user file is listed
    // before the system-wide one, so it wins when both exist.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return {configHome + QStringLiteral("/ovelio/ovelio.conf"), QStringLiteral("/etc/ovelio/ovelio.conf")};
}

QString Settings::locate(const QString &explicitFile)
{
    // An explicit file is returned even when it does not exist, so load can report that this given
    // file is missing instead of listing the searched places.
    if (!explicitFile.isEmpty())
        return explicitFile;
    for (const QString &candidate : searched()) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

Settings Settings::load(const QString &explicitFile)
{
    const QString file = locate(explicitFile);
    // Reached only when no file was given and none of the searched files exists.
    if (file.isEmpty())
        throw SettingsError(QStringLiteral("Arquivo de configuração não encontrado.\rProcurado em: %1.\rInforme-o com "
                                           "--config ARQUIVO ou crie um desses (veja o exemplo "
                                           "/usr/share/doc/ovelio/ovelio.conf.example).")
                                .arg(searched().join(QStringLiteral(",\r"))));
    if (!QFileInfo::exists(file))
        throw SettingsError(QStringLiteral("O arquivo de configuração %1 não existe.").arg(file));
    const QFileInfo info(file);
    // A directory, or a file without read permission, stops here before any parsing.
    if (!info.isFile() || !info.isReadable())
        throw SettingsError(QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(file));

    IniFile ini;
    QString where;
    // read leaves where empty only when the file could not be opened, and sets it for a malformed
    // line; both cases throw, each with its own message.
    if (!ini.read(file, &where) && where.isEmpty())
        throw SettingsError(QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(file));
    if (!where.isEmpty())
        throw SettingsError(QStringLiteral("O arquivo de configuração %1 está mal formado (%2).").arg(file, where));
    // Lets check name the line of a failing key. The Done guard's destructor clears the pointer on
    // every way out of load, including the SettingsError that check throws, so t_reading never
    // points at the destroyed ini.
    t_reading = &ini;
    struct Done
    {
        ~Done() { t_reading = nullptr; }
    } done;

    Settings s;
    s.file = info.absoluteFilePath();

    const QString server = QStringLiteral("server");
    s.server.host = ini.value(server, "host");
    s.server.socket = ini.value(server, "socket");
    s.server.user = ini.value(server, "user");
    s.server.password = ini.value(server, "password");
    s.server.prefix = ini.value(server, "prefix");
    const QString port = ini.value(server, "port");
    // seconds can throw, so the order of these reads decides which of several bad values is
    // reported first.
    s.server.readTimeout = seconds(ini, "readTimeout", s.server.readTimeout, file);
    s.server.writeTimeout = seconds(ini, "writeTimeout", s.server.writeTimeout, file);
    // port has to be set before the host list is split below, because a node written without a
    // port takes this value.
    if (!port.isEmpty()) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        check(ok && p > 0 && p < 65536, file, QStringLiteral("[server] port deve ser um número de 1 a 65535."));
        s.server.port = p;
    }
    // A socket-only file may leave host empty; connectParams then uses localhost.
    check(!s.server.host.isEmpty() || !s.server.socket.isEmpty(), file,
          QStringLiteral("[server] precisa de host (ou socket)."));
    // host=a:3306,b:3306: the nodes of a cluster (a node without a port takes port=).
    if (s.server.host.contains(u',') || s.server.host.contains(u':')) {
        // Accepts a bracketed IPv6 address or a plain name, each with an optional port. Example
        // with port=3306: "a:3307, [::1]" gives the nodes a:3307 and ::1:3306, then host a and
        // port 3307. A single "db:3307" also sets host db and port 3307 but leaves nodes empty. A
        // plain "db" with no ',' or ':' skips this block.
        static const QRegularExpression node(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)(?::(\\d{1,5}))?$"));
        for (const QString &part : s.server.host.split(u',')) {
            const QRegularExpressionMatch m = node.match(part.trimmed());
            // The pattern lets up to five digits through, so a port above 65535 is caught by the
            // range test in the check below.
            const uint p = m.captured(2).isEmpty() ? s.server.port : m.captured(2).toUInt();
            check(m.hasMatch() && p > 0 && p < 65536, file,
                  QStringLiteral("[server] host: \"%1\" não é um nó (máquina ou máquina:porta).").arg(part.trimmed()));
            QString name = m.captured(1);
            // The brackets are removed, so the node's host is the bare address.
            if (name.startsWith(u'['))
                name = name.mid(1, name.size() - 2);
            s.server.nodes.append({name, p});
        }
        // nodes is not empty here: split yields at least one part, and every part either matched
        // or threw.
        s.server.host = s.server.nodes.first().host;
        s.server.port = s.server.nodes.first().port;
        if (s.server.nodes.size() == 1)
            s.server.nodes.clear(); // one server with its port
    }
    s.server.sslCa = ini.value(server, "ssl-ca");
    s.server.sslCert = ini.value(server, "ssl-cert");
    s.server.sslKey = ini.value(server, "ssl-key");
    const QString ssl = ini.value(server, "ssl").toLower();
    check(ssl.isEmpty() || ssl == QLatin1String("required") || ssl == QLatin1String("disabled"), file,
          QStringLiteral("[server] ssl deve ser required ou disabled."));
    // With no ssl= key the choice follows ssl-ca: TLS is required when a CA is given. An explicit
    // ssl=disabled turns TLS off even when ssl-ca is set.
    s.server.sslRequired = ssl.isEmpty() ? !s.server.sslCa.isEmpty() : ssl == QLatin1String("required");
    check(!s.server.sslRequired || !s.server.sslCa.isEmpty(), file,
          QStringLiteral("[server] ssl=required precisa de ssl-ca (o certificado da autoridade que assina o do servidor)."));
    // Both must be set or both empty; one without the other throws.
    check(s.server.sslCert.isEmpty() == s.server.sslKey.isEmpty(), file,
          QStringLiteral("[server] ssl-cert e ssl-key vão juntos: o certificado desta estação e a sua chave."));
    // Each path that is given must be readable at load time; an empty path is not checked.
    for (const auto &[key, path] : {std::pair{"ssl-ca", s.server.sslCa}, std::pair{"ssl-cert", s.server.sslCert},
                                    std::pair{"ssl-key", s.server.sslKey}})
        check(path.isEmpty() || QFileInfo(path).isReadable(), file,
              QStringLiteral("[server] %1: o arquivo %2 não existe ou não pode ser lido.").arg(QLatin1String(key), path));
    // A church's workstation may hold only its own church's accounts.
    for (const QString &group : ini.namedGroups()) {
        // Dotted sections with any other prefix are ignored. Both prefixes are 7 characters long,
        // so mid(7) takes the flag in either case: "igreja.AbC" gives AbC.
        const bool church = group.startsWith(QLatin1String("igreja."));
        if (!church && !group.startsWith(QLatin1String("backup.")))
            continue;
        const QString flag = group.mid(7);
        // An empty flag or one of 9 or more characters throws; group.left(6) puts the section kind
        // into the message.
        check(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]{1,8}$")).match(flag).hasMatch(), file,
              QStringLiteral("[%1]: a flag de uma seção [%2.FLAG] tem de 1 a 8 letras, dígitos ou sublinhados.")
                  .arg(group, group.left(6)));
        // A later section with the same flag replaces the earlier one in its map.
        Account account{ini.value(group, "user"), ini.value(group, "password")};
        check(!account.user.isEmpty(), file, QStringLiteral("[%1] precisa de user.").arg(group));
        (church ? s.churchAccounts : s.backupAccounts).insert(flag, account);
    }
    // The program's own account may be left out only when at least one church has an account of
    // its own.
    check(!s.server.user.isEmpty() || !s.churchAccounts.isEmpty(), file,
          QStringLiteral("[server] precisa de user (ou uma seção [igreja.FLAG] com a conta da igreja)."));
    // The prefix becomes part of database names: letters, digits and underscores only.
    check(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]{1,40}$")).match(s.server.prefix).hasMatch(), file,
          QStringLiteral("[server] prefix deve ter de 1 a 40 letras, dígitos ou sublinhados."));

    const QString security = QStringLiteral("security");
    s.security.salt1 = ini.value(security, "salt1");
    s.security.salt2 = ini.value(security, "salt2");
    s.security.initialPassword = ini.value(security, "initialPassword");
    // All three [security] values are required; an absent key reads as empty and fails its
    // pattern.
    check(QRegularExpression(QStringLiteral("^[A-Za-z]{8}\\.[A-Za-z]{3}$")).match(s.security.salt1).hasMatch(), file,
          QStringLiteral("[security] salt1 deve ter 8 letras, um ponto e 3 letras."));
    check(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(s.security.salt2).hasMatch(), file,
          QStringLiteral("[security] salt2 deve ter 4 dígitos."));
    check(QRegularExpression(QStringLiteral("^[0-9]{3}$")).match(s.security.initialPassword).hasMatch(), file,
          QStringLiteral("[security] initialPassword deve ter 3 dígitos."));

    const QString paths = QStringLiteral("paths");
    s.paths.reports = ini.value(paths, "reports");
    s.paths.backup = ini.value(paths, "backup");

    const QString backup = QStringLiteral("backup");
    s.backup.host = ini.value(backup, "host");
    s.backup.user = ini.value(backup, "user");
    s.backup.password = ini.value(backup, "password");
    s.backup.database = ini.value(backup, "database");

    const QString admin = QStringLiteral("admin");
    s.admin.user = ini.value(admin, "user");
    s.admin.password = ini.value(admin, "password");
    // Only a non-empty list replaces the default "%". Empty items between commas are skipped, and
    // each item is trimmed before it is checked.
    const QStringList hosts = ini.value(admin, "hosts").split(u',', Qt::SkipEmptyParts);
    if (!hosts.isEmpty()) {
        s.admin.hosts.clear();
        for (const QString &h : hosts) {
            const QString host = h.trimmed();
            // A host of an account name: letters, digits, '.', '-', ':', '%' and '_' only.
            check(QRegularExpression(QStringLiteral("^[A-Za-z0-9.:%_-]{1,60}$")).match(host).hasMatch(), file,
                  QStringLiteral("[admin] hosts: \"%1\" não é um nome de máquina, endereço ou padrão válido.").arg(host));
            s.admin.hosts << host;
        }
    }

    const QString sede = QStringLiteral("sede");
    s.sede.user = ini.value(sede, "user");
    s.sede.password = ini.value(sede, "password");
    // A user without a password passes; only a password without a user throws.
    check(s.sede.password.isEmpty() || !s.sede.user.isEmpty(), file, QStringLiteral("[sede] precisa de user."));

    // Hidden modules switched on; a name we do not know is said, not ignored.
    for (const QString &part : ini.value(QStringLiteral("menu"), "modulosOcultos").split(u',', Qt::SkipEmptyParts)) {
        // Unknown names become warnings and loading goes on. A name listed twice is added twice,
        // and case matters: "ebd" is not EBD.
        const QString nome = part.trimmed();
        if (nome.isEmpty())
            continue;
        if (modulosConhecidos().contains(nome))
            s.modulosOcultos << nome;
        else
            s.warnings << QStringLiteral("[menu] modulosOcultos em %1: módulo desconhecido \"%2\" (os módulos são: %3).")
                              .arg(file, nome, modulosConhecidos().join(QStringLiteral(", ")));
    }

    // Who makes the program, as the contact screen shows it.
    const QString contact = QStringLiteral("contact");
    const QString email = ini.value(contact, "email");
    const QString phone = ini.value(contact, "phone");
    // Only given values replace the defaults in Contact.
    if (!email.isEmpty())
        s.contact.email = email;
    if (!phone.isEmpty())
        s.contact.phone = phone;

    // Passwords and members' data in the clear over a network: said, not refused.
    if (s.server.socket.isEmpty() && !s.server.sslRequired) {
        // No warning is made when a socket is used or TLS is required. The hosts checked are the
        // nodes when there are any, else the single host.
        QStringList hosts;
        if (s.server.nodes.isEmpty())
            hosts << s.server.host;
        for (const db::ConnectParams::Node &node : std::as_const(s.server.nodes))
            hosts << node.host;
        // These names and any address starting with 127. count as local; host names are compared
        // in lower case.
        static const QStringList local = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
        QStringList remote;
        for (const QString &host : std::as_const(hosts))
            if (!local.contains(host.toLower()) && !host.startsWith(QLatin1String("127.")))
                remote << host;
        if (!remote.isEmpty())
            s.semTls = QStringLiteral("A conexão com o servidor %1 não é protegida por TLS ([server] sem ssl-ca, ou "
                                      "ssl=disabled): senhas e dados dos membros passam às claras pela rede.")
                           .arg(remote.join(QStringLiteral(", ")));
    }

    // salt1 counts as a secret too, so a file with only [security] filled in still gets the
    // permission warning.
    bool holdsSecret = !s.server.password.isEmpty() || !s.backup.password.isEmpty() || !s.admin.password.isEmpty()
        || !s.sede.password.isEmpty() || !s.security.salt1.isEmpty();
    for (const Account &account : std::as_const(s.churchAccounts))
        holdsSecret = holdsSecret || !account.password.isEmpty();
    for (const Account &account : std::as_const(s.backupAccounts))
        holdsSecret = holdsSecret || !account.password.isEmpty();
    const auto perms = info.permissions();
    const auto open = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
        | QFileDevice::WriteOther;
    // Any group or other read or write bit adds the warning; the file is still loaded.
    if (holdsSecret && (perms & open))
        s.warnings << QStringLiteral("O arquivo de configuração %1 guarda senhas e pode ser lido ou alterado por "
                                     "outros usuários. Restrinja-o ao dono (chmod 600).")
                          .arg(s.file);
    return s;
}


db::ConnectParams Settings::connectParams(const QString &database) const
{
    db::ConnectParams p;
    // An empty host, as in a socket-only file, becomes localhost.
    p.host = server.host.isEmpty() ? QStringLiteral("localhost") : server.host;
    p.port = server.port;
    p.nodes = server.nodes;
    p.socket = server.socket;
    p.user = server.user;
    p.password = server.password;
    // Example with prefix "pfx": the database "pfxAbC" looks up flag AbC exactly as written, so
    // "pfxabc" does not find [igreja.AbC]. The default empty database never matches, because load
    // requires a non-empty prefix.
    if (database.startsWith(server.prefix)) {
        const auto church = churchAccounts.constFind(database.mid(server.prefix.size()));
        if (church != churchAccounts.cend()) {
            p.user = church->user;
            p.password = church->password;
        }
    }
    p.database = database;
    p.sslRequired = server.sslRequired;
    p.sslCa = server.sslCa;
    p.sslCert = server.sslCert;
    p.sslKey = server.sslKey;
    p.readTimeout = server.readTimeout;
    p.writeTimeout = server.writeTimeout;
    return p;
}

db::ConnectParams Settings::backupParams(const QString &database) const
{
    // Starts from the [server] values with the program's account. A [backup] host replaces the
    // server and drops nodes and socket, so the dump goes over TCP to that host on [server]'s
    // port.
    db::ConnectParams p = connectParams();
    if (!backup.host.isEmpty()) {
        p.host = backup.host;
        p.nodes.clear();
        p.socket.clear();
    }
    // [backup]'s account is always taken, even when it is empty, and a matching [backup.FLAG]
    // account replaces it.
    p.user = backup.user;
    p.password = backup.password;
    if (database.startsWith(server.prefix)) {
        const auto own = backupAccounts.constFind(database.mid(server.prefix.size()));
        if (own != backupAccounts.cend()) {
            p.user = own->user;
            p.password = own->password;
        }
    }
    return p;
}

db::ConnectParams Settings::adminParams() const
{
    db::ConnectParams p = connectParams();
    // The account is switched only when [admin] user is set; a password given alone is ignored.
    if (!admin.user.isEmpty()) {
        p.user = admin.user;
        p.password = admin.password;
    }
    return p;
}

db::ConnectParams Settings::sedeParams() const
{
    db::ConnectParams p = connectParams();
    // As in adminParams, a [sede] password is used only together with a [sede] user.
    if (!sede.user.isEmpty()) {
        p.user = sede.user;
        p.password = sede.password;
    }
    return p;
}

const Settings &appSettings() { return g_settings; }
// Copies the whole struct; references returned earlier by appSettings see the new values.
void setAppSettings(const Settings &settings) { g_settings = settings; }

void protectSecrets()
{
    // Setting PR_SET_DUMPABLE to 0 stops the kernel from writing a core dump of this process and
    // keeps other unprivileged processes of the same user from attaching to it.
    prctl(PR_SET_DUMPABLE, 0);
}

const QStringList &Settings::modulosConhecidos()
{
    // Built once on the first call; load checks modulosOcultos against these eight names,
    // case-sensitively.
    static const QStringList nomes = {QStringLiteral("Casais"),     QStringLiteral("SEDE"),
                                      QStringLiteral("EBD"),        QStringLiteral("Pastoral"),
                                      QStringLiteral("GabinetePastoral"), QStringLiteral("Backup"),
                                      QStringLiteral("ImportarBD"), QStringLiteral("RegistrarRepasse")};
    return nomes;
}
