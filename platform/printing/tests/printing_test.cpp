// Printers, drivers and device metrics through the private scheduler.

#include "PrintingTestUtil.h"
#include "core/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;

namespace {

TEST(NoScheduler, EveryCallTakesTheNoPrinterPath) {
  // A scheduler socket that nobody listens on (and no scheduler started yet or
  // the shared one hidden behind the override).
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  test::TEnvGuard Env("CUPS_SERVER", QFile::encodeName(Dir.path() + QStringLiteral("/none.sock")));
  // The list starts with one entry, so finding it empty afterwards shows that the failed call
  // cleared it.
  std::vector<PRINTER_INFO_4> List{PRINTER_INFO_4{}};
  EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, QString(), 4, List));
  EXPECT_TRUE(List.empty());
  EXPECT_TRUE(GetDefaultPrinter().isEmpty());
  // A printer that cannot be reached gives -1, which keeps it apart from the 0 of a known printer
  // that lists no papers.
  EXPECT_EQ(DeviceCapabilities(QStringLiteral("PDF"), QString(), DC_PAPERS, nullptr), -1);
  // A non-null start value makes the check below prove that a failed open resets the handle.
  HANDLE H = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinter(QStringLiteral("PDF"), &H, nullptr));
  EXPECT_EQ(H, nullptr);

  TPrinter P;
  EXPECT_TRUE(P.Printers().isEmpty());
  EXPECT_EQ(P.PrinterIndex(), -1);
  EXPECT_EQ(P.Handle(), nullptr);
  // Dev and Mode start with junk for the same reason: GetPrinter must overwrite them even when
  // there is no printer to report.
  QString Dev = QStringLiteral("x"), Drv, Port;
  HGLOBAL Mode = reinterpret_cast<HGLOBAL>(1);
  P.GetPrinter(Dev, Drv, Port, Mode);
  EXPECT_TRUE(Dev.isEmpty());
  EXPECT_EQ(Mode, nullptr);
  EXPECT_THROW(P.BeginDoc(), EPrinter);
  // Index -1 asks for the default printer, which is valid elsewhere but throws here because there
  // is none.
  EXPECT_THROW(P.SetPrinterIndex(-1), EPrinter);
  EXPECT_FALSE(P.Printing());
}

TEST(Enumeration, StableOrderHiddenFlagAndDefault) {
  VZ_REQUIRE_CUPS();
  std::vector<PRINTER_INFO_4> List;
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, QString(), 4, List));
  QStringList Names;
  for (const auto& I : List) Names << I.pPrinterName;
  EXPECT_EQ(Names, (QStringList{"DuplexColor", "Hidden", "NoPaper", "Office", "Office Laser", "PDF",
                                "PostcardJP", "SheetMinus90", "SheetPlus90"}));
  // The masked bits are turned into bool before the comparison, so each flag must be set on
  // exactly the named printer and clear on the others.
  for (const auto& I : List) {
    EXPECT_EQ(bool(I.Attributes & PRINTER_ATTRIBUTE_HIDDEN), I.pPrinterName == "Hidden")
        << I.pPrinterName.toStdString();
    EXPECT_EQ(bool(I.Attributes & PRINTER_ATTRIBUTE_DEFAULT), I.pPrinterName == "PDF")
        << I.pPrinterName.toStdString();
    EXPECT_TRUE(I.Attributes & PRINTER_ATTRIBUTE_LOCAL);
  }
  EXPECT_EQ(GetDefaultPrinter(), QStringLiteral("PDF"));
  // The same vector is passed again and must end up with the default printer alone, so old entries
  // are replaced, not appended to.
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_DEFAULT, QString(), 4, List));
  ASSERT_EQ(List.size(), 1u);
  EXPECT_EQ(List[0].pPrinterName, QStringLiteral("PDF"));
  EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, QString(), 2, List)) << "only level 4 exists";
  // The printer object lists the same names in the same order.
  EXPECT_EQ(Printer()->Printers(), Names);
}

// What a driver must report in one language. Numbers and names are parallel lists: Papers[0]
// belongs to PaperNames[0], such as 43 with "Postcard". The order is checked too.
struct TDriverCase {
  const char* Printer;
  bool Japanese;
  std::vector<int> Papers;
  QStringList PaperNames;
  std::vector<int> Bins;
  QStringList BinNames;
};

// PostcardJP and Office are each asked in both languages. The numbers must stay the same and only
// the names may change, since a stored paper or bin number has to mean the same thing in either
// locale.
TEST(Driver, PapersAndBinsWithNumbersAndJapaneseNames) {
  VZ_REQUIRE_CUPS();
  const TDriverCase Cases[] = {
      {"PostcardJP",
       false,
       {43, 69, 9, 73, 257, 258},
       {"Postcard", "Double Postcard", "A4", "Envelope Chou 3", "Continuous 10 x 11 in",
        "Wide Postcard"},
       {8, 4, 1, 256},
       {"Tractor Feed", "Manual Feed", "Cut Sheet Feeder", "Rear Tray"}},
      {"PostcardJP",
       true,
       {43, 69, 9, 73, 257, 258},
       {"はがき", "往復はがき", "A4", "長形3号", "連続紙 10×11インチ", "ワイドはがき"},
       {8, 4, 1, 256},
       {"トラクタ", "手差し", "カットシートフィーダ", "後トレイ"}},
      {"Office",
       true,
       {9, 1, 13, 8},
       {"A4", "レター", "B5 (JIS)", "A3"},
       {7, 1, 2, 4},
       {"自動選択", "トレイ1", "トレイ2", "手差し"}},
      {"Office",
       false,
       {9, 1, 13, 8},
       {"A4", "US Letter", "B5 (JIS)", "A3"},
       {7, 1, 2, 4},
       {"Automatic Selection", "Tray 1", "Tray 2", "Manual Feed"}},
      {"NoPaper", false, {}, {}, {}, {}},
  };
  for (const TDriverCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Printer) + (C.Japanese ? " ja" : " en"));
    // The locale is set before the queries because the names depend on it at the time of the call.
    test::TEnvGuard Lc("LC_ALL", C.Japanese ? QByteArray("ja_JP.UTF-8") : QByteArray("C"));
    const QString P = QString::fromUtf8(C.Printer);
    EXPECT_EQ(test::Numbers(P, DC_PAPERS), C.Papers);
    EXPECT_EQ(test::Names(P, DC_PAPERNAMES, CCHPAPERNAME), C.PaperNames);
    EXPECT_EQ(test::Numbers(P, DC_BINS), C.Bins);
    EXPECT_EQ(test::Names(P, DC_BINNAMES, CCHBINNAME), C.BinNames);
  }
  EXPECT_EQ(DeviceCapabilities(QStringLiteral("NoPaper"), QString(), DC_PAPERS, nullptr), 0);
  EXPECT_EQ(DeviceCapabilities(QStringLiteral("Nonexistent"), QString(), DC_PAPERS, nullptr), -1);
}

TEST(Driver, CapabilitiesOfDuplexColourAndCopies) {
  VZ_REQUIRE_CUPS();
  EXPECT_EQ(DeviceCapabilities("DuplexColor", {}, DC_DUPLEX, nullptr), 1);
  EXPECT_EQ(DeviceCapabilities("DuplexColor", {}, DC_COLORDEVICE, nullptr), 1);
  EXPECT_EQ(DeviceCapabilities("Office", {}, DC_DUPLEX, nullptr), 0);
  EXPECT_EQ(DeviceCapabilities("Office", {}, DC_COLORDEVICE, nullptr), 0);
  EXPECT_GT(DeviceCapabilities("Office", {}, DC_COPIES, nullptr), 1);
  // Each resolution takes two values, horizontal then vertical, while the return value counts
  // pairs. Two resolutions therefore fill all four elements: 600 x 600 and 1200 x 600.
  int32_t Res[4] = {};
  ASSERT_EQ(DeviceCapabilities("DuplexColor", {}, DC_ENUMRESOLUTIONS, Res), 2);
  EXPECT_EQ((std::vector<int32_t>(Res, Res + 4)), (std::vector<int32_t>{600, 600, 1200, 600}));
  // Paper sizes in 0.1 mm, the standard ones at their exact size.
  int32_t Sizes[12] = {};
  ASSERT_EQ(DeviceCapabilities("PostcardJP", {}, DC_PAPERSIZE, Sizes), 6);
  EXPECT_EQ(Sizes[0], 1000);
  EXPECT_EQ(Sizes[1], 1480);
  EXPECT_EQ(Sizes[4], 2100);
  EXPECT_EQ(Sizes[5], 2970);
  EXPECT_EQ(Sizes[8], 2540);  // 720 pt
  EXPECT_EQ(Sizes[9], 2794);  // 792 pt
}

// Metrics of a printer with a paper, resolution and orientation.
struct TMetricCase {
  const char* Printer;
  // Dpi is the horizontal resolution. The vertical one is the same, except that 1200 goes with
  // 600.
  int16_t Paper, Dpi;
  bool Landscape;
  TDeviceCaps Want;
};

TEST(Metrics, DeviceCapsFollowPaperResolutionAndOrientation) {
  VZ_REQUIRE_CUPS();
  // Builds the expected metrics in device dots. For A4 at 600 dpi, 210 / 25.4 * 600 = 4960.6 gives
  // a width of 4961. The left offset is 12 / 72 * 600 = 100, but the top one is 99: 297 mm is
  // 841.89 pt, which leaves 11.89 pt above 830. Landscape swaps the physical and the printable
  // sizes.
  auto Caps = [](int Dx, int Dy, int PW, int PH, int OX, int OY, int HR, int VR) {
    TDeviceCaps C;
    C.LogPixelsX = Dx;
    C.LogPixelsY = Dy;
    C.PhysicalWidth = PW;
    C.PhysicalHeight = PH;
    C.PhysicalOffsetX = OX;
    C.PhysicalOffsetY = OY;
    C.HorzRes = HR;
    C.VertRes = VR;
    return C;
  };
  // Office A4: 210 x 297 mm, imageable 12 12 583 830 pt of the PPD's 595 x 842.
  // Postcard: 100 x 148 mm, imageable 8.5 8.5 274.5 411.5 pt.
  const TMetricCase Cases[] = {
      {"Office", DMPAPER_A4, 600, false, Caps(600, 600, 4961, 7016, 100, 99, 4759, 6817)},
      {"Office", DMPAPER_A4, 300, false, Caps(300, 300, 2480, 3508, 50, 50, 2379, 3408)},
      {"PostcardJP", DMPAPER_JAPANESE_POSTCARD, 300, false,
       Caps(300, 300, 1181, 1748, 35, 33, 1109, 1680)},
      {"PostcardJP", DMPAPER_JAPANESE_POSTCARD, 300, true,
       Caps(300, 300, 1748, 1181, 35, 35, 1680, 1109)},
      {"DuplexColor", DMPAPER_A4, 1200, false, Caps(1200, 600, 9921, 7016, 233, 116, 9450, 6783)},
  };
  // One object serves all cases, so each pass also checks that nothing is left over from the
  // printer and settings before it.
  TPrinter P;
  for (const TMetricCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Printer) + " " + std::to_string(C.Dpi) +
                 (C.Landscape ? " landscape" : ""));
    P.SetPrinter(QString::fromUtf8(C.Printer), {}, {}, nullptr);
    // A copy, not the handle, because the context behind the handle is replaced once the edited
    // settings are applied.
    const TDeviceCaps Before = *P.Handle();  // with the driver's defaults
    QString D, Dr, Po;
    HGLOBAL H = nullptr;
    // H is the printer object's own block, not a copy, so the edits below are made in place.
    P.GetPrinter(D, Dr, Po, H);
    auto* M = static_cast<TDevMode*>(GlobalLock(H));
    M->dmPaperSize = C.Paper;
    M->dmPrintQuality = C.Dpi;
    M->dmYResolution = C.Dpi == 1200 ? 600 : C.Dpi;
    M->dmOrientation = C.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The same block is input and output: the driver reads the edited fields and writes the merged
    // result back over them. The next check shows that the requested paper survived this.
    EXPECT_EQ(DocumentProperties(nullptr, nullptr, D, M, M, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(M->dmPaperSize, C.Paper);
    GlobalUnlock(H);
    P.SetPrinter(D, Dr, Po, H);  // the same handle: the edited block applies
    // The handle is fetched again because the edited settings need a context of their own.
    const HDC Got = P.Handle();
    ASSERT_NE(Got, nullptr);
    EXPECT_EQ(GetDeviceCaps(Got, LOGPIXELSX), C.Want.LogPixelsX);
    EXPECT_EQ(GetDeviceCaps(Got, LOGPIXELSY), C.Want.LogPixelsY);
    EXPECT_EQ(GetDeviceCaps(Got, PHYSICALWIDTH), C.Want.PhysicalWidth);
    EXPECT_EQ(GetDeviceCaps(Got, PHYSICALHEIGHT), C.Want.PhysicalHeight);
    EXPECT_EQ(GetDeviceCaps(Got, PHYSICALOFFSETX), C.Want.PhysicalOffsetX);
    EXPECT_EQ(GetDeviceCaps(Got, PHYSICALOFFSETY), C.Want.PhysicalOffsetY);
    EXPECT_EQ(GetDeviceCaps(Got, HORZRES), C.Want.HorzRes);
    EXPECT_EQ(GetDeviceCaps(Got, VERTRES), C.Want.VertRes);
    // The page width is the printable width, not that of the sheet.
    EXPECT_EQ(P.PageWidth(), C.Want.HorzRes);
    EXPECT_EQ(P.Orientation(), C.Landscape ? poLandscape : poPortrait);
    if (C.Landscape) {
      EXPECT_NE(Before.PhysicalWidth, Got->PhysicalWidth) << "device context was not dropped";
    }
  }
  // Colour: bits per pixel follow dmColor.
  P.SetPrinter(QStringLiteral("DuplexColor"), {}, {}, nullptr);
  // Colour depth can be split between bits per pixel and planes, so only the product is compared:
  // 24 for colour, 1 for black and white.
  EXPECT_EQ(GetDeviceCaps(P.Handle(), BITSPIXEL) * GetDeviceCaps(P.Handle(), PLANES), 24);
  P.SetPrinter(QStringLiteral("Office"), {}, {}, nullptr);
  EXPECT_EQ(GetDeviceCaps(P.Handle(), BITSPIXEL) * GetDeviceCaps(P.Handle(), PLANES), 1);
}

// Follows the device mode block through its life: handed out, edited in place, dropped for the
// defaults, and replaced by one from outside.
TEST(PrinterObject, SelectionNamesAndDeviceModeHandles) {
  VZ_REQUIRE_CUPS();
  TPrinter P;
  const QStringList Names = P.Printers();
  EXPECT_EQ(P.PrinterIndex(), Names.indexOf("PDF")) << "the default printer is chosen first";
  P.SetPrinterIndex(int(Names.indexOf("Office Laser")));
  QString D, Dr, Po;
  HGLOBAL H = nullptr;
  P.GetPrinter(D, Dr, Po, H);
  EXPECT_EQ(D, QStringLiteral("Office Laser"));
  EXPECT_EQ(Dr, QStringLiteral("VZ Office Laser 600"));
  EXPECT_TRUE(Po.startsWith(QStringLiteral("vzpdf:")));
  ASSERT_NE(H, nullptr);
  // With mode 0, DocumentProperties only returns the number of bytes a block needs, and the handle
  // must have exactly that size.
  EXPECT_EQ(GlobalSize(H), size_t(DocumentProperties(nullptr, nullptr, D, nullptr, nullptr, 0)));
  const auto* M = static_cast<const TDevMode*>(GlobalLock(H));
  // The name sits in a fixed array of 16-bit characters, hence the cast to QChar. "Office Laser"
  // is 12 characters long, so the comparison stops there.
  EXPECT_EQ(QString(reinterpret_cast<const QChar*>(M->dmDeviceName)).left(12),
            QStringLiteral("Office Laser"));
  // dmSize covers the public part of the block only; private driver data would count towards the
  // size of the handle, not here.
  EXPECT_EQ(M->dmSize, 220);
  GlobalUnlock(H);

  // -1 returns to the default printer, while an index one past the last is refused below.
  P.SetPrinterIndex(-1);
  EXPECT_EQ(P.PrinterIndex(), Names.indexOf("PDF"));
  EXPECT_THROW(P.SetPrinterIndex(int(Names.size())), EPrinter);
  EXPECT_THROW(P.SetPrinter(QStringLiteral("No Such Printer"), {}, {}, nullptr), EPrinter);

  // Same handle keeps the edit; 0 rebuilds from the driver's defaults and
  // frees the old block.
  P.GetPrinter(D, Dr, Po, H);
  // Only the block changes here. The printer object takes the edit up when SetPrinter is given the
  // handle again.
  static_cast<TDevMode*>(GlobalLock(H))->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(H);
  P.SetPrinter(D, Dr, Po, H);
  EXPECT_EQ(P.Orientation(), poLandscape);
  // The context must follow as well as the setting: a landscape sheet is wider than it is high.
  EXPECT_GT(P.Handle()->PhysicalWidth, P.Handle()->PhysicalHeight);
  P.SetPrinter(D, Dr, Po, nullptr);
  EXPECT_EQ(P.Orientation(), poPortrait);
  // H still holds the old value but no longer names a block, so its size is 0 and locking it gives
  // null. A caller must fetch the handle again after passing null.
  EXPECT_EQ(GlobalSize(H), 0u) << "old block still alive";
  EXPECT_EQ(GlobalLock(H), nullptr);

  // A foreign handle is taken over and made a sound block of the printer.
  HGLOBAL Foreign = GlobalAlloc(GHND, 50);
  P.SetPrinter(QStringLiteral("PostcardJP"), {}, {}, Foreign);
  HGLOBAL Now = nullptr;
  P.GetPrinter(D, Dr, Po, Now);
  // The handle keeps its value although its block was enlarged, so the caller's copy still refers
  // to it. The printer object now owns it, and the test does not free it.
  EXPECT_EQ(Now, Foreign);
  EXPECT_TRUE(DevModeIsValid(D, GlobalLock(Now), GlobalSize(Now)));
  GlobalUnlock(Now);
  // 100 mm / 25.4 * 300 = 1181.1 dots, so the completed block carries the driver's default paper
  // and resolution.
  EXPECT_EQ(P.Handle()->PhysicalWidth, 1181) << "postcard at 300 dpi";
}

}  // namespace
