#pragma once
// The photograph-like picture of the postcard and label benchmarks: 40 mm at
// 150 dpi (236 x 236 pixels of smooth gradients), written once as a PNG file.
#include <QFileInfo>
#include <QImage>
#include <QString>

namespace vz::bench {

inline QString PhotoFile(const QString& Name) {
  if (!QFileInfo::exists(Name)) {
    QImage I(236, 236, QImage::Format_RGB32);
    for (int Y = 0; Y < I.height(); ++Y)
      for (int X = 0; X < I.width(); ++X) I.setPixel(X, Y, qRgb(X, Y, (X * Y) & 255));
    I.save(Name, "PNG");
  }
  return Name;
}

}  // namespace vz::bench
