#pragma once
// The main of a benchmark program that runs without a print system (pages
// recorded against the screen), so that its figures do not depend on the
// machine's printers. Use: int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc,
// argv); }
#include "text/Fonts.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace vz::bench {

inline int NoPrinterMain(int argc, char** argv) {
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

}  // namespace vz::bench
