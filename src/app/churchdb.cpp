/*
 * Creates, re-keys and drops church databases over a server connection. Each public call first
 * turns the flag into a database name through the settings and rejects a malformed flag. It then
 * quotes that name as a backtick identifier, because a database name can't be bound as a
 * parameter. Creation reads the schema and seed scripts into statements, creates the database,
 * runs the statements and stores the INICIAL user's password hash. Any failure after the CREATE
 * drops the database again and rethrows the first error.
 */
#include "app/churchdb.h"

#include "app/profu/profu.h"
#include "app/settings.h"
#include "db/sqlscript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace churchdb {

namespace {

QString identifier(const QString &name)
{
    // Names reaching here are checked already; the quoting is belt and braces.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

QString databaseOf(const Settings &settings, const QString &flag)
{
    // The name ends up inside SQL text, so the flag is checked before any statement is built.
    if (!validFlag(flag))
        throw db::DbError(QStringLiteral("Flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));
    return settings.churchDatabase(flag);
}

QStringList scriptStatements(const QString &fileName)
{
    const QString path = sqlDir() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Não foi possível ler %1.").arg(path));
    return db::splitSqlScript(QString::fromUtf8(file.readAll()));
}

void requirePassword(const QString &password)
{
    if (password.isEmpty())
        throw db::DbError(QStringLiteral("A senha não pode ser vazia."));
}

} // namespace

bool validFlag(const QString &flag)
{
    // The pattern is compiled once and anchored at both ends. An empty flag, a nine-character flag
    // or "ab-1" fails.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,8}$"));
    return re.match(flag).hasMatch();
}

QString sqlDir()
{
    QStringList candidates;
    // The path relative to the program needs an application object; without one, only the
    // compiled-in folders are tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ovelio/db");
    candidates << QStringLiteral(OVELIO_INSTALLED_DB_DIR) << QStringLiteral(OVELIO_SOURCE_DB_DIR);
    for (const QString &dir : std::as_const(candidates))
        if (QFileInfo::exists(dir + QStringLiteral("/schema.sql")))
            return QDir(dir).absolutePath();
    // If no folder holds schema.sql, the source folder is returned anyway. Opening the script
    // there then fails with a DbError that names the path.
    return QStringLiteral(OVELIO_SOURCE_DB_DIR);
}

void createChurch(db::Connection &server, const Settings &settings, const QString &flag, const QString &password)
{
    const QString database = databaseOf(settings, flag);
    requirePassword(password);
    // Read both scripts before touching the server: a missing file changes nothing.
    const QStringList statements = scriptStatements(QStringLiteral("schema.sql"))
        + scriptStatements(QStringLiteral("seed.sql"));

    // The CREATE stays outside the try, so if the database already exists the call throws without
    // dropping it.
    server.execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8").arg(identifier(database)));
    try {
        server.execute(QStringLiteral("USE %1").arg(identifier(database)));
        for (const QString &statement : statements)
            server.execute(statement);
        server.execute(QStringLiteral("UPDATE users SET senha = :senha WHERE login = \"INICIAL\""),
                       {{QStringLiteral("senha"), profu::hashSenha(password, settings)}});
    } catch (...) {
        // A failing clean-up must not hide the original exception, so only its DbError is
        // swallowed here.
        try {
            server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(identifier(database)));
        } catch (const db::DbError &) {
            // Report the first failure, not the clean-up's.
        }
        throw;
    }
}

void setPassword(db::Connection &server, const Settings &settings, const QString &flag, const QString &login,
                 const QString &password)
{
    const QString database = databaseOf(settings, flag);
    requirePassword(password);
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    const quint64 matched = server.execute(QStringLiteral("UPDATE users SET senha = :senha WHERE login = :login"),
                                           {{QStringLiteral("senha"), profu::hashSenha(password, settings)},
                                            {QStringLiteral("login"), login}});
    // A count of zero from the UPDATE becomes an error naming both the login and the database.
    if (matched == 0)
        throw db::DbError(QStringLiteral("O usuário \"%1\" não existe em %2.").arg(login, database));
}

void dropChurch(db::Connection &server, const Settings &settings, const QString &flag)
{
    // IF EXISTS makes dropping a missing church succeed quietly, but a malformed flag still
    // throws.
    server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(identifier(databaseOf(settings, flag))));
}

} // namespace churchdb
