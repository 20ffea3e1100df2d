/*
 * Runs the print, printer-setup and save dialogs and carries confirmed choices back into the
 * component and, for the two printer dialogs, into the shared printer object. Both printer dialogs
 * build on one frame that records the current printer and a copy of its device mode on opening and
 * writes the changes after OK. All three go through RunModal, which fires the component's events,
 * handles the cursor and copes with the component being freed while the window runs. After Cancel,
 * the choices are not read, so the stored settings stay as they were.
 */
#include "ui/Dialogs.h"

#include "printing/Printers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

namespace vz {

namespace {

const QString kPrintCaption = QStringLiteral("印刷");
const QString kSetupCaption = QStringLiteral("プリンタの設定");
// Says that no printer is installed. The setup dialog always shows it in that case, the print
// dialog only with poWarning.
const QString kNoPrinter = QStringLiteral("プリンタがインストールされていません．");
// Asks for a start page not above the end page; equal pages are accepted.
const QString kFromAboveTo = QStringLiteral("開始ページは終了ページ以下の値にしてください．");

// A dialog that reports its first appearance.
class TShownDialog : public QDialog {
public:
  using QDialog::QDialog;
  // Set by RunModal to forward the appearance to the component's OnShow.
  std::function<void()> OnShown;

protected:
  void showEvent(QShowEvent* E) override {
    QDialog::showEvent(E);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and are not reported.
    if (!E->spontaneous() && OnShown) OnShown();
  }
};

// Fixed-width text entries of a capability list, cut at their terminator.
QStringList NameEntries(const std::vector<char16_t>& Buf, int Count, int Width) {
  QStringList Names;
  for (int I = 0; I < Count; ++I) {
    // Entries lie back to back: with Width 24, entry 2 starts at element 48.
    const char16_t* E = Buf.data() + size_t(I) * size_t(Width);
    // The scan also stops at Width, because a name that fills its whole entry has no terminator.
    int Len = 0;
    while (Len < Width && E[Len]) ++Len;
    Names << QString::fromUtf16(E, Len);
  }
  return Names;
}

// Parallel lists: Names[i] belongs to Numbers[i].
struct TNamedList {
  std::vector<int16_t> Numbers;
  QStringList Names;
};

// Papers (DC_PAPERS/DC_PAPERNAMES) or bins (DC_BINS/DC_BINNAMES) of a printer.
TNamedList Capabilities(const QString& Device, uint16_t NumbersCap, uint16_t NamesCap, int Width) {
  TNamedList L;
  // A call with a null buffer only returns the number of entries; the calls below fill buffers of
  // that size. Any failure gives an empty list.
  const int N = DeviceCapabilities(Device, QString(), NumbersCap, nullptr);
  const int M = DeviceCapabilities(Device, QString(), NamesCap, nullptr);
  if (N <= 0 || M <= 0) return L;
  std::vector<uint16_t> Nums(static_cast<size_t>(N));
  std::vector<char16_t> Names(size_t(M) * size_t(Width), 0);
  if (DeviceCapabilities(Device, QString(), NumbersCap, Nums.data()) <= 0) return L;
  if (DeviceCapabilities(Device, QString(), NamesCap, Names.data()) <= 0) return L;
  // Should the two counts differ, say 5 numbers and 4 names, only the first 4 pairs are used, so
  // no number lacks its name.
  const int Count = std::min(N, M);
  for (int I = 0; I < Count; ++I) L.Numbers.push_back(int16_t(Nums[size_t(I)]));
  L.Names = NameEntries(Names, Count, Width);
  return L;
}

// A copy of a device-mode block.
using TBlock = std::vector<unsigned char>;

TBlock CurrentBlock() {
  QString Dev, Drv, Port;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(Dev, Drv, Port, H);
  TBlock B;
  // The lock is held while the bytes are copied. All Lock.Size() bytes are taken, since a driver
  // may keep private data behind the TDevMode part. No handle or a block that is too small gives
  // an empty result.
  const TGlobalLock Lock(H);
  if (auto* P = Lock.As<unsigned char>(); P && Lock.Size() >= sizeof(TDevMode))
    B.assign(P, P + Lock.Size());
  return B;
}

// The driver's defaults of a printer.
TBlock DefaultBlock(const QString& Device) {
  TBlock B;
  HANDLE H = nullptr;
  if (!OpenPrinter(Device, &H, nullptr)) return B;
  // With mode 0 the call returns the size of the block the driver needs, which can be larger than
  // TDevMode.
  const int Size = DocumentProperties(nullptr, H, Device, nullptr, nullptr, 0);
  if (Size >= int(sizeof(TDevMode))) {
    B.assign(size_t(Size), 0);
    // A negative result means failure; the block is then emptied, so that Mode returns null
    // instead of a block of zeros.
    if (DocumentProperties(nullptr, H, Device, reinterpret_cast<TDevMode*>(B.data()), nullptr,
                           DM_OUT_BUFFER) < 0)
      B.clear();
  }
  ClosePrinter(H);
  return B;
}

const TDevMode* Mode(const TBlock& B) {
  // The pointer leads into B and is valid only as long as B lives unchanged. Null stands for an
  // empty or short block, and callers test for it.
  return B.size() >= sizeof(TDevMode) ? reinterpret_cast<const TDevMode*>(B.data()) : nullptr;
}

// Changes the shared printer's device mode in place, lets the driver check
// the result, and hands the block back to the printer object.
void EditCurrentMode(const std::function<void(TDevMode&)>& Edit) {
  QString Dev, Drv, Port;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(Dev, Drv, Port, H);
  if (!H) return;
  {
    // The inner scope ends the lock before the handle goes back to the printer object below.
    const TGlobalLock Lock(H);
    auto* M = Lock.As<TDevMode>();
    if (!M) return;
    Edit(*M);
    HANDLE P = nullptr;
    if (OpenPrinter(Dev, &P, nullptr)) {
      // The same block serves as input and output, so the driver's corrections replace the edited
      // values in place. This step is skipped when the printer cannot be opened.
      DocumentProperties(nullptr, P, Dev, M, M, DM_IN_BUFFER | DM_OUT_BUFFER);
      ClosePrinter(P);
    }
  }
  Printer()->SetPrinter(Dev, Drv, Port, H);
}

void SetFormName(TDevMode& M, const QString& Name) {
  // Clearing the whole field first leaves no rest of a longer old name, and copying at most
  // CCHFORMNAME - 1 characters keeps the terminator.
  std::memset(M.dmFormName, 0, sizeof(M.dmFormName));
  const int Len = std::min<int>(int(Name.size()), CCHFORMNAME - 1);
  for (int I = 0; I < Len; ++I) M.dmFormName[I] = Name.at(I).unicode();
}

// What the print dialog and the printer-setup dialog have in common: the
// installed printers, the current one and a copy of its device mode, a dialog
// that lists the printers in its first group, its OK and Cancel buttons, and
// the choice handed to the shared printer object once the dialog is confirmed.
class TPrinterDialogFrame {
public:
  // Printers must not be empty.
  TPrinterDialogFrame(const QStringList& List, const QString& Name, const QString& Caption)
      : Printers(List), Current(Printer()->PrinterIndex()), Block(CurrentBlock()) {
    Dialog.setObjectName(Name);  // no parent widget: see MessageBox
    Dialog.setWindowTitle(Caption);
    Layout = new QVBoxLayout(&Dialog);
    PrinterBox = new QGroupBox(QStringLiteral("プリンタ"), &Dialog);
    PrinterForm = new QFormLayout(PrinterBox);
    PrinterSel = new QComboBox(PrinterBox);
    PrinterSel->setObjectName(QStringLiteral("PrinterCombo"));
    PrinterSel->addItems(Printers);
    // An index of -1, when no printer is current, becomes 0. Apply compares with the unclamped
    // Current, so confirming that first entry still selects it.
    PrinterSel->setCurrentIndex(std::clamp(Current, 0, int(Printers.size()) - 1));
    PrinterForm->addRow(QStringLiteral("プリンタ名(&N):"), PrinterSel);
    Layout->addWidget(PrinterBox);
  }

  // The OK and Cancel buttons below the dialog's groups; OK is the caller's
  // to connect, Cancel rejects the dialog.
  QDialogButtonBox* AddButtons() {
    // The caller connects OK itself because the print dialog must check the page range before it
    // closes.
    auto* Box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    Box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    Box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(Box, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    Layout->addWidget(Box);
    return Box;
  }

  // After OK: the printer chosen becomes the current one, and Edit changes its
  // device mode.
  void Apply(const std::function<void(TDevMode&)>& Edit) const {
    const int Chosen = PrinterSel->currentIndex();
    // The printer is switched before the edit, since EditCurrentMode works on whichever printer is
    // current. An unchanged choice leaves the selection alone.
    if (Chosen >= 0 && Chosen != Current) Printer()->SetPrinterIndex(Chosen);
    EditCurrentMode(Edit);
  }

  const QStringList Printers;
  const int Current;   // position of the current printer when the dialog opened
  const TBlock Block;  // its device mode then
  // Held by value: the layouts and widgets below are its children and are freed with the frame, so
  // the pointers do not own them. Their values can still be read after the dialog has closed.
  TShownDialog Dialog;
  QVBoxLayout* Layout = nullptr;
  QGroupBox* PrinterBox = nullptr;  // the printer group
  QFormLayout* PrinterForm = nullptr;
  QComboBox* PrinterSel = nullptr;
};

}  // namespace

// ---- Common dialog --------------------------------------------------------------
TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

TCommonDialog::~TCommonDialog() {
  // A dialog component freed while its window runs: the window stops, and
  // Execute returns false without touching the component again.
  if (FDestroyed) *FDestroyed = true;
  // Rejecting ends the exec() call in RunModal, which is still on the stack below this destructor.
  if (FWindow) FWindow->reject();
}

// Returns true only when the dialog was accepted and the component still exists; only then may
// Execute go on to store results.
bool TCommonDialog::RunModal(QDialog& Dialog) {
  FWindow = &Dialog;
  // Only a TShownDialog can report its appearance, so OnShow depends on the type of dialog passed
  // in.
  if (auto* S = dynamic_cast<TShownDialog*>(&Dialog))
    S->OnShown = [this] {
      if (OnShow) OnShow(this);
    };
  // A busy cursor set by the caller would otherwise stay over the dialog. It is put back even if
  // the component is gone, as the screen object does not belong to it.
  const TCursor SaveCursor = Screen()->Cursor();
  Screen()->SetCursor(crDefault);
  Dialog.setWindowModality(Qt::ApplicationModal);
  // The flag lives on this stack frame rather than in the component, so it can still be read after
  // the destructor has set it.
  bool Destroyed = false;
  FDestroyed = &Destroyed;
  const int R = Dialog.exec();
  Screen()->SetCursor(SaveCursor);
  // This test must come before any use of a member, because the component's memory may already be
  // released.
  if (Destroyed) return false;
  // Both pointers refer to objects of this call and the caller; left set, a later destructor would
  // write through them.
  FDestroyed = nullptr;
  FWindow = nullptr;
  // OnClose fires after OK and Cancel alike, and before Execute stores the choices, so a handler
  // still sees the previous property values.
  if (OnClose) OnClose(this);
  return R == QDialog::Accepted;
}

// ---- Print dialog ------------------------------------------------------------------
TPrintDialog::TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TPrintDialog::Execute() {
  const QStringList Printers = Printer()->Printers();
  if (Printers.isEmpty()) {
    if (FOptions & poWarning) MessageBox(kNoPrinter, kPrintCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  TPrinterDialogFrame Frame(Printers, QStringLiteral("PrintDialog"), kPrintCaption);
  const int Current = Frame.Current;
  const TDevMode* DM = Mode(Frame.Block);

  // A choice of pages needs at least two of them: limits 1 and 1 leave the page range disabled.
  const bool PagesAllowed = (FOptions & poPageNums) && FMinPage < FMaxPage;
  const bool SelectionAllowed = FOptions & poSelection;

  TShownDialog& D = Frame.Dialog;
  QVBoxLayout* Layout = Frame.Layout;
  auto* ToFile = new QCheckBox(QStringLiteral("ファイルへ出力(&L)"), Frame.PrinterBox);
  ToFile->setObjectName(QStringLiteral("PrintToFileCheck"));
  // The two options act separately: poPrintToFile decides whether the box is shown,
  // poDisablePrintToFile whether it can be changed.
  ToFile->setVisible(FOptions & poPrintToFile);
  ToFile->setEnabled(!(FOptions & poDisablePrintToFile));
  ToFile->setChecked(FPrintToFile);
  Frame.PrinterForm->addRow(ToFile);

  auto* Row = new QHBoxLayout;
  auto* RangeBox = new QGroupBox(QStringLiteral("印刷範囲"), &D);
  auto* RangeLayout = new QVBoxLayout(RangeBox);
  auto* All = new QRadioButton(QStringLiteral("すべて(&A)"), RangeBox);
  All->setObjectName(QStringLiteral("AllPagesRadio"));
  auto* Pages = new QRadioButton(QStringLiteral("ページ指定(&G)"), RangeBox);
  Pages->setObjectName(QStringLiteral("PageNumsRadio"));
  auto* Sel = new QRadioButton(QStringLiteral("選択した部分(&S)"), RangeBox);
  Sel->setObjectName(QStringLiteral("SelectionRadio"));
  auto* Group = new QButtonGroup(&D);
  Group->addButton(All);
  Group->addButton(Pages);
  Group->addButton(Sel);
  // Hi is never below Lo, which both setRange and std::clamp need. Limits 5 and 0 give the range 5
  // to 5, and a stored start page 0 then shows as 5.
  const int Lo = FMinPage, Hi = std::max(FMinPage, FMaxPage);
  auto* From = new QSpinBox(RangeBox);
  From->setObjectName(QStringLiteral("FromPageSpin"));
  From->setRange(Lo, Hi);
  From->setValue(std::clamp(FFromPage, Lo, Hi));
  auto* To = new QSpinBox(RangeBox);
  To->setObjectName(QStringLiteral("ToPageSpin"));
  To->setRange(Lo, Hi);
  To->setValue(std::clamp(FToPage, Lo, Hi));
  auto* PagesRow = new QHBoxLayout;
  PagesRow->addWidget(Pages);
  PagesRow->addWidget(From);
  PagesRow->addWidget(new QLabel(QStringLiteral("から"), RangeBox));
  PagesRow->addWidget(To);
  RangeLayout->addWidget(All);
  RangeLayout->addLayout(PagesRow);
  RangeLayout->addWidget(Sel);
  Pages->setEnabled(PagesAllowed);
  From->setEnabled(PagesAllowed);
  To->setEnabled(PagesAllowed);
  Sel->setEnabled(SelectionAllowed);
  // A preset range that is not allowed falls back to all pages instead of checking a disabled
  // button.
  if (FPrintRange == prPageNums && PagesAllowed) Pages->setChecked(true);
  else if (FPrintRange == prSelection && SelectionAllowed) Sel->setChecked(true);
  else All->setChecked(true);
  // Typing a page number chooses the page range.
  auto PickPages = [Pages] {
    if (Pages->isEnabled()) Pages->setChecked(true);
  };
  // Connected after the initial values are set; otherwise filling in the page numbers would
  // already switch the choice to the page range.
  QObject::connect(From, &QSpinBox::valueChanged, &D, PickPages);
  QObject::connect(To, &QSpinBox::valueChanged, &D, PickPages);
  Row->addWidget(RangeBox);

  auto* CopiesBox = new QGroupBox(QStringLiteral("印刷部数"), &D);
  auto* CopiesForm = new QFormLayout(CopiesBox);
  auto* Copies = new QSpinBox(CopiesBox);
  Copies->setObjectName(QStringLiteral("CopiesSpin"));
  const int MaxCopies = DeviceCapabilities(Printers.value(Current), QString(), DC_COPIES, nullptr);
  // When the driver reports no usable limit, up to 9999 copies can be entered.
  Copies->setRange(1, MaxCopies > 0 ? MaxCopies : 9999);
  int InitialCopies = FCopies;
  bool InitialCollate = FCollate;
  // Zero or fewer copies means that the component has no setting of its own: count and collation
  // then both come from the device mode. A mode with 3 collated copies shows 3 and a checked box;
  // without a mode it is 1 and unchecked.
  if (InitialCopies <= 0) {
    InitialCopies = DM && (DM->dmFields & DM_COPIES) && DM->dmCopies > 0 ? DM->dmCopies : 1;
    InitialCollate = DM && (DM->dmFields & DM_COLLATE) && DM->dmCollate == DMCOLLATE_TRUE;
  }
  // The spin box limits the value to its range, so a larger stored count shows as the maximum.
  Copies->setValue(InitialCopies);
  CopiesForm->addRow(QStringLiteral("部数(&C):"), Copies);
  auto* Collate = new QCheckBox(QStringLiteral("部単位で印刷(&O)"), CopiesBox);
  Collate->setObjectName(QStringLiteral("CollateCheck"));
  Collate->setChecked(InitialCollate);
  CopiesForm->addRow(Collate);
  Row->addWidget(CopiesBox);
  Layout->addLayout(Row);

  QDialogButtonBox* Buttons = Frame.AddButtons();
  if (FOptions & poHelp)
    Buttons->addButton(QDialogButtonBox::Help)->setObjectName(QStringLiteral("HelpButton"));
  // The captured locals are used only while the dialog runs inside RunModal, when they are still
  // alive. The comparison applies only to a chosen page range, so the numbers do not block the
  // other two choices.
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, [&] {
    if (Pages->isChecked() && From->value() > To->value()) {
      MessageBox(kFromAboveTo, kPrintCaption, MB_OK | MB_ICONWARNING);
      return;  // the dialog stays open
    }
    D.accept();
  });

  if (!RunModal(D)) return false;

  FPrintRange = Pages->isChecked() ? prPageNums : Sel->isChecked() ? prSelection : prAllPages;
  // For the other ranges the stored page numbers keep their old values.
  if (FPrintRange == prPageNums) {
    FFromPage = From->value();
    FToPage = To->value();
  }
  FCopies = Copies->value();
  FCollate = Collate->isChecked();
  // The box may be checked from an earlier setting while it is hidden; without poPrintToFile the
  // result is false regardless.
  FPrintToFile = (FOptions & poPrintToFile) && ToFile->isChecked();
  const int NewCopies = FCopies;
  const bool NewCollate = FCollate;
  // Each field is written only if the device mode marks it in dmFields. The component keeps the
  // requested count and collation even when the mode does not take them.
  Frame.Apply([&](TDevMode& M) {
    // The field has 16 signed bits: 40000 is stored as 32767 instead of wrapping to a negative
    // number.
    if (M.dmFields & DM_COPIES) M.dmCopies = int16_t(std::min(NewCopies, 32767));
    if (M.dmFields & DM_COLLATE) M.dmCollate = NewCollate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  });
  return true;
}

// ---- Printer-setup dialog ----------------------------------------------------------
TPrinterSetupDialog::TPrinterSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TPrinterSetupDialog::Execute() {
  const QStringList Printers = Printer()->Printers();
  if (Printers.isEmpty()) {
    MessageBox(kNoPrinter, kSetupCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  TPrinterDialogFrame Frame(Printers, QStringLiteral("PrinterSetupDialog"), kSetupCaption);
  const int Current = Frame.Current;
  const TBlock& Block = Frame.Block;
  TShownDialog& D = Frame.Dialog;
  QVBoxLayout* Layout = Frame.Layout;
  QComboBox* PrinterSel = Frame.PrinterSel;

  auto* Row = new QHBoxLayout;
  auto* PaperBox = new QGroupBox(QStringLiteral("用紙"), &D);
  auto* PaperForm = new QFormLayout(PaperBox);
  auto* Paper = new QComboBox(PaperBox);
  Paper->setObjectName(QStringLiteral("PaperCombo"));
  auto* Bin = new QComboBox(PaperBox);
  Bin->setObjectName(QStringLiteral("BinCombo"));
  PaperForm->addRow(QStringLiteral("サイズ(&Z):"), Paper);
  PaperForm->addRow(QStringLiteral("給紙方法(&S):"), Bin);
  Row->addWidget(PaperBox);
  auto* OrientBox = new QGroupBox(QStringLiteral("印刷の向き"), &D);
  auto* OrientLayout = new QVBoxLayout(OrientBox);
  auto* Portrait = new QRadioButton(QStringLiteral("縦(&O)"), OrientBox);
  Portrait->setObjectName(QStringLiteral("PortraitRadio"));
  auto* Landscape = new QRadioButton(QStringLiteral("横(&A)"), OrientBox);
  Landscape->setObjectName(QStringLiteral("LandscapeRadio"));
  OrientLayout->addWidget(Portrait);
  OrientLayout->addWidget(Landscape);
  Row->addWidget(OrientBox);
  Layout->addLayout(Row);

  // Fills paper and bin lists for printer I and selects, in this order, the
  // preferred numbers, those of the device mode M, or the first entries.
  auto Fill = [&](int I, const TDevMode* M, int PreferPaper, int PreferBin) {
    const QString Dev = Printers.value(I);
    const TNamedList Papers = Capabilities(Dev, DC_PAPERS, DC_PAPERNAMES, CCHPAPERNAME);
    const TNamedList Bins = Capabilities(Dev, DC_BINS, DC_BINNAMES, CCHBINNAME);
    // Each item shows the name and carries the number as its data; selection and result go by that
    // number, not by the position in the list.
    Paper->clear();
    for (size_t K = 0; K < Papers.Numbers.size(); ++K)
      Paper->addItem(Papers.Names.value(int(K)), int(Papers.Numbers[K]));
    Bin->clear();
    for (size_t K = 0; K < Bins.Numbers.size(); ++K)
      Bin->addItem(Bins.Names.value(int(K)), int(Bins.Numbers[K]));
    // Zero means no preference. With preference 9 and mode value 1, a list holding both selects 9,
    // a list without 9 selects 1, and a list with neither selects its first entry. An empty list
    // gets -1.
    auto Pick = [](QComboBox* C, int Prefer, int FromMode) {
      int K = Prefer != 0 ? C->findData(Prefer) : -1;
      if (K < 0) K = C->findData(FromMode);
      C->setCurrentIndex(K >= 0 ? K : (C->count() > 0 ? 0 : -1));
    };
    Pick(Paper, PreferPaper, M ? M->dmPaperSize : 0);
    Pick(Bin, PreferBin, M ? M->dmDefaultSource : 0);
    // Without a device mode nothing is known against the choice, so the lists stay usable if they
    // have entries. With one, dmFields decides.
    Paper->setEnabled(Paper->count() > 0 && (!M || (M->dmFields & DM_PAPERSIZE)));
    Bin->setEnabled(Bin->count() > 0 && (!M || (M->dmFields & DM_DEFAULTSOURCE)));
    const bool CanTurn = !M || (M->dmFields & DM_ORIENTATION);
    Portrait->setEnabled(CanTurn);
    Landscape->setEnabled(CanTurn);
  };
  const TDevMode* DM = Mode(Block);
  // The first fill is called directly, as the change handler below is not connected yet.
  Fill(PrinterSel->currentIndex(), DM, 0, 0);
  // Set once on opening. Fill only enables or disables the two buttons, so the orientation chosen
  // here survives a change of printer.
  if (DM && DM->dmOrientation == DMORIENT_LANDSCAPE) Landscape->setChecked(true);
  else Portrait->setChecked(true);
  QObject::connect(PrinterSel, &QComboBox::currentIndexChanged, &D, [&](int I) {
    // Another printer starts from its driver's defaults; a paper or bin of the
    // same number stays chosen when that printer has it.
    const int KeepPaper = Paper->currentIndex() >= 0 ? Paper->currentData().toInt() : 0;
    const int KeepBin = Bin->currentIndex() >= 0 ? Bin->currentData().toInt() : 0;
    // Going back to the original printer uses the copy taken on opening, so its own settings
    // return rather than the driver's defaults. Def must stay alive during Fill because Mode
    // points into it.
    const TBlock Def = I == Current ? Block : DefaultBlock(Printers.value(I));
    Fill(I, Mode(Def), KeepPaper, KeepBin);
  });

  QDialogButtonBox* Buttons = Frame.AddButtons();
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, &QDialog::accept);

  if (!RunModal(D)) return false;

  // With an empty list the number is 0 and only a filler; the flag keeps it from being written to
  // the device mode. The bin is treated the same way.
  const bool HasPaper = Paper->currentIndex() >= 0;
  const int16_t PaperNo = HasPaper ? int16_t(Paper->currentData().toInt()) : 0;
  const QString PaperName = Paper->currentText();
  const bool HasBin = Bin->currentIndex() >= 0;
  const int16_t BinNo = HasBin ? int16_t(Bin->currentData().toInt()) : 0;
  const bool Land = Landscape->isChecked();
  // Apply has already switched to the chosen printer when this runs, so dmFields is that printer's
  // and may differ from what the dialog showed on opening.
  Frame.Apply([&](TDevMode& M) {
    if (HasPaper && (M.dmFields & DM_PAPERSIZE)) {
      M.dmPaperSize = PaperNo;
      // The form name follows the paper number; otherwise the mode would carry the new number
      // together with the name of the old paper.
      if (M.dmFields & DM_FORMNAME) SetFormName(M, PaperName);
    }
    if (HasBin && (M.dmFields & DM_DEFAULTSOURCE)) M.dmDefaultSource = BinNo;
    if (M.dmFields & DM_ORIENTATION)
      M.dmOrientation = Land ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  });
  return true;
}

// ---- Save dialog ------------------------------------------------------------------
TSaveDialog::TSaveDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

// Empty properties leave Qt's own defaults in place. FFileName serves as the preset and, after
// confirmation, as the result.
bool TSaveDialog::Execute() {
  QFileDialog D;  // no parent widget: see MessageBox
  D.setObjectName(QStringLiteral("SaveDialog"));
  D.setOption(QFileDialog::DontUseNativeDialog);
  D.setAcceptMode(QFileDialog::AcceptSave);
  D.setFileMode(QFileDialog::AnyFile);
  if (!FTitle.isEmpty()) D.setWindowTitle(FTitle);
  if (!FFilter.isEmpty()) D.setNameFilter(FFilter);
  // Qt appends this suffix when the name entered has none.
  if (!FDefaultExt.isEmpty()) D.setDefaultSuffix(FDefaultExt);
  if (!FFileName.isEmpty()) D.selectFile(FFileName);
  if (!RunModal(D)) return false;
  const QStringList Files = D.selectedFiles();
  // Without a selected file the call counts as cancelled and FFileName keeps its old value.
  if (Files.isEmpty()) return false;
  FFileName = Files.front();
  return true;
}

}  // namespace vz
