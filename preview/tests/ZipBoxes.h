#pragma once
// Checks of the postal-code boxes shared by the portrait and landscape tests:
// what a page picture holds of the boxes and digits, against the boxes'
// constants and the row's first corner (X0, Y0).
#include "PrevTestUtil.h"

#include <gtest/gtest.h>
#include <QString>
#include <cmath>
#include <vector>

namespace vz::test {

// The constants of the two box sets (0.1 mm; pen widths in drawing units).
struct TZipSet {
  int BX, BY, P, G, R, T, W1, W2, Shift;
  int HyphenFrom, HyphenTo, HyphenToLandscape, HyphenAcross;
};
constexpr TZipSet kZipOut{60, 85, 70, 216, 552, 120, 5, 2, 0, -10, 4, 5, 40};
constexpr TZipSet kZipOutEx{105, 138, 120, 370, 1007, 185, 7, 3, 2, -15, 8, 7, 65};

// Box k (0..6) along the row from its first corner: portrait boxes run to the
// right, landscape ones downward.
inline QRectF ZipBox(const TZipSet& S, bool Landscape, int X0, int Y0, int K) {
  const int Along = K < 3 ? S.P * K : S.G + S.P * (K - 3);
  if (Landscape) return QRectF(QPointF(X0, Y0 + Along), QPointF(X0 + S.BY, Y0 + Along + S.BX));
  return QRectF(QPointF(X0 + Along, Y0), QPointF(X0 + Along + S.BX, Y0 + S.BY));
}

inline ::testing::AssertionResult IsOutline(const TShot& Shot, const QRectF& Box) {
  const std::vector<QPointF> Want = {Box.topLeft(), Box.topRight(), Box.bottomRight(),
                                     Box.bottomLeft(), Box.topLeft()};
  if (Shot.Kind != TShot::Line || Shot.Points.size() != Want.size())
    return ::testing::AssertionFailure() << "not a closed outline of five points";
  for (size_t I = 0; I < Want.size(); ++I)
    if (std::abs(Shot.Points[I].x() - Want[I].x()) > 0.01 ||
        std::abs(Shot.Points[I].y() - Want[I].y()) > 0.01)
      return ::testing::AssertionFailure()
             << "corner " << I << " at (" << Shot.Points[I].x() << ", " << Shot.Points[I].y()
             << "), not (" << Want[I].x() << ", " << Want[I].y() << ")";
  return ::testing::AssertionSuccess();
}

// The seven outlines and the hyphen in drawing order, their pen colour and
// widths. PenScale: device pixels of the recording per drawing unit.
inline void ExpectZipBoxes(const std::vector<TShot>& Lines, const TZipSet& S, bool Landscape,
                           int X0, int Y0, TColor Color, double PenScale) {
  ASSERT_EQ(Lines.size(), 8u);
  for (int K = 0; K < 7; ++K) {
    const TShot& Shot = Lines[size_t(K < 3 ? K : K + 1)];
    EXPECT_TRUE(IsOutline(Shot, ZipBox(S, Landscape, X0, Y0, K))) << "box " << K + 1;
    EXPECT_EQ(Shot.Pen.Color, Color) << "box " << K + 1;
    EXPECT_NEAR(Shot.Pen.Width / PenScale, K < 3 ? S.W1 : S.W2, 0.01) << "box " << K + 1;
  }
  const TShot& Hyphen = Lines[3];
  ASSERT_EQ(Hyphen.Points.size(), 2u);
  const QPointF From = Landscape ? QPointF(X0 + S.HyphenAcross, Y0 + 3 * S.P + S.HyphenFrom)
                                 : QPointF(X0 + 3 * S.P + S.HyphenFrom, Y0 + S.HyphenAcross);
  const QPointF To = Landscape ? QPointF(X0 + S.HyphenAcross, Y0 + 3 * S.P + S.HyphenToLandscape)
                               : QPointF(X0 + 3 * S.P + S.HyphenTo, Y0 + S.HyphenAcross);
  EXPECT_NEAR(Hyphen.Points[0].x(), From.x(), 0.01);
  EXPECT_NEAR(Hyphen.Points[0].y(), From.y(), 0.01);
  EXPECT_NEAR(Hyphen.Points[1].x(), To.x(), 0.01);
  EXPECT_NEAR(Hyphen.Points[1].y(), To.y(), 0.01);
  EXPECT_NEAR(Hyphen.Pen.Width / PenScale, S.W1, 0.01);
}

// Each digit in its box: by the ink of the rendered page (dark pixels only,
// so that the boxes' own lines do not count), centred in the box's inside.
inline void ExpectDigitsInBoxes(const QImage& Page, const TZipSet& S, bool Landscape, int X0,
                                int Y0, int Count) {
  for (int K = 0; K < 7; ++K) {
    const QRect Inside = ZipBox(S, Landscape, X0, Y0, K).toAlignedRect().adjusted(5, 5, -5, -5);
    QRect Ink;
    for (int Y = std::max(0, Inside.top()); Y <= std::min(Page.height() - 1, Inside.bottom()); ++Y)
      for (int X = std::max(0, Inside.left()); X <= std::min(Page.width() - 1, Inside.right()); ++X)
        if (qGray(Page.pixel(X, Y)) < 100) Ink |= QRect(X, Y, 1, 1);
    if (K >= Count) {
      EXPECT_TRUE(Ink.isEmpty()) << "box " << K + 1 << " stays empty";
      continue;
    }
    ASSERT_FALSE(Ink.isEmpty()) << "box " << K + 1;
    EXPECT_NEAR(Ink.center().x(), Inside.center().x(), 10) << "box " << K + 1;
    EXPECT_NEAR(Ink.center().y(), Inside.center().y(), 10) << "box " << K + 1;
    // Read downward in landscape: the digit's height lies across the page.
    if (Landscape) EXPECT_GT(Ink.width(), Ink.height()) << "box " << K + 1;
    else EXPECT_GT(Ink.height(), Ink.width()) << "box " << K + 1;
  }
}

}  // namespace vz::test
