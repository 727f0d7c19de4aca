/*
 * Tests the count sheet for a service's giving from start to end. A Folha built in memory is
 * checked for its totals and problems, then goes through grava to save, carrega to reread, lanca
 * to become tithes and offerings, estorna to be undone and deposita to go to the bank. The
 * Tfm_contagem screen drives the same path through its buttons. Each test starts from
 * BalancoTest's database plus one bank account, one fund and two members added in SetUp. The sheet
 * reads 'C' after saving, 'L' after entering and 'E' after reversal, and the database itself
 * refuses statements that break the sheet's rules or touch an entered sheet.
 */
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "finance/financetest.h"
#include "treasury/contagem.h"
#include "treasury/folhaContagem.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using contagem::Item;
using contagem::Tipo;
using tesouraria::Centavos;

namespace {

// folha() gives a fixed sheet whose totals the tests recompute by hand, and entradas() reads back
// what lanca wrote.
class ContagemTest : public BalancoTest
{
protected:
    void SetUp() override
    {
        BalancoTest::SetUp();
        // If the base setup failed fatally, the rows below are not inserted and the test body does
        // not run on a half-built database.
        if (HasFatalFailure())
            return;
        // Account 2 is the sheet's contaBanco and the account expected to receive the cheque,
        // card, Pix and the cash deposit.
        church.execute(QStringLiteral("INSERT INTO conta (cod_conta, nome, tipo, data_inicial) VALUES (2, 'Banco', 'CONTA CORRENTE', "
                                      "CURDATE() - INTERVAL 1 YEAR)"));
        // Fund 2 is the fund the missions envelope names.
        church.execute(QStringLiteral("INSERT INTO fundo (cod_fundo, nome, data_inicial) VALUES (2, 'Missões', CURDATE() - INTERVAL 1 YEAR)"));
        // Members 2 and 3 are the givers of the two tithe envelopes. The screen test finds member
        // 2 by typing the name in lower case.
        church.execute(QStringLiteral("INSERT INTO membros (cod_mem, nomec, situacao) VALUES (2, 'ANA SILVA', 'Ativo'), "
                                      "(3, 'BENTO SOUZA', 'Ativo')"));
    }
    void TearDown() override
    {
        // TearDown still runs when a failing ASSERT ends a test early, so the screen made by the
        // screen test is freed before the base fixture's own teardown.
        delete fm_contagem;
        BalancoTest::TearDown();
    }

    // Two hundreds, three fifties, five twos and ten coins of 25 (R$ 362,50 in
    // cash); three envelopes (tithes of 100 and 30, R$ 50 for missions), a
    // cheque of 200, R$ 80 by Pix and R$ 40 by card.
    static contagem::Folha folha()
    {
        contagem::Folha f;
        f.data = QDate::currentDate();
        f.culto = QStringLiteral("DE CULTO/EBD");
        f.conferente1 = QStringLiteral("Maria");
        f.conferente2 = QStringLiteral("João");
        f.contaBanco = 2;
        Item c;
        c.tipo = Tipo::Cedula;
        // Amounts are in centavos: 10000 × 2 + 5000 × 3 + 200 × 5 = 36000, and the ten coins of 25
        // bring it to 36250.
        for (const auto &[d, q] : {std::pair{10000, 2}, {5000, 3}, {200, 5}}) {
            c.denominacao = d;
            c.quantidade = q;
            f.itens << c;
        }
        Item m;
        m.tipo = Tipo::Moeda;
        m.denominacao = 25;
        m.quantidade = 10;
        f.itens << m;
        // Envelopes carry a valor instead of a denomination and quantity. Their money lies within
        // the cash counted above, which is why total() does not add them again.
        Item e;
        e.tipo = Tipo::Envelope;
        e.membro = 2;
        e.destino = contagem::dizimo();
        e.valor = 10000;
        f.itens << e;
        // The same item is reused. The second envelope keeps the tithe destino and changes only
        // giver and value, and the third also changes destino and fund.
        e.membro = 3;
        e.valor = 3000;
        f.itens << e;
        e.destino = QStringLiteral("P/ MISSÕES");
        e.fundo = 2;
        e.valor = 5000;
        f.itens << e;
        // Cheque, Pix and card lines carry only a tipo and a valor in centavos.
        for (const auto &[t, v] : {std::pair{Tipo::Cheque, 20000}, {Tipo::Pix, 8000}, {Tipo::Cartao, 4000}}) {
            Item o;
            o.tipo = t;
            o.valor = v;
            f.itens << o;
        }
        return f;
    }

    QStringList entradas()
    {
        QStringList out;
        // Each tithe and offering becomes one sorted string with its amount in reais, account,
        // form and fund, so a test can compare every entry at once.
        for (const db::Row &r : church.query(QStringLiteral(
                                                 "SELECT CONCAT('dizimo ', cod_mem, ' ', receita, ' conta ', cod_conta, ' forma ', cod_forma, "
                                                 "' fundo ', cod_fundo) FROM dizimo UNION ALL SELECT CONCAT('oferta ', culto, ' ', receita, "
                                                 "' conta ', cod_conta, ' forma ', cod_forma, ' fundo ', cod_fundo) FROM ofertas ORDER BY 1"))
                                    .rows)
            out << r[0].toString();
        return out;
    }
};

TEST_F(ContagemTest, ASheetTotalsItselfAndSaysWhatIsMissing)
{
    const contagem::Folha f = folha();
    // 20000 + 15000 + 1000 + 250 = 36250.
    EXPECT_EQ(f.dinheiro(), 36250);
    // 10000 + 3000 + 5000 = 18000.
    EXPECT_EQ(f.envelopes(), 18000);
    // Only envelopes whose destino is dizimo() count here: 10000 + 3000.
    EXPECT_EQ(f.dizimos(), 13000);
    // Loose cash is the cash minus the envelopes: 36250 − 18000 = 18250.
    EXPECT_EQ(f.avulsa(), 18250);
    // 68250 in all, with the envelopes not added a second time.
    EXPECT_EQ(f.total(), 36250 + 20000 + 8000 + 4000);
    const QDate hoje = QDate::currentDate();
    // Each case alters a fresh sheet and names a fragment that problema's message must contain.
    const struct
    {
        const char *caso;
        std::function<void(contagem::Folha &)> muda;
        const char *problema;
    } casos[] = {
        {"as typed", [](contagem::Folha &) {}, ""},
        {"one counter", [](contagem::Folha &x) { x.conferente2.clear(); }, "Informe os dois conferentes"},
        {"the same counter twice", [](contagem::Folha &x) { x.conferente2 = QStringLiteral(" maria "); }, "pessoas diferentes"},
        {"a day to come", [&](contagem::Folha &x) { x.data = hoje.addDays(1); }, "depois de hoje"},
        {"envelopes above the cash", [](contagem::Folha &x) { x.itens[0].quantidade = 0; x.itens[1].quantidade = 0; }, "Os envelopes somam"},
        {"Pix without a bank account", [](contagem::Folha &x) { x.contaBanco = 0; }, "conta bancária"},
        {"an envelope without its giver", [](contagem::Folha &x) { x.itens[4].membro = 0; }, "quem deu cada envelope"},
        {"nothing counted", [](contagem::Folha &x) { x.itens.clear(); }, "nada contado"},
    };
    // Zeroing the hundreds and fifties leaves 1000 + 250 = 1250 in cash against 18000 in
    // envelopes. itens[4] is the first envelope. " maria " is taken as the same person as "Maria".
    for (const auto &c : casos) {
        contagem::Folha x = folha();
        c.muda(x);
        EXPECT_TRUE(contagem::problema(x, hoje).contains(QString::fromUtf8(c.problema))) << c.caso << ": "
                                                                                          << contagem::problema(x, hoje).toStdString();
        // The empty fragment of the unchanged sheet is contained in any message. That sheet is not
        // saved here, and the empty count below depends on that.
        if (*c.problema) {
            EXPECT_THROW(contagem::grava(church, x), db::DbError) << c.caso;
        }
    }
    // None of the refused sheets left a row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contagem")), 0);

    // The database holds the same lines against any statement of the program's account.
    const int cod = [&] { contagem::Folha x = folha(); return contagem::grava(church, x); }();
    const QString c = QString::number(cod);
    // Each statement breaks one rule: a negative Pix, an unknown tipo, an envelope with no member,
    // a note line whose valor 90 is not 50 × 2, two equal counters, an unknown situacao, a
    // negative budget, and month 13.
    for (const QString &sql : {
             QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, valor) VALUES (%1, 'PIX', -5)").arg(cod),
             QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, valor) VALUES (%1, 'OURO', 5)").arg(cod),
             QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, valor) VALUES (%1, 'ENVELOPE', 5)").arg(cod),
             QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, denominacao, quantidade, valor) VALUES (%1, 'CEDULA', 50, 2, 90)")
                 .arg(cod),
             QStringLiteral("UPDATE contagem SET conferente2 = conferente1 WHERE cod_contagem = ") + c,
             QStringLiteral("UPDATE contagem SET situacao = 'X' WHERE cod_contagem = ") + c,
             QStringLiteral("INSERT INTO orcamento_receita (ano, mes, tipo, valor) VALUES (2026, 1, 'DÍZIMOS', -1)"),
             QStringLiteral("INSERT INTO orcamento_despesa (ano, mes, cod_categoria, valor) VALUES (2026, 13, 1, 10)"),
         })
        EXPECT_THROW(church.execute(sql), db::DbError) << sql.toStdString();
    // After all the refused statements, the saved lines still read back equal to the sheet.
    EXPECT_EQ(contagem::carrega(church, cod).itens, folha().itens);
}

// Saved, reread as saved, entered as the day's entries in one go: the loose
// cash offering, one offering for cheques, card and Pix each in the bank, a
// tithe per tithe envelope, one offering per kind and fund of the others.
// Entering it again (another workstation, a lost reply) writes nothing.
TEST_F(ContagemTest, ASheetBecomesTheDaysEntriesOnce)
{
    contagem::Folha f = folha();
    const int cod = contagem::grava(church, f);
    contagem::Folha lida = contagem::carrega(church, cod);
    EXPECT_EQ(lida.itens, f.itens);
    // Counter names come back upper-cased.
    EXPECT_EQ(lida.conferente1, QStringLiteral("MARIA"));
    EXPECT_EQ(lida.situacao, QChar(u'C'));
    // Changed while counted: saved whole again.
    lida.itens[0].quantidade = 3;
    // lida carries the code it was read with, so this rewrites the same sheet instead of adding
    // one.
    contagem::grava(church, lida);
    // Three hundreds instead of two: 30000 + 15000 + 1000 + 250 = 46250.
    EXPECT_EQ(contagem::carrega(church, cod).dinheiro(), 46250);

    const QList<contagem::Lancamento> feitos = contagem::lanca(church, cod);
    // There are seven entries: two tithes, the loose cash, missions, cheque, card and Pix.
    EXPECT_EQ(feitos.size(), 7);
    Centavos soma = 0;
    for (const contagem::Lancamento &l : feitos)
        soma += l.valor;
    // 46250 + 20000 + 8000 + 4000 = 78250, so nothing counted is lost or doubled.
    EXPECT_EQ(soma, contagem::carrega(church, cod).total());
    // The loose cash is 46250 − 18000 = 28250, shown as 282.5. Cash goes to account 1, and cheque,
    // card and Pix go to the sheet's bank account 2, each with its own form. The missions envelope
    // keeps fund 2.
    EXPECT_EQ(entradas(), QStringList({"dizimo 2 100 conta 1 forma 1 fundo 1", "dizimo 3 30 conta 1 forma 1 fundo 1",
                                       "oferta DE CULTO/EBD 200 conta 2 forma 6 fundo 1",
                                       "oferta DE CULTO/EBD 282.5 conta 1 forma 1 fundo 1",
                                       "oferta DE CULTO/EBD 40 conta 2 forma 3 fundo 1",
                                       "oferta DE CULTO/EBD 80 conta 2 forma 2 fundo 1", "oferta P/ MISSÕES 50 conta 1 forma 1 fundo 2"}));
    // One link row per entry ties it to the sheet.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contagem_lancamento WHERE cod_contagem = %1").arg(cod)), 7);
    EXPECT_EQ(contagem::carrega(church, cod).situacao, QChar(u'L'));

    // A second connection made from the same settings is refused too, so entering the sheet again
    // from anywhere adds nothing.
    db::Connection outra;
    outra.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    EXPECT_THROW(contagem::lanca(outra, cod), db::DbError);
    EXPECT_THROW(contagem::lanca(church, cod), db::DbError);
    EXPECT_EQ(entradas().size(), 7);

    // The cash proposed for the bank: a transfer of all the cash counted.
    contagem::deposita(church, cod);
    // 462.50 is all the cash counted, envelopes included, moved from account 1 to account 2.
    EXPECT_EQ(church.query(QStringLiteral("SELECT CONCAT(conta_origem, '>', conta_destino, ' ', valor) FROM transferencia")).rows[0][0].toString(),
              QStringLiteral("1>2 462.50"));
}

// Once entered, neither the sheet, its lines nor its entries change by any
// statement the program's account may send; only its reversal, which
// reverses every entry once. The month still closes.
TEST_F(ContagemTest, AnEnteredSheetIsChangedOnlyByItsReversal)
{
    contagem::Folha f = folha();
    const int cod = contagem::grava(church, f);
    contagem::lanca(church, cod);
    // These are the lowest keys of a tithe and an offering that lanca wrote, so the refused
    // statements below aim at rows the sheet owns.
    const int dizimo = church.query(QStringLiteral("SELECT MIN(chave) FROM contagem_lancamento WHERE tabela = 'dizimo'")).rows[0][0].toInt();
    const int oferta = church.query(QStringLiteral("SELECT MIN(chave) FROM contagem_lancamento WHERE tabela = 'ofertas'")).rows[0][0].toInt();
    const QString c = QString::number(cod);
    // The list touches the entered sheet, its lines, its entries and their links. Each statement
    // must throw.
    const QStringList recusados = {
        QStringLiteral("UPDATE contagem SET total = 1 WHERE cod_contagem = ") + c,
        QStringLiteral("UPDATE contagem SET situacao = 'C' WHERE cod_contagem = ") + c,
        QStringLiteral("DELETE FROM contagem WHERE cod_contagem = ") + c,
        QStringLiteral("INSERT INTO contagem_item (cod_contagem, tipo, valor) VALUES (%1, 'PIX', 1)").arg(cod),
        QStringLiteral("UPDATE contagem_item SET valor = 1 WHERE cod_contagem = ") + c,
        QStringLiteral("DELETE FROM contagem_item WHERE cod_contagem = ") + c,
        QStringLiteral("UPDATE dizimo SET receita = 1 WHERE cod_diz = %1").arg(dizimo),
        QStringLiteral("UPDATE dizimo SET cod_mem = 3 WHERE cod_diz = %1").arg(dizimo),
        QStringLiteral("DELETE FROM dizimo WHERE cod_diz = %1").arg(dizimo),
        QStringLiteral("UPDATE ofertas SET culto = 'OUTRA' WHERE cod_oferta = %1").arg(oferta),
        QStringLiteral("DELETE FROM ofertas WHERE cod_oferta = %1").arg(oferta),
        QStringLiteral("DELETE FROM contagem_lancamento WHERE cod_contagem = ") + c,
        QStringLiteral("UPDATE contagem_lancamento SET chave = 0 WHERE cod_contagem = ") + c,
    };
    const QStringList antes = entradas();
    for (const QString &sql : recusados)
        EXPECT_THROW(church.execute(sql), db::DbError) << sql.toStdString();
    // Nothing changed despite the attempts.
    EXPECT_EQ(entradas(), antes);
    EXPECT_EQ(contagem::carrega(church, cod).itens, f.itens);

    EXPECT_THROW(contagem::estorna(church, cod, QString()), db::DbError); // a reason is asked
    // The reason is stored upper-cased on each reversal, as the count below checks.
    const QList<contagem::Lancamento> estornos = contagem::estorna(church, cod, QStringLiteral("contada duas vezes"));
    // There is one reversal per entry.
    EXPECT_EQ(estornos.size(), 7);
    // The reversals cancel the entries exactly, so all receita together rounds to 0 centavos.
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(SUM(receita) * 100) FROM (SELECT receita FROM dizimo UNION ALL "
                                   "SELECT receita FROM ofertas) x")),
              0);
    // Both tithe entries got a reversal pointing back through estorno_de.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE estorno_de IS NOT NULL AND descriminacao = "
                                   "'ESTORNO: CONTADA DUAS VEZES'")),
              2);
    EXPECT_EQ(contagem::carrega(church, cod).situacao, QChar(u'E'));
    // Once the sheet is 'E', both a second reversal and a return to 'L' are refused.
    EXPECT_THROW(contagem::estorna(church, cod, QStringLiteral("de novo")), db::DbError);
    EXPECT_THROW(church.execute(QStringLiteral("UPDATE contagem SET situacao = 'L' WHERE cod_contagem = ") + c), db::DbError);
    // The reversals are the sheet's too: fixed as well.
    EXPECT_THROW(church.execute(QStringLiteral("DELETE FROM dizimo WHERE estorno_de = %1").arg(dizimo)), db::DbError);
    // Closing marks its entries closed (the mark alone changes).
    EXPECT_EQ(church.execute(QStringLiteral("UPDATE dizimo SET saldo = NULL WHERE cod_diz = %1").arg(dizimo)), 1u);
}

// The screen: notes and coins by how many, an envelope picked by name, a
// Pix; saved, printed for the two signatures, entered with the deposit
// proposed; an entered sheet takes no typing.
TEST_F(ContagemTest, TheScreenCountsSavesEntersAndProposesTheDeposit)
{
    // fm_contagem is the fixture's pointer, freed in TearDown.
    fm_contagem = new Tfm_contagem;
    fm_contagem->show();
    QStringList impressos;
    // The print preview is intercepted: the report's text is kept and the dialog returns 0 without
    // waiting.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impressos << dt2->Report1->text();
        return 0;
    });
    fm_contagem->edConferente1->setText(QStringLiteral("Maria"));
    fm_contagem->edConferente2->setText(QStringLiteral("João"));
    // setText does not emit textEdited, which Qt sends only for user edits, so the test sends it
    // to run what typing would.
    Q_EMIT fm_contagem->edConferente2->textEdited(QStringLiteral("João"));
    fm_contagem->cbContaBanco->setCurrentIndex(fm_contagem->cbContaBanco->findData(2));
    fm_contagem->findChild<QSpinBox *>(QStringLiteral("qtd5000"))->setValue(4);  // R$ 200 in fifties
    fm_contagem->findChild<QSpinBox *>(QStringLiteral("qtd100"))->setValue(3);   // R$ 3 in coins of 1
    fm_contagem->cbTipo->setCurrentIndex(fm_contagem->cbTipo->findText(QStringLiteral("Envelope")));
    // The lower-case name resolves to member 2, as the tithe check after entering confirms.
    fm_contagem->cbMembro->setCurrentText(QStringLiteral("ana silva"));
    fm_contagem->cbDestino->setCurrentText(contagem::dizimo());
    // spValor is in reais, so 150 becomes 15000 centavos.
    fm_contagem->spValor->setValue(150);
    fm_contagem->btAdicionar->click();
    fm_contagem->cbTipo->setCurrentIndex(fm_contagem->cbTipo->findText(QStringLiteral("Pix")));
    fm_contagem->spValor->setValue(25.5);
    fm_contagem->btAdicionar->click();
    // The envelope and the Pix land in tbOutros, while notes and coins stay in the spin boxes.
    EXPECT_EQ(fm_contagem->tbOutros->rowCount(), 2);
    // Cash of 20000 + 300 = 20300 already holds the envelope, and the Pix of 2550 brings it to
    // 22850.
    EXPECT_TRUE(fm_contagem->lbTotais->text().contains(QStringLiteral("Total: R$ 228,50"))) << fm_contagem->lbTotais->text().toStdString();
    EXPECT_FALSE(fm_contagem->btLancar->isEnabled()); // saved first
    // Esc and the window's button with the sheet typed ask first; Cancelar keeps it.
    messages->records.clear();
    // One answer goes to each of the two questions that follow.
    messages->answers << int(ui::Answer::Cancel) << int(ui::Answer::Cancel);
    QTest::keyClick(fm_contagem, Qt::Key_Escape);
    fm_contagem->close();
    // Both close attempts were cancelled, so the window and the typed sheet remain.
    EXPECT_TRUE(fm_contagem->isVisible());
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?"), QStringLiteral("Deseja salvar as alterações?")}));
    EXPECT_EQ(fm_contagem->tbOutros->rowCount(), 2);

    fm_contagem->btGravar->click();
    // If the save failed, the messages shown are printed to explain why.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contagem")), 1) << messages->texts().join(u'|').toStdString();
    fm_contagem->btImprimir->click();
    ASSERT_EQ(impressos.size(), 1);
    // The printout shows the counters and giver upper-cased, the total and the signature label.
    for (const char *t : {"FOLHA DE CONTAGEM", "MARIA", "JOÃO", "ANA SILVA", "R$ 228,50", "Conferente"})
        EXPECT_TRUE(impressos[0].contains(QString::fromUtf8(t))) << t;

    messages->answers << true << true; // enter it; deposit the cash
    fm_contagem->btLancar->click();
    // The tithe belongs to the member chosen by name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_mem = 2 AND receita = 150")), 1);
    // The accepted deposit is 20300 centavos, the whole cash with the envelope inside it.
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(valor * 100) FROM transferencia WHERE conta_origem = 1 AND conta_destino = 2")), 20300);
    // An entered sheet locks editing, allows reversal, and is listed as lançada in column 3 of the
    // sheets table.
    EXPECT_EQ(fm_contagem->folha().situacao, QChar(u'L'));
    EXPECT_FALSE(fm_contagem->btGravar->isEnabled());
    EXPECT_FALSE(fm_contagem->edConferente1->isEnabled());
    EXPECT_TRUE(fm_contagem->btEstornar->isEnabled());
    EXPECT_EQ(fm_contagem->tbFolhas->item(0, 3)->text(), QStringLiteral("lançada"));
}

} // namespace
