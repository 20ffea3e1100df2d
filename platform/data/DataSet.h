#pragma once
// Datasets and their fields: a read-only, bidirectional cursor over the rows
// of a result, with the framework's end-of-data rules, bookmarks, counted
// control disabling, and typed fields with display texts.
//
// Cursor rules:
//  - Open positions on the first record: Bof is true, Eof is true only when
//    there are no records.
//  - Next on the last record sets Eof and stays there; Prior on the first sets
//    Bof and stays there. Next while Eof and Prior while Bof do nothing.
//  - MoveBy(n) clears both flags, moves up to n records (negative n moves
//    back) and returns the signed number actually moved; Eof (or Bof) is set
//    only when the move was cut short by the end (or the beginning).
//
// Rows are read as a stream and only a small window of recent rows is held,
// so walking a large result costs constant memory. Moving back before the
// window runs the statement again and steps forward to the row.

#include "core/Component.h"
#include "data/Format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace vz {

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftFixedChar,
  ftWideString,
  ftLargeint
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The name of a field type as the framework spells it ("String", "Float", ...).
QString FieldTypeName(TFieldType Type);

class TDataSet;
class TField;

// A saved cursor position. Empty for a closed or empty dataset; going back to
// an empty bookmark does nothing. A bookmark is a plain value: FreeBookmark
// only empties it.
class TBookmark {
public:
  TBookmark() = default;
  bool IsEmpty() const { return FRecNo < 0; }
  explicit operator bool() const { return !IsEmpty(); }
  friend bool operator==(const TBookmark& a, const TBookmark& b) {
    return a.FOwnerId == b.FOwnerId && a.FRecNo == b.FRecNo;
  }

private:
  friend class TDataSet;
  uint64_t FOwnerId = 0;  // serial number of the dataset that made it
  int64_t FRecNo = -1;    // 0-based row of the result
};

// What data-aware controls see of a dataset. While the dataset's controls are
// disabled no notice reaches a link; EnableControls sends one DataSetChanged
// (after ActiveChanged, when the active state changed meanwhile).
class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  bool Active() const;

protected:
  virtual void ActiveChanged() {}
  virtual void DataSetScrolled(int Distance) { (void)Distance; }
  virtual void DataSetChanged() {}

private:
  friend class TDataSet;
  TDataSet* FDataSet = nullptr;
};

// Description of one result column, as the row source reports it.
struct TColumnInfo {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;       // characters of a string column (0: unbounded), decimals of a BCD column
  int Precision = 0;  // digits of a BCD column
  bool Required = false;
};

using TRow = std::vector<QVariant>;  // one value per column; a null QVariant is SQL NULL

// A stream of rows: what a dataset reads from.
class TRowSource {
public:
  virtual ~TRowSource() = default;
  virtual std::vector<TColumnInfo> Columns() const = 0;
  // The next row of the stream into Row; false at the end.
  virtual bool Fetch(TRow& Row) = 0;
  // Back before the first row (runs the statement again).
  virtual void Restart() = 0;
};

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;

// ---- fields ----------------------------------------------------------------

class TField : public TComponent {
public:
  ~TField() override;
  QString ClassName() const override { return QStringLiteral("TField"); }

  // A field declared by the application joins DataSet's fields (persistent
  // field); changing it while the dataset is open raises EDatabaseError.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);

  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& Value);
  QString FullName() const { return FFieldName; }
  // The caption: the stored label, else the field name.
  QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const QString& Value) { FDisplayLabel = Value; }
  QString DisplayName() const { return DisplayLabel(); }
  // Width in characters; the kind's default until set.
  int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultWidth(); }
  void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int Value);
  // 1-based column of the result while the dataset is open, else 0.
  int FieldNo() const { return FFieldNo; }
  // True for the number kinds (TNumericField and its descendants).
  virtual bool IsNumeric() const { return false; }
  // Position among the dataset's fields, or -1.
  int Index() const;
  bool IsPersistent() const { return FPersistent; }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // Stored settings, kept as the application declared them.
  QString Origin() const { return FOrigin; }
  void SetOrigin(const QString& Value) { FOrigin = Value; }
  QString CustomConstraint() const { return FCustomConstraint; }
  void SetCustomConstraint(const QString& Value) { FCustomConstraint = Value; }
  QString ConstraintErrorMessage() const { return FConstraintErrorMessage; }
  void SetConstraintErrorMessage(const QString& Value) { FConstraintErrorMessage = Value; }
  QString DefaultExpression() const { return FDefaultExpression; }
  void SetDefaultExpression(const QString& Value) { FDefaultExpression = Value; }

  // Current record's value. No current record (closed or empty dataset) reads as null.
  bool IsNull() const;
  // The value in the kind's own type (qint64, double, QString, QDate, ...), or
  // a null QVariant; a stored value that does not convert raises EConvertError.
  QVariant Value() const;
  // Conversions; a null gives "", 0, false or an invalid date/time.
  virtual QString AsString() const;
  virtual int AsInteger() const;
  virtual qint64 AsLargeInt() const;
  virtual double AsFloat() const;
  Currency AsCurrency() const { return Currency::FromDouble(AsFloat()); }
  virtual QDateTime AsDateTime() const;
  virtual bool AsBoolean() const;
  // The value as a double for computing: a null or non-numeric value raises EConvertError.
  double ValueAsDouble() const;

  // The text shown for the value (display format applied); OnGetText may replace it.
  QString DisplayText() const;
  // The text for editing (edit format applied).
  QString Text() const;
  TFieldGetTextEvent OnGetText;

  // Stored settings of a persistent field; a field read from a stored form
  // inside its dataset's record joins that dataset.
  void Publish(TPropertyList& Properties) override;
  void SetParentComponent(TComponent* Value) override;

protected:
  TField(TComponent* AOwner, TFieldType DataType, TAlignment DefaultAlignment);
  virtual QString GetText(bool ForDisplay) const;
  virtual int DefaultWidth() const { return 10; }
  // Converts a stored value to the kind's type; raises EConvertError.
  virtual QVariant Convert(const QVariant& Raw) const;
  void SetDataType(TFieldType Value) { FDataType = Value; }
  QString ErrorPrefix() const;

private:
  friend class TDataSet;
  TDataSet* FDataSet = nullptr;
  QString FFieldName;
  QString FDisplayLabel;
  QString FOrigin, FCustomConstraint, FConstraintErrorMessage, FDefaultExpression;
  TFieldType FDataType;
  TAlignment FAlignment;
  TAlignment FDefaultAlignment;
  int FDisplayWidth = 0;
  int FSize = 0;
  int FFieldNo = 0;
  bool FVisible = true, FReadOnly = false, FRequired = false;
  bool FPersistent = false;
};

class TStringField : public TField {
public:
  explicit TStringField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TStringField"); }
  void Publish(TPropertyList& Properties) override;
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool Value) { FFixedChar = Value; }
  double AsFloat() const override;
  int AsInteger() const override;
  qint64 AsLargeInt() const override;
  bool AsBoolean() const override;

protected:
  int DefaultWidth() const override { return Size() > 0 ? Size() : 20; }
  QVariant Convert(const QVariant& Raw) const override;

private:
  bool FFixedChar = false;
};

// Numbers: right-aligned by default; DisplayFormat and EditFormat are
// FormatFloat patterns (empty: the kind's plain text).
class TNumericField : public TField {
public:
  QString ClassName() const override { return QStringLiteral("TNumericField"); }
  void Publish(TPropertyList& Properties) override;
  bool IsNumeric() const override { return true; }
  QString DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& Value) { FDisplayFormat = Value; }
  QString EditFormat() const { return FEditFormat; }
  void SetEditFormat(const QString& Value) { FEditFormat = Value; }

protected:
  TNumericField(TComponent* AOwner, TFieldType DataType);

private:
  QString FDisplayFormat, FEditFormat;
};

class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TIntegerField"); }
  void Publish(TPropertyList& Properties) override;
  // Stored limits (0 and 0: none).
  qint64 MinValue() const { return FMinValue; }
  void SetMinValue(qint64 Value) { FMinValue = Value; }
  qint64 MaxValue() const { return FMaxValue; }
  void SetMaxValue(qint64 Value) { FMaxValue = Value; }
  QString AsString() const override;
  double AsFloat() const override;
  int AsInteger() const override;
  qint64 AsLargeInt() const override;

protected:
  TIntegerField(TComponent* AOwner, TFieldType DataType);
  QString GetText(bool ForDisplay) const override;
  int DefaultWidth() const override;
  QVariant Convert(const QVariant& Raw) const override;

private:
  qint64 FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint) {}
  QString ClassName() const override { return QStringLiteral("TSmallintField"); }
};
class TWordField : public TIntegerField {
public:
  explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord) {}
  QString ClassName() const override { return QStringLiteral("TWordField"); }
};
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc) {}
  QString ClassName() const override { return QStringLiteral("TAutoIncField"); }
};
class TLargeintField : public TIntegerField {
public:
  explicit TLargeintField(TComponent* AOwner) : TIntegerField(AOwner, ftLargeint) {}
  QString ClassName() const override { return QStringLiteral("TLargeintField"); }
};

class TFloatField : public TNumericField {
public:
  explicit TFloatField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TFloatField"); }
  void Publish(TPropertyList& Properties) override;
  // Shown in the currency format when no DisplayFormat is set.
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  // Stored limits (0 and 0: none).
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }
  QString AsString() const override;
  double AsFloat() const override;
  int AsInteger() const override;
  qint64 AsLargeInt() const override;

protected:
  TFloatField(TComponent* AOwner, TFieldType DataType);
  QString GetText(bool ForDisplay) const override;
  QVariant Convert(const QVariant& Raw) const override;

private:
  bool FCurrency = false;
  int FPrecision = 15;
  double FMinValue = 0, FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TCurrencyField"); }
};

// Fixed-point decimals; Size is the number of decimals.
class TBCDField : public TFloatField {
public:
  explicit TBCDField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TBCDField"); }
};

class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TBooleanField"); }
  void Publish(TPropertyList& Properties) override;
  // "TrueText;FalseText"
  QString DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const QString& Value) { FDisplayValues = Value; }
  bool AsBoolean() const override;
  int AsInteger() const override { return AsBoolean() ? 1 : 0; }
  QString AsString() const override { return GetText(false); }

protected:
  QString GetText(bool ForDisplay) const override;
  int DefaultWidth() const override { return 5; }
  QVariant Convert(const QVariant& Raw) const override;

private:
  QString FDisplayValues = QStringLiteral("True;False");
};

// Date and time; DisplayFormat is a FormatDateTime pattern (empty: the
// settings' short date, long time, or both).
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TDateTimeField"); }
  void Publish(TPropertyList& Properties) override;
  QString DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& Value) { FDisplayFormat = Value; }
  QDateTime AsDateTime() const override;
  double AsFloat() const override;  // days since 1899-12-30, time as the fraction
  QString AsString() const override { return GetText(false); }

protected:
  TDateTimeField(TComponent* AOwner, TFieldType DataType);
  QString GetText(bool ForDisplay) const override;
  int DefaultWidth() const override;
  QVariant Convert(const QVariant& Raw) const override;

private:
  QString FDisplayFormat;
};

class TDateField : public TDateTimeField {
public:
  explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
  QString ClassName() const override { return QStringLiteral("TDateField"); }
};
class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
  QString ClassName() const override { return QStringLiteral("TTimeField"); }
};

// Long text and binary data: AsString gives the contents, DisplayText the
// kind in parentheses, upper case when there is data ("(MEMO)", "(blob)").
class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}
  QString ClassName() const override { return QStringLiteral("TBlobField"); }

protected:
  TBlobField(TComponent* AOwner, TFieldType DataType);
  QString GetText(bool ForDisplay) const override;
  QVariant Convert(const QVariant& Raw) const override;
};
class TMemoField : public TBlobField {
public:
  explicit TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}
  QString ClassName() const override { return QStringLiteral("TMemoField"); }
};

// ---- datasets --------------------------------------------------------------

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;  // closes; persistent fields are detached, not freed
  QString ClassName() const override { return QStringLiteral("TDataSet"); }

  bool Active() const { return FActive; }
  // While the owner is loading, the state is remembered and applied by Loaded.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int Distance);
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const;
  // 1-based number of the current record; 0 when closed or empty.
  int RecNo() const { return FActive && FRowCount != 0 ? int(FRecNo + 1) : 0; }
  // Number of records; reads to the end of the result once (the position is kept).
  int RecordCount();

  TBookmark GetBookmark() const;
  // Raises EDatabaseError for a bookmark of another dataset or a record that
  // no longer exists; an empty bookmark does nothing.
  void GotoBookmark(const TBookmark& Bookmark);
  void FreeBookmark(TBookmark& Bookmark) { Bookmark = TBookmark(); }
  bool BookmarkValid(const TBookmark& Bookmark) const;

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // Names compare case-insensitively. FieldByName raises EDatabaseError
  // "<dataset>: Field '<name>' not found".
  TField* FieldByName(const QString& FieldName) const;
  TField* FindField(const QString& FieldName) const;
  int FieldCount() const { return int(FFields.size()); }
  TField* Fields(int Index) const;
  int FieldListCount() const { return FieldCount(); }
  TField* FieldList(int Index) const { return Fields(Index); }
  QStringList GetFieldNames() const;
  // The current value of the named field, as a variant (null for NULL).
  QVariant FieldValues(const QString& FieldName) const;
  // The current value of the named field as a double; a null raises EConvertError.
  double GetFieldValue(const QString& FieldName) const;

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeScroll, AfterScroll;

  void Loaded() override;
  // Stored: Active. The persistent fields that Root owns are stored inside
  // the dataset's record.
  void Publish(TPropertyList& Properties) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

  // The value in the current row of a 1-based result column (null when none).
  const QVariant& ColumnValue(int FieldNo) const;
  // Bytes held for buffered rows (window and current row), for measurements.
  qint64 BufferedBytes() const;

protected:
  // The rows to read; called by Open. Raises EDatabaseError when the data
  // cannot be reached.
  virtual std::unique_ptr<TRowSource> CreateRowSource() = 0;
  // Called after the row source is released.
  virtual void CloseRowSource() {}
  // The dataset's name for messages (its Name, else its class).
  QString DisplayNameForErrors() const;
  void CheckActive() const;
  void CheckInactive() const;
  // Closes without events; for destructors of derived datasets, which must
  // release their row source while their own members still exist.
  void CloseCursor() noexcept { DoClose(); }

private:
  friend class TField;
  friend class TDataLink;
  static constexpr int64_t WindowSize = 64;  // rows kept behind the stream's head

  void DoOpen();
  void DoClose() noexcept;
  void BindFields(const std::vector<TColumnInfo>& Columns);
  TField* CreateDefaultField(const TColumnInfo& Column);
  bool Reach(int64_t Index);  // makes row Index available; false past the end
  bool FetchOne();
  void Reset();
  void SetCurrent(int64_t Index);
  void Scrolled(int64_t OldRecNo);
  void NotifyLinks(int Kind, int Distance);
  void AddField(TField* Field);
  void RemoveField(TField* Field) noexcept;
  bool HasRow(int64_t Index) const {
    return Index >= 0 && Index < FFetched && Index >= FFetched - WindowSize;
  }
  const TRow* RowAt(int64_t Index) const { return &FWindow[size_t(Index % WindowSize)]; }

  uint64_t FSerial;
  bool FActive = false;
  bool FStreamedActive = false;
  bool FEof = true, FBof = true;
  std::unique_ptr<TRowSource> FSource;
  std::vector<TRow> FWindow;  // ring of the last WindowSize rows read
  int64_t FFetched = 0;       // rows read from the stream so far
  int64_t FRowCount = -1;     // known once the end was reached
  int64_t FRecNo = -1;        // current row, -1 when none
  const TRow* FCurrent = nullptr;
  TRow FScratch;
  std::vector<TField*> FFields;  // persistent fields (declared) or default fields
  std::vector<std::unique_ptr<TField>> FOwnedFields;  // the default fields, made at Open
  bool FDefaultFields = false;
  int FDisableCount = 0;
  bool FPendingChange = false, FPendingActive = false;
  std::vector<TDataLink*> FLinks;
};

}  // namespace vz
