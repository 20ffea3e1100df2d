// TFormPanel docking, and alignment of controls in panels.

#include "ui/FormPanel.h"

#include "UiTestUtil.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::Settle;

namespace {

// A main window with a bevelled panel that fills it, as the demo has one.
struct DockFixture : ::testing::Test {
  TForm Main{nullptr};
  TFormPanel* Panel = nullptr;
  void SetUp() override {
    Main.SetBounds(0, 0, 700, 500);
    Panel = new TFormPanel(&Main, &Main);
    Panel->SetBevelOuter(bvRaised);
    Panel->SetBevelInner(bvLowered);
    Panel->SetBorderWidth(2);
    Panel->SetAlign(alClient);
    Main.Show();
  }
  // The client area inside border and bevels: 1 + 2 + 1 pixels at each side.
  QRect Inner() const { return QRect(4, 4, Panel->width() - 8, Panel->height() - 8); }
};

}  // namespace

TEST_F(DockFixture, DockingTakesTheFrameAndUndockingGivesItBack) {
  ASSERT_EQ(Panel->geometry(), QRect(0, 0, Main.ClientWidth(), Main.ClientHeight()));
  TForm F(nullptr);
  F.SetBorderStyle(bsDialog);
  F.SetBorderIcons(biSystemMenu | biHelp);
  F.SetFormStyle(fsStayOnTop);
  F.SetBounds(30, 40, 320, 240);
  int Shows = 0;
  F.OnShow = [&](TObject*) { ++Shows; };

  Panel->SetForm(&F);
  EXPECT_EQ(Panel->Form(), &F);
  EXPECT_EQ(F.Parent(), Panel);
  EXPECT_FALSE(F.isWindow());
  EXPECT_EQ(F.BorderStyle(), bsNone);
  EXPECT_EQ(F.BorderIcons(), 0u);
  EXPECT_EQ(F.FormStyle(), fsNormal);
  EXPECT_TRUE(F.Showing());
  EXPECT_EQ(Shows, 1);
  EXPECT_EQ(F.geometry(), Inner());
  EXPECT_EQ(F.minimumSize(), QSize(0, 0));  // no fixed size left from the dialog border
  EXPECT_EQ(F.windowHandle(), nullptr);     // a plain child widget, no window of its own

  Panel->SetForm(nullptr);
  EXPECT_EQ(Panel->Form(), nullptr);
  EXPECT_TRUE(F.isWindow());
  EXPECT_FALSE(F.isVisible());
  EXPECT_EQ(F.BorderStyle(), bsDialog);
  EXPECT_EQ(F.BorderIcons(), unsigned(biSystemMenu | biHelp));
  EXPECT_EQ(F.FormStyle(), fsStayOnTop);
  EXPECT_EQ(F.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(F.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(F.Width(), 320);
  EXPECT_EQ(F.Height(), 240);
}

TEST_F(DockFixture, DockingAnotherFormHidesAndRestoresTheFirst) {
  TForm A(nullptr), B(nullptr);
  A.SetBorderStyle(bsSingle);
  Panel->SetForm(&A);
  Panel->SetForm(&B);
  EXPECT_EQ(Panel->Form(), &B);
  EXPECT_FALSE(A.isVisible());
  EXPECT_TRUE(A.isWindow());
  EXPECT_EQ(A.BorderStyle(), bsSingle);
  EXPECT_TRUE(B.isVisible());
  EXPECT_EQ(B.geometry(), Inner());
  Panel->SetForm(nullptr);
}

TEST_F(DockFixture, ResizingThePanelResizesTheDockedForm) {
  TForm F(nullptr);
  int Resizes = 0;
  Panel->SetForm(&F);
  F.OnResize = [&](TObject*) { ++Resizes; };
  Main.SetBounds(0, 0, 900, 650);
  Settle();
  EXPECT_EQ(Panel->width(), Main.ClientWidth());
  EXPECT_EQ(F.geometry(), Inner());
  EXPECT_GT(Resizes, 0);
  Panel->SetForm(nullptr);
}

TEST_F(DockFixture, FormReadsNilOnceTheDockedFormIsGone) {
  auto* F = new TForm(&Main);
  Panel->SetForm(F);
  ASSERT_EQ(Panel->Form(), F);
  F->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  F->Close();
  Settle();
  EXPECT_EQ(Panel->Form(), nullptr);
  // And the panel takes the next form as usual.
  TForm G(nullptr);
  Panel->SetForm(&G);
  EXPECT_EQ(Panel->Form(), &G);
  delete Panel;
  Panel = nullptr;
  // Destroying the panel undocked G: a top-level window again, still alive.
  EXPECT_TRUE(G.isWindow());
  EXPECT_EQ(G.Parent(), nullptr);
  EXPECT_FALSE(G.isVisible());
}

TEST_F(DockFixture, DestroyingTheMainWindowUndocksBeforeTheFormGoes) {
  auto* Owned = new TForm(nullptr);
  QPointer<TForm> Alive(Owned);
  auto* M = new TForm(nullptr);
  auto* P = new TFormPanel(M, M);
  P->SetAlign(alClient);
  P->SetForm(Owned);
  delete M;
  ASSERT_TRUE(Alive);
  EXPECT_EQ(Owned->Parent(), nullptr);
  delete Owned;
}

TEST(ControlsTest, AlignPlacesTopBottomLeftRightAndClient) {
  QWidget Host;
  Host.resize(400, 300);
  TPanel Top(nullptr, &Host), Bottom(nullptr, &Host), Left(nullptr, &Host), Client(nullptr, &Host);
  Top.resize(10, 20);
  Bottom.resize(10, 30);
  Left.resize(177, 10);
  Client.SetAlign(alClient);
  Left.SetAlign(alLeft);
  Bottom.SetAlign(alBottom);
  Top.SetAlign(alTop);
  Host.show();
  EXPECT_EQ(Top.geometry(), QRect(0, 0, 400, 20));
  EXPECT_EQ(Bottom.geometry(), QRect(0, 270, 400, 30));
  EXPECT_EQ(Left.geometry(), QRect(0, 20, 177, 250));
  EXPECT_EQ(Client.geometry(), QRect(177, 20, 223, 250));
  Host.resize(500, 400);
  Settle();
  EXPECT_EQ(Client.geometry(), QRect(177, 20, 323, 350));
  // A hidden control gives its place to the others.
  Left.SetVisible(false);
  Settle();
  EXPECT_EQ(Client.geometry(), QRect(0, 20, 500, 350));

  // Anchored right keeps the distance to the right edge; left and right stretch.
  TPanel Fixed(nullptr, &Client), Stretch(nullptr, &Client);
  Fixed.SetBounds(200, 10, 50, 20);
  Fixed.SetAnchors(akTop | akRight);
  Stretch.SetBounds(50, 56, 200, 71);
  Stretch.SetAnchors(akLeft | akTop | akRight);
  Host.resize(600, 400);
  Settle();
  EXPECT_EQ(Fixed.geometry(), QRect(300, 10, 50, 20));
  EXPECT_EQ(Stretch.geometry(), QRect(50, 56, 300, 71));
}

TEST(ControlsTest, PanelClientRectIsInsideBorderAndBevels) {
  TPanel P(nullptr);
  P.SetBounds(0, 0, 100, 80);
  EXPECT_EQ(P.ClientRect(), (TRect{1, 1, 99, 79}));  // raised outer bevel by default
  P.SetBevelOuter(bvNone);
  EXPECT_EQ(P.ClientRect(), (TRect{0, 0, 100, 80}));
  P.SetBevelInner(bvLowered);
  P.SetBevelWidth(2);
  P.SetBorderWidth(3);
  EXPECT_EQ(P.ClientRect(), (TRect{5, 5, 95, 75}));
  P.SetCaption(QStringLiteral("印刷プレビュー制御コンポ関係サンプル"));
  P.SetColor(RGB(110, 110, 110));
  P.SetName(QStringLiteral("Panel1"));
  EXPECT_EQ(P.objectName(), QStringLiteral("Panel1"));
  QImage Img = P.grab().toImage();
  EXPECT_EQ(QColor(Img.pixel(1, 40)), QColor(110, 110, 110));  // border in the panel colour
  EXPECT_EQ(QColor(Img.pixel(3, 40)), ToQColor(clBtnShadow));  // lowered inner bevel
  EXPECT_EQ(QColor(Img.pixel(96, 40)), ToQColor(clBtnHighlight));
}
