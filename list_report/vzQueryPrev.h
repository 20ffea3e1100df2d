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
/// How the grand-total row is framed: TypeA boxes the whole row, TypeB only
/// the summed area right of the captions.
enum TTotalPrintType {
  TypeA,  ///< the whole row boxed
  TypeB   ///< only the summed area boxed
};

/// @name Cell events
/// Rect is the cell, ACol the column's index, ARow the record number (data
/// rows), 0 (title row) or the sum level (sum rows), PageRow the row's place
/// on its page (0 for the title row), fDataRow false for sum rows.
///@{
/// After a cell is drawn, with the text it shows.
using TvzQueryPrevPrintCellEvent =
    std::function<void(TObject* Sender, TRect Rect, int ACol, int ARow, int PageRow,
                       const QString& Text, bool fDataRow)>;
/// Before a cell is drawn; the handler may change Text.
using TvzQueryPrevBeforePrintCellEvent = std::function<void(
    TObject* Sender, TRect Rect, int ACol, int ARow, int PageRow, QString& Text, bool fDataRow)>;
///@}
/// After the row that ends a group: ChangePage is true when the page is full
/// (the next row goes on a new page); YPos is the y below the row, which the
/// handler may move down after drawing below it.
using TvzQueryPrevAfterGroupPrintEvent =
    std::function<void(TObject* Sender, bool ChangePage, int& YPos)>;
/// Running sums, [sum level][summed column].
using TTotalArray = std::vector<std::vector<double>>;

// ---- Columns -----------------------------------------------------------------
/// One printed column of a list report: the field it shows, its title, its
/// width and fonts, and whether it groups the rows or is summed.
class TvzQueryColumn : public TCollectionItem {
public:
  /// A column at the end of Collection (a TvzQueryColumns), which owns it.
  explicit TvzQueryColumn(TCollection* Collection);
  ~TvzQueryColumn() override;
  /// "TvzQueryColumn", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzQueryColumn"); }
  /// Copies every stored setting of another column.
  void Assign(const TPersistent* Source) override;
  /// The stored settings, by the names of the getters below.
  void Publish(TPropertyList& Properties) override;
  /// "<dataset name>.<FieldName>" while the component has a dataset.
  QString DisplayName() const override;

  /// The report the column belongs to.
  TvzQueryPrev* vzQueryPrev() const { return FvzQueryPrev; }

  ///@{
  /// How the cells' texts are aligned (taLeftJustify by default).
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment V) { FAlignment = V; }
  ///@}
  ///@{
  /// The dataset field the column shows, found as the dataset finds fields.
  /// Setting it outside loading, with a dataset, takes the field's alignment,
  /// type and display label, a centred title, the caption "%s計" and a width
  /// from the field's display width. An unknown name raises the dataset's
  /// error after the name is stored.
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& V);
  ///@}
  ///@{
  /// The field's type as last taken from the dataset.
  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType V) { FFieldType = V; }
  ///@}
  ///@{
  /// The cells' font, at the page scale; the setter copies.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V);
  ///@}
  ///@{
  /// A grouping column whose group starts on a new page.
  bool GroupNewPage() const { return FGroupNewPage; }
  void SetGroupNewPage(bool V) { FGroupNewPage = V; }
  ///@}
  ///@{
  /// Rows of equal values in this column form a group, closed by a sum row.
  /// In a designer a column groups or sums, never both.
  bool Grouping() const { return FGrouping; }
  void SetGrouping(bool V);
  ///@}
  ///@{
  /// The caption of a group's sum row; "%s" is the group's value ("%s計").
  QString GroupSumCaption() const { return FGroupSumCaption; }
  void SetGroupSumCaption(const QString& V) { FGroupSumCaption = V; }
  ///@}
  ///@{
  /// The column's values are summed in the group sum rows and the grand
  /// total. In a designer a column groups or sums, never both.
  bool SumPrint() const { return FSumPrint; }
  void SetSumPrint(bool V);
  ///@}
  ///@{
  /// How the title is aligned in the title row.
  TAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment V) { FTitleAlignment = V; }
  ///@}
  ///@{
  /// The column's title in the title row of every page.
  QString TitleCaption() const { return FTitleCaption; }
  void SetTitleCaption(const QString& V) { FTitleCaption = V; }
  ///@}
  ///@{
  /// The title's font, at the page scale; the setter copies.
  TFont* TitleFont() const { return FTitleFont.get(); }
  void SetTitleFont(const TFont* V);
  ///@}
  ///@{
  /// The column's width in 0.1 mm. The columns that fit across the page
  /// from the left are printed; the others are left out.
  int Width() const { return FWidth; }
  void SetWidth(int V) { FWidth = V; }
  ///@}
  ///@{
  /// The space between a cell's text and the side it is aligned to, 0.1 mm.
  int HorzSpace() const { return FHorzSpace; }
  void SetHorzSpace(int V) { FHorzSpace = V; }
  ///@}
  ///@{
  /// Whether a value equal to the row above it is printed again (true by
  /// default); false leaves it out except in a page's first row.
  bool ContValuesPrint() const { return FContValuesPrint; }
  void SetContValuesPrint(bool V) { FContValuesPrint = V; }
  ///@}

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

/// The collection of a list report's columns, in printing order.
class TvzQueryColumns : public TCollectionOf<TvzQueryColumn> {
public:
  /// The columns of vzQueryPrev, which owns the collection.
  explicit TvzQueryColumns(TvzQueryPrev* vzQueryPrev);
  ~TvzQueryColumns() override;
  /// "TvzQueryColumns".
  QString ClassName() const override { return QStringLiteral("TvzQueryColumns"); }
  /// The report the columns belong to.
  TvzQueryPrev* vzQueryPrev() const { return FvzQueryPrev; }

private:
  TvzQueryPrev* FvzQueryPrev;
};

// ---- The component -----------------------------------------------------------
/// The list report: a preview component that records its dataset as a ruled
/// table (see the top of this header).
class TvzQueryPrev : public TCustomvzPrev {
public:
  /// An empty report without dataset or columns; AOwner (may be nullptr)
  /// destroys it.
  explicit TvzQueryPrev(TComponent* AOwner);
  ~TvzQueryPrev() override;
  /// "TvzQueryPrev", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzQueryPrev"); }
  /// The stored settings and events, by the names of the getters and members.
  void Publish(TPropertyList& Properties) override;

  /// The base's modal preview: makes the pages and shows them.
  void Preview() { ShowModal(); }
  /// Makes the pages and prints them, as the preview component prints.
  void Print() override;
  /// Builds every page from the dataset. False, with nothing recorded, when
  /// there is no dataset or not even the first column fits across the page.
  /// An error of the dataset, a conversion or a handler ends the run: the
  /// recording is ended, the dataset put back as it was, and the error goes on.
  bool MakePages() override;
  /// Draws one cell's text, centred vertically, HorzSpace in from the side it
  /// is aligned to; an empty text draws nothing.
  virtual void DrawColumn(TRect Rect, const QString& Text, TAlignment Alignment, int HorzSpace);
  /// The pages (1-based, both included) that the next MakePages draws: the
  /// others are laid out as usual (their records, page breaks, group sums and
  /// totals run through them) but recorded without rules or cell texts, for a
  /// run that writes only some pages of the report. Events run on every
  /// page. (1, 0) draws none; every page by default. StopAfterLast ends the
  /// run after page Last (PageCount is then Last, when the data reaches it).
  void SetDrawnPages(int First, int Last, bool StopAfterLast = false) {
    FDrawFirst = First;
    FDrawLast = Last;
    FStopAfterDrawn = StopAfterLast;
  }

  // ---- Properties ----
  /// The component's version text, as the published form sets it.
  QString AboutVCL() const { return FAboutVCL; }
  ///@{
  /// The dataset the report reads, front to back; linked, not owned (the
  /// link is dropped when the dataset goes first). The setter is ignored
  /// while pages are made.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* V);
  ///@}
  ///@{
  /// The printed columns, owned by the report; the setter copies the items
  /// and is ignored while pages are made.
  TvzQueryColumns* Columns() const { return FColumns.get(); }
  void SetColumns(const TvzQueryColumns* V);
  ///@}
  ///@{
  /// The rows' height in 0.1 mm; 0 in a report made in code, which then lays
  /// out its rows as a designer would: PrintHeight div RowCount.
  int CellHeight() const { return FCellHeight; }
  void SetCellHeight(int V);
  ///@}
  ///@{
  /// The rows a page holds as the designer lays it out (40 by default).
  int RowCount() const { return FRowCount; }
  void SetRowCount(int V);
  ///@}
  ///@{
  /// The six line pens (index 1 to 6 of SetLinePen): the frame's horizontal
  /// and vertical lines, the cells' horizontal and vertical lines, and the
  /// lines above and below the sum rows. The getters give the report's own
  /// pens; the setters copy a pen's attributes.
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
  ///@}
  ///@{
  /// The x (0.1 mm) the sum rows' captions end at, right-aligned; 0 for 3 mm
  /// left of the first summed column.
  int TotalCaptionPos() const { return FTotalCaptionPos; }
  void SetTotalCaptionPos(int V) { FTotalCaptionPos = V; }
  ///@}
  ///@{
  /// The sum rows' caption font; the setter copies.
  TFont* TotalCaptionFont() const { return FTotalCaptionFont.get(); }
  void SetTotalCaptionFont(const TFont* V) { FTotalCaptionFont->Assign(V); }
  ///@}
  ///@{
  /// Whether a grand-total row ends the report (only with a summed column).
  bool TotalPrint() const { return FTotalPrint; }
  void SetTotalPrint(bool V) { FTotalPrint = V; }
  ///@}
  ///@{
  /// The grand-total row's caption.
  QString TotalCaption() const { return FTotalCaption; }
  void SetTotalCaption(const QString& V) { FTotalCaption = V; }
  ///@}
  ///@{
  /// How the grand-total row is framed.
  TTotalPrintType TotalPrintType() const { return FTotalPrintType; }
  void SetTotalPrintType(TTotalPrintType V) { FTotalPrintType = V; }
  ///@}

  ///@{
  /// Layout results of the last MakePages, in 0.1 mm: the printed height (paper height less the top and bottom
  /// margins) and width (the columns that fit); the rows (sum levels, the
  /// grand total included) and columns (summed columns) of the running sums;
  /// the width of the columns left of the first summed one and of the rest;
  /// the number of printed columns.
  int PrintHeight() const { return FPrintHeight; }
  int PrintWidth() const { return FPrintWidth; }
  int TotalArrayRow() const { return FTotalArrayRow; }
  int TotalArrayCol() const { return FTotalArrayCol; }
  int TotalTitleColWidth() const { return FTotalTitleColWidth; }
  int TotalPrintColWidth() const { return FTotalPrintColWidth; }
  int PrintColCount() const { return FPrintColCount; }
  ///@}

  // ---- Events ----
  /// Before each cell is drawn (the text may be changed).
  TvzQueryPrevBeforePrintCellEvent OnBeforePrintCell;
  /// After each cell is drawn.
  TvzQueryPrevPrintCellEvent OnPrintCell;
  /// After the row that ends a group.
  TvzQueryPrevAfterGroupPrintEvent OnAfterGroupPrint;

protected:
  /// Drops the links to a dataset or field that goes away.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  /// Adds what a run reads to the key of the pages made: the dataset (its
  /// stored settings and fields, whether it is open, its position, every
  /// notice it sent since), the drawn pages and the cell events assigned.
  /// Unknown (empty) without a dataset, or while its controls are disabled
  /// (its notices are held back then).
  QByteArray PagesKey() override;

  ///@{
  /// Sum rows still due after the current record, and how many were due.
  int gTotalRowCnt = 0;
  int gTotalRowCntS = 0;
  ///@}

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
  bool RunPages();

  // Counts the dataset's notices outside the runs: opened, closed, moved or
  // changed since the pages were made.
  class TChangeLink : public TDataLink {
  public:
    explicit TChangeLink(const bool& InRun) : FInRun(InRun) {}
    uint64_t Changes = 0;

  protected:
    void ActiveChanged() override { Note(); }
    void DataSetScrolled(int) override { Note(); }
    void DataSetChanged() override { Note(); }

  private:
    void Note() {
      if (!FInRun) ++Changes;
    }
    const bool& FInRun;
  };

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
  TChangeLink FChangeLink{FIsPrinting};
};

}  // namespace vz
