#pragma once
/// The small exception hierarchy of the platform. Every exception carries a
// message meant for a person (QString, Japanese or English as the caller chose).

#include <QString>
#include <stdexcept>

namespace vz {

/// The base of every exception the library raises; what() is the message
/// in UTF-8.
class Exception : public std::runtime_error {
public:
  /// An exception with the message for a person.
  explicit Exception(const QString& Message)
      : std::runtime_error(Message.toStdString()), FMessage(Message) {}
  /// The message as given.
  const QString& Message() const noexcept { return FMessage; }

private:
  QString FMessage;
};

/// Files that cannot be opened, created, read or written.
class EFileError : public Exception {
  using Exception::Exception;
};
/// A file that cannot be opened or read.
class EFOpenError : public EFileError {
  using EFileError::EFileError;
};
/// A file that cannot be created or replaced.
class EFCreateError : public EFileError {
  using EFileError::EFileError;
};
/// Damaged or foreign component streams.
class EStreamError : public Exception {
  using Exception::Exception;
};
/// Reading a stream failed: it ends early or holds what cannot be read.
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
/// Writing a stream or a file failed (a full disk too).
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};
/// A text form that cannot be parsed; the message names the line.
class EParserError : public EStreamError {
  using EStreamError::EStreamError;
};
/// A value that cannot be converted (a null field read as a number, a bad number text).
class EConvertError : public Exception {
  using Exception::Exception;
};
/// Assign between classes that do not know each other.
class EAssignError : public EConvertError {
  using EConvertError::EConvertError;
};
/// Component names and ownership.
class EComponentError : public Exception {
  using Exception::Exception;
};
/// Datasets: field not found, alias unknown, database cannot be opened.
class EDatabaseError : public Exception {
  using Exception::Exception;
};
/// Pictures: unknown or damaged format.
class EInvalidGraphic : public Exception {
  using Exception::Exception;
};
/// Print system: no printer, job failed.
class EPrinter : public Exception {
  using Exception::Exception;
};
/// List and collection indices.
class EListError : public Exception {
  using Exception::Exception;
};

}  // namespace vz
