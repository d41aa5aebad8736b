#pragma once
// The fixed parts of the alignment page: its style sheet and its script.

#include <string_view>

namespace zorvi::exporting {

// The page's CSS.
std::string_view pageStyle();

// The page's script: reads the data blocks, draws the visible part of the alignment on a canvas
// and redraws it on scrolling, resizing and a change of colour scheme.
std::string_view pageScript();

}  // namespace zorvi::exporting
