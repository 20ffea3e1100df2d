// Finished page pictures kept packed: compressed in memory within the budget,
// beyond it in an unlinked temporary file; replayed as recorded, from several
// threads at once; room given back when pages go; a full or missing
// temporary folder an error that names it, with the page kept all the same.
#include "GraphicsTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "support/LostFiles.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <sys/statvfs.h>
#include <thread>
#include <vector>

using namespace vz;
using vz::test::Blank;

namespace {

// Puts the budget and the folder of the recorded pages back as they were.
struct TPagesSettings {
  TPagesSettings(size_t Budget, const QString& Folder)
      : FBudget(RecordedPagesBudget()), FFolder(RecordedPagesFolder()) {
    SetRecordedPagesBudget(Budget);
    SetRecordedPagesFolder(Folder);
  }
  ~TPagesSettings() {
    SetRecordedPagesBudget(FBudget);
    SetRecordedPagesFolder(FFolder);
  }
  size_t FBudget;
  QString FFolder;
};

// A ruled page of Rows rows (about 60 bytes of records a row), different for
// each Seed, on A4 at 96 dpi.
void DrawRuledPage(TCanvas& C, int Rows, int Seed) {
  C.SetMapMode(MM_ANISOTROPIC);
  C.SetWindowExtEx(2100, 2970);
  C.SetViewportExtEx(794, 1123);
  for (int R = 0; R < Rows; ++R) {
    const int Y = 100 + R * 2800 / Rows;
    C.Pen()->SetColor(TColor(0x010203 * ((R + Seed) % 5)));
    C.Pen()->SetWidth(R % 3);
    C.MoveTo(100, Y);
    C.LineTo(2000, Y);
    C.Brush()->SetColor(TColor(0x203040 + (R * 37 + Seed) % 200));
    C.FillRect(Rect(150 + (R * 13 + Seed) % 300, Y + 5, 900 + (R * 7) % 500, Y + 30));
    C.Rectangle(1200, Y + 4, 1900 - (R * 11 + Seed) % 400, Y + 25);
  }
}

std::unique_ptr<TMetafile> RecordRuledPage(int Rows, int Seed, bool Pack = true) {
  auto M = std::make_unique<TMetafile>();
  M->SetMMWidth(21000);
  M->SetMMHeight(29700);
  {
    TMetafileCanvas C(M.get(), nullptr);
    DrawRuledPage(C, Rows, Seed);
  }
  if (Pack) M->Pack();
  return M;
}

std::vector<uint8_t> BytesOf(const TMetafileData& D) {
  const TRecordBytes B = D.Records();
  EXPECT_TRUE(B.Ok()) << B.Error().toStdString();
  return std::vector<uint8_t>(B.data(), B.data() + B.size());
}

QImage Render(const TMetafile& M) {
  QImage I = Blank(397, 561);
  QPainter P(&I);
  M.Paint(P, QRectF(0, 0, I.width(), I.height()));
  return I;
}

// Adds up every primitive in order: its kind, its coordinates as the
// recording keeps them (floats) and the pen and brush it is drawn with.
class THasher : public TCanvasBackend {
public:
  uint64_t H = 1469598103934665603ull;
  void SetPen(const TDevicePen& P) override { FPen = P; }
  void SetBrush(const TDeviceBrush& B) override { FBrush = B; }
  void SetBackground(const TDeviceBackground&) override {}
  void SetClip(const TDeviceClip&) override {}
  void Polyline(const QPointF* P, int N) override { Points(1, P, N); }
  void Polygon(const QPointF* P, int N) override { Points(2, P, N); }
  void Rectangle(const QRectF& B) override { Box(3, B); }
  void Ellipse(const QRectF& B) override { Box(4, B); }
  void RoundRect(const QRectF& B, float, float) override { Box(5, B); }
  void FillRect(const QRectF& B) override { Box(6, B); }
  void FrameRect(const QRectF& B, float, float) override { Box(7, B); }
  void Image(const QPointF&, const QPointF&, const QImage&) override { Mix(8); }
  void Picture(const std::shared_ptr<const TMetafileData>& D, const QTransform&) override {
    PlayMetafile(*D, *this);
  }
  void TextRun(const TTextRun& R) override { Mix(float(R.Origin.x())); }

private:
  void Mix(float V) {
    uint32_t Bits;
    std::memcpy(&Bits, &V, 4);
    H = (H ^ Bits) * 1099511628211ull;
  }
  void State(int Kind) {
    Mix(float(Kind));
    Mix(float(FPen.Color));
    Mix(FPen.Width);
    Mix(float(FPen.Style));
    Mix(float(FBrush.Color));
    Mix(float(FBrush.Style));
  }
  void Points(int Kind, const QPointF* P, int N) {
    State(Kind);
    for (int I = 0; I < N; ++I) {
      Mix(float(P[I].x()));
      Mix(float(P[I].y()));
    }
  }
  void Box(int Kind, const QRectF& B) {
    State(Kind);
    for (double V : {B.left(), B.top(), B.right(), B.bottom()}) Mix(float(V));
  }
  TDevicePen FPen;
  TDeviceBrush FBrush;
};

uint64_t HashOf(const TMetafileData& D) {
  THasher H;
  PlayMetafile(D, H);
  return H.H;
}

// The page drawn straight into the hasher: what every replay must give.
uint64_t DirectHash(int Rows, int Seed) {
  TCanvas C;
  auto Owned = std::make_unique<THasher>();
  THasher* H = Owned.get();
  C.SetBackend(std::move(Owned));
  DrawRuledPage(C, Rows, Seed);
  return H->H;
}

// Free blocks of the file system that holds Folder.
uint64_t FreeBlocks(const QString& Folder) {
  struct statvfs S {};
  if (::statvfs(QFile::encodeName(Folder).constData(), &S) != 0) return 0;
  return S.f_bfree;
}

}  // namespace

TEST(RecordedPages, PackedPagesReplayAsRecorded) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const struct {
    const char* Name;
    size_t Budget;
    bool Spilled;
  } kCases[] = {{"in memory", size_t(64) << 20, false}, {"in the file", 0, true}};
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    TPagesSettings Settings(Case.Budget, Dir.path());
    const TRecordedPagesUse Before = RecordedPagesUse();
    const auto Page = RecordRuledPage(40, 1);
    const TMetafileData& D = *Page->Data();
    ASSERT_TRUE(D.Packed());
    EXPECT_EQ(D.Spilled(), Case.Spilled);
    EXPECT_TRUE(D.PlainRecords.empty());
    const TRecordedPagesUse After = RecordedPagesUse();
    EXPECT_EQ(After.Pages, Before.Pages + 1);
    EXPECT_EQ(After.PlainBytes, Before.PlainBytes + D.RecordSize());
    EXPECT_EQ(After.SpilledPages, Before.SpilledPages + (Case.Spilled ? 1 : 0));
    // Compressed, in memory or in the file; in the file, nothing of the
    // records stays in memory.
    const size_t Packed = Case.Spilled ? After.SpilledBytes - Before.SpilledBytes
                                       : After.MemoryBytes - Before.MemoryBytes;
    EXPECT_GT(Packed, 0u);
    EXPECT_LT(Packed, D.RecordSize() * 3 / 4);
    EXPECT_EQ(D.ByteSize() < Packed, Case.Spilled);

    // A page file holds the plain records; read back, they are plain again
    // and replay to the very same pixels as the packed page.
    const QString File = Dir.filePath(QStringLiteral("page.vzp"));
    Page->SaveToFile(File);
    TMetafile Loaded;
    Loaded.LoadFromFile(File);
    ASSERT_FALSE(Loaded.Data()->Packed());
    EXPECT_EQ(BytesOf(*Loaded.Data()), BytesOf(D));
    const QImage Packed1 = Render(*Page), Packed2 = Render(*Page);
    EXPECT_EQ(Packed1, Render(Loaded));
    EXPECT_EQ(Packed2, Packed1);  // again, from this thread's unpacked copy
    EXPECT_EQ(HashOf(D), DirectHash(40, 1));
    // A copy shares the packed page; it lives on after the original.
    auto Copy = std::make_unique<TMetafile>();
    Copy->Assign(Page.get());
    EXPECT_EQ(Copy->Data(), Page->Data());
  }
}

TEST(RecordedPages, SmallPicturesStayPlain) {
  TMetafile M;
  M.SetMMWidth(10000);
  M.SetMMHeight(10000);
  {
    TMetafileCanvas C(&M, nullptr);
    C.Rectangle(10, 10, 200, 200);
  }
  M.Pack();
  EXPECT_FALSE(M.Data()->Packed());
  EXPECT_EQ(M.Data()->PlainRecords.size(), M.Data()->RecordSize());
}

// A picture whose content others hold as well (a copy, a worker replaying
// it) packs a copy of its own; the others keep theirs as it was.
TEST(RecordedPages, ASharedPictureTakesAPackedCopy) {
  const auto Page = RecordRuledPage(40, 7, false);
  ASSERT_FALSE(Page->Data()->Packed());
  const std::shared_ptr<const TMetafileData> Held = Page->Data();
  TMetafile Copy;
  Copy.Assign(Page.get());
  Page->Pack();
  EXPECT_TRUE(Page->Data()->Packed());
  EXPECT_NE(Page->Data(), Held);
  EXPECT_FALSE(Held->Packed());
  EXPECT_EQ(Copy.Data(), Held);
  EXPECT_EQ(BytesOf(*Page->Data()), BytesOf(*Held));
  EXPECT_EQ(HashOf(*Page->Data()), DirectHash(40, 7));
  EXPECT_EQ(Page->Data()->PrimitiveCount(), Held->PrimitiveCount());
  // Packed once, a picture stays as it is.
  const auto Packed = Page->Data();
  Page->Pack();
  EXPECT_EQ(Page->Data(), Packed);
}

// Workers of an export replay finished pages at the same time, the same page
// on several of them, while the recording thread releases other pages.
TEST(RecordedPages, ReplayFromSeveralThreadsAtOnce) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // The budget takes about half of the pages; the rest go to the file.
  TPagesSettings Settings(0, Dir.path());
  std::vector<std::shared_ptr<const TMetafileData>> Pages;
  std::vector<uint64_t> Want;
  for (int I = 0; I < 12; ++I) {
    if (I == 6) SetRecordedPagesBudget(RecordedPagesUse().MemoryBytes + (size_t(1) << 30));
    Pages.push_back(RecordRuledPage(30 + I, I)->Data());
    Want.push_back(DirectHash(30 + I, I));
  }
  ASSERT_TRUE(Pages.front()->Spilled());
  ASSERT_FALSE(Pages.back()->Spilled());
  for (size_t I = 1; I < Want.size(); ++I) ASSERT_NE(Want[I], Want[I - 1]);

  constexpr int kThreads = 8, kRounds = 40;
  std::vector<int> Wrong(kThreads, 0);
  std::vector<std::thread> Workers;
  for (int T = 0; T < kThreads; ++T)
    Workers.emplace_back([&, T] {
      for (int R = 0; R < kRounds; ++R) {
        const size_t I = size_t(T * 5 + R * 7) % Pages.size();
        if (HashOf(*Pages[I]) != Want[I]) ++Wrong[size_t(T)];
      }
    });
  // Meanwhile pages are recorded and released here.
  for (int I = 0; I < 20; ++I) RecordRuledPage(25, 100 + I);
  for (auto& W : Workers) W.join();
  for (int T = 0; T < kThreads; ++T) EXPECT_EQ(Wrong[size_t(T)], 0) << "thread " << T;
  // The last holder may be a worker.
  std::thread([P = std::move(Pages)]() mutable { P.clear(); }).join();
}

TEST(RecordedPages, ReleasedPagesGiveTheirRoomBack) {
  test::SmallDisk Disk(1024);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  TPagesSettings Settings(0, Disk.Folder());
  const uint64_t Free = FreeBlocks(Disk.Folder());
  const TRecordedPagesUse Before = RecordedPagesUse();
  {
    std::vector<std::unique_ptr<TMetafile>> Doc;
    for (int I = 0; I < 30; ++I) Doc.push_back(RecordRuledPage(60, I));
    EXPECT_LT(FreeBlocks(Disk.Folder()), Free);
    EXPECT_EQ(RecordedPagesUse().SpilledPages, Before.SpilledPages + 30);
    // Nothing is left to see in the folder: the file has no name.
    EXPECT_TRUE(QDir(Disk.Folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Pages released in the middle of the document hand their blocks back.
    const uint64_t Full = FreeBlocks(Disk.Folder());
    for (int I = 5; I < 25; ++I) Doc[size_t(I)].reset();
    EXPECT_GT(FreeBlocks(Disk.Folder()), Full);
    EXPECT_EQ(HashOf(*Doc[27]->Data()), DirectHash(60, 27));
  }
  EXPECT_EQ(FreeBlocks(Disk.Folder()), Free);
  const TRecordedPagesUse After = RecordedPagesUse();
  EXPECT_EQ(After.SpilledPages, Before.SpilledPages);
  EXPECT_EQ(After.SpilledBytes, Before.SpilledBytes);
  EXPECT_EQ(After.Pages, Before.Pages);
}

// A temporary folder that cannot take the page is an error that names it;
// the picture keeps the page whole, packed in memory.
TEST(RecordedPages, AFullOrMissingTemporaryFolderIsAnErrorNamingIt) {
  test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  Disk.Fill();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const struct {
    const char* Name;
    QString Folder;
  } kCases[] = {{"full", Disk.Folder()}, {"missing", Dir.filePath(QStringLiteral("gone"))}};
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    TPagesSettings Settings(0, Case.Folder);
    const TRecordedPagesUse Before = RecordedPagesUse();
    const auto M = RecordRuledPage(40, 3, false);
    try {
      M->Pack();
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& E) {
      EXPECT_TRUE(E.Message().contains(QDir::toNativeSeparators(Case.Folder)))
          << E.Message().toStdString();
    }
    ASSERT_TRUE(M->Data()->Packed());
    EXPECT_FALSE(M->Data()->Spilled());
    EXPECT_EQ(RecordedPagesUse().SpilledPages, Before.SpilledPages);
    EXPECT_EQ(HashOf(*M->Data()), DirectHash(40, 3));
  }
  // With room again, pages go to the file as before.
  TPagesSettings Settings(0, Dir.path());
  EXPECT_TRUE(RecordRuledPage(40, 5)->Data()->Spilled());
}

// A page that can no longer be read back from the temporary file (the file
// cut short, or failing) is an error naming the folder wherever it is
// replayed, never a blank page; pages in memory replay as before.
TEST(RecordedPages, AnUnreadablePageIsAnErrorNamingTheFolder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TPagesSettings Settings(0, Dir.path());
  const auto Spilled = RecordRuledPage(40, 7);
  ASSERT_TRUE(Spilled->Data()->Spilled());
  ASSERT_GT(test::TruncateUnlinkedFilesIn(Dir.path()), 0);
  const TRecordBytes Bytes = Spilled->Data()->Records();
  EXPECT_FALSE(Bytes.Ok());
  EXPECT_TRUE(Bytes.Error().contains(QDir::toNativeSeparators(Dir.path())))
      << Bytes.Error().toStdString();
  try {
    Render(*Spilled);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_TRUE(E.Message().contains(QDir::toNativeSeparators(Dir.path())))
        << E.Message().toStdString();
  }
  EXPECT_THROW(HashOf(*Spilled->Data()), EReadError);
  SetRecordedPagesBudget(size_t(1) << 30);
  const auto InMemory = RecordRuledPage(40, 8);
  EXPECT_EQ(HashOf(*InMemory->Data()), DirectHash(40, 8));
}
