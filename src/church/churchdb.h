#pragma once

#include <optional>

#include "db/connection.h"

#include <QString>

struct Settings;

// Creating and preparing church databases (used by ovelio-admin and the tests).
namespace churchdb {

// A flag names a church: 1 to 8 letters, digits or underscores.
bool validFlag(const QString &flag);

// The folder holding schema.sql and seed.sql: next to the installed program,
// else where the build installs it, else the source tree.
QString sqlDir();

// Creates prefix+flag from the schema and the seed and gives user INICIAL
// the password. The server must not have that database yet. On any failure
// the new database is dropped again and DbError is thrown.
void createChurch(db::Connection &server, const Settings &settings, const QString &flag, const QString &password);

// Sets the password of an existing login of an existing church.
void setPassword(db::Connection &server, const Settings &settings, const QString &flag, const QString &login,
                 const QString &password);

// Drops a church database (tests and failed creations).
void dropChurch(db::Connection &server, const Settings &settings, const QString &flag);

// The schema version db/schema.sql makes and this program needs.
constexpr int currentSchemaVersion = 12;

// The schema version of a church database (1: made before versions were kept).
// With an empty name, the connection's own database.
int schemaVersion(db::Connection &connection, const QString &database = {});

// Brings a church database up to the current version, step by step, keeping
// every row; running it again changes nothing. Returns the version it had.
// problems, when given, receives booksProblems() of the upgraded database.
int upgradeChurch(db::Connection &server, const Settings &settings, const QString &flag,
                  QStringList *problems = nullptr);

// Rows of the books that the guards would refuse today and that no upgrade
// changes: amounts beyond whole cents, entries without a date, a sit that
// disagrees with the closing rows. One line each ("dizimo 12 (10/01/2024): …").
QStringList booksProblems(db::Connection &server, const QString &database);

// Upgrades a database of any name (a restore's scratch copy) as upgradeChurch does.
int upgradeDatabase(db::Connection &server, const QString &database, QStringList *problems = nullptr);

// The tables of the current schema.
QStringList schemaTables();

// The flags of every church database of the prefix.
QStringList churchFlags(db::Connection &server, const Settings &settings);

// The rights the program's accounts have on church databases, and nothing more.
QStringList programRights();

// The routines the program calls (EXECUTE on these, on no other).
QStringList programRoutines();

// Gives the program's rights on one church to the [server] account and to the
// church's own account, on every host of [admin] hosts where they exist (a new
// church, or one restored into a new database).
void grantChurch(db::Connection &admin, const Settings &settings, const QString &flag);

// The audit trail's chain checked from its first row to the books row's
// record of its last: each row's hash against its content and the row before.
struct AuditCheck
{
    bool intact = true;
    qint64 rows = 0;        // rows read
    qint64 unchained = 0;   // rows from before the chain (an upgraded church's first)
    qint64 firstBroken = 0; // the first row whose hash does not follow (0: the end is missing)
    QString message;        // "trilha íntegra (…)" or what breaks it
};
AuditCheck verifyAudit(db::Connection &connection, const QString &database);

// The program's rights the connection's account lacks on a church database
// (granted to the account itself or to every database: roles are not looked at).
QStringList missingRights(db::Connection &connection, const QString &database);

// What sign-in checks of the session's church, in one statement: its schema
// version and the program's rights its account lacks.
struct SignInCheck
{
    int version = 1;
    QStringList missing;
    QStringList global;    // the account's rights on the whole server, but USAGE
    QStringList patterns;  // its database-level grants, as GRANT wrote them
    QStringList databases; // the databases of its table- and column-level grants
    std::optional<QString> salt; // the login's salt (usuario_sal; empty for none), when a login was given
};
SignInCheck signInCheck(db::Connection &connection, const QString &database, const QString &login = {});

// What the sign-in does about where its account reaches: `refuse` when the
// account may do anything beyond the prefix's churches (the program does not
// use it); `warn` when a church's workstation's account, or its settings
// file, reaches other churches.
struct Reach
{
    QString refuse;
    QString warn;
};
Reach reachOf(const SignInCheck &check, const Settings &settings, const QString &flag);

// The triggers and procedures of a church made again from schema.sql by the
// connection's account (CREATE OR REPLACE: no moment without a guard). The
// guards run with their maker's rights, so they must be made by the
// administration account. Returns one line for each one made again whose
// maker was another account.
QStringList remakeGuards(db::Connection &admin, const QString &database);

// Creates, or renews with a new random password, the account of one church:
// named prefix+flag, on every host of [admin] hosts, with programRights() on
// that church's database only. Returns the account (its password as made).
struct ChurchAccount
{
    QString user;
    QString password;
};
ChurchAccount churchAccount(db::Connection &admin, const Settings &settings, const QString &flag);

// Headquarters' account: prefix + "sede_geral" (longer than any flag), on
// every host of [admin] hosts, created or renewed with a new random password.
// It may read every church database of the prefix and change, in each
// church's transfers, only the settlement mark (baixa); nothing else.
QString hqAccountName(const Settings &settings);
ChurchAccount hqAccount(db::Connection &admin, const Settings &settings);

// Brings an installation to least privilege: the [server] account and every
// church account get exactly programRights() (on the prefix's databases, or on
// their church's), and the guards of every church of this schema version are
// made by the administration account (an older church's are made by its
// upgrade, as every upgrade ends); headquarters' account, where it exists,
// gets its rights again (a church made since included). Returns what it
// changed, one line each.
QStringList applyGrants(db::Connection &admin, const Settings &settings);

// The database a restore of `database` is loaded into before it is checked
// and put in place: "restauro__" + the church's database, outside the prefix,
// so that no grant of the program's, a church's or headquarters' reaches it.
QString restoreCopy(const QString &database);

// One church's backup account, "<church>-backup", on every host of [admin]
// hosts, made or renewed with a new password: it reads that church for the
// dump tool, loads a restore into that church's copy only, and runs the
// church's routine that checks the copy and puts it in place (restaurar).
// Nothing on any other church, no trigger, routine or write on its own.
// `temporary`: an account of the same rights named "<church>-restauro", for
// one restore by ovelio-admin (dropped after it with dropAccount).
QString backupAccountName(const Settings &settings, const QString &flag);
ChurchAccount backupAccount(db::Connection &admin, const Settings &settings, const QString &flag, bool temporary = false);
void dropAccount(db::Connection &admin, const Settings &settings, const QString &user);

// A church ready to take a restore: made (this version's tables and guards,
// no rows of its own) when missing or empty, upgraded when older, and its
// accounts' rights given.
void prepareRestore(db::Connection &admin, const Settings &settings, const QString &flag);

} // namespace churchdb
