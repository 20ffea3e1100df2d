#pragma once
// The standard papers (those with a DMPAPER_* number) and the system's default
// paper. Without any printer a document still needs a paper: the settings
// component then takes one of these at kNoPrinterResolution, without margins.

#include <QString>
#include <cstdint>
#include <vector>

namespace vz {

struct TStandardPaper {
  int16_t Number;     // DMPAPER_*
  const char* Name;   // its name and PPD keyword ("A4", "Letter", "Postcard")
  int Width, Height;  // 0.1 mm, upright
};

// Resolution of the paper a document gets when no printer is installed.
constexpr int kNoPrinterResolution = 600;

// Every standard paper, in the order of their numbers.
const std::vector<TStandardPaper>& StandardPapers();
// The paper of that number or exactly that name; nullptr when none.
const TStandardPaper* FindStandardPaper(int Number);
const TStandardPaper* FindStandardPaper(const QString& Name);

// The system's default paper, as the paper library of the system decides it:
// the PAPERSIZE environment variable, else the first word of the file that
// PAPERCONF names or of /etc/papersize ("a4", "letter"), else the paper of
// the locale's LC_PAPER category (LC_ALL, LC_PAPER, LANG), else A4. A name
// none of these papers has is passed over. Read anew on every call.
const TStandardPaper& SystemDefaultPaper();

}  // namespace vz
