#pragma once
// The print dialog and the printer-setup dialog, over the shared Printer().
//
// Both are modal Qt dialogs over the active window. Execute returns true when
// the user confirmed; the shared printer object then holds the chosen printer
// and its device mode carries the choices (copies and collation, or paper, bin
// and orientation). Cancelling changes nothing. OnShow fires when the dialog
// has appeared and OnClose when it has gone, with the dialog component as
// Sender.
//
// The dialogs' widgets carry object names, so that they can be driven
// programmatically: "PrinterCombo", "OkButton", "CancelButton"; the print
// dialog's "AllPagesRadio", "SelectionRadio", "PageNumsRadio", "FromPageSpin",
// "ToPageSpin", "CopiesSpin", "CollateCheck", "PrintToFileCheck"; the setup
// dialog's "PaperCombo", "BinCombo", "PortraitRadio", "LandscapeRadio".

#include "ui/Forms.h"
#include <QDialog>
#include <QPointer>

namespace vz {

class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* AOwner);
  ~TCommonDialog() override;
  virtual bool Execute() = 0;
  // The dialog window while Execute runs, otherwise nullptr.
  QDialog* Window() const { return FWindow.data(); }
  TNotifyEvent OnShow, OnClose;
  QString ClassName() const override { return QStringLiteral("TCommonDialog"); }

protected:
  // Runs Dialog modally with the show and close events; true when accepted.
  bool RunModal(QDialog& Dialog);

private:
  QPointer<QDialog> FWindow;
  bool* FDestroyed = nullptr;  // set while RunModal runs
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption : unsigned {
  poPrintToFile = 1u << 0,         // offer "print to file"
  poPageNums = 1u << 1,            // the page-number range may be chosen
  poSelection = 1u << 2,           // the selection may be chosen
  poWarning = 1u << 3,             // a message when no printer is installed
  poHelp = 1u << 4,                // a help button (shown, without action)
  poDisablePrintToFile = 1u << 5,  // "print to file" shown but disabled
};
using TPrintDialogOptions = unsigned;

class TPrintDialog : public TCommonDialog {
public:
  explicit TPrintDialog(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TPrintDialog"); }

  // With no printer installed: false at once (and, with poWarning, a warning
  // box). The page-number range is offered when poPageNums is set and
  // MinPage < MaxPage; From and To are kept within MinPage..MaxPage, and a
  // From above To is refused with a message (the dialog stays open).
  bool Execute() override;

  int Copies() const { return FCopies; }
  void SetCopies(int V) { FCopies = V; }  // 0: the printer's own setting
  bool Collate() const { return FCollate; }
  void SetCollate(bool V) { FCollate = V; }
  int FromPage() const { return FFromPage; }
  void SetFromPage(int V) { FFromPage = V; }
  int ToPage() const { return FToPage; }
  void SetToPage(int V) { FToPage = V; }
  int MinPage() const { return FMinPage; }
  void SetMinPage(int V) { FMinPage = V; }
  int MaxPage() const { return FMaxPage; }
  void SetMaxPage(int V) { FMaxPage = V; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange V) { FPrintRange = V; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions V) { FOptions = V; }
  bool PrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool V) { FPrintToFile = V; }

private:
  int FCopies = 0;
  bool FCollate = false;
  int FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0;
  TPrintRange FPrintRange = prAllPages;
  TPrintDialogOptions FOptions = 0;
  bool FPrintToFile = false;
};

class TPrinterSetupDialog : public TCommonDialog {
public:
  explicit TPrinterSetupDialog(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TPrinterSetupDialog"); }
  // With no printer installed: a warning box and false.
  bool Execute() override;
};

// The file dialog that asks where to save a file. Its window is a QFileDialog
// (the toolkit's own, not the desktop's, so that it can be driven like the
// other dialogs); FileName holds the proposed name before Execute and the
// chosen one after it. An existing file is replaced only after the dialog's
// own question.
class TSaveDialog : public TCommonDialog {
public:
  explicit TSaveDialog(TComponent* AOwner);
  QString ClassName() const override { return QStringLiteral("TSaveDialog"); }
  bool Execute() override;

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& V) { FFileName = V; }
  // Filter as the toolkit writes it ("PDF (*.pdf)"); DefaultExt without the dot.
  QString Filter() const { return FFilter; }
  void SetFilter(const QString& V) { FFilter = V; }
  QString DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const QString& V) { FDefaultExt = V; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& V) { FTitle = V; }

private:
  QString FFileName, FFilter, FDefaultExt, FTitle;
};

}  // namespace vz
