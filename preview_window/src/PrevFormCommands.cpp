// The preview window's commands: print, printer setup, the copies and the
// hard copy, and closing.
#include "preview_window/VZPREVFRM.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "ui/Clipboard.h"
#include "ui/Keyboard.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace vz {

namespace {
// The job that the shared printer sent since LastJob was its last, and the
// printer it went to; asked before the print's settings are put back, which
// sets the printer again.
TSentPrintJob JobSentSince(int LastJob) {
  TSentPrintJob Sent;
  if (Printer()->LastJobId() == LastJob) return Sent;
  Sent.Id = Printer()->LastJobId();
  QString Driver, Port;
  HGLOBAL Mode = nullptr;
  Printer()->GetPrinter(Sent.Printer, Driver, Port, Mode);
  return Sent;
}
}  // namespace

// ---- Print ----------------------------------------------------------------------------------------------

void TvzPrevForm::PrintBtnClick(TObject*) {
  if (!FPrev) return;
  bool CanPrint = !FPrev->NoPrinter();
  if (FPrev->OnPrintButtonClick) {
    FPrev->OnPrintButtonClick(this, CanPrint);
    if (!CanPrint) return;
  }
  if (FPrev->NoPrinter()) {
    MessageBox(QStringLiteral("プリンタがインストールされていないので印刷できません．　　"),
               QStringLiteral("　印刷"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // A print service that has stopped since the program started offers no
  // printer to choose: say so instead of doing nothing.
  if (const QString Why = PrinterProblem(QString()); !Why.isEmpty()) {
    ShowPrintFailure(Why);
    return;
  }
  TCustomvzPrev* Prev = FPrev;
  const int SavedPage = Prev->PageNumber();
  Prev->SetPrintFromPage(0);
  Prev->SetPrintToPage(0);
  PrintDialog1->SetOptions(poPageNums);
  PrintDialog1->SetFromPage(Prev->PageNumber());
  PrintDialog1->SetMinPage(1);
  PrintDialog1->SetMaxPage(Prev->PageCount());
  PrintDialog1->SetToPage(Prev->PageNumber());
  // The dialog opens on the range that its page fields show: the current page
  // (a single page offers no page numbers to choose).
  PrintDialog1->SetPrintRange(Prev->PageCount() > 1 ? prPageNums : prAllPages);
  if (!PrintDialog1->Execute()) return;
  std::optional<QString> Failure;  // set when the print failed: why
  TSentPrintJob Sent;              // the job that the print sent
  {
    // From here on the settings, the page and the window come back on every
    // path: the settings first, then the page and the window.
    TFinally RestoreWindow([this, Prev, SavedPage] {
      Prev->SetPageNumber(SavedPage);
      if (FPrev == Prev) DrawMetaImage();
      Screen()->SetCursor(crDefault);
      Repaint();
    });
    TFinally RestoreSettings([Prev] { Prev->RestoreSettingsSnapshot(); });
    EnableButton(PrintBtn, false);
    Repaint();
    if (TvzSetPrinter* S = Prev->vzSetPrinter()) S->GetPrinterInfo(false);
    switch (PrintDialog1->PrintRange()) {
      case prAllPages:
        Prev->SetPrintFromPage(PrintDialog1->MinPage());
        Prev->SetPrintToPage(PrintDialog1->MaxPage());
        break;
      case prPageNums:
        Prev->SetPrintFromPage(PrintDialog1->FromPage());
        Prev->SetPrintToPage(PrintDialog1->ToPage());
        break;
      default: break;
    }
    try {
      const int LastJob = Printer()->LastJobId();
      Prev->Print();
      Sent = JobSentSince(LastJob);
    } catch (const Exception& E) {
      Failure = E.Message();
    } catch (const std::exception& E) {
      Failure = QString::fromLocal8Bit(E.what());
    } catch (...) {
      Failure = QString();
    }
  }
  // Reported once the window is back as it was, so that it stays usable.
  if (Failure) ShowPrintFailure(*Failure);
  else WatchPrintJob(Sent);
}

void TvzPrevForm::ShowPrintFailure(const QString& Reason) {
  QString Text = QStringLiteral("印刷できませんでした");
  if (!Reason.isEmpty()) Text += QLatin1Char('\n') + Reason;
  MessageBox(Text, Caption(), MB_OK | MB_ICONWARNING);
}

void TvzPrevForm::WatchPrintJob(const TSentPrintJob& Job) {
  if (Job.Id <= 0) return;  // nothing was sent
  if (!FJobFollower)
    FJobFollower = std::make_unique<TJobFollower>(this, QStringLiteral("PrintJobTimer"));
  FJobPrinter = Job.Printer;
  FJobFollower->Follow(Job.Id, [this](const JOB_INFO& J, bool Final) { PrintJobState(J, Final); });
}

// Each new state of the followed job: its words in the status bar, the
// preview component's OnPrintJobState, and a message box when the job failed
// (cancelled, aborted) or waits on someone (held, stopped): once, as the
// following ends there. A job the print system forgot says nothing.
void TvzPrevForm::PrintJobState(const JOB_INFO& Job, bool Final) {
  if (Job.JobId <= 0) return;
  const QString Text = JobStateText(Job, FJobPrinter);
  if (StatusBar) StatusBar->SetPanelText(1, Text);
  if (FPrev && FPrev->OnPrintJobState) FPrev->OnPrintJobState(FPrev, Job);
  if (Final && (JobFailed(Job) || JobWaitsOnSomeone(Job)))
    MessageBox(Text, Caption(), MB_OK | MB_ICONWARNING);
}

// ---- Printer setup ---------------------------------------------------------------------------------------

void TvzPrevForm::PrinterSetBtnClick(TObject* Sender) {
  if (!FPrev) return;
  if (FPrev->NoPrinter()) {
    MessageBox(QStringLiteral("プリンタがインストールされていないので設定できません．　　"),
               QStringLiteral("　プリンタと用紙の設定"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  TvzSetPrinter* S = FPrev->vzSetPrinter();
  if (!S) return;
  if (Sender && !S->ShowSetupDialog()) return;
  // Whatever happens from here: the whole page is fitted, then painting is
  // released (the guards go in reverse order).
  std::optional<TWindowUpdateLock> Frozen;
  TFinally Refit([this] { PageWholeBtnClick(nullptr); });
  EnableButton(PrinterSetBtn, false);
  FPrev->AdoptPrinterSettings();
  if (FPrev->OnPrinterSetupDialog) FPrev->OnPrinterSetupDialog(this);
  Frozen.emplace(this);
  DrawMetaImage();
}

// ---- Copies ------------------------------------------------------------------------------------------------

void TvzPrevForm::ActionPageCopyExecute(TObject*) {
  if (!FPrev || !FPrev->HasMetaImage()) return;
  Clipboard()->Clear();
  if (TMetafile* M = FPrev->GetMetaImage(FPrev->PageNumber())) Clipboard()->Assign(*M);
  Application()->ProcessMessages();
}

void TvzPrevForm::ActionPdfSaveExecute(TObject*) {
  if (!FPrev || FPrev->DrawType() == dtNone) return;
  QString Name = FPrev->Title().isEmpty() ? Application()->Title() : FPrev->Title();
  // A title is no path: characters a file name cannot hold become "_".
  for (QChar& C : Name)
    if (C == u'/' || C == u'\\' || C.category() == QChar::Other_Control) C = u'_';
  if (Name.trimmed().isEmpty()) Name = QStringLiteral("preview");
  SaveDialog1->SetTitle(QStringLiteral("PDF保存"));
  SaveDialog1->SetFilter(QStringLiteral("PDF (*.pdf)"));
  SaveDialog1->SetDefaultExt(QStringLiteral("pdf"));
  SaveDialog1->SetFileName(Name + QStringLiteral(".pdf"));
  if (!SaveDialog1->Execute()) return;
  TCustomvzPrev* Prev = FPrev;
  TFinally Redraw([this, Prev] {
    if (FPrev == Prev) DrawMetaImage();
  });
  try {
    Prev->ExportPdf(SaveDialog1->FileName());
  } catch (const Exception& E) {
    MessageBox(E.Message(), QStringLiteral("印刷プレビュー制御コンポーネント"),
               MB_OK | MB_ICONWARNING);
  }
}

void TvzPrevForm::PlaceActiveWindowOnClipboard() {
  // Alt + Print Screen: the active window's image goes to the clipboard.
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_SNAPSHOT, 0x79, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SNAPSHOT, 0x79, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

void TvzPrevForm::ActionDispCopyExecute(TObject*) {
  PlaceActiveWindowOnClipboard();
  Application()->ProcessMessages();
}

TRect TvzPrevForm::HardCopyRect(int PageWidth, int ImageWidth, int ImageHeight) {
  const int M = PageWidth / 10;
  const int T = M / 2;
  const double R = ImageWidth > 0 ? double(ImageHeight) / double(ImageWidth) : 0.0;
  // Halves go to the even neighbour (the default rounding mode).
  const int H = int(std::nearbyint(double(PageWidth - 2 * M) * R));
  return Rect(M, T, PageWidth - M, T + H);
}

void TvzPrevForm::ActionHardCopyExecute(TObject*) {
  TSentPrintJob Sent;  // the job that the hard copy sent
  {
    // The settings first, then the page, on every path.
    TFinally RestoreWindow([this] {
      DrawMetaImage();
      Application()->ProcessMessages();
    });
    TFinally RestoreSettings([this] {
      if (FPrev) FPrev->RestoreSettingsSnapshot();
    });
    PlaceActiveWindowOnClipboard();
    Application()->ProcessMessages();
    const TBitmap Image = Clipboard()->GetBitmap();
    if (!PrintDialog1->Execute()) return;
    if (FPrev && FPrev->vzSetPrinter()) FPrev->vzSetPrinter()->GetPrinterInfo(false);
    if (FPrev && FPrev->AcrobatOut()) return;
    TPrinter* P = Printer();
    const TRect R = HardCopyRect(P->PageWidth(), Image.Width(), Image.Height());
    const int LastJob = P->LastJobId();
    P->SetTitle(Caption());
    P->BeginDoc();
    try {
      P->Canvas()->StretchDraw(R, &Image);
      Application()->ProcessMessages();
    } catch (...) {
      try {
        P->EndDoc();
      } catch (...) {}
      throw;
    }
    P->EndDoc();
    Sent = JobSentSince(LastJob);
  }
  // Watched once the window is back, as a print's job is.
  WatchPrintJob(Sent);
}

// ---- Closing ------------------------------------------------------------------------------------------------

void TvzPrevForm::CloseBtnClick(TObject*) { Close(); }

void TvzPrevForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FPrev) return;
  if (FPrev->OnFormCloseQuery) FPrev->OnFormCloseQuery(this, CanClose);
  if (CanClose) {
    FPrev->SetViewWidth(0);
    FPrev->SetViewHeight(0);
  }
}

void TvzPrevForm::FormClose(TObject*, TCloseAction& Action) {
  if (!FPrev) return;
  if (FPrev->OnFormClose) FPrev->OnFormClose(this, Action);
  if (FormStyle() == fsMDIChild || !FPrev) return;
  Shape1->hide();
  Shape2->hide();
  Image1->SetPicture(nullptr);
  if (FPrev->PrevFormClosed()) Action = caFree;
}

void TvzPrevForm::FormDestroy(TObject*) {
  if (!FPrev) return;
  // A window freed without closing no longer shows the component's pages.
  FPrev->PrevFormDestroyed(this);
  if (FPrev->OnFormDestroy) FPrev->OnFormDestroy(this);
}

}  // namespace vz
