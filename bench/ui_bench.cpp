// Copying a page picture to the clipboard: an A4 page of ruled lines and
// boxes turned into the three clipboard forms (PDF, SVG, 96-dpi image), and
// the whole copy.
#include "graphics/Picture.h"
#include "ui/Clipboard.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace vz;

namespace {

// Draws the page on the first call and hands the same picture to all four benchmarks. The size is
// in hundredths of a millimetre, 210 x 297 mm. The last row's boxes end at y = 75 + 59 * 17 = 1078
// and the last column at x = 736.
const TMetafile& Page() {
  static TMetafile M = [] {
    TMetafile P;
    P.SetMMWidth(21000);
    P.SetMMHeight(29700);
    {
      // The inner scope destroys the canvas before P is returned: as in the VCL, a metafile canvas
      // hands over its recording on destruction.
      TMetafileCanvas C(&P, nullptr);
      for (int Row = 0; Row < 60; ++Row) {
        C.MoveTo(40, 60 + Row * 17);
        C.LineTo(750, 60 + Row * 17);
        for (int Col = 0; Col < 8; ++Col)
          C.Rectangle(40 + Col * 88, 62 + Row * 17, 120 + Col * 88, 75 + Row * 17);
      }
    }
    return P;
  }();
  return M;
}

void BM_PagePdf(benchmark::State& S) {
  for (auto _ : S) benchmark::DoNotOptimize(MetafileToPdf(Page()));
}
void BM_PageSvg(benchmark::State& S) {
  for (auto _ : S) benchmark::DoNotOptimize(MetafileToSvg(Page()));
}
void BM_PageImage(benchmark::State& S) {
  for (auto _ : S) benchmark::DoNotOptimize(MetafileToImage(Page()));
}
void BM_ClipboardAssignPage(benchmark::State& S) {
  for (auto _ : S) Clipboard()->Assign(Page());
}

BENCHMARK(BM_PagePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardAssignPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Constructed before any benchmark runs, since Qt's clipboard needs a live application object.
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
