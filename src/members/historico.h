#pragma once

#include <QDialog>

class QAction;
class QMenuBar;
namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Cadastro de Histórico": the church history of the current member.
class Tfm_hist : public QDialog
{
    Q_OBJECT
public:
    explicit Tfm_hist(QWidget *parent = nullptr);
    ~Tfm_hist() override;

    ui::DBEdit *DBEdit4, *DBEdit1, *DBEdit2, *DBEdit8, *DBEdit9, *DBEdit5;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void FormShow();
    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern Tfm_hist *fm_hist;
