/*
 * Gathers one year's accounts for the printed report and renders them. carrega combines the budget
 * module's monthly lines and the treasury's year apuração with one more query. That query brings
 * the closed months and their shares, the repasse rows, the imported statements, the unreconciled
 * closings and the account types. From these carrega derives the open months, each bank account's
 * reconciliation notes and one transfer row per month. prepara then loads a report template and
 * fills its variables with HTML tables built from that Dados and with three chart images; the
 * chart functions can also be called alone.
 */
#include "panel/prestacaoContas.h"

#include "db/connection.h"
#include "finance/sede.h"
#include "panel/graficos.h"
#include "report/report.h"

#include <QChart>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace prestacao {

namespace {

// Short month names joined by commas: {1, 3} gives "jan, mar". Used for the open-month lists and
// the notes.
QString lista(const QList<int> &meses)
{
    QStringList s;
    for (int m : meses)
        s << graficos::nomeCurto(m);
    return s.join(QStringLiteral(", "));
}

} // namespace

Dados carrega(db::Connection &conn, int ano, const QDate &hoje)
{
    Dados d;
    d.ano = ano;
    // Monthly realised figures by receipt line and expense category, feeding the tables and
    // charts. The apuração gives the year's account and fund totals.
    d.movimento = orcamento::carrega(conn, ano);
    d.apuracao = tesouraria::apura(conn, ano, 13);

    // The closed months and their shares, the transfers, the statements
    // imported and the months closed unreconciled, and which accounts are banks.
    const db::Result r = conn.query(
        QStringLiteral(
            "SELECT 'F' AS k, mes AS a, ROUND(MEAN * 100) AS v, NULL AS t, NULL AS d1, NULL AS d2 FROM balancetesmensais "
            "WHERE ano = :ano "
            "UNION ALL SELECT 'R', 0, SUM(IF(enviado = 1, ROUND(valor * 100), 0)), mes_ref, MAX(baixa = '1'), NULL FROM repasse "
            "WHERE ano_ref = :ano GROUP BY mes_ref "
            "UNION ALL SELECT 'E', cod_conta, 0, NULL, inicio, fim FROM extrato WHERE fim >= :i AND inicio <= :f "
            "UNION ALL SELECT 'Q', r.cod_conta, b.mes, r.motivo, NULL, NULL FROM balancete_ressalva r JOIN balancetesmensais b "
            "ON b.codBalMen = r.codBalMen WHERE b.ano = :ano "
            "UNION ALL SELECT 'C', cod_conta, tipo <> 'CAIXA', NULL, NULL, NULL FROM conta"),
        {{QStringLiteral("ano"), ano}, {QStringLiteral("i"), QDate(ano, 1, 1)}, {QStringLiteral("f"), QDate(ano, 12, 31)}});
    // Rows are shaped (k, a, v, t, d1, d2). 'F': the month in a and its share in cents; parte's
    // keys double as the set of closed months. 'R': the sent total per mes_ref text, with d1 1
    // when any row of that month has baixa '1'. 'E': account, start and end of each statement
    // overlapping the year. 'Q': account, month in v, reason in t. 'C': every account, with v 1
    // unless its type is CAIXA.
    QHash<int, Centavos> parte;
    QHash<int, Centavos> enviado;
    QSet<int> baixado;
    QHash<int, QSet<int>> comExtrato; // account -> months a statement touches
    QHash<int, QHash<int, QString>> ressalva; // account -> month -> reason
    QHash<int, bool> banco;
    for (const db::Row &row : r.rows) {
        const QString k = row[0].toString();
        if (k == QLatin1String("F")) {
            parte[row[1].toInt()] = tesouraria::inteiros(row[2]);
        } else if (k == QLatin1String("R")) {
            // mes_ref texts that sede::numeroDoMes does not recognise are ignored, both for the
            // amount and for baixado.
            const int mes = sede::numeroDoMes(row[3].toString());
            if (mes > 0) {
                enviado[mes] += tesouraria::inteiros(row[2]);
                if (row[4].toInt() == 1)
                    baixado.insert(mes);
            }
        } else if (k == QLatin1String("E")) {
            // The statement's span is clipped to the year and started at its month's first day, so
            // every month it touches is marked. 15 Nov 2024 to 10 Feb 2025 marks January and
            // February of 2025.
            QDate m(qMax(row[4].toDate(), QDate(ano, 1, 1)));
            m = QDate(m.year(), m.month(), 1);
            const QDate fim = qMin(row[5].toDate(), QDate(ano, 12, 31));
            for (; m <= fim; m = m.addMonths(1))
                comExtrato[row[1].toInt()].insert(m.month());
        } else if (k == QLatin1String("Q")) {
            ressalva[row[1].toInt()][row[2].toInt()] = row[3].toString();
        } else if (k == QLatin1String("C")) {
            banco[row[1].toInt()] = row[2].toInt() != 0;
        }
    }
    // The last month that can have happened: all twelve for a past year, today's month for this
    // year, none for a later year. Months in that range without a share are open, and a later year
    // is open in full.
    const int ultimoMes = ano < hoje.year() ? 12 : ano == hoje.year() ? hoje.month() : 0;
    for (int m = 1; m <= ultimoMes; ++m)
        if (!parte.contains(m))
            d.mesesAbertos << m;
    if (ano > hoje.year())
        for (int m = 1; m <= 12; ++m)
            d.mesesAbertos << m;

    // Accounts that are inactive and had no opening balance or movement of any kind are left out;
    // the rest are listed even when inactive.
    for (const tesouraria::Linha &l : std::as_const(d.apuracao.contas)) {
        if (!l.ativa && l.anterior == 0 && l.receita == 0 && l.despesa == 0 && l.entradas == 0 && l.saidas == 0)
            continue;
        Conta c;
        c.linha = l;
        c.banco = banco.value(l.cod);
        // Only bank accounts get reconciliation notes. Accounts with no 'C' row read as not banks.
        if (c.banco) {
            QList<int> semExtrato;
            // Each closed month up to ultimoMes falls in one case: a recorded reason for closing
            // it unreconciled, a statement covering it (counted as reconciled), or neither. The
            // reason wins even when a statement exists.
            for (int m = 1; m <= ultimoMes; ++m) {
                if (!parte.contains(m))
                    continue;
                if (ressalva[l.cod].contains(m))
                    c.conciliacao << QStringLiteral("%1: fechado sem conciliar — %2").arg(graficos::nomeCurto(m), ressalva[l.cod][m]);
                else if (comExtrato[l.cod].contains(m))
                    ++c.mesesConciliados;
                else
                    semExtrato << m;
            }
            // Both lines are prepended, so the notes read: reconciled count, months without a
            // statement, unreconciled closings, open months.
            if (!semExtrato.isEmpty())
                c.conciliacao.prepend(QStringLiteral("sem extrato importado: %1").arg(lista(semExtrato)));
            // Always present for a bank, and singular for exactly one month: "conciliada em 1 mês
            // fechado".
            c.conciliacao.prepend(QStringLiteral("conciliada em %1 %2").arg(c.mesesConciliados).arg(
                c.mesesConciliados == 1 ? QStringLiteral("mês fechado") : QStringLiteral("meses fechados")));
            if (!d.mesesAbertos.isEmpty())
                c.conciliacao << QStringLiteral("meses abertos: %1").arg(lista(d.mesesAbertos));
        }
        d.contas << c;
    }
    // One row for each month that was closed or had something sent. An open month with sends shows
    // devido 0 and fechado false.
    for (int m = 1; m <= 12; ++m) {
        if (!parte.contains(m) && !enviado.contains(m))
            continue;
        Repasse x;
        x.mes = m;
        x.fechado = parte.contains(m);
        x.devido = parte.value(m);
        x.enviado = enviado.value(m);
        x.baixado = baixado.contains(m);
        d.repasses << x;
    }
    return d;
}

namespace {

// Each line's name and its realised year total in reais, for the pie charts. Ordering and grouping
// are left to graficos::pizza.
QList<QPair<QString, double>> fatias(const QList<orcamento::Linha> &linhas)
{
    QList<QPair<QString, double>> f;
    for (const orcamento::Linha &l : linhas)
        f << qMakePair(l.nome, tesouraria::reais(l.totalRealizado()));
    return f;
}

} // namespace

// Bar chart of realised receipts and expenses for months 1..12, read at index m - 1 of the monthly
// arrays and turned from cents into reais.
QImage graficoMeses(const Dados &d, const QSize &size)
{
    QStringList meses;
    graficos::Serie receita{QStringLiteral("Receitas"), {}, QStringLiteral("#2e7d32")};
    graficos::Serie despesa{QStringLiteral("Despesas"), {}, QStringLiteral("#c62828")};
    const orcamento::Meses r = d.movimento.receitaRealizada();
    const orcamento::Meses x = d.movimento.despesaRealizada();
    for (int m = 1; m <= 12; ++m) {
        meses << graficos::nomeCurto(m);
        receita.valores << tesouraria::reais(r[size_t(m - 1)]);
        despesa.valores << tesouraria::reais(x[size_t(m - 1)]);
    }
    // graficos::imagem draws the chart at that size and deletes it afterwards.
    return graficos::imagem(graficos::barras(QStringLiteral("Receitas e despesas por mês"), meses, {receita, despesa}, true), size);
}

QImage graficoReceitas(const Dados &d, const QSize &size)
{
    // Pie of the realised receipts by line.
    return graficos::imagem(graficos::pizza(QStringLiteral("Receitas por tipo"), fatias(d.movimento.receitas)), size);
}

QImage graficoDespesas(const Dados &d, const QSize &size)
{
    // Pie of the realised expenses by category.
    return graficos::imagem(graficos::pizza(QStringLiteral("Despesas por categoria"), fatias(d.movimento.despesas)), size);
}

namespace {

QString dinheiro(Centavos c)
{
    // Money text escaped for HTML, since every table here is built as an HTML string.
    return tesouraria::dinheiro(c).toHtmlEscaped();
}

// A table of lines by month: the name, twelve months and the year.
QString porMes(const QList<orcamento::Linha> &linhas, const QString &titulo, const QString &total)
{
    // Header row: the title cell, twelve short month names and Ano.
    QString h = QStringLiteral("<table class=\"meses\" width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr><th>%1</th>")
                    .arg(titulo.toHtmlEscaped());
    for (int m = 1; m <= 12; ++m)
        h += QStringLiteral("<th class=\"valor\">%1</th>").arg(graficos::nomeCurto(m));
    h += QStringLiteral("<th class=\"valor\">Ano</th></tr></thead>");
    orcamento::Meses soma{};
    for (const orcamento::Linha &l : linhas) {
        // Lines with nothing realised are skipped. Their values are all zero, so the totals row is
        // the same either way.
        if (l.totalRealizado() == 0 && std::all_of(l.realizado.begin(), l.realizado.end(), [](Centavos c) { return c == 0; }))
            continue;
        h += QStringLiteral("<tr><td>%1</td>").arg(l.nome.toHtmlEscaped());
        for (size_t m = 0; m < 12; ++m) {
            // Zero months stay blank in the line rows, while the total row prints every month,
            // zeros included.
            h += QStringLiteral("<td class=\"valor\">%1</td>").arg(l.realizado[m] ? dinheiro(l.realizado[m]) : QString());
            soma[m] += l.realizado[m];
        }
        h += QStringLiteral("<td class=\"valor\"><b>%1</b></td></tr>").arg(dinheiro(l.totalRealizado()));
    }
    // The year total sums the per-month totals: 1000 and 2500 cents in two months give 3500.
    h += QStringLiteral("<tr class=\"total\"><td>%1</td>").arg(total.toHtmlEscaped());
    Centavos ano = 0;
    for (size_t m = 0; m < 12; ++m) {
        h += QStringLiteral("<td class=\"valor\">%1</td>").arg(dinheiro(soma[m]));
        ano += soma[m];
    }
    h += QStringLiteral("<td class=\"valor\">%1</td></tr></table>").arg(dinheiro(ano));
    return h;
}

} // namespace

void prepara(report::Report *report, const QString &modelo, const Dados &d)
{
    report->loadFromFile(modelo);
    // The PDF name carries the year, e.g. prestacao_contas_2025.
    report->setPdfName(QStringLiteral("prestacao_contas_%1").arg(d.ano));
    report->setVariable(QStringLiteral("ano"), QString::number(d.ano));
    // When provisorio() holds, every page gets a mark listing the open months, and the template's
    // provisorio variable gets the same text; otherwise that variable is not set.
    if (d.provisorio()) {
        const QString aviso = QStringLiteral("PROVISÓRIO: meses abertos (%1)").arg(lista(d.mesesAbertos));
        report->setPageMark(aviso);
        report->setVariable(QStringLiteral("provisorio"), aviso);
    }
    // The issue date is the computer's current date, not the hoje given to carrega.
    report->setVariable(QStringLiteral("emissao"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    const tesouraria::Apuracao &a = d.apuracao;
    report->setVariable(QStringLiteral("receitaAno"), tesouraria::dinheiro(a.receita));
    report->setVariable(QStringLiteral("despesaAno"), tesouraria::dinheiro(a.despesa));
    report->setVariable(QStringLiteral("saldoAnterior"), tesouraria::dinheiro(a.anterior));
    report->setVariable(QStringLiteral("saldoFinal"), tesouraria::dinheiro(a.saldo()));
    // The year's result is receipts minus expenses; the final balance comes from the apuração's
    // saldo().
    report->setVariable(QStringLiteral("resultado"), tesouraria::dinheiro(a.receita - a.despesa));

    report->setVariable(QStringLiteral("tabelaReceitas"),
                        porMes(d.movimento.receitas, QStringLiteral("Receita"), QStringLiteral("Total das receitas")));
    report->setVariable(QStringLiteral("tabelaDespesas"),
                        porMes(d.movimento.despesas, QStringLiteral("Categoria"), QStringLiteral("Total das despesas")));

    QString fundos = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr><th>Fundo</th>"
                                    "<th class=\"valor\">Saldo inicial</th><th class=\"valor\">Receitas</th>"
                                    "<th class=\"valor\">Despesas</th><th class=\"valor\">Saldo final</th></tr></thead>");
    Centavos fa = 0, fr = 0, fd = 0, fs = 0;
    // Funds that are inactive with no opening balance and no movement are left out; the total row
    // sums only the rows shown.
    for (const tesouraria::Linha &f : a.fundos) {
        if (!f.ativa && f.anterior == 0 && f.receita == 0 && f.despesa == 0)
            continue;
        fundos += QStringLiteral("<tr><td>%1</td><td class=\"valor\">%2</td><td class=\"valor\">%3</td><td class=\"valor\">%4</td>"
                                 "<td class=\"valor\">%5</td></tr>")
                      .arg(f.nome.toHtmlEscaped(), dinheiro(f.anterior), dinheiro(f.receita), dinheiro(f.despesa), dinheiro(f.saldo()));
        fa += f.anterior;
        fr += f.receita;
        fd += f.despesa;
        fs += f.saldo();
    }
    fundos += QStringLiteral("<tr class=\"total\"><td>Total</td><td class=\"valor\">%1</td><td class=\"valor\">%2</td>"
                             "<td class=\"valor\">%3</td><td class=\"valor\">%4</td></tr></table>")
                  .arg(dinheiro(fa), dinheiro(fr), dinheiro(fd), dinheiro(fs));
    report->setVariable(QStringLiteral("tabelaFundos"), fundos);

    QString contas = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr><th>Conta</th>"
                                    "<th class=\"valor\">Saldo inicial</th><th class=\"valor\">Receitas</th>"
                                    "<th class=\"valor\">Despesas</th><th class=\"valor\">Transferências</th>"
                                    "<th class=\"valor\">Saldo final</th><th>Conciliação bancária</th></tr></thead>");
    // The transfers column shows entradas minus saidas. Bank accounts list their notes joined by
    // "; ", and cash accounts show (caixa).
    for (const Conta &c : d.contas) {
        const tesouraria::Linha &l = c.linha;
        contas += QStringLiteral("<tr><td>%1</td><td class=\"valor\">%2</td><td class=\"valor\">%3</td><td class=\"valor\">%4</td>"
                                 "<td class=\"valor\">%5</td><td class=\"valor\">%6</td><td>%7</td></tr>")
                      .arg(l.nome.toHtmlEscaped(), dinheiro(l.anterior), dinheiro(l.receita), dinheiro(l.despesa),
                           dinheiro(l.entradas - l.saidas), dinheiro(l.saldo()),
                           c.banco ? c.conciliacao.join(QStringLiteral("; ")).toHtmlEscaped() : QStringLiteral("(caixa)"));
    }
    // The total row takes the apuração's year totals, not a sum of the listed rows, and leaves the
    // transfer column blank.
    contas += QStringLiteral("<tr class=\"total\"><td>Total</td><td class=\"valor\">%1</td><td class=\"valor\">%2</td>"
                             "<td class=\"valor\">%3</td><td class=\"valor\"></td><td class=\"valor\">%4</td><td></td></tr></table>")
                  .arg(dinheiro(a.anterior), dinheiro(a.receita), dinheiro(a.despesa), dinheiro(a.saldo()));
    report->setVariable(QStringLiteral("tabelaContas"), contas);

    QString repasses = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr><th>Mês</th>"
                                      "<th class=\"valor\">Devido (5%)</th><th class=\"valor\">Enviado</th>"
                                      "<th class=\"valor\">A enviar</th><th>Situação</th></tr></thead>");
    Centavos td = 0, te = 0;
    for (const Repasse &x : d.repasses) {
        // What remains to send never goes below zero: 20000 due and 25000 sent shows 0.
        const Centavos falta = qMax<Centavos>(0, x.devido - x.enviado);
        // The first match wins: open month, marked baixado, sent in full, sent in part, then
        // nothing sent. 50000 due with 20000 sent gives "enviado em parte".
        const QString situacao = !x.fechado ? QStringLiteral("mês aberto")
            : x.baixado                     ? QStringLiteral("baixado pela sede")
            : x.enviado >= x.devido         ? QStringLiteral("enviado")
            : x.enviado > 0                 ? QStringLiteral("enviado em parte")
                                            : QStringLiteral("não registrado");
        repasses += QStringLiteral("<tr><td>%1</td><td class=\"valor\">%2</td><td class=\"valor\">%3</td><td class=\"valor\">%4</td>"
                                   "<td>%5</td></tr>")
                        .arg(graficos::nomeCurto(x.mes), dinheiro(x.devido), dinheiro(x.enviado), dinheiro(falta), situacao);
        td += x.devido;
        te += x.enviado;
    }
    // The total to send comes from the summed due and sent amounts, so a month sent in excess
    // offsets another month's shortfall.
    repasses += QStringLiteral("<tr class=\"total\"><td>Total</td><td class=\"valor\">%1</td><td class=\"valor\">%2</td>"
                               "<td class=\"valor\">%3</td><td></td></tr></table>")
                    .arg(dinheiro(td), dinheiro(te), dinheiro(qMax<Centavos>(0, td - te)));
    report->setVariable(QStringLiteral("tabelaRepasses"), repasses);

    // Each chart is drawn on a picture of twice these pixel sizes, for print.
    report->setImage(QStringLiteral("graficoMeses"), graficoMeses(d, QSize(700, 260)));
    report->setImage(QStringLiteral("graficoReceitas"), graficoReceitas(d, QSize(480, 276)));
    report->setImage(QStringLiteral("graficoDespesas"), graficoDespesas(d, QSize(480, 276)));
}

} // namespace prestacao
