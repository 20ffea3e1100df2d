// libFuzzer target: stored forms (binary or text) read for a batch run from
// untrusted bytes. Every fault must be a stream or file error; whatever is
// read lists its report components.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "batch/StoredForm.h"
#include "core/Exceptions.h"
#include "labels/vzTackPrev.h"
#include "list_report/vzQueryPrev.h"
#include "streaming/Streaming.h"
#include "support/FuzzSeeds.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace vz;

namespace {

void WriteSeeds(const QString& Dir) {
  const QByteArray Text =
      "object F: TOrdersForm\n  object P: TPanel\n    object L: TvzQueryPrev\n      DataSet = Q\n"
      "      Columns = <\n        item\n          FieldName = 'Amount'\n          SumPrint = True\n"
      "          Width = 400\n        end>\n      OnFooter = LFooter\n    end\n  end\n"
      "  object T: TvzTackPrev\n    DataSet = Q\n    LabelRowCnt = 2\n    LabelColCnt = 2\n  end\n"
      "  object Q: TQuery\n    SQL.Strings = (\n      'select 1')\n  end\nend\n";
  fuzz::WriteSeed(Dir, "orders.txt", Text);
  try {
    fuzz::WriteSeed(Dir, "orders.bin", ObjectTextToBinary(QString::fromUtf8(Text)));
  } catch (const Exception&) {}
  fuzz::WriteSeed(
      Dir, "nested.txt",
      "object F: TX\n  object P: TPanel\n    object Q: TQuery\n      SQL.Strings = ('select 1')\n"
      "    end\n  end\nend\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication App(*argc, *argv);
  // The report components register their classes with their code.
  {
    TvzQueryPrev Q(nullptr);
    TvzTackPrev T(nullptr);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    const std::unique_ptr<TvzReportForm> Form =
        ReadStoredFormBytes(Bytes, QStringLiteral("fuzz.dfm"));
    for (const QString& Name : Form->ReportNames())
      if (!Form->FindReport(Name)) std::abort();
  } catch (const EStreamError&) {
  } catch (const EFileError&) {}
  return 0;
}
