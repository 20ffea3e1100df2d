// Draws a text run: glyph ids of the resolved faces through QRawFont and
// QGlyphRun, so that vector devices (PDF) receive real text with the font
// embedded, and vertical forms come from shaping top to bottom.

#include "TextInternal.h"
#include "text/TextEngine.h"

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace vz::text::detail {

namespace {

// The raw font of a face. Taken from the application's font database, so
// that its engine knows the font file and vector devices (PDF) embed the font;
// checked against the face's own tables. Where the database holds another
// file under that family, the file's data is loaded instead (drawn the same,
// but a PDF then receives outlines).
QRawFont BaseRawFont(const TFace& Face) {
  static QHash<const TFace*, QRawFont> Base;
  if (auto It = Base.constFind(&Face); It != Base.constEnd()) return *It;
  QFont Q(Face.Family());
  Q.setPixelSize(64);
  Q.setWeight(QFont::Weight(std::clamp(Face.Metrics().Weight, 1, 1000)));
  Q.setItalic(Face.Metrics().Italic);
  Q.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  Q.setHintingPreference(QFont::PreferNoHinting);
  QRawFont Raw = QRawFont::fromFont(Q);
  if (!Raw.isValid() || Raw.fontTable("head") != Face.Table("head") ||
      Raw.fontTable("name") != Face.Table("name")) {
    QFile F(Face.FilePath());
    Raw = F.open(QIODevice::ReadOnly) ? QRawFont(F.readAll(), 64, QFont::PreferNoHinting) : QRawFont();
  }
  Base.insert(&Face, Raw);
  return Raw;
}

// Raw fonts by face and pixel size, in 1/64 pixel steps.
QRawFont RawFontFor(const TFace& Face, double PixelSize) {
  static QHash<QPair<const TFace*, qint64>, QRawFont> Sized;
  const qint64 Step = std::max<qint64>(1, std::llround(PixelSize * 64));
  const QPair<const TFace*, qint64> Key(&Face, Step);
  if (auto It = Sized.constFind(Key); It != Sized.constEnd()) return *It;
  QRawFont Raw = BaseRawFont(Face);
  if (Raw.isValid()) Raw.setPixelSize(double(Step) / 64.0);
  if (Sized.size() > 256) Sized.clear();
  Sized.insert(Key, Raw);
  return Raw;
}

struct TGroup {
  const TFace* Face = nullptr;
  bool Upright = false;
  QList<quint32> Glyphs;
  QList<QPointF> Positions;
};

void DrawGroup(QPainter& P, const TGroup& G, double Em, bool Bold, bool Italic, double BaseY) {
  QRawFont Raw = RawFontFor(*G.Face, Em);
  if (!Raw.isValid()) return;
  QGlyphRun Run;
  Run.setRawFont(Raw);
  Run.setGlyphIndexes(G.Glyphs);
  Run.setPositions(G.Positions);
  TPainterSave Save(P);
  if (Italic && !G.Upright) {
    // Slant about the baseline.
    P.translate(0, BaseY);
    P.setTransform(QTransform(1, 0, -0.2, 1, 0, 0), true);
    P.translate(0, -BaseY);
  }
  P.drawGlyphRun(QPointF(0, 0), Run);
  if (Bold) P.drawGlyphRun(QPointF(std::max(Em / 40.0, 0.5), 0), Run);
}

}  // namespace

void PaintTextRun(QPainter& P, const TTextRun& Run) {
  if (!(Run.EmHeight > 0) || !std::isfinite(Run.EmHeight)) return;
  const TScaledFont F(Run.Font, Run.EmHeight, Run.AvgWidth);
  const auto Slots = F.Layout(Run.Text);
  const size_t N = Slots.size();
  const bool Given = Run.Advances.size() == N;
  const double Em = F.Em(), XS = F.XScale();
  std::vector<double> Pen(N);
  double X = 0;
  for (size_t I = 0; I < N; ++I) {
    Pen[I] = X;
    X += Given ? double(Run.Advances[I]) : Slots[I].Advance * Em * XS;
  }
  const double Length = X, Cell = F.CellHeight(), Ascent = F.Ascent();

  TPainterSave Save(P);
  if (Run.HasClip) P.setClipRect(Run.ClipRect, Qt::IntersectClip);
  if (Run.Font.lfQuality == NONANTIALIASED_QUALITY) P.setRenderHint(QPainter::TextAntialiasing, false);
  const QColor Bk = ToQColor(Run.BkColor);
  if (Run.Opaque && Run.HasOpaqueRect) P.fillRect(Run.OpaqueRect, Bk);
  P.translate(Run.Origin);
  if (Run.Font.lfEscapement % 3600 != 0) P.rotate(-Run.Font.lfEscapement / 10.0);
  if (Run.Opaque && !Run.HasOpaqueRect && Length > 0) P.fillRect(QRectF(0, 0, Length, Cell), Bk);
  const QColor Fg = ToQColor(Run.Color);
  P.setPen(Fg);

  // Consecutive glyphs of one face and one orientation make one glyph run.
  // Sideways glyphs sit on the baseline in a frame stretched along the run;
  // upright ones in a frame turned a quarter counter-clockwise about the
  // cell's middle line, so that the run turned downwards shows them upright.
  const bool Bold = F.Resolved().SynthBold, Italic = F.Resolved().SynthItalic;
  auto Flush = [&](TGroup& G) {
    if (G.Glyphs.isEmpty()) return;
    TPainterSave S(P);
    if (G.Upright) {
      P.translate(0, Cell / 2);
      P.scale(XS, 1);
      P.setTransform(QTransform(0, -1, 1, 0, 0, 0), true);
    } else {
      P.scale(XS, 1);
    }
    DrawGroup(P, G, Em, Bold, Italic, Ascent);
    G.Glyphs.clear();
    G.Positions.clear();
  };
  TGroup G;
  for (size_t I = 0; I < N; ++I) {
    const TGlyphSlot& S = Slots[I];
    if (!S.Draw) continue;
    if (S.Face != G.Face || S.Upright != G.Upright) {
      Flush(G);
      G.Face = S.Face;
      G.Upright = S.Upright;
    }
    G.Glyphs.push_back(S.Glyph);
    if (S.Upright)
      G.Positions.push_back(QPointF(S.XOffset * Em, Pen[I] / XS - S.YOffset * Em));
    else
      G.Positions.push_back(QPointF(Pen[I] / XS, Ascent));
  }
  Flush(G);

  const TDesignMetrics& M = F.Face().Metrics();
  const double U = Em / M.UnitsPerEm;
  if (Run.Font.lfUnderline && Length > 0)
    P.fillRect(QRectF(0, Ascent + M.UnderlinePosition * U - M.UnderlineThickness * U / 2, Length,
                      std::max(M.UnderlineThickness * U, 0.5)),
               Fg);
  if (Run.Font.lfStrikeOut && Length > 0)
    P.fillRect(QRectF(0, Ascent - M.StrikeoutPosition * U, Length, std::max(M.StrikeoutSize * U, 0.5)), Fg);
}

}  // namespace vz::text::detail
