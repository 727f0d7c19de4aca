#pragma once

#include "ui/datascreen.h"

#include <QList>

class QAction;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
namespace ui {
class DBEdit;
class DBNavigator;
} // namespace ui

// "Configurações Gerais do OVELIO": the church's name, pastor, treasurers,
// address and contact channels (the one row of config).
class TfmConfig : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit TfmConfig(QWidget *parent = nullptr);
    ~TfmConfig() override;

    QLabel *Label1;
    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit6, *DBEdit7, *DBEdit8, *DBEdit9, *DBEdit10;
    ui::DBNavigator *DBNavigator1;
    // Each payment method's own account (a Pix goes to the account of the
    // church's Pix key): saved as it is chosen.
    QList<QComboBox *> contaDaForma;
    // The church's Pix: key, holder and city, kept on "Gravar Pix"; its poster.
    QLineEdit *edPixChave, *edPixTitular, *edPixCidade;
    QLabel *lbPix;
    QPushButton *btGravarPix, *btCartazA4, *btCartazA5;
    QCheckBox *ckPainel; // the dashboard after sign-in
    void btGravarPixClick();
    void cartaz(bool a5);
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void Fechar1Click() { close(); }

protected:
    void formClose() override;
    void saveEdits() override;
    void cancelEdits() override;
};

extern TfmConfig *fmConfig;
