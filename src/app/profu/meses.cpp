/*
 * Month helpers for the books: month captions and names, the previous month, month lengths, and
 * whether months are open or closed. Closing a month takes two calls. fechaMesAtual adds up the
 * month's dataset and marks its rows "F" in the client copy only; mudaStatusMesSit then writes the
 * new sit to the table over a date range. A date counts as closed when verficaMesFechado reloads
 * balancetesmensais and fechadoAte finds the last day of the latest closing month on or after it.
 * lancamentoEmMesFechado applies that check to a row's stored date.
 */
#include "app/profu/profu.h"

#include "data/dmQry.h"
#include "db/dataset.h"

#include <QComboBox>
#include <QRegularExpression>
#include <algorithm>

namespace profu {

const QStringList &mesesMaiusculos()
{
    static const QStringList captions = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",    "MAIO",
                                         "JUNHO",   "JULHO",     "AGOSTO",   "SETEMBRO", "OUTUBRO",
                                         "NOVEMBRO", "DEZEMBRO", "TODOS"};
    return captions;
}

const QStringList &nomesDosMeses()
{
    static const QStringList names = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                      "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    return names;
}

int retornaMes(const QString &caption)
{
    return int(mesesMaiusculos().indexOf(caption)) + 1; // not found: 0
}

int retornaMes(const QComboBox *cbMes)
{
    return retornaMes(cbMes->currentText());
}

QString qualMesAnterior(const QString &caption)
{
    const int mes = retornaMes(caption);
    if (mes == 0)
        return {};
    if (mes == 1 || mes == 13)
        return mesesMaiusculos().at(11);
    return mesesMaiusculos().at(mes - 2);
}

QString qualMesAnterior(const QComboBox *cbMes)
{
    return qualMesAnterior(cbMes->currentText());
}

QString verificaMesAnterior(db::Dataset *qryMesAnt)
{
    // Starts as "F" and turns "A" at any matching row, but the walk still goes on to the end.
    // Without a "sit" column the result stays "F".
    QString result = QStringLiteral("F");
    qryMesAnt->first();
    const int sit = qryMesAnt->fieldIndex(QStringLiteral("sit"));
    while (!qryMesAnt->eof()) {
        if (sit >= 0 && qryMesAnt->field(sit).asString() == QLatin1String("A"))
            result = QStringLiteral("A");
        qryMesAnt->next();
    }
    return result;
}

QString verificaMesAtual(db::Dataset *qryMesAtual)
{
    return verificaMesAnterior(qryMesAtual);
}

TCaixa fechaMesAtual(db::Dataset *&qryMesAtual)
{
    db::Dataset *q = qryMesAtual;
    TCaixa caixa;
    // Controls stay off during the walk. The catch turns them back on before rethrowing, so a
    // failed read does not leave them disabled.
    q->disableControls();
    try {
        q->first();
        // The first row's saldo is the balance carried in; the month's amounts are added onto it.
        caixa.saldo = q->field(QStringLiteral("saldo")).asFloat();
        caixa.saldoAnterior = caixa.saldo;
        double receitas = 0;
        const int receitaAt = q->fieldIndex(QStringLiteral("receita"));
        const int despesaAt = q->fieldIndex(QStringLiteral("despesa"));
        const int sitAt = q->fieldIndex(QStringLiteral("sit"));
        // Example: carried 100, receitas 50, despesa 30 give saldo 120, receita 150 and despesa
        // 30.
        for (int row = 0; row < q->recordCount(); ++row) {
            const double receita = q->valueAt(row, receitaAt).toDouble();
            const double despesa = q->valueAt(row, despesaAt).toDouble();
            // Zero, negative and empty amounts count nowhere.
            if (receita > 0) {
                receitas += receita;
                caixa.saldo += receita;
            }
            if (despesa > 0) {
                caixa.despesa += despesa;
                caixa.saldo -= despesa;
            }
            // The client-side copy only: the rows themselves are switched by mudaStatusMesSit.
            q->setClientValue(row, sitAt, QStringLiteral("F"));
        }
        q->last();
        q->next(); // left past its last row, as the walk over it leaves it
        // The reported receita includes the carried balance.
        caixa.receita = receitas + caixa.saldoAnterior;
    } catch (...) {
        q->enableControls();
        throw;
    }
    q->enableControls();
    caixa.qry = q;
    return caixa;
}

void mudaStatusMesSit(db::Dataset *&tbl, const QDate &dtInicial, const QDate &dtFinal, const QString &sit,
                      const QString &tabela)
{
    // The table name cannot be a bound parameter, so it is spliced into the SQL text. It must
    // match this identifier pattern first. sit goes in through the connection's literal quoting,
    // and the dates go in as parameters.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!name.match(tabela).hasMatch())
        throw db::DbError(QStringLiteral("Tabela inválida: %1").arg(tabela));
    db::Dataset *q = tbl;
    q->close();
    q->sql().clear();
    q->sql() << QStringLiteral("UPDATE ") + tabela
             << QStringLiteral("SET sit= ") + q->connection()->literal(sit) + QStringLiteral(" ")
             << QStringLiteral("WHERE data BETWEEN :dataInicial and :dataFinal");
    q->setParam(QStringLiteral("dataInicial"), dtInicial);
    q->setParam(QStringLiteral("dataFinal"), dtFinal);
    q->execSql();
    q->applyUpdates();
}

TDatas dataAnteriorAtual(int mes, int ano)
{
    TDatas d;
    if (mes == 1 || mes == 13) {
        d.ano = ano - 1;
        d.mesPassado = 12;
    } else {
        d.ano = ano;
        d.mesPassado = mes - 1;
    }
    return d;
}

int ultimoDiaMes(int mes, int ano)
{
    switch (mes) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: {
        // The Gregorian rule, as the date check has it: 2100 is not a leap year.
        const bool leap = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
        return leap ? 29 : 28;
    }
    // Any month outside 1 to 12 yields 0.
    default: return 0;
    }
}

TDatas mesEstaFechado(const QDate &data)
{
    TDatas d;
    d.ano = data.year();
    d.mes = data.month();
    return d;
}

bool verficaMesFechado(const QDate &dataLancamento, db::Dataset *query)
{
    query->close();
    query->sql().clear();
    query->sql() << QStringLiteral("select * from balancetesmensais");
    query->open();
    // The books are closed through the last day of the latest closed month: a
    // month left without a closing row before it (it had no entries) is closed too.
    const QDate fechado = fechadoAte(query);
    return fechado.isValid() && dataLancamento.isValid() && dataLancamento <= fechado;
}

QDate fechadoAte(db::Dataset *balancetes)
{
    const int ano = balancetes->fieldIndex(QStringLiteral("ano"));
    const int mes = balancetes->fieldIndex(QStringLiteral("mes"));
    // Months are packed as one number: March 2023 is 2023 * 12 + 2 = 24278. Unpacking gives 24278
    // / 12 = 2023 and 24278 % 12 + 1 = 3, so the result is 2023-03-31. A result of 0 means no
    // usable row.
    int ultimo = 0; // year * 12 + month - 1 of the latest closing row
    for (int row = 0; row < balancetes->recordCount(); ++row) {
        const QVariant a = balancetes->valueAt(row, ano);
        const QVariant m = balancetes->valueAt(row, mes);
        // Rows with a null year or month, or a month outside 1 to 12, are skipped.
        if (a.isNull() || m.isNull() || m.toInt() < 1 || m.toInt() > 12)
            continue;
        ultimo = std::max(ultimo, a.toInt() * 12 + m.toInt() - 1);
    }
    if (ultimo == 0)
        return {};
    const int a = ultimo / 12;
    const int m = ultimo % 12 + 1;
    return QDate(a, m, ultimoDiaMes(m, a));
}

QString mensagemMesFechado()
{
    return QStringLiteral("Mês está FECHADO p/ essa Data!!\rAltere a Data ou Cancele a Operação!");
}

bool lancamentoEmMesFechado(db::Dataset *entries)
{
    // A closed or empty dataset returns false without touching the balancetes query.
    if (!entries->active() || entries->isEmpty())
        return false;
    const QDate stored = entries->field(QStringLiteral("data")).asDate();
    // Uses the shared zqBalancetesMensais query, which verficaMesFechado closes and reopens.
    return stored.isValid() && verficaMesFechado(stored, dmQ->zqBalancetesMensais);
}

QString NomedoMes(const QDate &dData)
{
    if (!dData.isValid())
        return {};
    // Months 1 to 12 map to indexes 0 to 11.
    return nomesDosMeses().value(dData.month() - 1);
}

} // namespace profu
