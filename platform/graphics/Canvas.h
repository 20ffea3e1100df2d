#pragma once
// TCanvas: a device context. Drawing calls take logical coordinates that the
// mapping (mode, window and viewport extents and origins) turns into device
// pixels:  device = (logical - window origin) * viewport ext / window ext + viewport origin,
// per axis, in exact arithmetic (no rounding before the device rasterises).

#include "graphics/CanvasBackend.h"
#include "graphics/Graphics.h"
#include "graphics/TextRun.h"
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace vz {

class TGraphic;

// ---- Device metrics ------------------------------------------------------
// What GetDeviceCaps reports of a device. Sizes in device pixels.
struct TDeviceCaps {
  int LogPixelsX = 96, LogPixelsY = 96;
  int HorzRes = 0, VertRes = 0;                  // drawable area
  int PhysicalWidth = 0, PhysicalHeight = 0;     // whole paper (0 for non-printers)
  int PhysicalOffsetX = 0, PhysicalOffsetY = 0;  // corner of the drawable area on the paper
  int BitsPixel = 24, Planes = 1;
  bool IsPrinter = false;
};
// A device context handle as the components pass it around: the metrics of a
// device (a canvas, the printer's information context, or none for the screen).
using HDC = const TDeviceCaps*;

enum : int {
  HORZRES = 8,
  VERTRES = 10,
  BITSPIXEL = 12,
  PLANES = 14,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
  PHYSICALWIDTH = 110,
  PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112,
  PHYSICALOFFSETY = 113
};
int GetDeviceCaps(HDC DC, int Index);  // nullptr = the screen (96 dpi)
const TDeviceCaps& ScreenCaps();

// ---- Regions (device pixels) -----------------------------------------------
class THRgn {
public:
  THRgn() = default;
  explicit THRgn(QPainterPath Path) : FPath(std::move(Path)) {}
  const QPainterPath& Path() const { return FPath; }
  bool IsEmpty() const { return FPath.isEmpty(); }

private:
  QPainterPath FPath;
};
THRgn CreateRectRgn(int X1, int Y1, int X2, int Y2);
THRgn CreateRoundRectRgn(int X1, int Y1, int X2, int Y2, int W, int H);
THRgn CreateEllipticRgn(int X1, int Y1, int X2, int Y2);

enum : int {
  MM_TEXT = 1,
  MM_LOMETRIC = 2,
  MM_HIMETRIC = 3,
  MM_LOENGLISH = 4,
  MM_HIENGLISH = 5,
  MM_TWIPS = 6,
  MM_ISOTROPIC = 7,
  MM_ANISOTROPIC = 8
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// Copy modes (raster operations) kept and carried with the canvas.
enum : int32_t {
  cmBlackness = 0x00000042,
  cmDstInvert = 0x00550009,
  cmMergeCopy = 0x00C000CA,
  cmMergePaint = 0x00BB0226,
  cmNotSrcCopy = 0x00330008,
  cmNotSrcErase = 0x001100A6,
  cmPatCopy = 0x00F00021,
  cmPatInvert = 0x005A0049,
  cmPatPaint = 0x00FB0A09,
  cmSrcAnd = 0x008800C6,
  cmSrcCopy = 0x00CC0020,
  cmSrcErase = 0x00440328,
  cmSrcInvert = 0x00660046,
  cmSrcPaint = 0x00EE0086,
  cmWhiteness = 0x00FF0062
};
using TCopyMode = int32_t;

// DrawText flags.
enum : unsigned {
  DT_LEFT = 0,
  DT_CENTER = 1,
  DT_RIGHT = 2,
  DT_VCENTER = 4,
  DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800
};
// ExtTextOut options.
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// Text metrics in logical units of the canvas.
struct TTextMetric {
  int tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0;
  int tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 0, tmOverhang = 0;
  int tmDigitizedAspectX = 0, tmDigitizedAspectY = 0;
  char16_t tmFirstChar = 0, tmLastChar = 0, tmDefaultChar = 0, tmBreakChar = 0;
  uint8_t tmItalic = 0, tmUnderlined = 0, tmStruckOut = 0, tmPitchAndFamily = 0, tmCharSet = 0;
};
struct TABC {
  int abcA = 0;
  unsigned abcB = 0;
  int abcC = 0;
};
struct TKerningPair {
  char16_t wFirst = 0, wSecond = 0;
  int iKernAmount = 0;
};

class TCanvas {
public:
  // A canvas with no device: every drawing call does nothing.
  TCanvas();
  // A canvas on a paint device (QImage, QPdfWriter, QPixmap). The device must
  // outlive the canvas. Caps default to what the device reports.
  explicit TCanvas(QPaintDevice* Device, const TDeviceCaps* Caps = nullptr);
  // A canvas drawing through a painter that is already active (paint events,
  // print jobs). The painter's transform at this moment maps the canvas's
  // device pixels; the painter's state is restored when the canvas goes. The
  // painter must outlive the canvas.
  TCanvas(QPainter* Painter, const TDeviceCaps& Caps);
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont* Font() { return &FFont; }
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }
  void SetFont(const TFont* F) { FFont.Assign(F); }
  void SetPen(const TPen* P) { FPen.Assign(P); }
  void SetBrush(const TBrush* B) { FBrush.Assign(B); }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode V) { FCopyMode = V; }
  // DrawText flags used by TextRect-like calls (carried from page to page).
  int TextFlags() const { return FTextFlags; }
  void SetTextFlags(int V) { FTextFlags = V; }

  // The device context: its metrics. Also used as a reference device.
  HDC Handle() const { return &FCaps; }
  const TDeviceCaps& DeviceCaps() const { return FCaps; }
  bool HasDevice() const;

  // ---- Mapping (return the previous value like the platform calls) ----
  int SetMapMode(int Mode);
  int GetMapMode() const { return FMapMode; }
  TSize SetWindowExtEx(int X, int Y);
  TSize SetViewportExtEx(int X, int Y);
  TPoint SetWindowOrgEx(int X, int Y);
  TPoint SetViewportOrgEx(int X, int Y);
  TSize GetWindowExtEx() const { return FWindowExt; }
  TSize GetViewportExtEx() const { return FViewportExt; }
  TPoint GetWindowOrgEx() const { return FWindowOrg; }
  TPoint GetViewportOrgEx() const { return FViewportOrg; }
  QTransform LogicalToDevice() const;  // exact, fractional
  QPointF LPtoDPF(double X, double Y) const;
  TPoint LPtoDP(TPoint P) const;  // rounded to nearest
  TPoint DPtoLP(TPoint P) const;
  // Device units per logical unit along each axis (signed).
  double ScaleX() const;
  double ScaleY() const;

  // ---- Clipping ----
  // Intersects the clip region with a rectangle in logical units.
  int IntersectClipRect(int L, int T, int R, int B);
  // Replaces the clip region by a region in device pixels; nullptr removes clipping.
  int SelectClipRgn(const THRgn* Rgn);
  // The current clip region in device pixels (empty path = no clipping).
  bool HasClip() const { return FHasClip; }
  const QPainterPath& ClipPath() const { return FClip; }
  TRect GetClipBox() const;  // logical units

  int SetBkMode(int Mode);
  int GetBkMode() const { return FBkMode; }
  TColor SetBkColor(TColor C);
  TColor GetBkColor() const { return FBkColor; }

  // ---- Drawing (logical units) ----
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint P) { FPenPos = P; }
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);
  // Rectangle-like calls fill to Right-1/Bottom-1 like the platform; the pen
  // outlines them. A clear brush leaves the inside untouched.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void FillRect(const TRect& R);   // with the brush, no outline
  void FrameRect(const TRect& R);  // one-unit frame in the brush colour
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H);
  // Stretches a picture into a rectangle. Reversed corners mirror it along
  // that axis; (Right, Bottom, Left, Top) turns it by half a turn.
  void StretchDraw(const TRect& R, const TGraphic* Graphic);
  void Draw(int X, int Y, const TGraphic* Graphic);  // at its own size

  // ---- Text (implemented by the text layer) ----
  void TextOut(int X, int Y, const QString& Text);
  void TextRect(const TRect& R, int X, int Y, const QString& Text);
  int TextWidth(const QString& Text);
  int TextHeight(const QString& Text);
  TSize TextExtent(const QString& Text);
  // Boxed text; returns the height of the text in logical units. With
  // DT_CALCRECT it only measures and updates R.
  int DrawText(const QString& Text, TRect& R, unsigned Format);
  // Text with an optional advance per character (logical units).
  bool ExtTextOut(int X, int Y, unsigned Options, const TRect* R, const QString& Text,
                  const int* Dx = nullptr);
  bool GetTextMetrics(TTextMetric& TM);
  // Advances of characters First..Last at the canvas font, logical units.
  bool GetCharABCWidths(char16_t First, char16_t Last, TABC* Out);
  bool GetCharWidth(char16_t First, char16_t Last, int* Out);
  std::vector<TKerningPair> GetKerningPairs();

  // ---- For the platform's own layers ----
  // Draws a run whose geometry is already in device pixels, under the current
  // clip region (and the run's own ClipRect). Used by the text layer.
  void DrawTextRunDevice(const TTextRun& Run);
  // Makes the canvas draw into Backend from now on (recording canvases,
  // bitmaps that change their pixels); nullptr leaves it without a device.
  void SetBackend(std::unique_ptr<TCanvasBackend> Backend);
  TCanvasBackend* Backend() const { return FBackend.get(); }

protected:
  void SetCaps(const TDeviceCaps& Caps) { FCaps = Caps; }

private:
  void UpdateTransform();
  void SyncClip();
  void Sync(bool UsesPen, bool UsesBrush);
  QRectF DeviceBox(int X1, int Y1, int X2, int Y2) const;

  std::unique_ptr<TCanvasBackend> FBackend;
  TDeviceCaps FCaps;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TCopyMode FCopyMode = cmSrcCopy;
  int FTextFlags = 0;
  int FMapMode = MM_TEXT;
  TSize FWindowExt{1, 1}, FViewportExt{1, 1};
  TPoint FWindowOrg, FViewportOrg;
  double FScaleX = 1, FScaleY = 1;
  QTransform FXform;
  bool FHasClip = false;
  bool FClipIsRect = false;
  QRectF FClipRect;    // the clip when it is one rectangle (device pixels)
  QPainterPath FClip;  // the clip as a path (also kept for rectangles)
  // What the backend was last told (only changes are sent).
  bool FClipSent = false, FPenSent = false, FBrushSent = false, FBkSent = false;
  TDevicePen FSentPen;
  TDeviceBrush FSentBrush;
  TDeviceBackground FSentBk;
  int FBkMode = OPAQUE;
  TColor FBkColor = clWhite;
  TPoint FPenPos;
};

}  // namespace vz
