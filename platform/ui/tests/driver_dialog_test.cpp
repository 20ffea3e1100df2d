// The driver's dialog that the application object installs for the printing
// layer, driven like a user would drive it, against the private scheduler.

#include "printing/DriverSheet.h"
#include "printing/tests/PrintingTestUtil.h"
#include "ui/Forms.h"

#include "UiTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::WhenModal;

namespace {

// Runs Action on the driver's dialog once it is shown.
void OnDialog(std::function<void(QDialog*)> Action) {
  // Action is captured by value because this callback runs later, inside the modal call that the
  // test makes after OnDialog has returned.
  WhenModal([Action] {
    // Each round lets pending events run, so a dialog still being shown can become the active
    // modal widget; after 200 rounds the wait ends in a test failure.
    for (int I = 0; I < 200; ++I) {
      // The cast gives nullptr both when no widget is modal and when the modal one is not a
      // QDialog; the object name then rules out other dialogs.
      auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (D && D->objectName() == u"DriverDialog") {
        Action(D);
        return;
      }
      QCoreApplication::processEvents();
    }
    ADD_FAILURE() << "no driver dialog";
  });
}

// Passes the block as both input and output, so a second call on the same block starts from what
// the first one left in it. The checks are EXPECT because gtest's ASSERT macros cannot be used in
// a function that returns a value.
int Prompt(const QString& P, test::TBlock& B) {
  HANDLE H = nullptr;
  EXPECT_TRUE(OpenPrinter(P, &H, nullptr));
  // DM_IN_PROMPT makes this call modal, so OnDialog must be set up before Prompt or nothing would
  // answer the dialog.
  const int Result = DocumentProperties(nullptr, H, P, B.Dm(), B.Dm(),
                                        DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(ClosePrinter(H));
  return Result;
}

TEST(DriverDialog, EveryOptionOfThePrinterIsChosenInItsWidgets) {
  VZ_REQUIRE_CUPS();
  Application();  // installs the dialog
  const QString P = QStringLiteral("DuplexColor");
  test::TBlock B(P);
  OnDialog([](QDialog* D) {
    EXPECT_EQ(D->windowTitle(), QStringLiteral("DuplexColor のドキュメントのプロパティ"));
    D->findChild<QComboBox*>("PaperCombo")->setCurrentIndex(1);  // Letter
    D->findChild<QComboBox*>("BinCombo")->setCurrentIndex(1);    // Lower
    D->findChild<QComboBox*>("OrientationCombo")->setCurrentIndex(1);
    QComboBox* Res = D->findChild<QComboBox*>("ResolutionCombo");
    EXPECT_EQ(Res->itemText(1), QStringLiteral("1200 x 600 dpi"));
    Res->setCurrentIndex(1);
    D->findChild<QComboBox*>("ColorCombo")->setCurrentIndex(0);  // monochrome
    QComboBox* Duplex = D->findChild<QComboBox*>("DuplexCombo");
    EXPECT_EQ(Duplex->itemText(2), QStringLiteral("短辺とじ"));
    Duplex->setCurrentIndex(2);
    D->findChild<QSpinBox*>("CopiesSpin")->setValue(3);
    D->findChild<QCheckBox*>("CollateCheck")->setChecked(true);
    D->findChild<QComboBox*>("Option_MediaType")->setCurrentIndex(1);  // glossy
    D->accept();
  });
  ASSERT_EQ(Prompt(P, B), IDOK);
  const TDevMode& M = *B.Dm();
  EXPECT_EQ(M.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(M.dmDefaultSource, DMBIN_LOWER);
  EXPECT_EQ(M.dmOrientation, DMORIENT_LANDSCAPE);
  // The chosen item "1200 x 600 dpi" is split over two fields: the horizontal value here, the
  // vertical one in dmYResolution.
  EXPECT_EQ(M.dmPrintQuality, 1200);
  EXPECT_EQ(M.dmYResolution, 600);
  EXPECT_EQ(M.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(M.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(M.dmCopies, 3);
  EXPECT_EQ(M.dmCollate, DMCOLLATE_TRUE);

  // The dialog opens on the block's choices; cancelling changes nothing.
  const std::vector<uint8_t> Chosen = B.Copy();
  OnDialog([](QDialog* D) {
    // The media type was not among the fields checked above; finding item 1 selected again shows
    // that the block carried it.
    EXPECT_EQ(D->findChild<QComboBox*>("Option_MediaType")->currentIndex(), 1);
    EXPECT_EQ(D->findChild<QComboBox*>("DuplexCombo")->currentIndex(), 2);
    EXPECT_EQ(D->findChild<QComboBox*>("PaperCombo")->currentIndex(), 1);
    // Moves away from the landscape chosen before, so that cancelling has a change to discard.
    D->findChild<QComboBox*>("OrientationCombo")->setCurrentIndex(0);
    D->reject();
  });
  EXPECT_EQ(Prompt(P, B), IDCANCEL);
  // Compares the whole copy, not just the named fields.
  EXPECT_EQ(B.Copy(), Chosen);
}

// A size of the user's own shows as its own last item; keeping it keeps the
// size, choosing a listed paper drops it.
TEST(DriverDialog, CustomSizeIsTheLastItemUntilAPaperIsChosen) {
  Application();
  TDriverSheet Sheet;
  Sheet.Printer = QStringLiteral("Any");
  // Current is -1 because neither A4 nor B5 is selected; the custom name below becomes item 2,
  // after items 0 and 1.
  Sheet.Paper = {true, {QStringLiteral("A4"), QStringLiteral("B5")}, -1};
  Sheet.CustomPaper = QStringLiteral("伝票");
  // Setting a hook returns the one before it, so the installed dialog is read by swapping in
  // nullptr and is put back at once.
  const TDriverDialogHook Dialog = SetDriverDialogHook(nullptr);
  SetDriverDialogHook(Dialog);
  ASSERT_NE(Dialog, nullptr);
  for (const int Choose : {2, 1}) {
    OnDialog([Choose](QDialog* D) {
      QComboBox* Paper = D->findChild<QComboBox*>("PaperCombo");
      EXPECT_EQ(Paper->count(), 3);
      EXPECT_EQ(Paper->itemText(2), QStringLiteral("伝票"));
      EXPECT_EQ(D->findChild<QComboBox*>("BinCombo"), nullptr) << "no bins, no list";
      EXPECT_EQ(D->findChild<QComboBox*>("DuplexCombo"), nullptr);
      Paper->setCurrentIndex(Choose);
      D->accept();
    });
    // A fresh copy for each round, so both start from the custom size.
    TDriverSheet S = Sheet;
    ASSERT_TRUE(Dialog(nullptr, S));
    // Keeping item 2 leaves -1, while item 1 (B5) is stored as index 1.
    EXPECT_EQ(S.Paper.Current, Choose == 2 ? -1 : 1);
  }
}

}  // namespace
