#pragma once
// A preview component with the paper record a stored form brings along (used
// when no printer exists): A4 at 600 dpi with 5 mm unprintable margins. Shared
// by the window tests, the screenshot program and the benchmark.
#include "preview/vzPrev.h"

namespace vz::test {

class TStoredA4Prev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  void UseStoredA4() {
    FPaperWidth = 2100;
    FPaperHeight = 2970;
    FLeftOffset = 50;
    FTopOffset = 50;
    FRightOffset = 2050;
    FBottomOffset = 2920;
    FPageWidth = 2000;
    FPageHeight = 2870;
    FXResolution = FYResolution = 600;
    FPaperName = QStringLiteral("A4");
    CalcPaperGeometry();
  }
};

}  // namespace vz::test
