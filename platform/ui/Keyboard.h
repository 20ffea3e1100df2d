#pragma once
// The keyboard state of the user-interface thread: one byte per virtual key
// (bit 0x80: key down, bit 0x01: toggled on), and synthesised key strokes.
//
// The table starts with every key up. SetKeyboardState replaces it; the
// modifier keys Shift, Control and Alt additionally read as down while the
// window system reports them held (QGuiApplication::queryKeyboardModifiers),
// unless a test has fixed the live modifiers with SetKeyboardModifierSource.
// keybd_event presses and releases keys in the table; Print Screen pressed
// while Alt is down puts a bitmap of the active window on the clipboard, and
// without Alt a bitmap of the whole screen.

#include <Qt>
#include <cstdint>
#include <functional>

namespace vz {

enum : uint8_t {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_CANCEL = 0x03,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_F1 = 0x70,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// keybd_event flags.
enum : uint32_t { KEYEVENTF_EXTENDEDKEY = 0x1, KEYEVENTF_KEYUP = 0x2 };

constexpr int KeyboardStateSize = 256;

// Copies the 256 state bytes into KeyState. Always succeeds (true).
bool GetKeyboardState(uint8_t* KeyState);
// Replaces the 256 state bytes. A null pointer is refused (false).
bool SetKeyboardState(const uint8_t* KeyState);
// Presses (or with KEYEVENTF_KEYUP releases) virtual key Vk. A press flips the
// toggle bit. Left/right variants of Shift, Control and Alt also set the
// generic key.
void keybd_event(uint8_t Vk, uint8_t Scan, uint32_t Flags, uintptr_t ExtraInfo);

// Where the live modifier state comes from; an empty function restores the
// window system's. Tests install a fixed source.
using TKeyboardModifierSource = std::function<Qt::KeyboardModifiers()>;
void SetKeyboardModifierSource(TKeyboardModifierSource Source);
// Every key up again (the state at process start).
void ResetKeyboardState();

// The virtual key of a Qt key code (0 when it has none).
uint16_t VirtualKeyFromQt(int QtKey);

}  // namespace vz
