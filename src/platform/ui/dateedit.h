#pragma once

#include <QDateEdit>

namespace ui {

// A date picker that takes a date typed as people type it: eight digits
// ("01112026") or with its slashes ("01/11/2026"), whatever was shown and
// wherever the cursor stood. Each digit replaces what was shown from the
// first one typed; the date takes when its eight digits are in (or six, with
// a two-digit year in the 100 years around today, at Enter or on leaving
// the field). The calendar, the arrows and the wheel work as before.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // What has been typed and not yet taken (digits only).
    QString typedDigits() const { return m_digitos; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void mostra();
    bool toma(bool fim);

    QString m_digitos;
};

} // namespace ui
