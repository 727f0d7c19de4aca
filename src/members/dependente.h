#pragma once

#include <QDialog>

class QAction;
class QMenuBar;
namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Cadastrar Filhos(as)": the children of the current member.
class Tfm_dep : public QDialog
{
    Q_OBJECT
public:
    explicit Tfm_dep(QWidget *parent = nullptr);
    ~Tfm_dep() override;

    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit1;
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

extern Tfm_dep *fm_dep;
