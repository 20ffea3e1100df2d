#pragma once
// The demo's letter in vertical writing (vzdemo --document letter).

namespace vz {

class TCustomvzPrev;

// Records the letter as Prev's document: one A4 page.
void DrawLetter(TCustomvzPrev* Prev);

}  // namespace vz
