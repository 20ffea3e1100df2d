// Page pictures: recording and replaying a ruled page of 160 text runs and
// 200 lines (a list-report page), into an A4 image at 96 dpi and into a PDF
// page, and the bytes one recorded page holds. A QPicture recording of the
// same page is measured alongside as the point of comparison (its size
// depends on how the installed text painter draws: glyph runs are stored
// there far less compactly than in our text records).
//
//   build/bench/graphics_bench --benchmark_counters_tabular=true
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "text/Fonts.h"
#include <QBuffer>
#include <malloc.h>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <benchmark/benchmark.h>

using namespace vz;

namespace {

constexpr int kPageW = 2100, kPageH = 2970;  // A4 in 0.1 mm
constexpr int kRows = 40, kCols = 4;

// A ruled list page: per row one horizontal rule, four column rules and four
// cells of text (160 runs, 200 lines), in 0.1 mm.
void DrawRuledPage(TCanvas& C, int PixW, int PixH) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(kPageW, kPageH);
  C.SetViewportExtEx(PixW, PixH);
  C.Brush()->SetStyle(bsClear);
  C.SetBkMode(TRANSPARENT);
  C.Font()->SetPixelsPerInch(254);
  C.Font()->SetName(QStringLiteral("ＭＳ 明朝"));
  C.Font()->SetHeight(-37);
  C.Pen()->SetWidth(2);
  const int Left = 150, Top = 200, RowH = 60, ColW = 450;
  static const QString Names[] = {QStringLiteral("株式会社山田商事"),
                                  QStringLiteral("東京都千代田区"), QStringLiteral("0123-45-6789"),
                                  QStringLiteral("¥1,234,567")};
  for (int R = 0; R < kRows; ++R) {
    const int Y = Top + R * RowH;
    C.MoveTo(Left, Y);
    C.LineTo(Left + kCols * ColW, Y);
    for (int K = 0; K < kCols; ++K) {
      C.MoveTo(Left + K * ColW, Y);
      C.LineTo(Left + K * ColW, Y + RowH);
      C.TextOut(Left + K * ColW + 15, Y + 12, Names[K] + QString::number(R));
    }
  }
}

TMetafile RecordPage() {
  TMetafile M;
  M.SetMMWidth(kPageW * 10);
  M.SetMMHeight(kPageH * 10);
  {
    TMetafileCanvas C(&M, nullptr);
    DrawRuledPage(C, M.Width(), M.Height());
  }
  return M;
}

const TMetafile& Page() {
  static const TMetafile M = RecordPage();
  return M;
}

void BM_RecordPage(benchmark::State& S) {
  size_t Bytes = 0;
  for (auto _ : S) {
    TMetafile M = RecordPage();
    Bytes = M.ByteSize();
    benchmark::DoNotOptimize(Bytes);
  }
  S.counters["bytes_per_page"] = double(Bytes);
}
BENCHMARK(BM_RecordPage)->Unit(benchmark::kMillisecond);

void BM_ReplayA4Image96dpi(benchmark::State& S) {
  const TMetafile& M = Page();
  QImage Img(794, 1123, QImage::Format_RGB32);
  Img.fill(Qt::white);
  for (auto _ : S) {
    QPainter P(&Img);
    M.Paint(P, QRectF(0, 0, Img.width(), Img.height()));
  }
  S.counters["bytes_per_page"] = double(M.ByteSize());
  S.counters["records_bytes"] = double(M.Data()->RecordSize());
  S.counters["primitives"] = double(M.Data()->PrimitiveCount());
}
BENCHMARK(BM_ReplayA4Image96dpi)->Unit(benchmark::kMillisecond);

void BM_ReplayPdfPage(benchmark::State& S) {
  const TMetafile& M = Page();
  qint64 PdfBytes = 0;
  for (auto _ : S) {
    QByteArray Out;
    QBuffer Buf(&Out);
    Buf.open(QIODevice::WriteOnly);
    {
      QPdfWriter W(&Buf);
      W.setResolution(600);
      W.setPageSize(QPageSize(QPageSize::A4));
      W.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter P(&W);
      M.Paint(P, QRectF(0, 0, W.width(), W.height()));
    }
    PdfBytes = Out.size();
  }
  S.counters["pdf_bytes"] = double(PdfBytes);
}
BENCHMARK(BM_ReplayPdfPage)->Unit(benchmark::kMillisecond);

// The page stretched into a composed page picture (nested reference), then
// replayed: what the preview does for every page it shows.
void BM_ComposeAndReplay(benchmark::State& S) {
  const TMetafile& M = Page();
  QImage Img(794, 1123, QImage::Format_RGB32);
  Img.fill(Qt::white);
  size_t Bytes = 0;
  for (auto _ : S) {
    TMetafile Composed;
    Composed.SetMMWidth(kPageW * 10);
    Composed.SetMMHeight(kPageH * 10);
    {
      TMetafileCanvas C(&Composed, nullptr);
      C.Brush()->SetColor(clWhite);
      C.FillRect(Rect(0, 0, Composed.Width(), Composed.Height()));
      C.StretchDraw(Rect(0, 0, Composed.Width(), Composed.Height()), &M);
    }
    Bytes = Composed.ByteSize();
    QPainter P(&Img);
    Composed.Paint(P, QRectF(0, 0, Img.width(), Img.height()));
  }
  S.counters["composed_bytes"] = double(Bytes);
}
BENCHMARK(BM_ComposeAndReplay)->Unit(benchmark::kMillisecond);

// Point of comparison: the same page recorded into a QPicture.
void BM_QPictureBaseline(benchmark::State& S) {
  QPicture Pic;
  {
    QPainter P(&Pic);
    TCanvas C(&P, ScreenCaps());
    DrawRuledPage(C, 794, 1123);
  }
  QImage Img(794, 1123, QImage::Format_RGB32);
  Img.fill(Qt::white);
  for (auto _ : S) {
    QPainter P(&Img);
    P.drawPicture(0, 0, Pic);
  }
  S.counters["bytes_per_page"] = double(Pic.size());
}
BENCHMARK(BM_QPictureBaseline)->Unit(benchmark::kMillisecond);

// A document of Pages recorded pages that each draw the same 300 x 120 logo
// (144 KB of pixels): heap bytes a page, which the shared image keeps to the
// page's own records.
void BM_RecordDocumentWithLogo(benchmark::State& S) {
  QImage Pixels(300, 120, QImage::Format_RGB32);
  for (int Y = 0; Y < 120; ++Y)
    for (int X = 0; X < 300; ++X) Pixels.setPixel(X, Y, qRgb(X % 256, Y, 99));
  const TBitmap Logo(Pixels);
  const int Pages = int(S.range(0));
  size_t Bytes = 0;
  for (auto _ : S) {
    const struct mallinfo2 Before = mallinfo2();
    std::vector<TMetafile> Doc(static_cast<size_t>(Pages));
    for (TMetafile& M : Doc) {
      M.SetMMWidth(21000);
      M.SetMMHeight(29700);
      TMetafileCanvas C(&M, nullptr);
      C.TextOut(20, 40, QStringLiteral("Invoice 12345"));
      C.StretchDraw(Rect(500, 20, 800, 140), &Logo);
    }
    const struct mallinfo2 After = mallinfo2();
    Bytes = (After.uordblks + After.hblkhd) - (Before.uordblks + Before.hblkhd);
  }
  S.counters["heap_bytes_per_page"] = double(Bytes) / Pages;
}
BENCHMARK(BM_RecordDocumentWithLogo)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
