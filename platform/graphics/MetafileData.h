#pragma once
// The recorded content of a page picture: one flat byte buffer of drawing
// records (float device coordinates of the recording, state records only where
// the state changes) and the tables the records refer to by index. Immutable
// once recorded and shared between the pictures that hold it.

#include "graphics/Graphics.h"
#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

namespace vz {

class TMetafileData {
public:
  // Pixel size of the recording device.
  int Width() const { return PixelWidth; }
  int Height() const { return PixelHeight; }
  // Bytes held by this recording (nested pictures count as references).
  size_t ByteSize() const;
  // Number of drawing records (state records not counted).
  size_t PrimitiveCount() const { return Primitives; }

  int PixelWidth = 0, PixelHeight = 0;
  size_t Primitives = 0;
  std::vector<uint8_t> Records;
  std::vector<TLogFont> Fonts;
  std::vector<QImage> Images;
  std::vector<std::shared_ptr<const TMetafileData>> Pictures;
};

}  // namespace vz
