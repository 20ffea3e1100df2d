#pragma once
// Label sheets and postcards over a dataset: one record per label, laid out
// in a grid of rows and columns on each sheet (or one record per sheet), each
// label showing the same fields drawn by a named drawing method of the
// preview component. Sheets are not recorded: the component draws the sheet
// asked for on demand (a dtStat document).
//
// Threads: the component, its dataset and every event run on the UI thread.
// ExportPdf with more than one thread (ExportThreads) draws the sheets on the
// export's worker threads when no application code takes part in drawing them:
// the drawing procedure is the component's own DrawPage, the component is a
// TvzTackPrev itself (no descendant's DrawColumn), none of the drawing events
// (OnBeforeDataDraw, OnBeforeLabelDraw, OnAfterLabelDraw, OnBeforePageDraw,
// OnAfterPageDraw, OnHeader, OnFooter, OnNoPrintDraw) is assigned and no field
// draws a barcode. The UI thread then reads each sheet's records (the fields'
// display texts, in sheet order, moving the dataset's cursor as drawing does)
// into a snapshot of the sheet, and a worker lays the sheet out and records it
// on a copy of the component made for that export; the file is the same to
// the byte as the one drawn on the UI thread. Otherwise every sheet is drawn
// on the UI thread.
//
// Positions and sizes are integers in 0.1 mm on the paper.

#include "core/Collection.h"
#include "graphics/Graphics.h"
#include "graphics/Picture.h"
#include "preview/vzPrev.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vz {

class TDataSet;
class TField;
class TBookmark;
class TvzTackPrev;

/// How labels lie on a sheet.
enum TSealType {
  stSeal,  ///< a grid of labels on each sheet (2 x 6 on A4 by default)
  stNoCut  ///< one label a sheet, as large as the paper (postcards)
};

/// Before a field is drawn: Rect is the label, ACol the field's index, Text
/// what it will draw (the handler may change it).
using TvzTackBeforeDataDraw =
    std::function<void(TObject* Sender, TRect Rect, int ACol, QString& Text)>;
/// Before and after a label is drawn: Rect is the label, ARow and ACol its
/// place on the sheet (1-based), LabelNo the record's number.
using TvzTackBeforeLabelDraw =
    std::function<void(TObject* Sender, TRect Rect, int ARow, int ACol, int LabelNo)>;
/// Before and after a sheet is drawn: DataNo the first record on it, Page the sheet.
using TvzTackBeforePageDraw = std::function<void(TObject* Sender, int DataNo, int Page)>;

/// A picture whose graphic is stored with the form (its class and its bytes).
class TStoredPicture : public TPicture {
public:
  /// Stores the graphic with the form: its class name and its bytes.
  void DefineProperties(TFiler* Filer) override;
  /// "TPicture", as stored forms name it.
  QString ClassName() const override { return QStringLiteral("TPicture"); }
};

/// One field of every label: what it shows (a data field's value put into
/// Text), where (a box in 0.1 mm from the label's top-left corner) and how
/// (the name of a drawing operation of the preview component).
class TvzTackColumn : public TCollectionItem {
public:
  /// A field at the end of Collection (a TvzTackColumns), which owns it.
  explicit TvzTackColumn(TCollection* Collection);
  ~TvzTackColumn() override;
  /// "TvzTackColumn", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzTackColumn"); }
  /// Copies every stored setting of another field.
  void Assign(const TPersistent* Source) override;
  /// The stored settings, by the names of the getters below.
  void Publish(TPropertyList& Properties) override;
  /// The field name, prefixed by the dataset's name when the dataset has
  /// exactly that field; the item's default name without a field name.
  QString DisplayName() const override;

  /// The label component the field belongs to.
  TvzTackPrev* vzTackPrev() const { return FvzTackPrev; }
  ///@{
  /// The drawing operation, by name ("TextRectLC", "TextRectJustTate",
  /// "ZipOut", "CustomerBarcode" ...; TvzTackPrev::DrawMethods lists them);
  /// empty draws nothing.
  QString DrawMethod() const { return FDrawMethod; }
  void SetDrawMethod(const QString& V) { FDrawMethod = V; }
  ///@}
  ///@{
  /// The dataset field whose display text the field draws; empty for a
  /// fixed text.
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& V) { FFieldName = V; }
  ///@}
  ///@{
  /// A TFieldType, stored with the form; not used by the component.
  int FieldType() const { return FFieldType; }
  void SetFieldType(int V) { FFieldType = V; }
  ///@}
  ///@{
  /// The field's font, at the page scale; the setter copies.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V);
  ///@}
  ///@{
  /// The pen of the frame drawn round a box field (clNone for none); the
  /// setter copies.
  TPen* RectLine() const { return FRectLine.get(); }
  void SetRectLine(const TPen* V);
  ///@}
  ///@{
  /// The frame's corner radius, 0.1 mm.
  int RectLineR() const { return FRectLineR; }
  void SetRectLineR(int V) { FRectLineR = V; }
  ///@}
  ///@{
  /// The box's fill colour (clNone for none).
  TColor RectColor() const { return FRectColor; }
  void SetRectColor(TColor V) { FRectColor = V; }
  ///@}
  ///@{
  /// The field's box in 0.1 mm from the label's top-left corner; the TextOut
  /// methods use (X1, Y1) as their point, ZipOut takes X1 and Y1 as its
  /// print offsets.
  int X1() const { return FX1; }
  void SetX1(int V) { FX1 = V; }
  int X2() const { return FX2; }
  void SetX2(int V) { FX2 = V; }
  int Y1() const { return FY1; }
  void SetY1(int V) { FY1 = V; }
  int Y2() const { return FY2; }
  void SetY2(int V) { FY2 = V; }
  ///@}
  ///@{
  /// The text drawn: the value replaces its first "%", else the text
  /// follows the value ("% 様", "様").
  QString Text() const { return FText; }
  void SetText(const QString& V) { FText = V; }
  ///@}
  ///@{
  /// The number of cells of "TextRectFit".
  int RectFitCnt() const { return FRectFitCnt; }
  void SetRectFitCnt(int V) { FRectFitCnt = V; }
  ///@}
  ///@{
  /// "ZipOut"/"ZipOutEx": the seven boxes are printed too, not only shown.
  bool ZipFrame() const { return FZipFrame; }
  void SetZipFrame(bool V) { FZipFrame = V; }
  ///@}
  ///@{
  /// "StretchDrawImage": a picture file fitted into the box (before ImagePict).
  QString ImageFile() const { return FImageFile; }
  void SetImageFile(const QString& V) { FImageFile = V; }
  ///@}
  ///@{
  /// "StretchDrawImage": the picture stored with the form; the setter copies.
  TPicture* ImagePict() const { return FImagePict.get(); }
  void SetImagePict(const TPicture* V);
  ///@}
  ///@{
  /// Whether the field is printed; false shows it in the preview only (a
  /// stamp's place, the postal-code boxes of a printed card).
  bool PrintOut() const { return FPrintOut; }
  void SetPrintOut(bool V) { FPrintOut = V; }
  ///@}
  ///@{
  /// Insets of the box in 0.1 mm (left, right, top, bottom) for the boxed
  /// texts, pictures and barcodes.
  int SpaceX1() const { return FSpaceX1; }
  void SetSpaceX1(int V) { FSpaceX1 = V; }
  int SpaceX2() const { return FSpaceX2; }
  void SetSpaceX2(int V) { FSpaceX2 = V; }
  int SpaceY1() const { return FSpaceY1; }
  void SetSpaceY1(int V) { FSpaceY1 = V; }
  int SpaceY2() const { return FSpaceY2; }
  void SetSpaceY2(int V) { FSpaceY2 = V; }
  ///@}
  ///@{
  /// For "CustomerBarcode": the dataset field of the postal code (the field's
  /// own text is the address).
  QString ZipFieldName() const { return FZipFieldName; }
  void SetZipFieldName(const QString& V) { FZipFieldName = V; }
  ///@}

private:
  TvzTackPrev* FvzTackPrev = nullptr;
  QString FDrawMethod;
  QString FFieldName;
  int FFieldType = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FRectLine;
  int FRectLineR = 0;
  TColor FRectColor = clNone;
  int FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
  QString FText;
  int FRectFitCnt = 0;
  bool FZipFrame = false;
  QString FImageFile;
  std::unique_ptr<TStoredPicture> FImagePict;
  bool FPrintOut = true;
  int FSpaceX1 = 0, FSpaceX2 = 0, FSpaceY1 = 0, FSpaceY2 = 0;
  QString FZipFieldName;
};

/// The collection of the fields of every label.
class TvzTackColumns : public TCollectionOf<TvzTackColumn> {
public:
  /// The fields of vzTackPrev, which owns the collection.
  explicit TvzTackColumns(TvzTackPrev* vzTackPrev);
  ~TvzTackColumns() override;
  /// "TvzTackColumns".
  QString ClassName() const override { return QStringLiteral("TvzTackColumns"); }
  /// The label component the fields belong to.
  TvzTackPrev* vzTackPrev() const { return FvzTackPrev; }
  /// The label component, for the streams' property paths.
  TPersistent* GetOwner() const override;

private:
  TvzTackPrev* FvzTackPrev;
};

/// Label sheets and postcards over a dataset (see the top of this header).
class TvzTackPrev : public TCustomvzPrev {
public:
  /// A 2 x 6 sheet of 83.8 x 42.3 mm labels on the printer's paper, without
  /// dataset or fields; AOwner (may be nullptr) destroys it.
  explicit TvzTackPrev(TComponent* AOwner);
  ~TvzTackPrev() override;
  /// "TvzTackPrev", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzTackPrev"); }
  /// The stored settings and events, by the names of the getters and members.
  void Publish(TPropertyList& Properties) override;
  /// After a stored form is read: takes the sheet-drawing procedure.
  void Loaded() override;

  /// Counts the sheets and makes the component draw them on demand.
  /// EComponentError for a field naming an unknown drawing method,
  /// EDatabaseError for a data field the dataset lacks (both name the field).
  bool MakePages() override;
  /// Prints the sheets (the fields whose PrintOut is false are left out).
  void Print() override;
  /// Shows the sheets modally.
  void ShowModal() override { TCustomvzPrev::ShowModal(); }
  /// Shows the sheets in a window that does not block.
  void Show() override { TCustomvzPrev::Show(); }
  /// Shows the sheets modally, then clears the drawing procedure and puts the
  /// dataset back as it was found.
  void Preview();
  /// Draws field Index of the current label by its drawing method.
  virtual void DrawColumn(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                          const QString& DrawMethod);
  /// The drawing methods DrawColumn knows, compared exactly (letter case
  /// matters). MakePages refuses a field naming any other; a descendant that
  /// draws more methods in its DrawColumn names them here too.
  virtual QStringList DrawMethods() const;

  /// The component's version text, as the published form sets it.
  QString AboutVCL() const { return FAboutVCL; }
  ///@{
  /// The dataset, one record a label; linked, not owned (the link is dropped
  /// when the dataset goes first).
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  ///@}
  ///@{
  /// The fields of every label, owned by the component; the setter copies.
  TvzTackColumns* Columns() const { return FColumns.get(); }
  void SetColumns(const TvzTackColumns* Value);
  ///@}
  ///@{
  /// Labels on a sheet or one card a sheet; stNoCut makes the label the
  /// paper and locks the grid (its setters are then ignored).
  TSealType SealType() const { return FSealType; }
  void SetSealType(TSealType Value);
  ///@}
  ///@{
  /// The grid, in 0.1 mm and counts, from the top-left margin: the labels'
  /// height and width, rows and columns on a sheet, the horizontal and
  /// vertical space between labels. Ignored while the grid is locked
  /// (stNoCut) and for values out of range.
  int LabelHeight() const { return FLabelHeight; }
  void SetLabelHeight(int V);
  int LabelWidth() const { return FLabelWidth; }
  void SetLabelWidth(int V);
  int LabelRowCnt() const { return FLabelRowCnt; }
  void SetLabelRowCnt(int V);
  int LabelColCnt() const { return FLabelColCnt; }
  void SetLabelColCnt(int V);
  int LabelSpaceH() const { return FLabelSpaceH; }
  void SetLabelSpaceH(int V);
  int LabelSpaceV() const { return FLabelSpaceV; }
  void SetLabelSpaceV(int V);
  ///@}
  ///@{
  /// The labels' colour in the preview (clNone for none); never printed.
  TColor LabelColor() const { return FLabelColor; }
  void SetLabelColor(TColor V) { FLabelColor = V; }
  ///@}
  ///@{
  /// The pen of the labels' outlines in the preview; the setter copies.
  TPen* LabelFrameLine() const { return FLabelFrameLine.get(); }
  void SetLabelFrameLine(const TPen* V);
  ///@}
  ///@{
  /// The labels' corner radius, 0.1 mm (also their clip while printing).
  int LabelFrameR() const { return FLabelFrameR; }
  void SetLabelFrameR(int V) { FLabelFrameR = V; }
  ///@}
  ///@{
  /// The first label used on the first sheet (1-based row and column), for
  /// a partly used sheet.
  int StartRow() const { return FStartRow; }
  void SetStartRow(int V) { FStartRow = V; }
  int StartCol() const { return FStartCol; }
  void SetStartCol(int V) { FStartCol = V; }
  ///@}
  ///@{
  /// The number of labels (set from the dataset by CountPages).
  int LabelCount() const { return FLabelCount; }
  void SetLabelCount(int V) { FLabelCount = V; }
  ///@}
  ///@{
  /// Whether the used labels before StartRow/StartCol are shown coloured too.
  bool DrawBeforeSeal() const { return FDrawBeforeSeal; }
  void SetDrawBeforeSeal(bool V) { FDrawBeforeSeal = V; }
  ///@}
  /// The sheets that carry labels, as the last count found them.
  int OriginPageCount() const { return FOriginPageCount; }
  ///@{
  /// Sheets added after those with labels (drawn by the sheet events only).
  int AddPageCount() const { return FAddPageCount; }
  void SetAddPageCount(int V) { FAddPageCount = V; }
  ///@}
  /// The font put on the canvas before every event handler.
  TFont* DefaultFont() const { return FDefaultFont.get(); }

  /// Before each field is drawn.
  TvzTackBeforeDataDraw OnBeforeDataDraw;
  ///@{
  /// Before and after each label is drawn.
  TvzTackBeforeLabelDraw OnBeforeLabelDraw;
  TvzTackBeforeLabelDraw OnAfterLabelDraw;
  ///@}
  ///@{
  /// Before and after each sheet is drawn.
  TvzTackBeforePageDraw OnBeforePageDraw;
  TvzTackBeforePageDraw OnAfterPageDraw;
  ///@}

  /// The sheet-drawing procedure: draws sheet PageNumber onto the open page.
  void DrawPage();
  /// Sheets that carry labels; sets LabelCount from the dataset.
  int CountPages();

protected:
  /// Drops the link to a dataset that goes away.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  /// ExportPdf's sheets drawn on its worker threads (see the top of this header).
  TPageComposer DetachedPage(int Page) override;
  void DetachedPagesDone() override;

private:
  // What the constructor sets, and so what the stored form is written against.
  static constexpr int kLeftMargin = 203, kRightMargin = 183, kTopMargin = 203, kBottomMargin = 229;
  static constexpr TColor kLabelFrameColor = clSilver;
  // Labels on the first sheet (after the skipped positions).
  int FirstSheetCapacity() const;
  int SheetCapacity() const { return FLabelRowCnt * FLabelColCnt; }
  TRect LabelRect(int Row, int Col) const;
  bool GridLocked() const { return FSealType == stNoCut; }
  void SelectDefaultFont();
  void DrawLabelBackgrounds(int StartRowValue, int StartColValue, int Corner);
  void DrawLabelFrames(int StartRowValue, int StartColValue, int Corner);
  void DrawLabel(int ARow, int ACol, int LabelNo, int X1, int X2, int Y1, int Y2);
  QString GetFieldText(int Index) const;
  // The dataset's field of this name as the dataset finds it (FindField:
  // letter case does not matter), or nullptr; nullptr for an empty name.
  TField* DataField(const QString& Name) const;
  // A field naming a drawing method not in DrawMethods raises
  // EComponentError. A field whose template puts the value in a "%" (and
  // whose method is not "StretchDrawImage"), or the postal code field of a
  // "CustomerBarcode", naming a data field that the open dataset does not
  // have raises EDatabaseError; other fields may carry any name (stored forms
  // name their fixed texts and pictures so). Both errors name the field, the
  // name and the names there are.
  void CheckDrawMethods() const;
  void CheckDataFields() const;
  // Its display text in the current record; empty without the field or when reading fails.
  QString FieldDisplayText(const QString& Name) const;
  void StretchDrawImage(const TvzTackColumn* Column, int X1, int X2, int Y1, int Y2);
  void DrawBarcodeField(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                        const QString& DrawMethod);
  // Puts the cursor on the 0-based record Index, moving from where it is.
  // Returns the 0-based record reached (the last one when the data ends first).
  int SeekRecord(int Index);
  void RestoreDataSet();
  void UseDrawPage();
  // Whether ExportPdf may draw the sheets on its workers (see the top of this header).
  bool CanDrawOnWorkers() const;
  // The sheet's start: the labels before it, the 0-based number of its first
  // record plus one (0 without a dataset, after moving the cursor there) and
  // its first position (1-based).
  void SheetStart(int Page, int& LabelNo, int& DataNo, int& FirstRow, int& FirstCol);
  // After a label: whether it was the sheet's last (moves the dataset's cursor on).
  bool LabelDone(int LabelNo);
  struct TDrawPageProc;
  struct TSheetValues;
  struct TSheetWorkers;
  // On the UI thread: the values of sheet Page's labels, read as DrawPage reads them.
  std::shared_ptr<const TSheetValues> ReadSheet(int Page);
  // Set on a worker's copy while it draws a sheet from its snapshot: the
  // sheet's values and the label being drawn (fields are read from there).
  const TSheetValues* FSheet = nullptr;
  int FSheetLabel = 0;
  double FClipSx = 0, FClipSy = 0;  // the printer's pixels a 0.1 mm, for the labels' clip
  // The workers' copies of this export (none until its first sheet), and
  // whether this export draws on the UI thread.
  std::shared_ptr<TSheetWorkers> FWorkers;
  bool FSheetsHere = false;
  std::vector<TField*> FSheetFields;  // each field's data field while an export reads sheets

  std::unique_ptr<TBookmark> CurrentBookMark;
  QString FAboutVCL;
  bool PrinterFlag = false;
  bool FDataSetOpenFlag = false;
  std::unique_ptr<TFont> FDefaultFont;
  TDataSet* FDataSet = nullptr;
  std::unique_ptr<TvzTackColumns> FColumns;
  TSealType FSealType = stSeal;
  int FLabelHeight = 0, FLabelWidth = 0;
  int FLabelRowCnt = 0, FLabelColCnt = 0;
  int FLabelCount = 0;
  bool FDrawBeforeSeal = false;
  int FOriginPageCount = 0;
  int FAddPageCount = 0;
  int FLabelSpaceH = 0, FLabelSpaceV = 0;
  int FStartRow = 1, FStartCol = 1;
  std::unique_ptr<TPen> FLabelFrameLine;
  int FLabelFrameR = 0;
  TColor FLabelColor = clWhite;
};

}  // namespace vz
