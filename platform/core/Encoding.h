#pragma once
// Text encodings of the files the system reads and writes: UTF-8 (with or
// without a byte-order mark), UTF-16 with a byte-order mark, and the Japanese
// Windows code page 932 (Shift-JIS with its vendor extensions).

#include <QByteArray>
#include <QString>

namespace vz {

enum class TTextEncoding { UTF8, UTF8BOM, UTF16LE, UTF16BE, CP932 };

// Decides the encoding of Bytes: a byte-order mark (UTF-8, UTF-16 LE or BE),
// else UTF-8 when the bytes are valid UTF-8, else code page 932. The mark is
// not part of the result.
QString DecodeText(const QByteArray& Bytes, TTextEncoding* Detected = nullptr);
// Encodes Text; the BOM forms start with their byte-order mark. Characters
// that code page 932 cannot hold become '?'.
QByteArray EncodeText(const QString& Text, TTextEncoding Encoding);

// Code page 932 alone; invalid bytes become U+FFFD.
QString DecodeCp932(const QByteArray& Bytes);
QByteArray EncodeCp932(const QString& Text);
// True when Bytes is well-formed UTF-8.
bool IsValidUtf8(const QByteArray& Bytes);

}  // namespace vz
