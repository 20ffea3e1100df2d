#include "text/WidthMap.h"

#include <array>

namespace vz::text {

namespace {

// Full-width counterparts of U+FF61..U+FF9F, in code order.
constexpr char16_t kKana[] = {0x3002, 0x300C, 0x300D, 0x3001, 0x30FB,  // ｡｢｣､･
                              0x30F2,                                  // ｦ
                              0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,  // ｧｨｩｪｫ
                              0x30E3, 0x30E5, 0x30E7, 0x30C3,          // ｬｭｮｯ
                              0x30FC,                                  // ｰ
                              0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA,  // ｱｲｳｴｵ
                              0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,  // ｶｷｸｹｺ
                              0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD,  // ｻｼｽｾｿ
                              0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,  // ﾀﾁﾂﾃﾄ
                              0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,  // ﾅﾆﾇﾈﾉ
                              0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,  // ﾊﾋﾌﾍﾎ
                              0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2,  // ﾏﾐﾑﾒﾓ
                              0x30E4, 0x30E6, 0x30E8,                  // ﾔﾕﾖ
                              0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED,  // ﾗﾘﾙﾚﾛ
                              0x30EF, 0x30F3,                          // ﾜﾝ
                              0x309B, 0x309C};                         // ﾞﾟ
static_assert(std::size(kKana) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoiced = 0xFF9E, kSemiVoiced = 0xFF9F;

// Latin-1 signs with full-width forms.
struct TPair {
  char16_t Half, Full;
};
constexpr TPair kSigns[] = {{0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
                            {0x00AF, 0xFFE3}, {0x00A6, 0xFFE4}, {0x00A5, 0xFFE5}};

// The voiced form of a full-width katakana, 0 if it has none we compose.
char16_t Voiced(char16_t C) {
  if (C == 0x30A6) return 0x30F4;                               // ウ -> ヴ
  if ((C >= 0x30AB && C <= 0x30C2 && (C - 0x30AB) % 2 == 0) ||  // カ..ヂ: every other one
      (C >= 0x30C4 && C <= 0x30C8 && (C - 0x30C4) % 2 == 0))    // ツ テ ト
    return char16_t(C + 1);
  if (C >= 0x30CF && C <= 0x30DB && (C - 0x30CF) % 3 == 0) return char16_t(C + 1);  // ハヒフヘホ
  return 0;
}
char16_t SemiVoiced(char16_t C) {
  if (C >= 0x30CF && C <= 0x30DB && (C - 0x30CF) % 3 == 0) return char16_t(C + 2);  // パピプペポ
  return 0;
}

// Half-width form of one full-width katakana or punctuation mark: the
// base, and a mark to follow it (0 if none).
bool HalfKana(char16_t C, char16_t& Base, char16_t& Mark) {
  static const std::array<char16_t, 0x100> Table = [] {
    std::array<char16_t, 0x100> T{};
    for (char16_t I = 0; I < std::size(kKana); ++I)
      if (kKana[I] >= 0x3000 && kKana[I] < 0x3100) T[kKana[I] - 0x3000] = char16_t(0xFF61 + I);
    return T;
  }();
  Mark = 0;
  if (C < 0x3000 || C >= 0x3100) return false;
  if (char16_t H = Table[C - 0x3000]) {
    Base = H;
    return true;
  }
  // A composed character: find the plain one that composes to it.
  for (char16_t P = 0x30A1; P <= 0x30F4; ++P) {
    if (!Table[P - 0x3000]) continue;
    if (Voiced(P) == C) {
      Base = Table[P - 0x3000];
      Mark = kVoiced;
      return true;
    }
    if (SemiVoiced(P) == C) {
      Base = Table[P - 0x3000];
      Mark = kSemiVoiced;
      return true;
    }
  }
  return false;
}

}  // namespace

QString MapFullWidth(const QString& S) {
  QString Out;
  Out.reserve(S.size());
  for (int I = 0; I < S.size(); ++I) {
    const char16_t C = S[I].unicode();
    if (C >= 0x21 && C <= 0x7E) {
      Out += QChar(char16_t(C + 0xFEE0));
    } else if (C == 0x20) {
      Out += QChar(0x3000);
    } else if (C >= 0xFF61 && C <= 0xFF9F) {
      char16_t F = kKana[C - 0xFF61];
      const char16_t Next = I + 1 < S.size() ? S[I + 1].unicode() : 0;
      if (Next == kVoiced && Voiced(F)) {
        F = Voiced(F);
        ++I;
      } else if (Next == kSemiVoiced && SemiVoiced(F)) {
        F = SemiVoiced(F);
        ++I;
      }
      Out += QChar(F);
    } else {
      char16_t F = C;
      for (const TPair& P : kSigns)
        if (P.Half == C) F = P.Full;
      Out += QChar(F);
    }
  }
  return Out;
}

QString MapHalfWidth(const QString& S) {
  QString Out;
  Out.reserve(S.size());
  for (const QChar Ch : S) {
    const char16_t C = Ch.unicode();
    char16_t Base = 0, Mark = 0;
    if (C >= 0xFF01 && C <= 0xFF5E) {
      Out += QChar(char16_t(C - 0xFEE0));
    } else if (C == 0x3000) {
      Out += QChar(u' ');
    } else if (HalfKana(C, Base, Mark)) {
      Out += QChar(Base);
      if (Mark) Out += QChar(Mark);
    } else {
      char16_t H = C;
      for (const TPair& P : kSigns)
        if (P.Full == C) H = P.Half;
      Out += QChar(H);
    }
  }
  return Out;
}

}  // namespace vz::text
