// Writing a document's changes into its package: what is changed, and the
// flush of every document-level part in its order.
#include "document/OFD_DocumentInternal.h"
#include "document/OFD_PartSafety.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CommonData.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// Puts a rebuilt element in the place of the root's old one of that name, as
// the last child; 0, with the old one kept and the new one let go, when there
// is no new one or no room for it.
int ReplaceRootChild(ICA_XMLNode* root, const char* name, ICA_XMLNode* rebuilt) {
  if (!rebuilt) return 0;
  if (!root->ReserveChildren(1)) {
    rebuilt->Release();
    return 0;
  }
  if (ICA_XMLNode* old = root->GetElement(name)) root->RemoveChild(old);
  root->AppendChild(rebuilt);
  return 1;
}

void RemoveRootChild(ICA_XMLNode* root, const char* name) {
  if (ICA_XMLNode* element = root ? root->GetElement(name) : nullptr) root->RemoveChild(element);
}

}  // namespace

int COFD_Document::IsModified() const {
  if (m_bModified || IsTemplatePageModified()) return 1;
  for (int i = 0; i < GetVersionCount(); ++i)
    if ((*m_pVersions)[i] && (*m_pVersions)[i]->IsModified()) return 1;
  for (int i = 0; i < m_ResList.GetSize(); ++i)
    if (m_ResList[i] && m_ResList[i]->IsModified()) return 1;
  if (IsAnnotationsModified()) return 1;
  if (m_pExtensions && m_pExtensions->IsModified()) return 1;
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) return 1;
  if (IsSignaturesModified()) return 1;
  if (m_pAttachments && m_pAttachments->IsModified()) return 1;
  if (m_pCustomTags && m_pCustomTags->IsModified()) return 1;
  if (m_pBookmarks && m_pBookmarks->IsModified()) return 1;
  if (m_pVPreferences && m_pVPreferences->IsModified()) return 1;
  if (IsFormsModified()) return 1;
  // An action list edited in place marks only itself, and would otherwise
  // never reach the package.
  return m_pActions && m_pActions->IsModified() ? 1 : 0;
}

CCA_String COFD_Document::GetDocumentXMLLoc() const {
  if (m_pLoadedVersion) return m_pLoadedVersion->GetDocRoot();
  if (!m_pPackage || !m_pDocBody) return CCA_String();
  if (m_pPackage->GetDocumentIndex(m_pDocBody) >= 0) {
    CCA_String location = m_pPackage->GetDocLoc(m_pDocBody);
    if (!location.IsEmpty()) return location;
  }
  ICA_XMLNode* docRoot = m_pDocBody->GetElement("DocRoot");
  CCA_String text = docRoot ? docRoot->GetText() : CCA_String();
  return text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull("/", text);
}

void COFD_Document::FlushToPackage() {
  // The counters are written only where their element is; otherwise they
  // stay apart from their loaded copies and a later flush tries again.
  ICA_XMLNode* commonData = GetCommonData();
  if (m_nMaxUnitID != m_nLoadedMaxUnitID && commonData) {
    COFD_CommonData(commonData).SetMaxUnitID(int(m_nMaxUnitID));
    m_nLoadedMaxUnitID = m_nMaxUnitID;
  }
  if (m_nMetadataNextID != m_nLoadedMetadataNextID && m_pMetadata) {
    CCA_String text;
    text.Format("%u", m_nMetadataNextID);
    m_pMetadata->SetCustomData(L"MaxUnitID", CCA_StringConverter::local_to_unicode(text));
    m_nLoadedMetadataNextID = m_nMetadataNextID;
  }

  FlushTemplatePages();
  for (int i = 0; i < m_ResList.GetSize(); ++i)
    if (m_ResList[i]) m_ResList[i]->FlushToPackage(0);
  FlushAnnotations();
  FlushForms();

  if (m_pExtensions && m_pExtensions->IsModified()) {
    if (m_pExtensions->GetExtensionCount() > 0)
      m_pExtensions->FlushToDocument();
    else
      RemoveExtensions();
  }
  if (m_pElement && m_pBookmarks && m_pBookmarks->IsModified() &&
      ReplaceRootChild(m_pElement, "Bookmarks", m_pBookmarks->MakeXMLNode(m_pElement)))
    m_pBookmarks->SetModified(0);
  if (m_pElement && m_pVPreferences && m_pVPreferences->IsModified() &&
      ReplaceRootChild(m_pElement, "VPreferences", m_pVPreferences->MakeXMLNode(m_pElement)))
    m_pVPreferences->SetModified(0);
  if (m_pElement && m_pActions && m_pActions->IsModified()) {
    ICA_XMLNode* actions = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Actions");
    if (actions) {
      actions->SetParent(m_pElement);
      COFD_ContentSerialize writer;
      writer.SetSaveOptimize(m_bSaveOptimize);
      if (m_pPackage) writer.SetVersion(m_pPackage->GetVersion());
      writer.WriteActionsInfoToNode(m_pActions, actions);
    }
    if (ReplaceRootChild(m_pElement, "Actions", actions)) m_pActions->SetModified(0);
  }

  FlushSignatures();
  // An emptied list takes its part along when the part is one of the
  // document's own; a part it may not remove (another document's, say) is
  // left as it is stored rather than written empty.
  if (m_pAttachments && m_pAttachments->IsModified()) {
    if (m_pAttachments->CountAttachments() > 0) {
      m_pAttachments->FlushToPackage();
    } else {
      CCA_String location = m_pAttachments->GetFileLoc();
      if (!location.IsEmpty() && OFD_MayRemoveDocumentPart(this, location, OFD_PARTKIND_ATTACHMENTS))
        m_pPackage->RemoveStream(this, location, 1);
      // The element that named the part goes with it, wherever loading found it.
      if (m_pElement && m_pElement->GetElement("Attachments"))
        RemoveRootChild(m_pElement, "Attachments");
      else
        RemoveRootChild(m_pDocBody, "Attachment");
      delete m_pAttachments;
      m_pAttachments = nullptr;
    }
  }
  if (m_pCustomTags && m_pCustomTags->IsModified()) {
    const bool emptied = m_pCustomTags->CountCustomTags() == 0;
    if (!emptied || OFD_MayRemoveDocumentPart(this, m_pCustomTags->GetCustomTagsLoc(), OFD_PARTKIND_CUSTOMTAGS))
      m_pCustomTags->FlushToDocument();
    if (emptied) RemoveRootChild(m_pElement, "CustomTags");
  }
  for (int i = 0; i < GetVersionCount(); ++i)
    if ((*m_pVersions)[i] && (*m_pVersions)[i]->IsModified()) (*m_pVersions)[i]->FlushToDocument(this);

  if (m_pXMLDoc && m_pXMLDoc->IsModified() && m_pPackage) {
    CCA_String location = GetDocumentXMLLoc();
    CCA_String stored = location.IsEmpty() ? CCA_String() : OFD_WritePart(m_pPackage, this, location, m_pXMLDoc);
    if (!stored.IsEmpty() && m_pPackage->GetDocumentIndex(m_pDocBody) >= 0) m_pPackage->GetDocLoc(m_pDocBody) = stored;
  }
  // A Document.xml that could not be stored keeps the document changed, so
  // that destruction or a later flush tries again.
  if (!m_pXMLDoc || !m_pXMLDoc->IsModified()) m_bModified = 0;
}
