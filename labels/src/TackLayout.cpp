// The label sheet: counting the sheets, drawing one sheet on demand, one
// label and its fields, and putting the dataset back after a run.
#include "labels/vzTackPrev.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "data/DataSet.h"
#include "graphics/PdfDocument.h"
#include "printer_settings/vzSetPrinter.h"
#include "ui/Forms.h"

#include <cmath>
#include <mutex>
#include <typeinfo>

namespace vz {

namespace {

// Visits the label positions of a sheet from (FirstRow, FirstCol) on, row by
// row, while Visit (given the 0-based row and column) says it was not the last.
template <class TVisit>
void ForEachPosition(int Rows, int Cols, int FirstRow, int FirstCol, TVisit Visit) {
  // FirstRow and FirstCol are 1-based, J and K are 0-based, and only the first row visited starts
  // at FirstCol. With 2 columns, a start at (2, 2) visits (1, 1), (2, 0), (2, 1) and so on.
  for (int J = FirstRow - 1; J < Rows; ++J)
    for (int K = (J == FirstRow - 1 ? FirstCol - 1 : 0); K < Cols; ++K)
      if (Visit(J, K)) return;
}

}  // namespace

// ---- Run ------------------------------------------------------------------------------

// The component's own drawing procedure, told apart from an application's.
struct TvzTackPrev::TDrawPageProc {
  // CanDrawOnWorkers compares this with the component it is asked about, so another component's
  // procedure does not pass for its own.
  TvzTackPrev* Owner;
  void operator()() const { Owner->DrawPage(); }
};

// Leaves a procedure that is already set in place. The own one is a named type and not a lambda,
// so that CanDrawOnWorkers can find it again by its type.
void TvzTackPrev::UseDrawPage() {
  if (ProcName()) return;
  SetProcName(TDrawPageProc{this});
}

// Prepares a run. The drawing methods are checked before the dataset is touched, the field names
// after it is open, and the sheets are counted last, as counting moves the cursor. RestoreDataSet
// is the counterpart that undoes the changes to the dataset.
bool TvzTackPrev::MakePages() {
  CheckDrawMethods();
  TvzSetPrinter* Settings = vzSetPrinter();
  PrinterFlag = Settings && Settings->PrintersCount() > 0;
  UseDrawPage();
  TCustomvzPrev::MakePages();
  if (FDataSet) {
    // Remembers whether the dataset was open before the run: RestoreDataSet then goes back to the
    // bookmarked record, and otherwise closes it. The bookmark is needed because counting and
    // drawing both move the cursor.
    FDataSetOpenFlag = FDataSet->Active();
    if (FDataSetOpenFlag) CurrentBookMark = std::make_unique<TBookmark>(FDataSet->GetBookmark());
    else FDataSet->Open();
    FDataSet->DisableControls();
    try {
      CheckDataFields();
    } catch (...) {
      // A missing field ends the run here, so the dataset gets its position or closed state and
      // its controls back before the error goes on.
      RestoreDataSet();
      throw;
    }
  }
  // FOriginPageCount counts the sheets with labels. The FAddPageCount sheets after them carry no
  // labels, only what the page, header and footer handlers draw.
  FOriginPageCount = CountPages();
  SetPageCount(FOriginPageCount + FAddPageCount);
  return true;
}

// Undoes what MakePages did to the dataset. The controls are enabled after the jump to the
// bookmark, so they do not follow the move, and the bookmark is reset so that a later call neither
// jumps to it nor frees it again.
void TvzTackPrev::RestoreDataSet() {
  if (!FDataSet) return;
  if (FDataSetOpenFlag) {
    if (CurrentBookMark) {
      FDataSet->GotoBookmark(*CurrentBookMark);
      FDataSet->FreeBookmark(*CurrentBookMark);
      CurrentBookMark.reset();
    }
    FDataSet->EnableControls();
  } else {
    FDataSet->EnableControls();
    FDataSet->Close();
  }
}

// The sheets are drawn on demand while the window is open, so the procedure and the dataset must
// stay until ShowModal returns.
void TvzTackPrev::Preview() {
  UseDrawPage();
  ShowModal();
  SetProcName(nullptr);
  RestoreDataSet();
}

void TvzTackPrev::Print() {
  UseDrawPage();
  TCustomvzPrev::Print();
  TForm* Window = Form();
  const bool HiddenWindow = Window && !Window->Visible();
  // While the preview window is visible, a dataset that the run opened stays open and the
  // procedure stays set, because the window still draws its sheets from them.
  if (FDataSet && (FDataSetOpenFlag || HiddenWindow)) RestoreDataSet();
  if (HiddenWindow) SetProcName(nullptr);
}

// ---- Sheets drawn on the export's workers ----------------------------------------------

// What the labels of one sheet show: each label's field texts, by field.
struct TvzTackPrev::TSheetValues {
  // The 1-based number of the record that the sheet starts with, or 0 without a dataset.
  int DataNo = 0;
  // Indexed first by the label's order on the sheet (FSheetLabel), then by the field's index in
  // FColumns. It stays empty for a sheet after the last one with labels.
  std::vector<std::vector<QString>> Labels;
};

// The copies of the component that the workers draw on, one a thread; made,
// handed out and destroyed on the UI thread, each used by one worker at a time.
struct TvzTackPrev::TSheetWorkers {
  // Guards Free alone. Copies is filled before the first worker can see this object and does not
  // change afterwards.
  std::mutex Lock;
  std::vector<std::unique_ptr<TvzTackPrev>> Copies;
  std::vector<TvzTackPrev*> Free;
  TvzTackPrev* Take() {
    std::lock_guard<std::mutex> L(Lock);
    // There are as many copies as workers, and a worker draws one sheet at a time.
    TvzTackPrev* T = Free.back();
    Free.pop_back();
    return T;
  }
  void Give(TvzTackPrev* T) {
    std::lock_guard<std::mutex> L(Lock);
    Free.push_back(T);
  }
};

namespace {

// Copying a QString shares its buffer and counts references to it; building one from pointer and
// length allocates a separate buffer.
QString OwnCopy(const QString& S) { return QString(S.constData(), S.size()); }

}  // namespace

// Tells whether plain copies of the component can draw its sheets away from the UI thread with the
// same result. Whatever a copy does not carry, such as handlers, a subclass's overrides or the
// dataset, rules the workers out.
bool TvzTackPrev::CanDrawOnWorkers() const {
  if (typeid(*this) != typeid(TvzTackPrev)) return false;
  if (TPdfDocument::ThreadsFor(ExportThreads()) <= 1) return false;
  // A procedure set by the application may touch anything, so only the component's own one, bound
  // to this very object, qualifies.
  const TDrawPageProc* Proc = ProcName().target<TDrawPageProc>();
  if (!Proc || Proc->Owner != this) return false;
  if (OnBeforeDataDraw || OnBeforeLabelDraw || OnAfterLabelDraw || OnBeforePageDraw ||
      OnAfterPageDraw || OnHeader || OnFooter || OnNoPrintDraw)
    return false;
  for (int I = 0; I < FColumns->Count(); ++I) {
    const QString& Method = FColumns->Items(I)->DrawMethod();
    // A CustomerBarcode field reads its postal code from the dataset while it is drawn, and a copy
    // has no dataset.
    if (Method.startsWith(QStringLiteral("Barcode")) || Method == u"CustomerBarcode") return false;
  }
  return true;
}

// Takes the texts of one sheet out of the dataset on the UI thread. It walks the positions with
// the same SheetStart, ForEachPosition and LabelDone as DrawPage, so the texts line up with the
// labels a worker draws later, and it leaves the cursor at the next sheet's first record.
std::shared_ptr<const TvzTackPrev::TSheetValues> TvzTackPrev::ReadSheet(int Page) {
  auto Sheet = std::make_shared<TSheetValues>();
  int LabelNo = 0, FirstRow = 1, FirstCol = 1;
  SheetStart(Page, LabelNo, Sheet->DataNo, FirstRow, FirstCol);
  if (FOriginPageCount < Page) return Sheet;
  const int N = FColumns->Count();
  ForEachPosition(FLabelRowCnt, FLabelColCnt, FirstRow, FirstCol, [&](int, int) {
    ++LabelNo;
    std::vector<QString>& Values = Sheet->Labels.emplace_back(size_t(N));
    for (int I = 0; I < N; ++I) {
      // A name without a data field has a null entry, and a field that fails to give its text is
      // skipped. Both leave an empty string, as FieldDisplayText does on the UI thread.
      if (TField* F = FSheetFields[size_t(I)]) try {
          Values[size_t(I)] = F->DisplayText();
        } catch (const std::exception&) {}
    }
    return LabelDone(LabelNo);
  });
  return Sheet;
}

// Returns a job that draws sheet Page into a picture on a worker, or an empty one when the sheets
// cannot be drawn there. The first call makes the copies. Each accepted call reads its sheet's
// records at once, so the job itself needs no dataset. FSheetsHere keeps a refusal until
// DetachedPagesDone, which saves repeating the checks for each sheet.
TPageComposer TvzTackPrev::DetachedPage(int Page) {
  if (FSheetsHere) return {};
  if (!FWorkers) {
    if (!CanDrawOnWorkers()) {
      FSheetsHere = true;
      return {};
    }
    // What GetMetaImage and DrawPage settle before each sheet, settled once.
    CalcPaperGeometry();
    FStartRow = std::clamp(FStartRow, 1, FLabelRowCnt);
    FStartCol = std::clamp(FStartCol, 1, FLabelColCnt);
    // The fields are looked up once here, so ReadSheet need not search by name for each label. The
    // pointers belong to the dataset and are dropped in DetachedPagesDone.
    FSheetFields.clear();
    for (int I = 0; I < FColumns->Count(); ++I)
      FSheetFields.push_back(DataField(FColumns->Items(I)->FieldName()));
    // Printer dots per 0.1 mm, as an inch has 254 such units: 600 dpi gives about 2.36. They are
    // worked out here because DrawLabel does not ask the printer settings while it runs on a copy.
    double Sx = 0, Sy = 0;
    if (FSealType == stSeal && PrinterFlag) {
      TvzSetPrinter* Settings = vzSetPrinter();
      Sx = Settings->XResolution() / 254.0;
      Sy = Settings->YResolution() / 254.0;
    }
    auto Workers = std::make_shared<TSheetWorkers>();
    const int Threads = TPdfDocument::ThreadsFor(ExportThreads());
    for (int I = 0; I < Threads; ++I) {
      auto T = std::make_unique<TvzTackPrev>(nullptr);
      T->CopyComposeState(*this);
      T->FColumns->Assign(FColumns.get());
      // Texts of its own, so that the workers do not count references to
      // one another's strings.
      for (int I = 0; I < T->FColumns->Count(); ++I) {
        TvzTackColumn* Col = T->FColumns->Items(I);
        Col->SetDrawMethod(OwnCopy(Col->DrawMethod()));
        Col->SetFieldName(OwnCopy(Col->FieldName()));
        Col->SetText(OwnCopy(Col->Text()));
        Col->SetImageFile(OwnCopy(Col->ImageFile()));
        Col->Font()->SetName(OwnCopy(Col->Font()->Name()));
      }
      // These are the settings that DrawPage and its helpers read. A new setting that affects the
      // drawing has to be copied here too, or sheets from workers will differ from those drawn on
      // the UI thread. FDataSet is left unset on purpose: a copy must not move the cursor.
      T->FSealType = FSealType;
      T->FLabelHeight = FLabelHeight;
      T->FLabelWidth = FLabelWidth;
      T->FLabelRowCnt = FLabelRowCnt;
      T->FLabelColCnt = FLabelColCnt;
      T->FLabelSpaceH = FLabelSpaceH;
      T->FLabelSpaceV = FLabelSpaceV;
      T->FLabelColor = FLabelColor;
      T->FLabelFrameLine->Assign(FLabelFrameLine.get());
      T->FLabelFrameR = FLabelFrameR;
      T->FStartRow = FStartRow;
      T->FStartCol = FStartCol;
      T->FLabelCount = FLabelCount;
      T->FDrawBeforeSeal = FDrawBeforeSeal;
      T->FOriginPageCount = FOriginPageCount;
      T->FAddPageCount = FAddPageCount;
      T->FDefaultFont->Assign(FDefaultFont.get());
      T->PrinterFlag = PrinterFlag;
      T->FClipSx = Sx;
      T->FClipSy = Sy;
      // The raw pointer is stored before the ownership moves to Copies; the object itself stays
      // where it is on the heap.
      Workers->Free.push_back(T.get());
      Workers->Copies.push_back(std::move(T));
    }
    // Set only once all copies are complete, so an exception on the way leaves FWorkers empty and
    // the next call starts afresh.
    FWorkers = std::move(Workers);
  }
  std::shared_ptr<const TSheetValues> Sheet = ReadSheet(Page);
  // The job holds shared ownership of the copies and of its texts and does not refer to this
  // component, so both outlive a reset of FWorkers.
  return [Workers = FWorkers, Sheet = std::move(Sheet), Page](TMetafile& Picture) {
    TvzTackPrev* T = Workers->Take();
    // Runs also when the drawing fails. FSheet is cleared before the copy is given back, because
    // from then on another worker may take it, and the texts belong to this job.
    TFinally Back([&] {
      T->FSheet = nullptr;
      Workers->Give(T);
    });
    T->FSheet = Sheet.get();
    T->ComposeDetached(Page, Picture, [T] { T->DrawPage(); });
  };
}

// Ends a round of detached sheets. The next DetachedPage decides again and makes copies with the
// settings of that time.
void TvzTackPrev::DetachedPagesDone() {
  FWorkers.reset();
  FSheetsHere = false;
  FSheetFields.clear();
}

// ---- Sheets ---------------------------------------------------------------------------

int TvzTackPrev::FirstSheetCapacity() const {
  // The start position as a sheet will clamp it.
  const int Row = std::clamp(FStartRow, 1, FLabelRowCnt);
  const int Col = std::clamp(FStartCol, 1, FLabelColCnt);
  // With 6 rows of 2 labels and a start at row 2, column 2, that is 5 * 2 - 1 = 9 labels.
  return (FLabelRowCnt - Row + 1) * FLabelColCnt - (Col - 1);
}

// Row and Col are 0-based and the result is in 0.1 mm. With a left margin of 100, labels 860 wide
// and a gap of 20, column 1 runs from 980 to 1840. An uncut sheet is one label of the paper's
// size.
TRect TvzTackPrev::LabelRect(int Row, int Col) const {
  if (FSealType == stNoCut) return Rect(0, 0, PaperWidth(), PaperHeight());
  const int Left = LeftMargin() + Col * (FLabelWidth + FLabelSpaceH);
  const int Top = TopMargin() + Row * (FLabelHeight + FLabelSpaceV);
  return Rect(Left, Top, Left + FLabelWidth, Top + FLabelHeight);
}

// Moves the dataset to the 0-based record Index and returns the 0-based record reached, which is
// smaller than Index if the data ends before it.
int TvzTackPrev::SeekRecord(int Index) {
  // Reaching a sheet's first record by going to the first record and moving
  // forward would read the data from the start for every sheet. Moving from
  // where the previous sheet left the cursor reaches the same record with the
  // same end-of-data state, and costs nothing when sheets are drawn in order.
  if (Index <= 0 || FDataSet->RecNo() == 0) {
    // Without a record number there is nothing to count from, so the move starts at the first
    // record. An empty dataset may still report 0 afterwards, which the lower limit turns into
    // index 0.
    FDataSet->First();
    if (Index > 0) FDataSet->MoveBy(Index);
    return std::max(0, FDataSet->RecNo() - 1);
  }
  // RecNo is 1-based. After a first sheet of 12 labels the cursor is on record 13, so the seek to
  // index 12 moves by 0; going back to an earlier sheet gives a negative distance.
  FDataSet->MoveBy(Index - (FDataSet->RecNo() - 1));
  return FDataSet->RecNo() - 1;
}

int TvzTackPrev::CountPages() {
  const int C1 = FirstSheetCapacity();
  const int Full = SheetCapacity();
  if (FDataSet) {
    FDataSet->First();
    int Sum = 0;
    int Page = 1;
    for (;; ++Page) {
      // MoveBy returns how far it really got. With 20 records and 12 labels a sheet it moves 12,
      // then 7 and meets the end: Sum is 19, the label count 20 and the result 2. The 1 added
      // below is the record the walk starts on, so an empty dataset counts as one label on one
      // sheet.
      Sum += FDataSet->MoveBy(Page == 1 ? C1 : Full);
      if (FDataSet->Eof()) break;
    }
    FLabelCount = Sum + 1;
    return Page;
  }
  // The first sheet takes C1 labels and full sheets take the rest. With 30 labels, C1 = 9 and Full
  // = 12, 21 / 12 = 1.75 rounds up to 2, which makes 3 sheets.
  return int(std::ceil(double(FLabelCount - C1) / double(Full))) + 1;
}

// Called before each handler, so that it starts with the default font and not with the one the
// last field or handler left.
void TvzTackPrev::SelectDefaultFont() {
  FontAssign(FDefaultFont.get());
  if (TCanvas* C = Canvas()) C->Font()->SetHeight(FDefaultFont->Height());
}

// Finds where sheet Page begins: the number of labels before it, its 1-based record and its first
// position. With a dataset it also moves the cursor there, so the caller can read the labels one
// after the other.
void TvzTackPrev::SheetStart(int Page, int& LabelNo, int& DataNo, int& FirstRow, int& FirstCol) {
  const int C1 = FirstSheetCapacity();
  LabelNo = 0;
  DataNo = 0;
  FirstRow = 1;
  FirstCol = 1;
  if (Page <= 1) {
    if (FDataSet) {
      SeekRecord(0);
      DataNo = 1;
    }
    FirstRow = FStartRow;
    FirstCol = FStartCol;
  } else {
    // With 9 labels on the first sheet and 12 on a full one, sheet 3 has 9 + 12 = 21 before it.
    // The callers count up before drawing, so its first label is number 22.
    LabelNo = C1 + FLabelRowCnt * FLabelColCnt * (Page - 2);
    if (FDataSet) DataNo = SeekRecord(LabelNo) + 1;
  }
}

// Steps to the next label and tells whether the one just drawn was the last. It moves FSheetLabel
// or the dataset cursor, so it must be called exactly once for each label, after its texts are
// used.
bool TvzTackPrev::LabelDone(int LabelNo) {
  if (FSheet) return ++FSheetLabel >= int(FSheet->Labels.size());
  if (FDataSet) {
    FDataSet->Next();
    return FDataSet->Eof();
  }
  return LabelNo >= FLabelCount;
}

// Draws the sheet PageNumber() from back to front: label backgrounds, the before-page and header
// handlers, the labels, the after-page and footer handlers, and last the label frames, which
// therefore lie over the contents. The same code serves the component itself and a worker's copy,
// where FSheet is set and replaces the dataset.
void TvzTackPrev::DrawPage() {
  const int R = FLabelRowCnt, C = FLabelColCnt;
  if (FStartRow > R) FStartRow = R;
  if (FStartRow <= 0) FStartRow = 1;
  if (FStartCol > C) FStartCol = C;
  if (FStartCol <= 0) FStartCol = 1;
  const int C1 = FirstSheetCapacity();

  // Outside printing the count follows the present label count and start position, so changes
  // since MakePages take effect. On uncut paper each label is a sheet of its own.
  if (!Printing()) {
    if (FSealType == stNoCut) FOriginPageCount = FLabelCount;
    else
      FOriginPageCount =
          FLabelCount <= 0 ? 1 : int(std::ceil(double(FLabelCount - C1) / double(R * C))) + 1;
    SetPageCount(FOriginPageCount + FAddPageCount);
  }
  // After a recount that gives fewer sheets, a page number past the end falls back to the last
  // sheet.
  if (PageCount() < PageNumber()) SetPageNumber(PageCount());
  const int Page = PageNumber();

  int LabelNo = 0, DataNo = 0, FirstRow = 1, FirstCol = 1;
  SheetStart(Page, LabelNo, DataNo, FirstRow, FirstCol);
  if (FSheet) {
    // A worker's copy (without a dataset): the UI thread has read the records.
    DataNo = FSheet->DataNo;
    // A copy is used for many sheets and still has the label index of the one before.
    FSheetLabel = 0;
  }
  const bool HasLabels = FOriginPageCount >= Page;

  if (HasLabels) DrawLabelBackgrounds(FStartRow, FStartCol, FLabelFrameR);
  if (OnBeforePageDraw) {
    SelectDefaultFont();
    OnBeforePageDraw(this, DataNo, Page);
  }
  if (OnHeader) {
    SelectDefaultFont();
    OnHeader(this, Page, HeaderMargin());
  }
  LetMessagesRun();

  // ForEachPosition visits a position before it asks whether to stop, and GetFieldText indexes
  // Labels without a check, so a sheet without texts must not get that far.
  if (HasLabels && !(FSheet && FSheet->Labels.empty()))
    ForEachPosition(R, C, FirstRow, FirstCol, [&](int J, int K) {
      const TRect L = LabelRect(J, K);
      ++LabelNo;
      DrawLabel(J, K, LabelNo, L.Left, L.Right, L.Top, L.Bottom);
      return LabelDone(LabelNo);
    });

  if (OnAfterPageDraw) {
    SelectDefaultFont();
    OnAfterPageDraw(this, DataNo, Page);
  }
  if (OnFooter) {
    SelectDefaultFont();
    OnFooter(this, Page, FooterMargin());
  }
  if (HasLabels) DrawLabelFrames(FStartRow, FStartCol, FLabelFrameR);
  LetMessagesRun();
}

// The label positions that the stock shows: every position of a sheet from
// the start position on; Skipped says whether position (Row, Col) of sheet 1
// lies before the start position.
namespace {

// Row and Col are 0-based, the start values 1-based. For a start at row 2, column 2, position (1,
// 0) lies before it and (1, 1) does not.
bool BeforeStart(int Row, int Col, int StartRowValue, int StartColValue) {
  return Row < StartRowValue - 1 || (Row == StartRowValue - 1 && Col < StartColValue - 1);
}

}  // namespace

void TvzTackPrev::DrawLabelBackgrounds(int StartRowValue, int StartColValue, int Corner) {
  TCanvas* Cv = Canvas();
  if (!Cv || Printing() || FSealType == stNoCut || FLabelColor == clNone) return;
  const bool FirstSheet = PageNumber() <= 1;
  BrushColor(FLabelColor);
  PenStyle(psClear);
  TFinally Solid([this] { PenStyle(psSolid); });
  for (int J = 0; J < FLabelRowCnt; ++J)
    for (int K = 0; K < FLabelColCnt; ++K) {
      // FDrawBeforeSeal lets the backgrounds of the skipped positions show on sheet 1;
      // DrawLabelFrames leaves those positions out in either case.
      if (FirstSheet && !FDrawBeforeSeal && BeforeStart(J, K, StartRowValue, StartColValue))
        continue;
      const TRect L = LabelRect(J, K);
      Cv->RoundRect(L.Left, L.Top, L.Right + 1, L.Bottom + 1, Corner, Corner);
    }
}

void TvzTackPrev::DrawLabelFrames(int StartRowValue, int StartColValue, int Corner) {
  TCanvas* Cv = Canvas();
  if (!Cv || Printing() || FSealType == stNoCut || FLabelFrameLine->Style() == psClear) return;
  const bool FirstSheet = PageNumber() <= 1;
  Cv->SetPen(FLabelFrameLine.get());
  if (FLabelFrameLine->Color() == clNone) Cv->Pen()->SetStyle(psClear);
  // The frames are drawn after the labels, and a filled brush would cover them.
  Cv->Brush()->SetStyle(bsClear);
  TFinally Solid([this] { PenStyle(psSolid); });
  for (int J = 0; J < FLabelRowCnt; ++J)
    for (int K = 0; K < FLabelColCnt; ++K) {
      if (FirstSheet && BeforeStart(J, K, StartRowValue, StartColValue)) continue;
      const TRect L = LabelRect(J, K);
      Cv->RoundRect(L.Left, L.Top, L.Right + 1, L.Bottom + 1, Corner, Corner);
    }
}

// ---- One label ----------------------------------------------------------------------------

TField* TvzTackPrev::DataField(const QString& Name) const {
  // No dataset and no name both give null, which the callers treat as a field without text.
  if (!FDataSet || Name.isEmpty()) return nullptr;
  return FDataSet->FindField(Name);
}

QString TvzTackPrev::FieldDisplayText(const QString& Name) const {
  TField* F = DataField(Name);
  if (!F) return {};
  try {
    return F->DisplayText();
  } catch (const std::exception&) {}
  return {};
}

QString TvzTackPrev::GetFieldText(int Index) const {
  // FSheetLabel is the label being drawn; LabelDone advances it in step with the positions.
  if (FSheet) return FSheet->Labels[size_t(FSheetLabel)][size_t(Index)];
  return FieldDisplayText(FColumns->Items(Index)->FieldName());
}

// Draws one label in its rectangle: clip, before-label handler, fields in the order of FColumns,
// after-label handler. ARow and ACol are 0-based, LabelNo is the 1-based number over all sheets.
void TvzTackPrev::DrawLabel(int ARow, int ACol, int LabelNo, int X1, int X2, int Y1, int Y2) {
  TCanvas* Cv = Canvas();
  if (!Cv) return;
  const TRect LabelBox = Rect(X1, Y1, X2, Y2);
  bool Clipped = false;
  if (FSealType == stSeal && PrinterFlag) {
    TvzSetPrinter* Settings = FSheet ? nullptr : vzSetPrinter();
    const double Sx = Settings ? Settings->XResolution() / 254.0 : FClipSx;
    const double Sy = Settings ? Settings->YResolution() / 254.0 : FClipSy;
    // The clip region is in printer dots, unlike the drawing coordinates, and reaches a little
    // past the label. At 600 dpi an X1 of 100 gives 99 * 2.362, cut to dot 233.
    const THRgn Rgn = CreateRoundRectRgn(int((X1 - 1) * Sx), int((Y1 - 1) * Sy), int((X2 + 2) * Sx),
                                         int((Y2 + 2) * Sy), int(FLabelFrameR * Sx + 1),
                                         int(FLabelFrameR * Sy + 1));
    Cv->SelectClipRgn(&Rgn);
    Clipped = true;
  }
  // The clip goes with the label, also when a handler or a field fails.
  TFinally Unclip([Cv, &Clipped] {
    if (Clipped) Cv->SelectClipRgn(nullptr);
  });

  if (OnBeforeLabelDraw) {
    SelectDefaultFont();
    OnBeforeLabelDraw(this, LabelBox, ARow, ACol, LabelNo);
  }
  for (int I = 0; I < FColumns->Count(); ++I) {
    const TvzTackColumn* Col = FColumns->Items(I);
    const QString Value = GetFieldText(I);
    QString Text = Col->Text();
    // The first "%" of the text is replaced by the value: "No. %" with 7 gives "No. 7". Without a
    // "%" the value goes in front, so "kg" with 5 gives "5kg". A "%" inside the value is not
    // replaced again.
    const int Percent = Text.indexOf(u'%');
    if (Percent >= 0) Text.replace(Percent, 1, Value);
    else Text = Value + Text;

    const QString& Method = Col->DrawMethod();
    int FX1, FX2 = 0, FY1, FY2 = 0;
    if (Method.contains(QStringLiteral("TextOut"))) {
      FX1 = X1 + Col->X1();
      FY1 = Y1 + Col->Y1();
    } else if (Method.contains(QStringLiteral("ZipOut"))) {
      // Postal code boxes are measured from the sheet's corner and not from the label's.
      FX1 = Col->X1();
      FY1 = Col->Y1();
    } else {
      // An empty method also comes here, so such a field draws just its frame; DrawColumn then
      // returns at once.
      FX1 = X1 + Col->X1();
      FX2 = X1 + Col->X2();
      FY1 = Y1 + Col->Y1();
      FY2 = Y1 + Col->Y2();
      // The field's frame, printed or not.
      Cv->Brush()->SetColor(Col->RectColor());
      Cv->Brush()->SetStyle(Col->RectColor() == clNone ? bsClear : bsSolid);
      Cv->SetPen(Col->RectLine());
      if (Col->RectLine()->Color() == clNone) Cv->Pen()->SetStyle(psClear);
      Cv->RoundRect(FX1, FY1, FX2, FY2, Col->RectLineR(), Col->RectLineR());
    }
    // The frame may have left the pen invisible, which would carry over to lines drawn next.
    PenStyle(psSolid);
    if (OnBeforeDataDraw) {
      SelectDefaultFont();
      OnBeforeDataDraw(this, LabelBox, I, Text);
    }
    // The field's font is set after the handler, since SelectDefaultFont and the handler itself
    // may have changed it.
    FontAssign(Col->Font());
    FontHeight(Col->Font()->Height());
    DrawColumn(I, FX1, FX2, FY1, FY2, Text, Method);
  }
  if (OnAfterLabelDraw) {
    SelectDefaultFont();
    OnAfterLabelDraw(this, LabelBox, ARow, ACol, LabelNo);
  }
}

// ---- One field ----------------------------------------------------------------------------

namespace {

using TPointText = void (TCustomvzPrev::*)(int, int, const QString&);
using TBoxText = void (TCustomvzPrev::*)(int, int, int, int, const QString&);

struct TPointMethod {
  const char16_t* Name;
  TPointText Op;
};
struct TBoxMethod {
  const char16_t* Name;
  TBoxText Op;
};

// A row here makes a method known to DrawColumn, DrawMethods and CheckDrawMethods at once. Its
// name has to contain "TextOut", because DrawLabel tells by that whether a field has a point or a
// framed box.
const TPointMethod kPointMethods[] = {
    {u"TextOut", &TCustomvzPrev::TextOutLT},   {u"TextOutLT", &TCustomvzPrev::TextOutLT},
    {u"TextOutCT", &TCustomvzPrev::TextOutCT}, {u"TextOutRT", &TCustomvzPrev::TextOutRT},
    {u"TextOutLC", &TCustomvzPrev::TextOutLC}, {u"TextOutCC", &TCustomvzPrev::TextOutCC},
    {u"TextOutRC", &TCustomvzPrev::TextOutRC}, {u"TextOutLB", &TCustomvzPrev::TextOutLB},
    {u"TextOutCB", &TCustomvzPrev::TextOutCB}, {u"TextOutRB", &TCustomvzPrev::TextOutRB},
};

const TBoxMethod kBoxMethods[] = {
    {u"TextRectLT", &TCustomvzPrev::TextRectLT},
    {u"TextRectCT", &TCustomvzPrev::TextRectCT},
    {u"TextRectRT", &TCustomvzPrev::TextRectRT},
    {u"TextRectLC", &TCustomvzPrev::TextRectLC},
    {u"TextRectCC", &TCustomvzPrev::TextRectCC},
    {u"TextRectRC", &TCustomvzPrev::TextRectRC},
    {u"TextRectLB", &TCustomvzPrev::TextRectLB},
    {u"TextRectCB", &TCustomvzPrev::TextRectCB},
    {u"TextRectRB", &TCustomvzPrev::TextRectRB},
    {u"TextRectJust", &TCustomvzPrev::TextRectJust},
    {u"TextRectJustTate", &TCustomvzPrev::TextRectJustTate},
    // Centred or left-aligned while the text fits the box, else fitted into it.
    {u"TextRectLCEx", &TCustomvzPrev::TextRectLCEx},
    {u"TextRectCCEx", &TCustomvzPrev::TextRectCCEx},
};

}  // namespace

// Draws one field's text with the named method. An unknown name would draw nothing without a word,
// which is why CheckDrawMethods runs before the sheets are made.
void TvzTackPrev::DrawColumn(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                             const QString& DrawMethod) {
  if (DrawMethod.isEmpty()) return;
  const TvzTackColumn* Col = FColumns->Items(Index);
  const bool IsZip = DrawMethod == u"ZipOut";
  const bool IsZipEx = DrawMethod == u"ZipOutEx";
  if (Printing() && !Col->PrintOut()) {
    // Only the code boxes go on paper, and only when they are to be printed.
    if (Col->ZipFrame()) {
      if (IsZip) ZipOut(QString(), X1, Y1, true, 0);
      if (IsZipEx) ZipOutEx(QString(), X1, Y1, true, 0);
    }
    return;
  }
  // The inner box, less the field's spacing. Point methods, postal codes and TextRectFit use the
  // outer coordinates; for point methods X2 and Y2 are 0, so this box has no meaning there.
  const int BX1 = X1 + Col->SpaceX1(), BX2 = X2 - Col->SpaceX2();
  const int BY1 = Y1 + Col->SpaceY1(), BY2 = Y2 - Col->SpaceY2();
  for (const TPointMethod& M : kPointMethods)
    if (DrawMethod == QStringView(M.Name)) {
      (this->*M.Op)(X1, Y1, Text);
      return;
    }
  for (const TBoxMethod& M : kBoxMethods)
    if (DrawMethod == QStringView(M.Name)) {
      (this->*M.Op)(BX1, BX2, BY1, BY2, Text);
      return;
    }
  if (IsZip) {
    ZipOut(Text, X1, Y1, Col->ZipFrame(), 0);
  } else if (IsZipEx) {
    ZipOutEx(Text, X1, Y1, Col->ZipFrame(), 0);
  } else if (DrawMethod == u"TextRectFit") {
    TextRectFit(X1, X2, Y1, Y2, Col->RectFitCnt(), Text);
  } else if (DrawMethod == u"StretchDrawImage") {
    StretchDrawImage(Col, BX1, BX2, BY1, BY2);
  } else if (DrawMethod.startsWith(QStringLiteral("Barcode")) || DrawMethod == u"CustomerBarcode") {
    DrawBarcodeField(Index, BX1, BX2, BY1, BY2, Text, DrawMethod);
  }
}

namespace {

struct TBarcodeMethod {
  const char16_t* Name;
  TBarcodeSymbology Symbology;
};

// The names must begin with "Barcode": DrawColumn and CanDrawOnWorkers recognise these methods by
// that prefix.
const TBarcodeMethod kBarcodeMethods[] = {
    {u"BarcodeJAN13", bsJAN13},   {u"BarcodeJAN8", bsJAN8}, {u"BarcodeCode128", bsCode128},
    {u"BarcodeCode39", bsCode39}, {u"BarcodeNW7", bsNW7},   {u"BarcodeITF", bsITF},
    {u"BarcodeQR", bsQR},
};

}  // namespace

// The names written out here must match those that DrawColumn compares with, as CheckDrawMethods
// rejects a method missing from this list.
QStringList TvzTackPrev::DrawMethods() const {
  QStringList Names;
  for (const TPointMethod& M : kPointMethods) Names << QString::fromUtf16(M.Name);
  for (const TBoxMethod& M : kBoxMethods) Names << QString::fromUtf16(M.Name);
  Names << QStringLiteral("ZipOut") << QStringLiteral("ZipOutEx") << QStringLiteral("TextRectFit")
        << QStringLiteral("StretchDrawImage");
  for (const TBarcodeMethod& M : kBarcodeMethods) Names << QString::fromUtf16(M.Name);
  Names << QStringLiteral("CustomerBarcode");
  return Names;
}

namespace {

QString FieldLabel(int Index, const TvzTackColumn* Col) {
  return Col->FieldName().isEmpty()
             ? QStringLiteral("Label field %1").arg(Index)
             : QStringLiteral("Label field %1 (%2)").arg(Index).arg(Col->FieldName());
}

}  // namespace

void TvzTackPrev::CheckDrawMethods() const {
  const QStringList Known = DrawMethods();
  for (int I = 0; I < FColumns->Count(); ++I) {
    const TvzTackColumn* Col = FColumns->Items(I);
    const QString& Method = Col->DrawMethod();
    if (Method.isEmpty() || Known.contains(Method)) continue;
    // The texts are passed to one arg call, so a "%1" inside a method name is not taken for a
    // placeholder.
    throw EComponentError(
        QStringLiteral("%1: unknown drawing method \"%2\"; the drawing methods are %3")
            .arg(FieldLabel(I, Col), Method, Known.join(QStringLiteral(", "))));
  }
}

// Needs the dataset open, so MakePages calls it after Open. Without this check a misspelt field
// would come out as empty text on each label.
void TvzTackPrev::CheckDataFields() const {
  if (!FDataSet) return;
  auto Check = [this](int Index, const TvzTackColumn* Col, const QString& Name) {
    if (Name.isEmpty() || DataField(Name)) return;
    QStringList Names;
    for (int I = 0; I < FDataSet->FieldCount(); ++I) Names << FDataSet->Fields(I)->FieldName();
    throw EDatabaseError(
        QStringLiteral("%1: %2 has no field \"%3\"; its fields are %4")
            .arg(FieldLabel(Index, Col),
                 FDataSet->Name().isEmpty() ? FDataSet->ClassName() : FDataSet->Name(), Name,
                 Names.isEmpty() ? QStringLiteral("none") : Names.join(QStringLiteral(", "))));
  };
  for (int I = 0; I < FColumns->Count(); ++I) {
    const TvzTackColumn* Col = FColumns->Items(I);
    // Stored forms name fields that show no data (a stamp picture, a fixed
    // text) as they like; only a field that puts its value in a "%" of its
    // template must name a data field.
    if (Col->Text().contains(u'%') && Col->DrawMethod() != u"StretchDrawImage")
      Check(I, Col, Col->FieldName());
    if (Col->DrawMethod() == u"CustomerBarcode") Check(I, Col, Col->ZipFieldName());
  }
}

void TvzTackPrev::DrawBarcodeField(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                                   const QString& DrawMethod) {
  const TvzTackColumn* Col = FColumns->Items(Index);
  const QString FieldLabel =
      Col->FieldName().isEmpty() ? QStringLiteral("%1").arg(Index) : Col->FieldName();
  try {
    if (DrawMethod == u"CustomerBarcode") {
      // The field gives the address; ZipFieldName the dataset field of its postal code.
      const QString Zip = FieldDisplayText(Col->ZipFieldName());
      // Only the box's top left corner counts here; X2 and Y2 are not used.
      CustomerBarcode(X1, Y1, Zip, Text, 10.0, 0);
      return;
    }
    for (const TBarcodeMethod& M : kBarcodeMethods) {
      if (DrawMethod != QStringView(M.Name)) continue;
      // The symbol fills the box's width; the bars take its height.
      const TBarcodeShapes S = EncodeBarcode(M.Symbology, Text, true);
      const int Width = std::max(1, X2 - X1), Height = std::max(1, Y2 - Y1);
      // Rounded down so that the symbol does not outgrow the box: a width of 600 and an S.Width of
      // 1130 give 5.3, so 5. The lower limits of 1 keep a box of no or negative size from giving 0
      // or less.
      const int Module = std::max(1, int(Width * 10 / S.Width));
      // With a height of 150, an S.Height of 130 and a module of 5, the bars get 150 - 40 = 110.
      const int Bars =
          M.Symbology == bsQR ? 0 : std::max(1, Height - int((S.Height - 50) * Module / 10.0));
      DrawBarcode(X1, Y1, M.Symbology, Text, Module, Bars, 0, true);
      return;
    }
  } catch (const EBarcodeError& E) {
    // Adds the field to the message, since the encoder knows only the text it could not encode.
    throw EBarcodeError(QStringLiteral("Label field %1: %2").arg(FieldLabel, E.Message()));
  }
}

// An image file takes precedence over the stored picture, and the field's text plays no part.
// Without either, nothing is drawn.
void TvzTackPrev::StretchDrawImage(const TvzTackColumn* Col, int X1, int X2, int Y1, int Y2) {
  if (!Col->ImageFile().isEmpty()) {
    StretchDrawPict(X1, X2, Y1, Y2, true, Col->ImageFile());
    return;
  }
  const TGraphic* G = Col->ImagePict()->Graphic();
  TCanvas* Cv = Canvas();
  if (!G || G->Empty() || !Cv) return;
  Cv->SetBkMode(TRANSPARENT);
  const TRect Box = Rect(X1, Y1, X2, Y2);
  if (auto* B = dynamic_cast<const TBitmap*>(G)) {
    StretchDrawBitmap(Box, B);
  } else if (auto* M = dynamic_cast<const TMetafile*>(G)) {
    StretchDrawMetaFile(Box, M);
  } else {
    Cv->StretchDraw(Box, G);
  }
}

}  // namespace vz
