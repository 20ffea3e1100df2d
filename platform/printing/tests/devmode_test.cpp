// Device-mode blocks: merge, round trip, damaged blocks, the driver's dialog,
// and forms (custom papers kept across processes).

#include "PrintingTestUtil.h"
#include "core/Finally.h"
#include "printing/DriverSheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

using namespace vz;

namespace {

// Compares the field mask in three places: a fresh block, the same block after a merge that
// claimed all bits, and the DC_FIELDS answer. A change to one of them alone shows up here.
TEST(Merge, FieldsAreExactlyWhatThePrinterCanDo) {
  VZ_REQUIRE_CUPS();
  const uint32_t Base = DM_ORIENTATION | DM_COPIES | DM_COLLATE;
  const uint32_t Paper = DM_PAPERSIZE, Bin = DM_DEFAULTSOURCE,
                 Res = DM_PRINTQUALITY | DM_YRESOLUTION;
  // The custom-size bits come as a group, and only PostcardJP among these printers reports them.
  const uint32_t Custom = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
  const struct {
    const char* Printer;
    uint32_t Fields;
  } Cases[] = {
      {"Office", Base | Paper | Bin | Res},
      {"DuplexColor", Base | Paper | Bin | Res | DM_COLOR | DM_DUPLEX},
      {"PostcardJP", Base | Paper | Bin | Res | Custom},
      {"NoPaper", Base},
  };
  for (const auto& C : Cases) {
    test::TBlock B(QString::fromUtf8(C.Printer));
    EXPECT_EQ(B.Dm()->dmFields, C.Fields) << C.Printer;
    // Claims every bit, even ones no printer here has. The merge has to cut the mask down to the
    // printer's own instead of passing the caller's mask through.
    B.Dm()->dmFields = 0xFFFFFFFF;
    EXPECT_EQ(B.Merge(), IDOK);
    EXPECT_EQ(B.Dm()->dmFields, C.Fields) << C.Printer << " after merge";
    EXPECT_EQ(DeviceCapabilities(QString::fromUtf8(C.Printer), {}, DC_FIELDS, nullptr),
              int(C.Fields));
  }
}

// Sets one member after another to a value Office cannot take. The merge still answers IDOK,
// because a refused member is replaced on its own and does not spoil its neighbours: the landscape
// setting survives.
TEST(Merge, RefusedMembersKeepTheDriversValue) {
  VZ_REQUIRE_CUPS();
  // Office: monochrome, simplex, papers A4/Letter/B5/A3, bins 7/1/2/4.
  test::TBlock B(QStringLiteral("Office"));
  // M points into the block's own memory and Merge writes its result back there, so the checks
  // below read the merged values through the same pointer.
  TDevMode* M = B.Dm();
  M->dmOrientation = DMORIENT_LANDSCAPE;       // taken
  M->dmPaperSize = DMPAPER_JAPANESE_POSTCARD;  // not offered: stays A4
  M->dmDefaultSource = DMBIN_TRACTOR;          // not offered: stays auto
  M->dmColor = DMCOLOR_COLOR;                  // monochrome printer
  M->dmDuplex = DMDUP_VERTICAL;                // no duplex unit
  M->dmCopies = 0;                             // out of range
  M->dmCollate = 7;                            // not a value
  M->dmPrintQuality = 1234;                    // not a resolution of it
  ASSERT_EQ(B.Merge(), IDOK);
  EXPECT_EQ(M->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(M->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(M->dmDefaultSource, DMBIN_AUTO);
  EXPECT_EQ(M->dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(M->dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(M->dmCopies, 1);
  EXPECT_EQ(M->dmCollate, DMCOLLATE_FALSE);
  EXPECT_EQ(M->dmPrintQuality, 600);
  // The form name follows the paper that was kept, not the postcard number that was asked for.
  EXPECT_EQ(QString(reinterpret_cast<const QChar*>(M->dmFormName)), QStringLiteral("A4"));

  // Accepted values go through, members without their dmFields bit do not.
  M->dmPaperSize = DMPAPER_B5;
  M->dmDefaultSource = DMBIN_MANUAL;
  M->dmCopies = 3;
  M->dmCollate = DMCOLLATE_TRUE;
  M->dmPrintQuality = 300;
  M->dmYResolution = 300;
  // The first merge restored the printer's full mask, so only the copies bit is missing now. The 3
  // written above is therefore ignored and the result is the driver's 1.
  M->dmFields &= ~DM_COPIES;
  ASSERT_EQ(B.Merge(), IDOK);
  EXPECT_EQ(M->dmPaperSize, DMPAPER_B5);
  // Office reports no DM_PAPERWIDTH bit, yet the merge fills in the size of the chosen paper, in
  // tenths of a millimetre: 1820 by 2570 is B5, 182 by 257 mm.
  EXPECT_EQ(M->dmPaperWidth, 1820);
  EXPECT_EQ(M->dmPaperLength, 2570);
  EXPECT_EQ(M->dmDefaultSource, DMBIN_MANUAL);
  EXPECT_EQ(M->dmCopies, 1);
  EXPECT_EQ(M->dmCollate, DMCOLLATE_TRUE);
  EXPECT_EQ(M->dmPrintQuality, 300);
}

// Sizes are in tenths of a millimetre. 2159 x 3556 is 8.5 x 14 inches and still fits; 5000 is half
// a metre wide and 10 x 10 is one millimetre square, so both fall back to the postcard.
TEST(Merge, CustomSizesOnlyWithinThePrintersRange) {
  VZ_REQUIRE_CUPS();
  for (const auto& [W, L, Taken] : {std::tuple{1000, 500, true}, std::tuple{2159, 3556, true},
                                    std::tuple{5000, 1000, false}, std::tuple{10, 10, false}}) {
    test::TBlock B(QStringLiteral("PostcardJP"));
    TDevMode* M = B.Dm();
    M->dmPaperSize = DMPAPER_USER;
    M->dmPaperWidth = int16_t(W);
    M->dmPaperLength = int16_t(L);
    // A size out of range is no failure of the merge: IDOK comes back for all four cases, and only
    // dmPaperSize tells whether the size was taken.
    ASSERT_EQ(B.Merge(), IDOK);
    EXPECT_EQ(M->dmPaperSize, Taken ? DMPAPER_USER : DMPAPER_JAPANESE_POSTCARD) << W << "x" << L;
    if (Taken) {
      EXPECT_EQ(M->dmPaperWidth, W);
    }
  }
  // Office takes no custom sizes at all.
  test::TBlock O(QStringLiteral("Office"));
  O.Dm()->dmPaperSize = DMPAPER_USER;
  // Office's own mask lacks these two bits. They are set here so that the size is really claimed
  // and is refused for the printer's sake, not for want of a bit.
  O.Dm()->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  O.Dm()->dmPaperWidth = 1000;
  O.Dm()->dmPaperLength = 1000;
  ASSERT_EQ(O.Merge(), IDOK);
  EXPECT_EQ(O.Dm()->dmPaperSize, DMPAPER_A4);
}

// The driver's default block has to satisfy the driver's own checks. With no named paper to fall
// back on, the default must itself be a custom size, and merging it must not change a single byte.
TEST(Merge, APrinterWithOnlyCustomSizesTakesItsOwnDefaultBlock) {
  VZ_REQUIRE_CUPS();
  auto& Server = test::SharedCupsServer();
  ASSERT_TRUE(Server.AddQueue(QStringLiteral("CustomOnly"),
                              test::CupsServer::FixtureDir() + QStringLiteral("/custom_only.ppd")));
  // The server is shared with the other tests, so the queue has to go even when an ASSERT leaves
  // early. Declared before the block, the guard runs after the block is destroyed.
  const TFinally Remove([&] { Server.DeleteQueue(QStringLiteral("CustomOnly")); });
  test::TBlock B(QStringLiteral("CustomOnly"));
  ASSERT_GT(B.Size(), 0u);
  QString Why;
  EXPECT_TRUE(DevModeIsValid(QStringLiteral("CustomOnly"), B.Bytes(), B.Size(), &Why))
      << Why.toStdString();
  // A custom size within the printer's range (at most 4 inches wide).
  EXPECT_EQ(B.Dm()->dmPaperSize, DMPAPER_USER);
  EXPECT_GT(B.Dm()->dmPaperWidth, 0);
  // 4 inches are 101.6 mm, which is 1016 in tenths of a millimetre.
  EXPECT_LE(B.Dm()->dmPaperWidth, 1016);
  const std::vector<uint8_t> Before = B.Copy();
  ASSERT_EQ(B.Merge(), IDOK);
  EXPECT_EQ(B.Copy(), Before);
}

TEST(Merge, FormNamesOfACustomSizeComeBackUnchanged) {
  VZ_REQUIRE_CUPS();
  // A name that fills all 32 units without a terminating zero, and one that
  // ends in a lone high surrogate.
  QString Full;
  for (int I = 0; I < CCHFORMNAME; ++I) Full += QChar(u'A' + I % 26);
  // Six units, the last one not valid UTF-16 by itself. A detour through UTF-8 would replace it,
  // so this name survives only if the units are carried over as they are.
  const QString Lone = QStringLiteral("Label") + QChar(0xD83D);
  for (const QString& Name : {Full, Lone}) {
    test::TBlock B(QStringLiteral("PostcardJP"));
    TDevMode* M = B.Dm();
    M->dmPaperSize = DMPAPER_USER;
    M->dmPaperWidth = 1000;
    M->dmPaperLength = 500;
    // Clears what the default block had in the field; otherwise the tail of a longer old name
    // would follow the six units of the short one.
    std::memset(M->dmFormName, 0, sizeof M->dmFormName);
    for (int I = 0; I < Name.size(); ++I) M->dmFormName[I] = Name.at(I).unicode();
    // Compared as a fixed array of units, not as a string: the full name has no terminator, and
    // reading it as a string would run on into the members behind it.
    const std::vector<char16_t> Field(M->dmFormName, M->dmFormName + CCHFORMNAME);
    ASSERT_EQ(B.Merge(), IDOK);
    EXPECT_EQ(M->dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(std::vector<char16_t>(M->dmFormName, M->dmFormName + CCHFORMNAME), Field)
        << Name.size();
  }
}

// The driver's dialog as the user-interface layer would show it: Answer plays
// the user on the sheet (and says whether it was confirmed) while installed.
std::function<bool(TDriverSheet&)> gAnswer;
// Without an answer the sheet counts as cancelled; calling an empty std::function would throw
// instead.
bool AnswerSheet(QWidget*, TDriverSheet& Sheet) { return gAnswer && gAnswer(Sheet); }
// Scoped installation of the hook: the constructor puts AnswerSheet in place and remembers the
// previous hook, the destructor puts that one back. The answer itself is a single global that is
// cleared, not restored, so two of these must not be alive at once.
class TDialogAnswer {
public:
  explicit TDialogAnswer(std::function<bool(TDriverSheet&)> Answer)
      : FBefore(SetDriverDialogHook(&AnswerSheet)) {
    gAnswer = std::move(Answer);
  }
  ~TDialogAnswer() {
    SetDriverDialogHook(FBefore);
    gAnswer = nullptr;
  }
  // A copy would restore the hook a second time, possibly over one installed since.
  TDialogAnswer(const TDialogAnswer&) = delete;
  TDialogAnswer& operator=(const TDialogAnswer&) = delete;

private:
  TDriverDialogHook FBefore;
};

// Returns the chosen index of an option. An unknown keyword records a failure and yields -2, which
// matches no index a caller expects; ASSERT cannot be used in a function that returns a value.
int Option(const TDriverSheet& Sheet, const QString& Keyword) {
  for (const TDriverSheet::TOption& O : Sheet.Options)
    if (O.Keyword == Keyword) return O.Current;
  ADD_FAILURE() << "no option " << Keyword.toStdString();
  return -2;
}
// An unknown keyword changes nothing and reports nothing. The round-trip test notices it later,
// when Option reads the choice back.
void SetOption(TDriverSheet& Sheet, const QString& Keyword, int Choice) {
  for (TDriverSheet::TOption& O : Sheet.Options)
    if (O.Keyword == Keyword) O.Current = Choice;
}

// Takes one set of choices through the whole path: dialog sheet, block, saved bytes, second block,
// and back to the sheet of a new dialog. Cancelling, or having no dialog at all, must then leave
// the bytes alone.
TEST(DeviceModeBlock, RoundTripKeepsEveryOptionIncludingPrivateOnes) {
  VZ_REQUIRE_CUPS();
  const QString P = QStringLiteral("DuplexColor");
  test::TBlock B(P);
  HANDLE H = nullptr;
  ASSERT_TRUE(OpenPrinter(P, &H, nullptr));
  // The driver's dialog sets public members and the printer's own options.
  std::optional<TDialogAnswer> Dialog;
  // The optional lets the answer be swapped during the test: emplace destroys the old object
  // first, so the earlier hook is back before the new object remembers it.
  Dialog.emplace([](TDriverSheet& S) {
    EXPECT_EQ(S.Printer, QStringLiteral("DuplexColor"));
    EXPECT_TRUE(S.Paper.Shown && S.Bin.Shown && S.Resolution.Shown && S.HasColor && S.HasCopies);
    EXPECT_EQ(S.DuplexModes,
              (std::vector<int16_t>{DMDUP_SIMPLEX, DMDUP_VERTICAL, DMDUP_HORIZONTAL}));
    // Pins down what index 1 stands for, since the resolution is chosen by that index below.
    EXPECT_EQ(S.Resolution.Items.value(1), QStringLiteral("1200 x 600 dpi"));
    // Current is a position in the sheet's list, not a device-mode number: position 1 has to come
    // out as DMPAPER_LETTER in the block.
    S.Paper.Current = 1;  // Letter
    S.Bin.Current = 1;    // Lower
    S.Landscape = true;
    S.Resolution.Current = 1;  // 1200x600
    S.Color = false;
    S.Duplex = DMDUP_HORIZONTAL;
    S.Copies = 3;
    S.Collate = true;
    SetOption(S, QStringLiteral("MediaType"), 1);  // glossy
    return true;
  });
  // The same block is input and output, so the choice confirmed in the dialog replaces the
  // settings it opened with.
  ASSERT_EQ(DocumentProperties(nullptr, H, P, B.Dm(), B.Dm(),
                               DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  const TDevMode& M = *B.Dm();
  EXPECT_EQ(M.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(M.dmDefaultSource, DMBIN_LOWER);
  EXPECT_EQ(M.dmOrientation, DMORIENT_LANDSCAPE);
  // The single choice 1200 x 600 dpi is split over two members: dmPrintQuality holds the
  // horizontal figure, dmYResolution the vertical one.
  EXPECT_EQ(M.dmPrintQuality, 1200);
  EXPECT_EQ(M.dmYResolution, 600);
  EXPECT_EQ(M.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(M.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(M.dmCopies, 3);
  EXPECT_EQ(M.dmCollate, DMCOLLATE_TRUE);

  // Bytes out (a settings file) and back in: identical after a merge.
  const std::vector<uint8_t> Saved = B.Copy();
  EXPECT_TRUE(DevModeIsValid(P, Saved.data(), Saved.size()));
  test::TBlock Again(P);
  // Must hold before the copy below, which would otherwise write past the end of the new block.
  ASSERT_EQ(Again.Size(), Saved.size());
  std::memcpy(Again.Bytes(), Saved.data(), Saved.size());
  ASSERT_EQ(Again.Merge(), IDOK);
  EXPECT_EQ(Again.Copy(), Saved);

  // The private option is really kept: the dialog opens on it.
  Dialog.emplace([](TDriverSheet& S) {
    // MediaType has no check among the public members above. Finding it here shows that the copied
    // bytes carried it in the block's private part.
    EXPECT_EQ(Option(S, QStringLiteral("MediaType")), 1);
    EXPECT_EQ(S.Duplex, DMDUP_HORIZONTAL);
    // Changes the sheet before cancelling, so a sheet written back regardless of the answer would
    // turn the block to portrait and fail the comparison with Saved.
    S.Landscape = false;  // then cancelled
    return false;
  });
  EXPECT_EQ(DocumentProperties(nullptr, H, P, Again.Dm(), Again.Dm(),
                               DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_EQ(Again.Copy(), Saved) << "cancelling changes nothing";

  // No dialog hook (no user-interface layer): no one can confirm, so the
  // prompt answers as cancelled and the merge goes out.
  Dialog.reset();
  // Resetting Dialog only brings back the hook that was there before the test, which need not be
  // null, so null is installed explicitly and the earlier hook restored afterwards.
  const TDriverDialogHook Before = SetDriverDialogHook(nullptr);
  EXPECT_EQ(DocumentProperties(nullptr, H, P, Again.Dm(), Again.Dm(),
                               DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_EQ(Again.Copy(), Saved);
  SetDriverDialogHook(Before);
  EXPECT_TRUE(ClosePrinter(H));
  // The handle is dead after the first close, and a second close has to report that.
  EXPECT_FALSE(ClosePrinter(H));
}

// Two levels of trouble are told apart: damage to the structure makes the whole block unusable and
// yields -1 with the defaults, while a sound structure with an odd member only fails the validity
// check.
TEST(DeviceModeBlock, DamagedBlocksAreRefusedNeverUsed) {
  VZ_REQUIRE_CUPS();
  const QString P = QStringLiteral("DuplexColor");
  test::TBlock Good(P);
  Good.Dm()->dmPaperSize = DMPAPER_LETTER;
  Good.Dm()->dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_EQ(Good.Merge(), IDOK);
  const std::vector<uint8_t> Sound = Good.Copy();
  test::TBlock Defaults(P);
  const std::vector<uint8_t> Default = Defaults.Copy();
  const size_t X = sizeof(TDevMode);  // private bytes start here

  const struct {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
  } Cases[] = {
      {"dmSize", [](auto& B) { reinterpret_cast<TDevMode*>(B.data())->dmSize = 200; }},
      {"dmDriverExtra", [](auto& B) { reinterpret_cast<TDevMode*>(B.data())->dmDriverExtra += 2; }},
      {"dmDriverExtra huge",
       [](auto& B) { reinterpret_cast<TDevMode*>(B.data())->dmDriverExtra = 0xFFFF; }},
      {"private header", [X](auto& B) { B[X] ^= 0xFF; }},
      {"private option count", [X](auto& B) { B[X + 6] += 1; }},
      {"private choice",
       [X](auto& B) {
         // Two neighbouring 0xFF bytes read as 0xFFFF in either byte order.
         B[X + 16] = 0xFF;
         B[X + 17] = 0xFF;
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // A fresh copy for each case, so that the damages do not add up and each refusal has one
    // cause.
    std::vector<uint8_t> Bad = Sound;
    C.Damage(Bad);
    QString Why;
    EXPECT_FALSE(DevModeIsValid(P, Bad.data(), Bad.size(), &Why));
    EXPECT_FALSE(Why.isEmpty());
    // Merged through a block of the right size: refused as a whole, and the
    // driver's defaults replace it.
    test::TBlock B(P);
    std::memcpy(B.Bytes(), Bad.data(), Bad.size());
    // The result is -1, yet the output is still written: the block now holds the driver's
    // defaults, so a caller that overlooks the return value does not print from damaged settings.
    EXPECT_EQ(B.Merge(), -1);
    EXPECT_EQ(B.Copy(), Default);
  }
  // Too short a buffer, and a block of another printer.
  EXPECT_FALSE(DevModeIsValid(P, Sound.data(), Sound.size() - 1));
  test::TBlock Other(QStringLiteral("Office"));
  EXPECT_FALSE(DevModeIsValid(P, Other.Bytes(), Other.Size()));
  // An out-of-range member is reported but merges to the driver's value.
  std::vector<uint8_t> Odd = Sound;
  // DevModeIsValid is stricter than a merge here: it rejects a paper number that a merge would
  // merely replace.
  reinterpret_cast<TDevMode*>(Odd.data())->dmPaperSize = 4242;
  EXPECT_FALSE(DevModeIsValid(P, Odd.data(), Odd.size()));
  // A block shorter than its handle's claim is never read past its end.
  HGLOBAL Short = GlobalAlloc(GHND, sizeof(TDevMode) + 4);
  // The header copied from Sound still claims the full private size, but only 4 private bytes are
  // really there. The length therefore has to be taken from the global block, not from
  // dmDriverExtra.
  std::memcpy(GlobalLock(Short), Sound.data(), sizeof(TDevMode) + 4);
  std::vector<uint8_t> Out(Sound.size());
  EXPECT_EQ(
      DocumentProperties(nullptr, nullptr, P, reinterpret_cast<TDevMode*>(Out.data()),
                         static_cast<TDevMode*>(GlobalLock(Short)), DM_IN_BUFFER | DM_OUT_BUFFER),
      -1);
  EXPECT_EQ(Out, Default);
  // The block was locked twice, once for the copy and once in the call, and needs as many unlocks
  // before it can be freed.
  GlobalUnlock(Short);
  GlobalUnlock(Short);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(Short), nullptr);
  EXPECT_EQ(GlobalFree(Short), Short) << "second free of the same handle";
}

// ---- Forms ------------------------------------------------------------------

FORM_INFO_1 Form(const QString& Name, int W01mm, int H01mm) {
  FORM_INFO_1 F;
  F.pName = Name;
  // Forms are measured in thousandths of a millimetre, the arguments in tenths: 1000 becomes
  // 100000, which is 100 mm. The printable area is the whole paper.
  F.Size = {W01mm * 100, H01mm * 100};
  F.ImageableArea = {0, 0, W01mm * 100, H01mm * 100};
  return F;
}

// Position of a paper in the printer's list, or -1 when it is not there. The lists of names,
// numbers and sizes run in parallel, so the position also serves for DC_PAPERS and DC_PAPERSIZE.
int PaperIndex(const QString& Printer, const QString& Name) {
  return int(test::Names(Printer, DC_PAPERNAMES, CCHPAPERNAME).indexOf(Name));
}

TEST(Forms, AddedReplacedListedDeletedAndKeptForANewProcess) {
  VZ_REQUIRE_CUPS();
  const QString P = QStringLiteral("PostcardJP");
  const QString Name = QStringLiteral("宛名ラベル 100x50");
  PRINTER_DEFAULTSW All;
  All.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE Admin = nullptr, User = nullptr;
  ASSERT_TRUE(OpenPrinter(P, &Admin, &All));
  ASSERT_TRUE(OpenPrinter(P, &User, nullptr));
  const FORM_INFO_1 F = Form(Name, 1000, 500);

  EXPECT_FALSE(AddForm(User, 1, &F)) << "needs administer access";
  ASSERT_TRUE(AddForm(Admin, 1, &F));
  EXPECT_FALSE(AddForm(Admin, 1, &F)) << "a form of that name exists";
  FORM_INFO_1 A4 = Form(QStringLiteral("A4"), 2100, 2970);
  EXPECT_FALSE(AddForm(Admin, 1, &A4)) << "the printer's own paper";
  EXPECT_FALSE(SetForm(Admin, QStringLiteral("A4"), 1, &A4));
  FORM_INFO_1 Bad = Form(QStringLiteral("Bad"), 1000, 500);
  // The paper is only 100000 wide, so this right edge lies far outside it.
  Bad.ImageableArea.right = 2'000'000;
  EXPECT_FALSE(AddForm(Admin, 1, &Bad)) << "printable area outside the paper";

  // Listed among the papers of a printer that takes custom sizes, not of others.
  const int Index = PaperIndex(P, Name);
  // Forms come after the printer's own papers. This has to stop the test on failure, because -1
  // turned into size_t below would index far out of range.
  ASSERT_GE(Index, 6);
  const int Number = test::Numbers(P, DC_PAPERS)[size_t(Index)];
  EXPECT_GT(Number, DMPAPER_USER);
  EXPECT_EQ(PaperIndex(QStringLiteral("Office"), Name), -1);
  std::vector<FORM_INFO_1> Forms;
  // Listing works through the handle without administer access; only changes need the other one.
  ASSERT_TRUE(EnumForms(User, 1, Forms));
  int Users = 0;
  for (const FORM_INFO_1& I : Forms)
    if (I.Flags == FORM_USER && I.pName == Name) {
      ++Users;
      EXPECT_EQ(I.Size.cx, 100000);
    }
  EXPECT_EQ(Users, 1);

  // Replaced: same name and paper number, new size.
  const FORM_INFO_1 Wider = Form(Name, 1200, 600);
  EXPECT_TRUE(SetForm(Admin, Name, 1, &Wider));
  EXPECT_FALSE(SetForm(Admin, QStringLiteral("Unknown form"), 1, &Wider));
  std::vector<int32_t> Sizes(size_t(2 * (Index + 1)));
  DeviceCapabilities(P, {}, DC_PAPERSIZE, Sizes.data());
  // Each paper takes two entries, width then length, in tenths of a millimetre, so the form's
  // 120000 reads as 1200 here.
  EXPECT_EQ(Sizes[size_t(2 * Index)], 1200);
  EXPECT_EQ(Sizes[size_t(2 * Index + 1)], 600);
  // The number stays the same, so a block that selects the form by number still finds it after the
  // change.
  EXPECT_EQ(test::Numbers(P, DC_PAPERS)[size_t(Index)], Number);

  // Selected by number: the device measures the form.
  {
    test::TBlock B(P);
    // Only the number is set; the merge has to find the form's size by itself.
    B.Dm()->dmPaperSize = int16_t(Number);
    ASSERT_EQ(B.Merge(), IDOK);
    EXPECT_EQ(B.Dm()->dmPaperSize, Number);
    TPrinter Prn;
    Prn.SetPrinter(P, {}, {}, B.Release());
    // 120 / 25.4 * 300 is 1417.3 and 60 / 25.4 * 300 is 708.7, so the size is rounded to the
    // nearest pixel, not cut off.
    EXPECT_EQ(Prn.Handle()->PhysicalWidth, 1417);  // 120 mm at 300 dpi
    EXPECT_EQ(Prn.Handle()->PhysicalHeight, 709);
  }

  // A new process with the same store sees the form.
  QProcess Child;
  // Starts from this process's environment, so the child also inherits the variable that names the
  // form store.
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("VZ_FORMS_CHILD"), Name);
  Child.setProcessEnvironment(Env);
  Child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=FormsChild.*")});
  ASSERT_TRUE(Child.waitForFinished(120000));
  EXPECT_EQ(Child.exitCode(), 0) << Child.readAll().toStdString();
  // A filter that matches nothing also exits with 0, so the output has to show that one test
  // really ran. The readAll above is evaluated only on failure and leaves this output untouched
  // otherwise.
  EXPECT_TRUE(Child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));

  EXPECT_TRUE(DeleteForm(Admin, Name));
  EXPECT_FALSE(DeleteForm(Admin, Name));
  EXPECT_EQ(PaperIndex(P, Name), -1);
  ClosePrinter(Admin);
  ClosePrinter(User);
}

TEST(Forms, ADamagedStoreIsIgnoredAndRewrittenWhole) {
  VZ_REQUIRE_CUPS();
  const QString Store = qEnvironmentVariable("VZ_FORMS_FILE");
  ASSERT_FALSE(Store.isEmpty());
  {
    QFile F(Store);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three entries with one good one: a negative width, a proper form, and a second form of the
    // same name. The bad neighbours must not cost the store its good entry.
    F.write(
        R"({"forms":[{"name":"Huge","width":-5,"height":1,"left":0,"top":0,"right":1,"bottom":1,"id":1},
                         {"name":"Ok","width":100000,"height":50000,"left":0,"top":0,"right":100000,"bottom":50000,"id":2},
                         {"name":"Ok","width":1,"height":1,"left":0,"top":0,"right":1,"bottom":1,"id":3}]})");
  }
  // No restart between the write and the lookup: the changed file has to be noticed within the
  // same process.
  EXPECT_EQ(PaperIndex(QStringLiteral("PostcardJP"), QStringLiteral("Huge")), -1);
  EXPECT_GE(PaperIndex(QStringLiteral("PostcardJP"), QStringLiteral("Ok")), 0);
  {
    QFile F(Store);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // No longer JSON at all, so the whole store counts as empty. Ok disappearing below also shows
    // that no earlier list is still being served.
    F.write("\x01garbage{");
  }
  EXPECT_EQ(PaperIndex(QStringLiteral("PostcardJP"), QStringLiteral("Ok")), -1);
  PRINTER_DEFAULTSW All;
  All.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE Admin = nullptr;
  ASSERT_TRUE(OpenPrinter(QStringLiteral("PostcardJP"), &Admin, &All));
  const FORM_INFO_1 F = Form(QStringLiteral("Fresh"), 900, 900);
  // Adding has to work on top of the unreadable file, and the lookup that follows shows that the
  // store can be read again.
  EXPECT_TRUE(AddForm(Admin, 1, &F));
  EXPECT_GE(PaperIndex(QStringLiteral("PostcardJP"), QStringLiteral("Fresh")), 0);
  EXPECT_TRUE(DeleteForm(Admin, QStringLiteral("Fresh")));
  ClosePrinter(Admin);
}

// Run by the test above in a second process; disabled, so that it is no test
// of its own in an ordinary run.
TEST(FormsChild, DISABLED_SeesTheFormOfTheParent) {
  const QString Name = qEnvironmentVariable("VZ_FORMS_CHILD");
  ASSERT_FALSE(Name.isEmpty()) << "only run as the child of the forms test";
  // The same lower bound as in the parent: the form is listed behind the printer's own papers, and
  // -1 would mean that it never reached the store.
  EXPECT_GE(PaperIndex(QStringLiteral("PostcardJP"), Name), 6);
}

}  // namespace
