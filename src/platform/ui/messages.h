#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace ui {

enum class MessageKind { Message, Error, Confirm, Ask, ChooseFile, ChooseSaveFile, YesNoCancel, AskText, ChooseFolder };

enum class Answer { Yes, No, Cancel };

struct MessageRecord
{
    MessageKind kind;
    QString caption;
    QString text; // as the program wrote it ("\r" kept)
    QString folder; // where a file choice opens (empty: the dialog's own choice)
};

// Where messages go instead of the screen: tests record them and answer
// confirmations and file choices from a script.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // The answer: a bool for Confirm and Ask, a file path (or empty) for ChooseFile,
    // an int of Answer for YesNoCancel (anything else is Cancel), the typed text
    // (or empty) for AskText.
    virtual QVariant deliver(const MessageRecord &message) = 0;
};

void setMessageSink(MessageSink *sink); // nullptr: real dialogs again

// Messages written to standard error instead of shown, each answered as its
// safe button would (OK, No, Cancel, no file): for driving the program from a
// script or a test without anybody at the screen (OVELIO_MESSAGES=stderr).
void answerMessagesOnStandardError();

// Every screen talks to the person through these; any thread may call them
// (they run on the user-interface thread and wait there). "\r" in a text is
// a line break.
void showMessage(const QString &text);             // caption = application title, OK
void errorBox(const QString &text);                // error icon, OK
// confirmation icon, Yes / No; with defaultNo, No is the default button (Enter answers No)
bool confirm(const QString &text, bool defaultNo = false);
bool ask(const QString &caption, const QString &text, QWidget *owner = nullptr); // Yes / No
Answer askYesNoCancel(const QString &text);        // confirmation icon, Yes / No / Cancel
// A line of text typed by the person (empty when cancelled).
QString askText(const QString &caption, const QString &text, QWidget *owner = nullptr);
QString chooseFile(QWidget *owner, const QString &caption = {}, const QString &filter = {}, const QString &folder = {});
// A folder (empty when cancelled).
QString chooseFolder(QWidget *owner, const QString &caption = {}, const QString &folder = {});
// Where to save: the suggested name, asking before overwriting only when told to.
QString chooseSaveFile(QWidget *owner, const QString &caption, const QString &suggested, const QString &filter,
                       bool confirmOverwrite);

// The general error report: the error's text with OK.
void reportError(const QString &text);

// Runs fn on the user-interface thread and waits for it; an exception it
// throws comes back to the caller.
void runOnUiThread(const std::function<void()> &fn);

// Runs a handler; an error it lets through reaches the general error report
// and ends that handler only.
void guarded(const std::function<void()> &handler);

} // namespace ui
