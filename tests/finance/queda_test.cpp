#include "church/churchdb.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "finance/fechamento.h"
#include "finance/financetest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

namespace {

// The server process killed (SIGKILL) in the middle of closing a big month,
// then started again: the books are whole and the month closes.
class QuedaTest : public FinanceTest
{
};

TEST_F(QuedaTest, TheServerKilledInTheMiddleOfAClose)
{
    testsupport::OwnServer server;
    ASSERT_TRUE(server.start());

    // A church on that server, with a month of 12 000 entries.
    const Settings own = testsupport::onOwnServer(m_settings, server);
    db::Connection admin;
    admin.connect(own.connectParams());
    churchdb::createChurch(admin, own, QStringLiteral("queda"), QStringLiteral("x"));
    const QString database = own.churchDatabase(QStringLiteral("queda"));
    admin.execute(QStringLiteral("USE %1").arg(database));
    admin.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, sit) "
                                 "SELECT '2024-03-01' + INTERVAL (seq MOD 31) DAY, 'OFERTA', 10 + seq MOD 7, 'A' "
                                 "FROM seq_1_to_6000"));
    admin.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                                 "SELECT '2024-03-01' + INTERVAL (seq MOD 31) DAY, 'DIZIMO', 20, 1, 'A' FROM seq_1_to_6000"));
    admin.disconnect();
    auto books = [&] {
        db::Connection c;
        c.connect(own.connectParams(database));
        return c.query(QStringLiteral("SELECT (SELECT COUNT(*) FROM ofertas WHERE sit = 'F'), "
                                      "(SELECT COUNT(*) FROM dizimo WHERE sit = 'F'), (SELECT COUNT(*) FROM balancetesmensais)"))
            .rows[0];
    };

    db::Connection &app = dmConn->zConnR;
    app.connect(own.connectParams(database));
    const qint64 pid = server.pid();
    ASSERT_GT(pid, 0);
    fechamento::Processamento p = fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, 2024, 3, QStringLiteral("FEVEREIRO"));
    ASSERT_EQ(dmQ->zqBalanco->recordCount(), 12001);
    // Killed once both big updates are done and the closing row is on its way: nothing is committed yet.
    bool killed = false;
    app.setFaultHook([&](const QString &sql) {
        if (!killed && sql.startsWith(QLatin1String("INSERT INTO balancetesmensais"))) {
            killed = true;
            ::kill(pid_t(pid), SIGKILL);
        }
        return false;
    });
    EXPECT_THROW(fechamento::fecha(app, dmQ->zqBalanco, p, QStringLiteral("FEVEREIRO")), db::DbError);
    app.setFaultHook({});
    ASSERT_TRUE(killed);

    ASSERT_TRUE(server.start()); // InnoDB recovers: the unfinished close is rolled back
    EXPECT_EQ(books(), db::Row({0, 0, 0}));
    p = fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, 2024, 3, QStringLiteral("FEVEREIRO"));
    const fechamento::Fechamento f = fechamento::fecha(app, dmQ->zqBalanco, p, QStringLiteral("FEVEREIRO"));
    EXPECT_EQ(f.resultado, fechamento::Resultado::Fechado);
    EXPECT_EQ(books(), db::Row({6000, 6000, 1}));
    app.disconnect();
}

} // namespace
