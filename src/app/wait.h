#pragma once

#include "ui/waitdialog.h"

class QLabel;
class QProgressBar;

// The small wait screen of the sign-in: its caption tells the step, its bar the
// progress. The caption is repeated inside the window, where it is readable
// without a window manager and by a screen reader.
class Tfm_wating : public ui::WaitDialog
{
    Q_OBJECT
public:
    explicit Tfm_wating(QWidget *parent = nullptr);

    QProgressBar *conProgresso;
    QLabel *lbStatus;

    // The caption and the text inside; the window grows until the caption fits.
    void setStatus(const QString &text);

    // One step of the sign-in: repaint and advance the bar.
    void atualizaTela();

protected:
    void showEvent(QShowEvent *event) override;
};

extern Tfm_wating *fm_wating;
