/*
 * Declares the month's birthday screen and its global instance pointer. The public widgets and
 * handlers keep the names the screen's code uses.
 */
#pragma once

#include "ui/datascreen.h"

class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
namespace ui {
class DBGrid;
}

// "Aniversariantes do Mês": members and their children born in a month, by day.
class Tfm_niver : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_niver(QWidget *parent = nullptr);
    ~Tfm_niver() override;

    QLabel *Label1;
    QComboBox *ComboBox1;
    QPushButton *BitBtn1, *BitBtn2;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void ComboBox1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void Fechar1Click();

protected:
    // The data screen's show hook runs FormShow, so every opening resets the month and drops the
    // old listing.
    void formShow() override { FormShow(); }
};

extern Tfm_niver *fm_niver;
