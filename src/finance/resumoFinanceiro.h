#pragma once

#include "finance/sede.h"
#include "ui/datascreen.h"

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QTableWidget;
namespace db {
class Connection;
}

// "Resumo Financeiro": headquarters' view of every church's year.
class Tfm_resumoFinanceiro : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_resumoFinanceiro(QWidget *parent = nullptr);
    ~Tfm_resumoFinanceiro() override;

    QComboBox *ComboAno;
    QCheckBox *CheckAbertos, *CheckFaltando;
    QPushButton *BitBtnAtualizar, *BitBtnImprimir, *BitBtnCsv, *BitBtnBaixar;
    QTableWidget *GradeIgrejas; // one line a church, the totals last
    QTableWidget *GradeMeses;   // the chosen church's twelve months
    QLabel *LabelIgreja;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    // Reads every church again for the chosen year.
    void BitBtnAtualizarClick();
    // The filters, applied to what was read.
    void mostra();
    // The church of a line, in detail.
    void igrejaEscolhida();
    void BitBtnImprimirClick();
    void BitBtnCsvClick();
    // Settles the transfer of the month chosen in the detail.
    void BitBtnBaixarClick();
    const QList<sede::Igreja> &igrejas() const { return m_igrejas; }
    // The churches the filters let through, in the grid's order.
    const QList<const sede::Igreja *> &mostradas() const { return m_mostradas; }

protected:
    void formShow() override;

private:
    db::Connection &conexao();
    int ano() const;

    std::unique_ptr<db::Connection> m_sede; // headquarters' own account, when set
    QList<sede::Igreja> m_igrejas;
    QList<const sede::Igreja *> m_mostradas;
    int m_anoLido = 0;
};

extern Tfm_resumoFinanceiro *fm_resumoFinanceiro;
