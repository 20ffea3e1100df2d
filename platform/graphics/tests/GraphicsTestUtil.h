#pragma once
// Small helpers of the graphics tests: blank images and pixel probes.
#include "graphics/Graphics.h"
#include <QByteArray>
#include <QImage>
#include <cstdint>

namespace vz::test {

inline QImage Blank(int W, int H) {
  QImage I(W, H, QImage::Format_RGB32);
  I.fill(Qt::white);
  return I;
}

// The pixel as a TColor (0x00BBGGRR).
inline TColor Px(const QImage& I, int X, int Y) { return FromQColor(I.pixelColor(X, Y)); }

// Length of the run of non-white pixels in column X that contains row Y.
inline int ColumnRun(const QImage& I, int X, int Y) {
  if (Px(I, X, Y) == clWhite) return 0;
  int A = Y, B = Y;
  while (A > 0 && Px(I, X, A - 1) != clWhite) --A;
  while (B + 1 < I.height() && Px(I, X, B + 1) != clWhite) ++B;
  return B - A + 1;
}

// Body followed by its CRC-32, as page-picture files end.
inline QByteArray WithCrc(QByteArray Body) {
  uint32_t C = 0xFFFFFFFFu;
  for (char Ch : Body) {
    C ^= uint8_t(Ch);
    for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
  }
  C ^= 0xFFFFFFFFu;
  Body.append(reinterpret_cast<const char*>(&C), 4);
  return Body;
}

}  // namespace vz::test
