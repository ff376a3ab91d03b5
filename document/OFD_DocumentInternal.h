#ifndef OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H
#define OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_CommonData.h"

// Helpers shared by the document and page sources.

// The base directory against which a document's locations are made relative:
// "/" for a document at the package root, whose directory is empty
// (OFD_LocRelativeToFull already reads an empty base so; the reverse does not).
inline CCA_String OFD_DirOrRoot(const CCA_String& directory) {
  return directory.IsEmpty() ? CCA_String("/") : directory;
}

// The element name of a page box; null for a value that names none.
inline const char* OFD_PageBoxName(OFD_PageBoxType type) {
  switch (type) {
    case OFD_PAGEBOX_PHYSICAL:
      return "PhysicalBox";
    case OFD_PAGEBOX_APPLICATION:
      return "ApplicationBox";
    case OFD_PAGEBOX_CONTENT:
      return "ContentBox";
    case OFD_PAGEBOX_BLEED:
      return "BleedBox";
    case OFD_PAGEBOX_CROP:
      return "CropBox";
  }
  return nullptr;
}

// Puts one entry into each of three lists kept in step, at the index (the end
// when it equals their size): 1 when all three took it, else 0 with all three
// as they were.
template <class A, class B, class C, class VA, class VB, class VC>
int OFD_InsertInStep(A& a, B& b, C& c, int index, const VA& va, const VB& vb, const VC& vc) {
  if (!a.InsertAt(index, va)) return 0;
  if (!b.InsertAt(index, vb)) {
    a.RemoveAt(index);
    return 0;
  }
  if (!c.InsertAt(index, vc)) {
    b.RemoveAt(index);
    a.RemoveAt(index);
    return 0;
  }
  return 1;
}

template <class A, class B, class C>
void OFD_RemoveInStep(A& a, B& b, C& c, int index) {
  a.RemoveAt(index);
  b.RemoveAt(index);
  c.RemoveAt(index);
}

#endif
