#pragma once
// The paper geometry of a preview component as plain arithmetic: device
// metrics of the printer (pixels, dpi) in, sizes and offsets in tenths of a
// millimetre out. TCustomvzPrev::CalcPaperGeometry feeds it from its settings
// object; keeping it free of any printer makes every rounding step testable.

namespace vz {

// What the settings object reports of the current printer, device pixels.
// RightOffset and BottomOffset are edges (offset + printable size), not widths.
struct TvzDeviceMetrics {
  int XResolution = 0, YResolution = 0;  // dpi
  int PaperWidth = 0, PaperHeight = 0;   // physical paper
  int PageWidth = 0, PageHeight = 0;     // printable area
  int TopOffset = 0, BottomOffset = 0, LeftOffset = 0, RightOffset = 0;
};

struct TvzPaperGeometry {
  // Unprintable margins, device pixels, as the page lies for printing.
  int PaperLO = 0, PaperTO = 0, PaperRO = 0, PaperBO = 0;
  int vzPaperWidth = 0, vzPaperHeight = 0;  // device pixels
  int vzPageWidth = 0, vzPageHeight = 0;    // device pixels
  int XResolution = 0, YResolution = 0;     // dpi
  // Tenths of a millimetre.
  int PaperWidth = 0, PageWidth = 0, PageHeight = 0, PaperHeight = 0;
  int TopOffset = 0, BottomOffset = 0, LeftOffset = 0, RightOffset = 0;
};

// Designed: a designed paper size (DesignedWidth x DesignedHeight, 0.1 mm)
// replaces the physical one; Landscape swaps it. A resolution of 0 or less
// converts every size along that axis to 0.
TvzPaperGeometry ComputePaperGeometry(const TvzDeviceMetrics& M, bool InversePrint, bool Designed,
                                      int DesignedWidth, int DesignedHeight, bool Landscape);

}  // namespace vz
