// The shared printer object: the current printer with its device-mode block,
// its device context (metrics), its canvas, and print jobs sent to the
// scheduler as one PDF each.

#include "Cups.h"
#include "DevMode.h"
#include "Driver.h"
#include "Spooler.h"
#include "core/Exceptions.h"
#include "core/Finally.h"
#include "graphics/PdfDocument.h"
#include "printing/Printers.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryFile>
#include <cstring>
#include <cups/cups.h>

namespace vz {

// A canvas with the printer's metrics: on the job's painter while printing,
// for measuring only otherwise.
class TPrinterCanvas : public TCanvas {
public:
  explicit TPrinterCanvas(const TDeviceCaps& Caps) { SetCaps(Caps); }
  TPrinterCanvas(QPainter* Painter, const TDeviceCaps& Caps) : TCanvas(Painter, Caps) {}
  // The metrics of a changed printer or device mode; the drawing state stays,
  // and a metric mapping mode is set again for the new resolution.
  void Refresh(const TDeviceCaps& Caps) {
    SetCaps(Caps);
    const int Mode = GetMapMode();
    if (Mode != MM_ISOTROPIC && Mode != MM_ANISOTROPIC) SetMapMode(Mode);
  }
};

// The job's PDF, written unbuffered: a failed write (a full or read-only
// folder) keeps the system's reason for the message instead of losing it in
// a later flush.
class TJobFile : public QTemporaryFile {
public:
  using QTemporaryFile::QTemporaryFile;
  bool OpenUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

// One print job from BeginDoc to EndDoc or Abort. Settings, page and metrics are taken once at the
// start, so editing the device-mode block later does not change a job under way.
class TPrintJob {
public:
  QString Device;
  std::shared_ptr<const drv::TDriver> Driver;
  dm::TSettings Settings;
  dm::TPage Page;
  TDeviceCaps Caps;
  TJobFile File{QDir::tempPath() + QStringLiteral("/vzprint-XXXXXX.pdf")};
  std::unique_ptr<TPdfWriter> Writer;
  QSizeF Sheet;  // points, turned for landscape
  QRectF Area;   // what the device covers: the sheet within the printed margins
  QPainter Painter;
  int PageNo = 0;

  // Taken down from the outside in: the painter draws on the writer's device, and the writer
  // writes into the file. EndDoc has already ended the painter, hence the test.
  ~TPrintJob() {
    if (Painter.isActive()) Painter.end();
    Writer.reset();
    File.close();  // QTemporaryFile removes the file
  }
};

namespace {
// Builds a block of the driver's defaults for Device into a new handle.
HGLOBAL NewDefaultBlock(const drv::TDriver& D) {
  const size_t Full = dm::FullSize(D);
  // GHND gives a movable, zero-filled block. The caller owns the handle and gets null when memory
  // runs out.
  HGLOBAL H = GlobalAlloc(GHND, Full);
  if (!H) return nullptr;
  TGlobalLock Lock(H);
  const auto Papers = drv::PaperList(D);
  dm::Encode(D, Papers, dm::Defaults(D, Papers), Lock.As<uint8_t>());
  return H;
}

const QString kServiceDown = QStringLiteral("印刷サービスが動作していません。");
// A scheduler that takes the connection and then gives no answer in time.
const QString kNoAnswer = QStringLiteral("印刷サービスが応答しません。");

// Raises EPrinter unless the queue exists, runs and accepts jobs.
void CheckQueue(const QString& Device) {
  const QString Why = PrinterProblem(Device);
  if (!Why.isEmpty()) throw EPrinter(Why);
}

// The job's name as IPP holds it (a name of at most 255 bytes, no control
// characters; the scheduler replaces any other by "Untitled"): control
// characters become blanks, and a longer title is cut after its last whole
// character that fits.
QByteArray JobName(const QString& Title) {
  constexpr qsizetype kMaxBytes = 255;
  QString T = Title;
  for (QChar& C : T)
    if (C.category() == QChar::Other_Control) C = QLatin1Char(' ');
  QByteArray Out;
  for (qsizetype I = 0; I < T.size();) {
    // A surrogate pair is converted as one unit, because half a pair has no UTF-8 form of its own.
    // Kana take 3 bytes each, so 85 of them fill the 255 bytes exactly and the 86th is dropped.
    const qsizetype N =
        T.at(I).isHighSurrogate() && I + 1 < T.size() && T.at(I + 1).isLowSurrogate() ? 2 : 1;
    const QByteArray U = QStringView(T).mid(I, N).toUtf8();
    if (Out.size() + U.size() > kMaxBytes) break;
    Out += U;
    I += N;
  }
  return Out;
}

QString MmText(int Tenths) {
  // 0.1 mm as a decimal millimetre text ("100", "100.5").
  return (Tenths % 10 == 0) ? QString::number(Tenths / 10) : QString::number(Tenths / 10.0, 'f', 1);
}
}  // namespace

QString PrinterProblem(const QString& Device) {
  if (!cups::Connect()) return kServiceDown;
  if (Device.isEmpty()) return QString();
  cups::TQueue Q;
  bool Unanswered = false;
  if (!cups::GetQueue(Device, Q, &Unanswered))
    return Unanswered ? kNoAnswer : QStringLiteral("プリンタ「%1」が見つかりません。").arg(Device);
  if (Q.State == IPP_PSTATE_STOPPED) {
    // The administrator's reason, unless it is the scheduler's plain "Paused".
    const QString Why = Q.StateMessage.compare(QLatin1String("Paused"), Qt::CaseInsensitive) == 0
                            ? QString()
                            : Q.StateMessage;
    return Why.isEmpty() ? QStringLiteral("プリンタ「%1」は停止しています。").arg(Device)
                         : QStringLiteral("プリンタ「%1」は停止しています: %2").arg(Device, Why);
  }
  if (!Q.Accepting)
    return QStringLiteral("プリンタ「%1」は印刷ジョブを受け付けていません。").arg(Device);
  return QString();
}

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  FJobCanvas.reset();  // before the job's painter
  FJob.reset();
  FCanvas.reset();
  if (FDevMode) GlobalFree(FDevMode);
}

QStringList TPrinter::Printers() const {
  std::vector<PRINTER_INFO_4> P;
  QStringList Out;
  if (!EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, QString(), 4, P)) return Out;
  for (const PRINTER_INFO_4& I : P) Out << I.pPrinterName;
  return Out;
}

// Picks the default printer if none is chosen and builds a block of defaults if there is no live
// one. It gives up silently when there is no printer, driver or memory, so callers test FDevice or
// FDevMode afterwards.
void TPrinter::EnsurePrinter() {
  if (!FDevice.isEmpty() && FDevMode && GlobalSize(FDevMode) > 0)
    return;  // a block freed behind our back is rebuilt
  const QString Def = FDevice.isEmpty() ? GetDefaultPrinter() : FDevice;
  if (Def.isEmpty()) return;
  const auto D = drv::GetDriver(Def);
  if (!D) return;
  // The new block is made before the old handle is freed, so a failed allocation leaves the object
  // unchanged.
  HGLOBAL H = NewDefaultBlock(*D);
  if (!H) return;
  if (FDevMode) GlobalFree(FDevMode);
  FDevMode = H;
  FDevice = D->Printer;
  DropDeviceContext();
}

void TPrinter::DropDeviceContext() {
  // Every change of the printer or of its device mode comes through here.
  ++FGeneration;
  FCaps.reset();
  // The measuring canvas stays where its callers hold it; it takes the new
  // metrics when it is next asked for.
  FCanvasStale = true;
}

int TPrinter::PrinterIndex() {
  const QStringList L = Printers();
  if (L.isEmpty()) return -1;
  EnsurePrinter();
  return int(L.indexOf(FDevice));
}

void TPrinter::SetPrinterIndex(int Index) {
  if (Printing()) throw EPrinter(QStringLiteral("Cannot change the printer while printing"));
  const QStringList L = Printers();
  if (L.isEmpty()) throw EPrinter(QStringLiteral("No printer is installed"));
  if (Index < -1 || Index >= int(L.size()))
    throw EPrinter(QStringLiteral("Printer index %1 out of range").arg(Index));
  // Index -1 asks for the default printer; other values index the list fetched just above.
  const QString Name = Index == -1 ? GetDefaultPrinter() : L[Index];
  if (Name.isEmpty()) throw EPrinter(QStringLiteral("There is no default printer"));
  // Choosing the current printer again keeps its settings instead of resetting them to the
  // defaults.
  if (Name == FDevice && FDevMode) return;
  FDevice = Name;
  if (FDevMode) GlobalFree(FDevMode);
  // The cleared handle makes EnsurePrinter build a block for the new printer; with the old one in
  // place it would return at once.
  FDevMode = nullptr;
  EnsurePrinter();
  DropDeviceContext();
}

// Hands out the object's own handle, not a copy, so the caller must not free it. Edits made
// through it reach the cached metrics once the handle is passed back to SetPrinter, which drops
// them.
void TPrinter::GetPrinter(QString& Device, QString& Driver, QString& Port, HGLOBAL& DevMode) {
  EnsurePrinter();
  Device = FDevice;
  Driver.clear();
  Port.clear();
  DevMode = FDevMode;
  if (FDevice.isEmpty()) return;
  if (const auto D = drv::GetDriver(FDevice)) {
    Driver = D->ModelName;
    Port = D->Port;
  }
}

void TPrinter::SetPrinter(const QString& Device, const QString&, const QString&, HGLOBAL DevMode) {
  if (Printing()) throw EPrinter(QStringLiteral("Cannot change the printer while printing"));
  std::vector<PRINTER_INFO_4> Found;
  if (!EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, QString(), 4, Found))
    throw EPrinter(cups::Connect() ? kNoAnswer : kServiceDown);
  QStringList L;
  for (const PRINTER_INFO_4& I : Found) L << I.pPrinterName;
  QString Name;
  for (const QString& N : L)
    if (N == Device) Name = N;
  if (Name.isEmpty())
    for (const QString& N : L)
      if (Name.isEmpty() && N.compare(Device, Qt::CaseInsensitive) == 0) Name = N;
  if (Name.isEmpty()) throw EPrinter(QStringLiteral("Printer \"%1\" not found").arg(Device));
  const auto D = drv::GetDriver(Name);
  if (!D) throw EPrinter(QStringLiteral("Printer \"%1\" not found").arg(Device));

  if (!DevMode) {
    HGLOBAL H = NewDefaultBlock(*D);
    if (!H) throw EPrinter(QStringLiteral("Out of memory for the device mode"));
    if (FDevMode) GlobalFree(FDevMode);
    FDevMode = H;
  } else if (DevMode != FDevMode || Name != FDevice) {
    // Taking over a block: it becomes a sound block of this printer.
    const size_t Full = dm::FullSize(*D);
    const size_t Have = GlobalSize(DevMode);
    if (Have == 0) throw EPrinter(QStringLiteral("Invalid device-mode handle"));
    const auto Papers = drv::PaperList(*D);
    std::vector<uint8_t> Buf(Full);
    {
      const TGlobalLock Lock(DevMode);
      const dm::TSettings S = spool::SettingsOf(*D, Papers, Lock.As<const uint8_t>(), Have);
      dm::Encode(*D, Papers, S, Buf.data());
    }
    if (!spool::ResizeBlock(DevMode, Full))
      throw EPrinter(QStringLiteral("Invalid device-mode handle"));
    std::memcpy(TGlobalLock(DevMode).Data(), Buf.data(), Full);
    if (FDevMode && FDevMode != DevMode) GlobalFree(FDevMode);
    FDevMode = DevMode;
  }
  FDevice = Name;
  DropDeviceContext();
}

// Gives the running job's metrics, else cached ones, computed on demand from the block. The
// pointer remains owned by this object and is valid only until the next change of printer or
// settings, or the end of the job. Null means that no printer is available.
HDC TPrinter::Handle() {
  if (FJob) return &FJob->Caps;
  if (FCaps) return FCaps.get();
  EnsurePrinter();
  if (FDevice.isEmpty()) return nullptr;
  const auto D = drv::GetDriver(FDevice);
  if (!D) return nullptr;
  const auto Papers = drv::PaperList(*D);
  dm::TSettings S;
  {
    const TGlobalLock Lock(FDevMode);
    S = spool::SettingsOf(*D, Papers, Lock.As<const uint8_t>(), Lock.Size());
  }
  FCaps = std::make_unique<TDeviceCaps>(dm::CapsOf(*D, Papers, S));
  return FCaps.get();
}

TCanvas* TPrinter::Canvas() {
  if (FJob) return FJobCanvas.get();
  if (!FCanvas || FCanvasStale) {
    const HDC H = Handle();
    TDeviceCaps C;
    if (H) C = *H;
    C.IsPrinter = true;
    if (FCanvas) FCanvas->Refresh(C);
    else FCanvas = std::make_unique<TPrinterCanvas>(C);
    FCanvasStale = false;
  }
  return FCanvas.get();
}

TPrinterOrientation TPrinter::Orientation() {
  EnsurePrinter();
  // A block too short for the public structure is not read; portrait is reported instead.
  if (!FDevMode || GlobalSize(FDevMode) < sizeof(TDevMode)) return poPortrait;
  const TGlobalLock Lock(FDevMode);
  return Lock.As<const TDevMode>()->dmOrientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  if (Printing()) throw EPrinter(QStringLiteral("Cannot change the orientation while printing"));
  EnsurePrinter();
  if (!FDevMode || GlobalSize(FDevMode) < sizeof(TDevMode)) return;
  {
    const TGlobalLock Lock(FDevMode);
    auto* M = Lock.As<TDevMode>();
    // Written straight into the block, which leaves the other settings alone. The bit in dmFields
    // marks the orientation as set.
    M->dmOrientation = Value == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    M->dmFields |= DM_ORIENTATION;
  }
  // Turning the page changes its width and height, so the cached metrics no longer hold.
  DropDeviceContext();
}

bool TPrinter::Printing() const { return FJob != nullptr; }

int TPrinter::PageNumber() const { return FJob ? FJob->PageNo : 0; }

int TPrinter::PageWidth() {
  const HDC H = Handle();
  return H ? H->HorzRes : 0;
}

int TPrinter::PageHeight() {
  const HDC H = Handle();
  return H ? H->VertRes : 0;
}

void TPrinter::BeginDoc() {
  if (Printing()) throw EPrinter(QStringLiteral("Printing is already in progress"));
  EnsurePrinter();
  if (FDevice.isEmpty()) throw EPrinter(QStringLiteral("No printer is installed"));
  CheckQueue(FDevice);

  auto Job = std::make_unique<TPrintJob>();
  Job->Device = FDevice;
  Job->Driver = drv::GetDriver(FDevice);
  if (!Job->Driver) throw EPrinter(QStringLiteral("Printer \"%1\" is not available").arg(FDevice));
  const auto Papers = drv::PaperList(*Job->Driver);
  {
    const TGlobalLock Lock(FDevMode);
    Job->Settings = spool::SettingsOf(*Job->Driver, Papers, Lock.As<const uint8_t>(), Lock.Size());
  }
  Job->Page = dm::PageOf(*Job->Driver, Papers, Job->Settings);
  Job->Caps = dm::CapsOf(*Job->Driver, Papers, Job->Settings);
  if (!Job->File.OpenUnbuffered())
    throw EPrinter(QStringLiteral("Cannot create a temporary file for the print job in \"%1\": %2")
                       .arg(QDir::tempPath(), Job->File.errorString()));

  const dm::TPage& Pg = Job->Page;
  const bool Land = Job->Settings.Orientation == DMORIENT_LANDSCAPE;
  const dm::TMargins Mg = dm::PrintedMargins(*Job->Driver, Pg, Job->Settings.Orientation);
  const double L = Mg.Left, T = Mg.Top, R = Mg.Right, B = Mg.Bottom;
  Job->Sheet = Land ? QSizeF(Pg.Length, Pg.Width) : QSizeF(Pg.Width, Pg.Length);
  Job->Area = QRectF(L, T, Job->Sheet.width() - L - R, Job->Sheet.height() - T - B);
  if (!(Job->Area.width() > 0 && Job->Area.height() > 0))
    throw EPrinter(QStringLiteral("The paper of printer \"%1\" cannot be laid out").arg(FDevice));
  Job->Writer = std::make_unique<TPdfWriter>(Job->File, FTitle, QStringLiteral("vzprint"));
  Job->Writer->NewPage(Job->Sheet, Job->Caps.LogPixelsX, Job->Area);
  if (!Job->Painter.begin(&Job->Writer->Device()))
    throw EPrinter(QStringLiteral("Cannot start the print job on \"%1\"").arg(FDevice));
  if (Job->Caps.LogPixelsY != Job->Caps.LogPixelsX)  // device pixels are not square
    Job->Painter.scale(1.0, double(Job->Caps.LogPixelsX) / Job->Caps.LogPixelsY);
  Job->PageNo = 1;
  FAborted = false;
  FJob = std::move(Job);
  FJobCanvas = std::make_unique<TPrinterCanvas>(&FJob->Painter, FJob->Caps);
}

void TPrinter::NewPage() {
  if (!FJob) throw EPrinter(QStringLiteral("Printing is not in progress"));
  FJob->Writer->NewPage(FJob->Sheet, FJob->Caps.LogPixelsX, FJob->Area);
  ++FJob->PageNo;
}

void TPrinter::Abort() {
  if (!FJob) return;
  FJobCanvas.reset();
  FJob.reset();  // nothing was sent; the temporary file goes with the job
  FAborted = true;
}

void TPrinter::EndDoc() {
  if (!FJob) throw EPrinter(QStringLiteral("Printing is not in progress"));
  // Whatever happens below, the job and its temporary file are gone afterwards.
  FJobCanvas.reset();  // before the job's painter ends
  std::unique_ptr<TPrintJob> Job = std::move(FJob);
  Job->Painter.end();
  Job->Writer->Finish();
  Job->Writer.reset();
  if (Job->File.error() != QFileDevice::NoError || !Job->File.flush() || !Job->File.seek(0))
    throw EPrinter(QStringLiteral("Cannot write the print job to \"%1\": %2")
                       .arg(Job->File.fileName(), Job->File.errorString()));

  const drv::TDriver& D = *Job->Driver;
  const dm::TSettings& S = Job->Settings;
  const dm::TPage& Pg = Job->Page;
  cups_option_t* Opts = nullptr;
  int N = 0;
  auto Add = [&](const char* K, const QString& V) {
    N = cupsAddOption(K, V.toUtf8().constData(), N, &Opts);
  };
  TFinally FreeOptions([&] { cupsFreeOptions(N, Opts); });

  if (Pg.Custom) {
    const int W = int(std::lround(Pg.Width * 254.0 / 72.0)),
              Len = int(std::lround(Pg.Length * 254.0 / 72.0));
    const QString M = QStringLiteral("Custom.%1x%2mm").arg(MmText(W), MmText(Len));
    Add("media", M);
    Add("PageSize", M);
  } else if (!Pg.Keyword.isEmpty()) {
    Add("media", Pg.Keyword);
    Add("PageSize", Pg.Keyword);
  }
  if (S.Bin >= 0 && S.Bin < int(D.Bins.size()))
    Add(D.BinOption.toUtf8().constData(), D.Bins[size_t(S.Bin)].Keyword);
  // Landscape the way the printer turns it, which the margins were turned for.
  Add("orientation-requested", S.Orientation != DMORIENT_LANDSCAPE ? QStringLiteral("3")
                               : D.LandscapeClockwise()            ? QStringLiteral("5")
                                                                   : QStringLiteral("4"));
  Add("copies", QString::number(S.Copies));
  if (S.Copies > 1)
    Add("multiple-document-handling", S.Collate == DMCOLLATE_TRUE
                                          ? QStringLiteral("separate-documents-collated-copies")
                                          : QStringLiteral("separate-documents-uncollated-copies"));
  if (D.ColorDevice) {
    Add("print-color-mode",
        S.Color == DMCOLOR_COLOR ? QStringLiteral("color") : QStringLiteral("monochrome"));
    const QString& Choice = S.Color == DMCOLOR_COLOR ? D.ColorChoice : D.GrayChoice;
    if (!D.ColorOption.isEmpty() && !Choice.isEmpty())
      Add(D.ColorOption.toUtf8().constData(), Choice);
  }
  if (D.Fields() & DM_DUPLEX) {
    Add("sides", S.Duplex == DMDUP_VERTICAL     ? QStringLiteral("two-sided-long-edge")
                 : S.Duplex == DMDUP_HORIZONTAL ? QStringLiteral("two-sided-short-edge")
                                                : QStringLiteral("one-sided"));
    const QString& K = S.Duplex == DMDUP_VERTICAL     ? D.DuplexLong
                       : S.Duplex == DMDUP_HORIZONTAL ? D.DuplexShort
                                                      : D.DuplexNone;
    if (!K.isEmpty()) Add(D.DuplexOption.toUtf8().constData(), K);
  }
  const drv::TResolution& Res = D.Resolutions[size_t(S.Resolution)];
  if (!Res.Keyword.isEmpty()) {
    // The choice that gives the device metrics' resolution, and the
    // resolution itself for printers that take it as a job attribute.
    Add(Res.Option.toUtf8().constData(), Res.Keyword);
    Add("printer-resolution", Res.X == Res.Y ? QStringLiteral("%1dpi").arg(Res.X)
                                             : QStringLiteral("%1x%2dpi").arg(Res.X).arg(Res.Y));
  }
  for (size_t I = 0; I < D.Extra.size() && I < S.Extra.size(); ++I)
    if (int(S.Extra[I]) != D.Extra[I].Default)
      Add(D.Extra[I].Keyword.toUtf8().constData(), D.Extra[I].Choices[S.Extra[I]].Keyword);

  CheckQueue(Job->Device);  // it may have gone, stopped or closed since BeginDoc
  cups::THttp H = cups::Connect();
  if (!H) throw EPrinter(kServiceDown);
  const QByteArray Dest = D.Queue.toUtf8();
  const QByteArray Title = JobName(FTitle);
  const int Id = cupsCreateJob(H.get(), Dest.constData(),
                               Title.isEmpty() ? nullptr : Title.constData(), N, Opts);
  if (Id <= 0)
    throw EPrinter(QStringLiteral("Printer \"%1\" refused the job: %2")
                       .arg(Job->Device, QString::fromUtf8(cupsLastErrorString())));
  // The job could not be sent: the scheduler keeps what it has made of it
  // until it is cancelled, on a connection of its own (this one may be
  // broken). The message says which part failed, why, and whether the job
  // is gone.
  auto Fail = [&](const QString& What) {
    const QString Why = QString::fromUtf8(cupsLastErrorString());
    cups::THttp Again = cups::Connect();
    const bool Cancelled =
        Again && cupsCancelJob2(Again.get(), Dest.constData(), Id, 0) <= IPP_STATUS_OK_CONFLICTING;
    throw EPrinter(QStringLiteral("印刷ジョブを「%1」へ送れませんでした（%2: %3）。")
                       .arg(Job->Device, What, Why) +
                   (Cancelled ? QStringLiteral("ジョブは取り消しました。")
                              : QStringLiteral("ジョブ %1 を取り消せませんでした。").arg(Id)));
  };
  if (cupsStartDocument(H.get(), Dest.constData(), Id, "document.pdf", CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE)
    Fail(QStringLiteral("start"));
  QByteArray Chunk;
  while (!(Chunk = Job->File.read(64 * 1024)).isEmpty())
    if (cupsWriteRequestData(H.get(), Chunk.constData(), size_t(Chunk.size())) !=
        HTTP_STATUS_CONTINUE)
      Fail(QStringLiteral("send"));
  if (cupsFinishDocument(H.get(), Dest.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    Fail(QStringLiteral("finish"));
  FLastJobId = Id;
}

TPrinter* Printer() {
  // Created on the first call and shared by all callers, who must not delete it.
  static TPrinter P;
  return &P;
}

}  // namespace vz
