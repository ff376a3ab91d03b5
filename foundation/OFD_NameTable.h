#ifndef OFDKIT_FOUNDATION_OFD_NAMETABLE_H
#define OFDKIT_FOUNDATION_OFD_NAMETABLE_H

#include <cstddef>
#include <cstring>

#include "ofdkit/base/CA_Image.h"

// The texts of an enumeration, read and written through one table so that
// what is written always reads back as the same value. A value may stand under
// several texts (another spelling that is read too); the first is the one
// written. Tables are constant data, so no code runs when the library loads.
template <class E>
struct OFD_NameEntry {
  const char* name;
  E value;
};

// The value of the entry whose text equals the text exactly: true with value
// set, false with value left as it was (for a null or unknown text too). An
// unrecognised text thus keeps the field's current value.
template <class E, size_t N, class V>
bool OFD_ValueOfName(const OFD_NameEntry<E> (&table)[N], const char* text, V& value) {
  if (!text) return false;
  for (const OFD_NameEntry<E>& entry : table) {
    if (std::strcmp(entry.name, text) == 0) {
      value = V(entry.value);
      return true;
    }
  }
  return false;
}

// The text written for the value: that of its first entry; null when the table
// has none.
template <class E, size_t N, class V>
const char* OFD_NameOfValue(const OFD_NameEntry<E> (&table)[N], V value) {
  for (const OFD_NameEntry<E>& entry : table)
    if (entry.value == E(value)) return entry.name;
  return nullptr;
}

// The Type of every Dest element, read by the document's destinations and by
// Goto actions; the values are those of Dest_Type and OFD_ActionGotoType.
inline constexpr OFD_NameEntry<int> kOFDDestTypeNames[] = {
    {"XYZ", 0}, {"Fit", 1}, {"FitH", 2}, {"FitV", 3}, {"FitR", 4},
};

// The image formats (CA_ImageFormat) that a multimedia Format text names,
// looked up in lower case; decoding falls back on it when the stream's bytes
// tell no format. No text is written from it.
inline constexpr OFD_NameEntry<int> kOFDImageFormatNames[] = {
    {"bmp", CA_IMAGE_BMP},   {"rle", CA_IMAGE_BMP},   {"dib", CA_IMAGE_BMP},    {"gif", CA_IMAGE_GIF},
    {"jpeg", CA_IMAGE_JPEG}, {"jpg", CA_IMAGE_JPEG},  {"jpe", CA_IMAGE_JPEG},   {"jp2", CA_IMAGE_JPX},
    {"j2k", CA_IMAGE_JPX},   {"jpc", CA_IMAGE_JPX},   {"j2c", CA_IMAGE_JPX},    {"jpx", CA_IMAGE_JPX},
    {"jpf", CA_IMAGE_JPX},   {"jb2", CA_IMAGE_JBIG2}, {"jbig2", CA_IMAGE_JBIG2}, {"png", CA_IMAGE_PNG},
    {"tiff", CA_IMAGE_TIFF}, {"tif", CA_IMAGE_TIFF},  {"webp", CA_IMAGE_WEBP},  {"ico", CA_IMAGE_ICO},
    {"esl", CA_IMAGE_ESL},
};

#endif
