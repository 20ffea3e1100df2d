#pragma once
// The list report: a preview component that records a dataset as a ruled
// table — a title row on every page, one row per record, sum rows after the
// last record of each group of equal values, and an optional grand-total row.
// Each printed column is a TvzQueryColumn of the collection TvzQueryColumns.
//
// Lengths are integers in 0.1 mm on the paper. Fonts of this unit are kept
// at the page scale: PixelsPerInch 254, so one unit of Height is 0.1 mm.
//
// The dataset is read once, front to back; to see where groups end the
// report looks one record ahead (and, for repeated values, one back) and
// moves straight back again. No records are buffered.

#include "core/Collection.h"
#include "data/DataSet.h"
#include "graphics/Graphics.h"
#include "preview/vzPrev.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vz {

class TvzQueryPrev;

// ---- Types of the unit -------------------------------------------------------
// How the grand-total row is framed: TypeA boxes the whole row, TypeB only
// the summed area right of the captions.
enum TTotalPrintType { TypeA, TypeB };

// Rect is the cell, ACol the column's index, ARow the record number (data
// rows), 0 (title row) or the sum level (sum rows), PageRow the row's place
// on its page (0 for the title row), fDataRow false for sum rows.
using TvzQueryPrevPrintCellEvent =
    std::function<void(TObject* Sender, TRect Rect, int ACol, int ARow, int PageRow,
                       const QString& Text, bool fDataRow)>;
using TvzQueryPrevBeforePrintCellEvent = std::function<void(
    TObject* Sender, TRect Rect, int ACol, int ARow, int PageRow, QString& Text, bool fDataRow)>;
using TvzQueryPrevAfterGroupPrintEvent =
    std::function<void(TObject* Sender, bool ChangePage, int& YPos)>;
// Running sums, [sum level][summed column].
using TTotalArray = std::vector<std::vector<double>>;

// ---- Columns -----------------------------------------------------------------
class TvzQueryColumn : public TCollectionItem {
public:
  explicit TvzQueryColumn(TCollection* Collection);
  ~TvzQueryColumn() override;
  QString ClassName() const override { return QStringLiteral("TvzQueryColumn"); }
  // Copies every stored setting of another column.
  void Assign(const TPersistent* Source) override;
  void Publish(TPropertyList& Properties) override;
  // "<dataset name>.<FieldName>" while the component has a dataset.
  QString DisplayName() const override;

  TvzQueryPrev* vzQueryPrev() const { return FvzQueryPrev; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment V) { FAlignment = V; }
  QString FieldName() const { return FFieldName; }
  // Outside loading, with a dataset: takes the field's alignment, type and
  // display label, a centred title, the caption "%s計" and a width from the
  // field's display width. An unknown name raises the dataset's error after
  // the name is stored.
  void SetFieldName(const QString& V);
  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType V) { FFieldType = V; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V);
  bool GroupNewPage() const { return FGroupNewPage; }
  void SetGroupNewPage(bool V) { FGroupNewPage = V; }
  // In a designer a column groups or sums, never both.
  bool Grouping() const { return FGrouping; }
  void SetGrouping(bool V);
  QString GroupSumCaption() const { return FGroupSumCaption; }
  void SetGroupSumCaption(const QString& V) { FGroupSumCaption = V; }
  bool SumPrint() const { return FSumPrint; }
  void SetSumPrint(bool V);
  TAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment V) { FTitleAlignment = V; }
  QString TitleCaption() const { return FTitleCaption; }
  void SetTitleCaption(const QString& V) { FTitleCaption = V; }
  TFont* TitleFont() const { return FTitleFont.get(); }
  void SetTitleFont(const TFont* V);
  int Width() const { return FWidth; }  // 0.1 mm
  void SetWidth(int V) { FWidth = V; }
  int HorzSpace() const { return FHorzSpace; }  // 0.1 mm
  void SetHorzSpace(int V) { FHorzSpace = V; }
  bool ContValuesPrint() const { return FContValuesPrint; }
  void SetContValuesPrint(bool V) { FContValuesPrint = V; }

private:
  bool InDesigner() const;
  TvzQueryPrev* FvzQueryPrev = nullptr;
  TAlignment FAlignment = taLeftJustify;
  QString FFieldName;
  TFieldType FFieldType = ftUnknown;
  std::unique_ptr<TFont> FFont;
  bool FGroupNewPage = false;
  bool FGrouping = false;
  QString FGroupSumCaption;
  bool FSumPrint = false;
  TAlignment FTitleAlignment = taLeftJustify;
  QString FTitleCaption;
  std::unique_ptr<TFont> FTitleFont;
  int FWidth = 0;
  int FHorzSpace = 8;
  bool FContValuesPrint = true;
};

class TvzQueryColumns : public TCollectionOf<TvzQueryColumn> {
public:
  explicit TvzQueryColumns(TvzQueryPrev* vzQueryPrev);
  ~TvzQueryColumns() override;
  QString ClassName() const override { return QStringLiteral("TvzQueryColumns"); }
  TvzQueryPrev* vzQueryPrev() const { return FvzQueryPrev; }

private:
  TvzQueryPrev* FvzQueryPrev;
};

// ---- The component -----------------------------------------------------------
class TvzQueryPrev : public TCustomvzPrev {
public:
  explicit TvzQueryPrev(TComponent* AOwner);
  ~TvzQueryPrev() override;
  QString ClassName() const override { return QStringLiteral("TvzQueryPrev"); }
  void Publish(TPropertyList& Properties) override;

  // The base's modal preview: makes the pages and shows them.
  void Preview() { ShowModal(); }
  void Print() override;
  // Builds every page from the dataset. False, with nothing recorded, when
  // there is no dataset or not even the first column fits across the page.
  // An error of the dataset, a conversion or a handler ends the run: the
  // recording is ended, the dataset put back as it was, and the error goes on.
  bool MakePages() override;
  // Draws one cell's text, centred vertically, HorzSpace in from the side it
  // is aligned to; an empty text draws nothing.
  virtual void DrawColumn(TRect Rect, const QString& Text, TAlignment Alignment, int HorzSpace);
  // The pages (1-based, both included) that the next MakePages draws: the
  // others are laid out as usual (their records, page breaks, group sums and
  // totals run through them) but recorded without rules or cell texts, for a
  // run that writes only some pages of the report. Events run on every
  // page. (1, 0) draws none; every page by default. StopAfterLast ends the
  // run after page Last (PageCount is then Last, when the data reaches it).
  void SetDrawnPages(int First, int Last, bool StopAfterLast = false) {
    FDrawFirst = First;
    FDrawLast = Last;
    FStopAfterDrawn = StopAfterLast;
  }

  // ---- Properties ----
  QString AboutVCL() const { return FAboutVCL; }
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* V);  // ignored while pages are made
  TvzQueryColumns* Columns() const { return FColumns.get(); }
  void SetColumns(const TvzQueryColumns* V);  // copies the items; ignored while pages are made
  // The rows' height; 0 in a report made in code, which then lays out its
  // rows as a designer would: PrintHeight div RowCount.
  int CellHeight() const { return FCellHeight; }
  void SetCellHeight(int V);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int V);
  // The six line pens (index 1 to 6); the setters copy a pen's attributes.
  TPen* FrameHorzLine() const { return FFrameHorzLine.get(); }
  TPen* FrameVertLine() const { return FFrameVertLine.get(); }
  TPen* CellHorzLine() const { return FCellHorzLine.get(); }
  TPen* CellVertLine() const { return FCellVertLine.get(); }
  TPen* TotalTopHorzLine() const { return FTotalTopHorzLine.get(); }
  TPen* TotalEndHorzLine() const { return FTotalEndHorzLine.get(); }
  void SetLinePen(int Index, const TPen* V);
  void SetFrameHorzLine(const TPen* V) { SetLinePen(1, V); }
  void SetFrameVertLine(const TPen* V) { SetLinePen(2, V); }
  void SetCellHorzLine(const TPen* V) { SetLinePen(3, V); }
  void SetCellVertLine(const TPen* V) { SetLinePen(4, V); }
  void SetTotalTopHorzLine(const TPen* V) { SetLinePen(5, V); }
  void SetTotalEndHorzLine(const TPen* V) { SetLinePen(6, V); }
  int TotalCaptionPos() const { return FTotalCaptionPos; }
  void SetTotalCaptionPos(int V) { FTotalCaptionPos = V; }
  TFont* TotalCaptionFont() const { return FTotalCaptionFont.get(); }
  void SetTotalCaptionFont(const TFont* V) { FTotalCaptionFont->Assign(V); }
  bool TotalPrint() const { return FTotalPrint; }
  void SetTotalPrint(bool V) { FTotalPrint = V; }
  QString TotalCaption() const { return FTotalCaption; }
  void SetTotalCaption(const QString& V) { FTotalCaption = V; }
  TTotalPrintType TotalPrintType() const { return FTotalPrintType; }
  void SetTotalPrintType(TTotalPrintType V) { FTotalPrintType = V; }

  // Layout results of the last MakePages.
  int PrintHeight() const { return FPrintHeight; }
  int PrintWidth() const { return FPrintWidth; }
  int TotalArrayRow() const { return FTotalArrayRow; }
  int TotalArrayCol() const { return FTotalArrayCol; }
  int TotalTitleColWidth() const { return FTotalTitleColWidth; }
  int TotalPrintColWidth() const { return FTotalPrintColWidth; }
  int PrintColCount() const { return FPrintColCount; }

  // ---- Events ----
  TvzQueryPrevBeforePrintCellEvent OnBeforePrintCell;
  TvzQueryPrevPrintCellEvent OnPrintCell;
  TvzQueryPrevAfterGroupPrintEvent OnAfterGroupPrint;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Sum rows still due after the current record, and how many were due.
  int gTotalRowCnt = 0;
  int gTotalRowCntS = 0;

private:
  friend class TvzQueryColumn;
  void UpdateRowLayout();
  void DesignPrintHeight();
  void MakePage(int Page);
  bool PrintRow(int ARow, int PageRow, bool fDataRow);
  void DrawCells(int ARow, int PageRow, int Y1, int Y2, bool& PageFull, bool& GroupEnd);
  void DrawSums(int ARow, int PageRow, int Y1, int Y2, bool& PageFull, bool& GroupEnd);
  QString GetCellText(int ARow, int Col, int SumIndex, bool fDataRow);
  bool IsSameAsNext(int Col);
  bool IsSameAsPrior(int Col);
  int CountEndingGroups();
  void LookAhead();
  void AddToTotals();
  void RollUpTotals(int Level);
  void DrawRowLines(int ARow, bool fDataRow, bool PageFull, bool GroupEnd);
  void DrawColumnLines(int ARow, int Y1, bool fDataRow);
  void UsePen(const TPen* Pen);
  void SelectColumnFont(const TFont* Font);
  void SelectDefaultFont();
  void Footer(int Page);
  bool IsGrandTotalRow(int ARow) const { return FTotalPrint && ARow == FTotalArrayRow - 1; }
  // The dataset of the run and the field of a printed column (looked up once
  // per run; an unknown name raises the dataset's error).
  TDataSet& RunDataSet() const;
  TField* RunField(int Col);
  void DropRunFields() noexcept;
  QString DisplayText(int Col);
  void EndRun(bool WasActive) noexcept;

  TBookmark CurrentBookMark;
  QString FAboutVCL;
  std::unique_ptr<TFont> FDefaultFont;
  TDataSet* FDataSet = nullptr;
  std::unique_ptr<TvzQueryColumns> FColumns;
  int FYPosition = 0;
  int FPrintHeight = 0;
  int FCellHeight = 0;
  int FRowCount = 40;
  int FRunCellHeight = 0;  // the rows' height in the run: CellHeight, or the designer's
  int FPrintWidth = 0;
  std::unique_ptr<TPen> FFrameHorzLine, FFrameVertLine, FCellHorzLine, FCellVertLine;
  std::unique_ptr<TPen> FTotalTopHorzLine, FTotalEndHorzLine;
  int FTotalCaptionPos = 0;
  std::unique_ptr<TPen> FOldPen;
  int FPrintColCount = 0;
  std::unique_ptr<TFont> FTotalCaptionFont;
  bool FTotalPrint = false;
  QString FTotalCaption;
  TTotalPrintType FTotalPrintType = TypeA;
  int FTotalArrayRow = 0;
  int FTotalArrayCol = 0;
  TTotalArray FTotalArray;
  int FTotalTitleColWidth = 0;
  int FTotalPrintColWidth = 0;
  bool IsEof = false;
  bool FIsPrinting = false;
  int FDrawFirst = 1, FDrawLast = INT32_MAX;
  bool FDrawThisPage = true;
  bool FStopAfterDrawn = false;
  // State of one run.
  int FRecordNo = 0;
  bool FIsLast = false;  // the current record is the last one (set by the look-ahead)
  std::vector<TField*> FRunFields;
  struct TRunTexts {
    std::array<std::pair<int, QString>, 3> Slots{};  // record number (0: none), display text
    size_t Next = 0;
  };
  std::vector<TRunTexts> FRunTexts;
};

}  // namespace vz
