#pragma once

#include <optional>

#include "ui/workerthread.h"

#include <QString>

// The sign-in: connects to the church's database and checks the user, while
// the wait screen fm_wating shows the steps.
class TCon : public ui::WorkerThread
{
    Q_OBJECT
public:
    // The sign-in fields, read on the user-interface thread before the start.
    TCon(const QString &usuario, const QString &senha, const QString &flag);

    void atualizaTela();

protected:
    void execute() override;
    void finish() override;

private:
    void caption(const QString &text);
    // The church's schema version and the account's rights, read in one
    // statement; false (after saying why) when either keeps the sign-in out.
    bool igrejaUtilizavel(const QString &base);
    bool schemaAtual(int version);
    bool direitosCompletos(const QString &base, const QStringList &faltam);

    QString m_usuario;
    QString m_senha;
    std::optional<QString> m_sal; // the login's salt, read with the church's check
    QString m_flag;
    bool m_recusado = false; // the login or the password did not match
};
