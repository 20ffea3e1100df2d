#pragma once
// Full-width and half-width mapping of Japanese text, as the system's locale
// mapping does it with its full-width and half-width flags:
//   U+0021..U+007E <-> U+FF01..U+FF5E (the backslash to U+FF3C, the yen sign
//   U+00A5 to U+FFE5: the two are kept apart), space <-> U+3000, the Latin-1
//   signs that have full-width forms (cent, pound, not, macron, broken bar),
//   half-width katakana <-> full-width katakana and CJK punctuation.
// A half-width katakana followed by the half-width voiced or semi-voiced mark
// becomes one full-width character (ｶﾞ -> ガ, ﾊﾟ -> パ, ｳﾞ -> ヴ); the other way
// such a character becomes two (the result may be longer than the input).
// Everything else (hiragana, kanji, characters without a counterpart) is kept.

#include <QString>

namespace vz::text {

QString MapFullWidth(const QString& S);
QString MapHalfWidth(const QString& S);

}  // namespace vz::text
