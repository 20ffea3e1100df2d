// Bitmaps and pictures loaded by extension, with fixtures made here.
#include "GraphicsTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "core/Streams.h"
#include "support/SmallDisk.h"
#include <QDir>
#include <QFile>
#include <cstring>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

using namespace vz;
using vz::test::Blank;
using vz::test::Px;

namespace {

// A 32 x 16 picture: left half red, right half blue.
QImage TwoColours() {
  QImage I(32, 16, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the red fill comes first. The blue rectangle then covers
  // columns 16 to 31, and columns 0 to 15 stay red.
  I.fill(Qt::red);
  QPainter P(&I);
  P.fillRect(16, 0, 16, 16, Qt::blue);
  return I;
}

// Qt reads GIF but does not write it: a small encoder of our own. Eight-bit
// codes with a clear code every 100 pixels keep the LZW stream uncompressed.
QByteArray GifOf(const QImage& I) {
  QByteArray B("GIF89a");
  // GIF stores 16-bit numbers low byte first: a width of 32 is appended as 0x20, 0x00.
  const auto U16 = [&](int V) {
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
  };
  U16(I.width());
  U16(I.height());
  B.append(char(0xF6));  // global colour table of 128 entries
  B.append(char(0));
  B.append(char(0));
  QList<QRgb> Palette;
  QByteArray Indices;
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X) {
      const QRgb C = I.pixel(X, Y);
      // Colours get their index in order of first appearance, so TwoColours gives red 0 and blue
      // 1. The image may hold at most 128 colours, because from 128 on an index would read as the
      // clear or end code.
      qsizetype K = Palette.indexOf(C);
      if (K < 0) {
        K = Palette.size();
        Palette.append(C);
      }
      Indices.append(char(K));
    }
  // The header promises 128 entries, so unused ones are filled with black. A shorter table would
  // make a reader take the image block for colours.
  for (int K = 0; K < 128; ++K) {
    const QRgb C = K < Palette.size() ? Palette[K] : 0;
    B.append(char(qRed(C)));
    B.append(char(qGreen(C)));
    B.append(char(qBlue(C)));
  }
  B.append(char(0x2C));
  U16(0);
  U16(0);
  U16(I.width());
  U16(I.height());
  // Zero flags mean no local colour table and no interlacing, so the rows follow in plain order
  // with the global palette.
  B.append(char(0));
  B.append(char(7));  // minimum code size: clear = 128, end = 129
  QByteArray Codes;
  for (qsizetype N = 0; N < Indices.size(); ++N) {
    // A reader adds a table entry for nearly every code after a clear, starting at 130. After 100
    // pixels it has reached about 229, still below 256, where codes would grow to nine bits and no
    // longer match whole bytes.
    if (N % 100 == 0) Codes.append(char(0x80));
    Codes.append(Indices[N]);
  }
  Codes.append(char(0x81));
  // Image data is cut into blocks of at most 255 bytes, each led by its length. A 32 x 16 picture
  // has 512 pixels, 6 clear codes and 1 end code: 519 bytes, in blocks of 255, 255 and 9. The zero
  // length after the loop ends the data.
  for (qsizetype O = 0; O < Codes.size(); O += 255) {
    const QByteArray Part = Codes.mid(O, 255);
    B.append(char(Part.size()));
    B.append(Part);
  }
  B.append(char(0));
  B.append(char(0x3B));
  return B;
}

// Format is compared exactly, so only upper-case "GIF" reaches the encoder above; other names go
// to Qt's writers.
bool SaveFixture(const QImage& I, const QString& Name, const char* Format) {
  if (QByteArray(Format) != "GIF") return I.save(Name, Format);
  QFile F(Name);
  return F.open(QIODevice::WriteOnly) && F.write(GifOf(I)) > 0;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Where the
// difference matters, the caller has to check the size.
QByteArray ReadAll(const QString& N) {
  QFile F(N);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so a test can reuse one name for shorter and shorter contents.
// The ASSERT leaves only this helper, not the test that called it.
void WriteAll(const QString& N, const QByteArray& B) {
  QFile F(N);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(B);
}

// Close enough for the lossy formats.
bool Near(TColor A, TColor B) {
  // Compares the three low bytes one at a time and ignores the top one. A channel of 255 matches
  // 215 (difference 40) but not 214.
  for (int S = 0; S < 24; S += 8)
    if (std::abs(((A >> S) & 0xFF) - ((B >> S) & 0xFF)) > 40) return false;
  return true;
}

}  // namespace

// A full disk is the file's write error, naming the file and the system's
// reason, whatever the encoder; the old file stays and nothing is left beside it.
TEST(Bitmap, SavingOntoAFullDiskRaisesTheWriteErrorAndKeepsTheOldFile) {
  vz::test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  // Noise, so that no encoder fits it into the disk's last pages.
  QImage Noise(300, 300, QImage::Format_RGB32);
  // The fixed seed gives the same noise on every run; the unsigned 32-bit arithmetic simply wraps.
  // RGB32 ignores the top byte of the value.
  quint32 Seed = 1;
  for (int Y = 0; Y < Noise.height(); ++Y)
    for (int X = 0; X < Noise.width(); ++X)
      Noise.setPixel(X, Y, Seed = Seed * 1664525 + 1013904223);
  const TBitmap B(Noise);
  for (const char* Name : {"picture.bmp", "picture.png", "picture.jpg"}) {
    const QString Path = Disk.FilePath(QString::fromLatin1(Name));
    // The old file has to be written before Fill takes the remaining space.
    WriteAll(Path, "old picture");
    Disk.Fill();
    // Stays in place if SaveToFile raises nothing, so the check on the path then fails and prints
    // it.
    QString Message = QStringLiteral("<none>");
    try {
      B.SaveToFile(Path);
    } catch (const EWriteError& E) {
      Message = E.Message();
    } catch (const Exception& E) {
      Message = QStringLiteral("wrong kind of error: ") + E.Message();
    }
    EXPECT_TRUE(Message.contains(Path) &&
                Message.contains(QLatin1String("No space left on device")))
        << Name << ": " << Message.toStdString();
    EXPECT_EQ(ReadAll(Path), QByteArray("old picture")) << Name;
    // The filler goes first so that the listing can be compared with the picture's name alone.
    // Hidden files are listed too, which would reveal a leftover temporary file whose name starts
    // with a dot.
    QFile::remove(Disk.FilePath(QStringLiteral("filler")));
    EXPECT_EQ(QDir(Disk.Folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(Name)});
    QFile::remove(Path);
  }
}

TEST(Picture, EveryFormatLoadsByExtension) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // Ext names the file and is what the loader sees; QtFormat only picks the writer. The last entry
  // repeats PNG with an upper-case extension.
  struct TFormat {
    const char* Ext;
    const char* QtFormat;
  } Formats[] = {{"bmp", "BMP"}, {"ico", "ICO"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"},
                 {"png", "PNG"}, {"gif", "GIF"}, {"PNG", "PNG"}};
  for (const TFormat& F : Formats) {
    SCOPED_TRACE(F.Ext);
    const QString Name = Dir.filePath(QStringLiteral("p.") + QLatin1String(F.Ext));
    ASSERT_TRUE(SaveFixture(TwoColours(), Name, F.QtFormat));
    TPicture P;
    P.LoadFromFile(Name);
    ASSERT_NE(dynamic_cast<TBitmap*>(P.Graphic()), nullptr);
    EXPECT_EQ(P.Width(), 32);
    EXPECT_EQ(P.Height(), 16);
    // Drawn stretched onto a canvas.
    QImage Img = Blank(64, 32);
    {
      TCanvas C(&Img);
      C.StretchDraw(Rect(0, 0, 64, 32), P.Graphic());
    }
    // Drawn at twice the size, the colours meet at x = 32. The samples at 10 and 54 come from
    // source columns 5 and 27, far enough from the seam for JPEG blur not to matter.
    EXPECT_TRUE(Near(Px(Img, 10, 16), clRed));
    EXPECT_TRUE(Near(Px(Img, 54, 16), clBlue));
  }
}

TEST(Picture, PagePicturesLoadByExtension) {
  QTemporaryDir Dir;
  TMetafile M;
  // A size of 2540 comes out as 96 pixels, as the width check below shows, so the 96 x 96 fill
  // covers the whole page.
  M.SetMMWidth(2540);
  M.SetMMHeight(2540);
  {
    TMetafileCanvas C(&M, nullptr);
    C.Brush()->SetColor(clGreen);
    C.FillRect(Rect(0, 0, 96, 96));
  }
  const QString Name = Dir.filePath(QStringLiteral("page.vzp"));
  M.SaveToFile(Name);
  TPicture P;
  P.LoadFromFile(Name);
  ASSERT_NE(dynamic_cast<TMetafile*>(P.Graphic()), nullptr);
  EXPECT_EQ(P.Width(), 96);
  // As a bitmap it is rendered at its pixel size.
  TBitmap* B = P.Bitmap();
  ASSERT_EQ(B->Width(), 96);
  EXPECT_EQ(Px(B->Image(), 50, 50), clGreen);
}

// Pictures inside other data: each graphic is written at the stream's
// position in its file format and read back from there to the end, with the
// same bytes its file has; damaged bytes raise EInvalidGraphic and keep the
// picture it was.
TEST(Picture, StreamsCarryPicturesInTheirFileFormat) {
  QTemporaryDir Dir;
  TMetafile Page;
  Page.SetMMWidth(2540);
  Page.SetMMHeight(2540);
  {
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetColor(clGreen);
    C.FillRect(Rect(0, 0, 96, 96));
  }
  TBitmap Bmp(TwoColours());
  struct TCase {
    const char* Name;
    const TGraphic* Original;
    // Makes an empty graphic of the same kind, so what is read back cannot come from the original
    // object.
    std::function<std::unique_ptr<TGraphic>()> Make;
    QString File;  // the file the same bytes go to
  };
  const TCase Cases[] = {
      {"page picture", &Page, [] { return std::make_unique<TMetafile>(); },
       Dir.filePath(QStringLiteral("p.vzp"))},
      {"bitmap", &Bmp, [] { return std::make_unique<TBitmap>(); },
       Dir.filePath(QStringLiteral("b.png"))},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S;
    // Six bytes ahead of the picture show that saving starts at the stream's position and not at
    // its beginning; hence mid(6) and Seek(6) below.
    S.WriteBytes("prefix");
    C.Original->SaveToStream(S);
    C.Original->SaveToFile(C.File);
    QFile F(C.File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(S.Bytes().mid(6), F.readAll());

    S.Seek(6, soBeginning);
    std::unique_ptr<TGraphic> G = C.Make();
    G->LoadFromStream(S);
    EXPECT_EQ(G->Width(), C.Original->Width());
    EXPECT_EQ(G->Height(), C.Original->Height());
    // Both kinds are turned into bitmaps first, so one pixel check serves the page picture and the
    // bitmap.
    TBitmap Shown;
    Shown.Assign(G.get());
    TBitmap Expected;
    Expected.Assign(C.Original);
    EXPECT_EQ(Px(Shown.Image(), 5, 5), Px(Expected.Image(), 5, 5));

    QByteArray Damaged = S.Bytes().mid(6);
    // Drops the last third: 300 bytes become 200, with the beginning of the format intact.
    Damaged.chop(Damaged.size() / 3);
    TMemoryStream Bad(Damaged);
    // G already holds the picture loaded above, so its width afterwards tells whether a failed
    // load touched it.
    EXPECT_THROW(G->LoadFromStream(Bad), EInvalidGraphic);
    EXPECT_EQ(G->Width(), C.Original->Width()) << "the picture stays as it was";
  }
  TMemoryStream Empty;
  // A bitmap without pixels is refused before a single byte reaches the stream.
  EXPECT_THROW(TBitmap().SaveToStream(Empty), EInvalidGraphic);
  EXPECT_EQ(Empty.Size(), 0);
}

TEST(Picture, MissingDamagedAndUnknownFilesKeepThePreviousPicture) {
  QTemporaryDir Dir;
  const QString Good = Dir.filePath(QStringLiteral("good.png"));
  ASSERT_TRUE(TwoColours().save(Good, "PNG"));
  TPicture P;
  P.LoadFromFile(Good);
  // Kept only to compare addresses: if it is still P.Graphic() after the failed loads, the old
  // object was never replaced.
  const TGraphic* Before = P.Graphic();

  // An absent file is an open error, while an existing file of unknown extension is an invalid
  // graphic.
  EXPECT_THROW(P.LoadFromFile(Dir.filePath(QStringLiteral("missing.png"))), EFOpenError);
  WriteAll(Dir.filePath(QStringLiteral("a.xyz")), "hello");
  EXPECT_THROW(P.LoadFromFile(Dir.filePath(QStringLiteral("a.xyz"))), EInvalidGraphic);

  for (const char* Ext : {"bmp", "ico", "jpg", "png", "gif", "vzp"}) {
    SCOPED_TRACE(Ext);
    const QString Full = Dir.filePath(QStringLiteral("full.") + QLatin1String(Ext));
    // Page pictures are not a Qt format, so this one is recorded and saved by TMetafile itself.
    if (QLatin1String(Ext) == QLatin1String("vzp")) {
      TMetafile M;
      M.SetMMWidth(2540);
      M.SetMMHeight(2540);
      {
        TMetafileCanvas C(&M, nullptr);
        C.Rectangle(0, 0, 50, 50);
      }
      M.SaveToFile(Full);
    } else {
      const QByteArray Format =
          QByteArray(Ext).toUpper() == "JPG" ? "JPEG" : QByteArray(Ext).toUpper();
      ASSERT_TRUE(SaveFixture(TwoColours(), Full, Format.constData()));
    }
    const QByteArray Bytes = ReadAll(Full);
    // Guards the cuts below: an empty result from ReadAll would make them all the same, and with
    // more than 40 bytes even the tenth keeps at least 4.
    ASSERT_GT(Bytes.size(), 40);
    const QString Cut = Dir.filePath(QStringLiteral("cut.") + QLatin1String(Ext));
    // Garbage, and the file cut at several points.
    WriteAll(Cut, QByteArray(300, 'g'));
    EXPECT_THROW(P.LoadFromFile(Cut), EInvalidGraphic);
    for (double F : {0.1, 0.5, 0.9}) {
      WriteAll(Cut, Bytes.left(qsizetype(Bytes.size() * F)));
      EXPECT_THROW(P.LoadFromFile(Cut), EInvalidGraphic) << F;
    }
    WriteAll(Cut, QByteArray());
    EXPECT_THROW(P.LoadFromFile(Cut), EInvalidGraphic);
    EXPECT_EQ(P.Graphic(), Before);
  }
}

TEST(Bitmap, CanvasDrawsOnPixelsAndSurvivesResize) {
  TBitmap B;
  B.SetSize(40, 20);
  TCanvas* C = B.Canvas();
  C->Brush()->SetColor(clRed);
  C->FillRect(Rect(0, 0, 10, 10));
  B.SetSize(60, 30);  // the same canvas moves onto the new pixels
  EXPECT_EQ(B.Canvas(), C);
  // This rectangle lies wholly outside the former 40 x 20 area, so it shows only if the canvas
  // draws on the enlarged pixels.
  C->Brush()->SetColor(clBlue);
  C->FillRect(Rect(50, 20, 60, 30));
  TBitmap Copy;
  Copy.Assign(&B);
  EXPECT_EQ(Px(Copy.Image(), 5, 5), clRed);  // kept by the resize
  EXPECT_EQ(Px(Copy.Image(), 55, 25), clBlue);
  EXPECT_EQ(Px(Copy.Image(), 30, 15), clWhite);
  // Mirrored painting through Paint.
  QImage Img = Blank(60, 30);
  {
    QPainter P(&Img);
    // Negative width and height mirror both axes: a point (x, y) lands at (60 - x, 30 - y). The
    // red corner at (5, 5) therefore appears at (55, 25), and the blue one the other way round.
    Copy.Paint(P, QRectF(60, 30, -60, -30));
  }
  EXPECT_EQ(Px(Img, 55, 25), clRed);
  EXPECT_EQ(Px(Img, 5, 5), clBlue);
}

TEST(Picture, BitmapFilesWithoutASizeFieldMustHoldEveryRow) {
  QTemporaryDir Dir;
  const QString Full = Dir.filePath(QStringLiteral("full.bmp"));
  ASSERT_TRUE(SaveFixture(TwoColours(), Full, "BMP"));
  QByteArray Bytes = ReadAll(Full);
  std::memset(Bytes.data() + 2, 0, 4);  // bfSize 0, as some writers leave it
  const QString Name = Dir.filePath(QStringLiteral("zero.bmp"));
  WriteAll(Name, Bytes);
  TPicture P;
  // The complete file must load despite its zero size field, so the refusals below are due to the
  // missing bytes.
  P.LoadFromFile(Name);
  EXPECT_EQ(P.Width(), TwoColours().width());
  // Cut anywhere in the pixel rows: refused, not completed with invented pixels.
  for (qsizetype Cut : {qsizetype(1), qsizetype(4), Bytes.size() / 3}) {
    WriteAll(Name, Bytes.chopped(Cut));
    EXPECT_THROW(P.LoadFromFile(Name), EInvalidGraphic) << Cut;
  }
  // The minimal case kept for the fuzzer: a 2 x 2 bitmap with one row.
  const QByteArray Kept =
      ReadAll(QStringLiteral(
                  VZ_SOURCE_DIR
                  "/platform/graphics/tests/fuzz/picture_file_regressions/truncated-zero-size.bmp"))
          .mid(1);
  WriteAll(Name, Kept);
  EXPECT_THROW(P.LoadFromFile(Name), EInvalidGraphic);
}

TEST(Picture, BitmapsLargerThanTheCapAreRefused) {
  // An empty page picture of 3 m x 3 m (29 bytes) would become 490 MB of pixels.
  TPicture P;
  P.LoadFromFile(QStringLiteral(
      VZ_SOURCE_DIR "/platform/graphics/tests/fuzz/page_picture_regressions/huge-empty-page.vzp"));
  // Loading the page succeeds whatever its size; the cap applies only when pixels are asked for.
  // At 96 pixels per inch 3 m is about 11339 pixels, so the product is about 128.6 million.
  EXPECT_GT(int64_t(P.Width()) * P.Height(), kMaxBitmapPixels);
  EXPECT_THROW(P.Bitmap(), EInvalidGraphic);
  EXPECT_NE(dynamic_cast<TMetafile*>(P.Graphic()), nullptr);  // kept as it was
  TBitmap B;
  B.SetSize(20, 10);
  // 16384 x 16384 is 268,435,456 pixels. The old width afterwards shows that the refusal comes
  // before the bitmap is changed.
  EXPECT_THROW(B.SetSize(1 << 14, 1 << 14), EInvalidGraphic);
  EXPECT_EQ(B.Width(), 20);
}

// ---- SVG pictures ------------------------------------------------------------------------------

namespace {

// The number of polygons and images a recording holds.
struct TKinds : TCanvasBackend {
  int Polygons = 0, Images = 0, Texts = 0;
  std::vector<TColor> Fills;
  // The colour last set, which Polygon copies into Fills. Pens are ignored, so an outline's colour
  // is found there only if the outline arrives as a filled polygon.
  TColor Brush = clWhite;
  void SetPen(const TDevicePen&) override {}
  void SetBrush(const TDeviceBrush& B) override { Brush = B.Color; }
  void SetBackground(const TDeviceBackground&) override {}
  void SetClip(const TDeviceClip&) override {}
  void Polyline(const QPointF*, int) override {}
  void Polygon(const QPointF*, int) override {
    ++Polygons;
    Fills.push_back(Brush);
  }
  void Rectangle(const QRectF&) override {}
  void Ellipse(const QRectF&) override {}
  void RoundRect(const QRectF&, float, float) override {}
  void FillRect(const QRectF&) override {}
  void FrameRect(const QRectF&, float, float) override {}
  void Image(const QPointF&, const QPointF&, const QImage&) override { ++Images; }
  void Picture(const std::shared_ptr<const TMetafileData>&, const QTransform&) override {}
  void TextRun(const TTextRun&) override { ++Texts; }
};

// The viewBox equals the size, so one unit is one pixel. The ring's stroke covers radii 35 to 45
// around (150, 50).
const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
    "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
    "<circle cx='150' cy='50' r='40' fill='none' stroke='#0000ff' stroke-width='10'/>"
    "<rect x='110' y='40' width='20' height='20' fill='#00ff00' fill-opacity='0.5'/>"
    "</svg>";

}  // namespace

TEST(Picture, SvgIsRecordedAsVectorsAtItsOwnSize) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("shapes.svg"));
  WriteAll(Name, kSvg);
  TPicture P;
  P.LoadFromFile(Name);
  auto* M = dynamic_cast<TMetafile*>(P.Graphic());
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(P.Width(), 200);
  EXPECT_EQ(P.Height(), 100);
  TKinds K;
  PlayMetafile(*M->Data(), K);
  // One polygon at least for each of the three shapes; a shape may be split into more.
  EXPECT_GE(K.Polygons, 3);
  EXPECT_EQ(K.Images, 0);  // no rasterised part
  EXPECT_NE(std::find(K.Fills.begin(), K.Fills.end(), clRed), K.Fills.end());
  EXPECT_NE(std::find(K.Fills.begin(), K.Fills.end(), clBlue), K.Fills.end());
  // Half-transparent green on the paper.
  EXPECT_NE(std::find(K.Fills.begin(), K.Fills.end(), RGB(128, 255, 128)), K.Fills.end());

  // Stretched to four times its size, it draws sharp shapes where the SVG has them.
  QImage Img = Blank(800, 400);
  {
    TCanvas C(&Img);
    C.StretchDraw(Rect(0, 0, 800, 400), M);
  }
  // At four times the size the red edge falls at x = 400. Pure red at 399 and pure white at 402
  // would not come from a 200-pixel image enlarged with smoothing.
  EXPECT_EQ(Px(Img, 200, 200), clRed);
  EXPECT_EQ(Px(Img, 399, 200), clRed);
  EXPECT_EQ(Px(Img, 402, 200), clWhite);
  EXPECT_EQ(Px(Img, 600, 200 - 160), clBlue);  // the ring's top, 40 * 4 above the centre
  EXPECT_EQ(Px(Img, 600, 200), clWhite);       // the ring is not filled
}

TEST(Picture, SvgThatIsDamagedOrReachesOutsideIsRefusedNamingTheFile) {
  QTemporaryDir Dir;
  // Puts the file named by outside_image.svg in the same folder, so that the reference does not
  // point to a missing file.
  WriteAll(Dir.filePath(QStringLiteral("other.png")), "x");
  // The cut of 60 bytes ends inside the opening svg tag, in the height attribute.
  const struct {
    const char* Name;
    QByteArray Bytes;
  } Cases[] = {
      {"garbage.svg", QByteArray(200, 'g')},
      {"cut.svg", QByteArray(kSvg).left(60)},
      {"empty.svg", QByteArray()},
      {"no_size.svg", "<svg xmlns='http://www.w3.org/2000/svg'></svg>"},
      {"outside_image.svg",
       "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
       "width='10' "
       "height='10'><image xlink:href='other.png' width='10' height='10'/></svg>"},
      {"address.svg",
       "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><image "
       "href='http://example.invalid/a.png' width='10' height='10'/></svg>"},
      {"entity.svg",
       "<!DOCTYPE svg [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><svg "
       "xmlns='http://www.w3.org/2000/svg' "
       "width='10' height='10'><text>&e;</text></svg>"},
  };
  // Shared by all cases. None of them may load, so its graphic has to stay null throughout.
  TPicture P;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Name = Dir.filePath(QString::fromUtf8(C.Name));
    WriteAll(Name, C.Bytes);
    try {
      P.LoadFromFile(Name);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_TRUE(E.Message().contains(Name)) << E.Message().toStdString();
    }
    EXPECT_EQ(P.Graphic(), nullptr);
  }
  // The same unknown extension gives two errors: a missing file is reported as an open error, and
  // only an existing one, b.xyz below, as an invalid graphic.
  try {
    P.LoadFromFile(Dir.filePath(QStringLiteral("a.xyz")));
    ADD_FAILURE() << "loaded";
  } catch (const EFOpenError& E) {
    EXPECT_TRUE(E.Message().contains(QStringLiteral("a.xyz")));
  }
  WriteAll(Dir.filePath(QStringLiteral("b.xyz")), "hello");
  try {
    P.LoadFromFile(Dir.filePath(QStringLiteral("b.xyz")));
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_TRUE(E.Message().contains(Dir.filePath(QStringLiteral("b.xyz"))))
        << E.Message().toStdString();
  }
}
