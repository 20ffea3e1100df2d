/*
 * Draws text through TCanvas onto images, PDF files and recorded pages, then checks where the ink
 * or the extracted words landed. Expected positions come from a reference drawing or from
 * arithmetic on full-width squares, whose advance in the Gothic face is one em. Drawing mostly
 * sits in an inner block, so that the canvas is gone before the image is read or the file is
 * opened. PDF output is judged from outside by pdffonts and pdftotext, which must be found on the
 * path. Under MapTenthsMM, coordinates and font heights are tenths of a millimetre.
 */
#include "text/TextEngine.h"
#include "TextTestUtil.h"
#include "graphics/Picture.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using namespace vz::testutil;

namespace {

const QString kGothic = QStringLiteral("ＭＳ ゴシック");
// Resolves to the IPAMincho font, the name the PDF tests look for in the output of pdffonts.
const QString kMincho = QStringLiteral("ＭＳ 明朝");

int CellHeight(TCanvas& C) {
  TTextMetric TM;
  C.GetTextMetrics(TM);
  return TM.tmHeight;
}

// Start columns of the dark runs along one row.
std::vector<int> RunStarts(const QImage& Img, int Y) {
  // A run starts where a dark pixel follows a light one, so a row that is already dark at column 0
  // yields 0 as its first start.
  std::vector<int> Out;
  bool In = false;
  for (int X = 0; X < Img.width(); ++X) {
    const bool Dark = qGray(Img.pixel(X, Y)) < 128;
    if (Dark && !In) Out.push_back(X);
    In = Dark;
  }
  return Out;
}

// Gives an empty string when the tool cannot start or runs for more than 60 seconds, so the
// caller's expectations fail instead of the test hanging.
QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

}  // namespace

TEST(CanvasText, SameWidthsInLogicalUnitsOnImagesAndPdf) {
  const QString Text = QStringLiteral("請求書No.123株式会社テスト");
  const TLogFont Font = LogFont(kMincho, -37);
  constexpr int X = 100, Y = 100;

  // In order: the 96 dpi image, the 600 dpi image, the PDF. Widths are logical units, so the three
  // must be equal although the devices differ.
  int Widths[3] = {};
  QRect Ink[2];
  const int Dpis[2] = {96, 600};
  for (int I = 0; I < 2; ++I) {
    const int Dpi = Dpis[I];
    // The same 180 x 30 mm of paper at either resolution: 1800 tenths are 680 pixels at 96 dpi and
    // 4251 at 600.
    QImage Img = WhiteImage(1800 * Dpi / 254, 300 * Dpi / 254, Dpi);
    {
      TCanvas C(&Img);
      MapTenthsMM(C, Dpi);
      SelectFont(C, Font);
      C.SetBkMode(TRANSPARENT);
      Widths[I] = C.TextWidth(Text);
      C.TextOut(X, Y, Text);
    }
    Ink[I] = InkBox(Img);
    ASSERT_FALSE(Ink[I].isNull()) << Dpi;
  }
  // The drawn text covers the same stretch of paper at both resolutions (to
  // one pixel of the coarse device) and ends where its width says.
  auto Tenths = [](double Px, int Dpi) { return Px * 254.0 / Dpi; };
  EXPECT_NEAR(Tenths(Ink[0].left(), 96), Tenths(Ink[1].left(), 600), 254.0 / 96);
  EXPECT_NEAR(Tenths(Ink[0].right() + 1, 96), Tenths(Ink[1].right() + 1, 600), 254.0 / 96);
  TCanvas Measure;
  SelectFont(Measure, Font);
  TABC Last;
  // The width includes the blank to the right of the last character, so the ink ends abcC before X
  // + width. The measuring canvas has no mapping set, and the font height of 37 is the same number
  // in its units.
  Measure.GetCharABCWidths(Text.back().unicode(), Text.back().unicode(), &Last);
  // QRect::right() is the last dark column, hence the + 1 to get the edge of the ink.
  EXPECT_NEAR(Tenths(Ink[1].right() + 1, 600), X + Widths[1] - Last.abcC, 1.0);

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath(QStringLiteral("widths.pdf"));
  {
    // The canvas is declared after the writer and so is destroyed first; the file is complete once
    // the writer has gone too, which must happen before the tools read it.
    QPdfWriter Writer(Pdf);
    Writer.setResolution(600);
    Writer.setPageSize(QPageSize(QPageSize::A4));
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    TCanvas C(&Writer);
    ASSERT_EQ(C.DeviceCaps().LogPixelsX, 600);
    MapTenthsMM(C, 600);
    SelectFont(C, Font);
    C.SetBkMode(TRANSPARENT);
    Widths[2] = C.TextWidth(Text);
    C.TextOut(X, Y, Text);
  }
  EXPECT_EQ(Widths[0], Widths[1]);
  EXPECT_EQ(Widths[0], Widths[2]);

  // The PDF holds real text in the embedded face, placed where measured.
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  EXPECT_TRUE(Fonts.contains(QStringLiteral("IPAMincho"))) << Fonts.toStdString();
  // The dot does not cross a line break, so the "yes" has to stand on the line of this face.
  EXPECT_TRUE(Fonts.contains(QRegularExpression(QStringLiteral("IPAMincho.*\\byes\\b"))))
      << Fonts.toStdString();
  const QString Html =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
  // pdftotext may split the run into several words, each with its own box. The loop joins their
  // texts in order and keeps the outermost edges.
  const QRegularExpression Word(
      QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)<"));
  double XMin = 1e9, XMax = -1;
  QString Words;
  for (auto M = Word.globalMatch(Html); M.hasNext();) {
    const auto W = M.next();
    XMin = std::min(XMin, W.captured(1).toDouble());
    XMax = std::max(XMax, W.captured(2).toDouble());
    Words += W.captured(3);
  }
  EXPECT_EQ(Words, Text);
  // The boxes are in points of 1/72 inch: X = 100 tenths of a millimetre is about 28.35 points,
  // and 28.35 * 254 / 72 gives 100 again.
  EXPECT_NEAR(XMin * 254 / 72, X, 1.0);
  EXPECT_NEAR(XMax * 254 / 72, X + Widths[2], 2.0);
}

TEST(CanvasText, BoxedTextInAllNineAlignments) {
  const QString Text = QStringLiteral("■■■");
  const TRect Box = Rect(40, 30, 240, 130);

  // Where the ink of the text sits relative to its cell's top-left.
  QImage Ref = WhiteImage(300, 200);
  int W = 0, H = 0;
  {
    TCanvas C(&Ref);
    SelectFont(C, LogFont(kGothic, -20));
    // A clear brush keeps the cell background unpainted, so the white image shows nothing but
    // glyph ink.
    C.Brush()->SetStyle(bsClear);
    W = C.TextWidth(Text);
    H = CellHeight(C);
    C.TextOut(0, 0, Text);
  }
  ASSERT_EQ(W, 60);  // three full-width squares at em 20
  const QRect RefInk = InkBox(Ref);
  ASSERT_FALSE(RefInk.isNull());

  struct TCase {
    unsigned Flags;
    int X, Y;  // expected top-left of the text cell
  };
  // The box is 200 x 100 and the text 60 wide, so centred text starts at 40 + (200 - 60) / 2 = 110
  // and right-aligned text at 240 - 60 = 180. The vertical half is an integer division: a cell 21
  // high would start at 30 + 39 = 69.
  const int VC = 30 + (100 - H) / 2, Bottom = 130 - H;
  const TCase Cases[] = {
      {DT_SINGLELINE, 40, 30},
      {DT_SINGLELINE | DT_VCENTER, 40, VC},
      {DT_SINGLELINE | DT_BOTTOM, 40, Bottom},
      {DT_SINGLELINE | DT_CENTER, 110, 30},
      {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 110, VC},
      {DT_SINGLELINE | DT_CENTER | DT_BOTTOM, 110, Bottom},
      {DT_SINGLELINE | DT_RIGHT, 180, 30},
      {DT_SINGLELINE | DT_RIGHT | DT_VCENTER, 180, VC},
      {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 180, Bottom},
  };
  for (const TCase& K : Cases) {
    QImage Img = WhiteImage(300, 200);
    int Returned = 0;
    {
      TCanvas C(&Img);
      SelectFont(C, LogFont(kGothic, -20));
      C.SetBkMode(TRANSPARENT);
      TRect R = Box;
      Returned = C.DrawText(Text, R, K.Flags);
      // Without DT_CALCRECT the rectangle is input alone and must come back unchanged.
      EXPECT_EQ(R, Box);
    }
    EXPECT_EQ(InkBox(Img), RefInk.translated(K.X, K.Y)) << "flags " << K.Flags;
    // The result runs from the top of the box to the bottom of the text: H for top alignment, the
    // full 100 for bottom alignment.
    EXPECT_EQ(Returned, K.Y - 30 + H) << "flags " << K.Flags;
  }
}

TEST(CanvasText, TooWideCentredTextIsCutAtBothSides) {
  QImage Img = WhiteImage(300, 150);
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(kGothic, -20));
    C.SetBkMode(TRANSPARENT);
    TRect R = Rect(100, 50, 160, 90);
    C.DrawText(QString(10, QChar(u'■')), R, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  // 200 wide in a box of 60: starts at 30, the middle 60 show.
  const QRect Ink = InkBox(Img);
  // The squares begin at 30, 50, 70 and so on. Column 100 lies in the middle of the one at 90 and
  // column 159 in that at 150, so ink reaches both clip edges instead of a gap falling there.
  EXPECT_EQ(Ink.left(), 100);
  EXPECT_EQ(Ink.right(), 159);
  EXPECT_GE(Ink.top(), 50);
  EXPECT_LE(Ink.bottom(), 89);
}

TEST(CanvasText, CalcRectMeasuresWithoutDrawing) {
  QImage Img = WhiteImage(300, 150);
  int H = 0, Ret = 0;
  TRect R = Rect(10, 20, 50, 30);
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(kGothic, -20));
    H = CellHeight(C);
    Ret = C.DrawText(QStringLiteral("ABCあ"), R, DT_SINGLELINE | DT_CALCRECT);
    // Without DT_SINGLELINE the CR LF pair is one line break. The width shrinks from 100 to that
    // of the longer line, three kana of 20.
    TRect Two = Rect(0, 0, 100, 0);
    EXPECT_EQ(C.DrawText(QStringLiteral("AB\r\nあいう"), Two, DT_CALCRECT), 2 * H);
    EXPECT_EQ(Two, Rect(0, 0, 60, 2 * H));
  }
  // Three half-width letters of 10 and one kana of 20 make 50. The rectangle grows to that from
  // its original 40 and keeps its top-left corner.
  EXPECT_EQ(R, Rect(10, 20, 10 + 50, 20 + H));
  EXPECT_EQ(Ret, H);
  EXPECT_TRUE(InkBox(Img).isNull());
}

TEST(CanvasText, ExtTextOutPlacesEachCharacterByItsAdvance) {
  QImage Ref = WhiteImage(100, 60), Img = WhiteImage(200, 60);
  {
    TCanvas C(&Ref);
    SelectFont(C, LogFont(kGothic, -20));
    C.SetBkMode(TRANSPARENT);
    C.ExtTextOut(0, 10, 0, nullptr, QStringLiteral("■"));
  }
  const int Bearing = InkBox(Ref).left();
  // A row through the middle of the square, where each glyph gives a single dark run; both images
  // draw at y = 10, so the row fits both.
  const int Row = InkBox(Ref).center().y();
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(kGothic, -20));
    C.SetBkMode(TRANSPARENT);
    const int Dx[3] = {30, 45, 20};
    EXPECT_TRUE(C.ExtTextOut(10, 10, 0, nullptr, QStringLiteral("■■■"), Dx));
  }
  // Each advance moves the next character: 10, then 10 + 30 = 40, then 40 + 45 = 85. The last
  // advance, 20, has no character after it and leaves no trace here.
  EXPECT_EQ(RunStarts(Img, Row), (std::vector<int>{10 + Bearing, 40 + Bearing, 85 + Bearing}));
}

TEST(CanvasText, BackgroundFollowsModeAndBrush) {
  auto Draw = [](int Mode, TBrushStyle Style) {
    QImage Img = WhiteImage(120, 60);
    TCanvas C(&Img);
    SelectFont(C, LogFont(kGothic, -20));
    C.SetBkMode(Mode);
    C.Brush()->SetColor(clRed);
    C.Brush()->SetStyle(Style);
    C.TextOut(10, 10, QStringLiteral("A"));
    // The mask drops the alpha byte, which an RGB32 image reports as 0xFF.
    return Img.pixel(11, 11) & 0xFFFFFF;  // inside the cell, outside the glyph
  };
  EXPECT_EQ(Draw(OPAQUE, bsSolid), 0xFF0000u);
  EXPECT_EQ(Draw(OPAQUE, bsClear), 0xFFFFFFu);
  EXPECT_EQ(Draw(TRANSPARENT, bsSolid), 0xFFFFFFu);

  // ExtTextOut fills its rectangle with the background colour when asked.
  QImage Img = WhiteImage(120, 60);
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(kGothic, -20));
    C.SetBkMode(TRANSPARENT);
    C.SetBkColor(clBlue);
    // The sampled point (6, 6) lies inside this rectangle but outside the text cell at (10, 10),
    // so the fill, not the text background, must have coloured it, even in transparent mode.
    const TRect R = Rect(5, 5, 100, 40);
    C.ExtTextOut(10, 10, ETO_OPAQUE | ETO_CLIPPED, &R, QStringLiteral("A"));
  }
  EXPECT_EQ(Img.pixel(6, 6) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Img.pixel(101, 41) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(CanvasText, EscapementTurnsTheRunCounterClockwise) {
  QImage Img = WhiteImage(200, 200);
  {
    TCanvas C(&Img);
    // Escapement counts tenths of a degree, so 900 is a quarter turn. The extent is still measured
    // along the run, 4 * 20 = 80, and the ink therefore stays between 150 - 80 = 70 and 150.
    SelectFont(C, LogFont(kGothic, -20, 0, 900));
    C.SetBkMode(TRANSPARENT);
    EXPECT_EQ(C.TextWidth(QStringLiteral("■■■■")), 80);
    C.TextOut(100, 150, QStringLiteral("■■■■"));
  }
  // The run goes up from (100, 150); its cell lies to the right of x = 100.
  const QRect Ink = InkBox(Img);
  ASSERT_FALSE(Ink.isNull());
  EXPECT_LE(Ink.bottom(), 150);
  EXPECT_GE(Ink.top(), 70);
  EXPECT_GT(Ink.top(), 70 - 1);
  EXPECT_GE(Ink.left(), 100);
  EXPECT_LE(Ink.right(), 100 + 28);
  EXPECT_GT(Ink.height(), 3 * Ink.width());
}

TEST(CanvasText, RecordedTextReplaysAsEmbeddedTextInPdf) {
  const QString Text = QStringLiteral("御請求書テスト");
  TMetafile Page;
  Page.SetMMWidth(21000);  // A4 in 0.01 mm
  Page.SetMMHeight(29700);
  int Width = 0;
  {
    TMetafileCanvas C(&Page, nullptr);
    // The mapping uses the resolution the recording canvas itself reports, so that one unit is a
    // tenth of a millimetre on the recorded page.
    MapTenthsMM(C, C.DeviceCaps().LogPixelsX);
    SelectFont(C, LogFont(kMincho, -50));
    C.SetBkMode(TRANSPARENT);
    Width = C.TextWidth(Text);
    C.TextOut(300, 400, Text);
    // A vertical run on the same page, turned to go downwards, so the replay has to handle both
    // directions.
    SelectFont(C, LogFont(QStringLiteral("@") + kMincho, -50, 0, 2700));
    C.TextOut(1500, 600, QStringLiteral("縦書き"));
  }
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath(QStringLiteral("replay.pdf"));
  {
    QPdfWriter Writer(Pdf);
    Writer.setResolution(600);
    Writer.setPageSize(QPageSize(QPageSize::A4));
    // With no margins the writer's area is the whole sheet, and positions in the picture can be
    // compared directly with those in the PDF.
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter P(&Writer);
    Page.Paint(P, QRectF(0, 0, Writer.width(), Writer.height()));
  }
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  EXPECT_TRUE(Fonts.contains(QRegularExpression(QStringLiteral("IPAMincho.*\\byes\\b"))))
      << Fonts.toStdString();
  const QString Html =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
  // Unlike the joined words of the first PDF test, the text must come out as a single word here.
  const QRegularExpression Word(
      QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>") + Text);
  const auto M = Word.match(Html);
  ASSERT_TRUE(M.hasMatch()) << Html.toStdString();
  // A4 is 2100 tenths wide: the page picture maps them onto the PDF page.
  EXPECT_NEAR(M.captured(1).toDouble() * 254 / 72, 300, 3.0);
  EXPECT_NEAR(M.captured(2).toDouble() * 254 / 72, 300 + Width, 3.0);
}

// Text colours resolve system colours when they are drawn, as pens and
// brushes do: a recorded page replays them as the colours they stood for.
TEST(CanvasText, SystemColoursSurviveRecordingAndReplay) {
  // Text has to be darker than mid grey and its background lighter, because InkBox finds the glyph
  // by that threshold. A dark background would make the box cover the whole cell and shift both
  // sampled points.
  struct TCase {
    TColor Text, Background;
  } const Cases[] = {{clWindowText, clBtnFace}, {clHighlight, clInfoBk}, {clRed, clYellow}};
  for (const TCase& K : Cases) {
    TMetafile Page;
    // 50.8 x 25.4 mm, the same 2:1 shape as the 400 x 200 image, so the replay does not distort;
    // the 200 tenths of the font become about 157 pixels.
    Page.SetMMWidth(5080);
    Page.SetMMHeight(2540);
    {
      TMetafileCanvas C(&Page, nullptr);
      MapTenthsMM(C, C.DeviceCaps().LogPixelsX);
      C.Font()->SetHandle(LogFont(kGothic, -200));
      C.Font()->SetColor(K.Text);
      C.Brush()->SetColor(K.Background);
      C.SetBkMode(OPAQUE);
      C.TextOut(20, 20, QStringLiteral("■"));
    }
    QImage Img = WhiteImage(400, 200);
    {
      QPainter P(&Img);
      Page.Paint(P, QRectF(0, 0, 400, 200));
    }
    const QRect Box = InkBox(Img);
    ASSERT_FALSE(Box.isNull());
    EXPECT_EQ(FromQColor(Img.pixelColor(Box.center())), ColorToRGB(K.Text)) << std::hex << K.Text;
    // Inside the cell, in the glyph's left side bearing: the opaque background.
    EXPECT_EQ(FromQColor(Img.pixelColor(Box.left() - 2, Box.center().y())),
              ColorToRGB(K.Background))
        << std::hex << K.Background;
  }
}
