/*
 * Builds headquarters' yearly summary of every church database under a prefix, and lets
 * headquarters settle a church's transfer. bancosDasIgrejas finds the databases. leitura writes
 * one statement per church whose rows all share one nine-column shape. resumo joins those
 * statements into batched UNION ALL queries, streams every row through recebe into the matching
 * Igreja, and then sorts the churches. A failing batch is read again church by church so that only
 * the unreadable church gets an error, while a lost session aborts the whole summary. csv turns
 * the list into spreadsheet text, and baixa writes the settlement mark back into one church's
 * repasse table.
 */
#include "finance/sede.h"

#include "app/texto.h"

#include "db/connection.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace sede {

namespace {

// Quotes a database name as a backtick identifier, doubling any backtick inside it, so a`b becomes
// `a``b`.
QString nomeDoBanco(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// One row of a reading into its church. `ultima` keeps the church of the row
// before: a church's rows come together.
void recebe(const db::Row &row, const QHash<QString, Igreja *> &porBanco, std::pair<QString, Igreja *> &ultima)
{
    // Column 0 is the database name. The hash lookup runs only when it differs from the previous
    // row's name, so a church's run of rows costs one lookup; isSharedWith is a cheap identity
    // test tried before the full compare.
    const QString banco = row[0].toString();
    if (!banco.isSharedWith(ultima.first) && banco != ultima.first)
        ultima = {banco, porBanco.value(banco)};
    Igreja *i = ultima.second;
    // A row whose database is not in porBanco gets a null pointer from value() and is dropped.
    if (!i)
        return;
    const QString k = row[1].toString();
    // The "c" row carries the configured name in column 7, which replaces the flag only when it is
    // not blank, and the latest closing date in column 8.
    if (k == QLatin1String("c")) {
        const QString nome = row[7].toString().trimmed();
        if (!nome.isEmpty())
            i->nome = nome;
        i->ultimoFechado = row[8].toDate();
        return;
    }
    // For "b" and "r" rows, column 2 is the month. FIELD in the statement yields 0 for a mes_ref
    // outside the list, so such a row is rejected here.
    const int mes = row[2].toInt();
    if (mes < 1 || mes > 12)
        return; // a month the transfers do not know
    Mes &m = i->meses[mes - 1];
    // A closing row fills the month's receipts, expenses, balance and share from columns 3 to 6,
    // and marks the month closed.
    if (k == QLatin1String("b")) {
        m.fechado = true;
        m.receita = row[3].toDouble();
        m.despesa = row[4].toDouble();
        m.saldo = row[5].toDouble();
        m.parte = row[6].toDouble();
    } else if (k == QLatin1String("r")) {
        m.codRepasse = row[3].toInt();
        m.enviado = row[4].toInt() == 1;
        m.valorRepasse = row[5].toDouble();
        m.baixado = row[7].toString() == QLatin1String("1");
        m.dataRepasse = row[8].toDate();
    }
}

// A statement's rows into their churches, as they arrive.
void recebe(db::Connection &connection, const QString &sql, const QHash<QString, Igreja *> &porBanco)
{
    // The previous-church state starts with no church and is shared by every row of this one
    // statement.
    std::pair<QString, Igreja *> ultima{QString(), nullptr};
    // The column callback ignores the header; each row is applied as it arrives, so no result set
    // is built.
    connection.query(sql, {}, [](const std::vector<db::Column> &) {},
                     [&](db::Row &&row) { recebe(row, porBanco, ultima); });
}

// Maps server error codes to the reasons shown for an unreadable church. The flag goes into the
// upgrade command so that the message names the church to fix, and any other code passes the
// server's message through unchanged.
QString motivo(const db::DbError &e, const QString &flag)
{
    switch (e.code()) {
    case 1054: // a column it lacks
    case 1146: // a table it lacks
        return QStringLiteral("banco incompleto ou de uma versão anterior do programa (%1); atualize-o com "
                              "ovelio-admin upgrade-church %2")
            .arg(e.message(), flag);
    case 1142: // no right on a table
    case 1143: // no right on a column
    case 1044: // no right on the database
        return QStringLiteral("a conta da sede não pode ler este banco (%1); ajuste com ovelio-admin grants").arg(e.message());
    default:
        return e.message();
    }
}

} // namespace

// The twelve labels in calendar order, built once; a label's index plus one is its month number.
const QStringList &meses()
{
    static const QStringList m = {QStringLiteral("JAN"), QStringLiteral("FEV"), QStringLiteral("MAR"),
                                  QStringLiteral("ABR"), QStringLiteral("MAIO"), QStringLiteral("JUN"),
                                  QStringLiteral("JUL"), QStringLiteral("AGO"), QStringLiteral("SET"),
                                  QStringLiteral("OUT"), QStringLiteral("NOV"), QStringLiteral("DEZ")};
    return m;
}

int numeroDoMes(const QString &mesRef)
{
    // indexOf gives -1 for an unknown label, so the result is 0; "MAIO" gives 5.
    return int(meses().indexOf(mesRef)) + 1;
}

double Mes::falta() const
{
    // Only a closed month owes anything, and an unsent transfer counts as nothing sent. With a
    // share of 50 and 40 sent the result is 10; with 49.996 sent it is 0.004, below half a cent,
    // so 0. Sending more than the share also gives 0.
    const double f = fechado ? parte - (enviado ? valorRepasse : 0.0) : 0.0;
    return f >= 0.005 ? f : 0.0;
}

QString Mes::situacao(int ano, int mes, const QDate &hoje) const
{
    if (fechado)
        return QStringLiteral("fechado");
    // An unclosed month whose first day is still after hoje is "a vir"; from its first day on it
    // is "aberto", so the current month reads as open.
    return QDate(ano, mes, 1) > hoje ? QStringLiteral("a vir") : QStringLiteral("aberto");
}

int Igreja::mesesEmAberto(int ano, const QDate &hoje) const
{
    int n = 0;
    for (int m = 1; m <= 12; ++m)
        if (!meses[m - 1].fechado && QDate(ano, m, 1).addMonths(1) <= QDate(hoje.year(), hoje.month(), 1))
            ++n;
    return n;
}

int Igreja::repassesFaltando() const
{
    // A closed month with no transfer registered also counts, because enviado stays false.
    return int(std::count_if(meses.cbegin(), meses.cend(), [](const Mes &m) { return m.fechado && !m.enviado; }));
}

namespace {
// Adds the projection f over all twelve months, whether or not each month is closed.
template<typename F> double soma(const std::array<Mes, 12> &meses, F f)
{
    double t = 0;
    for (const Mes &m : meses)
        t += f(m);
    return t;
}
} // namespace

double Igreja::totalReceita() const { return soma(meses, [](const Mes &m) { return m.receita; }); }
double Igreja::totalDespesa() const { return soma(meses, [](const Mes &m) { return m.despesa; }); }
double Igreja::totalParte() const { return soma(meses, [](const Mes &m) { return m.parte; }); }
double Igreja::totalRepassado() const
{
    // Transfers not yet sent are left out of the total.
    return soma(meses, [](const Mes &m) { return m.enviado ? m.valorRepasse : 0.0; });
}
double Igreja::totalBaixado() const
{
    // A settled transfer counts only when it is also marked sent.
    return soma(meses, [](const Mes &m) { return m.enviado && m.baixado ? m.valorRepasse : 0.0; });
}

// One church's reading: its name and latest closing, its year's closing
// rows and its year's transfers, as rows of one shape. The text is cut once
// at its places (a \\1 and F: the database's name as a text, B: the database, Y: the
// year) and joined for each church: headquarters reads hundreds at a time.
QString leitura(db::Connection &c, const QString &banco, int ano)
{
    // A piece of the template and the placeholder letter that comes right after it.
    struct Parte
    {
        QString texto;
        char depois; // what follows it: 'F', 'B', 'Y', or 0 at the end
    };
    // Built once per process: the month labels are quoted into FIELD's argument list, and the
    // template is split at each \1 character.
    static const std::vector<Parte> partes = [] {
        QStringList meses;
        for (const QString &m : sede::meses())
            meses << QLatin1Char('\'') + m + QLatin1Char('\'');
        // Three SELECTs are joined by UNION ALL, each with the same nine columns (f, k, m, a, b,
        // c, d, t, dt), so statements of many churches can also be unioned. There is one "c" row
        // per church, one "b" row per closing row of the year and one "r" row per month of
        // transfers. The sixth column of a "b" row becomes the share.
        const QString modelo =
            QStringLiteral(
                "SELECT \1F AS f, 'c' AS k, 0 AS m, NULL AS a, NULL AS b, NULL AS c, NULL AS d, "
                "(SELECT nomeIgreja FROM \1B.config ORDER BY codConfig LIMIT 1) AS t, "
                "(SELECT MAX(dtRef) FROM \1B.balancetesmensais) AS dt "
                // A closing row's receipts include the balance carried over: the
                // month's own are those less the balance that close carried.
                "UNION ALL SELECT \1F, 'b', b.mes, b.receita - COALESCE(b.saldoAnterior, (SELECT p.saldo FROM "
                "\1B.balancetesmensais p WHERE p.dtRef < b.dtRef ORDER BY p.dtRef DESC LIMIT 1), 0), "
                "b.despesa, b.saldo, b.MEAN, NULL, NULL FROM \1B.balancetesmensais b WHERE b.ano = \1Y "
                // A month's instalments as one transfer: their sum, settled
                // when all are, the one still to settle first.
                "UNION ALL SELECT \1F, 'r', FIELD(mes_ref, %1), COALESCE(MIN(IF(baixa <=> '1', NULL, cod_rep)), "
                "MAX(cod_rep)), MAX(enviado), SUM(valor), NULL, IF(MIN(baixa <=> '1'), '1', '0'), MAX(data) "
                "FROM \1B.repasse WHERE ano_ref = \1Y GROUP BY mes_ref")
                .arg(meses.join(u','));
        std::vector<Parte> p;
        // Every piece after the first starts with its placeholder letter. For example, "SELECT \1F
        // AS f" splits into "SELECT " and "F AS f": the first piece gets depois 'F' and the second
        // keeps " AS f".
        const QStringList pedacos = modelo.split(QChar(1));
        for (qsizetype i = 0; i < pedacos.size(); ++i) {
            const QString &t = pedacos[i];
            if (i == 0)
                p.push_back({t, 0});
            else {
                // The letter belongs to the previous piece; the final piece keeps 0, so nothing is
                // appended after it.
                p.back().depois = char(t.at(0).unicode());
                p.push_back({t.mid(1), 0});
            }
        }
        return p;
    }();
    // The database is substituted as a quoted identifier, its name as a string literal produced by
    // the connection, and the year as plain digits.
    const QString b = nomeDoBanco(banco);
    const QString f = c.literal(banco);
    const QString y = QString::number(ano);
    QString sql;
    sql.reserve(1100 + 8 * b.size());
    for (const Parte &p : partes) {
        sql += p.texto;
        switch (p.depois) {
        case 'F': sql += f; break;
        case 'B': sql += b; break;
        case 'Y': sql += y; break;
        default: break;
        }
    }
    return sql;
}

QStringList bancosDasIgrejas(db::Connection &connection, const QString &prefix)
{
    // Backslash, underscore and percent are escaped so that the prefix is matched literally by
    // LIKE; "ig_" becomes "ig\_" and then "ig\_%".
    QString pattern = prefix;
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('_'), QStringLiteral("\\_"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"));
    // Church databases only: those that hold the books headquarters reads (a
    // restore's copy, "restauro__<church>", lies outside the prefix; one an
    // earlier version left behind, "<church>__restauro", is no church either).
    const db::Result r = connection.query(
        QStringLiteral("SELECT TABLE_SCHEMA FROM information_schema.TABLES WHERE TABLE_SCHEMA LIKE :p "
                       "AND TABLE_NAME = 'balancetesmensais' AND TABLE_SCHEMA NOT LIKE '%\\_\\_%' ORDER BY TABLE_SCHEMA"),
        {{QStringLiteral("p"), pattern + QLatin1Char('%')}});
    // Only schemas that hold a balancetesmensais table are listed, and none whose name contains a
    // double underscore; they come sorted by schema name.
    QStringList bancos;
    for (const db::Row &row : r.rows)
        bancos << row.front().toString();
    return bancos;
}

QList<Igreja> resumo(db::Connection &connection, const QString &prefix, int ano, int batch)
{
    const QStringList bancos = bancosDasIgrejas(connection, prefix);
    QList<Igreja> igrejas;
    igrejas.reserve(bancos.size());
    for (const QString &banco : bancos) {
        Igreja i;
        i.banco = banco;
        // The flag is the part of the database name after the prefix, and it stands as the name
        // until a "c" row supplies one.
        i.flag = banco.mid(prefix.size());
        i.nome = i.flag;
        igrejas << i;
    }
    // These pointers stay valid because igrejas gets no more elements until the sort below moves
    // them out.
    QHash<QString, Igreja *> porBanco;
    for (Igreja &i : igrejas)
        porBanco.insert(i.banco, &i);
    // A batch below 1 is read as 1. With 130 churches and a batch of 60, the statements cover
    // churches 0–59, 60–119 and 120–129.
    batch = std::max(1, batch);
    for (qsizetype from = 0; from < igrejas.size(); from += batch) {
        const qsizetype to = std::min<qsizetype>(from + batch, igrejas.size());
        QStringList partes;
        for (qsizetype k = from; k < to; ++k)
            partes << leitura(connection, igrejas[k].banco, ano);
        try {
            // Rows from the batch are applied to their churches as they stream in.
            recebe(connection, partes.join(QStringLiteral(" UNION ALL ")), porBanco);
        } catch (const db::DbError &e) {
            if (db::isLostSession(e.code()))
                throw; // the server, not a church
            // One church of the batch cannot be read: each on its own, to say which.
            for (qsizetype k = from; k < to; ++k) {
                try {
                    recebe(connection, partes[k - from], porBanco);
                } catch (const db::DbError &one) {
                    if (db::isLostSession(one.code()))
                        throw;
                    // The church keeps its flag as its name, and its reason goes into the CSV and
                    // the sorting.
                    igrejas[k].erro = motivo(one, igrejas[k].flag);
                }
            }
        }
    }
    // By name; those that could not be read (named by their flag) after them.
    // Each name's collation key made once, not at every comparison.
    const QCollator collator;
    // Each name's collation key is paired with its index, so the sort compares keys and the
    // churches are moved out only once.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> chaves;
    chaves.reserve(size_t(igrejas.size()));
    for (qsizetype k = 0; k < igrejas.size(); ++k)
        chaves.emplace_back(collator.sortKey(igrejas[k].nome), k);
    std::sort(chaves.begin(), chaves.end(), [&igrejas](const auto &x, const auto &y) {
        const Igreja &a = igrejas[x.second];
        const Igreja &b = igrejas[y.second];
        // Readable churches come before unreadable ones; within each group the order is by
        // collated name, and equal names are ordered by database name.
        if (a.erro.isEmpty() != b.erro.isEmpty())
            return a.erro.isEmpty();
        const int c = x.first.compare(y.first);
        return c != 0 ? c < 0 : a.banco < b.banco;
    });
    QList<Igreja> ordenadas;
    ordenadas.reserve(igrejas.size());
    for (const auto &chave : chaves)
        ordenadas << std::move(igrejas[chave.second]);
    return ordenadas;
}

QByteArray csv(const QList<Igreja> &igrejas, int ano)
{
    // Brazilian Portuguese number format without group separators: 1234.5 is written "1234,50".
    QLocale br(QLocale::Portuguese, QLocale::Brazil);
    br.setNumberOptions(QLocale::OmitGroupSeparator);
    auto numero = [&br](double v) { return br.toString(v, 'f', 2); };
    const auto campo = &texto::campoCsv;
    QStringList linhas;
    linhas << QStringLiteral("Igreja;Banco;Ano;Mês;Situação;Receita;Despesa;Saldo;Parte da sede;Repasse;Valor do repasse;"
                             "Data do repasse;Baixado;Observação");
    const QDate hoje = QDate::currentDate();
    for (const Igreja &i : igrejas) {
        if (!i.erro.isEmpty()) {
            // An unreadable church takes a single line with 14 fields: name, database, year,
            // eleven empty fields and the reason in the last one.
            linhas << QStringList{campo(i.nome), campo(i.banco), QString::number(ano), QString(), QString(), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                  campo(QStringLiteral("não lida: ") + i.erro)}
                          .join(u';');
            continue;
        }
        for (int m = 1; m <= 12; ++m) {
            const Mes &x = i.meses[m - 1];
            const QString situacao = x.situacao(ano, m, hoje);
            // A code of 0 means no transfer was registered for the month; otherwise the sent flag
            // decides between "enviado" and "não enviado".
            const QString repasse = x.codRepasse == 0 ? QStringLiteral("não registrado")
                                                      : x.enviado ? QStringLiteral("enviado") : QStringLiteral("não enviado");
            linhas << QStringList{campo(i.nome),
                                  campo(i.banco),
                                  QString::number(ano),
                                  meses().at(m - 1),
                                  situacao,
                                  x.fechado ? numero(x.receita) : QString(),
                                  x.fechado ? numero(x.despesa) : QString(),
                                  x.fechado ? numero(x.saldo) : QString(),
                                  x.fechado ? numero(x.parte) : QString(),
                                  repasse,
                                  x.codRepasse ? numero(x.valorRepasse) : QString(),
                                  x.dataRepasse.isValid() ? x.dataRepasse.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                                  x.baixado ? QStringLiteral("sim") : QStringLiteral("não"),
                                  x.enviado && x.falta() > 0 ? QStringLiteral("falta %1").arg(numero(x.falta())) : QString()}
                          .join(u';');
        }
    }
    // The UTF-8 byte-order mark goes first; lines end in CRLF, including the last one.
    return QByteArray("\xEF\xBB\xBF") + linhas.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString semContaDaSede()
{
    return QStringLiteral("Só a sede dá baixa nos repasses, com a conta da sede: esta estação não tem a seção [sede] no "
                          "arquivo de configuração (ovelio-admin hq-account a cria).");
}

bool baixa(db::Connection &connection, const QString &banco, int codRepasse, bool baixar)
{
    const QString marca = baixar ? QStringLiteral("1") : QStringLiteral("0");
    // The row changes only when the transfer is sent and its mark differs. The null-safe <=> makes
    // a NULL mark count as different, and true is returned only when exactly one row changed, so
    // repeating a call returns false.
    return connection.execute(QStringLiteral("UPDATE %1.repasse SET baixa = :b WHERE cod_rep = :c AND enviado = 1 "
                                             "AND NOT baixa <=> :b")
                                  .arg(nomeDoBanco(banco)),
                              {{QStringLiteral("b"), marca}, {QStringLiteral("c"), codRepasse}})
        == 1;
}

} // namespace sede
