// The list report component: construction, properties with their setters,
// removal notices and the stored settings.
#include "list_report/vzQueryPrev.h"

#include "core/Properties.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"

namespace vz {

namespace {

// Pairs each value with the name that Publish hands to P.Enum for TotalPrintType, so renaming an
// entry changes the stored form.
constexpr TEnumIdent kTotalPrintTypeIdents[] = {{TypeA, "TypeA"}, {TypeB, "TypeB"}};

// What the constructor sets, and so what the stored form is written against.
constexpr int kFrameLineWidth = 4, kCellLineWidth = 2;  // 0.1 mm
constexpr char16_t kTotalCaption[] = u"総計";

}  // namespace

// The pens, fonts and column collection are created here and owned by the report; the setters
// later copy into the pens and the collection instead of replacing them. UpdateRowLayout comes
// last because it reads FRowCount.
TvzQueryPrev::TvzQueryPrev(TComponent* AOwner) : TCustomvzPrev(AOwner) {
  FAboutVCL = QStringLiteral("Version 9.01");
  FYPosition = 0;
  FColumns = std::make_unique<TvzQueryColumns>(this);
  FFrameHorzLine = std::make_unique<TPen>();
  FFrameVertLine = std::make_unique<TPen>();
  FCellHorzLine = std::make_unique<TPen>();
  FCellVertLine = std::make_unique<TPen>();
  FTotalTopHorzLine = std::make_unique<TPen>();
  FTotalEndHorzLine = std::make_unique<TPen>();
  FOldPen = std::make_unique<TPen>();
  FTotalCaption = QStringView(kTotalCaption).toString();
  FFrameHorzLine->SetWidth(kFrameLineWidth);
  FFrameVertLine->SetWidth(kFrameLineWidth);
  FCellHorzLine->SetWidth(kCellLineWidth);
  FCellVertLine->SetWidth(kCellLineWidth);
  FTotalTopHorzLine->SetWidth(kCellLineWidth);
  FTotalEndHorzLine->SetWidth(kCellLineWidth);
  FDefaultFont = std::make_unique<TFont>();
  FTotalCaptionFont = std::make_unique<TFont>();
  FTotalPrint = false;
  // The caption font has to be converted before its height is read, since the default font takes
  // over the converted height on the next line.
  ConvertToPageScale(FTotalCaptionFont.get());
  FDefaultFont->SetHeight(FTotalCaptionFont->Height());
  // 254 units per inch makes one unit 0.1 mm, the unit the line widths above use.
  FDefaultFont->SetPixelsPerInch(254);
  FRowCount = 40;
  UpdateRowLayout();
}

// The links to the dataset are cut before the owned objects go, so a dataset that outlives the
// report keeps no notification entry for it.
TvzQueryPrev::~TvzQueryPrev() {
  Destroying();
  DropRunFields();
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = nullptr;
  FChangeLink.SetDataSet(nullptr);
  FColumns.reset();
  FFrameHorzLine.reset();
  FFrameVertLine.reset();
  FCellHorzLine.reset();
  FCellVertLine.reset();
  FTotalTopHorzLine.reset();
  FTotalEndHorzLine.reset();
  FOldPen.reset();
  FTotalCaptionFont.reset();
  FDefaultFont.reset();
}

// The printed height is refreshed in every case, while row count and cell height are only matched
// to each other in a designer. Unlike DesignPrintHeight, this takes the paper geometry as it
// stands and does not recalculate it.
void TvzQueryPrev::UpdateRowLayout() {
  FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
  if (!IsDesigning()) return;
  // A set cell height wins over the row count. Paper of 2968 with margins 150 and 200 leaves 2618,
  // and 2618 / 81 gives 32 rows; the remaining 26 units stay empty.
  if (FCellHeight > 0) {
    FRowCount = FPrintHeight / FCellHeight;
  } else if (FRowCount > 0) {
    FCellHeight = FPrintHeight / FRowCount;
  } else {
    // The printer's "Hg" with 0.8 mm to spare.
    FCellHeight = (NoPrinter() ? 0 : Printer()->Canvas()->TextHeight(QStringLiteral("Hg"))) + 8;
    // Without a printer the height is the bare 8, so the divisor is still not zero.
    FRowCount = FPrintHeight / FCellHeight;
  }
}

// ---- Setters --------------------------------------------------------------------

void TvzQueryPrev::SetDataSet(TDataSet* V) {
  // The dataset stays fixed for the length of a run. Setting the same one again returns early, so
  // it is not registered twice.
  if (FIsPrinting || V == FDataSet) return;
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = V;
  // Asks for the opRemove notice with which Notification clears the pointer when the dataset is
  // destroyed first.
  if (V) V->FreeNotification(this);
  FChangeLink.SetDataSet(V);
}

// Joins the base class key with the state of the dataset and of this report, so that a difference
// in any of it gives a different key. The result is empty if there is no dataset, its controls are
// disabled, the base key is empty or writing a component as text throws.
QByteArray TvzQueryPrev::PagesKey() {
  TDataSet* D = FDataSet;
  if (!D || D->ControlsDisabled()) return {};
  QByteArray Key = TCustomvzPrev::PagesKey();
  if (Key.isEmpty()) return Key;
  try {
    // The stored text of the dataset and of its fields covers their published settings; the cursor
    // position and open state are added as numbers below.
    Key += ComponentToText(D).toUtf8();
    for (int I = 0; I < D->FieldCount(); ++I) Key += ComponentToText(D->Fields(I)).toUtf8();
  } catch (...) {
    // Drops the half-built key, which would lack some of the fields.
    return {};
  }
  // The leading space keeps neighbouring numbers apart: 1 then 23 gives " 1 23", 12 then 3 gives "
  // 12 3".
  auto Add = [&Key](qint64 V) {
    Key += ' ';
    Key += QByteArray::number(V);
  };
  // The address separates two datasets whose stored text is the same, and ties the key to the
  // running process.
  Add(qint64(quintptr(D)));
  Add(qint64(FChangeLink.Changes));
  Add(D->Active());
  Add(D->RecNo());
  Add(D->Eof());
  Add(FDrawFirst);
  Add(FDrawLast);
  Add(FStopAfterDrawn);
  // Only whether a handler is assigned enters the key, not which one.
  Add(bool(OnBeforePrintCell));
  Add(bool(OnPrintCell));
  Add(bool(OnAfterGroupPrint));
  return Key;
}

void TvzQueryPrev::SetColumns(const TvzQueryColumns* V) {
  if (FIsPrinting || !V) return;
  // Copies into the existing collection, so FColumns remains the same object and V stays with the
  // caller.
  FColumns->Assign(V);
}

// In a designer the row count and the cell height follow each other over
// the printed height of the paper as it is now.
void TvzQueryPrev::DesignPrintHeight() {
  // Must come first, as the height and margins read next depend on the recalculated geometry.
  CalcPaperGeometry();
  FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
}

// Values of zero or less are ignored, which also keeps the division below valid. Outside a
// designer the row count is left as it was.
void TvzQueryPrev::SetCellHeight(int V) {
  if (V <= 0) return;
  FCellHeight = V;
  if (!IsDesigning()) return;
  DesignPrintHeight();
  FRowCount = FPrintHeight / FCellHeight;
}

// The counterpart of SetCellHeight: with 2618 to print on, 40 rows give a cell height of 65,
// rounded down.
void TvzQueryPrev::SetRowCount(int V) {
  if (V <= 0) return;
  FRowCount = V;
  if (!IsDesigning()) return;
  DesignPrintHeight();
  FCellHeight = FPrintHeight / FRowCount;
}

void TvzQueryPrev::SetLinePen(int Index, const TPen* V) {
  if (!V) return;
  // The order of this array fixes the meaning of Index, which counts from 1: 3 is the horizontal
  // cell line, 6 the line that ends the totals. Other numbers change nothing.
  TPen* Pens[] = {FFrameHorzLine.get(), FFrameVertLine.get(),    FCellHorzLine.get(),
                  FCellVertLine.get(),  FTotalTopHorzLine.get(), FTotalEndHorzLine.get()};
  if (Index >= 1 && Index <= 6) Pens[Index - 1]->Assign(V);
}

void TvzQueryPrev::Print() { TCustomvzPrev::Print(); }

// ---- Notices --------------------------------------------------------------------

void TvzQueryPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomvzPrev::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FDataSet) {
    // Cleared directly because SetDataSet returns early while printing, and the pointer must go
    // even then.
    FDataSet = nullptr;
    FChangeLink.SetDataSet(nullptr);
  }
  // A field of the run that goes away is looked up again when next needed.
  for (size_t I = 0; I < FRunFields.size(); ++I)
    if (FRunFields[I] && static_cast<TComponent*>(FRunFields[I]) == AComponent) {
      FRunFields[I] = nullptr;
      // FRunTexts may be shorter than FRunFields, hence the check; the texts belonging to the lost
      // field are reset with it.
      if (I < FRunTexts.size()) FRunTexts[I] = TRunTexts();
    }
}

// ---- Stored settings --------------------------------------------------------------

void TvzQueryPrev::Publish(TPropertyList& P) {
  TCustomvzPrev::Publish(P);
  PublishSettings(P, false);
  // A component that is not a TDataSet becomes null in the cast, which detaches the current
  // dataset.
  P.Component(
      QStringLiteral("DataSet"), [this]() -> TComponent* { return DataSet(); },
      [this](TComponent* C) { SetDataSet(dynamic_cast<TDataSet*>(C)); });
  P.Object(QStringLiteral("Columns"), FColumns.get());
  P.Integer(
      QStringLiteral("CellHeight"), [this] { return CellHeight(); },
      [this](int V) { SetCellHeight(V); });
  P.Integer(
      QStringLiteral("RowCount"), [this] { return RowCount(); }, [this](int V) { SetRowCount(V); });
  // The pens are stored against the widths the constructor gives them.
  auto Pen = [&P](const QString& Name, TPen* Line, int Width) {
    // The pen publishes its own entries first, then the default of its Width entry is replaced. A
    // width of 4 is thus the default for a frame line but not for a cell line.
    P.Object(Name, Line, [Line, Width](TPropertyList& L) {
      Line->Publish(L);
      L.Entry(QStringLiteral("Width")).Default(Width);
    });
  };
  Pen(QStringLiteral("FrameHorzLine"), FFrameHorzLine.get(), kFrameLineWidth);
  Pen(QStringLiteral("FrameVertLine"), FFrameVertLine.get(), kFrameLineWidth);
  Pen(QStringLiteral("CellHorzLine"), FCellHorzLine.get(), kCellLineWidth);
  Pen(QStringLiteral("CellVertLine"), FCellVertLine.get(), kCellLineWidth);
  Pen(QStringLiteral("TotalTopHorzLine"), FTotalTopHorzLine.get(), kCellLineWidth);
  Pen(QStringLiteral("TotalEndHorzLine"), FTotalEndHorzLine.get(), kCellLineWidth);
  P.Integer(
      QStringLiteral("TotalCaptionPos"), [this] { return TotalCaptionPos(); },
      [this](int V) { SetTotalCaptionPos(V); });
  P.Object(QStringLiteral("TotalCaptionFont"), FTotalCaptionFont.get());
  P.Boolean(
      QStringLiteral("TotalPrint"), [this] { return TotalPrint(); },
      [this](bool V) { SetTotalPrint(V); });
  // The default shares its constant with the constructor, so a new report and the stored form
  // agree on the caption.
  P.String(
       QStringLiteral("TotalCaption"), [this] { return TotalCaption(); },
       [this](const QString& V) { SetTotalCaption(V); })
      .Default(QStringView(kTotalCaption).toString());
  P.Enum(
      QStringLiteral("TotalPrintType"), kTotalPrintTypeIdents,
      [this] { return int(TotalPrintType()); },
      [this](int V) { SetTotalPrintType(TTotalPrintType(V)); });
  // Stored as the names of the form's handler methods; the window's
  // OnResize and OnPrinterSetupDialog are not published by the list report.
  PublishEvent(P, QStringLiteral("OnFormShow"), this, OnFormShow);
  PublishEvent(P, QStringLiteral("OnFormClose"), this, OnFormClose);
  PublishEvent(P, QStringLiteral("OnFormCloseQuery"), this, OnFormCloseQuery);
  PublishEvent(P, QStringLiteral("OnFormDestroy"), this, OnFormDestroy);
  PublishEvent(P, QStringLiteral("OnBeforeView"), this, OnBeforeView);
  PublishEvent(P, QStringLiteral("OnPrint"), this, OnPrint);
  PublishEvent(P, QStringLiteral("OnNoPrintDraw"), this, OnNoPrintDraw);
  PublishEvent(P, QStringLiteral("OnPrintButtonClick"), this, OnPrintButtonClick);
  PublishEvent(P, QStringLiteral("OnFooter"), this, OnFooter);
  PublishEvent(P, QStringLiteral("OnHeader"), this, OnHeader);
  PublishEvent(P, QStringLiteral("OnReportEnd"), this, OnReportEnd);
  PublishEvent(P, QStringLiteral("OnReportStart"), this, OnReportStart);
  // The presence of this handler and the next two is also part of PagesKey.
  PublishEvent(P, QStringLiteral("OnBeforePrintCell"), this, OnBeforePrintCell);
  PublishEvent(P, QStringLiteral("OnPrintCell"), this, OnPrintCell);
  PublishEvent(P, QStringLiteral("OnAfterGroupPrint"), this, OnAfterGroupPrint);
}

// Forms that store a TvzQueryPrev create it by its class name.
static const bool TvzQueryPrevRegistered =
    (RegisterClass<TvzQueryPrev>(QStringLiteral("TvzQueryPrev")), true);

}  // namespace vz
