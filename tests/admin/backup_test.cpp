/*
 * Exercises backup::fazBackup, backup::restaura, backup::motivoParaRecusar and dumpfile::Reader
 * against a live test server. It checks that a restored dump gives the same table checksums and
 * that backup file names never collide. It checks that tool failures are told, that dumps with
 * added or edited statements are refused before anything loads, and that a failed load changes
 * nothing. It also checks that each backup account holds only the grants its cases list, and that
 * a restore keeps the audit trail and adds a row. The fixture works on a copy s of the server
 * settings, keeps its backup folder in a temporary directory, and names a scratch church database
 * copia. The fixture's restaura first gives the church its own backup account through
 * contaDaIgreja, and somas compares databases table by table with CHECKSUM TABLE.
 */
#include "backup/backup.h"
#include "church/churchdb.h"
#include "backup/dumpfile.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

class BackupTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        // If the base setup failed fatally, the server objects may be unusable, so nothing more is
        // set up.
        if (HasFatalFailure())
            return;
        s = m_settings;
        // Every test here needs the installation's backup account, so settings without one fail at
        // setup.
        ASSERT_FALSE(s.backup.user.isEmpty()) << "the test server's settings have no [backup] account";
        // The folder is not created here; the first test expects fazBackup to create it.
        s.paths.backup = dir.filePath(QStringLiteral("copias"));
        // The scratch church's flag is "r" followed by m_flag from its third character, so a flag
        // "ab12" gives "r12".
        copia = s.churchDatabase(QStringLiteral("r") + m_flag.mid(2));
        // Drops any copia left by an earlier run, so each test starts without it.
        server.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(copia));
    }

    void TearDown() override
    {
        // Cleanup is skipped when the server is not connected, since no statement could run.
        if (server.connected()) {
            server.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(copia));
            // Every account that contaDaIgreja added to s.backupAccounts is dropped, together with
            // that church's restore copy.
            for (const QString &flag : s.backupAccounts.keys()) {
                churchdb::dropAccount(server, s, churchdb::backupAccountName(s, flag));
                server.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(churchdb::restoreCopy(s.churchDatabase(flag))));
            }
        }
        ChurchDbTest::TearDown();
    }

    // The church's own backup account in this workstation's settings, as
    // ovelio-admin backup-account gives it (the church made ready first, as
    // ovelio-admin restore does).
    void contaDaIgreja(const QString &database)
    {
        // The flag is the database name without the server prefix; with prefix "igr_", "igr_ab1"
        // gives "ab1".
        const QString flag = database.mid(s.server.prefix.size());
        // An account already in the settings is kept, so calling this twice for one church
        // provisions it once.
        if (s.backupAccounts.contains(flag))
            return;
        // The church is readied for restore before its account is asked for, the same order as the
        // admin tool's restore.
        churchdb::prepareRestore(server, s, flag);
        const churchdb::ChurchAccount conta = churchdb::backupAccount(server, s, flag);
        s.backupAccounts.insert(flag, {conta.user, conta.password});
    }

    backup::Resultado restaura(const QString &database, const QString &file, const backup::Progresso &progresso = {},
                               const QString &quem = {})
    {
        contaDaIgreja(database);
        // quem is passed through to the restore; the last test finds it in the audit row as
        // pedido_por.
        return backup::restaura(s, database, file, progresso, quem);
    }

    // Each table's checksum, by name; the audit trail and the books row that
    // records its last hash apart (a restore keeps the church's trail and adds to it).
    QMap<QString, QString> somas(const QString &database, bool trilha = false)
    {
        QMap<QString, QString> out;
        const db::Result tables = server.query(
            QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = :d AND table_type = 'BASE TABLE'"),
            {{QStringLiteral("d"), database}});
        for (const db::Row &t : tables.rows) {
            // With trilha true every base table counts, which the tests use to prove that nothing
            // at all changed.
            if (!trilha && (t[0].toString() == QLatin1String("auditoria") || t[0].toString() == QLatin1String("livro_caixa")))
                continue;
            const db::Result c = server.query(QStringLiteral("CHECKSUM TABLE `%1`.`%2`").arg(database, t[0].toString()));
            // The second column of the CHECKSUM TABLE row is the checksum; keys are table names,
            // so two maps compare table by table.
            out.insert(t[0].toString(), c.rows[0][1].toString());
        }
        return out;
    }

    int count(const QString &sql) { return server.query(sql).rows[0][0].toInt(); }

    QString arquivo(const QString &name, const QByteArray &bytes)
    {
        // Writes the file over any earlier one of the same name, so a loop can reuse one name for
        // each case.
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    Settings s;
    QTemporaryDir dir;
    QString copia;
};

TEST_F(BackupTest, ABackupRestoredIntoAnEmptyDatabaseGivesTheSameRows)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    applyScript("/db/demo-patrimonio.sql"); // pictures too
    const QString origem = m_settings.churchDatabase(m_flag);

    // The password is never on a command line (nor in an environment) while the tool runs.
    int vistos = 0;
    QStringList vazou;
    // On each progress call, scans every process in /proc and records each cmdline or environ file
    // that holds the password's bytes.
    auto olha = [&](qint64, qint64) {
        for (const QFileInfo &p : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numero = false;
            // Only directories with numeric names are processes.
            p.fileName().toInt(&numero);
            if (!numero)
                continue;
            for (const char *what : {"/cmdline", "/environ"}) {
                QFile f(p.filePath() + QLatin1String(what));
                // Files that cannot be opened, such as those of other users' processes, are
                // skipped.
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(s.backup.password.toUtf8()))
                    vazou << p.fileName() + QLatin1String(what);
            }
        }
        ++vistos;
    };
    const backup::Resultado b = backup::fazBackup(s, origem, olha);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    EXPECT_GT(vistos, 0);
    EXPECT_TRUE(vazou.isEmpty()) << vazou.join(u' ').toStdString();
    const QFileInfo info(b.arquivo);
    EXPECT_EQ(info.absolutePath(), QDir(s.paths.backup).absolutePath()); // the folder was created
    // The name must be ovl_ followed by a yyyy-MM-dd date, an underscore, six time digits and
    // .sql.
    EXPECT_TRUE(info.fileName().contains(QRegularExpression(QStringLiteral("^ovl_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.sql$"))))
        << info.fileName().toStdString();
    // Neither the group nor others may read the dump.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // No temporary .part file is left once the backup succeeds.
    EXPECT_TRUE(QDir(s.paths.backup).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

    // Only the counter is reset; vazou keeps any leak seen during the backup, so it still fails
    // the checks after the restore.
    vistos = 0;
    const backup::Resultado r = restaura(copia, b.arquivo, olha);
    ASSERT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_GT(vistos, 0);
    EXPECT_TRUE(vazou.isEmpty()) << vazou.join(u' ').toStdString();
    const QMap<QString, QString> antes = somas(origem);
    // More than 20 tables are compared, so an equal result cannot come from two nearly empty maps.
    EXPECT_GT(antes.size(), 20);
    EXPECT_EQ(somas(copia), antes);
    // The church holds this version's guards and routines, made by the administration account.
    const QString guards = QStringLiteral("SELECT COUNT(*) FROM information_schema.triggers WHERE trigger_schema = '%1'");
    // The copy must have as many triggers and routines as the source.
    EXPECT_EQ(count(guards.arg(copia)), count(guards.arg(origem)));
    const QString routines = QStringLiteral("SELECT COUNT(*) FROM information_schema.routines WHERE routine_schema = '%1'");
    EXPECT_EQ(count(routines.arg(copia)), count(routines.arg(origem)));
    EXPECT_GT(count(routines.arg(origem)), 0);
}

TEST_F(BackupTest, ASecondBackupInTheSameSecondNeverOverwritesTheFirst)
{
    // Fills the plain file names for now, now+1 s and now+2 s, so the backup's own second is taken
    // even if the clock ticks during the test.
    QDir().mkpath(s.paths.backup);
    const QDateTime agora = QDateTime::currentDateTime();
    QStringList ocupados;
    for (int d = 0; d < 3; ++d) {
        const QString nome = QStringLiteral("ovl_") + agora.addSecs(d).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                             QStringLiteral(".sql");
        QFile f(QDir(s.paths.backup).filePath(nome));
        f.open(QIODevice::WriteOnly);
        f.write("o primeiro");
        ocupados << f.fileName();
    }
    const backup::Resultado b = backup::fazBackup(s, m_settings.churchDatabase(m_flag));
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    // The plain name is always taken, so the first free variant, ending in _2.sql, is expected.
    EXPECT_TRUE(b.arquivo.endsWith(QStringLiteral("_2.sql"))) << b.arquivo.toStdString();
    // None of the occupied files may have been written over.
    for (const QString &f : ocupados) {
        QFile in(f);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(in.readAll(), QByteArray("o primeiro"));
    }
}

TEST_F(BackupTest, FailuresAreToldWithTheToolsOwnWords)
{
    const QString origem = m_settings.churchDatabase(m_flag);
    // A wrong password: the tool's refusal, and no file left.
    Settings errada = s;
    // A wrong password must come back with the server's own "Access denied", and leave no file in
    // the folder.
    errada.backup.password = QStringLiteral("errada");
    backup::Resultado r = backup::fazBackup(errada, origem);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensagem.contains(QStringLiteral("Access denied"))) << r.mensagem.toStdString();
    EXPECT_TRUE(QDir(s.paths.backup).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made.
    Settings semPasta = s;
    // /dev/null is not a directory, so no folder can be made below it; the message must name the
    // path.
    semPasta.paths.backup = QStringLiteral("/dev/null/copias");
    r = backup::fazBackup(semPasta, origem);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensagem.contains(QStringLiteral("/dev/null/copias"))) << r.mensagem.toStdString();

    // No account configured.
    Settings semConta = s;
    semConta.backup.user.clear();
    // With no user set, the message points to the [backup] settings section.
    EXPECT_TRUE(backup::fazBackup(semConta, origem).mensagem.contains(QStringLiteral("[backup]")));

    // The tools nowhere: the message names the tool that would run.
    const QByteArray path = qgetenv("PATH");
    // PATH is pointed at the empty temporary directory so the dump tool cannot be found. It is
    // restored before the check, so a failed expectation cannot leave PATH changed for later
    // tests.
    qputenv("PATH", dir.path().toUtf8());
    r = backup::fazBackup(s, origem);
    qputenv("PATH", path);
    EXPECT_EQ(r.mensagem, QStringLiteral("Atenção o aplicativo auxiliar mysqldump não se encontra no diretório!\rSolicite "
                                         "suporte do sistema! "));
}

TEST_F(BackupTest, OnlyAChurchDumpForThisDatabaseIsLoaded)
{
    const QString origem = m_settings.churchDatabase(m_flag);
    const backup::Resultado b = backup::fazBackup(s, origem);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    QFile f(b.arquivo);
    f.open(QIODevice::ReadOnly);
    const QByteArray dump = f.readAll();
    // An empty reason means accepted: the untouched dump may be loaded into copia.
    EXPECT_TRUE(backup::motivoParaRecusar(b.arquivo, copia, s).isEmpty());

    // Refused variants follow: plain SQL with no dump header, a dump that goes on to switch to the
    // mysql database, a header that creates another database, and a dump of a non-church table.
    const QString texto = arquivo(QStringLiteral("texto.sql"), "SELECT 1;\n");
    const QString outro = arquivo(QStringLiteral("outro.sql"), dump + "\nUSE `mysql`;\nDROP TABLE IF EXISTS user;\n");
    const QString criaOutro = arquivo(QStringLiteral("cria.sql"), "-- MariaDB dump 10.19\nCREATE DATABASE /*!32312 IF NOT EXISTS*/ `outra`;\n" + dump);
    const QString naoIgreja = arquivo(QStringLiteral("nao.sql"), "-- MariaDB dump 10.19\nCREATE TABLE `coisa` (id int);\n");
    // A routine that would run as root (with the backup account's SET USER).
    QByteArray comoRoot = dump;
    // The trigger is placed just before the "-- Dump completed" trailer, so the file still looks
    // complete.
    comoRoot.insert(comoRoot.lastIndexOf("-- Dump completed"),
                    "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `t` BEFORE INSERT "
                    "ON `membros` FOR EACH ROW SET NEW.nomec = 'X' */;;\nDELIMITER ;\n");
    const QString root = arquivo(QStringLiteral("root.sql"), comoRoot);
    // The same church's dump made with --databases names the target only: accepted.
    const QByteArray cabecalho = dump.left(dump.indexOf('\n', dump.indexOf("-- MariaDB dump")) + 1);
    const QString comBanco = arquivo(QStringLiteral("banco.sql"),
                                     cabecalho + "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" + copia.toUtf8() + "` ;\nUSE `"
                                         + copia.toUtf8() + "`;\n" + dump.mid(cabecalho.size()));
    EXPECT_TRUE(backup::motivoParaRecusar(comBanco, copia, s).isEmpty()) << backup::motivoParaRecusar(comBanco, copia, s).toStdString();
    EXPECT_TRUE(backup::motivoParaRecusar(root, copia, s).contains(QStringLiteral("root")));
    // Each bad file must be refused both by the judge and by a full restore.
    for (const QString &file : {texto, outro, criaOutro, naoIgreja, root}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(backup::motivoParaRecusar(file, copia, s).isEmpty());
        const backup::Resultado r = restaura(copia, file);
        EXPECT_FALSE(r.ok);
    }
    // The header naming 'outra' must never have created it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'outra'")), 0);
}

// A file shaped like a dump with statements of its own added: each is refused
// before anything is loaded, and every church stays exactly as it was.
TEST_F(BackupTest, ACraftedDumpIsRefusedAndEveryChurchStaysAsItWas)
{
    applyScript("/db/demo.sql");
    const QString origem = m_settings.churchDatabase(m_flag);
    // Two more churches, flagged "o" and "p" plus the same tail, are dropped by the scope guard
    // even when an assertion ends the test early.
    const QString outra = m_settings.churchDatabase(QStringLiteral("o") + m_flag.mid(2));
    const QString terceira = m_settings.churchDatabase(QStringLiteral("p") + m_flag.mid(2));
    for (const QString &db : {outra, terceira})
        churchdb::createChurch(server, m_settings, db.mid(m_settings.server.prefix.size()), QStringLiteral("x"));
    auto drop = qScopeGuard([&] {
        for (const QString &db : {outra, terceira})
            churchdb::dropChurch(server, m_settings, db.mid(m_settings.server.prefix.size()));
    });
    const backup::Resultado b = backup::fazBackup(s, origem);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    QFile f(b.arquivo);
    f.open(QIODevice::ReadOnly);
    const QByteArray dump = f.readAll();
    // fim marks the trailer line; each added statement goes just before it, so the forged file
    // keeps a complete dump's shape.
    const qsizetype fim = dump.lastIndexOf("-- Dump completed");
    ASSERT_GT(fim, 0);
    // trilha is true here: not even the audit tables may change.
    const QMap<QString, QString> antes = somas(origem, true);
    const QMap<QString, QString> antesOutra = somas(outra, true);

    // Each case gives the statement added and a word the refusal must contain: "grava no banco"
    // for writes into another church, "root" for a routine defined as root, "comandos" for the
    // rest.
    const struct
    {
        const char *what;
        QByteArray added;
        const char *says;
    } cases[] = {
        {"writes another church", "INSERT INTO `" + outra.toUtf8() + "`.`users` (`login`) VALUES ('X');\n", "grava no banco"},
        {"copies another church", "INSERT INTO `users` SELECT * FROM `" + outra.toUtf8() + "`.`users`;\n", "grava no banco"},
        {"drops a third church", "DROP DATABASE `" + terceira.toUtf8() + "`;\n", "comandos"},
        {"hides it in a comment the server runs", "/*!40000 DROP DATABASE `" + terceira.toUtf8() + "` */;\n", "comandos"},
        {"grants", "GRANT ALL PRIVILEGES ON *.* TO 'ovelio'@'localhost';\n", "comandos"},
        {"a routine made as root",
         "DELIMITER ;;\nCREATE DEFINER=`root`@`localhost` PROCEDURE `p`() BEGIN GRANT ALL ON *.* TO 'ovelio'@'localhost'; END ;;\n"
         "DELIMITER ;\n",
         "root"},
        {"reads a file", "INSERT INTO `membros` (`nomec`) VALUES (LOAD_FILE('/etc/passwd'));\n", "comandos"},
        {"a global setting", "/*!40101 SET GLOBAL general_log = 1 */;\n", "comandos"},
        {"a table on a file", "CREATE TABLE `fora` (`a` text) ENGINE=CONNECT TABLE_TYPE=CSV FILE_NAME='/etc/passwd';\n", "comandos"},
        {"a table a cluster does not replicate", "CREATE TABLE `fora` (`a` int) ENGINE=MyISAM;\n", "comandos"},
        {"writes a file", "SELECT * FROM `users` INTO OUTFILE '/tmp/ovelio-usuarios.txt';\n", "comandos"},
        {"quotes read otherwise by the server", "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\n", "comandos"},
        {"quotes read otherwise through a variable", "SET @m = 'ANSI_QUOTES';\nSET sql_mode = @m;\n", "comandos"},
        {"a multibyte character set", "/*!40101 SET NAMES gbk */;\n", "comandos"},
        {"a multibyte character set by its collation",
         "SET collation_connection = gbk_chinese_ci;\nSET @c = @@character_set_connection;\nSET character_set_client = @c;\n",
         "comandos"},
        {"a statement inside quotes the reader must not split", "SET @a = 'x;'; DROP TABLE `users`, `membros`; DELETE FROM `membros`;\n",
         "comandos"},
        // The server's reading of a setting, which the judge must not guess at.
        {"quotes read otherwise by a mode's number", "SET sql_mode = 1048576;\n", "comandos"},
        {"ANSI_QUOTES by its number", "SET sql_mode = 4;\n", "comandos"},
        {"ANSI_QUOTES by a hex literal", "SET sql_mode = 0x4;\n", "comandos"},
        {"a mode's number through the dump's own saved copy", "SET @OLD_SQL_MODE=1048576;\nSET SQL_MODE=@OLD_SQL_MODE;\n", "comandos"},
        {"a multibyte character set by its number", "SET character_set_client = 28;\n", "comandos"},
        {"a character set whose bytes the reader does not know", "/*!40101 SET NAMES latin1 */;\n", "comandos"},
        {"a cluster's own setting", "SET wsrep_OSU_method = RSU;\n", "comandos"},
        {"a setting of the server's", "SET @@session.sql_log_bin = 0;\n", "comandos"},
        // "-- " followed by DEL is a comment to the server: a quote after it must not hide what follows.
        {"a comment the reader took for text",
         "CREATE TABLE `t1` (`a` int) ENGINE=InnoDB --\x7f '\n;\nINSERT INTO `users` SELECT * FROM `" + outra.toUtf8()
             + "`.`users`;\n-- '\n;\n",
         "grava no banco"},
        {"a table named like a routine, tied to another church",
         "CREATE TABLE function (`a` int, CONSTRAINT `f1` FOREIGN KEY (`a`) REFERENCES `" + outra.toUtf8()
             + "`.`membros` (`cod_mem`)) ENGINE=InnoDB;\n",
         "grava no banco"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // One file name is reused, written over for each case.
        const QString file = arquivo(QStringLiteral("forjado.sql"), dump.left(fim) + c.added + dump.mid(fim));
        const QString motivo = backup::motivoParaRecusar(file, origem, s);
        EXPECT_TRUE(motivo.contains(QLatin1String(c.says))) << motivo.toStdString();
        const backup::Resultado r = restaura(origem, file);
        EXPECT_FALSE(r.ok);
        // After each refusal, both churches' checksums are as before and the third church still
        // exists.
        EXPECT_EQ(somas(origem, true), antes);
        EXPECT_EQ(somas(outra, true), antesOutra);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '%1'").arg(terceira)), 1);
    }
    // No refused restore may leave the church's restore copy behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '%1'").arg(churchdb::restoreCopy(origem))), 0);
}

// The reader and the server agree on where a "--" comment starts, for every
// byte that may follow the dashes; a statement longer than the reader's limit
// is never held whole.
TEST_F(BackupTest, TheReaderSplitsCommentsAsTheServerDoesAndHoldsNoOverlongStatement)
{
    // Tries every byte from 1 to 0x7F except newline right after "--", since the newline would end
    // the line on its own.
    for (int b = 1; b < 0x80; ++b) {
        if (b == '\n')
            continue;
        SCOPED_TRACE(b);
        const QByteArray sql = QByteArray("SELECT 'c' --") + char(b) + "zz\n";
        bool serverComment = false;
        try {
            // If the server returns 'c', it read "--" and the byte as the start of a comment; an
            // error leaves serverComment false.
            serverComment = church.query(QString::fromLatin1(sql)).rows.at(0).at(0).toString() == QLatin1String("c");
        } catch (const db::DbError &) {
        }
        QBuffer in;
        // The ";" after the newline ends the statement there, whichever way the dashes are read.
        in.setData(sql + ";");
        in.open(QIODevice::ReadOnly);
        dumpfile::Reader reader(&in);
        QByteArray statement;
        ASSERT_TRUE(reader.next(statement));
        // The reader's statement must be just SELECT 'c' exactly when the server took the rest of
        // the line as a comment.
        EXPECT_EQ(statement.trimmed() == "SELECT 'c'", serverComment) << statement.constData();
    }
    for (const QByteArray &longo : {QByteArray("INSERT INTO `t` VALUES ('") + QByteArray(5000, 'a') + "');\n",
                                    QByteArray("SELECT 1 -- ") + QByteArray(5000, 'a') + "\n;\n",
                                    QByteArray("SELECT /* ") + QByteArray(5000, 'a') + " */ 1;\n",
                                    QByteArray("SELECT ") + QByteArray(5000, '1') + ";\n"}) {
        QBuffer in;
        in.setData("SET NAMES utf8mb4;\n" + longo + "SELECT 2;\n");
        in.open(QIODevice::ReadOnly);
        dumpfile::Reader reader(&in, 1000);
        QByteArray statement;
        // The first call yields SET NAMES; the second stops on the long statement instead of
        // returning it, so SELECT 2 is never reached.
        ASSERT_TRUE(reader.next(statement));
        EXPECT_FALSE(reader.next(statement));
        EXPECT_TRUE(reader.tooLong());
        EXPECT_FALSE(reader.next(statement)); // and stays stopped
    }
    // A statement beyond what the server takes is refused while it is read.
    const backup::Resultado b = backup::fazBackup(s, m_settings.churchDatabase(m_flag));
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    QFile f(b.arquivo);
    f.open(QIODevice::ReadOnly);
    QByteArray dump = f.readAll();
    // The server's packet limit must be below the reader's default limit, so that this refusal
    // comes from the server's size and not from the reader's.
    const qint64 pacote = server.query(QStringLiteral("SELECT @@max_allowed_packet")).rows[0][0].toLongLong();
    ASSERT_LT(pacote, dumpfile::Reader::defaultLimit);
    // The inserted row is 1024 bytes larger than the packet limit.
    dump.insert(dump.lastIndexOf("-- Dump completed"),
                "INSERT INTO `aviso` (`aviso`) VALUES ('" + QByteArray(pacote + 1024, 'a') + "');\n");
    const backup::Resultado r = restaura(copia, arquivo(QStringLiteral("longo.sql"), dump));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensagem.contains(QStringLiteral("maior que"))) << r.mensagem.toStdString();
}

// A dump that fails while it loads changes nothing; the church's own dump
// loaded back makes it again what it was at the backup, guards included. The
// backup account needs no right beyond the church databases.
TEST_F(BackupTest, AFailedLoadChangesNothingAndARoundTripGivesTheChurchBack)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    const QString origem = m_settings.churchDatabase(m_flag);
    const backup::Resultado b = backup::fazBackup(s, origem);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    const QMap<QString, QString> doBackup = somas(origem);
    const QString guards = QStringLiteral("SELECT COUNT(*) FROM information_schema.triggers WHERE trigger_schema = '%1'").arg(origem);
    // More than 10 triggers, so the later trigger counts check something real.
    const int gatilhos = count(guards);
    ASSERT_GT(gatilhos, 10);

    // Changes made after the backup, which the failed load must keep and the final restore must
    // undo.
    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('DEPOIS DO BACKUP')"));
    church.execute(QStringLiteral("UPDATE membros SET nomec = 'MUDADO' WHERE cod_mem = 2"));
    const QMap<QString, QString> mudado = somas(origem, true);
    ASSERT_NE(mudado, doBackup);

    // Every statement a dump may hold, but one row twice: the load fails halfway.
    QFile f(b.arquivo);
    f.open(QIODevice::ReadOnly);
    const QByteArray dump = f.readAll();
    const qsizetype linha = dump.indexOf("INSERT INTO `users` VALUES");
    ASSERT_GT(linha, 0);
    // fimLinha is the start of the line after the statement: with ";\n" at 198 it is 200, and the
    // copy is dump.mid(linha, 200 - linha).
    const qsizetype fimLinha = dump.indexOf(";\n", linha) + 2;
    const QString dobrado = arquivo(QStringLiteral("dobrado.sql"), dump.left(fimLinha) + dump.mid(linha, fimLinha - linha) + dump.mid(fimLinha));
    // The doubled file holds only statements a dump may hold, so the judge accepts it; the load
    // then fails on the repeated row.
    EXPECT_TRUE(backup::motivoParaRecusar(dobrado, origem, s).isEmpty());
    const backup::Resultado falha = restaura(origem, dobrado);
    EXPECT_FALSE(falha.ok);
    EXPECT_TRUE(falha.mensagem.startsWith(QStringLiteral("A restauração falhou; nada foi mudado em %1.").arg(origem)))
        << falha.mensagem.toStdString();
    // Every table, trail included, is still in the changed state.
    EXPECT_EQ(somas(origem, true), mudado);
    EXPECT_EQ(count(guards), gatilhos);

    const backup::Resultado r = restaura(origem, b.arquivo);
    ASSERT_TRUE(r.ok) << r.mensagem.toStdString();
    // The round trip gives back the backup's tables; the trail tables are left out because the
    // restore adds to them.
    EXPECT_EQ(somas(origem), doBackup);
    EXPECT_EQ(count(guards), gatilhos);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '%1'").arg(churchdb::restoreCopy(origem))), 0);
    // The guards hold on the restored church, for the program's own session.
    const QString fechado = church.query(QStringLiteral("SELECT LAST_DAY(MAX(dtRef)) FROM balancetesmensais")).rows[0][0].toString();
    ASSERT_FALSE(fechado.isEmpty());
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES ('%1', 10, 'A')").arg(fechado)),
                 db::DbError);

    // Connects as the installation's backup account and reads its grants.
    db::ConnectParams p = s.connectParams();
    p.user = s.backup.user;
    p.password = s.backup.password;
    db::Connection conta;
    conta.connect(p);
    QStringList direitos;
    for (const db::Row &row : conta.query(QStringLiteral("SHOW GRANTS")).rows)
        direitos << row.front().toString();
    const QString todos = direitos.join(u'\n');
    for (const char *alem : {"SET USER", "SUPER", "FILE"})
        EXPECT_FALSE(todos.contains(QLatin1String(alem))) << alem << "\n" << todos.toStdString();
    EXPECT_TRUE(todos.contains(QLatin1String("GRANT USAGE ON *.* TO"))) << todos.toStdString();
    // Exactly one global grant line is allowed, and it is USAGE.
    EXPECT_EQ(todos.count(QLatin1String("ON *.* TO")), 1) << todos.toStdString();
    // It only reads: the dump needs nothing more.
    for (const char *escrita : {"INSERT", "UPDATE", "DELETE", "DROP", "TRIGGER", "ALL PRIVILEGES", "CREATE", "EXECUTE"})
        EXPECT_FALSE(todos.contains(QLatin1String(escrita))) << escrita << "\n" << todos.toStdString();
}

// What each account that touches a dump may do, tried as a person holding a
// workstation's settings file would: the installation's backup account only
// reads; a church's own reads that church, loads into that church's copy and
// runs that church's restore routine, nothing else; no other account reaches
// the copy. A copy with a view that would read another church with the
// routine's rights is refused.
TEST_F(BackupTest, TheBackupAccountsReachOnlyWhatTheirJobNeeds)
{
    applyScript("/db/demo.sql");
    applyScript("/db/demo-finance.sql");
    const QString origem = m_settings.churchDatabase(m_flag);
    const QString outra = m_settings.churchDatabase(QStringLiteral("o") + m_flag.mid(2));
    churchdb::createChurch(server, m_settings, outra.mid(m_settings.server.prefix.size()), QStringLiteral("x"));
    auto drop = qScopeGuard([&] { churchdb::dropChurch(server, m_settings, outra.mid(m_settings.server.prefix.size())); });
    contaDaIgreja(origem);
    contaDaIgreja(outra);
    const QString copiaDaIgreja = churchdb::restoreCopy(origem);
    // The latest closed month's reference date, used to aim an update inside a closed month.
    const QString fechado = church.query(QStringLiteral("SELECT MAX(dtRef) FROM balancetesmensais")).rows[0][0].toString();
    ASSERT_FALSE(fechado.isEmpty());

    // Opens a connection as the given user with the workstation's other parameters.
    auto conecta = [&](const QString &user, const QString &password) {
        db::ConnectParams p = s.connectParams();
        p.user = user;
        p.password = password;
        auto c = std::make_unique<db::Connection>();
        c->connect(p);
        return c;
    };
    // The church's own account, provisioned by contaDaIgreja above.
    const Settings::Account daIgreja = s.backupAccounts.value(m_flag);
    const auto geral = conecta(s.backup.user, s.backup.password);
    const auto propria = conecta(daIgreja.user, daIgreja.password);
    // The program's own account, which must not reach the restore copy.
    const auto programa = conecta(s.server.user, s.server.password);
    const struct
    {
        const char *what;
        db::Connection *as;
        QString sql;
        bool allowed;
    } cases[] = {
        {"the installation's account reads a church", geral.get(), QStringLiteral("SELECT COUNT(*) FROM `%1`.membros").arg(origem), true},
        {"... and writes none", geral.get(), QStringLiteral("UPDATE `%1`.membros SET nomec = 'X'").arg(origem), false},
        {"... drops no guard", geral.get(), QStringLiteral("DROP TRIGGER `%1`.dizimo_antes_excluir").arg(origem), false},
        {"... makes no copy", geral.get(), QStringLiteral("CREATE DATABASE `%1`").arg(copiaDaIgreja), false},
        {"... runs no restore", geral.get(), QStringLiteral("CALL `%1`.restaurar('{}')").arg(origem), false},
        {"a church's account reads its church", propria.get(), QStringLiteral("SELECT COUNT(*) FROM `%1`.users").arg(origem), true},
        {"... changes no closed month", propria.get(),
         QStringLiteral("UPDATE `%1`.dizimo SET receita = 1 WHERE data <= LAST_DAY('%2')").arg(origem, fechado), false},
        {"... writes no trail", propria.get(),
         QStringLiteral("INSERT INTO `%1`.auditoria (quando, login, conta, tabela, operacao) VALUES (NOW(), 'X', 'X', 'X', 'X')").arg(origem),
         false},
        {"... drops no guard", propria.get(), QStringLiteral("DROP TRIGGER `%1`.dizimo_antes_excluir").arg(origem), false},
        {"... reads no other church", propria.get(), QStringLiteral("SELECT COUNT(*) FROM `%1`.users").arg(outra), false},
        {"... makes its copy", propria.get(), QStringLiteral("CREATE DATABASE `%1`").arg(copiaDaIgreja), true},
        {"... and a table in it", propria.get(), QStringLiteral("CREATE TABLE `%1`.t (a int PRIMARY KEY)").arg(copiaDaIgreja), true},
        {"... not another church's copy", propria.get(),
         QStringLiteral("CREATE DATABASE `%1`").arg(churchdb::restoreCopy(outra)), false},
        {"... nor a database like its copy's name", propria.get(),
         QStringLiteral("CREATE DATABASE `%1`").arg(QString(copiaDaIgreja).replace(u'_', u'x')), false},
        {"... runs no other church's restore", propria.get(), QStringLiteral("CALL `%1`.restaurar('{}')").arg(outra), false},
        {"the program's account does not reach the copy", programa.get(),
         QStringLiteral("SELECT * FROM `%1`.t").arg(copiaDaIgreja), false},
    };
    // Runs each case as its account. An error means it did not run, and for an allowed case the
    // server's message is reported as well.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool ran = true;
        try {
            c.as->execute(c.sql);
        } catch (const db::DbError &e) {
            ran = false;
            if (c.allowed)
                ADD_FAILURE() << e.message().toStdString();
        }
        EXPECT_EQ(ran, c.allowed);
    }

    // Whatever a file slipped past the judge stays in the copy: a view there
    // that would read another church with the routine's rights is refused.
    propria->execute(QStringLiteral("DROP DATABASE `%1`").arg(copiaDaIgreja));
    const backup::Resultado b = backup::fazBackup(s, origem);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    ASSERT_TRUE(restaura(origem, b.arquivo).ok);
    const QMap<QString, QString> antes = somas(origem, true);
    propria->execute(QStringLiteral("CREATE DATABASE `%1`").arg(copiaDaIgreja));
    // Builds the copy by hand. Every table but users is copied; users becomes an invoker's-rights
    // view over contas, which holds users' rows.
    for (const QString &table : churchdb::schemaTables())
        if (table != QLatin1String("users"))
            propria->execute(QStringLiteral("CREATE TABLE `%1`.`%3` AS SELECT * FROM `%2`.`%3`").arg(copiaDaIgreja, origem, table));
    propria->execute(QStringLiteral("CREATE TABLE `%1`.contas AS SELECT * FROM `%2`.users").arg(copiaDaIgreja, origem));
    propria->execute(QStringLiteral("CREATE SQL SECURITY INVOKER VIEW `%1`.users AS SELECT * FROM `%1`.contas").arg(copiaDaIgreja));
    try {
        // The church's restore routine must refuse such a copy, with a message about views.
        propria->execute(QStringLiteral("CALL `%1`.restaurar('{}')").arg(origem));
        ADD_FAILURE() << "a copy with a view was put in place";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("visões"))) << e.message().toStdString();
    }
    // The refused copy leaves the church exactly as it was.
    EXPECT_EQ(somas(origem, true), antes);

    // A workstation without the church's own account is told which it needs.
    Settings semConta = s;
    semConta.backupAccounts.clear();
    // Calls backup::restaura directly, skipping the fixture's wrapper, so no account is
    // provisioned first.
    const backup::Resultado r = backup::restaura(semConta, origem, b.arquivo);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensagem.contains(QStringLiteral("ovelio-admin backup-account %1").arg(m_flag))) << r.mensagem.toStdString();
    // No account is ever made without a password (a GRANT to one that is not there fails).
    EXPECT_THROW(server.query(QStringLiteral("SHOW GRANTS FOR '%1'@'localhost'").arg(outra)), db::DbError);
}

// A restore keeps the church's audit trail (the dump's never replaces it) and
// adds a row of its own: who asked, the file's SHA-256, the rows before and
// after. A dump edited by hand, in its books or in its trail, is refused.
TEST_F(BackupTest, ARestoreKeepsTheTrailAddsItsOwnRowAndRefusesAnEditedDump)
{
    const QString origem = m_settings.churchDatabase(m_flag);
    // The user signs in so the audit rows carry its login.
    addUser(QStringLiteral("TESOUREIRA"), QStringLiteral("FINANCEIRO"));
    ASSERT_TRUE(signIn(church, QStringLiteral("TESOUREIRA")));
    // March gets offerings of 100 and expenses of 30, a balance of 70, and both rows are set to
    // sit 'F'.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES ('2024-03-10', 100, 'A')"));
    church.execute(QStringLiteral("INSERT INTO despesa (data, despesa, sit) VALUES ('2024-03-12', 30, 'A')"));
    church.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef) "
                                  "VALUES (3, 2024, 100, 30, 70, '2024-03-01')"));
    for (const char *table : {"ofertas", "despesa"})
        church.execute(QStringLiteral("UPDATE %1 SET sit = 'F'").arg(QLatin1String(table)));
    const backup::Resultado b = backup::fazBackup(s, origem);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    // After the backup: more of the trail, which the restore must not lose.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES ('2024-04-07', 12, 'A')"));
    const int trilha = count(QStringLiteral("SELECT COUNT(*) FROM auditoria"));
    // The trail count is pinned so that the restore's one added row can be counted exactly.
    ASSERT_EQ(trilha, 4);

    QFile f(b.arquivo);
    f.open(QIODevice::ReadOnly);
    const QByteArray dump = f.readAll();
    const QMap<QString, QString> antes = somas(origem, true);
    const struct
    {
        const char *what;
        QByteArray from, to;
        const char *says;
    } edits[] = {
        {"a closed offering made smaller", "'2024-03-10',NULL,100,", "'2024-03-10',NULL,5,", "o mês 03/2024 fechado não confere"},
        {"the trail's login changed", "'TESOUREIRA'", "'PASTOR'", "a sua auditoria tem trilha rompida"},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        QByteArray edited = dump;
        // The pattern must be in the dump, or the edit would change nothing and prove nothing.
        ASSERT_TRUE(edited.contains(e.from));
        edited.replace(e.from, e.to);
        const backup::Resultado r = restaura(origem, arquivo(QStringLiteral("editado.sql"), edited));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.mensagem.contains(QString::fromUtf8(e.says))) << r.mensagem.toStdString();
        EXPECT_EQ(somas(origem, true), antes);
    }

    const backup::Resultado r = restaura(origem, b.arquivo, {}, QStringLiteral("TESOUREIRA"));
    ASSERT_TRUE(r.ok) << r.mensagem.toStdString();
    // One offering: the backup's March row, without the April one added after it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ofertas")), 1); // the backup's books
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM auditoria")), trilha + 1); // the church's trail, and the restore
    const db::Row restauro = church.query(QStringLiteral("SELECT tabela, operacao, antes, depois FROM auditoria "
                                                         "ORDER BY cod_aud DESC LIMIT 1"))
                                 .rows.at(0);
    // The restore's own audit row has tabela 'restauro' and operacao 'RESTAURO'.
    EXPECT_EQ(restauro[0].toString() + restauro[1].toString(), QStringLiteral("restauroRESTAURO"));
    QFile lido(b.arquivo);
    lido.open(QIODevice::ReadOnly);
    // The SHA-256 of the dump file as read from disk, which the audit row must record.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(lido.readAll(), QCryptographicHash::Sha256).toHex());
    // depois records the file's hash, who asked, and one offering after the restore.
    for (const QString &part : {QStringLiteral("\"sha256\": \"%1\"").arg(sha), QStringLiteral("\"pedido_por\": \"TESOUREIRA\""),
                                QStringLiteral("\"ofertas\": 1")})
        EXPECT_TRUE(restauro[3].toString().contains(part)) << restauro[3].toString().toStdString();
    // antes records the two offerings there were before it, March and April.
    EXPECT_TRUE(restauro[2].toString().contains(QStringLiteral("\"ofertas\": 2"))) << restauro[2].toString().toStdString();
    EXPECT_TRUE(churchdb::verifyAudit(church, origem).intact) << churchdb::verifyAudit(church, origem).message.toStdString();
    // The trail goes on, chained, after the restore.
    church.execute(QStringLiteral("INSERT INTO ofertas (data, receita, sit) VALUES ('2024-04-14', 8, 'A')"));
    EXPECT_TRUE(churchdb::verifyAudit(church, origem).intact);
}

} // namespace

namespace {

// The tools read only the program's own options; the dump and its folder are
// their owner's from the start; a killed program's option file goes at the
// next backup; a cut-short dump and a dump with the client's own commands are
// never loaded.
TEST_F(BackupTest, TheToolsReadOnlyTheirOwnOptionsAndOnlyWholeDumpsAreLoaded)
{
    const QString origem = m_settings.churchDatabase(m_flag);
    QTemporaryDir casa;
    QFile cnf(QDir(casa.path()).filePath(QStringLiteral(".my.cnf")));
    ASSERT_TRUE(cnf.open(QIODevice::WriteOnly));
    cnf.write("[mysqldump]\nno-data\n[mariadb-dump]\nno-data\n");
    cnf.close();
    // An option file of a program that was killed.
    const QString opcoes = QDir::temp().filePath(QStringLiteral("ovelio-opcoes-%1").arg(::getuid()));
    QDir().mkdir(opcoes, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile velho(QDir(opcoes).filePath(QStringLiteral("999999999-abcdef.cnf")));
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.close();

    const QByteArray home = qgetenv("HOME");
    // HOME is swapped only for the backup call and restored right after, before any assertion.
    qputenv("HOME", casa.path().toUtf8());
    const backup::Resultado b = backup::fazBackup(s, origem);
    qputenv("HOME", home);
    ASSERT_TRUE(b.ok) << b.mensagem.toStdString();
    QFile f(b.arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dump = f.readAll();
    EXPECT_TRUE(dump.contains("INSERT INTO `users`")) << "the rows were left out";
    // The backup folder may carry owner permission bits only.
    EXPECT_EQ(QFileInfo(s.paths.backup).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                           | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(velho.fileName()));

    // Cut short, or with a shell command of the client: refused, nothing loaded, nothing run.
    const QString marca = dir.filePath(QStringLiteral("rodou"));
    // Half the dump, so the completion trailer is missing.
    const QString cortado = arquivo(QStringLiteral("cortado.sql"), dump.left(dump.size() / 2));
    const qsizetype fim = dump.lastIndexOf("-- Dump completed");
    ASSERT_GT(fim, 0);
    // Adds the client's shell escapes, both \! and system, each touching marca.
    const QString comShell = arquivo(QStringLiteral("shell.sql"),
                                     dump.left(fim) + "\\! touch " + marca.toUtf8() + "\nsystem touch " + marca.toUtf8()
                                         + "\n" + dump.mid(fim));
    // Restores here target copia, so its own account is provisioned first.
    contaDaIgreja(copia);
    for (const QString &file : {cortado, comShell}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(backup::motivoParaRecusar(file, copia, s).isEmpty());
        const backup::Resultado r = restaura(copia, file);
        EXPECT_FALSE(r.ok);
        // Nothing was loaded: copia's users table holds no rows.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.users").arg(copia)), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(marca));
    // The whole dump still loads.
    const backup::Resultado r = restaura(copia, b.arquivo);
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
}

} // namespace
