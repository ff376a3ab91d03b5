#ifndef OFDKIT_DOCUMENT_COFD_DOCUMENT_H
#define OFDKIT_DOCUMENT_COFD_DOCUMENT_H

#include <cstdint>

#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class CCA_Dib;
class COFD_Actions;
class COFD_Annotations;
class COFD_Attachments;
class COFD_Bookmarks;
class COFD_ColorSpace;
class COFD_CustomTags;
class COFD_Extensions;
class COFD_Forms;
class COFD_Metadata;
class COFD_Outlines;
class COFD_Package;
class COFD_Permissions;
class COFD_Signatures;
class COFD_Version;
class COFD_Versions;
class COFD_VPreferences;
class ICA_XMLDoc;
class ICA_XMLNode;
class IWMFontMgr;

// One document of a package: the object behind a DocBody of "/OFD.xml" and its
// Document.xml; its element is the Document root. Its lock (the
// CCA_MutexObject base) is held by the package while one of its parts is read
// or decrypted.
class OFDKIT_API COFD_Document : public CCA_MutexObject, public COFD_DOMElement {
public:
  COFD_Document();
  virtual ~COFD_Document();
  COFD_Document(const COFD_Document&) = delete;
  COFD_Document& operator=(const COFD_Document&) = delete;

  // Loads the document of a DocBody; 0 on success, -2 on failure.
  int LoadDocument(COFD_Package* package, ICA_XMLNode* docBody, int versionIndex);

  COFD_Package* GetPackage() const { return m_pPackage; }
  void SetPackage(COFD_Package* package) { m_pPackage = package; }
  ICA_XMLNode* GetDocBody() const { return m_pDocBody; }
  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }
  CCA_String GetDocDir() const { return m_DocDir; }
  int GetPageCount() const { return m_PageIDs.GetSize(); }
  void SetModified(int modified) { m_bModified = modified; }
  void SetZQTarnel(int flag) { m_bZQTarnel = flag; }

  int IsAutoAddVersionFlag() const { return m_bAutoAddVersion; }
  void SetAutoAddVersionFlag(int flag) { m_bAutoAddVersion = flag; }
  // Starts a new version before a change when automatic versioning is on and a
  // signature covers the loaded version.
  void AutoAddVersion();
  COFD_Version* GetLoadedVersion() const { return m_pLoadedVersion; }
  void SetLoadedVersion(COFD_Version* version) { m_pLoadedVersion = version; }
  // 1 when no version is loaded or the loaded one is the original (Index 0).
  int IsLoadedOriginalVersion() const;
  // The location of a part in a version: "_<Index>" before the extension of the
  // file name. Without a version the loaded one is used, and a document at its
  // original version keeps the location unchanged.
  CCA_String MakeVersionLoc(const CCA_String& location, COFD_Version* version) const;

private:
  COFD_Package* m_pPackage;
  ICA_XMLNode* m_pDocBody;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_DocDir;
  unsigned int m_nMaxUnitID;
  unsigned int m_nLoadedMaxUnitID;
  unsigned int m_nRunTimeMaxUnitID;
  unsigned int m_nMetadataNextID;
  unsigned int m_nLoadedMetadataNextID;
  int m_bCertificate;
  COFD_Versions* m_pVersions;
  COFD_Version* m_pLoadedVersion;
  CCA_ObjMap<CCA_String, unsigned int> m_FileIDMap;
  CCA_ObjArrayTemplate<CCA_WString> m_OutTPLLocs;
  int m_bAutoAddVersion;
  CCA_ArrayTemplate<unsigned int> m_PageIDs;
  CCA_ObjArrayTemplate<CCA_String> m_PageLocs;
  CCA_ObjMap<CCA_String, void*> m_PageLocToNode;
  CCA_ArrayTemplate<ICA_XMLNode*> m_PageNodes;
  CCA_Map<unsigned int, void*> m_ID2PageMap;
  CCA_MutexObject m_ImageCacheLock;
  CCA_ObjMap<CCA_String, void*> m_ImageCacheKeys;
  CCA_MapObj<const CCA_Dib*, CCA_String> m_ImageCacheDibs;
  int64_t m_nImageCacheSize;
  int64_t m_nImageCacheMaxSize;
  int64_t m_nImageCacheLimit;
  CCA_ObjArrayTemplate<CCA_String> m_TemplateLocs;
  CCA_ArrayTemplate<void*> m_TemplatePages;
  CCA_ArrayTemplate<ICA_XMLNode*> m_TemplateNodes;
  CCA_Map<unsigned int, int> m_TemplateIDToPos;
  CCA_ArrayTemplate<void*> m_OutTPLPackages;
  CCA_ArrayTemplate<void*> m_OutTPLDocuments;
  CCA_MapObj<unsigned int, CCA_String> m_TemplateDigests;
  COFD_Signatures* m_pSignatures;
  COFD_Outlines* m_pOutlines;
  COFD_CustomTags* m_pCustomTags;
  COFD_Annotations* m_pAnnotations;
  COFD_Annotations* m_pRuntimeAnnotations;
  COFD_Forms* m_pForms;
  COFD_Actions* m_pActions;
  COFD_Permissions* m_pPermissions;
  COFD_Metadata* m_pMetadata;
  COFD_Attachments* m_pAttachments;
  COFD_VPreferences* m_pVPreferences;
  COFD_Bookmarks* m_pBookmarks;
  COFD_Extensions* m_pExtensions;
  int m_bTemplateDigestsReady;
  COFD_ColorSpace* m_pStockGrayColorSpace;
  COFD_ColorSpace* m_pStockRGBColorSpace;
  COFD_ColorSpace* m_pStockCMYKColorSpace;
  CCA_MutexObject m_StockColorSpaceLock;
  int m_bModified;
  int m_bZQTarnel;
  int m_bSaveOptimize;
  int m_bReduceEntry;
  CCA_String m_FormsLoc;
  IWMFontMgr* m_pWMFontMgr;
};

#endif
