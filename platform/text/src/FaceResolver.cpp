#include "TextInternal.h"
#include "core/Exceptions.h"
#include "text/TextEngine.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <fontconfig/fontconfig.h>
#include <array>
#include <mutex>

namespace vz::text {

namespace {

// Outcome of one query. MatchFamily() appends to the two lists, so each query needs a fresh
// object.
struct TMatch {
  QString File;
  int Index = 0;
  QStringList Families;   // all names of the matched font, case-folded
  bool Japanese = false;  // has kana and kanji
  QStringList Wanted;     // the asked-for name and its aliases, case-folded
};

// Asks the font configuration for the best font for a family name.
bool MatchFamily(const QString& Family, int Weight, bool Italic, TMatch& Out) {
  detail::EnsureFontConfig();
  FcPattern* Pat = FcPatternCreate();
  if (!Family.isEmpty())
    FcPatternAddString(Pat, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(Family.toUtf8().constData()));
  // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
  FcPatternAddInteger(Pat, FC_WEIGHT, FcWeightFromOpenType(Weight));
  FcPatternAddInteger(Pat, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(Pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, Pat, FcMatchPattern);
  // The name itself and what the configuration binds to it as strongly count
  // as asked for; weak additions (generic families) are only fallbacks.
  FcValue V;
  FcValueBinding B;
  // Has to run after the substitution, which adds the aliases, and before the pattern is
  // destroyed.
  for (int I = 0; FcPatternGetWithBinding(Pat, FC_FAMILY, I, &V, &B) == FcResultMatch; ++I)
    if (B != FcValueBindingWeak && V.type == FcTypeString)
      Out.Wanted << QString::fromUtf8(reinterpret_cast<const char*>(V.u.s)).toCaseFolded();
  FcDefaultSubstitute(Pat);
  FcResult R = FcResultNoMatch;
  FcPattern* M = FcFontMatch(nullptr, Pat, &R);
  FcPatternDestroy(Pat);
  if (!M) return false;
  FcChar8* File = nullptr;
  bool Ok = FcPatternGetString(M, FC_FILE, 0, &File) == FcResultMatch && File;
  if (Ok) {
    Out.File = QString::fromUtf8(reinterpret_cast<const char*>(File));
    FcPatternGetInteger(M, FC_INDEX, 0, &Out.Index);
    FcChar8* Name = nullptr;
    for (int I = 0; FcPatternGetString(M, FC_FAMILY, I, &Name) == FcResultMatch; ++I)
      Out.Families << QString::fromUtf8(reinterpret_cast<const char*>(Name)).toCaseFolded();
    FcCharSet* Cs = nullptr;
    Out.Japanese = FcPatternGetCharSet(M, FC_CHARSET, 0, &Cs) == FcResultMatch && Cs &&
                   FcCharSetHasChar(Cs, 0x3042) && FcCharSetHasChar(Cs, 0x30A2) &&
                   FcCharSetHasChar(Cs, 0x6F22);
  }
  FcPatternDestroy(M);
  return Ok;
}

// Tells a real hit from a substitute: if the name asked for is not installed, fontconfig returns
// another family, which is not in Wanted.
bool IsKnown(const TMatch& M) {
  for (const QString& F : M.Families)
    if (M.Wanted.contains(F)) return true;
  return false;
}

std::shared_ptr<const TFace> FindFallback() {
  // The project's Japanese face first, then any installed face with kana and
  // kanji, then whatever the configuration offers at all.
  for (const char* Name : {"IPAPGothic", "IPAGothic", "IPAPMincho", "IPAMincho"}) {
    TMatch M;
    if (MatchFamily(QString::fromLatin1(Name), FW_NORMAL, false, M) && IsKnown(M))
      return TFace::Open(M.File, M.Index);
  }
  detail::EnsureFontConfig();
  FcPattern* Pat = FcPatternCreate();
  FcPatternAddString(Pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(Pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, Pat, FcMatchPattern);
  FcDefaultSubstitute(Pat);
  FcResult R = FcResultNoMatch;
  FcFontSet* Set = FcFontSort(nullptr, Pat, FcFalse, nullptr, &R);
  FcPatternDestroy(Pat);
  std::shared_ptr<const TFace> Found, First;
  if (Set) {
    for (int I = 0; I < Set->nfont && !Found; ++I) {
      FcChar8* File = nullptr;
      int Index = 0;
      FcCharSet* Cs = nullptr;
      if (FcPatternGetString(Set->fonts[I], FC_FILE, 0, &File) != FcResultMatch) continue;
      FcPatternGetInteger(Set->fonts[I], FC_INDEX, 0, &Index);
      try {
        auto F = TFace::Open(QString::fromUtf8(reinterpret_cast<const char*>(File)), Index);
        // Remembers the best-ranked font that opens, for use when none in the list has both sample
        // characters.
        if (!First) First = F;
        if (FcPatternGetCharSet(Set->fonts[I], FC_CHARSET, 0, &Cs) == FcResultMatch &&
            FcCharSetHasChar(Cs, 0x3042) && FcCharSetHasChar(Cs, 0x6F22))
          Found = F;
      } catch (const EFileError&) {}
    }
    FcFontSetDestroy(Set);
  }
  if (Found) return Found;
  if (First) return First;
  throw Exception(QStringLiteral("No usable font is installed"));
}

// A face name that fills the whole description field was probably cut
// there: the one installed family that begins with it, if there is exactly one.
QString CompleteCutName(const QString& Name) {
  detail::EnsureFontConfig();
  FcPattern* Pat = FcPatternCreate();
  FcObjectSet* Os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* Set = FcFontList(nullptr, Pat, Os);
  FcObjectSetDestroy(Os);
  FcPatternDestroy(Pat);
  QStringList Found;
  if (Set) {
    for (int I = 0; I < Set->nfont; ++I) {
      FcChar8* F = nullptr;
      for (int J = 0; FcPatternGetString(Set->fonts[I], FC_FAMILY, J, &F) == FcResultMatch; ++J) {
        const QString Family = QString::fromUtf8(reinterpret_cast<const char*>(F));
        // The same name can come from several listed entries; counted twice, it would look
        // ambiguous and be refused below.
        if (Family.size() > Name.size() && Family.startsWith(Name, Qt::CaseInsensitive) &&
            !Found.contains(Family))
          Found << Family;
      }
    }
    FcFontSetDestroy(Set);
  }
  return Found.size() == 1 ? Found.front() : QString();
}

}  // namespace

std::shared_ptr<const TFace> FallbackFace() {
  // Searched once, on first use. If the search throws, the static stays unset and the next call
  // searches again.
  static std::shared_ptr<const TFace> F = FindFallback();
  return F;
}

std::shared_ptr<const TFace> SupplementFace(bool Serif) {
  auto Find = [](const char* Family) -> std::shared_ptr<const TFace> {
    TMatch M;
    if (!MatchFamily(QString::fromLatin1(Family), FW_NORMAL, false, M) || !IsKnown(M))
      return nullptr;
    try {
      return TFace::Open(M.File, M.Index);
    } catch (const EFileError&) {
      return nullptr;
    }
  };
  // Both searches run on the first call, whichever face is asked for, and a null result is kept
  // for the process too.
  static const std::shared_ptr<const TFace> Sans = Find("Noto Sans CJK JP");
  static const std::shared_ptr<const TFace> SerifFace = Find("Noto Serif CJK JP");
  return Serif ? SerifFace : Sans;
}

TResolvedFace ResolveFace(const QString& FaceName, int Weight, bool Italic) {
  // Faces are resolved from any thread (the export's workers replay text).
  static std::mutex Lock;
  std::lock_guard<std::mutex> Guard(Lock);
  static QHash<QString, TResolvedFace> Cache;
  if (Weight <= 0) Weight = FW_NORMAL;
  const QString Key = FaceName + QLatin1Char('|') + QString::number(Weight) +
                      QString::fromLatin1(Italic ? "|i" : "|r");
  if (auto It = Cache.constFind(Key); It != Cache.constEnd()) return *It;

  TResolvedFace Out;
  QString Name = FaceName.trimmed();
  if (Name.startsWith(QLatin1Char('@'))) {
    Out.Vertical = true;
    Name = Name.mid(1).trimmed();
  }
  TMatch M;
  bool Matched = !Name.isEmpty() && MatchFamily(Name, Weight, Italic, M);
  if (!(Matched && IsKnown(M)) && Name.size() >= LF_FACESIZE - 2) {
    const QString Full = CompleteCutName(Name);
    TMatch Whole;
    if (!Full.isEmpty() && MatchFamily(Full, Weight, Italic, Whole) && IsKnown(Whole)) {
      M = Whole;
      Matched = true;
    }
  }
  if (Matched && (IsKnown(M) || M.Japanese)) {
    try {
      Out.Face = TFace::Open(M.File, M.Index);
      Out.Known = IsKnown(M);
    } catch (const EFileError&) {
      Out.Face.reset();
    }
  }
  if (!Out.Face) {
    Out.Face = FallbackFace();
    Out.Known = false;
  }
  // By the face's own tables: the configuration reports styles it would
  // synthesise as if the face had them.
  Out.SynthBold = Weight >= 600 && Out.Face->Metrics().Weight < 600;
  Out.SynthItalic = Italic && !Out.Face->Metrics().Italic;
  Cache.insert(Key, Out);
  return Out;
}

TResolvedFace ResolveFace(const TLogFont& Font) {
  // Measuring and drawing calls come in long runs over a few fonts (a
  // postcard's horizontal postal code and its vertical address, say): each
  // thread keeps its last few answers, most recent first, so that the shared
  // cache and its lock are seldom asked. A name is compared up to its end
  // only: what follows in the record may be anything.
  struct TLast {
    char16_t Face[LF_FACESIZE] = {};
    int Len = 0;
    int32_t Weight = 0;
    bool Italic = false;
    TResolvedFace Result;
  };
  constexpr int kKept = 4;
  thread_local std::array<TLast, kKept> Last;
  thread_local int Kept = 0;
  const bool Italic = Font.lfItalic != 0;
  int Len = 0;
  while (Len < LF_FACESIZE && Font.lfFaceName[Len]) ++Len;
  for (int I = 0; I < Kept; ++I) {
    const TLast& L = Last[I];
    if (L.Len == Len && L.Weight == Font.lfWeight && L.Italic == Italic &&
        std::equal(Font.lfFaceName, Font.lfFaceName + Len, L.Face)) {
      if (I > 0) std::rotate(Last.begin(), Last.begin() + I, Last.begin() + I + 1);
      return Last[0].Result;
    }
  }
  TResolvedFace R = ResolveFace(QString::fromUtf16(Font.lfFaceName, Len), Font.lfWeight, Italic);
  if (Kept < kKept) ++Kept;
  std::rotate(Last.begin(), Last.begin() + Kept - 1, Last.begin() + Kept);
  TLast& L = Last[0];
  std::copy(Font.lfFaceName, Font.lfFaceName + Len, L.Face);
  L.Len = Len;
  L.Weight = Font.lfWeight;
  L.Italic = Italic;
  L.Result = R;
  return R;
}

}  // namespace vz::text
