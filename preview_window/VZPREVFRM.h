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

/// A tool button with its glyph above its caption (the form's speed buttons).
class TvzSpeedButton : public QToolButton, public TObject {
  Q_OBJECT
public:
  /// A button in Parent's tool bar.
  explicit TvzSpeedButton(QWidget* Parent);
  /// "TSpeedButton".
  QString ClassName() const override { return QStringLiteral("TSpeedButton"); }
  ///@{
  /// The button's left edge and width in the tool bar, pixels.
  int Left() const { return x(); }
  int Width() const { return width(); }
  void SetLeft(int V) { move(V, y()); }
  void SetWidth(int V) { resize(V, height()); }
  ///@}
  /// Whether the button is shown.
  bool Visible() const { return !isHidden(); }
  /// Whether the button can be pressed.
  bool Enabled() const { return isEnabled(); }
};

/// A filled and/or outlined rectangle (frame and shade of the page).
class TvzShape : public QWidget, public TObject {
  Q_OBJECT
public:
  /// A white rectangle outlined in black.
  explicit TvzShape(QWidget* Parent);
  /// "TShape".
  QString ClassName() const override { return QStringLiteral("TShape"); }
  ///@{
  /// The fill's colour, and whether there is no fill.
  TColor BrushColor() const { return FBrushColor; }
  void SetBrushColor(TColor V);
  bool BrushClear() const { return FBrushClear; }
  void SetBrushClear(bool V);
  ///@}
  ///@{
  /// The outline's colour, and whether there is no outline.
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor V);
  bool PenClear() const { return FPenClear; }
  void SetPenClear(bool V);
  ///@}

protected:
  /// Paints the rectangle.
  void paintEvent(QPaintEvent* Event) override;

private:
  TColor FBrushColor = clWhite;
  bool FBrushClear = false;
  TColor FPenColor = clBlack;
  bool FPenClear = false;
};

/// The page image: holds the page picture and paints it stretched to its
/// bounds at paint time (vectors; no bitmap of the page is kept).
class TvzPageImage : public QWidget, public TObject {
  Q_OBJECT
public:
  /// An empty image in Parent, reporting its mouse to Form.
  TvzPageImage(QWidget* Parent, TvzPrevForm* Form);
  /// "TImage".
  QString ClassName() const override { return QStringLiteral("TImage"); }
  /// Takes a copy of Picture (the recording is shared, not duplicated); nullptr clears.
  void SetPicture(const TMetafile* Picture);
  /// The picture shown.
  const TMetafile& Picture() const { return FPicture; }
  ///@{
  /// Whether the page is being dragged with the mouse, and its start and end.
  bool Dragging() const { return FDragging; }
  void EndDrag() { FDragging = false; }
  void BeginDrag() { FDragging = true; }
  ///@}

protected:
  ///@{
  /// Paints the picture; the mouse drags the page (through the window).
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  ///@}

private:
  TvzPrevForm* FForm;
  TMetafile FPicture;
  bool FDragging = false;
};

/// The scroll box around the page. Its controls (page image, frame, shade)
/// are placed in client coordinates, as the framework's scroll box does: a
/// control's left and top count from the visible corner of the client area,
/// so they change as the box scrolls. With automatic scrolling the scroll
/// ranges reach the far edges of the controls plus a margin.
class TvzScrollBox : public QScrollArea, public TObject {
  Q_OBJECT
public:
  /// An empty box in Parent, reporting the wheel and the mouse to Form.
  TvzScrollBox(QWidget* Parent, TvzPrevForm* Form);
  /// "TScrollBox".
  QString ClassName() const override { return QStringLiteral("TScrollBox"); }
  /// The widget that holds the controls (scrolled as a whole).
  QWidget* Content() const { return widget(); }

  /// Places Control at (Left, Top) in client coordinates, Width x Height.
  void PlaceControl(QWidget* Control, int Left, int Top, int Width, int Height);
  /// The control's bounds in client coordinates.
  QRect ControlBounds(const QWidget* Control) const;
  /// Moves Control by (Dx, Dy) pixels.
  void MoveControlBy(QWidget* Control, int Dx, int Dy);

  ///@{
  /// Whether the scroll ranges follow the controls (plus the margins).
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool V);
  ///@}
  /// The margins added beyond the controls' far edges, pixels.
  void SetScrollMargins(int Horz, int Vert);
  ///@{
  /// Whether each scroll bar may show.
  bool HorzScrollBarVisible() const { return FHorzVisible; }
  bool VertScrollBarVisible() const { return FVertVisible; }
  void SetHorzScrollBarVisible(bool V);
  void SetVertScrollBarVisible(bool V);
  ///@}
  ///@{
  /// The scroll positions, pixels.
  int HorzScrollBarPosition() const;
  int VertScrollBarPosition() const;
  void SetHorzScrollBarPosition(int V);
  void SetVertScrollBarPosition(int V);
  ///@}
  ///@{
  /// The viewport's size: without the scroll bars shown now.
  int ClientWidth() const;
  int ClientHeight() const;
  ///@}
  ///@{
  /// The background colour.
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  ///@}
  /// Recomputes the scroll ranges from the controls.
  void UpdateRange();

protected:
  ///@{
  /// The wheel scrolls (through the window's handler); a resize and the
  /// controls' moves update the ranges.
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  ///@}

private:
  TvzPrevForm* FForm;
  bool FAutoScroll = false;
  bool FHorzVisible = true, FVertVisible = true;
  int FHorzMargin = 0, FVertMargin = 0;
  TColor FColor = clBtnFace;
  bool FUpdating = false;
};

/// A status bar with panels of fixed widths.
class TvzStatusBar : public QWidget, public TObject {
  Q_OBJECT
public:
  /// A bar of two empty panels with a size grip.
  explicit TvzStatusBar(QWidget* Parent);
  /// "TStatusBar".
  QString ClassName() const override { return QStringLiteral("TStatusBar"); }
  /// The number of panels.
  int PanelCount() const { return int(FPanels.size()); }
  ///@{
  /// The text of panel Index (0-based).
  QString PanelText(int Index) const;
  void SetPanelText(int Index, const QString& Text);
  ///@}
  /// The width of panel Index, pixels.
  int PanelWidth(int Index) const;
  ///@{
  /// Whether the bar shows a size grip at its right end.
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool V);
  ///@}

protected:
  /// Places the panels and the grip.
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlacePanels();
  std::array<QLabel*, 2> FPanels{};
  QWidget* FGrip = nullptr;
  bool FSizeGrip = true;
};

/// The design of one tool button.
struct TvzPrevButtonDesign {
  const char* Name;         ///< its component name ("PrintBtn")
  int Width;                ///< its design width, pixels
  const char16_t* Caption;  ///< its caption
  const char16_t* Hint;     ///< its tool tip
  int Glyph;                ///< its glyph (Glyphs.h)
  /// Its click handler; none for the help and information buttons.
  void (TvzPrevForm::*Click)(TObject* Sender);
  TvzSpeedButton* TvzPrevForm::*Field;  ///< the field of the window that holds it
};

/// A print job that a command sent.
struct TSentPrintJob {
  int Id = 0;       ///< the scheduler's job id; 0 when nothing was sent
  QString Printer;  ///< the printer it went to
};

/// The preview window of a preview component (see the top of this header).
/// The component creates it for Show and ShowModal; an application may also
/// create one and bind it with SetvzPrev.
class TvzPrevForm : public TForm, public IvzPrevForm {
  Q_OBJECT
public:
  /// The window with its controls, not yet bound; AOwner (may be nullptr)
  /// destroys it.
  explicit TvzPrevForm(TComponent* AOwner);
  ~TvzPrevForm() override;
  /// "TvzPrevForm".
  QString ClassName() const override { return QStringLiteral("TvzPrevForm"); }

  // ---- Binding ----
  /// The component whose pages the window shows.
  TCustomvzPrev* vzPrev() const { return FPrev; }
  /// Binds the window to Value, sets Value's Form to this window and applies
  /// the component's window settings while not visible; nullptr is ignored.
  void SetvzPrev(TCustomvzPrev* Value) override;

  /// Shows the component's current page (picture, frame and shade, buttons,
  /// status bar).
  void DrawMetaImage() override;
  /// Shows (the shade too when the component's ImageShade) or hides the page
  /// image, its frame and its shade.
  void ShowPageImage(bool Visible) override;
  /// For an MDI child the first display directly, otherwise the form's Show.
  void Show() override;
  /// Shows the window modally; returns how it was closed.
  TModalResult ShowModal() override;
  /// Keeps the window at least as large as its tool bar needs.
  void FormConstrainedResize(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth,
                             int& MaxHeight);

  ///@{
  /// The form's handlers: they pass the window's showing, resizing and
  /// closing on to the component's OnForm... events and keep the page in
  /// view.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCanResize(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  ///@}

  ///@{
  /// What the buttons, keys and context menu do, by their names: print
  /// (through the component's OnPrintButtonClick and the print dialog), the
  /// printer setup, the four page moves, the zoom steps and fits, close, and
  /// the copies of the page (PDF, SVG, PNG), of the screen and on paper.
  void PrintBtnClick(TObject* Sender) override;
  /// nullptr as Sender: no dialog, the settings are applied again.
  void PrinterSetBtnClick(TObject* Sender);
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
  ///@}
  /// Asks for a file (named after the component's Title) and exports every
  /// page to it as PDF; a failure is shown in a message box.
  void ActionPdfSaveExecute(TObject* Sender);

  ///@{
  /// The wheel scrolls the page; pressing and dragging moves it. X, Y are in
  /// the coordinates of the control pressed (the page image or the scroll
  /// box); MousePos the press on the screen.
  void ScrollBox1MouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos,
                            bool& Handled);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1DragOver(TObject* Sender, TObject* Source, int X, int Y, bool& Accept);
  void Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y);
  ///@}

  /// The window system's system command (SC_MOVE = 0xF010, ...): false when the
  /// command is answered here and not passed on.
  bool HandleSysCommand(unsigned CmdType);

  ///@{
  /// Whether visual themes are active (button widening and z-order). By
  /// default they are, unless the style in use is the classic "windows" one;
  /// a program (or a test) may fix it: 1 on, 0 off, -1 the default.
  static bool ThemesActive();
  static void SetThemesActive(int Mode);
  ///@}

  /// The printer rectangle of a screen hard copy: a page PageWidth pixels wide,
  /// an image of ImageWidth x ImageHeight pixels.
  static TRect HardCopyRect(int PageWidth, int ImageWidth, int ImageHeight);

  ///@{
  /// The window's controls, each named as its field (findChild finds them):
  /// the status bar, the panel and scroll box that hold the page, the page's
  /// shade (Shape2), image and frame (Shape1), the tool bar and its thirteen
  /// buttons, the dialogs, and the context menu with its actions.
  TvzStatusBar* StatusBar = nullptr;
  TPanel* DisplayPanel = nullptr;
  TvzScrollBox* ScrollBox1 = nullptr;
  TvzShape* Shape2 = nullptr;
  TvzPageImage* Image1 = nullptr;
  TvzShape* Shape1 = nullptr;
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
  ///@}

  /// The thirteen buttons in tool-bar order (the order of TvzPrevBtnOption).
  const std::array<TvzSpeedButton*, 13>& Buttons() const { return FButtons; }
  /// Their designs, in the same order; the window builds its buttons from them.
  static const std::array<TvzPrevButtonDesign, 13>& ButtonDesigns();

protected:
  /// The framework's showing-changed notification (docking into FormParent,
  /// first display).
  void ShowingChanged() override;
  /// Forgets the component when it goes away.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  /// Keeps a window that may not move where it is.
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
