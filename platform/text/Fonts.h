#pragma once
// Font set-up of the process: the face-name aliases (Windows face names that
// stored forms use, resolved to installed fonts) and the text painter of the
// canvas. Call InitFonts() once before the Qt application object exists.

namespace vz::text {

void InitFonts();

}  // namespace vz::text
