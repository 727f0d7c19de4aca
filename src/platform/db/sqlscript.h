#pragma once

#include <QString>
#include <QStringList>

namespace db {

// Splits an SQL script into its statements the way the command-line client
// does: on the delimiter (";" unless a DELIMITER line changes it) outside
// quotes and comments. Comments are kept inside statements; empty statements
// are dropped.
QStringList splitSqlScript(const QString &script);

} // namespace db
