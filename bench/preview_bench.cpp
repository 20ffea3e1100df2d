// A 1,000-page recorded document, one ruled page per page: the time to
// record it, the bytes its page pictures hold, and the time to compose one
// page for the screen and replay it into a window-sized image. One composed
// dense page (50 rows, 250 boxed cells, 57 rules) replayed into a PDF page
// and into A4 images at 96 dpi and twice that: the replay alone, as an
// export or a print job pays it for every page. A document of 5,000 pages
// drawn on demand (one dense page each) exported to a PDF file through the
// component: the time per page and how far the resident memory moves
// between the 500th and the last page.
//
// Runs without a printer (the pages are recorded against the screen, the
// paper comes from a stored A4 record), so the figures do not depend on the
// machine's print system.
#include "support/StoredPaper.h"
#include "bench/NoPrinterMain.h"
#include "preview/tests/DenseListPage.h"
#include "graphics/PdfDocument.h"
#include "preview/vzPrev.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace vz;

class TBenchPrev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  void UseA4() { UseStoredPaper(test::StoredA4(), StoredPaperName(), BinNameValue()); }
  void SetPrintingForBench() { SetPrinting(true); }
  size_t BytesHeld() const {
    size_t N = 0;
    for (const auto& M : RecordedPages()) N += M ? M->ByteSize() : 0;
    return N;
  }
};

constexpr int Pages = 1000;

void RecordDocument(TBenchPrev& P) {
  P.BeginDoc();
  for (int Page = 1; Page <= Pages; ++Page) {
    if (Page > 1) P.NewPage();
    test::DrawDenseListPage(P, Page);
  }
  P.EndDoc();
}

void BM_Record1000Pages(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    TBenchPrev P(nullptr);
    P.UseA4();
    RecordDocument(P);
    Bytes = P.BytesHeld();
    benchmark::DoNotOptimize(Bytes);
  }
  State.counters["pages"] = Pages;
  State.counters["bytes_held"] = double(Bytes);
  State.counters["bytes_per_page"] = double(Bytes) / Pages;
}
BENCHMARK(BM_Record1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComposeAndReplayOnePage(benchmark::State& State) {
  TBenchPrev P(nullptr);
  P.UseA4();
  RecordDocument(P);
  // A page shown whole in a window of about 1366 x 768 pixels.
  QImage Screen(520, 735, QImage::Format_RGB32);
  int Page = 1;
  for (auto _ : State) {
    TMetafile* M = P.GetMetaImage(Page);
    Screen.fill(Qt::darkGray);
    QPainter Painter(&Screen);
    M->Paint(Painter, QRectF(0, 0, Screen.width(), Screen.height()));
    Painter.end();
    benchmark::DoNotOptimize(Screen.bits());
    Page = Page % Pages + 1;
  }
  State.counters["bytes_held"] = double(P.BytesHeld());
}
BENCHMARK(BM_ComposeAndReplayOnePage)->Unit(benchmark::kMillisecond);

// The first page composed as for a print job or an export (no paper
// background), kept as its own picture.
const TMetafile& DensePage() {
  static const std::unique_ptr<TMetafile> M = [] {
    TBenchPrev P(nullptr);
    P.UseA4();
    P.BeginDoc();
    test::DrawDenseListPage(P, 1);
    P.EndDoc();
    P.SetPrintingForBench();
    auto Copy = std::make_unique<TMetafile>();
    Copy->Assign(P.GetMetaImage(1));
    return Copy;
  }();
  return *M;
}

// PDF pages of the dense page: Pages copies into one file; its size.
qint64 DensePdf(int Pages, TPdfConformance Conformance = pcNone) {
  const TMetafile& M = DensePage();
  static QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("dense.pdf"));
  TPdfDocument Doc(File, QStringLiteral("dense"), QStringLiteral("bench"), 1, Conformance);
  for (int I = 0; I < Pages; ++I) Doc.AddPage(M);
  Doc.Commit();
  return QFileInfo(File).size();
}

// Time per page of a 20-page file; bytes of a one-page file and the bytes
// each further page adds (the fonts are embedded once per file).
void DensePagesToPdf(benchmark::State& State, TPdfConformance Conformance) {
  constexpr int Pages = 20;
  qint64 Bytes = 0;
  for (auto _ : State) {
    Bytes = DensePdf(Pages, Conformance);
    benchmark::DoNotOptimize(Bytes);
  }
  const qint64 One = DensePdf(1, Conformance);
  State.SetItemsProcessed(State.iterations() * Pages);
  State.counters["s_per_page"] = benchmark::Counter(
      double(Pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  State.counters["one_page_file_bytes"] = double(One);
  State.counters["bytes_per_further_page"] = double(Bytes - One) / (Pages - 1);
}
void BM_DensePageToPdf(benchmark::State& State) { DensePagesToPdf(State, pcNone); }
BENCHMARK(BM_DensePageToPdf)->Unit(benchmark::kMillisecond);
// The same file as PDF/A-1b: ID, metadata, output intent with its profile.
void BM_DensePageToPdfA1b(benchmark::State& State) { DensePagesToPdf(State, pcPdfA1b); }
BENCHMARK(BM_DensePageToPdfA1b)->Unit(benchmark::kMillisecond);

// The dense page into an A4 image: Arg 1 at 96 dpi, 2 at 192 dpi.
void BM_DensePageToImage(benchmark::State& State) {
  const TMetafile& M = DensePage();
  const int Scale = int(State.range(0));
  QImage Img(794 * Scale, 1123 * Scale, QImage::Format_RGB32);
  for (auto _ : State) {
    Img.fill(Qt::white);
    QPainter Painter(&Img);
    M.Paint(Painter, QRectF(0, 0, Img.width(), Img.height()));
    Painter.end();
    benchmark::DoNotOptimize(Img.bits());
  }
}
BENCHMARK(BM_DensePageToImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

long ResidentKiB() {
  std::ifstream Statm("/proc/self/statm");
  long Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_ExportDrawnOnDemand5000Pages(benchmark::State& State) {
  constexpr int Count = 5000;
  QTemporaryDir Dir;
  long At500 = 0, AtEnd = 0;
  qint64 Bytes = 0;
  for (auto _ : State) {
    TBenchPrev P(nullptr);
    P.UseA4();
    P.SetProcName([&P] { test::DrawDenseListPage(P, P.PageNumber()); });
    P.SetPageCount(Count);
    P.OnExportPage = [&](TObject*, int Page, int, int, bool&) {
      if (Page == 500) At500 = ResidentKiB();
      if (Page == Count) AtEnd = ResidentKiB();
    };
    const QString File = Dir.filePath(QStringLiteral("labels.pdf"));
    P.ExportPdf(File);
    Bytes = QFileInfo(File).size();
  }
  State.SetItemsProcessed(State.iterations() * Count);
  State.counters["s_per_page"] = benchmark::Counter(
      double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  State.counters["bytes_per_page"] = double(Bytes) / Count;
  State.counters["rss_growth_kib_500_to_5000"] = double(AtEnd - At500);
  State.counters["rss_kib_at_end"] = double(AtEnd);
}
BENCHMARK(BM_ExportDrawnOnDemand5000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }
