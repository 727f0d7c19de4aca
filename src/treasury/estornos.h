#pragma once

#include "ui/datascreen.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
namespace db {
class Dataset;
class DataSource;
} // namespace db
namespace ui {
class DBGrid;
}

// "Estornos": a closed month's entry corrected by a reversal in the open
// month. The reversal names the entry it reverses, carries its account, fund
// and method with the opposite sign, and never exceeds what is left of it;
// the database checks all of it and audits the row.
class Tfm_estornos : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_estornos(QWidget *parent = nullptr);
    ~Tfm_estornos() override;

    QComboBox *cbTipo; // Dízimos, Ofertas, Despesas
    QDateEdit *dtInicial, *dtFinal;
    QPushButton *btPesquisar, *btEstornar;
    ui::DBGrid *DBGrid1;
    QLineEdit *edValor, *edMotivo;
    QLabel *lbRestante;
    db::Dataset *lista;
    db::DataSource *fonte;

    void btPesquisarClick();
    void btEstornarClick();

protected:
    void formClose() override;

private:
    void escolheu();
};

extern Tfm_estornos *fm_estornos;
