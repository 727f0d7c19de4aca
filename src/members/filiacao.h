#pragma once

#include <QDialog>

class QAction;
class QMenuBar;
namespace ui {
class DBEdit;
}

// "Cadastrar Filiação": the parents of the current member.
class Tfm_fili : public QDialog
{
    Q_OBJECT
public:
    explicit Tfm_fili(QWidget *parent = nullptr);
    ~Tfm_fili() override;

    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit10, *DBEdit12;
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

extern Tfm_fili *fm_fili;
