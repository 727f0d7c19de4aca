/*
 * Text helpers with no shared state: accent stripping and normalizing for comparison, guessing and
 * decoding the encoding of file bytes, a CSV reader and writer with separator guessing, parsing
 * typed dates, and CPF/CNPJ check digits. registrosCsv is the only CSV parser; camposCsv and
 * separadorProvavel both go through it, so the quoting rules are the same everywhere.
 */
#include "texto.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace texto {

namespace {

// Windows-1252's characters where ISO-8859-1 has control codes (0x80–0x9F).
const char16_t cp1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool todosIguais(const QString &d)
{
    // Callers test the length first, so d is never empty here. A repeated digit such as
    // 11111111111 satisfies the CPF formula, and this check is what refuses it.
    return d.count(d.at(0)) == d.size();
}

} // namespace

QString semAcentos(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    // Decomposition splits an accented letter into its base and a combining mark, e.g. "ã" into
    // "a" plus a tilde, and dropping the non-spacing marks leaves "a"; "ç" becomes "c" the same
    // way.
    for (const QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

QString digitos(const QString &texto)
{
    QString out;
    for (const QChar c : texto)
        if (c.isDigit())
            out += c;
    return out;
}

QString normaliza(const QString &texto)
{
    const QString base = semAcentos(texto).toLower();
    QString out;
    out.reserve(base.size());
    bool espaco = false;
    for (const QChar c : base) {
        if (c.isLetterOrNumber()) {
            // Each run of other characters becomes at most one space, never at the start or end: "
            // Olá, Mundo!! " gives "ola mundo", since the trailing run only sets the flag and
            // nothing follows to use it.
            if (espaco && !out.isEmpty())
                out += QLatin1Char(' ');
            out += c;
            espaco = false;
        } else {
            espaco = true;
        }
    }
    return out;
}

QString codificacaoProvavel(const QByteArray &dados)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(dados));
    // The decoded text is discarded, because decoding the whole buffer only serves to set
    // hasError. Empty input has no error and counts as UTF-8.
    return utf8.hasError() ? QStringLiteral("Windows-1252") : QStringLiteral("UTF-8");
}

QString decodifica(const QByteArray &dados, const QString &codificacao)
{
    // Names match without regard to case. Any name that is neither UTF-8 nor contains "1252" maps
    // each byte to the code point of the same value, which is ISO-8859-1.
    const QString c = codificacao.toUpper();
    if (c == QLatin1String("UTF-8") || c == QLatin1String("UTF8")) {
        QByteArray d = dados;
        // A leading byte-order mark is removed so that it does not become the first character of
        // the text.
        if (d.startsWith("\xEF\xBB\xBF"))
            d.remove(0, 3);
        return QString::fromUtf8(d);
    }
    QString out;
    out.reserve(dados.size());
    const bool windows = c.contains(QLatin1String("1252"));
    for (const char ch : dados) {
        const auto b = static_cast<unsigned char>(ch);
        // Only bytes 0x80 to 0x9F go through the table, indexed from 0 by subtracting 0x80; every
        // other byte keeps its own value.
        out += windows && b >= 0x80 && b < 0xA0 ? QChar(cp1252[b - 0x80]) : QChar(b);
    }
    return out;
}

QStringList camposCsv(const QString &linha, QChar sep)
{
    const QList<QStringList> r = registrosCsv(linha, sep);
    // An empty line yields no record, so it is given one empty field instead; the field count is
    // never zero.
    return r.isEmpty() ? QStringList{QString()} : r.front();
}

QList<QStringList> registrosCsv(const QString &texto, QChar sep)
{
    QList<QStringList> out;
    QStringList registro;
    QString atual;
    bool aspas = false;
    const auto fechaCampo = [&] {
        registro << atual.trimmed();
        atual.clear();
    };
    const auto fechaRegistro = [&] {
        fechaCampo();
        out << registro;
        registro.clear();
    };
    // A quote turns on quoted mode wherever it appears in a field, not only at its start. Inside,
    // "" adds one quote and a lone quote ends the mode, so separators and line breaks are plain
    // text until then.
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (aspas) {
            if (c == u'"') {
                if (i + 1 < texto.size() && texto.at(i + 1) == u'"') {
                    atual += c;
                    ++i;
                } else {
                    aspas = false;
                }
            } else if (c == u'\r' && i + 1 < texto.size() && texto.at(i + 1) == u'\n') {
                // a line break inside a field is one '\n', whoever wrote it
            } else {
                atual += c;
            }
        } else if (c == u'"') {
            aspas = true;
        } else if (c == sep) {
            fechaCampo();
        } else if (c == u'\r' || c == u'\n') {
            // Outside quotes, \r\n, \r and \n each end one record, so a blank line gives a record
            // holding one empty field.
            if (c == u'\r' && i + 1 < texto.size() && texto.at(i + 1) == u'\n')
                ++i;
            fechaRegistro();
        } else {
            atual += c;
        }
    }
    // A last record with no line break after it is still kept, while a text ending in a line break
    // adds no empty record. For "a;b" with no break, atual holds "b" and the record closes as
    // ["a","b"].
    if (!atual.isEmpty() || !registro.isEmpty())
        fechaRegistro();
    return out;
}

QString campoCsv(QString t)
{
    // Only ';' is tested as a separator, so a field holding ',' stays unquoted. Inner quotes are
    // doubled inside the added quotes: a"b becomes "a""b".
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
}

QChar separadorProvavel(const QString &texto)
{
    // Only the first 8192 characters are read, and of them only the header and the next nine
    // lines.
    const QStringList linhas = texto.left(8192).split(QLatin1Char('\n'));
    QChar melhor = u';';
    int pontos = -1;
    for (const QChar s : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
        // The separator splits the header and the lines after it into the same, largest number of fields.
        const int n = int(camposCsv(linhas.value(0), s).size());
        int iguais = 0;
        for (int i = 1; i < std::min<int>(10, int(linhas.size())); ++i)
            if (!linhas[i].trimmed().isEmpty() && camposCsv(linhas[i], s).size() == n)
                ++iguais;
        // The field count weighs ten times more than the agreeing lines, and a separator that
        // yields one field scores 0. A ';' header of 5 fields with 9 agreeing lines scores 59,
        // beating ',' with 2 fields (29). Only a strictly larger score replaces the choice, so ';'
        // wins ties and the case where nothing splits.
        const int p = n > 1 ? n * 10 + iguais : 0;
        if (p > pontos) {
            pontos = p;
            melhor = s;
        }
    }
    return melhor;
}

QDate dataDe(const QString &entrada, int (*ano)(int))
{
    static const QRegularExpression dma(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})(?:\\s.*)?$"));
    static const QRegularExpression amd(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[T\\s].*)?$"));
    const QString t = entrada.trimmed();
    // The year-first form is tried first. Its first group must be four digits, so "12/03/2024"
    // falls through to the day-first pattern. Out-of-range parts, as in "31/02/2024", give an
    // invalid QDate.
    if (const QRegularExpressionMatch m = amd.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const QRegularExpressionMatch m = dma.match(t); m.hasMatch()) {
        // Only a two-digit year goes through ano; a four-digit year is used as written.
        const int a = m.captured(3).size() == 2 ? ano(m.captured(3).toInt()) : m.captured(3).toInt();
        return QDate(a, m.captured(2).toInt(), m.captured(1).toInt());
    }
    return {};
}

QString cpfCom(const QString &nove)
{
    QString d = nove.left(9);
    // Each check digit is the weighted sum times ten, modulo 11, with a remainder of 10 becoming
    // 0. For "111444777" the first sum is 162 and 1620 mod 11 = 3. The second sum, over ten digits
    // with weights 11 down to 2, is 204, and 2040 mod 11 = 5, giving "11144477735".
    for (int n = 9; n <= 10; ++n) {
        int soma = 0;
        for (int i = 0; i < n; ++i)
            soma += d.at(i).digitValue() * (n + 1 - i);
        d += QChar(u'0' + (soma * 10) % 11 % 10);
    }
    return d;
}

bool cpfValido(const QString &d)
{
    return d.size() == 11 && !todosIguais(d) && cpfCom(d.left(9)) == d;
}

bool cnpjValido(const QString &d)
{
    if (d.size() != 14 || todosIguais(d))
        return false;
    static const int pesos1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const auto dv = [&](const int *pesos, int n) {
        int soma = 0;
        for (int i = 0; i < n; ++i)
            soma += d.at(i).digitValue() * pesos[i];
        const int r = soma % 11;
        // A remainder of 0 or 1 gives 0, and any other r gives 11 − r (5 gives 6). The second
        // digit's sum covers thirteen digits, so it includes the first check digit.
        return r < 2 ? 0 : 11 - r;
    };
    return dv(pesos1, 12) == d.at(12).digitValue() && dv(pesos2, 13) == d.at(13).digitValue();
}

} // namespace texto
