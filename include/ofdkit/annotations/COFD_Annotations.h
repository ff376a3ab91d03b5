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
  // Deletes the pages, each changed one writing itself first, and releases
  // the index part without writing it.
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
  // The pages the index part lists when written: persistent pages whose part
  // is there (a flush that emptied a page removed it) and inline pages.
  int CountPersistentAnnotationPage() const;
  // A new, loaded page for a document or template page: a runtime one (runtime
  // 1) or one with a new, empty part registered with the document. Null for
  // an unknown ID, a persistent request to a runtime index, or a failure.
  COFD_AnnotationPage* AddAnnotationPage(unsigned int pageID, int runtime);
  // Deletes the pages of the ID with their entries: one entry goes with its
  // Page element (a runtime page leaves the part alone); several go one by
  // one as below. The annotation parts stay in the package.
  void RemoveAnnotationPage(unsigned int pageID);
  // Deletes the page with its entry and the FileLoc naming it, the Page
  // element with its last FileLoc (an inline page with its own element) and
  // the ID with its last entry. Nothing for null, a page the index does not
  // hold or one named only by an AnnotLoc attribute; a runtime page leaves
  // its ID registered, without entry.
  void RemoveAnnotationPage(COFD_AnnotationPage* page);

  int IsModified() const;
  // Ignored on a runtime index.
  void SetModified(int modified);
  // Writes the changed pages, then the index part, which Document.xml's
  // Annotations element names; the part and the element are removed when no
  // persistent page is left.
  void FlushToDocument();
  // Rebuilds the Page children of the index part from the registered pages,
  // unless they list them already; children that are no Page stay as read.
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
    // Takes the entry out of both arrays; the page is not deleted.
    void RemoveAnnotationPage(int index);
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
  // Frees the node and forgets the ID.
  void DropNode(unsigned int pageID, AnnotationPageNode* node);
  // The entry of the page in the node, or -1.
  static int EntryOf(const AnnotationPageNode* node, const COFD_AnnotationPage* page);
  CCA_String GetIndexDir() const;
  // The Page element of Document.xml of a document page, else the
  // TemplatePage element of a template page, of that ID; null for neither.
  ICA_XMLNode* PageElementOf(unsigned int pageID) const;
  // A location for a new annotation part next to the page's content folder
  // that is free (IsFree); empty when every name is taken.
  CCA_String MakeLocForNewPage(ICA_XMLNode* pageElement, const CCA_ObjMap<CCA_String, int>& held) const;
  // Whether the location or the part a versioned write makes of it exists.
  int IsTaken(const CCA_String& location) const;
  // The locations of the registered pages into held; 0 when memory ran out.
  int GatherLocations(CCA_ObjMap<CCA_String, int>& held) const;
  // Whether no part is there (IsTaken) and no page of held has the location.
  int IsFree(const CCA_String& location, const CCA_ObjMap<CCA_String, int>& held) const;
  // Whether the index part lists the page: a persistent page whose part is
  // there, or an inline page.
  int IsListed(const COFD_AnnotationPage* page) const;
  // Whether each listed page has a Page element of the index part of its own
  // that names it alone, and no other Page element is there.
  int IsListingCurrent() const;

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
