/*
 * Tests the annual accounts report and the per-giver annual tithe statements, from entries written
 * as the screens write them through to the text of the PDFs. The fixture inserts entries, closes
 * months through the base class's processing and closing, and reads PDFs back as text with the
 * pdftotext tool, splitting pages at form feeds. The first test builds last year with two
 * accounts, three funds, a transfer and a reversal, with December left open. It checks the totals
 * by kind, month, fund and account and the provisional mark on every page, then closes December
 * and expects the same figures without the mark. The second test checks the givers, their totals
 * in words, one page each, and the split between per-person files and a paper PDF.
 */
#include "app/profu/extenso.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "finance/extratosAnuais.h"
#include "finance/financetest.h"
#include "panel/prestacaoContas.h"
#include "report/report.h"
#include "treasury/orcamento.h"
#include "ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

using tesouraria::Centavos;

namespace {

// Runs pdftotext with "-" so the text goes to stdout, waits up to a minute and returns whatever
// was printed. If the tool cannot run, the text is empty and the content checks fail.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Built on BalancoTest, whose processa and fecha close a month.
class PrestacaoTest : public BalancoTest
{
protected:
    // An entry as a screen saves it.
    int entrada(const char *tabela, const QDate &data, double valor, int conta = 1, int fundo = 1, const QString &extra = {},
                int forma = 1, int estornoDe = 0)
    {
        // The amount goes in despesa for expenses and in receita otherwise. The third column holds
        // the member code for tithes, the service for offerings and the category name for
        // expenses. An empty extra stores 1 and an estornoDe of 0 stores NULL.
        const QString t = QString::fromLatin1(tabela);
        const bool despesa = t == QLatin1String("despesa");
        const QString coluna = t == QLatin1String("dizimo") ? QStringLiteral("cod_mem")
            : t == QLatin1String("ofertas")                 ? QStringLiteral("culto")
                                                            : QStringLiteral("finalidade"); // the category, by its name
        church.execute(QStringLiteral("INSERT INTO %1 (data, descriminacao, %2, sit, cod_forma, cod_conta, cod_fundo, %3, estorno_de) "
                                      "VALUES (:d, 'E', :v, 'A', :forma, :conta, :fundo, :x, :e)")
                           .arg(t, despesa ? QStringLiteral("despesa") : QStringLiteral("receita"), coluna),
                       {{QStringLiteral("d"), data},
                        {QStringLiteral("v"), valor},
                        {QStringLiteral("forma"), forma},
                        {QStringLiteral("conta"), conta},
                        {QStringLiteral("fundo"), fundo},
                        {QStringLiteral("x"), extra.isEmpty() ? QVariant(1) : QVariant(extra)},
                        {QStringLiteral("e"), estornoDe ? QVariant(estornoDe) : QVariant()}});
        // The new id, so a later reversal can point back at this entry.
        return int(church.lastInsertId());
    }
    Centavos cents(const QString &sql)
    {
        const db::Result r = church.query(sql);
        // Reais to whole cents, rounded; no row or NULL gives 0.
        return r.rows.empty() || r.rows[0][0].isNull() ? 0 : std::llround(r.rows[0][0].toDouble() * 100);
    }
    void fechaMes(int ano, int mes)
    {
        // Indexed by mes - 1, so mes must be 1 to 12.
        static const char *const nomes[] = {"JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO", "JULHO",
                                            "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
        processa(ano, nomes[mes - 1]);
        fecha();
        // ASSERT in a void helper only leaves the helper, which is why callers check
        // HasFatalFailure afterwards.
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = %1 AND mes = %2").arg(ano).arg(mes)), 1)
            << messages->texts().join(u'|').toStdString();
    }

    // Holds the exported PDFs and is removed with the fixture.
    QTemporaryDir dir;
};

// A year with two accounts, three funds, a transfer, a reversal and its
// December still open: every total is the closing rows' plus the open month's,
// and every page says it is provisional until December closes.
TEST_F(PrestacaoTest, TheYearsAccountsAreTheClosingRowsAndSayProvisionalOnEveryPage)
{
    // Last year, so every month is already past and December can be closed later in the test.
    const int ano = QDate::currentDate().year() - 1;
    const auto dia = [ano](int m, int d) { return QDate(ano, m, d); };
    // The bank account opens with 1000 reais on 1 January.
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, saldo_inicial, data_inicial) VALUES "
                                  "(2, 'Banco do Brasil', 'CONTA CORRENTE', 1000, :d)"),
                   {{QStringLiteral("d"), dia(1, 1)}});
    // Account 1 and fund 1 are moved to start on 1 January, inside the year being reported.
    church.execute(QStringLiteral("UPDATE conta SET data_inicial = :d WHERE cod_conta = 1"), {{QStringLiteral("d"), dia(1, 1)}});
    church.execute(QStringLiteral("UPDATE fundo SET data_inicial = :d WHERE cod_fundo = 1"), {{QStringLiteral("d"), dia(1, 1)}});
    church.execute(QStringLiteral("INSERT INTO fundo (cod_fundo, nome, repassa, data_inicial) VALUES (2, 'Missões', 0, :d), "
                                  "(3, 'Construção', 0, :d)"),
                   {{QStringLiteral("d"), dia(1, 1)}});
    // Kept so March's reversal can point at this tithe.
    const int dizimoJan = entrada("dizimo", dia(1, 10), 500);
    entrada("ofertas", dia(1, 12), 200, 1, 2, QStringLiteral("P/ MISSÕES"));
    entrada("despesa", dia(1, 20), 150, 1, 1, QStringLiteral("ÁGUA"));
    // Into the bank account (2) and the construction fund (3), with payment form 2.
    entrada("ofertas", dia(2, 5), 300, 2, 3, QStringLiteral("DE CULTO/EBD"), 2);
    entrada("despesa", dia(2, 15), 100, 2, 3, QStringLiteral("MAT. CONSTRUÇÃO"));
    // Moves 100 reais from account 1 to account 2; this is neither revenue nor expense for the
    // year.
    church.execute(QStringLiteral("INSERT INTO transferencia (data, conta_origem, conta_destino, valor, descriminacao, sit) "
                                  "VALUES (:d, 1, 2, 100, 'DEPOSITO', 'A')"),
                   {{QStringLiteral("d"), dia(2, 20)}});
    fechaMes(ano, 1);
    fechaMes(ano, 2);
    // Dated 3 March, after January and February have closed, so it counts in March with its sign:
    // realizado[2] is -10000.
    entrada("dizimo", dia(3, 3), -100, 1, 1, {}, 1, dizimoJan); // January's tithe partly reversed
    for (int m = 3; m <= 11; ++m)
        fechaMes(ano, m);
    // Stops here if any fechaMes assertion failed, since those only ended the helper.
    if (HasFatalFailure())
        return;
    // December stays open with this 50-real offering in account 1, fund 1.
    entrada("ofertas", dia(12, 6), 50, 1, 1, QStringLiteral("DE CULTO/EBD"));

    prestacao::Dados d = prestacao::carrega(church, ano, QDate::currentDate());
    EXPECT_EQ(d.mesesAbertos, QList<int>{12});
    EXPECT_TRUE(d.provisorio());
    const tesouraria::Apuracao &a = d.apuracao;
    // 500 + 200 + 300 - 100 + 50 = 950 reais of revenue and 150 + 100 = 250 of expense. The
    // previous balance matches the 1000 reais account 2 opened with.
    EXPECT_EQ(a.receita, 95000);
    EXPECT_EQ(a.despesa, 25000);
    EXPECT_EQ(a.anterior, 100000);
    // By kind and by month, the reversal in its own month with its sign.
    QMap<QString, orcamento::Linha> porNome;
    // Revenue and expense lines indexed by name.
    for (const orcamento::Linha &l : d.movimento.receitas + d.movimento.despesas)
        porNome.insert(l.nome, l);
    // realizado runs from 0 for January, so [2] is March and [11] is December.
    EXPECT_EQ(porNome[QStringLiteral("DÍZIMOS")].realizado[0], 50000);
    EXPECT_EQ(porNome[QStringLiteral("DÍZIMOS")].realizado[2], -10000);
    EXPECT_EQ(porNome[QStringLiteral("P/ MISSÕES")].totalRealizado(), 20000);
    EXPECT_EQ(porNome[QStringLiteral("DE CULTO/EBD")].realizado[1], 30000);
    EXPECT_EQ(porNome[QStringLiteral("DE CULTO/EBD")].realizado[11], 5000);
    EXPECT_EQ(porNome[QStringLiteral("ÁGUA")].totalRealizado(), 15000);
    EXPECT_EQ(porNome[QStringLiteral("MAT. CONSTRUÇÃO")].realizado[1], 10000);
    Centavos r = 0, x = 0;
    // The monthly totals over all kinds add up to the year's totals.
    for (size_t m = 0; m < 12; ++m) {
        r += d.movimento.receitaRealizada()[m];
        x += d.movimento.despesaRealizada()[m];
    }
    EXPECT_EQ(r, a.receita);
    EXPECT_EQ(x, a.despesa);
    // The closed months' rows, and December's entries on top.
    const QString doAno = QStringLiteral("codBalMen IN (SELECT codBalMen FROM balancetesmensais WHERE ano = %1)").arg(ano);
    EXPECT_EQ(a.receita, cents(QStringLiteral("SELECT SUM(receita) FROM balancete_conta WHERE ") + doAno) + 5000);
    EXPECT_EQ(a.despesa, cents(QStringLiteral("SELECT SUM(despesa) FROM balancete_conta WHERE ") + doAno));
    for (const tesouraria::Linha &f : a.fundos) {
        SCOPED_TRACE(f.nome.toStdString());
        // Only fund 1 received the December offering.
        EXPECT_EQ(f.receita, cents(QStringLiteral("SELECT SUM(receita) FROM balancete_fundo WHERE cod_fundo = %1 AND ").arg(f.cod) + doAno)
                                 + (f.cod == 1 ? 5000 : 0));
        // A fund's balance is its November closing balance, plus December's offering for fund 1.
        EXPECT_EQ(f.saldo(), cents(QStringLiteral("SELECT f.saldo FROM balancete_fundo f JOIN balancetesmensais b ON b.codBalMen = "
                                                  "f.codBalMen WHERE b.ano = %1 AND b.mes = 11 AND f.cod_fundo = %2")
                                       .arg(ano)
                                       .arg(f.cod))
                                 + (f.cod == 1 ? 5000 : 0));
    }
    ASSERT_EQ(a.fundos.size(), 3);
    // Missions: 200 in, nothing out. Construction: 300 in, 100 out.
    EXPECT_EQ(a.fundo(2)->saldo(), 20000);
    EXPECT_EQ(a.fundo(3)->saldo(), 20000);
    ASSERT_EQ(d.contas.size(), 2);
    // Account 2: 1000 opening + 300 offering - 100 expense + 100 transfer = 1300 reais.
    EXPECT_EQ(d.contas[1].linha.saldo(), 100000 + 30000 - 10000 + 10000);
    EXPECT_TRUE(d.contas[1].banco);
    // The bank account moved in January and February, and no statement was imported for either
    // month.
    EXPECT_TRUE(d.contas[1].conciliacao.join(u'|').contains(QStringLiteral("sem extrato importado: jan, fev")))
        << d.contas[1].conciliacao.join(u'|').toStdString();
    ASSERT_FALSE(d.repasses.isEmpty());
    EXPECT_EQ(d.repasses[0].devido, 2500); // 5 % of January's 500 (the missions fund owes nothing)

    report::Report *report = dt2->Report1;
    const QString modelo = profu::caminhoRelatorio(QStringLiteral("prestacaoContas.fr3"));
    prestacao::prepara(report, modelo, d);
    report->prepare();
    // The proposed file name carries the year.
    EXPECT_EQ(report->proposedPdfName(), QStringLiteral("prestacao_contas_%1.pdf").arg(ano));
    // The mark names the open months abbreviated.
    EXPECT_EQ(report->pageMark(), QStringLiteral("PROVISÓRIO: meses abertos (dez)"));
    const QString pdf = dir.filePath(QStringLiteral("provisoria.pdf"));
    report->exportPdf(pdf);
    // pdftotext separates pages with form feeds; trailing blank pieces are dropped before
    // counting.
    QStringList paginas = pdfText(pdf).split(u'\f');
    while (!paginas.isEmpty() && paginas.last().trimmed().isEmpty())
        paginas.removeLast();
    ASSERT_GE(paginas.size(), 3);
    for (int i = 0; i < paginas.size(); ++i)
        EXPECT_TRUE(paginas[i].contains(QStringLiteral("PROVISÓRIO"))) << "página " << i + 1;
    const QString todo = paginas.join(u'\n');
    // R$ 950,00 and R$ 250,00 are the year's revenue and expense.
    for (const char *t : {"PRESTAÇÃO DE CONTAS ANUAL", "DÍZIMOS", "P/ MISSÕES", "MAT. CONSTRUÇÃO", "Missões", "Construção",
                          "Banco do Brasil", "R$ 950,00", "R$ 250,00", "PARECER DO CONSELHO FISCAL", "Presidente do Conselho Fiscal"})
        EXPECT_TRUE(todo.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(paginas.last().contains(QStringLiteral("PARECER DO CONSELHO FISCAL"))); // a page of its own, the last

    // December closed: the same figures, final.
    fechaMes(ano, 12);
    // Reloaded after December closes: the same revenue, now wholly from closing rows.
    d = prestacao::carrega(church, ano, QDate::currentDate());
    EXPECT_FALSE(d.provisorio());
    EXPECT_EQ(d.apuracao.receita, 95000);
    EXPECT_EQ(d.apuracao.receita, cents(QStringLiteral("SELECT SUM(receita) FROM balancete_conta WHERE ") + doAno));
    prestacao::prepara(report, modelo, d);
    report->prepare();
    EXPECT_TRUE(report->pageMark().isEmpty());
    const QString final = dir.filePath(QStringLiteral("final.pdf"));
    report->exportPdf(final);
    EXPECT_FALSE(pdfText(final).contains(QStringLiteral("PROVISÓRIO")));
}

// Every member who gave gets a page: the year's tithes, reversals with their
// sign, the total in figures and in words, the treasury's signature. In the
// folder, one file each for those who may be contacted; the others' pages in
// one PDF for paper.
TEST_F(PrestacaoTest, EveryGiverGetsAStatementWithTheTotalInWords)
{
    const int ano = QDate::currentDate().year() - 1;
    church.execute(QStringLiteral("UPDATE config SET nomeIgreja = 'IGREJA DO TESTE'"));
    // ANA and CARLA may be contacted and BENTO may not. SEM DIZIMO gives only in the following
    // year.
    church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, consente_contato) VALUES (2, 'ANA SILVA', 1), "
                                  "(3, 'BENTO SOUZA', 0), (4, 'CARLA DIAS', 1), (5, 'SEM DIZIMO', 1)"));
    // The extra "2" lands in cod_mem, so this is ANA's tithe.
    const int ana = entrada("dizimo", QDate(ano, 1, 5), 100, 1, 1, QStringLiteral("2"));
    entrada("dizimo", QDate(ano, 2, 5), 20.5, 1, 1, QStringLiteral("2"));
    // Reverses 20 of ANA's January tithe.
    entrada("dizimo", QDate(ano, 3, 5), -20, 1, 1, QStringLiteral("2"), 1, ana);
    entrada("dizimo", QDate(ano, 6, 9), 1500, 1, 1, QStringLiteral("3"));
    entrada("dizimo", QDate(ano, 12, 20), 45, 1, 1, QStringLiteral("4"));
    entrada("dizimo", QDate(ano + 1, 1, 3), 999, 1, 1, QStringLiteral("5")); // another year

    const QList<extratosAnuais::Doador> d = extratosAnuais::doadores(church, ano);
    // ANA: 100 + 20.50 - 20 = 100.50 over three entries, the reversal being one of them. BENTO
    // gives 1500 and CARLA 45.
    const struct
    {
        const char *nome;
        int dizimos;
        Centavos total;
        const char *extenso;
    } esperados[] = {{"ANA SILVA", 3, 10050, "cem reais e cinquenta centavos"},
                     {"BENTO SOUZA", 1, 150000, "mil e quinhentos reais"},
                     {"CARLA DIAS", 1, 4500, "quarenta e cinco reais"}};
    // Three givers in the order ANA, BENTO, CARLA; SEM DIZIMO is absent because his only tithe
    // falls outside the year.
    ASSERT_EQ(d.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i].nome, QString::fromLatin1(esperados[i].nome));
        EXPECT_EQ(d[i].dizimos.size(), esperados[i].dizimos);
        EXPECT_EQ(d[i].total(), esperados[i].total);
        // The total is turned into reais and spelled out.
        EXPECT_EQ(profu::porExtenso(tesouraria::reais(d[i].total())), QString::fromUtf8(esperados[i].extenso));
    }

    report::Report *report = dt2->Report1;
    const QString modelo = profu::caminhoRelatorio(QStringLiteral("extratosDizimos.fr3"));
    extratosAnuais::prepara(report, modelo, d, ano, QStringLiteral("IGREJA DO TESTE"));
    report->prepare();
    const QString um = dir.filePath(QStringLiteral("todos.pdf"));
    report->exportPdf(um);
    QStringList paginas = pdfText(um).split(u'\f');
    while (!paginas.isEmpty() && paginas.last().trimmed().isEmpty())
        paginas.removeLast();
    // One page per giver.
    ASSERT_EQ(paginas.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(esperados[i].nome);
        const QString p = paginas[i].simplified();
        EXPECT_TRUE(p.contains(QString::fromLatin1(esperados[i].nome)));
        EXPECT_TRUE(p.contains(QStringLiteral("Total do ano por extenso: %1.").arg(QString::fromUtf8(esperados[i].extenso)))) << p.toStdString();
        EXPECT_TRUE(p.contains(tesouraria::dinheiro(esperados[i].total)));
        EXPECT_TRUE(p.contains(QStringLiteral("Tesouraria · IGREJA DO TESTE")));
        EXPECT_TRUE(p.contains(QStringLiteral("Ano de %1").arg(ano)));
        // No page names another giver.
        for (int j = 0; j < 3; ++j) {
            if (j != i) {
                EXPECT_FALSE(p.contains(QString::fromLatin1(esperados[j].nome)));
            }
        }
    }
    // ANA's page marks her reversal.
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("(estorno)")));

    // The folder must already exist before files are written into it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
    const extratosAnuais::Arquivos a =
        extratosAnuais::gravaArquivos(report, modelo, d, ano, QStringLiteral("IGREJA DO TESTE"), dir.filePath(QStringLiteral("pasta")));
    // Files only for those who consented, ANA and CARLA. The name holds the year, the name with
    // underscores and the member code.
    ASSERT_EQ(a.arquivos.size(), 2);
    EXPECT_EQ(QFileInfo(a.arquivos[0]).fileName(), QStringLiteral("extrato_dizimos_%1_ANA_SILVA_2.pdf").arg(ano));
    EXPECT_TRUE(pdfText(a.arquivos[0]).simplified().contains(QStringLiteral("cem reais e cinquenta centavos")));
    EXPECT_TRUE(pdfText(a.arquivos[1]).contains(QStringLiteral("CARLA DIAS")));
    EXPECT_EQ(a.emPapelQuantos, 1); // no consent to be contacted: on paper, still
    const QString papel = pdfText(a.emPapel);
    EXPECT_TRUE(papel.contains(QStringLiteral("BENTO SOUZA")));
    EXPECT_FALSE(papel.contains(QStringLiteral("ANA SILVA")));
    // Two per-person files plus the single paper PDF.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("pasta"))).entryList(QDir::Files).size(), 3);
}

} // namespace
