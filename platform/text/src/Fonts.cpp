#include "text/Fonts.h"
#include "TextInternal.h"
#include "VzAliasesConf.h"

#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <cstdio>

namespace vz::text {

namespace detail {

void EnsureFontConfig() {
  static FcConfig* LoadedInto = nullptr;
  FcConfig* Current = FcConfigGetCurrent();  // builds the default configuration once
  if (!Current || Current == LoadedInto) return;
  // The aliases go after the system's rules; their binding keeps them ahead
  // of generic families whatever those rules added.
  if (FcConfigParseAndLoadFromMemory(Current, reinterpret_cast<const FcChar8*>(kVzAliasesConf),
                                     FcTrue))
    LoadedInto = Current;
}

}  // namespace detail

namespace {

// The families the face-name aliases resolve the Windows faces of stored forms
// to, and the Debian packages that install them.
struct TJapaneseFamily {
  const char* Family;
  const char* Package;
};
constexpr TJapaneseFamily kJapaneseFamilies[] = {
    {"IPAGothic", "fonts-ipafont-gothic"},
    {"IPAPGothic", "fonts-ipafont-gothic"},
    {"IPAMincho", "fonts-ipafont-mincho"},
    {"IPAPMincho", "fonts-ipafont-mincho"},
};

// Whether fontconfig lists a font with that property value.
bool Listed(const char* Object, const char* Value) {
  FcPattern* Pat = FcPatternCreate();
  FcPatternAddString(Pat, Object, reinterpret_cast<const FcChar8*>(Value));
  FcObjectSet* Os = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* Set = FcFontList(nullptr, Pat, Os);
  const bool Found = Set && Set->nfont > 0;
  if (Set) FcFontSetDestroy(Set);
  FcObjectSetDestroy(Os);
  FcPatternDestroy(Pat);
  return Found;
}

void WarnOfMissingJapaneseFonts() {
  QStringList Missing, Packages;
  for (const TJapaneseFamily& F : kJapaneseFamilies) {
    if (Listed(FC_FAMILY, F.Family)) continue;
    Missing << QString::fromLatin1(F.Family);
    if (!Packages.contains(QLatin1String(F.Package))) Packages << QString::fromLatin1(F.Package);
  }
  if (Missing.isEmpty()) return;
  const QString Effect = Listed(FC_LANG, "ja")
                             ? QStringLiteral(
                                   "Japanese text is set in another Japanese font, whose widths "
                                   "differ from those the documents were laid out with")
                             : QStringLiteral(
                                   "no Japanese font is installed at all, so every Japanese "
                                   "character shows as an empty box");
  const QString Text =
      QStringLiteral(
          "vzprint: the font families %1 are not installed; %2. "
          "Install the Debian packages %3.\n")
          .arg(Missing.join(QStringLiteral(", ")), Effect, Packages.join(QStringLiteral(" ")));
  std::fputs(Text.toLocal8Bit().constData(), stderr);
}

}  // namespace

void InitFonts() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  detail::EnsureFontConfig();
  SetTextRunPainter(&detail::PaintTextRun);
  WarnOfMissingJapaneseFonts();  // once per process, like the rest of the set-up
}

}  // namespace vz::text
