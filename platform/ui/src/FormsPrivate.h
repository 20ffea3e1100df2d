#pragma once
// What the form, application and screen sources of this library share.

#include "ui/Forms.h"

#include <QEventLoop>

namespace vz {

struct TForm::ModalState {
  QEventLoop Loop;
  bool Destroyed = false;
  bool FreeAfter = false;
};

namespace uiprivate {

// The application object when it has been created, otherwise nullptr.
TApplication* ApplicationIfAny();
// Installs (once) the filter that gives forms the wheel and key events of
// their controls first.
void EnsureInputFilter();

}  // namespace uiprivate

}  // namespace vz
