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
    QStringList sql;
    for (const char *t : tabelas) {
        const QString tabela = QString::fromLatin1(t);
        // The member's name beside a tithe's stored description, in the same statement.
        const bool dizimo = tabela == QLatin1String("dizimo");
        sql << QStringLiteral("SELECT %1.descriminacao, %2 AS membro, %1.receita, %1.despesa, %1.saldo, %1.data as data, %1.sit, "
                              "ct.nome AS conta, fu.nome AS fundo, fp.nome AS forma, %1.cod_conta AS cod_conta, "
                              "%1.cod_fundo AS cod_fundo, %1.cod_forma AS cod_forma, ROUND(%1.receita * 100) AS centavos_receita, "
                              "ROUND(%1.despesa * 100) AS centavos_despesa")
                   .arg(tabela, dizimo ? QStringLiteral("membros.nomec") : QStringLiteral("NULL"))
            << QStringLiteral("FROM %1 %2LEFT JOIN conta ct ON ct.cod_conta = %1.cod_conta LEFT JOIN fundo fu ON fu.cod_fundo = "
                              "%1.cod_fundo LEFT JOIN forma_pagamento fp ON fp.cod_forma = %1.cod_forma "
                              "WHERE %1.data BETWEEN %3 AND %4")
                   .arg(tabela,
                        dizimo ? QStringLiteral("LEFT JOIN membros ON membros.cod_mem = dizimo.cod_mem ") : QString(),
                        iso(inicio), iso(fim))
            << QStringLiteral("union all");
    }
    // A transfer moves money between the church's own accounts: a line of
    // the listing, in no total.
    sql << QStringLiteral("SELECT LEFT(CONCAT('TRANSFERÊNCIA ', o.nome, ' > ', d.nome, IF(t.descriminacao IS NULL, '', "
                          "CONCAT(': ', t.descriminacao))), 80), NULL, NULL, NULL, NULL, t.data, t.sit, "
                          "CONCAT(o.nome, ' > ', d.nome), NULL, NULL, t.conta_origem, t.conta_destino, NULL, ROUND(t.valor * 100), NULL")
        << QStringLiteral("FROM transferencia t JOIN conta o ON o.cod_conta = t.conta_origem JOIN conta d ON d.cod_conta = "
                          "t.conta_destino WHERE t.data BETWEEN %1 AND %2")
               .arg(iso(inicio), iso(fim));
    sql << QStringLiteral("order by data");
    return sql;
}

namespace {

QString legendaDoMes(const QDate &primeiro, int anoDeReferencia)
{
    const QString mes = profu::mesesMaiusculos().at(primeiro.month() - 1);
    return primeiro.year() == anoDeReferencia ? mes : mes + QLatin1Char('/') + QString::number(primeiro.year());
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
        // A month without entries is processed too: it has its carried balance
        // and closes with no movement.
        p.vazio = listagem->isEmpty();
        const profu::TDatas anterior = profu::dataAnteriorAtual(mes, ano);
        // The period's sums come from the rows just read (in cents as the
        // server rounds them); the server sums only what lies before.
        p.apuracao = tesouraria::apura(*listagem->connection(), ano, mes, [listagem](const auto &soma) {
            const int conta = listagem->columnIndex(QStringLiteral("cod_conta"));
            const int fundo = listagem->columnIndex(QStringLiteral("cod_fundo"));
            const int forma = listagem->columnIndex(QStringLiteral("cod_forma"));
            const int receita = listagem->columnIndex(QStringLiteral("centavos_receita"));
            const int despesa = listagem->columnIndex(QStringLiteral("centavos_despesa"));
            const int data = listagem->fieldIndex(QStringLiteral("data"));
            for (int row = 0; row < listagem->recordCount(); ++row) {
                tesouraria::Movimento m;
                m.transferencia = listagem->isNullAt(row, forma); // a transfer has no method
                m.conta = int(listagem->numberAt(row, conta));
                m.fundo = int(listagem->numberAt(row, fundo));
                m.forma = int(listagem->numberAt(row, forma));
                m.mes = listagem->dateAt(row, data).month();
                m.receita = std::llround(listagem->numberAt(row, receita));
                m.despesa = std::llround(listagem->numberAt(row, despesa));
                soma(m);
            }
        });
        p.mesTransportado = p.apuracao.mesTransportado;
        p.saldoAnterior = tesouraria::reais(p.apuracao.anterior);
        Q_UNUSED(balancetes);
        // The line names the month the balance really comes from; months after
        // it with entries of their own make it provisional.
        QString legenda = legendaMesAnterior;
        if (p.mesTransportado.isValid() && p.mesTransportado != QDate(anterior.ano, anterior.mesPassado, 1))
            legenda = legendaDoMes(p.mesTransportado, anterior.ano);
        if (p.apuracao.primeiroAberto.isValid()) {
            const QDate primeiro(p.apuracao.primeiroAberto.year(), p.apuracao.primeiroAberto.month(), 1);
            const QDate ultimo(p.apuracao.ultimoAberto.year(), p.apuracao.ultimoAberto.month(), 1);
            p.mesesAbertos << legendaDoMes(primeiro, ano);
            if (ultimo != primeiro)
                p.mesesAbertos << legendaDoMes(ultimo, ano);
        }

        // The carried balance goes on top, dated the last day before the period.
        listagem->first();
        listagem->insert();
        // Months still open before the period make it provisional, and the
        // line says so, up to which day and which months.
        const QDate vespera = ultimoDia(anterior.ano, anterior.mesPassado);
        const QString linha = p.mesesAbertos.isEmpty()
            ? QStringLiteral("Saldo do Mês Anterior [ %1 ]").arg(legenda)
            : QStringLiteral("Saldo provisório até %1 (%2)")
                  .arg(vespera.toString(QStringLiteral("dd/MM/yyyy")),
                       p.mesesAbertos.size() == 1 ? p.mesesAbertos.front() + QStringLiteral(" aberto")
                                                  : p.mesesAbertos.front() + QStringLiteral(" a ") + p.mesesAbertos.back()
                               + QStringLiteral(" abertos"));
        listagem->field(QStringLiteral("descriminacao")).setValue(linha);
        listagem->field(QStringLiteral("saldo")).setValue(p.saldoAnterior);
        listagem->field(QStringLiteral("data")).setValue(vespera);
        listagem->post();
        listagem->commitUpdates();

        // The running balance, in cents; a reversal counts with its sign.
        tesouraria::Centavos saldo = p.apuracao.anterior;
        const int receita = listagem->fieldIndex(QStringLiteral("receita"));
        const int despesa = listagem->fieldIndex(QStringLiteral("despesa"));
        const int saldoAt = listagem->fieldIndex(QStringLiteral("saldo"));
        for (int row = 1; row < listagem->recordCount(); ++row) {
            saldo += tesouraria::centavos(listagem->numberAt(row, receita)) - tesouraria::centavos(listagem->numberAt(row, despesa));
            listagem->setClientValue(row, saldoAt, tesouraria::reais(saldo));
        }
        listagem->first();
        p.receita = tesouraria::reais(p.apuracao.anterior + p.apuracao.receita);
        p.despesa = tesouraria::reais(p.apuracao.despesa);
        p.saldo = tesouraria::reais(p.apuracao.saldo());
        // The share on the receipts of the funds that owe it, each month's
        // rounded to the cent; the year's is the sum of its months'.
        p.cincoPorCento = tesouraria::reais(p.apuracao.parte);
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


// The closing row's detail, account by account and fund by fund: those that
// had anything in the month, and the active ones.
void gravaDetalhe(db::Connection &conn, qint64 codBalMen, const tesouraria::Apuracao &a)
{
    QStringList contas, fundos;
    db::Params params{{QStringLiteral("cod"), codBalMen}};
    int n = 0;
    auto valor = [&](tesouraria::Centavos c) {
        const QString nome = QStringLiteral("v%1").arg(n++);
        params.insert(nome, tesouraria::decimal(c));
        return QLatin1Char(':') + nome;
    };
    for (const tesouraria::Linha &l : a.contas) {
        if (!l.ativa && l.anterior == 0 && l.receita == 0 && l.despesa == 0 && l.entradas == 0 && l.saidas == 0)
            continue;
        contas << QStringLiteral("(:cod, %1, %2, %3, %4, %5, %6, %7)")
                      .arg(l.cod)
                      .arg(valor(l.anterior), valor(l.receita), valor(l.despesa), valor(l.entradas), valor(l.saidas),
                           valor(l.saldo()));
    }
    for (const tesouraria::Linha &l : a.fundos) {
        if (!l.ativa && l.anterior == 0 && l.receita == 0 && l.despesa == 0)
            continue;
        fundos << QStringLiteral("(:cod, %1, %2, %3, %4, %5)")
                      .arg(l.cod)
                      .arg(valor(l.anterior), valor(l.receita), valor(l.despesa), valor(l.saldo()));
    }
    if (!contas.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO balancete_conta (codBalMen, cod_conta, saldo_anterior, receita, despesa, "
                                    "entradas, saidas, saldo) VALUES %1")
                         .arg(contas.join(QStringLiteral(", "))),
                     params);
    if (!fundos.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO balancete_fundo (codBalMen, cod_fundo, saldo_anterior, receita, despesa, saldo) "
                                    "VALUES %1")
                         .arg(fundos.join(QStringLiteral(", "))),
                     params);
}

} // namespace

Fechamento fecha(db::Connection &conn, db::Dataset *listagem, const Processamento &p,
                 const QString &legendaMesAnterior, const QList<std::pair<int, QString>> &ressalvas)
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

    // A month closes after its last day (the server's clock decides too).
    if (fim >= QDate::currentDate()) {
        f.resultado = Resultado::NaoTerminou;
        return f;
    }
    bool enviando = false;
    try {
        db::Transaction t(conn);
        // First of all the books row: from here on no money write of any
        // workstation or node can commit until this transaction ends, and the
        // reads below see everything committed before it.
        travaLivro(conn);
        const db::Result fechadoAte = conn.query(
            QStringLiteral("SELECT LAST_DAY(MAX(dtRef)) FROM balancetesmensais LOCK IN SHARE MODE"));
        const QDate fechado = fechadoAte.rows.empty() ? QDate() : fechadoAte.rows[0][0].toDate();
        // Closed through the latest closed month: this one too if it is not later.
        if (fechado.isValid() && fim <= fechado) {
            f.resultado = Resultado::JaFechado;
            return f;
        }
        // Every earlier entry closed (not only the previous month's).
        QStringList abertas;
        for (const char *tabela : {"ofertas", "dizimo", "despesa", "transferencia"})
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
        // Every account and fund still what was processed, to the cent.
        const tesouraria::Apuracao a = tesouraria::apura(conn, p.ano, p.mes);
        if (!(a == p.apuracao)) {
            f.resultado = Resultado::Mudou;
            return f;
        }
        db::Dataset *q = listagem;
        profu::fechaMesAtual(q); // marks the listed rows "F" (client copy)

        // The closing row first (the books are then closed through this month),
        // its detail, then the month's entries marked closed.
        conn.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR, "
                                    "saldoAnterior) VALUES (:mes, :ano, :receita, :despesa, :saldo, :dtRef, :parte, :parte, "
                                    ":anterior)"),
                     {{QStringLiteral("mes"), p.mes},
                      {QStringLiteral("ano"), p.ano},
                      {QStringLiteral("receita"), tesouraria::decimal(a.anterior + a.receita)},
                      {QStringLiteral("despesa"), tesouraria::decimal(a.despesa)},
                      {QStringLiteral("saldo"), tesouraria::decimal(a.saldo())},
                      {QStringLiteral("dtRef"), inicio},
                      {QStringLiteral("parte"), tesouraria::decimal(a.parte)},
                      {QStringLiteral("anterior"), tesouraria::decimal(a.anterior)}});
        const quint64 codBalMen = conn.lastInsertId();
        gravaDetalhe(conn, codBalMen, a);
        for (const auto &[conta, motivo] : ressalvas)
            conn.execute(QStringLiteral("INSERT INTO balancete_ressalva (codBalMen, cod_conta, motivo) VALUES (:b, :c, :m)"),
                         {{QStringLiteral("b"), codBalMen}, {QStringLiteral("c"), conta}, {QStringLiteral("m"), motivo.left(255)}});
        profu::mudaStatusMesSit(dmQ->zqOfertas, inicio, fim, QStringLiteral("F"), QStringLiteral("ofertas"));
        profu::mudaStatusMesSit(dmQ->zqDizimos, inicio, fim, QStringLiteral("F"), QStringLiteral("dizimo"));
        profu::mudaStatusMesSit(dmQ->zqDespesas, inicio, fim, QStringLiteral("F"), QStringLiteral("despesa"));
        conn.execute(QStringLiteral("UPDATE transferencia SET sit = 'F' WHERE data BETWEEN :inicio AND :fim"),
                     {{QStringLiteral("inicio"), inicio}, {QStringLiteral("fim"), fim}});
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
                // Not known: neither closed nor open is shown.
                f.resultado = Resultado::Incerto;
                f.mensagem = QStringLiteral("A conexão com o servidor caiu ao gravar o fechamento e ainda não se sabe se o "
                                            "mês foi fechado. Quando o servidor voltar, processe o mês de novo: fechado, "
                                            "ele aparecerá com \"F\".\r%1")
                                 .arg(again.message());
                return f;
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
