/*
 * Rewrites a plain SELECT so that its large binary columns come back as NULL, and records for each
 * one the real table, column and primary-key columns in the result, so the value can be read again
 * by key. planDeferredBlobs first picks the blob columns whose whole key is in the result. It then
 * tokenizes the text, splits the select list at top-level commas and maps each item to result
 * columns, with a star taking all the columns left over. Items holding such a column are replaced
 * from the end backwards. statementHead uses the same tokenizer to cut a statement after its FROM
 * clause. Any text the tokenizer cannot follow makes both functions give up.
 */
#include "db/deferredblobs.h"

#include <mysql.h>

namespace db {

namespace {

// A token's characters are [start, end) in the statement text. Quoted is a backtick identifier,
// and String is a single- or double-quoted literal.
struct Token
{
    enum Kind { Word, Quoted, Symbol, String };
    int start = 0;
    int end = 0; // one past
    // The bracket level around the token. A ')' records the level after closing, so both brackets
    // of a pair share their outer level: in "count(*)" the brackets are at 0 and the star is at 1.
    int depth = 0;
    Kind kind = Symbol;
};

// Digits count too, so a number such as 12 becomes a Word token.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The statement's tokens with their bracket depth; strings and comments are
// passed over whole, so nothing inside them is ever taken for syntax.
// Nothing when the text is not one this understands.
std::optional<std::vector<Token>> tokenize(const QString &s)
{
    std::vector<Token> tokens;
    int depth = 0;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        // A '#' comment, or a "--" comment followed by whitespace or the end of the text, runs to
        // the newline. "--x" is not a comment, so it is read as two '-' symbols.
        if (c == u'#' || (c == u'-' && next == u'-' && (i + 2 >= n || s[i + 2].isSpace()))) {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            if (i + 2 < n && (s[i + 2] == u'!' || s[i + 2] == u'M'))
                return std::nullopt; // a comment the server runs
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            if (close < 0)
                return std::nullopt;
            i = close + 2;
            continue;
        }
        Token t;
        t.start = i;
        t.depth = depth;
        if (c == u'\'' || c == u'"' || c == u'`') {
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                // A backslash skips the next character inside '...' and "..." but not inside
                // backticks. A trailing backslash leaves the string unclosed, and the statement is
                // refused.
                if (s[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (s[j] == c) {
                    // A doubled quote stands for one quote, so 'it''s' stays one token.
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                ++j;
            }
            if (!closed)
                return std::nullopt;
            t.end = j;
            t.kind = c == u'`' ? Token::Quoted : Token::String;
            tokens.push_back(t);
            i = j;
            continue;
        }
        if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            t.end = j;
            t.kind = Token::Word;
            tokens.push_back(t);
            i = j;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')') {
            // An unmatched ')' here, or an unclosed '(' at the end, makes the text unreadable.
            if (--depth < 0)
                return std::nullopt;
            t.depth = depth;
        }
        t.end = i + 1;
        t.kind = Token::Symbol;
        tokens.push_back(t);
        ++i;
    }
    if (depth != 0)
        return std::nullopt;
    return tokens;
}

bool isWord(const QString &s, const Token &t, const char *word)
{
    // Only Word tokens match, so a backticked `from` is never taken for the keyword. The match
    // ignores case.
    return t.kind == Token::Word && QStringView(s).mid(t.start, t.end - t.start).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const QString &s, const Token &t, QChar c)
{
    return t.kind == Token::Symbol && s[t.start] == c;
}

QString identifier(const QString &s, const Token &t)
{
    const QString text = s.mid(t.start, t.end - t.start);
    if (t.kind != Token::Quoted)
        return text;
    // Backticks are stripped and doubled ones undone: `a``b` gives a`b.
    return text.mid(1, text.size() - 2).replace(QLatin1String("``"), QLatin1String("`"));
}

// One item of the select list: its tokens, and whether it is a star.
struct Item
{
    int first = 0; // token indexes, inclusive
    int last = 0;
    bool star = false;
    QString starTable; // "m" of m.*; empty for a bare *
};

// Uses the table name as the result reports it (the alias) with the real column name, for example
// `m`.`photo`.
QString qualified(const Column &c)
{
    return quoteIdentifier(c.table) + u'.' + quoteIdentifier(c.orgName);
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    // For example, a`b becomes `a``b`.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

QString statementHead(const QString &sql)
{
    // Text the tokenizer cannot read is returned whole, and so is a statement with no top-level
    // FROM. Otherwise the text is cut before the first top-level clause keyword or ';' after FROM:
    // "SELECT a FROM t WHERE x=1" gives "SELECT a FROM t " with the space kept.
    const auto tokens = tokenize(sql);
    if (!tokens)
        return sql;
    static const char *const ends[] = {"where", "group", "having", "order", "limit", "window",
                                       "procedure", "for", "lock", "into", "union", "intersect", "except"};
    bool from = false;
    for (const Token &t : *tokens) {
        if (t.depth != 0)
            continue;
        if (!from) {
            from = isWord(sql, t, "from");
            continue;
        }
        if (isSymbol(sql, t, u';'))
            return sql.left(t.start);
        for (const char *e : ends)
            if (isWord(sql, t, e))
                return sql.left(t.start);
    }
    return sql;
}

bool isDeferrableBlob(const Column &c)
{
    if (c.type != ColumnType::Blob)
        return false;
    switch (c.sqlType) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // The length is the column's reported length, so a column of 255 or less is not deferred.
        return c.length > 255; // a TINYBLOB is no picture
    default:
        return false;
    }
}

std::optional<DeferredPlan> planDeferredBlobs(const QString &sql, const std::vector<Column> &columns)
{
    // Which result columns are pictures that can be read again by their row's key.
    std::vector<DeferredColumn> deferred;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column &c = columns[i];
        // Computed columns have no source table or column and cannot be read again, so they are
        // skipped.
        if (!isDeferrableBlob(c) || c.table.isEmpty() || c.orgTable.isEmpty() || c.orgName.isEmpty())
            continue;
        DeferredColumn d;
        d.column = int(i);
        d.table = c.orgTable;
        d.name = c.orgName;
        // The key is every primary-key column from the same alias (ignoring case) and the same
        // real table. A key column selected twice is counted once. A blob whose table contributes
        // no key column to the result is left in the fetch.
        for (size_t k = 0; k < columns.size(); ++k) {
            const Column &key = columns[k];
            if (key.primaryKey && key.table.compare(c.table, Qt::CaseInsensitive) == 0 && key.orgTable == c.orgTable
                && !key.orgName.isEmpty() && !d.keyNames.contains(key.orgName, Qt::CaseInsensitive)) {
                d.keyColumns.push_back(int(k));
                d.keyNames << key.orgName;
            }
        }
        if (!d.keyColumns.empty())
            deferred.push_back(std::move(d));
    }
    if (deferred.empty())
        return std::nullopt;

    const auto tokens = tokenize(sql);
    // The statement must begin with the word SELECT. Only the first word after it is checked
    // against the modifiers, and any match refuses the rewrite.
    if (!tokens || tokens->empty() || !isWord(sql, tokens->front(), "select"))
        return std::nullopt;
    const std::vector<Token> &t = *tokens;
    static const char *const modifiers[] = {"distinct", "distinctrow", "all", "high_priority", "straight_join",
                                            "sql_small_result", "sql_big_result", "sql_buffer_result", "sql_cache",
                                            "sql_no_cache", "sql_calc_found_rows"};
    if (t.size() > 1)
        for (const char *m : modifiers)
            if (isWord(sql, t[1], m))
                return std::nullopt;

    // The select list: from after SELECT to the FROM of the same level.
    std::vector<Item> items;
    size_t from = 0;
    Item current;
    current.first = 1;
    // Only top-level commas split items. An empty item, as in "a,,b" or a leading comma, refuses
    // the statement.
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].depth != 0)
            continue;
        if (isWord(sql, t[i], "from")) {
            from = i;
            break;
        }
        if (isSymbol(sql, t[i], u',')) {
            if (int(i) == current.first)
                return std::nullopt;
            current.last = int(i) - 1;
            items.push_back(current);
            current = Item();
            current.first = int(i) + 1;
        }
    }
    // There must be a top-level FROM with a non-empty item before it. "SELECT FROM t" is refused.
    if (from == 0 || int(from) == current.first)
        return std::nullopt;
    current.last = int(from) - 1;
    items.push_back(current);
    for (size_t i = from + 1; i < t.size(); ++i) {
        if (t[i].depth != 0)
            continue;
        // A ';' is allowed only as the last token. Any later top-level set operator or INTO
        // refuses the rewrite.
        if (isWord(sql, t[i], "union") || isWord(sql, t[i], "intersect") || isWord(sql, t[i], "except")
            || isWord(sql, t[i], "into") || (isSymbol(sql, t[i], u';') && i + 1 < t.size()))
            return std::nullopt;
    }

    // How many result columns each item gives: one, or (a star) the rest.
    int stars = 0;
    for (Item &item : items) {
        const int n = item.last - item.first + 1;
        // A star item is exactly "*" or a name (plain or backticked) followed by ".*". Anything
        // longer, such as "a*b", is a single column.
        if (n == 1 && isSymbol(sql, t[size_t(item.first)], u'*')) {
            item.star = true;
        } else if (n == 3 && (t[size_t(item.first)].kind == Token::Word || t[size_t(item.first)].kind == Token::Quoted)
                   && isSymbol(sql, t[size_t(item.first) + 1], u'.') && isSymbol(sql, t[size_t(item.first) + 2], u'*')) {
            item.star = true;
            item.starTable = identifier(sql, t[size_t(item.first)]);
        }
        stars += item.star ? 1 : 0;
    }
    const int singles = int(items.size()) - stars;
    const int total = int(columns.size());
    // Example: items "a, t.*, b" over 5 result columns give singles 2, one star and starWidth 3.
    // Without a star, the item count must equal the column count.
    if (stars > 1 || (stars == 0 && singles != total) || singles > total)
        return std::nullopt;
    const int starWidth = total - singles;

    auto deferredAt = [&](int column) -> const DeferredColumn * {
        for (const DeferredColumn &d : deferred)
            if (d.column == column)
                return &d;
        return nullptr;
    };
    // Not even whether there is a picture: the server would read every one
    // to tell (a picture kept off the row is read whole to test it for NULL).
    auto flag = [&](const Column &c) { return QStringLiteral("NULL AS %1").arg(quoteIdentifier(c.name)); };

    // Each item that holds a picture is written anew; the rest of the text stays as it was.
    QString out = sql;
    std::vector<DeferredColumn> kept;
    std::vector<std::pair<Item, QString>> replacements;
    int column = 0;
    for (const Item &item : items) {
        const int width = item.star ? starWidth : 1;
        bool holds = false;
        for (int c = column; c < column + width; ++c)
            holds = holds || deferredAt(c);
        if (holds && item.star) {
            bool plain = true;
            for (int c = column; c < column + width && plain; ++c) {
                const Column &col = columns[size_t(c)];
                // A star is expanded only if every column under it has an alias and a real name
                // and, for "t.*", belongs to t. Otherwise the star stays as written and none of
                // its blobs are deferred.
                plain = !col.table.isEmpty() && !col.orgName.isEmpty()
                    && (item.starTable.isEmpty() || col.table.compare(item.starTable, Qt::CaseInsensitive) == 0);
            }
            if (plain) {
                QStringList list;
                for (int c = column; c < column + width; ++c) {
                    const Column &col = columns[size_t(c)];
                    if (const DeferredColumn *d = deferredAt(c)) {
                        list << flag(col);
                        kept.push_back(*d);
                    } else {
                        // Other columns under an expanded star are named explicitly so they keep
                        // their result names.
                        list << QStringLiteral("%1 AS %2").arg(qualified(col), quoteIdentifier(col.name));
                    }
                }
                replacements.emplace_back(item, list.join(QStringLiteral(", ")));
            }
        } else if (holds) {
            // With width 1, "holds" means deferredAt(column) found a column, so the dereference
            // below has a target.
            replacements.emplace_back(item, flag(columns[size_t(column)]));
            kept.push_back(*deferredAt(column));
        }
        column += width;
    }
    // Every candidate may have sat under a star that could not be expanded, in which case nothing
    // is rewritten.
    if (kept.empty())
        return std::nullopt;
    // Replacing from the last item backwards keeps the character offsets of the earlier items
    // valid.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        const int start = t[size_t(it->first.first)].start;
        const int end = t[size_t(it->first.last)].end;
        out.replace(start, end - start, it->second);
    }
    return DeferredPlan{out, columns, std::move(kept)};
}

} // namespace db
