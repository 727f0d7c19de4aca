/*
 * Drives the login window and its menu bar through a ScreenTest fixture against a test database.
 * SetUp gives each profile one member and one user, hooks the wait dialog to record its progress
 * values and titles, and shows a fresh Tfm_login. Tests fill the three fields through signIn and
 * then check the recorded messages, the dialogs shown (modal->on handlers stand in for exec and
 * return its result), the profile label, the connection, and the menu paths a person can click,
 * collected by usable. signOut queues a yes answer before it clicks log-off.
 */
#include <QRegularExpression>
#include "church/churchdb.h"
#include "shell/login.h"
#include "app/profu/profu.h"
#include "panel/painel.h"
#include "app/splashScream.h"
#include "app/wait.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "assets/patrimonio.h"
#include "pastoral/aconselhamento.h"
#include "school/ebd.h"
#include "data/dm_matriz.h"
#include "finance/dizimo.h"
#include "finance/relDOD.h"
#include "finance/relatorio_repasse.h"
#include "members/conjuges.h"
#include "reports/aniversariantes.h"
#include "reports/relatorioMembros.h"
#include "reports/relatorios_casados.h"
#include "support/testsupport.h"
#include "ui/workerthread.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QProgressBar>
#include <QSet>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

// User Ui gets profiles[i] and member "USUARIO i". The lower-case "pleno" at index 6 matches no
// branch of expectedFor, so it expects only the two entries everyone has: profile names are
// compared as typed.
const QStringList profiles = {"ADMINISTRATIVO", "FINANCEIRO", "ADMINISTRADOR", "SEDE", "PLENO", "PATRIMONIAL", "pleno"};

// Holds the login window and what the wait dialog reported during the last signIn.
class ShellTest : public testsupport::ScreenTest
{
protected:
    // The base SetUp may fail (for example with no test database); the rest would then act on
    // nothing, hence the early return.
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // A pause scale of zero makes the program's waits take no time; the wait-screen test
        // raises it again for its own timing.
        ui::setPauseScale(0);
        // One user per profile, password "senha", login = profile in capitals + "U".
        for (int i = 0; i < profiles.size(); ++i) {
            // The member is inserted first, so its id from lastInsertId becomes the user's
            // cod_mem.
            church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES (:n)"),
                           {{QStringLiteral("n"), QStringLiteral("USUARIO %1").arg(i)}});
            // Users go in through asAdmin; the stored password is the hash profu::hashSenha gives
            // for "senha".
            asAdmin(QStringLiteral("INSERT INTO users (login, senha, perfil, cod_mem) VALUES (:l, :s, :p, :m)"),
                           {{QStringLiteral("l"), QStringLiteral("U%1").arg(i)},
                            {QStringLiteral("s"), profu::hashSenha(QStringLiteral("senha"))},
                            {QStringLiteral("p"), profiles[i]},
                            {QStringLiteral("m"), qulonglong(church.lastInsertId())}});
        }
        // The signals are connected before exec, so every progress value and title set while the
        // dialog runs is recorded. Returning exec's result lets the dialog run as it would outside
        // the test.
        modal->on(QStringLiteral("fm_wating"), [this](QDialog *d) {
            auto *wait = static_cast<Tfm_wating *>(d);
            QObject::connect(wait->conProgresso, &QProgressBar::valueChanged, [this](int v) { progress << v; });
            QObject::connect(wait, &QWidget::windowTitleChanged, [this](const QString &t) { captions << t; });
            return d->exec();
        });
        // A new window per test, deleted in TearDown; tests that need one built under other
        // settings replace it.
        fm_login = new Tfm_login;
        fm_login->show();
    }

    void TearDown() override
    {
        delete fm_login;
        // Set back to 1 so the pause scale does not carry into tests of other fixtures.
        ui::setPauseScale(1);
        ScreenTest::TearDown();
    }

    // progress and captions are cleared first, so checks after the call see only this attempt. The
    // click runs the whole sign-in, wait dialog included, before returning.
    void signIn(const QString &user, const QString &password, const QString &flag)
    {
        progress.clear();
        captions.clear();
        fm_login->Edit1->setText(user);
        fm_login->Edit2->setText(password);
        fm_login->Edit3->setText(flag);
        fm_login->sbtnLogon->click();
    }

    // The queued true answers the log-off confirmation; a test that wants "No" queues false and
    // clicks log-off itself.
    void signOut()
    {
        messages->answers << true;
        fm_login->sbtnLogoff->click();
    }

    // Triggers the menu items in turn: each must open the screen of the same
    // place in `screens`, whose title is recorded. The titles, in order.
    QStringList titlesOpenedBy(const QStringList &screens, const QList<QAction *> &items)
    {
        auto titles = std::make_shared<QStringList>();
        for (const QString &name : screens)
            modal->on(name, [titles](QDialog *d) {
                *titles << d->windowTitle();
                return 0;
            });
        modal->shown.clear();
        for (QAction *item : items)
            item->trigger();
        EXPECT_EQ(modal->shown, screens);
        return *titles;
    }

    // "Cadastrar > Membros" for every entry a person can click.
    static QStringList usable(QMenuBar *bar)
    {
        QStringList out;
        // std::function lets the lambda call itself for submenus.
        std::function<void(const QList<QAction *> &, const QString &)> walk = [&](const QList<QAction *> &actions,
                                                                                   const QString &path) {
            for (QAction *a : actions) {
                if (a->isSeparator() || !a->isEnabled() || !a->isVisible())
                    continue;
                const QString here = path.isEmpty() ? a->text() : path + QStringLiteral(" > ") + a->text();
                if (a->menu())
                    walk(a->menu()->actions(), here);
                else
                    out << here;
            }
        };
        walk(bar->actions(), {});
        return out;
    }

    // Values the wait dialog's progress bar took, in order.
    QList<int> progress;
    // Titles the wait dialog took, in order.
    QStringList captions;
};

// The entries of the Financeiro menu, shared by the ADMINISTRADOR, PLENO and FINANCEIRO
// expectations.
const QStringList financeEntries = {"Financeiro > Ofertas", "Financeiro > Dízimos", "Financeiro > Despesas",
                                    "Financeiro > Incluir Empresas", "Financeiro > Reabrir Mês",
                                    "Financeiro > Transferências entre Contas", "Financeiro > Estornos",
                                    "Financeiro > Importar Extrato", "Financeiro > Conciliação Bancária",
                                    "Financeiro > Folha de Contagem", "Financeiro > Orçamento"};
// The year's accounts and every giver's statement: with the month's listing.
const QStringList yearEntries = {"Relatórios > Financeiro > Prestação de Contas Anual",
                                 "Relatórios > Financeiro > Extratos de Dízimos do Ano"};
// The church's accounts, funds and categories: for those who keep its money.
const QStringList treasuryEntries = {"Manutenção > Contas", "Manutenção > Fundos", "Manutenção > Categorias"};
// Members in and out of the register: for those who keep it.
const QStringList registerEntries = {"Manutenção > Importar Membros", "Manutenção > Exportar Membros"};
// ADMINISTRADOR's entries; PLENO has these plus Aniversariantes.
const QStringList adminEntries = QStringList{"Cadastrar > Membros"} + financeEntries
    + QStringList{"Relatórios > Administrativo > Membros", "Relatórios > Administrativo > Casais",
                  "Relatórios > Administrativo > Carteiras p/ Membros", "Relatórios > Financeiro > DOD", "Relatórios > Financeiro > Lançamentos por Mês",
                  "Departamentos > Patrimonial", "Manutenção > Gerenciar Usuários > Cadastrar/Excluir",
                  "Manutenção > Gerenciar Usuários > Alterar Privilégio",
                  "Manutenção > Gerenciar Usuários > Resetar Senha", "Manutenção > Trocar Sua Senha",
                  "Manutenção > Configurações Gerais", "Manutenção > Auditoria", "Facilidades > Painel"}
    + treasuryEntries + registerEntries + yearEntries;

// Expected usable paths for a profile, sorted to compare with a sorted usable(). A name with no
// branch here, such as SEDE or "pleno", gets only the two entries everyone has. For example,
// expectedFor("SEDE") is Contato and Fechar.
QStringList expectedFor(const QString &profile)
{
    QStringList e;
    if (profile == QLatin1String("ADMINISTRATIVO"))
        e = QStringList{"Cadastrar > Membros", "Relatórios > Administrativo > Membros", "Relatórios > Administrativo > Casais",
             "Relatórios > Administrativo > Carteiras p/ Membros",
             "Manutenção > Trocar Sua Senha", "Manutenção > Configurações Gerais", "Facilidades > Aniversariantes",
             "Facilidades > Painel"}
            + registerEntries;
    else if (profile == QLatin1String("FINANCEIRO"))
        e = financeEntries + QStringList{"Relatórios > Financeiro > DOD", "Relatórios > Financeiro > Lançamentos por Mês",
                                         "Manutenção > Trocar Sua Senha", "Manutenção > Configurações Gerais",
                                         "Facilidades > Painel"}
            + treasuryEntries + yearEntries;
    else if (profile == QLatin1String("ADMINISTRADOR"))
        e = adminEntries;
    else if (profile == QLatin1String("PLENO"))
        e = adminEntries + QStringList{"Facilidades > Aniversariantes"};
    else if (profile == QLatin1String("PATRIMONIAL"))
        e = {"Departamentos > Patrimonial"};
    // Contact and Fechar are added for every profile, including one with no branch above.
    e << QStringLiteral("Facilidades > Contato") << QStringLiteral("Fechar");
    e.sort();
    return e;
}

TEST_F(ShellTest, StartsSignedOutWithOnlyContactAndClose)
{
    EXPECT_EQ(fm_login->windowTitle(), QStringLiteral(".:. OVELIO .:. Aplicativo Gerencial para Igrejas.:"));
    EXPECT_EQ(fm_login->Label9->text(), QLatin1String(OVELIO_VERSION));
    EXPECT_EQ(profu::VersaoExe(), QLatin1String(OVELIO_VERSION));
    EXPECT_EQ(fm_login->Label7->text(), QStringLiteral("Previlégio"));
    EXPECT_TRUE(fm_login->sbtnLogon->isVisible());
    EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());
    QStringList u = usable(fm_login->menu);
    u.sort();
    EXPECT_EQ(u, QStringList({"Facilidades > Contato", "Fechar"}));
    // Eight top-level menus; the itemMenu checks fix positions by index pairs, so reordering the
    // menus breaks them.
    EXPECT_EQ(fm_login->menu->actions().size(), 8);
    EXPECT_EQ(profu::itemMenu(fm_login->menu, {2, 4})->objectName(), QLatin1String("SEDE1"));
    // The test server's link is TLS: nothing to say. One that is not is said where people sign in.
    EXPECT_FALSE(fm_login->LabelTls->isVisible());
    // A copy with a notice in semTls is set, and a second window built while it is in force must
    // show the notice in its label.
    Settings aberta = m_settings;
    aberta.semTls = QStringLiteral("A conexão com o servidor db.example não é protegida por TLS.");
    setAppSettings(aberta);
    {
        Tfm_login outra;
        outra.show();
        EXPECT_TRUE(outra.LabelTls->isVisible());
        EXPECT_EQ(outra.LabelTls->text(), aberta.semTls);
    }
    setAppSettings(m_settings);
    EXPECT_EQ(profu::itemMenu(fm_login->menu, {5, 8})->objectName(), QLatin1String("ImportarBD1"));
    EXPECT_EQ(profu::itemMenu(fm_login->menu, {5, 10})->objectName(), QLatin1String("Auditoria1"));
    EXPECT_EQ(fm_login->Label2->buddy(), fm_login->Edit1);
}

// Any empty field stops sign-in before the wait dialog: user and password are cleared, and the
// flag is kept for the next try.
TEST_F(ShellTest, SignInNeedsAllThreeFields)
{
    const struct
    {
        const char *user, *password, *flag;
    } cases[] = {{"", "senha", "x"}, {"U0", "", "x"}, {"U0", "senha", ""}, {"", "", ""}};
    for (const auto &c : cases) {
        messages->records.clear();
        signIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password), QString::fromLatin1(c.flag));
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preenchimento dos 3 campos é Obrigatório!")}));
        EXPECT_TRUE(fm_login->Edit1->text().isEmpty());
        EXPECT_TRUE(fm_login->Edit2->text().isEmpty());
        EXPECT_EQ(fm_login->Edit3->text(), QString::fromLatin1(c.flag));
        EXPECT_TRUE(fm_login->sbtnLogon->isVisible());
    }
    // Nothing was shown, not even the wait dialog.
    EXPECT_TRUE(modal->shown.isEmpty());
}

// Signs in as the user the fixture's database already has, typing the login so the upper-casing of
// typed text is seen.
TEST_F(ShellTest, SignInOpensTheMenuForTheProfile)
{
    fm_login->Edit1->setFocus();
    QTest::keyClicks(fm_login->Edit1, QStringLiteral("inicial"));
    EXPECT_EQ(fm_login->Edit1->text(), QLatin1String("INICIAL")); // typed in lower case, used in upper case
    fm_login->Edit2->setText(QStringLiteral("segredo"));
    fm_login->Edit3->setText(m_flag);
    fm_login->sbtnLogon->click();

    // A successful sign-in goes from 5 to 95 in steps of 18: six values. A failed one stops at 77.
    EXPECT_EQ(progress, QList<int>({5, 23, 41, 59, 77, 95}));
    EXPECT_EQ(captions, QStringList({"Conectando ao Banco de Dados...", "Iniciando Autenticação....", "Autenticado!"}));
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO"));
    // Signed in, the user, password and flag take no typing: keys meant
    // for a screen just closed never land in them.
    for (QLineEdit *e : {fm_login->Edit1, fm_login->Edit2, fm_login->Edit3}) {
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
        const QString antes = e->text();
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("xyz"));
        EXPECT_EQ(e->text(), antes) << e->objectName().toStdString();
    }
    EXPECT_FALSE(fm_login->sbtnLogon->isVisible());
    EXPECT_TRUE(fm_login->sbtnLogoff->isVisible());
    EXPECT_TRUE(dmConn->zConnR.connected());
    EXPECT_EQ(dmConn->zConnR.params().database, m_settings.churchDatabase(m_flag));
    // The users query is not left open after sign-in.
    EXPECT_FALSE(dmQ->zqUsers->active());
    // The books' audit trail names this login for what this session changes.
    EXPECT_EQ(dmConn->zConnR.query(QStringLiteral("SELECT login_da_sessao()")).rows[0][0].toString(), QStringLiteral("INICIAL"));
    QStringList u = usable(fm_login->menu);
    u.sort();
    EXPECT_EQ(u, expectedFor(QStringLiteral("PLENO")));
    // Hidden items never show, whatever the profile.
    for (QAction *hidden : {fm_login->Conjugues1, fm_login->SEDE1, fm_login->Salas1, fm_login->Pastoral1,
                            fm_login->GabinetePastora1, fm_login->Backup1, fm_login->ImportarBD1,
                            fm_login->RegistrarRepasse1})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    // Enabled for the profile yet invisible: being enabled does not make a hidden item show.
    EXPECT_TRUE(profu::habilitado(fm_login->GabinetePastora1)); // enabled for PLENO, still invisible
    EXPECT_FALSE(profu::habilitado(fm_login->SEDE1));

    // Signing out closes the menu and keeps the flag.
    messages->answers << false;
    fm_login->sbtnLogoff->click();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO")); // "No": nothing changes
    // signOut answers yes this time.
    signOut();
    EXPECT_EQ(messages->records.last().kind, ui::MessageKind::Confirm);
    EXPECT_EQ(messages->records.last().text, QStringLiteral("Você tem certeza que deseja fazer LOGOFF?"));
    EXPECT_EQ(usable(fm_login->menu), QStringList({"Fechar"}));
    // After log-off the session login is NULL, while the connection itself stays open.
    EXPECT_TRUE(dmConn->zConnR.query(QStringLiteral("SELECT login_da_sessao()")).rows[0][0].isNull());
    EXPECT_EQ(fm_login->Label7->text(), QStringLiteral("Previlégio"));
    EXPECT_TRUE(fm_login->Edit1->text().isEmpty());
    EXPECT_TRUE(fm_login->Edit2->text().isEmpty());
    for (QLineEdit *e : {fm_login->Edit1, fm_login->Edit2, fm_login->Edit3})
        EXPECT_FALSE(e->isReadOnly()) << e->objectName().toStdString();
    EXPECT_EQ(fm_login->Edit3->text(), m_flag);
    EXPECT_TRUE(fm_login->sbtnLogon->isVisible());
    EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());
    EXPECT_TRUE(dmConn->zConnR.connected());
}

// Signs each profile in and out in turn on one window, so rights left by the previous user would
// show as extra entries.
TEST_F(ShellTest, EveryProfileGetsItsEntriesAlsoAfterAnotherUser)
{
    for (int i = 0; i < profiles.size(); ++i) {
        SCOPED_TRACE(profiles[i].toStdString());
        signIn(QStringLiteral("U%1").arg(i), QStringLiteral("senha"), m_flag);
        ASSERT_EQ(fm_login->Label7->text(), profiles[i]);
        QStringList u = usable(fm_login->menu);
        u.sort();
        EXPECT_EQ(u, expectedFor(profiles[i]));
        // SEDE has these items enabled, but they stay out of usable because they are hidden.
        if (profiles[i] == QLatin1String("SEDE")) { // enabled, but never shown
            EXPECT_TRUE(profu::habilitado(fm_login->SEDE1));
            EXPECT_TRUE(profu::habilitado(fm_login->GabinetePastora1));
        }
        signOut();
    }
    // The same rights as at a fresh start, whoever signed in before.
    for (const int before : {4, 0}) { // PLENO, then ADMINISTRATIVO, had "Aniversariantes"
        signIn(QStringLiteral("U%1").arg(before), QStringLiteral("senha"), m_flag);
        signOut();
        signIn(QStringLiteral("U2"), QStringLiteral("senha"), m_flag); // ADMINISTRADOR
        QStringList u = usable(fm_login->menu);
        u.sort();
        EXPECT_EQ(u, expectedFor(QStringLiteral("ADMINISTRADOR")));
        // Aniversariantes was enabled for the user before; it must be disabled again for
        // ADMINISTRADOR.
        EXPECT_FALSE(fm_login->Aniversriantes1->isEnabled());
        signOut();
    }
    // No message text in the whole run contains "Erro".
    EXPECT_TRUE(messages->texts().filter(QStringLiteral("Erro")).isEmpty());
}

// The dashboard is the first screen after sign-in for the profiles it has
// something for, unless the church switched it off; "Facilidades > Painel"
// opens it any time.
TEST_F(ShellTest, TheDashboardOpensAfterSignInUnlessSwitchedOff)
{
    // user is the index into profiles; painel says whether the dashboard opens on sign-in. It does
    // not open for SEDE (3) or PATRIMONIAL (5).
    const struct
    {
        int user;
        bool painel;
    } casos[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, true}, {5, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(profiles[c.user].toStdString());
        modal->shown.clear();
        signIn(QStringLiteral("U%1").arg(c.user), QStringLiteral("senha"), m_flag);
        EXPECT_EQ(modal->shown.contains(QStringLiteral("fm_painel")), c.painel) << modal->shown.join(u',').toStdString();
        signOut();
    }
    // Stored in the church's database, so it holds for the next sign-in of any profile.
    painel::defineAbreAoEntrar(church, false);
    modal->shown.clear();
    signIn(QStringLiteral("U4"), QStringLiteral("senha"), m_flag);
    EXPECT_FALSE(modal->shown.contains(QStringLiteral("fm_painel")));
    QString titulo;
    // Registered after sign-in, so only the menu's own opening is recorded.
    modal->on(QStringLiteral("fm_painel"), [&](QDialog *d) {
        titulo = d->windowTitle();
        return 0;
    });
    fm_login->Painel1->trigger();
    EXPECT_EQ(titulo, QStringLiteral("Painel"));
    signOut();
}

// Among the inputs are quotes, a trailing backslash and text shaped like an always-true condition.
// Each must fail exactly like a wrong password, with no other message.
TEST_F(ShellTest, WrongPasswordAndUnknownUserFailAlike)
{
    const char *users[][2] = {{"INICIAL", "errada"}, {"NINGUEM", "segredo"}, {"IN\"ICIAL", "segredo"},
                              {"INICIAL\\", "segredo"}, {"\" OR \"1\"=\"1", "x"}};
    for (const auto &c : users) {
        SCOPED_TRACE(c[0]);
        signIn(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]), m_flag);
        EXPECT_EQ(captions.last(), QStringLiteral("Erro na Autenticação! Tente Novamente!"));
        // Five values: the progress stops before the last step of a successful sign-in.
        EXPECT_EQ(progress, QList<int>({5, 23, 41, 59, 77}));
        // Said again in a box that stays until OK, once the wait box is gone.
        ASSERT_EQ(messages->records.size(), 1) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Message);
        EXPECT_EQ(messages->records[0].text, QStringLiteral("Erro na Autenticação! Tente Novamente!"));
        messages->records.clear();
        // "STATUS" after a failed attempt, where a fresh window shows "Previlégio".
        EXPECT_EQ(fm_login->Label7->text(), QLatin1String("STATUS"));
        EXPECT_TRUE(fm_login->Edit1->text().isEmpty());
        EXPECT_TRUE(fm_login->Edit2->text().isEmpty());
        EXPECT_EQ(fm_login->Edit3->text(), m_flag);
        EXPECT_TRUE(fm_login->sbtnLogon->isVisible());
        EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());
        // The database connection stays up; only the user was refused.
        EXPECT_TRUE(dmConn->zConnR.connected());
        EXPECT_EQ(usable(fm_login->menu), QStringList({"Facilidades > Contato", "Fechar"}));
    }
}

// A flag with no church database: one plain message (with \r line breaks), and no connection.
TEST_F(ShellTest, AWrongFlagSaysSoAndTheRightOneWorksAfterwards)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), QStringLiteral("naoexist"));
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Message);
    EXPECT_EQ(messages->records[0].caption, QLatin1String("OVELIO"));
    EXPECT_EQ(messages->records[0].text, QStringLiteral("Erro ao Conectar no SGBD!\rVerifique o FLAG Digitada!!"));
    EXPECT_EQ(captions.last(), QStringLiteral("Sem Conexão...Tente Novamente!"));
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("STATUS"));
    // The flag stays as typed so it can be corrected.
    EXPECT_EQ(fm_login->Edit3->text(), QLatin1String("naoexist"));
    EXPECT_FALSE(dmConn->zConnR.connected());

    messages->records.clear();
    // The same window signs in once the flag is right, with no message.
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_TRUE(messages->records.isEmpty());
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO"));
}

// fmAguarde is the loading dialog shown while a table loads in the background; which screens load
// once and which reload is read from the order of shown dialogs.
TEST_F(ShellTest, BackgroundLoadingOpensOrSaysToRepeat)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    modal->on(QStringLiteral("fm_cad"), [](QDialog *) { return 0; });
    modal->shown.clear();

    // Members load once; a second opening finds them loaded.
    fm_login->Membros1->trigger();
    EXPECT_TRUE(dmQ->zqMembros->active());
    // One more than the members SetUp inserted: the database already held one.
    EXPECT_EQ(dmQ->zqMembros->recordCount(), 1 + profiles.size());
    fm_login->Membros1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fmAguarde", "fm_cad", "fm_cad"}));

    // An empty result still counts as loaded.
    EXPECT_TRUE(fm_login->carregaTabela(2, dmQ->zqOfertas));
    EXPECT_TRUE(dmQ->zqOfertas->active());
    EXPECT_EQ(dmQ->zqOfertas->recordCount(), 0);

    // Expenses always reload.
    modal->on(QStringLiteral("fm_desp"), [](QDialog *) {
        EXPECT_TRUE(dmQ->zqDespesas->active());
        return 0;
    });
    modal->shown.clear();
    fm_login->Despesas1->trigger();
    fm_login->Despesas1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fmAguarde", "fm_desp", "fmAguarde", "fm_desp"}));
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();

    // A failed load: the prefixed error, then "Repita a Operação!".
    dmQ->zqPatrimonio->close();
    asAdmin(QStringLiteral("RENAME TABLE patrimonio TO patrimonio_fora"));
    fm_login->Patrimonial1->trigger();
    ASSERT_EQ(messages->records.size(), 2);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Erro de Pesquisa de Banco Patrimonio\r")));
    EXPECT_TRUE(messages->records[0].text.contains(QLatin1String("patrimonio"))) << messages->records[0].text.toStdString();
    // The error comes first, with its own prefix and the server's text, then the request to
    // repeat; the query is left closed.
    EXPECT_EQ(messages->records[1].text, QStringLiteral("Repita a Operação!"));
    EXPECT_FALSE(dmQ->zqPatrimonio->active());
    // Choosing it again retries.
    asAdmin(QStringLiteral("RENAME TABLE patrimonio_fora TO patrimonio"));
    messages->records.clear();
    modal->on(QStringLiteral("fm_patrimonio"), [](QDialog *) { return 0; });
    fm_login->Patrimonial1->trigger();
    EXPECT_TRUE(dmQ->zqPatrimonio->active());
    EXPECT_TRUE(messages->records.isEmpty());
}

TEST_F(ShellTest, MenuErrorsAndSmallScreens)
{
    QMenuBar empty;
    QLabel priv(QStringLiteral("PLENO"));
    // setamenu on a menu bar with no items reports a configuration error instead of failing
    // silently.
    profu::setamenu(&priv, &empty);
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Erro de Configuração de Menu\r")));

    TfmSplash splash;
    // The splash has a 5 s one-shot timer that starts when shown; calling its handler directly
    // hides the splash.
    EXPECT_EQ(splash.Timer1->interval(), 5000);
    EXPECT_TRUE(splash.Timer1->isSingleShot());
    EXPECT_EQ(splash.size(), QSize(268, 47));
    splash.show();
    EXPECT_TRUE(splash.Timer1->isActive());
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());

    messages->records.clear();
    // Called directly on the handler; the recorded file choice gets no queued answer and is
    // treated as cancelled.
    fm_login->ImportarBD1Click(); // hidden in the menu; the handler still answers a cancelled choice
    ASSERT_EQ(messages->records.size(), 2);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::ChooseFile);
    EXPECT_EQ(messages->records[1].text, QStringLiteral("Operação Cancelada!"));

    // Closing the main window ends the connection.
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    ASSERT_TRUE(dmConn->zConnR.connected());
    // Fechar closes the database connection as well as the window.
    fm_login->Fechar1->trigger();
    EXPECT_FALSE(dmConn->zConnR.connected());
    EXPECT_FALSE(fm_login->isVisible());
}

TEST_F(ShellTest, TheWaitScreenStaysUntilTheSignInEndsAndSaysWhatHappened)
{
    // A nonzero pause scale makes the sign-in take real time, so the 30 ms timer fires while the
    // wait dialog is open.
    ui::setPauseScale(0.1);
    bool stayed = false;
    QString status;
    int titleRoom = 0;
    int width = 0;
    modal->on(QStringLiteral("fm_wating"), [&](QDialog *d) {
        auto *wait = static_cast<Tfm_wating *>(d);
        // Escape, close and reject each try to dismiss the wait dialog during sign-in; stayed
        // records that it is still visible after all three.
        QTimer::singleShot(30, wait, [&, wait] {
            QTest::keyClick(wait, Qt::Key_Escape);
            wait->close();
            wait->reject();
            stayed = wait->isVisible();
        });
        const int r = d->exec();
        status = wait->lbStatus->text();
        // The dialog's width must exceed the pixel width of its title, so the title is not cut
        // off.
        titleRoom = wait->fontMetrics().horizontalAdvance(wait->windowTitle());
        width = wait->width();
        return r;
    });
    signIn(QStringLiteral("INICIAL"), QStringLiteral("errada"), m_flag);
    EXPECT_TRUE(stayed);
    // Once the sign-in ends, the dialog's status label shows the result: an error after this wrong
    // password, "Autenticado!" after the right one.
    EXPECT_EQ(status, QStringLiteral("Erro na Autenticação! Tente Novamente!"));
    EXPECT_GT(width, titleRoom);
    EXPECT_TRUE(fm_login->sbtnLogon->isVisible());

    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_EQ(status, QStringLiteral("Autenticado!"));
    // The profile panel tells assistive tools which profile is signed in.
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(fm_login->Label7);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), QLatin1String("PLENO"));
}

// With the users table renamed, the login query fails: one error box with its prefix and the
// server's text naming the table. The table is renamed back at the end.
TEST_F(ShellTest, AFailingSignInQueryIsReportedWithItsError)
{
    asAdmin(QStringLiteral("RENAME TABLE users TO users_fora"));
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Erro de Consulta no Acesso!\r")));
    EXPECT_TRUE(messages->records[0].text.contains(QLatin1String("users"))) << messages->records[0].text.toStdString();
    EXPECT_EQ(captions.last(), QStringLiteral("Erro na Autenticação! Tente Novamente!"));
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("STATUS"));
    asAdmin(QStringLiteral("RENAME TABLE users_fora TO users"));
}

// Without its schema-version table, the church database is refused, and the message gives the
// admin tool's upgrade-church command with the flag.
TEST_F(ShellTest, AnOlderChurchDatabaseIsRefusedUntilUpgraded)
{
    asAdmin(QStringLiteral("DROP TABLE versao_schema")); // as databases were before versions were kept
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->records[0].text.contains(QStringLiteral("ovelio-admin upgrade-church %1").arg(m_flag)))
        << messages->records[0].text.toStdString();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("STATUS"));
    EXPECT_FALSE(dmConn->zConnR.connected());
    EXPECT_EQ(usable(fm_login->menu), QStringList({"Facilidades > Contato", "Fechar"}));

    // After upgradeChurch, which the test expects to return 1, the same sign-in succeeds with no
    // message.
    EXPECT_EQ(churchdb::upgradeChurch(server, m_settings, m_flag), 1);
    messages->records.clear();
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO"));
}

// The church's own account ([igreja.FLAG]) signs in; one that lacks a right
// the program needs is told at sign-in, in Portuguese, with the right and the
// database, and the session does not start.
TEST_F(ShellTest, AChurchAccountSignsInAndOneLackingARightIsToldWhich)
{
    // Creates the church's own account on the server; the guard drops it on every admin host when
    // the test ends, even after a failed assertion.
    const churchdb::ChurchAccount account = churchdb::churchAccount(server, m_settings, m_flag);
    auto dropAccount = qScopeGuard([&] {
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(server.literal(account.user), server.literal(host)));
    });
    // A church's workstation's file: that church's account, no other.
    Settings own = m_settings;
    // Clears every other account, so the sign-in can only use the church section set below.
    own.server.user.clear();
    own.server.password.clear();
    own.backup = {};
    own.admin = {};
    own.sede = {};
    own.churchAccounts.insert(m_flag, {account.user, account.password});
    setAppSettings(own);
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO"));
    signOut();

    // The same file holding the installation's backup account as well: warned, and the session goes on.
    own.backup.user = m_settings.backup.user;
    own.backup.password = m_settings.backup.password;
    setAppSettings(own);
    messages->records.clear();
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    ASSERT_EQ(messages->records.size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("PLENO"));
    signOut();
    EXPECT_TRUE(messages->records[0].text.contains(QStringLiteral("[backup] (lê todas as igrejas)")))
        << messages->records[0].text.toStdString();
    own.backup = {};
    setAppSettings(own);

    const QString database = m_settings.churchDatabase(m_flag);
    // Revoking two rights on one table is enough for sign-in to refuse, naming the account, the
    // missing rights and the database.
    for (const QString &host : std::as_const(m_settings.admin.hosts))
        server.execute(QStringLiteral("REVOKE INSERT, DELETE ON `%1`.`dizimo` FROM %2@%3")
                           .arg(database, server.literal(account.user), server.literal(host)));
    messages->records.clear();
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    ASSERT_EQ(messages->records.size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->records[0].text,
              QStringLiteral("A conta de banco de dados \"%1\" não tem os direitos INSERT, DELETE no banco %2, e o programa "
                             "precisa deles.\rPeça ao administrador que ajuste os direitos com:\rovelio-admin grants")
                  .arg(account.user, database));
    EXPECT_EQ(fm_login->Label7->text(), QLatin1String("STATUS"));
    EXPECT_FALSE(dmConn->zConnR.connected());
    // Not reached if an ASSERT above fails, which would leave this window's own settings in place.
    setAppSettings(m_settings);
}

// A name with an emoji matches no user and fails like any unknown name; stored in a member's name
// it reads back unchanged.
TEST_F(ShellTest, NamesWithEmojiAreUnknownUsersAndStoredAsTyped)
{
    const QString name = QStringLiteral("JOÃO 😀");
    signIn(name, QStringLiteral("segredo"), m_flag);
    EXPECT_EQ(messages->texts(), QStringList({"Erro na Autenticação! Tente Novamente!"}));
    EXPECT_EQ(captions.last(), QStringLiteral("Erro na Autenticação! Tente Novamente!"));
    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES (:n)"), {{QStringLiteral("n"), name}});
    EXPECT_EQ(church.query(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = LAST_INSERT_ID()")).rows[0][0].toString(),
              name);
}

TEST_F(ShellTest, FinanceScreensOpenFromTheirMenuItems)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    // The table is opened first so the handler can see the entry close it before the screen opens.
    dm1->tb_dizimo->open();
    bool closedBefore = false;
    modal->on(QStringLiteral("fm_diz"), [&](QDialog *d) {
        closedBefore = !dm1->tb_dizimo->active();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Recebimentos de Dízimos"));
        return 0;
    });
    modal->shown.clear();
    fm_login->Dzimos1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fm_diz"}));
    EXPECT_TRUE(closedBefore);
    // The screen's global pointer is reset once it closes.
    EXPECT_EQ(fm_diz, nullptr);

    // The balance and the reopening screens open from their items too.
    modal->on(QStringLiteral("fm_bal"), [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Visualizar Lançamentos Mensais"));
        return 0;
    });
    // Balancete and Abrir Mês open their screens directly, with no loading dialog.
    modal->on(QStringLiteral("fmCorrigirLancamentos"), [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Corrigir Lançamentos"));
        return 0;
    });
    modal->shown.clear();
    fm_login->Balancete1->trigger();
    fm_login->AbrirMs1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fm_bal", "fmCorrigirLancamentos"}));

    // Offerings load once and open; companies open with their table.
    for (const char *name : {"fm_ofer", "fm_empresas"})
        modal->on(QString::fromLatin1(name), [](QDialog *) { return 0; });
    modal->shown.clear();
    // Offerings load once: the loading dialog shows only on the first of two openings; companies
    // open without it.
    fm_login->Entradas1->trigger();
    fm_login->Entradas1->trigger();
    fm_login->Empresas1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fmAguarde", "fm_ofer", "fm_ofer", "fm_empresas"}));

    // DOD opens modally; the transfers screen opens beside the menu, once, and goes at sign-out.
    modal->on(QStringLiteral("fmDOD"), [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Relatórios DOD (Dízimos - Ofertas - Despesas)"));
        return 0;
    });
    modal->shown.clear();
    fm_login->DOD1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fmDOD"}));
    EXPECT_EQ(fmDOD, nullptr);
    // The transfers list opens without modal, so it is left to the window, which keeps one
    // instance.
    fm_login->Repasse1->trigger();
    ASSERT_NE(fm_listaRepasse, nullptr);
    QPointer<Tfm_listaRepasse> repasse = fm_listaRepasse;
    EXPECT_TRUE(repasse->isVisible());
    EXPECT_FALSE(repasse->isModal());
    EXPECT_EQ(repasse->windowTitle(), QStringLiteral("Relatórios dos Repasses"));
    // A second trigger reuses the open list rather than making another.
    fm_login->Repasse1->trigger();
    EXPECT_EQ(fm_listaRepasse, repasse.data());
    signOut();
    // Sign-out clears the pointer and schedules deletion; sending the deferred deletes makes it
    // happen before the QPointer check.
    EXPECT_EQ(fm_listaRepasse, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(repasse.isNull());
    EXPECT_FALSE(dm1->tb_repasse->active());
}

TEST_F(ShellTest, ReportScreensOpenFromTheirMenuItems)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_EQ(titlesOpenedBy({"fm_relaMembros", "fm_rel_casados", "fm_niver", "fm_carteiras"},
                             {fm_login->Membros2, fm_login->Casais1, fm_login->Aniversriantes1,
                              fm_login->ImpressodeCarteiras1}),
              QStringList({"Relatórios de Membros", "Relação dos  Membros Casados", "Aniversariantes do Mês",
                           "Carteiras p/ Membros"}));
    // Each report screen's global pointer is cleared after it closes.
    EXPECT_EQ(fm_relaMembros, nullptr);
    EXPECT_EQ(fm_rel_casados, nullptr);
    EXPECT_EQ(fm_niver, nullptr);

    // The couples register (its entry hidden) opens with its table.
    bool tableOpen = false;
    // The handler checks the couples table is already open when the screen runs.
    modal->on(QStringLiteral("fm_conj"), [&](QDialog *d) {
        tableOpen = dm1->tb_conjuge->active();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Cadastro de Casais"));
        return 0;
    });
    modal->shown.clear();
    fm_login->Conjugues1->trigger();
    EXPECT_EQ(modal->shown, QStringList({"fm_conj"}));
    EXPECT_TRUE(tableOpen);
}

TEST_F(ShellTest, ThePropertyScreenOpensAfterItsBackgroundLoad)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    // Two rows added after sign-in; the closed query must load them when the screen is chosen.
    church.execute(QStringLiteral("INSERT INTO patrimonio (descriminacao) VALUES ('CADEIRA'), ('MESA')"));
    int rows = -1;
    modal->on(QStringLiteral("fm_patrimonio"), [&](QDialog *d) {
        rows = dmQ->zqPatrimonio->recordCount();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Cadastro Patrimonial"));
        return 0;
    });
    dmQ->zqPatrimonio->close();
    modal->shown.clear();
    fm_login->Patrimonial1->trigger();
    // The second opening shows no loading dialog, and the count seen is still 2.
    fm_login->Patrimonial1->trigger(); // still open: not loaded again
    EXPECT_EQ(modal->shown, QStringList({"fmAguarde", "fm_patrimonio", "fm_patrimonio"}));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(fm_patrimonio, nullptr);
}

// Each administration item must open its own screen, checked through its title, in the listed
// order.
TEST_F(ShellTest, AdministrationScreensOpenFromTheirMenuItems)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_EQ(titlesOpenedBy({"fm_users", "fmTrocaPrivilegio", "fmResetarSenha", "fm_trocarSenha", "fmConfig", "fm_aju",
                              "fmAuditoria"},
                             {fm_login->Usu1, fm_login->AlterarPrivilgio1, fm_login->ResetarSenha1, fm_login->rocarSenha1,
                              fm_login->ConfiguraesGerais1, fm_login->Contato1, fm_login->Auditoria1}),
              QStringList({"Cadastrar Login", "Alterar Privilégio", "Resetar Senha", "Trocar Senha",
                                   "Configurações Gerais do OVELIO", "*** Entre em Contato ***", "Auditoria dos Lançamentos"}));
}

TEST_F(ShellTest, BackupAndRestoreOfTheSignedInChurch)
{
    QTemporaryDir pasta;
    Settings s = appSettings();
    // Dumps go to a temporary folder, and the file choice must start there.
    s.paths.backup = pasta.path();
    // The church's own backup account, as ovelio-admin backup-account gives it.
    const churchdb::ChurchAccount conta = churchdb::backupAccount(server, m_settings, m_flag);
    auto semConta = qScopeGuard([&] { churchdb::dropAccount(server, m_settings, conta.user); });
    s.backupAccounts.insert(m_flag, {conta.user, conta.password});
    setAppSettings(s);
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('ANTES DO BACKUP')"));
    messages->records.clear();
    fm_login->Backup1->trigger();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Message);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Back-up Realizado com Sucesso!"))) << messages->records[0].text.toStdString();
    // Exactly one dump whose name matches ovl_*.sql after one backup.
    const QStringList dumps = QDir(pasta.path()).entryList({QStringLiteral("ovl_*.sql")}, QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    const QString dump = QDir(pasta.path()).filePath(dumps[0]);

    church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('DEPOIS DO BACKUP')"));
    // Cancelled at the file, then at the question naming the file and the church's database: nothing changes.
    messages->records.clear();
    // An empty answer cancels the file choice. The second attempt picks the dump and refuses the
    // confirmation. Five records in all: choice, cancel, choice, confirm naming the file and the
    // database, cancel.
    messages->answers << QString();
    fm_login->ImportarBD1->trigger();
    messages->answers << dump << false;
    fm_login->ImportarBD1->trigger();
    ASSERT_EQ(messages->records.size(), 5) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::ChooseFile);
    EXPECT_EQ(messages->records[0].folder, pasta.path()); // the choice starts where the dumps are
    EXPECT_EQ(messages->records[1].text, QStringLiteral("Operação Cancelada!"));
    EXPECT_EQ(messages->records[3].kind, ui::MessageKind::Confirm);
    EXPECT_TRUE(messages->records[3].text.contains(dump));
    EXPECT_TRUE(messages->records[3].text.contains(m_settings.churchDatabase(m_flag)));
    EXPECT_EQ(messages->records[4].text, QStringLiteral("Operação Cancelada!"));
    const QString depois = QStringLiteral("SELECT COUNT(*) FROM empresas WHERE nome_empresa = 'DEPOIS DO BACKUP'");
    EXPECT_EQ(church.query(depois).rows[0][0].toInt(), 1);

    messages->records.clear();
    messages->answers << dump << true;
    fm_login->ImportarBD1->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Banco de Dados Restaurado com Sucesso!"));
    // After the restore the row added after the dump is gone and the one before it is back.
    EXPECT_EQ(church.query(depois).rows[0][0].toInt(), 0);
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM empresas WHERE nome_empresa = 'ANTES DO BACKUP'")).rows[0][0].toInt(), 1);

    // Another church's backup goes over this one only when this church's name is typed.
    const QString banco = m_settings.churchDatabase(m_flag);
    QFile original(dump);
    original.open(QIODevice::ReadOnly);
    QByteArray deOutra = original.readAll();
    // Rewriting the dump's header to name another database makes it look like another church's
    // backup.
    deOutra.replace("Database: " + banco.toUtf8(), "Database: ovl_outra");
    const QString outra = pasta.filePath(QStringLiteral("outra.sql"));
    QFile g(outra);
    g.open(QIODevice::WriteOnly);
    g.write(deOutra);
    g.close();
    church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('DEPOIS DO BACKUP')"));
    messages->records.clear();
    // Typing the other database's name does not match this church, so the restore is cancelled and
    // the row stays.
    messages->answers << outra << QStringLiteral("ovl_outra");
    fm_login->ImportarBD1->trigger();
    ASSERT_EQ(messages->records.size(), 3) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->records[1].kind, ui::MessageKind::AskText);
    EXPECT_TRUE(messages->records[1].text.contains(QStringLiteral("ovl_outra")));
    EXPECT_EQ(messages->records[2].text, QStringLiteral("Operação Cancelada!"));
    EXPECT_EQ(church.query(depois).rows[0][0].toInt(), 1);
    messages->records.clear();
    // Typing this church's database name lets the other dump overwrite it.
    messages->answers << outra << banco;
    fm_login->ImportarBD1->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Banco de Dados Restaurado com Sucesso!"));
    EXPECT_EQ(church.query(depois).rows[0][0].toInt(), 0);

    // A backup of an older schema: brought up to date as it is restored, and
    // the session goes on.
    QString antigo = QString::fromUtf8(deOutra).replace(QStringLiteral("Database: ovl_outra"), QStringLiteral("Database: ") + banco);
    // Finds the versao_schema insert with the current version; lowering it by one gives a dump of
    // the previous schema, which the restore must bring up to date.
    static const QRegularExpression versao(QStringLiteral("(INSERT INTO `versao_schema` VALUES\\s*)\\(%1\\)")
                                               .arg(churchdb::currentSchemaVersion));
    ASSERT_TRUE(antigo.contains(versao));
    antigo.replace(versao, QStringLiteral("\\1(%1)").arg(churchdb::currentSchemaVersion - 1));
    const QString velho = pasta.filePath(QStringLiteral("velho.sql"));
    QFile h(velho);
    h.open(QIODevice::WriteOnly);
    h.write(antigo.toUtf8());
    h.close();
    messages->records.clear();
    messages->answers << velho << true;
    fm_login->ImportarBD1->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Banco de Dados Restaurado com Sucesso!"));
    EXPECT_EQ(churchdb::schemaVersion(church), churchdb::currentSchemaVersion);
    EXPECT_TRUE(fm_login->sbtnLogoff->isVisible());

    // A file that is not a church's backup is refused before any question.
    const QString texto = pasta.filePath(QStringLiteral("texto.sql"));
    QFile f(texto);
    f.open(QIODevice::WriteOnly);
    f.write("DROP TABLE empresas;\n");
    f.close();
    messages->records.clear();
    messages->answers << texto;
    fm_login->ImportarBD1->trigger();
    EXPECT_EQ(messages->records.last().kind, ui::MessageKind::Error);
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM empresas")).rows[0][0].toInt() > 0, true);

    // A workstation without the church's own backup account is told so before it chooses a file.
    s.backupAccounts.clear();
    setAppSettings(s);
    messages->records.clear();
    fm_login->ImportarBD1->trigger();
    ASSERT_EQ(messages->records.size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->records[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages->records[0].text.contains(QStringLiteral("ovelio-admin backup-account %1").arg(m_flag)))
        << messages->records[0].text.toStdString();
}

TEST_F(ShellTest, HiddenModulesSwitchedOnBySettingAreForTheProfilesThatSeeEverything)
{
    // Each known module's entries once it is shown. The size check makes a module added to
    // modulosConhecidos without entries here fail the test.
    const QMap<QString, QStringList> entries = {
        {"Casais", {"Cadastrar > Casais"}},
        {"SEDE", {"Relatórios > SEDE > Repasse", "Relatórios > SEDE > Resumo Financeiro"}},
        {"EBD",
         {"Departamentos > EBD > Salas", "Departamentos > EBD > Professores", "Departamentos > EBD > Matricular",
          "Departamentos > EBD > Lançar Presenças"}},
        {"Pastoral", {"Departamentos > Pastoral"}},
        {"GabinetePastoral", {"Gabinete Pastoral > Aconselhamento", "Gabinete Pastoral > Controle de Visitas"}},
        {"Backup", {"Manutenção > Backup"}},
        {"ImportarBD", {"Manutenção > Importar BD"}},
        {"RegistrarRepasse", {"Financeiro > Registrar Repasse"}},
    };
    ASSERT_EQ(entries.keys().size(), Settings::modulosConhecidos().size());
    const Settings original = appSettings();
    // Each module alone, for each profile: what the profile had, and the module only where it may.
    for (const QString &modulo : Settings::modulosConhecidos()) {
        for (const QString &perfil : {QStringLiteral("FINANCEIRO"), QStringLiteral("ADMINISTRADOR"), QStringLiteral("SEDE"),
                                      QStringLiteral("PLENO")}) {
            SCOPED_TRACE((modulo + u' ' + perfil).toStdString());
            Settings s = original;
            s.modulosOcultos = {modulo};
            setAppSettings(s);
            // A new window is built after the settings change, and the menu is checked on that
            // window.
            delete fm_login;
            fm_login = new Tfm_login;
            fm_login->show();
            signIn(QStringLiteral("U%1").arg(profiles.indexOf(perfil)), QStringLiteral("senha"), m_flag);
            QStringList want = expectedFor(perfil);
            // SEDE reaches headquarters' reports once shown; the treasurer registers transfers.
            if (perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO")
                || (perfil == QLatin1String("SEDE")
                    && (modulo == QLatin1String("GabinetePastoral") || modulo == QLatin1String("SEDE")))
                || (perfil == QLatin1String("FINANCEIRO") && modulo == QLatin1String("RegistrarRepasse")))
                want += entries.value(modulo);
            want.sort();
            QStringList got = usable(fm_login->menu);
            got.sort();
            EXPECT_EQ(got, want);
            signOut();
        }
    }
    // Puts back the settings the fixture had, so later tests do not see a module switched on.
    setAppSettings(original);
}

// Each Sunday-school and pastoral item must open its own screen, checked through its title, in
// order.
TEST_F(ShellTest, SundaySchoolAndPastoralScreensOpenFromTheirMenuItems)
{
    signIn(QStringLiteral("INICIAL"), QStringLiteral("segredo"), m_flag);
    EXPECT_EQ(titlesOpenedBy({"fm_salas", "fm_professores", "fm_matricula", "fm_presencas", "fm_aconse", "fmVisitaPastor"},
                             {fm_login->Matrculas2, fm_login->Professores2, fm_login->Matrcular1,
                              fm_login->LanarPresenas1, fm_login->Aconselhamento1, fm_login->ControledeVisitas1}),
              QStringList({"Cadastrar Sala da E.B.D.", "Cadastro de Professores", "Matricular Alunos na EBD",
                           "Lançar Presenças", "Aconselhamento Pastoral", "Controle de Visita Pastoral"}));
}

} // namespace

