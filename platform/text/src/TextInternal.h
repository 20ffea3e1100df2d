#pragma once
// Pieces shared by the sources of the text layer.

#include "graphics/TextRun.h"
#include <QPainter>

namespace vz::text::detail {

// Loads the project's face-name aliases into the current font configuration
// (again if the configuration was replaced since). Cheap when nothing changed.
void EnsureFontConfig();

// The run painter installed by InitFonts().
void PaintTextRun(QPainter& Painter, const TTextRun& Run);

// Saves the painter state and restores it on every path.
class TPainterSave {
public:
  explicit TPainterSave(QPainter& P) : FP(P) { FP.save(); }
  ~TPainterSave() { FP.restore(); }
  TPainterSave(const TPainterSave&) = delete;
  TPainterSave& operator=(const TPainterSave&) = delete;
private:
  QPainter& FP;
};

}  // namespace vz::text::detail
