/*
 * Finds a report template. Only the file name of the given path is kept, with backslashes read as
 * separators. The configured reports folder is searched first. If none is set, the installed share
 * folder beside the executable is used when it exists, and otherwise the source tree's folder.
 * report::resolvePath settles the final path.
 */
#include "app/profu/profu.h"
#include "app/settings.h"
#include "report/report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace profu {

QString caminhoRelatorio(const QString &arquivo)
{
    QString name = arquivo;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    QString folder = appSettings().paths.reports;
    if (folder.isEmpty()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ovelio/report");
        folder = QFileInfo::exists(installed) ? installed : QStringLiteral(OVELIO_SOURCE_REPORTS_DIR);
    }
    return report::resolvePath(QDir(folder).filePath(name));
}

} // namespace profu
