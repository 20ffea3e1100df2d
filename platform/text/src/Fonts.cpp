#include "text/Fonts.h"
#include "TextInternal.h"
#include "VzAliasesConf.h"

#include <fontconfig/fontconfig.h>

namespace vz::text {

namespace detail {

void EnsureFontConfig() {
  static FcConfig* LoadedInto = nullptr;
  FcConfig* Current = FcConfigGetCurrent();  // builds the default configuration once
  if (!Current || Current == LoadedInto) return;
  // The aliases go after the system's rules; their binding keeps them ahead
  // of generic families whatever those rules added.
  if (FcConfigParseAndLoadFromMemory(Current, reinterpret_cast<const FcChar8*>(kVzAliasesConf), FcTrue))
    LoadedInto = Current;
}

}  // namespace detail

void InitFonts() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  detail::EnsureFontConfig();
  SetTextRunPainter(&detail::PaintTextRun);
}

}  // namespace vz::text
