// Marks an operator text for Qt's translation tools where it is defined, in the layers that do not
// include Qt: lupdate finds the mark, the text stays the Chinese source as it is, and Translated
// gives it in the operator's language where it is shown or composed (context "vx"). The mark is
// the same no-op as Qt's own, so a file that also includes Qt sees one definition.
#pragma once

#include <string>

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace vx {

// The translation context of every marked text.
inline constexpr const char* kTextContext = "vx";

// How the front end translates a marked text; set once at start (InstallLanguage), before any
// other thread runs.
using TextTranslator = std::string (*)(const std::string& text);
void SetTextTranslator(TextTranslator translator);

// A marked text as the front end's translation has it; the text itself, byte for byte, before a
// translator is set and when the text has no translation.
std::string Translated(const std::string& text);

// `text` with its "%1" replaced by `value`: a translated text keeps its argument where its language
// puts it.
std::string WithArgument(std::string text, const std::string& value);

}  // namespace vx
