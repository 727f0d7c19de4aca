/*
 * Handles signing in and the main menu's access rules. conexao opens the server connection from
 * settings; entra and logon send the sign-in through pedeEntrada, check the session's login on the
 * server, and store through guardaSessao how a reopened session resumes. Menu items are found by
 * index paths or by module name, and their intended enabled state is kept in a dynamic property so
 * it can be read and restored. guardaEstadoInicial records the start state that setamenu restores
 * before it applies a profile's rules.
 */
#include "app/profu/profu.h"
#include "app/settings.h"
#include "db/dataset.h"
#include "ui/messages.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QToolButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <stdexcept>

namespace profu {

namespace {

// Dynamic property names on QActions: the start state saved by guardaEstadoInicial, and the state
// habilita last set.
const char *startEnabled = "ovelioStartEnabled";
const char *enabledFlag = "ovelioEnabled";

// Visits actions depth first, each item before the items of its submenu.
void forEachItem(const QList<QAction *> &actions, const std::function<void(QAction *)> &fn)
{
    for (QAction *a : actions) {
        fn(a);
        if (a->menu())
            forEachItem(a->menu()->actions(), fn);
    }
}

} // namespace

QString VersaoExe()
{
    return QStringLiteral(OVELIO_VERSION);
}

int conexao(db::Connection &connection, const QString &tipo, const QString &base)
{
    // Any connection type other than Internet returns -1 without touching the connection.
    if (tipo != QLatin1String("Internet"))
        return -1;
    connection.disconnect();
    try {
        connection.connect(appSettings().connectParams(base));
    } catch (const db::DbError &e) {
        // A server that cannot be reached is no wrong flag: said as it is, with where it was looked for.
        const unsigned code = e.code();
        // These client codes and lost-session codes get the unreachable message; every other
        // failure gets the flag message. Both return -1.
        if (code == 2002 || code == 2003 || code == 2005 || code == 2006 || db::isLostSession(code)) {
            const Settings::Server &server = appSettings().server;
            // A configured socket is shown instead of host and port.
            const QString where = server.socket.isEmpty() ? QStringLiteral("%1, porta %2").arg(server.host).arg(server.port)
                                                          : server.socket;
            ui::showMessage(QStringLiteral("Não foi possível alcançar o servidor de banco de dados (%1).\r"
                                           "Verifique se ele está ligado e acessível desta estação e tente novamente.")
                                .arg(where));
        } else {
            ui::showMessage(QStringLiteral("Erro ao Conectar no SGBD!\rVerifique o FLAG Digitada!!"));
        }
        return -1;
    }
    return 1;
}

namespace {

// Sends a sign-in to the server, which checks the password and records whose
// this session is (the triggers of the books read it there). The workstation
// derives the key with the account's salt; an account of the earlier form
// sends its old hash once, with its new form. Returns the session's token.
QString pedeEntrada(db::Connection &conn, const QString &usuario, const QString &senha, const std::optional<QString> &lido)
{
    const db::Params quem = {{QStringLiteral("l"), usuario}};
    // The salt comes from the caller when it was already read, otherwise from usuario_sal on the
    // server.
    const QString sal = lido ? *lido : conn.query(QStringLiteral("SELECT usuario_sal(:l)"), quem).rows.front().front().toString();
    const QString token = segredoAleatorio();
    db::Params entrada = quem;
    // An empty salt marks an account of the earlier form: c goes null while a and f carry the old
    // hash and the new form; with a salt only c is sent.
    entrada.insert(QStringLiteral("c"), sal.isEmpty() ? QVariant() : QVariant(chaveSenha(senha, sal)));
    entrada.insert(QStringLiteral("a"), sal.isEmpty() ? QVariant(hashSenha(senha)) : QVariant());
    entrada.insert(QStringLiteral("f"), sal.isEmpty() ? QVariant(formaSenha(senha)) : QVariant());
    entrada.insert(QStringLiteral("t"), token);
    // The token is returned whether or not entrar accepted the password; callers learn the outcome
    // from the session afterwards.
    conn.execute(QStringLiteral("CALL entrar(:l, :c, :a, :f, :t)"), entrada);
    return token;
}

// A session opened again (the link fell, another node took over) proves
// itself with the token; one whose sign-in failed is no one's.
void guardaSessao(db::Connection &conn, const QString &token, bool entrou)
{
    // The token goes into the kept statement as text through conn.literal, not as a bound
    // parameter.
    conn.keepSessionStatement(QStringLiteral("login"), entrou ? QStringLiteral("CALL sessao_retomar(%1)").arg(conn.literal(token))
                                                              : QStringLiteral("CALL sessao_sair()"));
}

} // namespace

bool entra(db::Connection &conn, const QString &usuario, const QString &senha)
{
    const QString token = pedeEntrada(conn, usuario, senha, std::nullopt);
    // Success means login_da_sessao() gives a non-null value after the sign-in.
    const bool ok = !conn.query(QStringLiteral("SELECT login_da_sessao()")).rows.front().front().isNull();
    guardaSessao(conn, token, ok);
    return ok;
}

int logon(db::Dataset *zqUsers, const QString &usuario, const QString &senha, const std::optional<QString> &sal)
{
    try {
        db::Connection &conn = *zqUsers->connection();
        const QString token = pedeEntrada(conn, usuario, senha, sal);
        // The dataset's SQL is replaced, so it is closed and unprepared first and prepared again
        // before open; it then yields only the row of the user the server now holds as signed in.
        zqUsers->close();
        zqUsers->sql().clear();
        zqUsers->unprepare();
        zqUsers->sql() << QStringLiteral("SELECT login, perfil FROM users WHERE login = login_da_sessao()");
        zqUsers->prepare();
        zqUsers->open();
        const bool ok = zqUsers->recordCount() > 0;
        guardaSessao(conn, token, ok);
        // 1 when signed in, -1 when refused, -2 on a database error after its error box.
        return ok ? 1 : -1;
    } catch (const db::DbError &e) {
        ui::errorBox(QStringLiteral("Erro de Consulta no Acesso!\r") + e.message());
        return -2;
    }
}

void habilita(QAction *item, bool on)
{
    item->setProperty(enabledFlag, on);
    item->setEnabled(on);
}

bool habilitado(const QAction *item)
{
    const QVariant flag = item->property(enabledFlag);
    // Reads the state habilita stored, falling back to Qt's own flag for an action that never went
    // through habilita.
    return flag.isValid() ? flag.toBool() : item->isEnabled();
}

void logoff(QMenuBar *menu)
{
    for (QAction *top : menu->actions())
        habilita(top, false);
    // Every top item closes except top item 7; with fewer than eight top items itemMenu throws,
    // and nothing here catches it.
    habilita(itemMenu(menu, {7}), true);
}

QAction *itemMenu(QMenuBar *menu, std::initializer_list<int> position)
{
    // Each index picks among the previous item's submenu actions: {5, 2} is the third action in
    // the menu of the sixth top item. An index out of range, or one below an item with no submenu,
    // throws std::out_of_range; an empty path returns null.
    QList<QAction *> siblings = menu->actions();
    QAction *item = nullptr;
    for (const int i : position) {
        if (i < 0 || i >= siblings.size())
            throw std::out_of_range(QStringLiteral("Índice de menu fora dos limites (%1)").arg(i).toStdString());
        item = siblings.at(i);
        siblings = item->menu() ? item->menu()->actions() : QList<QAction *>();
    }
    return item;
}

void guardaEstadoInicial(QMenuBar *menu)
{
    // Must run before setamenu, which restores only actions carrying this property.
    forEachItem(menu->actions(), [](QAction *a) { a->setProperty(startEnabled, habilitado(a)); });
}

namespace {
// The menu item of a hidden module, by the name the settings use.
QAction *itemDoModulo(QMenuBar *menu, const QString &modulo)
{
    static const QHash<QString, QString> itens = {
        {QStringLiteral("Casais"), QStringLiteral("Conjugues1")},
        {QStringLiteral("SEDE"), QStringLiteral("SEDE1")},
        {QStringLiteral("EBD"), QStringLiteral("Salas1")},
        {QStringLiteral("Pastoral"), QStringLiteral("Pastoral1")},
        {QStringLiteral("GabinetePastoral"), QStringLiteral("GabinetePastora1")},
        {QStringLiteral("Backup"), QStringLiteral("Backup1")},
        {QStringLiteral("ImportarBD"), QStringLiteral("ImportarBD1")},
        {QStringLiteral("RegistrarRepasse"), QStringLiteral("RegistrarRepasse1")},
    };
    // An unknown module gives an empty object name, which matches nothing, so the result is null;
    // otherwise the first match depth first is returned.
    const QString nome = itens.value(modulo);
    QAction *found = nullptr;
    forEachItem(menu->actions(), [&](QAction *a) {
        if (!found && !nome.isEmpty() && a->objectName() == nome)
            found = a;
    });
    return found;
}
} // namespace

void setamenu(QLabel *priv, QMenuBar *menu)
{
    const QString perfil = priv->text();
    auto on = [&](std::initializer_list<int> p) { habilita(itemMenu(menu, p), true); };
    auto off = [&](std::initializer_list<int> p) { habilita(itemMenu(menu, p), false); };
    auto allTop = [&] {
        for (int i = 0; i <= 7; ++i)
            on({i});
    };
    try {
        // Each action first goes back to its recorded start state, so the rules of an earlier
        // sign-in do not carry over.
        forEachItem(menu->actions(), [](QAction *a) {
            const QVariant start = a->property(startEnabled);
            if (start.isValid())
                habilita(a, start.toBool());
        });
        // {5, 2} opens for every profile; an unlisted profile gets only this on top of the start
        // state.
        on({5, 2});
        if (perfil == QLatin1String("ADMINISTRATIVO")) {
            on({0}); on({2}); on({2, 0}); off({2, 2}); on({5}); off({5, 0}); on({6}); on({6, 0});
            on({5, 18}); on({5, 20}); on({6, 4});
        } else if (perfil == QLatin1String("FINANCEIRO")) {
            on({1}); on({2}); off({2, 0}); on({2, 2}); off({2, 4}); on({5}); off({5, 0}); on({6}); off({6, 0});
            on({5, 12}); on({5, 14}); on({5, 16}); on({6, 4});
        } else if (perfil == QLatin1String("ADMINISTRADOR")) {
            // ADMINISTRADOR opens all eight top items, then closes top item 4.
            allTop(); on({2, 0}); on({2, 2}); off({2, 4}); off({4}); on({5, 0}); on({5, 10});
            on({5, 12}); on({5, 14}); on({5, 16}); on({5, 18}); on({5, 20}); on({6, 4});
        } else if (perfil == QLatin1String("SEDE")) {
            off({2}); off({2, 0}); off({2, 2}); on({2, 4}); on({4});
        } else if (perfil == QLatin1String("PLENO")) {
            allTop(); on({2, 0}); on({2, 2}); off({2, 4}); on({5, 0}); on({5, 10}); on({6, 0});
            on({5, 12}); on({5, 14}); on({5, 16}); on({5, 18}); on({5, 20}); on({6, 4});
        } else if (perfil == QLatin1String("PATRIMONIAL")) {
            on({3}); on({3, 4});
        }
        // Hidden modules the installation switched on: for the profiles that see everything,
        // for SEDE where its own rules already open them, and the registering of
        // transfers for the treasurer too; for no one else.
        for (const QString &modulo : appSettings().modulosOcultos) {
            // A module that the settings name but whose item is not found is passed over.
            QAction *item = itemDoModulo(menu, modulo);
            const bool pode = perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO")
                || (perfil == QLatin1String("SEDE")
                    && (modulo == QLatin1String("GabinetePastoral") || modulo == QLatin1String("SEDE")))
                || (perfil == QLatin1String("FINANCEIRO") && modulo == QLatin1String("RegistrarRepasse"));
            if (item)
                habilita(item, pode);
            // Headquarters' reports sit under "Relatórios", which SEDE's own rule
            // closes: shown, they are reached (its other report menus stay closed).
            if (item && perfil == QLatin1String("SEDE") && modulo == QLatin1String("SEDE"))
                on({2});
        }
    } catch (const std::exception &e) {
        // A bad index stops the remaining rules where it occurs, leaving the menu partly set, and
        // the error is shown.
        ui::errorBox(QStringLiteral("Erro de Configuração de Menu\r") + QString::fromUtf8(e.what()));
    }
}

void mostraModulos(QMenuBar *menu, const QStringList &modulos)
{
    // Only makes the items visible; enabling them is left to setamenu.
    for (const QString &modulo : modulos)
        if (QAction *item = itemDoModulo(menu, modulo))
            item->setVisible(true);
}

namespace {
// Not owned; registraTelaPrincipal replaces it.
const TelaPrincipal *g_tela = nullptr;
}

void registraTelaPrincipal(const TelaPrincipal *tela)
{
    g_tela = tela;
}

const TelaPrincipal *telaPrincipal()
{
    return g_tela;
}

QString perfilAtual()
{
    // Signed in: the sign-in button is put away until the sign-out.
    if (!g_tela || !g_tela->Label7 || !g_tela->sbtnLogon || !g_tela->sbtnLogon->isHidden())
        return {};
    // Reached only when the screen, its label and its button exist and the button is hidden.
    return g_tela->Label7->text();
}

void resetaBotaologin()
{
    const TelaPrincipal *w = g_tela;
    if (!w)
        return;
    w->sbtnLogon->show();
    w->sbtnLogoff->hide();
    // With the sign-in button shown again, perfilAtual returns empty.
    w->Label7->setText(QStringLiteral("STATUS"));
    w->Edit1->clear();
    w->Edit2->clear();
    w->Edit1->setFocus();
}

} // namespace profu
