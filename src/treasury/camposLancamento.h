#pragma once

class QGridLayout;
class QLabel;
class QWidget;

namespace db {
class Dataset;
class DataSource;
} // namespace db
namespace ui {
class DBLookupComboBox;
}

namespace tesouraria {

// The method, account and fund of a tithe, offering or expense, bound to the
// screen's dataset. A letter picks an item (P: Pix); a method chosen while
// editing brings its default account.
struct CamposLancamento
{
    ui::DBLookupComboBox *forma = nullptr;
    ui::DBLookupComboBox *conta = nullptr;
    ui::DBLookupComboBox *fundo = nullptr;
    QLabel *rotuloForma = nullptr;
    QLabel *rotuloConta = nullptr;
    QLabel *rotuloFundo = nullptr;
};

// Three captioned lists on one row of the grid, from column col; fundo
// captions the fund list ("Fundo", or "Pago pelo fundo" for an expense).
CamposLancamento camposLancamento(QGridLayout *grid, int row, int col, db::DataSource *source, const QString &fundo);

// The lists read again (an account or fund added elsewhere).
void recarregaListas();

// What a new entry has not chosen: in cash, into the method's default account
// (else the cash box), for the general fund.
void preenchePadroes(db::Dataset *entrada);

} // namespace tesouraria
