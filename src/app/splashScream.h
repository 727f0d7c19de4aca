#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The splash screen: five seconds of the product's address, then the program.
class TfmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSplash(QWidget *parent = nullptr);

    QLabel *Label2;
    QTimer *Timer1;

    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfmSplash *fmSplash;
