#pragma once
// A PDF file written page by page: each page a replay of a page picture at
// the picture's own physical size, the fonts embedded, written through the
// atomic file helper. Until Commit succeeds there is no file (an old file of
// that name stays as it was); a document destroyed without Commit leaves
// nothing behind.
//
// Threads: a document is used from one thread (the UI thread). With more than
// one thread (the Threads of the constructor), AddPage hands each page
// picture (a TMetafile itself; a picture of a derived class is replayed by
// the calling thread) to worker threads, which replay and compress it; the
// pages are written in the order they were added, the same file to the byte
// for any number of threads, with at most a few pages per thread in flight.
// What a worker replays must stay unchanged until the page is written: the
// picture's recording is immutable and shared, so a picture may be changed or
// destroyed after AddPage returns. Replay on the workers reaches the text
// layer's drawing (through DrawPdfGlyphs) and the page pictures' decoding, both
// safe across threads; everything else of a page (the drawing procedures of
// pages drawn on demand) runs on the calling thread before AddPage, unless
// the page comes with a composer (the AddPage of a TPageComposer), which
// records the page on the worker that replays it.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>

class QIODevice;
class QPaintDevice;
class QPainter;

namespace vz {

class TMetafile;

/// Records one page into Picture (an empty TMetafile). It runs on a worker
/// thread (the calling thread with one thread), so it must be safe to run there
/// while the calling thread goes on: it draws from data of its own, never from
/// the application's objects. It is destroyed on the calling thread.
using TPageComposer = std::function<void(TMetafile& Picture)>;

/// What an exported file conforms to besides PDF itself: nothing more, or a
/// level of the archival form (PDF/A-1b, PDF/A-2b, PDF/A-2u). Each level
/// adds the document's ID, its metadata as XMP beside the Info dictionary and
/// an sRGB output intent; 1b adds the glyph sets of the subsets and composes
/// everything translucent over white (it allows no transparency), 2u maps
/// every glyph to Unicode text.
enum TPdfConformance {
  pcNone,    ///< PDF only
  pcPdfA1b,  ///< PDF/A-1b
  pcPdfA2b,  ///< PDF/A-2b
  pcPdfA2u   ///< PDF/A-2u
};
/// "none", "1b", "2b", "2u" (as a command line names them; the letters in
/// any case, "PDF/A-" before them allowed); false for any other text.
bool PdfConformanceFromText(const QString& Text, TPdfConformance& Out);
/// "PDF/A-1b", "PDF/A-2b", "PDF/A-2u", or "" for pcNone.
QString PdfConformanceText(TPdfConformance C);

/// A PDF file written page by page from page pictures (see the top of this
/// header).
class TPdfDocument {
public:
  /// Opens the document; Title and Creator go into its information. Raises
  /// EFCreateError naming Path when the file cannot be created.
  /// Threads: the threads that replay and compress pages, 0 for the
  /// machine's cores, 1 (and less) for the calling thread alone.
  /// Conformance: the archival level of the file. A page that cannot be
  /// written at the level (a feature the level forbids) raises EWriteError
  /// naming the page and the path, from AddPage or a later call; no file is
  /// left then.
  TPdfDocument(const QString& Path, const QString& Title, const QString& Creator, int Threads = 1,
               TPdfConformance Conformance = pcNone);
  /// Leaves no file unless Commit succeeded; never throws.
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  /// Adds a page of the picture's physical size (landscape where it is wider
  /// than high) and replays the picture onto the whole page. A picture
  /// without a size raises EInvalidGraphic. An error of a page replayed on a
  /// worker is raised by a later AddPage or by Commit. PageNumber names the
  /// page in errors (0: its place in this file).
  void AddPage(const TMetafile& Picture, int PageNumber = 0);
  /// Adds the page that Compose records, as AddPage above; Compose runs on the
  /// worker that replays the page, and its errors (also a picture without a
  /// size) are raised by a later AddPage, Flush or Commit.
  void AddPage(TPageComposer Compose, int PageNumber = 0);
  /// The pages added.
  int PageCount() const;
  /// Called on the calling thread after each page is written, in page
  /// order (Page counts from 1); setting Cancel stops the document: later
  /// pages are dropped and Commit must not follow.
  void SetOnPageWritten(std::function<void(int Page, bool& Cancel)> Event);
  /// True once the page-written event set Cancel.
  bool Cancelled() const;
  /// Writes every page added (waits for the workers).
  void Flush();
  /// The threads a setting gives (0: the machine's cores).
  static int ThreadsFor(int Setting);
  /// Bytes of page content before compression, the pages written so far.
  qint64 ContentBytes() const;
  /// Finishes the file and puts it in place; EWriteError or EFCreateError
  /// naming the path when that fails (then there is no new file).
  void Commit();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

/// A PDF written page by page onto a device the caller owns and checks (a
/// print job's file): the same writer as TPdfDocument's, for pages that a
/// painter draws directly.
class TPdfWriter {
public:
  /// Writes onto Out, open for writing; Title and Creator go into the
  /// document's information.
  TPdfWriter(QIODevice& Out, const QString& Title, const QString& Creator);
  /// Writes nothing more (a writer not finished leaves an unfinished file).
  ~TPdfWriter();
  TPdfWriter(const TPdfWriter&) = delete;
  TPdfWriter& operator=(const TPdfWriter&) = delete;
  /// Ends the page before (if any) and starts a sheet of SheetPt points whose
  /// device (at Dpi pixels an inch) covers AreaPt, points from the sheet's
  /// top-left corner: the whole sheet where AreaPt is empty. A painter begun
  /// on Device() draws on the pages one after the other.
  void NewPage(const QSizeF& SheetPt, int Dpi, const QRectF& AreaPt = QRectF());
  /// The paint device of the pages.
  QPaintDevice& Device();
  /// The pages begun.
  int PageCount() const;
  /// Writes the fonts, the page tree and the cross-reference table; the
  /// painter must have ended. Errors of the device are the caller's to check.
  void Finish();

private:
  std::unique_ptr<class TPdfWriterImpl> FImpl;
};

/// Glyphs for a painter on a page of a TPdfDocument, which writes text itself:
/// each glyph with the text it stands for, so that the page's text can be
/// searched and copied whatever form of the character was drawn (vertical
/// forms of punctuation, characters outside the Basic Multilingual Plane).
struct TPdfGlyphRun {
  const void* FontId = nullptr;  ///< the same for every run of one face
  ///@{
  /// The face's file and its index in it, for embedding.
  QString FontFile;
  int FontIndex = 0;
  ///@}
  QRawFont Font;     ///< the face (any size): advances and outlines
  double Em = 0;     ///< pixel size of the glyphs in the frame
  QTransform Frame;  ///< frame (pixels, y down, origins on the baseline) to device pixels
  const quint32* Glyphs = nullptr;     ///< the face's glyph indices, Count of them
  const QPointF* Positions = nullptr;  ///< glyph origins in the frame
  const QStringView* Texts = nullptr;  ///< what each glyph stands for (may be empty)
  qsizetype Count = 0;                 ///< the number of glyphs
  QColor Color;                        ///< the fill of the glyphs
  double BoldStroke = 0;  ///< frame pixels: outlines stroked that wide as well (synthesised bold)
  /// Upright glyphs of a column read top to bottom (the frame's y runs down
  /// the column; positions are still the glyphs' horizontal origins): written
  /// in the face's vertical writing mode, so that readers take the column
  /// as a line of its own.
  bool Vertical = false;
};
/// Whether Painter paints on a page of a TPdfDocument or TPdfWriter.
bool PaintsPdfText(QPainter& Painter);
/// Draws the glyphs on such a page, under the painter's clip; false (and
/// nothing drawn) for any other painter.
bool DrawPdfGlyphs(QPainter& Painter, const TPdfGlyphRun& Run);

}  // namespace vz
