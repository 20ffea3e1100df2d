// The vzreport program: arguments, the data binding, render, info and
// merge, the progress line, the summary and the exit statuses.
#include "batch/Report.h"

#include "batch/CsvData.h"
#include "core/AtomicFile.h"
#include "batch/PdfMerge.h"
#include "batch/StoredForm.h"
#include "core/Exceptions.h"
#include "core/InputFile.h"
#include "data/Tables.h"
#include "labels/vzTackPrev.h"
#include "list_report/vzQueryPrev.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Streaming.h"
#include "text/Fonts.h"
#include "ui/Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <unistd.h>

namespace vz {

namespace {

// ---- Errors -----------------------------------------------------------------------

// A command line that cannot be run as written (exit status 2).
struct TUsageError {
  QString Message;
};
// Ctrl-C or a termination signal (exit status 130).
struct TInterrupted {};

// Set from the signal handler and read by ordinary code at points where it may stop:
// CheckInterrupted throws, while the export and merge callbacks turn it into a cancel flag.
std::atomic<bool> gInterrupted{false};

// The handler just stores a flag. Throwing, allocating or printing is not allowed in a signal
// handler, so the unwinding starts later, from CheckInterrupted on the normal path.
extern "C" void OnStopSignal(int) { gInterrupted.store(true); }

// Call this from code that may throw TInterrupted. Render does so on each cursor move, after the
// layout and after printing, so a long run ends at the next record and not at the next phase.
void CheckInterrupted() {
  if (gInterrupted.load()) throw TInterrupted{};
}

// Flushes after each line, so that messages appear at once and in order with the progress line
// even when the stream is a pipe or a log file.
void PrintLine(FILE* To, const QString& S) {
  std::fputs(S.toLocal8Bit().constData(), To);
  std::fputc('\n', To);
  std::fflush(To);
}

// ---- Arguments --------------------------------------------------------------------

struct TArgs {
  QString Command;
  QStringList Files;  // FORM, or the parts of merge
  // An empty string means that the option was not given. ParseArgs can rely on this because it
  // refuses an empty value for an option.
  QString Component, Data, Sql, Table, CsvEncoding, Output, Printer, Duplex, Paper, Bin;
  QString Pages, Shard, Plan;
  // 0 means not given; the parser accepts nothing below 1 for either.
  int Shards = 0, Copies = 0;
  int Threads = -1;  // the export's worker threads; -1 leaves the component's own setting
  int Follow = 120;  // seconds a print job is followed after it was sent
  bool Progress = false, Json = false, Help = false;
  QString PdfA;  // the archival level of --pdfa: 1b, 2b or 2u
};

const char* kUsage =
    "usage: vzreport render FORM [--component NAME] --data SOURCE [--sql QUERY | --table TABLE]\n"
    "                      (-o OUT.pdf | -p PRINTER [--copies N] [--duplex none|long|short]\n"
    "                       [--paper NAME] [--bin NAME] [--follow SECONDS])\n"
    "                      [--pages A-B | --shard I/N | --shard auto [--shards N]]\n"
    "                      [--csv-encoding utf-8|cp932] [--pdfa 1b|2b|2u] [--threads N]\n"
    "                      [--progress] [--json]\n"
    "       vzreport plan FORM [--component NAME] --data SOURCE [--sql QUERY | --table TABLE]\n"
    "                    -o PLAN.json\n"
    "       vzreport info FORM\n"
    "       vzreport merge PART.pdf... -o OUT.pdf [--progress] [--json]\n"
    "\n"
    "render   draws a report component of a stored form (text or binary) over a data\n"
    "         source instead of the form's own dataset, as PDF or on a printer.\n"
    "  --component NAME  the list report (TvzQueryPrev) or label component (TvzTackPrev);\n"
    "                    may be left out when the form holds only one\n"
    "  --data SOURCE     a SQLite file, postgresql://[user@]host[:port]/database[?options]\n"
    "                    (the password from PGPASSWORD or ~/.pgpass, never on the command\n"
    "                    line), or a CSV file with a header row (UTF-8 with or without a\n"
    "                    byte-order mark, or CP932, decided from the bytes)\n"
    "  --sql QUERY       the query to run on SOURCE; --table TABLE a whole table; without\n"
    "                    either, the form's own query or table runs on SOURCE\n"
    "  --csv-encoding E  read the CSV file as E (utf-8 or cp932) instead of deciding\n"
    "  -o OUT.pdf        the PDF file (written whole or not at all); {shard} in the name\n"
    "                    becomes the shard's number\n"
    "  -p PRINTER        print on PRINTER instead, with --copies, --duplex, --paper, --bin\n"
    "  --follow SECONDS  follow the print job that long (default 120, 0 not at all): a job\n"
    "                    the printer or the print system cancels fails the run, one that\n"
    "                    is held or whose printer stopped ends it with status 3\n"
    "  --pages A-B       only pages A to B of the report (A-, -B and A also work)\n"
    "  --shard I/N       the I-th (0 to N-1) of N contiguous page ranges of the report\n"
    "  --shard auto      I and N from a Slurm job array or a Kubernetes Indexed Job\n"
    "                    (JOB_COMPLETION_INDEX with --shards N)\n"
    "  --pdfa LEVEL      an archival PDF: PDF/A-1b, 2b or 2u; a page that cannot conform\n"
    "                    fails the run, naming the page\n"
    "  --threads N       threads that replay and compress the pages of the PDF (0: every\n"
    "                    core, the default; 1: none besides the main one); the file is the\n"
    "                    same for any N. Shards run side by side on one machine want 1\n"
    "  --progress        the progress line also when standard error is not a terminal\n"
    "  --json            one summary object on standard output\n"
    "  --plan PLAN.json  a list shard takes the page count from the plan instead of laying\n"
    "                    out the whole report once more\n"
    "plan     lays a list report out once and writes its page plan (the pages, each page's\n"
    "         last record and running sums) for the shards to read\n"
    "info     lists the form's report components: columns, fields, paper, needed data\n"
    "merge    joins PDF files (the shards, in the order given) into one\n"
    "\n"
    "Exit status: 0 done, 1 the run failed (nothing written, or the print job was\n"
    "cancelled), 2 bad usage, 3 the print job waits (held, or its printer stopped),\n"
    "130 interrupted.\n";

// Walks the words once with the index I, which the two helper lambdas also advance. It checks each
// option by itself; which options go together is decided later, by RenderRequest for render and
// plan, and by Info and Merge for their files.
TArgs ParseArgs(const QStringList& A) {
  TArgs R;
  // A[0] is the program's own name, so a command needs at least two words.
  if (A.size() < 2) throw TUsageError{QStringLiteral("no command given")};
  int I = 1;
  const QString First = A[1];
  // Help as the first word returns before the rest is looked at. As a later option, --help just
  // sets the flag, and a bad option on the same line is still reported.
  if (First == u"--help" || First == u"-h" || First == u"help") {
    R.Help = true;
    return R;
  }
  if (First != u"render" && First != u"info" && First != u"merge" && First != u"plan")
    throw TUsageError{
        QStringLiteral("unknown command '%1' (render, plan, info or merge)").arg(First)};
  R.Command = First;
  ++I;
  auto Value = [&](const QString& Flag) -> QString {
    if (I + 1 >= A.size() || A[I + 1].isEmpty())
      throw TUsageError{QStringLiteral("%1 needs a value").arg(Flag)};
    return A[++I];
  };
  // A whole number of at least Min. "--copies 0" is refused because Min is 1 there, while
  // "--follow 0" is accepted with a Min of 0.
  auto Number = [&](const QString& Flag, int Min) {
    bool Ok = false;
    const QString V = Value(Flag);
    const int N = V.toInt(&Ok);
    if (!Ok || N < Min)
      throw TUsageError{
          QStringLiteral("%1 takes a number of at least %2, not '%3'").arg(Flag).arg(Min).arg(V)};
    return N;
  };
  bool OnlyFiles = false;
  for (; I < A.size(); ++I) {
    QString Arg = A[I];
    // Cuts the word at its first '=' and parses the whole list again from the start with the two
    // parts as separate words. "--sql=select * from t where a=1" becomes "--sql" and "select *
    // from t where a=1", the second '=' untouched. The fresh call begins with an empty TArgs, so
    // options already read here are not taken twice. "--data=" leaves an empty word, which Value
    // refuses.
    if (!OnlyFiles && Arg.startsWith(QLatin1String("--")) && Arg.contains(u'=')) {
      // --flag=value is the same as --flag value.
      const qsizetype Eq = Arg.indexOf(u'=');
      QStringList Split = A;
      Split[I] = Arg.left(Eq);
      Split.insert(I + 1, Arg.mid(Eq + 1));
      TArgs Again = ParseArgs(Split);
      return Again;
    }
    // After a lone "--" every word is a file, even one that starts with a dash. A single "-"
    // counts as a file name too, not as an option.
    if (OnlyFiles || !Arg.startsWith(u'-') || Arg == u"-") {
      R.Files << Arg;
      continue;
    }
    if (Arg == u"--") OnlyFiles = true;
    else if (Arg == u"--help" || Arg == u"-h") R.Help = true;
    else if (Arg == u"--component") R.Component = Value(Arg);
    else if (Arg == u"--data") R.Data = Value(Arg);
    else if (Arg == u"--sql") R.Sql = Value(Arg);
    else if (Arg == u"--table") R.Table = Value(Arg);
    else if (Arg == u"--csv-encoding") R.CsvEncoding = Value(Arg);
    else if (Arg == u"-o" || Arg == u"--output") R.Output = Value(Arg);
    else if (Arg == u"-p" || Arg == u"--printer") R.Printer = Value(Arg);
    else if (Arg == u"--copies") R.Copies = Number(Arg, 1);
    else if (Arg == u"--duplex") R.Duplex = Value(Arg);
    else if (Arg == u"--paper") R.Paper = Value(Arg);
    else if (Arg == u"--bin") R.Bin = Value(Arg);
    else if (Arg == u"--pages") R.Pages = Value(Arg);
    else if (Arg == u"--shard") R.Shard = Value(Arg);
    else if (Arg == u"--shards") R.Shards = Number(Arg, 1);
    else if (Arg == u"--plan") R.Plan = Value(Arg);
    else if (Arg == u"--threads") R.Threads = Number(Arg, 0);
    else if (Arg == u"--follow") R.Follow = Number(Arg, 0);
    else if (Arg == u"--progress") R.Progress = true;
    else if (Arg == u"--json") R.Json = true;
    else if (Arg == u"--pdfa") R.PdfA = Value(Arg);
    else throw TUsageError{QStringLiteral("unknown option '%1'").arg(Arg)};
  }
  return R;
}

// ---- Progress -----------------------------------------------------------------------

// One line on standard error: redrawn in place on a terminal (at most ten
// times a second), a plain line every few seconds elsewhere with --progress.
class TProgress {
public:
  // A terminal turns the line on by itself; elsewhere it takes --progress. FOn is built from
  // FTerminal, so FTerminal has to stay declared before it.
  TProgress(bool Forced) : FTerminal(isatty(2)), FOn(FTerminal || Forced) { FClock.start(); }
  // Erases a line left on the terminal. When Render or Merge throws, this runs during unwinding,
  // before ReportMain prints the error, so the message starts on an empty line.
  ~TProgress() { Finish(); }
  // Starts a new count with its own rate. Total may be 0 or negative when the size is not known;
  // Update then shows the plain count without bar or time left.
  void Phase(const QString& Name, qint64 Total) {
    FPhase = Name;
    FTotal = Total;
    FPhaseClock.start();
    // Far enough in the past that the first Update of the phase is drawn at once, whatever the
    // interval.
    FLastDraw = -1000000;
  }
  // Cheap to call for every record: until the interval has passed it returns after one clock
  // reading. Done is the count within the current phase, and Pages is shown when it is 0 or more.
  void Update(qint64 Done, qint64 Pages = -1) {
    if (!FOn) return;
    const qint64 Now = FClock.elapsed();
    if (Now - FLastDraw < (FTerminal ? 100 : 5000)) return;
    FLastDraw = Now;
    // FClock paces the drawing over the whole run, FPhaseClock measures the rate of this phase.
    // The floor of a millisecond keeps the first call of a phase from dividing by zero.
    const double Secs = std::max(0.001, FPhaseClock.elapsed() / 1000.0);
    const double Rate = Done / Secs;
    QString Text = QStringLiteral("%1 %2").arg(FPhase).arg(Done);
    if (FTotal > 0) {
      const int Width = 24;
      // Done 30 of 120 fills 30 * 24 / 120 = 6 of the 24 places. The minimum holds the bar at full
      // width when Done passes the total; without it the count of dots would become negative.
      const int Filled = int(std::min<qint64>(Width, Done * Width / FTotal));
      Text = QStringLiteral("%1 [%2%3] %4/%5")
                 .arg(FPhase, QString(Filled, u'#'), QString(Width - Filled, u'.'))
                 .arg(Done)
                 .arg(FTotal);
    }
    if (Pages >= 0) Text += QStringLiteral(", %1 pages").arg(Pages);
    Text += QStringLiteral(", %1/s").arg(Rate, 0, 'f', Rate < 10 ? 1 : 0);
    // The time left assumes the average rate so far: 50 of 120 after 20 s is 2.5/s, so 70 / 2.5 =
    // 28 s are left.
    if (FTotal > 0 && Rate > 0 && Done < FTotal)
      Text += QStringLiteral(", %1 s left").arg(qint64((FTotal - Done) / Rate));
    if (FTerminal) {
      // The carriage return goes back to the start of the line, and the escape sequence clears
      // from the end of the text onwards, so a shorter text leaves no tail of the one before.
      std::fputs(("\r" + Text + "\x1b[K").toLocal8Bit().constData(), stderr);
      FDrawn = true;
    } else {
      PrintLine(stderr, QStringLiteral("vzreport: ") + Text);
    }
    std::fflush(stderr);
  }
  bool On() const { return FOn; }
  // Call this before printing other lines to standard error. It may be called more than once,
  // since it clears FDrawn.
  void Finish() {
    if (FDrawn) std::fputs("\r\x1b[K", stderr);
    FDrawn = false;
  }

private:
  bool FTerminal, FOn;
  bool FDrawn = false;
  QElapsedTimer FClock, FPhaseClock;
  qint64 FLastDraw = -1000000;
  QString FPhase;
  qint64 FTotal = 0;
};

// ---- Report components of a batch run -----------------------------------------

// Pages are made once per run: the export and the printing ask for them again.
class TBatchQueryPrev : public TvzQueryPrev {
public:
  explicit TBatchQueryPrev(TComponent* AOwner) : TvzQueryPrev(AOwner) {}
  bool MakePages() override {
    if (FMade) return true;
    // A failed layout leaves FMade false, so a later call tries again.
    FMade = TvzQueryPrev::MakePages();
    return FMade;
  }
  // Reports the end of the current page before the base class begins the next one; afterwards the
  // cursor's record could no longer be tied to the page just finished. Without a dataset the page
  // ends at record 0.
  void NewPage() override {
    // The cursor is on the last record drawn so far.
    if (OnPageEnd) OnPageEnd(DataSet() ? DataSet()->RecNo() : 0);
    TvzQueryPrev::NewPage();
  }
  // At the end of every page but the last, with the page's last record (1-based).
  std::function<void(int LastRecord)> OnPageEnd;
  bool FMade = false;
};

// The label counterpart of TBatchQueryPrev: one layout per run. It needs no page hook, because the
// records on a sheet follow from the sheet's rows and columns.
class TBatchTackPrev : public TvzTackPrev {
public:
  explicit TBatchTackPrev(TComponent* AOwner) : TvzTackPrev(AOwner) {}
  bool MakePages() override {
    if (FMade) return true;
    FMade = TvzTackPrev::MakePages();
    return FMade;
  }
  bool FMade = false;
};

// Registers the batch classes under the names that stored forms use, so that reading a form
// creates these in place of the plain components. It has to run before ReadStoredForm; Render's
// casts to the batch types depend on it.
void RegisterBatchClasses() {
  RegisterClass<TBatchQueryPrev>(QStringLiteral("TvzQueryPrev"));
  RegisterClass<TBatchTackPrev>(QStringLiteral("TvzTackPrev"));
}

// ---- Data ---------------------------------------------------------------------------

const QString kAlias = QStringLiteral("VZREPORT_DATA");

// The fields that the component reads from its dataset.
QStringList NeededFields(TCustomvzPrev* Report) {
  QStringList Names;
  if (auto* Q = dynamic_cast<TvzQueryPrev*>(Report)) {
    for (int I = 0; I < Q->Columns()->Count(); ++I)
      if (!Q->Columns()->Items(I)->FieldName().isEmpty())
        Names << Q->Columns()->Items(I)->FieldName();
  } else if (auto* T = dynamic_cast<TvzTackPrev*>(Report)) {
    for (int I = 0; I < T->Columns()->Count(); ++I) {
      const TvzTackColumn* C = T->Columns()->Items(I);
      // A field's text goes where its Text has '%'; image methods draw the
      // stored picture, and a Text without '%' is a fixed text.
      const bool Image = C->DrawMethod().contains(QLatin1String("Image"), Qt::CaseInsensitive);
      if (!C->FieldName().isEmpty() && !Image && C->Text().contains(u'%') && C->PrintOut())
        Names << C->FieldName();
      // The postal code field is needed even when the column itself is not printed or draws an
      // image, so it is outside the test above.
      if (!C->ZipFieldName().isEmpty()) Names << C->ZipFieldName();
    }
  }
  Names.removeDuplicates();
  return Names;
}

// The fields of list columns with a printed sum; labels have none. The order matters: TSumTracker
// keeps its totals by position in this list, and a page plan has to have been made with the same
// list.
QStringList SummedFields(TCustomvzPrev* Report) {
  QStringList Names;
  if (auto* Q = dynamic_cast<TvzQueryPrev*>(Report))
    for (int I = 0; I < Q->Columns()->Count(); ++I)
      if (Q->Columns()->Items(I)->SumPrint()) Names << Q->Columns()->Items(I)->FieldName();
  return Names;
}

TDataSet* ReportDataSet(TCustomvzPrev* Report) {
  if (auto* Q = dynamic_cast<TvzQueryPrev*>(Report)) return Q->DataSet();
  if (auto* T = dynamic_cast<TvzTackPrev*>(Report)) return T->DataSet();
  return nullptr;
}

// Accepts the same two component kinds as ReportDataSet; for another kind it does nothing.
void SetReportDataSet(TCustomvzPrev* Report, TDataSet* D) {
  if (auto* Q = dynamic_cast<TvzQueryPrev*>(Report)) Q->SetDataSet(D);
  if (auto* T = dynamic_cast<TvzTackPrev*>(Report)) T->SetDataSet(D);
}

// Hands the persistent fields, those defined in the form, over to the dataset that replaces the
// stored one, so that their settings go on applying. Null or the same dataset on both sides
// changes nothing.
void MoveFields(TDataSet* From, TDataSet* To) {
  if (!From || From == To) return;
  // Gathered before the first one is moved, so that the walk by index does not depend on what
  // SetDataSet does to From's own list.
  std::vector<TField*> Fields;
  for (int I = 0; I < From->FieldCount(); ++I)
    if (From->Fields(I)->IsPersistent()) Fields.push_back(From->Fields(I));
  for (TField* F : Fields) F->SetDataSet(To);
}

// The stored dataset when it is of the kind the command line asks for (a
// query for --sql, a table for --table), else a new one of that kind, named
// Name in the form, that takes over the stored dataset's fields.
template <class TKind>
TKind* DataSetOfKind(TvzReportForm& Form, TDataSet* Stored, const QString& Name) {
  // Null when nothing is stored or when it is of the other kind. A form with a table that is run
  // with --sql thus gets a new query, and the table's persistent fields move to it.
  auto* D = dynamic_cast<TKind*>(Stored);
  if (!D) {
    D = new TKind(&Form);
    D->SetName(Name);
    MoveFields(Stored, D);
  }
  return D;
}

// postgresql://user@host:port/database?key=value: alias parameters for Qt's
// PostgreSQL driver. libpq finds the password itself (PGPASSWORD, ~/.pgpass).
TAliasParams PostgresParams(const QString& Source) {
  // Strict mode reports a malformed address as invalid, where Qt's tolerant mode would try to
  // repair it.
  const QUrl Url(Source, QUrl::StrictMode);
  if (!Url.isValid())
    throw TUsageError{QStringLiteral("--data: not a valid postgresql:// address")};
  // The message leaves out the address, since repeating it would print the password. The same is
  // refused below when it comes as a query option.
  if (!Url.password().isEmpty())
    throw TUsageError{QStringLiteral(
        "--data: the address holds a password; put it in PGPASSWORD or ~/.pgpass instead, "
        "so that it never shows in process lists or logs")};
  TAliasParams P;
  QString Database = Url.path();
  if (Database.startsWith(u'/')) Database.remove(0, 1);
  if (!Database.isEmpty()) P[QStringLiteral("DatabaseName")] = Database;
  if (!Url.host().isEmpty()) P[QStringLiteral("HostName")] = Url.host();
  if (Url.port() > 0) P[QStringLiteral("Port")] = QString::number(Url.port());
  if (!Url.userName().isEmpty()) P[QStringLiteral("UserName")] = Url.userName();
  QStringList Options;
  for (const auto& [Key, Val] : QUrlQuery(Url).queryItems(QUrl::FullyDecoded)) {
    const QString K = Key.toLower();
    if (K == u"password")
      throw TUsageError{QStringLiteral(
          "--data: the address holds a password; put it in PGPASSWORD or ~/.pgpass instead")};
    if (K == u"host") P[QStringLiteral("HostName")] = Val;
    else if (K == u"port") P[QStringLiteral("Port")] = Val;
    else if (K == u"user") P[QStringLiteral("UserName")] = Val;
    else if (K == u"dbname") P[QStringLiteral("DatabaseName")] = Val;
    else Options << QStringLiteral("%1=%2").arg(Key, Val);
  }
  if (!Options.isEmpty()) P[QStringLiteral("ConnectOptions")] = Options.join(u';');
  return P;
}

// Decides by content, not by file extension: a SQLite database starts with these 16 bytes. The
// length is given because the last of them is a zero byte, which would otherwise end the string
// early. A file shorter than that compares unequal and is taken as CSV.
bool IsSqliteFile(const QString& Path) {
  TInputFile F(Path);
  return F.Read(16) == QByteArray("SQLite format 3\0", 16);
}

// What BindData attached to the report. For a CSV source, Csv and DataSet point to the same
// object; for a database, Csv is null.
struct TBinding {
  TDataSet* DataSet = nullptr;
  TCsvDataSet* Csv = nullptr;
  QString Describe;  // for messages: "data.csv", "table customer of shop.sqlite"
};

// Replaces the form's data source with --data and gives the report its dataset. Nothing is opened
// here; CheckFields does that, after Render has hooked up the scroll event. The kind of source
// decides which options are allowed: --csv-encoding for CSV, --sql and --table for databases.
TBinding BindData(TvzReportForm& Form, TCustomvzPrev* Report, const TArgs& A) {
  TBinding B;
  TDataSet* Stored = ReportDataSet(Report);
  const bool Postgres = A.Data.startsWith(QLatin1String("postgresql://")) ||
                        A.Data.startsWith(QLatin1String("postgres://"));
  // Checked here so that a wrong path gives a plain message naming the file. A PostgreSQL address
  // is no path and skips the check.
  if (!Postgres) {
    const QFileInfo Info(A.Data);
    if (!Info.exists()) throw Exception(QStringLiteral("%1: no such file").arg(A.Data));
    if (!Info.isFile() || !Info.isReadable())
      throw Exception(QStringLiteral("%1: not a readable file").arg(A.Data));
  }
  if (!Postgres && !IsSqliteFile(A.Data)) {
    if (!A.Sql.isEmpty() || !A.Table.isEmpty())
      throw TUsageError{
          QStringLiteral("--sql and --table are for databases; %1 is read as CSV").arg(A.Data)};
    // Stays empty without --csv-encoding, which leaves the decision to the CSV reader. A name that
    // is not recognised is a usage error and does not fall back to that decision.
    std::optional<TTextEncoding> Enc;
    if (!A.CsvEncoding.isEmpty()) {
      Enc = ParseCsvEncoding(A.CsvEncoding);
      if (!Enc)
        throw TUsageError{
            QStringLiteral("--csv-encoding takes utf-8 or cp932, not '%1'").arg(A.CsvEncoding)};
    }
    auto* Csv = new TCsvDataSet(&Form);
    Csv->SetName(QStringLiteral("CsvData"));
    Csv->SetFileName(A.Data);
    Csv->SetForcedEncoding(Enc);
    // A CSV file carries no column types, so the columns that the report sums are named as
    // numeric.
    Csv->SetNumericColumns(SummedFields(Report));
    B.DataSet = B.Csv = Csv;
    B.Describe = A.Data;
  } else {
    if (!A.CsvEncoding.isEmpty())
      throw TUsageError{QStringLiteral("--csv-encoding is for CSV files")};
    if (Postgres) {
      Session()->AddAlias(kAlias, QStringLiteral("QPSQL"), PostgresParams(A.Data));
      // Parsed again for the description alone, which takes just the path and the host, so that
      // user name and options stay out of the messages.
      QUrl U(A.Data);
      B.Describe = QStringLiteral("database %1 on %2")
                       .arg(U.path().mid(1),
                            U.host().isEmpty() ? QStringLiteral("the local server") : U.host());
    } else {
      // The path is made absolute, so the alias does not depend on the working directory, and the
      // database is asked for as read-only, since a report only reads it.
      Session()->AddAlias(kAlias, QStringLiteral("QSQLITE"),
                          {{QStringLiteral("DatabaseName"), QFileInfo(A.Data).absoluteFilePath()},
                           {QStringLiteral("ReadOnly"), QStringLiteral("1")}});
      B.Describe = A.Data;
    }
    // Three cases: --sql needs a query, --table needs a table, and with neither the form's own
    // dataset runs, provided that it is a database dataset.
    TDBDataSet* D = nullptr;
    if (!A.Sql.isEmpty()) {
      auto* Q = DataSetOfKind<TQuery>(Form, Stored, QStringLiteral("BatchQuery"));
      Q->SetSQL(A.Sql);
      D = Q;
    } else if (!A.Table.isEmpty()) {
      auto* T = DataSetOfKind<TTable>(Form, Stored, QStringLiteral("BatchTable"));
      T->SetTableName(A.Table);
      D = T;
    } else {
      D = dynamic_cast<TDBDataSet*>(Stored);
      if (!D)
        throw TUsageError{
            QStringLiteral("%1 has no table or query in the form; give --sql or --table")
                .arg(Report->Name())};
    }
    // Closed first, because the session and the database of a dataset are changed while it is
    // closed.
    if (D->Active()) D->Close();
    D->SetSessionName(QString());
    D->SetDatabaseName(kAlias);
    // Also covers the form's own table when --table was not given; a query keeps the description
    // of the database alone.
    if (auto* T = dynamic_cast<TTable*>(D))
      B.Describe = QStringLiteral("table %1 of %2").arg(T->BaseTableName(), B.Describe);
    B.DataSet = D;
  }
  // For databases DataSetOfKind has already moved the fields, or the stored dataset itself is in
  // use.
  if (B.Csv) MoveFields(Stored, B.Csv);
  SetReportDataSet(Report, B.DataSet);
  return B;
}

// Opens the data and checks that every field the component reads is there.
void CheckFields(TCustomvzPrev* Report, const TBinding& B) {
  B.DataSet->Open();
  const QStringList Have = B.DataSet->GetFieldNames();
  // With labels, a column "Name" in the data does not satisfy a field "NAME"; for lists the
  // dataset's own FindField decides.
  const bool Exact =
      dynamic_cast<TvzTackPrev*>(Report) != nullptr;  // labels look fields up exactly
  for (const QString& Name : NeededFields(Report)) {
    const bool Found =
        Exact ? Have.contains(Name, Qt::CaseSensitive) : B.DataSet->FindField(Name) != nullptr;
    if (!Found)
      throw Exception(QStringLiteral("%1: field '%2' that %3 needs is not in the data (it has: %4)")
                          .arg(B.Describe, Name, Report->Name(), Have.join(QStringLiteral(", "))));
  }
}

// ---- Summary --------------------------------------------------------------------

// Sums of the summed fields over the records as they are first reached, kept
// per record for the last few records (the report looks one record ahead).
class TSumTracker {
public:
  // Starts the history with an entry for record 0 and zero sums, so that asking for the sums
  // before the first record finds something.
  void Attach(TDataSet* D, const QStringList& Fields) {
    FDataSet = D;
    FFields = Fields;
    FTotal.assign(size_t(Fields.size()), 0.0);
    FHistory.clear();
    FHistory.push_back({0, FTotal});
  }
  // After each move of the cursor.
  void Scrolled() {
    const int R = FDataSet->RecNo();
    if (R <= FMax) return;
    FMax = R;
    for (int I = 0; I < FFields.size(); ++I) {
      TField* F = FDataSet->FindField(FFields[I]);
      if (!F) continue;
      // A value that cannot be read as a number stops the run, naming the record and the field,
      // because a sum without it would be wrong. At most 40 characters of the value are shown.
      try {
        FTotal[size_t(I)] += F->ValueAsDouble();
      } catch (const Exception& E) {
        throw Exception(
            QStringLiteral("record %1, field '%2': %3 (the column is summed)")
                .arg(R)
                .arg(FFields[I],
                     F->IsNull()
                         ? QStringLiteral("no value")
                         : QStringLiteral("'%1' is not a number").arg(F->AsString().left(40))));
      }
    }
    FHistory.push_back({R, FTotal});
    // Eight records are enough for a report that looks one record ahead, and they keep the memory
    // constant however long the data is.
    if (FHistory.size() > 8) FHistory.pop_front();
  }
  int MaxRecord() const { return FMax; }
  // Sums over records 1..R (R among the last few records reached).
  std::vector<double> Upto(int R) const {
    // Searches from the newest entry back. With the values 10, 20 and 30 reached, the entries hold
    // 0, 10, 30 and 60; Upto(2) gives 30 although the total is already 60. A record older than the
    // history gives zeros, so ask as soon as a page ends.
    for (auto It = FHistory.rbegin(); It != FHistory.rend(); ++It)
      if (It->first <= R) return It->second;
    return std::vector<double>(FTotal.size(), 0.0);
  }
  const QStringList& Fields() const { return FFields; }

private:
  TDataSet* FDataSet = nullptr;
  QStringList FFields;
  std::vector<double> FTotal;
  std::deque<std::pair<int, std::vector<double>>> FHistory;
  int FMax = 0;
};

// ---- render -------------------------------------------------------------------------

struct TRunResult {
  int Pages = 0, First = 0, Last = 0, DocumentPages = 0;
  int JobId = 0;     // the print job sent, if any
  QString JobState;  // its last state in words
  qint64 Records = 0;
  QJsonObject Sums;
  QJsonObject Timings;  // seconds of each phase
  QString Output;
  qint64 Bytes = 0;
};

// The paper or bin names of a printer's driver (DC_PAPERNAMES, DC_BINNAMES).
QString DriverNames(const QString& Printer, uint16_t Capability, int Width) {
  // The first call has no buffer and just asks for the number of names; the second fills a buffer
  // of that many entries of Width characters each.
  const int N = DeviceCapabilities(Printer, QString(), Capability, nullptr);
  if (N <= 0) return QString();
  std::vector<char16_t> Buffer(size_t(N) * size_t(Width) + 1, u'\0');
  DeviceCapabilities(Printer, QString(), Capability, Buffer.data());
  QStringList Names;
  for (int I = 0; I < N; ++I) {
    const char16_t* Entry = Buffer.data() + size_t(I) * size_t(Width);
    // An entry that fills its whole width has no closing zero, so the length is bounded by Width
    // as well as by the first zero.
    int Length = 0;
    while (Length < Width && Entry[Length]) ++Length;
    Names << QString::fromUtf16(Entry, Length);
  }
  return QStringLiteral(" (it has: %1)").arg(Names.join(QStringLiteral(", ")));
}

// Applies the options to the report's printer settings and reads back what can be checked, so that
// an option the printer does not take fails the run before anything is sent. The printer comes
// first, because paper, bin and duplex are checked against it.
void ApplyPrinterOptions(TCustomvzPrev* Report, const TArgs& A) {
  TvzSetPrinter* S = Report->vzSetPrinter();
  if (!S) throw Exception(QStringLiteral("%1 has no printer settings").arg(Report->Name()));
  if (S->PrintersCount() == 0)
    throw Exception(QStringLiteral("-p %1: no printer is installed").arg(A.Printer));
  S->SetPrinterName(A.Printer);
  // The name is read back: if the settings do not now hold the requested printer, apart from upper
  // and lower case, there is no such printer.
  if (S->PrinterName().compare(A.Printer, Qt::CaseInsensitive) != 0)
    throw Exception(QStringLiteral("-p %1: there is no such printer").arg(A.Printer));
  if (A.Copies > 0) S->SetCopies(A.Copies);
  if (!A.Duplex.isEmpty()) {
    const QString D = A.Duplex.toLower();
    const int V = D == u"none" ? 1 : D == u"long" ? 2 : D == u"short" ? 3 : 0;
    if (V == 0)
      throw TUsageError{
          QStringLiteral("--duplex takes none, long or short, not '%1'").arg(A.Duplex)};
    S->SetDuplex(V);
    // Read back for the same reason: a printer that cannot print on both sides does not keep the
    // value.
    if (S->Duplex() != V)
      throw Exception(
          QStringLiteral("-p %1: the printer does not print on both sides").arg(A.Printer));
  }
  if (!A.Paper.isEmpty() && !S->SetPaperName(A.Paper))
    throw Exception(
        QStringLiteral("-p %1: the printer has no paper '%2'%3")
            .arg(A.Printer, A.Paper, DriverNames(S->PrinterName(), DC_PAPERNAMES, CCHPAPERNAME)));
  if (!A.Bin.isEmpty() && !S->SetBinName(A.Bin))
    throw Exception(
        QStringLiteral("-p %1: the printer has no bin '%2'%3")
            .arg(A.Printer, A.Bin, DriverNames(S->PrinterName(), DC_BINNAMES, CCHBINNAME)));
  // Last, once all the options are in the settings, so that the report takes them over together.
  // Render calls this before the layout, since the paper decides how many rows and pages there
  // are.
  Report->AdoptPrinterSettings();
}

// A label run over a query that writes only some sheets reads only their
// records: the database counts the records, and the query is narrowed to the
// sheets' records (LIMIT and OFFSET over the form's ordered query). Sheets
// after the first are full, so a window that starts after the first sheet
// starts on a full sheet.
struct TLabelWindow {
  int Total = 0;  // sheets of the whole run
  TPageSpan Span;
  qint64 Records = 0;
};

// Returns no value when the run cannot be narrowed; the caller then lays out all the labels and
// picks the pages afterwards. With a value, the query has been rewritten, unless the span is
// empty, and the component's own page 1 is then sheet Span.First of the whole run.
std::optional<TLabelWindow> NarrowLabelQuery(TvzReportForm& Form, TvzTackPrev* L, TDataSet* D,
                                             const std::optional<TShard>& Shard,
                                             const std::optional<TPageSpan>& Wanted) {
  auto* Q = dynamic_cast<TQuery*>(D);
  // The arithmetic below takes one label per record and no added pages; with another seal type or
  // with added pages the records cannot be assigned to sheets by counting.
  if (!Q || L->SealType() != stSeal || L->AddPageCount() != 0) return std::nullopt;
  // Closing semicolons are removed because the query is put in parentheses as a subquery. A colon
  // anywhere in it, even within a cast or a text literal, counts as a parameter and leaves the
  // query alone.
  QString Sql = Q->SQL().trimmed();
  while (Sql.endsWith(u';')) Sql = Sql.chopped(1).trimmed();
  if (Sql.isEmpty() || Sql.contains(u':')) return std::nullopt;  // parameters stay as they are
  qint64 N = 0;
  try {
    // Counted by a query of its own, so the report's dataset keeps its state. If the database
    // rejects the wrapped form, the run goes on without narrowing.
    TQuery Count(&Form);
    Count.SetDatabaseName(Q->DatabaseName());
    Count.SetSQL(QStringLiteral("select count(*) from (%1) vz_all").arg(Sql));
    Count.Open();
    N = Count.Fields(0)->AsLargeInt();
    Count.Close();
  } catch (const Exception&) {
    return std::nullopt;  // the records are reached by moving on
  }
  const int Rows = std::max(1, L->LabelRowCnt()), Cols = std::max(1, L->LabelColCnt());
  const int Row = std::clamp(L->StartRow(), 1, Rows), Col = std::clamp(L->StartCol(), 1, Cols);
  // First is the number of labels on the first sheet, which may start in the middle; Per is that
  // of a full sheet. With 5 rows, 2 columns and a start at row 2, column 2, First is (5 - 2 + 1) *
  // 2 - 1 = 7 and Per is 10.
  const qint64 First = (Rows - Row + 1) * Cols - (Col - 1), Per = qint64(Rows) * Cols;
  // Records on sheets 1 to Page. With First 7, Per 10 and 25 records: 7, 17 and 25 for sheets 1, 2
  // and 3; the minimum cuts the last, partly filled sheet.
  auto Upto = [&](int Page) -> qint64 {
    return Page <= 0 ? 0 : std::min(N, First + (Page - 1) * Per);
  };
  TLabelWindow W;
  // Rounds the rest after the first sheet up to full sheets: 25 records give 1 + (18 + 9) / 10 =
  // 3. Without records the count is still one sheet.
  W.Total = N <= First ? 1 : int(1 + (N - First + Per - 1) / Per);
  W.Span = Wanted ? TPageSpan{Wanted->First, std::min(Wanted->Last, W.Total)}
                  : ShardPages(Shard->Index, Shard->Count, W.Total);
  if (W.Span.Empty()) return W;
  // For sheet 2 of the example Skip is 7 and Records is 17 - 7 = 10, so the query becomes "limit
  // 10 offset 7".
  const qint64 Skip = Upto(W.Span.First - 1);
  W.Records = Upto(W.Span.Last) - Skip;
  // The free places of a partly used first sheet belong to sheet 1 alone. A window that starts
  // later must begin at the top left, or its labels would be shifted against the whole run.
  if (W.Span.First > 1) {
    L->SetStartRow(1);
    L->SetStartCol(1);
  }
  Q->Close();
  Q->SetSQL(QStringLiteral("select * from (%1) vz_shard limit %2 offset %3")
                .arg(Sql)
                .arg(W.Records)
                .arg(Skip));
  return W;
}

// "3-7", "3-", "-7", "3".
TPageSpan ParsePages(const QString& Text) {
  const QString T = Text.trimmed();
  const qsizetype Dash = T.indexOf(u'-');
  bool OkA = true, OkB = true;
  TPageSpan S;
  if (Dash < 0) {
    S.First = S.Last = T.toInt(&OkA);
  } else {
    const QString A = T.left(Dash).trimmed(), B = T.mid(Dash + 1).trimmed();
    S.First = A.isEmpty() ? 1 : A.toInt(&OkA);
    S.Last = B.isEmpty() ? INT32_MAX : B.toInt(&OkB);
  }
  if (!OkA || !OkB || S.First < 1 || S.Last < S.First)
    throw TUsageError{QStringLiteral("--pages takes A-B with 1 <= A <= B, not '%1'").arg(Text)};
  return S;
}

// Pads the number to the width of the highest index, so that the files sort by name in shard
// order: of 12 shards the highest is 11, so index 3 gives "03". With 10 shards one digit is
// enough. A name without {shard} is used as it is.
QString ShardFileName(const QString& Pattern, int Index, int Count) {
  if (!Pattern.contains(QLatin1String("{shard}"))) return Pattern;
  const int Width = std::max(1, int(QString::number(std::max(0, Count - 1)).size()));
  QString P = Pattern;
  return P.replace(QLatin1String("{shard}"),
                   QStringLiteral("%1").arg(Index, Width, 10, QChar(u'0')));
}

// A list report's page plan: made once by `vzreport plan`, read by shards.
struct TPlan {
  int Pages = 0;
  std::vector<std::pair<int, std::vector<double>>> PageEnds;  // last record, sums up to it
};

// Identifies what a plan was made for. Written by WritePlan and compared by ReadPlan, so a new
// option that changes the layout belongs here as well. The data source is compared as typed: a
// plan made with "./shop.db" does not fit a shard run with "shop.db".
QJsonObject PlanSource(const TArgs& A, const QString& Component) {
  QJsonObject S;
  S[QStringLiteral("form")] = QFileInfo(A.Files.value(0)).fileName();
  S[QStringLiteral("component")] = Component;
  S[QStringLiteral("data")] = A.Data;
  S[QStringLiteral("sql")] = A.Sql;
  S[QStringLiteral("table")] = A.Table;
  return S;
}

// Accepts a plan only if its source and summed fields match this run and its pages are consistent.
// The contents of the data are not compared here; Render notices a difference when the layout does
// not reach the expected page.
TPlan ReadPlan(const TArgs& A, const QString& Component, const QStringList& Fields) {
  const TFileContent Plan = ReadFileContent(A.Plan, 512 * 1024 * 1024);
  if (Plan.Outcome == TFileContent::Failed)
    throw Exception(QStringLiteral("%1: cannot read the plan: %2").arg(A.Plan, Plan.Error));
  if (Plan.Outcome == TFileContent::TooLarge)
    throw Exception(QStringLiteral("%1: not a page plan").arg(A.Plan));
  QJsonParseError Error;
  const QJsonObject J = QJsonDocument::fromJson(Plan.Bytes, &Error).object();
  // Builds the exception without throwing it, so that each check below reads as a throw.
  auto Bad = [&](const QString& Why) {
    return Exception(QStringLiteral("%1: not a page plan of this run: %2").arg(A.Plan, Why));
  };
  if (Error.error != QJsonParseError::NoError) throw Bad(Error.errorString());
  if (J.value(QStringLiteral("source")).toObject() != PlanSource(A, Component))
    throw Bad(QStringLiteral("it was made for another form, component, data or query"));
  QStringList PlanFields;
  for (const QJsonValue& V : J.value(QStringLiteral("fields")).toArray())
    PlanFields << V.toString();
  // The order counts too, because the sums of a page are stored by position and without names.
  if (PlanFields != Fields) throw Bad(QStringLiteral("other summed fields"));
  TPlan P;
  P.Pages = J.value(QStringLiteral("document_pages")).toInt();
  const QJsonArray Ends = J.value(QStringLiteral("page_ends")).toArray();
  const QJsonArray Sums = J.value(QStringLiteral("page_sums")).toArray();
  if (P.Pages < 1 || Ends.size() != P.Pages || Sums.size() != P.Pages)
    throw Bad(QStringLiteral("the pages do not add up"));
  // Page ends may repeat but not go back, as a page's records are the difference of two ends. A
  // missing or non-numeric end reads as -1 and is refused by the same test.
  int Prev = 0;
  for (int I = 0; I < P.Pages; ++I) {
    const int End = Ends[I].toInt(-1);
    const QJsonArray S = Sums[I].toArray();
    if (End < Prev || S.size() != Fields.size()) throw Bad(QStringLiteral("page %1").arg(I + 1));
    std::vector<double> V;
    for (const QJsonValue& X : S) V.push_back(X.toDouble());
    P.PageEnds.push_back({End, V});
    Prev = End;
  }
  return P;
}

// Follows the print job Job for A.Follow seconds, in steps short enough for
// Ctrl-C to stop the following (the job itself stays with the print system).
// Each state goes to standard error when progress is shown; a job that failed
// fails the run, one that waits on someone ends it with kExitJobWaits.
int FollowPrintJob(int Job, const TArgs& A, bool Tell, TRunResult& Out) {
  // Set before the early return, so that the summary names the job even with --follow 0.
  Out.JobId = Job;
  if (A.Follow == 0) return kExitOk;
  QElapsedTimer Clock;
  Clock.start();
  JOB_INFO Last;
  bool Known = true;
  QString Told;
  // Called with each state that FollowJob reports. The text is compared with the last one, so a
  // job that stays in one state gives one line and not one per step.
  auto Tellable = [&](const JOB_INFO& J) {
    const QString Text = JobStateText(J, A.Printer);
    if (Tell && Text != Told) PrintLine(stderr, QStringLiteral("vzreport: ") + Text);
    Told = Text;
  };
  do {
    // A second at most, and for the last step what is left of the time. Between the steps a stop
    // signal is looked at.
    const int Step = int(std::min<qint64>(1000, qint64(A.Follow) * 1000 - Clock.elapsed()));
    Known = FollowJob(Job, std::max(Step, 0), Tellable, Last);
    CheckInterrupted();
  } while (Known && !JobEnded(Last) && !JobWaitsOnSomeone(Last) &&
           Clock.elapsed() < qint64(A.Follow) * 1000);
  if (!Known) {
    Out.JobState = QStringLiteral("unknown");
    return kExitOk;  // sent; the print system no longer tells (a finished job it forgot)
  }
  Out.JobState = JobStateText(Last, A.Printer);
  // A failed job is thrown as an error and a waiting one returned as a status, so the JSON summary
  // is still printed for the waiting job but not for the failed one.
  if (JobFailed(Last))
    throw Exception(QStringLiteral("print job %1: %2").arg(Job).arg(Out.JobState));
  if (JobWaitsOnSomeone(Last)) {
    PrintLine(stderr,
              QStringLiteral("vzreport: print job %1 waits: %2").arg(Job).arg(Out.JobState));
    return kExitJobWaits;
  }
  if (!JobEnded(Last) && Tell)
    PrintLine(stderr, QStringLiteral("vzreport: print job %1 is still printing after %2 s")
                          .arg(Job)
                          .arg(A.Follow));
  return kExitOk;
}

// What a render (or plan) run asks for, from its command line: the checks of
// the options that go together, the archival level, the pages or the shard.
struct TRenderRequest {
  bool Planning = false;  // the plan command: the page plan, no pages
  TPdfConformance Conformance = pcNone;
  std::optional<TPageSpan> Wanted;  // --pages
  std::optional<TShard> Shard;      // --shard
};

// All checks that need just the command line, made before the form or the data is touched. They
// throw TUsageError, which becomes exit status 2.
TRenderRequest RenderRequest(const TArgs& A) {
  if (A.Files.size() != 1)
    throw TUsageError{
        A.Files.isEmpty()
            ? QStringLiteral("render needs the FORM file")
            : QStringLiteral("render takes one FORM file, not %1").arg(A.Files.size())};
  if (A.Data.isEmpty()) throw TUsageError{QStringLiteral("render needs --data SOURCE")};
  TRenderRequest R;
  R.Planning = A.Command == u"plan";
  // Plan shares the checks of render but writes a JSON file, so options that choose pages or a
  // printer make no sense with it.
  if (R.Planning && (A.Output.isEmpty() || !A.Printer.isEmpty() || !A.Pages.isEmpty() ||
                     !A.Shard.isEmpty() || !A.Plan.isEmpty()))
    throw TUsageError{QStringLiteral("plan takes -o PLAN.json, and no pages, shard or printer")};
  // The two are equal when both are missing or both are given; exactly one target is allowed.
  if (A.Output.isEmpty() == A.Printer.isEmpty())
    throw TUsageError{QStringLiteral("render needs either -o OUT.pdf or -p PRINTER")};
  if (!A.Plan.isEmpty() && A.Shard.isEmpty())
    throw TUsageError{QStringLiteral("--plan goes with --shard")};
  if (!A.Sql.isEmpty() && !A.Table.isEmpty())
    throw TUsageError{QStringLiteral("give --sql or --table, not both")};
  if (!A.Pages.isEmpty() && !A.Shard.isEmpty())
    throw TUsageError{QStringLiteral("give --pages or --shard, not both")};
  if (A.Printer.isEmpty() &&
      (A.Copies || !A.Duplex.isEmpty() || !A.Paper.isEmpty() || !A.Bin.isEmpty()))
    throw TUsageError{QStringLiteral("--copies, --duplex, --paper and --bin go with -p PRINTER")};
  if (!A.PdfA.isEmpty() && !PdfConformanceFromText(A.PdfA, R.Conformance))
    throw TUsageError{QStringLiteral("--pdfa takes 1b, 2b or 2u, not '%1'").arg(A.PdfA)};
  if (R.Conformance != pcNone && !A.Printer.isEmpty())
    throw TUsageError{QStringLiteral("--pdfa goes with -o OUT.pdf")};
  if (A.Shards && A.Shard != u"auto")
    throw TUsageError{QStringLiteral("--shards N goes with --shard auto")};
  if (!A.Pages.isEmpty()) R.Wanted = ParsePages(A.Pages);
  if (A.Shard == u"auto") {
    QString Error;
    R.Shard = ShardFromEnvironment(A.Shards, Error);
    if (!R.Shard) throw TUsageError{QStringLiteral("--shard auto: %1").arg(Error)};
  } else if (!A.Shard.isEmpty()) {
    const QStringList P = A.Shard.split(u'/');
    bool OkI = false, OkN = false;
    TShard S;
    // With another number of parts, such as "3" or "1/2/3", both flags stay false and the test
    // below refuses the text. The index counts from 0, so "4/4" is refused and "3/4" is the last
    // shard.
    if (P.size() == 2) {
      S.Index = P[0].toInt(&OkI);
      S.Count = P[1].toInt(&OkN);
    }
    if (!OkI || !OkN || S.Count < 1 || S.Index < 0 || S.Index >= S.Count)
      throw TUsageError{
          QStringLiteral("--shard takes I/N with 0 <= I < N, or auto, not '%1'").arg(A.Shard)};
    R.Shard = S;
  }
  return R;
}

// The report component of the form that the run renders: the one --component
// names, else the form's only list report or label component.
TCustomvzPrev* ChooseReport(TvzReportForm& Form, const TArgs& A) {
  TCustomvzPrev* Report = nullptr;
  QStringList Candidates;
  for (const QString& N : Form.ReportNames()) {
    TCustomvzPrev* P = Form.FindReport(N);
    if (dynamic_cast<TvzQueryPrev*>(P) || dynamic_cast<TvzTackPrev*>(P)) Candidates << N;
  }
  if (!A.Component.isEmpty()) {
    Report = Form.FindReport(A.Component);
    if (!Report)
      throw Exception(QStringLiteral("%1: no report component '%2' (it has: %3)")
                          .arg(A.Files[0], A.Component, Candidates.join(QStringLiteral(", "))));
    // The component exists but is of a kind that takes no dataset, so there is nothing to bind
    // --data to.
    if (!dynamic_cast<TvzQueryPrev*>(Report) && !dynamic_cast<TvzTackPrev*>(Report))
      throw Exception(
          QStringLiteral(
              "%1: %2 is a %3, which reads no data (list reports and label components do: %4)")
              .arg(A.Files[0], Report->Name(), Report->ClassName(),
                   Candidates.join(QStringLiteral(", "))));
  } else if (Candidates.size() == 1) {
    Report = Form.FindReport(Candidates[0]);
  } else if (Candidates.isEmpty()) {
    throw Exception(
        QStringLiteral("%1: the form holds no list report or label component").arg(A.Files[0]));
  } else {
    throw TUsageError{QStringLiteral("%1 holds %2; choose one with --component")
                          .arg(A.Files[0], Candidates.join(QStringLiteral(", ")))};
  }
  return Report;
}

// Writes the page plan of the plan command (-o PLAN.json): what it was made
// for, the summed fields, the pages, the records and the last record and
// the sums at the end of each page.
void WritePlan(const TArgs& A, const QString& Component, const TSumTracker& Sums,
               const std::vector<std::pair<int, std::vector<double>>>& PageEnds, int Total,
               TRunResult& Out) {
  // The sums are running sums from record 1 to the end of each page, so a shard gets its own by
  // subtracting the end of the page before its first.
  QJsonObject J;
  J[QStringLiteral("source")] = PlanSource(A, Component);
  QJsonArray Fields, Ends, PageSums;
  for (const QString& F : Sums.Fields()) Fields.append(F);
  for (const auto& [End, Values] : PageEnds) {
    Ends.append(End);
    QJsonArray V;
    for (double X : Values) V.append(X);
    PageSums.append(V);
  }
  J[QStringLiteral("fields")] = Fields;
  J[QStringLiteral("document_pages")] = Total;
  J[QStringLiteral("records")] = Sums.MaxRecord();
  J[QStringLiteral("page_ends")] = Ends;
  J[QStringLiteral("page_sums")] = PageSums;
  const QByteArray Bytes = QJsonDocument(J).toJson(QJsonDocument::Compact);
  // Shards may be waiting to read this file; written atomically, it appears complete or not at
  // all.
  WriteFileAtomically(A.Output, [&](QIODevice& D) { D.write(Bytes); });
  Out.DocumentPages = Total;
  Out.Records = Sums.MaxRecord();
  Out.Output = A.Output;
  Out.Bytes = Bytes.size();
}

// Checks the request, binds and opens the data, lays out the pages, works out which belong to this
// run, lays out a second time where a list shard has no plan, and then writes the PDF or prints. A
// shard without pages succeeds without output.
int Render(const TArgs& A, TRunResult& Out) {
  const TRenderRequest Request = RenderRequest(A);
  const bool Planning = Request.Planning;
  const TPdfConformance Conformance = Request.Conformance;
  const std::optional<TPageSpan>& Wanted = Request.Wanted;
  const std::optional<TShard>& Shard = Request.Shard;

  std::unique_ptr<TvzReportForm> Form = ReadStoredForm(A.Files[0]);
  TCustomvzPrev* Report = ChooseReport(*Form, A);

  const TBinding B = BindData(*Form, Report, A);
  TProgress Progress(A.Progress);
  TSumTracker Sums;
  Sums.Attach(B.DataSet, SummedFields(Report));
  qint64 KnownRecords = -1;
  // Runs on every move of the cursor, which makes it the place where a long layout can be
  // interrupted, the sums grow and the progress is drawn. Set before the data is opened in
  // CheckFields.
  B.DataSet->AfterScroll = [&](TDataSet*) {
    CheckInterrupted();
    Sums.Scrolled();
    Progress.Update(Sums.MaxRecord(), Report->PageCount());
  };
  Progress.Phase(QStringLiteral("checking the data"), 0);
  try {
    CheckFields(Report, B);
  } catch (const EDatabaseError& E) {
    // The source is put in front of the message unless it is there already, so that it is not
    // named twice.
    if (E.Message().startsWith(B.Describe)) throw;
    throw Exception(QStringLiteral("%1: %2").arg(B.Describe, E.Message()));
  }
  // Opening puts the cursor on the first record without a scroll event.
  Sums.Scrolled();
  // Just for CSV is the number of rows known in advance; for a database it stays -1 and the
  // progress shows no bar.
  if (B.Csv) KnownRecords = B.Csv->Info().Rows;
  if (!A.Printer.isEmpty()) ApplyPrinterOptions(Report, A);
  if (A.Threads >= 0) Report->SetExportThreads(A.Threads);
  Report->SetPdfConformance(Conformance);
  Report->SetExportCreator(QStringLiteral("vzreport"));

  auto* List = dynamic_cast<TBatchQueryPrev*>(Report);
  auto* Labels = dynamic_cast<TBatchTackPrev*>(Report);
  // The last record of each page and the sums up to it.
  std::vector<std::pair<int, std::vector<double>>> PageEnds;
  // Keeps the sums at the moment a page ends, while that record is still in the tracker's short
  // history.
  if (List) List->OnPageEnd = [&](int Last) { PageEnds.push_back({Last, Sums.Upto(Last)}); };
  // One layout, with the report and the data source added to its errors. The check after it
  // catches a signal that came after the last cursor move.
  auto Make = [&] {
    try {
      if (!Report->MakePages())
        throw Exception(QStringLiteral("%1: not even the first column fits across the paper")
                            .arg(Report->Name()));
    } catch (const TInterrupted&) {
      throw;
    } catch (const Exception& E) {
      throw Exception(
          QStringLiteral("%1 over %2: %3").arg(Report->Name(), B.Describe, E.Message()));
    }
    CheckInterrupted();
  };
  QElapsedTimer Phase;
  Phase.start();
  Progress.Phase(List ? QStringLiteral("records") : QStringLiteral("counting records"),
                 KnownRecords);
  // A list shard needs the number of pages before it knows its own: the
  // first pass lays the report out drawing nothing, the second draws only
  // the shard's pages. Pages given by number need one pass.
  if ((Planning || !A.Plan.isEmpty()) && !List)
    throw Exception(
        QStringLiteral(
            "%1: page plans are for list reports; label shards count their sheets from the data")
            .arg(Report->Name()));
  std::optional<TPlan> Plan;
  if (!A.Plan.isEmpty()) Plan = ReadPlan(A, Report->Name(), Sums.Fields());
  bool Skip = false;  // a shard of the plan without pages: nothing to lay out
  if (Plan) {
    // The plan knows the pages: one pass, up to the shard's last page.
    const TPageSpan S = ShardPages(Shard->Index, Shard->Count, Plan->Pages);
    // The ends of the pages come from the plan, so none are collected here. The third argument
    // ends the layout after the shard's last page, so the records behind it are not read.
    List->OnPageEnd = nullptr;
    List->SetDrawnPages(S.First, S.Last, true);
    Skip = S.Empty();
  } else if (List && (Shard || Planning)) {
    // An empty range: the pages are counted and nothing is drawn. This is the first pass of a
    // shard without a plan, and the only pass of the plan command.
    List->SetDrawnPages(1, 0);
  } else if (List && Wanted) {
    List->SetDrawnPages(Wanted->First, Wanted->Last);
  }
  std::optional<TLabelWindow> Window;
  if (Labels && (Shard || Wanted))
    Window = NarrowLabelQuery(*Form, Labels, B.DataSet, Shard, Wanted);
  // Skipped when the shard has no pages.
  if ((!Window || !Window->Span.Empty()) && !Skip) Make();
  Out.Timings[QStringLiteral("make_pages")] = Phase.restart() / 1000.0;
  // The order matters. After narrowing, the component knows just its own sheets, and with a plan
  // it stopped at the shard's last page, so its page count is that of the whole report just when
  // neither was used.
  const int Total = Window ? Window->Total : Plan ? Plan->Pages : Report->PageCount();
  if (Planning) {
    // NewPage reports a page when the next one begins, so the last page has no entry yet; it ends
    // at the last record reached.
    PageEnds.push_back({Sums.MaxRecord(), Sums.Upto(Sums.MaxRecord())});
    WritePlan(A, Report->Name(), Sums, PageEnds, Total, Out);
    return kExitOk;
  }
  TPageSpan Span{1, Total};
  if (Wanted) Span = {Wanted->First, std::min(Wanted->Last, Total)};
  if (Shard) Span = ShardPages(Shard->Index, Shard->Count, Total);
  // The pages of the component's own run that are written.
  TPageSpan Own = Span;
  // A narrowed label run numbers its sheets from 1: sheets 4 to 6 of the whole run are the
  // component's own 1 to 3. A different count means that records were added or removed between the
  // counting query and this one.
  if (Window && !Span.Empty()) {
    Own = {1, Span.Last - Span.First + 1};
    if (Report->PageCount() != Own.Last)
      throw Exception(
          QStringLiteral("%1: the data changed between two readings (%2 sheets, then %3)")
              .arg(B.Describe)
              .arg(Own.Last)
              .arg(Report->PageCount()));
  }
  // The layout was told to stop at Span.Last, so another page count means that the data no longer
  // breaks into pages as it did for the plan.
  if (Plan && !Span.Empty() && Report->PageCount() != Span.Last)
    throw Exception(QStringLiteral("%1: the data differs from the plan %2 (page %3 not reached)")
                        .arg(B.Describe, A.Plan)
                        .arg(Span.Last));
  if (List && Shard && !Span.Empty() && !Plan) {
    List->OnPageEnd = nullptr;  // the records of the pages are known from the first pass
    // The records after the shard's last page are not read again.
    List->SetDrawnPages(Span.First, Span.Last, true);
    // Without this MakePages would return at once with the pages of the first pass, on which
    // nothing was drawn.
    List->FMade = false;
    Progress.Phase(QStringLiteral("records of the shard's pages"), KnownRecords);
    Make();
    // Make's time so far was that of the counting pass; it moves to count_pages, and make_pages
    // then holds the second pass alone.
    const double Counting = Out.Timings.value(QStringLiteral("make_pages")).toDouble();
    Out.Timings[QStringLiteral("count_pages")] = Counting;
    Out.Timings[QStringLiteral("make_pages")] = Phase.restart() / 1000.0;
    if (Report->PageCount() != Span.Last)
      throw Exception(
          QStringLiteral("%1: the data changed between two readings (%2 pages, then %3)")
              .arg(B.Describe)
              .arg(Span.Last)
              .arg(Report->PageCount()));
  }
  Out.DocumentPages = Total;
  Out.First = Span.First;
  Out.Last = Span.Last;
  Out.Output = A.Output;
  if (Shard && !A.Output.isEmpty())
    Out.Output = ShardFileName(A.Output, Shard->Index, Shard->Count);

  // Records and sums of the pages written.
  if (List) {
    // Without a plan the last page's end is added here, as for the plan command. After a second
    // pass this still holds, because the tracker ignores records it has already seen.
    if (Plan) PageEnds = Plan->PageEnds;
    else PageEnds.push_back({Sums.MaxRecord(), Sums.Upto(Sums.MaxRecord())});
    // Stands for the end of page 0, so that a run from page 1 subtracts nothing.
    const std::pair<int, std::vector<double>> None{
        0, std::vector<double>(size_t(Sums.Fields().size()), 0.0)};
    auto EndOf = [&](int Page) -> const std::pair<int, std::vector<double>>& {
      if (Page <= 0) return None;
      return PageEnds.at(size_t(std::min<int>(Page, int(PageEnds.size())) - 1));
    };
    if (!Span.Empty()) {
      // With page ends at records 40, 80 and 95, pages 2 to 3 hold 95 - 40 = 55 records; the sums
      // are subtracted in the same way.
      const auto& From = EndOf(Span.First - 1);
      const auto& To = EndOf(Span.Last);
      Out.Records = To.first - From.first;
      for (int I = 0; I < Sums.Fields().size(); ++I)
        Out.Sums[Sums.Fields()[I]] = To.second[size_t(I)] - From.second[size_t(I)];
    }
  } else if (Labels) {
    const int Rows = std::max(1, Labels->LabelRowCnt()), Cols = std::max(1, Labels->LabelColCnt());
    const int Row = std::clamp(Labels->StartRow(), 1, Rows),
              Col = std::clamp(Labels->StartCol(), 1, Cols);
    // The same sheet arithmetic as in NarrowLabelQuery, here for a run over all the labels. Keep
    // the two alike.
    const qint64 First = (Rows - Row + 1) * Cols - (Col - 1), Per = qint64(Rows) * Cols;
    const qint64 Count = Labels->LabelCount();
    auto Upto = [&](int Page) -> qint64 {
      if (Page <= 0) return 0;
      return std::min(Count, First + (Page - 1) * Per);
    };
    if (!Span.Empty()) Out.Records = Upto(Span.Last) - Upto(Span.First - 1);
    // After narrowing, the label count and the start position describe the window alone, so the
    // number worked out beforehand is taken.
    if (Window) Out.Records = Window->Records;
  }

  // With more shards than pages some get nothing. That is no failure, so a job array does not end
  // with errors; the cleared name becomes null in the summary.
  if (Span.Empty()) {
    Out.Output.clear();
    PrintLine(
        stderr,
        QStringLiteral("vzreport: %1 has %2 pages, none of them in this shard; no file is written")
            .arg(Report->Name())
            .arg(Total));
    return kExitOk;
  }
  Out.Pages = Span.Last - Span.First + 1;
  Progress.Phase(A.Printer.isEmpty() ? QStringLiteral("pages") : QStringLiteral("printing"),
                 Out.Pages);
  // An interruption is passed on through Cancel and not thrown from inside the export; ExportPdf
  // then returns false, and that is turned into TInterrupted below.
  Report->OnExportPage = [&](TObject*, int, int Done, int, bool& Cancel) {
    Progress.Update(Done);
    if (gInterrupted.load()) Cancel = true;
  };
  if (!A.Printer.isEmpty()) {
    Report->SetPrintFromPage(Own.First);
    Report->SetPrintToPage(Own.Last);
    // A job number that differs from the one before shows that this run sent a job. If it is the
    // same, there is nothing to follow and the run ends as done.
    const int JobBefore = Printer()->LastJobId();
    Report->Print();
    CheckInterrupted();
    const int Job = Printer()->LastJobId();
    if (Job > 0 && Job != JobBefore) {
      // Taken before the following starts, so that the time spent waiting for the printer is not
      // counted as printing.
      Out.Timings[QStringLiteral("print")] = Phase.elapsed() / 1000.0;
      Progress.Finish();
      return FollowPrintJob(Job, A, Progress.On(), Out);
    }
  } else {
    bool Written = false;
    try {
      Written = Report->ExportPdf(Out.Output, Own.First, Own.Last);
    } catch (const Exception& E) {
      throw Exception(QStringLiteral("%1: %2").arg(Out.Output, E.Message()));
    }
    if (!Written) throw TInterrupted{};
    Out.Bytes = QFileInfo(Out.Output).size();
  }
  Out.Timings[A.Printer.isEmpty() ? QStringLiteral("write") : QStringLiteral("print")] =
      Phase.elapsed() / 1000.0;
  Progress.Finish();
  return kExitOk;
}

// ---- info -----------------------------------------------------------------------------

QString AlignName(TAlignment A) {
  return A == taRightJustify ? QStringLiteral("right")
         : A == taCenter     ? QStringLiteral("centre")
                             : QStringLiteral("left");
}

// Works from the stored form alone: no data is bound or opened, so no --data is needed. The lines
// are gathered first and printed together, so an error on the way leaves no partial listing.
int Info(const TArgs& A) {
  if (A.Files.size() != 1) throw TUsageError{QStringLiteral("info takes one FORM file")};
  std::unique_ptr<TvzReportForm> Form = ReadStoredForm(A.Files[0]);
  QStringList Lines;
  QJsonObject Json;
  Lines
      << QStringLiteral("%1: form %2 (%3)").arg(A.Files[0], Form->Name(), Form->StoredClassName());
  for (const QString& Name : Form->ReportNames()) {
    TCustomvzPrev* P = Form->FindReport(Name);
    Lines << QString();
    Lines << QStringLiteral("%1: %2").arg(Name, P->ClassName());
    const QString Paper = P->StoredPaperName();
    Lines << QStringLiteral(
                 "  paper: %1 %2 x %3 mm, margins %4/%5/%6/%7 (0.1 mm, left/top/right/bottom)")
                 .arg(Paper.isEmpty() ? QStringLiteral("(the printer's)") : Paper)
                 .arg(P->PaperWidth() / 10.0)
                 .arg(P->PaperHeight() / 10.0)
                 .arg(P->LeftMargin())
                 .arg(P->TopMargin())
                 .arg(P->RightMargin())
                 .arg(P->BottomMargin());
    if (TDataSet* D = ReportDataSet(P)) {
      QString Desc = QStringLiteral("%1 (%2)").arg(D->Name(), D->ClassName());
      if (auto* T = dynamic_cast<TTable*>(D))
        Desc += QStringLiteral(": table %1").arg(T->BaseTableName());
      if (auto* Q = dynamic_cast<TQuery*>(D))
        Desc += QStringLiteral(": %1").arg(Q->SQL().simplified());
      Lines << QStringLiteral("  dataset: %1").arg(Desc);
    } else if (dynamic_cast<TvzQueryPrev*>(P) || dynamic_cast<TvzTackPrev*>(P)) {
      Lines << QStringLiteral("  dataset: none in the form (give --sql or --table)");
    }
    if (auto* Q = dynamic_cast<TvzQueryPrev*>(P)) {
      Lines << QStringLiteral("  rows: %1 per page, %2 (0.1 mm) high; grand total: %3")
                   .arg(Q->RowCount())
                   .arg(Q->CellHeight())
                   .arg(Q->TotalPrint() ? Q->TotalCaption() : QStringLiteral("no"));
      Lines << QStringLiteral("  columns:");
      for (int I = 0; I < Q->Columns()->Count(); ++I) {
        const TvzQueryColumn* C = Q->Columns()->Items(I);
        QStringList Flags;
        if (C->Grouping()) Flags << QStringLiteral("groups");
        if (C->GroupNewPage()) Flags << QStringLiteral("new page per group");
        if (C->SumPrint()) Flags << QStringLiteral("summed (needs numbers)");
        Lines << QStringLiteral("    %1. %2 '%3', %4 wide, %5%6")
                     .arg(I + 1)
                     .arg(C->FieldName(), C->TitleCaption())
                     .arg(C->Width())
                     .arg(AlignName(C->Alignment()))
                     .arg(Flags.isEmpty()
                              ? QString()
                              : QStringLiteral(", ") + Flags.join(QStringLiteral(", ")));
      }
    } else if (auto* T = dynamic_cast<TvzTackPrev*>(P)) {
      Lines << QStringLiteral(
                   "  sheet: %1 x %2 labels of %3 x %4 (0.1 mm), gaps %5/%6, start at row %7 "
                   "column %8, %9")
                   .arg(T->LabelRowCnt())
                   .arg(T->LabelColCnt())
                   .arg(T->LabelWidth())
                   .arg(T->LabelHeight())
                   .arg(T->LabelSpaceH())
                   .arg(T->LabelSpaceV())
                   .arg(T->StartRow())
                   .arg(T->StartCol())
                   .arg(T->SealType() == stSeal ? QStringLiteral("cut labels")
                                                : QStringLiteral("uncut"));
      Lines << QStringLiteral("  fields:");
      for (int I = 0; I < T->Columns()->Count(); ++I) {
        const TvzTackColumn* C = T->Columns()->Items(I);
        Lines << QStringLiteral("    %1. %2 by %3 at (%4, %5), text '%6'%7")
                     .arg(I + 1)
                     .arg(C->FieldName(), C->DrawMethod())
                     .arg(C->X1())
                     .arg(C->Y1())
                     .arg(C->Text())
                     .arg(C->PrintOut() ? QString() : QStringLiteral(", not printed"));
      }
    }
    // The same lists that a render run checks and sums, so what is printed here is what the data
    // has to provide.
    const QStringList Needed = NeededFields(P);
    if (!Needed.isEmpty())
      Lines << QStringLiteral("  needs from the data: %1").arg(Needed.join(QStringLiteral(", ")));
    const QStringList Summed = SummedFields(P);
    if (!Summed.isEmpty())
      Lines << QStringLiteral("  numbers in: %1").arg(Summed.join(QStringLiteral(", ")));
  }
  if (!Form->DroppedEvents().isEmpty()) {
    Lines << QString();
    Lines << QStringLiteral("event handlers of the form, not run by vzreport: %1")
                 .arg(Form->DroppedEvents().join(QStringLiteral("; ")));
  }
  PrintLine(stdout, Lines.join(u'\n'));
  return kExitOk;
}

// ---- merge ------------------------------------------------------------------------

int Merge(const TArgs& A, TRunResult& Out) {
  if (A.Files.isEmpty()) throw TUsageError{QStringLiteral("merge needs the PDF files to join")};
  if (A.Output.isEmpty()) throw TUsageError{QStringLiteral("merge needs -o OUT.pdf")};
  // Compared as absolute paths, so "out.pdf" and "./out.pdf" count as the same file. The output
  // must not replace a part that is still to be read.
  for (const QString& F : A.Files)
    if (QFileInfo(F).absoluteFilePath() == QFileInfo(A.Output).absoluteFilePath())
      throw TUsageError{QStringLiteral("-o %1 is also one of the files to join").arg(A.Output)};
  TProgress Progress(A.Progress);
  Progress.Phase(QStringLiteral("files"), A.Files.size());
  // Called with the number of files done. Returning false asks the merge to stop, which comes back
  // as Cancelled.
  const TMergeResult R = MergePdfFiles(A.Files, A.Output, [&](int Done) {
    Progress.Update(Done);
    return !gInterrupted.load();
  });
  if (R.Cancelled) throw TInterrupted{};
  Progress.Finish();
  Out.Pages = R.Pages;
  Out.Output = A.Output;
  Out.Bytes = QFileInfo(A.Output).size();
  return kExitOk;
}

QtMessageHandler gPreviousHandler = nullptr;

// Notes of Qt's that say nothing about the run.
void QuietNotes(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if ((Type == QtWarningMsg || Type == QtInfoMsg) &&
      (Message.startsWith(QLatin1String("QStandardPaths: ")) ||
       Message.startsWith(QLatin1String("This plugin does not support"))))
    return;
  if (gPreviousHandler) gPreviousHandler(Type, Context, Message);
}

}  // namespace

// Maps each way a run can end to its exit status. The arguments are parsed before Qt is started,
// so help and usage errors need neither fonts nor a platform plugin.
int ReportMain(int argc, char** argv) {
  QStringList Raw;
  for (int I = 0; I < argc; ++I) Raw << QString::fromLocal8Bit(argv[I]);
  TArgs A;
  try {
    A = ParseArgs(Raw);
  } catch (const TUsageError& E) {
    PrintLine(stderr, QStringLiteral("vzreport: %1").arg(E.Message));
    std::fputs("Try 'vzreport --help'.\n", stderr);
    return kExitUsage;
  }
  if (A.Help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  // Ctrl-C and a termination request take the same path, so a job that a scheduler stops also
  // unwinds and cleans up.
  struct sigaction Action {};
  Action.sa_handler = OnStopSignal;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
  // A batch run needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  gPreviousHandler = qInstallMessageHandler(QuietNotes);
  QElapsedTimer Clock;
  Clock.start();
  TRunResult Out;
  int Code = kExitOk;
  QString Output;
  try {
    text::InitFonts();
    Application()->Initialize(argc, argv);
    Application()->SetTitle(QStringLiteral("vzreport"));
    // Before any form is read, for the reason given at the function.
    RegisterBatchClasses();
    if (A.Command == u"render" || A.Command == u"plan") Code = Render(A, Out);
    else if (A.Command == u"info") return Info(A);
    else Code = Merge(A, Out);
  } catch (const TUsageError& E) {
    PrintLine(stderr, QStringLiteral("vzreport: %1").arg(E.Message));
    std::fputs("Try 'vzreport --help'.\n", stderr);
    return kExitUsage;
  } catch (const TInterrupted&) {
    PrintLine(stderr, QStringLiteral("vzreport: interrupted; %1")
                          .arg(A.Output.isEmpty() ? QStringLiteral("nothing was printed")
                                                  : QStringLiteral("no file was written")));
    return kExitInterrupted;
  } catch (const Exception& E) {
    PrintLine(stderr, QStringLiteral("vzreport: %1").arg(E.Message()));
    return kExitFailed;
  } catch (const std::exception& E) {
    PrintLine(stderr, QStringLiteral("vzreport: %1").arg(QString::fromLocal8Bit(E.what())));
    return kExitFailed;
  }
  // Reached when nothing was thrown, so a failed or interrupted run prints no summary and its exit
  // status has to be checked. A print job that waits does get here, with Code set to its own
  // status.
  if (A.Json) {
    QJsonObject J;
    J[QStringLiteral("command")] = A.Command;
    J[QStringLiteral("pages")] = Out.Pages;
    if (A.Command == u"render" || A.Command == u"plan") {
      J[QStringLiteral("first_page")] = Out.First;
      J[QStringLiteral("last_page")] = Out.Last;
      J[QStringLiteral("document_pages")] = Out.DocumentPages;
      J[QStringLiteral("records")] = double(Out.Records);
      J[QStringLiteral("sums")] = Out.Sums;
      J[QStringLiteral("timings")] = Out.Timings;
    }
    J[QStringLiteral("seconds")] = Clock.elapsed() / 1000.0;
    J[QStringLiteral("output")] = Out.Output.isEmpty() ? QJsonValue() : QJsonValue(Out.Output);
    J[QStringLiteral("bytes")] = double(Out.Bytes);
    // The job fields appear just when a print job was sent and its number is known.
    if (Out.JobId > 0) {
      J[QStringLiteral("job")] = Out.JobId;
      J[QStringLiteral("job_state")] = Out.JobState;
    }
    std::fputs(QJsonDocument(J).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
  }
  return Code;
}

}  // namespace vz
