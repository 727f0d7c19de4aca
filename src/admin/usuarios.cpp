/*
 * Manages members' sign-in accounts: creating a login, changing its profile, resetting its
 * password, and changing one's own password. The three member-based screens derive from
 * TelaDeConta, which opens the member search on F2, keeps in m_conta the cod_user of the picked
 * member's account (0 when none) and resets the screen through semMembro; each screen then reacts
 * to the pick in its own membroEscolhidoAqui. Typed passwords go to the stored routines
 * definir_senha and trocar_senha in the form profu::formaSenha gives, not through the users
 * dataset. Deleting an account or changing its profile is refused when it would leave no other
 * account with ADMINISTRADOR or PLENO.
 */
#include "admin/usuarios.h"

#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

Tfm_users *fm_users = nullptr;
TfmTrocaPrivilegio *fmTrocaPrivilegio = nullptr;
TfmResetarSenha *fmResetarSenha = nullptr;
Tfm_trocarSenha *fm_trocarSenha = nullptr;

namespace usuarios {

// The list order is the order of the profile combo; gerenciaUsuarios and outrosGestores single out
// two of these names.
const QStringList &perfis()
{
    static const QStringList list = {QStringLiteral("ADMINISTRADOR"), QStringLiteral("ADMINISTRATIVO"),
                                     QStringLiteral("FINANCEIRO"), QStringLiteral("PATRIMONIAL"), QStringLiteral("PLENO")};
    return list;
}

bool gerenciaUsuarios(const QString &perfil)
{
    // The profiles whose menu opens "Gerenciar Usuários" (see profu::setamenu).
    return perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO");
}

int outrosGestores(int codUser)
{
    // Byte for byte, as the menu decides rights: "pleno" manages nothing.
    const db::Result r = dmConn->zConnR.query(
        QStringLiteral("SELECT COUNT(*) FROM users WHERE BINARY perfil IN ('ADMINISTRADOR', 'PLENO') AND cod_user <> :pCod"),
        {{QStringLiteral("pCod"), codUser}});
    // An empty result counts as 0, which callers read as "codUser is the last managing account"
    // and then refuse the change.
    return r.rows.empty() ? 0 : r.rows[0][0].toInt();
}

QString loginDe(const QString &nome)
{
    return profu::nomeLogin(nome).left(15); // users.login holds 15 characters
}

namespace {
QLabel *figura(QWidget *owner, QStyle::StandardPixmap kind)
{
    auto *l = new QLabel;
    l->setObjectName(QStringLiteral("Image1"));
    // The icon comes from the current style at 64 by 64 pixels.
    l->setPixmap(owner->style()->standardIcon(kind).pixmap(64, 64));
    return l;
}

ui::DBText *texto(const char *name, const char *field)
{
    auto *t = new ui::DBText;
    t->setObjectName(QLatin1String(name));
    t->setDataSource(dm1->ds_users);
    t->setDataField(QLatin1String(field));
    t->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    t->setMinimumWidth(160);
    return t;
}

ui::DBComboBox *listaDePerfis()
{
    auto *c = new ui::DBComboBox;
    c->setObjectName(QStringLiteral("DBComboBox1"));
    c->setStyle(ui::DBComboBox::Style::DropDownList);
    c->setItems(perfis());
    c->setCharCase(ui::CharCase::Upper);
    c->setMaxVisibleItems(6);
    c->setDataSource(dm1->ds_users);
    c->setDataField(QStringLiteral("perfil"));
    // The list starts disabled and read-only; each screen opens it only after a member with the
    // right kind of account is picked.
    c->setEnabled(false);
    c->setReadOnly(true);
    return c;
}

QLineEdit *senha(const char *name, bool upper)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    // Eight characters at most; Tfm_trocarSenha raises the current-password box to 12.
    e->setMaxLength(8);
    e->setEchoMode(QLineEdit::Password);
    if (upper)
        ui::forceCase(e, ui::CharCase::Upper);
    return e;
}

} // namespace

void TelaDeConta::formShow()
{
    // Both tables are closed so nothing from an earlier visit stays bound; contaDoMembro opens
    // tb_users again on the next pick.
    dm1->tb_membros->close();
    dm1->tb_users->close();
    if (Label7)
        Label7->setText(QStringLiteral("Nome do Membro"));
}

bool TelaDeConta::previewKey(QKeyEvent *event)
{
    // Only a bare F2 is taken; Shift+F2 and other combinations go on as usual.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    FormKeyDown(event->key());
    return true;
}

bool TelaDeConta::isSearchKey(const QKeyEvent *event) const
{
    db::Dataset *t = editedDataset();
    // A row left in edit by a pick but not changed since (as TfmTrocaPrivilegio leaves it) does
    // not count; otherwise the base class decides.
    if (t && t->state() == db::Dataset::State::Edit && !t->modified())
        return false;
    return ui::DataScreen::isSearchKey(event);
}

void TelaDeConta::FormKeyDown(int key)
{
    if (key != Qt::Key_F2)
        return;
    // With the table in insert (Tfm_users after a pick) or with changes typed, F2 does nothing;
    // only an unchanged edit is cancelled before a new search.
    if (editing()) {
        db::Dataset *t = editedDataset();
        if (t->state() != db::Dataset::State::Edit || t->modified())
            return; // what is being typed stays
        t->cancel(); // put in edit mode by the last pick, nothing chosen since
    }
    if (!Tfm_buscaMembros::procura(this))
        semMembro(); // never an account left over from an earlier pick
}

void TelaDeConta::semMembro()
{
    m_conta = 0;
    dm1->tb_users->close();
    if (Label7)
        Label7->setText(QStringLiteral("Nome do Membro"));
}

bool TelaDeConta::contaDoMembro(int codMem)
{
    db::Dataset *t = dm1->tb_users;
    // Closing and reopening re-reads users, so an account created or deleted since the last pick
    // is seen.
    t->close();
    t->open();
    // A member without an account, or a cod_user of 0, leaves m_conta at 0 and returns false.
    m_conta = t->locate(QStringLiteral("cod_mem"), codMem) ? int(t->field(QStringLiteral("cod_user")).asInteger()) : 0;
    return m_conta != 0;
}

int TelaDeConta::membroEscolhido()
{
    // Both values come from the current row of dmQ->zqMembros, where the search leaves the chosen
    // member.
    return dmQ->zqMembros->field(QStringLiteral("cod_mem")).asInteger();
}

QString TelaDeConta::nomeEscolhido()
{
    return dmQ->zqMembros->field(QStringLiteral("nomec")).asString();
}

} // namespace usuarios

// ---------------------------------------------------------------- Tfm_users

Tfm_users::Tfm_users(QWidget *parent)
    : TelaDeConta(parent)
{
    setObjectName(QStringLiteral("fm_users"));
    setWindowTitle(QStringLiteral("Cadastrar Login"));
    setEditedDataset(dm1->tb_users);
    auto *outer = new QHBoxLayout(this);
    auto *g = new QGridLayout;
    outer->addLayout(g, 1);
    Label6 = new QLabel(QStringLiteral("Localizar Membro (F2)"));
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setStyleSheet(QStringLiteral("color: navy;"));
    g->addWidget(Label6, 0, 0, 1, 2);
    Label7 = new QLabel(QStringLiteral("Nome do Membro"));
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Label7->setMinimumWidth(360);
    g->addWidget(Label7, 1, 0, 1, 2);
    DBText1 = usuarios::texto("DBText1", "cod_user");
    Label1 = telas::captioned(g, 2, 0, QStringLiteral("Cód. Usuário"), DBText1);
    DBEdit1 = telas::dbEdit(dm1->ds_users, "DBEdit1", "login", true);
    // Fifteen characters, the same length loginDe cuts the generated login to.
    DBEdit1->setLengthLimit(15);
    Label2 = telas::captioned(g, 2, 1, QStringLiteral("Nome do Login"), DBEdit1);
    Label8 = new QLabel(QStringLiteral("(Nome de Login é Gerado Automaticamente)"));
    Label8->setStyleSheet(QStringLiteral("color: gray;"));
    g->addWidget(Label8, 4, 1);
    Edit1 = usuarios::senha("Edit1", false);
    Label3 = telas::captioned(g, 5, 0, QStringLiteral("Senha"), Edit1);
    Edit2 = usuarios::senha("Edit2", false);
    Label5 = telas::captioned(g, 5, 1, QStringLiteral("Repete Senha"), Edit2);
    // The label shows the initial password from the settings, the one the password boxes are
    // filled with after a pick.
    Label9 = new QLabel(QStringLiteral("(Senha Padrão Inicial é %1)").arg(appSettings().security.initialPassword));
    Label9->setStyleSheet(QStringLiteral("color: gray;"));
    g->addWidget(Label9, 7, 0, 1, 2);
    DBComboBox1 = usuarios::listaDePerfis();
    Label4 = telas::captioned(g, 8, 0, QStringLiteral("Privilégio"), DBComboBox1);
    Image1 = usuarios::figura(this, QStyle::SP_DialogApplyButton);
    outer->addWidget(Image1, 0, Qt::AlignTop);

    const telas::RecordMenu m = telas::recordMenu(this);
    MainMenu1 = m.bar;
    Inserir1 = m.inserir;
    Inserir1->setText(QStringLiteral("Criar Login"));
    AlterarSenha1 = m.editar;
    AlterarSenha1->setObjectName(QStringLiteral("AlterarSenha1"));
    // Password change is kept disabled here; its handler only reports that the operation is
    // blocked.
    profu::habilita(AlterarSenha1, false);
    salvarUser = m.salvar;
    salvarUser->setObjectName(QStringLiteral("salvarUser"));
    Excluir1 = m.excluir;
    Excluir1->setText(QStringLiteral("Excluir Login"));
    Cancelar1 = m.cancelar;
    Fechar1 = m.fechar;
    telas::onClick(Inserir1, [this] { Inserir1Click(); });
    telas::onClick(AlterarSenha1, [this] { AlterarSenha1Click(); });
    telas::onClick(salvarUser, [this] { salvarUserClick(); });
    telas::onClick(Excluir1, [this] { Excluir1Click(); });
    telas::onClick(Cancelar1, [this] { Cancelar1Click(); });
    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    // The fields start locked; a pick of a member without an account is what opens a new row.
    profu::campos(this, true);
    Tfm_buscaMembros::aoEscolher(this, 5, [this] { membroEscolhidoAqui(); });
    telas::fixAndCentre(this);
}

Tfm_users::~Tfm_users()
{
    if (fm_users == this)
        fm_users = nullptr;
}

void Tfm_users::Inserir1Click()
{
    // Creating a login starts with the member search; the row itself is inserted in
    // membroEscolhidoAqui.
    FormKeyDown(Qt::Key_F2);
}

void Tfm_users::AlterarSenha1Click()
{
    ui::showMessage(QStringLiteral("Operação Bloquada!\rConsulte o Manual: Erro U001"));
}

void Tfm_users::membroEscolhidoAqui()
{
    const int codMem = membroEscolhido();
    const QString nome = nomeEscolhido();
    // For a member who already has an account, m_conta now holds its cod_user, which is the
    // account Excluir1Click may delete.
    if (contaDoMembro(codMem)) {
        ui::showMessage(QStringLiteral("Membro já Cadastrado como Ususário\rPara Reset de Senha ou Alterar Privilégio, use os "
                                       "Submenus Respectivos!"));
        Label7->setText(nome);
        profu::habilita(Inserir1, true);
        profu::habilita(Excluir1, true);
        return;
    }
    ui::showMessage(QStringLiteral("Membro não Possui Login!"));
    DBComboBox1->setEnabled(true);
    DBComboBox1->setReadOnly(false);
    // Both boxes get the initial password, so saving without typing passes the match check.
    Edit1->setText(appSettings().security.initialPassword);
    Edit2->setText(appSettings().security.initialPassword);
    // The new row gets the login made from the member's name and the member's code, after
    // profu::ins has opened it.
    profu::ins(MainMenu1, dm1->tb_users);
    Label7->setText(nome);
    dm1->tb_users->field(QStringLiteral("login")).setValue(usuarios::loginDe(nome));
    dm1->tb_users->field(QStringLiteral("cod_mem")).setValue(codMem);
}

void Tfm_users::salvarUserClick()
{
    db::Dataset *t = dm1->tb_users;
    // Outside insert mode the click does nothing.
    if (t->state() != db::Dataset::State::Insert)
        return;
    // Flushing comes before reading the fields, so the login and profile read are the ones in the
    // controls.
    t->flush();
    const QString login = t->field(QStringLiteral("login")).asString();
    const QString perfil = t->field(QStringLiteral("perfil")).asString();
    // The message names the privilege, but a mismatch or an empty password box also shows it.
    if (Edit1->text() != Edit2->text() || Edit1->text().isEmpty()
        || Edit2->text().isEmpty() || perfil.isEmpty()) {
        ui::showMessage(QStringLiteral("Verifique o Privilégio Selecionado!"));
        return;
    }
    // Logins are made from names: two people may give the same one, and each must stay its own.
    const db::Result igual = dmConn->zConnR.query(QStringLiteral("SELECT COUNT(*) FROM users WHERE login = :pLogin"),
                                                  {{QStringLiteral("pLogin"), login}});
    if (!igual.rows.empty() && igual.rows[0][0].toInt() > 0) {
        ui::showMessage(QStringLiteral("Já existe um usuário com o login %1!").arg(login));
        return;
    }
    // primeiroAcesso starts at 0 in the row; the password routine sets the first-access mark.
    t->field(QStringLiteral("primeiroAcesso")).setValue(0);
    // The password goes in by the database's own routine, which checks that
    // whoever signed in here manages the accounts.
    const QString forma = profu::formaSenha(Edit1->text());
    profu::salva(MainMenu1, t, this);
    // A screen still editing after the save means the server refused the row, and the routine is
    // not called.
    if (editing())
        return; // the server refused it: what was chosen stays
    profu::campos(this, true);
    DBComboBox1->setEnabled(false);
    // definir_senha receives only the login, so the row must already be stored before it runs.
    t->applyUpdates();
    try {
        dmConn->zConnR.execute(QStringLiteral("CALL definir_senha(:l, :f)"),
                               {{QStringLiteral("l"), login}, {QStringLiteral("f"), forma}});
    } catch (const db::DbError &) {
        // No account is left behind without a password: it goes, and the refusal is told.
        dmConn->zConnR.execute(QStringLiteral("DELETE FROM users WHERE login = :l"), {{QStringLiteral("l"), login}});
        t->close();
        throw;
    }
    // The table is closed after success, so the next pick reopens it and sees the new account.
    t->refresh();
    Edit1->clear();
    Edit2->clear();
    Label7->setText(QStringLiteral("Nome do Membro"));
    t->close();
    ui::showMessage(QStringLiteral("Login   %1   Cadastrado c/ Sucesso!\rSenha %2 Será Modificada no 1º Login!")
                        .arg(login, appSettings().security.initialPassword));
}

void Tfm_users::Excluir1Click()
{
    db::Dataset *t = dm1->tb_users;
    // Only the account of the member picked last, whatever row the table stands on.
    if (m_conta == 0 || !t->active() || !t->locate(QStringLiteral("cod_user"), m_conta)) {
        ui::showMessage(QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!"));
        ui::showMessage(QStringLiteral("Erro na Operação!"));
        return;
    }
    try {
        const QString perfil = t->field(QStringLiteral("perfil")).asString();
        const QString login = t->field(QStringLiteral("login")).asString();
        // Deleting the only account left with ADMINISTRADOR or PLENO is refused before any
        // confirmation is asked.
        if (usuarios::gerenciaUsuarios(perfil) && usuarios::outrosGestores(m_conta) == 0) {
            ui::showMessage(QStringLiteral("Esta é a última conta que gerencia os usuários (%1): ela não pode ser "
                                           "excluída.\rDê antes a outra conta o privilégio ADMINISTRADOR ou PLENO.")
                                .arg(perfil));
            return;
        }
        if (!ui::confirm(QStringLiteral("Confirma a exclusão PERMANETE do login %1?").arg(login))) {
            ui::showMessage(QStringLiteral("Operação Abortada"));
            return;
        }
        try {
            t->remove();
            t->applyUpdates();
        } catch (...) {
            // A failed apply discards the pending deletion so the row stays in the dataset; an
            // error deriving from std::exception then becomes the generic message below, and any
            // other propagates.
            t->cancelUpdates();
            throw;
        }
        ui::showMessage(QStringLiteral("Registro Excluído c/ Sucesso!!"));
        semMembro();
        profu::campos(this, true);
        DBComboBox1->setEnabled(false);
    } catch (const std::exception &) {
        ui::showMessage(QStringLiteral("Erro na Operação!"));
    }
}

void Tfm_users::semMembro()
{
    TelaDeConta::semMembro();
    // Besides the shared reset, the fields are locked and the passwords cleared.
    profu::campos(this, true);
    DBComboBox1->setEnabled(false);
    Edit1->clear();
    Edit2->clear();
}

void Tfm_users::Cancelar1Click()
{
    // The profile list and the passwords are cleared with it.
    m_conta = 0; // the picked member is let go with its name
    profu::cancel(MainMenu1, dm1->tb_users);
    profu::campos(this, true);
    DBComboBox1->setEnabled(false);
    Edit1->clear();
    Edit2->clear();
    Label7->setText(QStringLiteral("Nome do Membro"));
}

// ---------------------------------------------------------------- privilege and reset

namespace {
// The shared layout of the privilege and reset screens.
template<typename Screen> QGridLayout *contaLayout(Screen *s, const QString &botao, QStyle::StandardPixmap figura)
{
    // The caller gets the grid with rows 4 and 5 free; TfmTrocaPrivilegio puts its profile list in
    // row 4. The button starts disabled until a member with an account is picked.
    auto *outer = new QHBoxLayout(s);
    auto *g = new QGridLayout;
    outer->addLayout(g, 1);
    s->Label6 = new QLabel(QStringLiteral("Localizar Membro (F2)"));
    s->Label6->setObjectName(QStringLiteral("Label6"));
    s->Label6->setStyleSheet(QStringLiteral("color: navy;"));
    g->addWidget(s->Label6, 0, 0, 1, 2);
    s->Label7 = new QLabel(QStringLiteral("Nome do Membro"));
    s->Label7->setObjectName(QStringLiteral("Label7"));
    s->Label7->setStyleSheet(QStringLiteral("font-weight: bold;"));
    s->Label7->setMinimumWidth(360);
    g->addWidget(s->Label7, 1, 0, 1, 2);
    s->Label10 = new QLabel(QStringLiteral("Login:"));
    s->DBText2 = usuarios::texto("DBText2", "login");
    g->addWidget(s->Label10, 2, 0);
    g->addWidget(s->DBText2, 2, 1);
    s->Label1 = new QLabel(QStringLiteral("Privilégio Atual:"));
    s->DBText1 = usuarios::texto("DBText1", "perfil");
    g->addWidget(s->Label1, 3, 0);
    g->addWidget(s->DBText1, 3, 1);
    s->btAtualizar = new QPushButton(botao);
    s->btAtualizar->setObjectName(QStringLiteral("btAtualizar"));
    s->btAtualizar->setEnabled(false);
    g->addWidget(s->btAtualizar, 6, 0, 1, 2);
    s->Image1 = usuarios::figura(s, figura);
    outer->addWidget(s->Image1, 0, Qt::AlignTop);
    s->MainMenu1 = telas::menuFechar(s, outer, s->Fechar1);
    telas::onClick(s->Fechar1, [s] { s->Fechar1Click(); });
    QObject::connect(s->btAtualizar, &QPushButton::clicked, s, [s] { ui::guarded([s] { s->btAtualizarClick(); }); });
    return g;
}
} // namespace

TfmTrocaPrivilegio::TfmTrocaPrivilegio(QWidget *parent)
    : TelaDeConta(parent)
{
    setObjectName(QStringLiteral("fmTrocaPrivilegio"));
    setWindowTitle(QStringLiteral("Alterar Privilégio"));
    setEditedDataset(dm1->tb_users);
    QGridLayout *g = contaLayout(this, QStringLiteral("Atualizar"), QStyle::SP_BrowserReload);
    DBComboBox1 = usuarios::listaDePerfis();
    Label4 = telas::captioned(g, 4, 0, QStringLiteral("Escolha o Novo Privilégio"), DBComboBox1, 2);
    Tfm_buscaMembros::aoEscolher(this, 6, [this] { membroEscolhidoAqui(); });
    telas::fixAndCentre(this);
}

TfmTrocaPrivilegio::~TfmTrocaPrivilegio()
{
    if (fmTrocaPrivilegio == this)
        fmTrocaPrivilegio = nullptr;
}

void TfmTrocaPrivilegio::membroEscolhidoAqui()
{
    if (contaDoMembro(membroEscolhido())) {
        btAtualizar->setEnabled(true);
        Label7->setText(nomeEscolhido());
        DBComboBox1->setEnabled(true);
        DBComboBox1->setReadOnly(false);
        // The row is put in edit so the list writes the chosen profile into it; btAtualizarClick
        // posts it.
        dm1->tb_users->edit(); // the list writes the chosen profile into the account
        return;
    }
    ui::showMessage(QStringLiteral("Membro Selecionado Não Possui Login!"));
    semMembro();
}

void TfmTrocaPrivilegio::semMembro()
{
    TelaDeConta::semMembro();
    btAtualizar->setEnabled(false);
    DBComboBox1->setEnabled(false);
    DBComboBox1->setReadOnly(true);
}

void TfmTrocaPrivilegio::btAtualizarClick()
{
    db::Dataset *t = dm1->tb_users;
    t->edit();
    t->flush();
    const QString novo = t->field(QStringLiteral("perfil")).asString();
    // The old profile is read from the database, since the dataset's field already holds the new
    // choice.
    const db::Result antes = dmConn->zConnR.query(QStringLiteral("SELECT perfil FROM users WHERE cod_user = :pCod"),
                                                  {{QStringLiteral("pCod"), t->field(QStringLiteral("cod_user")).value()}});
    const QString velho = antes.rows.empty() ? QString() : antes.rows[0][0].toString();
    const int cod = int(t->field(QStringLiteral("cod_user")).asInteger());
    // The sole ADMINISTRADOR moving to FINANCEIRO is refused; moving to PLENO passes, since both
    // profiles manage accounts.
    if (usuarios::gerenciaUsuarios(velho) && !usuarios::gerenciaUsuarios(novo) && usuarios::outrosGestores(cod) == 0) {
        // Cancelling puts the stored profile back on screen; edit() then lets another profile be
        // chosen.
        t->cancel();
        ui::showMessage(QStringLiteral("Esta é a última conta que gerencia os usuários (%1): ela não pode passar a %2.\r"
                                       "Dê antes a outra conta o privilégio ADMINISTRADOR ou PLENO.")
                            .arg(velho, novo));
        t->edit();
        return;
    }
    t->post();
    t->applyUpdates();
    t->edit(); // another profile may still be chosen for the same account
}

void TfmTrocaPrivilegio::cancelEdits()
{
    // Cancelling drops a profile chosen in the list but not yet saved.
    dm1->tb_users->cancel();
}

TfmResetarSenha::TfmResetarSenha(QWidget *parent)
    : TelaDeConta(parent)
{
    setObjectName(QStringLiteral("fmResetarSenha"));
    setWindowTitle(QStringLiteral("Resetar Senha"));
    // This screen sets no edited dataset and adds no profile list, so grid rows 4 and 5 stay
    // empty.
    contaLayout(this, QStringLiteral("Resetar Senha"), QStyle::SP_BrowserReload);
    Tfm_buscaMembros::aoEscolher(this, 7, [this] { membroEscolhidoAqui(); });
    telas::fixAndCentre(this);
}

TfmResetarSenha::~TfmResetarSenha()
{
    if (fmResetarSenha == this)
        fmResetarSenha = nullptr;
}

void TfmResetarSenha::membroEscolhidoAqui()
{
    if (contaDoMembro(membroEscolhido())) {
        btAtualizar->setEnabled(true);
        Label7->setText(nomeEscolhido());
        return;
    }
    ui::showMessage(QStringLiteral("Membro Selecionado Não Possui Login!"));
    semMembro();
}

void TfmResetarSenha::semMembro()
{
    TelaDeConta::semMembro();
    btAtualizar->setEnabled(false); // nobody's password to reset
}

void TfmResetarSenha::btAtualizarClick()
{
    if (!ui::confirm(QStringLiteral("Tem Certeza do Reset de Senha?"))) {
        ui::showMessage(QStringLiteral("Operação Cancelada!"));
        return;
    }
    db::Dataset *t = dm1->tb_users;
    // The routine sets the password and the first-access mark together.
    dmConn->zConnR.execute(QStringLiteral("CALL definir_senha(:l, :f)"),
                           {{QStringLiteral("l"), t->field(QStringLiteral("login")).asString()},
                            {QStringLiteral("f"), profu::formaSenha(appSettings().security.initialPassword)}});
    t->refresh();
    // The button is disabled after a reset, so a second one needs a new pick.
    btAtualizar->setEnabled(false);
    ui::showMessage(QStringLiteral("Senha Alterada para %1 c/ Sucesso!").arg(appSettings().security.initialPassword));
}

// ---------------------------------------------------------------- Tfm_trocarSenha

Tfm_trocarSenha::Tfm_trocarSenha(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_trocarSenha"));
    setWindowTitle(QStringLiteral("Trocar Senha"));
    auto *g = new QGridLayout(this);
    // The current password as it was set (another screen or ovelio-admin may
    // have set it in lower case, and up to the sign-in's 12 characters).
    Edit1 = usuarios::senha("Edit1", false);
    Edit1->setMaxLength(12);
    Label1 = telas::captioned(g, 0, 0, QStringLiteral("Senha Atual"), Edit1);
    // New passwords are forced to upper case as they are typed; the current one is taken as typed.
    Edit2 = usuarios::senha("Edit2", true);
    Label2 = telas::captioned(g, 2, 0, QStringLiteral("Nova Senha"), Edit2);
    Edit3 = usuarios::senha("Edit3", true);
    Label3 = telas::captioned(g, 4, 0, QStringLiteral("Repete Nova Senha"), Edit3);
    BitBtn1 = new QPushButton;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setIconSize(QSize(32, 32));
    BitBtn1->setToolTip(QStringLiteral("Trocar a senha"));
    BitBtn1->setAccessibleName(QStringLiteral("Trocar a senha"));
    g->addWidget(BitBtn1, 5, 1);
    MainMenu1 = telas::menuFechar(this, g, Fechar1);
    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    telas::fixAndCentre(this);
}

Tfm_trocarSenha::~Tfm_trocarSenha()
{
    if (fm_trocarSenha == this)
        fm_trocarSenha = nullptr;
}

void Tfm_trocarSenha::formShow()
{
    Edit1->setFocus();
}

void Tfm_trocarSenha::BitBtn1Click()
{
    dm1->tb_membros->close();
    const profu::TelaPrincipal *tela = profu::telaPrincipal();
    // The login is the text of the main screen's Edit1; with no main screen it is empty and the
    // lookup below decides.
    const QString login = tela && tela->Edit1 ? tela->Edit1->text() : QString();
    // tb_users is closed on every way out of this method, as tb_membros is closed at its start.
    auto fim = [] { dm1->tb_users->close(); };
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || Edit3->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Existe Algum Campo em Branco! Verifique Isso!"));
        fim();
        return;
    }
    db::Connection &c = dmConn->zConnR;
    const db::Params params = {{QStringLiteral("pLogin"), login}};
    const db::Result doLogin = c.query(QStringLiteral("SELECT COUNT(*) FROM users WHERE login = :pLogin"), params);
    if (doLogin.rows.empty() || doLogin.rows[0][0].toInt() == 0) {
        ui::showMessage(QStringLiteral("Usuário não encontrado!"));
        fim();
        return;
    }
    if (Edit2->text() != Edit3->text()) {
        ui::showMessage(QStringLiteral("Senha e Repete Senha Não Conferem!"));
        Edit2->clear();
        Edit3->clear();
        fim();
        return;
    }
    // The database checks the current password (with the account's own salt,
    // or its earlier form) and keeps the new one.
    const QString sal = c.query(QStringLiteral("SELECT usuario_sal(:pLogin)"), params).rows.front().front().toString();
    db::Params troca = params;
    troca.insert(QStringLiteral("c"), sal.isEmpty() ? QVariant() : QVariant(profu::chaveSenha(Edit1->text(), sal)));
    troca.insert(QStringLiteral("a"), sal.isEmpty() ? QVariant(profu::hashSenha(Edit1->text())) : QVariant());
    troca.insert(QStringLiteral("f"), profu::formaSenha(Edit2->text()));
    try {
        c.execute(QStringLiteral("CALL trocar_senha(:pLogin, :c, :a, :f)"), troca);
    } catch (const db::DbError &e) {
        // SQLSTATE 45001 is read as a wrong current password and clears the boxes; any other
        // database error is rethrown to ui::guarded.
        if (e.sqlState() != QByteArrayLiteral("45001"))
            throw;
        ui::showMessage(QStringLiteral("Senha Atual não Confere!"));
        Edit1->clear();
        Edit2->clear();
        Edit3->clear();
        fim();
        return;
    }
    // On success all three boxes are cleared, so none of the passwords stays on screen.
    ui::showMessage(QStringLiteral("Troca de Senha Efetuada com Sucesso!"));
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    fim();
}
