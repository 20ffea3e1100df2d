// The CSV dataset: a record tokenizer over a device, the check of a whole
// file, and the row source that streams the checked file.
#include "batch/CsvData.h"

#include "core/Exceptions.h"
#include "core/InputFile.h"

#include <QBuffer>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace vz {

namespace {

// Each device read asks for 1 MiB. Fill keeps only the unread bytes and adds one chunk, so the
// buffer stays small however long the file is.
constexpr qint64 kChunkBytes = 1 << 20;
// Counted on the raw bytes before decoding: a field of exactly 16777216 bytes passes, one byte
// more is a fault.
constexpr qsizetype kMaxFieldBytes = 16 * 1024 * 1024;
constexpr size_t kMaxFields = 4096;

// Splits a device's bytes into records of raw fields. Separators, quotes and
// line breaks are ASCII bytes, which neither UTF-8 nor code page 932 uses
// inside another character, so the split is made before decoding.
class TCsvTokenizer {
public:
  explicit TCsvTokenizer(QIODevice& Device) : FDevice(Device) {}

  // The byte-order mark, when there is one, is taken off first.
  bool SkipBom(const QString& Origin) {
    // Only the first two bytes matter here. When they are not a UTF-16 mark nothing is consumed,
    // and they are read as ordinary data.
    if (Peek() == 0xFF || Peek() == 0xFE) {
      Fill(4);
      const QByteArray Head = FBuffer.mid(FPos, 2);
      if (Head == QByteArray("\xFF\xFE", 2) || Head == QByteArray("\xFE\xFF", 2))
        throw EDatabaseError(
            QStringLiteral("%1: the file is UTF-16; save it as UTF-8 or CP932").arg(Origin));
    }
    if (Peek() != 0xEF) return false;
    Fill(3);
    if (FBuffer.mid(FPos, 3) != QByteArray("\xEF\xBB\xBF")) return false;
    FPos += 3;
    return true;
  }

  // The next record; false at the end. Blank lines are passed over.
  // A fault sets Fault and returns false.
  bool Next(std::vector<QByteArray>& Fields, QString& Fault) {
    // Both the end of the data and a fault return false, so callers must look at Fault to tell
    // them apart; at a plain end it is left untouched.
    for (;;) {
      Fields.clear();
      if (Peek() < 0) return false;
      // Noted before any field is read, so a record that spans several lines is reported by the
      // line it starts on.
      FRecordLine = FLine;
      bool Blank = true;
      for (;;) {
        QByteArray Field;
        int C = Peek();
        if (C == '"') {
          Blank = false;
          Get();
          for (;;) {
            C = Get();
            if (C < 0) {
              Fault = QStringLiteral("a quoted field is not closed");
              return false;
            }
            // A quote followed by another quote stands for one: "a""b" gives a"b. The second is
            // consumed here and the first is appended below; a quote followed by anything else
            // closes the field.
            if (C == '"') {
              if (Peek() != '"') break;
              Get();
            } else if (C == '\n') {
              // Only LF counts inside quotes, so a CRLF there adds one line, not two. The break
              // itself stays in the field.
              ++FLine;
            }
            Field.append(char(C));
            if (Field.size() > kMaxFieldBytes) {
              Fault = QStringLiteral("a field is longer than 16 MB");
              return false;
            }
          }
          C = Peek();
          if (C >= 0 && C != ',' && C != '\r' && C != '\n') {
            Fault = QStringLiteral("text after the closing quote of a field");
            return false;
          }
        } else {
          while (C >= 0 && C != ',' && C != '\r' && C != '\n') {
            Field.append(char(Get()));
            if (Field.size() > kMaxFieldBytes) {
              Fault = QStringLiteral("a field is longer than 16 MB");
              return false;
            }
            C = Peek();
          }
          // A quoted field has already cleared Blank, so a line holding just "" is a record with
          // one empty field, while an empty line is not a record.
          if (!Field.isEmpty()) Blank = false;
        }
        Fields.push_back(std::move(Field));
        if (Fields.size() > kMaxFields) {
          Fault = QStringLiteral("more than 4096 fields");
          return false;
        }
        C = Get();
        // A comma promises another field even when nothing follows it: "a," goes round once more
        // and yields "a" and an empty field.
        if (C == ',') {
          Blank = false;
          continue;
        }
        // CRLF is taken as one break; a CR on its own also ends the record.
        if (C == '\r' && Peek() == '\n') Get();
        if (C >= 0) ++FLine;
        break;
      }
      if (!(Blank && Fields.size() == 1)) return true;
    }
  }
  // The line (1-based) where the last record began.
  qint64 RecordLine() const { return FRecordLine; }

private:
  // Makes at least Need unread bytes available unless the device ends first. Consumed bytes are
  // dropped on each refill, which resets FPos to 0; after an empty read the device is not asked
  // again.
  void Fill(qsizetype Need) {
    while (FBuffer.size() - FPos < Need && !FAtEnd) {
      const QByteArray More = FDevice.read(kChunkBytes);
      if (More.isEmpty()) {
        FAtEnd = true;
        break;
      }
      FBuffer = FBuffer.mid(FPos) + More;
      FPos = 0;
    }
  }
  int Peek() {
    if (FPos >= FBuffer.size()) Fill(1);
    // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would be -1 and look like
    // the end.
    return FPos < FBuffer.size() ? uint8_t(FBuffer[FPos]) : -1;
  }
  int Get() {
    const int C = Peek();
    if (C >= 0) ++FPos;
    return C;
  }

  QIODevice& FDevice;
  QByteArray FBuffer;
  qsizetype FPos = 0;
  bool FAtEnd = false;
  qint64 FLine = 1, FRecordLine = 1;
};

// Turns one raw field into text, or returns false when its bytes do not fit the encoding. The
// UTF-8 bytes are tested first because fromUtf8 replaces bad sequences instead of failing; for
// code page 932 a replacement character in the result is the sign of failure.
bool Decode(const QByteArray& Raw, TTextEncoding Encoding, QString& Text) {
  if (Encoding == TTextEncoding::CP932) {
    Text = DecodeCp932(Raw);
    return !Text.contains(QChar(0xFFFD));
  }
  if (!IsValidUtf8(Raw)) return false;
  Text = QString::fromUtf8(Raw);
  return true;
}

// A number of a numeric column: a whole number or a decimal, optionally
// signed, in the C locale; spaces around it are ignored.
bool ParseNumber(const QString& Text, QVariant& Value, bool& Whole) {
  const QString T = Text.trimmed();
  bool Ok = false;
  // Integers are tried first so that they stay exact. "2.0" and "1e3" fail here and become
  // floating-point, as does a whole number too large for 64 bits. Empty text fails both
  // conversions, so an empty cell is not a number.
  const qlonglong I = T.toLongLong(&Ok);
  if (Ok) {
    Value = QVariant(qint64(I));
    Whole = true;
    return true;
  }
  const double D = QLocale::c().toDouble(T, &Ok);
  // The conversion accepts words such as "inf" and "nan"; they are refused here.
  if (!Ok || !std::isfinite(D)) return false;
  Value = QVariant(D);
  Whole = false;
  return true;
}

QString Where(const QString& Origin, qint64 Row, qint64 Line) {
  return QStringLiteral("%1: row %2 (line %3)").arg(Origin).arg(Row).arg(Line);
}

// One pass over the device in one encoding. Returns false when the encoding
// was guessed as UTF-8 and a record is not UTF-8 (the caller tries code page
// 932); every other fault raises.
bool CheckPass(QIODevice& Device, const QString& Origin, std::optional<TTextEncoding> Forced,
               const QStringList& Numeric, bool AsCp932, TCsvInfo& Info) {
  TCsvTokenizer Tok(Device);
  const bool Bom = Tok.SkipBom(Origin);
  const bool Guess = !Forced;
  // Clears what a failed UTF-8 pass left behind; otherwise the second pass would append to its
  // header and add to its row count.
  Info = TCsvInfo();
  // With a byte-order mark the encoding is UTF8BOM, not UTF8, so the tests that return false below
  // do not match and a bad byte raises at once instead of starting a code page 932 pass.
  Info.Encoding = Forced ? *Forced : (Bom ? TTextEncoding::UTF8BOM : TTextEncoding::UTF8);
  if (Guess && !Bom && AsCp932) Info.Encoding = TTextEncoding::CP932;
  auto Undecodable = [&](const QString& Place) {
    return EDatabaseError(
        QStringLiteral("%1: bytes that are not %2").arg(Place, CsvEncodingName(Info.Encoding)));
  };
  std::vector<QByteArray> Fields;
  QString Fault;
  if (!Tok.Next(Fields, Fault)) {
    if (!Fault.isEmpty())
      throw EDatabaseError(QStringLiteral("%1: the header (line %2): %3")
                               .arg(Origin)
                               .arg(Tok.RecordLine())
                               .arg(Fault));
    throw EDatabaseError(
        QStringLiteral("%1: the file is empty; the first line must name the columns").arg(Origin));
  }
  QSet<QString> Seen;
  for (size_t I = 0; I < Fields.size(); ++I) {
    QString Name;
    if (!Decode(Fields[I], Info.Encoding, Name)) {
      if (Guess && Info.Encoding == TTextEncoding::UTF8) return false;
      throw Undecodable(QStringLiteral("%1: the header").arg(Origin));
    }
    Name = Name.trimmed();
    if (Name.isEmpty())
      throw EDatabaseError(
          QStringLiteral("%1: the header names no column %2").arg(Origin).arg(I + 1));
    // Compared in lower case, so "Id" and "ID" count as the same column.
    if (Seen.contains(Name.toLower()))
      throw EDatabaseError(
          QStringLiteral("%1: the header names the column '%2' twice").arg(Origin, Name));
    Seen.insert(Name.toLower());
    Info.Header << Name;
  }
  std::vector<int> NumericIndex;
  for (int I = 0; I < Info.Header.size(); ++I)
    for (const QString& N : Numeric)
      if (N.compare(Info.Header[I], Qt::CaseInsensitive) == 0) NumericIndex.push_back(I);
  // Every column starts as whole and can only lose that, so a numeric column in a file without
  // rows ends up ftInteger.
  std::vector<bool> Whole(size_t(Info.Header.size()), true);
  while (Tok.Next(Fields, Fault)) {
    ++Info.Rows;
    if (Fields.size() != size_t(Info.Header.size()))
      throw EDatabaseError(QStringLiteral("%1: %2 fields where the header has %3")
                               .arg(Where(Origin, Info.Rows, Tok.RecordLine()))
                               .arg(Fields.size())
                               .arg(Info.Header.size()));
    for (size_t I = 0; I < Fields.size(); ++I) {
      QString Text;
      if (!Decode(Fields[I], Info.Encoding, Text)) {
        if (Guess && Info.Encoding == TTextEncoding::UTF8) return false;
        throw Undecodable(
            QStringLiteral("%1, column '%2'")
                .arg(Where(Origin, Info.Rows, Tok.RecordLine()), Info.Header[int(I)]));
      }
      // Text columns are skipped only after decoding, so the encoding is checked on every field.
      if (std::find(NumericIndex.begin(), NumericIndex.end(), int(I)) == NumericIndex.end())
        continue;
      QVariant V;
      bool IsWhole = false;
      if (!ParseNumber(Text, V, IsWhole))
        throw EDatabaseError(
            QStringLiteral("%1: column '%2' is summed but holds '%3', not a number")
                .arg(Where(Origin, Info.Rows, Tok.RecordLine()), Info.Header[int(I)],
                     Text.left(40)));
      // ftInteger values are later narrowed to int, so one value outside 32 bits, such as
      // 3000000000, makes the whole column ftFloat.
      if (!IsWhole || V.toLongLong() > INT32_MAX || V.toLongLong() < INT32_MIN) Whole[I] = false;
    }
  }
  // The loop also ends on a fault. The broken record was not counted yet, hence Rows + 1.
  if (!Fault.isEmpty())
    throw EDatabaseError(
        QStringLiteral("%1: %2").arg(Where(Origin, Info.Rows + 1, Tok.RecordLine()), Fault));
  Info.Types.assign(size_t(Info.Header.size()), ftString);
  for (int I : NumericIndex) Info.Types[size_t(I)] = Whole[size_t(I)] ? ftInteger : ftFloat;
  return true;
}

TCsvInfo CheckDevice(QIODevice& Device, const QString& Origin, std::optional<TTextEncoding> Forced,
                     const QStringList& Numeric) {
  TCsvInfo Info;
  if (CheckPass(Device, Origin, Forced, Numeric, false, Info)) return Info;
  // Not UTF-8 throughout: code page 932, as the text platform decides.
  if (!Device.seek(0))
    throw EDatabaseError(QStringLiteral("%1: cannot read the file again").arg(Origin));
  // The result needs no test: with code page 932 chosen, a bad field raises instead of returning
  // false.
  CheckPass(Device, Origin, Forced, Numeric, true, Info);
  return Info;
}

// Streams the rows of a file that was checked earlier. The file is opened again for this and may
// have changed since, so Fetch tests each record's field count, encoding and numbers against the
// stored TCsvInfo and raises when they no longer agree.
class TCsvRowSource : public TRowSource {
public:
  TCsvRowSource(const QString& FileName, const TCsvInfo& Info) : FFile(FileName), FInfo(Info) {
    Restart();
  }
  std::vector<TColumnInfo> Columns() const override {
    std::vector<TColumnInfo> Cols;
    for (int I = 0; I < FInfo.Header.size(); ++I) {
      TColumnInfo C;
      C.Name = FInfo.Header[I];
      C.DataType = FInfo.Types[size_t(I)];
      Cols.push_back(C);
    }
    return Cols;
  }
  bool Fetch(TRow& Row) override {
    QString Fault;
    if (!FTok->Next(FFields, Fault)) {
      if (!Fault.isEmpty()) throw EDatabaseError(QStringLiteral("%1: %2").arg(FFile.Path(), Fault));
      return false;
    }
    if (FFields.size() != size_t(FInfo.Header.size()))
      throw EDatabaseError(
          QStringLiteral("%1: the file changed while it was read").arg(FFile.Path()));
    Row.resize(FFields.size());
    for (size_t I = 0; I < FFields.size(); ++I) {
      QString Text;
      if (!Decode(FFields[I], FInfo.Encoding, Text))
        throw EDatabaseError(
            QStringLiteral("%1: the file changed while it was read").arg(FFile.Path()));
      const TFieldType T = FInfo.Types[I];
      if (T == ftString) {
        Row[I] = QVariant(Text);
        continue;
      }
      QVariant V;
      bool Whole = false;
      if (!ParseNumber(Text, V, Whole))
        throw EDatabaseError(
            QStringLiteral("%1: the file changed while it was read").arg(FFile.Path()));
      // The check chose ftInteger only when all values fit 32 bits, which this narrowing relies
      // on. In an ftFloat column a whole "5" becomes 5.0, so the column keeps one type.
      Row[I] = T == ftInteger ? QVariant(int(V.toLongLong())) : QVariant(V.toDouble());
    }
    return true;
  }
  void Restart() override {
    if (!FFile.Reopen())
      throw EDatabaseError(
          QStringLiteral("%1: cannot read the file: %2").arg(FFile.Path(), FFile.ErrorString()));
    // A new tokenizer is needed because the old one still holds buffered bytes, its position and
    // its end flag.
    FTok = std::make_unique<TCsvTokenizer>(FFile.Device());
    // With the mark left in, a quoted first name would not start with its quote, and a comma or
    // line break inside it would split the header.
    FTok->SkipBom(FFile.Path());
    QString Fault;
    // Read only to move past it, so that the next Fetch gives the first row.
    FTok->Next(FFields, Fault);  // the header
  }

private:
  TInputFile FFile;
  TCsvInfo FInfo;
  std::unique_ptr<TCsvTokenizer> FTok;
  // Kept between calls so that the vector's storage is reused from row to row.
  std::vector<QByteArray> FFields;
};

}  // namespace

TCsvInfo CheckCsvFile(const QString& FileName, std::optional<TTextEncoding> Forced,
                      const QStringList& NumericColumns) {
  TInputFile F(FileName);
  if (!F.IsOpen())
    throw EDatabaseError(
        QStringLiteral("%1: cannot read the file: %2").arg(FileName, F.ErrorString()));
  return CheckDevice(F.Device(), FileName, Forced, NumericColumns);
}

TCsvInfo CheckCsvBytes(const QByteArray& Bytes, const QString& Origin,
                       std::optional<TTextEncoding> Forced, const QStringList& NumericColumns) {
  QByteArray Copy = Bytes;
  // QBuffer takes a pointer to a non-const array, hence the copy. It can seek, which CheckDevice
  // needs for a second pass.
  QBuffer B(&Copy);
  B.open(QIODevice::ReadOnly);
  return CheckDevice(B, Origin, Forced, NumericColumns);
}

TCsvDataSet::TCsvDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// The cursor is closed here, while this class's members still exist; they are gone by the time the
// base destructor runs.
TCsvDataSet::~TCsvDataSet() { CloseCursor(); }

std::unique_ptr<TRowSource> TCsvDataSet::CreateRowSource() {
  if (!FChecked) {
    FInfo = CheckCsvFile(FFileName, FForced, FNumeric);
    // Set only once the check has returned, so a check that raised is made again at the next call.
    FChecked = true;
  }
  return std::make_unique<TCsvRowSource>(FFileName, FInfo);
}

std::optional<TTextEncoding> ParseCsvEncoding(const QString& Name) {
  // Case, hyphens and underscores do not matter: "Shift_JIS" becomes "shiftjis" and "UTF-8-BOM"
  // becomes "utf8bom".
  const QString N = Name.trimmed().toLower().remove(u'-').remove(u'_');
  if (N == u"utf8" || N == u"utf8bom") return TTextEncoding::UTF8;
  if (N == u"cp932" || N == u"shiftjis" || N == u"sjis" || N == u"windows31j" || N == u"ms932")
    return TTextEncoding::CP932;
  // Callers should treat this as an unknown name: passed on as Forced, nullopt would mean that the
  // encoding is guessed.
  return std::nullopt;
}

QString CsvEncodingName(TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::UTF8: return QStringLiteral("UTF-8");
    case TTextEncoding::UTF8BOM: return QStringLiteral("UTF-8 (with a byte-order mark)");
    case TTextEncoding::CP932: return QStringLiteral("CP932");
    default: return QStringLiteral("UTF-16");
  }
}

}  // namespace vz
