#pragma once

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

} // namespace churchdb
