/*
 * Declares the Ofertas screen. Its widgets and menu actions are public members that the
 * constructor builds and the handlers use. saveEdits and cancelEdits send DataScreen's save and
 * cancel to the same handlers the menu calls, so every path runs the same checks.
 */
#pragma once

#include "treasury/camposLancamento.h"
#include "ui/datascreen.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenuBar;
namespace ui {
class DBComboBox;
class DBEdit;
class DBGrid;
} // namespace ui

// "Ofertas": offerings and other receipts that are not tithes, of open months.
class Tfm_ofer : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_ofer(QWidget *parent = nullptr);
    ~Tfm_ofer() override;

    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label3;
    ui::DBEdit *DBEdit1; // date
    ui::DBEdit *DBEdit2; // amount
    ui::DBComboBox *DBComboBox1; // kind
    ui::DBGrid *DBGrid1;
    tesouraria::CamposLancamento tesouro; // method, account, fund
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void Fechar1Click();
    void DBEdit1Exit();

protected:
    bool previewKey(QKeyEvent *event) override;
    // Returns false for every key, so no key is treated as a search key on this screen.
    bool isSearchKey(const QKeyEvent *) const override { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }

private:
    bool mesFechadoDaOferta();
};

extern Tfm_ofer *fm_ofer;
