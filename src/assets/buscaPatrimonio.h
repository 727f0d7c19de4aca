#pragma once

#include "ui/datascreen.h"

class QLineEdit;
class QPushButton;
namespace ui {
class DBGrid;
}

// "Buscar Patrimônio": finds items by part of their description, into
// dmQ->zqPatrimonio itself; a double-click leaves the chosen one current.
class TfmBuscaPatrimonio : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit TfmBuscaPatrimonio(QWidget *parent = nullptr);
    ~TfmBuscaPatrimonio() override;

    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    ui::DBGrid *DBGrid1;

    void FormShow();
    void Edit1Change();
    void BitBtn1Click();
    void DBGrid1DblClick();

protected:
    void formShow() override { FormShow(); }
};

extern TfmBuscaPatrimonio *fmBuscaPatrimonio;
