#pragma once
// The command-line PDF readers the export tests check their files with
// (poppler-utils, mupdf-tools): whether one is installed, its output, the
// text of a page, and texts found in order.
#include "support/CupsServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace vz::test {

inline bool HaveTool(const QString& Program) {
  return !QStandardPaths::findExecutable(Program).isEmpty();
}

// What the program writes to its standard output; empty when it cannot run
// or does not finish within two minutes.
inline QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(120000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

// pdftotext's text of one page (pages count from 1).
inline QString PageText(const QString& Pdf, int Page) {
  const QString N = QString::number(Page);
  return RunTool(QStringLiteral("pdftotext"),
                 {QStringLiteral("-f"), N, QStringLiteral("-l"), N, Pdf, QStringLiteral("-")});
}

// Texts appear in Text in this order.
inline ::testing::AssertionResult InOrder(const QString& Text, const QStringList& Parts) {
  qsizetype At = 0;
  for (const QString& Part : Parts) {
    const qsizetype Found = Text.indexOf(Part, At);
    if (Found < 0)
      return ::testing::AssertionFailure()
             << "\"" << Part.toStdString() << "\" not found in order in:\n"
             << Text.toStdString();
    At = Found + Part.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vz::test

// Skips the current test when Program (from the Debian package Package) is
// not installed; fails instead when VZ_REQUIRE_SERVERS=1 (set by CI).
#define VZ_REQUIRE_TOOL(Program, Package)                                 \
  do {                                                                    \
    if (!::vz::test::HaveTool(QStringLiteral(Program))) {                 \
      if (::vz::test::ServersRequired())                                  \
        FAIL() << Program " (" Package ") is required but not installed"; \
      else GTEST_SKIP() << Program " (" Package ") is not installed";     \
    }                                                                     \
  } while (0)
