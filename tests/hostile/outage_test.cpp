// The server going away in the middle of what a person does: the link falls
// at every statement of a save in turn (before the statement reaches the
// server, or after the server did it and the reply was lost), and the real
// server stopped and started again. A clear message, what was typed kept,
// nothing written twice, and the next try works once the server is back.

#include "church/churchdb.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "finance/dizimo.h"
#include "members/buscaMembros.h"
#include "members/cadastro.h"
#include "shell/login.h"
#include "ui/workerthread.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QTemporaryDir>
#include "data/dm2.h"
#include "report/report.h"
#include <QTest>

namespace {

class OutageTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (nomec, sexo) VALUES ('ANA LIMA', 'F')"));
    }

    void TearDown() override
    {
        dmConn->zConnR.setFaultHook({});
        dmConn->zConnR.setReplyLostHook({});
        delete fm_diz;
        fm_diz = nullptr;
        delete fm_cad;
        fm_cad = nullptr;
        ScreenTest::TearDown();
    }

    // The tithe screen on ANA with an amount typed, ready to save.
    void titheTyped(const QString &amount)
    {
        if (!fm_diz) {
            fm_diz = new Tfm_diz;
            fm_diz->show();
            pickMember(fm_diz, QStringLiteral("ANA LIMA"));
        }
        fm_diz->Inserir1->trigger();
        testsupport::typeInto(fm_diz->DBEdit2, amount);
    }

    // A church "queda" on a server of the test's own, with ANA LIMA; the application connected to it.
    Settings ownChurch(const testsupport::OwnServer &server, const QString &password = QStringLiteral("x"))
    {
        const Settings own = testsupport::onOwnServer(m_settings, server);
        db::Connection admin;
        admin.connect(own.connectParams());
        churchdb::createChurch(admin, own, QStringLiteral("queda"), password);
        admin.execute(QStringLiteral("INSERT INTO %1.membros (nomec) VALUES ('ANA LIMA')").arg(own.churchDatabase(QStringLiteral("queda"))));
        return own;
    }

    int tithes(const QString &amount)
    {
        db::Connection c;
        c.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        return c.query(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = %1").arg(amount)).rows[0][0].toInt();
    }
};

TEST_F(OutageTest, ATitheSaveLosingTheLinkAtAnyStatementIsToldKeptAndWrittenOnce)
{
    db::Connection &app = dmConn->zConnR;
    // How many statements a save sends.
    int statements = 0;
    app.setFaultHook([&](const QString &) {
        ++statements;
        return false;
    });
    titheTyped(QStringLiteral("1,00"));
    fm_diz->Salvar1->trigger();
    app.setFaultHook({});
    ASSERT_EQ(tithes(QStringLiteral("1")), 1);
    const int saveStatements = statements;
    ASSERT_GT(saveStatements, 2);

    int amount = 10;
    for (const bool replyLost : {false, true}) {
        for (int n = 1; n <= saveStatements; ++n, ++amount) {
            SCOPED_TRACE(QStringLiteral("%1 at statement %2").arg(replyLost ? "reply lost" : "link lost").arg(n).toStdString());
            const QString typed = QStringLiteral("%1,00").arg(amount);
            titheTyped(typed);
            int at = 0;
            auto fault = [&](const QString &) { return ++at == n; };
            if (replyLost)
                app.setReplyLostHook(fault);
            else
                app.setFaultHook(fault);
            messages->records.clear();
            fm_diz->Salvar1->trigger();
            app.setFaultHook({});
            app.setReplyLostHook({});
            const QString number = QString::number(amount);
            if (fm_diz->editing()) {
                // Not saved: said so, and what was typed is still there to save again.
                EXPECT_FALSE(messages->records.isEmpty());
                EXPECT_EQ(fm_diz->DBEdit2->text(), typed);
                EXPECT_EQ(tithes(number), 0);
                messages->records.clear();
                fm_diz->Salvar1->trigger(); // the server is back
                EXPECT_FALSE(fm_diz->editing()) << messages->texts().join(u'|').toStdString();
            }
            // Saved, exactly once.
            EXPECT_EQ(tithes(number), 1);
            EXPECT_EQ(dm1->tb_dizimo->updatesPending(), false);
        }
    }
}

TEST_F(OutageTest, TheServerStoppedBeforeASaveAndStartedAgain)
{
    testsupport::OwnServer server;
    ASSERT_TRUE(server.start());
    const Settings own = ownChurch(server);
    db::Connection &app = dmConn->zConnR;
    app.connect(own.connectParams(own.churchDatabase(QStringLiteral("queda"))));
    auto count = [&] {
        db::Connection c;
        c.connect(own.connectParams(own.churchDatabase(QStringLiteral("queda"))));
        return c.query(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 33")).rows[0][0].toInt();
    };

    titheTyped(QStringLiteral("33,00"));
    ASSERT_TRUE(server.stop());
    messages->records.clear();
    fm_diz->Salvar1->trigger();
    // Told, in Portuguese, that the server cannot be reached; the tithe still typed.
    ASSERT_FALSE(messages->records.isEmpty());
    EXPECT_TRUE(messages->texts().join(u'|').contains(QStringLiteral("servidor"))) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(fm_diz->editing());
    EXPECT_EQ(fm_diz->DBEdit2->text(), QLatin1String("33,00"));

    ASSERT_TRUE(server.start());
    messages->records.clear();
    fm_diz->Salvar1->trigger();
    EXPECT_FALSE(fm_diz->editing()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(), 1);
    // And the next action works: another tithe.
    titheTyped(QStringLiteral("33,00"));
    fm_diz->Salvar1->trigger();
    EXPECT_EQ(count(), 2);
    delete fm_diz;
    fm_diz = nullptr;
    app.disconnect();
}

// A listing (the member search), a photo stored on a member and the member
// sheet printed, each with the server stopped and then started again.
TEST_F(OutageTest, AListingAPhotoAndAReportWhileTheServerIsStoppedAndOnceItIsBack)
{
    testsupport::OwnServer server;
    ASSERT_TRUE(server.start());
    const Settings own = ownChurch(server);
    const QString database = own.churchDatabase(QStringLiteral("queda"));
    db::Connection &app = dmConn->zConnR;
    app.connect(own.connectParams(database));
    auto photo = [&] {
        db::Connection c;
        c.connect(own.connectParams(database));
        return c.query(QStringLiteral("SELECT foto FROM membros WHERE nomec = 'ANA LIMA'")).rows[0][0].toByteArray();
    };

    // The listing: a clear message while stopped, the rows once started.
    auto *busca = new Tfm_buscaMembros;
    busca->show();
    busca->Edit1->setText(QStringLiteral("ANA"));
    ASSERT_TRUE(server.stop());
    messages->records.clear();
    QTest::keyClick(busca->Edit1, Qt::Key_Return);
    ASSERT_FALSE(messages->records.isEmpty());
    EXPECT_TRUE(messages->texts().join(u'|').contains(QStringLiteral("servidor"))) << messages->texts().join(u'|').toStdString();
    ASSERT_TRUE(server.start());
    messages->records.clear();
    QTest::keyClick(busca->Edit1, Qt::Key_Return);
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(dmQ->zqMembros->recordCount(), 1);
    delete busca;

    // The photo: refused while stopped (the member as it was), stored once started.
    fm_cad = new Tfm_cad;
    fm_cad->show();
    QTemporaryDir dir;
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString file = dir.filePath(QStringLiteral("foto.png"));
    ASSERT_TRUE(image.save(file));
    ASSERT_TRUE(server.stop());
    messages->records.clear();
    messages->answers << file;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    EXPECT_TRUE(messages->texts().join(u'|').contains(QStringLiteral("servidor"))) << messages->texts().join(u'|').toStdString();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(photo().isEmpty());
    messages->records.clear();
    messages->answers << file;
    QTest::keyClick(fm_cad, Qt::Key_F5);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo(), f.readAll());

    // The member sheet: a message while stopped, printed once started.
    QString printed;
    modal->on(QStringLiteral("frxPreview"), [&printed](QDialog *) {
        printed = dt2->Report1->text();
        return 0;
    });
    ASSERT_TRUE(server.stop());
    messages->records.clear();
    fm_cad->Imprimir1->trigger();
    EXPECT_FALSE(messages->records.isEmpty());
    EXPECT_TRUE(printed.isEmpty());
    ASSERT_TRUE(server.start());
    messages->records.clear();
    fm_cad->Imprimir1->trigger();
    EXPECT_TRUE(printed.contains(QStringLiteral("ANA LIMA"))) << messages->texts().join(u'|').toStdString();
    delete fm_cad;
    fm_cad = nullptr;
    app.disconnect();
}

// Signing in while the server is stopped says the server cannot be reached,
// and where; once it is started, the same sign-in works.
TEST_F(OutageTest, SigningInWhileTheServerIsStoppedSaysSoAndWorksOnceItIsBack)
{
    testsupport::OwnServer server;
    ASSERT_TRUE(server.start());
    // A church's workstation: the church's own account, which the sign-in uses
    // (the server's root account, with rights on everything, it would refuse).
    Settings own = ownChurch(server, QStringLiteral("segredo"));
    {
        db::Connection admin;
        admin.connect(own.connectParams());
        const churchdb::ChurchAccount conta = churchdb::churchAccount(admin, own, QStringLiteral("queda"));
        own.churchAccounts.insert(QStringLiteral("queda"), {conta.user, conta.password});
    }
    own.server.user.clear();
    own.backup = {};
    own.admin = {};
    own.sede = {};
    setAppSettings(own);
    ui::setPauseScale(0);
    QStringList captions;
    modal->on(QStringLiteral("fm_wating"), [&captions](QDialog *d) {
        QObject::connect(d, &QWidget::windowTitleChanged, [&captions](const QString &t) { captions << t; });
        return d->exec();
    });
    fm_login = new Tfm_login;
    fm_login->show();
    auto signIn = [&] {
        fm_login->Edit1->setText(QStringLiteral("INICIAL"));
        fm_login->Edit2->setText(QStringLiteral("segredo"));
        fm_login->Edit3->setText(QStringLiteral("queda"));
        messages->records.clear();
        fm_login->sbtnLogon->click();
    };

    ASSERT_TRUE(server.stop());
    signIn();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records[0].text,
              QStringLiteral("Não foi possível alcançar o servidor de banco de dados (%1).\rVerifique se ele está ligado e "
                             "acessível desta estação e tente novamente.")
                  .arg(server.socket()));
    EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());

    // Over TCP the message names the host and the port.
    Settings overTcp = own;
    overTcp.server.socket.clear();
    overTcp.server.host = QStringLiteral("127.0.0.1");
    overTcp.server.port = 1;
    setAppSettings(overTcp);
    signIn();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->records[0].text.startsWith(
        QStringLiteral("Não foi possível alcançar o servidor de banco de dados (127.0.0.1, porta 1).")))
        << messages->records[0].text.toStdString();
    EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());
    setAppSettings(own);

    ASSERT_TRUE(server.start());
    signIn();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(fm_login->sbtnLogoff->isVisible());
    delete fm_login;
    fm_login = nullptr;
    dmConn->zConnR.disconnect();
    ui::setPauseScale(1);
    setAppSettings(m_settings);
}

} // namespace
