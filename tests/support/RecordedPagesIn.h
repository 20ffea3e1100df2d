#pragma once
// Recorded pages kept in a folder of the test's choosing: while the guard
// lives, every stored page beyond none at all goes to a temporary file in
// Folder (a small disk, a folder the test then damages); the budget and the
// folder before it come back when it goes.
//
//   test::RecordedPagesIn Spill(Disk.Folder());

#include "graphics/MetafileData.h"

#include <QString>

namespace vz::test {

class RecordedPagesIn {
public:
  explicit RecordedPagesIn(const QString& Folder)
      : FBudget(RecordedPagesBudget()), FFolder(RecordedPagesFolder()) {
    SetRecordedPagesFolder(Folder);
    SetRecordedPagesBudget(0);
  }
  ~RecordedPagesIn() {
    SetRecordedPagesBudget(FBudget);
    SetRecordedPagesFolder(FFolder);
  }
  RecordedPagesIn(const RecordedPagesIn&) = delete;
  RecordedPagesIn& operator=(const RecordedPagesIn&) = delete;

private:
  size_t FBudget;
  QString FFolder;
};

}  // namespace vz::test
