#include "platform/translatable.h"

namespace vx {
namespace {

TextTranslator g_translator = nullptr;

}  // namespace

void SetTextTranslator(TextTranslator translator) { g_translator = translator; }

std::string Translated(const std::string& text) { return g_translator ? g_translator(text) : text; }

std::string WithArgument(std::string text, const std::string& value) {
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace vx
