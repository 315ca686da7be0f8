#pragma once
// The window's own arguments, as QApplication leaves them once it has taken its options.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/language.h"

namespace vx {

struct StartArguments {
    QString file;                         // made absolute; empty for none
    std::optional<std::string> language;  // --lang's value as given
    QString error;                        // a line for standard error when the arguments cannot be taken
};

// The program's name, then at most one file and "--lang NAME" (or "--lang=NAME"); anything else
// starting with "-" is an option Qt did not take. A relative name is taken from `currentFolder`, for it may
// go to a copy running elsewhere.
StartArguments ReadStartArguments(const QStringList& arguments, const QString& currentFolder);

// The window's language: --lang, else the variable, as vexolan-cli chooses; else the one chosen in
// the window's menu before (`remembered`: "en", "zh", or anything else for none); else Chinese.
// nullopt with the usage error in `error` for a bad option or variable.
std::optional<Language> WindowLanguage(const StartArguments& start, const char* variable,
                                       const std::string& remembered, std::string& error);

}  // namespace vx
