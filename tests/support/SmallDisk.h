#pragma once
// A tiny file system for tests of full-disk behaviour: a tmpfs of a few pages
// mounted on a fresh temporary folder for the life of the object (unmounted
// and removed again by the destructor). Mounting needs root or CAP_SYS_ADMIN;
// where it is not permitted, Mounted() is false and Reason() says why, so the
// test can skip with that message:
//
//   vz::test::SmallDisk Disk(16);
//   if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason();

#include <QString>

namespace vz::test {

class SmallDisk {
public:
  // KiB of room (rounded up to whole pages by the kernel); ReadOnly mounts it
  // read-only.
  explicit SmallDisk(int KiB, bool ReadOnly = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return FMounted; }
  const QString& Reason() const { return FReason; }
  const QString& Folder() const { return FFolder; }
  QString FilePath(const QString& Name) const { return FFolder + QLatin1Char('/') + Name; }

  // Fills the remaining room with a file named Name, so that the next write
  // of any size fails with "No space left on device".
  void Fill(const QString& Name = QStringLiteral("filler")) const;

private:
  QString FFolder;
  QString FReason;
  bool FMounted = false;
};

}  // namespace vz::test
