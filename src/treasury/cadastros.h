#pragma once

#include "ui/datascreen.h"

#include <QList>

class QAction;
class QDateEdit;
class QGridLayout;
class QLabel;
class QMenuBar;
namespace db {
class Dataset;
class DataSource;
struct FieldDef;
} // namespace db
namespace ui {
class DBComboBox;
class DBEdit;
class DBGrid;
} // namespace ui

// The church's accounts, funds and expense categories: a list and the chosen
// row's fields, with the record menu every screen has (Esc and the window's
// button ask before a typed row is dropped). An item in use is deactivated,
// not removed: the books keep naming it.
class TelaCadastroTesouraria : public ui::DataScreen
{
    Q_OBJECT
public:
    ~TelaCadastroTesouraria() override;

    db::Dataset *dados;
    db::DataSource *fonte;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;
    QAction *Ativar1; // active or not, the row chosen

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void Ativar1Click();

protected:
    TelaCadastroTesouraria(const QString &objeto, const QString &titulo, const QString &tabela, const QString &chave,
                           const QString &ativa, const QList<db::FieldDef> &campos, QWidget *parent);
    // The row's checks before it is saved (a message said why not).
    virtual bool confere() { return true; }
    // What a new row starts with.
    virtual void novo() {}
    ui::DBEdit *campo(const char *nome, const char *campo, const QString &rotulo, int linha, int coluna, bool maiusculas = false);

    QGridLayout *form;
    QString m_tabela, m_chave, m_ativa;

    bool previewKey(QKeyEvent *event) override;
    bool isSearchKey(const QKeyEvent *) const override { return false; }
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
    void formClose() override;
};

// "Contas": the cash box and the bank accounts, each with its opening balance and date.
class Tfm_contas : public TelaCadastroTesouraria
{
    Q_OBJECT
public:
    explicit Tfm_contas(QWidget *parent = nullptr);
    ~Tfm_contas() override;
    ui::DBEdit *edNome, *edBanco, *edAgencia, *edNumero, *edPix, *edSaldo, *edData;
    ui::DBComboBox *cbTipo;

protected:
    bool confere() override;
    void novo() override;
};

// "Fundos": what the money is for; whether its receipts owe headquarters its share.
class Tfm_fundos : public TelaCadastroTesouraria
{
    Q_OBJECT
public:
    explicit Tfm_fundos(QWidget *parent = nullptr);
    ~Tfm_fundos() override;
    ui::DBEdit *edNome, *edSaldo, *edData;
    QAction *Repassa1; // owes the share or not
    QAction *Extrato1; // the chosen fund's statement over the period below
    QDateEdit *dtExtratoIni, *dtExtratoFim;

    void Repassa1Click();
    void Extrato1Click();

protected:
    bool confere() override;
    void novo() override;
};

// "Categorias": what expenses are spent on.
class Tfm_categorias : public TelaCadastroTesouraria
{
    Q_OBJECT
public:
    explicit Tfm_categorias(QWidget *parent = nullptr);
    ~Tfm_categorias() override;
    ui::DBEdit *edNome;

protected:
    bool confere() override;
};

extern Tfm_contas *fm_contas;
extern Tfm_fundos *fm_fundos;
extern Tfm_categorias *fm_categorias;
