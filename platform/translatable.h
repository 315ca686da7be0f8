// Marks an operator text for Qt's translation tools where it is defined, in the layers that do not
// include Qt: lupdate finds the mark, the text stays the Chinese source as it is, and a front end
// translates it where it shows it (context "vx"). The same no-op as Qt's own, so a file that also
// includes Qt sees one definition.
#pragma once

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace vx {

// The translation context of every marked text.
inline constexpr const char* kTextContext = "vx";

}  // namespace vx
