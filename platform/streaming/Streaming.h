#pragma once
// Component streams: the binary form in which components and forms are
// stored, its writer and reader, the class registry through which a reader
// creates the components a form stores, and the readable text form. Event
// properties, stored as the names of the form's handler methods, are in
// streaming/Methods.h.
//
// Binary layout. A stream starts with the signature "TPF0", then one
// component record:
//   [flags]  optional: one byte 0xF0 | flags (1 inherited, 2 child position,
//            4 inline), followed by an integer value when flag 2 is set
//   class name, component name   short strings (length byte + bytes)
//   properties                   name (short string, "Font.Height" for a
//                                sub-object's property) + one tagged value,
//                                ended by a zero byte
//   children                     component records, ended by a zero byte
// Values start with a tag (TValueType); numbers are little-endian. Integers
// use the smallest tag that holds them; strings of plain ASCII use tag 6 (up
// to 255 characters) or 12; other strings tag 18 (UTF-16) when their UTF-8
// form is not shorter than twice their length in UTF-16 code units (the
// empty string among them, and any string with an unpaired surrogate, which
// UTF-8 cannot hold), else tag 20 (UTF-8). Readers accept every integer and
// string tag.
//
// Every stream is treated as untrusted: lengths are checked against what is
// left of the stream and against the caps below, nesting is bounded, and an
// unknown tag or a truncated stream raises EReadError. What was read before
// the fault stays; a component that the reader created and could not finish
// reading is freed again.

#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/Properties.h"
#include "core/Streams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vz {

class TCollection;

enum TValueType : uint8_t {
  vaNull = 0,  // end of a list (and of properties, children, sets' members use an empty name)
  vaList = 1,  // values until vaNull
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,  // 10-byte extended-precision float
  vaString = 6,    // length byte + single-byte characters
  vaIdent = 7,     // short string: an identifier (enumeration value, reference, handler name)
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,   // 32-bit length + bytes
  vaSet = 11,      // short strings until an empty one
  vaLString = 12,  // 32-bit length + single-byte characters
  vaNil = 13,
  vaCollection = 14,  // items ([order integer] vaList properties vaNull) until vaNull
  vaSingle = 15,      // 4-byte float
  vaCurrency = 16,    // 64-bit integer, value × 10000
  vaDate = 17,        // 8-byte float: days since 1899-12-30
  vaWString = 18,     // 32-bit length in UTF-16 code units + UTF-16 LE
  vaInt64 = 19,
  vaUTF8String = 20,  // 32-bit length in bytes + UTF-8
  vaDouble = 21,      // 8-byte float
};

// Caps for untrusted streams.
constexpr int64_t MaxStreamStringBytes = 16 * 1024 * 1024;  // one string value
constexpr int64_t MaxStreamBinaryBytes = 64 * 1024 * 1024;  // one binary value
constexpr int MaxStreamDepth = 64;                          // nested lists, items and components

// The string tag the writer chooses for S (vaString, vaLString, vaWString or vaUTF8String).
TValueType StringValueType(const QString& S);

class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader* Reader)>;
using TWriterProc = std::function<void(TWriter* Writer)>;
using TStreamProc = std::function<void(TStream* Stream)>;

// What DefineProperties receives: declares a stored property by name with
// its reader and writer. HasData false: the property is not written.
class TFiler {
public:
  explicit TFiler(TStream& Stream) : FStream(Stream) {}
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  // ReadData reads exactly one value with the reader's Read... calls;
  // WriteData writes exactly one value.
  virtual void DefineProperty(const QString& Name, TReaderProc ReadData, TWriterProc WriteData,
                              bool HasData) = 0;
  // The value is a binary block (tag 10): WriteData writes the bytes into a
  // stream, ReadData reads them from a stream that holds only them.
  virtual void DefineBinaryProperty(const QString& Name, TStreamProc ReadData,
                                    TStreamProc WriteData, bool HasData) = 0;
  TStream& Stream() const { return FStream; }
  // The component at the top of the stream being read or written.
  TComponent* Root() const { return FRoot; }
  // There is no inheritance between stored forms here.
  TPersistent* Ancestor() const { return nullptr; }

protected:
  TStream& FStream;
  TComponent* FRoot = nullptr;
};

class TWriter : public TFiler {
public:
  explicit TWriter(TStream& Stream);
  ~TWriter() override;

  void DefineProperty(const QString& Name, TReaderProc ReadData, TWriterProc WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const QString& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  // Values.
  void WriteInteger(int64_t Value);  // smallest of vaInt8, vaInt16, vaInt32, vaInt64
  void WriteBoolean(bool Value);
  void WriteString(const QString& Value);
  void WriteFloat(double Value);  // vaExtended
  void WriteSingle(float Value);
  void WriteDouble(double Value);     // vaDouble
  void WriteCurrency(int64_t Value);  // value × 10000
  void WriteDate(double Value);
  // An identifier; "False", "True" and "nil" are written as their own tags.
  void WriteIdent(const QString& Ident);
  void WriteListBegin();
  void WriteListEnd();
  void WriteBinary(const QByteArray& Bytes);
  void WriteSet(const QStringList& Members);
  void WriteCollection(TCollection* Collection);
  void WriteValue(TValueType Type);
  // A short string: length byte and UTF-8 bytes; EWriteError above 255 bytes.
  void WriteStr(const QString& S);
  void Write(const void* Buffer, int64_t Count) { FStream.WriteBuffer(Buffer, Count); }

  void WriteSignature();
  // Signature and the component's record (properties, declared stored
  // properties, then the children its GetChildren lists).
  void WriteRootComponent(TComponent* Root);
  // One component record (no signature).
  void WriteComponent(TComponent* Component);
  // Published properties that differ from their defaults, then the declared
  // ones; no end marker.
  void WriteProperties(TPersistent* Instance);

private:
  void WriteListed(TPersistent* Instance, const TPropertyList& Props);
  void WriteProperty(TPersistent* Instance, const TPropertyInfo& P);
  QString ReferenceName(TComponent* C) const;
  QString FPropPath;
  int FDepth = 0;
};

class TReader : public TFiler {
public:
  explicit TReader(TStream& Stream);
  ~TReader() override;

  void DefineProperty(const QString& Name, TReaderProc ReadData, TWriterProc WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const QString& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  // Values (EReadError when the next value is of another kind).
  int ReadInteger();  // any integer tag whose value fits 32 bits
  int64_t ReadInt64();
  bool ReadBoolean();
  QString ReadString();  // any of the four string tags
  double ReadFloat();    // any float tag, or an integer
  QString ReadIdent();   // vaIdent, or "False", "True", "nil" for their tags
  void ReadListBegin();
  void ReadListEnd();
  bool EndOfList();  // the next value is vaNull
  QByteArray ReadBinary();
  QStringList ReadSet();
  void ReadCollection(TCollection* Collection);
  TValueType ReadValue();                  // the next tag, consumed
  TValueType NextValue();                  // the next byte as a tag, not consumed (not checked)
  void SkipValue();                        // one whole value of any kind
  QString ReadStr();                       // a short string
  void Read(void* Buffer, int64_t Count);  // raw bytes (EReadError past the end)
  // Bytes left to read (the end of the current declared value while its
  // reader runs).
  int64_t Available() const;

  void ReadSignature();
  // Reads the stream's component into Instance, or into a new component of
  // the stored class (from the class registry) owned by Owner when Instance
  // is nullptr. The component gets the stored name, made unique among its
  // owner's components. Children are read into the root's components of the
  // same name or created owned by the root. Loaded runs for every component
  // read once the whole stream is read, or, while another stream is being
  // read around this one (a declared property that holds a stream), once
  // that outer stream is read. Any error raises and Loaded does not run.
  TComponent* ReadRootComponent(TComponent* Instance, TComponent* Owner = nullptr);

  // Called for an error while a property is read; set Handled to skip the
  // property and go on.
  std::function<void(TReader* Reader, const QString& Message, bool& Handled)> OnError;

  struct State;  // the reader's bookkeeping (components read, references to resolve)

private:
  void Need(int64_t Count) const;
  uint8_t ReadByte();
  int64_t ReadIntValue(TValueType T);
  double ReadFloatValue(TValueType T);
  QString ReadStringValue(TValueType T);
  void SkipValueAt(int Depth);
  void CheckDepth(int Depth) const;
  int64_t ValueEnd();
  TComponent* ReadComponentRecord(TComponent* Parent, TComponent* Instance, int Depth);
  void ReadProperty(TPersistent* Instance, TComponent* Component);
  void ReadPropertyValue(TPersistent* Instance, const TPropertyInfo& P, TComponent* Component,
                         const QString& Path);
  void ReadDeclared(TPersistent* Instance, const QString& Name, const QString& Path);
  void ResolveFixups();
  std::unique_ptr<State> FState;
  int64_t FLimit = -1;  // end of the declared value being read; -1 none
  int FDepth = 0;
};

// ---- Class registry -----------------------------------------------------------
// Creates a component of a stored class, owned by Owner.
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;
void RegisterClass(const QString& ClassName, TComponentFactory Factory);
template <class T>
void RegisterClass(const QString& ClassName) {
  RegisterClass(ClassName, [](TComponent* Owner) -> TComponent* { return new T(Owner); });
}
void UnRegisterClass(const QString& ClassName);
// Case-insensitive; an empty function when the class is not registered.
TComponentFactory FindClass(const QString& ClassName);

// ---- Whole components ------------------------------------------------------------
// TStream.WriteComponent / ReadComponent of the framework.
void WriteComponent(TStream& Stream, TComponent* Instance);
QByteArray WriteComponentToBytes(TComponent* Instance);
// See TReader::ReadRootComponent.
TComponent* ReadComponent(TStream& Stream, TComponent* Instance, TComponent* Owner = nullptr);
TComponent* ReadComponentFromBytes(const QByteArray& Bytes, TComponent* Instance,
                                   TComponent* Owner = nullptr);

// ---- Text form ------------------------------------------------------------------------
// The readable form of a stream:
//   object vzPrev1: TvzPrev
//     LeftMargin = 32
//     Title = '印刷プレビュー[Mr.QUIB]'
//     BtnOptions = [boPrintBtn, boFirstPageBtn]
//     DesignPaperValue = (
//       'EPSON PX-501A'
//       2099)
//     PrinterData = {
//       54504630...}
//     Columns = <
//       item
//         Width = 10
//       end>
//   end
// Strings are quoted ('' for a quote); control characters, unpaired
// surrogates and other characters that do not print are written #n (the
// UTF-16 code unit in decimal); everything else as it is, in UTF-8. Long
// strings are split into pieces joined by '+'. Floats always carry a '.' or an
// exponent; suffix s, c or d marks a single, currency or date value. The
// conversion is lossless both ways for streams that use the smallest tags
// (as every writer here does); any stream keeps all its values.
void ObjectBinaryToText(TStream& Input, TStream& Output);  // output UTF-8
void ObjectTextToBinary(TStream& Input,
                        TStream& Output);  // input UTF-8 (a BOM is skipped); EParserError
QString ObjectBinaryToText(const QByteArray& Binary);
QByteArray ObjectTextToBinary(const QString& Text);

// A component as text, and back into an existing component.
QString ComponentToText(TComponent* Instance);
TComponent* TextToComponent(const QString& Text, TComponent* Instance, TComponent* Owner = nullptr);

}  // namespace vz
