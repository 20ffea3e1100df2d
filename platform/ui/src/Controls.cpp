/*
 * Converts Qt input flags to shift states, places child widgets by alignment and anchors, and
 * implements a bevelled panel that uses this placement. Alignment and anchors are kept as dynamic
 * properties on each child, while a filter object owned by the parent listens for resizes and
 * visibility changes and places the children again. The filter's busy flag is shared by both
 * placement routines, so the resize events they cause do not start them anew. The panel turns its
 * bevels and border into contents margins, which bound the area left for aligned children.
 */
#include "ui/Controls.h"

#include "ui/Forms.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariant>
#include <algorithm>

namespace vz {

// The flags add up independently: Shift with the left button gives 1 | 8 = 9. ssDouble is not
// derived here, since neither argument tells of a double click.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState S = 0;
  if (Modifiers & Qt::ShiftModifier) S |= ssShift;
  if (Modifiers & Qt::AltModifier) S |= ssAlt;
  if (Modifiers & Qt::ControlModifier) S |= ssCtrl;
  if (Buttons & Qt::LeftButton) S |= ssLeft;
  if (Buttons & Qt::RightButton) S |= ssRight;
  if (Buttons & Qt::MiddleButton) S |= ssMiddle;
  return S;
}

namespace {

constexpr const char* kAlign = "vzAlign";
constexpr const char* kAnchors = "vzAnchors";
constexpr const char* kFilterName = "vzAlignFilter";

// Watches a parent (resizes) and its aligned children (shown, hidden, resized)
// and places the children again.
class TAlignFilter : public QObject {
public:
  // Being a Qt child of the watched widget, the filter is deleted with it. The object name is what
  // FilterOf searches for.
  explicit TAlignFilter(QWidget* Parent) : QObject(Parent), FParent(Parent) {
    setObjectName(QString::fromLatin1(kFilterName));
    Parent->installEventFilter(this);
  }
  // Installing the same filter again does not make it run twice per event, so repeated calls for
  // one child are harmless.
  void Watch(QWidget* Child) { Child->installEventFilter(this); }

  bool eventFilter(QObject* Obj, QEvent* E) override {
    // Events caused by a placement in progress are ignored; without this, each setGeometry on a
    // child would start another round.
    if (FBusy) return false;
    if (Obj == FParent) {
      if (E->type() == QEvent::Resize) {
        auto* R = static_cast<QResizeEvent*>(E);
        // Anchors move the alNone children and AlignControls the others, so the two steps do not
        // touch the same widget.
        ApplyAnchors(R->oldSize(), R->size());
        AlignControls(FParent);
      } else if (E->type() == QEvent::LayoutRequest || E->type() == QEvent::Show) {
        AlignControls(FParent);
      }
      return false;
    }
    switch (E->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Resize:
      case QEvent::ParentChange:
        // A child that moved to another parent still carries this filter; the parent check keeps
        // it from triggering a placement here.
        if (auto* W = qobject_cast<QWidget*>(Obj); W && W->parentWidget() == FParent)
          AlignControls(FParent);
        break;
      default: break;
    }
    return false;
  }

  void ApplyAnchors(const QSize& Old, const QSize& New) {
    // A widget's first resize event has an invalid old size, so there is no difference to apply.
    if (!Old.isValid() || Old == New) return;
    const int Dx = New.width() - Old.width(), Dy = New.height() - Old.height();
    FBusy = true;
    for (QObject* O : FParent->children()) {
      auto* W = qobject_cast<QWidget*>(O);
      if (!W || W->isWindow() || ControlAlign(W) != alNone) continue;
      const TAnchors A = ControlAnchors(W);
      if (A == (akLeft | akTop)) continue;
      QRect G = W->geometry();
      // If the parent grows from 400 to 450, Dx is 50: a child anchored left and right becomes 50
      // wider, one anchored only right moves 50 to the right, and one without akRight keeps its
      // horizontal place. The vertical anchors work the same way.
      if (A & akRight) {
        if (A & akLeft) G.setWidth(std::max(0, G.width() + Dx));
        else G.moveLeft(G.left() + Dx);
      }
      if (A & akBottom) {
        if (A & akTop) G.setHeight(std::max(0, G.height() + Dy));
        else G.moveTop(G.top() + Dy);
      }
      W->setGeometry(G);
    }
    FBusy = false;
  }

  bool FBusy = false;

private:
  QWidget* FParent;
};

// Parent must not be null. With Create false the result is null when no filter exists yet; a new
// one belongs to Parent.
TAlignFilter* FilterOf(QWidget* Parent, bool Create) {
  for (QObject* O : Parent->children())
    if (O->objectName() == QLatin1String(kFilterName))
      if (auto* F = dynamic_cast<TAlignFilter*>(O)) return F;
  return Create ? new TAlignFilter(Parent) : nullptr;
}

}  // namespace

void SetControlAlign(QWidget* Control, TAlign Align) {
  if (!Control) return;
  // The property is stored even without a parent. A later AlignControls on the parent reads it and
  // installs the filter then.
  Control->setProperty(kAlign, int(Align));
  if (QWidget* P = Control->parentWidget(); P && !Control->isWindow()) {
    FilterOf(P, true)->Watch(Control);
    AlignControls(P);
  }
}

TAlign ControlAlign(const QWidget* Control) {
  if (!Control) return alNone;
  const QVariant V = Control->property(kAlign);
  return V.isValid() ? TAlign(V.toInt()) : alNone;
}

void SetControlAnchors(QWidget* Control, TAnchors Anchors) {
  if (!Control) return;
  Control->setProperty(kAnchors, int(Anchors));
  // Anchors react only to the parent's resize, so the filter must exist but need not watch the
  // child itself.
  if (QWidget* P = Control->parentWidget(); P && !Control->isWindow()) FilterOf(P, true);
}

TAnchors ControlAnchors(const QWidget* Control) {
  if (!Control) return akLeft | akTop;
  const QVariant V = Control->property(kAnchors);
  return V.isValid() ? TAnchors(V.toInt()) : (akLeft | akTop);
}

void AlignControls(QWidget* Parent) {
  if (!Parent) return;
  TAlignFilter* F = FilterOf(Parent, false);
  if (F && F->FBusy) return;
  std::vector<QWidget*> Kids;
  for (QObject* O : Parent->children()) {
    auto* W = qobject_cast<QWidget*>(O);
    // isHidden() is true only for explicitly hidden children. Testing isVisible() instead would
    // skip them all while the parent is not yet shown.
    if (!W || W->isWindow() || W->isHidden()) continue;
    const TAlign A = ControlAlign(W);
    if (A == alNone || A == alCustom) continue;
    if (!F) F = FilterOf(Parent, true);
    F->Watch(W);
    Kids.push_back(W);
  }
  if (Kids.empty()) return;
  F->FBusy = true;
  const QRect C = Parent->contentsRect();
  // R and B lie one past the last pixel, unlike QRect::right() and bottom(), so R - L is the free
  // width.
  int L = C.left(), T = C.top(), R = C.left() + C.width(), B = C.top() + C.height();
  // The pass order decides who gets the corners. In a 200 x 100 parent, a 20 high alTop child
  // takes the full width, a 50 wide alLeft child then gets height 80, and alClient is left with
  // (50, 20) sized 150 x 80. Within one pass the parent's child order counts.
  for (TAlign Pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (QWidget* W : Kids) {
      if (ControlAlign(W) != Pass) continue;
      const int Wd = W->width(), Ht = W->height();
      switch (Pass) {
        case alTop:
          W->setGeometry(L, T, std::max(0, R - L), Ht);
          T += Ht;
          break;
        case alBottom:
          W->setGeometry(L, B - Ht, std::max(0, R - L), Ht);
          B -= Ht;
          break;
        case alLeft:
          W->setGeometry(L, T, Wd, std::max(0, B - T));
          L += Wd;
          break;
        case alRight:
          W->setGeometry(R - Wd, T, Wd, std::max(0, B - T));
          R -= Wd;
          break;
        // alClient takes what remains without reducing it, so several such children lie on top of
        // each other.
        default: W->setGeometry(L, T, std::max(0, R - L), std::max(0, B - T)); break;
      }
    }
  }
  F->FBusy = false;
}

// ---- TPanel --------------------------------------------------------------------
TPanel::TPanel(TComponent* AOwner, QWidget* Parent)
    : QWidget(Parent), TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  FFont->OnChange = [this](TFont*) {
    setFont(ToQFont(*FFont));
    update();
  };
  setFont(ToQFont(*FFont));
  SetColor(clBtnFace);
  UpdateMargins();
}

TPanel::~TPanel() = default;

// A destroying delete receives the object before its destructor has run, so ending its life is
// left to TComponent's operator as well.
__attribute__((noinline)) void TPanel::operator delete(TPanel* Panel, std::destroying_delete_t D) {
  TComponent::operator delete(Panel, D);
}

void TPanel::SetName(const QString& NewName) {
  TComponent::SetName(NewName);
  setObjectName(NewName);
}

void TPanel::SetBevelOuter(TBevelCut V) {
  FBevelOuter = V;
  UpdateMargins();
}
void TPanel::SetBevelInner(TBevelCut V) {
  FBevelInner = V;
  UpdateMargins();
}
void TPanel::SetBevelWidth(int V) {
  // The width stays at least 1; a bevel is switched off with bvNone, not with width 0.
  FBevelWidth = std::max(1, V);
  UpdateMargins();
}
void TPanel::SetBorderWidth(int V) {
  FBorderWidth = std::max(0, V);
  UpdateMargins();
}

void TPanel::SetCaption(const QString& V) {
  FCaption = V;
  update();
}

void TPanel::SetColor(TColor V) {
  FColor = V;
  QPalette P = palette();
  P.setColor(QPalette::Window, ToQColor(V));
  setPalette(P);
  setAutoFillBackground(true);
  update();
}

void TPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  setGeometry(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
}

void TPanel::UpdateMargins() {
  // Outer bevel of width 2, border 3 and no inner bevel give 5. bvSpace counts like a drawn bevel
  // here because only bvNone is left out.
  const int M = (FBevelOuter != bvNone ? FBevelWidth : 0) + FBorderWidth +
                (FBevelInner != bvNone ? FBevelWidth : 0);
  setContentsMargins(M, M, M, M);
  // The margins move contentsRect without a resize of the panel, so the children are placed again
  // directly.
  AlignControls(this);
  update();
}

TRect TPanel::ClientRect() const {
  const QRect R = contentsRect();
  // Right and bottom are exclusive: a content area starting at 5 and 100 wide ends at 105, where
  // QRect::right() would say 104.
  return TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter P(this);
  auto Bevel = [&](QRect R, TBevelCut Cut) {
    if (Cut == bvNone || Cut == bvSpace) return;
    const QColor Light = ToQColor(clBtnHighlight), Dark = ToQColor(clBtnShadow);
    const QColor TopLeft = Cut == bvRaised ? Light : Dark;
    const QColor BottomRight = Cut == bvRaised ? Dark : Light;
    // Each round draws a one-pixel frame and moves inward, so the bevel is FBevelWidth pixels
    // thick.
    for (int I = 0; I < FBevelWidth; ++I) {
      P.setPen(TopLeft);
      P.drawLine(R.left(), R.top(), R.right(), R.top());
      P.drawLine(R.left(), R.top(), R.left(), R.bottom());
      P.setPen(BottomRight);
      P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
      P.drawLine(R.right(), R.top(), R.right(), R.bottom());
      R.adjust(1, 1, -1, -1);
    }
  };
  QRect R = rect();
  Bevel(R, FBevelOuter);
  // These insets follow the same sum as UpdateMargins; if one changes without the other, bevels
  // and children overlap or leave a gap.
  if (FBevelOuter != bvNone) R.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
  R.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
  Bevel(R, FBevelInner);
  if (!FCaption.isEmpty()) {
    P.setPen(ToQColor(FFont->Color()));
    P.setFont(font());
    P.drawText(contentsRect(), Qt::AlignCenter, FCaption);
  }
}

void TPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Event filters run before this method, so aligned and anchored children already have their new
  // places when the handler is called.
  if (OnResize) OnResize(this);
}

}  // namespace vz
