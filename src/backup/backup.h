#pragma once

#include "app/settings.h"

#include <QString>
#include <functional>

// Copies of a church database: a dump made by the server's own dump tool, and
// its loading back. The tools run without a shell; the account's password
// reaches them through a private option file, never on a command line or in
// the environment. The program and ovelio-admin share this code.
namespace backup {

struct Resultado
{
    bool ok = false;
    QString arquivo;  // the dump written, or the file loaded
    QString mensagem; // what to tell: success, or the failure with the tool's own words
};

// done bytes of total (0 when unknown), as the tool goes.
using Progresso = std::function<void(qint64 done, qint64 total)>;

// The folder of the dumps (and of the tools, when there): [paths] backup, else
// the user's data folder; created when missing.
QString pasta(const Settings &settings);
// The tool: in the backup folder first, then on PATH. Empty when it is nowhere.
QString ferramenta(const Settings &settings, const QStringList &nomes);
// "Atenção o aplicativo auxiliar <tool> não se encontra no diretório!..."
QString semFerramenta(const QString &ferramenta);

// Dumps the database into a new file "ovl_YYYY-mm-dd_hhnnss.sql" of the
// backup folder (a suffix when that name exists), mode 0600, written under a
// temporary name and renamed only when the tool succeeded.
Resultado fazBackup(const Settings &settings, const QString &database, const Progresso &progresso = {});

// Why the file cannot be loaded into that database (empty when it can): not a
// dump of a church database, or it names another database.
QString motivoParaRecusar(const QString &arquivo, const QString &database, const Settings &settings);
// Why this workstation cannot restore `database` (it lacks that church's own
// backup account, [backup.FLAG]); empty when it can.
QString semContaDeRestauro(const Settings &settings, const QString &database);
// The database a dump was made of, from its header ("-- Host: …    Database: x");
// empty when it does not say.
QString bancoDoDump(const QString &arquivo);
// Loads the file into that database only (it must exist). The church's audit
// trail stays, and gains a row for the restore: who asked (`quem`, as the
// workstation says), the file's SHA-256, every table's rows before and after.
// A dump whose closed months do not add up to their closing rows, or whose
// audit trail's chain breaks, is refused.
Resultado restaura(const Settings &settings, const QString &database, const QString &arquivo,
                   const Progresso &progresso = {}, const QString &quem = {});

} // namespace backup
