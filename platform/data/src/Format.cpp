// Number and date formatting.
#include "data/Format.h"

#include "core/Exceptions.h"
#include "Variants.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace vz {

namespace {

// A non-negative decimal number: 0.D1D2D3... × 10^Exponent. No leading or
// trailing zeros in Digits; empty Digits is zero.
struct Decimal {
  // For example 1234.5 is "12345" with Exponent 4, and 0.05 is "5" with Exponent -1. A positive
  // Exponent is therefore the number of integer digits.
  std::string Digits;
  int Exponent = 0;
  bool IsZero() const { return Digits.empty(); }
};

// Restores the form that Decimal promises. Dropping a leading zero lowers Exponent by one, while
// trailing zeros can go without a change: "0120" with Exponent 3 becomes "12" with Exponent 2,
// both being 12.
void Normalize(Decimal& d) {
  size_t first = d.Digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  if (first > 0) {
    d.Digits.erase(0, first);
    d.Exponent -= int(first);
  }
  size_t last = d.Digits.find_last_not_of('0');
  d.Digits.resize(last + 1);
}

// |Value| with Precision significant digits (1..17), rounded to nearest.
Decimal ToDecimal(double Value, int Precision) {
  // Lets snprintf do the binary to decimal conversion and takes its text apart. Value must be
  // finite, because the text of an infinity or NaN has no exponent to parse; the public functions
  // sort those out beforehand.
  Decimal d;
  Value = std::fabs(Value);
  if (Value == 0.0) return d;
  Precision = std::clamp(Precision, 1, 17);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", Precision - 1, Value);
  std::string s(buf);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp10 = std::stoi(s.substr(e + 1));
  // Copying just the digits skips the decimal point, whichever character the C locale uses for it.
  for (char c : mant)
    if (c >= '0' && c <= '9') d.Digits.push_back(c);
  // printf puts one digit before the point, Decimal none, hence the extra one: 1234.5 prints with
  // e+03 and gets Exponent 4.
  d.Exponent = exp10 + 1;
  Normalize(d);
  return d;
}

Decimal ToDecimal(Currency Value) {
  Decimal d;
  int64_t raw = Value.Raw();
  // The negation is done in unsigned arithmetic because the magnitude of the smallest int64_t,
  // 2^63, does not fit the signed type.
  uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  if (mag == 0) return d;
  d.Digits = std::to_string(mag);
  // The raw value counts 1/10000, so the last four digits are decimals: 12345 has five digits and
  // gets Exponent 1, which is 1.2345; 5 gets -3, which is 0.0005.
  d.Exponent = int(d.Digits.size()) - 4;
  Normalize(d);
  return d;
}

// Keeps Keep leading digits, rounding the rest half away from zero.
void RoundToDigits(Decimal& d, int Keep) {
  if (d.IsZero()) return;
  // A negative count means that the first digit lies at least one place below the rounding
  // position, so the value is less than a tenth of a unit there and rounds to zero.
  if (Keep < 0) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  // There are no digits to drop. This also ensures that the digit inspected next exists.
  if (Keep >= int(d.Digits.size())) return;
  // The first dropped digit decides alone, since the sign is kept outside Decimal. With Keep 0 it
  // can still round up: 0.6 to no decimals becomes 1.
  bool up = d.Digits[size_t(Keep)] >= '5';
  d.Digits.resize(size_t(Keep));
  if (up) {
    int i = Keep - 1;
    while (i >= 0 && d.Digits[size_t(i)] == '9') {
      d.Digits[size_t(i)] = '0';
      --i;
    }
    // The carry ran through all kept digits, so a new leading 1 is needed and the number grows by
    // one place: 9.99 to one decimal goes from "99" to "100" with Exponent 2, which is 10.
    if (i < 0) {
      d.Digits.insert(d.Digits.begin(), '1');
      d.Exponent += 1;
    } else {
      d.Digits[size_t(i)] += 1;
    }
  }
  Normalize(d);
}

// Exponent counts the integer digits, so adding the decimals gives the leading digits to keep:
// 1234.567 with two decimals keeps 4 + 2 = 6 and becomes 1234.57.
void RoundToDecimals(Decimal& d, int Decimals) { RoundToDigits(d, d.Exponent + Decimals); }

// Integer part as digits ("" when below one).
std::string IntDigits(const Decimal& d) {
  if (d.IsZero() || d.Exponent <= 0) return {};
  std::string s = d.Digits.substr(0, size_t(std::min<int>(d.Exponent, int(d.Digits.size()))));
  // Normalize has removed trailing zeros, so they are put back up to the decimal point: "12" with
  // Exponent 4 gives "1200".
  s.append(size_t(std::max(0, d.Exponent - int(d.Digits.size()))), '0');
  return s;
}

// Digit J (0-based) after the decimal point.
char FracDigit(const Decimal& d, int J) {
  // The index is negative for the zeros right after the point and runs past the end after the last
  // digit; both read as '0'. For 0.05 digit 0 has index -1 and digit 1 has index 0, the '5'.
  int idx = d.Exponent + J;
  if (idx < 0 || idx >= int(d.Digits.size())) return '0';
  return d.Digits[size_t(idx)];
}

QString WithThousands(const std::string& Int, QChar Sep) {
  QString out;
  int n = int(Int.size());
  for (int i = 0; i < n; ++i) {
    out += QLatin1Char(Int[size_t(i)]);
    // Counts the digits still to come, so groups are formed from the right: "1234567" gets its
    // separators after 1 and after 4.
    int pos = n - 1 - i;
    if (pos > 0 && pos % 3 == 0) out += Sep;
  }
  return out;
}

// Fixed text with Decimals decimals (already rounded), optional thousands.
QString FixedText(const Decimal& d, int Decimals, bool Thousands, const TFormatSettings& S) {
  // The integer part of a value below one is empty, and a single 0 is shown in its place.
  std::string ip = IntDigits(d);
  if (ip.empty()) ip.push_back('0');
  QString out =
      Thousands ? WithThousands(ip, S.ThousandSeparator) : QString::fromLatin1(ip.c_str());
  if (Decimals > 0) {
    out += S.DecimalSeparator;
    for (int j = 0; j < Decimals; ++j) out += QLatin1Char(FracDigit(d, j));
  }
  return out;
}

// Shortest text of d in plain positional notation.
QString PlainText(const Decimal& d, const TFormatSettings& S) {
  if (d.IsZero()) return QStringLiteral("0");
  // Digits not covered by the integer part are decimals: 0.05 has one digit and Exponent -1, which
  // gives 2. A whole number such as 1200 gives a negative count, raised to 0.
  int fracDigits = std::max(0, int(d.Digits.size()) - d.Exponent);
  return FixedText(d, fracDigits, false, S);
}

// A minus is written whenever needed, a plus just with AlwaysSign. MinDigits pads with zeros and
// does not cut: -5 with three digits gives "-005".
QString ExponentText(int Exp, bool AlwaysSign, int MinDigits) {
  QString out;
  if (Exp < 0) out += QLatin1Char('-');
  else if (AlwaysSign) out += QLatin1Char('+');
  QString digits = QString::number(std::abs(Exp));
  while (digits.size() < MinDigits) digits.prepend(QLatin1Char('0'));
  return out + digits;
}

// d.ddd with Precision significant digits (trailing zeros kept when Keep).
QString ScientificText(Decimal d, int Precision, bool KeepZeros, bool AlwaysSign, int ExpDigits,
                       const TFormatSettings& S) {
  // d is a copy, so rounding leaves the caller's number alone. It has to come before the exponent
  // is read, because a carry can raise it.
  RoundToDigits(d, Precision);
  // Decimal has its point before the first digit and this notation after it, hence the one less.
  // Zero has no first digit and is shown with exponent 0.
  int exp = d.IsZero() ? 0 : d.Exponent - 1;
  QString out;
  out += QLatin1Char(d.IsZero() ? '0' : d.Digits[0]);
  int fracCount = KeepZeros ? Precision - 1 : std::max(0, int(d.Digits.size()) - 1);
  if (fracCount > 0) {
    out += S.DecimalSeparator;
    for (int j = 1; j <= fracCount; ++j)
      out += QLatin1Char(j < int(d.Digits.size()) ? d.Digits[size_t(j)] : '0');
  }
  out += QLatin1Char('E');
  out += ExponentText(exp, AlwaysSign, ExpDigits);
  return out;
}

// Number must come without a sign, as the sign is part of the layout. A value outside the known
// layouts falls back to layout 0 for positive and layout 1 for negative amounts.
QString CurrencyLayout(const QString& Number, bool Negative, const TFormatSettings& S) {
  const QString& c = S.CurrencyString;
  const QString n = Number;
  if (!Negative) {
    switch (S.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + QLatin1Char(' ') + n;
      case 3: return n + QLatin1Char(' ') + c;
      default: return c + n;
    }
  }
  switch (S.NegCurrFormat) {
    case 0: return QLatin1Char('(') + c + n + QLatin1Char(')');
    case 1: return QLatin1Char('-') + c + n;
    case 2: return c + QLatin1Char('-') + n;
    case 3: return c + n + QLatin1Char('-');
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + n + c;
    case 6: return n + QLatin1Char('-') + c;
    case 7: return n + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + n + QLatin1Char(' ') + c;
    case 9: return QLatin1Char('-') + c + QLatin1Char(' ') + n;
    case 10: return n + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11: return c + QLatin1Char(' ') + n + QLatin1Char('-');
    case 12: return c + QLatin1Char(' ') + QLatin1Char('-') + n;
    case 13: return n + QLatin1Char('-') + QLatin1Char(' ') + c;
    case 14: return QStringLiteral("(") + c + QLatin1Char(' ') + n + QLatin1Char(')');
    case 15: return QLatin1Char('(') + n + QLatin1Char(' ') + c + QLatin1Char(')');
    default: return QLatin1Char('-') + c + n;
  }
}

// Exact is the magnitude and Negative its sign, kept apart so that rounding need not care about
// direction. FloatToStrF and CurrToStrF both end here with different precisions.
QString DecimalToStrF(const Decimal& Exact, bool Negative, TFloatFormat Format, int Precision,
                      int Digits, const TFormatSettings& S) {
  Decimal d = Exact;
  Digits = std::clamp(Digits, 0, 18);
  QString sign = Negative ? QStringLiteral("-") : QString();
  switch (Format) {
    case ffGeneral: {
      // Rounding comes before the choice of notation, since a carry can add an integer digit and
      // push the value over the limit.
      RoundToDigits(d, Precision);
      if (d.IsZero()) return QStringLiteral("0");
      // Exponent -4 belongs to 0.00001, which is still written out; 0.000001 has -5 and becomes
      // "1E-6". On the other side, more integer digits than Precision switch to the exponent form.
      if (d.Exponent > Precision || d.Exponent < -4)
        return (Negative ? sign : QString()) +
               ScientificText(d, Precision, false, false, Digits, S);
      return sign + PlainText(d, S);
    }
    case ffExponent:
      return sign + ScientificText(d, Precision, true, true, std::clamp(Digits, 0, 4), S);
    case ffFixed:
    case ffNumber: {
      // An integer part longer than Precision cannot be written without made-up digits, so it is
      // shown in the exponent form instead.
      if (d.Exponent > Precision && !d.IsZero())
        return sign + ScientificText(d, Precision, true, true, 3, S);
      RoundToDecimals(d, Digits);
      // A negative value that rounds to zero loses its minus: -0.001 with two decimals gives
      // "0.00". The currency branch below keeps the same rule.
      if (d.IsZero()) sign.clear();
      return sign + FixedText(d, Digits, Format == ffNumber, S);
    }
    case ffCurrency: {
      RoundToDecimals(d, Digits);
      bool neg = Negative && !d.IsZero();
      return CurrencyLayout(FixedText(d, Digits, true, S), neg, S);
    }
  }
  return QString();
}

QString SpecialText(double Value) {
  // NaN has to be tested first, because the comparison below is false for it and it would come out
  // as -INF.
  if (std::isnan(Value)) return QStringLiteral("NAN");
  return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// ---- FormatFloat -----------------------------------------------------------

QStringList SplitSections(const QString& F) {
  // Splits at semicolons outside quotes. The quote marks are kept, since Analyze and ApplySection
  // still have to tell literals from placeholders. The list has at least one entry, so FormatFloat
  // may take the first without a check.
  QStringList out;
  QString cur;
  QChar quote;
  for (QChar c : F) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      cur += c;
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      cur += c;
    } else if (c == QLatin1Char(';')) {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << cur;
  return out;
}

struct SectionInfo {
  int IntCount = 0;       // digit placeholders before the decimal point
  int FracCount = 0;      // after it
  int FirstIntZero = -1;  // index among integer placeholders of the first '0'
  int LastFracZero = -1;  // index among fraction placeholders of the last '0'
  bool Thousands = false;
  bool Scientific = false;
};

// An E counts as an exponent only with a sign right after it; otherwise it is an ordinary literal
// character.
bool IsExpAt(const QString& s, int i) {
  return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
         (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// First pass over a section: it counts placeholders, so that ApplySection can round and align the
// digits before it writes. "#,##0.0#" gives IntCount 4, FirstIntZero 3, FracCount 2, LastFracZero
// 0 and Thousands set.
SectionInfo Analyze(const QString& s) {
  SectionInfo info;
  bool point = false;
  for (int i = 0; i < s.size(); ++i) {
    QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = s.indexOf(c, i + 1);
      // Jumps to the closing quote so that a 0 or # inside a literal is not counted; an unclosed
      // quote runs to the end of the section.
      i = j < 0 ? int(s.size()) : j;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (!point) {
        if (c == QLatin1Char('0') && info.FirstIntZero < 0) info.FirstIntZero = info.IntCount;
        ++info.IntCount;
      } else {
        if (c == QLatin1Char('0')) info.LastFracZero = info.FracCount;
        ++info.FracCount;
      }
    } else if (c == QLatin1Char('.')) {
      point = true;
    } else if (c == QLatin1Char(',')) {
      info.Thousands = true;
    } else if (IsExpAt(s, i)) {
      info.Scientific = true;
      break;  // placeholders after the exponent are its digits
    }
  }
  return info;
}

// Whether the value shows as zero under the section.
bool RoundsToZero(double Value, const QString& Section) {
  SectionInfo info = Analyze(Section);
  // Scientific notation scales the value to its digits, so nothing but an exact zero shows as
  // zero.
  if (info.Scientific) return Value == 0.0;
  Decimal d = ToDecimal(Value, 15);
  RoundToDecimals(d, info.FracCount);
  return d.IsZero();
}

// Second pass: rounds the value to what the section can show, prepares the integer and fraction
// digits, then walks through the pattern and puts them in place. Value is used by its magnitude;
// the sign comes through Minus.
QString ApplySection(const QString& s, double Value, bool Minus, const TFormatSettings& S) {
  const SectionInfo info = Analyze(s);
  Decimal d = ToDecimal(Value, 15);
  std::string ip;  // integer digits to show
  std::string fp;  // fraction digits to show
  int exp = 0;
  if (info.Scientific) {
    int intCount = std::max(1, info.IntCount);
    RoundToDigits(d, std::min(15, intCount + info.FracCount));
    if (!d.IsZero()) {
      // The point is moved so that intCount digits stand before it, and exp takes up the
      // difference: 12345 under "0.00E+00" rounds to "123" with Exponent 5, so exp is 5 - 1 = 4
      // and the text is 1.23E+04.
      exp = d.Exponent - intCount;
      d.Exponent = intCount;
    }
  } else {
    RoundToDecimals(d, info.FracCount);
  }
  ip = IntDigits(d);
  for (int j = 0; j < info.FracCount; ++j) fp.push_back(FracDigit(d, j));
  // Each placeholder from the first 0 onwards demands a digit, even a # after it. "#,##0" needs 4
  // - 3 = 1 digit, so 0 shows as "0" and not as nothing.
  int minInt = info.FirstIntZero < 0 ? 0 : info.IntCount - info.FirstIntZero;
  if (int(ip.size()) < minInt) ip.insert(0, size_t(minInt - int(ip.size())), '0');
  // The last 0 sets the fewest decimals, and the loop extends that to the last digit that is not
  // zero: under "0.0#" 1.5 stays "1.5" while 1.25 shows both decimals.
  int fracShown = info.LastFracZero + 1;
  for (int j = int(fp.size()) - 1; j >= fracShown; --j)
    if (fp[size_t(j)] != '0') {
      fracShown = j + 1;
      break;
    }
  // Decided after rounding, so a small negative value that shows as zero gets no minus.
  if (d.IsZero()) Minus = false;

  QString out;
  if (Minus) out += QLatin1Char('-');
  const int n = int(ip.size());
  auto emitInt = [&](int index) {  // digit of ip at index, with its separator
    out += QLatin1Char(ip[size_t(index)]);
    int pos = n - 1 - index;
    if (info.Thousands && !info.Scientific && pos > 0 && pos % 3 == 0) out += S.ThousandSeparator;
  };
  int intSeen = 0, fracSeen = 0;
  bool point = false, intDone = false;
  auto flushLeadingInts = [&]() {  // no integer placeholders: show the integer part at the point
    if (!intDone && info.IntCount == 0) {
      for (int i = 0; i < n; ++i) emitInt(i);
      intDone = true;
    }
  };
  for (int i = 0; i < s.size(); ++i) {
    QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = s.indexOf(c, i + 1);
      if (j < 0) j = int(s.size());
      out += s.mid(i + 1, j - i - 1);
      i = j;
    } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !point) {
      // Placeholders are matched to digits from the right. With "00" and 1234, the first
      // placeholder writes the surplus "12" and then its own 3, the second writes 4. With "##0"
      // and 5, the first two have a negative index and write nothing.
      int pos = info.IntCount - 1 - intSeen;  // power of ten of this placeholder
      if (intSeen == 0)
        for (int k = 0; k < n - info.IntCount; ++k) emitInt(k);  // digits beyond the placeholders
      int index = n - 1 - pos;
      if (index >= 0) emitInt(index);
      ++intSeen;
      intDone = intSeen == info.IntCount;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      // Placeholders past fracShown write nothing but are still counted, which leaves out the
      // trailing zeros that # does not ask for.
      if (fracSeen < fracShown) out += QLatin1Char(fp[size_t(fracSeen)]);
      ++fracSeen;
    } else if (c == QLatin1Char('.')) {
      if (!point) {
        flushLeadingInts();
        point = true;
        // The separator is left out when no decimals follow, so 3 under "0.##" gives "3" without a
        // point.
        if (fracShown > 0) out += S.DecimalSeparator;
      }
    } else if (c == QLatin1Char(',')) {
      // thousands flag only
    } else if (IsExpAt(s, i)) {
      flushLeadingInts();
      bool always = s[i + 1] == QLatin1Char('+');
      int j = i + 2, zeros = 0;
      // The zeros after the sign set the least number of exponent digits, up to four.
      while (j < s.size() && s[j] == QLatin1Char('0') && zeros < 4) {
        ++zeros;
        ++j;
      }
      out += c;
      out += ExponentText(exp, always, zeros);
      // Stops on the last character used, since the loop's own increment moves on from there.
      i = j - 1;
      point = true;  // what follows is literal
      // With point set and all decimals counted as written, a later 0 or # goes to the decimals
      // branch and writes nothing, and the index stays inside fp.
      fracSeen = info.FracCount;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// ---- settings --------------------------------------------------------------

TFormatSettings TFormatSettings::Japanese() {
  TFormatSettings s;
  s.CurrencyString = QString(QChar(0x00A5));
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 1;
  // This is the default for "%m" in Format: 1234.5 comes out as ¥1,235, the half being rounded up.
  s.CurrencyDecimals = 0;
  s.ThousandSeparator = QLatin1Char(',');
  s.DecimalSeparator = QLatin1Char('.');
  s.DateSeparator = QLatin1Char('/');
  s.TimeSeparator = QLatin1Char(':');
  s.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  // The quotes mark the characters between the fields as literals: 6 May 2024 gives 2024年5月6日.
  s.LongDateFormat = QStringLiteral("yyyy'年'm'月'd'日'");
  s.ShortTimeFormat = QStringLiteral("h:nn");
  s.LongTimeFormat = QStringLiteral("h:nn:ss");
  s.TimeAMString = QStringLiteral("午前");
  s.TimePMString = QStringLiteral("午後");
  return s;
}

TFormatSettings TFormatSettings::Create(const QLocale& Locale) {
  if (Locale.language() == QLocale::Japanese) return Japanese();
  TFormatSettings s;
  if (Locale.language() == QLocale::C) {
    s.CurrencyString = QStringLiteral("$");
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.ShortDateFormat = QStringLiteral("m/d/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    s.ShortTimeFormat = QStringLiteral("h:nn AMPM");
    s.LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    return s;
  }
  // The settings hold one character each, so just the first character of the locale's separator is
  // used. Date and time patterns are not taken from the locale here and keep the struct's
  // defaults.
  s.DecimalSeparator =
      Locale.decimalPoint().isEmpty() ? QLatin1Char('.') : Locale.decimalPoint()[0];
  s.ThousandSeparator =
      Locale.groupSeparator().isEmpty() ? QLatin1Char(',') : Locale.groupSeparator()[0];
  s.CurrencyString = Locale.currencySymbol(QLocale::CurrencySymbol);
  // Position and decimals as the locale writes an amount.
  const QString one = Locale.toCurrencyString(1.0);
  const int at = s.CurrencyString.isEmpty() ? -1 : int(one.indexOf(s.CurrencyString));
  const bool prefix = at == 0;
  bool spaced = false;
  if (at >= 0) {
    // Looks at the character next to the symbol on the side of the number. For "1,00 €" the symbol
    // is at index 5 and index 4 is a space, which gives CurrencyFormat 3 and NegCurrFormat 8.
    int near = prefix ? at + int(s.CurrencyString.size()) : at - 1;
    spaced = near >= 0 && near < one.size() && one[near].isSpace();
  }
  s.CurrencyFormat = prefix ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
  s.NegCurrFormat = prefix ? (spaced ? 9 : 1) : (spaced ? 8 : 5);
  const int point = int(one.indexOf(s.DecimalSeparator));
  s.CurrencyDecimals = 0;
  // Counts the digits after the separator in the sample amount, so "1,00 €" gives 2; a locale that
  // writes no decimals keeps 0.
  if (point >= 0)
    for (int i = point + 1; i < one.size() && one[i].isDigit(); ++i) ++s.CurrencyDecimals;
  s.TimeAMString = Locale.amText();
  s.TimePMString = Locale.pmText();
  return s;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::Create(QLocale::system());
  return settings;
}

// ---- Currency --------------------------------------------------------------

Currency Currency::FromDouble(double Value) {
  // The range is tested on the scaled value, before the cast, because converting a double outside
  // the range to int64_t is undefined. The lower limit itself is allowed, as -2^63 fits.
  const double scaled = Value * double(Scale);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw EConvertError(QStringLiteral("%1 is not a valid currency value").arg(Value));
  // nearbyint follows the default rounding mode: 0.03125 scales to 312.5 and becomes 312, 0.09375
  // scales to 937.5 and becomes 938.
  return FromRaw(int64_t(std::nearbyint(scaled)));
}

// ---- public functions ------------------------------------------------------

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& S) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  Precision = std::clamp(Precision, 1, 15);
  // The value is first brought to 15 decimal digits and then rounded as a decimal number. So 1.005
  // with two decimals gives 1.01, although the nearest double lies slightly below 1.005.
  return DecimalToStrF(ToDecimal(Value, 15), std::signbit(Value) && Value != 0.0, Format, Precision,
                       Digits, S);
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(Value, Format, Precision, Digits, FormatSettings());
}

QString FloatToStr(double Value) { return FloatToStrF(Value, ffGeneral, 15, 0); }

QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& S) {
  const Decimal d = ToDecimal(Value);
  const bool neg = Value.Raw() < 0;
  // Written straight from the exact digits, without rounding or an exponent form.
  if (Format == ffGeneral) return (neg ? QStringLiteral("-") : QString()) + PlainText(d, S);
  // An int64_t has at most 19 digits, so this precision loses none, and since four of them are
  // decimals the integer part cannot reach the exponent form.
  return DecimalToStrF(d, neg, Format, 19, Digits, S);
}

QString CurrToStrF(Currency Value, TFloatFormat Format, int Digits) {
  return CurrToStrF(Value, Format, Digits, FormatSettings());
}

QString FormatFloat(const QString& Fmt, double Value, const TFormatSettings& S) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  if (Fmt.isEmpty()) return FloatToStrF(Value, ffGeneral, 15, 0, S);
  const QStringList sec = SplitSections(Fmt);
  const bool negative = Value < 0;
  const QString& first = sec[0];
  auto has = [&](int i) { return sec.size() > i && !sec[i].isEmpty(); };
  // Uses the zero section for an exact zero and also for a value that its own section would show
  // as zero: -0.001 under "0.00;(0.00);none" gives "none". Without a third section such a value
  // stays with its own section.
  if (Value == 0.0 || (RoundsToZero(Value, negative && has(1) ? sec[1] : first) && has(2)))
    return has(2) ? ApplySection(sec[2], 0.0, false, S) : ApplySection(first, 0.0, false, S);
  // The magnitude is passed without a minus, because this section's own text, such as parentheses,
  // marks the sign.
  if (negative && has(1)) return ApplySection(sec[1], -Value, false, S);
  return ApplySection(first, std::fabs(Value), negative, S);
}

QString FormatFloat(const QString& Fmt, double Value) {
  return FormatFloat(Fmt, Value, FormatSettings());
}

// ---- Format ----------------------------------------------------------------

namespace {

[[noreturn]] void BadFormat(const QString& Fmt) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(Fmt));
}

using data::IsFloatVariant;
using data::IsIntegerVariant;

// %s takes text alone; a number raises, although QVariant could convert it.
bool IsTextVariant(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QChar || id == QMetaType::QByteArray;
}

}  // namespace

// Copies literal text and expands one specifier per round, parsing index, '-', width, precision
// and type in this order. The variable next is the running argument position that values, "*" and
// explicit indexes share.
QString Format(const QString& Fmt, const QVariantList& Args, const TFormatSettings& S) {
  QString out;
  int next = 0;
  auto arg = [&](int index) -> const QVariant& {
    if (index < 0 || index >= Args.size()) BadFormat(Fmt);
    return Args[index];
  };
  for (int i = 0; i < Fmt.size(); ++i) {
    QChar c = Fmt[i];
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    if (++i >= Fmt.size()) BadFormat(Fmt);
    if (Fmt[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    // Reads a width or precision at i and moves i past it; false means that there was none. At
    // most nine digits are read, so the int cannot overflow. A "*" uses up an argument before the
    // value does.
    auto number = [&](int& value) -> bool {  // digits or '*'
      if (i < Fmt.size() && Fmt[i] == QLatin1Char('*')) {
        const QVariant& a = arg(next++);
        if (!IsIntegerVariant(a)) BadFormat(Fmt);
        value = a.toInt();
        ++i;
        return true;
      }
      int start = i;
      value = 0;
      while (i < Fmt.size() && Fmt[i].isDigit() && i - start < 9)
        value = value * 10 + Fmt[i++].digitValue();
      return i > start;
    };
    {  // an argument index: digits followed by ':'
      int j = i, index = 0;
      while (j < Fmt.size() && Fmt[j].isDigit() && j - i < 9)
        index = index * 10 + Fmt[j++].digitValue();
      if (j > i && j < Fmt.size() && Fmt[j] == QLatin1Char(':')) {
        // An explicit index also moves the running position, so after "%1:s" a plain "%s" takes
        // argument 2. Without the ':' the digits are left in place and read as the width.
        next = index;
        i = j + 1;
      }
    }
    bool left = false;
    if (i < Fmt.size() && Fmt[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    // A precision of -1 means not given, so that each type can use its own default. A negative
    // number from "*" has the same effect, and a negative width pads nothing.
    int width = 0, prec = -1;
    number(width);
    if (i < Fmt.size() && Fmt[i] == QLatin1Char('.')) {
      ++i;
      if (!number(prec)) prec = 0;
    }
    if (i >= Fmt.size()) BadFormat(Fmt);
    const QChar type = Fmt[i].toLower();
    const QVariant& a = arg(next++);
    QString text;
    switch (type.toLatin1()) {
      case 'd':
      case 'u':
      case 'x': {
        if (!IsIntegerVariant(a)) BadFormat(Fmt);
        const qlonglong v = a.toLongLong();
        // An unsigned specifier refuses a negative value, while x shows its 64-bit two's
        // complement form: -1 gives sixteen F digits.
        if (type == QLatin1Char('u') && v < 0) BadFormat(Fmt);
        QString digits = type == QLatin1Char('x')
                             ? QString::number(qulonglong(v), 16).toUpper()
                             : QString::number(v < 0 ? -(v + 1) + qulonglong(1) : qulonglong(v));
        while (prec > 0 && digits.size() < prec) digits.prepend(QLatin1Char('0'));
        // The sign is added after the zeros, so precision counts digits alone: -7 with "%.3d"
        // gives "-007".
        text = (v < 0 && type != QLatin1Char('x') ? QStringLiteral("-") : QString()) + digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!IsFloatVariant(a)) BadFormat(Fmt);  // as in the framework, integers do not pass here
        const double v = a.toDouble();
        switch (type.toLatin1()) {
          case 'e': text = FloatToStrF(v, ffExponent, prec < 0 ? 15 : prec, 3, S); break;
          case 'f': text = FloatToStrF(v, ffFixed, 15, prec < 0 ? 2 : prec, S); break;
          case 'g': text = FloatToStrF(v, ffGeneral, prec < 0 ? 15 : prec, 3, S); break;
          case 'n': text = FloatToStrF(v, ffNumber, 15, prec < 0 ? 2 : prec, S); break;
          default:
            text = FloatToStrF(v, ffCurrency, 15, prec < 0 ? S.CurrencyDecimals : prec, S);
            break;
        }
        break;
      }
      case 's': {
        if (!IsTextVariant(a)) BadFormat(Fmt);
        text = a.toString();
        if (prec >= 0 && text.size() > prec) text.truncate(prec);
        break;
      }
      default: BadFormat(Fmt);
    }
    // Width is a minimum; longer text is kept whole.
    if (text.size() < width) {
      const QString pad(width - text.size(), QLatin1Char(' '));
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

QString Format(const QString& Fmt, const QVariantList& Args) {
  return Format(Fmt, Args, FormatSettings());
}

// ---- FormatDateTime --------------------------------------------------------

namespace {

QString Pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

void AppendDateTime(QString& out, const QString& F, const QDateTime& V, const TFormatSettings& S,
                    int depth) {
  // The settings' patterns may themselves contain c, t or ddddd and so lead back to themselves;
  // the depth limit ends such a loop.
  if (depth > 2) return;  // nested standard formats cannot recurse further
  const QDate date = V.date();
  const QTime time = V.time();
  // Month and day names come out in English whatever the locale of the settings.
  const QLocale english(QLocale::English);
  // 12-hour clock when an am/pm marker is present anywhere in the pattern.
  const QString lower = F.toLower();
  const bool twelve = lower.contains(QLatin1String("am/pm")) ||
                      lower.contains(QLatin1String("a/p")) || lower.contains(QLatin1String("ampm"));
  bool lastWasHour = false;
  for (int i = 0; i < F.size();) {
    const QChar c = F[i];
    const QChar lc = c.toLower();
    int run = 1;
    while (i + run < F.size() && F[i + run].toLower() == lc) ++run;
    // Quoted text leaves lastWasHour as it was, so in h'時'mm the mm still means minutes.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = F.indexOf(c, i + 1);
      if (j < 0) j = int(F.size());
      out += F.mid(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    // The markers are tested before the letters, or the m in them would be read as a month. This
    // one and a/p write fixed text in the case of the first letter; ampm below takes the settings'
    // strings.
    if (lower.mid(i, 5) == QLatin1String("am/pm")) {
      const bool pm = time.hour() >= 12;
      QString t = pm ? QStringLiteral("pm") : QStringLiteral("am");
      if (c.isUpper()) t = t.toUpper();
      out += t;
      i += 5;
      continue;
    }
    if (lower.mid(i, 3) == QLatin1String("a/p")) {
      const bool pm = time.hour() >= 12;
      QString t = pm ? QStringLiteral("p") : QStringLiteral("a");
      if (c.isUpper()) t = t.toUpper();
      out += t;
      i += 3;
      continue;
    }
    if (lower.mid(i, 4) == QLatin1String("ampm")) {
      out += time.hour() >= 12 ? S.TimePMString : S.TimeAMString;
      i += 4;
      continue;
    }
    bool hour = false;
    switch (lc.toLatin1()) {
      case 'y': out += run <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4); break;
      case 'm':
        // Right after an hour, m and mm are minutes; mmm and longer are month names even there. So
        // "h:mm" shows minutes and "yyyy/mm" the month.
        if (lastWasHour && run <= 2) {
          out += run == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
        } else if (run == 1) {
          out += QString::number(date.month());
        } else if (run == 2) {
          out += Pad(date.month(), 2);
        } else if (run == 3) {
          out += english.monthName(date.month(), QLocale::ShortFormat);
        } else {
          out += english.monthName(date.month(), QLocale::LongFormat);
        }
        break;
      case 'd':
        // One to four letters give the day, and longer runs insert a whole date: five the short
        // format, six or more the long one.
        if (run == 1) out += QString::number(date.day());
        else if (run == 2) out += Pad(date.day(), 2);
        else if (run == 3) out += english.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        else if (run == 4) out += english.dayName(date.dayOfWeek(), QLocale::LongFormat);
        else if (run == 5) AppendDateTime(out, S.ShortDateFormat, V, S, depth + 1);
        else AppendDateTime(out, S.LongDateFormat, V, S, depth + 1);
        break;
      case 'h': {
        int h = time.hour();
        // Midnight and noon both give remainder 0 and show as 12, while 13 shows as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        out += run == 1 ? QString::number(h) : Pad(h, 2);
        hour = true;
        break;
      }
      case 'n': out += run == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2); break;
      case 's': out += run == 1 ? QString::number(time.second()) : Pad(time.second(), 2); break;
      // One or two letters write the milliseconds without padding, three or more with three
      // digits: 7 gives "7" or "007".
      case 'z': out += run < 3 ? QString::number(time.msec()) : Pad(time.msec(), 3); break;
      case 't':
        AppendDateTime(out, run == 1 ? S.ShortTimeFormat : S.LongTimeFormat, V, S, depth + 1);
        break;
      case 'c':
        AppendDateTime(out, S.ShortDateFormat, V, S, depth + 1);
        // At midnight the blank before the time is left out along with it.
        if (time.isValid() && time != QTime(0, 0)) {
          out += QLatin1Char(' ');
          AppendDateTime(out, S.LongTimeFormat, V, S, depth + 1);
        }
        break;
      case '/': out += QString(run, S.DateSeparator); break;
      case ':': out += QString(run, S.TimeSeparator); break;
      default:
        out += F.mid(i, run);
        i += run;
        // literals between the hour and the minutes keep the hour context
        if (c.isSpace() || c.isLetter()) lastWasHour = false;
        continue;
    }
    // A ':' keeps the hour context, which lets "h:mm" work; after another field it holds only if
    // that field was the hour.
    if (lc != QLatin1Char(':')) lastWasHour = hour;
    i += run;
  }
}

}  // namespace

QString FormatDateTime(const QString& Fmt, const QDateTime& Value, const TFormatSettings& S) {
  QString out;
  AppendDateTime(out, Fmt.isEmpty() ? QStringLiteral("c") : Fmt, Value, S, 0);
  return out;
}

QString FormatDateTime(const QString& Fmt, const QDateTime& Value) {
  return FormatDateTime(Fmt, Value, FormatSettings());
}

// ---- StrToFloat ------------------------------------------------------------

double StrToFloat(const QString& Text, const TFormatSettings& S) {
  QString t = Text.trimmed();
  if (S.DecimalSeparator != QLatin1Char('.')) {
    // Clearing the text makes it fail below. Without this, "1.5" would pass where ',' is the
    // decimal separator, since the replacement on the next line leaves a '.' alone.
    if (t.contains(QLatin1Char('.'))) t.clear();  // a foreign separator is not a number here
    t.replace(S.DecimalSeparator, QLatin1Char('.'));
  }
  bool ok = false;
  // The separator is '.' by now, so the C locale can parse the text. Empty text skips the parser
  // and leaves ok false, so it raises instead of giving 0.
  double v = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &ok);
  // Infinities and NaN are refused even if the parser accepts them. The message quotes Text as it
  // was passed, not the altered copy.
  if (!ok || !std::isfinite(v))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return v;
}

double StrToFloat(const QString& Text) { return StrToFloat(Text, FormatSettings()); }

}  // namespace vz
