/*
 * Splits a SQL dump read from a device into statements and decides for each whether a restore may
 * run it, skip it or must refuse the whole file. Reader::next pulls the input in 1 MiB chunks into
 * a buffer that it trims as it goes. It follows client DELIMITER lines, keeps quoted text whole,
 * drops comments and opens versioned executable comments into the statement. judge then tokenizes
 * one statement and accepts only a narrow set of forms: session SETs, DROP and CREATE TABLE,
 * plain-value INSERTs, key toggles, locks and the target database's own USE, checking the database
 * and definer names it meets.
 */
#include "app/dumpfile.h"

#include <QIODevice>
#include <algorithm>
#include <vector>

namespace dumpfile {

namespace {

// Bytes asked of the device per read. next also drops consumed bytes once the position passes this
// size, so memory follows the statement being read rather than the whole file.
constexpr qint64 chunk = 1 << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes that may continue an unquoted word; any byte of 0x80 or above counts, so UTF-8 letters in
// names stay inside the word.
bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

Reader::Reader(QIODevice *in) : m_in(in) {}

// Appends up to one chunk; false only when the device gives nothing more, which at treats as end
// of input.
bool Reader::more()
{
    const QByteArray bytes = m_in->read(chunk);
    if (bytes.isEmpty())
        return false;
    m_buf += bytes;
    return true;
}

// The byte at m_pos + offset, reading on as needed; 0 past the end.
char Reader::at(qsizetype offset)
{
    // A NUL byte inside the data also reads as 0, so callers that must tell the end from a NUL
    // also compare the position with the buffer size.
    while (m_pos + offset >= m_buf.size())
        if (!more())
            return 0;
    return m_buf[m_pos + offset];
}

// Returns the next statement without its delimiter or comments. Position, delimiter, line start
// and executable-comment state carry across calls, so statements must be read in order from one
// Reader. Text after the last delimiter is returned too; false when only blanks remain.
bool Reader::next(QByteArray &statement)
{
    statement.clear();
    // Positions are relative to m_buf, so dropping the consumed prefix resets m_pos to 0, and
    // m_before keeps the count of bytes already let go.
    if (m_pos > chunk) { // what is read is let go
        m_before += m_pos;
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    // A statement of only blanks, such as the gap between two delimiters, counts as nothing and is
    // never returned.
    auto done = [&] { return !statement.trimmed().isEmpty(); };
    for (;;) {
        const char c = at(0);
        if (c == 0 && m_pos >= m_buf.size())
            return done();
        // The check only reads ahead and does not move m_pos, so a line that is not a DELIMITER
        // line is then scanned as usual.
        if (m_lineStart && !m_inExecutable) {
            // A DELIMITER line is the client's, never the server's; it ends a statement.
            qsizetype j = 0;
            while (at(j) == ' ' || at(j) == '\t')
                ++j;
            static const QByteArray word = "DELIMITER";
            bool isDelimiter = true;
            for (qsizetype k = 0; k < word.size() && isDelimiter; ++k)
                isDelimiter = (at(j + k) & ~0x20) == word[k];
            if (isDelimiter && (at(j + word.size()) == ' ' || at(j + word.size()) == '\t')) {
                qsizetype end = j + word.size();
                while (at(end) != '\n' && at(end) != 0)
                    ++end;
                // The rest of the line, trimmed, is the new delimiter: 'DELIMITER ;;' gives ';;',
                // and a line with only blanks after the word falls back to ';'.
                QByteArray value = m_buf.mid(m_pos + j + word.size(), end - j - word.size()).trimmed();
                m_delimiter = value.isEmpty() ? QByteArray(";") : value;
                // The line and its newline are consumed; text gathered before the line is returned
                // as a statement of its own.
                m_pos += end + (at(end) == '\n' ? 1 : 0);
                if (done())
                    return true;
                continue;
            }
        }
        m_lineStart = false;
        const char next = at(1);
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text, kept as it stands (escapes and doubled quotes included).
            qsizetype j = 1;
            // The scan stops after the closing quote or at end of input. A backslash skips the
            // next byte except inside backticks, so \' does not close a string; a doubled quote
            // closes and reopens the text, which leaves it intact.
            for (;;) {
                const char d = at(j);
                if (d == 0 && m_pos + j >= m_buf.size())
                    break;
                if (d == '\\' && c != '`') {
                    j += 2;
                    continue;
                }
                ++j;
                if (d == c)
                    break;
            }
            // An unterminated quote at end of input can take j past the buffer; the clamp keeps
            // the append within the bytes read.
            j = std::min<qsizetype>(j, m_buf.size() - m_pos);
            statement += QByteArrayView(m_buf.constData() + m_pos, j);
            m_pos += j;
        } else if ((c == '-' && next == '-' && (isSpace(at(2)) || at(2) == 0 || static_cast<unsigned char>(at(2)) < 32))
                   || c == '#') {
            // A -- comment needs a blank or control byte after the dashes, so text such as 1--1
            // stays in the statement; # starts a comment with nothing after it required.
            qsizetype j = 0;
            while (at(j) != '\n' && at(j) != 0)
                ++j;
            // The newline is copied on the next turn and sets m_lineStart, so a DELIMITER line
            // right after a comment is still seen.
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
            // An ordinary comment, or a versioned one at or above 900000, is skipped whole; one
            // space replaces it so the tokens on either side stay apart.
            while (!(at(j) == '*' && at(j + 1) == '/') && at(j) != 0)
                ++j;
            // An unclosed comment stops at end of input, and the min keeps m_pos inside the
            // buffer.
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
            m_pos += m_delimiter.size();
            if (done())
                return true;
            // Only blanks or comment spaces came before the delimiter: they are dropped and
            // reading goes on.
            statement.clear();
        } else {
            statement += c;
            // Only a newline copied here, outside quotes and comments, lets the next byte start a
            // DELIMITER check.
            m_lineStart = c == '\n';
            ++m_pos;
        }
    }
}

namespace {

struct Token
{
    // Double-quoted text comes out as Str like single-quoted text; only backticks give Name.
    enum Kind { Word, Name, Str, Num, Var, Punct } kind;
    QByteArray text; // words upper-cased; names and strings without their quotes
};

// Blanks separate tokens and are dropped; any other byte that starts no word, number, variable or
// quoted text becomes a one-byte Punct.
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
                // Unlike the reader, quoted text is decoded here: a backslash keeps the byte after
                // it as it stands, and a doubled quote gives one quote.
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
            // i lands one past the closing quote, or past n when none was found, which ends the
            // loop.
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
            // Words are upper-cased so that judge compares keywords without regard to case.
            out.push_back({Token::Word, s.mid(i, j - i).toUpper()});
            i = j;
        } else {
            out.push_back({Token::Punct, QByteArray(1, c)});
            ++i;
        }
    }
    return out;
}

} // namespace

// Returns Run for a statement the restore may execute, Skip for one it can leave out, and Refuse
// with a message otherwise; for CREATE TABLE the table's name comes back too. Anything matched by
// no form below is refused.
Verdict judge(const QByteArray &statement, const QString &database, const QStringList &definers)
{
    const std::vector<Token> t = tokenize(statement);
    const size_t n = t.size();
    auto word = [&](size_t i, const char *w) { return i < n && t[i].kind == Token::Word && t[i].text == w; };
    auto punct = [&](size_t i, char c) { return i < n && t[i].kind == Token::Punct && t[i].text[0] == c; };
    // Unquoted words count as names too, so keyword positions are tested with word before names
    // are.
    auto isName = [&](size_t i) { return i < n && (t[i].kind == Token::Name || t[i].kind == Token::Word); };
    // An unquoted name reaches every comparison upper-cased; a backticked one keeps its case.
    auto nameAt = [&](size_t i) { return QString::fromUtf8(t[i].text); };
    // The message quotes the first 40 bytes of the statement with its blanks collapsed.
    auto refuse = [&] {
        return Verdict{Action::Refuse,
                       QStringLiteral("tem comandos que não são de um backup (%1)")
                           .arg(QString::fromUtf8(statement.simplified().left(40))),
                       {}};
    };
    auto elsewhere = [&](const QString &other) {
        return Verdict{Action::Refuse, QStringLiteral("grava no banco de dados %1, não em %2").arg(other, database), {}};
    };
    if (n == 0)
        return {Action::Skip, {}, {}};
    // A trigger or routine is never run from the file (the guards are made
    // again from the schema): only its maker is looked at.
    bool routine = false;
    // The routine test looks at most at the first 16 tokens and stops at the first '('. Any other
    // statement is refused at its first name '.' name sequence, the left name being reported as
    // the other database; a number such as 1.5 is one Num token and does not match.
    if (word(0, "CREATE"))
        for (size_t i = 1; i < std::min<size_t>(n, 16) && !punct(i, '('); ++i)
            routine = routine || word(i, "TRIGGER") || word(i, "PROCEDURE") || word(i, "FUNCTION");
    // name '.' name anywhere else: a table of another database.
    if (!routine)
        for (size_t i = 0; i + 2 < n; ++i)
            if (isName(i) && punct(i + 1, '.') && isName(i + 2))
                return elsewhere(nameAt(i));

    // The session of the load: its character set, modes and saved values. A
    // mode or character set that would make the server read quotes and
    // backslashes otherwise than this reader does is refused, directly or
    // through a variable.
    if (word(0, "SET")) {
        // Matched as substrings of each word, name or string after SET, so
        // 'STRICT_TRANS_TABLES,ANSI_QUOTES' is refused because of ANSI.
        static const char *const lexing[] = {"NO_BACKSLASH_ESCAPES", "ANSI", "ORACLE", "MSSQL", "DB2", "POSTGRESQL", "MAXDB"};
        static const char *const multibyte[] = {"BIG5", "GBK", "GB2312", "GB18030", "SJIS", "CP932", "EUCJPMS", "UJIS",
                                                "EUCKR", "UCS2", "UTF16", "UTF16LE", "UTF32"};
        // Example: SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' passes, being
        // only variables, words, a string, '=' and ','. A call such as IFNULL(...) is refused by
        // its parentheses.
        for (size_t i = 1; i < n; ++i) {
            const Token &k = t[i];
            if (k.kind == Token::Str || k.kind == Token::Word || k.kind == Token::Name) {
                const QByteArray value = k.text.toUpper();
                for (const char *mode : lexing)
                    if (value.contains(mode))
                        return refuse();
                for (const char *charset : multibyte) // its collations too ("gbk_chinese_ci")
                    if (value.contains(charset))
                        return refuse();
            }
            if (k.kind == Token::Word
                && (k.text == "GLOBAL" || k.text == "PASSWORD" || k.text == "ROLE" || k.text == "STATEMENT"
                    || k.text == "SELECT" || k.text == "DEFAULT")) // DEFAULT: the server's own, unseen, modes
                return refuse();
            // Session variables pass; only the global form is refused.
            if (k.kind == Token::Var && k.text.startsWith("@@GLOBAL"))
                return refuse();
            if (k.kind == Token::Punct && !punct(i, '=') && !punct(i, ','))
                return refuse();
        }
        return {Action::Run, {}, {}};
    }
    if (word(0, "DROP")) {
        // The object kind is at 1, and any IF EXISTS occupies 2 and 3.
        size_t i = 2;
        if (word(i, "IF") && word(i + 1, "EXISTS"))
            i += 2;
        if (word(1, "TABLE")) {
            // Example: DROP TABLE IF EXISTS `t` has 5 tokens; i moves from 4 past the name to 5,
            // no comma follows, and 5 equals n, so it runs. A trailing word refuses.
            for (;;) {
                if (!isName(i))
                    return refuse();
                if (!punct(++i, ','))
                    break;
                ++i;
            }
            return i == n ? Verdict{Action::Run, {}, {}} : refuse();
        }
        // A routine or trigger drop is skipped only as one bare name with nothing after it.
        if ((word(1, "PROCEDURE") || word(1, "FUNCTION") || word(1, "TRIGGER")) && isName(i) && i + 1 == n)
            return {Action::Skip, {}, {}};
        return refuse();
    }
    if (word(0, "CREATE")) {
        size_t i = 1;
        if (word(i, "OR") && word(i + 1, "REPLACE"))
            i += 2;
        if (word(i, "TABLE")) {
            ++i;
            if (word(i, "IF") && word(i + 1, "NOT") && word(i + 2, "EXISTS"))
                i += 3;
            if (!isName(i) || !punct(i + 1, '('))
                return refuse();
            // Every token after the name is scanned, columns and options alike; any SELECT,
            // DIRECTORY, CONNECTION, backslash, semicolon or @ refuses.
            for (size_t k = i + 1; k < n; ++k) {
                if (word(k, "SELECT") || word(k, "DIRECTORY") || word(k, "CONNECTION") || punct(k, '\\') || punct(k, ';')
                    || punct(k, '@'))
                    return refuse();
                // A church's tables are InnoDB: transactions, and what a cluster replicates.
                if (word(k, "ENGINE")) {
                    // ENGINE may be written with or without '='; a table with no ENGINE clause is
                    // accepted.
                    const size_t e = punct(k + 1, '=') ? k + 2 : k + 1;
                    if (!word(e, "INNODB"))
                        return refuse();
                }
            }
            // The name returned is the token's text, quotes removed.
            return {Action::Run, {}, nameAt(i)};
        }
        if (word(i, "DATABASE") || word(i, "SCHEMA")) {
            ++i;
            if (word(i, "IF") && word(i + 1, "NOT") && word(i + 2, "EXISTS"))
                i += 3;
            if (!isName(i))
                return refuse();
            // Only the target database's own name is skipped; any other is refused.
            return nameAt(i) == database ? Verdict{Action::Skip, {}, {}} : elsewhere(nameAt(i));
        }
        // Its maker must be one of ours.
        if (word(i, "DEFINER") && punct(i + 1, '=')) {
            // CURRENT_USER needs no check. Otherwise the token after '=' must be a word, name or
            // string whose text is in definers; the host part is not compared.
            if (!word(i + 2, "CURRENT_USER")) {
                if (i + 2 >= n || t[i + 2].kind == Token::Punct || t[i + 2].kind == Token::Num)
                    return refuse();
                const QString user = nameAt(i + 2);
                if (!definers.contains(user))
                    return {Action::Refuse,
                            QStringLiteral("cria rotinas ou gatilhos em nome da conta %1, que não é deste sistema").arg(user),
                            {}};
            }
            // After the user, an optional () and a host written either as @ and a name or as one
            // @host variable are stepped over.
            i += 3;
            if (punct(i, '(') && punct(i + 1, ')')) // CURRENT_USER()
                i += 2;
            if (punct(i, '@') && isName(i + 1))
                i += 2;
            else if (i < n && t[i].kind == Token::Var)
                ++i;
        }
        // SQL SECURITY and its value are stepped over as three tokens.
        if (word(i, "SQL") && word(i + 1, "SECURITY"))
            i += 3;
        // Any other CREATE form, a view among them, falls through to the refusal.
        if (word(i, "TRIGGER") || word(i, "PROCEDURE") || word(i, "FUNCTION"))
            return {Action::Skip, {}, {}};
        return refuse();
    }
    if (word(0, "USE")) {
        // USE passes the shape check only with exactly one name after it.
        if (n != 2 || !isName(1))
            return refuse();
        return nameAt(1) == database ? Verdict{Action::Skip, {}, {}} : elsewhere(nameAt(1));
    }
    if (word(0, "ALTER")) {
        // Only the five-token key toggle runs; any other ALTER TABLE is refused.
        if (word(1, "TABLE") && n == 5 && isName(2) && (word(3, "DISABLE") || word(3, "ENABLE")) && word(4, "KEYS"))
            return {Action::Run, {}, {}};
        if (word(1, "DATABASE") || word(1, "SCHEMA")) {
            // Only a backticked name right after DATABASE is compared; ALTER DATABASE CHARACTER
            // SET ... has a word there and is skipped.
            if (t.size() > 2 && t[2].kind == Token::Name && nameAt(2) != database)
                return elsewhere(nameAt(2));
            return {Action::Skip, {}, {}};
        }
        return refuse();
    }
    if (word(0, "LOCK") && word(1, "TABLES")) {
        size_t i = 2;
        for (;;) {
            // Each entry is a name, then READ or WRITE, optionally LOCAL.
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
    // INSERT IGNORE, INSERT ... SELECT and ON DUPLICATE KEY forms fail these shape checks and are
    // refused.
    if (word(0, "INSERT") && word(1, "INTO") && isName(2)) {
        size_t i = 3;
        if (punct(i, '(')) {
            ++i;
            // A column list needs at least one name; an empty () refuses.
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
                // A sign is a Punct token of its own and may come before any value.
                if (punct(i, '-') || punct(i, '+'))
                    ++i;
                if (i >= n)
                    return refuse();
                // Allowed values: numbers, strings, NULL, TRUE, FALSE, and an introducer word
                // (_binary and other words starting with '_', X, B, N) followed by a string or
                // number, as in X'0F' or _binary 0x1F.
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
                if (punct(i, ')'))
                    break;
                if (!punct(i++, ','))
                    return refuse();
            }
            // Example: VALUES (1,'a'),(2,NULL) reads two rows, and after the last ')' i equals n,
            // so it runs; anything after the last row refuses.
            ++i;
            if (i == n)
                return {Action::Run, {}, {}};
            if (!punct(i++, ','))
                return refuse();
        }
    }
    return refuse();
}

} // namespace dumpfile
