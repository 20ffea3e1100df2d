// libFuzzer target: the CSV reader over untrusted bytes, decided and forced
// encodings, with a summed column. Every fault must be a database error with
// a message; whatever is accepted has as many types as header names.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "batch/CsvData.h"
#include "core/Exceptions.h"
#include "support/FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>

using namespace vz;

namespace {

void WriteSeeds(const QString& Dir) {
  fuzz::WriteSeed(Dir, "plain.csv", "Region,Amount,Zip\n関東,10,100-0001\n近畿,2.5,\"530,0001\"\n");
  fuzz::WriteSeed(Dir, "quoted.csv", "\xEF\xBB\xBFName,Amount\r\n\"a \"\"b\"\"\r\nc\",1\r\n\r\n");
  fuzz::WriteSeed(Dir, "cp932.csv", QByteArray("Name,Amount\n\x93\xfa\x96\x7b,3\n"));
  fuzz::WriteSeed(Dir, "bad.csv", "Name,Amount\n\"open,1\nx,y,z\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const std::optional<TTextEncoding> Encodings[] = {std::nullopt, TTextEncoding::UTF8,
                                                    TTextEncoding::CP932};
  for (const auto& E : Encodings) {
    try {
      const TCsvInfo Info =
          CheckCsvBytes(Bytes, QStringLiteral("fuzz.csv"), E, {QStringLiteral("Amount")});
      if (Info.Types.size() != size_t(Info.Header.size())) {
        std::fprintf(stderr, "types and header differ\n");
        std::abort();
      }
    } catch (const EDatabaseError& Err) {
      if (Err.Message().isEmpty()) std::abort();
    }
  }
  return 0;
}
