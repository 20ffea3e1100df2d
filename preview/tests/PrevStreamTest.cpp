// The preview component in a stored form without a printer: the paper record
// (DesignPaperValue) gives the geometry, PrinterData the internal settings.
#include "PrevTestUtil.h"
#include "streaming/Streaming.h"
#include "support/EventRoot.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::TTestPrev;

// As the demo's form stores a preview component for a postcard printer.
const char* const PostcardForm = R"(object vzPrev1: TvzPrev
  Title = 'はがき'
  DesignPaperValue = (
    'EPSON PX-501A'
    'ﾊｶﾞｷ 100 x 148 mm'
    'ｵｰﾄｼｰﾄﾌｨｰﾀﾞ'
    2099
    2968
    180
    180
    0
    32
    2061
    43
    2926
    263)
  PrinterData = {}
  PageCount = 3
end
)";

TEST(PrevStream, TheStoredPaperRecordGivesTheGeometryWithoutAPrinter) {
  TTestPrev P(nullptr);
  TextToComponent(QString::fromUtf8(PostcardForm), &P);
  EXPECT_EQ(P.Title(), QStringLiteral("はがき"));
  EXPECT_EQ(P.PageCount(), 3);
  // Loaded took the settings snapshot.
  EXPECT_TRUE(P.SettingsSnapshot().contains(QStringLiteral("TvzSetPrinter")));
  EXPECT_EQ(P.PaperWidth(), 2099);
  EXPECT_EQ(P.PaperHeight(), 2968);
  EXPECT_EQ(P.LeftOffset(), 32);
  EXPECT_EQ(P.RightOffset(), 2061);
  EXPECT_EQ(P.TopOffset(), 43);
  EXPECT_EQ(P.BottomOffset(), 2926);
  EXPECT_EQ(P.StoredPaperName(), QStringLiteral("ﾊｶﾞｷ 100 x 148 mm"));
  EXPECT_EQ(P.BinNameValue(), QStringLiteral("ｵｰﾄｼｰﾄﾌｨｰﾀﾞ"));
  // An empty PrinterData leaves the internal settings object alone.
  EXPECT_EQ(P.vzSetPrinter()->Name(), QStringLiteral("Default"));
  // A recording uses the stored paper.
  P.BeginDoc();
  EXPECT_EQ(P.ViewWidth(), 2099);
  EXPECT_EQ(P.Canvas()->GetClipBox(), Rect(32, 43, 2061, 2926));
  P.EndDoc();
  ASSERT_NE(P.GetMetaImage(1), nullptr);
  EXPECT_EQ(P.GetMetaImage(1)->MMWidth(), 20990);
}

TEST(PrevStream, WritingWithoutAPrinterKeepsTheStoredRecord) {
  TTestPrev P(nullptr);
  TextToComponent(QString::fromUtf8(PostcardForm), &P);
  const QByteArray Bytes = WriteComponentToBytes(&P);
  const QString Text = ObjectBinaryToText(Bytes);
  EXPECT_TRUE(Text.contains(QStringLiteral("'EPSON PX-501A'"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("PrinterData = {"))) << Text.toStdString();
  TTestPrev Q(nullptr);
  ReadComponentFromBytes(Bytes, &Q);
  EXPECT_EQ(Q.PaperWidth(), 2099);
  EXPECT_EQ(Q.BottomOffset(), 2926);
  EXPECT_EQ(Q.StoredPaperName(), QStringLiteral("ﾊｶﾞｷ 100 x 148 mm"));
  EXPECT_EQ(Q.Title(), QStringLiteral("はがき"));
}

TEST(PrevStream, ADamagedPaperRecordKeepsWhatWasReadAndTheRestOfTheForm) {
  TTestPrev P(nullptr);
  QString Form = QString::fromUtf8(R"(object vzPrev1: TvzPrev
  DesignPaperValue = (
    'LBP'
    'A4'
    'Tray'
    2100
    'not a number')
  Title = 'after'
end
)");
  TextToComponent(Form, &P);
  EXPECT_EQ(P.PaperWidth(), 2100);
  EXPECT_EQ(P.StoredPaperName(), QStringLiteral("A4"));
  EXPECT_EQ(P.Title(), QStringLiteral("after"));
}

TEST(PrevStream, TvzPrevIsCreatedByItsStoredClassName) {
  TComponent Owner(nullptr);
  TComponent* C = TextToComponent(QString::fromUtf8(PostcardForm), nullptr, &Owner);
  auto* P = dynamic_cast<TvzPrev*>(C);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Name(), QStringLiteral("vzPrev1"));
  EXPECT_EQ(P->AboutVCL(), QStringLiteral("Version 9.03"));
  EXPECT_EQ(P->PaperHeight(), 2968);
}

// The events a form stores for a TvzPrev, in the order they are written.
template <class F>
void ForEachStoredEvent(TvzPrev* P, F&& Fn) {
  test::ForEachWindowEvent(P, Fn);
  Fn("OnResize", P->OnResize);
  Fn("OnPrint", P->OnPrint);
  Fn("OnPrinterSetupDialog", P->OnPrinterSetupDialog);
  Fn("OnPrintButtonClick", P->OnPrintButtonClick);
  Fn("OnBeforeView", P->OnBeforeView);
  Fn("OnAfterView", P->OnAfterView);
  Fn("OnNoPrintDraw", P->OnNoPrintDraw);
}

TEST(PrevStream, EventsAreStoredAsTheFormsMethodNamesAndBoundWhenRead) {
  const test::TEventRoundTrip R = test::RoundTripEvents<TvzPrev>(
      QStringLiteral("vzPrev1"), [](TvzPrev* P, auto&& Fn) { ForEachStoredEvent(P, Fn); });
  // The report events are not the general component's.
  EXPECT_EQ(R.Faults(), QStringList()) << R.Text.toStdString();
  EXPECT_EQ(R.Calls,
            (QStringList{"vzPrev1FormShow(vzPrev1)", "vzPrev1FormClose(vzPrev1,0)",
                         "vzPrev1FormCloseQuery(vzPrev1,true)", "vzPrev1FormDestroy(vzPrev1)",
                         "vzPrev1Resize(vzPrev1,7)", "vzPrev1Print(vzPrev1,7)",
                         "vzPrev1PrinterSetupDialog(vzPrev1)",
                         "vzPrev1PrintButtonClick(vzPrev1,true)", "vzPrev1BeforeView(vzPrev1,7)",
                         "vzPrev1AfterView(vzPrev1,7)", "vzPrev1NoPrintDraw(vzPrev1,7)"}));
  // The component written on its own (as its settings snapshot is) keeps
  // none of the form's handler names.
  EXPECT_FALSE(R.AloneText.contains(QStringLiteral(" = vzPrev1")));
}

}  // namespace
}  // namespace vz
