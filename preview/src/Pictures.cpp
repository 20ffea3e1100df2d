// Pictures on the page: picture files at their own size or stretched into a
// box, and bitmaps and page pictures stretched into a rectangle. Bitmaps are
// recorded whole and page pictures as their vectors, so that a page replayed
// onto a printer draws them at the printer's resolution.
#include "preview/vzPrev.h"

#include "graphics/PictureCache.h"

#include <QFileInfo>
#include <cmath>
#include <cstdlib>

namespace vz {

namespace {

// How a loaded file is drawn: bitmaps (".bmp", ".JPG") and page pictures
// through the component's stretch operations, the other raster formats by
// the canvas's own stretched drawing.
enum TPictKind { pkBitmap, pkMetafile, pkOther };

// The picture of FileName, decoded once and kept while the file stays as it
// is (a logo on every page of a run), and how it is drawn. Raises the picture
// layer's error (naming the file) for a missing, unknown or damaged file.
std::shared_ptr<const TGraphic> LoadPictureFile(const QString& FileName, TPictKind& Kind) {
  std::shared_ptr<const TGraphic> G = TPictureFileCache::Shared().Load(FileName);
  const QString Suffix = QFileInfo(FileName).suffix().toUpper();
  Kind = dynamic_cast<const TMetafile*>(G.get()) ? pkMetafile
         : Suffix == u"BMP" || Suffix == u"JPG"  ? pkBitmap
                                                 : pkOther;
  return G;
}

}  // namespace

void TCustomvzPrev::DrawPict(int X1, int Y1, const QString& FileName) {
  TCanvas* C = Canvas();
  if (!C) return;
  TPictKind Kind;
  const std::shared_ptr<const TGraphic> Pict = LoadPictureFile(FileName, Kind);
  C->SetBkMode(TRANSPARENT);
  C->Draw(X1, Y1, Pict.get());
  LetMessagesRun();
}

void TCustomvzPrev::StretchDrawPict(int X1, int X2, int Y1, int Y2, bool IsFit,
                                    const QString& FileName) {
  TCanvas* C = Canvas();
  if (!C) return;
  LetMessagesRun();
  TPictKind Kind;
  const std::shared_ptr<const TGraphic> Pict = LoadPictureFile(FileName, Kind);
  LetMessagesRun();
  if (!Canvas()) return;  // a window handler may have ended the document meanwhile
  C = Canvas();
  TRect R = Rect(X1, Y1, X2, Y2);
  if (!IsFit) {
    // Kept in proportion and centred; without a width of the box or of the
    // picture there is no proportion to keep, and nothing is drawn.
    if (X2 == X1 || Pict->Width() <= 0 || Pict->Height() <= 0) return;
    const double BoxRatio = std::abs(double(Y2 - Y1) / double(X2 - X1));
    const double PictRatio = double(Pict->Height()) / double(Pict->Width());
    if (PictRatio < BoxRatio) {
      const int H = Roundoff(std::abs(X2 - X1) * PictRatio);
      const int Top = int(std::ceil((Y1 + Y2) / 2.0 - H / 2.0));
      R = Rect(X1, Top, X2, Top + H);
    } else {
      const int W = Roundoff(std::abs(Y2 - Y1) / PictRatio);
      const int Left = int(std::ceil((X1 + X2) / 2.0 - W / 2.0));
      R = Rect(Left, Y1, Left + W, Y2);
    }
  }
  C->SetBkMode(TRANSPARENT);
  switch (Kind) {
    case pkBitmap: StretchDrawBitmap(R, dynamic_cast<const TBitmap*>(Pict.get())); break;
    case pkMetafile: StretchDrawMetaFile(R, dynamic_cast<const TMetafile*>(Pict.get())); break;
    case pkOther: C->StretchDraw(R, Pict.get()); break;
  }
  LetMessagesRun();
}

void TCustomvzPrev::StretchDrawBitmap(const TRect& ARect, const TBitmap* Pict) {
  TCanvas* C = Canvas();
  if (!C || !Pict || Pict->Empty()) return;
  // A plain copy of the colours: an alpha channel does not mix with the page.
  if (Pict->Image().hasAlphaChannel()) {
    const TBitmap Opaque(Pict->Image().convertToFormat(QImage::Format_RGB32));
    C->StretchDraw(ARect, &Opaque);
    return;
  }
  C->StretchDraw(ARect, Pict);
}

void TCustomvzPrev::StretchDrawMetaFile(const TRect& ARect, const TMetafile* Pict) {
  TCanvas* C = Canvas();
  if (!C || !Pict) return;
  C->StretchDraw(ARect, Pict);
}

}  // namespace vz
