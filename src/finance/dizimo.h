#pragma once

#include "treasury/camposLancamento.h"
#include "ui/datascreen.h"

class QAction;
class QDateEdit;
class QLabel;
class QMenuBar;
class QToolButton;
namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Recebimentos de Dízimos": the tithes of one member at a time (chosen in
// the member search), the receipt of a tithe and the member's yearly statement.
class Tfm_diz : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_diz(QWidget *parent = nullptr);
    ~Tfm_diz() override;

    QLabel *Label6, *Label2, *Label3, *Label1;
    ui::DBEdit *DBEdit5; // the member's name
    ui::DBEdit *DBEdit2; // amount
    ui::DBEdit *DBEdit3; // date
    ui::DBGrid *DBGrid1;
    tesouraria::CamposLancamento tesouro; // method, account, fund
    QDateEdit *anoExtrato;
    QToolButton *SpeedButton1;

    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1, *N1, *ImprimirComprovante1;

    void FormShow();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void Fechar1Click();
    void FormClose();
    void ImprimirComprovante1Click();
    void SpeedButton1Click();


protected:
    void formClose() override { FormClose(); }
    void formShow() override { FormShow(); }
    bool previewKey(QKeyEvent *event) override;
    bool isSearchKey(const QKeyEvent *event) const override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }

private:
    // The member search's pick, for this screen.
    void escolheuMembro();
    // The screen without a member: no name, no list, nothing to insert or edit.
    void semMembro();
    // A tithe whose stored date lies in a closed month is neither edited nor deleted.
    bool mesFechadoDoDizimo();
    // Another tithe of the member on that day: saved only when the person says so.
    bool segundoDoDiaConfirmado(const QDate &date, double outro);
};

extern Tfm_diz *fm_diz;
