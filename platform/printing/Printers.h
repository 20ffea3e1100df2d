#pragma once
// The print system as the components see it, over CUPS (libcups):
//  - printer enumeration (EnumPrinters), printer handles (OpenPrinter),
//  - device-mode blocks (TDevMode followed by the driver's private bytes) in
//    movable memory handles (GlobalAlloc/GlobalLock/...), their merge and the
//    driver's dialog (DocumentProperties), the driver's papers, bins and other
//    capabilities (DeviceCapabilities),
//  - forms: custom paper sizes kept by this layer across program runs,
//  - the shared printer object Printer() with its device metrics, canvas and jobs.
//
// Every call works on the scheduler named by CUPS_SERVER (or libcups' default)
// and never waits long for one that does not answer: then there is no printer
// and every call takes its no-printer path (0 printers, failures, empty lists).
//
// Units: device sizes in device pixels, resolutions in dots per inch,
// dmPaperWidth/dmPaperLength in 0.1 mm, form sizes in 0.001 mm.
//
// Printer names: the CUPS queue name; a queue whose description (printer-info)
// is its name with spaces in place of '_' is listed under that description
// ("Office_Laser" described "Office Laser" is the printer "Office Laser";
// queue names cannot hold spaces). Every call accepts either name.
//
// Hidden printers (PRINTER_ATTRIBUTE_HIDDEN): the temporary queues that the
// scheduler makes on its own for discovered driverless printers, and queues
// whose PPD says *vzHidden: True (internal queues such as a proof queue).

#include "graphics/Canvas.h"
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTimer;
class QWidget;

namespace vz {

// ---- Device-mode record ----------------------------------------------------
// Our own layout of the platform's wide device-mode record: 220 bytes,
// little-endian, no padding. A device-mode block is this record followed by
// dmDriverExtra bytes private to the printer's driver.
constexpr int CCHDEVICENAME = 32;  // characters of dmDeviceName, terminator included
constexpr int CCHFORMNAME = 32;    // characters of dmFormName; a 32-unit name has no terminator

#pragma pack(push, 1)
struct TDevMode {
  char16_t dmDeviceName[CCHDEVICENAME];  // printer name, cut to 31 characters
  uint16_t dmSpecVersion;                // DM_SPECVERSION
  uint16_t dmDriverVersion;              // version of the private layout
  uint16_t dmSize;                       // size of this record: 220
  uint16_t dmDriverExtra;                // bytes of private data behind the record
  uint32_t dmFields;                     // DM_* bits: the members the printer supports
  int16_t dmOrientation;                 // DMORIENT_*
  int16_t dmPaperSize;                   // DMPAPER_* or a driver's paper number
  int16_t dmPaperLength;                 // paper height in 0.1 mm (custom sizes)
  int16_t dmPaperWidth;                  // paper width in 0.1 mm (custom sizes)
  int16_t dmScale;                       // percent
  int16_t dmCopies;                      // number of copies
  int16_t dmDefaultSource;               // DMBIN_* or a driver's bin number
  int16_t dmPrintQuality;                // x resolution in dpi (or DMRES_*)
  int16_t dmColor;                       // DMCOLOR_*
  int16_t dmDuplex;                      // DMDUP_*
  int16_t dmYResolution;                 // y resolution in dpi
  int16_t dmTTOption;                    // TrueType handling (not used)
  int16_t dmCollate;                     // DMCOLLATE_*
  char16_t dmFormName[CCHFORMNAME];      // form (paper) name; no terminator when it fills the field
  uint16_t dmLogPixels;                  // display only
  uint32_t dmBitsPerPel;                 // display only
  uint32_t dmPelsWidth;                  // display only
  uint32_t dmPelsHeight;                 // display only
  uint32_t dmNup;                        // shares its place with the display flags
  uint32_t dmDisplayFrequency;           // display only
  uint32_t dmICMMethod;                  // colour management (not used)
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
  uint32_t dmPanningWidth;
  uint32_t dmPanningHeight;
};
#pragma pack(pop)
static_assert(sizeof(TDevMode) == 220, "device-mode record must be 220 bytes");
static_assert(offsetof(TDevMode, dmFields) == 72 && offsetof(TDevMode, dmOrientation) == 76 &&
                  offsetof(TDevMode, dmColor) == 92 && offsetof(TDevMode, dmFormName) == 102 &&
                  offsetof(TDevMode, dmBitsPerPel) == 168 && offsetof(TDevMode, dmICMMethod) == 188,
              "device-mode record layout");
using PDevMode = TDevMode*;
using DEVMODEW = TDevMode;

constexpr uint16_t DM_SPECVERSION = 0x0401;

// dmFields bits.
enum : uint32_t {
  DM_ORIENTATION = 0x00000001,
  DM_PAPERSIZE = 0x00000002,
  DM_PAPERLENGTH = 0x00000004,
  DM_PAPERWIDTH = 0x00000008,
  DM_SCALE = 0x00000010,
  DM_POSITION = 0x00000020,
  DM_NUP = 0x00000040,
  DM_COPIES = 0x00000100,
  DM_DEFAULTSOURCE = 0x00000200,
  DM_PRINTQUALITY = 0x00000400,
  DM_COLOR = 0x00000800,
  DM_DUPLEX = 0x00001000,
  DM_YRESOLUTION = 0x00002000,
  DM_TTOPTION = 0x00004000,
  DM_COLLATE = 0x00008000,
  DM_FORMNAME = 0x00010000,
  DM_LOGPIXELS = 0x00020000,
  DM_BITSPERPEL = 0x00040000,
  DM_PELSWIDTH = 0x00080000,
  DM_PELSHEIGHT = 0x00100000,
  DM_DISPLAYFLAGS = 0x00200000,
  DM_DISPLAYFREQUENCY = 0x00400000,
  DM_ICMMETHOD = 0x00800000,
  DM_ICMINTENT = 0x01000000,
  DM_MEDIATYPE = 0x02000000,
  DM_DITHERTYPE = 0x04000000,
  DM_PANNINGWIDTH = 0x08000000,
  DM_PANNINGHEIGHT = 0x10000000
};

enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : int16_t { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : int16_t { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };
enum : int16_t { DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4 };

// Bin numbers. Bins that match none of these get numbers from DMBIN_USER up.
enum : int16_t {
  DMBIN_UPPER = 1,
  DMBIN_ONLYONE = 1,
  DMBIN_LOWER = 2,
  DMBIN_MIDDLE = 3,
  DMBIN_MANUAL = 4,
  DMBIN_ENVELOPE = 5,
  DMBIN_ENVMANUAL = 6,
  DMBIN_AUTO = 7,
  DMBIN_TRACTOR = 8,
  DMBIN_SMALLFMT = 9,
  DMBIN_LARGEFMT = 10,
  DMBIN_LARGECAPACITY = 11,
  DMBIN_CASSETTE = 14,
  DMBIN_FORMSOURCE = 15,
  DMBIN_USER = 256
};

// Paper numbers of the standard sizes. Papers that match none of these get
// numbers above DMPAPER_USER, stable for a printer's driver.
enum : int16_t {
  DMPAPER_LETTER = 1,
  DMPAPER_LETTERSMALL = 2,
  DMPAPER_TABLOID = 3,
  DMPAPER_LEDGER = 4,
  DMPAPER_LEGAL = 5,
  DMPAPER_STATEMENT = 6,
  DMPAPER_EXECUTIVE = 7,
  DMPAPER_A3 = 8,
  DMPAPER_A4 = 9,
  DMPAPER_A4SMALL = 10,
  DMPAPER_A5 = 11,
  DMPAPER_B4 = 12,
  DMPAPER_B5 = 13,
  DMPAPER_FOLIO = 14,
  DMPAPER_QUARTO = 15,
  DMPAPER_10X14 = 16,
  DMPAPER_11X17 = 17,
  DMPAPER_NOTE = 18,
  DMPAPER_ENV_9 = 19,
  DMPAPER_ENV_10 = 20,
  DMPAPER_ENV_11 = 21,
  DMPAPER_ENV_12 = 22,
  DMPAPER_ENV_14 = 23,
  DMPAPER_ENV_DL = 27,
  DMPAPER_ENV_C5 = 28,
  DMPAPER_ENV_C3 = 29,
  DMPAPER_ENV_C4 = 30,
  DMPAPER_ENV_C6 = 31,
  DMPAPER_ENV_C65 = 32,
  DMPAPER_ENV_B4 = 33,
  DMPAPER_ENV_B5 = 34,
  DMPAPER_ENV_B6 = 35,
  DMPAPER_ENV_ITALY = 36,
  DMPAPER_ENV_MONARCH = 37,
  DMPAPER_ENV_PERSONAL = 38,
  DMPAPER_FANFOLD_US = 39,
  DMPAPER_ISO_B4 = 42,
  DMPAPER_JAPANESE_POSTCARD = 43,
  DMPAPER_A2 = 66,
  DMPAPER_DBL_JAPANESE_POSTCARD = 69,
  DMPAPER_A6 = 70,
  DMPAPER_JENV_KAKU2 = 71,
  DMPAPER_JENV_KAKU3 = 72,
  DMPAPER_JENV_CHOU3 = 73,
  DMPAPER_JENV_CHOU4 = 74,
  DMPAPER_B6_JIS = 88,
  DMPAPER_JENV_YOU4 = 91,
  DMPAPER_USER = 256
};

// DocumentProperties modes (combinable bits) and dialog results.
enum : uint32_t { DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8 };
enum : int { IDOK = 1, IDCANCEL = 2 };

// DeviceCapabilities queries. Entry layouts with a buffer:
//  DC_PAPERS        uint16_t per paper            DC_PAPERNAMES  64 char16_t per paper
//  DC_BINS          uint16_t per bin              DC_BINNAMES    24 char16_t per bin
//  DC_PAPERSIZE     TPoint (0.1 mm, upright) per paper
//  DC_ENUMRESOLUTIONS two int32_t (x, y dpi) per resolution
//  DC_MEDIAREADY    64 char16_t per paper name (the papers that the printer offers)
// Without a buffer they return the number of entries. DC_FIELDS, DC_SIZE,
// DC_EXTRA, DC_VERSION, DC_DUPLEX (1/0), DC_COPIES (max copies), DC_COLLATE
// (1/0), DC_COLORDEVICE (1/0), DC_ORIENTATION (90, or 270 for a printer that
// turns landscape clockwise) return their value directly.
// A failure (unknown printer, no scheduler) returns -1.
enum : uint16_t {
  DC_FIELDS = 1,
  DC_PAPERS = 2,
  DC_PAPERSIZE = 3,
  DC_MINEXTENT = 4,
  DC_MAXEXTENT = 5,
  DC_BINS = 6,
  DC_DUPLEX = 7,
  DC_SIZE = 8,
  DC_EXTRA = 9,
  DC_VERSION = 10,
  DC_DRIVER = 11,
  DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13,
  DC_PAPERNAMES = 16,
  DC_ORIENTATION = 17,
  DC_COPIES = 18,
  DC_COLLATE = 22,
  DC_COLORDEVICE = 32,
  DC_MEDIAREADY = 29
};
constexpr int CCHPAPERNAME = 64;  // characters per DC_PAPERNAMES entry
constexpr int CCHBINNAME = 24;    // characters per DC_BINNAMES entry

// ---- Movable memory handles -------------------------------------------------
// The memory that holds a device-mode block. Handles are checked: a freed or
// unknown handle locks to nullptr and has size 0.
struct TGlobalBlock;
using HGLOBAL = TGlobalBlock*;
enum : uint32_t { GMEM_FIXED = 0, GMEM_MOVEABLE = 2, GMEM_ZEROINIT = 0x40, GHND = 0x42 };
HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes);  // nullptr when Bytes is 0 or too big
HGLOBAL GlobalFree(HGLOBAL Mem);                    // nullptr on success, Mem when unknown
void* GlobalLock(HGLOBAL Mem);                      // the bytes; nullptr for a bad handle
bool GlobalUnlock(HGLOBAL Mem);                     // true while still locked
size_t GlobalSize(HGLOBAL Mem);                     // bytes; 0 for a bad handle

// Locks a block for the lifetime of the guard and unlocks it on every path.
// Data() is nullptr for a bad handle (or nullptr).
class TGlobalLock {
public:
  explicit TGlobalLock(HGLOBAL Mem) : FMem(Mem), FData(Mem ? GlobalLock(Mem) : nullptr) {}
  ~TGlobalLock() { Unlock(); }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  void* Data() const { return FData; }
  template <class T>
  T* As() const {
    return static_cast<T*>(FData);
  }
  size_t Size() const { return GlobalSize(FMem); }
  void Unlock() {
    if (FData) GlobalUnlock(FMem);
    FData = nullptr;
  }
  // Leaves the block locked beyond the guard (a caller unlocks it later).
  void* Keep() {
    void* P = FData;
    FData = nullptr;
    return P;
  }

private:
  HGLOBAL FMem;
  void* FData;
};

// ---- Printers ------------------------------------------------------------------
enum : uint32_t { PRINTER_ENUM_DEFAULT = 1, PRINTER_ENUM_LOCAL = 2, PRINTER_ENUM_CONNECTIONS = 4 };
enum : uint32_t {
  PRINTER_ATTRIBUTE_QUEUED = 0x1,
  PRINTER_ATTRIBUTE_DEFAULT = 0x4,
  PRINTER_ATTRIBUTE_SHARED = 0x8,
  PRINTER_ATTRIBUTE_NETWORK = 0x10,
  PRINTER_ATTRIBUTE_HIDDEN = 0x20,
  PRINTER_ATTRIBUTE_LOCAL = 0x40
};

// One printer as the level-4 enumeration reports it.
struct PRINTER_INFO_4 {
  QString pPrinterName;     // the queue name
  QString pServerName;      // empty for the scheduler's own queues
  uint32_t Attributes = 0;  // PRINTER_ATTRIBUTE_* (HIDDEN, DEFAULT, LOCAL, NETWORK, SHARED)
};

// Enumerates the printers in a stable order (by name, ignoring letter case),
// hidden ones included. Flags: PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS for
// all, PRINTER_ENUM_DEFAULT for the default printer only. Name must be empty and
// Level 4. Returns false, with Printers empty, when no scheduler answers.
bool EnumPrinters(uint32_t Flags, const QString& Name, uint32_t Level,
                  std::vector<PRINTER_INFO_4>& Printers);
// The system's default printer; empty when there is none. When no default is
// set, the first non-hidden printer of the enumeration.
QString GetDefaultPrinter();
// Why a job cannot start on the printer Device now, as a sentence for the
// user; empty when it can: the print service does not answer, the printer
// does not exist, is stopped or does not accept jobs. With an empty Device
// only the print service is asked about.
QString PrinterProblem(const QString& Device);

// Print jobs. A job the scheduler has accepted may still wait, be held
// (its backend could not write, a hold was asked for), stop or be aborted:
// an application asks for the state of the job that EndDoc sent
// (TPrinter::LastJobId) to tell the user.
enum TJobState { jsPending, jsHeld, jsProcessing, jsStopped, jsCanceled, jsAborted, jsCompleted };
struct JOB_INFO {
  int JobId = 0;
  QString pPrinterName;  // the queue
  QString pDocument;     // the job's title
  TJobState State = jsPending;
  // Why, for the user: the wording of the scheduler's reasons (JobStatusText),
  // then its own message when it has one; empty when it gives none.
  QString pStatus;
  // The scheduler's reasons as it gives them (keywords of the job, then of its
  // printer, such as "job-hold-until-specified" or "media-empty"), and its
  // message (the job's, else the printer's).
  QStringList Reasons;
  QString Message;
  // The job has not ended and its printer is stopped: a pending job waits
  // until someone starts the printer again.
  bool PrinterStopped = false;
};
// The job's state as the scheduler reports it now; false when no scheduler
// answers or it knows no such job. A job that has not ended carries its
// printer's reasons too (media empty or jammed, offline, a door open, a stop);
// a stopped printer's own message (an administrator's reason) is the message.
// An ended job carries no "processing-to-stop-point": a completed job reads as
// completed.
bool GetJob(int JobId, JOB_INFO& Job);

// What a job's state means for its user.
// Ended: completed, cancelled or aborted; nothing more will happen to it.
bool JobEnded(const JOB_INFO& Job);
// Failed: cancelled or aborted (by the printer, the print system or someone).
bool JobFailed(const JOB_INFO& Job);
// Waits on someone: held, stopped, or pending on a stopped printer.
bool JobWaitsOnSomeone(const JOB_INFO& Job);
// One sentence for the user: the state, then in brackets the printer (Printer,
// else the job's queue) and the reasons in words ("印刷ジョブは保留されています
// (Office: 保留が指定されています)", "印刷しています (Office: 用紙がありません)",
// "印刷が完了しました (Office)", "印刷ジョブは取り消されました (Office: ...)").
QString JobStateText(const JOB_INFO& Job, const QString& Printer = QString());

// Follows a job after it was sent, without blocking the event loop: looks at
// it at once, then after 0.25, 0.5, 1 and 2 s and every 2 s after that, as
// long as it is pending or processing, for at most LimitMs. OnState receives
// the first state and every change (of state, reasons or message); Final is
// true for the last call: the job ended or waits on someone (held, stopped),
// the limit passed, or the print system forgot the job or stopped answering
// (then Job.JobId is 0). Runs on the UI thread; the timer is a child of
// TimerParent named TimerName (so that a window's tests can find it).
class TJobFollower {
public:
  using TStateEvent = std::function<void(const JOB_INFO& Job, bool Final)>;
  TJobFollower(QObject* TimerParent, const QString& TimerName);
  ~TJobFollower();
  TJobFollower(const TJobFollower&) = delete;
  TJobFollower& operator=(const TJobFollower&) = delete;
  void Follow(int JobId, TStateEvent OnState, int LimitMs = kDefaultLimitMs);
  void Stop();  // no more calls
  bool Following() const;
  int JobId() const { return FJobId; }
  static constexpr int kDefaultLimitMs = 120000;

private:
  void Look();
  QTimer* FTimer;
  int FJobId = 0;
  int FLooks = 0;
  qint64 FStarted = 0;
  int FLimitMs = 0;
  TStateEvent FOnState;
  JOB_INFO FLast;
  bool FHaveLast = false;
};

// The same for a program without an event loop (a batch run): follows the
// job, blocking, until it ends, waits on someone or LimitMs passes; OnChange
// for the first state and every change. The last state; false when the print
// system did not answer or forgot the job.
bool FollowJob(int JobId, int LimitMs, const std::function<void(const JOB_INFO& Job)>& OnChange,
               JOB_INFO& Last);
// The wording of one of the scheduler's keywords for a job or a printer
// ("media-empty" and "media-empty-error": 用紙がありません); a keyword without
// a wording comes back as it is.
QString JobReasonText(const QString& Keyword);
// The reasons worded and joined with "、", keywords that only restate the
// job's state ("none", "job-printing") left out, then ": " and the message
// when there is one.
QString JobStatusText(const QStringList& Reasons, const QString& Message);

// Printer handles.
struct TPrinterHandle;
using HANDLE = TPrinterHandle*;
enum : uint32_t {
  PRINTER_ACCESS_ADMINISTER = 0x4,
  PRINTER_ACCESS_USE = 0x8,
  PRINTER_ALL_ACCESS = 0xF000C
};
struct PRINTER_DEFAULTSW {
  QString pDatatype;                   // not used
  const TDevMode* pDevMode = nullptr;  // not used
  uint32_t DesiredAccess = PRINTER_ACCESS_USE;
};
// Opens a printer by its name; Defaults may be nullptr (use access). False
// with *Printer = nullptr when the printer does not exist.
bool OpenPrinter(const QString& PrinterName, HANDLE* Printer, const PRINTER_DEFAULTSW* Defaults);
bool ClosePrinter(HANDLE Printer);

// The driver's view of a device-mode block.
//  Mode 0: returns the full size of the printer's blocks (record + private bytes).
//  DM_OUT_BUFFER without DM_IN_BUFFER: writes the driver's defaults into Out.
//  DM_IN_BUFFER | DM_OUT_BUFFER (10): merge. In is checked and completed against
//    the printer; the result goes to Out (In and Out may be the same block).
//    A member the printer refuses (unknown paper, bin, colour on a monochrome
//    printer, ...) keeps the driver's value. dmFields of the result carries a
//    bit exactly for what the printer supports. Returns IDOK.
//    A damaged block (wrong dmSize or dmDriverExtra, bad private data) is refused
//    as a whole: Out receives the driver's defaults and the result is -1.
//  Mode 14 (DM_IN_PROMPT added): merge, then the driver's dialog with every
//    option of the printer (modal over Parent, shown by the dialog hook that
//    the user-interface layer installs, see DriverSheet.h); IDOK when confirmed
//    (Out holds the user's choice), IDCANCEL otherwise (Out holds the merge),
//    also when no dialog hook is installed.
//    The dialog (object name "DriverDialog") holds "PaperCombo", "BinCombo",
//    "OrientationCombo", "ResolutionCombo", "ColorCombo", "DuplexCombo",
//    "CopiesSpin", "CollateCheck", "Option_<PPD keyword>" for the printer's
//    other options, and "Buttons" (OK, Cancel), as far as the printer has them.
// Out must hold the full size; blocks from GlobalLock are checked against their
// handle's size. Returns -1 for a bad printer handle or device name.
int DocumentProperties(QWidget* Parent, HANDLE Printer, const QString& DeviceName, TDevMode* Out,
                       const TDevMode* In, uint32_t Mode);
// Whether Size bytes at Data form a block that the printer Device accepts as
// its own (sizes, private layout and values in range). Why says what is wrong.
bool DevModeIsValid(const QString& Device, const void* Data, size_t Size, QString* Why = nullptr);

// Capabilities of a printer's driver (see DC_* above). DevMode is not used.
int DeviceCapabilities(const QString& Device, const QString& Port, uint16_t Capability,
                       void* Output, const TDevMode* DevMode = nullptr);

// ---- Forms: custom paper sizes ------------------------------------------------------
// Kept in a per-user store of this layer (the file named by VZ_FORMS_FILE, else
// $XDG_CONFIG_HOME/vzprint/forms.json), shared by all printers, written
// atomically. A printer that accepts custom sizes lists the forms that fit it
// among its papers, after its own papers.
enum : uint32_t { FORM_USER = 0, FORM_BUILTIN = 1, FORM_PRINTER = 2 };
struct SIZEL {
  int32_t cx = 0, cy = 0;
};  // 0.001 mm
struct RECTL {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};  // 0.001 mm
struct FORM_INFO_1 {
  uint32_t Flags = FORM_USER;  // FORM_USER for stored forms, FORM_PRINTER for the printer's papers
  QString pName;               // up to 63 characters
  SIZEL Size;                  // paper size, upright
  RECTL ImageableArea;         // printable rectangle within the paper
};
// The printer handle must be opened with PRINTER_ACCESS_ADMINISTER (PRINTER_ALL_ACCESS)
// for the three changes. AddForm fails when a form or a printer paper of that
// name exists; SetForm replaces a stored form (false for a printer's own paper
// or an unknown name); DeleteForm removes a stored form. Level must be 1.
bool AddForm(HANDLE Printer, uint32_t Level, const FORM_INFO_1* Form);
bool SetForm(HANDLE Printer, const QString& FormName, uint32_t Level, const FORM_INFO_1* Form);
bool DeleteForm(HANDLE Printer, const QString& FormName);
// The printer's own papers (FORM_PRINTER) followed by the stored forms (FORM_USER).
bool EnumForms(HANDLE Printer, uint32_t Level, std::vector<FORM_INFO_1>& Forms);
// Printer forms exist on this platform.
constexpr int VER_PLATFORM_WIN32_NT = 2;
inline constexpr int Win32Platform = VER_PLATFORM_WIN32_NT;

// ---- The shared printer object --------------------------------------------------------
enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinterCanvas;
class TPrintJob;

class TPrinter {
public:
  TPrinter();
  ~TPrinter();  // aborts a running job, frees its device-mode block
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Printer names in enumeration order (hidden printers included), enumerated
  // afresh on every call; empty without a scheduler.
  QStringList Printers() const;
  // Position of the current printer in Printers(); the default printer is chosen
  // when none is yet. -1 when there is no printer.
  int PrinterIndex();
  // Chooses a printer by position; -1 chooses the default printer. A new printer
  // starts from its driver's default device mode. EPrinter for a position out
  // of range, while printing, or when there is no printer.
  void SetPrinterIndex(int Index);

  // The current printer's device, driver and port names and the handle of the
  // device-mode block the object holds for it (the object owns the block).
  // Without printers: empty names and a null handle.
  void GetPrinter(QString& Device, QString& Driver, QString& Port, HGLOBAL& DevMode);
  // Makes Device the current printer. DevMode nullptr: a new block with the
  // driver's defaults. The handle of the current block: the block is kept (the
  // edited settings apply) and the device context is dropped, so the next
  // metric or job uses them. Any other handle: the object takes it over (and
  // frees its old block); its contents are checked like a merge. EPrinter when
  // Device names no printer or while printing.
  void SetPrinter(const QString& Device, const QString& Driver, const QString& Port,
                  HGLOBAL DevMode);

  // The device context: metrics of the current printer with its current device
  // mode (see GetDeviceCaps). nullptr when there is no printer.
  HDC Handle();
  // The printer canvas: in device pixels, origin at the corner of the printable
  // area. While printing it is the job's canvas, drawing onto the job's page
  // and valid until EndDoc or Abort. Otherwise it is the measuring canvas: one
  // canvas for the object's whole life, so a pointer to it stays valid across
  // jobs and changes of the printer or its device mode (re-selecting the
  // current printer included); after such a change it takes the new metrics
  // at the next call of Canvas(), keeping its font, pen, brush and mapping.
  TCanvas* Canvas();

  TPrinterOrientation Orientation();
  void SetOrientation(TPrinterOrientation Value);  // EPrinter while printing
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }

  // Starts a job on the current printer: EPrinter when there is no printer or
  // the queue is gone, stopped or not accepting jobs, or when a job is running.
  void BeginDoc();
  void NewPage();  // EPrinter when not printing
  // Sends the job (one PDF, job options from the device mode). EPrinter when the
  // scheduler refuses it; the temporary file is removed on every path.
  void EndDoc();
  void Abort();  // discards the job; nothing is sent
  bool Printing() const;
  bool Aborted() const { return FAborted; }
  int PageNumber() const;  // 1 on the first page of a job, 0 outside
  int PageWidth();         // HORZRES
  int PageHeight();        // VERTRES
  // Id of the last job sent by EndDoc (CUPS job id), 0 before the first.
  int LastJobId() const { return FLastJobId; }
  // Changes whenever the printer or its device mode is set (SetPrinterIndex,
  // SetPrinter, SetOrientation, a block rebuilt): whoever put its own
  // settings on the shared object can tell whether anything replaced them.
  uint64_t Generation() const { return FGeneration; }

private:
  void EnsurePrinter();
  void DropDeviceContext();
  QString FDevice;             // current printer, empty until chosen
  HGLOBAL FDevMode = nullptr;  // owned
  std::unique_ptr<TDeviceCaps> FCaps;
  std::unique_ptr<TPrinterCanvas> FCanvas;     // measuring, for the object's life
  bool FCanvasStale = false;                   // FCanvas has an old printer's metrics
  std::unique_ptr<TPrinterCanvas> FJobCanvas;  // on the job's painter
  std::unique_ptr<TPrintJob> FJob;
  QString FTitle;
  bool FAborted = false;
  int FLastJobId = 0;
  uint64_t FGeneration = 0;
};

// The process's one printer object.
TPrinter* Printer();

}  // namespace vz
