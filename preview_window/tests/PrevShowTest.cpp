// The component brings up its window: creating, finding and binding it,
// modal and modeless showing, closing and freeing, the idle flag, and the
// messages of showing and printing without a printer. No print server.
#include "PrevFormTestUtil.h"
#include "core/Finally.h"

#include <QPointer>
#include <QTest>
#include <memory>

namespace vz {
namespace {

using test::Settle;
using test::TBoxes;
using test::TTestPrev;
using test::WhenModal;

// Each test drives one component through showing, closing or printing and checks what that leaves
// behind. A modal show blocks in its own event loop, so the tests that let one open queue their
// checks and the closing click before the call, while modeless tests act straight after Show.
// Windows that the component creates are deleted through the event queue, so Settle has to run
// before a QPointer to one is expected to be null. TBoxes answers message boxes with OK and keeps
// them in order, so checks count them and go by index.
const QString ComponentCaption = QStringLiteral("印刷プレビュー制御コンポーネント");

class PrevShow : public ::testing::Test {
protected:
  void SetUp() override {
    P = std::make_unique<TTestPrev>(nullptr);
    // The name becomes part of the created window's name: vzPrev1 gives vzPrevForm__vzPrev1, which
    // the modal tests compare.
    P->SetName(QStringLiteral("vzPrev1"));
    P->UseStoredA4();
    P->SetFormWidth(600);
    P->SetFormHeight(500);
  }
  // The component goes first and the queue is emptied after it, so that deletions still pending
  // run here and not in the middle of the next test.
  void TearDown() override {
    P.reset();
    Settle();
  }
  std::unique_ptr<TTestPrev> P;
};

TEST_F(PrevShow, ModalShowCreatesANamedWindowThatIsFreedOnClose) {
  // Three pages, so that the refusal of Display(2) below comes from the busy component and not
  // from the page range.
  test::Record(*P, 3);
  // The second round shows that the component can create a window of the same name again once the
  // first has been freed.
  for (int Round = 0; Round < 2; ++Round) {
    QPointer<TvzPrevForm> Seen;
    QString NameSeen, FormNameSeen;
    bool ShowingSeen = false, VisibleSeen = false;
    // Has to be queued before ShowModal, which returns only after the click on CloseBtn has closed
    // the window.
    test::WhenReady([&] { return test::Displayed(P->Form()); },
                    [&] {
                      Seen = dynamic_cast<TvzPrevForm*>(P->Form());
                      ASSERT_TRUE(Seen);
                      NameSeen = Seen->Name();
                      FormNameSeen = P->FormName();
                      ShowingSeen = P->IsShowing();
                      VisibleSeen = Seen->isVisible() && !Seen->Image1->isHidden();
                      EXPECT_EQ(Seen->vzPrev(), P.get());
                      EXPECT_EQ(Seen->Owner(), P.get());
                      // Not idle: a second show or a page display does nothing meanwhile.
                      EXPECT_FALSE(P->Idle());
                      EXPECT_FALSE(P->Display(2));
                      Seen->CloseBtn->click();
                    });
    P->ShowModal();
    EXPECT_EQ(NameSeen, QStringLiteral("vzPrevForm__vzPrev1")) << Round;
    EXPECT_EQ(FormNameSeen, QStringLiteral("vzPrevForm__vzPrev1")) << Round;
    EXPECT_TRUE(ShowingSeen);
    EXPECT_TRUE(VisibleSeen);
    // The component lets go of the window as soon as ShowModal returns; the object itself may live
    // until Settle, which is why Seen is checked last.
    EXPECT_EQ(P->Form(), nullptr);
    EXPECT_TRUE(P->FormName().isEmpty());
    EXPECT_FALSE(P->IsShowing());
    EXPECT_TRUE(P->Idle());
    // The close query released the view size.
    EXPECT_EQ(P->ViewWidth(), 0);
    Settle();
    EXPECT_TRUE(Seen.isNull()) << Round;
  }
}

TEST_F(PrevShow, ASecondModalShowRightAfterTheFirstOpensItsOwnWindow) {
  // An application that previews two reports in a row from one handler: no
  // event runs between the two, so the first window is not yet deleted.
  test::Record(*P, 2);
  std::vector<QPointer<TvzPrevForm>> Seen;
  // Queues a single close, so it is called again before each ShowModal; without it the second show
  // would wait for a user.
  const auto CloseWhenShown = [&] {
    test::WhenReady([&] { return test::Displayed(P->Form()); },
                    [&] {
                      Seen.emplace_back(dynamic_cast<TvzPrevForm*>(P->Form()));
                      ASSERT_TRUE(Seen.back());
                      EXPECT_EQ(Seen.back()->Name(), QStringLiteral("vzPrevForm__vzPrev1"));
                      Seen.back()->CloseBtn->click();
                    });
  };
  CloseWhenShown();
  P->ShowModal();
  CloseWhenShown();
  // Both windows carry the same name, and the first may still be waiting for its deletion when the
  // second is named.
  EXPECT_NO_THROW(P->ShowModal());
  ASSERT_EQ(Seen.size(), 2u);
  // Compared before Settle: afterwards both pointers are null and would be equal.
  EXPECT_NE(Seen[0].data(), Seen[1].data());
  EXPECT_EQ(P->Form(), nullptr);
  EXPECT_TRUE(P->Idle());
  Settle();
  EXPECT_TRUE(Seen[0].isNull() && Seen[1].isNull());
}

TEST_F(PrevShow, APageThatFailsToDrawIsShownAsAnErrorAndTheWindowStaysOnItsPage) {
  // A document drawn on demand whose drawing procedure fails on page 2.
  P->SetProcName([this] {
    // While a page is drawn, PageNumber() already gives the page being drawn. After the failure on
    // page 2 it therefore has to go back to 1, which is checked below.
    if (P->PageNumber() == 2)
      throw EConvertError(QStringLiteral("page 2: the amount is not a number"));
    P->TextOut(200, 200, QStringLiteral("Page %1").arg(P->PageNumber()));
  });
  P->SetPageCount(3);
  TBoxes Boxes;
  const QString OldTitle = Application()->Title();
  // The title belongs to the whole application, so it is put back even when an ASSERT leaves the
  // test early.
  TFinally PutBack([&] { Application()->SetTitle(OldTitle); });
  Application()->SetTitle(QStringLiteral("Reports"));
  P->Show();
  Settle();
  auto* W = dynamic_cast<TvzPrevForm*>(P->Form());
  ASSERT_TRUE(W && test::Displayed(W));
  const QString Status = W->StatusBar->PanelText(0);
  EXPECT_TRUE(Status.startsWith(QStringLiteral(" Page  1/3"))) << Status.toStdString();

  W->NextPageBtn->click();  // no exception reaches the caller or Qt's loop
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, QStringLiteral("page 2: the amount is not a number"));
  // A drawing error is titled with the application's title, not with ComponentCaption as the
  // component's own warnings are.
  EXPECT_EQ(Boxes.Boxes[0].Caption, QStringLiteral("Reports"));
  EXPECT_EQ(Boxes.Boxes[0].Icon, unsigned(MB_ICONERROR));
  EXPECT_EQ(P->PageNumber(), 1);
  EXPECT_EQ(W->StatusBar->PanelText(0), Status);
  EXPECT_TRUE(W->NextPageBtn->isEnabled());
  EXPECT_TRUE(P->Idle());
  // The window goes on working: the last page draws.
  W->LastPageBtn->click();
  EXPECT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(P->PageNumber(), 3);
  P->Close();
}

TEST_F(PrevShow, ModalShowWhileShowingGivesTheWarning) {
  test::Record(*P, 1);
  TBoxes Boxes;
  P->Show();
  ASSERT_TRUE(P->IsShowing());
  QPointer<TForm> W = P->Form();
  ASSERT_TRUE(W);
  EXPECT_TRUE(W->isVisible());
  // Needs no queued close: the call is refused with a warning and returns at once.
  P->ShowModal();
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text,
            QStringLiteral("表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　"));
  EXPECT_EQ(Boxes.Boxes[0].Caption, ComponentCaption);
  EXPECT_EQ(Boxes.Boxes[0].Icon, unsigned(MB_ICONWARNING));
  EXPECT_TRUE(P->Idle());
  // A second modeless show brings the same window up again.
  P->Show();
  EXPECT_EQ(P->Form(), W.data());
  int Windows = 0;
  // Counts the preview windows the component owns; a second one would mean that Show had created a
  // new window instead of reusing the open one.
  for (int I = 0; I < P->ComponentCount(); ++I)
    Windows += dynamic_cast<TvzPrevForm*>(P->Components(I)) != nullptr;
  EXPECT_EQ(Windows, 1);
  P->Close();
  Settle();
  EXPECT_TRUE(W.isNull());
  EXPECT_EQ(P->Form(), nullptr);
  EXPECT_FALSE(P->IsShowing());
}

TEST_F(PrevShow, AWindowFoundByNameInAnotherLetterCaseIsBoundAndKept) {
  test::Record(*P, 2);
  // Owned by the application and not by the component, so closing only hides it and the test
  // deletes it itself.
  QPointer<TvzPrevForm> W = new TvzPrevForm(Application());
  W->SetName(QStringLiteral("MyPreview"));
  P->SetFormName(QStringLiteral("myPREVIEW"));
  std::vector<TObject*> Shown, Closed, Destroyed;
  P->OnFormShow = [&](TObject* S) { Shown.push_back(S); };
  P->OnFormClose = [&](TObject* S, TCloseAction&) { Closed.push_back(S); };
  P->OnFormDestroy = [&](TObject* S) { Destroyed.push_back(S); };
  P->Show();
  ASSERT_EQ(P->Form(), W.data());
  EXPECT_EQ(W->vzPrev(), P.get());
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(Shown, std::vector<TObject*>{W.data()});
  // An application's window is only hidden on closing.
  P->Close();
  Settle();
  ASSERT_FALSE(W.isNull());
  EXPECT_FALSE(W->isVisible());
  EXPECT_EQ(Closed, std::vector<TObject*>{W.data()});
  EXPECT_EQ(P->Form(), W.data());
  // The component keeps its own spelling of the name and does not take over the window's
  // "MyPreview".
  EXPECT_EQ(P->FormName(), QStringLiteral("myPREVIEW"));
  EXPECT_FALSE(P->IsShowing());
  EXPECT_TRUE(Destroyed.empty());
  delete W.data();
  // The destroy hook belongs to the real deletion: no call after Close, one after delete.
  EXPECT_EQ(Destroyed.size(), 1u);
  EXPECT_EQ(P->Form(), nullptr);
}

TEST_F(PrevShow, AModalShowOfAnotherKindOfFormSwallowsItsFailures) {
  test::Record(*P, 1);
  TForm Other(nullptr);
  Other.SetName(QStringLiteral("Other"));
  P->SetForm(&Other);
  Other.Show();  // visible: the modal show fails
  // A value other than 0, so that the check below proves that even a failed modal show releases
  // the view size.
  P->SetViewWidth(1000);
  EXPECT_NO_THROW(P->ShowModal());
  EXPECT_EQ(P->ViewWidth(), 0);
  EXPECT_TRUE(P->Idle());
  EXPECT_FALSE(P->IsShowing());
  // Never shown modelessly either.
  Other.Hide();
  P->Show();
  EXPECT_FALSE(Other.isVisible());
  // Other is destroyed at the end of this body, before TearDown frees the component, so the
  // binding is dropped first.
  P->SetForm(nullptr);
}

TEST_F(PrevShow, CloseQueryCanKeepTheWindowOpen) {
  test::Record(*P, 1);
  TvzPrevForm W(nullptr);
  P->SetForm(&W);
  P->Show();
  ASSERT_TRUE(W.isVisible());
  bool Allow = false;
  std::vector<TObject*> Asked;
  P->OnFormCloseQuery = [&](TObject* S, bool& CanClose) {
    Asked.push_back(S);
    CanClose = Allow;
  };
  const int ViewW = P->ViewWidth();
  ASSERT_GT(ViewW, 0);
  P->Close();
  EXPECT_TRUE(W.isVisible());
  // The view size is released only when the query agrees to the closing; a refused Close leaves it
  // usable for the window that stays open.
  EXPECT_EQ(P->ViewWidth(), ViewW);
  Allow = true;
  P->Close();
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(P->ViewWidth(), 0);
  // One question per Close, the refused one included, with the window as sender.
  EXPECT_EQ(Asked, (std::vector<TObject*>{&W, &W}));
  EXPECT_EQ(P->Form(), &W);
  P->SetForm(nullptr);
}

TEST_F(PrevShow, WithoutPrinterOrDrawingCodeTheMessagesTellWhy) {
  TBoxes Boxes;
  // Nothing to draw.
  P->Print();
  // A document, but no printer.
  test::Record(*P, 2);
  // The missing drawing code was reported first although there was no printer either; with pages
  // recorded, the check for a printer is reached.
  P->Print();
  ASSERT_EQ(Boxes.Boxes.size(), 2u);
  EXPECT_EQ(Boxes.Boxes[0].Text, QStringLiteral("Canvasへの描画コードが見つかりません．　　"));
  EXPECT_EQ(Boxes.Boxes[0].Caption, ComponentCaption);
  EXPECT_EQ(Boxes.Boxes[0].Icon, unsigned(MB_ICONWARNING));
  EXPECT_EQ(Boxes.Boxes[1].Text,
            QStringLiteral("プリンタがインストールされていないので印刷できません．　　"));
  EXPECT_EQ(Boxes.Boxes[1].Caption, QStringLiteral(" 印刷"));
  EXPECT_EQ(Boxes.Boxes[1].Icon, unsigned(MB_ICONINFORMATION));
  EXPECT_FALSE(P->Printing());

  // The window's commands say it with their own captions.
  TvzPrevForm W(nullptr);
  W.SetvzPrev(P.get());
  bool Asked = false;
  // CanPrint arrives as false because there is no printer, and the sender is the window even
  // though the click handler was given the button.
  P->OnPrintButtonClick = [&](TObject* S, bool& CanPrint) {
    Asked = true;
    EXPECT_EQ(S, &W);
    EXPECT_FALSE(CanPrint);
    CanPrint = true;  // the hook may not print without a printer either
  };
  W.PrintBtnClick(W.PrintBtn);
  EXPECT_TRUE(Asked);
  W.PrinterSetBtnClick(W.PrinterSetBtn);
  ASSERT_EQ(Boxes.Boxes.size(), 4u);
  EXPECT_EQ(Boxes.Boxes[2].Text,
            QStringLiteral("プリンタがインストールされていないので印刷できません．　　"));
  // Begins with a full-width space, whereas the caption from the component's own Print begins with
  // a plain one; the comparison tells them apart.
  EXPECT_EQ(Boxes.Boxes[2].Caption, QStringLiteral("　印刷"));
  EXPECT_EQ(Boxes.Boxes[2].Icon, unsigned(MB_ICONINFORMATION));
  EXPECT_EQ(Boxes.Boxes[3].Text,
            QStringLiteral("プリンタがインストールされていないので設定できません．　　"));
  EXPECT_EQ(Boxes.Boxes[3].Caption, QStringLiteral("　プリンタと用紙の設定"));
  EXPECT_EQ(Boxes.Boxes[3].Icon, unsigned(MB_ICONINFORMATION));
  // A hook that says no ends the command silently.
  P->OnPrintButtonClick = [](TObject*, bool& CanPrint) { CanPrint = false; };
  W.PrintBtnClick(W.PrintBtn);
  EXPECT_EQ(Boxes.Boxes.size(), 4u);
  P->SetForm(nullptr);
}

TEST_F(PrevShow, AComponentFreedBeforeItsWindowLeavesTheWindowUnbound) {
  test::Record(*P, 1);
  TvzPrevForm W(nullptr);
  W.SetvzPrev(P.get());
  W.Show();
  Settle();
  // Reverses the usual order of destruction: the component goes while its window is still shown.
  // TearDown then resets an empty pointer, which does nothing.
  P.reset();
  EXPECT_EQ(W.vzPrev(), nullptr);
  // Nothing of the gone component is touched any more.
  W.DrawMetaImage();
  W.PageWholeBtnClick(nullptr);
  W.Close();
  EXPECT_FALSE(W.isVisible());
}

}  // namespace
}  // namespace vz
