#pragma once

#include "db/connection.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The installation's settings: an INI file, never compiled in.
//
//   [server]   host (one, or a cluster's nodes: a:3306,b:3306), port (3306), socket, user,
//              password, prefix, readTimeout, writeTimeout,
//              ssl-ca, ssl-cert, ssl-key, ssl (required, the default with ssl-ca, or disabled)
//   [security] salt1, salt2, initialPassword
//   [paths]    reports, backup
//   [backup]   host, user, password, database
//   [admin]    user, password, hosts (the administration account of ovelio-admin;
//              hosts: where the accounts it makes may connect from, "%" when absent)
//   [igreja.FLAG] user, password (the account of one church: used instead of
//              [server]'s when the flag typed at sign-in is FLAG)
//   [backup.FLAG] user, password (one church's backup and restore account:
//              ovelio-admin backup-account FLAG; used instead of [backup]'s)
//   [contact]  email, phone (the program's makers, shown by "Contato")
//   [menu]     modulosOcultos (hidden modules switched on: Casais, SEDE, EBD, Pastoral,
//              GabinetePastoral, Backup, ImportarBD, RegistrarRepasse)
class SettingsError : public std::runtime_error
{
public:
    explicit SettingsError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

struct Settings
{
    struct Server
    {
        QString host;
        unsigned port = 3306;
        // host=a:3306,b:3306,c:3306: a cluster's nodes, in the order they are
        // tried (host and port are then the first's).
        QList<db::ConnectParams::Node> nodes;
        QString socket;
        QString user;
        QString password;
        QString prefix; // the church database is prefix + flag
        unsigned readTimeout = 120; // seconds
        unsigned writeTimeout = 60;
        // TLS over TCP, verified: required by default when a CA is given.
        bool sslRequired = false;
        QString sslCa;
        QString sslCert;
        QString sslKey;
    } server;

    struct Security
    {
        QString salt1;           // 8 letters, a point, 3 letters
        QString salt2;           // 4 digits
        QString initialPassword; // 3 digits
    } security;

    struct Paths
    {
        QString reports; // the report templates
        QString backup;  // the backup tools and dumps
    } paths;

    struct Backup
    {
        QString host;
        QString user;
        QString password;
        QString database;
    } backup;

    // An account of its own for one task (administration) or one church.
    struct Account
    {
        QString user;
        QString password;
    };
    struct Admin : Account
    {
        QStringList hosts{QStringLiteral("%")};
    } admin;
    // [igreja.FLAG] sections by flag, exactly as written.
    QMap<QString, Account> churchAccounts;
    // [backup.FLAG] sections by flag: the account that dumps that church and
    // loads a restore into its copy, and nothing else.
    QMap<QString, Account> backupAccounts;
    // [sede]: headquarters' account (ovelio-admin hq-account), which reads the
    // books of every church of the prefix and settles their transfers.
    Account sede;

    struct Contact
    {
        QString email = QStringLiteral("contato@ovelio.com.br");
        QString phone = QStringLiteral("(11) 4000-1234");
    } contact;

    // The hidden modules this installation switches on.
    QStringList modulosOcultos;
    static const QStringList &modulosConhecidos();

    QString file;         // where these were read from
    QStringList warnings; // things the person should know (never secrets)
    // Set when the program talks to a server on another machine over TCP
    // without TLS (no ssl-ca, or ssl=disabled): what to tell, on standard
    // error and in the sign-in window. Empty when the link is protected or local.
    QString semTls;

    // The file to read: the given one, else $XDG_CONFIG_HOME/ovelio/ovelio.conf,
    // else /etc/ovelio/ovelio.conf. Empty when none exists.
    static QString locate(const QString &explicitFile = {});
    // The files looked for, in order, when none is given.
    static QStringList searched();
    // Reads and checks a settings file; throws SettingsError with a clear text.
    static Settings load(const QString &explicitFile = {});

    // The database of a church: prefix + flag, exactly as typed.
    QString churchDatabase(const QString &flag) const { return server.prefix + flag; }
    // The server with the program's account; for a church database whose flag
    // has an [igreja.FLAG] account, with that account.
    db::ConnectParams connectParams(const QString &database = {}) const;
    // The account that dumps a church: its own [backup.FLAG], else [backup].
    // (A restore needs the church's own; see backup::restaura.)
    db::ConnectParams backupParams(const QString &database) const;
    // The server with the administration account ([admin]; [server]'s when
    // the file has no [admin] section, which ovelio-admin warns about).
    db::ConnectParams adminParams() const;
    // The server with headquarters' account ([sede]); without that section,
    // with the program's account (which reads every church of the prefix
    // unless per-church accounts are in use).
    db::ConnectParams sedeParams() const;
};

// The settings of this program run, set once at start-up.
const Settings &appSettings();
void setAppSettings(const Settings &settings);

// Keeps this process's memory out of core dumps (it holds the server's password).
void protectSecrets();
