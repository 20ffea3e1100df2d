#include "core/Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <iconv.h>

#include <cerrno>
#include <vector>

namespace vz {

namespace {

// The code page by its registered names; the first one Qt's converter knows.
// Only where the C library has no converter for it: Qt's (the ICU tables)
// maps the control bytes 0x1A, 0x1C and 0x7F to one another and undecodable
// bytes to U+001A.
const char* const KCp932Names[] = {"windows-31j", "CP932", "Shift_JIS"};

// The C library's converter: control bytes as themselves, each undecodable
// byte (a lead byte cut off at the end included) as U+FFFD. False when the
// library has no converter for the code page.
bool IconvDecode(const QByteArray& Bytes, QString& Out) {
  iconv_t Cd = iconv_open("UTF-16LE", "CP932");
  if (Cd == iconv_t(-1)) return false;
  Out.clear();
  std::vector<char> Buf(size_t(Bytes.size()) * 2 + 16);
  char* In = const_cast<char*>(Bytes.constData());
  size_t InLeft = size_t(Bytes.size());
  while (InLeft > 0) {
    char* O = Buf.data();
    size_t OLeft = Buf.size();
    const size_t R = iconv(Cd, &In, &InLeft, &O, &OLeft);
    Out.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(Buf.data()),
                                  qsizetype((Buf.size() - OLeft) / 2)));
    if (R == size_t(-1) && errno != E2BIG) {
      Out.append(QChar(0xFFFD));  // invalid or truncated sequence: skip one byte
      ++In;
      --InLeft;
    }
  }
  iconv_close(Cd);
  return true;
}

bool IconvEncode(const QString& Text, QByteArray& Out) {
  iconv_t Cd = iconv_open("CP932", "UTF-16LE");
  if (Cd == iconv_t(-1)) return false;
  Out.clear();
  std::vector<char> Buf(size_t(Text.size()) * 2 + 16);
  char* In = reinterpret_cast<char*>(
      const_cast<char16_t*>(reinterpret_cast<const char16_t*>(Text.utf16())));
  size_t InLeft = size_t(Text.size()) * 2;
  while (InLeft > 0) {
    char* O = Buf.data();
    size_t OLeft = Buf.size();
    const size_t R = iconv(Cd, &In, &InLeft, &O, &OLeft);
    Out.append(Buf.data(), qsizetype(Buf.size() - OLeft));
    if (R == size_t(-1) && errno != E2BIG) {
      Out.append('?');
      In += 2;
      InLeft = InLeft >= 2 ? InLeft - 2 : 0;
    }
  }
  iconv_close(Cd);
  return true;
}

}  // namespace

bool IsValidUtf8(const QByteArray& Bytes) {
  QStringDecoder D(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString S = D.decode(Bytes);
  (void)S;
  return !D.hasError();
}

QString DecodeCp932(const QByteArray& Bytes) {
  QString Out;
  if (IconvDecode(Bytes, Out)) return Out;
  for (const char* Name : KCp932Names) {
    QStringDecoder D(Name, QStringDecoder::Flag::Stateless);
    if (D.isValid()) return D.decode(Bytes);
  }
  return QString::fromLatin1(Bytes);
}

QByteArray EncodeCp932(const QString& Text) {
  QByteArray Out;
  if (IconvEncode(Text, Out)) return Out;
  for (const char* Name : KCp932Names) {
    QStringEncoder E(Name, QStringEncoder::Flag::Stateless);
    if (E.isValid()) return E.encode(Text);
  }
  return Text.toLatin1();
}

QString DecodeText(const QByteArray& Bytes, TTextEncoding* Detected) {
  constexpr auto kAfterMark =
      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
  auto Set = [&](TTextEncoding E) {
    if (Detected) *Detected = E;
  };
  if (Bytes.startsWith("\xEF\xBB\xBF")) {
    Set(TTextEncoding::UTF8BOM);
    // Past the mark, a U+FEFF is a character of the text (Qt's plain
    // conversions would drop it as a second mark).
    QStringDecoder D(QStringDecoder::Utf8, kAfterMark);
    return D.decode(QByteArrayView(Bytes).sliced(3));
  }
  if (Bytes.startsWith("\xFF\xFE")) {
    Set(TTextEncoding::UTF16LE);
    QStringDecoder D(QStringDecoder::Utf16LE, kAfterMark);
    return D.decode(QByteArrayView(Bytes).sliced(2));
  }
  if (Bytes.startsWith("\xFE\xFF")) {
    Set(TTextEncoding::UTF16BE);
    QStringDecoder D(QStringDecoder::Utf16BE, kAfterMark);
    return D.decode(QByteArrayView(Bytes).sliced(2));
  }
  if (IsValidUtf8(Bytes)) {
    Set(TTextEncoding::UTF8);
    return QString::fromUtf8(Bytes);
  }
  Set(TTextEncoding::CP932);
  return DecodeCp932(Bytes);
}

QByteArray EncodeText(const QString& Text, TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::UTF8: return Text.toUtf8();
    case TTextEncoding::UTF8BOM: return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TTextEncoding::UTF16LE: {
      QStringEncoder E(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFF\xFE") + QByteArray(E.encode(Text));
    }
    case TTextEncoding::UTF16BE: {
      QStringEncoder E(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFE\xFF") + QByteArray(E.encode(Text));
    }
    case TTextEncoding::CP932: return EncodeCp932(Text);
  }
  return Text.toUtf8();
}

}  // namespace vz
