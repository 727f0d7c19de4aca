#include "ui/dateedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {

DateEdit::DateEdit(QWidget *parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
}

// The digits typed so far over the mask: "01/1_/____".
void DateEdit::mostra()
{
    QString texto = QStringLiteral("__/__/____");
    static const int posicoes[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < m_digitos.size() && i < 8; ++i)
        texto[posicoes[i]] = m_digitos[i];
    lineEdit()->setText(texto);
    lineEdit()->setCursorPosition(m_digitos.size() <= 1 ? m_digitos.size() : m_digitos.size() <= 3 ? m_digitos.size() + 1 : m_digitos.size() + 2);
}

// The typed digits made a date: eight always; six (a two-digit year) only
// when the typing ends. False (and nothing changed) otherwise.
bool DateEdit::toma(bool fim)
{
    QDate data;
    if (m_digitos.size() == 8) {
        data = QDate::fromString(m_digitos, QStringLiteral("ddMMyyyy"));
    } else if (fim && m_digitos.size() == 6) {
        data = QDate::fromString(m_digitos.left(4), QStringLiteral("ddMM"));
        const int aa = m_digitos.mid(4).toInt();
        const int hoje = QDate::currentDate().year();
        // The year of those two digits nearest today, within 50 years either way.
        int ano = hoje - hoje % 100 + aa;
        if (ano > hoje + 50)
            ano -= 100;
        else if (ano <= hoje - 50)
            ano += 100;
        data = QDate(ano, data.month(), data.day());
    } else {
        return false;
    }
    m_digitos.clear();
    if (!data.isValid() || data < minimumDate() || data > maximumDate()) {
        setDate(date()); // shown as it was
        return false;
    }
    setDate(data);
    return true;
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString texto = event->text();
    const bool semModificador = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (semModificador && texto.size() == 1 && texto[0].isDigit()) {
        if (m_digitos.size() >= 8)
            m_digitos.clear();
        m_digitos += texto;
        if (!toma(false))
            mostra();
        else
            selectAll();
        event->accept();
        return;
    }
    if (semModificador && texto == QLatin1String("/")) {
        event->accept(); // the slashes are the field's own
        return;
    }
    if (!m_digitos.isEmpty() && event->key() == Qt::Key_Backspace) {
        m_digitos.chop(1);
        if (m_digitos.isEmpty())
            setDate(date());
        else
            mostra();
        event->accept();
        return;
    }
    if (!m_digitos.isEmpty() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        toma(true);
    else if (!m_digitos.isEmpty() && event->key() == Qt::Key_Escape) {
        m_digitos.clear();
        setDate(date()); // what was shown before the typing
        event->accept();
        return;
    } else if (!m_digitos.isEmpty()) {
        // Any other key (an arrow, the calendar) leaves the typing.
        m_digitos.clear();
        setDate(date());
    }
    QDateEdit::keyPressEvent(event);
}

void DateEdit::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    m_digitos.clear();
    selectAll();
}

void DateEdit::focusOutEvent(QFocusEvent *event)
{
    if (!m_digitos.isEmpty() && !toma(true)) {
        m_digitos.clear();
        setDate(date());
    }
    QDateEdit::focusOutEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent *event)
{
    if (!m_digitos.isEmpty()) {
        m_digitos.clear();
        setDate(date());
    }
    QDateEdit::mousePressEvent(event);
}

} // namespace ui
