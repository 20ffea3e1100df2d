// TStringList: sorting, searching, and loading files in the encodings met in
// practice.

#include "core/Exceptions.h"
#include "core/StringList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;

namespace {

// Writes Bytes to Name in Dir and returns the full path. F is closed by its destructor on return,
// so the caller can read the file at once; an existing file of that name is replaced. The check is
// EXPECT because ASSERT cannot be used in a function that returns a value.
QString WriteFile(const QTemporaryDir& Dir, const char* Name, const QByteArray& Bytes) {
  const QString Path = Dir.filePath(QString::fromLatin1(Name));
  QFile F(Path);
  EXPECT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
  return Path;
}

// "あ漢字ｶﾅ～①" in code page 932 (～ and ① are the code page's own
// mappings: U+FF5E and the vendor row 13).
const QByteArray KCp932Line("\x82\xA0\x8A\xBF\x8E\x9A\xB6\xC5\x81\x60\x87\x40");
// The same seven characters as KCp932Line, which holds them in 12 bytes: two for each full-width
// one, one each for ｶ and ﾅ. Change both together, since the load and save tests compare one with
// the other.
const QString KJapanese = QString::fromUtf8("あ漢字ｶﾅ～①");

}  // namespace

TEST(StringList, SortedListsUseTheCaseInsensitiveOrder) {
  TStringList L;
  L.SetSorted(true);
  // Seven adds leave five lines, and the spelling added first is the one kept.
  for (const char* S : {"banana", "Apple", "cherry", "apple", "BANANA", "ｶﾅ", "Äpfel"})
    L.Add(QString::fromUtf8(S));
  // dupIgnore: the differently cased duplicates were not added.
  EXPECT_EQ(L.ToStringList(), QStringList({"Apple", "banana", "cherry", QString::fromUtf8("Äpfel"),
                                           QString::fromUtf8("ｶﾅ")}));
  int I = -1;
  EXPECT_TRUE(L.Find("CHERRY", I));
  EXPECT_EQ(I, 2);
  EXPECT_FALSE(L.Find("blueberry", I));
  EXPECT_EQ(I, 2);  // where it would go
  EXPECT_EQ(L.IndexOf("BaNaNa"), 1);
  // A sorted list decides positions itself, so writing to a chosen index is refused.
  EXPECT_THROW(L.Insert(0, "x"), EListError);
  EXPECT_THROW(L.SetStrings(0, "x"), EListError);

  L.SetDuplicates(dupError);
  EXPECT_THROW(L.Add("APPLE"), EListError);
  L.SetDuplicates(dupAccept);
  L.Add("APPLE");
  EXPECT_EQ(L.Strings(1), "APPLE");  // after the equal one

  // Case-sensitive: upper case sorts before lower case.
  TStringList C;
  C.SetCaseSensitive(true);
  C.SetSorted(true);
  C.Add("b");
  C.Add("B");
  C.Add("a");
  // Ordered by character code: B is 66, a is 97, b is 98.
  EXPECT_EQ(C.ToStringList(), QStringList({"B", "a", "b"}));
  EXPECT_EQ(C.IndexOf("A"), -1);
}

TEST(StringList, DeletesARangeAtOnce) {
  TStringList L(QStringList{"a", "b", "c", "d", "e"});
  int Changes = 0;
  L.OnChange = [&](TObject*) { ++Changes; };
  L.Delete(1, 3);
  EXPECT_EQ(L.ToStringList(), QStringList({"a", "e"}));
  // One notice for the call, not one for each of the three lines; a count of 0 changes nothing and
  // sends none.
  EXPECT_EQ(Changes, 1);
  L.Delete(1, 0);
  EXPECT_EQ(Changes, 1);
  EXPECT_THROW(L.Delete(1, 2), EListError);
  EXPECT_THROW(L.Delete(-1, 1), EListError);
  // The sum 1 + INT32_MAX does not fit a 32-bit int, so the range check must hold without relying
  // on that sum.
  EXPECT_THROW(L.Delete(1, INT32_MAX), EListError);
  // A refused range removes nothing, not even the part that exists.
  EXPECT_EQ(L.ToStringList(), QStringList({"a", "e"}));
}

TEST(StringList, UnsortedEditingAndIndexErrors) {
  TStringList L(QStringList{"one", "two", "three"});
  L.Insert(1, "1.5");
  L.Exchange(0, 3);
  L.Move(0, 1);
  // Insert gives one, 1.5, two, three; Exchange swaps the ends to three, 1.5, two, one; Move then
  // takes "three" from index 0 to index 1.
  EXPECT_EQ(L.ToStringList(), QStringList({"1.5", "three", "two", "one"}));
  L.Delete(0);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_THROW(L.Strings(3), EListError);
  EXPECT_THROW(L.Delete(-1), EListError);
  try {
    L.Strings(7);
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (7)");
  }
  int Where = 0;
  EXPECT_THROW(L.Find("one", Where), EListError);  // only on sorted lists
  L.SetSorted(true);
  EXPECT_EQ(L.ToStringList(), QStringList({"one", "three", "two"}));

  TStringList V;
  V.SetValues("Printer", "EPSON");
  V.SetValues("Paper", "A4");
  EXPECT_EQ(V.Values("printer"), "EPSON");
  // Setting a null value deletes the whole "Printer" line, which moves "Paper" to index 0.
  V.SetValues("Printer", QString());
  EXPECT_EQ(V.Count(), 1);
  EXPECT_EQ(V.Names(0), "Paper");

  int Changes = 0;
  L.OnChange = [&](TObject*) { ++Changes; };
  // Notices are held back until EndUpdate, which sends a single one for both adds.
  L.BeginUpdate();
  L.Add("a");
  L.Add("b");
  L.EndUpdate();
  EXPECT_EQ(Changes, 1);
}

TEST(StringList, TextSplitsEveryLineEnding) {
  TStringList L;
  // CR LF counts as one ending, and a lone LF or CR as one each; the two CR LF pairs in a row
  // enclose the empty line.
  L.SetText("a\r\nb\nc\rd\r\n\r\ne");
  EXPECT_EQ(L.ToStringList(), QStringList({"a", "b", "c", "d", "", "e"}));
  // A final line ending closes the last line and does not start an empty one. Text() puts an
  // ending after the last line as well, so "x\n" comes back unchanged.
  L.SetText("x\n");
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.Text(), "x\n");
}

TEST(StringList, LoadFromFileDecidesTheEncoding) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QByteArray Utf8 = KJapanese.toUtf8();
  // Both start with the byte order mark, and the loop appends each UTF-16 unit by hand, so this
  // load is checked without EncodeText. For 'A' (U+0041), Le gets 41 00 and Be gets 00 41.
  QByteArray Le("\xFF\xFE"), Be("\xFE\xFF");
  for (QChar C : KJapanese + QStringLiteral("\r\nABC")) {
    Le.append(char(C.unicode() & 0xFF)).append(char(C.unicode() >> 8));
    Be.append(char(C.unicode() >> 8)).append(char(C.unicode() & 0xFF));
  }
  // The rows differ in line endings and in whether the last line has one, yet each must load as
  // the same two lines. The CP932 row has no mark; its first byte, 0x82, cannot begin a UTF-8
  // character.
  struct Case {
    const char* File;
    QByteArray Bytes;
    TTextEncoding Expected;
  } Cases[] = {
      {"utf8.txt", Utf8 + "\r\nABC", TTextEncoding::UTF8},
      {"utf8bom.txt", "\xEF\xBB\xBF" + Utf8 + "\nABC\n", TTextEncoding::UTF8BOM},
      {"utf16le.txt", Le, TTextEncoding::UTF16LE},
      {"utf16be.txt", Be, TTextEncoding::UTF16BE},
      {"cp932.txt", KCp932Line + "\r\nABC\r\n", TTextEncoding::CP932},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    TStringList L;
    L.LoadFromFile(WriteFile(Dir, C.File, C.Bytes));
    EXPECT_EQ(L.Encoding(), C.Expected);
    EXPECT_EQ(L.ToStringList(), QStringList({KJapanese, "ABC"}));
  }
  // Plain ASCII is read as UTF-8 (the same text either way).
  TStringList A;
  A.LoadFromFile(WriteFile(Dir, "ascii.txt", "abc"));
  EXPECT_EQ(A.Encoding(), TTextEncoding::UTF8);
  EXPECT_EQ(A.Strings(0), "abc");
}

TEST(StringList, SaveAndLoadKeepTheText) {
  QTemporaryDir Dir;
  // The empty last line survives only if saving ends every line. The Japanese text is needed too:
  // plain ASCII saved as CP932 has the same bytes as UTF-8 and would load as UTF8.
  TStringList L(QStringList{KJapanese, QString::fromUtf8("全角　スペース"), ""});
  for (TTextEncoding E : {TTextEncoding::UTF8, TTextEncoding::UTF8BOM, TTextEncoding::UTF16LE,
                          TTextEncoding::UTF16BE, TTextEncoding::CP932}) {
    const QString Path = Dir.filePath("saved.txt");
    L.SaveToFile(Path, E);
    TStringList R;
    R.LoadFromFile(Path);
    EXPECT_EQ(R.ToStringList(), L.ToStringList()) << int(E);
    EXPECT_EQ(R.Encoding(), E);
  }
  // Each pass overwrote saved.txt, so it now holds the CP932 version; that encoding must stay last
  // in the loop.
  QFile F(Dir.filePath("saved.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_TRUE(F.readAll().startsWith(KCp932Line));
}

TEST(StringList, UnreadableFilesRaiseAFileError) {
  QTemporaryDir Dir;
  TStringList L(QStringList{"kept"});
  EXPECT_THROW(L.LoadFromFile(Dir.filePath("missing.txt")), EFOpenError);
  EXPECT_THROW(L.LoadFromFile(Dir.path()), EFOpenError);  // a directory
  // A failed load leaves the earlier lines in place.
  EXPECT_EQ(L.ToStringList(), QStringList{"kept"});
  EXPECT_THROW(L.SaveToFile(Dir.filePath("no/such/dir/x.txt")), EFCreateError);
  try {
    L.LoadFromFile(Dir.filePath("missing.txt"));
  } catch (const EFileError& E) {
    EXPECT_TRUE(E.Message().contains("missing.txt"));
  }
}

TEST(StringList, CodePage932KeepsControlBytesAndMarksWhatItCannotDecode) {
  QTemporaryDir Dir;
  // Each row begins with 82 A0 (あ), which is not valid UTF-8, so the file is taken for CP932.
  // Without it, the control bytes alone would be plain ASCII and load as UTF8.
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Text;
  } Cases[] = {
      // Control bytes are themselves (a converter rotated 0x1A, 0x1C and 0x7F).
      {"controls", QByteArray("\x82\xA0\x1A\x1C\x7F\x5C\x7E", 7),
       QString::fromUtf8("あ") + QChar(0x1A) + QChar(0x1C) + QChar(0x7F) + "\\~"},
      // A byte no character starts with is U+FFFD, not U+001A.
      {"undecodable", QByteArray("\x82\xA0\x80x", 4),
       QString::fromUtf8("あ") + QChar(0xFFFD) + "x"},
      // A lead byte cut off at the very end is U+FFFD, not dropped.
      {"cut-lead", QByteArray("\x82\xA0\x82", 3), QString::fromUtf8("あ") + QChar(0xFFFD)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringList L;
    L.LoadFromFile(WriteFile(Dir, C.Name, C.Bytes));
    EXPECT_EQ(L.Encoding(), TTextEncoding::CP932);
    // The files have no line ending; Text() adds the final one.
    EXPECT_EQ(L.Text(), C.Text + "\n");
  }
  // Saved again, the control bytes come back as they were.
  TStringList L;
  // Row 0 must stay the control bytes. The other rows lose a byte to U+FFFD, so encoding them
  // again could not restore it.
  L.LoadFromFile(WriteFile(Dir, "again", Cases[0].Bytes));
  EXPECT_EQ(EncodeCp932(L.Strings(0)), Cases[0].Bytes);
}

TEST(StringList, AZeroWidthNoBreakSpaceAfterTheMarkIsText) {
  QTemporaryDir Dir;
  // U+FEFF is also the code point of the byte order mark, so the encoded file starts with it
  // twice. In UTF-8 that is EF BB BF EF BB BF 61; loading must drop the first and keep the second.
  const QString Text = QChar(0xFEFF) + QStringLiteral("a");
  for (TTextEncoding E : {TTextEncoding::UTF8BOM, TTextEncoding::UTF16LE, TTextEncoding::UTF16BE}) {
    const QByteArray Bytes = EncodeText(Text, E);
    TStringList L;
    L.LoadFromFile(WriteFile(Dir, "mark.txt", Bytes));
    EXPECT_EQ(L.Encoding(), E) << int(E);
    EXPECT_EQ(L.Strings(0), Text) << int(E);
  }
}
