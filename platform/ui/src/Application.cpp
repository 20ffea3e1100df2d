// The application object: initialisation, the message loop, the Qt
// application that keeps handler errors out of Qt's event loop, and the input
// filter that gives forms the events of their controls first.
#include "ui/Forms.h"

#include "DriverDialog.h"
#include "FormsPrivate.h"
#include "core/Exceptions.h"
#include "core/Finally.h"
#include "ui/Keyboard.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

namespace vz {

namespace {

TApplication* g_app = nullptr;

void DestroyApplicationObject() {
  // Runs from the Qt application's destructor, while widgets can still go.
  TApplication* A = g_app;
  g_app = nullptr;
  delete A;
}

// The outermost form that contains W (W itself included).
TForm* OuterForm(QWidget* W) {
  TForm* Found = nullptr;
  for (QWidget* P = W; P; P = P->parentWidget())
    if (auto* F = dynamic_cast<TForm*>(P)) Found = F;
  return Found;
}

// Gives forms the wheel and key events of their controls before the controls
// (the form's OnMouseWheel, and OnKeyDown/OnKeyPress with KeyPreview).
class TInputFilter : public QObject {
public:
  bool eventFilter(QObject* Obj, QEvent* E) override {
    const QEvent::Type T = E->type();
    if (T != QEvent::Wheel && T != QEvent::KeyPress) return false;
    auto* W = qobject_cast<QWidget*>(Obj);
    if (!W) return false;
    // Qt hands an unhandled event on to the parents; the form has seen it
    // already then.
    if (E == FLast && FLastTarget && W->isAncestorOf(FLastTarget)) {
      if (T != QEvent::Wheel) return false;
      auto* We = static_cast<QWheelEvent*>(E);
      if (We->globalPosition() == FLastGlobal && We->angleDelta() == FLastDelta) return false;
    }
    FLast = E;
    FLastTarget = W;
    TForm* F = OuterForm(W);
    if (!F) return false;
    if (T == QEvent::Wheel) {
      auto* We = static_cast<QWheelEvent*>(E);
      FLastGlobal = We->globalPosition();
      FLastDelta = We->angleDelta();
      const QPoint G = We->globalPosition().toPoint();
      const int Delta = We->angleDelta().y() != 0 ? We->angleDelta().y() : We->angleDelta().x();
      if (!F->DispatchMouseWheel(ShiftStateFromQt(We->modifiers(), We->buttons()), Delta,
                                 TPoint{G.x(), G.y()}))
        return false;
      E->accept();  // handled: no control scrolls as well
      return true;
    }
    auto* Ke = static_cast<QKeyEvent*>(E);
    if (W != F && !F->KeyPreview()) return false;
    uint16_t Key = VirtualKeyFromQt(Ke->key());
    if (Key != 0 && F->DispatchKeyDown(Key, ShiftStateFromQt(Ke->modifiers()))) {
      E->accept();
      return true;
    }
    if (!Ke->text().isEmpty()) {
      QChar C = Ke->text().at(0);
      if (F->DispatchKeyPress(C)) {
        E->accept();
        return true;
      }
    }
    return false;
  }

private:
  QEvent* FLast = nullptr;
  QPointer<QWidget> FLastTarget;
  QPointF FLastGlobal;
  QPoint FLastDelta;
};

QPointer<QObject> g_filter;  // owned by the Qt application object

// ---- Errors from event delivery ------------------------------------------------
// One delivery of an event (a call of notify) on the stack of this thread.
// Whoever started the outermost delivery under an event loop is that loop;
// a delivery inside another one of the same loop was started by the handler
// of the outer event (a Show, a resize, a sendEvent), and an error in it goes
// back to that handler like any error of a call.
struct TDelivery {
  const TDelivery* Outer;
  int LoopLevel;  // event loops running in this thread
  unsigned Pump;  // the ProcessMessages call running, 0 for none
};

thread_local const TDelivery* t_delivery = nullptr;
thread_local unsigned t_pump = 0;
thread_local unsigned t_pumpSerial = 0;

// The message of the error being handled (call it from a catch block).
QString CurrentErrorText() {
  try {
    throw;
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// The nearest component or other object of the platform at or above Obj: the
// Sender of a handler error (the application object when there is none). The window system's events go to a top-level
// widget's window, which stands for the widget.
TObject* SenderOf(QObject* Obj) {
  if (auto* Win = qobject_cast<QWindow*>(Obj)) {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->windowHandle() == Win) {
        Obj = W;
        break;
      }
  }
  for (; Obj; Obj = Obj->parent())
    if (auto* T = dynamic_cast<TObject*>(Obj)) return T;
  return nullptr;
}

class TQtApplication : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* Receiver, QEvent* Event) override {
    QThread* Current = QThread::currentThread();
    if (Current != thread()) return QApplication::notify(Receiver, Event);
    const TDelivery Here{t_delivery, Current->loopLevel(), t_pump};
    const bool FromLoop =
        Here.Outer ? Here.Outer->LoopLevel != Here.LoopLevel || Here.Outer->Pump != Here.Pump
                   : Here.LoopLevel > 0 || Here.Pump != 0;
    t_delivery = &Here;
    TFinally Restore([&] { t_delivery = Here.Outer; });
    if (!FromLoop) return QApplication::notify(Receiver, Event);
    try {
      return QApplication::notify(Receiver, Event);
    } catch (...) {
      ReportError(Receiver);
      return false;
    }
  }

private:
  // Called from the catch block; never lets anything through to Qt.
  static void ReportError(QObject* Receiver) {
    try {
      if (TApplication* A = uiprivate::ApplicationIfAny()) {
        TObject* Sender = SenderOf(Receiver);
        A->HandleException(Sender ? Sender : A);
        return;
      }
    } catch (...) {
      // Showing the error failed (a message box hook that throws): the log
      // gets that one, then the original error below.
      qWarning("%s", qUtf8Printable(CurrentErrorText()));
    }
    qWarning("%s", qUtf8Printable(CurrentErrorText()));
  }
};

}  // namespace

namespace uiprivate {

TApplication* ApplicationIfAny() { return g_app; }

void EnsureInputFilter() {
  if (g_filter || !QCoreApplication::instance()) return;
  g_filter = new TInputFilter;
  g_filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(g_filter);
}

}  // namespace uiprivate

// ---- Application -----------------------------------------------------------
// The printing layer asks the user through the driver's dialog of this layer.
TApplication::TApplication() : TComponent(nullptr) { SetDriverDialogHook(&RunDriverDialog); }

TApplication::~TApplication() {
  if (g_app == this) g_app = nullptr;
}

TApplication* Application() {
  if (!g_app) {
    g_app = new TApplication;
    if (QCoreApplication::instance()) qAddPostRoutine(DestroyApplicationObject);
  }
  return g_app;
}

void TApplication::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance()) return;
  FOwnedQtApp = std::make_unique<TQtApplication>(argc, argv);
  qAddPostRoutine(DestroyApplicationObject);
  uiprivate::EnsureInputFilter();
}

void TApplication::SetTitle(const QString& Value) {
  FTitle = Value;
  if (QCoreApplication::instance()) QGuiApplication::setApplicationDisplayName(Value);
}

HWND TApplication::Handle() const {
  if (QWidget* W = QApplication::activeWindow()) return W;
  return FMainForm.data();
}

void TApplication::Run() {
  if (!QCoreApplication::instance()) throw Exception(QStringLiteral("No application object"));
  TFinally Done([this] {
    FRunLoop = nullptr;
    FTerminated = false;
  });
  if (FMainForm && !FTerminated) FMainForm->Show();
  if (FTerminated) return;
  QEventLoop Loop;
  FRunLoop = &Loop;
  Loop.exec();
}

void TApplication::ProcessMessages() {
  // The events run here are delivered by this call, not by its caller's
  // code: their handlers' errors are shown here.
  const unsigned Outer = t_pump;
  t_pump = ++t_pumpSerial;
  TFinally Restore([&] { t_pump = Outer; });
  QCoreApplication::processEvents();
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FRunLoop) FRunLoop->quit();
  for (TForm* F : Screen()->FForms)
    if (F->FModal) F->FModal->Loop.quit();
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, unsigned Flags) {
  return vz::MessageBox(Text, Caption, Flags);
}

void TApplication::RunHandler(TObject* Sender, const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (...) {
    HandleException(Sender);
  }
}

void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (const std::exception& E) {
    if (OnException) {
      try {
        OnException(Sender, E);
        return;
      } catch (...) {
        // A failing handler of errors falls back to the message box.
      }
    }
  } catch (...) {
    // Not a standard error: no handler of errors takes it; the box shows it.
  }
  ShowError(CurrentErrorText());
}

void TApplication::ShowError(const QString& Text) {
  // The box runs an event loop: a handler that fails on every paint or timer
  // would open box over box. While one error is shown, further ones go to
  // the log.
  if (FShowingError) {
    qWarning("%s", qUtf8Printable(Text));
    return;
  }
  FShowingError = true;
  TFinally Done([this] { FShowingError = false; });
  MessageBox(Text, FTitle, MB_OK | MB_ICONERROR);
}

}  // namespace vz
