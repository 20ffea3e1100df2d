// Flowed text: paragraphs broken into lines with FitLine and the kinsoku
// steps, drawn with an advance per character and read back from the recorded
// page. The expected lines are worked out by hand from the fonts' advance
// widths (see FlowFixture.h).
#include "FlowFixture.h"
#include "PrevTestUtil.h"
#include "core/Encoding.h"
#include "core/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace vz {
namespace {

using test::DrawnLines;
using test::Paragraphs;
using test::SameLines;
using test::TFlowLine;
using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;
using test::U;

constexpr int W = 2100, H = 2970;
const TFormatOptions Justify = FormatBit(foJustify), Even = FormatBit(foEven),
                     Right = FormatBit(foRight), Center = FormatBit(foCenter),
                     Kerning = FormatBit(foKerning);

class TFlowPrev : public TTestPrev {
public:
  using TCustomvzPrev::KinsokuHang;
  using TCustomvzPrev::KinsokuPushOut;
  using TTestPrev::TTestPrev;
};

class Flow : public ::testing::Test {
protected:
  void SetUp() override {
    P = std::make_unique<TFlowPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
    P->BeginDoc();
    Font(QStringLiteral("IPAMincho"), -40);
  }
  void Font(const QString& Face, int Height) {
    P->FontName(Face);
    P->FontHeight(Height);
  }
  std::vector<TShot> Finish() {
    P->EndDoc();
    return DrawnLines(*P);
  }
  std::unique_ptr<TFlowPrev> P;
};

struct FlowCase {
  const char* Name;
  std::vector<const char*> Paragraphs;
  TFormatOptions Options;
  int Xl, Xr, Yt, Yb, RowH, KinsokuCnt;
  int FontHeight;  // IPAMincho
  std::vector<TFlowLine> Want;
  int WantY;
  std::vector<const char*> WantRest;
};

using test::kOrder;
using test::kReport;
using test::kTalk;
using test::kWeather;

// Full-width characters are 40 units wide at a height of -40, half-width ones
// 20; the column 100..500 holds ten full-width characters exactly.
const FlowCase FlowCases[] = {
    {"empty_list", {}, Justify, 100, 500, 300, 2000, 50, 2, -40, {}, 300, {}},
    {"three_empty_strings", {"", "", ""}, Justify, 100, 500, 300, 2000, 50, 2, -40, {}, 450, {}},
    // 「 would end line 1: it moves to line 2, whose eight gaps take its 40
    // units; 。 would begin line 4: line 3 takes it, its nine gaps giving up
    // 40 units (four of them 5, five 4).
    {"bracket_pushed_out_and_full_stop_hung",
     {kWeather},
     Justify,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "今日は晴れ、明日は", {45, 45, 45, 45, 45, 45, 45, 45, 40}},
      {100, 50, "「雨」の予報です。傘", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "を持っていきましょう。", {35, 35, 35, 35, 36, 36, 36, 36, 36, 40, 0}}},
     150,
     {}},
    // （「 both move, in their order; 80 units over seven gaps: 11 each and
    // one more for the first three.
    {"two_opening_brackets_in_order",
     {kReport},
     Justify,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "詳細は別添の資料", {52, 52, 52, 51, 51, 51, 51, 40}},
      {100, 50, "（「売上報告」）をご", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "覧ください。", {40, 40, 40, 40, 40, 40}}},
     150,
     {}},
    {"kinsoku_off",
     {kWeather},
     Justify,
     100,
     500,
     0,
     2000,
     50,
     0,
     -40,
     {{100, 0, "今日は晴れ、明日は「", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 50, "雨」の予報です。傘を", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "持っていきましょう。", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}}},
     150,
     {}},
    // Line 1 leaves 20 units to its four break opportunities (before 文, 番,
    // 号 and の; none inside ABC-12345); the last line keeps its widths.
    {"justify_leaves_last_line",
     {kOrder},
     Justify,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "注文番号ABC-12345の", {45, 45, 45, 40, 20, 20, 20, 20, 20, 20, 20, 20, 25, 40}},
      {100, 50, "商品は、三日以内に発", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "送いたします。お問い", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 150, "合わせは営業部までご", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 200, "連絡ください。", {40, 40, 40, 40, 40, 40, 40}}},
     250,
     {}},
    // 20 units over the thirteen gaps of line 1, rounded where each character
    // lands; the last line's 120 units over its six gaps.
    {"even_stretches_last_line",
     {kOrder},
     Even,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "注文番号ABC-12345の", {42, 41, 42, 41, 22, 21, 22, 21, 22, 21, 22, 21, 22, 40}},
      {100, 50, "商品は、三日以内に発", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "送いたします。お問い", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 150, "合わせは営業部までご", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 200, "連絡ください。", {60, 60, 60, 60, 60, 60, 40}}},
     250,
     {}},
    {"latin_word_longer_than_column",
     {"ABCDEFGHIJKLMNOPQRSTUVWXY"},
     0,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "ABCDEFGHIJKLMNOPQRST", std::vector<int>(20, 20)},
      {100, 50, "UVWXY", {20, 20, 20, 20, 20}}},
     100,
     {}},
    // A column of 30 units: each character alone; 。 still hangs after 字.
    {"character_wider_than_column",
     {"漢字。"},
     Justify,
     100,
     130,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "漢", {40}}, {100, 50, "字。", {40, 0}}},
     100,
     {}},
    // A column of ten half-width characters: blanks at a break are neither
    // drawn nor carried over, and trailing blanks hang instead of breaking.
    {"blanks_at_a_break",
     {"HELLO WORLD FOO", "ABCDEFGHIJ   K", "ABCDEFGHIJ   ", "あいうえおかきくけこ　　さ"},
     0,
     100,
     300,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "HELLO", {20, 20, 20, 20, 20}},
      {100, 50, "WORLD FOO", std::vector<int>(9, 20)},
      {100, 100, "ABCDEFGHIJ", std::vector<int>(10, 20)},
      {100, 150, "K", {20}},
      {100, 200, "ABCDEFGHIJ   ", std::vector<int>(13, 20)},
      {100, 250, "あいうえお", {40, 40, 40, 40, 40}},
      {100, 300, "かきくけこ", {40, 40, 40, 40, 40}},
      {100, 350, "さ", {40}}},
     400,
     {}},
    // Rows at 0, 50, 100 and 150: the second paragraph is cut after its first
    // line and stays, with the third, in the list.
    {"column_fills_mid_paragraph",
     {kWeather, kOrder, "次の段落です。"},
     Justify,
     100,
     500,
     0,
     150,
     50,
     2,
     -40,
     {{100, 0, "今日は晴れ、明日は", {45, 45, 45, 45, 45, 45, 45, 45, 40}},
      {100, 50, "「雨」の予報です。傘", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 100, "を持っていきましょう。", {35, 35, 35, 35, 36, 36, 36, 36, 36, 40, 0}},
      {100, 150, "注文番号ABC-12345の", {45, 45, 45, 40, 20, 20, 20, 20, 20, 20, 20, 20, 25, 40}}},
     200,
     {"商品は、三日以内に発送いたします。お問い合わせは営業部までご連絡ください。",
      "次の段落です。"}},
    {"eleven_rows",
     {"注文番号ABC-"
      "12345の商品は、三日以内に発送いたします。お問い合わせは営業部までご連絡ください。"
      "注文番号ABC-"
      "12345の商品は、三日以内に発送いたします。お問い合わせは営業部までご連絡ください。"
      "注文番号ABC-"
      "12345の商品は、三日以内に発送いたします。お問い合わせは営業部までご連絡ください。"},
     Justify,
     100,
     500,
     0,
     100,
     10,
     2,
     -40,
     {{100, 0, "注文番号ABC-12345の", {45, 45, 45, 40, 20, 20, 20, 20, 20, 20, 20, 20, 25, 40}},
      {100, 10, "商品は、三日以内に発", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 20, "送いたします。お問い", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 30, "合わせは営業部までご", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 40, "連絡ください。注文番", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100,
       50,
       "号ABC-12345の商品は、",
       {36, 17, 17, 17, 17, 17, 17, 17, 17, 22, 42, 42, 42, 40, 0}},
      {100, 60, "三日以内に発送いたし", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 70, "ます。お問い合わせは", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 80, "営業部までご連絡くだ", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {100, 90, "さい。注文番号", {60, 60, 60, 60, 60, 60, 40}},
      {100, 100, "ABC-12345の商品は、", {20, 20, 20, 20, 20, 20, 20, 20, 24, 44, 44, 44, 44, 40}}},
     110,
     {"三日以内に発送いたします。お問い合わせは営業部までご連絡ください。"}},
    // A column of 207: 7 units left over.
    {"center_seven_left_over",
     {"あいうえお"},
     Center,
     100,
     307,
     0,
     2000,
     50,
     2,
     -40,
     {{103, 0, "あいうえお", {40, 40, 40, 40, 40}}},
     50,
     {}},
    {"right_seven_left_over",
     {"あいうえお"},
     Right,
     100,
     307,
     0,
     2000,
     50,
     2,
     -40,
     {{107, 0, "あいうえお", {40, 40, 40, 40, 40}}},
     50,
     {}},
    {"center_and_right_take_half",
     {"あいうえお"},
     Center | Right,
     100,
     307,
     0,
     2000,
     50,
     2,
     -40,
     {{103, 0, "あいうえお", {40, 40, 40, 40, 40}}},
     50,
     {}},
    // Half-width characters at a height of -37 are 18.5 units: the positions
    // 18.5, 37, 55.5, 74 round to 18, 37, 56, 74 (a half to the even one).
    {"advances_round_half_to_even",
     {"AAAA"},
     0,
     100,
     500,
     0,
     2000,
     50,
     2,
     -37,
     {{100, 0, "AAAA", {18, 19, 19, 18}}},
     50,
     {}},
    // 19.5 and 20.5 units left over both shift by 20, 21.5 by 22.
    {"right_offset_half_to_even_38",
     {"A"},
     Right,
     100,
     138,
     0,
     2000,
     50,
     2,
     -37,
     {{120, 0, "A", {18}}},
     50,
     {}},
    {"right_offset_half_to_even_39",
     {"A"},
     Right,
     100,
     139,
     0,
     2000,
     50,
     2,
     -37,
     {{120, 0, "A", {18}}},
     50,
     {}},
    {"right_offset_half_to_even_40",
     {"A"},
     Right,
     100,
     140,
     0,
     2000,
     50,
     2,
     -37,
     {{122, 0, "A", {18}}},
     50,
     {}},
    // A line of nothing but opening brackets is drawn as it is instead of
    // coming back on every row.
    {"opening_brackets_only_line",
     {"「「あ"},
     Justify,
     100,
     180,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "「「", {40, 40}}, {100, 50, "あ", {40}}},
     100,
     {}},
    {"more_opening_brackets_than_kinsoku",
     {"「「「あ"},
     Justify,
     100,
     220,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "「", {40}}, {100, 50, "「「あ", {40, 40, 40}}},
     100,
     {}},
    // Blanks after a bracket that moves to the next line are dropped as at
    // any break.
    {"blank_after_a_pushed_bracket",
     {"あいうえおかきくけ「　さ"},
     Justify,
     100,
     500,
     0,
     2000,
     50,
     2,
     -40,
     {{100, 0, "あいうえおかきくけ", {45, 45, 45, 45, 45, 45, 45, 45, 40}},
      {100, 50, "「さ", {40, 40}}},
     100,
     {}},
    // A cell height of 44 holds an em of 44 * 2048 / 2257 = 39.93 units
    // (IPAMincho's cell is 1802 + 455 units): ten characters fit the column,
    // at the positions 39.93 j rounded.
    {"cell_height_measures_at_its_em",
     {"あいうえおかきくけこさ"},
     0,
     100,
     500,
     0,
     2000,
     50,
     2,
     44,
     {{100, 0, "あいうえおかきくけこ", {40, 40, 40, 40, 40, 40, 39, 40, 40, 40}},
      {100, 50, "さ", {40}}},
     100,
     {}},
    // The column may be given right to left: its width is what counts, and
    // the lines still start at Xl.
    {"column_given_right_to_left",
     {"あいうえおかきくけこさ"},
     Justify,
     500,
     100,
     0,
     2000,
     50,
     2,
     -40,
     {{500, 0, "あいうえおかきくけこ", std::vector<int>(10, 40)}, {500, 50, "さ", {40}}},
     100,
     {}},
};

void PrintTo(const FlowCase& C, std::ostream* O) { *O << C.Name; }

class FlowTable : public Flow, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTable, LinesAdvancesAndWhatIsLeft) {
  const FlowCase& C = GetParam();
  P->FontHeight(C.FontHeight);
  QStringList In;
  for (const char* S : C.Paragraphs) In << U(S);
  TStringList SL(In);
  EXPECT_EQ(P->StringListOut(SL, C.Options, C.Xl, C.Xr, C.Yt, C.Yb, C.RowH, C.KinsokuCnt), C.WantY);
  QStringList Rest;
  for (const char* S : C.WantRest) Rest << U(S);
  EXPECT_EQ(SL.ToStringList(), Rest);
  EXPECT_TRUE(SameLines(Finish(), C.Want));
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowTable, ::testing::ValuesIn(FlowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(Flow, LinesAreDrawnWithTheCanvasFontOnATransparentBackground) {
  // An opaque background in yellow would show around the characters.
  P->Canvas()->SetBkColor(clYellow);
  P->Canvas()->SetBkMode(OPAQUE);
  P->FontColor(clRed);
  TStringList SL(Paragraphs({kWeather}));
  P->StringListOut(SL, Justify, 100, 500, 0, 2000, 50, 2);
  EXPECT_EQ(P->Canvas()->GetBkMode(), TRANSPARENT);
  const auto Lines = Finish();
  ASSERT_EQ(Lines.size(), 3u);
  for (const TShot& S : Lines) {
    EXPECT_EQ(S.Font.FaceName(), QStringLiteral("IPAMincho"));
    EXPECT_NEAR(S.EmHeight, 40, 1e-3);
  }
  const QImage Page = test::RenderPage(*P->GetMetaImage(1), W, H);
  bool Red = false, Yellow = false;
  for (int Y = 0; Y < 150; ++Y)
    for (int X = 100; X < 500; ++X) {
      const TColor C = test::Px(Page, X, Y);
      Red = Red || C == clRed;
      Yellow = Yellow || C == clYellow;
    }
  EXPECT_TRUE(Red);
  EXPECT_FALSE(Yellow);
}

TEST_F(Flow, NothingHappensWithoutAnOpenRecording) {
  P->EndDoc();
  TStringList SL(Paragraphs({kWeather, ""}));
  EXPECT_EQ(P->StringListOut(SL, Justify, 100, 500, 70, 2000, 50, 2), 70);
  EXPECT_EQ(SL.Count(), 2);
}

// ---- The two rule sets ------------------------------------------------------------

TEST_F(Flow, JapaneseRulesKeepSmallKanaAndDashesFromTheLineStart) {
  EXPECT_EQ(P->KinsokuRules(), krStandard);
  const std::vector<TFlowLine> Standard = {
      {100, 0, "ちょっと待って、ジェ", std::vector<int>(10, 40)},
      {100, 50, "ットコースターに乗り", std::vector<int>(10, 40)},
      {100, 100, "たいの？　もちろんよ", std::vector<int>(10, 40)},
      {100, 150, "——でも、少しだけね", std::vector<int>(10, 40)},
      {100, 200, "……。", {40, 40, 40}}};
  // ッ hangs at the end of line 1; the dash pair is not split: one dash moves
  // to line 4 and line 3 takes its 40 units over eight gaps.
  const std::vector<TFlowLine> Japanese = {
      {100, 250, "ちょっと待って、ジェッ", {35, 35, 35, 35, 36, 36, 36, 36, 36, 40, 0}},
      {100, 300, "トコースターに乗りた", std::vector<int>(10, 40)},
      {100, 350, "いの？　もちろんよ", {45, 45, 45, 45, 45, 45, 45, 45, 40}},
      {100, 400, "——でも、少しだけね", std::vector<int>(10, 40)},
      {100, 450, "……。", {40, 40, 40}}};
  TStringList SL(Paragraphs({kTalk}));
  EXPECT_EQ(P->StringListOut(SL, Justify, 100, 500, 0, 2000, 50, 2), 250);
  P->SetKinsokuRules(krJapanese);
  SL.Add(U(kTalk));
  EXPECT_EQ(P->StringListOut(SL, Justify, 100, 500, 250, 2000, 50, 2), 500);
  std::vector<TFlowLine> Both = Standard;
  Both.insert(Both.end(), Japanese.begin(), Japanese.end());
  EXPECT_TRUE(SameLines(Finish(), Both));
}

struct RuleCase {
  const char* Name;
  const char* Text;  // the line's characters, then '|', then the next line's
  int KinsokuCnt;
  const char* StandardLine;  // what each rule set draws on the line
  const char* JapaneseLine;
};

// Kinsoku steps alone on a ten-character line (KinsokuPushOut on the line's
// characters, KinsokuHang on what follows).
const RuleCase RuleCases[] = {
    {"closing_double_bracket", "あいうえおかきくけこ|』です", 2, "あいうえおかきくけこ",
     "あいうえおかきくけこ』"},
    {"opening_double_bracket", "あいうえおかきくけ『|本』", 2, "あいうえおかきくけ『",
     "あいうえおかきくけ"},
    {"lenticular_brackets", "あいうえおかきく【〔|注〕】", 2, "あいうえおかきく【〔",
     "あいうえおかきく"},
    {"prolonged_sound_mark", "あいうえおかきくけコ|ーヒー", 2, "あいうえおかきくけコ",
     "あいうえおかきくけコー"},
    {"middle_dot", "あいうえおかきくけこ|・さ", 2, "あいうえおかきくけこ",
     "あいうえおかきくけこ・"},
    {"question_and_exclamation", "あいうえおかきくけこ|？！さ", 2, "あいうえおかきくけこ",
     "あいうえおかきくけこ？！"},
    {"double_marks", "あいうえおかきくけこ|‼⁇さ", 2, "あいうえおかきくけこ",
     "あいうえおかきくけこ‼⁇"},
    {"half_width_stop_comma", "ｱｲｳｴｵｶｷｸｹｺ|｡､ｻ", 2, "ｱｲｳｴｵｶｷｸｹｺ", "ｱｲｳｴｵｶｷｸｹｺ｡､"},
    {"half_width_closing_bracket", "ｱｲｳｴｵｶｷｸｹｺ|｣ｻ", 2, "ｱｲｳｴｵｶｷｸｹｺ｣", "ｱｲｳｴｵｶｷｸｹｺ｣"},
    {"half_width_voiced_marks", "ｱｲｳｴｵｶｷｸｹｶ|ﾞﾟ", 2, "ｱｲｳｴｵｶｷｸｹｶ", "ｱｲｳｴｵｶｷｸｹｶﾞﾟ"},
    {"small_kana_at_most_kinsoku", "あいうえおかきくけこ|ぁぃぅ", 2, "あいうえおかきくけこ",
     "あいうえおかきくけこぁぃ"},
    {"leaders_kept_together", "あいうえおかきくけ…|…。", 2, "あいうえおかきくけ…",
     "あいうえおかきくけ"},
    {"dashes_with_a_bracket", "あいうえおかきく「—|—", 2, "あいうえおかきく「—",
     "あいうえおかきく"},
    {"kinsoku_off_both", "あいうえおかきくけ『|ーさ", 0, "あいうえおかきくけ『",
     "あいうえおかきくけ『"},
    {"never_the_whole_line", "『【|本", 2, "『【", "『【"},
};

void PrintTo(const RuleCase& C, std::ostream* O) { *O << C.Name; }

class RuleTable : public Flow, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleTable, PushOutThenHang) {
  const RuleCase& C = GetParam();
  const QString All = U(C.Text);
  const int Cut = int(All.indexOf(u'|'));
  const QString S = All.left(Cut) + All.mid(Cut + 1);
  for (TKinsokuRules Rules : {krStandard, krJapanese}) {
    P->SetKinsokuRules(Rules);
    int Count = Cut;
    QString Moved, Hung;
    P->KinsokuPushOut(S, Count, Moved, C.KinsokuCnt);
    if (Moved.isEmpty()) P->KinsokuHang(S.mid(Cut), Count, Hung, C.KinsokuCnt);
    EXPECT_EQ(S.left(Count - int(Hung.size())) + Hung,
              U(Rules == krStandard ? C.StandardLine : C.JapaneseLine))
        << (Rules == krStandard ? "standard" : "Japanese");
    EXPECT_EQ(S.left(Count - int(Hung.size())) + Moved, All.left(Cut))
        << "moved keeps the text order";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleTable, ::testing::ValuesIn(RuleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- FitLine alone ---------------------------------------------------------------------

TEST(FitLine, OptionBitsAndCharacterClasses) {
  EXPECT_EQ(FormatBit(foJustify), 1);
  EXPECT_EQ(FormatBit(foEven), 2);
  EXPECT_EQ(FormatBit(foRight), 4);
  EXPECT_EQ(FormatBit(foCenter), 8);
  EXPECT_EQ(FormatBit(foKerning), 16);
  const std::pair<char16_t, std::pair<bool, bool>> Cases[] = {
      {u' ', {true, true}},     {0x3000, {true, true}},  {u'A', {false, false}},
      {0x00FF, {false, false}}, {0x0100, {false, true}}, {u'あ', {false, true}},
      {u'\t', {false, false}},  {0x00A0, {false, false}}};
  for (auto [C, Want] : Cases) {
    EXPECT_EQ(IsSpaceChar(QChar(C)), Want.first) << int(C);
    EXPECT_EQ(IsBreakChar(QChar(C)), Want.second) << int(C);
  }
}

struct KernCase {
  const char* Text;
  TFormatOptions Options;
  int Width;
  std::vector<int> Dx;
  const char* Rest;
};

// Liberation Serif (2048 units to the em) at a height of -40: A and V are
// 1479 units, T 1251, the full stop and the space 512; its kerning table
// gives A-V and V-A -264, T-. -152, and also A-space -113 and space-Y -76,
// which lie outside U+0021..U+007F and are not applied.
const KernCase KernCases[] = {
    {"AVAV", Kerning, 1000, {24, 23, 24, 29}, ""},
    {"AVAV", 0, 1000, {29, 29, 29, 29}, ""},
    {"T.", Kerning, 1000, {21, 10}, ""},
    {"T.", 0, 1000, {24, 10}, ""},
    {"A Y", Kerning, 1000, {29, 10, 29}, ""},
    // Six letters take 147.5 units kerned and 173.3 plain: a column of 150
    // holds them all only with kerning.
    {"AVAVAV", Kerning, 150, {24, 23, 24, 24, 24, 29}, ""},
    {"AVAVAV", 0, 150, {29, 29, 29, 29, 28}, "V"},
};

TEST(FitLine, KerningFromTheFontsOwnTable) {
  TFont F;
  F.SetName(QStringLiteral("Liberation Serif"));
  F.SetHeight(-40);
  for (const KernCase& C : KernCases) {
    TDXArray Dx;
    int Offset = -1;
    QString Rest;
    const int N = FitLine(U(C.Text), F, C.Width, C.Options, Dx, Offset, Rest);
    EXPECT_EQ(N, int(C.Dx.size())) << C.Text;
    EXPECT_EQ(std::vector<int>(Dx.begin(), Dx.end()), C.Dx) << C.Text << " " << int(C.Options);
    EXPECT_EQ(Offset, 0);
    EXPECT_EQ(Rest, U(C.Rest)) << C.Text;
  }
}

TEST(FitLine, ASurrogatePairIsNeverSplit) {
  TFont F;
  F.SetName(QStringLiteral("IPAMincho"));
  F.SetHeight(-40);
  const QString Yoshi = QString::fromUcs4(U"\U00020BB7");
  ASSERT_EQ(Yoshi.size(), 2);
  TDXArray Dx;
  int Offset = 0;
  QString Rest;
  // Narrower than one character: the pair alone, whole.
  EXPECT_EQ(FitLine(Yoshi + Yoshi, F, 10, FormatBit(foJustify), Dx, Offset, Rest), 2);
  EXPECT_EQ(Dx.size(), 2u);
  EXPECT_EQ(Dx[1], 0);
  EXPECT_EQ(Rest, Yoshi);
  // The line may break after the pair but never between its halves.
  const QString S = QStringLiteral("あ") + Yoshi + QStringLiteral("い");
  for (int Width = 1; Width <= 200; ++Width) {
    const int N = FitLine(S, F, Width, FormatBit(foEven), Dx, Offset, Rest);
    ASSERT_NE(N, 2) << Width;
    ASSERT_FALSE(Rest.startsWith(Yoshi.back())) << Width;
  }
}

// ---- Text files ---------------------------------------------------------------------------

class FlowFile : public Flow {
protected:
  QString Write(const QString& Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
  }
  QTemporaryDir Dir;
};

TEST_F(FlowFile, UnicodeAndCodePage932FilesFlowAlike) {
  const QString Text =
      U(kReport) + QStringLiteral("\r\n\r\n") + U(kWeather) + QStringLiteral("\r\n");
  const std::pair<const char*, TTextEncoding> Files[] = {{"utf8.txt", TTextEncoding::UTF8},
                                                         {"bom.txt", TTextEncoding::UTF8BOM},
                                                         {"utf16.txt", TTextEncoding::UTF16LE},
                                                         {"sjis.txt", TTextEncoding::CP932}};
  int Yt = 0;
  for (const auto& [Name, Encoding] : Files) {
    // Two paragraphs of three lines and an empty line between.
    EXPECT_EQ(P->TextOutFile(Yt, 100, 500, 50,
                             Write(QString::fromUtf8(Name), EncodeText(Text, Encoding))),
              Yt + 7 * 50)
        << Name;
    Yt += 7 * 50;
  }
  const auto Lines = Finish();
  ASSERT_EQ(Lines.size(), 4u * 6);
  for (size_t I = 0; I < Lines.size(); ++I) {
    EXPECT_EQ(Lines[I].Chars, Lines[I % 6].Chars) << I;
    EXPECT_EQ(Lines[I].Advances, Lines[I % 6].Advances) << I;
  }
  EXPECT_EQ(Lines[0].Chars, QStringLiteral("詳細は別添の資料"));
  EXPECT_EQ(Lines[5].Chars, QStringLiteral("を持っていきましょう。"));
}

TEST_F(FlowFile, StopsAtTheBottomMarginAndDropsTheRest) {
  P->SetBottomMargin(470);  // rows down to y 2500
  QByteArray Many;
  for (int I = 0; I < 100; ++I) Many += QByteArray::number(I) + "\n";
  EXPECT_EQ(P->TextOutFile(2000, 100, 500, 50, Write(QStringLiteral("lines.txt"), Many)), 2550);
  const auto Lines = Finish();
  ASSERT_EQ(Lines.size(), 11u);
  EXPECT_EQ(Lines.back().Chars, QStringLiteral("10"));
  EXPECT_NEAR(Lines.back().Box.top(), 2500, 1e-3);
}

TEST_F(FlowFile, EmptyAndUnreadableFiles) {
  EXPECT_EQ(P->TextOutFile(300, 100, 500, 50, Write(QStringLiteral("empty.txt"), QByteArray())),
            300);
  const QString Missing = Dir.filePath(QStringLiteral("存在しない.txt"));
  try {
    P->TextOutFile(300, 100, 500, 50, Missing);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& E) {
    EXPECT_TRUE(E.Message().contains(Missing)) << E.Message().toStdString();
  }
  try {
    P->TextOutFile(300, 100, 500, 50, Dir.path());
    ADD_FAILURE() << "no error for a directory";
  } catch (const EFOpenError& E) {
    EXPECT_TRUE(E.Message().contains(Dir.path())) << E.Message().toStdString();
  }
  EXPECT_TRUE(Finish().empty());
}

// Files of random bytes, some behind a byte-order mark: whatever they decode
// to flows down to the bottom margin and no further.
TEST_F(FlowFile, AnyBytesFlowWithinThePage) {
  std::mt19937 Rng(7);
  const QByteArray Marks[] = {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"),
                              QByteArray("\xFE\xFF")};
  const int Bottom = P->PaperHeight() - P->BottomMargin();
  for (int I = 0; I < 120; ++I) {
    QByteArray Bytes = Marks[Rng() % 4];
    for (int N = int(Rng() % 3000); N > 0; --N) Bytes += char(Rng() % 8 == 0 ? '\n' : Rng());
    const int Yt = int(Rng() % 2000);
    const int Y = P->TextOutFile(Yt, 100, 100 + int(Rng() % 900), 1 + int(Rng() % 60),
                                 Write(QStringLiteral("random%1.txt").arg(I), Bytes));
    EXPECT_GE(Y, Yt);
    EXPECT_LE(Y, std::max(Yt, Bottom + 60)) << I;
  }
  for (const TShot& S : Finish()) ASSERT_EQ(S.Advances.size(), size_t(S.Chars.size()));
}

// ---- Any text --------------------------------------------------------------------------------

// Random paragraphs of brackets, stops, spaces, dashes, Latin, kana, lone and
// paired surrogates and control characters, in random columns, flowed page
// after page until the list is used up: every character arrives in order
// (only blanks at breaks go), no surrogate pair is split, and each page makes
// progress.
TEST(FlowAnyText, EveryCharacterArrivesOnceInOrder) {
  const QString Pair = QString::fromUcs4(U"\U00020BB7");
  QStringList Alphabet = QStringLiteral("あ漢「」。、（）［］ABCxyz-.,( )　—…ッーｰ？！ﾞ『』\t")
                             .split(QString(), Qt::SkipEmptyParts);
  Alphabet << Pair << QString(QChar(0xD842)) << QString(QChar(0xDC00)) << QString(QChar(0x0001));
  std::mt19937 Rng(20240601);
  auto Pick = [&](int N) { return int(Rng() % unsigned(N)); };
  auto NoBlanks = [](QString S) {
    S.remove(u' ');
    S.remove(QChar(0x3000));
    return S;
  };
  for (int Round = 0; Round < 60; ++Round) {
    TTestPrev P(nullptr);
    P.UseStoredPaper(W, H, 43, 43, 2058, 2928);
    P.BeginDoc();
    P.FontName(Pick(2) ? QStringLiteral("IPAPMincho") : QStringLiteral("Liberation Serif"));
    P.FontHeight(-(10 + Pick(60)));
    P.SetKinsokuRules(Pick(2) ? krJapanese : krStandard);
    QStringList In;
    for (int I = Pick(6); I >= 0; --I) {
      QString S;
      for (int J = Pick(80); J > 0; --J) S += Alphabet[Pick(int(Alphabet.size()))];
      // A lone high surrogate ends no paragraph, so that a line ending in
      // one before a line starting with a low one can only be a split pair.
      if (!S.isEmpty() && S.back().isHighSurrogate()) S += u'x';
      In << S;
    }
    TStringList SL(In);
    const TFormatOptions Options = TFormatOptions(Pick(32));
    const int Xl = Pick(300), Xr = Xl + Pick(500) - 50, RowH = 1 + Pick(80), K = Pick(4);
    int Pages = 0;
    while (SL.Count() > 0 && Pages < 500) {
      const int Before = int(SL.Text().size());
      P.StringListOut(SL, Options, Xl, Xr, 100, 100 + Pick(400), RowH, K);
      ASSERT_LT(int(SL.Text().size()), Before) << "round " << Round;
      P.NewPage();
      ++Pages;
    }
    P.EndDoc();
    QString Drawn;
    QChar Last;
    for (int Page = 1; Page <= P.PageCount(); ++Page) {
      for (const TShot& S : TPageRecorder(*P.GetMetaImage(Page), W, H).Of(TShot::Text)) {
        ASSERT_FALSE(Last.isHighSurrogate() && S.Chars.front().isLowSurrogate())
            << "round " << Round;
        ASSERT_EQ(S.Advances.size(), size_t(S.Chars.size()));
        Drawn += S.Chars;
        Last = S.Chars.back();
      }
    }
    EXPECT_EQ(NoBlanks(Drawn), NoBlanks(In.join(QString()))) << "round " << Round;
  }
}

// ---- Device independence -------------------------------------------------------------------

// Recorded for the screen (no printer here: the page picture has the
// screen's 96 dpi), the lines are exactly those worked out from the font.
TEST_F(Flow, SameBreaksAndAdvancesOnTheScreen) {
  EXPECT_LT(P->PixelWidth(), 800);  // 2100 tenths of a millimetre at 96 dpi
  Font(QStringLiteral("IPAPMincho"), -37);
  TStringList SL(Paragraphs({kWeather, kReport, kOrder, kTalk}));
  EXPECT_EQ(P->StringListOut(SL, Justify, test::kDeviceXl, test::kDeviceXr, test::kDeviceYt,
                             test::kDeviceYb, test::kDeviceRowH, 2),
            test::kDeviceFlowBottom);
  EXPECT_TRUE(SameLines(Finish(), test::DeviceFlow()));
}

}  // namespace
}  // namespace vz
