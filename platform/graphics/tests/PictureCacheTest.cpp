// Picture files kept decoded between loads: one decoding per unchanged file,
// the new pixels of a file changed on disk, the loader's errors every time,
// and the bounds of count and bytes. Real files in a temporary folder.
#include "GraphicsTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/PictureCache.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::Px;

namespace {

// W x H pixels of one colour, with a black square in the top-left corner.
QImage Plain(int W, int H, QColor Colour) {
  QImage I(W, H, QImage::Format_RGB32);
  I.fill(Colour);
  QPainter P(&I);
  P.fillRect(0, 0, W / 4, H / 4, Qt::black);
  return I;
}

// The graphic painted at its own size on white.
QImage Render(const TGraphic& G) {
  QImage I = vz::test::Blank(G.Width(), G.Height());
  QPainter P(&I);
  G.Paint(P, QRectF(0, 0, I.width(), I.height()));
  return I;
}

QByteArray Svg(const char* Fill) {
  return QByteArray(
             "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
             "<rect width='40' height='20' fill='") +
         Fill + "'/></svg>";
}

// Writes the bytes over the file in place (the same file, truncated).
void Overwrite(const QString& Path, const QByteArray& Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// Writes a new file and renames it over the path (another file, same name).
void Replace(const QString& Path, const QByteArray& Bytes) {
  QSaveFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
  ASSERT_TRUE(F.commit());
}

QByteArray Encoded(const QImage& I, const char* Format) {
  QByteArray B;
  QBuffer Buf(&B);
  Buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(I.save(&Buf, Format));
  return B;
}

class PictureCache : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
  QString Write(const char* Name, const QByteArray& Bytes) {
    const QString P = Path(Name);
    Overwrite(P, Bytes);
    return P;
  }
  QTemporaryDir Dir;
};

TEST_F(PictureCache, EveryKindIsDecodedOnceAndGivesThePictureOfTheLoader) {
  TMetafile Page;
  Page.SetMMWidth(40 * 2540 / 96);
  Page.SetMMHeight(20 * 2540 / 96);
  {
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetColor(clGreen);
    C.FillRect(Rect(0, 0, 20, 20));
  }
  Page.SaveToFile(Path("page.vzp"));
  const QImage Img = Plain(40, 20, Qt::red);
  const QString Files[] = {
      Write("a.png", Encoded(Img, "PNG")),  Write("a.bmp", Encoded(Img, "BMP")),
      Write("a.JPG", Encoded(Img, "JPEG")), Write("a.jpeg", Encoded(Img, "JPEG")),
      Write("a.svg", Svg("#0000ff")),       Path("page.vzp")};
  TPictureFileCache Cache;
  uint64_t Decodes = 0;
  for (const QString& File : Files) {
    SCOPED_TRACE(File.toStdString());
    const std::shared_ptr<const TGraphic> First = Cache.Load(File);
    const std::shared_ptr<const TGraphic> Again = Cache.Load(File);
    EXPECT_EQ(Cache.Decodes(), ++Decodes);
    EXPECT_EQ(First.get(), Again.get());
    const std::unique_ptr<TGraphic> Direct = LoadGraphicFile(File);
    EXPECT_EQ(typeid(*First), typeid(*Direct));
    EXPECT_EQ(Render(*First), Render(*Direct));
  }
  EXPECT_EQ(Cache.Count(), std::size(Files));
  EXPECT_GE(Cache.Bytes(), size_t(40 * 20 * 4 * 4));
  // Another spelling of the same file is the same file.
  const QString Dotted = Dir.path() + QStringLiteral("/./sub/../a.png");
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
  EXPECT_EQ(Cache.Load(Dotted).get(), Cache.Load(Files[0]).get());
  EXPECT_EQ(Cache.Decodes(), Decodes);
  Cache.Clear();
  EXPECT_EQ(Cache.Count(), 0u);
  EXPECT_EQ(Cache.Bytes(), 0u);
  Cache.Load(Files[0]);
  EXPECT_EQ(Cache.Decodes(), Decodes + 1);
}

// A file changed right after it was read, in every way a file changes: its
// times cannot tell within their tick, its bytes do.
struct ChangeCase {
  const char* Name;
  const char* File;
  bool Rename;
  int Width;  // of the new picture; the same size as before keeps a BMP's length
};
const ChangeCase ChangeCases[] = {
    {"bmp_same_length_in_place", "c.bmp", false, 40},
    {"bmp_renamed_over", "c.bmp", true, 40},
    {"png_other_size_in_place", "c.png", false, 60},
    {"png_renamed_over", "c.png", true, 40},
};

class PictureCacheChange : public PictureCache, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PictureCacheChange, TheNewPixelsAreDrawn) {
  const ChangeCase& C = GetParam();
  const char* Format = QByteArray(C.File).endsWith("bmp") ? "BMP" : "PNG";
  const QString File = Write(C.File, Encoded(Plain(40, 20, Qt::red), Format));
  for (int Settle : {TPictureFileCache::kDefaultSettleMs, 0}) {
    SCOPED_TRACE(Settle);
    Overwrite(File, Encoded(Plain(40, 20, Qt::red), Format));
    TPictureFileCache Cache(TPictureFileCache::kDefaultEntries, TPictureFileCache::kDefaultBytes,
                            Settle);
    const auto Before = Cache.Load(File);
    ASSERT_EQ(Px(Render(*Before), 30, 10), clRed);
    const QByteArray Blue = Encoded(Plain(C.Width, 20, Qt::blue), Format);
    if (C.Rename) Replace(File, Blue);
    else Overwrite(File, Blue);
    // Without a wait for the file times to settle, only another stamp tells.
    if (Settle == 0 && !C.Rename && C.Width == 40) continue;
    const auto After = Cache.Load(File);
    EXPECT_EQ(Px(Render(*After), 30, 10), clBlue);
    EXPECT_EQ(After->Width(), C.Width);
    EXPECT_EQ(Cache.Decodes(), 2u);
    // The picture handed out before stays as it was.
    EXPECT_EQ(Px(Render(*Before), 30, 10), clRed);
    EXPECT_EQ(Cache.Load(File).get(), After.get());
    EXPECT_EQ(Cache.Decodes(), 2u);
    EXPECT_EQ(Cache.Count(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureCacheChange, ::testing::ValuesIn(ChangeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PictureCache, ARemovedFileRaisesItsErrorAndARestoredOneLoads) {
  const QByteArray Bytes = Encoded(Plain(40, 20, Qt::red), "PNG");
  const QString File = Write("gone.png", Bytes);
  TPictureFileCache Cache;
  Cache.Load(File);
  ASSERT_TRUE(QFile::remove(File));
  for (int Round = 0; Round < 2; ++Round) {
    try {
      Cache.Load(File);
      ADD_FAILURE() << "a removed file loaded";
    } catch (const EFOpenError& E) {
      EXPECT_TRUE(E.Message().contains(File)) << E.Message().toStdString();
    }
  }
  EXPECT_EQ(Cache.Count(), 0u);
  EXPECT_EQ(Cache.Bytes(), 0u);
  Write("gone.png", Bytes);
  EXPECT_EQ(Px(Render(*Cache.Load(File)), 30, 10), clRed);
  EXPECT_EQ(Cache.Decodes(), 2u);
}

TEST_F(PictureCache, ADamagedFileRaisesEveryTimeUntilItIsMended) {
  const QByteArray Good = Encoded(Plain(40, 20, Qt::red), "PNG");
  const QString File = Write("bad.png", Good.left(Good.size() / 2));
  const QString Folder = Path("folder.png");
  ASSERT_TRUE(QDir().mkpath(Folder));
  const QString Unknown = Write("notes.txt", Good);
  TPictureFileCache Cache;
  for (int Round = 0; Round < 2; ++Round) {
    for (const QString& F : {File, Unknown}) {
      try {
        Cache.Load(F);
        ADD_FAILURE() << F.toStdString() << " loaded";
      } catch (const EInvalidGraphic& E) {
        EXPECT_TRUE(E.Message().contains(F)) << E.Message().toStdString();
      }
    }
    EXPECT_THROW(Cache.Load(Folder), EFOpenError);
  }
  EXPECT_EQ(Cache.Count(), 0u);
  Overwrite(File, Good);
  EXPECT_EQ(Px(Render(*Cache.Load(File)), 30, 10), clRed);
}

TEST_F(PictureCache, ACopyOfTheSharedPictureChangesOnlyItself) {
  const QString File = Write("shared.png", Encoded(Plain(40, 20, Qt::red), "PNG"));
  TPictureFileCache Cache;
  const auto Shared = Cache.Load(File);
  TPicture Copy;
  Copy.SetGraphic(Shared.get());
  TCanvas* C = Copy.Bitmap()->Canvas();
  C->Brush()->SetColor(clGreen);
  C->FillRect(Rect(0, 0, 40, 20));
  EXPECT_EQ(Px(Copy.Bitmap()->Image(), 30, 10), clGreen);
  EXPECT_EQ(Px(Render(*Cache.Load(File)), 30, 10), clRed);
  EXPECT_EQ(Cache.Decodes(), 1u);
}

TEST_F(PictureCache, TheLeastRecentlyUsedGoesFirst) {
  const QString A = Write("a.png", Encoded(Plain(40, 20, Qt::red), "PNG"));
  const QString B = Write("b.png", Encoded(Plain(40, 20, Qt::green), "PNG"));
  const QString C = Write("c.png", Encoded(Plain(40, 20, Qt::blue), "PNG"));
  {
    // By count: two files kept; A used again before C comes, so B goes.
    TPictureFileCache Cache(2, TPictureFileCache::kDefaultBytes);
    Cache.Load(A);
    Cache.Load(B);
    Cache.Load(A);
    Cache.Load(C);
    EXPECT_EQ(Cache.Count(), 2u);
    EXPECT_EQ(Cache.Decodes(), 3u);
    Cache.Load(A);
    Cache.Load(C);
    EXPECT_EQ(Cache.Decodes(), 3u);
    Cache.Load(B);
    EXPECT_EQ(Cache.Decodes(), 4u);
  }
  {
    // By bytes: room for one picture of 40 x 20 only.
    const size_t One = [&] {
      TPictureFileCache Probe;
      Probe.Load(A);
      return Probe.Bytes();
    }();
    TPictureFileCache Cache(TPictureFileCache::kDefaultEntries, One + One / 2);
    Cache.Load(A);
    Cache.Load(B);
    EXPECT_EQ(Cache.Count(), 1u);
    EXPECT_LE(Cache.Bytes(), One + One / 2);
    Cache.Load(B);
    EXPECT_EQ(Cache.Decodes(), 2u);
    Cache.Load(A);
    EXPECT_EQ(Cache.Decodes(), 3u);
  }
  {
    // A picture larger than the whole bound is drawn, but not kept.
    TPictureFileCache Cache(TPictureFileCache::kDefaultEntries, 1000);
    for (int Round = 0; Round < 2; ++Round) EXPECT_EQ(Cache.Load(A)->Width(), 40);
    EXPECT_EQ(Cache.Count(), 0u);
    EXPECT_EQ(Cache.Bytes(), 0u);
    EXPECT_EQ(Cache.Decodes(), 2u);
  }
}

}  // namespace
