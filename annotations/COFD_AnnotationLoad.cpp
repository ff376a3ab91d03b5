// The reader of the Annot element.
#include "content/COFD_KeptObject.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// The attributes of an Annot element that the reader takes.
const char* const kReadAttrs[] = {"Type",   "ID",       "Creator",  "LastModDate", "Visible",  "Print",
                                  "NoZoom", "NoRotate", "ReadOnly", "Subtype",     "Vertices", "Boundary", nullptr};

// Walks the list up to its closing nullptr, so each list passed in must end with one.
bool IsReadAttr(const CCA_String& name, const char* const* read) {
  for (; *read; ++read)
    if (name.Compare(*read) == 0) return true;
  return false;
}

// A text comes back empty when memory runs out: false then.
bool ReadAttrW(const ICA_XMLNode* element, const char* name, CCA_WString& value) {
  value = element->GetAttrValueW(name);
  const char* raw = value.IsEmpty() ? element->FindAttr(name) : nullptr;
  // An absent or empty attribute counts as read. Only raw text that came out as an empty wide
  // string reports failure.
  return !raw || !*raw;
}

bool ReadTextW(const ICA_XMLNode* element, CCA_WString& text) {
  text = element->GetTextW();
  return !text.IsEmpty() || element->GetText().IsEmpty();
}

}  // namespace

// Fills the annotation from its element and returns 0 when a step fails. It may then be partly
// filled; what it has taken so far is released by its destructor.
int COFD_Annotation::_Load(COFD_AnnotationPage* page, ICA_XMLNode* element) {
  m_pAnnotPage = page;
  m_pAnnotNode = element;
  SetID(OFD_GetIDAttr(element, "ID"));
  COFD_Document* document = page ? page->GetDocument() : nullptr;
  if (document && !m_bRuntime) document->FixMaxUnitID(GetID());
  // Kept for unknown kinds only, so that TypeText can give the same word back. This includes a
  // seal's Type, which LoadOfTypeText has turned into the unknown kind.
  if (m_Type == OFD_ANNOTTYPE_UNKNOWN) m_TypeText = element->GetAttrValue("Type");
  if (!ReadAttrW(element, "Creator", m_wsCreator) || !ReadAttrW(element, "LastModDate", m_wsLastModDate)) return 0;
  m_bVisible = element->GetAttrBoolean("Visible", true);
  m_bPrint = element->GetAttrBoolean("Print", true);
  m_bNoZoom = element->GetAttrBoolean("NoZoom", false);
  m_bNoRotate = element->GetAttrBoolean("NoRotate", false);
  m_bReadOnly = element->GetAttrBoolean("ReadOnly", true);

  // The first Remark, Parameters and Appearance are the annotation's; any
  // other child is kept as read.
  ICA_XMLNode* remark = nullptr;
  ICA_XMLNode* parameters = nullptr;
  ICA_XMLNode* appearance = nullptr;
  int references = element->CountElements("AnnoReference");
  // Room for all references is taken here, which is why the Add in the loop goes unchecked.
  if (references > 0 && !m_AnnoReference.Reserve(references)) return 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    CCA_String tag = child->GetTag();
    if (tag == "Remark" && !remark) {
      remark = child;
    } else if (tag == "Parameters" && !parameters) {
      parameters = child;
    } else if (tag == "AnnoReference") {
      m_AnnoReference.Add(OFD_GetIDAttr(child, "ObjectRef"));
    } else if (tag == "Appearance" && !appearance) {
      appearance = child;
    } else {
      COFD_KeptObject* kept = COFD_KeptObject::Load(child);
      if (!kept) return 0;
      if (m_UnreadChildren.Add(kept) < 0) {
        // A child that did not get into the list has no owner, so it is released before giving up.
        kept->Release();
        return 0;
      }
    }
  }
  if (remark && !ReadTextW(remark, m_wsRemark)) return 0;
  for (int i = 0; parameters && i < parameters->CountChildren(); ++i) {
    ICA_XMLNode* parameter = parameters->GetChild(i);
    if (parameter->GetTag() != "Parameter") continue;
    CCA_String name = parameter->GetAttrValue("Name");
    CCA_String value = parameter->GetText();
    if (!OFD_SetAtChecked(m_Parameters, name, value)) return 0;
    // The first Vertices parameter with text fills the field, and it also stays in the parameter
    // map.
    if (name == "Vertices" && m_wsVertices.IsEmpty() && !ReadTextW(parameter, m_wsVertices)) return 0;
  }
  m_SubType = element->GetAttrValue("Subtype");
  if (m_SubType.IsEmpty()) m_SubType = "None";
  CCA_WString vertices;
  if (!ReadAttrW(element, "Vertices", vertices)) return 0;
  // The attribute wins over the parameter: with "1 1" in the parameter and "2 2" in the attribute
  // the field ends as "2 2". An absent or empty attribute leaves the parameter's text standing.
  if (!vertices.IsEmpty()) m_wsVertices = vertices;

  const char* boundary = nullptr;
  if (appearance) {
    m_pAppearance = COFD_PageBlock::Load(document, appearance, nullptr);
    if (!m_pAppearance) return 0;
    m_pAppearance->SetID(0);
    boundary = appearance->FindAttr("Boundary");
  }
  // The Appearance's Boundary comes first; the Annot element's own is used when that one is
  // missing or empty, or when there is no Appearance.
  if (!boundary || !*boundary) boundary = element->FindAttr("Boundary");
  m_Boundary = OFD_StringToRect(boundary);
  // Remembers the parsed rectangle beside its source text, so that a later change of m_Boundary
  // can be told from the value read.
  m_BoundaryRead = m_Boundary;
  m_BoundaryText = boundary ? boundary : "";
  return KeepUnread(element, kReadAttrs);
}

// Stores the attributes not named in the list, as a flat sequence of name, value, name, value. The
// seal's reader calls it too, with a list of its own.
int COFD_Annotation::KeepUnread(ICA_XMLNode* element, const char* const* read) {
  for (int i = 0; i < element->CountAttrs(); ++i) {
    CCA_String name = element->GetAttrName(i);
    if (IsReadAttr(name, read)) continue;
    CCA_String value = element->GetAttrValueAt(i);
    // An empty value is fine if the attribute itself is empty; when the raw attribute has text,
    // the copy was lost and the load fails.
    if (name.IsEmpty() || (value.IsEmpty() && *element->FindAttr(name.c_str()))) return 0;
    // Room for both first, so that names and values stay in pairs.
    if (!m_UnreadAttrs.Reserve(m_UnreadAttrs.GetSize() + 2)) return 0;
    m_UnreadAttrs.Add(name);
    m_UnreadAttrs.Add(value);
  }
  return 1;
}

int COFD_AnnotationHighlight::_Load(COFD_AnnotationPage* page, ICA_XMLNode* element) {
  if (!COFD_Annotation::_Load(page, element)) return 0;
  // Set after the common load because the block exists only then, and it replaces the mode the
  // block came with. Darken keeps the darker colour per channel, so dark text under a light
  // highlight stays legible.
  if (m_pAppearance) m_pAppearance->SetBlendMode(CA_BLENDMODE_DARKEN);
  return 1;
}
