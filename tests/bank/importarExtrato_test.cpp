/*
 * Drives the bank statement import screen end to end against a seeded church database holding
 * account 2 and two members, one with a CPF and one without. The fixture writes each statement
 * into a temporary directory and reads results back through the screen's line table. The single
 * test runs in this order: it reads a CSV, corrects lines by keyboard, saves once, then checks
 * that a foreign OFX and an oversized file are both refused. A queued dialog answer must be pushed
 * before each action that asks a question.
 */
#include "bank/importarExtrato.h"

#include "db/dataset.h"
#include "support/testsupport.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QAbstractItemModelTester>
#include <QTest>

using testsupport::ConnectedScreenTest;

namespace {

class ImportarExtratoTest : public ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // The account starts a month before the current month's first day, so statement lines
        // dated this month fall inside its range.
        church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, banco, numero, data_inicial) "
                                      "VALUES (2, 'Banco do Brasil C/C', 'CONTA CORRENTE', 'BB', '67890-1', :d)"),
                       {{QStringLiteral("d"), dia(1).addMonths(-1)}});
        // Member 10's CPF matches the one in the first CSV line; member 11 has none and can only
        // be found by name.
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, cpf) VALUES (10, 'MARIA DA SILVA', "
                                      "'123.456.789-09'), (11, 'ZACARIAS PRADO', NULL)"));
    }
    void TearDown() override
    {
        delete fm_importarExtrato;
        ConnectedScreenTest::TearDown();
    }
    // Clamps to the month's length, e.g. dia(31) in a 30-day month gives the 30th, so the test
    // runs on any date.
    static QDate dia(int d)
    {
        const QDate hoje = QDate::currentDate();
        return QDate(hoje.year(), hoje.month(), std::min(d, hoje.daysInMonth()));
    }
    QString arquivo(const QByteArray &dados)
    {
        // Always the same file name, so each call overwrites the previous statement.
        const QString f = m_dir.filePath(QStringLiteral("extrato.csv"));
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dados);
        return f;
    }
    QString celula(int linha, int coluna) const
    {
        return fm_importarExtrato->tbLinhas->texto(linha, coluna);
    }

    QTemporaryDir m_dir;
};

// A CSV read with its columns proposed, a payer picked with F2, a category
// chosen, Ctrl+S writes it all; read again, every line is already imported.
TEST_F(ImportarExtratoTest, AStatementIsReadCorrectedByKeyboardAndWrittenOnce)
{
    // The three CSV lines appear in this order: an income whose CPF identifies Maria, an income
    // naming Z Prado without a CPF, and an expense with a negative value.
    const QString br = dia(3).toString(QStringLiteral("dd/MM/yyyy"));
    const QString f = arquivo(QStringLiteral("Data;Hist\u00f3rico;Valor\n%1;PIX 123.456.789-09;150,00\n"
                                             "%1;PIX RECEBIDO Z PRADO;70,00\n%1;CONTA DE AGUA;-90,00\n")
                                  .arg(br)
                                  .toLatin1()); // a bank's Windows-1252 file
    fm_importarExtrato = new Tfm_importarExtrato;
    // Fatal mode aborts the test as soon as the table's model breaks a model invariant during any
    // later step.
    QAbstractItemModelTester tester(fm_importarExtrato->tbLinhas->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fm_importarExtrato->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fm_importarExtrato));
    EXPECT_EQ(fm_importarExtrato->cbConta->currentText(), QStringLiteral("Banco do Brasil C/C"));
    fm_importarExtrato->edArquivo->setText(f);
    fm_importarExtrato->btLer->click();
    EXPECT_TRUE(fm_importarExtrato->gbColunas->isVisibleTo(fm_importarExtrato));
    EXPECT_EQ(fm_importarExtrato->cbCodificacao->currentText(), QStringLiteral("Windows-1252"));
    EXPECT_EQ(fm_importarExtrato->cbValor->currentText(), QStringLiteral("3: Valor"));
    ASSERT_EQ(fm_importarExtrato->tbLinhas->rowCount(), 3);
    EXPECT_EQ(celula(0, 4), QStringLiteral("Dízimo"));
    EXPECT_EQ(celula(0, 5), QStringLiteral("MARIA DA SILVA"));
    EXPECT_EQ(celula(1, 4), QStringLiteral("Oferta"));
    EXPECT_TRUE(fm_importarExtrato->lbResumo->text().contains(QStringLiteral("3 novas"))) << fm_importarExtrato->lbResumo->text().toStdString();

    // Esc with a statement read and not written asks first; Cancelar keeps it on screen.
    messages->answers << int(ui::Answer::Cancel);
    QTest::keyClick(fm_importarExtrato->tbLinhas, Qt::Key_Escape);
    EXPECT_TRUE(fm_importarExtrato->isVisible());
    EXPECT_EQ(fm_importarExtrato->tbLinhas->rowCount(), 3);
    EXPECT_EQ(messages->records.last().text, QStringLiteral("Deseja salvar as alterações?"));

    // The expense has no category yet: refused, the line shown.
    QTest::keyClick(fm_importarExtrato->tbLinhas, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Escolha a categoria da despesa"))) << messages->texts().last().toStdString();
    EXPECT_EQ(fm_importarExtrato->tbLinhas->currentRow(), 2);
    // setCurrentText alone does not emit activated, so the signal is raised by hand as a user's
    // choice would.
    fm_importarExtrato->cbCategoria->setCurrentText(QStringLiteral("ÁGUA"));
    Q_EMIT fm_importarExtrato->cbCategoria->activated(fm_importarExtrato->cbCategoria->currentIndex());
    EXPECT_EQ(celula(2, 5), QStringLiteral("ÁGUA"));

    // The second line's payer is Zacarias: F2 on it.
    fm_importarExtrato->tbLinhas->setCurrentCell(1, 1);
    pickMember(fm_importarExtrato->tbLinhas, QStringLiteral("ZACARIAS"));
    // Picking a payer turns the offering into a tithe.
    EXPECT_EQ(celula(1, 4), QStringLiteral("Dízimo"));
    EXPECT_EQ(celula(1, 5), QStringLiteral("ZACARIAS PRADO"));

    messages->answers << true;
    QTest::keyClick(fm_importarExtrato->tbLinhas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Extrato gravado: 2 dízimos, 0 ofertas, 1 despesas")))
        << messages->texts().last().toStdString();
    // Two tithes, for members 10 and 11, in account 2; the column layout chosen for this account
    // is also stored once.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_conta = 2 AND cod_mem IN (10, 11)")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM despesa WHERE cod_conta = 2 AND finalidade = 'ÁGUA'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato_layout WHERE cod_conta = 2")), 1);
    // With everything saved, the same lines count as already imported and there is nothing left to
    // confirm.
    EXPECT_TRUE(fm_importarExtrato->lbResumo->text().contains(QStringLiteral("3 já importadas")));
    EXPECT_FALSE(fm_importarExtrato->btConfirmar->isEnabled());

    // Another statement of another account is refused with its reason.
    fm_importarExtrato->edArquivo->setText(arquivo("OFXHEADER:100\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM>"
                                                   "<ACCTID>55555-0</BANKACCTFROM></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>"));
    fm_importarExtrato->btLer->click();
    // The OFX's account number differs from account 2's number, so no line is loaded.
    EXPECT_EQ(fm_importarExtrato->tbLinhas->rowCount(), 0);
    EXPECT_FALSE(fm_importarExtrato->lbResumo->text().isEmpty());

    // A file far larger than any statement is not read at all.
    const QString enorme = m_dir.filePath(QStringLiteral("enorme.csv"));
    QFile grande(enorme);
    ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
    // resize makes a 40 MiB file without writing its contents.
    ASSERT_TRUE(grande.resize(qint64(40) * 1024 * 1024));
    grande.close();
    fm_importarExtrato->edArquivo->setText(enorme);
    fm_importarExtrato->btLer->click();
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("um extrato tem bem menos"))) << messages->texts().last().toStdString();
    // Only the extrato row from the earlier save exists, so the refused file added nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extrato")), 1);
}

} // namespace
