// Barcodes: the customer barcode's address numbers and check characters
// against the worked examples of the postal service's barcode manual (page
// numbers of its web edition in the case names), its bars against the
// encoder's own and against the manual's sizes, and the errors of the
// other symbologies.
#include "barcode/Barcode.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace vz {
namespace {

// Two tables of cases drive the parameterized tests for address numbers and for the other
// symbologies, and separate tests follow the customer barcode through its stages. An address
// becomes a number, then twenty values and a check character, then bars. To judge the bars, the
// tests also call libzint directly and reduce both its rectangles and ours to groups of three bar
// kinds, one group per character, so that position and scale drop out of the comparison.
struct AddressCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* Name;
  const char* Address;  // the part after the town name unless said otherwise
  const char* Number;
};

// The second case shows most steps: ・ and & vanish, which joins A and b into the run AB, and that
// run becomes a hyphen like the text around it. This leaves -3-20-5-B604-, where the hyphen before
// B goes and the ends are trimmed, giving 3-20-5B604.
const AddressCase AddressCases[] = {
    {"ManualP17_ChomeBanGou", "1丁目3番2号 郵便プラザ503室", "1-3-2-503"},
    {"ManualP19_SignsLettersAndRuns", "東3丁目-20-5 郵便・A&bコーポB604号", "3-20-5B604"},
    {"ManualP20_FloorAfterDigits", "6丁目7-14 ABCビル2F", "6-7-14-2"},
    {"ManualP20_LongNumber", "29丁目1524-23 第2郵便ハウス501", "29-1524-23-2-501"},
    {"ManualP20_LettersInTheNumber", "3丁目80-25 J1ビル2-B", "3-80-25J1-2B"},
    {"KanjiNumeralsBeforeTheirWords", "三丁目十一番地二号", "3-11-2"},
    {"KanjiNumeralAfterTheLastWordIsNotANumber", "十一番地の二", "11"},
    {"KanjiNumeralsDigitByDigit", "二〇五号", "205"},
    {"KanjiNumeralsOfOtherWordsStay", "南四条西29丁目1524", "29-1524"},
    {"FullWidthDigitsAndDashes", "１丁目２－３　メゾン１０１", "1-2-3-101"},
    {"WholeAddressFromTheDigits", "東京都千代田区霞が関1丁目3番2号", "1-3-2"},
    {"FloorBeforeMoreNumbers", "5-6 7F 701号室", "5-6-7-701"},
    {"WariAndSen", "第二地割十五線8", "2-15-8"},
    {"NothingToTake", "無番地", ""},
};

class AddressNumber : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressNumber, FollowsTheExtractionRules) {
  const AddressCase& C = GetParam();
  EXPECT_EQ(CustomerAddressNumber(QString::fromUtf8(C.Address)), QString::fromUtf8(C.Number));
}

INSTANTIATE_TEST_SUITE_P(Manual, AddressNumber, ::testing::ValuesIn(AddressCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The 20 values as a text: digits, '-', and "CCn" for the control codes.
QString CodesText(const std::vector<int>& Codes) {
  // A control code is numbered from CC1 = 11, so the filler 14 prints as (CC4).
  QString S;
  for (int V : Codes) {
    if (V <= 9) S += QChar(u'0' + V);
    else if (V == kCustomerHyphen) S += u'-';
    else S += QStringLiteral("(CC%1)").arg(V - kCustomerCC1 + 1);
  }
  return S;
}

TEST(CustomerBarcode, ManualP17_KasumigasekiHasCheckCharacter9) {
  const TCustomerBarcode C = MakeCustomerBarcode(QStringLiteral("100-0013"),
                                                 QStringLiteral("1丁目3番2号 郵便プラザ503室"));
  ASSERT_TRUE(C.HasBarcode);
  EXPECT_EQ(C.PostalCode, QStringLiteral("1000013"));
  // The postal code runs into the address number with no separator. 1-3-2-503 takes 9 of the 13
  // positions, so four fillers follow.
  EXPECT_EQ(CodesText(C.Codes), QStringLiteral("10000131-3-2-503(CC4)(CC4)(CC4)(CC4)"));
  // The postal digits add up to 5, the address number to 44 with each hyphen counting 10, and the
  // four fillers to 56. 105 mod 19 is 10, and 19 - 10 gives 9.
  EXPECT_EQ(C.Check, 9);
}

TEST(CustomerBarcode, ManualP20_CutAtTwentyKeepingALettersControlCode) {
  const TCustomerBarcode Long = MakeCustomerBarcode(
      QStringLiteral("064-0804"), QStringLiteral("29丁目1524-23 第2郵便ハウス501"));
  // The hyphen at the end stays because end hyphens are trimmed before the cut to 13 positions,
  // not after it; only 501 is lost.
  EXPECT_EQ(CodesText(Long.Codes), QStringLiteral("064080429-1524-23-2-"));
  const TCustomerBarcode Letter =
      MakeCustomerBarcode(QStringLiteral("910-0067"), QStringLiteral("3丁目80-25 J1ビル2-B"));
  // J is the tenth letter, index 9, and so becomes CC1 and 9. B would be CC1 and 1, but its
  // control code lands in the 13th position and the digit falls away.
  EXPECT_EQ(CodesText(Letter.Codes), QStringLiteral("91000673-80-25(CC1)91-2(CC1)"));
  for (const auto* C : {&Long, &Letter}) {
    int Sum = C->Check;
    for (int V : C->Codes) Sum += V;
    EXPECT_EQ(Sum % 19, 0);
  }
}

TEST(CustomerBarcode, RepresentativeCodesGetNoneAndBadCodesAreRefused) {
  // An ending of 00 is an ordinary result with a reason, not an exception, even though this
  // address has a usable number.
  const TCustomerBarcode R = MakeCustomerBarcode(QStringLiteral("060-0000"), QStringLiteral("1-2"));
  EXPECT_FALSE(R.HasBarcode);
  EXPECT_TRUE(R.Reason.contains(QStringLiteral("060-0000")));
  // A result without a barcode gives empty shapes, so a caller can draw it without testing
  // HasBarcode first.
  EXPECT_TRUE(CustomerBarcodeShapes(R, 10).Bars.empty());
  EXPECT_TRUE(
      MakeCustomerBarcode(QStringLiteral("１００－００１３"), QStringLiteral("１－３")).HasBarcode);
  // A line feed after the digits is not a postal code either.
  for (const char* Bad : {"100-001", "100-00133", "1OO-0013", "", "1000013\n", "100-0013\n"}) {
    // Hyphens and spaces are removed before the seven-digit match, but a line feed is not. The
    // third value holds the letter O in place of zeros.
    try {
      MakeCustomerBarcode(QString::fromUtf8(Bad), QStringLiteral("1-3"));
      ADD_FAILURE() << Bad;
    } catch (const EBarcodeError& E) {
      EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QString::fromUtf8(Bad)));
    }
  }
  try {
    // The postal code is valid here, so the error comes from the address: all its characters turn
    // into hyphens, and trimming these leaves nothing.
    MakeCustomerBarcode(QStringLiteral("100-0013"), QStringLiteral("霞が関無番地"));
    ADD_FAILURE() << "an address without a number";
  } catch (const EBarcodeError& E) {
    EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QStringLiteral("霞が関無番地")));
  }
}

// The bar states of the encoder for the same data: 1 long, 2 ascending,
// 3 descending, 4 timing; start and stop codes left out.
std::vector<std::array<int, 3>> EncoderCharacters(const QString& Data) {
  struct D {
    void operator()(zint_symbol* S) const { ZBarcode_Delete(S); }
  };
  // Owns the symbol and with it the rectangle list, so the pointers gathered below are valid only
  // until this function returns.
  std::unique_ptr<zint_symbol, D> S(ZBarcode_Create());
  S->symbology = BARCODE_JAPANPOST;
  // Latin-1 loses nothing, since EncoderData yields only digits, hyphens and the letters A-Z.
  const QByteArray B = Data.toLatin1();
  // Results below ZINT_ERROR are warnings, and the symbol is still drawn.
  EXPECT_LT(ZBarcode_Encode_and_Buffer_Vector(
                S.get(), reinterpret_cast<const unsigned char*>(B.constData()), int(B.size()), 0),
            ZINT_ERROR)
      << Data.toStdString() << " " << S->errtxt;
  std::vector<const zint_vector_rect*> Rects;
  for (const zint_vector_rect* R = S->vector->rectangles; R; R = R->next) Rects.push_back(R);
  // Cutting the bars into characters further down relies on this left-to-right order.
  std::sort(Rects.begin(), Rects.end(), [](auto* P, auto* Q) { return P->x < Q->x; });
  std::vector<int> States;
  for (const zint_vector_rect* R : Rects) {
    // y grows downwards, so a bar at y 0 touches the top edge. The margin of 0.01 absorbs rounding
    // in the encoder's coordinates.
    const bool Top = R->y <= 0.01, Bottom = R->y + R->height >= S->vector->height - 0.01;
    States.push_back(Top && Bottom ? 1 : Top ? 2 : Bottom ? 3 : 4);
  }
  std::vector<std::array<int, 3>> Chars;
  // Of 67 bars, two at each end are start and stop; the 63 between them make 21 characters.
  for (size_t I = 2; I + 3 <= States.size() - 2; I += 3)
    Chars.push_back({States[I], States[I + 1], States[I + 2]});
  return Chars;
}

TEST(CustomerBarcode, ValuesAndCheckCharactersAgreeWithTheEncodersBars) {
  // No case may be cut inside a letter: EncoderData then leaves the whole letter out while Codes
  // keeps its control code, and the two would differ.
  const std::pair<const char*, const char*> Cases[] = {
      {"100-0013", "1丁目3番2号 郵便プラザ503室"},
      {"064-0804", "29丁目1524-23 第2郵便ハウス501"},
      {"317-0055", "6丁目7-14 ABCビル2F"},
      {"263-0023", "3丁目30-8 郵便ビル403号"},
      {"153-0061", "目黒二丁目4番15号"},
      {"540-0012", "谷町1-2-3 K棟U4"},
      {"981-3205", "紫山4-3-1"},
      {"731-0103", "緑井3-24-1-Z"},
      {"123-4567", "99-9-999-9999"},
  };
  // One bar pattern per value, wherever it stands, check character included.
  std::map<int, std::array<int, 3>> PatternOf;
  // The reverse map catches two values that share one pattern, which PatternOf alone would let
  // pass.
  std::map<std::array<int, 3>, int> ValueOf;
  for (const auto& [Zip, Address] : Cases) {
    const TCustomerBarcode C =
        MakeCustomerBarcode(QString::fromUtf8(Zip), QString::fromUtf8(Address));
    ASSERT_TRUE(C.HasBarcode) << Zip;
    const auto Chars = EncoderCharacters(C.EncoderData());
    ASSERT_EQ(Chars.size(), 21u) << Zip;
    std::vector<int> Values = C.Codes;
    Values.push_back(C.Check);
    for (size_t I = 0; I < 21; ++I) {
      // emplace keeps an entry that is already there, so P points to the pattern first seen for
      // this value and later ones are compared with it.
      auto [P, NewValue] = PatternOf.emplace(Values[I], Chars[I]);
      EXPECT_EQ(P->second, Chars[I]) << Zip << " position " << I << " value " << Values[I];
      auto [V, NewPattern] = ValueOf.emplace(Chars[I], Values[I]);
      EXPECT_EQ(V->second, Values[I]) << Zip << " position " << I;
    }
  }
  EXPECT_GE(PatternOf.size(), 14u);  // digits, hyphen and control codes seen in both places
}

// Bar kinds of our own shapes, left to right, as EncoderCharacters gives them.
std::vector<std::array<int, 3>> ShapeCharacters(const TBarcodeShapes& S) {
  std::vector<int> K;
  const double Top = S.Bars[0].top(),
               Bottom = S.Bars[0].bottom();  // the start code's first bar is long
  for (const QRectF& B : S.Bars) {
    // Edges are measured against the first bar, not against fixed millimetres, so the kinds come
    // out the same at any point size.
    const bool T = std::abs(B.top() - Top) < 1e-9, Bo = std::abs(B.bottom() - Bottom) < 1e-9;
    K.push_back(T && Bo ? 1 : T ? 2 : Bo ? 3 : 4);
  }
  std::vector<std::array<int, 3>> Chars;
  for (size_t I = 2; I + 3 <= K.size() - 2; I += 3) Chars.push_back({K[I], K[I + 1], K[I + 2]});
  return Chars;
}

TEST(CustomerBarcode, OurBarsAreTheEncodersAndKeepALetterCutAtThe13thPosition) {
  const TCustomerBarcode Plain =
      MakeCustomerBarcode(QStringLiteral("100-0013"), QStringLiteral("1-3-2-503"));
  EXPECT_EQ(ShapeCharacters(CustomerBarcodeShapes(Plain, 10)),
            EncoderCharacters(Plain.EncoderData()));
  // The encoder takes whole letters only: where the cut falls inside one,
  // the 20th position holds the letter's control code, as the manual says.
  const TCustomerBarcode Cut =
      MakeCustomerBarcode(QStringLiteral("910-0067"), QStringLiteral("3丁目80-25 J1ビル2-B"));
  const auto Ours = ShapeCharacters(CustomerBarcodeShapes(Cut, 10));
  const auto Theirs = EncoderCharacters(Cut.EncoderData());  // ends with the filler instead
  ASSERT_EQ(Ours.size(), 21u);
  // The check character is left out as well as the 20th position, because it depends on that
  // position: with CC1 the sum is 105 and the check 9, with the filler CC4 it is 108 and the check
  // 6.
  for (size_t I = 0; I < 19; ++I) EXPECT_EQ(Ours[I], Theirs[I]) << I;
  const TCustomerBarcode Letter =
      MakeCustomerBarcode(QStringLiteral("000-0001"), QStringLiteral("A"));
  // Seven postal digits fill indexes 0 to 6, so index 7 is the control code of A.
  EXPECT_EQ(Ours[19], ShapeCharacters(CustomerBarcodeShapes(Letter, 10))[7]);  // CC1
  EXPECT_NE(Ours[19], Theirs[19]);
}

struct SizeCase {
  double Points;
};

class CustomerBars : public ::testing::TestWithParam<double> {};

TEST_P(CustomerBars, AreSizedFromThePointSizeWithTheQuietZone) {
  const double A = GetParam() / 10.0;
  const TCustomerBarcode C =
      MakeCustomerBarcode(QStringLiteral("100-0013"), QStringLiteral("1-3-2-503"));
  const TBarcodeShapes S = CustomerBarcodeShapes(C, GetParam());
  // Two start bars, 21 characters of three bars and two stop bars.
  ASSERT_EQ(S.Bars.size(), 67u);
  std::map<int, int> Heights;  // 0.01 mm → count
  for (size_t I = 0; I < S.Bars.size(); ++I) {
    const QRectF& B = S.Bars[I];
    EXPECT_NEAR(B.width(), 0.6 * A, 1e-9);
    EXPECT_NEAR(B.left(), 2.0 + I * 1.2 * A, 1e-9);
    EXPECT_GE(B.top(), 2.0 - 1e-9);
    EXPECT_LE(B.bottom(), 2.0 + 3.6 * A + 1e-9);
    // Heights are counted as whole hundredths of a millimetre so that rounding errors cannot split
    // one length into two keys. At 8 points the keys are 288, 192 and 96.
    ++Heights[int(std::lround(B.height() * 100))];
  }
  // Long, two semi-long kinds of the same length, timing.
  EXPECT_EQ(Heights.size(), 3u);
  EXPECT_TRUE(Heights.count(int(std::lround(360 * A))));
  EXPECT_TRUE(Heights.count(int(std::lround(240 * A))));
  EXPECT_TRUE(Heights.count(int(std::lround(120 * A))));
  // 67 bars span 66 pitches plus the width of the last bar, with 2 mm of quiet zone on each side:
  // 83.8 mm at 10 points.
  EXPECT_NEAR(S.Width, 4.0 + 66 * 1.2 * A + 0.6 * A, 1e-9);
  EXPECT_NEAR(S.Height, 4.0 + 3.6 * A, 1e-9);
}

// Both ends of the permitted range are included and must be accepted.
INSTANTIATE_TEST_SUITE_P(Points, CustomerBars, ::testing::Values(8.0, 10.0, 11.5));

TEST(CustomerBarcode, PointSizesOutsideTheManualsRangeAreRefused) {
  // Needs a real barcode, since one without HasBarcode returns before the point size is looked at.
  const TCustomerBarcode C =
      MakeCustomerBarcode(QStringLiteral("100-0013"), QStringLiteral("1-3-2"));
  EXPECT_THROW(CustomerBarcodeShapes(C, 7.5), EBarcodeError);
  EXPECT_THROW(CustomerBarcodeShapes(C, 12), EBarcodeError);
}

struct SymbolCase {
  const char* Name;
  TBarcodeSymbology Symbology;
  const char* Data;
  bool Valid;
};

// The digits 490123456789, weighted 1 and 3 in turn, add up to 126, so the check digit is 4 and
// the same number ending in 0 is refused.
const SymbolCase SymbolCases[] = {
    {"JanWithCheckDigit", bsJAN13, "4901234567894", true},
    {"JanCheckDigitAdded", bsJAN13, "490123456789", true},
    {"JanWrongCheckDigit", bsJAN13, "4901234567890", false},
    {"JanLetters", bsJAN13, "49012345678A", false},
    {"Jan8", bsJAN8, "4901234", true},
    {"Jan8WrongLength", bsJAN8, "490123", false},
    {"Code128Ascii", bsCode128, "INV-2026/0042", true},
    {"Code39", bsCode39, "ABC-123", true},
    {"Code39Kanji", bsCode39, "請求", false},
    {"Nw7", bsNW7, "A123456B", true},
    {"Nw7WithoutStartStop", bsNW7, "123456", false},
    {"ItfOddDigits", bsITF, "12345", true},
    {"ItfLetters", bsITF, "12A45", false},
    {"QrJapanese", bsQR, "請求書番号 2026-0042 株式会社サンプル", true},
    {"Empty", bsCode128, "", false},
};

class Symbols : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(Symbols, EncodeOrRefuseNamingTheValue) {
  const SymbolCase& C = GetParam();
  const QString Data = QString::fromUtf8(C.Data);
  if (C.Valid) {
    const TBarcodeShapes S = EncodeBarcode(C.Symbology, Data, true);
    EXPECT_FALSE(S.Bars.empty());
    EXPECT_GT(S.Width, 0);
    EXPECT_GT(S.Height, 0);
    for (const QRectF& B : S.Bars) {
      EXPECT_GE(B.left(), 0);
      // The right edge gets a small tolerance because it is a sum of scaled doubles.
      EXPECT_LE(B.right(), S.Width + 1e-6);
    }
  } else {
    try {
      EncodeBarcode(C.Symbology, Data, true);
      ADD_FAILURE() << "encoded";
    } catch (const EBarcodeError& E) {
      const QString M = QString::fromUtf8(E.what());
      EXPECT_TRUE(M.contains(SymbologyName(C.Symbology))) << M.toStdString();
      // The value must stand in quotes, which keeps the check meaningful for the empty case: the
      // message has to show a bare pair of quotes.
      EXPECT_TRUE(M.contains(u'"' + Data + u'"')) << M.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Symbols, ::testing::ValuesIn(SymbolCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Symbols, HumanReadableTextOnlyWhenAsked) {
  EXPECT_FALSE(EncodeBarcode(bsJAN13, QStringLiteral("4901234567894"), true).Texts.empty());
  EXPECT_TRUE(EncodeBarcode(bsJAN13, QStringLiteral("4901234567894"), false).Texts.empty());
}

}  // namespace
}  // namespace vz
