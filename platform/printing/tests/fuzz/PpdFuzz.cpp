// libFuzzer target: PPD files from untrusted bytes. The reading cost stays
// linear in the text; bin numbers are positive and distinct; the printer's
// own default device-mode block is taken back without a refusal, and a
// custom size's form name comes back from a merge unchanged.

#include "printing/src/DevMode.h"
#include "printing/src/Driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace vz;

namespace {

[[noreturn]] void Fault(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Ppd(reinterpret_cast<const char*>(Data), qsizetype(Size));
  uint64_t Work = 0;
  const std::shared_ptr<drv::TDriver> D = drv::ParsePpd(Ppd, &Work);
  if (Work > 8 * uint64_t(Size) + 1024) Fault("reading cost beyond linear");
  std::set<int> Bins;
  for (const drv::TBin& B : D->Bins)
    if (B.Number <= 0 || !Bins.insert(B.Number).second)
      Fault("bin number not positive or repeated");
  if (D->Papers.empty()) drv::SetFallbackPaper(*D, QString());
  D->Printer = QStringLiteral("Fuzzed");
  D->MaxCopies = 99;

  const std::vector<drv::TPaper>& Papers = D->Papers;
  std::vector<uint8_t> Block(dm::FullSize(*D));
  dm::TSettings S = dm::Defaults(*D, Papers);
  dm::Encode(*D, Papers, S, Block.data());
  QString Why;
  if (!dm::CheckStructure(*D, Block.data(), Block.size(), &Why)) Fault("own default block refused");
  QStringList Refused;
  dm::Decode(*D, Papers, Block.data(), &Refused);
  if (!Refused.isEmpty()) Fault("own default block has refused members");

  if (D->Variable) {
    // A custom size with a form name from the input, as long as the field.
    S.Paper = -1;
    S.CustomWidth = int(std::lround(D->MinWidth * 254 / 72)) + 1;
    S.CustomLength = int(std::lround(D->MinLength * 254 / 72)) + 1;
    S.FormName.clear();
    for (size_t I = 0; I < std::min<size_t>(Size / 2, CCHFORMNAME); ++I)
      if (const char16_t U = char16_t(Data[2 * I] | (Data[2 * I + 1] << 8))) S.FormName += QChar(U);
      else S.FormName += u'x';
    dm::Encode(*D, Papers, S, Block.data());
    const dm::TSettings Back = dm::Decode(*D, Papers, Block.data());
    if (Back.Paper == -1 && Back.FormName != S.FormName) Fault("form name changed by a merge");
  }
  return 0;
}
