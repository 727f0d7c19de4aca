/*
 * Wraps event delivery so that an escaped std::exception becomes an error report.
 */
#include "ui/application.h"

#include "ui/messages.h"

namespace ui {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
    // Reached only after an exception, so that event counts as unhandled.
    return false;
}

} // namespace ui
