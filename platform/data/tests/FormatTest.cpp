// The number and date formatting that reports and display texts use.

#include "Backends.h"
#include "core/Exceptions.h"
#include "data/Format.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vz;

namespace {

// Fresh default settings instead of the process-wide ones, so results don't depend on what another
// test or the locale has set.
TFormatSettings Plain() { return TFormatSettings(); }

// Layout 0 puts the sign directly before the amount, and negative layout 0 uses parentheses
// without a minus: -1234.5 gives ($1,234.50).
TFormatSettings UnitedStates() {
  TFormatSettings s;
  s.CurrencyString = QStringLiteral("$");
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 0;
  s.CurrencyDecimals = 2;
  return s;
}

TEST(FormatFloat, PatternLanguage) {
  struct Case {
    const char* Format;
    double Value;
    const char* Expected;
  };
  // Halves round away from zero on the decimal digits: 0.15 gives 0.2 although its binary value
  // lies just below the half. A value that rounds to zero loses its minus and takes the third
  // section if there is one, so 0.01 under "0.0;-0.0;'zero'" gives zero. An empty second section
  // falls back to the first with a minus, so -3 stays -3. Literals may stand between digits:
  // 1234567 under "000-0000" gives 123-4567.
  const Case cases[] = {
      {"CN 0000", 1221, "CN 1221"},
      {"CN 0000", 42, "CN 0042"},
      {"CN 0000", 12345, "CN 12345"},
      {"0", 1234.5, "1235"},
      {"0", -0.4, "0"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,0", 1234567, "1,234,567"},
      {"#,##0", -1234, "-1,234"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", 0.5, "0.50"},
      {"#.##", 5, "5"},
      {"#.##", 0.125, ".13"},
      {"0.00", 0.125, "0.13"},
      {"0.0", 0.15, "0.2"},
      {"0.0#", 2.5, "2.5"},
      {"0000", 0, "0000"},
      {"#", 0, ""},
      {".00", 12.5, "12.50"},
      {"000-0000", 1234567, "123-4567"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.0E-0", 1200, "1.2E3"},
      {"0.###E+0", 1500, "1.5E+3"},
      {"'#'0", 5, "#5"},
      {"\"No.\"0", 5, "No.5"},
      {"0 'yen;'", 5, "5 yen;"},
      {"0;(0)", -5, "(5)"},
      {"0;(0);'zero'", 0, "zero"},
      {"0;;'zero'", -3, "-3"},
      {"0.0;-0.0;'zero'", 0.01, "zero"},
      {"#,##0;-#,##0;0", 0, "0"},
      {"", 1234.5, "1234.5"},
      {"", 0.1, "0.1"},
  };
  const TFormatSettings s = Plain();
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Format), c.Value, s), QString::fromUtf8(c.Expected))
        << c.Format << " with " << c.Value;
  TFormatSettings european = Plain();
  // The pattern keeps its own '.' and ',' whatever the settings are. Only the output changes, so
  // "#,##0.00" gives 1.234,50 here.
  european.DecimalSeparator = QLatin1Char(',');
  european.ThousandSeparator = QLatin1Char('.');
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, european), QStringLiteral("1.234,50"));
  // Infinity has no digits to place, so the pattern is ignored.
  EXPECT_EQ(FormatFloat(QStringLiteral("0"), std::numeric_limits<double>::infinity(), s),
            QStringLiteral("INF"));
}

TEST(FloatToStrF, GeneralAndFixedFormats) {
  const TFormatSettings s = Plain();
  struct Case {
    double Value;
    TFloatFormat Format;
    // Precision limits the significant digits. Digits counts decimals for ffFixed and ffNumber,
    // but for ffExponent it is the width of the exponent, as in E+03.
    int Precision, Digits;
    const char* Expected;
  };
  // The general format changes to an exponent when the integer part needs more digits than
  // Precision, as 123456 with 4 gives 1.235E5, or when the value is very small: 0.00001 is still
  // written out, 1.5e-6 isn't. Fixed output drops the minus of a value that rounds to zero.
  const Case cases[] = {
      {1221, ffGeneral, 15, 0, "1221"},        {0.1, ffGeneral, 15, 0, "0.1"},
      {1e20, ffGeneral, 15, 0, "1E20"},        {1.5e-6, ffGeneral, 15, 0, "1.5E-6"},
      {0.00001, ffGeneral, 15, 0, "0.00001"},  {-2.5, ffGeneral, 15, 0, "-2.5"},
      {1.0 / 3, ffGeneral, 4, 0, "0.3333"},    {123456, ffGeneral, 4, 0, "1.235E5"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"}, {1234.567, ffFixed, 15, 2, "1234.57"},
      {-0.001, ffFixed, 15, 2, "0.00"},        {1234567.5, ffNumber, 15, 1, "1,234,567.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, s),
              QString::fromLatin1(c.Expected))
        << c.Value;
}

TEST(CurrToStrF, CurrencyAndGeneralFormats) {
  const TFormatSettings jp = TFormatSettings::Japanese();
  const TFormatSettings us = UnitedStates();
  struct Case {
    double Value;
    TFloatFormat Format;
    int Digits;
    // A pointer, so that one table can mix both settings; they must outlive the loop.
    const TFormatSettings* S;
    const char* Expected;
  };
  // The general format ignores Digits and the currency layout and shows the stored decimals, down
  // to -0.0001. With no decimals -0.4 rounds to zero and gives ¥0 without a sign.
  const Case cases[] = {
      {1234.5, ffCurrency, 0, &jp, "¥1,235"},
      {-1234.5, ffCurrency, 0, &jp, "-¥1,235"},
      {0, ffCurrency, 0, &jp, "¥0"},
      {-0.4, ffCurrency, 0, &jp, "¥0"},
      {1234567, ffCurrency, 0, &jp, "¥1,234,567"},
      {1234.5, ffGeneral, 0, &jp, "1234.5"},
      {1234, ffGeneral, 0, &jp, "1234"},
      {-0.0001, ffGeneral, 0, &jp, "-0.0001"},
      {1234.5, ffCurrency, 2, &us, "$1,234.50"},
      {-1234.5, ffCurrency, 2, &us, "($1,234.50)"},
      {1234.5, ffFixed, 2, &us, "1234.50"},
      {1234.5, ffNumber, 2, &us, "1,234.50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CurrToStrF(Currency::FromDouble(c.Value), c.Format, c.Digits, *c.S),
              QString::fromUtf8(c.Expected))
        << c.Value;

  // Negative layouts and positions of the currency string.
  TFormatSettings s = us;
  // The position in the list is the value of NegCurrFormat, from 0 to 15, so the order must not
  // change. Entry 5, for example, is -1.00$ and entry 8 is -1.00 $.
  const char* negative[] = {"($1.00)", "-$1.00",  "$-1.00",   "$1.00-",  "(1.00$)", "-1.00$",
                            "1.00-$",  "1.00$-",  "-1.00 $",  "-$ 1.00", "1.00 $-", "$ 1.00-",
                            "$ -1.00", "1.00- $", "($ 1.00)", "(1.00 $)"};
  for (int i = 0; i < 16; ++i) {
    s.NegCurrFormat = i;
    EXPECT_EQ(CurrToStrF(Currency::FromDouble(-1), ffCurrency, 2, s),
              QString::fromLatin1(negative[i]))
        << i;
  }
  // Indexed by CurrencyFormat in the same way: 0 and 1 put the sign before or after the amount, 2
  // and 3 do so with a space.
  const char* positive[] = {"$1.00", "1.00$", "$ 1.00", "1.00 $"};
  for (int i = 0; i < 4; ++i) {
    s.CurrencyFormat = i;
    EXPECT_EQ(CurrToStrF(Currency::FromDouble(1), ffCurrency, 2, s),
              QString::fromLatin1(positive[i]))
        << i;
  }
}

TEST(CurrToStrF, SettingsFollowTheLocale) {
  const TFormatSettings jp = TFormatSettings::Create(QLocale(QLocale::Japanese, QLocale::Japan));
  EXPECT_EQ(jp.CurrencyDecimals, 0);
  EXPECT_EQ(jp.CurrencyString, QStringLiteral("¥"));
  const TFormatSettings us =
      TFormatSettings::Create(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.CurrencyDecimals, 2);
  EXPECT_EQ(us.CurrencyString, QStringLiteral("$"));
  EXPECT_EQ(us.CurrencyFormat, 0);
  const TFormatSettings de = TFormatSettings::Create(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(CurrToStrF(Currency::FromDouble(1234.5), ffCurrency, de.CurrencyDecimals, de),
            QStringLiteral("1.234,50 €"));

  // The call below passes no settings and so reads the process-wide ones, which the guard replaces
  // for this scope. With no decimals 98765.4 becomes ¥98,765.
  vz::test::FormatSettingsGuard guard(jp);
  EXPECT_EQ(
      CurrToStrF(Currency::FromDouble(98765.4), ffCurrency, FormatSettings().CurrencyDecimals),
      QStringLiteral("¥98,765"));
}

TEST(Currency, RoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
  // Raw counts ten-thousandths. 0.03125 and 0.09375 are exact in binary, so 312.5 and 937.5 are
  // true halves and the choice of the even neighbour really is tested.
  EXPECT_EQ(Currency::FromDouble(0.03125).Raw(), 312);  // 312.5 → even
  EXPECT_EQ(Currency::FromDouble(0.09375).Raw(), 938);  // 937.5 → even
  EXPECT_EQ(Currency::FromDouble(-0.03125).Raw(), -312);
  EXPECT_EQ(Currency::FromDouble(12.34567).Raw(), 123457);
  EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
  EXPECT_THROW(Currency::FromDouble(std::nan("")), EConvertError);
  // The lowest raw value has no positive counterpart in int64_t, so formatting can't simply negate
  // it and print the digits.
  EXPECT_EQ(
      CurrToStrF(Currency::FromRaw(std::numeric_limits<int64_t>::min()), ffGeneral, 0, Plain()),
      QStringLiteral("-922337203685477.5808"));
}

TEST(Format, TextSpecifiersAndErrors) {
  const TFormatSettings s = Plain();
  struct Case {
    const char* Fmt;
    QVariantList Args;
    const char* Expected;
  };
  // An explicit index also moves the position for what follows: after "%0:s" the plain "%s" takes
  // argument 1, hence "b a b". A star takes the width from the arguments first, so {4, -7} prints
  // -7 four characters wide. A precision on %d pads with zeros, on %s it cuts the text.
  const Case cases[] = {
      {"%s計", {QStringLiteral("東京")}, "東京計"},
      {"%s", {QString()}, ""},
      {"%5s|%-5s|", {QStringLiteral("ab"), QStringLiteral("cd")}, "   ab|cd   |"},
      {"%.2s", {QStringLiteral("abcdef")}, "ab"},
      {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
      {"%d%%", {5}, "5%"},
      {"%3d|%.3d|%-3d|", {7, 7, 7}, "  7|007|7  |"},
      {"%*d", {4, -7}, "  -7"},
      {"%x", {255}, "FF"},
      {"%.2f", {3.14159}, "3.14"},
      {"%n", {1234567.0}, "1,234,567.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(QString::fromUtf8(c.Fmt), c.Args, s), QString::fromUtf8(c.Expected)) << c.Fmt;

  // Arguments aren't converted to fit the specifier: an integer is refused by %s and by %f. Too
  // few arguments, a lone percent at the end, an unknown letter and a negative value for %u raise
  // as well.
  const std::pair<const char*, QVariantList> bad[] = {
      {"%s", {1}},
      {"%s %s", {QStringLiteral("a")}},
      {"%d", {QStringLiteral("a")}},
      {"%f", {1}},
      {"abc%", {}},
      {"%z", {1}},
      {"%u", {-1}},
  };
  for (const auto& [fmt, args] : bad)
    EXPECT_THROW(Format(QString::fromUtf8(fmt), args, s), EConvertError) << fmt;
}

TEST(FormatDateTime, Patterns) {
  const TFormatSettings jp = TFormatSettings::Japanese();
  const QDateTime t(QDate(2024, 3, 5), QTime(13, 7, 9, 45));
  struct Case {
    const char* Fmt;
    const char* Expected;
  };
  // "mm" means minutes straight after an hour and months elsewhere, so "h:mm" gives 13:07 while
  // "yyyy/mm/dd" gives 03. An am/pm mark turns the hour before it into 12-hour form: 13 becomes
  // 01. The form AMPM takes its text from the settings, while day and month names stay English
  // here.
  const Case cases[] = {
      {"yyyy/mm/dd hh:nn:ss", "2024/03/05 13:07:09"},
      {"h:mm", "13:07"},
      {"m/d/yy", "3/5/24"},
      {"yyyy'年'm'月'd'日'", "2024年3月5日"},
      {"hh:nn am/pm", "01:07 pm"},
      {"h AMPM", "1 午後"},
      {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
      {"ss.zzz", "09.045"},
      {"c", "2024/03/05 13:07:09"},
      {"ddddd", "2024/03/05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Fmt), t, jp), QString::fromUtf8(c.Expected))
        << c.Fmt;
  // An empty pattern gives the date and leaves the time out at midnight.
  EXPECT_EQ(FormatDateTime(QString(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)), jp),
            QStringLiteral("2024/03/05"));
}

TEST(StrToFloat, AcceptsNumbersAndNamesTheRest) {
  EXPECT_EQ(StrToFloat(QStringLiteral(" 12.5 "), Plain()), 12.5);
  EXPECT_EQ(StrToFloat(QStringLiteral("-1e3"), Plain()), -1000.0);
  // With these settings the comma isn't a decimal separator, so "1,5" is refused rather than read
  // as 1 or 15. Trailing text is refused too.
  for (const char* text : {"abc", "", "1,5", "12.5x"}) {
    try {
      StrToFloat(QString::fromLatin1(text), Plain());
      // A non-fatal failure, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted " << text;
    } catch (const EConvertError& e) {
      // The message must quote the input unchanged; for the empty text that means two quotes side
      // by side.
      EXPECT_TRUE(
          e.Message().contains(QLatin1Char('\'') + QString::fromLatin1(text) + QLatin1Char('\'')))
          << e.what();
    }
  }
}

}  // namespace
