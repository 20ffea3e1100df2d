// Delivering events through the application object's Qt application, which
// keeps handler errors out of Qt's event loop: an event sent by a call, a
// batch of posted events run by ProcessMessages, and a paint of a form with a
// few dozen controls. Run with --plain-qt to measure a plain QApplication.
#include "ui/Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

using namespace vz;

namespace {

// Counts what it receives; nothing else.
class TSink : public QObject {
public:
  bool event(QEvent* E) override {
    if (E->type() != QEvent::User) return QObject::event(E);
    ++Count;
    return true;
  }
  long Count = 0;
};

void BM_SendEvent(benchmark::State& S) {
  TSink Sink;
  QEvent E(QEvent::User);
  for (auto _ : S) QCoreApplication::sendEvent(&Sink, &E);
  benchmark::DoNotOptimize(Sink.Count);
}

void BM_PostedEventsRun(benchmark::State& S) {
  TSink Sink;
  const int N = int(S.range(0));
  for (auto _ : S) {
    for (int I = 0; I < N; ++I) QCoreApplication::postEvent(&Sink, new QEvent(QEvent::User));
    Application()->ProcessMessages();
  }
  S.SetItemsProcessed(S.iterations() * N);
}

void BM_PaintFormWithControls(benchmark::State& S) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 640, 480);
  for (int I = 0; I < 40; ++I) {
    auto* L = new QLabel(QStringLiteral("請求書 %1").arg(I), &F);
    L->setGeometry(10 + (I % 4) * 150, 10 + (I / 4) * 40, 140, 30);
  }
  QPixmap Target(640, 480);
  for (auto _ : S) F.render(&Target);
}

BENCHMARK(BM_SendEvent);
BENCHMARK(BM_PostedEventsRun)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintFormWithControls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool Plain = false;
  int Kept = 1;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--plain-qt") == 0) Plain = true;
    else argv[Kept++] = argv[I];
  }
  argc = Kept;
  std::unique_ptr<QApplication> PlainApp;
  if (Plain) PlainApp = std::make_unique<QApplication>(argc, argv);
  else Application()->Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
