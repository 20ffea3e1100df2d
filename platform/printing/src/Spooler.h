#pragma once
// Internal helpers shared by the spooler functions and the printer object.

#include "DevMode.h"
#include "Driver.h"
#include <QString>
#include <vector>

class QWidget;

namespace vz::spool {

// Bytes readable from P when it lies inside a live global block (0 otherwise).
size_t BlockBytesFrom(const void* P, bool* InBlock);
// Resizes a live block (contents kept up to the new size, the rest zeroed).
bool ResizeBlock(HGLOBAL Mem, size_t Bytes);

// The settings a block stands for, or the driver's defaults when it is damaged.
dm::TSettings SettingsOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                         const uint8_t* Data, size_t Size);

// The driver's dialog over the settings, through the installed dialog hook;
// true when confirmed (S holds the choice), false when cancelled or no hook is
// installed.
bool RunDriverDialog(QWidget* Parent, const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                     dm::TSettings& S);

}  // namespace vz::spool
