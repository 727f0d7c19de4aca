#pragma once

#include "bank/extrato.h"
#include "ui/datascreen.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "Conciliação Bancária": a bank account's month, the bank's side (from the
// imported statements) against the books': opening and closing balances,
// the bank's lines the books lack and the books' entries the bank lacks.
// Reads only; printable.
class Tfm_conciliacao : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_conciliacao(QWidget *parent = nullptr);
    ~Tfm_conciliacao() override;

    QComboBox *cbConta, *cbMes, *cbAno;
    QPushButton *btConciliar, *btImprimir;
    QLabel *lbSaldos, *lbSituacao;
    QTableWidget *tbSoNoBanco, *tbSoNosLivros;

    void btConciliarClick();
    void btImprimirClick();
    const extrato::Conciliacao &conciliacao() const { return m_c; }

private:
    extrato::Conciliacao m_c;
    bool m_feita = false;
};

extern Tfm_conciliacao *fm_conciliacao;
