#include "app/arguments.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

StartArguments ReadStartArguments(const QStringList& arguments, const QString& currentFolder) {
    StartArguments start;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) {
            start.error = QStringLiteral("vexolan: unknown option %1").arg(argument);
        } else if (!start.file.isEmpty()) {
            start.error = QStringLiteral("vexolan: one file at most (%1)").arg(argument);
        } else {
            start.file = QFileInfo(QDir(currentFolder), argument).absoluteFilePath();
            continue;
        }
        start.file.clear();
        return start;
    }
    return start;
}

}  // namespace vx
