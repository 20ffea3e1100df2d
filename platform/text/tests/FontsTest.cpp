#include "text/Fonts.h"
#include "text/TextEngine.h"
#include "TextTestUtil.h"

#include <QFileInfo>
#include <QFont>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace vz;
using namespace vz::text;
using namespace vz::testutil;

namespace {

struct TAlias {
  const char16_t* Face;
  const char* File;  // file name of the font it must resolve to
};

const TAlias kAliases[] = {
    {u"ＭＳ Ｐゴシック", "ipagp.ttf"},
    {u"ＭＳ ゴシック", "ipag.ttf"},
    {u"ＭＳ 明朝", "ipam.ttf"},
    {u"ＭＳ Ｐ明朝", "ipamp.ttf"},
    {u"MS PGothic", "ipagp.ttf"},
    {u"MS Gothic", "ipag.ttf"},
    {u"MS Mincho", "ipam.ttf"},
    {u"MS PMincho", "ipamp.ttf"},
    {u"MS UI Gothic", "ipagp.ttf"},
    {u"Courier New", "LiberationMono-Regular.ttf"},
    {u"Arial", "LiberationSans-Regular.ttf"},
    {u"Times New Roman", "LiberationSerif-Regular.ttf"},
    {u"MS Sans Serif", "LiberationSans-Regular.ttf"},
    {u"Tahoma", "LiberationSans-Regular.ttf"},
    {u"@ＭＳ 明朝", "ipam.ttf"},
    {u"@ＭＳ Ｐゴシック", "ipagp.ttf"},
};

QString FileName(const TResolvedFace& R) { return QFileInfo(R.Face->FilePath()).fileName(); }

}  // namespace

TEST(FaceAliases, WindowsFaceNamesResolveToTheirFontFiles) {
  for (const TAlias& A : kAliases) {
    const QString Face = QString::fromUtf16(A.Face);
    const TResolvedFace R = ResolveFace(Face);
    EXPECT_EQ(FileName(R), QString::fromLatin1(A.File)) << Face.toStdString();
    EXPECT_TRUE(R.Known) << Face.toStdString();
    EXPECT_EQ(R.Vertical, Face.startsWith(u'@')) << Face.toStdString();
  }
}

TEST(FaceAliases, QtResolvesTheAliasesToTheSameFonts) {
  // The alias file was loaded before the application object built its font
  // database, so Qt's own matching (widgets, dialogs) agrees with ours.
  // Compared by the font's own tables, not by the (localised) family name.
  for (const TAlias& A : kAliases) {
    const QString Face = QString::fromUtf16(A.Face);
    if (Face.startsWith(u'@')) continue;
    QFont Font(Face);
    Font.setPixelSize(20);
    Font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont Raw = QRawFont::fromFont(Font);
    ASSERT_TRUE(Raw.isValid()) << Face.toStdString();
    EXPECT_EQ(Raw.fontTable("name"), ResolveFace(Face).Face->Table("name")) << Face.toStdString();
  }
}

TEST(FaceAliases, UnknownFacesFallBackToAJapaneseFace) {
  for (const QString& Face : {QStringLiteral("No Such Face 8723"), QStringLiteral("@No Such Face"),
                              QString(), QStringLiteral("sans-serif")}) {
    const TResolvedFace R = ResolveFace(Face);
    ASSERT_TRUE(R.Face) << Face.toStdString();
    EXPECT_TRUE(R.Face->HasChar(U'あ') && R.Face->HasChar(U'ア') && R.Face->HasChar(U'漢'))
        << Face.toStdString() << " -> " << R.Face->FilePath().toStdString();
    EXPECT_EQ(R.Face, FallbackFace());
  }
  EXPECT_EQ(QFileInfo(FallbackFace()->FilePath()).fileName(), QStringLiteral("ipagp.ttf"));
}

TEST(FaceAliases, StylesUseRealFacesOrAreSynthesised) {
  const TResolvedFace ArialBold = ResolveFace(QStringLiteral("Arial"), FW_BOLD, false);
  EXPECT_EQ(FileName(ArialBold), QStringLiteral("LiberationSans-Bold.ttf"));
  EXPECT_FALSE(ArialBold.SynthBold);
  const TResolvedFace TimesItalic = ResolveFace(QStringLiteral("Times New Roman"), FW_NORMAL, true);
  EXPECT_EQ(FileName(TimesItalic), QStringLiteral("LiberationSerif-Italic.ttf"));
  EXPECT_FALSE(TimesItalic.SynthItalic);
  // The IPA faces have one style only.
  const TResolvedFace GothicBold = ResolveFace(QStringLiteral("ＭＳ ゴシック"), FW_BOLD, true);
  EXPECT_EQ(FileName(GothicBold), QStringLiteral("ipag.ttf"));
  EXPECT_TRUE(GothicBold.SynthBold);
  EXPECT_TRUE(GothicBold.SynthItalic);
}

TEST(FaceAliases, LongFaceNamesAreCutToTheDescriptionField) {
  // 40 characters: the description keeps the first 31.
  const QString Long = QStringLiteral("@ＭＳ 明朝") + QString(33, u'x');
  TLogFont F;
  F.SetFaceName(Long);
  EXPECT_EQ(F.FaceName(), Long.left(LF_FACESIZE - 1));
  // An unknown (cut) name still draws with a Japanese face, vertically.
  const TResolvedFace R = ResolveFace(F);
  EXPECT_TRUE(R.Vertical);
  EXPECT_TRUE(R.Face->HasChar(U'漢'));
}

TEST(FaceAliases, InitFontsIsIdempotent) {
  const auto Painter = TextRunPainter();
  InitFonts();
  InitFonts();
  EXPECT_EQ(TextRunPainter(), Painter);
  EXPECT_EQ(FileName(ResolveFace(QStringLiteral("ＭＳ 明朝"))), QStringLiteral("ipam.ttf"));
}

// JIS X 0213 characters outside the Basic Multilingual Plane draw: from the
// font's face where it has them, else from the supplement face of its style.
TEST(FaceAliases, CharactersOutsideTheBmpComeFromTheSupplementFace) {
  const QString Text = QStringLiteral("𠮷野家𩸽𠀋𡈽");
  struct TCase {
    const char16_t* Face;
    const char* Family;
  } const Cases[] = {{u"ＭＳ 明朝", "Noto Serif CJK JP"}, {u"ＭＳ Ｐゴシック", "Noto Sans CJK JP"}};
  for (const TCase& K : Cases) {
    const TScaledFont F(LogFont(QString::fromUtf16(K.Face), -100));
    const std::vector<TGlyphSlot> Slots = F.Layout(Text);
    for (int I : {0, 4, 6, 8}) {  // the leading halves of the pairs
      ASSERT_TRUE(Slots[size_t(I)].Face) << I;
      EXPECT_NE(Slots[size_t(I)].Glyph, 0u) << I;
      EXPECT_GT(Slots[size_t(I)].Advance, 0.9) << I;
    }
    // 𠮷 is one the IPA faces lack; 𩸽 they have.
    EXPECT_EQ(Slots[0].Face->Family(), QString::fromLatin1(K.Family));
    EXPECT_EQ(Slots[4].Face, &F.Face());
    EXPECT_EQ(Slots[2].Face, &F.Face());  // 野: the font's own face
  }
  // Drawn: the first cell holds the character's ink, not an empty box.
  QImage Img = WhiteImage(800, 200);
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(QStringLiteral("ＭＳ 明朝"), -100));
    C.TextOut(10, 10, QStringLiteral("𠮷"));
  }
  const QRect Ink = InkBox(Img);
  ASSERT_FALSE(Ink.isNull());
  int Dark = 0;
  for (int Y = Ink.top(); Y <= Ink.bottom(); ++Y)
    for (int X = Ink.left(); X <= Ink.right(); ++X) Dark += qGray(Img.pixel(X, Y)) < 128;
  // A box outline covers a few per cent of its cell; the character far more.
  EXPECT_GT(Dark, Ink.width() * Ink.height() / 8);
}
