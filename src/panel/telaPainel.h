#pragma once

#include "panel/painel.h"
#include "ui/datascreen.h"

#include <functional>

class QChartView;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// "Painel": how the church is doing at a glance, for the profile signed in.
// A click on a chart opens the screen behind it.
class Tfm_painel : public ui::DataScreen
{
    Q_OBJECT
public:
    struct Acoes
    {
        std::function<void(const QDate &mes)> abreMes; // the month's entries and balance
        std::function<void()> abreMembros;             // the member list
    };
    // `perfil`: whose dashboard (empty: the profile signed in).
    explicit Tfm_painel(QWidget *parent = nullptr, Acoes acoes = {}, const QString &perfil = {});
    ~Tfm_painel() override;

    QPushButton *btAtualizar, *btFechar;
    QChartView *grMeses = nullptr;      // receipts and expenses, 12 months
    QTableWidget *tbSaldos = nullptr;   // accounts and funds today
    QLabel *lbMesesAbertos = nullptr, *lbDizimistas = nullptr, *lbRepasse = nullptr, *lbOrcamento = nullptr;
    QChartView *grSituacao = nullptr;   // members by situation
    QChartView *grMovimento = nullptr;  // arrivals and departures by month
    QTableWidget *tbAniversarios = nullptr;
    QChartView *grEbd = nullptr;        // Sunday school, last 12 class days
    QLabel *lbVazio = nullptr;          // a profile the dashboard has nothing for

    const painel::Dados &dados() const { return m_dados; }
    void atualiza();

protected:
    void formShow() override { atualiza(); }

private:
    void monta();
    QVBoxLayout *m_corpo = nullptr;
    QWidget *m_conteudo = nullptr;
    Acoes m_acoes;
    QString m_perfil;
    painel::Dados m_dados;
};

extern Tfm_painel *fm_painel;
