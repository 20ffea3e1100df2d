// The preview window: layout, binding to the component, first display, page
// drawing, fits and zoom steps, navigation, resizing, moving, wheel, context
// menu and dragging.
#include "preview_window/VZPREVFRM.h"

#include "Glyphs.h"
#include "core/Finally.h"
#include "printer_settings/vzSetPrinter.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

namespace vz {

namespace {

using namespace prevglyph;

// SetThemesActive writes it and ThemesActive reads it: 1 forces themes on, 0 forces them off.
int g_themes = -1;  // -1: decided by the style in use

}  // namespace

// The component's window parent is a widget: kept beside the window, so the
// component's own sources need no widgets.
QWidget* TCustomvzPrev::FormParent() const { return FFormParent; }
// Only the pointer is stored; HandleShowingChanged reads it at the next showing change and docks
// the window then.
void TCustomvzPrev::SetFormParent(QWidget* V) { FFormParent = V; }

// ---- The window ------------------------------------------------------------------------

TvzPrevForm::TvzPrevForm(TComponent* AOwner) : TForm(AOwner) {
  // The design name; a second window of the same owner gets a numbered one.
  QString N = QStringLiteral("vzPrevForm");
  // Without an owner the plain name stands. If the owner already holds "vzPrevForm" and
  // "vzPrevForm_1", the loop tries both and ends on "vzPrevForm_2".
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
  // The form comes first: its layout gives DisplayPanel the size from which the second call lays
  // out the scroll box.
  AlignControls(this);
  AlignControls(DisplayPanel);

  // The handlers reach into the controls, so they are connected only after CreateControls has made
  // them.
  OnCanResize = [this](TObject* S, int& W, int& H, bool& R) { FormCanResize(S, W, H, R); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnResize = [this](TObject* S) { FormResize(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  // Called directly and last, because it needs the finished buttons and image and may already bind
  // a component and apply its settings.
  FormCreate(this);
}

// OnDestroy reaches members of this class, so it must run while the window
// is still whole, also for a window that is not deleted through delete (a
// member or a stack object); it fires only once.
TvzPrevForm::~TvzPrevForm() { DoDestroy(); }

// The order is a contract: ArrangeButtons turns an index in this table into a TvzPrevBtnOption,
// and FButtons uses the same index. A null Click leaves the button without a handler.
const std::array<TvzPrevButtonDesign, 13>& TvzPrevForm::ButtonDesigns() {
  using F = TvzPrevForm;
  static const std::array<TvzPrevButtonDesign, 13> Designs = {{
      {"PrintBtn", 80, u"印刷 (&P)", u"印刷", gPrint, &F::PrintBtnClick, &F::PrintBtn},
      {"PrinterSetBtn", 80, u"プリンタ設定", u"プリンタと用紙の設定保存", gPrinterSet,
       &F::PrinterSetBtnClick, &F::PrinterSetBtn},
      {"FirstPageBtn", 52, u"先頭頁", u"先頭頁", gFirstPage, &F::FirstPageBtnClick,
       &F::FirstPageBtn},
      {"PriorPageBtn", 52, u"前頁", u"前頁", gPriorPage, &F::PriorPageBtnClick, &F::PriorPageBtn},
      {"NextPageBtn", 52, u"次頁", u"次頁", gNextPage, &F::NextPageBtnClick, &F::NextPageBtn},
      {"LastPageBtn", 52, u"最終頁", u"最終頁", gLastPage, &F::LastPageBtnClick, &F::LastPageBtn},
      {"ZoomDownBtn", 52, u"縮小", u"縮小", gZoomDown, &F::ZoomDownBtnClick, &F::ZoomDownBtn},
      {"ZoomUpBtn", 52, u"拡大", u"拡大", gZoomUp, &F::ZoomUpBtnClick, &F::ZoomUpBtn},
      {"PageWholeBtn", 52, u"全体", u"全体表示", gPageWhole, &F::PageWholeBtnClick,
       &F::PageWholeBtn},
      {"PageWidthBtn", 52, u"頁幅", u"横幅基準表示", gPageWidth, &F::PageWidthBtnClick,
       &F::PageWidthBtn},
      {"HelpBtn", 52, u"ヘルプ", u"ヘルプ", gHelp, nullptr, &F::HelpBtn},
      {"InfoBtn", 52, u"情報", u"バージョン情報", gInfo, nullptr, &F::InfoBtn},
      {"CloseBtn", 52, u"閉じる", u"閉じる", gClose, &F::CloseBtnClick, &F::CloseBtn},
  }};
  return Designs;
}

// Builds one button from its design. The click passes the button itself as Sender, which
// PrinterSetBtnClick relies on: a non-null Sender makes it show the setup dialog.
TvzSpeedButton* TvzPrevForm::MakeButton(const TvzPrevButtonDesign& D) {
  auto* B = new TvzSpeedButton(CoolBar1);
  B->setObjectName(QString::fromLatin1(D.Name));
  B->setText(QString::fromUtf16(D.Caption));
  B->setToolTip(QString::fromUtf16(D.Hint));
  B->setIcon(Glyph(TGlyph(D.Glyph)));
  // The left edge of 5 is provisional; CreateControls moves each button to its own place.
  B->setGeometry(5, 2, D.Width, 50);
  // An error of a command (a drawing procedure that fails on the next page)
  // is shown by the application object; the window carries on.
  if (const auto Click = D.Click)
    connect(B, &QToolButton::clicked, this,
            [this, B, Click] { Application()->RunHandler(B, [&] { (this->*Click)(B); }); });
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
  // Takes the space that the top-aligned tool bar and the bottom-aligned status bar leave.
  DisplayPanel->SetAlign(alClient);

  ScrollBox1 = new TvzScrollBox(DisplayPanel, this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  SetControlAlign(ScrollBox1, alClient);

  QWidget* C = ScrollBox1->Content();
  // Sibling widgets stack in the order they are created, so the shade lies under the image and the
  // frame above it. Creating them in another order would change what covers what.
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

  // The design places the buttons side by side.
  const auto& Designs = ButtonDesigns();
  // Each button starts one pixel after the previous one ends: 5 for PrintBtn, then 5 + 80 + 1 =
  // 86, then 86 + 80 + 1 = 167.
  int X = 5;
  for (size_t I = 0; I < Designs.size(); ++I) {
    TvzSpeedButton* B = MakeButton(Designs[I]);
    // The same button is reachable through its named field and by index in FButtons; both must be
    // filled before CreateKeys and FormCreate use them.
    this->*Designs[I].Field = B;
    FButtons[I] = B;
    B->SetLeft(X);
    X += Designs[I].Width + 1;
  }

  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName(QStringLiteral("PrintDialog1"));
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName(QStringLiteral("PrinterSetupDialog1"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // Menu commands run through the application object, which shows their errors.
  const auto Command = [this](QAction* Action, void (TvzPrevForm::*Execute)(TObject*)) {
    // Menu commands get nullptr as Sender, unlike the tool buttons, which pass themselves.
    connect(Action, &QAction::triggered, this, [this, Execute] {
      Application()->RunHandler(this, [&] { (this->*Execute)(nullptr); });
    });
  };
  N1 = PopupMenu1->addAction(Glyph(gCopyPage), QStringLiteral("現在の頁をコピー"));
  N1->setObjectName(QStringLiteral("N1"));
  Command(N1, &TvzPrevForm::ActionPageCopyExecute);
  N2 = PopupMenu1->addAction(Glyph(gCopyScreen), QStringLiteral("画面をコピー"));
  N2->setObjectName(QStringLiteral("N2"));
  Command(N2, &TvzPrevForm::ActionDispCopyExecute);
  N3 = PopupMenu1->addAction(Glyph(gHardCopy), QStringLiteral("画面ハードコピー"));
  N3->setObjectName(QStringLiteral("N3"));
  Command(N3, &TvzPrevForm::ActionHardCopyExecute);
  N5 = PopupMenu1->addAction(QStringLiteral("PDF保存..."));
  N5->setObjectName(QStringLiteral("N5"));
  Command(N5, &TvzPrevForm::ActionPdfSaveExecute);
  // No command is connected: choosing it just closes the menu.
  N4 = PopupMenu1->addAction(QStringLiteral("キャンセル"));
  N4->setObjectName(QStringLiteral("N4"));
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName(QStringLiteral("SaveDialog1"));
  CreateKeys();

  ScrollBox1->setFocus();
  AlignControls(this);
}

// Gives the buttons their keys. Each key is an action of the window that presses the button
// through click(), so key and mouse run the same handler with the same error handling. The buttons
// must exist already, as their pointers are copied into the table.
void TvzPrevForm::CreateKeys() {
  struct TKey {
    TvzSpeedButton* Button;
    QList<QKeySequence> Keys;
  };
  const TKey Keys[] = {
      {PriorPageBtn, {QKeySequence(Qt::Key_PageUp)}},
      {NextPageBtn, {QKeySequence(Qt::Key_PageDown)}},
      {FirstPageBtn, {QKeySequence(Qt::Key_Home)}},
      {LastPageBtn, {QKeySequence(Qt::Key_End)}},
      {ZoomUpBtn, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
      {ZoomDownBtn, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
      {PrintBtn, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
      {CloseBtn, {QKeySequence(Qt::Key_Escape)}},
  };
  for (const TKey& K : Keys) {
    auto* A = new QAction(this);
    A->setObjectName(K.Button->objectName() + QStringLiteral("Key"));
    A->setShortcuts(K.Keys);
    // The shortcut works while the top-level window that contains this form is active. For a
    // docked form that is the host's window, which is why Escape needs the test below.
    A->setShortcutContext(Qt::WindowShortcut);
    addAction(A);
    // Copied because the lambda outlives the local table that K refers to.
    TvzSpeedButton* B = K.Button;
    connect(A, &QAction::triggered, this, [this, B] {
      // Escape closes only a window of its own, not one docked into a panel.
      if (B == CloseBtn && !isWindow()) return;
      if (B->Visible() && B->Enabled()) B->click();
    });
    // Only the first key is named, so the tip of ZoomUpBtn shows the plus key and not the equals
    // key that works as well.
    B->setToolTip(B->toolTip() + QStringLiteral(" (") +
                  K.Keys.front().toString(QKeySequence::NativeText) + QLatin1Char(')'));
  }
}

// ---- Themes ------------------------------------------------------------------------------

bool TvzPrevForm::ThemesActive() {
  // A fixed mode wins; otherwise the application's current style is asked on each call, so a
  // change of style is noticed.
  if (g_themes >= 0) return g_themes != 0;
  QStyle* S = QApplication::style();
  return !(S && S->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0);
}

// Any negative mode becomes -1 and any positive one becomes 1, so g_themes holds only -1, 0 or 1.
void TvzPrevForm::SetThemesActive(int Mode) { g_themes = Mode < 0 ? -1 : (Mode ? 1 : 0); }

// ---- Creation and binding ------------------------------------------------------------------

void TvzPrevForm::FormCreate(TObject*) {
  // Until DrawMetaImage has a page to judge by, closing is the only command offered.
  for (TvzSpeedButton* B : FButtons) B->setEnabled(B == CloseBtn);
  // While the image is hidden, DrawMetaImage and PlaceFrameAndShade return at once; StartPreview
  // or ShowPageImage makes it visible.
  Image1->hide();
  FPrev = nullptr;
  fgView = false;
  // A component placed on a window derived from this one binds itself.
  for (int I = 0; I < ComponentCount(); ++I) {
    // The first preview component among those the window owns is bound, and the search stops
    // there.
    auto* P = dynamic_cast<TCustomvzPrev*>(Components(I));
    if (!P) continue;
    FPrev = P;
    // Asks to be told when the component is destroyed, so that Notification can clear FPrev before
    // it dangles.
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
  // The old component must stop notifying this window before the pointer is replaced. Binding the
  // same component again skips this step.
  if (FPrev && FPrev != Value) FPrev->RemoveFreeNotification(this);
  FPrev = Value;
  Value->FreeNotification(this);
  Value->SetForm(this);
  // A window already on screen keeps its place, size, border and button arrangement when it is
  // bound to another component.
  if (!Visible()) ApplyFormSettings();
}

void TvzPrevForm::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // Clearing FPrev here is what the many null tests in this class depend on: event handlers and
  // ProcessMessages can run code that destroys the component in the middle of a method.
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FPrev))
    FPrev = nullptr;
}

void TvzPrevForm::ApplyFormSettings() {
  if (!FPrev) return;
  const TRect Work = Screen()->WorkAreaRect();
  // The default title is written back into the component, so StartPreview's caption and the file
  // name offered by ActionPdfSaveExecute use it too.
  if (FPrev->Title().isEmpty()) FPrev->SetTitle(QStringLiteral("印刷プレビュー"));
  SetCaption(FPrev->Title());
  SetBorderIcons(FPrev->FormBorderIcons());
  StatusBar->setVisible(FPrev->FormStatusBar());
  CoolBar1->setVisible(FPrev->FormIconBar());
  if (QIcon* I = FPrev->FormIcon()) setWindowIcon(*I);
  SetBorderStyle(FPrev->FormBorderStyle());
  // While the guard is up, moveEvent accepts the new position. Without it, a component that
  // forbids moving could have the window's own placement undone.
  ++FMoveGuard;
  SetWidth(FPrev->FormWidth());
  SetHeight(FPrev->FormHeight());
  SetLeft(FPrev->FormLeft());
  SetTop(FPrev->FormTop());
  --FMoveGuard;
  // The component's colour is taken only while the box still has its initial clBtnFace; a colour
  // set earlier is kept.
  if (ScrollBox1->Color() == clBtnFace) ScrollBox1->SetColor(FPrev->FormColor());
  // The work-area and full-screen states replace the bounds set above. For example, a work area
  // from (0, 0) to (1920, 1040) gives a window of 1920 x 1040.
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
  // Recorded after all the placing above, since this is where moveEvent returns a window that may
  // not be moved.
  FAllowedPos = pos();
  ArrangeButtons();
}

void TvzPrevForm::ArrangeButtons() {
  if (!FPrev) return;
  const TvzPrevBtnOptions Options = FPrev->BtnOptions();
  for (size_t I = 0; I < FButtons.size(); ++I)
    FButtons[I]->setVisible(Options & BtnBit(TvzPrevBtnOption(I)));
  // With dtCont the printer setup button is hidden whatever the button options say.
  if (FPrev->DrawType() == dtCont) PrinterSetBtn->setVisible(false);
  const bool Themes = ThemesActive();
  // PrintBtn's left edge starts the row even when that button is hidden. Hidden buttons are
  // skipped without advancing X, so the shown ones close up.
  int X = PrintBtn->Left();
  for (size_t I = 0; I < FButtons.size(); ++I) {
    TvzSpeedButton* B = FButtons[I];
    // isHidden tells whether the button itself was hidden; isVisible would also be false for every
    // button while the window is not yet on screen.
    if (B->isHidden()) continue;
    // The widening starts from the design width each time, so that arranging
    // again does not widen the buttons further.
    B->SetWidth(ButtonDesigns()[I].Width);
    B->SetLeft(X);
    X = B->Left() + B->Width() + 1;
    // The widening comes after X is computed, so neighbours overlap by two pixels: a button at 5
    // with width 83 reaches 88, while the next starts at 86. EnableButton decides which one lies
    // on top.
    if (Themes) B->SetWidth(B->Width() + 3);
  }
}

void TvzPrevForm::EnableButton(TvzSpeedButton* Button, bool Enabled) {
  // Themed buttons overlap, so an enabled button is brought above its neighbours and a disabled
  // one put below them, keeping the edges of usable buttons uncovered.
  if (ThemesActive()) {
    if (Enabled) Button->raise();
    else Button->lower();
  }
  Button->setEnabled(Enabled);
}

// ---- Showing ----------------------------------------------------------------------------

void TvzPrevForm::Show() {
  // HandleShowingChanged does not start the preview for an MDI child, so it is started here.
  if (FormStyle() == fsMDIChild) StartPreview();
  else TForm::Show();
}

TModalResult TvzPrevForm::ShowModal() {
  // An MDI child is not run modally; the caller just gets the current ModalResult.
  if (FormStyle() != fsMDIChild) TForm::ShowModal();
  return ModalResult();
}

void TvzPrevForm::FormConstrainedResize(TObject*, int&, int&, int&, int&) {}

void TvzPrevForm::ShowingChanged() { HandleShowingChanged(); }

void TvzPrevForm::HandleShowingChanged() {
  // A drag cannot continue across a change of showing; a flag left set would let later drag events
  // move the page.
  ImageDragFlag = false;
  Image1->EndDrag();
  if (!FPrev) {
    TForm::ShowingChanged();
    fgView = true;
    return;
  }
  const bool MDIChild = FormStyle() == fsMDIChild;
  // Docks only when being shown, and only if the window is not already inside that parent, so that
  // later showings do not dock it again.
  if (QWidget* P = FPrev->FormParent(); P && !MDIChild && Showing() && parentWidget() != P) {
    SetParent(P);
    SetAlign(alClient);
  }
  TForm::ShowingChanged();
  // FPrev is tested again because the base call above may have run handlers. The preview starts
  // after docking, so the fit measures the docked size.
  if (FPrev && isVisible() && !MDIChild) StartPreview();
}

void TvzPrevForm::StartPreview() {
  if (!FPrev) return;
  // From here on FormResize refits the page and moveEvent enforces the ban on moving; before the
  // first display both leave the window alone.
  fgView = true;
  SetCaption(FPrev->Title());
  AlignControls(this);
  AlignControls(DisplayPanel);
  // Without a picture for the current page only the caption and the layout are brought up to date,
  // and the image stays as it was.
  if (FPrev->GetMetaImage(FPrev->PageNumber())) {
    fgStart = true;
    ScrollBox1->SetAutoScroll(true);
    ScrollBox1->SetScrollMargins(10, 10);
    // Must precede the fit and the drawing, because the frame, the shade and DrawMetaImage do
    // nothing for a hidden image.
    Image1->setVisible(FPrev->ImageVisible());
    // Any zoom type other than ztPageWidth, ztOther included, starts as a whole-page fit, which
    // also changes the component's zoom type to ztWholePage.
    if (FPrev->ZoomType() == ztPageWidth) PageWidthBtnClick(nullptr);
    else PageWholeBtnClick(nullptr);
    DrawMetaImage();
    Application()->ProcessMessages();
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
  Application()->ProcessMessages();
  // The messages just processed may have destroyed the component, hence the new test here and
  // again after OnAfterView.
  if (!FPrev) return;
  Image1->SetPicture(FPrev->GetMetaImage(FPrev->PageNumber()));
  Shape1->show();
  Shape2->setVisible(FPrev->ImageShade());
  PlaceFrameAndShade();
  if (FPrev->OnAfterView) FPrev->OnAfterView(this, FPrev->PageNumber());
  Application()->ProcessMessages();
  if (!FPrev) return;
  const int Page = FPrev->PageNumber(), Count = FPrev->PageCount();
  // Sets every button except the help, information and close buttons from the page number, which
  // also ends the temporary disabling done by the click handlers. On page 1 of 3 the first and
  // prior buttons are off and the next and last ones on; on page 1 of 1 all four are off.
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
  // Without a printer or a printer settings component, the paper name stored in the preview
  // component is shown instead.
  const QString Paper = FPrev->NoPrinter() || !FPrev->vzSetPrinter()
                            ? FPrev->StoredPaperName()
                            : FPrev->vzSetPrinter()->PaperName();
  // The paper name is inserted last, so a percent sign with a digit in it is not taken for a place
  // marker. Page 2 of 5 on A4 reads " Page  2/5  A4".
  StatusBar->SetPanelText(0, QStringLiteral(" Page  %1/%2  %3").arg(Page).arg(Count).arg(Paper));
  // An empty text leaves the panel alone, so a print job state written there by PrintJobState
  // survives a redraw.
  if (!FPrev->StatusBarText().isEmpty()) StatusBar->SetPanelText(1, FPrev->StatusBarText());
}

void TvzPrevForm::ShowPageImage(bool Visible) {
  Image1->setVisible(Visible);
  Shape1->setVisible(Visible);
  Shape2->setVisible(Visible && FPrev && FPrev->ImageShade());
  ScrollBox1->UpdateRange();
}

void TvzPrevForm::PlaceFrameAndShade() {
  if (Image1->isHidden()) return;
  // Read from the image itself and not from ImgLeft and ImgTop, which do not follow dragging or
  // scrolling.
  const QRect R = ScrollBox1->ControlBounds(Image1);
  const int L = R.left(), T = R.top(), W = R.width(), H = R.height();
  // For an image at (15, 15) of 400 x 566 the shade is at (17, 17) with 402 x 568, so it shows 4
  // pixels beyond the right and bottom edges. The frame below starts at (14, 14) with 401 x 567
  // and ends on the image's last pixel column and row.
  ScrollBox1->PlaceControl(Shape2, L + 2, T + 2, W + 2, H + 2);
  Shape1->SetPenColor(clBlack);
  ScrollBox1->PlaceControl(Shape1, L - 1, T - 1, W + 1, H + 1);
  if (FPrev && FPrev->OnResize) FPrev->OnResize(this, FPrev->PageNumber());
}

void TvzPrevForm::SetImageBounds(int L, int T, int W, int H) {
  ScrollBox1->PlaceControl(Image1, L, T, W, H);
}

// ---- Fits and zoom -----------------------------------------------------------------------------

void TvzPrevForm::BeginZoom(TvzPrevZoomType Type, bool ScrollBars) {
  // FPrev must be set; the callers test it. The type stored here decides what FormResize does:
  // both fits are repeated at the new size, while ztOther keeps the page's size.
  FPrev->SetZoomType(Type);
  ScrollBox1->SetHorzScrollBarVisible(ScrollBars);
  ScrollBox1->SetVertScrollBarVisible(ScrollBars);
}

void TvzPrevForm::PlaceImage() {
  // The image goes first, since the frame and the shade take their places from its bounds.
  SetImageBounds(ImgLeft, ImgTop, ImgWidth, ImgHeight);
  PlaceFrameAndShade();
  Application()->ProcessMessages();
}

void TvzPrevForm::EnableZoomSteps() {
  // Tested again because PlaceImage processes messages, during which the component may go away.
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
  // R is height over width; the side that limits the fit gets a margin of 15 pixels at each end
  // and the other is centred. In a box of 800 x 600, R = 1.414 exceeds 0.75: height 570, width
  // 403, left 198. With R = 0.707 the width limits: 770 wide, 544 high, top 28.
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
  // Controls are placed relative to the visible corner, so the box is scrolled back first;
  // otherwise the margins of 15 would count from a scrolled position.
  ScrollBox1->SetHorzScrollBarPosition(0);
  ScrollBox1->SetVertScrollBarPosition(0);
  const double R = FPrev->ViewPaperRatio();
  // Twice: a vertical scroll bar that appears for the tall image narrows
  // the client area the first pass measured.
  for (int Pass = 0; Pass < 2; ++Pass) {
    ImgTop = 15;
    ImgLeft = 15;
    // With a client width of 800 and R = 1.414 the first pass gives 770 x 1088. If a scroll bar of
    // 17 pixels then appears, the second pass measures 783 and gives 753 x 1064.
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
  // The limit is tested before the step, so a width of 101 still shrinks to 90; the next click
  // then only disables the button.
  if (Image1->width() > 100) {
    ImgWidth = int(ImgWidth * 90 / 100.0);
    // The height is derived from the paper ratio and not scaled itself, so rounding over many
    // steps does not distort the page.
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
  // Tested before the step too: on a screen 1920 wide, a page 3839 wide can still grow to 4265.
  // Both the width and the height must be below their limits.
  if (Image1->width() < 2 * Screen()->Width() && Image1->height() < 3 * Screen()->Height()) {
    // Takes over the place to which the page was dragged or scrolled, so it grows to the right and
    // downwards from its current corner.
    const QRect Now = ScrollBox1->ControlBounds(Image1);
    ImgLeft = Now.left();
    ImgTop = Now.top();
    // Truncation makes the steps inexact inverses: 770 grows to 855, and zooming down again gives
    // 769.
    ImgWidth = int(ImgWidth * 100 / 90.0);
    ImgHeight = int(FPrev->ViewPaperRatio() * ImgWidth);
    PlaceImage();
  } else {
    EnableButton(ZoomUpBtn, false);
  }
  EnableButton(ZoomDownBtn, true);
}

// ---- Navigation ---------------------------------------------------------------------------------

void TvzPrevForm::GoToPage(int Page) {
  // A page that cannot be shown (its drawing fails) leaves the window on the
  // page it showed; the error goes on to the caller.
  const int Shown = FPrev->PageNumber();
  // Stays false only when setting or drawing the page throws; then Back returns to the page shown
  // before as the exception passes through.
  bool Done = false;
  TFinally Back([&] {
    if (Done || !FPrev) return;
    FPrev->SetPageNumber(Shown);
    DrawMetaImage();
  });
  FPrev->SetPageNumber(Page);
  DrawMetaImage();
  Done = true;
}

void TvzPrevForm::FirstPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == 1) return;
  // Disabled before the move, because DrawMetaImage processes messages and a second click could
  // otherwise start another move inside this one. DrawMetaImage then sets the states that suit the
  // new page.
  EnableButton(FirstPageBtn, false);
  EnableButton(PriorPageBtn, false);
  GoToPage(1);
}

void TvzPrevForm::PriorPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == 1) return;
  EnableButton(PriorPageBtn, false);
  GoToPage(FPrev->PageNumber() - 1);
}

void TvzPrevForm::NextPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  EnableButton(NextPageBtn, false);
  GoToPage(FPrev->PageNumber() + 1);
}

void TvzPrevForm::LastPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  EnableButton(LastPageBtn, false);
  EnableButton(NextPageBtn, false);
  GoToPage(FPrev->PageCount());
}

// ---- Resizing and moving ---------------------------------------------------------------------------

void TvzPrevForm::FormCanResize(TObject*, int& NewWidth, int& NewHeight, bool& Resize) {
  // The minimum of 350 holds even without a component: a request for 300 x 500 becomes 350 x 500.
  if (NewWidth < 350) NewWidth = 350;
  if (NewHeight < 350) NewHeight = 350;
  if (!FPrev) return;
  Resize = FPrev->FormCanResize();
  if (!Resize) StatusBar->SetSizeGrip(false);
}

void TvzPrevForm::FormResize(TObject*) {
  // Size changes made before the first display do not refit the page; StartPreview does the first
  // fit itself.
  if (!FPrev || !fgView) return;
  AlignControls(this);
  AlignControls(DisplayPanel);
  if (FPrev->ZoomType() == ztWholePage) PageWholeBtnClick(nullptr);
  else if (FPrev->ZoomType() == ztPageWidth) PageWidthBtnClick(nullptr);
}

bool TvzPrevForm::HandleSysCommand(unsigned CmdType) {
  constexpr unsigned SC_MOVE = 0xF010;
  // The window system uses the low four bits of a system command internally, so they are masked
  // off: 0xF012 counts as SC_MOVE as well.
  if (FPrev && !FPrev->FormCanMove() && (CmdType & 0xFFF0) == SC_MOVE) return false;
  return true;
}

void TvzPrevForm::moveEvent(QMoveEvent* Event) {
  TForm::moveEvent(Event);
  // A docked window, a placement of the window's own and any move before the first display are
  // accepted as the new allowed position.
  if (!isWindow() || FMoveGuard > 0 || !fgView) {
    FAllowedPos = pos();
    return;
  }
  // A move by the user or the window system is a system move command.
  if (!HandleSysCommand(0xF010)) {
    // Moving back raises another move event. The guard makes that nested event simply record the
    // position, so it does not start a further correction.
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

void TvzPrevForm::ScrollBox1MouseWheel(TObject*, TShiftState, int WheelDelta, TPoint,
                                       bool& Handled) {
  Handled = true;
  // A wheel notch of 120 scrolls 24 pixels: turned away from the user it takes position 100 to 76,
  // towards the user to 124.
  ScrollBox1->SetVertScrollBarPosition(ScrollBox1->VertScrollBarPosition() - WheelDelta / 5);
}

void TvzPrevForm::PopupAt(const QPoint& GlobalPos) {
  const bool NoPrinter = FPrev && FPrev->NoPrinter();
  if (NoPrinter) {
    N2->setEnabled(false);
    N3->setEnabled(false);
  }
  // popup returns at once, without waiting for a choice as exec would.
  PopupMenu1->popup(GlobalPos);
}

void TvzPrevForm::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
  // Kept in the coordinates of the control pressed; the drag handlers measure the distance moved
  // from this point.
  MouseDownX = X;
  MouseDownY = Y;
  if (Button == mbRight) {
    // A press on the scroll box counts from its viewport, so it is converted to screen coordinates
    // from there and not from the box's outer edge.
    QWidget* From = Sender == static_cast<TObject*>(ScrollBox1) ? ScrollBox1->viewport()
                                                                : static_cast<QWidget*>(Image1);
    PopupAt(From->mapToGlobal(QPoint(X, Y)));
    return;
  }
  if (Button == mbLeft && Sender == static_cast<TObject*>(Image1) && FPrev && FPrev->ImageDrag() &&
      FPrev->ImageVisible()) {
    Image1->BeginDrag();
    // A whole-page fit hides the scroll bars, but a dragged page may reach beyond the client area,
    // so they are allowed again.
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
  // X and Y count from the image, which moves along with the mouse. Pressed at 50 and now at 58,
  // the page moves by 8, after which the same mouse position reads 50 again; MouseDownX therefore
  // stays unchanged during the drag.
  const int Dx = X - MouseDownX, Dy = Y - MouseDownY;
  ScrollBox1->MoveControlBy(Image1, Dx, Dy);
  // The frame and the shade move by the same distance, which keeps their offsets from the image
  // without calling PlaceFrameAndShade and its OnResize event.
  ScrollBox1->MoveControlBy(Shape1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape2, Dx, Dy);
  ScrollBox1->repaint();
}

void TvzPrevForm::Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y) {
  // Only a drop of the image on itself finishes the drag here.
  if (!ImageDragFlag || Sender != Source) return;
  const int Dx = X - MouseDownX, Dy = Y - MouseDownY;
  ScrollBox1->MoveControlBy(Image1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape1, Dx, Dy);
  ScrollBox1->MoveControlBy(Shape2, Dx, Dy);
  Image1->EndDrag();
  ImageDragFlag = false;
  // Done after all three controls have reached their final places, so the scroll ranges fit where
  // the page was dropped.
  ScrollBox1->UpdateRange();
}

// ---- The factory the component creates its window with ---------------------------------------

TForm* CreatevzPrevForm(TCustomvzPrev* Owner) { return new TvzPrevForm(Owner); }

}  // namespace vz
