/*
 * Worker thread that reopens closed months from dtInicial to dtFinal while the wait window is
 * shown. execute locks the book, deletes the range's closing rows, sets offerings, tithes,
 * expenses and transfers back to "A", and commits everything as one transaction. Progress lines go
 * to the correction form's memo through the UI thread, and finish closes the wait window. When the
 * link drops during the commit, the server is queried again to learn whether the reopening landed.
 */
#include "finance/thrAberturaMes.h"

#include "app/aguarde.h"
#include "app/profu/profu.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "finance/corrigirLancamentos.h"
#include "finance/fechamento.h"
#include "ui/messages.h"

#include <QPlainTextEdit>

namespace {
void log(const QString &line)
{
    // The line is copied into a closure that runs on the UI thread; if the correction form does
    // not exist, the line is dropped.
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
    // The wait window is repainted before the work starts.
    synchronize([this] { atualizaTela(); });
    db::Connection &conn = dmConn->zConnR;
    bool enviando = false;
    try {
        db::Transaction t(conn);
        // The book lock is taken inside the transaction, before any row changes.
        fechamento::travaLivro(conn);
        // The closing rows go first, from the latest back (only the latest
        // closed month can be reopened at a time); then the entries, no longer
        // in the closed books, can be marked open.
        db::Dataset *q = dmQ->zqBalancetesMensais;
        q->close();
        q->sql().clear();
        q->sql() << QStringLiteral("DELETE FROM balancetesmensais ")
                 << QStringLiteral("WHERE dtRef >= :dtInicial and dtRef <= :dtFinal ORDER BY dtRef DESC");
        q->setParam(QStringLiteral("dtInicial"), dtInicial);
        q->setParam(QStringLiteral("dtFinal"), dtFinal);
        q->execSql();
        q->applyUpdates();
        profu::mudaStatusMesSit(dmQ->zqOfertas, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("ofertas"));
        log(QStringLiteral("Status da Tabela OFERTAS  de F -> A"));
        profu::mudaStatusMesSit(dmQ->zqDizimos, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("dizimo"));
        log(QStringLiteral("Status da Tabela DIZIMOS  de F -> A"));
        profu::mudaStatusMesSit(dmQ->zqDespesas, dtInicial, dtFinal, QStringLiteral("A"), QStringLiteral("despesa"));
        log(QStringLiteral("Status da Tabela DESPESAS de F -> A"));
        // Transfers have no status helper, so their sit column is updated directly over the same
        // inclusive date range.
        conn.execute(QStringLiteral("UPDATE transferencia SET sit = 'A' WHERE data BETWEEN :dtInicial AND :dtFinal"),
                     {{QStringLiteral("dtInicial"), dtInicial}, {QStringLiteral("dtFinal"), dtFinal}});
        log(QString(42, u'-'));
        log(QStringLiteral("Atualiando os Balancetes Mensais..."));
        // From here on, every change is done and only the commit remains, so only a failure after
        // this point may have been committed.
        enviando = true;
        t.commit();
        log(QStringLiteral("Processo Concluído com Sucesso!"));
    } catch (const std::exception &e) {
        const auto *dbError = dynamic_cast<const db::DbError *>(&e);
        // Other errors, including a lost session before the commit, take the rollback path below.
        if (enviando && dbError && db::isLostSession(dbError->code())) {
            // The link fell on the commit: what the server has says what happened.
            try {
                const db::Result r = conn.query(
                    QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE dtRef >= :dtInicial AND dtRef <= :dtFinal"),
                    {{QStringLiteral("dtInicial"), dtInicial}, {QStringLiteral("dtFinal"), dtFinal}});
                // No closing rows left in the range means the delete was committed, so the
                // reopening is reported as done; if rows remain, the transaction did not land.
                if (!r.rows.empty() && r.rows[0][0].toInt() == 0) {
                    log(QStringLiteral("Processo Concluído com Sucesso!"));
                    return;
                }
                ui::showMessage(QStringLiteral("Ocorreu Algo Inesperado!\r") + QString::fromUtf8(e.what()));
                log(QStringLiteral("Nada foi alterado: a abertura foi desfeita."));
            } catch (const db::DbError &again) {
                ui::showMessage(QStringLiteral("Ocorreu Algo Inesperado!\rA conexão com o servidor caiu ao gravar a abertura e "
                                               "ainda não se sabe se ela foi feita. Quando o servidor voltar, confira os meses "
                                               "fechados antes de abrir de novo.\r")
                                + again.message());
                log(QStringLiteral("Não se sabe se a abertura foi gravada: confira quando o servidor voltar."));
            }
            return;
        }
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
