#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

// A church's dump read as statements, the way the server would read them, and
// judged one by one: only what the dump tool writes for one database is ever
// run, so a file that looks like a dump cannot do anything else.
namespace dumpfile {

// The statements of a dump as the server would get them: comments dropped,
// executable comments ("/*!40101 … */") opened, DELIMITER lines obeyed and
// never sent. Quoted text is kept exactly. What is judged is what is run.
class Reader
{
public:
    // A statement (or a quoted text or comment in it) longer than `limit`
    // bytes is not read on: the server would refuse it anyway, and holding it
    // would cost its size several times over.
    explicit Reader(QIODevice *in, qint64 limit = defaultLimit);
    static constexpr qint64 defaultLimit = 64 << 20;
    // The next statement; false at the end of the file, or when one was too
    // long (then tooLong() is true).
    bool next(QByteArray &statement);
    bool tooLong() const { return m_tooLong; }
    qint64 limit() const { return m_limit; }
    // Bytes of the file read so far.
    qint64 position() const { return m_before + m_pos; }

private:
    bool more();
    char at(qsizetype offset);

    QIODevice *m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qint64 m_before = 0;
    QByteArray m_delimiter = ";";
    bool m_lineStart = true;
    bool m_inExecutable = false;
    qint64 m_limit;
    bool m_tooLong = false;
};

enum class Action {
    Run,    // a table, its rows, or a session setting of the load
    Skip,   // names only the target database, a trigger or routine (made again from the schema), or a
            // table lock (a hint for speed, and not replicated by a cluster)
    Refuse, // anything else
};

struct Verdict
{
    Action action = Action::Refuse;
    QString why;   // when refused: what the statement does, for the message
    QString table; // CREATE TABLE: the table's name
};

// Whether a session with this sql_mode and client character set reads quotes
// and backslashes as the reader and the judge do (what the server says back
// after each of the dump's settings).
bool plainSession(const QString &sqlMode, const QString &characterSetClient);

// What to do with one statement of a dump to be loaded into `database`.
// `definers` are the accounts a trigger or routine of the dump may name.
Verdict judge(const QByteArray &statement, const QString &database, const QStringList &definers);

} // namespace dumpfile
