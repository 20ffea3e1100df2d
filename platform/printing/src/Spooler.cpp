// Spooler-style functions: memory handles, enumeration, printer handles, the
// driver's device-mode services and capabilities, forms.

#include "Spooler.h"

#include "Cups.h"
#include "core/Finally.h"
#include "Forms.h"
#include "printing/Printers.h"

#include <QMutex>
#include <cups/cups.h>
#include <cmath>
#include <cstring>
#include <set>

namespace vz {

// ---------------------------------------------------------------------------
// Memory handles

struct TGlobalBlock {
  // The vector's size is the block's size. GlobalLock hands out a pointer into it, so that pointer
  // lasts only until the block is resized or freed.
  std::vector<uint8_t> Bytes;
  int Locks = 0;
};

namespace {
// Guards the set and each block's lock count and size, not the bytes that a caller reads or writes
// through a locked pointer.
QMutex gBlocksLock;
// A handle is the address of its block, and being in this set is what makes it valid.
std::set<TGlobalBlock*> gBlocks;
constexpr size_t kMaxBlock = 64 * 1024 * 1024;

// Call with gBlocksLock held. H is only compared as an address and never read through, so a handle
// that was already freed can be asked about.
bool Live(HGLOBAL H) { return H && gBlocks.count(H); }
}  // namespace

// The flags are ignored, as each block is zeroed whatever they say.
HGLOBAL GlobalAlloc(uint32_t, size_t Bytes) {
  // No block is ever empty, here or in ResizeBlock, so that a GlobalSize of 0 can only mean a dead
  // handle.
  if (Bytes == 0 || Bytes > kMaxBlock) return nullptr;
  auto* B = new TGlobalBlock;
  B->Bytes.assign(Bytes, 0);  // always zeroed
  QMutexLocker L(&gBlocksLock);
  gBlocks.insert(B);
  return B;
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  QMutexLocker L(&gBlocksLock);
  // The result runs backwards: null is success, and the handle itself comes back when it was not
  // live, for example on a second free.
  if (!Live(Mem)) return Mem;
  gBlocks.erase(Mem);
  delete Mem;
  return nullptr;
}

void* GlobalLock(HGLOBAL Mem) {
  QMutexLocker L(&gBlocksLock);
  if (!Live(Mem)) return nullptr;
  ++Mem->Locks;
  return Mem->Bytes.data();
}

// True means that the block is still locked. After two locks the first unlock returns true and the
// second false. A third also returns false and leaves the count at 0, so false alone does not tell
// the last unlock from a failed one.
bool GlobalUnlock(HGLOBAL Mem) {
  QMutexLocker L(&gBlocksLock);
  if (!Live(Mem) || Mem->Locks == 0) return false;
  return --Mem->Locks > 0;
}

size_t GlobalSize(HGLOBAL Mem) {
  QMutexLocker L(&gBlocksLock);
  return Live(Mem) ? Mem->Bytes.size() : 0;
}

namespace spool {

// Measures the room from P to the end of the block that holds it, for callers that were given a
// bare pointer. In a block of 1000 bytes, a pointer 200 bytes in has 800 left.
size_t BlockBytesFrom(const void* P, bool* InBlock) {
  QMutexLocker L(&gBlocksLock);
  const auto* C = static_cast<const uint8_t*>(P);
  for (TGlobalBlock* B : gBlocks) {
    const uint8_t* Begin = B->Bytes.data();
    // The end is exclusive: a pointer just past a block's last byte does not belong to it.
    if (C >= Begin && C < Begin + B->Bytes.size()) {
      if (InBlock) *InBlock = true;
      return size_t(Begin + B->Bytes.size() - C);
    }
  }
  // The memory did not come from GlobalAlloc, so its size is unknown here. InBlock tells the
  // caller to find another measure or to rely on its own precondition.
  if (InBlock) *InBlock = false;
  return 0;
}

bool ResizeBlock(HGLOBAL Mem, size_t Bytes) {
  QMutexLocker L(&gBlocksLock);
  if (!Live(Mem) || Bytes == 0 || Bytes > kMaxBlock) return false;
  // The handle stays the same but the bytes may move, so a pointer locked earlier must be fetched
  // again, as TPrinter::SetPrinter does. Growth is filled with zeros and shrinking cuts the tail.
  Mem->Bytes.resize(Bytes, 0);
  return true;
}

dm::TSettings SettingsOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                         const uint8_t* Data, size_t Size) {
  // The check has to come first because Decode is given no size. A null or malformed block yields
  // the driver's defaults as a whole, never a mixture of both.
  if (Data && dm::CheckStructure(D, Data, Size, nullptr)) return dm::Decode(D, Papers, Data);
  return dm::Defaults(D, Papers);
}

}  // namespace spool

// ---------------------------------------------------------------------------
// Enumeration

namespace {
bool HiddenQueue(const cups::TQueue& Q) {
  // Decided before the driver is looked up. A queue for which no driver is found counts as
  // visible.
  if (Q.Temporary) return true;
  const auto D = drv::DriverFor(Q);
  return D && D->Hidden;
}
}  // namespace

bool EnumPrinters(uint32_t Flags, const QString& Name, uint32_t Level,
                  std::vector<PRINTER_INFO_4>& Printers) {
  Printers.clear();
  // Only level 4 without a name is served. False means a wrong request or no list from the
  // scheduler, while true with an empty list means that nothing matched.
  if (Level != 4 || !Name.isEmpty()) return false;
  std::vector<cups::TQueue> Queues;
  if (!cups::ListQueues(Queues)) return false;
  QString Default = cups::DefaultQueue();
  std::vector<PRINTER_INFO_4> All;
  for (const cups::TQueue& Q : Queues) {
    PRINTER_INFO_4 I;
    I.pPrinterName = Q.Name;
    I.Attributes = Q.Remote ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
    if (Q.Shared) I.Attributes |= PRINTER_ATTRIBUTE_SHARED;
    // A hidden queue is marked but still listed, so leaving it out is up to the caller.
    if (HiddenQueue(Q)) I.Attributes |= PRINTER_ATTRIBUTE_HIDDEN;
    All.push_back(std::move(I));
  }
  bool HaveDefault = false;
  for (PRINTER_INFO_4& I : All)
    if (I.pPrinterName == Default) {
      I.Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
      HaveDefault = true;
    }
  // When the default name matches no queue, the first queue that is not hidden stands in. With
  // hidden A, then B and C, B gets the mark; if all are hidden, none does. A default that was
  // matched by name keeps the mark even when hidden.
  if (!HaveDefault)
    for (PRINTER_INFO_4& I : All)
      if (!(I.Attributes & PRINTER_ATTRIBUTE_HIDDEN)) {
        I.Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        break;
      }
  // This flag wins over the others: local and network queues are not told apart, and the list
  // holds the default or nothing.
  if (Flags & PRINTER_ENUM_DEFAULT) {
    for (PRINTER_INFO_4& I : All)
      if (I.Attributes & PRINTER_ATTRIBUTE_DEFAULT) Printers.push_back(I);
    return true;
  }
  // With neither flag set the list stays empty, and the call still succeeds.
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) {
    for (PRINTER_INFO_4& I : All) {
      const bool Local = !(I.Attributes & PRINTER_ATTRIBUTE_NETWORK);
      if ((Local && (Flags & PRINTER_ENUM_LOCAL)) || (!Local && (Flags & PRINTER_ENUM_CONNECTIONS)))
        Printers.push_back(I);
    }
  }
  return true;
}

QString GetDefaultPrinter() {
  std::vector<PRINTER_INFO_4> P;
  // No answer from the scheduler and no default printer both give an empty name.
  if (!EnumPrinters(PRINTER_ENUM_DEFAULT, QString(), 4, P) || P.empty()) return {};
  return P.front().pPrinterName;
}

// ---------------------------------------------------------------------------
// Printer handles

struct TPrinterHandle {
  QString Name;
  // Looked at only when a form is added, changed or deleted, through AdminHandle.
  uint32_t Access = PRINTER_ACCESS_USE;
};

namespace {
QMutex gHandlesLock;
std::set<TPrinterHandle*> gHandles;

// Copies the fields out under the lock, so that callers never touch the handle itself, which
// another thread may close meanwhile. Either output may be null.
bool HandleName(HANDLE H, QString* Name, uint32_t* Access) {
  QMutexLocker L(&gHandlesLock);
  if (!H || !gHandles.count(H)) return false;
  if (Name) *Name = H->Name;
  if (Access) *Access = H->Access;
  return true;
}
}  // namespace

bool OpenPrinter(const QString& PrinterName, HANDLE* Printer, const PRINTER_DEFAULTSW* Defaults) {
  if (!Printer) return false;
  *Printer = nullptr;
  cups::TQueue Q;
  if (!cups::GetQueue(PrinterName, Q)) return false;
  // Keeps the name as the queue reports it, which need not be the text the caller passed.
  auto* H = new TPrinterHandle{Q.Name, Defaults ? Defaults->DesiredAccess : PRINTER_ACCESS_USE};
  QMutexLocker L(&gHandlesLock);
  gHandles.insert(H);
  *Printer = H;
  return true;
}

bool ClosePrinter(HANDLE Printer) {
  QMutexLocker L(&gHandlesLock);
  // Membership is tested before the handle is read, so closing it twice returns false.
  if (!Printer || !gHandles.count(Printer)) return false;
  gHandles.erase(Printer);
  delete Printer;
  return true;
}

// ---------------------------------------------------------------------------
// Device modes

int DocumentProperties(QWidget* Parent, HANDLE Printer, const QString& DeviceName, TDevMode* Out,
                       const TDevMode* In, uint32_t Mode) {
  QString Name;
  // A handle takes precedence over DeviceName, and a dead one fails instead of falling back to the
  // name.
  if (Printer) {
    if (!HandleName(Printer, &Name, nullptr)) return -1;
  } else {
    Name = DeviceName;
  }
  const auto D = drv::GetDriver(Name);
  if (!D) return -1;
  const size_t Full = dm::FullSize(*D);
  // Without output this is a size query: mode 0 returns the full size even if Out is given, and so
  // does DM_IN_BUFFER alone. DM_OUT_BUFFER with a null Out, or a prompt without DM_OUT_BUFFER,
  // returns -1.
  if (Mode == 0 || !(Mode & DM_OUT_BUFFER) || !Out) {
    if (Mode & (DM_OUT_BUFFER | DM_IN_PROMPT))
      return -1;  // asked for output with nowhere to put it
    return int(Full);
  }
  bool OutInBlock = false;
  const size_t OutRoom = spool::BlockBytesFrom(Out, &OutInBlock);
  // Only memory from GlobalAlloc can be measured. For any other Out the caller must provide Full
  // bytes, the size that the query returns.
  if (OutInBlock && OutRoom < Full) return -1;

  const std::vector<drv::TPaper> Papers = drv::PaperList(*D);
  int Result = IDOK;
  dm::TSettings S = dm::Defaults(*D, Papers);
  if ((Mode & DM_IN_BUFFER) && In) {
    bool InBlock = false;
    // Inside a block the real room counts, whatever extra size the header claims. Outside one, the
    // header's own dmDriverExtra is the only measure.
    size_t InRoom = spool::BlockBytesFrom(In, &InBlock);
    if (!InBlock) InRoom = sizeof(TDevMode) + In->dmDriverExtra;  // caller's own memory
    const auto* Bytes = reinterpret_cast<const uint8_t*>(In);
    if (dm::CheckStructure(*D, Bytes, InRoom, nullptr)) S = dm::Decode(*D, Papers, Bytes);
    else Result = -1;  // refused as a whole: the driver's defaults go out
  }
  // The dialog is skipped when the input was refused. It edits a copy, so cancelling leaves S as
  // it was.
  if ((Mode & DM_IN_PROMPT) && Result == IDOK) {
    dm::TSettings Edit = S;
    if (spool::RunDriverDialog(Parent, *D, Papers, Edit)) S = Edit;
    else Result = IDCANCEL;
  }
  // Out is filled on every path from here: with the defaults when the result is -1, and with the
  // settings from before the dialog on IDCANCEL. Callers must go by the result, not by whether Out
  // changed.
  std::vector<uint8_t> Buf(Full);
  dm::Encode(*D, Papers, S, Buf.data());
  std::memcpy(Out, Buf.data(), Full);  // In may be Out
  return Result;
}

// Stricter than SettingsOf, which replaces a bad block by defaults: here the size must match
// exactly and no single value may be refused.
bool DevModeIsValid(const QString& Device, const void* Data, size_t Size, QString* Why) {
  const auto D = drv::GetDriver(Device);
  if (!D) {
    if (Why) *Why = QStringLiteral("printer %1 not found").arg(Device);
    return false;
  }
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  if (!dm::CheckStructure(*D, Bytes, Size, Why)) return false;
  if (Size != dm::FullSize(*D)) {
    if (Why)
      *Why =
          QStringLiteral("block of %1 bytes, the printer uses %2").arg(Size).arg(dm::FullSize(*D));
    return false;
  }
  QStringList Refused;
  // Run only for its list of refused values; the decoded settings are dropped.
  dm::Decode(*D, drv::PaperList(*D), Bytes, &Refused);
  if (!Refused.isEmpty()) {
    if (Why) *Why = QStringLiteral("refused: ") + Refused.join(QStringLiteral(", "));
    return false;
  }
  return true;
}

namespace {
// Fills one fixed-width entry. With Cap 4, "AB" is followed by two zeros, while "ABCDEF" becomes
// "ABCD" with no terminator, so readers must stop at Cap.
void PutEntry(char16_t* Dst, int Cap, const QString& S) {
  std::memset(Dst, 0, size_t(Cap) * sizeof(char16_t));
  int N = std::min<int>(int(S.size()), Cap);
  // A cut must not leave the first half of a surrogate pair at the end, so the entry gets one unit
  // shorter.
  if (N < int(S.size()) && N > 0 && S.at(N - 1).isHighSurrogate()) --N;
  for (int I = 0; I < N; ++I) Dst[I] = S.at(I).unicode();
}
// Points to tenths of a millimetre: 612 points give 2159, which is 215.9 mm.
int32_t Round01mm(double Pt) { return int32_t(std::lround(Pt * 254.0 / 72.0)); }
}  // namespace

// With a null Output the list queries return just the number of entries. The caller sizes its
// array from that and calls again, since no buffer size is passed. The port and the device mode
// are not used.
int DeviceCapabilities(const QString& Device, const QString&, uint16_t Capability, void* Output,
                       const TDevMode*) {
  const auto D = drv::GetDriver(Device);
  if (!D) return -1;
  switch (Capability) {
    case DC_PAPERS:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
    case DC_PAPERSIZE: {
      const std::vector<drv::TPaper> Papers = drv::PaperList(*D);
      if (Output) {
        for (size_t I = 0; I < Papers.size(); ++I) {
          const drv::TPaper& P = Papers[I];
          if (Capability == DC_PAPERS) {
            static_cast<uint16_t*>(Output)[I] = uint16_t(P.Number);
          } else if (Capability == DC_PAPERSIZE) {
            dm::TSettings S;
            S.Paper = int(I);
            // PageOf also gives BeginDoc its page, so sizes are worked out in one place.
            const dm::TPage Pg = dm::PageOf(*D, Papers, S);
            // Two numbers per paper, width then length: paper 3 fills elements 6 and 7.
            auto* Pt = static_cast<int32_t*>(Output) + 2 * I;
            Pt[0] = Round01mm(Pg.Width);
            Pt[1] = Round01mm(Pg.Length);
          } else {
            PutEntry(static_cast<char16_t*>(Output) + I * CCHPAPERNAME, CCHPAPERNAME,
                     P.Name.Local());
          }
        }
      }
      return int(Papers.size());
    }
    case DC_BINS:
    case DC_BINNAMES:
      if (Output)
        for (size_t I = 0; I < D->Bins.size(); ++I) {
          if (Capability == DC_BINS)
            static_cast<uint16_t*>(Output)[I] = uint16_t(D->Bins[I].Number);
          else
            PutEntry(static_cast<char16_t*>(Output) + I * CCHBINNAME, CCHBINNAME,
                     D->Bins[I].Name.Local());
        }
      return int(D->Bins.size());
    case DC_ENUMRESOLUTIONS:
      if (Output)
        for (size_t I = 0; I < D->Resolutions.size(); ++I) {
          static_cast<int32_t*>(Output)[2 * I] = D->Resolutions[I].X;
          static_cast<int32_t*>(Output)[2 * I + 1] = D->Resolutions[I].Y;
        }
      return int(D->Resolutions.size());
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
      // Width and length are searched separately, so the result need not be a paper that exists.
      // Papers of 595 x 842 and 612 x 792 points give a minimum of 595 x 792 and a maximum of 612
      // x 842.
      double W = 0, L = 0;
      if (D->Variable) {
        W = Capability == DC_MINEXTENT ? D->MinWidth : D->MaxWidth;
        L = Capability == DC_MINEXTENT ? D->MinLength : D->MaxLength;
      } else {
        const auto Papers = drv::PaperList(*D);
        for (size_t I = 0; I < Papers.size(); ++I) {
          const bool Min = Capability == DC_MINEXTENT;
          // The first paper sets the start value; otherwise no width could fall below the initial
          // 0 and the minimum would stay 0.
          if (I == 0 || (Min ? Papers[I].Width < W : Papers[I].Width > W)) W = Papers[I].Width;
          if (I == 0 || (Min ? Papers[I].Length < L : Papers[I].Length > L)) L = Papers[I].Length;
        }
      }
      if (Output) {
        static_cast<int32_t*>(Output)[0] = Round01mm(W);
        static_cast<int32_t*>(Output)[1] = Round01mm(L);
      }
      return 1;
    }
    case DC_FIELDS: return int(D->Fields());
    case DC_SIZE: return int(sizeof(TDevMode));
    case DC_EXTRA: return D->ExtraSize();
    case DC_VERSION: return DM_SPECVERSION;
    case DC_DRIVER: return dm::kDriverVersion;
    case DC_DUPLEX: return (D->Fields() & DM_DUPLEX) ? 1 : 0;
    case DC_COPIES: return D->MaxCopies;
    // Collating has a meaning only with more than one copy, so it follows from the copy limit.
    case DC_COLLATE: return D->MaxCopies > 1 ? 1 : 0;
    case DC_COLORDEVICE: return D->ColorDevice ? 1 : 0;
    // The angle by which landscape is turned. EndDoc picks its orientation value by the same
    // driver property, so the two must change together.
    case DC_ORIENTATION: return D->LandscapeClockwise() ? 270 : 90;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Jobs

bool GetJob(int JobId, JOB_INFO& Job) {
  // Cleared first and filled only once the job's state is known, so a failed call leaves an empty
  // record.
  Job = JOB_INFO();
  if (JobId <= 0) return false;
  cups::THttp H = cups::Connect();
  if (!H) return false;
  ipp_t* Request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const QByteArray Uri = QByteArrayLiteral("ipp://localhost/jobs/") + QByteArray::number(JobId);
  ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri.constData());
  ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kWanted[] = {
      "job-state",         "job-state-reasons", "job-printer-state-message",
      "job-state-message", "job-printer-uri",   "job-name"};
  ippAddStrings(Request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                int(std::size(kWanted)), nullptr, kWanted);
  // cupsDoRequest frees the request itself, which leaves only the response to delete.
  ipp_t* Response = cupsDoRequest(H.get(), Request, "/jobs/");
  // The attributes found below point into the response, so it has to live until the function
  // returns. ippDelete accepts null.
  const TFinally Free([&] { ippDelete(Response); });
  // IPP numbers its success codes lowest, so anything above this last one is an error.
  if (!Response || ippGetStatusCode(Response) > IPP_STATUS_OK_CONFLICTING) return false;
  ipp_attribute_t* State = ippFindAttribute(Response, "job-state", IPP_TAG_ENUM);
  if (!State) return false;
  switch (ippGetInteger(State, 0)) {
    case IPP_JSTATE_PENDING: Job.State = jsPending; break;
    case IPP_JSTATE_HELD: Job.State = jsHeld; break;
    case IPP_JSTATE_PROCESSING: Job.State = jsProcessing; break;
    case IPP_JSTATE_STOPPED: Job.State = jsStopped; break;
    case IPP_JSTATE_CANCELED: Job.State = jsCanceled; break;
    case IPP_JSTATE_ABORTED: Job.State = jsAborted; break;
    // Completed, and also any state value not listed above.
    default: Job.State = jsCompleted; break;
  }
  Job.JobId = JobId;
  QStringList Reasons;
  if (ipp_attribute_t* R = ippFindAttribute(Response, "job-state-reasons", IPP_TAG_KEYWORD))
    for (int I = 0; I < ippGetCount(R); ++I) {
      const QString K = QString::fromUtf8(ippGetString(R, I, nullptr));
      // "none" is IPP's keyword for an empty list of reasons, so it is not kept as one.
      if (!K.isEmpty() && K != u"none") Reasons << K;
    }
  QString Message;
  // The order matters: the second attribute is used only when the first gave no text.
  for (const char* Name : {"job-printer-state-message", "job-state-message"})
    if (ipp_attribute_t* M = ippFindAttribute(Response, Name, IPP_TAG_TEXT); M && Message.isEmpty())
      Message = QString::fromUtf8(ippGetString(M, 0, nullptr)).trimmed();
  QString PrinterUri;
  if (ipp_attribute_t* P = ippFindAttribute(Response, "job-printer-uri", IPP_TAG_URI))
    PrinterUri = QString::fromUtf8(ippGetString(P, 0, nullptr));
  // An aborted job asks too, because the printer's message may explain the failure. Completed and
  // cancelled jobs do not, as the printer's present state says nothing about them.
  if (!PrinterUri.isEmpty() && Job.State != jsCompleted && Job.State != jsCanceled) {
    // A job that waits on its printer: whether the printer is stopped, and,
    // when the job says nothing itself, the printer's own message tells why
    // (its backend's last error, a stop).
    ipp_t* Ask = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray U = PrinterUri.toUtf8();
    ippAddString(Ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, U.constData());
    static const char* const kPrinter[] = {"printer-state", "printer-state-message",
                                           "printer-state-reasons"};
    ippAddStrings(Ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(kPrinter)), nullptr, kPrinter);
    ipp_t* Answer = cupsDoRequest(H.get(), Ask, "/");
    const TFinally FreeAnswer([&] { ippDelete(Answer); });
    if (ipp_attribute_t* S =
            Answer ? ippFindAttribute(Answer, "printer-state", IPP_TAG_ENUM) : nullptr)
      Job.PrinterStopped = Job.State != jsAborted && ippGetInteger(S, 0) == IPP_PSTATE_STOPPED;
    if (Answer) {
      // The printer's reasons belong to a job that waits on it or prints on
      // it (out of paper, jammed, switched off, stopped by an administrator).
      if (ipp_attribute_t* R = ippFindAttribute(Answer, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int I = 0; I < ippGetCount(R); ++I) {
          const QString K = QString::fromUtf8(ippGetString(R, I, nullptr));
          // Job and printer can report the same keyword, which is kept once.
          if (!K.isEmpty() && K != u"none" && !Reasons.contains(K)) Reasons << K;
        }
      QString Said;
      if (ipp_attribute_t* M = ippFindAttribute(Answer, "printer-state-message", IPP_TAG_TEXT))
        Said = QString::fromUtf8(ippGetString(M, 0, nullptr)).trimmed();
      // A stopped printer's message is why it was stopped.
      if (!Said.isEmpty() && (Message.isEmpty() || Job.PrinterStopped)) Message = Said;
    }
  }
  if (Job.State == jsCompleted || Job.State == jsCanceled || Job.State == jsAborted)
    Reasons.removeAll(QStringLiteral("processing-to-stop-point"));  // it has stopped
  Job.Reasons = Reasons;
  Job.Message = Message;
  Job.pStatus = JobStatusText(Reasons, Message);
  if (ipp_attribute_t* N = ippFindAttribute(Response, "job-name", IPP_TAG_NAME))
    Job.pDocument = QString::fromUtf8(ippGetString(N, 0, nullptr));
  Job.pPrinterName = PrinterUri.mid(PrinterUri.lastIndexOf(QLatin1Char('/')) + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Forms

namespace {
// Form sizes are in thousandths of a millimetre: 612 points are 215900.
constexpr double kUmPerPt = 25400.0 / 72.0;

// False for a dead handle as well as for one opened without the right to administer. Name may
// already be filled when the right is missing.
bool AdminHandle(HANDLE H, QString* Name) {
  uint32_t Access = 0;
  return HandleName(H, Name, &Access) && (Access & PRINTER_ACCESS_ADMINISTER);
}

// Copies the numbers without conversion and leaves the verdict to IsValid. The final id is the
// caller's business.
bool FormFromInfo(const FORM_INFO_1& I, forms::TForm& F) {
  F.Name = I.pName;
  F.Width = I.Size.cx;
  F.Height = I.Size.cy;
  F.Left = I.ImageableArea.left;
  F.Top = I.ImageableArea.top;
  F.Right = I.ImageableArea.right;
  F.Bottom = I.ImageableArea.bottom;
  if (F.Id == 0) F.Id = 1;  // checked below with the real id
  return forms::IsValid(F);
}

bool IsPrinterPaper(const drv::TDriver& D, const QString& Name) {
  for (const drv::TPaper& P : D.Papers)
    if (P.Keyword == Name || P.Name.Base == Name || P.Name.Ja == Name) return true;
  return false;
}
}  // namespace

bool AddForm(HANDLE Printer, uint32_t Level, const FORM_INFO_1* Form) {
  QString Name;
  if (Level != 1 || !Form || !AdminHandle(Printer, &Name)) return false;
  const auto D = drv::GetDriver(Name);
  // A form must not take a name of the printer's own papers, or the name would stand for two sizes
  // in EnumForms.
  if (!D || IsPrinterPaper(*D, Form->pName)) return false;
  std::vector<forms::TForm> All = forms::Load();
  std::set<int> Ids;
  for (const forms::TForm& F : All) {
    if (F.Name == Form->pName) return false;  // exists: the caller replaces it instead
    Ids.insert(F.Id);
  }
  forms::TForm F;
  if (!FormFromInfo(*Form, F)) return false;
  // FormFromInfo has turned the zero id into 1. The search below runs only while the id is 0, so
  // it is set back.
  F.Id = 0;
  // Takes the lowest free number: with 1, 2 and 4 in use the new form gets 3. If all are taken the
  // id stays 0 and nothing is saved.
  for (int Id = 1; Id <= forms::kMaxFormId && F.Id == 0; ++Id)
    if (!Ids.count(Id)) F.Id = Id;
  if (F.Id == 0) return false;
  All.push_back(F);
  return forms::Save(All);
}

bool SetForm(HANDLE Printer, const QString& FormName, uint32_t Level, const FORM_INFO_1* Form) {
  QString Name;
  if (Level != 1 || !Form || !AdminHandle(Printer, &Name)) return false;
  // A form cannot be renamed here: an empty name means the present one, and a different one is
  // refused.
  if (!Form->pName.isEmpty() && Form->pName != FormName) return false;
  std::vector<forms::TForm> All = forms::Load();
  for (forms::TForm& F : All) {
    if (F.Name != FormName) continue;
    FORM_INFO_1 Copy = *Form;
    Copy.pName = FormName;
    forms::TForm N;
    // The form keeps its id, so whatever refers to it by number still finds it after the change.
    N.Id = F.Id;
    if (!FormFromInfo(Copy, N)) return false;
    N.Id = F.Id;
    // F refers into All, so this puts the new values into the list that is saved.
    F = N;
    return forms::Save(All);
  }
  return false;  // unknown name, or one of the printer's own papers
}

bool DeleteForm(HANDLE Printer, const QString& FormName) {
  QString Name;
  if (!AdminHandle(Printer, &Name)) return false;
  std::vector<forms::TForm> All = forms::Load();
  for (size_t I = 0; I < All.size(); ++I)
    if (All[I].Name == FormName) {
      // The other forms keep their ids. The freed number can go to the next form that AddForm
      // creates.
      All.erase(All.begin() + std::ptrdiff_t(I));
      return forms::Save(All);
    }
  return false;
}

bool EnumForms(HANDLE Printer, uint32_t Level, std::vector<FORM_INFO_1>& Forms) {
  Forms.clear();
  QString Name;
  // Any open handle will do, as listing needs no right to administer.
  if (Level != 1 || !HandleName(Printer, &Name, nullptr)) return false;
  const auto D = drv::GetDriver(Name);
  if (!D) return false;
  for (const drv::TPaper& P : D->Papers) {
    FORM_INFO_1 F;
    F.Flags = FORM_PRINTER;
    F.pName = P.Name.Base;
    F.Size = {int32_t(std::lround(P.Width * kUmPerPt)), int32_t(std::lround(P.Length * kUmPerPt))};
    // Paper edges are measured upwards from the bottom, form edges downwards from the top, so the
    // vertical ones are flipped. With a length of 792 points, a Top of 780 becomes 12 points, or
    // 4233, and a Bottom of 12 becomes 780 points, or 275167.
    F.ImageableArea = {int32_t(std::lround(P.Left * kUmPerPt)),
                       int32_t(std::lround((P.Length - P.Top) * kUmPerPt)),
                       int32_t(std::lround(P.Right * kUmPerPt)),
                       int32_t(std::lround((P.Length - P.Bottom) * kUmPerPt))};
    Forms.push_back(std::move(F));
  }
  // User forms follow the printer's papers and are already in form units. They are loaded without
  // regard to the printer, so each printer lists them all.
  for (const forms::TForm& S : forms::Load()) {
    FORM_INFO_1 F;
    F.Flags = FORM_USER;
    F.pName = S.Name;
    F.Size = {S.Width, S.Height};
    F.ImageableArea = {S.Left, S.Top, S.Right, S.Bottom};
    Forms.push_back(std::move(F));
  }
  return true;
}

}  // namespace vz
