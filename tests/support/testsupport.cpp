/*
 * Shared scaffolding for the tests: the server settings read from the file named by the
 * test-config environment variable, a private server driven by the dbserver script, and three
 * fixtures, each building on the last. ChurchDbTest creates a church database under a random flag
 * for each test and drops it afterwards. ScreenTest adds the app settings, the data modules, a
 * message recorder and a modal driver. ConnectedScreenTest then connects the application's own
 * connection to that same database. The recorder answers messages from a queue, and the driver
 * sends modal screens to handlers by object name.
 */
#include "support/testsupport.h"
#include "app/profu/profu.h"
#include "db/dataset.h"

#include "church/churchdb.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/sqlscript.h"
#include "members/buscaMembros.h"
#include "ui/dbgrid.h"

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

namespace testsupport {

Settings settings()
{
    const QString file = qEnvironmentVariable("OVELIO_TEST_CONFIG");
    // Without a settings file there is no server to test against: the failure is reported with how
    // to start one, then the throw stops the caller.
    if (file.isEmpty() || !QFile::exists(file)) {
        ADD_FAILURE() << "No test database server. Start one with\n"
                         "  scripts/dbserver start --dir /tmp/ovelio-test\n"
                         "and export OVELIO_TEST_CONFIG=/tmp/ovelio-test/server.conf (scripts/test does both).";
        throw std::runtime_error("no test server");
    }
    QSettings ini(file, QSettings::IniFormat);
    Settings s;
    s.file = file;
    s.server.host = ini.value(QStringLiteral("server/host")).toString();
    // The port defaults to 3306 when the file gives none.
    s.server.port = ini.value(QStringLiteral("server/port"), 3306).toUInt();
    s.server.socket = ini.value(QStringLiteral("server/socket")).toString();
    s.server.user = ini.value(QStringLiteral("server/user")).toString();
    s.server.password = ini.value(QStringLiteral("server/password")).toString();
    s.server.prefix = ini.value(QStringLiteral("server/prefix")).toString();
    s.server.sslCa = ini.value(QStringLiteral("server/ssl-ca")).toString();
    // TLS is required exactly when a CA file is given.
    s.server.sslRequired = !s.server.sslCa.isEmpty();
    // TCP with verified TLS, as a workstation reaches its server; the socket
    // only when asked for (OVELIO_TEST_SOCKET=1).
    if (qEnvironmentVariable("OVELIO_TEST_SOCKET") != QLatin1String("1") && !s.server.host.isEmpty())
        s.server.socket.clear();
    s.backup.user = ini.value(QStringLiteral("backup/user")).toString();
    s.backup.password = ini.value(QStringLiteral("backup/password")).toString();
    s.admin.user = ini.value(QStringLiteral("admin/user")).toString();
    s.admin.password = ini.value(QStringLiteral("admin/password")).toString();
    // QSettings reads "a,b" as a list.
    const QStringList hosts = ini.value(QStringLiteral("admin/hosts")).toStringList();
    // Admin hosts from the file replace the defaults only when some are listed.
    if (!hosts.isEmpty())
        s.admin.hosts = hosts;
    // Fixed security values, not read from the file.
    s.security.salt1 = QStringLiteral("TesteSal.abc");
    s.security.salt2 = QStringLiteral("2468");
    s.security.initialPassword = QStringLiteral("123");
    return s;
}

OwnServer::OwnServer() = default;

OwnServer::~OwnServer()
{
    stop();
}

// Runs one dbserver command on this server's directory and waits up to 120 seconds; success needs
// a normal exit with code 0.
bool OwnServer::run(const char *what, bool reportFailure)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OVELIO_SOURCE_DIR "/scripts/dbserver"), {QString::fromLatin1(what), QStringLiteral("--dir"), m_dir.path()});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && reportFailure) {
        QString logs;
        for (const char *name : {"install.log", "server.err"}) {
            QFile f(m_dir.filePath(QString::fromLatin1(name)));
            if (f.open(QIODevice::ReadOnly))
                logs += QStringLiteral("\n--- %1:\n").arg(QLatin1String(name)) + QString::fromUtf8(f.readAll().right(3000));
        }
        ADD_FAILURE() << "dbserver " << what << ": " << p.readAll().toStdString() << logs.toStdString();
    }
    return ok;
}

bool OwnServer::start()
{
    // mariadb-install-db has been seen to fail once under a loaded machine
    // here: one more try, and the logs of both when that fails too.
    if (run("start", false))
        return true;
    return run("start");
}

bool OwnServer::stop()
{
    return run("stop");
}

QString OwnServer::socket() const
{
    return m_dir.filePath(QStringLiteral("mysqld.sock"));
}

// 0 when the pid file is missing or does not hold a number; port below reads the same way.
qint64 OwnServer::pid() const
{
    QFile f(m_dir.filePath(QStringLiteral("pid")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

unsigned OwnServer::port() const
{
    QFile f(m_dir.filePath(QStringLiteral("port")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toUInt() : 0;
}

// Copies the settings but points them at the private server's socket, as its root-login user with
// no password.
Settings onOwnServer(const Settings &base, const OwnServer &server)
{
    Settings own = base;
    own.server.socket = server.socket();
    own.server.user = server.rootParams().user;
    own.server.password.clear();
    return own;
}

db::ConnectParams OwnServer::rootParams() const
{
    db::ConnectParams p;
    p.socket = socket();
    // The login user is the one running the tests, or root when USER is unset.
    p.user = qEnvironmentVariable("USER");
    if (p.user.isEmpty())
        p.user = QStringLiteral("root");
    return p;
}

// Clears the edit with select-all and Backspace, then sends each character as a key event, so
// handlers that react to typed keys run, which setText would bypass.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QImage noisyImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(20261213); // the same noise every run
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

void writeConfig(const QString &file, const Settings &s)
{
    auto quoted = [](QString v) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslash just added, so a"b must come out as "a\"b".
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return QLatin1Char('"') + v + QLatin1Char('"');
    };
    QString text;
    auto group = [&](const char *name, const std::vector<std::pair<const char *, QString>> &values) {
        text += QStringLiteral("[%1]\n").arg(QLatin1String(name));
        for (const auto &[key, value] : values)
            text += QLatin1String(key) + QLatin1Char('=') + quoted(value) + QLatin1Char('\n');
    };
    group("server", {{"host", s.server.host},
                     {"port", QString::number(s.server.port)},
                     {"socket", s.server.socket},
                     {"user", s.server.user},
                     {"password", s.server.password},
                     {"prefix", s.server.prefix},
                     {"ssl", s.server.sslRequired ? QStringLiteral("required") : QStringLiteral("disabled")},
                     {"ssl-ca", s.server.sslCa},
                     {"ssl-cert", s.server.sslCert},
                     {"ssl-key", s.server.sslKey}});
    group("security", {{"salt1", s.security.salt1},
                       {"salt2", s.security.salt2},
                       {"initialPassword", s.security.initialPassword}});
    group("paths", {{"reports", s.paths.reports}, {"backup", s.paths.backup}});
    group("backup", {{"user", s.backup.user}, {"password", s.backup.password}});
    // The admin and sede groups are written only when they have a user.
    if (!s.admin.user.isEmpty())
        group("admin", {{"user", s.admin.user}, {"password", s.admin.password}, {"hosts", s.admin.hosts.join(u',')}});
    if (!s.sede.user.isEmpty())
        group("sede", {{"user", s.sede.user}, {"password", s.sede.password}});
    // One group per church account, named "igreja." followed by its key.
    for (auto it = s.churchAccounts.cbegin(); it != s.churchAccounts.cend(); ++it) {
        const QByteArray name = "igreja." + it.key().toUtf8();
        group(name.constData(), {{"user", it->user}, {"password", it->password}});
    }
    QFile::remove(file);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the settings file");
    // The file holds passwords, so only its owner may read or write it.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(text.toUtf8());
}

// A failure here returns from SetUp with a fatal failure recorded, which the derived fixtures
// check before doing more.
void ChurchDbTest::SetUp()
{
    try {
        m_settings = settings();
    } catch (const std::runtime_error &) {
        GTEST_FAIL() << "the test server is not configured";
    }
    try {
        server.connect(m_settings.adminParams());
    } catch (const db::DbError &e) {
        GTEST_FAIL() << "cannot reach the test server (" << e.what()
                     << "); start it with scripts/dbserver start, as scripts/test does";
    }
    // The mask keeps at most 7 hex digits, padded with zeros to exactly 7, so 0x3a gives the flag
    // "t000003a".
    m_flag = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate() & 0xfffffff, 7, 16, QLatin1Char('0'));
    churchdb::createChurch(server, m_settings, m_flag, QStringLiteral("segredo"));
    church.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
}

void ChurchDbTest::TearDown()
{
    church.disconnect();
    m_churchAdmin.disconnect();
    // The database is dropped only if SetUp got as far as the flag and the server link is still
    // up.
    if (server.connected() && !m_flag.isEmpty())
        churchdb::dropChurch(server, m_settings, m_flag);
}

} // namespace testsupport

namespace testsupport {

// Records every message; queued answers are used first, in order, and otherwise Confirm and Ask
// get true, file choosers an empty string, and anything else a null value.
QVariant MessageRecorder::deliver(const ui::MessageRecord &message)
{
    records << message;
    if (!answers.isEmpty())
        return answers.takeFirst();
    switch (message.kind) {
    case ui::MessageKind::Confirm:
    case ui::MessageKind::Ask: return true;
    case ui::MessageKind::ChooseFile:
    case ui::MessageKind::ChooseFolder:
    case ui::MessageKind::ChooseSaveFile: return QString();
    default: return {};
    }
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const auto &r : records)
        t << r.text;
    return t;
}

ModalDriver::ModalDriver()
{
    // Every modal screen is logged by object name before its handler runs, so tests can check
    // which screens were shown.
    ui::setModalDriver([this](QDialog *dialog) {
        shown << dialog->objectName();
        auto it = m_handlers.find(dialog->objectName());
        if (it != m_handlers.end())
            return (*it)(dialog);
        // Wait screens are closed by their worker; any other screen needs a handler.
        static const QStringList waits = {QStringLiteral("fm_wating"), QStringLiteral("fmAguarde"),
                                          QStringLiteral("fmSplash")};
        if (waits.contains(dialog->objectName()))
            return dialog->exec();
        // The dashboard opens by itself after every sign-in: its own tests look at it.
        if (dialog->objectName() == QLatin1String("fm_painel"))
            return int(QDialog::Rejected);
        // A screen nobody expected fails the test and is rejected, instead of blocking on a real
        // modal loop.
        ADD_FAILURE() << "no test handler for the modal screen " << dialog->objectName().toStdString();
        return int(QDialog::Rejected);
    });
}

ModalDriver::~ModalDriver()
{
    // Removes the hook on destruction, so modal screens shown afterwards no longer reach this
    // driver.
    ui::setModalDriver({});
}

void ModalDriver::on(const QString &objectName, std::function<int(QDialog *)> handler)
{
    m_handlers.insert(objectName, std::move(handler));
}

} // namespace testsupport

namespace testsupport {

void ScreenTest::SetUp()
{
    ChurchDbTest::SetUp();
    if (HasFatalFailure())
        return;
    // Settings come before the data modules, and the recorder and driver are set up before any
    // screen is built, so no real dialog can appear.
    setAppSettings(m_settings);
    modules = std::make_unique<QObject>();
    createDataModules(modules.get());
    messages = std::make_unique<MessageRecorder>();
    modal = std::make_unique<ModalDriver>();
}

void ScreenTest::TearDown()
{
    // Torn down in reverse order: the dialog hooks and data modules go before the church database
    // is dropped.
    modal.reset();
    messages.reset();
    modules.reset();
    ChurchDbTest::TearDown();
}

void ScreenTest::connectApplication()
{
    // Points the application's own connection at this test's church database, the same one the
    // fixture's church connection uses.
    dmConn->zConnR.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
}

void ConnectedScreenTest::SetUp()
{
    ScreenTest::SetUp();
    if (!HasFatalFailure())
        connectApplication();
}

QStringList columnOf(const db::Dataset *dataset, const char *field)
{
    QStringList out;
    // An inactive dataset gives an empty list instead of reading rows.
    if (!dataset->active())
        return out;
    const int i = dataset->fieldIndex(QLatin1String(field));
    for (int r = 0; r < dataset->recordCount(); ++r)
        out << dataset->valueAt(r, i).toString();
    return out;
}

void pickMember(ModalDriver &modal, QWidget *screen, const QString &name, bool pick)
{
    // The handler searches for the name, and when asked and something was found, double-clicks the
    // first row to choose it.
    modal.on(QStringLiteral("fm_buscaMembros"), [name, pick](QDialog *d) {
        auto *s = static_cast<Tfm_buscaMembros *>(d);
        d->show();
        s->Edit1->setText(name);
        QTest::keyClick(s->Edit1, Qt::Key_Return);
        // Without a result there is no row to double-click, so the dialog just closes.
        if (pick && dmQ->zqMembros->active() && dmQ->zqMembros->recordCount() > 0) {
            // A real double-click is a press and release, then the double-click.
            const QRect r = s->DBGrid1->visualRect(s->DBGrid1->model()->index(0, 0));
            QTest::mouseClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
        }
        // Choosing a row may already have closed the search; it is closed here only if still open.
        if (d->isVisible())
            d->close();
        return 0;
    });
    // F2 on the screen is what opens the member search, which the handler above then drives.
    QTest::keyClick(screen, Qt::Key_F2);
}

int ChurchDbTest::count(const QString &sql)
{
    // Returns only the first cell of the first row, so "SELECT cod_turma ..." returns the class
    // code, not a row count.
    return church.query(sql).rows[0][0].toInt();
}

void ChurchDbTest::withoutBooksGuards()
{
    // Drops the nine guard triggers named <table>_antes_<when> on the dizimo, ofertas and despesa
    // tables.
    for (const char *table : {"dizimo", "ofertas", "despesa"})
        for (const char *when : {"incluir", "alterar", "excluir"})
            asAdmin(QStringLiteral("DROP TRIGGER `%1_antes_%2`").arg(QLatin1String(table), QLatin1String(when)));
}

void ChurchDbTest::asAdmin(const QString &sql, const db::Params &params)
{
    // The admin connection to the church database is opened on first use and reused afterwards.
    if (!m_churchAdmin.connected()) {
        db::ConnectParams p = m_settings.adminParams();
        p.database = m_settings.churchDatabase(m_flag);
        m_churchAdmin.connect(p);
    }
    m_churchAdmin.execute(sql, params);
}

void ChurchDbTest::addUser(const QString &login, const QString &perfil, const QString &password)
{
    asAdmin(QStringLiteral("INSERT INTO membros (nomec) VALUES ('CONTA %1')").arg(login));
    // LAST_INSERT_ID belongs to the connection, so the user insert must run on the same admin
    // connection that inserted the member just before.
    m_churchAdmin.execute(QStringLiteral("INSERT INTO users (login, senha, perfil, primeiroAcesso, cod_mem) "
                                         "VALUES (:l, :s, :p, 1, LAST_INSERT_ID())"),
                          {{QStringLiteral("l"), login}, {QStringLiteral("s"), profu::formaSenha(password)},
                           {QStringLiteral("p"), perfil}});
}

QString ChurchDbTest::storedPassword(const QString &login)
{
    // DO 0 does nothing; it only makes asAdmin open the admin connection before it is queried
    // directly.
    asAdmin(QStringLiteral("DO 0")); // connected
    return m_churchAdmin.query(QStringLiteral("SELECT senha FROM users WHERE login = :l"), {{QStringLiteral("l"), login}})
        .rows.at(0)
        .at(0)
        .toString();
}

bool ChurchDbTest::signIn(db::Connection &conn, const QString &login, const QString &password)
{
    return profu::entra(conn, login, password);
}

void ChurchDbTest::applyScript(const char *file)
{
    // The file name is appended as it stands to the source directory, so it must carry its own
    // leading separator.
    QFile f(QStringLiteral(OVELIO_SOURCE_DIR) + QString::fromLatin1(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    // Loaded as scripts/run loads it: by the administration account.
    for (const QString &statement : db::splitSqlScript(QString::fromUtf8(f.readAll())))
        asAdmin(statement);
}

} // namespace testsupport
