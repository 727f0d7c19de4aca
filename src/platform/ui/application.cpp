#include "ui/application.h"

#include "ui/messages.h"

#include <QProxyStyle>

namespace ui {

namespace {

// The desktop's own style, with the menu bar reachable from the keyboard:
// Alt pressed and released alone takes the focus to the menu bar, the
// arrows walk it and Enter opens the screen, as on the systems where church
// offices learned their programs (the style Qt uses on Linux leaves it off).
class KeyboardMenus : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setStyle(new KeyboardMenus); // the application takes it
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace ui
