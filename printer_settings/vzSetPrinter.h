#pragma once
// TvzSetPrinter: one printer choice with that printer's device settings
// (paper, bin, orientation, copies, collation, colour, duplex), the device's
// metrics, the printer/paper/bin lists, custom papers, the printer dialogs and
// the persisted form of all this (a component stream, in a form or a file).
//
// The component works through the process's one shared printer object
// (Printer()): before every change it makes that object use its printer and
// puts its own byte copy of the device mode back onto it (LockDevMode), so
// several settings components and the print dialogs can share the object.
//
// While no printer is installed (PrintersCount() was 0 at construction and no
// enumeration has found one since) the printer and the bin read as empty, the
// file operations and the dialogs do nothing, and no event fires. A document
// still gets a paper: one of the standard papers (printing/Papers.h), the
// system's default until PaperNumber, PaperName or Orientation choose another,
// at 600 dpi without margins, and the metrics and PaperList describe it.

#include "core/Classes.h"
#include "printing/Printers.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vz {

class TFiler;
class TReader;
class TWriter;
class TStream;
struct TStandardPaper;

/// Published only for the object inspector's sake; never created, never written.
class TvzPrinterProperties : public TPersistent {
public:
  /// "TvzPrinterProperties".
  QString ClassName() const override { return QStringLiteral("TvzPrinterProperties"); }
};

/// The dialog-closed event: ID 1 when the driver's dialog was confirmed
/// (IDOK), 2 when it was cancelled or not shown.
using TvzPrtDialogCloseEvent = std::function<void(TObject* Sender, int ID)>;

/// One printer choice with that printer's device settings, its metrics, its
/// lists of papers and bins, custom papers, the printer dialogs and the
/// settings' stored form (see the top of this header).
class TvzSetPrinter : public TComponent {
public:
  /// Chooses the default printer with its driver's settings; AOwner (may be
  /// nullptr) destroys the component.
  explicit TvzSetPrinter(TComponent* AOwner);
  ~TvzSetPrinter() override;
  /// "TvzSetPrinter", as streams store it.
  QString ClassName() const override { return QStringLiteral("TvzSetPrinter"); }

  // ---- Published -------------------------------------------------------------
  /// Always nullptr.
  TvzPrinterProperties* Properties() const { return FProperties; }
  ///@{
  /// The chosen printer as the system spells it; empty when there is no printer.
  /// Assigning picks the first installed printer (enumeration order) whose
  /// upper-cased name occurs in the upper-cased text, else the default printer.
  QString PrinterName();
  void SetPrinterName(const QString& Value);
  ///@}

  /// Fired with this component when assigning PrinterName/PrinterNumber changes
  /// the chosen printer's name (not by the dialogs).
  TNotifyEvent OnPrinterChange;
  /// Fired by ShowDialog with 1 (confirmed) or 2 (cancelled).
  TvzPrtDialogCloseEvent OnDialogClose;
  ///@{
  /// Fired by ShowSetupDialog with the dialog object as Sender, before the
  /// dialog shows and after it closed.
  TNotifyEvent OnSetupDialogShow;
  TNotifyEvent OnSetupDialogClose;
  ///@}

  // ---- Public ----------------------------------------------------------------
  /// Printers the system enumerates now (hidden ones included); 0 on failure.
  int PrintersCount();
  ///@{
  /// The printer the stored device settings were taken on; GetPrinterInfo
  /// keeps them whole only while it is still the chosen printer.
  QString dsPrinterName() const { return FdsPrinterName; }
  void SetdsPrinterName(const QString& Value) { FdsPrinterName = Value; }
  ///@}
  ///@{
  /// Position in the system's enumeration (hidden printers counted); outside
  /// 0..count-1 the default printer is chosen.
  int PrinterNumber() const { return FPrinterNumber; }
  void SetPrinterNumber(int Value);
  ///@}

  /// @name Device settings
  /// Device-mode values of the shared printer object's current block. The
  /// setters write a member only when the driver supports it; the Set... that
  /// return bool also tell whether reading the value back gives what was asked.
  /// While there is no printer, orientation and paper choose among the
  /// standard papers, and the other setters do nothing.
  ///@{
  /// The paper's orientation, portrait or landscape.
  TPrinterOrientation Orientation();
  /// Sets the orientation; false when the driver does not take it.
  bool SetOrientation(TPrinterOrientation Value);
  /// The name of the current paper; the custom paper's name for a negative number.
  QString PaperName();
  /// Chooses a paper by the exact (case-sensitive) name of one of the driver's papers.
  bool SetPaperName(const QString& Value);
  /// The paper's number (dmPaperSize), signed.
  int PaperNumber();
  /// Chooses a paper by number; the low 16 bits are written.
  bool SetPaperNumber(int Value);
  /// The driver's version, carried through the stream unchanged.
  int DriverVersion();
  /// The name of the current bin; empty without a printer.
  QString BinName();
  /// Chooses a bin by the exact name of one of the driver's bins.
  bool SetBinName(const QString& Value);
  /// The current bin's number (dmDefaultSource).
  int BinNumber();
  /// Chooses a bin by number.
  void SetBinNumber(int Value);
  /// Bits per pixel times planes when printing in colour, else 0.
  int ColorBit();
  /// 1 monochrome, 2 colour.
  int Color();
  /// Sets monochrome (1) or colour (2).
  void SetColor(int Value);
  /// Collation of copies: 0 off, 1 on; taken only with 2 copies or more.
  int Collate();
  /// Turns collation off (0) or on (1).
  void SetCollate(int Value);
  /// The number of copies.
  int Copies();
  /// Sets the number of copies; 1 or less also turns collation off.
  void SetCopies(int Value);
  /// Duplex printing: 1 simplex, 2 along the long edge, 3 along the short edge.
  int Duplex();
  /// Sets simplex (1) or a duplex mode (2, 3).
  void SetDuplex(int Value);
  ///@}

  /// @name Device metrics
  /// Of the shared printer object now, in device pixels; resolutions in dpi.
  ///@{
  /// Vertical resolution, dpi.
  int YResolution() { return GetDeviceMetric(1); }
  /// Horizontal resolution, dpi.
  int XResolution() { return GetDeviceMetric(2); }
  /// The paper's width.
  int PaperWidth() { return GetDeviceMetric(3); }
  /// The paper's height.
  int PaperHeight() { return GetDeviceMetric(4); }
  /// The printable area's width.
  int PageWidth() { return GetDeviceMetric(5); }
  /// The printable area's height.
  int PageHeight() { return GetDeviceMetric(6); }
  /// Top of the printable area from the paper's top.
  int TopOffset() { return GetDeviceMetric(7); }
  /// Bottom of the printable area from the paper's top.
  int BottomOffset() { return GetDeviceMetric(8); }
  /// Left of the printable area from the paper's left.
  int LeftOffset() { return GetDeviceMetric(9); }
  /// Right of the printable area from the paper's left.
  int RightOffset() { return GetDeviceMetric(10); }
  ///@}

  /// @name Lists
  /// The component's own lists, refilled on every call; do not free them.
  ///@{
  /// The non-hidden printers, sorted ignoring case.
  TStringList* PrinterList();
  /// The chosen printer's papers, in the driver's order.
  TStringList* PaperList();
  /// The chosen printer's bins, in the driver's order.
  TStringList* BinList();
  ///@}

  /// Makes the chosen printer the shared object's printer, with the stored settings.
  void CallSetting();
  /// Adopts the shared object's current printer. GetFlag true: its driver
  /// defaults. False: keeps the settings it holds now (whole on the same
  /// printer, orientation/paper/bin on another).
  void GetPrinterInfo(bool GetFlag);

  /// Registers (or updates) a printer form of CustomW x CustomH tenths of a
  /// millimetre (upright), selects it and reports whether the device's page
  /// now measures that size within 0.2 mm.
  bool SetUserPaper(const QString& UserPaperName, int CustomW, int CustomH);
  /// Deletes the printer form of that name when the driver lists it.
  bool DeleteUserPaper(const QString& UserPaperName);

  /// The driver's settings dialog for the chosen printer; true when confirmed.
  bool ShowDialog();
  /// The platform's printer-setup dialog; true when confirmed (the printer
  /// chosen there and its settings are adopted).
  bool ShowSetupDialog();

  ///@{
  /// The component's stream (signature, class, name, PrinterName, DevDataSize,
  /// ADevData, DesignValue) in a file. False while there is no printer (no
  /// file is touched). A file that cannot be created/opened raises
  /// EFileError; a failed write (a full disk) returns false and leaves the
  /// old file whole; a damaged or foreign file loads as false.
  bool SaveToFile(const QString& AFile);
  bool LoadFromFile(const QString& AFile);
  ///@}
  ///@{
  /// The same stream on any byte stream (used for a preview component's
  /// PrinterData and its settings snapshot). Load returns false on a damaged or
  /// foreign stream; properties read before the fault keep their values.
  bool SaveToStream(TStream& Stream);
  bool LoadFromStream(TStream& Stream);
  ///@}

  // ---- Streaming hooks -------------------------------------------------------
  ///@{
  /// Streaming hooks: the published properties (PrinterName, the events) and
  /// the stored device settings; Loaded chooses the stored printer and puts
  /// its stored settings back.
  void Publish(TPropertyList& Properties) override;
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  ///@}

private:
  // Printer matching and selection.
  QString MatchPrinterName(const QString& Text);
  int FindPrinterIndex(const QString& Text);
  int MatchPrinter(const QString& Text, QString* Name);  // one walk for both
  QString CurrentEntry();                                // the shared object's current list entry
  void SelectPrinter();
  void FetchPrinter();  // names and block handle from the shared object
  void LockDevMode();
  void UnlockDevMode();
  void ApplyDevMode(TDevMode* Block);
  void CaptureSettings();
  bool RestoreSettings();
  bool FindPaperNumber(const QString& Name, int& Number);
  int GetDeviceMetric(int Index);
  // The paper while no printer is installed: the standard paper FPaperNumber
  // names, else the system's default (looked up once).
  const TStandardPaper& NoPrinterPaper();
  int NoPrinterMetric(int Index);
  // Reads one member of the current block (no re-selection).
  int ReadMember(int (*Get)(const TDevMode&), int NoPrinter);
  // LockDevMode, write when Allowed says so, merge, unlock and hand back.
  void WriteMember(const std::function<bool(const TDevMode&)>& Allowed,
                   const std::function<void(TDevMode&)>& Write);
  void AssignPaperNumber(int Value);
  void AssignOrientation(TPrinterOrientation Value);
  void AssignPaperName(const QString& Value);
  void AssignBinName(const QString& Value);
  bool SelectIndex(int Index);        // the shared object's PrinterIndex; false when refused
  void HandToPrinter(HGLOBAL Block);  // SetPrinter with the fetched names

  // Papers and bins as the driver lists them.
  struct TNamedNumbers {
    QStringList Names;
    std::vector<int> Numbers;  // unsigned 16-bit values
  };
  TNamedNumbers Papers();
  TNamedNumbers Bins();

  // Custom papers and dialogs.
  bool RegisterUserForm(const QString& Name, int Width, int Height);
  bool PaperSizeMatches(int Width, int Height);
  bool RunPropertiesDialog();
  void SetupDialogShow(TObject* Sender);
  void SetupDialogClose(TObject* Sender);

  // Stored properties.
  int StoredBlockSize() const;  // bytes of the stored block that the stream gets
  void WriteDevDataSize(TWriter* Writer);
  void ReadDevDataSize(TReader* Reader);
  void WriteDevData(TStream* Stream);
  void ReadDevData(TStream* Stream);
  void WriteDesignValue(TWriter* Writer);
  void ReadDesignValue(TReader* Reader);

  QString ADevice, ADriver, APort;  // names as last fetched from the shared object
  TDevMode* ADevMode = nullptr;     // the block while locked
  TvzPrinterProperties* FProperties = nullptr;
  QString FCustomPaperName;
  HGLOBAL hPrtHandle = nullptr;  // the shared object's block; not owned
  int DevSize = 0;
  std::optional<QByteArray> ASettings;  // stored copy of a device-mode block
  int FPrintersCount = 0;
  QString FPrinterName;
  QString FdsPrinterName;
  int FPrinterNumber = -1;
  TPrinterOrientation FOrientation = poPortrait;
  QString FPaperName;  // carried through the stream unchanged
  int FPaperNumber = 0;
  const TStandardPaper* FDefaultPaper = nullptr;
  int FBinNumber = 0;
  int FDriverVersion = 0;  // carried through the stream unchanged
  std::unique_ptr<TStringList> FPrinterList, FPaperList, FBinList;
};

}  // namespace vz
