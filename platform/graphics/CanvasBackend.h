#pragma once
// What a canvas hands to its device. TCanvas resolves colours and maps every
// coordinate from logical units to device pixels (floating point) before it
// calls a backend; a backend either paints (TPainterBackend) or records (the
// page picture's recorder).
//
// Rectangle-like shapes are passed as their bounding box [Left, Right) x
// [Top, Bottom) in device pixels; the backend that rasterises applies the
// device rules (outline through the last pixel inside the box, inside-frame
// pens) in its own final pixels, so that a recording replayed at another
// scale draws like a direct drawing at that scale.

#include "graphics/Graphics.h"
#include "graphics/TextRun.h"
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class QImage;
class QPaintDevice;
class QPainter;

namespace vz {

class TMetafileData;

// A pen in device terms. Width is in device pixels; 0 is a cosmetic pen (one
// pixel of the final device at any scale).
struct TDevicePen {
  TColor Color = clBlack;  // 0x00BBGGRR, resolved
  TPenStyle Style = psSolid;
  float Width = 0;
  friend bool operator==(const TDevicePen&, const TDevicePen&) = default;
};

struct TDeviceBrush {
  TColor Color = clWhite;  // resolved
  TBrushStyle Style = bsSolid;
  friend bool operator==(const TDeviceBrush&, const TDeviceBrush&) = default;
};

// Background used for the gaps of styled pens and hatch brushes.
struct TDeviceBackground {
  bool Opaque = true;
  TColor Color = clWhite;  // resolved
  friend bool operator==(const TDeviceBackground&, const TDeviceBackground&) = default;
};

// The clip region in device pixels. A rectangle is kept as such (cheap to
// record and to apply); anything else as a path.
struct TDeviceClip {
  bool Active = false;
  bool IsRect = false;
  QRectF Rect;
  QPainterPath Path;  // valid when Active and not IsRect
  bool operator==(const TDeviceClip& O) const;
};

class TCanvasBackend {
public:
  virtual ~TCanvasBackend() = default;

  // State: called before the primitives that use it (only on change is enough).
  virtual void SetPen(const TDevicePen& Pen) = 0;
  virtual void SetBrush(const TDeviceBrush& Brush) = 0;
  virtual void SetBackground(const TDeviceBackground& Bk) = 0;
  virtual void SetClip(const TDeviceClip& Clip) = 0;

  // Open line through the points with the pen; the last point is not drawn.
  virtual void Polyline(const QPointF* Points, int Count) = 0;
  // Closed figure: inside with the brush (alternate fill), outline with the pen.
  virtual void Polygon(const QPointF* Points, int Count) = 0;
  // Bounding boxes [Left, Right) x [Top, Bottom), normalised.
  virtual void Rectangle(const QRectF& Box) = 0;
  virtual void Ellipse(const QRectF& Box) = 0;
  // RX, RY: radii of the corner ellipse, device pixels.
  virtual void RoundRect(const QRectF& Box, float RX, float RY) = 0;
  // Brush only, no outline.
  virtual void FillRect(const QRectF& Box) = 0;
  // A frame of the given thickness (device pixels, at least one final pixel) in the brush.
  virtual void FrameRect(const QRectF& Box, float ThickX, float ThickY) = 0;
  // Image stretched so that its top-left lands on P1 and its bottom-right on P2
  // (reversed points mirror it).
  virtual void Image(const QPointF& P1, const QPointF& P2, const QImage& Img) = 0;
  // A page picture; T maps the picture's pixels to this backend's device pixels.
  virtual void Picture(const std::shared_ptr<const TMetafileData>& Data, const QTransform& T) = 0;
  // A text run in device pixels, under the current clip.
  virtual void TextRun(const TTextRun& Run) = 0;
};

// Paints onto a QPainter. Base maps this backend's device pixels to the
// painter's device (an external painter's own transform, or a replay's
// picture-to-target mapping). Shapes are drawn aliased like the platform's
// device rasteriser; text goes through TextRunPainter().
//
// The painter's state is set only where it changes: one save of the
// caller's state for the whole replay, no save per primitive; the clip in
// force (the caller's clip, the picture's clips, a nested picture's clips
// within its parent's) is applied when a primitive needs a clip other than
// the one the painter holds. Between primitives the painter's transform is
// the identity.
class TPainterBackend : public TCanvasBackend {
public:
  // Opens and owns a painter on Device.
  explicit TPainterBackend(QPaintDevice* Device);
  // Draws through an active painter. Its state is saved here and restored by
  // the destructor; Base is applied in front of nothing else (the painter's
  // own transform is not used; pass it in Base when it should apply). The
  // painter's clip at this moment stays in force around everything drawn.
  TPainterBackend(QPainter* Painter, const QTransform& Base);
  ~TPainterBackend() override;
  TPainterBackend(const TPainterBackend&) = delete;
  TPainterBackend& operator=(const TPainterBackend&) = delete;

  QPainter* Painter() const { return FP; }

  void SetPen(const TDevicePen& Pen) override { FPen = Pen; }
  void SetBrush(const TDeviceBrush& Brush) override { FBrush = Brush; }
  void SetBackground(const TDeviceBackground& Bk) override { FBk = Bk; }
  void SetClip(const TDeviceClip& Clip) override;
  void Polyline(const QPointF* Points, int Count) override;
  void Polygon(const QPointF* Points, int Count) override;
  void Rectangle(const QRectF& Box) override;
  void Ellipse(const QRectF& Box) override;
  void RoundRect(const QRectF& Box, float RX, float RY) override;
  void FillRect(const QRectF& Box) override;
  void FrameRect(const QRectF& Box, float ThickX, float ThickY) override;
  void Image(const QPointF& P1, const QPointF& P2, const QImage& Img) override;
  void Picture(const std::shared_ptr<const TMetafileData>& Data, const QTransform& T) override;
  void TextRun(const TTextRun& Run) override;

  // One step of a clip in the painter's device pixels; a clip in force is
  // the intersection of its steps (none: no clipping).
  struct TClipStep {
    bool IsRect = true;
    QRectF Rect;
    QPainterPath Path;
    bool operator==(const TClipStep& O) const;
  };
  using TClipSteps = std::vector<TClipStep>;

private:
  // What the painter holds, shared by a replay and the pictures nested in it.
  struct TPainterState {
    TClipSteps Clip;
    bool ClipKnown = true;
  };
  // A picture nested in Parent's: same painter, no state of its own saved.
  TPainterBackend(TPainterBackend& Parent, const QTransform& Base);
  void Init();
  void ResetPainterState();
  void ApplyClip(const TClipSteps& Clip);
  void UseDrawingTransform();
  enum TShape { shRect, shEllipse, shRoundRect };
  void Shape(TShape Kind, const QRectF& Box, float RX, float RY);
  bool PenVisible() const;
  double FinalPenWidth() const;
  bool StyledCosmetic() const;
  void ApplyPen(bool Background);
  QPen MakePen(bool Background) const;
  void FillWithBrush(const QPainterPath& Path);
  void FillRectFinal(const QRectF& R);

  std::unique_ptr<QPainter> FOwned;
  QPainter* FP = nullptr;
  QTransform FBase;
  bool FAxisAligned = true;
  double FScaleX = 1, FScaleY = 1;  // lengths of the mapped unit vectors
  TDevicePen FPen;
  TDeviceBrush FBrush;
  TDeviceBackground FBk;
  // The pen ApplyPen made last and what it was made of: the next primitive
  // of the same pen hands the painter that same pen, which it takes as no
  // change, instead of a new one.
  struct TPenMade {
    bool Background = false, AxisAligned = true;
    TDevicePen Pen;
    TColor Bk = 0;
    double ScaleX = 0;
    friend bool operator==(const TPenMade&, const TPenMade&) = default;
  };
  std::optional<TPenMade> FPenOf;
  QPen FPenMade;
  std::unique_ptr<TPainterState> FOwnState;  // the outermost replay's
  TPainterState* FState = nullptr;
  TClipSteps FOuterClip;  // the caller's clip, or the parent picture's clip in force
  TClipSteps FClip;       // FOuterClip and this picture's own clip
};

// Plays a recorded picture into a backend (device pixels of the recording).
// A packed page that cannot be read back from the temporary file raises
// EReadError naming the folder (what was played before stays played).
void PlayMetafile(const TMetafileData& Data, TCanvasBackend& Target);

}  // namespace vz
