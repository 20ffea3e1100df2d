#include "graphics/PdfDocument.h"

#include "PdfWriter.h"
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "graphics/Picture.h"

#include <QPainter>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

namespace vz {

namespace {

// Pages in flight for each worker: enough to keep every worker busy while
// the calling thread writes, few enough that memory stays flat.
constexpr int kPagesPerWorker = 3;
// Pages queued before the calling thread wakes a worker while every worker
// sleeps (at least this many, at most half the pages in flight, else one a
// worker), so that it does not pay a wake-up for every page. A worker that
// takes a page and leaves more queued than there are workers awake wakes the
// next one itself; the writer wakes one before it waits.
constexpr size_t kWakeBatch = 4;

}  // namespace

struct TPdfDocument::TImpl {
  TImpl(const QString& Path, const QString& Title, const QString& Creator, int Threads,
        TPdfConformance Conformance)
      : File(Path),
        Writer(File.Device(), Title, Creator, Conformance),
        Threads(ThreadsFor(Threads)),
        WakeBatch(std::min(std::max(kWakeBatch, size_t(this->Threads)),
                           size_t(this->Threads * kPagesPerWorker / 2))) {}
  ~TImpl() { StopWorkers(); }

  struct TJob {
    int PageNumber = 0;
    TMetafile Picture;
    TPageComposer Compose;  // records Picture on the worker first, when set
    std::optional<pdf::TPageOut> Out;
    std::exception_ptr Error;
    bool Done = false;
  };

  void StartWorkers() {
    if (!Workers.empty()) return;
    for (int I = 0; I < Threads; ++I) Workers.emplace_back([this] { Work(); });
  }
  void StopWorkers() {
    {
      std::lock_guard<std::mutex> L(Lock);
      Stop = true;
      Queue.clear();
    }
    Wake.notify_all();
    for (std::thread& T : Workers) T.join();
    Workers.clear();
  }
  // A worker: its own builder, made and destroyed on its thread.
  void Work() {
    pdf::TPageBuilder Builder(Writer.Images());
    Builder.SetConformance(Writer.Conformance());
    std::unique_lock<std::mutex> L(Lock);
    for (;;) {
      ++Idle;
      Wake.wait(L, [&] { return Stop || !Queue.empty(); });
      --Idle;
      if (Stop) return;
      TJob* Job = Queue.front();
      Queue.pop_front();
      // More pages queued than workers awake to take them: one more wakes.
      const bool More = Idle > 0 && Queue.size() > size_t(Threads - Idle);
      std::vector<std::unique_ptr<TJob>> Free;
      Free.swap(Spent);
      L.unlock();
      if (More) Wake.notify_one();
      Free.clear();
      std::optional<pdf::TPageOut> Out;
      std::exception_ptr Error;
      try {
        if (Job->Compose) {
          Job->Compose(Job->Picture);
          CheckSize(Job->Picture);
        }
        Out = Builder.Build(Job->Picture);
      } catch (...) {
        Error = std::current_exception();
      }
      L.lock();
      Job->Out = std::move(Out);
      Job->Error = Error;
      Job->Done = true;
      // Only a writer waiting for this very page needs waking.
      if (Job == Awaited) Ready.notify_one();
    }
  }

  void CheckSize(const TMetafile& Picture) const {
    if (Picture.MMWidth() <= 0 || Picture.MMHeight() <= 0)
      throw EInvalidGraphic(
          QStringLiteral("A page without a size cannot be written to %1").arg(File.Path()));
  }
  // Hands Job to the workers and writes what is done, keeping a few pages a
  // worker in flight.
  void HandOver(std::unique_ptr<TJob> Job) {
    StartWorkers();
    bool Sleeping = false;
    {
      std::lock_guard<std::mutex> L(Lock);
      Queue.push_back(Job.get());
      // A worker that is awake takes the page (and wakes others) by itself.
      Sleeping = Idle == Threads && Queue.size() >= WakeBatch;
    }
    InFlight.push_back(std::move(Job));
    if (Sleeping) Wake.notify_one();
    WriteDone(size_t(Threads * kPagesPerWorker));
  }

  void Write(pdf::TPageOut&& Page, int PageNumber) {
    if (!Page.Refusal.isEmpty())
      throw EWriteError(
          QStringLiteral("Page %1 cannot be written as %2 to %3: %4")
              .arg(PageNumber > 0 ? PageNumber : Written + 1)
              .arg(PdfConformanceText(Writer.Conformance()), File.Path(), Page.Refusal));
    Writer.Commit(std::move(Page));
    ++Written;
    if (!OnWritten) return;
    bool Cancel = false;
    OnWritten(Written, Cancel);
    if (Cancel) {
      Cancelled = true;
      StopWorkers();
      InFlight.clear();
    }
  }
  // Writes the pages at the front that are done; waits for the first until
  // no more than Keep are in flight.
  void WriteDone(size_t Keep) {
    while (!InFlight.empty() && !Cancelled) {
      TJob* Job = InFlight.front().get();
      {
        std::unique_lock<std::mutex> L(Lock);
        if (!Job->Done) {
          if (InFlight.size() <= Keep) return;
          // Pages still queued get a worker before the writer sleeps.
          if (!Queue.empty() && Idle == Threads) Wake.notify_one();
          // A run of pages is waited for at once rather than each page; the
          // pages before its last may still be in work then.
          TJob* Until = Keep >= 2 ? InFlight[std::min(InFlight.size(), Keep / 2) - 1].get() : Job;
          if (Until->Done) Until = Job;
          Awaited = Until;
          Ready.wait(L, [&] { return Until->Done; });
          Awaited = nullptr;
          if (!Job->Done) continue;
        }
      }
      std::unique_ptr<TJob> Owned = std::move(InFlight.front());
      InFlight.pop_front();
      if (Owned->Error) std::rethrow_exception(Owned->Error);
      Write(std::move(*Owned->Out), Owned->PageNumber);
      // The page's memory was taken on a worker and goes back there: the next
      // worker to take a page frees it. The composer goes here, where it was made.
      Owned->Compose = nullptr;
      if (!Workers.empty()) {
        std::lock_guard<std::mutex> L(Lock);
        Spent.push_back(std::move(Owned));
      }
    }
  }

  TAtomicFile File;
  pdf::TWriter Writer;
  const int Threads;
  const size_t WakeBatch;
  std::function<void(int, bool&)> OnWritten;
  bool Cancelled = false;
  int Written = 0;

  std::mutex Lock;
  std::condition_variable Wake, Ready;
  std::deque<TJob*> Queue;                   // not yet taken by a worker
  std::vector<std::unique_ptr<TJob>> Spent;  // written, for a worker to free
  bool Stop = false;
  int Idle = 0;             // workers waiting for a page
  TJob* Awaited = nullptr;  // the page the writer waits for
  std::vector<std::thread> Workers;
  std::deque<std::unique_ptr<TJob>> InFlight;  // in page order
};

TPdfDocument::TPdfDocument(const QString& Path, const QString& Title, const QString& Creator,
                           int Threads, TPdfConformance Conformance)
    : FImpl(std::make_unique<TImpl>(Path, Title, Creator, Threads, Conformance)) {}

TPdfDocument::~TPdfDocument() = default;

int TPdfDocument::ThreadsFor(int Setting) {
  if (Setting > 0) return Setting;
  if (Setting < 0) return 1;
  return std::max(1, int(std::thread::hardware_concurrency()));
}

void TPdfDocument::AddPage(const TMetafile& Picture, int PageNumber) {
  if (FImpl->Cancelled) return;
  FImpl->CheckSize(Picture);
  if (FImpl->Threads <= 1 || typeid(Picture) != typeid(TMetafile)) {
    FImpl->WriteDone(0);
    if (FImpl->Cancelled) return;
    FImpl->Write(FImpl->Writer.Builder().Build(Picture), PageNumber);
    return;
  }
  auto Job = std::make_unique<TImpl::TJob>();
  Job->Picture.Assign(&Picture);
  Job->PageNumber = PageNumber;
  FImpl->HandOver(std::move(Job));
}

void TPdfDocument::AddPage(TPageComposer Compose, int PageNumber) {
  if (FImpl->Cancelled) return;
  if (FImpl->Threads <= 1) {
    TMetafile Picture;
    Compose(Picture);
    AddPage(Picture, PageNumber);
    return;
  }
  auto Job = std::make_unique<TImpl::TJob>();
  Job->Compose = std::move(Compose);
  Job->PageNumber = PageNumber;
  FImpl->HandOver(std::move(Job));
}

int TPdfDocument::PageCount() const { return FImpl->Written + int(FImpl->InFlight.size()); }

void TPdfDocument::SetOnPageWritten(std::function<void(int, bool&)> Event) {
  FImpl->OnWritten = std::move(Event);
}

bool TPdfDocument::Cancelled() const { return FImpl->Cancelled; }

void TPdfDocument::Flush() { FImpl->WriteDone(0); }

qint64 TPdfDocument::ContentBytes() const { return FImpl->Writer.ContentBytes(); }

void TPdfDocument::Commit() {
  FImpl->WriteDone(0);
  FImpl->StopWorkers();
  if (FImpl->Cancelled)
    throw EWriteError(QStringLiteral("The export to %1 was cancelled").arg(FImpl->File.Path()));
  if (FImpl->Written == 0)
    throw EWriteError(QStringLiteral("There is no page to write to %1").arg(FImpl->File.Path()));
  FImpl->Writer.Finish();
  FImpl->File.Commit();
}

class TPdfWriterImpl : public pdf::TWriter {
  using pdf::TWriter::TWriter;
};

TPdfWriter::TPdfWriter(QIODevice& Out, const QString& Title, const QString& Creator)
    : FImpl(std::make_unique<TPdfWriterImpl>(Out, Title, Creator)) {}
TPdfWriter::~TPdfWriter() = default;
void TPdfWriter::NewPage(const QSizeF& SheetPt, int Dpi, const QRectF& AreaPt) {
  FImpl->NewPage(SheetPt, Dpi, Dpi, AreaPt);
}
QPaintDevice& TPdfWriter::Device() { return FImpl->Device(); }
int TPdfWriter::PageCount() const { return FImpl->PageCount(); }
void TPdfWriter::Finish() { FImpl->Finish(); }

bool PaintsPdfText(QPainter& Painter) {
  return dynamic_cast<pdf::TEngine*>(Painter.paintEngine()) != nullptr;
}

bool DrawPdfGlyphs(QPainter& Painter, const TPdfGlyphRun& Run) {
  auto* E = dynamic_cast<pdf::TEngine*>(Painter.paintEngine());
  if (!E) return false;
  E->DrawGlyphs(Run);
  return true;
}

}  // namespace vz
