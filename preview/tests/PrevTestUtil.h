#pragma once
// Helpers of the preview tests: a component with its protected state within
// reach through its seam, and checks of rendered pages; what a page picture
// holds comes from the shared page recorder.
#include "graphics/MetafileData.h"
#include "preview/vzPrev.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/PageRecorder.h"
#include "support/StoredPaper.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>

namespace vz::test {

class TTestPrev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  // The paper record a stored form brings along (used when no printer exists).
  void UseStoredPaper(int PaperW, int PaperH, int Left, int Top, int Right, int Bottom,
                      int Dpi = 600) {
    TCustomvzPrev::UseStoredPaper(StoredPaper(PaperW, PaperH, Left, Top, Right, Bottom, Dpi),
                                  StoredPaperName(), BinNameValue());
  }
  void SetStoredBinName(const QString& Name) {
    TCustomvzPrev::UseStoredPaper(Geometry(), StoredPaperName(), Name);
  }
  void SetPrintingFlag(bool V) { SetPrinting(V); }
  size_t StoredPages() const { return RecordedPages().size(); }
  // The images that recorded page Page (from 1) holds.
  const std::vector<QImage>& PageImages(int Page) const {
    return RecordedPages().at(size_t(Page - 1))->Data()->Images;
  }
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

// Page-unit geometry comes back through float device coordinates.
constexpr double Tol = 1e-3;
inline ::testing::AssertionResult SameBox(const QRectF& A, const QRectF& B) {
  if (std::abs(A.left() - B.left()) <= Tol && std::abs(A.top() - B.top()) <= Tol &&
      std::abs(A.right() - B.right()) <= Tol && std::abs(A.bottom() - B.bottom()) <= Tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << A.left() << ", " << A.top() << ")-(" << A.right() << ", " << A.bottom()
         << ") is not (" << B.left() << ", " << B.top() << ")-(" << B.right() << ", " << B.bottom()
         << ")";
}

inline TColor Px(const QImage& I, int X, int Y) { return FromQColor(I.pixelColor(X, Y)); }

// Whether any pixel of the rectangle [X1, X2) x [Y1, Y2) is not white.
inline bool AnyInk(const QImage& I, int X1, int Y1, int X2, int Y2) {
  for (int Y = std::max(0, Y1); Y < std::min(I.height(), Y2); ++Y)
    for (int X = std::max(0, X1); X < std::min(I.width(), X2); ++X)
      if (Px(I, X, Y) != clWhite) return true;
  return false;
}

}  // namespace vz::test
