// The demo's letter in vertical writing: a notice of a new office, its
// paragraphs flowed in columns from the right with kinsoku and indents, the
// dates and house numbers upright among the kanji, and the names with their
// readings beside them.
#include "demo/DemoLetter.h"
#include "core/StringList.h"
#include "preview/vzPrev.h"

#include <QStringList>

namespace vz {

namespace {

const char* const kLetterBody[] = {
    "拝啓　師走の候、皆様にはますますご清栄のこととお喜び申し上げます。平素は格別のお引き立て"
    "をいただき、厚く御礼申し上げます。",
    "さて、このたび弊社は令和8年12月25日をもちまして、本社を下記へ移転する運びとなりました。"
    "新しい事務所は駅から歩いて3分、これまで以上に皆様のお役に立てるものと存じます。",
    "なお、12月24日までは旧事務所にて平常どおり営業いたします。今後とも変わらぬご愛顧を賜り"
    "ますよう、お願い申し上げます。",
};

}  // namespace

void DrawLetter(TCustomvzPrev* Prev) {
  // Tenths of a millimetre on the A4 page: columns every 9 mm from the
  // right margin, 23 cm long.
  constexpr int Right = 1850, Left = 250, Top = 350, Bottom = 2650, Pitch = 90;
  Prev->BeginDoc();
  Prev->FontName(QStringLiteral("IPAMincho"));
  Prev->FontSize(14);
  Prev->SetKinsokuRules(krJapanese);
  // The heading in the first column.
  int X = Right - Pitch / 2;
  Prev->TextOutRubyTate(X, Top, QStringLiteral("本社移転のご案内"));
  X -= 2 * Pitch;
  QStringList Body;
  for (const char* P : kLetterBody) Body << QString::fromUtf8(P);
  TStringList SL(Body);
  X = Prev->StringListOutTate(SL, FormatBit(foJustify), Left, X + Pitch / 2, Top, Bottom, Pitch, 0,
                              2, TateBit(ttIndent) | TateBit(ttTateChuYoko));
  // The closing word at the foot, an empty column, the new address.
  TStringList Closing(QStringList{QStringLiteral("敬具"), QString()});
  X = Prev->StringListOutTate(Closing, FormatBit(foRight), Left, X, Top, Bottom, Pitch, 0, 2);
  TStringList Address(QStringList{QStringLiteral("新住所　東京都千代田区神田錦町3丁目12番地")});
  X = Prev->StringListOutTate(Address, 0, Left, X, Top + 90, Bottom, Pitch, 0, 2);
  // The date at the head of its column, the sender at the foot of the
  // next ones, the addressee at the head of the last.
  X -= Pitch;
  TStringList Date(QStringList{QStringLiteral("令和8年12月1日")});
  X = Prev->StringListOutTate(Date, 0, Left, X, Top + 90, Bottom, Pitch, 0, 2,
                              TateBit(ttTateChuYoko));
  // Flush to the foot: the base text's length (full-width characters are
  // as long down a column as across).
  auto AtFoot = [&](int Column, const char* Base, const char* Marked) {
    const int Length = Prev->Canvas()->TextWidth(QString::fromUtf8(Base));
    Prev->TextOutRubyTate(Column, Bottom - Length, QString::fromUtf8(Marked));
  };
  AtFoot(X - Pitch / 2, "株式会社東雲商事", "株式会社｜東雲《しののめ》商事");
  X -= Pitch;
  AtFoot(X - Pitch / 2, "代表取締役　御手洗誠", "代表取締役　｜御手洗《み たら い》誠");
  X -= 2 * Pitch;
  Prev->FontSize(16);
  Prev->TextOutRubyTate(X - Pitch / 2, Top, QStringLiteral("｜小鳥遊《たかなし》様"));
  Prev->EndDoc();
}

}  // namespace vz
