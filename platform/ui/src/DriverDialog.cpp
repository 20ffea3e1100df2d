// The driver's document-properties dialog: every option of the printer in Qt
// widgets, over the sheet that the printing layer describes them in. Widget
// object names (for automation): "PaperCombo", "BinCombo", "OrientationCombo",
// "ResolutionCombo", "ColorCombo", "DuplexCombo", "CopiesSpin",
// "CollateCheck", and "Option_<PPD keyword>" for the others.

#include "DriverDialog.h"

#include "printing/Printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vz {

namespace {

// Any mode other than the two binding edges, one-sided printing included, gets the "none" label,
// so an unlisted value still has a text.
QString DuplexText(int16_t Mode) {
  switch (Mode) {
    case DMDUP_VERTICAL: return QStringLiteral("長辺とじ");
    case DMDUP_HORIZONTAL: return QStringLiteral("短辺とじ");
    default: return QStringLiteral("なし");
  }
}

}  // namespace

// Builds the widgets from Sheet, runs the dialog modally and copies the selections back only after
// OK. Options that the sheet does not offer get no widget: their pointers stay null, and the
// matching fields of Sheet keep their values.
bool RunDriverDialog(QWidget* Parent, TDriverSheet& Sheet) {
  QDialog Dlg(Parent);
  Dlg.setObjectName(QStringLiteral("DriverDialog"));
  Dlg.setWindowTitle(QStringLiteral("%1 のドキュメントのプロパティ").arg(Sheet.Printer));
  auto* Outer = new QVBoxLayout(&Dlg);
  auto* Scroll = new QScrollArea(&Dlg);
  Scroll->setWidgetResizable(true);
  auto* Body = new QWidget(Scroll);
  auto* Form = new QFormLayout(Body);
  Scroll->setWidget(Body);
  Outer->addWidget(Scroll);

  // Adds the row at once, so the order of the calls below is the order of the rows on the form.
  auto Combo = [&](const char* Name, const QString& Label) {
    auto* C = new QComboBox(Body);
    C->setObjectName(QLatin1String(Name));
    Form->addRow(Label, C);
    return C;
  };
  // Returns null for a list that is not shown, so callers test the pointer before use. A Current
  // of -1 leaves the combo without a selection.
  auto List = [&](const char* Name, const QString& Label, const TDriverSheet::TList& L) {
    if (!L.Shown) return static_cast<QComboBox*>(nullptr);
    QComboBox* C = Combo(Name, Label);
    C->addItems(L.Items);
    C->setCurrentIndex(L.Current);
    return C;
  };

  QComboBox* Paper = List("PaperCombo", QStringLiteral("用紙サイズ"), Sheet.Paper);
  // A negative Current means a size outside the list. It gets an extra last item: with 5 papers
  // that item has index 5, which is not below Items.size() and so is read back as -1.
  if (Paper && Sheet.Paper.Current < 0) {
    Paper->addItem(Sheet.CustomPaper.isEmpty() ? QStringLiteral("ユーザー定義サイズ")
                                               : Sheet.CustomPaper);
    Paper->setCurrentIndex(Paper->count() - 1);
  }
  QComboBox* Bin = List("BinCombo", QStringLiteral("給紙方法"), Sheet.Bin);
  QComboBox* Orient = Combo("OrientationCombo", QStringLiteral("印刷の向き"));
  Orient->addItems({QStringLiteral("縦"), QStringLiteral("横")});
  Orient->setCurrentIndex(Sheet.Landscape ? 1 : 0);
  QComboBox* Res = List("ResolutionCombo", QStringLiteral("解像度"), Sheet.Resolution);
  QComboBox* Color = nullptr;
  if (Sheet.HasColor) {
    Color = Combo("ColorCombo", QStringLiteral("カラー"));
    Color->addItems({QStringLiteral("モノクロ"), QStringLiteral("カラー")});
    Color->setCurrentIndex(Sheet.Color ? 1 : 0);
  }
  QComboBox* Duplex = nullptr;
  if (!Sheet.DuplexModes.empty()) {
    Duplex = Combo("DuplexCombo", QStringLiteral("両面印刷"));
    // Items are added in the order of DuplexModes, so a combo index is also an index into that
    // vector when the choice is read back.
    for (size_t I = 0; I < Sheet.DuplexModes.size(); ++I) {
      Duplex->addItem(DuplexText(Sheet.DuplexModes[I]));
      if (Sheet.DuplexModes[I] == Sheet.Duplex) Duplex->setCurrentIndex(int(I));
    }
  }
  QSpinBox* Copies = nullptr;
  QCheckBox* Collate = nullptr;
  if (Sheet.HasCopies) {
    Copies = new QSpinBox(Body);
    Copies->setObjectName(QStringLiteral("CopiesSpin"));
    // The range comes before the value because a spin box clamps to its current range: with the
    // default maximum of 99, a value of 150 would be cut to 99.
    Copies->setRange(1, Sheet.MaxCopies);
    Copies->setValue(Sheet.Copies);
    Form->addRow(QStringLiteral("部数"), Copies);
    Collate = new QCheckBox(QStringLiteral("部単位で印刷"), Body);
    Collate->setObjectName(QStringLiteral("CollateCheck"));
    Collate->setChecked(Sheet.Collate);
    Form->addRow(QString(), Collate);
  }
  // Holds one combo per entry of Sheet.Options in the same order; the copy back at the end pairs
  // them by index.
  std::vector<QComboBox*> Extra;
  for (const TDriverSheet::TOption& O : Sheet.Options) {
    auto* C = new QComboBox(Body);
    C->setObjectName(QStringLiteral("Option_") + O.Keyword);
    C->addItems(O.Choices);
    C->setCurrentIndex(O.Current);
    Form->addRow(O.Text, C);
    Extra.push_back(C);
  }
  // The buttons belong to the outer layout, not the scrolled body, so they stay visible however
  // many options there are.
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dlg);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dlg, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);
  Outer->addWidget(Buttons);

  // Cancel, Escape and closing the window all leave here, before anything in Sheet has been
  // written.
  if (Dlg.exec() != QDialog::Accepted) return false;

  // The custom size's own item (after the papers) keeps Current at -1.
  if (Paper)
    Sheet.Paper.Current =
        Paper->currentIndex() < Sheet.Paper.Items.size() ? Paper->currentIndex() : -1;
  if (Bin) Sheet.Bin.Current = Bin->currentIndex();
  Sheet.Landscape = Orient->currentIndex() == 1;
  if (Res) Sheet.Resolution.Current = Res->currentIndex();
  if (Color) Sheet.Color = Color->currentIndex() == 1;
  // An index of -1 (no selection) must not reach the cast to size_t, where it would become a huge
  // subscript.
  if (Duplex && Duplex->currentIndex() >= 0)
    Sheet.Duplex = Sheet.DuplexModes[size_t(Duplex->currentIndex())];
  // Collate is created together with Copies, so this one test covers both pointers.
  if (Copies) {
    Sheet.Copies = Copies->value();
    Sheet.Collate = Collate->isChecked();
  }
  for (size_t I = 0; I < Extra.size(); ++I) Sheet.Options[I].Current = Extra[I]->currentIndex();
  return true;
}

}  // namespace vz
