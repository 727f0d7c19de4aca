#pragma once

#include <QDialog>

class QLabel;

// "*** Entre em Contato ***": how to reach the program's makers.
class Tfm_aju : public QDialog
{
    Q_OBJECT
public:
    explicit Tfm_aju(QWidget *parent = nullptr);
    ~Tfm_aju() override;

    QLabel *Image1, *Label1, *Label2; // the picture, the e-mail address, the telephone
};

extern Tfm_aju *fm_aju;
