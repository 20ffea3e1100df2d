// Shards: contiguous page ranges, and the shard of this process from a
// cluster engine's environment.
#include "batch/Report.h"

#include <QtGlobal>

namespace vz {

TPageSpan ShardPages(int Index, int Count, int Total) {
  TPageSpan S;
  if (Count <= 0 || Index < 0 || Index >= Count || Total <= 0) return S;
  S.First = int(qint64(Index) * Total / Count) + 1;
  S.Last = int(qint64(Index + 1) * Total / Count);
  return S;
}

namespace {

std::optional<int> EnvInt(const char* Name) {
  if (!qEnvironmentVariableIsSet(Name)) return std::nullopt;
  bool Ok = false;
  const int V = qEnvironmentVariable(Name).trimmed().toInt(&Ok);
  if (!Ok) return std::nullopt;
  return V;
}

}  // namespace

std::optional<TShard> ShardFromEnvironment(int Shards, QString& Error) {
  if (qEnvironmentVariableIsSet("SLURM_ARRAY_TASK_ID")) {
    const auto Id = EnvInt("SLURM_ARRAY_TASK_ID");
    const auto Min = EnvInt("SLURM_ARRAY_TASK_MIN");
    const auto Max = EnvInt("SLURM_ARRAY_TASK_MAX");
    const auto Step = EnvInt("SLURM_ARRAY_TASK_STEP");
    const auto Count = EnvInt("SLURM_ARRAY_TASK_COUNT");
    if (!Id) {
      Error = QStringLiteral("SLURM_ARRAY_TASK_ID is not a number: '%1'")
                  .arg(qEnvironmentVariable("SLURM_ARRAY_TASK_ID"));
      return std::nullopt;
    }
    const int First = Min.value_or(0);
    const int Stride = Step && *Step > 0 ? *Step : 1;
    TShard S;
    S.Index = (*Id - First) / Stride;
    if (Count && *Count > 0) S.Count = *Count;
    else if (Max) S.Count = (*Max - First) / Stride + 1;
    else if (Shards > 0) S.Count = Shards;
    else {
      Error = QStringLiteral(
          "SLURM_ARRAY_TASK_COUNT and SLURM_ARRAY_TASK_MAX are not set; give --shards N");
      return std::nullopt;
    }
    if (Shards > 0 && Shards != S.Count) {
      Error = QStringLiteral("--shards %1 differs from the job array's %2 tasks")
                  .arg(Shards)
                  .arg(S.Count);
      return std::nullopt;
    }
    if (S.Index < 0 || S.Index >= S.Count || (*Id - First) % Stride != 0) {
      Error = QStringLiteral("SLURM_ARRAY_TASK_ID %1 is not one of the array's %2 tasks")
                  .arg(*Id)
                  .arg(S.Count);
      return std::nullopt;
    }
    return S;
  }
  if (qEnvironmentVariableIsSet("JOB_COMPLETION_INDEX")) {
    const auto Id = EnvInt("JOB_COMPLETION_INDEX");
    if (!Id) {
      Error = QStringLiteral("JOB_COMPLETION_INDEX is not a number: '%1'")
                  .arg(qEnvironmentVariable("JOB_COMPLETION_INDEX"));
      return std::nullopt;
    }
    if (Shards <= 0) {
      Error = QStringLiteral("JOB_COMPLETION_INDEX is set: give --shards N, the job's completions");
      return std::nullopt;
    }
    if (*Id < 0 || *Id >= Shards) {
      Error = QStringLiteral("JOB_COMPLETION_INDEX %1 is outside 0..%2").arg(*Id).arg(Shards - 1);
      return std::nullopt;
    }
    return TShard{*Id, Shards};
  }
  Error = QStringLiteral(
      "--shard auto needs a Slurm job array (SLURM_ARRAY_TASK_ID) or a Kubernetes Indexed Job "
      "(JOB_COMPLETION_INDEX)");
  return std::nullopt;
}

}  // namespace vz
