#pragma once
// TvzPrevForm: the preview window of a preview component. It shows the
// component's current page as a scaled vector picture inside a scroll box,
// with a tool bar (print, printer setup, page navigation, zoom and fit,
// close), a status bar with the page number and paper name, a context menu
// with copy commands, mouse dragging and wheel scrolling of the page.
//
// Every control carries its object name (QObject::objectName), so that it can
// be found with findChild: "StatusBar", "DisplayPanel", "ScrollBox1",
// "Shape1", "Shape2", "Image1", "CoolBar1", the thirteen buttons "PrintBtn" ...
// "CloseBtn", "PopupMenu1" with the actions "N1" ... "N3", "N5" (PDF保存...)
// and "N4" (キャンセル, last).
//
// Keys: Page Up / Page Down / Home / End for the page buttons, Ctrl + plus
// and Ctrl + minus for the zoom steps, Ctrl + P for the print button, Escape
// to close a window that is not docked. A key does what its button does and
// nothing while the button is hidden or disabled; each button's tool tip
// names its key.
//
// Pixels are the window system's device-independent pixels throughout.

#include "preview/PrevForm.h"
#include "preview/vzPrev.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace vz {

class TvzPrevForm;

// A tool button with its glyph above its caption (the form's speed buttons).
class TvzSpeedButton : public QToolButton, public TObject {
  Q_OBJECT
public:
  explicit TvzSpeedButton(QWidget* Parent);
  QString ClassName() const override { return QStringLiteral("TSpeedButton"); }
  int Left() const { return x(); }
  int Width() const { return width(); }
  void SetLeft(int V) { move(V, y()); }
  void SetWidth(int V) { resize(V, height()); }
  bool Visible() const { return !isHidden(); }
  bool Enabled() const { return isEnabled(); }
};

// A filled and/or outlined rectangle (frame and shade of the page).
class TvzShape : public QWidget, public TObject {
  Q_OBJECT
public:
  explicit TvzShape(QWidget* Parent);
  QString ClassName() const override { return QStringLiteral("TShape"); }
  TColor BrushColor() const { return FBrushColor; }
  void SetBrushColor(TColor V);
  bool BrushClear() const { return FBrushClear; }
  void SetBrushClear(bool V);
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor V);
  bool PenClear() const { return FPenClear; }
  void SetPenClear(bool V);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TColor FBrushColor = clWhite;
  bool FBrushClear = false;
  TColor FPenColor = clBlack;
  bool FPenClear = false;
};

// The page image: holds the page picture and paints it stretched to its
// bounds at paint time (vectors; no bitmap of the page is kept).
class TvzPageImage : public QWidget, public TObject {
  Q_OBJECT
public:
  TvzPageImage(QWidget* Parent, TvzPrevForm* Form);
  QString ClassName() const override { return QStringLiteral("TImage"); }
  // A copy of Picture (the recording is shared, not duplicated); nullptr clears.
  void SetPicture(const TMetafile* Picture);
  const TMetafile& Picture() const { return FPicture; }
  bool Dragging() const { return FDragging; }
  void EndDrag() { FDragging = false; }
  void BeginDrag() { FDragging = true; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  TvzPrevForm* FForm;
  TMetafile FPicture;
  bool FDragging = false;
};

// The scroll box around the page. Its controls (page image, frame, shade)
// are placed in client coordinates, as the framework's scroll box does: a
// control's left and top count from the visible corner of the client area,
// so they change as the box scrolls. With automatic scrolling the scroll
// ranges reach the far edges of the controls plus a margin.
class TvzScrollBox : public QScrollArea, public TObject {
  Q_OBJECT
public:
  TvzScrollBox(QWidget* Parent, TvzPrevForm* Form);
  QString ClassName() const override { return QStringLiteral("TScrollBox"); }
  // The widget that holds the controls (scrolled as a whole).
  QWidget* Content() const { return widget(); }

  void PlaceControl(QWidget* Control, int Left, int Top, int Width, int Height);
  // The control's bounds in client coordinates.
  QRect ControlBounds(const QWidget* Control) const;
  void MoveControlBy(QWidget* Control, int Dx, int Dy);

  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool V);
  void SetScrollMargins(int Horz, int Vert);
  bool HorzScrollBarVisible() const { return FHorzVisible; }
  bool VertScrollBarVisible() const { return FVertVisible; }
  void SetHorzScrollBarVisible(bool V);
  void SetVertScrollBarVisible(bool V);
  int HorzScrollBarPosition() const;
  int VertScrollBarPosition() const;
  void SetHorzScrollBarPosition(int V);
  void SetVertScrollBarPosition(int V);
  int ClientWidth() const;  // the viewport: without the scroll bars shown now
  int ClientHeight() const;
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  // Recomputes the scroll ranges from the controls.
  void UpdateRange();

protected:
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TvzPrevForm* FForm;
  bool FAutoScroll = false;
  bool FHorzVisible = true, FVertVisible = true;
  int FHorzMargin = 0, FVertMargin = 0;
  TColor FColor = clBtnFace;
  bool FUpdating = false;
};

// A status bar with panels of fixed widths.
class TvzStatusBar : public QWidget, public TObject {
  Q_OBJECT
public:
  explicit TvzStatusBar(QWidget* Parent);
  QString ClassName() const override { return QStringLiteral("TStatusBar"); }
  int PanelCount() const { return int(FPanels.size()); }
  QString PanelText(int Index) const;
  void SetPanelText(int Index, const QString& Text);
  int PanelWidth(int Index) const;
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool V);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlacePanels();
  std::array<QLabel*, 2> FPanels{};
  QWidget* FGrip = nullptr;
  bool FSizeGrip = true;
};

// The design of one tool button: its component name, design width (pixels),
// caption, hint, glyph (Glyphs.h), click handler (none for the help and
// information buttons) and the field of the window that holds it.
struct TvzPrevButtonDesign {
  const char* Name;
  int Width;
  const char16_t* Caption;
  const char16_t* Hint;
  int Glyph;
  void (TvzPrevForm::*Click)(TObject* Sender);
  TvzSpeedButton* TvzPrevForm::*Field;
};

// A print job that a command sent: its scheduler id (0 when nothing was
// sent) and the printer it went to.
struct TSentPrintJob {
  int Id = 0;
  QString Printer;
};

class TvzPrevForm : public TForm, public IvzPrevForm {
  Q_OBJECT
public:
  explicit TvzPrevForm(TComponent* AOwner);
  ~TvzPrevForm() override;
  QString ClassName() const override { return QStringLiteral("TvzPrevForm"); }

  // ---- Binding ----
  TCustomvzPrev* vzPrev() const { return FPrev; }
  // nullptr is ignored. Binds the window to Value, sets Value's Form to this
  // window and applies the component's window settings while not visible.
  void SetvzPrev(TCustomvzPrev* Value) override;

  // Shows the component's current page (picture, frame and shade, buttons,
  // status bar).
  void DrawMetaImage() override;
  // Shows (the shade too when the component's ImageShade) or hides the page
  // image, its frame and its shade.
  void ShowPageImage(bool Visible) override;
  // For an MDI child the first display directly, otherwise the form's Show.
  void Show() override;
  TModalResult ShowModal() override;
  void FormConstrainedResize(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth,
                             int& MaxHeight);

  // ---- Window events ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCanResize(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);

  // ---- Commands ----
  void PrintBtnClick(TObject* Sender) override;
  void PrinterSetBtnClick(TObject* Sender);  // nullptr: no dialog, re-apply the settings
  void FirstPageBtnClick(TObject* Sender);
  void PriorPageBtnClick(TObject* Sender);
  void NextPageBtnClick(TObject* Sender);
  void LastPageBtnClick(TObject* Sender);
  void ZoomDownBtnClick(TObject* Sender);
  void ZoomUpBtnClick(TObject* Sender);
  void PageWholeBtnClick(TObject* Sender);
  void PageWidthBtnClick(TObject* Sender);
  void CloseBtnClick(TObject* Sender) override;
  void ActionPageCopyExecute(TObject* Sender);
  void ActionDispCopyExecute(TObject* Sender);
  void ActionHardCopyExecute(TObject* Sender);
  // Asks for a file (named after the component's Title) and exports every
  // page to it as PDF; a failure is shown in a message box.
  void ActionPdfSaveExecute(TObject* Sender);

  // ---- Mouse ----
  void ScrollBox1MouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos,
                            bool& Handled);
  // X, Y in the coordinates of the control pressed (the page image or the
  // scroll box); MousePos the press on the screen.
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1DragOver(TObject* Sender, TObject* Source, int X, int Y, bool& Accept);
  void Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y);

  // The window system's system command (SC_MOVE = 0xF010, ...): false when the
  // command is answered here and not passed on.
  bool HandleSysCommand(unsigned CmdType);

  // Whether visual themes are active (button widening and z-order). By
  // default they are, unless the style in use is the classic "windows" one;
  // a program (or a test) may fix it: 1 on, 0 off, -1 the default.
  static bool ThemesActive();
  static void SetThemesActive(int Mode);

  // The printer rectangle of a screen hard copy: a page PageWidth pixels wide,
  // an image of ImageWidth x ImageHeight pixels.
  static TRect HardCopyRect(int PageWidth, int ImageWidth, int ImageHeight);

  // ---- Controls ----
  TvzStatusBar* StatusBar = nullptr;
  TPanel* DisplayPanel = nullptr;
  TvzScrollBox* ScrollBox1 = nullptr;
  TvzShape* Shape2 = nullptr;  // shade
  TvzPageImage* Image1 = nullptr;
  TvzShape* Shape1 = nullptr;  // frame
  QWidget* CoolBar1 = nullptr;
  TvzSpeedButton* PrintBtn = nullptr;
  TvzSpeedButton* PrinterSetBtn = nullptr;
  TvzSpeedButton* FirstPageBtn = nullptr;
  TvzSpeedButton* PriorPageBtn = nullptr;
  TvzSpeedButton* NextPageBtn = nullptr;
  TvzSpeedButton* LastPageBtn = nullptr;
  TvzSpeedButton* ZoomDownBtn = nullptr;
  TvzSpeedButton* ZoomUpBtn = nullptr;
  TvzSpeedButton* PageWholeBtn = nullptr;
  TvzSpeedButton* PageWidthBtn = nullptr;
  TvzSpeedButton* HelpBtn = nullptr;
  TvzSpeedButton* InfoBtn = nullptr;
  TvzSpeedButton* CloseBtn = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* N4 = nullptr;
  QAction* N5 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;

  // The thirteen buttons in tool-bar order (the order of TvzPrevBtnOption).
  const std::array<TvzSpeedButton*, 13>& Buttons() const { return FButtons; }
  // Their designs, in the same order; the window builds its buttons from them.
  static const std::array<TvzPrevButtonDesign, 13>& ButtonDesigns();

protected:
  // The framework's showing-changed notification (docking into FormParent,
  // first display).
  void ShowingChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void moveEvent(QMoveEvent* Event) override;

private:
  void CreateControls();
  void CreateKeys();
  void HandleShowingChanged();
  void ApplyFormSettings();
  void ArrangeButtons();
  void EnableButton(TvzSpeedButton* Button, bool Enabled);
  void GoToPage(int Page);  // stays on the page shown when Page cannot be drawn
  void StartPreview();
  void PlaceFrameAndShade();
  void SetImageBounds(int L, int T, int W, int H);
  // The zoom type, and scroll bars in the scroll box or none.
  void BeginZoom(TvzPrevZoomType Type, bool ScrollBars);
  // The page image at (ImgLeft, ImgTop, ImgWidth, ImgHeight) with its frame and shade.
  void PlaceImage();
  // After a fit: both zoom steps are offered again while a page is shown.
  void EnableZoomSteps();
  void PopupAt(const QPoint& GlobalPos);
  void PlaceActiveWindowOnClipboard();
  // A print that could not be made, and why, under the window's caption.
  void ShowPrintFailure(const QString& Reason);
  // After a print or a hard copy: the scheduler is asked about the job it
  // accepted at once and a few times more while the job waits or runs (a
  // timer, the window stays usable); a job that is held or stopped is reported
  // once, naming the printer and the scheduler's reason in words. A later
  // print watches its own job. A job id of 0 (nothing sent) is not watched.
  void WatchPrintJob(const TSentPrintJob& Job);
  void PrintJobState(const JOB_INFO& Job, bool Final);
  TvzSpeedButton* MakeButton(const TvzPrevButtonDesign& Design);
  friend class TvzPageImage;
  friend class TvzScrollBox;

  TCustomvzPrev* FPrev = nullptr;
  bool fgView = false;
  bool fgStart = false;
  int ImgTop = 0;
  int ImgLeft = 0;
  int ImgWidth = 0;
  int ImgHeight = 0;
  int MouseDownX = 0;
  int MouseDownY = 0;
  bool ImageDragFlag = false;

  std::array<TvzSpeedButton*, 13> FButtons{};
  // Follows the job a command sent (its timer "PrintJobTimer" is active while
  // it does); the printer it went to.
  std::unique_ptr<TJobFollower> FJobFollower;
  QString FJobPrinter;
  QPoint FAllowedPos;  // where the window may stay while it cannot be moved
  int FMoveGuard = 0;  // > 0 while the window places itself
};

}  // namespace vz
