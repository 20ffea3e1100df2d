#pragma once
// Helpers of the demo tests: the main window created from its stored form,
// what a page picture holds (lines and texts in the page's 0.1 mm), and the
// page rendered at one pixel per 0.1 mm.
#include "demo/Unit1.h"
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "preview_window/VZPREVFRM.h"
#include "text/TextEngine.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <memory>
#include <numeric>
#include <vector>

namespace vz::test {

// Pending events, deferred deletions, layouts and paints.
inline void Settle() {
  for (int I = 0; I < 3; ++I) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The main window as the program creates it, shown.
inline std::unique_ptr<TForm1> ShownForm1() {
  auto F = std::make_unique<TForm1>(nullptr);
  F->Show();
  Settle();
  return F;
}

// The preview windows that exist among the main window's components.
inline int PrevFormCount(TForm1* F) {
  int N = 0;
  for (int I = 0; I < F->ComponentCount(); ++I)
    if (dynamic_cast<TvzPrevForm*>(F->Components(I))) ++N;
  return N;
}

struct TLineShot {
  QPointF A, B;
  TColor Color;
};

struct TTextShot {
  QString Text;
  QString Face;
  QRectF Cell;  // the text's cell in page units
};

// Plays a page picture (nested pictures included) and keeps its lines and
// texts, mapped from the picture's pixels to page units.
class TPageContent : public TCanvasBackend {
public:
  TPageContent(const TMetafile& Picture, double PageWidth, double PageHeight) {
    const auto& D = *Picture.Data();
    FT = QTransform::fromScale(PageWidth / D.Width(), PageHeight / D.Height());
    PlayMetafile(D, *this);
  }
  std::vector<TLineShot> Lines;
  std::vector<TTextShot> Texts;

  const TTextShot* Text(const QString& S) const {
    for (const auto& T : Texts)
      if (T.Text == S) return &T;
    return nullptr;
  }

  void SetPen(const TDevicePen& P) override { FPen = P; }
  void SetBrush(const TDeviceBrush&) override {}
  void SetBackground(const TDeviceBackground&) override {}
  void SetClip(const TDeviceClip&) override {}
  void Polyline(const QPointF* P, int N) override {
    for (int I = 0; I + 1 < N; ++I) Lines.push_back({FT.map(P[I]), FT.map(P[I + 1]), FPen.Color});
  }
  void Polygon(const QPointF*, int) override {}
  void Rectangle(const QRectF&) override {}
  void Ellipse(const QRectF&) override {}
  void RoundRect(const QRectF&, float, float) override {}
  void FillRect(const QRectF&) override {}
  void FrameRect(const QRectF&, float, float) override {}
  void Image(const QPointF&, const QPointF&, const QImage&) override {}
  void Picture(const std::shared_ptr<const TMetafileData>& Data, const QTransform& T) override {
    const QTransform Saved = FT;
    FT = T * FT;
    PlayMetafile(*Data, *this);
    FT = Saved;
  }
  void TextRun(const TTextRun& Run) override {
    // The cell: the advances along the run, the font's cell height down from the origin.
    const double Sx = FT.m11(), Sy = FT.m22();
    const text::TScaledFont Font(Run.Font, Run.EmHeight, Run.AvgWidth);
    double Width = 0;
    if (!Run.Advances.empty())
      Width = std::accumulate(Run.Advances.begin(), Run.Advances.end(), 0.0);
    else
      Width = Font.TextWidth(Run.Text);
    const QPointF O = FT.map(Run.Origin);
    Texts.push_back({Run.Text, Run.Font.FaceName(), QRectF(O.x(), O.y(), Width * Sx, Font.CellHeight() * Sy)});
  }

private:
  QTransform FT;
  TDevicePen FPen;
};

// The picture rendered at one pixel per page unit onto white.
inline QImage RenderPage(const TMetafile& Picture, int PageWidth, int PageHeight) {
  QImage I(PageWidth, PageHeight, QImage::Format_RGB32);
  I.fill(Qt::white);
  QPainter P(&I);
  Picture.Paint(P, QRectF(0, 0, PageWidth, PageHeight));
  return I;
}

// Dark pixels: the black text and its anti-aliased edges, not the blue lines.
inline bool IsInk(QRgb C) { return std::max({qRed(C), qGreen(C), qBlue(C)}) < 160; }
inline bool IsBlue(QRgb C) { return qBlue(C) > 150 && qRed(C) < 150 && qGreen(C) < 150; }

// The smallest rectangle holding every ink pixel of [X1, X2) x [Y1, Y2).
inline QRect InkBox(const QImage& I, int X1, int Y1, int X2, int Y2) {
  QRect R;
  for (int Y = std::max(0, Y1); Y < std::min(I.height(), Y2); ++Y)
    for (int X = std::max(0, X1); X < std::min(I.width(), X2); ++X)
      if (IsInk(I.pixel(X, Y))) R = R.united(QRect(X, Y, 1, 1));
  return R;
}

}  // namespace vz::test
