#pragma once

#include <QDialog>

// The round loading screen shown while a big listing loads.
class TfmAguarde : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAguarde(QWidget *parent = nullptr);

    QWidget *Image1; // the animated waiting picture

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfmAguarde *fmAguarde;
