#pragma once
// Fonts as the text layer measures and draws them: a face name resolved to an
// installed font file, the design metrics of that face, and a logical font
// (TLogFont) scaled to its own units.
//
// Measurement is unhinted and device independent: every advance is the
// face's design advance scaled to the em height given by lfHeight (and
// stretched by lfWidth), rounded to whole units per character. The same font
// therefore measures the same in logical units on any device.

#include "graphics/Canvas.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct hb_font_t;

namespace vz::text {

// Design metrics of a face, in font design units. Descents are positive.
struct TDesignMetrics {
  int UnitsPerEm = 1000;
  int WinAscent = 0, WinDescent = 0;        // OS/2 (hhea where the face has no OS/2 table)
  int HheaAscender = 0, HheaDescender = 0;  // hhea, descender positive
  int HheaLineGap = 0;
  int AvgCharWidth = 0;       // OS/2 xAvgCharWidth (estimated where 0)
  int MaxAdvance = 0;         // hhea advanceWidthMax
  int UnderlinePosition = 0;  // post: distance below the baseline, positive
  int UnderlineThickness = 0;
  int StrikeoutPosition = 0;  // OS/2: height above the baseline
  int StrikeoutSize = 0;
  int Weight = 400;  // OS/2 usWeightClass
  bool Italic = false;
  bool FixedPitch = false;  // post isFixedPitch
  int CellHeight() const { return WinAscent + WinDescent; }
};

// One face of one font file. Faces are opened once and live for the process.
// Any thread: a face is shared by every thread (the export replays pages on
// worker threads); its caches fill under atomics and a once-flag.
class TFace {
public:
  // Opens (or returns the already opened) face Index of FilePath; raises
  // EFOpenError when the file is not a usable font.
  static std::shared_ptr<const TFace> Open(const QString& FilePath, int Index = 0);
  ~TFace();
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;

  const QString& FilePath() const { return FFilePath; }  // canonical path
  int Index() const { return FIndex; }
  const QString& Family() const { return FFamily; }  // English family name
  const TDesignMetrics& Metrics() const { return FMetrics; }
  int GlyphCount() const { return FGlyphCount; }

  unsigned Glyph(char32_t Char) const;  // 0: the face has no glyph for Char
  bool HasChar(char32_t Char) const { return Glyph(Char) != 0; }
  int Advance(unsigned Glyph) const;  // horizontal, design units
  // Horizontal ink extents of a glyph: left side bearing and width, design units.
  void InkExtents(unsigned Glyph, int& XBearing, int& Width) const;
  // Ink box of a glyph, design units from the glyph's origin, y up: Top is
  // the height of the ink above the baseline, Bottom that of its lowest
  // point (negative below the baseline). All 0 for a glyph without ink.
  struct TInkBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  TInkBox GlyphInk(unsigned Glyph) const;
  // Kerning between the printable ASCII characters U+0020..U+007E, design
  // units, from the face's kerning data (GPOS or kern table). Computed once.
  const std::vector<TKerningPair>& KerningPairs() const;
  QByteArray Table(const char* Tag) const;           // raw table, empty if absent
  hb_font_t* HbFont() const { return FFont.get(); }  // scaled to design units

private:
  TFace() = default;
  void MakeKerningPairs() const;
  QString FFilePath, FFamily;
  int FIndex = 0, FGlyphCount = 0;
  TDesignMetrics FMetrics;
  struct TFontRelease {  // hb_font_destroy (Face.cpp)
    void operator()(hb_font_t* Font) const;
  };
  std::unique_ptr<hb_font_t, TFontRelease> FFont;
  std::unique_ptr<std::atomic<uint32_t>[]> FBmpGlyphs;  // cmap cache for the BMP
  std::vector<int32_t> FAdvances;                       // per glyph
  mutable std::unique_ptr<std::vector<TKerningPair>> FKerning;
  mutable std::once_flag FKerningOnce;
};

// A face name resolved to a face.
struct TResolvedFace {
  std::shared_ptr<const TFace> Face;
  bool Known = false;     // the name (or an alias of it) names an installed face
  bool Vertical = false;  // "@" before the name: the vertical-writing form
  bool SynthBold = false, SynthItalic = false;  // style the face lacks, drawn synthesised
};

// Resolves a face name through the font configuration (with the project's
// aliases for the Windows face names). "@" in front asks for the vertical form
// of the face. A name that resolves to nothing installed gives FallbackFace(),
// never a face without kana and kanji. A name that fills the description's
// face field (31 code units, so probably cut there) and resolves to nothing
// is completed to the one installed family that begins with it, if there is
// exactly one. Results are cached. Any thread.
TResolvedFace ResolveFace(const QString& FaceName, int Weight = FW_NORMAL, bool Italic = false);
TResolvedFace ResolveFace(const TLogFont& Font);
// The Japanese face used for unknown names and for characters a face lacks
// (IPAPGothic where installed).
std::shared_ptr<const TFace> FallbackFace();
// The face behind the font's face and FallbackFace() for the characters both
// lack, the JIS X 0213 characters outside the Basic Multilingual Plane among
// them (Noto Serif CJK JP for serif faces, Noto Sans CJK JP for the others);
// null where it is not installed.
std::shared_ptr<const TFace> SupplementFace(bool Serif);

// Characters that stand upright in vertical writing (CJK ideographs, kana,
// full-width forms, CJK punctuation); all others lie sideways.
bool IsUprightInVertical(char32_t Char);

// One code unit of a laid-out string.
struct TGlyphSlot {
  const TFace* Face = nullptr;  // the font's face, or the fallback for a missing character
  unsigned Glyph = 0;
  bool Draw = false;                // false: nothing to draw (trailing surrogate, control, ligated)
  bool Upright = false;             // vertical run: drawn upright in its vertical form
  double Advance = 0;               // along the run, in ems (natural width)
  double XOffset = 0, YOffset = 0;  // upright glyphs: offset from the vertical origin, ems, y up
  // The character's own glyph where shaping put another form in its place
  // (the vertical forms of punctuation and brackets); 0 otherwise.
  unsigned TextGlyph = 0;
};

// A logical font measured in its own units: lfHeight gives the em height
// (negative: character height; positive: cell height, ascent + descent from
// usWinAscent/usWinDescent; 0: a default of 12 units), lfWidth a wanted
// average character width (0: natural), "@" the vertical form.
class TScaledFont {
public:
  explicit TScaledFont(const TLogFont& Font);
  // The same face at a given em height and average width (0 = natural), for
  // drawing a run in device pixels.
  TScaledFont(const TLogFont& Font, double EmHeight, double AvgWidth);

  const TLogFont& LogFont() const { return FLog; }
  const TResolvedFace& Resolved() const { return FResolved; }
  const TFace& Face() const { return *FResolved.Face; }
  bool Vertical() const { return FResolved.Vertical; }
  double Em() const { return FEm; }          // em height in the font's units
  double XScale() const { return FXScale; }  // stretch along the run from lfWidth
  double Ascent() const;                     // unrounded, from usWinAscent
  double CellHeight() const;                 // unrounded ascent + descent
  double NaturalAvgWidth() const;            // unrounded, without the stretch

  TTextMetric TextMetric() const;
  std::vector<TGlyphSlot> Layout(const QString& Text) const;
  // Advance of each code unit along the run, rounded to whole units; the
  // trailing half of a surrogate pair gets 0.
  std::vector<int> Advances(const QString& Text) const;
  int TextWidth(const QString& Text) const;  // the sum of Advances()
  int CharAdvance(char16_t Char) const;
  TABC CharABC(char16_t Char) const;
  std::vector<TKerningPair> KerningPairs() const;  // in the font's units
  // Overhang of synthesised styles; drawn bold and italic add no width here.
  int Overhang() const { return 0; }

private:
  void Init(double EmHeight, double AvgWidth);
  int Rounded(double Ems) const;
  TLogFont FLog;
  TResolvedFace FResolved;
  double FEm = 12, FXScale = 1;
};

// The reference measures of line fitting: the font's face and style at an em
// height of 4096 and natural width.
constexpr int ReferenceEm = 4096;
std::vector<int> ReferenceAdvances(const TLogFont& Font, const QString& Text);
int ReferenceOverhang(const TLogFont& Font);
std::vector<TKerningPair> ReferenceKerningPairs(const TLogFont& Font);

}  // namespace vz::text
