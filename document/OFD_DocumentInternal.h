#ifndef OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H
#define OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_CommonData.h"

class COFD_Package;

// Helpers shared by the document and page sources.

// The base directory against which a document's locations are made relative:
// "/" for a document at the package root, whose directory is empty
// (OFD_LocRelativeToFull already reads an empty base so; the reverse does not).
inline CCA_String OFD_DirOrRoot(const CCA_String& directory) {
  return directory.IsEmpty() ? CCA_String("/") : directory;
}

// The location, or the first free "<stem>_<n>.<ext>" when the package holds
// a part there already: a part that Document.xml does not name is still
// someone's, and is never written over. Empty when all are taken.
CCA_String OFD_FreePartLocation(COFD_Package* package, const CCA_String& location);

// Whether the element name is that of a group whose children are resources;
// "DrawParms" is a misspelling some producers write for the draw-parameter group.
inline bool OFD_IsResourceGroup(const CCA_String& tag) {
  static const char* const kGroups[] = {"Res",         "ColorSpaces",           "DrawParams", "Fonts",
                                        "MultiMedias", "CompositeGraphicUnits", "DrawParms"};
  for (const char* group : kGroups)
    if (tag.Compare(group) == 0) return true;
  return false;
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

#endif
