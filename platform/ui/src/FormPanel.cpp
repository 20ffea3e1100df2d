#include "ui/FormPanel.h"

#include <QResizeEvent>
#include <algorithm>

namespace vz {

TFormPanel::TFormPanel(TComponent* AOwner, QWidget* Parent) : TPanel(AOwner, Parent) {}

TFormPanel::~TFormPanel() {
  try {
    Undock();
  } catch (...) {
    // Handlers of the form must not keep the panel from going.
  }
}

TForm* TFormPanel::Form() const {
  TForm* F = FForm.data();
  if (!F) return nullptr;
  // Only a live form counts (one being destroyed has left the screen's list).
  for (int I = 0; I < Screen()->FormCount(); ++I)
    if (Screen()->Forms(I) == F) return F;
  return nullptr;
}

void TFormPanel::SetForm(TForm* Value) {
  if (Value == Form()) {
    if (Value) PlaceForm();
    return;
  }
  Undock();
  if (!Value) return;
  FSaved.BorderIcons = Value->BorderIcons();
  FSaved.BorderStyle = Value->BorderStyle();
  FSaved.FormStyle = Value->FormStyle();
  FSaved.Parent = Value->Parent();
  FSaved.Align = Value->Align();
  FSaved.Geometry = Value->geometry();
  FForm = Value;
  Value->FreeNotification(this);
  Value->SetFormStyle(fsNormal);
  Value->SetBorderIcons(0);
  Value->SetBorderStyle(bsNone);
  Value->SetParent(this);
  PlaceForm();
  Value->Show();
}

void TFormPanel::Undock() {
  TForm* F = Form();
  FForm = nullptr;
  if (!F) return;
  F->RemoveFreeNotification(this);
  // The focus leaves the form first: once it is a window of its own again,
  // the panel's window would keep pointing into it (and dangle when it goes).
  if (QWidget* Top = window()) {
    QWidget* Focus = Top->focusWidget();
    if (Focus && (Focus == F || F->isAncestorOf(Focus))) Focus->clearFocus();
  }
  F->Hide();
  F->SetParent(FSaved.Parent.data());
  // The size first: a border that cannot be sized fixes the size it finds.
  if (FSaved.Geometry.isValid()) F->setGeometry(FSaved.Geometry);
  F->SetFormStyle(FSaved.FormStyle);
  F->SetBorderStyle(FSaved.BorderStyle);
  F->SetBorderIcons(FSaved.BorderIcons);
  F->SetAlign(FSaved.Align);
}

void TFormPanel::PlaceForm() {
  TForm* F = Form();
  if (!F) return;
  const TRect C = ClientRect();
  F->SetBounds(C.Left, C.Top, std::max(0, C.Width()), std::max(0, C.Height()));
}

void TFormPanel::resizeEvent(QResizeEvent* Event) {
  TPanel::resizeEvent(Event);
  PlaceForm();
}

void TFormPanel::Notification(TComponent* AComponent, TOperation Operation) {
  TPanel::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(FForm.data()))
    FForm = nullptr;
}

}  // namespace vz
