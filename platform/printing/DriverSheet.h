#pragma once
// The driver's dialog as this layer needs it.
//
// DocumentProperties with DM_IN_PROMPT asks the user about every option of the
// printer. This layer shows no windows itself: it describes the options in a
// sheet and hands it to the dialog hook, which the user-interface layer
// installs (it shows the driver's dialog, "DriverDialog", over Parent). The
// hook edits the sheet's current choices and says whether the user confirmed
// them; this layer then writes them into the device mode.
//
// Without a hook no one can be asked: DM_IN_PROMPT answers IDCANCEL and the
// output block holds the merge, as when the user cancels.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

namespace vz {

/// The printer's options as the driver's dialog shows them, with the current
/// choices, which the dialog edits (see the top of this header).
struct TDriverSheet {
  /// A list to choose from; shown only when Shown.
  struct TList {
    bool Shown = false;  ///< whether the dialog shows the list
    QStringList Items;   ///< the items as the dialog shows them
    int Current = -1;    ///< the chosen item (-1: none of them)
  };
  /// One of the printer's own options (PPD keyword, its text and choices).
  struct TOption {
    QString Keyword;      ///< the option's keyword ("InputSlot")
    QString Text;         ///< the option's text for a person
    QStringList Choices;  ///< the choices' texts
    int Current = -1;     ///< the chosen choice (-1: none of them)
  };

  QString Printer;  ///< the printer's listed name
  ///@{
  /// The driver's papers. Current -1: a size of the user's own, named by
  /// CustomPaper (empty: unnamed); choosing a listed paper drops it.
  TList Paper;
  QString CustomPaper;
  ///@}
  TList Bin;               ///< the paper sources
  bool Landscape = false;  ///< the orientation: landscape, else portrait
  TList Resolution;        ///< items as "600 dpi" or "1200 x 600 dpi"
  ///@{
  /// Whether colour can be chosen (HasColor) and whether it is.
  bool HasColor = false;
  bool Color = false;
  ///@}
  ///@{
  /// The duplex modes the printer offers (DMDUP_* values, simplex first; empty:
  /// no duplex choice) and the chosen one.
  std::vector<int16_t> DuplexModes;
  int16_t Duplex = 0;
  ///@}
  ///@{
  /// Whether copies can be chosen (HasCopies), the copies chosen and the
  /// most the printer makes.
  bool HasCopies = false;
  int Copies = 1, MaxCopies = 1;
  ///@}
  bool Collate = false;          ///< copies collated (with HasCopies)
  std::vector<TOption> Options;  ///< the printer's own options
};

/// Shows the sheet to the user over Parent (nullptr: no parent); true when
/// confirmed, with the choices in Sheet.
using TDriverDialogHook = bool (*)(QWidget* Parent, TDriverSheet& Sheet);
/// Installs the hook (nullptr removes it); returns the one installed before.
TDriverDialogHook SetDriverDialogHook(TDriverDialogHook Hook);

}  // namespace vz
