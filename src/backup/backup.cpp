#include "backup/backup.h"
#include "church/churchdb.h"
#include "backup/dumpfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

namespace {

const QStringList dumpTools = {QStringLiteral("mariadb-dump"), QStringLiteral("mysqldump")};

QString quoted(QString v)
{
    v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The folder of the account's option files: this user's only. A file left by
// a program killed in the middle of a backup is removed by the next one.
QString pastaDeOpcoes(QString &erro)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("ovelio-opcoes-%1").arg(::getuid()));
    QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct stat st{};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        erro = QStringLiteral("A pasta %1 não é só deste usuário: as opções da conta de backup não serão gravadas nela.").arg(dir);
        return {};
    }
    const QRegularExpression nome(QStringLiteral("^(\\d+)-.*\\.cnf$"));
    for (const QString &f : QDir(dir).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = nome.match(f);
        if (m.hasMatch() && ::kill(pid_t(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            QFile::remove(QDir(dir).filePath(f));
    }
    return dir;
}

QString semContaDeBackup(const Settings &s)
{
    return QStringLiteral("A conta de backup não está configurada: preencha [backup] user e password no arquivo de "
                          "configurações (%1).")
        .arg(s.file);
}

// The options of the account that dumps `database` in a file only this user
// can read, removed with it.
std::unique_ptr<QTemporaryFile> opcoes(const Settings &s, const QString &database, QString &erro)
{
    const db::ConnectParams conta = s.backupParams(database);
    const QString user = conta.user;
    if (user.isEmpty()) {
        erro = semContaDeBackup(s);
        return nullptr;
    }
    const QString dir = pastaDeOpcoes(erro);
    if (dir.isEmpty())
        return nullptr;
    auto f = std::make_unique<QTemporaryFile>(
        QDir(dir).filePath(QStringLiteral("%1-XXXXXX.cnf").arg(QCoreApplication::applicationPid())));
    if (!f->open()) {
        erro = QStringLiteral("Não foi possível criar o arquivo de opções: %1").arg(f->errorString());
        return nullptr;
    }
    f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString host = s.backup.host.isEmpty() ? s.server.host : s.backup.host;
    QString text = QStringLiteral("[client]\nuser=%1\npassword=%2\n").arg(quoted(user), quoted(conta.password));
    if (!s.server.socket.isEmpty() && (host.isEmpty() || host == QLatin1String("localhost")))
        text += QStringLiteral("socket=%1\n").arg(quoted(s.server.socket));
    else {
        text += QStringLiteral("host=%1\nport=%2\nprotocol=TCP\n").arg(quoted(host.isEmpty() ? QStringLiteral("127.0.0.1") : host))
                    .arg(s.server.port);
        // The same verified TLS as the program's connection.
        if (s.server.sslRequired) {
            text += QStringLiteral("ssl-ca=%1\nssl-verify-server-cert\n").arg(quoted(s.server.sslCa));
            if (!s.server.sslCert.isEmpty())
                text += QStringLiteral("ssl-cert=%1\nssl-key=%2\n").arg(quoted(s.server.sslCert), quoted(s.server.sslKey));
        } else {
            text += QStringLiteral("skip-ssl\n"); // as the program's connection: no TLS of the tool's own choosing
        }
    }
    text += QStringLiteral("default-character-set=utf8mb4\n");
    f->write(text.toUtf8());
    f->flush();
    return f;
}

// Runs the tool to its end, keeping the caller's event loop alive (the screens
// repaint); stdin from `entrada`, stdout to `saida` when given.
struct Execucao
{
    int codigo = -1;
    bool iniciou = false;
    QString erro; // the tool's standard error (or why it did not run)
};

Execucao executa(const QString &programa, const QStringList &argumentos, QFile *entrada, QFile *saida,
                 const Progresso &progresso)
{
    Execucao r;
    QProcess p;
    p.setProgram(programa);
    p.setArguments(argumentos);
    QByteArray erro;
    qint64 feito = 0;
    const qint64 total = entrada ? entrada->size() : 0;
    bool falhouEscrita = false;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyReadStandardError, &p, [&] { erro += p.readAllStandardError(); });
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
        const QByteArray bytes = p.readAllStandardOutput();
        if (saida && !falhouEscrita) {
            if (saida->write(bytes) != bytes.size()) {
                falhouEscrita = true;
                p.kill();
            }
            feito += bytes.size();
            if (progresso)
                progresso(feito, 0);
        }
    });
    auto alimenta = [&] {
        // A chunk at a time, as the tool takes it.
        while (entrada && p.bytesToWrite() < 256 * 1024 && !entrada->atEnd()) {
            const QByteArray chunk = entrada->read(64 * 1024);
            p.write(chunk);
            feito += chunk.size();
            if (progresso)
                progresso(feito, total);
        }
        if (entrada && entrada->atEnd() && p.bytesToWrite() == 0)
            p.closeWriteChannel();
    };
    QObject::connect(&p, &QProcess::bytesWritten, &p, [&] { alimenta(); });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(30000)) {
        r.erro = QStringLiteral("Não foi possível executar %1: %2").arg(programa, p.errorString());
        return r;
    }
    r.iniciou = true;
    if (entrada)
        alimenta();
    else
        p.closeWriteChannel();
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    erro += p.readAllStandardError();
    if (saida) {
        const QByteArray rest = p.readAllStandardOutput();
        if (!rest.isEmpty() && saida->write(rest) != rest.size())
            falhouEscrita = true;
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.erro = QString::fromUtf8(erro).trimmed();
    if (falhouEscrita) {
        r.codigo = -1;
        r.erro = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(saida->fileName(), saida->errorString());
    }
    return r;
}

// The accounts a dump's triggers and routines may name as their maker: the
// accounts of this installation.
QStringList definidores(const Settings &s)
{
    QStringList contas = {s.server.user, s.backup.user, s.admin.user};
    for (auto it = s.churchAccounts.cbegin(); it != s.churchAccounts.cend(); ++it)
        contas << it->user;
    for (auto it = s.backupAccounts.cbegin(); it != s.backupAccounts.cend(); ++it)
        contas << it->user;
    contas.removeAll(QString());
    return contas;
}

QString sha256(const QString &arquivo)
{
    QFile f(arquivo);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

QString longoDemais(const QString &arquivo, qint64 limite)
{
    return QStringLiteral("O arquivo %1 tem um comando maior que %2 MB, o que o servidor aceita: não será carregado.")
        .arg(arquivo)
        .arg(limite >> 20);
}

// After each setting of the dump's session, the server's own reading of it:
// quotes and backslashes must still mean what the judge took them to mean,
// whatever way a value reached the server.
void confereLeitura(db::Connection &conn, const QString &arquivo)
{
    const db::Row r = conn.query(QStringLiteral("SELECT @@sql_mode, @@character_set_client")).rows.front();
    if (!dumpfile::plainSession(r[0].toString(), r[1].toString()))
        throw db::DbError(QStringLiteral("O arquivo %1 muda a leitura de aspas do servidor (%2; %3): não será carregado.")
                              .arg(arquivo, r[0].toString(), r[1].toString()));
}

} // namespace

QString pasta(const Settings &s)
{
    QString dir = s.paths.backup;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ovelio/backup");
    return QDir::cleanPath(dir);
}

QString ferramenta(const Settings &s, const QStringList &nomes)
{
    const QString dir = pasta(s);
    for (const QString &nome : nomes) {
        const QFileInfo aqui(QDir(dir).filePath(nome));
        if (aqui.isFile() && aqui.isExecutable())
            return aqui.absoluteFilePath();
    }
    for (const QString &nome : nomes) {
        const QString found = QStandardPaths::findExecutable(nome);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString semFerramenta(const QString &ferramenta)
{
    return QStringLiteral("Atenção o aplicativo auxiliar %1 não se encontra no diretório!\rSolicite suporte do sistema! ")
        .arg(ferramenta);
}

Resultado fazBackup(const Settings &s, const QString &database, const Progresso &progresso)
{
    Resultado r;
    const QString dir = pasta(s);
    const bool nova = !QFileInfo::exists(dir);
    if (!QDir().mkpath(dir)) {
        r.mensagem = QStringLiteral("Não foi possível criar a pasta de backup %1.").arg(dir);
        return r;
    }
    if (nova) // made here: its owner's only (a folder that was there keeps its rights)
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString tool = ferramenta(s, dumpTools);
    if (tool.isEmpty()) {
        r.mensagem = semFerramenta(QStringLiteral("mysqldump"));
        return r;
    }
    QString erro;
    const auto cnf = opcoes(s, database, erro);
    if (!cnf) {
        r.mensagem = erro;
        return r;
    }
    // Written under a name of its own; the dump gets its final name only when whole.
    const QString base = QStringLiteral("ovl_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QFile parte(QDir(dir).filePath(base + QStringLiteral(".sql.part")));
    for (int n = 2; parte.exists(); ++n)
        parte.setFileName(QDir(dir).filePath(QStringLiteral("%1_%2.sql.part").arg(base).arg(n)));
    // Its owner's only from the moment it exists, not once it is written.
    if (!parte.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        r.mensagem = QStringLiteral("Não foi possível gravar na pasta de backup %1: %2").arg(dir, parte.errorString());
        return r;
    }
    const Execucao e = executa(tool,
                               {QStringLiteral("--defaults-file=") + cnf->fileName(), QStringLiteral("--single-transaction"),
                                QStringLiteral("--quick"), QStringLiteral("--skip-triggers"),
                                QStringLiteral("--hex-blob"), QStringLiteral("--default-character-set=utf8mb4"), database},
                               nullptr, &parte, progresso);
    const bool flushed = parte.flush();
    parte.close();
    if (!e.iniciou || e.codigo != 0 || !flushed || parte.size() == 0) {
        parte.remove();
        r.mensagem = QStringLiteral("O backup falhou.\r%1").arg(e.erro.isEmpty() ? QStringLiteral("O arquivo ficou vazio.") : e.erro);
        return r;
    }
    QString final = QDir(dir).filePath(base + QStringLiteral(".sql"));
    for (int n = 2; QFileInfo::exists(final); ++n)
        final = QDir(dir).filePath(QStringLiteral("%1_%2.sql").arg(base).arg(n));
    if (!parte.rename(final)) {
        r.mensagem = QStringLiteral("O backup foi feito mas não pôde receber seu nome (%1): %2").arg(final, parte.errorString());
        return r;
    }
    r.ok = true;
    r.arquivo = final;
    r.mensagem = QStringLiteral("Back-up Realizado com Sucesso!\r%1").arg(final);
    return r;
}

QString motivoParaRecusar(const QString &arquivo, const QString &database, const Settings &settings)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString());
    QByteArray inicio = f.peek(4096);
    if (inicio.startsWith("/*M!999999")) // newer dump tools open with a sandbox-mode line
        inicio = inicio.mid(inicio.indexOf('\n') + 1);
    if (!inicio.startsWith("-- MariaDB dump") && !inicio.startsWith("-- MySQL dump"))
        return QStringLiteral("O arquivo %1 não é um backup de banco de dados.").arg(arquivo);
    // A dump cut short (a full disk, a copy stopped halfway) is never loaded.
    if (f.size() > 4096)
        f.seek(f.size() - 4096);
    if (!f.read(4096).contains("-- Dump completed")) {
        f.seek(0);
        return QStringLiteral("O arquivo %1 é um backup incompleto (falta o seu final): não será carregado.").arg(arquivo);
    }
    f.seek(0);
    // Statement by statement, as the server would read them.
    dumpfile::Reader reader(&f);
    const QStringList contas = definidores(settings);
    bool igreja = false;
    QByteArray comando;
    while (reader.next(comando)) {
        const dumpfile::Verdict v = dumpfile::judge(comando, database, contas);
        if (v.action == dumpfile::Action::Refuse)
            return QStringLiteral("O arquivo %1 %2: não será carregado.").arg(arquivo, v.why);
        igreja = igreja || v.table == QLatin1String("membros");
    }
    if (reader.tooLong())
        return longoDemais(arquivo, reader.limit());
    if (!igreja)
        return QStringLiteral("O arquivo %1 não é o backup de uma igreja.").arg(arquivo);
    return {};
}

QString semContaDeRestauro(const Settings &s, const QString &database)
{
    const QString flag = database.mid(s.server.prefix.size());
    if (database.startsWith(s.server.prefix) && s.backupAccounts.contains(flag))
        return {};
    return QStringLiteral("A restauração usa a conta de backup desta igreja, [backup.%1], que falta no arquivo de "
                          "configurações (%2): o administrador a cria com ovelio-admin backup-account %1.")
        .arg(flag, s.file);
}

QString bancoDoDump(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression cabecalho(QStringLiteral("^-- Host: .*\\sDatabase: (\\S+)\\s*$"));
    for (int i = 0; i < 10 && !f.atEnd(); ++i) {
        const QRegularExpressionMatch m = cabecalho.match(QString::fromUtf8(f.readLine(4096)).trimmed());
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

Resultado restaura(const Settings &s, const QString &database, const QString &arquivo, const Progresso &progresso,
                   const QString &quem)
{
    Resultado r;
    r.arquivo = arquivo;
    const QString recusa = motivoParaRecusar(arquivo, database, s);
    if (!recusa.isEmpty()) {
        r.mensagem = recusa;
        return r;
    }
    // Only the church's own account restores: it reaches nothing but this
    // church's copy, so whatever a file holds stays in the copy.
    const QString semConta = semContaDeRestauro(s, database);
    if (!semConta.isEmpty()) {
        r.mensagem = semConta;
        return r;
    }
    QFile entrada(arquivo);
    if (!entrada.open(QIODevice::ReadOnly)) {
        r.mensagem = QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, entrada.errorString());
        return r;
    }
    // Loaded first into a copy of its own, then checked and put in the
    // church's place in one transaction by the church's routine: a restore
    // that fails leaves the church as it was.
    const QString copia = churchdb::restoreCopy(database);
    const QString nadaMudou = QStringLiteral("A restauração falhou; nada foi mudado em %1.\r%2");
    const db::ConnectParams params = s.backupParams(database); // the church's own, as checked above
    db::Connection conn;
    try {
        conn.connect(params);
        conn.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(copia));
        conn.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(copia));
        conn.execute(QStringLiteral("USE `%1`").arg(copia));
        const QStringList contas = definidores(s);
        // No statement longer than the server takes is even read.
        const qint64 pacote = conn.query(QStringLiteral("SELECT @@max_allowed_packet")).rows.front().front().toLongLong();
        dumpfile::Reader reader(&entrada, std::min(pacote, dumpfile::Reader::defaultLimit));
        QByteArray comando;
        QElapsedTimer relogio;
        relogio.start();
        while (reader.next(comando)) {
            const dumpfile::Verdict v = dumpfile::judge(comando, database, contas);
            if (v.action == dumpfile::Action::Refuse) // the file changed since it was looked at
                throw db::DbError(QStringLiteral("O arquivo %1 %2.").arg(arquivo, v.why));
            if (v.action == dumpfile::Action::Run) {
                conn.execute(QString::fromUtf8(comando));
                if (comando.trimmed().left(3).toUpper() == "SET")
                    confereLeitura(conn, arquivo);
            }
            if (progresso && relogio.elapsed() >= 100) {
                progresso(reader.position(), entrada.size());
                relogio.restart();
            }
        }
        if (reader.tooLong())
            throw db::DbError(longoDemais(arquivo, reader.limit()));
        if (progresso)
            progresso(entrada.size(), entrada.size());
        conn.disconnect();

        // A session of its own for the rest: the dump's session settings
        // (modes, character sets) stay behind.
        db::Connection troca;
        troca.connect(params);
        const int versao = churchdb::schemaVersion(troca, copia);
        if (versao > churchdb::currentSchemaVersion)
            throw db::DbError(QStringLiteral("O backup é da versão %1 do banco de dados, mais nova que a deste programa (%2).")
                                  .arg(versao)
                                  .arg(churchdb::currentSchemaVersion));
        if (versao < churchdb::currentSchemaVersion)
            churchdb::upgradeDatabase(troca, copia);
        // The church's routine checks the copy (its closed months, its
        // trail), puts its rows in place and audits the restore, with what
        // this side says of the file.
        QJsonObject pedido;
        pedido.insert(QStringLiteral("arquivo"), QFileInfo(arquivo).fileName());
        pedido.insert(QStringLiteral("sha256"), sha256(arquivo));
        if (!quem.isEmpty())
            pedido.insert(QStringLiteral("pedido_por"), quem);
        troca.execute(QStringLiteral("CALL `%1`.restaurar(:pedido)").arg(database),
                      {{QStringLiteral("pedido"), QString::fromUtf8(QJsonDocument(pedido).toJson(QJsonDocument::Compact))}});
        try {
            troca.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(copia));
        } catch (const db::DbError &) {
            // restored; the copy is dropped by the next restore
        }
    } catch (const db::DbError &e) {
        conn.disconnect(); // its table locks go with it
        try {
            db::Connection limpa;
            limpa.connect(params);
            limpa.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(copia));
        } catch (const db::DbError &) {
            // the copy is dropped by the next restore
        }
        r.mensagem = nadaMudou.arg(database, e.message());
        return r;
    }
    r.ok = true;
    r.mensagem = QStringLiteral("Banco de Dados Restaurado com Sucesso!");
    return r;
}

} // namespace backup
