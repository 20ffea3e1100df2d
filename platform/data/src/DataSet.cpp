// The dataset cursor: a window of rows over a row stream.
#include "data/DataSet.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <atomic>

namespace vz {

namespace {
// Moves a cursor over a forward row stream while keeping only the latest WindowSize rows. Opening
// creates the source, binds fields to its columns and fetches the first row. Each move then goes
// through Reach, which reads ahead or restarts the stream, and SetCurrent, which points FCurrent
// at the row that fields read. Attached links hear of opening, closing and scrolling through
// NotifyLinks, which holds notices back while controls are disabled. FFetched counts rows read
// since the last start, and FRowCount is -1 until the end has been met.
std::atomic<uint64_t> gDataSetSerial{0};
// ColumnValue returns a reference, so its null result needs an object that outlives the call.
const QVariant kNullValue;

enum LinkNotice { lnActive, lnScrolled, lnChanged };

// Runs a dataset event, if assigned.
void Fire(const TDataSetNotifyEvent& Event, TDataSet* DataSet) {
  if (Event) Event(DataSet);
}
}  // namespace

// ---- TDataLink -------------------------------------------------------------

TDataLink::~TDataLink() {
  if (FDataSet) {
    auto& links = FDataSet->FLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    auto& links = FDataSet->FLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  FDataSet = Value;
  if (FDataSet) FDataSet->FLinks.push_back(this);
  ActiveChanged();
}

bool TDataLink::Active() const { return FDataSet && FDataSet->Active(); }

// ---- TDataSet --------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FSerial(++gDataSetSerial) {}

// Closing comes first, while the links are still attached, so that they hear of it. Links and
// persistent fields may outlive the dataset, hence their back pointers are cleared.
TDataSet::~TDataSet() {
  DoClose();
  for (TDataLink* link : FLinks) link->FDataSet = nullptr;
  FLinks.clear();
  for (TField* field : FFields)
    if (field->FPersistent) field->FDataSet = nullptr;
  FFields.clear();
}

QString TDataSet::DisplayNameForErrors() const { return Name().isEmpty() ? ClassName() : Name(); }

void TDataSet::CheckActive() const {
  if (!FActive)
    throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                             .arg(DisplayNameForErrors()));
}

void TDataSet::CheckInactive() const {
  if (FActive)
    throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset")
                             .arg(DisplayNameForErrors()));
}

// While the component is loading, the value is only remembered; Loaded performs the open once all
// properties are in place.
void TDataSet::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value == FActive) return;
  if (Value) {
    DoOpen();
  } else {
    Fire(BeforeClose, this);
    DoClose();
    Fire(AfterClose, this);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // With csLoading still set, the SetActive call below would merely store the value again instead
  // of opening.
  if (IsLoading()) SetComponentStateFlag(csLoading, false);
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::DoOpen() {
  Fire(BeforeOpen, this);
  try {
    FSource = CreateRowSource();
    if (!FSource)
      throw EDatabaseError(QStringLiteral("%1: no rows to read").arg(DisplayNameForErrors()));
    BindFields(FSource->Columns());
    FWindow.assign(size_t(WindowSize), TRow());
    FFetched = 0;
    FRowCount = -1;
    // Set before the first fetch; the links and AfterOpen are told only once the cursor stands on
    // a row or the result is known to be empty.
    FActive = true;
    if (Reach(0)) {
      SetCurrent(0);
      FBof = true;
      FEof = false;
    } else {
      FRecNo = -1;
      FCurrent = nullptr;
      FBof = FEof = true;
    }
  } catch (...) {
    // DoClose returns at once on an inactive dataset, so without this a failure in CreateRowSource
    // or BindFields would leave the source and its connection unreleased.
    FActive = true;  // let DoClose release what was made
    DoClose();
    throw;
  }
  NotifyLinks(lnActive, 0);
  Fire(AfterOpen, this);
}

void TDataSet::DoClose() noexcept {
  if (!FActive) return;
  // Cleared first, so a link that closes the dataset again from its notice returns immediately.
  FActive = false;
  // The source is destroyed before CloseRowSource runs below, so it is gone by the time a derived
  // class drops the connection it reads from.
  FSource.reset();
  FWindow.clear();
  FWindow.shrink_to_fit();
  FScratch = TRow();
  FCurrent = nullptr;
  FRecNo = -1;
  FFetched = 0;
  FRowCount = -1;
  FBof = FEof = true;
  // Field numbers start at 1, so 0 marks a field as unbound and ColumnValue answers null for it.
  // Declared fields stay in the list for the next open; default fields are discarded and made
  // anew.
  for (TField* field : FFields) field->FFieldNo = 0;
  if (FDefaultFields) {
    FFields.clear();
    FOwnedFields.clear();
    FDefaultFields = false;
  }
  try {
    CloseRowSource();
    NotifyLinks(lnActive, 0);
  } catch (...) {
    // closing never fails: a link or a source that throws here is ignored
  }
}

// Uses the declared fields if there are some, matching names without regard to case, and otherwise
// makes one field per column. A declared field without a column raises, which makes DoOpen undo
// the whole open; a column without a declared field is simply left out.
void TDataSet::BindFields(const std::vector<TColumnInfo>& Columns) {
  if (!FFields.empty()) {
    // Declared fields: each names a column of the result.
    for (TField* field : FFields) {
      auto it = std::find_if(Columns.begin(), Columns.end(), [&](const TColumnInfo& c) {
        return c.Name.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
      });
      if (it == Columns.end())
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found")
                                 .arg(DisplayNameForErrors(), field->FieldName()));
      field->FFieldNo = int(it - Columns.begin()) + 1;
    }
    FDefaultFields = false;
    return;
  }
  FDefaultFields = true;
  for (size_t i = 0; i < Columns.size(); ++i) {
    std::unique_ptr<TField> field(CreateDefaultField(Columns[i]));
    QString name = Columns[i].Name;
    // Repeated column names get a suffix so that each field can be found by name: three columns
    // called ID become ID, ID_1 and ID_2.
    for (int n = 1; FindField(name); ++n) name = Columns[i].Name + QStringLiteral("_%1").arg(n);
    field->FFieldName = name;
    field->FDataSet = this;
    field->FFieldNo = int(i) + 1;
    field->FRequired = Columns[i].Required;
    FFields.push_back(field.get());
    FOwnedFields.push_back(std::move(field));
  }
}

// The field is created without an owner; BindFields takes it into a unique_ptr and later into
// FOwnedFields. Types not listed fall back to a string field.
TField* TDataSet::CreateDefaultField(const TColumnInfo& Column) {
  TField* f = nullptr;
  switch (Column.DataType) {
    case ftSmallint: f = new TSmallintField(nullptr); break;
    case ftInteger: f = new TIntegerField(nullptr); break;
    case ftWord: f = new TWordField(nullptr); break;
    case ftAutoInc: f = new TAutoIncField(nullptr); break;
    case ftLargeint: f = new TLargeintField(nullptr); break;
    case ftFloat: f = new TFloatField(nullptr); break;
    case ftCurrency: f = new TCurrencyField(nullptr); break;
    case ftBCD: {
      auto* b = new TBCDField(nullptr);
      if (Column.Precision > 0) b->SetPrecision(std::min(Column.Precision, 15));
      f = b;
      break;
    }
    case ftBoolean: f = new TBooleanField(nullptr); break;
    case ftDate: f = new TDateField(nullptr); break;
    case ftTime: f = new TTimeField(nullptr); break;
    case ftDateTime: f = new TDateTimeField(nullptr); break;
    case ftMemo:
    case ftFmtMemo: f = new TMemoField(nullptr); break;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: f = new TBlobField(nullptr); break;
    case ftFixedChar: {
      auto* s = new TStringField(nullptr);
      s->SetFixedChar(true);
      f = s;
      break;
    }
    default: f = new TStringField(nullptr); break;
  }
  // Both types share TStringField, so the column's own type has to be set afterwards.
  if (Column.DataType == ftFixedChar || Column.DataType == ftWideString)
    f->SetDataType(Column.DataType);
  // A size of 0 is copied only for ftString fields and, below, ftBCD columns; other fields then
  // keep the size they already have.
  if (Column.Size > 0 || f->DataType() == ftString) f->FSize = Column.Size;
  if (Column.DataType == ftBCD) f->FSize = Column.Size;
  return f;
}

void TDataSet::Reset() {
  FRecNo = -1;
  FCurrent = nullptr;
}

// Reads the next row into FScratch and swaps it into the ring. With a window of 100, row 105 lands
// in slot 5 and displaces row 5. FCurrent may point at that slot, so callers must call SetCurrent
// again after fetching.
bool TDataSet::FetchOne() {
  if (!FSource->Fetch(FScratch)) {
    // The end of the stream is what fixes the count; a reread that ends sooner lowers it.
    FRowCount = FFetched;
    return false;
  }
  TRow& slot = FWindow[size_t(FFetched % WindowSize)];
  slot.swap(FScratch);
  ++FFetched;
  if (FRowCount >= 0 && FFetched > FRowCount)
    FRowCount = -1;  // the result grew since it was counted
  return true;
}

// Makes row Index available in the window, or returns false if the result ends before it. It does
// not move the cursor.
bool TDataSet::Reach(int64_t Index) {
  if (Index < 0) return false;
  if (HasRow(Index)) return true;
  if (FRowCount >= 0 && Index >= FRowCount) return false;
  // With a window of 100 and 250 rows read, rows 150 to 249 are held; asking for row 20 restarts
  // the stream and reads 21 rows. Going back past the window thus costs a full reread up to the
  // target.
  if (Index < FFetched) {
    // Before the window: read the result again from its start.
    FSource->Restart();
    FFetched = 0;
    FCurrent = nullptr;
  }
  while (FFetched <= Index)
    if (!FetchOne()) return false;
  return true;
}

void TDataSet::SetCurrent(int64_t Index) {
  FRecNo = Index;
  FCurrent = RowAt(Index);
}

void TDataSet::Scrolled(int64_t OldRecNo) {
  // The event runs before the links are told, so they see whatever position the handler leaves.
  Fire(AfterScroll, this);
  NotifyLinks(lnScrolled, int(FRecNo - OldRecNo));
}

void TDataSet::NotifyLinks(int Kind, int Distance) {
  // Held-back notices are merged: scroll distances are dropped, and one general change, plus an
  // active notice if there was one, is sent later.
  if (FDisableCount > 0) {
    FPendingChange = true;
    if (Kind == lnActive) FPendingActive = true;
    return;
  }
  // Looping over a copy keeps the iteration valid, and the search in FLinks skips a link removed
  // meanwhile without touching the object, which may be gone.
  const std::vector<TDataLink*> links = FLinks;  // a handler may detach a link
  for (TDataLink* link : links) {
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) continue;
    switch (Kind) {
      case lnActive: link->ActiveChanged(); break;
      case lnScrolled: link->DataSetScrolled(Distance); break;
      default: link->DataSetChanged(); break;
    }
  }
}

void TDataSet::First() {
  CheckActive();
  Fire(BeforeScroll, this);
  const int64_t old = FRecNo;
  if (Reach(0)) {
    SetCurrent(0);
    FBof = true;
    FEof = false;
  } else {
    Reset();
    FBof = FEof = true;
  }
  Scrolled(old);
}

void TDataSet::Last() {
  CheckActive();
  Fire(BeforeScroll, this);
  const int64_t old = FRecNo;
  // An unknown count forces a read to the end; a known one lets Reach go straight to the last row.
  if (FRowCount < 0)
    while (FetchOne()) {}
  if (FRowCount > 0 && Reach(FRowCount - 1)) {
    SetCurrent(FRowCount - 1);
    FBof = false;
    FEof = true;
  } else {
    Reset();
    FBof = FEof = true;
  }
  Scrolled(old);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Returns the distance really moved. With 10 rows and the cursor at 7, MoveBy(5) aims at 12, finds
// the end, settles on row 9, sets FEof and returns 2. Landing exactly on the last row leaves FEof
// false; only an attempt to go beyond sets it. The start works likewise: from row 3, MoveBy(-5)
// stops at 0 with FBof set and returns -3.
int TDataSet::MoveBy(int Distance) {
  CheckActive();
  if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
  if (FRecNo < 0) {  // no records
    FBof = FEof = true;
    return 0;
  }
  Fire(BeforeScroll, this);
  const int64_t old = FRecNo;
  FBof = FEof = false;
  int64_t target = FRecNo + Distance;
  if (Distance > 0) {
    if (!Reach(target)) {
      // Past the end: to the last row. Its number is known when the result
      // was read to its end before (the rows read since a restart may stop
      // short of it), else it is the last row read.
      target = (FRowCount >= 0 ? FRowCount : FFetched) - 1;
      FEof = true;
    }
  } else if (target < 0) {
    target = 0;
    FBof = true;
  }
  // This can fail for a row that existed earlier, since a restart reads the result anew and it may
  // have become shorter.
  if (!Reach(target)) {
    Reset();
    FBof = FEof = true;
    Scrolled(old);
    throw EDatabaseError(
        QStringLiteral("%1: the rows changed while they were read").arg(DisplayNameForErrors()));
  }
  SetCurrent(target);
  Scrolled(old);
  return int(target - old);
}

bool TDataSet::IsEmpty() const { return !FActive || FRecNo < 0; }

int TDataSet::RecordCount() {
  CheckActive();
  if (FRowCount < 0) {
    // Counting reads to the end and may push the current row out of the window, so the row is
    // fetched back and FCurrent set again. FRecNo is unchanged and no scroll event fires.
    const int64_t current = FRecNo;
    while (FetchOne()) {}
    if (current >= 0) {
      if (!Reach(current))
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(DisplayNameForErrors()));
      SetCurrent(current);
    }
  }
  return int(FRowCount);
}

TBookmark TDataSet::GetBookmark() const {
  TBookmark b;
  if (!FActive || FRecNo < 0) return b;
  // A bookmark is the dataset's serial plus a row number. The serial is given at construction, so
  // a bookmark survives closing and reopening but then names a position, not the same record.
  b.FOwnerId = FSerial;
  b.FRecNo = FRecNo;
  return b;
}

// While the count is unknown, a row number beyond the end still passes here, and GotoBookmark
// raises when it cannot reach it.
bool TDataSet::BookmarkValid(const TBookmark& Bookmark) const {
  return !Bookmark.IsEmpty() && FActive && Bookmark.FOwnerId == FSerial &&
         (FRowCount < 0 || Bookmark.FRecNo < FRowCount);
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.IsEmpty()) return;
  CheckActive();
  if (Bookmark.FOwnerId != FSerial)
    throw EDatabaseError(
        QStringLiteral("%1: the bookmark belongs to another dataset").arg(DisplayNameForErrors()));
  Fire(BeforeScroll, this);
  const int64_t old = FRecNo;
  if (!Reach(Bookmark.FRecNo)) {
    // Stay where we were.
    if (old >= 0 && Reach(old)) SetCurrent(old);
    throw EDatabaseError(QStringLiteral("%1: Record not found").arg(DisplayNameForErrors()));
  }
  SetCurrent(Bookmark.FRecNo);
  FBof = FEof = false;
  Scrolled(old);
}

void TDataSet::DisableControls() { ++FDisableCount; }

// Calls nest, and only the last matching one sends the notices; a surplus call does nothing.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  const bool active = FPendingActive, changed = FPendingChange;
  // Cleared before sending, so that changes a link causes during the notices are recorded afresh.
  // An active notice also set FPendingChange, so links get ActiveChanged followed by
  // DataSetChanged.
  FPendingActive = FPendingChange = false;
  if (active) NotifyLinks(lnActive, 0);
  if (changed) NotifyLinks(lnChanged, 0);
}

TField* TDataSet::FindField(const QString& FieldName) const {
  for (TField* f : FFields)
    if (f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const QString& FieldName) const {
  TField* f = FindField(FieldName);
  if (!f)
    throw EDatabaseError(
        QStringLiteral("%1: Field '%2' not found").arg(DisplayNameForErrors(), FieldName));
  return f;
}

TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= int(FFields.size()))
    throw EListError(
        QStringLiteral("%1: List index out of bounds (%2)").arg(DisplayNameForErrors()).arg(Index));
  return FFields[size_t(Index)];
}

QStringList TDataSet::GetFieldNames() const {
  QStringList names;
  for (TField* f : FFields) names << f->FieldName();
  return names;
}

QVariant TDataSet::FieldValues(const QString& FieldName) const {
  return FieldByName(FieldName)->Value();
}

double TDataSet::GetFieldValue(const QString& FieldName) const {
  return FieldByName(FieldName)->ValueAsDouble();
}

// An unbound field, an empty or closed dataset and a number past the row's end all give null
// instead of raising. The reference is into the window, so use it before the cursor moves.
const QVariant& TDataSet::ColumnValue(int FieldNo) const {
  if (!FCurrent || FieldNo < 1 || FieldNo > int(FCurrent->size())) return kNullValue;
  return (*FCurrent)[size_t(FieldNo - 1)];
}

// Estimates memory from capacities, not lengths, with two bytes per QString character. FScratch
// counts too, because after a swap it holds the storage of the displaced row.
qint64 TDataSet::BufferedBytes() const {
  auto rowBytes = [](const TRow& row) {
    qint64 n = qint64(row.capacity() * sizeof(QVariant));
    for (const QVariant& v : row) {
      switch (v.metaType().id()) {
        case QMetaType::QString: n += qint64(v.toString().capacity()) * 2; break;
        case QMetaType::QByteArray: n += v.toByteArray().capacity(); break;
        default: break;
      }
    }
    return n;
  };
  qint64 total = qint64(FWindow.capacity() * sizeof(TRow)) + rowBytes(FScratch);
  for (const TRow& row : FWindow) total += rowBytes(row);
  return total;
}

void TDataSet::AddField(TField* Field) {
  if (std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) FFields.push_back(Field);
}

void TDataSet::RemoveField(TField* Field) noexcept {
  FFields.erase(std::remove(FFields.begin(), FFields.end(), Field), FFields.end());
}

}  // namespace vz
