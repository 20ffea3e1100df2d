#pragma once
// What kind of number a value read from a database or passed to Format holds.
#include <QMetaType>
#include <QVariant>

namespace vz::data {

// Any of C++'s integer types (bool is no integer here).
inline bool IsIntegerVariant(const QVariant& V) {
  switch (V.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
  }
}

inline bool IsFloatVariant(const QVariant& V) {
  const int Id = V.metaType().id();
  return Id == QMetaType::Double || Id == QMetaType::Float;
}

// A value that converts to a number without parsing text: the integers, the
// floating-point types and bool.
inline bool IsNumberVariant(const QVariant& V) {
  return IsIntegerVariant(V) || IsFloatVariant(V) || V.metaType().id() == QMetaType::Bool;
}

}  // namespace vz::data
