#include "data/dmConexao.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "finance/fechamento.h"
#include "finance/financetest.h"
#include "finance/ofertas.h"
#include "finance/relDOD.h"
#include "admin/configGeral.h"
#include "treasury/cadastros.h"
#include "treasury/estornos.h"
#include "treasury/tesouraria.h"
#include "treasury/transferencias.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QDateEdit>
#include <memory>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using tesouraria::Centavos;

namespace {

class TesourariaTest : public BalancoTest
{
protected:
    void TearDown() override
    {
        delete fm_estornos;
        delete fmDOD;
        delete fm_fundos;
        delete fm_contas;
        delete fmConfig;
        delete fm_ofer;
        BalancoTest::TearDown();
    }

    // An entry as a screen saves it, with its method, account and fund.
    void entrada(const char *tabela, const char *data, double valor, int forma = 1, int conta = 1, int fundo = 1)
    {
        const QString t = QString::fromLatin1(tabela);
        const bool despesa = t == QLatin1String("despesa");
        church.execute(QStringLiteral("INSERT INTO %1 (data, descriminacao, %2, sit, cod_forma, cod_conta, cod_fundo%3) "
                                      "VALUES (:d, 'E', :v, 'A', :forma, :conta, :fundo%4)")
                           .arg(t, despesa ? QStringLiteral("despesa") : QStringLiteral("receita"),
                                t == QLatin1String("dizimo") ? QStringLiteral(", cod_mem") : QString(),
                                t == QLatin1String("dizimo") ? QStringLiteral(", 1") : QString()),
                       {{QStringLiteral("d"), QDate::fromString(QString::fromLatin1(data), Qt::ISODate)},
                        {QStringLiteral("v"), valor},
                        {QStringLiteral("forma"), forma},
                        {QStringLiteral("conta"), conta},
                        {QStringLiteral("fundo"), fundo}});
    }

    QString texto(const QString &sql) { return church.query(sql).rows[0][0].toString(); }

    QStringList totais() const
    {
        // The carried balance, the month's receipts, its expenses, the balance, the share.
        return {fm_bal->lbSaldoAnterior->text(), fm_bal->Label7->text(), fm_bal->Label8->text(), fm_bal->Label9->text(),
                fm_bal->Label12->text()};
    }
};

// 5 % of a month's receipts in whole cents: half a cent away from zero.
TEST(Repasse, TheShareIsRoundedToTheCentByAStatedRule)
{
    const struct
    {
        Centavos base, parte;
    } casos[] = {{30, 2}, {29, 1}, {10, 1}, {9, 0}, {0, 0}, {-30, -2}, {-29, -1}, {100000, 5000}, {1530, 77}};
    for (const auto &c : casos)
        EXPECT_EQ(tesouraria::cincoPorCento(c.base), c.parte) << c.base;
    const struct
    {
        const char *texto;
        Centavos cents;
    } valores[] = {{"1234.50", 123450}, {"-0.05", -5}, {"0.10", 10}, {"17", 1700}, {"999999999999.99", 99999999999999}};
    for (const auto &v : valores)
        EXPECT_EQ(tesouraria::centavos(QVariant(QString::fromLatin1(v.texto))), v.cents) << v.texto;
}

// A church that arrives with money in the bank: carried into its month, never
// a receipt, owing nothing; closed with the month, then fixed.
TEST_F(TesourariaTest, AnOpeningBalanceIsCarriedNeitherReceivedNorOwed)
{
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, saldo_inicial, data_inicial) "
                                  "VALUES (2, 'Banco', 'CONTA CORRENTE', 8000, '2024-03-01')"));
    entrada("ofertas", "2024-03-10", 100);
    processa(2024, "MARÇO");
    EXPECT_EQ(totais(), QStringList({"R$ 8.000,00", "R$ 100,00", "R$ 0,00", "R$ 8.100,00", "R$ 5,00"}));
    const tesouraria::Apuracao &a = fm_bal->processado().apuracao;
    EXPECT_EQ(a.anterior, 800000);
    EXPECT_EQ(a.receita, 10000);
    EXPECT_EQ(a.conta(2)->anterior, 800000);
    EXPECT_EQ(a.fundo(1)->anterior, 800000); // Geral holds what no other fund does
    EXPECT_EQ(fm_bal->tbContas->item(1, 1)->text(), QStringLiteral("R$ 8.000,00"));
    fecha();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    EXPECT_EQ(texto(QStringLiteral("SELECT CONCAT(receita, '|', saldoAnterior, '|', MEAN) FROM balancetesmensais")),
              QStringLiteral("8100|8000.00|5"));
    EXPECT_EQ(texto(QStringLiteral("SELECT CONCAT(saldo_anterior, '|', receita, '|', saldo) FROM balancete_conta WHERE cod_conta = 2")),
              QStringLiteral("8000.00|0.00|8000.00"));
    // Its month closed, the opening balance is part of it.
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE conta SET saldo_inicial = 9000 WHERE cod_conta = 2")), db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("DELETE FROM conta WHERE cod_conta = 2")), db::DbError);
    // April carries it once, from the closing row.
    entrada("ofertas", "2024-04-07", 50);
    processa(2024, "ABRIL");
    EXPECT_EQ(totais(), QStringList({"R$ 8.100,00", "R$ 50,00", "R$ 0,00", "R$ 8.150,00", "R$ 2,50"}));
}

// The Sunday's cash deposited in the bank: in both accounts' books, in
// neither receipts nor expenses; a Pix tithe goes to the Pix account and is
// totalled by method.
TEST_F(TesourariaTest, ADepositMovesBetweenAccountsAndAPixTitheIsTotalledByMethod)
{
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, data_inicial) VALUES (2, 'Banco', 'CONTA CORRENTE', '2024-01-01')"));
    church.execute(QStringLiteral("UPDATE forma_pagamento SET cod_conta = 2 WHERE nome = 'Pix'"));
    entrada("ofertas", "2024-03-03", 500);
    church.execute(QStringLiteral("INSERT INTO transferencia (data, conta_origem, conta_destino, valor, descriminacao, sit) "
                                  "VALUES ('2024-03-04', 1, 2, 400, 'DEPÓSITO', 'A')"));
    // A Pix tithe whose account is not said: the method's.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_forma) "
                                  "VALUES ('2024-03-05', 'D', 100, 1, 'A', 2)"));
    EXPECT_EQ(texto(QStringLiteral("SELECT cod_conta FROM dizimo")), QStringLiteral("2"));
    processa(2024, "MARÇO");
    const tesouraria::Apuracao &a = fm_bal->processado().apuracao;
    EXPECT_EQ(a.receita, 60000);
    EXPECT_EQ(a.despesa, 0);
    EXPECT_EQ(*a.conta(1), (tesouraria::Linha{1, QStringLiteral("Caixa"), true, 0, 50000, 0, 0, 40000}));
    EXPECT_EQ(*a.conta(2), (tesouraria::Linha{2, QStringLiteral("Banco"), true, 0, 10000, 0, 40000, 0}));
    QMap<QString, Centavos> porForma;
    for (const tesouraria::PorForma &f : a.formas)
        porForma[f.nome] = f.receita;
    EXPECT_EQ(porForma.value(QStringLiteral("Dinheiro")), 50000);
    EXPECT_EQ(porForma.value(QStringLiteral("Pix")), 10000);
    EXPECT_EQ(totais(), QStringList({"R$ 0,00", "R$ 600,00", "R$ 0,00", "R$ 600,00", "R$ 30,00"}));
    EXPECT_TRUE(testsupport::columnOf(dmQ->zqBalanco, "descriminacao").contains(QStringLiteral("TRANSFERÊNCIA Caixa > Banco: DEPÓSITO")));
    EXPECT_TRUE(testsupport::columnOf(dmQ->zqBalanco, "forma").contains(QStringLiteral("Pix")));
    // The listing one method at a time: only its entries shown, and their total.
    auto mostradas = [] {
        QStringList linhas;
        for (int r = 0; r < dmQ->zqBalanco->recordCount(); ++r)
            if (!fm_bal->DBGrid2->isRowHidden(r))
                linhas << dmQ->zqBalanco->valueAt(r, dmQ->zqBalanco->fieldIndex(QStringLiteral("descriminacao"))).toString();
        return linhas;
    };
    const qsizetype todas = mostradas().size();
    EXPECT_EQ(todas, 4); // the carried balance, the offering, the deposit, the tithe
    fm_bal->cbForma->setCurrentIndex(fm_bal->cbForma->findText(QStringLiteral("Pix")));
    EXPECT_EQ(mostradas(), QStringList({QStringLiteral("D")}));
    EXPECT_EQ(fm_bal->lbTotalForma->text(), QStringLiteral("Pix: 1 lançamento(s), receitas R$ 100,00, despesas R$ 0,00"));
    fm_bal->cbForma->setCurrentIndex(0);
    EXPECT_EQ(mostradas().size(), todas);
    EXPECT_TRUE(fm_bal->lbTotalForma->text().isEmpty());
    // The printout has the month by account, fund and method too.
    QString impresso;
    modal->on(QStringLiteral("frxPreview"), [&impresso](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    fm_bal->btImprimir->click();
    for (const char *trecho : {"Por conta", "Banco", "Por fundo", "Geral", "Por forma de pagamento", "Pix", "R$ 400,00"})
        EXPECT_TRUE(impresso.contains(QString::fromUtf8(trecho))) << trecho;

    fecha();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês de MARÇO Fechado c/ Sucesso!"));
    EXPECT_EQ(texto(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', cod_conta, saldo_anterior, receita, despesa, entradas, "
                                   "saidas, saldo) ORDER BY cod_conta SEPARATOR ' ') FROM balancete_conta")),
              QStringLiteral("1|0.00|500.00|0.00|0.00|400.00|100.00 2|0.00|100.00|0.00|400.00|0.00|500.00"));
    EXPECT_EQ(texto(QStringLiteral("SELECT sit FROM transferencia")), QStringLiteral("F"));
    // The transfer is in the closed books now; one of an account to itself, or of nothing, never is.
    const char *recusadas[] = {"UPDATE transferencia SET valor = 1",
                               "DELETE FROM transferencia",
                               "INSERT INTO transferencia (data, conta_origem, conta_destino, valor, sit) VALUES (CURDATE(), 1, 1, 5, 'A')",
                               "INSERT INTO transferencia (data, conta_origem, conta_destino, valor, sit) VALUES (CURDATE(), 1, 2, 0, 'A')"};
    for (const char *sql : recusadas)
        EXPECT_THROW(church.execute(QString::fromLatin1(sql)), db::DbError) << sql;
}

// An account typed on its screen; a fund's statement over a period, its
// opening balance a line of its own.
TEST_F(TesourariaTest, AnAccountOnItsScreenAndAFundsStatement)
{
    fm_contas = new Tfm_contas;
    fm_contas->show();
    fm_contas->Inserir1Click();
    typeInto(fm_contas->edNome, QStringLiteral("Poupança da Construção"));
    typeInto(fm_contas->edSaldo, QStringLiteral("1.250,50"));
    typeInto(fm_contas->edData, QStringLiteral("01032024"));
    fm_contas->cbTipo->setCurrentIndex(fm_contas->cbTipo->findText(QStringLiteral("POUPANÇA")));
    Q_EMIT fm_contas->cbTipo->textActivated(QStringLiteral("POUPANÇA"));
    messages->records.clear();
    fm_contas->Salvar1Click();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(texto(QStringLiteral("SELECT CONCAT_WS('|', nome, tipo, saldo_inicial, data_inicial, ativa) FROM conta WHERE cod_conta <> 1")),
              QStringLiteral("Poupança da Construção|POUPANÇA|1250.50|2024-03-01|1"));
    fm_contas->Ativar1Click();
    EXPECT_EQ(texto(QStringLiteral("SELECT ativa FROM conta WHERE cod_conta <> 1")), QStringLiteral("0"));
    // In use, an account is not removed: the screen says to deactivate it.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit, cod_conta) SELECT '2024-03-05', 10, 'A', cod_conta FROM conta WHERE cod_conta <> 1"));
    fm_contas->dados->locate(QStringLiteral("cod_conta"), texto(QStringLiteral("SELECT cod_conta FROM conta WHERE cod_conta <> 1")).toInt());
    messages->records.clear();
    messages->answers << true;
    fm_contas->Excluir1Click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Este item está em uso nos lançamentos: desative-o em vez de excluir."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM conta")), 2);

    church.execute(QStringLiteral("INSERT INTO fundo (cod_fundo, nome, saldo_inicial, data_inicial) VALUES (2, 'Missões', 500, '2024-03-01')"));
    entrada("ofertas", "2024-03-03", 300, 1, 1, 2);
    entrada("despesa", "2024-03-12", 120, 1, 1, 2);
    entrada("ofertas", "2024-03-13", 999); // Geral's
    const tesouraria::Extrato e = tesouraria::extratoFundo(church, 2, QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_EQ(e.anterior, 0);
    ASSERT_EQ(e.linhas.size(), 3);
    EXPECT_EQ(e.linhas[0].descricao, QStringLiteral("SALDO INICIAL DO FUNDO"));
    EXPECT_EQ(e.linhas[0].saldo, 50000);
    EXPECT_EQ(e.linhas[2].saldo, 68000);
    EXPECT_EQ(e.saldo, 68000);
    // April's statement starts from March's balance.
    EXPECT_EQ(tesouraria::extratoFundo(church, 2, QDate(2024, 4, 1), QDate(2024, 4, 30)).anterior, 68000);

    fm_fundos = new Tfm_fundos;
    fm_fundos->show();
    ASSERT_TRUE(fm_fundos->dados->locate(QStringLiteral("cod_fundo"), 2));
    fm_fundos->dtExtratoIni->setDate(QDate(2024, 3, 1));
    fm_fundos->dtExtratoFim->setDate(QDate(2024, 3, 31));
    QString impresso;
    modal->on(QStringLiteral("frxPreview"), [&impresso](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    fm_fundos->Extrato1Click();
    for (const char *trecho : {"EXTRATO DO FUNDO MISSÕES", "SALDO INICIAL DO FUNDO", "R$ 680,00", "Período de 01/03/2024 a 31/03/2024"})
        EXPECT_TRUE(impresso.contains(QString::fromUtf8(trecho))) << trecho;
    EXPECT_FALSE(impresso.contains(QStringLiteral("R$ 999,00")));
}

// Each method's own account, chosen on the configuration screen: an entry
// of that method goes there unless it says otherwise.
TEST_F(TesourariaTest, AMethodsAccountIsChosenOnTheConfigurationScreen)
{
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, data_inicial) VALUES (2, 'Banco', 'CONTA CORRENTE', '2024-01-01')"));
    fmConfig = new TfmConfig;
    fmConfig->show();
    ASSERT_EQ(fmConfig->contaDaForma.size(), 7);
    QComboBox *pix = fmConfig->findChild<QComboBox *>(QStringLiteral("cbContaForma2"));
    ASSERT_NE(pix, nullptr);
    pix->setCurrentIndex(pix->findText(QStringLiteral("Banco")));
    Q_EMIT pix->activated(pix->currentIndex());
    EXPECT_EQ(texto(QStringLiteral("SELECT cod_conta FROM forma_pagamento WHERE nome = 'Pix'")), QStringLiteral("2"));
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit, cod_forma) VALUES ('2024-03-03', 10, 'A', 2)"));
    EXPECT_EQ(texto(QStringLiteral("SELECT cod_conta FROM ofertas")), QStringLiteral("2"));
    pix->setCurrentIndex(0);
    Q_EMIT pix->activated(0);
    EXPECT_TRUE(church.query(QStringLiteral("SELECT cod_conta FROM forma_pagamento WHERE nome = 'Pix'")).rows[0][0].isNull());
}

// The DOD filtered by method, and totalled by method.
TEST_F(TesourariaTest, TheDodFiltersAndTotalsByMethod)
{
    entrada("dizimo", "2024-03-03", 100, 2);
    entrada("dizimo", "2024-03-10", 40);
    entrada("dizimo", "2024-03-17", 60);
    fmDOD = new TfmDOD;
    fmDOD->show();
    fmDOD->DateTimePicker1->setDate(QDate(2024, 3, 1));
    fmDOD->DateTimePicker2->setDate(QDate(2024, 3, 31));
    fmDOD->ComboBox1->setCurrentIndex(dod::Dizimos);
    messages->records.clear();
    fmDOD->BitBtn1->click();
    EXPECT_EQ(fmDOD->Label4->text(), QStringLiteral("R$ 200,00"));
    EXPECT_EQ(fmDOD->lbPorForma->text(), QStringLiteral("Dinheiro: R$ 100,00   Pix: R$ 100,00"));
    fmDOD->cbForma->setCurrentText(QStringLiteral("Pix"));
    fmDOD->BitBtn1->click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Existe(m) 1 registro(s) nesta data"));
    EXPECT_EQ(fmDOD->Label4->text(), QStringLiteral("R$ 100,00"));
    EXPECT_EQ(fmDOD->lbPorForma->text(), QStringLiteral("Pix: R$ 100,00"));
}

// Designated money stays in its fund; the share is owed on Geral's receipts only.
TEST_F(TesourariaTest, AMissionsOfferingAndExpenseMoveOnlyTheirFund)
{
    church.execute(QStringLiteral("INSERT INTO fundo (cod_fundo, nome, repassa, data_inicial) VALUES (2, 'Missões', 0, '2024-01-01')"));
    entrada("ofertas", "2024-03-03", 300, 1, 1, 2);
    entrada("ofertas", "2024-03-10", 200);
    entrada("despesa", "2024-03-12", 120, 1, 1, 2);
    processa(2024, "MARÇO");
    const tesouraria::Apuracao &a = fm_bal->processado().apuracao;
    EXPECT_EQ(a.fundo(2)->receita, 30000);
    EXPECT_EQ(a.fundo(2)->despesa, 12000);
    EXPECT_EQ(a.fundo(2)->saldo(), 18000);
    EXPECT_EQ(a.fundo(1)->saldo(), 20000);
    EXPECT_EQ(a.baseRepasse, 20000);
    EXPECT_EQ(totais().at(4), QStringLiteral("R$ 10,00"));
    EXPECT_EQ(fm_bal->tbFundos->item(1, 0)->text(), QStringLiteral("Missões"));
    EXPECT_EQ(fm_bal->tbFundos->item(1, 4)->text(), QStringLiteral("R$ 180,00"));
}

// Each month's share rounded at its close; the year's is their sum.
TEST_F(TesourariaTest, TheYearsShareIsTheSumOfItsMonthsInWholeCents)
{
    entrada("ofertas", "2024-01-07", 0.30);
    entrada("ofertas", "2024-02-04", 0.30);
    processa(2024, "JANEIRO");
    fecha();
    EXPECT_EQ(texto(QStringLiteral("SELECT CAST(MEAN AS CHAR) FROM balancetesmensais")), QStringLiteral("0.02"));
    processa(2024, "TODOS");
    EXPECT_EQ(totais().at(4), QStringLiteral("R$ 0,04")); // not 5 % of 0,60
}

// A closed month's offering corrected in the open month: a reversal that
// names it, counted once with its sign; the database holds the rules.
TEST_F(TesourariaTest, AReversalOfAClosedMonthsOfferingCountsOnceWithItsSign)
{
    entrada("ofertas", "2024-02-04", 100);
    processa(2024, "FEVEREIRO");
    fecha();
    const QString original = texto(QStringLiteral("SELECT cod_oferta FROM ofertas"));

    fm_estornos = new Tfm_estornos;
    fm_estornos->show();
    fm_estornos->cbTipo->setCurrentText(QStringLiteral("Ofertas"));
    fm_estornos->dtInicial->setDate(QDate(2024, 1, 1));
    fm_estornos->btPesquisar->click();
    ASSERT_TRUE(fm_estornos->btEstornar->isEnabled());
    EXPECT_EQ(fm_estornos->edValor->text(), QStringLiteral("100,00"));
    fm_estornos->edValor->setText(QStringLiteral("30,00"));
    fm_estornos->edMotivo->setText(QStringLiteral("digitado a maior"));
    messages->answers << true;
    fm_estornos->btEstornar->click();
    EXPECT_EQ(texto(QStringLiteral("SELECT CONCAT_WS('|', receita, estorno_de, descriminacao, data = CURDATE()) FROM ofertas "
                                   "WHERE estorno_de IS NOT NULL")),
              QStringLiteral("-30|%1|ESTORNO: DIGITADO A MAIOR|1").arg(original));
    ASSERT_EQ(fm_estornos->lista->recordCount(), 1);
    EXPECT_EQ(fm_estornos->lista->field(QStringLiteral("restante")).displayText(), QStringLiteral("R$ 70,00"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'ofertas' AND operacao = 'INSERT' "
                                   "AND JSON_VALUE(depois, '$.estorno_de') = %1").arg(original)),
              1);

    // Counted once, with its sign, in its own month.
    const QDate hoje = QDate::currentDate();
    const tesouraria::Apuracao a = tesouraria::apura(church, hoje.year(), hoje.month());
    EXPECT_EQ(a.receita, -3000);
    EXPECT_EQ(a.anterior, 10000);
    EXPECT_EQ(a.saldo(), 7000);

    // What the database refuses: more than is left, the wrong sign, a reversal
    // of a reversal, another fund, a negative entry that reverses nothing.
    const QString recusadas[] = {
        QStringLiteral("INSERT INTO ofertas (data, receita, sit, estorno_de) VALUES (CURDATE(), -80, 'A', %1)").arg(original),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit, estorno_de) VALUES (CURDATE(), 10, 'A', %1)").arg(original),
        QStringLiteral("INSERT INTO ofertas (data, despesa, sit, estorno_de) VALUES (CURDATE(), -10, 'A', %1)").arg(original),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit, estorno_de) SELECT CURDATE(), -1, 'A', cod_oferta FROM ofertas "
                       "WHERE estorno_de IS NOT NULL"),
        QStringLiteral("INSERT INTO fundo (cod_fundo, nome, data_inicial) VALUES (2, 'Outro', CURDATE())"),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit, estorno_de, cod_fundo) VALUES (CURDATE(), -10, 'A', %1, 2)").arg(original),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), -30, 'A')"),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), 0, 'A')"),
    };
    for (const QString &sql : recusadas) {
        if (sql.startsWith(QLatin1String("INSERT INTO fundo"))) {
            church.execute(sql);
            continue;
        }
        EXPECT_THROW(church.execute(sql), db::DbError) << sql.toStdString();
    }
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit, estorno_de) VALUES (CURDATE(), -70, 'A', %1)").arg(original));
}

// The faults of the close, each as it was met.
TEST_F(TesourariaTest, AnEmptyMonthClosesAndAMonthNotEndedDoesNot)
{
    entrada("ofertas", "2024-01-07", 100);
    processa(2024, "JANEIRO");
    fecha();
    // February had nothing: processed with its carried balance, closed with no movement.
    messages->records.clear();
    processa(2024, "FEVEREIRO");
    EXPECT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    fecha();
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("FEVEREIRO/2024 não tem lançamentos."))) << messages->texts().first().toStdString();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Mês de FEVEREIRO Fechado c/ Sucesso!"));
    EXPECT_EQ(texto(QStringLiteral("SELECT CONCAT_WS('|', receita, despesa, saldo, MEAN, saldoAnterior) FROM balancetesmensais "
                                   "WHERE mes = 2")),
              QStringLiteral("100|0|100|0|100.00"));

    // This month has not ended: neither the screen nor the database closes it.
    const QDate hoje = QDate::currentDate();
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), 10, 'A')"));
    messages->records.clear();
    const fechamento::Processamento p = fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, hoje.year(), hoje.month(), QStringLiteral("X"));
    EXPECT_EQ(fechamento::fecha(dmConn->zConnR, dmQ->zqBalanco, p, QStringLiteral("X")).resultado,
              fechamento::Resultado::NaoTerminou);
    const QString cedo[] = {
        QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) VALUES (%1, %2, 0, 0, 0, '%3')")
            .arg(hoje.month()).arg(hoje.year()).arg(QDate(hoje.year(), hoje.month(), 1).toString(Qt::ISODate)),
        QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (LAST_DAY(CURDATE()) + INTERVAL 1 DAY, 10, 'A')"),
        // As much as the books hold, and no more.
        QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), 1e17, 'A')"),
    };
    for (const QString &sql : cedo)
        EXPECT_THROW(church.execute(sql), db::DbError) << sql.toStdString();
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES (CURDATE(), 999999999999.99, 'A')"));
}

TEST_F(TesourariaTest, AnAmountTheBooksCannotHoldIsRefusedOnTheScreen)
{
    dmQ->zqOfertas->open(); // as the main window loads it
    fm_ofer = new Tfm_ofer;
    fm_ofer->show();
    fm_ofer->Inserir1Click();
    typeInto(fm_ofer->DBEdit2, QStringLiteral("100000000000000000"));
    fm_ofer->DBComboBox1->setCurrentText(QStringLiteral("DE CULTO/EBD"));
    messages->records.clear();
    fm_ofer->Salvar1Click();
    EXPECT_EQ(messages->texts(), QStringList({tesouraria::mensagemValorGrande()}));
    EXPECT_TRUE(fm_ofer->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas")), 0);
    fm_ofer->Cancelar1Click();
}

// The link falls on the close's commit and the server stays away: nothing
// is said to be closed or open, and the listing shows neither.
TEST_F(TesourariaTest, ACloseWhoseCommitIsUnansweredWithTheServerAwayIsNotCalledOpen)
{
    entrada("ofertas", "2024-03-03", 100);
    processa(2024, "MARÇO");
    db::Connection &app = dmConn->zConnR;
    bool caiu = false;
    app.setReplyLostHook([&](const QString &sql) {
        if (sql == QLatin1String("COMMIT")) {
            caiu = true;
            return true;
        }
        return false;
    });
    app.setFaultHook([&](const QString &) { return caiu; });
    messages->records.clear();
    fecha();
    app.setFaultHook({});
    app.setReplyLostHook({});
    ASSERT_TRUE(caiu);
    ASSERT_FALSE(messages->texts().isEmpty());
    const QString dito = messages->texts().last();
    EXPECT_TRUE(dito.startsWith(QStringLiteral("A conexão com o servidor caiu ao gravar o fechamento e ainda não se sabe"))) << dito.toStdString();
    EXPECT_FALSE(dito.contains(QStringLiteral("O mês não foi fechado")));
    EXPECT_FALSE(dmQ->zqBalanco->active()); // no entry shown open while it is not known
    EXPECT_TRUE(fm_bal->btProcessar->isEnabled());
    // It was closed: processing again says so.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1);
}

} // namespace

namespace {

// The treasury's own screens keep every screen's conventions: while a row is
// typed the list cannot move and F2 does nothing; Esc and the window's button
// ask before dropping it (Cancelar: it stays as typed; Não: dropped; Sim:
// saved by the screen's own save; Esc stays on the screen, the button closes it).
TEST_F(TesourariaTest, TheTreasuryScreensNeverDropATypedRowUnasked)
{
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, data_inicial) VALUES (2, 'Banco', 'CONTA CORRENTE', '2024-01-01')"));
    const struct
    {
        const char *nome;
        std::function<ui::DataScreen *()> abre;
        std::function<void(ui::DataScreen *)> digita;
        const char *guardado; // how many rows the typed one left on the server
    } telas[] = {
        {"Contas", [] { return new Tfm_contas; },
         [](ui::DataScreen *d) { testsupport::typeInto(static_cast<Tfm_contas *>(d)->edNome, QStringLiteral("POUPANÇA")); },
         "SELECT COUNT(*) FROM conta WHERE nome = 'POUPANÇA'"},
        {"Fundos", [] { return new Tfm_fundos; },
         [](ui::DataScreen *d) { testsupport::typeInto(static_cast<Tfm_fundos *>(d)->edNome, QStringLiteral("AÇÃO SOCIAL")); },
         "SELECT COUNT(*) FROM fundo WHERE nome = 'AÇÃO SOCIAL'"},
        {"Categorias", [] { return new Tfm_categorias; },
         [](ui::DataScreen *d) { testsupport::typeInto(static_cast<Tfm_categorias *>(d)->edNome, QStringLiteral("RETIRO")); },
         "SELECT COUNT(*) FROM categoria WHERE nome = 'RETIRO'"},
        {"Transferências", [] { return new Tfm_transferencias; },
         [](ui::DataScreen *d) {
             auto *t = static_cast<Tfm_transferencias *>(d);
             testsupport::typeInto(t->edValor, QStringLiteral("150"));
             t->dados->field(QStringLiteral("conta_destino")).setValue(2);
         },
         "SELECT COUNT(*) FROM transferencia WHERE valor = 150"},
    };
    for (const auto &t : telas) {
        SCOPED_TRACE(t.nome);
        std::unique_ptr<ui::DataScreen> d(t.abre());
        d->show();
        auto *inserir = d->findChild<QAction *>(QStringLiteral("Inserir1"));
        auto *grade = d->findChild<ui::DBGrid *>(QStringLiteral("DBGrid1"));
        ASSERT_TRUE(inserir && grade);
        auto dadosDe = [](ui::DataScreen *tela) {
            auto *cadastro = dynamic_cast<TelaCadastroTesouraria *>(tela);
            return cadastro ? cadastro->dados : static_cast<Tfm_transferencias *>(tela)->dados;
        };
        db::Dataset *dados = dadosDe(d.get());
        inserir->trigger();
        t.digita(d.get());
        ASSERT_EQ(dados->state(), db::Dataset::State::Insert);
        EXPECT_FALSE(grade->isEnabled());
        modal->shown.clear();
        QTest::keyClick(d.get(), Qt::Key_F2);
        EXPECT_TRUE(modal->shown.isEmpty());
        EXPECT_EQ(dados->state(), db::Dataset::State::Insert);

        messages->records.clear();
        messages->answers << int(ui::Answer::Cancel);
        QTest::keyClick(d.get(), Qt::Key_Escape);
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(dados->state(), db::Dataset::State::Insert);
        messages->answers << int(ui::Answer::No);
        d->close();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(count(QString::fromUtf8(t.guardado)), 0);

        // Opened again (the menu makes the screen anew each time).
        d.reset(t.abre());
        d->show();
        inserir = d->findChild<QAction *>(QStringLiteral("Inserir1"));
        dados = dadosDe(d.get());
        inserir->trigger();
        ASSERT_EQ(dados->state(), db::Dataset::State::Insert);
        t.digita(d.get());
        messages->records.clear();
        messages->answers << int(ui::Answer::Yes);
        QTest::keyClick(d.get(), Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible()); // Esc saves and stays
        EXPECT_EQ(count(QString::fromUtf8(t.guardado)), 1) << messages->texts().join(u'|').toStdString();
        QTest::keyClick(d.get(), Qt::Key_Escape); // nothing typed: closes
        EXPECT_FALSE(d->isVisible());
        messages->answers.clear();
    }
}

} // namespace
