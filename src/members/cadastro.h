#pragma once

#include "ui/datascreen.h"

class QAction;
class QMenu;
class QMenuBar;
namespace ui {
class DBCheckBox;
class DBComboBox;
class DBEdit;
class DBImage;
class DBNavigator;
class DBText;
} // namespace ui
namespace profu {
class Picture;
}

// "Cadastro de Membros": one member at a time from dmQ->zqMembros.
class Tfm_cad : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_cad(QWidget *parent = nullptr);
    ~Tfm_cad() override;

    ui::DBText *DBText1;
    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit29, *DBEdit6, *DBEdit8, *DBEdit12, *DBEdit14, *DBEdit17,
        *DBEdit30, *DBEdit19, *DBEdit18, *DBEdit20;
    ui::DBComboBox *DBComboBox1, *DBComboBox2, *DBComboBox3;
    // The member's consents: the photo's use on cards and printed lists, contact by message.
    ui::DBCheckBox *DBCheckFoto, *DBCheckContato;
    ui::DBImage *DBImage1;
    ui::DBNavigator *DBNavigator1;
    profu::Picture *imgFoto;

    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir2, *Cancelar1, *Fechar1;
    QMenu *Funes1;
    QAction *Dependente1, *Filiao1, *Histrico1, *Imprimir1;
    QAction *DadosTitular1, *DadosTitularArquivo1, *Anonimizar1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir2Click();
    void Cancelar1Click();
    void Fechar1Click();
    void Dependente1Click();
    void Filiao1Click();
    void Histrico1Click();
    void Imprimir1Click();
    // Everything held on the member: printed, or a file a program reads (audited).
    void DadosTitular1Click();
    void DadosTitularArquivo1Click(const QString &arquivo = {});
    // The member's erasure, asked twice.
    void Anonimizar1Click();
    void FormKeyDown(int key);
    void DBImage1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool previewKey(QKeyEvent *event) override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
};

extern Tfm_cad *fm_cad;
