#include "db/dataset.h"
#include "bank/extrato.h"
#include "finance/financetest.h"

namespace {

// "Fechar o Mês" with a bank account whose statement disagrees with the
// books: refused without a reason; with one, closed, the reason kept with
// the closing row and in the audit trail.
TEST_F(BalancoTest, AMonthWhoseBankDoesNotReconcileClosesOnlyWithAReason)
{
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
    const auto br = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    const QByteArray csv = QStringLiteral("Data;Historico;Valor;Saldo\n%1;SALDO ANTERIOR;;1.000,00\n"
                                          "%2;PIX 123.456.789-09;100,00;1.100,00\n%3;SALDO;;1.100,00\n")
                               .arg(br(inicio), br(inicio.addDays(4)), br(inicio.addDays(m.daysInMonth() - 1)))
                               .toUtf8();
    extrato::confirma(church, extrato::prepara(church, 2, QStringLiteral("extrato.csv"), csv, extrato::proporMapa(csv)));

    processa(m.year(), profu::mesesMaiusculos().at(m.month() - 1).toUtf8().constData());
    ASSERT_TRUE(fm_bal->btFechamentoMes->isEnabled());
    messages->answers << QString(); // no reason
    fm_bal->btFechamentoMes->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 0);
    ASSERT_GE(messages->records.size(), 2);
    const QString pergunta = messages->records[messages->records.size() - 2].text;
    EXPECT_TRUE(pergunta.contains(QString::fromUtf8("Banco: saldo final do banco R$ 1.100,00, dos livros R$ 1.130,00; "
                                                    "1 lançamento(s) dos livros fora do banco")))
        << pergunta.toStdString();
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("O mês não foi fechado")));

    messages->answers << QStringLiteral("oferta depositada no mês seguinte") << true;
    fm_bal->btFechamentoMes->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais")), 1);
    EXPECT_EQ(church.query(QStringLiteral("SELECT motivo FROM balancete_ressalva WHERE cod_conta = 2")).rows.at(0).at(0).toString(),
              QStringLiteral("oferta depositada no mês seguinte"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'balancete_ressalva'")), 1);
}

} // namespace
