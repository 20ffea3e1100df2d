#pragma once
// Helpers of the settings-component tests: the shared printer object's block,
// driving modal dialogs, and a settings stream written item by item.

#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Streaming.h"
#include "support/CupsServer.h"
#include "support/EnvGuard.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* Out) { *Out << '"' << S.toStdString() << '"'; }

namespace vz::test {

// A copy of the block that the shared printer object holds now.
inline QByteArray SharedBlock() {
  QString Dev, Drv, Port;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(Dev, Drv, Port, H);
  const void* P = H ? GlobalLock(H) : nullptr;
  if (!P) return {};
  QByteArray B(static_cast<const char*>(P), qsizetype(GlobalSize(H)));
  GlobalUnlock(H);
  return B;
}

inline TDevMode SharedMode() {
  TDevMode M{};
  const QByteArray B = SharedBlock();
  if (B.size() >= qsizetype(sizeof(TDevMode))) std::memcpy(&M, B.constData(), sizeof M);
  return M;
}

// Edits the shared object's block in place, without the driver's merge.
inline void PokeSharedMode(const std::function<void(TDevMode&)>& Edit) {
  QString Dev, Drv, Port;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(Dev, Drv, Port, H);
  ASSERT_NE(H, nullptr);
  ASSERT_GE(GlobalSize(H), sizeof(TDevMode));
  Edit(*static_cast<TDevMode*>(GlobalLock(H)));
  GlobalUnlock(H);
}

inline QString SharedDevice() {
  QString Dev, Drv, Port;
  HGLOBAL H = nullptr;
  Printer()->GetPrinter(Dev, Drv, Port, H);
  return Dev;
}

// Waits for a modal window with the object name Name, runs Act on it once.
// If none appears in time, whatever modal window is open is rejected so the
// test cannot hang; the caller's expectations then fail.
inline void WhenModal(const QString& Name, std::function<void(QDialog*)> Act) {
  auto* T = new QTimer;
  auto Tries = std::make_shared<int>(0);
  T->setInterval(10);
  QObject::connect(T, &QTimer::timeout, [T, Tries, Name, Act] {
    QWidget* W = QApplication::activeModalWidget();
    auto* D = qobject_cast<QDialog*>(W);
    if (D && D->objectName() == Name) {
      T->stop();
      T->deleteLater();
      Act(D);
      return;
    }
    if (++*Tries > 1000) {
      T->stop();
      T->deleteLater();
      ADD_FAILURE() << "no modal window " << Name.toStdString();
      if (D) D->reject();
    }
  });
  T->start();
}

// A settings stream item by item, in the stored order.
struct TStoredSettings {
  QString ClassName = QStringLiteral("TvzSetPrinter");
  QString Name = QStringLiteral("vzSetPrinter1");
  bool HasPrinterName = true;
  QString PrinterName;
  int DevDataSize = 0;
  bool HasDevData = true;  // false: no ADevData item at all
  QByteArray DevData;
  QString DesignPrinter;
  int Orientation = 0;
  QString PaperName;
  int PaperNumber = 0;
  int BinNumber = 0;
  int DriverVersion = 0;
};

inline QByteArray WriteStored(const TStoredSettings& S) {
  TMemoryStream M;
  {
    TWriter W(M);
    W.WriteSignature();
    W.WriteStr(S.ClassName);
    W.WriteStr(S.Name);
    if (S.HasPrinterName) {
      W.WriteStr(QStringLiteral("PrinterName"));
      W.WriteString(S.PrinterName);
    }
    W.WriteStr(QStringLiteral("DevDataSize"));
    W.WriteInteger(S.DevDataSize);
    if (S.HasDevData) {
      W.WriteStr(QStringLiteral("ADevData"));
      W.WriteBinary(S.DevData);
    }
    W.WriteStr(QStringLiteral("DesignValue"));
    W.WriteListBegin();
    W.WriteString(S.DesignPrinter);
    W.WriteInteger(S.Orientation);
    W.WriteString(S.PaperName);
    W.WriteInteger(S.PaperNumber);
    W.WriteInteger(S.BinNumber);
    W.WriteInteger(S.DriverVersion);
    W.WriteListEnd();
    W.WriteValue(vaNull);  // end of properties
    W.WriteValue(vaNull);  // end of children
  }
  return M.Bytes();
}

// Reads a settings stream back item by item; false when it has another layout.
inline bool ReadStored(const QByteArray& Bytes, TStoredSettings& S) {
  TMemoryStream M(Bytes);
  TReader R(M);
  try {
    R.ReadSignature();
    S.ClassName = R.ReadStr();
    S.Name = R.ReadStr();
    QString Prop = R.ReadStr();
    S.HasPrinterName = Prop == QLatin1String("PrinterName");
    if (S.HasPrinterName) {
      S.PrinterName = R.ReadString();
      Prop = R.ReadStr();
    }
    if (Prop != QLatin1String("DevDataSize")) return false;
    S.DevDataSize = R.ReadInteger();
    if (R.ReadStr() != QLatin1String("ADevData")) return false;
    S.DevData = R.ReadBinary();
    if (R.ReadStr() != QLatin1String("DesignValue")) return false;
    R.ReadListBegin();
    S.DesignPrinter = R.ReadString();
    S.Orientation = R.ReadInteger();
    S.PaperName = R.ReadString();
    S.PaperNumber = R.ReadInteger();
    S.BinNumber = R.ReadInteger();
    S.DriverVersion = R.ReadInteger();
    R.ReadListEnd();
    if (R.ReadValue() != vaNull || R.ReadValue() != vaNull) return false;
    return M.Position() == M.Size();
  } catch (const std::exception&) {
    return false;
  }
}

inline bool WriteFile(const QString& Path, const QByteArray& Bytes) {
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Bytes) == Bytes.size();
}

inline QByteArray ReadFile(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

}  // namespace vz::test
