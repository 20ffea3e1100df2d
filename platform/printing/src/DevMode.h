#pragma once
// Device-mode blocks of a driver: defaults, checking, merging, and the
// settings a block stands for.
//
// Private bytes (dmDriverExtra of them, right behind the 220-byte record):
//   offset 0  uint32 magic "VZDP"      offset 4  uint16 layout version (1)
//   offset 6  uint16 option count      offset 8  uint32 signature of the options
//   offset 12 uint32 reserved (0)      offset 16 uint16 choice index per option
// so the size changes only when the printer's options change.

#include "Driver.h"
#include "printing/Printers.h"
#include <QString>
#include <vector>

namespace vz::dm {

constexpr uint32_t kMagic = 0x5044'5A56;  // "VZDP" little-endian
constexpr uint16_t kLayoutVersion = 1;
constexpr uint16_t kDriverVersion = 1;  // dmDriverVersion

// What a block stands for, every member checked against the driver.
struct TSettings {
  int16_t Orientation = DMORIENT_PORTRAIT;
  int Paper = -1;                         // index in the paper list; -1 with a custom size
  int CustomWidth = 0, CustomLength = 0;  // 0.1 mm, when Paper is -1 and the driver accepts it
  QString FormName;                       // kept for custom sizes
  int Bin = -1;                           // index in the driver's bins
  int16_t Copies = 1;
  int16_t Collate = DMCOLLATE_FALSE;
  int16_t Color = DMCOLOR_MONOCHROME;
  int16_t Duplex = DMDUP_SIMPLEX;
  int Resolution = 0;           // index in the driver's resolutions
  std::vector<uint16_t> Extra;  // choice index per extra option
};

// The paper a block prints on, upright, in points (imageable area from bottom-left).
struct TPage {
  QString Keyword;  // PPD keyword; empty for a custom size
  QString Name;
  int16_t Number = 0;
  bool Custom = false;  // send as a custom size
  double Width = 0, Length = 0, Left = 0, Bottom = 0, Right = 0, Top = 0;
};

size_t FullSize(const drv::TDriver& D);
TSettings Defaults(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers);
// Writes a whole block (FullSize bytes) for the settings.
void Encode(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const TSettings& S,
            uint8_t* Out);
// Checks sizes and the private layout. Size is the number of readable bytes.
bool CheckStructure(const drv::TDriver& D, const uint8_t* Data, size_t Size, QString* Why);
// Settings of a block whose structure is sound; a member the printer refuses
// keeps the driver's value. Refused lists what was refused.
TSettings Decode(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const uint8_t* Data,
                 QStringList* Refused = nullptr);
TPage PageOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const TSettings& S);
// Margins of the page as printed, in points. In landscape the sheet's margins
// turn with the page, the way the printer turns it: anticlockwise (the
// sheet's left edge becomes the top of the page) or, when the driver says
// so, clockwise (its right edge becomes the top).
struct TMargins {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TMargins PrintedMargins(const drv::TDriver& D, const TPage& P, int16_t Orientation);
// Device metrics of the settings: the page turned for landscape.
TDeviceCaps CapsOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                   const TSettings& S);

}  // namespace vz::dm
