#pragma once
// Upper case of the ASCII letters a to z only; every other character (the
// full-width letters among them) stays as it is. Names of components,
// printers and forms are compared this way.

#include <QString>

namespace vz {

inline QString AsciiUpperCase(const QString& S) {
  QString R = S;
  for (QChar& C : R)
    if (C.unicode() >= u'a' && C.unicode() <= u'z') C = QChar(char16_t(C.unicode() - 32));
  return R;
}

}  // namespace vz
