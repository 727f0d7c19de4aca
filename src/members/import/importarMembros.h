#pragma once

#include "members/import/importacao.h"
#include "ui/datascreen.h"

#include <QAbstractTableModel>
#include <QTableView>

// The rows of the file as the import screen lists them: a view over the
// preview itself.
class LinhasDaImportacao : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit LinhasDaImportacao(const importacao::Previa &previa, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_previa(previa)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void recarrega();
    void mudou(int linha);

private:
    const importacao::Previa &m_previa;
};

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "Importar Membros": a spreadsheet (CSV, .ods, .xlsx) or the earlier
// system's records read, each column given a field of the register, every
// row shown with its problems and the people it repeats, and written at once
// on "Importar". Nothing is written before.
class Tfm_importarMembros : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_importarMembros(QWidget *parent = nullptr);
    ~Tfm_importarMembros() override;

    QRadioButton *rbArquivo, *rbPessoa;
    QLineEdit *edArquivo, *edFotos;
    QPushButton *btEscolher, *btFotos, *btImportar, *btFechar;
    QComboBox *cbAba, *cbCodificacao, *cbSeparador;
    QTableWidget *tbMapa; // each column of the file and the field it fills
    QLabel *lbResumo;
    QTableView *tbPrevia;
    QLabel *lbPlanilha, *lbCadastro; // the current row beside the member it repeats
    QComboBox *cbDecisao;

    void lerArquivo(const QString &arquivo);
    void lerPessoa();
    // The preview again, after the mapping or the reading options changed.
    void refazPrevia();
    void btImportarClick();
    const importacao::Previa &previa() const { return m_previa; }
    const importacao::Mapa &mapa() const { return m_mapa; }
    // Gives a column of the file a field ("" for none), as the combo does.
    void mapeia(int coluna, const QString &campo);
    void decide(int linha, importacao::Decisao decisao);
    // The rows read are dropped, nothing written (the screen then closes without a question).
    void cancelarSemPerguntar() { cancelEdits(); }

protected:
    bool unsavedWork() const override;
    void saveEdits() override { btImportarClick(); }
    void cancelEdits() override;
    bool previewKey(QKeyEvent *event) override;

private:
    void releArquivo();
    void mostraMapa();
    void linhaAtual();
    void imprimeResumo(const importacao::Resultado &r, const QString &arquivo);

    QString m_arquivo;
    QByteArray m_dados;
    planilha::Tabela m_tabela;
    importacao::Mapa m_mapa;
    importacao::Previa m_previa;
    LinhasDaImportacao *m_linhas = nullptr;
    bool m_mostrando = false;
};

extern Tfm_importarMembros *fm_importarMembros;
