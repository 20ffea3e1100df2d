/*
 * Ties the property names of the stored form to live panels and speed buttons. When a control
 * publishes itself, it adds getters and setters that act directly on the widget, so reading the
 * form changes the control at once. Nesting comes separately through SetParentComponent, which
 * sets the Qt parent. Loaded then copies the parent's font, so the parent and ParentFont must be
 * set by that time. A click travels from Qt's clicked signal through the application object to
 * OnClick.
 */
#include "demo/DemoControls.h"

#include "core/Properties.h"
#include "streaming/Methods.h"

#include <algorithm>

namespace vz {

namespace {

constexpr TEnumIdent AlignIdents[] = {
    {alNone, "alNone"},   {alTop, "alTop"},       {alBottom, "alBottom"}, {alLeft, "alLeft"},
    {alRight, "alRight"}, {alClient, "alClient"}, {alCustom, "alCustom"}};
// These are element numbers within the set, not masks such as akLeft | akTop, which the default in
// PublishPanel joins.
constexpr TEnumIdent AnchorIdents[] = {
    {0, "akLeft"}, {1, "akTop"}, {2, "akRight"}, {3, "akBottom"}};
constexpr TEnumIdent BevelIdents[] = {
    {bvNone, "bvNone"}, {bvLowered, "bvLowered"}, {bvRaised, "bvRaised"}, {bvSpace, "bvSpace"}};

// Finds the font a child may inherit. The TPanel test also catches both demo panel classes, since
// they derive from it. A null widget or one of another kind gives nullptr, and the child then
// keeps its own font.
TFont* FontOf(QWidget* W) {
  if (auto* F = dynamic_cast<TForm*>(W)) return F->Font();
  if (auto* P = dynamic_cast<TPanel*>(W)) return P->Font();
  if (auto* B = dynamic_cast<TDemoSpeedButton*>(W)) return B->Font();
  return nullptr;
}

// The properties every panel of the demo stores.
void PublishPanel(TPropertyList& P, TPanel* Panel, TDemoControlProps& Props) {
  // The getters and setters added here hold the bare Panel pointer, so they must not be called
  // after the panel is gone.
  Props.PublishBounds(P, Panel);
  P.Enum(
       QStringLiteral("Align"), AlignIdents, [Panel] { return int(Panel->Align()); },
       [Panel](int V) { Panel->SetAlign(TAlign(V)); })
      .Default(int(alNone));
  P.Set(
       QStringLiteral("Anchors"), AnchorIdents, [Panel] { return uint64_t(Panel->Anchors()); },
       [Panel](uint64_t V) { Panel->SetAnchors(TAnchors(V)); })
      .Default(unsigned(akLeft | akTop));
  P.Enum(
       QStringLiteral("BevelInner"), BevelIdents, [Panel] { return int(Panel->BevelInner()); },
       [Panel](int V) { Panel->SetBevelInner(TBevelCut(V)); })
      .Default(int(bvNone));
  P.Enum(
       QStringLiteral("BevelOuter"), BevelIdents, [Panel] { return int(Panel->BevelOuter()); },
       [Panel](int V) { Panel->SetBevelOuter(TBevelCut(V)); })
      .Default(int(bvRaised));
  P.Integer(
       QStringLiteral("BevelWidth"), [Panel] { return Panel->BevelWidth(); },
       [Panel](int V) { Panel->SetBevelWidth(V); })
      .Default(1);
  P.Integer(
       QStringLiteral("BorderWidth"), [Panel] { return Panel->BorderWidth(); },
       [Panel](int V) { Panel->SetBorderWidth(V); })
      .Default(0);
  P.String(
      QStringLiteral("Caption"), [Panel] { return Panel->Caption(); },
      [Panel](const QString& V) { Panel->SetCaption(V); });
  P.Color(
       QStringLiteral("Color"), [Panel] { return Panel->Color(); },
       [Panel](int32_t V) { Panel->SetColor(V); })
      .Default(int(clBtnFace));
  Props.PublishFont(P, Panel->Font());
}

void SetQtParent(QWidget* Self, TComponent* Value) {
  // A null Value, or a component that is not a widget, leaves the present Qt parent in place.
  if (auto* W = dynamic_cast<QWidget*>(Value)) Self->setParent(W);
}

}  // namespace

// ---- Font ---------------------------------------------------------------------------

void TFontProperties::Publish(TPropertyList& P) {
  // Without a font there is nothing to publish, which is the state of a default-constructed object
  // until SetFont is called.
  if (FFont) FFont->Publish(P);
}

// ---- Shared control settings ------------------------------------------------------------

void TDemoControlProps::PublishBounds(TPropertyList& P, QWidget* W) {
  // Each setter changes one coordinate and reads the other from the widget, so the four bounds can
  // arrive in any order. A negative size is raised to 0: a Width of -5 becomes 0.
  P.Integer(
      QStringLiteral("Left"), [W] { return W->x(); }, [W](int V) { W->move(V, W->y()); });
  P.Integer(
      QStringLiteral("Top"), [W] { return W->y(); }, [W](int V) { W->move(W->x(), V); });
  P.Integer(
      QStringLiteral("Width"), [W] { return W->width(); },
      [W](int V) { W->resize(std::max(0, V), W->height()); });
  P.Integer(
      QStringLiteral("Height"), [W] { return W->height(); },
      [W](int V) { W->resize(W->width(), std::max(0, V)); });
}

void TDemoControlProps::PublishFont(TPropertyList& P, TFont* Font) {
  // The view is a member because the list receives its address; a local object would be gone by
  // the time the font's settings are read.
  FFontProps.SetFont(Font);
  P.Object(QStringLiteral("Font"), &FFontProps);
  P.Boolean(
       QStringLiteral("ParentFont"), [this] { return ParentFont; },
       [this](bool V) { ParentFont = V; })
      .Default(true);
}

void TDemoControlProps::ApplyParentFont(QWidget* Self, TFont* Font) const {
  // A control with ParentFont false keeps the font that was read from the form.
  if (!ParentFont || !Font) return;
  if (TFont* Parent = FontOf(Self->parentWidget())) Font->Assign(Parent);
}

// ---- Panels ---------------------------------------------------------------------------

template <class TBase>
void TDemoPanelOf<TBase>::Publish(TPropertyList& P) {
  TBase::Publish(P);
  PublishPanel(P, this, FProps);
}

template <class TBase>
void TDemoPanelOf<TBase>::SetParentComponent(TComponent* Value) {
  SetQtParent(this, Value);
}

template <class TBase>
void TDemoPanelOf<TBase>::Loaded() {
  // The base finishes its own loading first; the parent's font is copied over the panel's
  // afterwards.
  TBase::Loaded();
  FProps.ApplyParentFont(this, this->Font());
}

// The template bodies exist only in this source, so a panel over another base needs its own line
// here and an extern declaration in the header.
template class TDemoPanelOf<TPanel>;
template class TDemoPanelOf<TFormPanel>;

// ---- Speed button ------------------------------------------------------------------------

TDemoSpeedButton::TDemoSpeedButton(TComponent* AOwner, QWidget* Parent)
    : QToolButton(Parent), TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  // Later changes to FFont reach the Qt widget through this hook; creating the font does not call
  // it.
  FFont->OnChange = [this](TFont*) { setFont(ToQFont(*FFont)); };
  connect(this, &QToolButton::clicked, this, [this] {
    // An error of the handler is shown by the application object.
    Application()->RunHandler(this, [this] {
      // OnClick is looked up at the moment of the click, so a handler assigned after construction
      // is used, and a button without one does nothing.
      if (OnClick) OnClick(this);
    });
  });
}

TDemoSpeedButton::~TDemoSpeedButton() = default;

// With a destroying delete, the delete expression does not run the destructor itself. Destruction
// and the release of memory are both left to TComponent's operator.
__attribute__((noinline)) void TDemoSpeedButton::operator delete(TDemoSpeedButton* Button,
                                                                 std::destroying_delete_t D) {
  TComponent::operator delete(Button, D);
}

void TDemoSpeedButton::SetName(const QString& NewName) {
  TComponent::SetName(NewName);
  setObjectName(NewName);
}

void TDemoSpeedButton::Click() {
  // Qt's click() emits clicked, so a call from code takes the same path through RunHandler as the
  // mouse does.
  if (isEnabled()) click();
}

void TDemoSpeedButton::Publish(TPropertyList& P) {
  TComponent::Publish(P);
  FProps.PublishBounds(P, this);
  P.String(
      QStringLiteral("Caption"), [this] { return Caption(); },
      [this](const QString& V) { SetCaption(V); });
  P.Boolean(
       QStringLiteral("Flat"), [this] { return Flat(); }, [this](bool V) { SetFlat(V); })
      .Default(false);
  FProps.PublishFont(P, Font());
  PublishEvent(P, QStringLiteral("OnClick"), this, OnClick);
}

void TDemoSpeedButton::SetParentComponent(TComponent* Value) { SetQtParent(this, Value); }

void TDemoSpeedButton::Loaded() {
  TComponent::Loaded();
  FProps.ApplyParentFont(this, Font());
  // No parent font was copied in this case, so the button's own font is handed to Qt here.
  if (!FProps.ParentFont) setFont(ToQFont(*FFont));
}

}  // namespace vz
