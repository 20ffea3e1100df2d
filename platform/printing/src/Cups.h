#pragma once
// The scheduler connection: short timeouts, one connection per operation.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

typedef struct _http_s http_t;

namespace vz::cups {

struct THttpCloser {
  void operator()(http_t* H) const;
};
using THttp = std::unique_ptr<http_t, THttpCloser>;

// The scheduler named by CUPS_SERVER (read afresh on every call), else
// libcups' default. Connects within a couple of seconds or gives up.
QString ServerName();
THttp Connect();

// One queue as the scheduler reports it.
// Queue names cannot hold spaces; a queue whose description (printer-info) is
// its name with spaces where the name has '_' is listed under that
// description ("Office_Laser" described "Office Laser" is "Office Laser").
struct TQueue {
  QString Name;            // the name the components see
  QString Queue;           // the scheduler's queue name
  QString Uri;             // printer-uri-supported
  QString Info;            // printer-info
  QString MakeAndModel;    // printer-make-and-model
  QString DeviceUri;       // without user information
  int State = 3;           // printer-state: 3 idle, 4 processing, 5 stopped
  QString StateMessage;    // printer-state-message (a stopped queue: why)
  bool Accepting = true;   // printer-is-accepting-jobs
  bool Temporary = false;  // printer-is-temporary
  bool Shared = false;
  bool Remote = false;  // printer-type says remote
  int ConfigChangeTime = 0;
  int CopiesMax = 1;     // upper bound of copies-supported
  QString MediaDefault;  // media-default
  // landscape-orientation-requested-preferred is reverse-landscape: the
  // printer turns landscape pages clockwise.
  bool ReverseLandscape = false;
};

// All queues (printers, no classes), sorted by name ignoring letter case.
// False when no scheduler answers.
bool ListQueues(std::vector<TQueue>& Queues);
// The listed name of a queue.
QString DisplayName(const QString& Queue, const QString& Info);
// One queue by its listed or its queue name; false when it does not exist or
// no scheduler answers (then *Unanswered, when given, is true: no scheduler
// to connect to, or one that gave no answer in time).
bool GetQueue(const QString& Name, TQueue& Queue, bool* Unanswered = nullptr);
// The scheduler's default destination (listed name); empty when none is set.
QString DefaultQueue();
// The queue's PPD text (by queue name); empty when it has none or it cannot be read.
QByteArray FetchPpd(const QString& Queue);

// A device URI without the user name and password part.
QString StripUserInfo(const QString& Uri);

}  // namespace vz::cups
