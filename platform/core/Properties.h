#pragma once
// Published properties: the list through which an object names its stored
// settings, each with a getter, a setter and a default. The component stream
// writes the values that differ from their defaults and reads them back by
// name through the setters.
//
//   void TFoo::Publish(TPropertyList& P) {
//     TComponent::Publish(P);
//     P.Integer("LeftMargin", [this] { return LeftMargin(); },
//               [this](int V) { SetLeftMargin(V); }).Default(0);
//     P.Enum("ZoomType", ZoomTypeIdents, [this] { return int(ZoomType()); },
//            [this](int V) { SetZoomType(TZoomType(V)); }).Default(ztWholePage);
//     P.Object("Font", Font());          // written as Font.Height, Font.Name, ...
//     P.Component("DataSet", [this] { return DataSet(); },
//                 [this](TComponent* C) { SetDataSet(dynamic_cast<TDataSet*>(C)); });
//   }
//
// Without a Default: ordinal kinds (integer, Boolean, enumeration, set) are
// always written; strings are written when not empty, floats when not 0,
// component references when not nil (as the framework stores them).

#include "core/Component.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vz {

// One named value of an enumeration, or one member of a set (Value is then
// the bit number).
struct TEnumIdent {
  int64_t Value;
  const char* Name;
};
using TIdentTable = std::span<const TEnumIdent>;

// Name of Value in Table, or an empty string.
QString IdentOf(TIdentTable Table, int64_t Value);
// Value of the (case-insensitive) Name in Table; false when not there.
bool ValueOf(TIdentTable Table, const QString& Name, int64_t& Value);

enum class TPropertyKind {
  Integer,  // 32-bit signed
  Int64,
  Boolean,
  Float,  // double
  String,
  Enum,       // an identifier from Idents (integers allowed when IntegerFallback)
  Set,        // bits; member names from Idents
  Ident,      // a free identifier (an event handler's name, for instance)
  Object,     // a sub-object: its own published properties, written as Name.Prop
  Component,  // a reference to another component, written by name
};

struct TPropertyInfo {
  QString Name;
  TPropertyKind Kind = TPropertyKind::Integer;
  // Integer, Int64, Boolean (0/1), Enum, Set (bits).
  std::function<int64_t()> GetOrd;
  std::function<void(int64_t)> SetOrd;
  std::function<double()> GetFloat;
  std::function<void(double)> SetFloat;
  // String, Ident.
  std::function<QString()> GetText;
  std::function<void(const QString&)> SetText;
  std::function<TComponent*()> GetComponent;
  std::function<void(TComponent*)> SetComponent;
  TPersistent* Instance = nullptr;  // Object
  // Object: lists the sub-object's properties instead of its own Publish
  // (for classes that publish nothing themselves).
  std::function<void(TPropertyList&)> PublishFn;
  TIdentTable Idents;
  bool IntegerFallback = false;  // Enum: values without a name are stored as integers
  // Default: a value equal to it is not written.
  bool HasDefault = false;
  bool Always = false;  // written whatever the value
  int64_t DefaultOrd = 0;
  double DefaultFloat = 0;
  QString DefaultText;
  std::function<bool()> StoredFn;  // false: not written

  TPropertyInfo& Default(int V) { return Default(int64_t(V)); }
  TPropertyInfo& Default(unsigned V) { return Default(int64_t(V)); }
  TPropertyInfo& Default(int64_t V) {
    HasDefault = true;
    DefaultOrd = V;
    return *this;
  }
  TPropertyInfo& Default(bool V) { return Default(int64_t(V ? 1 : 0)); }
  TPropertyInfo& Default(double V) {
    HasDefault = true;
    DefaultFloat = V;
    return *this;
  }
  TPropertyInfo& Default(const QString& V) {
    HasDefault = true;
    DefaultText = V;
    return *this;
  }
  TPropertyInfo& Default(const char* V) { return Default(QString::fromUtf8(V)); }
  TPropertyInfo& WriteAlways() {
    Always = true;
    return *this;
  }
  TPropertyInfo& Stored(bool V) {
    StoredFn = [V] { return V; };
    return *this;
  }
  TPropertyInfo& Stored(std::function<bool()> Fn) {
    StoredFn = std::move(Fn);
    return *this;
  }

  bool CanWrite() const;  // has both getter and setter (Object: an instance)
  // Whether the writer stores the current value (stored, and not the default).
  bool IsStored() const;
};

// The methods return the entry just added, valid until the next one is
// added (to set its default).
class TPropertyList {
public:
  TPropertyList() = default;
  // The published properties of Instance (calls Instance->Publish).
  explicit TPropertyList(TPersistent* Instance);
  // The properties of a sub-object entry (its PublishFn, else its Publish).
  static TPropertyList Of(const TPropertyInfo& Object);

  TPropertyInfo& Integer(const QString& Name, std::function<int()> Get,
                         std::function<void(int)> Set);
  TPropertyInfo& Int64(const QString& Name, std::function<int64_t()> Get,
                       std::function<void(int64_t)> Set);
  TPropertyInfo& Boolean(const QString& Name, std::function<bool()> Get,
                         std::function<void(bool)> Set);
  TPropertyInfo& Float(const QString& Name, std::function<double()> Get,
                       std::function<void(double)> Set);
  TPropertyInfo& String(const QString& Name, std::function<QString()> Get,
                        std::function<void(const QString&)> Set);
  TPropertyInfo& Enum(const QString& Name, TIdentTable Idents, std::function<int()> Get,
                      std::function<void(int)> Set);
  TPropertyInfo& Set(const QString& Name, TIdentTable Members, std::function<uint64_t()> Get,
                     std::function<void(uint64_t)> Set);
  TPropertyInfo& Ident(const QString& Name, std::function<QString()> Get,
                       std::function<void(const QString&)> Set);
  // A TColor (int32: 0x00BBGGRR or a system colour): written as its colour
  // name (clWhite, clBtnFace) when it has one, else as an integer.
  TPropertyInfo& Color(const QString& Name, std::function<int32_t()> Get,
                       std::function<void(int32_t)> Set);
  // A TCursor: written as its name (crHourGlass) when it has one.
  TPropertyInfo& Cursor(const QString& Name, std::function<TCursor()> Get,
                        std::function<void(TCursor)> Set);
  // A sub-object (font, pen, collection); nullptr is not written. Its
  // properties are those its Publish lists, or those PublishFn lists.
  TPropertyInfo& Object(const QString& Name, TPersistent* Instance);
  TPropertyInfo& Object(const QString& Name, TPersistent* Instance,
                        std::function<void(TPropertyList&)> PublishFn);
  TPropertyInfo& Component(const QString& Name, std::function<TComponent*()> Get,
                           std::function<void(TComponent*)> Set);

  const std::vector<TPropertyInfo>& Items() const { return FItems; }
  int Count() const { return int(FItems.size()); }
  // Case-insensitive; nullptr when there is no such property.
  const TPropertyInfo* Find(const QString& Name) const;
  // The entry of a property already listed, so that a descendant whose
  // constructor changes an inherited value can give it its own default
  // (stored values are those that differ from the class's own defaults).
  // Raises EListError when there is no such property.
  TPropertyInfo& Entry(const QString& Name);

private:
  TPropertyInfo& Add(const QString& Name, TPropertyKind Kind);
  std::vector<TPropertyInfo> FItems;
};

// The colour names that Color properties use (clBlack ... clInfoBk, clNone, clDefault).
TIdentTable ColorIdents();
// The cursor names (crDefault ... crHandPoint).
TIdentTable CursorIdents();

}  // namespace vz
