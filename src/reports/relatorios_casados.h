#pragma once

#include "ui/datascreen.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QRadioButton;
namespace ui {
class DBGrid;
}

// "Relação dos  Membros Casados": the registered couples, married, in a
// stable union, or all, with their count.
class Tfm_rel_casados : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_rel_casados(QWidget *parent = nullptr);
    ~Tfm_rel_casados() override;

    QGroupBox *GroupBox1;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    QLabel *Label1, *Label2;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Fechar1Click();

protected:
    void formShow() override { FormShow(); }
};

extern Tfm_rel_casados *fm_rel_casados;
