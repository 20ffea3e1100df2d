#pragma once
// The project's own PDF writer: a paint device whose engine writes each page's
// drawing as PDF content, the fonts as subsets that keep their glyph ids (with
// a Unicode map built from the text each glyph was drawn for), images once per
// document, and the objects' cross-reference table at the end.
//
// User space of a page is the device's pixels, y down; each content stream
// begins with the one transform onto the page's points. State is written only
// when it changes: a clip change ends the clip's save level and opens a new
// one, colours, widths and dashes follow as drawing needs them.

#include "graphics/PdfDocument.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vz::pdf {

// A number as PDF content writes it: fixed point with at most Decimals
// places, trailing zeros dropped, never "-0".
void AppendNumber(QByteArray& Out, double V, int Decimals = 2);
// UTF-16BE code units in hexadecimal, four digits each.
QByteArray Utf16Hex(const QString& S);
// A text string: UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray TextString(const QString& S);

// Object numbers, offsets and the cross-reference table.
class TObjects {
public:
  explicit TObjects(QIODevice& Out);
  int Reserve();  // a new object number, written later
  void Write(const QByteArray& Data);
  void WriteObject(int Id, const QByteArray& Body);  // "<body>" as object Id
  // A stream object; Dict holds the dictionary's entries without << >>
  // and without /Length and /Filter.
  void WriteStream(int Id, const QByteArray& Dict, const QByteArray& Data, bool Compress = true);
  void Finish(int Root, int Info);  // xref and trailer

private:
  QIODevice& FOut;
  qint64 FPos = 0;
  std::vector<qint64> FOffsets;  // by object number; 0: reserved, not written
};

// The fonts of a document: glyphs used, what text each stands for, and the
// embedded subsets written at the end.
class TFonts {
public:
  struct TShown {
    const QByteArray* Resource = nullptr;  // "/F3"
    unsigned Code = 0;                     // what the content shows
    int Digits = 4;                        // hexadecimal digits of the code
    int Width = 0;  // advance in thousandths of the em, as the font's widths give it
  };
  TFonts();
  ~TFonts();
  TShown Use(const TPdfGlyphRun& Run, quint32 Glyph, const QString& Text);
  // Writes every font (subset, widths, Unicode map) and returns the
  // entries of the resources' font dictionary.
  QByteArray WriteAll(TObjects& Objects);

private:
  struct TFace;
  std::unique_ptr<TFace> NewFace(const TPdfGlyphRun& Run);
  std::unordered_map<const void*, std::unique_ptr<TFace>> FFaces;
  std::vector<TFace*> FOrder;
  const void* FLastId = nullptr;  // the face of the glyph before
  TFace* FLast = nullptr;
  int FNextName = 1;
};

class TWriter;

class TEngine final : public QPaintEngine {
public:
  explicit TEngine(TWriter& Writer);
  bool begin(QPaintDevice*) override;
  bool end() override;
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& State) override;
  void drawPath(const QPainterPath& Path) override;
  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override;
  void drawLines(const QLineF* Lines, int Count) override;
  void drawRects(const QRectF* Rects, int Count) override;
  void drawPixmap(const QRectF& R, const QPixmap& Pixmap, const QRectF& Source) override;
  void drawImage(const QRectF& R, const QImage& Image, const QRectF& Source,
                 Qt::ImageConversionFlags Flags) override;
  using QPaintEngine::drawLines;
  using QPaintEngine::drawPolygon;
  using QPaintEngine::drawRects;

  void DrawGlyphs(const TPdfGlyphRun& Run);
  void StartPage(QByteArray* Content);
  void FinishPage();  // closes what the page's content left open

private:
  // What the content has set, within the current save level.
  struct TGs {
    QByteArray Fill = "0 g", Stroke = "0 G", Width = "1 w", Cap = "0 J", Join = "0 j",
               Dash = "[] 0 d", Alpha;
  };
  void FlushClip();
  void SetOp(QByteArray TGs::*Field, const QByteArray& Op);
  bool SetFillFromBrush(const QBrush& B);
  bool SetStrokeFromPen(double& DeviceScale);
  void SetAlpha(int Fill, int Stroke);
  void DrawShape(const std::function<void(const QTransform&)>& Emit, bool Closed, bool EvenOdd,
                 bool CanFill);
  void DrawImageObject(const QRectF& R, qint64 Key, const std::function<QImage()>& Image);

  TWriter& FWriter;
  QByteArray* FOut = nullptr;
  QTransform FMatrix;
  QPen FPen;
  QBrush FBrush;
  double FOpacity = 1;
  bool FClipEnabled = false;
  QList<QPainterPath> FClips;  // device pixels
  bool FClipDirty = true;
  // The clips the content has set, each in a save level of its own, with
  // the state that its restore gives back.
  struct TClipLevel {
    QPainterPath Path;
    TGs Saved;
    int FillAlpha, StrokeAlpha;
  };
  std::vector<TClipLevel> FLevels;
  TGs FGs;
  int FFillAlpha = 255, FStrokeAlpha = 255;  // what the content has set
  // A text object left open for the next glyphs under the same matrix.
  void EndText();
  bool FTextOpen = false;
  QTransform FTextMatrix;
  QPointF FTextLine;
  const QByteArray* FTextFont = nullptr;
};

class TPageDevice final : public QPaintDevice {
public:
  explicit TPageDevice(TWriter& Writer) : FWriter(Writer) {}
  QPaintEngine* paintEngine() const override;
  // The device covers Area (points from the sheet's top-left corner).
  void SetArea(const QRectF& Area, double DpiX, double DpiY);
  const QRectF& Area() const { return FArea; }

protected:
  int metric(PaintDeviceMetric M) const override;

private:
  TWriter& FWriter;
  QRectF FArea{0, 0, 595, 842};
  double FDpiX = 1200, FDpiY = 1200;
};

class TWriter {
public:
  TWriter(QIODevice& Out, const QString& Title, const QString& Creator);
  ~TWriter();
  QPaintDevice& Device() { return FDevice; }
  // Ends the page being drawn (if any) and starts a sheet of SheetPt
  // points whose device pixels (DpiX by DpiY an inch) cover AreaPt, points
  // from the sheet's top-left corner (the whole sheet where it is empty).
  void NewPage(const QSizeF& SheetPt, double DpiX, double DpiY, QRectF AreaPt = QRectF());
  void Finish();
  int PageCount() const { return int(FPages.size()) + (FInPage ? 1 : 0); }

  // Resources shared by every page.
  TFonts& Fonts() { return FFonts; }
  QByteArray HatchPattern(Qt::BrushStyle Style);  // "/P2"
  QByteArray AlphaState(int Fill, int Stroke);    // "/G1"
  // "/Im3" for an image drawn before under Key, else writes Make()'s image.
  QByteArray ImageObject(qint64 Key, const std::function<QImage()>& Make);

private:
  friend class TEngine;
  friend class TPageDevice;
  void EndPage();
  TObjects FObjects;
  TFonts FFonts;
  TEngine FEngine;
  TPageDevice FDevice;
  QString FTitle, FCreator;
  int FPagesId, FResourcesId, FCatalogId, FInfoId;
  std::vector<int> FPages;
  bool FInPage = false;
  QSizeF FSheet;
  double FUserUnit = 1;  // points per unit of the current page
  QByteArray FContent;
  QHash<int, QByteArray> FPatterns;  // brush style: name
  QByteArray FPatternEntries;
  QHash<int, QByteArray> FAlphas;  // fill << 8 | stroke: name
  QByteArray FAlphaEntries;
  QHash<qint64, QByteArray> FImages;
  QByteArray FImageEntries;
};

}  // namespace vz::pdf
