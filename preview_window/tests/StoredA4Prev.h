#pragma once
// A preview component with the paper record a stored form brings along (used
// when no printer exists): A4 at 600 dpi with 5 mm unprintable margins. Shared
// by the window tests, the screenshot program and the benchmark.
#include "preview/vzPrev.h"
#include "support/StoredPaper.h"

namespace vz::test {

class TStoredA4Prev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  void UseStoredA4() {
    UseStoredPaper(StoredPaper(2100, 2970, 50, 50, 2050, 2920), QStringLiteral("A4"),
                   BinNameValue());
  }
};

}  // namespace vz::test
