#pragma once
// TFormPanel: a panel into whose client area a form is docked through the
// Form property.
//
// Docking a form hides the form docked before (which gets back its own border
// icons, border style, form style and parent), remembers the new form's own
// settings, takes away its border icons and border, makes it a child of the
// panel sized to the client area inside the panel's border and bevels, and
// shows it. Form gives nullptr once the docked form no longer exists.
// Resizing the panel resizes the docked form; destroying the panel undocks.

#include "ui/Controls.h"
#include "ui/Forms.h"
#include <QPointer>

namespace vz {

class TFormPanel : public TPanel {
  Q_OBJECT
public:
  explicit TFormPanel(TComponent* AOwner, QWidget* Parent = nullptr);
  ~TFormPanel() override;
  QString ClassName() const override { return QStringLiteral("TFormPanel"); }

  TForm* Form() const;
  void SetForm(TForm* Value);  // nullptr undocks

protected:
  void resizeEvent(QResizeEvent* Event) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  struct Saved {
    TBorderIcons BorderIcons = 0;
    TFormBorderStyle BorderStyle = bsSizeable;
    TFormStyle FormStyle = fsNormal;
    QPointer<QWidget> Parent;
    TAlign Align = alNone;
    QRect Geometry;
  };
  void Undock();
  void PlaceForm();
  QPointer<TForm> FForm;
  Saved FSaved;
};

}  // namespace vz
