#include "app/thrConSGBD.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/login.h"
#include "app/profu/profu.h"
#include "app/settings.h"
#include "app/wait.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"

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
        if (fm_wating)
            fm_wating->setWindowTitle(text);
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

    if (profu::conexao(dmConn->zConnR, QStringLiteral("Internet"), base) == 1) {
        caption(QStringLiteral("Iniciando Autenticação...."));
        synchronize([this] { atualizaTela(); });
        db::Dataset *users = dmQ->zqUsers; // no control shows it: its notices go nowhere
        if (profu::logon(users, m_usuario, m_senha) == 1) {
            const QString perfil = users->field(QStringLiteral("perfil")).asString();
            users->close();
            synchronize([this, perfil] {
                atualizaTela();
                Tfm_login *w = fm_login;
                w->sbtnLogoff->show();
                w->Edit1->setReadOnly(true);
                w->Edit2->setReadOnly(true);
                w->Label7->setText(perfil);
                profu::setamenu(w->Label7, w->menu);
            });
            caption(QStringLiteral("Autenticado!"));
            pause(500);
            synchronize([this] { atualizaTela(); });
        } else {
            users->close();
            synchronize([this] {
                profu::resetaBotaologin();
                if (fm_wating)
                    fm_wating->setWindowTitle(QStringLiteral("Erro na Autenticação! Tente Novamente!"));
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

void TCon::finish()
{
    synchronize([] {
        if (fm_wating)
            fm_wating->close();
    });
}
