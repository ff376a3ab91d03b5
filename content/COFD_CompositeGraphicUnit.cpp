/*
 * Holds a reusable piece of page content with its size, an optional thumbnail and substitution
 * medium, and a block of page objects. Loading reads the attributes first, then resolves the two
 * media through the container and builds the block from the Content element. The setters keep the
 * members and the XML element in step, and work on the members alone when there is no element. The
 * content block is owned here and released with the unit, while the media pointers are not
 * released here.
 */
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"

#include "base/core/CA_ReleasePtr.h"
#include "content/OFD_ResourceCreate.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

namespace {

// The media a child's text names as a decimal ID; null for none.
COFD_MultiMedia* MediaOfChild(COFD_ResourceContainer* container, ICA_XMLNode* element, const char* name) {
  ICA_XMLNode* child = element->GetElement(name);
  if (!child || !container) return nullptr;
  // Read as 64 bits so that the range can be checked before the cast: 4294967296 is refused, where
  // a plain cast would turn it into 0. Zero and negative numbers name no medium.
  const int64_t id = child->GetText().GetInteger64();
  return id > 0 && id <= int64_t(0xFFFFFFFFu) ? container->LoadMultiMediaByID(unsigned(id)) : nullptr;
}

}  // namespace

COFD_CompositeGraphicUnit::COFD_CompositeGraphicUnit(COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_Resource(OFD_RESOURCE_COMPOSITEGRAPHICUNIT, container, element),
      m_fWidth(0),
      m_fHeight(0),
      m_pThumbnail(nullptr),
      m_pSubstitution(nullptr),
      m_pContent(nullptr) {}

COFD_CompositeGraphicUnit::~COFD_CompositeGraphicUnit() {
  if (m_pContent) m_pContent->Release();
}

COFD_CompositeGraphicUnit* COFD_CompositeGraphicUnit::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_CompositeGraphicUnit* unit = new COFD_CompositeGraphicUnit(container, element);
  // Loading fails only when a Content element is present but yields no block; the half-built unit
  // is then deleted, not returned.
  if (unit && !unit->_Load()) {
    delete unit;
    return nullptr;
  }
  return unit;
}

COFD_CompositeGraphicUnit* COFD_CompositeGraphicUnit::Create(COFD_ResourceContainer* container, int runtime) {
  return CreateResource<COFD_CompositeGraphicUnit>(container, OFD_RESOURCE_COMPOSITEGRAPHICUNIT, runtime,
                                                   &COFD_ResourceContainer::LoadCompositeGraphicUnit,
                                                   &COFD_ResourceContainer::RemoveComposite);
}

COFD_CompositeGraphicUnit* COFD_CompositeGraphicUnit::Create(COFD_ResourceContainer* container, COFD_Res* file,
                                                             int runtime) {
  // The resource file must belong to the same container the unit is created in; otherwise nothing
  // is created.
  if (!container || !file || file->GetContainer() != container) return nullptr;
  return CreateResource<COFD_CompositeGraphicUnit>(container, OFD_RESOURCE_COMPOSITEGRAPHICUNIT, runtime,
                                                   &COFD_ResourceContainer::LoadCompositeGraphicUnit,
                                                   &COFD_ResourceContainer::RemoveComposite, file);
}

int COFD_CompositeGraphicUnit::_Load() {
  ICA_XMLNode* element = m_pElement;
  if (!element) return 1;
  m_dwID = OFD_GetIDAttr(element, "ID");
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  if (document && !m_bRuntime) document->FixMaxUnitID(m_dwID);
  m_fWidth = element->GetAttrFloat("Width", 0);
  m_fHeight = element->GetAttrFloat("Height", 0);
  // An element without children is a valid unit with size alone, and so is one whose children
  // include no Content; both count as loaded.
  if (element->CountChildren() == 0) return 1;
  m_pThumbnail = MediaOfChild(m_pContainer, element, "Thumbnail");
  m_pSubstitution = MediaOfChild(m_pContainer, element, "Substitution");
  ICA_XMLNode* content = element->GetElement("Content");
  if (!content) return 1;
  // Releases the block of an earlier load, since the member holds the one reference that the
  // destructor gives back.
  if (m_pContent) m_pContent->Release();
  m_pContent = COFD_PageBlock::Load(m_pContainer, content, nullptr);
  return m_pContent ? 1 : 0;
}

void COFD_CompositeGraphicUnit::SetWidth(float width) {
  m_fWidth = width;
  if (m_pElement) m_pElement->SetAttrFloat("Width", width);
}

void COFD_CompositeGraphicUnit::SetHeight(float height) {
  m_fHeight = height;
  if (m_pElement) m_pElement->SetAttrFloat("Height", height);
}

void COFD_CompositeGraphicUnit::SetThumbnail(COFD_MultiMedia* media) {
  SetMediaChild("Thumbnail", media, m_pThumbnail);
}

void COFD_CompositeGraphicUnit::SetSubstitution(COFD_MultiMedia* media) {
  SetMediaChild("Substitution", media, m_pSubstitution);
}

// Serves both media setters; slot is the member to change, passed by reference so that it moves
// together with the named child. Null removes the child elements and clears the slot. If the child
// cannot be made, the slot keeps its old medium and still agrees with the XML.
void COFD_CompositeGraphicUnit::SetMediaChild(const char* name, COFD_MultiMedia* media, COFD_MultiMedia*& slot) {
  if (!m_pElement) {
    slot = media;
    return;
  }
  if (!media) {
    OFD_RemoveElements(m_pElement, name);
    slot = nullptr;
    return;
  }
  ICA_XMLNode* child = OFD_FindOrAppendElement(m_pElement, name);
  if (!child) return;
  CCA_String text;
  text.Format("%d", int(media->GetID()));
  child->SetText(text);
  slot = media;
}

// Takes ownership of block on success. When the new element cannot be written or room for it
// cannot be reserved, it returns early: the old content stays and the caller still owns block.
// Null removes the content.
void COFD_CompositeGraphicUnit::SetContent(COFD_PageBlock* block) {
  // The new element is made and given room before the old ones go.
  CA_ReleasePtr<ICA_XMLNode> written;
  if (m_pElement && block) {
    COFD_ContentSerialize writer;
    written.reset(writer.CreateXmlNodeFromPageBlock(block, "Content"));
    if (!written || !m_pElement->ReserveChildren(m_pElement->CountChildren() + 1)) return;
  }
  // Setting the same block again is allowed and rewrites its element; releasing it here would
  // leave m_pContent pointing at a freed block.
  if (m_pContent && m_pContent != block) m_pContent->Release();
  m_pContent = block;
  if (!m_pElement) return;
  // The old elements go before the new one is appended, because the removal works by name and
  // would take the new Content with it.
  OFD_RemoveElements(m_pElement, "Content");
  // Once appended, the element belongs to its parent, so the smart pointer has to let go of it;
  // otherwise it would be released twice.
  if (written && m_pElement->AppendChild(written.get())) written.release();
}
