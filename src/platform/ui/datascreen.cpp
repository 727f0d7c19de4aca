#include "ui/datascreen.h"

#include "db/dataset.h"
#include "ui/messages.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

DataScreen::DataScreen(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

DataScreen::~DataScreen()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

bool DataScreen::editing() const
{
    return unsavedWork()
        || (m_edited
            && (m_edited->state() == db::Dataset::State::Insert || m_edited->state() == db::Dataset::State::Edit));
}

bool DataScreen::isSearchKey(const QKeyEvent *event) const
{
    return event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier;
}

bool DataScreen::mayLeave()
{
    if (!editing())
        return true;
    if (!unsavedWork() && m_edited->state() == db::Dataset::State::Edit && !m_edited->modified()) {
        // Nothing was changed: nothing to ask about.
        guarded([this] { cancelEdits(); });
        if (editing())
            m_edited->cancel();
        return !editing();
    }
    switch (askYesNoCancel(QStringLiteral("Deseja salvar as alterações?"))) {
    case Answer::Yes:
        guarded([this] { saveEdits(); });
        break; // a save its checks refused keeps the screen open
    case Answer::No:
        guarded([this] { cancelEdits(); });
        if (editing() && m_edited)
            m_edited->cancel();
        break;
    case Answer::Cancel:
        return false;
    }
    return !editing();
}

void DataScreen::reject()
{
    // Esc, the window's close button and close() all come here.
    if (mayLeave())
        QDialog::reject();
}

void DataScreen::done(int result)
{
    QDialog::done(result);
    guarded([this] { formClose(); });
}

void DataScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (!m_opened) {
        m_opened = true;
        formShow();
    }
}

void DataScreen::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Hidden by the window manager (minimised) is not closed: the next opening is a real one.
    if (!isMinimized() && !event->spontaneous())
        m_opened = false;
}

bool DataScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // A key the screen does not take travels on (to the control, then up to
        // its parents) and may pass here again: it is not taken then either.
        if (w && w->window() == this && isEnabled()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (isSearchKey(key) && editing())
                return false; // no search over a row being typed: the control has the key (Ctrl+A selects)
            bool taken = false;
            guarded([&] { taken = previewKey(key); });
            if (taken)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
