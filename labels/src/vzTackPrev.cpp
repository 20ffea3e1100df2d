// The label component: its fields, their collection, the component's
// properties and their setters, stored pictures.
#include "labels/vzTackPrev.h"

#include "core/Exceptions.h"
#include "core/Properties.h"
#include "core/Streams.h"
#include "data/DataSet.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"
#include "ui/Forms.h"

namespace vz {

namespace {

// A new font at the screen's resolution, brought to the page scale.
std::unique_ptr<TFont> NewPageFont() {
  // The screen's pixels per inch go in before ConvertToPageScale, so the conversion works from a
  // font that already has that resolution. Both the columns and the component's default font start
  // from this helper.
  auto F = std::make_unique<TFont>();
  F->SetPixelsPerInch(Screen()->PixelsPerInch());
  ConvertToPageScale(F.get());
  return F;
}

// A null component counts as not loading, so a column whose collection is not a TvzTackColumns is
// treated as new.
bool Loading(const TComponent* C) { return C && (C->ComponentState() & csLoading); }

// Stored picture data: the graphic's class name as a length-prefixed ASCII
// word, then the graphic in its own file format.
constexpr char kBitmapClass[] = "TBitmap";
// Both names are part of the stored form. The reader compares them byte for byte, so changing one
// makes pictures stored under the old name unreadable.
constexpr char kMetafileClass[] = "TMetafile";

// The graphic's bytes as SaveToStream writes them, and its class name.
QByteArray GraphicBytes(const TGraphic* G, QByteArray& ClassName) {
  // G must not be null, since the last branch asks it for its class name. The casts also match
  // derived classes, so a descendant of TBitmap is stored, and later read back, as a plain
  // TBitmap.
  if (dynamic_cast<const TBitmap*>(G)) ClassName = kBitmapClass;
  else if (dynamic_cast<const TMetafile*>(G)) ClassName = kMetafileClass;
  else throw EWriteError(QStringLiteral("Cannot store a picture of class %1").arg(G->ClassName()));
  TMemoryStream Bytes;
  try {
    G->SaveToStream(Bytes);
  } catch (const EInvalidGraphic& E) {
    // Turned into a write error so that code saving the form meets a streaming failure, with the
    // graphic's own message kept inside it.
    throw EWriteError(QStringLiteral("Cannot store the picture: %1").arg(E.Message()));
  }
  return Bytes.Bytes();
}

}  // namespace

// ---- Stored pictures --------------------------------------------------------------

void TStoredPicture::DefineProperties(TFiler* Filer) {
  TPicture::DefineProperties(Filer);
  // The last argument decides whether Data is written: a picture with no graphic, or an empty one,
  // stores nothing, so the writer can pass Graphic() on without a null check of its own.
  Filer->DefineBinaryProperty(
      QStringLiteral("Data"),
      [this](TStream* S) {
        // For a bitmap the first byte is 7, the word "TBitmap" fills bytes 1 to 7 and the
        // graphic's own data starts at byte 8.
        const QByteArray All = S->ReadAll();
        // The cast to uint8_t keeps a length byte above 127 from turning negative where char is
        // signed. Empty data gives N = 0 and fails the next check, as 0 < 1. A length byte of 200
        // in a block of 10 bytes fails too, as 10 < 201.
        const int N = All.isEmpty() ? 0 : uint8_t(All[0]);
        if (All.size() < 1 + N) throw EReadError(QStringLiteral("Invalid picture data"));
        const QByteArray Class = All.mid(1, N);
        const QByteArray Body = All.mid(1 + N);
        std::unique_ptr<TGraphic> G;
        // Any other class name, the empty one included, leaves G null and ends in the read error
        // below.
        if (Class == kBitmapClass) G = std::make_unique<TBitmap>();
        else if (Class == kMetafileClass) G = std::make_unique<TMetafile>();
        if (G) {
          TMemoryStream Bytes(Body);
          try {
            G->LoadFromStream(Bytes);
          } catch (const EInvalidGraphic&) {
            throw EReadError(QStringLiteral("Invalid picture data"));
          }
          // Reached after the whole body has loaded, so damaged data throws before the current
          // picture is touched. G still owns its graphic and frees it when the reader returns, so
          // SetGraphic must not keep this pointer.
          SetGraphic(G.get());
        } else {
          throw EReadError(QStringLiteral("Invalid picture data"));
        }
      },
      [this](TStream* S) {
        QByteArray Class;
        // Converted before the first write, so a graphic that cannot be stored throws while the
        // stream is still untouched.
        const QByteArray Body = GraphicBytes(Graphic(), Class);
        // The length must fit in one byte; the two possible names take 7 and 9.
        const char N = char(Class.size());
        S->WriteBuffer(&N, 1);
        S->WriteBytes(Class);
        S->WriteBytes(Body);
      },
      Graphic() && !Graphic()->Empty());
}

// ---- TvzTackColumn ----------------------------------------------------------------

TvzTackColumn::TvzTackColumn(TCollection* Collection)
    : TCollectionItem(Collection),
      FFont(NewPageFont()),
      FRectLine(std::make_unique<TPen>()),
      FImagePict(std::make_unique<TStoredPicture>()) {
  FDrawMethod = QStringLiteral("TextOutLT");
  FText = QStringLiteral("%");
  // The back pointer comes from the collection and is not owned. DisplayName checks it for null
  // before use.
  if (auto* Cols = dynamic_cast<TvzTackColumns*>(Collection)) FvzTackPrev = Cols->vzTackPrev();
  // A field read from a stored form keeps its stored pen; a new one has none.
  if (!Loading(FvzTackPrev)) {
    // Publish gives RectLine no defaults of its own, so a stored form may omit values equal to a
    // plain pen's. Setting clNone and psClear during loading would let those omitted values come
    // back as an invisible pen.
    FRectLine->SetColor(clNone);
    FRectLine->SetStyle(psClear);
  }
}

TvzTackColumn::~TvzTackColumn() = default;

void TvzTackColumn::SetFont(const TFont* V) {
  // The values go into the existing font instead of replacing it, because Publish hands out the
  // raw pointer to this object. Null and the column's own font are ignored. SetRectLine and
  // SetImagePict keep the same rule.
  if (V && V != FFont.get()) FFont->Assign(V);
}

void TvzTackColumn::SetRectLine(const TPen* V) {
  if (V && V != FRectLine.get()) FRectLine->Assign(V);
}

void TvzTackColumn::SetImagePict(const TPicture* V) {
  if (V && V != FImagePict.get()) FImagePict->Assign(V);
}

void TvzTackColumn::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TvzTackColumn*>(Source);
  if (!S) {
    // A source of another class is left to the base class to handle or refuse.
    TCollectionItem::Assign(Source);
    return;
  }
  if (S == this) return;
  // FvzTackPrev is left out on purpose of the copy: the target stays with the component of its own
  // collection. FFieldType is copied although Publish does not store it. A new field has to be
  // added to this list, or copied columns lose it.
  FDrawMethod = S->FDrawMethod;
  FFieldName = S->FFieldName;
  FFieldType = S->FFieldType;
  FFont->Assign(S->FFont.get());
  FRectLine->Assign(S->FRectLine.get());
  FRectLineR = S->FRectLineR;
  FRectColor = S->FRectColor;
  FX1 = S->FX1;
  FX2 = S->FX2;
  FY1 = S->FY1;
  FY2 = S->FY2;
  FText = S->FText;
  FRectFitCnt = S->FRectFitCnt;
  FZipFrame = S->FZipFrame;
  FImageFile = S->FImageFile;
  FImagePict->Assign(S->FImagePict.get());
  FPrintOut = S->FPrintOut;
  FSpaceX1 = S->FSpaceX1;
  FSpaceX2 = S->FSpaceX2;
  FSpaceY1 = S->FSpaceY1;
  FSpaceY2 = S->FSpaceY2;
  FZipFieldName = S->FZipFieldName;
}

QString TvzTackColumn::DisplayName() const {
  // With a dataset named Customers that has a field Zip, the column shows as "Customers.Zip". If
  // the dataset lacks that field, or none is set, it shows as "Zip"; with no field name the base
  // class supplies the text.
  QString Name = FFieldName;
  if (!Name.isEmpty() && FvzTackPrev && FvzTackPrev->DataSet()) {
    TDataSet* D = FvzTackPrev->DataSet();
    for (int I = 0; I < D->FieldCount(); ++I)
      if (D->Fields(I)->FieldName() == Name) {
        Name = D->Name() + u'.' + Name;
        break;
      }
  }
  return Name.isEmpty() ? TCollectionItem::DisplayName() : Name;
}

void TvzTackColumn::Publish(TPropertyList& P) {
  TCollectionItem::Publish(P);
  // DrawMethod and Text start non-empty in the constructor, so they are written whatever they
  // hold. Otherwise an emptied Text, if left out of the form, would come back as "%".
  P.String(
       QStringLiteral("DrawMethod"), [this] { return FDrawMethod; },
       [this](const QString& V) { FDrawMethod = V; })
      .WriteAlways();
  P.String(
      QStringLiteral("FieldName"), [this] { return FFieldName; },
      [this](const QString& V) { FFieldName = V; });
  P.Object(QStringLiteral("Font"), FFont.get());
  P.Integer(
       QStringLiteral("X1"), [this] { return FX1; }, [this](int V) { FX1 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("X2"), [this] { return FX2; }, [this](int V) { FX2 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("Y1"), [this] { return FY1; }, [this](int V) { FY1 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("Y2"), [this] { return FY2; }, [this](int V) { FY2 = V; })
      .Default(0);
  P.String(
       QStringLiteral("Text"), [this] { return FText; }, [this](const QString& V) { FText = V; })
      .WriteAlways();
  P.Object(QStringLiteral("RectLine"), FRectLine.get());
  P.Color(
       QStringLiteral("RectColor"), [this] { return FRectColor; },
       [this](int32_t V) { FRectColor = V; })
      .Default(int(clNone));
  P.Integer(
       QStringLiteral("RectLineR"), [this] { return FRectLineR; },
       [this](int V) { FRectLineR = V; })
      .Default(0);
  P.Boolean(
       QStringLiteral("ZipFrame"), [this] { return FZipFrame; }, [this](bool V) { FZipFrame = V; })
      .Default(false);
  P.String(
      QStringLiteral("ImageFile"), [this] { return FImageFile; },
      [this](const QString& V) { FImageFile = V; });
  P.Object(QStringLiteral("ImagePict"), FImagePict.get());
  P.Integer(
       QStringLiteral("RectFitCnt"), [this] { return FRectFitCnt; },
       [this](int V) { FRectFitCnt = V; })
      .Default(0);
  // A default here must equal the value a new column starts with, since a property missing from
  // the form keeps that value.
  P.Boolean(
       QStringLiteral("PrintOut"), [this] { return FPrintOut; }, [this](bool V) { FPrintOut = V; })
      .Default(true);
  P.Integer(
       QStringLiteral("SpaceX1"), [this] { return FSpaceX1; }, [this](int V) { FSpaceX1 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("SpaceX2"), [this] { return FSpaceX2; }, [this](int V) { FSpaceX2 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("SpaceY1"), [this] { return FSpaceY1; }, [this](int V) { FSpaceY1 = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("SpaceY2"), [this] { return FSpaceY2; }, [this](int V) { FSpaceY2 = V; })
      .Default(0);
  P.String(
      QStringLiteral("ZipFieldName"), [this] { return FZipFieldName; },
      [this](const QString& V) { FZipFieldName = V; });
}

// ---- TvzTackColumns ---------------------------------------------------------------

TvzTackColumns::TvzTackColumns(TvzTackPrev* vzTackPrev)
    : TCollectionOf<TvzTackColumn>(vzTackPrev), FvzTackPrev(vzTackPrev) {}

// Clearing here destroys the columns while this object is still a TvzTackColumns. In the base
// destructor, virtual calls such as GetOwner would no longer reach this class.
TvzTackColumns::~TvzTackColumns() { Clear(); }

TPersistent* TvzTackColumns::GetOwner() const { return FvzTackPrev; }

// ---- TvzTackPrev ------------------------------------------------------------------

TvzTackPrev::TvzTackPrev(TComponent* AOwner) : TCustomvzPrev(AOwner) {
  FAboutVCL = QStringLiteral("Version 9.00");
  FColumns = std::make_unique<TvzTackColumns>(this);
  // Set before the SetLabelColCnt and SetLabelRowCnt calls below, because those setters ignore
  // their value while the grid is locked.
  FSealType = stSeal;
  FLabelFrameLine = std::make_unique<TPen>();
  FLabelColor = clWhite;
  FStartRow = 1;
  FStartCol = 1;
  // The sizes, spaces and counts set here are repeated as defaults in Publish. Change both
  // together, or forms that omit a default value will load with a different one.
  FLabelHeight = 423;
  FLabelWidth = 838;
  FLabelSpaceH = 38;
  FLabelSpaceV = 0;
  FLabelCount = 0;
  SetLeftMargin(kLeftMargin);
  SetRightMargin(kRightMargin);
  SetTopMargin(kTopMargin);
  SetBottomMargin(kBottomMargin);
  SetLabelColCnt(2);
  SetLabelRowCnt(6);
  FDrawBeforeSeal = false;
  FLabelFrameLine->SetColor(kLabelFrameColor);
  FDefaultFont = NewPageFont();
}

TvzTackPrev::~TvzTackPrev() {
  // The columns go first because each may point back to this component, which is still whole at
  // this point.
  FColumns.reset();
  FLabelFrameLine.reset();
  FDefaultFont.reset();
}

void TvzTackPrev::Loaded() { TCustomvzPrev::Loaded(); }

void TvzTackPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomvzPrev::Notification(AComponent, Operation);
  // The dataset is not owned. When it is removed elsewhere the pointer is dropped here, so that
  // DisplayName and later drawing do not follow a dead object.
  if (Operation == opRemove && AComponent && AComponent == FDataSet) FDataSet = nullptr;
}

void TvzTackPrev::SetDataSet(TDataSet* Value) {
  if (FDataSet == Value) return;
  // The old dataset is released before the new one is registered, so this component asks for
  // notice from the current dataset alone. Setting null simply detaches.
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = Value;
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TvzTackPrev::SetColumns(const TvzTackColumns* Value) {
  if (Value && Value != FColumns.get()) FColumns->Assign(Value);
}

void TvzTackPrev::SetSealType(TSealType Value) {
  if (Value == FSealType) return;
  // Going back to stSeal stops at the next line and does not restore the earlier grid: the
  // single-label values stay until they are set again.
  FSealType = Value;
  if (FSealType != stNoCut) return;
  // One label covering the whole paper.
  FLabelColCnt = 1;
  // The fields are written directly because FSealType is already stNoCut, and the setters would
  // drop the values on a locked grid.
  FLabelRowCnt = 1;
  FLabelSpaceH = 0;
  FLabelSpaceV = 0;
  FStartCol = 1;
  FStartRow = 1;
  FLabelFrameR = 0;
  // Taken from the paper as it is at this call, so the paper size has to be set first: postcards
  // call DesignedPaperSize(1000, 1480) and then choose stNoCut.
  FLabelWidth = PaperWidth();
  FLabelHeight = PaperHeight();
}

void TvzTackPrev::SetLabelHeight(int V) {
  // A refused value is dropped without an error and the old one stays. Sizes and counts must be at
  // least 1, while the two spaces also accept 0, for labels that touch.
  if (!GridLocked() && V > 0) FLabelHeight = V;
}
void TvzTackPrev::SetLabelWidth(int V) {
  if (!GridLocked() && V > 0) FLabelWidth = V;
}
void TvzTackPrev::SetLabelRowCnt(int V) {
  if (!GridLocked() && V > 0) FLabelRowCnt = V;
}
void TvzTackPrev::SetLabelColCnt(int V) {
  if (!GridLocked() && V > 0) FLabelColCnt = V;
}
void TvzTackPrev::SetLabelSpaceH(int V) {
  if (!GridLocked() && V >= 0) FLabelSpaceH = V;
}
void TvzTackPrev::SetLabelSpaceV(int V) {
  if (!GridLocked() && V >= 0) FLabelSpaceV = V;
}

void TvzTackPrev::SetLabelFrameLine(const TPen* V) {
  if (V && V != FLabelFrameLine.get()) FLabelFrameLine->Assign(V);
}

namespace {

// These words are what the form stores, so each must stay paired with its enum value.
constexpr TEnumIdent SealTypeIdents[] = {{stSeal, "stSeal"}, {stNoCut, "stNoCut"}};

}  // namespace

void TvzTackPrev::Publish(TPropertyList& P) {
  // The base class and PublishSettings come first because the margin lines below look up existing
  // entries by name to change their defaults.
  TCustomvzPrev::Publish(P);
  PublishSettings(P, true, false);
  // Stored against this class's own margins, so that 0 is stored too.
  P.Entry(QStringLiteral("LeftMargin")).Default(kLeftMargin);
  P.Entry(QStringLiteral("RightMargin")).Default(kRightMargin);
  P.Entry(QStringLiteral("TopMargin")).Default(kTopMargin);
  P.Entry(QStringLiteral("BottomMargin")).Default(kBottomMargin);
  // Reading goes through SetDataSet so that the free notification is registered. A component that
  // is not a TDataSet casts to null and leaves the labels without a dataset.
  P.Component(
      QStringLiteral("DataSet"), [this]() -> TComponent* { return FDataSet; },
      [this](TComponent* C) { SetDataSet(dynamic_cast<TDataSet*>(C)); });
  P.Object(QStringLiteral("Columns"), FColumns.get());
  // The grid after the seal type, so that a stored stNoCut locks the grid
  // against the stored sizes that follow it.
  P.Enum(
       QStringLiteral("SealType"), SealTypeIdents, [this] { return int(FSealType); },
       [this](int V) { SetSealType(TSealType(V)); })
      .Default(int(stSeal));
  P.Integer(
       QStringLiteral("LabelHeight"), [this] { return FLabelHeight; },
       [this](int V) { SetLabelHeight(V); })
      .Default(423);
  P.Integer(
       QStringLiteral("LabelWidth"), [this] { return FLabelWidth; },
       [this](int V) { SetLabelWidth(V); })
      .Default(838);
  // Under stNoCut the count is 1, which differs from the default 6 and so is stored; on loading,
  // SetLabelRowCnt ignores it because the seal type was read before.
  P.Integer(
       QStringLiteral("LabelRowCnt"), [this] { return FLabelRowCnt; },
       [this](int V) { SetLabelRowCnt(V); })
      .Default(6);
  P.Integer(
       QStringLiteral("LabelColCnt"), [this] { return FLabelColCnt; },
       [this](int V) { SetLabelColCnt(V); })
      .Default(2);
  P.Integer(
       QStringLiteral("LabelSpaceH"), [this] { return FLabelSpaceH; },
       [this](int V) { SetLabelSpaceH(V); })
      .Default(38);
  P.Integer(
       QStringLiteral("LabelSpaceV"), [this] { return FLabelSpaceV; },
       [this](int V) { SetLabelSpaceV(V); })
      .Default(0);
  P.Color(
       QStringLiteral("LabelColor"), [this] { return FLabelColor; },
       [this](int32_t V) { FLabelColor = V; })
      .Default(int(clWhite));
  // The pen publishes itself first, then its Color default is replaced by the colour the
  // constructor sets. With the pen's own default, a frame of that colour would be omitted and read
  // back as kLabelFrameColor.
  P.Object(QStringLiteral("LabelFrameLine"), FLabelFrameLine.get(), [this](TPropertyList& L) {
    FLabelFrameLine->Publish(L);
    L.Entry(QStringLiteral("Color")).Default(int(kLabelFrameColor));
  });
  P.Integer(
       QStringLiteral("LabelFrameR"), [this] { return FLabelFrameR; },
       [this](int V) { FLabelFrameR = V; })
      .Default(0);
  P.Integer(
       QStringLiteral("StartRow"), [this] { return FStartRow; }, [this](int V) { FStartRow = V; })
      .Default(1);
  P.Integer(
       QStringLiteral("StartCol"), [this] { return FStartCol; }, [this](int V) { FStartCol = V; })
      .Default(1);
  // Stored as the names of the form's handler methods; OnBeforeView,
  // OnReportStart and OnReportEnd are not published by the labels.
  PublishWindowEvents(P);
  PublishEvent(P, QStringLiteral("OnNoPrintDraw"), this, OnNoPrintDraw);
  PublishEvent(P, QStringLiteral("OnPrinterSetupDialog"), this, OnPrinterSetupDialog);
  PublishEvent(P, QStringLiteral("OnPrintButtonClick"), this, OnPrintButtonClick);
  PublishEvent(P, QStringLiteral("OnFooter"), this, OnFooter);
  PublishEvent(P, QStringLiteral("OnHeader"), this, OnHeader);
  PublishEvent(P, QStringLiteral("OnBeforeDataDraw"), this, OnBeforeDataDraw);
  PublishEvent(P, QStringLiteral("OnBeforeLabelDraw"), this, OnBeforeLabelDraw);
  PublishEvent(P, QStringLiteral("OnAfterLabelDraw"), this, OnAfterLabelDraw);
  PublishEvent(P, QStringLiteral("OnBeforePageDraw"), this, OnBeforePageDraw);
  PublishEvent(P, QStringLiteral("OnAfterPageDraw"), this, OnAfterPageDraw);
}

// Runs during static initialisation, so that streaming can create the component from its class
// name. The comma expression only supplies a value for the constant; the registration is the
// point.
static const bool TvzTackPrevRegistered =
    (RegisterClass<TvzTackPrev>(QStringLiteral("TvzTackPrev")), true);

}  // namespace vz
