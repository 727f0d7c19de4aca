#pragma once

#include "ui/datascreen.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Extratos de Dízimos do Ano": the yearly tithe statement of every member
// who gave, as one PDF with a page each or as a file each in a folder.
class Tfm_extratosAnuais : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_extratosAnuais(QWidget *parent = nullptr);
    ~Tfm_extratosAnuais() override;

    QSpinBox *spAno;
    QRadioButton *rbUmPdf, *rbPasta;
    QLabel *lbResumo;
    QPushButton *btGerar, *btFechar;

    void anoEscolhido();
    void btGerarClick();

protected:
    void formShow() override { anoEscolhido(); }
};

extern Tfm_extratosAnuais *fm_extratosAnuais;
