// The screen: its size, work area and resolution, the process-wide cursor and
// the list of forms.
#include "ui/Forms.h"

#include "core/Exceptions.h"

#include <QCursor>
#include <QApplication>
#include <QScreen>

namespace vz {

namespace {

Qt::CursorShape CursorShape(TCursor C) {
  switch (C) {
    case crNone: return Qt::BlankCursor;
    case crArrow: return Qt::ArrowCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // Values without a case get the arrow. SetCursor handles crDefault itself by removing the
    // override, so it does not come here from there.
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

// ---- Screen ------------------------------------------------------------------
TScreen* Screen() {
  // Built on the first call and shared by all callers, who must not delete it.
  static TScreen S;
  return &S;
}

int TScreen::Width() const {
  QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().width() : 0;
}

int TScreen::Height() const {
  QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().height() : 0;
}

int TScreen::PixelsPerInch() const {
  QScreen* S = QGuiApplication::primaryScreen();
  // 96 stands in when there is no primary screen, so that code dividing or scaling by the result
  // has a usable value.
  return S ? qRound(S->logicalDotsPerInchY()) : 96;
}

TRect TScreen::WorkAreaRect() const {
  QScreen* S = QGuiApplication::primaryScreen();
  if (!S) return TRect{};
  const QRect R = S->availableGeometry();
  // Right and bottom are exclusive here, whereas QRect::right() is left + width - 1. A work area
  // 1920 wide starting at 0 gives a right edge of 1920, not 1919.
  return TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

// Qt keeps override cursors on a stack. FOverride records whether this object has pushed one, so a
// change replaces that entry instead of adding another, and a single restore on crDefault is
// enough. Without a GUI application only the value is remembered.
void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (Value == crDefault) {
    if (FOverride) QGuiApplication::restoreOverrideCursor();
    FOverride = false;
  } else if (FOverride) {
    QGuiApplication::changeOverrideCursor(QCursor(CursorShape(Value)));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(CursorShape(Value)));
    FOverride = true;
  }
}

TForm* TScreen::Forms(int Index) const {
  if (Index < 0 || Index >= FormCount())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FForms[size_t(Index)];
}

TForm* TScreen::ActiveForm() const {
  // The active window may be a dialog or other widget that belongs to a form, so the parents are
  // searched up to the nearest form.
  for (QWidget* W = QApplication::activeWindow(); W; W = W->parentWidget())
    if (auto* F = dynamic_cast<TForm*>(W)) return F;
  // When no form is found that way, the last active one still counts, but only while it is
  // visible.
  return FLastActive && FLastActive->isVisible() ? FLastActive.data() : nullptr;
}
}  // namespace vz
