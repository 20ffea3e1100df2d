// libFuzzer target: the text form of component streams from untrusted text.
// Whatever the parser accepts, the stream side must accept too: the stream
// converts back to text, and that text to the same stream. Errors must be
// stream errors.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "../Fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace vz;
using namespace vzfix;

namespace {

void WriteSeed(const QString& Dir, const QString& Name, const QString& Text) {
  QFile F(QDir(Dir).filePath(Name));
  if (F.open(QIODevice::WriteOnly)) F.write(Text.toUtf8());
}

void WriteSeeds(const QString& Dir) {
  QDir().mkpath(Dir);
  TFixForm Form(nullptr);
  Form.SetName("Form1");
  Form.Caption = QString::fromUtf8("見本");
  auto* A = new TFixture(&Form);
  A->SetName("A");
  A->Number = -32769;
  A->Text = QString::fromUtf8("ab日本") + QChar(0x1F);
  A->Ratio = 0.25;
  A->Sides = 5;
  A->OnClick = "AClick";
  A->Font.Height = 300;
  A->Items.Add()->Caption = "c";
  A->HasList = true;
  A->Values = {1, -200, 70000};
  A->Blob = QByteArray(40, '\xAB');
  WriteSeed(Dir, "form.txt", ObjectBinaryToText(WriteComponentToBytes(&Form)));
  WriteSeed(Dir, "inherited.txt",
            QStringLiteral("inherited F: TFixture [3]\n  Font.Height = -12\n  Note = 'a' + #13#10 + 'b'\n"
                           "  Ratio = 1.5s\n  Big = 12.5c\nend\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication* App = new QCoreApplication(*argc, *argv);
  (void)App;
  RegisterFixtures();
  if (const char* Dir = std::getenv("VZ_FUZZ_SEED_DIR")) {
    WriteSeeds(QString::fromLocal8Bit(Dir));
    std::exit(0);
  }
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
