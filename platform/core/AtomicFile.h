#pragma once
// Writing a file so that it is either wholly replaced or left as it was.
//
// TAtomicFile opens a temporary file beside the target and hands out a
// QIODevice to write to. Commit() checks that every write succeeded, flushes
// and syncs the data, and renames the temporary over the target. Destroyed
// without Commit (an error, an early return), it removes the temporary and the
// old file stays untouched. Every failure raises a file error naming the path
// and the system's reason ("No space left on device", "Permission denied").
//
// A target that exists and is not a regular file (a device such as /dev/null
// or /dev/full, a pipe) cannot be replaced by a rename: it is written directly,
// with the same checks. A symbolic link is followed: the file it points to is
// replaced and the link stays.

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace vz {

class TAtomicFile {
public:
  // Raises EFCreateError when the temporary file cannot be created (no such
  // folder, no permission, a read-only file system, the target is a folder).
  explicit TAtomicFile(const QString& Path);
  ~TAtomicFile();  // never throws
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // The device to write to, open for writing. A failed write returns -1 and
  // is remembered; Commit then raises it.
  QIODevice& Device();
  const QString& Path() const { return FPath; }
  // True once a write to the device has failed (a full disk): an encoder that
  // reports only its own failure is then told apart from the file's, which
  // Commit raises.
  bool Failed() const;

  // Writes out what is buffered, syncs it and puts the file in place.
  // EWriteError for a failed write, flush or sync (the old file stays);
  // EFCreateError when the temporary cannot be renamed over the target.
  // After Commit the device is closed; a second Commit does nothing.
  void Commit();

private:
  class TDevice;
  void Discard() noexcept;
  QString FPath;       // as given, for messages
  QString FTarget;     // the file that is replaced (links followed)
  QString FTemporary;  // empty when the target is written directly
  std::unique_ptr<TDevice> FDevice;
  bool FCommitted = false;
};

// Creates or replaces Path with what Write puts on the device, through a
// TAtomicFile. An exception from Write leaves the old file as it was and
// propagates.
void WriteFileAtomically(const QString& Path, const std::function<void(QIODevice&)>& Write);

}  // namespace vz
