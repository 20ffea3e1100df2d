// The preview component: construction, properties, paper geometry, the
// settings snapshot, stored properties, page recording and composition.
#include "preview/vzPrev.h"

#include "core/AsciiCase.h"
#include "core/Exceptions.h"
#include "core/Finally.h"
#include "ui/FormIdents.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"
#include "text/WidthMap.h"
#include "ui/Forms.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace vz {

namespace {

// The internal settings object carries this name, and RefreshSettings compares the current
// object's name with it to decide whether CallSetting is needed. A change here has to keep both
// places in step.
const QString DefaultSettingsName = QStringLiteral("Default");
// DrawPaperBackground widens the bin name with ToZenkaku before it searches for this word, so the
// constant has to stay in full-width characters or nothing will match.
const QString TractorWord = QStringLiteral("トラクタ");

// Sets the screen cursor to Busy and puts Restore back when it goes out of
// scope, unless Release was called (a busy phase that ends elsewhere).
class TBusyCursor {
public:
  TBusyCursor(TCursor Busy, TCursor Restore) : FRestore(Restore) { Screen()->SetCursor(Busy); }
  // A destructor that lets an exception out ends the program, so a failure to set the cursor is
  // swallowed here.
  ~TBusyCursor() {
    if (!FArmed) return;
    try {
      Screen()->SetCursor(FRestore);
    } catch (...) {}
  }
  void Release() { FArmed = false; }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
  TCursor FRestore;
  bool FArmed = true;
};

// Font (with its exact height: no resolution conversion may change it), pen,
// brush, copy mode and text-format flags.
void CopyDrawingState(TCanvas& From, TCanvas& To) {
  // The height is read before Assign and written again after it, so the target ends with this very
  // number even when the two fonts count different pixels per inch. NewPage passes the state
  // through a canvas without a device and depends on this.
  const int Height = From.Font()->Height();
  To.Font()->Assign(From.Font());
  To.Font()->SetHeight(Height);
  To.Pen()->Assign(From.Pen());
  To.Brush()->Assign(From.Brush());
  To.SetCopyMode(From.CopyMode());
  To.SetTextFlags(From.TextFlags());
}

}  // namespace

// ---- Packing the stored pages beside the page making -----------------------------------

// One thread that packs the pages handed to it, in the order handed. Each
// page comes as a picture of its own that shares the plain recording with
// the stored page (and with the export's workers, which may replay it
// meanwhile); packing gives the picture a packed copy and leaves the shared
// recording as it is. At most a few pages wait, so that the plain pages in
// memory stay few.
class TCustomvzPrev::TPagePacker {
public:
  struct TItem {
    int Page = 0;
    std::unique_ptr<TMetafile> Picture;
    std::exception_ptr Error;
  };
  TPagePacker() : FThread([this] { Run(); }) {}
  ~TPagePacker() {
    {
      std::lock_guard L(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TPagePacker(const TPagePacker&) = delete;
  TPagePacker& operator=(const TPagePacker&) = delete;

  void Add(int Page, std::unique_ptr<TMetafile> Picture) {
    std::unique_lock L(FLock);
    FRoom.wait(L, [this] { return FTodo.size() + FBusy < kMaxWaiting; });
    FTodo.push_back({Page, std::move(Picture), nullptr});
    FWake.notify_one();
  }
  // The pages packed so far; with Wait, once every page handed is packed.
  std::vector<TItem> Take(bool Wait) {
    std::unique_lock L(FLock);
    if (Wait) FRoom.wait(L, [this] { return FTodo.empty() && FBusy == 0; });
    return std::exchange(FDone, {});
  }

private:
  static constexpr size_t kMaxWaiting = 8;
  void Run() {
    std::unique_lock L(FLock);
    for (;;) {
      FWake.wait(L, [this] { return FStop || !FTodo.empty(); });
      if (FStop) return;
      TItem Item = std::move(FTodo.front());
      FTodo.pop_front();
      ++FBusy;
      L.unlock();
      try {
        Item.Picture->Pack();
      } catch (...) {
        Item.Error = std::current_exception();
      }
      L.lock();
      --FBusy;
      FDone.push_back(std::move(Item));
      FRoom.notify_all();
    }
  }
  std::mutex FLock;
  std::condition_variable FWake, FRoom;
  std::deque<TItem> FTodo;
  std::vector<TItem> FDone;
  size_t FBusy = 0;
  bool FStop = false;
  std::thread FThread;  // last: started once the rest is made
};

void TCustomvzPrev::StartPacker() {
  if (!FPacker) FPacker = std::make_unique<TPagePacker>();
}

void TCustomvzPrev::StopPacker() noexcept { FPacker.reset(); }

void TCustomvzPrev::TakePackedPages(bool Wait) {
  if (!FPacker) return;
  std::exception_ptr First;
  for (TPagePacker::TItem& Item : FPacker->Take(Wait)) {
    if (Item.Error && !First) First = Item.Error;
    if (Item.Page >= 1 && size_t(Item.Page) <= MetaImageList.size())
      MetaImageList[size_t(Item.Page - 1)] = std::move(Item.Picture);
  }
  if (First) std::rethrow_exception(First);
}

// ---- Construction ------------------------------------------------------------

TCustomvzPrev::TCustomvzPrev(TComponent* AOwner) : TComponent(AOwner) {
  FUseOriginPaperSize = false;
  FTempSetPrinter = new TvzSetPrinter(this);
  FTempSetPrinter->SetName(DefaultSettingsName);
  // Several later branches turn on this answer: without a printer SetvzSetPrinter keeps the
  // internal object, CalcPaperGeometry may keep a stored paper record, and CreatePageCanvas
  // records without a reference device.
  FNoPrinter = FTempSetPrinter->PrintersCount() == 0;
  if (!FNoPrinter) {
    TPrinter* P = Printer();
    const QStringList Names = P->Printers();
    const int Index = P->PrinterIndex();
    // The index is checked against the list because the printer layer may report one that names no
    // entry; the settings object then gets no printer name here.
    if (Index >= 0 && Index < Names.size()) FTempSetPrinter->SetPrinterName(Names[Index]);
  }
  FDrawType = dtNone;
  FTitle = QStringLiteral("印刷プレビュー[Mr.QUIB]");
  FViewClip = true;
  FZoomtype = ztWholePage;
  FPaperColor = clWhite;
  FPageCount = 1;
  FPageNumber = 1;
  FPrintFromPage = 0;
  FPrintToPage = 0;
  FViewWidth = 0;
  FViewHeight = 0;
  fgDisplay = true;
  FAutoCreateForm = false;
  FIsPrevFormShow = false;
  FForm = nullptr;
  FFormPosition = poDefault;
  FFormLeft = 20;
  FFormTop = 20;
  // Integer arithmetic, multiplied before it is divided: a screen 1920 wide gives 1280. Dividing
  // first would lose the remainder of a width that is not a multiple of three.
  FFormWidth = (2 * Screen()->Width()) / 3;
  FFormHeight = (2 * Screen()->Height()) / 3;
  FFormIcon = std::make_unique<QIcon>();
  FFormBorderIcons = biSystemMenu | biMinimize | biMaximize;
  FFormBorderStyle = bsSizeable;
  FFormCanMove = FFormCanResize = FFormIconBar = FFormStatusBar = true;
  FFormColor = clBtnFace;
  FInversePrint = false;
  FCursor = crHourGlass;
  FImageDrag = FImageVisible = FImageShade = true;
  // The cursor in force at this moment is what the busy phases and EndDoc put back.
  SaveCursor = Screen()->Cursor();
  FDesignedPaperWidth = FDesignedPaperHeight = 0;
  FBtnOptions = DefaultBtnOptions;
  // Has to come last. It makes the internal settings object current and runs CalcPaperGeometry,
  // which reads the draw type, the inverse flag and the designed paper size set above.
  SetvzSetPrinter(nullptr);
}

TCustomvzPrev::~TCustomvzPrev() {
  // Sets the destroying state before anything is released, because Notification builds a new
  // internal settings object when the old one is removed outside destruction.
  Destroying();
  FFormIcon.reset();
  ClearPages();
  CloseRecording();
  // ClearPages empties this list just for a recorded document, so it is emptied here whatever the
  // draw type.
  MetaImageList.clear();
  FMetaImage.reset();
  // The internal settings object goes with the owned components; nothing may
  // use it from here on.
  FvzSetPrinter = nullptr;
}

TvzPrev::TvzPrev(TComponent* AOwner) : TCustomvzPrev(AOwner) {
  FAboutVCL = QStringLiteral("Version 9.03");
}

// ---- Small operations ----------------------------------------------------------

bool TCustomvzPrev::MakePages() { return true; }

void TCustomvzPrev::DesignedPaperSize(int W, int H) {
  // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and be refused. A
  // zero side leaves the earlier size in force. The new size takes effect when CalcPaperGeometry
  // next runs for a document drawn by a page routine, and there both sides must be positive.
  if (int64_t(W) * int64_t(H) == 0) return;
  FDesignedPaperWidth = W;
  FDesignedPaperHeight = H;
}

int TCustomvzPrev::Roundoff(double X) {
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. This differs from the line fitter's
  // rounding, where 2.5 gives 2, so the two are not interchangeable.
  return X >= 0 ? int(std::trunc(X + 0.5)) : int(std::trunc(X - 0.5));
}

bool TCustomvzPrev::IsAcrobatName(const QString& PrinterName) {
  // The word may stand anywhere in the name, and the case of its ASCII letters does not matter.
  return AsciiUpperCase(PrinterName).contains(QStringLiteral("ACROBAT"));
}

bool TCustomvzPrev::AcrobatOut() const {
  return FvzSetPrinter && IsAcrobatName(FvzSetPrinter->PrinterName());
}

double TCustomvzPrev::ViewPaperRatio() const {
  // Until both view sizes are set, as after SetvzSetPrinter has put them to 0, the paper's own
  // ratio is used. A view 2100 wide and 2970 high gives about 1.414; with no paper width either,
  // the result is 0.
  if (int64_t(FViewWidth) * int64_t(FViewHeight) > 0)
    return double(FViewHeight) / double(FViewWidth);
  return FGeometry.PaperWidth != 0 ? double(FGeometry.PaperHeight) / double(FGeometry.PaperWidth)
                                   : 0.0;
}

// ---- Setters with effects ---------------------------------------------------------

void TCustomvzPrev::SetvzSetPrinter(TvzSetPrinter* Value) {
  // The notice asked for from the previous object is withdrawn when another one takes its place.
  // The internal object is left out, since this component owns it and no such notice was requested
  // for it.
  if (FvzSetPrinter && FvzSetPrinter != FTempSetPrinter && FvzSetPrinter != Value)
    FvzSetPrinter->RemoveFreeNotification(this);
  // Forgetting what was last put onto the shared printer makes the CalcPaperGeometry call below
  // apply the new object's settings, even if the printer's generation has not moved.
  FAssertedSettings = nullptr;
  // Without a printer the given object is ignored and the internal one stays current.
  if (!Value || FNoPrinter) {
    FvzSetPrinter = FTempSetPrinter;
  } else {
    FvzSetPrinter = Value;
    if (Value != FTempSetPrinter) Value->FreeNotification(this);
  }
  // A size of 0 tells CreatePageCanvas to take the paper's size, so the next page follows the new
  // settings and not the old view.
  FViewWidth = 0;
  FViewHeight = 0;
  CalcPaperGeometry();
}

void TCustomvzPrev::SetMargin(int Index, int Value) {
  // The limits applied further down come from FGeometry, so in a designer it is brought up to date
  // before the new value is compared with them.
  if (IsDesigning()) CalcPaperGeometry();
  int* Field = nullptr;
  switch (Index) {
    case 1: Field = &FTopMargin; break;
    case 2: Field = &FBottomMargin; break;
    case 3: Field = &FLeftMargin; break;
    case 4: Field = &FRightMargin; break;
    case 5: Field = &FHeaderMargin; break;
    case 6: Field = &FFooterMargin; break;
    default: return;
  }
  // An unchanged value returns before the limits below are applied; an index outside 1 to 6 has
  // already returned without touching a field.
  if (*Field == Value) return;
  *Field = Value;
  if (!IsDesigning()) return;
  // In a designer the margins stay inside the paper's printable area.
  switch (Index) {
    case 1:
      // The top margin is settled before the header margin that depends on it. With a top offset
      // of 50, lowering the top margin from 200 to 100 pulls a header margin of 150 down to 100.
      FTopMargin = std::max(FTopMargin, FGeometry.TopOffset);
      FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
      break;
    case 2:
      // BottomOffset is a position measured from the top of the paper, so the smallest margin is
      // the difference: paper 2970 high with a printable edge at 2920 needs at least 50, and a
      // value of 20 is stored as 50.
      FBottomMargin = std::max(FBottomMargin, FGeometry.PaperHeight - FGeometry.BottomOffset);
      FFooterMargin = std::min(FFooterMargin, FBottomMargin);
      break;
    case 3: FLeftMargin = std::max(FLeftMargin, FGeometry.LeftOffset); break;
    case 4:
      FRightMargin = std::max(FRightMargin, FGeometry.PaperWidth - FGeometry.RightOffset);
      break;
    case 5: FHeaderMargin = std::min(FHeaderMargin, FTopMargin); break;
    case 6: FFooterMargin = std::min(FFooterMargin, FBottomMargin); break;
  }
}

void TCustomvzPrev::SetPageCount(int V) {
  // While a recorded document is current its count comes from EndDoc, and a value set from outside
  // is ignored, as is a count below 1.
  if (V > 0 && FDrawType != dtCont) FPageCount = V;
}

void TCustomvzPrev::SetInversePrint(bool V) {
  if (V == FInversePrint) return;
  FInversePrint = V;
  // The exchange of left with right and top with bottom happens inside the geometry calculation,
  // so the flag alone would leave the old offsets in use.
  CalcPaperGeometry();
}

void TCustomvzPrev::SetFormIcon(const QIcon* V) { *FFormIcon = V ? *V : QIcon(); }

void TCustomvzPrev::SetImageVisible(bool V) {
  if (V == FImageVisible) return;
  FImageVisible = V;
  ApplyImageVisible();
}

// ---- Component notices --------------------------------------------------------------

void TCustomvzPrev::Loaded() {
  TComponent::Loaded();
  // Taken after the base class has finished loading, so the snapshot holds the settings as stored
  // with the form, and RestoreSettingsSnapshot can bring them back.
  FSavePrinterNameStr = GetPrinterSettingsText();
}

void TCustomvzPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    if (FForm && AComponent == static_cast<TComponent*>(FForm)) FForm = nullptr;
    // Cleared because a later settings object could be created at the same address and then pass
    // for one whose settings are already on the printer.
    if (AComponent == static_cast<const TComponent*>(FAssertedSettings))
      FAssertedSettings = nullptr;
    if (FTempSetPrinter && AComponent == static_cast<TComponent*>(FTempSetPrinter)) {
      // The internal settings object itself goes: during destruction nothing
      // replaces it; otherwise a new one keeps vzSetPrinter valid.
      FTempSetPrinter = nullptr;
      FvzSetPrinter = nullptr;
      if (!IsDestroying()) {
        FTempSetPrinter = new TvzSetPrinter(this);
        FTempSetPrinter->SetName(DefaultSettingsName);
        FvzSetPrinter = FTempSetPrinter;
      }
      return;
    }
    // Removal of any settings component makes the internal one current. The
    // pointer test also catches a settings component whose own destructor
    // has already run down to its base.
    if (dynamic_cast<TvzSetPrinter*>(AComponent) ||
        (FvzSetPrinter && AComponent == static_cast<TComponent*>(FvzSetPrinter)))
      FvzSetPrinter = FTempSetPrinter;
    return;
  }
  // In a designer an added settings component becomes current by itself, through the setter so
  // that the geometry follows. At run time insertion changes nothing here and the property has to
  // be assigned. The internal object is excluded because this component inserts it too.
  if (Operation == opInsert && IsDesigning()) {
    if (auto* S = dynamic_cast<TvzSetPrinter*>(AComponent); S && S != FTempSetPrinter)
      SetvzSetPrinter(S);
  }
}

// ---- Paper geometry ---------------------------------------------------------------

void TCustomvzPrev::UseStoredPaper(const TvzPaperGeometry& Paper, const QString& PaperName,
                                   const QString& BinName) {
  FGeometry = Paper;
  // The record counts when both sides are positive. CalcPaperGeometry, called below, then keeps it
  // if there is no printer; with a printer the values measured from the settings object replace
  // it.
  FStoredPaperRecord = Paper.PaperWidth > 0 && Paper.PaperHeight > 0;
  FPaperName = PaperName;
  FBinName = BinName;
  CalcPaperGeometry();
}

void TCustomvzPrev::CalcPaperGeometry() {
  // A designed size applies just to documents drawn by a page routine; a recorded document uses
  // the size of the printer's paper.
  const bool Designed = FDesignedPaperWidth > 0 && FDesignedPaperHeight > 0 && FDrawType == dtStat;
  // Without a printer the settings object describes a standard paper (the
  // system's default unless one was chosen); a stored paper record wins.
  if (FvzSetPrinter && !(FNoPrinter && FStoredPaperRecord)) {
    TvzSetPrinter* S = FvzSetPrinter;
    // The shared printer may hold another component's printer and settings:
    // this component's own go back onto it before they are measured (a job
    // that is running keeps the printer it started on). Nothing to do when
    // nothing has changed the shared printer since they were put there.
    TPrinter* P = Printer();
    if (!FNoPrinter && !P->Printing() &&
        (FAssertedSettings != S || FAssertedGeneration != P->Generation())) {
      S->CallSetting();
      FAssertedSettings = S;
      // Read after CallSetting, so that a change CallSetting itself makes to the counter is not
      // taken for someone else's on the next call.
      FAssertedGeneration = P->Generation();
    }
    // The metrics are gathered in device pixels and turned into tenths of a millimetre by
    // ComputePaperGeometry. A paper of 4960 pixels at 600 dpi is 4960 * 254 / 600 = 2099.7, which
    // is cut to 2099.
    TvzDeviceMetrics M;
    M.XResolution = S->XResolution();
    M.YResolution = S->YResolution();
    M.PaperWidth = S->PaperWidth();
    M.PaperHeight = S->PaperHeight();
    M.PageWidth = S->PageWidth();
    M.PageHeight = S->PageHeight();
    M.TopOffset = S->TopOffset();
    M.BottomOffset = S->BottomOffset();
    M.LeftOffset = S->LeftOffset();
    M.RightOffset = S->RightOffset();
    // Matters for a designed size alone, whose sides are exchanged in landscape: 1000 by 1480
    // becomes 1480 wide and 1000 high. Without a printer the orientation comes from the settings
    // object instead of the shared printer.
    const bool Landscape =
        Designed && (FNoPrinter ? S->Orientation() : Printer()->Orientation()) == poLandscape;
    FGeometry = ComputePaperGeometry(M, FInversePrint, Designed, FDesignedPaperWidth,
                                     FDesignedPaperHeight, Landscape);
    if (FNoPrinter) FPaperName = S->PaperName();  // what the status bar names
  }
  ScaleMode = MM_ANISOTROPIC;
  FPaperRatio = FGeometry.PaperWidth != 0
                    ? double(FGeometry.PaperHeight) / double(FGeometry.PaperWidth)
                    : 0.0;
  if (IsDesigning()) {
    // A new paper may have wider unprintable edges, so the margins are raised again. The header
    // and footer margins follow last because their limits are the top and bottom margins just
    // settled.
    FTopMargin = std::max(FTopMargin, FGeometry.TopOffset);
    FLeftMargin = std::max(FLeftMargin, FGeometry.LeftOffset);
    FRightMargin = std::max(FRightMargin, FGeometry.PaperWidth - FGeometry.RightOffset);
    FBottomMargin = std::max(FBottomMargin, FGeometry.PaperHeight - FGeometry.BottomOffset);
    FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
    FFooterMargin = std::min(FFooterMargin, FBottomMargin);
  }
}

// ---- Settings snapshot ----------------------------------------------------------------

QString TCustomvzPrev::GetPrinterSettingsText() {
  if (!FvzSetPrinter) return QString();
  try {
    // A failure gives an empty text, which RestoreSettingsSnapshot and RefreshSettings take as
    // having nothing to put back.
    return ComponentToText(FvzSetPrinter);
  } catch (...) {
    return QString();
  }
}

void TCustomvzPrev::SetPrinterSettingsText(const QString& Text) {
  if (!FvzSetPrinter) return;
  TextToComponent(Text, FvzSetPrinter);
}

void TCustomvzPrev::RestoreSettingsSnapshot() {
  if (!FSavePrinterNameStr.isEmpty()) SetPrinterSettingsText(FSavePrinterNameStr);
}

void TCustomvzPrev::AdoptPrinterSettings() {
  // The order carries the data along: the printer's state goes into the settings object, then into
  // the snapshot that a later restore returns to, then into the geometry, and from there into the
  // view size.
  if (FvzSetPrinter) FvzSetPrinter->GetPrinterInfo(false);
  TakeSettingsSnapshot();
  CalcPaperGeometry();
  SetViewWidth(FGeometry.PaperWidth);
  SetViewHeight(FGeometry.PaperHeight);
}

void TCustomvzPrev::RefreshSettings() {
  TvzSetPrinter* S = FvzSetPrinter;
  if (!FNoPrinter && S) {
    // With this flag the paper number and orientation read with the form replace those of the
    // settings object. Otherwise an object with a name other than the internal one's puts its own
    // settings onto the printer.
    if (FUseOriginPaperSize) {
      S->SetPaperNumber(FPaperNumber);
      S->SetOrientation(FOrientation != 0 ? poLandscape : poPortrait);
    } else if (S->Name() != DefaultSettingsName) {
      S->CallSetting();
    }
  }
  // Also without a printer: its paper and orientation can be chosen.
  FSavePrinterNameStr = GetPrinterSettingsText();
  // The text just taken is read back into the same object, so object and snapshot agree before the
  // geometry is measured from it.
  if (!FSavePrinterNameStr.isEmpty()) SetPrinterSettingsText(FSavePrinterNameStr);
  CalcPaperGeometry();
}

// ---- Stored properties ------------------------------------------------------------------

void TCustomvzPrev::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      QStringLiteral("DesignPaperValue"), [this](TReader* R) { ReadDesignPaperValue(R); },
      [this](TWriter* W) { WriteDesignPaperValue(W); }, true);
  // The internal settings object is stored here as binary data of this component. A separate
  // settings component is stored as a reference by PublishSettings instead.
  Filer->DefineBinaryProperty(
      QStringLiteral("PrinterData"), [this](TStream* S) { ReadPrinterData(*S); },
      [this](TStream* S) { WritePrinterData(*S); }, true);
}

void TCustomvzPrev::WriteDesignPaperValue(TWriter* Writer) {
  // A local copy, so FOrientation keeps the value read from the form, which RefreshSettings uses
  // together with FUseOriginPaperSize. The printer, paper and bin names and the paper number, by
  // contrast, are updated in their fields.
  int Orientation = FOrientation;
  // Without a printer the settings object knows nothing; the record read with
  // the form is written back as it was.
  if (!FNoPrinter && FvzSetPrinter) {
    TvzSetPrinter* S = FvzSetPrinter;
    FPrinterName = S->PrinterName();
    FPaperName = S->PaperName();
    FBinName = S->BinName();
    FPaperNumber = S->PaperNumber();
    Orientation = S->Orientation() == poLandscape ? 1 : 0;
  }
  // The items carry no names and are told apart by position alone, so ReadDesignPaperValue must
  // read the same types in the same order. An item added or moved on one side makes stored forms
  // unreadable from that point on.
  Writer->WriteListBegin();
  Writer->WriteString(FPrinterName);
  Writer->WriteString(FPaperName);
  Writer->WriteString(FBinName);
  Writer->WriteInteger(FGeometry.PaperWidth);
  Writer->WriteInteger(FGeometry.PaperHeight);
  Writer->WriteInteger(FGeometry.XResolution);
  Writer->WriteInteger(FGeometry.YResolution);
  Writer->WriteInteger(Orientation);
  Writer->WriteInteger(FGeometry.LeftOffset);
  Writer->WriteInteger(FGeometry.RightOffset);
  Writer->WriteInteger(FGeometry.TopOffset);
  Writer->WriteInteger(FGeometry.BottomOffset);
  Writer->WriteInteger(FPaperNumber);
  Writer->WriteListEnd();
}

void TCustomvzPrev::ReadDesignPaperValue(TReader* Reader) {
  // A damaged record stops here; the items read so far keep their values.
  try {
    Reader->ReadListBegin();
    FPrinterName = Reader->ReadString();
    FPaperName = Reader->ReadString();
    FBinName = Reader->ReadString();
    FGeometry.PaperWidth = Reader->ReadInteger();
    FGeometry.PaperHeight = Reader->ReadInteger();
    FGeometry.XResolution = Reader->ReadInteger();
    FGeometry.YResolution = Reader->ReadInteger();
    FOrientation = Reader->ReadInteger();
    FGeometry.LeftOffset = Reader->ReadInteger();
    FGeometry.RightOffset = Reader->ReadInteger();
    FGeometry.TopOffset = Reader->ReadInteger();
    FGeometry.BottomOffset = Reader->ReadInteger();
    FPaperNumber = Reader->ReadInteger();
    Reader->ReadListEnd();
  } catch (const Exception&) {}
  // Judged after the try block, so a record that breaks off after both paper sizes still counts,
  // and CalcPaperGeometry can rely on it when there is no printer.
  FStoredPaperRecord = FGeometry.PaperWidth > 0 && FGeometry.PaperHeight > 0;
}

void TCustomvzPrev::WritePrinterData(TStream& Stream) {
  if (FTempSetPrinter) WriteComponent(Stream, FTempSetPrinter);
}

void TCustomvzPrev::ReadPrinterData(TStream& Stream) {
  // An empty stream leaves the internal object as the constructor made it.
  if (!FTempSetPrinter || Stream.Size() <= 0) return;
  try {
    Stream.SetPosition(0);
    ReadComponent(Stream, FTempSetPrinter);
  } catch (const Exception&) {}
}

// ---- Page recording ------------------------------------------------------------------------

void TCustomvzPrev::CloseRecording() noexcept {
  // Closing the recording canvas completes the picture.
  FCanvas.reset();
}

void TCustomvzPrev::ClearPages() {
  // A recording canvas never outlives the picture it records.
  CloseRecording();
  FMadeKey.clear();
  ++FRecording;
  // Pages of the recording before that are still being packed go with it.
  if (FPacker) FPacker->Take(true);
  if (FDrawType == dtCont) MetaImageList.clear();
  FMetaImage.reset();
}

void TCustomvzPrev::StorePage() {
  if (FPageNumber < 1 || !FMetaImage) return;
  // Stored pages are kept packed. A page that the temporary folder cannot
  // take (a full disk, beyond the memory budget) is stored in memory all the
  // same, and then the error stops the document. While an export makes the
  // pages, the packer packs them beside the page making: a page is stored
  // plain first and replaced by its packed copy when that is ready.
  const bool Unwinding = std::uncaught_exceptions() != 0;
  const bool Later = FPacker && !Unwinding;
  if (Later) TakePackedPages(false);
  QString Error;
  if (!Later) {
    try {
      FMetaImage->Pack();
    } catch (const EWriteError& E) {
      Error = E.Message();
    }
  }
  MetaImageList.resize(size_t(FPageNumber));
  auto Copy = std::make_unique<TMetafile>();
  Copy->Assign(FMetaImage.get());
  MetaImageList[size_t(FPageNumber - 1)] = std::move(Copy);
  if (!Error.isEmpty()) throw EWriteError(Error);
  if (Later) {
    auto ToPack = std::make_unique<TMetafile>();
    ToPack->Assign(MetaImageList[size_t(FPageNumber - 1)].get());
    FPacker->Add(FPageNumber, std::move(ToPack));
  }
  // An export that makes the pages takes each one as it is stored (not
  // while an error unwinds the recording).
  if (FPageSink && !Unwinding) FPageSink(FPageNumber);
}

void TCustomvzPrev::CreatePageCanvas(bool NewPicture) {
  CloseRecording();
  if (NewPicture || !FMetaImage) FMetaImage = std::make_unique<TMetafile>();
  // A logical size of 0 takes the paper's (also for a picture that is
  // recorded anew after the size was reset).
  if (FViewWidth == 0) FViewWidth = FGeometry.PaperWidth;
  if (FViewHeight == 0) FViewHeight = FGeometry.PaperHeight;
  FViewPaperRatio = ViewPaperRatio();
  FMetaImage->SetMMWidth(FViewWidth * 10);
  FMetaImage->SetMMHeight(FViewHeight * 10);
  HDC Reference = FComposeReference ? FComposeReference.get()
                  : FNoPrinter      ? nullptr
                                    : Printer()->Handle();
  { TMetafileCanvas Probe(FMetaImage.get(), Reference); }
  MetaW = FMetaImage->Width();
  MetaH = FMetaImage->Height();
  FCanvas = std::make_unique<TMetafileCanvas>(FMetaImage.get(), Reference);
  if (FGeometry.XResolution > 0) FCanvas->Font()->SetPixelsPerInch(FGeometry.XResolution);
  // 10.5 point as a character height: 10.5 * 254 / 72 tenths of a millimetre.
  FCanvas->Font()->SetHeight(-Roundoff(37.041666666666664));
  FixFontWidth(FCanvas.get());
  LetMessagesRun();
}

void TCustomvzPrev::FixFontWidth(TCanvas* ACanvas) {
  if (!ACanvas) return;
  TLogFont Log = ACanvas->Font()->Handle();
  // A width chosen by the caller is kept. A width of 0 would leave the choice to the font mapper,
  // so one is worked out from the metrics below.
  if (Log.lfWidth != 0) return;
  TTextMetric TM;
  if (!ACanvas->GetTextMetrics(TM) || TM.tmHeight == 0) return;
  // Scales the average character width to the character height in integers: height -37, average 18
  // and cell height 40 give 37 * 18 / 40 = 16, with the fraction dropped.
  Log.lfWidth = (-Log.lfHeight) * TM.tmAveCharWidth / TM.tmHeight;
  ACanvas->Font()->SetHandle(Log);
}

void TCustomvzPrev::SetCanvasMapping(TCanvas* ACanvas, bool DrawBackground) {
  if (!ACanvas) return;
  const bool PrinterCanvas =
      ACanvas != FCanvas.get() && !FNoPrinter && ACanvas == Printer()->Canvas();
  // The mode is set before the extents, because the fixed mapping modes ignore extents.
  ACanvas->SetMapMode(ScaleMode);
  if (PrinterCanvas) {
    // Logical (0, 0) on the physical corner of the paper; the device origin
    // is the corner of the printable area.
    ACanvas->SetWindowExtEx(FGeometry.PaperWidth, FGeometry.PaperHeight);
    ACanvas->SetViewportExtEx(FGeometry.vzPaperWidth, FGeometry.vzPaperHeight);
    if (FInversePrint) {
      // The offsets have the opposite sign to the upright case because the page is turned by half:
      // a positive offset has to move the drawing the other way on the device.
      ACanvas->SetWindowOrgEx(FPrintOffsetX, FPrintOffsetY);
      // This is again the paper's physical corner. With paper 4960 wide and a printable area from
      // 100 to 4900, the exchange makes PaperLO 60, and 4800 + 60 - 4960 gives -100, the
      // unprintable strip on the left.
      ACanvas->SetViewportOrgEx(
          FGeometry.vzPageWidth + FGeometry.PaperLO - FGeometry.vzPaperWidth,
          FGeometry.vzPageHeight + FGeometry.PaperTO - FGeometry.vzPaperHeight);
    } else {
      // A window origin of -10 places logical 0 ten units, or 1 mm, further right, so a positive
      // offset moves the print right and down.
      ACanvas->SetWindowOrgEx(-FPrintOffsetX, -FPrintOffsetY);
      ACanvas->SetViewportOrgEx(-FGeometry.PaperLO, -FGeometry.PaperTO);
    }
  } else {
    ACanvas->SetWindowExtEx(FViewWidth, FViewHeight);
    ACanvas->SetViewportExtEx(MetaW, MetaH);
    // Painted before the clip is set, so the paper colour also covers the strip outside the
    // printable area.
    if (DrawBackground) DrawPaperBackground(ACanvas, FViewWidth, FViewHeight);
    if (FViewClip)
      ACanvas->IntersectClipRect(FGeometry.LeftOffset, FGeometry.TopOffset, FGeometry.RightOffset,
                                 FGeometry.BottomOffset);
  }
  // Set last because the background painting above fills with the brush. A clear brush keeps later
  // outlines and text from covering what lies beneath.
  ACanvas->Brush()->SetStyle(bsClear);
}

void TCustomvzPrev::DrawPaperBackground(TCanvas* ACanvas, int Width, int Height) {
  if (FPrinting || !ACanvas) return;
  ACanvas->Brush()->SetColor(FPaperColor);
  ACanvas->FillRect(Rect(0, 0, Width, Height));
  // The handler draws above the paper colour and below the page. Its output stays out of print,
  // since this method returns at once while printing.
  if (OnNoPrintDraw) OnNoPrintDraw(this, FPageNumber);
  // With a printer the current bin decides about the marks below; without one the bin name stored
  // with the form does.
  if (!FNoPrinter && FvzSetPrinter) FBinName = FvzSetPrinter->BinName();
  if (!ToZenkaku(FBinName).contains(TractorWord)) return;
  // Tractor-feed marks: holes of 4 mm every 12.7 mm, perforations 12.7 mm
  // from each edge.
  ACanvas->Pen()->SetWidth(0);
  ACanvas->Pen()->SetColor(clSilver);
  for (int Y = 40;; Y += 127) {
    ACanvas->Brush()->SetColor(clBtnFace);
    ACanvas->Ellipse(40, Y, 80, Y + 40);
    ACanvas->Ellipse(Width - 80, Y, Width - 40, Y + 40);
    // Tested after drawing, so the last pair may start below the edge. At a height of 2970 the
    // pair at 2961 is followed by one at 3088, and then the loop ends.
    if (Y >= Height) break;
  }
  ACanvas->Pen()->SetStyle(psDot);
  ACanvas->MoveTo(127, 0);
  ACanvas->LineTo(127, Height);
  ACanvas->MoveTo(Width - 127, 0);
  ACanvas->LineTo(Width - 127, Height);
  ACanvas->Brush()->SetColor(FPaperColor);
}

void TCustomvzPrev::BeginDoc() {
  TBusyCursor Busy(FCursor, SaveCursor);
  RefreshSettings();
  // A recorded document consists of finished pictures that GetMetaImage stretches onto the page,
  // so the button for choosing another printer is withdrawn.
  FBtnOptions &= TvzPrevBtnOptions(~BtnBit(boPrinterSetBtn));
  ClearPages();
  FDrawType = dtCont;
  FPageNumber = 1;
  FPageCount = 1;
  FPrintFromPage = 1;
  try {
    CreatePageCanvas(true);
    // Recorded pages leave the paper background out; GetMetaImage paints it when it composes a
    // page for the screen, and a printed page stays without it.
    SetCanvasMapping(FCanvas.get(), false);
  } catch (...) {
    // Closing here leaves no half-opened document for NewPage or EndDoc to continue, and the
    // cursor guard, not yet released, puts the cursor back.
    CloseRecording();
    throw;
  }
  // The busy phase lasts until EndDoc.
  Busy.Release();
}

void TCustomvzPrev::NewPage() {
  if (!RecordingOpen()) return;
  TCanvas Saved;  // a canvas without a device: only holds the drawing state
  // The state is saved before the canvas closes, because its font, pen and brush go with it. The
  // page is then stored under its own number before the number moves on.
  CopyDrawingState(*FCanvas, Saved);
  CloseRecording();
  StorePage();
  FPageNumber++;
  CreatePageCanvas(false);
  CopyDrawingState(Saved, *FCanvas);
  // Follows the copying of the state because it sets the brush style to clear; the other way
  // round, the last page's brush style would carry over.
  SetCanvasMapping(FCanvas.get(), false);
}

void TCustomvzPrev::EndDoc() {
  if (!RecordingOpen()) return;
  TFinally RestoreCursor([this] {
    try {
      Screen()->SetCursor(SaveCursor);
    } catch (...) {}
  });
  // The picture is complete once its canvas is closed, so the last page is stored after that. Its
  // number then becomes the page count and the end of the print range.
  CloseRecording();
  StorePage();
  FPageCount = FPageNumber;
  FPageNumber = 1;
  FPrintToPage = FPageCount;
}

void TCustomvzPrev::SetProcName(TPrevProc Value) {
  FProcName = std::move(Value);
  // An empty routine is stored and nothing else happens: the current document and its pages stay
  // as they are.
  if (!FProcName) return;
  RefreshSettings();
  // The start of the print range is 1 while the first canvas is set up, and the caller's value
  // returns afterwards, even when an exception leaves the method.
  const int From = FPrintFromPage;
  ClearPages();
  FDrawType = dtStat;
  FPrintFromPage = 1;
  TFinally PutBack([this, From] { FPrintFromPage = From; });
  try {
    // The page routine is not called here. GetMetaImage closes this canvas, opens a new one and
    // runs the routine whenever a page is asked for.
    CreatePageCanvas(true);
    SetCanvasMapping(FCanvas.get(), true);
  } catch (...) {
    CloseRecording();
    throw;
  }
}

TMetafile* TCustomvzPrev::ComposeRecorded(int P) {
  if (P < 1 || size_t(P) > MetaImageList.size() || !MetaImageList[size_t(P - 1)]) return nullptr;
  CreatePageCanvas(false);
  {
    TFinally Close([this] { CloseRecording(); });
    SetCanvasMapping(FCanvas.get(), !FPrinting);
    FCanvas->StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), MetaImageList[size_t(P - 1)].get());
    if (OnBeforeView) OnBeforeView(this, P);
  }
  return FMetaImage.get();
}

TMetafile* TCustomvzPrev::GetMetaImage(int Page) {
  if (FDrawType == dtCont) {
    // A document still being recorded has no finished page to compose, and
    // composing would overwrite the page being recorded.
    if (RecordingOpen()) return nullptr;
    return ComposeRecorded(Page <= 0 ? 1 : std::min(Page, FPageCount));
  }
  if (FDrawType == dtStat) {
    FPageNumber = Page <= 0 ? 1 : std::min(Page, FPageCount);
    CloseRecording();
    TBusyCursor Busy(FCursor, SaveCursor);
    CalcPaperGeometry();
    CreatePageCanvas(false);
    {
      TFinally Close([this] { CloseRecording(); });
      SetCanvasMapping(FCanvas.get(), true);
      LetMessagesRun();
      if (FProcName) FProcName();
    }
    return FMetaImage.get();
  }
  return nullptr;
}

// ---- Whether the pages made last still stand -------------------------------------------

QByteArray TCustomvzPrev::PagesKey() {
  // Writing the stored form takes the settings object's printer and paper
  // into the paper record (which BeginDoc puts back with
  // UseOriginPaperSize): the record stays as it was.
  const QString PrinterName = FPrinterName, PaperName = FPaperName, BinName = FBinName;
  const int PaperNumber = FPaperNumber;
  TFinally KeepRecord([&] {
    FPrinterName = PrinterName;
    FPaperName = PaperName;
    FBinName = BinName;
    FPaperNumber = PaperNumber;
  });
  QByteArray Key;
  try {
    Key = ComponentToText(this).toUtf8();
  } catch (...) {
    return {};
  }
  if (Key.isEmpty()) return {};
  Key += '\n';
  Key += GetPrinterSettingsText().toUtf8();
  auto Add = [&Key](qint64 V) {
    Key += ' ';
    Key += QByteArray::number(V);
  };
  Add(FNoPrinter);
  if (!FNoPrinter) {
    TPrinter* P = Printer();
    Add(qint64(P->Generation()));
    Add(P->PrinterIndex());
  }
  Add(qint64(quintptr(FvzSetPrinter)));
  Add(FDrawType);
  Add(FPageCount);
  Add(qint64(MetaImageList.size()));
  Add(FViewWidth);
  Add(FViewHeight);
  Add(FInversePrint);
  Add(IsDesigning());
  for (const THeaderDrawEvent* E : {&OnHeader, &OnFooter, &OnReportEnd}) Add(bool(*E));
  Add(bool(OnReportStart));
  return Key;
}

bool TCustomvzPrev::PagesCurrent() {
  if (FMadeKey.isEmpty() || FDrawType != dtCont || RecordingOpen()) return false;
  return PagesKey() == FMadeKey;
}

// ---- Full-width and half-width conversion ------------------------------------------------

QString TCustomvzPrev::ToZenkaku(const QString& S) const {
  const QString R = text::MapFullWidth(S);
  // An empty result of the mapping gives the text back unchanged, so a failed conversion loses
  // nothing. ToHankaku keeps the same rule.
  return R.isEmpty() ? S : R;
}

QString TCustomvzPrev::ToHankaku(const QString& S) const {
  const QString R = text::MapHalfWidth(S);
  return R.isEmpty() ? S : R;
}

QString TCustomvzPrev::AlpToHank(const QString& S) const {
  QString R = S;
  for (QChar& C : R) {
    const char16_t U = C.unicode();
    // The range runs from the full-width digit zero to the small z, including the signs between:
    // 0xFF21 less 0xFEE0 is 0x41, the letter A. Other characters, full-width brackets among them,
    // stay, and the length does not change.
    if (U >= 0xFF10 && U <= 0xFF5A) C = QChar(char16_t(U - 0xFEE0));
  }
  return R;
}

// ---- Published properties of TvzPrev ------------------------------------------------------

namespace {

// These names are the text written into stored forms, so renaming one makes forms that hold the
// old name unreadable.
constexpr TEnumIdent BtnOptionIdents[] = {
    {boPrintBtn, "boPrintBtn"},         {boPrinterSetBtn, "boPrinterSetBtn"},
    {boFirstPageBtn, "boFirstPageBtn"}, {boPriorPageBtn, "boPriorPageBtn"},
    {boNextPageBtn, "boNextPageBtn"},   {boLastPageBtn, "boLastPageBtn"},
    {boZoomDownBtn, "boZoomDownBtn"},   {boZoomUpBtn, "boZoomUpBtn"},
    {boPageWholeBtn, "boPageWholeBtn"}, {boPageWidthBtn, "boPageWidthBtn"},
    {boHelpBtn, "boHelpBtn"},           {boInfoBtn, "boInfoBtn"},
    {boCloseBtn, "boCloseBtn"}};
constexpr TEnumIdent ZoomTypeIdents[] = {
    {ztWholePage, "ztWholePage"}, {ztPageWidth, "ztPageWidth"}, {ztOther, "ztOther"}};
constexpr TEnumIdent WindowStateIdents[] = {{fwNormal, "fwNormal"},
                                            {fwMaximized, "fwMaximized"},
                                            {fwMinimized, "fwMinimized"},
                                            {fwWorkArea, "fwWorkArea"},
                                            {fwFullScreen, "fwFullScreen"}};

}  // namespace

void TvzPrev::Publish(TPropertyList& P) {
  TCustomvzPrev::Publish(P);
  PublishSettings(P, true);
  // Stored as the names of the form's handler methods. The report events
  // (OnHeader, OnFooter, OnReportStart, OnReportEnd) belong to the report
  // components and are not published here.
  PublishWindowEvents(P);
  PublishEvent(P, QStringLiteral("OnPrinterSetupDialog"), this, OnPrinterSetupDialog);
  PublishEvent(P, QStringLiteral("OnPrintButtonClick"), this, OnPrintButtonClick);
  PublishEvent(P, QStringLiteral("OnBeforeView"), this, OnBeforeView);
  PublishEvent(P, QStringLiteral("OnAfterView"), this, OnAfterView);
  PublishEvent(P, QStringLiteral("OnNoPrintDraw"), this, OnNoPrintDraw);
}

void TCustomvzPrev::PublishWindowEvents(TPropertyList& P) {
  PublishEvent(P, QStringLiteral("OnFormShow"), this, OnFormShow);
  PublishEvent(P, QStringLiteral("OnFormClose"), this, OnFormClose);
  PublishEvent(P, QStringLiteral("OnFormCloseQuery"), this, OnFormCloseQuery);
  PublishEvent(P, QStringLiteral("OnFormDestroy"), this, OnFormDestroy);
  PublishEvent(P, QStringLiteral("OnResize"), this, OnResize);
  PublishEvent(P, QStringLiteral("OnPrint"), this, OnPrint);
}

void TCustomvzPrev::PublishSettings(TPropertyList& P, bool WithPrintLayout, bool WithPageCount) {
  P.Component(
      QStringLiteral("vzSetPrinter"),
      [this]() -> TComponent* {
        // The internal settings object is part of this component, not a reference.
        return vzSetPrinter() == FTempSetPrinter ? nullptr : vzSetPrinter();
      },
      [this](TComponent* C) { SetvzSetPrinter(dynamic_cast<TvzSetPrinter*>(C)); });
  P.Integer(
       QStringLiteral("LeftMargin"), [this] { return LeftMargin(); },
       [this](int V) { SetLeftMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("TopMargin"), [this] { return TopMargin(); },
       [this](int V) { SetTopMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("RightMargin"), [this] { return RightMargin(); },
       [this](int V) { SetRightMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("BottomMargin"), [this] { return BottomMargin(); },
       [this](int V) { SetBottomMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("HeaderMargin"), [this] { return HeaderMargin(); },
       [this](int V) { SetHeaderMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("FooterMargin"), [this] { return FooterMargin(); },
       [this](int V) { SetFooterMargin(V); })
      .Default(0);
  P.Integer(
       QStringLiteral("ExportThreads"), [this] { return ExportThreads(); },
       [this](int V) { SetExportThreads(V); })
      .Default(0);
  if (WithPrintLayout && WithPageCount)
    P.Integer(
         QStringLiteral("PageCount"), [this] { return PageCount(); },
         [this](int V) { SetPageCount(V); })
        .Default(1);
  P.Set(
       QStringLiteral("BtnOptions"), BtnOptionIdents, [this] { return uint64_t(BtnOptions()); },
       [this](uint64_t V) { SetBtnOptions(TvzPrevBtnOptions(V)); })
      .Default(unsigned(DefaultBtnOptions));
  P.String(
       QStringLiteral("Title"), [this] { return Title(); },
       [this](const QString& V) { SetTitle(V); })
      .Default(QStringLiteral("印刷プレビュー[Mr.QUIB]"));
  P.Cursor(
       QStringLiteral("Cursor"), [this] { return Cursor(); }, [this](TCursor V) { SetCursor(V); })
      .Default(crHourGlass);
  P.Integer(
       QStringLiteral("FormLeft"), [this] { return FormLeft(); }, [this](int V) { SetFormLeft(V); })
      .Default(20);
  P.Integer(
       QStringLiteral("FormTop"), [this] { return FormTop(); }, [this](int V) { SetFormTop(V); })
      .Default(20);
  P.Integer(
      QStringLiteral("FormWidth"), [this] { return FormWidth(); },
      [this](int V) { SetFormWidth(V); });
  P.Integer(
      QStringLiteral("FormHeight"), [this] { return FormHeight(); },
      [this](int V) { SetFormHeight(V); });
  P.String(
      QStringLiteral("FormName"), [this] { return FormName(); },
      [this](const QString& V) { SetFormName(V); });
  P.Boolean(
       QStringLiteral("FormIconBar"), [this] { return FormIconBar(); },
       [this](bool V) { SetFormIconBar(V); })
      .Default(true);
  P.Boolean(
       QStringLiteral("FormStatusBar"), [this] { return FormStatusBar(); },
       [this](bool V) { SetFormStatusBar(V); })
      .Default(true);
  P.Boolean(
       QStringLiteral("FormCanMove"), [this] { return FormCanMove(); },
       [this](bool V) { SetFormCanMove(V); })
      .Default(true);
  P.Boolean(
       QStringLiteral("FormCanResize"), [this] { return FormCanResize(); },
       [this](bool V) { SetFormCanResize(V); })
      .Default(true);
  P.Set(
       QStringLiteral("FormBorderIcons"), BorderIconIdents,
       [this] { return uint64_t(FormBorderIcons()); },
       [this](uint64_t V) { SetFormBorderIcons(TBorderIcons(V)); })
      .Default(unsigned(biSystemMenu | biMinimize | biMaximize));
  P.Enum(
       QStringLiteral("FormBorderStyle"), BorderStyleIdents,
       [this] { return int(FormBorderStyle()); },
       [this](int V) { SetFormBorderStyle(TFormBorderStyle(V)); })
      .Default(int(bsSizeable));
  P.Enum(
       QStringLiteral("FormPosition"), PositionIdents, [this] { return int(FormPosition()); },
       [this](int V) { SetFormPosition(TPosition(V)); })
      .Default(int(poDefault));
  P.Enum(
       QStringLiteral("FormWindowState"), WindowStateIdents,
       [this] { return int(FormWindowState()); },
       [this](int V) { SetFormWindowState(TvzPrevFormWindowState(V)); })
      .Default(int(fwNormal));
  P.String(
      QStringLiteral("StatusBarText"), [this] { return StatusBarText(); },
      [this](const QString& V) { SetStatusBarText(V); });
  P.Color(
       QStringLiteral("PaperColor"), [this] { return PaperColor(); },
       [this](int32_t V) { SetPaperColor(V); })
      .Default(int(clWhite));
  if (WithPrintLayout) {
    P.Boolean(
         QStringLiteral("ViewClip"), [this] { return ViewClip(); },
         [this](bool V) { SetViewClip(V); })
        .Default(true);
    P.Integer(
         QStringLiteral("PrintOffsetX"), [this] { return PrintOffsetX(); },
         [this](int V) { SetPrintOffsetX(V); })
        .Default(0);
    P.Integer(
         QStringLiteral("PrintOffsetY"), [this] { return PrintOffsetY(); },
         [this](int V) { SetPrintOffsetY(V); })
        .Default(0);
  }
  P.Enum(
       QStringLiteral("ZoomType"), ZoomTypeIdents, [this] { return int(ZoomType()); },
       [this](int V) { SetZoomType(TvzPrevZoomType(V)); })
      .Default(int(ztWholePage));
  if (WithPrintLayout)
    P.Boolean(
         QStringLiteral("InversePrint"), [this] { return InversePrint(); },
         [this](bool V) { SetInversePrint(V); })
        .Default(false);
  P.Boolean(
       QStringLiteral("ImageDrag"), [this] { return ImageDrag(); },
       [this](bool V) { SetImageDrag(V); })
      .Default(true);
  P.Boolean(
       QStringLiteral("ImageShade"), [this] { return ImageShade(); },
       [this](bool V) { SetImageShade(V); })
      .Default(true);
  P.Color(
       QStringLiteral("FormColor"), [this] { return FormColor(); },
       [this](int32_t V) { SetFormColor(V); })
      .Default(int(clBtnFace));
}

// Forms that store a TvzPrev create it by its class name.
static const bool TvzPrevRegistered = (RegisterClass<TvzPrev>(QStringLiteral("TvzPrev")), true);

}  // namespace vz
