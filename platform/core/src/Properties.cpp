/*
 * Describes an object's properties as a list of entries, each with a name, a kind and getter and
 * setter functions, so that general code can handle them without knowing the class. An object's
 * Publish fills a TPropertyList through the builder methods, which bring integer, boolean, enum
 * and set values to one pair of int64_t accessors. IsStored later calls those accessors and weighs
 * the result against the default, while Of builds the list of a nested object in the same way. The
 * identifier tables translate between numbers and names for enum, set, colour and cursor entries.
 */
#include "core/Properties.h"

#include "core/Exceptions.h"

namespace vz {

// Searches in table order, so the first entry wins if two share a value. A value without a name
// gives a null string.
QString IdentOf(TIdentTable Table, int64_t Value) {
  for (const TEnumIdent& E : Table)
    if (E.Value == Value) return QString::fromLatin1(E.Name);
  return {};
}

// Letter case is ignored, so "CRARROW" finds crArrow. Value is written only on a match and keeps
// its old content otherwise.
bool ValueOf(TIdentTable Table, const QString& Name, int64_t& Value) {
  for (const TEnumIdent& E : Table)
    if (Name.compare(QLatin1String(E.Name), Qt::CaseInsensitive) == 0) {
      Value = E.Value;
      return true;
    }
  return false;
}

namespace {

// The step through int32_t makes the result negative: Sys(15) is 0x8000000F as 32 bits, which
// widens to -2147483633. Colours are held as int32_t and widen to int64_t in the same way, so the
// comparison in IdentOf succeeds; a positive 0x8000000F would not match them.
constexpr int64_t Sys(int Index) { return int64_t(int32_t(0x80000000u | unsigned(Index))); }

// Red is the lowest byte and blue the highest, as clRed 0x0000FF and clBlue 0xFF0000 show, the
// reverse of the usual RRGGBB notation. Keep that order when adding a colour.
const TEnumIdent KColorIdents[] = {
    {0x000000, "clBlack"},        {0x000080, "clMaroon"},
    {0x008000, "clGreen"},        {0x008080, "clOlive"},
    {0x800000, "clNavy"},         {0x800080, "clPurple"},
    {0x808000, "clTeal"},         {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},       {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},         {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},         {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},         {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},   {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},        {0xA4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},       {0x20000000, "clDefault"},
    {Sys(0), "clScrollBar"},      {Sys(1), "clBackground"},
    {Sys(2), "clActiveCaption"},  {Sys(3), "clInactiveCaption"},
    {Sys(4), "clMenu"},           {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},    {Sys(7), "clMenuText"},
    {Sys(8), "clWindowText"},     {Sys(9), "clCaptionText"},
    {Sys(10), "clActiveBorder"},  {Sys(11), "clInactiveBorder"},
    {Sys(12), "clAppWorkSpace"},  {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"}, {Sys(15), "clBtnFace"},
    {Sys(16), "clBtnShadow"},     {Sys(17), "clGrayText"},
    {Sys(18), "clBtnText"},       {Sys(19), "clInactiveCaptionText"},
    {Sys(20), "clBtnHighlight"},  {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},       {Sys(23), "clInfoText"},
    {Sys(24), "clInfoBk"},
};

const TEnumIdent KCursorIdents[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
    {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};

}  // namespace

TIdentTable ColorIdents() { return KColorIdents; }
TIdentTable CursorIdents() { return KCursorIdents; }

QString CursorToIdent(TCursor Cursor) { return IdentOf(KCursorIdents, Cursor); }

bool IdentToCursor(const QString& Ident, TCursor& Cursor) {
  // Looks up into a local first, so that Cursor is left alone when the name is unknown.
  int64_t V = 0;
  if (!ValueOf(KCursorIdents, Ident, V)) return false;
  Cursor = TCursor(V);
  return true;
}

// ---- TPropertyInfo ---------------------------------------------------------------

bool TPropertyInfo::CanWrite() const {
  // A getter is required as well as a setter, because IsStored relies on this check before it
  // calls the getter. A nested object has no accessors of its own and needs only an instance.
  switch (Kind) {
    case TPropertyKind::Integer:
    case TPropertyKind::Int64:
    case TPropertyKind::Boolean:
    case TPropertyKind::Enum:
    case TPropertyKind::Set: return GetOrd && SetOrd;
    case TPropertyKind::Float: return GetFloat && SetFloat;
    case TPropertyKind::String:
    case TPropertyKind::Ident: return GetText && SetText;
    case TPropertyKind::Component: return GetComponent && SetComponent;
    case TPropertyKind::Object: return Instance != nullptr;
  }
  return false;
}

bool TPropertyInfo::IsStored() const {
  if (!CanWrite()) return false;
  // The order matters: StoredFn can veto even an entry marked Always, while Always skips only the
  // comparison with the default.
  if (StoredFn && !StoredFn()) return false;
  if (Always) return true;
  switch (Kind) {
    case TPropertyKind::Integer:
    case TPropertyKind::Int64:
    case TPropertyKind::Boolean:
    case TPropertyKind::Enum:
    // An ordinal without a default is stored whatever its value, even 0 or false. With a default
    // of 5, the value 5 is left out and 6 is stored.
    case TPropertyKind::Set: return !HasDefault || GetOrd() != DefaultOrd;
    // Unlike ordinals, floats and texts without a default are compared with 0.0 and the empty
    // string, so 0.0 is left out and 0.5 is stored. The float comparison is exact, with no
    // tolerance.
    case TPropertyKind::Float: return GetFloat() != (HasDefault ? DefaultFloat : 0.0);
    case TPropertyKind::String:
    case TPropertyKind::Ident: return GetText() != (HasDefault ? DefaultText : QString());
    case TPropertyKind::Component: return GetComponent() != nullptr;
    case TPropertyKind::Object: return true;
  }
  return false;
}

// ---- TPropertyList ----------------------------------------------------------------

TPropertyList::TPropertyList(TPersistent* Instance) {
  if (Instance) Instance->Publish(*this);
}

// Returns the entry inside the list rather than a copy, so settings chained to a builder call,
// such as Default(5), take effect on the stored entry.
TPropertyInfo& TPropertyList::Add(const QString& Name, TPropertyKind Kind) {
  TPropertyInfo Info;
  Info.Name = Name;
  Info.Kind = Kind;
  FItems.push_back(std::move(Info));
  return FItems.back();
}

TPropertyInfo& TPropertyList::Integer(const QString& Name, std::function<int()> Get,
                                      std::function<void(int)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Integer);
  // An empty function must stay empty. Wrapped in a lambda it would look present, so CanWrite
  // would accept a read-only property and a later call would throw std::bad_function_call. The
  // other wrapping builders test for the same reason.
  if (Get) P.GetOrd = [Get] { return int64_t(Get()); };
  if (Set) P.SetOrd = [Set](int64_t V) { Set(int(V)); };
  return P;
}

TPropertyInfo& TPropertyList::Int64(const QString& Name, std::function<int64_t()> Get,
                                    std::function<void(int64_t)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Int64);
  P.GetOrd = std::move(Get);
  P.SetOrd = std::move(Set);
  return P;
}

TPropertyInfo& TPropertyList::Boolean(const QString& Name, std::function<bool()> Get,
                                      std::function<void(bool)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Boolean);
  if (Get) P.GetOrd = [Get] { return int64_t(Get() ? 1 : 0); };
  // Any nonzero number counts as true, while the getter yields just 0 or 1.
  if (Set) P.SetOrd = [Set](int64_t V) { Set(V != 0); };
  return P;
}

TPropertyInfo& TPropertyList::Float(const QString& Name, std::function<double()> Get,
                                    std::function<void(double)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Float);
  P.GetFloat = std::move(Get);
  P.SetFloat = std::move(Set);
  return P;
}

TPropertyInfo& TPropertyList::String(const QString& Name, std::function<QString()> Get,
                                     std::function<void(const QString&)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::String);
  P.GetText = std::move(Get);
  P.SetText = std::move(Set);
  return P;
}

TPropertyInfo& TPropertyList::Enum(const QString& Name, TIdentTable Idents,
                                   std::function<int()> Get, std::function<void(int)> Set) {
  // Reuses the int wrappers of Integer and then changes the kind, so the setter receives the value
  // narrowed to int.
  TPropertyInfo& P = Integer(Name, std::move(Get), std::move(Set));
  P.Kind = TPropertyKind::Enum;
  P.Idents = Idents;
  return P;
}

TPropertyInfo& TPropertyList::Set(const QString& Name, TIdentTable Members,
                                  std::function<uint64_t()> Get,
                                  std::function<void(uint64_t)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Set);
  // Members travel as a bit mask. The casts keep all 64 bits, so a mask with the top bit set is
  // negative in between but comes back unchanged through the setter.
  if (Get) P.GetOrd = [Get] { return int64_t(Get()); };
  if (Set) P.SetOrd = [Set](int64_t V) { Set(uint64_t(V)); };
  P.Idents = Members;
  return P;
}

TPropertyInfo& TPropertyList::Ident(const QString& Name, std::function<QString()> Get,
                                    std::function<void(const QString&)> Set) {
  TPropertyInfo& P = String(Name, std::move(Get), std::move(Set));
  P.Kind = TPropertyKind::Ident;
  return P;
}

TPropertyInfo& TPropertyList::Color(const QString& Name, std::function<int32_t()> Get,
                                    std::function<void(int32_t)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Enum);
  // Widening from int32_t keeps the sign, which the system colours in the table depend on.
  if (Get) P.GetOrd = [Get] { return int64_t(Get()); };
  if (Set) P.SetOrd = [Set](int64_t V) { Set(int32_t(V)); };
  P.Idents = ColorIdents();
  // Many colours have no name: IdentOf finds nothing for 0x123456. Colour and cursor entries
  // therefore set this flag, which Enum leaves alone.
  P.IntegerFallback = true;
  return P;
}

TPropertyInfo& TPropertyList::Cursor(const QString& Name, std::function<TCursor()> Get,
                                     std::function<void(TCursor)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Enum);
  if (Get) P.GetOrd = [Get] { return int64_t(Get()); };
  if (Set) P.SetOrd = [Set](int64_t V) { Set(TCursor(V)); };
  P.Idents = CursorIdents();
  P.IntegerFallback = true;
  return P;
}

TPropertyInfo& TPropertyList::Object(const QString& Name, TPersistent* Instance) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Object);
  P.Instance = Instance;
  return P;
}

TPropertyInfo& TPropertyList::Object(const QString& Name, TPersistent* Instance,
                                     std::function<void(TPropertyList&)> PublishFn) {
  // Instance still matters beside PublishFn: if it is null, CanWrite is false and the entry is not
  // stored, even though Of could list its properties.
  TPropertyInfo& P = Object(Name, Instance);
  P.PublishFn = std::move(PublishFn);
  return P;
}

TPropertyList TPropertyList::Of(const TPropertyInfo& Object) {
  TPropertyList L;
  // PublishFn takes the place of the instance's own Publish; the two are not combined. With
  // neither, the list is empty.
  if (Object.PublishFn) Object.PublishFn(L);
  else if (Object.Instance) Object.Instance->Publish(L);
  return L;
}

TPropertyInfo& TPropertyList::Component(const QString& Name, std::function<TComponent*()> Get,
                                        std::function<void(TComponent*)> Set) {
  TPropertyInfo& P = Add(Name, TPropertyKind::Component);
  P.GetComponent = std::move(Get);
  P.SetComponent = std::move(Set);
  return P;
}

// Ignores case and returns the first match, or null if there is none, for callers that expect
// missing names.
const TPropertyInfo* TPropertyList::Find(const QString& Name) const {
  for (const TPropertyInfo& P : FItems)
    if (P.Name.compare(Name, Qt::CaseInsensitive) == 0) return &P;
  return nullptr;
}

// Matches as Find does but gives a changeable entry, and throws EListError for an unknown name
// because a reference cannot be null.
TPropertyInfo& TPropertyList::Entry(const QString& Name) {
  for (TPropertyInfo& P : FItems)
    if (P.Name.compare(Name, Qt::CaseInsensitive) == 0) return P;
  throw EListError(QStringLiteral("No published property %1").arg(Name));
}

}  // namespace vz
