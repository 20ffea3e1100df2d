#pragma once
// The preview component: paper geometry in tenths of a millimetre, page
// recording into vector page pictures (or drawing on demand), the drawing
// interface, and the settings of its preview window.
//
// Page coordinates are integers in 0.1 mm on the paper, origin at the paper's
// top-left corner. Rectangle-like operations take (X1, X2, Y1, Y2): the two x
// values first.

#include "barcode/Barcode.h"
#include "core/Component.h"
#include "graphics/Graphics.h"
#include "graphics/PdfDocument.h"
#include "graphics/Picture.h"
#include "preview/PaperGeometry.h"
#include "printing/Printers.h"
#include "core/StringList.h"
#include "preview/TextUtils.h"
#include "ui/Forms.h"
#include <QIcon>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vz {

class TvzSetPrinter;
class TFiler;
class TReader;
class TWriter;
class TStream;

// ---- Types of the unit -------------------------------------------------------
/// How the preview window scales the page.
enum TvzPrevZoomType {
  ztWholePage,  ///< the whole page in the window
  ztPageWidth,  ///< the page's width across the window
  ztOther       ///< a zoom step
};
/// How the document's pages come about.
enum TvzPrevDrawType {
  dtCont,  ///< recorded between BeginDoc and EndDoc, one page picture a page
  dtStat,  ///< drawn on demand by the drawing procedure (ProcName), page by page
  dtNone   ///< nothing to draw yet
};
/// The buttons of the preview window's tool bar, in its order.
enum TvzPrevBtnOption {
  boPrintBtn,       ///< print
  boPrinterSetBtn,  ///< printer setup
  boFirstPageBtn,   ///< first page
  boPriorPageBtn,   ///< previous page
  boNextPageBtn,    ///< next page
  boLastPageBtn,    ///< last page
  boZoomDownBtn,    ///< zoom out a step
  boZoomUpBtn,      ///< zoom in a step
  boPageWholeBtn,   ///< whole page
  boPageWidthBtn,   ///< page width
  boHelpBtn,        ///< help (no action of its own)
  boInfoBtn,        ///< information (no action of its own)
  boCloseBtn        ///< close
};
/// A set of TvzPrevBtnOption: bit n for the option of value n.
using TvzPrevBtnOptions = uint16_t;
/// The set holding only O.
constexpr TvzPrevBtnOptions BtnBit(TvzPrevBtnOption O) { return TvzPrevBtnOptions(1u << O); }
/// Every button but printer setup, help and information.
constexpr TvzPrevBtnOptions DefaultBtnOptions = 0x13FD;
/// The preview window's state when it opens.
enum TvzPrevFormWindowState {
  fwNormal,     ///< at FormLeft, FormTop, FormWidth, FormHeight
  fwMaximized,  ///< maximized
  fwMinimized,  ///< minimized
  fwWorkArea,   ///< filling the screen's work area
  fwFullScreen  ///< filling the whole screen
};

/// The drawing procedure of a document drawn on demand: draws page
/// PageNumber() with the drawing operations.
using TPrevProc = std::function<void()>;
/// An event about one page.
using TvzPrevPageEvent = std::function<void(TObject* Sender, int Page)>;
/// The print button was pressed; clearing CanPrint stops the print.
using TvzPrintButtonEvent = std::function<void(TObject* Sender, bool& CanPrint)>;
/// A job printed from the preview window has a new state (see TJobFollower).
using TvzPrintJobEvent = std::function<void(TObject* Sender, const JOB_INFO& Job)>;
/// A report starts; YPos is where its first row goes (0.1 mm), which the
/// handler may move.
using TStartDrawEvent = std::function<void(TObject* Sender, int& YPos)>;
/// A page's header or footer, or the report's end: draws at YPos on page Page.
using THeaderDrawEvent = std::function<void(TObject* Sender, int Page, int YPos)>;
/// After each page written by ExportPdf: Done of Total pages are written;
/// setting Cancel stops the export (no file is left).
using TvzExportPageEvent =
    std::function<void(TObject* Sender, int Page, int Done, int Total, bool& Cancel)>;

/// Brings a newly created font to the page scale of the report components:
/// the height it has at its own PixelsPerInch, truncated, in 0.1 mm;
/// PixelsPerInch becomes 254.
void ConvertToPageScale(TFont* Font);

// ---- The component -----------------------------------------------------------
class TvzPrevForm;

/// The preview component: paper geometry, page recording or drawing on
/// demand, the drawing operations in 0.1 mm, the preview window's settings,
/// printing and the PDF export (see the top of this header). The published
/// forms are TvzPrev and the report components built on it.
class TCustomvzPrev : public TComponent {
public:
  /// A component with its own printer settings ("Default", owned) and no
  /// document; AOwner (may be nullptr) destroys it.
  explicit TCustomvzPrev(TComponent* AOwner);
  ~TCustomvzPrev() override;
  /// "TCustomvzPrev".
  QString ClassName() const override { return QStringLiteral("TCustomvzPrev"); }

  // ---- Virtual operations ----
  /// Starts a recorded document (dtCont): clears the pages, takes the
  /// printer's paper and opens page 1 for drawing.
  virtual void BeginDoc();
  /// Stores the open page and opens the next one.
  virtual void NewPage();
  /// Stores the last page and ends the recording; PageCount is then the
  /// number of pages.
  virtual void EndDoc();
  /// Shows the pages in the preview window and returns when it closes.
  virtual void ShowModal();
  /// Shows the pages in the preview window without waiting.
  virtual void Show();
  /// Prints the pages PrintFromPage to PrintToPage on the chosen printer
  /// (every page by default); without a printer, or without anything to
  /// draw, says so in a message box and returns.
  virtual void Print();
  /// Makes the pages before they are shown, printed or exported; the report
  /// components lay out their data here. False when there is nothing to make.
  virtual bool MakePages();
  /// Prints through the preview window's print dialog (with a page range).
  virtual void PrintWithDialog();
  /// Shows page Page in the window; false when it cannot be drawn.
  virtual bool Display(int Page);
  /// The composed picture of one page; owned by the component and replaced by
  /// the next call. nullptr in dtNone, and while a recorded document is still
  /// being recorded.
  virtual TMetafile* GetMetaImage(int Page);
  /// Closes the preview window.
  virtual void Close();

  /// Writes the pages FromPage to ToPage (the range rules of Print: 0 and 0
  /// for every page) to a PDF file: each page at its own size and
  /// orientation, replayed from its page picture as for the printer (no paper
  /// background), the fonts embedded, titled by Title (the application's
  /// title when Title is empty), created by ExportCreator. Builds the pages
  /// first (MakePages) unless a visible window shows them already or the
  /// pages made last still stand (see PagesChanged); lets no window messages
  /// run while it writes. When it makes the pages itself and no OnExportPage
  /// or OnBeforeView handler is assigned (which are told the final page
  /// count), each recorded page goes to the workers as soon as it is made,
  /// and a thread of its own packs the stored pages meanwhile; the file is
  /// the same either way. Returns false when OnExportPage
  /// cancelled; then no file is written. A failure (the file cannot be
  /// created or written, a drawing procedure fails) leaves no file and
  /// raises the platform's error naming the path; an old file of that name
  /// stays as it was. A recorded page that can no longer be read back from
  /// the temporary folder of the recorded pages raises EReadError naming
  /// that folder, and leaves no file either. A document with nothing to draw raises EComponentError.
  bool ExportPdf(const QString& FileName, int FromPage = 0, int ToPage = 0);
  /// Tells the component that what its pages show has changed where it
  /// cannot see it (the rows behind a closed dataset, what an event handler
  /// draws): the next export or print makes the pages again. Changes of the
  /// component's own settings, its printer and paper, its dataset's state
  /// and a new recording are seen without it.
  void PagesChanged() { FMadeKey.clear(); }
  ///@{
  /// The creator named in the exported files ("vzprint" by default).
  QString ExportCreator() const { return FExportCreator; }
  void SetExportCreator(const QString& V) { FExportCreator = V; }
  ///@}
  ///@{
  /// Threads that replay and compress the pages of ExportPdf: 0 (the
  /// default) for the machine's cores, 1 for the UI thread alone. The file is
  /// the same for any number. The application's drawing procedures and events
  /// always run on the UI thread; a component may draw pages of its own on the
  /// workers (DetachedPage).
  int ExportThreads() const { return FExportThreads; }
  void SetExportThreads(int V) { FExportThreads = V < 0 ? 0 : V; }
  ///@}
  ///@{
  /// The archival level the exported file conforms to (pcNone: plain PDF).
  /// A page that the level cannot hold makes ExportPdf raise EWriteError
  /// naming the page; then no file is written.
  TPdfConformance PdfConformance() const { return FPdfConformance; }
  void SetPdfConformance(TPdfConformance V) { FPdfConformance = V; }
  ///@}

  // ---- Streaming hooks ----
  ///@{
  /// Streaming hooks: the stored paper record and printer data; Loaded
  /// takes the stored settings.
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  ///@}

  // ---- Helpers ----
  /// The paper size the document was designed for, 0.1 mm; ignored when W * H is 0.
  void DesignedPaperSize(int W, int H);
  /// X rounded half away from zero.
  static int Roundoff(double X);

  /// @name Font, pen and brush
  /// Of the open page's canvas; nothing without an open page.
  ///@{
  /// The font's size in points.
  void FontSize(double S);
  /// The font's height in 0.1 mm (negative: the em height, as FontSize sets it).
  void FontHeight(int V);
  /// The font's face name; Windows names ("ＭＳ 明朝") resolve to the IPA fonts.
  void FontName(const QString& V);
  /// The text colour.
  void FontColor(TColor V);
  /// Bold, italic, underline and strike-out.
  void FontStyle(TFontStyles V);
  /// The font's character set, kept with the font.
  void FontCharset(uint8_t V);
  /// Takes every attribute of V, its height as given.
  void FontAssign(const TFont* V);
  /// The line colour.
  void PenColor(TColor V);
  /// The line colour (PenColor).
  void LineColor(TColor V) { PenColor(V); }
  /// The line style; dashed and dotted lines are drawn with the thinnest pen.
  void PenStyle(TPenStyle V);
  /// The line style (PenStyle).
  void LineStyle(TPenStyle V) { PenStyle(V); }
  /// The line width in 0.1 mm; 0 is the thinnest line the device draws.
  void PenWidth(int V);
  /// The line width (PenWidth).
  void LineWidth(int V) { PenWidth(V); }
  /// The fill colour.
  void BrushColor(TColor V);
  /// The fill style (bsClear: no fill).
  void BrushStyle(TBrushStyle V);
  ///@}

  /// @name Lines and shapes
  /// In 0.1 mm; boxes take the two x values first. Nothing without an open page.
  ///@{
  /// Moves the current point without drawing.
  void MoveTo(int X, int Y);
  /// A line from the current point to (X, Y), which becomes the current point.
  void LineTo(int X, int Y);
  /// A line from (X1, Y1) to (X2, Y2).
  void Line(int X1, int X2, int Y1, int Y2);
  /// A box outlined with the pen and filled with the brush.
  void Rectangle(int X1, int X2, int Y1, int Y2);
  /// A box filled with the brush, no outline.
  void FillRect(int X1, int X2, int Y1, int Y2);
  /// A box's outline as one connected line, never filled.
  void RectLine(int X1, int X2, int Y1, int Y2);
  /// A box's outline in the brush's colour.
  void FrameRect(int X1, int X2, int Y1, int Y2);
  /// A circle of diameter D centred on (X, Y).
  void Circle(int X, int Y, int D);
  /// An ellipse DX wide and DY high centred on (X, Y).
  void Ellipse(int X, int Y, int DX, int DY);
  ///@}

  /// @name Anchored text
  /// One line in the canvas font with (X1, Y1) at the named point of the
  /// text's cell (L/C/R across, T/C/B down, the height of "Hg"); no fill
  /// behind it. Nothing without an open page.
  ///@{
  /// The cell's top-left corner at (X1, Y1) (TextOutLT).
  void TextOut(int X1, int Y1, const QString& Text);
  /// The cell's top left at (X1, Y1).
  void TextOutLT(int X1, int Y1, const QString& Text);
  /// The cell's middle left at (X1, Y1).
  void TextOutLC(int X1, int Y1, const QString& Text);
  /// The cell's bottom left at (X1, Y1).
  void TextOutLB(int X1, int Y1, const QString& Text);
  /// The cell's top centre at (X1, Y1).
  void TextOutCT(int X1, int Y1, const QString& Text);
  /// The cell's middle centre at (X1, Y1).
  void TextOutCC(int X1, int Y1, const QString& Text);
  /// The cell's bottom centre at (X1, Y1).
  void TextOutCB(int X1, int Y1, const QString& Text);
  /// The cell's top right at (X1, Y1).
  void TextOutRT(int X1, int Y1, const QString& Text);
  /// The cell's middle right at (X1, Y1).
  void TextOutRC(int X1, int Y1, const QString& Text);
  /// The cell's bottom right at (X1, Y1).
  void TextOutRB(int X1, int Y1, const QString& Text);
  ///@}

  /// @name Boxed text
  /// One line clipped to the box (X1, X2, Y1, Y2), placed at the named side
  /// across (L/C/R) and down (T/C/B). Nothing without an open page.
  ///@{
  /// Left across, top down.
  void TextRectLT(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Left across, middle down.
  void TextRectLC(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Left across, bottom down.
  void TextRectLB(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Centre across, top down.
  void TextRectCT(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Centre across, middle down.
  void TextRectCC(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Centre across, bottom down.
  void TextRectCB(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Right across, top down.
  void TextRectRT(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Right across, middle down.
  void TextRectRC(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Right across, bottom down.
  void TextRectRB(int X1, int X2, int Y1, int Y2, const QString& Text);
  ///@}

  // ---- Justified, vertical, fitted and rotated text (JustText.cpp) ----
  /// Spread over the box's width; condensed below 85 % of the natural width.
  void TextRectJust(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// Vertical writing spread down from Y1 over |Y2 - Y1|, centred on the box's middle line.
  void TextRectJustTate(int X1, int X2, int Y1, int Y2, const QString& Text);
  /// One character per cell of Cnt cells, filling the last cells; nothing for Cnt <= 0.
  void TextRectFit(int X1, int X2, int Y1, int Y2, int Cnt, const QString& Text);
  /// R: degrees counter-clockwise; V: character width in percent of the average width.
  void TextSpecial(int X, int Y, int R, int V, const QString& Text);
  ///@{
  /// TextRectLC / TextRectCC while the text is narrower than the box, else TextRectJust.
  void TextRectLCEx(int X1, int X2, int Y1, int Y2, const QString& Text);
  void TextRectCCEx(int X1, int X2, int Y1, int Y2, const QString& Text);
  ///@}

  // ---- Barcodes (Barcode.cpp) ----
  /// A barcode with the top-left corner of its symbol (quiet zones included)
  /// at (X, Y): Module is the narrow bar's width in 0.01 mm, BarHeight the
  /// bars' height in 0.1 mm (QR codes are square and ignore it), Rotation 0,
  /// 90, 180 or 270 degrees clockwise about (X, Y) into the box below and to
  /// the right, ShowText the human-readable text. Bars are filled shapes in
  /// the page picture, exact to 0.001 mm. Bad data raises EBarcodeError
  /// naming the value, and nothing is drawn.
  void DrawBarcode(int X, int Y, TBarcodeSymbology Symbology, const QString& Data, int Module,
                   int BarHeight, int Rotation = 0, bool ShowText = true);
  /// The Japan Post customer barcode of a postal code and an address (the
  /// part after the town name, or the whole address) at (X, Y), bars sized
  /// for Points (8 to 11.5), quiet zone included. False, and nothing drawn,
  /// for a postal code that carries no customer barcode.
  bool CustomerBarcode(int X, int Y, const QString& Zip, const QString& Address, double Points = 10,
                       int Rotation = 0);

  // ---- Postal code boxes (ZipCode.cpp) ----
  /// Seven boxes at the paper's top-right corner (turned for landscape) and the
  /// digits of Zip. OffsetX/OffsetY apply only while printing; PrtOut draws the
  /// boxes on paper too; DispOffsetY shifts preview and print alike.
  void ZipOut(const QString& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY);
  /// ZipOut with the larger boxes of envelopes.
  void ZipOutEx(const QString& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY);

  // ---- Pictures (Pictures.cpp) ----
  /// Picture files are decoded once and kept while they stay unchanged on disk
  /// (TPictureFileCache::Shared()); a missing or damaged file raises its error
  /// on every call.
  /// A picture file at one pixel per drawing unit, its top-left at (X1, Y1).
  void DrawPict(int X1, int Y1, const QString& FileName);
  /// A picture file stretched into the box (IsFit) or fitted and centred in it.
  void StretchDrawPict(int X1, int X2, int Y1, int Y2, bool IsFit, const QString& FileName);
  /// A bitmap stretched into ARect (0.1 mm); nothing for nullptr.
  void StretchDrawBitmap(const TRect& ARect, const TBitmap* Pict);
  /// A page picture stretched into ARect (0.1 mm), as vectors; nothing for nullptr.
  void StretchDrawMetaFile(const TRect& ARect, const TMetafile* Pict);

  // ---- Full-width and half-width conversion ----
  /// S with its half-width characters (ASCII, half-width katakana with their
  /// sound marks) in their full-width forms.
  QString ToZenkaku(const QString& S) const;
  /// S with its full-width characters in their half-width forms where they have one.
  QString ToHankaku(const QString& S) const;
  /// S with only the full-width digits and Latin letters (U+FF10..U+FF5A) made half-width.
  QString AlpToHank(const QString& S) const;

  // ---- Line-broken text with kinsoku (Kinsoku.cpp) ----
  /// Flows the paragraphs of SL (one string each, an empty one is an empty
  /// line) into the column Xl..Xr, rows from Yt down every RowH while a row's
  /// top is within |Yb - Yt| of Yt; KinsokuCnt is the most characters one
  /// kinsoku step moves (0: no kinsoku). Consumes SL: drawn paragraphs are
  /// deleted from its front, a partly drawn one is replaced by its rest.
  /// Returns the y below the last row used. Without an open recording nothing
  /// is drawn or consumed and Yt comes back.
  int StringListOut(TStringList& SL, TFormatOptions Options, int Xl, int Xr, int Yt, int Yb,
                    int RowH, int KinsokuCnt);
  /// Flows the lines of a text file (byte-order mark, else UTF-8, else code
  /// page 932) justified, kinsoku 2, down to the bottom margin; the rest of a
  /// file longer than the page is dropped. Raises EFOpenError naming the file
  /// when it cannot be read.
  int TextOutFile(int Yt, int Xl, int Xr, int RowH, const QString& FileName);

  // ---- Vertical paragraphs (VertFlow.cpp) ----
  /// Flows the paragraphs of SL in vertical writing: columns from Xr leftward
  /// every ColPitch while a column lies wholly within |Xr - Xl|, each from Yt
  /// down over |Yb - Yt|, with the line fitting and kinsoku steps of
  /// StringListOut (KinsokuRules, KinsokuCnt; a character that may not begin
  /// a column hangs below its foot). Options lay a column out as they lay a
  /// row out (foRight and foCenter move it down). CharPitch: the advance of a
  /// full-width character in 0.1 mm, the others in proportion (0: the font's
  /// em height). The characters are set in the vertical form of the canvas
  /// font: kana, kanji and full-width forms upright, punctuation and brackets
  /// in their vertical forms, Latin letters and digits lying sideways, except
  /// the short runs that TateOptions stand upright. Consumes SL as
  /// StringListOut does and returns the x left of the last column used: Xr -
  /// columns * ColPitch. Without an open recording nothing is drawn or
  /// consumed and Xr comes back. With ttIndent, a paragraph that begins with a
  /// space is not moved down, nor is the rest of a paragraph that the
  /// previous call left at the front of SL.
  int StringListOutTate(TStringList& SL, TFormatOptions Options, int Xl, int Xr, int Yt, int Yb,
                        int ColPitch, int CharPitch, int KinsokuCnt,
                        TTateOptions TateOptions = TateBit(ttTateChuYoko));
  /// The lines of a text file in vertical columns from Xr leftward to the left
  /// margin, Yt to Yb, justified, kinsoku 2, digits upright; the rest of a
  /// file longer than the page is dropped. Raises EFOpenError naming the file
  /// when it cannot be read.
  int TextOutFileTate(int Xr, int Yt, int Yb, int ColPitch, const QString& FileName);

  // ---- Ruby (Ruby.cpp) ----
  /// Text with readings in small kana: "｜東京《とうきょう》" sets the reading
  /// とうきょう over the base 東京; without the bar (｜ or |) the base is the
  /// run of kanji right before 《; a doubled bar is a bar. A reading with one
  /// part a base character, the parts separated by spaces ("漢字《かん じ》"),
  /// is set character by character, each part centred over its character
  /// (mono ruby); any other reading is spread over its whole base, half a gap
  /// at each end (group ruby). A reading longer than its base reaches over
  /// neighbouring kana (never kanji or another base) by at most half of what
  /// it is longer and at most one reading character on each side; the base is
  /// spread over the rest. Readings are half the canvas font's em height.
  /// Each base is drawn before its reading, so that a PDF's text gives the
  /// reading after its base.
  /// Across: the base's cell from (X, Y) to the right, the readings' cell
  /// right above it; returns the x after the text.
  int TextOutRuby(int X, int Y, const QString& Text);
  /// Down, in the vertical form of the canvas font: the base on the middle
  /// line X from Y down, the readings in a column right of the base's em;
  /// returns the y after the text.
  int TextOutRubyTate(int X, int Y, const QString& Text);

  ///@{
  /// The kinsoku rules of StringListOut, TextOutFile and the vertical flow; krStandard unless set,
  /// so that existing documents keep their line breaks.
  TKinsokuRules KinsokuRules() const { return FKinsokuRules; }
  void SetKinsokuRules(TKinsokuRules V) { FKinsokuRules = V; }
  ///@}

  ///@{
  /// The kinsoku steps of StringListOut on a line of Count characters of S, by
  /// KinsokuRules, for an application that lays out its own lines (FitLine in
  /// preview/TextUtils.h gives Count): KinsokuPushOut moves trailing
  /// characters that may not end a line into Moved (never all of the line's)
  /// and lowers Count by as many; KinsokuHang takes the characters at the
  /// front of Rest (the text after the line) that may not begin a line into
  /// Hung and raises Count by as many. Each takes at most KinsokuCnt (0: none).
  void KinsokuPushOut(const QString& S, int& Count, QString& Moved, int KinsokuCnt) const;
  void KinsokuHang(const QString& Rest, int& Count, QString& Hung, int KinsokuCnt) const;
  ///@}

private:
  TKinsokuRules FKinsokuRules = krStandard;
  /// What the last vertical flow left of a paragraph at the front of its list.
  QString FTateRest;
  /// Draws Run across a vertical column as one square of Em: centred on the
  /// column's middle line Middle, from Top down.
  void DrawUpright(double Middle, int Top, double Em, const QString& Run);
  int RubyOut(int X, int Y, const QString& Text, bool Tate);
  /// Fills a barcode's shapes, MmPerUnit millimetres a unit, at (X, Y) turned by Rotation.
  void DrawShapes(int X, int Y, const TBarcodeShapes& Shapes, double MmPerUnit, int Rotation);

public:
  // ---- Properties ----
  /// The component's version text, as the published form sets it.
  QString AboutVCL() const { return FAboutVCL; }
  ///@{
  /// The printer settings the document uses: the component's own ("Default")
  /// unless set; a linked settings component is not owned, and the link is
  /// dropped when it goes first. nullptr goes back to the own settings.
  TvzSetPrinter* vzSetPrinter() const { return FvzSetPrinter; }
  void SetvzSetPrinter(TvzSetPrinter* Value);
  ///@}

  ///@{
  /// The document's margins from the paper's edges, 0.1 mm: left, top, right,
  /// bottom, and the header's and footer's distance from the top and bottom
  /// (the report components lay out inside them).
  int LeftMargin() const { return FLeftMargin; }
  int TopMargin() const { return FTopMargin; }
  int RightMargin() const { return FRightMargin; }
  int BottomMargin() const { return FBottomMargin; }
  int HeaderMargin() const { return FHeaderMargin; }
  int FooterMargin() const { return FFooterMargin; }
  void SetLeftMargin(int V) { SetMargin(3, V); }
  void SetTopMargin(int V) { SetMargin(1, V); }
  void SetRightMargin(int V) { SetMargin(4, V); }
  void SetBottomMargin(int V) { SetMargin(2, V); }
  void SetHeaderMargin(int V) { SetMargin(5, V); }
  void SetFooterMargin(int V) { SetMargin(6, V); }
  ///@}

  ///@{
  /// The number of pages: counted by EndDoc, set for a document drawn on demand.
  int PageCount() const { return FPageCount; }
  void SetPageCount(int V);
  ///@}
  ///@{
  /// The page shown, or drawn by the drawing procedure, 1-based.
  int PageNumber() const { return FPageNumber; }
  void SetPageNumber(int V) { FPageNumber = V; }
  ///@}
  ///@{
  /// The buttons the preview window shows (DefaultBtnOptions).
  TvzPrevBtnOptions BtnOptions() const { return FBtnOptions; }
  void SetBtnOptions(TvzPrevBtnOptions V) { FBtnOptions = V; }
  ///@}
  ///@{
  /// The document's title: the print job's name, the PDF's title and its
  /// suggested file name.
  QString Title() const { return FTitle; }
  void SetTitle(const QString& V) { FTitle = V; }
  ///@}
  ///@{
  /// The screen cursor while the component is busy (crHourGlass).
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor V) { FCursor = V; }
  ///@}

  ///@{
  /// The preview window's place and size in pixels when it opens normally (0
  /// width or height: its own).
  int FormLeft() const { return FFormLeft; }
  void SetFormLeft(int V) { FFormLeft = V; }
  int FormTop() const { return FFormTop; }
  void SetFormTop(int V) { FFormTop = V; }
  int FormWidth() const { return FFormWidth; }
  void SetFormWidth(int V) { FFormWidth = V; }
  int FormHeight() const { return FFormHeight; }
  void SetFormHeight(int V) { FFormHeight = V; }
  ///@}
  ///@{
  /// The preview window's caption.
  QString FormName() const { return FFormName; }
  void SetFormName(const QString& V) { FFormName = V; }
  ///@}
  /// The window icon; the setter copies (nullptr empties it).
  ///@{
  QIcon* FormIcon() const { return FFormIcon.get(); }
  void SetFormIcon(const QIcon* V);
  ///@}
  ///@{
  /// Whether the window shows its tool bar.
  bool FormIconBar() const { return FFormIconBar; }
  void SetFormIconBar(bool V) { FFormIconBar = V; }
  ///@}
  ///@{
  /// Whether the window shows its status bar.
  bool FormStatusBar() const { return FFormStatusBar; }
  void SetFormStatusBar(bool V) { FFormStatusBar = V; }
  ///@}
  ///@{
  /// Whether the user may move and resize the window.
  bool FormCanMove() const { return FFormCanMove; }
  void SetFormCanMove(bool V) { FFormCanMove = V; }
  bool FormCanResize() const { return FFormCanResize; }
  void SetFormCanResize(bool V) { FFormCanResize = V; }
  ///@}
  ///@{
  /// The window's border icons, border style and placement on the screen.
  TBorderIcons FormBorderIcons() const { return FFormBorderIcons; }
  void SetFormBorderIcons(TBorderIcons V) { FFormBorderIcons = V; }
  TFormBorderStyle FormBorderStyle() const { return FFormBorderStyle; }
  void SetFormBorderStyle(TFormBorderStyle V) { FFormBorderStyle = V; }
  TPosition FormPosition() const { return FFormPosition; }
  void SetFormPosition(TPosition V) { FFormPosition = V; }
  ///@}
  ///@{
  /// The window's state when it opens.
  TvzPrevFormWindowState FormWindowState() const { return FFormWindowState; }
  void SetFormWindowState(TvzPrevFormWindowState V) { FFormWindowState = V; }
  ///@}
  ///@{
  /// A text of the application's in the status bar.
  QString StatusBarText() const { return FStatusBarText; }
  void SetStatusBarText(const QString& V) { FStatusBarText = V; }
  ///@}
  ///@{
  /// The paper's colour on screen (never printed).
  TColor PaperColor() const { return FPaperColor; }
  void SetPaperColor(TColor V) { FPaperColor = V; }
  ///@}
  ///@{
  /// Whether drawing is clipped to the printer's printable area (true).
  bool ViewClip() const { return FViewClip; }
  void SetViewClip(bool V) { FViewClip = V; }
  ///@}
  ///@{
  /// A shift of the whole page on paper, 0.1 mm (a printer's feed correction).
  int PrintOffsetX() const { return FPrintOffsetX; }
  void SetPrintOffsetX(int V) { FPrintOffsetX = V; }
  int PrintOffsetY() const { return FPrintOffsetY; }
  void SetPrintOffsetY(int V) { FPrintOffsetY = V; }
  ///@}
  ///@{
  /// How the window scales the page when it opens.
  TvzPrevZoomType ZoomType() const { return FZoomtype; }
  void SetZoomType(TvzPrevZoomType V) { FZoomtype = V; }
  ///@}
  ///@{
  /// Whether pages are printed turned by half a turn (upside down).
  bool InversePrint() const { return FInversePrint; }
  void SetInversePrint(bool V);
  ///@}
  ///@{
  /// Whether the page can be dragged with the mouse in the window.
  bool ImageDrag() const { return FImageDrag; }
  void SetImageDrag(bool V) { FImageDrag = V; }
  ///@}
  ///@{
  /// Whether the window draws a shade beside the page.
  bool ImageShade() const { return FImageShade; }
  void SetImageShade(bool V) { FImageShade = V; }
  ///@}
  ///@{
  /// The window's background colour around the page.
  TColor FormColor() const { return FFormColor; }
  void SetFormColor(TColor V) { FFormColor = V; }
  ///@}
  ///@{
  /// Whether the window shows the page image.
  bool ImageVisible() const { return FImageVisible; }
  void SetImageVisible(bool V);
  ///@}

  /// The open page's canvas (the drawing operations draw on it); nullptr
  /// while no page is open.
  TCanvas* Canvas() const { return FCanvas.get(); }
  /// True when the printer in use is served without a preview window: its
  /// name holds "ACROBAT" with the ASCII letters compared in upper case.
  bool AcrobatOut() const;
  /// Whether PrinterName names such a printer.
  static bool IsAcrobatName(const QString& PrinterName);
  /// The orientation the drawing operations lay the page out for (the
  /// settings object's; portrait without one).
  TPrinterOrientation DrawingOrientation();
  /// The paper's height over its width.
  double PaperRatio() const { return FPaperRatio; }
  ///@{
  /// The paper in 0.1 mm, as the last geometry computed it: its width and
  /// height, the printable area's width and height, and the printable area's
  /// top, bottom, right and left edges from the paper's top and left.
  int PaperWidth() const { return FGeometry.PaperWidth; }
  int PaperHeight() const { return FGeometry.PaperHeight; }
  int PageWidth() const { return FGeometry.PageWidth; }
  int PageHeight() const { return FGeometry.PageHeight; }
  int TopOffset() const { return FGeometry.TopOffset; }
  int BottomOffset() const { return FGeometry.BottomOffset; }
  int RightOffset() const { return FGeometry.RightOffset; }
  int LeftOffset() const { return FGeometry.LeftOffset; }
  ///@}
  /// Whether pages are being composed for the printer (or an export).
  bool Printing() const { return FPrinting; }
  /// The shown page's height over its width.
  double ViewPaperRatio() const;

  ///@{
  /// The drawing procedure of a document drawn on demand: setting one makes
  /// the document dtStat, with PageCount pages, each drawn when it is shown,
  /// printed or exported.
  const TPrevProc& ProcName() const { return FProcName; }
  void SetProcName(TPrevProc Value);
  ///@}
  ///@{
  /// The preview window showing the pages, nullptr while none does.
  TForm* Form() const { return FForm; }
  void SetForm(TForm* V) { FForm = V; }
  ///@}
  ///@{
  /// The widget the window docks into (nullptr: a window of its own);
  /// defined with the window.
  QWidget* FormParent() const;
  void SetFormParent(QWidget* V);
  ///@}
  ///@{
  /// The pages Print prints, both included; 0 and 0 for every page.
  int PrintFromPage() const { return FPrintFromPage; }
  void SetPrintFromPage(int V) { FPrintFromPage = V; }
  int PrintToPage() const { return FPrintToPage; }
  void SetPrintToPage(int V) { FPrintToPage = V; }
  ///@}
  ///@{
  /// Whether BeginDoc puts the stored paper and orientation back onto the printer.
  bool UseOriginPaperSize() const { return FUseOriginPaperSize; }
  void SetUseOriginPaperSize(bool V) { FUseOriginPaperSize = V; }
  ///@}
  ///@{
  /// The logical page's size in 0.1 mm (0: the paper's).
  int ViewWidth() const { return FViewWidth; }
  void SetViewWidth(int V) {
    if (V >= 0) FViewWidth = V;
  }
  int ViewHeight() const { return FViewHeight; }
  void SetViewHeight(int V) {
    if (V >= 0) FViewHeight = V;
  }
  ///@}
  /// How the pages come about.
  TvzPrevDrawType DrawType() const { return FDrawType; }
  /// The paper name of the stored paper record (shown when no printer exists).
  QString StoredPaperName() const { return FPaperName; }
  /// The bin name of the stored paper record.
  QString BinNameValue() const { return FBinName; }
  /// Whether no printer was installed when the component was made.
  bool NoPrinter() const { return FNoPrinter; }
  /// Whether the component is not busy showing its pages (Show and
  /// ShowModal do nothing while it is).
  bool Idle() const { return fgDisplay; }

  // ---- Events ----
  ///@{
  /// The preview window was shown, is closing (the handler may refuse), has
  /// closed or is destroyed; the events of its form, with the window as Sender.
  TNotifyEvent OnFormShow;
  TCloseEvent OnFormClose;
  TCloseQueryEvent OnFormCloseQuery;
  TNotifyEvent OnFormDestroy;
  ///@}
  /// The window was resized, showing page Page.
  TvzPrevPageEvent OnResize;
  /// After page Page went to the printer.
  TvzPrevPageEvent OnPrint;
  /// The window's printer-setup button was pressed.
  TNotifyEvent OnPrinterSetupDialog;
  /// The window's print button (or Ctrl + P) was pressed.
  TvzPrintButtonEvent OnPrintButtonClick;
  /// Each new state of a job printed from the preview window, as the window
  /// follows it (see TJobFollower): pending, processing with the printer's
  /// reasons, held, stopped, cancelled, aborted, completed.
  TvzPrintJobEvent OnPrintJobState;
  /// While a recorded page Page is composed, after its recording: may draw
  /// more on it before it is shown, printed or exported.
  TvzPrevPageEvent OnBeforeView;
  /// After each page written by ExportPdf.
  TvzExportPageEvent OnExportPage;
  /// After the window showed page Page.
  TvzPrevPageEvent OnAfterView;
  /// Draws on page Page what the screen shows and the paper does not (after
  /// the paper's background, never while printing).
  TvzPrevPageEvent OnNoPrintDraw;
  ///@{
  /// A report component's page header and footer, at YPos (0.1 mm).
  THeaderDrawEvent OnHeader;
  THeaderDrawEvent OnFooter;
  ///@}
  /// A report component's run starts.
  TStartDrawEvent OnReportStart;
  /// A report component's run ended on page Page, at YPos.
  THeaderDrawEvent OnReportEnd;

  ///@{
  /// The settings snapshot (the settings object in a text form): taken,
  /// and put back onto the settings object.
  QString SettingsSnapshot() const { return FSavePrinterNameStr; }
  void TakeSettingsSnapshot() { FSavePrinterNameStr = GetPrinterSettingsText(); }
  void RestoreSettingsSnapshot();
  ///@}

  // ---- Called by the preview window ----
  /// After a printer setup: the settings object re-reads its printer, the
  /// snapshot is taken again, the geometry recomputed and the logical page
  /// made the paper.
  void AdoptPrinterSettings();
  /// The window showing the pages has closed: not showing any more. True when
  /// the component created that window; it forgets the window then, which is
  /// to free itself.
  bool PrevFormClosed();
  /// Window is being destroyed: when it is the component's window, the pages
  /// are no longer shown.
  void PrevFormDestroyed(const TForm* Window);
  /// Whether a page picture is held (recorded or composed).
  bool HasMetaImage() const { return FMetaImage != nullptr; }

protected:
  /// Drops the link to a settings component that goes away.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  /// The stored settings that the published forms list; WithPrintLayout adds
  /// ViewClip, PrintOffsetX, PrintOffsetY and InversePrint, and PageCount
  /// unless WithPageCount is false (components that count their own pages).
  void PublishSettings(TPropertyList& Properties, bool WithPrintLayout, bool WithPageCount = true);
  /// The window's events that every stored component has, as the names of
  /// the form's handler methods: OnFormShow, OnFormClose, OnFormCloseQuery,
  /// OnFormDestroy, OnResize and OnPrint.
  void PublishWindowEvents(TPropertyList& Properties);
  /// Lets pending window messages run, except while an export composes (for
  /// drawing procedures of descendants too).
  void LetMessagesRun() {
    if (!FQuietCompose) Application()->ProcessMessages();
  }

  ///@{
  /// Paper geometry from the settings object (see PaperGeometry.h), whose
  /// printer and settings are put back onto the shared printer first; and the
  /// settings object in its text form, read and written.
  void CalcPaperGeometry();
  QString GetPrinterSettingsText();
  void SetPrinterSettingsText(const QString& Text);
  ///@}
  /// The first steps of BeginDoc and of the ProcName setter.
  void RefreshSettings();

  ///@{
  /// Page recording and composition: a page's canvas, its font widths, its
  /// mapping from 0.1 mm to device pixels, the paper's background, and
  /// clearing the pages.
  void CreatePageCanvas(bool NewPicture);
  void FixFontWidth(TCanvas* ACanvas);
  void SetCanvasMapping(TCanvas* ACanvas, bool DrawBackground);
  void DrawPaperBackground(TCanvas* ACanvas, int Width, int Height);
  void ClearPages();
  ///@}

  ///@{
  /// Window-related steps (defined with the preview window's part).
  bool PrepareForm();
  void ApplyImageVisible();
  ///@}

  // ---- For derived components and tests ----
  /// Takes Paper (sizes and offsets in 0.1 mm, resolutions in dpi) as the
  /// stored paper record, as a stored form brings it along, and recomputes the
  /// geometry: with no printer installed it is the paper in use.
  void UseStoredPaper(const TvzPaperGeometry& Paper, const QString& PaperName,
                      const QString& BinName);
  /// The geometry of the last computation (device pixels, dpi and 0.1 mm).
  const TvzPaperGeometry& Geometry() const { return FGeometry; }
  ///@{
  /// The paper size the document was designed for (0.1 mm), and the stored
  /// orientation (0 portrait, 1 landscape).
  int DesignedPaperWidth() const { return FDesignedPaperWidth; }
  int DesignedPaperHeight() const { return FDesignedPaperHeight; }
  int StoredOrientation() const { return FOrientation; }
  ///@}
  /// The page pictures recorded so far of a dtCont document, page n at n - 1.
  const std::vector<std::unique_ptr<TMetafile>>& RecordedPages() const { return MetaImageList; }
  ///@{
  /// Pixel size of the current page picture (the viewport of the page mapping)
  /// and the mapping mode of page mappings.
  int MetaWidth() const { return MetaW; }
  int MetaHeight() const { return MetaH; }
  int MapMode() const { return ScaleMode; }
  ///@}
  /// The screen cursor put back after busy phases.
  TCursor SavedCursor() const { return SaveCursor; }
  ///@{
  /// Whether the window shows the pages, and whether the component created it.
  bool FormShowing() const { return FIsPrevFormShow; }
  bool FormCreatedHere() const { return FAutoCreateForm; }
  ///@}
  /// Page pictures composed as for the printer (no paper background) while set.
  void SetPrinting(bool V) { FPrinting = V; }

  /// What the pages depend on, as a key to compare: the component's stored
  /// settings, its settings object, the printer (and whatever set it since),
  /// the logical page size, the kind and number of pages, and which report
  /// events are assigned. A derived component adds what its run reads; an
  /// empty key means that it cannot be told (the pages are made again).
  virtual QByteArray PagesKey();
  /// Called by a derived MakePages that has made the pages: ExportPdf and
  /// Print take them as they are while PagesKey gives the same key.
  void PagesMade() { FMadeKey = PagesKey(); }
  /// Whether the recorded pages made last (PagesMade) still stand.
  bool PagesCurrent();
  ///@{
  /// Pages composed on the export's worker threads. DetachedPage is asked by
  /// ExportPdf, on the UI thread and in page order, for each page of a
  /// document drawn on demand: a composer that records the page on a worker
  /// (from data it took here), or an empty one (the default) to draw the page
  /// here through GetMetaImage. DetachedPagesDone follows the last page (also
  /// when the export fails); composers still in flight stay valid until the
  /// document destroys them on the UI thread.
  virtual TPageComposer DetachedPage(int Page);
  virtual void DetachedPagesDone() {}
  ///@}
  /// On the UI thread: makes this component (one of its own, never shown)
  /// compose pages as From does: its paper geometry and logical page, margins,
  /// page count, kinsoku rules, the printer's orientation and reference
  /// resolution, as for the printer (Printing) with no window messages let run.
  void CopyComposeState(TCustomvzPrev& From);
  /// On any thread, for a component set up by CopyComposeState: records page
  /// Page into Picture by Draw (in place of the drawing procedure) as
  /// GetMetaImage composes a page drawn on demand, without
  /// reaching the printer, the screen or the window messages.
  void ComposeDetached(int Page, TMetafile& Picture, const std::function<void()>& Draw);

  /// Set by the constructor of each published form.
  QString FAboutVCL;
  /// The internal settings object "Default", owned (as a component).
  TvzSetPrinter* FTempSetPrinter = nullptr;

private:
  // ---- Fields ----
  bool FNoPrinter = false;
  /// A stored paper record with a paper size was read with the form: without a
  /// printer the geometry keeps it instead of taking the settings' paper.
  bool FStoredPaperRecord = false;
  bool FUseOriginPaperSize = false;
  QString FPrinterName;
  QString FPaperName;
  QString FBinName;
  int FOrientation = 0;
  int FPaperNumber = 0;
  TvzSetPrinter* FvzSetPrinter = nullptr;
  /// The settings object last put onto the shared printer, and the printer's
  /// generation right after: unchanged, nothing has replaced them since.
  const TvzSetPrinter* FAssertedSettings = nullptr;
  uint64_t FAssertedGeneration = 0;
  QString FSavePrinterNameStr;
  TvzPrevBtnOptions FBtnOptions = DefaultBtnOptions;
  std::unique_ptr<TMetafile> FMetaImage;
  std::vector<std::unique_ptr<TMetafile>> MetaImageList;
  std::unique_ptr<TMetafileCanvas> FCanvas;
  int MetaW = 0, MetaH = 0;
  bool fgDisplay = true;
  /// The pages From..To of a print job or an export: the smaller first, both
  /// within the document, 0 or less meaning from the first or to the last.
  void PageRange(int From, int To, int& First, int& Last) const;
  /// Set while ExportPdf composes: page canvases let no window messages run.
  bool FQuietCompose = false;
  /// PagesKey when the pages were made last; empty: not made, or changed.
  QByteArray FMadeKey;
  /// Set while ExportPdf makes the pages: takes each recorded page, by its
  /// number, as soon as it is stored.
  std::function<void(int Page)> FPageSink;
  /// Counts the recordings (ClearPages): pages of one recording share it.
  uint64_t FRecording = 0;
  /// Set while ExportPdf makes the pages: packs the stored pages on a thread
  /// of its own, so that the page making goes on meanwhile (see StorePage).
  class TPagePacker;
  std::unique_ptr<TPagePacker> FPacker;
  /// Puts the pages that FPacker has packed in place of their plain copies;
  /// with Wait, every page handed to it. Raises the first packing error (the
  /// page is kept, packed in memory, all the same).
  void TakePackedPages(bool Wait);
  /// Starts FPacker, and stops it (the pages it has not packed yet stay
  /// plain).
  void StartPacker();
  void StopPacker() noexcept;
  /// Composes recorded page Page (within the recorded pages) for the page
  /// event handlers and the printer.
  TMetafile* ComposeRecorded(int Page);
  /// Composes page Page for the export and adds it to Pdf (FileName names it
  /// in errors).
  void AddExportPage(TPdfDocument& Pdf, int Page, const QString& FileName);
  /// Set by CopyComposeState: the orientation (-1: the settings object's) and
  /// the reference device of the page canvases (nullptr: the printer's).
  int FFixedOrientation = -1;
  std::shared_ptr<const TDeviceCaps> FComposeReference;
  QString FExportCreator = QStringLiteral("vzprint");
  int FExportThreads = 0;
  TPdfConformance FPdfConformance = pcNone;
  TPrevProc FProcName;
  TCursor FCursor = crHourGlass;
  QString FTitle;
  TCursor SaveCursor = crDefault;
  uint8_t KeyBoardState[256] = {};
  uint8_t DefaultKeyState = 0;
  bool FAutoCreateForm = false;
  bool FIsPrevFormShow = false;
  TForm* FForm = nullptr;
  QString FFormName;
  QPointer<QWidget> FFormParent;
  int FFormLeft = 20, FFormTop = 20, FFormWidth = 0, FFormHeight = 0;
  TvzPrevFormWindowState FFormWindowState = fwNormal;
  std::unique_ptr<QIcon> FFormIcon;
  TBorderIcons FFormBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormBorderStyle FFormBorderStyle = bsSizeable;
  TPosition FFormPosition = poDefault;
  bool FFormCanMove = true, FFormCanResize = true, FFormStatusBar = true;
  QString FStatusBarText;
  bool FFormIconBar = true;
  TColor FFormColor = clBtnFace;
  TvzPrevDrawType FDrawType = dtNone;
  TColor FPaperColor = clWhite;
  TvzPrevZoomType FZoomtype = ztWholePage;
  /// Unprintable margins, paper and printable sizes, resolutions and offsets.
  TvzPaperGeometry FGeometry;
  int FPrintOffsetX = 0, FPrintOffsetY = 0;
  int FPrintFromPage = 0, FPrintToPage = 0;
  double FPaperRatio = 0;
  double FViewPaperRatio = 0;
  int FViewWidth = 0, FViewHeight = 0;
  bool FViewClip = true;
  int FPageCount = 1, FPageNumber = 1;
  bool FImageDrag = true, FImageVisible = true, FImageShade = true;
  bool FInversePrint = false;
  int ScaleMode = 0;
  bool FPrinting = false;
  int FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
  int FHeaderMargin = 0, FFooterMargin = 0;
  int FDesignedPaperWidth = 0, FDesignedPaperHeight = 0;

  void SetMargin(int Index, int Value);
  /// The open recording canvas of a dtCont document (BeginDoc/NewPage until
  /// NewPage/EndDoc).
  bool RecordingOpen() const { return FDrawType == dtCont && FCanvas != nullptr; }
  void StorePage();
  void CloseRecording() noexcept;

  /// Stored properties.
  void WriteDesignPaperValue(TWriter* Writer);
  void ReadDesignPaperValue(TReader* Reader);
  void WritePrinterData(TStream& Stream);
  void ReadPrinterData(TStream& Stream);
};

/// The general-purpose published form of the preview component.
class TvzPrev : public TCustomvzPrev {
public:
  /// A component with its own printer settings and no document; AOwner (may
  /// be nullptr) destroys it.
  explicit TvzPrev(TComponent* AOwner);
  /// "TvzPrev", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzPrev"); }
  ///@{
  /// The operations of TCustomvzPrev.
  void BeginDoc() override { TCustomvzPrev::BeginDoc(); }
  void NewPage() override { TCustomvzPrev::NewPage(); }
  void EndDoc() override { TCustomvzPrev::EndDoc(); }
  void ShowModal() override { TCustomvzPrev::ShowModal(); }
  void Show() override { TCustomvzPrev::Show(); }
  void Print() override { TCustomvzPrev::Print(); }
  ///@}
  /// The stored settings and events: the component's published properties.
  void Publish(TPropertyList& Properties) override;
};

}  // namespace vz
