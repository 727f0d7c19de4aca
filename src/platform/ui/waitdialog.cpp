/*
 * Keeps the wait screen open until its worker releases it. Escape, the cancel key sequence, the
 * window's close button and reject() are all swallowed while m_released is false.
 */
#include "ui/waitdialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace ui {

WaitDialog::WaitDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

void WaitDialog::closeByWorker()
{
    // Set first, so that any reject or close event that arrives afterwards passes through to
    // QDialog.
    m_released = true;
    done(QDialog::Accepted);
}

void WaitDialog::reject()
{
    if (m_released)
        QDialog::reject();
}

void WaitDialog::closeEvent(QCloseEvent *event)
{
    if (m_released)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void WaitDialog::keyPressEvent(QKeyEvent *event)
{
    if (!m_released && (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ui
