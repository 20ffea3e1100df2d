// Handler errors under the platform's own Qt application object: what the
// event loop delivers is shown once and the loop runs on; what the program's
// own call sends goes back to that call. This program makes its Qt
// application through Application()->Initialize, as the programs do.
#include "core/Exceptions.h"
#include "text/Fonts.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vz {
namespace {

// Answers the error boxes instead of a person and keeps what they said.
struct TShownBoxes {
  struct TBox {
    QString Text, Caption;
    unsigned Flags;
  };
  std::vector<TBox> Boxes;
  // Runs inside the box, as the box's own event loop would run events.
  std::function<void()> WhileOpen;
  TMessageBoxHook Old;

  TShownBoxes() {
    Old = SetMessageBoxHook([this](const QString& Text, const QString& Caption, unsigned Flags) {
      Boxes.push_back({Text, Caption, Flags});
      if (WhileOpen) WhileOpen();
      return IDOK;
    });
  }
  ~TShownBoxes() { SetMessageBoxHook(std::move(Old)); }
  QStringList Texts() const {
    QStringList L;
    for (const TBox& B : Boxes) L << B.Text;
    return L;
  }
};

// The application's error handler for one test.
struct TOnException {
  struct TCall {
    TObject* Sender;
    QString What;
  };
  std::vector<TCall> Calls;
  TOnException() {
    Application()->OnException = [this](TObject* Sender, const std::exception& E) {
      const auto* Own = dynamic_cast<const Exception*>(&E);
      Calls.push_back({Sender, Own ? Own->Message() : QString::fromLocal8Bit(E.what())});
    };
  }
  ~TOnException() { Application()->OnException = nullptr; }
};

// The warnings written to the log while it lives.
class TLogCapture {
public:
  TLogCapture() {
    g_capture = this;
    FOld = qInstallMessageHandler(&TLogCapture::Handle);
  }
  ~TLogCapture() {
    qInstallMessageHandler(FOld);
    g_capture = nullptr;
  }
  QStringList Warnings;

private:
  static void Handle(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
    if (Type == QtWarningMsg && g_capture) g_capture->Warnings << Text;
  }
  static inline TLogCapture* g_capture = nullptr;
  QtMessageHandler FOld = nullptr;
};

// What a failing handler throws.
struct TThrow {
  const char* Name;
  std::function<void()> Raise;
  QString Shown;
};

const std::vector<TThrow>& Throws() {
  static const std::vector<TThrow> T = {
      {"platform error", [] { throw EReadError(QStringLiteral("帳票を読めません")); },
       QStringLiteral("帳票を読めません")},
      {"standard error", [] { throw std::runtime_error("bad page size"); },
       QStringLiteral("bad page size")},
      {"anything else", [] { throw 42; }, QStringLiteral("Unknown error")},
  };
  return T;
}

// Runs an event loop: Start runs from it first, then the loop goes on until
// Done holds (looked at every few milliseconds) and a timer started after that
// has fired too, which proves that the loop carried on past whatever Start set
// off (a failure of Start itself included). Five seconds at most; true when
// the loop got that far.
bool RunLoopUntil(const std::function<void()>& Start, const std::function<bool()>& Done) {
  QEventLoop Loop;
  QTimer Poll;
  bool RanOn = false;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (!Done()) return;
    Poll.stop();
    QTimer::singleShot(20, &Loop, [&] {
      RanOn = true;
      Loop.quit();
    });
  });
  QTimer::singleShot(0, &Loop, [&] {
    Poll.start(5);
    Start();
  });
  QTimer::singleShot(5000, &Loop, [&] { Loop.quit(); });
  Loop.exec();
  return RanOn;
}

// A form shown on the screen, its window ready for the window system's events.
void ShowOnScreen(TForm& F) {
  F.SetBounds(40, 40, 300, 200);
  F.Show();
  ASSERT_TRUE(RunLoopUntil([] {}, [&] { return F.windowHandle()->isExposed(); }));
}

class ApplicationErrors : public ::testing::Test {
protected:
  void SetUp() override { Application()->SetTitle(QStringLiteral("帳票テスト")); }
};

TEST_F(ApplicationErrors, TimerHandlerErrorIsShownOnceAndTheLoopRunsOn) {
  for (const TThrow& T : Throws()) {
    SCOPED_TRACE(T.Name);
    TShownBoxes Shown;
    TForm F(nullptr);
    QTimer Timer(&F);
    int Fired = 0;
    QObject::connect(&Timer, &QTimer::timeout, [&] {
      ++Fired;
      Timer.stop();
      T.Raise();
    });
    EXPECT_TRUE(RunLoopUntil([&] { Timer.start(0); }, [&] { return Fired > 0; }));
    EXPECT_EQ(Fired, 1);
    ASSERT_EQ(Shown.Boxes.size(), 1u);
    EXPECT_EQ(Shown.Boxes[0].Text, T.Shown);
    EXPECT_EQ(Shown.Boxes[0].Caption, QStringLiteral("帳票テスト"));
    EXPECT_EQ(Shown.Boxes[0].Flags & MB_ICONMASK, unsigned(MB_ICONERROR));
  }
}

TEST_F(ApplicationErrors, ResizeByTheWindowSystemShowsTheHandlerErrorOnce) {
  for (const TThrow& T : Throws()) {
    SCOPED_TRACE(T.Name);
    TShownBoxes Shown;
    TForm F(nullptr);
    ShowOnScreen(F);
    int Resized = 0;
    F.OnResize = [&](TObject*) {
      ++Resized;
      T.Raise();
    };
    // The window system resizes the window (as a user dragging its edge):
    // the form hears of it from the event loop, not from this call.
    F.windowHandle()->resize(420, 260);
    EXPECT_EQ(Resized, 0);
    EXPECT_TRUE(RunLoopUntil([] {}, [&] { return Resized > 0; }));
    EXPECT_EQ(Resized, 1);
    EXPECT_EQ(F.ClientWidth(), 420);
    EXPECT_EQ(Shown.Texts(), QStringList{T.Shown});
    F.OnResize = nullptr;
  }
}

TEST_F(ApplicationErrors, OnExceptionReceivesTheErrorInsteadOfTheBox) {
  TShownBoxes Shown;
  TOnException Handler;
  TForm F(nullptr);
  F.SetName(QStringLiteral("Form1"));
  QTimer Timer(&F);
  Timer.setSingleShot(true);
  QObject::connect(&Timer, &QTimer::timeout,
                   [] { throw EReadError(QStringLiteral("用紙がない")); });
  EXPECT_TRUE(RunLoopUntil([&] { Timer.start(0); }, [&] { return !Handler.Calls.empty(); }));
  // The window system's resize goes the same way.
  ShowOnScreen(F);
  F.OnResize = [](TObject*) { throw std::runtime_error("no room"); };
  F.windowHandle()->resize(360, 240);
  EXPECT_TRUE(RunLoopUntil([] {}, [&] { return Handler.Calls.size() > 1; }));
  F.OnResize = nullptr;

  // An event of an object outside every component: the application sends it.
  QTimer Loose;
  Loose.setSingleShot(true);
  QObject::connect(&Loose, &QTimer::timeout, [] { throw std::runtime_error("loose"); });
  EXPECT_TRUE(RunLoopUntil([&] { Loose.start(0); }, [&] { return Handler.Calls.size() > 2; }));

  ASSERT_EQ(Handler.Calls.size(), 3u);
  EXPECT_EQ(Handler.Calls[0].Sender, static_cast<TObject*>(&F));  // the timer's form
  EXPECT_EQ(Handler.Calls[0].What, QStringLiteral("用紙がない"));
  EXPECT_EQ(Handler.Calls[1].Sender, static_cast<TObject*>(&F));
  EXPECT_EQ(Handler.Calls[1].What, QStringLiteral("no room"));
  EXPECT_EQ(Handler.Calls[2].Sender, static_cast<TObject*>(Application()));
  EXPECT_EQ(Handler.Calls[2].What, QStringLiteral("loose"));
  EXPECT_TRUE(Shown.Boxes.empty());
}

TEST_F(ApplicationErrors, FailingOnExceptionFallsBackToTheBox) {
  TShownBoxes Shown;
  Application()->OnException = [](TObject*, const std::exception&) {
    throw std::runtime_error("handler broke");
  };
  QTimer Timer;
  Timer.setSingleShot(true);
  QObject::connect(&Timer, &QTimer::timeout, [] { throw EReadError(QStringLiteral("first")); });
  EXPECT_TRUE(RunLoopUntil([&] { Timer.start(0); }, [&] { return !Shown.Boxes.empty(); }));
  Application()->OnException = nullptr;
  EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("first")});
}

// The program's own calls that fire form events: the call gets the error,
// whether it runs before any event loop or inside a handler the loop runs.
struct TSyncCall {
  const char* Name;
  std::function<void(TForm&, TNotifyEvent)> Arm;  // the event that will throw
  std::function<void(TForm&)> Call;
};

const std::vector<TSyncCall>& SyncCalls() {
  static const std::vector<TSyncCall> C = {
      {"Show fires OnShow", [](TForm& F, TNotifyEvent E) { F.OnShow = std::move(E); },
       [](TForm& F) { F.Show(); }},
      {"ShowModal fires OnShow", [](TForm& F, TNotifyEvent E) { F.OnShow = std::move(E); },
       [](TForm& F) { F.ShowModal(); }},
      {"SetWidth of a shown form fires OnResize",
       [](TForm& F, TNotifyEvent E) {
         ShowOnScreen(F);
         F.OnResize = std::move(E);
       },
       [](TForm& F) { F.SetWidth(F.Width() + 50); }},
      {"Hide fires OnHide",
       [](TForm& F, TNotifyEvent E) {
         F.Show();
         F.OnHide = std::move(E);
       },
       [](TForm& F) { F.Hide(); }},
  };
  return C;
}

TEST_F(ApplicationErrors, FormEventOfTheProgramsOwnCallReachesTheCaller) {
  for (const TSyncCall& C : SyncCalls()) {
    SCOPED_TRACE(C.Name);
    TShownBoxes Shown;
    // The event fails once: a window system may report the same change again
    // later, from the event loop.
    const auto FailOnce = [](auto Raise) {
      return [Raise, Failed = false](TObject*) mutable {
        if (!std::exchange(Failed, true)) Raise();
      };
    };
    {
      TForm F(nullptr);
      C.Arm(F, FailOnce([] { throw EReadError(QStringLiteral("event failed")); }));
      try {
        C.Call(F);
        ADD_FAILURE() << "no error from the call";
      } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("event failed"));
      }
    }
    // The same call made by a handler that the event loop runs.
    TForm F(nullptr);
    C.Arm(F, FailOnce([] { throw std::runtime_error("event failed in the loop"); }));
    QString Caught;
    bool Returned = false;
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          try {
            C.Call(F);
            Returned = true;
          } catch (const std::runtime_error& E) {
            Caught = QString::fromLocal8Bit(E.what());
          }
        },
        [] { return true; }));
    EXPECT_FALSE(Returned);
    EXPECT_EQ(Caught, QStringLiteral("event failed in the loop"));
    EXPECT_TRUE(Shown.Boxes.empty()) << qPrintable(Shown.Texts().join(u'|'));
  }
}

TEST_F(ApplicationErrors, ErrorLeftByTheCallerIsShownByTheLoopOnce) {
  // A handler that does not catch what its own call raised: the event loop
  // that ran the handler shows it, once.
  TShownBoxes Shown;
  TForm F(nullptr);
  F.OnShow = [](TObject*) { throw EReadError(QStringLiteral("not ready")); };
  EXPECT_TRUE(RunLoopUntil([&] { F.Show(); }, [&] { return !Shown.Boxes.empty(); }));
  EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("not ready")});
}

TEST_F(ApplicationErrors, ErrorsInsideAModalShowAreShownAndTheShowGoesOn) {
  TShownBoxes Shown;
  TForm F(nullptr);
  QTimer Failing(&F), Closing(&F);
  Failing.setSingleShot(true);
  Closing.setSingleShot(true);
  QObject::connect(&Failing, &QTimer::timeout,
                   [] { throw EReadError(QStringLiteral("in the dialog")); });
  QObject::connect(&Closing, &QTimer::timeout, [&] { F.SetModalResult(mrOk); });
  F.OnShow = [&](TObject*) {
    Failing.start(0);
    Closing.start(30);
  };
  EXPECT_EQ(F.ShowModal(), mrOk);
  EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("in the dialog")});
}

TEST_F(ApplicationErrors, ErrorsWhileTheBoxIsOpenGoToTheLogNotToMoreBoxes) {
  TShownBoxes Shown;
  TLogCapture Log;
  // Fails every time, as a broken paint handler would: first before the box,
  // then again and again while the box is open.
  int Failures = 0;
  const auto Fail = [&] {
    ++Failures;
    throw EReadError(QStringLiteral("描画できません"));
  };
  QTimer First, Again;
  First.setSingleShot(true);
  QObject::connect(&First, &QTimer::timeout, Fail);
  QObject::connect(&Again, &QTimer::timeout, Fail);
  // The box runs events while it is open, as a real one does.
  Shown.WhileOpen = [&] {
    Again.start(0);
    EXPECT_TRUE(RunLoopUntil([] {}, [&] { return Failures >= 4; }));
    Again.stop();
  };
  EXPECT_TRUE(RunLoopUntil([&] { First.start(0); }, [&] { return !Shown.Boxes.empty(); }));
  EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("描画できません")});
  EXPECT_GE(Log.Warnings.count(QStringLiteral("描画できません")), 3);
  // The next error has a box of its own again.
  Shown.WhileOpen = nullptr;
  QTimer Once;
  Once.setSingleShot(true);
  QObject::connect(&Once, &QTimer::timeout, [] { throw std::runtime_error("later"); });
  EXPECT_TRUE(RunLoopUntil([&] { Once.start(0); }, [&] { return Shown.Boxes.size() > 1; }));
  EXPECT_EQ(Shown.Texts().last(), QStringLiteral("later"));
}

TEST_F(ApplicationErrors, ClickedButtonErrorIsShownOnceWithOrWithoutRunHandler) {
  const struct {
    const char* Name;
    bool ThroughRunHandler;
  } Cases[] = {{"through RunHandler", true}, {"plain signal handler", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TShownBoxes Shown;
    TForm F(nullptr);
    auto* Button = new QToolButton(&F);
    Button->setGeometry(10, 10, 80, 24);
    const auto Fail = [] { throw EReadError(QStringLiteral("印刷できません")); };
    QObject::connect(Button, &QToolButton::clicked, [&] {
      if (C.ThroughRunHandler) Application()->RunHandler(&F, Fail);
      else Fail();
    });
    ShowOnScreen(F);
    EXPECT_TRUE(RunLoopUntil([&] { QTest::mouseClick(Button, Qt::LeftButton); },
                             [&] { return !Shown.Boxes.empty(); }));
    EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("印刷できません")});
  }
}

TEST_F(ApplicationErrors, ProcessMessagesShowsTheErrorsOfWhatItRuns) {
  TShownBoxes Shown;
  QTimer Timer;
  Timer.setSingleShot(true);
  bool After = false;
  QObject::connect(&Timer, &QTimer::timeout, [] { throw std::runtime_error("while busy"); });
  // Called from the program, outside any event loop, as a long job does.
  QMetaObject::invokeMethod(
      &Timer, [&] { Timer.start(0); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      &Timer, [&] { After = true; }, Qt::QueuedConnection);
  for (int I = 0; I < 20 && Shown.Boxes.empty(); ++I) Application()->ProcessMessages();
  Application()->ProcessMessages();
  EXPECT_TRUE(After);
  EXPECT_EQ(Shown.Texts(), QStringList{QStringLiteral("while busy")});
}

}  // namespace
}  // namespace vz

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  vz::Application()->Initialize(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
