#include "ui/datascreen.h"

#include "db/dataset.h"
#include "ui/messages.h"

#include "ui/dateedit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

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

void DataScreen::setRecordActions(QAction *insert, QAction *save, QAction *cancel)
{
    m_insert = insert;
    m_save = save;
    m_cancel = cancel;
}

// Esc: a row being typed is asked about (as when closing) and the screen
// stays; nothing typed, the screen closes.
void DataScreen::escape()
{
    if (!editing()) {
        reject();
        return;
    }
    mayLeave();
}

// The last of the screen's fields that take typing, in the order Tab walks them.
bool DataScreen::lastField(QWidget *focused) const
{
    auto takesTyping = [](QWidget *w) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            return false;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return !e->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(e->parentWidget())
                && !qobject_cast<QComboBox *>(e->parentWidget());
        return qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
    };
    QWidget *last = nullptr;
    QWidget *w = const_cast<DataScreen *>(this);
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == this)
            break;
        if (w->window() == this && takesTyping(w))
            last = w;
    }
    QWidget *own = focused;
    // The line edit inside a combo box or a date picker stands for it.
    if (own && own->parentWidget() && (qobject_cast<QComboBox *>(own->parentWidget()) || qobject_cast<QAbstractSpinBox *>(own->parentWidget())))
        own = own->parentWidget();
    return last && own == last;
}

bool DataScreen::recordKey(QKeyEvent *key, QWidget *focused)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    if (key->key() == Qt::Key_Escape && plain) {
        // A date being typed takes its own Esc first (back to the date shown).
        if (auto *d = qobject_cast<DateEdit *>(focused); d && !d->typedDigits().isEmpty())
            return false;
        if (auto *c = qobject_cast<QComboBox *>(focused); c && c->view() && c->view()->isVisible())
            return false;
        guarded([this] { escape(); });
        return true;
    }
    if (!m_insert && !m_save)
        return false;
    if (((key->key() == Qt::Key_Insert && plain) || (key->key() == Qt::Key_N && ctrl)) && !editing()) {
        if (m_insert && m_insert->isEnabled())
            m_insert->trigger();
        return true;
    }
    if (key->key() == Qt::Key_S && ctrl && editing()) {
        if (m_save && m_save->isEnabled())
            m_save->trigger();
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain && editing() && focused) {
        if (auto *c = qobject_cast<QComboBox *>(focused); c && c->view() && c->view()->isVisible())
            return false; // Enter picks in an open list
        if (!qobject_cast<QLineEdit *>(focused) && !qobject_cast<QComboBox *>(focused)
            && !qobject_cast<QAbstractSpinBox *>(focused))
            return false; // a memo takes its own Enter
        if (lastField(focused)) {
            focused->clearFocus(); // what the field still holds is written before the save
            focused->setFocus();
            if (m_save && m_save->isEnabled())
                m_save->trigger();
        } else {
            focusNextChild();
        }
        return true;
    }
    return false;
}

bool DataScreen::isSearchKey(const QKeyEvent *event) const
{
    return event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier;
}

// What is typed, asked about: Sim saves, Não drops, Cancelar keeps it. True
// when nothing is left being typed (the screen may close).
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
            if (recordKey(key, w))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
