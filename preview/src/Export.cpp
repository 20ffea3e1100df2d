// PDF export: the pages of the document replayed from their page pictures
// into a PDF file, one page after the other, as a print job replays them.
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

  TPdfDocument Pdf(FileName, FTitle.isEmpty() ? Application()->Title() : FTitle, FExportCreator);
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
    Pdf.AddPage(*Picture);
    bool Cancel = false;
    if (OnExportPage) OnExportPage(this, Page, Page - First + 1, Total, Cancel);
    if (Cancel) return false;
  }
  Pdf.Commit();
  return true;
}

}  // namespace vz
