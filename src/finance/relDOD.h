#pragma once

#include "ui/datascreen.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <array>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;
namespace db {
class Dataset;
}
namespace ui {
class DBGrid;
}

// What the DOD report lists: the tithes, the offerings or the expenses of a period.
namespace dod {

enum Tipo { Dizimos, Ofertas, Despesas };

struct Filtro
{
    int registros = 0;
    double total = 0; // an empty amount counts 0
    QList<QPair<QString, double>> porForma; // the total of each payment method listed, in the methods' order
};

db::Dataset *consulta(Tipo tipo);
// The kind's entries dated from inicio to fim, both included, whatever their
// month's state, into its shared query; their count and the sum of the amount.
// With forma > 0, only the entries of that payment method.
Filtro filtra(Tipo tipo, const QDate &inicio, const QDate &fim, int forma = 0);
// The kind's report template, as the screens name it.
QString modelo(Tipo tipo);
// "R$ 1.234,50" (a negative total "R$ -1.234,50").
QString total(double valor);

} // namespace dod

// "Relatórios DOD (Dízimos - Ofertas - Despesas)".
class TfmDOD : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit TfmDOD(QWidget *parent = nullptr);
    ~TfmDOD() override;

    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *ComboBox1;
    QComboBox *cbForma;  // every method, or one
    QLabel *lbPorForma;  // the total of each method listed
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    ui::DBGrid *dbGridDizimos, *DBGridOfertas, *dbGridDespesas;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void ComboBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Fechar1Click();

protected:
    void formShow() override { FormShow(); }
    void formClose() override; // the three queries closed and without a statement

private:
    ui::DBGrid *grade(dod::Tipo tipo) const;
    // The period each kind was last listed for here (invalid: not listed here).
    struct Periodo
    {
        QDate inicio, fim;
    };
    std::array<Periodo, 3> m_listado;
};

extern TfmDOD *fmDOD;
