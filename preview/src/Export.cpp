// PDF export: the pages of the document replayed from their page pictures
// into a PDF file, as a print job replays them. The pages are composed here,
// on the UI thread, one after the other (pages drawn on demand run their
// drawing procedures here too); the document replays and compresses them on
// its worker threads (ExportThreads) and writes them in page order, and the
// progress event comes for each page as it is written.
//
// When the export makes the pages itself, each recorded page is composed and
// handed to the workers as soon as it is stored, so that making the pages
// and writing them overlap. The pages so handed are the first pages of the
// range; once every page is made, the range is known and the rest follows as
// in the serial path. The file is the same: the same pages composed the same
// way, added in the same order.
//
// A component may hand a page drawn on demand over as a composer
// (DetachedPage) that records it on the worker instead; it then sets up
// components of its own for the workers (CopyComposeState) and draws there
// (ComposeDetached).
#include "preview/vzPrev.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "graphics/PdfDocument.h"
#include "printer_settings/vzSetPrinter.h"
#include "ui/Forms.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace vz {

void TCustomvzPrev::AddExportPage(TPdfDocument& Pdf, int Page, const QString& FileName) {
  const TMetafile* Picture = nullptr;
  if (FDrawType == dtCont) {
    // Each recorded page keeps the logical size it was recorded with.
    const TMetafile* Recorded =
        size_t(Page) <= MetaImageList.size() ? MetaImageList[size_t(Page - 1)].get() : nullptr;
    if (Recorded && Recorded->MMWidth() > 0 && Recorded->MMHeight() > 0) {
      FViewWidth = Recorded->MMWidth() / 10;
      FViewHeight = Recorded->MMHeight() / 10;
    }
    // Composed by its own number: while the pages are being made the page
    // count is not known yet.
    if (!RecordingOpen()) Picture = ComposeRecorded(Page);
  } else {
    if (FDrawType == dtStat) {
      if (TPageComposer Composer = DetachedPage(Page)) {
        Pdf.AddPage(std::move(Composer), Page);
        return;
      }
    }
    Picture = GetMetaImage(Page);
  }
  if (!Picture)
    throw EComponentError(
        QStringLiteral("Page %1 cannot be composed for %2").arg(Page).arg(FileName));
  Pdf.AddPage(*Picture, Page);
}

bool TCustomvzPrev::ExportPdf(const QString& FileName, int FromPage, int ToPage) {
  const QString Title = FTitle.isEmpty() ? Application()->Title() : FTitle;
  auto NewDocument = [&] {
    return std::make_unique<TPdfDocument>(FileName, Title, FExportCreator, FExportThreads,
                                          FPdfConformance);
  };
  std::unique_ptr<TPdfDocument> Pdf;
  // The pages handed to Pdf while they were made: From, From + 1, ..., each
  // with the recording it was composed from.
  int HandedFrom = 0, Handed = 0;
  uint64_t HandedRecording = 0;

  // A window that is showing has built the pages already, and pages made
  // since nothing changed still stand.
  if ((!FForm || !FForm->Visible()) && !PagesCurrent()) {
    if (OnExportPage || OnBeforeView) {
      // Their handlers are told the final page count: the pages are all
      // made first.
      MakePages();
    } else {
      // The range as far as it is known before the page count is: the
      // pages from the lower page number on, up to the higher one.
      const int Lo = std::max(1, std::min(FromPage, ToPage));
      const int Hi = std::max(FromPage, ToPage) > 0 ? std::max(FromPage, ToPage) : INT_MAX;
      FPageSink = [&](int Page) {
        if (Page < Lo || Page > Hi) return;
        if (Page != (Handed == 0 ? Lo : HandedFrom + Handed) || FRecording != HandedRecording) {
          // Out of order (the recording started anew): nothing handed so far
          // is kept.
          Pdf.reset();
          Handed = 0;
          if (Page != Lo) return;
        }
        const int SavedPage = FPageNumber, SavedWidth = FViewWidth, SavedHeight = FViewHeight;
        const bool SavedPrinting = FPrinting, SavedQuiet = FQuietCompose;
        TFinally Restore([&] {
          FPageNumber = SavedPage;
          FViewWidth = SavedWidth;
          FViewHeight = SavedHeight;
          FPrinting = SavedPrinting;
          FQuietCompose = SavedQuiet;
        });
        FPrinting = true;
        FQuietCompose = true;
        if (!Pdf) {
          Pdf = NewDocument();
          HandedFrom = Lo;
          HandedRecording = FRecording;
        }
        AddExportPage(*Pdf, Page, FileName);
        ++Handed;
      };
      StartPacker();
      TFinally NoSink([this] {
        FPageSink = nullptr;
        // Every page packed before the export goes on; a packing error
        // after a failure is not the one to report.
        try {
          TakePackedPages(true);
        } catch (...) {}
        StopPacker();
      });
      MakePages();
      TakePackedPages(true);
    }
  }
  if (FDrawType == dtNone || FPageCount < 1)
    throw EComponentError(QStringLiteral("Canvasへの描画コードが見つかりません．"));
  int First = 0, Last = 0;
  PageRange(FromPage, ToPage, First, Last);

  // What was handed is kept when it is the start of the range, of the
  // recording that is there now, and no handler came meanwhile.
  const bool Keep = Pdf && FDrawType == dtCont && !OnExportPage && !OnBeforeView &&
                    HandedRecording == FRecording && HandedFrom == First &&
                    First + Handed - 1 <= Last;
  if (!Keep) {
    Pdf.reset();
    Handed = 0;
  }
  if (!Pdf) Pdf = NewDocument();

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
    DetachedPagesDone();
  });
  const int Total = std::max(0, Last - First + 1);
  Pdf->SetOnPageWritten([&](int Done, bool& Cancel) {
    if (OnExportPage) OnExportPage(this, First + Done - 1, Done, Total, Cancel);
  });
  for (int Page = First + Handed; Page <= Last; ++Page) {
    AddExportPage(*Pdf, Page, FileName);
    if (Pdf->Cancelled()) return false;
  }
  Pdf->Flush();
  if (Pdf->Cancelled()) return false;
  Pdf->Commit();
  return true;
}

TPageComposer TCustomvzPrev::DetachedPage(int) { return {}; }

TPrinterOrientation TCustomvzPrev::DrawingOrientation() {
  if (FFixedOrientation >= 0) return TPrinterOrientation(FFixedOrientation);
  return FvzSetPrinter ? FvzSetPrinter->Orientation() : poPortrait;
}

void TCustomvzPrev::CopyComposeState(TCustomvzPrev& From) {
  FFixedOrientation = int(From.DrawingOrientation());
  const HDC Reference = From.FNoPrinter ? nullptr : Printer()->Handle();
  FComposeReference = std::make_shared<const TDeviceCaps>(Reference ? *Reference : ScreenCaps());
  FNoPrinter = From.FNoPrinter;
  FGeometry = From.FGeometry;
  ScaleMode = From.ScaleMode;
  FPaperRatio = From.FPaperRatio;
  FViewWidth = From.FViewWidth;
  FViewHeight = From.FViewHeight;
  FViewClip = From.FViewClip;
  FPaperColor = From.FPaperColor;
  FPrintOffsetX = From.FPrintOffsetX;
  FPrintOffsetY = From.FPrintOffsetY;
  FInversePrint = From.FInversePrint;
  FLeftMargin = From.FLeftMargin;
  FTopMargin = From.FTopMargin;
  FRightMargin = From.FRightMargin;
  FBottomMargin = From.FBottomMargin;
  FHeaderMargin = From.FHeaderMargin;
  FFooterMargin = From.FFooterMargin;
  FDesignedPaperWidth = From.FDesignedPaperWidth;
  FDesignedPaperHeight = From.FDesignedPaperHeight;
  FKinsokuRules = From.FKinsokuRules;
  FPageCount = From.FPageCount;
  FPageNumber = From.FPageNumber;
  FDrawType = dtStat;
  FPrinting = true;
  FQuietCompose = true;
}

void TCustomvzPrev::ComposeDetached(int Page, TMetafile& Picture,
                                    const std::function<void()>& Draw) {
  FPageNumber = Page <= 0 ? 1 : std::min(Page, FPageCount);
  CloseRecording();
  CreatePageCanvas(false);
  {
    TFinally Close([this] { CloseRecording(); });
    SetCanvasMapping(FCanvas.get(), true);
    Draw();
  }
  Picture.Assign(FMetaImage.get());
}

}  // namespace vz
