#pragma once
// A PDF file written page by page: each page a replay of a page picture at
// the picture's own physical size, the fonts embedded, written through the
// atomic file helper. Until Commit succeeds there is no file (an old file of
// that name stays as it was); a document destroyed without Commit leaves
// nothing behind.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <memory>

class QIODevice;
class QPaintDevice;
class QPainter;

namespace vz {

class TMetafile;

class TPdfDocument {
public:
  // Raises EFCreateError naming Path when the file cannot be created.
  TPdfDocument(const QString& Path, const QString& Title, const QString& Creator);
  ~TPdfDocument();  // never throws
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // Adds a page of the picture's physical size (landscape where it is wider
  // than high) and replays the picture onto the whole page. A picture
  // without a size raises EInvalidGraphic.
  void AddPage(const TMetafile& Picture);
  int PageCount() const;
  // Finishes the file and puts it in place; EWriteError or EFCreateError
  // naming the path when that fails (then there is no new file).
  void Commit();

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// A PDF written page by page onto a device the caller owns and checks (a
// print job's file): the same writer as TPdfDocument's, for pages that a
// painter draws directly.
class TPdfWriter {
public:
  TPdfWriter(QIODevice& Out, const QString& Title, const QString& Creator);
  ~TPdfWriter();
  TPdfWriter(const TPdfWriter&) = delete;
  TPdfWriter& operator=(const TPdfWriter&) = delete;
  // Ends the page before (if any) and starts a sheet of SheetPt points whose
  // device (at Dpi pixels an inch) covers AreaPt, points from the sheet's
  // top-left corner: the whole sheet where AreaPt is empty. A painter begun
  // on Device() draws on the pages one after the other.
  void NewPage(const QSizeF& SheetPt, int Dpi, const QRectF& AreaPt = QRectF());
  QPaintDevice& Device();
  int PageCount() const;
  // Writes the fonts, the page tree and the cross-reference table; the
  // painter must have ended. Errors of the device are the caller's to check.
  void Finish();

private:
  std::unique_ptr<class TPdfWriterImpl> F;
};

// Glyphs for a painter on a page of a TPdfDocument, which writes text itself:
// each glyph with the text it stands for, so that the page's text can be
// searched and copied whatever form of the character was drawn (vertical
// forms of punctuation, characters outside the Basic Multilingual Plane).
struct TPdfGlyphRun {
  const void* FontId = nullptr;  // the same for every run of one face
  QString FontFile;              // the face's file and its index in it, for embedding
  int FontIndex = 0;
  QRawFont Font;     // the face (any size): advances and outlines
  double Em = 0;     // pixel size of the glyphs in the frame
  QTransform Frame;  // frame (pixels, y down, origins on the baseline) to device pixels
  const quint32* Glyphs = nullptr;
  const QPointF* Positions = nullptr;  // glyph origins in the frame
  const QString* Texts = nullptr;      // what each glyph stands for (may be empty)
  qsizetype Count = 0;
  QColor Color;
  double BoldStroke = 0;  // frame pixels: outlines stroked that wide as well (synthesised bold)
};
// Whether Painter paints on a page of a TPdfDocument or TPdfWriter.
bool PaintsPdfText(QPainter& Painter);
// Draws the glyphs on such a page, under the painter's clip; false (and
// nothing drawn) for any other painter.
bool DrawPdfGlyphs(QPainter& Painter, const TPdfGlyphRun& Run);

}  // namespace vz
