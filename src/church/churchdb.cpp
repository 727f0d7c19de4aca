#include "church/churchdb.h"

#include "app/profu/profu.h"
#include "app/settings.h"
#include "db/sqlscript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <functional>

namespace churchdb {

namespace {

QString identifier(const QString &name)
{
    // Names reaching here are checked already; the quoting is belt and braces.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

QString databaseOf(const Settings &settings, const QString &flag)
{
    if (!validFlag(flag))
        throw db::DbError(QStringLiteral("Flag inválida \"%1\": use de 1 a 8 letras, dígitos ou sublinhados.").arg(flag));
    return settings.churchDatabase(flag);
}

QStringList scriptStatements(const QString &fileName)
{
    const QString path = sqlDir() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Não foi possível ler %1.").arg(path));
    return db::splitSqlScript(QString::fromUtf8(file.readAll()));
}

const QRegularExpression &leadingComments()
{
    static const QRegularExpression re(QStringLiteral("^(\\s*--[^\n]*\n)*\\s*"));
    return re;
}

// A name as LIKE and GRANT read it: '_' and '%' stand for themselves.
QString likeEscaped(QString name)
{
    return name.replace(u'\\', QStringLiteral("\\\\")).replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
}

void requirePassword(const QString &password)
{
    if (password.isEmpty())
        throw db::DbError(QStringLiteral("A senha não pode ser vazia."));
}

} // namespace

bool validFlag(const QString &flag)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,8}$"));
    return re.match(flag).hasMatch();
}

QString sqlDir()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ovelio/db");
    candidates << QStringLiteral(OVELIO_INSTALLED_DB_DIR) << QStringLiteral(OVELIO_SOURCE_DB_DIR);
    for (const QString &dir : std::as_const(candidates))
        if (QFileInfo::exists(dir + QStringLiteral("/schema.sql")))
            return QDir(dir).absolutePath();
    return QStringLiteral(OVELIO_SOURCE_DB_DIR);
}

void createChurch(db::Connection &server, const Settings &settings, const QString &flag, const QString &password)
{
    const QString database = databaseOf(settings, flag);
    requirePassword(password);
    // Read both scripts before touching the server: a missing file changes nothing.
    const QStringList statements = scriptStatements(QStringLiteral("schema.sql"))
        + scriptStatements(QStringLiteral("seed.sql"));

    server.execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                       .arg(identifier(database)));
    try {
        server.execute(QStringLiteral("USE %1").arg(identifier(database)));
        for (const QString &statement : statements)
            server.execute(statement);
        server.execute(QStringLiteral("UPDATE users SET senha = :senha WHERE login = \"INICIAL\""),
                       {{QStringLiteral("senha"), profu::formaSenha(password)}});
        grantChurch(server, settings, flag);
    } catch (...) {
        try {
            server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(identifier(database)));
        } catch (const db::DbError &) {
            // Report the first failure, not the clean-up's.
        }
        throw;
    }
}

void setPassword(db::Connection &server, const Settings &settings, const QString &flag, const QString &login,
                 const QString &password)
{
    const QString database = databaseOf(settings, flag);
    requirePassword(password);
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    const quint64 matched = server.execute(QStringLiteral("UPDATE users SET senha = :senha WHERE login = :login"),
                                           {{QStringLiteral("senha"), profu::formaSenha(password)},
                                            {QStringLiteral("login"), login}});
    if (matched == 0)
        throw db::DbError(QStringLiteral("O usuário \"%1\" não existe em %2.").arg(login, database));
}

void dropChurch(db::Connection &server, const Settings &settings, const QString &flag)
{
    const QString database = databaseOf(settings, flag);
    // The rights on its tables go with it (the server keeps them otherwise,
    // for a church of the same name made later, and every sign-in reads them).
    const db::Result rights = server.query(
        QStringLiteral("SELECT DISTINCT GRANTEE, TABLE_NAME FROM information_schema.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = :banco "
                       "UNION SELECT DISTINCT GRANTEE, TABLE_NAME FROM information_schema.COLUMN_PRIVILEGES WHERE TABLE_SCHEMA = :banco"),
        {{QStringLiteral("banco"), database}});
    for (const db::Row &row : rights.rows) {
        try {
            server.execute(QStringLiteral("REVOKE ALL PRIVILEGES ON %1.%2 FROM %3")
                               .arg(identifier(database), identifier(row[1].toString()), row[0].toString()));
        } catch (const db::DbError &) {
            // another's grant this account may not take back
        }
    }
    server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(identifier(database)));
}

int schemaVersion(db::Connection &connection, const QString &database)
{
    if (database.isEmpty()) {
        // The session's own church: one statement (a database of the first
        // version has no version table).
        try {
            const db::Result r = connection.query(QStringLiteral("SELECT MAX(versao) FROM versao_schema"));
            return r.rows.empty() || r.rows.front().front().isNull() ? 1 : r.rows.front().front().toInt();
        } catch (const db::DbError &e) {
            if (e.code() == 1146) // no such table
                return 1;
            throw;
        }
    }
    const QString schema = connection.literal(database);
    const db::Result has = connection.query(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 "
                       "AND TABLE_NAME = 'versao_schema'")
            .arg(schema));
    if (has.rows.empty() || has.rows.front().front().toInt() == 0)
        return 1;
    const QString table = identifier(database) + QStringLiteral(".versao_schema");
    const db::Result r = connection.query(QStringLiteral("SELECT MAX(versao) FROM %1").arg(table));
    return r.rows.empty() || r.rows.front().front().isNull() ? 1 : r.rows.front().front().toInt();
}

namespace {

void setVersion(db::Connection &server, const QString &database, int version)
{
    const QString table = identifier(database) + QStringLiteral(".versao_schema");
    server.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (`versao` int NOT NULL, PRIMARY KEY (`versao`)) ENGINE=InnoDB "
                                  "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci")
                       .arg(table));
    db::Transaction t(server);
    server.execute(QStringLiteral("DELETE FROM %1").arg(table));
    server.execute(QStringLiteral("INSERT INTO %1 (versao) VALUES (%2)").arg(table).arg(version));
    t.commit();
}

// 1 -> 2: every table in utf8mb4 (a 4-byte character was refused, or stored
// as '?', and comparing with utf8mb4 text failed on the mix of collations).
void toVersion2(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("ALTER DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                       .arg(identifier(database)));
    const db::Result tables = server.query(
        QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 "
                       "AND TABLE_TYPE = 'BASE TABLE' AND TABLE_COLLATION NOT LIKE 'utf8mb4%'")
            .arg(server.literal(database)));
    server.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
    try {
        for (const db::Row &row : tables.rows)
            server.execute(QStringLiteral("ALTER TABLE %1.%2 CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                               .arg(identifier(database), identifier(row.front().toString())));
    } catch (...) {
        server.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
        throw;
    }
    server.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
}

// Tables of schema.sql that a step adds, each made only where it is missing.
void criaTabelasDoSchema(db::Connection &server, const QStringList &tabelas)
{
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+`?(\\w+)`?"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (QString statement : scriptStatements(QStringLiteral("schema.sql"))) {
        statement.remove(leadingComments());
        const QRegularExpressionMatch m = create.match(statement);
        if (!m.hasMatch() || !tabelas.contains(m.captured(1)))
            continue;
        statement.replace(m.capturedStart(0), m.capturedLength(0),
                          QStringLiteral("CREATE TABLE IF NOT EXISTS `%1`").arg(m.captured(1)));
        server.execute(statement);
    }
}

// 2 -> 3: the index of open entries by date (the guards of closed months,
// first made here, are made anew by the next step).
void toVersion3(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    // Closing asks for the open entries before a month: an index that answers at once.
    for (const char *table : {"dizimo", "ofertas", "despesa"})
        server.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_%1_sit_data` ON `%1` (`sit`, `data`)")
                           .arg(QLatin1String(table)));
}

// Rows a new unique key would refuse: named (what the statement lists, %2 of
// the message) and nothing changed; a person decides which row stays.
void recusaRepetidos(db::Connection &server, const QString &database, const QString &sql, const QString &mensagem)
{
    const db::Result twice = server.query(sql);
    if (twice.rows.empty())
        return;
    QStringList repetidos;
    for (const db::Row &r : twice.rows)
        repetidos << r.front().toString();
    throw db::DbError(mensagem.arg(database, repetidos.join(QStringLiteral("; "))));
}

// 3 -> 4: the books row every money write and close goes through, the audit
// trail, one closing row per month, and the guards as db/schema.sql has them
// (closed through the latest closed month, whole cents, sit by closing and
// reopening only, closing rows never changed).
void toVersion4(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    recusaRepetidos(server, database,
                    QStringLiteral("SELECT CONCAT(LPAD(mes, 2, '0'), '/', ano, ' (', GROUP_CONCAT(codBalMen ORDER BY "
                                   "codBalMen SEPARATOR ', '), ')') FROM balancetesmensais GROUP BY ano, mes "
                                   "HAVING COUNT(*) > 1 ORDER BY ano, mes"),
                    QStringLiteral("%1 tem mais de um fechamento para o mesmo mês (codBalMen entre parênteses): %2. "
                                   "Deixe um só por mês e rode a atualização de novo."));
    for (const char *old : {"dizimo", "ofertas", "despesa"})
        for (const char *op : {"ins", "upd", "del"})
            server.execute(QStringLiteral("DROP TRIGGER IF EXISTS `%1_mes_fechado_%2`").arg(QLatin1String(old), QLatin1String(op)));
    server.execute(QStringLiteral("ALTER TABLE `balancetesmensais` ADD UNIQUE KEY IF NOT EXISTS "
                                  "`uq_balancetesmensais_ano_mes` (`ano`, `mes`)"));
    criaTabelasDoSchema(server, {QStringLiteral("livro_caixa"), QStringLiteral("auditoria")});
    server.execute(QStringLiteral("INSERT IGNORE INTO `livro_caixa` (`cod_livro`, `versao`) VALUES (1, 0)"));
    // The guards themselves: made at the end of the upgrade (upgradeDatabase).
}

// 4 -> 5: one account a login (two accounts of one login sign in as the
// first found). Duplicates are listed and nothing is changed: a person
// decides which account stays.
void toVersion5(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    recusaRepetidos(server, database,
                    QStringLiteral("SELECT CONCAT(login, ' (', GROUP_CONCAT(cod_user ORDER BY cod_user SEPARATOR ', '), ')') "
                                   "FROM users WHERE login IS NOT NULL GROUP BY login HAVING COUNT(*) > 1 ORDER BY login"),
                    QStringLiteral("%1 tem mais de uma conta com o mesmo login (cod_user entre parênteses): %2. "
                                   "Deixe uma só por login e rode a atualização de novo."));
    server.execute(QStringLiteral("ALTER TABLE `users` ADD UNIQUE KEY IF NOT EXISTS `uq_users_login` (`login`)"));
    server.execute(QStringLiteral("ALTER TABLE `users` DROP INDEX IF EXISTS `idx_users_login`"));
}

// 5 -> 6: the Sunday school's attendance, a class's meeting on a day and who
// of its pupils was there; a transfer's amount, and one transfer a month
// (duplicates are listed and nothing is changed). The guard of settled
// transfers is made at the end of the upgrade. Every table gets a primary key.
void toVersion6(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    recusaRepetidos(server, database,
                    QStringLiteral("SELECT CONCAT(mes_ref, '/', ano_ref, ' (', GROUP_CONCAT(cod_rep ORDER BY cod_rep "
                                   "SEPARATOR ', '), ')') FROM repasse GROUP BY ano_ref, mes_ref HAVING COUNT(*) > 1 "
                                   "ORDER BY ano_ref, mes_ref"),
                    QStringLiteral("%1 tem mais de um repasse para o mesmo mês (cod_rep entre parênteses): %2. "
                                   "Deixe um só por mês e rode a atualização de novo."));
    server.execute(QStringLiteral("ALTER TABLE `repasse` ADD COLUMN IF NOT EXISTS `valor` decimal(12,2) DEFAULT NULL"));
    server.execute(QStringLiteral("ALTER TABLE `repasse` ADD UNIQUE KEY IF NOT EXISTS `uq_repasse_ano_mes` (`ano_ref`, `mes_ref`)"));
    // Every table keyed, as a cluster's replication needs: the earlier system's
    // records get a key of their own, invisible to SELECT * (their layout stays).
    const db::Result keyed = server.query(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = :banco "
                       "AND TABLE_NAME = 'pessoa' AND CONSTRAINT_TYPE = 'PRIMARY KEY'"),
        {{QStringLiteral("banco"), database}});
    if (keyed.rows[0][0].toInt() == 0)
        server.execute(QStringLiteral("ALTER TABLE `pessoa` ADD COLUMN IF NOT EXISTS `cod_pessoa` int NOT NULL "
                                      "AUTO_INCREMENT INVISIBLE FIRST, ADD PRIMARY KEY (`cod_pessoa`)"));
    criaTabelasDoSchema(server, {QStringLiteral("ebd_aula"), QStringLiteral("ebd_presenca")});
}

// 6 -> 7: the server vouches for who changed what. Sessions checked by the
// server, passwords of the new form (the old ones taken at the next sign-in),
// the audit trail chained from here on (its earlier rows stay as they were),
// the books row keeping the chain's last hash.
void toVersion7(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    server.execute(QStringLiteral("ALTER TABLE `users` MODIFY `senha` varchar(200) DEFAULT NULL"));
    server.execute(QStringLiteral("ALTER TABLE `livro_caixa` ADD COLUMN IF NOT EXISTS `ultimo_hash` char(64) DEFAULT NULL"));
    server.execute(QStringLiteral("ALTER TABLE `auditoria` ADD COLUMN IF NOT EXISTS `hash` char(64) DEFAULT NULL"));
    server.execute(QStringLiteral("ALTER TABLE `auditoria` MODIFY `operacao` varchar(10) NOT NULL"));
    criaTabelasDoSchema(server, {QStringLiteral("sessao")});
    // reset_autoInc now runs with its caller's rights: made again as the schema has it.
    server.execute(QStringLiteral("DROP PROCEDURE IF EXISTS `reset_autoInc`"));
}

// Version 8: a restore's rows go in through the church's own routine, which
// the guards and the trail let through (restaurar, em_restauro); a month's
// transfer may have a complement.
void toVersion8(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    criaTabelasDoSchema(server, {QStringLiteral("restauro")});
    // A month closed again with a larger share after its transfer was
    // settled takes a complement: a second instalment of the same month.
    server.execute(QStringLiteral("ALTER TABLE `repasse` ADD COLUMN IF NOT EXISTS `parcela` tinyint NOT NULL DEFAULT 1, "
                                  "DROP INDEX `uq_repasse_ano_mes`, "
                                  "ADD UNIQUE KEY `uq_repasse_ano_mes` (`ano_ref`, `mes_ref`, `parcela`)"));
}


// Version 9: the treasury. Accounts with opening balances, payment methods,
// designated funds, expense categories, transfers between accounts,
// reversals, and each closed month account by account and fund by fund.
// Every entry there is goes to the cash box (Caixa), in cash (Dinheiro), of
// the general fund (Geral); each closing row keeps its figures and gets the
// balance it carried and its detail (all in Caixa and Geral).
void toVersion9(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    criaTabelasDoSchema(server, {QStringLiteral("conta"), QStringLiteral("fundo"), QStringLiteral("forma_pagamento"),
                                 QStringLiteral("categoria")});
    // The cash box and the general fund open where the books begin.
    const QString inicio = QStringLiteral(
        "COALESCE((SELECT MIN(d) FROM (SELECT MIN(data) AS d FROM dizimo UNION ALL SELECT MIN(data) FROM ofertas "
        "UNION ALL SELECT MIN(data) FROM despesa UNION ALL SELECT MIN(dtRef) FROM balancetesmensais) AS m), "
        "CURDATE()) - INTERVAL (DAY(COALESCE((SELECT MIN(d) FROM (SELECT MIN(data) AS d FROM dizimo UNION ALL "
        "SELECT MIN(data) FROM ofertas UNION ALL SELECT MIN(data) FROM despesa UNION ALL SELECT MIN(dtRef) FROM "
        "balancetesmensais) AS m), CURDATE())) - 1) DAY");
    server.execute(QStringLiteral("INSERT IGNORE INTO `conta` (`cod_conta`, `nome`, `tipo`, `data_inicial`) "
                                  "VALUES (1, 'Caixa', 'CAIXA', %1)").arg(inicio));
    server.execute(QStringLiteral("INSERT IGNORE INTO `fundo` (`cod_fundo`, `nome`, `repassa`, `data_inicial`) "
                                  "VALUES (1, 'Geral', 1, %1)").arg(inicio));
    server.execute(QStringLiteral("INSERT IGNORE INTO `forma_pagamento` (`cod_forma`, `nome`, `cod_conta`) VALUES "
                                  "(1, 'Dinheiro', 1), (2, 'Pix', NULL), (3, 'Cartão de débito', NULL), "
                                  "(4, 'Cartão de crédito', NULL), (5, 'Transferência/TED', NULL), (6, 'Cheque', NULL), "
                                  "(7, 'Boleto', NULL)"));
    static const char *const categorias[] = {
        "ÁGUA", "ALUGUEL", "CONFRATERNIZAÇÃO", "DIVERSOS", "DÍZIMOS DOS DÍZIMOS", "DOAÇÃO P/ MEMBRO",
        "DOAÇÃO P/ MISSIONÁRIOS", "DOAÇÃO P/ OUTRA IGREJA", "ENERGIA ELÉTRICA", "INSTRUMENTO MUSICAL", "LIMPEZA",
        "MANUTENÇÃO PREDIAL", "MÃO DE OBRA - AUTONOMO", "MAT. CONSTRUÇÃO", "MAT. ELÉTRICO", "MAT. HIDRÁULICO",
        "MAT. INFORMÁTICA", "MAT. PINTURA", "MAT. SECRETARIA", "MOBILIÁRIO", "PAGAMENTO DE PESSOAL",
        "RENDIMENTO POUPANÇA", "SANTA CEIA", "SERVIÇOS GERAIS", "TARIFA BANCO", "TELEFONIA/INTERNET", "VIDRAÇARIA"};
    for (const char *c : categorias)
        server.execute(QStringLiteral("INSERT IGNORE INTO `categoria` (`nome`) VALUES (:nome)"),
                       {{QStringLiteral("nome"), QString::fromUtf8(c)}});
    // The purposes the church's expenses already have are categories too.
    server.execute(QStringLiteral("INSERT IGNORE INTO `categoria` (`nome`) SELECT DISTINCT finalidade FROM despesa "
                                  "WHERE finalidade IS NOT NULL AND TRIM(finalidade) <> ''"));

    // The guards of this version are made at the end; the old ones would
    // refuse the closing rows' new column.
    for (const char *t : {"balancetesmensais_antes_alterar", "despesa_antes_alterar"})
        server.execute(QStringLiteral("DROP TRIGGER IF EXISTS `%1`").arg(QLatin1String(t)));
    const auto temColuna = [&](const QString &tabela, const QString &coluna) {
        return server.query(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :banco "
                                           "AND TABLE_NAME = :tabela AND COLUMN_NAME = :coluna"),
                            {{QStringLiteral("banco"), database}, {QStringLiteral("tabela"), tabela},
                             {QStringLiteral("coluna"), coluna}})
                   .rows[0][0]
                   .toInt()
            > 0;
    };
    const struct
    {
        const char *tabela, *chave;
    } lancamentos[] = {{"dizimo", "cod_diz"}, {"ofertas", "cod_oferta"}, {"despesa", "cod_desp"}};
    for (const auto &l : lancamentos) {
        const QString t = QLatin1String(l.tabela);
        if (temColuna(t, QStringLiteral("cod_conta")))
            continue;
        server.execute(QStringLiteral(
                           "ALTER TABLE `%1` ADD COLUMN `cod_conta` int DEFAULT 1, "
                           "ADD COLUMN `cod_forma` int NOT NULL DEFAULT 1, ADD COLUMN `cod_fundo` int NOT NULL DEFAULT 1, "
                           "ADD COLUMN `estorno_de` int DEFAULT NULL%3, "
                           "ADD KEY `idx_%1_conta` (`cod_conta`), ADD KEY `idx_%1_fundo` (`cod_fundo`), "
                           "ADD KEY `idx_%1_forma` (`cod_forma`), ADD KEY `idx_%1_estorno_de` (`estorno_de`), "
                           "ADD CONSTRAINT `fk_%1_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION, "
                           "ADD CONSTRAINT `fk_%1_forma` FOREIGN KEY (`cod_forma`) REFERENCES `forma_pagamento` (`cod_forma`) ON DELETE NO ACTION ON UPDATE NO ACTION, "
                           "ADD CONSTRAINT `fk_%1_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION, "
                           "ADD CONSTRAINT `fk_%1_estorno` FOREIGN KEY (`estorno_de`) REFERENCES `%1` (`%2`) "
                           "ON DELETE NO ACTION ON UPDATE NO ACTION")
                           .arg(t, QLatin1String(l.chave),
                                t == QLatin1String("despesa")
                                    ? QStringLiteral(", ADD COLUMN `cod_categoria` int DEFAULT NULL, "
                                                     "ADD KEY `idx_despesa_categoria` (`cod_categoria`), "
                                                     "ADD CONSTRAINT `fk_despesa_categoria` FOREIGN KEY (`cod_categoria`) "
                                                     "REFERENCES `categoria` (`cod_categoria`) ON DELETE NO ACTION ON UPDATE NO ACTION")
                                    : QString()));
    }
    // Every entry there was is in the cash box; a new one whose account is
    // not said goes to its method's (the guards fill it).
    for (const auto &l : lancamentos)
        server.execute(QStringLiteral("ALTER TABLE `%1` ALTER COLUMN `cod_conta` SET DEFAULT NULL").arg(QLatin1String(l.tabela)));
    server.execute(QStringLiteral("UPDATE despesa d JOIN categoria c ON c.nome = d.finalidade SET d.cod_categoria = c.cod_categoria "
                                  "WHERE d.cod_categoria IS NULL"));

    // The balance each closed month carried: its receipts less its own (the
    // share it stored is 5 % of those), else the closing row before it.
    if (!temColuna(QStringLiteral("balancetesmensais"), QStringLiteral("saldoAnterior")))
        server.execute(QStringLiteral("ALTER TABLE `balancetesmensais` ADD COLUMN `saldoAnterior` decimal(16,2) DEFAULT NULL"));
    server.execute(QStringLiteral(
        "UPDATE balancetesmensais b SET b.saldoAnterior = ROUND(IF(b.MEAN IS NOT NULL, b.receita - ROUND(b.MEAN / 0.05, 2), "
        "COALESCE((SELECT p.saldo FROM (SELECT dtRef, saldo FROM balancetesmensais) p WHERE p.dtRef < b.dtRef "
        "ORDER BY p.dtRef DESC LIMIT 1), 0)), 2) WHERE b.saldoAnterior IS NULL"));
    criaTabelasDoSchema(server, {QStringLiteral("transferencia"), QStringLiteral("balancete_conta"),
                                 QStringLiteral("balancete_fundo")});
    server.execute(QStringLiteral(
        "INSERT IGNORE INTO balancete_conta (codBalMen, cod_conta, saldo_anterior, receita, despesa, entradas, saidas, saldo) "
        "SELECT codBalMen, 1, saldoAnterior, ROUND(receita, 2) - saldoAnterior, ROUND(despesa, 2), 0, 0, "
        "saldoAnterior + (ROUND(receita, 2) - saldoAnterior) - ROUND(despesa, 2) FROM balancetesmensais"));
    server.execute(QStringLiteral(
        "INSERT IGNORE INTO balancete_fundo (codBalMen, cod_fundo, saldo_anterior, receita, despesa, saldo) "
        "SELECT codBalMen, 1, saldoAnterior, ROUND(receita, 2) - saldoAnterior, ROUND(despesa, 2), "
        "saldoAnterior + (ROUND(receita, 2) - saldoAnterior) - ROUND(despesa, 2) FROM balancetesmensais"));
}

// 9 -> 10: bank statements (their lines, the payers matched before, each
// account's CSV layout), the reasons a month closed unreconciled, and the
// church's Pix.
void toVersion10(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    criaTabelasDoSchema(server, {QStringLiteral("extrato"), QStringLiteral("extrato_linha"),
                                 QStringLiteral("extrato_pagador"), QStringLiteral("extrato_layout"),
                                 QStringLiteral("balancete_ressalva")});
    // The church's Pix (its key, holder and city), for the poster and the receipts.
    server.execute(QStringLiteral("ALTER TABLE `config` ADD COLUMN IF NOT EXISTS `pix_chave` varchar(77) DEFAULT NULL, "
                                  "ADD COLUMN IF NOT EXISTS `pix_titular` varchar(25) DEFAULT NULL, "
                                  "ADD COLUMN IF NOT EXISTS `pix_cidade` varchar(15) DEFAULT NULL"));
}

// 10 -> 11: members brought in from spreadsheets (each import kept, with its
// mapping), the accounted readings of a member's data, and the consents and
// the erasure mark on the register.
void toVersion11(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    criaTabelasDoSchema(server, {QStringLiteral("importacao"), QStringLiteral("acesso_membro")});
    server.execute(QStringLiteral("ALTER TABLE `membros` ADD COLUMN IF NOT EXISTS `consente_foto` tinyint(1) NOT NULL DEFAULT 0, "
                                  "ADD COLUMN IF NOT EXISTS `consente_contato` tinyint(1) NOT NULL DEFAULT 0, "
                                  "ADD COLUMN IF NOT EXISTS `anonimizado` datetime DEFAULT NULL"));
}

// 11 -> 12: the offering count sheets (their lines and the entries they
// became), the year's budget, and whether the dashboard opens after sign-in.
void toVersion12(db::Connection &server, const QString &database)
{
    server.execute(QStringLiteral("USE %1").arg(identifier(database)));
    criaTabelasDoSchema(server, {QStringLiteral("contagem"), QStringLiteral("contagem_item"),
                                 QStringLiteral("contagem_lancamento"), QStringLiteral("orcamento_receita"),
                                 QStringLiteral("orcamento_despesa")});
    server.execute(QStringLiteral("ALTER TABLE `config` ADD COLUMN IF NOT EXISTS `painel` tinyint NOT NULL DEFAULT 1"));
}
} // namespace

QStringList booksProblems(db::Connection &server, const QString &database)
{
    QStringList problems;
    const QString db = identifier(database);
    const db::Result closed = server.query(QStringLiteral("SELECT LAST_DAY(MAX(dtRef)) FROM %1.balancetesmensais").arg(db));
    const QDate fechado = closed.rows.empty() ? QDate() : closed.rows[0][0].toDate();
    const struct
    {
        const char *table, *key;
        QStringList amounts;
    } tables[] = {{"dizimo", "cod_diz", {"receita", "despesa"}},
                  {"ofertas", "cod_oferta", {"receita", "despesa"}},
                  {"despesa", "cod_desp", {"receita", "despesa", "valorUn"}}};
    for (const auto &t : tables) {
        const QString table = QLatin1String(t.table);
        const QString key = QLatin1String(t.key);
        auto list = [&](const QString &where, const QString &columns, const std::function<QString(const db::Row &)> &say) {
            const db::Result r = server.query(QStringLiteral("SELECT %1, data, %2 FROM %3.%4 WHERE %5 ORDER BY %1")
                                                  .arg(key, columns, db, table, where),
                                              {{QStringLiteral("fechado"), fechado}});
            for (const db::Row &row : r.rows)
                problems << QStringLiteral("%1 %2 (%3): %4")
                                .arg(table, row[0].toString(),
                                     row[1].isNull() ? QStringLiteral("sem data") : row[1].toDate().toString(QStringLiteral("dd/MM/yyyy")),
                                     say(row));
        };
        for (const QString &amount : t.amounts)
            list(QStringLiteral("ABS(%1 * 100 - ROUND(%1 * 100)) > 0.001").arg(amount), amount, [&](const db::Row &row) {
                return QStringLiteral("%1 = %2 tem mais de duas casas decimais").arg(amount, row[2].toString());
            });
        list(QStringLiteral("data IS NULL"), QStringLiteral("sit"), [](const db::Row &) { return QStringLiteral("lançamento sem data"); });
        if (fechado.isValid())
            list(QStringLiteral("(data <= :fechado AND NOT sit <=> 'F') OR (data > :fechado AND NOT sit <=> 'A')"),
                 QStringLiteral("sit"), [&](const db::Row &row) {
                     return QStringLiteral("situação \"%1\" em mês %2").arg(row[2].toString(), row[1].toDate() <= fechado
                                                                                                ? QStringLiteral("fechado")
                                                                                                : QStringLiteral("aberto"));
                 });
        else
            list(QStringLiteral("NOT sit <=> 'A'"), QStringLiteral("sit"), [](const db::Row &row) {
                return QStringLiteral("situação \"%1\" sem mês fechado").arg(row[2].toString());
            });
    }
    return problems;
}

int upgradeChurch(db::Connection &server, const Settings &settings, const QString &flag, QStringList *problems)
{
    const QString database = databaseOf(settings, flag);
    const db::Result exists = server.query(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1").arg(server.literal(database)));
    if (exists.rows.empty() || exists.rows.front().front().toInt() == 0)
        throw db::DbError(QStringLiteral("O banco de dados %1 não existe.").arg(database));
    const int from = upgradeDatabase(server, database, problems);
    // The program's rights, table by table, on what this version has.
    grantChurch(server, settings, flag);
    return from;
}

int upgradeDatabase(db::Connection &server, const QString &database, QStringList *problems)
{
    const int from = schemaVersion(server, database);
    if (from > currentSchemaVersion)
        throw db::DbError(QStringLiteral("%1 está na versão %2, mais nova que a deste programa (%3).")
                              .arg(database)
                              .arg(from)
                              .arg(currentSchemaVersion));
    using Step = void (*)(db::Connection &, const QString &);
    // steps[v] brings v-1 to v
    static const Step steps[] = {nullptr, nullptr, &toVersion2, &toVersion3, &toVersion4, &toVersion5, &toVersion6,
                                 &toVersion7, &toVersion8, &toVersion9, &toVersion10, &toVersion11,
                                 &toVersion12};
    for (int v = from + 1; v <= currentSchemaVersion; ++v) {
        steps[v](server, database);
        setVersion(server, database, v);
    }
    // An upgraded church's guards are this version's, made by this account
    // (they run with their maker's rights).
    if (from < currentSchemaVersion)
        remakeGuards(server, database);
    if (problems)
        *problems = booksProblems(server, database);
    return from;
}

namespace {

// The first column of a statement's rows, for one database (:banco).
QStringList namesIn(db::Connection &conn, const char *sql, const QString &database)
{
    QStringList names;
    for (const db::Row &row : conn.query(QString::fromLatin1(sql), {{QStringLiteral("banco"), database}}).rows)
        names << row.front().toString();
    return names;
}

QStringList tablesOf(db::Connection &conn, const QString &database)
{
    return namesIn(conn, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = :banco "
                         "AND TABLE_TYPE = 'BASE TABLE'",
                   database);
}

} // namespace

QStringList schemaTables()
{
    static const QRegularExpression table(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+`?(\\w+)`?"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (QString statement : scriptStatements(QStringLiteral("schema.sql"))) {
        statement.remove(leadingComments());
        if (const QRegularExpressionMatch m = table.match(statement); m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

QStringList churchFlags(db::Connection &server, const Settings &settings)
{
    const QString pattern = likeEscaped(settings.server.prefix);
    // Church databases only: those that hold the member register.
    const db::Result r = server.query(QStringLiteral("SELECT TABLE_SCHEMA FROM information_schema.TABLES "
                                                     "WHERE TABLE_SCHEMA LIKE %1 AND TABLE_NAME = 'membros' "
                                                     "ORDER BY TABLE_SCHEMA")
                                          .arg(server.literal(pattern + QLatin1Char('%'))));
    QStringList flags;
    for (const db::Row &row : r.rows) {
        const QString flag = row.front().toString().mid(settings.server.prefix.size());
        if (validFlag(flag))
            flags << flag;
    }
    return flags;
}

} // namespace churchdb

namespace churchdb {

namespace {

// 'user'@'host', quoted by the server's rules.
QString accountName(db::Connection &connection, const QString &user, const QString &host)
{
    return connection.literal(user) + QLatin1Char('@') + connection.literal(host);
}

QString randomPassword()
{
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 24; ++i)
        password += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return password;
}

// Every right of an account taken away; false when there is no such account.
// An account of ours that opens without any password (an earlier version's
// GRANT made such accounts where none was yet) is dropped instead, where the
// administration account may read the accounts (SELECT on mysql).
bool revokeAll(db::Connection &admin, const QString &who)
{
    try {
        const db::Result grants = admin.query(QStringLiteral("SHOW GRANTS FOR %1").arg(who));
        const QString usage = grants.rows.empty() ? QString() : grants.rows.front().front().toString();
        if (usage.startsWith(QLatin1String("GRANT USAGE ON *.*")) && !usage.contains(QLatin1String(" IDENTIFIED "))) {
            admin.execute(QStringLiteral("DROP USER %1").arg(who));
            return false;
        }
    } catch (const db::DbError &e) {
        if (e.code() == 1141) // ER_NONEXISTING_GRANT: no such account on this host
            return false;
        if (e.code() != 1044 && e.code() != 1142) // an administrator who may not read other accounts' grants
            throw;
    }
    try {
        admin.execute(QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM %1").arg(who));
    } catch (const db::DbError &e) {
        if (e.code() == 1269) // ER_REVOKE_GRANTS: no such account on this host
            return false;
        throw;
    }
    return true;
}

// The program's rights on one church database, as GRANT statements for
// `who`, for the tables and routines the database has: every row of its
// tables but the audit trail, the books row, the sessions and the password
// column (the triggers and the sign-in routines write those, with their
// maker's rights), and only the routines the program calls.
QStringList programGrants(db::Connection &admin, const QString &database, const QString &who)
{
    static const QStringList readOnly = {QStringLiteral("auditoria"), QStringLiteral("livro_caixa"),
                                         QStringLiteral("versao_schema")};
    // Records of what was done: written once, never changed.
    static const QStringList insertOnly = {QStringLiteral("importacao"), QStringLiteral("acesso_membro"),
                                           QStringLiteral("contagem_lancamento")};
    static const QString usersColumns = QStringLiteral("`cod_user`, `login`, `perfil`, `primeiroAcesso`, `dtLogin`, `dtLogout`, `cod_mem`");
    QStringList out;
    const QString db = identifier(database);
    for (const QString &table : tablesOf(admin, database)) {
        const QString on = QStringLiteral("%1.%2").arg(db, identifier(table));
        if (table == QLatin1String("sessao") || table == QLatin1String("restauro") || table.contains(QLatin1String("__")))
            continue;
        if (table == QLatin1String("users"))
            out << QStringLiteral("GRANT SELECT (%1), INSERT (%1), UPDATE (%1), DELETE ON %2 TO %3").arg(usersColumns, on, who);
        else if (table == QLatin1String("repasse")) { // the settlement mark is headquarters' alone
            QStringList columns;
            for (const QString &column : namesIn(admin, "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                                        "TABLE_SCHEMA = :banco AND TABLE_NAME = 'repasse'",
                                                 database))
                if (column != QLatin1String("baixa"))
                    columns << identifier(column);
            out << QStringLiteral("GRANT SELECT, DELETE, INSERT (%1), UPDATE (%1) ON %2 TO %3")
                       .arg(columns.join(QStringLiteral(", ")), on, who);
        }
        else if (readOnly.contains(table))
            out << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(on, who);
        else if (insertOnly.contains(table))
            out << QStringLiteral("GRANT SELECT, INSERT ON %1 TO %2").arg(on, who);
        else
            out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(on, who);
    }
    const db::Result routines = admin.query(QStringLiteral("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES "
                                                           "WHERE ROUTINE_SCHEMA = :banco"),
                                            {{QStringLiteral("banco"), database}});
    for (const db::Row &row : routines.rows)
        if (programRoutines().contains(row[0].toString()))
            out << QStringLiteral("GRANT EXECUTE ON %1 %2.%3 TO %4")
                       .arg(row[1].toString(), db, identifier(row[0].toString()), who);
    return out;
}

// The longest a statement of the program's accounts may run (the longest
// report of a large church takes a few seconds).
constexpr int maxStatementSeconds = 300;

// An account brought to exactly the statements `grants` gives for it, on
// every host of [admin] hosts where it exists; `said` is the line that
// reports it, for each host.
QStringList limitTo(db::Connection &admin, const Settings &settings, const QString &user,
                    const std::function<QStringList(const QString &who)> &grants, const QString &said)
{
    QStringList set;
    for (const QString &host : settings.admin.hosts) {
        const QString who = accountName(admin, user, host);
        if (!revokeAll(admin, who))
            continue;
        for (const QString &grant : grants(who))
            admin.execute(grant);
        set << QStringLiteral("%1@%2: %3").arg(user, host, said);
    }
    return set;
}

// Exactly the program's rights on the given churches. No statement of the
// program's runs for long: one that holds the books row (every money write
// waits for it) is ended by the server.
QStringList limitAccount(db::Connection &admin, const Settings &settings, const QString &user, const QStringList &databases)
{
    return limitTo(
        admin, settings, user,
        [&](const QString &who) {
            QStringList out;
            for (const QString &database : databases)
                out << programGrants(admin, database, who);
            return out << QStringLiteral("ALTER USER %1 WITH MAX_STATEMENT_TIME %2").arg(who).arg(maxStatementSeconds);
        },
        QStringLiteral("agora só os direitos do programa em %1").arg(databases.join(QStringLiteral(", "))));
}

// Headquarters' rights on one church: reading what its summary and a church's
// detail show (the closing rows, the transfers and their years, the church's
// name), and the settlement mark of the transfers. Not the members, the
// accounts or the pastoral notes.
QStringList hqGrants(db::Connection &admin, const QString &database, const QString &who)
{
    static const QStringList reads = {QStringLiteral("balancetesmensais"), QStringLiteral("repasse"), QStringLiteral("anoref"),
                                      QStringLiteral("config"), QStringLiteral("versao_schema")};
    QStringList out;
    const QStringList tables = tablesOf(admin, database);
    for (const QString &table : reads)
        if (tables.contains(table))
            out << QStringLiteral("GRANT SELECT ON %1.%2 TO %3").arg(identifier(database), identifier(table), who);
    if (tables.contains(QLatin1String("repasse")))
        out << QStringLiteral("GRANT UPDATE (`baixa`) ON %1.`repasse` TO %2").arg(identifier(database), who);
    return out;
}

// Headquarters' rights, on every host where its account exists, on every church.
QStringList limitHqAccount(db::Connection &admin, const Settings &settings, const QString &user, const QStringList &flags)
{
    return limitTo(
        admin, settings, user,
        [&](const QString &who) {
            QStringList out;
            for (const QString &flag : flags)
                out << hqGrants(admin, settings.churchDatabase(flag), who);
            return out;
        },
        QStringLiteral("agora só lê fechamentos, repasses e dados da igreja, e dá baixa em repasses, em %1 igreja(s)")
            .arg(flags.size()));
}


// A database name as a database-level GRANT reads it: its wildcards taken literally.
QString grantPattern(const QString &database)
{
    QString escaped = database;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
    return identifier(escaped);
}

// A backup account's rights on one church: reading it for the dump tool
// (rows, table locks, views), and, for a church's own account, its restore
// copy (nothing else) and the church's routine that puts a checked copy in
// place. No trigger, routine or write right on the church itself.
QStringList backupGrants(db::Connection &admin, const QString &database, const QString &who, bool restore)
{
    QStringList out = {QStringLiteral("GRANT SELECT, LOCK TABLES, SHOW VIEW ON %1.* TO %2").arg(grantPattern(database), who)};
    if (!restore)
        return out;
    out << QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2").arg(grantPattern(restoreCopy(database)), who);
    const db::Result routine = admin.query(QStringLiteral("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                                                          ":banco AND ROUTINE_NAME = 'restaurar'"),
                                           {{QStringLiteral("banco"), database}});
    if (routine.rows.front().front().toInt() > 0)
        out << QStringLiteral("GRANT EXECUTE ON PROCEDURE %1.`restaurar` TO %2").arg(identifier(database), who);
    return out;
}

// A backup account brought to exactly its rights: read-only on `databases`,
// and the restore rights on `restoreOn` when given.
QStringList limitBackupAccount(db::Connection &admin, const Settings &settings, const QString &user,
                               const QStringList &databases, const QString &restoreOn)
{
    return limitTo(
        admin, settings, user,
        [&](const QString &who) {
            QStringList out;
            for (const QString &database : databases)
                out << backupGrants(admin, database, who, database == restoreOn);
            return out;
        },
        restoreOn.isEmpty() ? QStringLiteral("agora só lê, para o backup, %1 igreja(s)").arg(databases.size())
                            : QStringLiteral("agora só faz o backup de %1 e restaura na sua cópia").arg(restoreOn));
}

ChurchAccount makeAccount(db::Connection &admin, const Settings &settings, const QString &user)
{
    const ChurchAccount account{user, randomPassword()};
    for (const QString &host : settings.admin.hosts) {
        const QString who = accountName(admin, account.user, host);
        admin.execute(QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY %2").arg(who, admin.literal(account.password)));
        admin.execute(QStringLiteral("ALTER USER %1 IDENTIFIED BY %2").arg(who, admin.literal(account.password)));
    }
    return account;
}

} // namespace

QString restoreCopy(const QString &database)
{
    return QStringLiteral("restauro__") + database;
}

QString backupAccountName(const Settings &settings, const QString &flag)
{
    return settings.churchDatabase(flag) + QStringLiteral("-backup");
}

ChurchAccount backupAccount(db::Connection &admin, const Settings &settings, const QString &flag, bool temporary)
{
    const QString database = databaseOf(settings, flag);
    if (tablesOf(admin, database).isEmpty())
        throw db::DbError(QStringLiteral("O banco de dados %1 não existe.").arg(database));
    const QString user = temporary ? database + QStringLiteral("-restauro") : backupAccountName(settings, flag);
    const ChurchAccount account = makeAccount(admin, settings, user);
    limitBackupAccount(admin, settings, account.user, {database}, database);
    return account;
}

void dropAccount(db::Connection &admin, const Settings &settings, const QString &user)
{
    for (const QString &host : settings.admin.hosts)
        admin.execute(QStringLiteral("DROP USER IF EXISTS %1").arg(accountName(admin, user, host)));
}

void prepareRestore(db::Connection &admin, const Settings &settings, const QString &flag)
{
    const QString database = databaseOf(settings, flag);
    admin.execute(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                      .arg(identifier(database)));
    if (tablesOf(admin, database).isEmpty()) {
        // A church that is not there yet: this version's tables and guards, its rows the dump's.
        const QStringList statements = scriptStatements(QStringLiteral("schema.sql"));
        admin.execute(QStringLiteral("USE %1").arg(identifier(database)));
        for (const QString &statement : statements)
            admin.execute(statement);
    } else if (schemaVersion(admin, database) < currentSchemaVersion) {
        upgradeDatabase(admin, database);
    }
    grantChurch(admin, settings, flag);
}

QString hqAccountName(const Settings &settings)
{
    return settings.server.prefix + QStringLiteral("sede_geral");
}

ChurchAccount hqAccount(db::Connection &admin, const Settings &settings)
{
    const ChurchAccount account = makeAccount(admin, settings, hqAccountName(settings));
    limitHqAccount(admin, settings, account.user, churchFlags(admin, settings));
    return account;
}

QStringList programRights()
{
    return {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
}

QStringList programRoutines()
{
    return {QStringLiteral("reset_autoInc"), QStringLiteral("setLcTimeNames"), QStringLiteral("livro_trava"),
            QStringLiteral("login_da_sessao"), QStringLiteral("usuario_sal"), QStringLiteral("entrar"),
            QStringLiteral("sessao_retomar"), QStringLiteral("sessao_sair"), QStringLiteral("definir_senha"),
            QStringLiteral("trocar_senha")};
}

void grantChurch(db::Connection &admin, const Settings &settings, const QString &flag)
{
    const QString database = databaseOf(settings, flag);
    QStringList users;
    if (!settings.server.user.isEmpty())
        users << settings.server.user;
    users << database; // its own account, where it was made
    auto each = [&](const QString &user, const std::function<QStringList(const QString &who)> &grants) {
        for (const QString &host : settings.admin.hosts) {
            try {
                for (const QString &grant : grants(accountName(admin, user, host)))
                    admin.execute(grant);
            } catch (const db::DbError &e) {
                if (e.code() != 1133) // no such account on this host
                    throw;
            }
        }
    };
    for (const QString &user : users)
        each(user, [&](const QString &who) { return programGrants(admin, database, who); });
    // Headquarters, where its account was made, reads the new church too.
    each(hqAccountName(settings), [&](const QString &who) { return hqGrants(admin, database, who); });
    // The installation's backup account reads it; the church's own dumps it and restores into its copy.
    if (!settings.backup.user.isEmpty())
        each(settings.backup.user, [&](const QString &who) { return backupGrants(admin, database, who, false); });
    each(backupAccountName(settings, flag), [&](const QString &who) { return backupGrants(admin, database, who, true); });
}

namespace {

// The account's own rights on a database (:banco). The views show an
// ordinary account only its own rights; an account that may see others' is
// narrowed to its own by name.
const char *const ownRights =
    "SELECT DISTINCT PRIVILEGE_TYPE FROM ("
    "SELECT GRANTEE, PRIVILEGE_TYPE FROM information_schema.USER_PRIVILEGES "
    "UNION ALL SELECT GRANTEE, PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES "
    "WHERE BINARY :banco LIKE TABLE_SCHEMA "
    "UNION ALL SELECT GRANTEE, PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES "
    "WHERE BINARY TABLE_SCHEMA = BINARY :banco AND TABLE_NAME = 'dizimo') g, "
    "(SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', -1) AS host, CURRENT_USER() AS eu) c "
    "WHERE GRANTEE = CONCAT('''', LEFT(c.eu, CHAR_LENGTH(c.eu) - CHAR_LENGTH(c.host) - 1), '''@''', c.host, '''')";

// Where the session's own account reaches: its rights on the whole server
// (but USAGE), its database-level grants (patterns) and the databases of its
// table- and column-level ones. ("/" never appears in a database name.)
#define OWN_GRANTEE \
    "(SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', -1) AS host, CURRENT_USER() AS eu) c WHERE " \
    "GRANTEE = CONCAT('''', LEFT(c.eu, CHAR_LENGTH(c.eu) - CHAR_LENGTH(c.host) - 1), '''@''', c.host, '''')"
const char *const ownReach =
    "(SELECT GROUP_CONCAT(PRIVILEGE_TYPE SEPARATOR ',') FROM information_schema.USER_PRIVILEGES, " OWN_GRANTEE
    " AND PRIVILEGE_TYPE <> 'USAGE'), "
    "(SELECT GROUP_CONCAT(DISTINCT TABLE_SCHEMA SEPARATOR '/') FROM information_schema.SCHEMA_PRIVILEGES, " OWN_GRANTEE "), "
    "(SELECT GROUP_CONCAT(DISTINCT TABLE_SCHEMA SEPARATOR '/') FROM (SELECT GRANTEE, TABLE_SCHEMA FROM "
    "information_schema.TABLE_PRIVILEGES UNION ALL SELECT GRANTEE, TABLE_SCHEMA FROM information_schema.COLUMN_PRIVILEGES) t, "
    OWN_GRANTEE ")";
#undef OWN_GRANTEE

// The part of a database-level grant's pattern before its first wildcard,
// and whether one follows.
std::pair<QString, bool> literalStart(const QString &pattern)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            out += pattern.at(++i);
            continue;
        }
        if (c == u'_' || c == u'%')
            return {out, true};
        out += c;
    }
    return {out, false};
}

QStringList missingOf(const QStringList &has)
{
    if (has.contains(QLatin1String("ALL PRIVILEGES")))
        return {};
    QStringList missing;
    for (const QString &right : programRights())
        if (!has.contains(right))
            missing << right;
    return missing;
}

} // namespace

QStringList missingRights(db::Connection &connection, const QString &database)
{
    const db::Result r = connection.query(QString::fromLatin1(ownRights), {{QStringLiteral("banco"), database}});
    QStringList has;
    for (const db::Row &row : r.rows)
        has << row.front().toString().toUpper();
    return missingOf(has);
}

Reach reachOf(const SignInCheck &check, const Settings &settings, const QString &flag)
{
    Reach reach;
    const QString prefix = settings.server.prefix;
    const QString own = settings.churchDatabase(flag);
    QStringList beyond, others;
    if (!check.global.isEmpty())
        beyond << QStringLiteral("todo o servidor (%1)").arg(check.global.join(QStringLiteral(", ")));
    for (const QString &pattern : check.patterns) {
        const auto [literal, wild] = literalStart(pattern);
        if (!literal.startsWith(prefix))
            beyond << pattern;
        else if (wild || literal != own)
            others << pattern;
    }
    for (const QString &database : check.databases) {
        if (!database.startsWith(prefix))
            beyond << database;
        else if (database != own)
            others << database;
    }
    if (!beyond.isEmpty())
        reach.refuse = QStringLiteral("A conta de banco de dados deste arquivo de configurações tem direitos além das igrejas "
                                      "de %1: %2. O programa não a usa.\rPeça ao administrador que ajuste os direitos com:\r"
                                      "ovelio-admin grants")
                           .arg(prefix, beyond.join(QStringLiteral(", ")));
    if (!others.isEmpty() && settings.churchAccounts.contains(flag))
        reach.warn = QStringLiteral("A conta desta igreja ([igreja.%1]) alcança também %2: com este arquivo de configurações "
                                    "em mãos, alguém chega a outras igrejas. Peça ao administrador: ovelio-admin grants.")
                         .arg(flag, others.join(QStringLiteral(", ")));
    // A church's workstation holds that church's accounts only.
    if (!settings.churchAccounts.isEmpty()) {
        QStringList sections;
        if (!settings.server.user.isEmpty())
            sections << QStringLiteral("[server] (a conta de todas as igrejas)");
        if (!settings.backup.user.isEmpty())
            sections << QStringLiteral("[backup] (lê todas as igrejas)");
        if (!settings.sede.user.isEmpty())
            sections << QStringLiteral("[sede] (a conta da sede)");
        if (!settings.admin.user.isEmpty())
            sections << QStringLiteral("[admin] (a conta de administração)");
        for (const QString &other : settings.churchAccounts.keys() + settings.backupAccounts.keys()) {
            const QString deOutra = QStringLiteral("as contas da igreja %1").arg(other);
            if (other != flag && !sections.contains(deOutra))
                sections << deOutra;
        }
        if (!sections.isEmpty()) {
            if (!reach.warn.isEmpty())
                reach.warn += QLatin1Char('\r');
            reach.warn += QStringLiteral("O arquivo de configurações desta estação (%1), de uma igreja, guarda também %2: "
                                         "quem o tiver em mãos chega a outras igrejas. Deixe nele só [igreja.%3] e "
                                         "[backup.%3].")
                              .arg(settings.file, sections.join(QStringLiteral(", ")), flag);
        }
    }
    return reach;
}

SignInCheck signInCheck(db::Connection &connection, const QString &database, const QString &login)
{
    SignInCheck check;
    try {
        // The account's salt read in the same statement: the key can be
        // derived before the next one (a round trip less for a far office).
        const QString sal = login.isEmpty() ? QString() : QStringLiteral(", usuario_sal(:login)");
        db::Params params = {{QStringLiteral("banco"), database}};
        if (!login.isEmpty())
            params.insert(QStringLiteral("login"), login);
        const db::Result r = connection.query(
            QStringLiteral("SELECT (SELECT MAX(versao) FROM versao_schema), "
                           "(SELECT GROUP_CONCAT(PRIVILEGE_TYPE SEPARATOR ',') FROM (%1) d), %2%3")
                .arg(QLatin1String(ownRights), QLatin1String(ownReach), sal),
            params);
        const db::Row &row = r.rows.front();
        check.version = row[0].isNull() ? 1 : row[0].toInt();
        check.missing = missingOf(row[1].toString().toUpper().split(u',', Qt::SkipEmptyParts));
        check.global = row[2].toString().split(u',', Qt::SkipEmptyParts);
        check.patterns = row[3].toString().split(u'/', Qt::SkipEmptyParts);
        check.databases = row[4].toString().split(u'/', Qt::SkipEmptyParts);
        if (!login.isEmpty())
            check.salt = row[5].toString();
    } catch (const db::DbError &e) {
        // The salt's read failed (a church older than its sign-in routines,
        // or a broken one): the check alone; the sign-in reads the salt, or says why not.
        if (!login.isEmpty())
            return signInCheck(connection, database);
        if (e.code() != 1146) // a database of the first version has no version table
            throw;
        check.version = 1;
        check.missing = missingRights(connection, database);
    }
    return check;
}

QStringList remakeGuards(db::Connection &admin, const QString &database)
{
    static const QRegularExpression routine(QStringLiteral("^\\s*CREATE\\s+(TRIGGER|PROCEDURE|FUNCTION)\\s+`?(\\w+)`?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList statements = scriptStatements(QStringLiteral("schema.sql"));
    QHash<QString, QString> makers;
    for (const QString &sql : {QStringLiteral("SELECT TRIGGER_NAME, DEFINER FROM information_schema.TRIGGERS "
                                              "WHERE TRIGGER_SCHEMA = :banco"),
                               QStringLiteral("SELECT ROUTINE_NAME, DEFINER FROM information_schema.ROUTINES "
                                              "WHERE ROUTINE_SCHEMA = :banco")})
        for (const db::Row &row : admin.query(sql, {{QStringLiteral("banco"), database}}).rows)
            makers.insert(row[0].toString(), row[1].toString());
    const QString me = admin.query(QStringLiteral("SELECT CURRENT_USER()")).rows.front().front().toString();

    admin.execute(QStringLiteral("USE %1").arg(identifier(database)));
    QStringList changed;
    int guards = 0;
    for (QString statement : statements) {
        statement.remove(leadingComments());
        const QRegularExpressionMatch m = routine.match(statement);
        if (!m.hasMatch())
            continue;
        statement.insert(statement.indexOf(QLatin1String("CREATE"), 0, Qt::CaseInsensitive) + 6, QLatin1String(" OR REPLACE"));
        admin.execute(statement);
        ++guards;
        const QString before = makers.value(m.captured(2));
        if (before != me) {
            const bool trigger = m.captured(1).compare(QLatin1String("TRIGGER"), Qt::CaseInsensitive) == 0;
            QString what = trigger ? QStringLiteral("gatilho ") : QStringLiteral("rotina ");
            if (before.isEmpty())
                what += trigger ? QStringLiteral("criado") : QStringLiteral("criada");
            else
                what += (trigger ? QStringLiteral("refeito") : QStringLiteral("refeita")) + QStringLiteral(" (era de %1)").arg(before);
            changed << QStringLiteral("%1.%2: %3").arg(database, m.captured(2), what);
        }
    }
    if (guards == 0)
        throw db::DbError(QStringLiteral("schema.sql não define os gatilhos do livro de caixa."));
    return changed;
}

ChurchAccount churchAccount(db::Connection &admin, const Settings &settings, const QString &flag)
{
    const QString database = databaseOf(settings, flag);
    const db::Result exists = admin.query(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :banco"),
        {{QStringLiteral("banco"), database}});
    if (exists.rows.empty() || exists.rows.front().front().toInt() == 0)
        throw db::DbError(QStringLiteral("O banco de dados %1 não existe.").arg(database));
    const ChurchAccount account = makeAccount(admin, settings, database);
    limitAccount(admin, settings, account.user, {database});
    return account;
}

QStringList applyGrants(db::Connection &admin, const Settings &settings)
{
    if (settings.admin.user.isEmpty() || settings.admin.user == settings.server.user)
        throw db::DbError(QStringLiteral("Os direitos se ajustam com a conta de administração: informe-a na seção [admin] "
                                         "(user, password), diferente da conta de [server]."));
    // The server's own accounts are never narrowed by a typo in the settings.
    for (const char *own : {"root", "mariadb.sys", "mysql"})
        if (settings.server.user == QLatin1String(own))
            throw db::DbError(QStringLiteral("A conta de [server] é \"%1\", uma conta do próprio servidor: use uma conta só "
                                             "do programa (veja \"Servidor\" no README).").arg(settings.server.user));
    QStringList changed;
    const QStringList flags = churchFlags(admin, settings);
    // The guards first: they run with their maker's rights, which the
    // program's account is about to lose.
    for (const QString &flag : flags) {
        const QString database = settings.churchDatabase(flag);
        const int version = schemaVersion(admin, database);
        if (version == currentSchemaVersion)
            changed << remakeGuards(admin, database);
        else if (version < currentSchemaVersion) // its guards are its version's; the upgrade makes this version's
            changed << QStringLiteral("%1: versão %2 do banco; os gatilhos serão refeitos por ovelio-admin upgrade-church %3")
                           .arg(database)
                           .arg(version)
                           .arg(flag);
        else
            changed << QStringLiteral("%1: versão %2 do banco, mais nova que a deste programa: gatilhos não refeitos")
                           .arg(database)
                           .arg(version);
    }
    QStringList databases;
    for (const QString &flag : flags)
        databases << settings.churchDatabase(flag);
    if (!settings.server.user.isEmpty())
        changed << limitAccount(admin, settings, settings.server.user, databases);
    for (const QString &database : databases)
        changed << limitAccount(admin, settings, database, {database});
    changed << limitHqAccount(admin, settings, hqAccountName(settings), flags);
    if (!settings.backup.user.isEmpty())
        changed << limitBackupAccount(admin, settings, settings.backup.user, databases, {});
    for (const QString &flag : flags)
        changed << limitBackupAccount(admin, settings, backupAccountName(settings, flag), {settings.churchDatabase(flag)},
                                      settings.churchDatabase(flag));
    return changed;
}

AuditCheck verifyAudit(db::Connection &connection, const QString &database)
{
    // The hash worked out here, by the server's own functions in this
    // statement: nothing of the church's (its routines) is trusted for it.
    const QString db = identifier(database);
    const db::Row r = connection
                          .query(QStringLiteral(
                                     "SELECT COUNT(*), SUM(hash IS NULL AND cod_aud < primeiro), "
                                     "MIN(IF(cod_aud >= primeiro AND NOT (hash <=> calculado), cod_aud, NULL)), "
                                     "(SELECT hash FROM %1.auditoria ORDER BY cod_aud DESC LIMIT 1), "
                                     "(SELECT ultimo_hash FROM %1.livro_caixa WHERE cod_livro = 1) "
                                     "FROM (SELECT cod_aud, hash, SHA2(JSON_ARRAY(LAG(hash) OVER (ORDER BY cod_aud), "
                                     "DATE_FORMAT(quando, '%Y-%m-%d %H:%i:%s.%f'), login, conta, tabela, CAST(chave AS CHAR), operacao, antes, "
                                     "depois), 256) AS calculado, "
                                     "COALESCE((SELECT MIN(cod_aud) FROM %1.auditoria WHERE hash IS NOT NULL), ~0 >> 1) AS primeiro "
                                     "FROM %1.auditoria) t")
                                     .arg(db))
                          .rows.front();
    AuditCheck check;
    check.rows = r[0].toLongLong();
    check.unchained = r[1].toLongLong();
    check.firstBroken = r[2].isNull() ? -1 : r[2].toLongLong();
    const QString last = r[3].toString();
    const QString head = r[4].toString();
    if (check.firstBroken > 0) {
        check.intact = false;
        check.message = QStringLiteral("trilha rompida: a linha %1 da auditoria não confere com o seu conteúdo ou com a "
                                       "linha anterior (alterada, incluída ou com linha apagada antes dela)")
                            .arg(check.firstBroken);
    } else if (last != head) {
        check.firstBroken = 0;
        check.intact = false;
        check.message = QStringLiteral("trilha rompida no fim: a última linha da auditoria não é a que o livro de caixa "
                                       "registrou (linhas apagadas ou incluídas no fim)");
    } else {
        check.firstBroken = 0;
        check.message = QStringLiteral("trilha íntegra (%1 linhas").arg(check.rows);
        if (check.unchained > 0)
            check.message += QStringLiteral(", das quais %1 anteriores ao encadeamento").arg(check.unchained);
        check.message += QLatin1Char(')');
    }
    return check;
}

} // namespace churchdb
