/*
 * Tests bank-statement import from raw bytes to database rows. proporMapa guesses a CSV layout
 * from a header; lerCsv or lerOfx reads lines and balances into a Lido. prepara, wrapped by the
 * fixture for account 2, classifies each line as a Proposta with a state, a type, a member or
 * category, and a reason. A test may adjust the proposals, then confirma writes them in one step,
 * asking through an optional callback about a member's second tithe of a day. Later sections cover
 * re-import without doubles, month reconciliation and the per-account layout store.
 */
#include "bank/extrato.h"

#include "db/connection.h"
#include "support/testsupport.h"

#include <QDate>

using extrato::Estado;
using extrato::Tipo;
using tesouraria::Centavos;

using testsupport::ChurchDbTest;

namespace {

// The days these tests' statements fall on: the current month, open.
QDate dia(int d)
{
    // The day number is capped at the month's length, so dia(30) in a 28-day February gives the
    // 28th.
    const QDate hoje = QDate::currentDate();
    return QDate(hoje.year(), hoje.month(), std::min(d, hoje.daysInMonth()));
}
QString br(int d) { return dia(d).toString(QStringLiteral("dd/MM/yyyy")); }
QString ofxDate(int d) { return dia(d).toString(QStringLiteral("yyyyMMdd")); }

// An OFX 1.x statement as Brazilian banks export it (SGML, no closing tags
// on the values, Windows-1252), with the given transactions.
QByteArray ofx1(const QString &conta, const QList<std::tuple<int, const char *, const char *, const char *>> &linhas,
                const char *saldo)
{
    // Header lines, then the SGML body with untagged values. DTSTART is day 1 and DTEND day 28 of
    // this month.
    QByteArray b = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
                   "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
                   "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                   "<DTSERVER>20261201120000[-3:BRT]\r\n<LANGUAGE>POR\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n"
                   "<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1001\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                   "<STMTRS>\r\n<CURDEF>BRL\r\n<BANKACCTFROM>\r\n<BANKID>0001\r\n<BRANCHID>1234-5\r\n<ACCTID>";
    // The account id goes in ACCTID and is compared by prepara against the account's number.
    b += conta.toLatin1();
    b += "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>" + ofxDate(1).toLatin1()
         + "\r\n<DTEND>" + ofxDate(28).toLatin1() + "\r\n";
    // Each tuple is day, id, amount text and memo. A leading minus makes the transaction a DEBIT.
    // The id fills both FITID and CHECKNUM.
    for (const auto &[d, id, valor, nome] : linhas) {
        b += "<STMTTRN>\r\n<TRNTYPE>";
        b += QByteArray(valor).startsWith('-') ? "DEBIT" : "CREDIT";
        b += "\r\n<DTPOSTED>" + ofxDate(d).toLatin1() + "120000[-3:BRT]\r\n<TRNAMT>" + QByteArray(valor) + "\r\n<FITID>"
             + QByteArray(id) + "\r\n<CHECKNUM>" + QByteArray(id) + "\r\n<MEMO>";
        b += QString::fromUtf8(nome).toLatin1(); // as the bank writes it: one byte a letter
        b += "\r\n</STMTTRN>\r\n";
    }
    b += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>";
    b += saldo;
    b += "\r\n<DTASOF>" + ofxDate(28).toLatin1() + "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return b;
}

// The same statement as OFX 2.x (XML, UTF-8).
QByteArray ofx2(const QString &conta, const QList<std::tuple<int, const char *, const char *, const char *>> &linhas,
                const char *saldo)
{
    // Same content as XML. The account id, start and end go through the %1 to %3 placeholders, and
    // memos stay UTF-8.
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                               "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
                               "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
                               "<DTSERVER>20261201120000</DTSERVER><LANGUAGE>POR</LANGUAGE></SONRS></SIGNONMSGSRSV1>"
                               "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
                               "</STATUS><STMTRS><CURDEF>BRL</CURDEF><BANKACCTFROM><BANKID>260</BANKID><ACCTID>%1</ACCTID>"
                               "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST><DTSTART>%2</DTSTART><DTEND>%3</DTEND>")
                    .arg(conta, ofxDate(1), ofxDate(28));
    for (const auto &[d, id, valor, nome] : linhas)
        s += QStringLiteral("<STMTTRN><TRNTYPE>%1</TRNTYPE><DTPOSTED>%2</DTPOSTED><TRNAMT>%3</TRNAMT><FITID>%4</FITID>"
                            "<MEMO>%5</MEMO></STMTTRN>")
                 .arg(QByteArray(valor).startsWith('-') ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT"),
                      ofxDate(d), QString::fromLatin1(valor), QString::fromLatin1(id), QString::fromUtf8(nome));
    s += QStringLiteral("</BANKTRANLIST><LEDGERBAL><BALAMT>%1</BALAMT><DTASOF>%2</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS>"
                        "</BANKMSGSRSV1></OFX>\n")
             .arg(QString::fromLatin1(saldo), ofxDate(28));
    return s.toUtf8();
}

// Fixture with bank account 2, number 67890-1, and four members with CPFs. The account starts two
// months before this month, so statements for this month and the previous one fall after its
// start.
class ExtratoTest : public ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, banco, agencia, numero, data_inicial) "
                                      "VALUES (2, 'Banco do Brasil C/C', 'CONTA CORRENTE', 'BB', '1234-5', '67890-1', :d)"),
                       {{QStringLiteral("d"), dia(1).addMonths(-2)}});
        const struct
        {
            int cod;
            const char *nome, *cpf;
        } membros[] = {{10, "MARIA DA SILVA", "123.456.789-09"},
                       {11, "JOÃO PEREIRA", "987.654.321-00"},
                       {12, "ANA SOUZA", "111.222.333-96"},
                       {13, "MARIA DA SILVA SANTOS", "555.666.777-88"}};
        // Members 10 and 13 share the prefix MARIA DA SILVA, so name matching has to prefer the
        // longer name.
        for (const auto &m : membros)
            church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, cpf) VALUES (:c, :n, :cpf)"),
                           {{QStringLiteral("c"), m.cod},
                            {QStringLiteral("n"), QString::fromUtf8(m.nome)},
                            {QStringLiteral("cpf"), QString::fromLatin1(m.cpf)}});
    }

    extrato::Importacao prepara(const QByteArray &dados, const extrato::Mapa &mapa = {})
    {
        // Every import in these tests targets account 2. The empty default layout suits OFX, which
        // needs none.
        return extrato::prepara(church, 2, QStringLiteral("extrato.ofx"), dados, mapa);
    }
    const extrato::Proposta *linha(const extrato::Importacao &imp, const QString &texto)
    {
        // First proposal whose description contains the text, or null. The pointer is only valid
        // while `imp` lives and its list is unchanged.
        for (const extrato::Proposta &p : imp.propostas)
            if (p.linha.descricao.contains(texto))
                return &p;
        return nullptr;
    }
};

TEST(ExtratoTexto, AmountsDatesAndEncodingsAsBanksWriteThem)
{
    // Each amount text with its value in cents, or none when it cannot be read.
    const struct
    {
        const char *texto;
        std::optional<Centavos> cents;
    } valores[] = {{"1.234,56", 123456}, {"-50,00", -5000}, {"1234.56", 123456}, {"-1234.5", -123450},
                   {"R$ 10,00 D", -1000}, {"10,00 C", 1000}, {"(12,30)", -1230}, {"1.000", 100000},
                   {"50,00-", -5000}, {"0,01", 1}, {"abc", std::nullopt}, {"1,234", std::nullopt}, {"", std::nullopt}};
    // "1.234,56" reads as 123456 cents: the dot separates thousands and the comma marks decimals.
    // A trailing D or a parenthesised amount is negative, and a trailing minus also counts.
    // "1.000" is a thousand, 100000 cents, while "1,234" is refused as neither form.
    for (const auto &v : valores)
        EXPECT_EQ(extrato::valorDe(QString::fromUtf8(v.texto)), v.cents) << v.texto;
    EXPECT_EQ(extrato::dataDe(QStringLiteral("03/11/2026")), QDate(2026, 11, 3));
    // Two-digit years are read as 20xx: "26" gives 2026.
    EXPECT_EQ(extrato::dataDe(QStringLiteral("3/11/26")), QDate(2026, 11, 3));
    EXPECT_EQ(extrato::dataDe(QStringLiteral("2026-11-03")), QDate(2026, 11, 3));
    EXPECT_EQ(extrato::dataDe(QStringLiteral("03.11.2026")), QDate(2026, 11, 3));
    // A day the month lacks and non-date text give an invalid date.
    EXPECT_FALSE(extrato::dataDe(QStringLiteral("31/02/2026")).isValid());
    EXPECT_FALSE(extrato::dataDe(QStringLiteral("ontem")).isValid());

    const QByteArray latin = "Cr\xe9" "dito \x96 oferta"; // Windows-1252: é and an en dash
    EXPECT_EQ(extrato::codificacaoProvavel(latin), QStringLiteral("Windows-1252"));
    EXPECT_EQ(extrato::decodifica(latin, QStringLiteral("Windows-1252")), QString::fromUtf8("Crédito – oferta"));
    // Only the first seven characters are compared, leaving out the dash whose reading depends on
    // the encoding.
    EXPECT_EQ(extrato::decodifica(latin, QStringLiteral("ISO-8859-1")).left(7), QString::fromUtf8("Crédito"));
    EXPECT_EQ(extrato::codificacaoProvavel(QString::fromUtf8("Crédito").toUtf8()), QStringLiteral("UTF-8"));
    // Normalising lower-cases, drops accents and the dash, and squeezes and trims spaces.
    EXPECT_EQ(extrato::normaliza(QString::fromUtf8("  PIX Recebido - João  PEREIRA ")), QStringLiteral("pix recebido joao pereira"));

    extrato::Mapa m;
    m.separador = QLatin1Char('\t');
    m.data = 2;
    m.credito = 4;
    // A layout written to text and read back compares equal.
    EXPECT_EQ(extrato::Mapa::deTexto(m.texto()), m);
}

// Three banks' CSV layouts: the columns proposed from the header, the lines read.
TEST(ExtratoTexto, CsvLayoutsOfThreeBanksAreReadFromTheirHeaders)
{
    const struct
    {
        // Each case gives the raw file, the number of movement lines, their sum in cents and the
        // opening and closing balances read, if any.
        const char *banco;
        QByteArray dados;
        int linhas;
        Centavos soma;
        std::optional<Centavos> inicial, final;
    } casos[] = {
        // Itaú-like: ';', decimal comma, ISO-8859-1, a balance column and balance lines.
        {"itau",
         "data;lan\xe7" "amento;ag./origem;valor (R$);saldos (R$)\r\n"
         "01/11/2026;SALDO ANTERIOR;;;1.000,00\r\n"
         "03/11/2026;PIX TRANSF MARIA DA SILVA 03/11;;150,00;1.150,00\r\n"
         "04/11/2026;TAR PACOTE SERVI\xc7OS;;-39,90;1.110,10\r\n"
         "04/11/2026;SALDO DO DIA;;;1.110,10\r\n",
         2, 11010, 100000, 111010},
        // Bradesco-like: a preamble, credit and debit columns, thousands dots.
        {"bradesco",
         "Extrato de: Ag: 1234 | Conta: 67890-1\r\n\r\n"
         "Data;Hist\xf3rico;Docto.;Cr\xe9" "dito (R$);D\xe9" "bito (R$);Saldo (R$)\r\n"
         "05/11/2026;TRANSFERENCIA PIX REM: JOAO PEREIRA;1234567;1.200,00;;2.200,00\r\n"
         "06/11/2026;CONTA DE LUZ;;;250,00;1.950,00\r\n"
         "06/11/2026;CONTA DE LUZ;;;250,00;1.700,00\r\n"
         "Total;;;1.200,00;500,00;\r\n",
         3, 70000, 100000, 170000},
        // Nubank-like: ',', ISO dates, dot decimals, UTF-8, an id column.
        {"nubank",
         QString::fromUtf8("Data,Valor,Identificador,Descrição\n"
                           "2026-11-07,80.00,6a1b-01,Transferência recebida pelo Pix - ANA SOUZA - •••.222.333-••\n"
                           "2026-11-08,-12.5,6a1b-02,Pagamento de boleto efetuado - PAPELARIA\n")
             .toUtf8(),
         2, 6750, std::nullopt, std::nullopt},
    };
    for (const auto &c : casos) {
        const extrato::Mapa m = extrato::proporMapa(c.dados);
        // The layout must be complete before lerCsv can read with it.
        ASSERT_TRUE(m.completo()) << c.banco << " " << m.texto().toStdString();
        const extrato::Lido l = extrato::lerCsv(c.dados, m);
        ASSERT_TRUE(l.erro.isEmpty()) << c.banco << " " << l.erro.toStdString();
        EXPECT_EQ(l.linhas.size(), c.linhas) << c.banco;
        Centavos soma = 0;
        for (const extrato::Linha &x : l.linhas) {
            EXPECT_TRUE(x.erro.isEmpty()) << c.banco << " " << x.erro.toStdString();
            soma += x.valor;
        }
        EXPECT_EQ(soma, c.soma) << c.banco;
        EXPECT_EQ(l.saldoInicial, c.inicial) << c.banco;
        EXPECT_EQ(l.saldoFinal, c.final) << c.banco;
    }
    // The accents of a Windows-1252 file, and a document column.
    const extrato::Mapa b = extrato::proporMapa(casos[1].dados);
    // Header index counted from 0: two lines precede the header.
    EXPECT_EQ(b.cabecalho, 2);
    EXPECT_EQ(extrato::colunasDoCabecalho(casos[1].dados, b).at(1), QString::fromUtf8("Histórico"));
    EXPECT_EQ(extrato::lerCsv(casos[1].dados, b).linhas.at(0).documento, QStringLiteral("1234567"));
}

TEST(ExtratoTexto, FilesThatAreNoStatementAreRefusedAndBrokenLinesNamed)
{
    // Whole-file problems fill Lido::erro: an empty file, bytes that are not OFX, and a broken OFX
    // body.
    EXPECT_EQ(extrato::lerOfx("").erro, QStringLiteral("O arquivo está vazio."));
    EXPECT_EQ(extrato::lerOfx("%PDF-1.4 not a statement").erro, QStringLiteral("O arquivo não é um extrato OFX."));
    EXPECT_FALSE(extrato::lerOfx("OFXHEADER:100\r\n\r\n<OFX>garbage").erro.isEmpty());
    const QByteArray semColunas = "nome;idade;cidade\nANA;30;RECIFE\n";
    // A header without date or amount columns gives an incomplete layout, and reading with it
    // fails as a whole.
    EXPECT_FALSE(extrato::proporMapa(semColunas).completo());
    EXPECT_FALSE(extrato::lerCsv(semColunas, extrato::proporMapa(semColunas)).erro.isEmpty());

    const QByteArray quebrado = "Data;Descricao;Valor\n01/11/2026;PIX ANA;10,00\n32/11/2026;PIX X;5,00\n02/11/2026;PIX Y;cinco\n"
                                "03/11/2026;PIX Z;0,00\n";
    // Bad lines do not fail the file. Each keeps its place and carries its own error: an
    // impossible date, an unreadable amount, or a zero amount.
    const extrato::Lido l = extrato::lerCsv(quebrado, extrato::proporMapa(quebrado));
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    ASSERT_EQ(l.linhas.size(), 4);
    EXPECT_TRUE(l.linhas[0].erro.isEmpty());
    EXPECT_EQ(l.linhas[1].erro, QStringLiteral("data \"32/11/2026\" não reconhecida"));
    EXPECT_EQ(l.linhas[2].erro, QStringLiteral("valor \"cinco\" não reconhecido"));
    EXPECT_EQ(l.linhas[3].erro, QStringLiteral("linha sem valor"));
}

// OFX 1.x (SGML, Windows-1252) and 2.x (XML) read by libofx: the same lines.
TEST_F(ExtratoTest, OfxOneAndTwoAreReadAlikeAndAnotherAccountsStatementIsRefused)
{
    // Three lines, the second a debit.
    const QList<std::tuple<int, const char *, const char *, const char *>> linhas = {
        {3, "A1", "150.00", "PIX RECEBIDO MARIA DA SILVA"},
        {4, "A2", "-39.90", "TARIFA PACOTE SERVIÇOS"},
        {5, "A3", "25.50", "PIX RECEBIDO FULANO DE TAL"}};
    // The same lines in both OFX versions. The ids differ in form, one with a dash and one
    // zero-padded, and both are accepted for account 67890-1.
    for (const QByteArray &dados : {ofx1(QStringLiteral("67890-1"), linhas, "1135.60"),
                                    ofx2(QStringLiteral("0000678901"), linhas, "1135.60")}) {
        const extrato::Lido l = extrato::lerOfx(dados);
        ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        ASSERT_EQ(l.linhas.size(), 3);
        EXPECT_EQ(l.linhas[0].data, dia(3));
        EXPECT_EQ(l.linhas[0].valor, 15000);
        EXPECT_EQ(l.linhas[0].fitid, QStringLiteral("A1"));
        EXPECT_EQ(l.linhas[1].valor, -3990);
        EXPECT_EQ(l.linhas[1].descricao, QString::fromUtf8("TARIFA PACOTE SERVIÇOS"));
        EXPECT_EQ(l.saldoFinal, Centavos(113560));
        // The opening balance is the closing one minus the lines: 113560 - (15000 - 3990 + 2550) =
        // 100000.
        EXPECT_EQ(l.saldoInicial, Centavos(113560 - 15000 + 3990 - 2550));
        EXPECT_TRUE(prepara(dados).erro.isEmpty()) << prepara(dados).erro.toStdString();
    }
    // A statement for another account is refused, naming both accounts.
    const extrato::Importacao outra = prepara(ofx1(QStringLiteral("55555-0"), linhas, "10.00"));
    EXPECT_EQ(outra.erro, QString::fromUtf8("O extrato é da conta 55555-0, não da conta Banco do Brasil C/C (nº 67890-1)."));
}

// Credits by CPF (masked), by name, by an earlier match; an unknown payer;
// debits by fee and by the last time; a Pix typed before; a closed month.
TEST_F(ExtratoTest, LinesAreProposedMatchedAndWrittenOnceWhateverIsImportedAgain)
{
    // A tithe of Ana typed before the statement came, and the month before this one closed.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta, cod_forma) "
                                  "VALUES (:d, 'DÍZIMO DE MEMBRO COD [12]', 80, 12, 'A', 2, 2)"),
                   {{QStringLiteral("d"), dia(7)}});
    // The month before this one is closed, so a statement line dated then is not written as an
    // entry.
    const QDate anterior = dia(1).addMonths(-1);
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR, saldoAnterior) "
                                  "VALUES (:m, :a, 0, 0, 0, :d, 0, 0, 0)"),
                   {{QStringLiteral("m"), anterior.month()}, {QStringLiteral("a"), anterior.year()}, {QStringLiteral("d"), anterior}});

    // Eight lines. %7 falls on the closed month's 21st; Fulano's two equal lines share a day.
    const QByteArray csv =
        QStringLiteral("Data;Histórico;Documento;Valor\n"
                       "%7;PIX RECEBIDO QUALQUER;;5,00\n"
                       "%1;PIX RECEBIDO MARIA DA SILVA SANTOS;;200,00\n"
                       "%2;PIX RECEBIDO ***.654.321-** J PEREIRA;;300,00\n"
                       "%3;PIX RECEBIDO ANA SOUZA;;80,00\n"
                       "%4;PIX RECEBIDO FULANO DE TAL;;45,00\n"
                       "%4;PIX RECEBIDO FULANO DE TAL;;45,00\n"
                       "%5;TARIFA PACOTE;;-39,90\n"
                       "%6;CEMIG DISTRIBUICAO;;-250,00\n")
            .arg(br(2), br(3), br(7), br(8), br(9), br(10), anterior.addDays(20).toString(QStringLiteral("dd/MM/yyyy")))
            .toUtf8();
    const extrato::Mapa mapa = extrato::proporMapa(csv);
    extrato::Importacao imp = prepara(csv, mapa);
    ASSERT_TRUE(imp.erro.isEmpty()) << imp.erro.toStdString();
    ASSERT_EQ(imp.propostas.size(), 8);

    // The closed month's line is kept but marked MesFechado.
    const auto *fechado = linha(imp, QStringLiteral("QUALQUER"));
    EXPECT_EQ(fechado->estado, Estado::MesFechado);
    const auto *santos = linha(imp, QStringLiteral("SILVA SANTOS"));
    EXPECT_EQ(santos->tipo, Tipo::Dizimo);
    // Member 13's full name is in the text, and so is member 10's shorter one; the longer name
    // wins.
    EXPECT_EQ(santos->membro, 13) << "the longest name that fits, not MARIA DA SILVA";
    EXPECT_EQ(santos->motivo, QStringLiteral("nome do membro MARIA DA SILVA SANTOS"));
    // The masked CPF still fits only member 11's number.
    const auto *joao = linha(imp, QStringLiteral("J PEREIRA"));
    EXPECT_EQ(joao->membro, 11);
    EXPECT_EQ(joao->motivo, QString::fromUtf8("CPF ***.654.321-** do membro JOÃO PEREIRA"));
    // Ana's 80 on day 7 matches the tithe already typed, so it is linked rather than written
    // again.
    const auto *ana = linha(imp, QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(ana->estado, Estado::NosLivros);
    EXPECT_EQ(ana->tabelaExistente, QStringLiteral("dizimo"));
    // Fulano's first line falls back to an offering. The two equal lines get different keys, so
    // neither is taken for the other.
    const auto &fulano = imp.propostas[4];
    EXPECT_EQ(fulano.tipo, Tipo::Oferta);
    EXPECT_EQ(fulano.motivo, QString::fromUtf8("pagador não reconhecido: oferta"));
    EXPECT_NE(imp.propostas[4].chave, imp.propostas[5].chave) << "two equal lines of one day are two lines";
    const auto *tarifa = linha(imp, QStringLiteral("TARIFA"));
    EXPECT_EQ(tarifa->tipo, Tipo::Despesa);
    EXPECT_EQ(tarifa->nomeCategoria, QStringLiteral("TARIFA BANCO"));
    const auto *luz = linha(imp, QStringLiteral("CEMIG"));
    // No category fits the utility line, so it gets category 0.
    EXPECT_EQ(luz->categoria, 0);

    // An expense without its category is not written; the treasurer names one.
    EXPECT_THROW(extrato::confirma(church, imp), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato")), 0);
    // The unknown payer is Fulano's… no: the treasurer picks Ana for the first of them.
    extrato::escolheMembro(church, imp.propostas[4], 12);
    for (extrato::Proposta &p : imp.propostas)
        if (p.linha.descricao.contains(QLatin1String("CEMIG"))) {
            p.categoria = church.query(QStringLiteral("SELECT cod_categoria FROM categoria WHERE nome = 'ENERGIA ELÉTRICA'"))
                              .rows[0][0]
                              .toInt();
            p.empresa = QStringLiteral("CEMIG");
        }
    // Ana gave today already (the statement's Pix typed by hand): asked, and answered "no".
    QStringList perguntas;
    // Ana's earlier tithe is on day 7 and this line on day 8, so the callback is never called.
    const extrato::Resultado r = extrato::confirma(church, imp, [&](const extrato::Proposta &p, Centavos outro) {
        perguntas << QStringLiteral("%1 %2").arg(p.membro).arg(outro);
        return true;
    });
    EXPECT_TRUE(perguntas.isEmpty()) << perguntas.join(QLatin1Char(',')).toStdString();
    // Three tithes (member 13, member 11 and Ana), one offering, two expenses, one link to Ana's
    // typed tithe, and one line stored with no entry.
    EXPECT_EQ(r.dizimos, 3);
    EXPECT_EQ(r.ofertas, 1);
    EXPECT_EQ(r.despesas, 2);
    EXPECT_EQ(r.vinculadas, 1);
    EXPECT_EQ(r.guardadas, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_conta = 2 AND cod_forma = 2 AND sit = 'A'")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa WHERE cod_conta = 2 AND cod_categoria IS NOT NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato_linha")), 8);
    // The closed month's line is the one statement line with no entry linked.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato_linha WHERE cod_diz IS NULL AND cod_oferta IS NULL "
                                   "AND cod_desp IS NULL")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'extrato'")), 1);

    // The same file again, and an overlapping one: nothing new, nothing doubled;
    // the payer and the expense are remembered for the new lines.
    EXPECT_EQ(prepara(csv, mapa).contagem(Estado::JaImportada), 8) << "the closed month's line is kept as the bank's";
    // Overlapping file: the two day-8 lines match the two stored ones. The day-12 line is new,
    // with Ana remembered as its payer, and the utility line gets the category and company chosen
    // before.
    const QByteArray depois = QStringLiteral("Data;Histórico;Documento;Valor\n"
                                             "%1;PIX RECEBIDO FULANO DE TAL;;45,00\n"
                                             "%1;PIX RECEBIDO FULANO DE TAL;;45,00\n"
                                             "%2;PIX RECEBIDO FULANO DE TAL;;60,00\n"
                                             "%3;CEMIG DISTRIBUICAO;;-260,00\n")
                                  .arg(br(8), br(12), br(13))
                                  .toUtf8();
    const extrato::Importacao outra = prepara(depois, mapa);
    ASSERT_EQ(outra.propostas.size(), 4);
    EXPECT_EQ(outra.propostas[0].estado, Estado::JaImportada);
    EXPECT_EQ(outra.propostas[1].estado, Estado::JaImportada);
    EXPECT_EQ(outra.propostas[2].estado, Estado::Nova);
    EXPECT_EQ(outra.propostas[2].membro, 12);
    EXPECT_TRUE(outra.propostas[2].motivo.startsWith(QStringLiteral("pagador visto em "))) << outra.propostas[2].motivo.toStdString();
    EXPECT_EQ(outra.propostas[3].nomeCategoria, QString::fromUtf8("ENERGIA ELÉTRICA"));
    EXPECT_EQ(outra.propostas[3].empresa, QStringLiteral("CEMIG"));
    const extrato::Resultado r2 = extrato::confirma(church, outra);
    EXPECT_EQ(r2.dizimos + r2.despesas, 2);
    // 8 earlier statement lines plus the 2 new ones.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato_linha")), 10);
}

// A second tithe of the member that day is asked, as the tithe screen asks;
// "no" leaves the line for a later import. A failure writes nothing.
TEST_F(ExtratoTest, TheSecondTitheOfTheDayIsAskedAndAFailureWritesNothing)
{
    // Member 10 already gave 50 on day 3, on account 1.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta) "
                                  "VALUES (:d, 'DÍZIMO DE MEMBRO COD [10]', 50, 10, 'A', 1)"),
                   {{QStringLiteral("d"), dia(3)}});
    const QByteArray csv = QStringLiteral("Data;Descricao;Valor\n%1;PIX 123.456.789-09;100,00\n%1;PIX OFERTA;20,00\n")
                               .arg(br(3))
                               .toUtf8();
    const extrato::Importacao imp = prepara(csv, extrato::proporMapa(csv));
    ASSERT_EQ(imp.propostas[0].membro, 10);
    QList<Centavos> outros;
    // The callback receives the earlier tithe in cents, 5000. Answering false skips the tithe line
    // but still writes the offering.
    const extrato::Resultado r = extrato::confirma(church, imp, [&](const extrato::Proposta &, Centavos outro) {
        outros << outro;
        return false;
    });
    EXPECT_EQ(outros, QList<Centavos>{5000});
    EXPECT_EQ(r.dizimos, 0);
    EXPECT_EQ(r.puladas, 1);
    EXPECT_EQ(r.ofertas, 1);
    // A skipped line is proposed as new again on the next import.
    EXPECT_EQ(prepara(csv, extrato::proporMapa(csv)).propostas[0].estado, Estado::Nova);

    // The link falls before the commit: nothing of the statement is kept.
    const extrato::Importacao de_novo = prepara(csv, extrato::proporMapa(csv));
    // Failing the statement-line insert rolls back the whole confirmation: still one statement and
    // one tithe.
    church.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("INSERT INTO extrato_linha")); });
    EXPECT_THROW(extrato::confirma(church, de_novo), db::DbError);
    church.setFaultHook({});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), 1);
}

// The Sunday's cash deposited is a transfer between the church's accounts,
// already in the books: linked to it, never an offering.
TEST_F(ExtratoTest, ADepositOfTheChurchsOwnCashIsItsTransfer)
{
    // Cash moved from account 1 to account 2 on day 5.
    church.execute(QStringLiteral("INSERT INTO transferencia (data, conta_origem, conta_destino, valor, descriminacao, sit) "
                                  "VALUES (:d, 1, 2, 1500, 'DEPÓSITO DAS OFERTAS', 'A')"),
                   {{QStringLiteral("d"), dia(5)}});
    const QByteArray csv = QStringLiteral("Data;Descricao;Valor\n%1;DEPOSITO EM DINHEIRO;1.500,00\n").arg(br(5)).toUtf8();
    // The deposit line on the same day and amount is proposed as linked to that transfer, not as
    // an offering.
    const extrato::Importacao imp = prepara(csv, extrato::proporMapa(csv));
    ASSERT_EQ(imp.propostas.size(), 1);
    EXPECT_EQ(imp.propostas[0].estado, Estado::NosLivros);
    EXPECT_EQ(imp.propostas[0].tabelaExistente, QStringLiteral("transferencia"));
    EXPECT_TRUE(imp.propostas[0].motivo.startsWith(QString::fromUtf8("já lançado: transferência"))) << imp.propostas[0].motivo.toStdString();
    EXPECT_EQ(extrato::confirma(church, imp).vinculadas, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato_linha WHERE cod_transf IS NOT NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas")), 0);
}

// A month whose statement and books agree is reconciled; an entry the bank
// does not show, or a line the books do not have, is named.
TEST_F(ExtratoTest, AMonthIsReconciledAndEachDifferenceNamed)
{
    // Last month, with the account reset to open at 1000 on its first day, a tithe of 100 on the
    // 5th and an expense of 50 on the 10th.
    const QDate m = dia(1).addMonths(-1);
    const auto d = [&](int n) { return QDate(m.year(), m.month(), n); };
    const auto txt = [&](int n) { return d(n).toString(QStringLiteral("dd/MM/yyyy")); };
    church.execute(QStringLiteral("UPDATE conta SET saldo_inicial = 1000, data_inicial = :d WHERE cod_conta = 2"),
                   {{QStringLiteral("d"), d(1)}});
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta, cod_forma) "
                                  "VALUES (:d, 'DÍZIMO DE MEMBRO COD [10]', 100, 10, 'A', 2, 2)"),
                   {{QStringLiteral("d"), d(5)}});
    church.execute(QStringLiteral("INSERT INTO despesa (data, empresa, qtd, valorUn, despesa, descriminacao, dataLancamento, sit, "
                                  "cod_conta, cod_forma) VALUES (:d, 'SABESP', 1, 50, 50, 'ÁGUA', :d, 'A', 2, 7)"),
                   {{QStringLiteral("d"), d(10)}});
    // With no statement for the month there is nothing to report as unreconciled.
    EXPECT_TRUE(extrato::naoConciliadas(church, m.year(), m.month()).isEmpty()) << "no statement: nothing to reconcile";

    // Running balances 1000, 1100, 1050, 1040. The 10 fee is not in the books and becomes a new
    // expense.
    const QByteArray csv = QStringLiteral("Data;Historico;Valor;Saldo\n%1;SALDO ANTERIOR;;1.000,00\n"
                                          "%2;PIX 123.456.789-09;100,00;1.100,00\n%3;PAGTO SABESP;-50,00;1.050,00\n"
                                          "%4;TARIFA PACOTE;-10,00;1.040,00\n%5;SALDO;;1.040,00\n")
                               .arg(txt(1), txt(5), txt(10), txt(20), txt(m.daysInMonth()))
                               .toUtf8();
    const extrato::Importacao imp = prepara(csv, extrato::proporMapa(csv));
    ASSERT_TRUE(imp.erro.isEmpty()) << imp.erro.toStdString();
    EXPECT_EQ(imp.lido.inicio, d(1));
    EXPECT_EQ(imp.lido.saldoInicial, Centavos(100000));
    // The tithe and the expense already in the books are linked.
    EXPECT_EQ(imp.contagem(Estado::NosLivros), 2);
    extrato::confirma(church, imp);

    // Books 1000 + 100 - 50 - 10 = 1040 against the bank's 1040: reconciled.
    const extrato::Conciliacao c = extrato::concilia(church, 2, m.year(), m.month());
    EXPECT_TRUE(c.conciliada()) << c.diferencas().join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(c.bancoFinal, Centavos(104000));
    EXPECT_EQ(c.livrosFinal, Centavos(104000));
    EXPECT_TRUE(extrato::naoConciliadas(church, m.year(), m.month()).isEmpty());

    // An offering typed on the account that the bank never received.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit, cod_conta, cod_forma) "
                                  "VALUES (:d, 'OFERTA/ENTRADA: DE CULTO/EBD', 30, 'DE CULTO/EBD', 'A', 2, 2)"),
                   {{QStringLiteral("d"), d(15)}});
    // An offering of 30 added afterwards puts the books at 1070. The month is listed with both the
    // balance gap and the book-only entry.
    const QList<extrato::Conciliacao> pendentes = extrato::naoConciliadas(church, m.year(), m.month());
    ASSERT_EQ(pendentes.size(), 1);
    EXPECT_EQ(pendentes[0].soNosLivros.size(), 1);
    EXPECT_EQ(pendentes[0].diferencas(),
              QStringList({QString::fromUtf8("saldo final do banco R$ 1.040,00, dos livros R$ 1.070,00"),
                           QString::fromUtf8("1 lançamento(s) dos livros fora do banco")}));
}

// The OFX of a month and then its CSV (the same lines, named otherwise by
// the bank): nothing doubled; a second Pix of the same day and amount is new.
TEST_F(ExtratoTest, TheSameMonthInTheOtherFormatDoublesNothing)
{
    // The OFX of two lines is confirmed first, writing Maria's tithe.
    const QList<std::tuple<int, const char *, const char *, const char *>> linhas = {
        {3, "A1", "150.00", "PIX RECEBIDO MARIA DA SILVA"}, {4, "A2", "-39.90", "TARIFA PACOTE"}};
    const extrato::Importacao ofx = prepara(ofx2(QStringLiteral("67890-1"), linhas, "1110.10"));
    ASSERT_TRUE(ofx.erro.isEmpty()) << ofx.erro.toStdString();
    EXPECT_EQ(extrato::confirma(church, ofx).dizimos, 1);
    const QByteArray csv = QStringLiteral("Data;Lancamento;Valor\n%1;Pix recebido de Maria da Silva;150,00\n"
                                          "%1;Pix recebido de Maria da Silva;150,00\n%2;Tarifa;-39,90\n")
                               .arg(br(3), br(4))
                               .toUtf8();
    // The CSV words both lines differently, so the match rests on day and amount. Its second equal
    // Pix has no OFX twin and is new.
    const extrato::Importacao outra = prepara(csv, extrato::proporMapa(csv));
    ASSERT_EQ(outra.propostas.size(), 3);
    EXPECT_EQ(outra.propostas[0].estado, Estado::JaImportada);
    EXPECT_EQ(outra.propostas[0].motivo, QStringLiteral("já importada de um extrato OFX do mesmo período"));
    EXPECT_EQ(outra.propostas[1].estado, Estado::Nova) << "the day's second Pix of that amount";
    EXPECT_EQ(outra.propostas[2].estado, Estado::JaImportada);
}

TEST_F(ExtratoTest, TheCsvLayoutIsKeptPerAccount)
{
    // No layout is stored for the account at first.
    EXPECT_FALSE(extrato::mapaDaConta(church, 2).has_value());
    extrato::Mapa m;
    m.separador = QLatin1Char(',');
    m.codificacao = QStringLiteral("ISO-8859-1");
    m.cabecalho = 3;
    m.data = 0;
    m.descricao = 2;
    m.credito = 4;
    m.debito = 5;
    extrato::guardaMapa(church, 2, m);
    m.documento = 1;
    // Storing again for the same account replaces the earlier layout; reading returns the latest,
    // with documento set.
    extrato::guardaMapa(church, 2, m);
    EXPECT_EQ(extrato::mapaDaConta(church, 2), m);
}

} // namespace
