#include "printer_settings/vzSetPrinter.h"

#include "core/AsciiCase.h"
#include "core/AtomicFile.h"
#include "core/Finally.h"
#include "printing/Papers.h"

#include <QFileInfo>

#include "streaming/Methods.h"
#include "streaming/Streaming.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vz {

namespace {

// Registered once so that a stored form can hold a settings component.
const bool Registered = [] {
  RegisterClass<TvzSetPrinter>(QStringLiteral("TvzSetPrinter"));
  return true;
}();

bool Enumerate(std::vector<PRINTER_INFO_4>& List) {
  return EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, QString(), 4, List);
}

bool IsHidden(const PRINTER_INFO_4& P) { return P.Attributes & PRINTER_ATTRIBUTE_HIDDEN; }

// Text of a fixed entry of Width characters, up to its first zero.
QString EntryText(const char16_t* Entry, int Width) {
  int N = 0;
  while (N < Width && Entry[N] != 0) ++N;
  return QString(reinterpret_cast<const QChar*>(Entry), N);
}

// The locked device-mode block of a handle, or nullptr when the handle does
// not hold at least a whole record. The guard unlocks on every path.
class TBlockLock {
public:
  explicit TBlockLock(HGLOBAL Handle) : FLock(Handle), FSize(FLock.Data() ? FLock.Size() : 0) {}
  void Unlock() { FLock.Unlock(); }
  TDevMode* Mode() const { return FSize >= sizeof(TDevMode) ? FLock.As<TDevMode>() : nullptr; }
  uint8_t* Bytes() const { return FLock.As<uint8_t>(); }
  size_t Size() const { return FSize; }

private:
  TGlobalLock FLock;
  size_t FSize;
};

// A printer handle closed on every path.
class TPrinterOpen {
public:
  TPrinterOpen(const QString& Device, uint32_t Access) {
    if (Device.isEmpty()) return;
    PRINTER_DEFAULTSW Defaults;
    Defaults.DesiredAccess = Access;
    if (!OpenPrinter(Device, &FHandle, Access == PRINTER_ACCESS_USE ? nullptr : &Defaults))
      FHandle = nullptr;
  }
  ~TPrinterOpen() {
    if (FHandle) ClosePrinter(FHandle);
  }
  TPrinterOpen(const TPrinterOpen&) = delete;
  TPrinterOpen& operator=(const TPrinterOpen&) = delete;
  HANDLE Handle() const { return FHandle; }

private:
  HANDLE FHandle = nullptr;
};

void WriteFormName(TDevMode& Mode, const QString& Name) {
  std::memset(Mode.dmFormName, 0, sizeof(Mode.dmFormName));
  const int N = std::min<int>(int(Name.size()), CCHFORMNAME - 1);
  for (int I = 0; I < N; ++I) Mode.dmFormName[I] = Name[I].unicode();
}

// Longest custom paper name that both the form store and dmFormName hold whole.
constexpr int MaxUserPaperName = CCHFORMNAME - 1;

}  // namespace

// ---- Creation ------------------------------------------------------------------

TvzSetPrinter::TvzSetPrinter(TComponent* AOwner)
    : TComponent(AOwner),
      FPrinterList(std::make_unique<TStringList>()),
      FPaperList(std::make_unique<TStringList>()),
      FBinList(std::make_unique<TStringList>()) {
  (void)Registered;
  FPrintersCount = PrintersCount();
}

TvzSetPrinter::~TvzSetPrinter() = default;

void TvzSetPrinter::Loaded() {
  TComponent::Loaded();
  if (FPrintersCount != 0) {
    SelectPrinter();
    RestoreSettings();
  }
}

// ---- Printer matching -------------------------------------------------------------

int TvzSetPrinter::PrintersCount() {
  std::vector<PRINTER_INFO_4> List;
  if (!Enumerate(List)) return 0;
  return int(List.size());
}

QString TvzSetPrinter::MatchPrinterName(const QString& Text) {
  QString Name;
  MatchPrinter(Text, &Name);
  return Name;
}

int TvzSetPrinter::FindPrinterIndex(const QString& Text) { return MatchPrinter(Text, nullptr); }

int TvzSetPrinter::MatchPrinter(const QString& Text, QString* Name) {
  if (Name) Name->clear();
  if (Text.isEmpty()) return -1;
  std::vector<PRINTER_INFO_4> List;
  if (!Enumerate(List)) return -1;
  FPrintersCount = int(List.size());
  const QString Up = AsciiUpperCase(Text);
  // A printer named exactly (in any letter case) wins; otherwise the first
  // printer, in enumeration order, whose upper-cased name the text contains
  // (so "office laser on LPT1:" still finds a printer). Without the exact
  // pass a printer whose name contains an earlier printer's name ("Office
  // Laser" after "Office") could never be chosen, not even by number.
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (size_t I = 0; I < List.size(); ++I) {
      const PRINTER_INFO_4& P = List[I];
      if (IsHidden(P) || P.pPrinterName.isEmpty()) continue;
      const QString Entry = AsciiUpperCase(P.pPrinterName);
      if (Pass == 0 ? Up == Entry : Up.contains(Entry)) {
        if (Name) *Name = P.pPrinterName;
        return int(I);
      }
    }
  }
  return -1;
}

QString TvzSetPrinter::CurrentEntry() {
  TPrinter* P = Printer();
  const int I = P->PrinterIndex();
  const QStringList Names = P->Printers();
  return I >= 0 && I < Names.size() ? Names[I] : QString();
}

bool TvzSetPrinter::SelectIndex(int Index) {
  try {
    Printer()->SetPrinterIndex(Index);
    return true;
  } catch (const EPrinter&) {
    // The printer went away since it was enumerated, or a job is running.
    return false;
  }
}

void TvzSetPrinter::FetchPrinter() { Printer()->GetPrinter(ADevice, ADriver, APort, hPrtHandle); }

void TvzSetPrinter::HandToPrinter(HGLOBAL Block) {
  if (ADevice.isEmpty()) return;
  try {
    Printer()->SetPrinter(ADevice, ADriver, APort, Block);
  } catch (const EPrinter&) {
    // A job is running or the printer is gone: the object keeps what it has.
  }
  FetchPrinter();
}

QString TvzSetPrinter::PrinterName() {
  if (FPrintersCount == 0) return QString();
  return MatchPrinterName(FPrinterName);
}

void TvzSetPrinter::SetPrinterName(const QString& Value) {
  if (FPrintersCount == 0) return;
  const QString Old = FPrinterName;
  const QString Found = MatchPrinterName(Value);
  if (!Found.isEmpty()) {
    FPrinterName = Found;
  } else {
    SelectIndex(-1);
    FPrinterName = MatchPrinterName(CurrentEntry());
  }
  if (IsReading() || IsLoading()) return;
  SelectPrinter();
  RestoreSettings();
  if (!IsDesigning() && OnPrinterChange && FPrinterName != Old) OnPrinterChange(this);
}

void TvzSetPrinter::SetPrinterNumber(int Value) {
  if (FPrintersCount == 0) return;
  const QString Old = FPrinterName;
  if (Value < 0 || Value >= FPrintersCount) {
    SelectIndex(-1);
    FPrinterNumber = Printer()->PrinterIndex();
    FPrinterName = MatchPrinterName(CurrentEntry());
  } else {
    FPrinterNumber = Value;
    const QStringList Names = Printer()->Printers();
    FPrinterName = MatchPrinterName(Value < Names.size() ? Names[Value] : QString());
  }
  SelectPrinter();
  RestoreSettings();
  if (OnPrinterChange && FPrinterName != Old) OnPrinterChange(this);
}

void TvzSetPrinter::SelectPrinter() {
  FPrinterNumber = FindPrinterIndex(FPrinterName);
  if (!SelectIndex(FPrinterNumber) && FPrinterNumber >= 0) SelectIndex(-1);
  FetchPrinter();
  // Start from the driver's defaults; the handle then names the new block.
  HandToPrinter(nullptr);
  if (FPrinterNumber == -1) {
    FPrinterName = MatchPrinterName(CurrentEntry());
    FPrinterNumber = Printer()->PrinterIndex();
  }
}

// ---- Stored settings ------------------------------------------------------------------

void TvzSetPrinter::CaptureSettings() {
  if (FPrintersCount == 0) return;
  FetchPrinter();
  ASettings.reset();
  TBlockLock Lock(hPrtHandle);
  DevSize = int(Lock.Size());
  if (!Lock.Bytes() || DevSize <= 0) {
    DevSize = 0;
    return;
  }
  ASettings = QByteArray(reinterpret_cast<const char*>(Lock.Bytes()), DevSize);
  if (const TDevMode* M = Lock.Mode()) {
    FOrientation = M->dmOrientation == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
    FPaperNumber = M->dmPaperSize;
    FBinNumber = M->dmDefaultSource;
  }
}

void TvzSetPrinter::ApplyDevMode(TDevMode* Block) {
  {
    TPrinterOpen Handle(ADevice, PRINTER_ACCESS_USE);
    if (Handle.Handle() && Block)
      DocumentProperties(Application()->Handle(), Handle.Handle(), ADevice, Block, Block,
                         DM_IN_BUFFER | DM_OUT_BUFFER);
  }
  CaptureSettings();
}

bool TvzSetPrinter::RestoreSettings() {
  if (FPrintersCount == 0) return true;
  bool Result = true;
  if (FdsPrinterName == FPrinterName) {
    FetchPrinter();
    {
      TBlockLock Lock(hPrtHandle);
      DevSize = int(Lock.Size());
      if (DevSize > 0 && Lock.Mode()) {
        if (ASettings) {
          // The stored bytes come from a file or a form: only a block of the
          // printer's own size that its driver accepts is copied over.
          if (ASettings->size() == DevSize &&
              DevModeIsValid(ADevice, ASettings->constData(), size_t(ASettings->size())))
            std::memcpy(Lock.Bytes(), ASettings->constData(), size_t(DevSize));
          else Result = false;
        }
        if (Result) {
          try {
            ApplyDevMode(Lock.Mode());
          } catch (const std::exception&) {
            Result = false;
          }
        }
      }
    }
    HandToPrinter(hPrtHandle);
  } else {
    Result = false;
  }
  if (!Result) {
    // Carry orientation, paper and bin over onto the driver's defaults.
    ASettings.reset();
    FetchPrinter();
    {
      TBlockLock Lock(hPrtHandle);
      DevSize = int(Lock.Size());
      if (TDevMode* M = Lock.Mode()) {
        if (M->dmFields & DM_PAPERSIZE) {
          if (M->dmFields & DM_ORIENTATION)
            M->dmOrientation = FOrientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
          M->dmPaperSize = int16_t(FPaperNumber);
          if (M->dmFields & DM_DEFAULTSOURCE) M->dmDefaultSource = int16_t(FBinNumber);
          ApplyDevMode(M);
        } else {
          ASettings = QByteArray(reinterpret_cast<const char*>(Lock.Bytes()), DevSize);
        }
      }
    }
    HandToPrinter(hPrtHandle);
  }
  FdsPrinterName = FPrinterName;
  return Result;
}

void TvzSetPrinter::LockDevMode() {
  if (MatchPrinterName(CurrentEntry()) != FPrinterName) SelectPrinter();
  RestoreSettings();
  FetchPrinter();
  ADevMode = nullptr;
  // Stays locked until UnlockDevMode.
  TGlobalLock Lock(hPrtHandle);
  if (Lock.Data() && Lock.Size() >= sizeof(TDevMode))
    ADevMode = static_cast<TDevMode*>(Lock.Keep());
}

void TvzSetPrinter::UnlockDevMode() {
  if (ADevMode) GlobalUnlock(hPrtHandle);
  ADevMode = nullptr;
}

// ---- Device-mode members ---------------------------------------------------------------

int TvzSetPrinter::ReadMember(int (*Get)(const TDevMode&), int NoPrinter) {
  if (FPrintersCount == 0) return NoPrinter;
  FetchPrinter();
  TBlockLock Lock(hPrtHandle);
  return Lock.Mode() ? Get(*Lock.Mode()) : NoPrinter;
}

void TvzSetPrinter::WriteMember(const std::function<bool(const TDevMode&)>& Allowed,
                                const std::function<void(TDevMode&)>& Write) {
  if (FPrintersCount == 0) return;
  LockDevMode();
  TFinally Release([this] {
    UnlockDevMode();
    HandToPrinter(hPrtHandle);
  });
  if (ADevMode && Allowed(*ADevMode)) {
    Write(*ADevMode);
    ApplyDevMode(ADevMode);
  }
}

TPrinterOrientation TvzSetPrinter::Orientation() {
  if (FPrintersCount == 0) return FOrientation;
  return ReadMember([](const TDevMode& M) { return int(M.dmOrientation); }, DMORIENT_PORTRAIT) ==
                 DMORIENT_PORTRAIT
             ? poPortrait
             : poLandscape;
}

void TvzSetPrinter::AssignOrientation(TPrinterOrientation Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_ORIENTATION); },
              [Value](TDevMode& M) {
                M.dmOrientation = Value == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
              });
}

bool TvzSetPrinter::SetOrientation(TPrinterOrientation Value) {
  if (FPrintersCount == 0) {
    FOrientation = Value;
    return true;
  }
  AssignOrientation(Value);
  return Orientation() == Value;
}

int TvzSetPrinter::PaperNumber() {
  if (FPrintersCount == 0) return NoPrinterPaper().Number;
  return ReadMember([](const TDevMode& M) { return int(M.dmPaperSize); }, 0);
}

void TvzSetPrinter::AssignPaperNumber(int Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_PAPERSIZE); },
              [Value](TDevMode& M) {
                M.dmPaperSize = int16_t(uint16_t(Value));
                M.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
              });
}

bool TvzSetPrinter::SetPaperNumber(int Value) {
  if (FPrintersCount == 0) {
    if (FindStandardPaper(Value)) FPaperNumber = Value;
    return PaperNumber() == Value;
  }
  AssignPaperNumber(Value);
  return PaperNumber() == Value;
}

QString TvzSetPrinter::PaperName() {
  if (FPrintersCount == 0) return QString::fromLatin1(NoPrinterPaper().Name);
  const int Number = PaperNumber();
  if (Number < 0) return FCustomPaperName;
  const TNamedNumbers P = Papers();
  for (int I = 0; I < P.Names.size(); ++I)
    if (P.Numbers[size_t(I)] == Number) return P.Names[I];
  return QString();
}

void TvzSetPrinter::AssignPaperName(const QString& Value) {
  int Number = 0;
  if (FindPaperNumber(Value, Number)) AssignPaperNumber(Number);
}

bool TvzSetPrinter::SetPaperName(const QString& Value) {
  if (FPrintersCount == 0) {
    if (const TStandardPaper* P = FindStandardPaper(Value)) FPaperNumber = P->Number;
    return PaperName() == Value;
  }
  AssignPaperName(Value);
  return PaperName() == Value;
}

int TvzSetPrinter::DriverVersion() {
  return ReadMember([](const TDevMode& M) { return int(M.dmDriverVersion); }, 0);
}

int TvzSetPrinter::BinNumber() {
  return ReadMember([](const TDevMode& M) { return int(M.dmDefaultSource); }, 0);
}

void TvzSetPrinter::SetBinNumber(int Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_DEFAULTSOURCE); },
              [Value](TDevMode& M) { M.dmDefaultSource = int16_t(uint16_t(Value)); });
}

QString TvzSetPrinter::BinName() {
  if (FPrintersCount == 0) return QString();
  const int Number = BinNumber();
  const TNamedNumbers B = Bins();
  for (int I = 0; I < B.Names.size(); ++I)
    if (B.Numbers[size_t(I)] == Number) return B.Names[I];
  return QString();
}

void TvzSetPrinter::AssignBinName(const QString& Value) {
  if (FPrintersCount == 0) return;
  LockDevMode();
  UnlockDevMode();
  FetchPrinter();
  const TNamedNumbers B = Bins();
  for (int I = 0; I < B.Names.size(); ++I) {
    if (B.Names[I] == Value) {
      SetBinNumber(B.Numbers[size_t(I)]);
      return;
    }
  }
}

bool TvzSetPrinter::SetBinName(const QString& Value) {
  if (FPrintersCount == 0) return false;
  AssignBinName(Value);
  return BinName() == Value;
}

int TvzSetPrinter::Color() {
  return ReadMember([](const TDevMode& M) { return int(M.dmColor); }, DMCOLOR_MONOCHROME);
}

void TvzSetPrinter::SetColor(int Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_COLOR); },
              [Value](TDevMode& M) { M.dmColor = int16_t(uint16_t(Value)); });
}

int TvzSetPrinter::ColorBit() {
  if (FPrintersCount == 0 || Color() != DMCOLOR_COLOR) return 0;
  HDC DC = Printer()->Handle();
  return DC ? GetDeviceCaps(DC, BITSPIXEL) * GetDeviceCaps(DC, PLANES) : 0;
}

int TvzSetPrinter::Collate() {
  return ReadMember([](const TDevMode& M) { return int(M.dmCollate); }, DMCOLLATE_FALSE);
}

void TvzSetPrinter::SetCollate(int Value) {
  WriteMember([](const TDevMode& M) { return (M.dmFields & DM_COLLATE) && M.dmCopies >= 2; },
              [Value](TDevMode& M) { M.dmCollate = int16_t(uint16_t(Value)); });
}

int TvzSetPrinter::Copies() {
  return ReadMember([](const TDevMode& M) { return int(M.dmCopies); }, 1);
}

void TvzSetPrinter::SetCopies(int Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_COPIES); },
              [Value](TDevMode& M) {
                M.dmCopies = int16_t(uint16_t(Value));
                if (Value <= 1 && (M.dmFields & DM_COLLATE)) M.dmCollate = DMCOLLATE_FALSE;
              });
}

int TvzSetPrinter::Duplex() {
  return ReadMember([](const TDevMode& M) { return int(M.dmDuplex); }, DMDUP_SIMPLEX);
}

void TvzSetPrinter::SetDuplex(int Value) {
  WriteMember([](const TDevMode& M) { return bool(M.dmFields & DM_DUPLEX); },
              [Value](TDevMode& M) { M.dmDuplex = int16_t(uint16_t(Value)); });
}

// ---- Papers and bins --------------------------------------------------------------------

namespace {

// Names (entries of Width characters) and numbers (16-bit) of one of the
// driver's parallel lists. The buffers are sized for what the driver reports
// at the moment of the query, with room to spare in case the list grows
// between the count and the fetch (forms are shared with other processes).
template <class Out>
void QueryNamed(const QString& Device, const QString& Port, uint16_t NameCap, uint16_t NumberCap,
                int Width, Out& Result) {
  if (Device.isEmpty()) return;
  const int Count = std::min(DeviceCapabilities(Device, Port, NameCap, nullptr),
                             DeviceCapabilities(Device, Port, NumberCap, nullptr));
  if (Count <= 0) return;
  const size_t Room = size_t(Count) * 2 + 64;
  std::vector<char16_t> Names(Room * size_t(Width), 0);
  std::vector<uint16_t> Numbers(Room, 0);
  const int GotNames = DeviceCapabilities(Device, Port, NameCap, Names.data());
  const int GotNumbers = DeviceCapabilities(Device, Port, NumberCap, Numbers.data());
  const int N = std::min({Count, GotNames, GotNumbers});
  for (int I = 0; I < N; ++I) {
    Result.Names.append(EntryText(&Names[size_t(I) * size_t(Width)], Width));
    Result.Numbers.push_back(Numbers[size_t(I)]);
  }
}

}  // namespace

TvzSetPrinter::TNamedNumbers TvzSetPrinter::Papers() {
  TNamedNumbers R;
  if (ADevice.isEmpty()) FetchPrinter();
  QueryNamed(ADevice, APort, DC_PAPERNAMES, DC_PAPERS, CCHPAPERNAME, R);
  return R;
}

TvzSetPrinter::TNamedNumbers TvzSetPrinter::Bins() {
  TNamedNumbers R;
  if (ADevice.isEmpty()) FetchPrinter();
  QueryNamed(ADevice, APort, DC_BINNAMES, DC_BINS, CCHBINNAME, R);
  return R;
}

bool TvzSetPrinter::FindPaperNumber(const QString& Name, int& Number) {
  if (FPrintersCount == 0) return false;
  Number = -1;
  const TNamedNumbers P = Papers();
  for (int I = 0; I < P.Names.size(); ++I) {
    if (P.Names[I] == Name) {
      Number = P.Numbers[size_t(I)];
      return true;
    }
  }
  return false;
}

TStringList* TvzSetPrinter::PrinterList() {
  FPrinterList->Clear();
  std::vector<PRINTER_INFO_4> List;
  if (Enumerate(List)) {
    FPrintersCount = int(List.size());
    for (const PRINTER_INFO_4& P : List)
      if (!IsHidden(P)) FPrinterList->Add(P.pPrinterName);
    FPrinterList->Sort();
  }
  return FPrinterList.get();
}

TStringList* TvzSetPrinter::PaperList() {
  FPaperList->Clear();
  if (FPrintersCount == 0) {
    for (const TStandardPaper& P : StandardPapers()) FPaperList->Add(QString::fromLatin1(P.Name));
  } else {
    LockDevMode();
    TFinally Release([this] { UnlockDevMode(); });
    FPaperList->AddStrings(Papers().Names);
  }
  return FPaperList.get();
}

TStringList* TvzSetPrinter::BinList() {
  FBinList->Clear();
  if (FPrintersCount > 0) {
    LockDevMode();
    TFinally Release([this] { UnlockDevMode(); });
    FBinList->AddStrings(Bins().Names);
  }
  return FBinList.get();
}

// ---- Device metrics ----------------------------------------------------------------------

const TStandardPaper& TvzSetPrinter::NoPrinterPaper() {
  if (const TStandardPaper* P = FindStandardPaper(FPaperNumber)) return *P;
  if (!FDefaultPaper) FDefaultPaper = &SystemDefaultPaper();
  return *FDefaultPaper;
}

int TvzSetPrinter::NoPrinterMetric(int Index) {
  // The paper at kNoPrinterResolution, all of it printable.
  const TStandardPaper& P = NoPrinterPaper();
  const bool Landscape = FOrientation == poLandscape;
  // Rounded up, so that the geometry's truncation gives back the paper's size.
  const auto Pixels = [](int Tenths) {
    return int(std::ceil(Tenths * double(kNoPrinterResolution) / 254.0));
  };
  const int W = Pixels(Landscape ? P.Height : P.Width), H = Pixels(Landscape ? P.Width : P.Height);
  switch (Index) {
    case 1:
    case 2: return kNoPrinterResolution;
    case 3:
    case 5:
    case 10: return W;
    case 4:
    case 6:
    case 8: return H;
    default: return 0;  // offsets of the printable area
  }
}

int TvzSetPrinter::GetDeviceMetric(int Index) {
  if (Index < 1 || Index > 10) return 0;
  if (FPrintersCount == 0) return NoPrinterMetric(Index);
  if (FPrintersCount < 0) return 0;
  HDC DC = Printer()->Handle();
  if (!DC) return 0;
  switch (Index) {
    case 1: return GetDeviceCaps(DC, LOGPIXELSY);
    case 2: return GetDeviceCaps(DC, LOGPIXELSX);
    case 3: return GetDeviceCaps(DC, PHYSICALWIDTH);
    case 4: return GetDeviceCaps(DC, PHYSICALHEIGHT);
    case 5: return GetDeviceCaps(DC, HORZRES);
    case 6: return GetDeviceCaps(DC, VERTRES);
    case 7: return GetDeviceCaps(DC, PHYSICALOFFSETY);
    case 8: return GetDeviceCaps(DC, PHYSICALOFFSETY) + GetDeviceCaps(DC, VERTRES);
    case 9: return GetDeviceCaps(DC, PHYSICALOFFSETX);
    default: return GetDeviceCaps(DC, PHYSICALOFFSETX) + GetDeviceCaps(DC, HORZRES);
  }
}

// ---- Whole-settings operations ----------------------------------------------------------

void TvzSetPrinter::CallSetting() {
  if (FPrintersCount == 0) return;
  SelectPrinter();
  RestoreSettings();
}

void TvzSetPrinter::GetPrinterInfo(bool GetFlag) {
  if (FPrintersCount == 0) return;
  FPrinterName = MatchPrinterName(CurrentEntry());
  if (GetFlag) {
    SelectPrinter();
    return;
  }
  CaptureSettings();
  if (FPrinterName != FdsPrinterName) SelectPrinter();
  RestoreSettings();
}

// ---- Custom papers --------------------------------------------------------------------------

bool TvzSetPrinter::SetUserPaper(const QString& UserPaperName, int CustomW, int CustomH) {
  if (FPrintersCount == 0) return false;
  bool Result = false;
  // A name that the device mode cannot hold whole, or no name, is refused:
  // a cut name would select or delete another form than the one asked for.
  if (!UserPaperName.isEmpty() && UserPaperName.size() <= MaxUserPaperName && CustomW > 0 &&
      CustomH > 0 && Win32Platform == VER_PLATFORM_WIN32_NT) {
    RegisterUserForm(UserPaperName, CustomW, CustomH);
    Result = PaperSizeMatches(CustomW, CustomH);
  }
  if (Result && FCustomPaperName.isEmpty()) FCustomPaperName = UserPaperName;
  if (!Result) FCustomPaperName.clear();
  return Result;
}

bool TvzSetPrinter::RegisterUserForm(const QString& Name, int Width, int Height) {
  FetchPrinter();
  bool Added = false;  // a new form, not one that existed before
  {
    TPrinterOpen Handle(ADevice, PRINTER_ALL_ACCESS);
    if (Handle.Handle()) {
      int Number = 0;
      const bool Listed = FindPaperNumber(Name, Number);
      FORM_INFO_1 Form;
      Form.Flags = FORM_USER;
      Form.pName = Name;
      Form.Size = {Width * 100, Height * 100};
      Form.ImageableArea = {0, 0, Width * 100, Height * 100};
      if (Listed) SetForm(Handle.Handle(), Name, 1, &Form);
      else if (AddForm(Handle.Handle(), 1, &Form)) Added = true;
      else SetForm(Handle.Handle(), Name, 1, &Form);
    }
  }
  bool Result = false;
  LockDevMode();
  {
    TFinally Release([this] {
      UnlockDevMode();
      HandToPrinter(hPrtHandle);
    });
    if (ADevMode) {
      WriteFormName(*ADevMode, Name);
      int Number = 0;
      Result = FindPaperNumber(Name, Number);
      if (!Result) Number = DMPAPER_USER;
      ADevMode->dmPaperSize = int16_t(uint16_t(Number));
      ADevMode->dmPaperLength = int16_t(Height);
      ADevMode->dmPaperWidth = int16_t(Width);
      FCustomPaperName = Name;
      try {
        ApplyDevMode(ADevMode);
      } catch (const std::exception&) {
        Result = false;
      }
    }
  }
  if (!Result) {
    DeleteUserPaper(Name);
    // A form added here that this printer does not list would stay behind
    // in the print system for the other printers: take it out again.
    if (Added) {
      TPrinterOpen Handle(ADevice, PRINTER_ALL_ACCESS);
      if (Handle.Handle()) DeleteForm(Handle.Handle(), Name);
    }
  }
  return Result;
}

bool TvzSetPrinter::PaperSizeMatches(int Width, int Height) {
  const int XRes = XResolution(), YRes = YResolution();
  if (XRes <= 0 || YRes <= 0) return false;
  double W = std::ceil(PaperWidth() * 254.0 / XRes);
  double H = std::ceil(PaperHeight() * 254.0 / YRes);
  if (Orientation() == poLandscape) std::swap(W, H);
  return W >= Width - 2 && W <= Width + 2 && H >= Height - 2 && H <= Height + 2;
}

bool TvzSetPrinter::DeleteUserPaper(const QString& UserPaperName) {
  if (FPrintersCount == 0) return false;
  FetchPrinter();
  bool Result = true;
  if (Win32Platform == VER_PLATFORM_WIN32_NT) {
    Result = false;
    TPrinterOpen Handle(ADevice, PRINTER_ALL_ACCESS);
    int Number = 0;
    if (Handle.Handle() && FindPaperNumber(UserPaperName, Number))
      Result = DeleteForm(Handle.Handle(), UserPaperName);
  }
  if (Result) FCustomPaperName.clear();
  return Result;
}

// ---- Dialogs ------------------------------------------------------------------------------------

bool TvzSetPrinter::RunPropertiesDialog() {
  if (FPrintersCount == 0) return false;
  LockDevMode();
  int Answer = IDCANCEL;
  {
    TFinally Release([this] { UnlockDevMode(); });
    TPrinterOpen Handle(ADevice, PRINTER_ACCESS_USE);
    if (Handle.Handle() && ADevMode)
      Answer = DocumentProperties(Application()->Handle(), Handle.Handle(), ADevice, ADevMode,
                                  ADevMode, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  if (Answer != IDOK) return false;
  HandToPrinter(hPrtHandle);
  CaptureSettings();
  return true;
}

bool TvzSetPrinter::ShowDialog() {
  if (FPrintersCount == 0) return false;
  const int ID = RunPropertiesDialog() ? IDOK : IDCANCEL;
  if (OnDialogClose) OnDialogClose(this, ID);
  return ID == IDOK;
}

bool TvzSetPrinter::ShowSetupDialog() {
  if (FPrintersCount == 0) return false;
  // Owned by this component for the call only; freed on every path.
  std::unique_ptr<TPrinterSetupDialog> Dialog(new TPrinterSetupDialog(this));
  Dialog->OnShow = [this](TObject* Sender) { SetupDialogShow(Sender); };
  Dialog->OnClose = [this](TObject* Sender) { SetupDialogClose(Sender); };
  // The dialog opens on this component's printer with its stored settings.
  LockDevMode();
  UnlockDevMode();
  if (!Dialog->Execute()) return false;
  TPrinter* P = Printer();
  FPrinterNumber = P->PrinterIndex();
  const QStringList Names = P->Printers();
  FPrinterName = MatchPrinterName(
      FPrinterNumber >= 0 && FPrinterNumber < Names.size() ? Names[FPrinterNumber] : QString());
  FdsPrinterName = FPrinterName;
  CaptureSettings();
  return true;
}

void TvzSetPrinter::SetupDialogShow(TObject* Sender) {
  if (OnSetupDialogShow) OnSetupDialogShow(Sender);
}

void TvzSetPrinter::SetupDialogClose(TObject* Sender) {
  if (OnSetupDialogClose) OnSetupDialogClose(Sender);
}

// ---- Persistence ------------------------------------------------------------------------------

void TvzSetPrinter::Publish(TPropertyList& P) {
  TComponent::Publish(P);
  P.Object(QStringLiteral("Properties"), FProperties);
  P.String(
      QStringLiteral("PrinterName"), [this] { return PrinterName(); },
      [this](const QString& V) { SetPrinterName(V); });
  // The names of the form's handler methods, written with a form only: a
  // settings file or a preview component's stored settings has this
  // component as its root, whose methods they are not.
  PublishEvent(P, QStringLiteral("OnDialogClose"), this, OnDialogClose);
  PublishEvent(P, QStringLiteral("OnPrinterChange"), this, OnPrinterChange);
  PublishEvent(P, QStringLiteral("OnSetupDialogShow"), this, OnSetupDialogShow);
  PublishEvent(P, QStringLiteral("OnSetupDialogClose"), this, OnSetupDialogClose);
}

void TvzSetPrinter::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      QStringLiteral("DevDataSize"), [this](TReader* R) { ReadDevDataSize(R); },
      [this](TWriter* W) { WriteDevDataSize(W); }, true);
  Filer->DefineBinaryProperty(
      QStringLiteral("ADevData"), [this](TStream* S) { ReadDevData(S); },
      [this](TStream* S) { WriteDevData(S); }, true);
  Filer->DefineProperty(
      QStringLiteral("DesignValue"), [this](TReader* R) { ReadDesignValue(R); },
      [this](TWriter* W) { WriteDesignValue(W); }, true);
}

// The size written is that of the block written after it: a size read
// without its block (or with a block of another length) is no stored
// settings, as reading it back would take it, so that what was read once
// is written the same way however often it is read and written again.
int TvzSetPrinter::StoredBlockSize() const {
  return ASettings && DevSize > 0 && ASettings->size() >= DevSize ? DevSize : 0;
}

void TvzSetPrinter::WriteDevDataSize(TWriter* Writer) { Writer->WriteInteger(StoredBlockSize()); }

namespace {

// Passes over what is left of a declared value after a fault inside it, so
// that the properties behind it are read from their own start.
void SkipRestOfValue(TReader* Reader) {
  const int64_t Left = Reader->Available();
  if (Left <= 0 || Left > MaxStreamBinaryBytes) return;
  QByteArray Rest(qsizetype(Left), Qt::Uninitialized);
  Reader->Read(Rest.data(), Left);
}

}  // namespace

void TvzSetPrinter::ReadDevDataSize(TReader* Reader) {
  try {
    DevSize = Reader->ReadInteger();
  } catch (const EReadError&) {
    DevSize = 0;
    SkipRestOfValue(Reader);
  }
}

void TvzSetPrinter::WriteDevData(TStream* Stream) {
  if (const int N = StoredBlockSize(); N > 0) Stream->WriteBuffer(ASettings->constData(), N);
}

void TvzSetPrinter::ReadDevData(TStream* Stream) {
  ASettings.reset();
  const int Expected = DevSize;
  const QByteArray Bytes = Stream->ReadAll();
  DevSize = int(Bytes.size());
  // Kept only when the stored length agrees with the stored size; an empty
  // block is no stored settings at all.
  if (DevSize == Expected && DevSize > 0) ASettings = Bytes;
}

void TvzSetPrinter::WriteDesignValue(TWriter* Writer) {
  Writer->WriteListBegin();
  Writer->WriteString(FPrinterName);
  Writer->WriteInteger(FOrientation == poLandscape ? 1 : 0);
  Writer->WriteString(FPaperName);
  Writer->WriteInteger(FPaperNumber);
  Writer->WriteInteger(FBinNumber);
  Writer->WriteInteger(FDriverVersion);
  Writer->WriteListEnd();
}

void TvzSetPrinter::ReadDesignValue(TReader* Reader) {
  // A fault stops the list; the items read before it keep their new values.
  try {
    Reader->ReadListBegin();
    FPrinterName = Reader->ReadString();
    const int Orient = Reader->ReadInteger();
    FPaperName = Reader->ReadString();
    FPaperNumber = Reader->ReadInteger();
    FBinNumber = Reader->ReadInteger();
    FDriverVersion = Reader->ReadInteger();
    Reader->ReadListEnd();
    FOrientation = Orient == 0 ? poPortrait : poLandscape;
    FdsPrinterName = FPrinterName;
  } catch (const EReadError&) {
    SkipRestOfValue(Reader);
  }
}

bool TvzSetPrinter::SaveToStream(TStream& Stream) {
  try {
    WriteComponent(Stream, this);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TvzSetPrinter::LoadFromStream(TStream& Stream) {
  // All or nothing: a stream refused part-way leaves the stored settings and
  // the name as they were, so that the next save writes them and not a mix
  // with what the stream held before its fault.
  struct TKept {
    QString Name, PrinterName, dsPrinterName, PaperName;
    int PrinterNumber;
    TPrinterOrientation Orientation;
    int PaperNumber, BinNumber, DriverVersion, DevSize;
    std::optional<QByteArray> Settings;
  } const Kept{Name(),       FPrinterName, FdsPrinterName, FPaperName, FPrinterNumber, FOrientation,
               FPaperNumber, FBinNumber,   FDriverVersion, DevSize,    ASettings};
  try {
    ReadComponent(Stream, this);
    return true;
  } catch (const std::exception&) {
    FPrinterName = Kept.PrinterName;
    FdsPrinterName = Kept.dsPrinterName;
    FPaperName = Kept.PaperName;
    FPrinterNumber = Kept.PrinterNumber;
    FOrientation = Kept.Orientation;
    FPaperNumber = Kept.PaperNumber;
    FBinNumber = Kept.BinNumber;
    FDriverVersion = Kept.DriverVersion;
    DevSize = Kept.DevSize;
    ASettings = Kept.Settings;
    try {
      SetName(Kept.Name);
    } catch (const std::exception&) {
      // The stored name was unique among the owner's components; the one
      // given while reading stays if it no longer is.
    }
    return false;
  }
}

bool TvzSetPrinter::SaveToFile(const QString& AFile) {
  if (FPrintersCount == 0) return false;
  // The stream is made in memory first and the file replaced whole, so a
  // fault while writing it (a full disk) leaves an existing file as it was.
  // A file that cannot be created raises; a failed write returns false.
  TMemoryStream Memory;
  if (!SaveToStream(Memory)) return false;
  TAtomicFile File(AFile);
  File.Device().write(Memory.Bytes());
  try {
    File.Commit();
  } catch (const EWriteError&) {
    return false;
  }
  return true;
}

bool TvzSetPrinter::LoadFromFile(const QString& AFile) {
  if (FPrintersCount == 0) return false;
  // Only an existing file (links followed) is read; a folder is no file.
  if (AFile.isEmpty() || !QFileInfo(AFile).isFile()) return false;
  TFileStream File(AFile, fmOpenRead | fmShareDenyNone);
  return LoadFromStream(File);
}

}  // namespace vz
