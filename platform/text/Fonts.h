#pragma once
// Font set-up of the process: the face-name aliases (Windows face names that
// stored forms use, resolved to installed fonts) and the text painter of the
// canvas. Call InitFonts() once before the Qt application object exists.
// When the Japanese families that the aliases name are not installed, it says
// so once on standard error, with the Debian packages that provide them.

namespace vz::text {

void InitFonts();

}  // namespace vz::text
