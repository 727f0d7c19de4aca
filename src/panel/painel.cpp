/*
 * Reads everything the dashboard shows with one combined query, plus the balance lookup. carrega
 * decides from the profile which parts apply, builds the treasury's statement (sqlFinancas) and
 * the register's (sqlMembros), and joins them with UNION ALL under one set of bound parameters.
 * Every row carries a kind code in its first column. financas and membros each walk the same
 * result and keep only their own kinds, so the two parts' codes must stay distinct. The results
 * land in one Dados, whose twelve-month lists end with the current month.
 */
#include "panel/painel.h"

#include "db/connection.h"
#include "finance/sede.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace painel {

// True only for these three exact, case-sensitive profile names; any other spelling hides the
// treasury.
bool veFinancas(const QString &perfil)
{
    return perfil == QLatin1String("FINANCEIRO") || perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO");
}

// Same rule for the register: only these three exact, case-sensitive profile names see it.
bool veMembros(const QString &perfil)
{
    return perfil == QLatin1String("ADMINISTRATIVO") || perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO");
}

namespace {

// Month key used by every hash here: March 2025 gives 2025 * 100 + 3 = 202503. financas and
// membros build the same number from a row's year and month columns.
int chaveMes(const QDate &d)
{
    return d.year() * 100 + d.month();
}

// Every figure but the balances comes in one statement of rows shaped
// (k, a, m, v1, v2, t): the kind of row, then numbers and a text as each kind
// needs them.

// The treasury's rows: each month's receipts, expenses and tithers; the
// latest closed month and the months with open entries; each closed month's
// share and what was sent of it; the budget.
QString sqlFinancas()
{
    // One leg per movement table, each shaped (data, receita, despesa) and limited to :ini..:hoje,
    // so the 'M' rows sum receipts and expenses across the three tables per month.
    QStringList partes;
    for (const char *t : {"dizimo", "ofertas", "despesa"})
        partes << QStringLiteral("SELECT data, receita, despesa FROM %1 WHERE data >= :ini AND data <= :hoje").arg(QLatin1String(t));
    // Amounts become whole cents with ROUND(x * 100) before summing. 'D' counts distinct members
    // with a positive tithe that is not a reversal. 'F' is a single aggregate: with no closed
    // month, MAX gives NULL, its year column is NULL and financas skips it, leaving ultimoFechado
    // invalid. 'R' rows carry mes_ref as text in t and 0 in m. 'OR' and 'OD' cover only the
    // current year.
    return QStringLiteral(
               "SELECT 'M' AS k, YEAR(data) AS a, MONTH(data) AS m, SUM(ROUND(COALESCE(receita, 0) * 100)) AS v1, "
               "SUM(ROUND(COALESCE(despesa, 0) * 100)) AS v2, CAST(NULL AS CHAR(60)) AS t FROM (%1) AS l "
               "GROUP BY YEAR(data), MONTH(data) "
               "UNION ALL SELECT 'D', YEAR(data), MONTH(data), COUNT(DISTINCT cod_mem), 0, NULL FROM dizimo "
               "WHERE data >= :ini AND data <= :hoje AND receita > 0 AND estorno_de IS NULL GROUP BY YEAR(data), MONTH(data) "
               "UNION ALL SELECT 'F', YEAR(MAX(dtRef)), MONTH(MAX(dtRef)), 0, 0, NULL FROM balancetesmensais "
               "UNION ALL SELECT 'A', YEAR(data), MONTH(data), 0, 0, NULL FROM (SELECT data FROM dizimo WHERE sit = 'A' "
               "UNION SELECT data FROM ofertas WHERE sit = 'A' UNION SELECT data FROM despesa WHERE sit = 'A' "
               "UNION SELECT data FROM transferencia WHERE sit = 'A') AS ab WHERE data <= :hoje GROUP BY YEAR(data), MONTH(data) "
               "UNION ALL SELECT 'P', ano, mes, ROUND(MEAN * 100), 0, NULL FROM balancetesmensais WHERE dtRef >= :ini "
               "UNION ALL SELECT 'R', ano_ref, 0, SUM(ROUND(valor * 100)), 0, mes_ref FROM repasse WHERE enviado = 1 "
               "AND ano_ref >= :anoIni GROUP BY ano_ref, mes_ref "
               "UNION ALL SELECT 'OR', ano, mes, SUM(ROUND(valor * 100)), 0, NULL FROM orcamento_receita WHERE ano = :ano "
               "GROUP BY ano, mes "
               "UNION ALL SELECT 'OD', ano, mes, SUM(ROUND(valor * 100)), 0, NULL FROM orcamento_despesa WHERE ano = :ano "
               "GROUP BY ano, mes")
        .arg(partes.join(QStringLiteral(" UNION ALL ")));
}

// What the treasury's rows say, and then the balances (two statements).
void financas(db::Connection &conn, Dados &d, const std::vector<db::Row> &rows)
{
    // First day of the current month: the anchor for the twelve-month window and for this month's
    // figures.
    const QDate esteMes(d.hoje.year(), d.hoje.month(), 1);
    QHash<int, Mes> porMes;
    QHash<int, Centavos> parte, enviado;
    QHash<int, Centavos> orcReceita, orcDespesa;
    for (const db::Row &row : rows) {
        const QString k = row[0].toString();
        // When both parts were queried, the register's rows are here too. Its 'S' rows have a NULL
        // year and stop here; the other kinds match no branch below.
        if (row[1].isNull())
            continue;
        // Same key as chaveMes. For 'OR' and 'OD' only the month column is used below.
        const int chave = row[1].toInt() * 100 + row[2].toInt();
        const Centavos v1 = tesouraria::inteiros(row[3]);
        if (k == QLatin1String("M")) {
            porMes[chave].receita = v1;
            porMes[chave].despesa = tesouraria::inteiros(row[4]);
        } else if (k == QLatin1String("D")) {
            porMes[chave].dizimistas = int(v1);
        } else if (k == QLatin1String("F")) {
            d.ultimoFechado = QDate(row[1].toInt(), row[2].toInt(), 1);
        } else if (k == QLatin1String("A")) {
            d.mesesAbertos << QDate(row[1].toInt(), row[2].toInt(), 1);
        } else if (k == QLatin1String("P")) {
            parte[chave] = v1;
        } else if (k == QLatin1String("R")) {
            // Month texts that sede::numeroDoMes does not recognise (result 0 or less) are left
            // out. Rows that map to the same year and month add up.
            const int mes = sede::numeroDoMes(row[5].toString());
            if (mes > 0)
                enviado[row[1].toInt() * 100 + mes] += v1;
        } else if (k == QLatin1String("OR")) {
            // Keyed by month 1..12 alone, since the query keeps only the current year's budget.
            orcReceita[row[2].toInt()] = v1;
        } else if (k == QLatin1String("OD")) {
            orcDespesa[row[2].toInt()] = v1;
        }
    }
    int mesesComDizimo = 0;
    int somaDizimistas = 0;
    // Twelve entries, oldest first, from eleven months back to this one. A month with no rows
    // stays zeroed but still gets its date.
    for (int i = 11; i >= 0; --i) {
        const QDate m = esteMes.addMonths(-i);
        Mes x = porMes.value(chaveMes(m));
        x.mes = m;
        d.meses << x;
    }
    // The average covers the twelve months before this one (i from 12 to 1, which is why :ini
    // reaches twelve months back). Only months that had tithers count: 30 and 40 in two months and
    // none in the other ten gives 35.
    for (int i = 12; i >= 1; --i) {
        const int n = porMes.value(chaveMes(esteMes.addMonths(-i))).dizimistas;
        if (n > 0) {
            ++mesesComDizimo;
            somaDizimistas += n;
        }
    }
    d.dizimistasMes = porMes.value(chaveMes(esteMes)).dizimistas;
    // Zero when no earlier month had tithers, which avoids dividing by zero.
    d.mediaDizimistas = mesesComDizimo ? double(somaDizimistas) / mesesComDizimo : 0;
    // A month is open from its first entry until it is closed; the current one always.
    if (!d.mesesAbertos.contains(esteMes))
        d.mesesAbertos << esteMes;
    // Sorted so the months read in order. Then every month up to the latest closed one is dropped;
    // with no closed month (invalid date), all stay.
    std::sort(d.mesesAbertos.begin(), d.mesesAbertos.end());
    d.mesesAbertos.erase(std::remove_if(d.mesesAbertos.begin(), d.mesesAbertos.end(),
                                        [&](const QDate &m) { return d.ultimoFechado.isValid() && m <= d.ultimoFechado; }),
                         d.mesesAbertos.end());
    // Only closed months since :ini have a share. A month owes its share minus what was sent for
    // it: 50000 cents due and 30000 sent adds 20000 and lists the month. Months sent in full or in
    // excess add nothing.
    for (auto it = parte.cbegin(); it != parte.cend(); ++it) {
        const Centavos falta = it.value() - enviado.value(it.key());
        if (falta > 0) {
            d.repasseDevido += falta;
            d.repassesPendentes << QDate(it.key() / 100, it.key() % 100, 1);
        }
    }
    // QHash iteration has no set order, so the pending months are sorted afterwards.
    std::sort(d.repassesPendentes.begin(), d.repassesPendentes.end());

    // The current year's actual figures come from the twelve months already in d.meses. That
    // window always spans January through this month.
    for (const Mes &m : std::as_const(d.meses)) {
        if (m.mes.year() != d.hoje.year())
            continue;
        d.orcadoAno.receita += m.receita;
        d.orcadoAno.despesa += m.despesa;
        if (m.mes == esteMes) {
            d.orcadoMes.receita = m.receita;
            d.orcadoMes.despesa = m.despesa;
        }
    }
    // The year's budget is summed only up to the current month, so it lines up with the actual
    // figures to date.
    for (int mes = 1; mes <= d.hoje.month(); ++mes) {
        d.orcadoAno.receitaOrcada += orcReceita.value(mes);
        d.orcadoAno.despesaOrcada += orcDespesa.value(mes);
    }
    d.orcadoMes.receitaOrcada = orcReceita.value(d.hoje.month());
    d.orcadoMes.despesaOrcada = orcDespesa.value(d.hoje.month());
    // Any budget row for the year, even one for a later month, marks both the month and the year
    // as budgeted.
    d.orcadoAno.temOrcamento = d.orcadoMes.temOrcamento = !orcReceita.isEmpty() || !orcDespesa.isEmpty();

    // Today's balances come from the treasury module. Accounts and funds that are inactive and
    // have a zero balance are left out.
    const tesouraria::Apuracao hoje = tesouraria::saldosAte(conn, d.hoje);
    for (const tesouraria::Linha &c : hoje.contas)
        if (c.ativa || c.saldo() != 0)
            d.contas << Saldo{c.cod, c.nome, c.saldo()};
    for (const tesouraria::Linha &f : hoje.fundos)
        if (f.ativa || f.saldo() != 0)
            d.fundos << Saldo{f.cod, f.nome, f.saldo()};
}

// The register's rows: members by situation, arrivals and departures by
// month, the week's birthdays and weddings, the Sunday school's last class days.
QString sqlMembros(const Dados &d, const QString &de, const QString &ate)
{
    // Across the new year the week is two ranges of days.
    const QString naSemana = de <= ate ? QStringLiteral("DATE_FORMAT(%1, '%m%d') BETWEEN :de AND :ate")
                                       : QStringLiteral("(DATE_FORMAT(%1, '%m%d') >= :de OR DATE_FORMAT(%1, '%m%d') <= :ate)");
    // naSemana's %m%d are not Qt placeholders, so its arg fills only %1; the outer arg then places
    // the birthday test as %1 and the wedding test as %2. Members with no situation count as
    // 'Ativo' for birthdays. Anonymised members are left out of the counts and birthdays, but
    // arrivals and departures count every member.
    QString sql = QStringLiteral(
        "SELECT 'S' AS k, NULL AS a, NULL AS m, COUNT(*) AS v1, 0 AS v2, CAST(COALESCE(situacao, '') AS CHAR(60)) AS t "
        "FROM membros WHERE anonimizado IS NULL GROUP BY COALESCE(situacao, '') "
        "UNION ALL SELECT 'E', YEAR(dt_chegada), MONTH(dt_chegada), COUNT(*), 0, NULL FROM membros "
        "WHERE dt_chegada >= :iniMembros AND dt_chegada <= :hoje GROUP BY YEAR(dt_chegada), MONTH(dt_chegada) "
        "UNION ALL SELECT 'X', YEAR(dt_saida), MONTH(dt_saida), COUNT(*), 0, NULL FROM membros "
        "WHERE dt_saida >= :iniMembros AND dt_saida <= :hoje GROUP BY YEAR(dt_saida), MONTH(dt_saida) "
        "UNION ALL SELECT 'N', YEAR(dt_nasc), MONTH(dt_nasc), DAY(dt_nasc), 0, nomec FROM membros WHERE anonimizado IS NULL "
        "AND dt_nasc IS NOT NULL AND COALESCE(situacao, 'Ativo') = 'Ativo' AND %1 "
        "UNION ALL SELECT 'C', YEAR(dt_casorio), MONTH(dt_casorio), DAY(dt_casorio), 0, CONCAT(COALESCE(membro1, ''), ' e ', "
        "COALESCE(membro2, '')) FROM conjuge WHERE dt_casorio IS NOT NULL AND %2")
                      .arg(naSemana.arg(QStringLiteral("dt_nasc")), naSemana.arg(QStringLiteral("dt_casorio")));
    // Only when the Sunday school is shown: one row for each of its last twelve class dates up to
    // today. v2 holds the visitors summed, and t holds, as text, the attendances marked present
    // across every class that day. The LIMIT sits in a derived table because MySQL rejects LIMIT
    // directly inside an IN subquery.
    if (d.ebd)
        sql += QStringLiteral(
            " UNION ALL SELECT 'L', YEAR(a.data), MONTH(a.data), DAY(a.data), SUM(a.visitantes), CAST((SELECT COUNT(*) FROM "
            "ebd_presenca p JOIN ebd_aula x ON x.cod_aula = p.cod_aula WHERE x.data = a.data AND p.presente = 1) AS CHAR) "
            "FROM ebd_aula a WHERE a.data IN (SELECT data FROM (SELECT DISTINCT data FROM ebd_aula WHERE data <= :hoje "
            "ORDER BY data DESC LIMIT 12) AS u) GROUP BY a.data");
    return sql;
}

// Turns the register's rows into Dados; the treasury's kinds match no branch and are ignored.
void membros(Dados &d, const std::vector<db::Row> &rows, const QDate &domingo, const QDate &sabado)
{
    const QDate esteMes(d.hoje.year(), d.hoje.month(), 1);
    QHash<int, MovimentoMembros> mov;
    for (const db::Row &row : rows) {
        const QString k = row[0].toString();
        if (k == QLatin1String("S")) {
            d.porSituacao << qMakePair(row[5].toString().isEmpty() ? QStringLiteral("(sem situação)") : row[5].toString(),
                                       int(tesouraria::inteiros(row[3])));
        } else if (k == QLatin1String("E") || k == QLatin1String("X")) {
            const int chave = row[1].toInt() * 100 + row[2].toInt();
            (k == QLatin1String("E") ? mov[chave].entradas : mov[chave].saidas) = int(tesouraria::inteiros(row[3]));
        } else if (k == QLatin1String("N") || k == QLatin1String("C")) {
            // For 'N' and 'C' rows, a and m are the original date's year and month, and v1 holds
            // its day.
            const int ano = row[1].toInt(), mes = row[2].toInt(), diaDoMes = int(tesouraria::inteiros(row[3]));
            // The day in the week's own year (the week may cross into January;
            // 29 February falls on the 28th in a common year).
            const auto noAno = [&](int a) {
                const QDate x(a, mes, diaDoMes);
                return x.isValid() ? x : QDate(a, 2, 28);
            };
            // Sunday's year is tried first; a date before Sunday must fall after New Year, so
            // Saturday's year is used. For the week 2025-12-28..2026-01-03 and a birthday on 2
            // January, 2025-01-02 is before Sunday, so 2026-01-02 is kept.
            QDate dia = noAno(domingo.year());
            if (dia < domingo)
                dia = noAno(sabado.year());
            Aniversario a;
            a.dia = dia;
            a.casamento = k == QLatin1String("C");
            a.nome = row[5].toString();
            // Years completed on that day: born in 1990, with the day in 2026, gives 36.
            a.anos = dia.year() - ano;
            d.aniversarios << a;
        } else if (k == QLatin1String("L")) {
            // presentes comes from the attendance count in t, visitantes from v2.
            d.aulas << Aula{QDate(row[1].toInt(), row[2].toInt(), int(tesouraria::inteiros(row[3]))), row[5].toInt(), int(tesouraria::inteiros(row[4]))};
        }
    }
    // Largest group first; equal counts go in alphabetical order.
    std::sort(d.porSituacao.begin(), d.porSituacao.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The same twelve-month frame as the treasury's months; months with no arrivals or departures
    // count zero.
    for (int i = 11; i >= 0; --i) {
        const QDate m = esteMes.addMonths(-i);
        MovimentoMembros x = mov.value(chaveMes(m));
        x.mes = m;
        d.movimento << x;
    }
    std::sort(d.aniversarios.begin(), d.aniversarios.end(), [](const Aniversario &a, const Aniversario &b) {
        return a.dia != b.dia ? a.dia < b.dia : a.nome < b.nome;
    });
    // The query returns class days in no set order, so they are sorted oldest first.
    std::sort(d.aulas.begin(), d.aulas.end(), [](const Aula &a, const Aula &b) { return a.dia < b.dia; });
}

} // namespace

// Builds the query from the parts the profile sees, runs it once and hands the same rows to each
// reader.
Dados carrega(db::Connection &conn, const QString &perfil, const QDate &hoje, bool ebd)
{
    Dados d;
    d.hoje = hoje;
    d.financas = veFinancas(perfil);
    d.membros = veMembros(perfil);
    // The Sunday school part appears only when the register is visible too.
    d.ebd = ebd && d.membros;
    // A profile that sees neither part gets an empty Dados, and no query runs.
    if (!d.financas && !d.membros)
        return d;
    const QDate esteMes(hoje.year(), hoje.month(), 1);
    // Sunday to Saturday (Qt: Monday 1 .. Sunday 7).
    const QDate domingo = hoje.addDays(-(hoje.dayOfWeek() % 7));
    // domingo steps back dayOfWeek % 7 days, so a Sunday (7) stays put and a Wednesday (3) goes
    // back three. Saturday is six days later.
    const QDate sabado = domingo.addDays(6);
    // Month-day strings compared as text against DATE_FORMAT(..., '%m%d'). A week from Sunday 28
    // December gives '1228' and '0103', so de > ate selects the two-range test.
    const QString de = domingo.toString(QStringLiteral("MMdd"));
    const QString ate = sabado.toString(QStringLiteral("MMdd"));
    QStringList partes;
    if (d.financas)
        partes << sqlFinancas();
    if (d.membros)
        partes << sqlMembros(d, de, ate);
    // Both parts share the column shape (k, a, m, v1, v2, t), which lets them join into one
    // statement. :ini reaches twelve months back for the tithers' average and the shares.
    // :iniMembros reaches eleven back for the movement. :anoIni is :ini's year, used for the
    // transfers.
    const db::Result r = conn.query(partes.join(QStringLiteral(" UNION ALL ")),
                                    {{QStringLiteral("ini"), esteMes.addMonths(-12)}, // the 12 before this one: the tithers' average
                                     {QStringLiteral("iniMembros"), esteMes.addMonths(-11)},
                                     {QStringLiteral("hoje"), hoje},
                                     {QStringLiteral("anoIni"), esteMes.addMonths(-12).year()},
                                     {QStringLiteral("ano"), hoje.year()},
                                     {QStringLiteral("de"), de},
                                     {QStringLiteral("ate"), ate}});
    // Each reader scans every row and keeps its own kinds.
    if (d.financas)
        financas(conn, d, r.rows);
    if (d.membros)
        membros(d, r.rows, domingo, sabado);
    return d;
}

// With no config row, the dashboard opens. Otherwise the first row by codConfig decides, and any
// non-zero value means on.
bool abreAoEntrar(db::Connection &conn)
{
    const db::Result r = conn.query(QStringLiteral("SELECT painel FROM config ORDER BY codConfig LIMIT 1"));
    return r.rows.empty() || r.rows[0][0].toInt() != 0;
}

void defineAbreAoEntrar(db::Connection &conn, bool abre)
{
    // The UPDATE sets every config row. When it reports zero rows affected, a row is inserted so
    // the setting is stored.
    if (conn.execute(QStringLiteral("UPDATE config SET painel = :p"), {{QStringLiteral("p"), abre ? 1 : 0}}) == 0)
        conn.execute(QStringLiteral("INSERT INTO config (painel) VALUES (:p)"), {{QStringLiteral("p"), abre ? 1 : 0}});
}

} // namespace painel
