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

/// What Add does with a string a sorted list already holds.
enum TDuplicates {
  dupIgnore,  ///< nothing is added; Add returns the existing index
  dupAccept,  ///< the string is added again
  dupError    ///< Add raises EListError
};

/// An ordered list of strings, each with an optional object pointer (not
/// owned), optionally kept sorted (see the top of this header).
class TStringList : public TPersistent {
public:
  /// An empty, unsorted list.
  TStringList() = default;
  /// A list of the lines, in their order.
  explicit TStringList(const QStringList& Lines);

  /// The number of strings.
  int Count() const { return int(FItems.size()); }
  ///@{
  /// The string at Index. An index outside 0..Count-1 raises EListError
  /// ("List index out of bounds (5)").
  QString Strings(int Index) const;
  QString operator[](int Index) const { return Strings(Index); }
  ///@}
  /// Replaces the string at Index; raises EListError on a sorted list.
  void SetStrings(int Index, const QString& S);
  ///@{
  /// The object pointer kept with the string at Index (nullptr: none).
  TObject* Objects(int Index) const;
  void SetObjects(int Index, TObject* Object);
  ///@}

  ///@{
  /// Appends (or, when sorted, inserts in order) and returns the index. On a
  /// sorted list a duplicate is ignored (dupIgnore, returns the existing
  /// index), accepted, or refused with EListError (dupError).
  int Add(const QString& S);
  int AddObject(const QString& S, TObject* Object);
  ///@}
  ///@{
  /// Adds every line, as Add does, announcing the change once.
  void AddStrings(const QStringList& Lines);
  void AddStrings(const TStringList& Lines);
  ///@}
  ///@{
  /// Inserts before Index (Count: at the end); raises EListError on a sorted list.
  void Insert(int Index, const QString& S);
  void InsertObject(int Index, const QString& S, TObject* Object);
  ///@}
  /// Deletes the string at Index.
  void Delete(int Index);
  /// Deletes Count strings from Index on at once (one change); the range must
  /// lie within the list (EListError otherwise).
  void Delete(int Index, int Count);
  /// Deletes every string (no change announced when the list is empty).
  void Clear();
  /// Swaps two strings with their objects.
  void Exchange(int Index1, int Index2);
  /// Moves the string at CurIndex, with its object, to NewIndex.
  void Move(int CurIndex, int NewIndex);

  /// -1 when not there; uses the list's comparison (binary search when sorted).
  int IndexOf(const QString& S) const;
  /// The first index whose object pointer is Object; -1 when none is.
  int IndexOfObject(const TObject* Object) const;
  /// On a sorted list: true and the index when found, else false and the
  /// index where S would go. Raises EListError on an unsorted list.
  bool Find(const QString& S, int& Index) const;

  ///@{
  /// Whether the list keeps itself sorted; turning it on sorts at once.
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  ///@}
  ///@{
  /// What Add does with a duplicate on a sorted list.
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  ///@}
  ///@{
  /// Whether comparisons tell upper and lower case apart (off by default);
  /// changing it re-sorts a sorted list.
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  ///@}
  /// Sorts the list by CompareStrings.
  void Sort();
  /// Sorts with Compare(List, Index1, Index2) < 0 meaning Index1 goes first
  /// (stable).
  void CustomSort(const std::function<int(const TStringList&, int, int)>& Compare);

  ///@{
  /// The lines joined, each followed by LineBreak. Setting it replaces the
  /// content by the lines of Value (CR LF, LF or CR end a line; a final line
  /// break adds no empty line).
  QString Text() const;
  void SetText(const QString& Value);
  ///@}
  ///@{
  /// What Text puts after each line ("\n" by default).
  QString LineBreak() const { return FLineBreak; }
  void SetLineBreak(const QString& Value) { FLineBreak = Value; }
  ///@}
  /// The name of a "Name=Value" line (empty when the line has no "=").
  QString Names(int Index) const;
  /// The value of the first line named Name; empty when there is none.
  QString Values(const QString& Name) const;
  /// Sets the value of the line named Name, adding the line when there is
  /// none; an empty Value deletes the line.
  void SetValues(const QString& Name, const QString& Value);
  /// The index of the first line named Name; -1 when there is none.
  int IndexOfName(const QString& Name) const;

  ///@{
  /// Replaces the content by the lines of the file or of the stream from its
  /// position. The encoding is decided from a byte-order mark, else UTF-8
  /// when the bytes are valid UTF-8, else code page 932. A file that cannot
  /// be read raises EFOpenError.
  void LoadFromFile(const QString& FileName);
  void LoadFromStream(TStream& Stream);
  ///@}
  /// The encoding LoadFromFile/LoadFromStream found last.
  TTextEncoding Encoding() const { return FEncoding; }
  /// Writes Text(), replacing the file whole (EFCreateError when it cannot be
  /// created, EWriteError when writing fails; the old file then stays).
  void SaveToFile(const QString& FileName, TTextEncoding Encoding = TTextEncoding::UTF8) const;
  /// Writes Text() in the encoding at the stream's position.
  void SaveToStream(TStream& Stream, TTextEncoding Encoding = TTextEncoding::UTF8) const;

  /// The strings as a QStringList.
  QStringList ToStringList() const;
  /// Copies the strings, objects and settings of another TStringList; any
  /// other source goes to TPersistent::Assign.
  void Assign(const TPersistent* Source) override;
  /// "TStringList".
  QString ClassName() const override { return QStringLiteral("TStringList"); }

  ///@{
  /// Changes are announced after each change, or once at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  ///@}
  /// Fired after a change (once at the outermost EndUpdate).
  TNotifyEvent OnChange;
  /// Fired before a change (once, at the outermost BeginUpdate, for a batch).
  TNotifyEvent OnChanging;

  /// < 0, 0, > 0 under the list's rule (CaseSensitive or not).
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
