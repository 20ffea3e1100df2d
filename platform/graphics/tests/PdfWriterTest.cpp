// The PDF writer on its own: glyphs drawn with the text they stand for come
// back from the extractors as that text, whatever font program carries them;
// an image drawn on many pages is stored once.

#include "core/Exceptions.h"
#include "graphics/Canvas.h"
#include "graphics/PdfDocument.h"
#include "graphics/Picture.h"
#include "support/PdfArchive.h"

#include <QBitmap>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace vz {
namespace {

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000)) return QString();
  return QString::fromUtf8(P.readAllStandardOutput());
}

// The tools are part of the test set-up (poppler-utils, mupdf-tools): CI
// has them, elsewhere a missing one skips.
#define REQUIRE_TOOL(Name)                                                                       \
  do {                                                                                           \
    if (QStandardPaths::findExecutable(QStringLiteral(Name)).isEmpty()) {                        \
      if (qEnvironmentVariableIntValue("VZ_REQUIRE_SERVERS") == 1) FAIL() << Name " is missing"; \
      GTEST_SKIP() << Name " is not installed";                                                  \
    }                                                                                            \
  } while (0)

struct TFontFile {
  QString File;
  int Index = 0;
  QRawFont Raw;
};

// An installed font file by family, through the font configuration.
TFontFile FontFile(const QString& Family) {
  const QStringList Out =
      RunTool(QStringLiteral("fc-match"),
              {QStringLiteral("-f"), QStringLiteral("%{file}\n%{index}"), Family})
          .split(QLatin1Char('\n'));
  TFontFile F;
  if (Out.size() < 2) return F;
  F.File = Out[0];
  F.Index = Out[1].toInt();
  QRawFont Raw;
  Raw.loadFromFile(F.File, 40, QFont::PreferNoHinting);
  F.Raw = Raw;
  return F;
}

// A page picture that draws nothing itself; the test's glyphs are drawn by
// the painter of the document's page after the picture's replay.
class TGlyphPage : public TMetafile {
public:
  TGlyphPage() {
    SetMMWidth(21000);
    SetMMHeight(29700);
    TMetafileCanvas C(this, nullptr);
  }
  std::function<void(QPainter&)> Draw;
  void Paint(QPainter& P, const QRectF& Target) const override {
    TMetafile::Paint(P, Target);
    if (Draw) Draw(P);
  }
};

// Glyphs with their texts and places in the glyphs' frame.
struct TLine {
  std::vector<quint32> Ids;
  std::vector<QPointF> At;
  std::vector<QString> Texts;
  mutable std::vector<QStringView> Views;  // of Texts, for a run
};

// A glyph for each character of Text, 40 units apart, 40 to a row.
TLine LineOf(const TFontFile& F, const QString& Text) {
  TLine L;
  const QList<uint> Chars = Text.toUcs4();
  for (int I = 0; I < Chars.size(); ++I) {
    const QString T = QString::fromUcs4(reinterpret_cast<const char32_t*>(&Chars[I]), 1);
    L.Ids.push_back(F.Raw.glyphIndexesForString(T).value(0));
    L.At.emplace_back(100 + 40.0 * (I % 40), 200 + 60.0 * (I / 40));
    L.Texts.push_back(T);
  }
  return L;
}

TPdfGlyphRun Glyphs(const TFontFile& F, const TLine& L, double Scale = 1) {
  TPdfGlyphRun R;
  R.FontId = &F;
  R.FontFile = F.File;
  R.FontIndex = F.Index;
  R.Font = F.Raw;
  R.Em = 40;
  R.Frame = QTransform::fromScale(Scale, Scale);
  R.Glyphs = L.Ids.data();
  R.Positions = L.At.data();
  L.Views.assign(L.Texts.begin(), L.Texts.end());
  R.Texts = L.Views.data();
  R.Count = qsizetype(L.Ids.size());
  R.Color = Qt::black;
  return R;
}

// Writes Pages copies of Page into the file Pdf.
void WritePdf(const QString& Pdf, const TMetafile& Page, int Pages = 1) {
  TPdfDocument Doc(Pdf, QStringLiteral("t"), QString());
  for (int I = 0; I < Pages; ++I) Doc.AddPage(Page);
  Doc.Commit();
}

// The glyphs' frame laid out 2000 units across the page's device.
double Across(QPainter& P) { return P.device()->width() / 2000.0; }

class PdfWriter : public ::testing::Test {
protected:
  QString Path(const char* Name) { return Dir.filePath(QString::fromLatin1(Name)); }
  QTemporaryDir Dir;
};

TEST_F(PdfWriter, EachGlyphGivesBackTheTextItWasDrawnFor) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("mutool");
  const TFontFile F = FontFile(QStringLiteral("IPAMincho"));
  ASSERT_FALSE(F.File.isEmpty());
  // One glyph stands for two texts here (as one glyph may for a character
  // and its compatibility form): the second use keeps its own text.
  const QString Line = QStringLiteral("東京A");
  TLine L;
  for (QChar C : Line) L.Ids.push_back(F.Raw.glyphIndexesForString(QString(C)).value(0));
  L.Ids.push_back(L.Ids.back());
  // Placed by their advances, so that no gap reads as a space.
  double X = 100;
  for (quint32 G : L.Ids) {
    L.At.emplace_back(X, 200);
    X += F.Raw.advancesForGlyphIndexes(QList<quint32>{G}).value(0).x();
  }
  L.Texts = {QStringLiteral("東"), QStringLiteral("京"), QStringLiteral("A"), QStringLiteral("Ａ")};
  TGlyphPage Page;
  bool Drawn = false;
  Page.Draw = [&](QPainter& P) { Drawn = DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
  const QString Pdf = Path("glyphs.pdf");
  WritePdf(Pdf, Page);
  ASSERT_TRUE(Drawn);
  const QString Expected = QStringLiteral("東京AＡ");
  EXPECT_EQ(RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}).simplified(),
            Expected);
  EXPECT_EQ(RunTool(QStringLiteral("mutool"),
                    {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                     QStringLiteral("-o"), QStringLiteral("-"), Pdf})
                .simplified(),
            Expected);
  // A painter on anything else is told so and draws nothing.
  QImage Image(10, 10, QImage::Format_RGB32);
  QPainter Other(&Image);
  EXPECT_FALSE(PaintsPdfText(Other));
  EXPECT_FALSE(DrawPdfGlyphs(Other, Glyphs(F, L)));
}

// Glyphs stand where their runs place them, whether the font's widths put
// them there or not: digits drawn at advances of their own (wider or
// narrower, all by the same amount, or each by another), characters of two
// faces' widths in one line, a line at the font's widths after them, and a
// line drawn again over itself.
TEST_F(PdfWriter, GlyphsStandWhereTheirRunsPlaceThem) {
  REQUIRE_TOOL("mutool");
  const TFontFile F = FontFile(QStringLiteral("IPAPGothic"));
  ASSERT_FALSE(F.File.isEmpty());
  struct TCase {
    const char* Text;
    std::function<double(int)> Extra;  // units past the font's advance after glyph I
  };
  const TCase Cases[] = {
      {"1234567890", [](int) { return 6.0; }},
      {"1234567890", [](int) { return -3.0; }},
      {"価格12345円", [](int I) { return I >= 2 && I < 6 ? 5.0 : 0.0; }},
      {"3141592653", [](int I) { return (I % 3) * 4.0; }},
      {"ABCabc", [](int) { return 0.0; }},
  };
  std::vector<TLine> Lines;
  QString Want;
  std::vector<double> WantX;  // points from the page's left edge
  const double PointsPerUnit = 21000 / 100.0 * 72 / 25.4 / 2000;
  for (size_t K = 0; K < std::size(Cases); ++K) {
    TLine L;
    double X = 100;
    const QString Text = QString::fromUtf8(Cases[K].Text);
    for (int I = 0; I < Text.size(); ++I) {
      const quint32 G = F.Raw.glyphIndexesForString(Text.mid(I, 1)).value(0);
      L.Ids.push_back(G);
      L.At.emplace_back(X, 200 + 60.0 * double(K));
      L.Texts.push_back(Text.mid(I, 1));
      Want += Text[I];
      WantX.push_back(X * PointsPerUnit);
      X += F.Raw.advancesForGlyphIndexes(QList<quint32>{G}).value(0).x() + Cases[K].Extra(I);
    }
    Lines.push_back(L);
  }
  // The first line twice over, one after the other (a text drawn twice in
  // one place).
  Lines.insert(Lines.begin(), Lines.front());
  const qsizetype FirstLength = QString::fromUtf8(Cases[0].Text).size();
  Want = Want.left(FirstLength) + Want;
  const std::vector<double> FirstX(WantX.begin(), WantX.begin() + FirstLength);
  WantX.insert(WantX.begin(), FirstX.begin(), FirstX.end());
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) {
    for (const TLine& L : Lines) DrawPdfGlyphs(P, Glyphs(F, L, Across(P)));
  };
  const QString Pdf = Path("placed.pdf");
  WritePdf(Pdf, Page);
  const QString Chars =
      RunTool(QStringLiteral("mutool"),
              {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("stext"),
               QStringLiteral("-o"), QStringLiteral("-"), Pdf});
  static const QRegularExpression Char(
      QStringLiteral("<char [^>]*x=\"([^\"]+)\"[^>]*c=\"([^\"]+)\""));
  QString Got;
  std::vector<double> GotX;
  for (auto M = Char.globalMatch(Chars); M.hasNext();) {
    const auto Match = M.next();
    // (The extractor's own spaces for the wider gaps left out.)
    const QString C = Match.captured(2);
    if (C == QStringLiteral(" ")) continue;
    GotX.push_back(Match.captured(1).toDouble());
    // Characters past ASCII come as character references (&#x4fa1;).
    if (C.startsWith(QStringLiteral("&#x"))) {
      const char32_t U = char32_t(C.mid(3, C.size() - 4).toUInt(nullptr, 16));
      Got += QString::fromUcs4(&U, 1);
    } else {
      Got += C;
    }
  }
  ASSERT_EQ(Got.toStdString(), Want.toStdString());
  ASSERT_EQ(GotX.size(), WantX.size());
  for (size_t I = 0; I < WantX.size(); ++I)
    EXPECT_NEAR(GotX[I], WantX[I], 0.01)
        << "glyph " << I << " (" << qPrintable(Want.mid(qsizetype(I), 1)) << ")";
}

// The missing glyph drawn for each of 138 characters a face lacks (or any
// glyph drawn for several texts): one font of the face all the same, and
// every text comes back.
TEST_F(PdfWriter, OneFontPerFaceHoldsEveryTextOfAGlyph) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdffonts");
  const TFontFile F = FontFile(QStringLiteral("Liberation Sans"));
  ASSERT_FALSE(F.File.isEmpty());
  QString Line = QStringLiteral("Invoice");
  for (char32_t C = 0x0E01; Line.size() < 7 + 40; ++C) Line += QChar(C);            // Thai
  for (char32_t C = 0x10D0; Line.size() < 7 + 40 + 38; ++C) Line += QChar(C);       // Georgian
  for (char32_t C = 0x1200; Line.size() < 7 + 40 + 38 + 60; ++C) Line += QChar(C);  // Ethiopic
  TLine L = LineOf(F, Line);
  int Missing = 0;
  for (quint32 G : L.Ids) Missing += G == 0;
  ASSERT_EQ(Missing, 138);
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) { DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
  const QString Pdf = Path("missing.pdf");
  WritePdf(Pdf, Page);
  QString Read = RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  Read.remove(QRegularExpression(QStringLiteral("\\s")));
  EXPECT_EQ(Read, Line);
  const QStringList Fonts =
      RunTool(QStringLiteral("pdffonts"), {Pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(Fonts.size(), 3) << Fonts.join(QLatin1Char('\n')).toStdString();
}

// Columns of upright glyphs drawn in vertical writing: readers take each
// column as a line and read the columns from the right, and the page looks
// exactly as when the same glyphs go in horizontal writing.
TEST_F(PdfWriter, VerticalRunsReadAsColumnsAndLookTheSame) {
  VZ_REQUIRE_PDFA_VALIDATOR();
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdftoppm");
  REQUIRE_TOOL("mutool");
  const TFontFile F = FontFile(QStringLiteral("IPAMincho"));
  ASSERT_FALSE(F.File.isEmpty());
  const QStringList Columns = {QStringLiteral("東京都千代田区"), QStringLiteral("一ツ橋二丁目"),
                               QStringLiteral("株式会社見本")};
  // Each column's glyphs one em apart downwards, their horizontal origins
  // half an em left of the column's middle, right to left.
  std::vector<TLine> Lines;
  for (qsizetype C = 0; C < Columns.size(); ++C) {
    TLine L = LineOf(F, Columns[C]);
    for (size_t I = 0; I < L.At.size(); ++I)
      L.At[I] = QPointF(1800 - 100.0 * double(C) - 20, 200 + 40.0 * double(I + 1));
    Lines.push_back(L);
  }
  auto Write = [&](const char* Name, bool Vertical) {
    TGlyphPage Page;
    Page.Draw = [&](QPainter& P) {
      for (const TLine& L : Lines) {
        TPdfGlyphRun R = Glyphs(F, L, Across(P));
        R.Vertical = Vertical;
        DrawPdfGlyphs(P, R);
      }
    };
    const QString Pdf = Path(Name);
    WritePdf(Pdf, Page);
    return Pdf;
  };
  const QString Across = Write("across.pdf", false), Down = Write("down.pdf", true);
  auto Render = [&](const QString& Pdf) {
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), Pdf, Pdf});
    return QImage(Pdf + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
  };
  const QImage A = Render(Across), D = Render(Down);
  ASSERT_FALSE(A.isNull());
  EXPECT_EQ(A, D);
  const QString Expected = Columns.join(QString());
  for (const QStringList& Args :
       {QStringList{QStringLiteral("pdftotext"), Down, QStringLiteral("-")},
        QStringList{QStringLiteral("pdftotext"), QStringLiteral("-raw"), Down, QStringLiteral("-")},
        QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-F"),
                    QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), Down},
        // PDFBox's text extraction, from the validator's packages.
        QStringList{
            QStringLiteral("java"), QStringLiteral("-cp"),
            (test::PreflightClassPath() << QStringLiteral("/usr/share/java/pdfbox2-tools.jar"))
                .join(QLatin1Char(':')),
            QStringLiteral("org.apache.pdfbox.tools.ExtractText"), QStringLiteral("-console"),
            Down}}) {
    SCOPED_TRACE(Args.join(QLatin1Char(' ')).toStdString());
    QString Read = RunTool(Args[0], Args.mid(1));
    Read.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(Read, Expected);
  }
  // Each column is one word whose box covers the column's glyphs.
  const QString Boxes =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Down, QStringLiteral("-")});
  const QRegularExpression Word(QStringLiteral(
      "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]+)<"));
  int Found = 0;
  for (auto M = Word.globalMatch(Boxes); M.hasNext();) {
    const QRegularExpressionMatch W = M.next();
    const qsizetype C = Columns.indexOf(W.captured(5));
    if (C < 0) continue;
    ++Found;
    // The column's middle and its first glyph's top, in points: the page
    // is 2000 units across 595.3 points.
    const double Pt = 595.276 / 2000, Middle = (1800 - 100.0 * double(C)) * Pt;
    EXPECT_NEAR((W.captured(1).toDouble() + W.captured(3).toDouble()) / 2, Middle, 1.5);
    EXPECT_NEAR(W.captured(2).toDouble(), 200 * Pt, 4);
    EXPECT_NEAR(W.captured(4).toDouble(), (200 + 40.0 * double(Columns[C].size())) * Pt, 4);
  }
  EXPECT_EQ(Found, 3) << Boxes.toStdString();
}

// Glyphs drawn without a text: at level 2u every code still maps to text,
// the character that the face's own map gives the glyph (TrueType and
// outline faces alike); the plain file leaves them unmapped.
TEST_F(PdfWriter, AtLevel2uGlyphsWithoutTextMapToTheirCharacters) {
  REQUIRE_TOOL("pdftotext");
  for (const char* Family : {"IPAMincho", "Noto Sans CJK JP"}) {
    SCOPED_TRACE(Family);
    const TFontFile F = FontFile(QString::fromLatin1(Family));
    ASSERT_FALSE(F.File.isEmpty());
    TLine L = LineOf(F, QStringLiteral("請求書"));
    L.Texts[1].clear();
    TGlyphPage Page;
    Page.Draw = [&](QPainter& P) { DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
    for (const TPdfConformance C : {pcNone, pcPdfA2u}) {
      const QString Pdf = Path(C == pcNone ? "plain.pdf" : "2u.pdf");
      TPdfDocument Doc(Pdf, QStringLiteral("t"), QString(), 1, C);
      Doc.AddPage(Page);
      Doc.Commit();
      const QString Read =
          RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}).simplified();
      if (C == pcNone) EXPECT_FALSE(Read.contains(QStringLiteral("求"))) << Read.toStdString();
      else EXPECT_EQ(Read, QStringLiteral("請求書"));
    }
  }
}

// Under level 1b nothing is translucent: a half-transparent fill is drawn as
// the colour it gives over white paper, with no transparency state.
TEST_F(PdfWriter, AtLevel1bTranslucentColoursAreComposedOverWhite) {
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) {
    // The upper left quarter of the page, in the device's pixels.
    const double W = P.device()->width(), H = P.device()->height();
    P.fillRect(QRectF(W * 0.1, H * 0.1, W * 0.4, H * 0.4), QColor(255, 0, 0, 128));
    P.setPen(QPen(QColor(0, 0, 255, 64), 10));
    P.drawLine(QPointF(W * 0.1, H * 0.7), QPointF(W * 0.5, H * 0.7));
  };
  const QString Pdf = Path("flat.pdf");
  TPdfDocument Doc(Pdf, QStringLiteral("t"), QString(), 1, pcPdfA1b);
  Doc.AddPage(Page);
  Doc.Commit();
  QFile F(Pdf);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray B = F.readAll();
  EXPECT_FALSE(B.contains("/ExtGState"));
  EXPECT_FALSE(B.contains("/ca "));
  EXPECT_TRUE(B.startsWith("%PDF-1.4"));
  // The content is compressed: rendered, the fill is pale red.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) return;
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"),
           QStringLiteral("-singlefile"), Pdf, Path("flat")});
  const QImage I(Path("flat.png"));
  ASSERT_FALSE(I.isNull());
  const QColor Fill = I.pixelColor(I.width() * 3 / 10, I.height() * 3 / 10);
  EXPECT_NEAR(Fill.red(), 255, 3);
  EXPECT_NEAR(Fill.green(), 127, 4);
  EXPECT_NEAR(Fill.blue(), 127, 4);
}

// A texture brush fills with its image, tiled from the painter's origin in
// the painter's units as on the screen; a bitmap texture inks its set
// pixels in the brush's colour.
TEST_F(PdfWriter, TextureBrushesFillWithTheirTiles) {
  REQUIRE_TOOL("pdftoppm");
  VZ_REQUIRE_PDFA_VALIDATOR();
  QImage Tile(8, 8, QImage::Format_RGB32);
  Tile.fill(Qt::red);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 4; X < 8; ++X) Tile.setPixelColor(X, Y, Qt::green);
  QBitmap Bits(8, 8);
  Bits.fill(Qt::color1);
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) {
    // One unit of the painter a 100th of the page's width: a tile is
    // 8 % of it across.
    const double Unit = P.device()->width() / 100.0;
    P.scale(Unit, Unit);
    P.fillRect(QRectF(0, 0, 32, 8), QBrush(Tile));
    QBrush Blue(Bits);
    Blue.setColor(Qt::blue);
    P.fillRect(QRectF(0, 16, 32, 8), Blue);
  };
  for (const TPdfConformance C : {pcNone, pcPdfA1b}) {
    SCOPED_TRACE(int(C));
    const QString Pdf = Path(C == pcNone ? "texture.pdf" : "texture-1b.pdf");
    TPdfDocument Doc(Pdf, QStringLiteral("t"), QString(), 1, C);
    Doc.AddPage(Page);
    Doc.Commit();
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-scale-to-x"), QStringLiteral("400"), QStringLiteral("-scale-to-y"),
             QStringLiteral("-1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), Pdf,
             Path("texture")});
    const QImage I(Path("texture.png"));
    ASSERT_EQ(I.width(), 400);
    // 4 pixels a unit: tiles 32 pixels wide, red then green halves.
    for (int X : {6, 38, 70, 102}) {
      EXPECT_EQ(I.pixelColor(X, 16), QColor(Qt::red)) << X;
      EXPECT_EQ(I.pixelColor(X + 16, 16), QColor(Qt::green)) << X;
    }
    EXPECT_EQ(I.pixelColor(40, 80), QColor(Qt::blue));
    EXPECT_EQ(I.pixelColor(40, 50), QColor(Qt::white));
    if (C == pcPdfA1b) {
      EXPECT_TRUE(test::ValidPdfA1b(Pdf));
    }
  }
}

// A CID-keyed face with CFF outlines is embedded as its compact font
// program, subset like a TrueType face: every character comes back, and the
// glyphs look as their outlines drawn by the painter.
TEST_F(PdfWriter, CffFacesAreEmbeddedAsCff) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdffonts");
  REQUIRE_TOOL("pdftoppm");
  const TFontFile F = FontFile(QStringLiteral("Noto Sans CJK JP"));
  if (F.File.isEmpty() || !F.Raw.fontTable("glyf").isEmpty())
    GTEST_SKIP() << "no CFF-based CJK face installed";
  QString Line;
  for (char32_t C = 0x4E00; Line.size() < 300; ++C) Line += QChar(C);
  Line += QString::fromUcs4(U"𠮷", 1);
  const TLine L = LineOf(F, Line);
  ASSERT_NE(L.Ids.back(), 0u);
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) { DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
  const QString Pdf = Path("cff.pdf");
  WritePdf(Pdf, Page);
  QString Read = RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  Read.remove(QRegularExpression(QStringLiteral("\\s")));
  EXPECT_EQ(Read, Line);
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  EXPECT_EQ(Fonts.count(QStringLiteral("CID Type 0C")), 1) << Fonts.toStdString();
  EXPECT_EQ(Fonts.count(QStringLiteral("Type 3")), 0) << Fonts.toStdString();
  // Rendered, the glyphs cover what their outlines cover.
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-scale-to-x"), QStringLiteral("1000"), QStringLiteral("-scale-to-y"),
           QStringLiteral("-1"), QStringLiteral("-gray"), QStringLiteral("-singlefile"), Pdf,
           Path("cff")});
  const QImage Shown = QImage(Path("cff.pgm")).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_EQ(Shown.width(), 1000);
  QImage Outlines(Shown.size(), QImage::Format_Grayscale8);
  Outlines.fill(Qt::white);
  {
    QPainter P(&Outlines);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(1000 / 2000.0, 1000 / 2000.0);
    QRawFont Raw = F.Raw;
    Raw.setPixelSize(40);
    for (size_t I = 0; I < L.Ids.size(); ++I)
      P.fillPath(Raw.pathForGlyph(L.Ids[I]).translated(L.At[I]), Qt::black);
  }
  // Compared by the ink of each glyph's cell, which holds however the
  // renderers' antialiasing falls on the pixel grid.
  for (size_t I = 0; I < L.Ids.size(); ++I) {
    const int X0 = int(L.At[I].x() / 2), Y0 = int(L.At[I].y() / 2) - 20;
    double A = 0, B = 0;
    for (int Y = Y0; Y < Y0 + 26; ++Y)
      for (int X = X0 - 2; X < X0 + 22; ++X) {
        A += 255 - Shown.constScanLine(Y)[X];
        B += 255 - Outlines.constScanLine(Y)[X];
      }
    EXPECT_GT(B, 255 * 5) << I;
    EXPECT_LT(std::abs(A - B) / std::max(A, B), 0.25) << I;
  }
}

// A TrueType face whose licence restricts embedding is not embedded as a
// font program: its glyphs go as outlines (Type 3), its text stays.
TEST_F(PdfWriter, AFaceRestrictedFromEmbeddingIsWrittenAsOutlines) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdffonts");
  const TFontFile Free = FontFile(QStringLiteral("IPAGothic"));
  QFile In(Free.File);
  ASSERT_TRUE(In.open(QIODevice::ReadOnly));
  QByteArray Data = In.readAll();
  // The OS/2 table's fsType set to 2 (restricted licence embedding).
  const int Tables = qFromBigEndian<quint16>(Data.constData() + 4);
  qsizetype Os2 = -1;
  for (int I = 0; I < Tables; ++I)
    if (Data.mid(12 + 16 * I, 4) == "OS/2")
      Os2 = qFromBigEndian<quint32>(Data.constData() + 12 + 16 * I + 8);
  ASSERT_GT(Os2, 0);
  Data[Os2 + 8] = 0;
  Data[Os2 + 9] = 2;
  TFontFile F;
  F.File = Path("restricted.ttf");
  QFile Out(F.File);
  ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
  Out.write(Data);
  Out.close();
  F.Raw.loadFromData(Data, 40, QFont::PreferNoHinting);
  ASSERT_TRUE(F.Raw.isValid());
  const QString Line = QStringLiteral("見積書");
  const TLine L = LineOf(F, Line);
  TGlyphPage Page;
  Page.Draw = [&](QPainter& P) { DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
  const QString Pdf = Path("restricted.pdf");
  WritePdf(Pdf, Page);
  EXPECT_EQ(RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}).simplified(), Line);
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  EXPECT_TRUE(Fonts.contains(QStringLiteral("Type 3"))) << Fonts.toStdString();
  EXPECT_FALSE(Fonts.contains(QStringLiteral("TrueType"))) << Fonts.toStdString();
}

// A logo on every page of a document is one image in the file, its
// transparency a soft mask; the file stays small.
TEST_F(PdfWriter, AnImageOnEveryPageIsStoredOnce) {
  REQUIRE_TOOL("pdfimages");
  QImage Logo(64, 48, QImage::Format_ARGB32);
  for (int Y = 0; Y < 48; ++Y)
    for (int X = 0; X < 64; ++X)
      Logo.setPixelColor(X, Y, QColor(X * 4, Y * 5, 128, X < 32 ? 255 : 100));
  TMetafile Page;
  Page.SetMMWidth(14800);
  Page.SetMMHeight(10000);
  {
    TMetafileCanvas C(&Page, nullptr);
    TBitmap B;
    B.SetImage(Logo);
    C.StretchDraw(Rect(10, 10, 74, 58), &B);
  }
  const QString Pdf = Path("logo.pdf");
  WritePdf(Pdf, Page, 20);
  const QStringList Lines =
      RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf}).split(QLatin1Char('\n'));
  QSet<QString> Objects;
  int Masks = 0, Images = 0;
  for (const QString& L : Lines.mid(2)) {
    const QStringList F = L.simplified().split(QLatin1Char(' '));
    if (F.size() < 12) continue;
    (F[2] == QLatin1String("smask") ? Masks : Images) += 1;
    Objects.insert(F[10]);
  }
  EXPECT_EQ(Images, 20);  // drawn on every page...
  EXPECT_EQ(Masks, 20);
  EXPECT_EQ(Objects.size(), 1);  // ...from one image (its mask listed under it)
  EXPECT_LT(QFileInfo(Pdf).size(), 20000);
}

// The file's structure holds without the repairs that readers make
// quietly (a wrong offset in the cross-reference table, a stream's length):
// checked by a strict reader over pages with text, shapes and an image.
TEST_F(PdfWriter, TheFileIsWellFormed) {
  REQUIRE_TOOL("qpdf");
  const TFontFile F = FontFile(QStringLiteral("IPAMincho"));
  ASSERT_FALSE(F.File.isEmpty());
  const TLine L = LineOf(F, QStringLiteral("御請求書"));
  TGlyphPage Page;
  {
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetStyle(bsDiagCross);
    C.Rectangle(10, 10, 200, 120);
    C.IntersectClipRect(20, 20, 150, 100);
    C.Ellipse(30, 30, 140, 90);
    TBitmap B;
    B.SetSize(8, 8);
    C.StretchDraw(Rect(160, 10, 200, 50), &B);
  }
  Page.Draw = [&](QPainter& P) { DrawPdfGlyphs(P, Glyphs(F, L, Across(P))); };
  const QString Pdf = Path("check.pdf");
  WritePdf(Pdf, Page, 3);
  QProcess Check;
  Check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf});
  ASSERT_TRUE(Check.waitForFinished(60000));
  EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString()
                                 << Check.readAllStandardError().toStdString();
}

// Readers refuse pages longer than 14,400 units: a longer sheet keeps its
// size through a larger user unit, its drawing scaled with it.
TEST_F(PdfWriter, ASheetBeyondTheReadersLimitKeepsItsSizeThroughTheUserUnit) {
  REQUIRE_TOOL("mutool");
  REQUIRE_TOOL("pdftoppm");
  // 100,000 by 1,000 pixels at 96 dpi: 75,000 by 750 points.
  TGlyphPage Page;
  Page.SetMMWidth(qRound(100000 / 96.0 * 2540));
  Page.SetMMHeight(qRound(1000 / 96.0 * 2540));
  Page.Draw = [](QPainter& P) {  // the right half black
    const double W = P.device()->width(), H = P.device()->height();
    P.fillRect(QRectF(W / 2, 0, W / 2, H), Qt::black);
  };
  const QString Pdf = Path("wide.pdf");
  WritePdf(Pdf, Page);
  // "page 1 = 7 0 R": the page's object, shown by its number.
  const QRegularExpressionMatch Ref =
      QRegularExpression(QStringLiteral(R"(page 1 = (\d+) 0 R)"))
          .match(RunTool(QStringLiteral("mutool"),
                         {QStringLiteral("show"), Pdf, QStringLiteral("pages")}));
  ASSERT_TRUE(Ref.hasMatch());
  const QString Dict =
      RunTool(QStringLiteral("mutool"), {QStringLiteral("show"), Pdf, Ref.captured(1)});
  const QRegularExpressionMatch Box =
      QRegularExpression(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])"))
          .match(Dict);
  const QRegularExpressionMatch Unit =
      QRegularExpression(QStringLiteral(R"(/UserUnit\s+([0-9.]+))")).match(Dict);
  ASSERT_TRUE(Box.hasMatch()) << Dict.toStdString();
  ASSERT_TRUE(Unit.hasMatch()) << Dict.toStdString();
  const double W = Box.captured(1).toDouble(), H = Box.captured(2).toDouble(),
               U = Unit.captured(1).toDouble();
  EXPECT_LE(W, 14400);
  EXPECT_LE(H, 14400);
  EXPECT_NEAR(W * U, 75000, 0.5);
  EXPECT_NEAR(H * U, 750, 0.5);
  // The drawing fills the same part of the smaller box.
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-scale-to-x"),
           QStringLiteral("400"), QStringLiteral("-scale-to-y"), QStringLiteral("4"), Pdf,
           Path("wide")});
  const QImage Img(Path("wide.png"));
  ASSERT_EQ(Img.width(), 400);
  for (int X : {10, 190, 210, 390}) EXPECT_EQ(qGray(Img.pixel(X, 2)) < 128, X > 200) << X;
}

}  // namespace
}  // namespace vz
