/*
 * Runs the sign-in on a worker thread. execute connects dmConn->zConnR to the church's database,
 * checks that database and the account through igrejaUtilizavel, then logs in against
 * dmQ->zqUsers; finish closes the wait screen. Changes to the wait screen and the main window go
 * through synchronize, and each one first checks fm_wating or the main window for null. m_sal
 * links the two checks: the church check stores the salt that logon then uses, so it must run
 * first. m_recusado carries a refused login from execute to finish.
 */
#include "app/thrConSGBD.h"

#include <QLabel>
#include <cstdio>
#include <QLineEdit>
#include <QToolButton>

#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "app/settings.h"
#include "app/wait.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "ui/messages.h"

TCon::TCon(const QString &usuario, const QString &senha, const QString &flag)
    : m_usuario(usuario), m_senha(senha), m_flag(flag)
{
}

void TCon::atualizaTela()
{
    if (fm_wating)
        fm_wating->atualizaTela();
}

void TCon::caption(const QString &text)
{
    synchronize([text] {
        // With the wait screen gone, a caption does nothing.
        if (fm_wating)
            fm_wating->setStatus(text);
    });
}

void TCon::execute()
{
    const QString base = appSettings().churchDatabase(m_flag);
    synchronize([this] { atualizaTela(); });
    pause(1500);
    pause(1000);
    caption(QStringLiteral("Conectando ao Banco de Dados..."));
    synchronize([this] { atualizaTela(); });

    // A result of 1 means connected. It is turned into -2 when the church check refuses, and every
    // result other than 1 ends in "Sem Conexão" with the login button reset.
    int connected = profu::conexao(dmConn->zConnR, QStringLiteral("Internet"), base);
    if (connected == 1 && !igrejaUtilizavel(base))
        connected = -2;
    if (connected == -2) {
        caption(QStringLiteral("Sem Conexão...Tente Novamente!"));
        synchronize([] { profu::resetaBotaologin(); });
        pause(1000);
    } else if (connected == 1) {
        caption(QStringLiteral("Iniciando Autenticação...."));
        synchronize([this] { atualizaTela(); });
        db::Dataset *users = dmQ->zqUsers; // no control shows it: its notices go nowhere
        // The result is 1 on success, -1 when the login or password does not match, and -2 when
        // the query failed. m_sal, filled by igrejaUtilizavel just before, is passed in.
        const int entrou = profu::logon(users, m_usuario, m_senha, m_sal);
        if (entrou == 1) {
            // The profile is copied out before the query closes, and the step on the main window
            // uses that copy.
            const QString perfil = users->field(QStringLiteral("perfil")).asString();
            users->close();
            synchronize([this, perfil] {
                atualizaTela();
                const profu::TelaPrincipal *w = profu::telaPrincipal();
                // Without a main window the rest of this step is skipped, but the caption still
                // turns to "Autenticado!".
                if (!w)
                    return;
                w->sbtnLogoff->show();
                // Signed in: the user, password and flag take no typing
                // (a key meant for a closed screen never lands in them).
                for (QLineEdit *e : {w->Edit1, w->Edit2, w->Edit3})
                    if (e)
                        e->setReadOnly(true);
                w->Label7->setText(perfil);
                profu::setamenu(w->Label7, w->menu);
            });
            caption(QStringLiteral("Autenticado!"));
            pause(500);
            synchronize([this] { atualizaTela(); });
        } else {
            users->close();
            m_recusado = entrou == -1; // a failed query (-2) has said its own error
            synchronize([this] {
                profu::resetaBotaologin();
                if (fm_wating)
                    fm_wating->setStatus(QStringLiteral("Erro na Autenticação! Tente Novamente!"));
                atualizaTela();
            });
            pause(1000);
        }
    } else {
        caption(QStringLiteral("Sem Conexão...Tente Novamente!"));
        synchronize([] { profu::resetaBotaologin(); });
        pause(1000);
    }
}

bool TCon::igrejaUtilizavel(const QString &base)
{
    churchdb::SignInCheck check;
    try {
        // A database error here is reported and the connection dropped, and the false result turns
        // the connect result into -2.
        check = churchdb::signInCheck(dmConn->zConnR, base, m_usuario);
    } catch (const db::DbError &e) {
        ui::errorBox(QStringLiteral("Erro de Consulta no Acesso!\r") + e.message());
        dmConn->zConnR.disconnect();
        return false;
    }
    m_sal = check.salt;
    const churchdb::Reach alcance = churchdb::reachOf(check, appSettings(), m_flag);
    // A non-empty refusal ends the sign-in with the connection dropped. A warning is only
    // reported, and the sign-in goes on.
    if (!alcance.refuse.isEmpty()) {
        ui::errorBox(alcance.refuse);
        dmConn->zConnR.disconnect();
        return false;
    }
    if (!alcance.warn.isEmpty()) {
        // Carriage returns become spaces so the warning prints on one line.
        std::fprintf(stderr, "ovelio: aviso: %s\n", qPrintable(QString(alcance.warn).replace(u'\r', u' ')));
        ui::showMessage(alcance.warn);
    }
    // Because of the &&, the rights are only checked for a current schema, so at most one of the
    // two messages is shown.
    return schemaAtual(check.version) && direitosCompletos(base, check.missing);
}

// A church database older than this program is refused, and the person is
// told how to bring it up to date.
bool TCon::schemaAtual(int version)
{
    if (version >= churchdb::currentSchemaVersion)
        return true;
    // For example, a database at version 4 when the program needs 5 is told both numbers and given
    // the command with this flag.
    ui::showMessage(QStringLiteral("O banco de dados desta igreja está na versão %1 e este programa precisa da "
                                   "versão %2.\rPeça ao administrador que o atualize com:\r"
                                   "ovelio-admin upgrade-church %3")
                        .arg(version)
                        .arg(churchdb::currentSchemaVersion)
                        .arg(m_flag));
    dmConn->zConnR.disconnect();
    return false;
}

// An account without a right the program needs is said at sign-in, naming
// the right and the database, not found out later at a save.
bool TCon::direitosCompletos(const QString &base, const QStringList &faltam)
{
    if (faltam.isEmpty())
        return true;
    const QString conta = appSettings().connectParams(base).user;
    // One missing right reads "o direito … dele"; several read "os direitos A, B … deles", joined
    // by commas.
    ui::showMessage(QStringLiteral("A conta de banco de dados \"%1\" não tem %2 %3 no banco %4, e o programa precisa "
                                   "%5.\rPeça ao administrador que ajuste os direitos com:\rovelio-admin grants")
                        .arg(conta,
                             faltam.size() == 1 ? QStringLiteral("o direito") : QStringLiteral("os direitos"),
                             faltam.join(QStringLiteral(", ")), base,
                             faltam.size() == 1 ? QStringLiteral("dele") : QStringLiteral("deles")));
    // Each refusal path disconnects, so a failed sign-in leaves no connection open.
    dmConn->zConnR.disconnect();
    return false;
}

void TCon::finish()
{
    // The wait box closes first, and only then is the refusal shown, on its own.
    synchronize([this] {
        if (fm_wating)
            fm_wating->closeByWorker();
        // The refusal stays until it is read: the wait box above closes by itself.
        if (m_recusado)
            ui::showMessage(QStringLiteral("Erro na Autenticação! Tente Novamente!"));
    });
}
