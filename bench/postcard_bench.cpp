// 1,000 postcards recorded as a document: each card with its postal code in
// the boxes (ZipOut), a vertical address and name (TextRectJustTate) and a
// 40 x 40 mm picture (StretchDrawPict), once as a bitmap file and once as an
// SVG file. Figures: time and bytes held per card when recording, time per
// card to compose and replay a card for the screen, and time and PDF bytes
// per card to export the whole run. Bytes held count every page's images
// whole; the distinct bytes count the pixels that pages share once.
//
// Runs without a printer: the paper is a stored postcard record (100 x 148 mm).
#include "bench/NoPrinterMain.h"
#include "bench/PhotoFile.h"
#include "graphics/MetafileData.h"
#include "preview/vzPrev.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unordered_set>

namespace {

using namespace vz;

class TBenchPrev : public TvzPrev {
public:
  using TvzPrev::TvzPrev;
  void UsePostcard() {
    TvzPaperGeometry G;
    G.PaperWidth = 1000;
    G.PaperHeight = 1480;
    G.RightOffset = 1000;
    G.BottomOffset = 1480;
    G.PageWidth = 1000;
    G.PageHeight = 1480;
    G.XResolution = G.YResolution = 300;
    UseStoredPaper(G, StoredPaperName(), BinNameValue());
  }
  size_t BytesHeld() const {
    size_t N = 0;
    for (const auto& M : RecordedPages()) N += M ? M->ByteSize() : 0;
    return N;
  }
  // As BytesHeld, with the pixels that pages share counted once.
  size_t DistinctBytesHeld() const {
    size_t N = BytesHeld();
    std::unordered_set<const uchar*> Seen;
    for (const auto& M : RecordedPages())
      if (M && M->Data())
        for (const QImage& I : M->Data()->Images)
          if (!Seen.insert(I.constBits()).second) N -= size_t(I.sizeInBytes());
    return N;
  }
};

constexpr int Cards = 1000;

QTemporaryDir& Files() {
  static QTemporaryDir Dir;
  return Dir;
}

// A photograph-like picture of 40 mm at 150 dpi, and a vector logo.
QString PictureFile(bool Vector) {
  if (Vector) {
    const QString Name = Files().filePath(QStringLiteral("logo.svg"));
    if (!QFileInfo::exists(Name)) {
      QFile F(Name);
      F.open(QIODevice::WriteOnly);
      F.write(
          "<svg xmlns='http://www.w3.org/2000/svg' width='151' height='151' viewBox='0 0 100 100'>"
          "<circle cx='50' cy='50' r='45' fill='#c03030'/>"
          "<path d='M20 70 L50 20 L80 70 Z' fill='#ffffff' stroke='#202020' stroke-width='3'/>"
          "<rect x='10' y='80' width='80' height='10' rx='3' fill='#3050c0'/></svg>");
    }
    return Name;
  }
  return bench::PhotoFile(Files().filePath(QStringLiteral("photo.png")));
}

void DrawCard(TBenchPrev& P, int Card, const QString& Picture) {
  P.FontSize(12);
  P.ZipOut(QStringLiteral("%1-%2")
               .arg(100 + Card % 900, 3, 10, QLatin1Char('0'))
               .arg(Card, 4, 10, QLatin1Char('0')),
           0, 0, false, 0);
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  P.FontSize(14);
  P.TextRectJustTate(780, 860, 300, 1250,
                     QStringLiteral("東京都千代田区丸の内一丁目%1番").arg(Card % 9 + 1));
  P.TextRectJustTate(680, 760, 400, 1250, QStringLiteral("サンプルビル「北館」五階"));
  P.FontSize(24);
  P.TextRectJustTate(420, 560, 300, 1150, QStringLiteral("山田　太郎　様"));
  P.StretchDrawPict(80, 480, 1000, 1400, false, Picture);
}

void RecordCards(TBenchPrev& P, const QString& Picture) {
  P.BeginDoc();
  for (int Card = 1; Card <= Cards; ++Card) {
    if (Card > 1) P.NewPage();
    DrawCard(P, Card, Picture);
  }
  P.EndDoc();
}

void BM_Record1000Postcards(benchmark::State& State) {
  const QString Picture = PictureFile(State.range(0) != 0);
  size_t Bytes = 0, Distinct = 0;
  for (auto _ : State) {
    TBenchPrev P(nullptr);
    P.UsePostcard();
    RecordCards(P, Picture);
    Bytes = P.BytesHeld();
    Distinct = P.DistinctBytesHeld();
    benchmark::DoNotOptimize(Bytes);
  }
  State.SetLabel(State.range(0) ? "svg picture" : "png picture");
  State.counters["time_per_card"] =
      benchmark::Counter(double(Cards) * State.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["bytes_per_card"] = double(Bytes) / Cards;
  State.counters["distinct_bytes_per_card"] = double(Distinct) / Cards;
}
BENCHMARK(BM_Record1000Postcards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// One card composed (paper background and the recorded card) and replayed
// into an image of a card shown whole in a window.
void BM_ComposeAndReplayOneCard(benchmark::State& State) {
  TBenchPrev P(nullptr);
  P.UsePostcard();
  RecordCards(P, PictureFile(State.range(0) != 0));
  QImage Screen(400, 592, QImage::Format_RGB32);
  int Card = 1;
  for (auto _ : State) {
    TMetafile* M = P.GetMetaImage(Card);
    Screen.fill(Qt::darkGray);
    QPainter Painter(&Screen);
    M->Paint(Painter, QRectF(0, 0, Screen.width(), Screen.height()));
    Painter.end();
    benchmark::DoNotOptimize(Screen.bits());
    Card = Card % Cards + 1;
  }
  State.SetLabel(State.range(0) ? "svg picture" : "png picture");
}
BENCHMARK(BM_ComposeAndReplayOneCard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole run exported to one PDF file.
void BM_Export1000PostcardsToPdf(benchmark::State& State) {
  TBenchPrev P(nullptr);
  P.UsePostcard();
  RecordCards(P, PictureFile(State.range(0) != 0));
  const QString Pdf = Files().filePath(QStringLiteral("cards.pdf"));
  qint64 Bytes = 0;
  for (auto _ : State) {
    P.ExportPdf(Pdf);
    Bytes = QFileInfo(Pdf).size();
  }
  State.SetLabel(State.range(0) ? "svg picture" : "png picture");
  State.counters["time_per_card"] =
      benchmark::Counter(double(Cards) * State.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["pdf_bytes_per_card"] = double(Bytes) / Cards;
}
BENCHMARK(BM_Export1000PostcardsToPdf)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }
