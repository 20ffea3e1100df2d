// Showing the preview window and printing. These steps belong with the
// preview window; until it exists they do nothing.
#include "preview/vzPrev.h"

namespace vz {

void TCustomvzPrev::ShowModal() {}

void TCustomvzPrev::Show() {}

void TCustomvzPrev::Close() {}

void TCustomvzPrev::Print() {}

void TCustomvzPrev::PrintWithDialog() {}

bool TCustomvzPrev::Display(int Page) {
  (void)Page;
  return false;
}

bool TCustomvzPrev::PrepareForm() { return false; }

void TCustomvzPrev::ApplyImageVisible() {}

}  // namespace vz
