// libFuzzer target: the constant-memory join over untrusted PDF parts. It
// must either join (a part twice) or decline (nullopt), never crash, hang or
// read outside the part.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "batch/PdfMerge.h"
#include "support/FuzzSeeds.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace vz;

namespace {

const char kPlain[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\nendobj\n"
    "4 0 obj\n<< /Length 5 0 R >>\nstream\n0 0 m 9 9 l S\nendstream\nendobj\n"
    "5 0 obj\n13\nendobj\n"
    "xref\n0 6\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
    "0000000115 00000 n \n0000000201 00000 n \n0000000265 00000 n \n"
    "trailer\n<< /Size 6 /Root 1 0 R /ID [<01> <02>] >>\nstartxref\n283\n%%EOF\n";

void WriteSeeds(const QString& Dir) { fuzz::WriteSeed(Dir, "plain.pdf", QByteArray(kPlain)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static QTemporaryDir Dir;
  const QString Part = Dir.filePath(QStringLiteral("part.pdf"));
  {
    QFile F(Part);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    F.write(reinterpret_cast<const char*>(Data), qint64(Size));
  }
  QByteArray Out;
  QBuffer B(&Out);
  B.open(QIODevice::WriteOnly);
  (void)JoinPdfPlain({Part, Part}, B, nullptr);
  return 0;
}
