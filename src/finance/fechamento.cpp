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
        sql << QStringLiteral("SELECT descriminacao, receita, despesa, saldo, %1.data as data, sit").arg(tabela)
            << QStringLiteral("FROM %1 %2").arg(tabela, periodo);
    }
    sql << QStringLiteral("order by data");
    return sql;
}

double saldoTransportado(db::Dataset *balancetes, const QDate &inicio)
{
    balancetes->close();
    balancetes->sql().clear();
    balancetes->unprepare();
    balancetes->sql() << QStringLiteral("SELECT * FROM balancetesmensais ")
                      << QStringLiteral("WHERE dtRef < :pDtRef ORDER BY dtRef DESC LIMIT 1");
    balancetes->setParam(QStringLiteral("pDtRef"), inicio);
    balancetes->prepare();
    balancetes->open();
    return balancetes->isEmpty() ? 0.0 : balancetes->field(QStringLiteral("saldo")).asFloat();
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
        p.saldoAnterior = saldoTransportado(balancetes, mes == 13 ? QDate(ano, 1, 1) : primeiroDia(ano, mes));

        // The carried balance goes on top, dated the last day before the period.
        listagem->first();
        listagem->insert();
        listagem->field(QStringLiteral("descriminacao"))
            .setValue(QStringLiteral("Saldo do Mês Anterior [ %1 ]").arg(legendaMesAnterior));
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

    db::Transaction t(conn);
    // Every earlier entry closed (not only the previous month's).
    QStringList abertas;
    for (const char *tabela : tabelas)
        abertas << QStringLiteral("SELECT MAX(data) AS d FROM %1 WHERE sit = 'A' AND data < %2")
                       .arg(QLatin1String(tabela), iso(inicio));
    const db::Result aberta = conn.query(QStringLiteral("SELECT MAX(d) FROM (%1) AS abertas").arg(abertas.join(QStringLiteral(" UNION ALL "))));
    const QDate maisRecente = aberta.rows.empty() ? QDate() : aberta.rows[0][0].toDate();
    if (maisRecente.isValid()) {
        const profu::TDatas anterior = profu::dataAnteriorAtual(p.mes, p.ano);
        f.resultado = Resultado::MesAnteriorAberto;
        f.mesAberto = maisRecente.year() == anterior.ano && maisRecente.month() == anterior.mesPassado
            ? legendaMesAnterior
            : profu::mesesMaiusculos().at(maisRecente.month() - 1) + QLatin1Char('/') + QString::number(maisRecente.year());
        return f; // rolled back: nothing was changed
    }
    // Not closed yet: by the listing, and by the closing rows (another workstation may have just closed it).
    const db::Result fechado = conn.query(
        QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = %1 AND mes = %2 FOR UPDATE").arg(p.ano).arg(p.mes));
    if (profu::verificaMesAtual(listagem) != QLatin1String("A") || fechado.rows[0][0].toInt() > 0) {
        f.resultado = Resultado::JaFechado;
        return f;
    }
    // The month's entries, locked, still add up to what was processed.
    double receitas = 0;
    double despesas = 0;
    for (const char *tabela : tabelas) {
        const db::Result s = conn.query(
            QStringLiteral("SELECT COALESCE(SUM(IF(receita > 0, receita, 0)), 0), COALESCE(SUM(IF(despesa > 0, despesa, 0)), 0) "
                           "FROM %1 WHERE data BETWEEN %2 AND %3 FOR UPDATE")
                .arg(QLatin1String(tabela), iso(inicio), iso(fim)));
        receitas += s.rows[0][0].toDouble();
        despesas += s.rows[0][1].toDouble();
    }
    const db::Result transportado = conn.query(
        QStringLiteral("SELECT saldo FROM balancetesmensais WHERE dtRef < %1 ORDER BY dtRef DESC LIMIT 1 FOR UPDATE").arg(iso(inicio)));
    const double saldoAnterior = transportado.rows.empty() ? 0.0 : transportado.rows[0][0].toDouble();

    db::Dataset *q = listagem;
    const profu::TCaixa caixa = profu::fechaMesAtual(q); // marks the listed rows "F" (client copy)
    if (centavos(caixa.receita - caixa.saldoAnterior) != centavos(receitas) || centavos(caixa.despesa) != centavos(despesas)
        || centavos(caixa.saldoAnterior) != centavos(saldoAnterior) || centavos(p.saldoAnterior) != centavos(saldoAnterior)) {
        restaura();
        f.resultado = Resultado::Mudou;
        return f;
    }
    try {
        profu::mudaStatusMesSit(dmQ->zqOfertas, inicio, fim, QStringLiteral("F"), QStringLiteral("ofertas"));
        profu::mudaStatusMesSit(dmQ->zqDizimos, inicio, fim, QStringLiteral("F"), QStringLiteral("dizimo"));
        profu::mudaStatusMesSit(dmQ->zqDespesas, inicio, fim, QStringLiteral("F"), QStringLiteral("despesa"));
        db::Dataset *linha = dm1->tbBalancetesMensais;
        linha->close();
        linha->open();
        linha->append();
        linha->field(QStringLiteral("receita")).setValue(caixa.receita);
        linha->field(QStringLiteral("despesa")).setValue(caixa.despesa);
        linha->field(QStringLiteral("saldo")).setValue(caixa.saldo);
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
        t.commit();
    } catch (...) {
        restaura();
        throw;
    }
    return f;
}

} // namespace fechamento
