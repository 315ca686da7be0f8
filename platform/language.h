// The language the operator chose: Chinese by default, whatever the system's locale; English only
// when asked for, by an option or by VEXOLAN_LANG. Shared by the window and vexolan-cli.
#pragma once

#include <optional>
#include <string>

#include "platform/translatable.h"  // Translated, for the texts of the layers without Qt

class QTranslator;

namespace vx {

enum class Language { Chinese, English };

// The environment variable that asks for a language when no option does.
inline constexpr const char* kLanguageVariable = "VEXOLAN_LANG";
// What a usage error about the language says is accepted.
inline constexpr const char* kLanguageValues = "en or zh";

// "zh" or "en"; nullopt for anything else.
std::optional<Language> LanguageFromName(const std::string& name);

// The option's value when it was given (`option` not null), else the variable's when it is set and
// not empty, else Chinese. On a value that is neither "zh" nor "en", nullopt with the message of
// the usage error in `error`, naming where the value came from and the accepted values.
std::optional<Language> ChooseLanguage(const std::string* option, const char* variable, std::string& error);

// Loads the program's translation of `language` into `translator` and installs it in the
// application (which must exist): from the installed share folder, found from the program's own
// folder, else from the build tree's; Translated then follows it. Chinese, the source language,
// needs none: true, nothing loaded.
// False with the folders looked in, in `error`, when the translation is not found.
bool InstallLanguage(Language language, QTranslator& translator, std::string& error);

}  // namespace vx
