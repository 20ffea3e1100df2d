/*
 * Runs the demo either as a window with a message loop or as a headless job that writes files and
 * ends. The arguments are parsed twice: once before Qt starts, because they decide which display
 * platform Qt may try, and again after Qt has removed its own options. A headless run presses the
 * main window's document buttons as a user would, lets the events settle, then exports the chosen
 * component's pages and grabs the window. The message filter and the platform variable must be in
 * place before the application object is initialised.
 */
#include "demo/DemoMain.h"
#include "demo/DemoLetter.h"

#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "demo/Unit1.h"
#include "preview/vzPrev.h"
#include "text/Fonts.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <optional>

namespace vz {

namespace {

// Callers may pass no Error at all, so failures are reported through here rather than by writing
// to the pointer directly.
void SetError(QString* Error, const QString& Message) {
  if (Error) *Error = Message;
}

struct TOptions {
  QString ExportFile;
  QString ShotFile;
  QString Document = QStringLiteral("sample");  // sample, list or postcards
  TPdfConformance Conformance = pcNone;         // of --export: --pdfa 1b|2b|2u
  bool Help = false;
  // One output file is enough to make the run headless; --pdfa or --document alone still opens the
  // window.
  bool Headless() const { return !ExportFile.isEmpty() || !ShotFile.isEmpty(); }
};

// The program's options; nullopt with a message for anything else. Before
// Qt has seen the arguments (Lenient) only the double-dash ones are looked
// at: the others may be Qt's own (-platform offscreen) and are checked once
// Qt has taken those away.
std::optional<TOptions> ParseOptions(const QStringList& Args, bool Lenient, QString& Error) {
  TOptions O;
  for (int I = 1; I < Args.size(); ++I) {
    const QString& A = Args[I];
    if (Lenient && !A.startsWith(QLatin1String("--")) && A != QLatin1String("-h")) continue;
    // Takes a value given as the next argument or after an equals sign. False means either that A
    // is another flag or that the value is missing; only the second case sets Error, which is
    // tested further down.
    auto Value = [&](const QString& Flag, QString& Target) -> bool {
      if (A == Flag) {
        if (I + 1 >= Args.size() || Args[I + 1].isEmpty()) {
          Error = QStringLiteral("%1 needs %2")
                      .arg(Flag, Flag == u"--pdfa" ? QStringLiteral("a level")
                                                   : QStringLiteral("a file name"));
          return false;
        }
        Target = Args[++I];
        return true;
      }
      // For --export=out.pdf the prefix is 9 characters long, so the text from position 9,
      // out.pdf, becomes the value.
      const QString Prefix = Flag + u'=';
      if (A.startsWith(Prefix)) {
        Target = A.mid(Prefix.size());
        if (Target.isEmpty()) {
          Error = QStringLiteral("%1 needs %2")
                      .arg(Flag, Flag == u"--pdfa" ? QStringLiteral("a level")
                                                   : QStringLiteral("a file name"));
          return false;
        }
        return true;
      }
      return false;
    };
    if (Value(QStringLiteral("--export"), O.ExportFile) ||
        Value(QStringLiteral("--screenshot"), O.ShotFile))
      continue;
    // The level is read into a local string first, because the options keep the parsed conformance
    // and not the text.
    QString Level;
    if (Value(QStringLiteral("--pdfa"), Level)) {
      if (!PdfConformanceFromText(Level, O.Conformance)) {
        Error = QStringLiteral("--pdfa takes 1b, 2b or 2u, not %1").arg(Level);
        return std::nullopt;
      }
      continue;
    }
    if (Value(QStringLiteral("--document"), O.Document)) {
      if (O.Document != u"sample" && O.Document != u"list" && O.Document != u"postcards" &&
          O.Document != u"letter") {
        Error = QStringLiteral("--document takes sample, list, postcards or letter, not %1")
                    .arg(O.Document);
        return std::nullopt;
      }
      continue;
    }
    // A flag that lacked its value falls through to this point with Error set. The test must come
    // before the unknown-argument message, which would overwrite the better one. It also means
    // that Error has to be empty when parsing starts.
    if (!Error.isEmpty()) return std::nullopt;
    if (A == QLatin1String("--help") || A == QLatin1String("-h")) {
      // Parsing goes on after a help flag, so --help --foo is still refused as a bad argument.
      O.Help = true;
      continue;
    }
    Error = QStringLiteral("unknown argument: %1").arg(A);
    return std::nullopt;
  }
  return O;
}

const char* Usage() {
  return "usage: vzdemo [--document sample|list|postcards|letter]\n"
         "              [--export FILE.pdf [--pdfa 1b|2b|2u]] [--screenshot FILE.png]\n"
         "  without options: the demo's main window\n"
         "  --document NAME         the document of --export and --screenshot: the sample page\n"
         "                          (default), the customer list, the postcards or a\n"
         "                          letter in vertical writing\n"
         "  --export FILE.pdf       write the document as PDF and exit\n"
         "  --pdfa LEVEL            write it as PDF/A-1b, PDF/A-2b or PDF/A-2u (1b, 2b, 2u)\n"
         "  --screenshot FILE.png   save the main window showing the document and exit\n";
}

void PrintLine(FILE* To, const QString& S) {
  std::fputs(S.toLocal8Bit().constData(), To);
  std::fputc('\n', To);
}

// Lets the windows settle: pending events, posted deletions, layouts and paints.
void Settle() {
  // Handling one event can post others, such as a paint after a layout, so a single pass may not
  // be enough.
  for (int I = 0; I < 3; ++I) {
    // processEvents does not carry out deferred deletions by itself, and no event loop is running
    // here that would, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Produces the requested files without entering the message loop; Settle stands in for it after
// each step that changes the windows.
int RunHeadless(TForm1* Form1, const TOptions& O) {
  Form1->Show();
  Settle();
  // The sample and the letter both use vzPrev1; the list and the postcards replace this pointer
  // with their own component.
  TCustomvzPrev* Document = Form1->vzPrev1;
  if (O.Document == u"list") {
    Form1->SpeedButton02->Click();
    Document = Form1->vzQueryPrev1;
  } else if (O.Document == u"postcards") {
    Form1->SpeedButton03->Click();
    Document = Form1->vzTackPrev1;
  } else if (O.Document == u"letter") {
    // The sample's component shows the letter in its place.
    Form1->SpeedButton01->Click();
    // The sample's newly docked window finishes its pending work before its component is recorded
    // again.
    Settle();
    DrawLetter(Form1->vzPrev1);
    // The docked window shows the recording it was given: it is shown the
    // letter now.
    Form1->vzPrev1->Display(1);
  } else {
    Form1->SpeedButton01->Click();
  }
  // The docked page must be laid out before the window is grabbed for the screenshot.
  Settle();
  // Both outputs are tried even if the first fails. A failed PDF followed by a good screenshot
  // still returns 1.
  int Code = 0;
  QString Error;
  if (!O.ExportFile.isEmpty()) {
    // The level has to be on the component before the export starts, since ExportPagesToPdf takes
    // no level of its own.
    Document->SetPdfConformance(O.Conformance);
    if (ExportPagesToPdf(Document, O.ExportFile, &Error)) {
      PrintLine(stdout, QStringLiteral("Wrote %1").arg(O.ExportFile));
    } else {
      PrintLine(stderr, QStringLiteral("vzdemo: %1").arg(Error));
      Code = 1;
    }
  }
  if (!O.ShotFile.isEmpty()) {
    if (SaveWindowShot(Form1, O.ShotFile, &Error)) {
      PrintLine(stdout, QStringLiteral("Wrote %1").arg(O.ShotFile));
    } else {
      PrintLine(stderr, QStringLiteral("vzdemo: %1").arg(Error));
      Code = 1;
    }
  }
  Form1->Hide();
  return Code;
}

}  // namespace

bool ExportPagesToPdf(TCustomvzPrev* Prev, const QString& FileName, QString* Error) {
  // The null test comes first because the other two conditions call into Prev.
  if (!Prev || Prev->DrawType() == dtNone || Prev->PageCount() < 1) {
    SetError(Error, QStringLiteral("there is no document to export"));
    return false;
  }
  // Exceptions end here and become a false result with a message, so RunHeadless can go on to the
  // screenshot.
  try {
    Prev->SetExportCreator(QStringLiteral("vzdemo"));
    Prev->ExportPdf(FileName);
  } catch (const Exception& E) {
    SetError(Error, E.Message());
    return false;
  } catch (const std::exception& E) {
    // Standard exceptions carry plain bytes, which are decoded with the local encoding; Exception
    // already holds a QString.
    SetError(Error, QString::fromLocal8Bit(E.what()));
    return false;
  }
  return true;
}

bool SaveWindowShot(QWidget* Window, const QString& FileName, QString* Error) {
  if (!Window) {
    SetError(Error, QStringLiteral("there is no window to save"));
    return false;
  }
  // grab renders the widget tree into a pixmap instead of copying the screen, so it also works on
  // the offscreen platform.
  const QPixmap Shot = Window->grab();
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  // The image is encoded in memory first, so a failed rendering never touches the target file.
  if (Shot.isNull() || !Shot.save(&Buffer, "PNG")) {
    SetError(Error, QStringLiteral("cannot render the window into %1").arg(FileName));
    return false;
  }
  try {
    WriteFileAtomically(FileName, [&](QIODevice& D) { D.write(Png); });
  } catch (const Exception& E) {
    SetError(Error, E.Message());
    return false;
  }
  return true;
}

namespace {
// The handler that was active before QuietNotes; messages that are not filtered out are passed on
// to it.
QtMessageHandler gPreviousHandler = nullptr;
bool gQuietDisplayFallback =
    false;  // a headless run tries the display, then the offscreen platform

// Notes of Qt's that say nothing about the run: the offscreen platform reports
// every docking and raising of a window as unsupported, a missing
// XDG_RUNTIME_DIR is replaced by a private folder, and a headless run that
// cannot open its display goes on without it (the program says so once).
void QuietNotes(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  // Only warnings and informational messages are filtered; critical and fatal ones are passed on
  // whatever they say.
  if (Type == QtWarningMsg || Type == QtInfoMsg) {
    if (Message.startsWith(QLatin1String("This plugin does not support")) ||
        Message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
      return;
    // Outside a display fallback these messages go through, because then they explain why the
    // window cannot open.
    if (gQuietDisplayFallback &&
        (Message.contains(QLatin1String("could not connect to display")) ||
         Message.startsWith(QLatin1String("Could not load the Qt platform plugin"))))
      return;
  }
  if (gPreviousHandler) gPreviousHandler(Type, Context, Message);
}
}  // namespace

int DemoMain(int argc, char** argv) {
  // The arguments are copied from argv because QCoreApplication::arguments() needs an application
  // object, which does not exist yet.
  QStringList Raw;
  for (int I = 0; I < argc; ++I) Raw << QString::fromLocal8Bit(argv[I]);
  QString ArgError;
  std::optional<TOptions> O = ParseOptions(Raw, true, ArgError);
  // ArgError is captured by reference, so this one helper reports the failure of either parse.
  auto BadArguments = [&] {
    PrintLine(stderr, QStringLiteral("vzdemo: %1").arg(ArgError));
    std::fputs(Usage(), stderr);
    return 2;
  };
  if (!O) return BadArguments();
  if (O->Help) {
    std::fputs(Usage(), stdout);
    return 0;
  }
  // A variable that is set but empty counts as not set.
  const bool X11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool Wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const bool PlatformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  const bool NoDisplay = !X11 && !Wayland && !PlatformChosen;
  gPreviousHandler = qInstallMessageHandler(QuietNotes);
  // A platform already chosen in the environment is left alone, even for a headless run.
  if (O->Headless() && !PlatformChosen) {
    // Files need no display: without one, or when it cannot be opened, the
    // run goes on on the offscreen platform.
    gQuietDisplayFallback = X11 || Wayland;
    // Qt tries the names in order. With both displays set it tries wayland, then xcb, then
    // offscreen; with only DISPLAY set, xcb and then offscreen. The variable is read when the
    // application starts, so setting it later would have no effect.
    qputenv("QT_QPA_PLATFORM", Wayland ? "wayland;xcb;offscreen"
                               : X11   ? "xcb;offscreen"
                                       : "offscreen");
  }
  if (NoDisplay && !O->Headless()) {
    PrintLine(stderr,
              QStringLiteral("vzdemo: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                             "run it with --export FILE.pdf and --screenshot FILE.png instead"));
    return 1;
  }
  text::InitFonts();
  try {
    Application()->Initialize(argc, argv);
    // Ending up offscreen although a display was named means the display could not be opened. A
    // run with no display at all goes offscreen without this note.
    if (gQuietDisplayFallback && QGuiApplication::platformName() == QLatin1String("offscreen")) {
      PrintLine(stderr,
                QStringLiteral("vzdemo: cannot open the display %1; writing the files without it")
                    .arg(qEnvironmentVariable(Wayland ? "WAYLAND_DISPLAY" : "DISPLAY")));
    }
    // Qt has now removed its own options, so whatever the first pass skipped is checked strictly:
    // -platform offscreen is gone, while a stray word is refused before any window is created.
    O = ParseOptions(QCoreApplication::arguments(), false, ArgError);
    if (!O) return BadArguments();
    Application()->SetMainFormOnTaskBar(true);
    Application()->SetTitle(QStringLiteral("印刷プレビューテスト"));
    // The form's constructor reads the stored form, so a failure there lands in the handlers below
    // and the program returns 1.
    TForm1* Form1 = Application()->CreateForm<TForm1>();
    if (O->Headless()) return RunHeadless(Form1, *O);
    Application()->Run();
    return 0;
  } catch (const Exception& E) {
    PrintLine(stderr, QStringLiteral("vzdemo: %1").arg(E.Message()));
  } catch (const std::exception& E) {
    PrintLine(stderr, QStringLiteral("vzdemo: %1").arg(QString::fromLocal8Bit(E.what())));
  }
  return 1;
}

}  // namespace vz
