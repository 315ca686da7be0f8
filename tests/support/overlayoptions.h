#pragma once
// Overlay options by the two that most tests set.
#include <vector>

#include "workbench/overlay.h"

inline vx::OverlayOptions WithOptions(bool difference, std::vector<vx::NotchFilter> preview) {
    vx::OverlayOptions options;
    options.difference = difference;
    options.previewNotches = std::move(preview);
    return options;
}
