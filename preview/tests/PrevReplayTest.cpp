// The replay of composed pages into images gives the same pixels as a
// reference replay that draws every primitive alone, in its own painter
// state: the caller's clip, the picture's clip and a run's box intersected
// by the painter itself, nothing carried from one primitive to the next.
#include "DenseListPage.h"
#include "PrevTestUtil.h"
#include "text/Fonts.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace vz {
namespace {

using test::TTestPrev;

// A4 in units of 0.1 mm, 210 x 297 mm.
constexpr int W = 2100, H = 2970;

// The setters only remember state. Each primitive then gets a new TPainterBackend that has seen
// nothing but that state, so an optimisation that carries pen, brush or clip over from one
// primitive to the next shows up as a pixel difference. The painter is held by reference and must
// outlive this object.
class TIsolatedReplay : public TCanvasBackend {
public:
  // Base has to lead all the way to the painter's device pixels, because the painter's own
  // transform is reset before each primitive.
  TIsolatedReplay(QPainter& P, const QTransform& Base) : FP(P), FBase(Base) {}
  void SetPen(const TDevicePen& P) override { FPen = P; }
  void SetBrush(const TDeviceBrush& B) override { FBrush = B; }
  void SetBackground(const TDeviceBackground& B) override { FBk = B; }
  void SetClip(const TDeviceClip& C) override { FClip = C; }
  void Polyline(const QPointF* P, int N) override {
    Alone([&](TCanvasBackend& B) { B.Polyline(P, N); });
  }
  void Polygon(const QPointF* P, int N) override {
    Alone([&](TCanvasBackend& B) { B.Polygon(P, N); });
  }
  void Rectangle(const QRectF& R) override {
    Alone([&](TCanvasBackend& B) { B.Rectangle(R); });
  }
  void Ellipse(const QRectF& R) override {
    Alone([&](TCanvasBackend& B) { B.Ellipse(R); });
  }
  void RoundRect(const QRectF& R, float X, float Y) override {
    Alone([&](TCanvasBackend& B) { B.RoundRect(R, X, Y); });
  }
  void FillRect(const QRectF& R) override {
    Alone([&](TCanvasBackend& B) { B.FillRect(R); });
  }
  void FrameRect(const QRectF& R, float X, float Y) override {
    Alone([&](TCanvasBackend& B) { B.FrameRect(R, X, Y); });
  }
  void Image(const QPointF& A, const QPointF& Z, const QImage& I) override {
    Alone([&](TCanvasBackend& B) { B.Image(A, Z, I); });
  }
  // The outer clip is set on the painter itself, in device pixels, so it stays in force while the
  // nested replay saves, resets the transform and intersects clips of its own. T * FBase applies T
  // first. The nested replay starts from default pen, brush and background and takes none from the
  // page around it.
  void Picture(const std::shared_ptr<const TMetafileData>& Data, const QTransform& T) override {
    FP.save();
    FP.resetTransform();
    Clip(FClip);
    TIsolatedReplay Nested(FP, T * FBase);
    PlayMetafile(*Data, Nested);
    FP.restore();
  }
  // The run's box is taken off a copy of the run and handed to the painter as a second clip, so
  // the backend's own handling of HasClip is not used here. Without a box, Box stays inactive and
  // Clip returns at once.
  void TextRun(const TTextRun& Run) override {
    TTextRun Unclipped = Run;
    Unclipped.HasClip = false;
    TDeviceClip Box;
    Box.Active = Run.HasClip;
    Box.IsRect = true;
    Box.Rect = Run.ClipRect;
    Alone([&](TCanvasBackend& B) { B.TextRun(Unclipped); }, &Box);
  }

private:
  // Expects an identity transform on the painter, since the clip is mapped by FBase here.
  // Intersecting, not replacing, keeps the clip that the caller or an outer picture has set.
  void Clip(const TDeviceClip& C) {
    if (!C.Active) return;
    // Without rotation or shear a rectangle stays upright and can be clipped as one; half a turn
    // counts too, as only m11 and m22 are negative. For a quarter turn mapRect would be used on
    // swapped axes, so that case takes the path below.
    if (C.IsRect && FBase.m12() == 0 && FBase.m21() == 0) {
      FP.setClipRect(FBase.mapRect(C.Rect), Qt::IntersectClip);
      return;
    }
    QPainterPath Path;
    if (C.IsRect) Path.addRect(C.Rect);
    else Path = C.Path;
    FP.setClipPath(FBase.map(Path), Qt::IntersectClip);
  }
  // Runs Draw between save and restore with the stored clip, then Extra, intersected into whatever
  // clip the painter already has. The backend lives in an inner block so that it is gone before
  // the painter's state is restored.
  template <class TDraw>
  void Alone(TDraw&& Draw, const TDeviceClip* Extra = nullptr) {
    FP.save();
    FP.resetTransform();
    Clip(FClip);
    if (Extra) Clip(*Extra);
    {
      TPainterBackend B(&FP, FBase);
      B.SetPen(FPen);
      B.SetBrush(FBrush);
      B.SetBackground(FBk);
      Draw(B);
    }
    FP.restore();
  }
  QPainter& FP;
  QTransform FBase;
  TDevicePen FPen;
  TDeviceBrush FBrush;
  TDeviceBackground FBk;
  TDeviceClip FClip;
};

// Clips of the application, turned and vertical text, opaque text, styled
// pens, hatched brushes, and a picture drawn into the page mirrored.
void DrawMixedPage(TTestPrev& P, const TMetafile& Inner) {
  TCanvas* C = P.Canvas();
  P.FontSize(12);
  P.BrushStyle(bsDiagCross);
  P.BrushColor(clNavy);
  P.Rectangle(200, 900, 200, 600);
  P.PenStyle(psDash);
  P.Line(200, 1900, 700, 700);
  P.PenStyle(psSolid);
  P.PenWidth(8);
  P.Circle(1400, 400, 300);
  P.PenWidth(0);
  P.BrushStyle(bsSolid);
  P.BrushColor(clYellow);
  C->SetBkMode(OPAQUE);
  P.TextOut(200, 800, QStringLiteral("不透明な背景の文字 Opaque"));
  C->SetBkMode(TRANSPARENT);
  P.BrushStyle(bsClear);
  // Tenths of a degree: 900 is a quarter turn. It is set back to 0 below so that the later text is
  // not turned.
  C->Font()->SetOrientation(900);
  P.TextOut(300, 1600, QStringLiteral("横倒しの文字列"));
  C->Font()->SetOrientation(0);
  // The @ before a font name asks for vertical writing; the brackets, the long vowel mark and the
  // punctuation in the text have forms of their own there.
  P.FontName(QStringLiteral("@ＭＳ 明朝"));
  P.TextOut(900, 1000, QStringLiteral("東京都「港区」一ー二、。"));
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  // Left 1900 lies beyond right 1100 and top 2800 beyond bottom 1900, so both scales are negative
  // and the picture's clip and text boxes are mapped through a flip.
  C->StretchDraw(Rect(1900, 2800, 1100, 1900), &Inner);
  // Comes after the picture so that it cuts only the two texts below; the first starts at 950,
  // left of the clip's edge at 1000.
  C->IntersectClipRect(1000, 900, 1800, 1500);
  P.FontSize(20);
  P.TextOut(950, 1000, QStringLiteral("切り取られる大きな文字"));
  P.TextRectLC(1000, 1300, 1200, 1300, QStringLiteral("枠からはみ出す長い文字列です"));
}

TMetafile InnerPicture() {
  TMetafile M;
  M.SetMMWidth(10000);
  M.SetMMHeight(10000);
  TMetafileCanvas C(&M, nullptr);
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(1000, 1000);
  C.SetViewportExtEx(M.Width(), M.Height());
  C.Font()->SetPixelsPerInch(254);
  C.Font()->SetName(QStringLiteral("IPAGothic"));
  C.Font()->SetHeight(-80);
  C.IntersectClipRect(50, 50, 700, 900);
  C.Brush()->SetStyle(bsClear);
  // The outline runs at 0 and 1000, outside the clip of 50..700 by 50..900, and the brush is
  // clear: it leaves ink only if the picture's clip is lost.
  C.Rectangle(0, 0, 1000, 1000);
  C.TextOut(60, 100, QStringLiteral("入れ子の絵 nested"));
  // Nine full-width characters of about 80 units need some 720, the box is 340 wide: the run has
  // to be cut by its own box inside the picture's clip.
  C.TextRect(Rect(60, 300, 400, 400), 60, 300, QStringLiteral("箱の中で切れる文字"));
  return M;
}

QImage Replay(const TMetafile& M, const QSize& Size, const QTransform& T, bool Reference) {
  QImage I(Size, QImage::Format_RGB32);
  I.fill(Qt::white);
  QPainter P(&I);
  P.setTransform(T);
  // After a quarter turn the page's width runs along the image's height: an image of 1123 x 794
  // takes a page of 794 x 1123. Half a turn does not count as rotating in Qt and keeps the sides.
  const QRectF Target(0, 0, T.isRotating() ? Size.height() : Size.width(),
                      T.isRotating() ? Size.width() : Size.height());
  if (Reference) {
    const auto& D = *M.Data();
    // Scales the recording's device size to the target, as Paint is asked to do, then applies the
    // painter's transform.
    const QTransform Map(Target.width() / D.Width(), 0, 0, Target.height() / D.Height(), 0, 0);
    TIsolatedReplay R(P, Map * P.worldTransform());
    PlayMetafile(D, R);
  } else {
    M.Paint(P, Target);
  }
  return I;
}

// Both images must have the same size and 32 bits per pixel. There is no tolerance: a difference
// of one level in one channel counts.
int DifferentPixels(const QImage& A, const QImage& B) {
  int N = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* PA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    const auto* PB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
    for (int X = 0; X < A.width(); ++X) N += PA[X] != PB[X];
  }
  return N;
}

TEST(Replay, ComposedPagesDrawLikeTheReferenceReplay) {
  text::InitFonts();
  const TMetafile Inner = InnerPicture();
  struct TTarget {
    const char* Name;
    QSize Size;
    QTransform T;
  };
  // A4 at 96 dpi: 210 / 25.4 * 96 = 793.7, rounded to 794, and 297 mm gives 1123. The offsets of
  // the turns bring the page back into the image; the quarter turn maps (x, y) to (1123 - y, x).
  const TTarget Targets[] = {
      {"A4 at 96 dpi", {794, 1123}, {}},
      {"A4 at 192 dpi", {1588, 2246}, {}},
      {"half a turn", {794, 1123}, QTransform(-1, 0, 0, -1, 794, 1123)},
      {"a quarter turn", {1123, 794}, QTransform(0, 1, -1, 0, 1123, 0)},
  };
  for (int Page = 0; Page < 2; ++Page) {
    for (const bool Printing : {false, true}) {
      TTestPrev P(nullptr);
      P.UseStoredPaper(W, H, 43, 43, 2058, 2928);
      P.SetViewClip(Page == 1);
      P.BeginDoc();
      if (Page == 0) test::DrawDenseListPage(P, 1, true);
      else DrawMixedPage(P, Inner);
      P.EndDoc();
      // Set after EndDoc, so the page was drawn before the flag changed.
      P.SetPrintingFlag(Printing);
      const TMetafile* M = P.GetMetaImage(1);
      ASSERT_TRUE(M);
      for (const TTarget& T : Targets) {
        const QImage Got = Replay(*M, T.Size, T.T, false);
        const QImage Want = Replay(*M, T.Size, T.T, true);
        EXPECT_EQ(DifferentPixels(Got, Want), 0)
            << "page " << Page << ", " << T.Name << (Printing ? ", printing" : ", screen");
      }
    }
  }
}

// A painter that clips already (a paint event's update, a print band)
// keeps its clip around the replay, and gets its state back afterwards.
TEST(Replay, KeepsTheCallersClipAndState) {
  text::InitFonts();
  TTestPrev P(nullptr);
  P.UseStoredPaper(W, H, 43, 43, 2058, 2928);
  P.BeginDoc();
  test::DrawDenseListPage(P, 1, true);
  P.EndDoc();
  const TMetafile* M = P.GetMetaImage(1);
  ASSERT_TRUE(M);
  QImage Got(794, 1123, QImage::Format_RGB32), Want(794, 1123, QImage::Format_RGB32);
  Got.fill(Qt::white);
  Want.fill(Qt::white);
  {
    QPainter A(&Got);
    A.setClipRect(QRect(100, 150, 400, 500));
    const QPen Pen(Qt::red, 3);
    A.setPen(Pen);
    M->Paint(A, QRectF(0, 0, 794, 1123));
    EXPECT_EQ(A.pen(), Pen);
    EXPECT_EQ(A.clipBoundingRect(), QRectF(100, 150, 400, 500));
    EXPECT_TRUE(A.transform().isIdentity());
  }
  {
    QPainter B(&Want);
    // The reference gets the same clip beforehand; Alone intersects with it and never replaces it.
    B.setClipRect(QRect(100, 150, 400, 500));
    const auto& D = *M->Data();
    TIsolatedReplay R(B, QTransform::fromScale(794.0 / D.Width(), 1123.0 / D.Height()));
    PlayMetafile(D, R);
  }
  EXPECT_EQ(DifferentPixels(Got, Want), 0);
  // Guards against two blank images passing as equal.
  EXPECT_TRUE(test::AnyInk(Got, 100, 150, 500, 650));
  EXPECT_FALSE(test::AnyInk(Got, 0, 0, 794, 150));
}

}  // namespace
}  // namespace vz
