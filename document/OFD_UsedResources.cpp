#include "document/OFD_UsedResources.h"

#include <cstring>

#include "base/xml/CCA_XMLBlock.h"
#include "base/xml/CCA_XMLElement.h"
#include "foundation/OFD_MapHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "package/OFD_PartIO.h"

namespace {

// Attributes whose value is the ID of a resource, on any element: graphic
// units' draw parameters, text fonts, colours' spaces, images, composite
// objects, videos and the actions that play media, draw-parameter
// inheritance, images' substitutes and masks, pattern thumbnails.
bool IsReferenceAttribute(const CCA_String& name) {
  const char* text = name.c_str();
  switch (name.GetLength()) {
    case 4:
      return std::memcmp(text, "Font", 4) == 0;
    case 8:
      return std::memcmp(text, "Relative", 8) == 0;
    case 9:
      return std::memcmp(text, "DrawParam", 9) == 0 || std::memcmp(text, "ImageMask", 9) == 0 ||
             std::memcmp(text, "Thumbnail", 9) == 0;
    case 10:
      return std::memcmp(text, "ColorSpace", 10) == 0 || std::memcmp(text, "ResourceID", 10) == 0;
    case 12:
      return std::memcmp(text, "Substitution", 12) == 0;
    default:
      return false;
  }
}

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

bool OFD_UsedResources::TakePending(unsigned int& id) {
  if (m_nPending >= m_Pending.GetSize()) return false;
  id = m_Pending[m_nPending++];
  return true;
}

void OFD_UsedResources::ScanTree(ICA_XMLNode* top) {
  if (!top || !m_bProved) return;
  // The walk's stack lives on from call to call: growing it is the only step
  // that takes the array's lock.
  int depth = 0;
  auto push = [&](ICA_XMLNode* element) {
    if (depth == m_Stack.GetSize() && !m_Stack.SetSize(depth ? 2 * depth : 64)) return false;
    m_Stack[depth++] = element;
    return true;
  };
  if (!push(top)) {
    m_bProved = false;
    return;
  }
  while (depth > 0) {
    // Every node is the base layer's element; its names and values are read
    // in place, as a scan of every element of every part must be cheap.
    const CCA_XMLElement* element = static_cast<const CCA_XMLElement*>(m_Stack[--depth]);
    const CA_XMLAttr* attrs = element->Attrs();
    for (int i = 0; i < element->CountAttrs(); ++i)
      if (IsReferenceAttribute(attrs[i].Name())) Add(ReferencedID(attrs[i].value));
    const int children = element->CountChildren();
    if (children == 0 && element->Text() && IsReferenceElement(OFD_ElementName(element)))
      Add(ReferencedID(CCA_String(element->Text(), int(element->TextLength())).c_str()));
    for (int i = 0; i < children; ++i) {
      ICA_XMLNode* child = element->GetChild(i);
      if (child && !push(child)) {
        m_bProved = false;
        return;
      }
    }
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

const CCA_String& OFD_ElementName(const ICA_XMLNode* element) {
  return static_cast<const CCA_XMLElement*>(element)->Name()->local;
}

CCA_String OFD_ResourceFileText(ICA_XMLNode* element) {
  CCA_String tag = element->GetTag();
  if (tag.Compare("ColorSpace") == 0) return element->GetAttrValue("Profile");
  const char* child = tag.Compare("Font") == 0 ? "FontFile" : tag.Compare("MultiMedia") == 0 ? "MediaFile" : nullptr;
  ICA_XMLNode* file = child ? element->GetElement(child) : nullptr;
  return file ? file->GetText() : CCA_String();
}
