// Fonts of the PDF writer. A page builder notes the glyphs that each page
// draws, with their texts, widths and (for Type 3) outlines, read from the
// raw font of its own thread; the document maps them onto its fonts and
// writes each face with the writer of its kind (at the end of this file).
//
// A TrueType face is embedded as a subset that keeps its glyph ids (so a
// glyph's code in the content is its id, whatever form shaping chose:
// vertical forms included) with a Unicode map built from the text each
// glyph was drawn for; a glyph drawn for two texts goes into a second font
// over the same program with a map of its own, so that every extractor
// gives each text back. A CID-keyed face with CFF outlines is embedded the
// same way as its compact font program (CIDFontType0C), its glyph ids its
// CIDs. Any other face, or one whose licence allows no embedded subset, is
// written as Type 3 fonts of its glyphs' outlines, 256 codes each, a code
// for each glyph and text.

#include "PdfWriter.h"

#include "HbOwners.h"
#include "PdfSyntax.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <hb-subset.h>
#include <hb.h>
#include <functional>
#include <map>
#include <optional>

namespace vz::pdf {

namespace {

// Glyph space numbers (thousandths of the em) are written to a tenth.
constexpr int kGlyphDecimals = 1;

quint16 U16(const QByteArray& T, qsizetype At) {
  return At + 2 <= T.size() ? qFromBigEndian<quint16>(T.constData() + At) : 0;
}

// The face's PostScript name as a PDF name allows it (letters, digits, '-').
// (Name id 6 of the naming table: bytes on the Macintosh platform, else
// UTF-16BE, of which the low bytes are kept.)
QByteArray PostScriptName(const QRawFont& Raw) {
  const QByteArray Names = Raw.fontTable("name");
  const int Count = U16(Names, 2), Strings = U16(Names, 4);
  QByteArray Name;
  for (int I = 0; I < Count && Name.isEmpty(); ++I) {
    const qsizetype Record = 6 + qsizetype(I) * 12;
    const int Platform = U16(Names, Record), Id = U16(Names, Record + 6),
              Length = U16(Names, Record + 8), Offset = U16(Names, Record + 10);
    if (Id != 6 || Strings + Offset + Length > Names.size()) continue;
    const QByteArray Bytes = Names.mid(Strings + Offset, Length);
    if (Platform == 1) Name = Bytes;
    else if (Platform == 0 || Platform == 3)
      for (qsizetype Low = 1; Low < Bytes.size(); Low += 2) Name += Bytes[Low];
  }
  if (Name.isEmpty()) Name = Raw.familyName().toLatin1();
  QByteArray Clean;
  for (char C : Name)
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-')
      Clean += C;
  return Clean.isEmpty() ? QByteArray("Font") : Clean.left(60);
}

// Whether a CFF table holds one CID-keyed font: the first operator of its
// top dictionary is ROS (12 30). (Header, then the Name INDEX, then the Top
// DICT INDEX; the dictionary's operands come before its operator.)
bool IsIdentityCidCff(const QByteArray& Cff) {
  auto Byte = [&](qsizetype At) { return At < Cff.size() ? quint8(Cff[At]) : 0; };
  auto SkipIndex = [&](qsizetype At, qsizetype& Data) -> qsizetype {
    const int Count = Byte(At) << 8 | Byte(At + 1);
    if (Count == 0) return At + 2;
    const int Size = Byte(At + 2);
    if (Size < 1 || Size > 4) return -1;
    auto Offset = [&](int I) {
      quint32 V = 0;
      for (int K = 0; K < Size; ++K) V = V << 8 | Byte(At + 3 + qsizetype(I) * Size + K);
      return qsizetype(V);
    };
    Data = At + 3 + qsizetype(Count + 1) * Size - 1;
    return Data + Offset(Count);
  };
  qsizetype Data = 0;
  const qsizetype Top = SkipIndex(Byte(2), Data);  // after the Name INDEX
  if (Top < 0 || Top >= Cff.size()) return false;
  qsizetype TopData = 0;
  if (SkipIndex(Top, TopData) < 0) return false;
  const int Size = Byte(Top + 2);
  quint32 First = 0;
  for (int K = 0; K < Size; ++K) First = First << 8 | Byte(Top + 3 + K);
  // Skip the operands of the first entry to its operator.
  qsizetype At = TopData + qsizetype(First);
  for (int Guard = 0; Guard < 8 && At < Cff.size(); ++Guard) {
    const int B = Byte(At);
    if (B == 12) return Byte(At + 1) == 30;
    if (B <= 21) return false;  // another operator first
    if (B == 28) At += 3;
    else if (B == 29) At += 5;
    else if (B == 30) {  // a real number: nibbles up to 0xf
      ++At;
      while (At < Cff.size() && (Byte(At) & 0x0F) != 0x0F && (Byte(At) >> 4) != 0x0F) ++At;
      ++At;
    } else if (B >= 32 && B <= 246) At += 1;
    else if (B >= 247 && B <= 254) At += 2;
    else return false;
  }
  return false;
}

// Six capital letters that mark a subset, different for each font.
QByteArray SubsetTag(int N) {
  QByteArray Tag(6, 'A');
  for (int I = 5; I >= 0 && N > 0; --I, N /= 26) Tag[I] = char('A' + N % 26);
  return Tag + "+";
}

// The Unicode map (ToUnicode CMap) of codes to their texts, Digits
// hexadecimal digits a code; codes without a text are left out.
QByteArray UnicodeMap(const std::vector<std::pair<unsigned, QString>>& Texts, int Digits) {
  QByteArray CMap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<" +
      Hex(0, Digits) + "> <" + QByteArray(Digits, 'F') + ">\nendcodespacerange\n";
  std::vector<std::pair<unsigned, QString>> Entries;
  for (const auto& Entry : Texts)
    if (!Entry.second.isEmpty()) Entries.push_back(Entry);
  // Blocks of at most 100 entries.
  for (size_t First = 0; First < Entries.size(); First += 100) {
    const size_t End = std::min(Entries.size(), First + 100);
    CMap += QByteArray::number(qsizetype(End - First)) + " beginbfchar\n";
    for (size_t K = First; K < End; ++K)
      CMap += "<" + Hex(Entries[K].first, Digits) + "> <" + Utf16Hex(Entries[K].second) + ">\n";
    CMap += "endbfchar\n";
  }
  CMap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return CMap;
}

// The face of a TrueType file that may be embedded as a subset, or null:
// a file that cannot be read, other outlines, or a licence that allows no
// embedding of a subset (restricted, bitmaps only, no subsetting). The
// outlines are read where the file lies: they are megabytes in a CJK face,
// and each builder (each worker of an export) asks once for every face.
THbFace SubsettableFace(const QString& File, int Index) {
  if (File.isEmpty()) return nullptr;
  THbFace Face = HbFaceOfFile(File, Index);
  if (!Face || hb_face_get_glyph_count(Face.get()) == 0) return nullptr;
  // CFF outlines: only a CID-keyed face (its top dictionary opens with the
  // ROS operator, 12 30), whose glyph ids are its CIDs in Identity order.
  if (!HasTable(Face.get(), HB_TAG('g', 'l', 'y', 'f'))) {
    const THbBlob Table(hb_face_reference_table(Face.get(), HB_TAG('C', 'F', 'F', ' ')));
    unsigned Length = 0;
    const char* Data = hb_blob_get_data(Table.get(), &Length);
    const QByteArray Cff = QByteArray::fromRawData(Data, Data ? qsizetype(Length) : 0);
    if (Cff.size() < 8 || !IsIdentityCidCff(Cff)) return nullptr;
  }
  const QByteArray Os2 = TableOf(Face.get(), HB_TAG('O', 'S', '/', '2'));
  const quint16 FsType = U16(Os2, 8);
  const bool Restricted = (FsType & 0x000E) == 0x0002;
  if (Restricted || (FsType & 0x0300)) return nullptr;
  return Face;
}

using THbSubsetInput = THbOwner<hb_subset_input_t, hb_subset_input_destroy>;

// The subset of the face's file that holds Glyphs and the missing glyph;
// empty where the file cannot be read or subset. KeepIds: each glyph at
// its own id; else renumbered (a CID-keyed CFF program keeps each glyph's
// CID in its charset, which is what the codes name).
QByteArray SubsetOfFile(const TFaceInfo& Info, const std::vector<quint32>& Glyphs, bool KeepIds) {
  const THbFace Face = HbFaceOfFile(Info.File, Info.Index);
  const THbSubsetInput In(hb_subset_input_create_or_fail());
  if (!Face || !In) return {};
  hb_set_t* Keep = hb_subset_input_glyph_set(In.get());
  hb_set_add(Keep, 0);
  for (quint32 G : Glyphs) hb_set_add(Keep, G);
  // Layout, vertical metrics and hinting serve shaping and screens: the
  // PDF places every glyph itself.
  hb_set_t* Drop = hb_subset_input_set(In.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* Tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG",
                          "kern", "DSIG", "gasp", "hdmx", "LTSH", "PCLT", "VDMX"})
    hb_set_add(Drop, hb_tag_from_string(Tag, 4));
  hb_subset_input_set_flags(In.get(),
                            (KeepIds ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT) |
                                HB_SUBSET_FLAGS_NO_HINTING);
  const THbFace Subset(hb_subset_or_fail(Face.get(), In.get()));
  return Subset ? BytesOf(THbBlob(hb_face_reference_blob(Subset.get())).get()) : QByteArray();
}

// The compact font program of an OpenType subset with CFF outlines: its CFF table.
QByteArray CffTable(const QByteArray& OpenType) {
  if (OpenType.isEmpty()) return {};
  const THbBlob Blob(hb_blob_create(OpenType.constData(), unsigned(OpenType.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const THbFace Face(hb_face_create(Blob.get(), 0));
  return TableOf(Face.get(), HB_TAG('C', 'F', 'F', ' '));
}

// The characters that the face's own character map gives each glyph (the
// first of several), for glyphs drawn without a text.
std::unordered_map<quint32, QString> CharactersOfGlyphs(const QString& File, int Index) {
  std::unordered_map<quint32, QString> Out;
  const THbFace Face = HbFaceOfFile(File, Index);
  if (!Face) return Out;
  const THbFont Font(hb_font_create(Face.get()));
  const THbSet Characters(hb_set_create());
  hb_face_collect_unicodes(Face.get(), Characters.get());
  for (hb_codepoint_t U = HB_SET_VALUE_INVALID; hb_set_next(Characters.get(), &U);) {
    hb_codepoint_t G = 0;
    if (hb_font_get_nominal_glyph(Font.get(), U, &G) && G != 0 && !Out.count(G)) {
      const char32_t C = char32_t(U);
      Out.emplace(G, QString::fromUcs4(&C, 1));
    }
  }
  return Out;
}

// The glyph set of a subset (CIDSet): a bit for each code from 0 to the
// highest used, the first code in the first byte's high bit.
QByteArray GlyphSet(const std::vector<quint32>& Used) {
  quint32 Last = 0;
  for (quint32 G : Used) Last = std::max(Last, G);
  QByteArray Bits(qsizetype(Last / 8 + 1), '\0');
  Bits[0] = char(0x80);  // the missing glyph, always in the subset
  for (quint32 G : Used) Bits[qsizetype(G / 8)] = char(Bits[qsizetype(G / 8)] | (0x80 >> (G % 8)));
  return Bits;
}

}  // namespace

// ---- The glyphs of a page ------------------------------------------------------------

struct TPageFonts::TFace {
  std::shared_ptr<const TFaceInfo> Info;
  QRawFont Raw;  // at 1000 pixels: thousandths of the em
  std::unordered_map<quint32, int> Widths;
  std::unordered_map<quint32, QPainterPath> Outlines;  // Type 3
  // Vertical writing (TrueType): from the face's vertical metrics as
  // shaping top to bottom takes them (vmtx and VORG, else its design
  // metrics), by glyph: the vertical advance and the vertical origin from
  // the horizontal one, thousandths of the em.
  THbFont Shaper;
  std::unordered_map<quint32, std::array<int, 3>> Vertical;
  const std::array<int, 3>& VerticalOf(quint32 Glyph) {
    auto It = Vertical.find(Glyph);
    if (It != Vertical.end()) return It->second;
    if (!Shaper)
      if (const THbFace Face = HbFaceOfFile(Info->File, Info->Index))
        Shaper.reset(hb_font_create(Face.get()));  // scale: units of the em
    std::array<int, 3> Metrics{-1000, 0, -120};
    if (Shaper) {
      const double Upem = std::max(1u, hb_face_get_upem(hb_font_get_face(Shaper.get())));
      hb_position_t X = 0, Y = 0;
      hb_font_get_glyph_v_origin(Shaper.get(), Glyph, &X, &Y);
      // The origin written is the em box's bottom left corner (the shaping's
      // origin is its top middle), where the readers that place boxes by
      // the origins alone (poppler) put a character's box: the glyph is
      // drawn at the same place either way.
      Metrics = {int(std::lround(hb_font_get_glyph_v_advance(Shaper.get(), Glyph) * 1000 / Upem)),
                 int(std::lround(X * 1000 / Upem)) - 500, int(std::lround(Y * 1000 / Upem)) - 1000};
    }
    return Vertical.emplace(Glyph, Metrics).first->second;
  }
};

struct TPageFonts::TPageFont {
  TFontUse Use;
  std::unordered_map<quint32, size_t> Index;  // TrueType: glyph -> Use.Glyphs
};

// The page's fonts of one face (or of one key of a face: see Use).
struct TPageFonts::TPageFace {
  std::vector<TPageFont*> Fonts;
  // Type 3: by glyph, each text it was drawn for with where it is shown:
  // the font's index in Fonts << 8 | its code in the font.
  std::unordered_map<quint32, std::vector<std::pair<QString, unsigned>>> Codes;
};

TPageFonts::TPageFonts() = default;
TPageFonts::~TPageFonts() = default;

void TPageFonts::StartPage() {
  FPage.clear();
  FPageByFace.clear();
  FLastPage = nullptr;
  FLastPageId = nullptr;
}

std::vector<TFontUse> TPageFonts::TakePage() {
  std::vector<TFontUse> Out;
  Out.reserve(FPage.size());
  for (auto& Font : FPage) Out.push_back(std::move(Font->Use));
  StartPage();
  return Out;
}

TPageFonts::TFace& TPageFonts::FaceOf(const TPdfGlyphRun& Run) {
  if (Run.FontId == FLastId && FLast) return *FLast;
  std::unique_ptr<TFace>& Slot = FFaces[Run.FontId];
  if (!Slot) {
    Slot = std::make_unique<TFace>();
    TFace& Face = *Slot;
    Face.Raw = Run.Font;
    Face.Raw.setPixelSize(1000);
    auto Info = std::make_shared<TFaceInfo>();
    Info->File = Run.FontFile;
    Info->Index = Run.FontIndex;
    // Other faces are drawn from their outlines (Type 3).
    if (const THbFace Program = SubsettableFace(Info->File, Info->Index)) {
      Info->TrueType = true;
      Info->Cff = !HasTable(Program.get(), HB_TAG('g', 'l', 'y', 'f'));
      Info->GlyphCount = hb_face_get_glyph_count(Program.get());
    }
    Info->PostScriptName = PostScriptName(Face.Raw);
    const QByteArray Head = Face.Raw.fontTable("head");
    const double Upem = std::max<quint16>(1, U16(Head, 18));
    auto Design = [&](qsizetype At) { return qint16(U16(Head, At)) * 1000.0 / Upem; };
    Info->BBox = "[";
    for (qsizetype At : {36, 38, 40, 42}) Num(Info->BBox, Design(At), kGlyphDecimals);
    Info->BBox += "]";
    // The horizontal header's ascender and descender: the em box of the
    // CJK faces, which extractors take as each character's box.
    const QByteArray Hhea = Face.Raw.fontTable("hhea");
    Info->Ascent = Hhea.size() >= 8 ? qint16(U16(Hhea, 4)) * 1000.0 / Upem : Face.Raw.ascent();
    Info->Descent = Hhea.size() >= 8 ? qint16(U16(Hhea, 6)) * 1000.0 / Upem : -Face.Raw.descent();
    Info->CapHeight = Face.Raw.capHeight() > 0 ? Face.Raw.capHeight() : Face.Raw.ascent();
    Face.Info = std::move(Info);
  }
  FLastId = Run.FontId;
  FLast = Slot.get();
  return *FLast;
}

TPageFonts::TShown TPageFonts::Use(const TPdfGlyphRun& Run, quint32 Glyph, QStringView Text) {
  TFace& Face = FaceOf(Run);
  TShown Shown;
  auto Width = Face.Widths.find(Glyph);
  if (Width == Face.Widths.end()) {
    QPointF Advance;
    int Design = 0;
    if (Face.Raw.advancesForGlyphIndexes(&Glyph, &Advance, 1, QRawFont::UseDesignMetrics))
      Design = qRound(Advance.x());
    Width = Face.Widths.emplace(Glyph, Design).first;
  }
  Shown.Width = Width->second;
  // The archival levels allow no use of the missing glyph of a font
  // program: drawn for a character no face has, it goes as its outline, in
  // Type 3 fonts of the face's own (by a key of their own).
  const bool Outlines = !Face.Info->TrueType || (Glyph == 0 && FConformance != pcNone);
  // Vertical runs of a TrueType face go in fonts of their own in vertical
  // writing, over the face's one program.
  const bool Vertical = Run.Vertical && !Outlines;
  const void* Key = Outlines && Face.Info->TrueType ? static_cast<const char*>(Run.FontId) + 1
                    : Vertical                      ? static_cast<const char*>(Run.FontId) + 2
                                                    : Run.FontId;
  if (Key != FLastPageId || !FLastPage) {
    std::unique_ptr<TPageFace>& Slot = FPageByFace[Key];
    if (!Slot) Slot = std::make_unique<TPageFace>();
    FLastPage = Slot.get();
    FLastPageId = Key;
  }
  TPageFace& PageFace = *FLastPage;
  auto NewFont = [&] {
    auto Font = std::make_unique<TPageFont>();
    Font->Use.Name = ResourceName("F", qint64(FPage.size() + 1));
    Font->Use.FontId = Vertical ? Run.FontId : Key;
    Font->Use.Face = Face.Info;
    Font->Use.Outlines = Outlines;
    Font->Use.Vertical = Vertical;
    PageFace.Fonts.push_back(Font.get());
    FPage.push_back(std::move(Font));
    return PageFace.Fonts.back();
  };
  if (!Outlines) {
    if (Vertical) {
      const std::array<int, 3>& Metrics = Face.VerticalOf(Glyph);
      Shown.Vertical = true;
      Shown.VAdvance = Metrics[0];
      Shown.VX = Metrics[1];
      Shown.VY = Metrics[2];
    }
    // (A compact font program has no code-to-glyph map for codes past it.)
    if (Glyph == 0 && !Text.isEmpty() && !Face.Info->Cff)
      Glyph = ExtraCode(Face.Info->GlyphCount, Text);
    Shown.Code = Glyph;
    // The first of the face's fonts that shows the code for this text, or
    // does not show it yet; else a new one.
    auto Fitting =
        std::find_if(PageFace.Fonts.begin(), PageFace.Fonts.end(), [&](const TPageFont* Font) {
          auto Known = Font->Index.find(Glyph);
          return Known == Font->Index.end() || Font->Use.Glyphs[Known->second].Text == Text;
        });
    TPageFont* Font = Fitting != PageFace.Fonts.end() ? *Fitting : NewFont();
    // The glyph as the font keeps it, made only for a glyph new to the font.
    if (Font->Index.try_emplace(Glyph, Font->Use.Glyphs.size()).second) {
      TGlyphUse Use{Glyph, Text.toString(), Shown.Width, {}};
      Use.VAdvance = Shown.VAdvance;
      Use.VX = Shown.VX;
      Use.VY = Shown.VY;
      Font->Use.Glyphs.push_back(std::move(Use));
    }
    Shown.Resource = &Font->Use.Name;
    return Shown;
  }
  std::vector<std::pair<QString, unsigned>>& Known = PageFace.Codes[Glyph];
  auto Same = std::find_if(Known.begin(), Known.end(),
                           [&](const std::pair<QString, unsigned>& K) { return K.first == Text; });
  if (Same == Known.end()) {
    if (PageFace.Fonts.empty() || PageFace.Fonts.back()->Use.Glyphs.size() == 256) NewFont();
    TFontUse& Font = PageFace.Fonts.back()->Use;
    const unsigned Where = unsigned(PageFace.Fonts.size() - 1) << 8 | unsigned(Font.Glyphs.size());
    auto Outline = Face.Outlines.find(Glyph);
    if (Outline == Face.Outlines.end())
      Outline = Face.Outlines.emplace(Glyph, Face.Raw.pathForGlyph(Glyph)).first;
    Font.Glyphs.push_back({Glyph, Text.toString(), Shown.Width, Outline->second});
    Same = Known.emplace(Known.end(), Font.Glyphs.back().Text, Where);
  }
  Shown.Resource = &PageFace.Fonts[size_t(Same->second >> 8)]->Use.Name;
  Shown.Code = Same->second & 0xFF;
  Shown.Digits = 2;
  return Shown;
}

quint32 ExtraCode(quint32 GlyphCount, QStringView Text) {
  constexpr quint32 kCodes = 0x10000;
  if (GlyphCount + 1 >= kCodes) return 0;
  // FNV-1a over the text's code units: the same code for the same text in
  // every page and every run.
  quint32 H = 2166136261u;
  for (QChar C : Text) H = (H ^ C.unicode()) * 16777619u;
  return GlyphCount + H % (kCodes - GlyphCount);
}

// ---- The fonts of the document -------------------------------------------------------

namespace {

// A face as the document writes it: what every page drew with it, and the
// fonts that show it.
struct TDocFace {
  std::shared_ptr<const TFaceInfo> Info;
  bool Outlines = false;          // Type 3 fonts
  std::map<quint32, int> Widths;  // by code (TGlyphUse::Glyph), thousandths of the em
  // Codes drawn in vertical writing: advance, origin x and y.
  std::map<quint32, std::array<int, 3>> VerticalMetrics;
  // An embedded program: fonts over the one program, each with its own
  // Unicode map, for a glyph drawn for different texts.
  struct TVariant {
    std::unordered_map<quint32, QString> Texts;
    int Id = 0;
    bool Vertical = false;  // Identity-V
  };
  std::vector<TVariant> Variants;
  // Type 3: each font the glyphs of its codes, the same for every page
  // that shows the same glyphs and texts.
  struct TChunk {
    std::vector<TGlyphUse> Glyphs;
    int Id = 0;
  };
  std::vector<TChunk> Chunks;
  std::map<QByteArray, size_t> ChunkByKey;
};

// Whether the variant can show each glyph of Use with its text: the same
// writing direction, and no glyph of Use in it for another text.
bool Fits(const TDocFace::TVariant& Variant, const TFontUse& Use) {
  if (Variant.Vertical != Use.Vertical) return false;
  for (const TGlyphUse& G : Use.Glyphs) {
    auto Known = Variant.Texts.find(G.Glyph);
    if (Known != Variant.Texts.end() && Known->second != G.Text) return false;
  }
  return true;
}

// The font object of the embedded face's variant that shows Use: the first
// that fits, else a new one.
int VariantFor(TObjects& Objects, TDocFace& Face, const TFontUse& Use) {
  auto Fitting = std::find_if(Face.Variants.begin(), Face.Variants.end(),
                              [&](const TDocFace::TVariant& V) { return Fits(V, Use); });
  if (Fitting == Face.Variants.end()) {
    Fitting = Face.Variants.emplace(Face.Variants.end());
    Fitting->Id = Objects.Reserve();
    Fitting->Vertical = Use.Vertical;
  }
  for (const TGlyphUse& G : Use.Glyphs) Fitting->Texts.emplace(G.Glyph, G.Text);
  return Fitting->Id;
}

// The font object of the Type 3 face's chunk that shows Use's glyphs and
// texts, a new one for glyphs and texts not shown before.
int ChunkFor(TObjects& Objects, TDocFace& Face, const TFontUse& Use) {
  QByteArray Key;
  for (const TGlyphUse& G : Use.Glyphs)
    Key += QByteArray::number(G.Glyph) + ":" + G.Text.toUtf8().toHex() + ";";
  auto [Known, New] = Face.ChunkByKey.emplace(Key, Face.Chunks.size());
  if (New) Face.Chunks.push_back({Use.Glyphs, Objects.Reserve()});
  return Face.Chunks[Known->second].Id;
}

// What the writers of one face's fonts share: the file's objects, the face,
// and at level 2u the characters that the face's own map gives its glyphs
// (read from its file at the first code drawn without a text).
struct TFaceOutput {
  TObjects& Objects;
  const TDocFace& Face;
  TPdfConformance Conformance;
  std::optional<std::unordered_map<quint32, QString>> Characters;

  const TFaceInfo& Info() const { return *Face.Info; }

  // A new stream object of Data, deflated; its number.
  int Stream(const QByteArray& Dict, const QByteArray& Data) {
    const int Id = Objects.Reserve();
    Objects.WriteStream(Id, Dict, Data);
    return Id;
  }

  // A new Unicode map (ToUnicode) of the codes' texts, Digits hexadecimal
  // digits a code; its number. Under 2u every code maps to text: one drawn
  // without a text is given the character that the face's map gives its
  // glyph (GlyphOf), else the replacement character.
  int UnicodeMapStream(std::vector<std::pair<unsigned, QString>> Texts, int Digits,
                       const std::function<quint32(unsigned)>& GlyphOf) {
    if (Conformance == pcPdfA2u)
      for (auto& [Code, Text] : Texts) {
        if (!Text.isEmpty()) continue;
        if (!Characters) Characters = CharactersOfGlyphs(Info().File, Info().Index);
        auto It = Characters->find(GlyphOf(Code));
        Text = It != Characters->end() ? It->second : QString(QChar(0xFFFD));
      }
    return Stream({}, UnicodeMap(Texts, Digits));
  }
};

// ---- Embedded programs: TrueType and compact (CFF) outlines

// The codes of an embedded face's fonts, ascending, and of them the face's
// own glyphs, which its subset keeps; a code past them stands for the
// missing glyph drawn for a character the face lacks.
struct TCodes {
  std::vector<quint32> All, Glyphs;
};

TCodes CodesOf(const TDocFace& Face) {
  TCodes Codes;
  for (const auto& [Code, Width] : Face.Widths) {
    Codes.All.push_back(Code);
    if (Code < Face.Info->GlyphCount) Codes.Glyphs.push_back(Code);
  }
  return Codes;
}

// The font descriptor of an embedded face; its number. FontFile: the entry
// of its program (" /FontFile2 7 0 R"), empty where none could be made. At
// level 1b an embedded subset states its codes (CIDSet).
int WriteDescriptor(TFaceOutput& Out, const QByteArray& BaseFont, const QByteArray& FontFile,
                    const std::vector<quint32>& Codes) {
  const TFaceInfo& Info = Out.Info();
  const int Id = Out.Objects.Reserve();
  QByteArray Desc = "<</Type /FontDescriptor /FontName " + BaseFont + " /Flags 4 /FontBBox " +
                    Info.BBox + " /ItalicAngle 0 /Ascent ";
  Num(Desc, Info.Ascent, kGlyphDecimals);
  Desc += "/Descent ";
  Num(Desc, Info.Descent, kGlyphDecimals);
  Desc += "/CapHeight ";
  Num(Desc, Info.CapHeight, kGlyphDecimals);
  Desc += "/StemV 80" + FontFile;
  if (!FontFile.isEmpty() && Out.Conformance == pcPdfA1b)
    Desc += " /CIDSet " + Ref(Out.Stream({}, GlyphSet(Codes)));
  Desc += ">>";
  Out.Objects.WriteObject(Id, Desc);
  return Id;
}

// A metrics array of a CID font, each run of consecutive codes as its
// first code and the array of their entries: "[37 [600 600 ] 47 [600 ] ]".
template <typename TEntry, typename TAppend>
QByteArray RunsOfCodes(const std::map<quint32, TEntry>& ByCode, TAppend AppendEntry) {
  QByteArray Array = "[";
  for (auto It = ByCode.begin(); It != ByCode.end();) {
    Array += QByteArray::number(It->first) + " [";
    quint32 Last = 0;
    do {
      AppendEntry(Array, It->second);
      Last = It->first;
      ++It;
    } while (It != ByCode.end() && It->first == Last + 1);
    Array += "] ";
  }
  return Array + "]";
}

void AppendInteger(QByteArray& Out, int V) { Out += QByteArray::number(V) + " "; }

// The font objects of an embedded face: the CID font over its program
// (Subtype /CIDFontType2 or /CIDFontType0) with the widths of the codes and
// the vertical metrics of those drawn in vertical writing, as the pages
// placed them (so that a reader puts each glyph and its box where it was
// drawn), and over it one Type 0 font a variant. GlyphMap: the entry that
// leads codes to glyphs, if any.
void WriteCidFonts(TFaceOutput& Out, const QByteArray& BaseFont, const char* Subtype,
                   int DescriptorId, const QByteArray& GlyphMap) {
  const TDocFace& Face = Out.Face;
  QByteArray Metrics = " /W " + RunsOfCodes(Face.Widths, AppendInteger);
  if (!Face.VerticalMetrics.empty())
    Metrics += " /W2 " + RunsOfCodes(Face.VerticalMetrics, [](QByteArray& Array, const auto& M) {
                 for (int V : M) AppendInteger(Array, V);
               });
  const int CidId = Out.Objects.Reserve();
  Out.Objects.WriteObject(CidId, "<</Type /Font /Subtype " + QByteArray(Subtype) + " /BaseFont " +
                                     BaseFont +
                                     " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
                                     "/Supplement 0>> /FontDescriptor " +
                                     Ref(DescriptorId) + " /DW 1000" + Metrics + GlyphMap + ">>");
  const quint32 GlyphCount = Out.Info().GlyphCount;
  for (const TDocFace::TVariant& V : Face.Variants) {
    std::vector<std::pair<unsigned, QString>> Texts(V.Texts.begin(), V.Texts.end());
    std::sort(Texts.begin(), Texts.end());
    const int MapId = Out.UnicodeMapStream(
        std::move(Texts), 4, [&](unsigned Code) { return Code < GlyphCount ? quint32(Code) : 0u; });
    Out.Objects.WriteObject(V.Id, "<</Type /Font /Subtype /Type0 /BaseFont " + BaseFont +
                                      " /Encoding /Identity-" + (V.Vertical ? "V" : "H") +
                                      " /DescendantFonts [" + Ref(CidId) + "] /ToUnicode " +
                                      Ref(MapId) + ">>");
  }
}

// A TrueType face: a subset that keeps the glyph ids, each code its glyph's
// id; codes past the glyphs lead to the missing glyph through a map of two
// bytes a code (unused codes 0 too).
void WriteTrueTypeFonts(TFaceOutput& Out, const QByteArray& BaseFont) {
  const TCodes Codes = CodesOf(Out.Face);
  const QByteArray Program = SubsetOfFile(Out.Info(), Codes.Glyphs, true);
  QByteArray FontFile;
  if (!Program.isEmpty())
    FontFile = " /FontFile2 " +
               Ref(Out.Stream(" /Length1 " + QByteArray::number(Program.size()), Program));
  const int DescriptorId = WriteDescriptor(Out, BaseFont, FontFile, Codes.All);
  QByteArray ToGlyph = "/Identity";
  if (Codes.All.size() != Codes.Glyphs.size()) {
    QByteArray Map(qsizetype(Codes.All.back() + 1) * 2, '\0');
    for (quint32 G : Codes.Glyphs) {
      Map[qsizetype(G) * 2] = char(G >> 8);
      Map[qsizetype(G) * 2 + 1] = char(G & 0xFF);
    }
    ToGlyph = Ref(Out.Stream({}, Map));
  }
  WriteCidFonts(Out, BaseFont, "/CIDFontType2", DescriptorId, " /CIDToGIDMap " + ToGlyph);
}

// A CID-keyed face with CFF outlines: its compact font program
// (CIDFontType0C), whose charset keeps each glyph's CID, which is what the
// codes name.
void WriteCffFonts(TFaceOutput& Out, const QByteArray& BaseFont) {
  const TCodes Codes = CodesOf(Out.Face);
  const QByteArray Program = CffTable(SubsetOfFile(Out.Info(), Codes.Glyphs, false));
  QByteArray FontFile;
  if (!Program.isEmpty())
    FontFile = " /FontFile3 " + Ref(Out.Stream(" /Subtype /CIDFontType0C", Program));
  const int DescriptorId = WriteDescriptor(Out, BaseFont, FontFile, Codes.All);
  WriteCidFonts(Out, BaseFont, "/CIDFontType0", DescriptorId, QByteArray());
}

// ---- Type 3: the glyphs' outlines

// "l b r t " in glyph space (y up) of a box at 1000 pixels an em (y down).
void AppendGlyphBox(QByteArray& Out, const QRectF& Box) {
  Num(Out, Box.left(), kGlyphDecimals);
  Num(Out, -Box.bottom(), kGlyphDecimals);
  Num(Out, Box.right(), kGlyphDecimals);
  Num(Out, -Box.top(), kGlyphDecimals);
}

// The path's operators in glyph space, each subpath closed before the next.
void AppendOutline(QByteArray& Out, const QPainterPath& Path) {
  auto Point = [&](const QPainterPath::Element& E) {
    Num(Out, E.x, kGlyphDecimals);
    Num(Out, -E.y, kGlyphDecimals);
  };
  for (int K = 0; K < Path.elementCount(); ++K) {
    const QPainterPath::Element E = Path.elementAt(K);
    if (E.isMoveTo() && K > 0) Out += "h\n";
    Point(E);
    if (E.isMoveTo()) {
      Out += "m\n";
    } else if (E.isLineTo()) {
      Out += "l\n";
    } else if (E.isCurveTo()) {
      // The first control point; the next two elements are the second and the end.
      for (int D = 1; D <= 2 && K + D < Path.elementCount(); ++D) Point(Path.elementAt(K + D));
      Out += "c\n";
      K += 2;
    }
  }
}

// A glyph's procedure: its width and box (d1), then its outline filled.
QByteArray GlyphProcedure(const TGlyphUse& G) {
  QByteArray Proc = QByteArray::number(G.Width) + " 0 ";
  if (G.Outline.isEmpty()) return Proc + "0 0 0 0 d1\n";
  AppendGlyphBox(Proc, G.Outline.boundingRect());
  Proc += "d1\n";
  AppendOutline(Proc, G.Outline);
  return Proc + "h f\n";
}

// The Type 3 font of a chunk: code N draws the procedure /gN of the chunk's
// Nth glyph. ProcIds: the face's glyph procedures by glyph, shared by its
// fonts, each written at its first use.
void WriteType3Font(TFaceOutput& Out, const TDocFace::TChunk& Chunk,
                    std::map<quint32, int>& ProcIds) {
  const std::vector<TGlyphUse>& Glyphs = Chunk.Glyphs;
  QByteArray Procs = "<<", Differences = "[0 ", Widths = "[";
  QRectF Box;  // of every glyph of the font
  std::vector<std::pair<unsigned, QString>> Texts;
  for (size_t Code = 0; Code < Glyphs.size(); ++Code) {
    const TGlyphUse& G = Glyphs[Code];
    if (!G.Outline.isEmpty()) Box |= G.Outline.boundingRect();
    int& ProcId = ProcIds[G.Glyph];
    if (ProcId == 0) ProcId = Out.Stream({}, GlyphProcedure(G));
    const QByteArray Name = ResourceName("g", qint64(Code));
    Procs += Name + " " + Ref(ProcId) + " ";
    Differences += Name + " ";
    Widths += QByteArray::number(G.Width) + " ";
    Texts.emplace_back(unsigned(Code), G.Text);
  }
  Procs += ">>";
  Differences += "]";
  Widths += "]";
  const int MapId =
      Out.UnicodeMapStream(std::move(Texts), 2, [&](unsigned Code) { return Glyphs[Code].Glyph; });
  QByteArray FontBox = "[";
  AppendGlyphBox(FontBox, Box);
  FontBox += "]";
  Out.Objects.WriteObject(
      Chunk.Id, "<</Type /Font /Subtype /Type3 /Name " + ResourceName("T", Chunk.Id) +
                    " /FontBBox " + FontBox + " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs " +
                    Procs + " /Encoding <</Type /Encoding /Differences " + Differences +
                    ">> /FirstChar 0 /LastChar " +
                    QByteArray::number(qsizetype(Glyphs.size() - 1)) + " /Widths " + Widths +
                    " /ToUnicode " + Ref(MapId) + " /Resources <<>>>>");
}

void WriteType3Fonts(TFaceOutput& Out) {
  std::map<quint32, int> ProcIds;
  for (const TDocFace::TChunk& Chunk : Out.Face.Chunks) WriteType3Font(Out, Chunk, ProcIds);
}

}  // namespace

struct TDocFonts::TImpl {
  std::unordered_map<const void*, size_t> ById;  // a face's FontId: its index in Faces
  std::vector<std::unique_ptr<TDocFace>> Faces;
  TPdfConformance Conformance = pcNone;
};

void TDocFonts::SetConformance(TPdfConformance C) { FImpl->Conformance = C; }

TDocFonts::TDocFonts() : FImpl(std::make_unique<TImpl>()) {}
TDocFonts::~TDocFonts() = default;

QByteArray TDocFonts::Commit(TObjects& Objects, const TFontUse& Use) {
  auto [Known, New] = FImpl->ById.emplace(Use.FontId, FImpl->Faces.size());
  if (New) {
    auto Face = std::make_unique<TDocFace>();
    Face->Info = Use.Face;
    Face->Outlines = Use.Outlines;
    FImpl->Faces.push_back(std::move(Face));
  }
  TDocFace& Face = *FImpl->Faces[Known->second];
  for (const TGlyphUse& G : Use.Glyphs) Face.Widths.emplace(G.Glyph, G.Width);
  if (Use.Vertical)
    for (const TGlyphUse& G : Use.Glyphs)
      Face.VerticalMetrics.emplace(G.Glyph, std::array<int, 3>{G.VAdvance, G.VX, G.VY});
  return Ref(Face.Outlines ? ChunkFor(Objects, Face, Use) : VariantFor(Objects, Face, Use));
}

void TDocFonts::WriteAll(TObjects& Objects) {
  int Subsets = 0;  // the embedded programs so far, for each one's tag
  for (const std::unique_ptr<TDocFace>& Face : FImpl->Faces) {
    TFaceOutput Out{Objects, *Face, FImpl->Conformance, std::nullopt};
    if (Face->Outlines) {
      WriteType3Fonts(Out);
      continue;
    }
    const QByteArray BaseFont = "/" + SubsetTag(++Subsets) + Face->Info->PostScriptName;
    if (Face->Info->Cff) WriteCffFonts(Out, BaseFont);
    else WriteTrueTypeFonts(Out, BaseFont);
  }
}

}  // namespace vz::pdf
