// Stored properties of fonts, pens and brushes, under the names and with the
// defaults that stored forms use.
#include "core/Properties.h"
#include "graphics/Graphics.h"

namespace vz {

namespace {

// Only these four charsets have names. HANGUL_CHARSET, for one, has none, which is why the Charset
// property also sets IntegerFallback.
constexpr TEnumIdent CharsetIdents[] = {{ANSI_CHARSET, "ANSI_CHARSET"},
                                        {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
                                        {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
                                        {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}};
// Set members carry their bit number.
constexpr TEnumIdent FontStyleIdents[] = {
    {0, "fsBold"}, {1, "fsItalic"}, {2, "fsUnderline"}, {3, "fsStrikeOut"}};
// In this and the other tables the string is the stored spelling, so changing one changes what
// stored forms must contain.
constexpr TEnumIdent PitchIdents[] = {
    {fpDefault, "fpDefault"}, {fpVariable, "fpVariable"}, {fpFixed, "fpFixed"}};
constexpr TEnumIdent PenStyleIdents[] = {{psSolid, "psSolid"},
                                         {psDash, "psDash"},
                                         {psDot, "psDot"},
                                         {psDashDot, "psDashDot"},
                                         {psDashDotDot, "psDashDotDot"},
                                         {psClear, "psClear"},
                                         {psInsideFrame, "psInsideFrame"}};
// The sixteen modes are the sixteen ways to combine a pen bit with a destination bit.
constexpr TEnumIdent PenModeIdents[] = {{pmBlack, "pmBlack"},
                                        {pmWhite, "pmWhite"},
                                        {pmNop, "pmNop"},
                                        {pmNot, "pmNot"},
                                        {pmCopy, "pmCopy"},
                                        {pmNotCopy, "pmNotCopy"},
                                        {pmMergePenNot, "pmMergePenNot"},
                                        {pmMaskPenNot, "pmMaskPenNot"},
                                        {pmMergeNotPen, "pmMergeNotPen"},
                                        {pmMaskNotPen, "pmMaskNotPen"},
                                        {pmMerge, "pmMerge"},
                                        {pmNotMerge, "pmNotMerge"},
                                        {pmMask, "pmMask"},
                                        {pmNotMask, "pmNotMask"},
                                        {pmXor, "pmXor"},
                                        {pmNotXor, "pmNotXor"}};
// The six styles after bsClear are hatches, whose gaps follow the canvas's background mode.
constexpr TEnumIdent BrushStyleIdents[] = {
    {bsSolid, "bsSolid"},       {bsClear, "bsClear"},         {bsHorizontal, "bsHorizontal"},
    {bsVertical, "bsVertical"}, {bsFDiagonal, "bsFDiagonal"}, {bsBDiagonal, "bsBDiagonal"},
    {bsCross, "bsCross"},       {bsDiagCross, "bsDiagCross"}};

}  // namespace

// The getters and setters capture a bare this, so the published entries can be used only while the
// font lives. The same holds for pens and brushes.
void TFont::Publish(TPropertyList& P) {
  TPersistent::Publish(P);
  // The setter narrows to a byte, so a charset given as a number has to lie within 0 to 255.
  P.Enum(
       QStringLiteral("Charset"), CharsetIdents, [this] { return int(Charset()); },
       [this](int V) { SetCharset(uint8_t(V)); })
      .Default(int(DEFAULT_CHARSET))
      .IntegerFallback = true;
  // A system colour, not a fixed black as for pens: text follows the desktop's colours until a
  // form sets its own.
  P.Color(
       QStringLiteral("Color"), [this] { return Color(); }, [this](int32_t V) { SetColor(V); })
      .Default(int(clWindowText));
  // Neither Default nor WriteAlways is given here, so the property list's own rule decides whether
  // the height is stored.
  P.Integer(
      QStringLiteral("Height"), [this] { return Height(); }, [this](int V) { SetHeight(V); });
  // Always stored, an empty name too: a new font has a face of its own.
  P.String(
       QStringLiteral("Name"), [this] { return Name(); }, [this](const QString& V) { SetName(V); })
      .WriteAlways();
  P.Enum(
       QStringLiteral("Pitch"), PitchIdents, [this] { return int(Pitch()); },
       [this](int V) { SetPitch(TFontPitch(V)); })
      .Default(int(fpDefault));
  // The value is a bit mask indexed by the numbers in FontStyleIdents: bold with underline is bits
  // 0 and 2, that is 5.
  P.Set(
      QStringLiteral("Style"), FontStyleIdents, [this] { return uint64_t(Style()); },
      [this](uint64_t V) { SetStyle(TFontStyles(V)); });
}

// The defaults describe a solid black pen of width 1 in copy mode. They have to agree with the
// state of a newly made pen, since a value left out of a form is not set on reading.
void TPen::Publish(TPropertyList& P) {
  TPersistent::Publish(P);
  P.Color(
       QStringLiteral("Color"), [this] { return Color(); }, [this](int32_t V) { SetColor(V); })
      .Default(int(clBlack));
  P.Enum(
       QStringLiteral("Mode"), PenModeIdents, [this] { return int(Mode()); },
       [this](int V) { SetMode(TPenMode(V)); })
      .Default(int(pmCopy));
  // Shares its name with the font's Style but is a single choice, not a set, so it goes through
  // Enum and its own table.
  P.Enum(
       QStringLiteral("Style"), PenStyleIdents, [this] { return int(Style()); },
       [this](int V) { SetStyle(TPenStyle(V)); })
      .Default(int(psSolid));
  // The default is 1, not 0, because the two differ once the canvas is scaled: at scale 3 a width
  // of 1 draws three device pixels, while 0 stays at one.
  P.Integer(
       QStringLiteral("Width"), [this] { return Width(); }, [this](int V) { SetWidth(V); })
      .Default(1);
}

// The defaults describe a solid white brush, and as with the pen they have to match a new object.
void TBrush::Publish(TPropertyList& P) {
  TPersistent::Publish(P);
  P.Color(
       QStringLiteral("Color"), [this] { return Color(); }, [this](int32_t V) { SetColor(V); })
      .Default(int(clWhite));
  // bsClear is a stored style of its own, not a colour: it leaves the inside of a shape untouched,
  // whereas the default bsSolid paints it white.
  P.Enum(
       QStringLiteral("Style"), BrushStyleIdents, [this] { return int(Style()); },
       [this](int V) { SetStyle(TBrushStyle(V)); })
      .Default(int(bsSolid));
}

}  // namespace vz
