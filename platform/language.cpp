/*
 * Settles the language of the program and, for English, connects Qt's translation to the texts of
 * the layers without Qt. ChooseLanguage decides from the option, the variable or the default, and
 * InstallLanguage then loads the translation and registers QtTranslated.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include "platform/translatable.h"

namespace vx {
namespace {

std::string QtTranslated(const std::string& text) {
    const QString translated = QCoreApplication::translate(kTextContext, text.c_str());
    // Qt returns the source text when it has no translation; the caller's own string then goes
    // back unconverted.
    if (translated == QString::fromStdString(text)) return text;
    return translated.toStdString();
}

}  // namespace

std::optional<Language> LanguageFromName(const std::string& name) {
    if (name == "zh") return Language::Chinese;
    if (name == "en") return Language::English;
    return std::nullopt;
}

// A given option decides alone: a bad or empty one is an error even if the variable is valid,
// while an empty variable counts as unset.
std::optional<Language> ChooseLanguage(const std::string* option, const char* variable, std::string& error) {
    if (option) {
        if (const auto language = LanguageFromName(*option)) return language;
        error = "--lang takes " + std::string(kLanguageValues) + ", not '" + *option + "'";
        return std::nullopt;
    }
    if (!variable || !*variable) return Language::Chinese;
    if (const auto language = LanguageFromName(variable)) return language;
    error = std::string(kLanguageVariable) + " takes " + kLanguageValues + ", not '" + variable + "'";
    return std::nullopt;
}

bool InstallLanguage(Language language, QTranslator& translator, std::string& error) {
    if (language == Language::Chinese) return true;
    const QString name = QStringLiteral("vexolan_en");
    // The build tree keeps its programs in folders of their own, so its translations are looked
    // for by name as well.
    const QStringList folders = {QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                 QStringLiteral("/" VX_TRANSLATIONS_FROM_BINDIR)),
                                 QStringLiteral(VX_BUILD_TRANSLATIONS)};
    // The first folder that loads decides; if the install then fails, the next is not tried.
    for (const QString& folder : folders)
        if (translator.load(name, folder)) {
            // Qt does not take ownership, so the caller must keep translator alive while it is
            // installed.
            if (QCoreApplication::installTranslator(&translator)) {
                // Comes after the install, so a failure leaves the text translator as it was.
                SetTextTranslator(&QtTranslated);
                return true;
            }
            error = "the English translation could not be installed";
            return false;
        }
    error = "no English translation (" + name.toStdString() + ".qm) in " +
            folders.join(QStringLiteral(" or ")).toStdString();
    return false;
}
}  // namespace vx
