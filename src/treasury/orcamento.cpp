/*
 * Builds a year's budget-against-actual figures from the database, saves a year's budget, and
 * spreads a yearly amount over its months. carrega runs one UNION query whose rows are tagged by
 * their first column and folds them into receipt lines by kind and expense lines by category. Each
 * line holds twelve months of budgeted and of actual cents, which the Linha and Ano helpers add
 * up. grava checks every budgeted month before it touches the database, then deletes and rewrites
 * the year's two budget tables inside one transaction. Amounts stay in whole cents throughout, so
 * every sum is exact.
 */
#include "treasury/orcamento.h"

#include "db/connection.h"
#include "db/dberror.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace orcamento {

QString dizimos()
{
    return QStringLiteral("DÍZIMOS");
}

QString outrasReceitas()
{
    return QStringLiteral("OUTRAS RECEITAS");
}

QStringList tiposDeOferta()
{
    // These kinds are upper case because carrega groups offerings by the trimmed, upper-cased kind
    // typed on them, so a kind here matches only when it is spelled the same way.
    return {QStringLiteral("DE CULTO/EBD"), QStringLiteral("P/ MISSÕES"), QStringLiteral("RECEBIDA DE OUTRA IGREJA"),
            QStringLiteral("DO RENDIMENTO CONTA POUPANÇA"), QStringLiteral("DE OUTROS TIPOS")};
}

namespace {

// Adds the first `ate` months, with `ate` clamped to twelve. An `ate` of 0 or less gives 0, and
// the printout relies on that for a future year.
Centavos soma(const Meses &m, int ate = 12)
{
    Centavos s = 0;
    for (int i = 0; i < ate && i < 12; ++i)
        s += m[size_t(i)];
    return s;
}

// Adds the lines month by month, taking either the budgeted or the actual array of each line.
Meses somaLinhas(const QList<Linha> &linhas, bool orcado)
{
    Meses s{};
    for (const Linha &l : linhas)
        for (size_t i = 0; i < 12; ++i)
            s[i] += orcado ? l.orcado[i] : l.realizado[i];
    return s;
}

} // namespace

Centavos Linha::totalOrcado() const
{
    return soma(orcado);
}
Centavos Linha::totalRealizado() const
{
    return soma(realizado);
}
Centavos Linha::orcadoAte(int mes) const
{
    return soma(orcado, mes);
}
Centavos Linha::realizadoAte(int mes) const
{
    return soma(realizado, mes);
}

Meses Ano::receitaRealizada() const
{
    return somaLinhas(receitas, false);
}
Meses Ano::despesaRealizada() const
{
    return somaLinhas(despesas, false);
}
Meses Ano::receitaOrcada() const
{
    return somaLinhas(receitas, true);
}
Meses Ano::despesaOrcada() const
{
    return somaLinhas(despesas, true);
}

Ano carrega(db::Connection &conn, int ano)
{
    // Receipts by kind: tithes, each offering's kind (as typed, upper case),
    // receipts written on the expenses' screen. Expenses by category; those of
    // the receipts' tables (none today, but the books would count them) apart.
    // Reversals are in their month with their sign.
    const QString oferta = QStringLiteral("COALESCE(NULLIF(UPPER(TRIM(culto)), ''), 'OFERTAS')");
    // Every SELECT returns the same five columns: tag, kind name, category code, month, and value
    // in cents. 'R' rows are actual receipts and 'D' rows actual expenses, with code -1 for
    // expenses kept in the tithe and offering tables. 'C' rows list the categories, with month 0
    // and the active flag in the value column. 'OR' and 'OD' rows hold the saved budget. Amounts
    // are rounded to cents in SQL, so the C++ side only adds integers.
    const QString sql = QStringLiteral(
        "SELECT 'R' AS k, :diz AS t, 0 AS c, MONTH(data) AS m, SUM(ROUND(receita * 100)) AS v FROM dizimo "
        "WHERE data BETWEEN :i AND :f AND receita IS NOT NULL GROUP BY MONTH(data) "
        "UNION ALL SELECT 'R', %1, 0, MONTH(data), SUM(ROUND(receita * 100)) FROM ofertas "
        "WHERE data BETWEEN :i AND :f AND receita IS NOT NULL GROUP BY %1, MONTH(data) "
        "UNION ALL SELECT 'R', :outras, 0, MONTH(data), SUM(ROUND(receita * 100)) FROM despesa "
        "WHERE data BETWEEN :i AND :f AND receita IS NOT NULL GROUP BY MONTH(data) "
        "UNION ALL SELECT 'D', NULL, COALESCE(cod_categoria, 0), MONTH(data), SUM(ROUND(despesa * 100)) FROM despesa "
        "WHERE data BETWEEN :i AND :f AND despesa IS NOT NULL GROUP BY COALESCE(cod_categoria, 0), MONTH(data) "
        "UNION ALL SELECT 'D', NULL, -1, MONTH(data), SUM(ROUND(despesa * 100)) FROM (SELECT data, despesa FROM dizimo "
        "WHERE data BETWEEN :i AND :f AND despesa IS NOT NULL UNION ALL SELECT data, despesa FROM ofertas "
        "WHERE data BETWEEN :i AND :f AND despesa IS NOT NULL) AS x GROUP BY MONTH(data) "
        "UNION ALL SELECT 'C', nome, cod_categoria, 0, ativa FROM categoria "
        "UNION ALL SELECT 'OR', tipo, 0, mes, ROUND(valor * 100) FROM orcamento_receita WHERE ano = :a "
        "UNION ALL SELECT 'OD', NULL, cod_categoria, mes, ROUND(valor * 100) FROM orcamento_despesa WHERE ano = :a")
                            .arg(oferta);
    const db::Result r = conn.query(sql, {{QStringLiteral("diz"), dizimos()},
                                          {QStringLiteral("outras"), outrasReceitas()},
                                          {QStringLiteral("i"), QDate(ano, 1, 1)},
                                          {QStringLiteral("f"), QDate(ano, 12, 31)},
                                          {QStringLiteral("a"), ano}});
    Ano a;
    a.ano = ano;
    // Tithes and the screen's kinds always, in the screen's order; any other
    // kind typed on an offering after them; other receipts last.
    QStringList ordem{dizimos()};
    for (const QString &t : tiposDeOferta())
        ordem << t;
    // Seeding the fixed kinds first gives each of them a line, even in a year with no receipt of
    // that kind.
    QHash<QString, Linha> receitas;
    QHash<int, Linha> despesas;
    for (const QString &t : std::as_const(ordem))
        receitas[t].nome = t;
    receitas[outrasReceitas()].nome = outrasReceitas();
    for (const db::Row &row : r.rows) {
        const QString k = row[0].toString();
        const int mes = row[3].toInt();
        // Category rows carry month 0, so they are handled before the month check, which drops
        // anything outside 1..12.
        if (k == QLatin1String("C")) {
            Linha &l = despesas[row[2].toInt()];
            l.nome = row[1].toString();
            l.categoria = row[2].toInt();
            l.ativa = row[4].toInt() != 0;
            continue;
        }
        if (mes < 1 || mes > 12)
            continue;
        const size_t i = size_t(mes - 1);
        if (k == QLatin1String("R")) {
            // A receipt kind that was not seeded above gets a new line here and later ends up
            // among the extras.
            Linha &l = receitas[row[1].toString()];
            l.nome = row[1].toString();
            l.realizado[i] += tesouraria::inteiros(row[4]);
        } else if (k == QLatin1String("OR")) {
            Linha &l = receitas[row[1].toString()];
            l.nome = row[1].toString();
            l.orcado[i] += tesouraria::inteiros(row[4]);
        } else if (k == QLatin1String("D") || k == QLatin1String("OD")) {
            // Expense and budget rows fill the same line as the category's 'C' row through the
            // shared code key. Codes 0 and -1 have no 'C' row and get their names further down.
            Linha &l = despesas[row[2].toInt()];
            l.categoria = row[2].toInt();
            (k == QLatin1String("D") ? l.realizado[i] : l.orcado[i]) += tesouraria::inteiros(row[4]);
        }
    }
    // take() removes each fixed kind from the hash. Once other receipts are taken out too, the
    // hash holds only the extra kinds, which are sorted by name.
    for (const QString &t : std::as_const(ordem))
        a.receitas << receitas.take(t);
    const Linha outras = receitas.take(outrasReceitas());
    QStringList extras = receitas.keys();
    extras.sort();
    for (const QString &t : std::as_const(extras))
        a.receitas << receitas.value(t);
    a.receitas << outras;

    // The categories by name (an inactive one only when it has figures), then
    // the expenses without a category and those of the receipts' tables, when any.
    const auto temValores = [](const Linha &l) {
        return std::any_of(l.realizado.begin(), l.realizado.end(), [](Centavos c) { return c != 0; })
            || std::any_of(l.orcado.begin(), l.orcado.end(), [](Centavos c) { return c != 0; });
    };
    // Only real categories (code above 0) go in here. Codes 0 and -1 are appended after the sort,
    // so they stay last whatever their names.
    for (const Linha &l : std::as_const(despesas))
        if (l.categoria > 0 && (l.ativa || temValores(l)))
            a.despesas << l;
    std::sort(a.despesas.begin(), a.despesas.end(), [](const Linha &x, const Linha &y) { return x.nome < y.nome; });
    for (const auto &[cod, nome] : {std::pair{0, "SEM CATEGORIA"}, {-1, "OUTRAS DESPESAS"}}) {
        // These two lines appear only when some month has a budgeted or an actual figure.
        if (!despesas.contains(cod) || !temValores(despesas[cod]))
            continue;
        Linha l = despesas.value(cod);
        l.nome = QLatin1String(nome);
        a.despesas << l;
    }
    return a;
}

void grava(db::Connection &conn, const Ano &a)
{
    // The whole budget is checked before the transaction opens, so a refused amount leaves the
    // saved budget untouched. The upper limit is maiorValor reais converted to cents.
    for (const QList<Linha> *ls : {&a.receitas, &a.despesas})
        for (const Linha &l : *ls)
            for (const Centavos v : l.orcado)
                if (v < 0 || v > std::llround(tesouraria::maiorValor * 100))
                    throw db::DbError(v < 0 ? QStringLiteral("Valor orçado negativo em %1: o orçamento prevê valores de zero para cima.")
                                                  .arg(l.nome)
                                            : tesouraria::mensagemValorGrande());
    db::Transaction t(conn);
    const db::Params ano{{QStringLiteral("a"), a.ano}};
    // Deleting the year first makes the save a full replacement. A month cleared to zero is simply
    // not inserted again, and carrega reads it back as 0.
    conn.execute(QStringLiteral("DELETE FROM orcamento_receita WHERE ano = :a"), ano);
    conn.execute(QStringLiteral("DELETE FROM orcamento_despesa WHERE ano = :a"), ano);
    // Each list becomes a single multi-row INSERT, and months with zero are skipped.
    QStringList receitas, despesas;
    for (const Linha &l : a.receitas)
        for (int m = 0; m < 12; ++m)
            if (l.orcado[size_t(m)] != 0)
                receitas << QStringLiteral("(%1, %2, %3, %4)")
                                .arg(a.ano)
                                .arg(m + 1)
                                .arg(conn.literal(l.nome), tesouraria::decimal(l.orcado[size_t(m)]));
    for (const Linha &l : a.despesas)
        for (int m = 0; m < 12; ++m)
            if (l.orcado[size_t(m)] != 0 && l.categoria > 0)
                despesas << QStringLiteral("(%1, %2, %3, %4)")
                                .arg(a.ano)
                                .arg(m + 1)
                                .arg(l.categoria)
                                .arg(tesouraria::decimal(l.orcado[size_t(m)]));
    // An INSERT with an empty VALUES list would not be valid SQL, hence these checks.
    if (!receitas.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO orcamento_receita (ano, mes, tipo, valor) VALUES ") + receitas.join(u','));
    if (!despesas.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO orcamento_despesa (ano, mes, cod_categoria, valor) VALUES ") + despesas.join(u','));
    t.commit();
}

// Example: 100001 cents gives a base of 8333 and a remainder of 5. January to May get 8334 each
// and June to December 8333 each, which adds up to 100001.
Meses distribui(Centavos ano)
{
    Meses m{};
    const Centavos base = ano / 12;
    Centavos resto = ano - base * 12;
    for (size_t i = 0; i < 12; ++i) {
        m[i] = base + (resto > 0 ? 1 : 0);
        if (resto > 0)
            --resto;
    }
    return m;
}

} // namespace orcamento
