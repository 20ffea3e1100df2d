#pragma once
// SVG files read into page pictures (private to the graphics library).

#include <QString>

namespace vz {

class TMetafile;

// Records the SVG file as vectors into Picture, at the SVG's own size in
// pixels of 96 dpi. A missing file raises EFOpenError; a damaged one, or one
// that refers to files or addresses outside itself, EInvalidGraphic naming
// the file.
void LoadSvgPicture(TMetafile& Picture, const QString& FileName);

}  // namespace vz
