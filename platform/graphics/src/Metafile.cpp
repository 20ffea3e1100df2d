/*
 * Records drawing calls as a compact byte stream, replays that stream into a canvas backend, and
 * keeps it in a checksummed file format. A canvas opened on a picture installs a recorder; closing
 * the canvas hands the finished data to the picture, whose copies then share it. Painting decodes
 * the records into a painter, while loading decodes the same records into a counter that draws
 * nothing, so one decoder both validates and draws. The recorder, the decoder and the block reader
 * and writer mirror each other field by field and have to change together.
 */
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/Streams.h"
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "Records.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <array>
#include <mutex>
#include <unordered_map>
#include <cmath>

namespace vz {

using namespace rec;

namespace {

// ---- Recording ---------------------------------------------------------------------

// The images that recordings hold, shared between every recording that draws
// the same pixels: a logo on each of 20,000 pages costs its size once. An
// image is taken as it is (sharing the caller's pixels, which copy on write)
// unless a painter is drawing on it right now (an open bitmap canvas, which
// writes into the pixels directly): then it is copied. The very image that
// the pool holds (a picture file kept decoded) is found by its cache key
// without reading its pixels: an image's key changes whenever its pixels may
// have. Entries that only the pool still holds are dropped from time to time.
// Any thread: pages drawn on the export's workers record their images too.
class TImagePool {
public:
  // One lock covers the lookup, the hashing and the insertion, so two threads that bring the same
  // pixels at once cannot both add them.
  QImage Share(const QImage& Img) {
    std::lock_guard<std::mutex> Guard(FLock);
    const bool Painting = Img.paintingActive();
    if (!Painting) {
      const auto Known = FKeys.find(Img.cacheKey());
      if (Known != FKeys.end()) {
        // The key map leads to a hash bucket that may hold several images, so the cache key is
        // compared once more to pick the right one.
        const auto Range = FImages.equal_range(Known->second);
        for (auto It = Range.first; It != Range.second; ++It)
          if (It->second.cacheKey() == Img.cacheKey()) return It->second;
      }
    }
    // The hash only narrows the search. The image comparison below decides, so different images
    // that happen to hash alike stay separate entries.
    const size_t Key = KeyOf(Img);
    const auto Range = FImages.equal_range(Key);
    for (auto It = Range.first; It != Range.second; ++It)
      if (It->second == Img) return It->second;
    QImage Kept = Painting ? Img.copy() : Img;
    // Only insertions count towards the sweep, which runs on the 64th, the 128th and so on; a hit
    // has returned before this point.
    if (++FAdded % 64 == 0) DropUnused();
    FImages.emplace(Key, Kept);
    FKeys.emplace(Kept.cacheKey(), Key);
    return Kept;
  }

private:
  // Size and format are mixed in at different bit positions, so equal bytes in another shape
  // normally get another key: 4x2 contributes 8 ^ 262144, 2x4 contributes 4 ^ 524288.
  static size_t KeyOf(const QImage& I) {
    size_t H = qHashBits(I.constBits(), size_t(I.sizeInBytes()));
    return H ^ (size_t(I.width()) << 1) ^ (size_t(I.height()) << 17) ^ (size_t(I.format()) << 33);
  }
  // Call with the lock held. A detached image has the pool as its last holder, so erasing it takes
  // nothing from a recording. The key map is rebuilt from the survivors, so no cache key leads to
  // an erased entry.
  void DropUnused() {
    FKeys.clear();
    for (auto It = FImages.begin(); It != FImages.end();)
      if (It->second.isDetached()) {
        It = FImages.erase(It);
      } else {
        FKeys.emplace(It->second.cacheKey(), It->first);
        ++It;
      }
  }
  std::mutex FLock;
  std::unordered_multimap<size_t, QImage> FImages;  // by a hash of the pixels
  std::unordered_map<qint64, size_t> FKeys;         // cache key -> hash of the pixels
  size_t FAdded = 0;
};

// The function-local static gives the whole process one pool, and its initialization is
// thread-safe.
QImage ShareImage(const QImage& Img) {
  static TImagePool Pool;
  return Pool.Share(Img);
}

// Turns backend calls into records: one op followed by its operands, in the order Decode reads
// them. Fonts, images and nested pictures go into side tables, and the records refer to them by
// index.
class TRecorder : public TCanvasBackend {
public:
  TRecorder(int W, int H) : FData(std::make_shared<TMetafileData>()), FW(FData->PlainRecords) {
    FData->PixelWidth = W;
    FData->PixelHeight = H;
    FData->PlainRecords.reserve(4096);
  }

  // Ends the recording: the spare capacity is given up and the only pointer to the data is moved
  // out. The recorder must not be called afterwards, since FData is then null.
  std::shared_ptr<const TMetafileData> Finish() {
    FData->PlainRecords.shrink_to_fit();
    FData->Fonts.shrink_to_fit();
    FData->Images.shrink_to_fit();
    FData->Pictures.shrink_to_fit();
    return std::move(FData);
  }

  // State is written only when it differs from the last one recorded, here and in the three
  // setters below. The FHas flag forces out the first call even if it equals a default-constructed
  // value, because a replay starts from whatever state the target has.
  void SetPen(const TDevicePen& P) override {
    if (FHasPen && P == FPen) return;
    FHasPen = true;
    FPen = P;
    FW.Put(opPen);
    FW.Put(uint32_t(P.Color));
    FW.Put(uint8_t(P.Style));
    FW.Put(P.Width);
  }
  void SetBrush(const TDeviceBrush& B) override {
    if (FHasBrush && B == FBrush) return;
    FHasBrush = true;
    FBrush = B;
    FW.Put(opBrush);
    FW.Put(uint32_t(B.Color));
    FW.Put(uint8_t(B.Style));
  }
  void SetBackground(const TDeviceBackground& K) override {
    if (FHasBk && K == FBk) return;
    FHasBk = true;
    FBk = K;
    FW.Put(opBackground);
    FW.Put(uint8_t(K.Opaque ? 1 : 0));
    FW.Put(uint32_t(K.Color));
  }
  void SetClip(const TDeviceClip& C) override {
    if (FHasClip && C == FClip) return;
    FHasClip = true;
    FClip = C;
    if (!C.Active) {
      FW.Put(opClipNone);
    } else if (C.IsRect) {
      FW.Put(opClipRect);
      Box(C.Rect);
    } else {
      FW.Put(opClipPath);
      FW.Put(uint8_t(C.Path.fillRule() == Qt::WindingFill ? 1 : 0));
      // A path is stored as its raw elements, nine bytes each: a type byte and two floats. A cubic
      // curve takes three elements, the curve and two data points, which Decode puts together
      // again.
      const int N = C.Path.elementCount();
      FW.Var(uint64_t(N));
      for (int I = 0; I < N; ++I) {
        const auto E = C.Path.elementAt(I);
        FW.Put(uint8_t(E.type));
        FW.Put(float(E.x));
        FW.Put(float(E.y));
      }
    }
  }
  // Fewer than two points are dropped, because Decode rejects such a record and would stop the
  // replay there. The common two-point case has its own op, which saves the count.
  void Polyline(const QPointF* P, int N) override {
    if (N < 2) return;
    if (N == 2) {
      FW.Put(opLine);
    } else {
      FW.Put(opPolyline);
      FW.Var(uint64_t(N));
    }
    Points(P, N);
    ++FData->Primitives;
  }
  void Polygon(const QPointF* P, int N) override {
    if (N < 2) return;
    FW.Put(opPolygon);
    FW.Var(uint64_t(N));
    Points(P, N);
    ++FData->Primitives;
  }
  void Rectangle(const QRectF& B) override { Shape(opRectangle, B); }
  void Ellipse(const QRectF& B) override { Shape(opEllipse, B); }
  // The radii follow the box that Shape writes; Decode reads both as one record, so nothing may be
  // written between them.
  void RoundRect(const QRectF& B, float RX, float RY) override {
    Shape(opRoundRect, B);
    FW.Put(RX);
    FW.Put(RY);
  }
  void FillRect(const QRectF& B) override { Shape(opFillRect, B); }
  void FrameRect(const QRectF& B, float TX, float TY) override {
    Shape(opFrameRect, B);
    FW.Put(TX);
    FW.Put(TY);
  }
  void Image(const QPointF& P1, const QPointF& P2, const QImage& Img) override {
    if (Img.isNull()) return;
    // The same pixels drawn again, on this page or on any other (a logo on
    // every page), are held once: see ShareImage.
    const QImage Shared = ShareImage(Img);
    // An index equal to the table size means "not found yet". Comparing pixel addresses is enough
    // here, because ShareImage returns the same storage for equal images.
    size_t Index = FData->Images.size();
    for (size_t I = 0; I < FData->Images.size(); ++I)
      if (FData->Images[I].constBits() == Shared.constBits()) Index = I;
    if (Index == FData->Images.size()) FData->Images.push_back(Shared);
    FW.Put(opImage);
    FW.Var(Index);
    const QPointF P[2] = {P1, P2};
    Points(P, 2);
    ++FData->Primitives;
  }
  void Picture(const std::shared_ptr<const TMetafileData>& D, const QTransform& T) override {
    if (!D) return;
    // Nested recordings are compared by pointer, not by content, and the shared pointer in the
    // table keeps each one alive as long as this recording.
    size_t Index = FData->Pictures.size();
    for (size_t I = 0; I < FData->Pictures.size(); ++I)
      if (FData->Pictures[I] == D) Index = I;
    if (Index == FData->Pictures.size()) FData->Pictures.push_back(D);
    FW.Put(opPicture);
    FW.Var(Index);
    // Only the six affine terms are stored, as doubles, in the order the QTransform constructor
    // takes them in Decode.
    for (double V : {T.m11(), T.m12(), T.m21(), T.m22(), T.dx(), T.dy()}) FW.Put(V);
    ++FData->Primitives;
  }
  void TextRun(const TTextRun& R) override {
    // The font of the previous run is tried first, so a stretch of text in one font needs no
    // search through the table.
    size_t Font = FFont;
    if (Font >= FData->Fonts.size() || !(FData->Fonts[Font] == R.Font)) {
      Font = FData->Fonts.size();
      for (size_t I = 0; I < FData->Fonts.size(); ++I)
        if (FData->Fonts[I] == R.Font) Font = I;
      if (Font == FData->Fonts.size()) FData->Fonts.push_back(R.Font);
    }
    // The font is a state like the pen: its record is written only on a change, and always before
    // the text that uses it.
    if (Font != FFont) {
      FW.Put(opFont);
      FW.Var(Font);
      FFont = Font;
    }
    FW.Put(opText);
    FW.Put(float(R.EmHeight));
    FW.Put(float(R.AvgWidth));
    FW.Put(float(R.Origin.x()));
    FW.Put(float(R.Origin.y()));
    FW.Put(uint32_t(R.Color));
    // The flags tell Decode which optional fields follow. Their order is fixed: background colour,
    // clip box, opaque box, then the text, and the advances last.
    const uint8_t Flags = (R.Opaque ? tfOpaque : 0) | (R.HasClip ? tfClip : 0) |
                          (R.HasOpaqueRect ? tfOpaqueRect : 0) |
                          (R.Advances.empty() ? 0 : tfAdvances);
    FW.Put(Flags);
    if (R.Opaque) FW.Put(uint32_t(R.BkColor));
    if (R.HasClip) Box(R.ClipRect);
    if (R.HasOpaqueRect) Box(R.OpaqueRect);
    FW.Var(uint64_t(R.Text.size()));
    FW.PutBytes(R.Text.utf16(), size_t(R.Text.size()) * 2);
    if (!R.Advances.empty()) {
      // Runs of equal advances (full-width text, digits) as (count, value) pairs.
      const size_t N = std::min(R.Advances.size(), size_t(R.Text.size()));
      // The pairs are counted in a first pass because their number precedes them. Advances 8, 8,
      // 8, 5, 5 give two pairs, (3, 8) and (2, 5). N never exceeds the text length, as Decode
      // rejects more advances than characters.
      size_t Pairs = 0;
      for (size_t I = 0; I < N; ++I)
        if (I == 0 || R.Advances[I] != R.Advances[I - 1]) ++Pairs;
      FW.Var(Pairs);
      for (size_t I = 0; I < N;) {
        size_t J = I + 1;
        while (J < N && R.Advances[J] == R.Advances[I]) ++J;
        FW.Var(J - I);
        FW.Put(R.Advances[I]);
        I = J;
      }
    }
    ++FData->Primitives;
  }

private:
  // Stored as edges rather than as a size, in the order ReadBox expects: left, top, right, bottom.
  void Box(const QRectF& B) {
    FW.Put(float(B.left()));
    FW.Put(float(B.top()));
    FW.Put(float(B.right()));
    FW.Put(float(B.bottom()));
  }
  void Shape(Op O, const QRectF& B) {
    FW.Put(O);
    Box(B);
    ++FData->Primitives;
  }
  void Points(const QPointF* P, int N) {
    for (int I = 0; I < N; ++I) {
      FW.Put(float(P[I].x()));
      FW.Put(float(P[I].y()));
    }
  }

  // Must stay declared before FW: members are initialized in declaration order, and the writer is
  // built on this object's record vector.
  std::shared_ptr<TMetafileData> FData;
  Writer FW;
  bool FHasPen = false, FHasBrush = false, FHasBk = false, FHasClip = false;
  TDevicePen FPen;
  TDeviceBrush FBrush;
  TDeviceBackground FBk;
  TDeviceClip FClip;
  // No valid index, so the first text run always writes a font record.
  size_t FFont = size_t(-1);
};

// ---- Replay --------------------------------------------------------------------------

QRectF ReadBox(Reader& R) {
  // Each declarator is evaluated before the next one, so the reads follow the stored order. As
  // arguments of a single call their order would be unspecified.
  const float L = R.F32(), T = R.F32(), Rt = R.F32(), B = R.F32();
  return QRectF(QPointF(L, T), QPointF(Rt, B));
}

// Decodes every record into Target. Returns false at the first malformed
// record (nothing after it is drawn).
bool Decode(const TMetafileData& D, TCanvasBackend& Target) {
  // Has to outlive the reader, which points into these bytes; for packed data this object may hold
  // the unpacked copy.
  const TRecordBytes Bytes = D.Records();
  if (!Bytes.Ok()) return false;
  Reader R(Bytes.data(), Bytes.size());
  // The point buffer and the text run are reused from record to record, which saves allocations.
  // Every text record sets all fields of the run except the font, which stays from the last font
  // record.
  std::vector<QPointF> Pts;
  TTextRun Run;
  size_t Font = size_t(-1);
  while (!R.AtEnd()) {
    const uint8_t O = R.Get<uint8_t>();
    switch (O) {
      case opPen: {
        TDevicePen P;
        // Colours are cut to their low 24 bits.
        P.Color = TColor(R.Get<uint32_t>() & 0xFFFFFF);
        const uint8_t S = R.Get<uint8_t>();
        if (S > psInsideFrame) return false;
        P.Style = TPenStyle(S);
        P.Width = R.F32();
        if (!R.Ok() || P.Width < 0) return false;
        Target.SetPen(P);
        break;
      }
      case opBrush: {
        TDeviceBrush B;
        B.Color = TColor(R.Get<uint32_t>() & 0xFFFFFF);
        const uint8_t S = R.Get<uint8_t>();
        if (!R.Ok() || S > bsDiagCross) return false;
        B.Style = TBrushStyle(S);
        Target.SetBrush(B);
        break;
      }
      case opBackground: {
        TDeviceBackground K;
        const uint8_t Opaque = R.Get<uint8_t>();
        K.Color = TColor(R.Get<uint32_t>() & 0xFFFFFF);
        if (!R.Ok() || Opaque > 1) return false;
        K.Opaque = Opaque == 1;
        Target.SetBackground(K);
        break;
      }
      case opClipNone: Target.SetClip(TDeviceClip{}); break;
      case opClipRect: {
        TDeviceClip C;
        C.Active = C.IsRect = true;
        C.Rect = ReadBox(R);
        if (!R.Ok()) return false;
        Target.SetClip(C);
        break;
      }
      case opClipPath: {
        TDeviceClip C;
        C.Active = true;
        const uint8_t Rule = R.Get<uint8_t>();
        // Nine is the stored size of one element: the type byte and two floats.
        const size_t N = R.Count(9);
        if (!R.Ok() || Rule > 1) return false;
        C.Path.setFillRule(Rule ? Qt::WindingFill : Qt::OddEvenFill);
        for (size_t I = 0; I < N; ++I) {
          const uint8_t T = R.Get<uint8_t>();
          const float X = R.F32(), Y = R.F32();
          if (!R.Ok()) return false;
          if (T == QPainterPath::MoveToElement) {
            C.Path.moveTo(X, Y);
          } else if (T == QPainterPath::LineToElement && I > 0) {
            C.Path.lineTo(X, Y);
          } else if (T == QPainterPath::CurveToElement && I > 0 && I + 2 < N) {
            // The two data points of a curve are consumed here and skipped in the loop. With four
            // elements, a curve at index 1 passes the check 1 + 2 < 4, reads elements 2 and 3 and
            // ends the loop. A line or a curve as the first element is refused, since it has no
            // starting point.
            const uint8_t T2 = R.Get<uint8_t>();
            const float X2 = R.F32(), Y2 = R.F32();
            const uint8_t T3 = R.Get<uint8_t>();
            const float X3 = R.F32(), Y3 = R.F32();
            if (!R.Ok() || T2 != QPainterPath::CurveToDataElement ||
                T3 != QPainterPath::CurveToDataElement)
              return false;
            C.Path.cubicTo(X, Y, X2, Y2, X3, Y3);
            I += 2;
          } else {
            return false;
          }
        }
        Target.SetClip(C);
        break;
      }
      case opLine:
      case opPolyline:
      case opPolygon: {
        // A line carries no count. For the others it must fit an int, which is what the backend
        // calls take.
        const size_t N = O == opLine ? 2 : R.Count(8);
        if (!R.Ok() || N < 2 || N > size_t(INT32_MAX)) return false;
        Pts.resize(N);
        for (size_t I = 0; I < N; ++I) {
          const float X = R.F32(), Y = R.F32();
          Pts[I] = QPointF(X, Y);
        }
        if (!R.Ok()) return false;
        if (O == opPolygon) Target.Polygon(Pts.data(), int(N));
        else Target.Polyline(Pts.data(), int(N));
        break;
      }
      case opRectangle:
      case opEllipse:
      case opFillRect: {
        const QRectF B = ReadBox(R);
        if (!R.Ok()) return false;
        if (O == opRectangle) Target.Rectangle(B);
        else if (O == opEllipse) Target.Ellipse(B);
        else Target.FillRect(B);
        break;
      }
      case opRoundRect:
      case opFrameRect: {
        const QRectF B = ReadBox(R);
        const float A = R.F32(), C = R.F32();
        if (!R.Ok() || A < 0 || C < 0) return false;
        if (O == opRoundRect) Target.RoundRect(B, A, C);
        else Target.FrameRect(B, A, C);
        break;
      }
      case opImage: {
        // The index is checked against the table before use, as for nested pictures and fonts
        // below.
        const uint64_t I = R.Var();
        const float X1 = R.F32(), Y1 = R.F32(), X2 = R.F32(), Y2 = R.F32();
        if (!R.Ok() || I >= D.Images.size()) return false;
        Target.Image(QPointF(X1, Y1), QPointF(X2, Y2), D.Images[I]);
        break;
      }
      case opPicture: {
        const uint64_t I = R.Var();
        double M[6];
        for (double& V : M) V = R.F64();
        if (!R.Ok() || I >= D.Pictures.size()) return false;
        Target.Picture(D.Pictures[I], QTransform(M[0], M[1], M[2], M[3], M[4], M[5]));
        break;
      }
      case opFont: {
        const uint64_t I = R.Var();
        if (!R.Ok() || I >= D.Fonts.size()) return false;
        Font = size_t(I);
        Run.Font = D.Fonts[Font];
        break;
      }
      case opText: {
        // Also catches text that comes before any font record, as Font then still holds the
        // largest size_t.
        if (Font >= D.Fonts.size()) return false;
        Run.EmHeight = R.F32();
        Run.AvgWidth = R.F32();
        const float X = R.F32(), Y = R.F32();
        Run.Origin = QPointF(X, Y);
        Run.Color = TColor(R.Get<uint32_t>() & 0xFFFFFF);
        const uint8_t Flags = R.Get<uint8_t>();
        // Bits beyond the four known flags make the record malformed, since the fields they might
        // announce could not be skipped.
        if (!R.Ok() || (Flags & ~0x0F)) return false;
        Run.Opaque = Flags & tfOpaque;
        Run.BkColor = Run.Opaque ? TColor(R.Get<uint32_t>() & 0xFFFFFF) : clWhite;
        Run.HasClip = Flags & tfClip;
        Run.ClipRect = Run.HasClip ? ReadBox(R) : QRectF();
        Run.HasOpaqueRect = Flags & tfOpaqueRect;
        Run.OpaqueRect = Run.HasOpaqueRect ? ReadBox(R) : QRectF();
        const size_t Len = R.Count(2);
        // The length counts UTF-16 units of two bytes. The text is copied bytewise because a
        // record can start at any address, aligned or not.
        const uint8_t* Text = R.Bytes(Len * 2);
        if (!R.Ok()) return false;
        Run.Text.resize(qsizetype(Len));
        if (Len) std::memcpy(Run.Text.data(), Text, Len * 2);
        Run.Advances.clear();
        if (Flags & tfAdvances) {
          // A pair takes at least five bytes: one or more for the repeat count and four for the
          // float.
          const size_t Pairs = R.Count(5);
          for (size_t I = 0; I < Pairs && R.Ok(); ++I) {
            const uint64_t Repeat = R.Var();
            const float V = R.F32();
            // This check keeps the advances within the text, so the subtraction cannot wrap. With
            // 5 characters and 3 advances read, a repeat of 2 fits and one of 3 is refused. Fewer
            // advances than characters are accepted.
            if (!R.Ok() || Repeat == 0 || Repeat > Len - Run.Advances.size()) return false;
            Run.Advances.insert(Run.Advances.end(), size_t(Repeat), V);
          }
        }
        if (Run.EmHeight < 0 || !R.Ok()) return false;
        Target.TextRun(Run);
        break;
      }
      default: return false;
    }
    if (!R.Ok()) return false;
  }
  return true;
}

// Limits of what a loaded picture may hold. A nested picture's transform
// maps its recording pixels onto the outer ones: each axis scales by at most
// kMaxScale either way, the axes stay apart (no near-flat shear) and the
// offset stays within reach of a page. Replaying one picture may expand to at
// most kMaxReplayBytes of records, nested pictures counted each time they are
// drawn, so that a small file cannot fan out into endless drawing.
constexpr double kMaxScale = 1 << 20;
constexpr double kMinAxisSine = 0.01;
constexpr double kMaxOffset = 1 << 24;
constexpr float kMaxTextPixels = 1 << 20;
// 64 MiB of records.
constexpr uint64_t kMaxReplayBytes = uint64_t(1) << 26;

// SX and SY are the lengths of the transformed unit axes. The comparisons are written so that a
// NaN fails them and the transform is refused.
bool SensibleTransform(const QTransform& T) {
  const double SX = std::hypot(T.m11(), T.m12()), SY = std::hypot(T.m21(), T.m22());
  if (!(SX >= 1 / kMaxScale && SX <= kMaxScale && SY >= 1 / kMaxScale && SY <= kMaxScale))
    return false;
  // The determinant is SX * SY times the sine of the angle between the axes. A shear with m11 = 1,
  // m21 = 1000, m22 = 1 has determinant 1 but needs about 10, so it is refused; a plain rotation
  // has sine 1 and passes.
  if (!(std::abs(T.determinant()) >= kMinAxisSine * SX * SY)) return false;
  return std::abs(T.dx()) <= kMaxOffset && std::abs(T.dy()) <= kMaxOffset;
}

// Draws nothing: validates loaded records, counts the primitives and adds up
// the replay work (record bytes, nested pictures with their own work).
class TCounter : public TCanvasBackend {
public:
  // Keeps a reference to the map, which must outlive the counter.
  explicit TCounter(const std::unordered_map<const TMetafileData*, uint64_t>& Work) : FWork(Work) {}
  void SetPen(const TDevicePen&) override {}
  void SetBrush(const TDeviceBrush&) override {}
  void SetBackground(const TDeviceBackground&) override {}
  void SetClip(const TDeviceClip&) override {}
  void Polyline(const QPointF*, int) override { ++Primitives; }
  void Polygon(const QPointF*, int) override { ++Primitives; }
  void Rectangle(const QRectF&) override { ++Primitives; }
  void Ellipse(const QRectF&) override { ++Primitives; }
  void RoundRect(const QRectF&, float, float) override { ++Primitives; }
  void FillRect(const QRectF&) override { ++Primitives; }
  void FrameRect(const QRectF&, float, float) override { ++Primitives; }
  void Image(const QPointF&, const QPointF&, const QImage&) override { ++Primitives; }
  void Picture(const std::shared_ptr<const TMetafileData>& D, const QTransform& T) override {
    ++Primitives;
    // Nested blocks are read and entered before the block that draws them, so a missing entry
    // means the picture cannot be accounted for. The callback cannot stop the decoder, so it sets
    // Bad, and ReadBlock looks at it afterwards.
    const auto It = FWork.find(D.get());
    if (!SensibleTransform(T) || It == FWork.end()) {
      Bad = true;
      return;
    }
    // The sum saturates one above the limit and can therefore never wrap. A nested block with 1
    // MiB of work drawn 64 times already uses up the whole limit, so the outer block's own bytes
    // push it over.
    Work = std::min(Work + It->second, kMaxReplayBytes + 1);
  }
  void TextRun(const TTextRun& R) override {
    ++Primitives;
    // Negated comparisons, so a NaN size is marked bad too; a negative em height has already been
    // refused by Decode.
    if (!(R.EmHeight <= kMaxTextPixels) || !(R.AvgWidth >= 0 && R.AvgWidth <= kMaxTextPixels))
      Bad = true;
  }
  size_t Primitives = 0;
  uint64_t Work = 0;
  bool Bad = false;

private:
  const std::unordered_map<const TMetafileData*, uint64_t>& FWork;
};

// ---- File format -------------------------------------------------------------------------
// "VZPF", u16 version, u16 0, i32 MMWidth, i32 MMHeight, i32 reference dpi x,
// i32 reference dpi y, u8 has-picture, [picture block], u32 CRC-32 of all the
// bytes before it. Picture block: i32 pixel width, i32 pixel height; u32 n,
// n fonts; u32 n, n x (u32 length, PNG bytes); u32 n, n nested picture
// blocks; u32 length, record bytes.

constexpr char kMagic[4] = {'V', 'Z', 'P', 'F'};
constexpr uint16_t kVersion = 1;
constexpr int kMaxNesting = 32;
constexpr int kMaxPixels = 1 << 20;

// The common reflected CRC-32, as in zlib and PNG: the text "123456789" gives 0xCBF43926. The
// table is built once, on first use.
uint32_t Crc32(const uint8_t* P, size_t N) {
  static const std::array<uint32_t, 256> Table = [] {
    std::array<uint32_t, 256> T{};
    for (uint32_t I = 0; I < 256; ++I) {
      uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[I] = C;
    }
    return T;
  }();
  uint32_t C = 0xFFFFFFFFu;
  for (size_t I = 0; I < N; ++I) C = Table[(C ^ P[I]) & 0xFF] ^ (C >> 8);
  return C ^ 0xFFFFFFFFu;
}

// ReadFont reads the fields in this order. The face name is written at its full fixed size, so
// every stored font has the same length, which ReadBlock relies on to bound the font count.
void WriteFont(Writer& W, const TLogFont& F) {
  for (int32_t V : {F.lfHeight, F.lfWidth, F.lfEscapement, F.lfOrientation, F.lfWeight}) W.Put(V);
  for (uint8_t V : {F.lfItalic, F.lfUnderline, F.lfStrikeOut, F.lfCharSet, F.lfOutPrecision,
                    F.lfClipPrecision, F.lfQuality, F.lfPitchAndFamily})
    W.Put(V);
  W.PutBytes(F.lfFaceName, sizeof F.lfFaceName);
}

// A stored font; false when a field lies outside what a font can hold
// (the reader is then marked bad as well).
bool ReadFont(Reader& R, TLogFont& F) {
  F.lfHeight = R.Get<int32_t>();
  F.lfWidth = R.Get<int32_t>();
  F.lfEscapement = R.Get<int32_t>();
  F.lfOrientation = R.Get<int32_t>();
  F.lfWeight = R.Get<int32_t>();
  for (uint8_t* V : {&F.lfItalic, &F.lfUnderline, &F.lfStrikeOut, &F.lfCharSet, &F.lfOutPrecision,
                     &F.lfClipPrecision, &F.lfQuality, &F.lfPitchAndFamily})
    *V = R.Get<uint8_t>();
  if (const uint8_t* P = R.Bytes(sizeof F.lfFaceName))
    std::memcpy(F.lfFaceName, P, sizeof F.lfFaceName);
  // The stored name may fill the whole array without a terminator, so one is forced into the last
  // place.
  F.lfFaceName[LF_FACESIZE - 1] = 0;
  // Heights and widths in logical units of a page; angles up to a hundred
  // turns either way; weights and qualities as fonts define them.
  constexpr int32_t kMaxSize = 1 << 20, kMaxAngle = 360000;
  const bool Ok = R.Ok() && F.lfHeight >= -kMaxSize && F.lfHeight <= kMaxSize && F.lfWidth >= 0 &&
                  F.lfWidth <= kMaxSize && F.lfEscapement >= -kMaxAngle &&
                  F.lfEscapement <= kMaxAngle && F.lfOrientation >= -kMaxAngle &&
                  F.lfOrientation <= kMaxAngle && F.lfWeight >= 0 && F.lfWeight <= 1000 &&
                  F.lfQuality <= CLEARTYPE_QUALITY + 1;
  if (!Ok) R.Fail();
  return Ok;
}

// Writes the tables before the records, because ReadBlock validates the records against tables
// that must already be loaded. Throws when an image cannot be encoded or packed records cannot be
// read back.
void WriteBlock(Writer& W, const TMetafileData& D) {
  W.Put(int32_t(D.PixelWidth));
  W.Put(int32_t(D.PixelHeight));
  W.Put(uint32_t(D.Fonts.size()));
  for (const TLogFont& F : D.Fonts) WriteFont(W, F);
  W.Put(uint32_t(D.Images.size()));
  for (const QImage& I : D.Images) {
    QByteArray Png;
    QBuffer Buf(&Png);
    Buf.open(QIODevice::WriteOnly);
    if (!I.save(&Buf, "PNG")) throw EFCreateError(QStringLiteral("Cannot encode a picture image"));
    W.Put(uint32_t(Png.size()));
    W.PutBytes(Png.constData(), size_t(Png.size()));
  }
  W.Put(uint32_t(D.Pictures.size()));
  // A recording held by several nested pictures is written in full under each of them; sharing
  // lasts only within one table.
  for (const auto& P : D.Pictures) WriteBlock(W, *P);
  // The file takes the plain records, whether the data is packed in memory or not.
  const TRecordBytes Records = D.Records();
  if (!Records.Ok()) throw EReadError(Records.Error());
  W.Put(uint32_t(Records.size()));
  W.PutBytes(Records.data(), Records.size());
}

// The replay work of every block read so far (see TCounter).
using TWorkMap = std::unordered_map<const TMetafileData*, uint64_t>;

// Reads one block and, through recursion, the blocks nested in it; null means the whole file is
// refused. The outermost block has depth 0, and the depth limit bounds the recursion on the stack.
std::shared_ptr<const TMetafileData> ReadBlock(Reader& R, int Depth, TWorkMap& Work) {
  if (Depth > kMaxNesting) return nullptr;
  auto D = std::make_shared<TMetafileData>();
  D->PixelWidth = R.Get<int32_t>();
  D->PixelHeight = R.Get<int32_t>();
  if (!R.Ok() || D->PixelWidth < 0 || D->PixelHeight < 0 || D->PixelWidth > kMaxPixels ||
      D->PixelHeight > kMaxPixels)
    return nullptr;
  const uint32_t NFonts = R.Get<uint32_t>();
  // A stored font takes 92 bytes: five four-byte fields, eight single bytes and a 64-byte face
  // name. Dividing what is left bounds the resize below without overflow: with 200 bytes left, at
  // most 2 fonts are accepted.
  if (!R.Ok() || NFonts > R.Left() / 92) return nullptr;
  D->Fonts.resize(NFonts);
  for (TLogFont& F : D->Fonts)
    if (!ReadFont(R, F)) return nullptr;
  const uint32_t NImages = R.Get<uint32_t>();
  // Each image needs at least its four-byte length.
  if (!R.Ok() || NImages > R.Left() / 4) return nullptr;
  for (uint32_t I = 0; I < NImages; ++I) {
    const uint32_t Len = R.Get<uint32_t>();
    const uint8_t* P = R.Bytes(Len);
    if (!R.Ok()) return nullptr;
    QImage Img;
    if (!Img.loadFromData(P, int(Len), "PNG") || Img.isNull()) return nullptr;
    D->Images.push_back(std::move(Img));
  }
  const uint32_t NPictures = R.Get<uint32_t>();
  // Each nested block needs at least the eight bytes of its width and height.
  if (!R.Ok() || NPictures > R.Left() / 8) return nullptr;
  for (uint32_t I = 0; I < NPictures; ++I) {
    auto P = ReadBlock(R, Depth + 1, Work);
    if (!P) return nullptr;
    D->Pictures.push_back(std::move(P));
  }
  const uint32_t NRec = R.Get<uint32_t>();
  const uint8_t* Rec = R.Bytes(NRec);
  if (!R.Ok()) return nullptr;
  D->PlainRecords.assign(Rec, Rec + NRec);
  TCounter Count(Work);
  // The work starts with the block's own bytes; the dry run below adds that of each nested picture
  // it draws.
  Count.Work = D->PlainRecords.size();
  if (!Decode(*D, Count) || Count.Bad || Count.Work > kMaxReplayBytes) return nullptr;
  // The primitive count is not stored in the file but taken from the dry run.
  D->Primitives = Count.Primitives;
  // Entered only after the block has passed, so every value in the map is within the limit. The
  // addresses stay valid as keys because each finished block is held by its parent while reading
  // goes on.
  Work.emplace(D.get(), Count.Work);
  return D;
}

}  // namespace

// A malformed record simply ends the replay, with everything before it already drawn. Only packed
// bytes that cannot be read back raise an error.
void PlayMetafile(const TMetafileData& Data, TCanvasBackend& Target) {
  if (!Decode(Data, Target) && Data.Packed()) {
    // A packed page that cannot be read back would replay blank: the replay
    // fails instead, naming the temporary folder.
    const TRecordBytes Bytes = Data.Records();
    if (!Bytes.Ok()) throw EReadError(Bytes.Error());
  }
}

// ---- TMetafile ---------------------------------------------------------------------------

// Pictures smaller than this stay plain when packed: a few shapes.
constexpr size_t kPackFrom = 1024;

TMetafile::TMetafile() { FRefCaps = ScreenCaps(); }
TMetafile::~TMetafile() {
  // A canvas may still be recording into this picture. Detached here, it drops its recording when
  // it closes instead of writing to a destroyed object.
  if (FRecording) FRecording->FMetafile = nullptr;
}

// Zero stands for "no physical size"; Width and Height then fall back to the pixel size of the
// recording.
void TMetafile::SetMMWidth(int V) { FMMWidth = std::max(0, V); }
void TMetafile::SetMMHeight(int V) { FMMHeight = std::max(0, V); }

int TMetafile::Width() const {
  // Sizes are in hundredths of a millimetre, 2540 to the inch. A width of 21000 at 96 dpi gives
  // 793.7, rounded to 794 pixels.
  if (FMMWidth > 0) return int(std::lround(FMMWidth * double(FRefCaps.LogPixelsX) / 2540.0));
  return FData ? FData->Width() : 0;
}

int TMetafile::Height() const {
  if (FMMHeight > 0) return int(std::lround(FMMHeight * double(FRefCaps.LogPixelsY) / 2540.0));
  return FData ? FData->Height() : 0;
}

bool TMetafile::Empty() const { return !FData; }

// A canvas still open on this picture stays attached and will set new data when it closes.
void TMetafile::Clear() {
  FData.reset();
  FMMWidth = FMMHeight = 0;
  FRefCaps = ScreenCaps();
}

void TMetafile::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* M = dynamic_cast<const TMetafile*>(Source)) {
    if (M == this) return;
    FData = M->FData;  // shared, immutable: the copy survives the original
    FMMWidth = M->FMMWidth;
    FMMHeight = M->FMMHeight;
    FRefCaps = M->FRefCaps;
    return;
  }
  TGraphic::Assign(Source);
}

void TMetafile::Paint(QPainter& Painter, const QRectF& Target) const {
  if (!FData || FData->Width() <= 0 || FData->Height() <= 0 || !Painter.isActive()) return;
  // Scales recording pixels to the target box, then applies the painter's own transform, as the
  // left factor acts first in Qt. A picture 800 wide drawn into a box 400 wide at left 10 puts its
  // right edge at 800 * 0.5 + 10 = 410.
  const QTransform T(Target.width() / FData->Width(), 0, 0, Target.height() / FData->Height(),
                     Target.left(), Target.top());
  TPainterBackend Player(&Painter, T * Painter.worldTransform());
  PlayMetafile(*FData, Player);
}

size_t TMetafile::ByteSize() const { return FData ? FData->ByteSize() : 0; }

// Does nothing when there is no data, when it is packed already or when the records are small.
void TMetafile::Pack() {
  if (!FData || FData->Packed() || FData->PlainRecords.size() < kPackFrom) return;
  std::shared_ptr<TMetafileData> D;
  if (FData.use_count() == 1) {
    // Nobody else holds the content: it is packed where it is.
    D = std::const_pointer_cast<TMetafileData>(FData);
  } else {
    // Others replay the plain content (a copy of the picture, a worker):
    // this picture takes a packed copy of it.
    D = std::make_shared<TMetafileData>();
    D->PixelWidth = FData->PixelWidth;
    D->PixelHeight = FData->PixelHeight;
    D->Primitives = FData->Primitives;
    D->PlainRecords = FData->PlainRecords;
    D->Fonts = FData->Fonts;
    D->Images = FData->Images;
    D->Pictures = FData->Pictures;
  }
  const QString Error = D->Pack();
  // The packed data is taken over before the error is raised: when the temporary file fails, the
  // packed bytes stay in memory and the picture remains complete.
  FData = std::move(D);
  if (!Error.isEmpty()) throw EWriteError(Error);
}

std::vector<uint8_t> TMetafile::Encode() const {
  std::vector<uint8_t> Bytes;
  Writer W(Bytes);
  W.PutBytes(kMagic, 4);
  W.Put(kVersion);
  W.Put(uint16_t(0));
  W.Put(int32_t(FMMWidth));
  W.Put(int32_t(FMMHeight));
  W.Put(int32_t(FRefCaps.LogPixelsX));
  W.Put(int32_t(FRefCaps.LogPixelsY));
  W.Put(uint8_t(FData ? 1 : 0));
  if (FData) WriteBlock(W, *FData);
  // The checksum is computed before Put appends it, so it covers everything written so far and not
  // itself.
  W.Put(Crc32(Bytes.data(), Bytes.size()));
  return Bytes;
}

void TMetafile::SaveToFile(const QString& FileName) const {
  // Encoding comes first, so a picture that cannot be encoded throws before the file is touched.
  const std::vector<uint8_t> Bytes = Encode();
  WriteFileAtomically(FileName, [&](QIODevice& D) {
    D.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size()));
  });
}

void TMetafile::LoadFromFile(const QString& FileName) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
  Decode(F.readAll(), QStringLiteral("\"%1\"").arg(FileName));
}

void TMetafile::SaveToStream(TStream& Stream) const {
  const std::vector<uint8_t> Bytes = Encode();
  Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

void TMetafile::LoadFromStream(TStream& Stream) {
  Decode(Stream.ReadAll(), QStringLiteral("The stream"));
}

// Everything is read into locals and checked before the first member is assigned, so a rejected
// source leaves the picture as it was.
void TMetafile::Decode(const QByteArray& All, const QString& Source) {
  const auto Bad = [&] {
    return EInvalidGraphic(QStringLiteral("%1 is not a valid page picture").arg(Source));
  };
  const auto* P = reinterpret_cast<const uint8_t*>(All.constData());
  const size_t N = size_t(All.size());
  // The smallest file is 29 bytes: magic 4, version and reserved field 4, four integers 16, flag
  // 1, checksum 4. This check also keeps the subtractions below from wrapping.
  if (N < 4 + 4 + 16 + 1 + 4 || std::memcmp(P, kMagic, 4) != 0) throw Bad();
  uint32_t Stored;
  // Copied rather than read through a cast pointer, since the checksum can lie at an unaligned
  // address.
  std::memcpy(&Stored, P + N - 4, 4);
  if (Crc32(P, N - 4) != Stored) throw Bad();
  // Leaves out the magic in front and the checksum behind, four bytes each.
  Reader R(P + 4, N - 8);
  const uint16_t Version = R.Get<uint16_t>();
  // The reserved field is read past and its value ignored.
  R.Get<uint16_t>();
  const int32_t MMW = R.Get<int32_t>(), MMH = R.Get<int32_t>();
  const int32_t DX = R.Get<int32_t>(), DY = R.Get<int32_t>();
  const uint8_t Has = R.Get<uint8_t>();
  if (!R.Ok() || Version != kVersion || MMW < 0 || MMH < 0 || DX <= 0 || DY <= 0 || DX > 100000 ||
      DY > 100000 || Has > 1)
    throw Bad();
  std::shared_ptr<const TMetafileData> Data;
  if (Has) {
    TWorkMap Work;
    Data = ReadBlock(R, 0, Work);
    if (!Data) throw Bad();
  }
  // Bytes left over after the picture make the file invalid, even if the checksum matches.
  if (!R.Ok() || !R.AtEnd()) throw Bad();
  FData = std::move(Data);
  FMMWidth = MMW;
  FMMHeight = MMH;
  // Only the resolution is stored, so the remaining capabilities come from the current screen.
  FRefCaps = ScreenCaps();
  FRefCaps.LogPixelsX = DX;
  FRefCaps.LogPixelsY = DY;
}

// ---- TMetafileCanvas ----------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile* Metafile, HDC ReferenceDevice) : FMetafile(Metafile) {
  TDeviceCaps C = ReferenceDevice ? *ReferenceDevice : ScreenCaps();
  // The resolution is a divisor below, so a missing one is replaced by 96 dpi.
  if (C.LogPixelsX <= 0) C.LogPixelsX = 96;
  if (C.LogPixelsY <= 0) C.LogPixelsY = 96;
  int W = 0, H = 0;
  if (FMetafile) {
    if (FMetafile->FRecording)
      FMetafile->FRecording->FMetafile = nullptr;  // the newer recording wins
    FMetafile->FRecording = this;
    // Has to be set before Width and Height are called, as they convert the physical size with
    // this resolution.
    FMetafile->FRefCaps = C;
    // Without a physical size the picture takes the reference device's area.
    if (FMetafile->FMMWidth <= 0)
      FMetafile->FMMWidth = int(std::lround(std::max(0, C.HorzRes) * 2540.0 / C.LogPixelsX));
    if (FMetafile->FMMHeight <= 0)
      FMetafile->FMMHeight = int(std::lround(std::max(0, C.VertRes) * 2540.0 / C.LogPixelsY));
    // The conversion there and back gives the device's pixels again: 1920 at 96 dpi becomes 50800
    // hundredths of a millimetre, and that becomes 1920 pixels.
    W = FMetafile->Width();
    H = FMetafile->Height();
  }
  // To the drawing code the picture looks like a device of exactly its own size, without margins.
  C.HorzRes = W;
  C.VertRes = H;
  C.PhysicalWidth = C.PhysicalHeight = C.PhysicalOffsetX = C.PhysicalOffsetY = 0;
  C.IsPrinter = false;
  SetCaps(C);
  Font()->SetPixelsPerInch(C.LogPixelsY);
  // Without a picture no recorder is installed, and the destructor has nothing to deliver.
  if (FMetafile) SetBackend(std::make_unique<TRecorder>(W, H));
}

// Closing the canvas is what delivers the recording; until then the picture keeps its earlier
// content.
TMetafileCanvas::~TMetafileCanvas() {
  auto* R = dynamic_cast<TRecorder*>(Backend());
  // A canvas that was detached, by a newer recording or by the end of its picture, discards what
  // it recorded.
  if (!FMetafile || !R) return;
  FMetafile->FRecording = nullptr;
  try {
    FMetafile->FData = R->Finish();
  } catch (...) {
    // Out of memory while closing: the picture keeps what it held before.
  }
}

}  // namespace vz
