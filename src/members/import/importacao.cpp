/*
 * Brings members in from a spreadsheet, or from the pessoa table through tabelaPessoa, in steps
 * that run in order. propor finds the header row and matches its titles to fields, preferring
 * pairs saved by the last import of the same origin. previa reads each row under that Mapa,
 * normalising and checking values and flagging repeats of earlier rows or existing members.
 * importa writes the importable rows in one transaction, attaches photos from a folder and records
 * the batch with its Mapa text. campos is the field list all of these walk.
 */
#include "members/import/importacao.h"

#include "app/texto.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "ui/pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace importacao {

namespace {

// One register column and every title, already normalised, that propor accepts for it.
struct Palavras
{
    const char *coluna;
    std::initializer_list<const char *> titulos; // normalised, whole titles
};

// The titles people and other programs give each field.
const Palavras palavras[] = {
    {"nomec", {"nome", "nome completo", "membro", "nome do membro", "ps nome", "nome membro"}},
    {"dt_nasc", {"nascimento", "data de nascimento", "data nascimento", "dt nasc", "dt nascimento", "nasc",
                 "data nasc", "ps dt nascimento", "aniversario"}},
    {"sexo", {"sexo", "genero", "ps sexo"}},
    {"est_civil", {"estado civil", "est civil", "ps estado civil"}},
    {"cpf", {"cpf", "ps cpf", "n cpf", "numero cpf"}},
    {"rg", {"rg", "identidade", "carteira de identidade", "ci", "ps ci", "documento de identidade"}},
    {"expeditor", {"orgao expedidor", "expedidor", "orgao emissor", "emissor", "ps expedicao", "expedicao"}},
    {"end", {"endereco", "logradouro", "rua", "ps logradouro"}},
    {"num_end", {"numero", "n", "no", "num"}},
    {"bairro", {"bairro"}},
    {"cidade", {"cidade", "municipio"}},
    {"uf_end", {"uf", "estado", "estado uf"}},
    {"cep", {"cep", "ps cep", "codigo postal"}},
    {"ref_end", {"referencia", "ponto de referencia", "complemento"}},
    {"tel_res", {"telefone residencial", "tel residencial", "fone residencial", "tel res"}},
    {"tel_cel", {"celular", "telefone", "tel cel", "fone", "telefone celular", "whatsapp", "ps telefone", "tel"}},
    {"tel_cel2", {"celular 2", "telefone 2", "segundo celular", "outro telefone", "tel cel 2"}},
    {"email", {"email", "e mail", "ps mail", "correio eletronico"}},
    {"profissao", {"profissao", "ocupacao"}},
    {"grau_escolar", {"escolaridade", "grau escolar", "grau de instrucao", "instrucao", "ps grau instrucao"}},
    {"sague", {"tipo sanguineo", "sangue", "t sangue", "ps tipo sangue", "tipo de sangue"}},
    {"cidade_nasc", {"naturalidade", "cidade de nascimento", "cidade natal"}},
    {"uf_nasc", {"uf de nascimento", "uf nasc", "uf natal"}},
    {"religiao_ant", {"religiao anterior", "igreja anterior"}},
    {"empresa", {"empresa", "empregador"}},
    {"cargo", {"cargo", "funcao"}},
    {"tel_empresa", {"telefone comercial", "tel empresa", "telefone da empresa"}},
    {"dt_chegada", {"membro desde", "data de chegada", "chegada", "admissao", "data de admissao", "recepcao",
                    "data de recepcao", "dt chegada", "membresia"}},
    {"batismo", {"batismo", "data de batismo", "batizado em", "dt batismo"}},
    {"situacao", {"situacao", "status", "ps situacao"}},
    {"dt_saida", {"saida", "data de saida", "dt saida", "desligamento"}},
    {"chave", {"codigo", "cod", "id", "matricula", "chave"}},
};

// Fills each '#' of forma with the next character of d and copies every other character. For
// example, 12345678 with #####-### gives 12345-678. d must hold at least as many characters as
// forma has '#'.
QString mascara(const QString &d, const QString &forma)
{
    QString out;
    qsizetype i = 0;
    for (const QChar c : forma)
        out += c == u'#' ? d.at(i++) : c;
    return out;
}

// A value of one of the register's lists, from what people write for it.
QString daLista(Tipo tipo, const QString &valor)
{
    // Matching is done on the normalised text. An unmatched value returns an empty string, and
    // previa reports that as not in the list.
    const QString n = texto::normaliza(valor);
    if (n.isEmpty())
        return {};
    switch (tipo) {
    // Sexo accepts only whole words; the other lists match by prefix.
    case Tipo::Sexo:
        if (n == QLatin1String("m") || n == QLatin1String("masculino") || n == QLatin1String("masc") || n == QLatin1String("h")
            || n == QLatin1String("homem"))
            return QStringLiteral("M");
        if (n == QLatin1String("f") || n == QLatin1String("feminino") || n == QLatin1String("fem")
            || n == QLatin1String("mulher"))
            return QStringLiteral("F");
        return {};
    case Tipo::EstadoCivil: {
        static const struct
        {
            const char *raiz, *valor;
        } ec[] = {{"amigad", "AMIGADO(A)"}, {"uniao", "AMIGADO(A)"}, {"casad", "CASADO(A)"},
                  {"divorciad", "DIVORCIADO(A)"}, {"separad", "SEPARADO(A)"}, {"solteir", "SOLTEIRO(A)"},
                  {"viuv", "VIÚVO(A)"}};
        // Roots are tried in array order and the first one that starts the text wins. For example,
        // casada matches casad and gives CASADO(A), and uniao estavel gives AMIGADO(A).
        for (const auto &e : ec)
            if (n.startsWith(QLatin1String(e.raiz)))
                return QString::fromUtf8(e.valor);
        return {};
    }
    case Tipo::GrauEscolar: {
        static const struct
        {
            const char *raiz, *valor;
        } ge[] = {{"alfabetizad", "ALFABETIZADO(A)"}, {"ensino fundamental", "ENSINO FUNDAMENTAL"},
                  {"fundamental", "ENSINO FUNDAMENTAL"}, {"1 grau", "ENSINO FUNDAMENTAL"},
                  {"ensino medio", "ENSINO MÉDIO"}, {"medio", "ENSINO MÉDIO"}, {"2 grau", "ENSINO MÉDIO"},
                  {"pos grad latu", "PÓS-GRAD. LATU SENSU"}, {"pos graduacao lato", "PÓS-GRAD. LATU SENSU"},
                  {"especializacao", "PÓS-GRAD. LATU SENSU"}, {"mba", "PÓS-GRAD. LATU SENSU"},
                  {"pos grad strictu", "PÓS-GRAD. STRICTU SENSU"}, {"pos graduacao stricto", "PÓS-GRAD. STRICTU SENSU"},
                  {"mestrado", "PÓS-GRAD. STRICTU SENSU"}, {"doutorado", "PÓS-GRAD. STRICTU SENSU"},
                  {"superior", "SUPERIOR COMPLETO"}, {"graduacao", "SUPERIOR COMPLETO"}};
        // For example, medio completo and 2 grau both give ENSINO MÉDIO, and mestrado gives
        // PÓS-GRAD. STRICTU SENSU. Plain pos graduacao, with neither lato nor stricto, matches no
        // root and is refused.
        for (const auto &e : ge)
            if (n.startsWith(QLatin1String(e.raiz)))
                return QString::fromUtf8(e.valor);
        return {};
    }
    case Tipo::Situacao: {
        static const char *const sit[] = {"Ativo", "Inativo", "Transferido", "Visitante"};
        // Each list value matches by its first five normalised characters: transferida gives
        // Transferido and inativa gives Inativo. The value returned is spelled as in sit.
        for (const char *s : sit)
            if (n.startsWith(texto::normaliza(QLatin1String(s)).left(5)))
                return QLatin1String(s);
        if (n == QLatin1String("a") || n == QLatin1String("membro") || n == QLatin1String("comungante"))
            return QStringLiteral("Ativo");
        return {};
    }
    default:
        return {};
    }
}

// The same-person key built the same way for register members and sheet rows: the normalised name,
// '|', and the ISO birth date. Callers build it only when the date is valid.
QString chaveDoNome(const QString &nome, const QDate &nascimento)
{
    return texto::normaliza(nome) + QLatin1Char('|') + nascimento.toString(Qt::ISODate);
}

// The columns of membros the import writes, in this order.
QStringList colunasDoRegistro()
{
    // batismo goes to historico and chave only names photos, so neither is a membros column. The
    // rest keep campos order.
    QStringList out;
    for (const Campo &c : campos())
        if (c.coluna != QLatin1String("batismo") && c.coluna != QLatin1String("chave"))
            out << c.coluna;
    return out;
}

// Backquotes a column name for the MySQL-style statements built in importa.
QString identificador(const QString &coluna)
{
    return QLatin1Char('`') + coluna + QLatin1Char('`');
}

} // namespace

const QList<Campo> &campos()
{
    // The fields in the order the export writes them and previa checks them. tamanho is checked
    // only for Texto, Minusculas and Telefone fields and is 0 where no length applies. The last
    // flag is set only for nomec.
    static const QList<Campo> lista = {
        {QStringLiteral("nomec"), QStringLiteral("Nome Completo"), Tipo::Texto, 45, true},
        {QStringLiteral("dt_nasc"), QStringLiteral("Data Nasc."), Tipo::Data, 0, false},
        {QStringLiteral("sexo"), QStringLiteral("Sexo"), Tipo::Sexo, 1, false},
        {QStringLiteral("est_civil"), QStringLiteral("Estado Civil"), Tipo::EstadoCivil, 45, false},
        {QStringLiteral("cpf"), QStringLiteral("CPF"), Tipo::Cpf, 14, false},
        {QStringLiteral("rg"), QStringLiteral("RG"), Tipo::Texto, 45, false},
        {QStringLiteral("expeditor"), QStringLiteral("Órgão Expedidor"), Tipo::Texto, 45, false},
        {QStringLiteral("end"), QStringLiteral("Endereço"), Tipo::Texto, 60, false},
        {QStringLiteral("num_end"), QStringLiteral("Número"), Tipo::Inteiro, 0, false},
        {QStringLiteral("bairro"), QStringLiteral("Bairro"), Tipo::Texto, 45, false},
        {QStringLiteral("cidade"), QStringLiteral("Cidade"), Tipo::Texto, 45, false},
        {QStringLiteral("uf_end"), QStringLiteral("UF"), Tipo::Uf, 2, false},
        {QStringLiteral("cep"), QStringLiteral("CEP"), Tipo::Cep, 10, false},
        {QStringLiteral("ref_end"), QStringLiteral("Referência"), Tipo::Texto, 45, false},
        {QStringLiteral("tel_res"), QStringLiteral("Tel. Res."), Tipo::Telefone, 14, false},
        {QStringLiteral("tel_cel"), QStringLiteral("Tel. Cel."), Tipo::Telefone, 16, false},
        {QStringLiteral("tel_cel2"), QStringLiteral("Tel. Cel. 2"), Tipo::Telefone, 16, false},
        {QStringLiteral("email"), QStringLiteral("e-mail"), Tipo::Minusculas, 50, false},
        {QStringLiteral("profissao"), QStringLiteral("Profissão"), Tipo::Texto, 45, false},
        {QStringLiteral("grau_escolar"), QStringLiteral("Grau Escolar"), Tipo::GrauEscolar, 45, false},
        {QStringLiteral("sague"), QStringLiteral("T. Sangue"), Tipo::Texto, 3, false},
        {QStringLiteral("cidade_nasc"), QStringLiteral("Naturalidade"), Tipo::Texto, 45, false},
        {QStringLiteral("uf_nasc"), QStringLiteral("UF Nasc."), Tipo::Uf, 2, false},
        {QStringLiteral("religiao_ant"), QStringLiteral("Religião Anterior"), Tipo::Texto, 45, false},
        {QStringLiteral("empresa"), QStringLiteral("Empresa"), Tipo::Texto, 45, false},
        {QStringLiteral("cargo"), QStringLiteral("Cargo"), Tipo::Texto, 45, false},
        {QStringLiteral("tel_empresa"), QStringLiteral("Tel. Empresa"), Tipo::Telefone, 16, false},
        {QStringLiteral("dt_chegada"), QStringLiteral("Dt. Chegada"), Tipo::Data, 0, false},
        {QStringLiteral("batismo"), QStringLiteral("Batismo"), Tipo::Data, 0, false},
        {QStringLiteral("situacao"), QStringLiteral("Situação"), Tipo::Situacao, 45, false},
        {QStringLiteral("dt_saida"), QStringLiteral("Dt. Saída"), Tipo::Data, 0, false},
        {QStringLiteral("chave"), QStringLiteral("Código no arquivo (nome das fotos)"), Tipo::Chave, 0, false},
    };
    return lista;
}

// Linear search by column name. It returns nullptr for a name not in campos, which is how propor
// drops saved pairs for unknown fields.
const Campo *campo(const QString &coluna)
{
    for (const Campo &c : campos())
        if (c.coluna == coluna)
            return &c;
    return nullptr;
}

// Writes the mapping as field=normalised-title pairs joined by '|', in campos order, e.g.
// nomec=nome|cpf=cpf. Unmapped fields, fields pointing past the titles and fields on an empty
// title are left out. propor reads this format back.
QString Mapa::texto(const QStringList &titulos) const
{
    QStringList partes;
    for (const Campo &c : campos())
        if (const int k = de(c.coluna); k >= 0 && k < titulos.size() && !titulos[k].isEmpty())
            partes << c.coluna + QLatin1Char('=') + texto::normaliza(titulos[k]);
    return partes.join(QLatin1Char('|'));
}

// Returns the header row's titles, or an empty list when cabecalho lies outside the table.
QStringList titulos(const planilha::Tabela &tabela, const Mapa &mapa)
{
    return tabela.linhas.value(mapa.cabecalho);
}

Mapa propor(const planilha::Tabela &tabela, const QString &guardado)
{
    QHash<QString, QString> doTitulo; // normalised title → field
    for (const Palavras &p : palavras)
        for (const char *t : p.titulos)
            doTitulo.insert(QLatin1String(t), QLatin1String(p.coluna));
    QHash<QString, QString> kept; // normalised title → field, as the church mapped them last
    // The pairs come from Mapa::texto of an earlier import. A pair without '=', with nothing
    // before it, or with a field campos does not know is ignored.
    for (const QString &par : guardado.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype igual = par.indexOf(QLatin1Char('='));
        if (igual > 0 && campo(par.left(igual)))
            kept.insert(par.mid(igual + 1), par.left(igual));
    }
    Mapa melhor;
    // Only the first ten rows are tried. Because the count must grow strictly, a tie keeps the
    // earlier row, and starting at -1 makes row 0 the answer even when nothing matches. The search
    // stops at the first row that names three or more fields. For example, a title in row 0 and
    // the header in row 1 gives row 1.
    int acertos = -1;
    // The header is the row, among the first ones, whose titles name the most fields.
    for (int i = 0; i < std::min<int>(10, int(tabela.linhas.size())); ++i) {
        Mapa m;
        m.cabecalho = i;
        const QStringList &t = tabela.linhas[i];
        for (int k = 0; k < t.size(); ++k) {
            const QString n = texto::normaliza(t[k]);
            // A saved pair for a title wins over the built-in words. So a sheet whose Telefone was
            // mapped to tel_res last time keeps that mapping instead of tel_cel.
            const QString f = kept.value(n, doTitulo.value(n));
            // Each field takes only the first column that names it; later columns with the same
            // title stay unmapped.
            if (!f.isEmpty() && m.de(f) < 0)
                m.coluna.insert(f, k);
        }
        if (m.coluna.size() > acertos) {
            acertos = int(m.coluna.size());
            melhor = m;
        }
        if (acertos >= 3)
            break;
    }
    return melhor;
}

// A bare number of 4 to 6 digits, with an optional decimal part after a point or comma, is read as
// a spreadsheet date serial. For example, 45000,5 is read as 45000.5. A bare year such as 1985
// also fits this pattern and is read as a serial. Anything else goes to texto::dataDe.
QDate dataDe(const QString &entrada)
{
    static const QRegularExpression serial(QStringLiteral("^\\d{4,6}(?:[.,]\\d+)?$"));
    const QString t = entrada.trimmed();
    if (serial.match(t).hasMatch())
        return planilha::dataDeSerial(QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    // Births and arrivals: a two-digit year is a past one, as the register reads it.
    return texto::dataDe(t, &db::pastYear);
}

// Counts only importable rows with that decision, so rows with errors never count toward any
// decision.
int Previa::contagem(Decisao d) const
{
    return int(std::count_if(linhas.cbegin(), linhas.cend(),
                             [d](const Linha &l) { return l.importavel() && l.decisao == d; }));
}

int Previa::comErros() const
{
    return int(std::count_if(linhas.cbegin(), linhas.cend(), [](const Linha &l) { return !l.importavel(); }));
}

// Counts every row that repeats, whether it is importable or not.
int Previa::repetidas() const
{
    return int(std::count_if(linhas.cbegin(), linhas.cend(),
                             [](const Linha &l) { return l.repeteLinha > 0 || l.repeteMembro > 0; }));
}

Previa previa(db::Connection &conn, const planilha::Tabela &tabela, const Mapa &mapa)
{
    Previa p;
    const QDate hoje = QDate::currentDate();
    // The register as it is, for telling who is there already.
    QHash<QString, int> porCpf, porNome;
    QHash<int, QString> descricao;
    // The whole register is read once for each preview, including members with anonimizado set.
    const db::Result reg = conn.query(QStringLiteral("SELECT cod_mem, nomec, dt_nasc, cpf FROM membros"));
    for (const db::Row &r : reg.rows) {
        const int cod = r[0].toInt();
        const QString cpf = texto::digitos(r[3].toString());
        // Only a full 11-digit CPF is indexed, and only a valid birth date gives a name key. When
        // two members share a key the later one replaces the earlier, since QHash::insert
        // overwrites.
        if (cpf.size() == 11)
            porCpf.insert(cpf, cod);
        if (r[2].toDate().isValid())
            porNome.insert(chaveDoNome(r[1].toString(), r[2].toDate()), cod);
        // The text shown for a repeated member, e.g. nº 12: <nome>, nasc. 03/05/1970, with the CPF
        // added when there is one.
        descricao.insert(cod, QStringLiteral("nº %1: %2%3%4")
                                  .arg(cod)
                                  .arg(r[1].toString(),
                                       r[2].isNull() ? QString() : QStringLiteral(", nasc. ") + r[2].toDate().toString(QStringLiteral("dd/MM/yyyy")),
                                       r[3].toString().isEmpty() ? QString() : QStringLiteral(", CPF ") + r[3].toString()));
    }
    // CPF and name keys of the importable rows read so far, each mapped to its sheet row number.
    QHash<QString, int> cpfNaPlanilha, nomeNaPlanilha;

    // Rows after the header are read. Fully blank rows are skipped, and numero is the sheet's own
    // 1-based row, so messages match what people see.
    for (int i = mapa.cabecalho + 1; i < tabela.linhas.size(); ++i) {
        const QStringList &celulas = tabela.linhas[i];
        if (std::all_of(celulas.cbegin(), celulas.cend(), [](const QString &c) { return c.trimmed().isEmpty(); }))
            continue;
        Linha l;
        l.numero = i + 1;
        for (const Campo &c : campos()) {
            const int k = mapa.de(c.coluna);
            if (k < 0)
                continue;
            // A blank cell leaves the field unset with no error, so nomec is the only field that
            // can be reported as missing.
            const QString bruto = celulas.value(k).trimmed();
            if (bruto.isEmpty())
                continue;
            // Every error starts with the field's label. That is how the Nome Completo check
            // further down knows an error was already given.
            const auto erro = [&](const QString &porque) {
                l.erros << QStringLiteral("%1: %2").arg(c.rotulo, porque);
            };
            switch (c.tipo) {
            case Tipo::Texto:
            case Tipo::Minusculas: {
                // Text is collapsed to single spaces and uppercased; e-mail is lowercased. The
                // length test runs on that result, so for instance an e-mail may hold at most 50
                // characters.
                const QString v = c.tipo == Tipo::Texto ? bruto.simplified().toUpper() : bruto.simplified().toLower();
                if (v.size() > c.tamanho)
                    erro(QStringLiteral("\"%1\" tem %2 caracteres; cabem %3").arg(v).arg(v.size()).arg(c.tamanho));
                else if (c.tipo == Tipo::Minusculas && !v.contains(QLatin1Char('@')))
                    erro(QStringLiteral("\"%1\" não é um e-mail").arg(v));
                else
                    l.valor.insert(c.coluna, v);
                break;
            }
            case Tipo::Data: {
                // A date must be valid, not after today and not before 1900.
                const QDate d = dataDe(bruto);
                if (!d.isValid())
                    erro(QStringLiteral("\"%1\" não é uma data").arg(bruto));
                else if (d > hoje)
                    erro(QStringLiteral("%1 ainda não chegou").arg(d.toString(QStringLiteral("dd/MM/yyyy"))));
                else if (d.year() < 1900)
                    erro(QStringLiteral("%1 é antes de 1900").arg(d.toString(QStringLiteral("dd/MM/yyyy"))));
                else
                    l.valor.insert(c.coluna, d);
                break;
            }
            case Tipo::Cpf: {
                // An all-digit entry of 10 digits such as 1234567890 becomes 01234567890, and 9
                // digits get two zeros. An entry with punctuation is never padded, because bruto
                // then differs from its digits.
                QString d = texto::digitos(bruto);
                // A CPF kept as a number lost its leading zeros.
                if (d.size() >= 9 && d.size() < 11 && bruto == d)
                    d = QString(11 - d.size(), u'0') + d;
                // texto::cpfValido tests the check digits. The value is stored masked, as 14
                // characters in ###.###.###-##.
                if (d.size() != 11)
                    erro(QStringLiteral("\"%1\" não tem os 11 dígitos de um CPF").arg(bruto));
                else if (!texto::cpfValido(d))
                    erro(QStringLiteral("%1 tem dígitos verificadores errados").arg(mascara(d, QStringLiteral("###.###.###-##"))));
                else
                    l.valor.insert(c.coluna, mascara(d, QStringLiteral("###.###.###-##")));
                break;
            }
            case Tipo::Cep: {
                // Any 8 digits pass, whatever surrounds them: 01310 100 gives 01310-100.
                const QString d = texto::digitos(bruto);
                if (d.size() != 8)
                    erro(QStringLiteral("\"%1\" não tem os 8 dígitos de um CEP").arg(bruto));
                else
                    l.valor.insert(c.coluna, mascara(d, QStringLiteral("#####-###")));
                break;
            }
            case Tipo::Telefone: {
                // For example, +55 (11) 91234-5678 gives 5511912345678. Thirteen digits starting
                // with 55 lose them, giving 11912345678, which is masked as (11)91234-5678. A
                // leading 0 is dropped the same way from 11 or 12 digits. Anything that does not
                // end at 10 or 11 digits is refused.
                QString d = texto::digitos(bruto);
                if (d.startsWith(QLatin1String("55")) && (d.size() == 12 || d.size() == 13))
                    d = d.mid(2);
                if (d.startsWith(u'0') && (d.size() == 11 || d.size() == 12))
                    d = d.mid(1);
                QString v;
                if (d.size() == 11)
                    v = mascara(d, QStringLiteral("(##)#####-####"));
                else if (d.size() == 10)
                    v = mascara(d, QStringLiteral("(##)####-####"));
                if (v.isEmpty())
                    erro(QStringLiteral("\"%1\" não é um telefone com DDD").arg(bruto));
                else if (v.size() > c.tamanho)
                    erro(QStringLiteral("\"%1\" tem %2 caracteres; cabem %3").arg(v).arg(v.size()).arg(c.tamanho));
                else
                    l.valor.insert(c.coluna, v);
                break;
            }
            case Tipo::Sexo:
            case Tipo::EstadoCivil:
            case Tipo::GrauEscolar:
            case Tipo::Situacao: {
                const QString v = daLista(c.tipo, bruto);
                if (v.isEmpty())
                    erro(QStringLiteral("\"%1\" não é um valor da lista").arg(bruto));
                else
                    l.valor.insert(c.coluna, v);
                break;
            }
            case Tipo::Uf: {
                const QString v = bruto.toUpper();
                static const QRegularExpression uf(QStringLiteral("^[A-Z]{2}$"));
                // Any two letters pass; the sigla is not checked against a list of states.
                if (!uf.match(v).hasMatch())
                    erro(QStringLiteral("\"%1\" não é a sigla de um estado").arg(bruto));
                else
                    l.valor.insert(c.coluna, v);
                break;
            }
            case Tipo::Inteiro: {
                bool ok = false;
                // Only whole non-negative numbers pass, so 12A and 12.5 are refused.
                const int v = bruto.toInt(&ok);
                if (!ok || v < 0)
                    erro(QStringLiteral("\"%1\" não é um número").arg(bruto));
                else
                    l.valor.insert(c.coluna, v);
                break;
            }
            case Tipo::Chave:
                // Kept as written after trimming; importa uppercases it to find a photo.
                l.valor.insert(c.coluna, bruto);
                break;
            }
        }
        // nomec is required. The missing-name error is added only when no other Nome Completo
        // error exists, so a row reports the name once.
        if (!l.valor.contains(QStringLiteral("nomec")) && !std::any_of(l.erros.cbegin(), l.erros.cend(), [](const QString &e) {
                return e.startsWith(QLatin1String("Nome Completo"));
            }))
            l.erros << QStringLiteral("Nome Completo: falta (obrigatório)");
        // A missing situacao defaults to Ativo. The warning appears only when the column is mapped
        // and the cell is blank, not when the sheet has no such column.
        if (!l.valor.contains(QStringLiteral("situacao"))) {
            l.valor.insert(QStringLiteral("situacao"), QStringLiteral("Ativo"));
            if (mapa.de(QStringLiteral("situacao")) >= 0)
                l.avisos << QStringLiteral("Situação em branco: Ativo");
        }

        // The same person: by CPF, else by name and birth date.
        const QString cpf = texto::digitos(l.valor.value(QStringLiteral("cpf")).toString());
        // The CPF is read from the masked value and stripped back to digits. The name key needs
        // both a valid birth date and a name.
        const QDate nasc = l.valor.value(QStringLiteral("dt_nasc")).toDate();
        const QString nome = l.valor.value(QStringLiteral("nomec")).toString();
        const QString porNomeChave = nasc.isValid() && !nome.isEmpty() ? chaveDoNome(nome, nasc) : QString();
        // A repeat within the sheet is checked first, and its reason is kept even when the member
        // is also in the register.
        if (!cpf.isEmpty() && cpfNaPlanilha.contains(cpf)) {
            l.repeteLinha = cpfNaPlanilha.value(cpf);
            l.motivoRepeticao = QStringLiteral("mesmo CPF da linha %1").arg(l.repeteLinha);
        } else if (!porNomeChave.isEmpty() && nomeNaPlanilha.contains(porNomeChave)) {
            l.repeteLinha = nomeNaPlanilha.value(porNomeChave);
            l.motivoRepeticao = QStringLiteral("mesmo nome e nascimento da linha %1").arg(l.repeteLinha);
        }
        // CPF wins over name and birth date here too: a member found by CPF is not also looked up
        // by name.
        if (!cpf.isEmpty() && porCpf.contains(cpf)) {
            l.repeteMembro = porCpf.value(cpf);
            if (l.repeteLinha == 0)
                l.motivoRepeticao = QStringLiteral("mesmo CPF do membro nº %1").arg(l.repeteMembro);
        } else if (!porNomeChave.isEmpty() && porNome.contains(porNomeChave)) {
            l.repeteMembro = porNome.value(porNomeChave);
            if (l.repeteLinha == 0)
                l.motivoRepeticao = QStringLiteral("mesmo nome e nascimento do membro nº %1").arg(l.repeteMembro);
        }
        if (l.repeteMembro > 0)
            l.membroExistente = descricao.value(l.repeteMembro);
        // Every repeated row is set to Pular here.
        if (l.repeteLinha > 0 || l.repeteMembro > 0)
            l.decisao = Decisao::Pular;
        // Only importable rows are remembered, and only the first row with a given key. So a row
        // with errors never makes a later row a repeat, and every repeat points at the first
        // occurrence.
        if (l.importavel()) {
            if (!cpf.isEmpty() && !cpfNaPlanilha.contains(cpf))
                cpfNaPlanilha.insert(cpf, l.numero);
            if (!porNomeChave.isEmpty() && !nomeNaPlanilha.contains(porNomeChave))
                nomeNaPlanilha.insert(porNomeChave, l.numero);
        }
        p.linhas << l;
    }
    return p;
}

Resultado importa(db::Connection &conn, const Previa &previa, const Origem &origem, const QString &pastaDeFotos)
{
    Resultado res;
    const QStringList colunas = colunasDoRegistro();
    // The photos the folder offers, by the name they will be looked up by.
    QHash<QString, QString> fotos;
    // Each image is indexed by its base name uppercased, e.g. m0012.JPG as M0012. When the base
    // name looks like a CPF, with or without its dots and dash, the image is also indexed by its
    // 11 digits.
    if (!pastaDeFotos.isEmpty()) {
        const QFileInfoList arquivos = QDir(pastaDeFotos).entryInfoList(
            {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"), QStringLiteral("*.bmp"),
             QStringLiteral("*.JPG"), QStringLiteral("*.JPEG"), QStringLiteral("*.PNG"), QStringLiteral("*.BMP")},
            QDir::Files);
        for (const QFileInfo &f : arquivos) {
            const QString base = f.completeBaseName();
            fotos.insert(base.toUpper(), f.absoluteFilePath());
            static const QRegularExpression cpf(QStringLiteral("^\\d{3}\\.?\\d{3}\\.?\\d{3}-?\\d{2}$"));
            if (cpf.match(base).hasMatch())
                fotos.insert(texto::digitos(base), f.absoluteFilePath());
        }
    }
    // The row's CPF is tried first, then its chave uppercased. A row with neither gets no photo.
    const auto fotoDe = [&](const Linha &l) -> QString {
        const QString cpf = texto::digitos(l.valor.value(QStringLiteral("cpf")).toString());
        if (!cpf.isEmpty() && fotos.contains(cpf))
            return fotos.value(cpf);
        const QString chave = l.valor.value(QStringLiteral("chave")).toString().toUpper();
        return chave.isEmpty() ? QString() : fotos.value(chave);
    };
    const auto lerFoto = [&](const Linha &l, QByteArray *bytes) {
        bytes->clear();
        const QString arquivo = fotoDe(l);
        if (arquivo.isEmpty())
            return false;
        QFile f(arquivo);
        const QString nome = QFileInfo(arquivo).fileName();
        // Files over 100000 bytes are refused before being read. The file must then open, be a
        // readable picture and pass ui::pictureTooBig. Each refusal is noted in fotosRecusadas
        // with the file name, and the row goes on without a photo.
        if (f.size() > 100000) {
            res.fotosRecusadas << QStringLiteral("%1: o arquivo não pode ser maior que 100KB").arg(nome);
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            res.fotosRecusadas << QStringLiteral("%1: não pôde ser lido").arg(nome);
            return false;
        }
        const QByteArray lidos = f.readAll();
        if (!ui::pictureSize(lidos).isValid()) {
            res.fotosRecusadas << QStringLiteral("%1: não é uma imagem").arg(nome);
            return false;
        }
        if (const QString grande = ui::pictureTooBig(lidos, ui::photoPixels); !grande.isEmpty()) {
            res.fotosRecusadas << QStringLiteral("%1: %2").arg(nome, grande);
            return false;
        }
        *bytes = lidos;
        return true;
    };

    QStringList nomes, marcadores;
    for (const QString &c : colunas) {
        nomes << identificador(c);
        marcadores << QLatin1Char(':') + c;
    }
    // Both statements use named markers: :column for each register column, plus :foto, and :cod
    // for the update. One Params set therefore serves either statement.
    const QString inserir = QStringLiteral("INSERT INTO membros (%1, `foto`) VALUES (%2, :foto)")
                                .arg(nomes.join(QStringLiteral(", ")), marcadores.join(QStringLiteral(", ")));
    // Only what is empty in the register is filled.
    QStringList vazios;
    for (const QString &c : colunas) {
        const Tipo tipo = campo(c)->tipo;
        // Dates and integers are filled only when NULL; other columns are also filled when they
        // hold an empty string, e.g. `cpf` = IF(`cpf` IS NULL OR `cpf` = '', :cpf, `cpf`). A value
        // already in the register is never overwritten.
        vazios << (tipo == Tipo::Data || tipo == Tipo::Inteiro
                       ? QStringLiteral("%1 = IF(%1 IS NULL, :%2, %1)")
                       : QStringLiteral("%1 = IF(%1 IS NULL OR %1 = '', :%2, %1)"))
                      .arg(identificador(c), c);
    }
    // The photo is set only when the member has none.
    vazios << QStringLiteral("`foto` = IF(`foto` IS NULL, :foto, `foto`)");
    const QString atualizar = QStringLiteral("UPDATE membros SET %1 WHERE cod_mem = :cod").arg(vazios.join(QStringLiteral(", ")));

    // The batch key written with the importacao row. After a dropped connection, the catch below
    // uses it to learn whether the commit took effect.
    const QString lote = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Set just before the commit, so only a failure during the commit itself takes the recovery
    // path.
    bool enviando = false;
    try {
    db::Transaction t(conn);
    for (const Linha &l : previa.linhas) {
        const QString nome = l.valor.value(QStringLiteral("nomec")).toString();
        // Rows with errors and rows left as Pular are listed with their reason and not written.
        if (!l.importavel()) {
            res.puladas << Pulada{l.numero, nome, l.erros.join(QStringLiteral("; "))};
            continue;
        }
        if (l.decisao == Decisao::Pular) {
            res.puladas << Pulada{l.numero, nome, QStringLiteral("repetido: %1").arg(l.motivoRepeticao)};
            continue;
        }
        // Every register column is bound, including fields the row lacks, so every marker in the
        // statements gets a value.
        db::Params p;
        for (const QString &c : colunas)
            p.insert(c, l.valor.value(c));
        // When no photo is read, a typed null QByteArray is bound for :foto.
        QByteArray foto;
        if (lerFoto(l, &foto))
            p.insert(QStringLiteral("foto"), foto);
        else
            p.insert(QStringLiteral("foto"), QVariant(QMetaType(QMetaType::QByteArray)));
        int cod = 0;
        // An update needs both the AtualizarVazios decision and a matching member. Any other row
        // that gets this far, including one that only repeats another sheet row, is inserted as
        // new.
        if (l.decisao == Decisao::AtualizarVazios && l.repeteMembro > 0) {
            cod = l.repeteMembro;
            p.insert(QStringLiteral("cod"), cod);
            conn.execute(atualizar, p);
            ++res.atualizados;
        } else {
            conn.execute(inserir, p);
            // The new member's number, needed for the baptism entry below.
            cod = int(conn.lastInsertId());
            ++res.importados;
        }
        if (!foto.isEmpty())
            ++res.fotos;
        // A baptism date becomes a BATISMO entry in historico unless the member already has one on
        // that date, so updating an existing member adds no duplicate.
        if (const QDate batismo = l.valor.value(QStringLiteral("batismo")).toDate(); batismo.isValid()) {
            const db::Params h = {{QStringLiteral("m"), cod}, {QStringLiteral("d"), batismo}};
            if (conn.query(QStringLiteral("SELECT COUNT(*) FROM historico WHERE cod_mem = :m AND data = :d AND situacao = 'BATISMO'"), h)
                    .rows[0][0]
                    .toInt()
                == 0)
                conn.execute(QStringLiteral("INSERT INTO historico (cod_mem, data, situacao) VALUES (:m, :d, 'BATISMO')"), h);
        }
    }
    // The batch row goes in the same transaction as the members. The file name keeps its last 255
    // characters and the map its first 2000.
    conn.execute(QStringLiteral("INSERT INTO importacao (lote, origem, arquivo, mapa, importados, atualizados) "
                                "VALUES (:lote, :origem, :arquivo, :mapa, :i, :a)"),
                 {{QStringLiteral("lote"), lote},
                  {QStringLiteral("origem"), origem.origem},
                  {QStringLiteral("arquivo"), origem.arquivo.right(255)},
                  {QStringLiteral("mapa"), origem.mapa.left(2000)},
                  {QStringLiteral("i"), res.importados},
                  {QStringLiteral("a"), res.atualizados}});
    enviando = true;
    t.commit();
    } catch (const db::DbError &e) {
        // A lost session during commit leaves the outcome unknown, so the batch key is looked up.
        // If its row is there, the commit took effect and the counts are returned as a success.
        if (enviando && db::isLostSession(e.code())) {
            // The link fell on the commit: the server may have it.
            try {
                if (!conn.query(QStringLiteral("SELECT 1 FROM importacao WHERE lote = :l"), {{QStringLiteral("l"), lote}})
                         .rows.empty())
                    return res;
            } catch (const db::DbError &again) {
                // If even that lookup fails, the outcome stays unknown. The message says that
                // reopening the sheet will show any saved members as repeats.
                throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar os membros e ainda não se sabe se "
                                                 "eles foram gravados. Quando o servidor voltar, abra a planilha de novo: os "
                                                 "membros gravados aparecerão como repetidos.\r%1")
                                      .arg(again.message()),
                                  again.code(), again.sqlState());
            }
            // No batch row means the commit did not take effect, so the user is told that nothing
            // was saved.
            throw db::DbError(QStringLiteral("A conexão com o servidor caiu ao gravar os membros: nada foi gravado. "
                                             "Importe de novo.\r%1")
                                  .arg(e.message()),
                              e.code(), e.sqlState());
        }
        // Any other database error, or one raised before the commit, propagates unchanged.
        throw;
    }
    return res;
}

// Builds a one-sheet table from the pessoa table, with row 0 as a header of PS_ column names;
// palavras lists ps titles for these headers. The phone joins PS_DDD and PS_TELEFONE, the birth
// date comes as yyyy-mm-dd text, and every value is trimmed. With no rows, the header row is still
// there and erro is set.
planilha::Tabela tabelaPessoa(db::Connection &conn)
{
    planilha::Tabela t;
    t.formato = QStringLiteral("pessoa");
    t.abas << QString();
    t.linhas << QStringList{QStringLiteral("PS_NOME"), QStringLiteral("PS_LOGRADOURO"), QStringLiteral("PS_CEP"),
                            QStringLiteral("PS_TELEFONE"), QStringLiteral("PS_CPF"), QStringLiteral("PS_CI"),
                            QStringLiteral("PS_EXPEDICAO"), QStringLiteral("PS_SEXO"), QStringLiteral("PS_TIPO_SANGUE"),
                            QStringLiteral("PS_MAIL"), QStringLiteral("PS_DT_NASCIMENTO"), QStringLiteral("PS_ESTADO_CIVIL"),
                            QStringLiteral("PS_GRAU_INSTRUCAO"), QStringLiteral("PS_SITUACAO")};
    const db::Result r = conn.query(QStringLiteral(
        "SELECT PS_NOME, PS_LOGRADOURO, PS_CEP, CONCAT_WS('', PS_DDD, PS_TELEFONE), PS_CPF, PS_CI, PS_EXPEDICAO, PS_SEXO, "
        "PS_TIPO_SANGUE, PS_MAIL, DATE_FORMAT(PS_DT_NASCIMENTO, '%Y-%m-%d'), PS_ESTADO_CIVIL, PS_GRAU_INSTRUCAO, PS_SITUACAO "
        "FROM pessoa ORDER BY PS_NOME"));
    for (const db::Row &row : r.rows) {
        QStringList l;
        for (const QVariant &v : row)
            l << v.toString().trimmed();
        t.linhas << l;
    }
    if (r.rows.empty())
        t.erro = QStringLiteral("Não há registros do sistema anterior (tabela pessoa) nesta igreja.");
    return t;
}

QString mapaGuardado(db::Connection &conn, const QString &origem)
{
    // Returns the mapa text of the latest import from this origin, by highest cod_importacao. With
    // no earlier import it returns an empty string, which propor treats as no saved pairs.
    const db::Result r = conn.query(QStringLiteral("SELECT mapa FROM importacao WHERE origem = :o ORDER BY cod_importacao DESC LIMIT 1"),
                                    {{QStringLiteral("o"), origem}});
    return r.rows.empty() ? QString() : r.rows[0][0].toString();
}

} // namespace importacao
