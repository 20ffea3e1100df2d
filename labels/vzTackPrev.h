#pragma once
// Label sheets and postcards over a dataset: one record per label, laid out
// in a grid of rows and columns on each sheet (or one record per sheet), each
// label showing the same fields drawn by a named drawing method of the
// preview component. Sheets are not recorded: the component draws the sheet
// asked for on demand (a dtStat document).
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

namespace vz {

class TDataSet;
class TField;
class TBookmark;
class TvzTackPrev;

enum TSealType { stSeal, stNoCut };

using TvzTackBeforeDataDraw =
    std::function<void(TObject* Sender, TRect Rect, int ACol, QString& Text)>;
using TvzTackBeforeLabelDraw =
    std::function<void(TObject* Sender, TRect Rect, int ARow, int ACol, int LabelNo)>;
using TvzTackBeforePageDraw = std::function<void(TObject* Sender, int DataNo, int Page)>;

// A picture whose graphic is stored with the form (its class and its bytes).
class TStoredPicture : public TPicture {
public:
  void DefineProperties(TFiler* Filer) override;
  QString ClassName() const override { return QStringLiteral("TPicture"); }
};

// One field of every label.
class TvzTackColumn : public TCollectionItem {
public:
  explicit TvzTackColumn(TCollection* Collection);
  ~TvzTackColumn() override;
  QString ClassName() const override { return QStringLiteral("TvzTackColumn"); }
  void Assign(const TPersistent* Source) override;
  void Publish(TPropertyList& Properties) override;
  // The field name, prefixed by the dataset's name when the dataset has
  // exactly that field; the item's default name without a field name.
  QString DisplayName() const override;

  TvzTackPrev* vzTackPrev() const { return FvzTackPrev; }
  QString DrawMethod() const { return FDrawMethod; }
  void SetDrawMethod(const QString& V) { FDrawMethod = V; }
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& V) { FFieldName = V; }
  int FieldType() const { return FFieldType; }  // a TFieldType; not used by the component
  void SetFieldType(int V) { FFieldType = V; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V);
  TPen* RectLine() const { return FRectLine.get(); }
  void SetRectLine(const TPen* V);
  int RectLineR() const { return FRectLineR; }
  void SetRectLineR(int V) { FRectLineR = V; }
  TColor RectColor() const { return FRectColor; }
  void SetRectColor(TColor V) { FRectColor = V; }
  int X1() const { return FX1; }
  void SetX1(int V) { FX1 = V; }
  int X2() const { return FX2; }
  void SetX2(int V) { FX2 = V; }
  int Y1() const { return FY1; }
  void SetY1(int V) { FY1 = V; }
  int Y2() const { return FY2; }
  void SetY2(int V) { FY2 = V; }
  QString Text() const { return FText; }
  void SetText(const QString& V) { FText = V; }
  int RectFitCnt() const { return FRectFitCnt; }
  void SetRectFitCnt(int V) { FRectFitCnt = V; }
  bool ZipFrame() const { return FZipFrame; }
  void SetZipFrame(bool V) { FZipFrame = V; }
  QString ImageFile() const { return FImageFile; }
  void SetImageFile(const QString& V) { FImageFile = V; }
  TPicture* ImagePict() const { return FImagePict.get(); }
  void SetImagePict(const TPicture* V);
  bool PrintOut() const { return FPrintOut; }
  void SetPrintOut(bool V) { FPrintOut = V; }
  int SpaceX1() const { return FSpaceX1; }
  void SetSpaceX1(int V) { FSpaceX1 = V; }
  int SpaceX2() const { return FSpaceX2; }
  void SetSpaceX2(int V) { FSpaceX2 = V; }
  int SpaceY1() const { return FSpaceY1; }
  void SetSpaceY1(int V) { FSpaceY1 = V; }
  int SpaceY2() const { return FSpaceY2; }
  void SetSpaceY2(int V) { FSpaceY2 = V; }
  // For "CustomerBarcode": the dataset field of the postal code (the field's
  // own text is the address).
  QString ZipFieldName() const { return FZipFieldName; }
  void SetZipFieldName(const QString& V) { FZipFieldName = V; }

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

class TvzTackColumns : public TCollectionOf<TvzTackColumn> {
public:
  explicit TvzTackColumns(TvzTackPrev* vzTackPrev);
  ~TvzTackColumns() override;
  QString ClassName() const override { return QStringLiteral("TvzTackColumns"); }
  TvzTackPrev* vzTackPrev() const { return FvzTackPrev; }
  TPersistent* GetOwner() const override;

private:
  TvzTackPrev* FvzTackPrev;
};

class TvzTackPrev : public TCustomvzPrev {
public:
  explicit TvzTackPrev(TComponent* AOwner);
  ~TvzTackPrev() override;
  QString ClassName() const override { return QStringLiteral("TvzTackPrev"); }
  void Publish(TPropertyList& Properties) override;
  void Loaded() override;

  bool MakePages() override;
  void Print() override;
  void ShowModal() override { TCustomvzPrev::ShowModal(); }
  void Show() override { TCustomvzPrev::Show(); }
  // Shows the sheets modally, then clears the drawing procedure and puts the
  // dataset back as it was found.
  void Preview();
  // Draws field Index of the current label by its drawing method.
  virtual void DrawColumn(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                          const QString& DrawMethod);
  // The drawing methods DrawColumn knows, compared exactly (letter case
  // matters). MakePages refuses a field naming any other; a descendant that
  // draws more methods in its DrawColumn names them here too.
  virtual QStringList DrawMethods() const;

  QString AboutVCL() const { return FAboutVCL; }
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  TvzTackColumns* Columns() const { return FColumns.get(); }
  void SetColumns(const TvzTackColumns* Value);
  TSealType SealType() const { return FSealType; }
  void SetSealType(TSealType Value);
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
  TColor LabelColor() const { return FLabelColor; }
  void SetLabelColor(TColor V) { FLabelColor = V; }
  TPen* LabelFrameLine() const { return FLabelFrameLine.get(); }
  void SetLabelFrameLine(const TPen* V);
  int LabelFrameR() const { return FLabelFrameR; }
  void SetLabelFrameR(int V) { FLabelFrameR = V; }
  int StartRow() const { return FStartRow; }
  void SetStartRow(int V) { FStartRow = V; }
  int StartCol() const { return FStartCol; }
  void SetStartCol(int V) { FStartCol = V; }
  int LabelCount() const { return FLabelCount; }
  void SetLabelCount(int V) { FLabelCount = V; }
  bool DrawBeforeSeal() const { return FDrawBeforeSeal; }
  void SetDrawBeforeSeal(bool V) { FDrawBeforeSeal = V; }
  int OriginPageCount() const { return FOriginPageCount; }
  int AddPageCount() const { return FAddPageCount; }
  void SetAddPageCount(int V) { FAddPageCount = V; }
  // The font put on the canvas before every event handler.
  TFont* DefaultFont() const { return FDefaultFont.get(); }

  TvzTackBeforeDataDraw OnBeforeDataDraw;
  TvzTackBeforeLabelDraw OnBeforeLabelDraw;
  TvzTackBeforeLabelDraw OnAfterLabelDraw;
  TvzTackBeforePageDraw OnBeforePageDraw;
  TvzTackBeforePageDraw OnAfterPageDraw;

  // The sheet-drawing procedure: draws sheet PageNumber onto the open page.
  void DrawPage();
  // Sheets that carry labels; sets LabelCount from the dataset.
  int CountPages();

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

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
  bool FDrawPageAssigned = false;  // the drawing procedure is our own DrawPage
};

}  // namespace vz
