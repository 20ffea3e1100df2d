/*
 * Maps class names to component factories in one process-wide table. Names are lower-cased on
 * insert, removal and lookup, so case does not matter; an unknown name yields a
 * default-constructed factory.
 */
#include "streaming/Streaming.h"

#include <QHash>

namespace vz {

namespace {

struct Registry {
  QHash<QString, TComponentFactory> Factories;  // by lower-case class name
};

Registry& TheRegistry() {
  static Registry R;
  return R;
}

}  // namespace

void RegisterClass(const QString& ClassName, TComponentFactory Factory) {
  if (ClassName.isEmpty()) return;
  TheRegistry().Factories.insert(ClassName.toLower(), std::move(Factory));
}

void UnRegisterClass(const QString& ClassName) {
  TheRegistry().Factories.remove(ClassName.toLower());
}

TComponentFactory FindClass(const QString& ClassName) {
  return TheRegistry().Factories.value(ClassName.toLower());
}

}  // namespace vz
