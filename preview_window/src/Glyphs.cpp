// Our own tool-button glyphs: simple shapes on a 24 x 24 grid.
#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace vz::prevglyph {

namespace {

// The colours of one rendering: normal or disabled (shades of grey).
struct TInk {
  // Set by Render before painting starts; every colour a shape asks for then depends on it.
  bool Disabled = false;
  // Maps a palette colour to the one to draw with, so the shapes need no disabled variant of their
  // own.
  QColor C(const QColor& Normal) const {
    if (!Disabled) return Normal;
    // Squeezes brightness into 150 to 240, which keeps light and dark parts distinct but pale:
    // Paper (grey 255) gives 240, Blue (grey 95) gives 150 + 33 = 183.
    const int G = 150 + qGray(Normal.rgb()) * 90 / 255;
    return QColor(G, G, G);
  }
  QColor Line() const { return Disabled ? QColor(165, 165, 165) : QColor(48, 48, 48); }
};

// These are the enabled colours; pass them through TInk::C when drawing, or the disabled image
// keeps them.
const QColor Blue(40, 100, 200), Green(40, 160, 70), Red(200, 50, 45), Paper(255, 255, 255),
    Body(120, 126, 136), Glass(200, 228, 250), Gold(230, 170, 40);

// The sheet is filled, so it hides whatever was drawn beneath it. Like the other helpers it leaves
// its pen and brush set, so the caller must choose its own afterwards.
void PaperSheet(QPainter& P, const TInk& K, const QRectF& R, bool Lines) {
  P.setPen(QPen(K.Line(), 1));
  P.setBrush(K.C(Paper));
  P.drawRect(R);
  if (!Lines) return;
  P.setPen(QPen(K.C(QColor(150, 150, 150)), 1));
  // Text lines start 3 below the top and stop short of the lower edge. A sheet from 3.5 to 20.5
  // gets five, at 6.5, 9, 11.5, 14 and 16.5; 19 fails the test.
  for (double Y = R.top() + 3; Y < R.bottom() - 1.5; Y += 2.5)
    P.drawLine(QPointF(R.left() + 2, Y), QPointF(R.right() - 2, Y));
}

// At is the origin of the shape and S scales its offsets and sizes, but the outline stays 1 wide.
// With S = 1 it spans 1 to 19 both ways from At.
void PrinterShape(QPainter& P, const TInk& K, const QPointF& At, double S) {
  // Paper going in, the body, paper coming out.
  PaperSheet(P, K, QRectF(At.x() + 5 * S, At.y() + 1 * S, 10 * S, 7 * S), false);
  P.setPen(QPen(K.Line(), 1));
  P.setBrush(K.C(Body));
  P.drawRoundedRect(QRectF(At.x() + 1 * S, At.y() + 7 * S, 18 * S, 8 * S), 1.5 * S, 1.5 * S);
  P.setPen(Qt::NoPen);
  P.setBrush(K.C(Green));
  P.drawEllipse(QPointF(At.x() + 16 * S, At.y() + 10 * S), 1.1 * S, 1.1 * S);
  // Drawn last because it overlaps the body from 13 to 15, so the sheet appears in front.
  PaperSheet(P, K, QRectF(At.x() + 5 * S, At.y() + 13 * S, 10 * S, 6 * S), true);
}

// The upright edge is at X and the point at Tip, halfway up at 12; it points left when Tip is less
// than X.
void Triangle(QPainter& P, const TInk& K, double X, double Tip, bool Left) {
  QPolygonF T;
  if (Left) T << QPointF(Tip, 12) << QPointF(X, 5) << QPointF(X, 19);
  else T << QPointF(Tip, 12) << QPointF(X, 5) << QPointF(X, 19);
  P.setPen(QPen(K.C(Blue.darker(140)), 1));
  P.setBrush(K.C(Blue));
  P.drawPolygon(T);
}

void Bar(QPainter& P, const TInk& K, double X) {
  P.setPen(QPen(K.C(Blue.darker(140)), 1));
  P.setBrush(K.C(Blue));
  P.drawRect(QRectF(X, 5, 2.5, 14));
}

// The handle goes first so that the filled lens covers its rounded inner end.
void Magnifier(QPainter& P, const TInk& K, bool Plus) {
  P.setPen(QPen(K.Line(), 3, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(15, 15), QPointF(21, 21));
  P.setPen(QPen(K.Line(), 1.6));
  P.setBrush(K.C(Glass));
  P.drawEllipse(QPointF(10, 10), 7, 7);
  P.setPen(QPen(K.C(Plus ? Green.darker(120) : Red), 2.2, Qt::SolidLine, Qt::FlatCap));
  P.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
  if (Plus) P.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
}

// Draws with the painter's current pen, which the caller must set first.
void Arrow(QPainter& P, const QPointF& From, const QPointF& To) {
  P.drawLine(From, To);
  const QPointF D = To - From;
  // The lower bound avoids dividing by zero when both points coincide.
  const double Len = std::max(1e-6, std::hypot(D.x(), D.y()));
  // U is the unit direction and N its perpendicular. From (12, 12) to (1.5, 12), U is (-1, 0), so
  // the head strokes end at (4.5, 9.5) and (4.5, 14.5).
  const QPointF U = D / Len, N(-U.y(), U.x());
  P.drawLine(To, To - U * 3 + N * 2.5);
  P.drawLine(To, To - U * 3 - N * 2.5);
}

// R is the case alone; the stand reaches 4 further down, so leave that room below it.
void Monitor(QPainter& P, const TInk& K, const QRectF& R) {
  P.setPen(QPen(K.Line(), 1));
  P.setBrush(K.C(QColor(70, 76, 86)));
  P.drawRoundedRect(R, 1.5, 1.5);
  P.setBrush(K.C(QColor(120, 180, 235)));
  P.drawRect(R.adjusted(2, 2, -2, -2));
  P.setBrush(K.C(Body));
  const double Cx = R.center().x();
  P.drawRect(QRectF(Cx - 1.5, R.bottom(), 3, 2.5));
  P.drawRect(QRectF(Cx - 5, R.bottom() + 2.5, 10, 1.5));
}

// Works in 24 x 24 coordinates whatever the pixel size. A Kind without a case draws nothing and
// leaves the image transparent.
void Paint(QPainter& P, TGlyph Kind, const TInk& K) {
  P.setRenderHint(QPainter::Antialiasing, true);
  switch (Kind) {
    case gPrint: PrinterShape(P, K, QPointF(2, 2), 1.0); break;
    case gPrinterSet: {
      PrinterShape(P, K, QPointF(0, 0), 0.8);
      // A gear in the lower right corner.
      P.setPen(QPen(K.C(Gold.darker(150)), 2.2, Qt::SolidLine, Qt::FlatCap));
      const QPointF C(17.5, 17.5);
      // Eight teeth, 45 degrees apart, run from radius 3.5 to 5.8; the disc of radius 4 drawn next
      // hides their inner ends.
      for (int I = 0; I < 8; ++I) {
        const double A = I * 3.14159265358979 / 4;
        P.drawLine(C + QPointF(std::cos(A), std::sin(A)) * 3.5,
                   C + QPointF(std::cos(A), std::sin(A)) * 5.8);
      }
      P.setPen(QPen(K.C(Gold.darker(150)), 1));
      P.setBrush(K.C(Gold));
      P.drawEllipse(C, 4, 4);
      P.setBrush(K.C(Paper));
      P.drawEllipse(C, 1.5, 1.5);
      break;
    }
    case gFirstPage:
      Bar(P, K, 4);
      Triangle(P, K, 14, 7, true);
      Triangle(P, K, 21, 14, true);
      break;
    case gPriorPage: Triangle(P, K, 16, 7, true); break;
    case gNextPage: Triangle(P, K, 8, 17, false); break;
    // Mirrors gFirstPage about x = 12: its bar at 4 to 6.5 becomes 17.5 to 20.
    case gLastPage:
      Triangle(P, K, 3, 10, false);
      Triangle(P, K, 10, 17, false);
      Bar(P, K, 17.5);
      break;
    case gZoomDown: Magnifier(P, K, false); break;
    case gZoomUp: Magnifier(P, K, true); break;
    case gPageWhole: {
      PaperSheet(P, K, QRectF(6.5, 3.5, 11, 17), true);
      P.setPen(QPen(K.C(Blue), 1.6, Qt::SolidLine, Qt::SquareCap));
      P.setBrush(Qt::NoBrush);
      // Corner marks around the page: the whole page in view.
      const double L = 2.5, T = 1.5, R = 21.5, B = 22.5, M = 4;
      // Each mark is an L with arms of length M; this one runs (2.5, 5.5), (2.5, 1.5), (6.5, 1.5).
      P.drawPolyline(QPolygonF() << QPointF(L, T + M) << QPointF(L, T) << QPointF(L + M, T));
      P.drawPolyline(QPolygonF() << QPointF(R - M, T) << QPointF(R, T) << QPointF(R, T + M));
      P.drawPolyline(QPolygonF() << QPointF(L, B - M) << QPointF(L, B) << QPointF(L + M, B));
      P.drawPolyline(QPolygonF() << QPointF(R - M, B) << QPointF(R, B) << QPointF(R, B - M));
      break;
    }
    case gPageWidth: {
      PaperSheet(P, K, QRectF(4.5, 2.5, 15, 19), true);
      P.setPen(QPen(K.C(Blue), 1.8, Qt::SolidLine, Qt::RoundCap));
      Arrow(P, QPointF(12, 12), QPointF(1.5, 12));
      Arrow(P, QPointF(12, 12), QPointF(22.5, 12));
      break;
    }
    case gHelp: {
      P.setPen(QPen(K.C(Blue.darker(130)), 1));
      P.setBrush(K.C(Blue));
      P.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      P.setPen(QPen(K.C(Paper), 2.4, Qt::SolidLine, Qt::RoundCap));
      // drawPath fills as well as strokes, so the brush is cleared to leave just the curve.
      P.setBrush(Qt::NoBrush);
      QPainterPath Q;
      Q.moveTo(8.5, 9.5);
      Q.cubicTo(8.5, 5.5, 15.5, 5.5, 15.5, 9.3);
      Q.cubicTo(15.5, 11.8, 12, 11.8, 12, 14.2);
      P.drawPath(Q);
      // Without this the dot would grow by half the 2.4 pen width and close the gap below the
      // hook.
      P.setPen(Qt::NoPen);
      P.setBrush(K.C(Paper));
      P.drawEllipse(QPointF(12, 17.6), 1.5, 1.5);
      break;
    }
    case gInfo: {
      P.setPen(QPen(K.C(Blue.darker(130)), 1));
      P.setBrush(K.C(Blue));
      P.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      P.setPen(Qt::NoPen);
      P.setBrush(K.C(Paper));
      P.drawEllipse(QPointF(12, 7), 1.6, 1.6);
      P.drawRoundedRect(QRectF(10.5, 10, 3, 8.5), 0.8, 0.8);
      break;
    }
    case gClose: {
      P.setPen(QPen(K.C(Red.darker(140)), 1));
      P.setBrush(K.C(Red));
      P.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
      P.setPen(QPen(K.C(Paper), 2.6, Qt::SolidLine, Qt::RoundCap));
      P.drawLine(QPointF(8, 8), QPointF(16, 16));
      P.drawLine(QPointF(16, 8), QPointF(8, 16));
      break;
    }
    case gCopyPage:
      PaperSheet(P, K, QRectF(2.5, 2.5, 12, 15), true);
      // The second sheet is offset by (7, 5) and covers the first one's lower right part.
      PaperSheet(P, K, QRectF(9.5, 7.5, 12, 15), true);
      break;
    case gCopyScreen: Monitor(P, K, QRectF(2.5, 3.5, 19, 14)); break;
    case gHardCopy:
      Monitor(P, K, QRectF(1.5, 1.5, 14, 10));
      PrinterShape(P, K, QPointF(7, 7.5), 0.8);
      break;
  }
}

QPixmap Render(TGlyph Kind, bool Disabled, int Scale) {
  QPixmap Pm(GlyphSize * Scale, GlyphSize * Scale);
  // A new pixmap has undefined content, so it must be cleared before painting.
  Pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is changed and returned.
    QPainter P(&Pm);
    P.scale(Scale, Scale);
    TInk K;
    K.Disabled = Disabled;
    Paint(P, Kind, K);
  }
  // Set after painting: a painter opened on a pixmap with ratio 2 scales by itself, which on top
  // of P.scale would enlarge the glyph fourfold.
  Pm.setDevicePixelRatio(Scale);
  return Pm;
}

}  // namespace

// Needs a running GUI application, since it creates pixmaps.
QIcon Glyph(TGlyph Kind) {
  QIcon I;
  // Gives 24 and 48 pixel images, both 24 logical pixels wide, from which QIcon picks by density
  // and mode.
  for (int Scale : {1, 2}) {
    I.addPixmap(Render(Kind, false, Scale), QIcon::Normal);
    I.addPixmap(Render(Kind, true, Scale), QIcon::Disabled);
  }
  return I;
}

}  // namespace vz::prevglyph
