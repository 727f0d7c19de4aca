/*
 * Works out the treasury's figures in whole cents from the database: amount conversions, the
 * closed-month test, the next-key subquery, each account's and fund's balance over a period, a
 * fund's statement, and the code lists. apura and saldosAte both go through apuraPeriodo. It sends
 * sqlCadastros (accounts, funds, methods and the latest closing before the period), then
 * sqlMovimento (grouped entries and transfers since that closing). Its soma lambda folds each
 * group, and any entries a caller passes through Periodo, into the Linha lists. extratoFundo calls
 * saldosAte for the day before and the last day, then lists the fund's entries between them.
 */
#include "treasury/tesouraria.h"

#include "db/connection.h"
#include "db/dataset.h"

#include <QHash>

#include <cmath>

namespace tesouraria {

Centavos inteiros(const QVariant &valor)
{
    // The server has already summed whole cents, so llround only strips the double's noise:
    // 12345.0000001 gives 12345.
    return valor.isNull() ? 0 : std::llround(valor.toDouble());
}

Centavos centavos(double reais)
{
    // llround rounds half away from zero on the product, so 2.5 reais gives 250 and -0.125 gives
    // -13; a double stored just below a half cent rounds down.
    return std::llround(reais * 100.0);
}

Centavos centavos(const QVariant &valor)
{
    if (valor.isNull())
        return 0;
    // A decimal's text is exact: read its digits, not a double.
    if (valor.typeId() == QMetaType::QString || valor.typeId() == QMetaType::QByteArray) {
        // The text is trimmed first, so padding around the digits does not spoil the parse.
        const QString t = valor.toString().trimmed();
        const qsizetype ponto = t.indexOf(u'.');
        if (ponto < 0)
            return t.toLongLong() * 100;
        // The sign is read apart from the digits because "-0" read as a number loses it: "-0.50"
        // must still give -50.
        const bool negativo = t.startsWith(u'-');
        // Only three decimals are kept, padded with zeros: "7.5" becomes "500", and any digits
        // after the third are dropped.
        QString fracao = t.mid(ponto + 1).left(3);
        while (fracao.size() < 3)
            fracao += u'0';
        const qint64 inteiro = t.left(ponto).remove(u'-').toLongLong();
        const int milesimos = fracao.toInt();
        // The third decimal rounds the magnitude half up, which is away from zero once the sign is
        // put back. "-12.345" gives 1200 + (345 + 5) / 10 = 1235, returned as -1235.
        const qint64 c = inteiro * 100 + (milesimos + 5) / 10;
        return negativo ? -c : c;
    }
    // Numeric variants take the double path.
    return centavos(valor.toDouble());
}

double reais(Centavos c)
{
    return double(c) / 100.0;
}

QString dinheiro(Centavos c)
{
    // Goes through reais, so the formatting works on a double of the amount.
    return db::formatMoney(reais(c));
}

QString decimal(Centavos c)
{
    // Works on the magnitude and adds the sign afterwards, because % on a negative gives a
    // negative remainder. -5 gives "0.05", then "-0.05"; 123450 gives "1234.50".
    const QString s = QStringLiteral("%1.%2").arg(std::abs(c) / 100).arg(std::abs(c) % 100, 2, 10, QLatin1Char('0'));
    return c < 0 ? QLatin1Char('-') + s : s;
}

QString mensagemValorGrande()
{
    return QStringLiteral("Valor acima do que os livros comportam (até R$ 999.999.999.999,99).");
}

Centavos cincoPorCento(Centavos base)
{
    // 5 % of n cents is n/20 cents; a remainder of 10/20 or more rounds away from zero.
    const Centavos q = base / 20;
    // Division truncates toward zero, and the remainder takes the base's sign, so each sign needs
    // its own test.
    const Centavos r = base % 20;
    // 1230 cents: q = 61, r = 10, so the share is 62 (61.5 rounded up); 1229 gives r = 9 and stays
    // 61.
    if (r >= 10)
        return q + 1;
    // -1230: q = -61, r = -10, so the share is -62.
    if (r <= -10)
        return q - 1;
    return q;
}

// Linear search that returns the first account with the code, or nullptr. The pointer points into
// contas.
const Linha *Apuracao::conta(int cod) const
{
    for (const Linha &l : contas)
        if (l.cod == cod)
            return &l;
    return nullptr;
}

const Linha *Apuracao::fundo(int cod) const
{
    for (const Linha &l : fundos)
        if (l.cod == cod)
            return &l;
    return nullptr;
}

// The next key of an entries' table (the names are the program's own, never typed).
QString sqlProximaChave(const QString &tabela)
{
    // Only these three tables are known. Any other name throws before the name is spliced into
    // SQL.
    static const QHash<QString, QString> chaves{{QStringLiteral("dizimo"), QStringLiteral("cod_diz")},
                                                {QStringLiteral("ofertas"), QStringLiteral("cod_oferta")},
                                                {QStringLiteral("despesa"), QStringLiteral("cod_desp")}};
    const auto it = chaves.constFind(tabela);
    if (it == chaves.cend())
        throw db::DbError(QStringLiteral("tabela de lançamentos desconhecida: %1").arg(tabela));
    // COALESCE makes an empty table propose key 1.
    return QStringLiteral("(SELECT COALESCE(MAX(%1), 0) + 1 FROM %2)").arg(it.value(), tabela);
}

QString sqlMesFechado()
{
    // True when :d is on or before the last day of the latest closed month. With no closing rows
    // MAX is NULL and so is the comparison.
    return QStringLiteral("(SELECT LAST_DAY(MAX(dtRef)) FROM balancetesmensais) >= :d");
}

bool mesFechado(db::Connection &conn, const QDate &dia)
{
    const db::Result r = conn.query(QStringLiteral("SELECT ") + sqlMesFechado(), {{QStringLiteral("d"), dia}});
    // A NULL comparison reads as 0, so a day with no closed month before it is open.
    return !r.rows.empty() && r.rows[0][0].toInt() == 1;
}

namespace {

// Fund code and account code that take the whole closing balance when the closing row has no
// per-account or per-fund detail.
constexpr int geral = 1;
constexpr int caixa = 1;

// Two statements. The first: the accounts, funds and methods, the latest
// closing row before the period and its detail.
QString sqlCadastros(const QString &proximaChaveDe = {})
{
    // Latest closing strictly before :ini. With none, "= NULL" matches nothing, so no B, BC or BF
    // rows come back.
    const QString ultimo = QStringLiteral("(SELECT codBalMen FROM balancetesmensais WHERE dtRef < :ini ORDER BY dtRef DESC LIMIT 1)");
    // Every branch has the same seven columns (tag, code, extra, active, cents, name, date), and
    // apuraPeriodo dispatches on the tag. Amounts are rounded to cents on the server.
    return QStringLiteral(
               "SELECT 'C' AS k, cod_conta AS a, 0 AS b, ativa AS x, ROUND(saldo_inicial * 100) AS v, nome AS n, "
               "data_inicial AS dt FROM conta "
               "UNION ALL SELECT 'F', cod_fundo, repassa, ativo, ROUND(saldo_inicial * 100), nome, data_inicial FROM fundo "
               "UNION ALL SELECT 'P', cod_forma, COALESCE(cod_conta, 0), 1, 0, nome, NULL FROM forma_pagamento "
               "UNION ALL SELECT 'B', codBalMen, 0, 0, ROUND(saldo * 100), NULL, dtRef FROM balancetesmensais WHERE codBalMen = %1 "
               "UNION ALL SELECT 'BC', cod_conta, 0, 0, ROUND(saldo * 100), NULL, NULL FROM balancete_conta WHERE codBalMen = %1 "
               "UNION ALL SELECT 'BF', cod_fundo, 0, 0, ROUND(saldo * 100), NULL, NULL FROM balancete_fundo WHERE codBalMen = %1")
               .arg(ultimo)
        + (proximaChaveDe.isEmpty() ? QString()
                                    : QStringLiteral(" UNION ALL SELECT 'K', %1, 0, 0, 0, NULL, NULL").arg(sqlProximaChave(proximaChaveDe)));
}

// The second: the entries and transfers from the day after that closed
// month to the period's end, grouped (the days as plain values: the index
// on the date takes both bounds), with the first and last day of each group.
QString sqlMovimento()
{
    // Each entries' table has the same six columns. :depois is an exclusive bound and :fim an
    // inclusive one.
    QStringList partes;
    for (const char *t : {"dizimo", "ofertas", "despesa"})
        partes << QStringLiteral("SELECT cod_conta, cod_fundo, cod_forma, data, receita, despesa FROM %1 WHERE data > :depois "
                                 "AND data <= :fim")
                      .arg(QLatin1String(t));
    // Groups by account, fund, method, before-:ini flag and month number. For a transfer, b holds
    // the destination account, and v1 holds the amount.
    return QStringLiteral(
               "SELECT 'L' AS k, cod_conta AS a, cod_fundo AS b, cod_forma AS c, data < :ini AS antes, MONTH(data) AS m, "
               "SUM(ROUND(receita * 100)) AS v1, SUM(ROUND(despesa * 100)) AS v2, MIN(data) AS d1, MAX(data) AS d2 "
               "FROM (%1) AS l GROUP BY cod_conta, cod_fundo, cod_forma, data < :ini, MONTH(data) "
               "UNION ALL SELECT 'T', conta_origem, conta_destino, 0, data < :ini, MONTH(data), SUM(ROUND(valor * 100)), 0, "
               "MIN(data), MAX(data) FROM transferencia WHERE data > :depois AND data <= :fim "
               "GROUP BY conta_origem, conta_destino, data < :ini, MONTH(data)")
        .arg(partes.join(QStringLiteral(" UNION ALL ")));
}

// Builds the Apuracao for inicio..fim. Opening values come from the latest closing row, then
// opening balances dated after it, then open-month entries before the period. The period's own
// entries come from the server, or from periodo when one is given.
Apuracao apuraPeriodo(db::Connection &conn, const QDate &inicio, const QDate &fim, const QString &proximaChaveDe = {},
                      const Periodo &periodo = {})
{
    Apuracao a;
    a.inicio = inicio;
    a.fim = fim;
    const db::Result r = conn.query(sqlCadastros(proximaChaveDe), {{QStringLiteral("ini"), inicio}});

    struct Abertura
    {
        Centavos valor = 0;
        QDate data;
    };
    QHash<int, Abertura> aberturaConta, aberturaFundo;
    QHash<int, bool> repassa;
    QHash<int, Centavos> fechadoConta, fechadoFundo;
    bool temDetalhe = false;
    Centavos saldoFechado = 0;
    // Only receipts of funds whose repassa flag is set go here, keyed by month number.
    QHash<int, Centavos> baseDoMes; // month -> receipts owing the share

    for (const db::Row &row : r.rows) {
        const QString k = row[0].toString();
        const int cod = row[1].toInt();
        if (k == QLatin1String("C")) {
            // Column x is the active flag; column v is the opening balance in cents, and dt is its
            // date.
            a.contas.append({cod, row[5].toString(), row[3].toInt() != 0});
            aberturaConta.insert(cod, {inteiros(row[4]), row[6].toDate()});
        } else if (k == QLatin1String("F")) {
            a.fundos.append({cod, row[5].toString(), row[3].toInt() != 0});
            aberturaFundo.insert(cod, {inteiros(row[4]), row[6].toDate()});
            repassa.insert(cod, row[2].toInt() != 0);
        } else if (k == QLatin1String("P")) {
            a.formas.append({cod, row[5].toString()});
        } else if (k == QLatin1String("B")) {
            // The date of the single B row, when a closing exists.
            a.mesTransportado = row[6].toDate();
            saldoFechado = inteiros(row[4]);
        } else if (k == QLatin1String("BC")) {
            temDetalhe = true;
            fechadoConta.insert(cod, inteiros(row[4]));
        } else if (k == QLatin1String("BF")) {
            fechadoFundo.insert(cod, inteiros(row[4]));
        } else if (k == QLatin1String("K")) {
            a.proximaChave = row[1];
        }
    }
    // Finds a line by code or appends an inactive one named "(cod)", so entries that point to a
    // missing account or fund still count.
    auto linha = [](QList<Linha> &lista, int cod) -> Linha & {
        for (Linha &l : lista)
            if (l.cod == cod)
                return l;
        lista.append({cod, QStringLiteral("(%1)").arg(cod), false});
        return lista.last();
    };

    // Carried from the closed month: its detail, or (a closing row without
    // one) all of it in the cash box and the general fund.
    if (a.mesTransportado.isValid() && !temDetalhe) {
        // Without detail, the whole closing balance goes into both the cash box and the general
        // fund, so accounts and funds carry the same total.
        fechadoConta.insert(caixa, saldoFechado);
        fechadoFundo.insert(geral, saldoFechado);
    }
    for (auto it = fechadoConta.cbegin(); it != fechadoConta.cend(); ++it)
        linha(a.contas, it.key()).anterior += it.value();
    for (auto it = fechadoFundo.cbegin(); it != fechadoFundo.cend(); ++it)
        linha(a.fundos, it.key()).anterior += it.value();

    // Opening balances not yet in a closed month, dated up to the period's end.
    const QDate fimFechado = a.mesTransportado.isValid()
        ? QDate(a.mesTransportado.year(), a.mesTransportado.month(), a.mesTransportado.daysInMonth())
        : QDate();
    auto conta = [&](const Abertura &ab) {
        // An opening counts only when it is nonzero, dated, on or before fim, and after the closed
        // month. A closed month already includes earlier openings.
        return ab.valor != 0 && ab.data.isValid() && ab.data <= fim && (!fimFechado.isValid() || ab.data > fimFechado);
    };
    Centavos aberturasContas = 0, aberturasFundos = 0;
    for (auto it = aberturaConta.cbegin(); it != aberturaConta.cend(); ++it)
        if (conta(it.value())) {
            linha(a.contas, it.key()).anterior += it.value().valor;
            aberturasContas += it.value().valor;
        }
    for (auto it = aberturaFundo.cbegin(); it != aberturaFundo.cend(); ++it)
        if (it.key() != geral && conta(it.value())) {
            linha(a.fundos, it.key()).anterior += it.value().valor;
            aberturasFundos += it.value().valor;
        }
    if (aberturasContas != 0 || aberturasFundos != 0)
        linha(a.fundos, geral).anterior += aberturasContas - aberturasFundos;

    auto soma = [&](const Movimento &m) {
        // Tracks the span of entries in open months before the period, so a caller can show where
        // the provisional balance comes from.
        if (m.antes) { // a month still open before the period
            if (!a.primeiroAberto.isValid() || m.primeiro < a.primeiroAberto)
                a.primeiroAberto = m.primeiro;
            if (!a.ultimoAberto.isValid() || m.ultimo > a.ultimoAberto)
                a.ultimoAberto = m.ultimo;
        }
        if (!m.transferencia) {
            Linha &c = linha(a.contas, m.conta);
            Linha &f = linha(a.fundos, m.fundo);
            // Groups before the period only move the carried balance, on both the account and the
            // fund.
            if (m.antes) { // carried, provisionally
                c.anterior += m.receita - m.despesa;
                f.anterior += m.receita - m.despesa;
                return;
            }
            c.receita += m.receita;
            c.despesa += m.despesa;
            f.receita += m.receita;
            f.despesa += m.despesa;
            bool achou = false;
            // A method missing from the list is appended with its code as its name, so its amounts
            // still show.
            for (PorForma &p : a.formas)
                if (p.cod == m.forma) {
                    p.receita += m.receita;
                    p.despesa += m.despesa;
                    achou = true;
                }
            if (!achou)
                a.formas.append({m.forma, QStringLiteral("(%1)").arg(m.forma), m.receita, m.despesa});
            if (repassa.value(m.fundo))
                baseDoMes[m.mes] += m.receita;
        } else {
            // For a transfer, conta is the origin account and fundo is the destination account.
            Linha &origem = linha(a.contas, m.conta);
            Linha &destino = linha(a.contas, m.fundo);
            if (m.antes) {
                origem.anterior -= m.receita;
                destino.anterior += m.receita;
                return;
            }
            origem.saidas += m.receita;
            destino.entradas += m.receita;
        }
    };
    // The server sums what lies between the closed month and the period's
    // end; given the period's own entries, only what lies before it.
    const QDate ateOnde = periodo ? inicio.addDays(-1) : fim;
    // Without a closing there is no lower bound in practice, so every entry up to ateOnde is
    // summed.
    const QDate depois = fimFechado.isValid() ? fimFechado : QDate(1000, 1, 1);
    // The query is skipped when there is nothing between the two bounds. With periodo and the
    // previous month closed, depois equals inicio - 1, which equals ateOnde.
    if (depois < ateOnde) {
        const db::Result mov = conn.query(sqlMovimento(), {{QStringLiteral("depois"), depois},
                                                          {QStringLiteral("ini"), inicio},
                                                          {QStringLiteral("fim"), ateOnde}});
        for (const db::Row &row : mov.rows) {
            Movimento m;
            m.transferencia = row[0].toString() == QLatin1String("T");
            m.conta = row[1].toInt();
            m.fundo = row[2].toInt();
            m.forma = row[3].toInt();
            m.antes = row[4].toInt() != 0;
            m.mes = row[5].toInt();
            m.receita = inteiros(row[6]);
            m.despesa = inteiros(row[7]);
            m.primeiro = row[8].toDate();
            m.ultimo = row[9].toDate();
            soma(m);
        }
    }
    // Entries the caller hands in keep antes false, so they count as the period's movement.
    if (periodo)
        periodo(soma);
    // Totals come from accounts only; transfers cancel out between accounts, so they do not enter
    // these totals.
    for (const Linha &c : a.contas) {
        a.anterior += c.anterior;
        a.receita += c.receita;
        a.despesa += c.despesa;
    }
    // The share is rounded per month and then summed: two months of 1230 give 62 + 62 = 124, where
    // 5 % of 2460 would give 123.
    for (auto it = baseDoMes.cbegin(); it != baseDoMes.cend(); ++it) {
        a.baseRepasse += it.value();
        a.parte += cincoPorCento(it.value());
    }
    return a;
}

QList<Item> itens(db::Connection &conn, const char *sql)
{
    QList<Item> lista;
    // The third column is a method's account (0 when NULL), and a nonzero fourth column means
    // active.
    for (const db::Row &row : conn.query(QString::fromLatin1(sql)).rows)
        lista.append({row[0].toInt(), row[1].toString(), row[2].toInt(), row[3].toInt() != 0});
    return lista;
}

} // namespace

Apuracao apura(db::Connection &conn, int ano, int mes, const Periodo &periodo)
{
    // Month 13 stands for the whole year, January 1 to December 31.
    if (mes == 13)
        return apuraPeriodo(conn, QDate(ano, 1, 1), QDate(ano, 12, 31), {}, periodo);
    const QDate inicio(ano, mes, 1);
    return apuraPeriodo(conn, inicio, QDate(ano, mes, inicio.daysInMonth()), {}, periodo);
}

Apuracao saldosAte(db::Connection &conn, const QDate &dia, const QString &proximaChaveDe)
{
    // Runs from the first of the day's month to the day, with no periodo, so the server sums
    // everything since the closing.
    return apuraPeriodo(conn, QDate(dia.year(), dia.month(), 1), dia, proximaChaveDe);
}

AntesDeGravar antesDeGravar(db::Connection &conn, const QString &tabela, const QDate &dia)
{
    // sqlProximaChave throws for an unknown table before the query is sent. A SELECT without FROM
    // yields exactly one row, which at(0) reads.
    const db::Row r = conn.query(QStringLiteral("SELECT %1, %2").arg(sqlMesFechado(), sqlProximaChave(tabela)),
                                 {{QStringLiteral("d"), dia}})
                          .rows.at(0);
    return {r[0].toInt() == 1, r[1]};
}

Extrato extratoFundo(db::Connection &conn, int fundo, const QDate &inicio, const QDate &fim)
{
    Extrato e;
    e.fundo = fundo;
    e.inicio = inicio;
    e.fim = fim;
    // Balance at the end of the day before the statement begins.
    const Apuracao antes = saldosAte(conn, inicio.addDays(-1));
    const Apuracao depois = saldosAte(conn, fim);
    // A fund that does not appear keeps 0 as its balance and an empty name.
    if (const Linha *f = antes.fundo(fundo))
        e.anterior = f->saldo();
    if (const Linha *f = depois.fundo(fundo)) {
        e.saldo = f->saldo();
        e.nome = f->nome;
    }
    // Rows are ordered by date, then tithes, offerings and expenses, then key. The amounts are the
    // raw columns, not server-rounded cents.
    const db::Result r = conn.query(
        QStringLiteral("SELECT m.data, m.descricao, c.nome, m.receita, m.despesa FROM ("
                       "SELECT d.data, CONCAT(COALESCE(d.descriminacao, ''), ' - ', COALESCE(mb.nomec, '')) AS descricao, "
                       "d.cod_conta, d.receita, d.despesa, 1 AS o, d.cod_diz AS k FROM dizimo d LEFT JOIN membros mb ON "
                       "mb.cod_mem = d.cod_mem WHERE d.cod_fundo = :f AND d.data BETWEEN :i AND :t "
                       "UNION ALL SELECT data, descriminacao, cod_conta, receita, despesa, 2, cod_oferta FROM ofertas "
                       "WHERE cod_fundo = :f AND data BETWEEN :i AND :t "
                       "UNION ALL SELECT data, CONCAT(COALESCE(descriminacao, ''), ' - ', COALESCE(empresa, '')), cod_conta, "
                       "receita, despesa, 3, cod_desp FROM despesa WHERE cod_fundo = :f AND data BETWEEN :i AND :t) AS m "
                       "LEFT JOIN conta c ON c.cod_conta = m.cod_conta ORDER BY m.data, m.o, m.k"),
        {{QStringLiteral("f"), fundo}, {QStringLiteral("i"), inicio}, {QStringLiteral("t"), fim}});
    Centavos saldo = e.anterior;
    Centavos movimento = 0;
    for (const db::Row &row : r.rows) {
        // Reads through centavos(QVariant), so decimal text converts exactly.
        LinhaExtrato l{row[0].toDate(), row[1].toString(), row[2].toString(), centavos(row[3]), centavos(row[4]), 0};
        movimento += l.receita - l.despesa;
        e.receita += l.receita;
        e.despesa += l.despesa;
        e.linhas.append(l);
    }
    // What neither the balance before nor the entries explain is an opening
    // balance dated in the period: its own line, first.
    const Centavos abertura = e.saldo - e.anterior - movimento;
    if (abertura != 0)
        e.linhas.prepend({inicio, QStringLiteral("SALDO INICIAL DO FUNDO"), QString(), 0, 0, 0});
    for (LinhaExtrato &l : e.linhas) {
        // The prepended line is recognised by its description and zero amounts, and it takes the
        // opening instead of its amounts.
        if (l.descricao == QLatin1String("SALDO INICIAL DO FUNDO") && l.receita == 0 && l.despesa == 0)
            saldo += abertura;
        else
            saldo += l.receita - l.despesa;
        l.saldo = saldo;
    }
    return e;
}

QList<Item> contas(db::Connection &conn)
{
    // Accounts have no default account, so 0 fills that column.
    return itens(conn, "SELECT cod_conta, nome, 0, ativa FROM conta ORDER BY cod_conta");
}

QList<Item> fundos(db::Connection &conn)
{
    return itens(conn, "SELECT cod_fundo, nome, repassa, ativo FROM fundo ORDER BY cod_fundo");
}

QList<Item> formas(db::Connection &conn)
{
    // Methods have no active flag, so every method lists as active; a NULL account becomes 0.
    return itens(conn, "SELECT cod_forma, nome, COALESCE(cod_conta, 0), 1 FROM forma_pagamento ORDER BY cod_forma");
}

} // namespace tesouraria
