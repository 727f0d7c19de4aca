/*
 * Splits a script by walking it one character at a time and building the current statement. Quoted
 * strings and comments are copied whole, so a delimiter inside them never ends a statement. A
 * DELIMITER line at the start of a line ends the current statement and sets the delimiter for the
 * rest of the script. A last pass drops statements whose every non-blank line starts with "--" or
 * "#".
 */
#include "db/sqlscript.h"

namespace db {

QStringList splitSqlScript(const QString &script)
{
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    QString current;
    // Adds the trimmed statement when anything is left; called at each delimiter, at each
    // DELIMITER line and at the end.
    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };

    const qsizetype n = script.size();
    qsizetype i = 0;
    bool lineStart = true;
    while (i < n) {
        if (lineStart) {
            // A DELIMITER line is a client command, never sent to the server.
            qsizetype j = i;
            while (j < n && (script[j] == u' ' || script[j] == u'\t'))
                ++j;
            if (script.mid(j, 10).compare(QLatin1String("DELIMITER "), Qt::CaseInsensitive) == 0) {
                qsizetype end = script.indexOf(u'\n', j);
                if (end < 0)
                    end = n;
                flush();
                delimiter = script.mid(j + 10, end - j - 10).trimmed();
                // A DELIMITER line with no argument goes back to ";".
                if (delimiter.isEmpty())
                    delimiter = QStringLiteral(";");
                i = end + 1;
                continue;
            }
        }
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        lineStart = false;
        // A backslash skips the next character in ' and " strings but not in backticks; an
        // unclosed quote runs to the end of the script.
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (script[j] == c)
                    break;
                ++j;
            }
            const qsizetype end = std::min(j + 1, n);
            current += QStringView(script).mid(i, end - i);
            i = end;
        } else if ((c == u'-' && next == u'-' && (i + 2 >= n || script[i + 2].isSpace())) || c == u'#') {
            qsizetype end = script.indexOf(u'\n', i);
            end = end < 0 ? n : end;
            current += QStringView(script).mid(i, end - i);
            i = end;
        } else if (c == u'/' && next == u'*') {
            qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            current += QStringView(script).mid(i, end - i);
            i = end;
        } else if (QStringView(script).mid(i).startsWith(delimiter)) {
            flush();
            i += delimiter.size();
        } else {
            current += c;
            lineStart = c == u'\n';
            ++i;
        }
    }
    flush();
    // A script of comments alone is no statement.
    QStringList result;
    for (const QString &s : std::as_const(statements)) {
        QString stripped = s;
        bool onlyComments = true;
        // Only lines that start with "--" or "#" count as comment lines.
        for (const QString &line : stripped.split(u'\n')) {
            const QString t = line.trimmed();
            if (!t.isEmpty() && !t.startsWith(QLatin1String("--")) && !t.startsWith(u'#')) {
                onlyComments = false;
                break;
            }
        }
        if (!onlyComments)
            result << s;
    }
    return result;
}

} // namespace db
