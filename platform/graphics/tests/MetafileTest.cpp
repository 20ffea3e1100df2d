// Page pictures: recording, replay at any scale and orientation, copies,
// nesting, the file format, and replay into PDF and widget paint events.
#include "GraphicsTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include <QFile>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator
#else
#include <malloc.h>
#endif
#include <cstring>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::Blank;
using vz::test::ColumnRun;
using vz::test::Px;
using vz::test::WithCrc;

namespace {

// A page of 254 x 127 mm, in 0.1 mm logical units: 960 x 480 pixels at 96 dpi.
constexpr int kViewW = 2540, kViewH = 1270;

void MapPage(TCanvas& C, int PixW, int PixH) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(kViewW, kViewH);
  C.SetViewportExtEx(PixW, PixH);
}

// Draws the test page in logical units.
void DrawPage(TCanvas& C) {
  C.Brush()->SetColor(clRed);
  C.Pen()->SetStyle(psClear);
  C.FillRect(Rect(100, 100, 900, 500));
  C.Pen()->SetStyle(psSolid);
  C.Pen()->SetColor(clBlue);
  C.Pen()->SetWidth(10);  // 1 mm
  C.MoveTo(100, 700);
  C.LineTo(1500, 700);
  C.Pen()->SetWidth(0);  // the thinnest line, whatever the scale
  C.Pen()->SetColor(clBlack);
  C.MoveTo(100, 1100);
  C.LineTo(1000, 1100);
  C.IntersectClipRect(1200, 100, 1600, 400);
  C.Brush()->SetColor(clLime);
  C.FillRect(Rect(1000, 50, 2000, 600));
  C.SelectClipRgn(nullptr);
  C.Pen()->SetStyle(psClear);
  C.Brush()->SetColor(clYellow);
  C.Ellipse(1800, 800, 2400, 1200);
}

struct TProbe {
  int X, Y;  // logical
  TColor Color;
};
const TProbe kProbes[] = {
    {500, 300, clRed},      {950, 300, clWhite},  {800, 700, clBlue},   {800, 760, clWhite},
    {1400, 250, clLime},    {1100, 250, clWhite}, {1800, 250, clWhite}, {1400, 450, clWhite},
    {2100, 1000, clYellow}, {1815, 815, clWhite},
};

QPoint ToPixel(const TProbe& P, double Scale) {
  return QPoint(int(P.X * 960.0 / kViewW * Scale), int(P.Y * 480.0 / kViewH * Scale));
}

TMetafile RecordPage() {
  TMetafile M;
  M.SetMMWidth(kViewW * 10);
  M.SetMMHeight(kViewH * 10);
  {
    TMetafileCanvas C(&M, nullptr);
    MapPage(C, M.Width(), M.Height());
    DrawPage(C);
  }
  return M;
}

// Row of the one-pixel line drawn at logical y 1100, in column X.
int ThinLineRun(const QImage& I, double Scale) {
  const int X = int(500 * 960.0 / kViewW * Scale);
  const int Y = int(1100 * 480.0 / kViewH * Scale);
  for (int DY = -2; DY <= 2; ++DY)
    if (Px(I, X, Y + DY) == clBlack) return ColumnRun(I, X, Y + DY);
  return 0;
}

void WriteFile(const QString& Name, const QByteArray& B) {
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(B);
}

}  // namespace

TEST(Metafile, SizesFollowTheReferenceDevice) {
  TMetafile M;
  M.SetMMWidth(21000);  // A4, 0.01 mm
  M.SetMMHeight(29700);
  EXPECT_EQ(M.Width(), 794);  // the screen, 96 dpi
  EXPECT_EQ(M.Height(), 1123);
  TDeviceCaps Printer;
  Printer.LogPixelsX = Printer.LogPixelsY = 600;
  Printer.IsPrinter = true;
  {
    TMetafileCanvas C(&M, &Printer);
    EXPECT_EQ(GetDeviceCaps(C.Handle(), LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(C.Handle(), HORZRES), 4961);
    EXPECT_TRUE(M.Empty());  // not complete while its canvas is open
  }
  EXPECT_FALSE(M.Empty());
  EXPECT_EQ(M.Width(), 4961);
  EXPECT_EQ(M.Height(), 7016);
  EXPECT_EQ(M.Data()->Width(), 4961);
}

TEST(Metafile, ReplayAtTwoScalesMatchesDirectDrawing) {
  const TMetafile M = RecordPage();
  ASSERT_EQ(M.Width(), 960);
  ASSERT_EQ(M.Height(), 480);
  for (double Scale : {0.5, 2.5}) {
    const int W = int(960 * Scale), H = int(480 * Scale);
    QImage Direct = Blank(W, H), Replay = Blank(W, H), Stretched = Blank(W, H);
    {
      TCanvas C(&Direct);
      MapPage(C, W, H);
      DrawPage(C);
    }
    {
      QPainter P(&Replay);
      M.Paint(P, QRectF(0, 0, W, H));
    }
    {
      TCanvas C(&Stretched);
      C.StretchDraw(Rect(0, 0, W, H), &M);
    }
    SCOPED_TRACE(Scale);
    for (const TProbe& Probe : kProbes) {
      const QPoint Q = ToPixel(Probe, Scale);
      SCOPED_TRACE(testing::Message() << Probe.X << "," << Probe.Y);
      EXPECT_EQ(Px(Direct, Q.x(), Q.y()), Probe.Color);
      EXPECT_EQ(Px(Replay, Q.x(), Q.y()), Probe.Color);
      EXPECT_EQ(Px(Stretched, Q.x(), Q.y()), Probe.Color);
    }
    // Width 0 stays one device pixel at every scale, also in the replay.
    EXPECT_EQ(ThinLineRun(Direct, Scale), 1);
    EXPECT_EQ(ThinLineRun(Replay, Scale), 1);
    // The 1 mm pen is scaled with the page.
    const int X = int(800 * 960.0 / kViewW * Scale), Y = int(700 * 480.0 / kViewH * Scale);
    EXPECT_EQ(ColumnRun(Replay, X, Y), ColumnRun(Direct, X, Y));
  }
}

TEST(Metafile, ReversedCornersMirrorAndTurn) {
  TMetafile M;
  M.SetMMWidth(2540);  // 96 x 48 pixels
  M.SetMMHeight(1270);
  {
    TMetafileCanvas C(&M, nullptr);
    C.Pen()->SetStyle(psClear);
    C.Brush()->SetColor(clRed);
    C.FillRect(Rect(0, 0, 48, 24));  // top-left quarter
  }
  struct TCase {
    TRect Target;
    QPoint Red, White;
  } Cases[] = {
      {Rect(0, 0, 96, 48), {10, 10}, {80, 40}},
      {Rect(96, 48, 0, 0), {80, 40}, {10, 10}},  // (Right, Bottom, Left, Top): half a turn
      {Rect(96, 0, 0, 48), {80, 10}, {10, 10}},  // mirrored left to right
      {Rect(0, 48, 96, 0), {10, 40}, {10, 10}},  // mirrored top to bottom
  };
  for (const TCase& T : Cases) {
    QImage Img = Blank(96, 48);
    {
      TCanvas C(&Img);
      C.StretchDraw(T.Target, &M);
    }
    EXPECT_EQ(Px(Img, T.Red.x(), T.Red.y()), clRed);
    EXPECT_EQ(Px(Img, T.White.x(), T.White.y()), clWhite);
  }
}

TEST(Metafile, AssignSharesAndSurvivesTheOriginal) {
  TMetafile Copy;
  {
    const TMetafile Original = RecordPage();
    Copy.Assign(&Original);
    EXPECT_EQ(Copy.Data(), Original.Data());  // O(1): the recording is shared
    EXPECT_EQ(Copy.MMWidth(), Original.MMWidth());
  }
  QImage Img = Blank(960, 480);
  {
    QPainter P(&Img);
    Copy.Paint(P, QRectF(0, 0, 960, 480));
  }
  for (const TProbe& Probe : kProbes) {
    const QPoint Q = ToPixel(Probe, 1.0);
    EXPECT_EQ(Px(Img, Q.x(), Q.y()), Probe.Color);
  }
  // Recording anew on the copy leaves other holders alone.
  TMetafile Other;
  Other.Assign(&Copy);
  { TMetafileCanvas C(&Copy, nullptr); }
  EXPECT_NE(Copy.Data(), Other.Data());
  EXPECT_EQ(Other.Data()->PrimitiveCount(), 5u);
  EXPECT_EQ(Copy.Data()->PrimitiveCount(), 0u);

  // A picture freed before its recording canvas: the canvas closes into nothing.
  auto Gone = std::make_unique<TMetafile>();
  auto Open = std::make_unique<TMetafileCanvas>(Gone.get(), nullptr);
  Open->Rectangle(0, 0, 10, 10);
  Gone.reset();
  Open->Rectangle(0, 0, 10, 10);
  Open.reset();
}

TEST(Metafile, NestedPicturesAreReferencedAndStayInsideTheOuterClip) {
  const TMetafile Page = RecordPage();
  TMetafile Book;
  Book.SetMMWidth(kViewW * 10);
  Book.SetMMHeight(kViewH * 10);
  {
    TMetafileCanvas C(&Book, nullptr);
    // Twenty stretched copies of the page: the recording holds references.
    for (int I = 0; I < 20; ++I) C.StretchDraw(Rect(0, 0, 960, 480), &Page);
    // The nested page removes its own clip; the outer one still holds.
    C.IntersectClipRect(0, 0, 480, 480);
    C.StretchDraw(Rect(960, 0, 0, 480), &Page);  // mirrored onto the clipped half
  }
  EXPECT_EQ(Book.Data()->Pictures.size(), 1u);
  EXPECT_LT(Book.ByteSize(), Page.ByteSize() + 21 * 64);

  QImage Img = Blank(960, 480);
  {
    QPainter P(&Img);
    Book.Paint(P, QRectF(0, 0, 960, 480));
  }
  // Mirrored lime block (device x 453..604 mirrored to 356..507) shows only left of 480.
  EXPECT_EQ(Px(Img, 400, 60), clLime);
  // The direct copies' own lime block at 453..604 is there as well.
  EXPECT_EQ(Px(Img, 520, 60), clLime);
  // The mirrored red block would be at 622..922: outside the clip, not drawn.
  EXPECT_EQ(Px(Img, 700, 110), clWhite);
  EXPECT_EQ(Px(Img, 189, 113), clRed);
}

namespace {
QTransform gSeenTransform;
QPointF gSeenOrigin;
QString gSeenText;
std::vector<float> gSeenAdvances;
bool SpyPainter(QPainter& P, const QTransform& Base, const TTextRun& Run) {
  gSeenTransform = Base;
  P.setTransform(Base);
  gSeenAdvances = Run.Advances;
  gSeenOrigin = Run.Origin;
  gSeenText = Run.Text;
  P.fillRect(QRectF(Run.Origin, QSizeF(10, Run.EmHeight)), Qt::black);
  return false;
}
}  // namespace

TEST(Metafile, TextRunsReplayThroughThePainterInstalledAtReplayTime) {
  TMetafile M;
  M.SetMMWidth(25400);
  M.SetMMHeight(12700);
  TTextRun Run;
  Run.Font.SetFaceName(QStringLiteral("IPAGothic"));
  Run.EmHeight = 20;
  Run.Origin = QPointF(100, 50);
  Run.Text = QStringLiteral("日本語 text");
  Run.Advances = {20, 20, 20, 10, 10, 10, 10, 10};
  {
    TMetafileCanvas C(&M, nullptr);
    C.DrawTextRunDevice(Run);
    C.DrawTextRunDevice(Run);  // same font: stored once
  }
  EXPECT_EQ(M.Data()->Fonts.size(), 1u);

  // Recorded with the fallback in place, replayed with another painter.
  const TTextRunPainter Before = TextRunPainter();
  SetTextRunPainter(&SpyPainter);
  QImage Img = Blank(1920, 960);
  {
    QPainter P(&Img);
    M.Paint(P, QRectF(0, 0, 1920, 960));
  }
  EXPECT_EQ(gSeenText, Run.Text);
  EXPECT_EQ(gSeenAdvances, Run.Advances);
  EXPECT_EQ(gSeenOrigin, Run.Origin);           // recording pixels ...
  EXPECT_DOUBLE_EQ(gSeenTransform.m11(), 2.0);  // ... mapped by the replay's transform
  EXPECT_EQ(Px(Img, 205, 105), clBlack);

  // Without a text layer the plain fallback draws the run in its box.
  SetTextRunPainter(nullptr);
  QImage Fallback = Blank(960, 480);
  {
    QPainter P(&Fallback);
    M.Paint(P, QRectF(0, 0, 960, 480));
  }
  SetTextRunPainter(Before);
  int Dark = 0;
  for (int Y = 50; Y < 75; ++Y)
    for (int X = 100; X < 220; ++X) Dark += qGray(Fallback.pixel(X, Y)) < 128;
  EXPECT_GT(Dark, 20);
}

TEST(Metafile, SaveLoadRoundTripAndDamagedFiles) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const TMetafile Page = RecordPage();
  const QString Name = Dir.filePath(QStringLiteral("page.vzp"));
  Page.SaveToFile(Name);

  TMetafile Loaded;
  Loaded.LoadFromFile(Name);
  EXPECT_EQ(Loaded.MMWidth(), Page.MMWidth());
  EXPECT_EQ(Loaded.Width(), 960);
  const TRecordBytes Saved = Page.Data()->Records(), Read = Loaded.Data()->Records();
  EXPECT_EQ(std::vector<uint8_t>(Read.data(), Read.data() + Read.size()),
            std::vector<uint8_t>(Saved.data(), Saved.data() + Saved.size()));
  QImage Img = Blank(960, 480);
  {
    QPainter P(&Img);
    Loaded.Paint(P, QRectF(0, 0, 960, 480));
  }
  for (const TProbe& Probe : kProbes) {
    const QPoint Q = ToPixel(Probe, 1.0);
    EXPECT_EQ(Px(Img, Q.x(), Q.y()), Probe.Color);
  }

  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray Good = F.readAll();
  const QString Bad = Dir.filePath(QStringLiteral("bad.vzp"));
  const auto Before = Loaded.Data();
  // Every truncation is refused and the picture keeps what it held.
  for (qsizetype N = 0; N < Good.size(); N += 7) {
    WriteFile(Bad, Good.left(N));
    EXPECT_THROW(Loaded.LoadFromFile(Bad), EInvalidGraphic) << N;
  }
  EXPECT_EQ(Loaded.Data(), Before);
  // A flipped bit fails the checksum.
  QByteArray Flipped = Good;
  Flipped[Flipped.size() / 2] = char(Flipped[Flipped.size() / 2] ^ 0x10);
  WriteFile(Bad, Flipped);
  EXPECT_THROW(Loaded.LoadFromFile(Bad), EInvalidGraphic);
  // Damage with a matching checksum reaches the record validation: it must
  // be refused or accepted, never crash.
  const QByteArray Body = Good.left(Good.size() - 4);
  for (qsizetype I = 4; I < Body.size(); ++I) {
    for (char V : {char(0xFF), char(0x00), char(0x7F)}) {
      QByteArray B = Body;
      B[I] = V;
      WriteFile(Bad, WithCrc(B));
      try {
        Loaded.LoadFromFile(Bad);
      } catch (const EInvalidGraphic&) {}
    }
  }
  // An unknown opcode in the records is refused.
  QByteArray Op = Body;
  Op[Op.size() - qsizetype(Page.Data()->RecordSize())] = char(0xEE);
  WriteFile(Bad, WithCrc(Op));
  EXPECT_THROW(Loaded.LoadFromFile(Bad), EInvalidGraphic);
  EXPECT_THROW(Loaded.LoadFromFile(Dir.filePath(QStringLiteral("missing.vzp"))), EFOpenError);
}

TEST(Metafile, ReplayIntoPdfStaysVector) {
  const QString PdfToPpm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const TMetafile Page = RecordPage();
  const auto WritePdf = [&](const QString& Name, bool WithBitmap) {
    QPdfWriter W(Name);
    W.setResolution(96);
    W.setPageSize(QPageSize(QSizeF(254, 127), QPageSize::Millimeter));
    W.setPageMargins(QMarginsF(0, 0, 0, 0));
    TCanvas C(&W);
    C.StretchDraw(Rect(0, 0, 960, 480), &Page);
    if (WithBitmap) {
      TBitmap B;
      B.SetSize(4, 4);
      C.StretchDraw(Rect(0, 0, 40, 40), &B);
    }
  };
  const QString Vector = Dir.filePath(QStringLiteral("v.pdf")),
                Mixed = Dir.filePath(QStringLiteral("m.pdf"));
  WritePdf(Vector, false);
  WritePdf(Mixed, true);
  const auto Read = [](const QString& N) {
    QFile F(N);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  };
  EXPECT_FALSE(Read(Vector).contains("/Subtype /Image"));
  EXPECT_TRUE(Read(Mixed).contains("/Subtype /Image"));  // the check itself works

  if (PdfToPpm.isEmpty()) GTEST_SKIP() << "pdftoppm not installed";
  QProcess P;
  P.start(PdfToPpm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), Vector, Dir.filePath(QStringLiteral("v"))});
  ASSERT_TRUE(P.waitForFinished(60000));
  const QImage Img(Dir.filePath(QStringLiteral("v.png")));
  ASSERT_FALSE(Img.isNull());
  ASSERT_EQ(Img.width(), 960);
  for (const TProbe& Probe : kProbes) {
    const QPoint Q = ToPixel(Probe, 1.0);
    EXPECT_EQ(Px(Img, Q.x(), Q.y()), Probe.Color) << Probe.X << "," << Probe.Y;
  }
}

namespace {
class TPageWidget : public QWidget {
public:
  const TMetafile* Page = nullptr;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    P.scale(0.5, 0.5);  // the painter's own transform applies to the canvas
    TCanvas C(&P, ScreenCaps());
    C.StretchDraw(Rect(0, 0, 960, 480), Page);
    C.Brush()->SetColor(clBlue);
    C.FillRect(Rect(900, 400, 960, 480));
  }
};
}  // namespace

TEST(Metafile, ReplayInWidgetPaintEvent) {
  const TMetafile Page = RecordPage();
  TPageWidget W;
  W.Page = &Page;
  W.resize(480, 240);
  const QImage Img = W.grab().toImage();
  ASSERT_EQ(Img.width(), 480);
  for (const TProbe& Probe : kProbes) {
    const QPoint Q = ToPixel(Probe, 0.5);
    EXPECT_EQ(Px(Img, Q.x(), Q.y()), Probe.Color) << Probe.X << "," << Probe.Y;
  }
  EXPECT_EQ(Px(Img, 470, 230), clBlue);
}

namespace {

QString Regression(const char* Name) {
  return QStringLiteral(VZ_SOURCE_DIR "/platform/graphics/tests/fuzz/page_picture_regressions/%1")
      .arg(QLatin1String(Name));
}

// The picture painted into a white image of 200 x 200 pixels.
QImage Painted(const TMetafile& M) {
  QImage I = Blank(200, 200);
  QPainter P(&I);
  M.Paint(P, QRectF(0, 0, 200, 200));
  return I;
}

bool AllWhite(const QImage& I) {
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X)
      if (Px(I, X, Y) != clWhite) return false;
  return true;
}

}  // namespace

TEST(Metafile, HostileFilesAreRefusedAtLoad) {
  // Transforms no page can mean, replay that fans out beyond the budget, and
  // font fields out of range; the picture keeps what it held.
  TMetafile M = RecordPage();
  const auto Before = M.Data();
  for (const char* Name : {"sheared-text.vzp", "degenerate-scale-text.vzp", "fan-out-nesting.vzp",
                           "wide-text.vzp", "escapement-int-min.vzp"}) {
    EXPECT_THROW(M.LoadFromFile(Regression(Name)), EInvalidGraphic) << Name;
    EXPECT_EQ(M.Data(), Before) << Name;
  }
}

TEST(Metafile, NestedPicturesWithinTheBudgetLoadAndReplay) {
  // Three levels, each drawing its child four times: 64 copies of a square.
  TMetafile Level;
  Level.SetMMWidth(2540);
  Level.SetMMHeight(2540);
  {
    TMetafileCanvas C(&Level, nullptr);
    C.Brush()->SetColor(clRed);
    C.FillRect(Rect(0, 0, 96, 96));
  }
  for (int Depth = 0; Depth < 3; ++Depth) {
    TMetafile Outer;
    Outer.SetMMWidth(2540);
    Outer.SetMMHeight(2540);
    {
      TMetafileCanvas C(&Outer, nullptr);
      for (int I = 0; I < 4; ++I)
        C.StretchDraw(Rect(48 * (I % 2), 48 * (I / 2), 48 * (I % 2) + 40, 48 * (I / 2) + 40),
                      &Level);
    }
    Level.Assign(&Outer);
  }
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("nested.vzp"));
  Level.SaveToFile(Name);
  TMetafile Loaded;
  Loaded.LoadFromFile(Name);
  const QImage I = Painted(Loaded);
  EXPECT_EQ(Px(I, 2, 2), clRed);
  EXPECT_EQ(Px(I, 199, 199), clWhite);
}

TEST(Metafile, TextOfDegenerateDeviceSizeIsSkippedAtReplay) {
  // Within the load bounds but no drawable text: a run 300,000 pixels high,
  // and a run stretched a thousand times wider than high.
  for (const char* Name : {"tall-text.vzp", "stretched-text.vzp"}) {
    TMetafile M;
    M.LoadFromFile(Regression(Name));
    EXPECT_TRUE(AllWhite(Painted(M))) << Name;
  }
  // Text of under a pixel stretched wide in a nested picture: replayed without
  // reaching the glyph cache.
  TMetafile Hairline;
  Hairline.LoadFromFile(Regression("hairline-wide-text.vzp"));
  Painted(Hairline);
  // The same run at a plain scale draws.
  QFile F(Regression("stretched-text.vzp"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  QByteArray Body = F.readAll().chopped(4);
  const double Plain[6] = {2, 0, 0, 2, 0, 0};
  const qsizetype At = Body.size() - qsizetype(sizeof Plain);
  std::memcpy(Body.data() + At, Plain, sizeof Plain);
  QTemporaryDir Dir;
  WriteFile(Dir.filePath(QStringLiteral("plain.vzp")), WithCrc(Body));
  TMetafile M;
  M.LoadFromFile(Dir.filePath(QStringLiteral("plain.vzp")));
  EXPECT_FALSE(AllWhite(Painted(M)));
}

namespace {

// Bytes the heap holds now (the sanitizer's allocator when it runs).
size_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 M = mallinfo2();
  return M.uordblks + M.hblkhd;
#endif
}

// Heap growth of a document of Pages recorded pages, each with a line and a
// text, and with Logo drawn on it when given.
size_t DocumentBytes(int Pages, const TBitmap* Logo) {
  const size_t Start = HeapBytes();
  std::vector<TMetafile> Doc(static_cast<size_t>(Pages));
  for (TMetafile& M : Doc) {
    M.SetMMWidth(21000);
    M.SetMMHeight(29700);
    TMetafileCanvas C(&M, nullptr);
    C.MoveTo(10, 10);
    C.LineTo(700, 10);
    C.TextOut(20, 40, QString::fromUtf8("請求書 No. 12345"));
    if (Logo) C.StretchDraw(Rect(500, 20, 800, 140), Logo);
  }
  const size_t Used = HeapBytes() - Start;
  return Used;
}

}  // namespace

TEST(Metafile, ARepeatedImageCostsItsSizeOnce) {
  // A 300 x 120 logo (144 KB) on each of 2,000 pages, once from a loaded
  // bitmap and once from one still open for drawing.
  QImage Pixels(300, 120, QImage::Format_RGB32);
  for (int Y = 0; Y < 120; ++Y)
    for (int X = 0; X < 300; ++X) Pixels.setPixel(X, Y, qRgb(X % 256, Y, 99));
  TBitmap Logo(Pixels);
  const size_t Plain = DocumentBytes(2000, nullptr);
  EXPECT_LE(DocumentBytes(2000, &Logo), 2 * Plain);
  TBitmap Drawn;
  Drawn.SetSize(300, 120);
  Drawn.Canvas()->Rectangle(5, 5, 200, 100);  // its canvas stays open on the pixels
  EXPECT_LE(DocumentBytes(2000, &Drawn), 2 * Plain);

  // Pages keep what was drawn when they were recorded, whatever the bitmap
  // draws afterwards.
  TMetafile Page;
  Page.SetMMWidth(2540);
  Page.SetMMHeight(2540);
  {
    TMetafileCanvas C(&Page, nullptr);
    C.StretchDraw(Rect(0, 0, 96, 96), &Drawn);
  }
  Drawn.Canvas()->Brush()->SetColor(clRed);
  Drawn.Canvas()->FillRect(Rect(0, 0, 300, 120));
  const QImage I = Painted(Page);
  EXPECT_NE(Px(I, 100, 100), clRed);
  EXPECT_EQ(Px(I, 2, 2), clWhite);
}

TEST(Metafile, AnImageChangedAfterItWasRecordedIsRecordedAnew) {
  // The same bitmap recorded again and again while it changes in every way
  // a bitmap changes: each page keeps the pixels of its own moment.
  QImage Pixels(40, 40, QImage::Format_RGB32);
  Pixels.fill(Qt::green);
  TBitmap Logo(Pixels);
  std::vector<std::unique_ptr<TMetafile>> Pages;
  const auto Record = [&] {
    auto M = std::make_unique<TMetafile>();
    M->SetMMWidth(2540);
    M->SetMMHeight(2540);
    {
      TMetafileCanvas C(M.get(), nullptr);
      C.StretchDraw(Rect(0, 0, 96, 96), &Logo);
    }
    Pages.push_back(std::move(M));
  };
  Record();
  Record();
  Pixels.fill(Qt::blue);  // the caller's copy changes; the bitmap's does not
  Record();
  Logo.SetImage(Pixels);
  Record();
  Logo.Canvas()->Brush()->SetColor(clRed);
  Logo.Canvas()->FillRect(Rect(0, 0, 40, 40));
  Record();
  Logo.Canvas()->Brush()->SetColor(clYellow);
  Logo.Canvas()->FillRect(Rect(0, 0, 40, 40));
  Record();
  const TColor Want[] = {clLime, clLime, clLime, clBlue, clRed, clYellow};
  ASSERT_EQ(Pages.size(), std::size(Want));
  for (size_t I = 0; I < Pages.size(); ++I) EXPECT_EQ(Px(Painted(*Pages[I]), 48, 48), Want[I]) << I;
  // Unchanged pixels are held once.
  EXPECT_EQ(Pages[0]->Data()->Images[0].constBits(), Pages[1]->Data()->Images[0].constBits());
  EXPECT_EQ(Pages[0]->Data()->Images[0].constBits(), Pages[2]->Data()->Images[0].constBits());
}
