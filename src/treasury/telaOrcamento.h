#pragma once

#include "treasury/orcamento.h"
#include "ui/datascreen.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Orçamento": a year's budget by kind of receipt and expense category, month
// by month (a year's amount typed in the "Ano" column is spread evenly), and
// its printout against what the books did, for the council.
class Tfm_orcamento : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_orcamento(QWidget *parent = nullptr);
    ~Tfm_orcamento() override;

    QSpinBox *spAno;
    QTableWidget *tbOrcamento; // a line per kind and category: name, twelve months, the year
    QLabel *lbTotais;
    QPushButton *btGravar, *btImprimir, *btCopiar, *btFechar;

    void carregaAno();
    void btGravarClick();
    void btImprimirClick();
    // The previous year's budget (or, without one, its actual) as this year's.
    void btCopiarClick();
    const orcamento::Ano &ano() const { return m_ano; }

protected:
    void formShow() override { carregaAno(); }
    bool unsavedWork() const override { return m_alterado; }
    void saveEdits() override { btGravarClick(); }
    void cancelEdits() override { m_alterado = false; }
    bool previewKey(QKeyEvent *event) override;

private:
    void mostra();
    void celulaMudou(int row, int column);
    void totais();
    orcamento::Linha *linhaDe(int row);
    orcamento::Ano m_ano;
    int m_anoMostrado = 0;
    bool m_alterado = false;
    bool m_mostrando = false;
};

extern Tfm_orcamento *fm_orcamento;
