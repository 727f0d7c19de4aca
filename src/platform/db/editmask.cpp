/*
 * Parses a classic edit mask ("pattern;save;blank") into a list of slots: literal characters and
 * input positions, each with a kind, a required flag and the case conversion in force. The slots
 * are written out as a Qt input mask for the control. They also turn the control's text into a
 * stored value and back, and check whether every input position is filled. The constructor must
 * fill the slots before any other method is used, and the date helpers read the same slots.
 */
#include "db/editmask.h"

#include <QStringList>

namespace db {

EditMask::EditMask(const QString &classic)
    : m_classic(classic)
{
    if (classic.isEmpty())
        return;
    // "pattern;save;blank" — the pattern itself may hold an escaped ';'.
    QString pattern;
    QStringList rest;
    {
        qsizetype i = 0;
        for (; i < classic.size(); ++i) {
            if (classic[i] == u'\\' && i + 1 < classic.size()) {
                pattern += classic[i];
                pattern += classic[++i];
            } else if (classic[i] == u';') {
                break;
            } else {
                pattern += classic[i];
            }
        }
        if (i < classic.size())
            rest = classic.mid(i + 1).split(u';');
    }
    if (!rest.isEmpty())
        m_saveLiterals = rest.at(0).trimmed() != QLatin1String("0");
    // The blank is the first character of the third field.
    if (rest.size() > 1 && !rest.at(1).isEmpty())
        m_blank = rest.at(1).at(0);

    QChar caseMode;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        Slot s;
        // The case mode carries over to following slots until changed: '>' is upper, '<' is lower,
        // and "><" or "<>" turns conversion off.
        s.caseMode = caseMode;
        switch (c.unicode()) {
        case '!':
            continue; // right alignment of optional positions: nothing to keep
        case '>':
            if (i + 1 < pattern.size() && pattern[i + 1] == u'<') {
                caseMode = QChar();
                ++i;
            } else {
                caseMode = u'>';
            }
            continue;
        case '<':
            if (i + 1 < pattern.size() && pattern[i + 1] == u'>') {
                caseMode = QChar();
                ++i;
            } else {
                caseMode = u'<';
            }
            continue;
        case '\\':
            // An escaped character becomes a literal slot. A lone trailing backslash is dropped.
            if (i + 1 < pattern.size()) {
                s.literal = pattern[++i];
                m_slots.push_back(s);
            }
            continue;
        case '0': s.kind = Slot::Digit; s.required = true; break;
        case '9': s.kind = Slot::Digit; break;
        case '#': s.kind = Slot::DigitOrSign; break;
        case 'L': s.kind = Slot::Letter; s.required = true; break;
        case 'l': s.kind = Slot::Letter; break;
        case 'A': s.kind = Slot::AlphaNum; s.required = true; break;
        case 'a': s.kind = Slot::AlphaNum; break;
        case 'C': s.kind = Slot::Any; s.required = true; break;
        case 'c': s.kind = Slot::Any; break;
        // '_' stands for a literal space.
        case '_': s.literal = u' '; break;
        default: s.literal = c; break;
        }
        m_slots.push_back(s);
    }
}

QString EditMask::qtMask() const
{
    if (isNull())
        return {};
    // Literals that Qt would read as mask codes are escaped.
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\");
    QString out;
    QChar caseMode;
    for (const Slot &s : m_slots) {
        if (s.caseMode != caseMode) {
            // A case marker is written only when the mode changes. Qt's '!' turns conversion off.
            out += s.caseMode.isNull() ? QChar(u'!') : s.caseMode;
            caseMode = s.caseMode;
        }
        switch (s.kind) {
        case Slot::Literal:
            if (special.contains(s.literal))
                out += u'\\';
            out += s.literal;
            break;
        // Qt's digit letters are the other way round: 9 required, 0 optional.
        case Slot::Digit: out += s.required ? u'9' : u'0'; break;
        case Slot::DigitOrSign: out += u'#'; break;
        case Slot::Letter: out += s.required ? u'A' : u'a'; break;
        case Slot::AlphaNum: out += s.required ? u'N' : u'n'; break;
        case Slot::Any: out += s.required ? u'X' : u'x'; break;
        }
    }
    out += u';';
    out += m_blank;
    return out;
}

bool EditMask::accepts(const Slot &slot, QChar c) const
{
    switch (slot.kind) {
    case Slot::Digit: return c.isDigit();
    case Slot::DigitOrSign: return c.isDigit() || c == u'+' || c == u'-';
    case Slot::Letter: return c.isLetter();
    case Slot::AlphaNum: return c.isLetterOrNumber();
    // Any non-null character is accepted.
    case Slot::Any: return !c.isNull();
    case Slot::Literal: break;
    }
    return false;
}

// The masked control's text has one character per slot (shorter when trailing
// positions are empty); a blank or a space in an input position is empty.
QString EditMask::valueFromText(const QString &text) const
{
    // Example with "00/00" and literals kept: text "12/3 " gives "12/3 " and then "12/3" once
    // trailing spaces are cut. Without literals it gives "123". Text with no filled input position
    // gives an empty value even when literals would be kept.
    if (isNull())
        return text;
    QString out;
    bool filled = false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot &s = m_slots[i];
        const QChar c = qsizetype(i) < text.size() ? text[qsizetype(i)] : QChar();
        if (s.kind == Slot::Literal) {
            if (m_saveLiterals)
                out += s.literal;
        } else if (!c.isNull() && c != m_blank && c != u' ') {
            out += s.caseMode == u'>' ? c.toUpper() : s.caseMode == u'<' ? c.toLower() : c;
            filled = true;
        } else if (m_saveLiterals) {
            out += u' ';
        }
    }
    if (!filled)
        return {};
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

QString EditMask::textFromValue(const QString &value) const
{
    // Literals are always written, and a value character is consumed for one only when it matches.
    // With "00/00", both "1231" and "12/31" give "12/31". Input positions past the end of the
    // value get spaces.
    if (isNull())
        return value;
    QString out;
    qsizetype v = 0;
    for (const Slot &s : m_slots) {
        if (s.kind == Slot::Literal) {
            out += s.literal;
            if (v < value.size() && value[v] == s.literal)
                ++v;
        } else {
            out += v < value.size() ? value[v++] : QChar(u' ');
        }
    }
    return out;
}

bool EditMask::isComplete(const QString &text) const
{
    // Optional positions must be filled too: every input slot needs a character that it accepts.
    if (isNull())
        return true;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].kind == Slot::Literal)
            continue;
        const QChar c = qsizetype(i) < text.size() ? text[qsizetype(i)] : QChar();
        if (c.isNull() || c == m_blank || c == u' ' || !accepts(m_slots[i], c))
            return false;
    }
    return true;
}

int EditMask::inputLength() const
{
    int n = 0;
    for (const Slot &s : m_slots)
        n += s.kind != Slot::Literal;
    return n;
}

bool EditMask::isDateMask() const
{
    // True only for digit slots with exactly two '/' literals, such as "00/00/0000". A '#' slot or
    // any other literal rules the mask out.
    if (isNull())
        return false;
    int separators = 0;
    for (const Slot &s : m_slots) {
        if (s.kind == Slot::Literal) {
            if (s.literal != u'/')
                return false;
            ++separators;
        } else if (s.kind != Slot::Digit) {
            return false;
        }
    }
    return separators == 2;
}

int EditMask::yearDigits() const
{
    // Counts the input slots after the last literal: 4 for "00/00/0000", and 0 when there are no
    // slots.
    int digits = 0;
    for (auto it = m_slots.rbegin(); it != m_slots.rend() && it->kind != Slot::Literal; ++it)
        ++digits;
    return digits;
}

} // namespace db
