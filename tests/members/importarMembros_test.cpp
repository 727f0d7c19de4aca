/*
 * Drives the member import and export screens through their widgets against a connected church
 * database. Each test checks what lands in the preview model, the messages shown, the tables and
 * the printed summary. Replies are queued on messages->answers before the click or key that asks
 * for them, and a modal->on handler for the report preview lets the test read the printed text.
 * The import test follows one spreadsheet from file choice through column mapping, the repeated
 * member and the Esc guard to a single import. The other tests cover the earlier system's pessoa
 * table as a source and an export that is audited.
 */
#include "data/dm2.h"
#include "db/dataset.h"
#include "members/import/exportarMembros.h"
#include "members/import/importarMembros.h"
#include "report/report.h"
#include "support/testsupport.h"
#include "ui/messages.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ConnectedScreenTest;

namespace {

// Fixture adding a scratch directory for input and output files, and helpers that read the import
// screen's preview and mapping tables.
class ImportarMembrosTest : public ConnectedScreenTest
{
protected:
    // Both screens are deleted before the base class teardown runs.
    void TearDown() override
    {
        delete fm_importarMembros;
        delete fm_exportarMembros;
        ConnectedScreenTest::TearDown();
    }
    // Writes the bytes to a file of that name in the scratch directory and returns its path; a
    // failed open is only recorded as a failure, and the path is still returned.
    QString arquivo(const char *nome, const QByteArray &dados)
    {
        const QString f = m_dir.filePath(QLatin1String(nome));
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dados);
        return f;
    }
    // Text of one preview cell, read through the model rather than the view, so it is what the
    // model itself reports.
    QString celula(int linha, int coluna) const
    {
        const QAbstractItemModel *m = fm_importarMembros->tbPrevia->model();
        return m->data(m->index(linha, coluna)).toString();
    }
    // Column 2 of mapping row k holds the field chooser for the k-th spreadsheet column;
    // qobject_cast gives null if that cell holds some other widget.
    QComboBox *campoDaColuna(int k) const
    {
        return qobject_cast<QComboBox *>(fm_importarMembros->tbMapa->cellWidget(k, 2));
    }

    // Removed with its contents when the fixture is destroyed, which is QTemporaryDir's default.
    QTemporaryDir m_dir;
};

} // namespace

// A CSV read, its columns proposed, one given its field by hand, a repeated
// member completed, Esc guarded, Ctrl+S imports and prints the summary.
TEST_F(ImportarMembrosTest, ASpreadsheetIsMappedPreviewedAndImportedOnce)
{
    // Number 10 has the same name and birth date as the CSV's second row, so that row is found as
    // repeated; her home phone is left empty, and completing her fills it.
    church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, dt_nasc, cpf) VALUES (10, 'MARIA DE SOUZA', '1970-01-02', NULL)"));
    // Written as Latin-1, so the accented letters are single bytes and not UTF-8, and the screen
    // is expected to detect Windows-1252. The header gives four columns, and three data rows
    // follow, the last dated 31 February.
    const QString f = arquivo("lista.csv", QString::fromUtf8("Nome;Nascimento;CPF;Recado\r\n"
                                                             "João Pereira;12/05/1980;529.982.247-25;(11)3333-4444\r\n"
                                                             "Maria de Souza;02/01/1970;;(21)2222-3333\r\n"
                                                             "Sem Data;31/02/1980;;\r\n")
                                                  .toLatin1());
    fm_importarMembros = new Tfm_importarMembros;
    // Fatal mode stops the test at the first inconsistency the model shows while its rows are
    // loaded and changed.
    QAbstractItemModelTester tester(fm_importarMembros->tbPrevia->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fm_importarMembros->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fm_importarMembros));
    // Consumed by the file chooser that btEscolher opens.
    messages->answers << f;
    fm_importarMembros->btEscolher->click();
    EXPECT_EQ(fm_importarMembros->cbCodificacao->currentText(), QStringLiteral("Windows-1252"));
    // There is one mapping row per header column; the header line is not a preview row, so the
    // preview below has 3 rows.
    ASSERT_EQ(fm_importarMembros->tbMapa->rowCount(), 4);
    EXPECT_EQ(campoDaColuna(0)->currentText(), QStringLiteral("Nome Completo"));
    EXPECT_EQ(campoDaColuna(1)->currentText(), QStringLiteral("Data Nasc."));
    EXPECT_EQ(campoDaColuna(3)->currentText(), QStringLiteral("(não importar)"));
    ASSERT_EQ(fm_importarMembros->tbPrevia->model()->rowCount(), 3);
    // Column 1 is the row's status, column 5 its decision and column 6 its error text; the
    // decision for the repeated Maria starts as skipping her.
    EXPECT_EQ(celula(0, 1), QStringLiteral("nova"));
    EXPECT_EQ(celula(1, 1), QStringLiteral("repetido"));
    EXPECT_EQ(celula(1, 5), QStringLiteral("pular"));
    EXPECT_EQ(celula(2, 1), QStringLiteral("com erro"));
    EXPECT_EQ(celula(2, 6), QString::fromUtf8("Data Nasc.: \"31/02/1980\" não é uma data"));

    // The fourth column is the home phone: chosen by hand, the preview follows.
    QComboBox *recado = campoDaColuna(3);
    // Setting the index in code emits no activated signal, so it is emitted by hand, as a user's
    // choice would emit it.
    recado->setCurrentIndex(recado->findText(QStringLiteral("Tel. Res.")));
    Q_EMIT recado->activated(recado->currentIndex());
    EXPECT_EQ(campoDaColuna(3)->currentText(), QStringLiteral("Tel. Res."));
    // The first row's value is now kept under the tel_res key.
    EXPECT_EQ(fm_importarMembros->previa().linhas[0].valor.value(QStringLiteral("tel_res")).toString(), QStringLiteral("(11)3333-4444"));

    // Maria is in the register: shown beside the row, her empty fields completed.
    fm_importarMembros->tbPrevia->setCurrentIndex(fm_importarMembros->tbPrevia->model()->index(1, 0));
    EXPECT_TRUE(fm_importarMembros->lbCadastro->text().startsWith(QStringLiteral("No cadastro: nº 10: MARIA DE SOUZA, nasc. 02/01/1970")))
        << fm_importarMembros->lbCadastro->text().toStdString();
    // Entry 2 of the decision box is the one the cell then reads as completing the member;
    // activated is again emitted by hand.
    fm_importarMembros->cbDecisao->setCurrentIndex(2);
    Q_EMIT fm_importarMembros->cbDecisao->activated(2);
    EXPECT_EQ(celula(1, 5), QStringLiteral("completar o membro"));

    // Esc with rows read and not written asks first; Cancelar keeps them.
    messages->answers << int(ui::Answer::Cancel);
    QTest::keyClick(fm_importarMembros->tbPrevia, Qt::Key_Escape);
    EXPECT_TRUE(fm_importarMembros->isVisible());
    EXPECT_EQ(fm_importarMembros->tbPrevia->model()->rowCount(), 3);

    QString impresso;
    // Runs when the report preview opens and keeps the report's text for the checks below.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    // Ctrl+S asks a confirmation that counts João as new and Maria as completed. The error row is
    // in neither count, but it still reaches the printed summary.
    QTest::keyClick(fm_importarMembros->tbPrevia, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Importar 1 membros novos e completar 1 do cadastro?")))
        << messages->texts().join(u'|').toStdString();
    // The name is stored uppercased, and the column mapped by hand landed in tel_res.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'JOÃO PEREIRA' AND tel_res = '(11)3333-4444'")), 1);
    // Maria's empty home phone was completed from her CSV row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cod_mem = 10 AND tel_res = '(21)2222-3333'")), 1);
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("IMPORTAÇÃO DE MEMBROS"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("não é uma data"))) << impresso.toStdString();
    // The import button is off afterwards, so a second import cannot start from it.
    EXPECT_FALSE(fm_importarMembros->btImportar->isEnabled());
    // Nothing left to lose: Esc closes without a question.
    const int perguntas = int(messages->records.size());
    QTest::keyClick(fm_importarMembros->tbPrevia, Qt::Key_Escape);
    EXPECT_FALSE(fm_importarMembros->isVisible());
    EXPECT_EQ(messages->records.size(), perguntas);
}

// The earlier system's records are offered when there are any.
TEST_F(ImportarMembrosTest, TheEarlierSystemsRecordsAsASource)
{
    fm_importarMembros = new Tfm_importarMembros;
    fm_importarMembros->show();
    // Choosing the pessoa source while that table is empty shows a message and leaves import
    // disabled.
    fm_importarMembros->rbPessoa->setChecked(true);
    EXPECT_EQ(messages->texts().value(0), QString::fromUtf8("Não há registros do sistema anterior (tabela pessoa) nesta igreja."));
    EXPECT_FALSE(fm_importarMembros->btImportar->isEnabled());
    // A pessoa row exists only from here on, after the source was first refused.
    asAdmin(QStringLiteral("INSERT INTO pessoa (PS_NOME, PS_SEXO, PS_DT_NASCIMENTO) VALUES ('Velho Registro', 'M', '1950-01-01')"));
    // Checking a radio button that is already checked emits no toggled signal, so the file source
    // is chosen first to make the pessoa choice load again.
    fm_importarMembros->rbArquivo->setChecked(true);
    fm_importarMembros->rbPessoa->setChecked(true);
    ASSERT_EQ(fm_importarMembros->tbPrevia->model()->rowCount(), 1);
    // Column 2 of the preview shows the old record's name uppercased.
    EXPECT_EQ(celula(0, 2), QStringLiteral("VELHO REGISTRO"));
    modal->on(QStringLiteral("frxPreview"), [](QDialog *) { return 0; });
    fm_importarMembros->btImportar->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'VELHO REGISTRO' AND sexo = 'M'")), 1);
    // The import is also logged in importacao, with pessoa as its origin.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM importacao WHERE origem = 'pessoa'")), 1);
}

// The export screen writes the criterion's members and records it in the trail.
TEST_F(ImportarMembrosTest, ExportByCriterionIsAudited)
{
    // Two women and one man, so the criterion below must export exactly two.
    church.execute(QStringLiteral("INSERT INTO membros (nomec, sexo) VALUES ('ANA', 'F'), ('BRUNO', 'M'), ('CARLA', 'F')"));
    fm_exportarMembros = new Tfm_exportarMembros;
    fm_exportarMembros->show();
    // findData gives -1 when no entry carries SEXO; the assertion also rules out index 0.
    fm_exportarMembros->cbCriterio->setCurrentIndex(fm_exportarMembros->cbCriterio->findData(QStringLiteral("SEXO")));
    ASSERT_GT(fm_exportarMembros->cbCriterio->currentIndex(), 0);
    fm_exportarMembros->edTexto->setText(QStringLiteral("F"));
    // Format 1 writes CSV: the path answered below has no extension, and the message names it with
    // .csv added.
    fm_exportarMembros->cbFormato->setCurrentIndex(1);
    messages->answers << m_dir.filePath(QStringLiteral("mulheres"));
    fm_exportarMembros->btExportar->click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("2 membros exportados para %1.").arg(m_dir.filePath(QStringLiteral("mulheres.csv"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("mulheres.csv"))));
    // One audit row on acesso_membro whose after-image mentions the export.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'acesso_membro' AND depois LIKE '%exportacao%'")), 1);
}
