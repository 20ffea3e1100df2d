#include "PdfWriter.h"

#include "graphics/Picture.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <libdeflate.h>
#include <optional>

namespace vz::pdf {

// ---- Streams and objects -----------------------------------------------------------

namespace {

struct TCompressor {
  explicit TCompressor(int Level) : C(libdeflate_alloc_compressor(Level)) {}
  ~TCompressor() { libdeflate_free_compressor(C); }
  libdeflate_compressor* C;
};

}  // namespace

QByteArray Deflate(const QByteArray& Data, int Level) {
  // Made at a thread's first stream of the level: a compressor holds over
  // half a megabyte, and an export's workers compress page content only.
  thread_local std::optional<TCompressor> Streams, Contents;
  std::optional<TCompressor>& Kept = Level == kContentLevel ? Contents : Streams;
  if (!Kept) Kept.emplace(Level == kContentLevel ? kContentLevel : kStreamLevel);
  const TCompressor& Z = *Kept;
  if (!Z.C) return {};
  QByteArray Out;
  Out.resize(qsizetype(libdeflate_zlib_compress_bound(Z.C, size_t(Data.size()))));
  const size_t N = libdeflate_zlib_compress(Z.C, Data.constData(), size_t(Data.size()), Out.data(),
                                            size_t(Out.size()));
  if (N == 0) return {};
  Out.resize(qsizetype(N));
  return Out;
}

TObjects::TObjects(QIODevice& Out, const char* Version) : FOut(Out), FOffsets(1, 0) {
  Write(QByteArray("%PDF-") + Version + "\n%\xE2\xE3\xCF\xD3\n");
}

// Gives out an id before its object exists, so that objects can refer to ones written later. Its
// offset stays 0 until the object is written.
int TObjects::Reserve() {
  FOffsets.push_back(0);
  return int(FOffsets.size() - 1);
}

// All output has to pass through here: FPos counts the bytes itself instead of asking the device,
// and the cross-reference table is built from it.
void TObjects::Write(const QByteArray& Data) {
  FOut.write(Data);
  FPos += Data.size();
}

// Id must come from Reserve. Objects may be written in any order of ids, as the offset is noted
// per id just before the bytes go out.
void TObjects::WriteObject(int Id, const QByteArray& Body) {
  FOffsets[size_t(Id)] = FPos;
  Write(QByteArray::number(Id) + " 0 obj\n" + Body + "\nendobj\n");
}

void TObjects::WriteStream(int Id, const QByteArray& Dict, const QByteArray& Data, bool Compress) {
  QByteArray Packed;
  if (Compress) Packed = Deflate(Data);
  const bool Packs = Compress && !Packed.isEmpty();
  WritePacked(Id, Dict, Packs ? Packed : Data, Packs);
}

void TObjects::WritePacked(int Id, const QByteArray& Dict, const QByteArray& Body, bool Packed) {
  FOffsets[size_t(Id)] = FPos;
  Write(QByteArray::number(Id) + " 0 obj\n<<" + Dict + " /Length " +
        QByteArray::number(Body.size()) + (Packed ? " /Filter /FlateDecode" : "") + ">>\nstream\n");
  Write(Body);
  Write("\nendstream\nendobj\n");
}

void TObjects::Finish(int Root, int Info, const QByteArray& Id) {
  const qint64 XRef = FPos;
  QByteArray Out = "xref\n0 " + QByteArray::number(qsizetype(FOffsets.size())) + "\n";
  Out += "0000000000 65535 f \n";
  for (size_t I = 1; I < FOffsets.size(); ++I) {
    if (FOffsets[I] == 0) Out += "0000000000 00000 f \n";
    else Out += QByteArray::number(FOffsets[I]).rightJustified(10, '0') + " 00000 n \n";
  }
  Out += "trailer\n<</Size " + QByteArray::number(qsizetype(FOffsets.size())) + " /Root " +
         Ref(Root) + " /Info " + Ref(Info) +
         (Id.isEmpty() ? QByteArray() : " /ID [" + Id + " " + Id + "]") + ">>\nstartxref\n" +
         QByteArray::number(XRef) + "\n%%EOF\n";
  Write(Out);
}

std::shared_ptr<const TImageData> TImageCache::Find(qint64 Key) {
  std::lock_guard<std::mutex> L(FLock);
  auto It = FImages.find(Key);
  return It == FImages.end() ? nullptr : It->second;
}

void TImageCache::Keep(qint64 Key, std::shared_ptr<const TImageData> Data) {
  std::lock_guard<std::mutex> L(FLock);
  FImages.emplace(Key, std::move(Data));
}

// ---- Paths ---------------------------------------------------------------------------

namespace {

void AppendPath(QByteArray& Out, const QPainterPath& Path, const QTransform& T) {
  const int N = Path.elementCount();
  QPointF Start, Last;
  int InSub = 0;
  auto Close = [&] {
    if (InSub > 1 && Last == Start) Out += "h\n";
  };
  for (int I = 0; I < N; ++I) {
    const QPainterPath::Element E = Path.elementAt(I);
    const QPointF P = T.map(QPointF(E.x, E.y));
    switch (E.type) {
      case QPainterPath::MoveToElement:
        Close();
        PointOp(Out, P, "m\n");
        Start = Last = QPointF(E.x, E.y);
        InSub = 1;
        break;
      case QPainterPath::LineToElement:
        PointOp(Out, P, "l\n");
        Last = QPointF(E.x, E.y);
        ++InSub;
        break;
      case QPainterPath::CurveToElement: {
        if (I + 2 >= N) return;
        const QPainterPath::Element E2 = Path.elementAt(I + 1), E3 = Path.elementAt(I + 2);
        const QPointF P2 = T.map(QPointF(E2.x, E2.y)), P3 = T.map(QPointF(E3.x, E3.y));
        Num(Out, P.x());
        Num(Out, P.y());
        Num(Out, P2.x());
        Num(Out, P2.y());
        Num(Out, P3.x());
        Num(Out, P3.y());
        Out += "c\n";
        Last = QPointF(E3.x, E3.y);
        ++InSub;
        I += 2;
        break;
      }
      case QPainterPath::CurveToDataElement: break;
    }
  }
  Close();
}

// A path that is one axis-aligned rectangle (as a rectangle clip reads back).
bool RectOf(const QPainterPath& Path, QRectF& R) {
  // Four corners, or five with the return to the first. Each point must lie on a corner of the
  // bounding box; where rounding makes the comparison fail, FlushClip writes the path out point by
  // point instead.
  if (Path.elementCount() != 5 && Path.elementCount() != 4) return false;
  R = Path.boundingRect();
  for (int I = 0; I < Path.elementCount(); ++I) {
    const QPainterPath::Element E = Path.elementAt(I);
    if (E.type == QPainterPath::CurveToElement) return false;
    if ((E.x != R.left() && E.x != R.right()) || (E.y != R.top() && E.y != R.bottom()))
      return false;
  }
  return true;
}

void AppendRect(QByteArray& Out, const QRectF& R) {
  Num(Out, R.x());
  Num(Out, R.y());
  Num(Out, R.width());
  Num(Out, R.height());
  Out += "re\n";
}

void ColorOp(QByteArray& Out, const QColor& C, bool Stroke) {
  const QColor R = C.toRgb();
  if (R.red() == R.green() && R.green() == R.blue()) {
    Num(Out, R.redF(), 3);
    Out += Stroke ? "G" : "g";
  } else {
    Num(Out, R.redF(), 3);
    Num(Out, R.greenF(), 3);
    Num(Out, R.blueF(), 3);
    Out += Stroke ? "RG" : "rg";
  }
}

// Relies on Qt numbering the six line patterns one after the other.
bool IsHatch(Qt::BrushStyle S) { return S >= Qt::HorPattern && S <= Qt::DiagCrossPattern; }

// Coverage of the dense patterns, drawn as their colour at that opacity.
int DenseCoverage(Qt::BrushStyle S) {
  // Values are out of 255. Styles not named here, solid and hatched ones among them, count as full
  // coverage.
  switch (S) {
    case Qt::Dense1Pattern: return 240;
    case Qt::Dense2Pattern: return 224;
    case Qt::Dense3Pattern: return 160;
    case Qt::Dense4Pattern: return 128;
    case Qt::Dense5Pattern: return 96;
    case Qt::Dense6Pattern: return 32;
    case Qt::Dense7Pattern: return 16;
    default: return 255;
  }
}

// Scale of a transform that keeps shapes similar (no shear, equal axes); 0
// for any other.
double SimilarScale(const QTransform& T) {
  if (T.type() == QTransform::TxProject) return 0;
  // The lengths of the two mapped axes must agree and the axes must be at right angles. A quarter
  // turn at scale 2 maps them to (0, 2) and (-2, 0) and gives 2; scales of 2 and 3 give 0.
  const double A = std::hypot(T.m11(), T.m12()), B = std::hypot(T.m21(), T.m22());
  if (A <= 0 || std::abs(A - B) > 1e-6 * A) return 0;
  if (std::abs(T.m11() * T.m21() + T.m12() * T.m22()) > 1e-6 * A * B) return 0;
  return A;
}

}  // namespace

// ---- Engine --------------------------------------------------------------------------

TEngine::TEngine(TPageBuilder& Builder)
    : QPaintEngine(PrimitiveTransform | PatternTransform | PixmapTransform | PatternBrush |
                   AlphaBlend | PainterPaths | Antialiasing | BrushStroke | ConstantOpacity |
                   MaskedBrush | PaintOutsidePaintEvent),
      FBuilder(Builder) {}

// Starting and ending the painter touches no content. Pages open and close through StartPage and
// FinishPage, so one painter can stay active over many pages.
bool TEngine::begin(QPaintDevice*) {
  setActive(true);
  return true;
}

bool TEngine::end() {
  setActive(false);
  return true;
}

void TEngine::StartPage(QByteArray* Content) {
  FOut = Content;
  FStrokeKnown = false;  // (the document's level may have changed what Flat gives)
  FGs = TGs();
  FFillAlpha = FStrokeAlpha = 255;
  FLevels.clear();
  FTextOpen = false;
  FPathOpen = false;
  FClipDirty = true;
}

void TEngine::FinishPage() {
  if (FOut) {
    EndPath();
    EndText();
    for (size_t I = 0; I < FLevels.size(); ++I) *FOut += "Q\n";
  }
  FLevels.clear();
  FOut = nullptr;
}

void TEngine::EndPath() {
  if (!FPathOpen) return;
  *FOut += "S\n";
  FPathOpen = false;
}

// To be called before paths, images, q, Q or cm, which a text object may not hold. Colour, line
// width and gs are allowed inside one, so DrawGlyphs can change them and go on.
void TEngine::EndText() {
  if (!FTextOpen) return;
  *FOut += "ET\n";
  FTextOpen = false;
}

// Records state and writes nothing; the drawing methods write what they need. The transform is
// taken first because the clips below are mapped with it.
void TEngine::updateState(const QPaintEngineState& S) {
  const DirtyFlags F = S.state();
  if (F & DirtyTransform) FMatrix = S.transform();
  if (F & DirtyPen) FPen = S.pen();
  if (F & DirtyBrush) FBrush = S.brush();
  if (F & DirtyOpacity) FOpacity = S.opacity();
  if (F & DirtyClipEnabled) {
    FClipEnabled = S.isClipEnabled();
    FClipDirty = true;
  }
  // Clips are kept in device pixels, so a later change of the transform does not move them.
  // Replacing with A and then intersecting with B leaves the list A, B, which FlushClip nests to
  // get the intersection.
  auto Clip = [&](const QPainterPath& Path, Qt::ClipOperation Op) {
    switch (Op) {
      case Qt::NoClip:
        FClips.clear();
        FClipEnabled = false;
        break;
      case Qt::ReplaceClip:
        FClips.clear();
        FClips.append(FMatrix.map(Path));
        FClipEnabled = true;
        break;
      case Qt::IntersectClip:
        FClips.append(FMatrix.map(Path));
        FClipEnabled = true;
        break;
    }
    FClipDirty = true;
  };
  if (F & DirtyClipPath) Clip(S.clipPath(), S.clipOperation());
  if (F & DirtyClipRegion) {
    QPainterPath P;
    P.addRegion(S.clipRegion());
    Clip(P, S.clipOperation());
  }
}

void TEngine::FlushClip() {
  if (!FClipDirty) return;
  FClipDirty = false;
  // The wanted clips, a path the same as the one before it left out.
  QList<const QPainterPath*> Want;
  if (FClipEnabled)
    for (const QPainterPath& P : FClips)
      if (Want.isEmpty() || !(*Want.back() == P)) Want.push_back(&P);
  // What the content holds already stays; the rest is restored away and
  // the new clips are set, each in a save level of its own.
  size_t Keep = 0;
  while (Keep < FLevels.size() && Keep < size_t(Want.size()) && FLevels[Keep].Path == *Want[Keep])
    ++Keep;
  if (Keep == FLevels.size() && Keep == size_t(Want.size())) return;
  EndPath();
  EndText();
  while (FLevels.size() > Keep) {
    *FOut += "Q\n";
    FGs = FLevels.back().Saved;
    FFillAlpha = FLevels.back().FillAlpha;
    FStrokeAlpha = FLevels.back().StrokeAlpha;
    FLevels.pop_back();
  }
  for (qsizetype I = qsizetype(Keep); I < Want.size(); ++I) {
    const QPainterPath& P = *Want[I];
    FLevels.push_back({P, FGs, FFillAlpha, FStrokeAlpha});
    *FOut += "q\n";
    QRectF R;
    if (RectOf(P, R)) AppendRect(*FOut, R);
    else AppendPath(*FOut, P, QTransform());
    *FOut += P.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
  }
}

void TEngine::SetOp(QByteArray TGs::*Field, const QByteArray& Op) {
  if (FGs.*Field == Op) return;
  EndPath();
  FGs.*Field = Op;
  *FOut += Op;
  *FOut += '\n';
}

void TEngine::SetAlpha(int Fill, int Stroke) {
  if (Fill == FFillAlpha && Stroke == FStrokeAlpha) return;
  EndPath();
  FFillAlpha = Fill;
  FStrokeAlpha = Stroke;
  *FOut += FBuilder.AlphaState(Fill, Stroke);
  *FOut += " gs\n";
}

// Sets the fill for the brush; false where it fills nothing.
bool TEngine::SetFillFromBrush(const QBrush& B) {
  const Qt::BrushStyle S = B.style();
  if (S == Qt::NoBrush) return false;
  if (S == Qt::TexturePattern) return SetTextureFill(B);
  int Alpha = qRound(B.color().alphaF() * FOpacity * DenseCoverage(S));
  if (Alpha <= 0) return false;
  const QColor C = Flat(B.color(), Alpha);
  FScratch.resize(0);
  if (IsHatch(S)) {
    FScratch += "/CSP cs ";
    const QColor R = C.toRgb();
    Num(FScratch, R.redF(), 3);
    Num(FScratch, R.greenF(), 3);
    Num(FScratch, R.blueF(), 3);
    FScratch += FBuilder.HatchPattern(S);
    FScratch += " scn";
  } else {
    ColorOp(FScratch, C, false);
  }
  SetOp(&TGs::Fill, FScratch);
  SetAlpha(std::min(Alpha, 255), FStrokeAlpha);
  return true;
}

// Sets the stroke for the pen; false where it draws nothing. DeviceScale
// gives what one unit of the pen's width is in device pixels (0: the pen
// is stroked under the painter's transform). Mergeable: a solid opaque
// stroke, the same drawn once or as part of a longer path.
bool TEngine::SetStrokeFromPen(double& DeviceScale, bool& Mergeable) {
  // (Pens of the same style compare equal whatever their dash offsets.)
  if (!FStrokeKnown || FStroke.Opacity != FOpacity || !(FStroke.Matrix == FMatrix) ||
      !(FStroke.Pen == FPen) || FStroke.Pen.dashOffset() != FPen.dashOffset())
    MakeStroke();
  const TStroke& S = FStroke;
  if (!S.Visible) return false;
  DeviceScale = S.DeviceScale;
  SetOp(&TGs::Stroke, S.Color);
  SetOp(&TGs::Width, S.Width);
  // Caps and joins of the thinnest line do not show: left as they are.
  if (S.Wide) {
    SetOp(&TGs::Cap, S.Cap);
    SetOp(&TGs::Join, S.Join);
  }
  SetOp(&TGs::Dash, S.Dash);
  SetAlpha(FFillAlpha, S.Alpha);
  Mergeable = S.Mergeable;
  return true;
}

void TEngine::MakeStroke() {
  TStroke& S = FStroke;
  S.Pen = FPen;
  S.Matrix = FMatrix;
  S.Opacity = FOpacity;
  FStrokeKnown = true;
  S.Visible = false;
  if (FPen.style() == Qt::NoPen || FPen.brush().style() == Qt::NoBrush) return;
  int Alpha = qRound(FPen.color().alphaF() * FOpacity * 255);
  if (Alpha <= 0) return;
  S.Visible = true;
  const QColor C = Flat(FPen.color(), Alpha);
  const double Similar = SimilarScale(FMatrix);
  S.DeviceScale = FPen.isCosmetic() ? 1 : Similar;
  const double W = FPen.widthF() * (S.DeviceScale > 0 ? S.DeviceScale : 1);
  S.Color.resize(0);
  ColorOp(S.Color, C, true);
  S.Width.resize(0);
  Num(S.Width, W, 3);
  S.Width += 'w';
  S.Wide = W > 0;
  S.Cap = FPen.capStyle() == Qt::RoundCap    ? QByteArrayLiteral("1 J")
          : FPen.capStyle() == Qt::SquareCap ? QByteArrayLiteral("2 J")
                                             : QByteArrayLiteral("0 J");
  S.Join = FPen.joinStyle() == Qt::RoundJoin   ? QByteArrayLiteral("1 j")
           : FPen.joinStyle() == Qt::BevelJoin ? QByteArrayLiteral("2 j")
                                               : QByteArrayLiteral("0 j");
  const bool Solid = FPen.style() == Qt::SolidLine;
  if (!Solid) {
    S.Dash.resize(0);
    S.Dash += '[';
    const double Unit = W > 0 ? W : 1;
    for (qreal D : FPen.dashPattern()) Num(S.Dash, D * Unit);
    S.Dash += "] ";
    Num(S.Dash, FPen.dashOffset() * Unit);
    S.Dash += 'd';
  } else {
    S.Dash = QByteArrayLiteral("[] 0 d");
  }
  S.Alpha = std::min(Alpha, 255);
  // Dashes start anew on each subpath, and overlaps of a translucent path
  // are painted once: only solid opaque strokes join the path before.
  S.Mergeable = Solid && Alpha >= 255 && S.DeviceScale > 0;
}

// Fills (with the brush) and strokes (with the pen) what Emit writes; Emit
// writes the path mapped by the transform it is given.
void TEngine::DrawShape(const TEmit& Emit, bool Closed, bool EvenOdd, bool CanFill) {
  if (!FOut) return;
  FlushClip();
  EndText();
  const bool Fill = CanFill && Closed && SetFillFromBrush(FBrush);
  if (Fill) EndPath();
  double Scale = 1;
  bool Mergeable = false;
  const bool Stroke = SetStrokeFromPen(Scale, Mergeable);
  if (!Fill && !Stroke) return;
  if (!Fill && Mergeable) {
    // A rule after a rule of the same pen continues its path.
    Emit(FMatrix);
    FPathOpen = true;
    return;
  }
  EndPath();
  if (Stroke && Scale == 0) {
    // A pen that the transform shears or stretches: stroked in the
    // painter's own units under its transform.
    if (Fill) {
      Emit(FMatrix);
      *FOut += EvenOdd ? "f*\n" : "f\n";
    }
    *FOut += "q\n";
    Matrix(*FOut, FMatrix);
    *FOut += "cm\n";
    Emit(QTransform());
    *FOut += "S\nQ\n";
    return;
  }
  Emit(FMatrix);
  if (Fill && Stroke) *FOut += EvenOdd ? "B*\n" : "B\n";
  else if (Fill) *FOut += EvenOdd ? "f*\n" : "f\n";
  else *FOut += "S\n";
}

void TEngine::drawPath(const QPainterPath& Path) {
  if (Path.isEmpty()) return;
  DrawShape([&](const QTransform& T) { AppendPath(*FOut, Path, T); }, true,
            Path.fillRule() == Qt::OddEvenFill, true);
}

void TEngine::drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) {
  if (Count < 2) return;
  const bool Closed = Mode != PolylineMode;
  DrawShape(
      [&](const QTransform& T) {
        for (int I = 0; I < Count; ++I) {
          const QPointF P = T.map(Points[I]);
          PointOp(*FOut, P, I == 0 ? "m\n" : "l\n");
        }
        if (Closed) *FOut += "h\n";
      },
      Closed, Mode == OddEvenMode, true);
}

void TEngine::drawLines(const QLineF* Lines, int Count) {
  if (Count <= 0) return;
  DrawShape(
      [&](const QTransform& T) {
        for (int I = 0; I < Count; ++I) {
          const QPointF A = T.map(Lines[I].p1()), B = T.map(Lines[I].p2());
          PointOp(*FOut, A, "m\n");
          PointOp(*FOut, B, "l\n");
        }
      },
      false, false, false);
}

void TEngine::drawRects(const QRectF* Rects, int Count) {
  if (Count <= 0) return;
  DrawShape(
      [&](const QTransform& T) {
        // Moving and scaling keep a rectangle upright, so the short re form will do. A rotated or
        // sheared one has to be written as a path of mapped corners.
        const bool Upright = T.type() <= QTransform::TxScale;
        for (int I = 0; I < Count; ++I) {
          if (Upright) {
            AppendRect(*FOut, T.mapRect(Rects[I].normalized()));
          } else {
            QPainterPath P;
            P.addRect(Rects[I]);
            AppendPath(*FOut, P, T);
          }
        }
      },
      true, false, true);
}

void TEngine::DrawImageObject(const QRectF& R, qint64 Key, const std::function<QImage()>& Make) {
  if (!FOut || R.isEmpty()) return;
  FlushClip();
  EndPath();
  EndText();
  const QByteArray Name = FBuilder.ImageObject(Key, Make);
  if (Name.isEmpty()) return;
  if (FBuilder.Opaque() && FOpacity < 1) {
    FBuilder.Refuse(QStringLiteral("a picture drawn translucent"));
    return;
  }
  SetAlpha(qRound(FOpacity * 255), FStrokeAlpha);
  const QTransform Place =
      QTransform(R.width(), 0, 0, -R.height(), R.x(), R.y() + R.height()) * FMatrix;
  *FOut += "q\n";
  Matrix(*FOut, Place);
  *FOut += "cm\n";
  *FOut += Name;
  *FOut += " Do\nQ\n";
}

void TEngine::drawPixmap(const QRectF& R, const QPixmap& Pixmap, const QRectF& Source) {
  if (Pixmap.isNull()) return;
  // The cache key names the whole pixmap and says nothing about a part, so a part goes without a
  // key and is written anew each time. Its rectangle is widened to whole pixels.
  const bool Whole = Source == QRectF(Pixmap.rect());
  const qint64 Key = Whole ? Pixmap.cacheKey() : 0;
  DrawImageObject(R, Key, [&] {
    return Whole ? Pixmap.toImage() : Pixmap.copy(Source.toAlignedRect()).toImage();
  });
}

void TEngine::drawImage(const QRectF& R, const QImage& Image, const QRectF& Source,
                        Qt::ImageConversionFlags) {
  if (Image.isNull()) return;
  const bool Whole = Source == QRectF(Image.rect());
  const qint64 Key = Whole ? Image.cacheKey() : 0;
  DrawImageObject(R, Key, [&] { return Whole ? Image : Image.copy(Source.toAlignedRect()); });
}

void TEngine::DrawGlyphs(const TPdfGlyphRun& Run) {
  if (!FOut || Run.Count <= 0 || !(Run.Em > 0)) return;
  FlushClip();
  int Alpha = qRound(Run.Color.alphaF() * FOpacity * 255);
  if (Alpha <= 0) return;
  const QColor Color = Flat(Run.Color, Alpha);
  if (FTextFill.isEmpty() || Color != FTextColor) {
    FTextColor = Color;
    FTextFill.resize(0);
    ColorOp(FTextFill, Color, false);
  }
  SetOp(&TGs::Fill, FTextFill);
  const bool Bold = Run.BoldStroke > 0;
  if (Bold) {
    FScratch.resize(0);
    ColorOp(FScratch, Color, true);
    SetOp(&TGs::Stroke, FScratch);
    FScratch.resize(0);
    Num(FScratch, Run.BoldStroke * std::sqrt(std::abs(Run.Frame.determinant())), 3);
    FScratch += 'w';
    SetOp(&TGs::Width, FScratch);
    SetOp(&TGs::Join, QByteArrayLiteral("1 j"));
    SetOp(&TGs::Dash, QByteArrayLiteral("[] 0 d"));
  }
  SetAlpha(Alpha, Bold ? Alpha : FStrokeAlpha);
  EndPath();

  // Text space is the em, y up; glyph origins move by the line matrix (Td)
  // and, along a line, by the widths the font's dictionary gives, with an
  // adjustment where the run places a glyph elsewhere. Runs one after the
  // other (the cells of a table, the characters of spread text) share a
  // text object; the font and the rendering mode are set where they change.
  QByteArray& Content = *FOut;
  const QTransform Tm = QTransform(Run.Em, 0, 0, -Run.Em, 0, 0) * Run.Frame;
  if (!FTextOpen) {
    Content += "BT\n";
    FTextOpen = true;
    FTextMatrix = Tm;
    Matrix(Content, Tm, 5);
    Content += "Tm\n";
    FTextLine = QPointF(0, 0);
    FTextMoved = false;
  } else if (Tm != FTextMatrix) {
    FTextMatrix = Tm;
    Matrix(Content, Tm, 5);
    Content += "Tm\n";
    FTextLine = QPointF(0, 0);
    FTextMoved = false;
  }
  const int Render = Bold ? 2 : 0;
  if (FGs.Render != Render) {
    Content += Bold ? "2 Tr\n" : "0 Tr\n";
    FGs.Render = Render;
  }
  // First where each glyph goes: the lines of text (arrays) that the run
  // makes and the adjustments within them, as they would be written without
  // character spacing; then each line, with the character spacing that most
  // of its adjustments have in common (the digits of a number drawn at
  // advances of their own), which leaves them out.
  std::vector<TPlaced>& Placed = FPlaced;
  Placed.resize(size_t(Run.Count));
  {
    const QByteArray* Font = FGs.Font;
    QPointF Line = FTextLine;
    bool InArray = false, HaveNext = false;
    // Where the font's width puts the next glyph, ems; in vertical writing
    // the glyphs stand on their vertical origins and NextY is the one.
    double NextX = 0, NextY = 0;
    for (qsizetype I = 0; I < Run.Count; ++I) {
      TPlaced& G = Placed[size_t(I)];
      const QStringView Text = Run.Texts ? Run.Texts[I] : QStringView();
      G.Shown = FBuilder.Fonts().Use(Run, Run.Glyphs[I], Text);
      if (G.Shown.Resource != Font) {
        InArray = false;
        Font = G.Shown.Resource;
      }
      G.At = QPointF(Run.Positions[I].x() / Run.Em, -Run.Positions[I].y() / Run.Em);
      if (G.Shown.Vertical) G.At += QPointF(G.Shown.VX / 1000.0, G.Shown.VY / 1000.0);
      const bool SameLine =
          InArray && HaveNext &&
          (G.Shown.Vertical
               ? std::abs(G.At.x() - Line.x()) < 1e-6 && std::abs(G.At.y() - NextY) < 50
               : std::abs(G.At.y() - Line.y()) < 1e-6 && std::abs(G.At.x() - NextX) < 50);
      G.Starts = !SameLine;
      G.Adjust = 0;
      if (!SameLine) {
        Line = G.At;
        InArray = true;
      } else {
        G.Adjust = G.Shown.Vertical ? (NextY - G.At.y()) * 1000 : (NextX - G.At.x()) * 1000;
      }
      NextX = G.At.x() + G.Shown.Width / 1000.0;
      NextY = G.At.y() + G.Shown.VAdvance / 1000.0;
      HaveNext = true;
    }
  }
  QPointF& Line = FTextLine;  // the line's start, ems
  for (size_t Start = 0; Start < Placed.size();) {
    size_t End = Start + 1;
    while (End < Placed.size() && !Placed[End].Starts) ++End;
    const TPlaced& First = Placed[Start];
    if (First.Shown.Resource != FGs.Font) {
      Content += *First.Shown.Resource;
      Content += " 1 Tf\n";
      FGs.Font = First.Shown.Resource;
    }
    // (Text shown since the line began has moved the text position on:
    // a line that starts where the one before started goes back there.)
    if (First.At != Line || FTextMoved) {
      Num(Content, First.At.x() - Line.x(), 4);
      Num(Content, First.At.y() - Line.y(), 4);
      Content += "Td\n";
      Line = First.At;
    }
    // (Columns keep none: their glyphs move down by their vertical advances.)
    const int Spacing = First.Shown.Vertical ? 0 : SpacingFor(&First, End - Start);
    if (Spacing != FGs.Spacing) {
      Num(Content, -Spacing / 10000.0, 4);
      Content += "Tc\n";
      FGs.Spacing = Spacing;
    }
    // The codes of glyphs placed by the font's widths go in one string; an
    // array without adjustments is that one string, shown with Tj.
    const qsizetype ArrayAt = Content.size();
    Content += '[';
    bool Adjusted = false;  // the array holds an adjustment
    int OpenDigits = 0;     // the digits of the string that ends the array (0: none)
    for (size_t I = Start; I < End; ++I) {
      const TPlaced& G = Placed[I];
      if (I > Start) {
        const double Adjust = G.Adjust - Spacing / 10.0;
        if (std::abs(Adjust) >= 0.05) {
          Num(Content, Adjust, 1);
          Adjusted = true;
          OpenDigits = 0;
        }
      }
      if (OpenDigits == G.Shown.Digits) {
        // The string before goes on: its ">" makes way for this code's digits.
        char Digits[9];
        char* Last = WriteHex(Digits, G.Shown.Code, std::clamp(G.Shown.Digits, 1, 8));
        *Last++ = '>';
        Content.chop(1);
        Content.append(Digits, Last - Digits);
      } else {
        AppendCode(Content, G.Shown.Code, G.Shown.Digits);
        OpenDigits = G.Shown.Digits;
      }
    }
    if (Adjusted) {
      Content += "]TJ\n";
    } else {
      Content.remove(ArrayAt, 1);
      Content += "Tj\n";
    }
    FTextMoved = true;
    Start = End;
  }
}

int TEngine::SpacingFor(const TPlaced* Placed, size_t Count) {
  // The adjustments in tenths, as they are written.
  std::vector<long long>& Gaps = FGaps;
  Gaps.clear();
  for (size_t I = 1; I < Count; ++I) Gaps.push_back(std::llround(Placed[I].Adjust * 10));
  const long long Now = FGs.Spacing;
  if (Gaps.empty()) return int(Now);
  std::sort(Gaps.begin(), Gaps.end());
  long long Best = Now;
  size_t BestCount = 0, NowCount = 0;
  for (size_t I = 0; I < Gaps.size();) {
    size_t J = I;
    while (J < Gaps.size() && Gaps[J] == Gaps[I]) ++J;
    if (Gaps[I] == Now) NowCount = J - I;
    if (J - I > BestCount) {
      Best = Gaps[I];
      BestCount = J - I;
    }
    I = J;
  }
  // A change of the spacing costs an operator: worth it for two glyphs more.
  if (BestCount < NowCount + 2 || std::abs(Best) > 10000) return int(Now);
  return int(Best);
}

// ---- Device --------------------------------------------------------------------------

QPaintEngine* TPageDevice::paintEngine() const { return &FEngine; }

void TPageDevice::SetArea(const QRectF& Area, double DpiX, double DpiY) {
  FArea = Area;
  FDpiX = DpiX;
  FDpiY = DpiY;
}

// Sizes follow from the area in points: 595 points at 1200 dpi are 9917 pixels and 210 mm.
int TPageDevice::metric(PaintDeviceMetric M) const {
  switch (M) {
    case PdmWidth: return qRound(FArea.width() * FDpiX / 72.0);
    case PdmHeight: return qRound(FArea.height() * FDpiY / 72.0);
    case PdmWidthMM: return qRound(FArea.width() * 25.4 / 72.0);
    case PdmHeightMM: return qRound(FArea.height() * 25.4 / 72.0);
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX: return qRound(FDpiX);
    case PdmDpiY:
    case PdmPhysicalDpiY: return qRound(FDpiY);
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
  }
  return 0;
}

// ---- Page builder --------------------------------------------------------------------

namespace {

// Device pixels of a page whose picture gives no pixel size.
constexpr int kPageDpi = 1200;

std::shared_ptr<const TImageData> EncodeImage(const QImage& Image) {
  auto D = std::make_shared<TImageData>();
  const bool Alpha = Image.hasAlphaChannel();
  const bool Gray = !Alpha && Image.allGray();
  const int W = Image.width(), H = Image.height();
  QByteArray Pixels, Mask;
  if (Gray) {
    const QImage G = Image.convertToFormat(QImage::Format_Grayscale8);
    Pixels.reserve(qsizetype(W) * H);
    for (int Y = 0; Y < H; ++Y) Pixels.append(reinterpret_cast<const char*>(G.constScanLine(Y)), W);
  } else {
    const QImage C = Image.convertToFormat(Alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    Pixels.reserve(qsizetype(W) * H * 3);
    if (Alpha) Mask.reserve(qsizetype(W) * H);
    for (int Y = 0; Y < H; ++Y) {
      const uchar* L = C.constScanLine(Y);
      if (!Alpha) {
        Pixels.append(reinterpret_cast<const char*>(L), qsizetype(W) * 3);
        continue;
      }
      for (int X = 0; X < W; ++X) {
        Pixels.append(reinterpret_cast<const char*>(L + 4 * X), 3);
        Mask.append(char(L[4 * X + 3]));
      }
    }
  }
  D->Dict = "/Type /XObject /Subtype /Image /ColorSpace " +
            QByteArray(Gray ? "/DeviceGray" : "/DeviceRGB") + " /Width " + QByteArray::number(W) +
            " /Height " + QByteArray::number(H) + " /BitsPerComponent 8";
  auto Pack = [](const QByteArray& Data, QByteArray& Out, bool& Packed) {
    Out = Deflate(Data);
    Packed = !Out.isEmpty();
    if (!Packed) Out = Data;
  };
  Pack(Pixels, D->Pixels, D->PixelsPacked);
  D->HasMask = Alpha;
  if (Alpha) Pack(Mask, D->Mask, D->MaskPacked);
  return D;
}

}  // namespace

TPageBuilder::TPageBuilder(std::shared_ptr<TImageCache> Images)
    : FImages(std::move(Images)), FEngine(*this), FDevice(FEngine) {}

TPageBuilder::~TPageBuilder() = default;

void TPageBuilder::Begin(const QSizeF& SheetPt, double DpiX, double DpiY, QRectF AreaPt) {
  if (AreaPt.isEmpty()) AreaPt = QRectF(QPointF(0, 0), SheetPt);
  FPage = TPageOut();
  FPage.Sheet = SheetPt;
  // Readers refuse a page side beyond 14,400 units: a longer sheet is written
  // in larger units (UserUnit, a multiple of the point) that keep its size.
  constexpr double kMaxSide = 14400;
  const double Longest = std::max(SheetPt.width(), SheetPt.height());
  FPage.UserUnit = Longest > kMaxSide ? std::ceil(Longest / kMaxSide * 1000) / 1000 : 1;
  // Level 1b keeps to the older format, which has no user unit.
  if (FPage.UserUnit != 1 && FConformance == pcPdfA1b)
    Refuse(QStringLiteral("a sheet side longer than 14,400 points (5.08 m)"));
  FPageImages.clear();
  FFonts.StartPage();
  FDevice.SetArea(AreaPt, DpiX, DpiY);
  FContent.resize(0);
  // Device pixels, y down from the area's top-left corner, onto the sheet's points.
  FPageMatrix =
      QTransform(72.0 / DpiX, 0, 0, -72.0 / DpiY, AreaPt.left(), SheetPt.height() - AreaPt.top()) *
      QTransform::fromScale(1 / FPage.UserUnit, 1 / FPage.UserUnit);
  Matrix(FContent, FPageMatrix, 7);
  FContent += "cm\n";
  FEngine.StartPage(&FContent);
  FInPage = true;
}

TPageOut TPageBuilder::End() {
  FInPage = false;
  FEngine.FinishPage();
  TPageOut Out = std::move(FPage);
  FPage = TPageOut();
  Out.Fonts = FFonts.TakePage();
  Out.RawSize = FContent.size();
  Out.Content = Deflate(FContent, kContentLevel);
  Out.Packed = !Out.Content.isEmpty();
  if (!Out.Packed) Out.Content = FContent;
  // The buffer keeps its room for the next page, within reason.
  if (FContent.capacity() > (qsizetype(1) << 22)) FContent = QByteArray();
  return Out;
}

TPageOut TPageBuilder::Build(const TMetafile& Picture) {
  // The picture's physical size (0.01 mm) in points; its own pixels are
  // the device's, so that it is replayed as on the device it was recorded
  // for (hairlines, styled pens), only as vectors.
  const double W = Picture.MMWidth() / 100.0 * 72 / 25.4,
               H = Picture.MMHeight() / 100.0 * 72 / 25.4;
  const bool Pixels = Picture.Width() > 0 && Picture.Height() > 0;
  const double DpiX = Pixels ? Picture.Width() / (W / 72) : kPageDpi;
  const double DpiY = Pixels ? Picture.Height() / (H / 72) : kPageDpi;
  Begin(QSizeF(W, H), DpiX, DpiY);
  {
    QPainter Painter;
    if (Painter.begin(&FDevice)) {
      Picture.Paint(Painter, QRectF(0, 0, W * DpiX / 72, H * DpiY / 72));
      Painter.end();
    }
  }
  return End();
}

QByteArray TPageBuilder::HatchPattern(Qt::BrushStyle Style) {
  if (std::find(FPage.Patterns.begin(), FPage.Patterns.end(), int(Style)) == FPage.Patterns.end())
    FPage.Patterns.push_back(int(Style));
  return ResourceName("P", int(Style));
}

QByteArray TPageBuilder::AlphaState(int Fill, int Stroke) {
  const int Key = Fill << 8 | Stroke;
  if (std::find(FPage.Alphas.begin(), FPage.Alphas.end(), Key) == FPage.Alphas.end())
    FPage.Alphas.push_back(Key);
  return "/G" + Hex(unsigned(Key), 4);
}

QByteArray TPageBuilder::ImageObject(qint64 Key, const std::function<QImage()>& Make) {
  if (Key != 0)
    if (auto It = FPageImages.constFind(Key); It != FPageImages.constEnd()) return *It;
  std::shared_ptr<const TImageData> Data = Key != 0 ? FImages->Find(Key) : nullptr;
  if (!Data) {
    const QImage Image = Make();
    if (Image.isNull()) return {};
    Data = EncodeImage(Opaque() && Image.hasAlphaChannel() ? OverWhite(Image) : Image);
    if (Key != 0) FImages->Keep(Key, Data);
  }
  const QByteArray Name = ResourceName("Im", qint64(FPage.Images.size() + 1));
  FPage.Images.push_back({Name, Key, std::move(Data)});
  if (Key != 0) FPageImages.insert(Key, Name);
  return Name;
}

// ---- Document ------------------------------------------------------------------------

TWriter::TWriter(QIODevice& Out, const QString& Title, const QString& Creator,
                 TPdfConformance Conformance)
    : FObjects(Out, PdfVersion(Conformance)),
      FImages(std::make_shared<TImageCache>()),
      FBuilder(FImages),
      FTitle(Title),
      FCreator(Creator),
      FConformance(Conformance) {
  FCatalogId = FObjects.Reserve();
  FPagesId = FObjects.Reserve();
  FInfoId = FObjects.Reserve();
  FBuilder.SetConformance(Conformance);
  FFonts.SetConformance(Conformance);
}

TWriter::~TWriter() = default;

void TWriter::NewPage(const QSizeF& SheetPt, double DpiX, double DpiY, QRectF AreaPt) {
  EndPage();
  FBuilder.Begin(SheetPt, DpiX, DpiY, AreaPt);
}

void TWriter::EndPage() {
  if (FBuilder.InPage()) Commit(FBuilder.End());
}

QByteArray TWriter::PatternRef(int Style) {
  if (auto It = FPatterns.find(Style); It != FPatterns.end()) return Ref(It->second);
  // An 8-unit cell at 6 points: the size of the screen's 8-pixel hatch at
  // 96 dpi, lines as wide as its pixels; "/" and "\" as they look on the page.
  const auto S = Qt::BrushStyle(Style);
  QByteArray Cell;
  const bool H = S == Qt::HorPattern || S == Qt::CrossPattern;
  const bool V = S == Qt::VerPattern || S == Qt::CrossPattern;
  const bool Rising = S == Qt::BDiagPattern || S == Qt::DiagCrossPattern;
  const bool Falling = S == Qt::FDiagPattern || S == Qt::DiagCrossPattern;
  if (H) Cell += "0 3.5 8 1 re f\n";
  if (V) Cell += "3.5 0 1 8 re f\n";
  // A diagonal one unit wide would cover a cell's pixel staircase 1.4
  // times over: its width is 1 / sqrt(2), the staircase's own coverage.
  if (Rising || Falling) Cell += "0.7071 w 0 J\n";
  if (Rising) Cell += "-1 -1 m 9 9 l S\n";
  if (Falling) Cell += "-1 9 m 9 -1 l S\n";
  const int Id = FObjects.Reserve();
  FObjects.WriteStream(Id,
                       "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 "
                       "/BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources <<>> "
                       "/Matrix [0.75 0 0 0.75 0 0]",
                       Cell, false);
  FPatterns.emplace(Style, Id);
  return Ref(Id);
}

void TWriter::Commit(TPageOut&& Page) {
  // Resources of the page, onto the document's objects.
  QByteArray Res = "<</ProcSet [/PDF /Text /ImageB /ImageC]";
  if (!Page.Fonts.empty()) {
    Res += " /Font <<";
    for (const TFontUse& F : Page.Fonts) Res += F.Name + " " + FFonts.Commit(FObjects, F) + " ";
    Res += ">>";
  }
  QByteArray Patterns;  // the page's hatches, then its textures
  if (!Page.Patterns.empty()) {
    std::sort(Page.Patterns.begin(), Page.Patterns.end());
    Res += " /ColorSpace <</CSP [/Pattern /DeviceRGB]>>";
    for (int S : Page.Patterns) Patterns += ResourceName("P", S) + " " + PatternRef(S) + " ";
  }
  if (!Page.Alphas.empty()) {
    std::sort(Page.Alphas.begin(), Page.Alphas.end());
    Res += " /ExtGState <<";
    for (int Key : Page.Alphas) {
      Res += "/G" + Hex(unsigned(Key), 4) + " <</Type /ExtGState /ca ";
      Num(Res, (Key >> 8) / 255.0, 3);
      Res += "/CA ";
      AppendNumber(Res, (Key & 255) / 255.0, 3);
      Res += ">> ";
    }
    Res += ">>";
  }
  QHash<QByteArray, int> ImageIds;  // the page's name: object
  if (!Page.Images.empty()) {
    Res += " /XObject <<";
    for (const TPageOut::TImageUse& I : Page.Images) {
      int Id = 0;
      if (I.Key != 0)
        if (auto It = FImageIds.find(I.Key); It != FImageIds.end()) Id = It->second;
      if (Id == 0) {
        const TImageData& D = *I.Data;
        int MaskId = 0;
        if (D.HasMask) {
          MaskId = FObjects.Reserve();
          QByteArray MaskDict = D.Dict;
          MaskDict.replace("/DeviceRGB", "/DeviceGray");
          FObjects.WritePacked(MaskId, MaskDict, D.Mask, D.MaskPacked);
        }
        Id = FObjects.Reserve();
        FObjects.WritePacked(Id, D.HasMask ? D.Dict + " /SMask " + Ref(MaskId) : D.Dict, D.Pixels,
                             D.PixelsPacked);
        if (I.Key != 0) FImageIds.emplace(I.Key, Id);
      }
      Res += I.Name + " " + Ref(Id) + " ";
      ImageIds.insert(I.Name, Id);
    }
    Res += ">>";
  }
  for (const TPageOut::TTextureUse& T : Page.Textures)
    Patterns += T.Name + " " + TextureRef(T, ImageIds.value(T.Image)) + " ";
  if (!Patterns.isEmpty()) Res += " /Pattern <<" + Patterns + ">>";
  Res += ">>";
  const int ContentId = FObjects.Reserve(), PageId = FObjects.Reserve();
  FObjects.WritePacked(ContentId, QByteArray(), Page.Content, Page.Packed);
  QByteArray Obj = "<</Type /Page /Parent " + Ref(FPagesId) + " /MediaBox [0 0 ";
  Num(Obj, Page.Sheet.width() / Page.UserUnit, 3);
  AppendNumber(Obj, Page.Sheet.height() / Page.UserUnit, 3);
  Obj += "]";
  if (Page.UserUnit != 1) {
    Obj += " /UserUnit ";
    AppendNumber(Obj, Page.UserUnit, 3);
  }
  Obj += " /Resources " + Res + " /Contents " + Ref(ContentId) + ">>";
  FObjects.WriteObject(PageId, Obj);
  FPages.push_back(PageId);
  FContentBytes += Page.RawSize;
}

void TWriter::Finish() {
  EndPage();
  FFonts.WriteAll(FObjects);
  QByteArray Kids;
  for (int Id : FPages) Kids += Ref(Id) + " ";
  FObjects.WriteObject(FPagesId, "<</Type /Pages /Kids [" + Kids + "] /Count " +
                                     QByteArray::number(qsizetype(FPages.size())) + ">>");
  const TDocInfo Doc{FTitle, FCreator, QStringLiteral("vzprint"), QDateTime::currentDateTimeUtc()};
  FObjects.WriteObject(FInfoId, InfoDictionary(Doc, FConformance));
  // The archival levels' metadata and output intent (nothing without one).
  const QByteArray Archive = WriteArchiveParts(FObjects, Doc, FConformance);
  FObjects.WriteObject(
      FCatalogId, "<</Type /Catalog /Pages " + Ref(FPagesId) + " /Lang (ja-JP)" + Archive + ">>");
  FObjects.Finish(FCatalogId, FInfoId,
                  FConformance == pcNone ? QByteArray() : DocumentId(Doc, int(FPages.size())));
}

}  // namespace vz::pdf
