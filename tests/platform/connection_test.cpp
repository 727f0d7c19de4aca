/*
 * Exercises db::Connection and db::Transaction directly against the church test database provided
 * by ChurchDbTest. It covers connect failures and their server text, verified TLS over TCP,
 * literal quoting, the typing of dates and parameters, blobs and affected-row counts, server error
 * codes, and rollback when a scope is left. It also covers the plain-language message when a
 * write's link drops, and use across threads. Tests go through the fixture's church connection, or
 * through a fresh Connection built from m_settings.connectParams for the fixture's database, and
 * check results by querying back. The fault-hook test clears its hook before the final count, and
 * the thread test disconnects church and reconnects it from a worker thread.
 */
#include "support/testsupport.h"

#include <optional>

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <thread>

using testsupport::ChurchDbTest;

namespace {

class ConnectionTest : public ChurchDbTest
{
};

TEST_F(ConnectionTest, ConnectFailuresCarryTheServerText)
{
    // These are the working parameters; each case changes one thing in them.
    const db::ConnectParams good = m_settings.connectParams(m_settings.churchDatabase(m_flag));
    // Clearing the socket and setting a host sends the connection over TCP, which the host and
    // port cases need.
    auto tcp = [&] {
        db::ConnectParams p = good;
        p.socket.clear();
        p.host = QStringLiteral("127.0.0.1");
        return p;
    };
    struct Case
    {
        const char *name;
        db::ConnectParams params;
        const char *says;
    };
    std::vector<Case> cases;
    {
        db::ConnectParams p = tcp();
        p.host = QStringLiteral("127.0.0.2"); // the server listens on 127.0.0.1 only
        cases.push_back({"host", p, "Can't connect"});
    }
    {
        db::ConnectParams p = tcp();
        p.port = 1; // nothing listens there
        cases.push_back({"port", p, "Can't connect"});
    }
    {
        db::ConnectParams p = good;
        // Appending a character makes the password wrong while the user stays valid.
        p.password += QStringLiteral("x");
        cases.push_back({"password", p, "Access denied"});
    }
    {
        db::ConnectParams p = good;
        p.user = QStringLiteral("nobody_here");
        cases.push_back({"user", p, "Access denied"});
    }
    {
        db::ConnectParams p = good;
        // A church it has no rights on is one it cannot tell from none at all.
        p.database = m_settings.server.prefix + QStringLiteral("nochurch");
        cases.push_back({"database", p, "Access denied"});
    }
    // Each case must throw DbError carrying the expected server words and a nonzero code. The
    // connection must stay unconnected, and a later query on it must throw rather than run.
    for (const Case &c : cases) {
        db::Connection conn;
        try {
            conn.connect(c.params);
            // This is reached only if connect returned instead of throwing.
            ADD_FAILURE() << c.name << ": connected";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << c.name << ": " << e.what();
            EXPECT_NE(e.code(), 0u) << c.name;
        }
        EXPECT_FALSE(conn.connected()) << c.name;
        EXPECT_THROW(conn.query(QStringLiteral("SELECT 1")), db::DbError) << c.name;
    }
}

// Over TCP the session is TLS with the server verified; a server whose
// certificate another authority signed is refused with a Portuguese text, and
// nothing falls back to the clear.
TEST_F(ConnectionTest, TcpIsVerifiedTlsAndAServerOfAnotherAuthorityIsRefused)
{
    db::ConnectParams p = m_settings.connectParams(m_settings.churchDatabase(m_flag));
    // Without TLS required and a CA file in the test server's settings, the test stops here with
    // that explanation.
    ASSERT_TRUE(p.sslRequired && !p.sslCa.isEmpty()) << "the test server's settings have no ssl-ca";
    p.socket.clear();
    p.host = QStringLiteral("127.0.0.1");
    db::Connection tls;
    tls.connect(p);
    // A nonempty Ssl_cipher value, column 1 of the status row, shows the session is encrypted.
    const db::Result cipher = tls.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    ASSERT_EQ(cipher.rows.size(), 1u);
    EXPECT_FALSE(cipher.rows[0][1].toString().isEmpty());

    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("outra-ca.pem"));
    // openssl makes a fresh self-signed certificate in a temporary directory, standing for an
    // authority that did not sign the server's certificate. -nodes leaves its key without a
    // passphrase.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("k.pem")),
                   QStringLiteral("-out"), other});
    // If openssl is missing or fails, the test stops and prints its stderr.
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    // There are two wrong CAs: the unrelated one just made, and a path to a file that was never
    // written. Both must be refused with the same message naming that path.
    for (const QString &ca : {other, dir.filePath(QStringLiteral("nenhum.pem"))}) {
        db::ConnectParams wrong = p;
        wrong.sslCa = ca;
        db::Connection conn;
        try {
            conn.connect(wrong);
            ADD_FAILURE() << "connected with " << ca.toStdString();
        } catch (const db::DbError &e) {
            // Only the text up to and including the carriage return is fixed, so any further lines
            // of the message are left free.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(
                "A conexão segura (TLS) com o servidor 127.0.0.1 não pôde ser confirmada: o servidor precisa de TLS, "
                "com um certificado para o nome 127.0.0.1 assinado pela autoridade de %1.\r").arg(ca)))
                << e.what();
        }
        EXPECT_FALSE(conn.connected());
    }
}

TEST_F(ConnectionTest, LiteralsRoundTripAsPlainData)
{
    // Each text must read back unchanged after literal(). The NUL case is built with an explicit
    // length of 8 so its embedded zero byte stays in the string.
    const QString texts[] = {
        QStringLiteral("D'Ávila"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("\\\""),
        QStringLiteral("\"; DROP TABLE membros; -- "),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("line\nbreak\rand\ttab"),
        QString::fromUtf8("nul\0byte", 8),
        QStringLiteral("%_ LIKE wildcards"),
        QStringLiteral("ÇÃO São João"),
    };
    // offline is never connected; its literals are still run through church to show they read the
    // same as church's own.
    db::Connection offline;
    for (const QString &text : texts) {
        // Through the server, in a statement and stored in a table.
        EXPECT_EQ(church.query(QStringLiteral("SELECT ") + church.literal(text)).rows.at(0).at(0).toString(), text);
        // Inserting and then finding the row by equality shows the literal stores and compares as
        // the exact text, not just that it selects back.
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES (%1)").arg(church.literal(text)));
        const db::Result r = church.query(
            QStringLiteral("SELECT nomec FROM membros WHERE nomec = %1").arg(church.literal(text)));
        ASSERT_EQ(r.rows.size(), 1u) << text.toStdString();
        EXPECT_EQ(r.rows[0][0].toString(), text);
        // A literal made without a connection means the same.
        EXPECT_EQ(church.query(QStringLiteral("SELECT ") + offline.literal(text)).rows.at(0).at(0).toString(), text);
    }
    // The fixture's one seeded member plus the ten inserted texts gives 11 rows.
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM membros")).rows[0][0].toInt(), 11);
}

// Dates as the server sends them read back as dates; a zero date, or a zero
// month or day (rows an older, lenient server kept), as an empty date.
TEST_F(ConnectionTest, DatesReadBackAsDatesAndZeroDatesAsEmpty)
{
    // An empty sql_mode lets the server accept the zero dates cast below instead of refusing them.
    church.execute(QStringLiteral("SET SESSION sql_mode = ''"));
    const db::Result r = church.query(QStringLiteral(
        "SELECT CAST('2024-02-29' AS DATE), CAST('0001-01-01' AS DATE), CAST('9999-12-31' AS DATE), "
        "CAST('0000-00-00' AS DATE), CAST('2020-00-00' AS DATE), CAST('2020-05-00' AS DATE), CAST(NULL AS DATE)"));
    ASSERT_EQ(r.rows.size(), 1u);
    const db::Row &row = r.rows[0];
    EXPECT_EQ(row[0], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(row[1], QVariant(QDate(1, 1, 1)));
    EXPECT_EQ(row[2], QVariant(QDate(9999, 12, 31)));
    // Columns 3 onward are the all-zero date, the zero month, the zero day and SQL NULL. Each must
    // read as a null QVariant that still has the QDate type.
    for (size_t i = 3; i < row.size(); ++i) {
        EXPECT_EQ(row[i].metaType(), QMetaType::fromType<QDate>()) << i;
        EXPECT_TRUE(row[i].isNull()) << i << " " << row[i].toString().toStdString();
    }
}

// Each parameter type must become a literal that equals itself and reads back as the same value.
// Names inside quotes or comments stay text, and an unknown name throws.
TEST_F(ConnectionTest, ParametersOfEachTypeBecomeTypedLiterals)
{
    // All 256 byte values are used, so any altered byte in a binary parameter shows up.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    const QVariant values[] = {
        QVariant(42),
        QVariant(-7),
        QVariant(qlonglong(9000000000LL)),
        QVariant(1234.5),
        QVariant(0.1),
        QVariant(true),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDateTime(QDate(2024, 3, 1), QTime(13, 45, 6))),
        QVariant(QTime(23, 59, 58)),
        QVariant(QStringLiteral("\"texto\" com 'aspas' e \\")),
        QVariant(allBytes),
    };
    for (const QVariant &v : values) {
        // :v appears three times, so every occurrence is substituted. :v = :v returning 1 shows
        // the literal is well formed and comparable.
        const db::Result r = church.query(QStringLiteral("SELECT :v = :v, :v"), {{QStringLiteral("v"), v}});
        EXPECT_EQ(r.rows[0][0].toInt(), 1) << v.toString().toStdString();
        const QVariant back = r.rows[0][1];
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            // A date literal is a string to a bare SELECT; in a date column it is a date.
            EXPECT_EQ(back.toString(), v.toDate().toString(Qt::ISODate));
            break;
        // The seconds are kept, and the value reads back as server text in YYYY-MM-DD hh:mm:ss.
        case QMetaType::QDateTime:
            EXPECT_EQ(back.toString(), QLatin1String("2024-03-01 13:45:06"));
            break;
        case QMetaType::QTime:
            EXPECT_EQ(back.toString(), QLatin1String("23:59:58"));
            break;
        // true is compared as the number 1.
        case QMetaType::Bool:
            EXPECT_EQ(back.toInt(), 1);
            break;
        default:
            // The integers, the 9000000000 beyond 32 bits, the doubles including 0.1, the quoted
            // text and the byte array must each come back as an equal QVariant.
            EXPECT_EQ(back, v) << v.toString().toStdString();
        }
    }

    // Stored in typed columns and read back with their types.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) "
                                  "VALUES (:data, :desc, :valor, :mem, :sit)"),
                   {{QStringLiteral("data"), QDate(2024, 2, 29)},
                    {QStringLiteral("desc"), QStringLiteral("DÍZIMO :naoParametro")},
                    {QStringLiteral("valor"), 1234.5},
                    {QStringLiteral("mem"), 1},
                    {QStringLiteral("sit"), QStringLiteral("A")}});
    // ':d' in quotes stays a string, so the second condition is true for every row, and only the
    // :d outside the quotes is bound.
    const db::Result r = church.query(QStringLiteral("SELECT data, descriminacao, receita, cod_mem, sit, despesa "
                                                     "FROM dizimo WHERE data = :d AND ':d' = ':d'"),
                                      {{QStringLiteral("d"), QDate(2024, 2, 29)}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("DÍZIMO :naoParametro"));
    EXPECT_EQ(r.rows[0][2], QVariant(1234.5));
    EXPECT_EQ(r.rows[0][3], QVariant(1));
    EXPECT_EQ(r.rows[0][4], QVariant(QStringLiteral("A")));
    // despesa was never set, so it reads as null but still typed double, from its column.
    EXPECT_TRUE(r.rows[0][5].isNull());
    EXPECT_EQ(r.rows[0][5].metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(r.columns[0].type, db::ColumnType::Date);
    EXPECT_EQ(r.columns[2].type, db::ColumnType::Float);
    EXPECT_EQ(r.columns[0].orgTable, QLatin1String("dizimo"));

    // Comments and quoted text are left alone; an unknown parameter is an error.
    EXPECT_EQ(church.query(QStringLiteral("SELECT ':x', \":x\" -- :x\n"), {}).rows[0][0].toString(),
              QLatin1String(":x"));
    EXPECT_THROW(church.query(QStringLiteral("SELECT :missing"), {}), db::DbError);
}

// A 70000-byte value of varied bytes, each i * 7 truncated to a char, checks that a large blob
// round-trips byte for byte.
TEST_F(ConnectionTest, ReadsBlobsAndCountsMatchedRows)
{
    QByteArray photo(70000, '\0');
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 7);
    church.execute(QStringLiteral("UPDATE membros SET foto = :f WHERE cod_mem = 1"), {{QStringLiteral("f"), photo}});
    const db::Result r = church.query(QStringLiteral("SELECT foto, nomec FROM membros WHERE cod_mem = 1"));
    EXPECT_EQ(r.columns[0].type, db::ColumnType::Blob);
    EXPECT_EQ(r.columns[1].type, db::ColumnType::Text);
    EXPECT_EQ(r.rows[0][0].toByteArray(), photo);

    // An update that changes nothing still counts the row it matched.
    EXPECT_EQ(church.execute(QStringLiteral("UPDATE membros SET nomec = nomec WHERE cod_mem = 1")), 1u);
    // No row has cod_mem 999, so the count is 0.
    EXPECT_EQ(church.execute(QStringLiteral("UPDATE membros SET nomec = 'X' WHERE cod_mem = 999")), 0u);

    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('NOVO')"));
    // The seeded member is cod_mem 1, so the new auto-increment id is above 1.
    const quint64 id = church.lastInsertId();
    EXPECT_GT(id, 1u);
    // The id is bound as qulonglong, the type lastInsertId gives, and must find the row just
    // inserted.
    EXPECT_EQ(church.query(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = :c"),
                           {{QStringLiteral("c"), qulonglong(id)}})
                  .rows[0][0]
                  .toString(),
              QLatin1String("NOVO"));
}

// A misspelled keyword gives the server's syntax error 1064 together with the server's own text.
TEST_F(ConnectionTest, ServerErrorsCarryTheServerText)
{
    try {
        church.execute(QStringLiteral("SELEC nada"));
        ADD_FAILURE() << "accepted";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.code(), 1064u);
        EXPECT_TRUE(e.message().contains(QLatin1String("SQL syntax"))) << e.what();
    }
    // The connection is still usable afterwards.
    EXPECT_EQ(church.query(QStringLiteral("SELECT 2")).rows[0][0].toInt(), 2);
}

// A Transaction that leaves scope without commit undoes its statements. One whose statement throws
// leaves nothing either, because the exception skips commit. A committed one keeps its row.
TEST_F(ConnectionTest, TransactionsCommitOrLeaveNothing)
{
    auto count = [&] { return church.query(QStringLiteral("SELECT COUNT(*) FROM ofertas")).rows[0][0].toInt(); };
    {
        db::Transaction t(church);
        church.execute(QStringLiteral("INSERT INTO ofertas (data, culto, sit) VALUES (CURDATE(), 'A', 'A')"));
        church.execute(QStringLiteral("INSERT INTO ofertas (data, culto, sit) VALUES (CURDATE(), 'B', 'A')"));
        // leaves scope without commit
    }
    EXPECT_EQ(count(), 0);

    try {
        db::Transaction t(church);
        church.execute(QStringLiteral("INSERT INTO ofertas (data, culto, sit) VALUES (CURDATE(), 'A', 'A')"));
        church.execute(QStringLiteral("INSERT INTO dizimo (data, cod_mem, sit) VALUES (CURDATE(), 999, 'A')")); // foreign key refuses
        t.commit();
        ADD_FAILURE() << "the second insert was accepted";
    } catch (const db::DbError &e) {
        // 1452 is the server's refusal of an insert whose foreign key has no parent row.
        EXPECT_EQ(e.code(), 1452u);
    }
    // The ofertas row inserted in the same transaction was undone as well.
    EXPECT_EQ(count(), 0);

    {
        db::Transaction t(church);
        church.execute(QStringLiteral("INSERT INTO ofertas (data, culto, sit) VALUES (CURDATE(), 'C', 'A')"));
        t.commit();
    }
    EXPECT_EQ(count(), 1);
}

// A link that falls under a write says in plain words what is known: inside a
// transaction, nothing was saved; alone, it may have been. Never the library's text.
TEST_F(ConnectionTest, AWriteWhoseLinkFellSaysWhatIsKnown)
{
    const QString insert = QStringLiteral("INSERT INTO ofertas (data, culto, sit) VALUES (CURDATE(), 'A', 'A')");
    // The hook is given each statement's text; returning true for this insert makes it the write
    // whose link falls.
    church.setFaultHook([&](const QString &sql) { return sql == insert; });
    for (const bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction);
        try {
            // The optional lets one body run both with an open Transaction and with the insert on
            // its own.
            std::optional<db::Transaction> t;
            if (inTransaction)
                t.emplace(church);
            church.execute(insert);
            ADD_FAILURE() << "the insert went through";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.message(), inTransaction ? QStringLiteral("A conexão com o servidor caiu antes de a gravação terminar: "
                                                                  "nada foi gravado. O que foi digitado continua na tela: grave de novo.")
                                                 : QStringLiteral("A conexão com o servidor caiu durante a gravação: confira se "
                                                                  "ela foi feita antes de repetir."));
        }
    }
    // The hook is cleared first, so the check query runs normally.
    church.setFaultHook({});
    // Neither run left a row, not even the one outside a transaction.
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM ofertas")).rows[0][0].toInt(), 0);
}

// church is disconnected, then connected and queried from a std::thread that holds a
// db::ThreadScope. After join, the same object must still answer on the test's own thread.
TEST_F(ConnectionTest, UsedFromAWorkerThreadThenTheUiThread)
{
    church.disconnect();
    const db::ConnectParams params = m_settings.connectParams(m_settings.churchDatabase(m_flag));
    QString fromWorker;
    std::string failure;
    std::thread worker([&] {
        // The scope is held for the whole worker body, around both connect and query.
        db::ThreadScope scope;
        try {
            church.connect(params);
            fromWorker = church.query(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = 1")).rows[0][0].toString();
        } catch (const db::DbError &e) {
            // The error text is carried out of the thread and asserted after join.
            failure = e.what();
        }
    });
    worker.join();
    // An empty string means the worker did not throw.
    ASSERT_EQ(failure, "");
    EXPECT_EQ(fromWorker, QLatin1String("INICIAL TESTE"));
    EXPECT_TRUE(church.connected());
    EXPECT_EQ(church.query(QStringLiteral("SELECT login FROM users")).rows[0][0].toString(), QLatin1String("INICIAL"));
}

} // namespace
