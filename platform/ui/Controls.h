#pragma once
// Control placement by alignment (top, bottom, left, right, client) and by
// anchors, and TPanel: a plain panel with bevels, a centred caption, font and
// colour.
//
// Alignment works for any Qt widget: SetControlAlign records the rule on the
// widget, and the parent re-places its aligned children whenever it is resized
// or a child is shown, hidden or resized. The order is the framework's: all
// top-aligned children (in stacking order), then bottom, left, right, and the
// client-aligned one takes what is left of the parent's contents rectangle.

#include "graphics/Graphics.h"
#include "ui/UiTypes.h"
#include <QString>
#include <QWidget>
#include <memory>
#include <new>

namespace vz {

void SetControlAlign(QWidget* Control, TAlign Align);
TAlign ControlAlign(const QWidget* Control);
// Anchors keep the distance of the named edges to the parent's edges when the
// parent is resized (default akLeft | akTop: the control stays where it is).
void SetControlAnchors(QWidget* Control, TAnchors Anchors);
TAnchors ControlAnchors(const QWidget* Control);
// Places the aligned children of Parent now.
void AlignControls(QWidget* Parent);

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public QWidget, public TComponent {
  Q_OBJECT
public:
  explicit TPanel(TComponent* AOwner, QWidget* Parent = nullptr);
  ~TPanel() override;
  // Deleting a panel: the removal notices go out while it is complete.
  void operator delete(TPanel* Panel, std::destroying_delete_t);
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Memory) { ::operator delete(Memory); }  // a failed construction
  QString ClassName() const override { return QStringLiteral("TPanel"); }
  void SetName(const QString& NewName) override;  // also the Qt object name

  TAlign Align() const { return ControlAlign(this); }
  void SetAlign(TAlign Value) { SetControlAlign(this, Value); }
  TAnchors Anchors() const { return ControlAnchors(this); }
  void SetAnchors(TAnchors Value) { SetControlAnchors(this, Value); }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut V);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut V);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int V);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int V);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& V);
  TFont* Font() { return FFont.get(); }
  TColor Color() const { return FColor; }
  void SetColor(TColor V);

  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  bool Visible() const { return isVisibleTo(parentWidget()) || (!parentWidget() && isVisible()); }
  void SetVisible(bool V) { QWidget::setVisible(V); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool V) { QWidget::setEnabled(V); }
  // The client area inside border and bevels, in the panel's coordinates.
  TRect ClientRect() const;

  TNotifyEvent OnResize;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void UpdateMargins();
  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  QString FCaption;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clBtnFace;
};

}  // namespace vz
