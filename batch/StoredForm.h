#pragma once
// A stored form read for a batch run: only its report components (list
// reports, label components and plain preview components), the datasets they
// read and the datasets' persistent fields are created; windows, buttons and
// every other control are passed over, wherever they sit in the form. Event
// properties are dropped: a batch run has no form methods to call.

#include "core/Component.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vz {

class TCustomvzPrev;
class TDataSet;

// The root that holds what was read, named as the stored form's root.
class TvzReportForm : public TComponent {
public:
  explicit TvzReportForm(TComponent* AOwner) : TComponent(AOwner) {}
  QString ClassName() const override { return QStringLiteral("TvzReportForm"); }

  // The stored class of the form's root ("TForm1").
  QString StoredClassName() const { return FStoredClass; }
  // Report components in stored order.
  QStringList ReportNames() const;
  TCustomvzPrev* FindReport(const QString& Name) const;
  // Handler names that were dropped, "Component.OnEvent = Method".
  const QStringList& DroppedEvents() const { return FDroppedEvents; }

private:
  friend std::unique_ptr<TvzReportForm> ReadStoredFormBytes(const QByteArray& Bytes,
                                                            const QString& Origin);
  QString FStoredClass;
  QStringList FDroppedEvents;
};

// Reads FileName (the binary stream "TPF0..." or its text form in UTF-8,
// with or without a byte-order mark, or code page 932). Raises the platform's
// file or stream error naming the file.
std::unique_ptr<TvzReportForm> ReadStoredForm(const QString& FileName);
// The same from bytes (for the fuzz target); Origin names them in errors.
std::unique_ptr<TvzReportForm> ReadStoredFormBytes(const QByteArray& Bytes, const QString& Origin);

}  // namespace vz
