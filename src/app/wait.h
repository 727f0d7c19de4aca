#pragma once

#include <QDialog>

class QProgressBar;

// The small wait screen of the sign-in: its caption tells the step, its bar the progress.
class Tfm_wating : public QDialog
{
    Q_OBJECT
public:
    explicit Tfm_wating(QWidget *parent = nullptr);

    QProgressBar *conProgresso;

    // One step of the sign-in: repaint and advance the bar.
    void atualizaTela();

protected:
    void showEvent(QShowEvent *event) override;
};

extern Tfm_wating *fm_wating;
