/*
 * Declares the company screen. Its protected overrides route the base screen's show, close, key
 * preview, save and cancel hooks to the public handlers of the same names, so the base screen and
 * the menu run the same code.
 */
#pragma once

#include "ui/datascreen.h"

class QAction;
class QMenuBar;
namespace ui {
class DBEdit;
class DBNavigator;
} // namespace ui

// "Cadastro de Empresas": the suppliers and self-employed people the church pays.
class Tfm_empresas : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_empresas(QWidget *parent = nullptr);
    ~Tfm_empresas() override;

    ui::DBEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit13, *DBEdit14, *DBEdit4, *DBEdit8, *DBEdit5, *DBEdit7, *DBEdit6,
        *DBEdit12, *DBEdit9, *DBEdit10, *DBEdit11;
    ui::DBNavigator *DBNavigator1;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void FormShow();
    void FormKeyDown(int key);
    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void FormClose();


protected:
    void formClose() override { FormClose(); }
    void formShow() override { FormShow(); }
    bool previewKey(QKeyEvent *event) override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
};

extern Tfm_empresas *fm_empresas;
