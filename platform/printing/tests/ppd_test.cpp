// PPD reading from untrusted text: the cost grows linearly with the text,
// bin numbers stay valid however many slots a file lists.

#include "printing/src/Driver.h"

#include <QByteArray>
#include <QFile>
#include <set>
#include <gtest/gtest.h>

using namespace vz;

namespace {

// A PPD with N choices of one option, N input slots, and a quoted value of N
// lines: the shapes whose cost once grew with the square of their size.
QByteArray Generated(int N) {
  QByteArray P = "*PPD-Adobe: \"4.3\"\n*LanguageEncoding: ISOLatin1\n";
  P += "*OpenUI *MediaType/Media Type: PickOne\n*DefaultMediaType: T0\n";
  for (int I = 0; I < N; ++I) P += "*MediaType T" + QByteArray::number(I) + "/Type: \"\"\n";
  P += "*CloseUI: *MediaType\n";
  P += "*OpenUI *InputSlot/Paper Source: PickOne\n*DefaultInputSlot: S0\n";
  for (int I = 0; I < N; ++I) P += "*InputSlot S" + QByteArray::number(I) + "/Slot: \"\"\n";
  P += "*CloseUI: *InputSlot\n";
  P += "*JCLBegin: \"";
  for (int I = 0; I < N; ++I) P += "line " + QByteArray::number(I) + "\n";
  P += "\"\n";
  return P;
}

}  // namespace

TEST(PpdReading, CostGrowsLinearly) {
  // Counted steps, not seconds: doubling the text at most doubles the work
  // (with a little slack for the fixed part).
  uint64_t Small = 0, Large = 0;
  const auto A = drv::ParsePpd(Generated(4000), &Small);
  const auto B = drv::ParsePpd(Generated(8000), &Large);
  ASSERT_GT(Small, 0u);
  EXPECT_LE(double(Large) / double(Small), 2.05);
  ASSERT_EQ(A->Extra.size(), 1u);
  EXPECT_EQ(A->Extra[0].Choices.size(), 4000u);
  EXPECT_EQ(B->Bins.size(), 8000u);
  // A repeated choice is dropped, the first one kept.
  const auto R = drv::ParsePpd(
      "*OpenUI *MediaType: PickOne\n*MediaType A/First: \"\"\n"
      "*MediaType A/Again: \"\"\n*MediaType B: \"\"\n*CloseUI: *MediaType\n");
  ASSERT_EQ(R->Extra.size(), 1u);
  ASSERT_EQ(R->Extra[0].Choices.size(), 2u);
  EXPECT_EQ(R->Extra[0].Choices[0].Text.Base, QStringLiteral("First"));
}

TEST(PpdReading, BinNumbersStayPositiveSixteenBitValues) {
  // 40,000 slots: those beyond the last free number are left out instead of
  // wrapping to numbers of zero and below.
  const auto D = drv::ParsePpd(Generated(40000));
  ASSERT_FALSE(D->Bins.empty());
  EXPECT_LT(D->Bins.size(), 40000u);
  std::set<int> Seen;
  for (const drv::TBin& B : D->Bins) {
    EXPECT_GT(B.Number, 0) << B.Keyword.toStdString();
    EXPECT_TRUE(Seen.insert(B.Number).second) << B.Number;
  }
  EXPECT_EQ(D->DefaultBin, 0);
}

// The PPD that the scheduler generates for a driverless printer (from
// fixtures/office_jp.conf): standard numbers for its papers and trays, the
// double postcard offered fed short edge first included, and its resolutions
// from the print qualities, without a Resolution option.
TEST(PpdReading, AGeneratedPpdGivesStandardNumbersAndResolutions) {
  QFile F(QStringLiteral(VZ_SOURCE_DIR "/platform/printing/tests/fixtures/everywhere_jp.ppd"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const auto D = drv::ParsePpd(F.readAll());
  std::vector<std::pair<QString, int>> Papers, Bins;
  for (const drv::TPaper& P : D->Papers) Papers.emplace_back(P.Keyword, P.Number);
  for (const drv::TBin& B : D->Bins) Bins.emplace_back(B.Keyword, B.Number);
  using L = std::vector<std::pair<QString, int>>;
  EXPECT_EQ(Papers, (L{{"A3", DMPAPER_A3},
                       {"A4", DMPAPER_A4},
                       {"B4", DMPAPER_B4},
                       {"B5", DMPAPER_B5},
                       {"DoublePostcardRotated", DMPAPER_DBL_JAPANESE_POSTCARD},
                       {"Letter", DMPAPER_LETTER},
                       {"Postcard", DMPAPER_JAPANESE_POSTCARD}}));
  EXPECT_EQ(Bins, (L{{"Auto", DMBIN_AUTO},
                     {"Tray1", DMBIN_UPPER},
                     {"Tray2", DMBIN_LOWER},
                     {"ByPassTray", DMBIN_MANUAL}}));
  ASSERT_EQ(D->Resolutions.size(), 2u);
  EXPECT_EQ(D->Resolutions[0].Option, QStringLiteral("cupsPrintQuality"));
  EXPECT_EQ(D->Resolutions[0].Keyword, QStringLiteral("Draft"));
  EXPECT_EQ(D->Resolutions[0].X, 300);
  EXPECT_EQ(D->Resolutions[1].Keyword, QStringLiteral("Normal"));  // the default of 600 dpi
  EXPECT_EQ(D->Resolutions[1].X, 600);
  EXPECT_EQ(D->DefaultResolution, 1);
  for (const drv::TOption& O : D->Extra) EXPECT_NE(O.Keyword, QStringLiteral("cupsPrintQuality"));
  EXPECT_TRUE(D->Fields() & DM_PRINTQUALITY);
}
