#pragma once
// The pieces of PDF syntax that the writer's page content, its objects and
// its fonts are made of, written one way each: numbers, points and matrices
// of the content, object references, hexadecimal codes and text strings.
//
// The Append... forms add to the end of Out without building a temporary
// (page content is written through them, number by number); any thread.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace vz::pdf {

// Writes V backwards from End as fixed point with at most Decimals places
// (clamped to 0..7), trailing zeros dropped, never "-0"; returns where the
// number begins. Values beyond +-1e9 are clamped, NaN and infinities are 0.
inline char* FormatNumber(char* End, double V, int Decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  Decimals = std::clamp(Decimals, 0, 7);
  if (!std::isfinite(V)) V = 0;
  V = std::clamp(V, -1e9, 1e9);
  const double Scaled = V * kScale[Decimals];
  const long long Rounded = (long long)(Scaled < 0 ? Scaled - 0.5 : Scaled + 0.5);
  char* P = End;
  const bool Negative = Rounded < 0;
  unsigned long long Digits =
      Negative ? 0ull - (unsigned long long)Rounded : (unsigned long long)Rounded;
  // The fraction's digits, trailing zeros dropped.
  int Places = Decimals;
  while (Places > 0 && Digits % 10 == 0) {
    Digits /= 10;
    --Places;
  }
  if (Places > 0) {
    for (; Places > 0; --Places) {
      *--P = char('0' + Digits % 10);
      Digits /= 10;
    }
    *--P = '.';
  }
  do {
    *--P = char('0' + Digits % 10);
    Digits /= 10;
  } while (Digits);
  if (Negative) *--P = '-';
  return P;
}

// A number as PDF writes it (see FormatNumber).
inline void AppendNumber(QByteArray& Out, double V, int Decimals = 2) {
  char Buf[32];
  char* End = Buf + sizeof Buf;
  const char* P = FormatNumber(End, V, Decimals);
  Out.append(P, End - P);
}

// An operand: the number and the space after it, in one append.
inline void Num(QByteArray& Out, double V, int Decimals = 2) {
  char Buf[32];
  char* End = Buf + sizeof Buf;
  End[-1] = ' ';
  const char* P = FormatNumber(End - 1, V, Decimals);
  Out.append(P, End - P);
}

// "x y " and a two-character operator ("m\n", "l\n"), in one append.
inline void PointOp(QByteArray& Out, const QPointF& At, const char* Op) {
  char Buf[64];
  char* End = Buf + sizeof Buf;
  *--End = Op[1];
  *--End = Op[0];
  *--End = ' ';
  char* P = FormatNumber(End, At.y(), 2);
  *--P = ' ';
  P = FormatNumber(P, At.x(), 2);
  Out.append(P, Buf + sizeof Buf - P);
}

// The six operands of a matrix ("a b c d e f "): the linear part at
// Decimals places, the translation at three.
inline void Matrix(QByteArray& Out, const QTransform& T, int Decimals = 4) {
  Num(Out, T.m11(), Decimals);
  Num(Out, T.m12(), Decimals);
  Num(Out, T.m21(), Decimals);
  Num(Out, T.m22(), Decimals);
  Num(Out, T.dx(), 3);
  Num(Out, T.dy(), 3);
}

// A name of a page's resource or a font's glyph: "/" Prefix N ("/F3", "/Im1").
inline QByteArray ResourceName(const char* Prefix, qint64 N) {
  return '/' + QByteArray(Prefix) + QByteArray::number(N);
}

// A reference to object Id: "12 0 R".
inline QByteArray Ref(int Id) { return QByteArray::number(Id) + " 0 R"; }

// Writes the low Digits (1..8) hexadecimal digits of V at At, capitals,
// zero-padded; returns the end.
inline char* WriteHex(char* At, unsigned V, int Digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int I = Digits - 1; I >= 0; --I, V >>= 4) At[I] = kHex[V & 15];
  return At + Digits;
}

inline void AppendHex(QByteArray& Out, unsigned V, int Digits) {
  char Buf[8];
  Out.append(Buf, WriteHex(Buf, V, std::clamp(Digits, 1, 8)) - Buf);
}

inline QByteArray Hex(unsigned V, int Digits) {
  QByteArray Out;
  AppendHex(Out, V, Digits);
  return Out;
}

// A code as a hexadecimal string of Digits digits ("<0041>"), in one append.
inline void AppendCode(QByteArray& Out, unsigned Code, int Digits) {
  char Buf[10];
  Buf[0] = '<';
  char* End = WriteHex(Buf + 1, Code, std::clamp(Digits, 1, 8));
  *End++ = '>';
  Out.append(Buf, End - Buf);
}

// UTF-16BE code units in hexadecimal, four digits each.
inline QByteArray Utf16Hex(const QString& S) {
  QByteArray Out;
  Out.reserve(S.size() * 4);
  for (QChar C : S) AppendHex(Out, C.unicode(), 4);
  return Out;
}

// A text string: UTF-16BE with its byte-order mark, in hexadecimal.
inline QByteArray TextString(const QString& S) { return "<FEFF" + Utf16Hex(S) + ">"; }

}  // namespace vz::pdf
