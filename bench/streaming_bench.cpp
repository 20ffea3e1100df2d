// Component streams: writing, reading and text conversion of a form with
// many components, and sorted string-list insertion.

#include "core/StringList.h"
#include "platform/streaming/tests/Fixture.h"

#include <benchmark/benchmark.h>

using namespace vz;
using namespace vzfix;

namespace {

// Builds a form in memory and returns only its stream, so the fixtures need not outlive the call.
// Every value derives from the index: component 2 is F2 with Number 74, one item of width 2 and 64
// blob bytes of value 2.
QByteArray FormWith(int Count) {
  TFixForm Form(nullptr);
  Form.SetName("Form1");
  for (int i = 0; i < Count; ++i) {
    auto* F = new TFixture(&Form);
    F->SetName(QStringLiteral("F%1").arg(i));
    F->Number = i * 37;
    F->Text = QString::fromUtf8("見本テキスト%1").arg(i);
    F->Items.Add()->Width = i;
    F->Blob = QByteArray(64, char(i));
  }
  return WriteComponentToBytes(&Form);
}

// The form is filled before the loop, so only writing is timed. These fixtures set just a name and
// a text, so their streams differ from those FormWith makes.
void BM_WriteForm(benchmark::State& State) {
  TFixForm Form(nullptr);
  Form.SetName("Form1");
  for (int i = 0; i < State.range(0); ++i) {
    auto* F = new TFixture(&Form);
    F->SetName(QStringLiteral("F%1").arg(i));
    F->Text = "text";
  }
  for (auto _ : State) benchmark::DoNotOptimize(WriteComponentToBytes(&Form));
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_WriteForm)->Arg(10)->Arg(100);

void BM_ReadForm(benchmark::State& State) {
  RegisterFixtures();
  const QByteArray Bytes = FormWith(int(State.range(0)));
  for (auto _ : State) {
    // A fresh form for each pass keeps components from piling up; its construction and destruction
    // are part of the time.
    TFixForm Form(nullptr);
    ReadComponentFromBytes(Bytes, &Form);
    benchmark::DoNotOptimize(Form.ComponentCount());
  }
  State.SetBytesProcessed(State.iterations() * Bytes.size());
}
BENCHMARK(BM_ReadForm)->Arg(10)->Arg(100);

void BM_BinaryToTextAndBack(benchmark::State& State) {
  const QByteArray Bytes = FormWith(int(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(ObjectTextToBinary(ObjectBinaryToText(Bytes)));
  State.SetBytesProcessed(State.iterations() * Bytes.size());
}
BENCHMARK(BM_BinaryToTextAndBack)->Arg(100);

// Multiplying by 7919 modulo 10007 scatters the numbers without repeats: 0, 7919, 5831, 3743.
// Sorting is switched on first, so each insertion has to find its place.
void BM_SortedStringListAdd(benchmark::State& State) {
  for (auto _ : State) {
    TStringList L;
    L.SetSorted(true);
    for (int i = 0; i < State.range(0); ++i)
      L.Add(QStringLiteral("Printer %1").arg((i * 7919) % 10007));
    benchmark::DoNotOptimize(L.Count());
  }
}
BENCHMARK(BM_SortedStringListAdd)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
