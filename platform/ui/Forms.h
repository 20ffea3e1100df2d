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
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum TBorderIcon : unsigned {
  biSystemMenu = 1u << 0,
  biMinimize = 1u << 1,
  biMaximize = 1u << 2,
  biHelp = 1u << 3
};
using TBorderIcons = unsigned;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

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

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// ---- Event types -----------------------------------------------------------
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCanResizeEvent =
    std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

// ---- Form --------------------------------------------------------------------
class TForm : public QWidget, public TComponent {
  Q_OBJECT
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  QString ClassName() const override { return QStringLiteral("TForm"); }
  void SetName(const QString& NewName) override;  // also the Qt object name

  QString Caption() const;
  void SetCaption(const QString& Value);

  // ---- Showing ----
  void Show();                       // Visible := true, brought to the front
  void Hide();                       // Visible := false
  virtual TModalResult ShowModal();  // raises Exception when the form is visible already
  void Close();                      // close query, OnClose, then the action
  void Release();                    // deleted from the event loop later; its name is free at once
  bool CloseQuery();                 // fires OnCloseQuery; true when the form may close
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Showing() const { return FShowing; }
  bool Modal() const { return FModal != nullptr; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value);  // a non-zero value ends a modal show
  bool Active() const;
  void BringToFront();
  void SendToBack();
  void SetFocus();
  void Repaint();     // paints at once
  void Invalidate();  // paints with the next event processing
  HWND Handle() { return this; }

  // ---- Frame and placement ----
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);

  // Outer bounds (including the window frame, when the window system reports
  // one) and the client area, in pixels.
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

  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool V) { FKeyPreview = V; }
  TFont* Font() { return FFont.get(); }  // changes apply to the window at once
  TColor Color() const { return FColor; }
  void SetColor(TColor V);

  // Docking: a parent makes the form a child widget without frame; nullptr
  // makes it a top-level window again. Visibility is kept.
  QWidget* Parent() const { return parentWidget(); }
  void SetParent(QWidget* AParent);
  TAlign Align() const;
  void SetAlign(TAlign Value);

  // ---- Events (fired only when assigned, Sender = this form) ----
  TNotifyEvent OnShow, OnHide, OnDestroy, OnResize, OnActivate, OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TCanResizeEvent OnCanResize;
  TMouseWheelEvent OnMouseWheel;  // wheel over the form or any control in it, before the control
  TKeyEvent OnKeyDown;            // with KeyPreview: keys of the form's controls too
  TKeyPressEvent OnKeyPress;

  // Used by the application's input filter.
  bool DispatchMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  bool DispatchKeyDown(uint16_t& Key, TShiftState Shift);
  bool DispatchKeyPress(QChar& Key);

  // Fires OnDestroy once. A form deleted with delete, by deleteLater or by a
  // parent widget fires it before any destructor runs, so the handler sees the
  // complete object; otherwise it fires from ~TForm.
  void DoDestroy();
  // Deleting a form: OnDestroy and the removal notices go out first.
  void operator delete(TForm* Form, std::destroying_delete_t);
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Memory) { ::operator delete(Memory); }  // a failed construction

protected:
  // The framework's handling of a change of Showing: OnShow and showing the
  // window, or hiding it and OnHide.
  virtual void ShowingChanged();
  virtual void DoClose(TCloseAction& Action);
  // Runs OnCanResize; may change the new size; false keeps the old size.
  virtual bool CanResize(int& NewWidth, int& NewHeight);
  virtual void Resize();  // fires OnResize

  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

public:
  void setVisible(bool Visible) override;  // Qt's show()/hide() go through SetVisible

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
class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;
  QString ClassName() const override { return QStringLiteral("TApplication"); }

  // Creates the Qt application object when there is none yet. That object
  // keeps handler errors out of Qt's event loop: an error that a handler lets
  // through (a timer, a paint, a resize, a click, any event or signal the
  // event loop delivers, ProcessMessages included) goes to HandleException
  // once, and the loop runs on; its Sender is the component at or above the
  // object the event went to (a form for its window's events), else the
  // application object. An event sent by the program's own call (Show
  // firing OnShow, a resize of a visible form firing OnResize) hands its error
  // back to that call, as any called function does. The events that
  // QCoreApplication::processEvents runs while no event loop is running are
  // not caught either (they unwind through Qt): ProcessMessages shows their
  // errors. A program that made its own Qt application object (a plain
  // QApplication) has only RunHandler's paths handled; other handler errors
  // unwind through Qt's event loop.
  void Initialize(int& argc, char** argv);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value);
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool V) { FMainFormOnTaskBar = V; }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  // A form of class T owned by the application; the first becomes MainForm.
  template <class T>
  T* CreateForm() {
    T* F = new T(this);
    if (!FMainForm) FMainForm = F;
    return F;
  }
  // A window to parent the platform's dialogs: the active window, else the
  // main form, else none.
  HWND Handle() const;
  // Shows the main form and runs the message loop until Terminate (closing
  // the main form terminates). Clears Terminated when it returns.
  void Run();
  void ProcessMessages();  // lets pending window messages run; shows their handlers' errors
  void Terminate();        // ends Run and any modal show
  bool Terminated() const { return FTerminated; }
  int MessageBox(const QString& Text, const QString& Caption, unsigned Flags);

  // Runs a handler that the window system started (a button, a menu
  // command). An error it lets through goes to HandleException and no
  // further: Qt's message loop never sees it, and the program carries on.
  // This holds under any Qt application object, and a programmatic click
  // shows the error too.
  void RunHandler(TObject* Sender, const std::function<void()>& Handler);
  // Shows the error being handled (call it from a catch block): OnException
  // when assigned, else a message box with the error's message under the
  // application's title and the error icon. An error that comes while that
  // box is open goes to the log (qWarning) instead of a second box.
  void HandleException(TObject* Sender);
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

// The application object of the process; created on first use. Its owned
// components are destroyed when the Qt application object goes away.
TApplication* Application();

// ---- Screen ------------------------------------------------------------------
class TScreen {
public:
  int Width() const;
  int Height() const;
  int PixelsPerInch() const;
  TRect WorkAreaRect() const;  // the screen less task bars and panels
  int WorkAreaLeft() const { return WorkAreaRect().Left; }
  int WorkAreaTop() const { return WorkAreaRect().Top; }
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  // The cursor shown over every window of the process; crDefault lets each
  // control show its own.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  int FormCount() const { return int(FForms.size()); }
  TForm* Forms(int Index) const;  // creation order; raises EListError out of range
  TForm* ActiveForm() const;

private:
  friend class TForm;
  friend class TApplication;
  TCursor FCursor = crDefault;
  bool FOverride = false;
  std::vector<TForm*> FForms;
  QPointer<TForm> FLastActive;
};

TScreen* Screen();

// ---- Message boxes -----------------------------------------------------------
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
// IDOK (1) and IDCANCEL (2) are declared with the print system's dialog results.
enum : int { IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a modal message box over the active window and returns the button
// pressed (IDOK ...). Closing the box without a button gives IDCANCEL when the
// box has a cancel button, otherwise IDOK (MB_OK) or the last button.
int MessageBox(const QString& Text, const QString& Caption, unsigned Flags);

// A hook that answers message boxes instead of a person (tests). While one is
// installed no box is shown; its result is returned as the pressed button.
// Returns the hook installed before.
using TMessageBoxHook =
    std::function<int(const QString& Text, const QString& Caption, unsigned Flags)>;
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);

// ---- Window-update lock ------------------------------------------------------
// Freezes painting of one window (and its children); nullptr releases the
// lock and repaints. Only one window is locked at a time: locking another
// while one is locked fails (false).
bool LockWindowUpdate(HWND Window);

// Locks painting of a window for the lifetime of the guard.
class TWindowUpdateLock {
public:
  explicit TWindowUpdateLock(HWND Window) : FLocked(LockWindowUpdate(Window)) {}
  ~TWindowUpdateLock() {
    if (FLocked) LockWindowUpdate(nullptr);
  }
  TWindowUpdateLock(const TWindowUpdateLock&) = delete;
  TWindowUpdateLock& operator=(const TWindowUpdateLock&) = delete;
  bool Locked() const { return FLocked; }

private:
  bool FLocked;
};

// A Qt font for a logical font (height in pixels: negative = character
// height, positive = cell height).
QFont ToQFont(const TFont& Font);

}  // namespace vz
