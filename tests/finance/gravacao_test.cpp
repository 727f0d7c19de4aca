#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "finance/despesa.h"
#include "finance/dizimo.h"
#include "finance/financetest.h"
#include "finance/ofertas.h"
#include "members/buscaEmpresa.h"
#include "members/buscaMembros.h"
#include "members/cadastro.h"
#include "treasury/cadastros.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <memory>
#include <functional>

using db::Dataset;

namespace {

// A tithe, an offering and an expense saved from their screens as at a
// distance: each save's round trips counted, and the link made to fall on
// the save in each of its ways. Whatever happens, the entry is on the
// server once, and the screen says what it knows.
class GravacaoTest : public FinanceTest
{
protected:
    struct Tela
    {
        const char *nome;
        const char *tabela;
        const char *chave;
        std::function<QWidget *()> abre;  // the screen, opened once (with what a new entry needs picked)
        std::function<void()> digita;     // a new entry's fields, typed
        std::function<Dataset *()> lista;
        QAction *item(const char *nome) const { return abre()->findChild<QAction *>(QLatin1String(nome)); }
        void novo() const // a new entry typed
        {
            item("Inserir1")->trigger();
            digita();
        }
        void grava() const { item("Salvar1")->trigger(); }
    };

    // A money list as the main window loads it.
    static void carrega(Dataset *q, const QString &sql)
    {
        q->close();
        q->sql() = QStringList{sql};
        q->open();
    }

    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('ANA GRAVAÇÃO')"));
        church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('PADARIA SÃO JOSÉ')"));
        // Money in the general fund: no expense here asks about its balance.
        church.execute(QStringLiteral("UPDATE conta SET saldo_inicial = 100000, data_inicial = '2020-01-01' WHERE cod_conta = 1"));
    }

    void TearDown() override
    {
        delete fm_cad;
        fm_cad = nullptr;
        delete fm_diz;
        delete fm_ofer;
        delete fm_desp;
        FinanceTest::TearDown();
    }

    QList<Tela> telas()
    {
        return {
            {"tithe", "dizimo", "cod_diz",
             [this]() -> QWidget * {
                 if (!fm_diz) {
                     fm_diz = new Tfm_diz;
                     fm_diz->show();
                     modal->on(QStringLiteral("fm_buscaMembros"), [](QDialog *d) {
                         auto *s = static_cast<Tfm_buscaMembros *>(d);
                         s->Edit1->setText(QStringLiteral("ANA"));
                         s->BitBtn1Click();
                         s->DBGrid1DblClick();
                         return 0;
                     });
                     QTest::keyClick(fm_diz->DBEdit2, Qt::Key_F2);
                 }
                 return fm_diz;
             },
             [this] { typeInto(fm_diz->DBEdit2, QStringLiteral("50")); }, [] { return dm1->tb_dizimo; }},
            {"offering", "ofertas", "cod_oferta",
             []() -> QWidget * {
                 if (!fm_ofer) {
                     carrega(dmQ->zqOfertas, QStringLiteral("SELECT * FROM ofertas WHERE sit = 'A' ORDER BY data"));
                     fm_ofer = new Tfm_ofer;
                     fm_ofer->show();
                 }
                 return fm_ofer;
             },
             [this] {
                 typeInto(fm_ofer->DBEdit2, QStringLiteral("50"));
                 typeInto(fm_ofer->DBComboBox1->lineEdit(), QStringLiteral("DE CULTO/EBD"));
             },
             [] { return dmQ->zqOfertas; }},
            {"expense", "despesa", "cod_desp",
             [this]() -> QWidget * {
                 if (!fm_desp) {
                     carrega(dmQ->zqDespesas, QStringLiteral("SELECT * FROM despesa WHERE sit = 'A' ORDER BY data"));
                     modal->on(QStringLiteral("fm_buscaEmpresa"), [](QDialog *d) {
                         auto *s = static_cast<Tfm_buscaEmpresa *>(d);
                         s->Edit1->setText(QStringLiteral("PADARIA"));
                         QTest::keyClick(s->Edit1, Qt::Key_Return);
                         s->DBGrid1DblClick();
                         return 0;
                     });
                     fm_desp = new Tfm_desp;
                     fm_desp->show();
                 }
                 return fm_desp;
             },
             [this] {
                 typeInto(fm_desp->DBEdit3, today());
                 typeInto(fm_desp->DBEdit7, QStringLiteral("50"));
                 typeInto(fm_desp->DBEdit2, QStringLiteral("PÃES"));
             },
             [] { return dmQ->zqDespesas; }},
        };
    }

    // Entries of 50 saved today.
    int hoje(const Tela &t)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE data = CURDATE() AND %2 = 50")
                         .arg(QLatin1String(t.tabela), QLatin1String(t.tabela == QLatin1String("despesa") ? "despesa" : "receita")));
    }

    // What the save said, the tithe screen's question about the member's
    // other tithe of the day left out (answered "Sim" here).
    QStringList avisos() const
    {
        QStringList t = messages->texts();
        t.removeIf([](const QString &m) { return m.startsWith(QStringLiteral("Já existe um dízimo")); });
        return t;
    }

    static bool isInsert(const QString &sql) { return sql.startsWith(QLatin1String("INSERT INTO")); }
};

TEST_F(GravacaoTest, ANewEntryIsSavedInAtMostThreeRoundTripsAndStaysInTheList)
{
    db::Connection &app = dmConn->zConnR;
    for (const Tela &t : telas()) {
        SCOPED_TRACE(t.nome);
        t.novo();
        ASSERT_EQ(t.lista()->state(), Dataset::State::Insert);
        QStringList sent;
        app.setFaultHook([&sent](const QString &sql) {
            sent << sql.simplified().left(60);
            return false;
        });
        messages->records.clear();
        t.grava();
        app.setFaultHook({});
        EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_LE(sent.size(), 3) << sent.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Browse);
        EXPECT_EQ(hoje(t), 1);
        // The list shows the saved entry with the key the server holds.
        const int chave = count(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(t.chave), QLatin1String(t.tabela)));
        const Dataset *l = t.lista();
        bool listed = false;
        for (int r = 0; r < l->recordCount(); ++r)
            listed = listed || l->valueAt(r, l->fieldIndex(QLatin1String(t.chave))).toInt() == chave;
        EXPECT_TRUE(listed);
    }
}

// The link falls on the save's one write: before it reached the server, after
// the server did it (the reply lost), and after it with the server still away
// when asked. Then another workstation takes the proposed key first.
TEST_F(GravacaoTest, ALinkThatFallsOnTheSaveNeverLosesNorDoublesTheEntry)
{
    db::Connection &app = dmConn->zConnR;
    for (const Tela &t : telas()) {
        SCOPED_TRACE(t.nome);
        // Lost before the server: told so, the entry still on the screen, saved once later.
        t.novo();
        app.setFaultHook(isInsert);
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        app.setFaultHook({});
        ASSERT_EQ(avisos().size(), 1);
        EXPECT_TRUE(avisos().first().contains(QStringLiteral("nada foi gravado"))) << avisos().first().toStdString();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Insert);
        EXPECT_EQ(hoje(t), 0);
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Browse) << avisos().join(u'|').toStdString();
        EXPECT_EQ(hoje(t), 1);

        // Done by the server, the reply lost: found there, taken as saved.
        t.novo();
        app.setReplyLostHook(isInsert);
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        app.setReplyLostHook({});
        EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Browse);
        EXPECT_EQ(hoje(t), 2);

        // The reply lost and the server still away when asked: not known, said
        // so; saved again once it answers, it is found, never written twice.
        t.novo();
        app.setReplyLostHook(isInsert);
        app.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("SELECT COUNT(*)")); });
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        app.setReplyLostHook({});
        app.setFaultHook({});
        ASSERT_EQ(avisos().size(), 1);
        EXPECT_TRUE(avisos().first().contains(QStringLiteral("ainda não se sabe"))) << avisos().first().toStdString();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Insert);
        EXPECT_EQ(hoje(t), 3);
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        messages->answers.clear();
        EXPECT_EQ(t.lista()->state(), Dataset::State::Browse);
        EXPECT_EQ(hoje(t), 3);

        // Another workstation saves first, taking the key this one proposed:
        // the server gives this entry another, and both are kept.
        t.novo();
        bool outro = false;
        app.setFaultHook([&](const QString &sql) {
            if (!outro && isInsert(sql)) {
                outro = true;
                church.execute(QStringLiteral("INSERT INTO %1 (data, descriminacao, receita, despesa, sit%2) VALUES "
                                              "(CURDATE(), 'OUTRA ESTAÇÃO', %3, %4, 'A'%5)")
                                   .arg(QLatin1String(t.tabela),
                                        QLatin1String(t.tabela == QLatin1String("dizimo") ? ", cod_mem" : ""),
                                        QLatin1String(t.tabela == QLatin1String("despesa") ? "NULL" : "7"),
                                        QLatin1String(t.tabela == QLatin1String("despesa") ? "7" : "NULL"),
                                        QLatin1String(t.tabela == QLatin1String("dizimo") ? ", 2" : "")));
            }
            return false;
        });
        messages->records.clear();
        messages->answers = {true, true};
        t.grava();
        messages->answers.clear();
        app.setFaultHook({});
        ASSERT_TRUE(outro);
        EXPECT_EQ(t.lista()->state(), Dataset::State::Browse) << avisos().join(u'|').toStdString();
        EXPECT_EQ(hoje(t), 4);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE descriminacao = 'OUTRA ESTAÇÃO'").arg(QLatin1String(t.tabela))), 1);
    }
}

// The keyboard all the way, on the tithe, offering, expense, member and
// account screens: Insert starts a row, Enter walks the fields and in the last
// one saves, Ctrl+S saves, Esc asks about a typed row and stays (Não drops
// it), and Esc with nothing typed closes the screen.
TEST_F(GravacaoTest, TheKeyboardAllTheWay)
{
    struct Teclado
    {
        const char *nome;
        std::function<QWidget *()> abre;        // the screen, shown
        std::function<void()> digita;           // what a new row needs, typed into its fields
        std::function<Dataset *()> dados;
        std::function<int()> guardados;         // rows of the kind typed, on the server
    };
    std::unique_ptr<Tfm_contas> contas;
    const QList<Tela> dinheiro = telas();
    QList<Teclado> casos;
    for (const Tela &t : dinheiro)
        casos.append({t.nome, t.abre, t.digita, t.lista, [this, t] { return hoje(t); }});
    casos.append({"member",
                  [] {
                      Dataset *m = dmQ->zqMembros;
                      m->close();
                      m->sql() = QStringList{QStringLiteral("SELECT * FROM membros")};
                      m->open();
                      fm_cad = new Tfm_cad;
                      fm_cad->show();
                      return static_cast<QWidget *>(fm_cad);
                  },
                  [this] { typeInto(fm_cad->DBEdit2, QStringLiteral("TECLADO SILVA")); }, [] { return dmQ->zqMembros; },
                  [this] { return count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'TECLADO SILVA'")); }});
    casos.append({"account",
                  [&contas] {
                      contas = std::make_unique<Tfm_contas>();
                      contas->show();
                      return static_cast<QWidget *>(contas.get());
                  },
                  [this, &contas] {
                      static int n = 0; // account names are unique
                      typeInto(contas->edNome, QStringLiteral("TECLADO %1").arg(++n));
                  },
                  [&contas] { return contas->dados; },
                  [this] { return count(QStringLiteral("SELECT COUNT(*) FROM conta WHERE nome LIKE 'TECLADO %'")); }});

    for (const Teclado &c : casos) {
        SCOPED_TRACE(c.nome);
        QWidget *tela = c.abre();
        ASSERT_TRUE(tela);
        tela->activateWindow();
        const int antes = c.guardados();
        Dataset *d = c.dados();
        auto tecla = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QWidget *alvo = tela->focusWidget() ? tela->focusWidget() : tela;
            QTest::keyClick(alvo, Qt::Key(key), mods);
        };
        messages->records.clear();
        messages->answers = {true, true};

        // Insert starts a row; Enter walks to the last field and saves there.
        tecla(Qt::Key_Insert);
        ASSERT_EQ(d->state(), Dataset::State::Insert);
        c.digita();
        ASSERT_TRUE(tela->focusWidget());
        int enters = 0;
        while (d->state() == Dataset::State::Insert && enters < 30) {
            tecla(Qt::Key_Return);
            ++enters;
        }
        EXPECT_EQ(d->state(), Dataset::State::Browse) << avisos().join(u'|').toStdString();
        EXPECT_GT(enters, 1); // the fields before the last one only moved on
        EXPECT_EQ(c.guardados(), antes + 1);

        // Ctrl+S saves from any field.
        tecla(Qt::Key_Insert);
        ASSERT_EQ(d->state(), Dataset::State::Insert);
        c.digita();
        tecla(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(d->state(), Dataset::State::Browse) << avisos().join(u'|').toStdString();
        EXPECT_EQ(c.guardados(), antes + 2);

        // Esc over a typed row asks; Não drops it and the screen stays.
        tecla(Qt::Key_Insert);
        c.digita();
        messages->records.clear();
        messages->answers = {int(ui::Answer::No)};
        tecla(Qt::Key_Escape);
        EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Deseja salvar as alterações?")}));
        EXPECT_TRUE(tela->isVisible());
        EXPECT_EQ(d->state(), Dataset::State::Browse);
        EXPECT_EQ(c.guardados(), antes + 2);

        // Esc with nothing typed closes the screen.
        messages->records.clear();
        tecla(Qt::Key_Escape);
        EXPECT_FALSE(tela->isVisible());
        EXPECT_TRUE(messages->records.isEmpty());
    }
}

} // namespace
