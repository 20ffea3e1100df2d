#pragma once
// Seed corpora of the fuzz targets: cmake/run_fuzz.sh runs a target once with
// VZ_FUZZ_SEED_DIR set before fuzzing it; the target then writes its seeds
// into that folder and exits.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace vz::fuzz {

inline void WriteSeed(const QString& Dir, const QString& Name, const QByteArray& Bytes) {
  QFile F(QDir(Dir).filePath(Name));
  if (F.open(QIODevice::WriteOnly)) F.write(Bytes);
}

// Calls Write(folder) and exits when the seeds are asked for; returns otherwise.
template <class F>
void WriteSeedsWhenAsked(F Write) {
  const char* Dir = std::getenv("VZ_FUZZ_SEED_DIR");
  if (!Dir) return;
  const QString D = QString::fromLocal8Bit(Dir);
  QDir().mkpath(D);
  Write(D);
  std::exit(0);
}

}  // namespace vz::fuzz
