#pragma once

#include <QDialog>

namespace ui {

// A modal wait screen in front of a worker thread. Nothing but its worker
// closes it: Esc, the window's close button and reject() are refused until
// the worker calls closeByWorker(), exactly once, as its last act.
class WaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WaitDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    void closeByWorker();
    bool closedByWorker() const { return m_released; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_released = false;
};

} // namespace ui
