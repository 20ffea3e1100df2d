// Symbologies through libzint's vector output.
#include "barcode/Barcode.h"

#include "Zint.h"

#include <memory>

namespace vz {

namespace {

// Both JAN kinds map to one encoder symbology, so the difference between them is lost here; the
// length checks in EncodeBarcode keep it.
int ZintSymbology(TBarcodeSymbology S) {
  switch (S) {
    case bsJAN13:
    case bsJAN8: return BARCODE_EANX;
    case bsCode128: return BARCODE_CODE128;
    case bsCode39: return BARCODE_CODE39;
    case bsNW7: return BARCODE_CODABAR;
    case bsITF: return BARCODE_C25INTER;
    case bsQR: return BARCODE_QRCODE;
  }
  return BARCODE_CODE128;
}

// ASCII digits only: full-width digits fail, and so does an empty string.
bool AllDigits(const QString& S) {
  for (QChar C : S)
    if (C < u'0' || C > u'9') return false;
  return !S.isEmpty();
}

// The three-argument arg() fills the places in one pass, so a "%3" inside Data is printed as it
// stands and not replaced by Why.
[[noreturn]] void Refuse(TBarcodeSymbology S, const QString& Data, const QString& Why) {
  throw EBarcodeError(QStringLiteral("%1 barcode of \"%2\": %3").arg(SymbologyName(S), Data, Why));
}

}  // namespace

QString SymbologyName(TBarcodeSymbology S) {
  switch (S) {
    case bsJAN13: return QStringLiteral("JAN-13");
    case bsJAN8: return QStringLiteral("JAN-8");
    case bsCode128: return QStringLiteral("Code 128");
    case bsCode39: return QStringLiteral("Code 39");
    case bsNW7: return QStringLiteral("NW-7");
    case bsITF: return QStringLiteral("ITF");
    case bsQR: return QStringLiteral("QR");
  }
  return QString();
}

TBarcodeShapes EncodeBarcode(TBarcodeSymbology Symbology, const QString& Data, bool ShowText) {
  if (Data.isEmpty()) Refuse(Symbology, Data, QStringLiteral("no data"));
  // The JAN lengths decide between the long and the short symbol; the
  // encoder would take either for either.
  if (Symbology == bsJAN13 && (!AllDigits(Data) || (Data.size() != 12 && Data.size() != 13)))
    Refuse(Symbology, Data, QStringLiteral("12 or 13 digits expected"));
  if (Symbology == bsJAN8 && (!AllDigits(Data) || (Data.size() != 7 && Data.size() != 8)))
    Refuse(Symbology, Data, QStringLiteral("7 or 8 digits expected"));
  if (Symbology == bsITF && !AllDigits(Data))
    Refuse(Symbology, Data, QStringLiteral("digits expected"));

  // The symbol is freed on every way out, including the throws in Refuse. The vector lists belong
  // to it, so their values are copied into Out before the return.
  TZintSymbol Sym(ZBarcode_Create());
  if (!Sym) throw EBarcodeError(QStringLiteral("Out of memory for a barcode"));
  Sym->symbology = ZintSymbology(Symbology);
  Sym->input_mode = UNICODE_MODE;
  Sym->scale = 0.5f;  // one unit per module
  Sym->show_hrt = ShowText ? 1 : 0;
  // Adds to the options already set in the new symbol. The quiet zones become part of the vector's
  // width, which Out.Width passes on to the caller.
  Sym->output_options |= BARCODE_QUIET_ZONES;
  const QByteArray Utf8 = Data.toUtf8();
  const int Err = ZBarcode_Encode_and_Buffer_Vector(
      Sym.get(), reinterpret_cast<const unsigned char*>(Utf8.constData()), int(Utf8.size()), 0);
  // Codes below ZINT_ERROR are warnings, and the symbol is still used. The vector is tested as
  // well because the code below reads it without a further check.
  if (Err >= ZINT_ERROR || !Sym->vector) {
    QString Why = QString::fromUtf8(Sym->errtxt);
    // "Error 275: Invalid check digit ..." reads better without the number.
    const int Colon = Why.indexOf(u':');
    if (Why.startsWith(QStringLiteral("Error")) && Colon > 0) Why = Why.mid(Colon + 1).trimmed();
    Refuse(Symbology, Data, Why.isEmpty() ? QStringLiteral("cannot be encoded") : Why);
  }
  TBarcodeShapes Out;
  Out.Width = Sym->vector->width;
  Out.Height = Sym->vector->height;
  Out.Module = 1;
  // Bars carry no colour, so rectangles with other colour values are left out.
  for (const zint_vector_rect* R = Sym->vector->rectangles; R; R = R->next)
    if (R->colour == -1 || R->colour == 7) Out.Bars.emplace_back(R->x, R->y, R->width, R->height);
  for (const zint_vector_string* S = Sym->vector->strings; S; S = S->next) {
    TBarcodeText T;
    T.Position = QPointF(S->x, S->y);
    T.Size = S->fsize;
    // The text comes as unsigned bytes with a separate length, hence the cast and the explicit
    // count.
    T.Text = QString::fromUtf8(reinterpret_cast<const char*>(S->text), S->length);
    Out.Texts.push_back(T);
  }
  return Out;
}

}  // namespace vz
