#pragma once
// What a page picture holds, for tests: a backend that plays a picture
// (nested pictures included) and keeps every primitive in the page's units
// (tenths of a millimetre), and renderings of a page at one pixel per unit.
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "text/TextEngine.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace vz::test {

// One primitive of a picture, geometry in page units.
struct TShot {
  enum TKind { Line, Polygon, Rectangle, Ellipse, RoundRect, Fill, Frame, Image, Text } Kind = Line;
  std::vector<QPointF> Points;  // Line, Polygon
  QRectF Box;                   // boxes; Text: the origin in Box.topLeft()
  TDevicePen Pen;
  TDeviceBrush Brush;
  TDeviceBackground Bk;
  QString Chars;                 // Text
  std::vector<double> Advances;  // Text: per character (empty: the font's own)
  TLogFont Font;
  double EmHeight = 0;  // Text
  QRectF Cell;  // Text: the advances along the run, the font's cell height down from the origin
  bool Clipped = false;
  QRectF Clip;              // when Clipped and rectangular
  bool RunClipped = false;  // Text: the run's own clip box (boxed text)
  QRectF RunClip;
  QImage Pixels;  // Image: the pixels the picture keeps
};

// One straight piece of a line, with its pen colour.
struct TSegment {
  QPointF A, B;
  TColor Color;
};

class TPageRecorder : public TCanvasBackend {
public:
  // Maps the picture's pixels onto PageWidth x PageHeight page units.
  TPageRecorder(const TMetafile& Picture, double PageWidth, double PageHeight) {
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
  // The pieces of every line, in drawing order.
  std::vector<TSegment> Segments() const {
    std::vector<TSegment> R;
    for (const auto& S : Shots)
      if (S.Kind == TShot::Line)
        for (size_t I = 0; I + 1 < S.Points.size(); ++I)
          R.push_back({S.Points[I], S.Points[I + 1], S.Pen.Color});
    return R;
  }
  // The first text run of exactly Chars; nullptr when there is none.
  const TShot* Text(const QString& Chars) const {
    for (const auto& S : Shots)
      if (S.Kind == TShot::Text && S.Chars == Chars) return &S;
    return nullptr;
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
  void Image(const QPointF& P1, const QPointF& P2, const QImage& I) override {
    AddBox(TShot::Image, QRectF(P1, P2));
    Shots.back().Pixels = I;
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
    const QPointF O = FT.map(Run.Origin);
    S.Box = QRectF(O, QSizeF());
    S.Chars = Run.Text;
    S.RunClipped = Run.HasClip;
    if (Run.HasClip) S.RunClip = FT.mapRect(Run.ClipRect);
    for (float A : Run.Advances) S.Advances.push_back(A * FT.m11());
    S.Font = Run.Font;
    S.EmHeight = Run.EmHeight * FT.m22();
    const text::TScaledFont F(Run.Font, Run.EmHeight, Run.AvgWidth);
    const double Width = Run.Advances.empty()
                             ? F.TextWidth(Run.Text)
                             : std::accumulate(Run.Advances.begin(), Run.Advances.end(), 0.0);
    S.Cell = QRectF(O.x(), O.y(), Width * FT.m11(), F.CellHeight() * FT.m22());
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

// The picture rendered at one pixel per page unit: its whole logical page
// onto a white image of PageWidth x PageHeight pixels.
inline QImage RenderPage(const TMetafile& Picture, int PageWidth, int PageHeight) {
  QImage I(PageWidth, PageHeight, QImage::Format_RGB32);
  I.fill(Qt::white);
  QPainter P(&I);
  Picture.Paint(P, QRectF(0, 0, PageWidth, PageHeight));
  return I;
}

inline bool NotWhite(QRgb C) { return (C & 0xFFFFFFu) != 0xFFFFFFu; }

// The smallest rectangle holding every pixel of [X1, X2) x [Y1, Y2) that
// IsInk accepts (by default: every pixel that is not white); empty when none.
inline QRect InkBox(const QImage& I, int X1, int Y1, int X2, int Y2,
                    const std::function<bool(QRgb)>& IsInk = NotWhite) {
  QRect R;
  for (int Y = std::max(0, Y1); Y < std::min(I.height(), Y2); ++Y)
    for (int X = std::max(0, X1); X < std::min(I.width(), X2); ++X)
      if (IsInk(I.pixel(X, Y))) R = R.united(QRect(X, Y, 1, 1));
  return R;
}

}  // namespace vz::test
