// The demo's main window: read from its stored form; the document buttons'
// handlers, the docking of the chosen document's preview window, the wheel
// over the docked page, the sample page's drawing and the postcards' settings
// file beside the program.
#include "demo/Unit1.h"

#include "core/Exceptions.h"
#include "core/Finally.h"
#include "core/InputFile.h"
#include "ui/FormIdents.h"
#include "core/Properties.h"
#include "printer_settings/vzSetPrinter.h"
#include "preview_window/VZPREVFRM.h"
#include "streaming/Streaming.h"

#include <QApplication>
#include <QFileInfo>

// The stored form is a resource of this library; a static library needs it
// pulled in by name.
static void InitDemoResources() { Q_INIT_RESOURCE(Unit1); }

namespace vz {

namespace {

const QString kDemoCaption = QStringLiteral("印刷プレビュー制御コンポーネント");

}  // namespace

// ---- Construction ------------------------------------------------------------------

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  // The handlers that the stored form names.
  AddMethod(QStringLiteral("FormShow"), this, &TForm1::FormShow);
  AddMethod(QStringLiteral("FormMouseWheel"), this, &TForm1::FormMouseWheel);
  AddMethod(QStringLiteral("SpeedButton01Click"), this, &TForm1::SpeedButton01Click);
  AddMethod(QStringLiteral("SpeedButton02Click"), this, &TForm1::SpeedButton02Click);
  AddMethod(QStringLiteral("SpeedButton03Click"), this, &TForm1::SpeedButton03Click);
  AddMethod(QStringLiteral("SpeedButton10Click"), this, &TForm1::SpeedButton10Click);
  AddMethod(QStringLiteral("vzTackPrev1PrinterSetupDialog"), this,
            &TForm1::vzTackPrev1PrinterSetupDialog);
  AddMethod(QStringLiteral("vzTackPrev1FormClose"), this, &TForm1::vzTackPrev1FormClose);
  // The components of the form, empty: the stored form gives each its
  // parent, place and settings.
  Panel0 = new TDemoPanel(this);
  Panel0->SetName(QStringLiteral("Panel0"));
  SpeedButton01 = new TDemoSpeedButton(this);
  SpeedButton01->SetName(QStringLiteral("SpeedButton01"));
  SpeedButton02 = new TDemoSpeedButton(this);
  SpeedButton02->SetName(QStringLiteral("SpeedButton02"));
  SpeedButton03 = new TDemoSpeedButton(this);
  SpeedButton03->SetName(QStringLiteral("SpeedButton03"));
  SpeedButton10 = new TDemoSpeedButton(this);
  SpeedButton10->SetName(QStringLiteral("SpeedButton10"));
  FormPanel1 = new TDemoFormPanel(this);
  FormPanel1->SetName(QStringLiteral("FormPanel1"));
  Panel1 = new TDemoPanel(this);
  Panel1->SetName(QStringLiteral("Panel1"));
  vzPrev1 = new TvzPrev(this);
  vzPrev1->SetName(QStringLiteral("vzPrev1"));
  vzQueryPrev1 = new TvzQueryPrev(this);
  vzQueryPrev1->SetName(QStringLiteral("vzQueryPrev1"));
  vzTackPrev1 = new TvzTackPrev(this);
  vzTackPrev1->SetName(QStringLiteral("vzTackPrev1"));
  Table1 = new TTable(this);
  Table1->SetName(QStringLiteral("Table1"));
  Query1 = new TQuery(this);
  Query1->SetName(QStringLiteral("Query1"));
  try {
    ReadStoredForm();
  } catch (...) {
    // The controls go while this window is whole (see the destructor).
    DestroyComponents();
    throw;
  }
}

TForm1::~TForm1() {
  // The preview windows go before the panel they are docked in, and every
  // control goes while this window is still whole: a child widget that is
  // destroyed hands the focus back to its window.
  delete FDockedPrevForm.data();
  DestroyComponents();
}

QString TForm1::StoredFormText() {
  InitDemoResources();
  const TFileContent Form =
      ReadFileContent(QStringLiteral(":/demo/Unit1.dfm.txt"), 64 * 1024 * 1024);
  if (Form.Outcome != TFileContent::Read)
    throw EFOpenError(QStringLiteral("The stored form of TForm1 is missing"));
  return QString::fromUtf8(Form.Bytes);
}

void TForm1::ReadStoredForm() {
  const QByteArray Binary = ObjectTextToBinary(StoredFormText());
  ReadComponentFromBytes(Binary, this);
}

// ---- Streaming ------------------------------------------------------------------------

void TForm1::Publish(TPropertyList& P) {
  TForm::Publish(P);
  P.Integer(
      QStringLiteral("Left"), [this] { return Left(); }, [this](int V) { SetLeft(V); });
  P.Integer(
      QStringLiteral("Top"), [this] { return Top(); }, [this](int V) { SetTop(V); });
  P.Set(
       QStringLiteral("BorderIcons"), BorderIconIdents, [this] { return uint64_t(BorderIcons()); },
       [this](uint64_t V) { SetBorderIcons(TBorderIcons(V)); })
      .Default(unsigned(biSystemMenu | biMinimize | biMaximize));
  P.Enum(
       QStringLiteral("BorderStyle"), BorderStyleIdents, [this] { return int(BorderStyle()); },
       [this](int V) { SetBorderStyle(TFormBorderStyle(V)); })
      .Default(int(bsSizeable));
  P.String(
      QStringLiteral("Caption"), [this] { return Caption(); },
      [this](const QString& V) { SetCaption(V); });
  P.Integer(
      QStringLiteral("ClientHeight"), [this] { return ClientHeight(); },
      [this](int V) { SetClientHeight(V); });
  P.Integer(
      QStringLiteral("ClientWidth"), [this] { return ClientWidth(); },
      [this](int V) { SetClientWidth(V); });
  P.Color(
       QStringLiteral("Color"), [this] { return Color(); }, [this](int32_t V) { SetColor(V); })
      .Default(int(clBtnFace));
  FFontProps.SetFont(Font());
  P.Object(QStringLiteral("Font"), &FFontProps);
  P.Boolean(
       QStringLiteral("KeyPreview"), [this] { return KeyPreview(); },
       [this](bool V) { SetKeyPreview(V); })
      .Default(false);
  P.Enum(
       QStringLiteral("Position"), PositionIdents, [this] { return int(Position()); },
       [this](int V) { SetPosition(TPosition(V)); })
      .Default(int(poDesigned));
  // The window is laid out in pixels as designed; it is never scaled.
  P.Boolean(
       QStringLiteral("Scaled"), [this] { return FScaled; }, [this](bool V) { FScaled = V; })
      .Default(true);
  PublishEvent(P, QStringLiteral("OnMouseWheel"), this, OnMouseWheel);
  PublishEvent(P, QStringLiteral("OnShow"), this, OnShow);
}

// ---- Handlers ----------------------------------------------------------------------------

void TForm1::FormShow(TObject*) {
  // Showing the window again keeps the window docked now.
  if (FDockedPrevForm) return;
  auto* Form = new TvzPrevForm(this);
  FDockedPrevForm = Form;
  Form->CloseBtn->setVisible(false);
  Form->SetvzPrev(vzPrev1);
  vzPrev1->BeginDoc();
  vzPrev1->EndDoc();
  FormPanel1->SetForm(Form);
}

void TForm1::ReplaceDockedWindow(const std::function<void(TvzPrevForm* Form)>& DocumentSteps) {
  Panel0->SetEnabled(false);
  TFinally Restore([this] { Panel0->SetEnabled(true); });
  TvzPrevForm* Form = nullptr;
  {
    // Painting is frozen while the old window goes and the document is made.
    // The new window is docked (and shows its page) after the freeze: on X11
    // a page image first shown inside it is never painted until the window
    // is resized.
    const TWindowUpdateLock Frozen(Handle());
    if (FormPanel1->Form() || FDockedPrevForm) {
      FormPanel1->SetForm(nullptr);
      TvzPrevForm* Old = FDockedPrevForm.data();
      FDockedPrevForm = nullptr;
      delete Old;
    }
    Repaint();

    Form = new TvzPrevForm(this);
    FDockedPrevForm = Form;
    try {
      DocumentSteps(Form);
    } catch (...) {
      // No half-made window stays behind.
      FDockedPrevForm = nullptr;
      delete Form;
      throw;
    }
  }
  FormPanel1->SetForm(Form);
}

void TForm1::SpeedButton01Click(TObject*) {
  ReplaceDockedWindow([this](TvzPrevForm* Form) {
    Form->SetvzPrev(vzPrev1);
    DrawSamplePage(vzPrev1);
  });
}

void TForm1::SpeedButton02Click(TObject*) {
  ReplaceDockedWindow([this](TvzPrevForm* Form) {
    Form->SetvzPrev(vzQueryPrev1);
    vzQueryPrev1->MakePages();
  });
}

QString TForm1::TackSettingsFile() {
  return FileInFolder(QCoreApplication::applicationDirPath(), QStringLiteral("vzTackPrev1.vzv"));
}

void TForm1::SpeedButton03Click(TObject*) {
  ReplaceDockedWindow([this](TvzPrevForm* Form) {
    const QString File = TackSettingsFile();
    // Before the first printer setup there is no file: the stored settings stay.
    if (QFileInfo::exists(File) && !vzTackPrev1->vzSetPrinter()->LoadFromFile(File))
      MessageBox(
          QStringLiteral(
              "印刷設定ファイル %1 を読み込めませんでした．保存されている設定で印刷します．　　")
              .arg(File),
          kDemoCaption, MB_OK | MB_ICONWARNING);
    Form->SetvzPrev(vzTackPrev1);
    vzTackPrev1->MakePages();
  });
}

void TForm1::vzTackPrev1PrinterSetupDialog(TObject*) {
  const QString File = TackSettingsFile();
  if (!vzTackPrev1->vzSetPrinter()->SaveToFile(File))
    MessageBox(QStringLiteral("印刷設定ファイル %1 を保存できませんでした．　　").arg(File),
               kDemoCaption, MB_OK | MB_ICONWARNING);
}

void TForm1::vzTackPrev1FormClose(TObject*, TCloseAction&) { Close(); }

void TForm1::SpeedButton10Click(TObject*) { Close(); }

void TForm1::FormMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint MousePos, bool& Handled) {
  TvzPrevForm* Form = FDockedPrevForm.data();
  if (!Form || !Form->ScrollBox1) return;
  QWidget* Under = QApplication::widgetAt(QPoint(MousePos.X, MousePos.Y));
  TvzScrollBox* Box = Form->ScrollBox1;
  // The page, its frame and shade and the box's own scroll bars all belong to the box.
  if (!Under || (Under != Box && !Box->isAncestorOf(Under))) return;
  Handled = true;
  // C++ division truncates toward zero: one notch of 120 moves 24 pixels.
  Box->SetVertScrollBarPosition(Box->VertScrollBarPosition() - WheelDelta / 5);
}

// ---- The sample page ----------------------------------------------------------------------

void TForm1::DrawSamplePage(TCustomvzPrev* Prev) {
  using TTextOut = void (*)(TCustomvzPrev * Prev, int X, int Y, const QString& Text);
  struct TCell {
    TTextOut Op;
    const char* Text;
  };
#define VZ_CELL(Op)                                                               \
  {                                                                               \
    [](TCustomvzPrev* P, int X, int Y, const QString& T) { P->Op(X, Y, T); }, #Op \
  }
  // Column by column, top to bottom; each text is the name of its operation.
  static const TCell Cells[3][3] = {
      {VZ_CELL(TextOutLT), VZ_CELL(TextOutLC), VZ_CELL(TextOutLB)},
      {VZ_CELL(TextOutCT), VZ_CELL(TextOutCC), VZ_CELL(TextOutCB)},
      {VZ_CELL(TextOutRT), VZ_CELL(TextOutRC), VZ_CELL(TextOutRB)},
  };
#undef VZ_CELL
  // Horizontal lines from XA to XB, the anchor at XT (0.1 mm).
  struct TColumn {
    int XA, XB, XT;
  };
  static const TColumn Columns[3] = {
      {150, 700, 150 + 150}, {750, 1300, (750 + 1300) / 2}, {1350, 1900, 1900 - 150}};
  // Vertical lines from YA to YB, the anchor at their middle.
  struct TRow {
    int YA, YB;
  };
  static const TRow Rows[3] = {{300, 550}, {600, 850}, {900, 1150}};

  Prev->BeginDoc();
  Prev->FontSize(20);
  Prev->FontName(QStringLiteral("Courier New"));
  Prev->PenWidth(1);
  Prev->PenColor(clBlue);
  for (int C = 0; C < 3; ++C) {
    for (int R = 0; R < 3; ++R) {
      const TColumn& Col = Columns[C];
      const int YM = (Rows[R].YA + Rows[R].YB) / 2;
      Prev->Line(Col.XA, Col.XB, YM, YM);
      Prev->Line(Col.XT, Col.XT, Rows[R].YA, Rows[R].YB);
      Cells[C][R].Op(Prev, Col.XT, YM, QString::fromLatin1(Cells[C][R].Text));
    }
  }
  Prev->EndDoc();
}

}  // namespace vz
