#pragma once
// The demo's main window: a column of document buttons on the left and a
// panel on the right into which the preview window of the chosen document
// is docked.
//
// Every setting of the window, of its controls and of the preview component
// vzPrev1 (margins, window settings, the stored paper record and the stored
// printer settings) comes from the stored form (Unit1.dfm.txt, embedded in
// the program), read through the component stream when the window is
// created. So do the events: the stored form names the handler methods
// below, which the window lists in its method table.

#include "data/Tables.h"
#include "demo/DemoControls.h"
#include "labels/vzTackPrev.h"
#include "list_report/vzQueryPrev.h"
#include "preview/vzPrev.h"
#include "preview_window/VZPREVFRM.h"
#include "streaming/Methods.h"
#include "ui/Forms.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace vz {

class TForm1 : public TForm, public TMethodTable {
  Q_OBJECT
public:
  explicit TForm1(TComponent* AOwner);
  ~TForm1() override;
  QString ClassName() const override { return QStringLiteral("TForm1"); }

  // ---- Components of the stored form ----
  TDemoPanel* Panel0 = nullptr;
  TDemoSpeedButton* SpeedButton01 = nullptr;
  TDemoSpeedButton* SpeedButton02 = nullptr;
  TDemoSpeedButton* SpeedButton03 = nullptr;
  TDemoSpeedButton* SpeedButton10 = nullptr;
  TDemoFormPanel* FormPanel1 = nullptr;
  TDemoPanel* Panel1 = nullptr;
  TvzPrev* vzPrev1 = nullptr;
  TvzQueryPrev* vzQueryPrev1 = nullptr;  // the customer list over Table1
  TvzTackPrev* vzTackPrev1 = nullptr;    // postcards over Query1
  TTable* Table1 = nullptr;
  TQuery* Query1 = nullptr;

  // ---- Handlers ----
  // Docks a preview window with one blank page (once, when the window first appears).
  void FormShow(TObject* Sender);
  // The sample page of the nine anchored texts.
  void SpeedButton01Click(TObject* Sender);
  // The customer list: docks a preview of vzQueryPrev1's pages.
  void SpeedButton02Click(TObject* Sender);
  // The postcards: reads vzTackPrev1's printer settings from the settings
  // file beside the program when there is one, docks a preview of the cards.
  void SpeedButton03Click(TObject* Sender);
  // After a printer setup in the postcard preview: keeps the settings in the
  // settings file beside the program, for the next run.
  void vzTackPrev1PrinterSetupDialog(TObject* Sender);
  // The postcard preview closing ends the program.
  void vzTackPrev1FormClose(TObject* Sender, TCloseAction& Action);
  // "vzTackPrev1.vzv" in the program's directory.
  static QString TackSettingsFile();
  // Closes the main window, which ends the program.
  void SpeedButton10Click(TObject* Sender);
  // A wheel turned over the docked page scrolls it by WheelDelta div 5 pixels.
  void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos,
                      bool& Handled);

  // The preview window docked in FormPanel1 now (nullptr when none).
  TvzPrevForm* DockedPrevForm() const { return FDockedPrevForm.data(); }

  // The stored form as its text, as the program embeds it.
  static QString StoredFormText();

  // ---- Streaming ----
  void Publish(TPropertyList& Properties) override;

private:
  // Records the sample page: the nine anchored texts, each on the crossing
  // of two blue reference lines.
  void DrawSamplePage(TCustomvzPrev* Prev);
  // Frees the docked window and docks a new one; DocumentSteps binds it and
  // records its document.
  void ReplaceDockedWindow(const std::function<void(TvzPrevForm* Form)>& DocumentSteps);
  void ReadStoredForm();

  QPointer<TvzPrevForm> FDockedPrevForm;
  bool FScaled = false;
  TFontProperties FFontProps;  // the published view of Font()
};

}  // namespace vz
