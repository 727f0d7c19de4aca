/*
 * Drives the account screens (users, privilege change, password reset, own password change), the
 * church data screen and the contact screen as a person would, against a live church database. The
 * fixture adds four members and signs the workstation's connection in as INICIAL, the managing
 * account. Its helpers create accounts through the users screen, pick profiles the way a click
 * does, open the own-password screen for a chosen login, and check a sign-in on a separate
 * connection. Screens open lazily or inside a test, and TearDown deletes them. Each test clears
 * `messages->records` before the action it checks and queues any dialog answers in
 * `messages->answers`.
 */
#include "admin/ajuda.h"
#include "admin/configGeral.h"
#include "admin/usuarios.h"
#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Members 201 to 204 have names picked so that generated logins collide or run long: JOSE DA SILVA
// and JOSE DIAS SANTOS both give JOSEJDS, and the MARIA name is the long one.
class UsuariosTest : public testsupport::ConnectedScreenTest
{
protected:
    // Setup stops if the base fixture failed fatally, so the inserts never run on a missing
    // connection. The sign-in is asserted because every later screen action depends on a signed-in
    // manager.
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral(
            "INSERT INTO membros (cod_mem, nomec) VALUES (201, 'JOSE DA SILVA'), (202, 'JOSE DIAS SANTOS'), "
            "(203, 'MARIA APARECIDA DOS SANTOS FERREIRA'), (204, 'ANA LIMA')"));
        // The workstation is signed in by an account manager, as the screens need.
        ASSERT_TRUE(signIn(dmConn->zConnR, QStringLiteral("INICIAL"), QStringLiteral("segredo")));
    }

    // The main-window registration is cleared first because `m_tela` is a fixture member and is
    // destroyed with the fixture. The screens are then deleted before the base teardown.
    void TearDown() override
    {
        profu::registraTelaPrincipal(nullptr);
        delete fm_users;
        delete fmTrocaPrivilegio;
        delete fmResetarSenha;
        delete fm_trocarSenha;
        delete fmConfig;
        ScreenTest::TearDown();
    }

    // Picks with `pickMember`'s default, a completed pick. The tests call `pickMember` directly
    // with `false` when they need a search closed without a pick.
    void escolhe(QWidget *screen, const QString &nome) { pickMember(screen, nome); }

    // Opens the users screen on first use and returns the same one afterwards, so several `cria`
    // calls in a test act on a single screen and its state.
    Tfm_users *usuarios()
    {
        if (!fm_users) {
            fm_users = new Tfm_users;
            fm_users->show();
        }
        return fm_users;
    }

    // Creates the account of `nome` with that profile through the screen.
    void cria(const QString &nome, const QString &perfil)
    {
        // The order is: clear messages, pick the member, choose the profile, save. A test then
        // reads only this creation's messages, starting with the "no login" notice raised by the
        // pick.
        Tfm_users *s = usuarios();
        messages->records.clear();
        escolhe(s, nome);
        escolhePerfil(s->DBComboBox1, perfil);
        s->salvarUser->trigger();
    }

    // As a person picks it in the list.
    static void escolhePerfil(ui::DBComboBox *lista, const QString &perfil)
    {
        // `setCurrentText` alone does not emit `textActivated`, which Qt emits only on a user's
        // choice. Emitting it by hand runs the screen's handler just as a real pick would.
        lista->setCurrentText(perfil);
        Q_EMIT lista->textActivated(perfil);
    }

    // Whether that password signs in (on a workstation of its own: this one stays signed in as it is).
    bool entra(const QString &login, const QString &senha)
    {
        // Uses a fresh connection so the check never changes the session of the workstation's own
        // connection. It is dropped when the function returns.
        db::Connection outra;
        outra.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        return signIn(outra, login, senha);
    }

    // Signed in as `login` (the main window's user field), with one's own
    // password screen open.
    void abreTrocaDeSenhaComo(const QString &login)
    {
        // The screen reads the current login from the registered main window's `Edit1`, so
        // `m_usuario` must be set and registered before the screen is built. Because the read
        // happens at click time, changing `m_usuario` later acts on another login.
        m_usuario.setText(login);
        m_tela.Edit1 = &m_usuario;
        profu::registraTelaPrincipal(&m_tela);
        fm_trocarSenha = new Tfm_trocarSenha;
        fm_trocarSenha->show();
    }

    // One's own password changed on the open fm_trocarSenha, typed as a person does; the messages.
    QStringList troca(const QString &atual, const QString &nova, const QString &repete)
    {
        // Every field is cleared first because `keyClicks` appends to any existing text. Messages
        // are cleared after typing, so the returned list holds only what the click produced.
        Tfm_trocarSenha *s = fm_trocarSenha;
        for (QLineEdit *e : {s->Edit1, s->Edit2, s->Edit3})
            e->clear();
        QTest::keyClicks(s->Edit1, atual);
        QTest::keyClicks(s->Edit2, nova);
        QTest::keyClicks(s->Edit3, repete);
        messages->records.clear();
        s->BitBtn1->click();
        return messages->texts();
    }
    // Returns the first column of the first row as text; each query here selects a single value.
    QString campo(const QString &sql) { return church.query(sql).rows[0][0].toString(); }

    // `m_usuario` is the main window's user field, reached through `m_tela.Edit1` once
    // `abreTrocaDeSenhaComo` registers `m_tela`.
    QLineEdit m_usuario;
    profu::TelaPrincipal m_tela;
};

TEST_F(UsuariosTest, AnAccountIsCreatedSignsInAndIsResetOrDeleted)
{
    cria(QStringLiteral("JOSE DA SILVA"), QStringLiteral("FINANCEIRO"));
    // Two messages are expected: the pick's check that the member has no login, then the saving
    // notice with the generated login and password 123.
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Membro não Possui Login!"),
                                              QStringLiteral("Login   JOSEJDS   Cadastrado c/ Sucesso!\rSenha 123 Será "
                                                             "Modificada no 1º Login!")}));
    // Packs login, profile, member and first-access flag into one string, so a single comparison
    // checks all four.
    EXPECT_EQ(campo(QStringLiteral("SELECT CONCAT(login, '/', perfil, '/', cod_mem, '/', primeiroAcesso) FROM users "
                                   "WHERE cod_mem = 201")),
              QStringLiteral("JOSEJDS/FINANCEIRO/201/0"));
    EXPECT_TRUE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("123")));
    EXPECT_EQ(fm_users->Label7->text(), QStringLiteral("Nome do Membro"));
    // After a save the member label is reset and the users table is closed.
    EXPECT_FALSE(dm1->tb_users->active());

    // A second account for the same member: only deleting is offered.
    messages->records.clear();
    escolhe(fm_users, QStringLiteral("JOSE DA SILVA"));
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Membro já Cadastrado como Ususário\rPara Reset de Senha ou "
                                                             "Alterar Privilégio, use os Submenus Respectivos!")}));
    EXPECT_FALSE(fm_users->editing());
    EXPECT_FALSE(fm_users->salvarUser->isEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE cod_mem = 201")), 1);

    // A changed password is set back by the reset.
    asAdmin(QStringLiteral("UPDATE users SET senha = 'x', primeiroAcesso = 1 WHERE cod_mem = 201"));
    // The reset button stays disabled until a member who has an account is picked.
    fmResetarSenha = new TfmResetarSenha;
    fmResetarSenha->show();
    EXPECT_FALSE(fmResetarSenha->btAtualizar->isEnabled());
    escolhe(fmResetarSenha, QStringLiteral("JOSE DA SILVA"));
    EXPECT_TRUE(fmResetarSenha->btAtualizar->isEnabled());
    messages->records.clear();
    // The first confirmation is answered no, so the password set to `x` above remains and 123
    // still fails. The next click has no queued answer and goes through.
    messages->answers << false;
    fmResetarSenha->btAtualizar->click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Operação Cancelada!"));
    EXPECT_FALSE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("123")));
    fmResetarSenha->btAtualizar->click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Senha Alterada para 123 c/ Sucesso!"));
    EXPECT_TRUE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("123")));
    // `count` returns the first column of the first row, so this reads `primeiroAcesso` itself and
    // expects 0 after the reset.
    EXPECT_EQ(count(QStringLiteral("SELECT primeiroAcesso FROM users WHERE cod_mem = 201")), 0);
    EXPECT_FALSE(fmResetarSenha->btAtualizar->isEnabled());

    // Deleted from the users screen, after its confirmation.
    escolhe(fm_users, QStringLiteral("JOSE DA SILVA"));
    messages->records.clear();
    // No answer is queued, and the deletion completes with its success message.
    fm_users->Excluir1->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Registro Excluído c/ Sucesso!!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE cod_mem = 201")), 0);
}

TEST_F(UsuariosTest, GeneratedLoginsAreCutAndNeverShared)
{
    // JOSE DA SILVA and JOSE DIAS SANTOS both make JOSEJDS: the second is refused.
    cria(QStringLiteral("JOSE DA SILVA"), QStringLiteral("PLENO"));
    cria(QStringLiteral("JOSE DIAS SANTOS"), QStringLiteral("PLENO"));
    // The second creation generates JOSEJDS again, and the screen refuses it before any insert.
    // The count below confirms only one such row.
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Já existe um usuário com o login JOSEJDS!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE login = 'JOSEJDS'")), 1);
    // Cancelling leaves the screen out of editing, so the next `cria` starts fresh.
    fm_users->Cancelar1->trigger();
    EXPECT_FALSE(fm_users->editing());

    // MARIAMADSF... is longer than the column: cut to 15.
    cria(QStringLiteral("MARIA APARECIDA DOS SANTOS FERREIRA"), QStringLiteral("PLENO"));
    // `left(15)` of the ten-letter MARIAMADSF is the whole string, so this checks the login as
    // generated. The next line checks the cut on a longer name.
    EXPECT_EQ(campo(QStringLiteral("SELECT login FROM users WHERE cod_mem = 203")), QStringLiteral("MARIAMADSF").left(15));
    EXPECT_EQ(usuarios::loginDe(QStringLiteral("MARIAZINHA APARECIDA DOS SANTOS FERREIRA LIMA")).size(), 15);

    // Saving without a profile or with differing passwords.
    Tfm_users *s = usuarios();
    escolhe(s, QStringLiteral("ANA LIMA"));
    // Edit2 holds 124 while the other password field is left alone. The only message is the
    // privilege warning, and the screen stays in editing.
    s->Edit2->setText(QStringLiteral("124"));
    escolhePerfil(s->DBComboBox1, QStringLiteral("PLENO"));
    messages->records.clear();
    s->salvarUser->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Verifique o Privilégio Selecionado!")}));
    EXPECT_TRUE(s->editing());
    EXPECT_EQ(s->Edit1->maxLength(), 8);
    s->Cancelar1->trigger();
    EXPECT_EQ(s->Label7->text(), QStringLiteral("Nome do Membro"));
    EXPECT_TRUE(s->Edit1->text().isEmpty());

    messages->records.clear();
    // Changing a password from the users screen is blocked outright with error U001.
    s->AlterarSenha1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Operação Bloquada!\rConsulte o Manual: Erro U001")}));
}

TEST_F(UsuariosTest, DeletingWithoutAPickAndTheLastManagerStays)
{
    Tfm_users *s = usuarios();
    messages->records.clear();
    // With nothing picked, deleting shows two messages and touches no row.
    s->Excluir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!"),
                                              QStringLiteral("Erro na Operação!")}));

    // The seed's INICIAL (PLENO) is the only managing account: not deleted, not demoted.
    const int gestores = count(QStringLiteral("SELECT COUNT(*) FROM users WHERE perfil IN ('ADMINISTRADOR', 'PLENO')"));
    ASSERT_EQ(gestores, 1);
    // The `ASSERT` above guarantees one managing row, so `count` here yields that member's code,
    // which is then used to find the member's name.
    const int codMem = count(QStringLiteral("SELECT cod_mem FROM users WHERE perfil IN ('ADMINISTRADOR', 'PLENO')"));
    const QString nome = campo(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = %1").arg(codMem));
    escolhe(s, nome);
    messages->records.clear();
    // With one manager left, both deleting and demoting are refused with one message each, and the
    // manager count stays at 1.
    s->Excluir1->trigger();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Esta é a última conta que gerencia os usuários")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE cod_mem = %1").arg(codMem)), 1);

    fmTrocaPrivilegio = new TfmTrocaPrivilegio;
    fmTrocaPrivilegio->show();
    escolhe(fmTrocaPrivilegio, nome);
    ASSERT_TRUE(fmTrocaPrivilegio->btAtualizar->isEnabled());
    escolhePerfil(fmTrocaPrivilegio->DBComboBox1, QStringLiteral("FINANCEIRO"));
    messages->records.clear();
    fmTrocaPrivilegio->btAtualizar->click();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Esta é a última conta que gerencia os usuários")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE perfil IN ('ADMINISTRADOR', 'PLENO')")), 1);

    // With a second manager, the first may change (one screen at a time, as they are modal).
    fmTrocaPrivilegio->close(); // the refused choice was taken back: it leaves without a question
    EXPECT_FALSE(fmTrocaPrivilegio->isVisible());
    EXPECT_NE(dm1->tb_users->state(), db::Dataset::State::Edit);
    // The privilege screen is deleted before `cria` opens the users screen, because the screens
    // are modal and only one is open at a time.
    delete fmTrocaPrivilegio;
    cria(QStringLiteral("ANA LIMA"), QStringLiteral("ADMINISTRADOR"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE perfil = 'ADMINISTRADOR'")), 1)
        << messages->texts().join(u'|').toStdString();
    // The users screen goes before the privilege screen reopens, for the same reason.
    delete fm_users;
    fmTrocaPrivilegio = new TfmTrocaPrivilegio;
    fmTrocaPrivilegio->show();
    escolhe(fmTrocaPrivilegio, nome);
    escolhePerfil(fmTrocaPrivilegio->DBComboBox1, QStringLiteral("FINANCEIRO"));
    messages->records.clear();
    fmTrocaPrivilegio->btAtualizar->click();
    // With a second manager the demotion succeeds silently, with no message at all.
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(campo(QStringLiteral("SELECT perfil FROM users WHERE cod_mem = %1").arg(codMem)), QStringLiteral("FINANCEIRO"));
    EXPECT_EQ(fmTrocaPrivilegio->DBText1->text(), QStringLiteral("FINANCEIRO"));
    fmTrocaPrivilegio->close(); // nothing more changed: it leaves without a question
    EXPECT_FALSE(fmTrocaPrivilegio->isVisible());
}

TEST_F(UsuariosTest, TheOwnPasswordChangesExactlyOneRow)
{
    cria(QStringLiteral("JOSE DA SILVA"), QStringLiteral("PLENO"));
    abreTrocaDeSenhaComo(QStringLiteral("JOSEJDS"));
    Tfm_trocarSenha *s = fm_trocarSenha;
    // An empty new-password field is reported as a blank field before the current password is
    // checked.
    EXPECT_EQ(troca(QStringLiteral("123"), QString(), QStringLiteral("x")),
              QStringList({QStringLiteral("Existe Algum Campo em Branco! Verifique Isso!")}));
    EXPECT_EQ(troca(QStringLiteral("999"), QStringLiteral("abc"), QStringLiteral("abc")),
              QStringList({QStringLiteral("Senha Atual não Confere!")}));
    // A wrong current password empties the current-password field, while a mismatched repeat keeps
    // it.
    EXPECT_TRUE(s->Edit1->text().isEmpty());
    EXPECT_EQ(troca(QStringLiteral("123"), QStringLiteral("abc"), QStringLiteral("abd")),
              QStringList({QStringLiteral("Senha e Repete Senha Não Conferem!")}));
    EXPECT_EQ(s->Edit1->text(), QStringLiteral("123"));
    EXPECT_EQ(troca(QStringLiteral("123"), QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij")),
              QStringList({QStringLiteral("Troca de Senha Efetuada com Sucesso!")}));
    // Typed abc..., kept as ABCDEFGH: eight characters, upper case.
    EXPECT_FALSE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("abcdefgh")));
    EXPECT_TRUE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("ABCDEFGH")));
    EXPECT_FALSE(dm1->tb_users->active());

    // A second account with the same login: the database refuses it. No row: nothing changes.
    EXPECT_THROW(asAdmin(QStringLiteral("INSERT INTO users (login, senha, perfil, cod_mem) SELECT login, senha, "
                                        "perfil, 202 FROM users WHERE cod_mem = 201")),
                 db::DbError);
    // Because the screen reads the login at click time, NINGUEM is looked up and not found.
    m_usuario.setText(QStringLiteral("NINGUEM"));
    EXPECT_EQ(troca(QStringLiteral("123"), QStringLiteral("novo"), QStringLiteral("novo")),
              QStringList({QStringLiteral("Usuário não encontrado!")}));
}

TEST_F(UsuariosTest, TheChurchDataAndTheContactScreen)
{
    dm1->tbConfig->open();
    fmConfig = new TfmConfig;
    fmConfig->show();
    // The site field is read-only until the navigator's Edit.
    EXPECT_TRUE(fmConfig->DBEdit6->isReadOnly());
    fmConfig->DBNavigator1->click(ui::DBNavigator::Edit);
    EXPECT_FALSE(fmConfig->DBEdit6->isReadOnly());
    fmConfig->DBEdit6->clear();
    QTest::keyClicks(fmConfig->DBEdit6, QStringLiteral("WWW.IGREJA.ORG.BR"));
    testsupport::typeInto(fmConfig->DBEdit5, QStringLiteral("Igreja da Paz de Santo André"));
    // The name is cut to 20 characters: "Igreja da Paz de Santo André" becomes "Igreja da Paz de
    // San".
    EXPECT_EQ(fmConfig->DBEdit5->text().size(), 20);
    fmConfig->DBNavigator1->click(ui::DBNavigator::Post);
    // The site typed in upper case is stored in lower case.
    EXPECT_EQ(campo(QStringLiteral("SELECT siteIgreja FROM config")), QStringLiteral("www.igreja.org.br"));
    EXPECT_EQ(campo(QStringLiteral("SELECT nomeIgreja FROM config")), QStringLiteral("Igreja da Paz de San"));
    EXPECT_TRUE(fmConfig->DBEdit6->isReadOnly());
    EXPECT_EQ(fmConfig->DBNavigator1->button(ui::DBNavigator::Post)->toolTip(), QStringLiteral("Gravar Dados"));

    // Closing in the middle of an edit asks, as every screen does.
    fmConfig->DBNavigator1->click(ui::DBNavigator::Edit);
    QTest::keyClicks(fmConfig->DBEdit4, QStringLiteral("PR. NOVO"));
    messages->records.clear();
    // The save question is answered No: the screen closes, `tbConfig` closes, and the typed pastor
    // is not written.
    messages->answers << int(ui::Answer::No);
    fmConfig->close();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_FALSE(fmConfig->isVisible());
    EXPECT_FALSE(dm1->tbConfig->active());
    EXPECT_FALSE(campo(QStringLiteral("SELECT IFNULL(pastor, '') FROM config")).contains(QStringLiteral("PR. NOVO")));

    Tfm_aju aju;
    EXPECT_EQ(aju.windowTitle(), QStringLiteral("*** Entre em Contato ***"));
    EXPECT_EQ(aju.size(), QSize(667, 501));
    // The contact screen shows the application's configured e-mail and phone.
    EXPECT_EQ(aju.Label1->text(), appSettings().contact.email);
    EXPECT_EQ(aju.Label2->text(), appSettings().contact.phone);
}

// Signed in here as JOSEJDS while another workstation resets that password:
// the password known here stops working at once, for a change and a sign-in,
// and the reset one works.
TEST_F(UsuariosTest, APasswordResetElsewhereWhileSignedInHereTakesEffectAtOnce)
{
    cria(QStringLiteral("JOSE DA SILVA"), QStringLiteral("PLENO"));
    abreTrocaDeSenhaComo(QStringLiteral("JOSEJDS"));
    auto trocaPor = [this](const QString &atual, const QString &nova) { return troca(atual, nova, nova); };
    const QStringList feito = {QStringLiteral("Troca de Senha Efetuada com Sucesso!")};
    // The password first changes from 123 to ABC, so ABC is the one this workstation knows.
    ASSERT_EQ(trocaPor(QStringLiteral("123"), QStringLiteral("ABC")), feito);

    // The other workstation's reset screen, on its own connection.
    db::Connection other;
    other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    ASSERT_TRUE(signIn(other, QStringLiteral("INICIAL"), QStringLiteral("segredo")));
    // A second connection signed in as the manager resets JOSEJDS to 123 through `definir_senha`,
    // while this screen stays open.
    other.execute(QStringLiteral("CALL definir_senha('JOSEJDS', :f)"),
                  {{QStringLiteral("f"), profu::formaSenha(QStringLiteral("123"))}});

    // The stored form is saved so the refused change below can be shown to leave the row
    // untouched.
    const QString guardada = storedPassword(QStringLiteral("JOSEJDS"));
    EXPECT_EQ(trocaPor(QStringLiteral("ABC"), QStringLiteral("XYZ")), QStringList({QStringLiteral("Senha Atual não Confere!")}));
    EXPECT_EQ(storedPassword(QStringLiteral("JOSEJDS")), guardada);
    EXPECT_FALSE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("ABC")));
    EXPECT_TRUE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("123")));
    // The reset password works both for a change and for a sign-in.
    EXPECT_EQ(trocaPor(QStringLiteral("123"), QStringLiteral("XYZ")), feito);
    EXPECT_TRUE(entra(QStringLiteral("JOSEJDS"), QStringLiteral("XYZ")));
}

} // namespace

namespace {

// The account screens act on the account picked last, and on nothing after a
// search closed without a pick.
TEST_F(UsuariosTest, TheAccountScreensActOnThePickedAccountOnly)
{
    cria(QStringLiteral("JOSE DA SILVA"), QStringLiteral("FINANCEIRO"));
    cria(QStringLiteral("ANA LIMA"), QStringLiteral("ADMINISTRATIVO"));
    const int contas = count(QStringLiteral("SELECT COUNT(*) FROM users"));

    // Users: an account picked, then a search closed without a pick: nothing to delete.
    Tfm_users *s = usuarios();
    escolhe(s, QStringLiteral("ANA LIMA"));
    // A search closed without a pick clears the earlier pick: the label returns to its default and
    // deleting finds nothing.
    pickMember(s, QStringLiteral("ANA LIMA"), false);
    EXPECT_EQ(s->Label7->text(), QStringLiteral("Nome do Membro"));
    messages->records.clear();
    s->Excluir1->trigger();
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!"),
                                              QStringLiteral("Erro na Operação!")}));
    // A member without an account picked and the insert cancelled: nothing either.
    escolhe(s, QStringLiteral("MARIA APARECIDA"));
    // Cancelling the insert for a member without an account also leaves nothing picked.
    s->Cancelar1->trigger();
    messages->records.clear();
    s->Excluir1->trigger();
    EXPECT_EQ(messages->texts().first(), QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users")), contas);
    // Picked: the question names the login, and that account goes.
    const QString login = campo(QStringLiteral("SELECT login FROM users WHERE cod_mem = 204"));
    escolhe(s, QStringLiteral("ANA LIMA"));
    messages->records.clear();
    // A yes is queued for the confirmation, whose text must name the picked login.
    messages->answers << true;
    s->Excluir1->trigger();
    // `value(0)` gives an empty string when no message was recorded, so a failure prints the
    // messages instead of indexing past the end.
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("Confirma a exclusão PERMANETE do login %1?").arg(login))
        << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE cod_mem = 204")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users")), contas - 1);
    delete fm_users;

    // Privilege: a second member picked without reopening the screen.
    cria(QStringLiteral("ANA LIMA"), QStringLiteral("ADMINISTRATIVO"));
    // The users screen is deleted before the privilege screen opens, as in the earlier test.
    delete fm_users;
    fmTrocaPrivilegio = new TfmTrocaPrivilegio;
    fmTrocaPrivilegio->show();
    escolhe(fmTrocaPrivilegio, QStringLiteral("JOSE DA SILVA"));
    EXPECT_EQ(fmTrocaPrivilegio->Label7->text(), QStringLiteral("JOSE DA SILVA"));
    // A second pick replaces the first without reopening, so the update reaches member 204 and
    // member 201 keeps FINANCEIRO.
    escolhe(fmTrocaPrivilegio, QStringLiteral("ANA LIMA"));
    EXPECT_EQ(fmTrocaPrivilegio->Label7->text(), QStringLiteral("ANA LIMA"));
    escolhePerfil(fmTrocaPrivilegio->DBComboBox1, QStringLiteral("PATRIMONIAL"));
    fmTrocaPrivilegio->btAtualizar->click();
    EXPECT_EQ(campo(QStringLiteral("SELECT perfil FROM users WHERE cod_mem = 204")), QStringLiteral("PATRIMONIAL"));
    EXPECT_EQ(campo(QStringLiteral("SELECT perfil FROM users WHERE cod_mem = 201")), QStringLiteral("FINANCEIRO"));
    // A search closed without a pick: no account, nothing to update.
    pickMember(fmTrocaPrivilegio, QStringLiteral("ANA"), false);
    // After a search closed without a pick, the update button is disabled.
    EXPECT_FALSE(fmTrocaPrivilegio->btAtualizar->isEnabled());
    fmTrocaPrivilegio->close();
    delete fmTrocaPrivilegio;

    // Reset: a member without an account leaves the button off.
    fmResetarSenha = new TfmResetarSenha;
    fmResetarSenha->show();
    escolhe(fmResetarSenha, QStringLiteral("JOSE DA SILVA"));
    EXPECT_TRUE(fmResetarSenha->btAtualizar->isEnabled());
    escolhe(fmResetarSenha, QStringLiteral("MARIA APARECIDA"));
    EXPECT_FALSE(fmResetarSenha->btAtualizar->isEnabled());
    escolhe(fmResetarSenha, QStringLiteral("JOSE DA SILVA"));
    // Here too a closed search undoes the earlier pick and disables the reset.
    pickMember(fmResetarSenha, QStringLiteral("JOSE"), false);
    EXPECT_FALSE(fmResetarSenha->btAtualizar->isEnabled());
}

// The last manager is counted as the menu decides rights: exactly.
TEST_F(UsuariosTest, AManagerInLowerCaseManagesNothing)
{
    // A lower-case `pleno` row is added. Since deleting INICIAL is still refused as the last
    // manager, the profile comparison is exact.
    asAdmin(QStringLiteral("INSERT INTO users (login, senha, perfil, primeiroAcesso, cod_mem) VALUES "
                           "('ANAL', 'x', 'pleno', 0, 204)"));
    // `count` yields INICIAL's member code.
    const int codMem = count(QStringLiteral("SELECT cod_mem FROM users WHERE login = 'INICIAL'"));
    const QString nome = campo(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = %1").arg(codMem));
    Tfm_users *s = usuarios();
    escolhe(s, nome);
    messages->records.clear();
    // A yes is queued, yet the refusal comes before any confirmation and the row stays.
    messages->answers << true;
    s->Excluir1->trigger();
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Esta é a última conta que gerencia os usuários")))
        << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE login = 'INICIAL'")), 1);
}

// One's own password is changed with the current one as it was set (here in
// lower case, as ovelio-admin and the demo set it).
TEST_F(UsuariosTest, TheCurrentPasswordIsTakenAsItWasSet)
{
    // The stored form is `hashSenha` of the lower-case "ovelio". The current password typed in
    // lower case is accepted, even though typed new passwords are kept upper-cased.
    asAdmin(QStringLiteral("UPDATE users SET senha = '%1' WHERE login = 'INICIAL'").arg(profu::hashSenha(QStringLiteral("ovelio"))));
    abreTrocaDeSenhaComo(QStringLiteral("INICIAL"));
    EXPECT_EQ(troca(QStringLiteral("ovelio"), QStringLiteral("NOVA1"), QStringLiteral("NOVA1")),
              QStringList({QStringLiteral("Troca de Senha Efetuada com Sucesso!")}));
    EXPECT_TRUE(entra(QStringLiteral("INICIAL"), QStringLiteral("NOVA1")));
}

} // namespace
