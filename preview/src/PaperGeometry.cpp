#include "preview/PaperGeometry.h"

#include <cmath>

namespace vz {

namespace {

// n pixels at Dpi as 0.1 mm: the product in 32-bit integers, the quotient in
// floating point. A missing resolution gives 0 rather than a division by zero.
double Tenths(int N, int Dpi) {
  if (Dpi <= 0) return 0;
  return double(N * 254) / double(Dpi);
}

int Trunc(double X) { return int(std::trunc(X)); }
int Ceil(double X) { return int(std::ceil(X)); }

}  // namespace

TvzPaperGeometry ComputePaperGeometry(const TvzDeviceMetrics& M, bool InversePrint, bool Designed,
                                      int DesignedWidth, int DesignedHeight, bool Landscape) {
  TvzPaperGeometry G;
  G.vzPaperWidth = M.PaperWidth;
  G.vzPaperHeight = M.PaperHeight;
  if (InversePrint) {
    // Left with right and top with bottom exchanged: the page after a half turn.
    G.PaperLO = G.vzPaperWidth - M.RightOffset;
    G.PaperTO = G.vzPaperHeight - M.BottomOffset;
    G.PaperRO = M.LeftOffset;
    G.PaperBO = M.TopOffset;
  } else {
    G.PaperLO = M.LeftOffset;
    G.PaperTO = M.TopOffset;
    G.PaperRO = G.vzPaperWidth - M.RightOffset;
    G.PaperBO = G.vzPaperHeight - M.BottomOffset;
  }
  G.XResolution = M.XResolution;
  G.YResolution = M.YResolution;
  G.vzPageWidth = M.PageWidth;
  G.vzPageHeight = M.PageHeight;

  G.PaperWidth = Trunc(Tenths(G.vzPaperWidth, G.XResolution));
  G.PaperHeight = Trunc(Tenths(G.vzPaperHeight, G.YResolution));
  // Rounded up: the printable area never starts inside the unprintable margin.
  G.LeftOffset = Ceil(Tenths(G.PaperLO, G.XResolution));
  G.TopOffset = Ceil(Tenths(G.PaperTO, G.YResolution));
  auto FarEdges = [&] {
    G.RightOffset = G.PaperWidth - Trunc(Tenths(G.PaperRO, G.XResolution));
    G.BottomOffset = G.PaperHeight - Trunc(Tenths(G.PaperBO, G.YResolution));
  };
  FarEdges();
  if (Designed) {
    G.PaperWidth = Landscape ? DesignedHeight : DesignedWidth;
    G.PaperHeight = Landscape ? DesignedWidth : DesignedHeight;
    FarEdges();
    G.PageWidth = G.RightOffset - G.LeftOffset;
    G.PageHeight = G.BottomOffset - G.TopOffset;
  } else {
    G.PageWidth = Trunc(Tenths(G.vzPageWidth, G.XResolution));
    G.PageHeight = Trunc(Tenths(G.vzPageHeight, G.YResolution));
  }
  return G;
}

}  // namespace vz
