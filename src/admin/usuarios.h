#pragma once

#include "ui/datascreen.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
namespace ui {
class DBComboBox;
class DBEdit;
class DBText;
} // namespace ui

// The account administration: what the three screens that find an account
// through the member search share.
namespace usuarios {

// The profiles the lists offer, sorted.
const QStringList &perfis();
// The profiles whose menu manages the accounts ("Gerenciar Usuários").
bool gerenciaUsuarios(const QString &perfil);
// How many accounts other than cod_user could still manage the accounts.
int outrosGestores(int codUser);
// The login a member's name gives, cut to the column's 15 characters.
QString loginDe(const QString &nome);

// F2 opens the member search; Label7 names the picked member.
class TelaDeConta : public ui::DataScreen
{
    Q_OBJECT
public:
    using ui::DataScreen::DataScreen;
    QLabel *Label6 = nullptr, *Label7 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *Fechar1 = nullptr;

    void FormKeyDown(int key);
    void Fechar1Click() { close(); }

protected:
    void formShow() override;
    bool previewKey(QKeyEvent *event) override;
    // A row put in edit mode by a pick and left unchanged does not hold F2 back.
    bool isSearchKey(const QKeyEvent *event) const override;
    // The search closed without a pick: no member, no account.
    virtual void semMembro();
    // The member picked in the search: its code and name.
    static int membroEscolhido();
    static QString nomeEscolhido();
    // Stands dm1.tb_users on the picked member's account: true and m_conta set
    // when there is one, else false and m_conta 0.
    bool contaDoMembro(int codMem);

    int m_conta = 0; // cod_user of the picked member's account (0: none picked)
};

} // namespace usuarios

// "Cadastrar Login": an account for a member, or its deletion.
class Tfm_users : public usuarios::TelaDeConta
{
    Q_OBJECT
public:
    explicit Tfm_users(QWidget *parent = nullptr);
    ~Tfm_users() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label8, *Label9, *Image1;
    ui::DBText *DBText1;
    ui::DBEdit *DBEdit1;
    QLineEdit *Edit1, *Edit2;
    ui::DBComboBox *DBComboBox1;
    QAction *Inserir1, *AlterarSenha1, *salvarUser, *Excluir1, *Cancelar1;

    void Inserir1Click();
    void AlterarSenha1Click();
    void salvarUserClick();
    void Excluir1Click();
    void Cancelar1Click();
    void membroEscolhidoAqui();

protected:
    void saveEdits() override { salvarUserClick(); }
    void cancelEdits() override { Cancelar1Click(); }
    void semMembro() override;
};

// "Alterar Privilégio" and "Resetar Senha" share one layout.
class TfmTrocaPrivilegio : public usuarios::TelaDeConta
{
    Q_OBJECT
public:
    explicit TfmTrocaPrivilegio(QWidget *parent = nullptr);
    ~TfmTrocaPrivilegio() override;

    QLabel *Label1, *Label4, *Label10, *Image1;
    ui::DBText *DBText1, *DBText2;
    ui::DBComboBox *DBComboBox1;
    QPushButton *btAtualizar;

    void btAtualizarClick();
    void membroEscolhidoAqui();

protected:
    void saveEdits() override { btAtualizarClick(); }
    void cancelEdits() override;
    void semMembro() override;
};

class TfmResetarSenha : public usuarios::TelaDeConta
{
    Q_OBJECT
public:
    explicit TfmResetarSenha(QWidget *parent = nullptr);
    ~TfmResetarSenha() override;

    QLabel *Label1, *Label10, *Image1;
    ui::DBText *DBText1, *DBText2;
    QPushButton *btAtualizar;

    void btAtualizarClick();
    void membroEscolhidoAqui();

protected:
    void semMembro() override;
};

// "Trocar Senha": the signed-in user's own password.
class Tfm_trocarSenha : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_trocarSenha(QWidget *parent = nullptr);
    ~Tfm_trocarSenha() override;

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QPushButton *BitBtn1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void BitBtn1Click();
    void Fechar1Click() { close(); }

protected:
    void formShow() override;
};

extern Tfm_users *fm_users;
extern TfmTrocaPrivilegio *fmTrocaPrivilegio;
extern TfmResetarSenha *fmResetarSenha;
extern Tfm_trocarSenha *fm_trocarSenha;
