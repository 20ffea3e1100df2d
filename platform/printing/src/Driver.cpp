/*
 * Builds a TDriver, the description of a printer that device modes rest on, from the PPD of its
 * queue. ParsePpd runs the stages in a fixed order: Tokenize cuts the text into entries,
 * ReadEntries collects them in a TPpdFile, TakeOptions spreads the options over papers, bins,
 * resolutions, duplex, color and the printer's own, and the Settle functions fill the gaps.
 * DriverFor adds what the queue itself reports and shares the result through gCache, guarded by
 * gCacheLock. PaperList appends the forms on each call, so a cached driver holds none.
 */
#include "Driver.h"

#include "Cups.h"
#include "Forms.h"
#include "core/Finally.h"
#include "printing/Papers.h"

#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vz::drv {

// ---------------------------------------------------------------------------
// Standard papers and bins

namespace {
// Papers whose size alone names them (no duplicates of another's size first).
const int16_t kSizeMatched[] = {DMPAPER_LETTER,
                                DMPAPER_LEGAL,
                                DMPAPER_A3,
                                DMPAPER_A4,
                                DMPAPER_A5,
                                DMPAPER_B4,
                                DMPAPER_B5,
                                DMPAPER_JAPANESE_POSTCARD,
                                DMPAPER_DBL_JAPANESE_POSTCARD,
                                DMPAPER_A6,
                                DMPAPER_A2,
                                DMPAPER_B6_JIS,
                                DMPAPER_EXECUTIVE,
                                DMPAPER_TABLOID,
                                DMPAPER_JENV_KAKU2,
                                DMPAPER_JENV_KAKU3,
                                DMPAPER_JENV_CHOU3,
                                DMPAPER_JENV_CHOU4,
                                DMPAPER_JENV_YOU4};

// One spelling of a bin's keyword; several rows may share a number. Keywords are written in lower
// case without '-' and '_', because StandardBinNumber folds the PPD's side only.
struct TStdBin {
  int16_t Number;
  const char* Keyword;
};
// Keywords compared without letter case, '-' and '_': the PPD's InputSlot
// choices ("ManualFeed", "ByPassTray", "Tray2") and the IPP media sources that
// generated PPDs are made of ("by-pass-tray", "tray-2", "large-capacity").
const TStdBin kStdBins[] = {
    {DMBIN_UPPER, "upper"},
    {DMBIN_UPPER, "top"},
    {DMBIN_UPPER, "tray1"},
    {DMBIN_ONLYONE, "main"},
    {DMBIN_LOWER, "lower"},
    {DMBIN_LOWER, "bottom"},
    {DMBIN_LOWER, "tray2"},
    {DMBIN_MIDDLE, "middle"},
    {DMBIN_MIDDLE, "tray3"},
    {DMBIN_MANUAL, "manual"},
    {DMBIN_MANUAL, "manualfeed"},
    {DMBIN_MANUAL, "bypasstray"},
    {DMBIN_ENVELOPE, "envelope"},
    {DMBIN_ENVMANUAL, "envmanual"},
    {DMBIN_ENVMANUAL, "manualenvelope"},
    {DMBIN_AUTO, "auto"},
    {DMBIN_AUTO, "autoselect"},
    {DMBIN_TRACTOR, "tractor"},
    {DMBIN_TRACTOR, "continuous"},
    {DMBIN_SMALLFMT, "smallformat"},
    {DMBIN_LARGEFMT, "largeformat"},
    {DMBIN_LARGECAPACITY, "largecapacity"},
    {DMBIN_CASSETTE, "cassette"},
    {DMBIN_FORMSOURCE, "formsource"},
};
// An inch is 72 points or 254 tenths of a millimetre, so 2100 (210 mm) becomes 595.28 points.
constexpr double kPtPer01mm = 72.0 / 254.0;
}  // namespace

// A known keyword decides, whatever the size. Otherwise both sides must lie within 1.5 points
// (about half a millimetre) of a paper in kSizeMatched, whose order settles which of two close
// sizes wins. The sides are not swapped here; RotatedPaperNumber does that. 0 means no standard
// paper.
int16_t StandardPaperNumber(const QString& Keyword, double WidthPt, double LengthPt) {
  if (const TStandardPaper* P = FindStandardPaper(Keyword)) return P->Number;
  for (int16_t N : kSizeMatched)
    for (const TStandardPaper& P : StandardPapers())
      if (P.Number == N && std::abs(P.Width * kPtPer01mm - WidthPt) < 1.5 &&
          std::abs(P.Height * kPtPer01mm - LengthPt) < 1.5)
        return N;
  return 0;
}

// Gives the number of the upright paper for one that is fed the other way round. "A4Rotated" is
// looked up as "A4"; failing that, the sides are swapped, so 842 x 595 is compared as 595 x 842.
int16_t RotatedPaperNumber(const QString& Keyword, double WidthPt, double LengthPt) {
  static const QLatin1String kRotated("Rotated");
  if (Keyword.endsWith(kRotated))
    if (const TStandardPaper* P = FindStandardPaper(Keyword.chopped(kRotated.size())))
      return P->Number;
  return StandardPaperNumber(QString(), LengthPt, WidthPt);
}

// Sizes are in 0.1 mm, unlike the points of TPaper. An unknown number leaves Width and Length as
// they were.
bool StandardPaperSize(int16_t Number, int& Width, int& Length) {
  const TStandardPaper* P = FindStandardPaper(Number);
  if (!P) return false;
  Width = P->Width;
  Length = P->Height;
  return true;
}

// "by-pass-tray" folds to "bypasstray" and gives DMBIN_MANUAL. 0 means no standard bin, and
// TakeBins then hands out a driver number.
int16_t StandardBinNumber(const QString& Keyword) {
  QString K = Keyword.toLower();
  K.remove(QLatin1Char('-')).remove(QLatin1Char('_'));
  for (const TStdBin& B : kStdBins)
    if (K == QLatin1String(B.Keyword)) return B.Number;
  return 0;
}

namespace {
// Japanese names of the standard papers, by number.
struct TJaPaper {
  int16_t Number;
  const char16_t* Name;
};
const TJaPaper kJaPapers[] = {
    {DMPAPER_JAPANESE_POSTCARD, u"はがき"},
    {DMPAPER_DBL_JAPANESE_POSTCARD, u"往復はがき"},
    {DMPAPER_A2, u"A2"},
    {DMPAPER_A3, u"A3"},
    {DMPAPER_A4, u"A4"},
    {DMPAPER_A5, u"A5"},
    {DMPAPER_A6, u"A6"},
    {DMPAPER_B4, u"B4 (JIS)"},
    {DMPAPER_B5, u"B5 (JIS)"},
    {DMPAPER_B6_JIS, u"B6 (JIS)"},
    {DMPAPER_ISO_B4, u"B4 (ISO)"},
    {DMPAPER_JENV_CHOU3, u"長形3号"},
    {DMPAPER_JENV_CHOU4, u"長形4号"},
    {DMPAPER_JENV_KAKU2, u"角形2号"},
    {DMPAPER_JENV_KAKU3, u"角形3号"},
    {DMPAPER_JENV_YOU4, u"洋形4号"},
    {DMPAPER_LETTER, u"レター"},
    {DMPAPER_LEGAL, u"リーガル"},
    {DMPAPER_EXECUTIVE, u"エグゼクティブ"},
    {DMPAPER_TABLOID, u"タブロイド"},
    {DMPAPER_ENV_10, u"洋形封筒 #10"},
    {DMPAPER_ENV_DL, u"洋形封筒 DL"},
    {DMPAPER_ENV_C5, u"洋形封筒 C5"},
};

// Japanese names of the trays, by their keyword as StandardBinNumber compares
// it (PWG media sources and the usual InputSlot keywords).
struct TJaBin {
  const char* Keyword;
  const char16_t* Name;
};
// Lists some keywords that kStdBins lacks, such as "rear" or "photo": a tray can have a Japanese
// name without having a standard number.
const TJaBin kJaBins[] = {
    {"auto", u"自動選択"},
    {"autoselect", u"自動選択"},
    {"manual", u"手差しトレイ"},
    {"manualfeed", u"手差しトレイ"},
    {"bypasstray", u"手差しトレイ"},
    {"main", u"メイントレイ"},
    {"upper", u"上段トレイ"},
    {"top", u"上段トレイ"},
    {"middle", u"中段トレイ"},
    {"lower", u"下段トレイ"},
    {"bottom", u"下段トレイ"},
    {"envelope", u"封筒トレイ"},
    {"envmanual", u"封筒手差し"},
    {"manualenvelope", u"封筒手差し"},
    {"largecapacity", u"大容量トレイ"},
    {"tractor", u"トラクタ"},
    {"continuous", u"連続用紙"},
    {"cassette", u"カセット"},
    {"rear", u"後トレイ"},
    {"side", u"サイドトレイ"},
    {"alternate", u"補助トレイ"},
    {"roll", u"ロール紙"},
    {"photo", u"写真用トレイ"},
    {"disc", u"ディスクトレイ"},
};
}  // namespace

// The number decides first. The keyword matters for a paper left with a driver number: when "A5"
// already holds DMPAPER_A5, "A5Rotated" can still be named after A5 with a suffix for the feed
// direction. Empty when neither way finds a name, and TText::Local then shows the base text.
QString JapanesePaperName(int16_t Number, const QString& Keyword) {
  for (const TJaPaper& P : kJaPapers)
    if (P.Number == Number) return QString::fromUtf16(P.Name);
  // A standard paper fed the other way round that did not get its number.
  static const QLatin1String kRotated("Rotated");
  if (Keyword.endsWith(kRotated))
    if (const TStandardPaper* P = FindStandardPaper(Keyword.chopped(kRotated.size())))
      for (const TJaPaper& J : kJaPapers)
        if (J.Number == P->Number) return QString::fromUtf16(J.Name) + QStringLiteral(" (横送り)");
  return QString();
}

// The table goes first, then the numbered trays: "Tray-2" folds to "tray2" and keeps its 2 in the
// name. More than three digits do not match and give an empty string.
QString JapaneseBinName(const QString& Keyword) {
  QString K = Keyword.toLower();
  K.remove(QLatin1Char('-')).remove(QLatin1Char('_'));
  for (const TJaBin& B : kJaBins)
    if (K == QLatin1String(B.Keyword)) return QString::fromUtf16(B.Name);
  // tray-N, TrayN: トレイN
  static const QRegularExpression kTray(QStringLiteral("^tray(\\d{1,3})$"));
  const QRegularExpressionMatch M = kTray.match(K);
  if (M.hasMatch()) return QStringLiteral("トレイ") + M.captured(1);
  return QString();
}

// The first variable that is not empty decides alone, in the order in which the C library ranks
// them: LC_ALL=C with LANG=ja_JP.UTF-8 is not Japanese. Qt's locale is asked when all three are
// empty.
bool JapaneseLocale() {
  for (const char* Var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray V = qgetenv(Var);
    if (!V.isEmpty()) return V.startsWith("ja");
  }
  return QLocale().language() == QLocale::Japanese;
}

// The language is looked up on each call, so a cached driver carries both texts and does not
// depend on the locale it was parsed under.
QString TText::Local() const { return (!Ja.isEmpty() && JapaneseLocale()) ? Ja : Base; }

// The dmFields bits that this printer can honour. A bit is set only when the driver has something
// to choose from.
uint32_t TDriver::Fields() const {
  uint32_t F = DM_ORIENTATION;
  if (!Papers.empty() || Variable) F |= DM_PAPERSIZE;
  if (Variable) F |= DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
  if (MaxCopies > 1) F |= DM_COPIES | DM_COLLATE;
  if (!Bins.empty()) F |= DM_DEFAULTSOURCE;
  // The entry that SettleResolution adds has no keyword: it is a resolution to print at, not one
  // to choose, so it sets no bits. It is added to an empty list only, which is why looking at the
  // first entry is enough.
  if (!Resolutions.empty() && !Resolutions.front().Keyword.isEmpty())
    F |= DM_PRINTQUALITY | DM_YRESOLUTION;
  if (ColorDevice) F |= DM_COLOR;
  // A Duplex option that offers nothing but one-sided printing does not count.
  if (!DuplexOption.isEmpty() && (!DuplexLong.isEmpty() || !DuplexShort.isEmpty())) F |= DM_DUPLEX;
  return F;
}

// The 16-byte header and a uint16 for each option: three options take 22 bytes. TakeExtra stops at
// 2000 options, which makes 4016 bytes at most and fits the return type.
uint16_t TDriver::ExtraSize() const { return uint16_t(16 + 2 * Extra.size()); }

// ---------------------------------------------------------------------------
// PPD reading

namespace {

// One PPD statement. The line *InputSlot Tray2/Tray 2: "code" gives Keyword InputSlot, Option
// Tray2, Translation "Tray 2" and Value code.
struct TEntry {
  QByteArray Keyword;      // without '*'
  QByteArray Option;       // may be empty
  QByteArray Translation;  // raw bytes, hex already decoded
  QByteArray Value;        // raw, quotes removed
};

// "A<42>C" becomes "ABC". A '<' that is not closed is kept with all that follows it.
QByteArray DecodeHex(const QByteArray& S) {
  // PPD strings may embed bytes as <hex>.
  if (!S.contains('<')) return S;
  QByteArray Out;
  for (int I = 0; I < S.size(); ++I) {
    if (S[I] == '<') {
      const int E = S.indexOf('>', I + 1);
      if (E < 0) {
        Out += S.mid(I);
        break;
      }
      Out += QByteArray::fromHex(S.mid(I + 1, E - I - 1));
      I = E;
    } else {
      Out += S[I];
    }
  }
  return Out;
}

// Every byte is looked at a bounded number of times: Work counts the bytes
// scanned and the lines taken.
std::vector<TEntry> Tokenize(const QByteArray& Ppd, uint64_t& Work) {
  std::vector<TEntry> Out;
  const int N = int(Ppd.size());
  int I = 0;
  while (I < N) {
    int E = int(Ppd.indexOf('\n', I));
    if (E < 0) E = N;
    Work += uint64_t(E - I) + 1;
    QByteArray Line = Ppd.mid(I, E - I);
    // Steps over the newline. For a last line without one this is N + 1, which ends the loop just
    // as well.
    I = E + 1;
    if (Line.endsWith('\r')) Line.chop(1);
    // An entry starts with '*'; "*%" starts a comment. The other lines are the inside of values,
    // taken further down, or nothing of use.
    if (Line.size() < 2 || Line[0] != '*' || Line[1] == '%') continue;
    const int Colon = int(Line.indexOf(':'));
    // A line without a colon is all head and has an empty value. "*End", which closes a long
    // value, is such a line and is dropped at the bottom of the loop.
    QByteArray Head = Colon < 0 ? Line.mid(1) : Line.mid(1, Colon - 1);
    QByteArray Value = Colon < 0 ? QByteArray() : Line.mid(Colon + 1).trimmed();
    TEntry Ent;
    const int Sp = int(Head.indexOf(' '));
    if (Sp < 0) {
      Ent.Keyword = Head.trimmed();
    } else {
      Ent.Keyword = Head.left(Sp);
      QByteArray Opt = Head.mid(Sp + 1).trimmed();
      // The first slash parts the option from its translation, so a translation may hold slashes
      // itself.
      const int Slash = int(Opt.indexOf('/'));
      if (Slash >= 0) {
        Ent.Translation = DecodeHex(Opt.mid(Slash + 1));
        Opt = Opt.left(Slash);
      }
      Ent.Option = Opt.trimmed();
    }
    if (Value.startsWith('"')) {
      // A quoted value may run over several lines.
      QByteArray V = Value.mid(1);
      int Q = int(V.indexOf('"'));
      while (Q < 0 && I < N) {
        int E2 = int(Ppd.indexOf('\n', I));
        if (E2 < 0) E2 = N;
        Work += uint64_t(E2 - I) + 1;
        const int From = int(V.size()) + 1;  // only the new line is searched
        V += '\n';
        V += Ppd.mid(I, E2 - I);
        I = E2 + 1;
        Q = int(V.indexOf('"', From));
      }
      // What follows the closing quote is dropped. If no quote closes the value, it runs to the
      // end of the file.
      Value = Q < 0 ? V : V.left(Q);
    }
    Ent.Value = Value;
    if (!Ent.Keyword.isEmpty() && Ent.Keyword != "End") Out.push_back(std::move(Ent));
  }
  return Out;
}

// Turns the bytes of a translation into text in three steps: UTF-8 if they are valid UTF-8, then
// the encoding that the file declares, then Latin-1, which has a character for every byte and so
// cannot fail. An empty FName means that there is no second step.
class TTextDecoder {
public:
  explicit TTextDecoder(const QByteArray& Encoding) {
    if (Encoding == "JIS83-RKSJ") FName = "Shift_JIS";
    else if (Encoding == "ISOLatin1" || Encoding == "WindowsANSI" || Encoding.isEmpty()) FName = "";
    else FName = "UTF-8";
  }
  QString operator()(const QByteArray& B) const {
    // Valid UTF-8 wins (localised strings are UTF-8 whatever the file says).
    QStringDecoder Utf8(QStringDecoder::Utf8);
    QString S = Utf8(B);
    if (!Utf8.hasError()) return S;
    if (!FName.isEmpty() && FName != "UTF-8") {
      QStringDecoder D(FName.constData());
      // Qt may have been built without a Shift_JIS decoder; D is then not valid and the text ends
      // up as Latin-1.
      if (D.isValid()) return D(B);
    }
    return QString::fromLatin1(B);
  }

private:
  QByteArray FName;
};

bool IsTrue(const QByteArray& V) { return V.trimmed() == "True"; }

// Drops what is not a finite number instead of failing, so callers must check how many values came
// back: "595 x 842" gives two.
std::vector<double> Numbers(const QByteArray& V) {
  std::vector<double> Out;
  for (const QByteArray& T : V.simplified().split(' ')) {
    bool Ok = false;
    const double D = T.toDouble(&Ok);
    if (Ok && std::isfinite(D)) Out.push_back(D);
  }
  return Out;
}

// "600dpi" gives 600 x 600 and "1200x600dpi" gives 1200 x 600; each side must lie in 36 to 9600. X
// and Y are written even when the result is false, so they may be used only after true.
bool ParseResolution(const QByteArray& K, int& X, int& Y) {
  QByteArray S = K;
  if (!S.endsWith("dpi")) return false;
  S.chop(3);
  const int Xp = int(S.indexOf('x'));
  bool Ok1 = false, Ok2 = true;
  X = (Xp < 0 ? S : S.left(Xp)).toInt(&Ok1);
  Y = Xp < 0 ? X : S.mid(Xp + 1).toInt(&Ok2);
  return Ok1 && Ok2 && X >= 36 && X <= 9600 && Y >= 36 && Y <= 9600;
}

// FNV-1a over the UTF-8 bytes of S, continuing from H. The closing 0xFF cannot occur in UTF-8 and
// marks the end of the string, so "ab", "c" and "a", "bc" hash differently.
uint32_t Fnv(uint32_t H, const QString& S) {
  const QByteArray B = S.toUtf8();
  for (char C : B) H = (H ^ uint8_t(C)) * 16777619u;
  return (H ^ 0xFFu) * 16777619u;
}

// An option of the file as read: its choices in file order with their
// translations.
struct TRawOption {
  QByteArray Keyword;
  QString Text;
  std::vector<std::pair<QByteArray, QString>> Choices;
  QSet<QByteArray> Seen;  // choice keywords, to drop repeats in constant time
};

// What the entries of a PPD say, before the driver is built from it.
struct TPpdFile {
  std::vector<TRawOption> Options;  // in file order
  // Keyed by the option without the "Default" prefix.
  std::map<QByteArray, QByteArray> Defaults;
  // By PageSize choice, in points: width and length; left, bottom, right and top. The number of
  // values is not checked until TakePapers.
  std::map<QByteArray, std::vector<double>> Dimensions, Imageable;
  std::map<std::pair<QByteArray, QByteArray>, QString>
      Ja;  // (keyword, choice) -> text; choice "" = option
  // The options that have had an OpenUI.
  std::set<QByteArray> UiKeywords;
  std::map<QByteArray, QByteArray> QualityCode;  // cupsPrintQuality choice -> its code
  double MaxW = 0, MaxL = 0;
  // Smallest and largest custom size; empty when the file does not say.
  std::vector<double> ParamW, ParamL;

  QString JaOf(const QByteArray& Kw, const QByteArray& Choice) const {
    const auto It = Ja.find({Kw, Choice});
    return It == Ja.end() ? QString() : It->second;
  }
  // A default that is missing or names none of the choices counts as the first choice. The 0 is an
  // index only if O has choices, which TakeOptions sees to before it calls the Take functions.
  int DefaultIndex(const TRawOption& O) const {
    const auto It = Defaults.find(O.Keyword);
    if (It != Defaults.end())
      for (size_t I = 0; I < O.Choices.size(); ++I)
        if (O.Choices[I].first == It->second) return int(I);
    return 0;
  }
};

// A keyword that describes the printer itself, set on D; false for any other.
bool TakePrinterKeyword(const TEntry& E, const TTextDecoder& Text, TDriver& D) {
  const QByteArray& K = E.Keyword;
  // ModelName wins over NickName in either order: its line overwrites, while a NickName line
  // counts only as long as there is no name.
  if (K == "ModelName") {
    D.ModelName = Text(E.Value);
  } else if (K == "NickName" && D.ModelName.isEmpty()) {
    D.ModelName = Text(E.Value);
  } else if (K == "ColorDevice") {
    D.ColorDevice = IsTrue(E.Value);
  } else if (K == "VariablePaperSize") {
    // One of the two keywords is enough; a later False does not take back an earlier True.
    D.Variable = D.Variable || IsTrue(E.Value);
  } else if (K == "CustomPageSize" && E.Option == "True") {
    D.Variable = true;
  } else if (K == "HWMargins") {
    const auto V = Numbers(E.Value);
    // Taken only when all four values are there, in the order left, bottom, right, top, and
    // limited to 720 points (10 inches) each.
    if (V.size() == 4)
      for (int I = 0; I < 4; ++I) D.HWMargins[I] = std::clamp(V[I], 0.0, 720.0);
  } else if (K == "LandscapeOrientation") {
    const QByteArray V = E.Value.trimmed();
    // Degrees anticlockwise. Any other value leaves the member alone, and DriverFor asks the queue
    // when it is 0.
    if (V == "Plus90") D.LandscapeTurn = 90;
    else if (V == "Minus90") D.LandscapeTurn = 270;
  } else if (K == "vzHidden") {
    D.Hidden = IsTrue(E.Value);
  } else {
    return false;
  }
  return true;
}

// The options with their choices, defaults and translations, the paper
// geometry, and the printer's own keywords (set on D as they come).
TPpdFile ReadEntries(const std::vector<TEntry>& Entries, TDriver& D, uint64_t& Work) {
  // A pass of its own, because translations may stand before the line that names their encoding.
  QByteArray Encoding;
  for (const TEntry& E : Entries)
    if (E.Keyword == "LanguageEncoding") Encoding = E.Value.trimmed();
  const TTextDecoder Text(Encoding);

  TPpdFile F;
  // Index of the option whose block is being read, -1 outside one. An index stays good when
  // push_back moves the options; a pointer would not.
  int Open = -1;
  for (const TEntry& E : Entries) {
    ++Work;
    const QByteArray& K = E.Keyword;
    if (K == "OpenUI" || K == "JCLOpenUI") {
      TRawOption O;
      // The file writes "*OpenUI *PageSize/Media Size", while the choices come as entries with the
      // keyword PageSize. The star must go for the two to match.
      O.Keyword = E.Option.startsWith('*') ? E.Option.mid(1) : E.Option;
      O.Text = Text(E.Translation);
      // A second block for an option is passed over together with its choices: with Open at -1
      // none of them is taken.
      if (O.Keyword.isEmpty() || F.UiKeywords.count(O.Keyword)) {
        Open = -1;
        continue;
      }
      F.UiKeywords.insert(O.Keyword);
      F.Options.push_back(std::move(O));
      Open = int(F.Options.size()) - 1;
    } else if (K == "CloseUI" || K == "JCLCloseUI") {
      Open = -1;
    } else if (K.startsWith("Default") && K.size() > 7 && E.Option.isEmpty()) {
      // Skips the seven letters of "Default": DefaultPageSize is kept under PageSize. A later line
      // replaces an earlier one.
      F.Defaults[K.mid(7)] = E.Value.trimmed();
    } else if (K == "PaperDimension") {
      F.Dimensions[E.Option] = Numbers(E.Value);
    } else if (K == "ImageableArea") {
      F.Imageable[E.Option] = Numbers(E.Value);
    } else if (TakePrinterKeyword(E, Text, D)) {
      // set on D
    } else if (K == "ParamCustomPageSize") {
      // "order type minimum maximum"
      const QList<QByteArray> T = E.Value.simplified().split(' ');
      std::vector<double> Range;
      // "1 points 72 612" keeps 72 and 612. With any other number of words Range stays empty and
      // the line is ignored.
      if (T.size() == 4) Range = Numbers(T[2] + ' ' + T[3]);
      if (Range.size() == 2) {
        if (E.Option == "Width") F.ParamW = Range;
        else if (E.Option == "Height") F.ParamL = Range;
      }
    } else if (K == "MaxMediaWidth") {
      const auto V = Numbers(E.Value);
      if (!V.empty()) F.MaxW = V[0];
    } else if (K == "MaxMediaHeight") {
      const auto V = Numbers(E.Value);
      if (!V.empty()) F.MaxL = V[0];
    } else if ((K.startsWith("ja.") || K.startsWith("ja_JP.")) && K.size() > 3) {
      const QByteArray Base = K.mid(K.indexOf('.') + 1);
      const QString T = Text(E.Translation);
      // "*ja.Translation PageSize/..." names the option itself and is kept under an empty choice,
      // which is how TakeExtra asks for it; "*ja.PageSize A4/..." names the choice A4.
      if (Base == "Translation") F.Ja[{E.Option, QByteArray()}] = T;
      else F.Ja[{Base, E.Option}] = T;
    } else if (Open >= 0 && K == F.Options[size_t(Open)].Keyword && !E.Option.isEmpty()) {
      TRawOption& O = F.Options[size_t(Open)];
      // The first of several equal choices wins, so an index into Choices names one keyword.
      if (!O.Seen.contains(E.Option)) {
        O.Seen.insert(E.Option);
        O.Choices.emplace_back(E.Option, Text(E.Translation));
        // Kept for this option alone: TakeQualityResolutions reads the resolution out of the code.
        if (K == "cupsPrintQuality") F.QualityCode[E.Option] = E.Value;
      }
    }
  }
  return F;
}

// The PageSize choices with a sound size, their imageable areas and numbers.
void TakePapers(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  const int Def = F.DefaultIndex(O);
  for (size_t I = 0; I < O.Choices.size(); ++I) {
    const QByteArray& C = O.Choices[I].first;
    // Stands for custom sizes and has no size of its own; TDriver::Variable covers them.
    if (C == "Custom") continue;
    const auto Dim = F.Dimensions.find(C);
    if (Dim == F.Dimensions.end() || Dim->second.size() != 2) continue;
    TPaper P;
    P.Keyword = QString::fromLatin1(C);
    P.Name = {O.Choices[I].second.isEmpty() ? P.Keyword : O.Choices[I].second,
              F.JaOf("PageSize", C)};
    P.Width = Dim->second[0];
    P.Length = Dim->second[1];
    // 14400 points are 200 inches, the limit that SettleCustomSizes puts on custom sizes too.
    if (!(P.Width >= 1 && P.Length >= 1 && P.Width <= 14400 && P.Length <= 14400)) continue;
    const auto Im = F.Imageable.find(C);
    // The printable area is taken whole or not at all: four values, inside the sheet with 0.01
    // point to spare for rounding, and not empty. Otherwise it reaches to the sheet's right and
    // top edges.
    if (Im != F.Imageable.end() && Im->second.size() == 4 && Im->second[0] >= 0 &&
        Im->second[1] >= 0 && Im->second[2] <= P.Width + 0.01 && Im->second[3] <= P.Length + 0.01 &&
        Im->second[0] < Im->second[2] && Im->second[1] < Im->second[3]) {
      P.Left = Im->second[0];
      P.Bottom = Im->second[1];
      P.Right = std::min(Im->second[2], P.Width);
      P.Top = std::min(Im->second[3], P.Length);
    } else {
      P.Right = P.Width;
      P.Top = P.Length;
    }
    // Def counts the choices of the file, DefaultPaper the papers that were kept. When the second
    // of three choices has no size and the third is the default, Def is 2 and DefaultPaper 1. A
    // default that is skipped itself leaves the member negative, and the first paper takes its
    // place at the end.
    if (int(I) == Def) D.DefaultPaper = int(D.Papers.size());
    D.Papers.push_back(std::move(P));
    // Driver numbers start at DMPAPER_USER + 1, so with this many papers the highest possible one
    // is 8000.
    if (D.Papers.size() >= size_t(8000 - DMPAPER_USER)) break;
  }
  // Standard numbers: first the papers that are the standard paper as it
  // stands, then those fed the other way round (a printer may offer only
  // the double postcard 148 x 200 "DoublePostcardRotated"), then driver
  // numbers in file order.
  std::set<int16_t> Used;
  // DMPAPER_USER itself is left out; SetFallbackPaper gives it to a medium of custom size.
  int Next = DMPAPER_USER + 1;
  for (TPaper& P : D.Papers) {
    const int16_t N = StandardPaperNumber(P.Keyword, P.Width, P.Length);
    if (N != 0 && !Used.count(N)) {
      P.Number = N;
      Used.insert(N);
    }
  }
  for (TPaper& P : D.Papers) {
    if (P.Number != 0) continue;
    const int16_t N = RotatedPaperNumber(P.Keyword, P.Width, P.Length);
    if (N != 0 && !Used.count(N)) {
      P.Number = N;
      Used.insert(N);
    }
  }
  for (TPaper& P : D.Papers)
    if (P.Number == 0) P.Number = int16_t(Next++);
  if (D.DefaultPaper < 0 && !D.Papers.empty()) D.DefaultPaper = 0;
}

// The InputSlot choices: standard bin numbers where they fit, driver numbers
// for the rest.
void TakeBins(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  D.BinOption = QString::fromLatin1(O.Keyword);
  const int Def = F.DefaultIndex(O);
  std::set<int16_t> Used;
  int Next = DMBIN_USER;
  for (size_t I = 0; I < O.Choices.size(); ++I) {
    TBin B;
    B.Keyword = QString::fromLatin1(O.Choices[I].first);
    B.Name = {O.Choices[I].second.isEmpty() ? B.Keyword : O.Choices[I].second,
              F.JaOf(O.Keyword, O.Choices[I].first)};
    // "Upper" and "Tray1" both stand for DMBIN_UPPER. The first in the file gets it, the second
    // gets a driver number from DMBIN_USER upwards, so no two bins share a number.
    int16_t N = StandardBinNumber(B.Keyword);
    if (N == 0 || Used.count(N)) {
      if (Next > INT16_MAX) break;  // bin numbers are positive 16-bit values: no more room
      N = int16_t(Next++);
    }
    Used.insert(N);
    B.Number = N;
    if (int(I) == Def) D.DefaultBin = int(D.Bins.size());
    D.Bins.push_back(std::move(B));
  }
  if (D.DefaultBin < 0 && !D.Bins.empty()) D.DefaultBin = 0;
}

// The Resolution choices that name a resolution.
void TakeResolutions(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  const int Def = F.DefaultIndex(O);
  for (size_t I = 0; I < O.Choices.size(); ++I) {
    TResolution R;
    // When no choice reads as a resolution, the list stays empty and SettleResolution supplies a
    // fixed one.
    if (!ParseResolution(O.Choices[I].first, R.X, R.Y)) continue;
    R.Keyword = QString::fromLatin1(O.Choices[I].first);
    R.Option = QString::fromLatin1(O.Keyword);
    if (int(I) == Def) D.DefaultResolution = int(D.Resolutions.size());
    D.Resolutions.push_back(R);
  }
}

// Generated PPDs choose the resolution by print quality: each choice sets a
// HWResolution. A resolution is chosen by the default choice of that
// resolution, else its first.
void TakeQualityResolutions(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  // Finds the pair in the PostScript of a choice: "<</HWResolution[600 600]>>setpagedevice" gives
  // 600 and 600.
  static const QRegularExpression kHw(
      QStringLiteral("HWResolution\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s*\\]"));
  const int Def = F.DefaultIndex(O);
  for (size_t I = 0; I < O.Choices.size(); ++I) {
    const auto Code = F.QualityCode.find(O.Choices[I].first);
    if (Code == F.QualityCode.end()) continue;
    const QRegularExpressionMatch M = kHw.match(QString::fromLatin1(Code->second));
    if (!M.hasMatch()) continue;
    TResolution R;
    R.X = M.captured(1).toInt();
    R.Y = M.captured(2).toInt();
    // A number too large for int was converted to 0 and drops out here as well.
    if (R.X < 36 || R.X > 9600 || R.Y < 36 || R.Y > 9600) continue;
    R.Option = QString::fromLatin1(O.Keyword);
    R.Keyword = QString::fromLatin1(O.Choices[I].first);
    // One entry for each resolution. With Draft at 300 and Normal and High both at 600, Normal
    // adds the second entry; if High is the default it takes that entry over and DefaultResolution
    // becomes 1.
    auto Same = std::find_if(D.Resolutions.begin(), D.Resolutions.end(),
                             [&](const TResolution& Q) { return Q.X == R.X && Q.Y == R.Y; });
    if (Same == D.Resolutions.end()) {
      D.Resolutions.push_back(R);
      // push_back may have moved the entries, so the iterator is taken afresh.
      Same = D.Resolutions.end() - 1;
    } else if (int(I) == Def) {
      *Same = R;
    }
    if (int(I) == Def) D.DefaultResolution = int(Same - D.Resolutions.begin());
  }
}

// A driver without a resolution to choose prints at its default one (300 dpi
// when it names none).
void SettleResolution(const TPpdFile& F, TDriver& D) {
  if (!D.Resolutions.empty()) return;
  TResolution R;
  const auto It = F.Defaults.find("Resolution");
  int X = 300, Y = 300;
  // X and Y may hold half a result after a failed parse, so they reach R only on success.
  if (It != F.Defaults.end() && ParseResolution(It->second, X, Y)) {
    R.X = X;
    R.Y = Y;
  }
  D.Resolutions.push_back(R);  // fixed: no Resolution option to choose
  D.DefaultResolution = 0;
}

void TakeDuplex(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  D.DuplexOption = QString::fromLatin1(O.Keyword);
  for (const auto& C : O.Choices) {
    const QString Ck = QString::fromLatin1(C.first);
    // "NoTumble" must be tested before "Tumble", which it contains. DuplexNoTumble turns on the
    // long edge, DuplexTumble on the short one, and anything else counts as one-sided; the first
    // choice of each kind is kept.
    if (Ck.contains(QLatin1String("NoTumble")) || Ck.contains(QLatin1String("LongEdge"))) {
      if (D.DuplexLong.isEmpty()) D.DuplexLong = Ck;
    } else if (Ck.contains(QLatin1String("Tumble")) || Ck.contains(QLatin1String("ShortEdge"))) {
      if (D.DuplexShort.isEmpty()) D.DuplexShort = Ck;
    } else if (D.DuplexNone.isEmpty()) {
      D.DuplexNone = Ck;
    }
  }
  const QString Def = QString::fromLatin1(O.Choices[size_t(F.DefaultIndex(O))].first);
  // In a device mode DMDUP_VERTICAL means binding on the long edge and DMDUP_HORIZONTAL on the
  // short edge.
  D.DefaultDuplex = Def == D.DuplexLong    ? DMDUP_VERTICAL
                    : Def == D.DuplexShort ? DMDUP_HORIZONTAL
                                           : DMDUP_SIMPLEX;
}

void TakeColor(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  D.ColorOption = QString::fromLatin1(O.Keyword);
  for (const auto& C : O.Choices) {
    const QString Ck = QString::fromLatin1(C.first);
    // "Black" has to match in full, because a color choice may have the word in its name. The
    // first choice that is not gray becomes the color choice.
    const bool Gray = Ck.contains(QLatin1String("Gray"), Qt::CaseInsensitive) ||
                      Ck.contains(QLatin1String("Mono"), Qt::CaseInsensitive) ||
                      Ck.compare(QLatin1String("Black"), Qt::CaseInsensitive) == 0;
    if (Gray) {
      if (D.GrayChoice.isEmpty()) D.GrayChoice = Ck;
    } else if (D.ColorChoice.isEmpty()) {
      D.ColorChoice = Ck;
    }
  }
  const QString Def = QString::fromLatin1(O.Choices[size_t(F.DefaultIndex(O))].first);
  // With gray choices only there is no color to ask for, even if the file says ColorDevice. This
  // has to come before DefaultColor, which depends on it.
  if (D.ColorChoice.isEmpty()) D.ColorDevice = false;
  D.DefaultColor = (D.ColorDevice && Def == D.ColorChoice) ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
}

// An option of the printer's own, kept in the device mode's private bytes.
void TakeExtra(const TPpdFile& F, const TRawOption& O, TDriver& D) {
  const QString Kw = QString::fromLatin1(O.Keyword);
  TOption X;
  X.Keyword = Kw;
  X.Text = {O.Text.isEmpty() ? Kw : O.Text, F.JaOf(O.Keyword, QByteArray())};
  for (const auto& C : O.Choices)
    X.Choices.push_back({QString::fromLatin1(C.first),
                         {C.second.isEmpty() ? QString::fromLatin1(C.first) : C.second,
                          F.JaOf(O.Keyword, C.first)}});
  X.Default = F.DefaultIndex(O);
  // The private bytes hold a choice as a 16-bit index and their size is 16-bit as well. An option
  // over either limit is left out whole, so an index never points past a shortened list.
  if (X.Choices.size() < 0x7FFF && D.Extra.size() < 2000) D.Extra.push_back(std::move(X));
}

// Every option with choices into the driver: the ones the device mode has a
// member for, and the printer's own.
void TakeOptions(const TPpdFile& F, TDriver& D, uint64_t& Work) {
  for (const TRawOption& O : F.Options) {
    Work += 1 + 2 * O.Choices.size();  // each choice placed once, its default looked up once
    // The Take functions look up the choice at DefaultIndex, which needs at least one.
    if (O.Choices.empty()) continue;
    // cupsPrintQuality stands in for the resolutions only when the file has no Resolution option.
    // Otherwise it reaches the last branch and is kept as one of the printer's own.
    if (O.Keyword == "PageSize") TakePapers(F, O, D);
    else if (O.Keyword == "PageRegion") continue;  // follows PageSize
    else if (O.Keyword == "InputSlot") TakeBins(F, O, D);
    else if (O.Keyword == "Resolution") TakeResolutions(F, O, D);
    else if (O.Keyword == "cupsPrintQuality" && !F.UiKeywords.count("Resolution"))
      TakeQualityResolutions(F, O, D);
    else if (O.Keyword == "Duplex") TakeDuplex(F, O, D);
    else if (O.Keyword == "ColorModel") TakeColor(F, O, D);
    else if (O.Keyword == "Collate") continue;  // collation is a job option of its own
    else TakeExtra(F, O, D);
  }
}

// Custom size limits: ParamCustomPageSize "order type min max", else
// MaxMedia*; a driver whose limits hold no size takes no custom sizes.
void SettleCustomSizes(const TPpdFile& F, TDriver& D) {
  if (!D.Variable) return;
  // The range of each side is settled separately. "1 points 72 612" for Width and no more than
  // MaxMediaHeight 1008 for the length give 72 to 612 by 1 to 1008.
  D.MinWidth = F.ParamW.size() == 2 ? std::max(1.0, F.ParamW[0]) : 1.0;
  D.MinLength = F.ParamL.size() == 2 ? std::max(1.0, F.ParamL[0]) : 1.0;
  D.MaxWidth = F.ParamW.size() == 2 ? F.ParamW[1] : (F.MaxW > 0 ? F.MaxW : 14400);
  D.MaxLength = F.ParamL.size() == 2 ? F.ParamL[1] : (F.MaxL > 0 ? F.MaxL : 14400);
  D.MaxWidth = std::min(D.MaxWidth, 14400.0);
  D.MaxLength = std::min(D.MaxLength, 14400.0);
  // From here on Variable implies that each minimum is not above its maximum, which the std::clamp
  // calls in SetFallbackPaper need.
  if (!(D.MaxWidth >= D.MinWidth && D.MaxLength >= D.MinLength)) D.Variable = false;
}

// What tells the layouts of the private bytes apart: the printer's own
// options and their choices, in order.
uint32_t SignatureOf(const TDriver& D) {
  // Starts at the FNV offset basis. Choices are stored by index, so a changed order must change
  // the result; translations, defaults and papers do not enter it.
  uint32_t H = 2166136261u;
  for (const TOption& O : D.Extra) {
    H = Fnv(H, O.Keyword);
    for (const TChoice& C : O.Choices) H = Fnv(H, C.Keyword);
  }
  return H;
}

}  // namespace

std::shared_ptr<TDriver> ParsePpd(const QByteArray& Ppd, uint64_t* WorkOut) {
  uint64_t Work = 0;
  TFinally Report([&] {
    if (WorkOut) *WorkOut = Work;
  });
  // The result is not null, even for an empty text: that gives a driver without options and with
  // one fixed resolution, which DriverFor uses for a queue without a PPD.
  auto D = std::make_shared<TDriver>();
  const TPpdFile F = ReadEntries(Tokenize(Ppd, Work), *D, Work);
  // Runs after the whole file is read, because sizes, defaults and the Resolution option may come
  // later than the choices that need them. The Japanese paper names below in turn need the numbers
  // given here.
  TakeOptions(F, *D, Work);
  // Papers and trays that the PPD does not name in Japanese (generated PPDs
  // name none) get the usual Japanese names; the keyword stays their key.
  for (TPaper& P : D->Papers)
    if (P.Name.Ja.isEmpty()) P.Name.Ja = JapanesePaperName(P.Number, P.Keyword);
  for (TBin& B : D->Bins)
    if (B.Name.Ja.isEmpty()) B.Name.Ja = JapaneseBinName(B.Keyword);
  // No ColorModel option has set the default, so a color device starts in color.
  if (D->ColorDevice && D->ColorOption.isEmpty()) D->DefaultColor = DMCOLOR_COLOR;
  SettleResolution(F, *D);
  SettleCustomSizes(F, *D);
  D->Signature = SignatureOf(*D);
  return D;
}

// ---------------------------------------------------------------------------
// Queue drivers

namespace {
// A parsed driver and what it was parsed under. It holds as long as the server and the queue's
// change time are the same.
struct TCacheEntry {
  QString Server;
  int ConfigTime = 0;
  std::shared_ptr<const TDriver> Driver;
};
// Guards gCache. It is held for the lookup and for the store but not while the PPD is fetched, so
// a slow scheduler does not stop callers whose queue is cached. Two threads may parse the same
// queue at once; the later store then replaces the earlier.
QMutex gCacheLock;
std::map<QString, TCacheEntry> gCache;

// "iso_a4_210x297mm" gives 595.28 x 841.89 points and "na_letter_8.5x11in" gives 612 x 792. W and
// L may be overwritten even when the result is false.
bool ParsePwgSize(const QString& Media, double& W, double& L) {
  // Self-describing media names end in _<w>x<h>mm or _<w>x<h>in.
  const int U = Media.lastIndexOf(QLatin1Char('_'));
  if (U < 0) return false;
  QString S = Media.mid(U + 1);
  double Unit = 0;
  if (S.endsWith(QLatin1String("mm"))) Unit = 72.0 / 25.4;
  else if (S.endsWith(QLatin1String("in"))) Unit = 72.0;
  else return false;
  S.chop(2);
  const QStringList P = S.split(QLatin1Char('x'));
  if (P.size() != 2) return false;
  bool O1 = false, O2 = false;
  W = P[0].toDouble(&O1) * Unit;
  L = P[1].toDouble(&O2) * Unit;
  return O1 && O2 && W >= 1 && L >= 1 && W <= 14400 && L <= 14400;
}
}  // namespace

// Gives a driver without papers one medium to print on: media-default, or A4 when its name holds
// no size. D.Papers stays empty. The margins and the custom size limits must be set before, so
// this comes after ParsePpd.
void SetFallbackPaper(TDriver& D, const QString& MediaDefault) {
  D.PaperFallback = true;
  TPaper& P = D.Fallback;
  double W = 595.28, L = 841.89;
  if (!ParsePwgSize(MediaDefault, W, L)) {
    // A failed parse may have changed W and L, so A4 is set again.
    W = 595.28;
    L = 841.89;
  }
  P.Keyword = MediaDefault;
  P.Width = W;
  P.Length = L;
  P.Left = D.HWMargins[0];
  P.Bottom = D.HWMargins[1];
  P.Right = W - D.HWMargins[2];
  P.Top = L - D.HWMargins[3];
  // Margins that leave nothing to print on are ignored in favour of the whole sheet.
  if (P.Right <= P.Left || P.Top <= P.Bottom) {
    P.Left = P.Bottom = 0;
    P.Right = W;
    P.Top = L;
  }
  P.Number = StandardPaperNumber(QString(), W, L);
  if (D.Variable) {
    // Only custom sizes: the default medium is a custom size within the
    // printer's range, so that its own default block describes it.
    P.Number = DMPAPER_USER;
    P.Width = std::clamp(P.Width, D.MinWidth, D.MaxWidth);
    P.Length = std::clamp(P.Length, D.MinLength, D.MaxLength);
    // The area was worked out for the size before clamping. It is cut back to the new sheet and
    // tested again, because a smaller sheet may leave none of it.
    P.Right = std::min(P.Right, P.Width);
    P.Top = std::min(P.Top, P.Length);
    if (P.Right <= P.Left || P.Top <= P.Bottom) {
      P.Left = P.Bottom = 0;
      P.Right = P.Width;
      P.Top = P.Length;
    }
  }
}

// Null when the queue does not exist or no scheduler answers. Printer may be the listed or the
// queue name.
std::shared_ptr<const TDriver> GetDriver(const QString& Printer) {
  cups::TQueue Q;
  if (!cups::GetQueue(Printer, Q)) return nullptr;
  return DriverFor(Q);
}

std::shared_ptr<const TDriver> DriverFor(const cups::TQueue& Q) {
  const QString Server = cups::ServerName();
  {
    QMutexLocker L(&gCacheLock);
    const auto It = gCache.find(Q.Queue);
    // A change time of 0 says nothing about changes, so such a queue is fetched and parsed anew
    // each time.
    if (It != gCache.end() && It->second.Server == Server &&
        It->second.ConfigTime == Q.ConfigChangeTime && Q.ConfigChangeTime != 0)
      return It->second.Driver;
  }
  const QByteArray Ppd = cups::FetchPpd(Q.Queue);
  std::shared_ptr<TDriver> D = ParsePpd(Ppd);
  D->Printer = Q.Name;
  D->Queue = Q.Queue;
  // What the PPD says comes first; the queue fills in what it leaves open.
  if (D->ModelName.isEmpty()) D->ModelName = Q.MakeAndModel;
  D->Port = Q.DeviceUri;
  D->MaxCopies = std::clamp(Q.CopiesMax, 1, 9999);
  D->Hidden = D->Hidden || Q.Temporary;
  // 0 means that the PPD named no direction. The queue then decides: 270 for reverse landscape,
  // else 90.
  if (D->LandscapeTurn == 0) D->LandscapeTurn = Q.ReverseLandscape ? 270 : 90;
  if (D->Papers.empty()) SetFallbackPaper(*D, Q.MediaDefault);
  // The cache and the callers share this object, so it must not change any more. An entry that is
  // replaced lives on for those who still hold it.
  std::shared_ptr<const TDriver> Result = D;
  QMutexLocker L(&gCacheLock);
  gCache[Q.Queue] = {Server, Q.ConfigChangeTime, Result};
  return Result;
}

std::vector<TPaper> PaperList(const TDriver& D) {
  // The printer's papers keep their places at the front, so DefaultPaper is an index into this
  // list too.
  std::vector<TPaper> Out = D.Papers;
  if (!D.Variable) return Out;
  for (const forms::TForm& F : forms::Load()) {
    TPaper P;
    P.Keyword = F.Name;
    P.Name = {F.Name, QString()};
    P.IsForm = true;
    P.Number = forms::PaperNumber(F);
    // Forms are measured in thousandths of a millimetre: 210000 gives 595.28 points.
    P.Width = F.Width / 1000.0 * 72.0 / 25.4;
    P.Length = F.Height / 1000.0 * 72.0 / 25.4;
    // Half a point to spare, so that rounding does not shut out a form that is exactly as large as
    // the limit.
    if (P.Width < D.MinWidth - 0.5 || P.Width > D.MaxWidth + 0.5 || P.Length < D.MinLength - 0.5 ||
        P.Length > D.MaxLength + 0.5)
      continue;
    bool Clash = false;  // a form named like one of the printer's papers is not listed twice
    for (const TPaper& Own : D.Papers)
      Clash = Clash || Own.Name.Local() == F.Name || Own.Keyword == F.Name;
    if (Clash) continue;
    // Printable area: the form's own, within the printer's hardware margins.
    const double K = 72.0 / 25.4 / 1000.0;
    P.Left = std::max(F.Left * K, D.HWMargins[0]);
    P.Right = std::min(F.Right * K, P.Width - D.HWMargins[2]);
    // A form measures downwards from its top edge, a paper upwards from its bottom edge. Height
    // 297000 and Top 10000 give 287 mm, or 813.5 points.
    P.Top = std::min((F.Height - F.Top) * K, P.Length - D.HWMargins[3]);
    P.Bottom = std::max((F.Height - F.Bottom) * K, D.HWMargins[1]);
    if (P.Right <= P.Left || P.Top <= P.Bottom) {
      P.Left = P.Bottom = 0;
      P.Right = P.Width;
      P.Top = P.Length;
    }
    Out.push_back(std::move(P));
  }
  return Out;
}

}  // namespace vz::drv
