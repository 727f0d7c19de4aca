/*
 * Splits a dump into statements the way the server's lexer would, and decides for each one whether
 * it may run against a single target database. Reader pulls the input in 1 MiB reads into a
 * sliding buffer. Each next() call drops comments, opens executable comments, obeys DELIMITER
 * lines and returns one statement; once a piece passes the limit, reading stops for good. judge()
 * tokenizes that text and accepts only the shapes a dump writes: session SETs (checked by
 * setAllowed), table DDL, plain-value INSERTs, locks, and routines whose definer is listed.
 * plainSession applies the same charset and mode rules to the values the server reports back.
 */
#include "backup/dumpfile.h"

#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <vector>

namespace dumpfile {

namespace {

// 1 << 20 = 1,048,576 bytes. This is the size of each read, and also how many consumed bytes
// next() lets pile up before trimming the buffer's front.
constexpr qint64 chunk = 1 << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isWordChar(char c)
{
    // Bytes at or above 0x80 count as word characters, so every byte of a multibyte UTF-8
    // identifier stays inside one Word token.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}

// What the server takes for the start of a "-- " comment: the two dashes
// followed by a blank or any control character, DEL included (or the end).
bool startsLineComment(char third)
{
    // The cast to unsigned keeps bytes above 0x7f from turning negative and passing as controls;
    // the 0 that at() returns past the end also counts.
    const auto u = static_cast<unsigned char>(third);
    return u <= 32 || u == 0x7f;
}

} // namespace

Reader::Reader(QIODevice *in, qint64 limit) : m_in(in), m_limit(limit) {}

bool Reader::more()
{
    // An empty read is taken as the end of input, so at() then answers 0 for every offset beyond
    // the buffer.
    const QByteArray bytes = m_in->read(chunk);
    if (bytes.isEmpty())
        return false;
    m_buf += bytes;
    return true;
}

// The byte at m_pos + offset, reading on as needed; 0 past the end.
char Reader::at(qsizetype offset)
{
    // One read may not reach the offset, so the buffer grows until it does or input ends. A real
    // NUL byte also reads as 0, so callers tell the end apart by comparing the position with
    // m_buf.size().
    while (m_pos + offset >= m_buf.size())
        if (!more())
            return 0;
    return m_buf[m_pos + offset];
}

bool Reader::next(QByteArray &statement)
{
    statement.clear();
    // Trimming only after more than a chunk has been consumed keeps the removals rare. m_before
    // keeps position() counting from the start of the file, and every later offset is relative to
    // m_pos, so resetting it to 0 keeps them valid.
    if (m_pos > chunk) { // what is read is let go
        m_before += m_pos;
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    // A whitespace-only result is not returned and the loop goes on. This covers the newline left
    // behind by a comment, or the space that stands in for one.
    auto done = [&] { return !statement.trimmed().isEmpty(); };
    // Passing the limit sets m_tooLong permanently, and the check at the next line makes every
    // later call return false at once.
    auto over = [&](qint64 size) {
        if (size <= m_limit)
            return false;
        m_tooLong = true;
        statement.clear();
        return true;
    };
    if (m_tooLong)
        return false;
    for (;;) {
        // Checked on every pass because plain characters are appended one at a time.
        if (over(statement.size()))
            return false;
        const char c = at(0);
        // At the end of input, the text gathered so far is returned if it is not blank, so a last
        // statement with no delimiter is still delivered.
        if (c == 0 && m_pos >= m_buf.size())
            return done();
        // DELIMITER is only recognised at the start of a line, after optional blanks or tabs, and
        // never inside an executable comment.
        if (m_lineStart && !m_inExecutable) {
            // A DELIMITER line is the client's, never the server's; it ends a statement.
            qsizetype j = 0;
            while (at(j) == ' ' || at(j) == '\t')
                ++j;
            static const QByteArray word = "DELIMITER";
            bool isDelimiter = true;
            for (qsizetype k = 0; k < word.size() && isDelimiter; ++k)
                isDelimiter = (at(j + k) & ~0x20) == word[k];
            // The keyword must be followed by a blank or tab, so "DELIMITERS" is read as ordinary
            // text.
            if (isDelimiter && (at(j + word.size()) == ' ' || at(j + word.size()) == '\t')) {
                qsizetype end = j + word.size();
                while (at(end) != '\n' && at(end) != 0)
                    ++end;
                // The value is the rest of the line, trimmed: "DELIMITER ;;\n" gives ";;". An
                // empty value falls back to ";".
                QByteArray value = m_buf.mid(m_pos + j + word.size(), end - j - word.size()).trimmed();
                m_delimiter = value.isEmpty() ? QByteArray(";") : value;
                // This moves past the newline while leaving m_lineStart true, so the next line is
                // tested for DELIMITER as well.
                m_pos += end + (at(end) == '\n' ? 1 : 0);
                // A DELIMITER line ends whatever statement was gathered before it.
                if (done())
                    return true;
                continue;
            }
        }
        m_lineStart = false;
        const char next = at(1);
        // Inside quotes no delimiter, comment or DELIMITER line is recognised. A doubled quote
        // closes the run and the next pass opens a new one, so 'a''b' is still copied whole.
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text, kept as it stands (escapes and doubled quotes included).
            qsizetype j = 1;
            for (;;) {
                if (over(statement.size() + j))
                    return false;
                const char d = at(j);
                if (d == 0 && m_pos + j >= m_buf.size())
                    break;
                // A backslash skips the following byte in '…' and "…" text, so \' does not close
                // the string. In backquoted names a backslash is plain.
                if (d == '\\' && c != '`') {
                    j += 2;
                    continue;
                }
                ++j;
                if (d == c)
                    break;
            }
            // An unterminated quote, or a backslash as the last byte, can push j past the buffer,
            // so j is clamped to what remains.
            j = std::min<qsizetype>(j, m_buf.size() - m_pos);
            statement += QByteArrayView(m_buf.constData() + m_pos, j);
            m_pos += j;
        } else if ((c == '-' && next == '-' && startsLineComment(at(2))) || c == '#') {
            qsizetype j = 0;
            while (at(j) != '\n' && at(j) != 0) {
                // The limit here counts the comment's own length, not the statement it sits in.
                if (over(j))
                    return false;
                ++j;
            }
            m_pos += j; // the newline stays
        } else if (c == '/' && next == '*') {
            qsizetype j = 2;
            bool executable = false;
            if (at(2) == '!') {
                executable = true;
                j = 3;
            } else if (at(2) == 'M' && at(3) == '!') {
                executable = true;
                j = 4;
            }
            if (executable) {
                qsizetype digits = 0;
                int version = 0;
                while (digits < 6 && at(j) >= '0' && at(j) <= '9') {
                    version = version * 10 + (at(j) - '0');
                    ++j;
                    ++digits;
                }
                // A version no server has is a comment (the dump tool's "enable the sandbox mode").
                if (!(digits > 0 && version >= 900000)) {
                    m_inExecutable = true;
                    statement += ' ';
                    m_pos += j;
                    continue;
                }
            }
            while (!(at(j) == '*' && at(j + 1) == '/') && at(j) != 0) {
                if (over(j))
                    return false;
                ++j;
            }
            // Clamped so that an unclosed comment at the end of input consumes only the bytes that
            // exist.
            m_pos += std::min<qsizetype>(j + 2, m_buf.size() - m_pos);
            statement += ' ';
        } else if (c == '*' && next == '/' && m_inExecutable) {
            m_inExecutable = false;
            statement += ' ';
            m_pos += 2;
        } else if (c == m_delimiter[0] && [&] {
                       for (qsizetype k = 1; k < m_delimiter.size(); ++k)
                           if (at(k) != m_delimiter[k])
                               return false;
                       return true;
                   }()) {
            // The delimiter itself is never added to the statement. An empty statement between two
            // delimiters is thrown away and reading goes on.
            m_pos += m_delimiter.size();
            if (done())
                return true;
            statement.clear();
        } else {
            statement += c;
            // Only a newline that falls through here starts a new line for DELIMITER purposes.
            // Newlines inside quoted text never do.
            m_lineStart = c == '\n';
            ++m_pos;
        }
    }
}

namespace {

// Word is an unquoted word or keyword, Name is a backquoted name, Str is '…' or "…", Var is @x or
// @@x, and Punct is any other single byte.
struct Token
{
    enum Kind { Word, Name, Str, Num, Var, Punct } kind;
    QByteArray text; // words upper-cased; names and strings without their quotes
};

// Unlike Reader, this decodes quoted text: a backslash takes the next byte literally (so \n yields
// 'n') and a doubled quote yields one. An unterminated quote takes everything to the end as its
// text.
std::vector<Token> tokenize(const QByteArray &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '\'' || c == '"' || c == '`') {
            QByteArray text;
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == '\\' && c != '`' && j + 1 < n) {
                    text += s[j + 1];
                    j += 2;
                } else if (s[j] == c && j + 1 < n && s[j + 1] == c) {
                    text += c;
                    j += 2;
                } else if (s[j] == c) {
                    break;
                } else {
                    text += s[j++];
                }
            }
            out.push_back({c == '`' ? Token::Name : Token::Str, text});
            i = j + 1;
        } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            qsizetype j = i;
            while (j < n && (isWordChar(s[j]) || s[j] == '.'
                             || ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            out.push_back({Token::Num, s.mid(i, j - i)});
            i = j;
        } else if (c == '@' && i + 1 < n && (isWordChar(s[i + 1]) || s[i + 1] == '@')) {
            qsizetype j = i + 1;
            if (s[j] == '@')
                ++j;
            while (j < n && (isWordChar(s[j]) || s[j] == '.'))
                ++j;
            out.push_back({Token::Var, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.push_back({Token::Word, s.mid(i, j - i).toUpper()});
            i = j;
        } else {
            // Multi-byte operators are split into single bytes, so ":=" becomes ':' followed by
            // '='.
            out.push_back({Token::Punct, QByteArray(1, c)});
            ++i;
        }
    }
    return out;
}

// The session variables a dump sets, by their upper-case names.
bool dumpVariable(const QByteArray &name)
{
    static const char *const names[] = {"CHARACTER_SET_CLIENT", "CHARACTER_SET_RESULTS", "COLLATION_CONNECTION",
                                        "TIME_ZONE", "UNIQUE_CHECKS", "FOREIGN_KEY_CHECKS", "SQL_MODE", "SQL_NOTES",
                                        "NOTE_VERBOSITY", "AUTOCOMMIT", "SQL_QUOTE_SHOW_CREATE"};
    // The match is exact against upper-case text, so callers must pass names already upper-cased,
    // as tokenize produces them.
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
}

// A character set (or collation) the reader reads as the server does: bytes
// below 0x80 are themselves, and no byte of a character is a quote or a backslash.
bool plainCharset(const QByteArray &value)
{
    // Accepts utf8mb4, utf8mb3 and utf8, and any collation that begins with one of them plus '_',
    // e.g. "utf8mb4_general_ci". "utf8mb4x" fails.
    const QByteArray v = value.toUpper();
    for (const char *cs : {"UTF8MB4", "UTF8MB3", "UTF8"})
        if (v == cs || v.startsWith(QByteArray(cs) + '_'))
            return true;
    return false;
}

// sql_mode as the dump tool writes it: mode names, none that changes how
// quotes and backslashes are read.
bool plainModes(const QByteArray &value)
{
    static const char *const lexing[] = {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "ANSI", "ORACLE", "MSSQL", "DB2",
                                         "POSTGRESQL", "MAXDB"};
    // Each comma-separated mode must be letters, digits and underscores and must not start with a
    // digit, so numeric modes are refused. Empty pieces are skipped, so "" passes.
    for (const QByteArray &mode : value.toUpper().split(',')) {
        const QByteArray m = mode.trimmed();
        if (m.isEmpty())
            continue;
        if (!std::all_of(m.begin(), m.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'); })
            || (m[0] >= '0' && m[0] <= '9'))
            return false;
        if (std::any_of(std::begin(lexing), std::end(lexing), [&](const char *l) { return m == l; }))
            return false;
    }
    return true;
}

// "@@x", "@@SESSION.x", "@@LOCAL.x": the session variable's name; else empty.
QByteArray systemVariable(const Token &k)
{
    // "@@SESSION.SQL_MODE" gives "SQL_MODE". "@@GLOBAL.SQL_MODE" keeps a dot and so gives empty,
    // as does any user variable, and no dumpVariable entry matches empty.
    if (k.kind != Token::Var || !k.text.startsWith("@@"))
        return {};
    QByteArray name = k.text.mid(2);
    for (const char *scope : {"SESSION.", "LOCAL."})
        if (name.startsWith(scope))
            name = name.mid(int(strlen(scope)));
    return name.contains('.') ? QByteArray() : name;
}

// The dump tool's saved copies: @OLD_… and @saved_….
bool savedCopy(const Token &k)
{
    // Var text is already upper-cased, so the pattern is too. "@OLD_SQL_MODE" matches; a name with
    // digits after the prefix does not.
    static const QRegularExpression re(QStringLiteral("^@(OLD|SAVED)_[A-Z_]+$"));
    return k.kind == Token::Var && re.match(QString::fromLatin1(k.text)).hasMatch();
}

// Walks the comma-separated assignments after SET at index 0, and returns true only if the tokens
// end exactly after one. Each assignment is either NAMES cs [COLLATE c], or [SESSION|LOCAL] target
// [:]= value. For example, "SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0" passes: the
// copy takes a dump variable, and the switch takes the Num "0".
bool setAllowed(const std::vector<Token> &t)
{
    const size_t n = t.size();
    auto word = [&](size_t i, const char *w) { return i < n && t[i].kind == Token::Word && t[i].text == w; };
    auto punct = [&](size_t i, char c) { return i < n && t[i].kind == Token::Punct && t[i].text[0] == c; };
    auto text = [&](size_t i) { return i < n && (t[i].kind == Token::Word || t[i].kind == Token::Str); };
    size_t i = 1;
    for (;;) {
        if (word(i, "NAMES")) {
            if (!text(i + 1) || !plainCharset(t[i + 1].text))
                return false;
            i += 2;
            if (word(i, "COLLATE")) {
                if (!text(i + 1) || !plainCharset(t[i + 1].text))
                    return false;
                i += 2;
            }
        } else {
            if (word(i, "SESSION") || word(i, "LOCAL"))
                ++i;
            if (i >= n)
                return false;
            const bool copy = savedCopy(t[i]);
            // The target is a bare Word or an @@ variable. A quoted target gives an empty name and
            // is refused unless it is a saved copy.
            QByteArray name = t[i].kind == Token::Word ? t[i].text : systemVariable(t[i]);
            if (!copy && !dumpVariable(name))
                return false;
            ++i;
            // An optional ':' accepts ":=", which tokenize split into two Punct tokens.
            if (punct(i, ':'))
                ++i;
            if (!punct(i++, '=') || i >= n)
                return false;
            const Token &v = t[i++];
            if (copy) { // a copy of one of the session's own settings, nothing else
                if (!dumpVariable(systemVariable(v)))
                    return false;
            } else if (savedCopy(v)) {
                // put back what was saved
            } else if (name == "CHARACTER_SET_CLIENT" || name == "CHARACTER_SET_RESULTS" || name == "COLLATION_CONNECTION") {
                if (!(v.kind == Token::Word || v.kind == Token::Str) || !plainCharset(v.text))
                    return false;
            } else if (name == "SQL_MODE") {
                if (!(v.kind == Token::Str || v.kind == Token::Word) || !plainModes(v.text))
                    return false;
            } else if (name == "TIME_ZONE") {
                // Accepts only a quoted "+01:00"-style offset, "SYSTEM" or "UTC", in any case.
                static const QRegularExpression zone(QStringLiteral("^([+-]\\d{1,2}:\\d{2}|SYSTEM|UTC)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
                if (v.kind != Token::Str || !zone.match(QString::fromLatin1(v.text)).hasMatch())
                    return false;
            } else { // switches: 0, 1, a small count
                // Accepts a Num of one or two digits, e.g. 0, 1 or 99. "1e5" and "-1" are refused.
                if (v.kind != Token::Num || v.text.size() > 2 || !std::all_of(v.text.begin(), v.text.end(), [](char c) {
                        return c >= '0' && c <= '9';
                    }))
                    return false;
            }
        }
        // Only reached right after a complete assignment, so a trailing comma is refused on the
        // next pass.
        if (i == n)
            return true;
        if (!punct(i++, ','))
            return false;
    }
}

} // namespace

bool plainSession(const QString &sqlMode, const QString &characterSetClient)
{
    // Converts to Latin-1 and applies the same rules the judge uses for what the dump sets.
    return plainModes(sqlMode.toLatin1()) && plainCharset(characterSetClient.toLatin1());
}

Verdict judge(const QByteArray &statement, const QString &database, const QStringList &definers)
{
    // Works on the statement text Reader returns, with its comments already gone.
    const std::vector<Token> t = tokenize(statement);
    const size_t n = t.size();
    auto word = [&](size_t i, const char *w) { return i < n && t[i].kind == Token::Word && t[i].text == w; };
    auto punct = [&](size_t i, char c) { return i < n && t[i].kind == Token::Punct && t[i].text[0] == c; };
    auto isName = [&](size_t i) { return i < n && (t[i].kind == Token::Name || t[i].kind == Token::Word); };
    auto nameAt = [&](size_t i) { return QString::fromUtf8(t[i].text); };
    auto refuse = [&] {
        return Verdict{Action::Refuse,
                       QStringLiteral("tem comandos que não são de um backup (%1)")
                           .arg(QString::fromUtf8(statement.simplified().left(40))),
                       {}};
    };
    auto elsewhere = [&](const QString &other) {
        return Verdict{Action::Refuse, QStringLiteral("grava no banco de dados %1, não em %2").arg(other, database), {}};
    };
    // A statement with no tokens does nothing and is skipped.
    if (n == 0)
        return {Action::Skip, {}, {}};
    // A trigger or routine is never run from the file (the guards are made
    // again from the schema): only its maker is looked at.
    // Which it is, the word in the kind's place says (CREATE [OR REPLACE]
    // [DEFINER = …] [SQL SECURITY …] TRIGGER): never a name that happens to
    // be "function" further on.
    // From CREATE's next word: past OR REPLACE, DEFINER = … and SQL SECURITY …
    auto kindAt = [&](size_t i) {
        if (word(i, "OR") && word(i + 1, "REPLACE"))
            i += 2;
        if (word(i, "DEFINER") && punct(i + 1, '=')) {
            // Steps past DEFINER, '=' and the user token. Then "()" after CURRENT_USER is passed,
            // and the host is passed either as '@' plus a name or as one Var when the tokenizer
            // joined "@host".
            i += 3;
            if (punct(i, '(') && punct(i + 1, ')')) // CURRENT_USER()
                i += 2;
            if (punct(i, '@') && isName(i + 1))
                i += 2;
            else if (i < n && t[i].kind == Token::Var)
                ++i;
        }
        // Steps over SQL, SECURITY and the DEFINER/INVOKER word that follows.
        if (word(i, "SQL") && word(i + 1, "SECURITY"))
            i += 3;
        return i;
    };
    // True only when the word in the kind's place is TRIGGER, PROCEDURE or FUNCTION.
    const bool routine = word(0, "CREATE")
        && (word(kindAt(1), "TRIGGER") || word(kindAt(1), "PROCEDURE") || word(kindAt(1), "FUNCTION"));
    // name '.' name anywhere else: a table of another database.
    if (!routine)
        for (size_t i = 0; i + 2 < n; ++i)
            if (isName(i) && punct(i + 1, '.') && isName(i + 2))
                return elsewhere(nameAt(i));

    // The session of the load: only the settings the dump tool writes, to the
    // values it writes them (its saved copies included). Nothing the reader
    // would not know the server's reading of (modes and character sets by
    // number, a mode that changes quotes, a multibyte character set), and
    // nothing of the server's own (global, cluster, replication).
    if (word(0, "SET"))
        return setAllowed(t) ? Verdict{Action::Run, {}, {}} : refuse();
    // Index 1 holds the object kind, so the names start at 2, or at 4 after IF EXISTS. DROP TABLE
    // must list names and nothing else. Dropping a routine of one unqualified name is skipped,
    // because routines are skipped anyway.
    if (word(0, "DROP")) {
        size_t i = 2;
        if (word(i, "IF") && word(i + 1, "EXISTS"))
            i += 2;
        if (word(1, "TABLE")) {
            for (;;) {
                if (!isName(i))
                    return refuse();
                if (!punct(++i, ','))
                    break;
                ++i;
            }
            return i == n ? Verdict{Action::Run, {}, {}} : refuse();
        }
        if ((word(1, "PROCEDURE") || word(1, "FUNCTION") || word(1, "TRIGGER")) && isName(i) && i + 1 == n)
            return {Action::Skip, {}, {}};
        return refuse();
    }
    if (word(0, "CREATE")) {
        size_t i = 1;
        if (word(i, "OR") && word(i + 1, "REPLACE"))
            i += 2;
        // A name followed by '(' is required, so CREATE TABLE … LIKE or … AS SELECT are refused.
        // Backquoted names are Name tokens, so a column called `select` does not trip the scan of
        // the body.
        if (word(i, "TABLE")) {
            ++i;
            if (word(i, "IF") && word(i + 1, "NOT") && word(i + 2, "EXISTS"))
                i += 3;
            if (!isName(i) || !punct(i + 1, '('))
                return refuse();
            for (size_t k = i + 1; k < n; ++k) {
                if (word(k, "SELECT") || word(k, "DIRECTORY") || word(k, "CONNECTION") || punct(k, '\\') || punct(k, ';')
                    || punct(k, '@'))
                    return refuse();
                // A church's tables are InnoDB: transactions, and what a cluster replicates.
                if (word(k, "ENGINE")) {
                    // Accepts both "ENGINE=InnoDB" and "ENGINE InnoDB".
                    const size_t e = punct(k + 1, '=') ? k + 2 : k + 1;
                    if (!word(e, "INNODB"))
                        return refuse();
                }
            }
            return {Action::Run, {}, nameAt(i)};
        }
        if (word(i, "DATABASE") || word(i, "SCHEMA")) {
            ++i;
            if (word(i, "IF") && word(i + 1, "NOT") && word(i + 2, "EXISTS"))
                i += 3;
            if (!isName(i))
                return refuse();
            // The target's own name is skipped because that database already exists; any other
            // name is refused.
            return nameAt(i) == database ? Verdict{Action::Skip, {}, {}} : elsewhere(nameAt(i));
        }
        // Its maker must be one of ours.
        if (word(i, "DEFINER") && punct(i + 1, '=')) {
            if (!word(i + 2, "CURRENT_USER")) {
                // The user must be a Word, Name or Str and appear in definers exactly as written;
                // the host is not looked at. Word text is upper-cased, so an unquoted user only
                // matches an upper-case entry.
                if (i + 2 >= n || t[i + 2].kind == Token::Punct || t[i + 2].kind == Token::Num)
                    return refuse();
                const QString user = nameAt(i + 2);
                if (!definers.contains(user))
                    return {Action::Refuse,
                            QStringLiteral("cria rotinas ou gatilhos em nome da conta %1, que não é deste sistema").arg(user),
                            {}};
            }
        }
        // Anything else that CREATE can make, such as views, events or indexes, is refused.
        return routine ? Verdict{Action::Skip, {}, {}} : refuse();
    }
    if (word(0, "USE")) {
        if (n != 2 || !isName(1))
            return refuse();
        return nameAt(1) == database ? Verdict{Action::Skip, {}, {}} : elsewhere(nameAt(1));
    }
    if (word(0, "ALTER")) {
        // Only the exact five-token "ALTER TABLE t DISABLE|ENABLE KEYS" runs.
        if (word(1, "TABLE") && n == 5 && isName(2) && (word(3, "DISABLE") || word(3, "ENABLE")) && word(4, "KEYS"))
            return {Action::Run, {}, {}};
        if (word(1, "DATABASE") || word(1, "SCHEMA")) {
            // Only a backquoted name is compared with the target; other forms are skipped.
            if (t.size() > 2 && t[2].kind == Token::Name && nameAt(2) != database)
                return elsewhere(nameAt(2));
            return {Action::Skip, {}, {}};
        }
        return refuse();
    }
    // Each entry must be a name followed by READ or WRITE, with optional LOCAL, and entries are
    // separated by commas. A well-formed lock is skipped, never run.
    if (word(0, "LOCK") && word(1, "TABLES")) {
        size_t i = 2;
        for (;;) {
            if (!isName(i) || !(word(i + 1, "WRITE") || word(i + 1, "READ")))
                return refuse();
            i += 2;
            if (word(i, "LOCAL"))
                ++i;
            if (i == n) // a hint for speed: the load goes into a scratch database nobody else uses,
                return {Action::Skip, {}, {}}; // and a cluster does not replicate explicit locks
            if (!punct(i, ','))
                return refuse();
            ++i;
        }
    }
    if (word(0, "UNLOCK") && word(1, "TABLES") && n == 2)
        return {Action::Skip, {}, {}};
    // The table name is unqualified here, because a qualified name was already refused above.
    if (word(0, "INSERT") && word(1, "INTO") && isName(2)) {
        size_t i = 3;
        if (punct(i, '(')) {
            ++i;
            while (isName(i) && punct(i + 1, ','))
                i += 2;
            if (!isName(i) || !punct(i + 1, ')'))
                return refuse();
            i += 2;
        }
        if (!word(i, "VALUES") && !word(i, "VALUE"))
            return refuse();
        ++i;
        // Rows of plain values only: no expression, function or query.
        for (;;) {
            if (!punct(i++, '('))
                return refuse();
            for (;;) {
                // One optional sign may precede the value, e.g. -5 or +'1'.
                if (punct(i, '-') || punct(i, '+'))
                    ++i;
                if (i >= n)
                    return refuse();
                const Token &v = t[i];
                if (v.kind == Token::Num || v.kind == Token::Str)
                    ++i;
                else if (v.kind == Token::Word && (v.text == "NULL" || v.text == "TRUE" || v.text == "FALSE"))
                    ++i;
                else if (v.kind == Token::Word && (v.text.startsWith('_') || v.text == "X" || v.text == "B" || v.text == "N")
                         && i + 1 < n && (t[i + 1].kind == Token::Str || t[i + 1].kind == Token::Num))
                    i += 2;
                else
                    return refuse();
                // An empty row "()" never gets here: its ')' is not a value and is refused.
                if (punct(i, ')'))
                    break;
                if (!punct(i++, ','))
                    return refuse();
            }
            ++i;
            // The statement must end right after a row's ')'. Anything after it other than a comma
            // and another row is refused.
            if (i == n)
                return {Action::Run, {}, {}};
            if (!punct(i++, ','))
                return refuse();
        }
    }
    // Any statement kind not matched above is refused.
    return refuse();
}

} // namespace dumpfile
