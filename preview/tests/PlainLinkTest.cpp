// A program that uses the preview component as a new user would: it includes
// only the component's header and links only the component's library, with no
// linker option of any kind. Show() must bring up the real preview window and
// display the recorded page; Close() must take it down again.
#include "preview/vzPrev.h"
#include "support/CupsServer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace vz {
namespace {

void Settle() {
  for (int I = 0; I < 5; ++I) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(PlainLink, ShowGivesTheRealPreviewWindow) {
  VZ_REQUIRE_CUPS();
  TvzPrev Prev(nullptr);
  Prev.SetName(QStringLiteral("vzPrev1"));
  ASSERT_FALSE(Prev.NoPrinter());
  Prev.BeginDoc();
  Prev.FontSize(24);
  Prev.TextOut(200, 200, QStringLiteral("見本"));
  Prev.EndDoc();

  Prev.Show();
  Settle();
  QPointer<TForm> Window = Prev.Form();
  ASSERT_TRUE(Window);
  EXPECT_EQ(Window->ClassName(), QStringLiteral("TvzPrevForm"));
  EXPECT_EQ(Window->Name(), QStringLiteral("vzPrevForm__vzPrev1"));
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->Caption(), Prev.Title());
  // The first display has run: the status bar names the page and the paper.
  auto* Status = Window->findChild<QLabel*>(QStringLiteral("Panel0"));
  ASSERT_NE(Status, nullptr);
  EXPECT_TRUE(Status->text().startsWith(QStringLiteral(" Page  1/1  ")))
      << Status->text().toStdString();

  Prev.Close();
  Settle();
  EXPECT_TRUE(Window.isNull());
  EXPECT_EQ(Prev.Form(), nullptr);
}

}  // namespace
}  // namespace vz
