#pragma once
// Small types shared by the user-interface services: window handles, shift
// states and mouse buttons, control alignment.

#include "core/Component.h"
#include "graphics/Graphics.h"
#include <Qt>
#include <QtGlobal>
#include <cstdint>
#include <functional>

class QWidget;

namespace vz {

// A window handle as the components pass it around: the Qt widget itself.
using HWND = QWidget*;

// Keyboard modifiers and mouse buttons held during an input event.
enum TShiftStateFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = unsigned;
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers,
                             Qt::MouseButtons Buttons = Qt::NoButton);

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Where a control sits in its parent's client area.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned {
  akLeft = 1u << 0,
  akTop = 1u << 1,
  akRight = 1u << 2,
  akBottom = 1u << 3
};
using TAnchors = unsigned;

}  // namespace vz
