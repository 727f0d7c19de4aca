/*
 * Tests the member import chain. planilha::ler turns CSV, .ods or .xlsx bytes into a Tabela of
 * text rows. importacao::propor maps the titles to register fields, optionally helped by the
 * church's saved mapping. importacao::previa normalizes and checks each row and flags repeats, and
 * importacao::importa writes the rows whose decision allows it, plus photos and an audit entry.
 * The helpers build files the way spreadsheet programs save them, using libxlsxwriter, minizip and
 * a hand-written content.xml. ChurchDbTest cases run against the church database, while the plain
 * TEST cases need none; the export test reads its own output back through the same chain.
 */
#include "app/texto.h"
#include "db/connection.h"
#include "members/import/exportacao.h"
#include "members/import/importacao.h"
#include "members/import/planilha.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

using importacao::Decisao;
using testsupport::ChurchDbTest;

namespace {

// A CPF with right check digits, made from nine digits.
QString cpf(qint64 base)
{
    // The modulo keeps the base to nine digits, and zero padding makes small bases nine digits
    // too. For example, 123456789 stays "123456789" and texto::cpfCom adds the two check digits.
    const QString d = texto::cpfCom(QStringLiteral("%1").arg(base % 1000000000, 9, 10, QLatin1Char('0')));
    // `d` holds 11 digits. They are laid out as 3.3.3-2, with mid(9) being the two check digits.
    return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9);
}

using Celula = QVariant; // text, number (double) or date
using Linhas = QList<QList<Celula>>;

// An Excel workbook as Excel writes one: dates stored as day numbers with a
// date format, numbers as numbers.
QByteArray xlsxDe(const QList<QPair<QString, Linhas>> &folhas)
{
    // libxlsxwriter writes to a path, so the workbook goes to a temporary folder and is read back
    // before the folder is removed on return.
    QTemporaryDir dir;
    const QByteArray nome = QFile::encodeName(dir.filePath(QStringLiteral("t.xlsx")));
    lxw_workbook *wb = workbook_new(nome.constData());
    lxw_format *data = workbook_add_format(wb);
    // Without a number format, the dates would show as bare day numbers in the cell.
    format_set_num_format(data, "dd/mm/yyyy");
    for (const auto &[titulo, linhas] : folhas) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, titulo.toUtf8().constData());
        for (int r = 0; r < linhas.size(); ++r)
            for (int c = 0; c < linhas[r].size(); ++c) {
                const Celula &v = linhas[r][c];
                // Each cell is written by its QVariant type: a date as a datetime (stored as a day
                // number), a double as a number, non-empty text as a string. Empty text writes
                // nothing, so that cell is truly absent.
                if (v.metaType().id() == QMetaType::QDate) {
                    const QDate d = v.toDate();
                    lxw_datetime dt = {d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(ws, lxw_row_t(r), lxw_col_t(c), &dt, data);
                } else if (v.metaType().id() == QMetaType::Double) {
                    worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                } else if (!v.toString().isEmpty()) {
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
                }
            }
    }
    // workbook_close is what actually writes the file, so a failure here leaves nothing to read.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QFile f(dir.filePath(QStringLiteral("t.xlsx")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A zip file of these entries, as the office programs write them.
QByteArray zipDe(const QList<std::pair<const char *, QByteArray>> &entradas)
{
    QTemporaryDir dir;
    const QByteArray caminho = QFile::encodeName(dir.filePath(QStringLiteral("t.zip")));
    // APPEND_STATUS_CREATE starts a new archive rather than adding to an existing one.
    zipFile zf = zipOpen64(caminho.constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    for (const auto &[nome, conteudo] : entradas) {
        zip_fileinfo zi{};
        // Each entry is deflated at the default level, and the trailing 1 asks for zip64 headers.
        EXPECT_EQ(zipOpenNewFileInZip64(zf, nome, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1), ZIP_OK);
        zipWriteInFileInZip(zf, conteudo.constData(), unsigned(conteudo.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    QFile f(dir.filePath(QStringLiteral("t.zip")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// An OpenDocument spreadsheet as LibreOffice writes one: dates as date
// values, repeated empty cells and a huge run of empty rows at the end.
QByteArray odsDe(const Linhas &linhas)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Membros\">");
    for (const auto &linha : linhas) {
        xml += QStringLiteral("<table:table-row>");
        for (const Celula &v : linha) {
            // Dates carry the ISO value in office:date-value but show a two-digit year as their
            // text. The reader must therefore use the value: "12/05/80" alone would not pin the
            // century.
            if (v.metaType().id() == QMetaType::QDate)
                xml += QStringLiteral("<table:table-cell office:value-type=\"date\" office:date-value=\"%1\"><text:p>%2</text:p>"
                                      "</table:table-cell>")
                           .arg(v.toDate().toString(Qt::ISODate), v.toDate().toString(QStringLiteral("dd/MM/yy")));
            else if (v.metaType().id() == QMetaType::Double)
                xml += QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"><text:p>%1</text:p>"
                                      "</table:table-cell>")
                           .arg(QString::number(v.toDouble(), 'f', 0));
            else if (v.toString().isEmpty())
                xml += QStringLiteral("<table:table-cell table:number-columns-repeated=\"1\"/>");
            else
                xml += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                           .arg(v.toString().toHtmlEscaped());
        }
        // Every row ends in a run of 1000 repeated empty cells, which must not become columns.
        xml += QStringLiteral("<table:table-cell table:number-columns-repeated=\"1000\"/></table:table-row>");
    }
    // The final row repeats 1048000 times with 1024 empty cells each. The first test expects
    // exactly four rows, so the reader must neither expand this run nor count it.
    xml += QStringLiteral("<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                          "table:number-columns-repeated=\"1024\"/></table:table-row>"
                          "</table:table></office:spreadsheet></office:body></office:document-content>");
    // The mimetype entry is placed first, as in an OpenDocument package.
    return zipDe({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", xml.toUtf8()}});
}

// A CSV as a Windows spreadsheet saves one in Brazil: ';' and ISO-8859-1.
QByteArray csvLatin1De(const Linhas &linhas)
{
    QStringList out;
    for (const auto &linha : linhas) {
        QStringList l;
        for (const Celula &v : linha)
            l << (v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                  : v.metaType().id() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 0)
                                                            : texto::campoCsv(v.toString()));
        out << l.join(u';');
    }
    // Rows are joined with CRLF and encoded to Latin-1. Every character in these tests fits that
    // encoding, so none is lost.
    return out.join(QStringLiteral("\r\n")).toLatin1();
}

class ImportacaoTest : public ChurchDbTest
{
protected:
    // Reads the file, expecting no error, and proposes a mapping helped by what was saved for
    // source "arquivo". It can hand that mapping back through `mapa` before building the preview.
    importacao::Previa previaDe(const QString &arquivo, const QByteArray &dados, importacao::Mapa *mapa = nullptr)
    {
        const planilha::Tabela t = planilha::ler(arquivo, dados);
        EXPECT_EQ(t.erro, QString()) << arquivo.toStdString();
        const importacao::Mapa m = importacao::propor(t, importacao::mapaGuardado(church, QStringLiteral("arquivo")));
        if (mapa)
            *mapa = m;
        return importacao::previa(church, t, m);
    }
    importacao::Resultado importa(const importacao::Previa &p, const QString &fotos = {})
    {
        // Imports under source "arquivo" with "teste" and an empty mapping text. `fotos` is the
        // folder searched for photos, if any.
        return importacao::importa(church, p, {QStringLiteral("arquivo"), QStringLiteral("teste"), QString()}, fotos);
    }
    QString membro(const QString &coluna, const QString &nome)
    {
        // The column name is spliced into the SQL, while the member's name is bound as :n.
        const db::Result r = church.query(QStringLiteral("SELECT `%1` FROM membros WHERE nomec = :n").arg(coluna),
                                          {{QStringLiteral("n"), nome}});
        // "<nenhum>" stands in for a missing member, so a failed lookup shows up as a readable
        // mismatch.
        return r.rows.empty() ? QStringLiteral("<nenhum>") : r.rows[0][0].toString();
    }
};

// The header and three people cover the cases. João has real dates and a numeric CPF. Ângela has a
// formatted CPF, "F" and "Viúva". Zé has only a landline with no punctuation, and blank cells
// elsewhere.
const Linhas tresMembros = {
    {QStringLiteral("Nome"), QStringLiteral("Data de Nascimento"), QStringLiteral("CPF"), QStringLiteral("Sexo"),
     QStringLiteral("Estado Civil"), QStringLiteral("Celular"), QStringLiteral("Endereço"), QStringLiteral("Membro desde"),
     QStringLiteral("Situação")},
    {QStringLiteral("João da Conceição"), QDate(1980, 5, 12), 52998224725.0, QStringLiteral("Masculino"),
     QStringLiteral("casado"), QStringLiteral("(11) 98765-4321"), QStringLiteral("Rua das Flores; 10"), QDate(2001, 2, 3),
     QStringLiteral("ativo")},
    {QStringLiteral("Ângela Müller"), QDate(1955, 12, 31), QStringLiteral("111.444.777-35"), QStringLiteral("F"),
     QStringLiteral("Viúva"), QString(), QString(), QString(), QStringLiteral("Inativo")},
    {QStringLiteral("Zé Ninguém"), QString(), QString(), QString(), QString(), QStringLiteral("1133334444"), QString(),
     QString(), QString()},
};

} // namespace

// The same members from a CSV in ISO-8859-1, an .ods and an .xlsx (dates as
// day numbers, the CPF as a number) come in alike.
TEST_F(ImportacaoTest, TheThreeFormatsBringTheSameMembers)
{
    const struct
    {
        const char *arquivo;
        QByteArray dados;
        const char *formato;
    } casos[] = {{"membros.csv", csvLatin1De(tresMembros), "CSV"},
                 {"membros.ods", odsDe(tresMembros), "ODS"},
                 {"membros.xlsx", xlsxDe({{QStringLiteral("Membros"), tresMembros}}), "XLSX"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.arquivo);
        const planilha::Tabela t = planilha::ler(QLatin1String(c.arquivo), c.dados);
        EXPECT_EQ(t.formato, QLatin1String(c.formato));
        // Only the header and three data rows count; the .ods's trailing empty rows must not be
        // rows.
        ASSERT_EQ(t.linhas.size(), 4) << "trailing empty rows are not rows";
        if (t.formato == QLatin1String("CSV")) {
            // The Latin-1 bytes are expected to be reported as Windows-1252.
            EXPECT_EQ(t.codificacao, QStringLiteral("Windows-1252"));
            EXPECT_EQ(t.separador, QChar(u';'));
        }
        // No saved mapping is passed, so the mapping comes from the titles alone.
        const importacao::Previa p = importacao::previa(church, t, importacao::propor(t));
        ASSERT_EQ(p.linhas.size(), 3);
        const importacao::Linha &joao = p.linhas[0];
        EXPECT_TRUE(joao.erros.isEmpty()) << joao.erros.join(u'\n').toStdString();
        // The number is the file's row, with the header as row 1, so the first person is row 2.
        EXPECT_EQ(joao.numero, 2);
        EXPECT_EQ(joao.valor.value(QStringLiteral("nomec")).toString(), QString::fromUtf8("JOÃO DA CONCEIÇÃO"));
        EXPECT_EQ(joao.valor.value(QStringLiteral("dt_nasc")).toDate(), QDate(1980, 5, 12));
        EXPECT_EQ(joao.valor.value(QStringLiteral("dt_chegada")).toDate(), QDate(2001, 2, 3));
        // The numeric CPF cell 52998224725 comes out dotted and dashed.
        EXPECT_EQ(joao.valor.value(QStringLiteral("cpf")).toString(), QStringLiteral("529.982.247-25"));
        EXPECT_EQ(joao.valor.value(QStringLiteral("sexo")).toString(), QStringLiteral("M"));
        // Marital status is mapped onto the register's list: "casado" becomes "CASADO(A)", and
        // Ângela's "Viúva" becomes "VIÚVO(A)" below.
        EXPECT_EQ(joao.valor.value(QStringLiteral("est_civil")).toString(), QStringLiteral("CASADO(A)"));
        // Phones are normalized to (DD)NNNNN-NNNN. Zé's "1133334444" becomes "(11)3333-4444".
        EXPECT_EQ(joao.valor.value(QStringLiteral("tel_cel")).toString(), QStringLiteral("(11)98765-4321"));
        EXPECT_EQ(joao.valor.value(QStringLiteral("end")).toString(), QStringLiteral("RUA DAS FLORES; 10"));
        EXPECT_EQ(joao.valor.value(QStringLiteral("situacao")).toString(), QStringLiteral("Ativo"));
        EXPECT_EQ(p.linhas[1].valor.value(QStringLiteral("est_civil")).toString(), QString::fromUtf8("VIÚVO(A)"));
        EXPECT_EQ(p.linhas[1].valor.value(QStringLiteral("nomec")).toString(), QString::fromUtf8("ÂNGELA MÜLLER"));
        EXPECT_EQ(p.linhas[2].valor.value(QStringLiteral("tel_cel")).toString(), QStringLiteral("(11)3333-4444"));
        // Zé's empty situation defaults to "Ativo".
        EXPECT_EQ(p.linhas[2].valor.value(QStringLiteral("situacao")).toString(), QStringLiteral("Ativo"));
    }
    // A single sheet named "M", so the sheet's name plays no part in the import.
    const importacao::Resultado r = importa(previaDe(QStringLiteral("membros.xlsx"), xlsxDe({{QStringLiteral("M"), tresMembros}})));
    EXPECT_EQ(r.importados, 3);
    // The date stored in the register reads back in ISO form.
    EXPECT_EQ(membro(QStringLiteral("dt_nasc"), QString::fromUtf8("ÂNGELA MÜLLER")), QStringLiteral("1955-12-31"));
    EXPECT_EQ(membro(QStringLiteral("cpf"), QString::fromUtf8("JOÃO DA CONCEIÇÃO")), QStringLiteral("529.982.247-25"));
    // The import is audited, with who did it as the server knows them.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'importacao' AND depois LIKE '%\"importados\": 3%'")), 1);
}

TEST(Planilha, SheetsDatesAndRefusals)
{
    // A workbook's chosen sheet.
    const QByteArray duas = xlsxDe({{QStringLiteral("Capa"), {{QStringLiteral("Lista da igreja")}}},
                                    {QStringLiteral("Membros"), {{QStringLiteral("Nome")}, {QStringLiteral("ANA")}}}});
    // With no sheet chosen, the first sheet ("Capa") is read, and it holds one row.
    planilha::Tabela t = planilha::ler(QStringLiteral("x.xlsx"), duas);
    EXPECT_EQ(t.abas, (QStringList{QStringLiteral("Capa"), QStringLiteral("Membros")}));
    EXPECT_EQ(t.linhas.size(), 1);
    // The first option, 1, picks the sheet by its zero-based position, here "Membros".
    t = planilha::ler(QStringLiteral("x.xlsx"), duas, {1, {}, {}});
    EXPECT_EQ(t.linhas, (QList<QStringList>{{QStringLiteral("Nome")}, {QStringLiteral("ANA")}}));

    const struct
    {
        const char *texto;
        QDate data;
    } datas[] = {{"12/05/1980", QDate(1980, 5, 12)},
                 {"1/2/03", QDate(2003, 2, 1)},
                 {"31/12/99", QDate(1999, 12, 31)}, // two digits: a past year
                 {"1980-05-12", QDate(1980, 5, 12)},
                 {"1980-05-12T00:00:00", QDate(1980, 5, 12)},
                 {"29353", QDate(1980, 5, 12)}, // a spreadsheet's day number
                 {"31/02/1980", QDate()},
                 {"ontem", QDate()},
                 {"12", QDate()}};
    for (const auto &d : datas)
        EXPECT_EQ(importacao::dataDe(QLatin1String(d.texto)), d.data) << d.texto;
    // The day numbers count a 29 February 1900 that never was.
    EXPECT_EQ(planilha::dataDeSerial(59), QDate(1900, 2, 28));
    // So serial 60 is skipped: 59 is 28 February and 61 is 1 March.
    EXPECT_EQ(planilha::dataDeSerial(61), QDate(1900, 3, 1));

    const struct
    {
        const char *arquivo;
        QByteArray dados;
        const char *erro;
    } ruins[] = {{"vazio.csv", "  \r\n", "O arquivo está vazio."},
                 {"velha.xls", "\xD0\xCF\x11\xE0 binário", "Planilhas .xls antigas não são lidas"},
                 {"quebrada.xlsx", "PK\x03\x04 não é um zip", "não é uma pasta de trabalho"},
                 {"quebrada.ods", "PK\x03\x04 não é um zip", "não é uma planilha OpenDocument"}};
    for (const auto &r : ruins)
        EXPECT_TRUE(planilha::ler(QLatin1String(r.arquivo), r.dados).erro.contains(QString::fromUtf8(r.erro)))
            << r.arquivo << ": " << planilha::ler(QLatin1String(r.arquivo), r.dados).erro.toStdString();
    // A file far larger than any list of members is not read at all.
    EXPECT_TRUE(planilha::ler(QStringLiteral("enorme.csv"), QByteArray(planilha::tamanhoMaximo + 1, 'a'))
                    .erro.startsWith(QString::fromUtf8("O arquivo tem mais de 64 MB")));
    // A workbook whose sheet is broken XML: refused with the reason.
    t = planilha::ler(QStringLiteral("b.xlsx"),
                      zipDe({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"M\" sheetId=\"1\"/></sheets></workbook>"},
                             {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ANA"}}));
    EXPECT_TRUE(t.erro.startsWith(QString::fromUtf8("A planilha está danificada"))) << t.erro.toStdString();
    const QByteArray ods = odsDe({{QStringLiteral("Nome")}, {QStringLiteral("<ANA>")}});
    planilha::Tabela o = planilha::ler(QStringLiteral("a.ods"), ods);
    // odsDe escapes "<ANA>" in the XML, and it must come back as literal text, not markup.
    EXPECT_EQ(o.linhas.value(1), QStringList{QStringLiteral("<ANA>")}) << "markup in a cell is text";
    // A quoted field may hold the line break a spreadsheet cell had.
    t = planilha::ler(QStringLiteral("a.csv"), "Nome;Endere\xE7o\r\n\"ANA\";\"RUA A\r\nFUNDOS\"\r\n");
    // The CRLF inside the quoted field becomes a single "\n" within the cell.
    EXPECT_EQ(t.linhas.value(1), (QStringList{QStringLiteral("ANA"), QStringLiteral("RUA A\nFUNDOS")}));
    EXPECT_EQ(t.linhas.value(0).value(1), QString::fromUtf8("Endereço"));
}

TEST(Importacao, MappingProposedFromTheTitles)
{
    const struct
    {
        const char *titulo;
        const char *campo;
    } casos[] = {{"NOME COMPLETO", "nomec"},   {"Data de nascimento", "dt_nasc"}, {"Dt. Nasc.", "dt_nasc"},
                 {"E-mail", "email"},          {"e-mail", "email"},               {"Telefone", "tel_cel"},
                 {"WhatsApp", "tel_cel"},      {"Órgão Expedidor", "expeditor"},  {"Tipo Sanguíneo", "sague"},
                 {"Escolaridade", "grau_escolar"}, {"Data de Batismo", "batismo"}, {"Situação", "situacao"},
                 {"PS_DT_NASCIMENTO", "dt_nasc"}, {"PS_MAIL", "email"},           {"Código", "chave"},
                 {"UF", "uf_end"},             {"Membro desde", "dt_chegada"},    {"Observações", nullptr}};
    for (const auto &c : casos) {
        planilha::Tabela t;
        // Each title sits in column 1, next to an "X" column, with one data row beneath.
        t.linhas << QStringList{QStringLiteral("X"), QString::fromUtf8(c.titulo)} << QStringList{QStringLiteral("X"), QStringLiteral("Y")};
        const importacao::Mapa m = importacao::propor(t);
        // QMap::key returns an empty string when nothing maps to column 1, which is what a nullptr
        // case expects.
        const QString campo = m.coluna.key(1);
        EXPECT_EQ(campo, c.campo ? QLatin1String(c.campo) : QString()) << c.titulo;
    }
    // A bank-like preamble before the header: the header is the row that names fields.
    planilha::Tabela t;
    // Two rows come before the real header: a title line and an empty row.
    t.linhas << QStringList{QStringLiteral("Igreja Central - lista de 2026")} << QStringList{}
             << QStringList{QStringLiteral("Nome"), QStringLiteral("CPF"), QStringLiteral("Nascimento")};
    // The zero-based index 2 is the row with Nome, CPF and Nascimento.
    EXPECT_EQ(importacao::propor(t).cabecalho, 2);
}

// Every problem a row can have is named, and keeps that row out.
TEST_F(ImportacaoTest, EachRowProblemIsReported)
{
    const struct
    {
        const char *titulo, *valor, *erro;
    } casos[] = {
        {"CPF", "529.982.247-24", "CPF: 529.982.247-24 tem dígitos verificadores errados"},
        {"CPF", "1234", "CPF: \"1234\" não tem os 11 dígitos de um CPF"},
        {"Nascimento", "31/02/1980", "Data Nasc.: \"31/02/1980\" não é uma data"},
        {"Nascimento", "01/01/2999", "Data Nasc.: 01/01/2999 ainda não chegou"},
        {"Cidade", "SÃO JOÃO DA ALIANÇA DO NORTE DE GOIÁS E ARREDORES", "Cidade: \"SÃO JOÃO DA ALIANÇA DO NORTE DE GOIÁS E ARREDORES\" tem 49 caracteres; cabem 45"},
        {"Nome", "", "Nome Completo: falta (obrigatório)"},
        {"Sexo", "talvez", "Sexo: \"talvez\" não é um valor da lista"},
        {"Estado Civil", "noivo", "Estado Civil: \"noivo\" não é um valor da lista"},
        {"CEP", "1234", "CEP: \"1234\" não tem os 8 dígitos de um CEP"},
        {"Celular", "98765", "Tel. Cel.: \"98765\" não é um telefone com DDD"},
        {"UF", "São Paulo", "UF: \"São Paulo\" não é a sigla de um estado"},
        {"E-mail", "ana.gmail.com", "e-mail: \"ana.gmail.com\" não é um e-mail"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.titulo);
        planilha::Tabela t;
        // For the Nome case, the header has only Nome and the data row has an empty name plus a
        // stray "x". That keeps the row from being blank, so the missing name is what gets
        // reported.
        const bool nome = QLatin1String(c.titulo) == QLatin1String("Nome");
        t.linhas << (nome ? QStringList{QStringLiteral("Nome")} : QStringList{QStringLiteral("Nome"), QString::fromUtf8(c.titulo)});
        t.linhas << (nome ? QStringList{QString(), QStringLiteral("x")} : QStringList{QStringLiteral("ANA"), QString::fromUtf8(c.valor)});
        const importacao::Previa p = importacao::previa(church, t, importacao::propor(t));
        ASSERT_EQ(p.linhas.size(), 1);
        EXPECT_EQ(p.linhas[0].erros, QStringList{QString::fromUtf8(c.erro)});
        // Any error makes the row non-importable, whatever its decision.
        EXPECT_FALSE(p.linhas[0].importavel());
        const importacao::Resultado r = importa(p);
        EXPECT_EQ(r.importados, 0);
        ASSERT_EQ(r.puladas.size(), 1);
        // The skipped row is reported by its file number, where the header is row 1.
        EXPECT_EQ(r.puladas[0].linha, 2);
        EXPECT_EQ(r.puladas[0].motivo, QString::fromUtf8(c.erro));
    }
    // After all the cases, no ANA was written.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'ANA'")), 0);
}

// The same person twice in the file, or already in the register: shown with
// who it repeats, left out unless the screen says otherwise; "update" fills
// only what the register has empty.
TEST_F(ImportacaoTest, RepeatedPeopleAreFoundAndDecidedOn)
{
    // Maria has no CPF but has an e-mail. Pedro has a CPF but no e-mail. The tests expect them as
    // members nº 2 and nº 3.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, cpf, email, situacao) VALUES "
                                  "('MARIA DE SOUZA', '1970-01-02', NULL, 'maria@igreja.org', 'Ativo'), "
                                  "('PEDRO ALVES', '1960-03-04', '111.444.777-35', NULL, 'Ativo')"));
    // Pedro Alves Filho shares Pedro's CPF without the punctuation. The two Lucas rows share a
    // CPF. The Lúcia rows differ only in accent, case and date format.
    const Linhas linhas = {
        {QStringLiteral("Nome"), QStringLiteral("Nascimento"), QStringLiteral("CPF"), QStringLiteral("E-mail"), QStringLiteral("Celular")},
        {QStringLiteral("Maria de Souza"), QStringLiteral("02/01/1970"), QString(), QStringLiteral("outra@x.com"), QStringLiteral("11987654321")},
        {QStringLiteral("Pedro Alves Filho"), QStringLiteral("04/03/1990"), QStringLiteral("11144477735"), QStringLiteral("pedro@x.com"), QString()},
        {QStringLiteral("Lucas Lima"), QStringLiteral("05/05/2005"), cpf(123456789), QString(), QString()},
        {QStringLiteral("LUCAS LIMA"), QStringLiteral("06/06/2006"), cpf(123456789), QString(), QString()},
        {QStringLiteral("Lúcia Reis"), QStringLiteral("07/07/1977"), QString(), QString(), QString()},
        {QStringLiteral("LUCIA REIS"), QStringLiteral("1977-07-07"), QString(), QString(), QString()},
    };
    importacao::Previa p = previaDe(QStringLiteral("m.csv"), csvLatin1De(linhas));
    ASSERT_EQ(p.linhas.size(), 6);
    const struct
    {
        // File rows are numbered with the header as 1, so index 2 (Lucas Lima) is "linha 4" and
        // index 4 is "linha 6". The later duplicate names the earlier one.
        int repeteLinha, repeteMembro;
        const char *motivo;
    } esperado[] = {{0, 2, "mesmo nome e nascimento do membro nº 2"},
                    {0, 3, "mesmo CPF do membro nº 3"},
                    {0, 0, ""},
                    {4, 0, "mesmo CPF da linha 4"},
                    {0, 0, ""},
                    {6, 0, "mesmo nome e nascimento da linha 6"}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.linhas[i].repeteLinha, esperado[i].repeteLinha);
        EXPECT_EQ(p.linhas[i].repeteMembro, esperado[i].repeteMembro);
        EXPECT_EQ(p.linhas[i].motivoRepeticao, QString::fromUtf8(esperado[i].motivo));
        // A row that repeats a file row or a member defaults to Pular (skip), and every other row
        // to Importar (import).
        EXPECT_EQ(p.linhas[i].decisao, esperado[i].repeteLinha || esperado[i].repeteMembro ? Decisao::Pular : Decisao::Importar);
    }
    EXPECT_EQ(p.linhas[0].membroExistente, QStringLiteral("nº 2: MARIA DE SOUZA, nasc. 02/01/1970"));
    // Four rows repeat: two against the register and two within the file.
    EXPECT_EQ(p.repetidas(), 4);

    p.linhas[0].decisao = Decisao::AtualizarVazios; // Maria: her phone was missing
    p.linhas[5].decisao = Decisao::Importar;         // two Lúcias after all
    const importacao::Resultado r = importa(p);
    // Lucas, Lúcia and LUCIA REIS are imported, and Maria is updated. Pedro Alves Filho and the
    // second Lucas are skipped.
    EXPECT_EQ(r.importados, 3);
    EXPECT_EQ(r.atualizados, 1);
    EXPECT_EQ(r.puladas.size(), 2);
    EXPECT_EQ(membro(QStringLiteral("email"), QStringLiteral("MARIA DE SOUZA")), QStringLiteral("maria@igreja.org"));
    EXPECT_EQ(membro(QStringLiteral("tel_cel"), QStringLiteral("MARIA DE SOUZA")), QStringLiteral("(11)98765-4321"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'MARIA DE SOUZA'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'LÚCIA REIS' OR nomec = 'LUCIA REIS'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec LIKE 'PEDRO%'")), 1);

    // The same file again: everyone is now in the register.
    p = previaDe(QStringLiteral("m.csv"), csvLatin1De(linhas));
    // Each row now repeats either a member or a row earlier in the file, so nothing defaults to
    // Importar.
    EXPECT_EQ(p.contagem(Decisao::Importar), 0);
}

// A failure at row 900 of 1 000 leaves the register as it was.
TEST_F(ImportacaoTest, AllOrNothing)
{
    Linhas linhas = {{QStringLiteral("Nome"), QStringLiteral("CPF"), QStringLiteral("Nascimento")}};
    for (int i = 1; i <= 1000; ++i)
        linhas << QList<Celula>{QStringLiteral("MEMBRO %1").arg(i, 4, 10, QLatin1Char('0')), cpf(200000000 + i), QDate(1950, 1, 1).addDays(i)};
    const importacao::Previa p = previaDe(QStringLiteral("mil.xlsx"), xlsxDe({{QStringLiteral("M"), linhas}}));
    ASSERT_EQ(p.contagem(Decisao::Importar), 1000);
    const int antes = count(QStringLiteral("SELECT COUNT(*) FROM membros"));
    // The trigger is created with the admin account and makes the 900th insert fail with a
    // signalled error.
    asAdmin(QStringLiteral("CREATE TRIGGER falha_900 BEFORE INSERT ON membros FOR EACH ROW "
                           "IF NEW.nomec = 'MEMBRO 0900' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'disco cheio'; END IF"));
    // The error surfaces as db::DbError.
    EXPECT_THROW(importa(p), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros")), antes);
    // No import record is kept either, so the failed run leaves no trace.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM importacao")), 0);
    asAdmin(QStringLiteral("DROP TRIGGER falha_900"));
    // The same preview, with the trigger gone, imports all 1000 rows.
    EXPECT_EQ(importa(p).importados, 1000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros")), antes + 1000);
}

// The earlier system's records, offered as a source with their columns mapped.
TEST_F(ImportacaoTest, TheEarlierSystemsRecords)
{
    // Before the insert below, reading pessoa yields an error.
    EXPECT_FALSE(importacao::tabelaPessoa(church).erro.isEmpty());
    asAdmin(QStringLiteral(
        "INSERT INTO pessoa (PS_NOME, PS_LOGRADOURO, PS_CEP, PS_DDD, PS_TELEFONE, PS_CPF, PS_CI, PS_EXPEDICAO, PS_SEXO, "
        "PS_TIPO_SANGUE, PS_MAIL, PS_DT_NASCIMENTO, PS_ESTADO_CIVIL, PS_GRAU_INSTRUCAO, PS_SITUACAO) VALUES "
        "('Raimundo Nonato', 'Av. Brasil 100', '01001000', '11', '98888-7777', '52998224725', '12.345.678-9', 'SSP/SP', "
        "'Masculino', 'O+', 'Raimundo@Email.com', '1948-10-20 00:00:00', 'Casado', 'Superior Completo', 'Ativo'), "
        "('Sem Data', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'F', NULL, NULL, NULL, NULL, NULL, 'Inativo')"));
    const planilha::Tabela t = importacao::tabelaPessoa(church);
    EXPECT_EQ(t.erro, QString());
    const importacao::Mapa m = importacao::propor(t);
    EXPECT_EQ(m.coluna.size(), 14) << "every column of pessoa has its field";
    const importacao::Previa p = importacao::previa(church, t, m);
    ASSERT_EQ(p.linhas.size(), 2);
    EXPECT_TRUE(p.linhas[0].erros.isEmpty()) << p.linhas[0].erros.join(u'\n').toStdString();
    // The source is "pessoa". The mapping text is built from the titles, so it can be saved for
    // the next time.
    const importacao::Resultado r = importacao::importa(church, p, {QStringLiteral("pessoa"), QString(), m.texto(importacao::titulos(t, m))});
    EXPECT_EQ(r.importados, 2);
    const db::Result row = church.query(QStringLiteral(
        "SELECT end, cep, tel_cel, cpf, rg, expeditor, sexo, sague, email, dt_nasc, est_civil, grau_escolar, situacao "
        "FROM membros WHERE nomec = 'RAIMUNDO NONATO'"));
    ASSERT_EQ(row.rows.size(), 1u);
    QStringList v;
    for (const QVariant &x : row.rows[0])
        v << x.toString();
    // PS_DDD and PS_TELEFONE end up together in tel_cel. The CEP gains its hyphen, the e-mail is
    // lower-cased and the datetime keeps only its date.
    EXPECT_EQ(v, (QStringList{QStringLiteral("AV. BRASIL 100"), QStringLiteral("01001-000"), QStringLiteral("(11)98888-7777"),
                              QStringLiteral("529.982.247-25"), QStringLiteral("12.345.678-9"), QStringLiteral("SSP/SP"),
                              QStringLiteral("M"), QStringLiteral("O+"), QStringLiteral("raimundo@email.com"),
                              QStringLiteral("1948-10-20"), QStringLiteral("CASADO(A)"), QStringLiteral("SUPERIOR COMPLETO"),
                              QStringLiteral("Ativo")}));
    // The mapping is saved under source "pessoa", with "nomec=ps nome" among its entries.
    EXPECT_EQ(importacao::mapaGuardado(church, QStringLiteral("pessoa")).contains(QStringLiteral("nomec=ps nome")), true);
}

// A title the words do not know, mapped by hand once, is known the next time.
TEST_F(ImportacaoTest, TheChurchsLastMappingIsKept)
{
    planilha::Tabela t;
    t.linhas << QStringList{QStringLiteral("Nome"), QStringLiteral("Fone p/ recado")} << QStringList{QStringLiteral("ANA"), QStringLiteral("11 3333-4444")};
    importacao::Mapa m = importacao::propor(t);
    // -1 means no column is mapped to tel_res, because the title "Fone p/ recado" is not
    // recognized.
    EXPECT_EQ(m.de(QStringLiteral("tel_res")), -1);
    m.coluna.insert(QStringLiteral("tel_res"), 1);
    // Importing with a mapping text is what saves it for source "arquivo".
    importacao::importa(church, importacao::previa(church, t, m), {QStringLiteral("arquivo"), QStringLiteral("a.csv"), m.texto(importacao::titulos(t, m))});
    planilha::Tabela outra;
    outra.linhas << QStringList{QStringLiteral("FONE P/ RECADO"), QStringLiteral("Nome")};
    // The new file has its columns swapped and the title upper-cased, and the saved mapping still
    // finds it.
    const importacao::Mapa depois = importacao::propor(outra, importacao::mapaGuardado(church, QStringLiteral("arquivo")));
    EXPECT_EQ(depois.de(QStringLiteral("tel_res")), 0);
    EXPECT_EQ(depois.de(QStringLiteral("nomec")), 1);
}

// Photos from a folder, named by CPF or by the file's own key, by the
// register's rules for photos.
TEST_F(ImportacaoTest, PhotosByCpfOrKey)
{
    QTemporaryDir pasta;
    const auto grava = [&](const QString &nome, const QByteArray &bytes) {
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QImage pequena(40, 50, QImage::Format_RGB32);
    pequena.fill(Qt::blue);
    // The file is named by the formatted CPF, while the row for X9 holds the CPF as a number.
    grava(QStringLiteral("529.982.247-25.png"), testsupport::pngOf(pequena));
    // The lower-case key and upper-case extension still match the row whose key is A17.
    grava(QStringLiteral("a17.PNG"), testsupport::pngOf(pequena));
    // A 400×400 noisy image is expected to exceed the 100KB limit that its refusal names.
    grava(QStringLiteral("B2.png"), testsupport::pngOf(testsupport::noisyImage(400, 400)));
    grava(QStringLiteral("C3.jpg"), "não é uma foto");
    const Linhas linhas = {{QStringLiteral("Matrícula"), QStringLiteral("Nome"), QStringLiteral("CPF")},
                           {QStringLiteral("X9"), QStringLiteral("Com CPF"), 52998224725.0},
                           {QStringLiteral("A17"), QStringLiteral("Com chave"), QString()},
                           {QStringLiteral("B2"), QStringLiteral("Foto grande"), QString()},
                           {QStringLiteral("C3"), QStringLiteral("Sem foto"), QString()}};
    const importacao::Resultado r = importa(previaDe(QStringLiteral("f.xlsx"), xlsxDe({{QStringLiteral("M"), linhas}})), pasta.path());
    // All four people come in even when their photo is refused or missing. Only two photos are
    // stored.
    EXPECT_EQ(r.importados, 4);
    EXPECT_EQ(r.fotos, 2);
    EXPECT_EQ(r.fotosRecusadas, (QStringList{QStringLiteral("B2.png: o arquivo não pode ser maior que 100KB"),
                                             QString::fromUtf8("C3.jpg: não é uma imagem")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE foto IS NOT NULL AND nomec IN ('COM CPF', 'COM CHAVE')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE foto IS NOT NULL")), 2);
}

// The register written out and read back: CSV (';', BOM, dd/mm/aaaa) and
// .xlsx (real dates); an erased member is not written; a criterion limits it.
TEST_F(ImportacaoTest, ExportReadsBack)
{
    // João's address holds both a double quote and the ';' separator.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, cpf, end, tel_cel, sexo, est_civil, situacao) VALUES "
                                  "('JOÃO DA CONCEIÇÃO', '1980-05-12', '529.982.247-25', 'RUA \"A\"; 10', '(11)98765-4321', 'M', "
                                  "'CASADO(A)', 'Ativo'), ('ANA', NULL, NULL, NULL, NULL, 'F', NULL, 'Inativo')"));
    // A member with anonimizado set must not be exported.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, anonimizado) VALUES ('MEMBRO ANONIMIZADO', NOW())"));
    const int joao = church.query(QStringLiteral("SELECT cod_mem FROM membros WHERE nomec LIKE 'JO%'")).rows[0][0].toInt();
    // A baptism in historico is expected to come back as the batismo field.
    church.execute(QStringLiteral("INSERT INTO historico (cod_mem, data, situacao) VALUES (:m, '1995-06-07', 'BATISMO')"),
                   {{QStringLiteral("m"), joao}});
    QTemporaryDir dir;
    for (const char *nome : {"membros.csv", "membros.xlsx"}) {
        SCOPED_TRACE(nome);
        const QString arquivo = dir.filePath(QLatin1String(nome));
        QString erro;
        const bool ehCsv = QLatin1String(nome).endsWith(QLatin1String("csv"));
        const int n = ehCsv ? exportacao::csv(church, arquivo, {}, &erro) : exportacao::xlsx(church, arquivo, {}, &erro);
        EXPECT_EQ(erro, QString());
        // The count covers the fixture's own member plus João and ANA.
        EXPECT_EQ(n, 3) << "INICIAL TESTE, JOÃO and ANA; not the erased one";
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray dados = f.readAll();
        if (ehCsv) {
            // The file starts with the UTF-8 BOM, then a header whose "Código" is UTF-8.
            EXPECT_TRUE(dados.startsWith("\xEF\xBB\xBF" "C\xC3\xB3" "digo;Nome Completo;Data Nasc.;"));
            EXPECT_TRUE(dados.contains("12/05/1980"));
            // The field is quoted and its inner quotes are doubled.
            EXPECT_TRUE(dados.contains("\"RUA \"\"A\"\"; 10\""));
        }
        const planilha::Tabela t = planilha::ler(arquivo, dados);
        ASSERT_EQ(t.linhas.size(), 4);
        const importacao::Mapa m = importacao::propor(t);
        // Every exported title maps back to an import field, so export and import agree on titles.
        EXPECT_EQ(m.coluna.size(), importacao::campos().size()) << "every title is the import's own";
        const importacao::Previa p = importacao::previa(church, t, m);
        const auto it = std::find_if(p.linhas.cbegin(), p.linhas.cend(), [](const importacao::Linha &l) {
            return l.valor.value(QStringLiteral("nomec")).toString().startsWith(QLatin1String("JO"));
        });
        ASSERT_NE(it, p.linhas.cend());
        EXPECT_TRUE(it->erros.isEmpty()) << it->erros.join(u'\n').toStdString();
        EXPECT_EQ(it->valor.value(QStringLiteral("dt_nasc")).toDate(), QDate(1980, 5, 12));
        EXPECT_EQ(it->valor.value(QStringLiteral("batismo")).toDate(), QDate(1995, 6, 7));
        EXPECT_EQ(it->valor.value(QStringLiteral("end")).toString(), QStringLiteral("RUA \"A\"; 10"));
        EXPECT_EQ(it->valor.value(QStringLiteral("cpf")).toString(), QStringLiteral("529.982.247-25"));
        EXPECT_EQ(it->valor.value(QStringLiteral("chave")).toString(), QString::number(joao));
        // The exported row repeats João, found through his CPF.
        EXPECT_EQ(it->repeteMembro, joao) << "the same person, found by the CPF";
        if (!ehCsv) {
            // The +1 skips the header row. Column 2 is the birth date, and the workbook holds it
            // as day number 29353, not as text.
            EXPECT_EQ(t.linhas[1 + int(it - p.linhas.cbegin())].value(2), QStringLiteral("29353")) << "a real date in the workbook";
        }
    }
    // Only the members a criterion of the member reports picks.
    QString erro;
    // The criterion is SQL with a bound :s, and only ANA is female.
    EXPECT_EQ(exportacao::csv(church, dir.filePath(QStringLiteral("f.csv")), {QStringLiteral("sexo = :s"), {{QStringLiteral("s"), QStringLiteral("F")}}}, &erro), 1);
    // An unwritable path returns 0 and sets `erro`.
    EXPECT_EQ(exportacao::csv(church, QStringLiteral("/nao/existe/f.csv"), {}, &erro), 0);
    EXPECT_FALSE(erro.isEmpty());
}
