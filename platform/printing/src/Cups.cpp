/*
 * Asks the CUPS scheduler over IPP for its queues, its default destination and a queue's PPD, and
 * turns the answers into TQueue values. An operation opens its own connection through Connect and
 * sends one request, so nothing is shared between calls. ReadQueues cuts a response into printer
 * groups and ReadQueue fills one TQueue from each, ending with DisplayName, which gives the queue
 * its listed name beside its real one. GetQueue accepts either name, FetchPpd the real one.
 */
#include "Cups.h"

#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cups/cups.h>

namespace vz::cups {

namespace {
constexpr int kConnectMs = 2000;   // a scheduler that does not accept by then counts as absent
constexpr double kIoSeconds = 10;  // a request that gets no answer by then fails

int TimeoutCb(http_t*, void*) { return 0; }  // 0: give up

// A response, deleted on every path.
struct TIppDeleter {
  void operator()(ipp_t* R) const { ippDelete(R); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDeleter>;

// A missing attribute and a value that is not a string both give an empty string.
QString Str(ipp_attribute_t* A, int I = 0) {
  if (!A) return {};
  const char* S = ippGetString(A, I, nullptr);
  return S ? QString::fromUtf8(S) : QString();
}

void ReadQueue(ipp_t* Response, ipp_attribute_t*& A, TQueue& Q) {
  // Reads the attributes of one printer group, starting at A; leaves A on the
  // separator (or nullptr).
  for (; A && ippGetGroupTag(A) == IPP_TAG_PRINTER; A = ippNextAttribute(Response)) {
    const char* N = ippGetName(A);
    if (!N) continue;
    const QByteArray Name(N);
    if (Name == "printer-name") Q.Queue = Str(A);
    else if (Name == "printer-uri-supported") Q.Uri = Str(A);
    else if (Name == "printer-info") Q.Info = Str(A);
    else if (Name == "printer-make-and-model") Q.MakeAndModel = Str(A);
    else if (Name == "device-uri") Q.DeviceUri = StripUserInfo(Str(A));
    else if (Name == "printer-state") Q.State = ippGetInteger(A, 0);
    else if (Name == "printer-state-message")
      Q.StateMessage = QString::fromUtf8(ippGetString(A, 0, nullptr)).trimmed();
    else if (Name == "printer-is-accepting-jobs") Q.Accepting = ippGetBoolean(A, 0);
    else if (Name == "printer-is-temporary") Q.Temporary = ippGetBoolean(A, 0);
    else if (Name == "printer-is-shared") Q.Shared = ippGetBoolean(A, 0);
    else if (Name == "printer-type") Q.Remote = (ippGetInteger(A, 0) & CUPS_PRINTER_REMOTE) != 0;
    else if (Name == "printer-config-change-time") Q.ConfigChangeTime = ippGetInteger(A, 0);
    else if (Name == "media-default") Q.MediaDefault = Str(A);
    else if (Name == "landscape-orientation-requested-preferred")
      Q.ReverseLandscape = ippGetInteger(A, 0) == IPP_ORIENT_REVERSE_LANDSCAPE;
    else if (Name == "copies-supported") {
      // ippGetRange returns the lower bound and stores the upper one through its pointer; a plain
      // integer counts as the upper bound. A range of 1-999 gives CopiesMax 999, and a bound of 0
      // or less becomes 1.
      int Lower = 1, Upper = 1;
      if (ippGetValueTag(A) == IPP_TAG_RANGE) Lower = ippGetRange(A, 0, &Upper);
      else Upper = ippGetInteger(A, 0);
      (void)Lower;
      Q.CopiesMax = std::max(1, Upper);
    }
  }
  // Has to wait for the end of the group: printer-name and printer-info may come in either order.
  Q.Name = DisplayName(Q.Queue, Q.Info);
}

// The printer groups of a response, one queue each, in their order.
std::vector<TQueue> ReadQueues(ipp_t* Response) {
  std::vector<TQueue> Queues;
  for (ipp_attribute_t* A = ippFirstAttribute(Response); A;) {
    // Passes over the other groups and the separators. ReadQueue takes at least one attribute when
    // A stands in a printer group, so the loop moves on in both cases.
    if (ippGetGroupTag(A) != IPP_TAG_PRINTER) {
      A = ippNextAttribute(Response);
      continue;
    }
    TQueue Q;
    ReadQueue(Response, A, Q);
    Queues.push_back(std::move(Q));
  }
  return Queues;
}

// The scheduler is asked for these alone, so an attribute that ReadQueue is taught to read must be
// added here too, or its TQueue member keeps the default.
const char* const kQueueAttrs[] = {"printer-name",
                                   "printer-uri-supported",
                                   "printer-info",
                                   "printer-make-and-model",
                                   "device-uri",
                                   "printer-state",
                                   "printer-state-message",
                                   "printer-is-accepting-jobs",
                                   "printer-is-temporary",
                                   "printer-is-shared",
                                   "printer-type",
                                   "printer-config-change-time",
                                   "copies-supported",
                                   "media-default",
                                   "landscape-orientation-requested-preferred"};
}  // namespace

void THttpCloser::operator()(http_t* H) const {
  if (H) httpClose(H);
}

QString ServerName() {
  const QByteArray Env = qgetenv("CUPS_SERVER");
  if (!Env.isEmpty()) return QString::fromLocal8Bit(Env);
  return QString::fromUtf8(cupsServer());
}

THttp Connect() {
  const QByteArray Host = ServerName().toLocal8Bit();
  if (Host.isEmpty()) return {};
  // A local socket that does not exist fails at once; a host that does not
  // answer fails after kConnectMs.
  http_t* H = httpConnect2(Host.constData(), ippPort(), nullptr, AF_UNSPEC,
                           HTTP_ENCRYPTION_IF_REQUESTED, 1, kConnectMs, nullptr);
  if (!H) return {};
  httpSetTimeout(H, kIoSeconds, TimeoutCb, nullptr);
  return THttp(H);
}

// Compares the two strings position by position: a space in Info must stand over '_' in Queue, and
// other characters must be equal. "Office Laser" is accepted for "Office_Laser"; "Office laser"
// differs at the 'L' and gives the queue name back.
QString DisplayName(const QString& Queue, const QString& Info) {
  if (Info.isEmpty() || !Info.contains(QLatin1Char(' ')) || Info.size() != Queue.size())
    return Queue;
  for (int I = 0; I < Info.size(); ++I) {
    const QChar C = Info.at(I), Q = Queue.at(I);
    if (C == QLatin1Char(' ') ? Q != QLatin1Char('_') : C != Q) return Queue;
  }
  // Spaces at the ends or in a row are hard to tell apart in a list, so "A__B" described as "A  B"
  // stays "A__B".
  if (Info.startsWith(QLatin1Char(' ')) || Info.endsWith(QLatin1Char(' ')) ||
      Info.contains(QLatin1String("  ")))
    return Queue;
  return Info;
}

QString StripUserInfo(const QString& Uri) {
  QUrl U(Uri);
  // Without user information the text is returned as it came, not rebuilt by QUrl, so its spelling
  // does not change.
  if (!U.isValid() || U.userInfo().isEmpty()) return Uri;
  U.setUserInfo(QString());
  return U.toString();
}

bool ListQueues(std::vector<TQueue>& Queues) {
  Queues.clear();
  THttp H = Connect();
  if (!H) return false;
  ipp_t* Req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                int(std::size(kQueueAttrs)), nullptr, kQueueAttrs);
  // Printers only: classes are not printers of their own.
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL);
  // The mask selects the bits to compare and the value above says what they must be.
  // CUPS_PRINTER_LOCAL is 0, so a destination matches when its class bit is clear.
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask", CUPS_PRINTER_CLASS);
  // cupsDoRequest frees Req whatever the outcome; the response alone needs an owner.
  const TIpp Resp(cupsDoRequest(H.get(), Req, "/"));
  if (!Resp) return false;
  const ipp_status_t St = ippGetStatusCode(Resp.get());
  // A scheduler without any printer answers "not found". That is an answer, so the result is true
  // with an empty list.
  if (St > IPP_STATUS_OK_EVENTS_COMPLETE && St != IPP_STATUS_ERROR_NOT_FOUND) return false;
  for (TQueue& Q : ReadQueues(Resp.get()))
    if (!Q.Queue.isEmpty()) Queues.push_back(std::move(Q));
  std::stable_sort(Queues.begin(), Queues.end(), [](const TQueue& L, const TQueue& R) {
    // Names that differ in letter case alone are ordered by an exact comparison, "Laser" before
    // "laser", so their order does not depend on the scheduler's.
    const int C = L.Name.compare(R.Name, Qt::CaseInsensitive);
    return C != 0 ? C < 0 : L.Name < R.Name;
  });
  return true;
}

bool GetQueue(const QString& Name, TQueue& Queue, bool* Unanswered) {
  if (Unanswered) *Unanswered = false;
  // Refused without asking the scheduler; *Unanswered stays false, as for a queue that does not
  // exist.
  if (Name.isEmpty() || Name.size() > 127) return false;
  QString QueueName = Name;
  QueueName.replace(QLatin1Char(' '), QLatin1Char('_'));
  THttp H = Connect();
  if (!H) {
    if (Unanswered) *Unanswered = true;
    return false;
  }
  char Uri[1024];
  // The URI only tells the scheduler which printer is meant. The host that is asked was settled by
  // Connect, so "localhost" serves for a remote scheduler as well.
  httpAssembleURIf(HTTP_URI_CODING_ALL, Uri, sizeof Uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", QueueName.toUtf8().constData());
  ipp_t* Req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri);
  ippAddStrings(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                int(std::size(kQueueAttrs)), nullptr, kQueueAttrs);
  const TIpp Resp(cupsDoRequest(H.get(), Req, "/"));
  if (!Resp) {
    if (Unanswered) *Unanswered = true;  // no answer in time
    return false;
  }
  bool Ok = false;
  if (ippGetStatusCode(Resp.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    std::vector<TQueue> Found = ReadQueues(Resp.get());
    if (!Found.empty()) {
      TQueue& Q = Found.front();
      // An answer may lack printer-name. The name asked for then stands in, and Name is worked out
      // again because ReadQueue derived it from an empty Queue.
      if (Q.Queue.isEmpty()) {
        Q.Queue = QueueName;
        Q.Name = DisplayName(Q.Queue, Q.Info);
      }
      // Either of its two names; "A B" does not reach queue "A_B" listed as "A_B".
      Ok = Q.Name == Name || Q.Queue == Name;
      if (Ok) Queue = std::move(Q);
    }
  }
  return Ok;
}

QString DefaultQueue() {
  // The listed name: the description decides it.
  THttp H = Connect();
  if (!H) return {};
  ipp_t* Req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  const char* const Attrs[] = {"printer-name", "printer-info"};
  ippAddStrings(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, Attrs);
  const TIpp Resp(cupsDoRequest(H.get(), Req, "/"));
  if (!Resp) return {};
  QString Name;
  if (ippGetStatusCode(Resp.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE)
    Name = DisplayName(Str(ippFindAttribute(Resp.get(), "printer-name", IPP_TAG_NAME)),
                       Str(ippFindAttribute(Resp.get(), "printer-info", IPP_TAG_TEXT)));
  return Name;
}

QByteArray FetchPpd(const QString& Name) {
  if (Name.isEmpty()) return {};
  // Name is a queue name.
  THttp H = Connect();
  if (!H) return {};
  QTemporaryFile Tmp;  // removed when this function returns, whatever happens
  if (!Tmp.open()) return {};
  // The resource in plain UTF-8: the HTTP layer percent-encodes it on the way
  // out, so an encoded name would arrive encoded twice.
  const QByteArray Resource = "/printers/" + Name.toUtf8() + ".ppd";
  const http_status_t St = cupsGetFd(H.get(), Resource.constData(), Tmp.handle());
  if (St != HTTP_STATUS_OK) return {};
  // cupsGetFd wrote through the descriptor and left the position at the end of the data.
  Tmp.seek(0);
  // PPD files are small; anything beyond a few megabytes is not one.
  constexpr qint64 kMaxPpd = 8 * 1024 * 1024;
  if (Tmp.size() > kMaxPpd) return {};
  return Tmp.readAll();
}

}  // namespace vz::cups
