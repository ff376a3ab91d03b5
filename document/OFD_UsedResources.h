#ifndef OFDKIT_DOCUMENT_OFD_USEDRESOURCES_H
#define OFDKIT_DOCUMENT_OFD_USEDRESOURCES_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Res;
class ICA_XMLNode;

// What a reduction may not take away: the numeric resource IDs that XML names
// and the files (profiles, font programs, media) of the resources that stay.
// IDs are read from the XML itself, whether or not the reader of that XML
// looks them up, so content kept as read, paints kept in colours and the
// parts no object reads count as much as parsed objects do.
//
// Nothing may be taken for unused unless the whole is proved: an unreadable
// part that may name resources, or memory running out while recording,
// leaves it unproved.
class OFD_UsedResources {
public:
  OFD_UsedResources() : m_nPending(0), m_bProved(true) {}
  OFD_UsedResources(const OFD_UsedResources&) = delete;
  OFD_UsedResources& operator=(const OFD_UsedResources&) = delete;

  // Records every ID that the element and everything below it name: the
  // attributes DrawParam, Font, ColorSpace, ResourceID, Relative,
  // Substitution, ImageMask and Thumbnail, and the texts of Thumbnail,
  // Substitution and DefaultCS elements.
  void ScanTree(ICA_XMLNode* top);
  void Add(unsigned int id);
  // The next ID recorded since the last call, for walking what the resources
  // named in turn name; false when none is left.
  bool TakePending(unsigned int& id);

  // A stream that a resource which stays names, as an absolute location.
  void KeepFile(const CCA_String& location);
  bool IsFileKept(const CCA_String& location) const;

  bool IsProved() const { return m_bProved; }
  void SetUnproved() { m_bProved = false; }

  // The ID a reference text names: its leading decimal digits after blanks
  // and an optional "+", read as leniently as any reader might; 0 for none
  // and for a value past 32 bits.
  static unsigned int ReferencedID(const char* text);

private:
  CCA_Map<unsigned int, int> m_IDs;
  CCA_ArrayTemplate<unsigned int> m_Pending;
  int m_nPending;
  CCA_ObjMap<CCA_String, int> m_Files;
  // ScanTree's stack of elements still to read.
  CCA_ArrayTemplate<ICA_XMLNode*> m_Stack;
  bool m_bProved;
};

// The kinds a reduction removes, in the order of OFD_ReduceCandidate::kind.
enum OFD_ReduceKind : int {
  OFD_REDUCE_COLORSPACE,
  OFD_REDUCE_DRAWPARAM,
  OFD_REDUCE_FONT,
  OFD_REDUCE_MULTIMEDIA,
  OFD_REDUCE_COMPOSITE,
};

// A resource a reduction may take out: its one numeric ID, its file, the
// group that holds it (kept here, as reading it again from each element
// costs a cache miss), its kind, and whether an ID that something names
// keeps it.
struct OFD_ReduceCandidate {
  unsigned int id;
  COFD_Res* res;
  ICA_XMLNode* parent;
  int kind;
  bool kept;
  bool operator==(const OFD_ReduceCandidate& other) const {
    return id == other.id && res == other.res && parent == other.parent && kind == other.kind && kept == other.kept;
  }
};

// The element's local name, read in place: the walks over every resource
// of a document ask it of each one.
const CCA_String& OFD_ElementName(const ICA_XMLNode* element);

// The stream a resource element names, as written (a ColorSpace's Profile, a
// Font's FontFile, a MultiMedia's MediaFile); empty for other elements.
CCA_String OFD_ResourceFileText(ICA_XMLNode* element);

#endif
