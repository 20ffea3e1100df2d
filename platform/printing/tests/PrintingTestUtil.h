/*
 * Turns a printer's capability lists, its device modes and the output of PDF tools into plain
 * vectors and strings that tests can compare. The list helpers call DeviceCapabilities twice,
 * first for the count and then for the data, with guard values behind the last entry to catch
 * overruns. TBlock holds one global block filled with the printer's defaults and frees it unless
 * Release hands it over.
 */
#pragma once
// Small helpers of the printing tests: driver lists, device-mode blocks,
// environment overrides, and reading PDFs back with poppler's tools.

#include "printing/Printers.h"
#include "support/CupsServer.h"
#include "support/EnvGuard.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstring>
#include <vector>

namespace vz::test {

// Suits capabilities with 16-bit entries only. An error and an empty list both come back empty.
inline std::vector<int> Numbers(const QString& Printer, uint16_t Cap) {
  const int N = DeviceCapabilities(Printer, QString(), Cap, nullptr);
  if (N <= 0) return {};
  std::vector<uint16_t> Raw(size_t(N) + 1, 0xBEEF);  // one guard entry
  EXPECT_EQ(DeviceCapabilities(Printer, QString(), Cap, Raw.data()), N);
  EXPECT_EQ(Raw[size_t(N)], 0xBEEF) << "wrote past the entries";
  return std::vector<int>(Raw.begin(), Raw.begin() + N);
}

inline QStringList Names(const QString& Printer, uint16_t Cap, int Width) {
  const int N = DeviceCapabilities(Printer, QString(), Cap, nullptr);
  if (N <= 0) return {};
  std::vector<char16_t> Raw(size_t(N + 1) * size_t(Width), u'#');
  EXPECT_EQ(DeviceCapabilities(Printer, QString(), Cap, Raw.data()), N);
  EXPECT_EQ(Raw[size_t(N) * size_t(Width)], u'#') << "wrote past the entries";
  QStringList Out;
  for (int I = 0; I < N; ++I) {
    const char16_t* E = Raw.data() + size_t(I) * size_t(Width);
    // A name that fills the whole width has no terminator, so the scan stops at Width as well.
    int Len = 0;
    while (Len < Width && E[Len]) ++Len;
    Out << QString(reinterpret_cast<const QChar*>(E), Len);
  }
  return Out;
}

// A device-mode block of a printer in its own handle, freed at the end.
class TBlock {
public:
  explicit TBlock(const QString& Printer) : FPrinter(Printer) {
    // Asks for the size first. If the printer is unknown, FMem stays null and Size() is 0.
    const int Size = DocumentProperties(nullptr, nullptr, Printer, nullptr, nullptr, 0);
    if (Size <= 0) return;
    FMem = GlobalAlloc(GHND, size_t(Size));
    EXPECT_EQ(DocumentProperties(nullptr, nullptr, Printer, Dm(), nullptr, DM_OUT_BUFFER), IDOK);
  }
  ~TBlock() {
    if (FMem) GlobalFree(FMem);
  }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  TDevMode* Dm() {
    // Locks on first use and keeps the pointer, so the block is locked at most once until Release.
    return static_cast<TDevMode*>(FLocked ? FLocked : (FLocked = GlobalLock(FMem)));
  }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(Dm()); }
  size_t Size() const { return GlobalSize(FMem); }
  HGLOBAL Handle() const { return FMem; }
  // Input and output are the same block: it is read, completed by the driver and written back in
  // place.
  int Merge() {
    return DocumentProperties(nullptr, nullptr, FPrinter, Dm(), Dm(), DM_IN_BUFFER | DM_OUT_BUFFER);
  }
  std::vector<uint8_t> Copy() { return std::vector<uint8_t>(Bytes(), Bytes() + Size()); }
  // Passes ownership to the caller, who must free the handle; the destructor then does nothing.
  HGLOBAL Release() {
    if (FLocked) GlobalUnlock(FMem);
    FLocked = nullptr;
    HGLOBAL M = FMem;
    FMem = nullptr;
    return M;
  }

private:
  QString FPrinter;
  HGLOBAL FMem = nullptr;
  void* FLocked = nullptr;
};

inline QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  // Gives up after 60 seconds. A tool that cannot start also yields an empty string.
  if (!P.waitForFinished(60000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

// "Key: value" lines of pdfinfo.
inline QString PdfInfo(const QString& File, const QString& Key) {
  for (const QString& L : RunTool(QStringLiteral("pdfinfo"), {File}).split(QLatin1Char('\n')))
    if (L.startsWith(Key + QLatin1Char(':'))) return L.mid(Key.size() + 1).trimmed();
  return {};
}

}  // namespace vz::test
