// Boxed text is clipped to its box only where its ink leaves the box. On our
// PDF pages the outlines are drawn exactly, and the ink is compared with the
// box itself (to a thousandth of a millimetre): text set flush with its box,
// as list cells set it, draws without a clip. On raster targets two of their
// pixels around the ink still count, for the edges that antialiasing softens.
#include "TextTestUtil.h"
#include "graphics/CanvasBackend.h"
#include "graphics/MetafileData.h"
#include "graphics/PdfDocument.h"
#include "graphics/Picture.h"
#include "graphics/TextRun.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace vz {
namespace {

using testutil::LogFont;
using testutil::SelectFont;

// Keeps the text runs of a replay.
class TRunCatcher : public TCanvasBackend {
public:
  std::vector<TTextRun> Runs;
  void SetPen(const TDevicePen&) override {}
  void SetBrush(const TDeviceBrush&) override {}
  void SetBackground(const TDeviceBackground&) override {}
  void SetClip(const TDeviceClip&) override {}
  void Polyline(const QPointF*, int) override {}
  void Polygon(const QPointF*, int) override {}
  void Rectangle(const QRectF&) override {}
  void Ellipse(const QRectF&) override {}
  void RoundRect(const QRectF&, float, float) override {}
  void FillRect(const QRectF&) override {}
  void FrameRect(const QRectF&, float, float) override {}
  void Image(const QPointF&, const QPointF&, const QImage&) override {}
  void Picture(const std::shared_ptr<const TMetafileData>&, const QTransform&) override {}
  void TextRun(const TTextRun& R) override { Runs.push_back(R); }
};

// The run that TextRect records for Text set at the top-left corner of a
// list cell 6.5 mm high (centred in its height), the cell's right edge Room
// tenths of a millimetre after the text's advance; on A4 at 96 dpi, as the
// preview records its pages against the screen.
TTextRun CellRun(const QString& Text, int Room) {
  TMetafile M;
  M.SetMMWidth(21000);
  M.SetMMHeight(29700);
  {
    TMetafileCanvas C(&M, nullptr);
    C.SetMapMode(MM_ANISOTROPIC);
    C.SetWindowExtEx(2100, 2970);
    C.SetViewportExtEx(M.Width(), M.Height());
    SelectFont(C, LogFont(QStringLiteral("ＭＳ Ｐゴシック"), -31));
    const TRect Cell = Rect(200, 300, 200 + C.TextWidth(Text) + Room, 365);
    C.TextRect(Cell, Cell.Left, Cell.Top + (65 - 31) / 2, Text);
  }
  TRunCatcher K;
  PlayMetafile(*M.Data(), K);
  EXPECT_EQ(K.Runs.size(), 1u);
  return K.Runs.empty() ? TTextRun{} : K.Runs.front();
}

bool ClippedOnPdf(const TTextRun& Run) {
  QBuffer Out;
  Out.open(QIODevice::WriteOnly);
  TPdfWriter W(Out, QStringLiteral("t"), QStringLiteral("t"));
  W.NewPage(QSizeF(595.3, 841.9), 96);
  QPainter P(&W.Device());
  const bool Clipped = TextRunPainter()(P, QTransform(), Run);
  P.end();
  W.Finish();
  return Clipped;
}

bool ClippedOnImage(const TTextRun& Run) {
  QImage Img = testutil::WhiteImage(794, 1123);
  QPainter P(&Img);
  return TextRunPainter()(P, QTransform(), Run);
}

TEST(RunClip, OnlyInkOutsideItsBoxIsClippedOnAPdfPage) {
  const struct {
    const char* Text;
    int Room;  // 0.1 mm between the text's advance and the cell's right edge
    bool Pdf, Image;
  } kCases[] = {
      {"株式会社北斗商事", 20, false, true},  // flush left with its cell, room on the right
      {"1234567", 20, false, true},
      {"東京都港区芝浦1丁目", 0, false, true},  // the advance ends on the cell's edge
      // This face's "A" reaches 2 of its 2048 units left of its origin.
      {"ABC", 20, true, true},
      {"株式会社北斗商事", -10, true, true},  // 1 mm wider than its cell
      {"1234567", -5, true, true},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(testing::Message() << Case.Text << " room " << Case.Room);
    const TTextRun Run = CellRun(QString::fromUtf8(Case.Text), Case.Room);
    ASSERT_TRUE(Run.HasClip);
    EXPECT_EQ(ClippedOnPdf(Run), Case.Pdf);
    EXPECT_EQ(ClippedOnImage(Run), Case.Image);
  }
}

}  // namespace
}  // namespace vz
