#pragma once
// The per-user store of forms (custom paper sizes), shared by all printers and
// kept across program runs. The file is read afresh on every call and written
// atomically; a damaged file or entry is ignored, never half-used.

#include <QString>
#include <cstdint>
#include <vector>

namespace vz::forms {

struct TForm {
  QString Name;               // 1..63 characters, no control characters
  int Width = 0, Height = 0;  // 0.001 mm
  int Left = 0, Top = 0, Right = 0,
      Bottom = 0;  // printable area, 0.001 mm from the top-left corner
  int Id = 0;      // stable: gives the form's paper number
};

QString StorePath();  // VZ_FORMS_FILE, else $XDG_CONFIG_HOME/vzprint/forms.json
std::vector<TForm> Load();
bool Save(const std::vector<TForm>& Forms);
// Checks a form's name and geometry.
bool IsValid(const TForm& F);
// Paper number under which a printer that accepts custom sizes lists the form.
int16_t PaperNumber(const TForm& F);
constexpr int kFirstFormNumber = 8192;
constexpr int kMaxFormId = 24000;

}  // namespace vz::forms
