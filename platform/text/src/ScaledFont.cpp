/*
 * Turns a font description into measurements and glyph slots at one em height and horizontal
 * scale. The constructors resolve the face first, then fix the em, then the scale, which is
 * relative to the average width at that em. Layout gives one slot per UTF-16 unit, with advances
 * in fractions of an em, so the slots do not depend on size. Advances, widths and ABC values take
 * those slots and round them through Rounded; the painter uses the unrounded slots. The Reference
 * functions measure the same way at one fixed em.
 */
#include "text/TextEngine.h"
#include "graphics/src/HbOwners.h"

#include <QHash>
#include <hb.h>
#include <algorithm>
#include <cmath>

namespace vz::text {

namespace {

// Em height used where a font description leaves the height at 0.
constexpr double kDefaultEm = 12.0;

bool IsControl(char32_t C) { return C < 0x20 || (C >= 0x7F && C < 0xA0); }

}  // namespace

bool IsUprightInVertical(char32_t C) {
  struct TRange {
    char32_t Lo, Hi;
  };
  // The ranges must stay in ascending order without overlaps, since the loop gives up at the first
  // range that starts beyond C. For U+0041 that is the first entry; U+3042 passes on to 2E80-A4CF
  // and is upright.
  static constexpr TRange kUpright[] = {
      {0x00A7, 0x00A7},  {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x00B1, 0x00B1}, {0x00BC, 0x00BE},
      {0x00D7, 0x00D7},  {0x00F7, 0x00F7}, {0x1100, 0x11FF}, {0x2016, 0x2016}, {0x2020, 0x2021},
      {0x2030, 0x2031},  {0x203B, 0x203C}, {0x2100, 0x218F}, {0x2460, 0x24FF}, {0x25A0, 0x27BF},
      {0x2B50, 0x2B59},  {0x2E80, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xE000, 0xFAFF},
      {0xFE10, 0xFE1F},  {0xFE30, 0xFE6F}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE7}, {0x1F000, 0x1FAFF},
      {0x20000, 0x3FFFF}};
  for (const TRange& R : kUpright) {
    if (C < R.Lo) return false;
    if (C <= R.Hi) return true;
  }
  return false;
}

TScaledFont::TScaledFont(const TLogFont& Font) : FLog(Font), FResolved(ResolveFace(Font)) {
  const TDesignMetrics& M = FResolved.Face->Metrics();
  double Em = kDefaultEm;
  // A negative height is the em itself, a positive one the cell height. With 1000 units per em and
  // a cell of 1200 units, a height of 24 gives an em of 20. Zero keeps kDefaultEm.
  if (Font.lfHeight < 0) Em = -double(Font.lfHeight);
  else if (Font.lfHeight > 0) Em = double(Font.lfHeight) * M.UnitsPerEm / M.CellHeight();
  // Must run before the width is looked at: NaturalAvgWidth depends on FEm. The 0 leaves the scale
  // at 1.
  Init(Em, 0);
  // Relative to the average width the font reports, so that a description
  // whose width is its own average width measures exactly as the natural one.
  if (Font.lfWidth != 0)
    FXScale = std::abs(double(Font.lfWidth)) / std::max(1.0, std::round(NaturalAvgWidth()));
}

// The em and average width given here set the size, not the height and width in Font. FLog still
// holds those, and TextMetric reads its lfHeight.
TScaledFont::TScaledFont(const TLogFont& Font, double EmHeight, double AvgWidth)
    : FLog(Font), FResolved(ResolveFace(Font)) {
  Init(EmHeight, AvgWidth);
}

void TScaledFont::Init(double EmHeight, double AvgWidth) {
  // A NaN fails the first comparison and infinity the second, so both end at the default, as do
  // zero and negative heights.
  FEm = EmHeight > 0 && std::isfinite(EmHeight) ? EmHeight : kDefaultEm;
  FXScale = 1;
  if (AvgWidth > 0 && std::isfinite(AvgWidth)) FXScale = AvgWidth / NaturalAvgWidth();
}

double TScaledFont::Ascent() const {
  const TDesignMetrics& M = Face().Metrics();
  return M.WinAscent * FEm / M.UnitsPerEm;
}

double TScaledFont::CellHeight() const {
  const TDesignMetrics& M = Face().Metrics();
  return M.CellHeight() * FEm / M.UnitsPerEm;
}

double TScaledFont::NaturalAvgWidth() const {
  const TDesignMetrics& M = Face().Metrics();
  return M.AvgCharWidth * FEm / M.UnitsPerEm;
}

int TScaledFont::Rounded(double Ems) const { return int(std::lround(Ems * FEm * FXScale)); }

TTextMetric TScaledFont::TextMetric() const {
  const TDesignMetrics& M = Face().Metrics();
  const double S = FEm / M.UnitsPerEm;
  TTextMetric TM;
  TM.tmAscent = int(std::lround(M.WinAscent * S));
  if (FLog.lfHeight > 0) {
    // The requested cell height is reported exactly, and the descent takes up the rounding: height
    // 24 with an ascent rounded to 21 leaves 3.
    TM.tmHeight = FLog.lfHeight;
    TM.tmDescent = TM.tmHeight - TM.tmAscent;
    TM.tmInternalLeading = TM.tmHeight - int(std::lround(FEm));
  } else {
    TM.tmDescent = int(std::lround(M.WinDescent * S));
    TM.tmHeight = TM.tmAscent + TM.tmDescent;
    TM.tmInternalLeading = TM.tmHeight - int(std::lround(FEm));
  }
  // Line gap of hhea beyond what the Windows ascent and descent already hold.
  const int Gap = M.HheaLineGap - (M.CellHeight() - (M.HheaAscender + M.HheaDescender));
  // With a line gap of 200, a cell of 1200 and hhea extents summing to 1100, 100 units remain, or
  // 2 at an em of 20 and 1000 units per em. A negative remainder counts as 0.
  TM.tmExternalLeading = std::max(0, int(std::lround(Gap * S)));
  TM.tmAveCharWidth = int(std::lround(M.AvgCharWidth * S * FXScale));
  TM.tmMaxCharWidth = int(std::lround(M.MaxAdvance * S * FXScale));
  TM.tmWeight = FLog.lfWeight > 0 ? FLog.lfWeight : FW_NORMAL;
  TM.tmOverhang = Overhang();
  TM.tmDigitizedAspectX = TM.tmDigitizedAspectY = 96;
  TM.tmFirstChar = 0x20;
  TM.tmLastChar = 0xFFFC;
  TM.tmDefaultChar = 0x30FB;
  TM.tmBreakChar = 0x20;
  TM.tmItalic = FLog.lfItalic;
  TM.tmUnderlined = FLog.lfUnderline;
  TM.tmStruckOut = FLog.lfStrikeOut;
  // Bit 0 set means variable pitch; 2 = vector, 4 = TrueType outlines.
  TM.tmPitchAndFamily = uint8_t((M.FixedPitch ? 0 : 1) | 2 | 4);
  // An explicit character set is echoed back; for the default one the answer depends on whether
  // the face has hiragana U+3042.
  TM.tmCharSet = FLog.lfCharSet != DEFAULT_CHARSET ? FLog.lfCharSet
                 : Face().HasChar(0x3042)          ? uint8_t(SHIFTJIS_CHARSET)
                                                   : uint8_t(ANSI_CHARSET);
  return TM;
}

namespace {

// Slot indexes equal UTF-16 indexes in Text, which callers rely on to match slots with characters
// and given advances.
std::vector<TGlyphSlot> LayoutOf(const TResolvedFace& Resolved, const QString& Text) {
  const int N = int(Text.size());
  std::vector<TGlyphSlot> Slots(size_t(std::max(N, 0)));
  const TFace* Primary = Resolved.Face.get();
  const TFace* Fallback = FallbackFace().get();
  const TFace* Supplement = nullptr;  // looked up at the first character both lack
  const char16_t* U = reinterpret_cast<const char16_t*>(Text.utf16());
  for (int I = 0; I < N; ++I) {
    TGlyphSlot& S = Slots[size_t(I)];
    S.Face = Primary;
    char32_t C = U[I];
    // An unpaired surrogate is not joined to anything and is looked up under its own value.
    const bool Pair = QChar::isHighSurrogate(C) && I + 1 < N && QChar::isLowSurrogate(U[I + 1]);
    if (Pair) {
      C = QChar::surrogateToUcs4(U[I], U[I + 1]);
      Slots[size_t(I + 1)].Face = Primary;  // trailing half: nothing of its own
    }
    if (!IsControl(C)) {
      unsigned Glyph = Primary->Glyph(C);
      if (!Glyph && Fallback != Primary) {
        if (unsigned Found = Fallback->Glyph(C)) {
          Glyph = Found;
          S.Face = Fallback;
        }
      }
      if (!Glyph) {
        if (!Supplement) {
          const QString& Family = Primary->Family();
          const bool Serif = Family.contains(QLatin1String("Mincho"), Qt::CaseInsensitive) ||
                             Family.contains(QLatin1String("Serif"), Qt::CaseInsensitive);
          Supplement = SupplementFace(Serif).get();
          // Keeps the search from being repeated for each further character that both faces lack;
          // looking in Primary again just finds nothing.
          if (!Supplement) Supplement = Primary;
        }
        if (unsigned Found = Supplement->Glyph(C)) {
          Glyph = Found;
          S.Face = Supplement;
        }
      }
      // Glyph may still be 0 here. The slot is then drawn with the primary face's missing-glyph
      // shape and takes up its advance.
      S.Glyph = Glyph;
      S.Draw = true;
      S.Advance = double(S.Face->Advance(Glyph)) / S.Face->Metrics().UnitsPerEm;
      S.Upright = Resolved.Vertical && IsUprightInVertical(C);
    }
    if (Pair) ++I;
  }
  if (!Resolved.Vertical) return Slots;

  // Upright stretches take their vertical forms and advances from shaping
  // top to bottom; one stretch per face.
  const THbBuffer Buffer(hb_buffer_create());
  hb_buffer_t* const Buf = Buffer.get();
  for (int Start = 0; Start < N;) {
    const TGlyphSlot& First = Slots[size_t(Start)];
    if (!First.Upright) {
      ++Start;
      continue;
    }
    auto Continues = [&](int J) {
      const TGlyphSlot& S = Slots[size_t(J)];
      // The trailing half of a pair is neither drawn nor upright, so without this test it would
      // end the stretch in the middle of a run. J is at least Start + 1, so J - 1 is valid.
      if (!S.Draw && QChar::isLowSurrogate(U[J]) && QChar::isHighSurrogate(U[J - 1])) return true;
      return S.Upright && S.Face == First.Face;
    };
    int End = Start + 1;
    while (End < N && Continues(End)) ++End;
    const TFace* Face = First.Face;
    const double Upem = Face->Metrics().UnitsPerEm;
    hb_buffer_clear_contents(Buf);
    // The whole text is passed with a window on the stretch, so cluster values are indexes into
    // Text: a stretch from 3 to 5 yields clusters 3 and 4, which index Slots directly.
    hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(U), N, unsigned(Start), End - Start);
    hb_buffer_set_direction(Buf, HB_DIRECTION_TTB);
    hb_buffer_set_script(Buf, HB_SCRIPT_HAN);
    hb_buffer_set_language(Buf, hb_language_from_string("ja", -1));
    hb_shape(Face->HbFont(), Buf, nullptr, 0);
    unsigned Count = 0;
    hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buf, &Count);
    hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, nullptr);
    std::vector<unsigned> Own(size_t(End - Start));
    for (int I = Start; I < End; ++I) {
      // The unshaped glyphs are saved before the slots are reset. A character that shaping merges
      // into another's cluster then stays undrawn with no advance.
      Own[size_t(I - Start)] = Slots[size_t(I)].Glyph;
      Slots[size_t(I)].Advance = 0;
      Slots[size_t(I)].Draw = false;
    }
    for (unsigned K = 0; K < Count; ++K) {
      const int Cluster = int(Info[K].cluster);
      if (Cluster < Start || Cluster >= End) continue;
      TGlyphSlot& S = Slots[size_t(Cluster)];
      // The first glyph of a cluster fills the slot; further ones add just their advance.
      if (!S.Draw) {
        S.Draw = true;
        S.Glyph = Info[K].codepoint;
        const unsigned Mine = Own[size_t(Cluster - Start)];
        // If the character map gave glyph 700 and shaping 7900, 7900 is drawn and 700 kept, for
        // the painter to place as invisible text. A missing glyph (0) is not kept.
        if (Mine != 0 && S.Glyph != Mine) S.TextGlyph = Mine;
        S.XOffset = Pos[K].x_offset / Upem;
        S.YOffset = Pos[K].y_offset / Upem;
      }
      // HarfBuzz's y axis points up, so advances down the column are negative: -1000 at 1000 units
      // per em becomes 1.0.
      S.Advance += -Pos[K].y_advance / Upem;
    }
    Start = End;
  }
  return Slots;
}

}  // namespace

std::vector<TGlyphSlot> TScaledFont::Layout(const QString& Text) const {
  // Vertical layouts are shaped, and vertical text is mostly placed one
  // character at a time, the same characters over and over (a run of
  // labels, a list of addresses): short vertical layouts are kept, by face
  // (opened faces stay for the life of the process) and text.
  constexpr qsizetype kKeptLength = 2;
  constexpr qsizetype kKeptLayouts = 4096;
  // Two units are enough for one surrogate pair. Past this line the face is vertical, so the key
  // need not say so, nor hold a size, as slots are in ems.
  if (!FResolved.Vertical || Text.size() > kKeptLength) return LayoutOf(FResolved, Text);
  using TKey = QPair<const TFace*, QString>;
  thread_local QHash<TKey, std::vector<TGlyphSlot>> Kept;
  const TKey Key(FResolved.Face.get(), Text);
  if (auto It = Kept.constFind(Key); It != Kept.constEnd()) return *It;
  std::vector<TGlyphSlot> Slots = LayoutOf(FResolved, Text);
  // Dropping the whole table bounds its memory; the entries are simply shaped again when next
  // needed.
  if (Kept.size() >= kKeptLayouts) Kept.clear();
  Kept.insert(Key, Slots);
  return Slots;
}

std::vector<int> TScaledFont::Advances(const QString& Text) const {
  const auto Slots = Layout(Text);
  std::vector<int> Out(Slots.size());
  // Each advance is rounded on its own, so TextWidth is the sum of rounded values: three advances
  // of 6.4 give 18, not 19.
  for (size_t I = 0; I < Slots.size(); ++I) Out[I] = Rounded(Slots[I].Advance);
  return Out;
}

int TScaledFont::TextWidth(const QString& Text) const {
  int W = 0;
  for (int A : Advances(Text)) W += A;
  return W;
}

int TScaledFont::CharAdvance(char16_t Char) const {
  // A string of one unit yields exactly one slot, so index 0 exists.
  return Rounded(Layout(QString(QChar(Char)))[0].Advance);
}

TABC TScaledFont::CharABC(char16_t Char) const {
  const TGlyphSlot S = Layout(QString(QChar(Char)))[0];
  const int Adv = Rounded(S.Advance);
  TABC Abc;
  if (!S.Draw || S.Upright) {
    // With no sideways ink to measure, the whole advance is reported as the black box.
    Abc.abcB = unsigned(std::max(Adv, 0));
    return Abc;
  }
  int Bearing = 0, Width = 0;
  S.Face->InkExtents(S.Glyph, Bearing, Width);
  const double Upem = S.Face->Metrics().UnitsPerEm;
  Abc.abcA = Rounded(Bearing / Upem);
  Abc.abcB = unsigned(std::max(0, Rounded(Width / Upem)));
  // Taken as the remainder so that A + B + C equals the rounded advance: 10 with A 1 and B 8
  // leaves 1. It goes negative where ink reaches past the advance.
  Abc.abcC = Adv - Abc.abcA - int(Abc.abcB);
  return Abc;
}

std::vector<TKerningPair> TScaledFont::KerningPairs() const {
  const double Upem = Face().Metrics().UnitsPerEm;
  std::vector<TKerningPair> Out;
  for (const TKerningPair& P : Face().KerningPairs()) {
    const int K = Rounded(P.iKernAmount / Upem);
    // Pairs that round to nothing at this size are left out: -20 of 1000 units at an em of 12 is
    // -0.24.
    if (K != 0) Out.push_back({P.wFirst, P.wSecond, K});
  }
  return Out;
}

namespace {
TLogFont ReferenceFont(const TLogFont& Font) {
  TLogFont R = Font;
  // The negative sign selects the em rather than the cell height, so results do not vary with the
  // size, width or rotation asked for.
  R.lfHeight = -ReferenceEm;
  R.lfWidth = 0;
  R.lfEscapement = R.lfOrientation = 0;
  return R;
}
}  // namespace

std::vector<int> ReferenceAdvances(const TLogFont& Font, const QString& Text) {
  return TScaledFont(ReferenceFont(Font)).Advances(Text);
}

int ReferenceOverhang(const TLogFont& Font) { return TScaledFont(ReferenceFont(Font)).Overhang(); }

std::vector<TKerningPair> ReferenceKerningPairs(const TLogFont& Font) {
  return TScaledFont(ReferenceFont(Font)).KerningPairs();
}

}  // namespace vz::text
