// A 1,000-page recorded document, one ruled page per page: the time to
// record it, the bytes its page pictures hold, and the time to compose one
// page for the screen and replay it into a window-sized image.
//
// Runs without a printer (the pages are recorded against the screen, the
// paper comes from a stored A4 record), so the figures do not depend on the
// machine's print system.
#include "preview/vzPrev.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace vz;

class TBenchPrev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  void UseA4() {
    TvzPaperGeometry G;
    G.PaperWidth = 2100;
    G.PaperHeight = 2970;
    G.LeftOffset = G.TopOffset = 43;
    G.RightOffset = 2058;
    G.BottomOffset = 2928;
    G.XResolution = G.YResolution = 600;
    UseStoredPaper(G, StoredPaperName(), BinNameValue());
  }
  size_t BytesHeld() const {
    size_t N = 0;
    for (const auto& M : RecordedPages()) N += M ? M->ByteSize() : 0;
    return N;
  }
};

constexpr int Pages = 1000;

// A ruled list page: a title, 50 ruled rows of five cells with their texts.
void DrawRuledPage(TvzPrev& P, int Page) {
  P.FontSize(14);
  P.TextOutCT(1050, 100, QStringLiteral("得意先一覧　%1 ページ").arg(Page));
  P.FontSize(9);
  P.PenWidth(0);
  const int Cols[] = {100, 400, 900, 1400, 1700, 2000};
  for (int Row = 0; Row <= 50; ++Row) P.Line(100, 2000, 250 + Row * 50, 250 + Row * 50);
  for (int X : Cols) P.Line(X, X, 250, 2750);
  for (int Row = 0; Row < 50; ++Row) {
    const int Y1 = 250 + Row * 50, Y2 = Y1 + 50;
    P.TextRectRC(100, 390, Y1, Y2, QString::number(Page * 100 + Row));
    P.TextRectLC(410, 890, Y1, Y2, QStringLiteral("株式会社サンプル商事"));
    P.TextRectLC(910, 1390, Y1, Y2, QStringLiteral("東京都千代田区1-2-3"));
    P.TextRectRC(1400, 1690, Y1, Y2, QStringLiteral("03-1234-5678"));
    P.TextRectRC(1700, 1990, Y1, Y2, QString::number(Row * 1234.5, 'f', 1));
  }
}

void RecordDocument(TBenchPrev& P) {
  P.BeginDoc();
  for (int Page = 1; Page <= Pages; ++Page) {
    if (Page > 1) P.NewPage();
    DrawRuledPage(P, Page);
  }
  P.EndDoc();
}

void BM_Record1000Pages(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    TBenchPrev P(nullptr);
    P.UseA4();
    RecordDocument(P);
    Bytes = P.BytesHeld();
    benchmark::DoNotOptimize(Bytes);
  }
  State.counters["pages"] = Pages;
  State.counters["bytes_held"] = double(Bytes);
  State.counters["bytes_per_page"] = double(Bytes) / Pages;
}
BENCHMARK(BM_Record1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComposeAndReplayOnePage(benchmark::State& State) {
  TBenchPrev P(nullptr);
  P.UseA4();
  RecordDocument(P);
  // A page shown whole in a window of about 1366 x 768 pixels.
  QImage Screen(520, 735, QImage::Format_RGB32);
  int Page = 1;
  for (auto _ : State) {
    TMetafile* M = P.GetMetaImage(Page);
    Screen.fill(Qt::darkGray);
    QPainter Painter(&Screen);
    M->Paint(Painter, QRectF(0, 0, Screen.width(), Screen.height()));
    Painter.end();
    benchmark::DoNotOptimize(Screen.bits());
    Page = Page % Pages + 1;
  }
  State.counters["bytes_held"] = double(P.BytesHeld());
}
BENCHMARK(BM_ComposeAndReplayOnePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No print system: the figures must not depend on the machine's printers.
  qputenv("CUPS_SERVER", "/nonexistent/vz-bench-no-print-server.sock");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
