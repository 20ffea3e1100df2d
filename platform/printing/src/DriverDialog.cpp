// The driver's document-properties dialog: every option of the printer in Qt
// widgets. Widget object names (for automation): "PaperCombo", "BinCombo",
// "OrientationCombo", "ResolutionCombo", "ColorCombo", "DuplexCombo",
// "CopiesSpin", "CollateCheck", and "Option_<PPD keyword>" for the others.

#include "Spooler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vz::spool {

// Fills the widgets from S, runs the dialog modally and writes back to S only after OK, so Cancel
// returns false and leaves S as it came. A control for an optional feature is built only when the
// driver offers it; otherwise its pointer stays null, the write-back skips it and the setting
// keeps its value.
bool RunDriverDialog(QWidget* Parent, const drv::TDriver& D, const std::vector<drv::TPaper>& Papers,
                     dm::TSettings& S) {
  const uint32_t Can = D.Fields();
  // Dlg lives on the stack and owns the widgets below through their Qt parents, so none of them is
  // deleted by hand.
  QDialog Dlg(Parent);
  Dlg.setObjectName(QStringLiteral("DriverDialog"));
  Dlg.setWindowTitle(QStringLiteral("%1 のドキュメントのプロパティ").arg(D.Printer));
  auto* Outer = new QVBoxLayout(&Dlg);
  auto* Scroll = new QScrollArea(&Dlg);
  Scroll->setWidgetResizable(true);
  auto* Body = new QWidget(Scroll);
  auto* Form = new QFormLayout(Body);
  Scroll->setWidget(Body);
  Outer->addWidget(Scroll);

  auto Combo = [&](const char* Name, const QString& Label) {
    auto* C = new QComboBox(Body);
    C->setObjectName(QLatin1String(Name));
    Form->addRow(Label, C);
    return C;
  };

  QComboBox* Paper = nullptr;
  if ((Can & DM_PAPERSIZE) && !Papers.empty()) {
    Paper = Combo("PaperCombo", QStringLiteral("用紙サイズ"));
    // Items are added in the order of Papers, so the combo's index is at the same time the index
    // that S.Paper holds.
    for (const drv::TPaper& P : Papers) Paper->addItem(P.Name.Local());
    // A negative S.Paper stands for a size that is not in the list. It gets an extra entry at the
    // end: with 12 papers that is index 12, which the write-back sees as outside Papers.
    if (S.Paper < 0) {
      Paper->addItem(S.FormName.isEmpty() ? QStringLiteral("ユーザー定義サイズ") : S.FormName);
      Paper->setCurrentIndex(Paper->count() - 1);
    } else {
      Paper->setCurrentIndex(S.Paper);
    }
  }
  QComboBox* Bin = nullptr;
  if (!D.Bins.empty()) {
    Bin = Combo("BinCombo", QStringLiteral("給紙方法"));
    for (const drv::TBin& B : D.Bins) Bin->addItem(B.Name.Local());
    // A negative bin would leave the combo with nothing selected, so the first one is shown
    // instead.
    Bin->setCurrentIndex(std::max(0, S.Bin));
  }
  QComboBox* Orient = Combo("OrientationCombo", QStringLiteral("印刷の向き"));
  Orient->addItems({QStringLiteral("縦"), QStringLiteral("横")});
  Orient->setCurrentIndex(S.Orientation == DMORIENT_LANDSCAPE ? 1 : 0);
  QComboBox* Res = nullptr;
  if (Can & DM_PRINTQUALITY) {
    Res = Combo("ResolutionCombo", QStringLiteral("解像度"));
    for (const drv::TResolution& R : D.Resolutions)
      Res->addItem(R.X == R.Y ? QStringLiteral("%1 dpi").arg(R.X)
                              : QStringLiteral("%1 x %2 dpi").arg(R.X).arg(R.Y));
    Res->setCurrentIndex(S.Resolution);
  }
  QComboBox* Color = nullptr;
  if (Can & DM_COLOR) {
    Color = Combo("ColorCombo", QStringLiteral("カラー"));
    Color->addItems({QStringLiteral("モノクロ"), QStringLiteral("カラー")});
    Color->setCurrentIndex(S.Color == DMCOLOR_COLOR ? 1 : 0);
  }
  QComboBox* Duplex = nullptr;
  // Runs parallel to the combo's entries, since either binding can be missing. With only the short
  // edge on offer, index 1 means DMDUP_HORIZONTAL, not DMDUP_VERTICAL.
  std::vector<int16_t> DuplexValues;
  if (Can & DM_DUPLEX) {
    Duplex = Combo("DuplexCombo", QStringLiteral("両面印刷"));
    Duplex->addItem(QStringLiteral("なし"));
    DuplexValues.push_back(DMDUP_SIMPLEX);
    if (!D.DuplexLong.isEmpty()) {
      Duplex->addItem(QStringLiteral("長辺とじ"));
      DuplexValues.push_back(DMDUP_VERTICAL);
    }
    if (!D.DuplexShort.isEmpty()) {
      Duplex->addItem(QStringLiteral("短辺とじ"));
      DuplexValues.push_back(DMDUP_HORIZONTAL);
    }
    // A duplex value that the driver does not offer matches no entry, and the combo stays on its
    // first one, no duplex.
    for (size_t I = 0; I < DuplexValues.size(); ++I)
      if (DuplexValues[I] == S.Duplex) Duplex->setCurrentIndex(int(I));
  }
  QSpinBox* Copies = nullptr;
  QCheckBox* Collate = nullptr;
  if (Can & DM_COPIES) {
    Copies = new QSpinBox(Body);
    Copies->setObjectName(QStringLiteral("CopiesSpin"));
    // The range has to be set before the value: a spin box starts with 0 to 99 and would cut 150
    // copies down to 99.
    Copies->setRange(1, D.MaxCopies);
    Copies->setValue(S.Copies);
    Form->addRow(QStringLiteral("部数"), Copies);
    Collate = new QCheckBox(QStringLiteral("部単位で印刷"), Body);
    Collate->setObjectName(QStringLiteral("CollateCheck"));
    Collate->setChecked(S.Collate == DMCOLLATE_TRUE);
    Form->addRow(QString(), Collate);
  }
  std::vector<QComboBox*> Extra;
  for (size_t I = 0; I < D.Extra.size(); ++I) {
    const drv::TOption& O = D.Extra[I];
    auto* C = new QComboBox(Body);
    C->setObjectName(QStringLiteral("Option_") + O.Keyword);
    for (const drv::TChoice& Ch : O.Choices) C->addItem(Ch.Text.Local());
    // S.Extra can be shorter than the driver's list; options beyond its end show the driver's
    // default.
    C->setCurrentIndex(I < S.Extra.size() ? S.Extra[I] : O.Default);
    Form->addRow(O.Text.Local(), C);
    Extra.push_back(C);
  }
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dlg);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dlg, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);
  Outer->addWidget(Buttons);

  if (Dlg.exec() != QDialog::Accepted) return false;

  // Picking a listed paper clears the custom measures. If the extra entry is still selected, the
  // index equals Papers.size(), and both S.Paper and the custom size stay untouched.
  if (Paper && Paper->currentIndex() >= 0 && Paper->currentIndex() < int(Papers.size())) {
    S.Paper = Paper->currentIndex();
    S.CustomWidth = S.CustomLength = 0;
  }
  if (Bin) S.Bin = Bin->currentIndex();
  S.Orientation = Orient->currentIndex() == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (Res && Res->currentIndex() >= 0) S.Resolution = Res->currentIndex();
  if (Color) S.Color = Color->currentIndex() == 1 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  if (Duplex && Duplex->currentIndex() >= 0)
    S.Duplex = DuplexValues[size_t(Duplex->currentIndex())];
  if (Copies) {
    S.Copies = int16_t(Copies->value());
    S.Collate = Collate->isChecked() ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  }
  // Brought to the driver's option count first, so that each index written in the loop exists.
  S.Extra.resize(D.Extra.size());
  for (size_t I = 0; I < Extra.size(); ++I)
    if (Extra[I]->currentIndex() >= 0) S.Extra[I] = uint16_t(Extra[I]->currentIndex());
  return true;
}

}  // namespace vz::spool
