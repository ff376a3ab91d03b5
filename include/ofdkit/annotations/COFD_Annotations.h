#ifndef OFDKIT_ANNOTATIONS_COFD_ANNOTATIONS_H
#define OFDKIT_ANNOTATIONS_COFD_ANNOTATIONS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_AnnotationPage;
class COFD_Document;
class ICA_XMLDoc;
class ICA_XMLNode;
class OFD_PartClaims;

// The document's annotation index: for each document or template page ID the
// annotation pages registered for it, from the index part (Annotations.xml)
// and from the AnnotLoc attributes of the document's Page elements. A runtime
// index has no part and holds memory-only pages.
class OFDKIT_API COFD_Annotations : public CCA_Object {
public:
  // An unloaded index; nothing is read. location is absolute or empty.
  COFD_Annotations(CCA_String location, COFD_Document* document, int runtime);
  // Deletes the pages and releases the index part without writing.
  ~COFD_Annotations();
  // Copies would share and delete the same pages and XML document.
  COFD_Annotations(const COFD_Annotations&) = delete;
  COFD_Annotations& operator=(const COFD_Annotations&) = delete;

  // Reads the index once: 1 when the index part's root was read or a page of
  // the document carries AnnotLoc, else 0 (also 0 without document). Once
  // loaded, 1.
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  int IsRuntime() const { return m_bRuntime; }
  CCA_String GetAnnotsLoc() const { return m_AnnotsLoc; }
  ICA_XMLNode* GetRootElement() const { return m_pRootNode; }

  // The first page registered for the ID, loaded; null when it has none.
  COFD_AnnotationPage* GetAnnotationPage(unsigned int pageID);
  // Every page registered for the ID in registration order, each loaded;
  // the pages stay the index's.
  CCA_ArrayTemplate<COFD_AnnotationPage*> GetAnnotationPageAll(unsigned int pageID);
  // Registered pages over all IDs (entries whose part was not found excluded).
  int CountAnnotationPage() const;
  // A new, loaded page for a document or template page: a runtime one (runtime
  // 1) or one with a new, empty part registered with the document. Null for
  // an unknown ID, a persistent request to a runtime index, or a failure.
  COFD_AnnotationPage* AddAnnotationPage(unsigned int pageID, int runtime);

  int IsModified() const;
  // Ignored on a runtime index.
  void SetModified(int modified);
  // Writes the changed pages, then the index part; the part is removed when no
  // persistent page is left.
  void FlushToDocument();
  // Rebuilds the Page children of the index part from the registered pages.
  void UpdateAnnotionsNode();

private:
  // The pages registered for one page ID, in registration order: the Page
  // element of the index part each came from (null for runtime and AnnotLoc
  // pages) and the page (null when its FileLoc named no part).
  struct AnnotationPageNode {
    CCA_ArrayTemplate<ICA_XMLNode*> m_PageNodes;
    CCA_ArrayTemplate<COFD_AnnotationPage*> m_Pages;
    // Room for one more page in both arrays: 1, or 0 when they cannot grow.
    int ReserveOne();
    // 1, or 0 when the arrays cannot grow; cannot fail after ReserveOne.
    int AddAnnotationPage(ICA_XMLNode* pageNode, COFD_AnnotationPage* page);
  };

  // Creates an empty index part and names it in Document.xml; 1 on success.
  int _Create();
  // parts: the annotation parts this load has taken so far.
  void _LoadAnnotationPage(ICA_XMLNode* pageNode, const CCA_String& indexDir, const CCA_String& docDir,
                           OFD_PartClaims& parts);
  // The FileLoc children of one Page element into node; 0 when a page object
  // could not be made.
  int _LoadAnnotationPage(ICA_XMLNode* pageNode, AnnotationPageNode* node, const CCA_String& indexDir,
                          const CCA_String& docDir, OFD_PartClaims& parts);
  // The node of the ID, made and entered when missing; null when it cannot be.
  AnnotationPageNode* NodeForID(unsigned int pageID);
  CCA_String GetIndexDir() const;
  // A location for a new annotation part next to the page's content folder.
  CCA_String MakeLocForNewPage(ICA_XMLNode* pageElement) const;

  ICA_XMLNode* m_pRootNode;
  int m_bModified;
  int m_bLoaded;
  CCA_String m_AnnotsLoc;
  ICA_XMLDoc* m_pXMLDoc;
  COFD_Document* m_pDocument;
  int m_bRuntime;
  // Its critical section is the index's lock.
  CCA_Map<unsigned int, AnnotationPageNode*> m_PageMap;
};

#endif
