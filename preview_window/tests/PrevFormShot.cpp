// Renders the preview window showing a recorded page and saves it as a PNG
// (the picture in docs/): preview_window_shot <file.png>
#include "preview/vzPrev.h"
#include "preview_window/tests/StoredA4Prev.h"
#include "preview_window/VZPREVFRM.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <cstdio>

namespace {

// The paper a stored form brings along: A4 (no printer is asked).
void DrawQuote(vz::TCustomvzPrev& P, int Page) {
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  P.FontSize(22);
  P.TextOutCT(1050, 180, QStringLiteral("御 見 積 書"));
  P.PenWidth(4);
  // The arguments run x1, x2, y1, y2, so equal last values give a horizontal rule; FillRect and
  // Rectangle below take the same order.
  P.Line(700, 1400, 330, 330);
  P.FontSize(12);
  P.TextOutLT(200, 450, QStringLiteral("株式会社 東和商事 御中"));
  P.PenWidth(2);
  P.Line(200, 950, 530, 530);
  P.FontSize(10);
  P.TextOutRT(1900, 450, QStringLiteral("見積番号 Q-2024-0%1").arg(Page));
  P.TextOutRT(1900, 520, QStringLiteral("令和6年4月1日"));
  P.TextOutRT(1900, 640, QStringLiteral("みなと印刷工業株式会社"));
  P.TextOutRT(1900, 710, QStringLiteral("東京都港区芝浦一丁目2番3号"));
  P.TextOutLT(200, 640, QStringLiteral("下記の通り御見積申し上げます。"));
  // The table has nine rows of 110 from 900 down to 1890: row 0 holds the headings, rows 1 to 4
  // the items, 5 to 7 stay blank and row 8 takes the total.
  const int Top = 900, Row = 110;
  const char* Heads[] = {"品　名", "数量", "単価", "金額"};
  // Five edges bound four columns: column C lies between Cols[C] and Cols[C + 1].
  const int Cols[] = {200, 1050, 1300, 1600, 1900};
  P.BrushColor(vz::TColor(0xEFE6DC));
  P.FillRect(200, 1900, Top, Top + Row);
  // The frame is drawn over the filled heading row, so the brush must be clear by then or its
  // interior would cover that fill.
  P.BrushStyle(vz::bsClear);
  P.PenWidth(3);
  P.Rectangle(200, 1900, Top, Top + Row * 9);
  P.PenWidth(1);
  for (int I = 1; I < 9; ++I) P.Line(200, 1900, Top + Row * I, Top + Row * I);
  for (int C = 1; C < 4; ++C) P.Line(Cols[C], Cols[C], Top, Top + Row * 9);
  for (int C = 0; C < 4; ++C)
    P.TextRectCC(Cols[C], Cols[C + 1], Top, Top + Row, QString::fromUtf8(Heads[C]));
  const char* Items[] = {"上質紙 A4 70kg", "封筒 長形3号", "宛名ラベル 12面", "官製はがき 印刷"};
  const int Qty[] = {50, 20, 30, 400}, Price[] = {680, 1250, 980, 18};
  long Total = 0;
  for (int I = 0; I < 4; ++I) {
    const int Y1 = Top + Row * (I + 1), Y2 = Y1 + Row;
    P.TextRectLC(Cols[0] + 30, Cols[1], Y1, Y2, QString::fromUtf8(Items[I]));
    P.TextRectRC(Cols[1], Cols[2] - 30, Y1, Y2, QString::number(Qty[I]));
    P.TextRectRC(Cols[2], Cols[3] - 30, Y1, Y2, QString::number(Price[I]));
    P.TextRectRC(Cols[3], Cols[4] - 30, Y1, Y2, QString::number(long(Qty[I]) * Price[I]));
    // The four amounts 34000, 25000, 29400 and 7200 add up to 95600.
    Total += long(Qty[I]) * Price[I];
  }
  P.TextRectCC(Cols[0], Cols[3], Top + Row * 8, Top + Row * 9, QStringLiteral("合　計"));
  P.TextRectRC(Cols[3], Cols[4] - 30, Top + Row * 8, Top + Row * 9, QString::number(Total));
  P.TextOutLT(200, 2050, QStringLiteral("備考：納期はご注文後 5 営業日です。"));
  P.TextOutCB(1050, 2850, QStringLiteral("- %1 -").arg(Page));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
    return 2;
  }
  // Qt reads the platform when QApplication is constructed, so the default has to be set before
  // that; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QApplication App(argc, argv);
  int Rc = 1;
  {
    // The inner block destroys the window first, then the component it points to, both while App
    // still exists.
    vz::test::TStoredA4Prev P(nullptr);
    P.SetName(QStringLiteral("vzPrev1"));
    P.UseStoredA4();
    P.SetTitle(QStringLiteral("御見積書 - 印刷プレビュー"));
    P.SetFormWidth(900);
    P.SetFormHeight(660);
    P.BeginDoc();
    DrawQuote(P, 1);
    P.NewPage();
    DrawQuote(P, 2);
    P.EndDoc();
    vz::TvzPrevForm W(nullptr);
    W.SetvzPrev(&P);
    W.Show();
    // No event loop runs here, so the pending show, layout and paint events are delivered by hand
    // before the grab.
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
    const QImage Shot = W.grab().toImage();
    // QImage picks the format from the file name's suffix; a failed save exits with 1.
    Rc = Shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return Rc;
}
