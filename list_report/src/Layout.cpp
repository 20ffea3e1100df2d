// How the list report makes its pages: column fitting, the sum layout, the
// one-pass walk over the dataset with its look-ahead, the rows with their
// cells, sums and lines, and the cell texts.
#include "list_report/vzQueryPrev.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "data/Format.h"

#include <algorithm>

namespace vz {

// ---- The run --------------------------------------------------------------------

bool TvzQueryPrev::MakePages() {
  if (!RunPages()) return false;
  // Made: an export or a print takes these pages until something they
  // depend on changes.
  PagesMade();
  return true;
}

bool TvzQueryPrev::RunPages() {
  TCustomvzPrev::MakePages();
  // A handler that asks for the pages while they are being made gets nothing.
  if (!FDataSet || FIsPrinting) return false;
  FTotalArrayCol = FTotalArrayRow = FTotalTitleColWidth = FTotalPrintColWidth = 0;
  FPrintWidth = FPrintColCount = 0;
  CalcPaperGeometry();
  FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
  // A report made in code has no cell height (only the designer derives
  // one): its rows are laid out as a designer would place them, the printed
  // height over RowCount, and the stored property stays as it is.
  FRunCellHeight = FCellHeight;
  if (FRunCellHeight <= 0 && FRowCount > 0) FRunCellHeight = FPrintHeight / FRowCount;
  // Never rows without height, which would all land on one line of one page.
  FRunCellHeight = std::max(1, FRunCellHeight);

  // The longest leading run of columns that fits between the side margins.
  const int Available = PaperWidth() - LeftMargin() - RightMargin();
  for (int I = 0; I < FColumns->Count(); ++I) {
    const TvzQueryColumn* C = FColumns->Items(I);
    if (FPrintWidth + C->Width() > Available) break;
    if (C->SumPrint()) ++FTotalArrayCol;
    if (C->Grouping()) ++FTotalArrayRow;
    FPrintWidth += C->Width();
    ++FPrintColCount;
  }
  if (FPrintColCount == 0) return false;

  for (int I = 0; I < FPrintColCount && !FColumns->Items(I)->SumPrint(); ++I)
    FTotalTitleColWidth += FColumns->Items(I)->Width();
  FTotalPrintColWidth = FPrintWidth - FTotalTitleColWidth;
  FTotalArray.clear();
  if (FTotalArrayCol == 0) {
    FTotalPrint = false;
    FTotalArrayRow = 0;
    FTotalPrintColWidth = 0;
    FTotalTitleColWidth = FPrintWidth;
  } else if (FTotalArrayRow > 0 || FTotalPrint) {
    if (FTotalPrint) ++FTotalArrayRow;
    FTotalArray.assign(size_t(FTotalArrayRow), std::vector<double>(size_t(FTotalArrayCol), 0.0));
  } else {
    FTotalArrayCol = 0;  // summed columns without groups or a grand total: nothing is summed
  }

  TDataSet* D = FDataSet;
  const bool WasActive = D->Active();
  CurrentBookMark = D->GetBookmark();
  D->DisableControls();
  IsEof = false;
  gTotalRowCnt = gTotalRowCntS = 0;
  FIsPrinting = true;
  FRecordNo = 0;
  FIsLast = false;
  FRunFields.assign(size_t(FPrintColCount), nullptr);
  FRunTexts.assign(size_t(FPrintColCount), TRunTexts());
  // Every run starts as the first did: the pen of the row above the first
  // data row is a new pen's.
  const TPen NewPen;
  FOldPen->Assign(&NewPen);
  // Whatever happens from here on, the dataset is put back as it was.
  TFinally Restore([this, WasActive] { EndRun(WasActive); });
  if (!WasActive) D->Open();
  BeginDoc();
  {
    TFinally End([this] { EndDoc(); });
    for (int Page = 1;; ++Page) {
      MakePage(Page);
      if (IsEof || (FStopAfterDrawn && Page >= FDrawLast)) break;
      NewPage();
    }
  }
  return true;
}

// Runs from a destructor, possibly while an exception is passing, so nothing may escape.
// Repositioning, enabling and closing are caught one by one: a bookmark that no longer works must
// not leave the controls disabled.
void TvzQueryPrev::EndRun(bool WasActive) noexcept {
  DropRunFields();
  TDataSet* D = FDataSet;  // nullptr when the dataset went away during the run
  if (D) {
    try {
      if (WasActive && D->Active()) D->GotoBookmark(CurrentBookMark);
    } catch (...) {}
    D->FreeBookmark(CurrentBookMark);
    try {
      D->EnableControls();
    } catch (...) {}
    try {
      if (!WasActive) D->Close();
    } catch (...) {}
  }
  CurrentBookMark = TBookmark();
  FIsPrinting = false;
}

// Event handlers run between the steps of a page and may destroy the dataset, after which
// Notification has set FDataSet to null. Going through here turns that into an exception instead
// of a null access.
TDataSet& TvzQueryPrev::RunDataSet() const {
  if (!FDataSet)
    throw EDatabaseError(
        QStringLiteral("The list report's dataset was removed while pages were made"));
  return *FDataSet;
}

// Looks a column's field up once and keeps it for the run. The free notification lets Notification
// empty the slot when the field is destroyed, so the next call looks it up again.
TField* TvzQueryPrev::RunField(int Col) {
  TField*& F = FRunFields[size_t(Col)];
  if (!F) {
    F = RunDataSet().FieldByName(FColumns->Items(Col)->FieldName());
    F->FreeNotification(this);
  }
  return F;
}

void TvzQueryPrev::DropRunFields() noexcept {
  for (TField* F : FRunFields)
    if (F) F->RemoveFreeNotification(this);
  FRunFields.clear();
  FRunTexts.clear();
}

// The look-ahead and look-back read the same record's text several times;
// the last few texts of each column are kept by record number for the run.
QString TvzQueryPrev::DisplayText(int Col) {
  TField* F = RunField(Col);
  const int RecNo = RunDataSet().RecNo();
  TRunTexts& Texts = FRunTexts[size_t(Col)];
  // Without a positive record number different records could not be told apart, so the text is
  // read afresh and not kept.
  if (RecNo > 0)
    for (const auto& [No, Text] : Texts.Slots)
      if (No == RecNo) return Text;
  QString Text = F->DisplayText();
  if (RecNo > 0) Texts.Slots[Texts.Next++ % Texts.Slots.size()] = {RecNo, Text};
  return Text;
}

void TvzQueryPrev::MakePage(int Page) {
  if (!FDataSet || !FDataSet->Active()) {
    IsEof = true;
    return;
  }
  FYPosition = TopMargin();
  FDrawThisPage = Page >= FDrawFirst && Page <= FDrawLast;
  if (Page == 1 && OnReportStart) {
    SelectDefaultFont();
    OnReportStart(this, FYPosition);
  }
  if (OnHeader) {
    SelectDefaultFont();
    OnHeader(this, Page, HeaderMargin());
  }
  PrintRow(0, 0, true);
  int PageRow = 0;
  for (;;) {
    if (Page == 1 && FRecordNo == 0) {
      RunDataSet().First();
      FRecordNo = 1;
      PageRow = 1;
    } else {
      ++PageRow;
      if (gTotalRowCnt == 0) {
        RunDataSet().Next();
        ++FRecordNo;
      }
    }
    if (RunDataSet().Eof() && gTotalRowCnt == 0) {
      IsEof = true;
      Footer(Page);
      if (OnReportEnd) {
        SelectDefaultFont();
        OnReportEnd(this, Page, FYPosition);
      }
      return;
    }
    bool PageFull;
    if (gTotalRowCnt > 0) {
      const int Level = gTotalRowCntS - gTotalRowCnt;
      --gTotalRowCnt;
      PageFull = PrintRow(Level, PageRow, false);
      RollUpTotals(Level);
    } else {
      if (FTotalArrayCol > 0) {
        AddToTotals();
        gTotalRowCnt = gTotalRowCntS = CountEndingGroups();
      }
      PageFull = PrintRow(FRecordNo, PageRow, true);
    }
    if (PageFull) {
      Footer(Page);
      return;
    }
  }
}

void TvzQueryPrev::Footer(int Page) {
  if (!OnFooter) return;
  SelectDefaultFont();
  OnFooter(this, Page, PaperHeight() - FooterMargin());
}

// ---- Rows -----------------------------------------------------------------------

void TvzQueryPrev::LookAhead() {
  TDataSet& D = RunDataSet();
  D.Next();
  // A failed Next leaves the cursor on the last record, so Prior would step one too far back. Eof
  // stays true there, and MakePage relies on it.
  if (!D.Eof()) D.Prior();
  FIsLast = D.Eof();
}

bool TvzQueryPrev::PrintRow(int ARow, int PageRow, bool fDataRow) {
  bool PageFull = false, GroupEnd = false;
  const int Y1 = FYPosition, Y2 = Y1 + FRunCellHeight;
  LookAhead();
  // The page ends after this row unless one more row ends above the bottom margin.
  PageFull = !(Y2 + FRunCellHeight < PaperHeight() - BottomMargin());
  if (fDataRow) DrawCells(ARow, PageRow, Y1, Y2, PageFull, GroupEnd);
  else DrawSums(ARow, PageRow, Y1, Y2, PageFull, GroupEnd);
  DrawRowLines(ARow, fDataRow, PageFull, GroupEnd);
  FYPosition += FRunCellHeight;
  if (GroupEnd && OnAfterGroupPrint) OnAfterGroupPrint(this, PageFull, FYPosition);
  return PageFull;
}

// Title and data rows.
void TvzQueryPrev::DrawCells(int ARow, int PageRow, int Y1, int Y2, bool& PageFull,
                             bool& GroupEnd) {
  const bool Title = PageRow == 0;
  int X = LeftMargin();
  for (int I = 0; I < FPrintColCount; ++I) {
    const TvzQueryColumn* C = FColumns->Items(I);
    const TRect R = Rect(X, Y1, X + C->Width(), Y2);
    QString Text;
    // A repeated value is left blank only below the page's first data row, so a new page starts
    // with its values in full.
    if (C->ContValuesPrint() || PageRow <= 1 || !IsSameAsPrior(I))
      Text = GetCellText(ARow, I, 0, true);
    if (OnBeforePrintCell) {
      SelectDefaultFont();
      OnBeforePrintCell(this, R, I, ARow, PageRow, Text, true);
    }
    if (OnPrintCell) {
      SelectDefaultFont();
      OnPrintCell(this, R, I, ARow, PageRow, Text, true);
    } else {
      SelectColumnFont(Title ? C->TitleFont() : C->Font());
      DrawColumn(R, Text, Title ? C->TitleAlignment() : C->Alignment(), C->HorzSpace());
    }
    if (!Title) {
      // Only a grouping or page-breaking column acts on a change; every
      // column's field must exist all the same.
      if (C->GroupNewPage() || C->Grouping()) {
        // When sum rows follow, the group end is left to them; otherwise the page would break
        // between a group and its sums.
        if (!IsSameAsNext(I) && gTotalRowCnt == 0) {
          GroupEnd = true;
          if (C->GroupNewPage()) PageFull = true;
        }
      } else {
        RunField(I);
      }
    }
    X += C->Width();
  }
  // With no record left, a full page must not bring on another that holds only a title.
  if (FTotalArrayCol == 0 && FIsLast) PageFull = false;
}

// Sum rows.
void TvzQueryPrev::DrawSums(int ARow, int PageRow, int Y1, int Y2, bool& PageFull, bool& GroupEnd) {
  int X = LeftMargin();
  int SumIndex = 0;
  for (int I = 0; I < FPrintColCount; ++I) {
    const TvzQueryColumn* C = FColumns->Items(I);
    const TRect R = Rect(X, Y1, X + C->Width(), Y2);
    QString Text;
    if (C->SumPrint()) Text = GetCellText(ARow, I, SumIndex, false);
    const bool Boxed = ARow == FTotalArrayRow - 1 && FTotalPrintType == TypeB &&
                       R.Left < LeftMargin() + FTotalTitleColWidth;
    if (OnBeforePrintCell && !Boxed) {
      SelectDefaultFont();
      OnBeforePrintCell(this, R, I, ARow, PageRow, Text, false);
    }
    if (OnPrintCell) {
      SelectDefaultFont();
      OnPrintCell(this, R, I, ARow, PageRow, Text, false);
    } else if (C->SumPrint()) {
      SelectColumnFont(C->Font());
      DrawColumn(R, Text, C->Alignment(), C->HorzSpace());
    }
    if (C->SumPrint()) ++SumIndex;
    X = R.Right;
  }

  // The caption: the grand total's, or the group caption of this level's
  // grouping column (level k is the (k+1)-th grouping column from the right).
  QString Caption;
  if (IsGrandTotalRow(ARow)) {
    Caption = FTotalCaption;
  } else {
    int Level = -1;
    for (int I = FPrintColCount - 1; I >= 0; --I) {
      if (!FColumns->Items(I)->Grouping()) continue;
      if (++Level == ARow) {
        Caption = GetCellText(ARow, I, 0, false);
        break;
      }
    }
  }

  if (gTotalRowCnt == 0) {
    // The last pending sum row: a change of any column ends the group here.
    for (int I = 0; I < FPrintColCount; ++I) {
      if (IsSameAsNext(I)) continue;
      if (FColumns->Items(I)->GroupNewPage()) PageFull = true;
      else GroupEnd = true;
    }
  } else {
    for (int I = 0; I < FPrintColCount; ++I) RunField(I);
  }
  if (FIsLast) {
    if (gTotalRowCnt == 0) PageFull = false;
    if (gTotalRowCnt == 1) GroupEnd = true;
  }

  if (!OnPrintCell && FDrawThisPage) {
    if (FTotalCaptionPos == 0) FTotalCaptionPos = LeftMargin() + FTotalTitleColWidth - 30;
    SelectColumnFont(FTotalCaptionFont.get());
    TextOutRC(FTotalCaptionPos, (Y1 + Y2) / 2, Caption);
  }
}

// ---- Look-ahead and look-back ---------------------------------------------------

bool TvzQueryPrev::IsSameAsNext(int Col) {
  TDataSet& D = RunDataSet();
  const QString Current = DisplayText(Col);
  D.Next();
  // On the last record Next fails without moving the cursor, so no Prior is needed. The answer is
  // true, and callers use FIsLast to recognise the end.
  if (D.Eof()) return true;
  const bool Same = DisplayText(Col) == Current;
  D.Prior();
  return Same;
}

bool TvzQueryPrev::IsSameAsPrior(int Col) {
  TDataSet& D = RunDataSet();
  D.Prior();
  if (D.Bof()) return false;
  QStringList Prior;
  // The columns to the left are compared as well, so a value is printed again when one of them
  // changes: b under Y after b under X.
  for (int I = 0; I <= Col; ++I) Prior << DisplayText(I);
  D.Next();
  for (int I = 0; I <= Col; ++I)
    if (DisplayText(I) != Prior[I]) return false;
  return true;
}

int TvzQueryPrev::CountEndingGroups() {
  LookAhead();
  // Each leading grouping column that stays the same takes one group off the count; the first that
  // changes ends its own group and those to its right. From X, P, b to X, Q, b one column stays,
  // so 3 - 1 = 2 sum rows follow. The last record ends all levels, the grand total included.
  int N = FTotalArrayRow - (FTotalPrint ? 1 : 0);
  for (int I = 0; I < FPrintColCount; ++I) {
    if (!FColumns->Items(I)->Grouping()) continue;
    if (!IsSameAsNext(I)) break;
    --N;
  }
  return FIsLast ? FTotalArrayRow : N;
}

// ---- Sums -----------------------------------------------------------------------

void TvzQueryPrev::AddToTotals() {
  int K = 0;
  for (int I = 0; I < FPrintColCount; ++I) {
    if (!FColumns->Items(I)->SumPrint()) continue;
    FTotalArray[0][size_t(K++)] += RunField(I)->ValueAsDouble();
  }
}

// Adds a level's sums to the next one and clears them for the next group. Group A with 1 and 2
// passes on 3, group B with 3 passes on 3, and the grand total reads 6. The grand total's own
// level is not cleared.
void TvzQueryPrev::RollUpTotals(int Level) {
  if (Level < 0 || Level >= FTotalArrayRow) return;
  std::vector<double>& Sums = FTotalArray[size_t(Level)];
  if (Level < FTotalArrayRow - 1) {
    std::vector<double>& Up = FTotalArray[size_t(Level + 1)];
    for (size_t K = 0; K < Sums.size(); ++K) Up[K] += Sums[K];
  }
  if (!IsGrandTotalRow(Level)) std::fill(Sums.begin(), Sums.end(), 0.0);
}

// ---- Cell texts -----------------------------------------------------------------

QString TvzQueryPrev::GetCellText(int ARow, int Col, int SumIndex, bool fDataRow) {
  const TvzQueryColumn* C = FColumns->Items(Col);
  if (fDataRow && ARow == 0) {
    if (!C->TitleCaption().trimmed().isEmpty()) return C->TitleCaption();
    try {
      return RunField(Col)->DisplayLabel();
    } catch (...) {
      return QString();
    }
  }
  if (fDataRow) {
    try {
      return DisplayText(Col);
    } catch (...) {
      return QString();
    }
  }
  // These two calls stand outside the try, so an exception from the field or the dataset ends the
  // run here, while the title and data texts above become empty.
  TField* F = RunField(Col);
  const QString S = DisplayText(Col);
  try {
    if (C->Grouping()) return Format(C->GroupSumCaption(), QVariantList{QVariant(S)});
    if (!C->SumPrint()) return QString();
    const double V = FTotalArray.at(size_t(ARow)).at(size_t(SumIndex));
    if (auto* N = dynamic_cast<const TNumericField*>(F); N && !N->DisplayFormat().isEmpty())
      return FormatFloat(N->DisplayFormat(), V);
    const Currency Amount = Currency::FromDouble(V);
    if (F->DataType() == ftCurrency)
      return CurrToStrF(Amount, ffCurrency, FormatSettings().CurrencyDecimals);
    return CurrToStrF(Amount, ffGeneral, 0);
  } catch (...) {
    return QString();
  }
}

// ---- Drawing --------------------------------------------------------------------

void TvzQueryPrev::DrawColumn(TRect R, const QString& Text, TAlignment Alignment, int HorzSpace) {
  if (Text.isEmpty() || !FDrawThisPage) return;
  switch (Alignment) {
    case taLeftJustify: TextRectLC(R.Left + HorzSpace, R.Right, R.Top, R.Bottom, Text); break;
    case taRightJustify: TextRectRC(R.Left, R.Right - HorzSpace, R.Top, R.Bottom, Text); break;
    case taCenter: TextRectCC(R.Left, R.Right, R.Top, R.Bottom, Text); break;
  }
}

void TvzQueryPrev::UsePen(const TPen* Pen) {
  if (TCanvas* C = Canvas()) C->Pen()->Assign(Pen);
}

void TvzQueryPrev::SelectColumnFont(const TFont* Font) {
  FontAssign(Font);
  FontHeight(Font->Height());
}

void TvzQueryPrev::SelectDefaultFont() { SelectColumnFont(FDefaultFont.get()); }

void TvzQueryPrev::DrawRowLines(int ARow, bool fDataRow, bool PageFull, bool GroupEnd) {
  // On a page that is not drawn the pens still follow the rows.
  const auto Line = [this](int XA, int XB, int YA, int YB) {
    if (FDrawThisPage) TCustomvzPrev::Line(XA, XB, YA, YB);
  };
  const int X1 = LeftMargin(), X2 = X1 + FPrintWidth;
  const int Y1 = FYPosition, Y2 = Y1 + FRunCellHeight;
  const TPen* Last = nullptr;
  if (fDataRow && ARow == 0) {
    UsePen(FFrameHorzLine.get());
    Line(X1, X2, Y1, Y1);
    Line(X1, X2, Y2, Y2);
    Last = FFrameHorzLine.get();
  } else if (fDataRow) {
    UsePen(FOldPen.get());
    Line(X1, X2, Y1, Y1);
    if (PageFull) Last = FFrameHorzLine.get();
    else if (gTotalRowCnt > 0) Last = FTotalTopHorzLine.get();
    else if (FIsLast) Last = FFrameHorzLine.get();
    else if (GroupEnd && OnAfterGroupPrint) Last = FFrameHorzLine.get();
    else Last = FCellHorzLine.get();
    FOldPen->Assign(Last);
    UsePen(Last);
    Line(X1, X2, Y2, Y2);
  } else if (IsGrandTotalRow(ARow)) {
    UsePen(FOldPen.get());
    DrawColumnLines(ARow, Y1, false);
    return;
  } else {
    UsePen(FOldPen.get());
    Line(X1, X2, Y1, Y1);
    if (PageFull) Last = FFrameHorzLine.get();
    else if (FIsLast && gTotalRowCnt == 1) Last = FFrameHorzLine.get();
    else if (gTotalRowCnt == 0)
      Last = OnAfterGroupPrint ? FFrameHorzLine.get() : FTotalEndHorzLine.get();
    else Last = FCellHorzLine.get();
    FOldPen->Assign(Last);
    UsePen(Last);
    Line(X1, X2, Y2, Y2);
    DrawColumnLines(ARow, Y1, false);
    return;
  }
  if (Last->Style() != psClear) DrawColumnLines(ARow, Y1, true);
}

void TvzQueryPrev::DrawColumnLines(int ARow, int Y1, bool fDataRow) {
  if (!FDrawThisPage) return;
  const int Left = LeftMargin(), Right = Left + FPrintWidth;
  const int Y2 = Y1 + FRunCellHeight;
  auto VLine = [&](const TPen* Pen, int X) {
    UsePen(Pen);
    Line(X, X, Y1, Y2);
  };
  if (fDataRow) {
    VLine(FFrameVertLine.get(), Left);
    VLine(FFrameVertLine.get(), Right);
    int X = Left;
    for (int I = 0; I + 1 < FPrintColCount; ++I) {
      X += FColumns->Items(I)->Width();
      VLine(FCellVertLine.get(), X);
    }
    return;
  }
  if (FColumns->Count() <= 1) {
    VLine(FFrameVertLine.get(), Left);
    VLine(FFrameVertLine.get(), Right);
    return;
  }
  // Separators from the first summed column (from index 1 on) to the right;
  // the caption area left of it has none.
  int X = Left;
  bool Separate = false;
  for (int I = 0; I < FPrintColCount; ++I) {
    const TvzQueryColumn* C = FColumns->Items(I);
    if (!Separate && I >= 1 && C->SumPrint()) Separate = true;
    if (Separate) VLine(FCellVertLine.get(), X);
    X += C->Width();
  }
  if (IsGrandTotalRow(ARow) && FTotalPrintType == TypeB) {
    const int BoxLeft = Left + FTotalTitleColWidth, BoxRight = BoxLeft + FTotalPrintColWidth;
    VLine(FFrameVertLine.get(), BoxLeft);
    VLine(FFrameVertLine.get(), BoxRight);
    UsePen(FFrameHorzLine.get());
    Line(BoxLeft, BoxRight, Y1, Y1);
    Line(BoxLeft, BoxRight, Y2, Y2);
  } else if (IsGrandTotalRow(ARow)) {
    VLine(FFrameVertLine.get(), Left);
    VLine(FFrameVertLine.get(), Right);
    UsePen(FFrameHorzLine.get());
    Line(Left, Right, Y1, Y1);
    Line(Left, Right, Y2, Y2);
  } else {
    VLine(FFrameVertLine.get(), Left);
    VLine(FFrameVertLine.get(), Right);
  }
}

}  // namespace vz
