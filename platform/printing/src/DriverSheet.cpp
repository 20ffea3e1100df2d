// The driver's dialog seen from this layer: the settings described in a sheet
// for the dialog hook, and the user's choices taken back from it.

#include "printing/DriverSheet.h"

#include "Spooler.h"

#include <algorithm>
#include <atomic>

namespace vz {

namespace {

// Shows a printer's settings in a dialog supplied by a registered hook and brings the accepted
// choices back. RunDriverDialog fills a sheet from the driver and the settings, hands it to the
// hook, and only on a true result copies the choices into the settings. Lists travel as positions,
// not keywords, so both directions must use the same driver and the same paper vector in the same
// order.
std::atomic<TDriverDialogHook> gDialogHook{nullptr};

TDriverSheet SheetOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                     const dm::TSettings& S) {
  const uint32_t Can = D.Fields();
  TDriverSheet Sheet;
  Sheet.Printer = D.Printer;
  if ((Can & DM_PAPERSIZE) && !Papers.empty()) {
    Sheet.Paper.Shown = true;
    for (const drv::TPaper& P : Papers) Sheet.Paper.Items << P.Name.Local();
    // Any negative index becomes -1, no listed paper; TakeSheet skips it, so a custom size
    // survives an accepted dialog.
    Sheet.Paper.Current = S.Paper < 0 ? -1 : S.Paper;
    Sheet.CustomPaper = S.FormName;
  }
  if (!D.Bins.empty()) {
    Sheet.Bin.Shown = true;
    for (const drv::TBin& B : D.Bins) Sheet.Bin.Items << B.Name.Local();
    Sheet.Bin.Current = std::max(0, S.Bin);
  }
  Sheet.Landscape = S.Orientation == DMORIENT_LANDSCAPE;
  if (Can & DM_PRINTQUALITY) {
    Sheet.Resolution.Shown = true;
    // Equal resolutions collapse to one number: 600 by 600 reads "600 dpi", 600 by 300 reads "600
    // x 300 dpi".
    for (const drv::TResolution& R : D.Resolutions)
      Sheet.Resolution.Items << (R.X == R.Y ? QStringLiteral("%1 dpi").arg(R.X)
                                            : QStringLiteral("%1 x %2 dpi").arg(R.X).arg(R.Y));
    Sheet.Resolution.Current = S.Resolution;
  }
  if (Can & DM_COLOR) {
    Sheet.HasColor = true;
    Sheet.Color = S.Color == DMCOLOR_COLOR;
  }
  if (Can & DM_DUPLEX) {
    Sheet.DuplexModes.push_back(DMDUP_SIMPLEX);
    if (!D.DuplexLong.isEmpty()) Sheet.DuplexModes.push_back(DMDUP_VERTICAL);
    if (!D.DuplexShort.isEmpty()) Sheet.DuplexModes.push_back(DMDUP_HORIZONTAL);
    Sheet.Duplex = S.Duplex;
  }
  if (Can & DM_COPIES) {
    Sheet.HasCopies = true;
    Sheet.Copies = S.Copies;
    Sheet.MaxCopies = D.MaxCopies;
    Sheet.Collate = S.Collate == DMCOLLATE_TRUE;
  }
  for (size_t I = 0; I < D.Extra.size(); ++I) {
    const drv::TOption& O = D.Extra[I];
    TDriverSheet::TOption Option;
    Option.Keyword = O.Keyword;
    Option.Text = O.Text.Local();
    for (const drv::TChoice& Ch : O.Choices) Option.Choices << Ch.Text.Local();
    // Settings may hold fewer extras than the driver has options; those beyond the end show the
    // driver's default.
    Option.Current = I < S.Extra.size() ? S.Extra[I] : O.Default;
    Sheet.Options.push_back(std::move(Option));
  }
  return Sheet;
}

// The sheet's choices into S; what the sheet does not show stays as it is.
void TakeSheet(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
               const TDriverSheet& Sheet, dm::TSettings& S) {
  if (Sheet.Paper.Shown && Sheet.Paper.Current >= 0 && Sheet.Paper.Current < int(Papers.size())) {
    S.Paper = Sheet.Paper.Current;
    // A listed paper replaces a custom size, so the old measurements must not linger beside the
    // new index.
    S.CustomWidth = S.CustomLength = 0;
  }
  if (Sheet.Bin.Shown && Sheet.Bin.Current >= 0 && Sheet.Bin.Current < int(D.Bins.size()))
    S.Bin = Sheet.Bin.Current;
  S.Orientation = Sheet.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (Sheet.Resolution.Shown && Sheet.Resolution.Current >= 0 &&
      Sheet.Resolution.Current < int(D.Resolutions.size()))
    S.Resolution = Sheet.Resolution.Current;
  if (Sheet.HasColor) S.Color = Sheet.Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  // A mode the sheet did not offer is ignored and the earlier duplex setting stays.
  if (!Sheet.DuplexModes.empty() && std::find(Sheet.DuplexModes.begin(), Sheet.DuplexModes.end(),
                                              Sheet.Duplex) != Sheet.DuplexModes.end())
    S.Duplex = Sheet.Duplex;
  if (Sheet.HasCopies) {
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires: with
    // MaxCopies 0, a request for 5 gives 1.
    S.Copies = int16_t(std::clamp(Sheet.Copies, 1, std::max(1, D.MaxCopies)));
    S.Collate = Sheet.Collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  }
  // One entry per driver option: surplus ones are dropped and added ones start at 0, the first
  // choice, until the loop stores a valid index.
  S.Extra.resize(D.Extra.size());
  for (size_t I = 0; I < D.Extra.size() && I < Sheet.Options.size(); ++I) {
    const int Current = Sheet.Options[I].Current;
    if (Current >= 0 && Current < int(D.Extra[I].Choices.size())) S.Extra[I] = uint16_t(Current);
  }
}

}  // namespace

// Returns the previous hook, so a caller can put it back; nullptr unregisters.
TDriverDialogHook SetDriverDialogHook(TDriverDialogHook Hook) { return gDialogHook.exchange(Hook); }

namespace spool {

bool RunDriverDialog(QWidget* Parent, const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                     dm::TSettings& S) {
  // Loaded once, so the pointer tested is the one called even if another thread swaps the hook
  // meanwhile.
  const TDriverDialogHook Hook = gDialogHook.load();
  if (!Hook) return false;  // no one to ask: as cancelled
  TDriverSheet Sheet = SheetOf(D, Papers, S);
  if (!Hook(Parent, Sheet)) return false;
  TakeSheet(D, Papers, Sheet, S);
  return true;
}

}  // namespace spool
}  // namespace vz
