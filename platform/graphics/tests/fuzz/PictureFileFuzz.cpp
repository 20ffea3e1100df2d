// libFuzzer target: picture files loaded by extension (TPicture). The first
// byte chooses the extension, the rest is the file. A file that loads is
// painted and converted to a bitmap; a refused one raises EInvalidGraphic.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "core/Exceptions.h"
#include "graphics/Picture.h"
#include "support/FuzzSeeds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <unistd.h>

using namespace vz;

namespace {

const char* const kSuffixes[] = {"bmp", "ico", "jpg", "png", "gif", "vzp", "svg"};
constexpr int kSuffixCount = int(std::size(kSuffixes));
QString gDir;

void WriteSuffixed(const QString& Dir, int Suffix, const QByteArray& Bytes) {
  QFile F(QDir(Dir).filePath(QStringLiteral("seed-%1.%2").arg(Suffix).arg(kSuffixes[Suffix])));
  if (!F.open(QIODevice::WriteOnly)) return;
  F.putChar(char(Suffix));
  F.write(Bytes);
}

void WriteSeeds(const QString& Dir) {
  QImage I(5, 3, QImage::Format_RGB32);
  I.fill(Qt::red);
  I.setPixel(1, 1, 0xFF0000FF);
  for (int S = 0; S < 5; ++S) {
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    const char* Format = S == 2 ? "jpeg" : kSuffixes[S];
    if (I.save(&Buf, Format)) WriteSuffixed(Dir, S, B);
  }
  TMetafile M;
  M.SetMMWidth(500);
  M.SetMMHeight(300);
  {
    TMetafileCanvas C(&M, nullptr);
    C.Rectangle(1, 1, 10, 8);
  }
  const QString Tmp = QDir(Dir).filePath("page.vzp");
  M.SaveToFile(Tmp);
  QFile F(Tmp);
  if (F.open(QIODevice::ReadOnly)) WriteSuffixed(Dir, 5, F.readAll());
  WriteSuffixed(
      Dir, 6,
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
      "<g opacity='0.5'><rect width='8' height='6' fill='red' stroke='blue'/>"
      "<circle cx='14' cy='5' r='4' fill='url(#g)'/></g><defs><linearGradient id='g'>"
      "<stop offset='0' stop-color='#0f0'/><stop offset='1' stop-color='#00f'/></linearGradient>"
      "</defs><text x='1' y='9' font-size='4'>Ag</text><polyline points='0,0 20,10' "
      "stroke='black' fill='none' stroke-dasharray='2 1'/></svg>");
  QFile::remove(Tmp);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* App = new QGuiApplication(*argc, *argv);
  (void)App;
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  gDir = QDir::temp().filePath(QStringLiteral("vz-picfile-fuzz-%1").arg(getpid()));
  QDir().mkpath(gDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const QString Name =
      QDir(gDir).filePath(QStringLiteral("p.%1").arg(kSuffixes[Data[0] % kSuffixCount]));
  {
    QFile F(Name);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    F.write(reinterpret_cast<const char*>(Data + 1), qint64(Size - 1));
  }
  TPicture Picture;
  try {
    Picture.LoadFromFile(Name);
  } catch (const EInvalidGraphic&) {
    QFile::remove(Name);
    return 0;
  }
  QFile::remove(Name);
  QImage Image(64, 48, QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter P(&Image);
    Picture.Graphic()->Paint(P, QRectF(0, 0, 64, 48));
  }
  // Conversion to a bitmap: small ones are made, oversized ones refused
  // (those between are left out only to keep the runs fast).
  const int64_t Pixels = int64_t(Picture.Width()) * Picture.Height();
  if (Pixels > (1 << 22) && Pixels <= kMaxBitmapPixels) return 0;
  try {
    TBitmap* B = Picture.Bitmap();
    if (B && !B->Empty()) B->Canvas()->Rectangle(0, 0, 3, 3);
  } catch (const EInvalidGraphic&) {}
  return 0;
}
