#pragma once
// The project's own PDF writer, in two halves.
//
// A page builder (TPageBuilder) is a paint device whose engine writes one
// page's drawing as PDF content with resources of the page's own naming:
// fonts as the glyphs the page drew (with the text each stands for, the
// widths and what the document needs of each face), images already encoded,
// transparency states and hatch patterns by what they are. It needs nothing
// of the document, so that pages can be built on any thread and in any order:
// one builder per thread, each used by one thread only (the thread that made
// it, since the raw fonts that it keeps belong to that thread's font engines).
//
// The document (TWriter) takes the built pages in page order on one thread
// and writes them: each page's resources are mapped onto the document's
// objects (a face is one font program, subset at the end from the glyphs of
// every page; an image is stored once), so that the file is the same
// whatever thread built which page. TWriter also keeps a builder of its own
// for the pages that a painter draws directly (print jobs, the clipboard).
//
// User space of a page is the device's pixels, y down; each content stream
// begins with the one transform onto the page's points. State is written only
// when it changes: a clip change ends the clip's save level and opens a new
// one, colours, widths and dashes follow as drawing needs them; runs of text
// share a text object until something else is drawn, and consecutive solid
// opaque strokes with the same pen are one path.

#include "PdfSyntax.h"
#include "graphics/PdfDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QHash>
#include <QIODevice>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vz::pdf {

// The levels of compression: the one that compresses images, fonts and the
// other streams at least as well as zlib's default at a fraction of its
// time, and the one of page content, which takes two thirds of that time
// for streams of text about one percent larger and of rules smaller.
constexpr int kStreamLevel = 6;
constexpr int kContentLevel = 5;
// A zlib stream of Data (empty where it cannot be made) at Level (one of
// the two above). Any thread: each thread has its compressors.
QByteArray Deflate(const QByteArray& Data, int Level = kStreamLevel);

// Object numbers, offsets and the cross-reference table. One thread.
class TObjects {
public:
  // Version: of the header, "1.7".
  explicit TObjects(QIODevice& Out, const char* Version = "1.7");
  int Reserve();  // a new object number, written later
  void Write(const QByteArray& Data);
  void WriteObject(int Id, const QByteArray& Body);  // "<body>" as object Id
  // A stream object; Dict holds the dictionary's entries without << >>
  // and without /Length and /Filter.
  void WriteStream(int Id, const QByteArray& Dict, const QByteArray& Data, bool Compress = true);
  // A stream whose data is deflated already where Packed.
  void WritePacked(int Id, const QByteArray& Dict, const QByteArray& Body, bool Packed);
  // The cross-reference table and the trailer; Id: the document's ID
  // (<hex>), none where it is empty.
  void Finish(int Root, int Info, const QByteArray& Id = QByteArray());

private:
  QIODevice& FOut;
  qint64 FPos = 0;
  std::vector<qint64> FOffsets;  // by object number; 0: reserved, not written
};

// What the document needs of a face, read once by each builder that draws
// with it. Immutable once made.
struct TFaceInfo {
  QString File;  // the face's file and its index in it, for embedding
  int Index = 0;
  bool TrueType = false;   // embedded as a subset; otherwise Type 3 outlines
  quint32 GlyphCount = 0;  // TrueType: the glyphs of the face
  // Of the embedded faces, one with CFF outlines (a CID-keyed OpenType
  // face): its program goes as compact CFF, codes its glyph ids.
  bool Cff = false;
  QByteArray PostScriptName;
  QByteArray BBox;  // "[l b r t]", thousandths of the em
  double Ascent = 0, Descent = 0, CapHeight = 0;
};

// A glyph a page drew: its code in the page's font, the text it stands
// for, its width in thousandths of the em; for a Type 3 font also its
// outline (at 1000 pixels an em, y down).
struct TGlyphUse {
  // Type 3: the glyph. TrueType: the code, which is the glyph's id, or for
  // the missing glyph drawn for a character, a code past the face's glyphs
  // that the character decides (ExtraCode), so that every character a face
  // lacks keeps its text in the face's one font on every page.
  quint32 Glyph = 0;
  QString Text;
  int Width = 0;
  QPainterPath Outline;
  // Vertical writing: the vertical advance (negative: down) and the
  // vertical origin from the horizontal one, thousandths of the em.
  int VAdvance = 0, VX = 0, VY = 0;
};

// The code past a face of GlyphCount glyphs for its missing glyph drawn for
// Text; 0 (the missing glyph's own) where the codes have no room.
quint32 ExtraCode(quint32 GlyphCount, QStringView Text);

// A font of a page: a face's glyphs under one name of the page's content.
// TrueType: codes are glyph ids, each glyph with one text. Type 3: the
// glyphs in the order of their codes (at most 256).
struct TFontUse {
  QByteArray Name;  // "/F2"
  const void* FontId = nullptr;
  std::shared_ptr<const TFaceInfo> Face;
  bool Outlines = false;  // Type 3 (of a TrueType face: its missing glyph, archival levels)
  bool Vertical = false;  // TrueType in vertical writing (Identity-V)
  std::vector<TGlyphUse> Glyphs;
};

// An image encoded for the file. Immutable once made.
struct TImageData {
  QByteArray Dict;  // without /SMask, /Length, /Filter
  QByteArray Pixels, Mask;
  bool PixelsPacked = false, MaskPacked = false, HasMask = false;
};

// Images by cache key, encoded once for the builders of one document. Any thread.
class TImageCache {
public:
  std::shared_ptr<const TImageData> Find(qint64 Key);
  void Keep(qint64 Key, std::shared_ptr<const TImageData> Data);

private:
  std::mutex FLock;
  std::unordered_map<qint64, std::shared_ptr<const TImageData>> FImages;
};

// One page built: its content (deflated where that is smaller) and its resources.
struct TPageOut {
  QSizeF Sheet;         // points
  double UserUnit = 1;  // points per unit of the page's boxes and content
  QByteArray Content;
  bool Packed = false;
  qsizetype RawSize = 0;  // bytes of content before compression
  std::vector<TFontUse> Fonts;
  std::vector<int> Alphas;    // fill << 8 | stroke, named "/G" and four hex digits
  std::vector<int> Patterns;  // brush styles, named "/P" and the style's number
  struct TImageUse {
    QByteArray Name;  // "/Im1"
    qint64 Key = 0;   // 0: an image of its own
    std::shared_ptr<const TImageData> Data;
  };
  std::vector<TImageUse> Images;
  // Texture brushes: tiling patterns of the page's images.
  struct TTextureUse {
    QByteArray Name;   // "/Tx1"
    QByteArray Image;  // the page's image of the tile ("/Im2")
    int Width = 0, Height = 0;
    QTransform Cell;  // the tile's pixels onto the page's default space
  };
  std::vector<TTextureUse> Textures;
  // Why the page cannot be written at the document's archival level
  // (the first reason only); empty where it can.
  QString Refusal;
};

// ---- Archival levels (PdfA.cpp) ----
// The document's description, the same in the Info dictionary and in the
// metadata stream.
struct TDocInfo {
  QString Title, Creator, Producer;
  QDateTime Created;
};
const char* PdfVersion(TPdfConformance C);  // of the file's header
QByteArray InfoDictionary(const TDocInfo& Doc, TPdfConformance C);
// The metadata packet (XMP) that states Doc and the level.
QByteArray MetadataPacket(const TDocInfo& Doc, TPdfConformance C);
// Writes the metadata stream and the output intent of level C and returns
// the catalog's entries for them (" /Metadata 9 0 R /OutputIntents [...]");
// nothing for pcNone.
QByteArray WriteArchiveParts(TObjects& Objects, const TDocInfo& Doc, TPdfConformance C);
// The file's ID: <32 hex digits>, from what the document says and when.
QByteArray DocumentId(const TDocInfo& Doc, int Pages);
// The sRGB colour profile that the output intent embeds.
QByteArray SrgbProfile();
// Image composed over white, without alpha.
QImage OverWhite(const QImage& Image);

// The fonts of a document, from the fonts of its pages: a face is one font
// program, subset at the end from the glyphs of every page; each TrueType
// glyph drawn for different texts goes into fonts of their own over the same
// program. One thread.
class TDocFonts {
public:
  TDocFonts();
  ~TDocFonts();
  // The font object (" 12 0 R") that shows what the page's font shows.
  QByteArray Commit(TObjects& Objects, const TFontUse& Use);
  // Writes every font (subset, widths, Unicode map).
  void WriteAll(TObjects& Objects);
  // 1b: each subset states its glyphs (CIDSet); 2u: every code maps to text.
  void SetConformance(TPdfConformance C);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

class TPageBuilder;

// The glyphs of the page being built, by face.
class TPageFonts {
public:
  struct TShown {
    const QByteArray* Resource = nullptr;  // "/F3"
    unsigned Code = 0;                     // what the content shows
    int Digits = 4;                        // hexadecimal digits of the code
    int Width = 0;  // advance in thousandths of the em, as the font's widths give it
    // A vertical font's glyph: its vertical advance (negative) and its
    // vertical origin from the horizontal one, thousandths of the em.
    bool Vertical = false;
    int VAdvance = 0, VX = 0, VY = 0;
  };
  TPageFonts();
  ~TPageFonts();
  TShown Use(const TPdfGlyphRun& Run, quint32 Glyph, QStringView Text);
  void StartPage();
  // At the archival levels the missing glyph goes as its outline.
  void SetConformance(TPdfConformance C) { FConformance = C; }
  std::vector<TFontUse> TakePage();

private:
  // A face as this builder knows it, for the document's life.
  struct TFace;
  TFace& FaceOf(const TPdfGlyphRun& Run);
  std::unordered_map<const void*, std::unique_ptr<TFace>> FFaces;
  const void* FLastId = nullptr;
  TFace* FLast = nullptr;
  // The page's fonts, in the order of their names, and by face.
  struct TPageFont;
  struct TPageFace;
  std::vector<std::unique_ptr<TPageFont>> FPage;
  std::unordered_map<const void*, std::unique_ptr<TPageFace>> FPageByFace;
  TPageFace* FLastPage = nullptr;  // the page's fonts of the face FLastPageId
  const void* FLastPageId = nullptr;
  TPdfConformance FConformance = pcNone;
};

class TEngine final : public QPaintEngine {
public:
  explicit TEngine(TPageBuilder& Builder);
  bool begin(QPaintDevice*) override;
  bool end() override;
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& State) override;
  void drawPath(const QPainterPath& Path) override;
  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override;
  void drawLines(const QLineF* Lines, int Count) override;
  void drawRects(const QRectF* Rects, int Count) override;
  void drawPixmap(const QRectF& R, const QPixmap& Pixmap, const QRectF& Source) override;
  void drawImage(const QRectF& R, const QImage& Image, const QRectF& Source,
                 Qt::ImageConversionFlags Flags) override;
  using QPaintEngine::drawLines;
  using QPaintEngine::drawPolygon;
  using QPaintEngine::drawRects;

  void DrawGlyphs(const TPdfGlyphRun& Run);
  void StartPage(QByteArray* Content);
  void FinishPage();  // closes what the page's content left open

private:
  // What the content has set, within the current save level.
  struct TGs {
    QByteArray Fill = "0 g", Stroke = "0 G", Width = "1 w", Cap = "0 J", Join = "0 j",
               Dash = "[] 0 d";
    const QByteArray* Font = nullptr;  // the text font (at size 1)
    int Render = 0;                    // text rendering mode
    int Spacing = 0;                   // character spacing (Tc), ten-thousandths of the em, negated
  };
  void FlushClip();
  // Ends what is open before other content: a stroke path kept open for
  // the next rule of the same pen.
  void EndPath();
  void SetOp(QByteArray TGs::*Field, const QByteArray& Op);
  bool SetFillFromBrush(const QBrush& B);
  bool SetTextureFill(const QBrush& B);  // PdfTexture.cpp
  bool SetStrokeFromPen(double& DeviceScale, bool& Mergeable);
  // The stroke of the pen drawn last, under the transform and at the opacity
  // it was drawn with: its operators, made once for the shapes that follow
  // with the same pen (the rules of a table).
  struct TStroke {
    QPen Pen;
    QTransform Matrix;
    double Opacity = -1;
    bool Visible = false, Wide = false, Mergeable = false;
    double DeviceScale = 0;
    int Alpha = 255;
    QByteArray Color, Width, Cap, Join, Dash;
  };
  void MakeStroke();
  TStroke FStroke;
  bool FStrokeKnown = false;
  void SetAlpha(int Fill, int Stroke);
  // C at Alpha as it is drawn: where the document allows no transparency,
  // the colour it gives over white paper, Alpha then 255.
  QColor Flat(const QColor& C, int& Alpha) const;
  // What a shape writes, the path mapped by the transform it is given: the
  // caller's function, called where it is (no copy of it is made).
  class TEmit {
  public:
    template <typename TFunction>
    TEmit(const TFunction& Function)
        : FFunction(&Function), FCall([](const void* F, const QTransform& T) {
            (*static_cast<const TFunction*>(F))(T);
          }) {}
    void operator()(const QTransform& T) const { FCall(FFunction, T); }

  private:
    const void* FFunction;
    void (*FCall)(const void*, const QTransform&);
  };
  void DrawShape(const TEmit& Emit, bool Closed, bool EvenOdd, bool CanFill);
  void DrawImageObject(const QRectF& R, qint64 Key, const std::function<QImage()>& Image);

  TPageBuilder& FBuilder;
  QByteArray* FOut = nullptr;
  QByteArray FScratch;  // an operator being built
  QColor FTextColor;    // the colour of the text before, and its fill operator
  QByteArray FTextFill;
  QTransform FMatrix;
  QPen FPen;
  QBrush FBrush;
  double FOpacity = 1;
  bool FClipEnabled = false;
  QList<QPainterPath> FClips;  // device pixels
  bool FClipDirty = true;
  // The clips the content has set, each in a save level of its own, with
  // the state that its restore gives back.
  struct TClipLevel {
    QPainterPath Path;
    TGs Saved;
    int FillAlpha, StrokeAlpha;
  };
  std::vector<TClipLevel> FLevels;
  TGs FGs;
  int FFillAlpha = 255, FStrokeAlpha = 255;  // what the content has set
  bool FPathOpen = false;                    // a stroke path waits for its "S"
  // A text object left open for the next glyphs.
  void EndText();
  bool FTextOpen = false;
  QTransform FTextMatrix;
  QPointF FTextLine;
  bool FTextMoved = false;  // glyphs shown since the line began
  // A glyph of the run being written: how it is shown, where it stands
  // (ems from the text matrix's origin), whether a new line of text (an
  // array) starts at it, and else how far (thousandths of the em) the font's
  // width puts it from where the run places it.
  struct TPlaced {
    TPageFonts::TShown Shown;
    QPointF At;
    bool Starts = false;
    double Adjust = 0;
  };
  std::vector<TPlaced> FPlaced;
  std::vector<long long> FGaps;
  // The character spacing that lets most of Placed's glyphs stand where
  // the font's widths put them.
  int SpacingFor(const TPlaced* Placed, size_t Count);
};

class TPageDevice final : public QPaintDevice {
public:
  explicit TPageDevice(TEngine& Engine) : FEngine(Engine) {}
  QPaintEngine* paintEngine() const override;
  // The device covers Area (points from the sheet's top-left corner).
  void SetArea(const QRectF& Area, double DpiX, double DpiY);
  const QRectF& Area() const { return FArea; }

protected:
  int metric(PaintDeviceMetric M) const override;

private:
  TEngine& FEngine;
  QRectF FArea{0, 0, 595, 842};
  double FDpiX = 1200, FDpiY = 1200;
};

// Builds pages one after the other; one thread (see above).
class TPageBuilder {
public:
  explicit TPageBuilder(std::shared_ptr<TImageCache> Images);
  ~TPageBuilder();
  TPageBuilder(const TPageBuilder&) = delete;
  TPageBuilder& operator=(const TPageBuilder&) = delete;
  // Starts a sheet of SheetPt points whose device pixels (DpiX by DpiY an
  // inch) cover AreaPt, points from the sheet's top-left corner (the whole
  // sheet where it is empty).
  void Begin(const QSizeF& SheetPt, double DpiX, double DpiY, QRectF AreaPt = QRectF());
  QPaintDevice& Device() { return FDevice; }
  bool InPage() const { return FInPage; }
  // Ends the page and hands it over, its content deflated.
  TPageOut End();
  // A whole page: the picture replayed onto a sheet of its physical size.
  TPageOut Build(const TMetafile& Picture);

  // The archival level of the document the pages are for.
  void SetConformance(TPdfConformance C);
  TPdfConformance Conformance() const { return FConformance; }
  // Whether the level allows no transparency (1b).
  bool Opaque() const { return FConformance == pcPdfA1b; }
  // Records that the page being built cannot be written at the level, and
  // why (the first reason only); what it draws is left out.
  void Refuse(const QString& Reason);

  // For the engine.
  TPageFonts& Fonts() { return FFonts; }
  QByteArray HatchPattern(Qt::BrushStyle Style);  // "/P9"
  QByteArray AlphaState(int Fill, int Stroke);    // "/GFF80"
  // "/Tx1": the brush's texture tiled in the painter's space, which
  // ToDevice takes onto the device's pixels (PdfTexture.cpp).
  QByteArray TexturePattern(const QBrush& Brush, const QTransform& ToDevice);
  // "/Im3" for the image (encoded now unless the document's cache holds it
  // under Key already, Key 0 for an image of its own).
  QByteArray ImageObject(qint64 Key, const std::function<QImage()>& Make);

private:
  std::shared_ptr<TImageCache> FImages;
  TPageFonts FFonts;
  TEngine FEngine;
  TPageDevice FDevice;
  bool FInPage = false;
  QByteArray FContent;
  TPageOut FPage;
  QHash<qint64, QByteArray> FPageImages;  // key: name, on this page
  QTransform FPageMatrix;                 // the page's device pixels onto its points
  TPdfConformance FConformance = pcNone;
};

// The document; one thread.
class TWriter {
public:
  TWriter(QIODevice& Out, const QString& Title, const QString& Creator,
          TPdfConformance Conformance = pcNone);
  ~TWriter();
  TPdfConformance Conformance() const { return FConformance; }
  const std::shared_ptr<TImageCache>& Images() const { return FImages; }
  // Writes a built page as the next page of the file.
  void Commit(TPageOut&& Page);
  // Direct drawing: ends the page being drawn (if any) and starts another
  // on the writer's own builder (see TPageBuilder::Begin).
  QPaintDevice& Device() { return FBuilder.Device(); }
  void NewPage(const QSizeF& SheetPt, double DpiX, double DpiY, QRectF AreaPt = QRectF());
  TPageBuilder& Builder() { return FBuilder; }
  void Finish();
  int PageCount() const { return int(FPages.size()) + (FBuilder.InPage() ? 1 : 0); }
  // Bytes of page content before compression, all pages so far.
  qint64 ContentBytes() const { return FContentBytes; }

private:
  void EndPage();
  QByteArray PatternRef(int Style);
  QByteArray TextureRef(const TPageOut::TTextureUse& T, int ImageId);  // PdfTexture.cpp
  TObjects FObjects;
  TDocFonts FFonts;
  std::shared_ptr<TImageCache> FImages;
  TPageBuilder FBuilder;
  QString FTitle, FCreator;
  TPdfConformance FConformance = pcNone;
  int FPagesId, FCatalogId, FInfoId;
  std::vector<int> FPages;
  std::map<int, int> FPatterns;     // brush style: object
  std::map<qint64, int> FImageIds;  // cache key: object
  qint64 FContentBytes = 0;
};

}  // namespace vz::pdf
