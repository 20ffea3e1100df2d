// The canvas as a device context: mapping, clipping, and the platform's
// drawing rules, checked on the pixels of a real QImage.
#include "GraphicsTestUtil.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include <gtest/gtest.h>

using namespace vz;
using vz::test::Blank;
using vz::test::ColumnRun;
using vz::test::Px;

namespace {

struct TMapCase {
  TPoint WindowOrg;
  TSize WindowExt;
  TPoint ViewportOrg;
  TSize ViewportExt;
};

void Apply(TCanvas& C, const TMapCase& M) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(M.WindowExt.cx, M.WindowExt.cy);
  C.SetViewportExtEx(M.ViewportExt.cx, M.ViewportExt.cy);
  C.SetWindowOrgEx(M.WindowOrg.X, M.WindowOrg.Y);
  C.SetViewportOrgEx(M.ViewportOrg.X, M.ViewportOrg.Y);
}

// Scale 3 in both directions.
void Scale3(TCanvas& C) { Apply(C, {{0, 0}, {1, 1}, {0, 0}, {3, 3}}); }

}  // namespace

TEST(Mapping, FormulaAtExtentsAndOrigins) {
  const TMapCase Cases[] = {
      {{100, 50}, {2000, 1500}, {20, 30}, {300, 240}},    // 0.15 x 0.16
      {{100, 50}, {2000, 1500}, {20, 280}, {300, -240}},  // y turned upwards
      {{800, 100}, {-400, 300}, {380, 0}, {300, 90}},     // x mirrored by a negative window extent
  };
  for (const TMapCase& M : Cases) {
    QImage Img = Blank(400, 300);
    const double SX = double(M.ViewportExt.cx) / M.WindowExt.cx;
    const double SY = double(M.ViewportExt.cy) / M.WindowExt.cy;
    const auto Expect = [&](double X, double Y) {
      return QPointF((X - M.WindowOrg.X) * SX + M.ViewportOrg.X,
                     (Y - M.WindowOrg.Y) * SY + M.ViewportOrg.Y);
    };
    QPointF A, B;
    {
      TCanvas C(&Img);
      Apply(C, M);
      A = C.LPtoDPF(1100, 800);
      B = C.LPtoDPF(1300, 1050);
      EXPECT_DOUBLE_EQ(A.x(), Expect(1100, 800).x());
      EXPECT_DOUBLE_EQ(A.y(), Expect(1100, 800).y());
      EXPECT_EQ(C.LPtoDP({1300, 1050}), (TPoint{int(std::lround(B.x())), int(std::lround(B.y()))}));
      EXPECT_EQ(C.DPtoLP(C.LPtoDP({1100, 800})), (TPoint{1100, 800}));
      C.Brush()->SetColor(clRed);
      C.FillRect(Rect(1100, 800, 1300, 1050));
    }
    // The filled rectangle covers exactly the mapped device rectangle.
    const int L = int(std::round(std::min(A.x(), B.x()))),
              R = int(std::round(std::max(A.x(), B.x())));
    const int T = int(std::round(std::min(A.y(), B.y()))),
              Bt = int(std::round(std::max(A.y(), B.y())));
    SCOPED_TRACE(testing::Message() << L << "," << T << "-" << R << "," << Bt);
    EXPECT_EQ(Px(Img, L, T), clRed);
    EXPECT_EQ(Px(Img, R - 1, Bt - 1), clRed);
    EXPECT_EQ(Px(Img, L - 1, T), clWhite);
    EXPECT_EQ(Px(Img, R, Bt - 1), clWhite);
    EXPECT_EQ(Px(Img, R - 1, Bt), clWhite);
    EXPECT_EQ(Px(Img, L, T - 1), clWhite);
  }
}

TEST(Mapping, ModesAndReturnValues) {
  TCanvas C;
  EXPECT_EQ(C.GetMapMode(), MM_TEXT);
  // Extents do nothing in MM_TEXT.
  C.SetWindowExtEx(10, 10);
  C.SetViewportExtEx(50, 50);
  EXPECT_DOUBLE_EQ(C.ScaleX(), 1.0);
  EXPECT_EQ(C.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
  C.SetWindowExtEx(10, 20);
  EXPECT_EQ(C.SetViewportExtEx(50, 40), (TSize{1, 1}));
  EXPECT_DOUBLE_EQ(C.ScaleX(), 5.0);
  EXPECT_DOUBLE_EQ(C.ScaleY(), 2.0);
  // Isotropic: the smaller scale on both axes.
  C.SetMapMode(MM_ISOTROPIC);
  EXPECT_DOUBLE_EQ(C.ScaleX(), 2.0);
  EXPECT_DOUBLE_EQ(C.ScaleY(), 2.0);
  // Metric: 0.1 mm units, y upwards, at the device's resolution.
  C.SetMapMode(MM_LOMETRIC);
  EXPECT_DOUBLE_EQ(C.ScaleX(), 96.0 / 254.0);
  EXPECT_DOUBLE_EQ(C.ScaleY(), -96.0 / 254.0);
  // A zero extent is refused instead of dividing by zero.
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(0, 5);
  EXPECT_NE(C.GetWindowExtEx().cx, 0);
}

TEST(Clipping, LogicalRectanglesIntersect) {
  QImage Img = Blank(200, 200);
  {
    TCanvas C(&Img);
    Apply(C, {{0, 0}, {1, 1}, {0, 0}, {2, 2}});
    EXPECT_EQ(C.IntersectClipRect(10, 10, 60, 60), SIMPLEREGION);
    EXPECT_EQ(C.IntersectClipRect(30, 0, 100, 40), SIMPLEREGION);
    EXPECT_EQ(C.GetClipBox(), Rect(30, 10, 60, 40));
    C.Brush()->SetColor(clBlue);
    C.FillRect(Rect(0, 0, 100, 100));
  }
  // Logical (30, 10)-(60, 40) is device (60, 20)-(120, 80).
  EXPECT_EQ(Px(Img, 60, 20), clBlue);
  EXPECT_EQ(Px(Img, 119, 79), clBlue);
  EXPECT_EQ(Px(Img, 59, 50), clWhite);
  EXPECT_EQ(Px(Img, 120, 50), clWhite);
  EXPECT_EQ(Px(Img, 90, 19), clWhite);
  EXPECT_EQ(Px(Img, 90, 80), clWhite);
}

TEST(Clipping, DeviceRoundRectRegionSelectedAndRemoved) {
  QImage Img = Blank(200, 200);
  {
    TCanvas C(&Img);
    // The region is in device pixels whatever the mapping.
    Scale3(C);
    const THRgn Rgn = CreateRoundRectRgn(20, 20, 120, 120, 40, 40);
    EXPECT_EQ(C.SelectClipRgn(&Rgn), COMPLEXREGION);
    C.Brush()->SetColor(clRed);
    C.FillRect(Rect(0, 0, 60, 60));
    C.SelectClipRgn(nullptr);
    EXPECT_FALSE(C.HasClip());
    C.Brush()->SetColor(clBlue);
    C.FillRect(Rect(50, 50, 60, 60));  // device (150, 150)-(180, 180)
  }
  EXPECT_EQ(Px(Img, 70, 70), clRed);
  EXPECT_EQ(Px(Img, 70, 21), clRed);    // middle of the top edge
  EXPECT_EQ(Px(Img, 21, 21), clWhite);  // cut by the rounded corner
  EXPECT_EQ(Px(Img, 118, 118), clWhite);
  EXPECT_EQ(Px(Img, 125, 70), clWhite);  // outside the region
  EXPECT_EQ(Px(Img, 160, 160), clBlue);  // drawn after the clip was removed
}

TEST(Shapes, RectangleFillRectFrameRectExtents) {
  QImage Img = Blank(220, 200);
  {
    TCanvas C(&Img);
    C.Pen()->SetColor(clBlack);
    C.Brush()->SetColor(clRed);
    C.Rectangle(10, 10, 20, 20);  // outline on 10..19, inside red
    C.Pen()->SetStyle(psClear);
    C.Rectangle(30, 10, 40, 20);  // no pen: fill stops one short of Right-1
    C.FillRect(Rect(50, 10, 60, 20));
    C.Brush()->SetStyle(bsClear);
    C.Pen()->SetStyle(psSolid);
    C.Pen()->SetColor(clGreen);
    C.Rectangle(130, 10, 140, 20);  // clear brush: inside untouched
    C.Pen()->SetWidth(5);
    C.Pen()->SetStyle(psInsideFrame);
    C.Pen()->SetColor(clBlack);
    C.Brush()->SetColor(clBlue);
    C.Rectangle(70, 10, 100, 40);
    C.Pen()->SetStyle(psSolid);
    C.Rectangle(160, 10, 190, 40);  // centred pen reaches outside the box
    // FrameRect: one logical unit, at scale 3 three pixels, in the brush colour.
    Scale3(C);
    C.Brush()->SetColor(clRed);
    C.FrameRect(Rect(10, 20, 20, 30));  // device (30, 60)-(60, 90)
  }
  EXPECT_EQ(Px(Img, 10, 10), clBlack);
  EXPECT_EQ(Px(Img, 19, 19), clBlack);
  EXPECT_EQ(Px(Img, 19, 15), clBlack);
  EXPECT_EQ(Px(Img, 15, 15), clRed);
  EXPECT_EQ(Px(Img, 20, 15), clWhite);
  EXPECT_EQ(Px(Img, 15, 20), clWhite);

  EXPECT_EQ(Px(Img, 30, 10), clRed);
  EXPECT_EQ(Px(Img, 38, 18), clRed);
  EXPECT_EQ(Px(Img, 39, 15), clWhite);
  EXPECT_EQ(Px(Img, 35, 19), clWhite);

  EXPECT_EQ(Px(Img, 50, 10), clRed);
  EXPECT_EQ(Px(Img, 59, 19), clRed);
  EXPECT_EQ(Px(Img, 60, 15), clWhite);
  EXPECT_EQ(Px(Img, 55, 20), clWhite);

  EXPECT_EQ(Px(Img, 130, 15), clGreen);
  EXPECT_EQ(Px(Img, 135, 15), clWhite);

  // Inside frame: five pixels of pen inside 70..99.
  EXPECT_EQ(Px(Img, 69, 25), clWhite);
  EXPECT_EQ(Px(Img, 70, 25), clBlack);
  EXPECT_EQ(Px(Img, 74, 25), clBlack);
  EXPECT_EQ(Px(Img, 75, 25), clBlue);
  EXPECT_EQ(Px(Img, 95, 25), clBlack);
  EXPECT_EQ(Px(Img, 99, 25), clBlack);
  EXPECT_EQ(Px(Img, 100, 25), clWhite);
  // Centred: the pen reaches two pixels outside.
  EXPECT_EQ(Px(Img, 158, 25), clBlack);
  EXPECT_EQ(Px(Img, 157, 25), clWhite);

  EXPECT_EQ(Px(Img, 30, 60), clRed);
  EXPECT_EQ(Px(Img, 32, 75), clRed);
  EXPECT_EQ(Px(Img, 33, 75), clWhite);
  EXPECT_EQ(Px(Img, 45, 75), clWhite);
  EXPECT_EQ(Px(Img, 57, 75), clRed);
  EXPECT_EQ(Px(Img, 59, 89), clRed);
  EXPECT_EQ(Px(Img, 60, 75), clWhite);
  EXPECT_EQ(Px(Img, 45, 87), clRed);
  EXPECT_EQ(Px(Img, 45, 86), clWhite);
}

TEST(Shapes, EllipseAndRoundRectInscribed) {
  QImage Img = Blank(200, 100);
  {
    TCanvas C(&Img);
    C.Pen()->SetStyle(psClear);
    C.Brush()->SetColor(clBlue);
    C.Ellipse(10, 10, 70, 50);
    C.RoundRect(100, 10, 160, 50, 30, 30);
  }
  EXPECT_EQ(Px(Img, 40, 30), clBlue);
  EXPECT_EQ(Px(Img, 11, 30), clBlue);
  EXPECT_EQ(Px(Img, 12, 12), clWhite);
  EXPECT_EQ(Px(Img, 130, 11), clBlue);
  EXPECT_EQ(Px(Img, 101, 11), clWhite);
}

TEST(Lines, LineToExcludesEndAndMovesPen) {
  QImage Img = Blank(100, 100);
  {
    TCanvas C(&Img);
    C.Pen()->SetColor(clRed);
    C.MoveTo(10, 20);
    C.LineTo(30, 20);
    EXPECT_EQ(C.PenPos(), (TPoint{30, 20}));
    C.LineTo(30, 40);
    C.Polyline({{50, 10}, {60, 10}, {60, 30}});
    EXPECT_EQ(C.PenPos(), (TPoint{30, 40}));  // Polyline leaves the position alone
  }
  EXPECT_EQ(Px(Img, 10, 20), clRed);
  EXPECT_EQ(Px(Img, 29, 20), clRed);
  EXPECT_EQ(Px(Img, 30, 20), clRed);  // start of the second line
  EXPECT_EQ(Px(Img, 30, 39), clRed);
  EXPECT_EQ(Px(Img, 30, 40), clWhite);
  EXPECT_EQ(Px(Img, 60, 29), clRed);
  EXPECT_EQ(Px(Img, 60, 30), clWhite);
}

TEST(Lines, PenWidthScalesAndWidthZeroIsOnePixel) {
  QImage Img = Blank(200, 200);
  {
    TCanvas C(&Img);
    Scale3(C);
    C.Pen()->SetWidth(4);  // 12 device pixels
    C.MoveTo(5, 20);
    C.LineTo(60, 20);
    C.Pen()->SetWidth(0);
    C.MoveTo(5, 50);
    C.LineTo(60, 50);
    C.Pen()->SetWidth(1);  // 3 device pixels
    C.MoveTo(5, 60);
    C.LineTo(60, 60);
  }
  EXPECT_EQ(ColumnRun(Img, 90, 60), 12);
  EXPECT_EQ(ColumnRun(Img, 90, 150), 1);
  EXPECT_EQ(ColumnRun(Img, 90, 180), 3);
}

TEST(Lines, DashGapsFollowBackgroundMode) {
  // Thin dashed pens keep their pattern; OPAQUE fills the gaps with the
  // background colour, TRANSPARENT leaves them alone.
  for (int Mode : {OPAQUE, TRANSPARENT}) {
    QImage Img = Blank(200, 20);
    {
      TCanvas C(&Img);
      C.SetBkMode(Mode);
      C.SetBkColor(clLime);
      C.Pen()->SetWidth(0);
      C.Pen()->SetStyle(psDash);
      C.Pen()->SetColor(clBlack);
      C.MoveTo(0, 5);
      C.LineTo(200, 5);
      C.Pen()->SetStyle(psDot);
      C.MoveTo(0, 10);
      C.LineTo(200, 10);
    }
    int Black = 0, Gap = 0, DotBlack = 0;
    for (int X = 0; X < 190; ++X) {
      Black += Px(Img, X, 5) == clBlack;
      Gap += Px(Img, X, 5) == (Mode == OPAQUE ? clLime : clWhite);
      DotBlack += Px(Img, X, 10) == clBlack;
    }
    SCOPED_TRACE(Mode);
    EXPECT_GT(Black, 100);
    EXPECT_GT(Gap, 20);
    EXPECT_EQ(Black + Gap, 190);
    EXPECT_GT(DotBlack, 60);
    EXPECT_LT(DotBlack, 130);
  }
}

TEST(Brushes, HatchBackgroundFollowsBackgroundMode) {
  for (int Mode : {OPAQUE, TRANSPARENT}) {
    QImage Img = Blank(64, 64);
    {
      TCanvas C(&Img);
      C.SetBkMode(Mode);
      C.SetBkColor(clYellow);
      C.Brush()->SetColor(clBlue);
      C.Brush()->SetStyle(bsHorizontal);
      C.FillRect(Rect(0, 0, 64, 64));
    }
    int Blue = 0, Back = 0;
    for (int Y = 0; Y < 64; ++Y) {
      Blue += Px(Img, 30, Y) == clBlue;
      Back += Px(Img, 30, Y) == (Mode == OPAQUE ? clYellow : clWhite);
    }
    SCOPED_TRACE(Mode);
    EXPECT_EQ(Blue, 8);  // one line every 8 pixels
    EXPECT_EQ(Back, 56);
    // Every row of a horizontal hatch is one colour.
    for (int Y = 0; Y < 64; ++Y) EXPECT_EQ(Px(Img, 3, Y), Px(Img, 50, Y));
  }
}

TEST(Canvas, WithoutDeviceDrawsNothingAndStretchDrawMirrorsBitmaps) {
  TCanvas None;
  None.Rectangle(0, 0, 10, 10);  // no device: nothing happens, nothing crashes
  EXPECT_FALSE(None.HasDevice());
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(None.Handle(), LOGPIXELSY), 96);

  QImage Two(2, 1, QImage::Format_RGB32);
  Two.setPixelColor(0, 0, Qt::red);
  Two.setPixelColor(1, 0, Qt::blue);
  TBitmap Bmp(Two);
  QImage Img = Blank(100, 40);
  {
    TCanvas C(&Img);
    C.StretchDraw(Rect(0, 0, 40, 10), &Bmp);
    C.StretchDraw(Rect(40, 20, 0, 30), &Bmp);  // reversed x: mirrored
    C.Draw(60, 0, &Bmp);
  }
  EXPECT_EQ(Px(Img, 5, 5), clRed);
  EXPECT_EQ(Px(Img, 35, 5), clBlue);
  EXPECT_EQ(Px(Img, 5, 25), clBlue);
  EXPECT_EQ(Px(Img, 35, 25), clRed);
  EXPECT_EQ(Px(Img, 60, 0), clRed);
  EXPECT_EQ(Px(Img, 61, 0), clBlue);
  EXPECT_EQ(Px(Img, 62, 0), clWhite);
}
