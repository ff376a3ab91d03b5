#include "document/OFD_UsedResources.h"

#include <cstring>

#include "foundation/OFD_MapHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "package/OFD_PartIO.h"

namespace {

// Attributes whose value is the ID of a resource, on any element: graphic
// units' draw parameters, text fonts, colours' spaces, images, composite
// objects, videos and the actions that play media, draw-parameter
// inheritance, images' substitutes and masks, pattern thumbnails.
const char* const kReferenceAttributes[] = {"DrawParam", "Font",      "ColorSpace", "ResourceID",
                                            "Relative",  "Substitution", "ImageMask", "Thumbnail"};

// Elements whose text is one: a composite unit's thumbnail and substitute,
// and the document's default colour space.
bool IsReferenceElement(const CCA_String& tag) {
  return tag.Compare("Thumbnail") == 0 || tag.Compare("Substitution") == 0 || tag.Compare("DefaultCS") == 0;
}

}  // namespace

unsigned int OFD_UsedResources::ReferencedID(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  if (*text == '+') ++text;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + unsigned(*text - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return unsigned(value);
}

void OFD_UsedResources::Add(unsigned int id) {
  if (id == 0 || !m_bProved) return;
  int seen = 0;
  if (m_IDs.Lookup(id, seen)) return;
  // An ID that cannot be recorded might be the one that keeps a resource.
  if (!OFD_SetAtChecked(m_IDs, id, 1) || m_Pending.Add(id) < 0) m_bProved = false;
}

bool OFD_UsedResources::Contains(unsigned int id) const {
  int seen = 0;
  return m_IDs.Lookup(id, seen);
}

bool OFD_UsedResources::TakePending(unsigned int& id) {
  if (m_nPending >= m_Pending.GetSize()) return false;
  id = m_Pending[m_nPending++];
  return true;
}

void OFD_UsedResources::ScanTree(ICA_XMLNode* top) {
  if (!top || !m_bProved) return;
  CCA_ArrayTemplate<ICA_XMLNode*> pending;
  if (pending.Add(top) < 0) {
    m_bProved = false;
    return;
  }
  while (pending.GetSize() > 0 && m_bProved) {
    ICA_XMLNode* element = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    if (element->CountAttrs() > 0)
      for (const char* name : kReferenceAttributes) Add(ReferencedID(element->FindAttr(name)));
    const int children = element->CountChildren();
    if (children == 0) {
      if (IsReferenceElement(element->GetTag())) Add(ReferencedID(element->GetText().c_str()));
      continue;
    }
    if (!pending.Reserve(pending.GetSize() + children)) {
      m_bProved = false;
      return;
    }
    for (int i = 0; i < children; ++i)
      if (ICA_XMLNode* child = element->GetChild(i)) pending.Add(child);
  }
}

void OFD_UsedResources::KeepFile(const CCA_String& location) {
  if (location.IsEmpty() || !m_bProved) return;
  if (!OFD_SetAtChecked(m_Files, CCA_String(OFD_PartEntryName(location)), 1)) m_bProved = false;
}

bool OFD_UsedResources::IsFileKept(const CCA_String& location) const {
  int kept = 0;
  return m_Files.Lookup(CCA_String(OFD_PartEntryName(location)), kept);
}

CCA_String OFD_ResourceFileText(ICA_XMLNode* element) {
  CCA_String tag = element->GetTag();
  if (tag.Compare("ColorSpace") == 0) return element->GetAttrValue("Profile");
  const char* child = tag.Compare("Font") == 0 ? "FontFile" : tag.Compare("MultiMedia") == 0 ? "MediaFile" : nullptr;
  ICA_XMLNode* file = child ? element->GetElement(child) : nullptr;
  return file ? file->GetText() : CCA_String();
}
