#pragma once

#include "ui/datascreen.h"

class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

// "Corrigir Lançamentos": reopens a closed month and every later closed one,
// so that their entries can be corrected and the months closed again.
class TfmCorrigirLancamentos : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit TfmCorrigirLancamentos(QWidget *parent = nullptr);
    ~TfmCorrigirLancamentos() override;

    QLabel *Label1, *Label2, *Label3;
    QComboBox *ComboBox2; // month
    QComboBox *ComboBox1; // year
    QPushButton *BitBtn1;
    QPlainTextEdit *statusMemo;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void BitBtn1Click();

protected:
    void formShow() override { FormShow(); }

private:
    void registra(const QString &line);
};

extern TfmCorrigirLancamentos *fmCorrigirLancamentos;
