#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/Streams.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "SvgPicture.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cstdlib>

namespace vz {

namespace {

// The decoder that an extension names; empty for extensions that are no picture.
QByteArray FormatOfSuffix(const QString& Suffix) {
  const QString S = Suffix.toLower();
  if (S == u"bmp") return "bmp";
  if (S == u"ico") return "ico";
  if (S == u"jpg" || S == u"jpeg") return "jpeg";
  if (S == u"png") return "png";
  if (S == u"gif") return "gif";
  return {};
}

// Little-endian fields of a picture file's header; a field that does not lie
// wholly inside the bytes reads as 0.
uint32_t LittleEndian(const QByteArray& B, qsizetype At, int Size) {
  if (At < 0 || At > B.size() - Size) return 0;
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I) V = (V << 8) | uint8_t(B[At + I]);
  return V;
}
uint32_t U32(const QByteArray& B, qsizetype At) { return LittleEndian(B, At, 4); }
uint16_t U16(const QByteArray& B, qsizetype At) { return uint16_t(LittleEndian(B, At, 2)); }

// Whether the file's bytes run to the format's end marker: a cut-off file is
// refused instead of showing a partly decoded picture.
bool LooksComplete(const QByteArray& Format, const QByteArray& B) {
  if (Format == "png") {
    // The last chunk is IEND: length 0, type, CRC.
    static const char Iend[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
    return B.size() >= 12 + 8 &&
           B.indexOf(QByteArray(Iend, 12), B.size() - 64 > 0 ? B.size() - 64 : 0) >= 0;
  }
  if (Format == "jpeg") {
    // End-of-image marker after the last start-of-scan marker.
    const qsizetype Sos = B.lastIndexOf(QByteArray("\xFF\xDA", 2));
    return Sos >= 0 && B.indexOf(QByteArray("\xFF\xD9", 2), Sos) >= 0;
  }
  if (Format == "gif") {
    // Data ends with the trailer byte (0x3B), possibly followed by padding zeros.
    qsizetype N = B.size();
    while (N > 0 && B.at(N - 1) == 0) --N;
    return N > 13 && B.at(N - 1) == 0x3B;
  }
  if (Format == "bmp") {
    // The pixel rows (or, compressed, the stated image size) must end inside
    // the file; a file size field, when set, must not exceed it. The size
    // field is no proof on its own: writers may leave it 0.
    if (B.size() < 26 || B.at(0) != 'B' || B.at(1) != 'M') return false;
    const int64_t FileSize = B.size();
    const uint32_t Size = U32(B, 2), Offset = U32(B, 10), Header = U32(B, 14);
    if (Size != 0 && Size > FileSize) return false;
    int64_t W = 0, H = 0, Bits = 0;
    uint32_t Compression = 0, ImageSize = 0;
    if (Header == 12) {  // the old core header: 16-bit sizes
      W = U16(B, 18);
      H = U16(B, 20);
      Bits = U16(B, 24);
    } else if (Header >= 40 && FileSize >= 14 + 40) {
      W = int32_t(U32(B, 18));
      H = std::abs(int64_t(int32_t(U32(B, 22))));
      Bits = U16(B, 28);
      Compression = U32(B, 30);
      ImageSize = U32(B, 34);
    } else {
      return false;
    }
    if (W <= 0 || H <= 0 || W > (1 << 24) || H > (1 << 24) || Bits <= 0 || Bits > 64) return false;
    // Uncompressed rows (plain or with bit-field masks) are padded to 4 bytes.
    const bool Plain = Compression == 0 || Compression == 3 || Compression == 6;
    const int64_t Pixels = Plain ? (W * Bits + 31) / 32 * 4 * H : int64_t(ImageSize);
    return Pixels > 0 && int64_t(Offset) + Pixels <= FileSize;
  }
  if (Format == "ico") {
    // Directory entries: every image must lie inside the file.
    if (B.size() < 6) return false;
    const uint16_t Reserved = U16(B, 0), Type = U16(B, 2), Count = U16(B, 4);
    if (Reserved != 0 || Type != 1 || Count == 0 || B.size() < 6 + 16 * qsizetype(Count))
      return false;
    for (int I = 0; I < Count; ++I) {
      const uint32_t Bytes = U32(B, 6 + 16 * I + 8), Offset = U32(B, 6 + 16 * I + 12);
      if (uint64_t(Offset) + Bytes > uint64_t(B.size())) return false;
    }
    return true;
  }
  return true;
}

// Reads and decodes a raster picture file. Format empty: decided by content.
// The picture in Bytes, in Format or the one its content shows; Source names
// the bytes in the error.
QImage DecodeImageBytes(QByteArray Bytes, QByteArray Format, const QString& Source) {
  const auto Bad = [&] {
    return EInvalidGraphic(QStringLiteral("%1 is not a valid picture file").arg(Source));
  };
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::ReadOnly);
  if (Format.isEmpty()) Format = QImageReader::imageFormat(&Buf);
  if (Format.isEmpty() || !LooksComplete(Format, Bytes)) throw Bad();
  Buf.seek(0);
  QImageReader Reader(&Buf, Format);
  Reader.setDecideFormatFromContent(false);
  QImage Img;
  if (!Reader.read(&Img) || Img.isNull()) throw Bad();
  return Img;
}

QImage DecodeImageFile(const QString& FileName, QByteArray Format) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
  return DecodeImageBytes(F.readAll(), std::move(Format), QStringLiteral("\"%1\"").arg(FileName));
}

std::unique_ptr<TGraphic> CloneGraphic(const TGraphic* G) {
  if (!G) return nullptr;
  if (dynamic_cast<const TMetafile*>(G)) {
    auto M = std::make_unique<TMetafile>();
    M->Assign(G);
    return M;
  }
  auto B = std::make_unique<TBitmap>();
  B->Assign(G);
  return B;
}

// A white image of W x H pixels, within kMaxBitmapPixels.
QImage WhiteImage(int W, int H) {
  if (int64_t(W) * H > kMaxBitmapPixels)
    throw EInvalidGraphic(
        QStringLiteral("The picture is too large for a bitmap (%1 x %2 pixels)").arg(W).arg(H));
  QImage I(W, H, QImage::Format_RGB32);
  if (I.isNull())
    throw EInvalidGraphic(
        QStringLiteral("Not enough memory for a bitmap of %1 x %2 pixels").arg(W).arg(H));
  I.fill(Qt::white);
  return I;
}

TDeviceCaps BitmapCaps(const QImage& I) {
  TDeviceCaps C;
  C.LogPixelsX = C.LogPixelsY = 96;
  C.HorzRes = I.width();
  C.VertRes = I.height();
  C.BitsPixel = 32;
  return C;
}

}  // namespace

// ---- TBitmap ---------------------------------------------------------------------------

void TBitmap::Replace(QImage Image) {
  // The canvas paints on FImage: let go of it before the pixels change.
  if (FCanvas) FCanvas->SetBackend(nullptr);
  FImage = std::move(Image);
  if (FCanvas) AttachCanvas();
}

void TBitmap::AttachCanvas() {
  if (FImage.isNull()) return;
  switch (FImage.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    default:
      FImage.convertTo(FImage.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
  }
  FCanvas->SetDeviceCaps(BitmapCaps(FImage));
  FCanvas->SetBackend(std::make_unique<TPainterBackend>(&FImage));
}

TBitmap::~TBitmap() {
  if (FCanvas) FCanvas->SetBackend(nullptr);
}

void TBitmap::SetImage(QImage I) { Replace(std::move(I)); }

void TBitmap::SetSize(int W, int H) {
  W = std::max(0, W);
  H = std::max(0, H);
  if (W == Width() && H == Height()) return;
  if (W == 0 || H == 0) {
    Replace(QImage());
    return;
  }
  QImage N = WhiteImage(W, H);
  if (!FImage.isNull()) {
    if (FCanvas) FCanvas->SetBackend(nullptr);
    QPainter P(&N);
    P.drawImage(0, 0, FImage);
  }
  Replace(std::move(N));
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>();
    AttachCanvas();
  }
  return FCanvas.get();
}

void TBitmap::Assign(const TPersistent* Source) {
  if (!Source) {
    Replace(QImage());
    return;
  }
  if (auto* B = dynamic_cast<const TBitmap*>(Source)) {
    if (B == this) return;
    // A deep copy: the source may be painting on its pixels right now.
    Replace(B->FImage.copy());
    return;
  }
  if (auto* M = dynamic_cast<const TMetafile*>(Source)) {
    // A rendering of the picture at its pixel size on white.
    QImage I;
    if (M->Width() > 0 && M->Height() > 0) {
      I = WhiteImage(M->Width(), M->Height());
      QPainter P(&I);
      M->Paint(P, QRectF(0, 0, I.width(), I.height()));
    }
    Replace(std::move(I));
    return;
  }
  if (auto* P = dynamic_cast<const TPicture*>(Source)) {
    Assign(P->Graphic());
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Paint(QPainter& Painter, const QRectF& Target) const {
  if (FImage.isNull() || !Painter.isActive()) return;
  Painter.save();
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Painter.setTransform(QTransform(Target.width() / FImage.width(), 0, 0,
                                  Target.height() / FImage.height(), Target.left(), Target.top()),
                       true);
  Painter.drawImage(QPointF(0, 0), FImage);
  Painter.restore();
}

void TBitmap::LoadFromFile(const QString& FileName) {
  Replace(DecodeImageFile(FileName, FormatOfSuffix(QFileInfo(FileName).suffix())));
}

void TBitmap::SaveToFile(const QString& FileName) const {
  QByteArray Format = FormatOfSuffix(QFileInfo(FileName).suffix());
  if (Format.isEmpty()) Format = "bmp";
  if (FImage.isNull())
    throw EInvalidGraphic(QStringLiteral("Cannot save an empty picture to \"%1\"").arg(FileName));
  TAtomicFile File(FileName);
  QImageWriter W(&File.Device(), Format);
  // A failure of the file (a full disk) is the file's write error, which
  // Commit raises naming the file and the system's reason, whatever the
  // encoder made of it; the encoder's own failure is an encoding one.
  if (!W.write(FImage) && !File.Failed())
    throw EInvalidGraphic(
        QStringLiteral("Cannot encode \"%1\": %2").arg(FileName, W.errorString()));
  File.Commit();
}

void TBitmap::SaveToStream(TStream& Stream) const {
  if (FImage.isNull()) throw EInvalidGraphic(QStringLiteral("Cannot store an empty picture"));
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  if (!FImage.save(&Buf, "PNG")) throw EInvalidGraphic(QStringLiteral("Cannot encode the picture"));
  Stream.WriteBytes(Bytes);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  Replace(DecodeImageBytes(Stream.ReadAll(), QByteArray(), QStringLiteral("The stream")));
}

// ---- Picture files ---------------------------------------------------------------------

std::unique_ptr<TGraphic> LoadGraphicFile(const QString& FileName) {
  const QFileInfo Info(FileName);
  if (!Info.exists() || !Info.isFile())
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
  const QString Suffix = Info.suffix().toLower();
  std::unique_ptr<TGraphic> G;
  if (Suffix == u"vzp") {
    G = std::make_unique<TMetafile>();
  } else if (Suffix == u"svg") {
    auto M = std::make_unique<TMetafile>();
    LoadSvgPicture(*M, FileName);
    return M;
  } else if (!FormatOfSuffix(Suffix).isEmpty()) {
    G = std::make_unique<TBitmap>();
  } else {
    throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1) of \"%2\"")
                              .arg(Info.suffix(), FileName));
  }
  G->LoadFromFile(FileName);
  return G;
}

// ---- TPicture -------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QString& FileName) {
  FGraphic = LoadGraphicFile(FileName);  // throws before anything here changes
}

void TPicture::SaveToFile(const QString& FileName) const {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::SetGraphic(const TGraphic* G) { FGraphic = CloneGraphic(G); }

TBitmap* TPicture::Bitmap() {
  if (auto* B = dynamic_cast<TBitmap*>(FGraphic.get())) return B;
  auto B = std::make_unique<TBitmap>();
  if (FGraphic) B->Assign(FGraphic.get());
  FGraphic = std::move(B);
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(const TPersistent* Source) {
  if (!Source) {
    FGraphic.reset();
    return;
  }
  if (auto* P = dynamic_cast<const TPicture*>(Source)) {
    if (P != this) FGraphic = CloneGraphic(P->FGraphic.get());
    return;
  }
  if (auto* G = dynamic_cast<const TGraphic*>(Source)) {
    FGraphic = CloneGraphic(G);
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vz
