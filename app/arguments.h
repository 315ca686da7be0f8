#pragma once
// The window's own arguments, as QApplication leaves them once it has taken its options.
#include <QString>
#include <QStringList>

namespace vx {

struct StartArguments {
    QString file;   // made absolute; empty for none
    QString error;  // a line for standard error when the arguments cannot be taken
};

// The program's name, then at most one file; anything starting with "-" is an option Qt did not
// take. A relative name is taken from `currentFolder`, for it may go to a copy running elsewhere.
StartArguments ReadStartArguments(const QStringList& arguments, const QString& currentFolder);

}  // namespace vx
