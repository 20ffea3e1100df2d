#pragma once
// Line fitting for flowed text: how much of a paragraph fits one line of a
// column, and the advance of every character drawn on it.
//
// Characters are measured at a reference em height of 4096 from the face's
// design metrics and scaled to the font's em height, so where a line breaks
// depends only on the font description and the column width, never on the
// device the line is drawn on.

#include "graphics/Graphics.h"
#include <QString>
#include <cstdint>
#include <vector>

namespace vz {

/// How FitLine lays out a line.
enum TFormatOption {
  /// Lines that do not end their paragraph fill the column, the extra space
  /// going before each break opportunity.
  foJustify,
  /// Every line fills the column, the last one too, the extra space going
  /// between all characters.
  foEven,
  /// The line is shifted right by the width left over.
  foRight,
  /// The line is shifted right by half the width left over (also when
  /// foRight is set).
  foCenter,
  /// The font's kerning pairs apply between characters of U+0021..U+007F.
  foKerning
};
/// A set of TFormatOption: bit n for the option of value n.
using TFormatOptions = uint8_t;
/// The set holding only O.
constexpr TFormatOptions FormatBit(TFormatOption O) { return TFormatOptions(1u << O); }
/// Whether Set holds O.
constexpr bool HasFormat(TFormatOptions Set, TFormatOption O) { return (Set & FormatBit(O)) != 0; }

/// How the vertical flow (StringListOutTate) sets a paragraph, besides the
/// format options. Runs longer than these, and all others, lie sideways as in
/// every vertical run.
enum TTateOption {
  /// Every paragraph begins one full-width character down (its first column only).
  ttIndent,
  /// A run of one to three half-width digits stands upright as one square of
  /// one em, side by side, narrowed to fit it (dates and house numbers),
  /// instead of lying sideways.
  ttTateChuYoko,
  /// Such runs of four digits too.
  ttTateChuYoko4,
  /// Runs of half-width Latin letters (mixed with digits or not) too.
  ttTateChuYokoLatin
};
/// A set of TTateOption: bit n for the option of value n.
using TTateOptions = uint8_t;
/// The set holding only O.
constexpr TTateOptions TateBit(TTateOption O) { return TTateOptions(1u << O); }
/// Whether Set holds O.
constexpr bool HasTate(TTateOptions Set, TTateOption O) { return (Set & TateBit(O)) != 0; }

/// The kinsoku rules of flowed text (which characters may not begin or end a
/// line).
enum TKinsokuRules {
  /// The fixed pair of tables: closing brackets, full stops and commas never
  /// begin a line; opening brackets never end one.
  krStandard,
  /// The line-start and line-end classes of Japanese text layout besides:
  /// closing brackets and quotes of every form, small kana, the prolonged
  /// sound mark, iteration marks, hyphens, middle dots, colons, exclamation
  /// and question marks (！？‼⁇⁈⁉), half-width full stops, commas and voiced
  /// sound marks never begin a line; opening brackets and quotes of every
  /// form never end one; and no line breaks inside a run of dashes or
  /// leaders (——, ……).
  krJapanese
};

/// One advance per drawn character (UTF-16 code unit): from its origin to the
/// next one's, in drawing units.
using TDXArray = std::vector<int32_t>;

/// Whether C is a space: U+0020 or the ideographic space U+3000.
bool IsSpaceChar(QChar C);
/// Whether a line may end after C: the two spaces and everything from U+0100 up.
bool IsBreakChar(QChar C);

/// One line of S in a column Width drawing units wide (its sign is ignored),
/// in Font (its em height gives the scale from the reference size to drawing
/// units). Returns the number of characters to draw (the first ones of S);
/// Dx gets their advances, Offset the shift of the line from the column's left
/// edge, Rest the text left for the next line (blanks at the break are dropped,
/// never carried over).
///
/// Spaces never end a line by overflowing: they hang past the column edge. A
/// line may end after a space and after any character from U+0100 up, so a run
/// of Latin letters stays together unless it alone is longer than the line,
/// where it is cut as it overflows. A first character wider than the column is
/// drawn alone on its line. A surrogate pair is never split.
int FitLine(const QString& S, const TFont& Font, int Width, TFormatOptions Options, TDXArray& Dx,
            int& Offset, QString& Rest);
/// FitLine on the characters of Text from From on, without copying what is
/// left: Consumed gets how many of them the line used up (the next line starts
/// at From + Consumed). For walking a long paragraph line by line. Pitch,
/// when above 0, is the em the advances are scaled to instead of the font's
/// em height: a full-width character then advances Pitch drawing units (the
/// character pitch of a grid), the others in proportion.
int FitLineAt(const QString& Text, int From, const TFont& Font, int Width, TFormatOptions Options,
              TDXArray& Dx, int& Offset, int& Consumed, double Pitch = 0);

}  // namespace vz
