// The settings stream: SaveToFile, LoadFromFile and reading a stored stream
// into an existing component, on this machine and as another machine wrote it.

#include "SetPrinterTestUtil.h"
#include "support/EventRoot.h"
#include "support/SmallDisk.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;
using vz::test::TStoredSettings;

namespace {

class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    VZ_REQUIRE_CUPS();
    ASSERT_TRUE(FDir.isValid());
  }
  QString Path(const char* Name) const { return FDir.filePath(QString::fromUtf8(Name)); }
  // The settings stream of a component on Printer after Setup ran on it.
  TStoredSettings Saved(const char* Printer, const std::function<void(TvzSetPrinter&)>& Setup) {
    TvzSetPrinter S(nullptr);
    S.SetName(QStringLiteral("vzSetPrinter1"));
    S.SetPrinterName(QString::fromUtf8(Printer));
    Setup(S);
    TStoredSettings St;
    const QString F = Path("saved.vzv");
    EXPECT_TRUE(S.SaveToFile(F));
    EXPECT_TRUE(test::ReadStored(test::ReadFile(F), St));
    return St;
  }
  // Puts the shared printer onto another printer with other settings, so that
  // a load has to change everything it restores.
  static void Disturb() {
    TvzSetPrinter N(nullptr);
    N.SetPrinterName(QStringLiteral("Office"));
    N.SetPaperNumber(DMPAPER_A3);
    N.SetBinNumber(DMBIN_UPPER);
    N.SetCopies(9);
  }
  QTemporaryDir FDir;
};

void FullSetup(TvzSetPrinter& S) {
  S.SetPaperNumber(DMPAPER_LETTER);
  S.SetBinNumber(DMBIN_LOWER);
  S.SetOrientation(poLandscape);
  S.SetCopies(3);
  S.SetCollate(1);
  S.SetDuplex(DMDUP_HORIZONTAL);
  S.SetColor(DMCOLOR_COLOR);
}

TEST_F(SettingsFile, SavedFileRestoresEveryDeviceSetting) {
  TvzSetPrinter S(nullptr);
  S.SetName(QStringLiteral("vzTackPrev1"));
  S.SetPrinterName(QStringLiteral("DuplexColor"));
  FullSetup(S);
  // A driver option beyond the public members (kept in the driver's own bytes).
  test::WhenModal(QStringLiteral("DriverDialog"), [](QDialog* D) {
    auto* Media = D->findChild<QComboBox*>(QStringLiteral("Option_MediaType"));
    auto* Box = D->findChild<QDialogButtonBox*>(QStringLiteral("Buttons"));
    if (!Media || !Box) {
      ADD_FAILURE() << "driver dialog widgets";
      D->reject();
      return;
    }
    Media->setCurrentIndex(Media->count() - 1);
    Box->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(S.ShowDialog());
  const QByteArray Block = test::SharedBlock();
  const QString F = Path("vzTackPrev1.vzv");
  ASSERT_TRUE(S.SaveToFile(F));

  // The stored items, in their order.
  TStoredSettings St;
  ASSERT_TRUE(test::ReadStored(test::ReadFile(F), St));
  EXPECT_EQ(St.ClassName, QStringLiteral("TvzSetPrinter"));
  EXPECT_EQ(St.Name, QStringLiteral("vzTackPrev1"));
  EXPECT_TRUE(St.HasPrinterName);
  EXPECT_EQ(St.PrinterName, QStringLiteral("DuplexColor"));
  EXPECT_EQ(St.DevDataSize, Block.size());
  EXPECT_EQ(St.DevData, Block);
  EXPECT_EQ(St.DesignPrinter, QStringLiteral("DuplexColor"));
  EXPECT_EQ(St.Orientation, 1);
  EXPECT_TRUE(St.PaperName.isEmpty());  // carried through, never set here
  EXPECT_EQ(St.PaperNumber, DMPAPER_LETTER);
  EXPECT_EQ(St.BinNumber, DMBIN_LOWER);
  EXPECT_EQ(St.DriverVersion, 0);

  Disturb();
  TvzSetPrinter T(nullptr);
  T.SetPrinterName(QStringLiteral("PDF"));
  ASSERT_TRUE(T.LoadFromFile(F));
  EXPECT_EQ(T.Name(), QStringLiteral("vzTackPrev1"));
  EXPECT_EQ(T.PrinterName(), QStringLiteral("DuplexColor"));
  EXPECT_EQ(T.dsPrinterName(), QStringLiteral("DuplexColor"));
  EXPECT_EQ(test::SharedDevice(), QStringLiteral("DuplexColor"));
  EXPECT_EQ(test::SharedBlock(), Block);  // the driver's own bytes too
  EXPECT_EQ(T.PaperNumber(), DMPAPER_LETTER);
  EXPECT_EQ(T.BinNumber(), DMBIN_LOWER);
  EXPECT_EQ(T.Orientation(), poLandscape);
  EXPECT_EQ(T.Copies(), 3);
  EXPECT_EQ(T.Collate(), 1);
  EXPECT_EQ(T.Duplex(), DMDUP_HORIZONTAL);
  EXPECT_EQ(T.Color(), DMCOLOR_COLOR);

  // Saving again replaces the file with the same stream.
  ASSERT_TRUE(T.SaveToFile(F));
  TStoredSettings Again;
  ASSERT_TRUE(test::ReadStored(test::ReadFile(F), Again));
  EXPECT_EQ(Again.DevData, Block);
}

struct TLoadCase {
  const char* What;
  const char* Printer;  // chosen afterwards
  TPrinterOrientation Orientation;
  int Paper, Bin, Copies;
};

TEST_F(SettingsFile, StoredSettingsOnAnotherMachine) {
  const TStoredSettings Duplex = Saved("DuplexColor", FullSetup);
  const TStoredSettings Postcard = Saved("PostcardJP", [](TvzSetPrinter& S) {
    S.SetPaperNumber(DMPAPER_DBL_JAPANESE_POSTCARD);
    S.SetOrientation(poLandscape);
    S.SetCopies(2);
  });
  ASSERT_FALSE(Duplex.DevData.isEmpty());

  TStoredSettings SizeOff = Duplex;  // edited: one more than the bytes stored
  SizeOff.DevDataSize = int(Duplex.DevData.size()) + 1;

  TStoredSettings Gone;  // as the demo's machine wrote it
  Gone.PrinterName = Gone.DesignPrinter = QStringLiteral("EPSON PX-501A");
  Gone.DevDataSize = 1016;
  Gone.DevData = QByteArray(1016, '\x5a');
  Gone.Orientation = 1;
  Gone.PaperNumber = DMPAPER_A4;
  Gone.BinNumber = DMBIN_AUTO;

  TStoredSettings NoName = Postcard;  // written while the name read empty
  NoName.HasPrinterName = false;

  TStoredSettings Garbled = Duplex;  // right size, bytes the driver refuses
  for (int I = 220; I < Garbled.DevData.size(); ++I) Garbled.DevData[I] = char(0xEE);

  TStoredSettings Empty = Postcard;  // no stored block at all
  Empty.DevDataSize = 0;
  Empty.DevData.clear();

  TStoredSettings OtherSize = Duplex;  // a block of the size another driver version had
  OtherSize.DevData.append(QByteArray(8, '\0'));
  OtherSize.DevDataSize = int(OtherSize.DevData.size());

  const std::pair<TStoredSettings, TLoadCase> Cases[] = {
      {Duplex, {"same printer", "DuplexColor", poLandscape, DMPAPER_LETTER, DMBIN_LOWER, 3}},
      {SizeOff, {"size one more", "DuplexColor", poPortrait, DMPAPER_A4, DMBIN_UPPER, 1}},
      {Gone, {"printer not installed", "PDF", poLandscape, DMPAPER_A4, DMBIN_AUTO, 1}},
      {NoName,
       {"no PrinterName item", "PostcardJP", poLandscape, DMPAPER_DBL_JAPANESE_POSTCARD, -1, 2}},
      {Garbled, {"damaged block", "DuplexColor", poLandscape, DMPAPER_LETTER, DMBIN_LOWER, 1}},
      {OtherSize,
       {"block of another size", "DuplexColor", poLandscape, DMPAPER_LETTER, DMBIN_LOWER, 1}},
      {Empty, {"no block", "PostcardJP", poPortrait, DMPAPER_JAPANESE_POSTCARD, DMBIN_TRACTOR, 1}},
  };
  for (const auto& [Stored, C] : Cases) {
    SCOPED_TRACE(C.What);
    const QString F = Path("case.vzv");
    ASSERT_TRUE(test::WriteFile(F, test::WriteStored(Stored)));
    Disturb();
    TvzSetPrinter T(nullptr);
    ASSERT_TRUE(T.LoadFromFile(F));
    EXPECT_EQ(T.PrinterName(), QString::fromUtf8(C.Printer));
    EXPECT_EQ(T.dsPrinterName(), QString::fromUtf8(C.Printer));
    EXPECT_EQ(test::SharedDevice(), QString::fromUtf8(C.Printer));
    EXPECT_EQ(T.Orientation(), C.Orientation);
    EXPECT_EQ(T.PaperNumber(), C.Paper);
    if (C.Bin != -1) {
      EXPECT_EQ(T.BinNumber(), C.Bin);
    }
    EXPECT_EQ(T.Copies(), C.Copies);
  }
}

TEST_F(SettingsFile, MissingPrinterOnADefaultThatCannotTakeThePaper) {
  TStoredSettings Gone;
  Gone.PrinterName = Gone.DesignPrinter = QStringLiteral("EPSON PX-501A");
  Gone.Orientation = 1;
  Gone.PaperNumber = DMPAPER_A3;
  Gone.BinNumber = DMBIN_MANUAL;
  const QString F = Path("gone.vzv");
  ASSERT_TRUE(test::WriteFile(F, test::WriteStored(Gone)));
  CupsServer& Server = test::SharedCupsServer();
  ASSERT_TRUE(Server.SetDefault(QStringLiteral("NoPaper")));
  struct TRestore {
    CupsServer& S;
    ~TRestore() { S.SetDefault(QStringLiteral("PDF")); }
  } Restore{Server};
  TvzSetPrinter T(nullptr);
  ASSERT_TRUE(T.LoadFromFile(F));
  EXPECT_EQ(T.PrinterName(), QStringLiteral("NoPaper"));
  // No paper choice: the driver's defaults stay, orientation included.
  EXPECT_EQ(T.Orientation(), poPortrait);
  EXPECT_EQ(T.BinNumber(), test::SharedMode().dmDefaultSource);
  EXPECT_FALSE(test::SharedMode().dmFields & DM_PAPERSIZE);
}

TEST_F(SettingsFile, ComponentWithoutStoredSettings) {
  TvzSetPrinter S(nullptr);  // never selected: no name, no block
  const QString F = Path("fresh.vzv");
  ASSERT_TRUE(S.SaveToFile(F));
  TStoredSettings St;
  ASSERT_TRUE(test::ReadStored(test::ReadFile(F), St));
  EXPECT_FALSE(St.HasPrinterName);
  EXPECT_EQ(St.DevDataSize, 0);
  EXPECT_TRUE(St.DevData.isEmpty());
  EXPECT_TRUE(St.DesignPrinter.isEmpty());
  EXPECT_EQ(St.Orientation, 0);
  EXPECT_TRUE(St.PaperName.isEmpty());
  EXPECT_EQ(St.DriverVersion, 0);

  Disturb();
  TvzSetPrinter T(nullptr);
  ASSERT_TRUE(T.LoadFromFile(F));
  EXPECT_EQ(T.PrinterName(), QStringLiteral("PDF"));
  EXPECT_EQ(T.PaperNumber(), DMPAPER_A4);  // the driver's defaults
  EXPECT_EQ(T.Copies(), 1);
}

TEST_F(SettingsFile, DamagedOrForeignFilesReturnFalse) {
  const TStoredSettings Good = Saved("PostcardJP", [](TvzSetPrinter& S) { S.SetCopies(2); });
  const QByteArray Bytes = test::WriteStored(Good);
  TStoredSettings Foreign = Good;
  Foreign.ClassName = QStringLiteral("TvzPrev");
  const int InBlock = int(Bytes.indexOf("ADevData")) + 20;
  ASSERT_GT(InBlock, 20);
  struct TCase {
    const char* What;
    QByteArray File;
    const char* NameAfter;  // what PrinterName reads afterwards
  } const Cases[] = {
      // Nothing read before the fault stays: loading is all or nothing.
      {"cut inside the block", Bytes.left(InBlock), "Office"},
      {"cut before the end markers", Bytes.left(Bytes.size() - 1), "Office"},
      {"not a stream", QByteArray("hello, world"), "Office"},
      {"empty file", QByteArray(), "Office"},
      {"another class", test::WriteStored(Foreign), "Office"},
      {"unknown item", QByteArray(Bytes).replace("DevDataSize", "DevDataSizX"), "Office"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const QString F = Path("damaged.vzv");
    ASSERT_TRUE(test::WriteFile(F, C.File));
    TvzSetPrinter T(nullptr);
    T.SetPrinterName(QStringLiteral("Office"));
    T.SetCopies(4);
    EXPECT_FALSE(T.LoadFromFile(F));
    EXPECT_EQ(test::ReadFile(F), C.File);
    EXPECT_EQ(T.PrinterName(), QString::fromUtf8(C.NameAfter));
    // Loaded did not run: the shared printer still has this component's settings.
    EXPECT_EQ(test::SharedDevice(), QStringLiteral("Office"));
    EXPECT_EQ(T.Copies(), 4);
    // And the component is usable again afterwards.
    EXPECT_FALSE(T.IsLoading() || T.IsReading());
    T.SetPrinterName(QStringLiteral("DuplexColor"));
    EXPECT_EQ(test::SharedDevice(), QStringLiteral("DuplexColor"));
  }
  TvzSetPrinter T(nullptr);
  EXPECT_FALSE(T.LoadFromFile(Path("does-not-exist.vzv")));
  EXPECT_FALSE(T.LoadFromFile(QString()));
  EXPECT_FALSE(T.LoadFromFile(FDir.path()));  // a folder is no file
  EXPECT_THROW(T.SaveToFile(Path("no/such/dir/x.vzv")), EFileError);
}

TEST_F(SettingsFile, ARefusedFileDoesNotChangeTheNextSave) {
  // The file holds Letter, 3 copies, landscape, cut after its device-mode
  // block; the component A4, 2 copies, portrait.
  const TStoredSettings Other = Saved("Office", [](TvzSetPrinter& S) {
    S.SetPaperNumber(DMPAPER_LETTER);
    S.SetCopies(3);
    S.SetOrientation(poLandscape);
  });
  const QByteArray Bytes = test::WriteStored(Other);
  const qsizetype Cut = Bytes.indexOf("DesignValue") + 14;
  ASSERT_GT(Cut, 14);
  const QString Damaged = Path("cut.vzv");
  ASSERT_TRUE(test::WriteFile(Damaged, Bytes.left(Cut)));
  TvzSetPrinter T(nullptr);
  T.SetName(QStringLiteral("vzSetPrinter1"));
  T.SetPrinterName(QStringLiteral("Office"));
  T.SetPaperNumber(DMPAPER_A4);
  T.SetCopies(2);
  T.SetOrientation(poPortrait);
  const QString Before = Path("before.vzv");
  ASSERT_TRUE(T.SaveToFile(Before));

  EXPECT_FALSE(T.LoadFromFile(Damaged));
  EXPECT_EQ(T.PaperNumber(), DMPAPER_A4);
  EXPECT_EQ(T.Copies(), 2);
  EXPECT_EQ(T.Orientation(), poPortrait);
  EXPECT_EQ(T.Name(), QStringLiteral("vzSetPrinter1"));
  const QString After = Path("after.vzv");
  ASSERT_TRUE(T.SaveToFile(After));
  EXPECT_EQ(test::ReadFile(After), test::ReadFile(Before));
}

TEST_F(SettingsFile, SavingToAFullDiskReturnsFalseAndKeepsTheOldFile) {
  test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  TvzSetPrinter S(nullptr);
  S.SetPrinterName(QStringLiteral("Office"));
  const QString F = Disk.FilePath("vzTackPrev1.vzv");
  ASSERT_TRUE(S.SaveToFile(F));
  const QByteArray Before = test::ReadFile(F);
  ASSERT_GT(Before.size(), 100);
  S.SetCopies(3);
  Disk.Fill();
  EXPECT_FALSE(S.SaveToFile(F));
  EXPECT_EQ(test::ReadFile(F), Before);
  // A read-only file system cannot create the file: that reaches the caller.
  test::SmallDisk ReadOnly(16, true);
  ASSERT_TRUE(ReadOnly.Mounted());
  EXPECT_THROW(S.SaveToFile(ReadOnly.FilePath("x.vzv")), EFCreateError);
}

TEST_F(SettingsFile, StreamAndTextSnapshotRoundTrip) {
  TvzSetPrinter S(nullptr);
  S.SetName(QStringLiteral("Default"));
  S.SetPrinterName(QStringLiteral("PostcardJP"));
  S.SetPaperNumber(DMPAPER_DBL_JAPANESE_POSTCARD);
  S.SetCopies(2);
  const QString Text = ComponentToText(&S);
  EXPECT_TRUE(Text.startsWith(QStringLiteral("object Default: TvzSetPrinter")));
  EXPECT_TRUE(Text.contains(QStringLiteral("PrinterName = 'PostcardJP'")));
  Disturb();
  TvzSetPrinter T(nullptr);
  TextToComponent(Text, &T);
  EXPECT_EQ(T.PrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(T.PaperNumber(), DMPAPER_DBL_JAPANESE_POSTCARD);
  EXPECT_EQ(T.Copies(), 2);
  // A stored form may hold one: the class is registered.
  EXPECT_TRUE(bool(FindClass(QStringLiteral("TvzSetPrinter"))));
}

// The events a form stores for a settings component, in the order they are written.
template <class F>
void ForEachStoredEvent(TvzSetPrinter* S, F&& Fn) {
  Fn("OnDialogClose", S->OnDialogClose);
  Fn("OnPrinterChange", S->OnPrinterChange);
  Fn("OnSetupDialogShow", S->OnSetupDialogShow);
  Fn("OnSetupDialogClose", S->OnSetupDialogClose);
}

TEST_F(SettingsFile, EventsAreStoredWithTheFormButNeverInTheSettingsFile) {
  const test::TEventRoundTrip T = test::RoundTripEvents<TvzSetPrinter>(
      QStringLiteral("vzSetPrinter1"),
      [](TvzSetPrinter* S, auto&& Fn) { ForEachStoredEvent(S, Fn); });
  EXPECT_EQ(T.Faults(), QStringList()) << T.Text.toStdString();
  EXPECT_EQ(T.Calls, (QStringList{"vzSetPrinter1DialogClose(vzSetPrinter1,7)",
                                  "vzSetPrinter1PrinterChange(vzSetPrinter1)",
                                  "vzSetPrinter1SetupDialogShow(vzSetPrinter1)",
                                  "vzSetPrinter1SetupDialogClose(vzSetPrinter1)"}));

  // The settings file of a component whose events are bound keeps its items
  // and nothing of the form.
  test::TEventRoot Form(QStringLiteral("Form1"));
  auto* S = new TvzSetPrinter(&Form);
  S->SetName(QStringLiteral("vzSetPrinter1"));
  S->SetPrinterName(QStringLiteral("PostcardJP"));
  ForEachStoredEvent(
      S, [&](const char* Name, auto& Event) { Form.Bind(S, QString::fromLatin1(Name), Event); });
  const QString F = Path("events.vzv");
  ASSERT_TRUE(S->SaveToFile(F));
  TStoredSettings St;
  EXPECT_TRUE(test::ReadStored(test::ReadFile(F), St));
  const QString FileText = ObjectBinaryToText(test::ReadFile(F));
  EXPECT_FALSE(FileText.contains(QStringLiteral("On"))) << FileText.toStdString();
  // A settings file that names a handler has no form to find it in.
  const QString Named = Path("named.vzv");
  {
    QFile Out(Named);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(ObjectTextToBinary(QString(FileText).replace(
        QStringLiteral("  DevDataSize"),
        QStringLiteral("  OnPrinterChange = vzSetPrinter1PrinterChange\n  DevDataSize"))));
  }
  TvzSetPrinter Loose(nullptr);
  EXPECT_FALSE(Loose.LoadFromFile(Named));
  EXPECT_FALSE(Loose.OnPrinterChange);
  // The bound handler runs when the printer changes.
  Form.Calls.clear();
  S->SetPrinterName(QStringLiteral("Office"));
  EXPECT_EQ(Form.Calls, QStringList{"vzSetPrinter1PrinterChange(vzSetPrinter1)"});
}

// A settings file written by this component, kept as it was written: later
// versions must go on reading it.
TEST_F(SettingsFile, KeptFixtureFileStillReads) {
  const QString Fixture =
      QStringLiteral(VZ_SOURCE_DIR "/printer_settings/tests/fixtures/postcard_landscape.vzv");
  if (qEnvironmentVariableIsSet("VZ_WRITE_SETTINGS_FIXTURE")) {
    TvzSetPrinter W(nullptr);
    W.SetName(QStringLiteral("vzTackPrev1"));
    W.SetPrinterName(QStringLiteral("PostcardJP"));
    W.SetPaperNumber(DMPAPER_DBL_JAPANESE_POSTCARD);
    W.SetBinNumber(DMBIN_MANUAL);
    W.SetOrientation(poLandscape);
    W.SetCopies(2);
    ASSERT_TRUE(W.SaveToFile(Fixture));
  }
  TStoredSettings St;
  ASSERT_TRUE(test::ReadStored(test::ReadFile(Fixture), St)) << Fixture.toStdString();
  EXPECT_EQ(St.PrinterName, QStringLiteral("PostcardJP"));
  Disturb();
  TvzSetPrinter T(nullptr);
  ASSERT_TRUE(T.LoadFromFile(Fixture));
  EXPECT_EQ(T.Name(), QStringLiteral("vzTackPrev1"));
  EXPECT_EQ(T.PrinterName(), QStringLiteral("PostcardJP"));
  EXPECT_EQ(T.PaperNumber(), DMPAPER_DBL_JAPANESE_POSTCARD);
  EXPECT_EQ(T.BinNumber(), DMBIN_MANUAL);
  EXPECT_EQ(T.Orientation(), poLandscape);
  // The whole block returns while the queue's driver still has the layout it
  // was written with; after a driver change only orientation, paper and bin do.
  if (DevModeIsValid(QStringLiteral("PostcardJP"), St.DevData.constData(),
                     size_t(St.DevData.size()))) {
    EXPECT_EQ(T.Copies(), 2);
  } else {
    EXPECT_EQ(T.Copies(), 1);
  }
}

}  // namespace
