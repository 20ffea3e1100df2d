// The preview window: layout, binding to the component, first display, page
// drawing, fits and zoom steps, navigation, resizing, moving, wheel, context
// menu and dragging; and its commands (print, printer setup, copies, close).
#include "preview_window/VZPREVFRM.h"

#include "Glyphs.h"
#include "preview_window/PrevFormLink.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "ui/Clipboard.h"
#include "ui/Keyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vz {

namespace {

using namespace prevglyph;

void ProcessMessages() { QCoreApplication::processEvents(); }

int g_themes = -1;  // -1: decided by the style in use

TShiftState ShiftOf(const QMouseEvent* E) { return ShiftStateFromQt(E->modifiers(), E->buttons()); }

bool MouseButtonOf(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton: Out = mbLeft; return true;
    case Qt::RightButton: Out = mbRight; return true;
    case Qt::MiddleButton: Out = mbMiddle; return true;
    default: return false;
  }
}

// Design widths of the buttons, in tool-bar order.
constexpr int DesignWidth[13] = {80, 80, 52, 52, 52, 52, 52, 52, 52, 52, 52, 52, 52};

}  // namespace

// ---- Small controls --------------------------------------------------------------------

TvzSpeedButton::TvzSpeedButton(QWidget* Parent) : QToolButton(Parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setIconSize(QSize(GlyphSize, GlyphSize));
}

TvzShape::TvzShape(QWidget* Parent) : QWidget(Parent) {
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
  if (!FPenClear && R.width() > 0 && R.height() > 0) {
    // A one-pixel outline on the edge pixels of the bounds.
    P.setPen(Qt::NoPen);
    P.setBrush(ToQColor(FPenColor));
    P.drawRect(QRect(R.left(), R.top(), R.width(), 1));
    P.drawRect(QRect(R.left(), R.bottom(), R.width(), 1));
    P.drawRect(QRect(R.left(), R.top(), 1, R.height()));
    P.drawRect(QRect(R.right(), R.top(), 1, R.height()));
  }
}

TvzPageImage::TvzPageImage(QWidget* Parent, TvzPrevForm* Form) : QWidget(Parent), FForm(Form) {}

void TvzPageImage::SetPicture(const TMetafile* Picture) {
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
  FPicture.Paint(P, QRectF(rect()));
}

void TvzPageImage::mousePressEvent(QMouseEvent* Event) {
  TMouseButton B;
  if (!MouseButtonOf(Event->button(), B)) return QWidget::mousePressEvent(Event);
  const QPoint Pos = Event->position().toPoint();
  FForm->Image1MouseDown(this, B, ShiftOf(Event), Pos.x(), Pos.y());
  Event->accept();
}

void TvzPageImage::mouseMoveEvent(QMouseEvent* Event) {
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
  FDragging = false;
  Event->accept();
}

// ---- Scroll box --------------------------------------------------------------------------

TvzScrollBox::TvzScrollBox(QWidget* Parent, TvzPrevForm* Form) : QScrollArea(Parent), FForm(Form) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  auto* C = new QWidget;
  C->setObjectName(QStringLiteral("ScrollBox1Content"));
  C->installEventFilter(this);
  setWidget(C);
  viewport()->installEventFilter(this);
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

void TvzScrollBox::PlaceControl(QWidget* Control, int Left, int Top, int Width, int Height) {
  Control->setGeometry(Left + HorzScrollBarPosition(), Top + VertScrollBarPosition(), std::max(0, Width),
                       std::max(0, Height));
  UpdateRange();
}

QRect TvzScrollBox::ControlBounds(const QWidget* Control) const {
  return Control->geometry().translated(-HorzScrollBarPosition(), -VertScrollBarPosition());
}

void TvzScrollBox::MoveControlBy(QWidget* Control, int Dx, int Dy) { Control->move(Control->pos() + QPoint(Dx, Dy)); }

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
  if (!V) SetHorzScrollBarPosition(0);
  UpdateRange();
}

void TvzScrollBox::SetVertScrollBarVisible(bool V) {
  FVertVisible = V;
  if (!V) SetVertScrollBarPosition(0);
  UpdateRange();
}

int TvzScrollBox::ClientWidth() const {
  const int Sb = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  return std::max(0, width() - 2 * frameWidth() - Sb);
}

int TvzScrollBox::ClientHeight() const {
  const int Sb =
      horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  return std::max(0, height() - 2 * frameWidth() - Sb);
}

void TvzScrollBox::UpdateRange() {
  if (FUpdating) return;
  FUpdating = true;
  // The far edges of the visible controls, in content coordinates.
  int ExtW = 0, ExtH = 0;
  if (FAutoScroll) {
    for (QObject* O : widget()->children()) {
      auto* W = qobject_cast<QWidget*>(O);
      if (!W || W->isHidden()) continue;
      ExtW = std::max(ExtW, W->geometry().right() + 1 + FHorzMargin);
      ExtH = std::max(ExtH, W->geometry().bottom() + 1 + FVertMargin);
    }
  }
  const int Sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int AvailW = std::max(0, width() - 2 * frameWidth()), AvailH = std::max(0, height() - 2 * frameWidth());
  bool NeedH = FHorzVisible && ExtW > AvailW;
  bool NeedV = FVertVisible && ExtH > AvailH;
  if (NeedV && !NeedH) NeedH = FHorzVisible && ExtW > AvailW - Sb;
  if (NeedH && !NeedV) NeedV = FVertVisible && ExtH > AvailH - Sb;
  setHorizontalScrollBarPolicy(NeedH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(NeedV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int ClientW = AvailW - (NeedV ? Sb : 0), ClientH = AvailH - (NeedH ? Sb : 0);
  widget()->resize(std::max(ClientW, NeedH ? ExtW : 0), std::max(ClientH, NeedV ? ExtH : 0));
  if (!NeedH) SetHorzScrollBarPosition(0);
  if (!NeedV) SetVertScrollBarPosition(0);
  FUpdating = false;
}

void TvzScrollBox::wheelEvent(QWheelEvent* Event) {
  const int Delta = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
  bool Handled = false;
  const QPoint G = Event->globalPosition().toPoint();
  FForm->ScrollBox1MouseWheel(this, ShiftStateFromQt(Event->modifiers(), Event->buttons()), Delta, TPoint{G.x(), G.y()},
                              Handled);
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
      if (Watched == widget()) Pos -= QPoint(HorzScrollBarPosition(), VertScrollBarPosition());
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
    for (int I = 3; I <= 11; I += 4) P.drawLine(width() - 1, height() - 1 - I, width() - 1 - I, height() - 1);
  }
  void mousePressEvent(QMouseEvent* E) override {
    if (E->button() == Qt::LeftButton) FStart = E->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (!(E->buttons() & Qt::LeftButton)) return;
    auto* Form = dynamic_cast<TForm*>(window());
    if (!Form || !Form->isWindow()) return;
    const QPoint Now = E->globalPosition().toPoint();
    const QPoint D = Now - FStart;
    FStart = Now;
    Form->SetBounds(Form->Left(), Form->Top(), Form->Width() + D.x(), Form->Height() + D.y());
  }

private:
  QPoint FStart;
};

}  // namespace

TvzStatusBar::TvzStatusBar(QWidget* Parent) : QWidget(Parent) {
  setAutoFillBackground(false);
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
  const int H = std::max(0, height() - 4);
  FPanels[0]->setGeometry(0, 2, 300, H);
  // The last panel reaches to the right edge (at least its own width).
  const int Rest = std::max(50, width() - 302);
  FPanels[1]->setGeometry(302, 2, Rest, H);
  FGrip->move(width() - FGrip->width(), height() - FGrip->height());
  FGrip->raise();
}

void TvzStatusBar::resizeEvent(QResizeEvent*) { PlacePanels(); }

// ---- The window ------------------------------------------------------------------------

TvzPrevForm::TvzPrevForm(TComponent* AOwner) : TForm(AOwner) {
  RegisterPreviewWindow();
  // The design name; a second window of the same owner gets a numbered one.
  QString N = QStringLiteral("vzPrevForm");
  if (AOwner)
    for (int I = 1; AOwner->FindComponent(N) && AOwner->FindComponent(N) != this; ++I)
      N = QStringLiteral("vzPrevForm_%1").arg(I);
  SetName(N);
  SetCaption(QStringLiteral("vzPrevForm"));
  SetBorderIcons(biSystemMenu);
  SetColor(clBtnFace);
  SetPosition(poDefault);
  CreateControls();
  ++FMoveGuard;
  resize(878, 521);
  --FMoveGuard;
  AlignControls(this);
  AlignControls(DisplayPanel);

  OnCanResize = [this](TObject* S, int& W, int& H, bool& R) { FormCanResize(S, W, H, R); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnResize = [this](TObject* S) { FormResize(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  FormCreate(this);
}

// OnDestroy reaches members of this class, so it must run while the window
// is still whole, also for a window that is not deleted through delete (a
// member or a stack object); it fires only once.
TvzPrevForm::~TvzPrevForm() { DoDestroy(); }

TvzSpeedButton* TvzPrevForm::MakeButton(const char* Name, int Width, const QString& Caption, const QString& Hint,
                                        int GlyphKind, void (TvzPrevForm::*Click)(TObject*)) {
  auto* B = new TvzSpeedButton(CoolBar1);
  B->setObjectName(QString::fromLatin1(Name));
  B->setText(Caption);
  B->setToolTip(Hint);
  B->setIcon(Glyph(TGlyph(GlyphKind)));
  B->setGeometry(5, 2, Width, 50);
  if (Click) connect(B, &QToolButton::clicked, this, [this, B, Click] { (this->*Click)(B); });
  return B;
}

void TvzPrevForm::CreateControls() {
  CoolBar1 = new QFrame(this);
  CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
  static_cast<QFrame*>(CoolBar1)->setFrameShape(QFrame::StyledPanel);
  CoolBar1->resize(878, 54);
  SetControlAlign(CoolBar1, alTop);

  StatusBar = new TvzStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->resize(878, 26);
  SetControlAlign(StatusBar, alBottom);

  DisplayPanel = new TPanel(nullptr, this);
  DisplayPanel->SetName(QStringLiteral("DisplayPanel"));
  DisplayPanel->SetBevelOuter(bvNone);
  DisplayPanel->SetAlign(alClient);

  ScrollBox1 = new TvzScrollBox(DisplayPanel, this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  SetControlAlign(ScrollBox1, alClient);

  QWidget* C = ScrollBox1->Content();
  Shape2 = new TvzShape(C);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->SetBrushColor(TColor(7631988));
  Shape2->SetPenClear(true);
  Shape2->setEnabled(false);
  Shape2->hide();
  Image1 = new TvzPageImage(C, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Shape1 = new TvzShape(C);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->SetBrushClear(true);
  Shape1->setEnabled(false);
  Shape1->hide();

  PrintBtn = MakeButton("PrintBtn", 80, QStringLiteral("印刷 (&P)"), QStringLiteral("印刷"), gPrint,
                        &TvzPrevForm::PrintBtnClick);
  PrinterSetBtn = MakeButton("PrinterSetBtn", 80, QStringLiteral("プリンタ設定"),
                             QStringLiteral("プリンタと用紙の設定保存"), gPrinterSet, &TvzPrevForm::PrinterSetBtnClick);
  FirstPageBtn = MakeButton("FirstPageBtn", 52, QStringLiteral("先頭頁"), QStringLiteral("先頭頁"), gFirstPage,
                            &TvzPrevForm::FirstPageBtnClick);
  PriorPageBtn = MakeButton("PriorPageBtn", 52, QStringLiteral("前頁"), QStringLiteral("前頁"), gPriorPage,
                            &TvzPrevForm::PriorPageBtnClick);
  NextPageBtn = MakeButton("NextPageBtn", 52, QStringLiteral("次頁"), QStringLiteral("次頁"), gNextPage,
                           &TvzPrevForm::NextPageBtnClick);
  LastPageBtn = MakeButton("LastPageBtn", 52, QStringLiteral("最終頁"), QStringLiteral("最終頁"), gLastPage,
                           &TvzPrevForm::LastPageBtnClick);
  ZoomDownBtn = MakeButton("ZoomDownBtn", 52, QStringLiteral("縮小"), QStringLiteral("縮小"), gZoomDown,
                           &TvzPrevForm::ZoomDownBtnClick);
  ZoomUpBtn = MakeButton("ZoomUpBtn", 52, QStringLiteral("拡大"), QStringLiteral("拡大"), gZoomUp,
                         &TvzPrevForm::ZoomUpBtnClick);
  PageWholeBtn = MakeButton("PageWholeBtn", 52, QStringLiteral("全体"), QStringLiteral("全体表示"), gPageWhole,
                            &TvzPrevForm::PageWholeBtnClick);
  PageWidthBtn = MakeButton("PageWidthBtn", 52, QStringLiteral("頁幅"), QStringLiteral("横幅基準表示"), gPageWidth,
                            &TvzPrevForm::PageWidthBtnClick);
  HelpBtn = MakeButton("HelpBtn", 52, QStringLiteral("ヘルプ"), QStringLiteral("ヘルプ"), gHelp, nullptr);
  InfoBtn = MakeButton("InfoBtn", 52, QStringLiteral("情報"), QStringLiteral("バージョン情報"), gInfo, nullptr);
  CloseBtn = MakeButton("CloseBtn", 52, QStringLiteral("閉じる"), QStringLiteral("閉じる"), gClose,
                        &TvzPrevForm::CloseBtnClick);
  FButtons = {PrintBtn,    PrinterSetBtn, FirstPageBtn, PriorPageBtn, NextPageBtn, LastPageBtn, ZoomDownBtn,
              ZoomUpBtn,   PageWholeBtn,  PageWidthBtn, HelpBtn,      InfoBtn,     CloseBtn};
  // The design places the buttons side by side.
  int X = 5;
  for (size_t I = 0; I < FButtons.size(); ++I) {
    FButtons[I]->SetLeft(X);
    X += DesignWidth[I] + 1;
  }

  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName(QStringLiteral("PrintDialog1"));
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName(QStringLiteral("PrinterSetupDialog1"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  N1 = PopupMenu1->addAction(Glyph(gCopyPage), QStringLiteral("現在の頁をコピー"));
  N1->setObjectName(QStringLiteral("N1"));
  connect(N1, &QAction::triggered, this, [this] { ActionPageCopyExecute(nullptr); });
  N2 = PopupMenu1->addAction(Glyph(gCopyScreen), QStringLiteral("画面をコピー"));
  N2->setObjectName(QStringLiteral("N2"));
  connect(N2, &QAction::triggered, this, [this] { ActionDispCopyExecute(nullptr); });
  N3 = PopupMenu1->addAction(Glyph(gHardCopy), QStringLiteral("画面ハードコピー"));
  N3->setObjectName(QStringLiteral("N3"));
  connect(N3, &QAction::triggered, this, [this] { ActionHardCopyExecute(nullptr); });
  N4 = PopupMenu1->addAction(QStringLiteral("キャンセル"));
  N4->setObjectName(QStringLiteral("N4"));

  ScrollBox1->setFocus();
  AlignControls(this);
}

// ---- Themes ------------------------------------------------------------------------------

bool TvzPrevForm::ThemesActive() {
  if (g_themes >= 0) return g_themes != 0;
  QStyle* S = QApplication::style();
  return !(S && S->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0);
}

void TvzPrevForm::SetThemesActive(int Mode) { g_themes = Mode < 0 ? -1 : (Mode ? 1 : 0); }

// ---- Creation and binding ------------------------------------------------------------------

void TvzPrevForm::FormCreate(TObject*) {
  for (TvzSpeedButton* B : FButtons) B->setEnabled(B == CloseBtn);
  Image1->hide();
  FPrev = nullptr;
  fgView = false;
  // A component placed on a window derived from this one binds itself.
  for (int I = 0; I < ComponentCount(); ++I) {
    auto* P = dynamic_cast<TCustomvzPrev*>(Components(I));
    if (!P) continue;
    FPrev = P;
    P->FreeNotification(this);
    P->SetFormName(Name());
    P->SetForm(this);
    P->MakePages();
    ApplyFormSettings();
    break;
  }
}

void TvzPrevForm::SetvzPrev(TCustomvzPrev* Value) {
  if (!Value) return;
  if (FPrev && FPrev != Value) FPrev->RemoveFreeNotification(this);
  FPrev = Value;
  Value->FreeNotification(this);
  Value->SetForm(this);
  if (!Visible()) ApplyFormSettings();
}

void TvzPrevForm::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FPrev)) FPrev = nullptr;
}

void TvzPrevForm::ApplyFormSettings() {
  if (!FPrev) return;
  const TRect Work = Screen()->WorkAreaRect();
  if (FPrev->Title().isEmpty()) FPrev->SetTitle(QStringLiteral("印刷プレビュー"));
  SetCaption(FPrev->Title());
  SetBorderIcons(FPrev->FormBorderIcons());
  StatusBar->setVisible(FPrev->FormStatusBar());
  CoolBar1->setVisible(FPrev->FormIconBar());
  if (QIcon* I = FPrev->FormIcon()) setWindowIcon(*I);
  SetBorderStyle(FPrev->FormBorderStyle());
  ++FMoveGuard;
  SetWidth(FPrev->FormWidth());
  SetHeight(FPrev->FormHeight());
  SetLeft(FPrev->FormLeft());
  SetTop(FPrev->FormTop());
  --FMoveGuard;
  if (ScrollBox1->Color() == clBtnFace) ScrollBox1->SetColor(FPrev->FormColor());
  switch (FPrev->FormWindowState()) {
    case fwWorkArea:
      SetPosition(poDesigned);
      ++FMoveGuard;
      SetBounds(Work.Left, Work.Top, Work.Right - Work.Left, Work.Bottom - Work.Top);
      --FMoveGuard;
      break;
    case fwFullScreen:
      SetBorderStyle(bsSingle);
      ++FMoveGuard;
      SetBounds(0, 0, Screen()->Width(), Screen()->Height());
      --FMoveGuard;
      break;
    case fwMinimized: SetWindowState(wsMinimized); break;
    case fwMaximized: SetWindowState(wsMaximized); break;
    case fwNormal: SetPosition(FPrev->FormPosition()); break;
  }
  FAllowedPos = pos();
  ArrangeButtons();
}

void TvzPrevForm::ArrangeButtons() {
  if (!FPrev) return;
  const TvzPrevBtnOptions Options = FPrev->BtnOptions();
  for (size_t I = 0; I < FButtons.size(); ++I) FButtons[I]->setVisible(Options & BtnBit(TvzPrevBtnOption(I)));
  if (FPrev->DrawType() == dtCont) PrinterSetBtn->setVisible(false);
  const bool Themes = ThemesActive();
  int X = PrintBtn->Left();
  for (size_t I = 0; I < FButtons.size(); ++I) {
    TvzSpeedButton* B = FButtons[I];
    if (B->isHidden()) continue;
    // The widening starts from the design width each time, so that arranging
    // again does not widen the buttons further.
    B->SetWidth(DesignWidth[I]);
    B->SetLeft(X);
    X = B->Left() + B->Width() + 1;
    if (Themes) B->SetWidth(B->Width() + 3);
  }
}

void TvzPrevForm::EnableButton(TvzSpeedButton* Button, bool Enabled) {
  if (ThemesActive()) {
    if (Enabled) Button->raise();
    else Button->lower();
  }
  Button->setEnabled(Enabled);
}

// ---- Showing ----------------------------------------------------------------------------

void TvzPrevForm::Show() {
  if (FormStyle() == fsMDIChild) StartPreview();
  else TForm::Show();
}

TModalResult TvzPrevForm::ShowModal() {
  if (FormStyle() != fsMDIChild) TForm::ShowModal();
  return ModalResult();
}

void TvzPrevForm::FormConstrainedResize(TObject*, int&, int&, int&, int&) {}

void TvzPrevForm::ShowingChanged() { HandleShowingChanged(); }

void TvzPrevForm::HandleShowingChanged() {
  ImageDragFlag = false;
  Image1->EndDrag();
  if (!FPrev) {
    TForm::ShowingChanged();
    fgView = true;
    return;
  }
  const bool MDIChild = FormStyle() == fsMDIChild;
  if (QWidget* P = FPrev->FormParent(); P && !MDIChild && Showing() && parentWidget() != P) {
    SetParent(P);
    SetAlign(alClient);
  }
  TForm::ShowingChanged();
  if (FPrev && isVisible() && !MDIChild) StartPreview();
}

void TvzPrevForm::StartPreview() {
  if (!FPrev) return;
  fgView = true;
  SetCaption(FPrev->Title());
  AlignControls(this);
  AlignControls(DisplayPanel);
  if (FPrev->GetMetaImage(FPrev->PageNumber())) {
    fgStart = true;
    ScrollBox1->SetAutoScroll(true);
    ScrollBox1->SetScrollMargins(10, 10);
    Image1->setVisible(FPrev->ImageVisible());
    if (FPrev->ZoomType() == ztPageWidth) PageWidthBtnClick(nullptr);
    else PageWholeBtnClick(nullptr);
    DrawMetaImage();
    ProcessMessages();
    fgStart = false;
  }
  Repaint();
}

void TvzPrevForm::FormShow(TObject*) {
  if (FPrev && FPrev->OnFormShow) FPrev->OnFormShow(this);
}

// ---- Page drawing ---------------------------------------------------------------------------

void TvzPrevForm::DrawMetaImage() {
  if (!FPrev || Image1->isHidden()) return;
  ProcessMessages();
  if (!FPrev) return;
  Image1->SetPicture(FPrev->GetMetaImage(FPrev->PageNumber()));
  Shape1->show();
  Shape2->setVisible(FPrev->ImageShade());
  PlaceFrameAndShade();
  if (FPrev->OnAfterView) FPrev->OnAfterView(this, FPrev->PageNumber());
  ProcessMessages();
  if (!FPrev) return;
  const int Page = FPrev->PageNumber(), Count = FPrev->PageCount();
  EnableButton(PrintBtn, Page > 0);
  EnableButton(PrinterSetBtn, Page > 0);
  EnableButton(PageWholeBtn, Page > 0);
  EnableButton(PageWidthBtn, Page > 0);
  EnableButton(ZoomDownBtn, Page > 0);
  EnableButton(ZoomUpBtn, Page > 0);
  EnableButton(FirstPageBtn, Page > 1);
  EnableButton(PriorPageBtn, Page > 1);
  EnableButton(NextPageBtn, Page < Count);
  EnableButton(LastPageBtn, Page < Count);
  const QString Paper = FPrev->NoPrinter() || !FPrev->vzSetPrinter() ? FPrev->StoredPaperName()
                                                                     : FPrev->vzSetPrinter()->PaperName();
  StatusBar->SetPanelText(0, QStringLiteral(" Page  %1/%2  %3").arg(Page).arg(Count).arg(Paper));
  if (!FPrev->StatusBarText().isEmpty()) StatusBar->SetPanelText(1, FPrev->StatusBarText());
}

void TvzPrevForm::PlaceFrameAndShade() {
  if (Image1->isHidden()) return;
  const QRect R = ScrollBox1->ControlBounds(Image1);
  const int L = R.left(), T = R.top(), W = R.width(), H = R.height();
  ScrollBox1->PlaceControl(Shape2, L + 2, T + 2, W + 2, H + 2);
  Shape1->SetPenColor(clBlack);
  ScrollBox1->PlaceControl(Shape1, L - 1, T - 1, W + 1, H + 1);
  if (FPrev && FPrev->OnResize) FPrev->OnResize(this, FPrev->PageNumber());
}

void TvzPrevForm::SetImageBounds(int L, int T, int W, int H) { ScrollBox1->PlaceControl(Image1, L, T, W, H); }

// ---- Fits and zoom -----------------------------------------------------------------------------

void TvzPrevForm::BeginZoom(TvzPrevZoomType Type, bool ScrollBars) {
  FPrev->SetZoomType(Type);
  ScrollBox1->SetHorzScrollBarVisible(ScrollBars);
  ScrollBox1->SetVertScrollBarVisible(ScrollBars);
}

void TvzPrevForm::PlaceImage() {
  SetImageBounds(ImgLeft, ImgTop, ImgWidth, ImgHeight);
  PlaceFrameAndShade();
  ProcessMessages();
}

void TvzPrevForm::EnableZoomSteps() {
  if (FPrev && FPrev->ImageVisible()) {
    EnableButton(ZoomUpBtn, true);
    EnableButton(ZoomDownBtn, true);
  }
}

void TvzPrevForm::PageWholeBtnClick(TObject*) {
  if (!FPrev) return;
  BeginZoom(ztWholePage, false);
  const double R = FPrev->ViewPaperRatio();
  const int SW = ScrollBox1->width(), SH = ScrollBox1->height();
  if (R > double(SH) / double(SW)) {
    ImgTop = 15;
    ImgHeight = SH - 30;
    ImgWidth = int(ImgHeight / R);
    ImgLeft = int((SW - ImgWidth) / 2.0);
  } else {
    ImgLeft = 15;
    ImgWidth = SW - 30;
    ImgHeight = int(R * ImgWidth);
    ImgTop = int((SH - ImgHeight) / 2.0);
  }
  PlaceImage();
  EnableZoomSteps();
}

void TvzPrevForm::PageWidthBtnClick(TObject*) {
  if (!FPrev) return;
  BeginZoom(ztPageWidth, true);
  ScrollBox1->SetHorzScrollBarPosition(0);
  ScrollBox1->SetVertScrollBarPosition(0);
  const double R = FPrev->ViewPaperRatio();
  // Twice: a vertical scroll bar that appears for the tall image narrows
  // the client area the first pass measured.
  for (int Pass = 0; Pass < 2; ++Pass) {
    ImgTop = 15;
    ImgLeft = 15;
    ImgWidth = ScrollBox1->ClientWidth() - 30;
    ImgHeight = int(R * ImgWidth);
    SetImageBounds(ImgLeft, ImgTop, ImgWidth, ImgHeight);
  }
  PlaceImage();
  EnableZoomSteps();
}

void TvzPrevForm::ZoomDownBtnClick(TObject*) {
  if (!FPrev) return;
  BeginZoom(ztOther, true);
  if (Image1->width() > 100) {
    ImgWidth = int(ImgWidth * 90 / 100.0);
    ImgHeight = int(FPrev->ViewPaperRatio() * ImgWidth);
    // Back at the place of the last fit or zoom up, wherever the page was dragged.
    PlaceImage();
    EnableButton(ZoomDownBtn, true);
  } else {
    EnableButton(ZoomDownBtn, false);
  }
  EnableButton(ZoomUpBtn, true);
}

void TvzPrevForm::ZoomUpBtnClick(TObject*) {
  if (!FPrev) return;
  BeginZoom(ztOther, true);
  if (Image1->width() < 2 * Screen()->Width() && Image1->height() < 3 * Screen()->Height()) {
    const QRect Now = ScrollBox1->ControlBounds(Image1);
    ImgLeft = Now.left();
    ImgTop = Now.top();
    ImgWidth = int(ImgWidth * 100 / 90.0);
    ImgHeight = int(FPrev->ViewPaperRatio() * ImgWidth);
    PlaceImage();
  } else {
    EnableButton(ZoomUpBtn, false);
  }
  EnableButton(ZoomDownBtn, true);
}

// ---- Navigation ---------------------------------------------------------------------------------

void TvzPrevForm::FirstPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == 1) return;
  EnableButton(FirstPageBtn, false);
  EnableButton(PriorPageBtn, false);
  FPrev->SetPageNumber(1);
  DrawMetaImage();
}

void TvzPrevForm::PriorPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == 1) return;
  EnableButton(PriorPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() - 1);
  DrawMetaImage();
}

void TvzPrevForm::NextPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  EnableButton(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() + 1);
  DrawMetaImage();
}

void TvzPrevForm::LastPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  EnableButton(LastPageBtn, false);
  EnableButton(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageCount());
  DrawMetaImage();
}

// ---- Resizing and moving ---------------------------------------------------------------------------

void TvzPrevForm::FormCanResize(TObject*, int& NewWidth, int& NewHeight, bool& Resize) {
  if (NewWidth < 350) NewWidth = 350;
  if (NewHeight < 350) NewHeight = 350;
  if (!FPrev) return;
  Resize = FPrev->FormCanResize();
  if (!Resize) StatusBar->SetSizeGrip(false);
}

void TvzPrevForm::FormResize(TObject*) {
  if (!FPrev || !fgView) return;
  AlignControls(this);
  AlignControls(DisplayPanel);
  if (FPrev->ZoomType() == ztWholePage) PageWholeBtnClick(nullptr);
  else if (FPrev->ZoomType() == ztPageWidth) PageWidthBtnClick(nullptr);
}

bool TvzPrevForm::HandleSysCommand(unsigned CmdType) {
  constexpr unsigned SC_MOVE = 0xF010;
  if (FPrev && !FPrev->FormCanMove() && (CmdType & 0xFFF0) == SC_MOVE) return false;
  return true;
}

void TvzPrevForm::moveEvent(QMoveEvent* Event) {
  TForm::moveEvent(Event);
  if (!isWindow() || FMoveGuard > 0 || !fgView) {
    FAllowedPos = pos();
    return;
  }
  // A move by the user or the window system is a system move command.
  if (!HandleSysCommand(0xF010)) {
    if (pos() != FAllowedPos) {
      ++FMoveGuard;
      move(FAllowedPos);
      --FMoveGuard;
    }
    return;
  }
  FAllowedPos = pos();
}

// ---- Wheel, menu and dragging -----------------------------------------------------------------------

void TvzPrevForm::ScrollBox1MouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool& Handled) {
  Handled = true;
  ScrollBox1->SetVertScrollBarPosition(ScrollBox1->VertScrollBarPosition() - WheelDelta / 5);
}

void TvzPrevForm::PopupAt(const QPoint& GlobalPos) {
  const bool NoPrinter = FPrev && FPrev->NoPrinter();
  if (NoPrinter) {
    N2->setEnabled(false);
    N3->setEnabled(false);
  }
  PopupMenu1->popup(GlobalPos);
}

void TvzPrevForm::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
  MouseDownX = X;
  MouseDownY = Y;
  if (Button == mbRight) {
    QWidget* From = Sender == static_cast<TObject*>(ScrollBox1) ? ScrollBox1->viewport() : static_cast<QWidget*>(Image1);
    PopupAt(From->mapToGlobal(QPoint(X, Y)));
    return;
  }
  if (Button == mbLeft && Sender == static_cast<TObject*>(Image1) && FPrev && FPrev->ImageDrag() &&
      FPrev->ImageVisible()) {
    Image1->BeginDrag();
    ScrollBox1->SetHorzScrollBarVisible(true);
    ScrollBox1->SetVertScrollBarVisible(true);
    ScrollBox1->SetAutoScroll(true);
    ImageDragFlag = true;
  }
}

void TvzPrevForm::Image1DragOver(TObject*, TObject* Source, int X, int Y, bool& Accept) {
  if (!ImageDragFlag) return;
  Accept = dynamic_cast<TvzPageImage*>(Source) != nullptr;
  if (!Accept) return;
  const int Dx = X - MouseDownX, Dy = Y - MouseDownY;
  ScrollBox1->MoveControlBy(Image1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape2, Dx, Dy);
  ScrollBox1->repaint();
}

void TvzPrevForm::Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y) {
  if (!ImageDragFlag || Sender != Source) return;
  const int Dx = X - MouseDownX, Dy = Y - MouseDownY;
  ScrollBox1->MoveControlBy(Image1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape2, Dx, Dy);
  Image1->EndDrag();
  ImageDragFlag = false;
  ScrollBox1->UpdateRange();
}

// ---- Print ----------------------------------------------------------------------------------------------

void TvzPrevForm::PrintBtnClick(TObject*) {
  if (!FPrev) return;
  bool CanPrint = !FPrev->NoPrinter();
  if (FPrev->OnPrintButtonClick) {
    FPrev->OnPrintButtonClick(this, CanPrint);
    if (!CanPrint) return;
  }
  if (FPrev->NoPrinter()) {
    MessageBox(QStringLiteral("プリンタがインストールされていないので印刷できません．　　"), QStringLiteral("　印刷"),
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  TCustomvzPrev* Prev = FPrev;
  const int SavedPage = Prev->PageNumber();
  Prev->SetPrintFromPage(0);
  Prev->SetPrintToPage(0);
  PrintDialog1->SetOptions(poPageNums);
  PrintDialog1->SetFromPage(Prev->PageNumber());
  PrintDialog1->SetMinPage(1);
  PrintDialog1->SetMaxPage(Prev->PageCount());
  PrintDialog1->SetToPage(Prev->PageNumber());
  if (!PrintDialog1->Execute()) return;
  // From here on the settings, the page and the window come back on every path.
  struct TRestore {
    TvzPrevForm* F;
    TCustomvzPrev* P;
    int Page;
    ~TRestore() {
      try {
        P->RestoreSettingsSnapshot();
      } catch (...) {
      }
      try {
        P->SetPageNumber(Page);
        if (F->FPrev == P) F->DrawMetaImage();
        Screen()->SetCursor(crDefault);
        F->Repaint();
      } catch (...) {
      }
    }
  } Restore{this, Prev, SavedPage};
  EnableButton(PrintBtn, false);
  Repaint();
  if (TvzSetPrinter* S = Prev->vzSetPrinter()) S->GetPrinterInfo(false);
  switch (PrintDialog1->PrintRange()) {
    case prAllPages:
      Prev->SetPrintFromPage(PrintDialog1->MinPage());
      Prev->SetPrintToPage(PrintDialog1->MaxPage());
      break;
    case prPageNums:
      Prev->SetPrintFromPage(PrintDialog1->FromPage());
      Prev->SetPrintToPage(PrintDialog1->ToPage());
      break;
    default: break;
  }
  try {
    Prev->Print();
  } catch (...) {
    // A failed print is not reported here; the window comes back as it was.
  }
}

// ---- Printer setup ---------------------------------------------------------------------------------------

void TvzPrevForm::PrinterSetBtnClick(TObject* Sender) {
  if (!FPrev) return;
  if (FPrev->NoPrinter()) {
    MessageBox(QStringLiteral("プリンタがインストールされていないので設定できません．　　"),
               QStringLiteral("　プリンタと用紙の設定"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  TvzSetPrinter* S = FPrev->vzSetPrinter();
  if (!S) return;
  if (Sender && !S->ShowSetupDialog()) return;
  bool Locked = false;
  auto Refit = [&] {
    PageWholeBtnClick(nullptr);
    if (Locked) LockWindowUpdate(nullptr);
  };
  try {
    EnableButton(PrinterSetBtn, false);
    S->GetPrinterInfo(false);
    FPrev->TakeSettingsSnapshot();
    FPrev->CalcPaperGeometry();
    FPrev->SetViewWidth(FPrev->PaperWidth());
    FPrev->SetViewHeight(FPrev->PaperHeight());
    if (FPrev->OnPrinterSetupDialog) FPrev->OnPrinterSetupDialog(this);
    Locked = LockWindowUpdate(this);
    DrawMetaImage();
  } catch (...) {
    Refit();
    throw;
  }
  Refit();
}

// ---- Copies ------------------------------------------------------------------------------------------------

void TvzPrevForm::ActionPageCopyExecute(TObject*) {
  if (!FPrev || !FPrev->FMetaImage) return;
  Clipboard()->Clear();
  if (TMetafile* M = FPrev->GetMetaImage(FPrev->PageNumber())) Clipboard()->Assign(*M);
  ProcessMessages();
}

void TvzPrevForm::PlaceActiveWindowOnClipboard() {
  // Alt + Print Screen: the active window's image goes to the clipboard.
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_SNAPSHOT, 0x79, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_LMENU, 0x56, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SNAPSHOT, 0x79, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

void TvzPrevForm::ActionDispCopyExecute(TObject*) {
  PlaceActiveWindowOnClipboard();
  ProcessMessages();
}

TRect TvzPrevForm::HardCopyRect(int PageWidth, int ImageWidth, int ImageHeight) {
  const int M = PageWidth / 10;
  const int T = M / 2;
  const double R = ImageWidth > 0 ? double(ImageHeight) / double(ImageWidth) : 0.0;
  // Halves go to the even neighbour (the default rounding mode).
  const int H = int(std::nearbyint(double(PageWidth - 2 * M) * R));
  return Rect(M, T, PageWidth - M, T + H);
}

void TvzPrevForm::ActionHardCopyExecute(TObject*) {
  struct TRestore {
    TvzPrevForm* F;
    ~TRestore() {
      try {
        if (F->FPrev) F->FPrev->RestoreSettingsSnapshot();
      } catch (...) {
      }
      try {
        F->DrawMetaImage();
        ProcessMessages();
      } catch (...) {
      }
    }
  } Restore{this};
  PlaceActiveWindowOnClipboard();
  ProcessMessages();
  const TBitmap Image = Clipboard()->GetBitmap();
  if (!PrintDialog1->Execute()) return;
  if (FPrev && FPrev->vzSetPrinter()) FPrev->vzSetPrinter()->GetPrinterInfo(false);
  if (FPrev && FPrev->AcrobatOut()) return;
  TPrinter* P = Printer();
  const TRect R = HardCopyRect(P->PageWidth(), Image.Width(), Image.Height());
  P->BeginDoc();
  try {
    P->Canvas()->StretchDraw(R, &Image);
    ProcessMessages();
  } catch (...) {
    try {
      P->EndDoc();
    } catch (...) {
    }
    throw;
  }
  P->EndDoc();
}

// ---- Closing ------------------------------------------------------------------------------------------------

void TvzPrevForm::CloseBtnClick(TObject*) { Close(); }

void TvzPrevForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FPrev) return;
  if (FPrev->OnFormCloseQuery) FPrev->OnFormCloseQuery(this, CanClose);
  if (CanClose) {
    FPrev->SetViewWidth(0);
    FPrev->SetViewHeight(0);
  }
}

void TvzPrevForm::FormClose(TObject*, TCloseAction& Action) {
  if (!FPrev) return;
  if (FPrev->OnFormClose) FPrev->OnFormClose(this, Action);
  if (FormStyle() == fsMDIChild || !FPrev) return;
  Shape1->hide();
  Shape2->hide();
  Image1->SetPicture(nullptr);
  FPrev->FIsPrevFormShow = false;
  if (FPrev->FAutoCreateForm) {
    FPrev->SetForm(nullptr);
    FPrev->SetFormName(QString());
    Action = caFree;
  }
}

void TvzPrevForm::FormDestroy(TObject*) {
  if (!FPrev) return;
  // A window freed without closing no longer shows the component's pages.
  if (FPrev->Form() == this) FPrev->FIsPrevFormShow = false;
  if (FPrev->OnFormDestroy) FPrev->OnFormDestroy(this);
}

// ---- The link with the component -------------------------------------------------------------------------------

namespace {

TvzPrevForm* AsPrevForm(TForm* F) { return dynamic_cast<TvzPrevForm*>(F); }

const TvzPrevFormLink Link = {
    [](TCustomvzPrev* Owner) -> TForm* { return new TvzPrevForm(Owner); },
    [](const TComponent* C) { return dynamic_cast<const TvzPrevForm*>(C) != nullptr; },
    [](TForm* F, TCustomvzPrev* P) {
      if (auto* W = AsPrevForm(F)) W->SetvzPrev(P);
    },
    [](TForm* F) {
      if (auto* W = AsPrevForm(F)) W->Show();
    },
    [](TForm* F) -> int {
      auto* W = AsPrevForm(F);
      return W ? W->ShowModal() : mrNone;
    },
    [](TForm* F, TObject* Sender) {
      if (auto* W = AsPrevForm(F)) W->CloseBtnClick(Sender);
    },
    [](TForm* F, TObject* Sender) {
      if (auto* W = AsPrevForm(F)) W->PrintBtnClick(Sender);
    },
    [](TForm* F) {
      if (auto* W = AsPrevForm(F)) W->DrawMetaImage();
    },
    [](TForm* F, bool Visible) {
      auto* W = AsPrevForm(F);
      if (!W) return;
      W->Image1->setVisible(Visible);
      W->Shape1->setVisible(Visible);
      W->Shape2->setVisible(Visible && W->vzPrev() && W->vzPrev()->ImageShade());
      W->ScrollBox1->UpdateRange();
    },
};

}  // namespace

void RegisterPreviewWindow() { SetvzPrevFormLink(&Link); }

}  // namespace vz

// Referenced by the library's link options, so that this file (and with it
// the registration below) is part of every program that links the library.
extern "C" {
extern int vz_preview_window_link_anchor;
int vz_preview_window_link_anchor = 0;
}

namespace {
const bool PreviewWindowRegistered = (vz::RegisterPreviewWindow(), true);
}
