// The preview window's own small controls: the speed buttons, the frame and
// shade shapes, the page image, the scroll box and the status bar.
#include "preview_window/VZPREVFRM.h"

#include "Glyphs.h"
#include "ui/Keyboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

namespace vz {

namespace {

TShiftState ShiftOf(const QMouseEvent* E) { return ShiftStateFromQt(E->modifiers(), E->buttons()); }

// Returns false for other buttons and leaves Out unset, so a caller must test the result before it
// reads Out.
bool MouseButtonOf(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton: Out = mbLeft; return true;
    case Qt::RightButton: Out = mbRight; return true;
    case Qt::MiddleButton: Out = mbMiddle; return true;
    default: return false;
  }
}

}  // namespace

// ---- Small controls --------------------------------------------------------------------

TvzSpeedButton::TvzSpeedButton(QWidget* Parent) : QToolButton(Parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setAutoRaise(true);
  // A click on a button must not take the keyboard focus away from the scroll box.
  setFocusPolicy(Qt::NoFocus);
  setIconSize(QSize(prevglyph::GlyphSize, prevglyph::GlyphSize));
}

TvzShape::TvzShape(QWidget* Parent) : QWidget(Parent) {
  // The frame lies over the page image, so the mouse has to pass through the shape to reach the
  // image below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TvzShape::SetBrushColor(TColor V) {
  FBrushColor = V;
  update();
}
void TvzShape::SetBrushClear(bool V) {
  FBrushClear = V;
  update();
}
void TvzShape::SetPenColor(TColor V) {
  FPenColor = V;
  update();
}
void TvzShape::SetPenClear(bool V) {
  FPenClear = V;
  update();
}

void TvzShape::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const QRect R = rect();
  if (!FBrushClear) P.fillRect(R, ToQColor(FBrushColor));
  // An empty rectangle has right() one less than left(), so the outline is skipped when there is
  // no edge pixel to paint.
  if (!FPenClear && R.width() > 0 && R.height() > 0) {
    // A one-pixel outline on the edge pixels of the bounds.
    P.setPen(Qt::NoPen);
    // The edges are filled bars without a pen. In a shape 10 pixels high, bottom() is 9, so the
    // lower bar covers the last row inside the bounds.
    P.setBrush(ToQColor(FPenColor));
    P.drawRect(QRect(R.left(), R.top(), R.width(), 1));
    P.drawRect(QRect(R.left(), R.bottom(), R.width(), 1));
    P.drawRect(QRect(R.left(), R.top(), 1, R.height()));
    P.drawRect(QRect(R.right(), R.top(), 1, R.height()));
  }
}

TvzPageImage::TvzPageImage(QWidget* Parent, TvzPrevForm* Form) : QWidget(Parent), FForm(Form) {}

void TvzPageImage::SetPicture(const TMetafile* Picture) {
  // A null picture empties the image, and paintEvent then draws nothing.
  if (Picture) FPicture.Assign(Picture);
  else FPicture.Clear();
  update();
}

void TvzPageImage::paintEvent(QPaintEvent*) {
  if (FPicture.Empty()) return;
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setRenderHint(QPainter::TextAntialiasing, true);
  P.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The target is the whole widget, so a zoom only has to change the geometry of the image; the
  // picture stays the same.
  FPicture.Paint(P, QRectF(rect()));
}

void TvzPageImage::mousePressEvent(QMouseEvent* Event) {
  TMouseButton B;
  if (!MouseButtonOf(Event->button(), B)) return QWidget::mousePressEvent(Event);
  const QPoint Pos = Event->position().toPoint();
  // The point is relative to the image. The form keeps it as the start of a possible drag and
  // decides itself whether one begins.
  FForm->Image1MouseDown(this, B, ShiftOf(Event), Pos.x(), Pos.y());
  Event->accept();
}

void TvzPageImage::mouseMoveEvent(QMouseEvent* Event) {
  // Without a drag begun by the form, a move is left to the default handling.
  if (!FDragging) return QWidget::mouseMoveEvent(Event);
  const QPoint Pos = Event->position().toPoint();
  bool Accept = false;
  FForm->Image1DragOver(this, this, Pos.x(), Pos.y(), Accept);
  Event->accept();
}

void TvzPageImage::mouseReleaseEvent(QMouseEvent* Event) {
  if (!FDragging || Event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(Event);
  const QPoint Pos = Event->position().toPoint();
  FForm->Image1DragDrop(this, this, Pos.x(), Pos.y());
  // Cleared here as well, because the form's drop handler returns before its own EndDrag when its
  // drag flag is already off.
  FDragging = false;
  Event->accept();
}

// ---- Scroll box --------------------------------------------------------------------------

TvzScrollBox::TvzScrollBox(QWidget* Parent, TvzPrevForm* Form) : QScrollArea(Parent), FForm(Form) {
  setFrameShape(QFrame::NoFrame);
  // UpdateRange sets the size of the content and switches the scroll bars through their policies,
  // so Qt must not resize the content itself.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  auto* C = new QWidget;
  C->setObjectName(QStringLiteral("ScrollBox1Content"));
  // Both the content and the viewport are watched, since a press beside the page can land on
  // either one.
  C->installEventFilter(this);
  setWidget(C);
  viewport()->installEventFilter(this);
  // Must follow setWidget, because SetColor uses widget() without a test.
  SetColor(clBtnFace);
  // Both scroll bars move the page while the thumb is dragged.
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
}

void TvzScrollBox::SetColor(TColor V) {
  FColor = V;
  QPalette P = palette();
  P.setColor(QPalette::Window, ToQColor(V));
  setPalette(P);
  viewport()->setPalette(P);
  viewport()->setAutoFillBackground(true);
  widget()->setPalette(P);
  widget()->setAutoFillBackground(true);
}

int TvzScrollBox::HorzScrollBarPosition() const { return horizontalScrollBar()->value(); }
int TvzScrollBox::VertScrollBarPosition() const { return verticalScrollBar()->value(); }
void TvzScrollBox::SetHorzScrollBarPosition(int V) { horizontalScrollBar()->setValue(V); }
void TvzScrollBox::SetVertScrollBarPosition(int V) { verticalScrollBar()->setValue(V); }

// Takes client coordinates, as seen in the box, and adds the scroll offset to get content
// coordinates: Left 15 with the bar at 40 becomes 55. Negative sizes, as from a box smaller than
// the page margins, become 0.
void TvzScrollBox::PlaceControl(QWidget* Control, int Left, int Top, int Width, int Height) {
  Control->setGeometry(Left + HorzScrollBarPosition(), Top + VertScrollBarPosition(),
                       std::max(0, Width), std::max(0, Height));
  UpdateRange();
}

// The reverse of PlaceControl: it takes the scroll offset off again, so its result can be passed
// back there.
QRect TvzScrollBox::ControlBounds(const QWidget* Control) const {
  return Control->geometry().translated(-HorzScrollBarPosition(), -VertScrollBarPosition());
}

// Leaves the scroll range alone, so the content does not change size under a running drag. The
// caller runs UpdateRange when the move is over.
void TvzScrollBox::MoveControlBy(QWidget* Control, int Dx, int Dy) {
  Control->move(Control->pos() + QPoint(Dx, Dy));
}

void TvzScrollBox::SetAutoScroll(bool V) {
  FAutoScroll = V;
  UpdateRange();
}

void TvzScrollBox::SetScrollMargins(int Horz, int Vert) {
  FHorzMargin = Horz;
  FVertMargin = Vert;
  UpdateRange();
}

void TvzScrollBox::SetHorzScrollBarVisible(bool V) {
  FHorzVisible = V;
  // Without a bar the offset must be 0, or part of the content would stay out of reach.
  if (!V) SetHorzScrollBarPosition(0);
  UpdateRange();
}

void TvzScrollBox::SetVertScrollBarVisible(bool V) {
  FVertVisible = V;
  if (!V) SetVertScrollBarPosition(0);
  UpdateRange();
}

// Derived from the policy that UpdateRange has set, so the value is right as soon as a control is
// placed: 800 wide, no frame and a 17 pixel bar give 783.
int TvzScrollBox::ClientWidth() const {
  const int Sb = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                     ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                     : 0;
  return std::max(0, width() - 2 * frameWidth() - Sb);
}

int TvzScrollBox::ClientHeight() const {
  const int Sb = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                     ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                     : 0;
  return std::max(0, height() - 2 * frameWidth() - Sb);
}

void TvzScrollBox::UpdateRange() {
  // A change of policy resizes the viewport, and that event comes back here through resizeEvent;
  // the flag stops the nested call.
  if (FUpdating) return;
  FUpdating = true;
  // The far edges of the visible controls, in content coordinates.
  int ExtW = 0, ExtH = 0;
  if (FAutoScroll) {
    for (QObject* O : widget()->children()) {
      auto* W = qobject_cast<QWidget*>(O);
      // isHidden() looks at the control's own state, so a page placed before the window is on
      // screen still counts.
      if (!W || W->isHidden()) continue;
      // right() is the last pixel inside, hence the 1: left 15, width 500 and margin 10 give 514 +
      // 1 + 10 = 525.
      ExtW = std::max(ExtW, W->geometry().right() + 1 + FHorzMargin);
      ExtH = std::max(ExtH, W->geometry().bottom() + 1 + FVertMargin);
    }
  }
  const int Sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int AvailW = std::max(0, width() - 2 * frameWidth()),
            AvailH = std::max(0, height() - 2 * frameWidth());
  bool NeedH = FHorzVisible && ExtW > AvailW;
  bool NeedV = FVertVisible && ExtH > AvailH;
  // A bar in one direction takes room from the other. With 600 by 400 available, a 17 pixel bar
  // and extents of 590 by 500, the vertical bar is needed first; then 590 exceeds 583 and the
  // horizontal one is needed too.
  if (NeedV && !NeedH) NeedH = FHorzVisible && ExtW > AvailW - Sb;
  if (NeedH && !NeedV) NeedV = FVertVisible && ExtH > AvailH - Sb;
  setHorizontalScrollBarPolicy(NeedH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(NeedV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int ClientW = AvailW - (NeedV ? Sb : 0), ClientH = AvailH - (NeedH ? Sb : 0);
  // The content fills at least the client area, so its colour covers the space beside the page and
  // presses there reach it.
  widget()->resize(std::max(ClientW, NeedH ? ExtW : 0), std::max(ClientH, NeedV ? ExtH : 0));
  if (!NeedH) SetHorzScrollBarPosition(0);
  if (!NeedV) SetVertScrollBarPosition(0);
  FUpdating = false;
}

void TvzScrollBox::wheelEvent(QWheelEvent* Event) {
  // The vertical turn goes first; the horizontal one is used when there is no vertical part.
  const int Delta =
      Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
  bool Handled = false;
  const QPoint G = Event->globalPosition().toPoint();
  FForm->ScrollBox1MouseWheel(this, ShiftStateFromQt(Event->modifiers(), Event->buttons()), Delta,
                              TPoint{G.x(), G.y()}, Handled);
  // Qt's own scrolling runs only if the form has not handled the turn, so that one turn does not
  // scroll twice.
  if (Handled) Event->accept();
  else QScrollArea::wheelEvent(Event);
}

void TvzScrollBox::resizeEvent(QResizeEvent* Event) {
  QScrollArea::resizeEvent(Event);
  UpdateRange();
}

bool TvzScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
  // A press on the box itself (beside the page) serves the page image's handler.
  if ((Watched == widget() || Watched == viewport()) && Event->type() == QEvent::MouseButtonPress) {
    auto* E = static_cast<QMouseEvent*>(Event);
    TMouseButton B;
    if (MouseButtonOf(E->button(), B)) {
      // In client coordinates: the viewport's own, or the content's less the scroll offset.
      QPoint Pos = E->position().toPoint();
      // Content x 240 with the bar at 200 is client x 40.
      if (Watched == widget()) Pos -= QPoint(HorzScrollBarPosition(), VertScrollBarPosition());
      // The sender is the box, not the image, so the form can open its menu at this point but does
      // not begin a drag.
      FForm->Image1MouseDown(this, B, ShiftOf(E), Pos.x(), Pos.y());
      return true;
    }
  }
  return QScrollArea::eventFilter(Watched, Event);
}

// ---- Status bar --------------------------------------------------------------------------

namespace {

class TSizeGrip : public QWidget {
public:
  explicit TSizeGrip(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("SizeGrip"));
    setCursor(Qt::SizeFDiagCursor);
    resize(14, 14);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.setPen(QPen(palette().color(QPalette::Mid), 1));
    // Three diagonals from the right edge to the bottom edge, for I = 3, 7 and 11. At 14 by 14 the
    // first runs from (13, 10) to (10, 13).
    for (int I = 3; I <= 11; I += 4)
      P.drawLine(width() - 1, height() - 1 - I, width() - 1 - I, height() - 1);
  }
  void mousePressEvent(QMouseEvent* E) override {
    // Global coordinates are needed because the grip itself moves with the corner of the window.
    if (E->button() == Qt::LeftButton) FStart = E->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (!(E->buttons() & Qt::LeftButton)) return;
    auto* Form = dynamic_cast<TForm*>(window());
    // In a window that is not a TForm the grip does nothing.
    if (!Form || !Form->isWindow()) return;
    const QPoint Now = E->globalPosition().toPoint();
    const QPoint D = Now - FStart;
    // The start moves along, so the next event adds just the distance since this one.
    FStart = Now;
    Form->SetBounds(Form->Left(), Form->Top(), Form->Width() + D.x(), Form->Height() + D.y());
  }

private:
  QPoint FStart;
};

}  // namespace

TvzStatusBar::TvzStatusBar(QWidget* Parent) : QWidget(Parent) {
  setAutoFillBackground(false);
  // Starting widths; PlacePanels repeats the 300 and 50 as fixed numbers, so a change has to be
  // made in both places.
  const int Widths[2] = {300, 50};
  for (int I = 0; I < 2; ++I) {
    auto* L = new QLabel(this);
    L->setObjectName(QStringLiteral("Panel%1").arg(I));
    L->setFrameShape(QFrame::Panel);
    L->setFrameShadow(QFrame::Sunken);
    L->setTextFormat(Qt::PlainText);
    L->setIndent(2);
    L->resize(Widths[I], 20);
    FPanels[size_t(I)] = L;
  }
  FGrip = new TSizeGrip(this);
}

QString TvzStatusBar::PanelText(int Index) const {
  // An index out of range gives an empty text, and SetPanelText ignores it in the same way.
  return Index >= 0 && Index < PanelCount() ? FPanels[size_t(Index)]->text() : QString();
}

void TvzStatusBar::SetPanelText(int Index, const QString& Text) {
  if (Index >= 0 && Index < PanelCount()) FPanels[size_t(Index)]->setText(Text);
}

int TvzStatusBar::PanelWidth(int Index) const {
  return Index >= 0 && Index < PanelCount() ? FPanels[size_t(Index)]->width() : 0;
}

void TvzStatusBar::SetSizeGrip(bool V) {
  FSizeGrip = V;
  FGrip->setVisible(V);
}

void TvzStatusBar::PlacePanels() {
  // Leaves 2 pixels above and below the panels: a bar 26 high has panels of 22.
  const int H = std::max(0, height() - 4);
  FPanels[0]->setGeometry(0, 2, 300, H);
  // The last panel reaches to the right edge (at least its own width).
  const int Rest = std::max(50, width() - 302);
  // 302 is the first panel plus a gap of 2. At a width of 878 the panel gets 576; at 320 it keeps
  // 50 and runs past the edge.
  FPanels[1]->setGeometry(302, 2, Rest, H);
  FGrip->move(width() - FGrip->width(), height() - FGrip->height());
  // The last panel reaches under the grip, which has to stay on top to be seen and to get the
  // mouse.
  FGrip->raise();
}

void TvzStatusBar::resizeEvent(QResizeEvent*) { PlacePanels(); }

}  // namespace vz
