#include "finance/thrAberturaMes.h"

#include "app/aguarde.h"
#include "app/profu/profu.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "finance/corrigirLancamentos.h"
#include "ui/messages.h"

#include <QPlainTextEdit>

namespace {
void log(const QString &line)
{
    ui::WorkerThread::synchronize([line] {
        if (fmCorrigirLancamentos)
            fmCorrigirLancamentos->statusMemo->appendPlainText(line);
    });
}
} // namespace

void TOpenThr::atualizaTela()
{
    if (fmAguarde)
        fmAguarde->repaint();
}

void TOpenThr::execute()
{
    synchronize([this] { atualizaTela(); });
    try {
        db::Transaction t(dmConn->zConnR);
        profu::mudaStatusMesSit(dmQ->zqOfertas, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("ofertas"));
        log(QStringLiteral("Status da Tabela OFERTAS  de F -> A"));
        profu::mudaStatusMesSit(dmQ->zqDizimos, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("dizimo"));
        log(QStringLiteral("Status da Tabela DIZIMOS  de F -> A"));
        profu::mudaStatusMesSit(dmQ->zqDespesas, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("despesa"));
        log(QStringLiteral("Status da Tabela DESPESAS de F -> A"));
        log(QString(42, u'-'));
        log(QStringLiteral("Atualiando os Balancetes Mensais..."));
        db::Dataset *q = dmQ->zqBalancetesMensais;
        q->close();
        q->sql().clear();
        q->sql() << QStringLiteral("DELETE FROM balancetesmensais ")
                 << QStringLiteral("WHERE dtRef >= :dtInicial and dtRef <= :dtFinal");
        q->setParam(QStringLiteral("dtInicial"), dtInicial);
        q->setParam(QStringLiteral("dtFinal"), dtFinal);
        q->execSql();
        q->applyUpdates();
        t.commit();
        log(QStringLiteral("Processo Concluído com Sucesso!"));
    } catch (const std::exception &e) {
        // All or nothing: the transaction was rolled back.
        ui::showMessage(QStringLiteral("Ocorreu Algo Inesperado!\r") + QString::fromUtf8(e.what()));
        log(QStringLiteral("Nada foi alterado: a abertura foi desfeita."));
    }
}

void TOpenThr::finish()
{
    synchronize([] {
        if (fmAguarde)
            fmAguarde->closeByWorker();
    });
}
