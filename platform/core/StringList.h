#pragma once
// TStringList: an ordered list of strings, each with an optional object
// pointer (not owned), optionally kept sorted. The default comparison is
// case-insensitive (Unicode simple case folding, then code-unit order), the
// same on every machine.

#include "core/Component.h"
#include "core/Encoding.h"
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace vz {

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TPersistent {
public:
  TStringList() = default;
  explicit TStringList(const QStringList& Lines);

  int Count() const { return int(FItems.size()); }
  // Index outside 0..Count-1 raises EListError ("List index out of bounds (5)").
  QString Strings(int Index) const;
  QString operator[](int Index) const { return Strings(Index); }
  // Raises EListError on a sorted list.
  void SetStrings(int Index, const QString& S);
  TObject* Objects(int Index) const;
  void SetObjects(int Index, TObject* Object);

  // Appends (or, when sorted, inserts in order) and returns the index. On a
  // sorted list a duplicate is ignored (dupIgnore, returns the existing
  // index), accepted, or refused with EListError (dupError).
  int Add(const QString& S);
  int AddObject(const QString& S, TObject* Object);
  void AddStrings(const QStringList& Lines);
  void AddStrings(const TStringList& Lines);
  // Raises EListError on a sorted list.
  void Insert(int Index, const QString& S);
  void InsertObject(int Index, const QString& S, TObject* Object);
  void Delete(int Index);
  // Deletes Count strings from Index on at once (one change); the range must
  // lie within the list (EListError otherwise).
  void Delete(int Index, int Count);
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);

  // -1 when not there; uses the list's comparison (binary search when sorted).
  int IndexOf(const QString& S) const;
  int IndexOfObject(const TObject* Object) const;
  // On a sorted list: true and the index when found, else false and the
  // index where S would go. Raises EListError on an unsorted list.
  bool Find(const QString& S, int& Index) const;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);  // sorts at once when turned on
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);  // re-sorts a sorted list
  void Sort();
  // Sorts with Compare(List, Index1, Index2) < 0 meaning Index1 goes first
  // (stable).
  void CustomSort(const std::function<int(const TStringList&, int, int)>& Compare);

  // Lines joined, each followed by LineBreak ("\n" by default).
  QString Text() const;
  // Replaces the content by the lines of Value (CR LF, LF or CR end a line;
  // a final line break adds no empty line).
  void SetText(const QString& Value);
  QString LineBreak() const { return FLineBreak; }
  void SetLineBreak(const QString& Value) { FLineBreak = Value; }
  // "Name=Value" lines.
  QString Names(int Index) const;
  QString Values(const QString& Name) const;
  void SetValues(const QString& Name, const QString& Value);  // empty Value deletes the line
  int IndexOfName(const QString& Name) const;

  // The encoding is decided from a byte-order mark, else UTF-8 when the file
  // is valid UTF-8, else code page 932. A file that cannot be read raises
  // EFOpenError.
  void LoadFromFile(const QString& FileName);
  void LoadFromStream(TStream& Stream);
  // The encoding LoadFromFile/LoadFromStream found last.
  TTextEncoding Encoding() const { return FEncoding; }
  // Writes Text(), replacing the file whole (EFCreateError when it cannot be
  // created, EWriteError when writing fails; the old file then stays).
  void SaveToFile(const QString& FileName, TTextEncoding Encoding = TTextEncoding::UTF8) const;
  void SaveToStream(TStream& Stream, TTextEncoding Encoding = TTextEncoding::UTF8) const;

  QStringList ToStringList() const;
  void Assign(const TPersistent* Source) override;  // from another TStringList
  QString ClassName() const override { return QStringLiteral("TStringList"); }

  // Changes are announced after each change, or once at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // < 0, 0, > 0 under the list's rule (CaseSensitive or not).
  virtual int CompareStrings(const QString& S1, const QString& S2) const;

private:
  struct Item {
    QString S;
    TObject* Object = nullptr;
  };
  void CheckIndex(int Index) const;
  void Changing();
  void Changed();
  void InsertItem(int Index, const QString& S, TObject* Object);
  // A deque: deleting from the front (a list consumed as it is printed)
  // costs what is deleted, not what is left.
  std::deque<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  QString FLineBreak = QStringLiteral("\n");
  TTextEncoding FEncoding = TTextEncoding::UTF8;
  int FUpdateCount = 0;
  bool FChangedPending = false;
};

}  // namespace vz
