// Draws a text run: glyph ids of the resolved faces through QRawFont and
// QGlyphRun, so that vector devices (PDF) receive real text with the font
// embedded, and vertical forms come from shaping top to bottom.

#include "TextInternal.h"
#include "graphics/PdfDocument.h"
#include "graphics/src/HbOwners.h"
#include "text/TextEngine.h"

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <mutex>
#include <optional>
#include <cmath>
#include <cstdint>
#include <hb.h>

namespace vz::text::detail {

namespace {

// The bytes of a font file, read once for every thread: the raw fonts that
// each thread makes of them share them.
QByteArray FontFileData(const QString& Path) {
  static std::mutex Lock;
  static QHash<QString, QByteArray> Files;
  std::lock_guard Guard(Lock);
  auto It = Files.find(Path);
  if (It == Files.end()) {
    QFile F(Path);
    It = Files.insert(Path, F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray());
  }
  return *It;
}

// The raw font of a face. Taken from the application's font database, so
// that its engine knows the font file and vector devices (PDF) embed the font;
// checked against the face's own tables. Where the database holds another
// file under that family, the file's data is loaded instead (drawn the same,
// but a PDF then receives outlines). For our own PDF pages (FileData), which
// embed the face from its file themselves, the first face of a file is made
// from the file's bytes that every thread shares: the export's workers would
// otherwise each load the file into a font engine of their own.
QRawFont BaseRawFont(const TFace& Face, bool FileData) {
  // A raw font belongs to the font engines of the thread that made it: each
  // thread (the export's workers too) keeps its own.
  static thread_local QHash<QPair<const TFace*, bool>, QRawFont> Base;
  const QPair<const TFace*, bool> Key(&Face, FileData && Face.Index() == 0);
  if (auto It = Base.constFind(Key); It != Base.constEnd()) return *It;
  if (Key.second) {
    const QByteArray Data = FontFileData(Face.FilePath());
    QRawFont Raw = Data.isEmpty() ? QRawFont() : QRawFont(Data, 64, QFont::PreferNoHinting);
    if (Raw.isValid() && Raw.fontTable("head") == Face.Table("head")) {
      Base.insert(Key, Raw);
      return Raw;
    }
  }
  QFont Q(Face.Family());
  Q.setPixelSize(64);
  Q.setWeight(QFont::Weight(std::clamp(Face.Metrics().Weight, 1, 1000)));
  Q.setItalic(Face.Metrics().Italic);
  Q.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  Q.setHintingPreference(QFont::PreferNoHinting);
  QRawFont Raw = QRawFont::fromFont(Q);
  if (!Raw.isValid() || Raw.fontTable("head") != Face.Table("head") ||
      Raw.fontTable("name") != Face.Table("name")) {
    QFile F(Face.FilePath());
    Raw = F.open(QIODevice::ReadOnly) ? QRawFont(F.readAll(), 64, QFont::PreferNoHinting)
                                      : QRawFont();
  }
  Base.insert(Key, Raw);
  return Raw;
}

// Raw fonts by face and pixel size, in 1/64 pixel steps (see BaseRawFont for
// FileData).
QRawFont RawFontFor(const TFace& Face, double PixelSize, bool FileData) {
  static thread_local QHash<QPair<const TFace*, qint64>, QRawFont> Sized;
  const qint64 Step = std::max<qint64>(1, std::llround(PixelSize * 64));
  const QPair<const TFace*, qint64> Key(&Face, Step * 2 + (FileData ? 1 : 0));
  if (auto It = Sized.constFind(Key); It != Sized.constEnd()) return *It;
  QRawFont Raw = BaseRawFont(Face, FileData);
  if (Raw.isValid()) Raw.setPixelSize(double(Step) / 64.0);
  if (Sized.size() > 256) Sized.clear();
  Sized.insert(Key, Raw);
  return Raw;
}

struct TGroup {
  const TFace* Face = nullptr;
  bool Upright = false;
  QList<quint32> Glyphs;
  QList<QPointF> Positions;
  // For a PDF page: what each glyph stands for, the characters of every
  // glyph one after the other in Chars and where each glyph's end.
  QString Chars;
  std::vector<qsizetype> TextEnds;
  bool Outlines = false;  // filled as outlines in the pen colour instead of drawn as text
  // For a PDF page: upright glyphs written in vertical writing (the whole
  // run's upright glyphs are of faces with TrueType outlines, which the
  // writer embeds as fonts of that writing).
  bool VerticalWriting = false;
};

// Draws a group under the transform Frame. Glyphs are drawn under the
// frame's linear part anchored at the origin of Base (the run's mapping
// onto the target), at positions moved by what the anchor leaves out:
// consecutive runs of one font, size and direction (justified and vertical
// text place one run per character) then draw under one transform, and a
// paint engine that writes its state out (PDF) writes it once for them.
// The painter's transform is set here and not given back: the caller sets
// its own before it draws again.
// What a text run needs while it is drawn, kept by each thread from run to
// run so that drawing a run allocates nothing once the buffers have grown
// to the runs' size.
struct TRunScratch {
  bool InUse = false;
  std::vector<double> Pen;         // each slot's pen position, run units
  QList<QPointF> Positions;        // a group's glyph positions under its transform
  std::vector<QStringView> Texts;  // a group's glyph texts (PDF pages)
  TGroup Group;
  QPen TextPen;  // the text pen of the run before: the same colour, the same pen
};

void DrawGroup(QPainter& P, const TGroup& G, QTransform Frame, const QTransform& Base, double Em,
               bool Bold, bool Italic, double BaseY, bool PdfText, TRunScratch& Scratch) {
  if (!DrawableTextSize(Frame, Em)) return;
  QRawFont Raw = RawFontFor(*G.Face, Em, PdfText);
  if (!Raw.isValid()) return;
  if (Italic && !G.Upright) {
    // Slant about the baseline.
    Frame.translate(0, BaseY);
    Frame = QTransform(1, 0, -0.2, 1, 0, 0) * Frame;
    Frame.translate(0, -BaseY);
  }
  const double BoldShift = std::max(Em / 40.0, 0.5);
  QList<QPointF>& Positions = Scratch.Positions;
  Positions.resize(G.Positions.size());
  std::copy(G.Positions.cbegin(), G.Positions.cend(), Positions.begin());
  QTransform Under = Frame;
  if (Frame.isAffine() && Base.isAffine()) {
    const QTransform Anchored(Frame.m11(), Frame.m12(), Frame.m21(), Frame.m22(), Base.dx(),
                              Base.dy());
    bool Invertible = false;
    const QTransform Inverse = Anchored.inverted(&Invertible);
    if (Invertible) {
      const QTransform Shift = Frame * Inverse;  // a translation, rounding aside
      for (QPointF& Pos : Positions) Pos = Shift.map(Pos);
      Under = Anchored;
    }
  }
  if (PdfText) {
    TPdfGlyphRun R;
    R.FontId = G.Face;
    R.FontFile = G.Face->FilePath();
    R.FontIndex = G.Face->Index();
    R.Font = Raw;
    R.Em = Em;
    R.Frame = Under;
    R.Glyphs = G.Glyphs.constData();
    R.Positions = Positions.constData();
    std::vector<QStringView>& Texts = Scratch.Texts;
    Texts.resize(size_t(G.Glyphs.size()));
    for (size_t I = 0, Start = 0; I < Texts.size(); ++I) {
      const size_t End = size_t(G.TextEnds[I]);
      Texts[I] = QStringView(G.Chars).sliced(qsizetype(Start), qsizetype(End - Start));
      Start = End;
    }
    R.Texts = Texts.data();
    R.Count = G.Glyphs.size();
    R.Color = P.pen().color();
    R.BoldStroke = Bold ? BoldShift : 0;
    R.Vertical = G.Upright && G.VerticalWriting;
    DrawPdfGlyphs(P, R);
    return;
  }
  UsePainterTransform(P, Under);
  if (G.Outlines) {
    const QBrush Ink = P.pen().brush();
    const bool Smooth = P.testRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::Antialiasing, P.testRenderHint(QPainter::TextAntialiasing));
    for (qsizetype I = 0; I < G.Glyphs.size(); ++I) {
      const QPainterPath Path = Raw.pathForGlyph(G.Glyphs[I]).translated(Positions[I]);
      P.fillPath(Path, Ink);
      if (Bold) P.fillPath(Path.translated(BoldShift, 0), Ink);
    }
    P.setRenderHint(QPainter::Antialiasing, Smooth);
    return;
  }
  QGlyphRun Run;
  Run.setRawFont(Raw);
  Run.setGlyphIndexes(G.Glyphs);
  Run.setPositions(Positions);
  P.drawGlyphRun(QPointF(0, 0), Run);
  if (Bold) P.drawGlyphRun(QPointF(BoldShift, 0), Run);
}

// How far ink may lie outside its box on a PDF page without a clip: the
// rounding of coordinates recorded as floats, far below any printer's dot.
constexpr double kExactMM = 0.001;

// The ink box of a glyph, kept by each thread for the glyphs it met last:
// the cells of a list clip every run, and each of their glyphs is asked for.
const TFace::TInkBox& InkOf(const TFace& Face, unsigned Glyph) {
  struct TKept {
    const TFace* Face = nullptr;
    unsigned Glyph = 0;
    TFace::TInkBox Ink;
  };
  constexpr size_t kKept = 1024;  // a power of two
  thread_local std::vector<TKept> Kept(kKept);
  TKept& K = Kept[(Glyph ^ (reinterpret_cast<std::uintptr_t>(&Face) >> 6) * 31) & (kKept - 1)];
  if (K.Face != &Face || K.Glyph != Glyph) {
    K.Face = &Face;
    K.Glyph = Glyph;
    K.Ink = Face.GlyphInk(Glyph);
  }
  return K.Ink;
}

// Widens Box by the ink of a sideways glyph drawn with its origin at X on
// the baseline (run units along and across the run).
void AddSidewaysInk(QRectF& Box, const TFace::TInkBox& I, double X, double Ascent, double U,
                    double XS, double Slant, double Bolden) {
  if (I.Left == I.Right || I.Top == I.Bottom) return;
  const double Left = X + (I.Left * U - Slant * std::max(0, -I.Bottom) * U) * XS;
  const double Right = X + (I.Right * U + Slant * std::max(0, I.Top) * U + Bolden) * XS;
  Box |= QRectF(QPointF(Left, Ascent - I.Top * U), QPointF(Right, Ascent - I.Bottom * U));
}

}  // namespace

bool PaintTextRun(QPainter& P, const QTransform& Base, const TTextRun& Run) {
  if (!(Run.EmHeight > 0) || !std::isfinite(Run.EmHeight)) return false;
  const TScaledFont F(Run.Font, Run.EmHeight, Run.AvgWidth);
  // A PDF page of our own writer takes glyphs with their text: every form
  // is drawn as the glyph it is, and the page's text keeps the characters.
  const bool PdfText = PaintsPdfText(P);
  const auto Slots = F.Layout(Run.Text);
  const size_t N = Slots.size();
  const bool Given = Run.Advances.size() == N;
  const double Em = F.Em(), XS = F.XScale();
  // The thread's buffers; a run drawn while another is (a paint engine
  // drawing text of its own) takes buffers of its own.
  thread_local TRunScratch Kept;
  std::optional<TRunScratch> Own;
  TRunScratch& Scratch = Kept.InUse ? Own.emplace() : Kept;
  Scratch.InUse = true;
  struct TRelease {
    TRunScratch& S;
    ~TRelease() { S.InUse = false; }
  } Release{Scratch};
  std::vector<double>& Pen = Scratch.Pen;
  Pen.resize(N);
  double X = 0;
  for (size_t I = 0; I < N; ++I) {
    Pen[I] = X;
    X += Given ? double(Run.Advances[I]) : Slots[I].Advance * Em * XS;
  }
  const double Length = X, Cell = F.CellHeight(), Ascent = F.Ascent();
  const bool Bold = F.Resolved().SynthBold, Italic = F.Resolved().SynthItalic;
  const TDesignMetrics& M = F.Face().Metrics();
  const double U = Em / M.UnitsPerEm;

  // Run units to the run's device pixels, and to the painter's device.
  QTransform Local;
  Local.translate(Run.Origin.x(), Run.Origin.y());
  if (Run.Font.lfEscapement % 3600 != 0) Local.rotate(-(Run.Font.lfEscapement / 10.0));
  QTransform RunT = Base;
  RunT.translate(Run.Origin.x(), Run.Origin.y());
  if (Run.Font.lfEscapement % 3600 != 0) RunT.rotate(-(Run.Font.lfEscapement / 10.0));

  // Clipped to the box only where the ink reaches out of it. A raster target
  // softens the ink's edges into the pixels around them: there the ink
  // counts with two pixels of the target around it. A PDF page draws the
  // outlines exactly: there the ink's own overhang counts, measured on the
  // page, and what the rounding of the recorded coordinates leaves
  // (kExactMM) is none.
  bool Clipped = false;
  if (Run.HasClip) {
    bool Unknown = false;
    QRectF Ink;  // run units
    if (Run.Opaque && !Run.HasOpaqueRect && Length > 0) Ink |= QRectF(0, 0, Length, Cell);
    for (size_t I = 0; I < N && !Unknown; ++I) {
      const TGlyphSlot& S = Slots[I];
      if (!S.Draw) continue;
      if (S.Upright) Unknown = true;
      else
        AddSidewaysInk(Ink, InkOf(*S.Face, S.Glyph), Pen[I], Ascent, U, XS, Italic ? 0.2 : 0,
                       Bold ? std::max(Em / 40.0, 0.5) : 0);
    }
    if ((Run.Font.lfUnderline || Run.Font.lfStrikeOut) && Length > 0)
      Ink |= QRectF(0, 0, Length, Cell);
    QRectF Device = Local.mapRect(Ink);
    if (Run.Opaque && Run.HasOpaqueRect) Device |= Run.OpaqueRect;
    const double Pixel = 1.0 / std::max(1e-9, std::min(std::hypot(Base.m11(), Base.m12()),
                                                       std::hypot(Base.m21(), Base.m22())));
    bool Outside = Unknown;
    if (!PdfText) {
      Device.adjust(-2 * Pixel, -2 * Pixel, 2 * Pixel, 2 * Pixel);
      Outside = Outside || !Run.ClipRect.contains(Device);
    } else if (!Outside && !Device.isNull()) {
      const QRectF Box = Run.ClipRect.normalized();
      const double Over =
          std::max({Box.left() - Device.left(), Device.right() - Box.right(),
                    Box.top() - Device.top(), Device.bottom() - Box.bottom()});  // run pixels
      const double DotsPerMM = (P.device() ? P.device()->logicalDpiX() : 96) / 25.4;
      Outside = !(Over / Pixel / DotsPerMM <= kExactMM);
    }
    if (Outside) {
      UsePainterTransform(P, Base);
      P.setClipRect(Run.ClipRect, Qt::IntersectClip);
      Clipped = true;
    }
  }
  const bool Aliased =
      Run.Font.lfQuality == NONANTIALIASED_QUALITY && P.testRenderHint(QPainter::TextAntialiasing);
  if (Aliased) P.setRenderHint(QPainter::TextAntialiasing, false);
  const QColor Bk = ToQColor(Run.BkColor);
  if (Run.Opaque && Run.HasOpaqueRect) {
    UsePainterTransform(P, Base);
    P.fillRect(Run.OpaqueRect, Bk);
  }
  if (Run.Opaque && !Run.HasOpaqueRect && Length > 0) {
    UsePainterTransform(P, RunT);
    P.fillRect(QRectF(0, 0, Length, Cell), Bk);
  }
  const QColor Fg = ToQColor(Run.Color);
  if (Scratch.TextPen.color() != Fg) Scratch.TextPen = QPen(Fg);
  const QPen& TextPen = Scratch.TextPen;
  P.setPen(TextPen);

  // Consecutive glyphs of one face and one orientation make one glyph run.
  // Sideways glyphs sit on the baseline in a frame stretched along the run;
  // upright ones in a frame turned a quarter counter-clockwise about the
  // cell's middle line, so that the run turned downwards shows them upright.
  auto Flush = [&](TGroup& G) {
    if (G.Glyphs.isEmpty()) return;
    QTransform Frame = RunT;
    if (G.Upright) {
      Frame.translate(0, Cell / 2);
      Frame.scale(XS, 1);
      Frame = QTransform(0, -1, 1, 0, 0, 0) * Frame;
    } else {
      Frame.scale(XS, 1);
    }
    DrawGroup(P, G, Frame, Base, Em, Bold, Italic, Ascent, PdfText, Scratch);
    G.Glyphs.clear();
    G.Positions.clear();
    G.Chars.resize(0);
    G.TextEnds.clear();
  };
  // A column that mixes in a face of other outlines (drawn as outlines in
  // the PDF, which has no vertical writing for them) keeps every glyph
  // placed on its own, so that readers keep the column's order.
  bool VerticalWriting = PdfText;
  for (size_t I = 0; I < N && VerticalWriting; ++I)
    if (Slots[I].Draw && Slots[I].Upright) {
      // TrueType or CFF outlines: the writer embeds both as fonts.
      hb_face_t* Face = hb_font_get_face(Slots[I].Face->HbFont());
      VerticalWriting =
          HasTable(Face, HB_TAG('g', 'l', 'y', 'f')) || HasTable(Face, HB_TAG('C', 'F', 'F', ' '));
    }
  TGroup& G = Scratch.Group;
  G.Glyphs.clear();
  G.Positions.clear();
  G.Chars.resize(0);
  G.TextEnds.clear();
  G.Face = nullptr;
  G.Upright = G.Outlines = false;
  G.VerticalWriting = VerticalWriting;
  auto Add = [&](size_t I, unsigned Glyph, bool Outlines) {
    const TGlyphSlot& S = Slots[I];
    if (S.Face != G.Face || S.Upright != G.Upright || Outlines != G.Outlines) {
      Flush(G);
      G.Face = S.Face;
      G.Upright = S.Upright;
      G.Outlines = Outlines;
    }
    G.Glyphs.push_back(Glyph);
    if (PdfText) {
      // The glyph's characters: its own code units and those of the slots
      // it took in (ligatures, the trailing half of a surrogate pair),
      // control characters left out.
      for (size_t J = I; J < N && (J == I || !Slots[J].Draw); ++J) {
        const QChar C = Run.Text[qsizetype(J)];
        if (C.unicode() >= 0x20 && C.unicode() != 0x7F) G.Chars += C;
      }
      G.TextEnds.push_back(G.Chars.size());
    }
    if (S.Upright) G.Positions.push_back(QPointF(S.XOffset * Em, Pen[I] / XS - S.YOffset * Em));
    else G.Positions.push_back(QPointF(Pen[I] / XS, Ascent));
  };
  // A form that shaping put in a character's place (vertical punctuation and
  // brackets) has no character code of its own, so a PDF could not give the
  // character back: the form is drawn as its outline, and the character's
  // ordinary glyph goes at the same place as text in a fully transparent pen,
  // which keeps the text searchable and extractable (and draws nothing).
  bool HasTextGlyphs = false;
  for (size_t I = 0; I < N; ++I) {
    if (Slots[I].Draw) Add(I, Slots[I].Glyph, !PdfText && Slots[I].TextGlyph != 0);
    HasTextGlyphs = HasTextGlyphs || (!PdfText && Slots[I].Draw && Slots[I].TextGlyph);
  }
  Flush(G);
  if (HasTextGlyphs) {
    P.setPen(QColor(0, 0, 0, 0));
    for (size_t I = 0; I < N; ++I)
      if (Slots[I].Draw && Slots[I].TextGlyph) Add(I, Slots[I].TextGlyph, false);
    Flush(G);
    P.setPen(TextPen);
  }

  if ((Run.Font.lfUnderline || Run.Font.lfStrikeOut) && Length > 0) UsePainterTransform(P, RunT);
  if (Run.Font.lfUnderline && Length > 0)
    P.fillRect(QRectF(0, Ascent + M.UnderlinePosition * U - M.UnderlineThickness * U / 2, Length,
                      std::max(M.UnderlineThickness * U, 0.5)),
               Fg);
  if (Run.Font.lfStrikeOut && Length > 0)
    P.fillRect(
        QRectF(0, Ascent - M.StrikeoutPosition * U, Length, std::max(M.StrikeoutSize * U, 0.5)),
        Fg);
  if (Aliased) P.setRenderHint(QPainter::TextAntialiasing, true);
  return Clipped;
}

}  // namespace vz::text::detail
