// PDF export: the pages of the document replayed from their page pictures
// into a PDF file, as a print job replays them. The pages are composed here,
// on the UI thread, one after the other (pages drawn on demand run their
// drawing procedures here too); the document replays and compresses them on
// its worker threads (ExportThreads) and writes them in page order, and the
// progress event comes for each page as it is written.
#include "preview/vzPrev.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "graphics/PdfDocument.h"
#include "ui/Forms.h"

#include <algorithm>

namespace vz {

bool TCustomvzPrev::ExportPdf(const QString& FileName, int FromPage, int ToPage) {
  // A window that is showing has built the pages already.
  if (!FForm || !FForm->Visible()) MakePages();
  if (FDrawType == dtNone || FPageCount < 1)
    throw EComponentError(QStringLiteral("Canvasへの描画コードが見つかりません．"));
  int First = 0, Last = 0;
  PageRange(FromPage, ToPage, First, Last);

  TPdfDocument Pdf(FileName, FTitle.isEmpty() ? Application()->Title() : FTitle, FExportCreator,
                   FExportThreads, FPdfConformance);
  const int SavedPage = FPageNumber, SavedWidth = FViewWidth, SavedHeight = FViewHeight;
  const bool SavedPrinting = FPrinting;
  FPrinting = true;
  FQuietCompose = true;
  Screen()->SetCursor(FCursor);
  TFinally Restore([&] {
    FPageNumber = SavedPage;
    FViewWidth = SavedWidth;
    FViewHeight = SavedHeight;
    FPrinting = SavedPrinting;
    FQuietCompose = false;
    Screen()->SetCursor(SaveCursor);
  });
  const int Total = std::max(0, Last - First + 1);
  Pdf.SetOnPageWritten([&](int Done, bool& Cancel) {
    if (OnExportPage) OnExportPage(this, First + Done - 1, Done, Total, Cancel);
  });
  for (int Page = First; Page <= Last; ++Page) {
    if (FDrawType == dtCont) {
      // Each recorded page keeps the logical size it was recorded with.
      const TMetafile* Recorded =
          size_t(Page) <= MetaImageList.size() ? MetaImageList[size_t(Page - 1)].get() : nullptr;
      if (Recorded && Recorded->MMWidth() > 0 && Recorded->MMHeight() > 0) {
        FViewWidth = Recorded->MMWidth() / 10;
        FViewHeight = Recorded->MMHeight() / 10;
      }
    }
    const TMetafile* Picture = GetMetaImage(Page);
    if (!Picture)
      throw EComponentError(
          QStringLiteral("Page %1 cannot be composed for %2").arg(Page).arg(FileName));
    Pdf.AddPage(*Picture, Page);
    if (Pdf.Cancelled()) return false;
  }
  Pdf.Flush();
  if (Pdf.Cancelled()) return false;
  Pdf.Commit();
  return true;
}

}  // namespace vz
