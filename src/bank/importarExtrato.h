#pragma once

#include "bank/extrato.h"
#include "ui/datascreen.h"

#include <QAbstractTableModel>
#include <QTableView>

// The statement's lines as the import screen lists them: a view over the
// proposals themselves (no copy of a year's lines into cells).
class LinhasDoExtrato : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit LinhasDoExtrato(const extrato::Importacao &imp, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_imp(imp)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void recarrega();
    void mudou(int linha);

private:
    const extrato::Importacao &m_imp;
};

class TabelaDoExtrato : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;
    int rowCount() const { return model() ? model()->rowCount() : 0; }
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void setCurrentCell(int linha, int coluna);
    QString texto(int linha, int coluna) const;
};

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Importar Extrato": a bank account's statement file read, each line shown
// with what it will become and why, changed by the treasurer where needed
// (the kind, the member by F2, the category), and written at once on
// "Confirmar Importação". Nothing is written before.
class Tfm_importarExtrato : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_importarExtrato(QWidget *parent = nullptr);
    ~Tfm_importarExtrato() override;

    QComboBox *cbConta;
    QLineEdit *edArquivo;
    QPushButton *btEscolher, *btLer, *btConfirmar, *btFechar;
    // The CSV's layout: shown for a CSV, proposed from its header, kept per account.
    QGroupBox *gbColunas;
    QComboBox *cbSeparador, *cbCodificacao;
    QSpinBox *spCabecalho;
    QComboBox *cbData, *cbDescricao, *cbValor, *cbCredito, *cbDebito, *cbSaldo, *cbDocumento;
    QLabel *lbResumo;
    QLabel *lbMotivo; // the current line's reason, whole
    TabelaDoExtrato *tbLinhas;
    // The current line's proposal.
    QComboBox *cbTipo, *cbCategoria;
    QPushButton *btMembro;
    QLabel *lbMembro;

    // Reads the chosen file; a CSV with the layout kept for the account (or
    // proposed from its header), or with the one on screen.
    void lerArquivo(const QString &arquivo, bool colunasDaTela = false);
    void btLerClick();
    void btConfirmarClick();
    void escolheMembro(); // F2 on a line
    const extrato::Importacao &importacao() const { return m_imp; }
    // The statement read is dropped, nothing written (the screen then closes without a question).
    void cancelarSemPerguntar() { cancelEdits(); }

protected:
    bool unsavedWork() const override;
    void saveEdits() override { btConfirmarClick(); }
    void cancelEdits() override;
    bool previewKey(QKeyEvent *event) override;
    // F2 picks a line's member while the statement waits to be confirmed: it
    // belongs to that work, not a search over it.
    bool isSearchKey(const QKeyEvent *) const override { return false; }

private:
    void mostraMapa(const extrato::Mapa &mapa, const QStringList &colunas);
    extrato::Mapa mapaDaTela() const;
    void preenche();
    void linhaAtual();
    void tipoMudou();
    void categoriaMudou();

    extrato::Importacao m_imp;
    LinhasDoExtrato *m_linhas = nullptr;
    QByteArray m_dados;
    bool m_mostrando = false;
};

extern Tfm_importarExtrato *fm_importarExtrato;
