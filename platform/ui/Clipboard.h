#pragma once
// The clipboard, and bitmaps of the active window and of the screen.
//
// A page picture goes to the clipboard in three forms that other programs
// read: PDF ("application/pdf", the page at its physical size, as vectors),
// SVG ("image/svg+xml", 96 pixels per inch) and a raster image (PNG and the
// window system's image types, 96 pixels per inch on white).

#include "graphics/Picture.h"
#include <QByteArray>
#include <QImage>
#include <QString>

namespace vz {

enum : unsigned { CF_TEXT = 1, CF_BITMAP = 2, CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14 };

class TClipboard {
public:
  void Clear();
  // An empty picture (nothing recorded and no size) raises EInvalidGraphic;
  // the clipboard keeps what it held.
  void Assign(const TMetafile& Picture);
  void Assign(const TBitmap& Bitmap);  // an empty bitmap raises EInvalidGraphic
  // CF_ENHMETAFILE: a page picture (its PDF or SVG form); CF_BITMAP: an image;
  // CF_TEXT / CF_UNICODETEXT: text.
  bool HasFormat(unsigned Format) const;
  // The clipboard's image; raises EInvalidGraphic when it holds none.
  TBitmap GetBitmap() const;
  QString AsText() const;
  void SetAsText(const QString& Text);
};

TClipboard* Clipboard();

// The page picture in the clipboard's forms.
QByteArray MetafileToPdf(const TMetafile& Picture);
QByteArray MetafileToSvg(const TMetafile& Picture);
QImage MetafileToImage(const TMetafile& Picture, int PixelsPerInch = 96);

// A bitmap of the active window (the window with the input focus, else the
// active form, else the topmost visible window); the whole screen when no
// window is shown.
TBitmap CaptureActiveWindow();
TBitmap CaptureScreen();

}  // namespace vz
