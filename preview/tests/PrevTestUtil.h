#pragma once
// Helpers of the preview tests: a component with its protected state within
// reach, a backend that collects what a page picture holds (in the page's
// tenths of a millimetre), and renderings of a page at one pixel per 0.1 mm.
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "preview/vzPrev.h"
#include "printer_settings/vzSetPrinter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <QPainter>
#include <QTransform>
#include <vector>

namespace vz::test {

class TTestPrev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  // The paper record a stored form brings along (used when no printer exists).
  void UseStoredPaper(int PaperW, int PaperH, int Left, int Top, int Right, int Bottom, int Dpi = 600) {
    TvzPaperGeometry G;
    G.PaperWidth = PaperW;
    G.PaperHeight = PaperH;
    G.LeftOffset = Left;
    G.TopOffset = Top;
    G.RightOffset = Right;
    G.BottomOffset = Bottom;
    G.PageWidth = Right - Left;
    G.PageHeight = Bottom - Top;
    G.XResolution = G.YResolution = Dpi;
    TCustomvzPrev::UseStoredPaper(G, StoredPaperName(), BinNameValue());
  }
  void SetStoredBinName(const QString& Name) { TCustomvzPrev::UseStoredPaper(Geometry(), StoredPaperName(), Name); }
  void SetPrintingFlag(bool V) { SetPrinting(V); }
  size_t StoredPages() const { return RecordedPages().size(); }
  int DesignedWidth() const { return DesignedPaperWidth(); }
  int DesignedHeight() const { return DesignedPaperHeight(); }
  int PixelWidth() const { return MetaWidth(); }
  int PixelHeight() const { return MetaHeight(); }
  using TCustomvzPrev::MapMode;
  using TCustomvzPrev::StoredOrientation;
  int UnprintableLeft() const { return Geometry().PaperLO; }
  int UnprintableTop() const { return Geometry().PaperTO; }
  using TCustomvzPrev::SavedCursor;
  int vzPaperWidth() const { return Geometry().vzPaperWidth; }
  int vzPaperHeight() const { return Geometry().vzPaperHeight; }
  void Recalc() { CalcPaperGeometry(); }
  void MapPrinterCanvas(TCanvas* C) { SetCanvasMapping(C, false); }
  void Snapshot() { TakeSettingsSnapshot(); }
};

// One primitive of a picture, geometry in page units (0.1 mm).
struct TShot {
  enum TKind { Line, Polygon, Rectangle, Ellipse, RoundRect, Fill, Frame, Image, Text } Kind = Line;
  std::vector<QPointF> Points;  // Line, Polygon
  QRectF Box;                   // boxes; Text: Origin in Box.topLeft()
  TDevicePen Pen;
  TDeviceBrush Brush;
  TDeviceBackground Bk;
  QString Chars;  // Text
  std::vector<double> Advances;  // Text: per character, page units (empty: the font's own)
  TLogFont Font;
  double EmHeight = 0;  // Text, page units
  bool Clipped = false;
  QRectF Clip;          // page units, when Clipped and rectangular
};

// Plays a picture (nested pictures included) and keeps every primitive,
// mapped from the picture's pixels to page units by ToPage.
class TCapture : public TCanvasBackend {
public:
  TCapture(const TMetafile& Picture, double PageWidth, double PageHeight) {
    const auto& D = *Picture.Data();
    FT = QTransform::fromScale(PageWidth / D.Width(), PageHeight / D.Height());
    PlayMetafile(D, *this);
  }
  std::vector<TShot> Shots;

  std::vector<TShot> Of(TShot::TKind K) const {
    std::vector<TShot> R;
    for (const auto& S : Shots)
      if (S.Kind == K) R.push_back(S);
    return R;
  }

  void SetPen(const TDevicePen& P) override { FPen = P; }
  void SetBrush(const TDeviceBrush& B) override { FBrush = B; }
  void SetBackground(const TDeviceBackground& B) override { FBk = B; }
  void SetClip(const TDeviceClip& C) override { FClip = C; }
  void Polyline(const QPointF* P, int N) override { AddPoints(TShot::Line, P, N); }
  void Polygon(const QPointF* P, int N) override { AddPoints(TShot::Polygon, P, N); }
  void Rectangle(const QRectF& B) override { AddBox(TShot::Rectangle, B); }
  void Ellipse(const QRectF& B) override { AddBox(TShot::Ellipse, B); }
  void RoundRect(const QRectF& B, float, float) override { AddBox(TShot::RoundRect, B); }
  void FillRect(const QRectF& B) override { AddBox(TShot::Fill, B); }
  void FrameRect(const QRectF& B, float, float) override { AddBox(TShot::Frame, B); }
  void Image(const QPointF& P1, const QPointF& P2, const QImage&) override {
    AddBox(TShot::Image, QRectF(P1, P2));
  }
  void Picture(const std::shared_ptr<const TMetafileData>& Data, const QTransform& T) override {
    const QTransform Saved = FT;
    const TDeviceClip SavedClip = FClip;
    FT = T * FT;
    PlayMetafile(*Data, *this);
    FT = Saved;
    FClip = SavedClip;
  }
  void TextRun(const TTextRun& Run) override {
    TShot S = Base(TShot::Text);
    S.Box = QRectF(FT.map(Run.Origin), QSizeF());
    S.Chars = Run.Text;
    for (float A : Run.Advances) S.Advances.push_back(A * FT.m11());
    S.Font = Run.Font;
    S.EmHeight = Run.EmHeight * FT.m22();
    Shots.push_back(S);
  }

private:
  TShot Base(TShot::TKind K) const {
    TShot S;
    S.Kind = K;
    S.Pen = FPen;
    S.Brush = FBrush;
    S.Bk = FBk;
    if (FClip.Active && FClip.IsRect) {
      S.Clipped = true;
      S.Clip = FT.mapRect(FClip.Rect);
    }
    return S;
  }
  void AddPoints(TShot::TKind K, const QPointF* P, int N) {
    TShot S = Base(K);
    for (int I = 0; I < N; ++I) S.Points.push_back(FT.map(P[I]));
    Shots.push_back(S);
  }
  void AddBox(TShot::TKind K, const QRectF& B) {
    TShot S = Base(K);
    S.Box = FT.mapRect(B);
    Shots.push_back(S);
  }
  QTransform FT;
  TDevicePen FPen;
  TDeviceBrush FBrush;
  TDeviceBackground FBk;
  TDeviceClip FClip;
};

// The picture rendered at one pixel per page unit (the picture's whole
// logical page onto a white image of PageWidth x PageHeight pixels).
inline QImage Render(const TMetafile& Picture, int PageWidth, int PageHeight) {
  QImage I(PageWidth, PageHeight, QImage::Format_RGB32);
  I.fill(Qt::white);
  QPainter P(&I);
  Picture.Paint(P, QRectF(0, 0, PageWidth, PageHeight));
  return I;
}

// Page-unit geometry comes back through float device coordinates.
constexpr double Tol = 1e-3;
inline ::testing::AssertionResult SameBox(const QRectF& A, const QRectF& B) {
  if (std::abs(A.left() - B.left()) <= Tol && std::abs(A.top() - B.top()) <= Tol &&
      std::abs(A.right() - B.right()) <= Tol && std::abs(A.bottom() - B.bottom()) <= Tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << A.left() << ", " << A.top() << ")-(" << A.right() << ", "
                                       << A.bottom() << ") is not (" << B.left() << ", " << B.top() << ")-("
                                       << B.right() << ", " << B.bottom() << ")";
}

inline TColor Px(const QImage& I, int X, int Y) { return FromQColor(I.pixelColor(X, Y)); }

// Whether any pixel of the rectangle [X1, X2) x [Y1, Y2) is not white.
inline bool AnyInk(const QImage& I, int X1, int Y1, int X2, int Y2) {
  for (int Y = std::max(0, Y1); Y < std::min(I.height(), Y2); ++Y)
    for (int X = std::max(0, X1); X < std::min(I.width(), X2); ++X)
      if (Px(I, X, Y) != clWhite) return true;
  return false;
}

// The smallest rectangle holding every non-white pixel of the region
// [X1, X2) x [Y1, Y2); empty when there is none.
inline QRect InkBox(const QImage& I, int X1, int Y1, int X2, int Y2) {
  QRect R;
  for (int Y = std::max(0, Y1); Y < std::min(I.height(), Y2); ++Y)
    for (int X = std::max(0, X1); X < std::min(I.width(), X2); ++X)
      if (Px(I, X, Y) != clWhite) R = R.united(QRect(X, Y, 1, 1));
  return R;
}

}  // namespace vz::test
