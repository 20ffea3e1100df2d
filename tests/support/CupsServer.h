#pragma once
// A private print scheduler for tests: /usr/sbin/cupsd started as a child of the
// test process, with its own configuration, spool, logs and unix socket in a
// temporary directory. It never touches the machine's own printers or its
// scheduler. The library finds it through CUPS_SERVER, set by Start().
//
// Queues (installed from platform/printing/tests/fixtures, all writing each job
// to <OutputDir>/job-<id>.pdf, the job's PDF unchanged):
//   "DuplexColor"  A4, Letter; bins Upper, Lower; duplex; colour; 600 and
//                  1200x600 dpi; media type and staple options
//   "Hidden"       marked hidden (enumerated with PRINTER_ATTRIBUTE_HIDDEN)
//   "NoPaper"      no paper, bin or resolution choice (203 dpi)
//   "Office"       A4, Letter, B5, A3; bins Auto, Upper, Lower, Manual; 300/600 dpi
//   "Office Laser" the same driver as "Office", enumerated after it (queue
//                  "Office_Laser" described "Office Laser": queue names hold no
//                  spaces, and the library lists such a queue by its description)
//   "PDF"          the default printer: A4, A5, B5, Letter, postcard and custom
//                  sizes (no margins); bins Auto, Upper, Manual, Tractor;
//                  duplex; colour; 300/600 dpi
//   "PostcardJP"   Japanese postcard impact printer: postcard, double postcard,
//                  A4, Chou 3 envelope, two driver-specific papers, custom
//                  sizes; bins "トラクタ" (tractor), manual, cut-sheet, rear tray;
//                  300 dpi; Japanese names of papers and bins
// Queues that run the real filter chain (cups-filters' pdftopdf, as the
// scheduler's user), so their output is the PDF a printer would receive:
// turned for landscape, copies made, ...; installed when pdftopdf is:
//   "SheetPlus90"  A4, A5; printable area on A4 left 10, bottom 20, right 30,
//                  top 40 pt; landscape turns the page anticlockwise (Plus90)
//   "SheetMinus90" A4, A5; printable area on A4 left 22, bottom 8, right 14,
//                  top 34 pt; landscape turns the page clockwise (Minus90)
// Driverless queues, made by the scheduler from the printer's own attributes
// ("everywhere" model, generated PPD), each in front of an IPP printer
// simulator (ippeveprinter, cups-ipp-utils) on a loopback port; installed by
// StartEverywhere():
//   "EverywhereJP" a Japanese office printer (fixtures/office_jp.conf): A3, A4,
//                  JIS B4/B5, はがき, 往復はがき (148 x 200, DoublePostcardRotated),
//                  Letter; trays auto, tray-1, tray-2, by-pass-tray; both
//                  duplex modes; colour and monochrome; 300 and 600 dpi; PDF
//   "NoMediaCol"   the same without media-size-supported: the printer refuses
//                  every job that names its paper by media-col (the scheduler's
//                  ipp backend does so for some jobs and names the paper by
//                  its media keyword for others, which the printer accepts)
// The simulators keep every document they receive (SimulatorDocument) and run
// a script for each job that replays <SimulatorDir>/scenario when it exists:
// "sleep N", "exit N", other lines reach the simulator as status lines
// ("STATE: +media-empty" makes the printer report media-empty).
// Forms of the printing layer go to <Directory>/forms.json (VZ_FORMS_FILE).
//
// Use in a test:   VZ_REQUIRE_CUPS();   then the library as usual
// (VZ_REQUIRE_FILTERS() for the filtered queues).
// (VZ_REQUIRE_EVERYWHERE() for the driverless queues.)
// Without a scheduler (no cupsd, cannot start) the test is skipped with the
// reason, or fails when VZ_REQUIRE_SERVERS=1 (set by CI).

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

class QTemporaryDir;

namespace vz::test {

class CupsServer {
public:
  static constexpr const char* kDuplexColor = "DuplexColor";
  static constexpr const char* kHidden = "Hidden";
  static constexpr const char* kNoPaper = "NoPaper";
  static constexpr const char* kOffice = "Office";
  static constexpr const char* kOfficeLaser = "Office Laser";
  static constexpr const char* kPdf = "PDF";
  static constexpr const char* kPostcard = "PostcardJP";
  static constexpr const char* kSheetPlus90 = "SheetPlus90";
  static constexpr const char* kSheetMinus90 = "SheetMinus90";
  static constexpr const char* kEverywhere = "EverywhereJP";
  static constexpr const char* kNoMediaCol = "NoMediaCol";

  CupsServer();
  ~CupsServer();  // stops the scheduler
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Starts the scheduler and installs the queues (once; later calls report the
  // first outcome). Sets CUPS_SERVER and VZ_FORMS_FILE for this process.
  bool Start(QString* Error = nullptr);
  void Stop();
  bool Running() const;
  // Whether the filtered queues are installed (pdftopdf found).
  bool Filtered() const { return Running() && FFiltered; }
  QString LastError() const { return FError; }

  QString SocketPath() const;
  QString Directory() const;  // the scheduler's temporary directory
  QString OutputDir() const;  // where the queues write their jobs
  QString ErrorLog() const;   // text of the scheduler's error log

  // Queue administration (IPP requests to the private scheduler). Names are
  // listed names: spaces become '_' in the queue name, and the description
  // (printer-info) defaults to the listed name.
  bool AddQueue(const QString& Name, const QString& PpdPath, const QString& Info = QString());
  bool DeleteQueue(const QString& Name);
  bool SetDefault(const QString& Name);
  // Pause: the queue state becomes "stopped"; Reason is the administrator's
  // printer-state-message.
  bool StopQueue(const QString& Name, const QString& Reason = QString());
  bool StartQueue(const QString& Name);  // resume
  // Every new job of the queue is held until released (job-hold-until-default
  // indefinite), or not (no-hold).
  bool HoldNewJobs(const QString& Name, bool Hold);
  bool CancelJob(int JobId);
  bool RejectJobs(const QString& Name);
  bool AcceptJobs(const QString& Name);

  // The scheduler frozen (SIGSTOP): it accepts connections and answers
  // nothing, as a hung one does; Thaw lets it go on.
  bool Freeze();
  bool Thaw();
  // The scheduler's spool on a tmpfs of KiB kibibytes, filled up, so that it
  // cannot take another job's document; UnfillSpool gives the old spool back.
  bool FillSpool(int KiB = 64);
  bool UnfillSpool();

  // Jobs. WaitJob waits (bounded) until the job has completed, been cancelled or
  // aborted; true when completed.
  bool WaitJob(int JobId, int TimeoutMs = 20000);
  std::vector<int> CompletedJobs(const QString& Queue = QString());
  std::vector<int> AllJobs(const QString& Queue = QString());  // pending, held, ... included
  // Every job attribute as text values (ippAttributeString of each value).
  std::map<QString, QStringList> JobAttributes(int JobId);
  // The file the queue wrote for the job (waits for it); empty when none.
  QString JobOutputPath(int JobId);

  static QString FixtureDir();  // platform/printing/tests/fixtures

  // Starts the simulators and installs the driverless queues (once; later
  // calls report the first outcome). Needs Start().
  bool StartEverywhere(QString* Error = nullptr);
  // The simulator's directory of a driverless queue (its scenario file lives
  // here) and its kept documents.
  QString SimulatorDir(const QString& Queue) const;
  // Writes the scenario the simulator's script plays for every job (empty:
  // none; jobs then complete at once).
  bool SetScenario(const QString& Queue, const QString& Lines);
  // The jobs the simulator has received, oldest first, and the attributes of
  // one of them as the printer holds them (text values as JobAttributes).
  std::vector<int> SimulatorJobs(const QString& Queue);
  std::map<QString, QStringList> SimulatorJob(const QString& Queue, int SimJobId);
  // Cancels the job at the printer, as someone at its panel would.
  bool CancelSimulatorJob(const QString& Queue, int SimJobId);
  // Waits (bounded) for the job that reaches the printer after the Before
  // jobs it had, until the printer has the whole document and prints it, then
  // cancels it there. Wait(Ms) lets time pass the caller's way (with its event
  // loop running, or not). False when no job came or the cancel was refused.
  bool CancelAtPrinterOnceItPrints(const QString& Queue, size_t Before,
                                   const std::function<void(int Ms)>& Wait);
  // Whether the scheduler ended the job as completed although its printer
  // cancelled it. The scheduler's IPP backend watches the printer's job from
  // two threads, and when the one that waits for the job's end sees the
  // cancel first, the backend reports success: the job reads "completed".
  // That race is the print system's; a test of a cancel at the printer tries
  // again when it happens.
  bool PrinterCancelReadAsCompleted(int JobId);
  // The document the simulator kept for its job; empty when none.
  QString SimulatorDocument(const QString& Queue, int SimJobId);
  // Stops the simulator (the printer is switched off) or starts it again.
  bool StopSimulator(const QString& Queue);
  bool StartSimulator(const QString& Queue);

private:
  bool StartLocked(QString* Error);
  bool Ipp(int Op, const QString& Printer, const char* Resource = "/admin/",
           const QString& File = QString(), std::map<QString, QString> Extra = {});
  std::vector<int> Jobs(const QString& Queue, const char* Which);
  struct TSimulator {
    QString Queue, Conf;
    int Port = 0;
    long Pid = 0;
  };
  bool LaunchSimulator(TSimulator& S, QString* Error);
  TSimulator* Simulator(const QString& Queue);
  std::vector<TSimulator> FSimulators;
  bool FEverywhereTried = false;
  bool FEverywhereOk = false;
  QString FEverywhereError;
  std::unique_ptr<QTemporaryDir> FDir;
  long FPid = 0;
  bool FTried = false;
  bool FOk = false;
  bool FFiltered = false;
  QString FError;
};

// One scheduler per test process, started on first use, stopped at exit.
CupsServer& SharedCupsServer();
// VZ_REQUIRE_SERVERS=1: a scheduler that cannot start is a failure.
bool ServersRequired();

}  // namespace vz::test

// Starts the shared scheduler or skips (fails under CI) the current test.
#define VZ_REQUIRE_CUPS()                                                                          \
  do {                                                                                             \
    QString VzCupsError_;                                                                          \
    if (!::vz::test::SharedCupsServer().Start(&VzCupsError_)) {                                    \
      if (::vz::test::ServersRequired())                                                           \
        FAIL() << "private CUPS scheduler required but not available: "                            \
               << VzCupsError_.toStdString();                                                      \
      else GTEST_SKIP() << "private CUPS scheduler not available: " << VzCupsError_.toStdString(); \
    }                                                                                              \
  } while (0)

// Also needs the driverless queues: skips (fails under CI) without the simulator.
#define VZ_REQUIRE_EVERYWHERE()                                                                  \
  do {                                                                                           \
    VZ_REQUIRE_FILTERS();                                                                        \
    QString VzIppError_;                                                                         \
    if (!::vz::test::SharedCupsServer().StartEverywhere(&VzIppError_)) {                         \
      if (::vz::test::ServersRequired())                                                         \
        FAIL() << "the IPP printer simulator is required: " << VzIppError_.toStdString();        \
      else GTEST_SKIP() << "IPP printer simulator not available: " << VzIppError_.toStdString(); \
    }                                                                                            \
  } while (0)

// Also needs the filtered queues: skips (fails under CI) without pdftopdf.
#define VZ_REQUIRE_FILTERS()                                                           \
  do {                                                                                 \
    VZ_REQUIRE_CUPS();                                                                 \
    if (!::vz::test::SharedCupsServer().Filtered()) {                                  \
      if (::vz::test::ServersRequired())                                               \
        FAIL() << "the filter chain (cups-filters' pdftopdf) is required but missing"; \
      else GTEST_SKIP() << "cups-filters' pdftopdf is not installed";                  \
    }                                                                                  \
  } while (0)
