/*
 * Handles the counting sheet of a service's offering. Notes and coins are counted by quantity;
 * envelopes, cheques, card and Pix are counted by value, all in centavos. problema validates a
 * sheet. grava stores the sheet and its lines while its situation is 'C'. lanca turns the sheet
 * into rows in ofertas and dizimo and marks it 'L'. estorna writes negative copies of those rows
 * and marks it 'E'. deposita records a transfer of the cash into the bank account. grava's update,
 * lanca and estorna each lock the sheet row with situacaoTravada inside a transaction before
 * checking its situation. contagem_lancamento ties every posted row and reversal to its sheet.
 */
#include "treasury/contagem.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "treasury/orcamento.h"

#include <QMap>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace contagem {

namespace {

// One pairing of a Tipo with the text stored in contagem_item.tipo.
struct Codigo
{
    Tipo tipo;
    const char *texto;
};
// codigo and tipoDe search this table in opposite directions.
const Codigo codigos[] = {{Tipo::Cedula, "CEDULA"}, {Tipo::Moeda, "MOEDA"},  {Tipo::Envelope, "ENVELOPE"},
                          {Tipo::Cheque, "CHEQUE"}, {Tipo::Cartao, "CARTAO"}, {Tipo::Pix, "PIX"}};

// Adds total() of the items whose type is in tipos. Example: three notes of 5000 and two coins of
// 100 give 15200 for {Cedula, Moeda}.
Centavos soma(const Folha &f, std::initializer_list<Tipo> tipos)
{
    Centavos s = 0;
    for (const Item &i : f.itens)
        if (std::find(tipos.begin(), tipos.end(), i.tipo) != tipos.end())
            s += i.total();
    return s;
}

// The payment methods as the books number them.
constexpr int formaDinheiro = 1, formaPix = 2, formaCartao = 3, formaCheque = 6;

// An empty or null situation reads as 'C', the situation a new sheet is written with; otherwise
// the first character counts.
QChar situacaoDe(const QVariant &v)
{
    const QString t = v.toString();
    return t.isEmpty() ? QChar(u'C') : t.at(0);
}

// The sheet's situation, its row locked for the transaction: a second
// workstation waits here, then sees what the first one did.
QChar situacaoTravada(db::Connection &conn, int cod)
{
    // FOR UPDATE holds the row until the caller's transaction ends, so callers must call this
    // inside a db::Transaction. A deleted sheet throws instead of returning a situation.
    const db::Result s = conn.query(QStringLiteral("SELECT situacao FROM contagem WHERE cod_contagem = :cod FOR UPDATE"),
                                    {{QStringLiteral("cod"), cod}});
    if (s.rows.empty())
        throw db::DbError(QStringLiteral("A folha de contagem nº %1 não existe mais.").arg(cod));
    return situacaoDe(s.rows[0][0]);
}

// The entries written, named as the sheet's (changed only by its reversal).
void liga(db::Connection &conn, int cod, const QList<Lancamento> &feitos)
{
    // Builds one multi-row INSERT. The table name is quoted by conn.literal, and the keys and cod
    // are integers. An empty list writes nothing, since an INSERT without any rows would be
    // invalid SQL.
    QStringList links;
    for (const Lancamento &l : feitos)
        links << QStringLiteral("(%1, %2, %3)").arg(conn.literal(l.tabela)).arg(l.chave).arg(cod);
    if (!links.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO contagem_lancamento (tabela, chave, cod_contagem) VALUES ") + links.join(u','));
}

} // namespace

// A Tipo absent from the table gives an empty string.
QString codigo(Tipo t)
{
    for (const Codigo &c : codigos)
        if (c.tipo == t)
            return QLatin1String(c.texto);
    return {};
}

// Unknown text throws, so carrega fails on a bad line rather than dropping it from the sheet.
Tipo tipoDe(const QString &texto)
{
    for (const Codigo &c : codigos)
        if (texto == QLatin1String(c.texto))
            return c.tipo;
    throw db::DbError(QStringLiteral("Linha de folha de contagem de tipo desconhecido: %1.").arg(texto));
}

// Note denominations in centavos, largest first; each one is a Cedula line's denominacao.
const QList<Centavos> &cedulas()
{
    static const QList<Centavos> c = {20000, 10000, 5000, 2000, 1000, 500, 200};
    return c;
}

// Coin denominations in centavos, largest first.
const QList<Centavos> &moedas()
{
    static const QList<Centavos> m = {100, 50, 25, 10, 5, 1};
    return m;
}

// The destino that marks an envelope as tithe, compared exactly. grava stores destino trimmed and
// upper-cased, so a sheet read back by carrega matches even if it was typed in lower case.
QString dizimo()
{
    return QStringLiteral("DÍZIMO");
}

// Notes and coins are denominacao × quantidade, e.g. 2000 × 7 = 14000; every other type is its own
// valor.
Centavos Item::total() const
{
    return tipo == Tipo::Cedula || tipo == Tipo::Moeda ? denominacao * quantidade : valor;
}

Centavos Folha::dinheiro() const
{
    return soma(*this, {Tipo::Cedula, Tipo::Moeda});
}
Centavos Folha::envelopes() const
{
    return soma(*this, {Tipo::Envelope});
}
// Only envelopes whose destino is exactly the tithe text are counted.
Centavos Folha::dizimos() const
{
    Centavos s = 0;
    for (const Item &i : itens)
        if (i.tipo == Tipo::Envelope && i.destino == contagem::dizimo())
            s += i.valor;
    return s;
}
// Envelope cash is inside the note and coin count, so the loose offering is the rest. Example:
// 50000 counted and 30000 in envelopes gives 20000. problema rejects envelopes worth more than the
// cash, so a valid sheet never goes negative here.
Centavos Folha::avulsa() const
{
    return dinheiro() - envelopes();
}
Centavos Folha::cheques() const
{
    return soma(*this, {Tipo::Cheque});
}
Centavos Folha::cartao() const
{
    return soma(*this, {Tipo::Cartao});
}
Centavos Folha::pix() const
{
    return soma(*this, {Tipo::Pix});
}
// Envelopes are not added again because they are already inside dinheiro().
Centavos Folha::total() const
{
    return dinheiro() + cheques() + cartao() + pix();
}

// Returns the message of the first check that fails, or an empty string for a valid sheet, so the
// order of the checks decides which message is shown. Checkers' names are compared after trimming
// and without regard to case.
QString problema(const Folha &f, const QDate &hoje)
{
    if (!f.data.isValid())
        return QStringLiteral("Informe a data do culto.");
    if (f.data > hoje)
        return QStringLiteral("A data do culto não pode ser depois de hoje.");
    if (f.culto.trimmed().isEmpty())
        return QStringLiteral("Informe a oferta (o tipo da oferta avulsa).");
    const QString c1 = f.conferente1.trimmed(), c2 = f.conferente2.trimmed();
    if (c1.isEmpty() || c2.isEmpty())
        return QStringLiteral("Informe os dois conferentes: a contagem é feita por duas pessoas.");
    if (c1.compare(c2, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Os dois conferentes devem ser pessoas diferentes.");
    for (const Item &i : f.itens) {
        if ((i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda) && i.quantidade < 0)
            return QStringLiteral("Quantidade de cédulas ou moedas negativa.");
        if (i.tipo != Tipo::Cedula && i.tipo != Tipo::Moeda && i.valor <= 0)
            return QStringLiteral("Cada envelope, cheque, cartão ou Pix vale mais que zero.");
        if (i.tipo == Tipo::Envelope && i.membro <= 0)
            return QStringLiteral("Informe quem deu cada envelope.");
        if (i.tipo == Tipo::Envelope && i.destino.trimmed().isEmpty())
            return QStringLiteral("Informe o destino de cada envelope (dízimo ou o tipo de oferta).");
    }
    if (f.total() <= 0)
        return QStringLiteral("A folha não tem nada contado.");
    // maiorValor is in reais; ×100 and rounding turn it into centavos for comparison with total().
    if (f.total() > std::llround(tesouraria::maiorValor * 100))
        return tesouraria::mensagemValorGrande();
    if (f.envelopes() > f.dinheiro())
        return QStringLiteral("Os envelopes somam %1, mais que o dinheiro contado (%2): o dinheiro dos envelopes entra na "
                              "contagem das cédulas e moedas.")
            .arg(tesouraria::dinheiro(f.envelopes()), tesouraria::dinheiro(f.dinheiro()));
    // A bank account is required only when there are cheques, card or Pix. When one is given, it
    // must differ from the cash account.
    if ((f.cheques() > 0 || f.cartao() > 0 || f.pix() > 0) && f.contaBanco <= 0)
        return QStringLiteral("Informe a conta bancária onde caem os cheques, o cartão e o Pix.");
    if (f.contaBanco > 0 && f.contaBanco == f.conta)
        return QStringLiteral("A conta bancária deve ser outra que a do dinheiro.");
    return {};
}

// Validates again against today's date before writing. cod 0 inserts a new sheet in situation 'C'
// and takes its new key; any other cod updates the sheet only while it is locked and still 'C'.
// Errors are thrown as db::DbError, and commit comes only after every write.
int grava(db::Connection &conn, Folha &f)
{
    const QString erro = problema(f, QDate::currentDate());
    if (!erro.isEmpty())
        throw db::DbError(erro);
    db::Transaction t(conn);
    // The bank account is stored as NULL when none is chosen; the total is stored as a decimal
    // built from centavos.
    const db::Params p{{QStringLiteral("data"), f.data},
                       {QStringLiteral("culto"), f.culto.trimmed().toUpper()},
                       {QStringLiteral("c1"), f.conferente1.trimmed().toUpper()},
                       {QStringLiteral("c2"), f.conferente2.trimmed().toUpper()},
                       {QStringLiteral("fundo"), f.fundo},
                       {QStringLiteral("conta"), f.conta},
                       {QStringLiteral("banco"), f.contaBanco > 0 ? QVariant(f.contaBanco) : QVariant()},
                       {QStringLiteral("total"), tesouraria::decimal(f.total())},
                       {QStringLiteral("cod"), f.cod}};
    if (f.cod == 0) {
        conn.execute(QStringLiteral("INSERT INTO contagem (data, culto, conferente1, conferente2, cod_fundo, cod_conta, "
                                    "cod_conta_banco, total, situacao) VALUES (:data, :culto, :c1, :c2, :fundo, :conta, :banco, "
                                    ":total, 'C')"),
                     p);
        f.cod = int(conn.lastInsertId());
    } else {
        if (situacaoTravada(conn, f.cod) != u'C')
            throw db::DbError(QStringLiteral("Folha de contagem já lançada: só se corrige por estorno."));
        conn.execute(QStringLiteral("UPDATE contagem SET data = :data, culto = :culto, conferente1 = :c1, conferente2 = :c2, "
                                    "cod_fundo = :fundo, cod_conta = :conta, cod_conta_banco = :banco, total = :total "
                                    "WHERE cod_contagem = :cod"),
                     p);
        // All lines are deleted and written again, so lines removed on screen disappear from the
        // database too.
        conn.execute(QStringLiteral("DELETE FROM contagem_item WHERE cod_contagem = :cod"), p);
    }
    QStringList linhas;
    for (const Item &i : std::as_const(f.itens)) {
        // Note and coin lines with a count of zero are not stored, so a sheet read back has only
        // the denominations actually counted.
        if ((i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda) && i.quantidade == 0)
            continue;
        const bool envelope = i.tipo == Tipo::Envelope;
        // Denomination and quantity are written only for notes and coins, while valor is always
        // total(), so notes and coins store their amount as well. Member, destino and fund are
        // written only for envelopes, with fund NULL when 0. The description is cut to 45
        // characters.
        linhas << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                      .arg(f.cod)
                      .arg(conn.literal(codigo(i.tipo)),
                           i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda ? tesouraria::decimal(i.denominacao) : QStringLiteral("NULL"),
                           i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda ? QString::number(i.quantidade) : QStringLiteral("NULL"),
                           tesouraria::decimal(i.total()), envelope ? QString::number(i.membro) : QStringLiteral("NULL"),
                           envelope ? conn.literal(i.destino.trimmed().toUpper()) : QStringLiteral("NULL"),
                           envelope && i.fundo > 0 ? QString::number(i.fundo) : QStringLiteral("NULL"),
                           i.descricao.trimmed().isEmpty() ? QStringLiteral("NULL") : conn.literal(i.descricao.trimmed().left(45)));
    }
    if (!linhas.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, denominacao, quantidade, valor, cod_mem, "
                                    "destino, cod_fundo, descricao) VALUES ")
                     + linhas.join(u','));
    t.commit();
    f.situacao = u'C';
    return f.cod;
}

// One query returns the header as a 'F' row and the lines as 'I' rows. Ordering by k, i puts the
// header first and the lines in cod_item order. Amounts arrive as ROUND(x*100) and are rounded to
// whole centavos.
Folha carrega(db::Connection &conn, int cod)
{
    const db::Result r = conn.query(
        QStringLiteral("SELECT 'F' AS k, data AS a, culto AS b, conferente1 AS c, conferente2 AS d, cod_fundo AS e, cod_conta AS f, "
                       "COALESCE(cod_conta_banco, 0) AS g, situacao AS h, NULL AS i FROM contagem WHERE cod_contagem = :cod "
                       "UNION ALL SELECT 'I', tipo, ROUND(denominacao * 100), quantidade, ROUND(valor * 100), COALESCE(cod_mem, 0), "
                       "destino, COALESCE(cod_fundo, 0), descricao, cod_item FROM contagem_item WHERE cod_contagem = :cod "
                       "ORDER BY k, i"),
        {{QStringLiteral("cod"), cod}});
    Folha f;
    bool achou = false;
    for (const db::Row &row : r.rows) {
        if (row[0].toString() == QLatin1String("F")) {
            achou = true;
            f.cod = cod;
            f.data = row[1].toDate();
            f.culto = row[2].toString();
            f.conferente1 = row[3].toString();
            f.conferente2 = row[4].toString();
            f.fundo = row[5].toInt();
            f.conta = row[6].toInt();
            f.contaBanco = row[7].toInt();
            f.situacao = situacaoDe(row[8]);
        } else {
            Item i;
            i.tipo = tipoDe(row[1].toString());
            // Lines other than notes and coins have a NULL denomination, read here as 0.
            i.denominacao = row[2].isNull() ? 0 : std::llround(row[2].toDouble());
            i.quantidade = row[3].toInt();
            // Notes and coins are kept as how many: their amount is worked out.
            i.valor = i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda ? 0 : std::llround(row[4].toDouble());
            i.membro = row[5].toInt();
            i.destino = row[6].toString();
            i.fundo = row[7].toInt();
            i.descricao = row[8].toString();
            f.itens << i;
        }
    }
    // Without a header row the sheet does not exist, even if lines were returned.
    if (!achou)
        throw db::DbError(QStringLiteral("A folha de contagem nº %1 não existe mais.").arg(cod));
    return f;
}

void exclui(db::Connection &conn, int cod)
{
    conn.execute(QStringLiteral("DELETE FROM contagem WHERE cod_contagem = :cod"), {{QStringLiteral("cod"), cod}});
}

// Sheets dated from de through ate, both ends included, newest first. The two checkers are joined
// as "A e B", and the total is given in centavos.
QList<Resumo> lista(db::Connection &conn, const QDate &de, const QDate &ate)
{
    QList<Resumo> out;
    const db::Result r = conn.query(QStringLiteral("SELECT cod_contagem, data, culto, conferente1, conferente2, ROUND(total * 100), "
                                                   "situacao FROM contagem WHERE data BETWEEN :de AND :ate "
                                                   "ORDER BY data DESC, cod_contagem DESC"),
                                    {{QStringLiteral("de"), de}, {QStringLiteral("ate"), ate}});
    for (const db::Row &row : r.rows)
        out << Resumo{row[0].toInt(), row[1].toDate(), row[2].toString(),
                      QStringLiteral("%1 e %2").arg(row[3].toString(), row[4].toString()), std::llround(row[5].toDouble()),
                      situacaoDe(row[6])};
    return out;
}

// Posts a sheet in situation 'C'. Loose cash, cheques, card and Pix become one offering each, and
// zero amounts are skipped. Each tithe envelope becomes a dizimo row in cash into the cash
// account. Other envelopes are summed per destino and fund into one offering each. The sheet is
// then linked to everything written and marked 'L'.
QList<Lancamento> lanca(db::Connection &conn, int cod)
{
    db::Transaction t(conn);
    // The sheet's row first: a second workstation finds it entered.
    if (situacaoTravada(conn, cod) != u'C')
        throw db::DbError(QStringLiteral("A folha de contagem nº %1 já foi lançada.").arg(cod));
    // The sheet is read back under the lock, so it is validated and posted as stored rather than
    // as shown on screen.
    const Folha f = carrega(conn, cod);
    const QString erro = problema(f, QDate::currentDate());
    if (!erro.isEmpty())
        throw db::DbError(erro);

    QList<Lancamento> feitos;
    const QString prefixo = QStringLiteral("OFERTA/ENTRADA: ");
    // The description is the prefix plus the service, cut to 45 characters, and the service is cut
    // to 30. Each row written is recorded with its table, new key, a label and its amount in
    // centavos.
    auto oferta = [&](Centavos valor, const QString &culto, int fundo, int forma, int conta, const QString &como) {
        if (valor <= 0)
            return;
        const QString descricao = (prefixo + culto).left(45);
        conn.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit, cod_conta, cod_forma, cod_fundo) "
                                    "VALUES (:data, :desc, :valor, :culto, 'A', :conta, :forma, :fundo)"),
                     {{QStringLiteral("data"), f.data},
                      {QStringLiteral("desc"), descricao},
                      {QStringLiteral("valor"), tesouraria::reais(valor)},
                      {QStringLiteral("culto"), culto.left(30)},
                      {QStringLiteral("conta"), conta},
                      {QStringLiteral("forma"), forma},
                      {QStringLiteral("fundo"), fundo}});
        feitos << Lancamento{QStringLiteral("ofertas"), int(conn.lastInsertId()), QStringLiteral("%1 (%2)").arg(culto, como), valor};
    };
    oferta(f.avulsa(), f.culto, f.fundo, formaDinheiro, f.conta, QStringLiteral("dinheiro"));
    // Cheques, card and Pix go into the bank account; only cash goes into the cash account.
    oferta(f.cheques(), f.culto, f.fundo, formaCheque, f.contaBanco, QStringLiteral("cheques"));
    oferta(f.cartao(), f.culto, f.fundo, formaCartao, f.contaBanco, QStringLiteral("cartão"));
    oferta(f.pix(), f.culto, f.fundo, formaPix, f.contaBanco, QStringLiteral("Pix"));
    // Designated offerings: one per kind and fund.
    QMap<QPair<QString, int>, Centavos> designadas;
    for (const Item &i : f.itens) {
        if (i.tipo != Tipo::Envelope)
            continue;
        // An envelope without a fund is credited to fund 1.
        const int fundo = i.fundo > 0 ? i.fundo : 1;
        if (i.destino == dizimo()) {
            conn.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta, cod_forma, "
                                        "cod_fundo) VALUES (:data, :desc, :valor, :mem, 'A', :conta, :forma, :fundo)"),
                         {{QStringLiteral("data"), f.data},
                          {QStringLiteral("desc"), QStringLiteral("DÍZIMO DE MEMBRO COD [%1]").arg(i.membro)},
                          {QStringLiteral("valor"), tesouraria::reais(i.valor)},
                          {QStringLiteral("mem"), i.membro},
                          {QStringLiteral("conta"), f.conta},
                          {QStringLiteral("forma"), formaDinheiro},
                          {QStringLiteral("fundo"), fundo}});
            feitos << Lancamento{QStringLiteral("dizimo"), int(conn.lastInsertId()),
                                 QStringLiteral("Dízimo do membro %1 (envelope)").arg(i.membro), i.valor};
        } else {
            // Example: two "MISSOES" envelopes for fund 3, of 1000 and 2500, add up to one 3500
            // offering.
            designadas[qMakePair(i.destino, fundo)] += i.valor;
        }
    }
    // QMap iterates in key order, so these offerings are written sorted by destino and then by
    // fund.
    for (auto it = designadas.cbegin(); it != designadas.cend(); ++it)
        oferta(it.value(), it.key().first, it.key().second, formaDinheiro, f.conta, QStringLiteral("envelopes"));

    liga(conn, cod, feitos);
    // Each posting gets a fresh UUID as its lote.
    conn.execute(QStringLiteral("UPDATE contagem SET situacao = 'L', lote = :lote WHERE cod_contagem = :cod"),
                 {{QStringLiteral("lote"), QUuid::createUuid().toString(QUuid::WithoutBraces)}, {QStringLiteral("cod"), cod}});
    t.commit();
    return feitos;
}

// Reverses a posted sheet. A reason is required, and the sheet must be locked in situation 'L';
// 'E' and 'C' each get their own message.
QList<Lancamento> estorna(db::Connection &conn, int cod, const QString &motivo)
{
    if (motivo.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("Informe o motivo do estorno da folha de contagem."));
    db::Transaction t(conn);
    const QChar situacao = situacaoTravada(conn, cod);
    if (situacao != u'L')
        throw db::DbError(situacao == u'E'
                              ? QStringLiteral("A folha de contagem nº %1 já foi estornada.").arg(cod)
                              : QStringLiteral("A folha de contagem nº %1 ainda não foi lançada: altere-a ou exclua-a.").arg(cod));
    // Picks the sheet's linked rows that are not themselves reversals (estorno_de is NULL),
    // together with each row's amount in centavos.
    const db::Result l = conn.query(QStringLiteral("SELECT l.tabela, l.chave, ROUND(COALESCE(d.receita, o.receita) * 100) FROM "
                                                   "contagem_lancamento l LEFT JOIN dizimo d ON l.tabela = 'dizimo' AND d.cod_diz = "
                                                   "l.chave LEFT JOIN ofertas o ON l.tabela = 'ofertas' AND o.cod_oferta = l.chave "
                                                   "WHERE l.cod_contagem = :cod AND COALESCE(d.estorno_de, o.estorno_de) IS NULL"),
                                    {{QStringLiteral("cod"), cod}});
    QList<Lancamento> feitos;
    const QString descricao = QStringLiteral("ESTORNO: ") + motivo.trimmed().toUpper();
    for (const db::Row &row : l.rows) {
        const QString tabela = row[0].toString();
        const bool dizimo = tabela == QLatin1String("dizimo");
        const Centavos valor = std::llround(row[2].toDouble());
        // The table, the kept column (cod_mem or culto) and the key column each come from two
        // fixed choices. The copy is dated today, keeps the account, method and fund, points
        // estorno_de at the original row, and carries the negated amount: 3500 becomes -3500.
        conn.execute(QStringLiteral("INSERT INTO %1 (data, descriminacao, receita, %2, cod_conta, cod_forma, cod_fundo, estorno_de, sit) "
                                    "SELECT CURDATE(), LEFT(:desc, 45), :valor, %2, cod_conta, cod_forma, cod_fundo, %3, 'A' "
                                    "FROM %1 WHERE %3 = :chave")
                         .arg(dizimo ? QStringLiteral("dizimo") : QStringLiteral("ofertas"),
                              dizimo ? QStringLiteral("cod_mem") : QStringLiteral("culto"),
                              dizimo ? QStringLiteral("cod_diz") : QStringLiteral("cod_oferta")),
                     {{QStringLiteral("desc"), descricao},
                      {QStringLiteral("valor"), tesouraria::reais(-valor)},
                      {QStringLiteral("chave"), row[1].toInt()}});
        feitos << Lancamento{tabela, int(conn.lastInsertId()), descricao, -valor};
    }
    // The reversals are linked to the sheet as well, next to the rows they undo.
    liga(conn, cod, feitos);
    conn.execute(QStringLiteral("UPDATE contagem SET situacao = 'E' WHERE cod_contagem = :cod"), {{QStringLiteral("cod"), cod}});
    t.commit();
    return feitos;
}

// Records the sheet's whole note and coin count, envelopes included, as a transfer from the cash
// account into the bank account on the sheet's date. The sheet must be 'L', must have a bank
// account and must hold cash.
void deposita(db::Connection &conn, int cod)
{
    const Folha f = carrega(conn, cod);
    if (f.situacao != u'L')
        throw db::DbError(QStringLiteral("Só o dinheiro de uma folha lançada é depositado."));
    if (f.contaBanco <= 0)
        throw db::DbError(QStringLiteral("Informe a conta bancária do depósito na folha de contagem."));
    if (f.dinheiro() <= 0)
        throw db::DbError(QStringLiteral("A folha não tem dinheiro a depositar."));
    conn.execute(QStringLiteral("INSERT INTO transferencia (data, conta_origem, conta_destino, valor, descriminacao, sit) "
                                "VALUES (:data, :de, :para, :valor, :desc, 'A')"),
                 {{QStringLiteral("data"), f.data},
                  {QStringLiteral("de"), f.conta},
                  {QStringLiteral("para"), f.contaBanco},
                  {QStringLiteral("valor"), tesouraria::decimal(f.dinheiro())},
                  {QStringLiteral("desc"), QStringLiteral("DEPÓSITO DA CONTAGEM Nº %1").arg(cod)}});
}

} // namespace contagem
