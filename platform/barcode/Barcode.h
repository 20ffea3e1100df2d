#pragma once
// Barcodes as vector shapes: the symbologies of Japanese business documents
// encoded by libzint (JAN/EAN-13 and EAN-8, Code 128, Code 39, NW-7, ITF,
// QR), and the Japan Post customer barcode with the address-number rules of
// the postal service's barcode manual.
//
// Shapes are in the encoder's units: one narrow bar (module) is
// TBarcodeShapes::Module units wide; the caller scales them to the page.

#include "core/Exceptions.h"

#include <QRectF>
#include <QString>
#include <vector>

namespace vz {

// Bad data for a symbology (a wrong check digit, a character the symbology
// cannot hold, an address without a number): the message names the value.
class EBarcodeError : public EConvertError {
  using EConvertError::EConvertError;
};

enum TBarcodeSymbology {
  bsJAN13,    // JAN / EAN-13: 12 digits (check digit added) or 13 (checked)
  bsJAN8,     // JAN short / EAN-8: 7 or 8 digits
  bsCode128,  // Code 128, any ASCII text
  bsCode39,   // Code 39: digits, A-Z, space and - . $ / + %
  bsNW7,      // NW-7 (Codabar): start and stop characters A-D included in the data
  bsITF,      // Interleaved 2 of 5: digits (an odd count gets a leading 0)
  bsQR,       // QR code, UTF-8 text (Japanese included)
};

// The name of a symbology as messages give it ("JAN-13", "NW-7").
QString SymbologyName(TBarcodeSymbology Symbology);

struct TBarcodeText {
  QPointF Position;  // baseline point; centred on it horizontally
  double Size = 0;   // font height in units
  QString Text;
};

struct TBarcodeShapes {
  double Width = 0, Height = 0;     // of the whole symbol, quiet zones included, in units
  double Module = 1;                // units per narrow bar
  std::vector<QRectF> Bars;         // filled rectangles (bars, QR modules)
  std::vector<TBarcodeText> Texts;  // human-readable text
};

// Encodes Data; ShowText adds the human-readable text where the symbology
// has one. Raises EBarcodeError naming the symbology and the value.
TBarcodeShapes EncodeBarcode(TBarcodeSymbology Symbology, const QString& Data, bool ShowText);

// ---- Japan Post customer barcode --------------------------------------------------------

// The address number of the part of an address after the town name: digits,
// hyphens and single letters as the manual's extraction rules give them
// (kanji numerals before 丁目, 丁, 番地, 番, 号, 地割, 線, の and ノ become digits;
// a floor "F" after digits is dropped; other text becomes one hyphen; hyphens
// next to letters and at either end go). Full-width input is accepted.
QString CustomerAddressNumber(const QString& Address);

// Values of the barcode's characters: 0-9 digits, 10 the hyphen, 11-18 the
// control codes CC1-CC8 (letters are a control code and a digit).
constexpr int kCustomerHyphen = 10, kCustomerCC1 = 11, kCustomerCC4 = 14;

struct TCustomerBarcode {
  bool HasBarcode = false;
  QString Reason;          // why there is none
  QString PostalCode;      // the seven digits
  QString AddressNumber;   // as extracted (before cutting to 13 positions)
  std::vector<int> Codes;  // the 20 values after the start code: postal code and address number
  int Check = 0;           // the check character's value
  // The data as the encoder takes it: the postal code and the address
  // number up to its 13th position (a letter takes two).
  QString EncoderData() const;
};

// The customer barcode of a postal code (any form: "100-0013", full-width)
// and an address: the part after the town name, or the whole address (the
// number is taken from where the digits start). Postal codes that the
// manual gives no barcode (a town's representative code, ending in 00) get
// none, with the reason. A postal code that is not seven digits raises
// EBarcodeError.
TCustomerBarcode MakeCustomerBarcode(const QString& PostalCode, const QString& Address);

// The check character for the 20 values: the sum of all 21 is a multiple of 19.
int CustomerCheckCharacter(const std::vector<int>& Codes);

// The bars of a customer barcode in millimetres at a character size of
// Points (8 to 11.5; 10 gives bars 0.6 mm wide at a pitch of 1.2 mm, long
// bars 3.6 mm and timing bars 1.2 mm), with the quiet zone of 2 mm around.
TBarcodeShapes CustomerBarcodeShapes(const TCustomerBarcode& Code, double Points);

}  // namespace vz
