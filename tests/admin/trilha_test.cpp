#include "db/dataset.h"
#include "admin/auditoria.h"
#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "support/testsupport.h"

#include <QDate>
#include <QScopeGuard>
#include <functional>
#include <memory>

// Who changed what, as the server vouches for it: the login it checked at
// sign-in, its own clock, a chained trail no account of the program writes,
// and passwords kept so that neither the database nor a dump gives them away.
// Tried as someone holding a workstation's settings file would.

namespace {

class TrilhaTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        if (HasFatalFailure())
            return;
        addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
        addUser(QStringLiteral("PASTOR"), QStringLiteral("ADMINISTRADOR"), QStringLiteral("pastor"));
    }

    std::unique_ptr<db::Connection> session()
    {
        auto c = std::make_unique<db::Connection>();
        c->connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        return c;
    }

    // The login of the last audit row.
    QString lastLogin()
    {
        return church.query(QStringLiteral("SELECT login FROM auditoria ORDER BY cod_aud DESC LIMIT 1")).rows.at(0).at(0).toString();
    }

    void tithe(db::Connection &c, double amount = 10)
    {
        c.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES (:d, :v, 1, 'A')"),
                  {{QStringLiteral("d"), QDate::currentDate()}, {QStringLiteral("v"), amount}});
    }

    QString unverified() const { return m_settings.server.user + QStringLiteral(" (login não verificado)"); }
};

// The login of a change is the one the server checked for that session,
// whatever variables and clock the client sets; anybody else is the account,
// marked as not checked.
TEST_F(TrilhaTest, TheServerVouchesForTheLoginAndTheTime)
{
    auto sa = session();
    db::Connection &a = *sa;
    ASSERT_TRUE(signIn(a, QStringLiteral("TESOUREIRA")));
    a.execute(QStringLiteral("SET @ovelio_login = 'PASTOR'"));
    a.execute(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2020-01-05 10:00:00')"));
    tithe(a);
    EXPECT_EQ(lastLogin(), QStringLiteral("TESOUREIRA"));
    const QDateTime quando =
        church.query(QStringLiteral("SELECT quando FROM auditoria ORDER BY cod_aud DESC LIMIT 1")).rows[0][0].toDateTime();
    EXPECT_GT(quando.date().year(), 2020) << quando.toString().toStdString(); // the server's clock, not the session's

    const struct
    {
        const char *what;
        std::function<void(db::Connection &)> prepare;
    } strangers[] = {
        {"a client that only sets the variable", [](db::Connection &c) { c.execute(QStringLiteral("SET @ovelio_login = 'PASTOR'")); }},
        {"a wrong password", [](db::Connection &c) { EXPECT_FALSE(signIn(c, QStringLiteral("PASTOR"), QStringLiteral("errada"))); }},
        {"a session signed out",
         [](db::Connection &c) {
             ASSERT_TRUE(signIn(c, QStringLiteral("PASTOR"), QStringLiteral("pastor")));
             c.execute(QStringLiteral("CALL sessao_sair()"));
         }},
        {"a session row of an earlier run of the server, for this connection's number",
         [this](db::Connection &c) {
             asAdmin(QStringLiteral("INSERT INTO sessao (no, conexao, inicio, login, token) VALUES "
                                    "(CONCAT(@@hostname, ':', @@port), %1, '2001-01-01', 'PASTOR', SHA2('x', 256))")
                         .arg(c.threadId()));
         }},
    };
    for (const auto &s : strangers) {
        SCOPED_TRACE(s.what);
        auto sc = session();
        db::Connection &c = *sc;
        s.prepare(c);
        tithe(c);
        EXPECT_EQ(lastLogin(), unverified());
    }

    // The session's link falls: opened again, it proves itself with its token.
    church.execute(QStringLiteral("KILL %1").arg(a.threadId())); // its own account's session
    EXPECT_NO_THROW(a.query(QStringLiteral("SELECT 1"))); // a read is sent once more, on a new session
    tithe(a, 11);
    EXPECT_EQ(lastLogin(), QStringLiteral("TESOUREIRA"));
}

// The accounts of the program (shared and per church) cannot write the trail,
// the books row or the sessions, nor read or set a password by hand; they call
// only the routines the program calls.
TEST_F(TrilhaTest, TheProgramsAccountsNeitherWriteTheTrailNorTouchPasswords)
{
    const churchdb::ChurchAccount own = churchdb::churchAccount(server, m_settings, m_flag);
    auto drop = qScopeGuard([&] {
        for (const QString &host : std::as_const(m_settings.admin.hosts))
            server.execute(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(server.literal(own.user), server.literal(host)));
    });
    Settings perChurch = m_settings;
    perChurch.server.user.clear();
    perChurch.server.password.clear();
    perChurch.churchAccounts.insert(m_flag, {own.user, own.password});
    db::Connection account;
    account.connect(perChurch.connectParams(perChurch.churchDatabase(m_flag)));
    const QString forma = profu::formaSenha(QStringLiteral("minha"));

    for (db::Connection *c : {&church, &account}) {
        SCOPED_TRACE(c == &church ? "[server] account" : "church account");
        const QString refused[] = {
            QStringLiteral("INSERT INTO auditoria (quando, login, conta, tabela, operacao) VALUES ('2020-01-01', 'PASTOR', 'x', 'dizimo', 'INSERT')"),
            QStringLiteral("CALL auditar('dizimo', 1, 'INSERT', NULL, NULL)"),
            QStringLiteral("SELECT senha FROM users"),
            QStringLiteral("SELECT * FROM users"),
            QStringLiteral("UPDATE users SET senha = '%1' WHERE login = 'PASTOR'").arg(forma),
            QStringLiteral("UPDATE livro_caixa SET ultimo_hash = NULL"),
            QStringLiteral("UPDATE livro_caixa SET versao = versao + 1"),
            QStringLiteral("INSERT INTO sessao (no, conexao, inicio, login, token) VALUES ('x', 1, NOW(), 'PASTOR', 'x')"),
            QStringLiteral("SELECT * FROM sessao"),
            QStringLiteral("SELECT senha_confere('PASTOR', NULL, NULL)"),
            // Setting another's password needs a signed-in account manager.
            QStringLiteral("CALL definir_senha('PASTOR', '%1')").arg(forma),
        };
        for (const QString &sql : refused)
            EXPECT_THROW(c->execute(sql), db::DbError) << sql.toStdString();
        // What the program does with them.
        EXPECT_NO_THROW(c->query(QStringLiteral("SELECT cod_user, login, perfil, primeiroAcesso FROM users")));
        EXPECT_NO_THROW(c->query(QStringLiteral("SELECT * FROM auditoria")));
        EXPECT_NO_THROW(c->execute(QStringLiteral("CALL reset_autoInc()")));
        EXPECT_NO_THROW(c->execute(QStringLiteral("CALL livro_trava(@f)")));
    }
    // Signed in as an account manager, it may.
    ASSERT_TRUE(signIn(account, QStringLiteral("PASTOR"), QStringLiteral("pastor")));
    account.execute(QStringLiteral("CALL definir_senha('TESOUREIRA', '%1')").arg(forma));
    auto sc = session();
    db::Connection &c = *sc;
    EXPECT_TRUE(signIn(c, QStringLiteral("TESOUREIRA"), QStringLiteral("minha")));
}

// verify-audit and the audit screen find a row edited, removed or added, or
// the end of the trail cut off, by whoever could get past the triggers.
TEST_F(TrilhaTest, TheChainFindsTheFirstRowTamperedWith)
{
    auto sa = session();
    db::Connection &a = *sa;
    ASSERT_TRUE(signIn(a, QStringLiteral("TESOUREIRA")));
    for (int i = 1; i <= 4; ++i)
        tithe(a, i);
    const QString database = m_settings.churchDatabase(m_flag);
    const churchdb::AuditCheck whole = churchdb::verifyAudit(church, database);
    EXPECT_TRUE(whole.intact) << whole.message.toStdString();
    EXPECT_EQ(whole.rows, 4);
    EXPECT_TRUE(whole.message.startsWith(QStringLiteral("trilha íntegra"))) << whole.message.toStdString();
    const qint64 first = church.query(QStringLiteral("SELECT MIN(cod_aud) FROM auditoria")).rows[0][0].toLongLong();

    asAdmin(QStringLiteral("DROP TRIGGER auditoria_sem_alterar"));
    asAdmin(QStringLiteral("DROP TRIGGER auditoria_sem_excluir"));
    asAdmin(QStringLiteral("CREATE TABLE guarda AS SELECT * FROM auditoria"));
    const struct
    {
        const char *what;
        QString sql;
        qint64 broken; // 0: the end; -1: the newest row
    } cases[] = {
        {"an amount edited", QStringLiteral("UPDATE auditoria SET depois = REPLACE(depois, '2', '200') WHERE cod_aud = %1").arg(first + 1), first + 1},
        {"the login edited", QStringLiteral("UPDATE auditoria SET login = 'PASTOR' WHERE cod_aud = %1").arg(first + 2), first + 2},
        {"a row removed", QStringLiteral("DELETE FROM auditoria WHERE cod_aud = %1").arg(first + 1), first + 2},
        {"the last row removed", QStringLiteral("DELETE FROM auditoria WHERE cod_aud = %1").arg(first + 3), 0},
        {"a row added at the end with a made-up hash",
         QStringLiteral("INSERT INTO auditoria (quando, login, conta, tabela, operacao, hash) VALUES (NOW(6), 'PASTOR', 'x', 'dizimo', "
                        "'INSERT', SHA2('x', 256))"),
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asAdmin(c.sql);
        const churchdb::AuditCheck check = churchdb::verifyAudit(church, database);
        EXPECT_FALSE(check.intact);
        const qint64 newest = church.query(QStringLiteral("SELECT MAX(cod_aud) FROM auditoria")).rows[0][0].toLongLong();
        EXPECT_EQ(check.firstBroken, c.broken < 0 ? newest : c.broken) << check.message.toStdString();
        asAdmin(QStringLiteral("DELETE FROM auditoria"));
        asAdmin(QStringLiteral("INSERT INTO auditoria SELECT * FROM guarda"));
        EXPECT_TRUE(churchdb::verifyAudit(church, database).intact);
    }
}

// A close writes one audit row (the month, its entries and their sums), not
// one a marked entry; so does the reopening. Transfers and a class's offering
// are audited like the books, and the offering is frozen with its month.
TEST_F(TrilhaTest, ClosesTransfersAndClassOfferingsAreAuditedOnce)
{
    auto sa = session();
    db::Connection &a = *sa;
    ASSERT_TRUE(signIn(a, QStringLiteral("TESOUREIRA")));
    for (const char *sql : {"INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-03-03', 100, 1, 'A')",
                            "INSERT INTO ofertas (data, receita, sit) VALUES ('2024-03-10', 50.25, 'A')",
                            "INSERT INTO despesa (data, despesa, sit) VALUES ('2024-03-12', 30, 'A')"})
        a.execute(QString::fromLatin1(sql));
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM auditoria"));
    {
        db::Transaction t(a);
        a.execute(QStringLiteral("CALL livro_trava(@f)"));
        a.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                 "VALUES (3, 2024, 150.25, 30, 120.25, '2024-03-01')"));
        for (const char *table : {"dizimo", "ofertas", "despesa"})
            a.execute(QStringLiteral("UPDATE %1 SET sit = 'F' WHERE data <= '2024-03-31'").arg(QLatin1String(table)));
        t.commit();
    }
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria")), before + 1);
    const QString close = church.query(QStringLiteral("SELECT depois FROM auditoria ORDER BY cod_aud DESC LIMIT 1")).rows[0][0].toString();
    for (const char *part : {"\"lancamentos\": 3", "\"receitas\": 150.25", "\"despesas\": 30"})
        EXPECT_TRUE(close.contains(QLatin1String(part))) << close.toStdString();
    EXPECT_EQ(lastLogin(), QStringLiteral("TESOUREIRA"));
    {
        db::Transaction t(a);
        a.execute(QStringLiteral("DELETE FROM balancetesmensais WHERE ano = 2024 AND mes = 3"));
        for (const char *table : {"dizimo", "ofertas", "despesa"})
            a.execute(QStringLiteral("UPDATE %1 SET sit = 'A' WHERE data <= '2024-03-31'").arg(QLatin1String(table)));
        t.commit();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria")), before + 2);

    // Transfers: registered, settled, removed.
    a.execute(QStringLiteral("INSERT INTO anoref (ano) VALUES (2024)"));
    a.execute(QStringLiteral("INSERT INTO repasse (data, mes_ref, ano_ref, enviado, cod_anoRef, valor) "
                             "VALUES ('2024-04-02', 'MARÇO', 2024, 1, LAST_INSERT_ID(), 7.51)"));
    a.execute(QStringLiteral("UPDATE repasse SET valor = 7.52"));
    a.execute(QStringLiteral("DELETE FROM repasse"));
    EXPECT_EQ(church.query(QStringLiteral("SELECT GROUP_CONCAT(operacao ORDER BY cod_aud) FROM auditoria WHERE tabela = 'repasse'"))
                  .rows[0][0]
                  .toString(),
              QStringLiteral("INSERT,UPDATE,DELETE"));
    // The audit screen says what changed, and only that.
    const db::Row mudou = church.query(QStringLiteral("SELECT antes, depois FROM auditoria WHERE tabela = 'repasse' AND operacao = 'UPDATE'"))
                              .rows.at(0);
    EXPECT_EQ(auditoria::alteracao(QStringLiteral("UPDATE"), mudou[0].toString(), mudou[1].toString()),
              QStringLiteral("valor: R$ 7,51 → R$ 7,52"));

    // A class's offering: audited; frozen once its month is closed.
    a.execute(QStringLiteral("INSERT INTO turma (nomeTurma) VALUES ('ADULTOS')"));
    const qulonglong turma = a.lastInsertId();
    a.execute(QStringLiteral("INSERT INTO ebd_aula (cod_turma, data, oferta) VALUES (%1, '2024-03-03', 12.5)").arg(turma));
    a.execute(QStringLiteral("INSERT INTO ebd_aula (cod_turma, data, visitantes) VALUES (%1, '2024-03-10', 2)").arg(turma));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE tabela = 'ebd_aula'")), 1);
    a.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                             "VALUES (3, 2024, 150.25, 30, 120.25, '2024-03-01')"));
    for (const char *sql : {"UPDATE ebd_aula SET oferta = 1 WHERE data = '2024-03-03'",
                            "UPDATE ebd_aula SET oferta = 1 WHERE data = '2024-03-10'",
                            "DELETE FROM ebd_aula WHERE data = '2024-03-03'"})
        EXPECT_THROW(a.execute(QString::fromLatin1(sql)), db::DbError) << sql;
    EXPECT_NO_THROW(a.execute(QStringLiteral("UPDATE ebd_aula SET visitantes = 3 WHERE data = '2024-03-10'")));
    EXPECT_TRUE(churchdb::verifyAudit(church, m_settings.churchDatabase(m_flag)).intact);
}

// Passwords: a salt of each account's own and a slow derivation over the
// whole password; the earlier form is taken once at the next sign-in and then
// replaced; the stored text cannot be sent in the password's place.
TEST_F(TrilhaTest, PasswordsAreSaltedSlowAndTheEarlierFormIsReplacedOnce)
{
    // Two accounts with one password: two stored forms. Two long passwords
    // differing only at the end: each signs in with its own only.
    const QString longo = QStringLiteral("uma senha bem comprida de 27");
    addUser(QStringLiteral("A1"), QStringLiteral("FINANCEIRO"), longo + QLatin1Char('a'));
    addUser(QStringLiteral("A2"), QStringLiteral("FINANCEIRO"), longo + QLatin1Char('b'));
    EXPECT_NE(storedPassword(QStringLiteral("A1")), storedPassword(QStringLiteral("A2")));
    EXPECT_TRUE(storedPassword(QStringLiteral("A1")).startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(profu::iteracoesSenha)));
    const struct
    {
        const char *login;
        QString password;
        bool in;
    } tries[] = {{"A1", longo + QLatin1Char('a'), true},  {"A1", longo + QLatin1Char('b'), false},
                 {"A2", longo + QLatin1Char('b'), true},  {"A2", longo + QLatin1Char('a'), false},
                 {"A1", longo, false},                    {"NINGUEM", longo + QLatin1Char('a'), false}};
    for (const auto &t : tries) {
        auto sc = session();
        db::Connection &c = *sc;
        EXPECT_EQ(signIn(c, QLatin1String(t.login), t.password), t.in) << t.login << " " << t.password.toStdString();
    }

    // The earlier form: accepted once, then the new form in its place.
    asAdmin(QStringLiteral("UPDATE users SET senha = '%1' WHERE login = 'A1'").arg(profu::hashSenha(QStringLiteral("velha"))));
    {
        auto sc = session();
        db::Connection &c = *sc;
        EXPECT_FALSE(signIn(c, QStringLiteral("A1"), QStringLiteral("outra")));
        EXPECT_FALSE(storedPassword(QStringLiteral("A1")).startsWith(QStringLiteral("pbkdf2")));
        EXPECT_TRUE(signIn(c, QStringLiteral("A1"), QStringLiteral("velha")));
    }
    const QString novo = storedPassword(QStringLiteral("A1"));
    EXPECT_TRUE(novo.startsWith(QStringLiteral("pbkdf2-sha256$"))) << novo.toStdString();
    auto sc = session();
    db::Connection &c = *sc;
    EXPECT_TRUE(signIn(c, QStringLiteral("A1"), QStringLiteral("velha")));
    // The old hash alone no longer signs in, and neither does the stored text.
    const QString token = profu::segredoAleatorio();
    for (const QVariant &chave : {QVariant(), QVariant(novo.section(u'$', 3))}) {
        c.execute(QStringLiteral("CALL entrar('A1', :c, :a, NULL, :t)"),
                  {{QStringLiteral("c"), chave}, {QStringLiteral("a"), profu::hashSenha(QStringLiteral("velha"))},
                   {QStringLiteral("t"), token}});
        EXPECT_TRUE(c.query(QStringLiteral("SELECT login_da_sessao()")).rows[0][0].isNull());
    }
}

} // namespace
