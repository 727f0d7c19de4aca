#include "ui/workerthread.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "ui/messages.h"

#include <QPointer>
#include <atomic>
#include <vector>

namespace ui {

namespace {
std::atomic<double> g_pauseScale{1.0};

// The datasets this worker changed; their controls hear of it when the work is done.
thread_local std::vector<QPointer<db::Dataset>> *g_changed = nullptr;

bool collect(db::Dataset *ds)
{
    if (!g_changed)
        return false;
    g_changed->emplace_back(ds);
    return true;
}
} // namespace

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
    std::vector<QPointer<db::Dataset>> changed;
    g_changed = &changed;
    db::Dataset::setDeferredRegistry(&collect);
    try {
        execute();
    } catch (const std::exception &e) {
        // An error the work did not handle still reaches the person.
        reportError(QString::fromUtf8(e.what()));
    }
    // Screens read the datasets only now, on their own thread, once the work is done.
    db::Dataset::setDeferredRegistry(nullptr);
    g_changed = nullptr;
    try {
        synchronize([&changed] {
            for (const QPointer<db::Dataset> &ds : changed)
                if (ds)
                    ds->releaseDeferred();
        });
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
    try {
        finish();
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

} // namespace ui
