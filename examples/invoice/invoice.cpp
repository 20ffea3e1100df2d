// An invoice of two pages: recorded with the preview component, written to
// a PDF file and shown in the preview window.
//
//   invoice                 shows the preview window
//   invoice --pdf FILE      writes FILE, then shows the window
//   invoice --pdf FILE --no-window
//   invoice --show-briefly  shows the window modelessly, names it, closes it
#include "core/Exceptions.h"
#include "preview/vzPrev.h"
#include "text/Fonts.h"
#include "ui/Forms.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <exception>

namespace {

struct TItem {
  const char16_t* Name;
  int Quantity, Price;  // yen
};

const TItem kItems[] = {
    {u"A4 コピー用紙 500枚", 10, 480},   {u"ボールペン 黒 0.5mm", 50, 120},
    {u"クリアファイル 20枚入", 8, 390},  {u"ホッチキス針 No.10", 20, 95},
    {u"付箋 75×75mm 黄", 30, 210},       {u"封筒 長形3号 100枚", 5, 860},
    {u"インクカートリッジ 黒", 4, 3200}, {u"ファイルボックス A4", 12, 540},
};

QString Yen(int V) { return QStringLiteral("¥%L1").arg(V); }

// One page of the invoice: a heading, the addressee, the items of this page
// in a ruled table, and on the last page the total.
void DrawPage(vz::TvzPrev& P, int Page, int First, int Count, bool Last, int& Total) {
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  P.FontSize(20);
  P.TextOutCT(1050, 150, QStringLiteral("御　請　求　書"));
  P.FontSize(10.5);
  P.TextOutRT(1900, 250, QStringLiteral("%1 / 2 頁").arg(Page));
  P.TextOut(200, 350, QStringLiteral("株式会社サンプル商事　御中"));
  P.TextOut(200, 420, QStringLiteral("下記の通りご請求申し上げます。"));
  P.PenWidth(3);
  P.Line(200, 1000, 400, 400);
  const int Cols[] = {200, 1100, 1350, 1600, 1900};
  const int Top = 550, RowH = 80;
  P.PenWidth(0);
  for (int R = 0; R <= Count + 1; ++R) P.Line(200, 1900, Top + R * RowH, Top + R * RowH);
  for (int X : Cols) P.Line(X, X, Top, Top + (Count + 1) * RowH);
  P.TextRectCC(200, 1100, Top, Top + RowH, QStringLiteral("品名"));
  P.TextRectCC(1100, 1350, Top, Top + RowH, QStringLiteral("数量"));
  P.TextRectCC(1350, 1600, Top, Top + RowH, QStringLiteral("単価"));
  P.TextRectCC(1600, 1900, Top, Top + RowH, QStringLiteral("金額"));
  for (int I = 0; I < Count; ++I) {
    const TItem& It = kItems[First + I];
    const int Y1 = Top + (I + 1) * RowH, Y2 = Y1 + RowH;
    P.TextRectLC(220, 1090, Y1, Y2, QString::fromUtf16(It.Name));
    P.TextRectRC(1100, 1330, Y1, Y2, QString::number(It.Quantity));
    P.TextRectRC(1350, 1580, Y1, Y2, Yen(It.Price));
    P.TextRectRC(1600, 1880, Y1, Y2, Yen(It.Quantity * It.Price));
    Total += It.Quantity * It.Price;
  }
  if (Last) {
    const int Y = Top + (Count + 2) * RowH;
    P.FontSize(14);
    P.TextOut(1100, Y, QStringLiteral("合計　%1").arg(Yen(Total)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QString Pdf;
  bool Window = true, Briefly = false;
  for (int I = 1; I < argc; ++I) {
    const QString A = QString::fromLocal8Bit(argv[I]);
    if (A == QLatin1String("--pdf") && I + 1 < argc) Pdf = QString::fromLocal8Bit(argv[++I]);
    else if (A == QLatin1String("--no-window")) Window = false;
    else if (A == QLatin1String("--show-briefly")) Briefly = true;
  }
  if (Briefly) Window = false;
  if ((!Window || Briefly) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  try {
    vz::text::InitFonts();
    vz::Application()->Initialize(argc, argv);
    vz::Application()->SetTitle(QStringLiteral("請求書"));
    vz::TvzPrev Prev(nullptr);
    Prev.SetName(QStringLiteral("vzPrev1"));
    Prev.SetTitle(QStringLiteral("請求書 2026年12月分"));
    int Total = 0;
    Prev.BeginDoc();
    DrawPage(Prev, 1, 0, 5, false, Total);
    Prev.NewPage();
    DrawPage(Prev, 2, 5, 3, true, Total);
    Prev.EndDoc();
    if (!Pdf.isEmpty()) {
      Prev.ExportPdf(Pdf);
      std::printf("Wrote %s\n", Pdf.toLocal8Bit().constData());
    }
    if (Window) Prev.ShowModal();
    if (Briefly) {
      Prev.Show();
      QCoreApplication::processEvents();
      std::printf("Window %s\n",
                  Prev.Form() ? Prev.Form()->Name().toLocal8Bit().constData() : "(none)");
      Prev.Close();
      QCoreApplication::processEvents();
    }
    return 0;
  } catch (const vz::Exception& E) {
    std::fprintf(stderr, "invoice: %s\n", E.Message().toLocal8Bit().constData());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "invoice: %s\n", E.what());
  }
  return 1;
}
