#pragma once
// A printer's "driver": what the printer offers, read from its PPD and the
// scheduler's attributes. Immutable once built; shared through a cache that is
// checked against the queue's configuration time on every lookup.

#include "printing/Printers.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace vz::cups {
struct TQueue;
}

namespace vz::drv {

// A text with its Japanese translation (empty when the PPD has none).
struct TText {
  QString Base, Ja;
  QString Local() const;  // Ja under a Japanese locale, else Base
};

struct TPaper {
  QString Keyword;  // PPD PageSize choice, or the form name
  TText Name;
  int16_t Number = 0;            // DMPAPER_* or a driver number above DMPAPER_USER
  double Width = 0, Length = 0;  // points, upright
  double Left = 0, Bottom = 0, Right = 0, Top = 0;  // imageable area, points from bottom-left
  bool IsForm = false;                              // a stored form, sent as a custom size
};

struct TBin {
  QString Keyword;
  TText Name;
  int16_t Number = 0;
};

struct TResolution {
  // The PPD option that chooses it: "Resolution" ("300dpi", "600x300dpi"),
  // or for a generated PPD without one "cupsPrintQuality" (the quality whose
  // HWResolution it is: "Draft", "Normal"). Both empty when there is nothing
  // to choose.
  QString Option;
  QString Keyword;
  int X = 300, Y = 300;
};

struct TChoice {
  QString Keyword;
  TText Text;
};

// Any other option of the printer: kept in the private bytes of a device mode.
struct TOption {
  QString Keyword;
  TText Text;
  std::vector<TChoice> Choices;
  int Default = 0;
};

struct TDriver {
  QString Printer;             // the printer's listed name
  QString Queue;               // the scheduler's queue name
  QString ModelName;           // "driver" name
  QString Port;                // device URI without credentials
  std::vector<TPaper> Papers;  // PPD papers (forms are added by PaperList)
  int DefaultPaper = -1;
  std::vector<TBin> Bins;
  int DefaultBin = -1;
  QString BinOption;                     // "InputSlot" (or the PPD's own name)
  std::vector<TResolution> Resolutions;  // at least one
  int DefaultResolution = 0;
  // Duplex: keywords of the PPD option for simplex, long edge, short edge.
  QString DuplexOption;
  QString DuplexNone, DuplexLong, DuplexShort;
  int16_t DefaultDuplex = DMDUP_SIMPLEX;
  bool ColorDevice = false;
  QString ColorOption, ColorChoice, GrayChoice;  // PPD keywords when it has ColorModel
  int16_t DefaultColor = DMCOLOR_MONOCHROME;
  bool Variable = false;                                            // custom sizes accepted
  double MinWidth = 0, MinLength = 0, MaxWidth = 0, MaxLength = 0;  // points
  double HWMargins[4] = {0, 0, 0, 0};  // left, bottom, right, top, points
  // How landscape lies on the sheet: the page turned by this many degrees
  // anticlockwise, 90 (PPD Plus90, IPP landscape) or 270 (Minus90,
  // reverse-landscape). 0 while not known: then 90.
  int LandscapeTurn = 0;
  bool LandscapeClockwise() const { return LandscapeTurn == 270; }
  int MaxCopies = 1;
  bool Hidden = false;
  bool PaperFallback = false;  // no PageSize option: the paper below is what the queue prints on
  TPaper Fallback;
  std::vector<TOption> Extra;
  uint32_t Signature = 0;  // of the private layout (options and choices)

  uint32_t Fields() const;     // dmFields bits of what the printer supports
  uint16_t ExtraSize() const;  // private bytes of a device mode
};

// Builds a driver from PPD text (untrusted; unknown or malformed lines are
// skipped). Work, when given, receives the steps taken (bytes scanned, lines,
// choices placed): it grows linearly with the text.
std::shared_ptr<TDriver> ParsePpd(const QByteArray& Ppd, uint64_t* Work = nullptr);
// A driver without papers prints on the queue's default medium (a PWG
// self-describing name, else A4); with custom sizes only, as a custom size
// within the printer's range.
void SetFallbackPaper(TDriver& D, const QString& MediaDefault);
// The driver of a queue, or nullptr when it does not exist or no scheduler answers.
std::shared_ptr<const TDriver> GetDriver(const QString& Printer);
// The driver of a queue already looked up (no request when it is cached).
std::shared_ptr<const TDriver> DriverFor(const cups::TQueue& Queue);

// The printer's papers as the components see them: its own, then the stored
// forms that fit it (when it accepts custom sizes).
std::vector<TPaper> PaperList(const TDriver& D);

// The Japanese name of a standard paper (はがき, 往復はがき, B5 (JIS), 長形3号, ...)
// and of a tray by its InputSlot keyword or IPP media source (自動選択,
// 手差しトレイ, トレイ1, ...): what a printer's papers and trays are called when
// its PPD gives no Japanese text. Empty when there is none. The libcups
// catalogue is not asked: its Japanese texts of media and media sources are
// empty.
QString JapanesePaperName(int16_t Number, const QString& Keyword);
QString JapaneseBinName(const QString& Keyword);

// Whether the process runs under a Japanese locale (LC_ALL, LC_MESSAGES, LANG,
// else the default QLocale).
bool JapaneseLocale();

// Standard paper number of a PPD keyword or size; 0 when none fits.
int16_t StandardPaperNumber(const QString& Keyword, double WidthPt, double LengthPt);
// The same for a paper fed the other way round: its keyword with "Rotated"
// behind a standard name ("DoublePostcardRotated"), or its size turned.
int16_t RotatedPaperNumber(const QString& Keyword, double WidthPt, double LengthPt);
// Exact size of a standard paper in 0.1 mm (false when unknown).
bool StandardPaperSize(int16_t Number, int& Width, int& Length);
// Standard bin number of an InputSlot keyword or IPP media source (letter
// case, '-' and '_' aside): upper/top/tray-1 DMBIN_UPPER, main DMBIN_ONLYONE,
// lower/bottom/tray-2 DMBIN_LOWER, middle/tray-3 DMBIN_MIDDLE,
// manual/manual-feed/by-pass-tray DMBIN_MANUAL, envelope, manual envelope,
// auto/auto-select DMBIN_AUTO, tractor/continuous, small and large format,
// large-capacity, cassette, form source; 0 for any other.
int16_t StandardBinNumber(const QString& Keyword);

}  // namespace vz::drv
