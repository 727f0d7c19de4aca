#pragma once

#include "ui/datascreen.h"

class QLabel;
class QPushButton;
class QSpinBox;

// "Prestação de Contas Anual": the year's accounts for the fiscal council
// and the assembly, previewed, printed or saved as PDF.
class Tfm_prestacao : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_prestacao(QWidget *parent = nullptr);
    ~Tfm_prestacao() override;

    QSpinBox *spAno;
    QLabel *lbSituacao; // whether the year is closed, or which months are open
    QPushButton *btVisualizar, *btFechar;

    void anoEscolhido();
    void btVisualizarClick();

protected:
    void formShow() override { anoEscolhido(); }
};

extern Tfm_prestacao *fm_prestacao;
