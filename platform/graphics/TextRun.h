#pragma once
// A run of text with its geometry already in device pixels: what a canvas
// hands to its device (or records), and what the text layer knows how to paint.

#include "graphics/Graphics.h"
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QTransform;

namespace vz {

struct TTextRun {
  TLogFont Font;        // face, weight, style, escapement; heights below
  double EmHeight = 0;  // device pixels: character height (no internal leading)
  double AvgWidth = 0;  // device pixels: wanted average character width, 0 = natural
  QPointF Origin;       // device pixels: top-left of the first character cell
  QString Text;
  std::vector<float> Advances;  // device pixels per character; empty = the font's own
  TColor Color = clBlack;
  bool Opaque = false;  // fill the cells (or OpaqueRect) with BkColor first
  TColor BkColor = clWhite;
  bool HasClip = false;  // clip to ClipRect (device pixels)
  QRectF ClipRect;
  bool HasOpaqueRect = false;
  QRectF OpaqueRect;
};

// Paints a run with an active painter; Base maps the run's device pixels
// onto the target (a replayed picture passes its recording pixels with the
// replay's mapping). The painter's transform on entry does not count: the
// run painter sets the transforms it draws with and leaves the last one in
// place (callers set their own before they draw again), so that runs drawn
// one after another under one transform leave the painter's state alone.
// The painter clips to ClipRect itself, by intersecting the painter's clip,
// and only where the run's ink (overhang of slanted and emboldened glyphs,
// opaque background included) reaches outside that box; it returns whether
// it did. It saves no painter state: it leaves the render hints as it found
// them and may change the pen.
// The text layer installs the real painter; until it does, a plain Qt
// fallback is used. SetTextRunPainter(nullptr) puts the fallback back.
// Threads: the painter runs on whichever thread replays a page picture (the
// UI thread, and the export's worker threads for PDF pages), each with a
// painter of its own; it keeps its fonts per thread. Install it once, on the
// UI thread, before any replay.
// Whether glyphs of EmPixels under the transform T have a size that a device
// can draw: from half a pixel to 10,000 pixels along either axis, not
// flattened into a line (axes a hundred times apart in scale, or nearly
// parallel). Text of any other size is invisible or meaningless, and makes
// the rasteriser's glyph cache ask for enormous or empty blocks (and write
// through a null pointer): painters skip it.
bool DrawableTextSize(const QTransform& T, double EmPixels);

// Gives the painter the transform T unless it holds it already. Painters
// mark every transform they are given as a change, even one back to the
// same matrix, and a paint engine that writes its state out (PDF) then
// writes a new graphics state before the next thing it draws.
void UsePainterTransform(QPainter& Painter, const QTransform& T);

using TTextRunPainter = bool (*)(QPainter& Painter, const QTransform& Base, const TTextRun& Run);
void SetTextRunPainter(TTextRunPainter P);
TTextRunPainter TextRunPainter();

}  // namespace vz
