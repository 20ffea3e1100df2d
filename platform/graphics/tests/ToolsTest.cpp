// Colours, logical fonts, pens and brushes.
#include <functional>
#include "core/Exceptions.h"
#include "graphics/Graphics.h"
#include <gtest/gtest.h>

using namespace vz;

TEST(Colors, ByteOrderAndSystemColours) {
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
  EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  // System colours resolve to fixed values; ordinary colours pass unchanged.
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
  EXPECT_EQ(ColorToRGB(clSilver), 0xC0C0C0);
  EXPECT_EQ(ToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
}

TEST(Font, HeightSizeAndPixelsPerInch) {
  TFont F;
  F.SetPixelsPerInch(254);  // one unit of Height is 0.1 mm
  F.SetSize(12);
  EXPECT_EQ(F.Height(), -42);  // 12 * 254 / 72 = 42.33
  F.SetHeight(-37);
  EXPECT_EQ(F.Size(), 10);
  // Changing the resolution keeps the height.
  F.SetPixelsPerInch(96);
  EXPECT_EQ(F.Height(), -37);
  EXPECT_EQ(F.Size(), 28);
}

TEST(Font, FaceNameFieldHolds31Characters) {
  TFont F;
  const QString Long = QString(40, QLatin1Char('x'));
  F.SetName(Long);
  EXPECT_EQ(F.Name(), Long.left(31));
  EXPECT_EQ(F.Handle().lfFaceName[31], 0);
  F.SetName(QStringLiteral("@IPAGothic"));
  EXPECT_EQ(F.Name(), QStringLiteral("@IPAGothic"));
}

TEST(Font, HandleCarriesWidthEscapementAndStyles) {
  TFont F;
  int Changes = 0;
  F.OnChange = [&](TFont*) { ++Changes; };
  TLogFont L = F.Handle();
  L.lfWidth = 17;
  L.lfEscapement = 2700;
  L.lfWeight = FW_BOLD;
  L.lfUnderline = 1;
  L.SetFaceName(QStringLiteral("IPAMincho"));
  F.SetHandle(L);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(F.Handle().lfWidth, 17);
  EXPECT_EQ(F.Orientation(), 2700);
  EXPECT_EQ(F.Style(), TFontStyles(fsBold | fsUnderline));
  F.SetHandle(L);  // same description: no change
  EXPECT_EQ(Changes, 1);

  TFont G;
  G.SetColor(clRed);
  G.Assign(&F);
  EXPECT_TRUE(G.Handle() == F.Handle());
  EXPECT_EQ(G.Color(), F.Color());
  EXPECT_EQ(G.PixelsPerInch(), F.PixelsPerInch());
}

// A width chosen through the handle survives the same height and a colour
// change, but any other property makes a natural-width font again.
TEST(Font, ChangingAPropertyDropsAChosenWidth) {
  struct TCase {
    const char* What;
    std::function<void(TFont&)> Change;
    int Width;
  };
  const TCase Cases[] = {
      {"same height", [](TFont& F) { F.SetHeight(-37); }, 15},
      {"colour", [](TFont& F) { F.SetColor(clBlue); }, 15},
      {"height", [](TFont& F) { F.SetHeight(-71); }, 0},
      {"size", [](TFont& F) { F.SetSize(20); }, 0},
      {"name", [](TFont& F) { F.SetName(QStringLiteral("Courier New")); }, 0},
      {"style", [](TFont& F) { F.SetStyle(fsBold); }, 0},
      {"charset", [](TFont& F) { F.SetCharset(SHIFTJIS_CHARSET); }, 0},
      {"orientation", [](TFont& F) { F.SetOrientation(900); }, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TFont F;
    F.SetPixelsPerInch(254);
    TLogFont L = F.Handle();
    L.lfHeight = -37;
    L.lfWidth = 15;
    F.SetHandle(L);
    C.Change(F);
    EXPECT_EQ(F.Handle().lfWidth, C.Width);
  }
}

TEST(PenBrush, FrameworkRules) {
  TPen P;
  P.SetWidth(-3);
  EXPECT_EQ(P.Width(), 0);
  TBrush B;
  B.SetStyle(bsClear);
  B.SetColor(clBlue);  // colouring a clear brush makes it solid
  EXPECT_EQ(B.Style(), bsSolid);
  B.SetStyle(bsCross);
  B.SetColor(clRed);  // other styles stay
  EXPECT_EQ(B.Style(), bsCross);

  TPen Q;
  P.SetColor(clGreen);
  P.SetStyle(psDot);
  Q.Assign(&P);
  EXPECT_EQ(Q.Color(), clGreen);
  EXPECT_EQ(Q.Style(), psDot);
  EXPECT_EQ(Q.Width(), 0);
  // Unrelated classes refuse to assign.
  EXPECT_THROW(Q.Assign(&B), EAssignError);
}
