#include "workbench/overlay.h"

namespace vx {

OverlayColor PaletteColor(int) { return {}; }

Overlay ComposeOverlay(std::span<const OverlayInput>, const OverlayOptions&) { return {}; }

bool HasCoherence(const Overlay&) { return false; }

}  // namespace vx
