#pragma once

#include <QApplication>

namespace ui {

// The application object: an error no handler caught reaches the general
// error report (its text and OK) and ends that event only.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
