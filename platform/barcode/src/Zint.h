#pragma once
// An encoder symbol owned for the length of one call.
#include <zint.h>

#include <memory>

namespace vz {

struct TZintDeleter {
  void operator()(zint_symbol* S) const { ZBarcode_Delete(S); }
};
using TZintSymbol = std::unique_ptr<zint_symbol, TZintDeleter>;

}  // namespace vz
