#pragma once
// Owners of HarfBuzz objects, for the PDF writer's fonts and the text
// engine: each is a std::unique_ptr that releases its reference to the
// object (hb_..._destroy) when it goes. HarfBuzz counts references, so an
// owner may go while another object still holds the one it owned (a face
// keeps its blob, a font its face).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <hb.h>
#include <memory>

namespace vz {

template <typename T, void (*Destroy)(T*)>
struct THbRelease {
  void operator()(T* Object) const { Destroy(Object); }
};

// An owner of any HarfBuzz type with its destroy function
// (THbOwner<hb_subset_input_t, hb_subset_input_destroy>).
template <typename T, void (*Destroy)(T*)>
using THbOwner = std::unique_ptr<T, THbRelease<T, Destroy>>;

using THbBlob = THbOwner<hb_blob_t, hb_blob_destroy>;
using THbFace = THbOwner<hb_face_t, hb_face_destroy>;
using THbFont = THbOwner<hb_font_t, hb_font_destroy>;
using THbBuffer = THbOwner<hb_buffer_t, hb_buffer_destroy>;
using THbSet = THbOwner<hb_set_t, hb_set_destroy>;

// The face Index of the font file File; null where the file cannot be read.
inline THbFace HbFaceOfFile(const QString& File, int Index) {
  const THbBlob Blob(hb_blob_create_from_file_or_fail(QFile::encodeName(File).constData()));
  if (!Blob) return nullptr;
  return THbFace(hb_face_create(Blob.get(), unsigned(Index)));
}

// A copy of the blob's bytes (none of a null blob).
inline QByteArray BytesOf(hb_blob_t* Blob) {
  unsigned Length = 0;
  const char* Data = Blob ? hb_blob_get_data(Blob, &Length) : nullptr;
  return Data && Length > 0 ? QByteArray(Data, qsizetype(Length)) : QByteArray();
}

// A copy of the face's table Tag; empty where the face has none.
inline QByteArray TableOf(hb_face_t* Face, hb_tag_t Tag) {
  return BytesOf(THbBlob(hb_face_reference_table(Face, Tag)).get());
}

// Whether the face has a table Tag that holds anything (read without a copy).
inline bool HasTable(hb_face_t* Face, hb_tag_t Tag) {
  return hb_blob_get_length(THbBlob(hb_face_reference_table(Face, Tag)).get()) > 0;
}

}  // namespace vz
