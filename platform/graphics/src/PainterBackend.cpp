/*
 * Draws recorded shapes, images, text and nested metafiles through a QPainter, mapping recording
 * coordinates to device pixels with a base transform. Setting a clip just stores the wanted steps;
 * a drawing call first brings the painter's clip in line, then picks the transform, fills and
 * finally strokes. That order matters, because applying a clip can switch the painter to the
 * identity transform. A nested backend shares its parent's painter and the record of the clip the
 * painter holds, so neither sets a clip twice nor trusts a stale one. With no usable painter,
 * drawing calls return at once.
 */
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/TextRun.h"
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace vz {

namespace {

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
// Higher bits are ignored.
QColor Rgb(TColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

Qt::BrushStyle HatchOf(TBrushStyle S) {
  switch (S) {
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    case bsSolid: return Qt::SolidPattern;
    default: return Qt::NoBrush;
  }
}

// A range test, so the hatch styles must stay contiguous in the enum; the pen test below relies on
// the same for the dashed styles.
bool IsHatch(TBrushStyle S) { return S >= bsHorizontal && S <= bsDiagCross; }
bool IsStyled(TPenStyle S) { return S >= psDash && S <= psDashDotDot; }

// Dash patterns of the thinnest pen, in device pixels (on, off, ...).
QList<qreal> DashPattern(TPenStyle S) {
  // Qt counts dash lengths in pen widths, so these equal pixels only for a one-pixel pen: psDash
  // repeats every 18 + 6 = 24 pixels.
  switch (S) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// A clip path that is an axis-aligned rectangle (what a rectangle clip of
// the painter reads back as) gives that rectangle.
bool AxisRect(const QPainterPath& Path, QRectF& R) {
  // A rectangle path is one move and four lines, the last returning to the start, hence five
  // elements.
  if (Path.elementCount() != 5) return false;
  R = Path.boundingRect();
  for (int I = 0; I < 5; ++I) {
    const QPainterPath::Element E = Path.elementAt(I);
    // Each point must lie on a corner of the bounds, which rules out a rotated rectangle. R has
    // been overwritten even when this fails.
    if ((E.x != R.left() && E.x != R.right()) || (E.y != R.top() && E.y != R.bottom()))
      return false;
  }
  return true;
}

}  // namespace

// Compares just the member that IsRect selects, so a leftover value in the other one cannot make
// equal steps differ.
bool TPainterBackend::TClipStep::operator==(const TClipStep& O) const {
  return IsRect == O.IsRect && (IsRect ? Rect == O.Rect : Path == O.Path);
}

TPainterBackend::TPainterBackend(QPaintDevice* Device) : FOwned(std::make_unique<QPainter>()) {
  FP = FOwned.get();
  if (!FP->begin(Device)) {
    FOwned.reset();
    FP = nullptr;
    return;
  }
  Init();
}

TPainterBackend::TPainterBackend(QPainter* Painter, const QTransform& Base)
    : FP(Painter), FBase(Base) {
  // An inactive painter is treated like none at all, so nothing is saved on it or restored later.
  if (FP && !FP->isActive()) FP = nullptr;
  if (FP) Init();
}

// Base must already include the parent's transform. The parent's current clip becomes the outer
// clip here, so SetClip can narrow it but not escape it. FState is borrowed and FOwnState stays
// empty, which tells the destructor to leave the painter alone.
TPainterBackend::TPainterBackend(TPainterBackend& Parent, const QTransform& Base)
    : FP(Parent.FP),
      FBase(Base),
      FState(Parent.FState),
      FOuterClip(Parent.FClip),
      FClip(Parent.FClip) {
  FAxisAligned = FBase.m12() == 0 && FBase.m21() == 0;
  FScaleX = std::hypot(FBase.m11(), FBase.m12());
  FScaleY = std::hypot(FBase.m21(), FBase.m22());
}

void TPainterBackend::Init() {
  // Only a transform without shear or rotation counts as aligned; a quarter turn does not. The
  // scales are the lengths of the mapped unit vectors, so m11 = 3 and m12 = 4 give FScaleX 5.
  FAxisAligned = FBase.m12() == 0 && FBase.m21() == 0;
  FScaleX = std::hypot(FBase.m11(), FBase.m12());
  FScaleY = std::hypot(FBase.m21(), FBase.m22());
  FOwnState = std::make_unique<TPainterState>();
  FState = FOwnState.get();
  if (FP->hasClipping()) {
    // Kept in device pixels: the transform is reset below.
    TClipStep Caller;
    // The painter reports its clip in logical coordinates, so it has to be mapped while the
    // caller's transform is still set.
    const QPainterPath Path = FP->worldTransform().map(FP->clipPath());
    Caller.IsRect = AxisRect(Path, Caller.Rect);
    if (!Caller.IsRect) Caller.Path = Path;
    FOuterClip.push_back(std::move(Caller));
  }
  FClip = FOuterClip;
  FState->Clip = FOuterClip;  // what the painter holds now
  FP->save();                 // the caller's state, given back by the destructor
  ResetPainterState();
}

TPainterBackend::~TPainterBackend() {
  if (!FOwnState || !FP || !FP->isActive())
    return;  // nested, or the painter's owner ended it first
  FP->restore();
  if (FOwned) FOwned->end();
}

void TPainterBackend::ResetPainterState() {
  FP->resetTransform();
  FP->setRenderHint(QPainter::Antialiasing, false);
  FP->setRenderHint(QPainter::TextAntialiasing, true);
  FP->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Gaps in dashes and hatches stay unpainted; opaque backgrounds are laid down by separate passes
  // before the foreground.
  FP->setBackgroundMode(Qt::TransparentMode);
  FP->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FP->setBrushOrigin(0, 0);
}

void TPainterBackend::SetClip(const TDeviceClip& Clip) {
  // Starts again from the outer clip, so a new clip replaces the previous one instead of
  // intersecting with it. The painter is not touched until something is drawn.
  FClip = FOuterClip;
  if (!Clip.Active) return;
  TClipStep Own;
  if (Clip.IsRect && FAxisAligned) {
    Own.Rect = FBase.mapRect(Clip.Rect);
  } else {
    // Under rotation mapRect would return the larger bounding box, so the rectangle is mapped as a
    // path.
    Own.IsRect = false;
    if (Clip.IsRect) Own.Path.addRect(Clip.Rect);
    else Own.Path = Clip.Path;
    Own.Path = FBase.map(Own.Path);
  }
  FClip.push_back(std::move(Own));
}

// Gives the painter the clip wanted unless it holds it already. The steps
// are in device pixels: they are set under the identity.
void TPainterBackend::ApplyClip(const TClipSteps& Clip) {
  if (FState->ClipKnown && FState->Clip == Clip) return;
  UsePainterTransform(*FP, QTransform());
  if (Clip.empty()) {
    FP->setClipping(false);
  } else {
    for (size_t I = 0; I < Clip.size(); ++I) {
      // The first step replaces whatever clip the painter had; the later ones narrow it.
      const Qt::ClipOperation Op = I == 0 ? Qt::ReplaceClip : Qt::IntersectClip;
      if (Clip[I].IsRect) FP->setClipRect(Clip[I].Rect, Op);
      else FP->setClipPath(Clip[I].Path, Op);
    }
  }
  FState->Clip = Clip;
  FState->ClipKnown = true;
}

// Where the base transform keeps axes upright, shapes are mapped here and
// drawn in device pixels; otherwise the painter draws them under the base.
// The painter keeps the transform until another is needed.
void TPainterBackend::UseDrawingTransform() {
  UsePainterTransform(*FP, FAxisAligned ? QTransform() : FBase);
}

bool TPainterBackend::PenVisible() const { return FPen.Style != psClear; }

double TPainterBackend::FinalPenWidth() const {
  // Width 2 at scale 0.4 is 0.8 and becomes 0, the thin pen; width 3 at scale 0.5 stays 1.5.
  const double W = FPen.Width * FScaleX;
  return W <= 1.0 ? 0.0 : W;  // at most one pixel: the device's thinnest line
}

// Styled pens keep their pattern only while they are one pixel thin; wider
// ones draw solid, as the platform's pens do.
bool TPainterBackend::StyledCosmetic() const {
  return IsStyled(FPen.Style) && FinalPenWidth() == 0;
}

void TPainterBackend::ApplyPen(bool Background) {
  if (!PenVisible()) {
    FP->setPen(Qt::NoPen);
    return;
  }
  // Key of the cached pen: whatever MakePen reads must be in it, or a stale pen is used. The
  // background colour counts only for background pens, so changing it does not rebuild the
  // foreground one.
  const TPenMade Of{Background, FAxisAligned, FPen, Background ? FBk.Color : 0, FScaleX};
  if (FPenOf != Of) {
    FPenMade = MakePen(Background);
    FPenOf = Of;
  }
  FP->setPen(FPenMade);
}

QPen TPainterBackend::MakePen(bool Background) const {
  if (Background) {
    QPen P(Rgb(FBk.Color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    P.setCosmetic(true);
    return P;
  }
  const double W = FinalPenWidth();
  if (!FAxisAligned) {
    // Drawn under the base transform: the width stays in recording pixels.
    QPen P(Rgb(FPen.Color), W == 0 ? 0 : FPen.Width, Qt::SolidLine,
           W == 0 ? Qt::FlatCap : Qt::RoundCap, W == 0 ? Qt::MiterJoin : Qt::RoundJoin);
    if (StyledCosmetic()) P.setDashPattern(DashPattern(FPen.Style));
    return P;
  }
  if (W == 0) {
    QPen P(Rgb(FPen.Color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    P.setCosmetic(true);
    if (IsStyled(FPen.Style)) P.setDashPattern(DashPattern(FPen.Style));
    return P;
  }
  return QPen(Rgb(FPen.Color), W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void TPainterBackend::FillWithBrush(const QPainterPath& Path) {
  if (FBrush.Style == bsClear) return;
  // A hatch brush paints just its lines, so an opaque background goes underneath first.
  if (IsHatch(FBrush.Style) && FBk.Opaque) FP->fillPath(Path, Rgb(FBk.Color));
  FP->fillPath(Path, QBrush(Rgb(FBrush.Color), HatchOf(FBrush.Style)));
}

void TPainterBackend::FillRectFinal(const QRectF& R) {
  // Empty also covers negative sizes, which FrameRect can produce for its side strips.
  if (FBrush.Style == bsClear || R.isEmpty()) return;
  if (IsHatch(FBrush.Style) && FBk.Opaque) FP->fillRect(R, Rgb(FBk.Color));
  FP->fillRect(R, QBrush(Rgb(FBrush.Color), HatchOf(FBrush.Style)));
}

void TPainterBackend::Polyline(const QPointF* Points, int Count) {
  if (!FP || !PenVisible() || Count < 2) return;
  ApplyClip(FClip);
  QVarLengthArray<QPointF, 16> Pts(Count);
  UseDrawingTransform();
  for (int I = 0; I < Count; ++I) Pts[I] = FAxisAligned ? FBase.map(Points[I]) : Points[I];
  FP->setBrush(Qt::NoBrush);
  // An opaque background shows in the gaps: a solid line in the background colour first, then the
  // dashes over it.
  if (StyledCosmetic() && FBk.Opaque) {
    ApplyPen(true);
    FP->drawPolyline(Pts.data(), Count);
  }
  ApplyPen(false);
  if (Count == 2) FP->drawLine(Pts[0], Pts[1]);
  else FP->drawPolyline(Pts.data(), Count);
}

void TPainterBackend::Polygon(const QPointF* Points, int Count) {
  if (!FP || Count < 2) return;
  ApplyClip(FClip);
  QPolygonF Poly(Count);
  for (int I = 0; I < Count; ++I) Poly[I] = FAxisAligned ? FBase.map(Points[I]) : Points[I];
  UseDrawingTransform();
  QPainterPath Path;
  Path.setFillRule(Qt::OddEvenFill);
  Path.addPolygon(Poly);
  Path.closeSubpath();
  FillWithBrush(Path);
  if (PenVisible()) {
    // The fill is already done; with a brush set, drawPolygon would fill again.
    FP->setBrush(Qt::NoBrush);
    if (StyledCosmetic() && FBk.Opaque) {
      ApplyPen(true);
      FP->drawPolygon(Poly);
    }
    ApplyPen(false);
    FP->drawPolygon(Poly);
  }
}

void TPainterBackend::Shape(TShape Kind, const QRectF& Box, float RX, float RY) {
  if (!FP) return;
  ApplyClip(FClip);
  UseDrawingTransform();
  QRectF Inner;
  double Rx = RX, Ry = RY;
  if (FAxisAligned) {
    // The outline runs through the last pixel inside the box, in final pixels.
    const QRectF R = FBase.mapRect(Box);
    // A box 100 pixels wide from 10 gives an outline from 10 to 109, its last pixel column. The
    // clamp keeps tiny boxes from turning negative.
    Inner = QRectF(R.left(), R.top(), std::max(0.0, R.width() - 1), std::max(0.0, R.height() - 1));
    const double W = FinalPenWidth();
    if (PenVisible() && FPen.Style == psInsideFrame && W > 1) {
      // Moves the outline inwards so a wide pen stays in the box: W = 5 insets each side by 2.
      // Half the size is the limit, so the rectangle cannot invert.
      const double D = std::min({(W - 1) / 2, Inner.width() / 2, Inner.height() / 2});
      Inner.adjust(D, D, -D, -D);
    }
    Rx *= FScaleX;
    Ry *= FScaleY;
  } else {
    // One device pixel expressed in recording units: at scale 2 the box shrinks by 0.5.
    Inner = QRectF(Box.left(), Box.top(), std::max(0.0, Box.width() - 1 / FScaleX),
                   std::max(0.0, Box.height() - 1 / FScaleY));
  }
  QPainterPath Path;
  switch (Kind) {
    case shRect: Path.addRect(Inner); break;
    case shEllipse: Path.addEllipse(Inner); break;
    case shRoundRect: Path.addRoundedRect(Inner, Rx, Ry); break;
  }
  FillWithBrush(Path);
  if (PenVisible()) {
    FP->setBrush(Qt::NoBrush);
    if (StyledCosmetic() && FBk.Opaque) {
      ApplyPen(true);
      FP->drawPath(Path);
    }
    ApplyPen(false);
    if (Kind == shRect) FP->drawRect(Inner);
    else FP->drawPath(Path);
  }
}

void TPainterBackend::Rectangle(const QRectF& Box) { Shape(shRect, Box, 0, 0); }
void TPainterBackend::Ellipse(const QRectF& Box) { Shape(shEllipse, Box, 0, 0); }
void TPainterBackend::RoundRect(const QRectF& Box, float RX, float RY) {
  Shape(shRoundRect, Box, RX, RY);
}

void TPainterBackend::FillRect(const QRectF& Box) {
  if (!FP || FBrush.Style == bsClear) return;
  ApplyClip(FClip);
  UseDrawingTransform();
  if (FAxisAligned) {
    FillRectFinal(FBase.mapRect(Box));
  } else {
    QPainterPath P;
    P.addRect(Box);
    FillWithBrush(P);
  }
}

void TPainterBackend::FrameRect(const QRectF& Box, float ThickX, float ThickY) {
  if (!FP || FBrush.Style == bsClear) return;
  ApplyClip(FClip);
  UseDrawingTransform();
  if (!FAxisAligned) {
    QPainterPath P;
    P.addRect(Box);
    // The path's default odd-even fill leaves this inner rectangle as a hole.
    P.addRect(Box.adjusted(ThickX, ThickY, -ThickX, -ThickY));
    FillWithBrush(P);
    return;
  }
  const QRectF R = FBase.mapRect(Box);
  // At least one pixel, so a scaled-down frame does not vanish, and at most the whole box.
  const double TX = std::min(std::max(1.0, ThickX * FScaleX), R.width());
  const double TY = std::min(std::max(1.0, ThickY * FScaleY), R.height());
  FillRectFinal(QRectF(R.left(), R.top(), R.width(), TY));
  FillRectFinal(QRectF(R.left(), R.bottom() - TY, R.width(), TY));
  // The sides run between the top and bottom strips, so corners are not painted twice: height 10
  // with TY 2 leaves 6. In a box too low for that they are empty and skipped.
  FillRectFinal(QRectF(R.left(), R.top() + TY, TX, R.height() - 2 * TY));
  FillRectFinal(QRectF(R.right() - TX, R.top() + TY, TX, R.height() - 2 * TY));
}

void TPainterBackend::Image(const QPointF& P1, const QPointF& P2, const QImage& Img) {
  if (!FP || Img.isNull()) return;
  ApplyClip(FClip);
  // Maps image pixels onto the span from P1 to P2: 100 pixels from x = 10 to 210 scale by 2, and
  // P2 left of P1 mirrors. The null check above also prevents division by zero.
  const QTransform T((P2.x() - P1.x()) / Img.width(), 0, 0, (P2.y() - P1.y()) / Img.height(),
                     P1.x(), P1.y());
  UsePainterTransform(*FP, T * FBase);
  FP->drawImage(QPointF(0, 0), Img);
}

void TPainterBackend::Picture(const std::shared_ptr<const TMetafileData>& Data,
                              const QTransform& T) {
  if (!FP || !Data) return;
  // T applies first, then this base. Clip changes made while playing land in the shared state, so
  // the next drawing call here knows what to reset.
  TPainterBackend Nested(*this, T * FBase);
  PlayMetafile(*Data, Nested);
}

void TPainterBackend::TextRun(const TTextRun& Run) {
  if (!FP) return;
  ApplyClip(FClip);
  // Marking the clip unknown makes the next ApplyClip set it again even if the wanted steps are
  // unchanged.
  if (TextRunPainter()(*FP, FBase, Run)) FState->ClipKnown = false;  // narrowed to the run's box
}

}  // namespace vz
