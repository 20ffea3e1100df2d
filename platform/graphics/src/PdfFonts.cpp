// Fonts of the PDF writer. A TrueType face is embedded as a subset that
// keeps its glyph ids (so a glyph's code in the content is its id, whatever
// form shaping chose: vertical forms included) with a Unicode map built from
// the text each glyph was drawn for; a glyph drawn for two texts goes into a
// second font over the same program with a map of its own, so that every
// extractor gives each text back. A face with other outlines (CFF), or one
// whose licence allows no embedded subset, is written as Type 3 fonts of its
// glyphs' outlines, 256 codes each, a code for each glyph and text.

#include "PdfWriter.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <hb-subset.h>
#include <hb.h>
#include <map>

namespace vz::pdf {

struct TFonts::TFace {
  ~TFace() { hb_face_destroy(Program); }
  QString File;
  int Index = 0;
  hb_face_t* Program = nullptr;  // TrueType: the font file, held from the first glyph on
  QRawFont Raw;                  // at 1000 pixels: thousandths of the em
  bool TrueType = false;
  std::unordered_map<quint32, int> Widths;  // by glyph id, thousandths of the em
  // TrueType: a glyph's code is its id. Each variant is a font of its own
  // over the same embedded program with its own Unicode map, for a glyph
  // drawn for different texts (one glyph may serve a character and its
  // compatibility form, a caller may name any text).
  struct TVariant {
    QByteArray Name;
    std::unordered_map<quint32, QString> Texts;
  };
  std::vector<TVariant> Variants;
  // Type 3: each code one glyph and one text; 256 codes a font.
  struct TCode {
    quint32 Glyph;
    QString Text;
  };
  std::vector<std::vector<TCode>> Chunks;
  std::vector<QByteArray> ChunkNames;
  std::unordered_map<quint32, std::vector<std::pair<QString, int>>>
      Codes;  // glyph: text, chunk << 8 | code
};

TFonts::TFonts() = default;
TFonts::~TFonts() = default;

namespace {

QByteArray Hex(unsigned V, int Digits) {
  return QByteArray::number(V, 16).toUpper().rightJustified(Digits, '0');
}

quint16 U16(const QByteArray& T, qsizetype At) {
  return At + 2 <= T.size() ? qFromBigEndian<quint16>(T.constData() + At) : 0;
}

// The face's PostScript name as a PDF name allows it (letters, digits, '-').
QByteArray PostScriptName(const QRawFont& Raw) {
  const QByteArray T = Raw.fontTable("name");
  const int Count = U16(T, 2), Strings = U16(T, 4);
  QByteArray Name;
  for (int I = 0; I < Count && Name.isEmpty(); ++I) {
    const qsizetype R = 6 + qsizetype(I) * 12;
    const int Platform = U16(T, R), Id = U16(T, R + 6), Len = U16(T, R + 8), Off = U16(T, R + 10);
    if (Id != 6 || Strings + Off + Len > T.size()) continue;
    const QByteArray Raw8 = T.mid(Strings + Off, Len);
    if (Platform == 1) Name = Raw8;
    else if (Platform == 0 || Platform == 3)
      for (qsizetype J = 1; J < Raw8.size(); J += 2) Name += Raw8[J];
  }
  if (Name.isEmpty()) Name = Raw.familyName().toLatin1();
  QByteArray Clean;
  for (char C : Name)
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-')
      Clean += C;
  return Clean.isEmpty() ? QByteArray("Font") : Clean.left(60);
}

// Six capital letters that mark a subset, different for each font.
QByteArray SubsetTag(int N) {
  QByteArray Tag(6, 'A');
  for (int I = 5; I >= 0 && N > 0; --I, N /= 26) Tag[I] = char('A' + N % 26);
  return Tag + "+";
}

QByteArray UnicodeMap(const std::vector<std::pair<unsigned, QString>>& Map, int Digits) {
  QByteArray M =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<" +
      Hex(0, Digits) + "> <" + QByteArray(Digits, 'F') + ">\nendcodespacerange\n";
  std::vector<std::pair<unsigned, QString>> Entries;
  for (const auto& E : Map)
    if (!E.second.isEmpty()) Entries.push_back(E);
  for (size_t I = 0; I < Entries.size(); I += 100) {
    const size_t End = std::min(Entries.size(), I + 100);
    M += QByteArray::number(qsizetype(End - I)) + " beginbfchar\n";
    for (size_t J = I; J < End; ++J)
      M += "<" + Hex(Entries[J].first, Digits) + "> <" + Utf16Hex(Entries[J].second) + ">\n";
    M += "endbfchar\n";
  }
  M += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return M;
}

// The subset of a TrueType face that holds Glyphs (and the missing glyph)
// at their own ids; empty when the file cannot be subset.
// The face of a TrueType file that may be embedded as a subset, or null:
// a file that cannot be read, other outlines, or a licence that allows no
// embedding of a subset (restricted, bitmaps only, no subsetting).
hb_face_t* SubsettableFace(const QString& File, int Index, const QRawFont& Raw) {
  if (File.isEmpty() || Raw.fontTable("glyf").isEmpty()) return nullptr;
  const QByteArray Os2 = Raw.fontTable("OS/2");
  const quint16 FsType = U16(Os2, 8);
  const bool Restricted = (FsType & 0x000E) == 0x0002;
  if (Restricted || (FsType & 0x0300)) return nullptr;
  hb_blob_t* Blob = hb_blob_create_from_file_or_fail(QFile::encodeName(File).constData());
  if (!Blob) return nullptr;
  hb_face_t* Face = hb_face_create(Blob, unsigned(Index));
  hb_blob_destroy(Blob);
  if (hb_face_get_glyph_count(Face) == 0) {
    hb_face_destroy(Face);
    return nullptr;
  }
  return Face;
}

// The subset of a TrueType face that holds Glyphs (and the missing glyph)
// at their own ids; empty when it cannot be made.
QByteArray SubsetKeepingIds(hb_face_t* Face, const std::vector<quint32>& Glyphs) {
  QByteArray Out;
  if (hb_subset_input_t* In = hb_subset_input_create_or_fail()) {
    hb_set_t* Keep = hb_subset_input_glyph_set(In);
    hb_set_add(Keep, 0);
    for (quint32 G : Glyphs) hb_set_add(Keep, G);
    // Layout, vertical metrics and hinting serve shaping and screens: the
    // PDF places every glyph itself.
    hb_set_t* Drop = hb_subset_input_set(In, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* Tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG",
                            "kern", "DSIG", "gasp", "hdmx", "LTSH", "PCLT", "VDMX"})
      hb_set_add(Drop, hb_tag_from_string(Tag, 4));
    hb_subset_input_set_flags(In, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    if (hb_face_t* Sub = hb_subset_or_fail(Face, In)) {
      hb_blob_t* Data = hb_face_reference_blob(Sub);
      unsigned Len = 0;
      const char* P = hb_blob_get_data(Data, &Len);
      if (P && Len > 0) Out = QByteArray(P, qsizetype(Len));
      hb_blob_destroy(Data);
      hb_face_destroy(Sub);
    }
    hb_subset_input_destroy(In);
  }
  return Out;
}

void Num(QByteArray& Out, double V) {
  AppendNumber(Out, V, 1);
  Out += ' ';
}

}  // namespace

std::unique_ptr<TFonts::TFace> TFonts::NewFace(const TPdfGlyphRun& Run) {
  auto F = std::make_unique<TFace>();
  F->File = Run.FontFile;
  F->Index = Run.FontIndex;
  F->Raw = Run.Font;
  F->Raw.setPixelSize(1000);
  // Other faces are drawn from their outlines (Type 3).
  F->Program = SubsettableFace(F->File, F->Index, F->Raw);
  F->TrueType = F->Program != nullptr;
  FOrder.push_back(F.get());
  return F;
}

TFonts::TShown TFonts::Use(const TPdfGlyphRun& Run, quint32 Glyph, const QString& Text) {
  if (Run.FontId != FLastId || !FLast) {
    std::unique_ptr<TFace>& Slot = FFaces[Run.FontId];
    if (!Slot) Slot = NewFace(Run);
    FLastId = Run.FontId;
    FLast = Slot.get();
  }
  TFace* F = FLast;
  TShown S;
  auto W = F->Widths.find(Glyph);
  if (W == F->Widths.end()) {
    QPointF Advance;
    int Width = 0;
    if (F->Raw.advancesForGlyphIndexes(&Glyph, &Advance, 1, QRawFont::UseDesignMetrics))
      Width = qRound(Advance.x());
    W = F->Widths.emplace(Glyph, Width).first;
  }
  S.Width = W->second;
  if (F->TrueType) {
    S.Code = Glyph;
    for (TFace::TVariant& V : F->Variants) {
      auto It = V.Texts.find(Glyph);
      if (It == V.Texts.end()) {
        V.Texts.emplace(Glyph, Text);
        S.Resource = &V.Name;
        return S;
      }
      if (It->second == Text) {
        S.Resource = &V.Name;
        return S;
      }
    }
    F->Variants.push_back({"/F" + QByteArray::number(FNextName++), {{Glyph, Text}}});
    S.Resource = &F->Variants.back().Name;
    return S;
  }
  std::vector<std::pair<QString, int>>& Known = F->Codes[Glyph];
  int Slot = -1;
  for (const auto& [T, At] : Known)
    if (T == Text) Slot = At;
  if (Slot < 0) {
    if (F->Chunks.empty() || F->Chunks.back().size() == 256) {
      F->Chunks.emplace_back();
      F->ChunkNames.push_back("/F" + QByteArray::number(FNextName++));
    }
    Slot = int(F->Chunks.size() - 1) << 8 | int(F->Chunks.back().size());
    F->Chunks.back().push_back({Glyph, Text});
    Known.emplace_back(Text, Slot);
  }
  S.Resource = &F->ChunkNames[size_t(Slot >> 8)];
  S.Code = unsigned(Slot & 0xFF);
  S.Digits = 2;
  return S;
}

QByteArray TFonts::WriteAll(TObjects& Objects) {
  QByteArray Entries;
  int Tag = 0;
  for (TFace* F : FOrder) {
    const QRawFont& Raw = F->Raw;
    const QByteArray Head = Raw.fontTable("head");
    const double Upem = std::max<quint16>(1, U16(Head, 18));
    auto Design = [&](qsizetype At) { return qint16(U16(Head, At)) * 1000.0 / Upem; };
    QByteArray BBox = "[";
    for (qsizetype At : {36, 38, 40, 42}) Num(BBox, Design(At));
    BBox += "]";

    if (F->TrueType) {
      std::vector<quint32> Used;
      for (const auto& [G, Width] : F->Widths) Used.push_back(G);
      std::sort(Used.begin(), Used.end());
      const QByteArray BaseFont = "/" + SubsetTag(++Tag) + PostScriptName(Raw);
      const QByteArray Program = SubsetKeepingIds(F->Program, Used);
      int FileId = 0;
      if (!Program.isEmpty()) {
        FileId = Objects.Reserve();
        Objects.WriteStream(FileId, " /Length1 " + QByteArray::number(Program.size()), Program);
      }
      const int DescId = Objects.Reserve();
      QByteArray Desc = "<</Type /FontDescriptor /FontName " + BaseFont + " /Flags 4 /FontBBox " +
                        BBox + " /ItalicAngle 0 /Ascent ";
      // The horizontal header's ascender and descender: the em box of the
      // CJK faces, which extractors take as each character's box.
      const QByteArray Hhea = Raw.fontTable("hhea");
      Num(Desc, Hhea.size() >= 8 ? qint16(U16(Hhea, 4)) * 1000.0 / Upem : Raw.ascent());
      Desc += "/Descent ";
      Num(Desc, Hhea.size() >= 8 ? qint16(U16(Hhea, 6)) * 1000.0 / Upem : -Raw.descent());
      Desc += "/CapHeight ";
      Num(Desc, Raw.capHeight() > 0 ? Raw.capHeight() : Raw.ascent());
      Desc += "/StemV 80";
      if (FileId) Desc += " /FontFile2 " + QByteArray::number(FileId) + " 0 R";
      Desc += ">>";
      Objects.WriteObject(DescId, Desc);
      // Widths of consecutive ids share one array.
      QByteArray W = "[";
      for (size_t I = 0; I < Used.size();) {
        size_t J = I;
        W += QByteArray::number(Used[I]) + " [";
        while (J < Used.size() && (J == I || Used[J] == Used[J - 1] + 1)) {
          W += QByteArray::number(F->Widths[Used[J]]) + " ";
          ++J;
        }
        W += "] ";
        I = J;
      }
      W += "]";
      const int CidId = Objects.Reserve();
      Objects.WriteObject(CidId, "<</Type /Font /Subtype /CIDFontType2 /BaseFont " + BaseFont +
                                     " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
                                     "/Supplement 0>> /FontDescriptor " +
                                     QByteArray::number(DescId) + " 0 R /DW 1000 /W " + W +
                                     " /CIDToGIDMap /Identity>>");
      for (const TFace::TVariant& V : F->Variants) {
        std::vector<std::pair<unsigned, QString>> Map(V.Texts.begin(), V.Texts.end());
        std::sort(Map.begin(), Map.end());
        const int MapId = Objects.Reserve();
        Objects.WriteStream(MapId, QByteArray(), UnicodeMap(Map, 4));
        const int FontId = Objects.Reserve();
        Objects.WriteObject(FontId, "<</Type /Font /Subtype /Type0 /BaseFont " + BaseFont +
                                        " /Encoding /Identity-H /DescendantFonts [" +
                                        QByteArray::number(CidId) + " 0 R] /ToUnicode " +
                                        QByteArray::number(MapId) + " 0 R>>");
        Entries += V.Name + " " + QByteArray::number(FontId) + " 0 R ";
      }
      continue;
    }

    for (size_t C = 0; C < F->Chunks.size(); ++C) {
      const std::vector<TFace::TCode>& Glyphs = F->Chunks[C];
      QByteArray Procs = "<<", Differences = "[0 ", Widths = "[";
      QRectF All;
      std::vector<std::pair<unsigned, QString>> Map;
      for (size_t Code = 0; Code < Glyphs.size(); ++Code) {
        const TFace::TCode& G = Glyphs[Code];
        const int Width = F->Widths[G.Glyph];
        const QPainterPath Path = Raw.pathForGlyph(G.Glyph);
        const QRectF B = Path.boundingRect();
        QByteArray Proc = QByteArray::number(Width) + " 0 ";
        if (Path.isEmpty()) {
          Proc += "0 0 0 0 d1\n";
        } else {
          All |= B;
          Num(Proc, B.left());
          Num(Proc, -B.bottom());
          Num(Proc, B.right());
          Num(Proc, -B.top());
          Proc += "d1\n";
          QByteArray Outline;
          for (int I = 0; I < Path.elementCount(); ++I) {
            const QPainterPath::Element E = Path.elementAt(I);
            if (E.type == QPainterPath::MoveToElement && I > 0) Outline += "h\n";
            Num(Outline, E.x);
            Num(Outline, -E.y);
            if (E.type == QPainterPath::MoveToElement) {
              Outline += "m\n";
            } else if (E.type == QPainterPath::LineToElement) {
              Outline += "l\n";
            } else if (E.type == QPainterPath::CurveToElement) {
              for (int K = 1; K <= 2 && I + K < Path.elementCount(); ++K) {
                const QPainterPath::Element D = Path.elementAt(I + K);
                Num(Outline, D.x);
                Num(Outline, -D.y);
              }
              Outline += "c\n";
              I += 2;
            }
          }
          Proc += Outline + "h f\n";
        }
        const int ProcId = Objects.Reserve();
        Objects.WriteStream(ProcId, QByteArray(), Proc);
        const QByteArray Name = "/g" + QByteArray::number(qsizetype(Code));
        Procs += Name + " " + QByteArray::number(ProcId) + " 0 R ";
        Differences += Name + " ";
        Widths += QByteArray::number(Width) + " ";
        Map.emplace_back(unsigned(Code), G.Text);
      }
      Procs += ">>";
      Differences += "]";
      Widths += "]";
      const int MapId = Objects.Reserve();
      Objects.WriteStream(MapId, QByteArray(), UnicodeMap(Map, 2));
      QByteArray FontBox = "[";
      Num(FontBox, All.left());
      Num(FontBox, -All.bottom());
      Num(FontBox, All.right());
      Num(FontBox, -All.top());
      FontBox += "]";
      const int FontId = Objects.Reserve();
      Objects.WriteObject(
          FontId, "<</Type /Font /Subtype /Type3 /Name " + F->ChunkNames[C] + " /FontBBox " +
                      FontBox + " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs " + Procs +
                      " /Encoding <</Type /Encoding /Differences " + Differences +
                      ">> /FirstChar 0 /LastChar " +
                      QByteArray::number(qsizetype(Glyphs.size() - 1)) + " /Widths " + Widths +
                      " /ToUnicode " + QByteArray::number(MapId) + " 0 R /Resources <<>>>>");
      Entries += F->ChunkNames[C] + " " + QByteArray::number(FontId) + " 0 R ";
    }
  }
  return Entries;
}

}  // namespace vz::pdf
