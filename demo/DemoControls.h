#pragma once
// The controls of the demo's main window as its stored form names them:
// panels, flat speed buttons and the form-docking panel, each with the
// published properties the form stores (position, size, alignment, anchors,
// bevels, caption, colour, font, event handler names).
//
// The controls are created empty by the form that owns them and receive
// every setting from the stored form; the stream finds them by name and
// checks their stored class names ("TPanel", "TSpeedButton", "TFormPanel").
// Event properties hold the name of a handler method of the form, which the
// form names in its method table (streaming/Methods.h).

#include "graphics/Graphics.h"
#include "ui/Controls.h"
#include "ui/FormPanel.h"
#include "ui/Forms.h"

#include <QToolButton>
#include <functional>
#include <memory>
#include <new>

namespace vz {

class TPropertyList;

// The published settings of a TFont, written as "Font.Height" and so on.
class TFontProperties : public TPersistent {
public:
  explicit TFontProperties(TFont* Font = nullptr) : FFont(Font) {}
  QString ClassName() const override { return QStringLiteral("TFont"); }
  void Publish(TPropertyList& Properties) override;
  void SetFont(TFont* Font) { FFont = Font; }

private:
  TFont* FFont;
};

// Published properties shared by the demo's controls: bounds, and a font
// that follows the parent control's font while ParentFont is true.
class TDemoControlProps {
public:
  void PublishBounds(TPropertyList& P, QWidget* W);
  // Font and ParentFont.
  void PublishFont(TPropertyList& P, TFont* Font);
  // Copies the parent's font when ParentFont is true (at the end of loading).
  void ApplyParentFont(QWidget* Self, TFont* Font) const;
  bool ParentFont = true;

private:
  TFontProperties FFontProps;
};

// A panel class (TPanel or one derived from it) with the published settings
// of the demo's panels: bevels, caption, colour, font, alignment and anchors.
// Defined for TPanel and TFormPanel (DemoControls.cpp).
template <class TBase>
class TDemoPanelOf : public TBase {
public:
  explicit TDemoPanelOf(TComponent* AOwner, QWidget* Parent = nullptr) : TBase(AOwner, Parent) {}
  void Publish(TPropertyList& Properties) override;
  void SetParentComponent(TComponent* Value) override;
  void Loaded() override;
  bool ParentFont() const { return FProps.ParentFont; }

private:
  TDemoControlProps FProps;
};
extern template class TDemoPanelOf<TPanel>;
extern template class TDemoPanelOf<TFormPanel>;

// A panel.
class TDemoPanel : public TDemoPanelOf<TPanel> {
  Q_OBJECT
public:
  using TDemoPanelOf::TDemoPanelOf;
};

// The form-docking panel with the published settings of a panel.
class TDemoFormPanel : public TDemoPanelOf<TFormPanel> {
  Q_OBJECT
public:
  using TDemoPanelOf::TDemoPanelOf;
};

// A speed button: flat (raised only under the mouse) or plain, a caption,
// a font and OnClick. An error escaping OnClick is shown in a message box
// under the application's title instead of reaching the event loop.
class TDemoSpeedButton : public QToolButton, public TComponent {
  Q_OBJECT
public:
  explicit TDemoSpeedButton(TComponent* AOwner, QWidget* Parent = nullptr);
  ~TDemoSpeedButton() override;
  void operator delete(TDemoSpeedButton* Button, std::destroying_delete_t);
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Memory) { ::operator delete(Memory); }  // a failed construction

  QString ClassName() const override { return QStringLiteral("TSpeedButton"); }
  void SetName(const QString& NewName) override;  // also the Qt object name
  void Publish(TPropertyList& Properties) override;
  void SetParentComponent(TComponent* Value) override;
  void Loaded() override;

  QString Caption() const { return text(); }
  void SetCaption(const QString& V) { setText(V); }
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool V) { setAutoRaise(V); }
  TFont* Font() { return FFont.get(); }
  bool ParentFont() const { return FProps.ParentFont; }
  // Presses the button as a click does (nothing while it is disabled).
  void Click();

  TNotifyEvent OnClick;

private:
  std::unique_ptr<TFont> FFont;
  TDemoControlProps FProps;
};

}  // namespace vz
