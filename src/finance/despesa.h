#pragma once

#include "treasury/camposLancamento.h"
#include "treasury/tesouraria.h"
#include "ui/datascreen.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
namespace ui {
class DBComboBox;
class DBEdit;
class DBGrid;
class DBImage;
class DBText;
} // namespace ui

// "Cadastro de Despesas": the church's expenses of open months, each with the
// company paid, what for, the department and an image of its receipt.
class Tfm_desp : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_desp(QWidget *parent = nullptr);
    ~Tfm_desp() override;

    QLabel *Label7, *Label5, *Label2, *Label3, *Label11, *Label8, *Label9, *Label1;
    ui::DBEdit *DBEdit5; // company, from the company search
    ui::DBEdit *DBEdit2; // description
    ui::DBEdit *DBEdit3; // date
    ui::DBEdit *DBEdit7; // amount
    ui::DBComboBox *DBComboBox1; // purpose
    ui::DBComboBox *DBComboBox2; // department
    ui::DBText *DBText1;         // dataLancamento
    ui::DBGrid *DBGrid1;
    tesouraria::CamposLancamento tesouro; // method, account, fund
    ui::DBImage *DBImage1;
    QAction *ColarNF1, *VerNF1;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    // Receipt images take at most this many bytes.
    static constexpr qsizetype limiteNF = 150000;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void Fechar1Click();
    void FormClose();
    void ColarNF1Click();
    void DBImage1DblClick();


protected:
    void formClose() override { FormClose(); }
    bool previewKey(QKeyEvent *event) override;
    bool isSearchKey(const QKeyEvent *) const override { return false; }
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }

private:
    void abreBuscaEmpresa();
    // Puts a receipt image into the current expense (see the .cpp).
    void guardaNF(const QByteArray &bytes);
    bool mesFechado(const QDate &date);
    bool fundoAguenta(db::Dataset *q, const tesouraria::Apuracao &saldos);
};

extern Tfm_desp *fm_desp;
