/*
 * Builds the yearly tithe statements. `doadores` reads a year's tithes from the database and
 * groups them into one Doador per member. `pagina` renders a member as one HTML page, and
 * `prepara` loads the report template and hands it every page through the "paginas" variable.
 * `gravaArquivos` writes one PDF per consenting member and one combined PDF for the rest. The same
 * report object is reused throughout, so each export must follow the order prepara, prepare,
 * exportPdf, with prepara setting the variables the next export uses.
 */
#include "finance/extratosAnuais.h"

#include "app/profu/extenso.h"
#include "app/profu/profu.h"
#include "app/texto.h"
#include "db/connection.h"
#include "report/report.h"

#include <QDir>
#include <QRegularExpression>
#include <cmath>

namespace extratosAnuais {

// Sums every entry in cents, reversals included, so a negative entry lowers the total; a member
// with no entries totals zero.
Centavos Doador::total() const
{
    Centavos t = 0;
    for (const Dizimo &d : dizimos)
        t += d.valor;
    return t;
}

QList<Doador> doadores(db::Connection &conn, int ano)
{
    // Only members with at least one positive, non-reversal tithe in the year qualify, but all
    // their non-null entries for that year are listed. Amounts arrive in cents, so 50.10 becomes
    // 5010. Sorting by name and then code keeps each member's rows together.
    const db::Result r = conn.query(
        QStringLiteral("SELECT m.cod_mem, m.nomec, m.consente_contato, d.cod_diz, d.data, ROUND(d.receita * 100) FROM dizimo d "
                       "JOIN membros m ON m.cod_mem = d.cod_mem WHERE d.data BETWEEN :i AND :f AND d.receita IS NOT NULL "
                       "AND d.cod_mem IN (SELECT cod_mem FROM dizimo WHERE data BETWEEN :i AND :f AND receita > 0 "
                       "AND estorno_de IS NULL) ORDER BY m.nomec, m.cod_mem, d.data, d.cod_diz"),
        {{QStringLiteral("i"), QDate(ano, 1, 1)}, {QStringLiteral("f"), QDate(ano, 12, 31)}});
    QList<Doador> out;
    for (const db::Row &row : r.rows) {
        // A new Doador starts whenever the code differs from the previous row's. This depends on
        // the ORDER BY, and cod_mem in the sort keeps two members with the same name apart.
        if (out.isEmpty() || out.last().cod != row[0].toInt()) {
            Doador d;
            d.cod = row[0].toInt();
            d.nome = row[1].toString();
            d.consenteContato = row[2].toInt() != 0;
            out << d;
        }
        // llround turns the server's rounded double back into exact integer cents.
        out.last().dizimos << Dizimo{row[3].toInt(), row[4].toDate(), std::llround(row[5].toDouble())};
    }
    return out;
}

namespace {

QString pagina(const Doador &d, int ano, bool primeira, const QString &igreja)
{
    QString linhas;
    // Each tithe becomes one table row, and a negative amount is tagged " (estorno)".
    for (const Dizimo &x : d.dizimos)
        linhas += QStringLiteral("<tr><td>%1</td><td>%2</td><td>nº %3%4</td><td class=\"valor\">%5</td></tr>")
                      .arg(x.data.toString(QStringLiteral("dd/MM/yyyy")), profu::NomedoMes(x.data).toHtmlEscaped(),
                           QString::number(x.cod), x.valor < 0 ? QStringLiteral(" (estorno)") : QString(),
                           tesouraria::dinheiro(x.valor));
    // Every page except the first opens with a page break, so each member starts a new sheet. When
    // igreja is empty, both the church heading and the name after "Tesouraria" are left out.
    return QStringLiteral("<div%1>%10<p class=\"titulo\" align=\"center\"><b>EXTRATO ANUAL DE DÍZIMOS</b><br/>Ano de %2</p>"
                          "<p><b>Membro:</b> %3 (nº %4)</p>"
                          "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr><th>Data</th><th>Mês</th>"
                          "<th>Lançamento</th><th class=\"valor\">Valor</th></tr></thead>%5"
                          "<tr class=\"total\"><td colspan=\"3\">Total do ano (%6 dízimos)</td><td class=\"valor\">%7</td></tr>"
                          "<tr><td colspan=\"4\">Total do ano por extenso: %8.</td></tr></table>"
                          "<p>Declaramos, para os devidos fins, que recebemos do membro acima os dízimos relacionados.</p>"
                          "<p>&nbsp;</p><p align=\"center\">_______________________________________<br/>Tesouraria%9</p></div>")
        .arg(primeira ? QString() : QStringLiteral(" style=\"page-break-before: always\""), QString::number(ano),
             d.nome.toHtmlEscaped(), QString::number(d.cod), linhas, QString::number(d.dizimos.size()),
             tesouraria::dinheiro(d.total()), profu::porExtenso(tesouraria::reais(d.total())).toHtmlEscaped(),
             igreja.isEmpty() ? QString() : QStringLiteral(" · ") + igreja.toHtmlEscaped(),
             igreja.isEmpty() ? QString()
                              : QStringLiteral("<p align=\"center\" style=\"font-size: 18px\"><b>%1</b></p><hr/>").arg(igreja.toHtmlEscaped()));
}

} // namespace

void prepara(report::Report *report, const QString &modelo, const QList<Doador> &doadores, int ano, const QString &igreja)
{
    report->loadFromFile(modelo);
    QString paginas;
    for (int i = 0; i < doadores.size(); ++i)
        paginas += pagina(doadores[i], ano, i == 0, igreja);
    report->setVariable(QStringLiteral("paginas"), paginas);
    report->setVariable(QStringLiteral("ano"), QString::number(ano));
    // An empty list takes the second branch, so doadores[0] is read only when exactly one member
    // is present.
    report->setPdfName(doadores.size() == 1 ? QStringLiteral("extrato_dizimos_%1_%2").arg(doadores[0].nome).arg(ano)
                                            : QStringLiteral("extratos_dizimos_%1").arg(ano));
}

Arquivos gravaArquivos(report::Report *report, const QString &modelo, const QList<Doador> &doadores, int ano,
                       const QString &igreja, const QString &pasta, const std::function<void(int, int)> &progresso)
{
    Arquivos a;
    QList<Doador> papel;
    // After accents are removed, every run of non-alphanumeric characters becomes one underscore,
    // so "Ana  Silva" becomes "Ana_Silva".
    static const QRegularExpression invalido(QStringLiteral("[^A-Za-z0-9]+"));
    const QDir dir(pasta);
    int feitos = 0;
    for (const Doador &d : doadores) {
        if (!d.consenteContato) {
            papel << d;
        } else {
            prepara(report, modelo, {d}, ano, igreja);
            report->prepare();
            QString nome = texto::semAcentos(d.nome).replace(invalido, QStringLiteral("_"));
            // The member code in the file name keeps two members whose names reduce to the same
            // text from overwriting each other.
            const QString arquivo = dir.filePath(QStringLiteral("extrato_dizimos_%1_%2_%3.pdf").arg(ano).arg(nome).arg(d.cod));
            report->exportPdf(arquivo);
            a.arquivos << arquivo;
        }
        // Progress counts every member, consenting or not, as (done, total).
        if (progresso)
            progresso(++feitos, int(doadores.size()));
    }
    // Non-consenting members share one report built after the loop. With none, emPapel stays empty
    // and emPapelQuantos stays 0.
    if (!papel.isEmpty()) {
        prepara(report, modelo, papel, ano, igreja);
        report->prepare();
        a.emPapel = dir.filePath(QStringLiteral("extratos_dizimos_%1_em_papel.pdf").arg(ano));
        report->exportPdf(a.emPapel);
        a.emPapelQuantos = int(papel.size());
    }
    return a;
}

} // namespace extratosAnuais
