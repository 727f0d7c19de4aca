#include "finance/fechamento.h"

#include "app/profu/profu.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "db/dataset.h"

#include <cmath>

namespace fechamento {

namespace {

const char *const tabelas[] = {"ofertas", "dizimo", "despesa"};

QString iso(const QDate &d)
{
    return QLatin1Char('\'') + d.toString(Qt::ISODate) + QLatin1Char('\'');
}

qint64 centavos(double v)
{
    return std::llround(v * 100.0);
}

} // namespace

QStringList anosDosLancamentos(db::Connection &conn)
{
    int primeiro = 2020;
    const db::Result r = conn.query(QStringLiteral(
        "SELECT MIN(y) FROM (SELECT MIN(YEAR(data)) AS y FROM ofertas UNION ALL SELECT MIN(YEAR(data)) FROM dizimo "
        "UNION ALL SELECT MIN(YEAR(data)) FROM despesa) AS anos"));
    if (!r.rows.empty() && !r.rows[0][0].isNull())
        primeiro = std::min(primeiro, r.rows[0][0].toInt());
    QStringList anos;
    for (int a = primeiro; a <= QDate::currentDate().year() + 1; ++a)
        anos << QString::number(a);
    return anos;
}

QDate primeiroDia(int ano, int mes)
{
    return QDate(ano, mes, 1);
}

QDate ultimoDia(int ano, int mes)
{
    return QDate(ano, mes, profu::ultimoDiaMes(mes, ano));
}

QStringList sqlListagem(int ano, int mes)
{
    const QDate inicio = mes == 13 ? QDate(ano, 1, 1) : primeiroDia(ano, mes);
    const QDate fim = mes == 13 ? QDate(ano, 12, 31) : ultimoDia(ano, mes);
    const QString periodo = QStringLiteral("WHERE data BETWEEN %1 AND %2").arg(iso(inicio), iso(fim));
    QStringList sql;
    for (const char *t : tabelas) {
        const QString tabela = QString::fromLatin1(t);
        if (!sql.isEmpty())
            sql << QStringLiteral("union all");
        // The member's name beside a tithe's stored description, in the same statement.
        const bool dizimo = tabela == QLatin1String("dizimo");
        sql << QStringLiteral("SELECT %1.descriminacao, %2 AS membro, %1.receita, %1.despesa, %1.saldo, %1.data as data, %1.sit")
                   .arg(tabela, dizimo ? QStringLiteral("membros.nomec") : QStringLiteral("NULL"))
            << QStringLiteral("FROM %1 %2%3")
                   .arg(tabela,
                        dizimo ? QStringLiteral("LEFT JOIN membros ON membros.cod_mem = dizimo.cod_mem ") : QString(),
                        QString(periodo).replace(QStringLiteral("WHERE data"), QStringLiteral("WHERE %1.data").arg(tabela)));
    }
    sql << QStringLiteral("order by data");
    return sql;
}

double saldoTransportado(db::Dataset *balancetes, const QDate &inicio, QDate *mes)
{
    balancetes->close();
    balancetes->sql().clear();
    balancetes->unprepare();
    balancetes->sql() << QStringLiteral("SELECT * FROM balancetesmensais ")
                      << QStringLiteral("WHERE dtRef < :pDtRef ORDER BY dtRef DESC LIMIT 1");
    balancetes->setParam(QStringLiteral("pDtRef"), inicio);
    balancetes->prepare();
    balancetes->open();
    if (mes)
        *mes = balancetes->isEmpty() ? QDate() : balancetes->field(QStringLiteral("dtRef")).asDate();
    return balancetes->isEmpty() ? 0.0 : balancetes->field(QStringLiteral("saldo")).asFloat();
}

namespace {

QString legendaDoMes(const QDate &primeiro, int anoDeReferencia)
{
    const QString mes = profu::mesesMaiusculos().at(primeiro.month() - 1);
    return primeiro.year() == anoDeReferencia ? mes : mes + QLatin1Char('/') + QString::number(primeiro.year());
}

// The first and the last month after `depois` and before `antes` that have
// entries (two index lookups a table, however many entries lie between).
QList<QDate> mesesComLancamentos(db::Connection &conn, const QDate &depois, const QDate &antes)
{
    QStringList partes;
    for (const char *t : tabelas)
        partes << QStringLiteral("SELECT MIN(data) AS primeiro, MAX(data) AS ultimo FROM %1 WHERE data > :depois AND data < :antes")
                      .arg(QLatin1String(t));
    const db::Result r = conn.query(QStringLiteral("SELECT MIN(primeiro), MAX(ultimo) FROM (%1) AS m").arg(partes.join(QStringLiteral(" UNION ALL "))),
                                    {{QStringLiteral("depois"), depois.isValid() ? depois : QDate(1000, 1, 1)},
                                     {QStringLiteral("antes"), antes}});
    if (r.rows.empty() || r.rows[0][0].isNull())
        return {};
    const QDate primeiro = r.rows[0][0].toDate();
    const QDate ultimo = r.rows[0][1].toDate();
    QList<QDate> meses{QDate(primeiro.year(), primeiro.month(), 1)};
    if (ultimo.year() != primeiro.year() || ultimo.month() != primeiro.month())
        meses << QDate(ultimo.year(), ultimo.month(), 1);
    return meses;
}

} // namespace

QString avisoProvisorio(const Processamento &p)
{
    if (p.mesesAbertos.isEmpty())
        return {};
    if (p.mesesAbertos.size() == 1)
        return p.mesesAbertos.front() + QStringLiteral(" ainda aberto: saldo provisório");
    return p.mesesAbertos.front() + QStringLiteral(" a ") + p.mesesAbertos.back() + QStringLiteral(" ainda abertos: saldo provisório");
}

Processamento processa(db::Dataset *listagem, db::Dataset *balancetes, int ano, int mes,
                       const QString &legendaMesAnterior)
{
    Processamento p;
    p.ano = ano;
    p.mes = mes;
    listagem->disableControls();
    try {
        listagem->cancelUpdates();
        listagem->close();
        listagem->sql() = sqlListagem(ano, mes);
        listagem->open();
        if (listagem->isEmpty()) {
            listagem->enableControls();
            return p;
        }
        p.vazio = false;
        const profu::TDatas anterior = profu::dataAnteriorAtual(mes, ano);
        const QDate inicio = mes == 13 ? QDate(ano, 1, 1) : primeiroDia(ano, mes);
        p.saldoAnterior = saldoTransportado(balancetes, inicio, &p.mesTransportado);
        // The line names the month the balance really comes from; months after
        // it with entries of their own make it provisional.
        QString legenda = legendaMesAnterior;
        if (p.mesTransportado.isValid() && p.mesTransportado != QDate(anterior.ano, anterior.mesPassado, 1))
            legenda = legendaDoMes(p.mesTransportado, anterior.ano);
        const QDate fimTransportado = p.mesTransportado.isValid()
            ? ultimoDia(p.mesTransportado.year(), p.mesTransportado.month())
            : QDate();
        for (const QDate &m : mesesComLancamentos(*listagem->connection(), fimTransportado, inicio))
            p.mesesAbertos << legendaDoMes(m, ano);

        // The carried balance goes on top, dated the last day before the period.
        listagem->first();
        listagem->insert();
        listagem->field(QStringLiteral("descriminacao"))
            .setValue(QStringLiteral("Saldo do Mês Anterior [ %1 ]").arg(legenda));
        listagem->field(QStringLiteral("saldo")).setValue(p.saldoAnterior);
        listagem->field(QStringLiteral("data")).setValue(ultimoDia(anterior.ano, anterior.mesPassado));
        listagem->post();
        listagem->commitUpdates();

        p.saldo = p.saldoAnterior;
        p.receita = p.saldoAnterior;
        const int receita = listagem->fieldIndex(QStringLiteral("receita"));
        const int despesa = listagem->fieldIndex(QStringLiteral("despesa"));
        const int saldo = listagem->fieldIndex(QStringLiteral("saldo"));
        for (int row = 0; row < listagem->recordCount(); ++row) {
            const double r = listagem->valueAt(row, receita).toDouble();
            const double d = listagem->valueAt(row, despesa).toDouble();
            // Zero, negative and empty amounts count nowhere.
            if (r > 0) {
                p.receita += r;
                p.saldo += r;
            }
            if (d > 0) {
                p.despesa += d;
                p.saldo -= d;
            }
            listagem->setClientValue(row, saldo, p.saldo);
        }
        listagem->first();
        p.cincoPorCento = mes == 13 ? p.receita * 0.05 : (p.receita - p.saldoAnterior) * 0.05;
    } catch (...) {
        listagem->cancelUpdates();
        listagem->enableControls();
        throw;
    }
    listagem->enableControls();
    return p;
}

void travaLivro(db::Connection &conn)
{
    // The database's own lock (it says when the books row is missing): the
    // program's account writes no books row itself.
    conn.execute(QStringLiteral("CALL livro_trava(@ovelio_fechado)"));
}

namespace {

double emCentavos(double v)
{
    return double(centavos(v)) / 100.0;
}

// Two sums of the same entries, added in another order: equal to the cent.
bool mesmaQuantia(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

} // namespace

Fechamento fecha(db::Connection &conn, db::Dataset *listagem, const Processamento &p,
                 const QString &legendaMesAnterior)
{
    Fechamento f;
    const QDate inicio = primeiroDia(p.ano, p.mes);
    const QDate fim = ultimoDia(p.ano, p.mes);

    // What the listing shows, kept to put back if the closing does not happen.
    const int sit = listagem->fieldIndex(QStringLiteral("sit"));
    QVariantList sits;
    for (int r = 0; r < listagem->recordCount(); ++r)
        sits << listagem->valueAt(r, sit);
    auto restaura = [&] {
        listagem->disableControls();
        for (int r = 0; r < listagem->recordCount() && r < sits.size(); ++r)
            listagem->setClientValue(r, sit, sits[r]);
        listagem->enableControls();
    };

    profu::TCaixa caixa;
    bool enviando = false;
    try {
        db::Transaction t(conn);
        // First of all the books row: from here on no money write of any
        // workstation or node can commit until this transaction ends, and the
        // reads below (locking reads) see everything committed before it.
        travaLivro(conn);
        const db::Result fechadoAte = conn.query(
            QStringLiteral("SELECT LAST_DAY(MAX(dtRef)) FROM balancetesmensais LOCK IN SHARE MODE"));
        const QDate fechado = fechadoAte.rows.empty() ? QDate() : fechadoAte.rows[0][0].toDate();
        // Closed through the latest closed month: this one too if it is not later.
        if ((fechado.isValid() && fim <= fechado) || profu::verificaMesAtual(listagem) != QLatin1String("A")) {
            f.resultado = Resultado::JaFechado;
            return f;
        }
        // Every earlier entry closed (not only the previous month's).
        QStringList abertas;
        for (const char *tabela : tabelas)
            abertas << QStringLiteral("(SELECT MAX(data) AS d FROM %1 WHERE sit = 'A' AND data < %2 LOCK IN SHARE MODE)")
                           .arg(QLatin1String(tabela), iso(inicio));
        const db::Result aberta = conn.query(
            QStringLiteral("SELECT MAX(d) FROM (%1) AS abertas").arg(abertas.join(QStringLiteral(" UNION ALL "))));
        const QDate maisRecente = aberta.rows.empty() ? QDate() : aberta.rows[0][0].toDate();
        if (maisRecente.isValid()) {
            const profu::TDatas anterior = profu::dataAnteriorAtual(p.mes, p.ano);
            f.resultado = Resultado::MesAnteriorAberto;
            f.mesAberto = maisRecente.year() == anterior.ano && maisRecente.month() == anterior.mesPassado
                ? legendaMesAnterior
                : profu::mesesMaiusculos().at(maisRecente.month() - 1) + QLatin1Char('/') + QString::number(maisRecente.year());
            return f; // rolled back: nothing was changed
        }
        // The month's entries still add up to what was processed.
        double receitas = 0;
        double despesas = 0;
        for (const char *tabela : tabelas) {
            const db::Result s = conn.query(
                QStringLiteral("SELECT COALESCE(SUM(IF(receita > 0, receita, 0)), 0), COALESCE(SUM(IF(despesa > 0, despesa, 0)), 0) "
                               "FROM %1 WHERE data BETWEEN %2 AND %3 LOCK IN SHARE MODE")
                    .arg(QLatin1String(tabela), iso(inicio), iso(fim)));
            receitas += s.rows[0][0].toDouble();
            despesas += s.rows[0][1].toDouble();
        }
        const db::Result transportado = conn.query(
            QStringLiteral("SELECT saldo FROM balancetesmensais WHERE dtRef < %1 ORDER BY dtRef DESC LIMIT 1 LOCK IN SHARE MODE")
                .arg(iso(inicio)));
        const double saldoAnterior = transportado.rows.empty() ? 0.0 : transportado.rows[0][0].toDouble();

        db::Dataset *q = listagem;
        caixa = profu::fechaMesAtual(q); // marks the listed rows "F" (client copy)
        if (!mesmaQuantia(caixa.receita - caixa.saldoAnterior, receitas) || !mesmaQuantia(caixa.despesa, despesas)
            || !mesmaQuantia(caixa.saldoAnterior, saldoAnterior) || !mesmaQuantia(p.saldoAnterior, saldoAnterior)) {
            restaura();
            f.resultado = Resultado::Mudou;
            return f;
        }
        // The closing row first (the books are then closed through this month),
        // then the month's entries marked closed.
        db::Dataset *linha = dm1->tbBalancetesMensais;
        linha->close();
        linha->open();
        linha->append();
        linha->field(QStringLiteral("receita")).setValue(emCentavos(caixa.receita));
        linha->field(QStringLiteral("despesa")).setValue(emCentavos(caixa.despesa));
        linha->field(QStringLiteral("saldo")).setValue(emCentavos(caixa.saldo));
        linha->field(QStringLiteral("ano")).setValue(p.ano);
        linha->field(QStringLiteral("mes")).setValue(p.mes);
        linha->field(QStringLiteral("dtRef")).setValue(inicio);
        const double cinco = (caixa.receita - caixa.saldoAnterior) * 0.05;
        linha->field(QStringLiteral("MEAN")).setValue(cinco);
        linha->field(QStringLiteral("MEAR")).setValue(cinco);
        try {
            linha->post();
            linha->applyUpdates();
        } catch (...) {
            linha->cancelUpdates();
            linha->close();
            throw;
        }
        linha->commitUpdates();
        linha->close();
        profu::mudaStatusMesSit(dmQ->zqOfertas, inicio, fim, QStringLiteral("F"), QStringLiteral("ofertas"));
        profu::mudaStatusMesSit(dmQ->zqDizimos, inicio, fim, QStringLiteral("F"), QStringLiteral("dizimo"));
        profu::mudaStatusMesSit(dmQ->zqDespesas, inicio, fim, QStringLiteral("F"), QStringLiteral("despesa"));
        enviando = true;
        t.commit();
    } catch (const db::DbError &e) {
        if (e.code() == 1213) {
            // Rolled back for a conflicting write: on a cluster, another node
            // committed a money write (or a close) first. Nothing was closed.
            restaura();
            f.resultado = Resultado::Mudou;
            return f;
        }
        if (enviando && db::isLostSession(e.code())) {
            // The link fell on the commit: the server may have closed the month.
            try {
                const db::Result r = conn.query(
                    QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = :ano AND mes = :mes"),
                    {{QStringLiteral("ano"), p.ano}, {QStringLiteral("mes"), p.mes}});
                if (!r.rows.empty() && r.rows[0][0].toInt() > 0)
                    return f; // it was closed: the listing shows the "F" it now has
            } catch (const db::DbError &again) {
                restaura();
                throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar o fechamento e ainda não se sabe se o "
                                                 "mês foi fechado. Quando o servidor voltar, processe o mês de novo: fechado, "
                                                 "ele aparecerá com \"F\".\r%1")
                                      .arg(again.message()),
                                  again.code(), again.sqlState());
            }
            restaura();
            throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar o fechamento e o mês não foi fechado: "
                                             "nada foi gravado. Processe o mês e feche de novo.\r%1")
                                  .arg(e.message()),
                              e.code(), e.sqlState());
        }
        restaura();
        throw;
    } catch (...) {
        restaura();
        throw;
    }
    return f;
}

} // namespace fechamento
