// The demo program itself, started as a process without a display: the
// headless export and screenshot, and its answers to bad arguments.
#include "support/PdfArchive.h"
#include "support/RunTool.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <map>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TRun {
  int Code = -1;
  QString Out, Err;
};

// Runs the program with no display, no platform chosen for it and no
// XDG_RUNTIME_DIR (as in a container), then with the variables of Extra.
TRun RunDemo(const QStringList& Args, const std::map<QString, QString>& Extra = {}) {
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  for (const char* V : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
    Env.remove(QString::fromLatin1(V));
  for (const auto& [Name, Value] : Extra) Env.insert(Name, Value);
  QProcess P;
  P.setProcessEnvironment(Env);
  P.start(QStringLiteral(VZ_DEMO_PROGRAM), Args);
  TRun R;
  // A bound for a program that would hang, not a measurement.
  if (!P.waitForStarted(30000) || !P.waitForFinished(120000)) {
    P.kill();
    P.waitForFinished();
    R.Err = QStringLiteral("the program did not finish");
    return R;
  }
  R.Code = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  R.Out = QString::fromLocal8Bit(P.readAllStandardOutput());
  R.Err = QString::fromLocal8Bit(P.readAllStandardError());
  return R;
}

using vz::test::RunTool;

TEST(DemoProgram, HeadlessRunWritesTheSamplePageAndTheWindow) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath("sample.pdf"), Png = Dir.filePath("sample.png");
  const TRun R = RunDemo({"--export", Pdf, "--screenshot", Png});
  ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
  // Each file named once, and nothing else said.
  EXPECT_EQ(R.Out, QStringLiteral("Wrote %1\nWrote %2\n").arg(Pdf, Png));
  EXPECT_EQ(R.Err, QString());

  // One page of the stored paper (209.9 x 296.8 mm), with the nine texts.
  const QString Info = RunTool("pdfinfo", {Pdf});
  EXPECT_TRUE(Info.contains(QRegularExpression("Pages:\\s+1\\n"))) << Info.toStdString();
  const QRegularExpressionMatch M =
      QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(Info);
  ASSERT_TRUE(M.hasMatch()) << Info.toStdString();
  EXPECT_NEAR(M.captured(1).toDouble(), 209.9 / 25.4 * 72, 0.5);
  EXPECT_NEAR(M.captured(2).toDouble(), 296.8 / 25.4 * 72, 0.5);
  const QString Text = RunTool("pdftotext", {Pdf, "-"});
  for (const char* T : {"TextOutLT", "TextOutLC", "TextOutLB", "TextOutCT", "TextOutCC",
                        "TextOutCB", "TextOutRT", "TextOutRC", "TextOutRB"})
    EXPECT_TRUE(Text.contains(QLatin1String(T))) << T << " missing in: " << Text.toStdString();

  // The main window's client area, the preview showing a page on the right.
  QImage Shot(Png);
  ASSERT_FALSE(Shot.isNull());
  EXPECT_EQ(Shot.size(), QSize(853, 616));
  EXPECT_EQ(Shot.pixelColor(5, 300), QColor(230, 230, 204));  // the button column
  // The page: white paper with dark text somewhere in its upper part.
  int White = 0, Dark = 0;
  for (int Y = 80; Y < 400; ++Y)
    for (int X = 200; X < 853; ++X) {
      const QColor C = Shot.pixelColor(X, Y);
      if (C == Qt::white) ++White;
      else if (C.value() < 100) ++Dark;
    }
  EXPECT_GT(White, 10000);
  EXPECT_GT(Dark, 20);
}

// The customers of the sample database, as the program reads them.
int SampleCustomers() {
  const QString Out =
      RunTool("sqlite3", {QStringLiteral(VZ_DBDEMOS_PATH), "select count(*) from customer"});
  return Out.trimmed().toInt();
}

TEST(DemoProgram, HeadlessRunWritesTheListAndThePostcards) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const int Customers = SampleCustomers();
  ASSERT_GT(Customers, 32);
  struct {
    const char* Document;
    int Pages;
    std::vector<const char*> Texts;
    double Width, Height;  // mm: the list on A4, the postcards on postcards
  } const Cases[] = {
      {"list",
       (Customers + 31) / 32,
       {"番号", "事業所名", "住所", "国名", "株式会社青葉商事"},
       209.9,
       296.8},
      {"postcards", Customers, {"株式会社青葉商事", "様", "Mr.QUIB"}, 100, 148},
  };
  for (const auto& C : Cases) {
    const QString Pdf = Dir.filePath(QString::fromLatin1(C.Document) + ".pdf");
    const TRun R = RunDemo({"--document", C.Document, "--export", Pdf});
    ASSERT_EQ(R.Code, 0) << C.Document << ": " << R.Err.toStdString();
    const QString Info = RunTool("pdfinfo", {Pdf});
    const QRegularExpressionMatch M = QRegularExpression("Pages:\\s+(\\d+)").match(Info);
    ASSERT_TRUE(M.hasMatch()) << Info.toStdString();
    // The list's rows per page come from the paper: at most the stored 32.
    if (QLatin1String(C.Document) == QLatin1String("list"))
      EXPECT_GE(M.captured(1).toInt(), C.Pages) << C.Document;
    else EXPECT_EQ(M.captured(1).toInt(), C.Pages) << C.Document;
    const QRegularExpressionMatch Size =
        QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(Info);
    ASSERT_TRUE(Size.hasMatch()) << Info.toStdString();
    EXPECT_NEAR(Size.captured(1).toDouble(), C.Width / 25.4 * 72, 0.5) << C.Document;
    EXPECT_NEAR(Size.captured(2).toDouble(), C.Height / 25.4 * 72, 0.5) << C.Document;
    const QString Text = RunTool("pdftotext", {Pdf, "-"});
    for (const char* T : C.Texts)
      EXPECT_TRUE(Text.contains(QString::fromUtf8(T))) << C.Document << ": " << T;
  }
  EXPECT_NE(RunDemo({"--document", "invoices", "--export", Dir.filePath("x.pdf")}).Code, 0);
}

// The letter in vertical writing, shown in the window and exported: one
// page whose text reads back in the order of its columns (pdftotext's raw mode keeps the page's text order),
// the dates and house numbers with their digits in place, each reading right
// after its base (per character for the name set in mono ruby).
TEST(DemoProgram, HeadlessRunWritesTheVerticalLetter) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath("letter.pdf");
  const QString Png = Dir.filePath("letter.png");
  const TRun R = RunDemo({"--document", "letter", "--export", Pdf, "--screenshot", Png});
  ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
  // The window shows the letter: dark text in the page's right part (its
  // first columns), none of the sample page's blue lines.
  QImage Shot(Png);
  ASSERT_FALSE(Shot.isNull());
  int Dark = 0, Blue = 0;
  for (int Y = 70; Y < 570; ++Y)
    for (int X = 340; X < 690; ++X) {
      const QColor C = Shot.pixelColor(X, Y);
      if (C.value() < 100) Dark += X > 580;
      if (C.blue() > 150 && C.red() < 100 && C.green() < 100) ++Blue;
    }
  EXPECT_GT(Dark, 50);
  EXPECT_EQ(Blue, 0);
  const QString Info = RunTool("pdfinfo", {Pdf});
  EXPECT_TRUE(QRegularExpression("Pages:\\s+1\\n").match(Info).hasMatch()) << Info.toStdString();
  QString Text = RunTool("pdftotext", {"-raw", Pdf, "-"});
  Text.remove(QRegularExpression("\\s"));
  qsizetype At = 0;
  for (const char* Part : {"本社移転のご案内", "拝啓", "令和8年12月25日", "歩いて3分", "12月24日",
                           "敬具", "神田錦町3丁目12番地", "令和8年12月1日",
                           "株式会社東雲しののめ商事", "御み手たら洗い誠", "小鳥遊たかなし様"}) {
    const qsizetype Found = Text.indexOf(QString::fromUtf8(Part), At);
    ASSERT_GE(Found, 0) << Part << " not found in order in:\n" << Text.toStdString();
    At = Found;
  }
}

// The four documents written as PDF/A-1b pass the archival validator with
// no error; written as 2b and 2u they have the structure of their level and
// read back as the plain export does.
TEST(DemoProgram, EveryDocumentIsWrittenAsAnArchivalFile) {
  VZ_REQUIRE_PDFA_VALIDATOR();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const char* Document : {"sample", "list", "postcards", "letter"}) {
    for (const char* Level : {"1b", "2b", "2u"}) {
      SCOPED_TRACE(std::string(Document) + " " + Level);
      const QString Pdf = Dir.filePath(QStringLiteral("%1-%2.pdf").arg(Document, Level));
      const TRun R = RunDemo({"--document", Document, "--export", Pdf, "--pdfa", Level});
      ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
      EXPECT_TRUE(vz::test::ArchivalStructure(Pdf, Level[0] - '0', char(Level[1] - 'a' + 'A')));
      if (Level == std::string("1b")) {
        EXPECT_TRUE(vz::test::ValidPdfA1b(Pdf));
      }
      EXPECT_TRUE(
          RunTool("qpdf", {"--check", Pdf}).contains("No syntax or stream encoding errors"));
    }
    const QString Plain = Dir.filePath(QStringLiteral("%1.pdf").arg(Document));
    ASSERT_EQ(RunDemo({"--document", Document, "--export", Plain}).Code, 0);
    EXPECT_EQ(RunTool("pdftotext", {Dir.filePath(QStringLiteral("%1-2u.pdf").arg(Document)), "-"}),
              RunTool("pdftotext", {Plain, "-"}));
  }
}

TEST(DemoProgram, BadArgumentsAndUnwritableFilesFail) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  struct {
    QStringList Args;
    int Code;
    const char* Says;
  } Cases[] = {
      {{"--no-such-option"}, 2, "unknown argument"},
      {{"--export"}, 2, "needs a file name"},
      {{"--screenshot="}, 2, "needs a file name"},
      {{"--export", Dir.filePath("a.pdf"), "--pdfa", "3x"}, 2, "--pdfa takes 1b, 2b or 2u"},
      {{"--export", Dir.filePath("a.pdf"), "--pdfa"}, 2, "--pdfa needs a level"},
      {{"--export", Dir.filePath("missing/sample.pdf")}, 1, "No such file or directory"},
      // A device that refuses every write as a full disk does.
      {{"--export", "/dev/full"}, 1, "No space left on device"},
      {{"--screenshot", "/dev/full"}, 1, "No space left on device"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    const TRun R = RunDemo(C.Args);
    EXPECT_EQ(R.Code, C.Code);
    EXPECT_TRUE(R.Err.contains(QLatin1String(C.Says))) << R.Err.toStdString();
    EXPECT_FALSE(R.Out.contains("Wrote")) << R.Out.toStdString();
  }
  EXPECT_FALSE(QFile::exists(Dir.filePath("missing/sample.pdf")));
  const TRun Help = RunDemo({"--help"});
  EXPECT_EQ(Help.Code, 0);
  EXPECT_TRUE(Help.Out.contains("--export"));
  EXPECT_TRUE(Help.Out.contains("--pdfa 1b|2b|2u"));
  // The window itself needs a display; without one the program says so.
  const TRun Window = RunDemo({});
  EXPECT_EQ(Window.Code, 1);
  EXPECT_TRUE(Window.Err.contains("no display")) << Window.Err.toStdString();
  // Qt's own options go to Qt; a stray word after them does not.
  EXPECT_EQ(RunDemo({"-platform", "offscreen", "--export", Dir.filePath("a.pdf")}).Code, 0);
  EXPECT_EQ(RunDemo({"-platform", "offscreen", "stray", "--export", Dir.filePath("b.pdf")}).Code,
            2);
  EXPECT_FALSE(QFile::exists(Dir.filePath("b.pdf")));
}

TEST(DemoProgram, AStaleDisplayIsPassedOverWhenOnlyFilesAreAsked) {
  // A display number that no server serves here.
  int Number = 99;
  while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Number))) ++Number;
  const QString Display = QStringLiteral(":%1").arg(Number);
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath("sample.pdf");
  const TRun R = RunDemo({"--export", Pdf}, {{"DISPLAY", Display}});
  ASSERT_EQ(R.Code, 0) << R.Err.toStdString();
  EXPECT_EQ(R.Out, QStringLiteral("Wrote %1\n").arg(Pdf));
  EXPECT_EQ(R.Err,
            QStringLiteral("vzdemo: cannot open the display %1; writing the files without it\n")
                .arg(Display));
  EXPECT_TRUE(RunTool("pdfinfo", {Pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
  // The window itself still needs the display.
  const TRun Window = RunDemo({}, {{"DISPLAY", Display}});
  EXPECT_NE(Window.Code, 0);
}

TEST(DemoProgram, WithoutJapaneseFontsItSaysOnceWhatToInstall) {
  // A font configuration that knows only the Latin fonts.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Conf = Dir.filePath("fonts.conf");
  {
    QFile F(Conf);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>"
                           "<cachedir>%1</cachedir></fontconfig>\n")
                .arg(Dir.filePath("cache"))
                .toUtf8());
  }
  const QString Pdf = Dir.filePath("sample.pdf");
  const TRun R = RunDemo({"--export", Pdf}, {{"FONTCONFIG_FILE", Conf}});
  EXPECT_EQ(R.Code, 0) << R.Err.toStdString();
  EXPECT_EQ(R.Err.count(QStringLiteral("vzprint: ")), 1) << R.Err.toStdString();
  for (const char* Word : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho", "empty box",
                           "fonts-ipafont-gothic fonts-ipafont-mincho"})
    EXPECT_TRUE(R.Err.contains(QLatin1String(Word)))
        << Word << " missing in: " << R.Err.toStdString();
}

TEST(DemoProgram, ExportToAFullDiskFailsAndKeepsTheOldFile) {
  vz::test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  const QString Pdf = Disk.FilePath("sample.pdf");
  {
    QFile Old(Pdf);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("the export before");
  }
  Disk.Fill();
  const TRun R = RunDemo({"--export", Pdf});
  EXPECT_EQ(R.Code, 1);
  EXPECT_TRUE(R.Err.contains(Pdf) && R.Err.contains("No space left on device"))
      << R.Err.toStdString();
  EXPECT_FALSE(R.Out.contains("Wrote")) << R.Out.toStdString();
  QFile Old(Pdf);
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray("the export before"));
}

}  // namespace
