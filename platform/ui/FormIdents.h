/*
 * Constant tables pair the numeric values of three form settings with the text names used in
 * streams, so reordering an enumeration leaves stored names valid, while changing a string here
 * does not.
 */
#pragma once
// The identifiers under which form settings are stored in component streams.

#include "core/Properties.h"
#include "ui/Forms.h"

namespace vz {

// Set members carry their bit number.
inline constexpr TEnumIdent BorderIconIdents[] = {
    {0, "biSystemMenu"}, {1, "biMinimize"}, {2, "biMaximize"}, {3, "biHelp"}};
// Unlike the icon table, where biMaximize (mask 4) is listed as bit 2, these rows hold the
// enumerator itself: bsDialog is 3.
inline constexpr TEnumIdent BorderStyleIdents[] = {
    {bsNone, "bsNone"},     {bsSingle, "bsSingle"},         {bsSizeable, "bsSizeable"},
    {bsDialog, "bsDialog"}, {bsToolWindow, "bsToolWindow"}, {bsSizeToolWin, "bsSizeToolWin"}};
// Covers all eight TPosition values; one added there has no stream name until it gets a row here.
inline constexpr TEnumIdent PositionIdents[] = {{poDesigned, "poDesigned"},
                                                {poDefault, "poDefault"},
                                                {poDefaultPosOnly, "poDefaultPosOnly"},
                                                {poDefaultSizeOnly, "poDefaultSizeOnly"},
                                                {poScreenCenter, "poScreenCenter"},
                                                {poDesktopCenter, "poDesktopCenter"},
                                                {poMainFormCenter, "poMainFormCenter"},
                                                {poOwnerFormCenter, "poOwnerFormCenter"}};

}  // namespace vz
