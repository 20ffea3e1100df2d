#pragma once
// The archival checks of an exported PDF: the validator of the archival
// level 1b (Preflight of PDFBox, from Debian's libpdfbox2-java, run on the
// headless Java runtime) and the structure every archival level shares,
// read from the file itself.
//
// Use in a test:   VZ_REQUIRE_PDFA_VALIDATOR();   then
//   EXPECT_TRUE(vz::test::ValidPdfA1b(File));
// Without the validator the test is skipped, or fails when
// VZ_REQUIRE_SERVERS=1 (set by CI).
#include "support/CupsServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace vz::test {

// The jars the validator runs from, as Debian installs them.
inline QStringList PreflightClassPath() {
  QStringList Jars;
  for (const char* Jar : {"preflight.jar", "pdfbox2.jar", "fontbox2.jar", "xmpbox.jar",
                          "javax.activation.jar", "jaxb-api.jar", "commons-logging.jar"})
    Jars << QStringLiteral("/usr/share/java/") + QLatin1String(Jar);
  return Jars;
}

inline bool HavePreflight() {
  if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty()) return false;
  for (const QString& Jar : PreflightClassPath())
    if (!QFileInfo::exists(Jar)) return false;
  return true;
}

// What the validator says of File: its report, and whether it found the
// file valid (and said so: a validator that cannot run is no pass).
struct TPreflight {
  bool Valid = false;
  QString Report;
};

inline TPreflight Preflight(const QString& File) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(QStringLiteral("java"),
          {QStringLiteral("-Djava.awt.headless=true"), QStringLiteral("-cp"),
           PreflightClassPath().join(QLatin1Char(':')),
           QStringLiteral("org.apache.pdfbox.preflight.Validator_A1b"), File});
  TPreflight R;
  if (!P.waitForFinished(180000)) {
    P.kill();
    P.waitForFinished();
    R.Report = QStringLiteral("the validator did not finish");
    return R;
  }
  R.Report = QString::fromUtf8(P.readAll());
  R.Valid = P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0 &&
            R.Report.contains(QStringLiteral("is a valid PDF/A-1b file"));
  return R;
}

inline ::testing::AssertionResult ValidPdfA1b(const QString& File) {
  const TPreflight R = Preflight(File);
  if (R.Valid) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << File.toStdString() << ":\n" << R.Report.toStdString();
}

// The structure an archival level needs, read from the file's bytes (the
// metadata stream is unfiltered, the trailer and the catalog plain): the
// header's version, the trailer's ID, the catalog's metadata and output
// intent with its profile, and the level stated in the metadata.
inline ::testing::AssertionResult ArchivalStructure(const QString& File, int Part,
                                                    char Conformance) {
  QFile F(File);
  if (!F.open(QIODevice::ReadOnly))
    return ::testing::AssertionFailure() << "cannot read " << File.toStdString();
  const QByteArray B = F.readAll();
  const QByteArray Version = Part == 1 ? "%PDF-1.4" : "%PDF-1.7";
  if (!B.startsWith(Version))
    return ::testing::AssertionFailure() << "the header is not " << Version.constData();
  const QString S = QString::fromLatin1(B);
  if (!S.contains(QRegularExpression(QStringLiteral(
          "trailer\\s*<<[^>]*/ID\\s*\\[\\s*<[0-9A-Fa-f]{32}>\\s*<[0-9A-Fa-f]{32}>\\s*\\]"))))
    return ::testing::AssertionFailure() << "the trailer has no ID of two 16-byte strings";
  if (!S.contains(QRegularExpression(
          QStringLiteral("/Type /Catalog[^>]*/Metadata \\d+ 0 R /OutputIntents \\[\\d+ 0 R\\]"))))
    return ::testing::AssertionFailure() << "the catalog has no metadata or output intent";
  if (!S.contains(QRegularExpression(
          QStringLiteral("/Type /OutputIntent /S /GTS_PDFA1 [^>]*/DestOutputProfile \\d+ 0 R"))))
    return ::testing::AssertionFailure() << "the output intent has no profile";
  const QString Id = QStringLiteral("<pdfaid:part>%1</pdfaid:part>\n<pdfaid:conformance>%2<")
                         .arg(Part)
                         .arg(QChar::fromLatin1(Conformance));
  if (!QString::fromUtf8(B).contains(Id))
    return ::testing::AssertionFailure() << "the metadata does not state the level";
  return ::testing::AssertionSuccess();
}

}  // namespace vz::test

#define VZ_REQUIRE_PDFA_VALIDATOR()                                                          \
  do {                                                                                       \
    if (!::vz::test::HavePreflight()) {                                                      \
      if (::vz::test::ServersRequired())                                                     \
        FAIL() << "the PDF/A validator (libpdfbox2-java, default-jre-headless) is required " \
                  "but not installed";                                                       \
      else GTEST_SKIP() << "the PDF/A validator (libpdfbox2-java) is not installed";         \
    }                                                                                        \
  } while (0)
