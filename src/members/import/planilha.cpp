/*
 * Turns the bytes of a CSV, .xlsx or .ods file into a Tabela: rows of trimmed text cells, the
 * sheet names, the sheet read, the format, and for CSV the encoding and separator. `ler` picks a
 * reader from the suffix and the zip signature. The two workbook readers get their parts through
 * Zip, which serves minizip from the in-memory buffer, and parse the XML with QXmlStreamReader.
 * Every reader hands cells to Montador, which leaves out trailing empty cells and rows. Failures
 * are never thrown: they go into `t.erro` and reading stops.
 */
#include "members/import/planilha.h"

#include "app/texto.h"

#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>

#include <cstring>

#include <unzip.h>

namespace planilha {

namespace {

// Elements and attributes are matched by these URIs and local names, not by prefix, so any prefix
// the file declares works.
const QString nsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString nsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString nsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// What one entry of a workbook may grow to when unzipped: a zip bomb stops here.
constexpr qint64 entradaMaxima = 256 * 1024 * 1024;

// A zip file read from memory through minizip's own I/O hooks.
class Zip
{
public:
    // `dados_` is only a reference, so the buffer must outlive the Zip. Every hook reaches this
    // object through `opaque`, and `pos_` is the one cursor they share. The open hook hands
    // `opaque` back as the stream. If `unzOpen2_64` fails, `uf_` stays null and `ok()` and `tem()`
    // return false.
    explicit Zip(const QByteArray &dados) : dados_(dados)
    {
        zlib_filefunc64_def f{};
        f.zopen64_file = [](voidpf opaque, const void *, int) -> voidpf { return opaque; };
        f.zread_file = [](voidpf opaque, voidpf, void *buf, uLong size) -> uLong {
            auto *z = static_cast<Zip *>(opaque);
            // Copies no more than what is left past `pos_`: with 100 bytes, `pos_` at 90 and
            // `size` 64, it copies 10 bytes. At the end it returns 0.
            const qint64 n = std::min<qint64>(qint64(size), z->dados_.size() - z->pos_);
            if (n <= 0)
                return 0;
            memcpy(buf, z->dados_.constData() + z->pos_, size_t(n));
            z->pos_ += n;
            return uLong(n);
        };
        // The archive is only read, so writes report zero bytes.
        f.zwrite_file = [](voidpf, voidpf, const void *, uLong) -> uLong { return 0; };
        f.ztell64_file = [](voidpf opaque, voidpf) -> ZPOS64_T { return ZPOS64_T(static_cast<Zip *>(opaque)->pos_); };
        // A target outside 0..size returns -1 and leaves `pos_` where it was. Any origin other
        // than CUR or END counts from 0.
        f.zseek64_file = [](voidpf opaque, voidpf, ZPOS64_T offset, int origin) -> long {
            auto *z = static_cast<Zip *>(opaque);
            qint64 base = 0;
            if (origin == ZLIB_FILEFUNC_SEEK_CUR)
                base = z->pos_;
            else if (origin == ZLIB_FILEFUNC_SEEK_END)
                base = z->dados_.size();
            const qint64 novo = base + qint64(offset);
            if (novo < 0 || novo > z->dados_.size())
                return -1;
            z->pos_ = novo;
            return 0;
        };
        f.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        f.zerror_file = [](voidpf, voidpf) -> int { return 0; };
        f.opaque = this;
        uf_ = unzOpen2_64("planilha", &f);
    }
    ~Zip()
    {
        if (uf_)
            unzClose(uf_);
    }
    // Copies are refused because `opaque` holds `this`; a copy's hooks would still move the
    // original's cursor.
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;
    bool ok() const { return uf_ != nullptr; }
    // The lookup is case-sensitive. On success it also makes the entry minizip's current file,
    // which `le` relies on.
    bool tem(const QString &nome) { return uf_ && unzLocateFile(uf_, nome.toUtf8().constData(), 1) == UNZ_OK; }
    // The entry's bytes; empty (and `erro` said) when it is not there or too large.
    QByteArray le(const QString &nome, QString *erro)
    {
        if (!tem(nome)) {
            *erro = QStringLiteral("A planilha não tem a parte %1.").arg(nome);
            return {};
        }
        unz_file_info64 info{};
        // The size comes from the entry's header and is checked before anything is unzipped.
        if (unzGetCurrentFileInfo64(uf_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || qint64(info.uncompressed_size) > entradaMaxima) {
            *erro = QStringLiteral("A planilha é grande demais para ser lida.");
            return {};
        }
        if (unzOpenCurrentFile(uf_) != UNZ_OK) {
            *erro = QStringLiteral("A planilha está danificada (%1).").arg(nome);
            return {};
        }
        QByteArray out;
        char bloco[65536];
        int n;
        // The header can understate the size, so the bytes actually read are checked against the
        // same limit. Passing it sets `n` to -1, which makes the close branch report the file as
        // too large.
        while ((n = unzReadCurrentFile(uf_, bloco, sizeof bloco)) > 0) {
            out.append(bloco, n);
            if (out.size() > entradaMaxima) {
                n = -1;
                break;
            }
        }
        // A wrong checksum shows at the close.
        if (unzCloseCurrentFile(uf_) != UNZ_OK || n < 0) {
            *erro = out.size() > entradaMaxima ? QStringLiteral("A planilha é grande demais para ser lida.")
                                               : QStringLiteral("A planilha está danificada (%1).").arg(nome);
            return {};
        }
        // The entry's bytes, checked against its checksum by the close above.
        return out;
    }

private:
    const QByteArray &dados_;
    qint64 pos_ = 0;
    unzFile uf_ = nullptr;
};

// A number as plain digits: whole numbers without ".0" or an exponent, so a
// CPF or a phone typed as a number reads as its digits.
QString numero(const QString &texto)
{
    // Text that does not parse as a double, the empty string included, comes back unchanged.
    // "1.2345678901E10" becomes "12345678901". "3.5" stays "3.5". Whole numbers of 1e15 or more
    // are written with up to 15 significant digits in the 'g' format.
    bool ok = false;
    const double d = texto.toDouble(&ok);
    if (!ok)
        return texto;
    if (std::floor(d) == d && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// Rows built cell by cell, empty cells and rows kept only when something follows them.
class Montador
{
public:
    explicit Montador(QList<QStringList> &linhas) : linhas_(linhas) {}
    // Empty cells are only counted, and written as empty strings only when a non-empty cell
    // follows them. So "a", "", "", "b" gives [a, "", "", b], while "a", "", "" gives [a]. A
    // repeated non-empty value is written at most 16384 times.
    void celula(const QString &valor, int repete = 1)
    {
        if (valor.isEmpty()) {
            vaziasPendentes_ += repete;
            return;
        }
        for (; vaziasPendentes_ > 0; --vaziasPendentes_)
            atual_ << QString();
        for (int i = 0; i < repete && i < 16384; ++i)
            atual_ << valor;
    }
    // Puts the value at a zero-based column and pads the gap with empty strings: column 2 after
    // [a] gives [a, "", v]. Empty values are ignored, and so are columns already filled or passed,
    // so a negative, duplicate or backward column is dropped. Columns above 16384 are dropped too.
    void celulaEm(int coluna, const QString &valor)
    {
        if (valor.isEmpty() || coluna < atual_.size() || coluna > 16384)
            return;
        while (atual_.size() < coluna)
            atual_ << QString();
        atual_ << valor;
    }
    // Empty cells still pending at the row's end are discarded. An empty row is only counted, and
    // written as an empty row only when a non-empty row follows. A non-empty row is copied
    // `repete` times, at most 100000.
    void fimDaLinha(int repete = 1)
    {
        vaziasPendentes_ = 0;
        if (atual_.isEmpty()) {
            linhasPendentes_ += repete;
            return;
        }
        for (; linhasPendentes_ > 0; --linhasPendentes_)
            linhas_ << QStringList();
        for (int i = 0; i < repete && i < 100000; ++i)
            linhas_ << atual_;
        atual_.clear();
    }
    // Raises the pending blank rows so that the next non-empty row lands at index `linha`. With 3
    // rows written and `linha` 6, rows 3 to 5 come out empty. A row number at or behind the
    // current position changes nothing.
    void linhaEm(int linha)
    {
        // A row numbered past the rows so far (blank rows in between).
        while (linhas_.size() + linhasPendentes_ < linha)
            ++linhasPendentes_;
    }

private:
    QList<QStringList> &linhas_;
    QStringList atual_;
    int vaziasPendentes_ = 0;
    int linhasPendentes_ = 0;
};

// Reads the leading capital letters of a cell reference as a zero-based column: "A1" gives 0, "Z9"
// gives 25, "AB12" gives 1·26+2-1 = 27. A reference without letters gives -1, which celulaEm
// ignores.
int coluna(QStringView referencia)
{
    int c = 0;
    for (const QChar ch : referencia) {
        if (ch >= u'A' && ch <= u'Z')
            c = c * 26 + (ch.unicode() - u'A' + 1);
        else
            break;
    }
    return c - 1;
}

// Reads the sheet list, the relationship targets, the shared strings and then the chosen sheet.
// Every `le` call shares `erro`, so a part that failed earlier also stops the read at the check
// after the sheet.
void lerXlsx(const QByteArray &dados, const Opcoes &op, Tabela &t)
{
    Zip zip(dados);
    if (!zip.ok() || !zip.tem(QStringLiteral("xl/workbook.xml"))) {
        t.erro = QStringLiteral("O arquivo não é uma pasta de trabalho do Excel (.xlsx).");
        return;
    }
    QString erro;
    // The sheets, in the workbook's order, and where each one is kept.
    QStringList ids;
    {
        QXmlStreamReader x(zip.le(QStringLiteral("xl/workbook.xml"), &erro));
        while (!x.atEnd()) {
            x.readNext();
            // Names are compared by local name, so the sheet's relationship id is taken whatever
            // prefix its "id" attribute has. Each `ids` entry lines up with its `t.abas` entry.
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                t.abas << x.attributes().value(QLatin1String("name")).toString();
                QString id;
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        id = a.value().toString();
                ids << id;
            }
        }
    }
    if (t.abas.isEmpty()) {
        t.erro = QStringLiteral("A pasta de trabalho não tem nenhuma planilha.");
        return;
    }
    // An out-of-range sheet index is clamped: with 3 sheets, 7 gives 2 and -1 gives 0.
    t.aba = std::clamp(op.aba, 0, int(t.abas.size()) - 1);
    QHash<QString, QString> alvos;
    if (zip.tem(QStringLiteral("xl/_rels/workbook.xml.rels"))) { // else the sheets where Excel keeps them
        QXmlStreamReader x(zip.le(QStringLiteral("xl/_rels/workbook.xml.rels"), &erro));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                alvos.insert(x.attributes().value(QLatin1String("Id")).toString(),
                             x.attributes().value(QLatin1String("Target")).toString());
        }
    }
    // Without a relationship for the sheet's id, the fallback uses the 1-based sheet number, e.g.
    // sheet index 1 gives "worksheets/sheet2.xml".
    QString alvo = alvos.value(ids.value(t.aba), QStringLiteral("worksheets/sheet%1.xml").arg(t.aba + 1));
    // Targets are relative to "xl/" unless they begin with '/', which counts from the package
    // root: "worksheets/sheet2.xml" and "/xl/worksheets/sheet2.xml" both become
    // "xl/worksheets/sheet2.xml".
    alvo = alvo.startsWith(QLatin1Char('/')) ? alvo.mid(1) : QStringLiteral("xl/") + alvo;

    // Each shared string is the concatenated text of its "t" runs, kept in document order so that
    // a cell's index finds it. Runs inside "rPh" phonetic hints are skipped, and `fonetica` tracks
    // how deep the reader is inside them.
    QStringList compartilhadas;
    if (zip.tem(QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader x(zip.le(QStringLiteral("xl/sharedStrings.xml"), &erro));
        QString atual;
        int fonetica = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("si"))
                    atual.clear();
                else if (x.name() == QLatin1String("rPh"))
                    ++fonetica;
                else if (x.name() == QLatin1String("t") && fonetica == 0)
                    atual += x.readElementText();
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("si"))
                    compartilhadas << atual;
                else if (x.name() == QLatin1String("rPh"))
                    --fonetica;
            }
        }
        if (x.hasError()) {
            t.erro = QStringLiteral("A planilha está danificada (textos): %1.").arg(x.errorString());
            return;
        }
    }
    const QByteArray folha = zip.le(alvo, &erro);
    if (!erro.isEmpty()) {
        t.erro = erro;
        return;
    }
    QXmlStreamReader x(folha);
    Montador m(t.linhas);
    // Cells are taken only between a row's start and end.
    bool naLinha = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            // The row's "r" number is 1-based. A missing or invalid value reads as 0 and leaves
            // the row in sequence.
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            if (r > 0)
                m.linhaEm(r - 1);
            naLinha = true;
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            m.fimDaLinha();
            naLinha = false;
        } else if (naLinha && x.isStartElement() && x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            const QString tipo = x.attributes().value(QLatin1String("t")).toString();
            QString valor;
            // Reads the cell's children up to its end tag: "v" holds the value, and the "t" runs
            // of inline text are appended.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("c"))
                    break;
                if (x.isStartElement() && x.name() == QLatin1String("v"))
                    valor = x.readElementText();
                else if (x.isStartElement() && x.name() == QLatin1String("t")) // inline text
                    valor += x.readElementText();
            }
            // Shared-string indexes out of range give an empty cell. Booleans become VERDADEIRO or
            // FALSO, and error cells become empty. Untyped or "n" cells go through numero, so
            // dates stay serial numbers. Any other type is kept as its text.
            if (tipo == QLatin1String("s"))
                valor = compartilhadas.value(valor.toInt());
            else if (tipo == QLatin1String("b"))
                valor = valor == QLatin1String("1") ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
            else if (tipo == QLatin1String("e"))
                valor.clear();
            else if (tipo.isEmpty() || tipo == QLatin1String("n"))
                valor = numero(valor);
            // A cell with a reference goes to its own column; without one it is appended after the
            // previous cell.
            if (!ref.isEmpty())
                m.celulaEm(coluna(ref), valor.trimmed());
            else
                m.celula(valor.trimmed());
        }
    }
    if (x.hasError())
        t.erro = QStringLiteral("A planilha está danificada: %1.").arg(x.errorString());
}

// Makes two passes over content.xml: the first collects every sheet's name, and the second reads
// only the rows of the chosen sheet.
void lerOds(const QByteArray &dados, const Opcoes &op, Tabela &t)
{
    Zip zip(dados);
    if (!zip.ok() || !zip.tem(QStringLiteral("content.xml"))) {
        t.erro = QStringLiteral("O arquivo não é uma planilha OpenDocument (.ods).");
        return;
    }
    QString erro;
    const QByteArray conteudo = zip.le(QStringLiteral("content.xml"), &erro);
    if (!erro.isEmpty()) {
        t.erro = erro;
        return;
    }
    // Every sheet's name first, then the chosen sheet's rows.
    {
        QXmlStreamReader x(conteudo);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("table") && x.namespaceUri() == nsTable)
                t.abas << x.attributes().value(nsTable, QLatin1String("name")).toString();
        }
        if (x.hasError()) {
            t.erro = QStringLiteral("A planilha está danificada: %1.").arg(x.errorString());
            return;
        }
    }
    if (t.abas.isEmpty()) {
        t.erro = QStringLiteral("A planilha não tem nenhuma folha.");
        return;
    }
    t.aba = std::clamp(op.aba, 0, int(t.abas.size()) - 1);
    QXmlStreamReader x(conteudo);
    int tabela = -1;
    Montador m(t.linhas);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("table") && x.namespaceUri() == nsTable) {
            // `tabela` counts the tables met. Reaching the table after the chosen one ends the
            // read.
            if (++tabela > t.aba)
                break;
            continue;
        }
        if (tabela != t.aba)
            continue;
        if (x.name() == QLatin1String("table-row")) {
            // A missing or zero repeat count reads as 0 and becomes 1.
            const int repete = std::max(1, x.attributes().value(nsTable, QLatin1String("number-rows-repeated")).toInt());
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("table-row"))
                    break;
                // Covered cells of merged areas count like ordinary cells, so the columns after
                // them keep their positions.
                if (!x.isStartElement()
                    || (x.name() != QLatin1String("table-cell") && x.name() != QLatin1String("covered-table-cell")))
                    continue;
                const QXmlStreamAttributes a = x.attributes();
                const int colunas = std::max(1, a.value(nsTable, QLatin1String("number-columns-repeated")).toInt());
                const QString tipo = a.value(nsOffice, QLatin1String("value-type")).toString();
                QString valor;
                // The first ten characters of the ISO date-value: the date without its time.
                if (tipo == QLatin1String("date"))
                    valor = a.value(nsOffice, QLatin1String("date-value")).left(10).toString();
                else if (tipo == QLatin1String("float") || tipo == QLatin1String("currency")
                         || tipo == QLatin1String("percentage"))
                    valor = numero(a.value(nsOffice, QLatin1String("value")).toString());
                // The cell's paragraphs as text (needed for strings, skipped for the rest).
                QStringList paragrafos;
                QString atual;
                int nivel = 0;
                const QString fim = x.name().toString();
                // The loop ends at the cell's own end tag, but only outside a paragraph.
                // Characters count only inside "p". "s" adds its "c" count of spaces (at least
                // one), and annotations are skipped whole, so comments never reach the value.
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isEndElement() && x.name() == fim && nivel == 0)
                        break;
                    if (x.isStartElement()) {
                        if (x.name() == QLatin1String("p")) {
                            atual.clear();
                            ++nivel;
                        } else if (x.name() == QLatin1String("s")) {
                            atual += QString(std::max(1, x.attributes().value(nsText, QLatin1String("c")).toInt()), u' ');
                        } else if (x.name() == QLatin1String("tab")) {
                            atual += u'\t';
                        } else if (x.name() == QLatin1String("annotation")) {
                            x.skipCurrentElement();
                        }
                    } else if (x.isCharacters() && nivel > 0) {
                        atual += x.text();
                    } else if (x.isEndElement() && x.name() == QLatin1String("p")) {
                        paragrafos << atual;
                        --nivel;
                    }
                }
                // A date or number value wins. Strings and every other type take the paragraphs,
                // joined by newlines.
                if (valor.isEmpty())
                    valor = paragrafos.join(QLatin1Char('\n'));
                // A repeated blank cell or row costs only a counter in Montador, so the long blank
                // runs at the end of a sheet add nothing.
                m.celula(valor.trimmed(), colunas);
            }
            m.fimDaLinha(repete);
        }
    }
    if (x.hasError())
        t.erro = QStringLiteral("A planilha está danificada: %1.").arg(x.errorString());
}

// The encoding and the separator come from the options when set, otherwise they are guessed from
// the bytes and the decoded text. The sheet list gets one empty name, so a CSV counts as one
// sheet. Trailing empty fields of each record and trailing empty records are dropped, while empty
// records in between are kept.
void lerCsv(const QByteArray &dados, const Opcoes &op, Tabela &t)
{
    t.codificacao = op.codificacao.isEmpty() ? texto::codificacaoProvavel(dados) : op.codificacao;
    const QString conteudo = texto::decodifica(dados, t.codificacao);
    t.separador = op.separador.isNull() ? texto::separadorProvavel(conteudo) : op.separador;
    t.abas << QString();
    for (QStringList &r : texto::registrosCsv(conteudo, t.separador)) {
        while (!r.isEmpty() && r.back().isEmpty())
            r.removeLast();
        t.linhas << r;
    }
    while (!t.linhas.isEmpty() && t.linhas.back().isEmpty())
        t.linhas.removeLast();
}

} // namespace

// NaN fails the range test and gives an invalid date. Fractions, the time of day, are dropped by
// `floor`.
QDate dataDeSerial(double dia)
{
    if (!(dia >= 1 && dia < 110000))
        return {};
    // Day 1 is 1900-01-01; the formats count a 29 February 1900 that never was,
    // so from day 61 on the count starts a day earlier.
    const qint64 d = qint64(std::floor(dia));
    // Day 60, the day that never was, and day 61 both come out as the same date. Day 1 is added to
    // the first base, and from day 61 on the base is one day earlier.
    return d < 61 ? QDate(1899, 12, 31).addDays(d) : QDate(1899, 12, 30).addDays(d);
}

// The suffix decides first, then the zip signature: "lista.txt" beginning with "PK\x03\x04" is
// taken as XLSX, and anything else without a known suffix as CSV. `formato` is set before any
// check, so a failed read still reports it.
Tabela ler(const QString &arquivo, const QByteArray &dados, const Opcoes &opcoes)
{
    Tabela t;
    const QString sufixo = QFileInfo(arquivo).suffix().toLower();
    const bool zip = dados.startsWith("PK\x03\x04");
    t.formato = sufixo == QLatin1String("ods") ? QStringLiteral("ODS")
                : sufixo == QLatin1String("xlsx") ? QStringLiteral("XLSX")
                : zip ? QStringLiteral("XLSX")
                      : QStringLiteral("CSV");
    if (dados.size() > tamanhoMaximo) {
        // The limit is shown in whole MB, by integer division.
        t.erro = QStringLiteral("O arquivo tem mais de %1 MB: não é uma lista de membros.").arg(tamanhoMaximo / (1024 * 1024));
        return t;
    }
    // Bytes that are only whitespace count as empty.
    if (dados.trimmed().isEmpty()) {
        t.erro = QStringLiteral("O arquivo está vazio.");
        return t;
    }
    if (t.formato == QLatin1String("CSV")) {
        // An .xls without the zip signature reaches this branch and is refused. One that starts
        // with the signature goes down the zip branch instead.
        if (sufixo == QLatin1String("xls")) {
            t.erro = QStringLiteral("Planilhas .xls antigas não são lidas: salve-a como .xlsx, .ods ou .csv.");
            return t;
        }
        lerCsv(dados, opcoes, t);
    } else if (t.formato == QLatin1String("ODS")) {
        lerOds(dados, opcoes, t);
    } else {
        // An .ods named otherwise is still read as what it is.
        Zip z(dados);
        // A zip with content.xml and no workbook.xml is read as ODS, whatever its suffix says.
        if (z.tem(QStringLiteral("content.xml")) && !z.tem(QStringLiteral("xl/workbook.xml"))) {
            t.formato = QStringLiteral("ODS");
            lerOds(dados, opcoes, t);
        } else {
            lerXlsx(dados, opcoes, t);
        }
    }
    // A reader that set no error but found no rows still fails here, so a returned Tabela always
    // has either rows or an error.
    if (t.erro.isEmpty() && t.linhas.isEmpty())
        t.erro = QStringLiteral("A planilha está vazia.");
    return t;
}

} // namespace planilha
