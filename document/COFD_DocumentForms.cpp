// The form elements of Document.xml and of the DocBody, and the form update
// of a page.
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

// Reads the DocBody's "Form" element, distinct from the "Forms" element that AddPageFormNode and
// RemovePageFormNode handle under m_pElement.
ICA_XMLNode* COFD_Document::GetFormW() const { return m_pDocBody ? m_pDocBody->GetElement("Form") : nullptr; }

// The caller owns the returned document. `written` receives the location the write reports, which
// MakeForm then uses; an empty one counts as a failed write, and the document is released here.
ICA_XMLDoc* COFD_Document::CreateFormForLoc(const CCA_String& location, CCA_String& written) {
  if (!m_pPackage || location.IsEmpty()) return nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Form");
  if (!doc) return nullptr;
  written = OFD_WritePart(m_pPackage, this, location, doc.get());
  return written.IsEmpty() ? nullptr : doc.release();
}

ICA_XMLNode* COFD_Document::MakeForm() {
  if (!m_pDocBody || !m_pPackage) return nullptr;
  ICA_XMLNode* element = GetFormW();
  CA_ReleasePtr<ICA_XMLNode> made(element ? nullptr : CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Form"));
  // Room for the child is reserved before any part is written, so a refusal here leaves the
  // package and the DocBody as they were.
  if (!element && (!made || !m_pDocBody->ReserveChildren(1))) return nullptr;
  // A Form.xml the package holds already is someone's: the new part takes
  // the next free name instead of writing over it.
  CCA_String location = OFD_FreePartLocation(m_pPackage, m_DocDir + "/Form.xml");
  CCA_String written;
  CA_ReleasePtr<ICA_XMLDoc> part(location.IsEmpty() ? nullptr : CreateFormForLoc(location, written));
  if (!part) return nullptr;
  OFD_PartReservation reserved(m_pPackage, this, written);
  ICA_XMLNode* target = element ? element : made.get();
  if (made) made->SetParent(m_pDocBody);
  target->SetText(written);
  // The text is read back to learn whether it was stored; a new element joins the DocBody only
  // after this check.
  if (target->GetText() != written) return nullptr;
  if (made) m_pDocBody->AppendChild(made.release());
  reserved.Keep();
  return target;
}

void COFD_Document::AddPageFormNode(const char* location) {
  if (!m_pElement || !location) return;
  if (ICA_XMLNode* element = OFD_AppendElement(m_pElement, "Forms"))
    element->SetText(OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), location));
}

// Only the reference goes; the part it names is not removed here.
void COFD_Document::RemovePageFormNode() {
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Forms") : nullptr) m_pElement->RemoveChild(element);
}

void COFD_Document::UpdateForm(int pageIndex, CCA_Map<const char*, DataValue*>& values) {
  if (!HasFormPage(unsigned(GetPageID(pageIndex)))) return;
  std::unique_ptr<COFD_Page> page(LoadPage(pageIndex));
  if (!page || !page->ParseContents()) return;
  COFD_Layer* layer = COFD_Layer::Create(page.get(), 0);
  if (!layer) return;
  // A layer the page refuses is still held here and must be released.
  if (!page->AddLayer(layer)) {
    layer->Release();
    return;
  }
  // The page is deleted on return, so without this flush the added layer would be lost.
  page->FlushToPackage(0);
}
