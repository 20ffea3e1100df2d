// The standard papers and the system's default paper that a document gets
// when no printer is installed.

#include "printing/Papers.h"
#include "printing/Printers.h"
#include "support/EnvGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::TEnvGuard;

namespace {

// Writes Content under one fixed name in Dir and returns the path encoded for an environment
// variable. Truncating lets each case replace the text of the case before. F closes when it goes
// out of scope, so the text has reached the file before the caller looks a paper up.
QByteArray PaperFile(const QTemporaryDir& Dir, const char* Content) {
  const QString Path = Dir.filePath(QStringLiteral("papersize"));
  QFile F(Path);
  EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write(Content);
  return QFile::encodeName(Path);
}

}  // namespace

TEST(Papers, StandardPapersByNumberAndName) {
  const TStandardPaper* A4 = FindStandardPaper(DMPAPER_A4);
  ASSERT_NE(A4, nullptr);
  // Pointers are compared, so both lookups must end at the very same table entry, not at two equal
  // ones.
  EXPECT_EQ(A4, FindStandardPaper(QStringLiteral("A4")));
  // Sizes are in 0.1 mm: 2100 x 2970 stands for 210 x 297 mm.
  EXPECT_EQ(std::make_pair(A4->Width, A4->Height), std::make_pair(2100, 2970));
  EXPECT_EQ(FindStandardPaper(QStringLiteral("a4")), nullptr) << "names are exact";
  EXPECT_EQ(FindStandardPaper(DMPAPER_USER), nullptr);
  EXPECT_EQ(FindStandardPaper(QStringLiteral("Postcard"))->Number, DMPAPER_JAPANESE_POSTCARD);
}

TEST(Papers, TheSystemDefaultPaperFollowsThePaperLibrarysOrder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // LC_ALL and LC_PAPER both outrank LANG, so they are unset here to let C.UTF-8 decide the
  // locale's paper whatever the machine is set to.
  TEnvGuard NoLocale("LC_ALL", QByteArray());
  TEnvGuard NoPaperLocale("LC_PAPER", QByteArray());
  TEnvGuard Lang("LANG", "C.UTF-8");
  struct Case {
    QByteArray PaperSize;  // null: unset
    const char* File;      // nullptr: no file
    int Expected;
  };
  const Case Cases[] = {
      {QByteArray(), "# the system's paper\n\nletter\n", DMPAPER_LETTER},
      {"a5", "letter\n", DMPAPER_A5},                 // the environment first
      {"LEGAL", nullptr, DMPAPER_LEGAL},              // any letter case
      {"jisb5", nullptr, DMPAPER_B5},                 // the JIS B sizes have numbers...
      {"b5", "a3\n", DMPAPER_A3},                     // ...the ISO ones do not: passed over
      {QByteArray(), "no-such-paper\n", DMPAPER_A4},  // the C locale's paper
      {QByteArray(), nullptr, DMPAPER_A4},
  };
  // Take the case "b5" with the file "a3": PAPERSIZE names a paper without a number, so the search
  // goes on to the file and ends at DMPAPER_A3.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.PaperSize.toStdString() + " / " + (C.File ? C.File : "(no file)"));
    TEnvGuard Size("PAPERSIZE", C.PaperSize);
    // A case without a file still sets PAPERCONF, to a path that is never written. Leaving it
    // unset could let the machine's own paper setting into the result.
    TEnvGuard Conf("PAPERCONF",
                   C.File ? PaperFile(Dir, C.File) : QFile::encodeName(Dir.filePath("missing")));
    EXPECT_EQ(SystemDefaultPaper().Number, C.Expected);
  }
}

TEST(Papers, WithoutAPaperSettingTheLocalesPaperIsTaken) {
  // A locale whose paper is Letter, compiled into a private folder.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QProcess Def;
  Def.start(QStringLiteral("localedef"),
            {"-i", "en_US", "-f", "UTF-8", Dir.filePath("en_US.UTF-8")});
  // The exit code is not looked at; what counts is whether the compiled locale exists. A localedef
  // that cannot start or runs past a minute also skips the test.
  if (!Def.waitForFinished(60000) || Def.exitStatus() != QProcess::NormalExit ||
      !QFileInfo::exists(Dir.filePath("en_US.UTF-8")))
    GTEST_SKIP() << "localedef cannot make the en_US locale here (Debian package locales)";
  // LOCPATH makes the C library look for locales in the private folder, so en_US need not be
  // installed.
  TEnvGuard Path("LOCPATH", QFile::encodeName(Dir.path()));
  TEnvGuard Size("PAPERSIZE", QByteArray());
  TEnvGuard Conf("PAPERCONF", QFile::encodeName(Dir.filePath("missing")));
  TEnvGuard All("LC_ALL", QByteArray());
  TEnvGuard Lang("LANG", "C.UTF-8");
  {
    TEnvGuard Paper("LC_PAPER", "en_US.UTF-8");
    EXPECT_EQ(SystemDefaultPaper().Number, DMPAPER_LETTER);
  }
  {
    TEnvGuard Paper("LC_PAPER", "xx_NOWHERE.UTF-8");  // not installed
    EXPECT_EQ(SystemDefaultPaper().Number, DMPAPER_A4);
  }
  TEnvGuard Paper("LC_PAPER", "en_US.UTF-8");
  // LC_PAPER alone gave Letter in the first block above, so A4 here can only come from LC_ALL.
  TEnvGuard Over("LC_ALL", "C.UTF-8");  // LC_ALL wins over LC_PAPER
  EXPECT_EQ(SystemDefaultPaper().Number, DMPAPER_A4);
}
