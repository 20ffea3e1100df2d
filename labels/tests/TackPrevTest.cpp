// The label component over the private print server's default queue (A4,
// 300 dpi, no margins): defaults and setters, sheet counting and filling,
// events and their numbers, field placement, templates, preview-only
// drawing, the dataset restored, and the cost of reaching a sheet.
#include "TackTestUtil.h"
#include "core/Exceptions.h"
#include "support/PageRecorder.h"
#include "printer_settings/vzSetPrinter.h"
#include "streaming/Streaming.h"
#include "support/CupsServer.h"
#include "support/EventRoot.h"

#include "printing/Printers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vz {
namespace {

using test::TColumnCall;
using test::TCountingDataSet;
using test::TPageRecorder;
using test::TRecordingTackPrev;
using test::TShot;

// One firing of OnBeforeLabelDraw. Row and Col count from 0 within the sheet, while Page and
// LabelNo count from 1, and LabelNo runs on over the whole run instead of starting again on each
// sheet.
struct TLabelSeen {
  int Page, Row, Col, LabelNo;
};

// Draws every sheet of the run as the preview does and keeps the events.
struct TRun {
  // Filled in drawing order, so the checks can read neighbouring entries as consecutive labels.
  std::vector<TLabelSeen> Labels;
  std::vector<std::pair<int, int>> Pages;  // (Page, DataNo) of OnBeforePageDraw
  std::vector<int> Footers;
  std::vector<std::unique_ptr<TMetafile>> Sheets;

  // The handlers capture this run by pointer and, for labels, P by reference, so the run must not
  // move and both must be alive whenever P draws. The label event carries no sheet number, which
  // is why PageNumber() is asked while the label is being drawn.
  void Watch(TvzTackPrev& P) {
    P.OnBeforeLabelDraw = [this, &P](TObject*, TRect, int Row, int Col, int No) {
      Labels.push_back({P.PageNumber(), Row, Col, No});
    };
    P.OnBeforePageDraw = [this](TObject*, int DataNo, int Page) {
      Pages.emplace_back(Page, DataNo);
    };
    // The third argument of the footer event is not kept; the sheet number alone shows which
    // sheets got a footer and in what order.
    P.OnFooter = [this](TObject*, int Page, int) { Footers.push_back(Page); };
  }
  // MakePages comes first because it settles PageCount, the bound of the loop. The return type has
  // to be void for ASSERT_NE, and a failed assertion leaves only this method: the calling test
  // goes on, with fewer sheets than expected in Sheets.
  void DrawAll(TvzTackPrev& P) {
    P.MakePages();
    for (int Page = 1; Page <= P.PageCount(); ++Page) {
      TMetafile* M = P.GetMetaImage(Page);
      ASSERT_NE(M, nullptr);
      // The run owns a copy of each sheet, so a test can examine sheet 4 after P has gone on to
      // draw sheet 5.
      auto Copy = std::make_unique<TMetafile>();
      Copy->Assign(M);
      Sheets.push_back(std::move(Copy));
    }
  }
  // Adds the comparison result itself, 0 or 1 per label. A sheet without labels gives 0, which the
  // test for extra sheets relies on.
  int LabelsOn(int Page) const {
    int N = 0;
    for (const auto& L : Labels) N += L.Page == Page;
    return N;
  }
};

TEST(TackPrev, NewComponentAndFieldDefaultsMakeAnA4SheetOfTwelveLabels) {
  TvzTackPrev P(nullptr);
  EXPECT_EQ(P.AboutVCL(), QStringLiteral("Version 9.00"));
  EXPECT_EQ(P.SealType(), stSeal);
  EXPECT_EQ(P.LabelColCnt(), 2);
  EXPECT_EQ(P.LabelRowCnt(), 6);
  EXPECT_EQ(P.LabelWidth(), 838);
  EXPECT_EQ(P.LabelHeight(), 423);
  EXPECT_EQ(P.LabelSpaceH(), 38);
  EXPECT_EQ(P.LabelSpaceV(), 0);
  EXPECT_EQ(P.LeftMargin(), 203);
  EXPECT_EQ(P.TopMargin(), 203);
  EXPECT_EQ(P.RightMargin(), 183);
  EXPECT_EQ(P.BottomMargin(), 229);
  // The horizontal defaults fill the sheet exactly, in 0.1 mm: 203 + 2 * 838 + 38 + 183 = 2100. A
  // change to one default has to be balanced in another, or this sum no longer gives the width of
  // A4.
  EXPECT_EQ(P.LeftMargin() + 2 * P.LabelWidth() + P.LabelSpaceH() + P.RightMargin(), 2100);
  // Vertically 203 + 6 * 423 + 229 = 2970. LabelSpaceV is left out of the sum because its default
  // is 0.
  EXPECT_EQ(P.TopMargin() + 6 * P.LabelHeight() + P.BottomMargin(), 2970);
  EXPECT_EQ(P.StartRow(), 1);
  EXPECT_EQ(P.StartCol(), 1);
  EXPECT_EQ(P.LabelColor(), clWhite);
  EXPECT_EQ(P.LabelFrameLine()->Color(), clSilver);
  // At 254 pixels per inch one font pixel is 0.1 mm, the same unit as the margins and label sizes.
  EXPECT_EQ(P.DefaultFont()->PixelsPerInch(), 254);

  TvzTackColumn* F = P.Columns()->Add();
  EXPECT_EQ(F->vzTackPrev(), &P);
  EXPECT_EQ(F->DrawMethod(), QStringLiteral("TextOutLT"));
  EXPECT_EQ(F->Text(), QStringLiteral("%"));
  EXPECT_TRUE(F->PrintOut());
  EXPECT_EQ(F->RectLine()->Color(), clNone);
  EXPECT_EQ(F->RectLine()->Style(), psClear);
  EXPECT_EQ(F->RectColor(), clNone);
  // An OR over these values is 0 only when every one of them is 0, so one comparison covers the
  // six; unlike a sum, a negative and a positive value cannot cancel out.
  EXPECT_EQ(F->X1() | F->X2() | F->Y1() | F->Y2() | F->SpaceX1() | F->SpaceY2(), 0);
  EXPECT_EQ(F->Font()->PixelsPerInch(), 254);
}

TEST(TackPrev, GridSettersIgnoreOutOfRangeValuesAndNoCutLocksTheGrid) {
  VZ_REQUIRE_CUPS();
  TvzTackPrev P(nullptr);
  // A row count of 0 and a negative gap are dropped without an error, so the earlier 6 and 38 are
  // still there below.
  P.SetLabelRowCnt(0);
  P.SetLabelSpaceH(-1);
  P.SetLabelSpaceV(0);
  EXPECT_EQ(P.LabelRowCnt(), 6);
  EXPECT_EQ(P.LabelSpaceH(), 38);
  P.BeginDoc();  // geometry of the default queue: A4
  P.EndDoc();
  // A4 at 300 dpi: 2480 x 3508 pixels, truncated to 0.1 mm.
  ASSERT_EQ(P.PaperWidth(), 2099);
  ASSERT_EQ(P.PaperHeight(), 2970);
  // Given a value other than 0 first, so that the zero sum below shows that stNoCut clears the
  // corner radius.
  P.SetLabelFrameR(30);
  // Makes the whole paper a single label: size taken from PaperWidth and PaperHeight, a 1 x 1
  // grid, no gaps and no rounded corners. The paper size has to be known by then, hence the
  // BeginDoc and EndDoc above.
  P.SetSealType(stNoCut);
  EXPECT_EQ(P.LabelWidth(), 2099);
  EXPECT_EQ(P.LabelHeight(), 2970);
  EXPECT_EQ(P.LabelColCnt() * P.LabelRowCnt(), 1);
  EXPECT_EQ(P.LabelSpaceH() + P.LabelSpaceV() + P.LabelFrameR(), 0);
  // While stNoCut is in force the size and count setters have no effect, even with values that are
  // otherwise valid.
  P.SetLabelWidth(900);
  P.SetLabelColCnt(3);
  EXPECT_EQ(P.LabelWidth(), 2099);
  EXPECT_EQ(P.LabelColCnt(), 1);
  P.SetSealType(stSeal);  // the grid has to be set again
  // Leaving stNoCut unlocks the setters but brings back none of the earlier sizes: the width is
  // still that of the paper until it is set.
  EXPECT_EQ(P.LabelWidth(), 2099);
  P.SetLabelWidth(900);
  EXPECT_EQ(P.LabelWidth(), 900);
}

TEST(TackPrev, DisplayNameAndDatasetRemoval) {
  // Held by a plain pointer because the test deletes the dataset while the component that refers
  // to it is still alive.
  auto* D = new TCountingDataSet(3);
  D->SetName(QStringLiteral("Query1"));
  D->Open();
  TvzTackPrev P(nullptr);
  P.SetDataSet(D);
  TvzTackColumn* F = P.Columns()->Add();
  F->SetFieldName(QStringLiteral("Zip"));
  // The dataset's name is put in front only when the field name matches one of its fields exactly.
  // Otherwise the bare field name is shown, as for "zip" below. MakePages is less strict and finds
  // fields in any letter case.
  EXPECT_EQ(F->DisplayName(), QStringLiteral("Query1.Zip"));
  F->SetFieldName(QStringLiteral("zip"));  // names compare exactly
  EXPECT_EQ(F->DisplayName(), QStringLiteral("zip"));
  delete D;
  // The component drops its reference when the dataset goes, so a dataset may be destroyed before
  // the component it is attached to.
  EXPECT_EQ(P.DataSet(), nullptr);
}

// Sheets of the default 2 x 6 grid for a dataset of Records rows.
struct SheetCase {
  const char* Name;
  int Records;  // -1: no dataset, LabelCount instead
  int LabelCount;
  // Counted from 1 as the setters take them, unlike FirstRow and FirstCol below, which count from
  // 0 as the events report them. Values outside the grid are allowed here, to test the clamping.
  int StartRow, StartCol;
  std::vector<int> PerSheet;  // labels on each sheet
  int FirstRow, FirstCol;     // position of the first label of sheet 1
};

// With 12 positions to a sheet, the first sheet loses (StartRow - 1) * 2 + (StartCol - 1) of them.
// StartRow3Col2 skips 5, so 25 records split into 7, 12 and 6. NoDatasetThirty skips 3 and gives
// 9, 12 and 9. StartClamped asks for row 9, column 0 and gets row 6, column 1: 10 are skipped, 2
// labels fit and the third moves to sheet 2. An open or closed dataset without rows still gives
// one sheet with one label.
const SheetCase SheetCases[] = {
    {"TwentyFive", 25, 0, 1, 1, {12, 12, 1}, 0, 0},
    {"StartRow3Col2", 25, 0, 3, 2, {7, 12, 6}, 2, 1},
    {"ExactlyOneSheet", 12, 0, 1, 1, {12}, 0, 0},
    {"OneMoreThanASheet", 13, 0, 1, 1, {12, 1}, 0, 0},
    {"PartialFirstExact", 7, 0, 3, 2, {7}, 2, 1},
    {"PartialFirstPlusOne", 8, 0, 3, 2, {7, 1}, 2, 1},
    {"EmptyDataset", 0, 0, 1, 1, {1}, 0, 0},
    {"NoDatasetFive", -1, 5, 1, 1, {5}, 0, 0},
    {"NoDatasetThirty", -1, 30, 2, 2, {9, 12, 9}, 1, 1},
    {"StartClamped", 3, 0, 9, 0, {2, 1}, 5, 0},
    {"MoreRecordsThanTheDatasetHolds",
     150,
     0,
     1,
     1,
     {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 6},
     0,
     0},
};

class Sheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(Sheets, LabelsFillRowByRowFromTheStartPosition) {
  VZ_REQUIRE_CUPS();
  const SheetCase& C = GetParam();
  TvzTackPrev P(nullptr);
  // Declared after P and so destroyed before it; the component lets go of a deleted dataset. It
  // stays null in the cases without one.
  std::unique_ptr<TCountingDataSet> D;
  if (C.Records >= 0) {
    D = std::make_unique<TCountingDataSet>(C.Records);
    P.SetDataSet(D.get());
  } else {
    // Without a dataset the number of labels comes from LabelCount alone.
    P.SetLabelCount(C.LabelCount);
  }
  // Set before anything is drawn, as MakePages needs the start position to work out how many
  // sheets there are.
  P.SetStartRow(C.StartRow);
  P.SetStartCol(C.StartCol);
  TRun Run;
  Run.Watch(P);
  Run.DrawAll(P);
  // Without extra sheets the two page counts are equal. Both are assertions because the loops
  // below index by sheet.
  ASSERT_EQ(P.OriginPageCount(), int(C.PerSheet.size()));
  ASSERT_EQ(P.PageCount(), int(C.PerSheet.size()));
  for (size_t S = 0; S < C.PerSheet.size(); ++S)
    EXPECT_EQ(Run.LabelsOn(int(S + 1)), C.PerSheet[S]) << "sheet " << S + 1;
  // Guards the calls of front() that follow, which need at least one label.
  ASSERT_FALSE(Run.Labels.empty());
  EXPECT_EQ(Run.Labels.front().Row, C.FirstRow);
  EXPECT_EQ(Run.Labels.front().Col, C.FirstCol);
  // Running label numbers over the sheets; later sheets start at row 0, column 0.
  for (size_t I = 0; I < Run.Labels.size(); ++I) EXPECT_EQ(Run.Labels[I].LabelNo, int(I + 1));
  for (size_t I = 1; I < Run.Labels.size(); ++I)
    if (Run.Labels[I].Page != Run.Labels[I - 1].Page) {
      EXPECT_EQ(Run.Labels[I].Row, 0);
      EXPECT_EQ(Run.Labels[I].Col, 0);
    }
  // The record number of each sheet's first label.
  int Before = 0;
  for (size_t S = 0; S < C.PerSheet.size(); ++S) {
    EXPECT_EQ(Run.Pages[S].first, int(S + 1));
    // With a dataset, DataNo is the 1-based number of the first record on the sheet; for sheets of
    // 7, 12 and 6 it is 1, 8 and 20. An empty dataset still reports 1 for its single sheet, and a
    // run without a dataset reports 0 throughout.
    EXPECT_EQ(Run.Pages[S].second, C.Records >= 0 ? Before + 1 : 0);
    Before += C.PerSheet[S];
  }
  if (C.Records > 0) {
    // The run itself sets LabelCount to the number of rows, as the test never sets it when there
    // is a dataset.
    EXPECT_EQ(P.LabelCount(), C.Records);
  }
  // The clamped value is what the properties return afterwards: 9 reads back as 6 and a column of
  // 0 as 1.
  EXPECT_EQ(P.StartRow(), std::clamp(C.StartRow, 1, 6));
  EXPECT_EQ(P.StartCol(), std::clamp(C.StartCol, 1, 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, Sheets, ::testing::ValuesIn(SheetCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TackPrev, SecondSheetOfAPartialRunStartsAtLabelAndRecordEight) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(25);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  // Row 3, column 2 leaves 12 - 5 = 7 positions on sheet 1, so sheet 2 opens with label 8 and, as
  // each label takes one record, with record 8.
  P.SetStartRow(3);
  P.SetStartCol(2);
  TRun Run;
  Run.Watch(P);
  Run.DrawAll(P);
  const auto It =
      std::find_if(Run.Labels.begin(), Run.Labels.end(), [](auto& L) { return L.Page == 2; });
  ASSERT_NE(It, Run.Labels.end());
  EXPECT_EQ(It->LabelNo, 8);
  EXPECT_EQ(Run.Pages[1].second, 8);
}

TEST(TackPrev, ExtraSheetsGetPageEventsButNoLabels) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(25);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  // Extra sheets come on top of those the labels need: 25 labels take 3 sheets, and PageCount
  // becomes 5 while OriginPageCount stays at 3.
  P.SetAddPageCount(2);
  TRun Run;
  Run.Watch(P);
  Run.DrawAll(P);
  EXPECT_EQ(P.OriginPageCount(), 3);
  ASSERT_EQ(P.PageCount(), 5);
  EXPECT_EQ(Run.LabelsOn(4) + Run.LabelsOn(5), 0);
  EXPECT_EQ(Run.Footers, (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(Run.Pages.size(), 5u);
  // No stock shown on the extra sheets.
  TPageRecorder Extra(*Run.Sheets[3], P.PaperWidth(), P.PaperHeight());
  EXPECT_TRUE(Extra.Of(TShot::RoundRect).empty());
}

TEST(TackPrev, TemplatesReplaceTheFirstPercentOrFollowTheValue) {
  VZ_REQUIRE_CUPS();
  // A single record gives a single label, so each column is drawn once and Calls lines up with
  // Cases by index.
  TCountingDataSet D(1);
  TRecordingTackPrev P(nullptr);
  P.SetDataSet(&D);
  // Three rules are covered. The first "%" is replaced by the value and a later one stays, so
  // "〒%-%" gives "〒Name1-%". A template without "%" is put after the value, giving "Name1 御中".
  // Without a field name the template is the whole text.
  struct {
    const char* Field;
    const char* Template;
    const char* Expect;
  } const Cases[] = {
      {"Name", "%　　様", "Name1　　様"},
      {"", "Mr.QUIB", "Mr.QUIB"},
      {"Name", "〒%-%", "〒Name1-%"},
      {"Name", " 御中", "Name1 御中"},
  };
  for (const auto& C : Cases) {
    TvzTackColumn* F = P.Columns()->Add();
    F->SetFieldName(QString::fromUtf8(C.Field));
    F->SetText(QString::fromUtf8(C.Template));
  }
  P.MakePages();
  P.GetMetaImage(1);
  // Asserted before the loop because Calls is indexed with the positions of Cases.
  ASSERT_EQ(P.Calls.size(), std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(P.Calls[I].Text, QString::fromUtf8(Cases[I].Expect));
}

TEST(TackPrev, FieldPlacementByMethodAndTheFieldFrame) {
  VZ_REQUIRE_CUPS();
  TRecordingTackPrev P(nullptr);
  P.SetLabelCount(1);
  TvzTackColumn* Box = P.Columns()->Add();
  Box->SetDrawMethod(QStringLiteral("TextRectCC"));
  Box->SetX1(120);
  Box->SetX2(400);
  Box->SetY1(50);
  Box->SetY2(150);
  // The inner spaces must not change the box coordinates recorded below or the frame; they are set
  // so that a mix-up of the two would show.
  Box->SetSpaceX1(10);
  Box->SetSpaceY2(5);
  Box->SetRectColor(clYellow);
  TvzTackColumn* Zip = P.Columns()->Add();
  Zip->SetDrawMethod(QStringLiteral("ZipOut"));
  Zip->SetX1(40);
  Zip->SetY1(70);
  TvzTackColumn* Point = P.Columns()->Add();
  Point->SetDrawMethod(QStringLiteral("TextOutCC"));
  Point->SetX1(15);
  Point->SetY1(25);
  P.MakePages();
  TMetafile* M = P.GetMetaImage(1);
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(P.Calls.size(), 3u);
  const TColumnCall& B = P.Calls[0];
  // The first label starts at the margins (203, 203), and the column's own coordinates are added
  // to that: 203 + 120 = 323, 203 + 400 = 603, 203 + 50 = 253 and 203 + 150 = 353.
  EXPECT_EQ(std::tie(B.X1, B.X2, B.Y1, B.Y2), std::make_tuple(323, 603, 253, 353));
  const TColumnCall& Z = P.Calls[1];
  // ZipOut gets its coordinates as they were set, without the label's origin: 40 and 70 stay 40
  // and 70.
  EXPECT_EQ(std::tie(Z.X1, Z.X2, Z.Y1, Z.Y2), std::make_tuple(40, 0, 70, 0));
  const TColumnCall& T = P.Calls[2];
  // A method that draws at a point has only X1 and Y1 moved by the origin, to 203 + 15 = 218 and
  // 203 + 25 = 228. X2 and Y2 are passed on as 0.
  EXPECT_EQ(std::tie(T.X1, T.X2, T.Y1, T.Y2), std::make_tuple(218, 0, 228, 0));
  // The frame of the boxed field is the only yellow shape; the text's own box has the spaces.
  TPageRecorder Cap(*M, P.PaperWidth(), P.PaperHeight());
  // The label stock is made of rounded rectangles too, so the frame is picked out by its yellow
  // brush.
  std::vector<TShot> Frames;
  for (const TShot& S : Cap.Of(TShot::RoundRect))
    if (S.Brush.Style != bsClear && S.Brush.Color == clYellow) Frames.push_back(S);
  ASSERT_EQ(Frames.size(), 1u);
  const QRectF F = Frames[0].Box;
  EXPECT_NEAR(F.left(), 323, 1e-3);
  EXPECT_NEAR(F.top(), 253, 1e-3);
  EXPECT_NEAR(F.right(), 603, 1e-3);
  EXPECT_NEAR(F.bottom(), 353, 1e-3);
}

TEST(TackPrev, DrawingMethodsAreChosenByExactName) {
  VZ_REQUIRE_CUPS();
  TvzTackPrev P(nullptr);
  P.SetLabelCount(1);
  P.SetLabelColor(clNone);
  // Takes the stock off the sheet, together with the label colour above, leaving only what the
  // fields draw.
  P.LabelFrameLine()->SetStyle(psClear);
  // The order matters: the two names that must be refused stand last, at index 4 and 5, and are
  // removed one after the other below. The empty name is allowed and stays.
  const char* Names[] = {"TextOutLT", "TextRectLT", "TextRectCCEx",
                         "",          "textoutlt",  "NoSuchMethod"};
  for (const char* N : Names) {
    TvzTackColumn* F = P.Columns()->Add();
    F->SetDrawMethod(QString::fromUtf8(N));
    // Each field prints its own method name, so the texts found on the sheet tell which methods
    // ran.
    F->SetText(QString::fromUtf8(*N ? N : "no method"));
    F->SetX2(300);
    F->SetY2(100);
  }
  // Names in another letter case, or none of the methods, are refused.
  EXPECT_THROW(P.MakePages(), EComponentError);
  // Takes out "textoutlt". "NoSuchMethod" moves down from index 5 to 4, which is why the next call
  // throws again and the second Delete uses the same index.
  P.Columns()->Delete(4);
  EXPECT_THROW(P.MakePages(), EComponentError);
  P.Columns()->Delete(4);
  // The earlier failures leave the component usable: once the names are sound, the same object
  // makes its pages.
  ASSERT_TRUE(P.MakePages());
  TPageRecorder Cap(*P.GetMetaImage(1), P.PaperWidth(), P.PaperHeight());
  QStringList Drawn;
  for (const TShot& S : Cap.Of(TShot::Text)) Drawn << S.Chars;
  EXPECT_TRUE(Drawn.contains(QStringLiteral("TextOutLT")));
  EXPECT_TRUE(Drawn.contains(QStringLiteral("TextRectLT")));
  EXPECT_TRUE(Drawn.contains(QStringLiteral("TextRectCCEx")));  // it fits: one centred run
  EXPECT_FALSE(Drawn.contains(QStringLiteral("no method")));    // an empty method draws nothing
}

// A field that names a drawing method or a data field that does not exist
// stops the run with an error naming the field, the name and the names there
// are; data fields are found as the dataset finds them, whatever the case.
TEST(TackPrev, FieldsThatNameNothingStopTheRunAndSayWhatThereIs) {
  VZ_REQUIRE_CUPS();
  struct {
    const char *Method, *Field, *ZipField;
    bool DataError;
    // Parts the message must contain. The comma after "TextRectLT" and "TextOutLT" ties the match
    // to the list of known names.
    std::vector<const char*> Said;
  } const Cases[] = {
      {"TextRectLt", "Name", "", false, {"Label field 1", "TextRectLt", "TextRectLT, "}},
      {"textoutlt", "Name", "", false, {"Label field 1", "textoutlt", "TextOutLT, "}},
      {"TextOutLT", "Nmae", "", true, {"Label field 1", "Nmae", "Name, Zip, Address"}},
      {"CustomerBarcode", "Address", "Postcode", true, {"Label field 1", "Postcode", "Zip"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Method);
    TCountingDataSet D(3);
    TRecordingTackPrev P(nullptr);
    P.SetDataSet(&D);
    // Takes index 0, so the faulty field is the second one. The message calls it "Label field 1",
    // which shows that the numbering counts from 0.
    P.Columns()->Add()->SetFieldName(QStringLiteral("Zip"));  // a sound field before it
    TvzTackColumn* F = P.Columns()->Add();
    F->SetDrawMethod(QString::fromUtf8(C.Method));
    F->SetFieldName(QString::fromUtf8(C.Field));
    // Only the last case fills this in: its FieldName is sound, and the missing postcode field
    // alone has to stop the run.
    F->SetZipFieldName(QString::fromUtf8(C.ZipField));
    QString Message;
    bool DataError = false;
    try {
      P.MakePages();
    } catch (const EDatabaseError& E) {
      Message = E.Message();
      DataError = true;
    } catch (const EComponentError& E) {
      Message = E.Message();
    }
    EXPECT_EQ(DataError, C.DataError);
    for (const char* Part : C.Said)
      EXPECT_TRUE(Message.contains(QString::fromUtf8(Part))) << Message.toStdString();
    // The dataset was never opened by the test, so a refused run has to close it again.
    EXPECT_FALSE(D.Active());  // put back as it was found
  }
  // The dataset's own rule: letter case does not matter. Fields that show no
  // value (a fixed text, a picture) may carry any name, as stored forms do.
  TCountingDataSet D(1);
  TRecordingTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.Columns()->Add()->SetFieldName(QStringLiteral("name"));
  TvzTackColumn* Fixed = P.Columns()->Add();
  Fixed->SetFieldName(QStringLiteral("作成者名"));
  // The template has no "%" and yet the value is not put in front of it, because the dataset has
  // no field of that name.
  Fixed->SetText(QStringLiteral("Mr.QUIB"));
  TvzTackColumn* Stamp = P.Columns()->Add();
  Stamp->SetFieldName(QStringLiteral("切手の画像"));
  // The template is still the default "%", so here it is the picture method that makes the field
  // name irrelevant.
  Stamp->SetDrawMethod(QStringLiteral("StretchDrawImage"));
  ASSERT_TRUE(P.MakePages());
  P.GetMetaImage(1);
  ASSERT_EQ(P.Calls.size(), 3u);
  EXPECT_EQ(P.Calls[0].Text, QStringLiteral("Name1"));
  EXPECT_EQ(P.Calls[1].Text, QStringLiteral("Mr.QUIB"));
}

// Label stock: backgrounds and outlines in the preview only.
TEST(TackPrev, StockIsShownFromTheStartPositionAndDrawBeforeSealPaintsTheSkippedOnes) {
  VZ_REQUIRE_CUPS();
  for (bool Before : {false, true}) {
    TvzTackPrev P(nullptr);
    P.SetLabelCount(3);
    P.SetStartRow(2);
    // Row 2, column 2 skips 3 of the 12 positions. The stock is shown to the end of the sheet, so
    // 9 positions appear although only 3 labels are printed.
    P.SetStartCol(2);
    P.SetLabelColor(clAqua);
    P.SetDrawBeforeSeal(Before);
    P.MakePages();
    TPageRecorder Cap(*P.GetMetaImage(1), P.PaperWidth(), P.PaperHeight());
    int Filled = 0, Outlined = 0;
    // Background and outline are separate shapes: one with a filled brush, the other with a clear
    // brush and a visible pen. A shape can therefore count for one of the two at most.
    for (const TShot& S : Cap.Of(TShot::RoundRect)) {
      if (S.Brush.Style != bsClear && S.Brush.Color == clAqua) ++Filled;
      if (S.Pen.Style != psClear && S.Brush.Style == bsClear) ++Outlined;
    }
    // Positions from row 1 column 1 (0-based) on: 12 - 3 = 9.
    EXPECT_EQ(Filled, Before ? 12 : 9);
    // The skipped positions get a background when DrawBeforeSeal is set, but no outline, so this
    // number is the same in both rounds.
    EXPECT_EQ(Outlined, 9);
  }
  TvzTackPrev N(nullptr);
  N.SetLabelCount(1);
  N.SetSealType(stNoCut);
  N.MakePages();
  TPageRecorder Cap(*N.GetMetaImage(1), N.PaperWidth(), N.PaperHeight());
  // With stNoCut there is no stock to show, neither background nor outline, although the label
  // colour and frame have their defaults.
  EXPECT_TRUE(Cap.Of(TShot::RoundRect).empty());
}

TEST(TackPrev, PrintingPutsAnOpenDatasetBackAndKeepsOneItOpenedForTheNextRun) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(60);
  D.Open();
  // Moves from record 1 to record 50, well inside the data, so that a cursor left at either end by
  // the run would be noticed.
  D.MoveBy(49);
  ASSERT_EQ(D.RecNo(), 50);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.Print();
  EXPECT_EQ(D.RecNo(), 50);
  EXPECT_FALSE(D.ControlsDisabled());
  EXPECT_TRUE(D.Active());
  // Printed without a window: a dataset that the run opened stays open with
  // its controls disabled and the sheets drawable, ready for the next run.
  TCountingDataSet E(30);
  TvzTackPrev Q(nullptr);
  Q.SetDataSet(&E);
  Q.Print();
  EXPECT_TRUE(E.Active());
  EXPECT_TRUE(E.ControlsDisabled());
  // ProcName still holds something callable after printing, which is part of the sheets staying
  // drawable.
  EXPECT_TRUE(bool(Q.ProcName()));
  // 30 records on sheets of 12 give 12, 12 and 6. The page count outlives the print run.
  EXPECT_EQ(Q.OriginPageCount(), 3);
}

TEST(TackPrev, SheetsDrawnInOrderReadEveryRowOnceAndTheLastSheetCostsWhatTheFirstDoes) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(6000);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.MakePages();
  // 6000 records at 12 to a sheet.
  ASSERT_EQ(P.PageCount(), 500);
  // The counters only ever grow, so they are read between counting and drawing; the differences
  // below then belong to the drawing alone.
  const int Counted = D.Fetches, RestartsAfterCount = D.Restarts;
  for (int Page = 1; Page <= P.PageCount(); ++Page) ASSERT_NE(P.GetMetaImage(Page), nullptr);
  // Counting read the rows once; drawing went back to the start once and read them once more.
  EXPECT_EQ(Counted, 6000);
  // An upper limit, not an exact number: reading fewer rows is fine, but going back to the start
  // for each sheet would exceed it by far.
  EXPECT_LE(D.Fetches - Counted, 6000);
  EXPECT_LE(D.Restarts - RestartsAfterCount, 1);
  // Sheets shown out of order still get their own records.
  std::vector<std::pair<int, int>> Seen;
  P.OnBeforePageDraw = [&](TObject*, int DataNo, int Page) { Seen.emplace_back(Page, DataNo); };
  P.GetMetaImage(300);
  P.GetMetaImage(7);
  P.GetMetaImage(8);
  // The first record of a sheet is (Page - 1) * 12 + 1: 299 * 12 + 1 = 3589, 6 * 12 + 1 = 73 and 7
  // * 12 + 1 = 85. The jump back from 300 to 7 is the case that needs a new start in the dataset.
  EXPECT_EQ(Seen, (std::vector<std::pair<int, int>>{{300, 3589}, {7, 73}, {8, 85}}));
}

TEST(TackPrev, AFailingHandlerLeavesNoClipAndTheNextSheetDraws) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(5);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.Columns()->Add()->SetFieldName(QStringLiteral("Name"));
  // Captured by reference, so the same handler fails on the first attempt and passes on the
  // second.
  bool Fail = true;
  P.OnBeforeLabelDraw = [&](TObject*, TRect, int, int, int LabelNo) {
    if (Fail && LabelNo == 3) throw std::runtime_error("handler failed");
  };
  P.MakePages();
  // The handler's own exception reaches the caller with its type unchanged. Two labels are already
  // drawn when label 3 throws.
  EXPECT_THROW(P.GetMetaImage(1), std::runtime_error);
  Fail = false;
  TMetafile* M = P.GetMetaImage(1);
  ASSERT_NE(M, nullptr);
  TPageRecorder Cap(*M, P.PaperWidth(), P.PaperHeight());
  // One text for each of the 5 records. The texts of the broken attempt must not be left on the
  // sheet, and a leftover clip must not hide later ones.
  EXPECT_EQ(Cap.Of(TShot::Text).size(), 5u);
}

// Stored pictures go through memory, never a temporary folder: a form with a
// page picture and a bitmap is stored and read back while TMPDIR names no
// folder (a regular file, where no temporary folder can be made, not even
// as root).
TEST(TackPrev, StoredPicturesNeedNoTemporaryFolder) {
  // Made while TMPDIR still names a usable folder; after the change below it could not be created.
  QTemporaryDir Work;
  ASSERT_TRUE(Work.isValid());
  const QString NotAFolder = Work.filePath(QStringLiteral("not-a-folder"));
  {
    QFile F(NotAFolder);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  }
  const QByteArray SavedTmp = qgetenv("TMPDIR");
  // qgetenv gives an empty value both for an unset variable and for an empty one, so this is kept
  // separately to put the right state back.
  const bool HadTmp = qEnvironmentVariableIsSet("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(NotAFolder));
  // Confirms the precondition: without it the test would pass even if pictures were stored through
  // temporary files.
  ASSERT_FALSE(QTemporaryDir().isValid());
  struct TRestore {
    QByteArray Value;
    bool Had;
    // A destructor restores the variable, so it also happens when a later assertion returns early.
    // It runs before Work is destroyed, since Work was declared first.
    ~TRestore() {
      if (Had) qputenv("TMPDIR", Value);
      else qunsetenv("TMPDIR");
    }
  } Restore{SavedTmp, HadTmp};

  TMetafile Stamp;
  Stamp.SetMMWidth(2000);
  Stamp.SetMMHeight(1000);
  {
    // The block ends the canvas before Stamp is handed to a field.
    TMetafileCanvas C(&Stamp, nullptr);
    C.Brush()->SetColor(clRed);
    C.Rectangle(0, 0, 40, 20);
  }
  QImage Logo(12, 8, QImage::Format_RGB32);
  Logo.fill(Qt::blue);
  TBitmap Bmp(Logo);

  TvzTackPrev P(nullptr);
  P.SetName(QStringLiteral("vzTackPrev1"));
  TvzTackColumn* A = P.Columns()->Add();
  A->SetDrawMethod(QStringLiteral("StretchDrawImage"));
  A->ImagePict()->SetGraphic(&Stamp);
  TvzTackColumn* B = P.Columns()->Add();
  B->SetDrawMethod(QStringLiteral("StretchDrawImage"));
  B->ImagePict()->SetGraphic(&Bmp);

  QByteArray Stored;
  ASSERT_NO_THROW(Stored = WriteComponentToBytes(&P));
  TvzTackPrev Q(nullptr);
  ASSERT_NO_THROW(ReadComponentFromBytes(Stored, &Q));
  ASSERT_EQ(Q.Columns()->Count(), 2);
  // The cast also checks that the picture comes back as the same class of graphic: a metafile
  // stays a metafile, and the bitmap below stays a bitmap.
  const auto* M = dynamic_cast<const TMetafile*>(Q.Columns()->Items(0)->ImagePict()->Graphic());
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->MMWidth(), 2000);
  EXPECT_EQ(M->Width(), Stamp.Width());
  // The size alone could survive with the drawing lost, so the metafile is replayed and must still
  // contain its rectangle.
  TPageRecorder Shapes(*M, M->Width(), M->Height());
  EXPECT_FALSE(Shapes.Of(TShot::Rectangle).empty());
  const auto* R = dynamic_cast<const TBitmap*>(Q.Columns()->Items(1)->ImagePict()->Graphic());
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Image().size(), QSize(12, 8));
  // A pixel away from the edges shows that the image data came back, not only its size.
  EXPECT_EQ(R->Image().pixel(5, 5), QColor(Qt::blue).rgb());
}

TEST(TackPrev, StoredFormKeepsTheFieldsTheirPensFontsAndPictures) {
  VZ_REQUIRE_CUPS();
  TvzTackPrev P(nullptr);
  P.SetName(QStringLiteral("vzTackPrev1"));
  P.SetLabelRowCnt(4);
  P.SetLabelColCnt(3);
  P.SetLabelFrameR(20);
  P.SetStartRow(2);
  TvzTackColumn* F = P.Columns()->Add();
  F->SetDrawMethod(QStringLiteral("TextRectJustTate"));
  F->SetFieldName(QStringLiteral("Address"));
  F->SetText(QStringLiteral("%　様"));
  F->SetX1(10);
  F->SetX2(200);
  F->RectLine()->SetColor(clRed);
  F->RectLine()->SetStyle(psDash);
  F->Font()->SetName(QStringLiteral("ＭＳ 明朝"));
  F->Font()->SetHeight(-42);
  F->SetPrintOut(false);
  QImage Stamp(24, 16, QImage::Format_RGB32);
  Stamp.fill(Qt::red);
  TBitmap Bmp(Stamp);
  TvzTackColumn* G = P.Columns()->Add();
  G->SetDrawMethod(QStringLiteral("StretchDrawImage"));
  G->ImagePict()->SetGraphic(&Bmp);

  // Goes through the text form and back, so both conversions are tested along with writing and
  // reading.
  const QString Text = ObjectBinaryToText(WriteComponentToBytes(&P));
  EXPECT_TRUE(Text.contains(QStringLiteral("ImagePict.Data")));
  TvzTackPrev Q(nullptr);
  ReadComponentFromBytes(ObjectTextToBinary(Text), &Q);
  EXPECT_EQ(Q.LabelRowCnt(), 4);
  EXPECT_EQ(Q.LabelColCnt(), 3);
  EXPECT_EQ(Q.LabelFrameR(), 20);
  EXPECT_EQ(Q.StartRow(), 2);
  ASSERT_EQ(Q.Columns()->Count(), 2);
  const TvzTackColumn* R = Q.Columns()->Items(0);
  EXPECT_EQ(R->DrawMethod(), QStringLiteral("TextRectJustTate"));
  EXPECT_EQ(R->Text(), QStringLiteral("%　様"));
  EXPECT_EQ(R->X2(), 200);
  EXPECT_EQ(R->RectLine()->Color(), clRed);  // a stored pen is kept, not cleared
  EXPECT_EQ(R->RectLine()->Style(), psDash);
  EXPECT_EQ(R->Font()->Height(), -42);
  EXPECT_FALSE(R->PrintOut());
  const TGraphic* Pic = Q.Columns()->Items(1)->ImagePict()->Graphic();
  ASSERT_NE(Pic, nullptr);
  // The picture is read back from text with its own size, 24 x 16, independent of the size of the
  // field.
  EXPECT_EQ(Pic->Width(), 24);
  EXPECT_EQ(Pic->Height(), 16);
  // A stored stNoCut locks the grid against the stored sizes read after it.
  TvzTackPrev N(nullptr);
  // Fixes the paper size before stNoCut takes it over for the label. M below does the same, so
  // both sides work with a width of 2099.
  N.BeginDoc();
  N.EndDoc();
  N.SetSealType(stNoCut);
  const QString NoCut = ObjectBinaryToText(WriteComponentToBytes(&N));
  TvzTackPrev M(nullptr);
  M.BeginDoc();
  M.EndDoc();
  ReadComponentFromBytes(ObjectTextToBinary(NoCut), &M);
  EXPECT_EQ(M.SealType(), stNoCut);
  EXPECT_EQ(M.LabelRowCnt(), 1);
  EXPECT_EQ(M.LabelWidth(), 2099);
}

// The component's constructor sets its own margins and frame colour: a
// stored form keeps what differs from those (0 included), and leaves out
// what equals them. An empty face name is stored as empty.
TEST(TackPrev, StoredFormKeepsWhatDiffersFromTheComponentsOwnDefaults) {
  VZ_REQUIRE_CUPS();
  TvzTackPrev P(nullptr);
  P.SetName(QStringLiteral("vzTackPrev1"));
  // Margins of 0 are the critical case: a writer that treated 0 as the default would leave them
  // out, and reading would give 203, 203, 183 and 229.
  P.SetLeftMargin(0);
  P.SetTopMargin(0);
  P.SetRightMargin(0);
  P.SetBottomMargin(0);
  P.LabelFrameLine()->SetColor(clBlack);
  P.Columns()->Add()->Font()->SetName(QString());
  const QString Text = ObjectBinaryToText(WriteComponentToBytes(&P));
  TvzTackPrev Q(nullptr);
  ReadComponentFromBytes(ObjectTextToBinary(Text), &Q);
  EXPECT_EQ(Q.LeftMargin(), 0) << Text.toStdString();
  EXPECT_EQ(Q.TopMargin(), 0);
  EXPECT_EQ(Q.RightMargin(), 0);
  EXPECT_EQ(Q.BottomMargin(), 0);
  EXPECT_EQ(Q.LabelFrameLine()->Color(), clBlack);
  ASSERT_EQ(Q.Columns()->Count(), 1);
  // The empty name must win over the face name that a new font starts with.
  EXPECT_EQ(Q.Columns()->Items(0)->Font()->Name(), QString());

  TvzTackPrev Fresh(nullptr);
  Fresh.SetName(QStringLiteral("vzTackPrev1"));
  const QString FreshText = ObjectBinaryToText(WriteComponentToBytes(&Fresh));
  for (const char* Name :
       {"LeftMargin", "TopMargin", "RightMargin", "BottomMargin", "LabelFrameLine.Color"})
    EXPECT_FALSE(FreshText.contains(QString::fromUtf8(Name))) << Name;
  // Reading a form without these entries leaves the constructor's values in place, so leaving them
  // out loses nothing.
  TvzTackPrev Again(nullptr);
  ReadComponentFromBytes(ObjectTextToBinary(FreshText), &Again);
  EXPECT_EQ(Again.LeftMargin(), 203);
  EXPECT_EQ(Again.RightMargin(), 183);
  EXPECT_EQ(Again.TopMargin(), 203);
  EXPECT_EQ(Again.BottomMargin(), 229);
  EXPECT_EQ(Again.LabelFrameLine()->Color(), clSilver);
}

TEST(TackPrev, BarcodeFieldsFillTheirBoxAndBadValuesNameTheField) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(2);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.SetLabelColor(clNone);
  P.LabelFrameLine()->SetStyle(psClear);
  TvzTackColumn* Bar = P.Columns()->Add();
  Bar->SetDrawMethod(QStringLiteral("BarcodeCode128"));
  Bar->SetFieldName(QStringLiteral("Zip"));
  Bar->SetX1(100);
  Bar->SetX2(500);
  Bar->SetY1(50);
  Bar->SetY2(200);
  TvzTackColumn* Customer = P.Columns()->Add();
  Customer->SetDrawMethod(QStringLiteral("CustomerBarcode"));
  Customer->SetText(QStringLiteral("1丁目3番2号"));
  Customer->SetZipFieldName(QStringLiteral("Zip"));
  Customer->SetX1(100);
  Customer->SetX2(700);
  Customer->SetY1(250);
  Customer->SetY2(350);
  P.MakePages();
  TPageRecorder Cap(*P.GetMetaImage(1), P.PaperWidth(), P.PaperHeight());
  QRectF Code128, Postal;
  int PostalBars = 0;
  // Both kinds of bars are black fills and are told apart by position. Code 128 lies at 203 + 50
  // to 203 + 200, that is 253 to 403, above the limit of 443. The customer barcode starts at 203 +
  // 250 = 453, below that limit and above 603.
  for (const TShot& S : Cap.Of(TShot::Fill)) {
    // Drops the second label, whose origin is 203 + 838 + 38 = 1079. Its fields start 100 further
    // right at 1179, beyond the limit of 1129.
    if (S.Brush.Color != clBlack || S.Box.left() > 203 + 838 + 38 + 50) continue;
    // First label at (203, 203).
    if (S.Box.top() < 203 + 240) Code128 = Code128.united(S.Box);
    else if (S.Box.top() < 203 + 400) {
      Postal = Postal.united(S.Box);
      ++PostalBars;
    }
  }
  // The box runs from 203 + 100 = 303 to 203 + 500 = 703. The bars must stay inside it, with half
  // a unit of tolerance, and fill more than 300 of its 400 units.
  EXPECT_GE(Code128.left(), 303 - 0.5);
  EXPECT_LE(Code128.right(), 703 + 0.5);
  EXPECT_GT(Code128.width(), 300);
  EXPECT_EQ(PostalBars, 67);
  EXPECT_NEAR(Postal.left(), 303 + 20, 0.05);  // after the 2 mm quiet zone

  TvzTackPrev Q(nullptr);
  TCountingDataSet E(1);
  Q.SetDataSet(&E);
  TvzTackColumn* Jan = Q.Columns()->Add();
  Jan->SetDrawMethod(QStringLiteral("BarcodeJAN13"));
  Jan->SetFieldName(QStringLiteral("Name"));
  Jan->SetX2(300);
  Jan->SetY2(100);
  // Passes, because the method and the field both exist. The value "Name1" cannot be a JAN code,
  // but that is noticed only when the label is drawn.
  Q.MakePages();
  try {
    Q.GetMetaImage(1);
    ADD_FAILURE() << "drawn";
  } catch (const EBarcodeError& Err) {
    const QString M = QString::fromUtf8(Err.what());
    EXPECT_TRUE(M.contains(QStringLiteral("Name"))) << M.toStdString();
    EXPECT_TRUE(M.contains(QStringLiteral("Name1"))) << M.toStdString();
  }
}

// Returns the tool's standard output. A tool that cannot be started or runs longer than 60 seconds
// gives an empty string; the exit code is not looked at.
QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000)) return QString();
  return QString::fromUtf8(P.readAllStandardOutput());
}

TEST(TackPrev, PaperGetsTheFieldsToPrintButNeitherTheStockNorPreviewOnlyFields) {
  VZ_REQUIRE_CUPS();
  TCountingDataSet D(3);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.SetLabelColor(clAqua);
  P.LabelFrameLine()->SetColor(clRed);
  TvzTackColumn* Name = P.Columns()->Add();
  Name->SetFieldName(QStringLiteral("Name"));
  Name->SetText(QStringLiteral("PRINTED %"));
  Name->SetX1(50);
  Name->SetY1(50);
  TvzTackColumn* Note = P.Columns()->Add();
  Note->SetText(QStringLiteral("SCREENONLY"));
  Note->SetX1(50);
  Note->SetY1(200);
  // Keeps the field off the paper while the preview still shows it.
  Note->SetPrintOut(false);
  // On screen both fields and the stock are there.
  P.MakePages();
  TPageRecorder Screen(*P.GetMetaImage(1), P.PaperWidth(), P.PaperHeight());
  QStringList OnScreen;
  for (const TShot& S : Screen.Of(TShot::Text)) OnScreen << S.Chars;
  // Once for each of the 3 labels.
  EXPECT_EQ(OnScreen.filter(QStringLiteral("SCREENONLY")).size(), 3);
  EXPECT_FALSE(Screen.Of(TShot::RoundRect).empty());

  test::CupsServer& Cups = test::SharedCupsServer();
  // The server is shared between tests and may hold earlier jobs, so only the increase is
  // compared. The whole run must arrive as a single job.
  const size_t Before = Cups.AllJobs().size();
  P.Print();
  ASSERT_EQ(Cups.AllJobs().size(), Before + 1);
  const int Job = Printer()->LastJobId();
  // The output file is asked for only after the job is done.
  ASSERT_TRUE(Cups.WaitJob(Job));
  const QString Pdf = Cups.JobOutputPath(Job);
  ASSERT_FALSE(Pdf.isEmpty());
  const QString Text = RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  EXPECT_TRUE(Text.contains(QStringLiteral("PRINTED Name1")));
  EXPECT_TRUE(Text.contains(QStringLiteral("PRINTED Name3")));
  EXPECT_FALSE(Text.contains(QStringLiteral("SCREENONLY")));
  // No aqua stock and no red outlines on paper.
  QTemporaryDir Dir;
  const QString Base = Dir.filePath(QStringLiteral("sheet"));
  // The result of the tool is not checked here, since a failure shows up as a null image below.
  // With -singlefile the name gets no page number, so the file is Base plus ".png". At 40 dpi an
  // A4 page is only about 331 x 468 pixels, which keeps the loop over them short.
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-singlefile"),
           QStringLiteral("-png"), Pdf, Base});
  const QImage I(Base + QStringLiteral(".png"));
  ASSERT_FALSE(I.isNull());
  int Coloured = 0;
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X) {
      const QColor C = I.pixelColor(X, Y);
      // Black text and its grey edges have no saturation, while full aqua or red has 255, so the
      // limit of 80 lets the text pass and catches the stock.
      if (C.saturation() > 80) ++Coloured;
    }
  EXPECT_EQ(Coloured, 0);
}

// The events a form stores for the labels, in the order they are written.
template <class F>
void ForEachStoredEvent(TvzTackPrev* P, F&& Fn) {
  test::ForEachWindowEvent(P, Fn);
  Fn("OnResize", P->OnResize);
  Fn("OnPrint", P->OnPrint);
  Fn("OnNoPrintDraw", P->OnNoPrintDraw);
  Fn("OnPrinterSetupDialog", P->OnPrinterSetupDialog);
  Fn("OnPrintButtonClick", P->OnPrintButtonClick);
  Fn("OnFooter", P->OnFooter);
  Fn("OnHeader", P->OnHeader);
  Fn("OnBeforeDataDraw", P->OnBeforeDataDraw);
  Fn("OnBeforeLabelDraw", P->OnBeforeLabelDraw);
  Fn("OnAfterLabelDraw", P->OnAfterLabelDraw);
  Fn("OnBeforePageDraw", P->OnBeforePageDraw);
  Fn("OnAfterPageDraw", P->OnAfterPageDraw);
}

TEST(TackPrevForm, EventsAreStoredAsTheFormsMethodNamesAndBoundWhenRead) {
  // The generic lambda is needed because a function template cannot itself be passed as an
  // argument.
  const test::TEventRoundTrip T = test::RoundTripEvents<TvzTackPrev>(
      QStringLiteral("vzTackPrev1"), [](TvzTackPrev* P, auto&& Fn) { ForEachStoredEvent(P, Fn); });
  // Not OnBeforeView, OnAfterView, OnReportStart and OnReportEnd.
  EXPECT_EQ(T.Faults(), QStringList()) << T.Text.toStdString();
  const QString R = QStringLiteral("vzTackPrev1");
  // Each entry is the bound method's name with its arguments, the sender's name first. The method
  // name is the component's name followed by the event's name without "On", so OnResize becomes
  // vzTackPrev1Resize; the window events have "Form" in between, as in vzTackPrev1FormShow.
  EXPECT_EQ(
      T.Calls,
      (QStringList{R + "FormShow(" + R + ")", R + "FormClose(" + R + ",0)",
                   R + "FormCloseQuery(" + R + ",true)", R + "FormDestroy(" + R + ")",
                   R + "Resize(" + R + ",7)", R + "Print(" + R + ",7)",
                   R + "NoPrintDraw(" + R + ",7)", R + "PrinterSetupDialog(" + R + ")",
                   R + "PrintButtonClick(" + R + ",true)", R + "Footer(" + R + ",7,7)",
                   R + "Header(" + R + ",7,7)", R + "BeforeDataDraw(" + R + ",(1,2,3,4),7,'txt')",
                   R + "BeforeLabelDraw(" + R + ",(1,2,3,4),7,7,7)",
                   R + "AfterLabelDraw(" + R + ",(1,2,3,4),7,7,7)",
                   R + "BeforePageDraw(" + R + ",7,7)", R + "AfterPageDraw(" + R + ",7,7)"}));
}

}  // namespace
}  // namespace vz
