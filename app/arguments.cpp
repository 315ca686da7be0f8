/*
 * Reads the start arguments into a language, a file and an error, then settles the window's
 * language from them, an environment value or the remembered one.
 */
#include "app/arguments.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

StartArguments ReadStartArguments(const QStringList& arguments, const QString& currentFolder) {
    StartArguments start;
    const QStringList given = arguments.mid(1);
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString& argument = given[i];
        // The next argument is taken as the value even if it begins with a dash; a later language
        // option replaces an earlier one.
        if (argument == QLatin1String("--lang") && i + 1 < given.size()) {
            start.language = given[++i].toStdString();
            continue;
        }
        if (argument.startsWith(QLatin1String("--lang="))) {
            start.language = argument.mid(7).toStdString();
            continue;
        }
        // Reached only when the option comes last and so has no value.
        if (argument == QLatin1String("--lang")) {
            start.error = QStringLiteral("vexolan: --lang takes %1").arg(QLatin1String(kLanguageValues));
        } else if (argument.startsWith(QLatin1Char('-'))) {
            start.error = QStringLiteral("vexolan: unknown option %1").arg(argument);
        } else if (!start.file.isEmpty()) {
            start.error = QStringLiteral("vexolan: one file at most (%1)").arg(argument);
        } else {
            start.file = QFileInfo(QDir(currentFolder), argument).absoluteFilePath();
            continue;
        }
        // The first error ends the reading and drops a file already accepted, while a language
        // read before it stays.
        start.file.clear();
        return start;
    }
    return start;
}

std::optional<Language> WindowLanguage(const StartArguments& start, const char* variable,
                                       const std::string& remembered, std::string& error) {
    const bool asked = start.language || (variable && *variable);
    if (asked) {
        const std::optional<Language> language =
            ChooseLanguage(start.language ? &*start.language : nullptr, variable, error);
        if (!language) error = "vexolan: " + error;
        return language;
    }
    // A remembered name that is not recognised falls back to Chinese without an error, unlike a
    // language asked for explicitly.
    return LanguageFromName(remembered).value_or(Language::Chinese);
}

}  // namespace vx
