// Custom papers registered as printer forms, and the two printer dialogs.

#include "SetPrinterTestUtil.h"
#include "ui/Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;

namespace {

// Runs the settings component against real print queues in two groups: papers registered as forms
// on PDF, and printer dialogs operated while they are modal. A paper test registers a size with
// SetUserPaper and compares the component's answers with the page measured from the shared
// printer's device context. Names taken from Form are deleted again in TearDown. A dialog test
// prepares its input before the show call, because that call returns only once the dialog has
// closed. Reassert then proves that the result also reached the component's stored copy.
class CustomPaper : public ::testing::Test {
protected:
  void SetUp() override { VZ_REQUIRE_CUPS(); }
  void TearDown() override {
    // Forms outlive the program: remove what a test registered.
    TvzSetPrinter P(nullptr);
    P.SetPrinterName(QStringLiteral("PDF"));
    // Results are ignored here and in the second pass, since a test may have deleted its form
    // already or never managed to register it.
    for (const QString& N : FForms) P.DeleteUserPaper(N);
    HANDLE H = nullptr;
    PRINTER_DEFAULTSW D;
    D.DesiredAccess = PRINTER_ALL_ACCESS;
    if (OpenPrinter(QStringLiteral("PDF"), &H, &D)) {
      // DeleteForm works on the form itself, so it also reaches one that the component's delete
      // refused because the driver does not list it.
      for (const QString& N : FForms) DeleteForm(H, N);
      ClosePrinter(H);
    }
  }
  // Call this before SetUserPaper: the name is then on the cleanup list even if an assertion ends
  // the test right after the registration.
  QString Form(const char* Name) {
    FForms << QString::fromUtf8(Name);
    return FForms.last();
  }
  // The name PaperName reports for a negative paper number: the last custom
  // paper this component registered.
  static QString CustomName(TvzSetPrinter& S) {
    // Only dmPaperSize is changed and put back, and directly in the shared block, because a driver
    // merge could replace the -1. The shared object must hold the block of S at this point.
    const TDevMode Saved = test::SharedMode();
    test::PokeSharedMode([](TDevMode& M) { M.dmPaperSize = -1; });
    const QString N = S.PaperName();
    test::PokeSharedMode([&](TDevMode& M) { M.dmPaperSize = Saved.dmPaperSize; });
    return N;
  }
  // The physical page the shared printer object reports, upright, in 0.1 mm.
  static void MeasuredPage(double& W, double& H, bool& Landscape) {
    HDC DC = Printer()->Handle();
    // A failed ASSERT leaves only this function, which is why it returns void and hands its
    // results out by reference. The caller goes on with its zeros and fails its own size checks.
    ASSERT_NE(DC, nullptr);
    // Pixels to tenths of a millimetre: at 600 dpi a width of 2363 pixels gives 2363 * 254 / 600 =
    // 1000.3.
    W = GetDeviceCaps(DC, PHYSICALWIDTH) * 254.0 / GetDeviceCaps(DC, LOGPIXELSX);
    H = GetDeviceCaps(DC, PHYSICALHEIGHT) * 254.0 / GetDeviceCaps(DC, LOGPIXELSY);
    // The sides are swapped so that callers compare with the upright size they registered; the
    // flag keeps the direction. A square page counts as portrait.
    Landscape = W > H;
    if (Landscape) std::swap(W, H);
  }
  QStringList FForms;
};

TEST_F(CustomPaper, RegisteredPaperIsSelectedAndMeasuredByTheDevice) {
  struct TCase {
    const char* Name;
    int W, H;
    TPrinterOrientation Orient;
  } const Cases[] = {
      {"VZ Card 100x148", 1000, 1480, poPortrait},
      {"VZ Card Landscape", 1000, 1480, poLandscape},  // the device page is 1480 wide
      {"VZ Slip 82x190", 820, 1900, poPortrait},
  };
  // One component serves all the cases, so the custom name has to move on with each registration.
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("PDF"));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Name = Form(C.Name);
    ASSERT_TRUE(S.SetOrientation(C.Orient));
    EXPECT_TRUE(S.SetUserPaper(Name, C.W, C.H));
    double W = 0, H = 0;
    bool Landscape = false;
    MeasuredPage(W, H, Landscape);
    // The device counts whole pixels, so the size seldom comes back exactly: 1000.3 is rounded up
    // to 1001, one away from the 1000 asked for and within the limit of 2.
    EXPECT_LE(std::abs(std::ceil(W) - C.W), 2);
    EXPECT_LE(std::abs(std::ceil(H) - C.H), 2);
    EXPECT_EQ(Landscape, C.Orient == poLandscape);
    EXPECT_EQ(S.Orientation(), C.Orient);
    EXPECT_EQ(S.PaperName(), Name);  // listed among the driver's papers now
    EXPECT_TRUE(S.PaperList()->ToStringList().contains(Name));
    EXPECT_EQ(CustomName(S), Name);  // the last registration names the custom paper
  }
  // Registering a name that exists replaces that form.
  const QString First = QString::fromUtf8(Cases[0].Name);
  EXPECT_TRUE(S.SetOrientation(poPortrait));
  // The new width differs from the old by 50, far beyond the tolerance of 2, so the measurement
  // below tells the replaced form from the first one. The count of 1 rules out a second entry of
  // the same name.
  EXPECT_TRUE(S.SetUserPaper(First, 1050, 1480));
  EXPECT_EQ(S.PaperList()->ToStringList().count(First), 1);
  double W = 0, H = 0;
  bool Landscape = false;
  MeasuredPage(W, H, Landscape);
  EXPECT_LE(std::abs(std::ceil(W) - 1050), 2);

  // The other two forms are still registered, yet the custom name becomes empty instead of falling
  // back to one of them.
  EXPECT_TRUE(S.DeleteUserPaper(First));
  EXPECT_FALSE(S.PaperList()->ToStringList().contains(First));
  EXPECT_TRUE(CustomName(S).isEmpty());
}

TEST_F(CustomPaper, FailuresClearTheCustomName) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("PDF"));
  const QString Good = Form("VZ Good 90x120");
  ASSERT_TRUE(S.SetUserPaper(Good, 900, 1200));
  ASSERT_EQ(CustomName(S), Good);

  // A name the driver does not list: nothing deleted, the name stays.
  EXPECT_FALSE(S.DeleteUserPaper(QStringLiteral("VZ Never Registered")));
  EXPECT_EQ(CustomName(S), Good);

  // A printer without custom sizes cannot take the paper: false, name cleared,
  // and the form it could not use does not stay behind for the other printers.
  const QString Refused = Form("VZ Refused 95x125");
  S.SetPrinterName(QStringLiteral("Office"));
  // Kept to show that the refusal leaves the paper of the new printer as it was.
  const int Paper = S.PaperNumber();
  EXPECT_FALSE(S.SetUserPaper(Refused, 950, 1250));
  EXPECT_TRUE(CustomName(S).isEmpty());
  EXPECT_EQ(S.PrinterName(), QStringLiteral("Office"));
  EXPECT_EQ(S.PaperNumber(), Paper);
  // A second component looks at the list of PDF, where a leftover form would show up, while S
  // stays on Office.
  TvzSetPrinter P(nullptr);
  P.SetPrinterName(QStringLiteral("PDF"));
  EXPECT_FALSE(P.PaperList()->ToStringList().contains(Refused));

  // Names the device mode cannot hold whole, and sizes of nothing.
  S.SetPrinterName(QStringLiteral("PDF"));
  // A good registration comes first, so that the empty name below is the work of the failure and
  // not left over from the step before.
  ASSERT_TRUE(S.SetUserPaper(Good, 900, 1200));
  // The form name field of a device mode has 32 characters including the terminator, so 31 is the
  // longest name that fits.
  EXPECT_FALSE(S.SetUserPaper(QString(32, QLatin1Char('L')), 900, 1200));
  EXPECT_TRUE(CustomName(S).isEmpty());
  EXPECT_FALSE(S.SetUserPaper(Form("VZ Zero"), 0, 1200));
  EXPECT_FALSE(P.PaperList()->ToStringList().contains(QStringLiteral("VZ Zero")));
}

// ---- Dialogs --------------------------------------------------------------------------------

class Dialogs : public ::testing::Test {
protected:
  void SetUp() override { VZ_REQUIRE_CUPS(); }
  // Moves the shared printer away and back, so that what the component
  // reports afterwards comes from its own stored copy.
  static void Reassert(TvzSetPrinter& S) {
    // The order matters: S calls last, so the shared printer is back on its settings when the
    // caller reads them.
    TvzSetPrinter Other(nullptr);
    Other.SetPrinterName(QStringLiteral("NoPaper"));
    Other.CallSetting();
    S.CallSetting();
  }
};

// Chooses Printer and Paper in the setup dialog, then presses Button.
void DriveSetup(TObject* Sender, const QString& PrinterName, const QString& Paper,
                const char* Button) {
  auto* D = dynamic_cast<TCommonDialog*>(Sender);
  ASSERT_NE(D, nullptr);
  QDialog* W = D->Window();
  ASSERT_NE(W, nullptr);
  // The show handler runs before the dialog takes input, so the work is queued for its event loop.
  // With W as context the call is dropped if the window is destroyed first. Button is captured as
  // a pointer and must outlive the call; string literals do.
  QTimer::singleShot(0, W, [W, PrinterName, Paper, Button] {
    auto* P = W->findChild<QComboBox*>(QStringLiteral("PrinterCombo"));
    auto* Pa = W->findChild<QComboBox*>(QStringLiteral("PaperCombo"));
    auto* B = W->findChild<QPushButton*>(QString::fromUtf8(Button));
    if (!P || !Pa || !B) {
      ADD_FAILURE() << "setup dialog widgets";
      // Without a click the modal loop would not end, so the dialog is closed before giving up.
      W->reject();
      return;
    }
    // The printer goes first because the paper belongs to it: Office lists no "Double Postcard",
    // and findText would return -1.
    P->setCurrentIndex(P->findText(PrinterName));
    Pa->setCurrentIndex(Pa->findText(Paper));
    B->click();
  });
}

TEST_F(Dialogs, SetupDialogConfirmedOnAnotherPrinter) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  S.SetPaperNumber(DMPAPER_A3);
  int Changes = 0, Shown = 0, Closed = 0;
  // Attached after the printer was chosen above, so that choice is not counted.
  S.OnPrinterChange = [&](TObject*) { ++Changes; };
  S.OnSetupDialogShow = [&](TObject* Sender) {
    ++Shown;
    EXPECT_EQ(Sender->ClassName(), QStringLiteral("TPrinterSetupDialog"));
    DriveSetup(Sender, QStringLiteral("PostcardJP"), QStringLiteral("Double Postcard"), "OkButton");
  };
  S.OnSetupDialogClose = [&](TObject* Sender) {
    ++Closed;
    EXPECT_EQ(Sender->ClassName(), QStringLiteral("TPrinterSetupDialog"));
  };
  EXPECT_TRUE(S.ShowSetupDialog());
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(Changes, 0);  // the dialog never fires it
  EXPECT_EQ(S.PrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(S.dsPrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(S.PrinterNumber(), Printer()->Printers().indexOf(QStringLiteral("PostcardJP")));
  Reassert(S);
  EXPECT_EQ(S.PrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(S.PaperNumber(), DMPAPER_DBL_JAPANESE_POSTCARD);
  EXPECT_EQ(S.ComponentCount(), 0);  // the dialog is gone
}

TEST_F(Dialogs, SetupDialogCancelledChangesNothing) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  S.SetPaperNumber(DMPAPER_B5);
  // Three copies on B5 differ from the defaults of Office, so a reset would be noticed.
  S.SetCopies(3);
  // The whole block is compared byte by byte, which covers fields without an accessor too.
  const QByteArray Before = test::SharedBlock();
  S.OnSetupDialogShow = [&](TObject* Sender) {
    DriveSetup(Sender, QStringLiteral("PostcardJP"), QStringLiteral("Postcard"), "CancelButton");
  };
  EXPECT_FALSE(S.ShowSetupDialog());
  EXPECT_EQ(test::SharedBlock(), Before);
  EXPECT_EQ(S.PrinterName(), QStringLiteral("Office"));
  EXPECT_EQ(S.dsPrinterName(), QStringLiteral("Office"));
  Reassert(S);
  EXPECT_EQ(test::SharedDevice(), QStringLiteral("Office"));
  EXPECT_EQ(S.PaperNumber(), DMPAPER_B5);
  EXPECT_EQ(S.Copies(), 3);
}

TEST_F(Dialogs, DriverDialogConfirmedAndCancelled) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("DuplexColor"));
  std::vector<int> Ids;
  S.OnDialogClose = [&](TObject* Sender, int ID) {
    EXPECT_EQ(Sender, &S);
    Ids.push_back(ID);
  };
  struct TCase {
    int Copies;
    bool Confirm;
    int Expected;
  } const Cases[] = {{4, true, 4}, {6, false, 4}, {2, true, 2}};
  // The cases build on each other: 4 is confirmed, 6 is cancelled and leaves 4, then 2 is
  // confirmed.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Copies);
    // Armed before ShowDialog, which blocks until the dialog closes; the timer then fires inside
    // the modal loop.
    test::WhenModal(QStringLiteral("DriverDialog"), [C](QDialog* D) {
      auto* Spin = D->findChild<QSpinBox*>(QStringLiteral("CopiesSpin"));
      auto* Box = D->findChild<QDialogButtonBox*>(QStringLiteral("Buttons"));
      if (!Spin || !Box) {
        ADD_FAILURE() << "driver dialog widgets";
        D->reject();
        return;
      }
      Spin->setValue(C.Copies);
      Box->button(C.Confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(S.ShowDialog(), C.Confirm);
    EXPECT_EQ(Ids.back(), C.Confirm ? IDOK : IDCANCEL);
    EXPECT_EQ(S.Copies(), C.Expected);
    Reassert(S);
    EXPECT_EQ(S.Copies(), C.Expected);
  }
  // One event for each of the three dialogs, cancelled or not, and none from Reassert.
  EXPECT_EQ(Ids.size(), 3u);
}

}  // namespace
