/*
 * Checks the data-protection features for one member: the holder's report, its per-profile
 * filtering, erasure (anonymisation) and the auditing of reads. The fixture spreads member 50's
 * data across the register, the pastoral tables, the Sunday-school roll, the users, the bank
 * statement and the tithes, and then closes one month. Each test works from that shared state. The
 * tests call `protecao::dadosDoTitular` and `protecao::anonimiza` directly and through the member
 * and counselling screens. `ondeAparece` scans every text column, so an erasure is judged by the
 * whole database rather than by a list of known columns.
 */
#include "data/dm2.h"
#include "data/dmQry.h"
#include "db/dataset.h"
#include "finance/financetest.h"
#include "members/cadastro.h"
#include "members/import/protecao.h"
#include "pastoral/aconselhamento.h"
#include "report/report.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The member code that the fixture fills with data in every table; member 51 is a second member
// whose data must be left alone.
constexpr int jose = 50;

// A member with a trace in every corner of the register, two tithes (one in
// a closed month, one matched to a bank line) and the earlier system's record.
class ProtecaoTest : public FinanceTest
{
protected:
    // Runs after the finance fixture's own setup and stops early if that failed, so no inserts run
    // against a half-built database.
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        // One 30×40 green PNG is stored as the member's photo, the dependant's photo and a row of
        // the `foto` table, so erasure has image bytes to clear in three places.
        QImage foto(30, 40, QImage::Format_RGB32);
        foto.fill(Qt::green);
        const QByteArray png = testsupport::pngOf(foto);
        church.execute(QStringLiteral(
                           "INSERT INTO membros (cod_mem, nomec, cpf, email, sague, tel_cel, `end`, dt_nasc, foto, situacao, "
                           "consente_foto) VALUES (50, 'JOSÉ DA SILVA', '529.982.247-25', 'jose@familia.com', 'O+', '(11)98765-4321', "
                           "'RUA DAS PALMEIRAS 7', '1970-03-04', :f, 'Ativo', 1), (51, 'MARIA DA SILVA', NULL, NULL, NULL, NULL, "
                           "NULL, NULL, NULL, 'Ativo', 0)"),
                       {{QStringLiteral("f"), png}});
        church.execute(QStringLiteral("INSERT INTO dependentes (cod_dep, nomec, dt_nas, cod_mem, foto) VALUES (70, 'PEDRINHO DA SILVA', "
                                      "'2010-01-01', 50, :f)"),
                       {{QStringLiteral("f"), png}});
        church.execute(QStringLiteral("INSERT INTO foto (foto, cod_dep) VALUES (:f, 70)"), {{QStringLiteral("f"), png}});
        // The second history row is inserted with no member and then tied to dependant 70 by the
        // UPDATE below; it is the only row whose `cod_mem` is NULL at that point.
        church.execute(QStringLiteral("INSERT INTO historico (data, situacao, local, cod_mem) VALUES ('1990-05-05', 'BATISMO', "
                                      "'IGREJA DO JOSÉ DA SILVA', 50), ('2015-01-01', 'APRESENTAÇÃO', 'SEDE', NULL)"));
        church.execute(QStringLiteral("UPDATE historico SET cod_dep = 70 WHERE cod_mem IS NULL"));
        church.execute(QStringLiteral("INSERT INTO filiacao (nome_pai, nome_mae, cod_mem) VALUES ('ANTÔNIO DA SILVA', 'ROSA DA SILVA', 50)"));
        // The spouse link stores names rather than codes, so erasure has to find the member here
        // by the text of his name.
        church.execute(QStringLiteral("INSERT INTO conjuge (membro1, membro2, dt_casorio) VALUES ('JOSÉ DA SILVA', 'MARIA DA SILVA', "
                                      "'1995-06-10')"));
        church.execute(QStringLiteral("INSERT INTO aconselhamento (data, aconselhamento, cod_mem) VALUES ('2025-02-02', "
                                      "'CONVERSA SOBRE ANSIEDADE NO TRABALHO', 50)"));
        church.execute(QStringLiteral("INSERT INTO visitapastor (data, observacao, cod_mem) VALUES ('2025-03-03', 'VISITA NO HOSPITAL', 50)"));
        church.execute(QStringLiteral("INSERT INTO turma (cod_turma, nomeTurma) VALUES (5, 'HOMENS')"));
        church.execute(QStringLiteral("INSERT INTO membroturma (cod_turma, cod_mem) VALUES (5, 50)"));
        church.execute(QStringLiteral("INSERT INTO ebd_aula (cod_aula, cod_turma, data) VALUES (9, 5, '2025-04-06')"));
        church.execute(QStringLiteral("INSERT INTO ebd_presenca (cod_aula, cod_mem, presente) VALUES (9, 50, 1)"));
        church.execute(QStringLiteral("INSERT INTO users (login, perfil, cod_mem) VALUES ('JOSE', 'FINANCEIRO', 50)"));
        // The payer text is lowercase and unaccented, a spelling of the name that differs from
        // `nomec`.
        church.execute(QStringLiteral("INSERT INTO extrato_pagador (pagador, cod_mem, visto) VALUES ('pix recebido jose da silva', 50, CURDATE())"));
        asAdmin(QStringLiteral("INSERT INTO pessoa (PS_NOME, PS_CPF, PS_MAIL) VALUES ('José da Silva', '52998224725', 'jose@familia.com')"));
        // Two tithes in January 2024 (300 from member 50, 100 from member 51) and one dated today
        // from member 50 for 320.
        church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
                                      "('2024-01-10', 'DÍZIMO DE MEMBRO COD [50]', 300, 50, 'A'), "
                                      "('2024-01-11', 'DÍZIMO DE MEMBRO COD [51]', 100, 51, 'A'), "
                                      "(CURDATE(), 'DÍZIMO DE MEMBRO COD [50]', 320, 50, 'A')"));
        // Closes January 2024. The 400 passed matches that month's tithes, 300 + 100, so the
        // closed balance must still equal the rows after erasure.
        closeMonth(2024, 1, 400, 0, 400);
        church.execute(QStringLiteral("INSERT INTO extrato (cod_conta, arquivo, formato, lote) VALUES (1, 'extrato.ofx', 'OFX', 'L1')"));
        // Attaches a bank line to today's tithe of member 50 through its `cod_diz`, found by
        // member and date; the key is 40 repeated characters.
        church.execute(QStringLiteral("INSERT INTO extrato_linha (cod_extrato, cod_conta, data, descricao, valor, chave, cod_diz) "
                                      "SELECT 1, 1, data, 'PIX RECEBIDO JOSE DA SILVA', 320, REPEAT('a', 40), cod_diz FROM dizimo "
                                      "WHERE cod_mem = 50 AND data = CURDATE()"));
    }
    // Deleting a null pointer does nothing, so tests that never opened a form are covered. The
    // main window is unregistered before the base teardown because `m_tela` is a fixture member
    // and is about to be destroyed.
    void TearDown() override
    {
        delete fm_cad;
        delete fm_aconse;
        profu::registraTelaPrincipal(nullptr);
        FinanceTest::TearDown();
    }
    // Signed in with a profile, as the main window shows it.
    void perfil(const QString &p)
    {
        // The label carries the profile and the edit carries the login. The hidden logon button
        // makes the session look signed in. Calling this again re-registers the same widgets with
        // the new profile.
        m_label.setText(p);
        m_edit.setText(QStringLiteral("OUTRO"));
        m_logon.hide();
        m_tela.Label7 = &m_label;
        m_tela.Edit1 = &m_edit;
        m_tela.sbtnLogon = &m_logon;
        profu::registraTelaPrincipal(&m_tela);
    }
    // Every text of the church's database that holds `what` ("table.column" each time).
    QStringList ondeAparece(const QString &what)
    {
        // Lists the char, varchar and text-type columns of the church database, then counts in
        // each one the rows that contain `what`. Names are spliced in with backticks and the value
        // is bound. A column is reported once, however many rows match.
        const QString banco = m_settings.churchDatabase(m_flag);
        const db::Result colunas = server.query(
            QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :b AND "
                           "DATA_TYPE IN ('char', 'varchar', 'text', 'mediumtext', 'longtext') ORDER BY TABLE_NAME"),
            {{QStringLiteral("b"), banco}});
        QStringList out;
        for (const db::Row &c : colunas.rows) {
            const int n = server.query(QStringLiteral("SELECT COUNT(*) FROM `%1`.`%2` WHERE `%3` LIKE :w")
                                           .arg(banco, c[0].toString(), c[1].toString()),
                                       {{QStringLiteral("w"), QStringLiteral("%") + what + QStringLiteral("%")}})
                              .rows[0][0]
                              .toInt();
            if (n > 0)
                out << c[0].toString() + u'.' + c[1].toString();
        }
        return out;
    }
    // Reopens the shared member dataset over all members and moves it to member 50, which the
    // member screen then shows. The assertion ends only this helper, not the calling test.
    void noMembro()
    {
        dmQ->zqMembros->sql().clear();
        dmQ->zqMembros->sql() << QStringLiteral("SELECT * FROM membros ");
        dmQ->zqMembros->open();
        ASSERT_TRUE(dmQ->zqMembros->locate(QStringLiteral("cod_mem"), jose));
    }

    profu::TelaPrincipal m_tela;
    QLabel m_label;
    QLineEdit m_edit;
    QToolButton m_logon;
};

// Returns the first section with that exact title, or nullptr. The pointer points into `t.secoes`
// and is valid only while `t` lives.
const protecao::Secao *secao(const protecao::Titular &t, const QString &titulo)
{
    for (const protecao::Secao &s : t.secoes)
        if (s.titulo == titulo)
            return &s;
    return nullptr;
}

} // namespace

// The report reads every table that refers to a member: a new one that does
// and is not read fails here.
TEST_F(ProtecaoTest, TheHoldersReportCoversEveryTableThatHoldsAMember)
{
    // Takes the union of the tables that have a `cod_mem` column and the tables with a foreign key
    // to `membros`, so either way of referring to a member counts.
    const db::Result r = server.query(
        QStringLiteral("SELECT TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :b AND COLUMN_NAME = 'cod_mem' "
                       "UNION SELECT TABLE_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = :b "
                       "AND REFERENCED_TABLE_NAME = 'membros'"),
        {{QStringLiteral("b"), m_settings.churchDatabase(m_flag)}});
    // Keeps the loop below from passing vacuously if the schema query returns nothing.
    ASSERT_GT(r.rows.size(), 10u);
    const QStringList cobertas = protecao::tabelasCobertas();
    for (const db::Row &t : r.rows)
        EXPECT_TRUE(cobertas.contains(t[0].toString())) << t[0].toString().toStdString();
    const protecao::Titular t = protecao::dadosDoTitular(church, jose, QStringLiteral("PLENO"), true);
    // The report must read each covered table. A section's `tabela` may name several tables joined
    // by ", ". `foto` and `professores` are the two tables exempted from this.
    for (const QString &tabela : cobertas) {
        const bool lida = std::any_of(t.secoes.cbegin(), t.secoes.cend(),
                                      [&](const protecao::Secao &s) { return s.tabela.split(QStringLiteral(", ")).contains(tabela); });
        EXPECT_TRUE(lida || tabela == QLatin1String("foto") || tabela == QLatin1String("professores")) << tabela.toStdString();
    }
}

// What each profile is shown: the blood type to those who keep the register;
// counselling and visits to the pastoral profiles, their content only in the
// person's own copy.
TEST_F(ProtecaoTest, EachProfileSeesWhatItNeeds)
{
    // `titular` asks for the person's own copy. `sangue` is whether the blood type row is shown.
    // `colunasPastorais` is how many columns each counselling or visit row carries.
    const struct
    {
        const char *perfil;
        bool titular, sangue;
        int colunasPastorais; // 0: not listed; 1: dates; 2: dates and content
    } casos[] = {{"ADMINISTRATIVO", false, true, 0},
                 {"FINANCEIRO", false, false, 0},
                 {"PLENO", false, true, 1},
                 {"ADMINISTRADOR", true, true, 2}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.perfil);
        const protecao::Titular t = protecao::dadosDoTitular(church, jose, QLatin1String(c.perfil), c.titular);
        EXPECT_EQ(t.nome, QStringLiteral("JOSÉ DA SILVA"));
        const protecao::Secao *cadastro = secao(t, QStringLiteral("Cadastro"));
        ASSERT_NE(cadastro, nullptr);
        EXPECT_EQ(cadastro->linhas.contains(QStringList{QStringLiteral("sague"), QStringLiteral("O+")}), c.sangue);
        EXPECT_TRUE(cadastro->linhas.contains(QStringList{QStringLiteral("cpf"), QStringLiteral("529.982.247-25")}));
        for (const char *titulo : {"Aconselhamento", "Visitas pastorais"}) {
            const protecao::Secao *s = secao(t, QString::fromUtf8(titulo));
            ASSERT_NE(s, nullptr);
            // The fixture has exactly one counselling and one visit for member 50, hence "1
            // registro(s)" in the note when rows are hidden.
            if (c.colunasPastorais == 0) {
                EXPECT_TRUE(s->linhas.isEmpty());
                EXPECT_EQ(s->nota, QStringLiteral("1 registro(s), não listados para este perfil."));
            } else {
                ASSERT_EQ(s->linhas.size(), 1);
                EXPECT_EQ(s->linhas[0].size(), c.colunasPastorais);
            }
        }
        const QString html = t.html();
        // The counselling text appears only when content is listed, which in these cases is the
        // ADMINISTRADOR copy for the holder.
        EXPECT_EQ(html.contains(QStringLiteral("ANSIEDADE")), c.colunasPastorais == 2);
        EXPECT_TRUE(html.contains(QStringLiteral("PEDRINHO DA SILVA")));
        EXPECT_TRUE(html.contains(QStringLiteral("ANTÔNIO DA SILVA")));
        EXPECT_TRUE(html.contains(QStringLiteral("HOMENS")));
        // R$ 300,00 is the January tithe, already in a closed month.
        EXPECT_TRUE(html.contains(QStringLiteral("R$ 300,00")));
        EXPECT_TRUE(html.contains(QStringLiteral("PIX RECEBIDO JOSE DA SILVA")));
        EXPECT_TRUE(html.contains(QStringLiteral("JOSE"))); // the account
        EXPECT_TRUE(html.contains(QStringLiteral("José da Silva"))); // the earlier system's record
        // The same, for a program to read.
        const QJsonObject j = QJsonDocument::fromJson(t.json()).object();
        EXPECT_EQ(j.value(QStringLiteral("membro")).toInt(), jose);
        EXPECT_EQ(j.value(QStringLiteral("secoes")).toArray().size(), t.secoes.size());
    }
}

// Erased: the member's personal data is gone from every table, the books'
// sums of every month are what they were, the account is removed, audited.
TEST_F(ProtecaoTest, AnonymizationErasesThePersonAndKeepsTheBooks)
{
    // Snapshots the books as text: monthly sum and count of tithes, each closed month's row, and
    // each bank line's date and amount. Each row is joined with "|" so two snapshots compare as
    // lists.
    const auto livros = [&] {
        QStringList out;
        for (const char *sql : {"SELECT DATE_FORMAT(data, '%Y-%m'), SUM(receita), COUNT(*) FROM dizimo GROUP BY 1 ORDER BY 1",
                                "SELECT mes, ano, receita, despesa, saldo FROM balancetesmensais ORDER BY dtRef",
                                "SELECT data, valor FROM extrato_linha"})
            for (const db::Row &r : church.query(QString::fromLatin1(sql)).rows) {
                QStringList l;
                for (const QVariant &v : r)
                    l << v.toString();
                out << l.join(u'|');
            }
        return out;
    };
    const QStringList antes = livros();
    // Checks that each string is present before erasure, so that the empty results afterwards
    // prove something.
    for (const QString &pessoal : {QStringLiteral("JOSÉ DA SILVA"), QStringLiteral("529.982.247-25"),
                                   QStringLiteral("jose@familia.com")})
        EXPECT_FALSE(ondeAparece(pessoal).isEmpty()) << "the fixture must put it somewhere";

    protecao::anonimiza(church, jose);

    EXPECT_EQ(livros(), antes);
    // The list covers the name with and without the accent, the CPF with and without formatting,
    // and the phone, street, dependant, father, counselling and visit texts.
    for (const QString &pessoal : {QStringLiteral("JOSÉ DA SILVA"), QStringLiteral("JOSE DA SILVA"), QStringLiteral("529.982.247-25"),
                                   QStringLiteral("52998224725"), QStringLiteral("jose@familia.com"), QStringLiteral("98765-4321"),
                                   QStringLiteral("PALMEIRAS"), QStringLiteral("PEDRINHO"), QStringLiteral("ANTÔNIO"),
                                   QStringLiteral("ANSIEDADE"), QStringLiteral("HOSPITAL")})
        EXPECT_EQ(ondeAparece(pessoal), QStringList()) << pessoal.toStdString();
    // Identity columns are cleared and the name is replaced by a fixed label with the code. The
    // photo consent drops to 0, and the status stays as it was.
    const db::Result m = church.query(QStringLiteral("SELECT nomec, foto, dt_nasc, sague, anonimizado IS NOT NULL, consente_foto, situacao "
                                                     "FROM membros WHERE cod_mem = 50"));
    EXPECT_EQ(m.rows[0][0].toString(), QStringLiteral("MEMBRO ANONIMIZADO nº 50"));
    EXPECT_TRUE(m.rows[0][1].isNull());
    EXPECT_TRUE(m.rows[0][2].isNull());
    EXPECT_TRUE(m.rows[0][3].isNull());
    EXPECT_EQ(m.rows[0][4].toInt(), 1);
    EXPECT_EQ(m.rows[0][5].toInt(), 0);
    EXPECT_EQ(m.rows[0][6].toString(), QStringLiteral("Ativo"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE cod_mem = 50")), 0);
    // Both of member 50's tithes stay linked to him, so the monthly sums above are unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_mem = 50")), 2);
    // The attendance row stays, so the class's count for the lesson is unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebd_presenca WHERE cod_mem = 50")), 1) << "the class's roll keeps its count";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE nomec = 'MARIA DA SILVA'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'acesso_membro' AND chave = 50 "
                                   "AND depois LIKE '%anonimizacao%'")),
              1);
    // Erasing the same member twice throws, and so does code 1.
    EXPECT_THROW(protecao::anonimiza(church, jose), db::DbError);
    EXPECT_THROW(protecao::anonimiza(church, 1), db::DbError);
    // The records of who read whom, and of the imports, are the program's to add, never to change.
    for (const char *sql : {"DELETE FROM acesso_membro", "UPDATE acesso_membro SET cod_mem = 1",
                            "DELETE FROM importacao", "UPDATE importacao SET origem = 'x'"})
        EXPECT_THROW(church.execute(QLatin1String(sql)), db::DbError) << sql;
}

// From the member screen: the printout and the file are audited; the
// erasure asks twice, names the member, and only the pastoral profiles may.
TEST_F(ProtecaoTest, FromTheMemberScreen)
{
    // Starts as ADMINISTRATIVO, a profile that may print and export but not erase.
    perfil(QStringLiteral("ADMINISTRATIVO"));
    noMembro();
    fm_cad = new Tfm_cad;
    fm_cad->show();
    // Photo consent was set to 1 in the fixture and contact consent was not set, and the
    // checkboxes reflect this.
    EXPECT_TRUE(fm_cad->DBCheckFoto->isChecked());
    EXPECT_FALSE(fm_cad->DBCheckContato->isChecked());
    EXPECT_FALSE(fm_cad->DBCheckFoto->isEnabled()) << "read-only while browsing";
    fm_cad->DBCheckContato->click();
    EXPECT_FALSE(fm_cad->DBCheckContato->isChecked()) << "a click while browsing changes nothing";
    // Editing: the consent to contact given, saved with the member.
    fm_cad->Editar1->trigger();
    ASSERT_TRUE(fm_cad->DBCheckContato->isEnabled());
    fm_cad->DBCheckContato->click();
    fm_cad->Salvar1->trigger();
    // The query returns the column value itself, not a count, so 1 means consent was saved.
    EXPECT_EQ(count(QStringLiteral("SELECT consente_contato FROM membros WHERE cod_mem = 50")), 1);
    EXPECT_FALSE(fm_cad->DBCheckContato->isEnabled());

    QString impresso;
    // Captures the report text when the preview dialog opens, instead of showing it.
    modal->on(QStringLiteral("frxPreview"), [&](QDialog *) {
        impresso = dt2->Report1->text();
        return 0;
    });
    // Answers No to the question asked before printing. The printout is then the church's copy,
    // without counselling content.
    messages->answers << int(ui::Answer::No);
    fm_cad->DadosTitular1->trigger();
    EXPECT_TRUE(impresso.contains(QStringLiteral("DADOS DO TITULAR"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("Via da igreja")));
    EXPECT_FALSE(impresso.contains(QStringLiteral("ANSIEDADE")));
    QTemporaryDir dir;
    messages->answers << int(ui::Answer::Yes);
    fm_cad->DadosTitularArquivo1Click(dir.filePath(QStringLiteral("jose.json")));
    QFile json(dir.filePath(QStringLiteral("jose.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("nome")).toString(), QStringLiteral("JOSÉ DA SILVA"));
    // Two audit rows mention the holder, one for the printout and one for the file.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'acesso_membro' AND chave = 50 "
                                   "AND depois LIKE '%titular%'")),
              2);

    // ADMINISTRATIVO keeps the register but does not erase it.
    messages->records.clear();
    fm_cad->Anonimizar1->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Só os perfis ADMINISTRADOR e PLENO podem anonimizar um membro.")});

    perfil(QStringLiteral("PLENO"));
    messages->records.clear();
    // Confirms the first question and refuses the second, so nothing may be erased.
    messages->answers << true << false; // the second question says no
    fm_cad->Anonimizar1->trigger();
    ASSERT_EQ(messages->records.size(), 2);
    EXPECT_TRUE(messages->records[0].text.startsWith(QStringLiteral("Anonimizar o membro nº 50, JOSÉ DA SILVA?")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE anonimizado IS NOT NULL")), 0);
    // Both answers are yes this time. The dataset on screen then shows the new name without being
    // reopened here.
    messages->answers << true << true;
    fm_cad->Anonimizar1->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Membro nº 50 anonimizado."));
    EXPECT_EQ(dmQ->zqMembros->field(QStringLiteral("nomec")).asString(), QStringLiteral("MEMBRO ANONIMIZADO nº 50"));
}

// Opening a member's counselling notes leaves a record of who and when.
TEST_F(ProtecaoTest, ReadingCounsellingIsAudited)
{
    // Opening the form alone must not write an audit row.
    fm_aconse = new Tfm_aconse;
    fm_aconse->show();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'acesso_membro'")), 0);
    // Picking a member whose name contains SILVA must leave exactly one counselling-read row for
    // member 50.
    pickMember(fm_aconse, QStringLiteral("SILVA"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'acesso_membro' AND chave = 50 "
                                   "AND depois LIKE '%aconselhamento%'")),
              1);
}
