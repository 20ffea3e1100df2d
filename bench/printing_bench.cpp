// Print-system costs: reading a PPD into a driver, merging a device-mode
// block, and the driver queries that the settings component repeats on every
// paper or bin lookup (through a private scheduler when one can start).

#include "printing/Printers.h"
#include "printing/src/DevMode.h"
#include "printing/src/Driver.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/CupsServer.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

QByteArray Fixture(const char* Name) {
  QFile F(vz::test::CupsServer::FixtureDir() + QLatin1Char('/') + QLatin1String(Name));
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void BM_ParsePpd(benchmark::State& State) {
  const QByteArray Ppd = Fixture("postcard_jp.ppd");
  for (auto _ : State) benchmark::DoNotOptimize(vz::drv::ParsePpd(Ppd));
  State.SetBytesProcessed(int64_t(State.iterations()) * Ppd.size());
}
BENCHMARK(BM_ParsePpd);

// A PPD with N choices of one option: reading stays linear in N.
void BM_ParsePpdManyChoices(benchmark::State& State) {
  QByteArray Ppd = "*PPD-Adobe: \"4.3\"\n*OpenUI *MediaType: PickOne\n";
  for (int64_t I = 0; I < State.range(0); ++I)
    Ppd += "*MediaType T" + QByteArray::number(I) + ": \"\"\n";
  Ppd += "*CloseUI: *MediaType\n";
  for (auto _ : State) benchmark::DoNotOptimize(vz::drv::ParsePpd(Ppd));
  State.SetBytesProcessed(int64_t(State.iterations()) * Ppd.size());
}
BENCHMARK(BM_ParsePpdManyChoices)->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_DecodeEncode(benchmark::State& State) {
  // The in-process part of a merge: check, decode, encode.
  auto D = vz::drv::ParsePpd(Fixture("duplex_color.ppd"));
  D->Printer = QStringLiteral("DuplexColor");
  const std::vector<vz::drv::TPaper> Papers = D->Papers;
  std::vector<uint8_t> Block(vz::dm::FullSize(*D));
  vz::dm::Encode(*D, Papers, vz::dm::Defaults(*D, Papers), Block.data());
  for (auto _ : State) {
    if (!vz::dm::CheckStructure(*D, Block.data(), Block.size(), nullptr))
      State.SkipWithError("bad block");
    const vz::dm::TSettings S = vz::dm::Decode(*D, Papers, Block.data());
    vz::dm::Encode(*D, Papers, S, Block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeEncode);

bool Server(benchmark::State& State) {
  QString Why;
  if (vz::test::SharedCupsServer().Start(&Why)) return true;
  State.SkipWithError(qPrintable(QStringLiteral("no private scheduler: ") + Why));
  return false;
}

void BM_PaperNamesThroughScheduler(benchmark::State& State) {
  if (!Server(State)) return;
  const QString P = QStringLiteral("PostcardJP");
  std::vector<char16_t> Names(64 * 64);
  for (auto _ : State)
    benchmark::DoNotOptimize(vz::DeviceCapabilities(P, QString(), vz::DC_PAPERNAMES, Names.data()));
}
BENCHMARK(BM_PaperNamesThroughScheduler);

void BM_EnumPrintersThroughScheduler(benchmark::State& State) {
  if (!Server(State)) return;
  std::vector<vz::PRINTER_INFO_4> List;
  for (auto _ : State)
    benchmark::DoNotOptimize(vz::EnumPrinters(vz::PRINTER_ENUM_LOCAL | vz::PRINTER_ENUM_CONNECTIONS,
                                              QString(), 4, List));
}
BENCHMARK(BM_EnumPrintersThroughScheduler);

void BM_MergeThroughScheduler(benchmark::State& State) {
  if (!Server(State)) return;
  const QString P = QStringLiteral("DuplexColor");
  const int Size = vz::DocumentProperties(nullptr, nullptr, P, nullptr, nullptr, 0);
  std::vector<uint8_t> Block(size_t(std::max(Size, 1)));
  auto* M = reinterpret_cast<vz::TDevMode*>(Block.data());
  vz::DocumentProperties(nullptr, nullptr, P, M, nullptr, vz::DM_OUT_BUFFER);
  for (auto _ : State)
    benchmark::DoNotOptimize(
        vz::DocumentProperties(nullptr, nullptr, P, M, M, vz::DM_IN_BUFFER | vz::DM_OUT_BUFFER));
}
BENCHMARK(BM_MergeThroughScheduler);

void BM_SettingsReassertedThroughScheduler(benchmark::State& State) {
  // What a preview component adds before it measures its geometry or prints:
  // its settings object puts its printer and stored settings back onto the
  // shared printer. Arg 1: another component has moved the printer meanwhile.
  if (!Server(State)) return;
  vz::TvzSetPrinter Own(nullptr), Other(nullptr);
  Own.SetPrinterName(QStringLiteral("PostcardJP"));
  Own.SetPaperNumber(vz::DMPAPER_JAPANESE_POSTCARD);
  Other.SetPrinterName(QStringLiteral("Office"));
  const bool Moved = State.range(0) != 0;
  for (auto _ : State) {
    if (Moved) {
      State.PauseTiming();
      Other.CallSetting();
      State.ResumeTiming();
    }
    Own.CallSetting();
  }
}
BENCHMARK(BM_SettingsReassertedThroughScheduler)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
