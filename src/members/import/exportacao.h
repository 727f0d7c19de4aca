#pragma once

#include <QString>
#include <QVariantMap>

namespace db {
class Connection;
}

// The member register written out: a CSV as the program's other CSVs are
// (';', UTF-8 with a BOM, dates dd/mm/aaaa) or an Excel workbook with real
// dates. The titles are the import's own, so a file written here comes back
// in with nothing to map. No photo and no erased member is written.
namespace exportacao {

// Which members: a condition on `membros` (without WHERE, as the member
// reports build it) and its parameters; empty: all of them.
struct Filtro
{
    QString sql;
    QVariantMap params;
};

// The number of members written; DbError when the register cannot be read,
// an empty `erro` set when the file cannot be written.
int csv(db::Connection &conn, const QString &arquivo, const Filtro &filtro = {}, QString *erro = nullptr);
int xlsx(db::Connection &conn, const QString &arquivo, const Filtro &filtro = {}, QString *erro = nullptr);

} // namespace exportacao
