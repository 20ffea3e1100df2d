// The settings component against the private scheduler's queues: printer
// matching, the device-mode accessors, the stored copy, lists and metrics,
// and the state without any printer.

#include "SetPrinterTestUtil.h"
#include "core/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;

namespace {

// SetUp runs before each TEST_F body, so the requirement check there guards every test that uses
// this fixture.
class SetPrinter : public ::testing::Test {
protected:
  void SetUp() override { VZ_REQUIRE_CUPS(); }
  // Looks a name up in the shared object's full enumeration and gives -1 when it is absent. Hidden
  // queues count here too, so a position is not an index into the component's PrinterList, which
  // leaves them out.
  int Position(const QString& Name) { return int(Printer()->Printers().indexOf(Name)); }
};

// ---- Matching -----------------------------------------------------------------------

struct TNameCase {
  const char* Start;   // printer chosen before the assignment
  QString Text;        // assigned to PrinterName
  const char* Chosen;  // printer chosen afterwards
  bool Event;          // OnPrinterChange fires
};

// Each row starts from a fresh component, so no row depends on the printer the row before it left
// chosen.
TEST_F(SetPrinter, PrinterNameMatchesExactlyElseByContainmentInEnumerationOrder) {
  // "office laser on LPT1:" contains both "Office" and "Office Laser" but equals neither, so
  // enumeration order decides and "Office" wins. Without the suffix the exact match finds "Office
  // Laser" first. A text that contains no printer name falls back to PDF.
  const TNameCase Cases[] = {
      // An exact name (any letter case) wins over an earlier contained name.
      {"PDF", QStringLiteral("Office Laser"), "Office Laser", true},
      {"PDF", QStringLiteral("OFFICE laser"), "Office Laser", true},
      // Otherwise the first printer, in enumeration order, whose name the text contains.
      {"PDF", QStringLiteral("office laser on LPT1:"), "Office", true},
      {"PDF", QStringLiteral("\\\\server\\PostcardJP (copy 2)"), "PostcardJP", true},
      {"Office", QStringLiteral("No Such Printer"), "PDF", true},  // the default printer
      {"Office", QString(), "PDF", true},
      {"PDF", QStringLiteral("No Such Printer"), "PDF", false},  // same name: no event
      {"Office", QStringLiteral("Hidden"), "PDF", true},         // never chosen by name
      {"Office", QStringLiteral("Office"), "Office", false},
  };
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.Text.toStdString() + " from " + C.Start);
    TvzSetPrinter S(nullptr);
    // The start printer is assigned before the handler is connected, so the choice it causes is
    // not counted in Events.
    S.SetPrinterName(QString::fromUtf8(C.Start));
    ASSERT_EQ(S.PrinterName(), QString::fromUtf8(C.Start));
    int Events = 0;
    S.OnPrinterChange = [&](TObject* Sender) {
      EXPECT_EQ(Sender, &S);
      ++Events;
    };
    S.SetPrinterName(C.Text);
    EXPECT_EQ(S.PrinterName(), QString::fromUtf8(C.Chosen));
    EXPECT_EQ(S.PrinterNumber(), Position(QString::fromUtf8(C.Chosen)));
    // The component's number and the shared object's index must agree, because the assignment has
    // to move the shared printer and not just the component's own name.
    EXPECT_EQ(Printer()->PrinterIndex(), S.PrinterNumber());
    EXPECT_EQ(test::SharedDevice(), QString::fromUtf8(C.Chosen));
    EXPECT_EQ(Events, C.Event ? 1 : 0);
  }
}

TEST_F(SetPrinter, PrinterNumberOutsideTheEnumerationChoosesTheDefault) {
  const int Count = int(Printer()->Printers().size());
  // Stops early if the enumeration is shorter than the test's queues, since the positions below
  // would then be -1 and test only the out-of-range case.
  ASSERT_GE(Count, 7);
  struct TCase {
    int Number;
    const char* Chosen;
  } const Cases[] = {
      {-1, "PDF"},
      {Count, "PDF"},
      {Position(CupsServer::kPostcard), "PostcardJP"},
      {Position(CupsServer::kHidden), "PDF"},  // occupies a position, never chosen
      {Position(CupsServer::kOfficeLaser),
       "Office Laser"},  // exact name beats the contained "Office"
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Number);
    TvzSetPrinter S(nullptr);
    // No row ends on DuplexColor, so each one is a real change and must fire exactly one event.
    S.SetPrinterName(QStringLiteral("DuplexColor"));
    int Events = 0;
    S.OnPrinterChange = [&](TObject*) { ++Events; };
    S.SetPrinterNumber(C.Number);
    EXPECT_EQ(S.PrinterName(), QString::fromUtf8(C.Chosen));
    EXPECT_EQ(S.PrinterNumber(), Position(QString::fromUtf8(C.Chosen)));
    EXPECT_EQ(test::SharedDevice(), QString::fromUtf8(C.Chosen));
    EXPECT_EQ(Events, 1);
  }
  // The count covers the whole enumeration, the hidden queue included, and so can be larger than
  // the number of names in PrinterList.
  EXPECT_EQ(TvzSetPrinter(nullptr).PrintersCount(), Count);
}

TEST_F(SetPrinter, NoEventInDesignModeOrWhileReading) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  int Events = 0;
  S.OnPrinterChange = [&](TObject*) { ++Events; };
  // Design mode suppresses only the event. The name and the shared printer still change, as the
  // two checks after the assignment show.
  S.SetDesigning(true);
  S.SetPrinterName(QStringLiteral("PostcardJP"));
  EXPECT_EQ(S.PrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(test::SharedDevice(), QStringLiteral("PostcardJP"));
  S.SetDesigning(false);
  // The reading flag goes further than design mode: the assignment leaves the shared object alone
  // too. That is why the shared device below is still the printer chosen in design mode.
  S.SetComponentStateFlag(csReading, true);
  S.SetPrinterName(QStringLiteral("DuplexColor"));
  S.SetComponentStateFlag(csReading, false);
  // Only the name was matched: no selection happened.
  EXPECT_EQ(S.PrinterName(), QStringLiteral("DuplexColor"));
  EXPECT_EQ(test::SharedDevice(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(Events, 0);
}

// ---- Device-mode setters ----------------------------------------------------------------

struct TMemberCase {
  const char* Printer;
  const char* Member;
  int Value;     // assigned
  // The table also uses -1 here, meaning the value read before the assignment. It suits NoPaper,
  // whose own paper and bin the test does not fix in advance.
  int Expected;  // read back: the value, or the driver's default where it has no bit
};

// Orientation is turned into 1 for portrait and 2 for landscape so that one integer table can
// drive every member. An unknown member name records a failure instead of passing as 0.
int Get(TvzSetPrinter& S, const QString& M) {
  if (M == "Orientation") return S.Orientation() == poLandscape ? 2 : 1;
  if (M == "PaperNumber") return S.PaperNumber();
  if (M == "BinNumber") return S.BinNumber();
  if (M == "Color") return S.Color();
  if (M == "Duplex") return S.Duplex();
  if (M == "Copies") return S.Copies();
  ADD_FAILURE() << M.toStdString();
  return 0;
}

// The results of the checked setters are dropped, since the rows judge by reading back. An unknown
// name does nothing here; the test calls Get with the same name first, and that reports it.
void Set(TvzSetPrinter& S, const QString& M, int V) {
  if (M == "Orientation") S.SetOrientation(V == 2 ? poLandscape : poPortrait);
  else if (M == "PaperNumber") S.SetPaperNumber(V);
  else if (M == "BinNumber") S.SetBinNumber(V);
  else if (M == "Color") S.SetColor(V);
  else if (M == "Duplex") S.SetDuplex(V);
  else if (M == "Copies") S.SetCopies(V);
}

TEST_F(SetPrinter, SettersWriteOnlyWhatTheDriverSupports) {
  const TMemberCase Cases[] = {
      {"Office", "Orientation", 2, 2},
      {"Office", "PaperNumber", DMPAPER_B5, DMPAPER_B5},
      {"NoPaper", "PaperNumber", DMPAPER_A4, -1},  // -1: stays as it was
      {"Office", "BinNumber", DMBIN_MANUAL, DMBIN_MANUAL},
      {"NoPaper", "BinNumber", DMBIN_MANUAL, -1},
      {"DuplexColor", "Color", DMCOLOR_COLOR, DMCOLOR_COLOR},
      {"Office", "Color", DMCOLOR_COLOR, DMCOLOR_MONOCHROME},
      {"DuplexColor", "Duplex", DMDUP_VERTICAL, DMDUP_VERTICAL},
      {"Office", "Duplex", DMDUP_VERTICAL, DMDUP_SIMPLEX},
      {"PDF", "Copies", 3, 3},
      {"Office", "PaperNumber", 12345, DMPAPER_A4},  // a number the driver refuses
  };
  for (const TMemberCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Printer) + "." + C.Member + " := " + std::to_string(C.Value));
    TvzSetPrinter S(nullptr);
    S.SetPrinterName(QString::fromUtf8(C.Printer));
    const QString M = QString::fromUtf8(C.Member);
    // Must be read before Set, as it is the expected value of the rows marked -1.
    const int Before = Get(S, M);
    Set(S, M, C.Value);
    const int Expected = C.Expected == -1 ? Before : C.Expected;
    EXPECT_EQ(Get(S, M), Expected);
    // The block went back to the shared printer object, and the stored copy
    // puts it back after another component has used the printer.
    EXPECT_EQ(test::SharedDevice(), QString::fromUtf8(C.Printer));
    TvzSetPrinter Other(nullptr);
    Other.SetPrinterName(QString::fromUtf8(C.Printer));
    // Other, which was not given the row's value, writes its settings to the shared object last.
    // The final read can then not succeed merely because the block of S was still lying there; S
    // has to restore it.
    Other.CallSetting();
    S.CallSetting();
    EXPECT_EQ(Get(S, M), Expected);
  }
}

TEST_F(SetPrinter, PaperAndOrientationReachTheDeviceMetrics) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  ASSERT_TRUE(S.SetPaperNumber(DMPAPER_A4));
  ASSERT_TRUE(S.SetOrientation(poPortrait));
  // Both axes share this resolution, so one factor converts every size below: pixels * 254 / Dpi
  // gives tenths of a millimetre. At 600 dpi, for example, 4961 pixels give about 2100, the width
  // of A4. The tolerance of 3 absorbs rounding to whole pixels.
  const int Dpi = S.XResolution();
  ASSERT_GT(Dpi, 0);
  EXPECT_EQ(S.YResolution(), Dpi);
  // A4 upright: 2100 x 2970 tenths of a millimetre.
  EXPECT_NEAR(S.PaperWidth() * 254.0 / Dpi, 2100, 3);
  EXPECT_NEAR(S.PaperHeight() * 254.0 / Dpi, 2970, 3);
  EXPECT_GT(S.PageWidth(), 0);
  EXPECT_LE(S.PageWidth(), S.PaperWidth());
  // The right and bottom offsets are measured from the paper's left and top edges to the far side
  // of the printable area. They are not margin widths.
  EXPECT_EQ(S.RightOffset(), S.LeftOffset() + S.PageWidth());
  EXPECT_EQ(S.BottomOffset(), S.TopOffset() + S.PageHeight());
  EXPECT_LE(S.RightOffset(), S.PaperWidth());
  EXPECT_LE(S.BottomOffset(), S.PaperHeight());

  // Turning the sheet swaps the reported width and height, while the paper number stays A4.
  ASSERT_TRUE(S.SetOrientation(poLandscape));
  EXPECT_NEAR(S.PaperWidth() * 254.0 / Dpi, 2970, 3);
  EXPECT_NEAR(S.PaperHeight() * 254.0 / Dpi, 2100, 3);
  // Choosing a paper keeps the orientation: A3 arrives while landscape is set, so its long side of
  // 4200 is the width.
  ASSERT_TRUE(S.SetPaperName(QStringLiteral("A3")));
  EXPECT_EQ(S.PaperNumber(), DMPAPER_A3);
  EXPECT_NEAR(S.PaperWidth() * 254.0 / Dpi, 4200, 3);
  EXPECT_EQ(S.ColorBit(), 0);  // monochrome

  TvzSetPrinter C(nullptr);
  C.SetPrinterName(QStringLiteral("DuplexColor"));
  // Colour and monochrome are tried on the same component, so the change in ColorBit can come only
  // from the setting and not from the printer.
  C.SetColor(DMCOLOR_COLOR);
  EXPECT_GE(C.ColorBit(), 8);
  C.SetColor(DMCOLOR_MONOCHROME);
  EXPECT_EQ(C.ColorBit(), 0);
}

TEST_F(SetPrinter, CopiesOfOneTurnCollationOff) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  S.SetCopies(1);
  S.SetCollate(1);  // needs two copies or more
  EXPECT_EQ(S.Collate(), 0);
  // The copies have to be raised before collation is requested. In the opposite order the request
  // would meet a count of one and be dropped, as in the first part of this test.
  S.SetCopies(3);
  S.SetCollate(1);
  EXPECT_EQ(S.Copies(), 3);
  EXPECT_EQ(S.Collate(), 1);
  // Going back to one copy must also clear a collation that was already on, not just refuse new
  // requests.
  S.SetCopies(1);
  EXPECT_EQ(S.Copies(), 1);
  EXPECT_EQ(S.Collate(), 0);
}

TEST_F(SetPrinter, PaperAndBinNamesAreExact) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  ASSERT_TRUE(S.SetPaperName(QStringLiteral("A4")));
  struct TCase {
    QString Name;
    bool Taken;
    // The paper number expected after the attempt, not the number of Name. The rows share one
    // component, so a refused name shows the paper left by the last accepted one: after "B5 (JIS)"
    // is taken, "B5" and the empty name both still read DMPAPER_B5.
    int Number;
  } const Papers[] = {
      {QStringLiteral("a4"), false, DMPAPER_A4},
      {QStringLiteral("b5 (jis)"), false, DMPAPER_A4},
      {QStringLiteral("B5 (JIS)"), true, DMPAPER_B5},
      {QStringLiteral("B5"), false, DMPAPER_B5},
      {QString(), false, DMPAPER_B5},
  };
  for (const TCase& C : Papers) {
    SCOPED_TRACE(C.Name.toStdString());
    EXPECT_EQ(S.SetPaperName(C.Name), C.Taken);
    EXPECT_EQ(S.PaperNumber(), C.Number);
  }
  EXPECT_EQ(S.PaperName(), QStringLiteral("B5 (JIS)"));

  EXPECT_TRUE(S.SetBinName(QStringLiteral("Tray 2")));
  EXPECT_EQ(S.BinNumber(), DMBIN_LOWER);
  // Differs from the listed "Tray 1" only in letter case. It is refused, and the bin set just
  // before stays.
  EXPECT_FALSE(S.SetBinName(QStringLiteral("tray 1")));
  EXPECT_EQ(S.BinName(), QStringLiteral("Tray 2"));

  // The checked setters report what the driver kept.
  EXPECT_FALSE(S.SetPaperNumber(12345));
  EXPECT_TRUE(S.SetPaperNumber(DMPAPER_LETTER));
  TvzSetPrinter N(nullptr);
  N.SetPrinterName(QStringLiteral("NoPaper"));
  const int Own = N.PaperNumber();
  // Asks for whichever of A3 and A4 is not the printer's own paper. Asking for its own would
  // return true, as the next line shows, and would not test the refusal.
  EXPECT_FALSE(N.SetPaperNumber(DMPAPER_A4 == Own ? DMPAPER_A3 : DMPAPER_A4));
  EXPECT_TRUE(N.SetPaperNumber(Own));  // already that paper
  EXPECT_TRUE(N.BinName().isEmpty());
  // Reads as an implication: if the driver lists any paper at all, the current one must have a
  // name.
  EXPECT_TRUE(N.PaperList()->Count() == 0 || !N.PaperName().isEmpty());
}

TEST_F(SetPrinter, JapanesePaperAndBinNames) {
  // Set before the component exists, so that its paper and bin names are already read under the
  // Japanese locale.
  test::TEnvGuard Locale("LC_ALL", "ja_JP.UTF-8");
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("PostcardJP"));
  const QStringList Bins = S.BinList()->ToStringList();
  ASSERT_TRUE(Bins.contains(QStringLiteral("トラクタ"))) << Bins.join(u',').toStdString();
  ASSERT_TRUE(S.SetBinName(QStringLiteral("トラクタ")));
  EXPECT_EQ(S.BinNumber(), DMBIN_TRACTOR);
  const QStringList Papers = S.PaperList()->ToStringList();
  ASSERT_FALSE(Papers.isEmpty());
  // Every name the list offers must be accepted and read back unchanged. Two listed papers whose
  // names lead to the same number would fail here if their names differ.
  for (const QString& P : Papers) {
    SCOPED_TRACE(P.toStdString());
    EXPECT_TRUE(S.SetPaperName(P));
    EXPECT_EQ(S.PaperName(), P);
  }
}

TEST_F(SetPrinter, PaperNumberReadsDmPaperSizeAsSigned) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  // Writes straight into the shared block because SetPaperNumber goes through the driver, which
  // refuses numbers it does not list. The bits of -2 are 0xFFFE, so an unsigned read would return
  // 65534.
  test::PokeSharedMode([](TDevMode& M) {
    M.dmPaperSize = int16_t(-2);
    M.dmOrientation = 0;
  });
  EXPECT_EQ(S.PaperNumber(), -2);
  EXPECT_TRUE(S.PaperName().isEmpty());     // no custom paper registered by this component
  EXPECT_EQ(S.Orientation(), poLandscape);  // anything but 1
  test::PokeSharedMode([](TDevMode& M) { M.dmPaperSize = 12345; });
  EXPECT_TRUE(S.PaperName().isEmpty());  // a number the driver does not list
}

// ---- Lists ------------------------------------------------------------------------------

TEST_F(SetPrinter, ListsComeFromTheChosenPrinter) {
  TvzSetPrinter S(nullptr);
  // The hidden queue is missing here although it takes up a position in the shared enumeration.
  EXPECT_EQ(S.PrinterList()->ToStringList(),
            (QStringList{"DuplexColor", "NoPaper", "Office", "Office Laser", "PDF", "PostcardJP",
                         "SheetMinus90", "SheetPlus90"}));
  // Compares pointers, not contents: both calls must return the same object, which belongs to the
  // component and must not be deleted by the caller.
  EXPECT_EQ(S.PrinterList(), S.PrinterList());  // the component's own list object

  S.SetPrinterName(QStringLiteral("Office"));
  EXPECT_EQ(S.PaperList()->ToStringList(), (QStringList{"A4", "US Letter", "B5 (JIS)", "A3"}));
  EXPECT_EQ(S.BinList()->ToStringList(),
            (QStringList{"Automatic Selection", "Tray 1", "Tray 2", "Manual Feed"}));
  // Another component moving the shared printer does not change this one's lists.
  TvzSetPrinter Other(nullptr);
  Other.SetPrinterName(QStringLiteral("NoPaper"));
  // Asking S for its bins first moves the shared printer from NoPaper back to Office, which the
  // next line confirms. Asking Other afterwards moves it again.
  EXPECT_EQ(S.BinList()->Count(), 4);
  EXPECT_EQ(test::SharedDevice(), QStringLiteral("Office"));
  EXPECT_EQ(Other.BinList()->Count(), 0);
  EXPECT_TRUE(Other.BinName().isEmpty());
}

// ---- Stored copy ------------------------------------------------------------------------

TEST_F(SetPrinter, AnotherPrinterKeepsOrientationPaperAndBinOnly) {
  // The settings made here differ from the expected results on PDF, so each check can tell a
  // carried-over value from a default.
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("DuplexColor"));
  S.SetPaperNumber(DMPAPER_LETTER);
  S.SetBinNumber(DMBIN_LOWER);
  S.SetOrientation(poLandscape);
  S.SetCopies(4);
  S.SetDuplex(DMDUP_HORIZONTAL);
  S.SetPrinterName(QStringLiteral("PDF"));
  EXPECT_EQ(S.PaperNumber(), DMPAPER_LETTER);
  EXPECT_EQ(S.Orientation(), poLandscape);
  EXPECT_EQ(S.Copies(), 1);  // PDF's default
  EXPECT_EQ(S.Duplex(), DMDUP_SIMPLEX);
  EXPECT_NE(S.BinNumber(), DMBIN_LOWER);  // PDF has no lower tray: its own default
  // The stored printer name follows the switch, so the stored copy does not keep pointing at
  // DuplexColor.
  EXPECT_EQ(S.dsPrinterName(), QStringLiteral("PDF"));
}

TEST_F(SetPrinter, GetPrinterInfoAdoptsTheSharedPrinter) {
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  S.SetCopies(2);
  // Something else (a print dialog) edits the same printer's block...
  test::PokeSharedMode([](TDevMode& M) {
    M.dmCopies = 5;
    M.dmPaperSize = DMPAPER_A3;
  });
  // With the same printer the shared block is taken over as it is, so both the copies and the
  // paper follow the edit.
  S.GetPrinterInfo(false);
  EXPECT_EQ(S.Copies(), 5);
  EXPECT_EQ(S.PaperNumber(), DMPAPER_A3);
  // ...or chooses another printer.
  Printer()->SetPrinterIndex(Position(CupsServer::kDuplexColor));
  test::PokeSharedMode([](TDevMode& M) {
    M.dmCopies = 7;
    M.dmPaperSize = DMPAPER_LETTER;
  });
  // With a different printer only part of the block is adopted: Letter is kept, but the 7 copies
  // are dropped for the default of 1.
  S.GetPrinterInfo(false);
  EXPECT_EQ(S.PrinterName(), QStringLiteral("DuplexColor"));
  EXPECT_EQ(S.PaperNumber(), DMPAPER_LETTER);
  EXPECT_EQ(S.Copies(), 1);  // other settings from the driver's defaults
  // GetFlag true: the driver's defaults of the adopted printer.
  S.SetPaperNumber(DMPAPER_LETTER);
  // Letter was set just before so that the return to A4 proves the defaults were loaded and the
  // current block was not adopted.
  S.GetPrinterInfo(true);
  EXPECT_EQ(S.PaperNumber(), DMPAPER_A4);
}

// ---- No printer -------------------------------------------------------------------------

TEST_F(SetPrinter, WithoutPrintersOnlyTheStandardPaperCanBeChosen) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Existing = Dir.filePath(QStringLiteral("kept.vzv"));
  {
    // Writes a valid settings file while a printer is available. When loading it is refused later,
    // the reason is the missing printer and not a bad file.
    TvzSetPrinter W(nullptr);
    W.SetPrinterName(QStringLiteral("Office"));
    ASSERT_TRUE(W.SaveToFile(Existing));
  }
  const QByteArray Kept = test::ReadFile(Existing);
  const QString Missing = Dir.filePath(QStringLiteral("new.vzv"));

  // Held by pointer because the component must be created while the server is unreachable, yet
  // outlive that scope.
  std::unique_ptr<TvzSetPrinter> S;
  // One counter serves all three handlers, since none of them may fire while there is no printer.
  int Events = 0;
  {
    test::TEnvGuard NoServer("CUPS_SERVER",
                             QFile::encodeName(Dir.filePath(QStringLiteral("none.sock"))));
    S = std::make_unique<TvzSetPrinter>(nullptr);
    S->OnPrinterChange = [&](TObject*) { ++Events; };
    S->OnDialogClose = [&](TObject*, int) { ++Events; };
    S->OnSetupDialogShow = [&](TObject*) { ++Events; };
    EXPECT_EQ(S->PrintersCount(), 0);
    // Has to be called inside this scope: a successful enumeration would end the state without
    // printers that the rest of the test needs.
    EXPECT_EQ(S->PrinterList()->Count(), 0);
  }
  // The scheduler is back, but the component counted no printer at creation.
  TvzSetPrinter& N = *S;
  // From here on each call must be harmless without a printer. Only orientation and paper have a
  // lasting effect; the values given for bin, colour, collation, copies and duplex do not show in
  // the checks below.
  N.SetPrinterName(QStringLiteral("Office"));
  N.SetPrinterNumber(0);
  N.SetOrientation(poLandscape);
  N.SetPaperNumber(DMPAPER_A3);
  N.SetPaperName(QStringLiteral("A3"));
  N.SetBinNumber(DMBIN_MANUAL);
  N.SetBinName(QStringLiteral("Manual Feed"));
  N.SetColor(DMCOLOR_COLOR);
  N.SetCollate(1);
  N.SetCopies(5);
  N.SetDuplex(DMDUP_VERTICAL);
  N.CallSetting();
  N.GetPrinterInfo(false);
  EXPECT_FALSE(N.SetUserPaper(QStringLiteral("NoPrinterPaper"), 1000, 1480));
  EXPECT_FALSE(N.DeleteUserPaper(QStringLiteral("NoPrinterPaper")));
  // Must return at once without opening a window. Nothing here drives a modal dialog, so an open
  // one would block the test.
  EXPECT_FALSE(N.ShowDialog());
  EXPECT_FALSE(N.ShowSetupDialog());
  EXPECT_FALSE(N.SaveToFile(Missing));
  EXPECT_FALSE(QFile::exists(Missing));
  EXPECT_FALSE(N.LoadFromFile(Existing));
  // Compares the bytes, to prove that the refused load left the file itself alone.
  EXPECT_EQ(test::ReadFile(Existing), Kept);

  EXPECT_TRUE(N.PrinterName().isEmpty());
  EXPECT_TRUE(N.BinName().isEmpty());
  EXPECT_EQ(N.Copies(), 1);
  EXPECT_EQ(N.Duplex(), 1);
  EXPECT_EQ(N.Color(), 1);
  EXPECT_EQ(N.Collate(), 0);
  EXPECT_EQ(N.BinNumber(), 0);
  EXPECT_EQ(N.DriverVersion(), 0);
  EXPECT_EQ(N.ColorBit(), 0);
  EXPECT_EQ(N.BinList()->Count(), 0);
  // A document still gets a paper: the standard A3 chosen above, turned, at
  // 600 dpi and printable to its edges.
  EXPECT_EQ(N.PaperName(), QStringLiteral("A3"));
  EXPECT_EQ(N.PaperNumber(), DMPAPER_A3);
  EXPECT_EQ(N.Orientation(), poLandscape);
  const std::vector<int> Metrics = {
      N.YResolution(), N.XResolution(), N.PaperWidth(),   N.PaperHeight(), N.PageWidth(),
      N.PageHeight(),  N.TopOffset(),   N.BottomOffset(), N.LeftOffset(),  N.RightOffset()};
  // Sizes are rounded up to whole pixels. A3 turned is 4200 x 2970 tenths of a millimetre: 4200 *
  // 600 / 254 = 9921.3 gives 9922, and 2970 * 600 / 254 = 7015.7 gives 7016. With no margins the
  // page equals the paper, and the far offsets equal its size.
  EXPECT_EQ(Metrics, std::vector<int>({600, 600, 9922, 7016, 9922, 7016, 0, 7016, 0, 9922}));
  EXPECT_TRUE(N.PaperList()->IndexOf(QStringLiteral("A4")) >= 0 &&
              N.PaperList()->IndexOf(QStringLiteral("Postcard")) >= 0);
  // Only standard papers: another name or number changes nothing.
  EXPECT_FALSE(N.SetPaperName(QStringLiteral("NoPrinterPaper")));
  EXPECT_FALSE(N.SetPaperNumber(DMPAPER_USER + 7));
  EXPECT_EQ(N.PaperNumber(), DMPAPER_A3);
  // The orientation has to be set back as well, because landscape is still in force from above.
  // The postcard is then 1000 x 1480, or 2362.2 x 3496.1 pixels, rounded up to 2363 x 3497.
  EXPECT_TRUE(N.SetPaperNumber(DMPAPER_JAPANESE_POSTCARD) && N.SetOrientation(poPortrait));
  EXPECT_EQ(N.PaperName(), QStringLiteral("Postcard"));
  EXPECT_EQ(std::vector<int>({N.PaperWidth(), N.PaperHeight()}), std::vector<int>({2363, 3497}));
  EXPECT_EQ(Events, 0);

  // Only a successful enumeration ends the state.
  EXPECT_GT(N.PrinterList()->Count(), 0);
  N.SetPrinterName(QStringLiteral("Office"));
  EXPECT_EQ(N.PrinterName(), QStringLiteral("Office"));
  // The single event comes from choosing Office; the enumeration that ended the state raises none.
  EXPECT_EQ(Events, 1);
}

}  // namespace

// ---- Driverless printers ----------------------------------------------------------

// A printer whose queue the scheduler made from its IPP attributes: the
// standard numbers find its trays and its Japanese papers, the double postcard
// included, which it offers fed short edge first (148 x 200).
TEST(SetPrinterEverywhere, StandardNumbersFindTheTraysAndPapersOfADriverlessPrinter) {
  // This test is outside the SetPrinter fixture, so it has to state its own requirement.
  VZ_REQUIRE_EVERYWHERE();
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QString::fromLatin1(CupsServer::kEverywhere));
  // An unmatched name would quietly select the default printer, and the checks below would then
  // run against the wrong queue.
  ASSERT_EQ(S.PrinterName(), QString::fromLatin1(CupsServer::kEverywhere));
  for (int Bin : {DMBIN_MANUAL, DMBIN_AUTO, DMBIN_UPPER, DMBIN_LOWER}) {
    S.SetBinNumber(Bin);
    EXPECT_EQ(S.BinNumber(), Bin);
  }
  const struct {
    int Number, Width, Height;  // 0.1 mm as the printer feeds it
  } Papers[] = {{DMPAPER_JAPANESE_POSTCARD, 1000, 1480},
                {DMPAPER_DBL_JAPANESE_POSTCARD, 1480, 2000},
                {DMPAPER_B5, 1820, 2570},
                {DMPAPER_B4, 2570, 3640},
                {DMPAPER_A3, 2970, 4200}};
  for (const auto& P : Papers) {
    SCOPED_TRACE(P.Number);
    EXPECT_TRUE(S.SetPaperNumber(P.Number));
    EXPECT_EQ(S.PaperNumber(), P.Number);
    // Converts pixels back to tenths of a millimetre with the resolution of the matching axis, so
    // the check also holds if the two differ. The margin of 2 is 0.2 mm, far less than the gap
    // between any two of these papers.
    EXPECT_NEAR(S.PaperWidth() * 254.0 / S.XResolution(), P.Width, 2);
    EXPECT_NEAR(S.PaperHeight() * 254.0 / S.YResolution(), P.Height, 2);
  }
}
