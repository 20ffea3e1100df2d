#pragma once
// Forms, the application object and the screen.
//
// TForm is a real top-level Qt window and a component. Showing follows the
// framework: Show/Hide set Visible; whenever the window's Showing state (it is
// visible and so is its parent) changes, the virtual ShowingChanged runs, which
// fires OnShow before the window appears and OnHide after it has gone. A
// descendant that overrides ShowingChanged calls TForm::ShowingChanged as the
// inherited step (for instance after docking itself into another widget).
//
// ShowModal runs a local event loop until ModalResult is set (by a button, by
// Close, by the window's close box), runs the close query and OnClose, and
// returns the modal result after the window was hidden. A form whose OnClose
// asks for caFree is deleted later from the event loop (deleteLater), never
// while one of its own handlers is still running; it gives up its component
// name at once, so that a new form of that name can be made before it goes.

#include "graphics/Graphics.h"
#include "printing/Printers.h"
#include "ui/UiTypes.h"
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class QEventLoop;

namespace vz {

// ---- Enumerations ----------------------------------------------------------
/// What Close does with the form after OnClose: nothing, hide it, delete it
/// (later, from the event loop) or minimize it.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

/// The result of a modal show: one of the mr constants (mrNone: still open).
using TModalResult = int;
///@{
/// A modal result, as the buttons of a dialog set it.
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
///@}

/// The buttons of a window's title bar, or'ed into TBorderIcons.
enum TBorderIcon : unsigned {
  biSystemMenu = 1u << 0,
  biMinimize = 1u << 1,
  biMaximize = 1u << 2,
  biHelp = 1u << 3
};
/// A set of TBorderIcon flags.
using TBorderIcons = unsigned;

/// The window's frame: none, fixed, sizeable, a dialog's, a tool window's.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

/// Where a form is placed when it is shown: as designed (Left, Top), where
/// the window system puts it, or centred on the screen, the desktop, the main
/// form or the owning form.
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

/// A top-level window's state.
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

/// The kind of window: a normal one, a child or frame of a multi-document
/// window (kept; a child's Close minimizes it), or one that stays on top.
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// ---- Event types -----------------------------------------------------------
/// OnClose: Action may be changed (caNone keeps the form open).
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
/// OnCloseQuery: clearing CanClose keeps the form open.
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
/// OnCanResize: the handler may change the new client size, or clear Resize
/// to keep the old one.
using TCanResizeEvent =
    std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
/// OnMouseWheel: WheelDelta in steps of 120 a notch, MousePos on the screen;
/// setting Handled keeps the wheel from the control under the pointer.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
/// OnKeyDown: a virtual-key code; setting Key to 0 consumes the key.
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
/// OnKeyPress: the character typed; setting it to 0 consumes it.
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

// ---- Form --------------------------------------------------------------------
/// A top-level window that is a component (see the top of this header).
class TForm : public QWidget, public TComponent {
  Q_OBJECT
public:
  /// A hidden form; AOwner (may be nullptr) destroys it.
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  /// "TForm".
  QString ClassName() const override { return QStringLiteral("TForm"); }
  /// The component name, also the Qt object name.
  void SetName(const QString& NewName) override;

  ///@{
  /// The window title.
  QString Caption() const;
  void SetCaption(const QString& Value);
  ///@}

  // ---- Showing ----
  /// Visible := true, brought to the front.
  void Show();
  /// Visible := false.
  void Hide();
  /// Shows the form modally and returns its modal result (see the top of this
  /// header); raises Exception when the form is visible already.
  virtual TModalResult ShowModal();
  /// Close query, OnClose, then the action; a modal form gets mrCancel
  /// unless it has a result; closing the main form ends the application's Run.
  void Close();
  /// Deleted from the event loop later; its name is free at once.
  void Release();
  /// Fires OnCloseQuery; true when the form may close.
  bool CloseQuery();
  ///@{
  /// Whether the form is to be shown (Show and Hide set it).
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  ///@}
  /// True while the window is visible and so is its parent.
  bool Showing() const { return FShowing; }
  /// True while ShowModal runs.
  bool Modal() const { return FModal != nullptr; }
  ///@{
  /// The modal result; a non-zero value ends a modal show.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value);
  ///@}
  /// True when the form's window is the active window.
  bool Active() const;
  /// Raises a visible form above the others and activates it.
  void BringToFront();
  /// Lowers the form below the others.
  void SendToBack();
  /// Activates the form's window and gives the form the keyboard focus.
  void SetFocus();
  /// Paints at once.
  void Repaint();
  /// Paints with the next event processing.
  void Invalidate();
  /// The form's widget, as a window handle for the platform's dialogs.
  HWND Handle() { return this; }

  // ---- Frame and placement ----
  ///@{
  /// The buttons of the title bar.
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  ///@}
  ///@{
  /// The window's frame (bsSizeable by default).
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  ///@}
  ///@{
  /// The kind of window (fsNormal by default).
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  ///@}
  ///@{
  /// Where the form is placed when it is shown (poDesigned by default).
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value);
  ///@}
  ///@{
  /// Normal, minimized or maximized.
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  ///@}

  ///@{
  /// Outer bounds (including the window frame, when the window system reports
  /// one) and the client area, in pixels.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int V);
  void SetTop(int V);
  void SetWidth(int V);
  void SetHeight(int V);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int V);
  void SetClientHeight(int V);
  TRect ClientRect() const;
  ///@}

  ///@{
  /// With KeyPreview the form's OnKeyDown sees the keys of its controls first.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool V) { FKeyPreview = V; }
  ///@}
  /// The window's font; changes apply to the window at once.
  TFont* Font() { return FFont.get(); }
  ///@{
  /// The background colour (clBtnFace by default).
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  ///@}

  ///@{
  /// Docking: a parent makes the form a child widget without frame; nullptr
  /// makes it a top-level window again. Visibility is kept.
  QWidget* Parent() const { return parentWidget(); }
  void SetParent(QWidget* AParent);
  ///@}
  ///@{
  /// How a docked form fills its parent (alClient: all of it).
  TAlign Align() const;
  void SetAlign(TAlign Value);
  ///@}

  // ---- Events (fired only when assigned, Sender = this form) ----
  ///@{
  /// Fired only when assigned, with this form as Sender: before the window
  /// appears, after it has gone, once before it is destroyed, after a resize,
  /// when it becomes the active window and when it stops being it.
  TNotifyEvent OnShow, OnHide, OnDestroy, OnResize, OnActivate, OnDeactivate;
  ///@}
  TCloseEvent OnClose;            ///< by Close, after the close query
  TCloseQueryEvent OnCloseQuery;  ///< by Close, before OnClose
  TCanResizeEvent OnCanResize;    ///< before a change of the client size
  TMouseWheelEvent OnMouseWheel;  ///< wheel over the form or any control in it, before the control
  TKeyEvent OnKeyDown;            ///< with KeyPreview: keys of the form's controls too
  TKeyPressEvent OnKeyPress;      ///< a character typed in the form

  ///@{
  /// Used by the application's input filter: runs the event's handler and
  /// returns whether it consumed the wheel or key.
  bool DispatchMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  bool DispatchKeyDown(uint16_t& Key, TShiftState Shift);
  bool DispatchKeyPress(QChar& Key);
  ///@}

  /// Fires OnDestroy once. A form deleted with delete, by deleteLater or by a
  /// parent widget fires it before any destructor runs, so the handler sees the
  /// complete object; otherwise it fires from ~TForm.
  void DoDestroy();
  /// Deleting a form: OnDestroy and the removal notices go out first.
  void operator delete(TForm* Form, std::destroying_delete_t);
  /// Forms are made with new as any object.
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  /// Frees the memory of a construction that failed.
  static void operator delete(void* Memory) { ::operator delete(Memory); }

protected:
  /// The framework's handling of a change of Showing: OnShow and showing the
  /// window, or hiding it and OnHide.
  virtual void ShowingChanged();
  /// Fires OnClose, which may change Action.
  virtual void DoClose(TCloseAction& Action);
  /// Runs OnCanResize; may change the new size; false keeps the old size.
  virtual bool CanResize(int& NewWidth, int& NewHeight);
  /// Fires OnResize.
  virtual void Resize();

  ///@{
  /// Qt's events, taken the form's way: the close box through Close, showing
  /// and hiding through Showing, resizes through CanResize and Resize,
  /// activation through OnActivate and OnDeactivate.
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  ///@}

public:
  /// Qt's show()/hide() go through SetVisible.
  void setVisible(bool Visible) override;

private:
  friend class TApplication;
  struct ModalState;
  void FreeLater();  // drops the name, then deleteLater
  void UpdateShowing();
  void RunShowingChanged();
  void ApplyWindowFlags();
  void ApplyPosition();
  void ApplyFont();
  void ApplySizeConstraints();
  void ResizeClient(int W, int H);
  QSize FrameExtra() const;
  void CloseModal();
  void Fire(const TNotifyEvent& E) {
    if (E) E(this);
  }

  bool FVisible = false;
  bool FShowing = false;
  int FShowingGuard = 0;  // > 0 while this class changes Qt visibility itself
  int FResizeGuard = 0;
  bool FPositioned = false;  // Position applied since the last hide
  TModalResult FModalResult = mrNone;
  ModalState* FModal = nullptr;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  bool FKeyPreview = false;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clBtnFace;
  QSize FApprovedSize;      // last client size that passed CanResize
  bool FFixedSize = false;  // size constraints set for a border that cannot be sized
  bool FDestroyFired = false;
};

// ---- Application -------------------------------------------------------------
/// The application: its Qt application object, title, main form, message
/// loop and the showing of handler errors. Application() gives the one of
/// the process.
class TApplication : public TComponent {
public:
  /// Installs the driver's dialog of the printing layer; use Application().
  TApplication();
  ~TApplication() override;
  /// "TApplication".
  QString ClassName() const override { return QStringLiteral("TApplication"); }

  /// Creates the Qt application object when there is none yet. That object
  /// keeps handler errors out of Qt's event loop: an error that a handler lets
  /// through (a timer, a paint, a resize, a click, any event or signal the
  /// event loop delivers, ProcessMessages included) goes to HandleException
  /// once, and the loop runs on; its Sender is the component at or above the
  /// object the event went to (a form for its window's events), else the
  /// application object. An event sent by the program's own call (Show
  /// firing OnShow, a resize of a visible form firing OnResize) hands its error
  /// back to that call, as any called function does. The events that
  /// QCoreApplication::processEvents runs while no event loop is running are
  /// not caught either (they unwind through Qt): ProcessMessages shows their
  /// errors. A program that made its own Qt application object (a plain
  /// QApplication) has only RunHandler's paths handled; other handler errors
  /// unwind through Qt's event loop.
  void Initialize(int& argc, char** argv);
  ///@{
  /// The application's title: the caption of its message boxes and Qt's
  /// application display name.
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value);
  ///@}
  ///@{
  /// The program's setting of whether the main form stands for the
  /// application on the task bar: kept as set; what the task bar shows is
  /// the window system's choice.
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool V) { FMainFormOnTaskBar = V; }
  ///@}
  ///@{
  /// The form that Run shows and whose closing ends the application.
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  ///@}
  /// A form of class T owned by the application; the first becomes MainForm.
  template <class T>
  T* CreateForm() {
    T* F = new T(this);
    if (!FMainForm) FMainForm = F;
    return F;
  }
  /// A window to parent the platform's dialogs: the active window, else the
  /// main form, else none.
  HWND Handle() const;
  /// Shows the main form and runs the message loop until Terminate (closing
  /// the main form terminates). Clears Terminated when it returns. Raises
  /// Exception when there is no Qt application object.
  void Run();
  /// Lets pending window messages run; shows their handlers' errors.
  void ProcessMessages();
  /// Ends Run and any modal show.
  void Terminate();
  /// True after Terminate until Run returns.
  bool Terminated() const { return FTerminated; }
  /// The message box of MessageBox() below.
  int MessageBox(const QString& Text, const QString& Caption, unsigned Flags);

  /// Runs a handler that the window system started (a button, a menu
  /// command). An error it lets through goes to HandleException and no
  /// further: Qt's message loop never sees it, and the program carries on.
  /// This holds under any Qt application object, and a programmatic click
  /// shows the error too.
  void RunHandler(TObject* Sender, const std::function<void()>& Handler);
  /// Shows the error being handled (call it from a catch block): OnException
  /// when assigned, else a message box with the error's message under the
  /// application's title and the error icon. An error that comes while that
  /// box is open goes to the log (qWarning) instead of a second box.
  void HandleException(TObject* Sender);
  /// Shows a handler's error instead of the message box of HandleException.
  std::function<void(TObject* Sender, const std::exception& E)> OnException;

private:
  void ShowError(const QString& Text);

  QString FTitle;
  bool FShowingError = false;
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  QPointer<TForm> FMainForm;
  QEventLoop* FRunLoop = nullptr;
  std::unique_ptr<QObject> FOwnedQtApp;
};

/// The application object of the process; created on first use. Its owned
/// components are destroyed when the Qt application object goes away.
TApplication* Application();

// ---- Screen ------------------------------------------------------------------
/// The primary screen and the forms of the process. Screen() gives it.
class TScreen {
public:
  ///@{
  /// The primary screen's size in pixels (0 without a screen).
  int Width() const;
  int Height() const;
  ///@}
  /// The primary screen's logical resolution (96 without a screen).
  int PixelsPerInch() const;
  /// The screen less task bars and panels.
  TRect WorkAreaRect() const;
  ///@{
  /// The parts of WorkAreaRect.
  int WorkAreaLeft() const { return WorkAreaRect().Left; }
  int WorkAreaTop() const { return WorkAreaRect().Top; }
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  ///@}
  ///@{
  /// The cursor shown over every window of the process; crDefault lets each
  /// control show its own.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  ///@}
  /// The number of forms that exist.
  int FormCount() const { return int(FForms.size()); }
  /// The forms in creation order; raises EListError out of range.
  TForm* Forms(int Index) const;
  /// The form of the active window, else the form active last while it is
  /// visible, else nullptr.
  TForm* ActiveForm() const;

private:
  friend class TForm;
  friend class TApplication;
  TCursor FCursor = crDefault;
  bool FOverride = false;
  std::vector<TForm*> FForms;
  QPointer<TForm> FLastActive;
};

/// The screen object of the process.
TScreen* Screen();

// ---- Message boxes -----------------------------------------------------------
/// The flags of MessageBox: the buttons (MB_OK ... MB_RETRYCANCEL), the icon
/// and the default button, or'ed together.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};
/// The buttons MessageBox returns besides IDOK (1) and IDCANCEL (2), which
/// are declared with the print system's dialog results.
enum : int { IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

/// Shows a modal message box over the active window and returns the button
/// pressed (IDOK ...). Closing the box without a button gives IDCANCEL when the
/// box has a cancel button, otherwise IDOK (MB_OK) or the last button.
int MessageBox(const QString& Text, const QString& Caption, unsigned Flags);

/// A hook that answers message boxes instead of a person (tests). While one is
/// installed no box is shown; its result is returned as the pressed button.
using TMessageBoxHook =
    std::function<int(const QString& Text, const QString& Caption, unsigned Flags)>;
/// Installs the hook (an empty one removes it); returns the hook installed before.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);

// ---- Window-update lock ------------------------------------------------------
/// Freezes painting of one window (and its children); nullptr releases the
/// lock and repaints. Only one window is locked at a time: locking another
/// while one is locked fails (false).
bool LockWindowUpdate(HWND Window);

/// Locks painting of a window for the lifetime of the guard.
class TWindowUpdateLock {
public:
  /// Locks the window, when no other is locked.
  explicit TWindowUpdateLock(HWND Window) : FLocked(LockWindowUpdate(Window)) {}
  /// Releases the lock this guard holds.
  ~TWindowUpdateLock() {
    if (FLocked) LockWindowUpdate(nullptr);
  }
  TWindowUpdateLock(const TWindowUpdateLock&) = delete;
  TWindowUpdateLock& operator=(const TWindowUpdateLock&) = delete;
  /// True when the guard locked the window.
  bool Locked() const { return FLocked; }

private:
  bool FLocked;
};

/// A Qt font for a logical font (height in pixels: negative = character
/// height, positive = cell height).
QFont ToQFont(const TFont& Font);

}  // namespace vz
