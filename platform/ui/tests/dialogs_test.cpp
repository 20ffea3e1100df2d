// The print dialog and the printer-setup dialog, driven like a user would
// drive them, against the private print scheduler.

#include "ui/Dialogs.h"

#include "UiTestUtil.h"
#include "support/CupsServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;
using vz::test::WhenModal;

namespace {

// The class must match as well as the name, so a known name asked for with the wrong widget type
// also gives null. The failure is non-fatal: it is recorded with the name looked for, and the test
// carries on.
template <class T>
T* Find(QWidget* Dialog, const char* Name) {
  T* W = Dialog ? Dialog->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
  EXPECT_NE(W, nullptr) << Name;
  return W;
}

// Looks the button up through its common base class, so one helper serves whatever kind of button
// bears the name. QTest sends a real press and release, which runs the button's own click handling
// before the call returns.
void Click(QWidget* Dialog, const char* Name) {
  if (auto* B = Find<QAbstractButton>(Dialog, Name)) QTest::mouseClick(B, Qt::LeftButton);
}

// indexOf gives -1 for a printer that is not listed, and the assertion returns before that could
// reach SetPrinterIndex. ASSERT leaves only this helper; the calling test continues with the
// printer it had.
void ChoosePrinter(const QString& Name) {
  const int I = int(Printer()->Printers().indexOf(Name));
  ASSERT_GE(I, 0) << Name.toStdString();
  Printer()->SetPrinterIndex(I);
}

// value() gives an empty string for an index outside the list, where operator[] would not tolerate
// it.
QString CurrentPrinter() { return Printer()->Printers().value(Printer()->PrinterIndex()); }

// A copy of the shared printer's device mode.
TDevMode CurrentMode() {
  // The three names are there only because GetPrinter hands them out together with the handle.
  QString D, Dr, P;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(D, Dr, P, H);
  TDevMode M{};
  // The pointer holds only while the block is locked, so the structure is copied out first. If the
  // lock fails, the caller gets the zeroed mode, whose dmFields claims no member.
  if (void* Bytes = GlobalLock(H)) {
    M = *static_cast<TDevMode*>(Bytes);
    GlobalUnlock(H);
  }
  return M;
}

// Replaces message boxes for the length of each test: every box is recorded as text, caption and
// icon bits joined by bars, and is answered with OK at once. Without this a warning would wait for
// someone to press its button.
struct DialogFixture : ::testing::Test {
  void SetUp() override {
    Old = SetMessageBoxHook([this](const QString& T, const QString& C, unsigned F) {
      Boxes.push_back(T + QLatin1Char('|') + C + QLatin1Char('|') +
                      QString::number(F & MB_ICONMASK, 16));
      return IDOK;
    });
  }
  // The installed hook captures this fixture, so the former one has to be back before the fixture
  // is destroyed.
  void TearDown() override { SetMessageBoxHook(std::move(Old)); }
  TMessageBoxHook Old;
  std::vector<QString> Boxes;
};

}  // namespace

TEST_F(DialogFixture, PrintDialogChoosesPageRangeCopiesAndCollation) {
  VZ_REQUIRE_CUPS();
  ChoosePrinter(QString::fromLatin1(CupsServer::kOffice));
  // Declared before Dlg so that the dialog on the stack is destroyed first, while its owner still
  // exists.
  TComponent Owner(nullptr);
  TPrintDialog Dlg(&Owner);
  // Page numbers are the sole option given, which is why the selection radio must come up disabled
  // and the print-to-file box must not be visible.
  Dlg.SetOptions(poPageNums);
  Dlg.SetMinPage(1);
  Dlg.SetMaxPage(10);
  Dlg.SetFromPage(4);
  Dlg.SetToPage(4);
  std::vector<std::string> Events;
  Dlg.OnShow = [&](TObject* S) {
    EXPECT_EQ(S, static_cast<TObject*>(&Dlg));
    EXPECT_NE(Dlg.Window(), nullptr);
    Events.push_back("show");
  };
  Dlg.OnClose = [&](TObject* S) {
    EXPECT_EQ(S, static_cast<TObject*>(&Dlg));
    Events.push_back("close");
  };
  // Each flag starts at the opposite of what is expected below, so a driver that never ran could
  // not pass for a success.
  bool SelectionOffered = true, ToFileOffered = true, AllChecked = false;
  int ShownFrom = 0, FromMin = 0, FromMax = 0;
  // Registered before Execute, because Execute does not return until the dialog has been closed.
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    Events.push_back("driven");
    SelectionOffered = Find<QRadioButton>(D, "SelectionRadio")->isEnabled();
    ToFileOffered = Find<QCheckBox>(D, "PrintToFileCheck")->isVisible();
    AllChecked = Find<QRadioButton>(D, "AllPagesRadio")->isChecked();
    auto* From = Find<QSpinBox>(D, "FromPageSpin");
    ShownFrom = From->value();
    FromMin = From->minimum();
    FromMax = From->maximum();
    // Both numbers really change, 4 to 3 here and 4 to 5 below. That matters because a spin box
    // signals nothing when it is set to the value it already has, and no radio button is touched
    // here.
    From->setValue(3);
    Find<QSpinBox>(D, "ToPageSpin")->setValue(5);
    Find<QSpinBox>(D, "CopiesSpin")->setValue(2);
    Find<QCheckBox>(D, "CollateCheck")->setChecked(true);
    Click(D, "OkButton");
  });
  ASSERT_TRUE(Dlg.Execute());
  EXPECT_EQ(Events, (std::vector<std::string>{"show", "driven", "close"}));
  EXPECT_FALSE(SelectionOffered);
  EXPECT_FALSE(ToFileOffered);
  EXPECT_TRUE(AllChecked);
  EXPECT_EQ(ShownFrom, 4);
  EXPECT_EQ(FromMin, 1);
  EXPECT_EQ(FromMax, 10);
  // Typing page numbers chose the page range.
  EXPECT_EQ(Dlg.PrintRange(), prPageNums);
  EXPECT_EQ(Dlg.FromPage(), 3);
  EXPECT_EQ(Dlg.ToPage(), 5);
  EXPECT_EQ(Dlg.Copies(), 2);
  EXPECT_TRUE(Dlg.Collate());
  // The window exists only during the show: OnShow found one, and after Execute there is none.
  EXPECT_EQ(Dlg.Window(), nullptr);
  const TDevMode M = CurrentMode();
  // The dmFields bits tell which members of the mode count. Copies must be among them, while
  // collation is compared only if the printer reports it.
  ASSERT_TRUE(M.dmFields & DM_COPIES);
  EXPECT_EQ(M.dmCopies, 2);
  if (M.dmFields & DM_COLLATE) {
    EXPECT_EQ(M.dmCollate, DMCOLLATE_TRUE);
  }
  EXPECT_EQ(CurrentPrinter(), QString::fromLatin1(CupsServer::kOffice));
}

TEST_F(DialogFixture, PrintDialogRefusesFromAboveToAndCancelChangesNothing) {
  VZ_REQUIRE_CUPS();
  ChoosePrinter(QString::fromLatin1(CupsServer::kOffice));
  // Read rather than assumed to be 1, since the shared printer outlives a single test and may
  // carry another copy count.
  const int CopiesBefore = CurrentMode().dmCopies;
  TPrintDialog Dlg(nullptr);
  Dlg.SetOptions(poPageNums | poSelection);
  Dlg.SetMinPage(1);
  Dlg.SetMaxPage(10);
  Dlg.SetFromPage(1);
  Dlg.SetToPage(10);
  bool StillOpen = false;
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    // 7 and 2 both lie within 1 to 10, so each spin box accepts its value. Only the comparison of
    // the two on OK can refuse them.
    Find<QSpinBox>(D, "FromPageSpin")->setValue(7);
    Find<QSpinBox>(D, "ToPageSpin")->setValue(2);
    Find<QComboBox>(D, "PrinterCombo")
        ->setCurrentText(QString::fromLatin1(CupsServer::kOfficeLaser));
    Find<QSpinBox>(D, "CopiesSpin")->setValue(5);
    Click(D, "OkButton");
    // The click is handled synchronously, warning included, so by now a dialog that accepted the
    // pages would already be gone.
    StillOpen = QApplication::activeModalWidget() == D && D->isVisible();
    Click(D, "CancelButton");
  });
  EXPECT_FALSE(Dlg.Execute());
  EXPECT_TRUE(StillOpen);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("|30"))) << Boxes[0].toStdString();  // warning icon
  // The refused 7 and 2 must not leak into the component, nor the laser printer and the 5 copies
  // into the shared printer.
  EXPECT_EQ(Dlg.PrintRange(), prAllPages);
  EXPECT_EQ(Dlg.FromPage(), 1);
  EXPECT_EQ(Dlg.ToPage(), 10);
  EXPECT_EQ(CurrentPrinter(), QString::fromLatin1(CupsServer::kOffice));
  EXPECT_EQ(CurrentMode().dmCopies, CopiesBefore);
}

TEST_F(DialogFixture, PrintDialogRangeOptionsAndPrinterChoice) {
  VZ_REQUIRE_CUPS();
  ChoosePrinter(QString::fromLatin1(CupsServer::kOffice));
  struct Case {
    TPrintDialogOptions Options;
    int Min, Max;
    const char* Pick;  // radio to choose, or nullptr
    bool PagesEnabled, SelectionEnabled;
    TPrintRange Result;
  };
  // Every row asks for prPageNums beforehand. With no options at all that request falls back to
  // prAllPages, and in the selection row the picked radio decides.
  const Case Cases[] = {
      {poPageNums, 1, 1, nullptr, false, false, prAllPages},  // a single page: no range to choose
      {poSelection, 1, 9, "SelectionRadio", false, true, prSelection},
      {0, 1, 9, nullptr, false, false, prAllPages},
      {poPageNums | poPrintToFile, 2, 9, "PageNumsRadio", true, false, prPageNums},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Options));
    TPrintDialog Dlg(nullptr);
    Dlg.SetOptions(C.Options);
    Dlg.SetMinPage(C.Min);
    Dlg.SetMaxPage(C.Max);
    Dlg.SetPrintRange(prPageNums);  // asked for, but only kept where it is offered
    bool Pages = false, Sel = false;
    WhenModal([&] {
      QWidget* D = QApplication::activeModalWidget();
      Pages = Find<QRadioButton>(D, "PageNumsRadio")->isEnabled();
      Sel = Find<QRadioButton>(D, "SelectionRadio")->isEnabled();
      if (C.Pick) Find<QRadioButton>(D, C.Pick)->setChecked(true);
      if (C.Options & poPrintToFile) Find<QCheckBox>(D, "PrintToFileCheck")->setChecked(true);
      Click(D, "OkButton");
    });
    ASSERT_TRUE(Dlg.Execute());
    EXPECT_EQ(Pages, C.PagesEnabled);
    EXPECT_EQ(Sel, C.SelectionEnabled);
    EXPECT_EQ(Dlg.PrintRange(), C.Result);
    EXPECT_EQ(Dlg.PrintToFile(), bool(C.Options & poPrintToFile));
    // FromPage was never set, so reading back 2 in the last row shows that it was brought into 2
    // to 9.
    if (C.Result == prPageNums) {
      EXPECT_EQ(Dlg.FromPage(), C.Min);  // kept within the range
    }
  }

  // The printer chosen in the dialog becomes the shared printer.
  TPrintDialog Dlg(nullptr);
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    Find<QComboBox>(D, "PrinterCombo")
        ->setCurrentText(QString::fromLatin1(CupsServer::kOfficeLaser));
    Click(D, "OkButton");
  });
  ASSERT_TRUE(Dlg.Execute());
  EXPECT_EQ(CurrentPrinter(), QString::fromLatin1(CupsServer::kOfficeLaser));
}

TEST_F(DialogFixture, PrinterSetupDialogSetsPaperBinAndOrientation) {
  VZ_REQUIRE_CUPS();
  ChoosePrinter(QString::fromLatin1(CupsServer::kOffice));
  // Starting from portrait makes the landscape result below a real change.
  ASSERT_EQ(CurrentMode().dmOrientation, DMORIENT_PORTRAIT);
  TPrinterSetupDialog Dlg(nullptr);
  int Shows = 0, Closes = 0;
  Dlg.OnShow = [&](TObject*) { ++Shows; };
  Dlg.OnClose = [&](TObject*) { ++Closes; };
  int ShownPaper = 0, PaperCount = 0;
  int ChosenBin = 0;
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    auto* Paper = Find<QComboBox>(D, "PaperCombo");
    auto* Bin = Find<QComboBox>(D, "BinCombo");
    ShownPaper = Paper->currentData().toInt();
    PaperCount = Paper->count();
    Paper->setCurrentIndex(Paper->findData(int(DMPAPER_A3)));
    // Takes whichever bin is last and remembers its number from the item data, so the test need
    // not know the printer's bins.
    Bin->setCurrentIndex(Bin->count() - 1);
    ChosenBin = Bin->currentData().toInt();
    Find<QRadioButton>(D, "LandscapeRadio")->setChecked(true);
    Click(D, "OkButton");
  });
  ASSERT_TRUE(Dlg.Execute());
  EXPECT_EQ(Shows, 1);
  EXPECT_EQ(Closes, 1);
  EXPECT_EQ(ShownPaper, int(DMPAPER_A4));  // opened on the printer's current paper
  EXPECT_EQ(PaperCount, 4);
  const TDevMode M = CurrentMode();
  EXPECT_EQ(M.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(M.dmDefaultSource, ChosenBin);
  EXPECT_EQ(M.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Printer()->Orientation(), poLandscape);

  // Opened again: it shows what was chosen; cancelling keeps it.
  int Reopened = 0;
  bool LandscapeShown = false;
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    Reopened = Find<QComboBox>(D, "PaperCombo")->currentData().toInt();
    LandscapeShown = Find<QRadioButton>(D, "LandscapeRadio")->isChecked();
    // Changed and then cancelled: landscape must survive, which proves that the radio alone writes
    // nothing to the printer.
    Find<QRadioButton>(D, "PortraitRadio")->setChecked(true);
    Click(D, "CancelButton");
  });
  EXPECT_FALSE(Dlg.Execute());
  EXPECT_EQ(Reopened, int(DMPAPER_A3));
  EXPECT_TRUE(LandscapeShown);
  EXPECT_EQ(CurrentMode().dmOrientation, DMORIENT_LANDSCAPE);
  // The handlers stay attached for the second run, and cancelling fires OnClose just as OK does.
  EXPECT_EQ(Closes, 2);
}

TEST_F(DialogFixture, PrinterSetupDialogSwitchesPrinterAndItsPaperList) {
  VZ_REQUIRE_CUPS();
  ChoosePrinter(QString::fromLatin1(CupsServer::kOffice));
  TPrinterSetupDialog Dlg(nullptr);
  bool PostcardListed = false, A4Kept = false;
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    auto* Paper = Find<QComboBox>(D, "PaperCombo");
    Paper->setCurrentIndex(Paper->findData(int(DMPAPER_A4)));
    Find<QComboBox>(D, "PrinterCombo")->setCurrentText(QString::fromLatin1(CupsServer::kPostcard));
    // The paper list is read straight after the switch, through the same combo pointer, so it has
    // to be refilled in place and at once.
    PostcardListed = Paper->findData(int(DMPAPER_JAPANESE_POSTCARD)) >= 0;
    A4Kept = Paper->currentData().toInt() == DMPAPER_A4;
    Click(D, "OkButton");
  });
  ASSERT_TRUE(Dlg.Execute());
  EXPECT_TRUE(PostcardListed);
  EXPECT_TRUE(A4Kept);
  EXPECT_EQ(CurrentPrinter(), QString::fromLatin1(CupsServer::kPostcard));
  EXPECT_EQ(CurrentMode().dmPaperSize, DMPAPER_A4);

  // Cancelling after picking another printer leaves the shared printer alone.
  WhenModal([&] {
    QWidget* D = QApplication::activeModalWidget();
    Find<QComboBox>(D, "PrinterCombo")->setCurrentText(QString::fromLatin1(CupsServer::kOffice));
    Click(D, "CancelButton");
  });
  EXPECT_FALSE(Dlg.Execute());
  EXPECT_EQ(CurrentPrinter(), QString::fromLatin1(CupsServer::kPostcard));
}

TEST_F(DialogFixture, DialogComponentFreedWhileItsWindowRuns) {
  VZ_REQUIRE_CUPS();
  auto* Dlg = new TPrinterSetupDialog(nullptr);
  bool Closed = false;
  Dlg->OnClose = [&](TObject*) { Closed = true; };
  // Runs inside Execute's own event loop, so Execute must come back without touching the deleted
  // component. It then reports false, fires no OnClose and leaves no modal window behind.
  WhenModal([&] { delete Dlg; });
  EXPECT_FALSE(Dlg->Execute());
  EXPECT_FALSE(Closed);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
