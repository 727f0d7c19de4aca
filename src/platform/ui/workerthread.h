#pragma once

#include <QThread>
#include <functional>

namespace ui {

// A thread for one piece of work behind a modal wait screen. It runs one
// priority step below normal, frees itself when it ends, holds the client
// library's thread state, and touches the screens only through synchronize.
class WorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit WorkerThread(QObject *parent = nullptr);

    // Starts the work (the thread is created suspended).
    void resume();
    // Runs fn on the user-interface thread and waits for it.
    static void synchronize(const std::function<void()> &fn);
    // Sleeps the worker.
    static void pause(int ms);

protected:
    virtual void execute() = 0;
    // Runs after execute, also when it failed: closes the wait screen.
    virtual void finish() {}

private:
    void run() final;
};

// Scales every worker pause (tests run the sign-in without its waits).
void setPauseScale(double scale);

} // namespace ui
