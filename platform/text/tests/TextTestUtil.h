#pragma once
// Helpers of the text tests: fonts by face name, images at a resolution,
// ink boxes of drawn pixels.

#include "graphics/Canvas.h"
#include <QImage>
#include <QRect>

namespace vz::testutil {

inline TLogFont LogFont(const QString& Face, int Height, int Width = 0, int Escapement = 0) {
  TLogFont F;
  F.SetFaceName(Face);
  F.lfHeight = Height;
  F.lfWidth = Width;
  F.lfEscapement = Escapement;
  return F;
}

inline void SelectFont(TCanvas& C, const TLogFont& F) {
  C.Font()->SetHandle(F);
  C.Font()->SetColor(clBlack);
}

inline QImage WhiteImage(int W, int H, int Dpi = 96) {
  QImage Img(W, H, QImage::Format_RGB32);
  Img.fill(Qt::white);
  Img.setDotsPerMeterX(qRound(Dpi / 0.0254));
  Img.setDotsPerMeterY(qRound(Dpi / 0.0254));
  return Img;
}

// Bounding box of the pixels darker than mid grey inside Area (whole image
// when Area is empty); a null rect when there are none.
inline QRect InkBox(const QImage& Img, QRect Area = {}) {
  if (Area.isNull()) Area = Img.rect();
  Area &= Img.rect();
  int L = INT_MAX, T = INT_MAX, R = INT_MIN, B = INT_MIN;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X)
      if (qGray(Img.pixel(X, Y)) < 128) {
        L = std::min(L, X);
        R = std::max(R, X);
        T = std::min(T, Y);
        B = std::max(B, Y);
      }
  if (L == INT_MAX) return {};
  return QRect(QPoint(L, T), QPoint(R, B));
}

// A canvas mapping of tenths of a millimetre onto a device of Dpi.
inline void MapTenthsMM(TCanvas& C, int Dpi) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(254, 254);
  C.SetViewportExtEx(Dpi, Dpi);
}

}  // namespace vz::testutil
