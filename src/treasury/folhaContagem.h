#pragma once

#include "treasury/contagem.h"
#include "ui/datascreen.h"

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Folha de Contagem": the offering counted after a service by two counters,
// typed once (notes and coins by how many, envelopes with their giver,
// cheques, card and Pix), saved and printed for their signatures, then
// turned into the day's entries; the cash is proposed for deposit. An entered
// sheet is only reversed.
class Tfm_contagem : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_contagem(QWidget *parent = nullptr);
    ~Tfm_contagem() override;

    // The sheets of the last months.
    QTableWidget *tbFolhas;
    QPushButton *btNova, *btExcluir;
    // The sheet.
    QDateEdit *dtCulto;
    QComboBox *cbCulto, *cbFundo, *cbConta, *cbContaBanco;
    QLineEdit *edConferente1, *edConferente2;
    QTableWidget *tbDinheiro; // a line per note and coin: how many, and the amount
    QTableWidget *tbOutros;   // envelopes, cheques, card, Pix
    // A line for tbOutros.
    QComboBox *cbTipo, *cbMembro, *cbDestino, *cbFundoEnvelope;
    QDoubleSpinBox *spValor;
    QLineEdit *edDescricao;
    QPushButton *btAdicionar, *btRemover;
    QLabel *lbTotais, *lbSituacao;
    QPushButton *btGravar, *btImprimir, *btLancar, *btEstornar, *btFechar;

    const contagem::Folha &folha() const { return m_folha; }
    void abre(int cod);
    void btNovaClick();
    void btExcluirClick();
    void btAdicionarClick();
    void btRemoverClick();
    void btGravarClick();
    void btImprimirClick();
    void btLancarClick();
    void btEstornarClick();

protected:
    void formShow() override;
    bool unsavedWork() const override { return m_alterado; }
    void saveEdits() override { btGravarClick(); }
    void cancelEdits() override { m_alterado = false; }
    bool previewKey(QKeyEvent *event) override;

private:
    void listaFolhas();
    void mostra();
    void mostraOutros();
    void leCabecalho();
    void totais();
    void alterou();
    void habilita();
    contagem::Folha m_folha;
    bool m_alterado = false;
    bool m_mostrando = false;
};

extern Tfm_contagem *fm_contagem;
