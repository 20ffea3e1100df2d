// Exported PDFs read back with the command-line readers: every drawn line
// comes back as its text, every font is embedded, and a page of drawing looks in a PDF renderer as its page
// picture replayed into an image.
#include "PdfTools.h"
#include "PrevTestUtil.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vz {
namespace {

using test::RunTool;
using test::TTestPrev;

constexpr int W = 2100, H = 2970;
const QString kMincho = QStringLiteral("ＭＳ 明朝");
const QString kGothic = QStringLiteral("ＭＳ ゴシック");

// One line of text on a page of its own, as a document draws it.
struct TLineCase {
  const char* Name;
  enum { Across, Down, Spread } How;  // a run across, a run down, one character per cell down
  const char* Face;  // "@" faces stand the characters upright down the page (a spread
                     // line takes the "@" face of its own accord)
  TFontStyles Style;
  const char* Text;
};

const TLineCase kLines[] = {
    {"vertical_address", TLineCase::Down, "@ＭＳ 明朝", 0,
     "「東京都千代田区一ツ橋二丁目、サンプルビル。」"},
    {"vertical_address_spread", TLineCase::Spread, "ＭＳ 明朝", 0,
     "「東京都千代田区一ツ橋二丁目、サンプルビル。」"},
    {"vertical_small_kana", TLineCase::Down, "@ＭＳ ゴシック", 0, "キャッシュ"},
    {"name_outside_the_bmp", TLineCase::Across, "ＭＳ 明朝", 0, "𠮷野家"},
    {"vertical_name_outside_the_bmp", TLineCase::Down, "@ＭＳ 明朝", 0, "𠮷田"},
    {"bold_italic_mixed", TLineCase::Across, "ＭＳ ゴシック", fsBold | fsItalic,
     "漢字かなカナABC123、。"},
};

class PdfExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
  }
  QString Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }

  // Page N + 1 holds line N of kLines, in 14 points from (1000, 300).
  QString ExportLines() {
    P->BeginDoc();
    bool First = true;
    for (const TLineCase& L : kLines) {
      if (!First) P->NewPage();
      First = false;
      const QString Text = QString::fromUtf8(L.Text);
      P->FontName(QString::fromUtf8(L.Face));
      P->FontSize(14);
      P->FontStyle(L.Style);
      P->Canvas()->Font()->SetOrientation(L.How == TLineCase::Down ? 2700 : 0);
      if (L.How == TLineCase::Spread) P->TextRectJustTate(1000, 1100, 300, 2600, Text);
      else P->TextOut(1000, 300, Text);
    }
    P->EndDoc();
    const QString Pdf = Path("lines.pdf");
    EXPECT_TRUE(P->ExportPdf(Pdf));
    return Pdf;
  }

  QTemporaryDir Dir;
  std::unique_ptr<TTestPrev> P;
};

// pdffonts lists one font a line below its two heading lines; the columns
// after the name and type are: encoding, embedded, subset, unicode map,
// object number, generation.
TEST_F(PdfExport, EveryFontIsEmbedded) {
  VZ_REQUIRE_TOOL("pdffonts", "poppler-utils");
  const QString Pdf = ExportLines();
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  const QStringList Rows = Fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(Rows.isEmpty()) << Fonts.toStdString();
  static const QRegularExpression Columns(
      QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
  for (const QString& Row : Rows) {
    const auto M = Columns.match(Row);
    ASSERT_TRUE(M.hasMatch()) << Row.toStdString();
    EXPECT_EQ(M.captured(1), QStringLiteral("yes")) << Row.toStdString();
  }
}

// What a reader extracted from a page, without white space: readers put
// spaces and line breaks where their layout analysis sees gaps (between the
// cells of a line spread down its box, around the turned Latin letters of a
// vertical run, at the end of a page), and those were never drawn.
std::string Unspaced(QString S) {
  static const QRegularExpression Space(QStringLiteral("\\s+"));
  return S.remove(Space).toStdString();
}

// Both readers give back every line as it was written: the characters of a
// vertical run top to bottom, its vertical forms as the characters they
// stand for, characters beyond the 16-bit range whole, and a synthesised
// bold once.
TEST_F(PdfExport, EveryLineComesBackAsWritten) {
  VZ_REQUIRE_TOOL("pdftotext", "poppler-utils");
  VZ_REQUIRE_TOOL("mutool", "mupdf-tools");
  const QString Pdf = ExportLines();
  for (size_t I = 0; I < std::size(kLines); ++I) {
    SCOPED_TRACE(kLines[I].Name);
    const QString Page = QString::number(I + 1);
    const QString Poppler = test::PageText(Pdf, int(I) + 1);
    EXPECT_EQ(Unspaced(Poppler), kLines[I].Text) << "pdftotext:\n" << Poppler.toStdString();
    const QString Mu = RunTool(QStringLiteral("mutool"),
                               {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                QStringLiteral("-o"), QStringLiteral("-"), Pdf, Page});
    EXPECT_EQ(Unspaced(Mu), kLines[I].Text) << "mutool:\n" << Mu.toStdString();
  }
}

// ---- The look of a page
// ----------------------------------------------------------------------------

// One element of the look page: the box it stays in (page units, with room
// for antialiasing around its ink) and how it is drawn. Each draws with its
// own pen, brush, font and background settings.
struct TElement {
  std::string Name;
  TRect Box;
  std::function<void(TTestPrev&, TCanvas&)> Draw;
  // A pattern of one-pixel lines (a hatch, a styled pen): where its lines fall
  // on the pixel grid is the renderer's, and how large its cell is the
  // writer's, so it is compared by measures that hold at any size and
  // place rather than pixel by pixel.
  enum { NoPattern, Hatch, Dash } Pattern = NoPattern;
};

std::vector<TElement> LookElements() {
  std::vector<TElement> E;
  E.push_back({"hairline_rule", Rect(140, 140, 1960, 160), [](TTestPrev& P, TCanvas&) {
                 P.PenColor(clBlack);
                 P.PenWidth(0);
                 P.Line(150, 1950, 150, 150);
               }});
  E.push_back({"thick_rule", Rect(130, 210, 1970, 250), [](TTestPrev& P, TCanvas&) {
                 P.PenColor(clNavy);
                 P.PenWidth(20);
                 P.Line(150, 1950, 230, 230);
               }});
  // The styled pens, one unit wide, a line each.
  const struct {
    const char* Name;
    TPenStyle Style;
    TColor Color;
  } Pens[] = {{"dash", psDash, clRed},
              {"dot", psDot, clGreen},
              {"dash_dot", psDashDot, clBlue},
              {"dash_dot_dot", psDashDotDot, clPurple}};
  for (size_t I = 0; I < std::size(Pens); ++I) {
    const int Y = 320 + int(I) * 40;
    E.push_back({std::string("pen_") + Pens[I].Name, Rect(140, Y - 12, 1960, Y + 12),
                 [Style = Pens[I].Style, Color = Pens[I].Color, Y](TTestPrev& P, TCanvas&) {
                   P.PenStyle(Style);
                   P.PenColor(Color);
                   P.PenWidth(1);
                   P.Line(150, 1950, Y, Y);
                   P.PenStyle(psSolid);
                 },
                 TElement::Dash});
  }
  // The hatch brushes, each in its column: a row on the page, a row on an
  // opaque background.
  const struct {
    const char* Name;
    TBrushStyle Style;
    int Column;
  } Hatches[] = {{"horizontal", bsHorizontal, 0}, {"vertical", bsVertical, 1},
                 {"fdiagonal", bsFDiagonal, 2},   {"bdiagonal", bsBDiagonal, 3},
                 {"cross", bsCross, 4},           {"diagcross", bsDiagCross, 5}};
  for (const bool Opaque : {false, true})
    for (const auto& H : Hatches) {
      const int X = 150 + H.Column * 300, Y = 520 + (Opaque ? 280 : 0);
      E.push_back({std::string("hatch_") + H.Name + (Opaque ? "_opaque" : ""),
                   Rect(X - 10, Y - 10, X + 260, Y + 240),
                   [Style = H.Style, Opaque, X, Y](TTestPrev& P, TCanvas& C) {
                     C.SetBkMode(Opaque ? OPAQUE : TRANSPARENT);
                     C.SetBkColor(clYellow);
                     P.PenColor(clBlack);
                     P.PenWidth(0);
                     P.BrushColor(Opaque ? clMaroon : clTeal);
                     P.BrushStyle(Style);
                     P.Rectangle(X, X + 250, Y, Y + 230);
                     C.SetBkMode(TRANSPARENT);
                   },
                   TElement::Hatch});
    }
  E.push_back({"ellipse", Rect(130, 1080, 670, 1420), [](TTestPrev& P, TCanvas&) {
                 P.BrushStyle(bsSolid);
                 P.BrushColor(clLime);
                 P.PenColor(clGreen);
                 P.PenWidth(6);
                 P.Ellipse(400, 1250, 500, 300);
               }});
  E.push_back({"round_rect", Rect(730, 1080, 1270, 1420), [](TTestPrev& P, TCanvas& C) {
                 P.BrushStyle(bsSolid);
                 P.BrushColor(clAqua);
                 P.PenColor(clBlue);
                 P.PenWidth(6);
                 C.RoundRect(750, 1100, 1250, 1400, 120, 120);
               }});
  E.push_back(
      {"polygon", Rect(1330, 1080, 1970, 1420), [](TTestPrev& P, TCanvas& C) {
         P.BrushStyle(bsSolid);
         P.BrushColor(clFuchsia);
         P.PenColor(clPurple);
         P.PenWidth(6);
         C.Polygon({Point(1350, 1400), Point(1600, 1100), Point(1950, 1400), Point(1650, 1250)});
       }});
  // A picture whose left half is transparent, over a grey bar it lets through.
  E.push_back({"picture", Rect(140, 1490, 960, 1910), [](TTestPrev& P, TCanvas& C) {
                 P.BrushStyle(bsSolid);
                 P.BrushColor(clSilver);
                 P.FillRect(150, 950, 1600, 1650);
                 QImage Pixels(8, 4, QImage::Format_ARGB32);
                 for (int Y = 0; Y < Pixels.height(); ++Y)
                   for (int X = 0; X < Pixels.width(); ++X)
                     Pixels.setPixelColor(X, Y,
                                          X < 4              ? QColor(255, 0, 0, 0)
                                          : (X + Y) % 2 == 1 ? QColor(0, 0, 255)
                                                             : QColor(255, 128, 0));
                 const TBitmap Bitmap(Pixels);
                 C.StretchDraw(Rect(150, 1500, 950, 1900), &Bitmap);
               }});
  // Text clipped to a box narrower than itself, in its frame.
  E.push_back({"clipped_text", Rect(1090, 1490, 1510, 1610), [](TTestPrev& P, TCanvas&) {
                 P.FontName(kMincho);
                 P.FontSize(16);
                 P.FontColor(clMaroon);
                 P.BrushColor(clSilver);
                 P.FrameRect(1100, 1500, 1500, 1600);
                 P.TextRectLC(1100, 1500, 1500, 1600,
                              QStringLiteral("枠からはみ出す長い文字列です"));
               }});
  // Turned a quarter anticlockwise, reading up the page.
  E.push_back({"turned_text", Rect(1130, 1850, 1300, 2520), [](TTestPrev& P, TCanvas& C) {
                 P.FontName(kMincho);
                 P.FontSize(16);
                 P.FontColor(clBlue);
                 C.Font()->SetOrientation(900);
                 P.TextOut(1150, 2500, QStringLiteral("横倒しの文字列"));
                 C.Font()->SetOrientation(0);
               }});
  E.push_back({"underline_strikeout", Rect(140, 1990, 920, 2090), [](TTestPrev& P, TCanvas&) {
                 P.FontName(kGothic);
                 P.FontSize(16);
                 P.FontColor(clGreen);
                 P.FontStyle(fsUnderline | fsStrikeOut);
                 P.TextOut(150, 2000, QStringLiteral("下線と取消線 Underline"));
                 P.FontStyle(0);
               }});
  // On an opaque background of the brush colour.
  E.push_back({"opaque_text", Rect(140, 2190, 820, 2290), [](TTestPrev& P, TCanvas& C) {
                 P.FontName(kGothic);
                 P.FontSize(16);
                 P.FontColor(clNavy);
                 P.BrushStyle(bsSolid);
                 P.BrushColor(clYellow);
                 C.SetBkMode(OPAQUE);
                 C.TextOut(150, 2200, QStringLiteral("不透明な背景 Opaque"));
                 C.SetBkMode(TRANSPARENT);
               }});
  return E;
}

// How a region of an image looks, in measures that do not depend on where
// exactly each line falls on the pixel grid.
struct TLook {
  double Mean[3] = {};  // red, green, blue
  double Spread = 0;    // the contrast: standard deviation of the grey levels
  // The grain: the share of the grey-level steps between neighbours across,
  // down, down to the right and up to the right (horizontal lines step only
  // down and diagonally, vertical ones across and diagonally, ...).
  double Grain[4] = {};
  // The share of the columns whose ink is at least half the darkest
  // column's: the inked share of the length of a line across the region.
  double Inked = 0;
};

TLook LookOf(const QImage& I, const QRect& Box) {
  TLook L;
  const QRect R = Box.intersected(I.rect());
  if (R.isEmpty()) return L;
  const auto Grey = [&](int X, int Y) { return qGray(I.pixel(X, Y)); };
  double Sum = 0, Sum2 = 0, Steps[4] = {}, AllSteps = 0;
  std::vector<int> ColumnInk(size_t(R.width()), 0);
  const int Dx[4] = {1, 0, 1, 1}, Dy[4] = {0, 1, 1, -1};
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X) {
      const QRgb C = I.pixel(X, Y);
      L.Mean[0] += qRed(C);
      L.Mean[1] += qGreen(C);
      L.Mean[2] += qBlue(C);
      const int G = qGray(C);
      Sum += G;
      Sum2 += double(G) * G;
      int& Ink = ColumnInk[size_t(X - R.left())];
      Ink = std::max(Ink, 255 - G);
      for (int K = 0; K < 4; ++K)
        if (R.contains(X + Dx[K], Y + Dy[K])) {
          const int Step = std::abs(G - Grey(X + Dx[K], Y + Dy[K]));
          Steps[K] += Step;
          AllSteps += Step;
        }
    }
  const double N = double(R.width()) * R.height();
  for (double& M : L.Mean) M /= N;
  L.Spread = std::sqrt(std::max(0.0, Sum2 / N - (Sum / N) * (Sum / N)));
  for (int K = 0; K < 4; ++K) L.Grain[K] = AllSteps > 0 ? Steps[K] / AllSteps : 0;
  const int Darkest = *std::max_element(ColumnInk.begin(), ColumnInk.end());
  L.Inked = double(std::count_if(ColumnInk.begin(), ColumnInk.end(),
                                 [&](int Ink) { return Darkest > 0 && 2 * Ink >= Darkest; })) /
            R.width();
  return L;
}

// The mean absolute difference of two images over a region, averaged over
// the pixels and the three channels.
double AbsDiff(const QImage& A, const QImage& B, const QRect& Box) {
  const QRect R = Box.intersected(A.rect());
  if (R.isEmpty()) return 0;
  double Diff = 0;
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X) {
      const QRgb Pa = A.pixel(X, Y), Pb = B.pixel(X, Y);
      Diff += std::abs(qRed(Pa) - qRed(Pb)) + std::abs(qGreen(Pa) - qGreen(Pb)) +
              std::abs(qBlue(Pa) - qBlue(Pb));
    }
  return Diff / (3.0 * R.width() * R.height());
}

// The renderer and the replay differ in antialiasing and in their font
// rasterisers: a region's mean colour by up to 1.6 (the outlines of the
// filled shapes), its contrast by up to 1.4, its mean absolute difference
// by up to 5.5 (the edges of small text), the whole page's (patterns left
// out) by 0.4. A hatch whose cell is another size than the replay's moves
// its mean colour by up to 3.9, its contrast by up to 6.7 and its grain by
// up to 0.05; a hatch in the wrong direction moves the grain by 0.13 or
// more, one too fine to see its contrast by 12 or more. The inked share of
// a styled line stays within 0.17 of the replay's where its dashes can be
// seen at this resolution, and a line that looks solid is at 1. An element
// left out moves its region's mean colour by 8 or more; a blank page
// differs by 8.9 in all.
constexpr double kRegionMean = 3, kPatternMean = 5, kRegionSpread = 3, kPatternSpread = 10,
                 kRegionDiff = 8, kPageDiff = 0.5, kGrain = 0.1, kInkedShare = 0.2;

TEST_F(PdfExport, APageLooksInTheRendererAsItsPicture) {
  VZ_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const std::vector<TElement> Elements = LookElements();
  P->BeginDoc();
  for (const TElement& E : Elements) E.Draw(*P, *P->Canvas());
  P->EndDoc();
  const QString Pdf = Path("look.pdf");
  ASSERT_TRUE(P->ExportPdf(Pdf));
  constexpr int Dpi = 150;
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"),
           QStringLiteral("-singlefile"), Pdf, Path("look")});
  QImage Rendered = QImage(Path("look.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Rendered.isNull());
  ASSERT_NEAR(Rendered.width(), std::lround(W / 254.0 * Dpi), 1);
  ASSERT_NEAR(Rendered.height(), std::lround(H / 254.0 * Dpi), 1);
  QImage Replayed(Rendered.size(), QImage::Format_RGB32);
  Replayed.fill(Qt::white);
  {
    QPainter Painter(&Replayed);
    P->GetMetaImage(1)->Paint(Painter, QRectF(QPointF(0, 0), QSizeF(Rendered.size())));
  }
  const double Scale = Rendered.width() / double(W);
  const auto ToPixels = [&](const TRect& B) {
    return QRect(QPoint(int(B.Left * Scale), int(B.Top * Scale)),
                 QPoint(int(std::ceil(B.Right * Scale)), int(std::ceil(B.Bottom * Scale))));
  };
  for (const TElement& E : Elements) {
    SCOPED_TRACE(E.Name);
    const QRect Box = ToPixels(E.Box);
    // The box holds the element's ink (else the comparison says nothing).
    ASSERT_TRUE(test::AnyInk(Replayed, Box.left(), Box.top(), Box.right(), Box.bottom()));
    const TLook Want = LookOf(Replayed, Box), Got = LookOf(Rendered, Box);
    const double MeanTol = E.Pattern ? kPatternMean : kRegionMean;
    for (int K = 0; K < 3; ++K)
      EXPECT_NEAR(Got.Mean[K], Want.Mean[K], MeanTol) << "channel "
                                                      << "RGB"[K];
    EXPECT_NEAR(Got.Spread, Want.Spread, E.Pattern ? kPatternSpread : kRegionSpread);
    switch (E.Pattern) {
      case TElement::NoPattern: EXPECT_LT(AbsDiff(Replayed, Rendered, Box), kRegionDiff); break;
      case TElement::Hatch:
        for (int K = 0; K < 4; ++K)
          EXPECT_NEAR(Got.Grain[K], Want.Grain[K], kGrain) << "step " << K;
        break;
      case TElement::Dash: EXPECT_NEAR(Got.Inked, Want.Inked, kInkedShare); break;
    }
  }
  // The page without its patterns: ink anywhere else shows in it.
  for (QImage* I : {&Replayed, &Rendered}) {
    QPainter Blank(I);
    for (const TElement& E : Elements)
      if (E.Pattern) Blank.fillRect(ToPixels(E.Box), Qt::white);
  }
  EXPECT_LT(AbsDiff(Replayed, Rendered, Rendered.rect()), kPageDiff);
}

}  // namespace
}  // namespace vz
