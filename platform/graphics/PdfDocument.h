#pragma once
// A PDF file written page by page: each page a replay of a page picture at
// the picture's own physical size, the fonts embedded, written through the
// atomic file helper. Until Commit succeeds there is no file (an old file of
// that name stays as it was); a document destroyed without Commit leaves
// nothing behind.

#include <QString>
#include <memory>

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

}  // namespace vz
