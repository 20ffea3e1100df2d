#pragma once
// Helpers of the label tests: an in-memory dataset that counts how often its
// rows are read (and how often off the UI thread), and a label component that
// records what it draws.
#include "data/DataSet.h"
#include "labels/vzTackPrev.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <vector>

namespace vz::test {

// Rows of (Name, Zip, Address), Count of them, numbered from 1. Fetches and
// restarts (re-runs of the statement) are counted.
class TCountingDataSet : public TDataSet {
public:
  explicit TCountingDataSet(int Count, TComponent* AOwner = nullptr)
      : TDataSet(AOwner), FCount(Count) {
    SetName(QStringLiteral("Customers"));
  }
  ~TCountingDataSet() override { CloseCursor(); }
  int Fetches = 0;
  int Restarts = 0;
  int OffThreadFetches = 0;  // rows read on another thread than the application's

protected:
  std::unique_ptr<TRowSource> CreateRowSource() override {
    struct Source : TRowSource {
      TCountingDataSet* D;
      int Next = 0;
      std::vector<TColumnInfo> Columns() const override {
        return {{QStringLiteral("Name"), ftString, 40},
                {QStringLiteral("Zip"), ftString, 8},
                {QStringLiteral("Address"), ftString, 80}};
      }
      bool Fetch(TRow& Row) override {
        if (Next >= D->FCount) return false;
        ++D->Fetches;
        if (QThread::currentThread() != qApp->thread()) ++D->OffThreadFetches;
        ++Next;
        Row = {QStringLiteral("Name%1").arg(Next), QStringLiteral("%1").arg(1000000 + Next),
               QStringLiteral("Address%1").arg(Next)};
        return true;
      }
      void Restart() override {
        ++D->Restarts;
        Next = 0;
      }
    };
    auto S = std::make_unique<Source>();
    S->D = this;
    return S;
  }

private:
  int FCount;
};

// One call of DrawColumn as the component made it.
struct TColumnCall {
  int Page, Index, X1, X2, Y1, Y2;
  QString Text, Method;
};

class TRecordingTackPrev : public TvzTackPrev {
public:
  using TvzTackPrev::TvzTackPrev;
  std::vector<TColumnCall> Calls;
  void DrawColumn(int Index, int X1, int X2, int Y1, int Y2, const QString& Text,
                  const QString& DrawMethod) override {
    Calls.push_back({PageNumber(), Index, X1, X2, Y1, Y2, Text, DrawMethod});
    TvzTackPrev::DrawColumn(Index, X1, X2, Y1, Y2, Text, DrawMethod);
  }
};

}  // namespace vz::test
