// Forms: showing, modal showing, closing, frame and placement, docking; the
// window-update lock.
#include "ui/Forms.h"

#include "FormsPrivate.h"
#include "core/Exceptions.h"
#include "core/Finally.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

namespace vz {

namespace {

// May be null, so the code in this file tests the result before using it.
TApplication* App() { return uiprivate::ApplicationIfAny(); }

// The window whose updates are locked. The QPointer turns null when that widget is destroyed,
// which also ends the lock.
QPointer<QWidget> g_locked;

}  // namespace

// ---- Fonts ---------------------------------------------------------------------
QFont ToQFont(const TFont& Font) {
  QFont Q(Font.Name());
  // The sign of the height is dropped: -12 and 12 both give 12 pixels. Zero leaves the size that
  // QFont chose by itself.
  const int H = Font.Height();
  if (H != 0) Q.setPixelSize(std::max(1, H < 0 ? -H : H));
  const TFontStyles S = Font.Style();
  Q.setBold(S & fsBold);
  Q.setItalic(S & fsItalic);
  Q.setUnderline(S & fsUnderline);
  Q.setStrikeOut(S & fsStrikeOut);
  return Q;
}

// ---- Form ------------------------------------------------------------------------
TForm::TForm(TComponent* AOwner)
    : QWidget(nullptr), TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  uiprivate::EnsureInputFilter();
  // The destructor takes the form out of this list again; TFormPanel::Form searches it to tell
  // whether a form is still alive.
  Screen()->FForms.push_back(this);
  FFont->SetCharset(SHIFTJIS_CHARSET);
  FFont->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
  FFont->SetHeight(-12);
  // Hooked up after the defaults are set, so these do not each trigger ApplyFont; the direct call
  // that follows applies them together.
  FFont->OnChange = [this](TFont*) { ApplyFont(); };
  ApplyFont();
  SetColor(clBtnFace);
  ApplyWindowFlags();
  FApprovedSize = size();
}

// A running ShowModal holds its state on its own stack and FModal points to it. Marking it
// destroyed and quitting the loop lets ShowModal return without touching the dead form.
TForm::~TForm() {
  if (FModal) {
    FModal->Destroyed = true;
    FModal->Loop.quit();
    FModal = nullptr;
  }
  // Does nothing if operator delete has already fired the event; it serves forms destroyed without
  // a delete expression.
  DoDestroy();
  // Owned components (controls among them) go while the form is still a whole
  // window: a child widget destroyed later would call back into a form whose
  // own part is already gone.
  DestroyComponents();
  auto& Forms = Screen()->FForms;
  Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
  if (App() && App()->MainForm() == this) App()->Terminate();
}

// Kept out of line: the deleting destructors of descendants call it with the
// form's own address.
__attribute__((noinline)) void TForm::operator delete(TForm* Form, std::destroying_delete_t D) {
  // With a destroying delete no destructor has run yet, so OnDestroy still finds the descendant's
  // own members intact. In ~TForm they would already be gone.
  Form->DoDestroy();
  TComponent::operator delete(Form, D);
}

// The flag is set before the handler runs, so OnDestroy fires at most once, even if the handler
// leads back here.
void TForm::DoDestroy() {
  if (FDestroyFired) return;
  FDestroyFired = true;
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // A destroy handler must not stop the destruction.
    }
  }
}

void TForm::SetName(const QString& NewName) {
  TComponent::SetName(NewName);
  setObjectName(NewName);
}

QString TForm::Caption() const { return windowTitle(); }
void TForm::SetCaption(const QString& Value) { setWindowTitle(Value); }

// ---- Showing ----
void TForm::setVisible(bool Visible) {
  // Qt calls this virtual from show() and hide(), and from inside setParent. A raised guard means
  // the form itself is driving Qt, so the call goes straight through; otherwise it takes the
  // form's own path with its events.
  if (FShowingGuard > 0) QWidget::setVisible(Visible);
  else SetVisible(Visible);
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::Hide() { SetVisible(false); }

// FVisible is what the program asked for, FShowing what is in effect. They differ while a docked
// form waits for a hidden parent.
void TForm::SetVisible(bool Value) {
  FVisible = Value;
  UpdateShowing();
}

// Compares the wanted state with the one in effect and runs the show or hide sequence on a
// difference. A form asked to show inside a hidden parent has FVisible true but NowShowing false,
// so OnShow does not fire yet.
void TForm::UpdateShowing() {
  QWidget* P = parentWidget();
  const bool NowShowing = FVisible && (isWindow() || (P && P->isVisible()));
  if (NowShowing != FShowing) {
    FShowing = NowShowing;
    RunShowingChanged();
  } else {
    // Nothing changes for the form's events, but Qt's own flag must follow FVisible: a docked form
    // marked visible here appears when its parent does, and one that setParent has hidden comes
    // back.
    ++FShowingGuard;
    TFinally G([this] { --FShowingGuard; });
    QWidget::setVisible(FVisible);
  }
}

void TForm::RunShowingChanged() {
  {
    ++FShowingGuard;
    TFinally G([this] { --FShowingGuard; });
    // After hiding, the next show places the window by FPosition again.
    if (!FShowing) FPositioned = false;
    ShowingChanged();
  }
  // Docked into a widget that is not visible yet: the form shows with it later.
  if (FShowing && !isVisible()) FShowing = false;
}

// OnShow fires before the widget appears and OnHide after it has been hidden. An OnShow handler
// may call Hide, which runs a nested pass and clears FVisible, so each later step tests it again.
void TForm::ShowingChanged() {
  if (FShowing) {
    Fire(OnShow);
    // The platform window is made now, at the size the form has been given,
    // so that its frame counts in the placement below.
    if (FVisible && isWindow() && !testAttribute(Qt::WA_WState_Created)) create();
    if (FVisible && isWindow() && !FPositioned) {
      ApplyPosition();
      FPositioned = true;
    }
    if (FVisible) QWidget::setVisible(true);
  } else {
    // When just the parent went away FVisible is still true, and the widget keeps its visible mark
    // so that it returns with the parent.
    if (!FVisible) QWidget::setVisible(false);
    Fire(OnHide);
  }
}

void TForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Catches shows the form did not start, such as a parent becoming visible. Spontaneous events
  // come from the window system, for example on restoring a minimized window, and do not count as
  // a show.
  if (FShowingGuard == 0 && !Event->spontaneous() && !FShowing) {
    FVisible = true;
    FShowing = true;
    RunShowingChanged();
  }
}

void TForm::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  if (FShowingGuard == 0 && !Event->spontaneous() && FShowing) {
    FShowing = false;
    // isHidden is true for a widget hidden itself, not for one whose parent was hidden. In the
    // second case the wish to be visible stays.
    if (isHidden()) FVisible = false;
    RunShowingChanged();
  }
}

// mrNone leaves a modal loop running; another value wakes ShowModal, which then asks CloseModal
// whether the form may close.
void TForm::SetModalResult(TModalResult Value) {
  FModalResult = Value;
  if (FModal && Value != mrNone) FModal->Loop.quit();
}

// Shows the form and runs a nested event loop until a result is accepted. A form that is already
// visible or modal throws, and one destroyed during the show yields mrCancel.
TModalResult TForm::ShowModal() {
  if (FVisible || FModal) throw Exception(QStringLiteral("Cannot make a visible window modal"));
  ModalState State;
  TModalResult Result = mrCancel;
  bool FreeAfter = false;
  {
    // Must be set before Show, because an OnShow handler may already call SetModalResult, Close or
    // Release, and these depend on it.
    FModal = &State;
    FModalResult = mrNone;
    const Qt::WindowModality OldModality = windowModality();
    const TCursor SaveCursor = Screen()->Cursor();
    // Runs on each way out of the block, exceptions included. State is declared outside the block,
    // so it is still there when the form is not. FModal is cleared before Hide, so hide handlers
    // see a form that is no longer modal.
    TFinally Restore([&] {
      Screen()->SetCursor(SaveCursor);
      if (State.Destroyed) return;  // the form went away during the show
      FModal = nullptr;
      if (FVisible) {
        try {
          Hide();
        } catch (...) {}
      }
      setWindowModality(OldModality);
    });
    Screen()->SetCursor(crDefault);
    if (isWindow()) setWindowModality(Qt::ApplicationModal);
    Show();
    if (!State.Destroyed && isWindow()) activateWindow();
    while (!State.Destroyed) {
      // A result set during OnShow skips the loop: a quit sent before exec has no effect, so exec
      // would wait on.
      if (FModalResult == mrNone && !(App() && App()->Terminated())) State.Loop.exec();
      if (State.Destroyed) break;
      if (App() && App()->Terminated()) {
        FModalResult = mrCancel;
        break;
      }
      // CloseModal puts the result back to mrNone when the close is refused, and the loop then
      // goes round again.
      if (FModalResult != mrNone) {
        CloseModal();
        if (FModalResult != mrNone) break;
      }
    }
    if (State.Destroyed) return mrCancel;
    // Taken before the block ends, since Restore hides the form and its handlers could change the
    // result.
    Result = FModalResult;
    FreeAfter = State.FreeAfter;
  }
  // Hidden and no longer modal: a form that asked to be freed goes now.
  if (FreeAfter) FreeLater();
  return Result;
}

// Decides whether a modal result stands. Nothing is hidden or freed here: ShowModal hides the form
// as it unwinds, and caFree just leaves a note for it. An action other than caNone ends the modal
// show.
void TForm::CloseModal() {
  TCloseAction Action = caNone;
  if (CloseQuery()) {
    Action = caHide;
    DoClose(Action);
  }
  if (Action == caNone) FModalResult = mrNone;
  else if (Action == caFree && FModal) FModal->FreeAfter = true;
}

bool TForm::CloseQuery() {
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  return CanClose;
}

void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TForm::Close() {
  // A modal form just gets a result here; the close query and OnClose run later, from ShowModal. A
  // result already set is kept.
  if (FModal) {
    if (FModalResult == mrNone) SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction Action = FFormStyle == fsMDIChild ? caMinimize : caHide;
  DoClose(Action);
  if (Action == caNone) return;
  // Worked out before the action, whose handlers may do anything to the form. Closing the main
  // form ends the application whichever action was chosen, except caNone.
  const bool IsMain = App() && App()->MainForm() == this;
  switch (Action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
  if (IsMain) App()->Terminate();
}

// While ShowModal is still running on the form, freeing waits until it has finished.
void TForm::Release() {
  if (FModal) FModal->FreeAfter = true;
  else FreeLater();
}

void TForm::FreeLater() {
  // A form that is done no longer holds its name among its owner's
  // components: a program may make the next form of that name at once.
  if (!Name().isEmpty()) SetName(QString());
  // Deletion waits for the event loop, so a handler of this very form can call Release and still
  // return into a live object.
  deleteLater();
}

// The event is refused in each case so that Qt does not hide the window itself; Close alone
// settles what happens to it.
void TForm::closeEvent(QCloseEvent* Event) {
  // The window's close box (or QWidget::close) takes the form's own way.
  Event->ignore();
  Close();
}

bool TForm::Active() const { return isActiveWindow(); }

void TForm::BringToFront() {
  // Raising or activating a hidden form is skipped, so Show can call this even when the parent is
  // not visible yet.
  if (!isVisible()) return;
  raise();
  if (isWindow()) activateWindow();
}

void TForm::SendToBack() { lower(); }
void TForm::SetFocus() {
  if (isWindow()) activateWindow();
  setFocus(Qt::OtherFocusReason);
}
void TForm::Repaint() { repaint(); }
void TForm::Invalidate() { update(); }

void TForm::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Not cleared on deactivation, so it goes on naming the last active form while none is
      // active.
      Screen()->FLastActive = this;
      Fire(OnActivate);
    } else {
      Fire(OnDeactivate);
    }
  } else if (Event->type() == QEvent::WindowStateChange && isWindow()) {
    const Qt::WindowStates S = windowState();
    // Minimized is tested first because Qt can report it together with maximized. The value is
    // kept for WindowState to return while the form is hidden.
    FWindowState = (S & Qt::WindowMinimized)                            ? wsMinimized
                   : (S & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? wsMaximized
                                                                        : wsNormal;
  }
}

// ---- Frame and placement ----
void TForm::SetBorderIcons(TBorderIcons Value) {
  FBorderIcons = Value;
  ApplyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  FBorderStyle = Value;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle Value) {
  FFormStyle = Value;
  ApplyWindowFlags();
}

void TForm::SetPosition(TPosition Value) { FPosition = Value; }

// Builds the Qt flags from border style, icons and form style. A docked form has no frame, so the
// settings are just stored; SetParent calls this when it becomes a window again. For example,
// bsDialog with biSystemMenu and biMinimize gets a title and a close button but no minimize
// button.
void TForm::ApplyWindowFlags() {
  if (!isWindow()) return;
  Qt::WindowFlags F;
  switch (FBorderStyle) {
    case bsDialog: F = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: F = Qt::Tool; break;
    default: F = Qt::Window; break;
  }
  if (FBorderStyle == bsNone) {
    F |= Qt::FramelessWindowHint;
  } else {
    F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Without the system menu the form gets none of the title buttons, whatever other icons are
    // set.
    if (FBorderIcons & biSystemMenu) {
      F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      const bool MinMax = FBorderStyle == bsSingle || FBorderStyle == bsSizeable;
      if (MinMax && (FBorderIcons & biMinimize)) F |= Qt::WindowMinimizeButtonHint;
      if (MinMax && (FBorderIcons & biMaximize)) F |= Qt::WindowMaximizeButtonHint;
      if ((FBorderIcons & biHelp) &&
          !(F & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
        F |= Qt::WindowContextHelpButtonHint;
    }
  }
  if (FFormStyle == fsStayOnTop) F |= Qt::WindowStaysOnTopHint;
  // setWindowFlags hides the widget, so it is called on a real change and the window is shown
  // again afterwards. The guard keeps that hide and show from firing OnHide and OnShow.
  if (windowFlags() != F) {
    const bool WasVisible = isVisible();
    ++FShowingGuard;
    TFinally G([this] { --FShowingGuard; });
    setWindowFlags(F);
    if (WasVisible) QWidget::setVisible(true);
  }
  // The platform window is made when the form is first shown (ShowingChanged):
  // one made earlier keeps the size of that moment on X11, so a stored
  // ClientWidth read afterwards would be lost.
  ApplySizeConstraints();
}

// Freezes the window at its current size for the borders that cannot be sized. FFixedSize records
// that the limits were set here, so limits from elsewhere are not lifted.
void TForm::ApplySizeConstraints() {
  const bool Fixed = isWindow() && (FBorderStyle == bsSingle || FBorderStyle == bsDialog ||
                                    FBorderStyle == bsToolWindow);
  if (Fixed) {
    setFixedSize(size());
    FFixedSize = true;
  } else if (FFixedSize) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FFixedSize = false;
  }
}

void TForm::ApplyPosition() {
  QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!S) return;
  const QSize Outer = QSize(Width(), Height());
  // Centres the outer frame, as move places a window by its frame. An 800x600 form on a 1920x1080
  // screen at 0,0 goes to 560,240; a form wider than the area gets a left edge outside it.
  auto CenterOn = [&](const QRect& R) {
    move(R.left() + (R.width() - Outer.width()) / 2, R.top() + (R.height() - Outer.height()) / 2);
  };
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: CenterOn(S->geometry()); break;
    case poMainFormCenter: {
      TForm* M = App() ? App()->MainForm() : nullptr;
      // A main form that is missing, hidden or this form itself gives no useful place, so the
      // screen is used.
      if (M && M != this && M->isVisible()) CenterOn(M->frameGeometry());
      else CenterOn(S->geometry());
      break;
    }
    case poOwnerFormCenter: {
      TForm* O = dynamic_cast<TForm*>(Owner());
      if (O && O != this && O->isVisible()) CenterOn(O->frameGeometry());
      else CenterOn(S->geometry());
      break;
    }
    default: break;
  }
}

TWindowState TForm::WindowState() const {
  // Qt's state counts for a visible window; a hidden or docked form answers with the remembered
  // value.
  if (isWindow() && isVisible()) {
    const Qt::WindowStates S = windowState();
    if (S & Qt::WindowMinimized) return wsMinimized;
    if (S & (Qt::WindowMaximized | Qt::WindowFullScreen)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  if (!isWindow()) return;
  // Fixed limits would keep the window from growing to the screen, so they are lifted before the
  // state changes.
  if (Value != wsNormal && FFixedSize) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FFixedSize = false;
  }
  Qt::WindowStates S =
      windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  if (Value == wsMinimized) S |= Qt::WindowMinimized;
  if (Value == wsMaximized) S |= Qt::WindowMaximized;
  setWindowState(S);
  if (Value == wsNormal) ApplySizeConstraints();
}

// Gives what the frame adds to the client area. A 400x300 client in a 416x339 frame yields 16x39;
// a docked form yields zero.
QSize TForm::FrameExtra() const {
  if (!isWindow()) return QSize(0, 0);
  const QRect Fr = frameGeometry();
  const QRect G = geometry();
  if (Fr.size() != G.size())
    return QSize(std::max(0, Fr.width() - G.width()), std::max(0, Fr.height() - G.height()));
  // Not shown yet: the platform window knows its frame already.
  if (QWindow* W = windowHandle(); W && W->handle() && testAttribute(Qt::WA_WState_Created)) {
    const QMargins M = W->frameMargins();
    return QSize(M.left() + M.right(), M.top() + M.bottom());
  }
  return QSize(0, 0);
}

int TForm::Left() const { return x(); }
int TForm::Top() const { return y(); }
// Width and Height include the frame, ClientWidth and ClientHeight do not. With 16 pixels of side
// borders a client width of 400 reads as 416.
int TForm::Width() const { return width() + FrameExtra().width(); }
int TForm::Height() const { return height() + FrameExtra().height(); }
int TForm::ClientWidth() const { return width(); }
int TForm::ClientHeight() const { return height(); }
TRect TForm::BoundsRect() const { return TRect{Left(), Top(), Left() + Width(), Top() + Height()}; }
TRect TForm::ClientRect() const { return TRect{0, 0, width(), height()}; }

void TForm::SetLeft(int V) { SetBounds(V, Top(), Width(), Height()); }
void TForm::SetTop(int V) { SetBounds(Left(), V, Width(), Height()); }
void TForm::SetWidth(int V) { SetBounds(Left(), Top(), V, Height()); }
void TForm::SetHeight(int V) { SetBounds(Left(), Top(), Width(), V); }

void TForm::SetClientWidth(int V) {
  // The frame is added because SetBounds takes outer sizes and subtracts it again: 400 becomes
  // 416, then 400 for the client.
  const QSize E = FrameExtra();
  SetBounds(Left(), Top(), V + E.width(), Height());
}

void TForm::SetClientHeight(int V) {
  const QSize E = FrameExtra();
  SetBounds(Left(), Top(), Width(), V + E.height());
}

// The move happens first and stands even if OnCanResize refuses the size. The handler may also
// change W and H, and the changed values are used.
void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft != Left() || ATop != Top()) move(ALeft, ATop);
  if (AWidth == Width() && AHeight == Height()) return;
  int W = AWidth, H = AHeight;
  if (!CanResize(W, H)) return;
  const QSize E = FrameExtra();
  ResizeClient(W - E.width(), H - E.height());
}

void TForm::ResizeClient(int W, int H) {
  W = std::max(0, W);
  H = std::max(0, H);
  // Stops resizeEvent from asking OnCanResize again about a size already decided. The limits of a
  // fixed form are lifted for the change and set again at the new size.
  ++FResizeGuard;
  TFinally G([this] { --FResizeGuard; });
  if (FFixedSize) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  resize(W, H);
  FApprovedSize = QSize(W, H);
  if (FFixedSize) setFixedSize(W, H);
}

bool TForm::CanResize(int& NewWidth, int& NewHeight) {
  bool Resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, Resize);
  return Resize;
}

void TForm::Resize() { Fire(OnResize); }

void TForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A resize event may also arrive late, when a hidden form is first shown; comparing with the
  // approved size recognizes it although the guard is down again.
  if (FResizeGuard == 0 && size() != FApprovedSize) {
    // A size the window system or a parent chose: the form may correct it.
    const QSize E = FrameExtra();
    int W = width() + E.width(), H = height() + E.height();
    const QSize Old = FApprovedSize;
    if (!CanResize(W, H)) {
      // A refusal goes back to the last approved size. The handler works with outer sizes, so a
      // corrected one has the frame taken off below.
      if (Old.isValid()) ResizeClient(Old.width(), Old.height());
    } else if (W != width() + E.width() || H != height() + E.height()) {
      ResizeClient(W - E.width(), H - E.height());
    } else {
      FApprovedSize = size();
    }
  }
  // OnResize fires for sizes set by the program too, not just for those from outside.
  Resize();
}

void TForm::ApplyFont() { setFont(ToQFont(*FFont)); }

void TForm::SetColor(TColor V) {
  FColor = V;
  QPalette P = palette();
  P.setColor(QPalette::Window, ToQColor(V));
  setPalette(P);
  // A docked form is a child widget, and Qt does not fill the background of those unless asked.
  setAutoFillBackground(true);
}

void TForm::SetParent(QWidget* AParent) {
  if (AParent == parentWidget()) return;
  {
    // Qt hides a widget when its parent changes. The guard keeps this from counting as a hide, and
    // UpdateShowing then shows the form again if it should be visible, without OnHide and OnShow
    // when it stays showing.
    ++FShowingGuard;
    TFinally G([this] { --FShowingGuard; });
    if (AParent) {
      QWidget::setParent(AParent, Qt::Widget);
    } else {
      QWidget::setParent(nullptr, Qt::Window);
    }
  }
  if (!AParent) ApplyWindowFlags();
  UpdateShowing();
}

TAlign TForm::Align() const { return ControlAlign(this); }
void TForm::SetAlign(TAlign Value) { SetControlAlign(this, Value); }

bool TForm::DispatchMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool Handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  return Handled;
}

bool TForm::DispatchKeyDown(uint16_t& Key, TShiftState Shift) {
  if (!OnKeyDown) return false;
  OnKeyDown(this, Key, Shift);
  // A handler swallows the key by setting it to zero; true tells the caller so. DispatchKeyPress
  // does the same with a null character.
  return Key == 0;
}

bool TForm::DispatchKeyPress(QChar& Key) {
  if (!OnKeyPress) return false;
  OnKeyPress(this, Key);
  return Key.isNull();
}

// ---- Window-update lock ----------------------------------------------------------
bool LockWindowUpdate(HWND Window) {
  if (!Window) {
    // The locked window may have been destroyed meanwhile, in which case there is nothing to
    // enable. Otherwise update repaints what was held back.
    if (g_locked) {
      g_locked->setUpdatesEnabled(true);
      g_locked->update();
    }
    g_locked = nullptr;
    return true;
  }
  // One window can be locked at a time. Locking the same one again succeeds but is not counted, so
  // a single call with null releases it.
  if (g_locked && g_locked != Window) return false;
  g_locked = Window;
  Window->setUpdatesEnabled(false);
  return true;
}

}  // namespace vz
