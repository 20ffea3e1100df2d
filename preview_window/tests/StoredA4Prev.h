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
    TvzPaperGeometry G;
    G.PaperWidth = 2100;
    G.PaperHeight = 2970;
    G.LeftOffset = 50;
    G.TopOffset = 50;
    G.RightOffset = 2050;
    G.BottomOffset = 2920;
    G.PageWidth = 2000;
    G.PageHeight = 2870;
    G.XResolution = G.YResolution = 600;
    UseStoredPaper(G, QStringLiteral("A4"), BinNameValue());
  }
};

}  // namespace vz::test
