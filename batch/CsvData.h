#pragma once
// A CSV file as a dataset: the first record names the columns, every later
// record is one row. Fields are separated by commas, records by CRLF or LF;
// a field in double quotes may hold commas, line breaks and doubled quotes.
//
// The encoding is decided over the whole file as the text platform decides
// it: a UTF-8 byte-order mark, else UTF-8 when every byte is valid UTF-8,
// else code page 932; a forced encoding is checked instead. The file is read
// once to check it (every row's field count, its bytes, the numbers of the
// numeric columns) before any row is handed out, then streamed: memory does
// not grow with the number of rows.
//
// Columns named as numeric are integers when every value is a whole number,
// else floating-point; every other column is text. Errors name the file, the
// row (1 for the first row after the header) and its line in the file.

#include "core/Encoding.h"
#include "data/DataSet.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vz {

// What one check of the file found.
struct TCsvInfo {
  QStringList Header;
  TTextEncoding Encoding = TTextEncoding::UTF8;
  qint64 Rows = 0;
  std::vector<TFieldType> Types;  // per column
};

// Checks the CSV bytes of FileName; raises EDatabaseError naming the file,
// row and line of the first fault.
TCsvInfo CheckCsvFile(const QString& FileName, std::optional<TTextEncoding> Forced,
                      const QStringList& NumericColumns);
// The same over bytes in memory (the fuzz target), Origin naming them.
TCsvInfo CheckCsvBytes(const QByteArray& Bytes, const QString& Origin,
                       std::optional<TTextEncoding> Forced, const QStringList& NumericColumns);

class TCsvDataSet : public TDataSet {
public:
  explicit TCsvDataSet(TComponent* AOwner);
  ~TCsvDataSet() override;
  QString ClassName() const override { return QStringLiteral("TCsvDataSet"); }

  // Set while closed.
  void SetFileName(const QString& Value) { FFileName = Value; }
  QString FileName() const { return FFileName; }
  void SetForcedEncoding(std::optional<TTextEncoding> Value) { FForced = Value; }
  void SetNumericColumns(const QStringList& Value) { FNumeric = Value; }
  // The result of the check made by the first Open.
  const TCsvInfo& Info() const { return FInfo; }

protected:
  std::unique_ptr<TRowSource> CreateRowSource() override;

private:
  QString FFileName;
  std::optional<TTextEncoding> FForced;
  QStringList FNumeric;
  TCsvInfo FInfo;
  bool FChecked = false;
};

// "utf-8", "utf-8-bom" (the same when reading), "cp932" / "shift_jis" / "sjis".
std::optional<TTextEncoding> ParseCsvEncoding(const QString& Name);
QString CsvEncodingName(TTextEncoding Encoding);

}  // namespace vz
