// libFuzzer target: component streams and text forms from untrusted bytes.
// Every input is read into a form (creating registered components), converted
// to text, and parsed as text. Errors must be stream errors; a stream that
// converts to text must convert back to a stream with the same text.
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

void WriteSeeds(const QString& Dir) {
  TFixForm Form(nullptr);
  Form.SetName("Form1");
  Form.Caption = QString::fromUtf8("見本");
  auto* A = new TFixture(&Form);
  A->SetName("A");
  A->Number = -32769;
  A->Big = 1ll << 40;
  A->Text = QString::fromUtf8("ab日本") + QChar(0xD800);
  A->Ratio = 0.25;
  A->Shade = shDark;
  A->Sides = 5;
  A->Color = 0x123456;
  A->OnClick = "AClick";
  A->Font.Height = 300;
  A->Items.Add()->Caption = "c";
  A->HasList = true;
  A->Values = {1, -200, 70000};
  A->Note = QString(300, u'n');
  A->Blob = QByteArray(40, '\xAB');
  auto* B = new TFixture(&Form);
  B->SetName("B");
  A->Link = B;
  auto* O = new TOuter(&Form);
  O->SetName("O");
  O->Inner->Number = 4;
  // Events stored as the names of the form's methods.
  BindMethod(&Form, Form.OnCreate, "FormChange");
  auto* E = new TEventSource(&Form);
  E->SetName("E");
  BindMethod(E, E->OnChange, "FormChange");
  BindMethod(E, E->OnPage, "FormPage");
  BindMethod(E, E->OnQuery, "FormQuery");
  BindMethod(E, E->OnCell, "FormCell");
  const QByteArray Bin = WriteComponentToBytes(&Form);
  fuzz::WriteSeed(Dir, "form.bin", Bin);
  fuzz::WriteSeed(Dir, "form.txt", ObjectBinaryToText(Bin).toUtf8());
  fuzz::WriteSeed(Dir, "fixture.bin", WriteComponentToBytes(A));
  fuzz::WriteSeed(Dir, "outer.bin", WriteComponentToBytes(O));
  // Names in other cases, a name the form does not have, nil.
  fuzz::WriteSeed(Dir, "events.bin",
                  ObjectTextToBinary(QStringLiteral(
                      "object Form1: TFixForm\n  OnCreate = formchange\n  object E: TEventSource\n"
                      "    OnPage = FormPage\n    OnCell = NoSuchMethod\n    OnQuery = nil\n  end\n"
                      "end\n")));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  InitStreamFuzz(argc, argv, WriteSeeds);
  Events().clear();
  Events().shrink_to_fit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  Events().clear();  // the fixtures log their Loaded calls
  {
    TFixForm Form(nullptr);
    try {
      ReadComponentFromBytes(Bytes, &Form);
    } catch (const EStreamError&) {
    } catch (const EComponentError&) {}
  }
  {
    TComponent Owner(nullptr);
    try {
      ReadComponentFromBytes(Bytes, nullptr, &Owner);
    } catch (const EStreamError&) {}
  }
  QString Text;
  bool HaveText = false;
  try {
    Text = ObjectBinaryToText(Bytes);
    HaveText = true;
  } catch (const EStreamError&) {}
  if (HaveText) {
    // The text of a stream is parsed back into a stream with the same text.
    const QString Again = ObjectBinaryToText(ObjectTextToBinary(Text));
    if (Again != Text) {
      std::fprintf(stderr, "text form not stable:\n%s\n---\n%s\n", Text.toUtf8().constData(),
                   Again.toUtf8().constData());
      std::abort();
    }
  }
  try {
    ObjectTextToBinary(QString::fromUtf8(Bytes));
  } catch (const EStreamError&) {}
  Events().clear();
  Events().shrink_to_fit();
  return 0;
}
