// libFuzzer target: the customer barcode of a postal code and an address as
// they come from a dataset. The input is UTF-8: the postal code, a NUL byte,
// the address. Either the code is refused with EBarcodeError, or it has no
// barcode and says why, or it has one of twenty values (seven digits, then
// thirteen address positions) that the bars are drawn from.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "barcode/Barcode.h"
#include "support/FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>

using namespace vz;

namespace {

QByteArray Input(const char* Zip, const char* Address) {
  return QByteArray(Zip) + '\0' + QByteArray(Address);
}

void WriteSeeds(const QString& Dir) {
  fuzz::WriteSeed(Dir, "plain", Input("100-0013", "千代田区霞が関1-3-2"));
  fuzz::WriteSeed(Dir, "letters", Input("910-0067", "3丁目80-25 J1ビル2-B"));
  fuzz::WriteSeed(Dir, "fullwidth", Input("１００－００１３", "１－３"));
  fuzz::WriteSeed(Dir, "representative", Input("060-0000", "1-2"));
  fuzz::WriteSeed(Dir, "kanji", Input("1000013", "二丁目十一番地"));
  // A line feed after the digits once passed as a seven-digit code.
  fuzz::WriteSeed(Dir, "trailing-newline", Input("1000013\n", "1-3-2"));
}

[[noreturn]] void Fail(const char* What, const QString& Zip) {
  std::fprintf(stderr, "%s for the postal code \"%s\"\n", What, Zip.toUtf8().constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const qsizetype Nul = Bytes.indexOf('\0');
  const QString Zip = QString::fromUtf8(Nul < 0 ? Bytes : Bytes.left(Nul));
  const QString Address = Nul < 0 ? QString() : QString::fromUtf8(Bytes.mid(Nul + 1));
  TCustomerBarcode C;
  try {
    C = MakeCustomerBarcode(Zip, Address);
  } catch (const EBarcodeError&) {
    return 0;
  }
  if (C.PostalCode.size() != 7) Fail("a postal code not of seven characters", Zip);
  for (QChar D : C.PostalCode)
    if (D < u'0' || D > u'9') Fail("a postal code not of digits", Zip);
  if (!C.HasBarcode) {
    if (C.Reason.isEmpty()) Fail("no barcode and no reason", Zip);
    return 0;
  }
  if (C.Codes.size() != 20) Fail("not twenty values", Zip);
  for (int V : C.Codes)
    if (V < 0 || V > 18) Fail("a value outside 0 to 18", Zip);
  if (C.Check < 0 || C.Check > 18) Fail("a check character outside 0 to 18", Zip);
  try {
    if (CustomerBarcodeShapes(C, 10).Bars.empty()) Fail("a barcode without bars", Zip);
  } catch (const EBarcodeError& E) {
    std::fprintf(stderr, "%s\n", E.what());
    Fail("a barcode that cannot be drawn", Zip);
  }
  return 0;
}
