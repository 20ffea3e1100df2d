/*
 * Implements a list of strings, each with an attached object pointer, that can be kept sorted,
 * searched as name=value lines and loaded from or saved to text. Insertions end in InsertItem, and
 * edits are bracketed by Changing and Changed, which drive the two events. BeginUpdate and
 * EndUpdate nest and merge the events of many edits into one pair. While the list is sorted, Find
 * locates strings by binary search, so operations that would place a string freely are refused.
 */
#include "core/StringList.h"
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/Streams.h"

#include <algorithm>

namespace vz {

TStringList::TStringList(const QStringList& Lines) { AddStrings(Lines); }

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TStringList::Changing() {
  // Silent inside an update, because BeginUpdate has already announced the change before raising
  // the counter.
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (FUpdateCount > 0) {
    // Inside an update the change is only noted. The outermost EndUpdate reports it once, however
    // many edits were made.
    FChangedPending = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TStringList::BeginUpdate() {
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TStringList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the counter cannot drop below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FChangedPending) {
    // The flag is cleared before the event fires, so an update begun by the handler starts with
    // nothing pending.
    FChangedPending = false;
    Changed();
  }
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const {
  return S1.compare(S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].S;
}

void TStringList::SetStrings(int Index, const QString& S) {
  // Replacing a string in place could break the order that Find relies on. SetObjects has no such
  // check because objects play no part in the order.
  if (FSorted) throw EListError(QStringLiteral("Operation not allowed on sorted list"));
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].S = S;
  Changed();
}

TObject* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Object;
}

void TStringList::SetObjects(int Index, TObject* Object) {
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].Object = Object;
  Changed();
}

// Does no checking of its own: the caller must pass an index from 0 to Count(), and one that fits
// the order if the list is sorted.
void TStringList::InsertItem(int Index, const QString& S, TObject* Object) {
  Changing();
  FItems.insert(FItems.begin() + Index, Item{S, Object});
  Changed();
}

int TStringList::Add(const QString& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const QString& S, TObject* Object) {
  // An unsorted list appends here and does not look at FDuplicates. For a sorted list, Find
  // overwrites Index with the insertion point.
  int Index = Count();
  if (FSorted) {
    if (Find(S, Index)) {
      // The existing entry keeps its own object; the one passed in is not stored.
      if (FDuplicates == dupIgnore) return Index;
      if (FDuplicates == dupError)
        throw EListError(QStringLiteral("String list does not allow duplicates"));
      // dupAccept: after the equal ones, so that equal strings keep their order.
      while (Index < Count() && CompareStrings(FItems[size_t(Index)].S, S) == 0) ++Index;
    }
  }
  InsertItem(Index, S, Object);
  return Index;
}

void TStringList::AddStrings(const QStringList& Lines) {
  BeginUpdate();
  for (const QString& S : Lines) Add(S);
  EndUpdate();
}

void TStringList::AddStrings(const TStringList& Lines) {
  BeginUpdate();
  for (int i = 0; i < Lines.Count(); ++i)
    AddObject(Lines.FItems[size_t(i)].S, Lines.FItems[size_t(i)].Object);
  EndUpdate();
}

void TStringList::Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const QString& S, TObject* Object) {
  if (FSorted) throw EListError(QStringLiteral("Operation not allowed on sorted list"));
  // Index may equal Count(), which appends.
  if (Index < 0 || Index > Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  InsertItem(Index, S, Object);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Delete(int Index, int Count) {
  if (Count <= 0) return;
  CheckIndex(Index);
  // Comparing with the space left avoids the overflow that Index + Count could cause. With 5
  // items, Index 3 and Count 4, 4 exceeds 2 and CheckIndex(5) throws before anything is removed.
  if (Count > this->Count() - Index) CheckIndex(this->Count());
  Changing();
  FItems.erase(FItems.begin() + Index, FItems.begin() + Index + Count);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  Changing();
  Item It = std::move(FItems[size_t(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  // NewIndex is the item's final position, counted after the removal. Moving 0 to 2 in A B C D
  // leaves B C D, then gives B C A D.
  FItems.insert(FItems.begin() + NewIndex, std::move(It));
  Changed();
}

// Sets Index to the first equal string, or to the place where S belongs if there is none.
// Searching a b b c for b probes 1 (equal, so H becomes 0), then 0 (smaller, so L becomes 1) and
// ends with Index 1.
bool TStringList::Find(const QString& S, int& Index) const {
  if (!FSorted) throw EListError(QStringLiteral("Operation not allowed on an unsorted list"));
  int L = 0, H = Count() - 1;
  bool Found = false;
  while (L <= H) {
    const int I = (L + H) / 2;
    const int C = CompareStrings(FItems[size_t(I)].S, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) Found = true;  // keep going left: the first of equal strings
    }
  }
  Index = L;
  return Found;
}

int TStringList::IndexOf(const QString& S) const {
  if (FSorted) {
    int I = 0;
    return Find(S, I) ? I : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[size_t(i)].S, S) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* Object) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)].Object == Object) return i;
  return -1;
}

void TStringList::Sort() {
  CustomSort([](const TStringList& L, int A, int B) {
    return L.CompareStrings(L.FItems[size_t(A)].S, L.FItems[size_t(B)].S);
  });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& Compare) {
  if (Count() < 2) return;
  Changing();
  // Sort indices against the unchanged list, then rebuild it.
  std::vector<int> Order(FItems.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = int(i);
  // A stable sort keeps the relative order of items that compare equal. Compare must be a
  // consistent ordering, as std::stable_sort requires.
  std::stable_sort(Order.begin(), Order.end(),
                   [&](int A, int B) { return Compare(*this, A, B) < 0; });
  std::deque<Item> Sorted;
  // Items are moved out only once the order is complete, so a Compare that throws leaves the list
  // as it was. For c a b the order is 1 2 0.
  for (int i : Order) Sorted.push_back(std::move(FItems[size_t(i)]));
  FItems.swap(Sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Sorting comes before the flag is set, so that once FSorted is true the items are already in
  // order for Find.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // The order depends on the case rule, so a sorted list is sorted again under the new one.
  if (FSorted) Sort();
}

QString TStringList::Text() const {
  QString R;
  for (const Item& It : FItems) {
    R += It.S;
    // The last line gets a break too. SetText does not turn that final break into an extra empty
    // line.
    R += FLineBreak;
  }
  return R;
}

void TStringList::SetText(const QString& Value) {
  BeginUpdate();
  Clear();
  int Start = 0;
  const int N = int(Value.size());
  for (int i = 0; i < N; ++i) {
    const QChar C = Value.at(i);
    // CR, LF and CR LF each end one line. The text "a\r\n\nb" gives a, an empty line and b.
    if (C == u'\r' || C == u'\n') {
      Add(Value.mid(Start, i - Start));
      if (C == u'\r' && i + 1 < N && Value.at(i + 1) == u'\n') ++i;
      Start = i + 1;
    }
  }
  // Keeps a last line that has no break after it.
  if (Start < N) Add(Value.mid(Start));
  EndUpdate();
}

QString TStringList::Names(int Index) const {
  const QString S = Strings(Index);
  const int P = int(S.indexOf(u'='));
  // The result is empty both for a line without "=" and for one that starts with it.
  return P < 0 ? QString() : S.left(P);
}

int TStringList::IndexOfName(const QString& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString& S = FItems[size_t(i)].S;
    const int P = int(S.indexOf(u'='));
    if (P >= 0 && CompareStrings(S.left(P), Name) == 0) return i;
  }
  return -1;
}

QString TStringList::Values(const QString& Name) const {
  const int I = IndexOfName(Name);
  if (I < 0) return {};
  const QString& S = FItems[size_t(I)].S;
  // Splits at the first "=", so the value of a=b=c is b=c.
  return S.mid(S.indexOf(u'=') + 1);
}

void TStringList::SetValues(const QString& Name, const QString& Value) {
  const int I = IndexOfName(Name);
  // An empty value removes the first line with that name, so this method does not store a line
  // such as "name=".
  if (Value.isEmpty()) {
    if (I >= 0) Delete(I);
    return;
  }
  const QString Line = Name + u'=' + Value;
  if (I < 0) {
    Add(Line);
  } else if (FSorted) {
    // The new line may sort elsewhere, and SetStrings refuses sorted lists, so the old line is
    // removed and the new one added at its place.
    Delete(I);
    Add(Line);
  } else {
    SetStrings(I, Line);
  }
}

void TStringList::LoadFromFile(const QString& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TStringList::LoadFromStream(TStream& Stream) {
  QByteArray Bytes;
  try {
    // Reads from the stream's current position to its end, without rewinding first.
    Bytes = Stream.ReadAll();
  } catch (const EReadError& E) {
    // A file that opens but cannot be read (a directory, a device error).
    throw EFOpenError(E.Message());
  }
  TTextEncoding Found = TTextEncoding::UTF8;
  const QString Text = DecodeText(Bytes, &Found);
  SetText(Text);
  // Remembered only after decoding and SetText have succeeded.
  FEncoding = Found;
}

void TStringList::SaveToFile(const QString& FileName, TTextEncoding Encoding) const {
  // The text is encoded before the file is opened for replacement.
  const QByteArray Bytes = EncodeText(Text(), Encoding);
  WriteFileAtomically(FileName, [&](QIODevice& D) { D.write(Bytes); });
}

void TStringList::SaveToStream(TStream& Stream, TTextEncoding Encoding) const {
  Stream.WriteBytes(EncodeText(Text(), Encoding));
}

QStringList TStringList::ToStringList() const {
  QStringList L;
  L.reserve(Count());
  for (const Item& It : FItems) L.push_back(It.S);
  return L;
}

void TStringList::Assign(const TPersistent* Source) {
  if (auto* Other = dynamic_cast<const TStringList*>(Source)) {
    if (Other == this) return;
    BeginUpdate();
    Clear();
    // The sorting settings are taken over together with the items, so the copied order already
    // fits them and no sort is needed.
    FSorted = Other->FSorted;
    FCaseSensitive = Other->FCaseSensitive;
    FDuplicates = Other->FDuplicates;
    FLineBreak = Other->FLineBreak;
    // Object pointers are copied, not the objects, so both lists then refer to the same ones.
    FItems = Other->FItems;
    // Writing FItems directly raises no event, so the change is noted here. If the source is
    // empty, Clear has already noted any removal.
    if (!FItems.empty()) Changed();
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vz
