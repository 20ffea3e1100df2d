// libFuzzer target: printer-settings streams (the settings file) from
// untrusted bytes, read into a settings component. The print system is out
// of reach (its socket names no server), so no printer of the machine is
// touched. Loading is all or nothing: a refused stream leaves the component
// writing exactly the stream it wrote before.
//
// With VZ_FUZZ_SEED_DIR set, writes a seed corpus there and exits.

#include "core/Streams.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/FuzzSeeds.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace vz;

namespace {

// A stream as a settings component with stored settings writes it: the
// class, the name, the printer name, a device-mode block and DesignValue.
// With Handler, an event property naming it comes after the printer name
// (a form's handler, which a settings file never holds).
QByteArray Sample(const QByteArray& Handler = {}) {
  QByteArray B = "TPF0";
  const auto Str = [&](const QByteArray& S) { B += char(S.size()) + S; };
  Str("TvzSetPrinter");
  Str("vzTackPrev1");
  Str("PrinterName");
  B += char(6);
  Str("PostcardJP");
  if (!Handler.isEmpty()) {
    Str("OnPrinterChange");
    B += char(7);
    Str(Handler);
  }
  Str("DevDataSize");
  B += char(2);
  B += char(8);
  Str("ADevData");
  B += char(10);
  B += QByteArray("\x08\0\0\0", 4) + QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  Str("DesignValue");
  B += char(1);
  B += char(6);
  Str("PostcardJP");
  B += QByteArray("\x02\x01\x06\x00\x02\x09\x02\x07\x02\x00\x00", 11);
  B += QByteArray(2, '\0');
  return B;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("CUPS_SERVER", "/nonexistent/vz-fuzz-no-scheduler.sock");
  static QApplication* App = new QApplication(*argc, *argv);
  (void)App;
  fuzz::WriteSeedsWhenAsked([](const QString& Dir) {
    fuzz::WriteSeed(Dir, "sample.vzv", Sample());
    fuzz::WriteSeed(Dir, "handler.vzv", Sample("vzTackPrev1PrinterChange"));
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TvzSetPrinter S(nullptr);
  S.SetName(QStringLiteral("vzSetPrinter1"));
  TMemoryStream Before;
  if (!S.SaveToStream(Before)) std::abort();
  TMemoryStream In(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
  if (S.LoadFromStream(In)) return 0;
  TMemoryStream After;
  if (!S.SaveToStream(After) || After.Bytes() != Before.Bytes()) {
    std::fprintf(stderr, "a refused stream changed what the component writes\n");
    std::abort();
  }
  return 0;
}
