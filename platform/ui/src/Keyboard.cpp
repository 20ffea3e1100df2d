/*
 * Keeps one process-wide table with a byte per virtual key, where bit 0x80 means the key is down
 * and bit 0x01 is its toggle. keybd_event changes single keys through Press and Release, while
 * SetKeyboardState replaces the whole table. GetKeyboardState hands out a copy with the modifiers
 * held at that moment merged in, so its result can differ from the table. Pressing Print Screen
 * also puts a screen copy on the clipboard, and a separate function maps Qt keys to virtual keys.
 */
#include "ui/Keyboard.h"

#include "ui/Clipboard.h"

#include <QGuiApplication>
#include <array>
#include <cstring>

namespace vz {

namespace {

std::array<uint8_t, KeyboardStateSize> g_state{};
TKeyboardModifierSource g_modifiers;

// An installed source wins over the real keyboard. Without a QGuiApplication there is no platform
// to ask, so the answer is no modifiers.
Qt::KeyboardModifiers LiveModifiers() {
  if (g_modifiers) return g_modifiers();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Qt::NoModifier;
  return QGuiApplication::queryKeyboardModifiers();
}

// The generic key that a left/right variant also sets.
int GenericKey(uint8_t Vk) {
  switch (Vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return -1;
  }
}

void Press(int Vk) {
  uint8_t& B = g_state[size_t(Vk)];
  // A repeated press of a held key leaves the toggle alone. From 0x00, press, release, press,
  // release gives 0x81, 0x01, 0x80, 0x00.
  if (!(B & 0x80)) B ^= 0x01;  // a fresh press flips the toggle
  B |= 0x80;
}

void Release(int Vk) { g_state[size_t(Vk)] &= uint8_t(~0x80); }

bool KeyDown(int Vk) { return g_state[size_t(Vk)] & 0x80; }

}  // namespace

bool GetKeyboardState(uint8_t* KeyState) {
  if (!KeyState) return false;
  std::memcpy(KeyState, g_state.data(), g_state.size());
  const Qt::KeyboardModifiers M = LiveModifiers();
  // The live modifiers only add down bits, and only to the caller's copy: g_state, the toggles and
  // the left/right keys stay as they were.
  if (M & Qt::ShiftModifier) KeyState[VK_SHIFT] |= 0x80;
  if (M & Qt::ControlModifier) KeyState[VK_CONTROL] |= 0x80;
  if (M & Qt::AltModifier) KeyState[VK_MENU] |= 0x80;
  return true;
}

bool SetKeyboardState(const uint8_t* KeyState) {
  if (!KeyState) return false;
  std::memcpy(g_state.data(), KeyState, g_state.size());
  return true;
}

void keybd_event(uint8_t Vk, uint8_t /*Scan*/, uint32_t Flags, uintptr_t /*ExtraInfo*/) {
  const bool Up = Flags & KEYEVENTF_KEYUP;
  const int Generic = GenericKey(Vk);
  if (Up) {
    // Released before the check below, so that this key's own down bit does not count as a held
    // side.
    Release(Vk);
    if (Generic >= 0) {
      // The generic key stays down while the other side's key is held.
      const bool OtherHeld =
          (Generic == VK_SHIFT && (KeyDown(VK_LSHIFT) || KeyDown(VK_RSHIFT))) ||
          (Generic == VK_CONTROL && (KeyDown(VK_LCONTROL) || KeyDown(VK_RCONTROL))) ||
          (Generic == VK_MENU && (KeyDown(VK_LMENU) || KeyDown(VK_RMENU)));
      if (!OtherHeld) Release(Generic);
    }
    return;
  }
  Press(Vk);
  if (Generic >= 0) Press(Generic);
  if (Vk == VK_SNAPSHOT) {
    // Print Screen: Alt + Print Screen copies the active window, Print Screen
    // alone the whole screen.
    const bool Alt = KeyDown(VK_MENU) || (LiveModifiers() & Qt::AltModifier);
    TBitmap Shot = Alt ? CaptureActiveWindow() : CaptureScreen();
    if (!Shot.Empty()) Clipboard()->Assign(Shot);
  }
}

void SetKeyboardModifierSource(TKeyboardModifierSource Source) { g_modifiers = std::move(Source); }

void ResetKeyboardState() { g_state.fill(0); }

// Letters, digits and function keys go by their offset, so Qt::Key_C gives 0x41 + 2 = 0x43. Shift,
// Control and Alt give the generic key, not a left or right one. A key with no counterpart here
// gives 0.
uint16_t VirtualKeyFromQt(int QtKey) {
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return uint16_t(0x41 + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return uint16_t(0x30 + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return uint16_t(VK_F1 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    default: return 0;
  }
}

}  // namespace vz
