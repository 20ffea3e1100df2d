#pragma once
// The link between the preview component and its preview window.
//
// The component (library vz_preview) creates, finds and drives preview
// windows, but the window (library vz_preview_window) is built on the
// component. So that neither library needs the other at link time in both
// directions, the window library installs a table of its operations here
// when it is linked into a program (RegisterPreviewWindow in VZPREVFRM.h);
// the component calls through it. Without the window library there is no
// table: the component then has no preview window to create.

namespace vz {

class TComponent;
class TCustomvzPrev;
class TForm;
class TObject;

struct TvzPrevFormLink {
  // A new preview window owned by Owner (its component name "vzPrevForm").
  TForm* (*Create)(TCustomvzPrev* Owner);
  // Whether Component is a preview window.
  bool (*IsPrevForm)(const TComponent* Component);
  // The window's vzPrev setter.
  void (*Bind)(TForm* Form, TCustomvzPrev* Prev);
  // The window's Show and ShowModal.
  void (*Show)(TForm* Form);
  int (*ShowModal)(TForm* Form);
  // The close command (CloseBtnClick) and the print command (PrintBtnClick).
  void (*CloseCommand)(TForm* Form, TObject* Sender);
  void (*PrintCommand)(TForm* Form, TObject* Sender);
  // DrawMetaImage.
  void (*DrawPage)(TForm* Form);
  // Shows (with the shade when the component asks for it) or hides the page
  // image, its frame and its shade.
  void (*ShowImage)(TForm* Form, bool Visible);
};

// Defined with the component; the table must outlive every call.
void SetvzPrevFormLink(const TvzPrevFormLink* Link);
const TvzPrevFormLink* vzPrevFormLink();

}  // namespace vz
