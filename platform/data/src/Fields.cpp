// Fields: conversion of stored values and their texts.
#include "core/Exceptions.h"
#include "data/DataSet.h"
#include "Variants.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

namespace vz {

namespace {

// Numbers stored as text in a database use '.' whatever the locale.
const TFormatSettings& StorageSettings() {
  // The struct's default decimal separator is '.', and this copy is separate from
  // FormatSettings(), so a change of the application's settings does not alter how stored numbers
  // are parsed.
  static const TFormatSettings settings;
  return settings;
}

// Byte arrays are decoded as UTF-8; other types go through QVariant's own text conversion. The
// Convert overrides fall back on this text when the driver delivers no matching type.
QString RawText(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

// Day zero of the numeric form of a date: TDateTimeField::AsFloat counts days from here, and a
// time without a date is placed on this day.
const QDate kDateBase(1899, 12, 30);

}  // namespace

QString FieldTypeName(TFieldType Type) {
  // Indexed by the enum's integer value, so the entries have to stay in the order of TFieldType; a
  // new type needs its name at the same position.
  static const char* const names[] = {"Unknown",    "String",   "Smallint", "Integer",  "Word",
                                      "Boolean",    "Float",    "Currency", "BCD",      "Date",
                                      "Time",       "DateTime", "Bytes",    "VarBytes", "AutoInc",
                                      "Blob",       "Memo",     "Graphic",  "FmtMemo",  "FixedChar",
                                      "WideString", "Largeint"};
  const int i = int(Type);
  if (i < 0 || i >= int(sizeof names / sizeof names[0])) return QStringLiteral("Unknown");
  return QString::fromLatin1(names[i]);
}

// ---- TField ----------------------------------------------------------------

TField::TField(TComponent* AOwner, TFieldType DataType, TAlignment DefaultAlignment)
    : TComponent(AOwner),
      FDataType(DataType),
      FAlignment(DefaultAlignment),
      FDefaultAlignment(DefaultAlignment) {}

// The dataset keeps a list of pointers to its fields, so a field that goes away has to take itself
// out, or the list would hold a dangling pointer.
TField::~TField() {
  if (FDataSet) FDataSet->RemoveField(this);
}

QString TField::ErrorPrefix() const {
  return FDataSet ? FDataSet->DisplayNameForErrors() + QStringLiteral(": ") : QString();
}

// Moves the field from one dataset to another. Both the old and the new one have to be closed, and
// the test comes before any change, so a refused call leaves the field where it was. Setting the
// same dataset again is accepted even while it is open.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if ((FDataSet && FDataSet->Active()) || (Value && Value->Active()))
    throw EDatabaseError(
        QStringLiteral("%1Cannot perform this operation on an open dataset").arg(ErrorPrefix()));
  if (FDataSet) FDataSet->RemoveField(this);
  FDataSet = Value;
  // A field attached through this setter counts as persistent; detaching it with nullptr clears
  // the mark.
  FPersistent = Value != nullptr;
  // Column 0 means that no column is bound. IsNull then reports true, so a column number from the
  // former dataset cannot address a column of the new one.
  FFieldNo = 0;
  if (FDataSet) FDataSet->AddField(this);
}

void TField::SetFieldName(const QString& Value) {
  if (FDataSet && FDataSet->Active())
    throw EDatabaseError(
        QStringLiteral("%1Cannot perform this operation on an open dataset").arg(ErrorPrefix()));
  FFieldName = Value;
}

void TField::SetSize(int Value) {
  if (FDataSet && FDataSet->Active())
    throw EDatabaseError(
        QStringLiteral("%1Cannot perform this operation on an open dataset").arg(ErrorPrefix()));
  FSize = Value;
}

// The position is looked up in the dataset's list at each call rather than stored, so it follows a
// change of order. The result is -1 without a dataset or when the list does not hold the field.
int TField::Index() const {
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this) return i;
  return -1;
}

// A field without a dataset or without a bound column counts as null. The tests run left to right,
// so ColumnValue is asked only when there is a dataset and a non-zero column. The typed accessors
// make this test before they read a value.
bool TField::IsNull() const {
  return !FDataSet || FFieldNo == 0 || FDataSet->ColumnValue(FFieldNo).isNull();
}

// Null gives an invalid QVariant and does not reach Convert, so the overrides of Convert need no
// null case on this path.
QVariant TField::Value() const {
  if (IsNull()) return QVariant();
  return Convert(FDataSet->ColumnValue(FFieldNo));
}

QVariant TField::Convert(const QVariant& Raw) const { return Raw; }

QString TField::AsString() const { return IsNull() ? QString() : RawText(Value()); }

// Being noreturn, it lets the accessors below end without a return statement. For null they give
// the type's empty value; a non-null value raises unless a derived class overrides the accessor.
[[noreturn]] static void CannotAccess(const TField* F, const char* Type) {
  throw EConvertError(QStringLiteral("Cannot access field '%1' as type %2")
                          .arg(F->FieldName(), QLatin1String(Type)));
}

int TField::AsInteger() const {
  if (IsNull()) return 0;
  CannotAccess(this, "Integer");
}

qint64 TField::AsLargeInt() const {
  if (IsNull()) return 0;
  CannotAccess(this, "Largeint");
}

double TField::AsFloat() const {
  if (IsNull()) return 0.0;
  CannotAccess(this, "Float");
}

QDateTime TField::AsDateTime() const {
  if (IsNull()) return QDateTime();
  CannotAccess(this, "DateTime");
}

bool TField::AsBoolean() const {
  if (IsNull()) return false;
  CannotAccess(this, "Boolean");
}

// Unlike AsFloat, which gives 0 for null, this raises, so a null cannot pass for a zero. Text is
// parsed with '.' whatever the locale: "1.5" gives 1.5 even where the decimal separator is ',',
// while TStringField::AsFloat rejects it there.
double TField::ValueAsDouble() const {
  if (IsNull())
    throw EConvertError(QStringLiteral("Field '%1': could not convert a null value into a number")
                            .arg(FieldName()));
  switch (FDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo: try { return StrToFloat(AsString(), StorageSettings());
      } catch (const EConvertError&) {
        // StrToFloat names just the text in its message; the exception is replaced to add the
        // field's name.
        throw EConvertError(QStringLiteral("Field '%1': '%2' is not a valid floating point value")
                                .arg(FieldName(), AsString()));
      }
    case ftBoolean:
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftUnknown: CannotAccess(this, "Float");
    // Numbers and dates use their own AsFloat, which for dates is the day count from kDateBase.
    // Null has been dealt with above, so a 0 from here is a real value.
    default: return AsFloat();
  }
}

QString TField::GetText(bool) const { return IsNull() ? QString() : AsString(); }

// A handler in OnGetText replaces GetText completely: text starts empty, so a handler that sets
// nothing gives an empty result. The flag is true here for the display form and false in Text()
// for the editable one.
QString TField::DisplayText() const {
  QString text;
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  else text = GetText(true);
  return text;
}

QString TField::Text() const {
  QString text;
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
  else text = GetText(false);
  return text;
}

// ---- TStringField ----------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner, ftString, taLeftJustify) {
  SetSize(20);
}

// With FFixedChar set, trailing blanks are cut: "AB  " becomes "AB", and a value of blanks alone
// becomes an empty string, which is still not null. Leading blanks stay.
QVariant TStringField::Convert(const QVariant& Raw) const {
  QString s = RawText(Raw);
  if (FFixedChar) {
    int n = int(s.size());
    while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
    s.truncate(n);
  }
  return s;
}

// Parsed with the application's settings, so the result depends on the current decimal separator.
// An empty string that is not null raises EConvertError.
double TStringField::AsFloat() const {
  if (IsNull()) return 0.0;
  return StrToFloat(AsString(), FormatSettings());
}

// Blanks around the number are allowed, but the rest must be a whole decimal number that fits 64
// bits: " 42 " gives 42, while "42.0" and an empty string raise.
qint64 TStringField::AsLargeInt() const {
  if (IsNull()) return 0;
  bool ok = false;
  const qint64 v = AsString().trimmed().toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
  return v;
}

// The range is tested on the 64-bit value before the cast, which would otherwise drop the high
// bits. Null arrives here as 0.
int TStringField::AsInteger() const {
  const qint64 v = AsLargeInt();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
  return int(v);
}

// Case and surrounding blanks do not matter. The accepted words are the same as in
// TBooleanField::Convert, so the two lists should change together. Other text, the empty string
// included, raises.
bool TStringField::AsBoolean() const {
  if (IsNull()) return false;
  const QString s = AsString().trimmed().toLower();
  if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("yes") ||
      s == QLatin1String("y") || s == QLatin1String("1"))
    return true;
  if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("no") ||
      s == QLatin1String("n") || s == QLatin1String("0"))
    return false;
  throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(AsString()));
}

// ---- numbers ---------------------------------------------------------------

TNumericField::TNumericField(TComponent* AOwner, TFieldType DataType)
    : TField(AOwner, DataType, taRightJustify) {}

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger) {}
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType DataType)
    : TNumericField(AOwner, DataType) {}

int TIntegerField::DefaultWidth() const {
  switch (DataType()) {
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftLargeint: return 15;
    default: return 11;
  }
}

// Floating-point values are handled before the general numeric branch, because toLongLong there
// would turn 3.5 into a whole number without an error. Here 3.0 gives 3 and 3.5 raises.
QVariant TIntegerField::Convert(const QVariant& Raw) const {
  const int id = Raw.metaType().id();
  if (id == QMetaType::Double || id == QMetaType::Float) {
    const double d = Raw.toDouble();
    // The limit lies just below 2^63, about 9.22e18, so the cast to qint64 stays in range;
    // isfinite keeps out NaN and the infinities.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return qint64(d);
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(FloatToStr(d)));
  }
  if (data::IsNumberVariant(Raw)) return Raw.toLongLong();
  bool ok = false;
  const QString text = RawText(Raw);
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return v;
}

qint64 TIntegerField::AsLargeInt() const { return IsNull() ? 0 : Value().toLongLong(); }

int TIntegerField::AsInteger() const {
  const qint64 v = AsLargeInt();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(
        QStringLiteral("Field '%1': %2 is out of the Integer range").arg(FieldName()).arg(v));
  return int(v);
}

double TIntegerField::AsFloat() const { return double(AsLargeInt()); }

QString TIntegerField::AsString() const {
  return IsNull() ? QString() : QString::number(AsLargeInt());
}

// Without a format the integer is written directly with all its digits; with one it goes through
// FormatFloat, which works on 15 significant digits.
QString TIntegerField::GetText(bool ForDisplay) const {
  if (IsNull()) return QString();
  const QString fmt = ForDisplay ? DisplayFormat() : EditFormat();
  if (fmt.isEmpty()) return QString::number(AsLargeInt());
  return FormatFloat(fmt, double(AsLargeInt()));
}

TFloatField::TFloatField(TComponent* AOwner) : TFloatField(AOwner, ftFloat) {}
TFloatField::TFloatField(TComponent* AOwner, TFieldType DataType)
    : TNumericField(AOwner, DataType) {}

// Numeric variants are taken directly. Text is parsed with StorageSettings(), so "1.5" from a text
// column gives 1.5 under any locale.
QVariant TFloatField::Convert(const QVariant& Raw) const {
  if (data::IsNumberVariant(Raw)) return Raw.toDouble();
  const QString text = RawText(Raw);
  try {
    return StrToFloat(text, StorageSettings());
  } catch (const EConvertError&) {
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  }
}

double TFloatField::AsFloat() const { return IsNull() ? 0.0 : Value().toDouble(); }

qint64 TFloatField::AsLargeInt() const {
  const double v = std::nearbyint(AsFloat());
  // Written as a negated comparison so that NaN, for which the comparison is false, is refused as
  // well.
  if (!(std::fabs(v) < 9.2e18))
    throw EConvertError(QStringLiteral("Field '%1': %2 is out of the Largeint range")
                            .arg(FieldName(), FloatToStr(v)));
  return qint64(v);
}

int TFloatField::AsInteger() const {
  const double v = std::nearbyint(AsFloat());
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(QStringLiteral("Field '%1': %2 is out of the Integer range")
                            .arg(FieldName(), FloatToStr(v)));
  return int(v);
}

QString TFloatField::AsString() const { return IsNull() ? QString() : FloatToStr(AsFloat()); }

// An explicit format wins over the currency flag; with neither, the general format shows up to
// FPrecision significant digits.
QString TFloatField::GetText(bool ForDisplay) const {
  if (IsNull()) return QString();
  const double v = AsFloat();
  const QString fmt = ForDisplay ? DisplayFormat() : EditFormat();
  if (!fmt.isEmpty()) return FormatFloat(fmt, v);
  if (FCurrency) {
    const TFormatSettings& s = FormatSettings();
    // The display text carries the currency string and thousands separators; the edit text is a
    // plain number with the same count of decimals.
    return FloatToStrF(v, ForDisplay ? ffCurrency : ffFixed, FPrecision, s.CurrencyDecimals);
  }
  return FloatToStrF(v, ffGeneral, FPrecision, 0);
}

// The type and the currency flag are what differ from a plain TFloatField; values are still
// doubles, not the fixed-point Currency class.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner, ftCurrency) {
  SetCurrency(true);
}

TBCDField::TBCDField(TComponent* AOwner) : TFloatField(AOwner, ftBCD) { SetSize(4); }

// ---- TBooleanField ---------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner, ftBoolean, taLeftJustify) {}

// A bool passes unchanged, a number is true when it is not zero, so -1 is true as well, and the
// rest has to match one of the listed words.
QVariant TBooleanField::Convert(const QVariant& Raw) const {
  if (Raw.metaType().id() == QMetaType::Bool) return Raw.toBool();
  if (data::IsNumberVariant(Raw)) return Raw.toDouble() != 0.0;
  const QString s = RawText(Raw).trimmed().toLower();
  if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1") ||
      s == QLatin1String("yes") || s == QLatin1String("y"))
    return true;
  if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("0") ||
      s == QLatin1String("no") || s == QLatin1String("n"))
    return false;
  throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(RawText(Raw)));
}

bool TBooleanField::AsBoolean() const { return IsNull() ? false : Value().toBool(); }

// FDisplayValues holds both texts, split at the first ';': "Yes;No" gives Yes for true and No for
// false. Without a ';' the whole string stands for true, and false shows as empty text.
QString TBooleanField::GetText(bool) const {
  if (IsNull()) return QString();
  const int sep = int(FDisplayValues.indexOf(QLatin1Char(';')));
  const QString yes = sep < 0 ? FDisplayValues : FDisplayValues.left(sep);
  const QString no = sep < 0 ? QString() : FDisplayValues.mid(sep + 1);
  return AsBoolean() ? yes : no;
}

// ---- TDateTimeField --------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}
TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType DataType)
    : TField(AOwner, DataType, taLeftJustify) {}

int TDateTimeField::DefaultWidth() const { return DataType() == ftDateTime ? 18 : 10; }

// Collects the raw value as a date, a time or both, then shapes it to the field's type in the
// second switch. Text is told apart by its form: "2024/05/06" is taken as a date and "07:08:09" as
// a time.
QVariant TDateTimeField::Convert(const QVariant& Raw) const {
  QDateTime dt;
  QDate date;
  QTime time;
  switch (Raw.metaType().id()) {
    case QMetaType::QDate: date = Raw.toDate(); break;
    case QMetaType::QTime: time = Raw.toTime(); break;
    case QMetaType::QDateTime: dt = Raw.toDateTime(); break;
    default: {
      QString s = RawText(Raw).trimmed();
      // Index 10 is the place right after yyyy-mm-dd, so "2024-05-06 07:08:09" gets the 'T' that
      // stands between date and time in ISO 8601.
      if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
      if (s.size() <= 10 && s.count(QLatin1Char('-')) + s.count(QLatin1Char('/')) == 2) {
        date =
            QDate::fromString(QString(s).replace(QLatin1Char('/'), QLatin1Char('-')), Qt::ISODate);
      } else if (!s.contains(QLatin1Char('-')) && s.contains(QLatin1Char(':'))) {
        time = QTime::fromString(s, Qt::ISODateWithMs);
        if (!time.isValid()) time = QTime::fromString(s, Qt::ISODate);
      } else {
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
      }
      if (!date.isValid() && !time.isValid() && !dt.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(RawText(Raw)));
    }
  }
  // A missing half is filled in: a time alone gives kDateBase in a date field, a date alone gives
  // midnight in a time field, and a date-time field combines what it has with midnight or
  // kDateBase.
  switch (DataType()) {
    case ftDate: return dt.isValid() ? dt.date() : date.isValid() ? date : kDateBase;
    case ftTime: return dt.isValid() ? dt.time() : time.isValid() ? time : QTime(0, 0);
    default:
      if (dt.isValid()) return dt;
      if (date.isValid()) return QDateTime(date, QTime(0, 0));
      return QDateTime(kDateBase, time);
  }
}

// Convert yields a QDate for date fields and a QTime for time fields, so the missing half is added
// here in the same way.
QDateTime TDateTimeField::AsDateTime() const {
  if (IsNull()) return QDateTime();
  const QVariant v = Value();
  switch (v.metaType().id()) {
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(kDateBase, v.toTime());
    default: return v.toDateTime();
  }
}

// Whole days since kDateBase plus the elapsed fraction of the day's 86400000 milliseconds: noon on
// 1 January 1900 gives 2 + 0.5 = 2.5.
double TDateTimeField::AsFloat() const {
  if (IsNull()) return 0.0;
  const QDateTime dt = AsDateTime();
  return double(kDateBase.daysTo(dt.date())) +
         double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

// FDisplayFormat applies to the display text alone; the edit text takes the default pattern of the
// field's type. The "c" pattern leaves out the time at midnight.
QString TDateTimeField::GetText(bool ForDisplay) const {
  if (IsNull()) return QString();
  QString fmt = ForDisplay ? FDisplayFormat : QString();
  const TFormatSettings& s = FormatSettings();
  if (fmt.isEmpty()) {
    switch (DataType()) {
      case ftDate: fmt = s.ShortDateFormat; break;
      case ftTime: fmt = s.LongTimeFormat; break;
      default: fmt = QStringLiteral("c"); break;
    }
  }
  return FormatDateTime(fmt, AsDateTime(), s);
}

// ---- TBlobField ------------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner, TFieldType DataType)
    : TField(AOwner, DataType, taLeftJustify) {}

// Memo types hold text and the other blob types hold bytes, so a value that does not arrive as a
// byte array is encoded as UTF-8 for the latter.
QVariant TBlobField::Convert(const QVariant& Raw) const {
  if (DataType() == ftMemo || DataType() == ftFmtMemo) return RawText(Raw);
  if (Raw.metaType().id() == QMetaType::QByteArray) return Raw;
  return RawText(Raw).toUtf8();
}

// The display text is just a tag whose case tells whether there is content: "(memo)" for null,
// "(MEMO)" otherwise. The content itself comes with ForDisplay false.
QString TBlobField::GetText(bool ForDisplay) const {
  if (!ForDisplay) return AsString();
  const QString kind = FieldTypeName(DataType());
  return QLatin1Char('(') + (IsNull() ? kind.toLower() : kind.toUpper()) + QLatin1Char(')');
}

}  // namespace vz
