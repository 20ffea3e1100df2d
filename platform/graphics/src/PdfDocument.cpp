#include "graphics/PdfDocument.h"

#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "graphics/Picture.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace vz {

struct TPdfDocument::TImpl {
  explicit TImpl(const QString& Path) : File(Path), Writer(&File.Device()) {}
  TAtomicFile File;
  QPdfWriter Writer;
  QPainter Painter;
  int Pages = 0;
};

namespace {

// The page of a picture: its physical size (0.01 mm) as a portrait size
// with the orientation that turns it to the picture's shape.
QPageLayout LayoutOf(const TMetafile& Picture) {
  const double W = Picture.MMWidth() / 100.0, H = Picture.MMHeight() / 100.0;
  const bool Landscape = W > H;
  const QPageSize Size(QSizeF(Landscape ? H : W, Landscape ? W : H), QPageSize::Millimeter,
                       QString(), QPageSize::ExactMatch);
  return QPageLayout(Size, Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

TPdfDocument::TPdfDocument(const QString& Path, const QString& Title, const QString& Creator)
    : F(std::make_unique<TImpl>(Path)) {
  F->Writer.setTitle(Title);
  F->Writer.setCreator(Creator);
  F->Writer.setResolution(1200);
}

TPdfDocument::~TPdfDocument() {
  // The painter ends before the file is discarded; what it writes then goes
  // to the temporary only.
  if (F && F->Painter.isActive()) F->Painter.end();
}

void TPdfDocument::AddPage(const TMetafile& Picture) {
  if (Picture.MMWidth() <= 0 || Picture.MMHeight() <= 0)
    throw EInvalidGraphic(
        QStringLiteral("A page without a size cannot be written to %1").arg(F->File.Path()));
  F->Writer.setPageLayout(LayoutOf(Picture));
  if (F->Pages == 0) {
    if (!F->Painter.begin(&F->Writer))
      throw EWriteError(QStringLiteral("Cannot write PDF to %1").arg(F->File.Path()));
  } else if (!F->Writer.newPage()) {
    throw EWriteError(QStringLiteral("Cannot write PDF to %1").arg(F->File.Path()));
  }
  ++F->Pages;
  Picture.Paint(F->Painter, QRectF(0, 0, F->Writer.width(), F->Writer.height()));
}

int TPdfDocument::PageCount() const { return F->Pages; }

void TPdfDocument::Commit() {
  if (F->Pages == 0)
    throw EWriteError(QStringLiteral("There is no page to write to %1").arg(F->File.Path()));
  if (F->Painter.isActive() && !F->Painter.end())
    throw EWriteError(QStringLiteral("Cannot write PDF to %1").arg(F->File.Path()));
  F->File.Commit();
}

}  // namespace vz
