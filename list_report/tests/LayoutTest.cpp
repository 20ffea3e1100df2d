// The pages of the list report, read back from the recording: rows per page,
// fitting columns, groups with their sums and the grand total, page breaks
// after groups, repeated values, the ruled lines and their pens.
#include "ReportTestUtil.h"

#include "core/Exceptions.h"
#include "data/Tables.h"

#include <gtest/gtest.h>
#include <memory>

namespace vz {
namespace {

using test::AddColumn;
using test::AllRows;
using test::Backend;
using test::NewReport;
using test::ReadPage;
using Pages = std::vector<std::vector<std::string>>;

struct TCol {
  const char* Field;
  int Width;
  bool Grouping = false, SumPrint = false, GroupNewPage = false, ContValues = true;
};

struct LayoutCase {
  const char* Name;
  const char* Table;
  int PaperH, Top, Bottom, Cell;
  std::vector<TCol> Cols;
  bool TotalPrint;
  Pages Want;
  std::vector<bool> AfterGroup;  // ChangePage of every OnAfterGroupPrint, in order
};

// Paper 2100 wide, side margins 100: columns start at x = 100.
const LayoutCase LayoutCases[] = {
    {"sums_and_grand_total",
     "lr_abc",
     2968,
     150,
     200,
     81,
     {{"k", 300, true}, {"v", 300, false, true}},
     true,
     {{"k | v", "A | 1", "A | 2", "A計 | 3", "B | 3", "B計 | 3", "総計 | 6"}},
     {false, false}},
    {"no_groups_no_sums",
     "lr_abc",
     2968,
     150,
     200,
     81,
     {{"k", 300}, {"v", 300}},
     false,
     {{"k | v", "A | 1", "A | 2", "B | 3"}},
     {}},
    {"group_new_page_without_sums",
     "lr_pg",
     1000,
     100,
     100,
     100,
     {{"grp", 300, true, false, true}, {"name", 300}},
     false,
     {{"grp | name", "A | n1", "A | n2", "A | n3"},
      {"grp | name", "B | n4", "B | n5", "B | n6", "B | n7"},
      {"grp | name", "C | n8"}},
     {true, true}},
    {"group_new_page_with_sums",
     "lr_pg",
     1000,
     100,
     100,
     100,
     {{"grp", 300, true, false, true}, {"name", 300}, {"amount", 300, false, true}},
     false,
     {{"grp | name | amount", "A | n1 | 1", "A | n2 | 2", "A | n3 | 3", " | A計 | 6"},
      {"grp | name | amount", "B | n4 | 4", "B | n5 | 5", "B | n6 | 6", "B | n7 | 7",
       " | B計 | 22"},
      {"grp | name | amount", "C | n8 | 8", " | C計 | 8"}},
     {true, true}},
    {"repeated_values_blank_below_the_page_top",
     "lr_pg",
     1000,
     100,
     100,
     100,
     {{"grp", 300, false, false, false, false}, {"name", 300}},
     false,
     {{"grp | name", "A | n1", " | n2", " | n3", "B | n4", " | n5", " | n6"},
      {"grp | name", "B | n7", "C | n8"}},
     {}},
    {"group_ending_on_the_last_row_of_a_page",
     "lr_pg",
     700,
     100,
     100,
     100,
     {{"grp", 300, true}, {"name", 300}, {"amount", 300, false, true}},
     true,
     {{"grp | name | amount", "A | n1 | 1", "A | n2 | 2", "A | n3 | 3"},
      {"grp | name | amount", " | A計 | 6", "B | n4 | 4", "B | n5 | 5"},
      {"grp | name | amount", "B | n6 | 6", "B | n7 | 7", " | B計 | 22"},
      {"grp | name | amount", "C | n8 | 8", " | C計 | 8", " | 総計 | 36"}},
     {false, true, false}},
    {"three_levels",
     "lr_three",
     2968,
     150,
     200,
     81,
     {{"g1", 200, true}, {"g2", 200, true}, {"g3", 200, true}, {"amount", 300, false, true}},
     true,
     {{"g1 | g2 | g3 | amount", "X | P | a | 10", "X | P | a | 20", " |  | a計 | 30",
       "X | P | b | 5", " |  | b計 | 5", " |  | P計 | 35", "X | Q | b | 1", " |  | b計 | 1",
       " |  | Q計 | 1", " |  | X計 | 36", "Y | Q | b | 2", " |  | b計 | 2", " |  | Q計 | 2",
       " |  | Y計 | 2", " |  | 総計 | 38"}},
     {false, false, false, false}},
    {"empty_dataset",
     "lr_empty",
     2968,
     150,
     200,
     81,
     {{"k", 300, true}, {"v", 300, false, true}},
     true,
     {{"k | v"}},
     {}},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {
protected:
  void SetUp() override {
    QString Error;
    if (!test::PrepareFixtures(Backend::SQLite, Alias, &Error)) FAIL() << Error.toStdString();
  }
  QString Alias;
};

TEST_P(Layout, PagesHoldTheRowsOfTheCase) {
  const LayoutCase& C = GetParam();
  TComponent Form(nullptr);
  auto* T = new TTable(&Form);
  T->SetName(QStringLiteral("Table1"));
  T->SetDatabaseName(Alias);
  T->SetTableName(QString::fromUtf8(C.Table));
  TvzQueryPrev* R = NewReport(&Form, 2100, C.PaperH);
  R->SetDataSet(T);
  R->SetLeftMargin(100);
  R->SetRightMargin(100);
  R->SetTopMargin(C.Top);
  R->SetBottomMargin(C.Bottom);
  R->SetCellHeight(C.Cell);
  R->SetTotalPrint(C.TotalPrint);
  for (const TCol& Col : C.Cols) {
    TvzQueryColumn* Q = AddColumn(*R, QString::fromUtf8(Col.Field), Col.Width);
    Q->SetGrouping(Col.Grouping);
    Q->SetSumPrint(Col.SumPrint);
    Q->SetGroupNewPage(Col.GroupNewPage);
    Q->SetContValuesPrint(Col.ContValues);
  }
  std::vector<bool> AfterGroup;
  R->OnAfterGroupPrint = [&](TObject*, bool ChangePage, int&) { AfterGroup.push_back(ChangePage); };
  int Ends = 0;
  R->OnReportEnd = [&](TObject*, int, int) { ++Ends; };
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(AllRows(*R), C.Want);
  EXPECT_EQ(AfterGroup, C.AfterGroup);
  EXPECT_EQ(Ends, 1);
}

INSTANTIATE_TEST_SUITE_P(ListReport, Layout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A report over lr_abc or another fixture table, on a paper of our choosing.
class Report : public ::testing::Test {
protected:
  void SetUp() override {
    QString Error;
    if (!test::PrepareFixtures(Backend::SQLite, Alias, &Error)) FAIL() << Error.toStdString();
  }
  TvzQueryPrev* Make(const QString& Table, int PaperW = 2100, int PaperH = 2968) {
    R = NewReport(&Form, PaperW, PaperH);
    T = test::AttachTable(*R, Form, Alias, Table);
    return R;
  }
  // Every pen its own width, so that a line tells which pen drew it.
  void DistinctPens() {
    const int Widths[] = {4, 5, 2, 3, 6, 7};
    for (int I = 0; I < 6; ++I) {
      TPen P;
      P.SetWidth(Widths[I]);
      R->SetLinePen(I + 1, &P);
    }
  }
  QString Alias;
  TComponent Form{nullptr};
  TTable* T = nullptr;
  TvzQueryPrev* R = nullptr;
};

TEST_F(Report, RowsPerPageFollowThePaperAndTheCellHeight) {
  struct Case {
    int PaperH, Top, Bottom, Cell;
    std::vector<int> RowsPerPage;  // data rows
    int LastRowTop;                // top of the last row of page 1
  };
  const Case Cases[] = {
      // 2661 + 162 = 2823 is not below 2768: the 32nd row (title included) ends the page.
      {2968, 150, 200, 81, {31, 31, 31, 7}, 2661},
      // Ten rows a page fill ten pages exactly; no empty page follows.
      {1400, 100, 100, 100, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 1100},
      {1000, 200, 50, 120, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 800},
  };
  for (const Case& C : Cases) {
    TComponent Own(nullptr);
    auto* Tab = new TTable(&Own);
    Tab->SetDatabaseName(Alias);
    Tab->SetTableName(QStringLiteral("lr_many"));
    TvzQueryPrev* Q = NewReport(&Own, 2100, C.PaperH);
    Q->SetDataSet(Tab);
    Q->SetTopMargin(C.Top);
    Q->SetBottomMargin(C.Bottom);
    Q->SetLeftMargin(100);
    Q->SetCellHeight(C.Cell);
    AddColumn(*Q, QStringLiteral("name"), 400);
    ASSERT_TRUE(Q->MakePages());
    ASSERT_EQ(Q->PageCount(), int(C.RowsPerPage.size())) << C.PaperH;
    int Record = 0;
    for (int P = 1; P <= Q->PageCount(); ++P) {
      const auto Page = ReadPage(*Q, P);
      std::vector<std::string> Want{"name"};
      for (int I = 0; I < C.RowsPerPage[size_t(P - 1)]; ++I)
        Want.push_back("r" + std::to_string(++Record));
      EXPECT_EQ(Page.Rows, Want) << C.PaperH << " page " << P;
    }
    // The bottom line of the last row of page 1.
    const auto First = ReadPage(*Q, 1);
    int Bottom = 0;
    for (const auto& L : First.HLines) Bottom = std::max(Bottom, L.Y);
    EXPECT_EQ(Bottom, C.LastRowTop + C.Cell) << C.PaperH;
  }
}

TEST_F(Report, PagesOutsideTheDrawnRangeAreLaidOutButNotDrawn) {
  Make(QStringLiteral("lr_pg"), 2100, 700);
  DistinctPens();
  AddColumn(*R, QStringLiteral("grp"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("name"), 400);
  AddColumn(*R, QStringLiteral("amount"), 400)->SetSumPrint(true);
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  const std::vector<test::TPageContent> Whole = test::AllPages(*R);
  ASSERT_GE(Whole.size(), 4u);
  const int Last = int(Whole.size());
  for (const auto& [First, To] : {std::pair{2, 3}, std::pair{Last, Last}, std::pair{1, 0}}) {
    R->SetDrawnPages(First, To);
    ASSERT_TRUE(R->MakePages());
    const std::vector<test::TPageContent> Part = test::AllPages(*R);
    ASSERT_EQ(Part.size(), Whole.size()) << First << "-" << To;
    for (int P = 1; P <= Last; ++P) {
      const test::TPageContent& Got = Part[size_t(P - 1)];
      if (P >= First && P <= To) {
        // The same page as in the whole run: rows, sums, and the pens the rules
        // carried over from the pages before.
        EXPECT_EQ(Got, Whole[size_t(P - 1)]) << "page " << P;
      } else {
        EXPECT_TRUE(Got.Texts.empty() && Got.HLines.empty() && Got.VLines.empty()) << "page " << P;
      }
    }
  }
  // A run that ends after the last drawn page.
  R->SetDrawnPages(2, 3, true);
  ASSERT_TRUE(R->MakePages());
  const std::vector<test::TPageContent> Head = test::AllPages(*R);
  ASSERT_EQ(Head.size(), 3u);
  EXPECT_EQ(Head[1], Whole[1]);
  EXPECT_EQ(Head[2], Whole[2]);
  R->SetDrawnPages(1, INT32_MAX);
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(test::AllPages(*R), Whole);
}

TEST_F(Report, LeadingColumnsThatFitArePrinted) {
  Make(QStringLiteral("lr_pg"));
  R->SetRightMargin(100);  // 2100 - 100 - 100 = 1900 across
  const std::pair<const char*, int> Cols[] = {
      {"grp", 600}, {"name", 600}, {"amount", 800}, {"id", 100}};
  for (auto [F, W] : Cols) AddColumn(*R, QString::fromUtf8(F), W);
  R->Columns()->Items(2)->SetSumPrint(true);
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(R->PrintWidth(), 1200);
  EXPECT_EQ(R->PrintColCount(), 2);  // the narrow fourth column stays out too
  // The summed column is not printed: nothing is summed and no grand total.
  EXPECT_EQ(R->TotalArrayCol(), 0);
  EXPECT_EQ(R->TotalArrayRow(), 0);
  EXPECT_FALSE(R->TotalPrint());
  EXPECT_EQ(R->TotalTitleColWidth(), 1200);
  EXPECT_EQ(R->TotalPrintColWidth(), 0);
  EXPECT_EQ(ReadPage(*R, 1).Rows[1], "A | n1");
  EXPECT_EQ(R->PrintHeight(), 2968 - 150 - 200);

  // A first column wider than the page: nothing is made, earlier pages stay.
  const int Pages = R->PageCount();
  const auto Before = ReadPage(*R, 1);
  R->Columns()->Items(0)->SetWidth(1901);
  EXPECT_FALSE(R->MakePages());
  EXPECT_EQ(R->PrintColCount(), 0);
  EXPECT_EQ(R->PageCount(), Pages);
  const auto After = ReadPage(*R, 1);
  EXPECT_EQ(After.HLines, Before.HLines);
  ASSERT_EQ(After.Texts.size(), Before.Texts.size());
  for (size_t I = 0; I < After.Texts.size(); ++I)
    EXPECT_EQ(After.Texts[I].Chars, Before.Texts[I].Chars);
}

TEST_F(Report, SummedColumnsWithoutGroupsOrGrandTotalSumNothing) {
  Make(QStringLiteral("lr_abc"));
  AddColumn(*R, QStringLiteral("k"), 300);
  AddColumn(*R, QStringLiteral("v"), 300)->SetSumPrint(true);
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(R->TotalArrayCol(), 0);
  EXPECT_EQ(R->TotalArrayRow(), 0);
  EXPECT_EQ(R->TotalTitleColWidth(), 300);
  EXPECT_EQ(ReadPage(*R, 1).Rows, (std::vector<std::string>{"k | v", "A | 1", "A | 2", "B | 3"}));
}

TEST_F(Report, RowLinesTakeThePenOfTheirRule) {
  Make(QStringLiteral("lr_abc"));
  DistinctPens();
  AddColumn(*R, QStringLiteral("k"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("v"), 300)->SetSumPrint(true);
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  const auto Page = ReadPage(*R, 1);
  // Rows from y = 150, 81 high: title, A 1, A 2, A計, B 3, B計, 総計.
  std::vector<test::THLine> Want = {
      {150, 100, 700, 4}, {231, 100, 700, 4},  // title: frame
      {231, 100, 700, 1}, {312, 100, 700, 2},  // first data row: a new pen above, cell line below
      {312, 100, 700, 2}, {393, 100, 700, 6},  // sum rows follow: total top line
      {393, 100, 700, 6}, {474, 100, 700, 7},  // last sum row of the group: total end line
      {474, 100, 700, 7}, {555, 100, 700, 6},
      {555, 100, 700, 6}, {636, 100, 700, 4},  // last record, one more sum row: frame
      {636, 100, 700, 4}, {717, 100, 700, 4},  // grand total, TypeA: framed across
  };
  EXPECT_EQ(Page.HLines, Want);
  // Title and data rows: frame at both ends, a separator between the columns.
  // Sum rows: a separator at the summed column, frame at both ends.
  std::vector<test::TVLine> WantV;
  for (int Row = 0; Row < 7; ++Row) {
    const int Y = 150 + Row * 81;
    if (Row == 0 || Row == 1 || Row == 2 || Row == 4)
      WantV.insert(WantV.end(), {{100, Y, Y + 81, 5}, {700, Y, Y + 81, 5}, {400, Y, Y + 81, 3}});
    else WantV.insert(WantV.end(), {{400, Y, Y + 81, 3}, {100, Y, Y + 81, 5}, {700, Y, Y + 81, 5}});
  }
  EXPECT_EQ(Page.VLines, WantV);
}

TEST_F(Report, GrandTotalFramings) {
  for (TTotalPrintType Type : {TypeA, TypeB}) {
    TComponent Own(nullptr);
    auto* Tab = new TTable(&Own);
    Tab->SetDatabaseName(Alias);
    Tab->SetTableName(QStringLiteral("lr_three"));
    TvzQueryPrev* Q = NewReport(&Own, 2100, 2968);
    Q->SetDataSet(Tab);
    Q->SetLeftMargin(100);
    Q->SetTopMargin(150);
    Q->SetCellHeight(81);
    for (const char* G : {"g1", "g2", "g3"})
      AddColumn(*Q, QString::fromUtf8(G), 200)->SetGrouping(true);
    AddColumn(*Q, QStringLiteral("amount"), 300)->SetSumPrint(true);
    Q->SetTotalPrint(true);
    Q->SetTotalPrintType(Type);
    std::vector<int> LastLevelCells;  // ACol of the cells offered in the grand-total row
    Q->OnBeforePrintCell = [&](TObject*, TRect, int ACol, int ARow, int, QString&, bool fDataRow) {
      if (!fDataRow && ARow == 3) LastLevelCells.push_back(ACol);
    };
    ASSERT_TRUE(Q->MakePages());
    EXPECT_EQ(Q->TotalArrayRow(), 4);
    EXPECT_EQ(Q->TotalTitleColWidth(), 600);
    EXPECT_EQ(Q->TotalPrintColWidth(), 300);
    // The caption's right end, filled in at first use and kept.
    EXPECT_EQ(Q->TotalCaptionPos(), 100 + 600 - 30);
    const auto Page = ReadPage(*Q, 1);
    const int Y1 = 150 + 15 * 81, Y2 = Y1 + 81;  // the grand-total row is the 16th
    auto HasH = [&](test::THLine L) {
      return std::find(Page.HLines.begin(), Page.HLines.end(), L) != Page.HLines.end();
    };
    auto HasV = [&](test::TVLine L) {
      return std::find(Page.VLines.begin(), Page.VLines.end(), L) != Page.VLines.end();
    };
    if (Type == TypeA) {
      EXPECT_TRUE(HasH({Y2, 100, 1000, 4}));
      EXPECT_TRUE(HasV({100, Y1, Y2, 4}));
      EXPECT_TRUE(HasV({1000, Y1, Y2, 4}));
      EXPECT_EQ(LastLevelCells, (std::vector<int>{0, 1, 2, 3}));
    } else {
      // Boxed from the summed area's left edge to the right edge only.
      EXPECT_FALSE(HasH({Y2, 100, 1000, 4}));
      EXPECT_TRUE(HasH({Y1, 700, 1000, 4}));
      EXPECT_TRUE(HasH({Y2, 700, 1000, 4}));
      EXPECT_TRUE(HasV({700, Y1, Y2, 4}));
      EXPECT_TRUE(HasV({1000, Y1, Y2, 4}));
      EXPECT_FALSE(HasV({100, Y1, Y2, 4}));
      EXPECT_EQ(LastLevelCells, (std::vector<int>{3}));
    }
    // Later runs keep the caption position that the first one filled in.
    Q->SetLeftMargin(200);
    ASSERT_TRUE(Q->MakePages());
    EXPECT_EQ(Q->TotalCaptionPos(), 670);
  }
}

TEST_F(Report, ClearPenSuppressesTheRowsVerticalLines) {
  Make(QStringLiteral("lr_abc"));
  TPen Clear;
  Clear.SetStyle(psClear);
  R->SetCellHorzLine(&Clear);
  AddColumn(*R, QStringLiteral("k"), 300);
  AddColumn(*R, QStringLiteral("v"), 300);
  ASSERT_TRUE(R->MakePages());
  std::vector<int> RowsWithVerticals;
  for (const auto& L : ReadPage(*R, 1).VLines)
    if (L.X == 100) RowsWithVerticals.push_back((L.Y1 - 150) / 81);
  // A 1 and A 2 end with the clear cell line; the title and the last row with the frame.
  EXPECT_EQ(RowsWithVerticals, (std::vector<int>{0, 3}));
}

TEST_F(Report, OnPrintCellDrawsInsteadOfTheComponentButLinesStay) {
  Make(QStringLiteral("lr_abc"));
  AddColumn(*R, QStringLiteral("k"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("v"), 300)->SetSumPrint(true);
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  const auto Plain = ReadPage(*R, 1);
  std::vector<std::string> Cells;
  R->OnPrintCell = [&](TObject*, TRect, int ACol, int ARow, int PageRow, const QString& Text,
                       bool fDataRow) {
    Cells.push_back(std::to_string(ARow) + "/" + std::to_string(PageRow) + "/" +
                    std::to_string(ACol) + "/" + (fDataRow ? "d" : "s") + ":" + Text.toStdString());
  };
  ASSERT_TRUE(R->MakePages());
  const auto Drawn = ReadPage(*R, 1);
  EXPECT_TRUE(Drawn.Texts.empty());  // no cell text, no caption
  EXPECT_EQ(Drawn.HLines, Plain.HLines);
  EXPECT_EQ(Drawn.VLines, Plain.VLines);
  const std::vector<std::string> Want = {"0/0/0/d:k", "0/0/1/d:v", "1/1/0/d:A", "1/1/1/d:1",
                                         "2/2/0/d:A", "2/2/1/d:2", "0/3/0/s:",  "0/3/1/s:3",
                                         "3/4/0/d:B", "3/4/1/d:3", "0/5/0/s:",  "0/5/1/s:3",
                                         "1/6/0/s:",  "1/6/1/s:6"};
  EXPECT_EQ(Cells, Want);
}

TEST_F(Report, NumberFormatsOfTheSums) {
  // price is a currency field, rate a float field with a display format.
  Make(QStringLiteral("lr_money"));
  AddColumn(*R, QStringLiteral("k"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("price"), 400)->SetSumPrint(true);
  AddColumn(*R, QStringLiteral("rate"), 400)->SetSumPrint(true);
  R->SetTotalPrint(true);
  T->Open();
  ASSERT_EQ(T->FieldByName(QStringLiteral("price"))->DataType(), ftCurrency);
  auto* Rate = dynamic_cast<TNumericField*>(T->FieldByName(QStringLiteral("rate")));
  ASSERT_NE(Rate, nullptr);
  Rate->SetDisplayFormat(QStringLiteral("0.00"));
  test::FormatSettingsGuard Japanese(TFormatSettings::Japanese());
  ASSERT_TRUE(R->MakePages());
  const auto Rows = ReadPage(*R, 1).Rows;
  ASSERT_EQ(Rows.size(), 7u);
  const QString Yen = FormatSettings().CurrencyString;
  EXPECT_EQ(QString::fromStdString(Rows[3]),
            QStringLiteral("A計 | %1 | 0.63").arg(Yen + QStringLiteral("1,334")));
  EXPECT_EQ(QString::fromStdString(Rows[6]),
            QStringLiteral("総計 | %1 | 2.38").arg(Yen + QStringLiteral("1,341")));
}

}  // namespace
}  // namespace vz
