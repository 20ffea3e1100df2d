/*
 * Converts floats, names and strings between their in-memory form and the layout of the component
 * stream. A double goes through ten bytes and comes back exactly, except that a NaN loses its
 * payload. One name rule and one message serve the text and the binary side, so the two agree on
 * what they refuse. The tag of a string follows from its length and content.
 */
#include "StreamFormat.h"
#include "core/Component.h"
#include "core/Encoding.h"
#include "streaming/Streaming.h"

#include <bit>
#include <cmath>

namespace vz {

namespace streamfmt {

void DoubleToExtended(double V, uint8_t Out[10]) {
  const uint64_t Bits = std::bit_cast<uint64_t>(V);
  const uint16_t Sign = uint16_t(Bits >> 63);
  const int Exp = int((Bits >> 52) & 0x7FF);
  const uint64_t Frac = Bits & ((uint64_t(1) << 52) - 1);
  uint64_t Mant = 0;
  int E = 0;  // biased extended exponent
  if (Exp == 0 && Frac == 0) {
    Mant = 0;
    E = 0;
  } else if (Exp == 0x7FF) {
    Mant = (uint64_t(1) << 63) | (Frac << 11);
    E = 0x7FFF;
  } else if (Exp == 0) {
    // A subnormal has no implied leading 1, so its top set bit is moved up to bit 63 and the
    // exponent pays for the shift: for Frac 1, Shift is 63 and E is 15309.
    const int Shift = std::countl_zero(Frac);
    Mant = Frac << Shift;
    E = -1011 - Shift + 16383;
  } else {
    Mant = (uint64_t(1) << 63) | (Frac << 11);
    E = Exp - 1023 + 16383;
  }
  for (int i = 0; i < 8; ++i) Out[i] = uint8_t(Mant >> (8 * i));
  const uint16_t SE = uint16_t((Sign << 15) | (E & 0x7FFF));
  Out[8] = uint8_t(SE & 0xFF);
  Out[9] = uint8_t(SE >> 8);
}

double ExtendedToDouble(const uint8_t In[10]) {
  const uint64_t Mant = GetLE(In, 8);
  const uint16_t SE = uint16_t(In[8] | (In[9] << 8));
  const bool Neg = SE & 0x8000;
  const int E = SE & 0x7FFF;
  double V;
  if (E == 0 && Mant == 0) {
    V = 0.0;
  } else if (E == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction bits tell infinity from NaN.
    V = (Mant << 1) == 0 ? HUGE_VAL : std::nan("");
  } else {
    V = std::ldexp(double(Mant), (E == 0 ? 1 : E) - 16383 - 63);
  }
  return Neg ? -V : V;
}

bool IsStreamName(const QString& S, TNameKind Kind) {
  const int Max = Kind == TNameKind::Class ? kMaxClassNameLength : kMaxNameLength;
  if (S.isEmpty() || S.size() > Max) return false;
  if (Kind == TNameKind::Component) return IsValidIdent(S);
  // Leading, trailing or doubled dots leave an empty part, which is refused like any other bad
  // identifier.
  for (const QStringView Part : QStringView(S).split(u'.'))
    if (!IsValidIdent(Part.toString())) return false;
  return true;
}

QString InvalidNameMessage(const QString& S) {
  return QStringLiteral("Invalid name \"%1\" in stream").arg(S.left(60));
}

bool HasUnpairedSurrogate(const QString& S) {
  const int N = int(S.size());
  for (int i = 0; i < N; ++i) {
    const QChar C = S.at(i);
    if (C.isHighSurrogate()) {
      if (i + 1 < N && S.at(i + 1).isLowSurrogate()) {
        ++i;
        continue;
      }
      return true;
    }
    if (C.isLowSurrogate()) return true;
  }
  return false;
}

bool IsPlainAscii(const QString& S) {
  for (QChar C : S)
    if (C.unicode() > 0x7F) return false;
  return true;
}

QString DecodeSingleByte(const QByteArray& Bytes) {
  for (char C : Bytes)
    if (uint8_t(C) > 0x7F) return DecodeCp932(Bytes);
  return QString::fromLatin1(Bytes);
}

}  // namespace streamfmt

TValueType StringValueType(const QString& S) {
  if (S.isEmpty()) return vaWString;
  if (streamfmt::IsPlainAscii(S)) return S.size() <= 255 ? vaString : vaLString;
  // Must come before toUtf8, which would replace a lone surrogate and change the string.
  if (streamfmt::HasUnpairedSurrogate(S)) return vaWString;
  return S.toUtf8().size() >= 2 * S.size() ? vaWString : vaUTF8String;
}

}  // namespace vz
