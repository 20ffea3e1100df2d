// The binary component stream byte for byte, its text form, reading into
// components and forms, and damaged streams.

#include "Fixture.h"
#include "streaming/src/StreamFormat.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <limits>

using namespace vz;
using namespace vzfix;

namespace {

// Expected bytes, built independently of the writer.
QByteArray Hex(const char* Text) { return QByteArray::fromHex(QByteArray(Text).replace(' ', "")); }
// A name as the stream holds it: one length byte, then the characters, so Flag gives 04 46 6C 61
// 67. Only for text of up to 255 bytes.
QByteArray S(const char* Name) {
  const QByteArray B(Name);
  return char(B.size()) + B;
}
// The start of a stream without a flags byte: signature, class name, component name. The caller
// adds the property list and the child list, each with its closing 00.
QByteArray Header(const char* Class, const char* Name) { return "TPF0" + S(Class) + S(Name); }

QByteArray Written(const std::function<void(TWriter&)>& Fn) {
  TMemoryStream M;
  TWriter W(M);
  Fn(W);
  return M.Bytes();
}

// Registers the fixture classes once before the first test runs; reading needs them to create
// components from class names.
struct Registered : ::testing::Environment {
  void SetUp() override { RegisterFixtures(); }
};
// Added during static initialisation, which is early enough for the environment to be in place
// when the tests start. GoogleTest takes ownership of the object.
const auto* const GRegistered = ::testing::AddGlobalTestEnvironment(new Registered);

// The fixture with a value in every kind of property.
void Fill(TFixture& F) {
  // These values, FixtureBytes and KFixtureText describe the same component three times over, so a
  // change to one has to be made in all three.
  F.SetName("Fixture1");
  F.Number = -129;
  F.Big = 5000000000;
  F.Flag = false;
  F.Ratio = 0.5;
  F.Text = QString::fromUtf8("日本");
  F.Shade = shDark;
  F.Sides = (1u << sdLeft) | (1u << sdRight);
  F.Color = int32_t(0x8000000F);  // the button-face system colour
  F.Cursor = crHandPoint;
  F.OnClick = "Button1Click";
  F.Font.Height = -16;
  F.PenWidth = 3;
  TFixItem* I = F.Items.Add();
  I->Width = 10;
  I->Caption = "A";
  // An item with nothing to store: it still takes its own list, 01 00, in the stream.
  F.Items.Add();
  F.HasList = true;
  F.Values = {1, 300};
  F.Note = "memo";
  F.Blob = Hex("00FF");
}

const QByteArray& FixtureBytes() {
  // Integers take the smallest size: -129 is FF7F in 16 bits, stored low byte first as 7F FF.
  // 5000000000 is 0x12A05F200 and needs tag 13 with eight bytes. For 0.5 the exponent is 1022 -
  // 1023 + 16383 = 0x3FFE and only the top bit of the significand is set. In Items the first item
  // runs from 01 to 00, the empty second one is 01 00, and the next 00 closes the collection. The
  // last 00 00 ends the properties and the children.
  static const QByteArray B =
      Header("TFixture", "Fixture1") + S("Number") + Hex("03 7F FF") + S("Big") +
      Hex("13 00 F2 05 2A 01 00 00 00") + S("Flag") + Hex("08") + S("Ratio") +
      Hex("05 00 00 00 00 00 00 00 80 FE 3F") + S("Text") + Hex("12 02 00 00 00 E5 65 2C 67") +
      S("Shade") + Hex("07") + S("shDark") + S("Sides") + Hex("0B") + S("sdLeft") + S("sdRight") +
      Hex("00") + S("Color") + Hex("07") + S("clBtnFace") + S("Cursor") + Hex("07") +
      S("crHandPoint") + S("OnClick") + Hex("07") + S("Button1Click") + S("Font.Height") +
      Hex("02 F0") + S("Pen.Width") + Hex("02 03") + S("Items") + Hex("0E") + Hex("01") +
      S("Width") + Hex("02 0A") + S("Caption") + Hex("06 01 41") + Hex("00") + Hex("01 00") +
      Hex("00") + S("Values") + Hex("01 02 01 03 2C 01 00") + S("Note") + Hex("06 04") + "memo" +
      S("Blob") + Hex("0A 02 00 00 00 00 FF") + Hex("00 00");
  return B;
}

// Closing brackets stand on the line of the last element, and strings that print are shown as they
// are; the test compares the text to the last character.
const char* const KFixtureText =
    "object Fixture1: TFixture\n"
    "  Number = -129\n"
    "  Big = 5000000000\n"
    "  Flag = False\n"
    "  Ratio = 0.5\n"
    "  Text = '日本'\n"
    "  Shade = shDark\n"
    "  Sides = [sdLeft, sdRight]\n"
    "  Color = clBtnFace\n"
    "  Cursor = crHandPoint\n"
    "  OnClick = Button1Click\n"
    "  Font.Height = -16\n"
    "  Pen.Width = 3\n"
    "  Items = <\n"
    "    item\n"
    "      Width = 10\n"
    "      Caption = 'A'\n"
    "    end\n"
    "    item\n"
    "    end>\n"
    "  Values = (\n"
    "    1\n"
    "    300)\n"
    "  Note = 'memo'\n"
    "  Blob = {\n"
    "    00FF}\n"
    "end\n";

}  // namespace

// ---- Values -----------------------------------------------------------------------

TEST(StreamValues, IntegersTakeTheSmallestTag) {
  // The values sit on both sides of each size limit: -128 still fits one byte, -129 needs two,
  // -32769 needs four, and 2147483648 needs eight. Negative numbers are stored in two's
  // complement, low byte first.
  struct Case {
    int64_t V;
    const char* Bytes;
  } Cases[] = {
      {-129, "03 7F FF"},
      {-128, "02 80"},
      {127, "02 7F"},
      {128, "03 80 00"},
      {-32768, "03 00 80"},
      {32767, "03 FF 7F"},
      {-32769, "04 FF 7F FF FF"},
      {32768, "04 00 80 00 00"},
      {0, "02 00"},
      {std::numeric_limits<int32_t>::min(), "04 00 00 00 80"},
      {int64_t(std::numeric_limits<int32_t>::max()) + 1, "13 00 00 00 80 00 00 00 00"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.V);
    const QByteArray B = Written([&](TWriter& W) { W.WriteInteger(C.V); });
    EXPECT_EQ(B.toHex(' '), Hex(C.Bytes).toHex(' '));
    TMemoryStream M(B);
    TReader R(M);
    EXPECT_EQ(R.ReadInt64(), C.V);
  }
  // Every integer tag is accepted; a value beyond 32 bits is not an Integer.
  TMemoryStream M(
      Hex("04 05 00 00 00 03 05 00 13 05 00 00 00 00 00 00 00 13 00 00 00 80 00 00 00 00"));
  TReader R(M);
  EXPECT_EQ(R.ReadInteger(), 5);
  EXPECT_EQ(R.ReadInteger(), 5);
  EXPECT_EQ(R.ReadInteger(), 5);
  EXPECT_THROW(R.ReadInteger(), EReadError);
}

TEST(StreamValues, StringsTakeTheTagTheRulesChoose) {
  // The two lengths around the limit of a one-byte count: 255 gives 06 FF, 256 needs tag 0C with a
  // four-byte count of 00 01 00 00.
  const QString X255(255, u'x'), X256(256, u'x');
  // What decides is the UTF-8 size against twice the number of UTF-16 units, with a tie going to
  // the wide form. The length behind tag 12 counts units, not bytes: 日本 has 02 and then four
  // bytes. Behind tag 14 it counts bytes.
  struct Case {
    QString V;
    QByteArray Bytes;
  } Cases[] = {
      {QString(), Hex("12 00 00 00 00")},
      {"abc", Hex("06 03 61 62 63")},
      {X255, Hex("06 FF") + X255.toLatin1()},
      {X256, Hex("0C 00 01 00 00") + X256.toLatin1()},
      {QString::fromUtf8("日本"), Hex("12 02 00 00 00 E5 65 2C 67")},
      {QString::fromUtf8("ﾊｶﾞｷ"), Hex("12 04 00 00 00 8A FF 76 FF 9E FF 77 FF")},
      {QString::fromUtf8("ab日"), Hex("14 05 00 00 00 61 62 E6 97 A5")},  // 5 < 6
      {QString::fromUtf8("a日"), Hex("12 02 00 00 00 61 00 E5 65")},      // 4 = 4
      {QString::fromUtf8("é"), Hex("12 01 00 00 00 E9 00")},              // 2 = 2
      {QString::fromUtf8("aé"), Hex("14 03 00 00 00 61 C3 A9")},          // 3 < 4
      {QString::fromUtf8("a😀"), Hex("14 05 00 00 00 61 F0 9F 98 80")},    // 5 < 6
      {QString("abc") + QChar(0xD800),
       Hex("12 04 00 00 00 61 00 62 00 63 00 00 D8")},  // UTF-8 cannot hold it
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.V.toStdString());
    const QByteArray B = Written([&](TWriter& W) { W.WriteString(C.V); });
    EXPECT_EQ(B.toHex(' '), C.Bytes.toHex(' '));
    TMemoryStream M(B);
    TReader R(M);
    EXPECT_EQ(R.ReadString(), C.V);
    EXPECT_EQ(R.Available(), 0);
  }
  // Single-byte strings with bytes above 127 come from the Japanese code page.
  TMemoryStream M(Hex("06 02 82 A0 0C 02 00 00 00 B6 C5"));
  TReader R(M);
  // 82 A0 is one character of two bytes, while B6 C5 in the next string are two half-width
  // characters of one byte each, so the byte count is not the character count.
  EXPECT_EQ(R.ReadString(), QString::fromUtf8("あ"));
  EXPECT_EQ(R.ReadString(), QString::fromUtf8("ｶﾅ"));
}

TEST(StreamValues, BinaryListsSetsAndFloats) {
  // All values go into one stream back to back, so the reads below must follow in the same order;
  // one that takes too much or too little upsets the next.
  const QByteArray B = Written([](TWriter& W) {
    W.WriteBinary(Hex("DEADBEEF"));
    W.WriteBinary(QByteArray());
    W.WriteListBegin();
    W.WriteString("a");
    W.WriteInteger(-1);
    W.WriteListEnd();
    W.WriteSet({"sdTop"});
    // The identifier True is stored as the bare tag 09 without a name, which is why ReadBoolean
    // can take it below.
    W.WriteIdent("True");
    // The exponent is 1024 - 1023 + 16383 = 0x4000; with the sign bit it is 0xC000, stored as 00
    // C0.
    W.WriteFloat(-2.0);
    W.WriteSingle(1.5f);
  });
  EXPECT_EQ(B.toHex(' '),
            (Hex("0A 04 00 00 00 DE AD BE EF  0A 00 00 00 00  01 06 01 61 02 FF 00") + Hex("0B") +
             S("sdTop") + Hex("00 09") + Hex("05 00 00 00 00 00 00 00 80 00 C0  0F 00 00 C0 3F"))
                .toHex(' '));
  TMemoryStream M(B);
  TReader R(M);
  EXPECT_EQ(R.ReadBinary(), Hex("DEADBEEF"));
  EXPECT_EQ(R.ReadBinary(), QByteArray());
  R.ReadListBegin();
  EXPECT_EQ(R.ReadString(), "a");
  EXPECT_FALSE(R.EndOfList());
  EXPECT_EQ(R.ReadInteger(), -1);
  EXPECT_TRUE(R.EndOfList());
  R.ReadListEnd();
  EXPECT_EQ(R.ReadSet(), QStringList{"sdTop"});
  EXPECT_TRUE(R.ReadBoolean());
  EXPECT_EQ(R.ReadFloat(), -2.0);
  EXPECT_EQ(R.ReadFloat(), 1.5);
  // Doubles survive the extended form exactly, tiny and huge ones too.
  for (double V : {0.1, -1e-310, 1.7976931348623157e308, 5e-324, -0.0, 123456789.125}) {
    TMemoryStream F(Written([&](TWriter& W) { W.WriteFloat(V); }));
    TReader FR(F);
    const double Back = FR.ReadFloat();
    // Compares the bits, as -0.0 == 0.0 would hold even if the sign were lost. -1e-310 and 5e-324
    // are subnormal and take the shifting branch of DoubleToExtended.
    EXPECT_EQ(std::memcmp(&Back, &V, sizeof V), 0) << V;
  }
}

// ---- Components -----------------------------------------------------------------

TEST(ComponentStream, FixtureIsWrittenByteForByte) {
  TFixture F(nullptr);
  Fill(F);
  EXPECT_EQ(WriteComponentToBytes(&F).toHex(' '), FixtureBytes().toHex(' '));
  // Defaults are not written: a fresh component has only its header.
  TFixture Fresh(nullptr);
  EXPECT_EQ(WriteComponentToBytes(&Fresh).toHex(' '),
            (Header("TFixture", "") + Hex("00 00")).toHex(' '));
}

TEST(ComponentStream, ReadingRestoresEveryValueInTheReadingState) {
  TFixture F(nullptr);
  F.SetName("Other");
  F.Items.Add()->Width = 99;  // replaced by the stored items
  ReadComponentFromBytes(FixtureBytes(), &F);
  EXPECT_EQ(F.Name(), "Fixture1");
  EXPECT_EQ(F.Number, -129);
  EXPECT_EQ(F.Big, 5000000000);
  EXPECT_FALSE(F.Flag);
  EXPECT_EQ(F.Ratio, 0.5);
  EXPECT_EQ(F.Text, QString::fromUtf8("日本"));
  EXPECT_EQ(F.Shade, shDark);
  EXPECT_EQ(F.Sides, (1u << sdLeft) | (1u << sdRight));
  EXPECT_EQ(F.Color, int32_t(0x8000000F));
  EXPECT_EQ(F.Cursor, crHandPoint);
  EXPECT_EQ(F.OnClick, "Button1Click");
  EXPECT_EQ(F.Font.Height, -16);
  // Font.Name is not in the bytes, so reading must leave it as the fixture had it.
  EXPECT_EQ(F.Font.Name, "Courier New");
  EXPECT_EQ(F.PenWidth, 3);
  ASSERT_EQ(F.Items.Count(), 2);
  EXPECT_EQ(F.Items.Items(0)->Width, 10);
  EXPECT_EQ(F.Items.Items(0)->Caption, "A");
  // The stored second item has no properties, so its width is the default and not the 99 from
  // before.
  EXPECT_EQ(F.Items.Items(1)->Width, 0);
  EXPECT_EQ(F.Values, (std::vector<int>{1, 300}));
  EXPECT_EQ(F.Note, "memo");
  EXPECT_EQ(F.Blob, Hex("00FF"));
  EXPECT_TRUE(F.SawReading);
  EXPECT_TRUE(F.SawLoading);
  EXPECT_EQ(F.LoadedCount, 1);
  // The state bits belong to the reading alone and must be cleared when the call returns.
  EXPECT_EQ(F.ComponentState() & (csReading | csLoading), 0u);
  // Written again: the same bytes.
  F.HasList = true;
  EXPECT_EQ(WriteComponentToBytes(&F), FixtureBytes());
}

TEST(ComponentStream, StoredNameIsMadeUniqueAmongTheOwnersComponents) {
  TComponent Owner(nullptr);
  auto* First = new TFixture(&Owner);
  First->SetName("Fixture1");
  new TFixture(&Owner);
  // With Fixture1 and Fixture1_1 taken, the stored name Fixture1 has to go on to the suffix _2.
  // The component made at the end gets _3 in the same way.
  Owner.Components(1)->SetName("Fixture1_1");
  auto* Third = new TFixture(&Owner);
  ReadComponentFromBytes(FixtureBytes(), Third);
  EXPECT_EQ(Third->Name(), "Fixture1_2");
  ReadComponentFromBytes(FixtureBytes(), First);  // its own name is no clash
  EXPECT_EQ(First->Name(), "Fixture1");
  // No instance given: the registry makes one, owned by Owner.
  TComponent* Made = ReadComponentFromBytes(FixtureBytes(), nullptr, &Owner);
  ASSERT_NE(dynamic_cast<TFixture*>(Made), nullptr);
  EXPECT_EQ(Made->Owner(), &Owner);
  EXPECT_EQ(Made->Name(), "Fixture1_3");
}

TEST(ComponentStream, UnknownPropertyRaisesAndKeepsWhatWasRead) {
  // Number = 7, then Bogus = 1, then Note = n: the unknown property stands between two good ones,
  // so the checks can tell what came before the error from what came after.
  const QByteArray B = Header("TFixture", "F") + S("Number") + Hex("02 07") + S("Bogus") +
                       Hex("02 01") + S("Note") + Hex("06 01 6E") + Hex("00 00");
  Events().clear();
  TFixture F(nullptr);
  try {
    ReadComponentFromBytes(B, &F);
    FAIL() << "no error";
  } catch (const EReadError& E) {
    EXPECT_TRUE(E.Message().contains("Bogus")) << E.Message().toStdString();
  }
  EXPECT_EQ(F.Number, 7);
  EXPECT_EQ(F.Note, "");
  // Loaded is not run for a component whose reading failed, yet its state bits are cleared.
  EXPECT_EQ(F.LoadedCount, 0);
  EXPECT_EQ(F.ComponentState() & (csReading | csLoading), 0u);

  // With an error handler that skips it, the rest is read.
  TFixture G(nullptr);
  TMemoryStream M(B);
  TReader R(M);
  QStringList Seen;
  // Setting Handled makes the reader go on. To find Note it has to step over the value of Bogus,
  // whose property it does not know.
  R.OnError = [&](TReader*, const QString& Message, bool& Handled) {
    Seen << Message;
    Handled = true;
  };
  R.ReadRootComponent(&G);
  EXPECT_EQ(Seen.size(), 1);
  EXPECT_EQ(G.Note, "n");
  EXPECT_EQ(G.LoadedCount, 1);
}

TEST(ComponentStream, WrongValueKindsAndClassesAreRefused) {
  // Apart from the named fault each stream is complete, so the refusal cannot come from a stream
  // that ends too soon. The wide integer is 0x100000000, one more than 32 bits can hold, and the
  // string given for Number is the digit 1, which is not converted.
  struct Case {
    const char* What;
    QByteArray Bytes;
  } Cases[] = {
      {"string for an integer",
       Header("TFixture", "F") + S("Number") + Hex("06 01 31") + Hex("00 00")},
      {"integer beyond 32 bits",
       Header("TFixture", "F") + S("Number") + Hex("13 00 00 00 00 01 00 00 00") + Hex("00 00")},
      {"unknown enumeration name",
       Header("TFixture", "F") + S("Shade") + Hex("07") + S("shPink") + Hex("00 00")},
      {"integer for an enumeration",
       Header("TFixture", "F") + S("Shade") + Hex("02 01") + Hex("00 00")},
      {"unknown set member",
       Header("TFixture", "F") + S("Sides") + Hex("0B") + S("sdFront") + Hex("00") + Hex("00 00")},
      {"unknown sub-object",
       Header("TFixture", "F") + S("Brush.Width") + Hex("02 01") + Hex("00 00")},
      {"list for a binary property",
       Header("TFixture", "F") + S("Blob") + Hex("01 00") + Hex("00 00")},
      {"another class", Header("TOuter", "F") + Hex("00 00")},
      {"invalid stored name", Header("TFixture", "1F") + Hex("00 00")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TFixture F(nullptr);
    EXPECT_THROW(ReadComponentFromBytes(C.Bytes, &F), EReadError);
    EXPECT_EQ(F.LoadedCount, 0);
  }
  // Colours and cursors also take plain integers.
  TFixture F(nullptr);
  ReadComponentFromBytes(Header("TFixture", "F") + S("Color") + Hex("04 56 34 12 00") +
                             S("Cursor") + Hex("02 FE") + Hex("00 00"),
                         &F);
  // 04 56 34 12 00 is 0x00123456 low byte first; for the cursor, 02 FE is -2 and means crArrow.
  EXPECT_EQ(F.Color, 0x123456);
  EXPECT_EQ(F.Cursor, crArrow);
}

TEST(ComponentStream, DeclaredReaderThatStopsEarlyDoesNotDerailTheStream) {
  TFixture Src(nullptr);
  Src.SetName("F");
  Src.HasList = true;
  Src.Values = {1, 2, 3};
  Src.Note = "after";
  TFixture F(nullptr);
  // Makes the fixture's reader of Values take only the first element; the stream reader has to
  // skip 2 and 3 and the list's end before it can read Note.
  F.SloppyList = true;
  ReadComponentFromBytes(WriteComponentToBytes(&Src), &F);
  EXPECT_EQ(F.Values, std::vector<int>{1});
  EXPECT_EQ(F.Note, "after");
  EXPECT_EQ(F.LoadedCount, 1);
}

// ---- Forms -----------------------------------------------------------------------------

namespace {

// A form with a forward reference (A links to B, stored after A) and a
// component holding another one's stream.
QByteArray FormBytes() {
  TFixForm Form(nullptr);
  Form.SetName("Form1");
  Form.Caption = QString::fromUtf8("見本");
  auto* A = new TFixture(&Form);
  A->SetName("A");
  A->Number = 1;
  auto* B = new TFixture(&Form);
  B->SetName("B");
  B->Number = 2;
  // When this is read into a fresh form, B does not exist yet, so the name has to be kept until it
  // does.
  A->Link = B;
  auto* O = new TOuter(&Form);
  O->SetName("O");
  O->Level = 3;
  O->Inner->Number = 4;
  return WriteComponentToBytes(&Form);
}

}  // namespace

TEST(FormStream, ChildrenAreCreatedReferencesResolvedAndLoadedRunsAfterTheWholeForm) {
  const QByteArray Bytes = FormBytes();
  Events().clear();
  TFixForm Form(nullptr);
  ReadComponentFromBytes(Bytes, &Form);
  EXPECT_EQ(Form.Name(), "Form1");
  EXPECT_EQ(Form.Caption, QString::fromUtf8("見本"));
  ASSERT_EQ(Form.ComponentCount(), 3);
  auto* A = dynamic_cast<TFixture*>(Form.FindComponent("A"));
  auto* B = dynamic_cast<TFixture*>(Form.FindComponent("B"));
  auto* O = dynamic_cast<TOuter*>(Form.FindComponent("O"));
  ASSERT_TRUE(A && B && O);
  EXPECT_EQ(A->Link, B);
  EXPECT_EQ(O->Level, 3);
  EXPECT_EQ(O->Inner->Number, 4);
  // One Loaded each, after everything was read: A already sees its link;
  // the inner component read from O's property waits for the form too.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"Loaded Form1", "Loaded A Number=1 Link=B",
                                      "Loaded B Number=2", "Loaded O", "Loaded Inner Number=4"}));
  for (TComponent* C : {static_cast<TComponent*>(&Form), static_cast<TComponent*>(A),
                        static_cast<TComponent*>(O), static_cast<TComponent*>(O->Inner)})
    EXPECT_EQ(C->ComponentState() & (csLoading | csReading), 0u);

  // Into a form that made some of its components itself: those are reused.
  TFixForm Again(nullptr);
  // Made before reading under a stored name, so reading must fill this object instead of creating
  // a second B. The count of three and A's link to it show that.
  auto* Own = new TFixture(&Again);
  Own->SetName("B");
  ReadComponentFromBytes(Bytes, &Again);
  EXPECT_EQ(Again.ComponentCount(), 3);
  EXPECT_EQ(Again.FindComponent("B"), Own);
  EXPECT_EQ(Own->Number, 2);
  EXPECT_EQ(dynamic_cast<TFixture*>(Again.FindComponent("A"))->Link, Own);
}

TEST(FormStream, NestedStreamReadOnItsOwnRunsLoadedAtOnce) {
  TOuter Src(nullptr);
  Src.SetName("O");
  Src.Inner->Number = 9;
  const QByteArray Inner = WriteComponentToBytes(Src.Inner);
  Events().clear();
  TOuter Dst(nullptr);
  // Here the inner component is the root, so its Loaded need not wait for anything. In the second
  // part the same component is read from within O, and its Loaded comes after O's.
  ReadComponentFromBytes(Inner, Dst.Inner);
  EXPECT_EQ(Events(), std::vector<std::string>{"Loaded Inner Number=9"});
  Events().clear();
  ReadComponentFromBytes(WriteComponentToBytes(&Src), &Dst);
  EXPECT_EQ(Events(), (std::vector<std::string>{"Loaded O", "Loaded Inner Number=9"}));
}

TEST(FormStream, UnknownClassFreesOnlyTheUnfinishedComponent) {
  // A, then a child of an unregistered class.
  const QByteArray Bytes = Header("TFixForm", "Form1") + Hex("00") + S("TFixture") + S("A") +
                           S("Number") + Hex("02 05") + Hex("00 00") + S("TNope") + S("X") +
                           Hex("00 00") + Hex("00 00");
  Events().clear();
  TFixForm Form(nullptr);
  try {
    ReadComponentFromBytes(Bytes, &Form);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Class TNope not found");
  }
  // A was complete when the error came and stays in the form with its value, but no Loaded has
  // run.
  ASSERT_EQ(Form.ComponentCount(), 1);
  auto* A = dynamic_cast<TFixture*>(Form.Components(0));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Number, 5);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(A->ComponentState() & (csLoading | csReading), 0u);

  // A child that fails half-way is freed; the reference to it is not set.
  const QByteArray Half = Header("TFixForm", "Form1") + Hex("00") + S("TFixture") + S("A") +
                          S("Link") + Hex("07") + S("B") + Hex("00 00") + S("TFixture") + S("B") +
                          S("Number") + Hex("06 01 31") + Hex("00 00") + Hex("00 00");
  TFixForm Form2(nullptr);
  // B fails on Number, which holds a string. By then A has a pending link to B, which must be
  // dropped along with B and not left pointing to a freed object.
  EXPECT_THROW(ReadComponentFromBytes(Half, &Form2), EReadError);
  ASSERT_EQ(Form2.ComponentCount(), 1);
  EXPECT_EQ(dynamic_cast<TFixture*>(Form2.Components(0))->Link, nullptr);
}

// ---- Event handlers by name ----------------------------------------------------------------

namespace {

// A form with one event source whose events are bound to the form's methods.
struct TBoundForm {
  // Declared before Src, because members are initialised in order and Src needs the form as its
  // owner.
  TFixForm Form{nullptr};
  TEventSource* Src = new TEventSource(&Form);
  TBoundForm() {
    Form.SetName("Form1");
    Src->SetName("Src");
    BindMethod(&Form, Form.OnCreate, "FormChange");
    BindMethod(Src, Src->OnChange, "FormChange");
    BindMethod(Src, Src->OnPage, "FormPage");
    BindMethod(Src, Src->OnQuery, "FormQuery");
    BindMethod(Src, Src->OnCell, "FormCell");
  }
};

// Reads Text into a new form; returns the error's message, empty when none.
QString ReadError(const QString& Text) {
  TFixForm Form(nullptr);
  try {
    TextToComponent(Text, &Form);
  } catch (const EReadError& E) {
    return E.Message();
  }
  return {};
}

}  // namespace

TEST(EventStream, EveryKindOfEventIsStoredByNameAndBoundToTheNewRoot) {
  QByteArray Bytes;
  {
    TBoundForm B;
    Bytes = WriteComponentToBytes(&B.Form);
  }  // the form written is gone before the events fire
  const QString Text = ObjectBinaryToText(Bytes);
  for (const char* Line :
       {"  OnCreate = FormChange\n", "    OnChange = FormChange\n", "    OnPage = FormPage\n",
        "    OnQuery = FormQuery\n", "    OnCell = FormCell\n"})
    EXPECT_TRUE(Text.contains(QString::fromLatin1(Line))) << Line << "\n" << Text.toStdString();

  TFixForm Again(nullptr);
  ReadComponentFromBytes(Bytes, &Again);
  // Renamed before the events fire, so the log shows that the handlers run on the new form: its
  // entries start with Form2, a name that was never in the stream.
  Again.SetName("Form2");
  auto* Src = dynamic_cast<TEventSource*>(Again.FindComponent("Src"));
  ASSERT_NE(Src, nullptr);
  ASSERT_TRUE(Again.OnCreate && Src->OnChange && Src->OnPage && Src->OnQuery && Src->OnCell);
  Events().clear();
  Again.OnCreate(&Again);
  Src->OnChange(Src);
  Src->OnPage(Src, 7);
  bool CanGo = true;
  Src->OnQuery(Src, CanGo);
  QString Cell = QStringLiteral("abc");
  Src->OnCell(Src, TSpan{3, 9}, 2, Cell);
  EXPECT_EQ(Events(), (std::vector<std::string>{"Form2.FormChange Form2", "Form2.FormChange Src",
                                                "Form2.FormPage Src 7", "Form2.FormQuery Src",
                                                "Form2.FormCell Src 3-9 2 abc"}));
  EXPECT_FALSE(CanGo);  // var arguments reach the caller
  EXPECT_EQ(Cell, "abc!");
  // Written again, the new form stores the same names.
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToBytes(&Again)).replace("Form2", "Form1"), Text);
}

TEST(EventStream, NamesAreFoundWhateverTheirCaseAndStoredAsTheFormSpellsThem) {
  TFixForm Form(nullptr);
  TextToComponent(
      "object Form1: TFixForm\n  object Src: TEventSource\n    onpage = FORMPAGE\n"
      "  end\nend\n",
      &Form);
  // The same object is looked at after the second read, as reading into the form again reuses the
  // component named Src.
  auto* Src = dynamic_cast<TEventSource*>(Form.FindComponent("Src"));
  ASSERT_NE(Src, nullptr);
  EXPECT_EQ(MethodName(Src->OnPage), "FormPage");
  EXPECT_TRUE(ComponentToText(&Form).contains("OnPage = FormPage\n"));
  // nil clears a bound event.
  TextToComponent(
      "object Form1: TFixForm\n  object Src: TEventSource\n    OnPage = nil\n"
      "  end\nend\n",
      &Form);
  EXPECT_FALSE(Src->OnPage);
}

TEST(EventStream, NamesTheFormDoesNotHaveAreReadErrorsNamingMethodAndForm) {
  const struct {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"object Form1: TFixForm\n  object Src: TEventSource\n    OnPage = NoSuchMethod\n  end\n"
       "end\n",
       "Error reading Src.OnPage: Method NoSuchMethod not found in Form1"},
      {"object Form1: TFixForm\n  OnCreate = NoSuchMethod\nend\n",
       "Error reading Form1.OnCreate: Method NoSuchMethod not found in Form1"},
      // A method whose arguments are not the event's.
      {"object Form1: TFixForm\n  object Src: TEventSource\n    OnPage = FormChange\n  end\n"
       "end\n",
       "Error reading Src.OnPage: Method FormChange of Form1 does not take the arguments of this "
       "event"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ReadError(QString::fromLatin1(C.Text)), QString::fromLatin1(C.Message));
  }
  // A component read on its own has no form to name its handlers.
  TEventSource Alone(nullptr);
  // The source is itself the root here, so the lookup is made in Src and the message names Src as
  // the place searched.
  try {
    TextToComponent("object Src: TEventSource\n  OnChange = FormChange\nend\n", &Alone);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Error reading Src.OnChange: Method FormChange not found in Src");
  }
  // As with every property error, a reader told to go on skips the name.
  TFixForm Form(nullptr);
  // The bad name comes before a good one, so the last check can show that reading went on after
  // the error.
  TMemoryStream M(ObjectTextToBinary(
      "object Form1: TFixForm\n  object Src: TEventSource\n    OnPage = NoSuchMethod\n"
      "    OnChange = FormChange\n  end\nend\n"));
  TReader R(M);
  QStringList Errors;
  R.OnError = [&](TReader*, const QString& Message, bool& Handled) {
    Errors << Message;
    Handled = true;
  };
  R.ReadRootComponent(&Form);
  EXPECT_EQ(Errors.size(), 1);
  auto* Src = dynamic_cast<TEventSource*>(Form.FindComponent("Src"));
  ASSERT_NE(Src, nullptr);
  EXPECT_FALSE(Src->OnPage);
  EXPECT_EQ(MethodName(Src->OnChange), "FormChange");
}

TEST(EventStream, OnlyMethodsOfTheRootBeingWrittenAreStored) {
  TBoundForm B;
  B.Src->OnPage = [](TObject*, int) {};  // a lambda has no name to store
  B.Src->OnQuery = nullptr;
  const QString Text = ComponentToText(&B.Form);
  EXPECT_TRUE(Text.contains("OnChange = FormChange\n"));
  EXPECT_TRUE(Text.contains("OnCell = FormCell\n"));
  // An event without a storable name is left out altogether rather than written as nil.
  EXPECT_FALSE(Text.contains("OnPage")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("OnQuery"));
  // The source written on its own (as a settings file is): its handlers
  // belong to the form, not to the stream's root.
  const QString Alone = ComponentToText(B.Src);
  // A broad search: neither the class nor the name has On in it, so a hit could only be an event
  // line.
  EXPECT_FALSE(Alone.contains("On")) << Alone.toStdString();
  // Outside any stream the bound name is there to see.
  TPropertyList L(B.Src);
  EXPECT_EQ(L.Find("OnCell")->GetText(), "FormCell");
  EXPECT_EQ(L.Find("OnPage")->GetText(), "");
}

// ---- Text form ---------------------------------------------------------------------------

TEST(TextForm, FixtureTextIsReadableAndConvertsBackExactly) {
  const QString Text = ObjectBinaryToText(FixtureBytes());
  EXPECT_EQ(Text, QString::fromUtf8(KFixtureText));
  EXPECT_EQ(ObjectTextToBinary(Text).toHex(' '), FixtureBytes().toHex(' '));

  const QByteArray Form = FormBytes();
  const QString FormText = ObjectBinaryToText(Form);
  EXPECT_EQ(ObjectTextToBinary(FormText), Form);
  EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(FormText)), FormText);
  EXPECT_TRUE(FormText.contains("  object A: TFixture\n    Number = 1\n    Link = B\n  end\n"));
  // The stream versions write UTF-8.
  TMemoryStream In(Form), Out;
  ObjectBinaryToText(In, Out);
  EXPECT_EQ(Out.Bytes(), FormText.toUtf8());
}

TEST(TextForm, NegativeZeroKeepsItsSign) {
  // In each float kind: the text of the stream reads back to the same bytes.
  for (const char* Text :
       {"object F: TFixture\n  Ratio = -0s\nend\n", "object F: TFixture\n  Ratio = -0.0\nend\n",
        "object F: TFixture\n  Ratio = -0d\nend\n"}) {
    SCOPED_TRACE(Text);
    // The suffix is needed in two of the texts because -0 alone would be an integer, and an
    // integer has no negative zero.
    const QByteArray Bin = ObjectTextToBinary(QString::fromUtf8(Text));
    const QString Again = ObjectBinaryToText(Bin);
    EXPECT_TRUE(Again.contains(QStringLiteral("= -0.0"))) << Again.toStdString();
    EXPECT_EQ(ObjectTextToBinary(Again).toHex(' '), Bin.toHex(' '));
  }
}

TEST(TextForm, StringsSurviveEveryCharacter) {
  // The two lone surrogates are kept apart by an x; a high one directly before a low one would
  // form a pair, and the lone case would go untested.
  QString Odd = QStringLiteral("it's\r\n\ttab ") + QChar(0xD800) + QStringLiteral("x") +
                QChar(0xDC00) + QChar(0xFEFF) + QString::fromUtf8("😀全角　") + QChar(0) +
                QChar(0x7F);
  // Five characters times 30 plus a surrogate pair make 152 units, cut into pieces of 64, 64 and
  // 24.
  const QString Long = QString::fromUtf8("長い文字列").repeated(30) + QString::fromUtf8("😀");
  // Quotes double in the text: a piece of 64 becomes 128 characters, and with the outer quotes,
  // the start of the first line and the + that makes 141, below the 150 allowed.
  for (const QString& V : {Odd, Long, QString(), QString(300, u'\'')}) {
    TFixture F(nullptr);
    F.SetName("F");
    F.Text = V;
    const QByteArray B = WriteComponentToBytes(&F);
    const QString T = ObjectBinaryToText(B);
    EXPECT_EQ(ObjectTextToBinary(T), B) << T.toStdString();
    // Text lines stay short and hold no raw control characters.
    for (const QString& L : T.split(u'\n')) {
      EXPECT_LE(L.size(), 150);
      EXPECT_FALSE(L.contains(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0B-\\x1F\\x7F]"))));
    }
  }
  TFixture F(nullptr);
  F.Text = Odd;
  // Codes are decimal: 55296 and 56320 are the lone surrogates D800 and DC00, and 65279 is FEFF,
  // which does not print. The emoji and the full-width space stay inside quotes.
  EXPECT_TRUE(ComponentToText(&F).contains(
      QString::fromUtf8("Text = 'it''s'#13#10#9'tab '#55296'x'#56320#65279'😀全角　'#0#127\n")));
}

TEST(TextForm, HandWrittenTextIsAccepted) {
  const QString Text = QString::fromUtf8(
      "\xEF\xBB\xBF"  // a byte-order mark
      "object F: TFixture\r\n"
      "  Number = $FF\n"
      "  Text = 'ab' +\n    'c'#65 + '日本'\n"
      "  Sides = [ sdTop , sdBottom ]\n"
      "  Ratio = 2.5e1\n"
      "  Flag = false\n"
      "  Values = ( 1 2\n 3 )\n"
      "  Blob = { 0a 0B\n ff }\n"
      "  Items = < item Width = 2 end item [7] Caption = 'q' end >\n"
      "end");
  // The text above departs from the converter's own layout: CR LF, hex numbers, lists and items on
  // one line, digits of either case and no line end at the close.
  TFixture F(nullptr);
  F.HasList = true;
  TextToComponent(Text, &F);
  EXPECT_EQ(F.Number, 255);
  EXPECT_EQ(F.Text, QString::fromUtf8("abcA日本"));
  EXPECT_EQ(F.Sides, (1u << sdTop) | (1u << sdBottom));
  EXPECT_EQ(F.Ratio, 25.0);
  EXPECT_FALSE(F.Flag);
  EXPECT_EQ(F.Values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(F.Blob, Hex("0A0BFF"));
  // The number in item [7] is read but does not place the item: it becomes the second of two.
  ASSERT_EQ(F.Items.Count(), 2);
  EXPECT_EQ(F.Items.Items(1)->Caption, "q");
}

TEST(TextForm, BadTextNamesTheLine) {
  struct Case {
    const char* Text;
    int Line;
  } Cases[] = {
      {"object F: TFixture\n  Number = \nend", 3},
      {"object F: TFixture\n  Text = 'open\nend", 2},
      {"object F TFixture\nend", 1},
      {"object F: TFixture\n  Number = 12abc\nend", 2},
      {"object F: TFixture\n  Blob = {0A0}\nend", 2},
      {"object F: TFixture\n  Sides = [a b]\nend", 2},
      {"object F: TFixture\n  Number = 99999999999999999999\nend", 2},
      {"object F: TFixture\n  Text = #70000\nend", 2},
      {"object F: TFixture\n", 2},
      {"object F: TFixture\nend\nend", 3},
      {"thing F: TFixture\nend", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      ObjectTextToBinary(QString::fromUtf8(C.Text));
      ADD_FAILURE() << "no error";
    } catch (const EParserError& E) {
      EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Line %1:").arg(C.Line)))
          << E.Message().toStdString();
    }
  }
  // 200 open brackets nest deeper than the converter allows. Only the kind of error is checked
  // here, not its line.
  QString Deep =
      "object F: TFixture\n  Values = " + QString(200, u'(') + QString(200, u')') + "\nend";
  EXPECT_THROW(ObjectTextToBinary(Deep), EParserError);
}

TEST(TextForm, TextAndStreamAcceptTheSameNames) {
  // Each name as a property name and as a class name, on both sides: the text
  // parser, and a hand-made stream converted to text. Both accept it, or both
  // refuse it with the same message (names that the text cannot even spell,
  // not starting with a letter, are refused there as bad text).
  const QString C239(239, u'C'), C240(240, u'C'), C255(255, u'C'), N256(256, u'n');
  // The lengths lie on the limits: 239 is the longest class name, 255 the longest of the others. A
  // dotted name is good as a property or class but not as a component's own name.
  struct Case {
    QString Name;
    bool AsProperty, AsClass, AsComponent;
  } const Cases[] = {
      {"Number", true, true, true},    {"Font.Height", true, true, false},
      {"Form1.X", true, true, false},  {"_a9", true, true, true},
      {"Font.", false, false, false},  {"Font..Height", false, false, false},
      {"Font.9", false, false, false}, {".Font", false, false, false},
      {"9x", false, false, false},     {C239, true, true, true},
      {C240, true, false, true},       {C255, true, false, true},
      {N256, false, false, false},
  };
  // Empty when Fn succeeds, else the message without its line number, since only the text side has
  // one and the two are to be compared.
  const auto Outcome = [](const std::function<void()>& Fn) -> std::string {
    try {
      Fn();
      return {};
    } catch (const EStreamError& E) {
      return QString(E.Message())
          .remove(QRegularExpression(QStringLiteral("^Line \\d+: ")))
          .toStdString();
    }
  };
  // Caps length and text at 255, as the count is one byte. For the 256-character name this makes a
  // different, shorter name, so its stream result is not compared.
  const auto Short = [](const QByteArray& B) {
    return char(std::min<qsizetype>(B.size(), 255)) + B.left(255);
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name.left(20).toStdString() + " of " + std::to_string(C.Name.size()));
    const std::string Refused = streamfmt::InvalidNameMessage(C.Name).toStdString();
    // 9x is read as a number and .Font stops at the dot, so neither gets as far as the name check
    // in the parser; for these any error will do.
    const bool Spelled = C.Name.at(0).isLetter() || C.Name.at(0) == u'_';
    const QByteArray Name = C.Name.toLatin1();
    // As a property name.
    const std::string PropText = Outcome([&] {
      ObjectTextToBinary(QStringLiteral("object F: TFixture\n  %1 = 1\nend\n").arg(C.Name));
    });
    const std::string PropStream = Outcome([&] {
      ObjectBinaryToText("TPF0" + S("TFixture") + S("F") + Short(Name) + Hex("02 01 00 00"));
    });
    if (C.Name.size() > 255) {
      EXPECT_EQ(PropText, Refused);  // no stream can hold it
    } else {
      EXPECT_EQ(PropStream, C.AsProperty ? std::string() : Refused);
      if (Spelled) EXPECT_EQ(PropText, PropStream);
      else EXPECT_FALSE(PropText.empty());
    }
    // As a class name.
    const std::string ClassText =
        Outcome([&] { ObjectTextToBinary(QStringLiteral("object F: %1\nend\n").arg(C.Name)); });
    const std::string ClassStream =
        Outcome([&] { ObjectBinaryToText("TPF0" + Short(Name) + S("F") + Hex("00 00")); });
    if (C.Name.size() > 255) {
      EXPECT_EQ(ClassText, Refused);
    } else if (C.Name.size() >= 240) {
      // Its length byte reads as the flags byte: the stream cannot hold it.
      EXPECT_EQ(ClassText, Refused);
      // The message is not compared: what follows the supposed flags byte is misread, so the
      // failure may come at any later point.
      EXPECT_FALSE(ClassStream.empty());
    } else {
      EXPECT_EQ(ClassStream, C.AsClass ? std::string() : Refused);
      if (Spelled) EXPECT_EQ(ClassText, ClassStream);
      else EXPECT_FALSE(ClassText.empty());
    }
    // As a component's name: one identifier, no dots.
    const std::string CompText = Outcome(
        [&] { ObjectTextToBinary(QStringLiteral("object %1: TFixture\nend\n").arg(C.Name)); });
    const std::string CompStream =
        Outcome([&] { ObjectBinaryToText("TPF0" + S("TFixture") + Short(Name) + Hex("00 00")); });
    if (C.Name.size() > 255) {
      EXPECT_EQ(CompText, Refused);
    } else {
      EXPECT_EQ(CompStream, C.AsComponent ? std::string() : Refused);
      if (Spelled) EXPECT_EQ(CompText, CompStream);
      else EXPECT_FALSE(CompText.empty());
    }
  }
  // Reading into a component refuses the same names with the same message.
  TFixture F(nullptr);
  const QByteArray Dotted = "TPF0" + S("TFixture") + S("F") + S("Number.") + Hex("02 01 00 00");
  try {
    ReadComponentFromBytes(Dotted, &F);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), streamfmt::InvalidNameMessage("Number."));
  }
  const QByteArray DottedName = "TPF0" + S("TFixture") + S("Form1.X") + Hex("00 00");
  try {
    ReadComponentFromBytes(DottedName, &F);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), streamfmt::InvalidNameMessage("Form1.X"));
  }
}

// ---- Damaged streams ----------------------------------------------------------------------

TEST(DamagedStream, EveryTruncationIsRefused) {
  const QByteArray Full = FormBytes();
  Events().clear();
  // Each cut from the empty stream to one byte short; even the last 00 is needed, since it closes
  // the form's list of children.
  for (int N = 0; N < Full.size(); ++N) {
    TFixForm Form(nullptr);
    try {
      ReadComponentFromBytes(Full.left(N), &Form);
      ADD_FAILURE() << "accepted " << N << " bytes";
    } catch (const EReadError&) {}
    EXPECT_EQ(Form.ComponentState() & (csLoading | csReading), 0u);
    // Children finished before the cut stay in the form, so their state bits have to be cleared as
    // well.
    for (int i = 0; i < Form.ComponentCount(); ++i)
      EXPECT_EQ(Form.Components(i)->ComponentState() & (csLoading | csReading), 0u);
    EXPECT_THROW(ObjectBinaryToText(Full.left(N)), EReadError);
  }
  EXPECT_TRUE(Events().empty());
}

TEST(DamagedStream, ForgedLengthsTagsAndNestingAreRefused) {
  const QByteArray H = Header("TFixture", "F");
  // The counts are little-endian and forged: 0C asks for 0x7FFFFFFF bytes with five left, 14 for
  // -1, and 12 for 0x40000000 units, whose byte size of 0x80000000 no longer fits a signed 32-bit
  // integer. 06 40 asks for 64 bytes with one left.
  struct Case {
    const char* What;
    QByteArray Bytes;
  } Cases[] = {
      {"signature", "TPF1" + S("TFixture") + S("F") + Hex("00 00")},
      {"unknown tag", H + S("Number") + Hex("30 00") + Hex("00 00")},
      {"huge string", H + S("Text") + Hex("0C FF FF FF 7F") + "abc" + Hex("00 00")},
      {"negative string", H + S("Text") + Hex("14 FF FF FF FF") + Hex("00 00")},
      {"huge wide string", H + S("Text") + Hex("12 00 00 00 40") + Hex("00 00")},
      {"binary longer than the stream", H + S("Blob") + Hex("0A 10 00 00 00 00 01") + Hex("00 00")},
      {"binary above the cap", H + S("Blob") + Hex("0A 00 00 00 7F") + Hex("00 00")},
      {"short string past the end", H + S("Text") + Hex("06 40 61")},
      {"deep lists", H + S("Values") + QByteArray(1000, '\x01') + QByteArray(1001, '\0')},
      {"deep collections", H + S("Items") + QByteArray(200, '\x0E') + QByteArray(201, '\0')},
      {"unterminated set", H + S("Sides") + Hex("0B") + S("sdTop")},
      {"empty class name", "TPF0" + S("") + S("F") + Hex("00 00")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TFixture F(nullptr);
    EXPECT_THROW(ReadComponentFromBytes(C.Bytes, &F), EReadError);
    EXPECT_EQ(F.LoadedCount, 0);
    // The converter goes through the same damage without a component, so it needs its own checks
    // for depth and names.
    EXPECT_THROW(ObjectBinaryToText(C.Bytes), EReadError);
  }
  // Deep children.
  QByteArray Deep = Header("TFixForm", "Form1") + Hex("00");
  // Each round opens one more child: class, empty name and an empty property list, leaving its
  // list of children open. The 101 zero bytes then close those of the 100 children and the root,
  // so depth is the only fault.
  for (int i = 0; i < 100; ++i) Deep += S("TFixForm") + S("") + Hex("00");
  Deep += QByteArray(101, '\0');
  TFixForm Form(nullptr);
  EXPECT_THROW(ReadComponentFromBytes(Deep, &Form), EReadError);
  // The failure lies deep inside the first child, so that child is never finished and is freed
  // with all it holds.
  EXPECT_EQ(Form.ComponentCount(), 0);
}
