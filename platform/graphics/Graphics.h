#pragma once
// Colours, points, rectangles and the three drawing tools: font, pen, brush.
// Coordinates given to tools (pen width, font height) are logical units of the
// canvas they are used on.

#include "core/Component.h"
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>

namespace vz {

// ---- Colours -------------------------------------------------------------
// A TColor is 0x00BBGGRR: $0000FF is red. Values with the top bit set name a
// system colour (0x80000000 | index), resolved by ColorToRGB.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                 clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clWindow = clSystemColor | 5,
                 clWindowFrame = clSystemColor | 6, clWindowText = clSystemColor | 8,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

// System colours resolve to fixed values (clBtnFace = 0xF0F0F0, ...), so that
// pages look the same on every machine.
TColor ColorToRGB(TColor Color);
QColor ToQColor(TColor Color);  // clNone gives a transparent colour
TColor FromQColor(const QColor& Color);
inline TColor RGB(int R, int G, int B) { return (R & 255) | ((G & 255) << 8) | ((B & 255) << 16); }

// ---- Geometry ------------------------------------------------------------
struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TSize {
  int cx = 0, cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
inline TPoint Point(int X, int Y) { return {X, Y}; }
inline TRect Rect(int L, int T, int R, int B) { return {L, T, R, B}; }

// ---- Logical font description -----------------------------------------------
// Our own layout of a logical font: the values a font is created from.
constexpr int LF_FACESIZE = 32;  // face name field, including the terminating 0
enum : uint8_t {
  ANSI_CHARSET = 0,
  DEFAULT_CHARSET = 1,
  SYMBOL_CHARSET = 2,
  SHIFTJIS_CHARSET = 128
};
enum : uint8_t {
  DEFAULT_QUALITY = 0,
  DRAFT_QUALITY = 1,
  PROOF_QUALITY = 2,
  NONANTIALIASED_QUALITY = 3,
  ANTIALIASED_QUALITY = 4,
  CLEARTYPE_QUALITY = 5
};
enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };

struct TLogFont {
  int32_t lfHeight = 0;      // < 0: character height (no internal leading); > 0: cell height
  int32_t lfWidth = 0;       // average character width; 0 = the face's natural width
  int32_t lfEscapement = 0;  // 0.1 degree, counter-clockwise
  int32_t lfOrientation = 0;
  int32_t lfWeight = FW_NORMAL;
  uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0;
  uint8_t lfCharSet = DEFAULT_CHARSET;
  uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = DEFAULT_QUALITY,
          lfPitchAndFamily = 0;
  char16_t lfFaceName[LF_FACESIZE] = {};

  QString FaceName() const;
  // Stores at most LF_FACESIZE - 1 code units; a longer name is cut there.
  void SetFaceName(const QString& Name);
  bool operator==(const TLogFont& O) const;
};

// ---- Tools ---------------------------------------------------------------
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// TFont: a logical font plus colour. Height is in logical units of the canvas;
// Size is in points and converts through PixelsPerInch (Size = -Height * 72 / PPI).
class TFont : public TPersistent {
public:
  TFont();
  int Height() const { return FLog.lfHeight; }
  void SetHeight(int V);
  int Size() const;          // rounded points
  void SetSize(int Points);  // Height := -MulDiv(Points, PixelsPerInch, 72)
  QString Name() const { return FLog.FaceName(); }
  void SetName(const QString& V);
  TFontStyles Style() const;
  void SetStyle(TFontStyles V);
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  uint8_t Charset() const { return FLog.lfCharSet; }
  void SetCharset(uint8_t V);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch V);
  int Orientation() const { return FLog.lfEscapement; }  // escapement, 0.1 degree
  void SetOrientation(int V);
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int V);  // does not change Height
  uint8_t Quality() const { return FLog.lfQuality; }
  void SetQuality(uint8_t V);

  // The whole logical description (the font "handle"): reading it gives every
  // value including the width; setting it replaces them all.
  const TLogFont& Handle() const { return FLog; }
  void SetHandle(const TLogFont& Log);

  void Assign(const TPersistent* Source) override;  // copies description, colour, pitch, PPI
  // Stored as Charset, Color, Height, Name, Pitch and Style; the height is
  // kept in the font's own pixels per inch, which the owner sets.
  void Publish(TPropertyList& Properties) override;
  QString ClassName() const override { return QStringLiteral("TFont"); }
  std::function<void(TFont*)> OnChange;

private:
  void Changed();
  TLogFont FLog;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  int FPixelsPerInch = 96;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

// TPen: Width is in logical units; 0 is the thinnest line the device draws
// (one device pixel at any scale).
class TPen : public TPersistent {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle V);
  int Width() const { return FWidth; }
  void SetWidth(int V);  // negative values are taken as 0
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode V);
  void Assign(const TPersistent* Source) override;
  void Publish(TPropertyList& Properties) override;  // Color, Mode, Style, Width
  QString ClassName() const override { return QStringLiteral("TPen"); }
  std::function<void(TPen*)> OnChange;

private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

// TBrush: setting the colour of a clear brush makes it solid.
class TBrush : public TPersistent {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle V);
  void Assign(const TPersistent* Source) override;
  void Publish(TPropertyList& Properties) override;  // Color, Style
  QString ClassName() const override { return QStringLiteral("TBrush"); }
  std::function<void(TBrush*)> OnChange;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

}  // namespace vz
