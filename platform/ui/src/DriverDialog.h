#pragma once
// The driver's dialog (object name "DriverDialog") over a printing sheet; the
// application object installs it as the printing layer's dialog hook.

#include "printing/DriverSheet.h"

namespace vz {

bool RunDriverDialog(QWidget* Parent, TDriverSheet& Sheet);

}  // namespace vz
