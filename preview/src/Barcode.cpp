// Barcodes on the page: the encoder's shapes filled into the page picture at
// a hundredth of the drawing unit, turned by quarter turns.
#include "preview/vzPrev.h"

#include "core/Finally.h"

#include <cmath>

namespace vz {

namespace {

// Page position (0.001 mm) of a point (U, V) of a symbol W x H (mm) turned
// by Rotation degrees clockwise about the page point (X, Y) (0.1 mm).
QPointF Turned(int X, int Y, double U, double V, double W, double H, int Rotation) {
  // The turned box keeps its top-left corner at (X, Y), so each case shifts the result back to
  // zero or more. With W = 30 and H = 10, the corner (0, 0) goes to (10, 0) at 90, to (30, 10) at
  // 180 and to (0, 30) at 270.
  double PU = U, PV = V;
  switch (Rotation) {
    case 90:
      PU = H - V;
      PV = U;
      break;
    case 180:
      PU = W - U;
      PV = H - V;
      break;
    case 270:
      PU = V;
      PV = W - U;
      break;
    default: break;
  }
  // X is in 0.1 mm and PU in mm: X = 50 with PU = 2.5 gives 5000 + 2500 = 7500.
  return QPointF(X * 100.0 + PU * 1000.0, Y * 100.0 + PV * 1000.0);
}

}  // namespace

void TCustomvzPrev::DrawShapes(int X, int Y, const TBarcodeShapes& S, double MmPerUnit,
                               int Rotation) {
  TCanvas* C = Canvas();
  if (!C) return;
  const double W = S.Width * MmPerUnit, H = S.Height * MmPerUnit;
  // A finer logical unit for the bars: 0.001 mm.
  const TSize Ext = C->GetWindowExtEx();
  const TPoint Org = C->GetWindowOrgEx();
  TBrush SavedBrush;
  SavedBrush.Assign(C->Brush());
  // Runs on every way out, so an exception while filling cannot leave the page at the finer scale.
  TFinally Restore([&] {
    C->SetWindowExtEx(Ext.cx, Ext.cy);
    C->SetWindowOrgEx(Org.X, Org.Y);
    C->SetBrush(&SavedBrush);
  });
  // Extent and origin grow by the same factor, so a page point keeps its place: 50 becomes 5000.
  C->SetWindowExtEx(Ext.cx * 100, Ext.cy * 100);
  C->SetWindowOrgEx(Org.X * 100, Org.Y * 100);
  C->Brush()->SetColor(clBlack);
  C->Brush()->SetStyle(bsSolid);
  for (const QRectF& B : S.Bars) {
    const QPointF P1 = Turned(X, Y, B.left() * MmPerUnit, B.top() * MmPerUnit, W, H, Rotation);
    const QPointF P2 = Turned(X, Y, B.right() * MmPerUnit, B.bottom() * MmPerUnit, W, H, Rotation);
    // Turning can swap the corners, so min and max order them again. Edges are rounded, not
    // widths, so bars sharing an edge still meet.
    C->FillRect(Rect(
        int(std::lround(std::min(P1.x(), P2.x()))), int(std::lround(std::min(P1.y(), P2.y()))),
        int(std::lround(std::max(P1.x(), P2.x()))), int(std::lround(std::max(P1.y(), P2.y())))));
  }
  // The texts below are placed in the page's own unit, so it has to be back before Restore runs.
  C->SetWindowExtEx(Ext.cx, Ext.cy);
  C->SetWindowOrgEx(Org.X, Org.Y);
  if (S.Texts.empty()) return;
  // Human-readable text centred on its baseline point, turned with the bars.
  TFont SavedFont;
  SavedFont.Assign(C->Font());
  TFinally PutFontBack([&] { C->SetFont(&SavedFont); });
  const int SavedBk = C->SetBkMode(TRANSPARENT);
  TFinally PutBkBack([&] { C->SetBkMode(SavedBk); });
  for (const TBarcodeText& T : S.Texts) {
    TFont* F = C->Font();
    F->SetName(QStringLiteral("Arial"));
    F->SetStyle(0);
    F->SetColor(clBlack);
    // Negative means em height, in 0.1 mm: size 10 at 0.25 mm a unit gives -25.
    F->SetHeight(-std::max(1, int(std::lround(T.Size * MmPerUnit * 10.0))));
    // Orientation counts tenths of a degree counter-clockwise but Rotation is clockwise, so 90
    // becomes 2700.
    F->SetOrientation(Rotation == 0 ? 0 : (360 - Rotation) * 10);
    TTextMetric M;
    C->GetTextMetrics(M);
    const double HalfWidth = C->TextWidth(T.Text) / 20.0;  // mm
    const double Ascent = M.tmAscent / 10.0;
    // TextOut takes the top-left of the text cell, so the baseline point moves left by half the
    // width and up by the ascent before it is turned.
    const QPointF P = Turned(X, Y, T.Position.x() * MmPerUnit - HalfWidth,
                             T.Position.y() * MmPerUnit - Ascent, W, H, Rotation);
    C->TextOut(int(std::lround(P.x() / 100.0)), int(std::lround(P.y() / 100.0)), T.Text);
  }
}

void TCustomvzPrev::DrawBarcode(int X, int Y, TBarcodeSymbology Symbology, const QString& Data,
                                int Module, int BarHeight, int Rotation, bool ShowText) {
  if (!Canvas()) return;
  if (Module <= 0)
    throw EBarcodeError(QStringLiteral("%1 barcode: a module of %2 is not a size")
                            .arg(SymbologyName(Symbology))
                            .arg(Module));
  // The range test is needed because -90 and 360 also divide by 90.
  if (Rotation % 90 != 0 || Rotation < 0 || Rotation > 270)
    throw EBarcodeError(QStringLiteral("%1 barcode: rotation %2 is not a quarter turn")
                            .arg(SymbologyName(Symbology))
                            .arg(Rotation));
  TBarcodeShapes S = EncodeBarcode(Symbology, Data, ShowText);
  // Module is in 0.01 mm: 25 with an encoder module of 1 gives 0.25 mm a unit.
  const double MmPerUnit = Module / 100.0 / S.Module;
  // Bars of the asked height: stretch the bar area (everything above the
  // bars' bottom) to it; QR modules stay square.
  if (Symbology != bsQR && BarHeight > 0 && !S.Bars.empty()) {
    double Bottom = 0;
    for (const QRectF& B : S.Bars) Bottom = std::max(Bottom, B.bottom());
    // Short becomes the bottom of the shortest bars. Only the part down to it is stretched; longer
    // bars keep their overhang.
    double Top = S.Bars[0].top(), Short = S.Bars[0].bottom();
    for (const QRectF& B : S.Bars) {
      Top = std::min(Top, B.top());
      Short = std::min(Short, B.bottom());
    }
    const double Want = BarHeight / 10.0 / MmPerUnit;  // units
    const double Scale = (Short - Top) > 0 ? Want / (Short - Top) : 1;
    // With Top 0, Short 50 and Want 100, Scale is 2 and Grow 50: a bar ending at 50 now ends at
    // 100, one ending at 55 ends at 105, and the texts move down by 50.
    const double Grow = (Short - Top) * (Scale - 1);
    for (QRectF& B : S.Bars) {
      const double NewTop = Top + (B.top() - Top) * Scale;
      const double NewBottom =
          B.bottom() <= Short + 1e-9 ? Top + (B.bottom() - Top) * Scale : B.bottom() + Grow;
      B = QRectF(B.left(), NewTop, B.width(), NewBottom - NewTop);
    }
    for (TBarcodeText& T : S.Texts) T.Position.ry() += Grow;
    S.Height += Grow;
  }
  DrawShapes(X, Y, S, MmPerUnit, Rotation);
}

bool TCustomvzPrev::CustomerBarcode(int X, int Y, const QString& Zip, const QString& Address,
                                    double Points, int Rotation) {
  if (!Canvas()) return false;
  if (Rotation % 90 != 0 || Rotation < 0 || Rotation > 270)
    throw EBarcodeError(
        QStringLiteral("Customer barcode: rotation %1 is not a quarter turn").arg(Rotation));
  // MakeCustomerBarcode may yield no code; the result is then false and nothing is drawn. A wrong
  // rotation has thrown before that.
  const TCustomerBarcode Code = MakeCustomerBarcode(Zip, Address);
  if (!Code.HasBarcode) return false;
  // The scale of 1.0 means these shapes are taken as millimetres already.
  DrawShapes(X, Y, CustomerBarcodeShapes(Code, Points), 1.0, Rotation);
  return true;
}

}  // namespace vz
