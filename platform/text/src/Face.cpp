/*
 * Loads one face of a font file through HarfBuzz and answers glyph, advance, ink and kerning
 * queries on it in design units. Open() looks in a process-wide cache under a lock; on a miss it
 * reads the advances and header tables, replaces unusable metrics by estimates and stores the
 * finished face. After that only two parts of a face still change: the glyph cache, filled lookup
 * by lookup through atomics, and the kerning list, built on first request behind a once-flag.
 */
#include "text/TextEngine.h"
#include "core/Exceptions.h"
#include "graphics/src/HbOwners.h"

#include <QFileInfo>
#include <QHash>
#include <hb-ot.h>
#include <hb.h>
#include <mutex>

namespace vz::text {

namespace {

// Marks a cache slot not looked up yet. It must differ from 0, which is a valid answer: the face
// lacks the character.
constexpr uint32_t kUnknownGlyph = 0xFFFFFFFFu;

// Font tables are big-endian. A read past the end gives 0, so an absent or short table needs no
// check by the caller.
uint16_t U16(const QByteArray& T, int Off) {
  if (Off < 0 || Off + 2 > T.size()) return 0;
  return uint16_t((uint8_t(T[Off]) << 8) | uint8_t(T[Off + 1]));
}
int16_t S16(const QByteArray& T, int Off) { return int16_t(U16(T, Off)); }
uint32_t U32(const QByteArray& T, int Off) {
  return (uint32_t(U16(T, Off)) << 16) | U16(T, Off + 2);
}

QByteArray ReadTable(hb_face_t* Face, const char* Tag) {
  return TableOf(Face, hb_tag_from_string(Tag, 4));
}

// Len goes in as the buffer size and comes out as the length written, so it is set again before
// the second try.
QString NameOf(hb_face_t* Face, hb_ot_name_id_t Id) {
  char Buf[256];
  unsigned Len = sizeof Buf;
  if (hb_ot_name_get_utf8(Face, Id, hb_language_from_string("en", -1), &Len, Buf) == 0) {
    Len = sizeof Buf;
    if (hb_ot_name_get_utf8(Face, Id, HB_LANGUAGE_INVALID, &Len, Buf) == 0) return {};
  }
  return QString::fromUtf8(Buf, int(Len));
}

struct TFaceCache {
  std::mutex Lock;  // faces are opened from any thread
  QHash<QString, std::shared_ptr<const TFace>> Faces;
};
TFaceCache& Cache() {
  static TFaceCache C;
  return C;
}

}  // namespace

// The key uses the canonical path, so a symbolic link and its target share one face. Failures
// throw before anything is stored, and a later call tries again.
std::shared_ptr<const TFace> TFace::Open(const QString& FilePath, int Index) {
  const QString Canon = QFileInfo(FilePath).canonicalFilePath();
  if (Canon.isEmpty()) throw EFOpenError(QStringLiteral("Font file not found: %1").arg(FilePath));
  const QString Key = Canon + QLatin1Char('#') + QString::number(Index);
  // Held through the whole load, so two threads asking for the same new face cannot build it
  // twice.
  std::lock_guard<std::mutex> Guard(Cache().Lock);
  auto& Faces = Cache().Faces;
  if (auto It = Faces.constFind(Key); It != Faces.constEnd()) return *It;

  const THbFace HbFace = HbFaceOfFile(Canon, Index);
  if (!HbFace) throw EFOpenError(QStringLiteral("Font file cannot be read: %1").arg(Canon));
  const unsigned Upem = hb_face_get_upem(HbFace.get());
  const unsigned Glyphs = hb_face_get_glyph_count(HbFace.get());
  if (Glyphs == 0 || Upem == 0)
    throw EFOpenError(QStringLiteral("Not a usable font: %1").arg(Canon));

  std::shared_ptr<TFace> F(new TFace);
  F->FFilePath = Canon;
  F->FIndex = Index;
  F->FGlyphCount = int(Glyphs);
  F->FFont.reset(hb_font_create(HbFace.get()));  // scale = units per em; holds the face
  F->FFamily = NameOf(hb_font_get_face(F->HbFont()), HB_OT_NAME_ID_FONT_FAMILY);

  F->FAdvances.resize(Glyphs);
  for (unsigned G = 0; G < Glyphs; ++G)
    F->FAdvances[G] = hb_font_get_glyph_h_advance(F->HbFont(), G);
  // All 65536 slots are set before Glyph() is first called for the average width below.
  F->FBmpGlyphs.reset(new std::atomic<uint32_t>[0x10000]);
  for (unsigned C = 0; C < 0x10000; ++C)
    F->FBmpGlyphs[C].store(kUnknownGlyph, std::memory_order_relaxed);

  hb_face_t* Face = hb_font_get_face(F->HbFont());
  const QByteArray Head = ReadTable(Face, "head"), Hhea = ReadTable(Face, "hhea"),
                   Os2 = ReadTable(Face, "OS/2"), Post = ReadTable(Face, "post");
  TDesignMetrics& M = F->FMetrics;
  M.UnitsPerEm = int(Upem);
  M.HheaAscender = S16(Hhea, 4);
  // The table stores descents as negative numbers: -200 becomes 200.
  M.HheaDescender = -S16(Hhea, 6);
  M.HheaLineGap = S16(Hhea, 8);
  M.MaxAdvance = U16(Hhea, 10);
  // The last field read here is two bytes at offset 76, so 78 bytes cover them all.
  if (Os2.size() >= 78) {
    M.AvgCharWidth = S16(Os2, 2);
    M.Weight = U16(Os2, 4);
    M.StrikeoutSize = S16(Os2, 26);
    M.StrikeoutPosition = S16(Os2, 28);
    M.Italic = (U16(Os2, 62) & 1) != 0;
    M.WinAscent = U16(Os2, 74);
    M.WinDescent = U16(Os2, 76);
  } else {
    M.Italic = (U16(Head, 44) & 2) != 0;
  }
  if (M.WinAscent + M.WinDescent <= 0) {
    M.WinAscent = M.HheaAscender;
    M.WinDescent = M.HheaDescender;
  }
  // Last resort, which keeps the cell height positive: an em of 2048 gives 1638 above and 410
  // below the baseline.
  if (M.WinAscent + M.WinDescent <= 0) {
    M.WinAscent = int(Upem) * 4 / 5;
    M.WinDescent = int(Upem) - M.WinAscent;
  }
  // Uses the glyph cache and the advances, so both must be filled by now.
  if (M.AvgCharWidth <= 0) {
    const unsigned X = F->Glyph(U'x');
    M.AvgCharWidth = X ? F->Advance(X) : int(Upem) / 2;
  }
  if (M.MaxAdvance <= 0) M.MaxAdvance = int(Upem);
  M.UnderlinePosition = -S16(Post, 8);
  M.UnderlineThickness = S16(Post, 10);
  M.FixedPitch = U32(Post, 12) != 0;
  // The strikeout defaults below build on this value and on the final ascent, so the order
  // matters.
  if (M.UnderlineThickness <= 0) M.UnderlineThickness = std::max(1, int(Upem) / 20);
  if (M.StrikeoutSize <= 0) M.StrikeoutSize = M.UnderlineThickness;
  if (M.StrikeoutPosition <= 0) M.StrikeoutPosition = M.WinAscent / 3;

  Faces.insert(Key, F);
  return F;
}

void TFace::TFontRelease::operator()(hb_font_t* Font) const { hb_font_destroy(Font); }

TFace::~TFace() = default;

unsigned TFace::Glyph(char32_t Char) const {
  if (Char < 0x10000) {
    // Threads that look a character up at once store the same glyph.
    std::atomic<uint32_t>& Slot = FBmpGlyphs[Char];
    // Relaxed order is enough: the slot's value stands alone and guards no other data. Misses are
    // cached too, as 0.
    uint32_t Found = Slot.load(std::memory_order_relaxed);
    if (Found == kUnknownGlyph) {
      hb_codepoint_t G = 0;
      Found = hb_font_get_nominal_glyph(FFont.get(), Char, &G) ? G : 0;
      Slot.store(Found, std::memory_order_relaxed);
    }
    return Found;
  }
  hb_codepoint_t G = 0;
  return hb_font_get_nominal_glyph(FFont.get(), Char, &G) ? G : 0;
}

int TFace::Advance(unsigned Glyph) const { return Glyph < FAdvances.size() ? FAdvances[Glyph] : 0; }

void TFace::InkExtents(unsigned Glyph, int& XBearing, int& Width) const {
  hb_glyph_extents_t E{};
  if (hb_font_get_glyph_extents(FFont.get(), Glyph, &E)) {
    XBearing = E.x_bearing;
    Width = E.width;
  } else {
    XBearing = 0;
    Width = 0;
  }
}

TFace::TInkBox TFace::GlyphInk(unsigned Glyph) const {
  hb_glyph_extents_t E{};
  if (!hb_font_get_glyph_extents(FFont.get(), Glyph, &E)) return {};
  // HarfBuzz gives the height as negative when y points up: a bearing of 700 and a height of -710
  // put the bottom at -10.
  return {E.x_bearing, E.y_bearing, E.x_bearing + E.width, E.y_bearing + E.height};
}

QByteArray TFace::Table(const char* Tag) const {
  return ReadTable(hb_font_get_face(FFont.get()), Tag);
}

const std::vector<TKerningPair>& TFace::KerningPairs() const {
  // Threads arriving during the first computation wait for it, so the list is complete when it is
  // read.
  std::call_once(FKerningOnce, [this] { MakeKerningPairs(); });
  return *FKerning;
}

void TFace::MakeKerningPairs() const {
  auto Pairs = std::make_unique<std::vector<TKerningPair>>();
  // Shape every pair with kerning alone switched on: this reads GPOS pair
  // positioning and the older kern table alike.
  const hb_feature_t Features[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const THbBuffer Buffer(hb_buffer_create());
  hb_buffer_t* const Buf = Buffer.get();
  for (char32_t A = 0x20; A <= 0x7E; ++A) {
    const unsigned GA = Glyph(A);
    if (!GA) continue;
    for (char32_t B = 0x20; B <= 0x7E; ++B) {
      if (!Glyph(B)) continue;
      // This also resets direction, script and language, which is why they are set again for each
      // pair.
      hb_buffer_clear_contents(Buf);
      const uint32_t Text[2] = {uint32_t(A), uint32_t(B)};
      hb_buffer_add_utf32(Buf, Text, 2, 0, 2);
      hb_buffer_set_direction(Buf, HB_DIRECTION_LTR);
      hb_buffer_set_script(Buf, HB_SCRIPT_LATIN);
      hb_buffer_set_language(Buf, hb_language_from_string("en", -1));
      hb_shape(FFont.get(), Buf, Features, 4);
      unsigned N = 0;
      hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buf, &N);
      hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, nullptr);
      // A pair that was merged, split or given another first glyph is skipped, as its advance
      // difference would not be kerning.
      if (N != 2 || Info[0].codepoint != GA) continue;
      // Kerning shows as a change of the first glyph's advance: 540 after shaping against 600 by
      // design gives -60.
      const int Kern = Pos[0].x_advance - Advance(GA);
      if (Kern != 0) Pairs->push_back({char16_t(A), char16_t(B), Kern});
    }
  }
  FKerning = std::move(Pairs);
}

}  // namespace vz::text
