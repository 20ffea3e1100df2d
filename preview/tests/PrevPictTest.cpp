// Pictures on the page: picture files of every kind at their own size or
// stretched into a box, the proportional fit and its rounding, bitmaps and
// page pictures stretched into a rectangle, and files that are no picture.
#include "PrevTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/PictureCache.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vz {
namespace {

using test::SameBox;
using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

// Draws picture files, bitmaps and page pictures on a preview page and checks what the page then
// holds. The fixture opens a document before each test, so drawing calls record straight away.
// Recorded content is read back only after EndDoc, as recorded shapes, as the images a page keeps,
// as a rendered image or as an exported PDF. Coordinates are tenths of a millimetre, and the
// helpers that write sample files put them in a temporary directory of the fixture.
constexpr int W = 2100, H = 2970;

// A picture of W x H pixels: red, with a blue square in its top-left quarter.
QImage Sample(int Width, int Height) {
  QImage I(Width, Height, QImage::Format_RGB32);
  I.fill(Qt::red);
  QPainter P(&I);
  // Integer division: an 80 x 40 sample gets a 20 x 10 blue corner, a quarter of each side. The
  // page picture and the SVG further down repeat these numbers so that one set of pixel checks
  // fits them all.
  P.fillRect(0, 0, Width / 4, Height / 4, Qt::blue);
  return I;
}

class Pictures : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 0, 0, W, H);
    // The document stays open for the test body; a test that needs it closed calls EndDoc itself.
    P->BeginDoc();
  }
  // The format is passed on its own, so the suffix in the name does not choose the encoder. A
  // failed save is only an EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  QString File(const QString& Name, const QImage& Image, const char* Format) {
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(Image.save(Path, Format)) << Name.toStdString();
    return Path;
  }
  // The name comes from the size, as in p200x100.png, so asking twice for one size rewrites the
  // same file with the same pixels.
  QString Png(int Width, int Height) {
    return File(QStringLiteral("p%1x%2.png").arg(Width).arg(Height), Sample(Width, Height), "PNG");
  }
  // What page 1 holds, the paper's background left out.
  std::vector<TShot> Shots(TShot::TKind Kind) {
    // Canvas is null once the document is closed, so this may be called before or after EndDoc.
    // Drawing after this call is no longer recorded.
    if (P->Canvas()) P->EndDoc();
    std::vector<TShot> R;
    // Only a fill at least 2099 units wide counts as the paper; an image of that width would stay
    // in the list.
    for (const TShot& S : TPageRecorder(*P->GetMetaImage(1), W, H).Of(Kind))
      if (!(S.Kind == TShot::Fill && S.Box.width() >= W - 1)) R.push_back(S);
    return R;
  }
  // Declared before P, so it is destroyed after it: the files outlive the preview that draws them.
  QTemporaryDir Dir;
  std::unique_ptr<TTestPrev> P;
};

// ---- The proportional stretch ------------------------------------------------------------------

struct PictFitCase {
  const char* Name;
  int PictW, PictH;
  // Both X values come first, then both Y values, as StretchDrawPict takes them; Box below takes
  // left, top, right, bottom.
  int X1, X2, Y1, Y2;
  QRectF Want;  // IsFit false
};

// Built from two corners, so the width is R - L, without the extra one that QRect counts between
// its corners.
QRectF Box(int L, int T, int R, int B) { return QRectF(QPointF(L, T), QPointF(R, B)); }

// The picture grows until one side fills the box and is centred along the other. In offset_box,
// 200 x 100 in a box of 600 x 800 scales by 3 to 600 x 300; the 500 units left over split into 250
// above and below, giving 300 + 250 = 550 to 850.
const PictFitCase PictFitCases[] = {
    {"wide", 200, 100, 0, 1000, 0, 1000, Box(0, 250, 1000, 750)},
    {"tall", 100, 200, 0, 1000, 0, 1000, Box(250, 0, 750, 1000)},
    {"equal_ratio", 100, 100, 0, 1000, 0, 1000, Box(0, 0, 1000, 1000)},
    {"equal_ratio_not_square", 300, 150, 100, 700, 200, 500, Box(100, 200, 700, 500)},
    // Height 500.5 rounds half away from zero to 501; the top 249.5 rounds up to 250.
    {"wide_rounding", 200, 100, 0, 1001, 0, 1000, Box(0, 250, 1001, 751)},
    // Width 333.7 rounds to 334; the left 333.0 stays.
    {"tall_rounding", 100, 300, 0, 1000, 0, 1001, Box(333, 0, 667, 1001)},
    {"offset_box", 200, 100, 100, 700, 300, 1100, Box(100, 550, 700, 850)},
};

class PictFit : public Pictures, public ::testing::WithParamInterface<PictFitCase> {};

TEST_P(PictFit, ProportionalAndExact) {
  const PictFitCase& C = GetParam();
  const QString File = Png(C.PictW, C.PictH);
  // Both modes draw into the same box, and the recorder returns them in drawing order: first the
  // proportional picture, then the one that fills the box.
  P->StretchDrawPict(C.X1, C.X2, C.Y1, C.Y2, false, File);
  P->StretchDrawPict(C.X1, C.X2, C.Y1, C.Y2, true, File);
  const auto Images = Shots(TShot::Image);
  ASSERT_EQ(Images.size(), 2u);
  EXPECT_TRUE(SameBox(Images[0].Box, C.Want));
  EXPECT_TRUE(SameBox(Images[1].Box, Box(C.X1, C.Y1, C.X2, C.Y2)));
}

INSTANTIATE_TEST_SUITE_P(Boxes, PictFit, ::testing::ValuesIn(PictFitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Kept in proportion, a box without width has no proportion to form: that
// call draws nothing, and the page goes on (the next box gets its picture).
TEST_F(Pictures, ZeroWidthBoxWithProportionsKeptDrawsNothing) {
  const QString File = Png(200, 100);
  P->StretchDrawPict(500, 500, 0, 1000, false, File);
  P->StretchDrawPict(0, 1000, 0, 1000, false, File);
  const auto Images = Shots(TShot::Image);
  ASSERT_EQ(Images.size(), 1u);
  EXPECT_TRUE(SameBox(Images[0].Box, Box(0, 250, 1000, 750)));
}

// ---- Every kind of file
// --------------------------------------------------------------------------

TEST_F(Pictures, EveryKindStretchedIntoTheBox) {
  const QImage Img = Sample(80, 40);
  TMetafile Page;
  // Hundredths of a millimetre for 80 pixels at 96 to the inch. Multiplying first keeps the
  // precision: 80 * 2540 / 96 gives 2116, while 2540 / 96 would be cut to 26 before it is scaled.
  Page.SetMMWidth(80 * 2540 / 96);
  Page.SetMMHeight(40 * 2540 / 96);
  {
    // The canvas has to be gone before the page is saved, since a metafile canvas hands over its
    // recording when it is destroyed.
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetColor(clRed);
    C.FillRect(Rect(0, 0, 80, 40));
    C.Brush()->SetColor(clBlue);
    C.FillRect(Rect(0, 0, 20, 10));
  }
  const QString Vzp = Dir.filePath(QStringLiteral("page.vzp"));
  Page.SaveToFile(Vzp);
  const QString Svg = Dir.filePath(QStringLiteral("shapes.svg"));
  {
    QFile F(Svg);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(
        "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='40'>"
        "<rect width='80' height='40' fill='#ff0000'/><rect width='20' height='10' "
        "fill='#0000ff'/></svg>");
  }
  const struct {
    QString File;
    bool Vector;
  } Kinds[] = {
      {File(QStringLiteral("a.bmp"), Img, "BMP"), false},
      {File(QStringLiteral("a.png"), Img, "PNG"), false},
      {File(QStringLiteral("a.jpg"), Img, "JPEG"), false},
      {File(QStringLiteral("b.JPG"), Img, "JPEG"), false},
      {File(QStringLiteral("a.jpeg"), Img, "JPEG"), false},
      {File(QStringLiteral("a.ico"), Img, "ICO"), false},
      {Vzp, true},
      {Svg, true},
  };
  // Each into its own box of 40 x 20 mm.
  for (size_t K = 0; K < std::size(Kinds); ++K) {
    // Boxes are 200 high and 300 apart, which leaves 100 units of bare paper for the white checks;
    // the eighth ends at 2400, still on the page.
    const int Y = 100 + int(K) * 300;
    P->StretchDrawPict(100, 500, Y, Y + 200, true, Kinds[K].File);
  }
  P->EndDoc();
  const TPageRecorder Cap(*P->GetMetaImage(1), W, H);
  const QImage Rendered = test::RenderPage(*P->GetMetaImage(1), W, H);
  // Counts the raster rows only, so that the next recorded image is matched with the next raster
  // file whatever vector rows lie between.
  size_t Raster = 0;
  for (size_t K = 0; K < std::size(Kinds); ++K) {
    SCOPED_TRACE(Kinds[K].File.toStdString());
    const int Y = 100 + int(K) * 300;
    if (!Kinds[K].Vector) {
      const auto Images = Cap.Of(TShot::Image);
      ASSERT_GT(Images.size(), Raster);
      EXPECT_TRUE(SameBox(Images[Raster++].Box, Box(100, Y, 500, Y + 200)));
    }
    // Red where the picture is red, blue in its top-left quarter, paper around it.
    EXPECT_NEAR(qRed(Rendered.pixel(400, Y + 150)), 255, 40);
    EXPECT_LT(qBlue(Rendered.pixel(400, Y + 150)), 60);
    // 40 and 20 units into a box of 400 x 200 is pixel (8, 4) of the 80 x 40 picture, inside its
    // 20 x 10 blue corner. The tolerances leave room for JPEG loss.
    EXPECT_NEAR(qBlue(Rendered.pixel(140, Y + 20)), 255, 40);
    EXPECT_LT(qRed(Rendered.pixel(140, Y + 20)), 60);
    // Ten units beyond the right and bottom edges: a picture spilling out of its box would colour
    // these points.
    EXPECT_EQ(test::Px(Rendered, 510, Y + 100), clWhite);
    EXPECT_EQ(test::Px(Rendered, 300, Y + 210), clWhite);
  }
  // The number of raster rows in Kinds; it has to change along with the table.
  EXPECT_EQ(Raster, 6u);
  // The page picture and the SVG stay vectors: filled shapes, no image.
  EXPECT_GE(Cap.Of(TShot::Fill).size() + Cap.Of(TShot::Polygon).size(), 4u);
}

TEST_F(Pictures, DrawPictAtOnePixelPerUnit) {
  P->DrawPict(100, 200, Png(300, 150));
  const auto Images = Shots(TShot::Image);
  ASSERT_EQ(Images.size(), 1u);
  EXPECT_TRUE(SameBox(Images[0].Box, Box(100, 200, 400, 350)));
}

TEST_F(Pictures, BitmapsKeepAllTheirPixelsForThePrinter) {
  // A 1000 x 1000 picture in a box of 40 x 40 mm: the page keeps every pixel,
  // so a printer at 600 dpi (945 dots across the box) gets them all.
  const QString File = Png(1000, 1000);
  P->StretchDrawPict(100, 500, 100, 500, true, File);
  const auto Images = Shots(TShot::Image);
  ASSERT_EQ(Images.size(), 1u);
  // The box is only 400 units wide, so a page that reduced pictures to its own units would hold
  // 400 x 400 here.
  EXPECT_EQ(Images[0].Pixels.size(), QSize(1000, 1000));

  // Without the tool the test ends here as passed, on the strength of the recorded size alone.
  if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) return;
  const QString Pdf = Dir.filePath(QStringLiteral("page.pdf"));
  ASSERT_TRUE(P->ExportPdf(Pdf));
  QProcess Proc;
  Proc.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf});
  ASSERT_TRUE(Proc.waitForFinished(30000));
  const QString List = QString::fromUtf8(Proc.readAllStandardOutput());
  // The word boundary keeps a height such as 10000 from matching.
  EXPECT_TRUE(List.contains(QRegularExpression(QStringLiteral("image\\s+1000\\s+1000\\b"))))
      << List.toStdString();
}

TEST_F(Pictures, StretchedBitmapsAndPagePictures) {
  QImage Alpha(40, 20, QImage::Format_ARGB32);
  Alpha.fill(QColor(255, 0, 0, 0));  // transparent red
  const TBitmap Bitmap(Alpha);
  TMetafile Page;
  // One inch each way, or 96 pixels, so the fill of 96 x 96 below covers the whole page picture
  // and must later cover the whole target rectangle.
  Page.SetMMWidth(2540);
  Page.SetMMHeight(2540);
  {
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetColor(clGreen);
    C.FillRect(Rect(0, 0, 96, 96));
  }
  // Null sources have to be accepted and add no image: the single image counted below belongs to
  // the real bitmap.
  P->StretchDrawBitmap(Rect(100, 100, 500, 300), nullptr);
  P->StretchDrawMetaFile(Rect(100, 100, 500, 300), nullptr);
  P->StretchDrawBitmap(Rect(100, 100, 500, 300), &Bitmap);
  P->StretchDrawMetaFile(Rect(600, 100, 1000, 500), &Page);
  P->EndDoc();
  const TPageRecorder Cap(*P->GetMetaImage(1), W, H);
  const auto Images = Cap.Of(TShot::Image);
  ASSERT_EQ(Images.size(), 1u);
  EXPECT_TRUE(SameBox(Images[0].Box, Box(100, 100, 500, 300)));
  // The page picture's fill, stretched into its rectangle.
  bool Found = false;
  for (const TShot& S : Cap.Of(TShot::Fill)) Found |= SameBox(S.Box, Box(600, 100, 1000, 500));
  EXPECT_TRUE(Found);
  // A plain copy of the colours: the alpha channel does not mix with the page.
  EXPECT_FALSE(Images[0].Pixels.hasAlphaChannel());
}

// ---- The same file on many pages ---------------------------------------------------------------

TEST_F(Pictures, ALogoOnEveryPageIsDecodedOnceAndHeldOnce) {
  const QString File = Png(120, 60);
  // The cache is shared by the whole process, so only the difference from this count says anything
  // about this test.
  const uint64_t Before = TPictureFileCache::Shared().Decodes();
  for (int Page = 1; Page <= 3; ++Page) {
    if (Page > 1) P->NewPage();
    P->StretchDrawPict(100, 500, 100, 300, false, File);
    P->DrawPict(600, 100, File);
  }
  P->EndDoc();
  EXPECT_EQ(TPictureFileCache::Shared().Decodes(), Before + 1);
  const uchar* Pixels = nullptr;
  for (int Page = 1; Page <= 3; ++Page) {
    // The picture is drawn twice on each page, at different sizes, yet the page lists it once.
    const auto& Images = P->PageImages(Page);
    ASSERT_EQ(Images.size(), 1u) << Page;
    // constBits does not detach a QImage, so equal addresses mean that the pages share one pixel
    // buffer.
    if (!Pixels) Pixels = Images[0].constBits();
    EXPECT_EQ(Images[0].constBits(), Pixels) << Page;
  }
}

TEST_F(Pictures, AFileChangedOrRemovedBetweenPagesIsReadAgain) {
  // A bitmap of the same size: the file keeps its length.
  const QString Logo = File(QStringLiteral("logo.bmp"), Sample(80, 40), "BMP");
  // This draw reads the red version first. A check of path and length alone would then bring it
  // back on page 2.
  P->StretchDrawPict(100, 500, 100, 300, true, Logo);
  P->NewPage();
  QImage Blue = Sample(80, 40);
  Blue.fill(Qt::blue);
  {
    // The block closes the file, so the blue pixels are on disk before the next draw reads them.
    QFile F(Logo);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(Blue.save(&F, "BMP"));
  }
  P->StretchDrawPict(100, 500, 100, 300, true, Logo);
  P->NewPage();
  ASSERT_TRUE(QFile::remove(Logo));
  // The second round shows that a failed read leaves nothing behind that would let the next
  // attempt succeed.
  for (int Round = 0; Round < 2; ++Round) {
    try {
      P->StretchDrawPict(100, 500, 100, 300, true, Logo);
      ADD_FAILURE() << "a removed file drew";
    } catch (const EFOpenError& E) {
      EXPECT_TRUE(E.Message().contains(Logo)) << E.Message().toStdString();
    }
  }
  P->EndDoc();
  const auto Pixel = [&](int Page) {
    const auto& Images = P->PageImages(Page);
    // Pixel (60, 30) lies outside the blue corner, so it is red in the first version and blue in
    // the second. Any other number of images gives an invalid colour, which equals neither.
    return Images.size() == 1 ? Images[0].pixelColor(60, 30) : QColor();
  };
  EXPECT_EQ(Pixel(1), QColor(Qt::red));
  EXPECT_EQ(Pixel(2), QColor(Qt::blue));
  EXPECT_TRUE(P->PageImages(3).empty());
}

// ---- Files that are no picture ------------------------------------------------------------------

TEST_F(Pictures, MissingOrDamagedFilesRaiseTheirErrorAndDrawNothing) {
  const QString Good = Png(200, 100);
  QFile In(Good);
  ASSERT_TRUE(In.open(QIODevice::ReadOnly));
  const QByteArray Bytes = In.readAll();
  const QString Cut = Dir.filePath(QStringLiteral("cut.png"));
  {
    QFile Out(Cut);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    // The first half keeps the PNG signature but loses the end of the data, so the file looks like
    // a picture and fails in decoding.
    Out.write(Bytes.left(Bytes.size() / 2));
  }
  const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile Out(Text);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write("not a picture");
  }
  const QString Missing = Dir.filePath(QStringLiteral("missing.png"));
  const int BkMode = P->Canvas()->GetBkMode();
  // Runs one draw that must raise. The two handlers tie the error to the file: EFOpenError only
  // for the missing one, EInvalidGraphic only for those that exist but cannot be decoded. Either
  // message must name the file, and the canvas must keep its background mode despite the
  // exception.
  auto Raises = [&](const QString& File, auto Draw) {
    try {
      Draw(File);
      ADD_FAILURE() << File.toStdString() << " drew";
    } catch (const EFOpenError& E) {
      EXPECT_TRUE(E.Message().contains(File)) << E.Message().toStdString();
      EXPECT_EQ(File, Missing);
    } catch (const EInvalidGraphic& E) {
      EXPECT_TRUE(E.Message().contains(File)) << E.Message().toStdString();
      EXPECT_NE(File, Missing);
    }
    EXPECT_EQ(P->Canvas()->GetBkMode(), BkMode);
  };
  for (const QString& File : {Missing, Cut, Text}) {
    Raises(File, [&](const QString& F) { P->DrawPict(100, 100, F); });
    Raises(File, [&](const QString& F) { P->StretchDrawPict(100, 500, 100, 500, false, F); });
    Raises(File, [&](const QString& F) { P->StretchDrawPict(100, 500, 100, 500, true, F); });
  }
  EXPECT_TRUE(Shots(TShot::Image).empty());
}

// Pictures drawn on demand while the pages are exported: the export lets no
// window message run, and the picture operations keep to that.
TEST_F(Pictures, NoWindowMessagesRunWhileAnExportComposes) {
  P->EndDoc();
  const QString File = Png(40, 20);
  P->SetProcName([&] {
    P->DrawPict(100, 100, File);
    P->StretchDrawPict(100, 500, 300, 500, false, File);
  });
  P->SetPageCount(3);
  bool Delivered = false;
  // A timer of the test's own: it goes with the test, so that a message the
  // export did not let run cannot reach the test's frame after it is gone.
  QTimer Message;
  Message.setSingleShot(true);
  QObject::connect(&Message, &QTimer::timeout, [&] { Delivered = true; });
  Message.start(0);
  bool DeliveredMeanwhile = false;
  P->OnExportPage = [&](TObject*, int, int, int, bool&) { DeliveredMeanwhile |= Delivered; };
  ASSERT_TRUE(P->ExportPdf(Dir.filePath(QStringLiteral("pictures.pdf"))));
  EXPECT_FALSE(DeliveredMeanwhile);
}

TEST_F(Pictures, NothingWithoutAnOpenRecording) {
  const QString File = Png(20, 10);
  P->EndDoc();
  P->DrawPict(100, 100, File);
  P->StretchDrawPict(100, 500, 100, 500, false, File);
  // While a recording is open a missing file raises; here the call must return quietly, so the
  // lack of a recording has to be noticed before the file is opened.
  P->StretchDrawPict(100, 500, 100, 500, true, QStringLiteral("/nonexistent/file.png"));
  EXPECT_TRUE(Shots(TShot::Image).empty());
}

}  // namespace
}  // namespace vz
