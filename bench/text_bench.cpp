// Text measuring and drawing: a page of 2,000 Japanese characters in 40
// lines, measured per line and per character, and drawn on a 300-dpi page.
#include "graphics/Canvas.h"
#include "text/Fonts.h"
#include "text/TextEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace vz;

namespace {

QStringList PageLines() {
  const QString Source = QStringLiteral(
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所"
      "で"
      "ニャーニャー泣いていた事だけは記憶している。請求書No.2024-001、株式会社テスト御中。");
  QStringList Lines;
  for (int I = 0; I < 40; ++I) {
    QString L;
    while (L.size() < 50) L += Source.mid((I * 7 + L.size()) % Source.size(), 1);
    Lines << L;
  }
  return Lines;
}

TLogFont PageFont(const QString& Face = QStringLiteral("ＭＳ 明朝"), int Escapement = 0) {
  TLogFont F;
  F.SetFaceName(Face);
  // Negative, as in a Windows LOGFONT, to give the character height rather than the cell height:
  // 10.5 * 254 / 72 is about 37.
  F.lfHeight = -37;  // 10.5 point in tenths of a millimetre
  F.lfEscapement = Escapement;
  return F;
}

// 254 logical units, one inch in tenths of a millimetre, map to Dpi pixels: at 300 dpi, 100 units
// become about 118 pixels. The mode is set first because GDI ignores extents in its fixed mapping
// modes.
void MapTenthsMM(TCanvas& C, int Dpi) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(254, 254);
  C.SetViewportExtEx(Dpi, Dpi);
}

void BM_MeasureLines(benchmark::State& State) {
  const QStringList Lines = PageLines();
  TCanvas C;
  C.Font()->SetHandle(PageFont());
  for (auto _ : State) {
    int Sum = 0;
    for (const QString& L : Lines) Sum += C.TextWidth(L);
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_MeasureLines);

void BM_ReferenceAdvancesPerCharacter(benchmark::State& State) {
  const QStringList Lines = PageLines();
  const TLogFont F = PageFont();
  for (auto _ : State) {
    for (const QString& L : Lines) benchmark::DoNotOptimize(text::ReferenceAdvances(F, L));
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_ReferenceAdvancesPerCharacter);

void BM_CharWidthOneByOne(benchmark::State& State) {
  const QStringList Lines = PageLines();
  TCanvas C;
  C.Font()->SetHandle(PageFont());
  for (auto _ : State) {
    int W = 0, Sum = 0;
    for (const QString& L : Lines)
      for (QChar Ch : L) {
        // First and last character are the same, so one width comes back and a single int is room
        // enough.
        C.GetCharWidth(Ch.unicode(), Ch.unicode(), &W);
        Sum += W;
      }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_CharWidthOneByOne);

void BM_DrawPage(benchmark::State& State) {
  const QStringList Lines = PageLines();
  const bool Vertical = State.range(0) != 0;
  QImage Page(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
  for (auto _ : State) {
    // Clearing the page is kept out of the time; creating the canvas and setting its mapping and
    // font are counted in every pass.
    State.PauseTiming();
    Page.fill(Qt::white);
    State.ResumeTiming();
    TCanvas C(&Page);
    MapTenthsMM(C, 300);
    C.SetBkMode(TRANSPARENT);
    if (Vertical) {
      // 2700 tenths of a degree turn the baseline to run down the page. Lines then advance
      // leftwards by 48 units, from x = 2000 to 2000 - 39 * 48 = 128.
      C.Font()->SetHandle(PageFont(QStringLiteral("@ＭＳ 明朝"), 2700));
      for (int I = 0; I < Lines.size(); ++I) C.TextOut(2000 - I * 48, 100, Lines[I]);
    } else {
      C.Font()->SetHandle(PageFont());
      for (int I = 0; I < Lines.size(); ++I) C.TextOut(100, 100 + I * 48, Lines[I]);
    }
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_DrawPage)->Arg(0)->Arg(1)->ArgNames({"vertical"})->Unit(benchmark::kMillisecond);

void BM_DrawPageWithAdvances(benchmark::State& State) {
  const QStringList Lines = PageLines();
  QImage Page(2480, 3508, QImage::Format_RGB32);
  // One advance for each of a line's 50 characters, 36 units apiece, so a line spans 1,800 units.
  // ExtTextOut gets no separate count for this array, so it must not be shorter than a line.
  std::vector<int> Dx(50, 36);
  for (auto _ : State) {
    State.PauseTiming();
    Page.fill(Qt::white);
    State.ResumeTiming();
    TCanvas C(&Page);
    MapTenthsMM(C, 300);
    C.SetBkMode(TRANSPARENT);
    C.Font()->SetHandle(PageFont());
    for (int I = 0; I < Lines.size(); ++I)
      C.ExtTextOut(100, 100 + I * 48, 0, nullptr, Lines[I], Dx.data());
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_DrawPageWithAdvances)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is constructed, so this has to come first; a
  // value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  text::InitFonts();
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
