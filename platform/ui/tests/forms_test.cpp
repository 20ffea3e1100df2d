// Forms, the application object, the screen, message boxes and the
// window-update lock, on real Qt windows (offscreen).

#include "ui/Forms.h"

#include "core/Exceptions.h"
#include "UiTestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vz;
using vz::test::Settle;
using vz::test::WhenModal;

namespace {

// A form with a member of its own, to see that OnDestroy handlers meet the
// complete object.
class TNoteForm : public TForm {
public:
  using TForm::TForm;
  // The showing changes in the order they came; the OnDestroy test copies them out of the dying
  // form.
  std::vector<std::string> Notes;
  std::vector<bool> VisibleAtShowingChange;

protected:
  // Notes are taken before the inherited call, which is what shows or hides the window. Calling
  // the base first would turn the recorded visibility for a show and a hide from {false, true}
  // into {true, false}.
  void ShowingChanged() override {
    Notes.push_back(Showing() ? "showing" : "hidden");
    VisibleAtShowingChange.push_back(isVisible());
    TForm::ShowingChanged();
  }
};

}  // namespace

TEST(FormsTest, ShowModalReturnsAfterCloseFromTimer) {
  auto F = std::make_unique<TForm>(nullptr);
  std::vector<std::string> Log;
  F->OnShow = [&](TObject*) { Log.push_back("show"); };
  F->OnCloseQuery = [&](TObject*, bool&) { Log.push_back("query"); };
  F->OnClose = [&](TObject* S, TCloseAction& A) {
    EXPECT_EQ(S, static_cast<TObject*>(F.get()));
    // The handler is offered caHide as the default action, and leaving it alone hides the form.
    EXPECT_EQ(A, caHide);
    Log.push_back("close");
  };
  F->OnHide = [&](TObject*) { Log.push_back("hide"); };
  bool SawModal = false;
  WhenModal([&] {
    // Checks Qt's view of the modal window and the form's own flags together, at a moment when
    // both must agree.
    SawModal = QApplication::activeModalWidget() == F.get() && F->Modal() && F->Visible();
    Log.push_back("timer");
    F->Close();
  });
  // Close was called without a modal result having been set, so the show ends with mrCancel.
  EXPECT_EQ(F->ShowModal(), mrCancel);
  EXPECT_TRUE(SawModal);
  EXPECT_FALSE(F->Visible());
  EXPECT_FALSE(F->isVisible());
  EXPECT_FALSE(F->Modal());
  EXPECT_EQ(Log, (std::vector<std::string>{"show", "timer", "query", "close", "hide"}));

  // A button's modal result ends the show the same way; the form can be shown again.
  WhenModal([&] { F->SetModalResult(mrOk); });
  EXPECT_EQ(F->ShowModal(), mrOk);
  // The window's close box takes the form's close path.
  WhenModal([&] { F->close(); });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  EXPECT_FALSE(F->isVisible());
}

TEST(FormsTest, ModalCloseQueryAndCaNoneKeepTheWindowOpen) {
  TForm F(nullptr);
  int Queries = 0, Closes = 0;
  bool VisibleAfterVeto = false, VisibleAfterNone = false;
  // The first attempt makes Queries 1, which is below 3, so the close is vetoed and OnClose is not
  // reached. This handler is replaced before the second attempt.
  F.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++Queries >= 3; };
  F.OnClose = [&](TObject*, TCloseAction& A) {
    ++Closes;
    A = caHide;
  };
  // First attempt vetoed by the query; second passes the query but OnClose says
  // caNone; third closes.
  WhenModal([&] {
    F.SetModalResult(mrOk);
    // Queued so that the check runs after the modal loop has dealt with mrOk. A refused close puts
    // the result back to mrNone; otherwise the loop would have nothing to tell a new attempt from
    // the old one.
    QTimer::singleShot(0, [&] {
      VisibleAfterVeto = F.isVisible() && F.ModalResult() == mrNone;
      F.OnCloseQuery = [&](TObject*, bool& CanClose) {
        CanClose = true;
        ++Queries;
      };
      F.OnClose = [&](TObject*, TCloseAction& A) {
        ++Closes;
        // The second attempt is the first to get this far: Closes becomes 1 and caNone keeps the
        // window. The third makes it 2 and hides it, hence the final count of 2 for three
        // attempts.
        A = Closes == 1 ? caNone : caHide;
      };
      F.SetModalResult(mrYes);
      QTimer::singleShot(0, [&] {
        VisibleAfterNone = F.isVisible() && F.ModalResult() == mrNone;
        F.SetModalResult(mrNo);
      });
    });
  });
  EXPECT_EQ(F.ShowModal(), mrNo);
  EXPECT_TRUE(VisibleAfterVeto);
  EXPECT_TRUE(VisibleAfterNone);
  EXPECT_EQ(Closes, 2);
  EXPECT_FALSE(F.isVisible());
}

TEST(FormsTest, ShowModalOfAVisibleFormIsRefused) {
  TForm F(nullptr);
  F.Show();
  // The refusal must come before any state is changed, so the form stays visible and is not marked
  // modal.
  EXPECT_THROW(F.ShowModal(), Exception);
  EXPECT_TRUE(F.isVisible());
  EXPECT_FALSE(F.Modal());
}

TEST(FormsTest, FormThatFreesItselfOnClose) {
  TComponent Owner(nullptr);
  auto* F = new TNoteForm(&Owner);
  F->SetName(QStringLiteral("FreeForm"));
  QPointer<TForm> Alive(F);
  // Taken after F was created, so it counts F, and the form's end must lower it by exactly one.
  const int FormsBefore = Screen()->FormCount();
  std::vector<std::string> DestroyNotes;
  F->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  F->OnDestroy = [&](TObject* S) {
    // The handler meets the whole object, not a half-destroyed base.
    auto* Me = dynamic_cast<TNoteForm*>(S);
    // Once the base destructor runs, the object's dynamic type is no longer TNoteForm and this
    // cast gives null. OnDestroy therefore has to fire before the derived part is torn down.
    ASSERT_NE(Me, nullptr);
    // Copied, because Notes is destroyed together with the form.
    DestroyNotes = Me->Notes;
  };
  WhenModal([&] { F->Close(); });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  // Not freed while ShowModal's caller may still look at it.
  ASSERT_TRUE(Alive);
  EXPECT_FALSE(F->isVisible());
  // Runs the pending events, among them the deferred deletion that caFree asked for.
  Settle();
  EXPECT_FALSE(Alive);
  EXPECT_EQ(DestroyNotes, (std::vector<std::string>{"showing", "hidden"}));
  EXPECT_EQ(Screen()->FormCount(), FormsBefore - 1);
  EXPECT_EQ(Owner.FindComponent(QStringLiteral("FreeForm")), nullptr);

  // Modeless: the close frees the form later from the event loop.
  auto* G = new TForm(&Owner);
  QPointer<TForm> AliveG(G);
  G->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  G->Show();
  G->Close();
  ASSERT_TRUE(AliveG);
  Settle();
  EXPECT_FALSE(AliveG);
  // Both freed forms have left their owner's list, so Owner will not try to free them again.
  EXPECT_EQ(Owner.ComponentCount(), 0);
}

TEST(FormsTest, DestroyingAFormDuringItsModalShowEndsTheShow) {
  auto* F = new TForm(nullptr);
  QPointer<TForm> Alive(F);
  // The form disappears while its own ShowModal is on the stack, so ShowModal may not read a
  // member afterwards and still has to return mrCancel.
  WhenModal([&] { delete F; });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  EXPECT_FALSE(Alive);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FormsTest, OnShowComesBeforeTheWindowAppearsAndDockingDefersIt) {
  TNoteForm F(nullptr);
  F.Show();
  F.Hide();
  EXPECT_EQ(F.Notes, (std::vector<std::string>{"showing", "hidden"}));
  // The override runs before the inherited step shows or hides the window.
  EXPECT_EQ(F.VisibleAtShowingChange, (std::vector<bool>{false, true}));

  // Docked into a hidden widget: Showing follows the parent.
  QWidget Host;
  TNoteForm Child(nullptr);
  Child.SetParent(&Host);
  Child.Show();
  // Visible records what was asked for, while Showing also needs the parent to be on screen.
  // Hiding the host later clears only Showing.
  EXPECT_TRUE(Child.Visible());
  EXPECT_FALSE(Child.Showing());
  // No notes yet: ShowingChanged follows the actual state, so Show alone does not trigger it under
  // a hidden parent.
  EXPECT_TRUE(Child.Notes.empty());
  Host.show();
  EXPECT_TRUE(Child.Showing());
  Host.hide();
  EXPECT_FALSE(Child.Showing());
  EXPECT_TRUE(Child.Visible());
  EXPECT_EQ(Child.Notes, (std::vector<std::string>{"showing", "hidden"}));
  Child.SetParent(nullptr);
}

TEST(FormsTest, CanResizeCorrectsOrRefusesNewSizes) {
  TForm F(nullptr);
  F.SetBounds(10, 10, 500, 400);
  bool Allow = true;
  // Reads Allow by reference, so the later assignment turns the same handler from correcting sizes
  // into refusing them.
  F.OnCanResize = [&](TObject*, int& W, int& H, bool& Resize) {
    W = std::max(W, 350);
    H = std::max(H, 350);
    Resize = Allow;
  };
  int Resizes = 0;
  F.OnResize = [&](TObject*) { ++Resizes; };
  F.Show();
  const int Before = Resizes;
  // SetBounds takes outer sizes, so the frame's thickness, outer minus client, is added to ask for
  // a client area of 300 by 200. The handler raises the outer size to 350 by 350.
  F.SetBounds(F.Left(), F.Top(), 300 + F.Width() - F.ClientWidth(),
              200 + F.Height() - F.ClientHeight());
  EXPECT_EQ(F.Width(), 350);
  EXPECT_EQ(F.Height(), 350);
  EXPECT_GT(Resizes, Before);
  // A size the window system chose is corrected the same way.
  F.resize(320, 200);
  Settle();
  EXPECT_EQ(F.Width(), 350);
  EXPECT_EQ(F.Height(), 350);
  Allow = false;
  // 600 is above the handler's minimum, so staying at 350 can only come from Resize being false.
  F.SetWidth(600);
  EXPECT_EQ(F.Width(), 350);
  F.resize(700, 700);
  Settle();
  EXPECT_EQ(F.Width(), 350);
}

TEST(FormsTest, BorderStyleAndIconsBecomeWindowFlags) {
  struct Case {
    TFormBorderStyle Style;
    TBorderIcons Icons;
    Qt::WindowType Type;
    bool Frameless, Min, Max, Fixed;
  };
  // The style limits what the icons can ask for: bsDialog shows neither button although both are
  // requested, and bsNone drops maximize along with the frame. Under bsSizeable the icons alone
  // decide.
  const Case Cases[] = {
      {bsSizeable, biSystemMenu | biMinimize | biMaximize, Qt::Window, false, true, true, false},
      {bsSizeable, biSystemMenu, Qt::Window, false, false, false, false},
      {bsSingle, biSystemMenu | biMinimize, Qt::Window, false, true, false, true},
      {bsDialog, biSystemMenu | biMinimize | biMaximize, Qt::Dialog, false, false, false, true},
      {bsToolWindow, biSystemMenu, Qt::Tool, false, false, false, true},
      {bsSizeToolWin, biSystemMenu, Qt::Tool, false, false, false, false},
      {bsNone, biSystemMenu | biMaximize, Qt::Window, true, false, false, false},
  };
  for (const Case& C : Cases) {
    TForm F(nullptr);
    F.SetBounds(0, 0, 300, 200);
    F.SetBorderStyle(C.Style);
    F.SetBorderIcons(C.Icons);
    F.Show();
    const Qt::WindowFlags Fl = F.windowFlags();
    SCOPED_TRACE(int(C.Style));
    EXPECT_EQ(Fl & Qt::WindowType_Mask, C.Type);
    EXPECT_EQ(bool(Fl & Qt::FramelessWindowHint), C.Frameless);
    EXPECT_EQ(bool(Fl & Qt::WindowMinimizeButtonHint), C.Min);
    EXPECT_EQ(bool(Fl & Qt::WindowMaximizeButtonHint), C.Max);
    // A fixed window is one whose minimum and maximum size coincide, which keeps the user from
    // sizing it.
    EXPECT_EQ(F.minimumSize() == F.maximumSize(), C.Fixed);
    EXPECT_TRUE(F.isVisible());  // changing flags keeps the window shown
    // A window that cannot be sized by the user still takes a new size from code.
    F.SetBounds(0, 0, 320 + F.Width() - F.ClientWidth(), 240 + F.Height() - F.ClientHeight());
    EXPECT_EQ(F.ClientWidth(), 320);
    EXPECT_EQ(F.ClientHeight(), 240);
  }
}

TEST(FormsTest, PositionAndWindowState) {
  const QRect S = QGuiApplication::primaryScreen()->geometry();
  TForm F(nullptr);
  F.SetPosition(poScreenCenter);
  F.SetBounds(0, 0, 400, 300);
  F.Show();
  // The position given to SetBounds is overridden on showing. On a screen 800 wide starting at 0,
  // a form 400 wide would get Left (800 - 400) / 2 = 200.
  EXPECT_EQ(F.Left(), S.left() + (S.width() - F.Width()) / 2);
  EXPECT_EQ(F.Top(), S.top() + (S.height() - F.Height()) / 2);
  F.Hide();

  TForm G(nullptr);
  G.SetPosition(poDesigned);
  G.SetBounds(20, 30, 300, 200);
  G.Show();
  EXPECT_EQ(G.Left(), 20);
  EXPECT_EQ(G.Top(), 30);
  G.SetWindowState(wsMaximized);
  Settle();
  EXPECT_EQ(G.WindowState(), wsMaximized);
  G.SetWindowState(wsNormal);
  Settle();
  EXPECT_EQ(G.WindowState(), wsNormal);

  // Set before showing, applied when shown.
  TForm H(nullptr);
  H.SetWindowState(wsMinimized);
  // The state is remembered without a window on screen, so it can be read back before Show applies
  // it.
  EXPECT_EQ(H.WindowState(), wsMinimized);
  H.Show();
  Settle();
  EXPECT_EQ(H.WindowState(), wsMinimized);
}

TEST(FormsTest, ApplicationOwnsNamedFormsAndRunEndsWithTheMainForm) {
  TApplication* A = Application();
  A->SetTitle(QStringLiteral("印刷プレビューテスト"));
  EXPECT_EQ(A->Title(), QStringLiteral("印刷プレビューテスト"));
  auto* F = new TForm(A);
  F->SetName(QStringLiteral("vzPrevForm__vzPrev1"));
  EXPECT_EQ(F->objectName(), QStringLiteral("vzPrevForm__vzPrev1"));
  bool Found = false;
  for (int I = 0; I < A->ComponentCount(); ++I) Found |= A->Components(I) == F;
  EXPECT_TRUE(Found);
  // Component names are found without regard to case, although the name itself keeps its spelling.
  EXPECT_EQ(A->FindComponent(QStringLiteral("VZPREVFORM__VZPREV1")), F);

  // Run shows the main form and returns when it closes.
  TForm* OldMain = A->MainForm();
  A->SetMainForm(F);
  bool ShownInRun = false;
  // Queued before Run, which blocks until the main form closes.
  QTimer::singleShot(0, [&] {
    ShownInRun = F->isVisible();
    F->Close();
  });
  A->Run();
  EXPECT_TRUE(ShownInRun);
  EXPECT_FALSE(F->isVisible());
  // Closing the main form ends Run without marking the application as terminated.
  EXPECT_FALSE(A->Terminated());
  // The application object is shared by the tests, so the former main form goes back before F is
  // deleted; otherwise MainForm would refer to a freed form.
  A->SetMainForm(OldMain);
  delete F;
  EXPECT_EQ(A->FindComponent(QStringLiteral("vzPrevForm__vzPrev1")), nullptr);

  // ProcessMessages lets queued work run.
  bool Ran = false;
  QTimer::singleShot(0, [&] { Ran = true; });
  // One call need not be enough for the timer to fire, and the limit of five makes a failure end
  // the loop instead of hanging it.
  for (int I = 0; I < 5 && !Ran; ++I) A->ProcessMessages();
  EXPECT_TRUE(Ran);
}

TEST(FormsTest, ScreenMetricsCursorAndForms) {
  const QScreen* S = QGuiApplication::primaryScreen();
  EXPECT_EQ(Screen()->Width(), S->geometry().width());
  EXPECT_EQ(Screen()->Height(), S->geometry().height());
  const QRect W = S->availableGeometry();
  // TRect's right and bottom lie one past the last pixel, unlike QRect::right(). An area 800 wide
  // from 0 ends at 800 here, where QRect::right() gives 799.
  EXPECT_EQ(Screen()->WorkAreaRect(),
            (TRect{W.left(), W.top(), W.left() + W.width(), W.top() + W.height()}));
  EXPECT_EQ(Screen()->WorkAreaHeight(), W.height());

  Screen()->SetCursor(crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // A modal show runs with the default cursor and puts the busy one back.
  TForm F(nullptr);
  bool DefaultDuringModal = false;
  WhenModal([&] {
    DefaultDuringModal =
        Screen()->Cursor() == crDefault && QGuiApplication::overrideCursor() == nullptr;
    F.Close();
  });
  F.ShowModal();
  EXPECT_TRUE(DefaultDuringModal);
  EXPECT_EQ(Screen()->Cursor(), crHourGlass);
  Screen()->SetCursor(crHandPoint);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  Screen()->SetCursor(crDefault);
  // crDefault removes the override altogether, so widgets show their own cursors again.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const int N = Screen()->FormCount();
  // New forms are added at the end, so F, the latest one alive, is at N - 1, and N itself is out
  // of range.
  EXPECT_EQ(Screen()->Forms(N - 1), &F);
  EXPECT_THROW(Screen()->Forms(N), EListError);
  {
    TForm G(nullptr);
    EXPECT_EQ(Screen()->FormCount(), N + 1);
  }
  EXPECT_EQ(Screen()->FormCount(), N);
}

TEST(FormsTest, MessageBoxHookAnswersWithoutAPerson) {
  struct Seen {
    QString Text, Caption;
    unsigned Flags;
  };
  std::vector<Seen> Boxes;
  TMessageBoxHook Old = SetMessageBoxHook([&](const QString& T, const QString& C, unsigned F) {
    Boxes.push_back({T, C, F});
    // The answer is passed through as it is, so even the plain MB_OK box below returns IDNO.
    return IDNO;
  });
  EXPECT_EQ(
      MessageBox(QStringLiteral("表示中です．　　"),
                 QStringLiteral("印刷プレビュー制御コンポーネント"), MB_YESNO | MB_ICONWARNING),
      IDNO);
  EXPECT_EQ(Application()->MessageBox(QStringLiteral("b"), QStringLiteral(" 印刷"),
                                      MB_OK | MB_ICONINFORMATION),
            IDNO);
  // Put back before the first ASSERT, since a failed ASSERT leaves the test and the hook refers to
  // the local Boxes.
  SetMessageBoxHook(std::move(Old));
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, QStringLiteral("表示中です．　　"));
  EXPECT_EQ(Boxes[0].Caption, QStringLiteral("印刷プレビュー制御コンポーネント"));
  EXPECT_EQ(Boxes[0].Flags & MB_ICONMASK, unsigned(MB_ICONWARNING));
  EXPECT_EQ(Boxes[1].Flags & MB_ICONMASK, unsigned(MB_ICONINFORMATION));
}

TEST(FormsTest, RealMessageBoxShowsCaptionTextIconAndMapsTheButton) {
  struct Case {
    unsigned Flags;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButton Press;
    int Result;
  };
  const Case Cases[] = {
      {MB_OK | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok, IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Cancel, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::No, IDNO},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Retry, IDRETRY},
  };
  for (const Case& C : Cases) {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // No hook is installed here, so a real QMessageBox opens and has to be answered from within
    // its modal loop.
    WhenModal([&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(Box, nullptr);
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      Box->button(C.Press)->click();
    });
    EXPECT_EQ(
        MessageBox(QStringLiteral("プリンタがインストールされていないので印刷できません．　　"),
                   QStringLiteral("　印刷"), C.Flags),
        C.Result);
    EXPECT_EQ(Title, QStringLiteral("　印刷"));
    EXPECT_EQ(Text, QStringLiteral("プリンタがインストールされていないので印刷できません．　　"));
    EXPECT_EQ(Icon, C.Icon);
  }
  // Closed without a button: cancel where there is one.
  WhenModal([] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(MessageBox(QStringLiteral("x"), QStringLiteral("y"), MB_OKCANCEL), IDCANCEL);
}

TEST(FormsTest, WindowUpdateLockFreezesOneWindowAtATime) {
  TForm A(nullptr), B(nullptr);
  EXPECT_TRUE(LockWindowUpdate(&A));
  EXPECT_FALSE(A.updatesEnabled());
  EXPECT_FALSE(LockWindowUpdate(&B));
  EXPECT_TRUE(B.updatesEnabled());
  // Null releases the lock, whichever window holds it. Until then the request for B is refused and
  // B keeps painting.
  EXPECT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_TRUE(A.updatesEnabled());
  {
    TWindowUpdateLock Lock(&B);
    EXPECT_TRUE(Lock.Locked());
    EXPECT_FALSE(B.updatesEnabled());
  }
  EXPECT_TRUE(B.updatesEnabled());
  // A locked window that goes away does not block the next lock.
  {
    // C is destroyed while still locked, so the lock must notice its end; the request for A below
    // succeeds only if it did.
    TForm C(nullptr);
    EXPECT_TRUE(LockWindowUpdate(&C));
  }
  EXPECT_TRUE(LockWindowUpdate(&A));
  LockWindowUpdate(nullptr);
}

TEST(FormsTest, OuterFormSeesWheelOverDockedControlsFirst) {
  TForm Main(nullptr);
  Main.SetBounds(0, 0, 600, 400);
  TForm Docked(nullptr);
  auto* Box = new QScrollArea(&Docked);
  auto* Content = new QWidget;
  // Far taller than the 300 pixel scroll area, so there is room to scroll and the expected
  // positions are not clamped.
  Content->resize(200, 5000);
  Box->setWidget(Content);
  Box->setGeometry(0, 0, 300, 300);
  Docked.SetParent(&Main);
  Docked.SetBounds(0, 0, 400, 400);
  Docked.Show();
  Main.Show();
  std::vector<int> Deltas;
  bool Handle = true;
  bool DockedSaw = false;
  Main.OnMouseWheel = [&](TObject*, TShiftState, int Delta, TPoint, bool& Handled) {
    Deltas.push_back(Delta);
    if (Handle) {
      Handled = true;
      // A delta of -120 gives 0 - (-120 / 5) = 24, the position checked below. The control's own
      // scrolling on top of that would give another number.
      Box->verticalScrollBar()->setValue(Box->verticalScrollBar()->value() - Delta / 5);
    }
  };
  Docked.OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { DockedSaw = true; };
  auto Wheel = [&](int Delta) {
    QWidget* Target = Box->viewport();
    const QPointF Local(10, 10);
    QWheelEvent E(Local, Target->mapToGlobal(Local), QPoint(), QPoint(0, Delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the viewport, the innermost target, and handled before the call returns, so
    // the results can be checked at once.
    QApplication::sendEvent(Target, &E);
  };
  Wheel(-120);
  EXPECT_EQ(Deltas, std::vector<int>{-120});
  EXPECT_EQ(Box->verticalScrollBar()->value(), 24);
  EXPECT_FALSE(DockedSaw);
  // Not handled: the control scrolls itself, and the form is asked once only.
  Handle = false;
  Wheel(-120);
  // An unhandled wheel event can travel up through the parents, yet the outer form may be asked
  // only once for it: one entry from each of the two wheel calls.
  EXPECT_EQ(Deltas.size(), 2u);
  EXPECT_GT(Box->verticalScrollBar()->value(), 24);
  Docked.SetParent(nullptr);
}
