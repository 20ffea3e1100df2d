#pragma once
// Stored paper records for preview components in tests and benchmarks: the
// paper a stored form brings along, which is the paper in use while no
// printer is installed. Give one to the component's UseStoredPaper.
#include "preview/PaperGeometry.h"

namespace vz::test {

// PaperW x PaperH tenths of a millimetre with the printable area between the
// offsets (Right and Bottom are edges), at Dpi.
inline TvzPaperGeometry StoredPaper(int PaperW, int PaperH, int Left, int Top, int Right,
                                    int Bottom, int Dpi = 600) {
  TvzPaperGeometry G;
  G.PaperWidth = PaperW;
  G.PaperHeight = PaperH;
  G.LeftOffset = Left;
  G.TopOffset = Top;
  G.RightOffset = Right;
  G.BottomOffset = Bottom;
  G.PageWidth = Right - Left;
  G.PageHeight = Bottom - Top;
  G.XResolution = G.YResolution = Dpi;
  return G;
}

// A4 as a 600-dpi office printer has it: 4.3 mm unprintable at each edge.
inline TvzPaperGeometry StoredA4() { return StoredPaper(2100, 2970, 43, 43, 2058, 2928); }

}  // namespace vz::test
