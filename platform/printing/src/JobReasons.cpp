// The scheduler's state keywords of a job and of its printer, told in words
// an office worker reads.

#include "printing/Printers.h"

#include <QDateTime>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <iterator>

#include <algorithm>

namespace vz {

namespace {

// Keywords that only say what the job's state says already (it is coming in,
// queued, being printed) or that nothing is the matter: they explain nothing
// about a job that waits or stopped.
bool OnlyRestatesTheState(QStringView Keyword) {
  static const QStringView kStates[] = {
      u"none", u"job-incoming", u"job-outgoing", u"job-queued", u"job-queued-for-marker",
      u"job-interpreting", u"job-transforming", u"job-printing", u"queued-in-device",
      u"job-completed-successfully", u"job-spooling", u"job-streaming",
      // the scheduler waits for the printer to finish this job
      u"cups-waiting-for-job-completed"};
  for (QStringView S : kStates)
    if (Keyword == S) return true;
  return false;
}

// The map is built on the first call and shared from then on. Callers get a reference to it and
// look up without copying.
const QHash<QString, QString>& Wordings() {
  static const QHash<QString, QString> kWords = [] {
    // Holds the pairs as plain literals; the loop below copies them into QStrings. A keyword
    // entered twice would keep its last text, because insert replaces the earlier one.
    const struct {
      const char16_t* Keyword;
      const char16_t* Text;
    } kTable[] = {
        // The job's own reasons.
        {u"job-hold-until-specified", u"保留が指定されています"},
        {u"job-held-for-review", u"確認のため保留されています"},
        {u"cups-held-for-authentication", u"認証を待って保留されています"},
        {u"job-password-wait", u"パスワードの入力を待っています"},
        {u"resources-are-not-ready", u"用紙やフォントなど印刷に必要なものが準備できていません"},
        {u"printer-stopped", u"プリンターが停止しています"},
        {u"printer-stopped-partly", u"プリンターの一部が停止しています"},
        {u"job-data-insufficient", u"印刷データが届いていません"},
        {u"document-access-error", u"印刷する文書を読み込めません"},
        {u"submission-interrupted", u"ジョブの送信が途中で切れました"},
        {u"job-canceled-by-user", u"ジョブは取り消されました"},
        {u"job-canceled-by-operator", u"ジョブは管理者に取り消されました"},
        {u"job-canceled-at-device", u"ジョブはプリンターで取り消されました"},
        {u"aborted-by-system", u"ジョブは印刷システムに中止されました"},
        {u"unsupported-compression", u"対応していない圧縮形式です"},
        {u"compression-error", u"圧縮された印刷データを展開できません"},
        {u"unsupported-document-format", u"対応していない文書形式です"},
        {u"document-format-error", u"印刷データに誤りがあります"},
        {u"conflicting-attributes", u"印刷の設定に矛盾があります"},
        {u"processing-to-stop-point", u"ジョブを中止しています"},
        {u"service-off-line", u"印刷サービスがオフラインです"},
        {u"job-completed-with-warnings", u"警告付きで印刷が終わりました"},
        {u"job-completed-with-errors", u"エラー付きで印刷が終わりました"},
        {u"job-restartable", u"ジョブはもう一度印刷できます"},
        // The printer's reasons (each may carry a -report, -warning or -error
        // ending, which the lookup sets aside).
        {u"paused", u"プリンターが一時停止されています"},
        {u"moving-to-paused", u"プリンターが一時停止に入るところです"},
        {u"stopping", u"プリンターが停止するところです"},
        {u"stopped-partly", u"プリンターの一部が停止しています"},
        {u"shutdown", u"プリンターの電源が切られています"},
        {u"offline", u"プリンターがオフラインです"},
        {u"connecting-to-device", u"プリンターに接続しています"},
        {u"timed-out", u"プリンターが応答しません"},
        {u"media-empty", u"用紙がありません"},
        {u"media-low", u"用紙が少なくなっています"},
        {u"media-needed", u"用紙をセットしてください"},
        {u"media-jam", u"紙詰まりが起きています"},
        {u"toner-empty", u"トナーがありません"},
        {u"toner-low", u"トナーが少なくなっています"},
        {u"marker-supply-empty", u"インクまたはトナーがありません"},
        {u"marker-supply-low", u"インクまたはトナーが少なくなっています"},
        {u"marker-waste-full", u"廃インク・廃トナーの容器がいっぱいです"},
        {u"marker-waste-almost-full", u"廃インク・廃トナーの容器がいっぱいになりかけています"},
        {u"developer-empty", u"現像剤がありません"},
        {u"developer-low", u"現像剤が少なくなっています"},
        {u"opc-life-over", u"感光体の交換時期です"},
        {u"opc-near-eol", u"感光体の交換時期が近づいています"},
        {u"fuser-over-temp", u"定着器の温度が高すぎます"},
        {u"fuser-under-temp", u"定着器の温度が低すぎます"},
        {u"cover-open", u"カバーが開いています"},
        {u"door-open", u"扉が開いています"},
        {u"interlock-open", u"インターロックが外れています"},
        {u"input-tray-missing", u"給紙トレイがありません"},
        {u"output-tray-missing", u"排紙トレイがありません"},
        {u"output-area-full", u"排紙トレイがいっぱいです"},
        {u"output-area-almost-full", u"排紙トレイがいっぱいになりかけています"},
        {u"spool-area-full", u"印刷待ちの領域がいっぱいです"},
        {u"interpreter-resource-unavailable", u"印刷に必要なフォントなどがありません"},
        {u"cups-missing-filter", u"印刷データを変換するプログラムがありません"},
        {u"cups-waiting-for-job-completed", u"前のジョブが終わるのを待っています"},
    };
    QHash<QString, QString> Words;
    for (const auto& W : kTable)
      Words.insert(QString::fromUtf16(W.Keyword), QString::fromUtf16(W.Text));
    return Words;
  }();
  return kWords;
}

}  // namespace

// Looks up the keyword as it stands, then without its severity ending, and gives back an unknown
// keyword unchanged so that the reason is still shown. The whole keyword has to come first:
// "document-access-error" ends in "-error" as part of its own name, and cutting that off would
// leave "document-access", which is not in the table.
QString JobReasonText(const QString& Keyword) {
  const QHash<QString, QString>& Words = Wordings();
  if (const auto It = Words.constFind(Keyword); It != Words.constEnd()) return *It;
  // A printer's reason with its severity ending: the condition is the same.
  for (QStringView End : {u"-error", u"-warning", u"-report"})
    if (Keyword.endsWith(End)) {
      // For "media-empty-error" the six characters of "-error" are cut off and "media-empty" is
      // found. If the shortened keyword is unknown too, the loop goes on and the full keyword is
      // returned, ending included.
      const auto It = Words.constFind(Keyword.chopped(End.size()));
      if (It != Words.constEnd()) return *It;
    }
  return Keyword;
}

namespace {
// Messages of the print system that only say what the state says (the
// backend's progress, the printer's plain state), in the catalogue's English
// and Japanese.
bool MessageRestatesTheState(const QString& Message) {
  static const QStringView kSaid[] = {u"Printing.",
                                      u"Idle.",
                                      u"Ready to print.",
                                      u"Preparing to print.",
                                      u"Connecting to printer.",
                                      u"Connected to printer.",
                                      u"Sending data to printer.",
                                      u"Waiting for job to complete.",
                                      u"印刷しています。",
                                      u"印刷中です。",
                                      u"待機中です。",
                                      u"印刷の準備ができました。"};
  for (QStringView S : kSaid)
    if (Message == S) return true;
  return false;
}
}  // namespace

QString JobStatusText(const QStringList& Reasons, const QString& Message) {
  QStringList Texts;
  for (const QString& K : Reasons) {
    if (K.isEmpty() || OnlyRestatesTheState(K)) continue;
    // A paused printer is a stopped one: the job's "printer stopped" adds nothing.
    if (K == u"printer-stopped" && Reasons.contains(QStringLiteral("paused"))) continue;
    const QString T = JobReasonText(K);
    if (!Texts.contains(T)) Texts << T;
  }
  QString Text = Texts.join(QStringLiteral("、"));
  const QString Said = Message.trimmed();
  // The scheduler's message of a paused printer ("Paused") only restates its
  // reason, which is told in words already.
  const bool Restated = std::any_of(Reasons.begin(), Reasons.end(), [&](const QString& K) {
    return Wordings().contains(K) && K.compare(Said, Qt::CaseInsensitive) == 0;
  });
  if (!Said.isEmpty() && !Restated && !MessageRestatesTheState(Said))
    Text += (Text.isEmpty() ? QString() : QStringLiteral(": ")) + Said;
  return Text;
}

bool JobEnded(const JOB_INFO& Job) {
  return Job.State == jsCompleted || Job.State == jsCanceled || Job.State == jsAborted;
}

bool JobFailed(const JOB_INFO& Job) { return Job.State == jsCanceled || Job.State == jsAborted; }

bool JobWaitsOnSomeone(const JOB_INFO& Job) {
  return Job.State == jsHeld || Job.State == jsStopped ||
         (Job.State == jsPending && Job.PrinterStopped);
}

QString JobStateText(const JOB_INFO& Job, const QString& Printer) {
  QString Text;
  switch (Job.State) {
    case jsPending:
      Text = Job.PrinterStopped ? QStringLiteral("印刷ジョブは保留されています")
                                : QStringLiteral("印刷を待っています");
      break;
    case jsHeld: Text = QStringLiteral("印刷ジョブは保留されています"); break;
    case jsProcessing: Text = QStringLiteral("印刷しています"); break;
    case jsStopped: Text = QStringLiteral("印刷ジョブは停止しています"); break;
    case jsCanceled: Text = QStringLiteral("印刷ジョブは取り消されました"); break;
    case jsAborted: Text = QStringLiteral("印刷ジョブは中止されました"); break;
    case jsCompleted: Text = QStringLiteral("印刷が完了しました"); break;
  }
  const QString Name = Printer.isEmpty() ? Job.pPrinterName : Printer;
  // A completed job's leftover reasons explain nothing.
  const QString Why = Job.State == jsCompleted ? QString() : Job.pStatus;
  if (Why.isEmpty()) return Name.isEmpty() ? Text : QStringLiteral("%1 (%2)").arg(Text, Name);
  return QStringLiteral("%1 (%2: %3)").arg(Text, Name, Why);
}

// ---- Following a job ----------------------------------------------------------

namespace {
// The pauses between the looks (milliseconds); the last one repeats.
constexpr int kLookDelays[] = {250, 500, 1000, 2000};

int LookDelay(int Looks) { return kLookDelays[std::min(Looks, int(std::size(kLookDelays)) - 1)]; }

bool SameState(const JOB_INFO& A, const JOB_INFO& B) {
  return A.State == B.State && A.Reasons == B.Reasons && A.Message == B.Message &&
         A.PrinterStopped == B.PrinterStopped;
}
}  // namespace

TJobFollower::TJobFollower(QObject* TimerParent, const QString& TimerName)
    : FTimer(new QTimer(TimerParent)) {
  FTimer->setObjectName(TimerName);
  FTimer->setSingleShot(true);
  QObject::connect(FTimer, &QTimer::timeout, [this] { Look(); });
}

TJobFollower::~TJobFollower() {
  // The timer may outlive us with its parent: it must not call back.
  QObject::disconnect(FTimer, nullptr, nullptr, nullptr);
  FTimer->stop();
  if (!FTimer->parent()) delete FTimer;
}

void TJobFollower::Follow(int JobId, TStateEvent OnState, int LimitMs) {
  Stop();
  if (JobId <= 0) return;
  FJobId = JobId;
  FOnState = std::move(OnState);
  FLooks = 0;
  FLimitMs = LimitMs;
  FStarted = QDateTime::currentMSecsSinceEpoch();
  FHaveLast = false;
  Look();
}

void TJobFollower::Stop() {
  FTimer->stop();
  FJobId = 0;
  FOnState = nullptr;
}

bool TJobFollower::Following() const { return FJobId > 0; }

void TJobFollower::Look() {
  if (FJobId <= 0) return;
  JOB_INFO Job;
  const bool Known = GetJob(FJobId, Job);
  const bool OverTime = QDateTime::currentMSecsSinceEpoch() - FStarted >= FLimitMs;
  const bool Final = !Known || JobEnded(Job) || JobWaitsOnSomeone(Job) || OverTime;
  const bool Changed = !FHaveLast || !SameState(FLast, Job);
  FLast = Job;
  FHaveLast = true;
  // The event may start another follow or stop this one: keep what it needs.
  TStateEvent Event = FOnState;
  if (Final) Stop();
  else FTimer->start(LookDelay(FLooks++));
  if (Event && (Changed || Final)) Event(Job, Final);
}

bool FollowJob(int JobId, int LimitMs, const std::function<void(const JOB_INFO& Job)>& OnChange,
               JOB_INFO& Last) {
  Last = JOB_INFO();
  if (JobId <= 0) return false;
  const qint64 Started = QDateTime::currentMSecsSinceEpoch();
  bool Have = false;
  for (int Looks = 0;; ++Looks) {
    JOB_INFO Job;
    if (!GetJob(JobId, Job)) return false;
    if (!Have || !SameState(Last, Job)) {
      if (OnChange) OnChange(Job);
    }
    Last = Job;
    Have = true;
    if (JobEnded(Job) || JobWaitsOnSomeone(Job) ||
        QDateTime::currentMSecsSinceEpoch() - Started >= LimitMs)
      return true;
    QThread::msleep(LookDelay(Looks));
  }
}

}  // namespace vz
