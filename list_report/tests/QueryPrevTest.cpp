// The list report component: defaults and setters, the columns' derived
// settings and designer rules, events in their order with the default font,
// the dataset put back after a run (also after a failed one), both datasets
// on SQLite and PostgreSQL, the stored form and a rendered page.
#include "ReportTestUtil.h"

#include "PgServer.h"
#include "preview/tests/PdfTools.h"
#include "core/Exceptions.h"
#include "data/Tables.h"
#include "streaming/Streaming.h"
#include "support/EventRoot.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vz {
namespace {

using test::AddColumn;
using test::AllPages;
using test::AllRows;
using test::Backend;
using test::NewReport;
using test::ReadPage;

// A report made in code starts from the constructor's values alone: no owner, no designer and no
// dataset. The pen, caption and font values here are also what the stored form tests rely on,
// since a value equal to its default is left out of the stored form.
TEST(QueryPrevComponent, DefaultsAtRunTime) {
  TvzQueryPrev R(nullptr);
  EXPECT_EQ(R.AboutVCL(), QStringLiteral("Version 9.01"));
  // Zero stands for a height never set. When pages are made, the row height is then worked out
  // from the printed height and RowCount, and the property itself stays 0.
  EXPECT_EQ(R.CellHeight(), 0);
  EXPECT_EQ(R.RowCount(), 40);
  EXPECT_EQ(R.TotalCaption(), QStringLiteral("総計"));
  EXPECT_FALSE(R.TotalPrint());
  EXPECT_EQ(R.TotalPrintType(), TypeA);
  EXPECT_EQ(R.TotalCaptionPos(), 0);
  // Widths are in page units of 0.1 mm, so the frame rules are 0.4 mm wide and the other four 0.2
  // mm.
  const std::pair<TPen*, int> Pens[] = {{R.FrameHorzLine(), 4},    {R.FrameVertLine(), 4},
                                        {R.CellHorzLine(), 2},     {R.CellVertLine(), 2},
                                        {R.TotalTopHorzLine(), 2}, {R.TotalEndHorzLine(), 2}};
  for (auto [Pen, Width] : Pens) {
    EXPECT_EQ(Pen->Width(), Width);
    EXPECT_EQ(Pen->Color(), clBlack);
    EXPECT_EQ(Pen->Style(), psSolid);
  }
  // A new font of height -12 at 96 pixels per inch, at the page scale.
  EXPECT_EQ(R.TotalCaptionFont()->Height(), -31);
  // The scale explains the height above: -12 * 254 / 96 is -31.75, and the fraction is cut off
  // toward zero, giving -31.
  EXPECT_EQ(R.TotalCaptionFont()->PixelsPerInch(), 254);
  TvzQueryColumn* C = R.Columns()->Add();
  EXPECT_EQ(C->vzQueryPrev(), &R);
  EXPECT_EQ(C->Font()->Height(), -31);
  EXPECT_EQ(C->TitleFont()->Height(), -31);
  EXPECT_EQ(C->TitleFont()->PixelsPerInch(), 254);
  EXPECT_EQ(C->HorzSpace(), 8);
  EXPECT_TRUE(C->ContValuesPrint());
  EXPECT_EQ(C->Width(), 0);
  EXPECT_EQ(C->FieldType(), ftUnknown);
  EXPECT_EQ(C->Alignment(), taLeftJustify);
  EXPECT_EQ(C->DisplayName(), QStringLiteral("TvzQueryColumn"));
  EXPECT_FALSE(R.MakePages());  // no dataset
  // A run refused for want of a dataset never starts recording, so the draw type stays at dtNone.
  // A run that starts and then fails leaves dtCont instead.
  EXPECT_EQ(R.DrawType(), dtNone);
}

// Shows which bad assignments are dropped silently and which raise. Each good value is set before
// the bad one, so an ignored call can be told from one that resets the property.
TEST(QueryPrevComponent, SettersIgnoreWhatTheyMustIgnore) {
  TvzQueryPrev R(nullptr);
  R.SetCellHeight(81);
  R.SetRowCount(0);
  R.SetCellHeight(-5);
  EXPECT_EQ(R.CellHeight(), 81);
  EXPECT_EQ(R.RowCount(), 40);  // independent at run time
  // A null pen is ignored, and the constructor's width of 4 remains.
  R.SetFrameHorzLine(nullptr);
  EXPECT_EQ(R.FrameHorzLine()->Width(), 4);
  TPen Dashed;
  Dashed.SetStyle(psDash);
  Dashed.SetWidth(9);
  R.SetTotalEndHorzLine(&Dashed);
  EXPECT_EQ(R.TotalEndHorzLine()->Style(), psDash);
  EXPECT_EQ(R.TotalEndHorzLine()->Width(), 9);
  // Unlike the pens and a column's font, the grand total's font does not ignore null: it raises
  // EAssignError.
  EXPECT_THROW(R.SetTotalCaptionFont(nullptr), EAssignError);
  TvzQueryColumn* C = R.Columns()->Add();
  C->SetFont(nullptr);
  // Assigning a column its own font must leave it intact; a setter that cleared the target before
  // copying would lose the height.
  C->SetFont(C->Font());
  EXPECT_EQ(C->Font()->Height(), -31);
  // At run time a column may both group and sum.
  C->SetGrouping(true);
  // The order matters only in the designer, where the second of the two settings would be refused.
  C->SetSumPrint(true);
  EXPECT_TRUE(C->Grouping());
  EXPECT_TRUE(C->SumPrint());
  // Columns are copied from another collection.
  TvzQueryPrev Other(nullptr);
  TvzQueryColumn* O = Other.Columns()->Add();
  O->SetFieldName(QStringLiteral("Company"));
  O->SetWidth(600);
  O->TitleFont()->SetHeight(-50);
  // The items are copied into R's own collection, so the caption font's height and the width come
  // along. The null assignment after it must not empty the collection, hence the count of one
  // below.
  R.SetColumns(Other.Columns());
  R.SetColumns(nullptr);
  ASSERT_EQ(R.Columns()->Count(), 1);
  EXPECT_EQ(R.Columns()->Items(0)->FieldName(), QStringLiteral("Company"));
  EXPECT_EQ(R.Columns()->Items(0)->Width(), 600);
  EXPECT_EQ(R.Columns()->Items(0)->TitleFont()->Height(), -50);
  // A copied column belongs to the report that received it, not to the one it was copied from.
  EXPECT_EQ(R.Columns()->Items(0)->vzQueryPrev(), &R);
}

// In the designer RowCount and CellHeight each recompute the other from the printed height, and a
// column cannot both group and sum. At run time neither rule holds, so SetDesigning has to come
// before the setters under test.
TEST(QueryPrevComponent, DesignerCouplesRowCountAndCellHeightAndExcludesGroupingFromSums) {
  TComponent Form(nullptr);
  TvzQueryPrev* R = NewReport(&Form, 2100, 2968);
  R->SetDesigning(true);
  R->SetTopMargin(150);
  R->SetBottomMargin(200);
  R->SetCellHeight(81);
  // 2968 less the margins of 150 and 200 leaves 2618.
  EXPECT_EQ(R->PrintHeight(), 2618);
  // 2618 / 81 is 32.3, so 32 whole rows fit.
  EXPECT_EQ(R->RowCount(), 32);
  R->SetRowCount(40);
  // Integer division: 2618 / 40 gives 65, and going back to 32 rows gives 2618 / 32 = 81.
  EXPECT_EQ(R->CellHeight(), 2618 / 40);
  R->SetRowCount(32);
  EXPECT_EQ(R->CellHeight(), 81);
  TvzQueryColumn* C = R->Columns()->Add();
  C->SetGrouping(true);
  // Whichever setting comes first wins and the later one is dropped without an error. The second
  // half repeats this the other way round, after Grouping has been cleared.
  C->SetSumPrint(true);
  EXPECT_TRUE(C->Grouping());
  EXPECT_FALSE(C->SumPrint());
  C->SetGrouping(false);
  C->SetSumPrint(true);
  C->SetGrouping(true);
  EXPECT_TRUE(C->SumPrint());
  EXPECT_FALSE(C->Grouping());
}

// Gives each test a list report and a table on freshly prepared SQLite fixtures. R and T are raw
// pointers to components created for Form, so a test that deletes T must not use the pointer again
// before assigning a new table to it.
class WithData : public ::testing::Test {
protected:
  void SetUp() override {
    QString Error;
    if (!test::PrepareFixtures(Backend::SQLite, Alias, &Error)) FAIL() << Error.toStdString();
    R = NewReport(&Form, 2100, 2968);
    // No table is named yet. Each test on this fixture sets its table name before the dataset is
    // opened or pages are made.
    T = test::AttachTable(*R, Form, Alias, QString());
  }
  QString Alias;
  TComponent Form{nullptr};
  TTable* T = nullptr;
  TvzQueryPrev* R = nullptr;
};

// Naming a field on an open dataset copies the field's alignment, type and label into the column.
// The test then names a field that does not exist, and last frees the dataset.
TEST_F(WithData, FieldNameTakesTheFieldsSettings) {
  T->SetTableName(QStringLiteral("lr_abc"));
  T->Open();
  T->FieldByName(QStringLiteral("v"))->SetDisplayLabel(QStringLiteral("金額"));
  TvzQueryColumn* C = R->Columns()->Add();
  // Set before the field name so that a width taken from the field would show as a change from 77.
  C->SetWidth(77);
  C->SetFieldName(QStringLiteral("v"));
  EXPECT_EQ(C->Alignment(), taRightJustify);
  EXPECT_EQ(C->FieldType(), ftInteger);
  EXPECT_EQ(C->TitleCaption(), QStringLiteral("金額"));
  EXPECT_EQ(C->TitleAlignment(), taCenter);
  // The %s stands for the group's value: the group A gets the sum caption A計.
  EXPECT_EQ(C->GroupSumCaption(), QStringLiteral("%s計"));
  EXPECT_EQ(C->Width(), 77);  // no printer to measure the "0" with
  // The display name joins the dataset's name and the field's name, and falls back to the class
  // name once the dataset is gone.
  EXPECT_EQ(C->DisplayName(), QStringLiteral("Table1.v"));
  // An unknown name is kept; the settings stay as they were.
  C->SetTitleCaption(QStringLiteral("x"));
  // The name is stored before the lookup fails, so the caller gets the error and the column still
  // holds the new name, while the caption keeps its former value.
  EXPECT_THROW(C->SetFieldName(QStringLiteral("nosuch")), EDatabaseError);
  EXPECT_EQ(C->FieldName(), QStringLiteral("nosuch"));
  EXPECT_EQ(C->TitleCaption(), QStringLiteral("x"));
  // Freeing the dataset clears DataSet; the report then makes nothing.
  delete T;
  EXPECT_EQ(R->DataSet(), nullptr);
  EXPECT_FALSE(R->MakePages());
  EXPECT_EQ(C->DisplayName(), QStringLiteral("TvzQueryColumn"));
}

// Each handler writes the page, position and canvas font height it sees into Log, and the whole
// sequence is compared at the end. Rows are 100 high, so the expected positions can be added up by
// hand.
TEST_F(WithData, EventsInTheirOrderWithTheDefaultFont) {
  T->SetTableName(QStringLiteral("lr_pg"));
  R->SetTopMargin(100);
  R->SetBottomMargin(100);
  R->SetCellHeight(100);
  R->SetHeaderMargin(40);
  R->SetFooterMargin(30);
  // Replaces the bottom margin of 100 set above. A margin of 2068 on a page 2968 high puts the
  // limit at 900.
  R->SetBottomMargin(2968 - 900);  // rows end above y = 900
  AddColumn(*R, QStringLiteral("grp"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("amount"), 300)->SetSumPrint(true);
  for (int I = 0; I < 2; ++I) {
    // Heights unlike the default -31, so that a column font left on the canvas when a handler is
    // called would show in the log.
    R->Columns()->Items(I)->Font()->SetHeight(-50);
    R->Columns()->Items(I)->TitleFont()->SetHeight(-60);
  }
  std::vector<std::string> Log;
  auto Font = [this] { return std::to_string(R->Canvas()->Font()->Height()); };
  R->OnReportStart = [&](TObject* S, int& Y) {
    EXPECT_EQ(S, R);
    Log.push_back("start y" + std::to_string(Y) + " f" + Font());
    // Y is passed by reference. Moving it from 100 to 150 shifts the table on page 1 only; page 2
    // starts at the top margin again.
    Y += 50;  // the table moves down by 5 mm
  };
  R->OnHeader = [&](TObject*, int Page, int Y) {
    Log.push_back("header " + std::to_string(Page) + " y" + std::to_string(Y) + " f" + Font());
  };
  R->OnBeforePrintCell = [&](TObject*, TRect, int ACol, int ARow, int PageRow, QString& Text,
                             bool fDataRow) {
    // fDataRow is true for the title row as well as for records, and false for sum rows. The title
    // is therefore picked out by ARow 0.
    if (ACol == 0 && fDataRow && ARow == 0)
      Log.push_back("title p" + std::to_string(PageRow) + " f" + Font());
    // Text is passed by reference too, and what the handler leaves in it is what gets drawn: the
    // sum 6 is recorded as =6.
    if (ACol == 1 && !fDataRow) Text = QStringLiteral("=") + Text;
  };
  R->OnAfterGroupPrint = [&](TObject*, bool ChangePage, int& Y) {
    Log.push_back("group " + std::string(ChangePage ? "page" : "same") + " y" + std::to_string(Y));
  };
  R->OnFooter = [&](TObject*, int Page, int Y) {
    Log.push_back("footer " + std::to_string(Page) + " y" + std::to_string(Y) + " f" + Font());
  };
  R->OnReportEnd = [&](TObject*, int Page, int Y) {
    Log.push_back("end " + std::to_string(Page) + " y" + std::to_string(Y) + " f" + Font());
  };
  ASSERT_TRUE(R->MakePages());
  // Page 1 starts 5 mm lower and holds the title and six rows, page 2 the rest.
  const std::vector<std::string> Want = {
      "start y100 f-31",     "header 1 y40 f-31", "title p0 f-31", "group same y650",  // after A計
      "footer 1 y2938 f-31", "header 2 y40 f-31", "title p0 f-31", "group same y500",  // after B計
      "footer 2 y2938 f-31", "end 2 y700 f-31"};
  // On page 1 the title starts at 150, and with A 1 to A 3 and A計 that makes five rows, ending at
  // 650. B 4 and B 5 end at 850, and another row would pass 900. On page 2 the title and three
  // rows end at 500, then C 8 and C計 at 700. The footer is at 2968 - 30 = 2938. No group event
  // follows C計, the last group.
  EXPECT_EQ(Log, Want);
  ASSERT_EQ(R->PageCount(), 2);
  const auto First = ReadPage(*R, 1, 150);
  EXPECT_EQ(First.Rows, (std::vector<std::string>{"grp | amount", "A | 1", "A | 2", "A | 3",
                                                  "A計 | =6", "B | 4", "B | 5"}));
  EXPECT_EQ(First.HLines.front().Y, 150);
  // The sum of group B spans the page break: 4 + 5 from page 1 and 6 + 7 from page 2 make 22.
  EXPECT_EQ(ReadPage(*R, 2).Rows, (std::vector<std::string>{"grp | amount", "B | 6", "B | 7",
                                                            "B計 | =22", "C | 8", "C計 | =8"}));
}

// A handler runs in the middle of the page making, when the dataset and the columns are in use.
// Replacing either is ignored until the run ends, and a nested MakePages returns false instead of
// starting a second recording.
TEST_F(WithData, AssignmentsFromHandlersAreIgnoredWhilePagesAreMade) {
  T->SetTableName(QStringLiteral("lr_abc"));
  AddColumn(*R, QStringLiteral("k"), 300);
  TvzQueryPrev Other(nullptr);
  Other.Columns()->Add()->SetFieldName(QStringLiteral("v"));
  // Starts as true so that the false expected below can only come from the nested call.
  bool Again = true;
  R->OnHeader = [&](TObject*, int, int) {
    R->SetDataSet(nullptr);
    R->SetColumns(Other.Columns());
    Again = R->MakePages();
  };
  ASSERT_TRUE(R->MakePages());
  EXPECT_FALSE(Again);
  EXPECT_EQ(R->DataSet(), T);
  EXPECT_EQ(R->Columns()->Items(0)->FieldName(), QStringLiteral("k"));
  EXPECT_EQ(ReadPage(*R, 1).Rows, (std::vector<std::string>{"k", "A", "A", "B"}));
}

// A run walks the dataset from the start, with its controls disabled. Afterwards the open state,
// the record and the controls must be as the caller had them.
TEST_F(WithData, TheDatasetIsPutBackAsItWas) {
  T->SetTableName(QStringLiteral("lr_many"));
  AddColumn(*R, QStringLiteral("name"), 400);
  // An open dataset on its 50th record.
  T->Open();
  // Opening puts the dataset on record 1, so moving by 49 reaches record 50, well away from both
  // where a run starts and where the test would land by chance.
  T->MoveBy(49);
  ASSERT_EQ(T->RecNo(), 50);
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(R->PageCount(), 4);
  EXPECT_TRUE(T->Active());
  EXPECT_EQ(T->RecNo(), 50);
  EXPECT_FALSE(T->ControlsDisabled());
  // A closed dataset is closed again.
  T->Close();
  ASSERT_TRUE(R->MakePages());
  EXPECT_FALSE(T->Active());
  EXPECT_FALSE(T->ControlsDisabled());
}

// Two kinds of failure, an unknown field and a null value in a summed column, each with the table
// open and closed beforehand. Cleaning up must work on the way out of an exception just as after a
// finished run.
TEST_F(WithData, AFailedRunEndsTheRecordingAndPutsTheDatasetBack) {
  struct Case {
    const char* Name;
    const char* Table;
    const char* Field;  // of the second column
    bool Sum;
    bool OpenFirst;
  };
  const Case Cases[] = {
      {"unknown_field_open", "lr_abc", "nosuch", false, true},
      {"unknown_field_closed", "lr_abc", "nosuch", false, false},
      {"null_sum_open", "lr_nulls", "v", true, true},
      {"null_sum_closed", "lr_nulls", "v", true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The table is closed before its name changes, and opened only after the columns are in place,
    // so the error is expected from MakePages and not from the setup.
    T->Close();
    T->SetTableName(QString::fromUtf8(C.Table));
    R->Columns()->Clear();
    AddColumn(*R, QStringLiteral("k"), 300)->SetGrouping(true);
    TvzQueryColumn* Second = AddColumn(*R, QString::fromUtf8(C.Field), 300);
    Second->SetSumPrint(C.Sum);
    if (C.OpenFirst) {
      T->Open();
      // Record 2 is neither the first nor where a run would leave the dataset, so finding it again
      // proves that the position was restored.
      T->Next();
      ASSERT_EQ(T->RecNo(), 2);
    }
    // The two failures raise different types: a null that cannot be summed is a conversion error,
    // a missing field a database error.
    if (C.Sum) EXPECT_THROW(R->MakePages(), EConvertError);
    else EXPECT_THROW(R->MakePages(), EDatabaseError);
    EXPECT_EQ(R->Canvas(), nullptr);  // the recording was ended
    EXPECT_EQ(R->DrawType(), dtCont);
    EXPECT_EQ(T->Active(), C.OpenFirst);
    if (C.OpenFirst) {
      EXPECT_EQ(T->RecNo(), 2);
    }
    EXPECT_FALSE(T->ControlsDisabled());
    // The report can make pages again at once.
    test::SetField(*Second, QStringLiteral("id"));
    // Only the faulty column is pointed at another field; the report itself is not reset. A
    // recording or a disabled dataset left over from the failure would show up here.
    ASSERT_TRUE(R->MakePages());
    EXPECT_GE(ReadPage(*R, 1).Rows.size(), 4u);
  }
}

TEST_F(WithData, SpaceAddedAfterAGroupMovesTheFollowingRows) {
  T->SetTableName(QStringLiteral("lr_abc"));
  AddColumn(*R, QStringLiteral("k"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("v"), 300)->SetSumPrint(true);
  R->OnAfterGroupPrint = [](TObject*, bool, int& Y) { Y += 20; };
  ASSERT_TRUE(R->MakePages());
  // Title, A 1, A 2 and A計 from y = 150; B 3 and B計 20 lower.
  std::vector<int> Tops;
  // Each row draws its own piece of the left frame line at x = 100, so the tops of those pieces
  // give the tops of the rows. A計 runs from 393 to 474, the handler adds 20, and B 3 starts at
  // 494.
  for (const auto& L : ReadPage(*R, 1).VLines)
    if (L.X == 100) Tops.push_back(L.Y1);
  EXPECT_EQ(Tops, (std::vector<int>{150, 231, 312, 393, 494, 575}));
}

// The dataset disappears between two pages, while the report is still walking it. The run must
// stop with an exception, end its recording and forget the dataset.
TEST_F(WithData, ADatasetFreedWhilePagesAreMadeEndsTheRun) {
  T->SetTableName(QStringLiteral("lr_many"));
  AddColumn(*R, QStringLiteral("name"), 400);
  R->OnHeader = [this](TObject*, int Page, int) {
    if (Page == 2) delete T;
  };
  EXPECT_THROW(R->MakePages(), EDatabaseError);
  EXPECT_EQ(R->DataSet(), nullptr);
  EXPECT_EQ(R->Canvas(), nullptr);
  // With a dataset again the report makes its pages at once.
  R->OnHeader = nullptr;
  T = test::AttachTable(*R, Form, Alias, QStringLiteral("lr_many"));
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(R->PageCount(), 4);
}

// Rows made on the fly, counting how often they are read and how often the
// statement would run again.
class TCountingData : public TDataSet {
public:
  TCountingData(TComponent* Owner, int Rows) : TDataSet(Owner), FRows(Rows) {}
  // The cursor is closed while this class's own members still exist, because the row source refers
  // back to them.
  ~TCountingData() override { CloseCursor(); }
  int Fetched = 0, Restarts = 0;

protected:
  class TSource : public TRowSource {
  public:
    explicit TSource(TCountingData& D) : FD(D) {}
    std::vector<TColumnInfo> Columns() const override {
      return {{QStringLiteral("grp"), ftString, 10}, {QStringLiteral("n"), ftInteger}};
    }
    bool Fetch(TRow& Row) override {
      // The end of the rows is reported before anything is counted, so Fetched counts rows
      // delivered and not calls made.
      if (FNext >= FD.FRows) return false;
      ++FD.Fetched;
      // Seven rows share a group: n from 1 to 7 falls in G0, 8 to 14 in G1.
      Row = {QVariant(QStringLiteral("G%1").arg(FNext / 7)), QVariant(FNext + 1)};
      ++FNext;
      return true;
    }
    void Restart() override {
      ++FD.Restarts;
      FNext = 0;
    }

  private:
    // A reference and not a copy, so that the counts outlive the source and can be read after the
    // dataset is closed.
    TCountingData& FD;
    int FNext = 0;
  };
  std::unique_ptr<TRowSource> CreateRowSource() override {
    return std::make_unique<TSource>(*this);
  }

private:
  int FRows;
};

// Sums, the grand total and blanked repeats must all come out of one forward pass. For a real
// query, a restart would run the statement again.
TEST(QueryPrevWalk, TheResultIsReadOnceFrontToBack) {
  TComponent Form(nullptr);
  auto* D = new TCountingData(&Form, 500);
  TvzQueryPrev* R = NewReport(&Form, 2100, 2968);
  R->SetDataSet(D);
  R->SetTopMargin(150);
  R->SetBottomMargin(200);
  R->SetCellHeight(81);
  // The dataset is open only while the columns are set up. It is then closed and the counters
  // cleared, so that what they hold afterwards belongs to MakePages.
  D->Open();
  AddColumn(*R, QStringLiteral("grp"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("n"), 300)->SetSumPrint(true);
  R->Columns()->Items(0)->SetContValuesPrint(false);
  D->Close();
  D->Fetched = D->Restarts = 0;
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  EXPECT_EQ(D->Fetched, 500);
  EXPECT_EQ(D->Restarts, 0);
  // 500 records, 72 group sums and the grand total, 31 rows a page.
  EXPECT_EQ(R->PageCount(), 19);
}

// A report made in code has CellHeight 0; its rows are laid out as those of
// one placed in the designer (the printed height over RowCount), and the
// stored property stays as it was.
TEST(QueryPrevWalk, AReportMadeInCodeLaysOutItsRowsAsTheDesignerWould) {
  // Builds the same report both ways and hands back the row height, the positions of the rules on
  // page 1 and the page count. The form, and the report with it, is gone when the lambda returns,
  // so everything compared is copied out.
  auto PagesOf = [](bool Designed, int& CellHeight, std::vector<int>& RuleYs) {
    TComponent Form(nullptr);
    auto* D = new TCountingData(&Form, 500);
    TvzQueryPrev* R = NewReport(&Form, 2100, 2968);
    R->SetDataSet(D);
    R->SetTopMargin(150);
    R->SetBottomMargin(200);
    if (Designed) {
      R->SetDesigning(true);
      // With designing on, this call also sets CellHeight to 2618 / 40 = 65, even though RowCount
      // is 40 already. Designing is then switched off so that both reports make their pages at run
      // time.
      R->SetRowCount(40);  // what a component placed in the designer starts with
      R->SetDesigning(false);
    }
    D->Open();
    AddColumn(*R, QStringLiteral("n"), 300);
    D->Close();
    EXPECT_TRUE(R->MakePages());
    CellHeight = R->CellHeight();
    for (const test::THLine& L : ReadPage(*R, 1).HLines) RuleYs.push_back(L.Y);
    return R->PageCount();
  };
  // Starting values that differ from the results expected, 65 and 0, so a height never written
  // would be noticed.
  int DesignedHeight = 0, RunHeight = -1;
  std::vector<int> DesignedYs, RunYs;
  const int Designed = PagesOf(true, DesignedHeight, DesignedYs);
  const int Run = PagesOf(false, RunHeight, RunYs);
  EXPECT_EQ(DesignedHeight, 2618 / 40);
  // 40 rows a page, the title row included: 39 records on each of 13 pages.
  EXPECT_EQ(Designed, 13);
  EXPECT_EQ(Run, Designed);
  // Forty rows have more than forty horizontal rules. This also keeps the comparison that follows
  // from passing on two empty lists.
  EXPECT_GT(DesignedYs.size(), 40u);
  EXPECT_EQ(RunYs, DesignedYs);
  EXPECT_EQ(RunHeight, 0);
}

// The same report over a table and over a query, on SQLite and PostgreSQL.
struct SourceCase {
  Backend Which;
  bool Query;
};

class Sources : public ::testing::TestWithParam<SourceCase> {};

// Three nested grouping columns over the same rows, read through a table or a parameterised query.
// The printed rows must not depend on the kind of dataset or the backend, apart from the one
// record the query leaves out.
TEST_P(Sources, ThreeLevelsFromEveryDataset) {
  const SourceCase& C = GetParam();
  if (C.Which == Backend::PostgreSQL) VZ_REQUIRE_PG();
  QString Alias, Error;
  if (!test::PrepareFixtures(C.Which, Alias, &Error)) FAIL() << Error.toStdString();
  TComponent Form(nullptr);
  TDataSet* D = nullptr;
  if (C.Query) {
    auto* Q = new TQuery(&Form);
    Q->SetDatabaseName(Alias);
    Q->SetSQL(QStringLiteral(
        "SELECT g1, g2, g3, amount FROM lr_three WHERE amount >= :least ORDER BY id"));
    Q->SetParamValue(QStringLiteral("least"), 2);  // leaves out X Q b 1
    D = Q;
  } else {
    auto* Tab = new TTable(&Form);
    Tab->SetDatabaseName(Alias);
    Tab->SetTableName(QStringLiteral("lr_three"));
    D = Tab;
  }
  D->SetName(QStringLiteral("Data1"));
  int Scrolls = 0;
  // The handler stays assigned during the run, which must still move through the dataset in the
  // ordinary way and raise its scroll events.
  D->AfterScroll = [&](TDataSet*) { ++Scrolls; };
  TvzQueryPrev* R = NewReport(&Form, 2100, 2968);
  R->SetDataSet(D);
  R->SetLeftMargin(100);
  R->SetTopMargin(150);
  R->SetCellHeight(81);
  // The order of the columns is the order of nesting: g1 is the outermost group and g3 the
  // innermost.
  for (const char* G : {"g1", "g2", "g3"})
    AddColumn(*R, QString::fromUtf8(G), 200)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("amount"), 300)->SetSumPrint(true);
  R->SetTotalPrint(true);
  ASSERT_TRUE(R->MakePages());
  // Sums are printed from the innermost group outward: a is 10 + 20 = 30, b is 5, and P is 35. A
  // change in an outer group ends the inner ones too: in the table, X Q b is followed by Y Q b,
  // and b計 and Q計 are printed although g2 and g3 stay the same.
  std::vector<std::string> Want = {"g1 | g2 | g3 | amount", "X | P | a | 10", "X | P | a | 20",
                                   " |  | a計 | 30",        "X | P | b | 5",  " |  | b計 | 5",
                                   " |  | P計 | 35"};
  if (C.Query)  // without X Q b 1 the change to Y ends P and X at once
    Want.insert(Want.end(), {" |  | X計 | 35", "Y | Q | b | 2", " |  | b計 | 2", " |  | Q計 | 2",
                             " |  | Y計 | 2", " |  | 総計 | 37"});
  else
    Want.insert(Want.end(), {"X | Q | b | 1", " |  | b計 | 1", " |  | Q計 | 1", " |  | X計 | 36",
                             "Y | Q | b | 2", " |  | b計 | 2", " |  | Q計 | 2", " |  | Y計 | 2",
                             " |  | 総計 | 38"});
  EXPECT_EQ(ReadPage(*R, 1).Rows, Want);
  EXPECT_GT(Scrolls, 0);
  // The test never opened the dataset, so the run has to leave it closed.
  EXPECT_FALSE(D->Active());
}

INSTANTIATE_TEST_SUITE_P(ListReport, Sources,
                         ::testing::Values(SourceCase{Backend::SQLite, false},
                                           SourceCase{Backend::SQLite, true},
                                           SourceCase{Backend::PostgreSQL, false},
                                           SourceCase{Backend::PostgreSQL, true}),
                         [](const auto& I) {
                           // The suffix gives each case a name that tells the backend and the kind
                           // of dataset, as in the case of a failure.
                           return test::BackendName(I.param.Which) +
                                  (I.param.Query ? "_query" : "_table");
                         });

// A form that stores its list reports.
class TReportForm : public TComponent {
public:
  using TComponent::TComponent;
  QString ClassName() const override { return QStringLiteral("TReportForm"); }
  // Only the list reports are handed to the writer. The table is not stored, and the report refers
  // to it by name, so a form that reads the text must already own a component with that name.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (dynamic_cast<TvzQueryPrev*>(Components(I))) Proc(Components(I));
  }
};

// A stored form keeps what differs from the component's own defaults (the
// pens its constructor widens, the grand total's caption), empty texts
// included, and leaves out what equals them.
TEST(QueryPrevStoredForm, WhatDiffersFromTheOwnDefaultsComesBackEmptyTextsIncluded) {
  TvzQueryPrev R(nullptr);
  R.SetName(QStringLiteral("vzQueryPrev1"));
  // The constructor widens the frame pens to 4, while a new pen is 1 wide. If 1 were left out as
  // the pen's ordinary default, Q would keep its own 4 when read.
  const TPen Thin;  // 1 wide
  R.SetFrameHorzLine(&Thin);
  R.SetCellHorzLine(&Thin);
  R.SetTotalCaption(QString());
  TvzQueryColumn* C = R.Columns()->Add();
  C->Font()->SetName(QString());
  C->TitleFont()->SetName(QString());
  const QString Text = ObjectBinaryToText(WriteComponentToBytes(&R));
  TvzQueryPrev Q(nullptr);
  // Reading goes into a component already built with its own defaults, so a property missing from
  // the stream keeps the constructor's value and not an empty one.
  ReadComponentFromBytes(ObjectTextToBinary(Text), &Q);
  EXPECT_EQ(Q.FrameHorzLine()->Width(), 1) << Text.toStdString();
  EXPECT_EQ(Q.CellHorzLine()->Width(), 1);
  EXPECT_EQ(Q.FrameVertLine()->Width(), 4);
  EXPECT_EQ(Q.TotalCaption(), QString());
  ASSERT_EQ(Q.Columns()->Count(), 1);
  EXPECT_EQ(Q.Columns()->Items(0)->Font()->Name(), QString());
  EXPECT_EQ(Q.Columns()->Items(0)->TitleFont()->Name(), QString());

  TvzQueryPrev Fresh(nullptr);
  Fresh.SetName(QStringLiteral("vzQueryPrev1"));
  const QString FreshText = ObjectBinaryToText(WriteComponentToBytes(&Fresh));
  // The other direction: an untouched report stores none of these, and reading it back still gives
  // the widened pens and the caption.
  for (const char* Name :
       {"FrameHorzLine.Width", "CellVertLine.Width", "TotalEndHorzLine.Width", "TotalCaption ="})
    EXPECT_FALSE(FreshText.contains(QString::fromUtf8(Name))) << Name;
  TvzQueryPrev Again(nullptr);
  ReadComponentFromBytes(ObjectTextToBinary(FreshText), &Again);
  EXPECT_EQ(Again.FrameHorzLine()->Width(), 4);
  EXPECT_EQ(Again.CellVertLine()->Width(), 2);
  EXPECT_EQ(Again.TotalCaption(), QStringLiteral("総計"));
}

TEST(QueryPrevStoredForm, TextFormRoundTripMakesTheSamePages) {
  QString Alias, Error;
  if (!test::PrepareFixtures(Backend::SQLite, Alias, &Error)) FAIL() << Error.toStdString();
  // Both forms get their own Table1 from here, since the stored text holds the reports only.
  auto MakeForm = [&Alias](TReportForm& Form) {
    Form.SetName(QStringLiteral("Form1"));
    auto* T = new TTable(&Form);
    T->SetName(QStringLiteral("Table1"));
    T->SetDatabaseName(Alias);
    T->SetTableName(QStringLiteral("lr_three"));
    return T;
  };
  TReportForm Form(nullptr);
  TTable* T = MakeForm(Form);
  // 1000 less the margins of 150 and 200 leaves 650, and 650 / 81 gives eight rows, so the few
  // records of the table spread over several pages.
  TvzQueryPrev* R = NewReport(&Form, 2100, 1000);  // eight rows a page
  R->SetName(QStringLiteral("vzQueryPrev1"));
  R->SetDataSet(T);
  R->SetLeftMargin(200);
  R->SetTopMargin(150);
  R->SetRightMargin(160);
  R->SetBottomMargin(200);
  R->SetCellHeight(81);
  // At run time this does not recompute CellHeight, so 81 and 32 are both stored as they were set.
  R->SetRowCount(32);
  R->SetTotalPrint(true);
  R->SetTotalPrintType(TypeB);
  R->SetTotalCaption(QStringLiteral("合計"));
  R->TotalCaptionFont()->SetHeight(-40);
  R->TotalCaptionFont()->SetStyle(fsBold);
  TPen Thick;
  Thick.SetWidth(6);
  Thick.SetColor(clNavy);
  R->SetFrameVertLine(&Thick);
  TvzQueryColumn* G1 = AddColumn(*R, QStringLiteral("g1"), 250);
  G1->SetGrouping(true);
  G1->SetGroupSumCaption(QStringLiteral("%s 小計"));
  G1->SetTitleCaption(QStringLiteral("大分類"));
  AddColumn(*R, QStringLiteral("g2"), 250)->SetGrouping(true);
  TvzQueryColumn* G3 = AddColumn(*R, QStringLiteral("g3"), 250);
  // A value equal to the one in the record above is left blank in this column.
  G3->SetContValuesPrint(false);
  G3->SetAlignment(taCenter);
  TvzQueryColumn* A = AddColumn(*R, QStringLiteral("amount"), 400);
  A->SetSumPrint(true);
  A->SetHorzSpace(30);
  A->Font()->SetHeight(-45);
  A->Font()->SetCharset(SHIFTJIS_CHARSET);
  A->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));

  const QString Text = ComponentToText(&Form);
  for (const char* Line :
       {"object vzQueryPrev1: TvzQueryPrev", "DataSet = Table1", "TotalPrintType = TypeB",
        "FrameVertLine.Width = 6", "FrameVertLine.Color = clNavy", "TotalCaptionFont.Height = -40",
        "TotalCaptionFont.Style = [fsBold]", "Columns = <", "FieldName = 'amount'",
        "HorzSpace = 30", "Font.Charset = SHIFTJIS_CHARSET", "ContValuesPrint = False",
        "CellHeight = 81", "RowCount = 32", "DesignPaperValue = ("})
    EXPECT_TRUE(Text.contains(QString::fromUtf8(Line))) << Line << "\n" << Text.toStdString();
  // State of the running component, such as the number of pages, does not belong in the stored
  // form.
  EXPECT_FALSE(Text.contains(QStringLiteral("ViewClip")));
  EXPECT_FALSE(Text.contains(QStringLiteral("PageCount")));

  TReportForm Copy(nullptr);
  // Must come before the text is read: DataSet = Table1 is resolved against the components of the
  // form being read into.
  MakeForm(Copy);
  TextToComponent(Text, &Copy);
  auto* R2 = dynamic_cast<TvzQueryPrev*>(Copy.FindComponent(QStringLiteral("vzQueryPrev1")));
  ASSERT_NE(R2, nullptr);
  EXPECT_EQ(R2->DataSet(), Copy.FindComponent(QStringLiteral("Table1")));
  ASSERT_EQ(R2->Columns()->Count(), 4);
  // Read from the stored form, a column keeps its stored values.
  EXPECT_EQ(R2->Columns()->Items(0)->TitleCaption(), QStringLiteral("大分類"));
  EXPECT_EQ(R2->Columns()->Items(0)->GroupSumCaption(), QStringLiteral("%s 小計"));
  EXPECT_EQ(R2->Columns()->Items(2)->Alignment(), taCenter);
  EXPECT_EQ(R2->Columns()->Items(3)->Font()->Height(), -45);
  EXPECT_EQ(R2->FrameVertLine()->Color(), clNavy);

  ASSERT_TRUE(R->MakePages());
  ASSERT_TRUE(R2->MakePages());
  // The page counts must agree, or the loop below would index past the end of Got. More than one
  // page is asked for so that page breaks are compared as well.
  ASSERT_EQ(R2->PageCount(), R->PageCount());
  ASSERT_GT(R->PageCount(), 1);
  const auto Want = AllPages(*R), Got = AllPages(*R2);
  for (size_t P = 0; P < Want.size(); ++P) {
    EXPECT_EQ(Got[P], Want[P]) << "page " << P + 1;
    ASSERT_EQ(Got[P].Texts.size(), Want[P].Texts.size());
    for (size_t I = 0; I < Want[P].Texts.size(); ++I) {
      // Only the top left corner of each text is compared, together with its font.
      EXPECT_EQ(Got[P].Texts[I].Box.topLeft(), Want[P].Texts[I].Box.topLeft());
      EXPECT_EQ(Got[P].Texts[I].Font, Want[P].Texts[I].Font);
    }
  }
  // Fixed texts as an anchor, since two reports that went wrong in the same way would still be
  // equal. The second record repeats a in g3, which is blanked, while g1 and g2 print their values
  // again.
  EXPECT_EQ(Want[0].Rows[1], "X | P | a | 10");
  EXPECT_EQ(Want[0].Rows[2], "X | P |  | 20");
}

TEST_F(WithData, RenderedPageShowsTheRulesAndTheTexts) {
  T->SetTableName(QStringLiteral("lr_abc"));
  AddColumn(*R, QStringLiteral("k"), 300);
  AddColumn(*R, QStringLiteral("v"), 300);
  ASSERT_TRUE(R->MakePages());
  // One pixel for each page unit, so the positions below can be read as page positions.
  const QImage I = test::RenderPage(*R->GetMetaImage(1), 2100, 2968);
  // The frame line at the top of the title row, 0.4 mm wide, centred on y = 150.
  EXPECT_NE(test::Px(I, 250, 150), clWhite);
  EXPECT_EQ(test::Px(I, 250, 145), clWhite);
  // The separator between the columns and the frame on the right.
  EXPECT_NE(test::Px(I, 400, 270), clWhite);
  EXPECT_NE(test::Px(I, 700, 270), clWhite);
  // Text inside the cells of the first data row, none outside the table.
  EXPECT_TRUE(test::AnyInk(I, 108, 235, 398, 310));
  EXPECT_TRUE(test::AnyInk(I, 402, 235, 692, 310));
  // The title and three records end at 150 + 4 * 81 = 474, so nothing may be drawn from 500 down
  // or to the right of the frame at 700.
  EXPECT_FALSE(test::AnyInk(I, 100, 500, 2000, 2900));
  EXPECT_FALSE(test::AnyInk(I, 720, 100, 2000, 480));
}

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  // A tool that cannot be started or takes over a minute gives an empty text, which fails the
  // caller's check of the contents. The exit code is not looked at.
  if (!P.waitForFinished(60000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

// The pages are an ordinary recorded document: the preview window shows
// them and the export writes them.
TEST_F(WithData, PreviewShowsThePagesAndTheExportWritesThem) {
  T->SetTableName(QStringLiteral("lr_pg"));
  // From 150 to 900 there is room for nine rows of 81: the title, A 1 to A 3, A計 and B 4 to B 7.
  // B計 is the first sum on page 2.
  R->SetBottomMargin(2968 - 900);  // rows end above y = 900: two pages
  AddColumn(*R, QStringLiteral("grp"), 300)->SetGrouping(true);
  AddColumn(*R, QStringLiteral("name"), 300);
  AddColumn(*R, QStringLiteral("amount"), 300)->SetSumPrint(true);
  R->SetTotalPrint(true);
  int Shown = 0, Ends = 0;
  R->OnReportEnd = [&](TObject*, int, int) { ++Ends; };
  R->OnFormShow = [&](TObject*) {
    ++Shown;
    EXPECT_EQ(R->PageCount(), 2);  // made before the window is shown
    // Closing is left to the event loop, after the handler has returned, because the window is
    // still being shown here. Preview returns only once the window is closed, so without this the
    // test would hang.
    QTimer::singleShot(0, [this] { R->Close(); });
  };
  R->Preview();
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Ends, 1);
  EXPECT_FALSE(T->Active());

  QTemporaryDir Dir;
  const QString Pdf = Dir.filePath(QStringLiteral("list.pdf"));
  ASSERT_TRUE(R->ExportPdf(Pdf));
  EXPECT_EQ(Ends, 2);
  EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {Pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages: +2\\b"))));
  // Only page 2 is extracted, with the text written to standard output.
  const QString Page2 = RunTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                 QStringLiteral("2"), Pdf, QStringLiteral("-")});
  // 36 is the grand total, 6 + 22 + 8 from the three groups.
  for (const char* Text : {"B計", "C計", "総計", "36"})
    EXPECT_TRUE(Page2.contains(QString::fromUtf8(Text))) << Text;
}

// The ink of every text of this list page lies inside its cell: the exported
// page sets them all without a clip group of their own.
TEST_F(WithData, AnExportedPageClipsNoTextThatFitsItsCell) {
  VZ_REQUIRE_TOOL("qpdf", "qpdf");
  T->SetTableName(QStringLiteral("lr_pg"));
  AddColumn(*R, QStringLiteral("name"), 300);
  AddColumn(*R, QStringLiteral("amount"), 300)->SetSumPrint(true);
  R->SetTotalPrint(true);
  QTemporaryDir Dir;
  const QString Pdf = Dir.filePath(QStringLiteral("list.pdf"));
  const QString Plain = Dir.filePath(QStringLiteral("plain.pdf"));
  ASSERT_TRUE(R->ExportPdf(Pdf));
  ASSERT_EQ(R->PageCount(), 1);
  // The content streams uncompressed.
  QProcess Q;
  // The operators can only be counted as plain bytes once the streams are unpacked.
  Q.start(QStringLiteral("qpdf"),
          {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, Plain});
  ASSERT_TRUE(Q.waitForFinished(60000));
  QFile F(Plain);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray Content = F.readAll();
  // In PDF, BT opens a text object, and W n and W* n set a clip path under the two fill rules.
  const qsizetype Texts = Content.count("BT\n");
  const qsizetype Clips = Content.count("W n\n") + Content.count("W* n\n");
  // Makes sure that texts were found at all; on a page without any, the limit on clips would pass
  // and prove nothing.
  EXPECT_GE(Texts, 10);
  // At most the page's own clip to its printable area.
  EXPECT_LE(Clips, 1) << Texts << " text objects";
}

// The events a form stores for the list report, in the order they are written.
template <class F>
void ForEachStoredEvent(TvzQueryPrev* P, F&& Fn) {
  test::ForEachWindowEvent(P, Fn);
  Fn("OnBeforeView", P->OnBeforeView);
  Fn("OnPrint", P->OnPrint);
  Fn("OnNoPrintDraw", P->OnNoPrintDraw);
  Fn("OnPrintButtonClick", P->OnPrintButtonClick);
  Fn("OnFooter", P->OnFooter);
  Fn("OnHeader", P->OnHeader);
  Fn("OnReportEnd", P->OnReportEnd);
  Fn("OnReportStart", P->OnReportStart);
  Fn("OnBeforePrintCell", P->OnBeforePrintCell);
  Fn("OnPrintCell", P->OnPrintCell);
  Fn("OnAfterGroupPrint", P->OnAfterGroupPrint);
}

TEST(QueryPrevForm, EventsAreStoredAsTheFormsMethodNamesAndBoundWhenRead) {
  // The visitor is a function template, which cannot be passed as an argument itself, hence the
  // generic lambda around it.
  const test::TEventRoundTrip T = test::RoundTripEvents<TvzQueryPrev>(
      QStringLiteral("vzQueryPrev1"),
      [](TvzQueryPrev* P, auto&& Fn) { ForEachStoredEvent(P, Fn); });
  // Not the window's OnResize, OnAfterView and OnPrinterSetupDialog.
  EXPECT_EQ(T.Faults(), QStringList()) << T.Text.toStdString();
  const QString R = QStringLiteral("vzQueryPrev1");
  // A handler's name is the component's name followed by the event's name without its On. Each
  // call is logged with its arguments, which shows that every event was bound again to its own
  // method and not to a neighbour with the same signature, such as OnHeader and OnFooter.
  EXPECT_EQ(T.Calls,
            (QStringList{R + "FormShow(" + R + ")", R + "FormClose(" + R + ",0)",
                         R + "FormCloseQuery(" + R + ",true)", R + "FormDestroy(" + R + ")",
                         R + "BeforeView(" + R + ",7)", R + "Print(" + R + ",7)",
                         R + "NoPrintDraw(" + R + ",7)", R + "PrintButtonClick(" + R + ",true)",
                         R + "Footer(" + R + ",7,7)", R + "Header(" + R + ",7,7)",
                         R + "ReportEnd(" + R + ",7,7)", R + "ReportStart(" + R + ",7)",
                         R + "BeforePrintCell(" + R + ",(1,2,3,4),7,7,7,'txt',true)",
                         R + "PrintCell(" + R + ",(1,2,3,4),7,7,7,'txt',true)",
                         R + "AfterGroupPrint(" + R + ",true,7)"}));
}

}  // namespace
}  // namespace vz
