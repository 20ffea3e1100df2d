/*
 * Provides the components that the streaming tests write and read, and the log they share. Publish
 * and DefineProperties describe each class through callbacks that serve both directions, so the
 * order of the calls there is the order in the stream. TFixForm offers its named components as
 * children and registers its methods by name, which is how the events of TEventSource are stored;
 * TOuter nests the complete stream of a TFixture in a binary property. Loaded and the form's
 * handlers append to Events. RegisterFixtures has to run before a stream creates these classes by
 * name.
 */
#pragma once
// Components used by the streaming tests and the reader's fuzz target: one
// property of every kind, a sub-object, a collection, a reference, declared
// list and binary properties, and a form that stores its components.

#include "core/Collection.h"
#include "core/Component.h"
#include "core/Properties.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"

#include <string>
#include <vector>

namespace vzfix {

using namespace vz;

// Everything that happens while streams are read, in order.
inline std::vector<std::string>& Events() {
  // One list shared by the whole test program, so it keeps what earlier tests logged; a test that
  // compares it must clear it first.
  static std::vector<std::string> E;
  return E;
}

enum TShade { shLight, shMedium, shDark };
inline const TEnumIdent ShadeIdents[] = {
    {shLight, "shLight"}, {shMedium, "shMedium"}, {shDark, "shDark"}};
enum TSide { sdLeft, sdTop, sdRight, sdBottom };
inline const TEnumIdent SideIdents[] = {
    {sdLeft, "sdLeft"}, {sdTop, "sdTop"}, {sdRight, "sdRight"}, {sdBottom, "sdBottom"}};

class TFixFont : public TPersistent {
public:
  int Height = -12;
  QString Name = QStringLiteral("Courier New");
  // The defaults repeat the initial field values, so an untouched font writes nothing; change one
  // and the other must follow.
  void Publish(TPropertyList& P) override {
    P.Integer(
         "Height", [this] { return Height; }, [this](int V) { Height = V; })
        .Default(-12);
    P.String(
         "Name", [this] { return Name; }, [this](const QString& V) { Name = V; })
        .Default("Courier New");
  }
  QString ClassName() const override { return QStringLiteral("TFixFont"); }
};

class TFixItem : public TCollectionItem {
public:
  explicit TFixItem(TCollection* C) : TCollectionItem(C) {}
  int Width = 0;
  QString Caption;
  void Publish(TPropertyList& P) override {
    P.Integer(
         "Width", [this] { return Width; }, [this](int V) { Width = V; })
        .Default(0);
    // No default is declared, yet an empty caption is not written either: a fresh item takes just
    // 01 00 in FixtureBytes.
    P.String(
        "Caption", [this] { return Caption; }, [this](const QString& V) { Caption = V; });
  }
  QString ClassName() const override { return QStringLiteral("TFixItem"); }
};

class TFixture : public TComponent {
public:
  explicit TFixture(TComponent* Owner) : TComponent(Owner), Items(this) {}
  QString ClassName() const override { return QStringLiteral("TFixture"); }

  // Published.
  int Number = 0;
  int64_t Big = 0;
  bool Flag = true;
  double Ratio = 0;
  QString Text;
  TShade Shade = shMedium;
  uint64_t Sides = 0;
  int32_t Color = 0xFFFFFF;
  TCursor Cursor = crHourGlass;
  QString OnClick;  // a handler's name
  TFixFont Font;
  TPersistent Pen;  // publishes nothing itself
  int PenWidth = 1;
  TCollectionOf<TFixItem> Items;
  TComponent* Link = nullptr;
  // Declared.
  std::vector<int> Values;
  QString Note;
  QByteArray Blob;
  // Decides whether Values is written. Reading does not set it, so a fixture that was read needs
  // it set before it is written again with its list.
  bool HasList = false;
  // Reads only part of its list and gives up, as a reader that ignores its
  // errors does.
  bool SloppyList = false;

  // What the setters saw.
  bool SawReading = false, SawLoading = false;
  int LoadedCount = 0;

  void Publish(TPropertyList& P) override {
    TComponent::Publish(P);
    P.Integer(
         "Number", [this] { return Number; },
         [this](int V) {
           // The states are sampled here, inside the setter, because they are gone by the time the
           // read returns.
           Number = V;
           SawReading = IsReading();
           SawLoading = IsLoading();
         })
        .Default(0);
    P.Int64(
         "Big", [this] { return Big; }, [this](int64_t V) { Big = V; })
        .Default(int64_t(0));
    P.Boolean(
         "Flag", [this] { return Flag; }, [this](bool V) { Flag = V; })
        .Default(true);
    P.Float(
        "Ratio", [this] { return Ratio; }, [this](double V) { Ratio = V; });
    P.String(
        "Text", [this] { return Text; }, [this](const QString& V) { Text = V; });
    P.Enum(
         "Shade", ShadeIdents, [this] { return int(Shade); }, [this](int V) { Shade = TShade(V); })
        .Default(shMedium);
    P.Set(
         "Sides", SideIdents, [this] { return Sides; }, [this](uint64_t V) { Sides = V; })
        .Default(0u);
    P.Color(
         "Color", [this] { return Color; }, [this](int32_t V) { Color = V; })
        .Default(0xFFFFFF);
    P.Cursor(
         "Cursor", [this] { return Cursor; }, [this](TCursor V) { Cursor = V; })
        .Default(crHourGlass);
    P.Ident(
        "OnClick", [this] { return OnClick; }, [this](const QString& V) { OnClick = V; });
    P.Object("Font", &Font);
    // Pen publishes nothing, so this callback adds Width for it, backed by PenWidth; it is stored
    // as Pen.Width.
    P.Object("Pen", &Pen, [this](TPropertyList& L) {
      L.Integer(
           "Width", [this] { return PenWidth; }, [this](int V) { PenWidth = V; })
          .Default(1);
    });
    P.Object("Items", &Items);
    P.Component(
        "Link", [this] { return Link; },
        [this](TComponent* C) {
          // The old target is released before the new one is registered. Registering is what lets
          // Notification clear Link when the target is freed.
          if (Link) Link->RemoveFreeNotification(this);
          Link = C;
          if (C) C->FreeNotification(this);
        });
  }

  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        "Values",
        [this](TReader* R) {
          // Needed because the loop appends: reading into a filled fixture would otherwise add to
          // the old values.
          Values.clear();
          R->ReadListBegin();
          if (SloppyList) {
            Values.push_back(R->ReadInteger());
            return;  // leaves the rest of the list unread
          }
          while (!R->EndOfList()) Values.push_back(R->ReadInteger());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (int V : Values) W->WriteInteger(V);
          W->WriteListEnd();
        },
        HasList);
    Filer->DefineProperty(
        "Note", [this](TReader* R) { Note = R->ReadString(); },
        [this](TWriter* W) { W->WriteString(Note); }, !Note.isEmpty());
    Filer->DefineBinaryProperty(
        "Blob", [this](TStream* S) { Blob = S->ReadAll(); },
        [this](TStream* S) { S->WriteBytes(Blob); }, !Blob.isEmpty());
  }

  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
    // Number and Link go into the log so that a test can tell whether Loaded ran after they were
    // set.
    Events().push_back("Loaded " + Name().toStdString() + " Number=" + std::to_string(Number) +
                       (Link ? " Link=" + Link->Name().toStdString() : std::string()));
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Without this, Link would dangle once its target is destroyed.
    if (Operation == opRemove && AComponent == Link) Link = nullptr;
  }
};

// Holds an inner fixture as a stream in a binary property, as a component
// stores an internal settings component.
class TOuter : public TComponent {
public:
  // Inner belongs to this component and not to the form, so it is not among the form's own
  // components; its data travels as InnerData.
  explicit TOuter(TComponent* Owner) : TComponent(Owner), Inner(new TFixture(this)) {
    Inner->SetName("Inner");
  }
  QString ClassName() const override { return QStringLiteral("TOuter"); }
  TFixture* Inner;
  int Level = 0;
  void Publish(TPropertyList& P) override {
    TComponent::Publish(P);
    P.Integer(
         "Level", [this] { return Level; }, [this](int V) { Level = V; })
        .Default(0);
  }
  void DefineProperties(TFiler* Filer) override {
    // The last argument is a constant true, so InnerData is written even when Inner has only
    // defaults.
    Filer->DefineBinaryProperty(
        "InnerData",
        [this](TStream* S) {
          // An empty block has no signature to read, so it leaves Inner as it is.
          if (S->Size() > 0) ReadComponent(*S, Inner);
        },
        [this](TStream* S) { WriteComponent(*S, Inner); }, true);
  }
  void Loaded() override {
    TComponent::Loaded();
    Events().push_back("Loaded " + Name().toStdString());
  }
};

// A value handed to an event by value.
struct TSpan {
  int From = 0, To = 0;
};
using TPageEvent = std::function<void(TObject* Sender, int Page)>;
using TQueryEvent = std::function<void(TObject* Sender, bool& CanGo)>;
using TCellEvent = std::function<void(TObject* Sender, TSpan Span, int Col, QString& Text)>;

// A component with events of several kinds: a plain notification, a value
// argument, a var argument, and several arguments with a var string.
class TEventSource : public TComponent {
public:
  using TComponent::TComponent;
  QString ClassName() const override { return QStringLiteral("TEventSource"); }
  TNotifyEvent OnChange;
  TPageEvent OnPage;
  TQueryEvent OnQuery;
  TCellEvent OnCell;
  void Publish(TPropertyList& P) override {
    TComponent::Publish(P);
    // The event goes into the stream under this name, and its value is the name of a method of the
    // root.
    PublishEvent(P, "OnChange", this, OnChange);
    PublishEvent(P, "OnPage", this, OnPage);
    PublishEvent(P, "OnQuery", this, OnQuery);
    PublishEvent(P, "OnCell", this, OnCell);
  }
};

// A form: stores the components it owns as its children, and names its
// handler methods for their events. Each handler logs its call.
class TFixForm : public TComponent, public TMethodTable {
public:
  explicit TFixForm(TComponent* Owner) : TComponent(Owner) {
    // The spelling given here is the one a stream stores, whatever case the text that named the
    // handler used.
    AddMethod("FormChange", this, &TFixForm::FormChange);
    AddMethod("FormPage", this, &TFixForm::FormPage);
    AddMethod("FormQuery", this, &TFixForm::FormQuery);
    AddMethod("FormCell", this, &TFixForm::FormCell);
  }
  QString ClassName() const override { return QStringLiteral("TFixForm"); }
  QString Caption;
  TNotifyEvent OnCreate;
  void Publish(TPropertyList& P) override {
    TComponent::Publish(P);
    P.String(
        "Caption", [this] { return Caption; }, [this](const QString& V) { Caption = V; });
    PublishEvent(P, "OnCreate", this, OnCreate);
  }
  static std::string SenderName(TObject* Sender) {
    // The cast gives null for a null sender as well as for one that is no component; both log as a
    // question mark.
    auto* C = dynamic_cast<TComponent*>(Sender);
    return C ? C->Name().toStdString() : std::string("?");
  }
  void FormChange(TObject* Sender) {
    Events().push_back(Name().toStdString() + ".FormChange " + SenderName(Sender));
  }
  void FormPage(TObject* Sender, int Page) {
    Events().push_back(Name().toStdString() + ".FormPage " + SenderName(Sender) + " " +
                       std::to_string(Page));
  }
  void FormQuery(TObject* Sender, bool& CanGo) {
    Events().push_back(Name().toStdString() + ".FormQuery " + SenderName(Sender));
    // Changes the caller's variable, so a test can see that reference arguments get back through
    // the stored event.
    CanGo = false;
  }
  void FormCell(TObject* Sender, TSpan Span, int Col, QString& Text) {
    Events().push_back(Name().toStdString() + ".FormCell " + SenderName(Sender) + " " +
                       std::to_string(Span.From) + "-" + std::to_string(Span.To) + " " +
                       std::to_string(Col) + " " + Text.toStdString());
    Text += QStringLiteral("!");
  }
  // Unnamed components are passed over. The second parameter goes unused: ownership and a name
  // alone decide what is a child.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->Name().isEmpty()) Proc(Components(i));
  }
  void Loaded() override {
    TComponent::Loaded();
    Events().push_back("Loaded " + Name().toStdString());
  }
};

// Must run before a stream with children is read, since the reader creates them from these class
// names.
inline void RegisterFixtures() {
  RegisterClass<TFixture>("TFixture");
  RegisterClass<TOuter>("TOuter");
  RegisterClass<TFixForm>("TFixForm");
  RegisterClass<TEventSource>("TEventSource");
}

}  // namespace vzfix
