#pragma once

#include "app/settings.h"
#include "db/connection.h"

#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QString>
#include <gtest/gtest.h>

namespace db {
class Dataset;
}

namespace testsupport {

// The private test server's settings, from the file named by OVELIO_TEST_CONFIG
// (written by scripts/dbserver start), with fixed salts for the tests. Fails
// the calling test, never skips it, when the server is not configured.
Settings settings();

// Types into an edit as a person does: the old text selected and erased, then
// each character (accented ones too, which QTest::keyClicks cannot send).
void typeInto(QLineEdit *edit, const QString &text);

// A picture as PNG bytes, and a picture of noise (it compresses badly: big files).
QByteArray pngOf(const QImage &image);
QImage noisyImage(int width, int height);

// A private server of a test's own (scripts/dbserver in a temporary folder),
// for tests that stop, kill or reconfigure it. Stopped when it goes.
class OwnServer
{
public:
    OwnServer();
    ~OwnServer();
    bool start(); // also again, after a stop or a kill: the same folder and port
    bool stop();
    QString socket() const;
    qint64 pid() const;
    unsigned port() const; // its TCP port on 127.0.0.1
    // Root of the server, over its socket.
    db::ConnectParams rootParams() const;

private:
    bool run(const char *what, bool reportFailure = true);
    QTemporaryDir m_dir;
};

// The settings of a test pointed at an OwnServer, as its root.
Settings onOwnServer(const Settings &base, const OwnServer &server);

// Writes settings as an INI file the program and ovelio-admin read.
void writeConfig(const QString &file, const Settings &settings);

// A fresh church database for each test, dropped afterwards.
class ChurchDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a script of the source tree ("/db/demo.sql") on the church database.
    void applyScript(const char *file);
    // The number a statement on the church database answers (SELECT COUNT(*) …).
    int count(const QString &sql);
    // For tests of the generic layers that use a money table as any table:
    // its rows may then go without a date or status (the audit stays).
    void withoutBooksGuards();
    // A statement the program's account may not send (DDL), on the church
    // database with the administration account.
    void asAdmin(const QString &sql, const db::Params &params = {});
    // An account of the church (for a member made here), its password stored
    // as ovelio-admin stores one; and a session signed in with it, as the
    // program signs in (the server checks it and records the login).
    void addUser(const QString &login, const QString &perfil, const QString &password = QStringLiteral("senha"));
    static bool signIn(db::Connection &conn, const QString &login, const QString &password = QStringLiteral("senha"));
    // A login's password as stored: only the administration account reads it.
    QString storedPassword(const QString &login);

    Settings m_settings;
    QString m_flag;        // the church's flag
    db::Connection server; // the administration account, no default database
    db::Connection church; // the program's account, on the church database

private:
    db::Connection m_churchAdmin;
};

} // namespace testsupport

#include "ui/messages.h"
#include "ui/modal.h"

#include <QDialog>
#include <QList>
#include <functional>

namespace testsupport {

// Records every message instead of showing it; confirmations and file
// choices are answered from a queue (a confirmation defaults to Yes).
class MessageRecorder : public ui::MessageSink
{
public:
    MessageRecorder() { ui::setMessageSink(this); }
    ~MessageRecorder() override { ui::setMessageSink(nullptr); }
    QVariant deliver(const ui::MessageRecord &message) override;

    QStringList texts() const;
    QList<ui::MessageRecord> records;
    QList<QVariant> answers;
};

// Drives modal dialogs: each shown dialog goes to the handler registered for
// its objectName; wait screens (closed by their worker) run their own event
// loop; any other screen without a handler fails the test.
class ModalDriver
{
public:
    ModalDriver();
    ~ModalDriver();
    void on(const QString &objectName, std::function<int(QDialog *)> handler);
    QStringList shown; // objectNames, in order

private:
    QMap<QString, std::function<int(QDialog *)>> m_handlers;
};

} // namespace testsupport

namespace testsupport {

// A church database, the settings of this run, the data modules, and
// recorded messages and modal screens: what a screen test stands on.
// F2 on the screen, and the member search as a person uses it: `name`
// searched and its first row double-clicked; with `pick` false, searched and
// closed without a pick.
void pickMember(ModalDriver &modal, QWidget *screen, const QString &name, bool pick = true);

class ScreenTest : public ChurchDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The application connection, to this test's church.
    void connectApplication();
    void pickMember(QWidget *screen, const QString &name, bool pick = true) { testsupport::pickMember(*modal, screen, name, pick); }

    std::unique_ptr<QObject> modules;
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<ModalDriver> modal;
};

// A screen test whose application connection is open on its church from the start.
class ConnectedScreenTest : public ScreenTest
{
protected:
    void SetUp() override;
};

// The texts of one field of a dataset, row by row; none when it is closed.
QStringList columnOf(const db::Dataset *dataset, const char *field);

} // namespace testsupport
