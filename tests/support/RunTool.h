#pragma once
// A command-line tool's answer for a test (pdfinfo, pdftotext, qpdf,
// sqlite3): what it writes to its standard output.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vz::test {

// Empty when the tool cannot run or does not finish within two minutes (a
// bound for a tool that hangs, not a measurement).
inline QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(120000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

}  // namespace vz::test
