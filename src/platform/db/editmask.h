#pragma once

#include <QString>
#include <vector>

namespace db {

// An input mask in the classic edit-mask notation ("!\(99\)99999-9999;1;_"):
// the pattern, then whether the literal characters are stored with the value,
// then the character shown in empty positions.
class EditMask
{
public:
    EditMask() = default;
    explicit EditMask(const QString &classic);

    bool isNull() const { return m_slots.empty(); }
    QString classic() const { return m_classic; }
    bool savesLiterals() const { return m_saveLiterals; }
    QChar blank() const { return m_blank; }

    // The same mask in Qt's QLineEdit notation.
    QString qtMask() const;
    // The text typed into a masked control (literals in place, blanks removed
    // or shown as the blank character) as the value to store: literals kept
    // or dropped as the mask says; empty when no position was filled.
    QString valueFromText(const QString &text) const;
    // A stored value as the text a masked control shows.
    QString textFromValue(const QString &value) const;
    // Whether every required position of text is filled.
    bool isComplete(const QString &text) const;
    // The number of input positions (digits, letters...).
    int inputLength() const;
    // A date mask: only digit positions and date separators.
    bool isDateMask() const;
    // For date masks: how many year digits (2 or 4).
    int yearDigits() const;

private:
    struct Slot
    {
        enum Kind { Literal, Digit, Letter, AlphaNum, Any, DigitOrSign } kind = Literal;
        bool required = false;
        QChar literal;
        QChar caseMode; // '>' upper, '<' lower, 0 none
    };
    bool accepts(const Slot &slot, QChar c) const;

    QString m_classic;
    std::vector<Slot> m_slots;
    bool m_saveLiterals = true;
    QChar m_blank = u'_';
};

} // namespace db
