#pragma once
// The vzreport command: renders a report component of a stored form over a
// data source (SQLite file, PostgreSQL, CSV) to PDF or to a printer, whole or
// as one shard of its pages; lists a form's report components; joins PDF
// shards. ReportMain is the whole program; the pieces below are shared with
// the tests.

#include <QString>
#include <optional>

namespace vz {

int ReportMain(int argc, char** argv);

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A print job was sent and waits on someone: held, or its printer stopped
// (out of paper, an open cover, an administrator's stop).
constexpr int kExitJobWaits = 3;
constexpr int kExitInterrupted = 130;

// Pages First..Last (1-based, inclusive) of shard Index (0-based) of Count
// contiguous ranges over Total pages; empty (First > Last) when there are
// fewer pages than shards.
struct TPageSpan {
  int First = 1, Last = 0;
  bool Empty() const { return First > Last; }
};
TPageSpan ShardPages(int Index, int Count, int Total);

// The shard of this process from the cluster's environment: Slurm job arrays
// (SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT, or MIN, MAX and STEP),
// else a Kubernetes Indexed Job (JOB_COMPLETION_INDEX, with Shards from
// --shards). nullopt with Error when neither is there or the values are bad.
struct TShard {
  int Index = 0, Count = 1;
};
std::optional<TShard> ShardFromEnvironment(int Shards, QString& Error);

}  // namespace vz
