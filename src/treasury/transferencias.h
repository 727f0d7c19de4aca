#pragma once

#include "ui/datascreen.h"

class QAction;
class QLabel;
class QMenuBar;
namespace db {
class Dataset;
class DataSource;
} // namespace db
namespace ui {
class DBEdit;
class DBGrid;
class DBLookupComboBox;
} // namespace ui

// "Transferências entre Contas": money moved between the church's own
// accounts (the Sunday's cash deposited in the bank), of open months. In the
// books of both accounts; neither receipt nor expense.
class Tfm_transferencias : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_transferencias(QWidget *parent = nullptr);
    ~Tfm_transferencias() override;

    db::Dataset *dados;
    db::DataSource *fonte;
    ui::DBEdit *edData, *edValor, *edDescricao;
    ui::DBLookupComboBox *cbOrigem, *cbDestino;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();

protected:
    bool previewKey(QKeyEvent *event) override;
    bool isSearchKey(const QKeyEvent *) const override { return false; }
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
    void formClose() override;

private:
    bool mesFechado(const QDate &data);
};

extern Tfm_transferencias *fm_transferencias;
