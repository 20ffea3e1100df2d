// The demo's list report and postcards: the documents the second and third
// buttons dock, and the postcards' printer settings kept in a file beside
// the program.
#include "DemoTestUtil.h"
#include "printer_settings/vzSetPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace vz::test;

// Every text run of every page of a component's document, page by page.
std::vector<QStringList> PageTexts(TCustomvzPrev* P) {
  std::vector<QStringList> Pages;
  for (int Page = 1; Page <= P->PageCount(); ++Page) {
    TMetafile* M = P->GetMetaImage(Page);
    QStringList Texts;
    if (M) {
      TPageRecorder R(*M, P->ViewPaperRatio() > 0 ? 1000 : 1000, 1000);
      for (const TShot& S : R.Of(TShot::Text)) Texts << S.Chars;
    }
    Pages.push_back(Texts);
  }
  return Pages;
}

// The customers of the sample database, by number.
QStringList CustomerNumbers(TForm1* F) {
  QStringList R;
  F->Table1->Open();
  for (F->Table1->First(); !F->Table1->Eof(); F->Table1->Next())
    R << F->Table1->FieldByName(QStringLiteral("CustNo"))->DisplayText();
  F->Table1->Close();
  return R;
}

using DemoReports = TDemoReportsTest;

TEST_F(DemoReports, ListButtonDocksTheCustomerListWithEveryCustomerOnce) {
  auto F = ShownForm1();
  const QStringList Customers = CustomerNumbers(F.get());
  ASSERT_GT(Customers.size(), 32);  // more than one page
  F->SpeedButton02->Click();
  Settle();
  ASSERT_NE(F->DockedPrevForm(), nullptr);
  EXPECT_EQ(F->DockedPrevForm()->vzPrev(), F->vzQueryPrev1);
  EXPECT_EQ(F->vzQueryPrev1->DrawType(), dtCont);
  const auto Pages = PageTexts(F->vzQueryPrev1);
  ASSERT_GE(Pages.size(), 2u);
  QMap<QString, int> Seen;
  for (const QStringList& Texts : Pages) {
    for (const char* Title : {"番号", "事業所名", "住所", "国名"})
      EXPECT_TRUE(Texts.contains(QString::fromUtf8(Title))) << Title;
    for (const QString& T : Texts)
      if (Customers.contains(T)) ++Seen[T];
  }
  for (const QString& C : Customers) EXPECT_EQ(Seen.value(C), 1) << C.toStdString();
  EXPECT_TRUE(Boxes.isEmpty());
  // The table is closed again, as the report found it.
  EXPECT_FALSE(F->Table1->Active());
}

TEST_F(DemoReports, PostcardButtonDocksOneCardPerCustomerWithItsPostalCode) {
  auto F = ShownForm1();
  const int Customers = int(CustomerNumbers(F.get()).size());
  F->SpeedButton03->Click();
  Settle();
  ASSERT_NE(F->DockedPrevForm(), nullptr);
  EXPECT_EQ(F->DockedPrevForm()->vzPrev(), F->vzTackPrev1);
  EXPECT_EQ(F->vzTackPrev1->DrawType(), dtStat);
  EXPECT_EQ(F->vzTackPrev1->PageCount(), Customers);
  // The first card: the query's first customer, the courtesy title, the
  // author's name, the digits of the postal code in their seven boxes.
  F->Query1->First();
  const QString Company = F->Query1->FieldByName(QStringLiteral("Company"))->DisplayText();
  QString Zip = F->Query1->FieldByName(QStringLiteral("Zip"))->DisplayText();
  Zip = F->vzTackPrev1->ToHankaku(Zip).remove(u'-');
  TMetafile* Card = F->vzTackPrev1->GetMetaImage(1);
  ASSERT_NE(Card, nullptr);
  TPageRecorder R(*Card, 1000, 1000);
  QStringList Texts;
  for (const TShot& S : R.Of(TShot::Text)) Texts << S.Chars;
  EXPECT_TRUE(Texts.contains(Company + QStringLiteral("　　様"))) << Texts.join(u'|').toStdString();
  EXPECT_TRUE(Texts.contains(QStringLiteral("Mr.QUIB")));
  QString Digits;
  for (const QString& T : Texts)
    if (T.size() == 1 && T[0].isDigit()) Digits += T;
  EXPECT_TRUE(Digits.contains(Zip.left(3))) << Digits.toStdString();
  // The seven code boxes and the hyphen, light red in the preview.
  int Boxes7 = 0;
  for (const TShot& S : R.Of(TShot::Line)) Boxes7 += S.Pen.Color == TColor(0xAAAAFF);
  EXPECT_EQ(Boxes7, 8);
  EXPECT_FALSE(R.Of(TShot::Image).empty());  // the stamp, preview only
  EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(DemoReports, EverySampleAddressFitsThePostcardsAddressField) {
  auto F = ShownForm1();
  TvzTackPrev* P = F->vzTackPrev1;
  F->SpeedButton03->Click();
  Settle();
  // The address field: the card's fourth field, a text from its left-top
  // corner; it runs from its place on the card to the same distance from the
  // card's right edge (inside the printable area of a postcard printer).
  const TvzTackColumn* Addr = P->Columns()->Items(3);
  ASSERT_EQ(Addr->FieldName(), QStringLiteral("Addr1"));
  ASSERT_EQ(Addr->DrawMethod(), QStringLiteral("TextOutLT"));
  const int FieldLeft = P->LeftMargin() + Addr->X1();
  const int FieldRight = P->LeftMargin() + P->LabelWidth() - Addr->X1();
  QStringList Addresses;
  for (F->Query1->First(); !F->Query1->Eof(); F->Query1->Next())
    Addresses << F->Query1->FieldByName(QStringLiteral("Addr1"))->DisplayText();
  F->Query1->First();
  ASSERT_EQ(P->PageCount(), Addresses.size());
  int Checked = 0;
  for (int Page = 1; Page <= P->PageCount(); ++Page) {
    const QString& Address = Addresses[Page - 1];
    TMetafile* Card = P->GetMetaImage(Page);
    ASSERT_NE(Card, nullptr);
    TPageRecorder R(*Card, P->ViewWidth(), P->ViewHeight());
    for (const TShot& S : R.Of(TShot::Text)) {
      if (Address.isEmpty() || S.Chars != Address) continue;
      ++Checked;
      EXPECT_GE(S.Cell.left(), FieldLeft - 1) << Address.toStdString();
      EXPECT_LE(S.Cell.right(), FieldRight) << Address.toStdString() << " ends at "
                                            << S.Cell.right() << ", the field at " << FieldRight;
    }
  }
  EXPECT_EQ(Checked, Addresses.size() - Addresses.count(QString()));
}

// Each address of the customer list within its cell: the list clips a
// cell's text to the cell, so an address wider than its column loses its end.
TEST_F(DemoReports, EverySampleAddressFitsTheListsAddressColumn) {
  auto F = ShownForm1();
  QSet<QString> Addresses;
  F->Table1->Open();
  for (F->Table1->First(); !F->Table1->Eof(); F->Table1->Next())
    Addresses << F->Table1->FieldByName(QStringLiteral("Addr1"))->DisplayText();
  F->Table1->Close();
  Addresses.remove(QString());
  F->SpeedButton02->Click();
  Settle();
  TvzQueryPrev* P = F->vzQueryPrev1;
  int Checked = 0;
  for (int Page = 1; Page <= P->PageCount(); ++Page) {
    TMetafile* M = P->GetMetaImage(Page);
    ASSERT_NE(M, nullptr);
    TPageRecorder R(*M, P->ViewWidth(), P->ViewHeight());
    for (const TShot& S : R.Of(TShot::Text)) {
      if (!Addresses.contains(S.Chars) || !S.RunClipped) continue;
      ++Checked;
      EXPECT_LE(S.Cell.right(), S.RunClip.right())
          << S.Chars.toStdString() << " ends at " << S.Cell.right() << ", its cell at "
          << S.RunClip.right();
    }
  }
  EXPECT_GE(Checked, Addresses.size());
}

TEST_F(DemoReports, ClosingThePostcardPreviewEndsTheProgram) {
  auto F = ShownForm1();
  F->SpeedButton03->Click();
  Settle();
  TvzPrevForm* Form = F->DockedPrevForm();
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->CloseBtn->isVisibleTo(Form));
  Form->CloseBtn->click();
  Settle();
  EXPECT_FALSE(F->isVisible());
}

// Each document on the paper its stored record names, as the status bar
// says it: the sample page and the list on A4, the postcards on a postcard
// of 100 x 148 mm (no printer is installed here, so the records decide).
TEST_F(DemoReports, EveryDocumentIsOnThePaperItsRecordNames) {
  auto F = ShownForm1();
  struct {
    TDemoSpeedButton* Button;
    TCustomvzPrev* Prev;
    const char* Paper;
    int Width, Height;  // 0.1 mm
  } const Cases[] = {
      {F->SpeedButton01, F->vzPrev1, "A4 210 x 297 mm", 2099, 2968},
      {F->SpeedButton02, F->vzQueryPrev1, "A4 210 x 297 mm", 2099, 2968},
      {F->SpeedButton03, F->vzTackPrev1, "ﾊｶﾞｷ 100 x 148 mm", 1000, 1480},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Paper);
    C.Button->Click();
    Settle();
    TvzPrevForm* Form = F->DockedPrevForm();
    ASSERT_NE(Form, nullptr);
    ASSERT_EQ(Form->vzPrev(), C.Prev);
    ASSERT_TRUE(C.Prev->NoPrinter());
    EXPECT_EQ(C.Prev->StoredPaperName(), QString::fromUtf8(C.Paper));
    EXPECT_EQ(C.Prev->PaperWidth(), C.Width);
    EXPECT_EQ(C.Prev->PaperHeight(), C.Height);
    // The printable area lies on the paper.
    EXPECT_GT(C.Prev->RightOffset(), C.Prev->LeftOffset());
    EXPECT_LE(C.Prev->RightOffset(), C.Width);
    EXPECT_GT(C.Prev->BottomOffset(), C.Prev->TopOffset());
    EXPECT_LE(C.Prev->BottomOffset(), C.Height);
    TMetafile* Page = C.Prev->GetMetaImage(1);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->MMWidth(), C.Width * 10);
    EXPECT_EQ(Page->MMHeight(), C.Height * 10);
    EXPECT_EQ(
        Form->StatusBar->PanelText(0),
        QStringLiteral(" Page  1/%1  %2").arg(C.Prev->PageCount()).arg(QString::fromUtf8(C.Paper)));
  }
}

// Every sample company's name whole on its card: all of it, in order, within
// the card, however long it is (the field fits a long name into its box).
TEST_F(DemoReports, EverySampleNameIsWholeOnItsCard) {
  auto F = ShownForm1();
  TvzTackPrev* P = F->vzTackPrev1;
  F->SpeedButton03->Click();
  Settle();
  const TvzTackColumn* Name = P->Columns()->Items(4);
  ASSERT_EQ(Name->FieldName(), QStringLiteral("Company"));
  const int CardLeft = P->LeftMargin(), CardRight = P->LeftMargin() + P->LabelWidth();
  // The name's line: the field's middle, whether it is a point or a box.
  const int Middle =
      P->TopMargin() + (Name->Y2() > Name->Y1() ? (Name->Y1() + Name->Y2()) / 2 : Name->Y1());
  QStringList Names;
  for (F->Query1->First(); !F->Query1->Eof(); F->Query1->Next())
    Names << F->Query1->FieldByName(QStringLiteral("Company"))->DisplayText();
  F->Query1->First();
  ASSERT_EQ(P->PageCount(), Names.size());
  int Long = 0;
  for (int Page = 1; Page <= P->PageCount(); ++Page) {
    const QString Expected = Names[Page - 1] + QStringLiteral("　　様");
    SCOPED_TRACE(Expected.toStdString());
    TMetafile* Card = P->GetMetaImage(Page);
    ASSERT_NE(Card, nullptr);
    TPageRecorder R(*Card, P->ViewWidth(), P->ViewHeight());
    std::vector<TShot> Line;
    for (const TShot& S : R.Of(TShot::Text))
      if (std::abs(S.Cell.center().y() - Middle) < 60) Line.push_back(S);
    std::sort(Line.begin(), Line.end(),
              [](const TShot& A, const TShot& B) { return A.Cell.left() < B.Cell.left(); });
    QString Drawn;
    for (const TShot& S : Line) {
      Drawn += S.Chars;
      EXPECT_GE(S.Cell.left(), CardLeft) << S.Chars.toStdString();
      EXPECT_LE(S.Cell.right(), CardRight) << S.Chars.toStdString();
    }
    EXPECT_EQ(Drawn, Expected);
    Long += Names[Page - 1].size() >= 20;
  }
  EXPECT_GT(Long, 0);  // the sample has names that need fitting
}

}  // namespace
}  // namespace vz
