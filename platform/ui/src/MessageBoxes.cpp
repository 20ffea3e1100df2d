// Message boxes, and the hook that answers them in tests.
#include "ui/Forms.h"

#include "core/Finally.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace vz {

namespace {

TMessageBoxHook g_boxHook;

}  // namespace

// ---- Message boxes -------------------------------------------------------------
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook) {
  // The old hook is moved out first and returned, so a caller can put it back later and hooks can
  // be nested.
  TMessageBoxHook Old = std::move(g_boxHook);
  g_boxHook = std::move(Hook);
  return Old;
}

int MessageBox(const QString& Text, const QString& Caption, unsigned Flags) {
  // With a hook set no box is built, and the hook's answer is returned unchecked.
  if (g_boxHook) return g_boxHook(Text, Caption, Flags);
  // No parent widget: a box on the stack must not be freed with a window that
  // goes away while the box is open. Application-modal all the same.
  QMessageBox Box;
  Box.setObjectName(QStringLiteral("MessageBox"));
  Box.setWindowTitle(Caption);
  Box.setText(Text);
  switch (Flags & MB_ICONMASK) {
    case MB_ICONHAND: Box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: Box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: Box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: Box.setIcon(QMessageBox::Information); break;
    default: Box.setIcon(QMessageBox::NoIcon); break;
  }
  struct Btn {
    QMessageBox::StandardButton Std;
    int Id;
  };
  // The order counts: the default button is picked by index, and the last entry stands in for a
  // missing Cancel. It does not set the layout, because Qt arranges standard buttons itself.
  std::vector<Btn> Buttons;
  switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL: Buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      Buttons = {{QMessageBox::Abort, IDABORT},
                 {QMessageBox::Retry, IDRETRY},
                 {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      Buttons = {
          {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: Buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL:
      Buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default: Buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons All;
  for (const Btn& B : Buttons) All |= B.Std;
  Box.setStandardButtons(All);
  // The default-button bits hold a zero-based index shifted left by 8. MB_YESNO with 0x100 gives
  // 1, the No button; the same bits with a lone OK button are clamped to 0.
  const size_t Def = std::min(Buttons.size() - 1, size_t((Flags & MB_DEFMASK) >> 8));
  Box.setDefaultButton(Buttons[Def].Std);
  bool HasCancel = false;
  for (const Btn& B : Buttons) HasCancel |= B.Id == IDCANCEL;
  // Escape needs a button to stand for: Cancel where there is one, otherwise the last, so No for
  // MB_YESNO and OK for a lone OK.
  Box.setEscapeButton(HasCancel ? QMessageBox::Cancel : Buttons.back().Std);
  // Keep the busy cursor from hiding the box's arrow.
  const TCursor SaveCursor = Screen()->Cursor();
  Screen()->SetCursor(crDefault);
  TFinally Restore([&] { Screen()->SetCursor(SaveCursor); });
  Box.exec();
  // Buttons are matched by pointer to get back from Qt's button to the ID. When none matches, the
  // result below is the one that Escape would give.
  QAbstractButton* Clicked = Box.clickedButton();
  for (const Btn& B : Buttons)
    if (Clicked && Box.button(B.Std) == Clicked) return B.Id;
  return HasCancel ? IDCANCEL : Buttons.back().Id;
}
}  // namespace vz
