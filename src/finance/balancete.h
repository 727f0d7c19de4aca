#pragma once

#include "finance/fechamento.h"
#include "ui/datascreen.h"

class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
namespace ui {
class DBGrid;
}

// "Visualizar Lançamentos Mensais": a month's (or a year's) entries with the
// running balance, its totals, its printout, and the month's closing.
class Tfm_bal : public ui::DataScreen
{
    Q_OBJECT
public:
    // `mes` (its first day): opened on that month, already listed.
    explicit Tfm_bal(QWidget *parent = nullptr, const QDate &mes = {});
    ~Tfm_bal() override;

    QRadioButton *RadioButton1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label12;
    QLabel *Label13; // the carried balance is provisional: months before are still open
    QLabel *lbSaldoAnterior; // the carried balance, on its own line
    QComboBox *ComboBox1; // month
    QComboBox *ComboBox2; // year
    QPushButton *btProcessar, *btImprimir, *btFechamentoMes;
    ui::DBGrid *DBGrid2;
    // The period account by account, fund by fund and method by method.
    QTabWidget *tabResumo;
    QTableWidget *tbContas, *tbFundos, *tbFormas;
    QTableWidget *tbOrcamento; // actual against the budget, the month and the year up to it
    QComboBox *cbForma;     // the listing one payment method at a time
    QLabel *lbTotalForma;   // and what that method's entries add up to
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void btProcessarClick();
    void btFechamentoMesClick();
    void btImprimirClick();
    void ComboBox1Change();
    void Fechar1Click();

    const fechamento::Processamento &processado() const { return m_processado; }

protected:
    void formShow() override { FormShow(); }
    void formClose() override; // however the screen closes, its listing goes with it

private:
    void mostraTotais(double anterior, double receita, double despesa, double saldo, double cinco);
    void mostraResumo();
    void filtraForma();
    void mostraOrcamento();
    QDate m_orcamentoDe; // the period the budget tab shows

    fechamento::Processamento m_processado;
    QDate m_mesInicial;
};

extern Tfm_bal *fm_bal;
