#pragma once
// Pieces shared by the sources of the text layer.

#include "graphics/TextRun.h"
#include <QPainter>

namespace vz::text::detail {

// Loads the project's face-name aliases into the current font configuration
// (again if the configuration was replaced since). Cheap when nothing changed.
void EnsureFontConfig();

// The run painter installed by InitFonts().
bool PaintTextRun(QPainter& Painter, const QTransform& Base, const TTextRun& Run);

}  // namespace vz::text::detail
