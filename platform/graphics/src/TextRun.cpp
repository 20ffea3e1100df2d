/*
 * Draws a placed run of text through a replaceable painter function, with a plain Qt version as
 * the default. The fallback applies the base transform and clip, takes a font from a per-thread
 * cache, then paints background and glyphs in a space where the em is 256 units. Text too small,
 * too large or too distorted is skipped before the font reaches the painter.
 */
#include "graphics/TextRun.h"
#include "core/Finally.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace vz {

namespace {

// The fallback draws with a font of this pixel size scaled to the run's em
// height, so that fractional heights keep their exact size.
constexpr int kRefPixelSize = 256;

struct TFallbackFont {
  TLogFont Log;
  QFont Font;
  double Ascent = 0, Descent = 0, AvgWidth = 0;
  bool Valid = false;
};

// Holds one font per thread. The returned reference is to the cache itself, so a later call with
// another font on the same thread changes what it shows.
const TFallbackFont& FallbackFont(const TLogFont& Log) {
  thread_local TFallbackFont Cache;  // fonts belong to their thread
  if (Cache.Valid && Cache.Log == Log) return Cache;
  QString Face = Log.FaceName();
  // Windows marks the vertical variant of a face with a leading '@', which is no part of the
  // family name.
  if (Face.startsWith(QLatin1Char('@'))) Face.remove(0, 1);
  QFont F(Face);
  F.setPixelSize(kRefPixelSize);
  F.setWeight(QFont::Weight(std::clamp(Log.lfWeight > 0 ? int(Log.lfWeight) : 400, 1, 1000)));
  F.setItalic(Log.lfItalic != 0);
  F.setUnderline(Log.lfUnderline != 0);
  F.setStrikeOut(Log.lfStrikeOut != 0);
  F.setKerning(false);
  F.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF M(F);
  Cache.Log = Log;
  Cache.Font = F;
  Cache.Ascent = M.ascent();
  Cache.Descent = M.descent();
  Cache.AvgWidth = M.averageCharWidth();
  Cache.Valid = true;
  return Cache;
}

// A plain Qt rendering of a run: the layer that measures text installs its
// own. It knows nothing of the ink and clips every boxed run.
bool FallbackTextRunPainter(QPainter& P, const QTransform& Base, const TTextRun& Run) {
  if (Run.EmHeight <= 0 || !std::isfinite(Run.EmHeight)) return false;
  UsePainterTransform(P, Base);
  if (Run.HasClip) P.setClipRect(Run.ClipRect, Qt::IntersectClip);
  const TFallbackFont& F = FallbackFont(Run.Font);
  const double S = Run.EmHeight / kRefPixelSize;
  // Stretches the font to the wanted average width. With EmHeight 64, S is 0.25; an average of 120
  // units is then 30 wide, so an AvgWidth of 15 gives SX 0.5.
  const double SX = Run.AvgWidth > 0 && F.AvgWidth > 0 ? Run.AvgWidth / (F.AvgWidth * S) : 1.0;
  const QColor Color(Run.Color & 0xFF, (Run.Color >> 8) & 0xFF, (Run.Color >> 16) & 0xFF);
  const QColor Bk(Run.BkColor & 0xFF, (Run.BkColor >> 8) & 0xFF, (Run.BkColor >> 16) & 0xFF);

  // Filled before the move and rotation below, so the box stays upright when the text is turned.
  if (Run.Opaque && Run.HasOpaqueRect) P.fillRect(Run.OpaqueRect, Bk);

  P.save();
  const TFinally Restore([&P] { P.restore(); });
  P.translate(Run.Origin);
  // Escapement is in tenths of a degree counterclockwise and Qt turns clockwise, so 900 becomes
  // -90.
  if (Run.Font.lfEscapement != 0) P.rotate(-(Run.Font.lfEscapement / 10.0));
  P.scale(S * SX, S);
  if (!DrawableTextSize(P.combinedTransform(), kRefPixelSize)) return Run.HasClip;
  P.setFont(F.Font);
  const QFontMetricsF M(F.Font);
  // Width of the run in reference units.
  double Total = 0;
  std::vector<double> X;
  const bool OwnAdvances = !Run.Advances.empty();
  if (OwnAdvances) {
    X.reserve(Run.Text.size());
    for (qsizetype I = 0; I < Run.Text.size(); ++I) {
      X.push_back(Total);
      const double A = I < qsizetype(Run.Advances.size()) ? Run.Advances[I] : 0.0;
      // The painter's scale multiplies this again: an advance of 10 at S 0.25 and SX 0.5 is 80
      // units here.
      Total += A / (S * SX);
    }
  } else {
    Total = M.horizontalAdvance(Run.Text);
  }
  if (Run.Opaque && !Run.HasOpaqueRect) P.fillRect(QRectF(0, 0, Total, F.Ascent + F.Descent), Bk);
  P.setPen(Color);
  if (OwnAdvances) {
    for (qsizetype I = 0; I < Run.Text.size(); ++I) {
      const QChar C = Run.Text.at(I);
      if (C.isHighSurrogate() && I + 1 < Run.Text.size()) {
        P.drawText(QPointF(X[I], F.Ascent), Run.Text.mid(I, 2));
        ++I;
      } else if (!C.isLowSurrogate()) {
        P.drawText(QPointF(X[I], F.Ascent), QString(C));
      }
    }
  } else {
    P.drawText(QPointF(0, F.Ascent), Run.Text);
  }
  // The clip was set before save(), so it outlasts the restore; the result reports that.
  return Run.HasClip;
}

TTextRunPainter gPainter = &FallbackTextRunPainter;

}  // namespace

bool DrawableTextSize(const QTransform& T, double EmPixels) {
  constexpr double kMinPixels = 0.5, kMaxPixels = 10000, kMaxStretch = 100, kMinAxisSine = 0.01;
  const double SX = std::hypot(T.m11(), T.m12()) * EmPixels,
               SY = std::hypot(T.m21(), T.m22()) * EmPixels;
  // Written as a negation so that NaN is refused too.
  if (!(SX >= kMinPixels && SY >= kMinPixels && SX <= kMaxPixels && SY <= kMaxPixels)) return false;
  if (SX > kMaxStretch * SY || SY > kMaxStretch * SX) return false;
  // The determinant over the product of the axis lengths is the sine of the angle between them, so
  // nearly parallel axes fail.
  return std::abs(T.determinant()) * EmPixels * EmPixels >= kMinAxisSine * SX * SY;
}

void UsePainterTransform(QPainter& Painter, const QTransform& T) {
  if (Painter.transform() != T) Painter.setTransform(T);
}

void SetTextRunPainter(TTextRunPainter P) { gPainter = P ? P : &FallbackTextRunPainter; }

TTextRunPainter TextRunPainter() { return gPainter; }

}  // namespace vz
