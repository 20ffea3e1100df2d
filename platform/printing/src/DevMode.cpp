/*
 * Converts print settings to and from a binary device-mode block: a public TDevMode record
 * followed by a private tail with one choice index per extra printer option. TSettings holds
 * indexes into the driver's lists, while the block holds numbers, so Encode and Decode translate
 * between the two. A received block should pass CheckStructure before Decode, which starts from
 * Defaults and overlays each field it can accept. PageOf resolves the settings to a sheet in
 * points, and both Encode and CapsOf build on it, so block and device metrics describe the same
 * page.
 */
#include "DevMode.h"

#include <QStringList>
#include <cmath>
#include <cstring>

namespace vz::dm {

namespace {
// Points per 0.1 mm: an inch is 72 points or 254 tenths of a millimetre. A4 width 2100 becomes
// 595.28 pt.
constexpr double kPtPer01mm = 72.0 / 254.0;

// Copies bytes instead of casting the pointer, because fields in a caller's block may sit at
// unaligned addresses. Values are in the machine's own byte order.
template <typename T>
T Rd(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
template <typename T>
void Wr(uint8_t* P, T V) {
  std::memcpy(P, &V, sizeof V);
}

// A name in its field. Terminated: at most Cap - 1 units and a zero (device
// names). Otherwise the name may fill the field, as GetName reads it back
// (form names, so that one read from a block goes back unchanged). Only a
// longer name is cut, and never inside a pair.
void PutName(char16_t* Dst, int Cap, const QString& Name, bool Terminated = true) {
  // Clears the whole field first, which supplies the terminator and leaves no stale characters
  // behind a short name.
  std::memset(Dst, 0, size_t(Cap) * sizeof(char16_t));
  int N = std::min<int>(int(Name.size()), Terminated ? Cap - 1 : Cap);
  // Applies only when the name was cut. With room for 4 units and a pair in units 4 and 5, the
  // name keeps 3, since half a pair is not valid text.
  if (N < Name.size() && N > 0 && Name.at(N - 1).isHighSurrogate()) --N;
  for (int I = 0; I < N; ++I) Dst[I] = Name.at(I).unicode();
}

// Stops at the first zero or at Cap, so a name that fills its field without a terminator is read
// in full and not past its end.
QString GetName(const char16_t* Src, int Cap) {
  int N = 0;
  while (N < Cap && Src[N]) ++N;
  return QString(reinterpret_cast<const QChar*>(Src), N);
}

// Points to 0.1 mm, held to 1..32767 so that the cast cannot overflow and a size is never written
// as zero. 612 pt gives 2159; 14400 pt would be 50800 and is written as 32767.
int16_t To01mm(double Pt) {
  return int16_t(std::lround(std::clamp(Pt / kPtPer01mm, 1.0, 32767.0)));
}
}  // namespace

// The number of bytes Encode clears and fills, hence the least its Out buffer must hold.
size_t FullSize(const drv::TDriver& D) { return sizeof(TDevMode) + D.ExtraSize(); }

TSettings Defaults(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers) {
  TSettings S;
  S.Paper = D.DefaultPaper;
  // The default index may lie beyond the list passed in. With 3 papers a default of 5 becomes 0;
  // with none it becomes -1, which sends PageOf to its custom or fallback branch.
  if (S.Paper >= int(Papers.size())) S.Paper = Papers.empty() ? -1 : 0;
  S.Bin = D.DefaultBin;
  // A device without colour gets monochrome whatever its stored default says; duplex below is
  // treated likewise when the driver lacks the field.
  S.Color = D.ColorDevice ? D.DefaultColor : int16_t(DMCOLOR_MONOCHROME);
  S.Duplex = (D.Fields() & DM_DUPLEX) ? D.DefaultDuplex : int16_t(DMDUP_SIMPLEX);
  S.Resolution = D.DefaultResolution;
  // Gives S.Extra exactly one entry per driver option, in the same order. Decode writes to it by
  // index and relies on that length.
  for (const drv::TOption& O : D.Extra) S.Extra.push_back(uint16_t(O.Default));
  return S;
}

// Tries three sources in order: the listed paper at S.Paper, then a custom size if the driver
// allows one, then the driver's fallback paper. Sizes and the printable box are in points for the
// upright sheet, measured from the lower left corner; orientation is left to the callers.
TPage PageOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const TSettings& S) {
  TPage P;
  if (S.Paper >= 0 && S.Paper < int(Papers.size())) {
    const drv::TPaper& Src = Papers[size_t(S.Paper)];
    P.Keyword = Src.IsForm ? QString() : Src.Keyword;
    P.Name = Src.Name.Base;
    P.Number = Src.Number;
    P.Custom = Src.IsForm;
    P.Width = Src.Width;
    P.Length = Src.Length;
    P.Left = Src.Left;
    P.Bottom = Src.Bottom;
    P.Right = Src.Right;
    P.Top = Src.Top;
    int W = 0, L = 0;
    // The 1.5 pt tolerance confirms that number and size belong together before the exact size is
    // used. A4 given as 595 x 842 becomes 595.28 x 841.89, while a paper whose number is standard
    // but whose size is not keeps its own measurements. Forms are left as defined.
    if (!Src.IsForm && drv::StandardPaperSize(Src.Number, W, L) &&
        std::abs(W * kPtPer01mm - Src.Width) < 1.5 && std::abs(L * kPtPer01mm - Src.Length) < 1.5) {
      // A standard paper measures its exact size; the PPD rounds to points.
      P.Width = W * kPtPer01mm;
      P.Length = L * kPtPer01mm;
      // The exact sheet can be slightly smaller than the rounded one. Without this a top edge of
      // 842 would lie above a sheet of 841.89 and give a negative margin.
      P.Right = std::min(P.Right, P.Width);
      P.Top = std::min(P.Top, P.Length);
    }
    return P;
  }
  if (S.CustomWidth > 0 && S.CustomLength > 0 && D.Variable) {
    P.Custom = true;
    P.Name = S.FormName;
    P.Number = DMPAPER_USER;
    P.Width = S.CustomWidth * kPtPer01mm;
    P.Length = S.CustomLength * kPtPer01mm;
    // HWMargins is ordered left, bottom, right, top. The last two are distances from the far
    // edges, so they are subtracted from the sheet size.
    P.Left = D.HWMargins[0];
    P.Bottom = D.HWMargins[1];
    P.Right = P.Width - D.HWMargins[2];
    P.Top = P.Length - D.HWMargins[3];
    // A sheet too small for the margins would have an empty or inverted box. At 30 pt wide with 18
    // pt on both sides, left is 18 and right 12, so the whole sheet counts as printable in both
    // directions.
    if (P.Right <= P.Left || P.Top <= P.Bottom) {
      P.Left = P.Bottom = 0;
      P.Right = P.Width;
      P.Top = P.Length;
    }
    return P;
  }
  const drv::TPaper& F = D.Fallback;
  P.Keyword = QString();
  P.Name = F.Keyword;
  P.Number = F.Number;
  // A missing fallback size becomes A4, and a printable box without extent is stretched to the
  // sheet's right or top edge, so callers get a usable page even from an empty fallback.
  P.Width = F.Width > 0 ? F.Width : 595.28;
  P.Length = F.Length > 0 ? F.Length : 841.89;
  P.Left = F.Left;
  P.Bottom = F.Bottom;
  P.Right = F.Right > F.Left ? F.Right : P.Width;
  P.Top = F.Top > F.Bottom ? F.Top : P.Length;
  return P;
}

// Out must have room for FullSize(D) bytes but needs no alignment, as the record is built in a
// local and copied. S.Resolution is used as an index as it stands and must be within
// D.Resolutions; paper and bin indexes may be out of range.
void Encode(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const TSettings& S,
            uint8_t* Out) {
  std::memset(Out, 0, FullSize(D));
  TDevMode M;
  std::memset(&M, 0, sizeof M);
  PutName(M.dmDeviceName, CCHDEVICENAME, D.Printer);
  M.dmSpecVersion = DM_SPECVERSION;
  M.dmDriverVersion = kDriverVersion;
  M.dmSize = sizeof(TDevMode);
  M.dmDriverExtra = D.ExtraSize();
  // Announces what the driver supports, not which settings differ from the defaults.
  M.dmFields = D.Fields();
  M.dmOrientation = S.Orientation;
  const TPage P = PageOf(D, Papers, S);
  M.dmPaperSize = (S.Paper >= 0 || (M.dmFields & DM_PAPERSIZE)) ? P.Number : 0;
  // A custom size is already in 0.1 mm and is written as it is. Going through points and back is
  // left to listed and fallback papers.
  if (S.Paper < 0 && S.CustomWidth > 0 && D.Variable) {
    M.dmPaperWidth = int16_t(S.CustomWidth);
    M.dmPaperLength = int16_t(S.CustomLength);
  } else {
    M.dmPaperWidth = To01mm(P.Width);
    M.dmPaperLength = To01mm(P.Length);
  }
  M.dmScale = 100;
  M.dmCopies = S.Copies;
  // The block carries the bin's number, not its index; an index outside the list writes 0.
  M.dmDefaultSource = (S.Bin >= 0 && S.Bin < int(D.Bins.size())) ? D.Bins[size_t(S.Bin)].Number : 0;
  const drv::TResolution& R = D.Resolutions[size_t(S.Resolution)];
  M.dmPrintQuality = int16_t(R.X);
  M.dmYResolution = int16_t(R.Y);
  M.dmColor = S.Color;
  M.dmDuplex = S.Duplex;
  M.dmCollate = S.Collate;
  PutName(M.dmFormName, CCHFORMNAME, P.Custom && S.Paper < 0 ? S.FormName : P.Name, false);
  M.dmNup = 1;
  std::memcpy(Out, &M, sizeof M);
  // Tail layout: magic at 0 (4 bytes), layout version at 4 (2), option count at 6 (2), signature
  // at 8 (4), zero at 12 (4), then 2 bytes per option from 16. Three options therefore end at byte
  // 22, and ExtraSize must cover that. CheckStructure and Decode use the same offsets, so a change
  // here has to be made in all three, with a new kLayoutVersion.
  uint8_t* X = Out + sizeof(TDevMode);
  Wr<uint32_t>(X, kMagic);
  Wr<uint16_t>(X + 4, kLayoutVersion);
  Wr<uint16_t>(X + 6, uint16_t(D.Extra.size()));
  Wr<uint32_t>(X + 8, D.Signature);
  Wr<uint32_t>(X + 12, 0);
  // Settings with fewer entries than the driver has options are filled up with defaults; surplus
  // entries are ignored.
  for (size_t I = 0; I < D.Extra.size(); ++I)
    Wr<uint16_t>(X + 16 + 2 * I, I < S.Extra.size() ? S.Extra[I] : uint16_t(D.Extra[I].Default));
}

// The checks go from the outside in, and each length is confirmed before the bytes it covers are
// read. A block longer than needed passes. Why may be null; otherwise it receives the reason for
// the first failure and is untouched on success.
bool CheckStructure(const drv::TDriver& D, const uint8_t* Data, size_t Size, QString* Why) {
  auto Fail = [&](const QString& W) {
    if (Why) *Why = W;
    return false;
  };
  if (!Data || Size < sizeof(TDevMode))
    return Fail(QStringLiteral("block shorter than the device-mode record"));
  const uint16_t DmSize = Rd<uint16_t>(Data + offsetof(TDevMode, dmSize));
  const uint16_t Extra = Rd<uint16_t>(Data + offsetof(TDevMode, dmDriverExtra));
  if (DmSize != sizeof(TDevMode)) return Fail(QStringLiteral("dmSize is %1, not 220").arg(DmSize));
  if (Extra == 0) return true;  // the public record alone: private options take their defaults
  if (Extra != D.ExtraSize())
    return Fail(
        QStringLiteral("dmDriverExtra is %1, the printer uses %2").arg(Extra).arg(D.ExtraSize()));
  // Guards the reads from X on. With a 22-byte tail the block needs at least 220 + 22 = 242 bytes.
  if (size_t(DmSize) + Extra > Size)
    return Fail(QStringLiteral("block shorter than dmSize + dmDriverExtra"));
  const uint8_t* X = Data + DmSize;
  if (Rd<uint32_t>(X) != kMagic) return Fail(QStringLiteral("private data has no valid header"));
  if (Rd<uint16_t>(X + 4) != kLayoutVersion)
    return Fail(QStringLiteral("private data has another layout version"));
  if (Rd<uint16_t>(X + 6) != D.Extra.size())
    return Fail(QStringLiteral("private data has another option count"));
  // Choice indexes mean something only against the option list they were made for, so a tail with
  // the right size and count is still rejected if the signature differs.
  if (Rd<uint32_t>(X + 8) != D.Signature)
    return Fail(QStringLiteral("private data belongs to other printer options"));
  for (size_t I = 0; I < D.Extra.size(); ++I)
    if (Rd<uint16_t>(X + 16 + 2 * I) >= D.Extra[I].Choices.size())
      return Fail(QStringLiteral("option %1 has no choice %2")
                      .arg(D.Extra[I].Keyword)
                      .arg(Rd<uint16_t>(X + 16 + 2 * I)));
  return true;
}

// Does not fail as a whole: a field with an unusable value keeps its default and its name is
// appended to Refused, if given. Data must hold at least the public record, plus the full tail
// when dmDriverExtra announces one; neither length is tested here.
TSettings Decode(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers, const uint8_t* Data,
                 QStringList* Refused) {
  TSettings S = Defaults(D, Papers);
  TDevMode M;
  std::memcpy(&M, Data, sizeof M);
  // Can is what the driver supports, F what the block says it sets. Apart from orientation, which
  // every driver accepts here, a public field counts only if both have its bit; one the driver
  // lacks is skipped without being reported.
  const uint32_t Can = D.Fields();
  const uint32_t F = M.dmFields;
  auto Refuse = [&](const char* What) {
    if (Refused) Refused->append(QLatin1String(What));
  };
  if (F & DM_ORIENTATION) {
    if (M.dmOrientation == DMORIENT_PORTRAIT || M.dmOrientation == DMORIENT_LANDSCAPE)
      S.Orientation = M.dmOrientation;
    else Refuse("dmOrientation");
  }
  if ((F & DM_PAPERSIZE) && (Can & DM_PAPERSIZE)) {
    bool Found = false;
    if (M.dmPaperSize == DMPAPER_USER) {
      const bool HaveSize = (F & DM_PAPERWIDTH) && (F & DM_PAPERLENGTH);
      const double W = M.dmPaperWidth * kPtPer01mm, L = M.dmPaperLength * kPtPer01mm;
      // The half point of slack absorbs rounding to 0.1 mm. A minimum width of 595 pt is stored as
      // 2099, which reads back as 594.99 and would otherwise be refused.
      if (D.Variable && HaveSize && M.dmPaperWidth > 0 && M.dmPaperLength > 0 &&
          W >= D.MinWidth - 0.5 && W <= D.MaxWidth + 0.5 && L >= D.MinLength - 0.5 &&
          L <= D.MaxLength + 0.5) {
        // -1 takes PageOf past the listed papers to its custom branch, which uses the size and
        // name set here.
        S.Paper = -1;
        S.CustomWidth = M.dmPaperWidth;
        S.CustomLength = M.dmPaperLength;
        S.FormName = GetName(M.dmFormName, CCHFORMNAME);
        Found = true;
      }
    } else {
      // Looks up the number to get an index, the reverse of Encode. If two papers share a number
      // the first wins.
      for (size_t I = 0; I < Papers.size() && !Found; ++I)
        if (Papers[I].Number == M.dmPaperSize) {
          S.Paper = int(I);
          Found = true;
        }
    }
    if (!Found) Refuse("dmPaperSize");
  }
  if ((F & DM_DEFAULTSOURCE) && (Can & DM_DEFAULTSOURCE)) {
    bool Found = false;
    for (size_t I = 0; I < D.Bins.size() && !Found; ++I)
      if (D.Bins[I].Number == M.dmDefaultSource) {
        S.Bin = int(I);
        Found = true;
      }
    if (!Found) Refuse("dmDefaultSource");
  }
  if ((F & DM_COPIES) && (Can & DM_COPIES)) {
    if (M.dmCopies >= 1 && M.dmCopies <= D.MaxCopies) S.Copies = M.dmCopies;
    else Refuse("dmCopies");
  }
  if ((F & DM_COLLATE) && (Can & DM_COLLATE)) {
    if (M.dmCollate == DMCOLLATE_FALSE || M.dmCollate == DMCOLLATE_TRUE) S.Collate = M.dmCollate;
    else Refuse("dmCollate");
  }
  if ((F & DM_COLOR) && (Can & DM_COLOR)) {
    if (M.dmColor == DMCOLOR_MONOCHROME || M.dmColor == DMCOLOR_COLOR) S.Color = M.dmColor;
    else Refuse("dmColor");
  }
  if ((F & DM_DUPLEX) && (Can & DM_DUPLEX)) {
    // The two double-sided modes are checked separately, since a printer may offer one binding
    // edge and not the other.
    if (M.dmDuplex == DMDUP_SIMPLEX || (M.dmDuplex == DMDUP_VERTICAL && !D.DuplexLong.isEmpty()) ||
        (M.dmDuplex == DMDUP_HORIZONTAL && !D.DuplexShort.isEmpty()))
      S.Duplex = M.dmDuplex;
    else Refuse("dmDuplex");
  }
  if ((F & DM_PRINTQUALITY) && (Can & DM_PRINTQUALITY)) {
    const int N = int(D.Resolutions.size());
    int Pick = -1;
    if (M.dmPrintQuality > 0) {
      // Without a usable y value the resolution is first taken as square. For 600 with no
      // DM_YRESOLUTION, 600 x 600 is preferred and then the first entry with x 600.
      const int Y =
          ((F & DM_YRESOLUTION) && M.dmYResolution > 0) ? M.dmYResolution : M.dmPrintQuality;
      for (int I = 0; I < N && Pick < 0; ++I)
        if (D.Resolutions[size_t(I)].X == M.dmPrintQuality && D.Resolutions[size_t(I)].Y == Y)
          Pick = I;
      // Only the x value given (or y not listed): the first with that x.
      for (int I = 0; I < N && Pick < 0; ++I)
        if (D.Resolutions[size_t(I)].X == M.dmPrintQuality && !(F & DM_YRESOLUTION)) Pick = I;
    } else if (M.dmPrintQuality >= DMRES_HIGH && M.dmPrintQuality <= DMRES_DRAFT) {
      // Draft and low: the lowest; medium: the middle; high: the highest.
      int Lo = 0, Hi = 0;
      for (int I = 1; I < N; ++I) {
        const auto& R = D.Resolutions[size_t(I)];
        // Ranks by dots per area, so 1200 x 600 counts above 600 x 600. The strict comparisons
        // keep the earlier entry on a tie.
        if (R.X * R.Y < D.Resolutions[size_t(Lo)].X * D.Resolutions[size_t(Lo)].Y) Lo = I;
        if (R.X * R.Y > D.Resolutions[size_t(Hi)].X * D.Resolutions[size_t(Hi)].Y) Hi = I;
      }
      // Medium goes by position in the list, not by area: index 1 of 3 entries, index 2 of 4.
      Pick = M.dmPrintQuality == DMRES_HIGH ? Hi : M.dmPrintQuality == DMRES_MEDIUM ? N / 2 : Lo;
    }
    if (Pick >= 0) S.Resolution = Pick;
    else Refuse("dmPrintQuality");
  }
  // A block with the public record alone has 0 here and keeps the option defaults. Otherwise the
  // indexes start behind the 16-byte header.
  if (M.dmDriverExtra == D.ExtraSize() && M.dmDriverExtra != 0) {
    const uint8_t* X = Data + sizeof(TDevMode) + 16;
    for (size_t I = 0; I < D.Extra.size(); ++I) {
      const uint16_t C = Rd<uint16_t>(X + 2 * I);
      // An index beyond the option's choices leaves the default in place and is not added to
      // Refused.
      if (C < D.Extra[I].Choices.size()) S.Extra[I] = C;
    }
  }
  return S;
}

// Results are in the order left, top, right, bottom as seen on the turned page. With upright
// margins 10, 20, 30, 40 in that order, clockwise landscape gives 20, 30, 40, 10 and the other
// direction 40, 10, 20, 30.
TMargins PrintedMargins(const drv::TDriver& D, const TPage& P, int16_t Orientation) {
  // The upright sheet's margins.
  const double L = P.Left, T = P.Length - P.Top, R = P.Width - P.Right, B = P.Bottom;
  if (Orientation != DMORIENT_LANDSCAPE) return {L, T, R, B};
  if (D.LandscapeClockwise()) return {T, R, B, L};
  return {B, L, T, R};
}

// Like Encode, needs a valid S.Resolution. The sheet's sides are swapped for landscape, but the x
// and y resolutions are not: they belong to the device axes.
TDeviceCaps CapsOf(const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                   const TSettings& S) {
  const TPage P = PageOf(D, Papers, S);
  const drv::TResolution& R = D.Resolutions[size_t(S.Resolution)];
  double W = P.Width, L = P.Length;
  if (S.Orientation == DMORIENT_LANDSCAPE) std::swap(W, L);
  const TMargins M = PrintedMargins(D, P, S.Orientation);
  const double ML = M.Left, MT = M.Top, MR = M.Right, MB = M.Bottom;
  const int Dx = R.X, Dy = R.Y;
  // Points to the nearest pixel: 595.28 pt at 600 dpi is 4961.
  auto Px = [](double Pt, int Dpi) { return int(std::lround(Pt * Dpi / 72.0)); };
  TDeviceCaps C;
  C.IsPrinter = true;
  C.LogPixelsX = Dx;
  C.LogPixelsY = Dy;
  C.PhysicalWidth = Px(W, Dx);
  C.PhysicalHeight = Px(L, Dy);
  C.PhysicalOffsetX = Px(ML, Dx);
  C.PhysicalOffsetY = Px(MT, Dy);
  // Subtracts margins already rounded to pixels, so offset, printable width and right margin add
  // up exactly to the physical width: 4961 - 150 - 150 = 4661 with 18 pt margins at 600 dpi. The
  // floor of 1 keeps the area from being empty or negative.
  C.HorzRes = std::max(1, C.PhysicalWidth - C.PhysicalOffsetX - Px(MR, Dx));
  C.VertRes = std::max(1, C.PhysicalHeight - C.PhysicalOffsetY - Px(MB, Dy));
  // Follows the chosen setting and not the device, so a colour printer set to monochrome reports 1
  // bit.
  C.BitsPixel = S.Color == DMCOLOR_COLOR ? 24 : 1;
  C.Planes = 1;
  return C;
}

}  // namespace vz::dm
