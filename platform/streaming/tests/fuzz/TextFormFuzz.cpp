// libFuzzer target: the text form of component streams from untrusted text.
// Whatever the parser accepts, the stream side must accept too: the stream
// converts back to text, and that text to the same stream. Errors must be
// stream errors.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "FuzzInit.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace vz;
using namespace vzfix;

namespace {

// Hand-written text forms with every kind of value and a child object.
void WriteSeeds(const QString& Dir) {
  fuzz::WriteSeed(
      Dir, "form.txt",
      "object Form1: TFixForm\n  Caption = '\xe8\xa6\x8b\xe6\x9c\xac'\n"
      "  object A: TFixture\n    Number = -32769\n    Text = 'ab' + #26085#26412 + #31\n"
      "    Ratio = 0.25\n    Sides = [sdLeft, sdRight]\n    OnClick = AClick\n"
      "    Font.Height = 300\n    Items = <\n      item\n        Caption = 'c'\n      end>\n"
      "    Values = (1 -200 70000)\n    Blob = {ABABABAB}\n    Link = B\n  end\n"
      "  object B: TFixture\n  end\nend\n");
  fuzz::WriteSeed(Dir, "events.txt",
                  "object Form1: TFixForm\n  OnCreate = FormChange\n  object E: TEventSource\n"
                  "    OnChange = FormChange\n    OnPage = FormPage\n    OnQuery = FormQuery\n"
                  "    OnCell = FormCell\n  end\nend\n");
  fuzz::WriteSeed(Dir, "inherited.txt",
                  "inherited F: TFixture [3]\n  Font.Height = -12\n  Note = 'a' + #13#10 + 'b'\n"
                  "  Ratio = 1.5s\n  Big = 12.5c\nend\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  InitStreamFuzz(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QByteArray Bin;
  try {
    Bin = ObjectTextToBinary(Text);
  } catch (const EStreamError&) {
    return 0;
  }
  QString Again;
  try {
    Again = ObjectBinaryToText(Bin);
  } catch (const EStreamError& E) {
    std::fprintf(stderr, "the parser accepted what the stream refuses: %s\n", E.what());
    std::abort();
  }
  if (ObjectTextToBinary(Again) != Bin) {
    std::fprintf(stderr, "text form not stable:\n%s\n", Again.toUtf8().constData());
    std::abort();
  }
  return 0;
}
