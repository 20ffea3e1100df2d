#pragma once
// A dense ruled list page, as a list report draws it: a title, 50 ruled rows
// of five boxed cells (250 cells, 57 rules). With Hard, every fifth name
// overflows its box and every seventh row is slanted and bold, so that the
// ink reaches over the boxes' edges.
#include "preview/vzPrev.h"

namespace vz::test {

inline void DrawDenseListPage(TCustomvzPrev& P, int Page, bool Hard = false) {
  P.FontSize(14);
  P.TextOutCT(1050, 100, QStringLiteral("得意先一覧　%1 ページ").arg(Page));
  P.FontSize(9);
  P.PenWidth(0);
  const int Cols[] = {100, 400, 900, 1400, 1700, 2000};
  for (int Row = 0; Row <= 50; ++Row) P.Line(100, 2000, 250 + Row * 50, 250 + Row * 50);
  for (int X : Cols) P.Line(X, X, 250, 2750);
  for (int Row = 0; Row < 50; ++Row) {
    const int Y1 = 250 + Row * 50, Y2 = Y1 + 50;
    if (Hard) P.FontStyle(Row % 7 == 3 ? TFontStyles(fsItalic | fsBold) : TFontStyles(0));
    P.TextRectRC(100, 390, Y1, Y2, QString::number(Page * 100 + Row));
    P.TextRectLC(410, 890, Y1, Y2,
                 Hard && Row % 5 == 0
                     ? QStringLiteral("株式会社サンプル商事ホールディングス関東支店")
                     : QStringLiteral("株式会社サンプル商事"));
    P.TextRectLC(910, 1390, Y1, Y2, QStringLiteral("東京都千代田区1-2-3"));
    P.TextRectRC(1400, 1690, Y1, Y2, QStringLiteral("03-1234-5678"));
    P.TextRectRC(1700, 1990, Y1, Y2, QString::number(Row * 1234.5, 'f', 1));
  }
}

}  // namespace vz::test
