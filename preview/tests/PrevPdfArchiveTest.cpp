// The export at the archival levels: every kind of page the component makes
// (vertical letters, pictures of every kind, hatched brushes, barcodes,
// characters outside the Basic Multilingual Plane) passes the validator of
// level 1b with no error and has the structure of 2b and 2u; its text reads
// back as the plain export's, it looks the same, and a page that a level
// cannot hold fails naming the page and leaves no file.
#include "PdfTools.h"
#include "PrevTestUtil.h"
#include "support/PdfArchive.h"

#include "core/Exceptions.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>

namespace vz {
namespace {

using test::RunTool;
using test::TTestPrev;

constexpr int W = 2100, H = 2970;

struct TLevel {
  TPdfConformance Conformance;
  const char* Name;
  int Part;
  char Letter;
};
const TLevel kLevels[] = {
    {pcPdfA1b, "1b", 1, 'B'}, {pcPdfA2b, "2b", 2, 'B'}, {pcPdfA2u, "2u", 2, 'U'}};

class PdfArchive : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
  }
  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  QString Picture(const QString& Name, const QImage& Image, const char* Format) {
    const QString File = Path(Name);
    EXPECT_TRUE(Image.save(File, Format)) << Name.toStdString();
    return File;
  }
  // Every kind of page, one after the other.
  void DrawEveryKind();

  QTemporaryDir Dir;
  std::unique_ptr<TTestPrev> P;
};

void PdfArchive::DrawEveryKind() {
  // A letter written down the page: brackets, commas and stops, the long
  // vowel mark and small kana in their vertical forms, in both faces.
  P->BeginDoc();
  P->Canvas()->Font()->SetOrientation(2700);
  P->FontSize(14);
  const char* Columns[] = {"拝啓　「新春のお慶び」を申し上げます。",
                           "キャッシュ・カードのご案内、ョーロッパ", "ぁぃぅぇぉっゃゅょゎ、ー。",
                           "𠮷田様　敬具"};
  int X = 1900;
  for (const char* Column : Columns) {
    P->FontName(X % 200 == 100 ? QStringLiteral("@ＭＳ ゴシック") : QStringLiteral("@ＭＳ 明朝"));
    P->TextOut(X, 200, QString::fromUtf8(Column));
    X -= 150;
  }
  P->Canvas()->Font()->SetOrientation(0);
  P->FontName(QStringLiteral("ＭＳ 明朝"));
  P->TextRectJustTate(900, 1000, 200, 2000, QStringLiteral("「縦書きの均等割付」、。"));

  // Pictures of every kind: bitmap, PNG with alpha, JPEG, SVG and a
  // recorded page picture.
  P->NewPage();
  QImage Opaque(80, 40, QImage::Format_RGB32);
  Opaque.fill(Qt::red);
  QPainter(&Opaque).fillRect(0, 0, 20, 10, Qt::blue);
  QImage Alpha(80, 40, QImage::Format_ARGB32);
  for (int Y = 0; Y < 40; ++Y)
    for (int X2 = 0; X2 < 80; ++X2)
      Alpha.setPixelColor(X2, Y, X2 < 40 ? QColor(255, 0, 0, X2 * 6) : QColor(0, 128, 0));
  TMetafile Page;
  Page.SetMMWidth(80 * 2540 / 96);
  Page.SetMMHeight(40 * 2540 / 96);
  {
    TMetafileCanvas C(&Page, nullptr);
    C.Brush()->SetColor(clNavy);
    C.FillRect(Rect(0, 0, 80, 40));
  }
  const QString Vzp = Path(QStringLiteral("page.vzp"));
  Page.SaveToFile(Vzp);
  const QString Svg = Path(QStringLiteral("shapes.svg"));
  {
    QFile F(Svg);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(
        "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='40'>"
        "<rect width='80' height='40' fill='#ff0000' fill-opacity='0.5'/>"
        "<circle cx='40' cy='20' r='15' fill='#0000ff'/></svg>");
  }
  const QString Kinds[] = {Picture(QStringLiteral("a.bmp"), Opaque, "BMP"),
                           Picture(QStringLiteral("a.png"), Alpha, "PNG"),
                           Picture(QStringLiteral("a.jpg"), Opaque, "JPEG"), Svg, Vzp};
  int Y = 100;
  for (const QString& File : Kinds) {
    P->StretchDrawPict(100, 500, Y, Y + 200, true, File);
    Y += 300;
  }

  // Hatched brushes, on the paper and on an opaque background, and a
  // translucent fill.
  P->NewPage();
  const TBrushStyle Hatches[] = {bsHorizontal, bsVertical, bsFDiagonal,
                                 bsBDiagonal,  bsCross,    bsDiagCross};
  for (int I = 0; I < 6; ++I) {
    P->Canvas()->SetBkMode(I % 2 ? OPAQUE : TRANSPARENT);
    P->Canvas()->SetBkColor(clYellow);
    P->BrushColor(clTeal);
    P->BrushStyle(Hatches[I]);
    P->Rectangle(150 + I * 300, 400 + I * 300, 200, 500);
  }
  P->Canvas()->SetBkMode(TRANSPARENT);

  // Barcodes and a name outside the Basic Multilingual Plane.
  P->NewPage();
  P->BrushStyle(bsSolid);
  P->DrawBarcode(100, 100, bsJAN13, QStringLiteral("4901234567894"), 40, 250);
  P->DrawBarcode(100, 600, bsCode128, QStringLiteral("INV-2026/0042"), 40, 150);
  P->DrawBarcode(100, 1000, bsQR, QStringLiteral("請求書 2026-0042"), 60, 0);
  P->DrawBarcode(1200, 600, bsCode39, QStringLiteral("ABC-123"), 40, 150, 90);
  ASSERT_TRUE(
      P->CustomerBarcode(150, 1900, QStringLiteral("100-0013"), QStringLiteral("霞が関1丁目3-1")));
  P->FontName(QStringLiteral("ＭＳ 明朝"));
  P->FontSize(16);
  P->TextOut(150, 2300, QStringLiteral("株式会社𠮷野家　御中"));
  // Characters no installed face has: the missing glyph, which the
  // archival levels allow only as its outline (drawn as the screen draws
  // it, where a reader may leave the font's own out: a page of its own).
  P->NewPage();
  P->FontName(QStringLiteral("Liberation Sans"));
  P->TextOut(150, 2500, QString::fromUcs4(U"Thai \u0E01\u0E02\u0E03 \U0001F600\U0001F601", 11));
  P->EndDoc();
}

TEST_F(PdfArchive, EveryKindOfPageIsValidAtEveryLevel) {
  VZ_REQUIRE_PDFA_VALIDATOR();
  VZ_REQUIRE_TOOL("qpdf", "qpdf");
  VZ_REQUIRE_TOOL("pdftotext", "poppler-utils");
  DrawEveryKind();
  const QString Plain = Path(QStringLiteral("plain.pdf"));
  ASSERT_TRUE(P->ExportPdf(Plain));
  const QString PlainText = RunTool(QStringLiteral("pdftotext"), {Plain, QStringLiteral("-")});
  ASSERT_TRUE(PlainText.contains(QStringLiteral("𠮷"))) << PlainText.toStdString();
  for (const TLevel& L : kLevels) {
    SCOPED_TRACE(L.Name);
    const QString Pdf = Path(QStringLiteral("archive-%1.pdf").arg(QLatin1String(L.Name)));
    P->SetPdfConformance(L.Conformance);
    ASSERT_TRUE(P->ExportPdf(Pdf));
    EXPECT_TRUE(test::ArchivalStructure(Pdf, L.Part, L.Letter));
    if (L.Conformance == pcPdfA1b) {
      EXPECT_TRUE(test::ValidPdfA1b(Pdf));
    }
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
    // The text layer is the plain export's.
    EXPECT_EQ(RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}).simplified(),
              PlainText.simplified());
  }
}

// Rendered, each page of the archival file looks as the plain export's: a
// picture's alpha composed over the white paper is what the plain file's
// soft mask gives there.
TEST_F(PdfArchive, PagesLookAsThePlainExport) {
  VZ_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  DrawEveryKind();
  const QString Plain = Path(QStringLiteral("plain.pdf")), Pdf = Path(QStringLiteral("1b.pdf"));
  ASSERT_TRUE(P->ExportPdf(Plain));
  P->SetPdfConformance(pcPdfA1b);
  ASSERT_TRUE(P->ExportPdf(Pdf));
  auto Render = [&](const QString& File, int Page) {
    const QString Base = Path(QStringLiteral("r"));
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
             QString::number(Page), QStringLiteral("-l"), QString::number(Page),
             QStringLiteral("-singlefile"), QStringLiteral("-png"), File, Base});
    return QImage(Base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
  };
  for (int Page = 1; Page <= 4; ++Page) {
    SCOPED_TRACE(Page);
    const QImage A = Render(Plain, Page), B = Render(Pdf, Page);
    ASSERT_FALSE(A.isNull());
    ASSERT_EQ(A.size(), B.size());
    int Worst = 0;
    for (int Y = 0; Y < A.height(); ++Y)
      for (int X = 0; X < A.width(); ++X) {
        const QRgb Pa = A.pixel(X, Y), Pb = B.pixel(X, Y);
        Worst = std::max({Worst, std::abs(qRed(Pa) - qRed(Pb)), std::abs(qGreen(Pa) - qGreen(Pb)),
                          std::abs(qBlue(Pa) - qBlue(Pb))});
      }
    EXPECT_LE(Worst, 3);
  }
}

// A picture drawn translucent cannot be written at level 1b, which has no
// transparency: the export fails naming the page, and the old file stays.
TEST_F(PdfArchive, APageTheLevelCannotHoldFailsNamingItAndLeavesNoFile) {
  const QString Png = Picture(QStringLiteral("p.png"), QImage(40, 20, QImage::Format_RGB32), "PNG");
  P->BeginDoc();
  P->TextOut(100, 100, QStringLiteral("1"));
  P->NewPage();
  P->TextOut(100, 100, QStringLiteral("2"));
  P->EndDoc();
  // A page picture whose drawing is translucent: only a caller's own
  // painting makes one, so the page is replaced by such a picture.
  class TTranslucent : public TMetafile {
  public:
    explicit TTranslucent(const QString& File) : FFile(File) {
      SetMMWidth(21000);
      SetMMHeight(29700);
      TMetafileCanvas C(this, nullptr);
    }
    void Paint(QPainter& Painter, const QRectF& Target) const override {
      TMetafile::Paint(Painter, Target);
      Painter.setOpacity(0.5);
      Painter.drawImage(QRectF(100, 100, 400, 200), QImage(FFile));
    }
    QString FFile;
  };
  TPdfDocument Doc(Path(QStringLiteral("x.pdf")), QString(), QString(), 1, pcPdfA1b);
  TTranslucent Translucent(Png);
  Doc.AddPage(*P->GetMetaImage(1), 1);
  try {
    Doc.AddPage(Translucent, 2);
    ADD_FAILURE() << "the translucent page was written";
  } catch (const EWriteError& E) {
    EXPECT_TRUE(E.Message().contains(QStringLiteral("Page 2 cannot be written as PDF/A-1b")))
        << E.Message().toStdString();
    EXPECT_TRUE(E.Message().contains(Path(QStringLiteral("x.pdf"))));
    EXPECT_TRUE(E.Message().contains(QStringLiteral("translucent")));
  }
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.pdf"))));
  // Levels that allow transparency write it.
  TPdfDocument Doc2(Path(QStringLiteral("y.pdf")), QString(), QString(), 1, pcPdfA2b);
  Doc2.AddPage(Translucent, 1);
  Doc2.Commit();
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("y.pdf"))));
}

// A sheet longer than 14,400 points keeps its size only through a user unit,
// which level 1b's format lacks: such a page is refused there, naming the
// reason, and written at level 2b.
TEST_F(PdfArchive, ASheetBeyondTheOlderFormatsLimitIsRefusedAtLevel1b) {
  TMetafile Long;
  Long.SetMMWidth(21000);
  Long.SetMMHeight(600000);  // 6 m: 17,008 points
  { TMetafileCanvas C(&Long, nullptr); }
  const QString Pdf = Path(QStringLiteral("long.pdf"));
  {
    TPdfDocument Doc(Pdf, QString(), QString(), 1, pcPdfA1b);
    try {
      Doc.AddPage(Long, 1);
      Doc.Commit();
      ADD_FAILURE() << "the long sheet was written as PDF/A-1b";
    } catch (const EWriteError& E) {
      EXPECT_TRUE(E.Message().contains(QStringLiteral("Page 1 cannot be written as PDF/A-1b")))
          << E.Message().toStdString();
      EXPECT_TRUE(E.Message().contains(QStringLiteral("14,400 points")))
          << E.Message().toStdString();
    }
  }
  EXPECT_FALSE(QFile::exists(Pdf));
  TPdfDocument Doc2(Pdf, QString(), QString(), 1, pcPdfA2b);
  Doc2.AddPage(Long, 1);
  Doc2.Commit();
  EXPECT_TRUE(QFile::exists(Pdf));
}

}  // namespace
}  // namespace vz
