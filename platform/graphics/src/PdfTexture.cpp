// Texture brushes of the PDF writer: a colored tiling pattern whose cell is
// the brush's image, tiled in the painter's coordinates under the brush's
// transform, as the screen tiles it.

#include "PdfWriter.h"

namespace vz::pdf {

// A texture fills through its pattern at the painter's opacity (the brush's
// colour only inks a bitmap's set pixels); a level without transparency
// refuses it translucent.
bool TEngine::SetTextureFill(const QBrush& B) {
  const int Alpha = qRound(FOpacity * 255);
  if (Alpha <= 0) return false;
  if (FBuilder.Opaque() && Alpha < 255) {
    FBuilder.Refuse(QStringLiteral("a texture drawn translucent"));
    return false;
  }
  const QByteArray Name = FBuilder.TexturePattern(B, FMatrix);
  if (Name.isEmpty()) return false;
  SetOp(&TGs::Fill, "/Pattern cs " + Name + " scn");
  SetAlpha(Alpha, FStrokeAlpha);
  return true;
}

QByteArray TPageBuilder::TexturePattern(const QBrush& Brush, const QTransform& ToDevice) {
  const QImage Source = Brush.textureImage();
  if (Source.isNull()) return {};
  // Cell space is the painter's (y down, a unit a pixel of the image); the
  // pattern's matrix takes it onto the page's default space.
  const QTransform Cell = Brush.transform() * ToDevice * FPageMatrix;
  const bool Bitmap = Source.depth() == 1;
  // A bitmap texture draws its set pixels in the brush's colour and lets
  // the rest through; its image depends on the colour too.
  const qint64 Key =
      Bitmap ? Source.cacheKey() ^ (qint64(Brush.color().rgba()) << 20) : Source.cacheKey();
  if (const auto It = FPageImages.constFind(Key); It != FPageImages.constEnd())
    for (const TPageOut::TTextureUse& T : FPage.Textures)
      if (T.Cell == Cell && T.Image == *It) return T.Name;
  const QByteArray Image = ImageObject(Key, [&] {
    if (!Bitmap) return Source;
    const QImage Bits = Source.convertToFormat(QImage::Format_Mono);
    QImage Colored(Bits.size(), QImage::Format_ARGB32);
    const QRgb Ink = Brush.color().rgba();
    for (int Y = 0; Y < Bits.height(); ++Y)
      for (int X = 0; X < Bits.width(); ++X)
        Colored.setPixel(X, Y, qGray(Bits.pixel(X, Y)) < 128 ? Ink : qRgba(0, 0, 0, 0));
    return Colored;
  });
  if (Image.isEmpty()) return {};
  TPageOut::TTextureUse T;
  T.Name = ResourceName("Tx", qint64(FPage.Textures.size() + 1));
  T.Image = Image;
  T.Width = Source.width();
  T.Height = Source.height();
  T.Cell = Cell;
  FPage.Textures.push_back(T);
  return T.Name;
}

QByteArray TWriter::TextureRef(const TPageOut::TTextureUse& T, int ImageId) {
  const QByteArray W = QByteArray::number(T.Width), H = QByteArray::number(T.Height);
  QByteArray Dict = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + W +
                    " " + H + "] /XStep " + W + " /YStep " + H + " /Resources <</XObject <</I " +
                    Ref(ImageId) + ">>>> /Matrix [";
  for (double V : {T.Cell.m11(), T.Cell.m12(), T.Cell.m21(), T.Cell.m22()}) Num(Dict, V, 6);
  Num(Dict, T.Cell.dx(), 3);
  AppendNumber(Dict, T.Cell.dy(), 3);
  Dict += "]";
  // The image's top row at the cell's top (y 0 in the painter's space).
  const int Id = FObjects.Reserve();
  FObjects.WriteStream(Id, Dict, "q " + W + " 0 0 -" + H + " 0 " + H + " cm /I Do Q", false);
  return Ref(Id);
}

}  // namespace vz::pdf
