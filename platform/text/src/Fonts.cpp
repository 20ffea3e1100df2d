#include "text/Fonts.h"

namespace vz::text {

void InitFonts() {}

}  // namespace vz::text
