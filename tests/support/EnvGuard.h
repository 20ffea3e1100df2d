#pragma once
// Sets an environment variable for a scope and puts the old value back. A null
// value unsets the variable for the scope.

#include <QByteArray>
#include <QtGlobal>

namespace vz::test {

class TEnvGuard {
public:
  TEnvGuard(const char* Name, const QByteArray& Value)
      : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
    if (Value.isNull()) qunsetenv(Name);
    else qputenv(Name, Value);
  }
  ~TEnvGuard() {
    if (FHad) qputenv(FName, FOld);
    else qunsetenv(FName);
  }
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

}  // namespace vz::test
