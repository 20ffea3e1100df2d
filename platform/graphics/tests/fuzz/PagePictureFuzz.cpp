// libFuzzer target: page-picture files (.vzp) from untrusted bytes. A file
// that loads is replayed into an image and into a PDF page, and converted to
// a bitmap; a file that does not must be refused with EInvalidGraphic.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "../GraphicsTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/PdfDocument.h"
#include "graphics/Picture.h"
#include "text/Fonts.h"
#include "support/FuzzSeeds.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <unistd.h>

using namespace vz;

namespace {

QString gFile;

void WriteBytes(const QString& Name, const char* Data, qsizetype Size) {
  QFile F(Name);
  if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) F.write(Data, Size);
}

// A small page: shapes, clipped text, a picture of it drawn twice inside.
void WriteSeeds(const QString& Dir) {
  TMetafile Inner;
  Inner.SetMMWidth(2000);
  Inner.SetMMHeight(1000);
  {
    TMetafileCanvas C(&Inner, nullptr);
    C.Pen()->SetColor(clBlue);
    C.MoveTo(2, 2);
    C.LineTo(60, 30);
    C.Font()->SetName(QStringLiteral("MS Gothic"));
    C.Font()->SetHeight(-14);
    C.TextOut(4, 4, QString::fromUtf8("見本 Ag"));
  }
  Inner.SaveToFile(QDir(Dir).filePath("inner.vzp"));
  TMetafile Outer;
  Outer.SetMMWidth(4000);
  Outer.SetMMHeight(3000);
  {
    TMetafileCanvas C(&Outer, nullptr);
    C.Brush()->SetColor(clYellow);
    C.Ellipse(10, 10, 80, 60);
    C.IntersectClipRect(5, 5, 120, 100);
    C.Font()->SetOrientation(900);
    C.TextOut(30, 90, QStringLiteral("up"));
    C.StretchDraw(Rect(0, 0, 70, 35), &Inner);
    C.StretchDraw(Rect(80, 40, 10, 100), &Inner);  // mirrored
    TBitmap B;
    B.SetSize(6, 4);
    C.StretchDraw(Rect(100, 10, 130, 30), &B);
  }
  Outer.SaveToFile(QDir(Dir).filePath("outer.vzp"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  text::InitFonts();
  static QGuiApplication* App = new QGuiApplication(*argc, *argv);
  (void)App;
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  gFile = QDir::temp().filePath(QStringLiteral("vz-picture-fuzz-%1.vzp").arg(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Inputs of even length get their checksum made right, so that mutations
  // reach the records instead of stopping at the checksum; odd ones are taken
  // as they are.
  QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  if (Size % 2 == 0 && Size >= 4) Bytes = test::WithCrc(Bytes.chopped(4));
  WriteBytes(gFile, Bytes.constData(), Bytes.size());
  TPicture Picture;
  try {
    Picture.LoadFromFile(gFile);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  // Replay into a small image, once at its size and once mirrored.
  QImage Image(160, 120, QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter P(&Image);
    Picture.Graphic()->Paint(P, QRectF(0, 0, 160, 120));
    Picture.Graphic()->Paint(P, QRectF(150, 110, -140, -100));
  }
  // The PDF writer, its fonts and images included (written to nowhere).
  if (const auto* Page = dynamic_cast<const TMetafile*>(Picture.Graphic());
      Page && Page->MMWidth() > 0 && Page->MMHeight() > 0 && Page->MMWidth() < 100000 &&
      Page->MMHeight() < 100000) {
    TPdfDocument Pdf(QStringLiteral("/dev/null"), QStringLiteral("fuzz"), QString());
    Pdf.AddPage(*Page);
    Pdf.Commit();
  }
  // Conversion to a bitmap: small ones are made, oversized ones refused
  // (those between are left out only to keep the runs fast).
  const int64_t Pixels = int64_t(Picture.Width()) * Picture.Height();
  if (Pixels > (1 << 22) && Pixels <= kMaxBitmapPixels) return 0;
  try {
    Picture.Bitmap();
  } catch (const EInvalidGraphic&) {}
  return 0;
}
