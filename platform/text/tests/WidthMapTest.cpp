#include "text/WidthMap.h"

#include <gtest/gtest.h>

using namespace vz::text;

namespace {
struct TCase {
  const char16_t* In;
  const char16_t* Out;
};
}  // namespace

TEST(WidthMap, FullWidth) {
  const TCase Cases[] = {
      {u"ABC xyz 019", u"ＡＢＣ　ｘｙｚ　０１９"},
      {u"!~\"'\\", u"！～＂＇＼"},
      {u"\u00A5100", u"￥１００"},     // yen sign stays yen, not backslash
      {u"ｶﾞｷﾞﾊﾟﾋﾟｳﾞ", u"ガギパピヴ"},  // composed
      {u"ｶﾟ", u"カ゜"},                // no semi-voiced ka: mark kept apart
      {u"ﾄﾗｸﾀ", u"トラクタ"},
      {u"｡｢｣､･ｰｦｧｯ", u"。「」、・ーヲァッ"},
      {u"ひらがな漢字", u"ひらがな漢字"},  // unchanged
      {u"ＡＢ", u"ＡＢ"},                  // already full width
      {u"\u00E9\u2460", u"\u00E9\u2460"},  // not covered: unchanged
      {u"", u""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MapFullWidth(QString::fromUtf16(C.In)), QString::fromUtf16(C.Out))
        << QString::fromUtf16(C.In).toStdString();
}

TEST(WidthMap, HalfWidth) {
  const TCase Cases[] = {
      {u"ＡＢＣ　ｘｙｚ　０１９", u"ABC xyz 019"},
      {u"！～＂＇＼", u"!~\"'\\"},
      {u"￥１００", u"\u00A5100"},
      {u"ガギパピヴ", u"ｶﾞｷﾞﾊﾟﾋﾟｳﾞ"},  // decomposed: longer than the input
      {u"トラクタ", u"ﾄﾗｸﾀ"},
      {u"。「」、・ーヲァッ゛゜", u"｡｢｣､･ｰｦｧｯﾞﾟ"},
      {u"ひらがな漢字", u"ひらがな漢字"},  // unchanged
      {u"ヵヶヮ", u"ヵヶヮ"},              // no half-width forms: unchanged
      {u"abc", u"abc"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MapHalfWidth(QString::fromUtf16(C.In)), QString::fromUtf16(C.Out))
        << QString::fromUtf16(C.In).toStdString();
  EXPECT_EQ(MapHalfWidth(QStringLiteral("ガ")).size(), 2);
}

TEST(WidthMap, RoundTrip) {
  const QString Half = QString::fromUtf16(u"ｱｲｳｴｵｶﾞｻﾞﾀﾞﾊﾞﾊﾟﾜｦﾝ ABC-123");
  EXPECT_EQ(MapHalfWidth(MapFullWidth(Half)), Half);
}
