#include "core/Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <iconv.h>

#include <cerrno>
#include <vector>

namespace vz {

namespace {

// The code page by its registered names; the first one the converter knows.
const char* const KCp932Names[] = {"windows-31j", "CP932", "Shift_JIS"};

QString IconvDecode(const QByteArray& Bytes) {
  iconv_t Cd = iconv_open("UTF-16LE", "CP932");
  if (Cd == iconv_t(-1)) return QString::fromLatin1(Bytes);
  QString Out;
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
  return Out;
}

QByteArray IconvEncode(const QString& Text) {
  iconv_t Cd = iconv_open("CP932", "UTF-16LE");
  if (Cd == iconv_t(-1)) return Text.toLatin1();
  QByteArray Out;
  std::vector<char> Buf(size_t(Text.size()) * 2 + 16);
  char* In = reinterpret_cast<char*>(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(Text.utf16())));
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
  return Out;
}

}  // namespace

bool IsValidUtf8(const QByteArray& Bytes) {
  QStringDecoder D(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString S = D.decode(Bytes);
  (void)S;
  return !D.hasError();
}

QString DecodeCp932(const QByteArray& Bytes) {
  for (const char* Name : KCp932Names) {
    QStringDecoder D(Name);
    if (D.isValid()) return D.decode(Bytes);
  }
  return IconvDecode(Bytes);
}

QByteArray EncodeCp932(const QString& Text) {
  for (const char* Name : KCp932Names) {
    QStringEncoder E(Name);
    if (E.isValid()) {
      QByteArray B = E.encode(Text);
      if (!E.hasError()) return B;
      break;  // characters outside the code page: let iconv mark them with '?'
    }
  }
  return IconvEncode(Text);
}

QString DecodeText(const QByteArray& Bytes, TTextEncoding* Detected) {
  auto Set = [&](TTextEncoding E) {
    if (Detected) *Detected = E;
  };
  if (Bytes.startsWith("\xEF\xBB\xBF")) {
    Set(TTextEncoding::UTF8BOM);
    return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
  }
  if (Bytes.startsWith("\xFF\xFE")) {
    Set(TTextEncoding::UTF16LE);
    QStringDecoder D(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    return D.decode(QByteArrayView(Bytes).sliced(2));
  }
  if (Bytes.startsWith("\xFE\xFF")) {
    Set(TTextEncoding::UTF16BE);
    QStringDecoder D(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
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
    case TTextEncoding::UTF8:
      return Text.toUtf8();
    case TTextEncoding::UTF8BOM:
      return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TTextEncoding::UTF16LE: {
      QStringEncoder E(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFF\xFE") + QByteArray(E.encode(Text));
    }
    case TTextEncoding::UTF16BE: {
      QStringEncoder E(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFE\xFF") + QByteArray(E.encode(Text));
    }
    case TTextEncoding::CP932:
      return EncodeCp932(Text);
  }
  return Text.toUtf8();
}

}  // namespace vz
