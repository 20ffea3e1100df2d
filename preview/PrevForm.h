#pragma once
// The preview window as the preview component needs it.
//
// The component finds, binds, shows and drives its window through this
// interface; the preview window (TvzPrevForm in preview_window/) implements
// it, and the factory below is defined with the window. The window's sources
// are built into the component's library, so a program that links the
// component always has its window.

namespace vz {

class TComponent;
class TCustomvzPrev;
class TForm;
class TObject;

class IvzPrevForm {
public:
  // Binds the window to Prev (nullptr is ignored), sets Prev's Form to the
  // window and applies Prev's window settings while the window is hidden.
  virtual void SetvzPrev(TCustomvzPrev* Prev) = 0;
  virtual void Show() = 0;
  // Returns when the window has closed, with its modal result.
  virtual int ShowModal() = 0;
  // The close command and the print command (print dialog, page range, then
  // the component's Print).
  virtual void CloseBtnClick(TObject* Sender) = 0;
  virtual void PrintBtnClick(TObject* Sender) = 0;
  // Shows the component's current page.
  virtual void DrawMetaImage() = 0;
  // Shows (the shade only when the component asks for it) or hides the page
  // image with its frame and shade.
  virtual void ShowPageImage(bool Visible) = 0;

protected:
  ~IvzPrevForm() = default;
};

// A new preview window owned by Owner, with the design's component name
// ("vzPrevForm", numbered when the owner has one already).
TForm* CreatevzPrevForm(TCustomvzPrev* Owner);

// The preview window that Component is, or nullptr when it is none.
IvzPrevForm* AsvzPrevForm(TComponent* Component);

}  // namespace vz
