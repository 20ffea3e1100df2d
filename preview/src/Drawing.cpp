// The drawing interface of the preview component: font, pen and brush,
// lines and shapes, anchored and boxed text. Every operation draws on the
// open recording canvas and does nothing while none is open.
#include "preview/vzPrev.h"

#include <cmath>

namespace vz {

// Rescales the height from the font's own pixels per inch to 254 per inch, which is 0.1 mm a unit.
// The fraction is cut towards zero and the sign kept: -16 at 96 gives -42.33, so -42. The old
// resolution must be read before it is replaced; a second call changes nothing.
void ConvertToPageScale(TFont* Font) {
  Font->SetHeight(int(std::trunc(double(Font->Height()) * 254.0 / double(Font->PixelsPerInch()))));
  Font->SetPixelsPerInch(254);
}

// ---- Font, pen and brush ------------------------------------------------------

void TCustomvzPrev::FontSize(double S) {
  if (!FCanvas) return;
  // Points to 0.1 mm, negative for the em height: 12 points are 42.33 units, so -42.
  FCanvas->Font()->SetHeight(-Roundoff(S * 254.0 / 72.0));
}

// Takes V unconverted, in drawing units and with its sign, unlike FontSize.
void TCustomvzPrev::FontHeight(int V) {
  if (FCanvas) FCanvas->Font()->SetHeight(V);
}

void TCustomvzPrev::FontName(const QString& V) {
  if (FCanvas) FCanvas->Font()->SetName(V);
}

void TCustomvzPrev::FontColor(TColor V) {
  if (FCanvas) FCanvas->Font()->SetColor(V);
}

void TCustomvzPrev::FontStyle(TFontStyles V) {
  if (FCanvas) FCanvas->Font()->SetStyle(V);
}

void TCustomvzPrev::FontCharset(uint8_t V) {
  if (FCanvas) FCanvas->Font()->SetCharset(V);
}

void TCustomvzPrev::FontAssign(const TFont* V) {
  // A null font is ignored and the current one stays.
  if (!FCanvas || !V) return;
  FCanvas->Font()->Assign(V);
  // The height as given, whatever the pixels per inch of either font.
  FCanvas->Font()->SetHeight(V->Height());
}

void TCustomvzPrev::PenColor(TColor V) {
  if (FCanvas) FCanvas->Pen()->SetColor(V);
}

// Dashed and dotted lines are drawn with the thinnest pen, never with width 1.
void TCustomvzPrev::PenStyle(TPenStyle V) {
  if (!FCanvas) return;
  TPen* Pen = FCanvas->Pen();
  // PenWidth makes the same check from its side, so style and width may be set in either order.
  // Other widths are kept, and a width turned to 0 here stays 0 when the style goes back to solid.
  if ((V == psDash || V == psDot) && Pen->Width() == 1) Pen->SetWidth(0);
  Pen->SetStyle(V);
}

void TCustomvzPrev::PenWidth(int V) {
  if (!FCanvas) return;
  TPen* Pen = FCanvas->Pen();
  // Tests the style already on the pen; a later change of style is caught by PenStyle.
  if (V == 1 && (Pen->Style() == psDash || Pen->Style() == psDot)) V = 0;
  Pen->SetWidth(V);
}

void TCustomvzPrev::BrushColor(TColor V) {
  if (FCanvas) FCanvas->Brush()->SetColor(V);
}

void TCustomvzPrev::BrushStyle(TBrushStyle V) {
  if (FCanvas) FCanvas->Brush()->SetStyle(V);
}

// ---- Lines and shapes ----------------------------------------------------------

void TCustomvzPrev::MoveTo(int X, int Y) {
  if (FCanvas) FCanvas->MoveTo(X, Y);
}

void TCustomvzPrev::LineTo(int X, int Y) {
  if (FCanvas) FCanvas->LineTo(X, Y);
}

// Both X values come before both Y values here and in the box methods below, while the canvas
// wants point by point. Line(0, 100, 50, 50) is therefore a horizontal line at Y = 50.
void TCustomvzPrev::Line(int X1, int X2, int Y1, int Y2) {
  if (!FCanvas) return;
  FCanvas->MoveTo(X1, Y1);
  FCanvas->LineTo(X2, Y2);
}

void TCustomvzPrev::Rectangle(int X1, int X2, int Y1, int Y2) {
  if (FCanvas) FCanvas->Rectangle(X1, Y1, X2, Y2);
}

void TCustomvzPrev::FillRect(int X1, int X2, int Y1, int Y2) {
  if (FCanvas) FCanvas->FillRect(Rect(X1, Y1, X2, Y2));
}

void TCustomvzPrev::RectLine(int X1, int X2, int Y1, int Y2) {
  if (!FCanvas) return;
  // One connected line around the box; a polyline never fills.
  FCanvas->Polyline({Point(X1, Y1), Point(X2, Y1), Point(X2, Y2), Point(X1, Y2), Point(X1, Y1)});
}

void TCustomvzPrev::FrameRect(int X1, int X2, int Y1, int Y2) {
  if (FCanvas) FCanvas->FrameRect(Rect(X1, Y1, X2, Y2));
}

void TCustomvzPrev::Circle(int X, int Y, int D) {
  if (!FCanvas) return;
  // D is the diameter. The half is rounded and used on both sides, which keeps the centre exactly
  // on (X, Y) but can widen an odd size: D = 5 gives R = 3 and a box 6 wide.
  const int R = Roundoff(D / 2.0);
  // The transparent mode is not put back, so it also holds for what is drawn next.
  FCanvas->SetBkMode(TRANSPARENT);
  FCanvas->Ellipse(X - R, Y - R, X + R, Y + R);
}

void TCustomvzPrev::Ellipse(int X, int Y, int DX, int DY) {
  if (!FCanvas) return;
  // Each axis is halved and rounded by itself, as in Circle.
  const int A = Roundoff(DX / 2.0);
  const int B = Roundoff(DY / 2.0);
  FCanvas->SetBkMode(TRANSPARENT);
  FCanvas->Ellipse(X - A, Y - B, X + A, Y + B);
}

// ---- Anchored text -----------------------------------------------------------------

namespace {

// These choose which point of the text cell lies on (X1, Y1); AnchoredText turns the choice into a
// top-left corner.
enum THorz { hLeft, hCentre, hRight };
enum TVert { vTop, vCentre, vBottom };

// Puts the top-left of Text's cell where the anchor asks: W is the text's
// width, H the height of "Hg"; each is measured only when the anchor needs it.
void AnchoredText(TCanvas* C, int X1, int Y1, const QString& Text, THorz Hz, TVert Vt) {
  int Left = X1, Top = Y1;
  if (Hz != hLeft) {
    const int W = C->TextWidth(Text);
    // Half an odd width is rounded up, so the text leans left: X1 = 100 and W = 25 give 87 when
    // centred and 75 when right-aligned.
    Left = Hz == hCentre ? X1 - int(std::ceil(W / 2.0)) : X1 - W;
  }
  if (Vt != vTop) {
    // A fixed sample with an ascender and a descender gives texts in one font the same height, so
    // they line up whatever letters they hold.
    const int H = C->TextHeight(QStringLiteral("Hg"));
    Top = Vt == vCentre ? Y1 - int(std::ceil(H / 2.0)) : Y1 - H;
  }
  // Keeps the text cell from being filled. The brush stays clear afterwards, so shapes drawn next
  // are not filled until the brush is set again.
  C->Brush()->SetStyle(bsClear);
  C->TextOut(Left, Top, Text);
}

}  // namespace

void TCustomvzPrev::TextOut(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hLeft, vTop);
}
void TCustomvzPrev::TextOutLT(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hLeft, vTop);
}
void TCustomvzPrev::TextOutLC(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hLeft, vCentre);
}
void TCustomvzPrev::TextOutLB(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hLeft, vBottom);
}
void TCustomvzPrev::TextOutCT(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hCentre, vTop);
}
// TextRectFit calls this for each character, with the centre of its cell as the anchor.
void TCustomvzPrev::TextOutCC(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hCentre, vCentre);
}
void TCustomvzPrev::TextOutCB(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hCentre, vBottom);
}
void TCustomvzPrev::TextOutRT(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hRight, vTop);
}
void TCustomvzPrev::TextOutRC(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hRight, vCentre);
}
// Y1 is the bottom of the whole cell, below the descenders, not the baseline.
void TCustomvzPrev::TextOutRB(int X1, int Y1, const QString& Text) {
  if (FCanvas) AnchoredText(FCanvas.get(), X1, Y1, Text, hRight, vBottom);
}

// ---- Boxed text ------------------------------------------------------------------------

namespace {

// One line, transparent background, clipped to the box; the brush is left alone.
void BoxedText(TCanvas* C, int X1, int X2, int Y1, int Y2, const QString& Text, unsigned Flags) {
  // Set on each call and left set; unlike AnchoredText, this needs no clear brush.
  C->SetBkMode(TRANSPARENT);
  TRect R = Rect(X1, Y1, X2, Y2);
  C->DrawText(Text, R, Flags);
}

}  // namespace

void TCustomvzPrev::TextRectLT(int X1, int X2, int Y1, int Y2, const QString& Text) {
  // Left and top are the defaults of DrawText, so no alignment flag is needed.
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE);
}
void TCustomvzPrev::TextRectLC(int X1, int X2, int Y1, int Y2, const QString& Text) {
  // DT_VCENTER and DT_BOTTOM work only together with DT_SINGLELINE, so the latter must stay in
  // these flag sets. TextRectLCEx comes here when the text is narrower than the box.
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_VCENTER);
}
void TCustomvzPrev::TextRectLB(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_BOTTOM);
}
void TCustomvzPrev::TextRectCT(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_CENTER);
}
// TextRectJust and TextRectJustTate hand over texts of at most one character to this method, since
// they have no gap to spread. TextRectCCEx uses it for text narrower than the box.
void TCustomvzPrev::TextRectCC(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas)
    BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}
void TCustomvzPrev::TextRectCB(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas)
    BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_CENTER | DT_BOTTOM);
}
void TCustomvzPrev::TextRectRT(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_RIGHT);
}
void TCustomvzPrev::TextRectRC(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas)
    BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
}
void TCustomvzPrev::TextRectRB(int X1, int X2, int Y1, int Y2, const QString& Text) {
  if (FCanvas) BoxedText(FCanvas.get(), X1, X2, Y1, Y2, Text, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
}

}  // namespace vz
