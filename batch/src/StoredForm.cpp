// Reading a stored form for a batch run: the form's records are walked once,
// and a stream of only the report components and their datasets (lifted to
// the root, their settings as stored) is read into a TvzReportForm.
#include "batch/StoredForm.h"

#include "core/Encoding.h"
#include "core/Exceptions.h"
#include "core/InputFile.h"
#include "core/Streams.h"
#include "data/DataSet.h"
#include "preview/vzPrev.h"
#include "streaming/Streaming.h"

#include <QHash>

namespace vz {

namespace {

constexpr uint8_t kChildPosFlag = 2;

// Whether a stored class is one the batch run creates: a report component or
// a dataset (the fields go along inside their dataset's record).
bool IsReportClass(const QString& ClassName) {
  static QHash<QString, bool> Known;
  const QString Key = ClassName.toLower();
  const auto It = Known.constFind(Key);
  if (It != Known.constEnd()) return *It;
  bool Keep = false;
  if (const TComponentFactory Factory = FindClass(ClassName)) {
    std::unique_ptr<TComponent> Probe(Factory(nullptr));
    Keep = dynamic_cast<TCustomvzPrev*>(Probe.get()) || dynamic_cast<TDataSet*>(Probe.get());
  }
  Known.insert(Key, Keep);
  return Keep;
}

class TFormFilter {
public:
  TFormFilter(TMemoryStream& In, TMemoryStream& Out, QStringList& Dropped)
      : FIn(In), FReader(In), FWriter(Out), FDropped(Dropped) {}

  void Run(const QString& RootClass, QString& StoredClass) {
    FReader.ReadSignature();
    QString Name;
    ReadHeader(StoredClass, Name);
    FWriter.WriteSignature();
    FWriter.WriteStr(RootClass);
    FWriter.WriteStr(Name);
    SkipProperties();
    FWriter.WriteValue(vaNull);
    while (!FReader.EndOfList()) Scan(1);
    FReader.ReadListEnd();
    FWriter.WriteValue(vaNull);
  }

private:
  void ReadHeader(QString& Class, QString& Name) {
    uint8_t First = 0;
    FReader.Read(&First, 1);
    if ((First & 0xF0) == 0xF0) {
      if (First & kChildPosFlag) FReader.ReadInt64();
    } else {
      FIn.Seek(-1, soCurrent);
    }
    Class = FReader.ReadStr();
    Name = FReader.ReadStr();
    if (Class.isEmpty()) throw EReadError(QStringLiteral("Invalid stream format"));
  }
  void CheckDepth(int Depth) const {
    if (Depth > MaxStreamDepth) throw EReadError(QStringLiteral("Components nested too deeply"));
  }
  void SkipProperties() {
    while (!FReader.EndOfList()) {
      FReader.ReadStr();
      FReader.SkipValue();
    }
    FReader.ReadListEnd();
  }
  // A record that is not kept: its children are looked at for kept ones.
  void Scan(int Depth) {
    CheckDepth(Depth);
    QString Class, Name;
    ReadHeader(Class, Name);
    if (IsReportClass(Class)) {
      Copy(Class, Name, Depth);
      return;
    }
    SkipProperties();
    while (!FReader.EndOfList()) Scan(Depth + 1);
    FReader.ReadListEnd();
  }
  // A kept record, with its children, without its event properties.
  void Copy(const QString& Class, const QString& Name, int Depth) {
    CheckDepth(Depth);
    FWriter.WriteStr(Class);
    FWriter.WriteStr(Name);
    while (!FReader.EndOfList()) {
      const QString Prop = FReader.ReadStr();
      const int64_t Start = FIn.Position();
      const TValueType Tag = FReader.NextValue();
      FReader.SkipValue();
      const int64_t End = FIn.Position();
      if (Prop.startsWith(QLatin1String("On")) && Tag == vaIdent) {
        FIn.SetPosition(Start);
        const TValueType T = FReader.ReadValue();
        (void)T;
        FDropped << QStringLiteral("%1.%2 = %3").arg(Name, Prop, FReader.ReadStr());
        FIn.SetPosition(End);
        continue;
      }
      FWriter.WriteStr(Prop);
      FWriter.Write(FIn.Memory() + Start, End - Start);
    }
    FReader.ReadListEnd();
    FWriter.WriteValue(vaNull);
    while (!FReader.EndOfList()) {
      QString ChildClass, ChildName;
      ReadHeader(ChildClass, ChildName);
      Copy(ChildClass, ChildName, Depth + 1);
    }
    FReader.ReadListEnd();
    FWriter.WriteValue(vaNull);
  }

  TMemoryStream& FIn;
  TReader FReader;
  TWriter FWriter;
  QStringList& FDropped;
};

}  // namespace

QStringList TvzReportForm::ReportNames() const {
  QStringList Names;
  for (int I = 0; I < ComponentCount(); ++I)
    if (dynamic_cast<TCustomvzPrev*>(Components(I))) Names << Components(I)->Name();
  return Names;
}

TCustomvzPrev* TvzReportForm::FindReport(const QString& Name) const {
  for (int I = 0; I < ComponentCount(); ++I)
    if (auto* P = dynamic_cast<TCustomvzPrev*>(Components(I)))
      if (P->Name().compare(Name, Qt::CaseInsensitive) == 0) return P;
  return nullptr;
}

std::unique_ptr<TvzReportForm> ReadStoredFormBytes(const QByteArray& Bytes, const QString& Origin) {
  auto Form = std::make_unique<TvzReportForm>(nullptr);
  try {
    QByteArray Binary;
    if (Bytes.startsWith("TPF0")) Binary = Bytes;
    else Binary = ObjectTextToBinary(DecodeText(Bytes));
    TMemoryStream In(Binary);
    TMemoryStream Out;
    TFormFilter(In, Out, Form->FDroppedEvents).Run(Form->ClassName(), Form->FStoredClass);
    Out.SetPosition(0);
    ReadComponent(Out, Form.get());
  } catch (const Exception& E) {
    throw EReadError(
        QStringLiteral("%1: not a stored form that can be read: %2").arg(Origin, E.Message()));
  }
  return Form;
}

std::unique_ptr<TvzReportForm> ReadStoredForm(const QString& FileName) {
  constexpr qint64 kMaxFormBytes = 256 * 1024 * 1024;
  const TFileContent Form = ReadFileContent(FileName, kMaxFormBytes);
  if (Form.Outcome == TFileContent::Failed)
    throw EFOpenError(QStringLiteral("%1: cannot read the form: %2").arg(FileName, Form.Error));
  if (Form.Outcome == TFileContent::TooLarge)
    throw EFOpenError(QStringLiteral("%1: the form is larger than 256 MB").arg(FileName));
  return ReadStoredFormBytes(Form.Bytes, FileName);
}

}  // namespace vz
