#pragma once

#include "db/connection.h"

#include <QMetaType>
#include <QStringList>
#include <optional>
#include <vector>

namespace db {

// A picture column left out of a statement's fetch.
struct DeferredColumn
{
    int column = -1;           // its place in the result
    QString table;             // the real table and column to read it from
    QString name;
    std::vector<int> keyColumns; // where the table's key is in the result
    QStringList keyNames;        // and its columns in the table
};

// A statement rewritten so that each picture column comes back empty.
struct DeferredPlan
{
    QString sql;                  // the rewritten statement (parameters still unbound)
    std::vector<Column> columns;  // the original statement's columns
    std::vector<DeferredColumn> deferred;
};

// A large binary column worth leaving out (a BLOB, not a short binary code).
bool isDeferrableBlob(const Column &c);

// Plans sql (a plain SELECT) with the columns the server said it returns.
// Nothing when it has no picture column that can be read again by a key, or
// when its form is one this does not rewrite (DISTINCT, UNION, several stars):
// such a statement is fetched as it is.
std::optional<DeferredPlan> planDeferredBlobs(const QString &sql, const std::vector<Column> &columns);

// The statement up to the end of its FROM clause: the part that decides
// which columns it returns (what follows only picks and orders rows).
QString statementHead(const QString &sql);

// "`name`", the doubled backtick inside.
QString quoteIdentifier(const QString &name);

} // namespace db
