#pragma once

#include "ui/waitdialog.h"

// The round loading screen shown while a big listing loads.
class TfmAguarde : public ui::WaitDialog
{
    Q_OBJECT
public:
    explicit TfmAguarde(QWidget *parent = nullptr);

    QWidget *Image1; // the animated waiting picture

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfmAguarde *fmAguarde;
