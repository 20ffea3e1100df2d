// The clipboard with page pictures and bitmaps, the keyboard state, and the
// screen copy of the active window.

#include "ui/Clipboard.h"
#include "ui/Forms.h"
#include "ui/Keyboard.h"

#include "core/Exceptions.h"
#include "UiTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace vz;

namespace {

// A picture 50.8 mm x 25.4 mm (192 x 96 pixels at 96 dpi) whose left half is
// filled red.
TMetafile HalfRedPicture() {
  TMetafile M;
  // The unit is 0.01 mm, so 5080 is 50.8 mm, which is 2 inches or 192 pixels at 96 dpi.
  M.SetMMWidth(5080);
  M.SetMMHeight(2540);
  {
    // The inner block ends the canvas before the picture is returned.
    TMetafileCanvas C(&M, nullptr);
    C.Brush()->SetColor(clRed);
    C.FillRect(TRect{0, 0, 96, 96});
  }
  return M;
}

// The key table and the modifier source are process-wide, so both are reset around each test. Live
// replaces the real keyboard, which keeps keys held during a run from changing the results. The
// source captures this fixture and therefore has to be removed in TearDown, before the fixture is
// gone.
struct KeyboardFixture : ::testing::Test {
  void SetUp() override {
    ResetKeyboardState();
    SetKeyboardModifierSource([this] { return Live; });
  }
  void TearDown() override {
    SetKeyboardModifierSource(nullptr);
    ResetKeyboardState();
  }
  Qt::KeyboardModifiers Live = Qt::NoModifier;
};

}  // namespace

TEST(ClipboardTest, PagePictureIsOfferedAsPdfSvgAndImage) {
  Clipboard()->Assign(HalfRedPicture());
  // The clipboard owns this object, so everything is read from it before the clipboard is changed
  // again.
  const QMimeData* M = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(M, nullptr);
  ASSERT_TRUE(M->hasFormat(QStringLiteral("application/pdf")));
  ASSERT_TRUE(M->hasFormat(QStringLiteral("image/svg+xml")));
  ASSERT_TRUE(M->hasImage());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  const QByteArray Pdf = M->data(QStringLiteral("application/pdf"));
  EXPECT_TRUE(Pdf.startsWith("%PDF-"));
  // The page has the picture's physical size: 50.8 x 25.4 mm = 144 x 72 points.
  const QRegularExpressionMatch Box =
      QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
          .match(QString::fromLatin1(Pdf));
  ASSERT_TRUE(Box.hasMatch());
  EXPECT_NEAR(Box.captured(1).toDouble(), 144.0, 0.01);
  EXPECT_NEAR(Box.captured(2).toDouble(), 72.0, 0.01);

  QSvgRenderer Svg(M->data(QStringLiteral("image/svg+xml")));
  ASSERT_TRUE(Svg.isValid());
  EXPECT_EQ(Svg.viewBox(), QRect(0, 0, 192, 96));
  QImage FromSvg(192, 96, QImage::Format_RGB32);
  // A new QImage has undefined contents, and the picture paints only its left half. Without the
  // white fill, the check at x = 150 would read arbitrary pixels.
  FromSvg.fill(Qt::white);
  {
    QPainter P(&FromSvg);
    Svg.render(&P, QRectF(0, 0, 192, 96));
  }
  // The red area covers x from 0 to 95, so 40 lies well inside it and 150 well outside, away from
  // any smoothing at the edge.
  EXPECT_EQ(QColor(FromSvg.pixel(40, 48)), QColor(Qt::red));
  EXPECT_EQ(QColor(FromSvg.pixel(150, 48)), QColor(Qt::white));

  const QImage Image = qvariant_cast<QImage>(M->imageData());
  ASSERT_EQ(Image.size(), QSize(192, 96));
  EXPECT_EQ(QColor(Image.pixel(40, 48)), QColor(Qt::red));
  EXPECT_EQ(QColor(Image.pixel(150, 48)), QColor(Qt::white));
  // Read back as a bitmap (the hard copy's way).
  EXPECT_EQ(Clipboard()->GetBitmap().Width(), 192);
}

TEST(ClipboardTest, EmptyPicturesAreRefusedAndTheClipboardKept) {
  // The text is a marker: it survives only if the empty pictures are refused before the clipboard
  // is touched. As it is the only content, there is also no bitmap to read back at the end.
  Clipboard()->SetAsText(QStringLiteral("kept"));
  EXPECT_THROW(Clipboard()->Assign(TMetafile()), EInvalidGraphic);
  EXPECT_THROW(Clipboard()->Assign(TBitmap()), EInvalidGraphic);
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("kept"));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_THROW(Clipboard()->GetBitmap(), EInvalidGraphic);
}

TEST(ClipboardTest, BitmapGoesToTheClipboard) {
  QImage I(30, 20, QImage::Format_RGB32);
  I.fill(QColor(0, 0, 255));
  Clipboard()->Assign(TBitmap(I));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  // Unlike a page picture, which is offered in both formats, a bitmap is not offered as a
  // metafile.
  EXPECT_FALSE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  const TBitmap B = Clipboard()->GetBitmap();
  ASSERT_EQ(B.Width(), 30);
  EXPECT_EQ(QColor(B.Image().pixel(5, 5)), QColor(0, 0, 255));
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));
}

TEST_F(KeyboardFixture, StateRoundTripsAndFollowsTheLiveModifiers) {
  uint8_t S[256];
  ASSERT_TRUE(GetKeyboardState(S));
  for (uint8_t B : S) ASSERT_EQ(B, 0);
  // The print path: read, hold Control down, write, and put it back later.
  const uint8_t Saved = S[VK_CONTROL];
  // 0x81 is the down bit together with the toggle bit.
  S[VK_CONTROL] = 0x81;
  ASSERT_TRUE(SetKeyboardState(S));
  uint8_t T[256];
  GetKeyboardState(T);
  EXPECT_EQ(T[VK_CONTROL], 0x81);
  T[VK_CONTROL] = Saved;
  SetKeyboardState(T);
  GetKeyboardState(S);
  EXPECT_EQ(S[VK_CONTROL], 0);
  EXPECT_FALSE(SetKeyboardState(nullptr));

  // Now the table has Control up again, so the down bits can come only from the live modifiers.
  // Alt is not among them and its byte stays 0.
  Live = Qt::ControlModifier | Qt::ShiftModifier;
  GetKeyboardState(S);
  EXPECT_EQ(S[VK_CONTROL] & 0x80, 0x80);
  EXPECT_EQ(S[VK_SHIFT] & 0x80, 0x80);
  EXPECT_EQ(S[VK_MENU], 0);
}

TEST_F(KeyboardFixture, KeyStrokesPressReleaseAndToggle) {
  uint8_t S[256];
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY, 0);
  GetKeyboardState(S);
  // A first press takes the byte from 0x00 to 0x81: the toggle flips on and the down bit is set.
  // The generic Alt key follows along.
  EXPECT_EQ(S[VK_LMENU], 0x81);
  EXPECT_EQ(S[VK_MENU] & 0x80, 0x80);
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  GetKeyboardState(S);
  EXPECT_EQ(S[VK_LMENU], 0x01);  // up, toggle left on
  EXPECT_EQ(S[VK_MENU] & 0x80, 0);
  // The byte goes through 0x81, 0x01, 0x80 and 0x00.
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  GetKeyboardState(S);
  EXPECT_EQ(S[VK_CAPITAL], 0x00);  // two presses toggle back off
}

TEST_F(KeyboardFixture, AltPrintScreenCopiesTheActiveWindow) {
  // The two forms differ in size, so the width and height checks below tell which one was copied.
  TForm Back(nullptr), Front(nullptr);
  Back.SetBounds(0, 0, 500, 400);
  Back.Show();
  Front.SetBounds(50, 50, 260, 180);
  Front.SetColor(RGB(10, 200, 30));
  Front.Show();
  Front.activateWindow();
  // Showing and activating are finished by queued events, which have to run before the active form
  // is checked.
  vz::test::Settle();
  ASSERT_EQ(Screen()->ActiveForm(), &Front);
  // Emptied so that a bitmap found afterwards must come from the key strokes.
  Clipboard()->Clear();
  // The screen-copy command's key strokes.
  keybd_event(0xA4, 0x56, KEYEVENTF_EXTENDEDKEY, 0);
  // 0xA4 is the left Alt key and 0x2C Print Screen. The copy is made on this press, while Alt is
  // still down in the key table; Live holds no modifiers here, so the Alt stroke before it is what
  // selects the window instead of the whole screen.
  keybd_event(0x2C, 0x79, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(0xA4, 0x56, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  keybd_event(0x2C, 0x79, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  const TBitmap Shot = Clipboard()->GetBitmap();
  EXPECT_EQ(Shot.Width(), Front.ClientWidth());
  EXPECT_EQ(Shot.Height(), Front.ClientHeight());
  EXPECT_EQ(QColor(Shot.Image().pixel(100, 90)), QColor(10, 200, 30));
  // The same picture as the direct call.
  EXPECT_EQ(CaptureActiveWindow().Image().size(), Shot.Image().size());
}
