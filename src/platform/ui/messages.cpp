/*
 * Routes every message box and file chooser through deliver, which on the UI thread hands a
 * MessageRecord to the installed sink when there is one and runs the Qt dialog otherwise, so a run
 * without windows can still be answered. Calls from other threads wait until the UI thread has
 * finished, and an exception thrown there is thrown again in the caller. Each function turns the
 * sink's or the dialog's QVariant back into its own result type.
 */
#include "ui/messages.h"

#include <QInputDialog>
#include <QLineEdit>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace ui {

namespace {

// Null means real dialogs are shown; the sink is not owned here.
MessageSink *g_sink = nullptr;

// CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and a CRLF does not turn into
// two line breaks.
QString shown(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return t;
}

QString title()
{
    return QApplication::applicationName();
}

// The sink receives the text as given, without shown; folder is filled only by the choosers.
QVariant deliver(MessageKind kind, const QString &caption, const QString &text,
                 const std::function<QVariant()> &real, const QString &folder = {})
{
    QVariant answer;
    runOnUiThread([&] { answer = g_sink ? g_sink->deliver({kind, caption, text, folder}) : real(); });
    return answer;
}

QVariant okBox(QMessageBox::Icon icon, const QString &text)
{
    // The active window is the parent, so the box opens over whatever window has focus.
    QMessageBox box(icon, title(), shown(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    return {};
}

} // namespace

void setMessageSink(MessageSink *sink)
{
    g_sink = sink;
}

void answerMessagesOnStandardError()
{
    // Prints each message and answers as a user declining would: false for confirmations, Cancel
    // for the three-way question, an empty path for the choosers, and an empty value otherwise.
    class StandardError : public MessageSink
    {
    public:
        QVariant deliver(const MessageRecord &message) override
        {
            std::fprintf(stderr, "%s: %s\n", qPrintable(message.caption), qPrintable(shown(message.text)));
            std::fflush(stderr);
            switch (message.kind) {
            case MessageKind::Confirm:
            case MessageKind::Ask: return false;
            case MessageKind::YesNoCancel: return int(Answer::Cancel);
            case MessageKind::ChooseFile:
            case MessageKind::ChooseFolder:
            case MessageKind::ChooseSaveFile: return QString();
            default: return {};
            }
        }
    };
    // A static sink lives until the program ends, and installing it replaces any other sink.
    static StandardError sink;
    g_sink = &sink;
}

void runOnUiThread(const std::function<void()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no UI thread, so the call runs where it is.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    // The blocking connection makes this thread wait, which is why the lambda may hold fn and
    // error by reference.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void showMessage(const QString &text)
{
    deliver(MessageKind::Message, title(), text, [&] { return okBox(QMessageBox::NoIcon, text); });
}

void errorBox(const QString &text)
{
    deliver(MessageKind::Error, title(), text, [&] { return okBox(QMessageBox::Critical, text); });
}

bool confirm(const QString &text, bool defaultNo)
{
    return deliver(MessageKind::Confirm, title(), text, [&] {
               QMessageBox box(QMessageBox::Question, title(), shown(text), QMessageBox::Yes | QMessageBox::No,
                               QApplication::activeWindow());
               // Only with defaultNo set does Enter answer No.
               if (defaultNo)
                   box.setDefaultButton(QMessageBox::No);
               return QVariant(box.exec() == QMessageBox::Yes);
           })
        .toBool();
}

bool ask(const QString &caption, const QString &text, QWidget *owner)
{
    return deliver(MessageKind::Ask, caption, text, [&] {
               QMessageBox box(QMessageBox::Question, caption, shown(text), QMessageBox::Yes | QMessageBox::No,
                               owner ? owner : QApplication::activeWindow());
               return QVariant(box.exec() == QMessageBox::Yes);
           })
        .toBool();
}

Answer askYesNoCancel(const QString &text)
{
    const QVariant v = deliver(MessageKind::YesNoCancel, title(), text, [&] {
        QMessageBox box(QMessageBox::Question, title(), shown(text),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
        // Enter and Escape both answer Cancel unless another button is chosen.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Yes: return QVariant(int(Answer::Yes));
        case QMessageBox::No: return QVariant(int(Answer::No));
        default: return QVariant(int(Answer::Cancel));
        }
    });
    bool ok = false;
    const int a = v.toInt(&ok);
    // Anything other than Yes or No, including an empty or non-numeric answer from a sink, is
    // taken as Cancel.
    if (ok && (a == int(Answer::Yes) || a == int(Answer::No)))
        return Answer(a);
    return Answer::Cancel;
}

QString askText(const QString &caption, const QString &text, QWidget *owner)
{
    return deliver(MessageKind::AskText, caption, text, [&] {
               bool ok = false;
               const QString typed = QInputDialog::getText(owner ? owner : QApplication::activeWindow(), caption,
                                                           shown(text), QLineEdit::Normal, QString(), &ok);
               // A cancelled dialog gives an empty string, the same as an empty answer.
               return QVariant(ok ? typed : QString());
           })
        .toString();
}

QString chooseFile(QWidget *owner, const QString &caption, const QString &filter, const QString &folder)
{
    // The sink receives the filter as the message text and the start folder separately.
    return deliver(
               MessageKind::ChooseFile, caption, filter,
               [&] { return QVariant(QFileDialog::getOpenFileName(owner, caption, folder, filter)); }, folder)
        .toString();
}

QString chooseFolder(QWidget *owner, const QString &caption, const QString &folder)
{
    return deliver(
               MessageKind::ChooseFolder, caption, QString(),
               [&] { return QVariant(QFileDialog::getExistingDirectory(owner, caption, folder)); }, folder)
        .toString();
}

QString chooseSaveFile(QWidget *owner, const QString &caption, const QString &suggested, const QString &filter,
                       bool confirmOverwrite)
{
    return deliver(MessageKind::ChooseSaveFile, caption, suggested, [&] {
               return QVariant(QFileDialog::getSaveFileName(
                   owner, caption, suggested, filter, nullptr,
                   confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite));
           })
        .toString();
}

void reportError(const QString &text)
{
    errorBox(text);
}

void guarded(const std::function<void()> &handler)
{
    // Only std::exception and its subclasses are reported; any other exception leaves this
    // function.
    try {
        handler();
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

} // namespace ui
