// SVG files as page pictures: Qt's SVG renderer paints through a paint
// engine that hands every shape to a picture's recorder as vectors (filled
// polygons in the recording's device pixels), images as images, and text as
// its outlines. The picture then replays like any recorded page, stretched
// into any rectangle and kept as vectors in a PDF or on a printer.
#include "SvgPicture.h"

#include "core/Exceptions.h"
#include "graphics/Picture.h"
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>

namespace vz {

namespace {

// A colour as it shows on white paper: what is transparent mixes with the white.
TColor OnPaper(const QColor& C, double Opacity) {
  const double A = std::clamp(C.alphaF() * Opacity, 0.0, 1.0);
  auto Mix = [A](int V) { return int(std::lround(V * A + 255 * (1 - A))); };
  return RGB(Mix(C.red()), Mix(C.green()), Mix(C.blue()));
}

// The one colour a brush stands for: its own, or the mean of a gradient's stops.
QColor BrushColour(const QBrush& B) {
  if (const QGradient* G = B.gradient()) {
    const QGradientStops Stops = G->stops();
    if (Stops.isEmpty()) return QColor(0, 0, 0, 0);
    double R = 0, Gr = 0, Bl = 0, A = 0;
    for (const QGradientStop& S : Stops) {
      R += S.second.redF();
      Gr += S.second.greenF();
      Bl += S.second.blueF();
      A += S.second.alphaF();
    }
    const double N = double(Stops.size());
    return QColor::fromRgbF(float(R / N), float(Gr / N), float(Bl / N), float(A / N));
  }
  return B.color();
}

class TRecordingEngine : public QPaintEngine {
public:
  explicit TRecordingEngine(TCanvasBackend* Target) : QPaintEngine(AllFeatures), FTarget(Target) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& State) override {
    const DirtyFlags F = State.state();
    if (F & DirtyPen) FPen = State.pen();
    if (F & DirtyBrush) FBrush = State.brush();
    if (F & DirtyTransform) FTransform = State.transform();
    if (F & DirtyOpacity) FOpacity = State.opacity();
    if (F & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled | DirtyTransform))
      FClipChanged = true;
  }

  void drawPath(const QPainterPath& Path) override {
    Fill(Path, FBrush);
    Stroke(Path);
  }

  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override {
    QPainterPath Path;
    Path.addPolygon(QPolygonF(QList<QPointF>(Points, Points + Count)));
    if (Mode != PolylineMode) {
      Path.closeSubpath();
      Path.setFillRule(Mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
      Fill(Path, FBrush);
    }
    Stroke(Path);
  }

  void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& Sr) override {
    drawImage(R, Pm.toImage(), Sr, Qt::AutoColor);
  }

  void drawImage(const QRectF& R, const QImage& Image, const QRectF& Sr,
                 Qt::ImageConversionFlags) override {
    if (Image.isNull()) return;
    SyncClip();
    const QImage Part = Sr.toAlignedRect() == Image.rect() ? Image : Image.copy(Sr.toAlignedRect());
    // Turned or sheared images keep their bounding box.
    const QRectF D = FTransform.mapRect(R);
    FTarget->Image(D.topLeft(), D.bottomRight(), Part);
  }

private:
  // Fills a path (in the painter's coordinates) with one colour as polygons
  // of the recording's device pixels. The polygons are filled alternately:
  // paths filled by winding are first made into paths that fill the same.
  void Fill(const QPainterPath& Path, const QBrush& Brush) {
    if (Brush.style() == Qt::NoBrush || Path.isEmpty()) return;
    const QColor C = BrushColour(Brush);
    if (C.alphaF() * FOpacity <= 0.0) return;
    QPainterPath Device = FTransform.map(Path);
    if (Device.fillRule() == Qt::WindingFill) Device = Device.simplified();
    SyncClip();
    FTarget->SetPen(TDevicePen{clBlack, psClear, 0});
    FTarget->SetBrush(TDeviceBrush{OnPaper(C, FOpacity), bsSolid});
    for (const QPolygonF& Poly : Device.toFillPolygons())
      if (Poly.size() >= 3) FTarget->Polygon(Poly.constData(), int(Poly.size()));
  }

  // Strokes become the outlines of the stroke, filled in the pen's colour.
  void Stroke(const QPainterPath& Path) {
    if (FPen.style() == Qt::NoPen || Path.isEmpty()) return;
    QPainterPathStroker Stroker(FPen);
    if (FPen.isCosmetic() || FPen.widthF() <= 0) {
      // A hairline: one pixel of the recording wide, whatever the transform.
      Stroker.setWidth(1);
      QPainterPath Outline = Stroker.createStroke(FTransform.map(Path));
      const QTransform Saved = FTransform;
      FTransform = QTransform();
      Fill(Outline, FPen.brush());
      FTransform = Saved;
      return;
    }
    Fill(Stroker.createStroke(Path), FPen.brush());
  }

  void SyncClip() {
    if (!FClipChanged) return;
    FClipChanged = false;
    TDeviceClip Clip;
    if (QPainter* P = painter(); P && P->hasClipping()) {
      Clip.Active = true;
      Clip.Path = P->transform().map(P->clipPath());
    }
    FTarget->SetClip(Clip);
  }

  TCanvasBackend* FTarget;
  QPen FPen;
  QBrush FBrush;
  QTransform FTransform;
  double FOpacity = 1;
  bool FClipChanged = true;
};

// A paint device of a given pixel size at 96 dpi that paints through the engine.
class TRecordingDevice : public QPaintDevice {
public:
  TRecordingDevice(TCanvasBackend* Target, int Width, int Height)
      : FEngine(Target), FWidth(Width), FHeight(Height) {}
  QPaintEngine* paintEngine() const override { return &FEngine; }

protected:
  int metric(PaintDeviceMetric M) const override {
    switch (M) {
      case PdmWidth: return FWidth;
      case PdmHeight: return FHeight;
      case PdmWidthMM: return int(std::lround(FWidth * 25.4 / 96));
      case PdmHeightMM: return int(std::lround(FHeight * 25.4 / 96));
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  mutable TRecordingEngine FEngine;
  int FWidth, FHeight;
};

// Whether the SVG names any file outside itself (images by path or address,
// style sheets, entities): such a picture is refused rather than have its
// content decide what else is read.
QString OutsideReference(const QByteArray& Bytes) {
  QXmlStreamReader Xml(Bytes);
  while (!Xml.atEnd()) {
    const auto Token = Xml.readNext();
    if (Token == QXmlStreamReader::DTD && !Xml.entityDeclarations().isEmpty())
      return QStringLiteral("an entity declaration");
    if (Token == QXmlStreamReader::ProcessingInstruction)
      return Xml.processingInstructionTarget().toString();
    if (Token != QXmlStreamReader::StartElement) continue;
    for (const QXmlStreamAttribute& A : Xml.attributes()) {
      if (A.name() != u"href") continue;
      const QString Ref = A.value().toString().trimmed();
      if (!Ref.startsWith(u'#') && !Ref.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
        return Ref;
    }
  }
  return QString();
}

}  // namespace

void LoadSvgPicture(TMetafile& Picture, const QString& FileName) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
  const QByteArray Bytes = F.readAll();
  const auto Bad = [&] {
    return EInvalidGraphic(QStringLiteral("\"%1\" is not a valid picture file").arg(FileName));
  };
  const QString Outside = OutsideReference(Bytes);
  if (!Outside.isEmpty())
    throw EInvalidGraphic(
        QStringLiteral("\"%1\" refers to something outside the file (%2)").arg(FileName, Outside));
  QSvgRenderer Svg(Bytes);
  if (!Svg.isValid()) throw Bad();
  const QSize Size = Svg.defaultSize();
  if (Size.width() <= 0 || Size.height() <= 0 || Size.width() > 100000 || Size.height() > 100000)
    throw Bad();

  // The picture's own size: the SVG's pixels at 96 dpi.
  Picture.Clear();
  Picture.SetMMWidth(int(std::lround(Size.width() * 2540.0 / 96)));
  Picture.SetMMHeight(int(std::lround(Size.height() * 2540.0 / 96)));
  TMetafileCanvas Recording(&Picture, nullptr);
  TRecordingDevice Device(Recording.Backend(), Picture.Width(), Picture.Height());
  QPainter P(&Device);
  Svg.render(&P, QRectF(0, 0, Picture.Width(), Picture.Height()));
}

}  // namespace vz
