/*
 * Reloads one big listing on a worker thread. qTb picks the dmQ dataset, its statement and the
 * error prefix; execute swaps in the statement and opens it, and finish closes fmAguarde. Any qTb
 * outside 1 to 4 returns without touching a dataset.
 */
#include "app/threadQuery.h"

#include "app/aguarde.h"
#include "data/dmQry.h"
#include "ui/messages.h"

void TQuery::atualizaTela()
{
    if (fmAguarde)
        fmAguarde->repaint();
}

void TQuery::execute()
{
    synchronize([this] { atualizaTela(); });
    db::Dataset *ds = nullptr;
    QStringList lines;
    QString prefix;
    switch (qTb) {
    case 1:
        ds = dmQ->zqDespesas;
        lines = {QStringLiteral("SELECT cod_desp, despesa.data, empresa, qtd, valorUn, despesa, descriminacao, "),
                 QStringLiteral("finalidade, departamento, dataLancamento, sit, nfScan, cod_conta, cod_forma, cod_fundo, estorno_de "),
                 QStringLiteral("FROM despesa WHERE sit= \"A\" order by data")};
        prefix = QStringLiteral("Erro na Pesquisa de Banco Despesas\r");
        break;
    case 2:
        ds = dmQ->zqOfertas;
        lines = {QStringLiteral("SELECT * FROM ofertas "), QStringLiteral("WHERE sit= \"A\" order by data")};
        prefix = QStringLiteral("Erro de Pesquisa de Banco Ofertas\r");
        break;
    case 3:
        ds = dmQ->zqMembros;
        lines = {QStringLiteral("SELECT * FROM membros ")};
        prefix = QStringLiteral("Erro de Pesquisa de Banco Membros\r");
        break;
    case 4:
        ds = dmQ->zqPatrimonio;
        lines = {QStringLiteral("select * from patrimonio")};
        prefix = QStringLiteral("Erro de Pesquisa de Banco Patrimonio\r");
        break;
    default:
        return;
    }
    QString error;
    try {
        // Close, clear, unprepare, new lines, prepare, open: the statement is replaced only while
        // the query is closed and unprepared.
        ds->close();
        ds->sql().clear();
        ds->unprepare();
        ds->sql() << lines;
        ds->prepare();
        ds->open();
    } catch (const db::DbError &e) {
        error = e.message();
    }
    // error stays null unless a database error was caught, so a successful open shows nothing.
    if (!error.isNull())
        ui::errorBox(prefix + error);
}

void TQuery::finish()
{
    synchronize([] {
        if (fmAguarde)
            fmAguarde->closeByWorker();
    });
}
