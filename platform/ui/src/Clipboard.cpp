/*
 * Renders metafiles as PDF, SVG and raster images, exchanges pictures and text with the system
 * clipboard, and takes bitmaps of the screen or the active window. The three converters first
 * refuse a picture without a size and then derive their page or pixel size from one shared measure
 * in 0.01 mm. Clipboard traffic goes through one accessor that throws when there is no GUI
 * application object. The window capture tries several candidates and ends in the screen capture
 * when it finds no window.
 */
#include "ui/Clipboard.h"

#include "core/Exceptions.h"
#include "graphics/PdfDocument.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSvgGenerator>
#include <QWidget>
#include <cmath>

namespace vz {

namespace {

const QString kPdf = QStringLiteral("application/pdf");
const QString kSvg = QStringLiteral("image/svg+xml");

QClipboard* SystemClipboard() {
  // The cast also fails for a plain QCoreApplication, which has no clipboard, and not just for a
  // null instance.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw Exception(QStringLiteral("The clipboard needs the application object"));
  return QGuiApplication::clipboard();
}

// Physical size of the picture in 0.01 mm; a picture without one gets the
// size of its pixels at the screen's 96 dpi.
QSizeF PictureSizeMM100(const TMetafile& Picture) {
  double W = Picture.MMWidth(), H = Picture.MMHeight();
  // One missing side replaces both, so the ratio stays that of the pixels. A picture 96 pixels
  // wide gets 96 * 2540 / 96 = 2540, which is 25.4 mm or one inch.
  if (W <= 0 || H <= 0) {
    W = Picture.Width() * 2540.0 / 96.0;
    H = Picture.Height() * 2540.0 / 96.0;
  }
  return QSizeF(W, H);
}

void CheckPicture(const TMetafile& Picture) {
  const QSizeF S = PictureSizeMM100(Picture);
  if (S.width() <= 0 || S.height() <= 0)
    throw EInvalidGraphic(QStringLiteral("Cannot copy an empty picture"));
}

QSize PixelsAt(const TMetafile& Picture, int PixelsPerInch) {
  const QSizeF S = PictureSizeMM100(Picture);
  // A very thin picture still gets one pixel: 10 (0.1 mm) at 96 dpi is 0.38, which rounds to 0 and
  // would make a null image.
  return QSize(std::max(1, int(std::lround(S.width() * PixelsPerInch / 2540.0))),
               std::max(1, int(std::lround(S.height() * PixelsPerInch / 2540.0))));
}

}  // namespace

QByteArray MetafileToPdf(const TMetafile& Picture) {
  CheckPicture(Picture);
  const QSizeF S = PictureSizeMM100(Picture);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  {
    // The project's writer: the copied page keeps its text for the program
    // it is pasted into.
    constexpr int kDpi = 600;
    // From 0.01 mm to points: 2540 becomes 72. The paint rectangle below then takes 72 * 600 / 72
    // = 600 device units for the same inch.
    const QSizeF Sheet(S.width() / 2540.0 * 72, S.height() / 2540.0 * 72);
    TPdfWriter Writer(Buffer, QString(), QStringLiteral("vzprint"));
    Writer.NewPage(Sheet, kDpi);
    QPainter P(&Writer.Device());
    Picture.Paint(P, QRectF(0, 0, Sheet.width() * kDpi / 72, Sheet.height() * kDpi / 72));
    // Painting on the writer's device ends before the writer finishes the document.
    P.end();
    Writer.Finish();
  }
  return Bytes;
}

QByteArray MetafileToSvg(const TMetafile& Picture) {
  CheckPicture(Picture);
  const QSize Px = PixelsAt(Picture, 96);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  {
    // The SVG is written out when painting ends. The painter is declared after the generator and
    // so destroyed first, and both are gone before Bytes is returned.
    QSvgGenerator Gen;
    Gen.setOutputDevice(&Buffer);
    Gen.setResolution(96);
    Gen.setSize(Px);
    Gen.setViewBox(QRect(QPoint(0, 0), Px));
    QPainter P(&Gen);
    Picture.Paint(P, QRectF(0, 0, Px.width(), Px.height()));
  }
  return Bytes;
}

QImage MetafileToImage(const TMetafile& Picture, int PixelsPerInch) {
  CheckPicture(Picture);
  const QSize Px = PixelsAt(Picture, PixelsPerInch > 0 ? PixelsPerInch : 96);
  // This format has no transparency, so the white fill is what shows wherever the picture draws
  // nothing.
  QImage Image(Px, QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  Picture.Paint(P, QRectF(0, 0, Px.width(), Px.height()));
  return Image;
}

// ---- Clipboard ---------------------------------------------------------------
TClipboard* Clipboard() {
  static TClipboard C;
  return &C;
}

void TClipboard::Clear() { SystemClipboard()->clear(); }

void TClipboard::Assign(const TMetafile& Picture) {
  // Everything is made before the clipboard changes, so a failure leaves it.
  auto Mime = std::make_unique<QMimeData>();
  Mime->setData(kPdf, MetafileToPdf(Picture));
  Mime->setData(kSvg, MetafileToSvg(Picture));
  Mime->setImageData(MetafileToImage(Picture));
  // The clipboard takes ownership of the data. SystemClipboard() is evaluated before release(), so
  // if it throws, the unique_ptr still frees the data.
  SystemClipboard()->setMimeData(Mime.release());
}

void TClipboard::Assign(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) throw EInvalidGraphic(QStringLiteral("Cannot copy an empty bitmap"));
  SystemClipboard()->setImage(Bitmap.Image());
}

bool TClipboard::HasFormat(unsigned Format) const {
  const QMimeData* M = SystemClipboard()->mimeData();
  if (!M) return false;
  switch (Format) {
    // Either vector form counts as a metafile, matching the two that Assign offers.
    case CF_ENHMETAFILE: return M->hasFormat(kPdf) || M->hasFormat(kSvg);
    case CF_BITMAP: return M->hasImage();
    case CF_TEXT:
    case CF_UNICODETEXT: return M->hasText();
    default: return false;
  }
}

TBitmap TClipboard::GetBitmap() const {
  const QMimeData* M = SystemClipboard()->mimeData();
  QImage Image;
  if (M && M->hasImage()) Image = qvariant_cast<QImage>(M->imageData());
  // Catches both a clipboard without an image and image data that did not convert to a QImage.
  if (Image.isNull()) throw EInvalidGraphic(QStringLiteral("The clipboard holds no picture"));
  return TBitmap(Image);
}

QString TClipboard::AsText() const { return SystemClipboard()->text(); }
void TClipboard::SetAsText(const QString& Text) { SystemClipboard()->setText(Text); }

// ---- Screen copies -------------------------------------------------------------
TBitmap CaptureScreen() {
  QScreen* S = QGuiApplication::primaryScreen();
  if (!S) return TBitmap();
  QImage Image = S->grabWindow(0).toImage();
  if (Image.isNull()) {
    // Window systems that do not give the screen's pixels: compose the
    // visible top-level windows onto the screen's background.
    Image = QImage(S->geometry().size(), QImage::Format_RGB32);
    Image.fill(QColor(0, 0x80, 0x80));
    QPainter P(&Image);
    // Window positions are made relative to the screen: a window at (1930, 50) on a screen that
    // starts at (1920, 0) is drawn at (10, 50).
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible())
        P.drawPixmap(W->geometry().topLeft() - S->geometry().topLeft(), W->grab());
  }
  return TBitmap(Image);
}

TBitmap CaptureActiveWindow() {
  QWidget* W = QApplication::activeWindow();
  if (!W) W = Screen()->ActiveForm();
  if (!W) {
    // With neither an active window nor an active form, the last visible top-level widget in Qt's
    // list is taken, tool tips excluded.
    const auto Tops = QApplication::topLevelWidgets();
    for (auto It = Tops.rbegin(); It != Tops.rend(); ++It)
      if ((*It)->isVisible() && !(*It)->windowFlags().testFlag(Qt::ToolTip)) {
        W = *It;
        break;
      }
  }
  if (!W) return CaptureScreen();
  // window() climbs to the top-level window, so a form embedded in another widget yields the whole
  // window.
  return TBitmap(W->window()->grab().toImage());
}

}  // namespace vz
