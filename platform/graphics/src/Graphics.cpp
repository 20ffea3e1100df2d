#include "graphics/Graphics.h"
#include "core/Exceptions.h"
#include <array>
#include <cmath>
#include <cstring>

namespace vz {

namespace {

// Fixed values for the system colours (0x00BBGGRR), indexed by the low byte of
// the system colour: every machine draws the same page.
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8C8C8,  //  0 scroll bar
    0x000000,  //  1 desktop background
    0xD1B499,  //  2 active caption
    0xDBCDBF,  //  3 inactive caption
    0xF0F0F0,  //  4 menu
    0xFFFFFF,  //  5 window
    0x646464,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0x000000,  //  9 caption text
    0xB4B4B4,  // 10 active border
    0xFCF7F4,  // 11 inactive border
    0xABABAB,  // 12 application work space
    0xD77800,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3D dark shadow
    0xE3E3E3,  // 22 3D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background
    0xB5B5B5,  // 25 (unused slot)
    0xCC6600,  // 26 hot light
    0xEAD1B9,  // 27 gradient active caption
    0xF2E4D7,  // 28 gradient inactive caption
    0xFF9933,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

int MulDivRound(int A, int B, int C) {
  if (C == 0) return -1;
  const long long P = static_cast<long long>(A) * B;
  const long long Q = C;
  // Half away from zero, like the platform's MulDiv.
  long long R = (P >= 0) == (Q >= 0) ? (std::llabs(P) + std::llabs(Q) / 2) / std::llabs(Q)
                                     : -((std::llabs(P) + std::llabs(Q) / 2) / std::llabs(Q));
  return static_cast<int>(R);
}

}  // namespace

TColor ColorToRGB(TColor Color) {
  if (Color < 0) {
    const int Index = Color & 0xFF;
    return Index < int(kSystemColors.size()) ? kSystemColors[Index] : clBlack;
  }
  return Color;
}

QColor ToQColor(TColor Color) {
  if (Color == clNone) return QColor(0, 0, 0, 0);
  if (Color == clDefault) Color = clWindowText;
  const TColor C = ColorToRGB(Color);
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

TColor FromQColor(const QColor& Color) {
  if (!Color.isValid() || Color.alpha() == 0) return clNone;
  const QRgb V = Color.rgb();
  return RGB(qRed(V), qGreen(V), qBlue(V));
}

// ---- TLogFont ----------------------------------------------------------------

QString TLogFont::FaceName() const {
  int N = 0;
  while (N < LF_FACESIZE && lfFaceName[N] != 0) ++N;
  return QString(reinterpret_cast<const QChar*>(lfFaceName), N);
}

void TLogFont::SetFaceName(const QString& Name) {
  std::memset(lfFaceName, 0, sizeof lfFaceName);
  const int N = std::min<int>(Name.size(), LF_FACESIZE - 1);
  for (int I = 0; I < N; ++I) lfFaceName[I] = Name.at(I).unicode();
}

bool TLogFont::operator==(const TLogFont& O) const {
  return lfHeight == O.lfHeight && lfWidth == O.lfWidth && lfEscapement == O.lfEscapement &&
         lfOrientation == O.lfOrientation && lfWeight == O.lfWeight && lfItalic == O.lfItalic &&
         lfUnderline == O.lfUnderline && lfStrikeOut == O.lfStrikeOut && lfCharSet == O.lfCharSet &&
         lfOutPrecision == O.lfOutPrecision && lfClipPrecision == O.lfClipPrecision &&
         lfQuality == O.lfQuality && lfPitchAndFamily == O.lfPitchAndFamily &&
         std::memcmp(lfFaceName, O.lfFaceName, sizeof lfFaceName) == 0;
}

// ---- TFont -----------------------------------------------------------------------

TFont::TFont() {
  FLog.lfHeight = -12;  // 9 point at 96 pixels per inch
  FLog.SetFaceName(QStringLiteral("ＭＳ Ｐゴシック"));
}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

// Changing any single property makes a new font of the face's natural width,
// as the platform rebuilds the font from its properties; only SetHandle
// keeps a chosen character width.
void TFont::SetHeight(int V) {
  if (FLog.lfHeight == V) return;
  FLog.lfHeight = V;
  FLog.lfWidth = 0;
  Changed();
}

int TFont::Size() const { return -MulDivRound(FLog.lfHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int Points) { SetHeight(-MulDivRound(Points, FPixelsPerInch, 72)); }

void TFont::SetName(const QString& V) {
  TLogFont L = FLog;
  L.SetFaceName(V);
  if (L == FLog) return;
  FLog = L;
  FLog.lfWidth = 0;
  Changed();
}

TFontStyles TFont::Style() const {
  TFontStyles S = 0;
  if (FLog.lfWeight >= 600) S |= fsBold;
  if (FLog.lfItalic) S |= fsItalic;
  if (FLog.lfUnderline) S |= fsUnderline;
  if (FLog.lfStrikeOut) S |= fsStrikeOut;
  return S;
}

void TFont::SetStyle(TFontStyles V) {
  TLogFont L = FLog;
  L.lfWeight = (V & fsBold) ? FW_BOLD : FW_NORMAL;
  L.lfItalic = (V & fsItalic) ? 1 : 0;
  L.lfUnderline = (V & fsUnderline) ? 1 : 0;
  L.lfStrikeOut = (V & fsStrikeOut) ? 1 : 0;
  if (L == FLog) return;
  FLog = L;
  FLog.lfWidth = 0;
  Changed();
}

void TFont::SetColor(TColor V) {
  if (FColor == V) return;
  FColor = V;
  Changed();
}

void TFont::SetCharset(uint8_t V) {
  if (FLog.lfCharSet == V) return;
  FLog.lfCharSet = V;
  FLog.lfWidth = 0;
  Changed();
}

void TFont::SetPitch(TFontPitch V) {
  if (FPitch == V) return;
  FPitch = V;
  // Low two bits of the pitch-and-family byte: 0 default, 1 fixed, 2 variable.
  const uint8_t Bits = V == fpFixed ? 1 : V == fpVariable ? 2 : 0;
  FLog.lfPitchAndFamily = uint8_t((FLog.lfPitchAndFamily & ~3) | Bits);
  FLog.lfWidth = 0;
  Changed();
}

void TFont::SetOrientation(int V) {
  if (FLog.lfEscapement == V && FLog.lfOrientation == V) return;
  FLog.lfEscapement = V;
  FLog.lfOrientation = V;
  FLog.lfWidth = 0;
  Changed();
}

void TFont::SetPixelsPerInch(int V) {
  if (V <= 0 || V == FPixelsPerInch) return;
  FPixelsPerInch = V;
}

void TFont::SetQuality(uint8_t V) {
  if (FLog.lfQuality == V) return;
  FLog.lfQuality = V;
  FLog.lfWidth = 0;
  Changed();
}

void TFont::SetHandle(const TLogFont& Log) {
  if (Log == FLog) return;
  FLog = Log;
  const int Bits = Log.lfPitchAndFamily & 3;
  FPitch = Bits == 1 ? fpFixed : Bits == 2 ? fpVariable : fpDefault;
  Changed();
}

void TFont::Assign(const TPersistent* Source) {
  if (auto* F = dynamic_cast<const TFont*>(Source)) {
    if (F == this) return;
    const bool Same = FLog == F->FLog && FColor == F->FColor && FPitch == F->FPitch;
    FLog = F->FLog;
    FColor = F->FColor;
    FPitch = F->FPitch;
    FPixelsPerInch = F->FPixelsPerInch;
    if (!Same) Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TPen ------------------------------------------------------------------------

void TPen::SetColor(TColor V) {
  if (FColor == V) return;
  FColor = V;
  if (OnChange) OnChange(this);
}

void TPen::SetStyle(TPenStyle V) {
  if (FStyle == V) return;
  FStyle = V;
  if (OnChange) OnChange(this);
}

void TPen::SetWidth(int V) {
  if (V < 0) V = 0;
  if (FWidth == V) return;
  FWidth = V;
  if (OnChange) OnChange(this);
}

void TPen::SetMode(TPenMode V) {
  if (FMode == V) return;
  FMode = V;
  if (OnChange) OnChange(this);
}

void TPen::Assign(const TPersistent* Source) {
  if (auto* P = dynamic_cast<const TPen*>(Source)) {
    if (P == this) return;
    const bool Same =
        FColor == P->FColor && FStyle == P->FStyle && FWidth == P->FWidth && FMode == P->FMode;
    FColor = P->FColor;
    FStyle = P->FStyle;
    FWidth = P->FWidth;
    FMode = P->FMode;
    if (!Same && OnChange) OnChange(this);
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TBrush ----------------------------------------------------------------------

void TBrush::SetColor(TColor V) {
  if (FColor == V && FStyle != bsClear) return;
  FColor = V;
  if (FStyle == bsClear) FStyle = bsSolid;  // a coloured brush is never clear
  if (OnChange) OnChange(this);
}

void TBrush::SetStyle(TBrushStyle V) {
  if (FStyle == V) return;
  FStyle = V;
  if (OnChange) OnChange(this);
}

void TBrush::Assign(const TPersistent* Source) {
  if (auto* B = dynamic_cast<const TBrush*>(Source)) {
    if (B == this) return;
    const bool Same = FColor == B->FColor && FStyle == B->FStyle;
    FColor = B->FColor;
    FStyle = B->FStyle;
    if (!Same && OnChange) OnChange(this);
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vz
