// Joining PDF parts with Debian's libqpdf: it reads each part's object
// graph, copies the pages with everything they use into one document and
// writes it out through our atomic file.
#include "batch/PdfMerge.h"

#include "core/AtomicFile.h"
#include "core/Exceptions.h"

#include <QFileInfo>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <vector>

namespace vz {

namespace {

// The writer's output goes to the device of the atomic file; a failed write
// is remembered there and raised by Commit.
class TDevicePipeline : public Pipeline {
public:
  explicit TDevicePipeline(QIODevice& Device)
      : Pipeline("vzprint output", nullptr), FDevice(Device) {}
  void write(unsigned char const* Data, size_t Length) override {
    FDevice.write(reinterpret_cast<const char*>(Data), qint64(Length));
  }
  void finish() override {}

private:
  QIODevice& FDevice;
};

}  // namespace

TMergeResult MergePdfWithQpdf(const QStringList& Parts, const QString& Output,
                              const std::function<bool(int Done)>& Continue) {
  TMergeResult R;
  // Every part stays open until the joined file is written: its pages are
  // copied from it while writing.
  std::vector<std::unique_ptr<QPDF>> Inputs;
  QPDF Joined;
  Joined.emptyPDF();
  QPDFPageDocumentHelper JoinedPages(Joined);
  int Done = 0;
  for (const QString& Part : Parts) {
    if (!QFileInfo(Part).isFile()) throw EFOpenError(QStringLiteral("%1: no such file").arg(Part));
    auto In = std::make_unique<QPDF>();
    try {
      In->setSuppressWarnings(true);
      In->setAttemptRecovery(false);
      In->processFile(QFileInfo(Part).absoluteFilePath().toLocal8Bit().constData());
      std::vector<QPDFPageObjectHelper> Pages = QPDFPageDocumentHelper(*In).getAllPages();
      if (In->anyWarnings())
        throw EReadError(
            QStringLiteral("%1: a damaged PDF file: %2")
                .arg(Part, QString::fromStdString(In->getWarnings().front().getMessageDetail())));
      if (Pages.empty())
        throw EReadError(QStringLiteral("%1: the PDF file has no pages").arg(Part));
      for (QPDFPageObjectHelper& Page : Pages) {
        JoinedPages.addPage(Page, false);
        ++R.Pages;
      }
    } catch (const Exception&) {
      throw;
    } catch (const QPDFExc& E) {
      throw EReadError(QStringLiteral("%1: not a PDF file that can be read: %2")
                           .arg(Part, QString::fromStdString(E.getMessageDetail())));
    } catch (const std::exception& E) {
      throw EReadError(QStringLiteral("%1: not a PDF file that can be read: %2")
                           .arg(Part, QString::fromLocal8Bit(E.what())));
    }
    Inputs.push_back(std::move(In));
    if (Continue && !Continue(++Done)) {
      R.Cancelled = true;
      return R;
    }
  }
  TAtomicFile File(Output);
  try {
    TDevicePipeline Pipe(File.Device());
    QPDFWriter Writer(Joined);
    Writer.setOutputPipeline(&Pipe);
    Writer.setDeterministicID(true);
    Writer.write();
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& E) {
    throw EWriteError(QStringLiteral("%1: cannot write the joined file: %2")
                          .arg(Output, QString::fromLocal8Bit(E.what())));
  }
  File.Commit();
  return R;
}

}  // namespace vz
