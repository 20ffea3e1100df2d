#pragma once
// The glyphs of the preview window's tool buttons and menu items, drawn with
// QPainter at start-up (normal and disabled images, plain and double pixel
// density).
#include <QIcon>

namespace vz::prevglyph {

enum TGlyph {
  gPrint,
  gPrinterSet,
  gFirstPage,
  gPriorPage,
  gNextPage,
  gLastPage,
  gZoomDown,
  gZoomUp,
  gPageWhole,
  gPageWidth,
  gHelp,
  gInfo,
  gClose,
  gCopyPage,
  gCopyScreen,
  gHardCopy
};

constexpr int GlyphSize = 24;  // logical pixels

QIcon Glyph(TGlyph Kind);

}  // namespace vz::prevglyph
