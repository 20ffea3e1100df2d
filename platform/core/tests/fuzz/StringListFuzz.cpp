// libFuzzer target: text files read by TStringList from untrusted bytes, in
// whatever encoding they are taken for. The lines of a loaded file survive
// saving as UTF-16 and loading again, whenever the text has no unpaired
// surrogates (which no Unicode encoding can carry).
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "core/Exceptions.h"
#include "core/StringList.h"
#include "core/Streams.h"
#include "support/FuzzSeeds.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace vz;

namespace {

void WriteSeeds(const QString& Dir) {
  const QString Text = QString::fromUtf8("あ漢字ｶﾅ～①\r\nABC\n\n全角　スペース\r");
  fuzz::WriteSeed(Dir, "utf8", EncodeText(Text, TTextEncoding::UTF8));
  fuzz::WriteSeed(Dir, "utf8bom", EncodeText(Text, TTextEncoding::UTF8BOM));
  fuzz::WriteSeed(Dir, "utf16le", EncodeText(Text, TTextEncoding::UTF16LE));
  fuzz::WriteSeed(Dir, "utf16be", EncodeText(Text, TTextEncoding::UTF16BE));
  fuzz::WriteSeed(Dir, "cp932", EncodeText(Text, TTextEncoding::CP932));
}

bool HasUnpairedSurrogate(const QString& S) {
  for (qsizetype I = 0; I < S.size(); ++I) {
    if (S[I].isHighSurrogate() && I + 1 < S.size() && S[I + 1].isLowSurrogate()) ++I;
    else if (S[I].isSurrogate()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream In(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
  TStringList L;
  L.LoadFromStream(In);
  if (HasUnpairedSurrogate(L.Text())) return 0;
  TMemoryStream Out;
  L.SaveToStream(Out, TTextEncoding::UTF16LE);
  Out.Seek(0, soBeginning);
  TStringList Again;
  Again.LoadFromStream(Out);
  if (Again.ToStringList() != L.ToStringList()) {
    std::fprintf(stderr, "lines changed through UTF-16:\n%s\n---\n%s\n",
                 L.Text().toUtf8().constData(), Again.Text().toUtf8().constData());
    std::abort();
  }
  return 0;
}
