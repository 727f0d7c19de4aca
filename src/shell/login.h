/*
 * Declares the program's main window: the sign-in fields, the labels and the whole menu bar, with
 * one method per menu entry that reacts to it. All widgets and actions are public raw pointers, so
 * any file that includes this header can reach them directly. Sign-in and sign-out go through
 * sbtnLogonClick, sbtnLogoffClick and encerraSessao. The private buildControls and buildMenu
 * create the widgets and the menu, and a global pointer, fm_login, exposes the single window to
 * the rest of the program.
 */
#pragma once

#include "app/profu/profu.h"

#include <QMainWindow>

// Forward declarations are enough here because every widget member below is only a pointer, which
// keeps the Qt widget headers out of each file that includes this one.
class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QToolButton;
class QFrame;
namespace db {
// db::Dataset appears only as a pointer parameter of carregaTabela, so a declaration suffices in
// the same way.
class Dataset;
}

// The main window: the sign-in fields and the main menu from which every
// screen is opened.
class Tfm_login : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfm_login(QWidget *parent = nullptr);
    ~Tfm_login() override;

    // These are non-owning views of the form's widgets, public so outside code can read the typed
    // sign-in values or change labels without accessors.
    QLabel *Image1;
    QLabel *Label10;
    QLabel *Label9;
    QLabel *Label2;
    QLineEdit *Edit1;
    QLabel *Label3;
    QLineEdit *Edit2;
    QLabel *Label4;
    QLineEdit *Edit3;
    QLabel *Label6;
    QFrame *Panel2;
    QLabel *Label7;
    QLabel *LabelTls; // the server's link unprotected (no TLS), when it is
    QToolButton *sbtnLogon;
    QToolButton *sbtnLogoff;
    QLabel *Label11;
    QLabel *Label1;
    QLabel *Label8;

    QMenuBar *menu;
    // Each line holds the actions of one menu group; only the names with a matching ...Click
    // method below have a handler declared in this class.
    QAction *Cadastrar1, *Membros1, *N1, *Conjugues1, *N8;
    QAction *Financeiro1, *Entradas1, *N7, *Dzimos1, *N6, *Despesas1, *N14, *Empresas1, *N12, *AbrirMs1, *N15,
        *RegistrarRepasse1, *N36, *Transferencias1, *N37, *Estornos1, *N41, *ImportarExtrato1, *N42, *Conciliacao1, *N45,
        *FolhaContagem1, *N46, *Orcamento1;
    QAction *Relatrios1, *Administrativo1, *Membros2, *N16, *Casais1, *N18, *ImpressodeCarteiras1, *N2, *Financeiro2,
        *DOD1, *N9, *Balancete1, *N17, *PrestacaoContas1, *N47, *ExtratosDizimos1, *N13, *SEDE1, *Repasse1, *N21, *ResumoFinanceiro1, *N23;
    QAction *EBD1, *Salas1, *Matrculas2, *N29, *Professores2, *N27, *Coordenao2, *N28, *Matrcular1, *N26,
        *LanarPresenas1, *N22, *Pastoral1, *N19, *Patrimonial1;
    QAction *GabinetePastora1, *Aconselhamento1, *N34, *ControledeVisitas1;
    QAction *Manuteno1, *CadastrarUsurios1, *Usu1, *N24, *AlterarPrivilgio1, *N31, *ResetarSenha1, *N4, *rocarSenha1,
        *N25, *ConfiguraesGerais1, *N20, *Backup1, *N30, *ImportarBD1, *N35, *Auditoria1, *N38, *Contas1, *N39, *Fundos1, *N40,
        *Categorias1, *N43, *ImportarMembros1, *N44, *ExportarMembros1;
    QAction *Facilidades1, *Aniversriantes1, *N10, *Contato1, *N11, *Painel1;
    QAction *Fechar1;

    void FormCreate();
    void sbtnLogonClick();
    void sbtnLogoffClick();
    // Signs the user out (the menu closed, the fields cleared), without asking.
    void encerraSessao();
    void Membros1Click();
    void Entradas1Click();
    void Patrimonial1Click();
    void Despesas1Click();
    void Dzimos1Click();
    void Empresas1Click();
    void Conjugues1Click();
    void ConfiguraesGerais1Click();
    void ImportarBD1Click();
    void Backup1Click();
    // The backup needs no argument, while the restore works from the file path passed in arquivo.
    void ExecutaBackupBD();
    void executaRestoreBD(const QString &arquivo);
    void Balancete1Click();
    void AbrirMs1Click();
    void DOD1Click();
    void Usu1Click();
    void Matrculas2Click();
    void Professores2Click();
    void Matrcular1Click();
    void LanarPresenas1Click();
    void ImpressodeCarteiras1Click();
    void Aconselhamento1Click();
    void ControledeVisitas1Click();
    void AlterarPrivilgio1Click();
    void ResetarSenha1Click();
    void rocarSenha1Click();
    void Contato1Click();
    void Auditoria1Click();
    void Contas1Click();
    void Fundos1Click();
    void Categorias1Click();
    void Transferencias1Click();
    void Estornos1Click();
    void ImportarExtrato1Click();
    void ImportarMembros1Click();
    void ExportarMembros1Click();
    void Conciliacao1Click();
    void Membros2Click();
    void Casais1Click();
    void Aniversriantes1Click();
    void Repasse1Click();
    void RegistrarRepasse1Click();
    void ResumoFinanceiro1Click();
    void FolhaContagem1Click();
    void Orcamento1Click();
    void PrestacaoContas1Click();
    void ExtratosDizimos1Click();
    void Painel1Click();
    // After sign-in: the dashboard, when the church keeps it on and the profile has one.
    void abrePainelAoEntrar();
    void Fechar1Click();

    // Loads a big listing in the background behind the loading screen; false
    // (after "Repita a Operação!") when the dataset is still closed.
    bool carregaTabela(int qTb, db::Dataset *dataset);

protected:
    // Overriding QMainWindow's handler routes every close of the window through this class, which
    // may accept or ignore the QCloseEvent.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenu();

    // Held by value, so it is built and destroyed together with the window.
    profu::TelaPrincipal m_tela;
};

// Declared extern, so every file that includes this header shares the same pointer, which must
// point to a live window before it is used.
extern Tfm_login *fm_login;
