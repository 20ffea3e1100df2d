// The columns of the list report: construction at the page scale, the
// settings taken from a dataset field, the designer's rules and the stored
// settings.
#include "list_report/vzQueryPrev.h"

#include "core/Properties.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"

#include <cmath>

namespace vz {

namespace {

// Keeps the settings of the report's columns. A column finds its report through the collection it
// is constructed in, and reads the dataset and the loading state through that link. Naming a field
// outside loading fills in alignment, type, captions and width from the dataset, and later setters
// can override them. Publish hands out the same setters, so while loading a stored field name sets
// the name alone.
constexpr TEnumIdent kAlignmentIdents[] = {
    {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};

}  // namespace

// ---- TvzQueryColumn -------------------------------------------------------------

TvzQueryColumn::TvzQueryColumn(TCollection* Collection)
    : TCollectionItem(Collection),
      FFont(std::make_unique<TFont>()),
      FTitleFont(std::make_unique<TFont>()) {
  // The column font is brought to page scale first because the title font borrows its height. At
  // 254 units to the inch one unit is a tenth of a millimetre.
  ConvertToPageScale(FFont.get());
  FTitleFont->SetHeight(FFont->Height());
  FHorzSpace = 8;
  FContValuesPrint = true;
  FTitleFont->SetPixelsPerInch(254);
  // In a collection of another type no report is linked here, which is why the methods below test
  // the pointer before using it.
  if (auto* Columns = dynamic_cast<TvzQueryColumns*>(Collection))
    FvzQueryPrev = Columns->vzQueryPrev();
}

TvzQueryColumn::~TvzQueryColumn() = default;

// Copies members directly instead of through the setters, so no field lookup replaces the copied
// captions and width, and the designer's rules do not run. The link to the report is not copied:
// the column stays with its own report.
void TvzQueryColumn::Assign(const TPersistent* Source) {
  auto* C = dynamic_cast<const TvzQueryColumn*>(Source);
  if (!C) {
    TCollectionItem::Assign(Source);
    return;
  }
  if (C == this) return;
  FAlignment = C->FAlignment;
  FFieldName = C->FFieldName;
  FFieldType = C->FFieldType;
  FFont->Assign(C->FFont.get());
  FGroupNewPage = C->FGroupNewPage;
  FGrouping = C->FGrouping;
  FGroupSumCaption = C->FGroupSumCaption;
  FSumPrint = C->FSumPrint;
  FTitleAlignment = C->FTitleAlignment;
  FTitleCaption = C->FTitleCaption;
  FTitleFont->Assign(C->FTitleFont.get());
  FWidth = C->FWidth;
  FHorzSpace = C->FHorzSpace;
  FContValuesPrint = C->FContValuesPrint;
}

// False while loading, so stored Grouping and SumPrint values can arrive in either order without
// one cancelling the other.
bool TvzQueryColumn::InDesigner() const {
  return FvzQueryPrev && FvzQueryPrev->IsDesigning() && !FvzQueryPrev->IsLoading();
}

void TvzQueryColumn::SetFieldName(const QString& V) {
  FFieldName = V;
  // The name is kept in every case. While loading, the rest is skipped so that stored settings are
  // not overwritten.
  if (!FvzQueryPrev || FvzQueryPrev->IsLoading() || V.isEmpty() || !FvzQueryPrev->DataSet()) return;
  TField* Field = FvzQueryPrev->DataSet()->FieldByName(V);
  FAlignment = Field->Alignment();
  FFieldType = Field->DataType();
  FTitleCaption = Field->DisplayLabel();
  FTitleAlignment = taCenter;
  // GetCellText puts the group's value in place of %s, so group A gets the caption A計.
  FGroupSumCaption = QStringLiteral("%s計");
  FContValuesPrint = true;
  // The width of the field's display width in the printer's "0"; skipped
  // when there is no printer to measure with.
  try {
    TvzSetPrinter* S = FvzQueryPrev->vzSetPrinter();
    if (FvzQueryPrev->NoPrinter() || !S) return;
    const int Dpi = S->XResolution();
    TCanvas* C = Printer()->Canvas();
    if (Dpi <= 0 || !C) return;
    const int Zero = C->TextWidth(QStringLiteral("0"));
    // Converts pixels to page units: a display width of 10 with a 50 pixel zero at 600 dpi gives
    // 10 * 50 * 254 / 600 = 211.67, cut to 211.
    FWidth = int(std::trunc(double(Field->DisplayWidth()) * Zero * 254.0 / Dpi));
  } catch (...) {}
}

void TvzQueryColumn::SetFont(const TFont* V) {
  if (V && V != FFont.get()) FFont->Assign(V);
}

void TvzQueryColumn::SetTitleFont(const TFont* V) {
  if (V && V != FTitleFont.get()) FTitleFont->Assign(V);
}

// In the designer a column is either grouping or summed, and the setting made first wins: with
// SumPrint on, turning Grouping on falls back to false. Elsewhere both may be on.
void TvzQueryColumn::SetGrouping(bool V) {
  if (V == FGrouping) return;
  FGrouping = V;
  if (InDesigner() && FSumPrint) FGrouping = false;
}

void TvzQueryColumn::SetSumPrint(bool V) {
  if (V == FSumPrint) return;
  FSumPrint = V;
  if (InDesigner() && FGrouping) FSumPrint = false;
}

QString TvzQueryColumn::DisplayName() const {
  if (FvzQueryPrev && FvzQueryPrev->DataSet())
    return FvzQueryPrev->DataSet()->Name() + QLatin1Char('.') + FFieldName;
  return TCollectionItem::DisplayName();
}

void TvzQueryColumn::Publish(TPropertyList& P) {
  TCollectionItem::Publish(P);
  P.Enum(
       QStringLiteral("Alignment"), kAlignmentIdents, [this] { return int(Alignment()); },
       [this](int V) { SetAlignment(TAlignment(V)); })
      .Default(int(taLeftJustify));
  P.String(
      QStringLiteral("FieldName"), [this] { return FieldName(); },
      [this](const QString& V) { SetFieldName(V); });
  P.Object(QStringLiteral("Font"), FFont.get());
  P.Boolean(
       QStringLiteral("GroupNewPage"), [this] { return GroupNewPage(); },
       [this](bool V) { SetGroupNewPage(V); })
      .Default(false);
  P.Boolean(
       QStringLiteral("Grouping"), [this] { return Grouping(); },
       [this](bool V) { SetGrouping(V); })
      .Default(false);
  P.String(
      QStringLiteral("GroupSumCaption"), [this] { return GroupSumCaption(); },
      [this](const QString& V) { SetGroupSumCaption(V); });
  P.Boolean(
       QStringLiteral("SumPrint"), [this] { return SumPrint(); },
       [this](bool V) { SetSumPrint(V); })
      .Default(false);
  P.Enum(
       QStringLiteral("TitleAlignment"), kAlignmentIdents, [this] { return int(TitleAlignment()); },
       [this](int V) { SetTitleAlignment(TAlignment(V)); })
      .Default(int(taLeftJustify));
  P.String(
      QStringLiteral("TitleCaption"), [this] { return TitleCaption(); },
      [this](const QString& V) { SetTitleCaption(V); });
  P.Object(QStringLiteral("TitleFont"), FTitleFont.get());
  P.Integer(
       QStringLiteral("Width"), [this] { return Width(); }, [this](int V) { SetWidth(V); })
      .Default(0);
  // The declared default matches the 8 set in the constructor; change both together.
  P.Integer(
       QStringLiteral("HorzSpace"), [this] { return HorzSpace(); },
       [this](int V) { SetHorzSpace(V); })
      .Default(8);
  P.Boolean(
       QStringLiteral("ContValuesPrint"), [this] { return ContValuesPrint(); },
       [this](bool V) { SetContValuesPrint(V); })
      .Default(true);
}

// ---- TvzQueryColumns ------------------------------------------------------------

TvzQueryColumns::TvzQueryColumns(TvzQueryPrev* vzQueryPrev)
    : TCollectionOf<TvzQueryColumn>(vzQueryPrev), FvzQueryPrev(vzQueryPrev) {}

TvzQueryColumns::~TvzQueryColumns() = default;

}  // namespace vz
