#pragma once
// Joining PDF files page by page, in the order given, into one file: each
// page keeps its own resources (fonts, images), so the joined file shows
// every page exactly as its part did. The parts are read strictly: a part
// that is damaged (it would need repairing to be read) is an error.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vz {

struct TMergeResult {
  int Pages = 0;
  bool Cancelled = false;
};

// Writes Output through the atomic-file helper: whole or not at all. After
// each part is read, Continue(parts read) may return false to stop (nothing
// is written then). Raises the platform's error naming the part or the
// output.
TMergeResult MergePdfFiles(const QStringList& Parts, const QString& Output,
                           const std::function<bool(int Done)>& Continue);

// The join through libqpdf, for parts of any structure.
TMergeResult MergePdfWithQpdf(const QStringList& Parts, const QString& Output,
                              const std::function<bool(int Done)>& Continue);

// The join with constant memory for parts of the plain structure our writer
// makes (one cross-reference table, no object streams, no encryption or
// updates): writes the joined file to Out; nullopt when a part has another
// structure (what was written is then to be discarded).
std::optional<TMergeResult> JoinPdfPlain(const QStringList& Parts, QIODevice& Out,
                                         const std::function<bool(int Done)>& Continue);

}  // namespace vz
