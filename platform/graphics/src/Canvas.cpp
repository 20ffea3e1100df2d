/*
 * Turns drawing calls in logical units into device-pixel geometry and hands it to a backend that
 * paints or records it. The mapping setters feed UpdateTransform, whose scales LPtoDPF applies
 * together with the origins to the coordinates of a shape. A shape call leaves early without a
 * backend, brings the backend's clip, pen, brush and background up to date through Sync (pictures,
 * images and text runs need just SyncClip), and then passes its geometry on. The sent flags and
 * copies tell what the backend already has. Clips are held in device pixels and do not move when
 * the mapping changes later.
 */
#include "graphics/Canvas.h"
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace vz {

// ---- Device metrics --------------------------------------------------------------

const TDeviceCaps& ScreenCaps() {
  // The values are constants and not read from the monitor, so sizes derived from them are the
  // same on each machine.
  static const TDeviceCaps Caps = [] {
    TDeviceCaps C;
    C.LogPixelsX = C.LogPixelsY = 96;
    C.HorzRes = 1920;
    C.VertRes = 1080;
    return C;
  }();
  return Caps;
}

// A null DC stands for the screen, and an index outside the list gives 0.
int GetDeviceCaps(HDC DC, int Index) {
  const TDeviceCaps& C = DC ? *DC : ScreenCaps();
  switch (Index) {
    case HORZRES: return C.HorzRes;
    case VERTRES: return C.VertRes;
    case BITSPIXEL: return C.BitsPixel;
    case PLANES: return C.Planes;
    case LOGPIXELSX: return C.LogPixelsX;
    case LOGPIXELSY: return C.LogPixelsY;
    case PHYSICALWIDTH: return C.PhysicalWidth;
    case PHYSICALHEIGHT: return C.PhysicalHeight;
    case PHYSICALOFFSETX: return C.PhysicalOffsetX;
    case PHYSICALOFFSETY: return C.PhysicalOffsetY;
    default: return 0;
  }
}

static TDeviceCaps CapsOfDevice(QPaintDevice* D) {
  TDeviceCaps C;
  if (!D) return C;
  C.LogPixelsX = std::max(1, D->logicalDpiX());
  C.LogPixelsY = std::max(1, D->logicalDpiY());
  C.HorzRes = D->width();
  C.VertRes = D->height();
  C.BitsPixel = D->depth() > 0 ? D->depth() : 24;
  // QPdfWriter is itself a QPagedPaintDevice, so it has to be tested first: the general branch
  // below would take it and lose its margins.
  if (auto* W = dynamic_cast<QPdfWriter*>(D)) {
    const int Res = W->resolution();
    C.LogPixelsX = C.LogPixelsY = Res;
    const QPageLayout L = W->pageLayout();
    const QRect Full = L.fullRectPixels(Res), Paint = L.paintRectPixels(Res);
    C.PhysicalWidth = Full.width();
    C.PhysicalHeight = Full.height();
    C.PhysicalOffsetX = Paint.left();
    C.PhysicalOffsetY = Paint.top();
    C.IsPrinter = true;
  } else if (dynamic_cast<QPagedPaintDevice*>(D)) {
    C.PhysicalWidth = C.HorzRes;
    C.PhysicalHeight = C.VertRes;
    C.IsPrinter = true;
  }
  return C;
}

// ---- Regions ---------------------------------------------------------------------

static QRectF NormRect(double X1, double Y1, double X2, double Y2) {
  // Takes the corners in any order, which mappings with y growing upwards need: (10, 50) and (30,
  // 20) give left 10, top 20, right 30, bottom 50.
  return QRectF(QPointF(std::min(X1, X2), std::min(Y1, Y2)),
                QPointF(std::max(X1, X2), std::max(Y1, Y2)));
}

// The coordinates go into the path as they are and SelectClipRgn does not map them either, so a
// region is in device pixels, unlike the logical box of IntersectClipRect.
THRgn CreateRectRgn(int X1, int Y1, int X2, int Y2) {
  QPainterPath P;
  P.addRect(NormRect(X1, Y1, X2, Y2));
  return THRgn(std::move(P));
}

THRgn CreateRoundRectRgn(int X1, int Y1, int X2, int Y2, int W, int H) {
  QPainterPath P;
  // W and H are the full axes of the corner ellipse while the path wants radii: W = 20 gives 10.
  P.addRoundedRect(NormRect(X1, Y1, X2, Y2), std::abs(W) / 2.0, std::abs(H) / 2.0);
  return THRgn(std::move(P));
}

THRgn CreateEllipticRgn(int X1, int Y1, int X2, int Y2) {
  QPainterPath P;
  P.addEllipse(NormRect(X1, Y1, X2, Y2));
  return THRgn(std::move(P));
}

// Compares just the fields in use: two inactive clips are equal whatever rectangle they still
// carry, and the path does not count when both are rectangles.
bool TDeviceClip::operator==(const TDeviceClip& O) const {
  if (Active != O.Active) return false;
  if (!Active) return true;
  if (IsRect != O.IsRect) return false;
  return IsRect ? Rect == O.Rect : Path == O.Path;
}

// A path that is exactly one axis-aligned rectangle.
static bool PathIsRect(const QPainterPath& P, QRectF& R) {
  // QPainterPath::addRect makes five elements, a move and four lines back to the start. Past this
  // check R is overwritten even when the result is false, so callers may use it after true only.
  const int N = P.elementCount();
  if (N != 5 && N != 4) return false;
  R = P.boundingRect();
  for (int I = 0; I < N; ++I) {
    const auto E = P.elementAt(I);
    if (I > 0 && !E.isLineTo()) return false;
    if ((E.x != R.left() && E.x != R.right()) || (E.y != R.top() && E.y != R.bottom()))
      return false;
  }
  return true;
}

// ---- TCanvas -----------------------------------------------------------------------

TCanvas::TCanvas() { FCaps = ScreenCaps(); }

// Caps, when given, replaces what the device reports. Without a Device the canvas keeps its state
// and mapping but draws nothing.
TCanvas::TCanvas(QPaintDevice* Device, const TDeviceCaps* Caps) {
  FCaps = Caps ? *Caps : CapsOfDevice(Device);
  if (Device) FBackend = std::make_unique<TPainterBackend>(Device);
}

TCanvas::TCanvas(QPainter* Painter, const TDeviceCaps& Caps) : FCaps(Caps) {
  if (Painter && Painter->isActive())
    FBackend = std::make_unique<TPainterBackend>(Painter, Painter->worldTransform());
}

TCanvas::~TCanvas() = default;

bool TCanvas::HasDevice() const { return FBackend != nullptr; }

void TCanvas::SetBackend(std::unique_ptr<TCanvasBackend> Backend) {
  FBackend = std::move(Backend);
  // A new backend knows none of the current state, so the next draw has to send it again even if
  // nothing changed on the canvas.
  FClipSent = FPenSent = FBrushSent = FBkSent = false;
}

// ---- Mapping -----------------------------------------------------------------------

int TCanvas::SetMapMode(int Mode) {
  const int Old = FMapMode;
  // An unknown mode returns 0 and changes nothing. The origins are kept across a change of mode.
  if (Mode < MM_TEXT || Mode > MM_ANISOTROPIC) return 0;
  FMapMode = Mode;
  const int DX = FCaps.LogPixelsX, DY = FCaps.LogPixelsY;
  switch (Mode) {
    case MM_TEXT:
      FWindowExt = {1, 1};
      FViewportExt = {1, 1};
      break;
    // Fixed metric and imperial modes: y grows upwards.
    case MM_LOMETRIC:
      // An inch is 254 tenths of a millimetre and DX pixels wide. At 96 pixels per inch y = 254
      // lands 96 pixels above the origin, because the viewport's y extent is negative.
      FWindowExt = {254, 254};
      FViewportExt = {DX, -DY};
      break;
    case MM_HIMETRIC:
      FWindowExt = {2540, 2540};
      FViewportExt = {DX, -DY};
      break;
    case MM_LOENGLISH:
      FWindowExt = {100, 100};
      FViewportExt = {DX, -DY};
      break;
    case MM_HIENGLISH:
      FWindowExt = {1000, 1000};
      FViewportExt = {DX, -DY};
      break;
    case MM_TWIPS:
      FWindowExt = {1440, 1440};
      FViewportExt = {DX, -DY};
      break;
    default: break;  // isotropic and anisotropic keep the current extents
  }
  UpdateTransform();
  return Old;
}

TSize TCanvas::SetWindowExtEx(int X, int Y) {
  const TSize Old = FWindowExt;
  // Zero is refused because UpdateTransform divides by the window extents. In the fixed modes the
  // call changes nothing but still returns the current extents.
  if ((FMapMode == MM_ISOTROPIC || FMapMode == MM_ANISOTROPIC) && X != 0 && Y != 0) {
    FWindowExt = {X, Y};
    UpdateTransform();
  }
  return Old;
}

TSize TCanvas::SetViewportExtEx(int X, int Y) {
  const TSize Old = FViewportExt;
  // A negative extent is accepted and turns its axis round; a zero would make a scale of 0, which
  // DPtoLP and GetClipBox divide by.
  if ((FMapMode == MM_ISOTROPIC || FMapMode == MM_ANISOTROPIC) && X != 0 && Y != 0) {
    FViewportExt = {X, Y};
    UpdateTransform();
  }
  return Old;
}

TPoint TCanvas::SetWindowOrgEx(int X, int Y) {
  const TPoint Old = FWindowOrg;
  FWindowOrg = {X, Y};
  UpdateTransform();
  return Old;
}

TPoint TCanvas::SetViewportOrgEx(int X, int Y) {
  const TPoint Old = FViewportOrg;
  FViewportOrg = {X, Y};
  UpdateTransform();
  return Old;
}

// LPtoDPF works from the scales and LogicalToDevice returns the matrix, so both are derived here
// together and this must run after a change of mode, extents or origins.
void TCanvas::UpdateTransform() {
  double SX = double(FViewportExt.cx) / FWindowExt.cx;
  double SY = double(FViewportExt.cy) / FWindowExt.cy;
  if (FMapMode == MM_ISOTROPIC) {
    // One logical unit is as long on both axes: the smaller scale wins, the
    // signs stay those of the extents.
    const double M = std::min(std::abs(SX), std::abs(SY));
    // A window of 100 x 100 with a viewport of 200 x -300 gives scales of 2 and -3, which become 2
    // and -2.
    SX = std::copysign(M, SX);
    SY = std::copysign(M, SY);
  }
  FScaleX = SX;
  FScaleY = SY;
  // With window origin 10, viewport origin 50 and scale 2 the offset is 50 - 20 = 30, so logical
  // 10 lands on 2 * 10 + 30 = 50, the viewport origin.
  FXform = QTransform(SX, 0, 0, SY, FViewportOrg.X - FWindowOrg.X * SX,
                      FViewportOrg.Y - FWindowOrg.Y * SY);
}

QTransform TCanvas::LogicalToDevice() const { return FXform; }

// Keeps the fractions of a pixel. Shapes are placed with this and not with the rounded LPtoDP.
QPointF TCanvas::LPtoDPF(double X, double Y) const {
  return QPointF((X - FWindowOrg.X) * FScaleX + FViewportOrg.X,
                 (Y - FWindowOrg.Y) * FScaleY + FViewportOrg.Y);
}

TPoint TCanvas::LPtoDP(TPoint P) const {
  const QPointF D = LPtoDPF(P.X, P.Y);
  return {int(std::lround(D.x())), int(std::lround(D.y()))};
}

// Inverts the mapping and rounds, so a round trip may drift: at scale 0.5 logical 3 maps to 1.5,
// LPtoDP rounds that to 2, and 2 comes back as 4.
TPoint TCanvas::DPtoLP(TPoint P) const {
  const double X = (P.X - FViewportOrg.X) / FScaleX + FWindowOrg.X;
  const double Y = (P.Y - FViewportOrg.Y) / FScaleY + FWindowOrg.Y;
  return {int(std::lround(X)), int(std::lround(Y))};
}

double TCanvas::ScaleX() const { return FScaleX; }
double TCanvas::ScaleY() const { return FScaleY; }

// ---- Clipping ----------------------------------------------------------------------

static int RegionKind(bool IsRect, const QRectF& R, const QPainterPath& P) {
  if (IsRect) return R.isEmpty() ? NULLREGION : SIMPLEREGION;
  return P.isEmpty() || P.boundingRect().isEmpty() ? NULLREGION : COMPLEXREGION;
}

int TCanvas::IntersectClipRect(int L, int T, int R, int B) {
  // The box is mapped with the mapping of this moment; later changes of origin or extents leave
  // the clip where it is.
  const QPointF A = LPtoDPF(L, T), C = LPtoDPF(R, B);
  QRectF Box = NormRect(A.x(), A.y(), C.x(), C.y());
  if (!FHasClip) {
    FClipIsRect = true;
    FClipRect = Box;
  } else if (FClipIsRect) {
    FClipRect = FClipRect.intersected(Box);
    // An empty intersection stays an active clip of no size, so that drawing is cut off and not
    // set free. Its place at the box's corner gives GetClipBox a position there.
    if (FClipRect.isEmpty()) FClipRect = QRectF(Box.topLeft(), QSizeF(0, 0));
  } else {
    QPainterPath P;
    P.addRect(Box);
    FClip = FClip.intersected(P);
    QRectF Rect;
    // Cutting a path with a box can leave a plain rectangle, which is then treated as one from
    // here on: compared, sent and reported without its path.
    if (PathIsRect(FClip, Rect)) {
      FClipIsRect = true;
      FClipRect = Rect;
    }
  }
  FHasClip = true;
  if (FClipIsRect) {
    FClip = QPainterPath();
    FClip.addRect(FClipRect);
  }
  FClipSent = false;
  return RegionKind(FClipIsRect, FClipRect, FClip);
}

int TCanvas::SelectClipRgn(const THRgn* Rgn) {
  FClipSent = false;
  // A null region lifts the clip altogether, which is different from an empty region: that one
  // clips everything away.
  if (!Rgn) {
    FHasClip = false;
    FClipIsRect = false;
    FClip = QPainterPath();
    return SIMPLEREGION;
  }
  FHasClip = true;
  FClip = Rgn->Path();
  QRectF R;
  FClipIsRect = PathIsRect(FClip, R);
  FClipRect = FClipIsRect ? R : QRectF();
  return RegionKind(FClipIsRect, FClipRect, FClip);
}

TRect TCanvas::GetClipBox() const {
  const QRectF Dev = FHasClip ? (FClipIsRect ? FClipRect : FClip.boundingRect())
                              : QRectF(0, 0, FCaps.HorzRes, FCaps.VertRes);
  const double L1 = (Dev.left() - FViewportOrg.X) / FScaleX + FWindowOrg.X;
  const double L2 = (Dev.right() - FViewportOrg.X) / FScaleX + FWindowOrg.X;
  const double T1 = (Dev.top() - FViewportOrg.Y) / FScaleY + FWindowOrg.Y;
  const double T2 = (Dev.bottom() - FViewportOrg.Y) / FScaleY + FWindowOrg.Y;
  // Rounds outwards so that the box covers the whole clip. The 1e-9 absorbs floating-point noise:
  // a right edge of 30.0000000001 gives 30 and not 31. Negative scales swap the edges, hence min
  // and max.
  return {int(std::floor(std::min(L1, L2) + 1e-9)), int(std::floor(std::min(T1, T2) + 1e-9)),
          int(std::ceil(std::max(L1, L2) - 1e-9)), int(std::ceil(std::max(T1, T2) - 1e-9))};
}

int TCanvas::SetBkMode(int Mode) {
  const int Old = FBkMode;
  if (Mode == TRANSPARENT || Mode == OPAQUE) FBkMode = Mode;
  return Old;
}

TColor TCanvas::SetBkColor(TColor C) {
  const TColor Old = FBkColor;
  FBkColor = C;
  return Old;
}

// ---- State to the backend ---------------------------------------------------------------

void TCanvas::SyncClip() {
  // Reads FBackend without a check, so callers test it first. The clip setters clear the flag even
  // when the new clip equals the old one.
  if (FClipSent) return;
  TDeviceClip C;
  C.Active = FHasClip;
  C.IsRect = FClipIsRect;
  C.Rect = FClipRect;
  if (FHasClip && !FClipIsRect) C.Path = FClip;
  FBackend->SetClip(C);
  FClipSent = true;
}

void TCanvas::Sync(bool UsesPen, bool UsesBrush) {
  SyncClip();
  if (UsesPen) {
    TDevicePen P;
    P.Color = ColorToRGB(FPen.Color()) & 0xFFFFFF;
    // A pen in pmNop mode keeps its style on the canvas but reaches the backend as clear.
    P.Style = FPen.Mode() == pmNop ? psClear : FPen.Style();
    // Width 0 stays 0 at any scale. Other widths follow the horizontal scale alone: 3 units at a
    // scale of 2.5 give 7.5 pixels.
    P.Width = FPen.Width() == 0 ? 0.0f : float(FPen.Width() * std::abs(FScaleX));
    if (!FPenSent || !(P == FSentPen)) {
      FBackend->SetPen(P);
      FSentPen = P;
      FPenSent = true;
    }
  }
  if (UsesBrush) {
    TDeviceBrush B;
    B.Color = ColorToRGB(FBrush.Color()) & 0xFFFFFF;
    // The mask on the colour cannot carry clNone, so a brush without colour is expressed through
    // its style.
    B.Style = FBrush.Color() == clNone ? bsClear : FBrush.Style();
    if (!FBrushSent || !(B == FSentBrush)) {
      FBackend->SetBrush(B);
      FSentBrush = B;
      FBrushSent = true;
    }
  }
  TDeviceBackground K;
  K.Opaque = FBkMode == OPAQUE;
  K.Color = ColorToRGB(FBkColor) & 0xFFFFFF;
  if (!FBkSent || !(K == FSentBk)) {
    FBackend->SetBackground(K);
    FSentBk = K;
    FBkSent = true;
  }
}

// ---- Drawing -------------------------------------------------------------------------------

void TCanvas::MoveTo(int X, int Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  const TPoint From = FPenPos;
  // The pen position moves before the early return, so the next LineTo starts at the right point
  // even when this line draws nothing.
  FPenPos = {X, Y};
  if (!FBackend || FPen.Style() == psClear || From == FPenPos) return;
  Sync(true, false);
  const QPointF P[2] = {LPtoDPF(From.X, From.Y), LPtoDPF(X, Y)};
  FBackend->Polyline(P, 2);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (!FBackend || FPen.Style() == psClear || Points.size() < 2) return;
  Sync(true, false);
  std::vector<QPointF> D;
  D.reserve(Points.size());
  for (const TPoint& P : Points) D.push_back(LPtoDPF(P.X, P.Y));
  FBackend->Polyline(D.data(), int(D.size()));
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  // A clear pen is no reason to leave here, unlike in Polyline, because the brush may still fill
  // the area.
  if (!FBackend || Points.size() < 2) return;
  Sync(true, true);
  std::vector<QPointF> D;
  D.reserve(Points.size());
  for (const TPoint& P : Points) D.push_back(LPtoDPF(P.X, P.Y));
  FBackend->Polygon(D.data(), int(D.size()));
}

QRectF TCanvas::DeviceBox(int X1, int Y1, int X2, int Y2) const {
  const QPointF A = LPtoDPF(X1, Y1), B = LPtoDPF(X2, Y2);
  return NormRect(A.x(), A.y(), B.x(), B.y());
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!FBackend) return;
  Sync(true, true);
  FBackend->Rectangle(DeviceBox(X1, Y1, X2, Y2));
}

void TCanvas::FillRect(const TRect& R) {
  if (!FBackend || FBrush.Style() == bsClear) return;
  Sync(false, true);
  FBackend->FillRect(DeviceBox(R.Left, R.Top, R.Right, R.Bottom));
}

void TCanvas::FrameRect(const TRect& R) {
  if (!FBackend || FBrush.Style() == bsClear) return;
  Sync(false, true);
  // The frame is drawn with the brush and is one logical unit thick on either axis: at a scale of
  // 2.5 that is 2.5 pixels.
  FBackend->FrameRect(DeviceBox(R.Left, R.Top, R.Right, R.Bottom), float(std::abs(FScaleX)),
                      float(std::abs(FScaleY)));
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!FBackend) return;
  Sync(true, true);
  FBackend->Ellipse(DeviceBox(X1, Y1, X2, Y2));
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int W, int H) {
  if (!FBackend) return;
  Sync(true, true);
  // W and H are full axes in logical units, so they are scaled and halved: W = 20 at a scale of 3
  // gives a radius of 30 pixels.
  FBackend->RoundRect(DeviceBox(X1, Y1, X2, Y2), float(std::abs(W * FScaleX) / 2),
                      float(std::abs(H * FScaleY) / 2));
}

void TCanvas::StretchDraw(const TRect& R, const TGraphic* Graphic) {
  if (!FBackend || !Graphic || Graphic->Empty()) return;
  const QPointF P1 = LPtoDPF(R.Left, R.Top), P2 = LPtoDPF(R.Right, R.Bottom);
  if (auto* M = dynamic_cast<const TMetafile*>(Graphic)) {
    const auto& Data = M->Data();
    if (!Data || Data->Width() <= 0 || Data->Height() <= 0) return;
    SyncClip();
    // Maps the picture's own pixels onto the target. The corners are not put in order, so a target
    // that runs backwards in device pixels mirrors the picture. Pen and brush are not sent, as the
    // records bring their own.
    const QTransform T((P2.x() - P1.x()) / Data->Width(), 0, 0, (P2.y() - P1.y()) / Data->Height(),
                       P1.x(), P1.y());
    FBackend->Picture(Data, T);
  } else if (auto* B = dynamic_cast<const TBitmap*>(Graphic)) {
    SyncClip();
    FBackend->Image(P1, P2, B->Image());
  }
}

void TCanvas::Draw(int X, int Y, const TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  // The graphic's pixel size is taken as logical units, so the mapping scales it like any other
  // shape.
  StretchDraw(Rect(X, Y, X + Graphic->Width(), Y + Graphic->Height()), Graphic);
}

void TCanvas::DrawTextRunDevice(const TTextRun& Run) {
  if (!FBackend) return;
  // The run carries its font, colours and device-pixel positions itself, so the clip is the one
  // piece of canvas state it needs.
  SyncClip();
  FBackend->TextRun(Run);
}

}  // namespace vz
