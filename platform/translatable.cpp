/*
 * Sends texts through one process-wide translator pointer, or returns them unchanged while it is
 * null.
 */
#include "platform/translatable.h"

namespace vx {
namespace {

TextTranslator installedTranslator = nullptr;

}  // namespace

void SetTextTranslator(TextTranslator translator) { installedTranslator = translator; }

std::string Translated(const std::string& text) {
    return installedTranslator ? installedTranslator(text) : text;
}

std::string WithArgument(std::string text, const std::string& value) {
    // Only the first "%1" is replaced; text without one comes back unchanged.
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace vx
