// Flowing a long Japanese text into the two columns of A4 pages with
// StringListOut (justified, kinsoku 2, 10.5 point proportional Mincho):
// characters per second, and the heap the flow holds beyond the page pictures.
//
// With every page kept in one document the heap grows by the page pictures
// alone (held_KB_per_page); with one page kept at a time the peak stays the
// same for a text ten times as long: the flow itself holds nothing that grows
// with the text. A text of one single paragraph flows as fast; its peak is
// the rest of the paragraph that the list keeps after the first column.
//
// BM_FlowTate flows the same text in vertical columns (StringListOutTate),
// BM_Ruby sets one line with two readings across and down.
//
// Runs without a printer (pages recorded against the screen, the paper from
// a stored A4 record).
#include "bench/NoPrinterMain.h"
#include "preview/vzPrev.h"
#include "preview_window/tests/StoredA4Prev.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <algorithm>

namespace {

using namespace vz;

const char* const kParagraphs[] = {
    "本日は弊社の新製品発表会にお越しいただき、誠にありがとうございます。今回ご紹介する「ＶＺ－２０"
    "００」は、"
    "従来品に比べて処理速度がおよそ二倍になり、消費電力は三割ほど少なくなりました（当社比）。",
    "お見積もりの有効期限は発行日から三十日間です。ご注文の際は、注文番号ABC-"
    "12345をお書き添えのうえ、"
    "営業部までファクスまたは電子メールでお送りください。",
    "ちょっと待って、ジェットコースターに乗りたいの？　もちろんよ——でも、少しだけね……。",
    "会議の議事録は、翌営業日の正午までに共有フォルダへ保存してください。保存先が分からない場合は、"
    "総務課の担当者（内線一二三）にお問い合わせください。",
    "",
};

// Chars characters of the paragraphs above, one string per paragraph (or all
// in one paragraph with OneParagraph).
QStringList Text(int Chars, bool OneParagraph = false) {
  QStringList L;
  int N = 0;
  for (int I = 0; N < Chars; ++I) {
    QString P = QString::fromUtf8(kParagraphs[I % std::size(kParagraphs)]);
    if (N + P.size() > Chars) P.truncate(Chars - N);
    N += int(P.size());
    L << P;
    if (P.isEmpty()) ++N;  // an empty line counts as its line break
  }
  if (OneParagraph) return {L.join(QString())};
  return L;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// One page: the left column, then the right one with what is left.
void FlowPage(TvzPrev& P, TStringList& SL) {
  P.FontName(QStringLiteral("ＭＳ Ｐ明朝"));
  P.FontSize(10.5);
  const int Top = 200, Bottom = 2770, Row = 55;
  P.StringListOut(SL, FormatBit(foJustify), 150, 1000, Top, Bottom, Row, 2);
  P.StringListOut(SL, FormatBit(foJustify), 1100, 1950, Top, Bottom, Row, 2);
}

size_t GrownSince(size_t Start) { return HeapInUse() - std::min(HeapInUse(), Start); }

// chars: the length of the text; keep_pages 1: one recorded document, 0: the
// document started again after every page, so that only one page is held;
// one_paragraph 1: the whole text as one paragraph.
void BM_Flow(benchmark::State& State) {
  const QStringList Source = Text(int(State.range(0)), State.range(2) != 0);
  const bool Keep = State.range(1) != 0;
  int Pages = 0;
  size_t Peak = 0, Held = 0;
  for (auto _ : State) {
    test::TStoredA4Prev P(nullptr);
    P.UseStoredA4();
    TStringList SL(Source);
    const size_t Start = HeapInUse();
    Pages = 0;
    P.BeginDoc();
    while (SL.Count() > 0) {
      if (Pages > 0 && Keep) P.NewPage();
      if (Pages > 0 && !Keep) {
        P.EndDoc();
        P.BeginDoc();  // drops the page before
      }
      FlowPage(P, SL);
      ++Pages;
      Peak = std::max(Peak, GrownSince(Start));
    }
    P.EndDoc();
    Held = GrownSince(Start);
  }
  State.counters["chars_per_s"] =
      benchmark::Counter(double(State.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["pages"] = Pages;
  State.counters["peak_heap_KB"] = double(Peak) / 1024;
  State.counters["held_KB_per_page"] = double(Held) / 1024 / std::max(1, Keep ? Pages : 1);
}
BENCHMARK(BM_Flow)
    ->ArgsProduct({{10000, 100000}, {1, 0}, {0, 1}})
    ->ArgNames({"chars", "keep_pages", "one_paragraph"})
    ->Unit(benchmark::kMillisecond);

// Lines: that many short paragraphs (a line of a list or a log each), flowed
// page after page: the time per line stays the same for ten times as many.
void BM_FlowShortLines(benchmark::State& State) {
  QStringList Source;
  for (int I = 0; I < State.range(0); ++I)
    Source << QStringLiteral("%1行目：入金を確認しました。").arg(I);
  for (auto _ : State) {
    test::TStoredA4Prev P(nullptr);
    P.UseStoredA4();
    TStringList SL(Source);
    P.BeginDoc();
    while (SL.Count() > 0) {
      P.EndDoc();
      P.BeginDoc();
      FlowPage(P, SL);
    }
    P.EndDoc();
  }
  State.counters["lines_per_s"] =
      benchmark::Counter(double(State.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FlowShortLines)
    ->ArgName("lines")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The same text in vertical writing: columns from the right every 5.5 mm
// down the page, justified, kinsoku 2, short digit runs upright; and a
// line with two readings across, set again and again.
void BM_FlowTate(benchmark::State& State) {
  const QStringList Source = Text(int(State.range(0)));
  int Pages = 0;
  for (auto _ : State) {
    test::TStoredA4Prev P(nullptr);
    P.UseStoredA4();
    TStringList SL(Source);
    Pages = 0;
    P.BeginDoc();
    while (SL.Count() > 0) {
      P.EndDoc();
      P.BeginDoc();
      P.FontName(QStringLiteral("ＭＳ Ｐ明朝"));
      P.FontSize(10.5);
      P.StringListOutTate(SL, FormatBit(foJustify), 150, 1950, 200, 2770, 55, 0, 2);
      ++Pages;
    }
    P.EndDoc();
  }
  State.counters["chars_per_s"] =
      benchmark::Counter(double(State.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["pages"] = Pages;
}
BENCHMARK(BM_FlowTate)->ArgName("chars")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Ruby(benchmark::State& State) {
  test::TStoredA4Prev P(nullptr);
  P.UseStoredA4();
  P.BeginDoc();
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  P.FontSize(10.5);
  const QString Line =
      QStringLiteral("本日は｜東京《とうきょう》から｜大阪《おおさか》へ向かいます。");
  int N = 0;
  for (auto _ : State) {
    if (++N % 40 == 0) {
      P.EndDoc();
      P.BeginDoc();
    }
    benchmark::DoNotOptimize(State.range(0) ? P.TextOutRubyTate(1000, 200, Line)
                                            : P.TextOutRuby(150, 200 + 60 * (N % 40), Line));
  }
  P.EndDoc();
  State.counters["lines_per_s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Ruby)->ArgName("down")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }
