// wan: an office far from the server. A TCP proxy on loopback delays each
// direction (40 ms each way unless --delay says otherwise) between the
// program's own code paths and a private server; for each action it prints
// the statements sent (round trips, counted by the connection's statement
// hook) and the wall time at that delay.
//
//   wan --config FILE [--delay MS_EACH_WAY] [--runs K] [--verbose]
//
// Creates the church prefix + "bwan" (a thousand members, a year of weekly
// tithes from a hundred givers, a thousand entries in one month, property),
// measures, and drops it again. Last line: "wan: worst action X.XX s, worst
// round trips N".

#include "benchsupport.h"

#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dm_matriz.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "finance/dizimo.h"
#include "finance/fechamento.h"
#include "finance/relDOD.h"
#include "members/buscaMembros.h"
#include "panel/painel.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <iostream>

namespace {

// Forwards every byte, each direction after `delay` ms, in order.
class DelayProxy : public QObject
{
public:
    DelayProxy(quint16 target, int delay) : m_target(target), m_delay(delay)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *server = new QTcpSocket(this);
                server->connectToHost(QStringLiteral("127.0.0.1"), m_target);
                pipe(client, server);
                pipe(server, client);
                auto close = [client, server] {
                    client->deleteLater();
                    server->deleteLater();
                };
                QObject::connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
                QObject::connect(server, &QTcpSocket::disconnected, client, [client, close] {
                    client->disconnectFromHost();
                    close();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void pipe(QTcpSocket *from, QTcpSocket *to)
    {
        QObject::connect(from, &QTcpSocket::readyRead, to, [this, from, to] {
            const QByteArray bytes = from->readAll();
            QTimer::singleShot(m_delay, Qt::PreciseTimer, to, [to, bytes] { to->write(bytes); });
        });
    }
    QTcpServer m_server;
    quint16 m_target;
    int m_delay;
};

const QString flag = QStringLiteral("bwan");

void fill(db::Connection &c)
{
    c.execute(QStringLiteral("INSERT INTO membros (nomec, sexo, dt_nasc, situacao) SELECT CONCAT(ELT(1 + seq MOD 5, 'ANA', "
                             "'JOSÉ', 'MARIA', 'PEDRO', 'LUCAS'), ' MEMBRO ', seq), IF(seq MOD 2, 'F', 'M'), "
                             "'1980-01-01' + INTERVAL seq DAY, 'Ativo' FROM seq_1_to_1000"));
    c.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                             "SELECT '2025-01-05' + INTERVAL w.seq WEEK, CONCAT('DÍZIMO DE MEMBRO COD [', m.seq, ']'), "
                             "20 + (m.seq * 7 + w.seq) MOD 480, m.seq + 1, 'A' FROM seq_0_to_51 w CROSS JOIN seq_1_to_100 m"));
    // A month of a thousand entries to process.
    c.execute(QStringLiteral("INSERT INTO ofertas (data, descriminacao, receita, sit) SELECT '2025-06-01' + INTERVAL seq MOD 30 DAY, "
                             "'OFERTA DO CULTO', 10 + seq MOD 90, 'A' FROM seq_1_to_600"));
    c.execute(QStringLiteral("INSERT INTO patrimonio (descriminacao, qtd, valorUnit, valorTotal) SELECT CONCAT('ITEM ', seq), 1, "
                             "100, 100 FROM seq_1_to_200"));
}

// Confirmations answered Yes (a second tithe of the day is meant here); any
// other message is kept: an action that says something went wrong.
class Answers : public ui::MessageSink
{
public:
    QVariant deliver(const ui::MessageRecord &m) override
    {
        if (m.kind == ui::MessageKind::Confirm)
            return true;
        said << m.text;
        return {};
    }
    QStringList said;
};

struct Acao
{
    const char *nome;
    std::function<void()> faz;
    std::function<void()> antes = {}; // not measured: what the screen had done already
};

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int delay = 40;
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0; // each statement sent, as it goes
    if (const qsizetype at = args.indexOf(QStringLiteral("--delay")); at >= 0 && at + 1 < args.size()) {
        delay = args[at + 1].toInt();
        args.remove(at, 2);
    }
    bench::Options o;
    o.runs = 3;
    if (!bench::parseArgs("wan --config FILE [--delay MS_EACH_WAY] [--runs K]", args, o) || delay < 0)
        return 2;
    return bench::withChurch("wan", o, flag, fill, [&](const db::ConnectParams &) {
        // The proxy runs in a thread of its own, so the program's waits do not hold it.
        QThread proxyThread;
        QObject inThread;
        inThread.moveToThread(&proxyThread);
        proxyThread.start();
        DelayProxy *proxy = nullptr;
        quint16 port = 0;
        QMetaObject::invokeMethod(
            &inThread,
            [&] {
                proxy = new DelayProxy(quint16(appSettings().server.port), delay);
                port = proxy->port();
            },
            Qt::BlockingQueuedConnection);

        Settings far = appSettings();
        far.server.socket.clear();
        far.server.host = QStringLiteral("127.0.0.1");
        far.server.port = port;
        far.server.sslRequired = false; // the proxy's address is not the certificate's: plain TCP on loopback
        setAppSettings(far);
        db::Connection &conn = dmConn->zConnR;
        conn.disconnect();
        // Every statement sent is counted (the handshake of a new session is not).
        int statements = 0;
        conn.setFaultHook([&statements, verbose](const QString &sql) {
            ++statements;
            if (verbose)
                std::printf("    > %s\n", sql.simplified().left(110).toUtf8().constData());
            return false;
        });
        Tfm_buscaMembros *busca = nullptr;
        Tfm_diz *diz = nullptr;
        Answers answers;
        ui::setMessageSink(&answers);
        // The member search, as a person uses it: a name typed, searched, the first found double-clicked.
        ui::setModalDriver([](QDialog *d) {
            if (d->objectName() != QLatin1String("fm_buscaMembros"))
                return d->exec();
            auto *b = static_cast<Tfm_buscaMembros *>(d);
            b->Edit1->setText(QStringLiteral("ANA MEMBRO 5"));
            b->BitBtn1Click();
            b->DBGrid1DblClick();
            return int(QDialog::Accepted);
        });
        const Acao acoes[] = {
            {"sign-in", [&] {
                 if (profu::conexao(conn, QStringLiteral("Internet"), far.churchDatabase(flag)) != 1)
                     throw db::DbError(QStringLiteral("no connection"));
                 const churchdb::SignInCheck check = churchdb::signInCheck(conn, far.churchDatabase(flag), QStringLiteral("INICIAL"));
                 if (profu::logon(dmQ->zqUsers, QStringLiteral("INICIAL"), QStringLiteral("bench"), check.salt) != 1)
                     throw db::DbError(QStringLiteral("sign-in refused"));
                 dmQ->zqUsers->close();
             }},
            {"member register", [&] {
                 db::Dataset *q = dmQ->zqMembros;
                 q->close();
                 q->sql() = QStringList{QStringLiteral("select * from membros")};
                 q->open();
             }},
            {"F2 search and pick", [&] {
                 delete busca;
                 busca = new Tfm_buscaMembros;
                 busca->Edit1->setText(QStringLiteral("MARIA"));
                 busca->BitBtn1Click();
                 busca->DBGrid1DblClick();
             }},
            {"tithes: open, F2 and pick a member", [&] {
                 // The tithe screen opened, F2, the name searched and picked:
                 // the member, then the member's tithes.
                 delete diz;
                 diz = new Tfm_diz;
                 diz->show();
                 diz->FormKeyDown(Qt::Key_F2, Qt::NoModifier);
                 if (diz->DBEdit5->text().isEmpty())
                     throw db::DbError(QStringLiteral("no member picked on the tithe screen"));
             }},
            {"save a tithe", [&] {
                 // The screen's own save: its checks, the save, the list read again.
                 diz->Salvar1->trigger();
                 if (diz->editing() || !answers.said.isEmpty())
                     throw db::DbError(QStringLiteral("the tithe was not saved: ") + answers.said.join(u'|'));
             },
             [&] {
                 diz->Inserir1->trigger();
                 dm1->tb_dizimo->field(QStringLiteral("receita")).setValue(50.0);
             }},
            {"process a month (1 000 entries)", [&] {
                 fechamento::processa(dmQ->zqBalanco, dmQ->zqBalancetesMensais, 2025, 6, QStringLiteral("MAIO"));
             }},
            {"DOD for a quarter", [&] { dod::filtra(dod::Dizimos, QDate(2025, 4, 1), QDate(2025, 6, 30)); }},
            {"dashboard (PLENO)", [&] {
                 const painel::Dados d = painel::carrega(conn, QStringLiteral("PLENO"), QDate::currentDate(), true);
                 if (d.meses.size() != 12)
                     throw db::DbError(QStringLiteral("the dashboard read nothing"));
             }},
            {"property register", [&] {
                 db::Dataset *q = dmQ->zqPatrimonio;
                 q->close();
                 q->open();
             }},
        };
        double worst = 0;
        int worstTrips = 0;
        for (const Acao &a : acoes) {
            double best = 1e18;
            int trips = 0;
            for (int r = 0; r < o.runs; ++r) {
                if (QByteArray(a.nome) == "sign-in")
                    conn.disconnect();
                if (a.antes)
                    a.antes();
                statements = 0;
                QElapsedTimer t;
                t.start();
                a.faz();
                best = std::min(best, double(t.nsecsElapsed()) / 1e9);
                trips = statements;
            }
            std::printf("%-34s %3d round trips  %6.2f s\n", a.nome, trips, best);
            worst = std::max(worst, best);
            worstTrips = std::max(worstTrips, trips);
        }
        delete diz;
        delete busca;
        ui::setMessageSink(nullptr);
        ui::setModalDriver({});
        conn.setFaultHook({});
        conn.disconnect();
        QMetaObject::invokeMethod(&inThread, [&] { delete proxy; }, Qt::BlockingQueuedConnection);
        proxyThread.quit();
        proxyThread.wait();
        std::printf("wan: delay %d ms each way\n", delay);
        std::printf("wan: worst action %.2f s, worst round trips %d\n", worst, worstTrips);
    });
}
