// Seven-digit postal codes in their row of boxes: three boxes, a short
// hyphen, four boxes, at a fixed distance from the paper's top-right corner
// (portrait) or turned a quarter clockwise onto the paper's right edge
// (landscape, the card's top at the paper's right).
#include "preview/vzPrev.h"
#include "printer_settings/vzSetPrinter.h"

#include <cmath>

namespace vz {

namespace {

// One set of boxes, 0.1 mm (pen widths in drawing units).
struct TZipBoxes {
  int BX;      // box size along the row
  int BY;      // box size across the row
  int P;       // pitch from one box to the next
  int G;       // start of the fourth box from the start of the first
  int R;       // first box from the right edge (portrait) or bottom edge (landscape)
  int T;       // row from the top edge (portrait) or right edge (landscape)
  int W1, W2;  // pen of boxes 1-3 and the hyphen; of boxes 4-7
  int Shift;   // extra downward shift of the digits, portrait only
  // The hyphen: from (3P + From) to (3P + To) along the row, at Across.
  int HyphenFrom, HyphenTo, HyphenToLandscape, HyphenAcross;
};

constexpr TZipBoxes kPostcardBoxes{60, 85, 70, 216, 552, 120, 5, 2, 0, -10, 4, 5, 40};
constexpr TZipBoxes kLargeBoxes{105, 138, 120, 370, 1007, 185, 7, 3, 2, -15, 8, 7, 65};

constexpr TColor kPaperRed = 0x0000FF;    // on paper
constexpr TColor kPreviewRed = 0xAAAAFF;  // RGB 255, 170, 170

// The digits of a code: half-width, "0".."9" only; the first three and the
// next four.
void SplitZip(const QString& HalfWidth, QString& First, QString& Second) {
  QString Digits;
  for (QChar C : HalfWidth)
    if (C >= u'0' && C <= u'9') Digits += C;
  First = Digits.left(3);
  Second = Digits.mid(3).left(4);
}

// Both constant sets share one drawing.
void DrawZip(TCustomvzPrev& V, const TZipBoxes& B, const QString& Zip, int OffsetX, int OffsetY,
             bool PrtOut, int DispOffsetY) {
  TCanvas* C = V.Canvas();
  if (!C) return;
  V.PenColor(PrtOut ? kPaperRed : kPreviewRed);
  V.PenStyle(psSolid);
  V.PenWidth(B.W1);
  const bool Printing = V.Printing();
  const int DX = Printing ? OffsetX : 0, DY = Printing ? OffsetY : 0;
  const bool Boxes = !Printing || PrtOut;
  const bool Portrait = V.DrawingOrientation() == poPortrait;

  QString First, Second;
  SplitZip(V.ToHankaku(Zip), First, Second);
  const int TW = C->TextWidth(QStringLiteral("0"));
  const int TH = C->TextHeight(QStringLiteral("0"));

  if (Portrait) {
    const int X0 = DX + V.ViewWidth() - B.R;
    const int Y0 = DY + B.T + DispOffsetY;
    if (Boxes) {
      for (int K = 0; K < 3; ++K) V.RectLine(X0 + B.P * K, X0 + B.P * K + B.BX, Y0, Y0 + B.BY);
      V.Line(X0 + 3 * B.P + B.HyphenFrom, X0 + 3 * B.P + B.HyphenTo, Y0 + B.HyphenAcross,
             Y0 + B.HyphenAcross);
      V.PenWidth(B.W2);
      for (int K = 0; K < 4; ++K)
        V.RectLine(X0 + B.G + B.P * K, X0 + B.G + B.P * K + B.BX, Y0, Y0 + B.BY);
    }
    const int Top = Y0 + B.Shift;
    for (int K = 0; K < First.size(); ++K)
      V.TextRectCC(X0 + B.P * K, X0 + B.P * K + B.BX, Top, Top + B.BY, First.mid(K, 1));
    for (int K = 0; K < Second.size(); ++K)
      V.TextRectCC(X0 + B.G + B.P * K, X0 + B.G + B.P * K + B.BX, Top, Top + B.BY,
                   Second.mid(K, 1));
    return;
  }

  const int X0 = DX + V.ViewWidth() - B.T - B.BY + DispOffsetY;
  const int Y0 = DY + V.ViewHeight() - B.R;
  if (Boxes) {
    for (int K = 0; K < 3; ++K) V.RectLine(X0, X0 + B.BY, Y0 + B.P * K, Y0 + B.P * K + B.BX);
    V.Line(X0 + B.HyphenAcross, X0 + B.HyphenAcross, Y0 + 3 * B.P + B.HyphenFrom,
           Y0 + 3 * B.P + B.HyphenToLandscape);
    V.PenWidth(B.W2);
    for (int K = 0; K < 4; ++K)
      V.RectLine(X0, X0 + B.BY, Y0 + B.G + B.P * K, Y0 + B.G + B.P * K + B.BX);
  }
  // Turned to read downward, centred in the boxes.
  const int CX = int(std::trunc(B.BY / 2.0 + TH / 2.0));
  const int CY = int(std::trunc(B.BX / 2.0 - TW / 2.0));
  for (int K = 0; K < First.size(); ++K)
    V.TextSpecial(X0 + CX + 3, Y0 + CY + B.P * K, 270, 100, First.mid(K, 1));
  for (int K = 0; K < Second.size(); ++K)
    V.TextSpecial(X0 + CX + 3, Y0 + B.G + CY + B.P * K, 270, 100, Second.mid(K, 1));
}

}  // namespace

void TCustomvzPrev::ZipOut(const QString& Zip, int OffsetX, int OffsetY, bool PrtOut,
                           int DispOffsetY) {
  DrawZip(*this, kPostcardBoxes, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

void TCustomvzPrev::ZipOutEx(const QString& Zip, int OffsetX, int OffsetY, bool PrtOut,
                             int DispOffsetY) {
  DrawZip(*this, kLargeBoxes, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

}  // namespace vz
