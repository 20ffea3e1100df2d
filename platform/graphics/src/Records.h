#pragma once
// Record layout of page pictures (private to the graphics library).
//
// Every record is one opcode byte followed by its payload, host byte order
// (little-endian; files are written the same way). Coordinates are float
// device pixels of the recording. Counts are unsigned LEB128 varints.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vz::rec {

enum Op : uint8_t {
  opPen = 1,     // u32 colour, u8 style, f32 width
  opBrush,       // u32 colour, u8 style
  opBackground,  // u8 opaque, u32 colour
  opClipNone,    //
  opClipRect,    // 4 x f32 (left, top, right, bottom)
  opClipPath,    // u8 fill rule, varint n, n x (u8 element type, f32 x, f32 y)
  opLine,        // 4 x f32
  opPolyline,    // varint n, 2n x f32
  opPolygon,     // varint n, 2n x f32
  opRectangle,   // 4 x f32 box
  opEllipse,     // 4 x f32 box
  opRoundRect,   // 4 x f32 box, f32 rx, f32 ry
  opFillRect,    // 4 x f32 box
  opFrameRect,   // 4 x f32 box, f32 thickness x, f32 thickness y
  opImage,       // varint image index, 4 x f32 (p1, p2)
  opPicture,     // varint picture index, 6 x f64 transform
  opFont,        // varint font index: the font of the following text runs
  opText,        // see the text record below
  opLast = opText
};

// Text record: f32 em height, f32 average width, f32 origin x, f32 origin y,
// u32 colour, u8 flags; then u32 background colour when tfOpaque, 4 x f32
// clip when tfClip, 4 x f32 opaque rectangle when tfOpaqueRect; varint
// length, length x u16 text; when tfAdvances varint n and n x (varint
// count, f32 advance): runs of equal advances, at most one per code unit.
enum TextFlag : uint8_t { tfOpaque = 1, tfClip = 2, tfOpaqueRect = 4, tfAdvances = 8 };

class Writer {
public:
  explicit Writer(std::vector<uint8_t>& B) : FB(B) {}
  // Appended as a range: growing the buffer by resize would zero the new
  // bytes first, which costs more than the copy on the recording's hot path.
  template <class T>
  void Put(T V) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* B = reinterpret_cast<const uint8_t*>(&V);
    FB.insert(FB.end(), B, B + sizeof V);
  }
  void PutBytes(const void* P, size_t N) {
    const auto* B = static_cast<const uint8_t*>(P);
    if (N) FB.insert(FB.end(), B, B + N);
  }
  void Var(uint64_t V) {
    while (V >= 0x80) {
      FB.push_back(uint8_t(V | 0x80));
      V >>= 7;
    }
    FB.push_back(uint8_t(V));
  }

private:
  std::vector<uint8_t>& FB;
};

// Bounds-checked reader: a read past the end yields zero and marks the reader bad.
class Reader {
public:
  Reader(const uint8_t* P, size_t N) : FP(P), FE(P + N) {}
  template <class T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T V{};
    if (size_t(FE - FP) < sizeof V) {
      Fail();
      return V;
    }
    std::memcpy(&V, FP, sizeof V);
    FP += sizeof V;
    return V;
  }
  float F32() {
    const float V = Get<float>();
    if (!std::isfinite(V)) Fail();
    return V;
  }
  double F64() {
    const double V = Get<double>();
    if (!std::isfinite(V)) Fail();
    return V;
  }
  uint64_t Var() {
    uint64_t V = 0;
    for (int Shift = 0; Shift < 64; Shift += 7) {
      if (FP >= FE) {
        Fail();
        return 0;
      }
      const uint8_t B = *FP++;
      V |= uint64_t(B & 0x7F) << Shift;
      if (!(B & 0x80)) return V;
    }
    Fail();
    return 0;
  }
  // A count of items of ItemSize bytes that must still fit in the buffer.
  size_t Count(size_t ItemSize) {
    const uint64_t N = Var();
    if (ItemSize && N > Left() / ItemSize) {
      Fail();
      return 0;
    }
    return size_t(N);
  }
  const uint8_t* Bytes(size_t N) {
    if (Left() < N) {
      Fail();
      return nullptr;
    }
    const uint8_t* P = FP;
    FP += N;
    return P;
  }
  size_t Left() const { return size_t(FE - FP); }
  bool AtEnd() const { return FP >= FE; }
  bool Ok() const { return FOk; }
  void Fail() {
    FOk = false;
    FP = FE;
  }

private:
  const uint8_t* FP;
  const uint8_t* FE;
  bool FOk = true;
};

}  // namespace vz::rec
