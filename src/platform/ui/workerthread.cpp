#include "ui/workerthread.h"

#include "db/connection.h"
#include "ui/messages.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<double> g_pauseScale{1.0};
}

void setPauseScale(double scale)
{
    g_pauseScale = scale;
}

WorkerThread::WorkerThread(QObject *parent)
    : QThread(parent)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void WorkerThread::resume()
{
    start(QThread::LowPriority);
}

void WorkerThread::synchronize(const std::function<void()> &fn)
{
    runOnUiThread(fn);
}

void WorkerThread::pause(int ms)
{
    const int scaled = int(ms * g_pauseScale.load());
    if (scaled > 0)
        QThread::msleep(ulong(scaled));
}

void WorkerThread::run()
{
    db::ThreadScope scope;
    try {
        execute();
    } catch (const std::exception &e) {
        // An error the work did not handle still reaches the person.
        reportError(QString::fromUtf8(e.what()));
    }
    try {
        finish();
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

} // namespace ui
