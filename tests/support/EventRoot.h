#pragma once
// A form for the tests of stored events: for each event of its components
// it names a handler method ("<component><event without On>", as a designer
// names them) with the event's own signature; every call is logged with its
// arguments. Fire() calls an event with sample arguments; RoundTripEvents()
// stores a component's events with a form and reads them into another.
#include "core/Component.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <tuple>
#include <type_traits>

namespace vz::test {

// A rectangle of the platform (Left, Top, Right, Bottom).
template <class T>
concept TRectLike = requires(const T& R) {
  R.Left;
  R.Top;
  R.Right;
  R.Bottom;
};

// Sample argument values, and how the log writes them.
template <class T>
T SampleArg() {
  if constexpr (std::is_same_v<T, int>) return 7;
  else if constexpr (std::is_same_v<T, bool>) return true;
  else if constexpr (std::is_same_v<T, QString>) return QStringLiteral("txt");
  else if constexpr (TRectLike<T>) {
    T R;
    R.Left = 1;
    R.Top = 2;
    R.Right = 3;
    R.Bottom = 4;
    return R;
  } else return T{};
}
inline QString ArgText(TObject* O) {
  auto* C = dynamic_cast<TComponent*>(O);
  return C ? C->Name() : QStringLiteral("nil");
}
inline QString ArgText(int V) { return QString::number(V); }
inline QString ArgText(bool V) { return V ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString ArgText(const QString& V) { return u'\'' + V + u'\''; }
template <TRectLike T>
QString ArgText(const T& R) {
  return QStringLiteral("(%1,%2,%3,%4)").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
}
template <class T>
requires std::is_enum_v<T> QString ArgText(T V) { return QString::number(int(V)); }

class TEventRoot : public TComponent, public TMethodTable {
public:
  explicit TEventRoot(const QString& Name) : TComponent(nullptr) { SetName(Name); }
  QString ClassName() const override { return QStringLiteral("TEventRoot"); }
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }

  // The handler name for Event of C.
  static QString HandlerName(TComponent* C, const QString& Event) {
    return C->Name() + (Event.startsWith(QStringLiteral("On")) ? Event.mid(2) : Event);
  }
  // Names a logging handler for Event (property EventName) of C.
  template <class... A>
  void AddHandler(TComponent* C, const QString& EventName, const std::function<void(A...)>&) {
    const QString Name = HandlerName(C, EventName);
    AddMethod(Name, std::function<void(A...)>([this, Name](A... Args) {
                QStringList Texts;
                (Texts << ... << ArgText(Args));
                Calls << Name + u'(' + Texts.join(u',') + u')';
              }));
  }
  // Names the handler and binds Event to it.
  template <class Sig>
  void Bind(TComponent* C, const QString& EventName, std::function<Sig>& Event) {
    AddHandler(C, EventName, Event);
    BindMethod(C, Event, HandlerName(C, EventName));
  }

  QStringList Calls;
};

// Calls Event with Sender and sample values for the other arguments; var
// arguments are sample values too.
template <class S, class... A, class C>
void Fire(const std::function<void(S*, A...)>& Event, C* Sender) {
  std::tuple<std::decay_t<A>...> Args{SampleArg<std::decay_t<A>>()...};
  std::apply([&](auto&... X) { Event(Sender, X...); }, Args);
}

// The names of the event properties (identifier properties) that Instance
// publishes, in order.
inline QStringList PublishedEvents(TPersistent* Instance) {
  QStringList Names;
  TPropertyList L(Instance);
  for (const TPropertyInfo& P : L.Items())
    if (P.Kind == TPropertyKind::Ident) Names << P.Name;
  return Names;
}

// What became of a component's events stored with a form and read back.
struct TEventRoundTrip {
  QStringList Names;       // the events the visitor names, in its order
  QStringList Published;   // the event properties the component publishes
  QStringList NotWritten;  // events without their "Event = Handler" line in the form
  QStringList NotBound;    // events the form read back left unassigned
  QStringList Calls;       // the handlers that firing every event read back called
  QString Text;            // the form with the component, as text
  QString AloneText;       // the component written on its own

  // What went wrong: events published but not named, or named but not
  // published, not written or not bound when read back; empty when none.
  QStringList Faults() const {
    QStringList F;
    if (Published != Names)
      F << QStringLiteral("published %1, expected %2").arg(Published.join(u' '), Names.join(u' '));
    for (const QString& N : NotWritten) F << N + QStringLiteral(" not written");
    for (const QString& N : NotBound) F << N + QStringLiteral(" not bound");
    return F;
  }
};

// The preview window's events, which every preview component publishes
// first (a visitor for RoundTripEvents).
template <class P, class F>
void ForEachWindowEvent(P* C, F&& Fn) {
  Fn("OnFormShow", C->OnFormShow);
  Fn("OnFormClose", C->OnFormClose);
  Fn("OnFormCloseQuery", C->OnFormCloseQuery);
  Fn("OnFormDestroy", C->OnFormDestroy);
}

// Puts a T named Name on a form, binds every event that ForEach(T*, Fn)
// hands to Fn(const char* EventName, Event&) to a handler of the form,
// writes the form as text and reads it into a new form whose T of that
// name has handlers of the same names, then fires each event read back
// (the component as Sender).
template <class T, class F>
TEventRoundTrip RoundTripEvents(const QString& Name, F&& ForEach) {
  TEventRoundTrip R;
  TEventRoot Form(QStringLiteral("Form1"));
  auto* C = new T(&Form);
  C->SetName(Name);
  ForEach(C, [&](const char* Event, auto& E) {
    R.Names << QString::fromLatin1(Event);
    Form.Bind(C, R.Names.last(), E);
  });
  R.Published = PublishedEvents(C);
  R.Text = ComponentToText(&Form);
  for (const QString& N : R.Names)
    if (!R.Text.contains(N + QStringLiteral(" = ") + TEventRoot::HandlerName(C, N) + u'\n'))
      R.NotWritten << N;
  R.AloneText = ComponentToText(C);

  TEventRoot Again(QStringLiteral("Form1"));
  auto* D = new T(&Again);
  D->SetName(Name);
  ForEach(D,
          [&](const char* Event, auto& E) { Again.AddHandler(D, QString::fromLatin1(Event), E); });
  TextToComponent(R.Text, &Again);
  ForEach(D, [&](const char* Event, auto& E) {
    if (E) Fire(E, D);
    else R.NotBound << QString::fromLatin1(Event);
  });
  R.Calls = Again.Calls;
  return R;
}

}  // namespace vz::test
