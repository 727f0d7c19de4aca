/*
 * Tests the month close's bank-reconciliation check and the reconciliation screen. Both run on one
 * scenario from umMesComExtrato: last month on bank account 2, a tithe the statement shows and an
 * offering found only in the books. The books end at 1000 + 100 + 30 = 1130 against the
 * statement's 1100. The close is refused when the reason prompt gets an empty answer. With a
 * reason, the close goes through, and the reason is stored, audited, printed and protected from
 * later UPDATE or DELETE. The screen test checks both balances, the one book-only entry and the
 * printed reconciliation.
 */
#include "db/dataset.h"
#include "bank/conciliacao.h"
#include "data/dm2.h"
#include "report/report.h"
#include <QLabel>
#include <QTableWidget>
#include "bank/extrato.h"
#include "finance/financetest.h"

namespace {

// Last month on a bank account: a tithe the bank shows, an offering typed on
// the account that the bank never received, the statement imported.
QDate umMesComExtrato(db::Connection &church)
{
    // Last month, with the account opening on its first day at 1000.
    const QDate m = QDate::currentDate().addMonths(-1);
    const QDate inicio(m.year(), m.month(), 1);
    church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, numero, saldo_inicial, data_inicial) "
                                  "VALUES (2, 'Banco', 'CONTA CORRENTE', '1-0', 1000, :d)"),
                   {{QStringLiteral("d"), inicio}});
    church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, cpf) VALUES (10, 'MARIA DA SILVA', '123.456.789-09')"));
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit, cod_conta, cod_forma) "
                                  "VALUES (:d, 'DÍZIMO DE MEMBRO COD [10]', 100, 10, 'A', 2, 2)"),
                   {{QStringLiteral("d"), inicio.addDays(4)}});
    // Typed on the bank account, never received by the bank.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, culto, sit, cod_conta, cod_forma) "
                                  "VALUES (:d, 'OFERTA/ENTRADA: DE CULTO/EBD', 30, 'DE CULTO/EBD', 'A', 2, 2)"),
                   {{QStringLiteral("d"), inicio.addDays(6)}});
    // The statement opens at 1000, shows the 100 Pix carrying the member's CPF on the fifth, and
    // closes at 1100 on the month's last day (first day plus daysInMonth - 1). The layout is
    // proposed, read and confirmed in one step, leaving the offering as the book entry the bank
    // lacks.
    const auto br = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    const QByteArray csv = QStringLiteral("Data;Historico;Valor;Saldo\n%1;SALDO ANTERIOR;;1.000,00\n"
                                          "%2;PIX 123.456.789-09;100,00;1.100,00\n%3;SALDO;;1.100,00\n")
                               .arg(br(inicio), br(inicio.addDays(4)), br(inicio.addDays(m.daysInMonth() - 1)))
                               .toUtf8();
    extrato::confirma(church, extrato::prepara(church, 2, QStringLiteral("extrato.csv"), csv, extrato::proporMapa(csv)));

    return m;
}

// "Fechar o Mês" with a bank account whose statement disagrees with the
// books: refused without a reason; with one, closed, the reason kept with
// the closing row and in the audit trail.
TEST_F(BalancoTest, AMonthWhoseBankDoesNotReconcileClosesOnlyWithAReason)
{
    const QDate m = umMesComExtrato(church);
    // The balance screen is processed for that month. The name comes from the upper-case list at
    // month - 1, January being index 0.
    processa(m.year(), profu::mesesMaiusculos().at(m.month() - 1).toUtf8().constData());
    ASSERT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    // An empty reason refuses the close: no closing row is written. The next-to-last message is
    // the question naming the differences; the last is the refusal.
    messages->answers << QString(); // no reason
    fm_bal->btFechamentoMes->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    ASSERT_GE(messages->records.size(), 2);
    const QString pergunta = messages->records[messages->records.size() - 2].text;
    EXPECT_TRUE(pergunta.contains(QString::fromUtf8("Banco: saldo final do banco R$ 1.100,00, dos livros R$ 1.130,00; "
                                                    "1 lançamento(s) dos livros fora do banco")))
        << pergunta.toStdString();
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("O mês não foi fechado")));

    // Answers are used in the order asked: first the reason, then true for the confirmation that
    // follows.
    messages->answers << QStringLiteral("oferta depositada no mês seguinte") << true;
    fm_bal->btFechamentoMes->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1);
    EXPECT_EQ(church.query(QStringLiteral("SELECT motivo FROM balancete_ressalva WHERE cod_conta = 2")).rows.at(0).at(0).toString(),
              QStringLiteral("oferta depositada no mês seguinte"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'balancete_ressalva'")), 1);
    // The reason stays as the close wrote it, whatever the program's account sends.
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE balancete_ressalva SET motivo = 'outro'")), db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("DELETE FROM balancete_ressalva")), db::DbError);
    // The month's balance says it, with the reason.
    QString impresso;
    // The print is captured through the preview so its text can be searched for the reason.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    fm_bal->btImprimir->click();
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("Fechado sem conciliação bancária"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("oferta depositada no mês seguinte")));
}

// The reconciliation screen lists both sides of the month and prints them.
TEST_F(BalancoTest, TheReconciliationScreenListsBothSidesAndPrints)
{
    const QDate m = umMesComExtrato(church);
    // The screen opens on the bank account and on last month, at combo index month - 1.
    fm_conciliacao = new Tfm_conciliacao;
    fm_conciliacao->show();
    EXPECT_EQ(fm_conciliacao->cbConta->currentText(), QStringLiteral("Banco"));
    EXPECT_EQ(fm_conciliacao->cbMes->currentIndex(), m.month() - 1);
    // Opening balances agree at 1000, and closing ones differ by the 30 offering: 1100 at the
    // bank, 1130 in the books. Nothing is bank-only, and the one book-only row shows R$ 30,00 in
    // its third column.
    fm_conciliacao->btConciliar->click();
    EXPECT_EQ(fm_conciliacao->lbSaldos->text(),
              QString::fromUtf8("Saldo inicial: banco R$ 1.000,00, livros R$ 1.000,00.   Saldo final: banco R$ 1.100,00, livros R$ 1.130,00."));
    EXPECT_TRUE(fm_conciliacao->lbSituacao->text().startsWith(QString::fromUtf8("Não conciliada: saldo final do banco")));
    EXPECT_EQ(fm_conciliacao->tbSoNoBanco->rowCount(), 0);
    ASSERT_EQ(fm_conciliacao->tbSoNosLivros->rowCount(), 1);
    EXPECT_EQ(fm_conciliacao->tbSoNosLivros->item(0, 2)->text(), QStringLiteral("R$ 30,00"));
    QString impresso;
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    fm_conciliacao->btImprimir->click();
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("CONCILIAÇÃO BANCÁRIA"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("OFERTA/ENTRADA: DE CULTO/EBD"))) << impresso.toStdString();
    delete fm_conciliacao;
}

} // namespace
