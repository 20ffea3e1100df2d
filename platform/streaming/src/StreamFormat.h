#pragma once
// Helpers shared by the writer, the reader and the text converter.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace vz {
class TFiler;
}

namespace vz::streamfmt {

inline constexpr char Signature[4] = {'T', 'P', 'F', '0'};
inline constexpr uint8_t ffInherited = 1, ffChildPos = 2, ffInline = 4;

// The 10-byte extended-precision layout: 64-bit significand with an explicit
// integer bit, then 15-bit exponent (bias 16383) and the sign, little-endian.
void DoubleToExtended(double V, uint8_t Out[10]);
double ExtendedToDouble(const uint8_t In[10]);

inline void PutLE(QByteArray& B, uint64_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) B.append(char((V >> (8 * i)) & 0xFF));
}
inline uint64_t GetLE(const uint8_t* P, int Bytes) {
  uint64_t V = 0;
  for (int i = 0; i < Bytes; ++i) V |= uint64_t(P[i]) << (8 * i);
  return V;
}

// Names of classes, components and properties, and identifier values: the
// same rule for the binary stream and the text form. Identifiers (a letter
// or '_' first, then letters, digits and '_') joined by single dots, as in a
// property path; at most 255 bytes, a class name at most 239: its length byte
// comes first in a component record, where 0xF0 to 0xFF is the flags byte.
// A component's own name is one identifier: no dots.
enum class TNameKind { Class, Component, Other };
inline constexpr int kMaxNameLength = 255, kMaxClassNameLength = 0xEF;
bool IsStreamName(const QString& S, TNameKind Kind = TNameKind::Other);
// The one message for a name that breaks the rule, wherever it is met.
QString InvalidNameMessage(const QString& S);

bool HasUnpairedSurrogate(const QString& S);
bool IsPlainAscii(const QString& S);

// Decodes the bytes of a single-byte string (tags 6 and 12): plain ASCII as
// it is; bytes above 127 were written in the Japanese Windows code page.
QString DecodeSingleByte(const QByteArray& Bytes);

// The filer that reads or writes a root component on this thread, for as
// long as it does (the innermost one when streams nest): event properties
// look their methods up in its root.
class TActiveFiler {
public:
  TActiveFiler(const TFiler* Filer, bool Writing);
  ~TActiveFiler();
  TActiveFiler(const TActiveFiler&) = delete;
  TActiveFiler& operator=(const TActiveFiler&) = delete;

  static const TActiveFiler* Current();
  const TFiler* Filer() const { return FFiler; }
  bool Writing() const { return FWriting; }

private:
  const TFiler* FFiler;
  bool FWriting;
  const TActiveFiler* FOuter;
};

}  // namespace vz::streamfmt
