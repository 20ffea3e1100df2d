#pragma once
// Number and date formatting as the reports and field display texts use it:
// FormatFloat with its pattern language, FloatToStrF, CurrToStrF with the
// fixed-point Currency type, Format with printf-like specifiers, and
// FormatDateTime. Locale-dependent characters come from TFormatSettings.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>

namespace vz {

// Separators, currency layout and date/time patterns used by the formatting
// functions. Create() derives them from a QLocale; a Japanese locale gets the
// customary Japanese settings (yen sign in front, no currency decimals).
struct TFormatSettings {
  QString CurrencyString;
  // Position of the currency string for positive amounts:
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  // Layout of negative amounts, 0..15:
  //  0 ($1)   1 -$1   2 $-1   3 $1-   4 (1$)   5 -1$   6 1-$   7 1$-
  //  8 -1 $   9 -$ 1 10 1 $- 11 $ 1- 12 $ -1 13 1- $ 14 ($ 1) 15 (1 $)
  int NegCurrFormat = 0;
  QChar ThousandSeparator = QLatin1Char(',');
  QChar DecimalSeparator = QLatin1Char('.');
  int CurrencyDecimals = 2;
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");  // FormatDateTime pattern
  QString LongDateFormat = QStringLiteral("yyyy/mm/dd");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");

  static TFormatSettings Create(const QLocale& Locale);
  static TFormatSettings Japanese();
};

// The process-wide settings, taken from QLocale::system() at first use. The
// reference may be changed by the application (everything runs on the UI thread).
TFormatSettings& FormatSettings();

// Fixed-point amount with four decimals, stored as a 64-bit count of 1/10000.
class Currency {
public:
  static constexpr int64_t Scale = 10000;
  constexpr Currency() = default;
  // Rounds Value × 10000 to the nearest integer, halves to the even neighbour.
  // NaN, infinities and amounts beyond the 64-bit range raise EConvertError.
  static Currency FromDouble(double Value);
  static constexpr Currency FromRaw(int64_t Raw) {
    Currency c;
    c.FRaw = Raw;
    return c;
  }
  double ToDouble() const { return double(FRaw) / double(Scale); }
  int64_t Raw() const { return FRaw; }
  friend bool operator==(Currency a, Currency b) { return a.FRaw == b.FRaw; }

private:
  int64_t FRaw = 0;
};

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Formats Value by the pattern language:
//   0   digit, or 0 when the value has none there
//   #   digit, or nothing
//   .   decimal separator (the first one; further ones are ignored)
//   ,   thousands separators between groups of three integer digits
//   E+ E- e+ e-  scientific notation; the 0s after it give the minimum exponent digits
//   'x' "x"  literal text; any other character is copied as it is
//   ;   separates sections: positive;negative;zero (an empty section uses the first)
// A negative value formatted by the first section gets a leading minus; the
// negative section supplies its own signs. An empty pattern gives the general
// format. Rounding is half away from zero on the 15-digit decimal value.
QString FormatFloat(const QString& Format, double Value);
QString FormatFloat(const QString& Format, double Value, const TFormatSettings& Settings);

// General: shortest text with up to Precision significant digits; scientific
// when the value is below 0.00001 or has more than Precision integer digits
// ("1E20", "1.5E-6").
// Exponent: d.dddE+ddd with Precision digits and at least Digits exponent digits.
// Fixed/Number: Digits decimals (Number adds thousands separators).
// Currency: Digits decimals with thousands separators, the currency string and
// the settings' positive and negative layouts.
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings);
// The general format with 15 digits.
QString FloatToStr(double Value);

// Currency text. ffGeneral gives the shortest exact text (Digits ignored);
// the others as FloatToStrF with the exact four-decimal value.
QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits);
QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits,
                   const TFormatSettings& Settings);

// printf-like formatting: "%" [index ":"] ["-"] [width] ["." precision] type,
// type one of d u x (integers), e f g n m (numbers), s (text), and "%%".
// Width and precision may be "*" (taken from the arguments). A specifier that
// does not match its argument, or too few arguments, raise EConvertError.
QString Format(const QString& Fmt, const QVariantList& Args);
QString Format(const QString& Fmt, const QVariantList& Args, const TFormatSettings& Settings);

// Date/time patterns: y yy yyyy, m mm mmm mmmm (minutes right after h),
// d dd ddd dddd, h hh, n nn, s ss, z zzz, am/pm a/p ampm, c (short date and,
// when not midnight, long time), / and : (the settings' separators),
// quoted literals. An empty pattern means "c".
QString FormatDateTime(const QString& Format, const QDateTime& Value);
QString FormatDateTime(const QString& Format, const QDateTime& Value,
                       const TFormatSettings& Settings);

// Text to number in the framework's manner (the settings' decimal separator,
// optional exponent, surrounding blanks allowed); EConvertError names the text.
double StrToFloat(const QString& Text);
double StrToFloat(const QString& Text, const TFormatSettings& Settings);

}  // namespace vz
