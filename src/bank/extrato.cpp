/*
 * Reads a bank statement into lines, turns each line into a proposed book entry, writes the
 * accepted ones, and compares a month of the bank's lines with the books. A CSV needs a column map
 * (guessed by proporMapa or saved per account through guardaMapa and mapaDaConta); an OFX goes
 * through libofx callbacks. prepara reads the file, checks that the account matches, marks lines
 * seen before or in closed months, then proposes a member, offer or expense from Referencias, or
 * links an existing entry. escolheMembro may change a proposal, and confirma writes the rest in
 * one transaction. concilia and naoConciliadas read those records back through extrato_linha's
 * links and the books' own entries.
 */
#include "bank/extrato.h"

#include "db/connection.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include <libofx/libofx.h>

namespace extrato {

namespace {

using texto::camposCsv;
using texto::digitos;
using texto::semAcentos;

// CRLF becomes LF first, then a lone CR, so every file splits into one entry per physical line and
// indices match mapa.cabecalho; a trailing newline leaves a last empty entry, which lerCsv skips.
QStringList linhasDe(const QByteArray &dados, const QString &codificacao)
{
    QString texto = decodifica(dados, codificacao);
    // The CRLF pair must be replaced before the lone CR, or each CRLF would become two newlines
    // and add an empty line, shifting every line number after it.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return texto.split(QLatin1Char('\n'));
}

} // namespace

// Writes the map as '|'-separated key=value pairs that deTexto reads back; a tab separator is
// spelled TAB so it survives as visible text; with ';' and the header on row 0 the text starts
// "sep=;|cod=…|cab=0".
QString Mapa::texto() const
{
    // The first arg() fills both %1 and %2 at once; each chained arg() after it fills the next
    // lowest placeholder, up to %10.
    return QStringLiteral("sep=%1|cod=%2|cab=%3|data=%4|desc=%5|valor=%6|cred=%7|deb=%8|saldo=%9|doc=%10")
        .arg(separador == u'\t' ? QStringLiteral("TAB") : QString(separador), codificacao)
        .arg(cabecalho)
        .arg(data)
        .arg(descricao)
        .arg(valor)
        .arg(credito)
        .arg(debito)
        .arg(saldo)
        .arg(documento);
}

// The inverse of texto(): pairs without '=' or with an empty key, unknown keys and numbers that do
// not parse are skipped, so those fields keep Mapa's defaults.
Mapa Mapa::deTexto(const QString &texto)
{
    Mapa m;
    for (const QString &par : texto.split(QLatin1Char('|'))) {
        const qsizetype igual = par.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        const QString k = par.left(igual);
        const QString v = par.mid(igual + 1);
        if (k == QLatin1String("sep"))
            m.separador = v == QLatin1String("TAB") ? QChar(u'\t') : (v.isEmpty() ? QChar(u';') : v.at(0));
        else if (k == QLatin1String("cod"))
            m.codificacao = v;
        else {
            // Every remaining key holds a column or row index, so one toInt covers them all; a
            // failed parse leaves the default in place instead of writing zero.
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok)
                continue;
            if (k == QLatin1String("cab")) m.cabecalho = n;
            else if (k == QLatin1String("data")) m.data = n;
            else if (k == QLatin1String("desc")) m.descricao = n;
            else if (k == QLatin1String("valor")) m.valor = n;
            else if (k == QLatin1String("cred")) m.credito = n;
            else if (k == QLatin1String("deb")) m.debito = n;
            else if (k == QLatin1String("saldo")) m.saldo = n;
            else if (k == QLatin1String("doc")) m.documento = n;
        }
    }
    return m;
}

// Parses a written amount into cents, or nullopt when it cannot be read. Trace for "R$ 1.234,56
// D": after trimming, upper-casing and removing "R$" and spaces it is "1.234,56D"; the D makes it
// negative; the last comma splits "1.234" from "56"; the dot is dropped; the result is -123456.
std::optional<Centavos> valorDe(const QString &entrada)
{
    QString t = entrada.trimmed().toUpper();
    t.remove(QStringLiteral("R$"));
    t.remove(QLatin1Char(' '));
    // Non-breaking spaces (U+00A0) are removed as well, since spreadsheets often use them to group
    // thousands.
    t.remove(QChar(0xA0));
    if (t.isEmpty())
        return std::nullopt;
    bool negativo = false;
    // A trailing D marks a debit and a trailing C a credit; both are removed before the number is
    // read.
    if (t.endsWith(QLatin1Char('D')) || t.endsWith(QLatin1Char('C'))) {
        negativo = t.endsWith(QLatin1Char('D'));
        t.chop(1);
    }
    // Accounting parentheses flip the sign, so "(50,00)" is -5000 and "(50,00)D" becomes positive
    // again.
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negativo = !negativo;
        t = t.mid(1, t.size() - 2);
    }
    // Both the ASCII hyphen and the Unicode minus sign U+2212 count as a leading minus.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212))) {
        negativo = !negativo;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    if (t.endsWith(QLatin1Char('-'))) { // "50,00-", as some banks write a debit
        negativo = !negativo;
        t.chop(1);
    }
    QString inteiro, fracao;
    // When there is a comma, the last one is the decimal separator and every dot before it groups
    // thousands.
    const qsizetype virgula = t.lastIndexOf(QLatin1Char(','));
    if (virgula >= 0) {
        inteiro = t.left(virgula);
        fracao = t.mid(virgula + 1);
        inteiro.remove(QLatin1Char('.'));
    } else {
        const qsizetype ponto = t.lastIndexOf(QLatin1Char('.'));
        // One dot followed by one or two digits is a decimal point; else dots group thousands.
        if (ponto >= 0 && t.count(QLatin1Char('.')) == 1 && t.size() - ponto - 1 <= 2) {
            inteiro = t.left(ponto);
            fracao = t.mid(ponto + 1);
        } else {
            inteiro = t;
            inteiro.remove(QLatin1Char('.'));
        }
    }
    // An empty integer part, as in ",50", reads as zero, giving 50 cents.
    if (inteiro.isEmpty())
        inteiro = QStringLiteral("0");
    // More than two decimals, or more than 13 integer digits, is refused; this keeps inteiro × 100
    // well inside qint64.
    if (fracao.size() > 2 || inteiro.size() > 13)
        return std::nullopt;
    // Any character left that is not a digit, such as a letter, a second comma or a stray sign,
    // rejects the whole amount.
    for (const QChar c : inteiro + fracao)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Pads the fraction on the right, so ",5" is 50 cents, not 5.
    while (fracao.size() < 2)
        fracao += QLatin1Char('0');
    const Centavos v = inteiro.toLongLong() * 100 + fracao.toLongLong();
    return negativo ? -v : v;
}

QDate dataDe(const QString &entrada)
{
    // A statement's two-digit year is this century's.
    return texto::dataDe(entrada, [](int a) { return 2000 + a; });
}

namespace {

// The kinds of column a header title can name; Nenhum covers titles that match no list.
enum class Campo { Nenhum, Data, Descricao, Valor, Credito, Debito, Saldo, Documento };

// Titles are compared after normaliza, and only by their leading word or words: "Data Lançamento"
// is a Data column, because "lancamento" counts only when it comes first.
Campo campoDoCabecalho(const QString &titulo)
{
    const QString t = normaliza(titulo);
    if (t.isEmpty())
        return Campo::Nenhum;
    // A word matches the whole title, or the start of the title followed by a space, so "doc"
    // matches "doc" and "doc banco" but not "docto", which has its own entry.
    const auto tem = [&](std::initializer_list<const char *> palavras) {
        for (const char *p : palavras)
            if (t == QLatin1String(p) || t.startsWith(QLatin1String(p) + QLatin1Char(' ')))
                return true;
        return false;
    };
    // The checks run in this order, and the first list with a match decides the column kind.
    if (tem({"saldo", "saldos"}))
        return Campo::Saldo;
    if (tem({"credito", "creditos", "entrada", "entradas"}))
        return Campo::Credito;
    if (tem({"debito", "debitos", "saida", "saidas"}))
        return Campo::Debito;
    if (tem({"valor", "montante", "quantia"}))
        return Campo::Valor;
    if (tem({"data", "dt"}))
        return Campo::Data;
    if (tem({"documento", "docto", "doc", "n documento", "no documento", "numero documento", "numero do documento",
             "identificador", "id"}))
        return Campo::Documento;
    if (tem({"descricao", "historico", "lancamento", "lancamentos", "memo", "detalhe", "detalhes", "descritivo"}))
        return Campo::Descricao;
    return Campo::Nenhum;
}

} // namespace

Mapa proporMapa(const QByteArray &dados)
{
    Mapa m;
    m.codificacao = codificacaoProvavel(dados);
    const QStringList linhas = linhasDe(dados, m.codificacao);
    // The header: among the first lines, the one that names a date and an amount.
    for (int i = 0; i < std::min<int>(20, int(linhas.size())); ++i) {
        const QString &l = linhas[i];
        QChar sep = u';';
        int melhor = -1;
        // Each candidate separator is tried on the line, and the one that gives the most fields
        // wins; because the comparison is strict, a tie keeps the earlier one, ';' before ','
        // before tab.
        for (const QChar s : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
            const int n = int(camposCsv(l, s).size());
            if (n > melhor) {
                melhor = n;
                sep = s;
            }
        }
        // A line of fewer than three fields cannot hold a date, a description and an amount, so it
        // is not taken as the header.
        if (melhor < 3)
            continue;
        // Works on a copy so that a line which fails leaves no column indices in m for the next
        // try.
        Mapa c = m;
        c.separador = sep;
        c.cabecalho = i;
        const QStringList titulos = camposCsv(l, sep);
        for (int k = 0; k < titulos.size(); ++k) {
            switch (campoDoCabecalho(titulos[k])) {
            // Only the first column of each kind is kept, so a second "Data" column later in the
            // row is ignored.
            case Campo::Data: if (c.data < 0) c.data = k; break;
            case Campo::Descricao: if (c.descricao < 0) c.descricao = k; break;
            case Campo::Valor: if (c.valor < 0) c.valor = k; break;
            case Campo::Credito: if (c.credito < 0) c.credito = k; break;
            case Campo::Debito: if (c.debito < 0) c.debito = k; break;
            case Campo::Saldo: if (c.saldo < 0) c.saldo = k; break;
            case Campo::Documento: if (c.documento < 0) c.documento = k; break;
            case Campo::Nenhum: break;
            }
        }
        if (c.completo())
            return c;
        if (i == 0)
            m.separador = sep;
    }
    return m;
}

// The header row's titles under the given map, for choosing columns by hand; a header index past
// the file's end gives an empty list.
QStringList colunasDoCabecalho(const QByteArray &dados, const Mapa &mapa)
{
    const QStringList linhas = linhasDe(dados, mapa.codificacao);
    return mapa.cabecalho < linhas.size() ? camposCsv(linhas[mapa.cabecalho], mapa.separador) : QStringList();
}

// Reads CSV rows after the header into Linha entries. Balance rows set the period and the balances
// but are not added as lines, and "total" rows are dropped. Rows that cannot be read stay in the
// list with their error, so that prepara can show them. erro is set only when the file is empty,
// the map is incomplete, or no row at all could be read.
Lido lerCsv(const QByteArray &dados, const Mapa &mapa)
{
    Lido lido;
    lido.formato = QStringLiteral("CSV");
    if (dados.trimmed().isEmpty()) {
        lido.erro = QStringLiteral("O arquivo está vazio.");
        return lido;
    }
    if (!mapa.completo()) {
        lido.erro = QStringLiteral("Indique as colunas de data, descrição e valor (ou crédito e débito) do arquivo.");
        return lido;
    }
    const QStringList linhas = linhasDe(dados, mapa.codificacao);
    // primeiroSaldo is the balance column of the first movement that has one;
    // somaAntesDoPrimeiroSaldo adds the movements up to and including that row, so the opening
    // balance can be worked back from it.
    std::optional<Centavos> primeiroSaldo, ultimoSaldo;
    Centavos somaAntesDoPrimeiroSaldo = 0;
    // Data rows start right after the header row; lines above the header, such as the bank's title
    // lines, are never read.
    for (int i = mapa.cabecalho + 1; i < linhas.size(); ++i) {
        if (linhas[i].trimmed().isEmpty())
            continue;
        const QStringList f = camposCsv(linhas[i], mapa.separador);
        // A missing column (index -1) or a short row gives an empty field instead of reading past
        // the end.
        const auto campo = [&](int k) { return k >= 0 && k < f.size() ? f[k] : QString(); };
        Linha l;
        // A 1-based line number in the decoded file, used in the messages prepara shows.
        l.numero = i + 1;
        const QString textoData = campo(mapa.data);
        const QString descricao = campo(mapa.descricao);
        // The lines banks add around the movement ("SALDO ANTERIOR", "S A L D O", totals) carry a balance, not money.
        const QString nd = normaliza(descricao);
        // "Total" rows are skipped entirely, whether the word is in the description or the date
        // column; they are not even used as balances.
        if (nd.startsWith(QLatin1String("total")) || normaliza(textoData).startsWith(QLatin1String("total")))
            continue;
        // Spaces are removed before the test, so the spaced "S A L D O" still reads as "saldo".
        const bool linhaDeSaldo = QString(nd).remove(QLatin1Char(' ')).startsWith(QLatin1String("saldo"));
        l.data = dataDe(textoData);
        l.descricao = descricao.simplified();
        l.documento = campo(mapa.documento).simplified();
        std::optional<Centavos> valor;
        // A single amount column keeps the sign it is written with; otherwise the sign comes from
        // which of the credit and debit columns holds the money.
        if (mapa.valor >= 0) {
            valor = valorDe(campo(mapa.valor));
        } else {
            const QString c = campo(mapa.credito), d = campo(mapa.debito);
            const std::optional<Centavos> vc = valorDe(c), vd = valorDe(d);
            // A nonzero credit is positive whatever its written sign; failing that, a nonzero
            // debit is negative; if both are empty or zero the value is 0 ("linha sem valor");
            // unreadable text in either leaves nullopt. Example: credit "" and debit "45,00" give
            // -4500.
            if (vc && *vc != 0)
                valor = std::abs(*vc);
            else if (vd && *vd != 0)
                valor = -std::abs(*vd);
            else if ((c.isEmpty() || vc) && (d.isEmpty() || vd))
                valor = Centavos(0);
        }
        const std::optional<Centavos> saldo = mapa.saldo >= 0 ? valorDe(campo(mapa.saldo)) : std::nullopt;
        // A balance row widens the period with its date and supplies a balance from the balance
        // column, or from the amount column when there is none.
        if (linhaDeSaldo) {
            // Its day is the statement's too (an opening balance on the 1st, a closing one on the last day).
            if (l.data.isValid()) {
                lido.inicio = lido.inicio.isValid() ? std::min(lido.inicio, l.data) : l.data;
                lido.fim = lido.fim.isValid() ? std::max(lido.fim, l.data) : l.data;
            }
            // "SALDO ANTERIOR" before any movement opens the statement; later ones repeat the running balance.
            const std::optional<Centavos> s = saldo ? saldo : valor;
            // Only a balance that comes before any line is added is taken as the opening balance;
            // every later balance row moves ultimoSaldo instead.
            if (s && lido.linhas.isEmpty() && !primeiroSaldo)
                lido.saldoInicial = s;
            else if (s)
                ultimoSaldo = s;
            continue;
        }
        // Only the first failure is kept, tested in this order: the date, an amount that cannot be
        // read, a zero amount, then an amount over 99999999999999 cents, which is the same bound
        // as 999,999,999,999.99 reais in transacaoOfx.
        if (!l.data.isValid())
            l.erro = textoData.isEmpty() ? QStringLiteral("linha sem data")
                                         : QStringLiteral("data \"%1\" não reconhecida").arg(textoData);
        else if (!valor)
            l.erro = QStringLiteral("valor \"%1\" não reconhecido")
                         .arg(mapa.valor >= 0 ? campo(mapa.valor) : campo(mapa.credito) + campo(mapa.debito));
        else if (*valor == 0)
            l.erro = QStringLiteral("linha sem valor");
        else if (std::llabs(*valor) > 99999999999999LL)
            l.erro = tesouraria::mensagemValorGrande();
        // Only valid rows count toward the balances and the period; rows with an error are still
        // appended after this block, so they can be shown.
        if (l.erro.isEmpty()) {
            l.valor = *valor;
            // Every later balance on a movement row overwrites ultimoSaldo, so the closing balance
            // is the running balance of the last such row.
            if (saldo) {
                if (!primeiroSaldo) {
                    primeiroSaldo = saldo;
                    somaAntesDoPrimeiroSaldo += l.valor;
                }
                ultimoSaldo = saldo;
            } else if (!primeiroSaldo) {
                somaAntesDoPrimeiroSaldo += l.valor;
            }
            lido.inicio = lido.inicio.isValid() ? std::min(lido.inicio, l.data) : l.data;
            lido.fim = lido.fim.isValid() ? std::max(lido.fim, l.data) : l.data;
        }
        lido.linhas << l;
    }
    // An explicit opening-balance row wins. Otherwise the opening is derived: rows +100,00 (no
    // balance) then -30,00 with balance 570,00 give 57000 - 7000 = 50000.
    if (!lido.saldoInicial && primeiroSaldo)
        lido.saldoInicial = *primeiroSaldo - somaAntesDoPrimeiroSaldo;
    if (ultimoSaldo)
        lido.saldoFinal = ultimoSaldo;
    // Some valid rows alongside invalid ones raise no file error; prepara marks those rows as
    // Invalida one by one.
    if (lido.linhas.isEmpty())
        lido.erro = QStringLiteral("O arquivo não tem lançamentos (a linha %1 é o cabeçalho?).").arg(mapa.cabecalho + 1);
    else if (std::none_of(lido.linhas.cbegin(), lido.linhas.cend(), [](const Linha &l) { return l.erro.isEmpty(); }))
        lido.erro = QStringLiteral("Nenhuma linha do arquivo pôde ser lida como lançamento com as colunas indicadas.");
    return lido;
}

// Looks only at the first 4096 bytes, upper-cased, for the OFX header or the root tag; prepara
// uses this to choose between lerOfx and lerCsv.
bool pareceOfx(const QByteArray &dados)
{
    const QByteArray inicio = dados.left(4096).toUpper();
    return inicio.contains("OFXHEADER") || inicio.contains("<OFX>");
}

namespace {

// The state shared with the libofx callbacks through their user pointer: the Lido being filled and
// a counter that numbers each transaction as its line.
struct LeituraOfx
{
    Lido *lido = nullptr;
    int ordem = 0;
};

// Converts with the local time zone, so the date is the local calendar day of the instant that
// libofx reports.
QDate diaDe(time_t t)
{
    // libofx gives the instant; banks write the day at noon or with their zone, so the local day is theirs.
    return QDateTime::fromSecsSinceEpoch(qint64(t)).date();
}

// Only the first account seen is kept; its number is preferred to its id.
int contaOfx(const OfxAccountData data, void *user)
{
    auto *l = static_cast<LeituraOfx *>(user);
    if (l->lido->contaArquivo.isEmpty()) {
        if (data.account_number_valid)
            l->lido->contaArquivo = QString::fromUtf8(data.account_number);
        else if (data.account_id_valid)
            l->lido->contaArquivo = QString::fromUtf8(data.account_id);
    }
    return 0;
}

// Sets the ledger balance as the closing balance and the statement's own start and end dates; a
// later statement block overwrites them.
int extratoOfx(const OfxStatementData data, void *user)
{
    auto *l = static_cast<LeituraOfx *>(user);
    if (data.ledger_balance_valid)
        l->lido->saldoFinal = tesouraria::centavos(data.ledger_balance);
    if (data.date_start_valid)
        l->lido->inicio = diaDe(data.date_start);
    if (data.date_end_valid)
        l->lido->fim = diaDe(data.date_end);
    return 0;
}

// Turns one OFX transaction into a Linha, numbered in the order the callbacks arrive. Failures are
// recorded in erro instead of dropping the line.
int transacaoOfx(const OfxTransactionData data, void *user)
{
    auto *l = static_cast<LeituraOfx *>(user);
    Linha linha;
    linha.numero = ++l->ordem;
    if (data.date_posted_valid)
        linha.data = diaDe(data.date_posted);
    QString nome = data.name_valid ? QString::fromUtf8(data.name).simplified() : QString();
    const QString memo = data.memo_valid ? QString::fromUtf8(data.memo).simplified() : QString();
    // The memo is added to the name unless the name already contains it, so "PAGAMENTO" with memo
    // "BOLETO" gives "PAGAMENTO - BOLETO", and a memo repeated in the name is not doubled.
    if (!memo.isEmpty() && !nome.contains(memo))
        nome = nome.isEmpty() ? memo : nome + QStringLiteral(" - ") + memo;
    linha.descricao = nome;
    // The check number is preferred to the reference number as the document.
    if (data.check_number_valid)
        linha.documento = QString::fromUtf8(data.check_number).simplified();
    else if (data.reference_number_valid)
        linha.documento = QString::fromUtf8(data.reference_number).simplified();
    // The bank's transaction id becomes the line's identity in chaveDe when present.
    if (data.fi_id_valid)
        linha.fitid = QString::fromUtf8(data.fi_id).trimmed();
    if (!data.amount_valid)
        linha.erro = QStringLiteral("lançamento sem valor");
    else {
        const double reais = data.amount;
        // Rejects non-finite or oversized amounts, then sub-cent ones: 12.345 gives 1234.5 cents,
        // off by 0.5 from its rounding, and is refused, while 12.34 gives 1234.0000…, which is
        // within the 0.001 tolerance left for binary floating-point error.
        if (!std::isfinite(reais) || std::fabs(reais) > 999999999999.99)
            linha.erro = tesouraria::mensagemValorGrande();
        else if (std::fabs(reais * 100 - std::round(reais * 100)) > 0.001)
            linha.erro = QStringLiteral("valor com mais de duas casas decimais");
        else
            linha.valor = tesouraria::centavos(reais);
        // Zero amounts are refused like missing ones, both here and in lerCsv.
        if (linha.erro.isEmpty() && linha.valor == 0)
            linha.erro = QStringLiteral("lançamento sem valor");
    }
    // The date is tested last, so an amount error takes precedence in the message.
    if (linha.erro.isEmpty() && !linha.data.isValid())
        linha.erro = QStringLiteral("lançamento sem data");
    l->lido->linhas << linha;
    return 0;
}

} // namespace

// Parses OFX bytes with libofx and returns the lines plus the account, the period and the
// balances. The opening balance is derived from the closing balance when the file gives one.
Lido lerOfx(const QByteArray &dados)
{
    Lido lido;
    lido.formato = QStringLiteral("OFX");
    if (dados.trimmed().isEmpty()) {
        lido.erro = QStringLiteral("O arquivo está vazio.");
        return lido;
    }
    if (!pareceOfx(dados)) {
        lido.erro = QStringLiteral("O arquivo não é um extrato OFX.");
        return lido;
    }
    // libofx reads from a file of its own.
    QTemporaryFile arquivo;
    // The bytes must be fully written and flushed before libofx opens the file by name; close()
    // leaves the file on disk until the QTemporaryFile is destroyed at the end of this function.
    if (!arquivo.open() || arquivo.write(dados) != dados.size() || !arquivo.flush()) {
        lido.erro = QStringLiteral("Não foi possível preparar o arquivo para leitura: %1").arg(arquivo.errorString());
        return lido;
    }
    arquivo.close();
    // The library prints what it parses to the console unless told not to; its
    // errors reach the person as the lines it could not read.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg = ofx_DEBUG5_msg = 0;
    ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
    // The callbacks write into lido through this stack object while libofx_proc_file runs, so it
    // has to outlive that call.
    LeituraOfx leitura{&lido, 0};
    LibofxContextPtr ctx = libofx_get_new_context();
    ofx_set_account_cb(ctx, &contaOfx, &leitura);
    ofx_set_statement_cb(ctx, &extratoOfx, &leitura);
    ofx_set_transaction_cb(ctx, &transacaoOfx, &leitura);
    // The parse's result code is not checked; a failed parse shows up as empty lines and no
    // account, tested below.
    libofx_proc_file(ctx, QFile::encodeName(arquivo.fileName()).constData(), OFX);
    libofx_free_context(ctx);
    // The period is widened to the dates of the valid lines, even where the statement's own start
    // and end dates are narrower.
    for (const Linha &l : std::as_const(lido.linhas))
        if (l.erro.isEmpty() && l.data.isValid()) {
            if (!lido.inicio.isValid() || l.data < lido.inicio)
                lido.inicio = l.data;
            if (!lido.fim.isValid() || l.data > lido.fim)
                lido.fim = l.data;
        }
    // The opening balance is the closing balance minus the valid lines: a closing 1000,00 with
    // +300,00 and -50,00 gives 750,00.
    if (lido.saldoFinal) {
        Centavos soma = 0;
        for (const Linha &l : std::as_const(lido.linhas))
            if (l.erro.isEmpty())
                soma += l.valor;
        lido.saldoInicial = *lido.saldoFinal - soma;
    }
    // Nothing read and no account at all suggests the file is damaged or in another format, not an
    // empty statement.
    if (lido.linhas.isEmpty() && lido.contaArquivo.isEmpty())
        lido.erro = QStringLiteral("O arquivo não pôde ser lido como extrato OFX (danificado ou de outro formato).");
    else if (lido.linhas.isEmpty())
        lido.erro = QStringLiteral("O extrato não tem lançamentos.");
    return lido;
}

// A line's identity, stored as extrato_linha.chave. It is the bank's FITID when present, otherwise
// the date, the cents, the normalized description and document, and the repetition count, hashed
// with SHA-1 as 40 hex characters. Two identical lines on one day get repetitions 0 and 1, so they
// keep different keys on every re-import.
QString chaveDe(const Linha &linha, int repeticao)
{
    const QString texto = !linha.fitid.isEmpty()
        ? QStringLiteral("F|") + linha.fitid
        : QStringLiteral("L|%1|%2|%3|%4|%5")
              .arg(linha.data.toString(Qt::ISODate))
              .arg(linha.valor)
              .arg(normaliza(linha.descricao), normaliza(linha.documento))
              .arg(repeticao);
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Counts the proposals in a given state, for the screen's totals.
int Importacao::contagem(Estado e) const
{
    return int(std::count_if(propostas.cbegin(), propostas.cend(), [e](const Proposta &p) { return p.estado == e; }));
}

namespace {

// A member as the matching uses it: the code, the name as shown, the normalized name, and the CPF
// as digits only.
struct Membro
{
    int cod = 0;
    QString nome;
    QString normalizado;
    QString cpf; // digits
};

// What the books already know, read once for a whole statement.
struct Referencias
{
    QList<Membro> membros;
    QHash<int, int> porCodigo; // cod_mem -> index
    QHash<QString, QList<int>> porNome; // a whole name (of two words or more) -> its members
    // Limits how many words propoeMembro joins when it looks for a name in a description.
    int palavrasNoNome = 0;             // the most words a name has
    QHash<QString, QList<int>> porMeioDoCpf; // the 4th to 9th digits, the ones banks show
    // Payer text (pagadorDe) mapped to the member it was last matched to and the last date it was
    // seen, from extrato_pagador.
    QHash<QString, std::pair<int, QDate>> pagadores;
    struct Gasto
    {
        int categoria = 0;
        QString nomeCategoria, empresa;
        QDate data;
    };
    QHash<QString, Gasto> gastos; // a debit's text -> its expense the last time
    // Zero when no category's name starts with TARIFA; propoeGasto then skips the bank-fee rule.
    int categoriaTarifa = 0;
    QString nomeTarifa;
    struct Forma
    {
        int cod = 0;
        QString normalizado;
    };
    QList<Forma> formas;
    struct Entrada
    {
        QString tabela;
        int cod = 0;
        QDate data;
        Centavos valor = 0; // expenses below zero, as the bank shows them
        int membro = 0;
        // Set when a line takes this entry, so that two identical bank lines never link to the
        // same entry.
        bool usada = false;
    };
    QList<Entrada> entradas;
};

// The payer as the memory keeps it: the text without numbers (dates, ids,
// documents change from one line to the next; the name does not).
QString pagadorDe(const QString &descricao)
{
    // Drops every word that contains a digit and caps the result at 120 characters; "PAG BOLETO
    // 0456 LOJA CENTRO" keeps the words PAG BOLETO LOJA CENTRO, as normaliza writes them.
    QString n = normaliza(descricao);
    QString out;
    for (const QString &p : n.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (std::any_of(p.cbegin(), p.cend(), [](QChar c) { return c.isDigit(); }))
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += p;
    }
    return out.left(120);
}

// A CPF in the text, whole or masked as banks print it ("***.456.789-**"):
// the digits that show, with '*' for the hidden ones.
QString cpfDe(const QString &descricao)
{
    // Three, three, three and two characters that are digits or mask marks (*, •, x, X), with the
    // dots and the dash optional.
    static const QRegularExpression cpf(QStringLiteral("([\\d*•xX]{3})\\.?([\\d*•xX]{3})\\.?([\\d*•xX]{3})-?([\\d*•xX]{2})"));
    QRegularExpressionMatchIterator it = cpf.globalMatch(descricao);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString d = m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4);
        for (QChar &c : d)
            if (!c.isDigit())
                c = QLatin1Char('*');
        // The first match with at most five hidden digits, and not all of them hidden, is
        // returned; "***.456.789-**" gives "***456789**", with five stars.
        if (d.count(QLatin1Char('*')) <= 5 && d.count(QLatin1Char('*')) != d.size())
            return d;
    }
    return {};
}

// Rebuilds the 11-character mask in the usual xxx.xxx.xxx-xx form for the proposal's reason text.
QString cpfMascarado(const QString &mascara)
{
    return QStringLiteral("%1.%2.%3-%4").arg(mascara.mid(0, 3), mascara.mid(3, 3), mascara.mid(6, 3), mascara.mid(9, 2));
}

// Loads everything the proposals consult in a few queries, once per statement: members, remembered
// payers, past expenses, the bank-fee category, payment forms, and the account's entries in the
// period that no line is linked to.
Referencias referencias(db::Connection &conn, int conta, const QDate &inicio, const QDate &fim)
{
    Referencias r;
    for (const db::Row &row :
         conn.query(QStringLiteral("SELECT cod_mem, nomec, cpf FROM membros WHERE cod_mem > 1 AND nomec IS NOT NULL")).rows) {
        Membro m;
        m.cod = row[0].toInt();
        m.nome = row[1].toString().trimmed();
        m.normalizado = normaliza(m.nome);
        m.cpf = digitos(row[2].toString());
        // A member whose normalized name is empty is skipped before it gets an index, so every
        // index in the maps points into membros.
        if (m.normalizado.isEmpty())
            continue;
        const int k = int(r.membros.size());
        r.porCodigo.insert(m.cod, k);
        if (m.normalizado.contains(QLatin1Char(' '))) { // a single word names nobody
            r.porNome[m.normalizado] << k;
            r.palavrasNoNome = std::max(r.palavrasNoNome, int(m.normalizado.count(QLatin1Char(' '))) + 1);
        }
        // Only 11-digit CPFs are indexed, by their 4th to 9th digits (mid(3, 6)).
        if (m.cpf.size() == 11)
            r.porMeioDoCpf[m.cpf.mid(3, 6)] << k;
        r.membros << m;
    }
    for (const db::Row &row : conn.query(QStringLiteral("SELECT pagador, cod_mem, visto FROM extrato_pagador")).rows)
        r.pagadores.insert(row[0].toString(), {row[1].toInt(), row[2].toDate()});
    // The expense each debit's text became the last time (latest last, so it wins).
    for (const db::Row &row : conn.query(QStringLiteral(
                                             "SELECT l.descricao, d.cod_categoria, c.nome, d.empresa, l.data FROM extrato_linha l "
                                             "JOIN despesa d ON d.cod_desp = l.cod_desp LEFT JOIN categoria c ON "
                                             "c.cod_categoria = d.cod_categoria WHERE l.cod_conta = :c ORDER BY l.data, l.cod_linha"),
                                         {{QStringLiteral("c"), conta}})
                                  .rows)
        r.gastos.insert(pagadorDe(row[0].toString()),
                        {row[1].toInt(), row[2].toString(), row[3].toString(), row[4].toDate()});
    // The fee category is one whose name starts with TARIFA, an active one first, then the lowest
    // code.
    const db::Result tarifa = conn.query(QStringLiteral("SELECT cod_categoria, nome FROM categoria WHERE nome LIKE 'TARIFA%' "
                                                        "ORDER BY ativa DESC, cod_categoria LIMIT 1"));
    if (!tarifa.rows.empty()) {
        r.categoriaTarifa = tarifa.rows[0][0].toInt();
        r.nomeTarifa = tarifa.rows[0][1].toString();
    }
    // Kept in code order, because formaDe falls back to the first of them.
    for (const db::Row &row : conn.query(QStringLiteral("SELECT cod_forma, nome FROM forma_pagamento ORDER BY cod_forma")).rows)
        r.formas << Referencias::Forma{row[0].toInt(), normaliza(row[1].toString())};
    // Entries of the account in the statement's period that no line is linked to yet.
    if (inicio.isValid() && fim.isValid()) {
        // Amounts in cents with the bank's signs: expenses negated, transfers positive into this
        // account and negative out of it. Reversals and non-positive tithes, offers and expenses
        // are left out. Rows are sorted by date, table name and code, which is the order
        // procuraNosLivros meets them.
        const db::Result e = conn.query(
            QStringLiteral(
                "SELECT 'dizimo', d.cod_diz, d.data, ROUND(d.receita * 100), d.cod_mem FROM dizimo d WHERE d.cod_conta = :c "
                "AND d.data BETWEEN :i AND :f AND d.estorno_de IS NULL AND d.receita > 0 AND NOT EXISTS "
                "(SELECT 1 FROM extrato_linha l WHERE l.cod_diz = d.cod_diz) "
                "UNION ALL SELECT 'ofertas', o.cod_oferta, o.data, ROUND(o.receita * 100), 0 FROM ofertas o WHERE o.cod_conta = :c "
                "AND o.data BETWEEN :i AND :f AND o.estorno_de IS NULL AND o.receita > 0 AND NOT EXISTS "
                "(SELECT 1 FROM extrato_linha l WHERE l.cod_oferta = o.cod_oferta) "
                "UNION ALL SELECT 'despesa', x.cod_desp, x.data, -ROUND(x.despesa * 100), 0 FROM despesa x WHERE x.cod_conta = :c "
                "AND x.data BETWEEN :i AND :f AND x.estorno_de IS NULL AND x.despesa > 0 AND NOT EXISTS "
                "(SELECT 1 FROM extrato_linha l WHERE l.cod_desp = x.cod_desp) "
                // Money between the church's own accounts (the Sunday's cash deposited).
                "UNION ALL SELECT 'transferencia', t.cod_transf, t.data, IF(t.conta_destino = :c, 1, -1) * ROUND(t.valor * 100), 0 "
                "FROM transferencia t WHERE (t.conta_destino = :c OR t.conta_origem = :c) AND t.data BETWEEN :i AND :f "
                "AND NOT EXISTS (SELECT 1 FROM extrato_linha l WHERE l.cod_transf = t.cod_transf) ORDER BY 3, 1, 2"),
            {{QStringLiteral("c"), conta}, {QStringLiteral("i"), inicio}, {QStringLiteral("f"), fim}});
        for (const db::Row &row : e.rows)
            r.entradas << Referencias::Entrada{row[0].toString(), row[1].toInt(), row[2].toDate(),
                                               Centavos(row[3].toLongLong()), row[4].toInt(), false};
    }
    return r;
}

// Picks a payment form from keywords in the description. The text is padded with spaces so that "
// pix " also matches at its start or end. Rules are tried in order, and the first keyword found
// whose form exists wins; otherwise transferência, then the first form, then 1 when there are no
// forms.
int formaDe(const Referencias &r, const QString &descricao)
{
    const QString d = QLatin1Char(' ') + normaliza(descricao) + QLatin1Char(' ');
    const auto procura = [&](const char *nome) {
        for (const Referencias::Forma &f : r.formas)
            if (f.normalizado.startsWith(QLatin1String(nome)))
                return f.cod;
        return 0;
    };
    const struct
    {
        std::initializer_list<const char *> palavras;
        const char *forma;
    } regras[] = {{{" pix "}, "pix"},
                  {{" ted ", " doc ", " transf", " tev "}, "transferencia"},
                  {{" boleto", " pagto titulo", " pag titulo", " cobranca"}, "boleto"},
                  {{" cheque", " chq "}, "cheque"},
                  {{" cartao de credito", " credito visa", " credito master"}, "cartao de credito"},
                  {{" cartao", " debito visa", " debito master", " elo "}, "cartao de debito"}};
    // A rule whose keyword matches but whose form is not registered moves on to the next rule; "
    // cartao de credito" is tried before " cartao", so credit-card lines are not taken as debit
    // cards.
    for (const auto &regra : regras)
        for (const char *p : regra.palavras)
            if (d.contains(QLatin1String(p)))
                if (const int f = procura(regra.forma))
                    return f;
    if (const int f = procura("transferencia"))
        return f;
    return r.formas.isEmpty() ? 1 : r.formas.front().cod;
}

// Proposes a tithe by the CPF in the text, then by the remembered payer, then by a member's full
// name. When all three fail it proposes an offer and records why in motivo.
void propoeMembro(const Referencias &r, Proposta &p)
{
    // The CPF, whole or masked: one member whose digits agree.
    const QString cpf = cpfDe(p.linha.descricao + QLatin1Char(' ') + p.linha.documento);
    if (!cpf.isEmpty()) {
        QList<const Membro *> achados;
        const auto confere = [&](const Membro &m) {
            if (m.cpf.size() != 11)
                return;
            for (int k = 0; k < 11; ++k)
                if (cpf.at(k) != u'*' && cpf.at(k) != m.cpf.at(k))
                    return;
            achados << &m;
        };
        // Banks show the middle digits: those find the members at once.
        const QString meio = cpf.mid(3, 6);
        // With the middle six digits visible, the index gives the candidates at once; with any of
        // them masked, every member is checked against the shown digits.
        if (!meio.contains(QLatin1Char('*'))) {
            for (const int k : r.porMeioDoCpf.value(meio))
                confere(r.membros[k]);
        } else {
            for (const Membro &m : r.membros)
                confere(m);
        }
        // Only a single member whose digits agree is taken; none or several fall through to the
        // payer memory.
        if (achados.size() == 1) {
            p.tipo = Tipo::Dizimo;
            p.membro = achados.front()->cod;
            p.nomeMembro = achados.front()->nome;
            p.motivo = QStringLiteral("CPF %1 do membro %2").arg(cpfMascarado(cpf), p.nomeMembro);
            return;
        }
    }
    // The payer matched before.
    const QString pagador = pagadorDe(p.linha.descricao);
    // The remembered member is used only if it is still among the loaded members (code above 1,
    // name not empty).
    if (const auto it = r.pagadores.constFind(pagador); it != r.pagadores.cend() && r.porCodigo.contains(it->first)) {
        const Membro &m = r.membros[r.porCodigo.value(it->first)];
        p.tipo = Tipo::Dizimo;
        p.membro = m.cod;
        p.nomeMembro = m.nome;
        p.motivo = QStringLiteral("pagador visto em %1").arg(it->second.toString(QStringLiteral("dd/MM")));
        return;
    }
    // A member's whole name in the text: every run of two or more of its words
    // looked up (the longest, when names nest; none when two members share it).
    const QStringList palavras = normaliza(p.linha.descricao).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const Membro *melhor = nullptr;
    bool empate = false;
    // Every window of two words or more, up to the longest name's word count, is looked up. A
    // longer normalized name replaces a shorter one, so "ana lima costa" beats "ana lima". empate
    // reflects only the winning name's list, and a match of equal length does not replace the
    // earlier one.
    for (qsizetype i = 0; i < palavras.size(); ++i) {
        QString nome = palavras[i];
        for (qsizetype j = i + 1; j < palavras.size() && j - i < r.palavrasNoNome; ++j) {
            nome += QLatin1Char(' ') + palavras[j];
            const auto it = r.porNome.constFind(nome);
            if (it == r.porNome.cend())
                continue;
            const Membro &m = r.membros[it->front()];
            if (!melhor || m.normalizado.size() > melhor->normalizado.size()) {
                melhor = &m;
                empate = it->size() > 1;
            }
        }
    }
    if (melhor && !empate) {
        p.tipo = Tipo::Dizimo;
        p.membro = melhor->cod;
        p.nomeMembro = melhor->nome;
        p.motivo = QStringLiteral("nome do membro %1").arg(melhor->nome);
        return;
    }
    // An offer is the fallback; when the name was shared by more than one member, the reason tells
    // the user to choose the member with F2.
    p.tipo = Tipo::Oferta;
    p.motivo = empate ? QStringLiteral("nome de mais de um membro: oferta (escolha o membro com F2)")
                      : QStringLiteral("pagador não reconhecido: oferta");
}

// Every debit becomes an expense. The bank-fee category is taken when the text has " tarifa" or "
// tar ", then the category last used for the same payer text; otherwise the category stays unset,
// and confirma refuses the line until one is chosen.
void propoeGasto(const Referencias &r, Proposta &p)
{
    p.tipo = Tipo::Despesa;
    const QString n = QLatin1Char(' ') + normaliza(p.linha.descricao);
    if (r.categoriaTarifa && (n.contains(QLatin1String(" tarifa")) || n.contains(QLatin1String(" tar ")))) {
        p.categoria = r.categoriaTarifa;
        p.nomeCategoria = r.nomeTarifa;
        p.empresa = QStringLiteral("BANCO");
        p.motivo = QStringLiteral("tarifa bancária");
        return;
    }
    if (const auto it = r.gastos.constFind(pagadorDe(p.linha.descricao)); it != r.gastos.cend() && it->categoria) {
        p.categoria = it->categoria;
        p.nomeCategoria = it->nomeCategoria;
        p.empresa = it->empresa;
        p.motivo = QStringLiteral("como em %1: %2").arg(it->data.toString(QStringLiteral("dd/MM")), it->nomeCategoria);
        return;
    }
    p.motivo = QStringLiteral("sem categoria: escolha uma");
}

// An entry typed before the statement came: the same day and amount (and
// member, for a tithe) on this account.
bool procuraNosLivros(Referencias &r, Proposta &p)
{
    Referencias::Entrada *achada = nullptr;
    for (Referencias::Entrada &e : r.entradas) {
        // Amounts are compared with their signs, so a debit can only match an expense or an
        // outgoing transfer.
        if (e.usada || e.data != p.linha.data || e.valor != p.linha.valor)
            continue;
        // With a proposed member, tithes of other members are skipped; with no member, a tithe of
        // anyone of the same day and amount may match.
        if (e.tabela == QLatin1String("dizimo") && p.membro && e.membro != p.membro)
            continue;
        // A tithe of the member named first, then any entry of the amount.
        if (!achada || (e.tabela == QLatin1String("dizimo") && e.membro == p.membro && p.membro))
            achada = &e;
    }
    if (!achada)
        return false;
    // Marking the entry used makes a second line of the same day and amount look for another
    // entry.
    achada->usada = true;
    // NosLivros makes confirma store only the link to this entry, with no new entry.
    p.estado = Estado::NosLivros;
    p.tabelaExistente = achada->tabela;
    p.codExistente = achada->cod;
    const QString oque = achada->tabela == QLatin1String("dizimo")         ? QStringLiteral("dízimo")
                         : achada->tabela == QLatin1String("ofertas")       ? QStringLiteral("oferta")
                         : achada->tabela == QLatin1String("transferencia") ? QStringLiteral("transferência")
                                                                            : QStringLiteral("despesa");
    p.motivo = QStringLiteral("já lançado: %1 nº %2").arg(oque).arg(achada->cod);
    return true;
}

} // namespace

// Builds the proposals for a statement file and writes nothing. It finds the account, reads the
// file, checks the account number, then classifies each line in order of precedence: invalid,
// already imported, matching a line of the other format, in a closed month, or to be proposed and
// looked up in the books. On a failure it returns with erro set, and confirma refuses such an
// Importacao.
Importacao prepara(db::Connection &conn, int conta, const QString &arquivo, const QByteArray &dados, const Mapa &mapa)
{
    Importacao imp;
    imp.conta = conta;
    imp.arquivo = arquivo;
    const db::Result c = conn.query(QStringLiteral("SELECT nome, numero FROM conta WHERE cod_conta = :c"),
                                    {{QStringLiteral("c"), conta}});
    if (c.rows.empty()) {
        imp.erro = QStringLiteral("A conta escolhida não existe.");
        return imp;
    }
    imp.nomeConta = c.rows[0][0].toString();
    // The format is chosen from the content, not the file name; the map is used only for CSV.
    imp.lido = pareceOfx(dados) ? lerOfx(dados) : lerCsv(dados, mapa);
    if (!imp.lido.erro.isEmpty()) {
        imp.erro = imp.lido.erro;
        return imp;
    }
    // A statement of another account: the account numbers' digits must agree
    // (banks write the branch before it, or leading zeros).
    if (!imp.lido.contaArquivo.isEmpty()) {
        QString doArquivo = digitos(imp.lido.contaArquivo), daConta = digitos(c.rows[0][1].toString());
        // Leading zeros are stripped from both numbers, and the file's number must end with the
        // account's: file "12340056789" and account "0056789" compare "12340056789" with "56789"
        // and agree.
        while (doArquivo.startsWith(QLatin1Char('0')))
            doArquivo.remove(0, 1);
        while (daConta.startsWith(QLatin1Char('0')))
            daConta.remove(0, 1);
        // When the file names an account but the registered account has no number, the import is
        // blocked instead of trusted.
        if (daConta.isEmpty())
            imp.erro = QStringLiteral("A conta %1 não tem número cadastrado; o extrato é da conta %2. Cadastre o número "
                                      "da conta antes de importar.")
                           .arg(imp.nomeConta, imp.lido.contaArquivo);
        else if (doArquivo.isEmpty() || !doArquivo.endsWith(daConta))
            imp.erro = QStringLiteral("O extrato é da conta %1, não da conta %2 (nº %3).")
                           .arg(imp.lido.contaArquivo, imp.nomeConta, c.rows[0][1].toString());
        if (!imp.erro.isEmpty())
            return imp;
    }
    // Lines seen before, by their identity, and the closed months.
    // A statement of the other format (the CSV of a month whose OFX came in)
    // names its lines otherwise: there a line of the same day and amount is
    // the same line, as many times as that statement had it.
    QSet<QString> vistas;
    QHash<QPair<QDate, Centavos>, int> deOutroFormato;
    // Earlier lines in the statement's period; a missing start or end date widens the bound to the
    // far past or future.
    const db::Result ja = conn.query(
        QStringLiteral("SELECT l.chave, l.data, ROUND(l.valor * 100), e.formato FROM extrato_linha l JOIN extrato e ON "
                       "e.cod_extrato = l.cod_extrato WHERE l.cod_conta = :c AND l.data BETWEEN :i AND :f"),
        {{QStringLiteral("c"), conta},
         {QStringLiteral("i"), imp.lido.inicio.isValid() ? imp.lido.inicio : QDate(1900, 1, 1)},
         {QStringLiteral("f"), imp.lido.fim.isValid() ? imp.lido.fim : QDate(2999, 12, 31)}});
    for (const db::Row &row : ja.rows) {
        vistas.insert(row[0].toString());
        // Only lines from statements of the other format are counted by (day, cents), because
        // their keys are built differently and cannot match.
        if (row[3].toString() != imp.lido.formato)
            ++deOutroFormato[{row[1].toDate(), Centavos(row[2].toLongLong())}];
    }
    // How many of this file's lines have used up each count in deOutroFormato.
    QHash<QPair<QDate, Centavos>, int> jaContadas;
    // Lines dated on or before the last day of the latest monthly balance are MesFechado. With no
    // balances the row holds NULL, so the date is invalid and no month counts as closed.
    const db::Result fech = conn.query(QStringLiteral("SELECT LAST_DAY(MAX(dtRef)) FROM balancetesmensais"));
    const QDate fechadoAte = fech.rows.empty() ? QDate() : fech.rows[0][0].toDate();
    Referencias refs = referencias(conn, conta, imp.lido.inicio, imp.lido.fim);

    // How many lines of the same content came before, per base key. Two identical fee lines on one
    // day get keys with repetition 0 and 1; re-importing the same file rebuilds both keys, so both
    // are found as seen.
    QHash<QString, int> repeticoes;
    for (const Linha &l : std::as_const(imp.lido.linhas)) {
        Proposta p;
        p.linha = l;
        // Lines with an error stay visible as Invalida and are never written.
        if (!l.erro.isEmpty()) {
            p.estado = Estado::Invalida;
            p.tipo = Tipo::Ignorar;
            p.motivo = QStringLiteral("linha %1: %2").arg(l.numero).arg(l.erro);
            imp.propostas << p;
            continue;
        }
        const QString base = chaveDe(l, 0);
        p.chave = l.fitid.isEmpty() ? chaveDe(l, repeticoes[base]++) : base;
        p.forma = formaDe(refs, l.descricao);
        // Credits get a member or offer proposal and debits an expense, before the checks below;
        // those checks may still turn the line into Ignorar with their own reason.
        if (l.valor > 0)
            propoeMembro(refs, p);
        else
            propoeGasto(refs, p);
        if (vistas.contains(p.chave)) {
            p.estado = Estado::JaImportada;
            p.tipo = Tipo::Ignorar;
            p.motivo = QStringLiteral("já importada antes");
        } else if (const QPair<QDate, Centavos> dv{l.data, l.valor};
                   deOutroFormato.contains(dv) && jaContadas[dv]++ < deOutroFormato.value(dv)) {
            p.estado = Estado::JaImportada;
            p.tipo = Tipo::Ignorar;
            p.motivo = QStringLiteral("já importada de um extrato %1 do mesmo período")
                           .arg(imp.lido.formato == QLatin1String("OFX") ? QStringLiteral("CSV") : QStringLiteral("OFX"));
        } else if (fechadoAte.isValid() && l.data <= fechadoAte) {
            p.estado = Estado::MesFechado;
            p.tipo = Tipo::Ignorar;
            p.motivo = QStringLiteral("mês fechado: não será lançada");
        } else {
            procuraNosLivros(refs, p);
        }
        // Adding the key makes a later line of the same file with the same FITID read as already
        // imported.
        vistas.insert(p.chave);
        imp.propostas << p;
    }
    return imp;
}

// Sets a chosen member on a proposal, making it a tithe; an unknown code leaves the proposal
// unchanged.
void escolheMembro(db::Connection &conn, Proposta &p, int membro)
{
    const db::Result r = conn.query(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = :m"), {{QStringLiteral("m"), membro}});
    if (r.rows.empty())
        return;
    p.tipo = Tipo::Dizimo;
    p.membro = membro;
    p.nomeMembro = r.rows[0][0].toString();
    p.motivo = QStringLiteral("membro escolhido: %1").arg(p.nomeMembro);
}

namespace {

// An entry's description within its column.
QString cabe(const QString &texto, int largura)
{
    // Cuts text to the database column's width instead of letting the insert fail.
    return texto.size() <= largura ? texto : texto.left(largura);
}

} // namespace

// Writes an Importacao in two passes. The first pass decides which proposals are written and asks
// segundoDoDia, with nothing written yet, about tithes of a member who already gave that day; it
// throws on a tithe without a member or an expense without a category. The second pass runs inside
// one transaction: the statement row, then each line with its new or linked entry, then the payer
// memory.
Resultado confirma(db::Connection &conn, const Importacao &imp,
                   const std::function<bool(const Proposta &, Centavos outro)> &segundoDoDia)
{
    if (!imp.erro.isEmpty())
        throw db::DbError(imp.erro);
    Resultado res;
    const QString lote = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // What each tithe's member gave the same day, asked before anything is written.
    QList<bool> escreve;
    escreve.reserve(imp.propostas.size());
    QHash<QPair<int, QDate>, Centavos> doDia;
    for (const Proposta &p : imp.propostas) {
        // New, linked and closed-month lines are written; already imported and invalid ones are
        // counted as skipped.
        bool sim = p.estado == Estado::Nova || p.estado == Estado::NosLivros || p.estado == Estado::MesFechado;
        if (sim && p.estado == Estado::Nova && p.tipo == Tipo::Dizimo) {
            if (p.membro <= 0)
                throw db::DbError(QStringLiteral("A linha %1 (%2) é um dízimo sem membro: escolha o membro.")
                                      .arg(p.linha.numero)
                                      .arg(p.linha.descricao));
            const QPair<int, QDate> k{p.membro, p.linha.data};
            // doDia caches, per member and day, the amount already accepted; -1 means not asked
            // yet. The first tithe consults the books, and a later tithe of the same member and
            // day in this file is compared with the amount accepted for the earlier one.
            Centavos outro = doDia.value(k, -1);
            if (outro < 0) {
                const db::Result r = conn.query(
                    QStringLiteral("SELECT ROUND(receita * 100) FROM dizimo WHERE cod_mem = :m AND data = :d ORDER BY cod_diz LIMIT 1"),
                    {{QStringLiteral("m"), p.membro}, {QStringLiteral("d"), p.linha.data}});
                if (!r.rows.empty())
                    outro = r.rows[0][0].toLongLong();
            }
            // With no callback, the second tithe of the day is written without asking; a false
            // answer skips only this line, and doDia is not filled, so the next such line asks
            // again.
            if (outro >= 0 && segundoDoDia && !segundoDoDia(p, outro))
                sim = false;
            if (sim && !doDia.contains(k))
                doDia.insert(k, p.linha.valor);
        }
        if (sim && p.estado == Estado::Nova && p.tipo == Tipo::Despesa && p.categoria <= 0)
            throw db::DbError(QStringLiteral("A linha %1 (%2) é uma despesa sem categoria: escolha a categoria.")
                                  .arg(p.linha.numero)
                                  .arg(p.linha.descricao));
        escreve << sim;
    }

    // Becomes true just before the commit, so that only a lost session during the commit is
    // treated as "maybe written".
    bool enviando = false;
    try {
        db::Transaction t(conn);
        // The lote UUID marks this statement row, so after a dropped connection it can be found to
        // learn whether the commit reached the server.
        conn.execute(QStringLiteral("INSERT INTO extrato (cod_conta, arquivo, formato, inicio, fim, saldo_inicial, saldo_final, lote) "
                                    "VALUES (:c, :a, :fmt, :i, :f, :si, :sf, :lote)"),
                     {{QStringLiteral("c"), imp.conta},
                      {QStringLiteral("a"), cabe(imp.arquivo, 255)},
                      {QStringLiteral("fmt"), imp.lido.formato},
                      {QStringLiteral("i"), imp.lido.inicio},
                      {QStringLiteral("f"), imp.lido.fim},
                      {QStringLiteral("si"), imp.lido.saldoInicial ? QVariant(tesouraria::decimal(*imp.lido.saldoInicial)) : QVariant()},
                      {QStringLiteral("sf"), imp.lido.saldoFinal ? QVariant(tesouraria::decimal(*imp.lido.saldoFinal)) : QVariant()},
                      {QStringLiteral("lote"), lote}});
        res.extrato = int(conn.lastInsertId());
        // The payer memory gathered from new tithes; a later line with the same payer text
        // overwrites an earlier one in this hash.
        QHash<QString, std::pair<int, QDate>> pagadores;
        for (qsizetype i = 0; i < imp.propostas.size(); ++i) {
            const Proposta &p = imp.propostas[i];
            if (!escreve[i]) {
                ++res.puladas;
                continue;
            }
            QString coluna;
            QVariant entrada;
            // Entries store positive amounts; the bank's sign is kept only in extrato_linha.valor.
            const Centavos valor = std::llabs(p.linha.valor);
            if (p.estado == Estado::NosLivros) {
                coluna = p.tabelaExistente == QLatin1String("dizimo")          ? QStringLiteral("cod_diz")
                         : p.tabelaExistente == QLatin1String("ofertas")       ? QStringLiteral("cod_oferta")
                         : p.tabelaExistente == QLatin1String("transferencia") ? QStringLiteral("cod_transf")
                                                                                : QStringLiteral("cod_desp");
                entrada = p.codExistente;
                ++res.vinculadas;
            } else if (p.estado == Estado::Nova && p.tipo == Tipo::Dizimo) {
                conn.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta, cod_forma, "
                                            "cod_fundo) VALUES (:d, :desc, :v, :m, 'A', :c, :f, 1)"),
                             {{QStringLiteral("d"), p.linha.data},
                              {QStringLiteral("desc"), QStringLiteral("DÍZIMO DE MEMBRO COD [%1]").arg(p.membro)},
                              {QStringLiteral("v"), tesouraria::decimal(valor)},
                              {QStringLiteral("m"), p.membro},
                              {QStringLiteral("c"), imp.conta},
                              {QStringLiteral("f"), p.forma > 0 ? p.forma : 1}});
                coluna = QStringLiteral("cod_diz");
                entrada = conn.lastInsertId();
                ++res.dizimos;
                pagadores.insert(pagadorDe(p.linha.descricao), {p.membro, p.linha.data});
            } else if (p.estado == Estado::Nova && p.tipo == Tipo::Oferta) {
                conn.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit, cod_conta, cod_forma, "
                                            "cod_fundo) VALUES (:d, :desc, :v, :culto, 'A', :c, :f, 1)"),
                             {{QStringLiteral("d"), p.linha.data},
                              {QStringLiteral("desc"), QStringLiteral("OFERTA/ENTRADA: DE OUTROS TIPOS")},
                              {QStringLiteral("v"), tesouraria::decimal(valor)},
                              {QStringLiteral("culto"), QStringLiteral("DE OUTROS TIPOS")},
                              {QStringLiteral("c"), imp.conta},
                              {QStringLiteral("f"), p.forma > 0 ? p.forma : 1}});
                coluna = QStringLiteral("cod_oferta");
                entrada = conn.lastInsertId();
                ++res.ofertas;
            } else if (p.estado == Estado::Nova && p.tipo == Tipo::Despesa) {
                // An expense is one unit at the full amount; finalidade is the category's name,
                // and empresa falls back to the description, both cut to 45 characters.
                conn.execute(QStringLiteral("INSERT INTO despesa (data, empresa, qtd, valorUn, despesa, descriminacao, finalidade, "
                                            "dataLancamento, sit, cod_conta, cod_forma, cod_fundo, cod_categoria) VALUES (:d, "
                                            ":emp, 1, :v, :v, :desc, (SELECT nome FROM categoria WHERE cod_categoria = :cat), "
                                            "CURDATE(), 'A', :c, :f, 1, :cat)"),
                             {{QStringLiteral("d"), p.linha.data},
                              {QStringLiteral("emp"), cabe(p.empresa.isEmpty() ? p.linha.descricao : p.empresa, 45)},
                              {QStringLiteral("v"), tesouraria::decimal(valor)},
                              {QStringLiteral("desc"), cabe(p.linha.descricao, 45)},
                              {QStringLiteral("cat"), p.categoria},
                              {QStringLiteral("c"), imp.conta},
                              {QStringLiteral("f"), p.forma > 0 ? p.forma : 1}});
                coluna = QStringLiteral("cod_desp");
                entrada = conn.lastInsertId();
                ++res.despesas;
            } else {
                ++res.guardadas; // kept as the bank's record (closed month, or left aside), no entry
            }
            // The entry column and its parameter are added only when the line is linked; a
            // closed-month line is stored with no link.
            conn.execute(QStringLiteral("INSERT INTO extrato_linha (cod_extrato, cod_conta, data, descricao, documento, valor, chave%1) "
                                        "VALUES (:e, :c, :d, :desc, :doc, :v, :k%2)")
                             .arg(coluna.isEmpty() ? QString() : QStringLiteral(", ") + coluna,
                                  coluna.isEmpty() ? QString() : QStringLiteral(", :entrada")),
                         {{QStringLiteral("e"), res.extrato},
                          {QStringLiteral("c"), imp.conta},
                          {QStringLiteral("d"), p.linha.data},
                          {QStringLiteral("desc"), cabe(p.linha.descricao, 255)},
                          {QStringLiteral("doc"), p.linha.documento.isEmpty() ? QVariant() : QVariant(cabe(p.linha.documento, 40))},
                          {QStringLiteral("v"), tesouraria::decimal(p.linha.valor)},
                          {QStringLiteral("k"), p.chave},
                          {QStringLiteral("entrada"), entrada}});
        }
        // An empty payer text (a description made only of words with digits) is not remembered; on
        // a duplicate the member is replaced and the seen date keeps the later one.
        for (auto it = pagadores.cbegin(); it != pagadores.cend(); ++it)
            if (!it.key().isEmpty())
                conn.execute(QStringLiteral("INSERT INTO extrato_pagador (pagador, cod_mem, visto) VALUES (:p, :m, :v) "
                                            "ON DUPLICATE KEY UPDATE cod_mem = VALUES(cod_mem), visto = GREATEST(visto, VALUES(visto))"),
                             {{QStringLiteral("p"), it.key()}, {QStringLiteral("m"), it->first}, {QStringLiteral("v"), it->second}});
        enviando = true;
        t.commit();
    } catch (const db::DbError &e) {
        // If the session fell during the commit, the lote tells whether the statement row exists;
        // if it does, the commit went through and the counts are returned as a success.
        if (enviando && db::isLostSession(e.code())) {
            // The link fell on the commit: the server may have it.
            try {
                const db::Result r = conn.query(QStringLiteral("SELECT cod_extrato FROM extrato WHERE lote = :l"),
                                                {{QStringLiteral("l"), lote}});
                if (!r.rows.empty())
                    return res;
            } catch (const db::DbError &again) {
                throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar o extrato e ainda não se sabe se ele "
                                                 "foi gravado. Quando o servidor voltar, importe o arquivo de novo: as linhas "
                                                 "gravadas aparecerão como já importadas.\r%1")
                                      .arg(again.message()),
                                  again.code(), again.sqlState());
            }
            throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar o extrato: nada foi gravado. Importe "
                                             "de novo.\r%1")
                                  .arg(e.message()),
                              e.code(), e.sqlState());
        }
        // 1062 is MySQL's duplicate-entry error, reported here as another station importing the
        // same lines at the same time.
        if (e.code() == 1062)
            throw db::DbError(QStringLiteral("Outra estação importou linhas deste extrato ao mesmo tempo: nada foi gravado. "
                                             "Abra o arquivo de novo."),
                              e.code(), e.sqlState());
        throw;
    }
    return res;
}

// A month is reconciled only when diferencas finds nothing.
bool Conciliacao::conciliada() const
{
    return diferencas().isEmpty();
}

// Lists in words what keeps the month from matching. With no statement line in the month, that is
// the only message; an unknown closing balance adds no message of its own.
QStringList Conciliacao::diferencas() const
{
    QStringList d;
    if (!temExtrato) {
        d << QStringLiteral("nenhum extrato importado tem linhas do mês");
        return d;
    }
    if (!cobreOMes)
        d << QStringLiteral("os extratos importados não cobrem o mês inteiro");
    if (!bancoInicial)
        d << QStringLiteral("o saldo inicial do banco não é conhecido");
    else if (*bancoInicial != livrosInicial)
        d << QStringLiteral("saldo inicial do banco %1, dos livros %2").arg(tesouraria::dinheiro(*bancoInicial),
                                                                              tesouraria::dinheiro(livrosInicial));
    if (bancoFinal && *bancoFinal != livrosFinal)
        d << QStringLiteral("saldo final do banco %1, dos livros %2").arg(tesouraria::dinheiro(*bancoFinal),
                                                                            tesouraria::dinheiro(livrosFinal));
    if (!soNoBanco.isEmpty())
        d << QStringLiteral("%1 linha(s) do banco fora dos livros").arg(soNoBanco.size());
    if (!soNosLivros.isEmpty())
        d << QStringLiteral("%1 lançamento(s) dos livros fora do banco").arg(soNosLivros.size());
    return d;
}

// Builds one account's month from both sides. The bank's balances come from a statement with a
// known opening balance plus the sums of the lines after it. The books' balances come from
// tesouraria::apura, and the two lists hold lines and entries that are not linked to each other.
Conciliacao concilia(db::Connection &conn, int conta, int ano, int mes)
{
    Conciliacao c;
    c.conta = conta;
    c.ano = ano;
    c.mes = mes;
    const QDate inicio(ano, mes, 1);
    // One month later minus one day is the month's last day, the 28th to the 31st.
    const QDate fim = inicio.addMonths(1).addDays(-1);
    const db::Params params{{QStringLiteral("c"), conta}, {QStringLiteral("i"), inicio}, {QStringLiteral("f"), fim}};
    // The statements' reach, the bank's balance where one starts, and the lines' sums.
    const db::Row r = conn.query(
        QStringLiteral(
            "SELECT (SELECT nome FROM conta WHERE cod_conta = :c), "
            "(SELECT COUNT(*) FROM extrato_linha WHERE cod_conta = :c AND data BETWEEN :i AND :f), "
            "(SELECT MIN(inicio) FROM extrato WHERE cod_conta = :c AND fim >= :i), "
            "(SELECT MAX(fim) FROM extrato WHERE cod_conta = :c AND inicio <= :f), "
            "a.inicio, ROUND(a.saldo_inicial * 100), "
            "(SELECT COALESCE(ROUND(SUM(valor) * 100), 0) FROM extrato_linha WHERE cod_conta = :c AND data >= a.inicio AND data < :i), "
            "(SELECT COALESCE(ROUND(SUM(valor) * 100), 0) FROM extrato_linha WHERE cod_conta = :c AND data BETWEEN :i AND :f) "
            "FROM (SELECT 1) x LEFT JOIN (SELECT inicio, saldo_inicial FROM extrato WHERE cod_conta = :c AND saldo_inicial IS "
            "NOT NULL AND inicio <= :f ORDER BY inicio <= :i DESC, IF(inicio <= :i, inicio, NULL) DESC, inicio LIMIT 1) a ON 1"),
        params)
                           .rows.at(0);
    c.nomeConta = r[0].toString();
    c.temExtrato = r[1].toInt() > 0;
    c.cobreOMes = !r[2].isNull() && !r[3].isNull() && r[2].toDate() <= inicio && r[3].toDate() >= fim;
    // An anchor that starts by the 1st gives 500,00 plus +200,00 of lines before the 1st = 700,00
    // opening; the month's -50,00 gives 650,00 closing. An anchor inside the month is used only if
    // the month has lines; its earlier sum is then zero.
    if (!r[4].isNull() && (r[4].toDate() <= inicio || c.temExtrato)) {
        c.bancoInicial = Centavos(r[5].toLongLong()) + Centavos(r[6].toLongLong());
        c.bancoFinal = *c.bancoInicial + Centavos(r[7].toLongLong());
    }
    // If the books' result has no line for this account, the books' balances keep Conciliacao's
    // defaults.
    const tesouraria::Apuracao a = tesouraria::apura(conn, ano, mes);
    if (const tesouraria::Linha *l = a.conta(conta)) {
        c.livrosInicial = l->anterior;
        c.livrosFinal = l->saldo();
    }
    // Bank lines of the month with no link to any entry, including closed-month lines stored
    // without one.
    for (const db::Row &x : conn.query(QStringLiteral("SELECT data, descricao, ROUND(valor * 100) FROM extrato_linha WHERE "
                                                      "cod_conta = :c AND data BETWEEN :i AND :f AND cod_diz IS NULL AND "
                                                      "cod_oferta IS NULL AND cod_desp IS NULL AND cod_transf IS NULL "
                                                      "ORDER BY data, cod_linha"),
                                       params)
                              .rows)
        c.soNoBanco << Conciliacao::Item{x[0].toDate(), x[1].toString(), Centavos(x[2].toLongLong())};
    // Book entries of the month that no bank line links to, as tithes (with the member's name),
    // offers, expenses (negative) and transfers (signed by direction), sorted by date, kind and
    // code.
    for (const db::Row &x :
         conn.query(QStringLiteral(
                        "SELECT data, d, v FROM ("
                        "SELECT e.data, CONCAT(e.descriminacao, COALESCE(CONCAT(' - ', m.nomec), '')) AS d, ROUND(e.receita * 100) AS v, "
                        "1 AS k, e.cod_diz AS n FROM dizimo e LEFT JOIN membros m ON m.cod_mem = e.cod_mem WHERE e.cod_conta = :c "
                        "AND e.data BETWEEN :i AND :f AND NOT EXISTS (SELECT 1 FROM extrato_linha l WHERE l.cod_diz = e.cod_diz) "
                        "UNION ALL SELECT data, descriminacao, ROUND(receita * 100), 2, cod_oferta FROM ofertas o WHERE cod_conta = :c "
                        "AND data BETWEEN :i AND :f AND NOT EXISTS (SELECT 1 FROM extrato_linha l WHERE l.cod_oferta = o.cod_oferta) "
                        "UNION ALL SELECT data, CONCAT(COALESCE(empresa, ''), ' - ', COALESCE(descriminacao, '')), "
                        "-ROUND(despesa * 100), 3, cod_desp FROM despesa x WHERE cod_conta = :c AND data BETWEEN :i AND :f "
                        "AND NOT EXISTS (SELECT 1 FROM extrato_linha l WHERE l.cod_desp = x.cod_desp) "
                        "UNION ALL SELECT data, CONCAT('TRANSFERÊNCIA: ', COALESCE(descriminacao, '')), "
                        "IF(conta_destino = :c, 1, -1) * ROUND(valor * 100), 4, cod_transf FROM transferencia t WHERE "
                        "(conta_destino = :c OR conta_origem = :c) AND data BETWEEN :i AND :f AND NOT EXISTS "
                        "(SELECT 1 FROM extrato_linha l WHERE l.cod_transf = t.cod_transf)) s ORDER BY data, k, n"),
                    params)
             .rows)
        c.soNosLivros << Conciliacao::Item{x[0].toDate(), x[1].toString(), Centavos(x[2].toLongLong())};
    return c;
}

// Runs concilia for every account with a statement overlapping the month and keeps only the
// accounts that do not reconcile.
QList<Conciliacao> naoConciliadas(db::Connection &conn, int ano, int mes)
{
    const QDate inicio(ano, mes, 1);
    QList<Conciliacao> out;
    for (const db::Row &r : conn.query(QStringLiteral("SELECT DISTINCT cod_conta FROM extrato WHERE inicio <= :f AND fim >= :i "
                                                      "ORDER BY cod_conta"),
                                       {{QStringLiteral("i"), inicio}, {QStringLiteral("f"), inicio.addMonths(1).addDays(-1)}})
                                .rows) {
        Conciliacao c = concilia(conn, r[0].toInt(), ano, mes);
        if (!c.conciliada())
            out << c;
    }
    return out;
}

// The saved CSV map of an account, or nullopt when the account has none.
std::optional<Mapa> mapaDaConta(db::Connection &conn, int conta)
{
    const db::Result r = conn.query(QStringLiteral("SELECT mapa FROM extrato_layout WHERE cod_conta = :c"),
                                    {{QStringLiteral("c"), conta}});
    if (r.rows.empty())
        return std::nullopt;
    return Mapa::deTexto(r.rows[0][0].toString());
}

// Saves or replaces the account's only saved map, in texto()'s form.
void guardaMapa(db::Connection &conn, int conta, const Mapa &mapa)
{
    conn.execute(QStringLiteral("INSERT INTO extrato_layout (cod_conta, mapa) VALUES (:c, :m) ON DUPLICATE KEY UPDATE mapa = VALUES(mapa)"),
                 {{QStringLiteral("c"), conta}, {QStringLiteral("m"), mapa.texto()}});
}

} // namespace extrato
