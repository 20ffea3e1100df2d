// The application object: initialisation, the message loop, and the input
// filter that gives forms the events of their controls first.
#include "ui/Forms.h"

#include "FormsPrivate.h"
#include "core/Exceptions.h"
#include "core/Finally.h"
#include "ui/Keyboard.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWheelEvent>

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
TApplication::TApplication() : TComponent(nullptr) {}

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
  FOwnedQtApp = std::make_unique<QApplication>(argc, argv);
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

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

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
    const auto* Own = dynamic_cast<const Exception*>(&E);
    MessageBox(Own ? Own->Message() : QString::fromLocal8Bit(E.what()), FTitle,
               MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBox(QStringLiteral("Unknown error"), FTitle, MB_OK | MB_ICONERROR);
  }
}

}  // namespace vz
