// Vertical paragraphs: columns right to left with the kinsoku steps of the
// horizontal flow, short digit runs upright as one square; and readings set
// beside their bases; read back from the recorded page, a rendered page and
// the exported PDF.
#include "FlowFixture.h"
#include "PdfTools.h"
#include "PrevTestUtil.h"
#include "core/Exceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace vz {
namespace {

using test::DrawnLines;
using test::SameLines;
using test::TFlowLine;
using test::TShot;
using test::TTestPrev;
using test::U;

constexpr int W = 2100, H = 2970;
const TFormatOptions Justify = FormatBit(foJustify);

class Tate : public ::testing::Test {
protected:
  void SetUp() override {
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
    P->BeginDoc();
    P->FontName(QStringLiteral("IPAMincho"));
    P->FontHeight(-40);
  }
  std::vector<TShot> Finish() {
    P->EndDoc();
    return DrawnLines(*P);
  }
  std::unique_ptr<TTestPrev> P;
};

// The drawn runs are exactly Want: text, origin and every advance (the
// advances down a column come back through the picture's vertical scale,
// within a hundredth of a unit).
::testing::AssertionResult SameRuns(const std::vector<TShot>& Got,
                                    const std::vector<TFlowLine>& Want) {
  auto Fail = [&](size_t I) {
    auto F = ::testing::AssertionFailure() << "run " << I << " differs; drawn:";
    for (const TShot& S : Got) {
      F << "\n  [" << S.Chars.toStdString() << "] at " << S.Box.left() << ", " << S.Box.top()
        << (S.Font.lfEscapement == 2700 ? " down:" : " across:");
      for (double A : S.Advances) F << " " << A;
    }
    return F;
  };
  if (Got.size() != Want.size()) return Fail(Got.size());
  for (size_t I = 0; I < Got.size(); ++I) {
    const TShot& G = Got[I];
    const TFlowLine& L = Want[I];
    if (G.Chars != U(L.Text) || std::abs(G.Box.left() - L.X) > 1e-3 ||
        std::abs(G.Box.top() - L.Y) > 1e-3 || G.Advances.size() != L.Dx.size())
      return Fail(I);
    for (size_t J = 0; J < L.Dx.size(); ++J)
      if (std::abs(G.Advances[J] - L.Dx[J]) > 0.01) return Fail(I);
  }
  return ::testing::AssertionSuccess();
}

struct TateCase {
  const char* Name;
  std::vector<const char*> Paragraphs;
  TFormatOptions Options;
  TTateOptions Tate;
  int Xl, CharPitch;
  std::vector<TFlowLine>
      Want;  // vertical runs at the run's origin, upright squares at their cell's top-left
  int WantX;
  std::vector<const char*> WantRest;
};

const std::vector<int> Full10(10, 40);
constexpr TTateOptions Digits = TateBit(ttTateChuYoko);

// Columns from x 1000 leftward every 60, y 100 to 500: ten full-width
// characters of IPAMincho at a height of -40 (40 units each, half-width ones
// 20) fill a column. A column's middle line is 30 left of its right edge;
// its run starts half a cell (40 * 2257 / 2048 / 2 = 22.04) right of that,
// so the first column's run is at x 992, the next at 932. An upright square
// is centred on the middle line: "12" (40 wide) from 950, "3" from 960.
const TateCase TateCases[] = {
    {"empty_list", {}, Justify, Digits, 500, 0, {}, 1000, {}},
    // 「 would end the first column: it moves to the second, whose eight gaps
    // take its 40 (45 each).
    {"bracket_pushed_from_the_foot",
     {"あいうえおかきくけ「こ」さ"},
     Justify,
     Digits,
     500,
     0,
     {{992, 100, "あいうえおかきくけ", {45, 45, 45, 45, 45, 45, 45, 45, 40}},
      {932, 100, "「こ」さ", {40, 40, 40, 40}}},
     880,
     {}},
    // 。 may not begin a column: the first one takes it at its foot, 40 taken
    // from its nine gaps (-5 from the first four, -4 from the others), the
    // hung character's advance 0.
    {"full_stop_hung_at_the_foot",
     {"あいうえおかきくけこ。さ"},
     Justify,
     Digits,
     500,
     0,
     {{992, 100, "あいうえおかきくけこ。", {35, 35, 35, 35, 36, 36, 36, 36, 36, 40, 0}},
      {932, 100, "さ", {40}}},
     880,
     {}},
    // One full-width character down in the paragraph's first column only.
    {"indent",
     {"あいうえおかきくけこさ", "しす"},
     Justify,
     Digits | TateBit(ttIndent),
     500,
     0,
     {{992, 140, "あいうえおかきくけ", std::vector<int>(9, 40)},
      {932, 100, "こさ", {40, 40}},
      {872, 140, "しす", {40, 40}}},
     820,
     {}},
    // A paragraph that begins with a space carries its own indent.
    {"indent_of_its_own",
     {"　あい"},
     Justify,
     Digits | TateBit(ttIndent),
     500,
     0,
     {{992, 100, "　あい", {40, 40, 40}}},
     940,
     {}},
    // Flush to the foot: moved down by what is left (400 - 120).
    {"flush_to_the_foot",
     {"あいう"},
     FormatBit(foRight),
     Digits,
     500,
     0,
     {{992, 380, "あいう", {40, 40, 40}}},
     940,
     {}},
    // A character pitch of 50: eight characters fill a column.
    {"character_pitch",
     {"あいうえおかきくけ"},
     Justify,
     Digits,
     500,
     50,
     {{992, 100, "あいうえおかきく", std::vector<int>(8, 50)}, {932, 100, "け", {50}}},
     880,
     {}},
    // Two columns fit between 880 and 1000; the rest stays in the list.
    {"rest_stays_in_the_list",
     {"あいうえおかきくけこさしすせそたちつてとなに", "ぬ"},
     Justify,
     Digits,
     880,
     0,
     {{992, 100, "あいうえおかきくけこ", Full10}, {932, 100, "さしすせそたちつてと", Full10}},
     880,
     {"なに", "ぬ"}},
    // Without the option, and for a run of four, digits lie sideways in the
    // run, 20 each.
    {"digits_sideways",
     {"3丁目12番地", "西暦2026年"},
     Justify,
     0,
     500,
     0,
     {{992, 100, "3丁目12番地", {20, 40, 40, 20, 20, 40, 40}},
      {932, 100, "西暦2026年", {40, 40, 20, 20, 20, 20, 40}}},
     880,
     {}},
    // Upright: "3" and "12" each take one square of 40 on the middle line
    // (960 and 950: 20 and 40 wide), "番地" follows at 260. The digits' ink
    // (the baseline up to about 0.7 em) centred down a square puts the
    // baseline 35 below its top, which is IPAMincho's ascent: the cells
    // begin at the squares' tops.
    {"digits_upright",
     {"3丁目12番地"},
     Justify,
     Digits,
     500,
     0,
     {{960, 100, "3", {20}},
      {992, 140, "丁目", {40, 40}},
      {950, 220, "12", {20, 20}},
      {992, 260, "番地", {40, 40}}},
     940,
     {}},
    // Four digits with ttTateChuYoko4: 80 wide, narrowed to the square's 40
    // (half the average width), from 910 - 20 in the second column.
    {"four_digits_narrowed",
     {"", "西暦2026年"},
     Justify,
     Digits | TateBit(ttTateChuYoko4),
     500,
     0,
     {{932, 100, "西暦", {40, 40}}, {890, 180, "2026", {10, 10, 10, 10}}, {932, 220, "年", {40}}},
     880,
     {}},
    // Letters stand only when asked for; a run of five lies sideways.
    {"letters_upright_when_asked",
     {"第2A号棟", "ABCDE"},
     Justify,
     Digits | TateBit(ttTateChuYokoLatin),
     500,
     0,
     {{992, 100, "第", {40}},
      {950, 140, "2A", {20, 20}},
      {992, 180, "号棟", {40, 40}},
      {932, 100, "ABCDE", {20, 20, 20, 20, 20}}},
     880,
     {}},
};

void PrintTo(const TateCase& C, std::ostream* O) { *O << C.Name; }

class TateTable : public Tate, public ::testing::WithParamInterface<TateCase> {};

TEST_P(TateTable, ColumnsAdvancesAndWhatIsLeft) {
  const TateCase& C = GetParam();
  QStringList In;
  for (const char* S : C.Paragraphs) In << U(S);
  TStringList SL(In);
  EXPECT_EQ(P->StringListOutTate(SL, C.Options, C.Xl, 1000, 100, 500, 60, C.CharPitch, 2, C.Tate),
            C.WantX);
  QStringList Rest;
  for (const char* S : C.WantRest) Rest << U(S);
  EXPECT_EQ(SL.ToStringList(), Rest);
  EXPECT_TRUE(SameRuns(Finish(), C.Want));
}

INSTANTIATE_TEST_SUITE_P(Cases, TateTable, ::testing::ValuesIn(TateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The Japanese rules hang a small kana at the column's foot where the
// standard ones let it begin the next column.
TEST_F(Tate, JapaneseRulesHangSmallKanaAtTheFoot) {
  const QString Text = U("あいうえおかきくけこっさ");
  TStringList Standard(QStringList{Text});
  EXPECT_EQ(P->StringListOutTate(Standard, Justify, 500, 1000, 100, 500, 60, 0, 2), 880);
  P->SetKinsokuRules(krJapanese);
  TStringList Japanese(QStringList{Text});
  EXPECT_EQ(P->StringListOutTate(Japanese, Justify, 500, 880, 100, 500, 60, 0, 2), 760);
  EXPECT_TRUE(SameRuns(
      Finish(), {{992, 100, "あいうえおかきくけこ", Full10},
                 {932, 100, "っさ", {40, 40}},
                 {872, 100, "あいうえおかきくけこっ", {35, 35, 35, 35, 36, 36, 36, 36, 36, 40, 0}},
                 {812, 100, "さ", {40}}}));
}

// The rest of a paragraph that one call leaves goes on at the head of the
// next call's first column; a new paragraph after it is indented again.
TEST_F(Tate, RestOfAParagraphIsNotIndentedAgain) {
  const TTateOptions Indent = Digits | TateBit(ttIndent);
  TStringList SL(QStringList{U("あいうえおかきくけこさし"), U("すせ")});
  EXPECT_EQ(P->StringListOutTate(SL, Justify, 940, 1000, 100, 500, 60, 0, 2, Indent), 940);
  EXPECT_EQ(SL.ToStringList(), QStringList({U("こさし"), U("すせ")}));
  P->NewPage();
  EXPECT_EQ(P->StringListOutTate(SL, Justify, 500, 1000, 100, 500, 60, 0, 2, Indent), 880);
  EXPECT_EQ(SL.Count(), 0);
  P->EndDoc();
  EXPECT_TRUE(SameRuns(
      test::TPageRecorder(*P->GetMetaImage(2), P->ViewWidth(), P->ViewHeight()).Of(TShot::Text),
      {{992, 100, "こさし", {40, 40, 40}}, {932, 140, "すせ", {40, 40}}}));
}

TEST_F(Tate, NothingHappensWithoutAnOpenRecordingOrRoom) {
  TStringList SL(QStringList{U("あい")});
  // A box narrower than one column takes nothing.
  EXPECT_EQ(P->StringListOutTate(SL, Justify, 950, 1000, 100, 500, 60, 0, 2), 1000);
  EXPECT_EQ(SL.Count(), 1);
  P->EndDoc();
  EXPECT_EQ(P->StringListOutTate(SL, Justify, 500, 1000, 100, 500, 60, 0, 2), 1000);
  EXPECT_EQ(SL.Count(), 1);
  EXPECT_EQ(P->TextOutRuby(100, 100, U("東京《とうきょう》")), 100);
  EXPECT_EQ(P->TextOutRubyTate(100, 100, U("東京《とうきょう》")), 100);
}

// A text file in columns from Xr to the left margin; what does not fit is
// dropped, and a file that cannot be read raises its error.
TEST_F(Tate, TextFileFlowsToTheLeftMargin) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("letter.txt"));
  {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    for (int I = 0; I < 40; ++I) F.write(QStringLiteral("第%1段\n").arg(I).toUtf8());
  }
  P->SetLeftMargin(700);  // five columns between 1000 and 700
  EXPECT_EQ(P->TextOutFileTate(1000, 100, 500, 60, Path), 700);
  const auto Runs = Finish();
  // 第, the number upright, 段: three runs a column.
  ASSERT_EQ(Runs.size(), 15u);
  EXPECT_EQ(Runs[1].Chars, QStringLiteral("0"));
  EXPECT_EQ(Runs[13].Chars, QStringLiteral("4"));
  EXPECT_NEAR(Runs[12].Box.left(), 760 - 30 + 22.04, 0.5);
  EXPECT_THROW(P->TextOutFileTate(1000, 100, 500, 60, Dir.filePath(QStringLiteral("none.txt"))),
               EFOpenError);
}

// Random paragraphs of kana, kanji, digits, Latin letters, blanks, brackets
// and stops, flowed column after column and page after page: every
// character comes back exactly once and in order (blanks at a break aside),
// digit runs upright or not, and every run stays within its column.
TEST_F(Tate, RandomTextLosesNothing) {
  const QString Pool = U("あいうかきっゃー漢字東京「」（）。、！？…—0123456789ABCxyz 　");
  std::mt19937 Random(20270104);
  for (int Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    QStringList In;
    for (int N = int(Random() % 6); N >= 0; --N) {
      QString S;
      for (int L = int(Random() % 60); L > 0; --L) S += Pool[int(Random() % Pool.size())];
      In << S;
    }
    const TTateOptions Options = TTateOptions(Random() % 16);
    P->SetKinsokuRules(Random() % 2 ? krJapanese : krStandard);
    TStringList SL(In);
    int Pages = 0;
    while (SL.Count() > 0) {
      ASSERT_LT(Pages, 100);
      if (Pages++ > 0) P->NewPage();
      EXPECT_GE(P->StringListOutTate(SL, Justify, 640, 1000, 100, 500, 60, 0, 2, Options), 640);
    }
    P->EndDoc();
    QString Drawn;
    for (int Page = 1; Page <= P->PageCount(); ++Page)
      for (const TShot& S :
           test::TPageRecorder(*P->GetMetaImage(Page), P->ViewWidth(), P->ViewHeight())
               .Of(TShot::Text)) {
        Drawn += S.Chars;
        EXPECT_GE(S.Box.left(), 640 - 1e-3) << S.Chars.toStdString();
        EXPECT_LE(S.Box.left(), 1000 + 1e-3) << S.Chars.toStdString();
        // An upright square's cell is placed by its ink, a little above
        // the square for letters that reach below the baseline.
        const double Slack = S.Font.lfEscapement == 0 ? 10 : 1e-3;
        EXPECT_GE(S.Box.top(), 100 - Slack) << S.Chars.toStdString();
        EXPECT_LE(S.Box.top(), 500 + 1e-3) << S.Chars.toStdString();
      }
    QString Want = In.join(QString());
    Want.remove(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
    Drawn.remove(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
    EXPECT_EQ(Drawn, Want);
    P->BeginDoc();
  }
}

// ---- Ruby ------------------------------------------------------------------

struct RubyCase {
  const char* Name;
  bool Tate;
  const char* Text;
  std::vector<TFlowLine> Want;  // base and readings, each as drawn
  int WantEnd;
};

// IPAMincho at a height of -48: 48 a full-width character, the readings at
// half the height, 24 a kana. Across, from (100, 300), the readings' cell
// (24 * 2257 / 2048 = 26.45 high) right above the base's: at y 274. Down
// the column whose middle line is x 1000: the base's run at 1000 + 26.45
// (half its cell), the readings' in a column right of the base's em, its
// middle at 1000 + 24 + 12, its run at 1049.
const RubyCase RubyCases[] = {
    // Group ruby shorter than its base: 24 left over, in thirds, half a
    // third at each end (4, 8, 8, 8, 4).
    {"group_over_two_kanji",
     false,
     "明日《あした》",
     {{100, 300, "明日", {48, 48}}, {104, 274, "あした", {32, 32, 28}}},
     196},
    // One reading for each kanji, centred over it.
    {"mono_over_two_kanji",
     false,
     "漢字《かん じ》",
     {{100, 300, "漢", {48}},
      {100, 274, "かん", {24, 24}},
      {148, 300, "字", {48}},
      {160, 274, "じ", {36}}},
     196},
    // A reading 24 longer than its base reaches 12 over the kana after it
    // (at most half the excess, at most one ruby character); nothing comes
    // before it, so the other 12 spread the base: 3 before, 6 between, 3
    // after.
    {"group_reaching_over_kana",
     false,
     "｜東京《とうきょう》へ",
     {{103, 300, "東京", {54, 51}},
      {100, 274, "とうきょう", {24, 24, 24, 24, 24}},
      {208, 300, "へ", {48}}},
     256},
    // The same down a column, the reading to the right of its base.
    {"group_down_a_column",
     true,
     "｜東京《とうきょう》へ",
     {{1026, 303, "東京", {54, 51}},
      {1049, 300, "とうきょう", {24, 24, 24, 24, 24}},
      {1026, 408, "へ", {48}}},
     456},
    {"mono_down_a_column",
     true,
     "漢字《かん じ》",
     {{1026, 300, "漢", {48}},
      {1049, 300, "かん", {24, 24}},
      {1026, 348, "字", {48}},
      {1049, 360, "じ", {36}}},
     396},
    // Without a bar the base is the run of kanji before the reading; here
    // the reading reaches 12 back over the kana before it, and the base
    // spreads by the other 12.
    {"kanji_run_without_a_bar",
     false,
     "お東京《とうきょう》",
     {{100, 300, "お", {48}},
      {151, 300, "東京", {54, 51}},
      {136, 274, "とうきょう", {24, 24, 24, 24, 24}}},
     256},
    // A reading without its closing mark is text.
    {"unclosed_reading_is_text",
     false,
     "東京《とう",
     {{100, 300, "東京《とう", {48, 48, 48, 48, 48}}},
     340},
};

void PrintTo(const RubyCase& C, std::ostream* O) { *O << C.Name; }

class RubyTable : public Tate, public ::testing::WithParamInterface<RubyCase> {};

TEST_P(RubyTable, BaseAndReadingInTheirPlaces) {
  const RubyCase& C = GetParam();
  P->FontHeight(-48);
  const QString Text = U(C.Text);
  const int End = C.Tate ? P->TextOutRubyTate(1000, 300, Text) : P->TextOutRuby(100, 300, Text);
  EXPECT_EQ(End, C.WantEnd);
  const auto Runs = Finish();
  EXPECT_TRUE(SameRuns(Runs, C.Want));
  for (const TShot& S : Runs) {
    EXPECT_EQ(S.Font.lfEscapement, C.Tate ? 2700 : 0) << S.Chars.toStdString();
    const bool Reading = std::abs(S.Box.top() - 274) < 0.01 || std::abs(S.Box.left() - 1049) < 0.01;
    EXPECT_NEAR(S.EmHeight, Reading ? 24 : 48, 0.01) << S.Chars.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RubyTable, ::testing::ValuesIn(RubyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// On the rendered page the readings' ink lies in their own band: above the
// base across, right of the base's em down a column, over the base's extent
// and the 12 it reaches over the kana after it.
TEST_F(Tate, RenderedReadingsStayInTheirBand) {
  P->FontHeight(-48);
  P->TextOutRuby(100, 300, U("｜東京《とうきょう》へ"));
  P->TextOutRubyTate(1000, 600, U("｜東京《とうきょう》へ"));
  P->EndDoc();
  const QImage Page = test::RenderPage(*P->GetMetaImage(1), W, H);
  // Across: the readings from x 100 to 220 in y 274..300, the base below.
  const QRect Reading = test::InkBox(Page, 0, 250, W, 300);
  ASSERT_FALSE(Reading.isNull());
  EXPECT_GE(Reading.left(), 100);
  EXPECT_LE(Reading.right(), 220);
  EXPECT_GE(Reading.top(), 272);
  EXPECT_GT(Reading.width(), 100);  // five kana of 24
  const QRect Base = test::InkBox(Page, 0, 300, W, 400);
  EXPECT_GE(Base.left(), 100);
  EXPECT_LE(Base.right(), 256);
  EXPECT_LE(Base.bottom(), 354);
  EXPECT_TRUE(test::InkBox(Page, 0, 0, W, 270).isNull());
  // Down: the base on the middle line 1000 (976..1024), the readings in
  // 1024..1048 from y 600 to 720.
  const QRect Down = test::InkBox(Page, 1024, 550, W, 800);
  ASSERT_FALSE(Down.isNull());
  EXPECT_LE(Down.right(), 1050);
  EXPECT_GE(Down.top(), 600);
  EXPECT_LE(Down.bottom(), 720);
  EXPECT_GT(Down.height(), 100);
  const QRect Column = test::InkBox(Page, 900, 550, 1024, 800);
  EXPECT_GE(Column.left(), 975);
  EXPECT_LE(Column.bottom(), 756);
}

// The reading comes back right after its base, across and down, in the
// page's text order: pdftotext in its raw mode and mutool. (pdftotext's
// default layout mode orders text by its place on the page: it gives a
// reading across before the line of its base, and one down a column mixed
// into the base's characters.)
TEST_F(Tate, ExportedReadingFollowsItsBase) {
  VZ_REQUIRE_TOOL("pdftotext", "poppler-utils");
  VZ_REQUIRE_TOOL("mutool", "mupdf-tools");
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  P->FontHeight(-48);
  P->TextOutRuby(100, 300, U("本日は｜東京《とうきょう》へ"));
  P->NewPage();
  P->TextOutRubyTate(1000, 300, U("明日は｜大阪《おおさか》へ"));
  P->EndDoc();
  const QString Pdf = Dir.filePath(QStringLiteral("ruby.pdf"));
  ASSERT_TRUE(P->ExportPdf(Pdf));
  auto Unspaced = [](QString T) {
    T.remove(QRegularExpression(QStringLiteral("\\s")));
    return T;
  };
  const QString Want[] = {U("本日は東京とうきょうへ"), U("明日は大阪おおさかへ")};
  for (int Page : {1, 2}) {
    SCOPED_TRACE(Page);
    const QString N = QString::number(Page);
    const QString Raw = test::RunTool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-raw"), QStringLiteral("-f"), N,
                                       QStringLiteral("-l"), N, Pdf, QStringLiteral("-")});
    EXPECT_EQ(Unspaced(Raw), Want[Page - 1]) << Raw.toStdString();
    const QString Mu =
        test::RunTool(QStringLiteral("mutool"),
                      {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                       QStringLiteral("-o"), QStringLiteral("-"), Pdf, N});
    EXPECT_EQ(Unspaced(Mu), Want[Page - 1]) << Mu.toStdString();
  }
}

// A letter's date in one column: every square's ink in its own place on the
// rendered page, the digits side by side where the kanji stand one below
// the other.
TEST_F(Tate, RenderedColumnKeepsEverySquareInItsPlace) {
  TStringList SL(QStringList{U("令和8年12月25日。")});
  EXPECT_EQ(P->StringListOutTate(SL, Justify, 500, 1000, 100, 500, 60, 0, 2), 940);
  P->EndDoc();
  const QImage Page = test::RenderPage(*P->GetMetaImage(1), W, H);
  // Nothing outside the column (940..1000, the full stop's foot included).
  EXPECT_TRUE(test::InkBox(Page, 0, 0, W, 95).isNull());
  EXPECT_TRUE(test::InkBox(Page, 0, 0, 940, H).isNull());
  EXPECT_TRUE(test::InkBox(Page, 1000, 0, W, H).isNull());
  EXPECT_TRUE(test::InkBox(Page, 0, 505, W, H).isNull());
  // Square N of the column spans y 100 + 40 N .. 140 + 40 N.
  auto Square = [&](int N) { return test::InkBox(Page, 940, 100 + 40 * N, 1000, 140 + 40 * N); };
  for (int N = 0; N < 9; ++N) {
    SCOPED_TRACE(N);
    const QRect Ink = Square(N);
    ASSERT_FALSE(Ink.isNull());
    // Within the em square on the column's middle line (970).
    EXPECT_GE(Ink.left(), 949);
    EXPECT_LE(Ink.right(), 991);
  }
  // "8" alone, centred across and down its square (180..220).
  const QRect Eight = Square(2);
  EXPECT_NEAR((Eight.left() + Eight.right() + 1) / 2.0, 970, 2);
  EXPECT_NEAR((Eight.top() + Eight.bottom() + 1) / 2.0, 200, 2);
  EXPECT_GT(Eight.height(), 1.5 * Eight.width());
  // "12" and "25": two digits side by side, wider than tall, centred.
  for (int N : {4, 6}) {
    const QRect Two = Square(N);
    EXPECT_GT(Two.width(), Two.height()) << N;
    EXPECT_NEAR((Two.left() + Two.right() + 1) / 2.0, 970, 3) << N;
    EXPECT_NEAR((Two.top() + Two.bottom() + 1) / 2.0, 120 + 40 * N, 2) << N;
  }
  // The full stop in its vertical form sits at the top right of its square.
  const QRect Stop = Square(8);
  EXPECT_GT(Stop.left(), 970);
  EXPECT_LT(Stop.bottom(), 440);
}

// The exported page read back in reading order, the upright squares in
// their places among the kanji: pdftotext in its raw mode (which keeps the
// order of the page's text) and mutool. (pdftotext's default layout mode
// reads each column down but takes the columns from left to right.)
TEST_F(Tate, ExportedColumnsReadBackInReadingOrder) {
  VZ_REQUIRE_TOOL("pdftotext", "poppler-utils");
  VZ_REQUIRE_TOOL("mutool", "mupdf-tools");
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TStringList SL(QStringList{U("令和8年12月25日、西暦2026年の暮れに。"), U("3丁目12番地")});
  P->StringListOutTate(SL, Justify, 500, 1000, 100, 500, 60, 0, 2,
                       TateBit(ttTateChuYoko) | TateBit(ttTateChuYoko4));
  P->EndDoc();
  const QString Pdf = Dir.filePath(QStringLiteral("tate.pdf"));
  ASSERT_TRUE(P->ExportPdf(Pdf));
  auto Unspaced = [](QString T) {
    T.remove(QRegularExpression(QStringLiteral("\\s")));
    return T;
  };
  const QString Want = U("令和8年12月25日、西暦2026年の暮れに。3丁目12番地");
  const QString Raw = test::RunTool(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-raw"), Pdf, QStringLiteral("-")});
  EXPECT_EQ(Unspaced(Raw), Want) << Raw.toStdString();
  const QString Mu =
      test::RunTool(QStringLiteral("mutool"),
                    {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                     QStringLiteral("-o"), QStringLiteral("-"), Pdf, QStringLiteral("1")});
  EXPECT_EQ(Unspaced(Mu), Want) << Mu.toStdString();
}

}  // namespace
}  // namespace vz
