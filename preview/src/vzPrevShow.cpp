// Showing the preview window and printing: finding, binding or creating the
// window, modal and modeless showing, closing, showing a page, and printing
// a page range on the printer of the settings object.
//
// The window is reached through its interface (preview/PrevForm.h).
#include "preview/vzPrev.h"

#include "core/AsciiCase.h"
#include "core/Finally.h"
#include "preview/PrevForm.h"
#include "printing/Printers.h"
#include "ui/Forms.h"
#include "ui/Keyboard.h"

#include <QPointer>
#include <algorithm>

namespace vz {

namespace {

const QString PreviewCaption = QStringLiteral("印刷プレビュー制御コンポーネント");

// Clears a flag for the lifetime of the guard and sets it again on every path.
class TNotIdle {
public:
  explicit TNotIdle(bool& Flag) : FFlag(Flag) { FFlag = false; }
  ~TNotIdle() { FFlag = true; }
  TNotIdle(const TNotIdle&) = delete;
  TNotIdle& operator=(const TNotIdle&) = delete;

private:
  bool& FFlag;
};

}  // namespace

IvzPrevForm* AsvzPrevForm(TComponent* Component) { return dynamic_cast<IvzPrevForm*>(Component); }

// ---- Finding the window ------------------------------------------------------------

bool TCustomvzPrev::PrepareForm() {
  FAutoCreateForm = false;
  if (FFormName.isEmpty()) {
    if (FForm) {
      FFormName = FForm->Name();
      IvzPrevForm* Window = AsvzPrevForm(FForm);
      if (!Window) return false;
      Window->SetvzPrev(this);
      return true;
    }
    TForm* Created = CreatevzPrevForm(this);
    FForm = Created;
    Created->SetName(Created->Name() + QStringLiteral("__") + Name());
    FFormName = Created->Name();
    AsvzPrevForm(Created)->SetvzPrev(this);
    FAutoCreateForm = true;
    return true;
  }
  const QString Wanted = AsciiUpperCase(FFormName);
  TApplication* App = Application();
  for (int I = 0; I < App->ComponentCount(); ++I) {
    TComponent* C = App->Components(I);
    if (AsciiUpperCase(C->Name()) != Wanted) continue;
    if (AsvzPrevForm(C)) {
      if (!FForm) FForm = dynamic_cast<TForm*>(C);
      // Form may hold another kind of form given by the application: only a
      // preview window can be bound.
      IvzPrevForm* Window = AsvzPrevForm(FForm);
      if (!Window) return false;
      Window->SetvzPrev(this);
      return true;
    }
    if (auto* F = dynamic_cast<TForm*>(C); F && !FForm) FForm = F;
    return false;
  }
  return false;
}

void TCustomvzPrev::ApplyImageVisible() {
  IvzPrevForm* Window = AsvzPrevForm(FForm);
  if (!Window) return;
  Window->ShowPageImage(FImageVisible);
  if (FImageVisible) Display(FPageNumber);
}

bool TCustomvzPrev::PrevFormClosed() {
  FIsPrevFormShow = false;
  if (!FAutoCreateForm) return false;
  FForm = nullptr;
  FFormName.clear();
  return true;
}

void TCustomvzPrev::PrevFormDestroyed(const TForm* Window) {
  if (Window && FForm == Window) FIsPrevFormShow = false;
}

// ---- Showing ---------------------------------------------------------------------

void TCustomvzPrev::ShowModal() {
  if (!fgDisplay) return;
  if (AcrobatOut()) {
    if (FDrawType == dtCont) Print();
    return;
  }
  if (FIsPrevFormShow) {
    MessageBox(QStringLiteral("表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　"),
               PreviewCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  TNotIdle Busy(fgDisplay);
  if (PrepareForm()) {
    MakePages();
    const bool Created = FAutoCreateForm;
    QPointer<TForm> Window = FForm;
    FIsPrevFormShow = true;
    try {
      if (IvzPrevForm* Shown = AsvzPrevForm(FForm)) Shown->ShowModal();
    } catch (...) {
      FIsPrevFormShow = false;
      if (Created) {
        if (Window) Window->Release();
        FForm = nullptr;
        FFormName.clear();
      }
      throw;
    }
    if (Created) {
      // The window has freed itself on closing (or goes now); nothing may
      // refer to it any more.
      if (Window) Window->Release();
      FForm = nullptr;
      FFormName.clear();
    }
    return;
  }
  // A form of another kind, or none: whatever fails here is left unsaid.
  try {
    MakePages();
    FIsPrevFormShow = true;
    if (FForm) FForm->ShowModal();
  } catch (...) {}
  FViewWidth = 0;
  FViewHeight = 0;
  FIsPrevFormShow = false;
}

void TCustomvzPrev::Show() {
  if (!fgDisplay) return;
  if (AcrobatOut()) {
    if (FDrawType == dtCont) Print();
    return;
  }
  TNotIdle Busy(fgDisplay);
  if (FIsPrevFormShow) {
    if (IvzPrevForm* Window = AsvzPrevForm(FForm)) Window->Show();
    return;
  }
  // A form of another kind is never shown modelessly.
  if (PrepareForm()) {
    MakePages();
    if (IvzPrevForm* Window = AsvzPrevForm(FForm)) Window->Show();
    FIsPrevFormShow = true;
  }
}

void TCustomvzPrev::Close() {
  if (AcrobatOut()) return;
  if (IvzPrevForm* Window = AsvzPrevForm(FForm)) Window->CloseBtnClick(FForm);
}

bool TCustomvzPrev::Display(int Page) {
  IvzPrevForm* Window = AsvzPrevForm(FForm);
  if (!Window || !FForm->Visible() || !fgDisplay) return false;
  if (Page < 1 || Page > FPageCount) return false;
  TNotIdle Busy(fgDisplay);
  FPageNumber = Page;
  Window->DrawMetaImage();
  return true;
}

void TCustomvzPrev::PrintWithDialog() {
  if (IvzPrevForm* Window = AsvzPrevForm(FForm)) Window->PrintBtnClick(this);
}

// ---- Printing ----------------------------------------------------------------------

void TCustomvzPrev::PageRange(int From, int To, int& First, int& Last) const {
  First = std::min(From, To);
  Last = std::max(From, To);
  First = std::min(First, FPageCount);
  Last = std::min(Last, FPageCount);
  if (First <= 0) First = 1;
  if (Last <= 0) Last = FPageCount;
}

void TCustomvzPrev::Print() {
  // A window that is showing has built the pages already, and pages made
  // since nothing changed still stand.
  if ((!FForm || !FForm->Visible()) && !PagesCurrent()) MakePages();
  if (FDrawType == dtNone) {
    MessageBox(QStringLiteral("Canvasへの描画コードが見つかりません．　　"), PreviewCaption,
               MB_OK | MB_ICONWARNING);
    return;
  }
  if (FNoPrinter) {
    MessageBox(QStringLiteral("プリンタがインストールされていないので印刷できません．　　"),
               QStringLiteral(" 印刷"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  CalcPaperGeometry();

  int First = 0, Last = 0;
  PageRange(FPrintFromPage, FPrintToPage, First, Last);

  // For a printer served without a window the Control key counts as held
  // down while the job runs. It is released again on every path: a key left
  // down would stay down for the whole program.
  const bool Acrobat = AcrobatOut();
  if (Acrobat) {
    GetKeyboardState(KeyBoardState);
    DefaultKeyState = KeyBoardState[VK_CONTROL];
    KeyBoardState[VK_CONTROL] = 0x81;
    SetKeyboardState(KeyBoardState);
  }
  TFinally ReleaseControlKey([this, Acrobat] {
    if (!Acrobat) return;
    GetKeyboardState(KeyBoardState);
    KeyBoardState[VK_CONTROL] = DefaultKeyState;
    SetKeyboardState(KeyBoardState);
  });

  TPrinter* P = Printer();
  P->SetTitle(FTitle.isEmpty() ? Application()->Title() + QStringLiteral("印刷") : FTitle);
  P->BeginDoc();
  FPrinting = true;
  Screen()->SetCursor(FCursor);
  // In dtStat composing a page sets the page number; printing leaves it as it was.
  const int SavedPage = FPageNumber;
  auto Finish = [&](bool Normal) {
    if (TCanvas* C = P->Canvas()) C->SetMapMode(MM_TEXT);
    FPageNumber = SavedPage;
    try {
      if (P->Printing()) P->EndDoc();
    } catch (...) {
      // After a failed page the first failure is the one to report.
      FPrinting = false;
      Screen()->SetCursor(SaveCursor);
      if (Normal) throw;
      return;
    }
    Application()->ProcessMessages();
    FPrinting = false;
    Screen()->SetCursor(SaveCursor);
  };
  try {
    for (int Page = First; Page <= Last; ++Page) {
      SetCanvasMapping(P->Canvas(), false);
      TMetafile* Picture = GetMetaImage(Page);
      if (Picture) {
        TCanvas* C = P->Canvas();
        if (FInversePrint) C->StretchDraw(Rect(FViewWidth, FViewHeight, 0, 0), Picture);
        else C->StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), Picture);
      }
      Application()->ProcessMessages();
      if (OnPrint) OnPrint(this, Page);
      if (Page != Last) P->NewPage();
    }
  } catch (...) {
    Finish(false);
    throw;
  }
  Finish(true);
}

}  // namespace vz
