// The preview window's page image: painting the page picture at paint time
// for image widths from a whole-page fit to a strong zoom, and showing a page
// (composing its picture and handing it to the image).
#include "preview/vzPrev.h"
#include "preview_window/tests/StoredA4Prev.h"
#include "preview_window/VZPREVFRM.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vz;

namespace {

struct TSetup {
  std::unique_ptr<test::TStoredA4Prev> Prev;
  std::unique_ptr<TvzPrevForm> Form;
};

TSetup& Setup() {
  static TSetup S = [] {
    TSetup R;
    R.Prev = std::make_unique<test::TStoredA4Prev>(nullptr);
    R.Prev->UseStoredA4();
    R.Prev->BeginDoc();
    for (int Page = 1; Page <= 4; ++Page) {
      if (Page > 1) R.Prev->NewPage();
      R.Prev->FontSize(10.5);
      for (int Row = 0; Row < 50; ++Row) {
        R.Prev->Line(150, 1950, 200 + Row * 50, 200 + Row * 50);
        R.Prev->TextOut(170, 210 + Row * 50,
                        QStringLiteral("第%1行 東京都港区芝浦 数量 %2").arg(Row + 1).arg(Row * 7));
      }
    }
    R.Prev->EndDoc();
    R.Form = std::make_unique<TvzPrevForm>(nullptr);
    R.Form->SetvzPrev(R.Prev.get());
    R.Form->Show();
    QCoreApplication::processEvents();
    return R;
  }();
  return S;
}

void BM_PaintPageImage(benchmark::State& St) {
  TvzPrevForm* F = Setup().Form.get();
  const int W = int(St.range(0));
  const QSize Size(W, int(W * 2970.0 / 2100.0));
  F->Image1->resize(Size);
  QImage Target(Size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : St) {
    Target.fill(Qt::white);
    F->Image1->render(&Target);
    benchmark::DoNotOptimize(Target.constBits());
  }
}

void BM_ShowPage(benchmark::State& St) {
  TSetup& S = Setup();
  int Page = 1;
  for (auto _ : St) {
    Page = Page % 4 + 1;
    S.Prev->SetPageNumber(Page);
    S.Form->DrawMetaImage();
  }
}

BENCHMARK(BM_PaintPageImage)->Arg(300)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never the machine's print scheduler: the paper comes from a stored record.
  if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
    qputenv("CUPS_SERVER", "/nonexistent/vz-bench-cups.sock");
  vz::text::InitFonts();
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Setup().Form.reset();
  Setup().Prev.reset();
  return 0;
}
