#pragma once
// Pictures: the page picture (TMetafile) and its recording canvas, bitmaps,
// and TPicture, which loads a file by its extension.

#include "graphics/Canvas.h"
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace vz {

class TStream;

class TGraphic : public TPersistent {
public:
  virtual int Width() const = 0;  // pixels
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  // Paints the graphic stretched into Target (device pixels of the painter).
  // Reversed rectangles (negative width or height) mirror it.
  virtual void Paint(QPainter& Painter, const QRectF& Target) const = 0;
  virtual void LoadFromFile(const QString& FileName) = 0;
  // Replaces the file whole: EFCreateError when it cannot be created,
  // EWriteError when writing fails (the old file then stays as it was).
  virtual void SaveToFile(const QString& FileName) const = 0;
  // The graphic in its file format at the stream's position (TMetafile: the
  // page-picture file, TBitmap: PNG), for pictures kept inside other data;
  // EWriteError when the stream takes less, EInvalidGraphic for an empty
  // bitmap. No file or folder is involved.
  virtual void SaveToStream(TStream& Stream) const = 0;
  // Reads the graphic from the stream's position to its end, in the format
  // SaveToStream writes (TBitmap: any picture format it reads from files);
  // damaged or foreign bytes raise EInvalidGraphic and leave the graphic as
  // it was.
  virtual void LoadFromStream(TStream& Stream) = 0;
};

// The recorded content of a page picture. Immutable once recorded; shared
// between copies.
class TMetafileData;

// Threads: a TMetafile is changed (recorded, assigned, loaded, cleared) on one
// thread. While nobody changes it, its const members, Paint among them, may
// run on any thread, several at once; a worker may also hold Data() and
// replay it (PlayMetafile) while the picture itself moves on.

class TMetafile : public TGraphic {
public:
  TMetafile();
  ~TMetafile() override;
  // Physical size in 0.01 mm.
  int MMWidth() const { return FMMWidth; }
  int MMHeight() const { return FMMHeight; }
  void SetMMWidth(int V);
  void SetMMHeight(int V);
  // Pixel size: the physical size at the resolution of the reference device
  // of the last recording (the screen, 96 dpi, before any recording).
  int Width() const override;
  int Height() const override;
  bool Empty() const override;
  void Clear();
  void Assign(const TPersistent* Source) override;  // a copy that survives the original
  // Replays the recording; any thread, with a painter of that thread (the
  // recording is immutable; the export replays pages on worker threads).
  // EReadError naming the folder when a packed page cannot be read back.
  void Paint(QPainter& Painter, const QRectF& Target) const override;
  // Our own page-picture file format (".vzp"); a damaged file raises EInvalidGraphic.
  void LoadFromFile(const QString& FileName) override;
  void SaveToFile(const QString& FileName) const override;
  void SaveToStream(TStream& Stream) const override;
  void LoadFromStream(TStream& Stream) override;
  QString ClassName() const override { return QStringLiteral("TMetafile"); }

  // Bytes held by the recording in memory (for measurements).
  size_t ByteSize() const;
  // Keeps the recorded content packed from now on, for pictures that are
  // kept long (the recorded pages of a document): compressed in memory, and
  // beyond the memory budget of the recorded pages in their temporary file
  // (see graphics/MetafileData.h); replaying unpacks it. A picture of less
  // than a kilobyte of records stays as it is. Raises EWriteError naming the
  // folder when the budget is spent and the temporary file cannot take the
  // content (a full disk): the picture then holds it packed in memory, whole.
  void Pack();
  const std::shared_ptr<const TMetafileData>& Data() const { return FData; }

private:
  friend class TMetafileCanvas;
  // The page-picture file's bytes, and the picture taken from them (Source
  // names them in the error: EInvalidGraphic "<Source> is not a valid page
  // picture").
  std::vector<uint8_t> Encode() const;
  void Decode(const QByteArray& All, const QString& Source);
  std::shared_ptr<const TMetafileData> FData;
  class TMetafileCanvas* FRecording = nullptr;  // the open recording canvas, if any
  int FMMWidth = 0, FMMHeight = 0;
  TDeviceCaps FRefCaps;  // resolution of the reference device
};

// Records drawing onto a TMetafile. The picture is complete when this canvas
// is destroyed (a picture destroyed first is simply not completed). The recording device has the reference device's resolution;
// its pixel size follows from the picture's physical size.
class TMetafileCanvas : public TCanvas {
public:
  TMetafileCanvas(TMetafile* Metafile, HDC ReferenceDevice);
  ~TMetafileCanvas() override;

private:
  friend class TMetafile;
  TMetafile* FMetafile;
};

// The canvas of a bitmap: MM_TEXT, 96 dpi, on the bitmap's pixels.
class TBitmapCanvas : public TCanvas {
public:
  void SetDeviceCaps(const TDeviceCaps& C) { SetCaps(C); }
};

// The largest bitmap that TBitmap makes (SetSize, a picture converted to a
// bitmap): 64 mebipixels, 256 MiB, an A3 page at 600 dpi. Larger sizes raise
// EInvalidGraphic.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

class TBitmap : public TGraphic {
public:
  TBitmap() = default;
  explicit TBitmap(QImage Image) : FImage(std::move(Image)) {}
  ~TBitmap() override;
  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  bool Empty() const override { return FImage.isNull(); }
  void SetSize(int W, int H);  // white pixels; at most kMaxBitmapPixels
  const QImage& Image() const { return FImage; }
  void SetImage(QImage I);
  void Assign(const TPersistent* Source) override;
  void Paint(QPainter& Painter, const QRectF& Target) const override;
  void LoadFromFile(const QString& FileName) override;
  // In the format of the file's extension (BMP for another); an empty bitmap
  // or an encoder's failure raises EInvalidGraphic.
  void SaveToFile(const QString& FileName) const override;
  void SaveToStream(TStream& Stream) const override;
  void LoadFromStream(TStream& Stream) override;
  QString ClassName() const override { return QStringLiteral("TBitmap"); }
  // A canvas drawing on the bitmap's pixels (MM_TEXT, 96 dpi).
  // The canvas stays the same object for the bitmap's life; loading or
  // resizing moves it onto the new pixels.
  TCanvas* Canvas();

private:
  void Replace(QImage Image);
  void AttachCanvas();
  QImage FImage;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// The graphic of a picture file, chosen by its extension as TPicture does
// (with TPicture's errors).
std::unique_ptr<TGraphic> LoadGraphicFile(const QString& FileName);

// TPicture: holds one graphic, chosen by the file's extension:
// .bmp .ico .jpg .jpeg .png .gif (TBitmap), .vzp and .svg (TMetafile; an SVG
// is recorded as vectors at its own size in pixels of 96 dpi).
// A missing file raises EFOpenError; an unknown extension or a damaged file
// raises EInvalidGraphic, and the picture keeps what it held before.
class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;
  void LoadFromFile(const QString& FileName);
  void SaveToFile(const QString& FileName) const;
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(const TGraphic* G);  // copies
  // The graphic as bitmap (converted when needed; a picture too large for a
  // bitmap raises EInvalidGraphic and stays as it is).
  TBitmap* Bitmap();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void Assign(const TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TPicture"); }

private:
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace vz
