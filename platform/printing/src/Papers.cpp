/*
 * Holds the table of standard paper sizes and works out which of them is the system's default. The
 * default is sought first in the PAPERSIZE variable, then in the papersize file, then in the
 * locale, and is A4 if none of these leads to an entry. Each step returns a pointer into the one
 * static table, or null to pass the question on, so results stay valid while the program runs and
 * must not be freed.
 */
#include "printing/Papers.h"

#include "printing/Printers.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace vz {

const std::vector<TStandardPaper>& StandardPapers() {
  // Sizes are in 0.1 mm: A4, 2100 by 2970, is 210 by 297 mm. The order matters where sizes are
  // equal, because a search by size takes the first match: Letter has to stand before LetterSmall
  // and Note, and A4 before A4Small.
  static const std::vector<TStandardPaper> kPapers = {
      {DMPAPER_LETTER, "Letter", 2159, 2794},
      {DMPAPER_LETTERSMALL, "LetterSmall", 2159, 2794},
      {DMPAPER_TABLOID, "Tabloid", 2794, 4318},
      {DMPAPER_LEDGER, "Ledger", 4318, 2794},
      {DMPAPER_LEGAL, "Legal", 2159, 3556},
      {DMPAPER_STATEMENT, "Statement", 1397, 2159},
      {DMPAPER_EXECUTIVE, "Executive", 1842, 2667},
      {DMPAPER_A3, "A3", 2970, 4200},
      {DMPAPER_A4, "A4", 2100, 2970},
      {DMPAPER_A4SMALL, "A4Small", 2100, 2970},
      {DMPAPER_A5, "A5", 1480, 2100},
      {DMPAPER_B4, "B4", 2570, 3640},
      {DMPAPER_B5, "B5", 1820, 2570},
      {DMPAPER_FOLIO, "Folio", 2159, 3302},
      {DMPAPER_QUARTO, "Quarto", 2150, 2750},
      {DMPAPER_10X14, "10x14", 2540, 3556},
      {DMPAPER_11X17, "11x17", 2794, 4318},
      {DMPAPER_NOTE, "Note", 2159, 2794},
      {DMPAPER_ENV_9, "Env9", 984, 2254},
      {DMPAPER_ENV_10, "Env10", 1048, 2413},
      {DMPAPER_ENV_11, "Env11", 1143, 2635},
      {DMPAPER_ENV_12, "Env12", 1207, 2794},
      {DMPAPER_ENV_14, "Env14", 1270, 2921},
      {DMPAPER_ENV_DL, "EnvDL", 1100, 2200},
      {DMPAPER_ENV_C5, "EnvC5", 1620, 2290},
      {DMPAPER_ENV_C3, "EnvC3", 3240, 4580},
      {DMPAPER_ENV_C4, "EnvC4", 2290, 3240},
      {DMPAPER_ENV_C6, "EnvC6", 1140, 1620},
      {DMPAPER_ENV_C65, "EnvC65", 1140, 2290},
      {DMPAPER_ENV_B4, "EnvISOB4", 2500, 3530},
      {DMPAPER_ENV_B5, "EnvISOB5", 1760, 2500},
      {DMPAPER_ENV_B6, "EnvISOB6", 1760, 1250},
      {DMPAPER_ENV_ITALY, "EnvItalian", 1100, 2300},
      {DMPAPER_ENV_MONARCH, "EnvMonarch", 984, 1905},
      {DMPAPER_ENV_PERSONAL, "EnvPersonal", 921, 1651},
      {DMPAPER_FANFOLD_US, "FanFoldUS", 3778, 2794},
      {DMPAPER_ISO_B4, "ISOB4", 2500, 3530},
      {DMPAPER_JAPANESE_POSTCARD, "Postcard", 1000, 1480},
      {DMPAPER_A2, "A2", 4200, 5940},
      {DMPAPER_DBL_JAPANESE_POSTCARD, "DoublePostcard", 2000, 1480},
      {DMPAPER_A6, "A6", 1050, 1480},
      {DMPAPER_JENV_KAKU2, "EnvKaku2", 2400, 3320},
      {DMPAPER_JENV_KAKU3, "EnvKaku3", 2160, 2770},
      {DMPAPER_JENV_CHOU3, "EnvChou3", 1200, 2350},
      {DMPAPER_JENV_CHOU4, "EnvChou4", 900, 2050},
      {DMPAPER_B6_JIS, "B6", 1280, 1820},
      {DMPAPER_JENV_YOU4, "EnvYou4", 1050, 2350},
  };
  return kPapers;
}

const TStandardPaper* FindStandardPaper(int Number) {
  for (const TStandardPaper& P : StandardPapers())
    if (P.Number == Number) return &P;
  return nullptr;
}

// Matches the table's spelling exactly, so "a4" finds nothing here; PaperOfSystemName is the one
// that ignores case.
const TStandardPaper* FindStandardPaper(const QString& Name) {
  for (const TStandardPaper& P : StandardPapers())
    if (Name == QLatin1String(P.Name)) return &P;
  return nullptr;
}

namespace {

// A paper name as the system's paper library writes it ("a4", "letter",
// "11x17"); its B sizes are the ISO ones, which have no standard number here.
const TStandardPaper* PaperOfSystemName(QString Name) {
  Name = Name.trimmed().toLower();
  // These have to be turned away before the table is searched: "b4" would otherwise match the
  // table's B4, which is the JIS size of 257 by 364 mm, not the ISO one of 250 by 353.
  if (Name.isEmpty() || Name == u"b4" || Name == u"b5" || Name == u"b6") return nullptr;
  if (Name == u"jisb4") return FindStandardPaper(DMPAPER_B4);
  if (Name == u"jisb5") return FindStandardPaper(DMPAPER_B5);
  if (Name == u"jisb6") return FindStandardPaper(DMPAPER_B6_JIS);
  for (const TStandardPaper& P : StandardPapers())
    if (Name == QString::fromLatin1(P.Name).toLower()) return &P;
  return nullptr;
}

// The first word of a papersize file: lines starting with '#' are comments.
const TStandardPaper* PaperOfFile(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly) || F.size() > 4096) return nullptr;
  for (const QByteArray& Line : F.readAll().split('\n')) {
    const QByteArray L = Line.trimmed();
    if (L.isEmpty() || L.startsWith('#')) continue;
    // The first line with content decides, even if its name is unknown; later lines are not tried.
    // A line "a4 main tray" gives "a4".
    return PaperOfSystemName(QString::fromUtf8(L.split(' ').first()));
  }
  return nullptr;
}

// The locale's paper (its size in millimetres) when a locale is chosen at all.
const TStandardPaper* PaperOfLocale() {
  const char* Chosen = nullptr;
  // The usual precedence of locale variables: LC_ALL overrides LC_PAPER, which overrides LANG. An
  // empty variable counts as unset.
  for (const char* V : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* S = std::getenv(V);
    if (S && *S) {
      Chosen = S;
      break;
    }
  }
  if (!Chosen) return nullptr;
  // A separate locale object is used, so the program's own locale stays as it is.
  const locale_t L = ::newlocale(LC_PAPER_MASK, Chosen, locale_t(0));
  if (L == locale_t(0)) return nullptr;  // not installed
  // The category's numbers come back in the place of the text pointer.
  union {
    const char* String;
    unsigned int Word;
  } Height{}, Width{};
  Height.String = ::nl_langinfo_l(_NL_PAPER_HEIGHT, L);
  Width.String = ::nl_langinfo_l(_NL_PAPER_WIDTH, L);
  ::freelocale(L);
  // Locales give whole millimetres, hence the tolerance of 1 mm below. Letter as 216 by 279
  // becomes 2160 by 2790, which is 1 and 4 away from the table's 2159 by 2794 and still matches.
  const int W = int(Width.Word) * 10, H = int(Height.Word) * 10;  // 0.1 mm
  for (const TStandardPaper& P : StandardPapers())
    if (std::abs(P.Width - W) <= 10 && std::abs(P.Height - H) <= 10) return &P;
  return nullptr;
}

}  // namespace

const TStandardPaper& SystemDefaultPaper() {
  if (const TStandardPaper* P = PaperOfSystemName(qEnvironmentVariable("PAPERSIZE"))) return *P;
  // PAPERCONF replaces the system file instead of adding to it: if it names a file that cannot be
  // read, the locale is asked next.
  const QString Conf = qEnvironmentVariable("PAPERCONF");
  if (const TStandardPaper* P =
          PaperOfFile(Conf.isEmpty() ? QStringLiteral("/etc/papersize") : Conf))
    return *P;
  if (const TStandardPaper* P = PaperOfLocale()) return *P;
  // The table contains A4, so this lookup cannot give null and the function can return a
  // reference.
  return *FindStandardPaper(DMPAPER_A4);
}

}  // namespace vz
