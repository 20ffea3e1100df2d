// The demo's main window: starting it (the stored form read, the blank page
// docked), one press of the sample-page button (window replaced, page
// recorded and shown), and writing the sample page as PDF.
#include "demo/DemoMain.h"
#include "demo/Unit1.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vz;

namespace {

void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void BM_StartMainWindow(benchmark::State& S) {
  for (auto _ : S) {
    auto F = std::make_unique<TForm1>(nullptr);
    F->Show();
    Settle();
    benchmark::DoNotOptimize(F->DockedPrevForm());
  }
}

void BM_SamplePageButton(benchmark::State& S) {
  auto F = std::make_unique<TForm1>(nullptr);
  F->Show();
  Settle();
  for (auto _ : S) {
    F->SpeedButton01->Click();
    Settle();
  }
}

void BM_ExportSamplePage(benchmark::State& S) {
  QTemporaryDir Dir;
  auto F = std::make_unique<TForm1>(nullptr);
  F->Show();
  F->SpeedButton01->Click();
  Settle();
  const QString File = Dir.filePath("sample.pdf");
  for (auto _ : S) benchmark::DoNotOptimize(ExportPagesToPdf(F->vzPrev1, File));
}

BENCHMARK(BM_StartMainWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplePageButton)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSamplePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  text::InitFonts();
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
