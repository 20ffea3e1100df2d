#include "graphics/PdfDocument.h"

#include "PdfWriter.h"
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "graphics/Picture.h"

#include <QPainter>

namespace vz {

namespace {

// Device pixels of a page whose picture gives no pixel size.
constexpr int kPageDpi = 1200;

}  // namespace

struct TPdfDocument::TImpl {
  TImpl(const QString& Path, const QString& Title, const QString& Creator)
      : File(Path), Writer(File.Device(), Title, Creator) {}
  TAtomicFile File;
  pdf::TWriter Writer;
  QPainter Painter;
};

TPdfDocument::TPdfDocument(const QString& Path, const QString& Title, const QString& Creator)
    : F(std::make_unique<TImpl>(Path, Title, Creator)) {}

TPdfDocument::~TPdfDocument() {
  // The painter ends before the file is discarded; what it writes then goes
  // to the temporary only.
  if (F && F->Painter.isActive()) F->Painter.end();
}

void TPdfDocument::AddPage(const TMetafile& Picture) {
  if (Picture.MMWidth() <= 0 || Picture.MMHeight() <= 0)
    throw EInvalidGraphic(
        QStringLiteral("A page without a size cannot be written to %1").arg(F->File.Path()));
  // The picture's physical size (0.01 mm) in points; its own pixels are
  // the device's, so that it is replayed as on the device it was recorded
  // for (hairlines, styled pens), only as vectors.
  const double W = Picture.MMWidth() / 100.0 * 72 / 25.4,
               H = Picture.MMHeight() / 100.0 * 72 / 25.4;
  const bool Pixels = Picture.Width() > 0 && Picture.Height() > 0;
  const double DpiX = Pixels ? Picture.Width() / (W / 72) : kPageDpi;
  const double DpiY = Pixels ? Picture.Height() / (H / 72) : kPageDpi;
  F->Writer.NewPage(QSizeF(W, H), DpiX, DpiY);
  if (!F->Painter.isActive() && !F->Painter.begin(&F->Writer.Device()))
    throw EWriteError(QStringLiteral("Cannot write PDF to %1").arg(F->File.Path()));
  Picture.Paint(F->Painter, QRectF(0, 0, W * DpiX / 72, H * DpiY / 72));
}

int TPdfDocument::PageCount() const { return F->Writer.PageCount(); }

void TPdfDocument::Commit() {
  if (F->Writer.PageCount() == 0)
    throw EWriteError(QStringLiteral("There is no page to write to %1").arg(F->File.Path()));
  if (F->Painter.isActive()) F->Painter.end();
  F->Writer.Finish();
  F->File.Commit();
}

class TPdfWriterImpl : public pdf::TWriter {
  using pdf::TWriter::TWriter;
};

TPdfWriter::TPdfWriter(QIODevice& Out, const QString& Title, const QString& Creator)
    : F(std::make_unique<TPdfWriterImpl>(Out, Title, Creator)) {}
TPdfWriter::~TPdfWriter() = default;
void TPdfWriter::NewPage(const QSizeF& SheetPt, int Dpi, const QRectF& AreaPt) {
  F->NewPage(SheetPt, Dpi, Dpi, AreaPt);
}
QPaintDevice& TPdfWriter::Device() { return F->Device(); }
int TPdfWriter::PageCount() const { return F->PageCount(); }
void TPdfWriter::Finish() { F->Finish(); }

bool PaintsPdfText(QPainter& Painter) {
  return dynamic_cast<pdf::TEngine*>(Painter.paintEngine()) != nullptr;
}

bool DrawPdfGlyphs(QPainter& Painter, const TPdfGlyphRun& Run) {
  auto* E = dynamic_cast<pdf::TEngine*>(Painter.paintEngine());
  if (!E) return false;
  E->DrawGlyphs(Run);
  return true;
}

}  // namespace vz
