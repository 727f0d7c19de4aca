#pragma once

#include "ui/datascreen.h"

#include <array>

class QAction;
class QMenuBar;
namespace ui {
class DBComboBox;
class DBEdit;
class DBImage;
class DBText;
} // namespace ui

// "Cadastro Patrimonial": one property item at a time from dmQ->zqPatrimonio,
// with three photos stored one by one.
class Tfm_patrimonio : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_patrimonio(QWidget *parent = nullptr);
    ~Tfm_patrimonio() override;

    ui::DBText *DBText1;
    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit6, *DBEdit7, *DBEdit8, *DBEdit9, *DBEdit10, *DBEdit12, *DBEdit14;
    ui::DBComboBox *DBComboBox1, *DBComboBox2;
    ui::DBImage *ft1, *ft2, *ft3;
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1, *Imprimir1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void Imprimir1Click();
    void FormKeyDown(int key);
    // Stores a picture file in photo n (1..3) of the saved item on screen.
    void guardaFoto(int n);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool previewKey(QKeyEvent *event) override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
};

extern Tfm_patrimonio *fm_patrimonio;
