// The pieces of PDF syntax that every object and content stream is made of:
// numbers that every reader parses (no exponent, no "-0", bounded), codes
// and text strings in hexadecimal.

#include "graphics/src/PdfSyntax.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vz::pdf {
namespace {

TEST(PdfSyntax, NumbersAreFixedPointWithinTheirPlaces) {
  struct TCase {
    double Value;
    int Decimals;
    const char* Written;
  };
  const TCase Cases[] = {
      {0, 2, "0"},
      {2.5, 2, "2.5"},  // trailing zeros dropped
      {3.14159, 2, "3.14"},
      {-0.004, 2, "0"},  // rounds to zero: never "-0"
      {-0.006, 2, "-0.01"},
      {1.5, 0, "2"},  // halves away from zero
      {-1.5, 0, "-2"},
      {0.123456789, 12, "0.1234568"},  // at most seven places
      {7.25, -3, "7"},
      {1e12, 2, "1000000000"},  // no exponent: clamped
      {-1e12, 2, "-1000000000"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "0"},
      {std::numeric_limits<double>::infinity(), 2, "0"},
  };
  for (const TCase& C : Cases) {
    QByteArray Number, Operand;
    AppendNumber(Number, C.Value, C.Decimals);
    Num(Operand, C.Value, C.Decimals);
    EXPECT_EQ(Number, C.Written) << C.Value << " at " << C.Decimals;
    EXPECT_EQ(Operand, QByteArray(C.Written) + ' ') << C.Value << " at " << C.Decimals;
  }
}

TEST(PdfSyntax, OperatorsReferencesCodesAndTextStrings) {
  QByteArray Content;
  PointOp(Content, QPointF(1.25, -2.5), "m\n");
  Matrix(Content, QTransform(0.5, 0, 0, -0.5, 10.1254, 3), 4);
  EXPECT_EQ(Content, "1.25 -2.5 m\n0.5 0 0 -0.5 10.125 3 ");
  EXPECT_EQ(Ref(12), "12 0 R");
  EXPECT_EQ(ResourceName("Im", 3), "/Im3");
  QByteArray Codes;
  AppendCode(Codes, 0x41, 4);
  AppendCode(Codes, 0x1F, 2);
  EXPECT_EQ(Codes, "<0041><1F>");
  EXPECT_EQ(Hex(0xABCDE, 4), "BCDE");  // the low digits
  EXPECT_EQ(Utf16Hex(QString::fromUtf8("a漢😀")), "00616F22D83DDE00");
  EXPECT_EQ(TextString(QString()), "<FEFF>");
}

}  // namespace
}  // namespace vz::pdf
