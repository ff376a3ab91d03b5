#ifndef OFDKIT_DOCUMENT_COFD_DOCUMENT_H
#define OFDKIT_DOCUMENT_COFD_DOCUMENT_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class CCA_Dib;
class CCA_List;
class COFD_Actions;
class COFD_Annotations;
class COFD_Attachments;
class COFD_Bookmarks;
class COFD_ColorSpace;
class COFD_CompositeGraphicUnit;
class COFD_CustomTags;
class COFD_DrawParam;
class COFD_Extensions;
class COFD_Font;
class COFD_Forms;
class COFD_Metadata;
class COFD_MultiMedia;
class COFD_Outlines;
class COFD_Package;
class COFD_Page;
class COFD_Permissions;
class COFD_Signatures;
class COFD_TemplatePage;
class COFD_Version;
class COFD_Versions;
class COFD_VPreferences;
class ICA_StreamReader;
class ICA_XMLDoc;
class ICA_XMLNode;
class IWMFontMgr;
class OFD_PartRemovalCheck;
class OFD_UsedResources;
struct OFD_ReduceCandidate;
struct DataValue;
enum OFD_ColorSpaceType : int;

// Host hook that opens the package of an outside template: (the template's
// BaseLoc, the file path of the document's package) to a package the document
// takes over, or null.
typedef COFD_Package* (*OFD_GetOutTPLPackageFunc)(const wchar_t* baseLoc, const wchar_t* packagePath);
// Host hook that gives the bytes of an outside template: (the template's
// location, the file path of the document's package) to a new reader the
// library releases, or null.
typedef ICA_StreamReader* (*OFD_GetOutTPLBufFunc)(const wchar_t* location, const wchar_t* packagePath);

// One document of a package: the object behind a DocBody of "/OFD.xml" and its
// Document.xml; its element is the Document root. Its lock (the
// CCA_MutexObject base) is held by the package while one of its parts is read
// or decrypted. As a resource container it holds the public and document
// resource files.
//
// Edits live in memory until FlushToPackage, which the destructor runs for a
// changed document, writes them into the package's parts; the package's save
// writes only what is there by then. A document is therefore destroyed before
// its package is closed or destroyed: its destructor writes into the package
// and lets go of the version it loaded, which the package owns.
class OFDKIT_API COFD_Document : public CCA_MutexObject,
                                 public COFD_DOMElement,
                                 public COFD_ResourceContainer {
public:
  COFD_Document();
  // Writes a changed document into its package first (FlushToPackage).
  virtual ~COFD_Document();
  COFD_Document(const COFD_Document&) = delete;
  COFD_Document& operator=(const COFD_Document&) = delete;

  // Loads the document of a DocBody at a version (-1: the current one); 0 on
  // success, -2 when there is no Document.xml to read.
  int LoadDocument(COFD_Package* package, ICA_XMLNode* docBody, int versionIndex);

  COFD_Package* GetPackage() const { return m_pPackage; }
  void SetPackage(COFD_Package* package) { m_pPackage = package; }
  ICA_XMLNode* GetDocBody() const { return m_pDocBody; }
  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }
  // The directory of Document.xml, such as "/Doc_0".
  CCA_String GetDocDir() const { return m_DocDir; }
  // The root's CommonData child and the DocBody's Signatures child, or null.
  ICA_XMLNode* GetCommonData() const;
  ICA_XMLNode* GetSignaturesNode() const;

  // IDs. Persistent objects count on from the metadata next-ID counter when it
  // is in use, else from MaxUnitID; memory-only objects from the runtime
  // counter. Counters stop at the largest ID: once it is handed out, the
  // makers give 0.
  unsigned int MakeIDForNextIndirectObject();
  unsigned int MakeRuntimeIDForNextIndirectObject();
  // Raises MaxUnitID above an ID met in the document.
  void FixMaxUnitID(unsigned int id);
  unsigned int GetMaxUnitID() const { return m_nMaxUnitID; }
  unsigned int GetRunTimeMaxUnitID() const { return m_nRunTimeMaxUnitID; }
  // 0 turns the metadata counter off.
  void SetMetadataNextID(unsigned int id) { m_nMetadataNextID = id; }
  unsigned int GetMetadataNextID() const { return m_nMetadataNextID; }

  // The registry of part locations: each location made while the document is
  // open gets a file ID and joins the loaded version's file list.
  void AddRevisionLoc(const char* location);
  void RenameRevisionLoc(const char* oldLocation, const char* newLocation);
  void RemoveRevisionLoc(const char* location);

  // Pages, in the order of the Pages element.
  int GetPageCount() const { return m_Pages.GetSize(); }
  // 0 out of range.
  int GetPageID(int index) const;
  // The Page element, null out of range.
  ICA_XMLNode* GetPage(int index) const;
  // -1 for an element without ID, ID 0 or an ID no page has.
  int GetPageIndex(ICA_XMLNode* pageElement);
  int GetPageIndexByID(unsigned int id) const;
  int GetTemplateCount() const { return m_Templates.GetSize(); }
  // Page ID to COFD_Page*, for the host to fill. The document deletes each
  // page in it once when it goes; its own templates are deleted only as
  // templates.
  CCA_Map<unsigned int, void*>& GetID2PageMap() { return m_ID2PageMap; }
  // The BaseLoc of each outside template asked for, in asking order.
  CCA_ObjArrayTemplate<CCA_WString> GetOutTPLLocArray() const;

  // Page and template list operations.
  // A new caller-owned page, loaded (stage one) and reported to the package's
  // host reader; null out of range.
  COFD_Page* LoadPage(int index);
  // A new empty page at the index (-1 appends): a Page element with a new ID
  // and an empty content part that exists at once. Null, with nothing added,
  // when the content part cannot be written or a list cannot grow.
  ICA_XMLNode* InsertPage(int index);
  ICA_XMLNode* AddPage() { return InsertPage(-1); }
  // Removes the Page element, its entries and its content part; the page's
  // annotation, form and signature parts are left alone.
  void RemovePage(int index);
  void RemovePage(ICA_XMLNode* pageElement);
  // 1 done, 0 refused. MovePage counts `to` after taking the page out (-1
  // appends); a target outside -1 .. count-1 is refused.
  int MovePage(int from, int to);
  int SwapPage(int a, int b);

  // Template pages, owned by the document; an internal one is loaded on its
  // first request, under the document lock, so that threads asking at once
  // get the same page. Null out of range or for an unknown ID or location, and
  // for a template whose content is a part the document reads as another kind
  // (error bit 128).
  COFD_TemplatePage* GetTemplate(int index);
  COFD_TemplatePage* GetTemplate(CCA_String location);
  COFD_TemplatePage* GetTemplateByID(int id);
  // -1 when the page is not one of the document's templates.
  int GetTemplateIndex(COFD_TemplatePage* page) const;
  // A new empty template at the index (negative: at the end; null past the
  // end), its element placed so that CommonData holds the TemplatePage
  // elements in list order.
  COFD_TemplatePage* InsertTemplate(int index);
  COFD_TemplatePage* AddTemplate() { return InsertTemplate(GetTemplateCount()); }
  // Removes the template, its element and its content part, and deletes it.
  void RemoveTemplate(int index);
  void RemoveTemplate(COFD_TemplatePage* page);

  static void SetOutTPLPackageFunc(OFD_GetOutTPLPackageFunc func) { m_GetOutTPLPackageFunc = func; }
  static OFD_GetOutTPLPackageFunc GetOutTPLPackageFunc() { return m_GetOutTPLPackageFunc; }
  static OFD_GetOutTPLPackageFunc m_GetOutTPLPackageFunc;
  static void SetOutTPLBufFunc(OFD_GetOutTPLBufFunc func) { m_GetOutTPLBufFunc = func; }
  static OFD_GetOutTPLBufFunc GetOutTPLBufFunc() { return m_GetOutTPLBufFunc; }
  static OFD_GetOutTPLBufFunc m_GetOutTPLBufFunc;

  // Template digests, for merging to find a template equal to one it brings:
  // template ID to the host's MD5 digest text (COFD_ResourceContainer::
  // SetMD5DigestFunc) of the template's content part, followed by those of
  // the image files its layers' images name once the template is parsed.
  // Filled once for every template; without the hook nothing is done and a
  // later call tries again.
  void InitTemplatesMD5();
  // Empty without the hook or a readable content part.
  CCA_String MakeTemplatePageDigest(COFD_TemplatePage* page);
  // Replaces an entry of the ID.
  void AddTemplateMD5(unsigned int templateID, CCA_String digest);
  // The ID of a template recorded with exactly that digest, 0 for none.
  unsigned int GetTemplateIDbyMD5(CCA_String digest);

protected:
  // Writes an empty page part (root ofd:Page) at the location; storedLocation
  // receives the location written. The caller releases the XML document; null
  // when it cannot be made.
  ICA_XMLDoc* CreatePageForLoc(CCA_String& location, CCA_String& storedLocation);

private:
  friend class COFD_Page;
  friend class COFD_ResourceContainer;
  friend class COFD_TemplatePage;
  friend class COFD_Version;
  friend class OFD_PartClaims;
  // One page of the list: the Page element's ID, the element and the absolute
  // location of its content part, with the BaseLoc text that location was
  // resolved from (empty when it came another way); loading the page takes the
  // location while the element still holds that text.
  struct PageEntry {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    CCA_String location;
    CCA_String resolvedFrom;
  };
  // One template: its page (null until first use, owned), its TemplatePage
  // element and its content location (empty for an outside template), with
  // the text it was resolved from as for pages.
  struct TemplateEntry {
    COFD_TemplatePage* page = nullptr;
    ICA_XMLNode* element = nullptr;
    CCA_String location;
    CCA_String resolvedFrom;
  };
  // An outside template that was asked for: its BaseLoc, and its package and
  // document (owned), null when they were not opened.
  struct OutTemplateEntry {
    CCA_WString baseLoc;
    COFD_Package* package = nullptr;
    COFD_Document* document = nullptr;
  };

  // Opens an outside template through the host hook and appends it: 1 added,
  // 0 not added (the next template is taken), -1 template loading stops.
  int LoadOutTemplate(ICA_XMLNode* element, unsigned int id, const CCA_WString& baseLoc);
  // The position of that very element in the page list, -1 when it is not one
  // of the document's pages. Unlike GetPageIndex it tells apart pages that
  // share an ID.
  int FindPageElement(const ICA_XMLNode* pageElement) const;
  // The page wrote its content part to a new location: its BaseLoc, its list
  // entry and the location map follow.
  void MovePageLoc(ICA_XMLNode* pageElement, const CCA_String& location);
  // The content location of one of the document's templates; empty for any
  // other page.
  CCA_String GetTemplateLoc(const COFD_TemplatePage* page) const;
  // Drops location -> element from the map; another page that lists the
  // location takes its place there.
  void UnmapPageLoc(const CCA_String& location, const ICA_XMLNode* element);
  // Writes the empty content part of a new page or template at the location;
  // the location stored, empty when nothing was stored.
  CCA_String WriteEmptyContentPart(CCA_String location);
  // True when a page or template still lists the content location.
  bool IsContentLocListed(const CCA_String& location) const;
  // The destructor's steps over the page lists: the template pages (each
  // one remembered in `deleted`), later the host's pages of the ID to page
  // map not among them, then the outside documents and packages.
  void ReleaseTemplatePages(CCA_Map<void*, int>& deleted);
  void ReleaseHostPages(CCA_Map<void*, int>& deleted);
  void ReleaseOutTemplates();
  // Called by the colour-space cache before it deletes a space, so that a
  // stock space it owned is made anew when next asked for.
  void ForgetStockCS(const COFD_ColorSpace* space);
  // Unlinks and frees one cache entry with its bitmap; the list stays.
  void DropCachedEntry(CCA_List* list, __CA_POSITION* position);
  // Deletes the key's list once it is empty, and forgets the key.
  void DropEmptyCacheKey(const CCA_String& key, CCA_List* list);
  // The write-back's steps over the loaded template pages.
  int IsTemplatePageModified() const;
  void FlushTemplatePages();

  // The steps of ReduceDocument (COFD_DocumentReduce.cpp): the IDs the
  // document's parts name, then the removal of the resources no ID keeps and
  // of the resource files left empty.
  void CollectPageUse(COFD_Page* page, OFD_UsedResources& used);
  void CollectIndexedPartsUse(OFD_UsedResources& used);
  int RemoveUnusedResources(OFD_UsedResources& used);
  void RemoveEmptyResFiles();
  // Takes an unused resource's index entries and loaded object away and lists
  // its stream in removedFiles when nothing that stays names it; the streams
  // and the element are taken out after.
  void Forget(ICA_XMLNode* element, const OFD_ReduceCandidate& candidate, const OFD_UsedResources& used,
              const OFD_PartRemovalCheck& removable, CCA_ObjMap<CCA_String, int>& removedFiles, bool& mediaRemoved);
  // Drops every index entry of the element: the ID, text-ID and
  // element-to-file entries, and a composite unit's cache entry.
  void ForgetResElement(ICA_XMLNode* element);
  void ForgetCompositeUnit(ICA_XMLNode* element, unsigned int id);

  // The share of the annotation, form and signature indexes in write-back,
  // creation, versioning and destruction, kept in COFD_DocumentUpperParts.cpp,
  // the one source that reaches those layers.
  int IsAnnotationsModified() const;
  int IsFormsModified() const;
  // 1 when the form index holds a form page for the page ID.
  int HasFormPage(unsigned int pageID) const;
  int IsSignaturesModified() const;
  void FlushAnnotations();
  void FlushForms();
  void FlushSignatures();
  // -1 when a signature locks the document, 1 when one covers the loaded
  // version, else 0; loads the signature list when there is none yet.
  int GetSignatureCoverage();
  // Deletes both annotation indexes and the form index; then, separately,
  // the signature list.
  void ReleaseIndexes();
  void ReleaseSignatures();

  // Writes an empty part (root rootName) at the location when writePart is
  // set and makes the root's element of that name naming it, relative to the
  // document folder; a location the package already holds is passed over for
  // the first free "<stem>_<n>.<ext>". `make` builds the sub-object over the element, still
  // detached, and the location named. Only when it succeeds does the element
  // take the place of an old one of that name, as the last child. The
  // location named, empty with nothing left behind on failure.
  CCA_String CreatePartEntry(const char* element, const char* rootName, const CCA_String& location, int writePart,
                             const std::function<bool(ICA_XMLNode* entry, const CCA_String& named)>& make);
  // Where Document.xml is written: the loaded version's DocRoot, else the
  // DocBody's document location.
  CCA_String GetDocumentXMLLoc() const;
  // Versions: the first Versions element of the DocBody (made when missing,
  // `made` telling so), and whether a version with a lower Index lists a
  // location (in its file map or as its DocRoot).
  ICA_XMLNode* FindOrMakeVersionsNode(bool& made);
  bool IsListedBelow(const CCA_String& location, int index) const;

public:

  // Document-level parts; null when the document has none.
  COFD_Signatures* GetSignatures() const { return m_pSignatures; }
  COFD_Outlines* GetOutlines() const { return m_pOutlines; }
  COFD_CustomTags* GetCustomTags() const { return m_pCustomTags; }
  // The in-memory index for a nonzero argument, else the persistent one.
  COFD_Annotations* GetAnnotations(int runtime = 0) const { return runtime ? m_pRuntimeAnnotations : m_pAnnotations; }
  COFD_Forms* GetForms() const { return m_pForms; }
  COFD_Actions* GetActions() const { return m_pActions; }
  // Takes the list over and frees the one held before.
  void SetActions(COFD_Actions* actions);
  COFD_Permissions* GetPermissions() const { return m_pPermissions; }
  COFD_Metadata* GetMetadata() const { return m_pMetadata; }
  COFD_Attachments* GetAttachments() const { return m_pAttachments; }
  COFD_VPreferences* GetVPreferences() const { return m_pVPreferences; }
  COFD_Bookmarks* GetBookmarks() const { return m_pBookmarks; }
  COFD_Extensions* GetExtensions() const { return m_pExtensions; }
  CCA_String GetFormsLoc() const { return m_FormsLoc; }

  // 1 when something of the document is not yet in the package: its own
  // flag, Document.xml, or a sub-object's or a version's mark.
  int IsModified() const;
  void SetModified(int modified) { m_bModified = modified; }
  // Writes every changed document-level part into the package and drops the
  // parts and elements left empty. Page contents are the pages' own.
  void FlushToPackage();

  // Sub-objects made on demand. Each returns the object the document already
  // has, else makes its element (and its part, for those kept in one) and
  // the object; null, with nothing added, when that cannot be done. The
  // document keeps ownership.
  // A nonzero runtime gives the in-memory index, which has no part or
  // element; otherwise the part is written only with writePart nonzero.
  COFD_Annotations* CreateAnnotations(int runtime, int writePart);
  COFD_Attachments* CreateAttachments();
  // Bookmarks and view preferences get their element when they are changed
  // and the document is flushed.
  COFD_Bookmarks* CreateBookmarks();
  COFD_CustomTags* CreateCustomTags();
  COFD_Extensions* CreateExtensions();
  COFD_Forms* CreateForms();
  // A DocInfo element in OFD.xml, first child of the DocBody.
  COFD_Metadata* CreateMetadata();
  COFD_Outlines* CreateOutlines();
  COFD_Permissions* CreatePermissions();
  // The list part at the DocBody's Signatures location, else under
  // "Signs/" in the document folder (in the folder itself with flat set).
  COFD_Signatures* CreateSignatures(int flat);
  COFD_VPreferences* CreateVPreferences();
  // Remove the custom tags (their files, the index part and the element) or
  // the extensions (the part and the element) and delete the object.
  void RemoveCustomTags();
  void RemoveExtensions();
  int IsCertificate() const { return m_bCertificate; }
  void SetCertificate(int flag) { m_bCertificate = flag; }
  void SetZQTarnel(int flag) { m_bZQTarnel = flag; }
  int IsSaveOptimize() const { return m_bSaveOptimize; }
  // Also raises the package's Version to "1.1" when it is lower.
  void SetSaveOptimize(int flag);
  int IsReduceEntry() const { return m_bReduceEntry; }
  void SetReduceEntry(int flag) { m_bReduceEntry = flag; }
  IWMFontMgr* GetWMFontMgr() const { return m_pWMFontMgr; }
  void SetWMFontMgr(IWMFontMgr* manager) { m_pWMFontMgr = manager; }

  // The document's shared space of a type, made on first request: the RGB one
  // stand-alone and owned by the document, the GRAY and CMYK ones colour-space
  // resources of its public resource file (so asking for them adds one
  // resource each). Null for any other type, or when it cannot be made.
  COFD_ColorSpace* GetStockCS(OFD_ColorSpaceType type);

  // Drops from the document's resource files every resource of the five
  // kinds that nothing names by its numeric ID: no page, template,
  // annotation, form, action, Document.xml entry or remaining resource. The
  // document is written back first, so that unsaved edits count, and again
  // at the end; resource files left empty leave the package and CommonData.
  // Page resources, resources with IDs that are no number, stock spaces and
  // the files of other documents or versions stay. 1 done; 0 when a part
  // that may name resources could not be read, or memory ran out, and then
  // nothing is removed. Pages the host holds with unsaved edits are not seen:
  // flush them first.
  int ReduceDocument();

  // A loaded font of the document named exactly so, the first in cache order;
  // fonts embedding a FontFile count only with anyFont set.
  COFD_Font* GetFontFromFontName(CCA_WString name, int anyFont);
  // The fonts loaded so far, by element; walk it only while no font loads.
  // Null when the caches could not be made.
  const CCA_Map<ICA_XMLNode*, COFD_Font*>* GetFontMap() const;
  // Make the document forget a resource object it loaded: neither it nor its
  // element, which stays in its file, is found by ID any more. The object
  // lives on until the document goes, for the pages that still point at it.
  // An object the document did not load is left alone.
  void RemoveColorSpaceCache(COFD_ColorSpace* colorSpace);
  void RemoveDrawParamCache(COFD_DrawParam* drawParam);
  void RemoveFontCache(COFD_Font* font);
  void RemoveMultiMediaCache(COFD_MultiMedia* media);
  void RemoveCompositeCache(COFD_CompositeGraphicUnit* unit);

  // The DocBody's Form element, or null.
  ICA_XMLNode* GetFormW() const;
  // Appends a Forms element naming the absolute location, relative to the
  // document folder.
  void AddPageFormNode(const char* location);
  // Removes the first Forms element of Document.xml.
  void RemovePageFormNode();
  // When the form index holds a form page for the page at the index: the page
  // is loaded and parsed, takes a new empty layer and is written back. The
  // values are not read.
  void UpdateForm(int pageIndex, CCA_Map<const char*, DataValue*>& values);

  // The image cache: decoded bitmaps of the document's image media, shared
  // by all its pages, each counted by reference. Entries are keyed by the
  // media's MediaFile, or its signed-value location when that is empty; one
  // media may hold several bitmaps. Every call holds the cache lock, which
  // is re-entrant; lock order: a page or media lock before it.
  //
  // Megabytes; 0 switches caching off. The default is 500.
  void SetImageCacheMaxSize(unsigned short megabytes);
  // The largest bitmap taken: its width x height must be below the product
  // (default 2048 x 2048); 0 lets none in.
  void SetImageCacheLimit(unsigned short width, unsigned short height);
  int64_t GetImageCacheMaxSize() const { return m_nImageCacheMaxSize; }
  int64_t GetImageCacheLimit() const { return m_nImageCacheLimit; }
  // Bytes of the bitmaps cached.
  int64_t GetImageCacheSize() const;
  // Offers a bitmap decoded for the media, recorded with its size: 1 when
  // the cache took it over with one reference, 0 when it refused it (off,
  // too many pixels, no key, memory ran out) and the caller keeps it. Once
  // the cache holds as many bytes as its limit, the unreferenced bitmaps go
  // first; the new one is taken even when that frees nothing.
  int AddCachedImage(COFD_MultiMedia* media, CCA_Dib* dib, const CCA_Size& size);
  // The oldest bitmap of the media that has its recorded size or is at least
  // as large as the size asked for, with one more reference; null for none.
  const CCA_Dib* GetCachedImage(COFD_MultiMedia* media, const CCA_Size& size);
  // Gives a bitmap back: a cached one loses a reference and stays; any other
  // is freed.
  void CloseCachedImage(const CCA_Dib* dib);
  // Frees every bitmap (all), or those nobody holds.
  void ClearImageRenderCaches(bool all);
  // Free every bitmap of the media, or one bitmap, whatever its references;
  // a bitmap the cache does not hold is left alone. Whoever held one must
  // neither use it nor give it back.
  void RemoveCachedImage(COFD_MultiMedia* media);
  void RemoveCachedImage(const CCA_Dib* dib);

  // Versions: the package's list for the DocBody, shared by every document
  // loaded from it.
  int GetVersionCount() const;
  // Null out of range or without a list.
  COFD_Version* GetVersion(int index) const;
  COFD_Version* GetVersionByID(unsigned int id) const;
  // Position in the list, -1 when absent.
  int GetVersionNum(COFD_Version* version) const;
  // The first version marked Current, else the first one; null for none.
  COFD_Version* GetCurrentVersion() const;
  void SetCurrentVersion(COFD_Version* version);
  // A new caller-owned document of the same DocBody at the version in that
  // list position, or null.
  COFD_Document* LoadDocumentWithVersion(int index) const;
  // Advances the list's highest file ID and gives it; 0 without a list.
  unsigned int GetNextVersionID();
  // The loaded version's file map, or the document's own without a version.
  CCA_ObjMap<CCA_String, unsigned int>& GetFileIDMap();

  // A new version made from the loaded one (or the first): its own copy of
  // Document.xml under a versioned name and an empty DocVersion part, filled
  // at the next flush. The original (Index 0) is made first when the list is
  // empty. It is neither loaded nor made current. Null, with no Version
  // element left behind, on failure.
  COFD_Version* AddVersion();
  // Off at construction.
  int IsAutoAddVersionFlag() const { return m_bAutoAddVersion; }
  void SetAutoAddVersionFlag(int flag) { m_bAutoAddVersion = flag; }
  // Called before each change a signature could cover: with the flag set,
  // when a signature covers the loaded version and none locks the document,
  // adds a version and loads it, so that the change goes there.
  void AutoAddVersion();
  COFD_Version* GetLoadedVersion() const { return m_pLoadedVersion; }
  // The version counts the documents that have it loaded until they let it
  // go or are destroyed.
  void SetLoadedVersion(COFD_Version* version);
  // Removes a version loaded by no document: its DocVersion part, its entry
  // and its element; its Document.xml copy and other parts stay.
  void RemoveVersion(COFD_Version* version);
  // Removes every version, their Versions element and DocVersion parts, so
  // that the DocBody's DocRoot names the document again. Refused while this
  // document has a later version loaded (its edits would vanish) or another
  // document has any version loaded.
  void RemoveAllVersion();
  // 1 when no version is loaded or the loaded one is the original (Index 0).
  int IsLoadedOriginalVersion() const;
  int IsOriginalVersion(COFD_Version* version) const;
  // The location a part takes in a version: unchanged for the version's own
  // part (listed by it and no earlier version) or a new one, else "_<Index>"
  // before the extension of the file name (in place of a "_<n>" ending), or
  // after the whole file name when that location holds another version's
  // part; empty when no name is free. Without a version the loaded one is
  // used, and a document at its original version keeps the location.
  CCA_String MakeVersionLoc(const CCA_String& location, COFD_Version* version) const;

protected:
  // Makes version 0 from the document as it stands and makes it current;
  // 0, with nothing added, on failure.
  int _AddOriginalVersion();

  // The ID index drops the ID, and the element-to-file index its element.
  void RemoveResCache(unsigned int id);
  // The DocBody's Form element (made when missing) naming a new, empty form
  // part in the document folder; null, with no element left behind, when the
  // part cannot be written.
  ICA_XMLNode* MakeForm();
  // Writes an empty part whose root is Form at the location; written gets the
  // location stored. The caller releases the document; null on failure.
  ICA_XMLDoc* CreateFormForLoc(const CCA_String& location, CCA_String& written);

  CCA_String GetResourceDir(ICA_XMLNode* element) override;
  ICA_XMLNode* GetResource(unsigned int id) const override;

  // The steps of LoadDocument.
  void LoadVersions();
  void LoadPublicResources();
  void LoadTemplatePages();
  void LoadPages();
  void LoadMetadata();
  void LoadAnnotations();
  void LoadForms();
  void LoadSignatures();
  void LoadActions();
  void LoadCustomTags();
  void LoadOutlines();
  void LoadPermissions();
  void LoadAttachments();
  void LoadVPreferences();
  void LoadBookmarks();
  void LoadExtensions();

  // Content locations for a new page or template, registered before they are
  // given out.
  CCA_String MakeLocForNextPage();
  CCA_String MakeLocForNextTemplate();
  // The content location of one of the document's Page elements; empty for
  // any other element. An empty entry is first filled from the BaseLoc.
  CCA_String GetPageLoc(ICA_XMLNode* pageElement);

private:
  // The next file ID of the version list (0 without one).
  unsigned int NextFileID();
  // A location text of Document.xml made absolute against its directory.
  CCA_String PartLocation(const CCA_String& text) const;
  void BuildFileIDMap();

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
  int m_bAutoAddVersion;
  // The page and template lists, kept by COFD_DocumentPages.cpp alone.
  CCA_ObjArrayTemplate<PageEntry> m_Pages;
  CCA_ObjMap<CCA_String, ICA_XMLNode*> m_PageLocToNode;
  CCA_Map<unsigned int, void*> m_ID2PageMap;
  // The image cache, kept by COFD_DocumentImageCache.cpp alone: key to its
  // list of entries (oldest first), and each cached bitmap to its key.
  CCA_MutexObject m_ImageCacheLock;
  CCA_ObjMap<CCA_String, CCA_List*> m_ImageCacheKeys;
  CCA_MapObj<const CCA_Dib*, CCA_String> m_ImageCacheDibs;
  int64_t m_nImageCacheSize;
  int64_t m_nImageCacheMaxSize;
  int64_t m_nImageCacheLimit;
  CCA_ObjArrayTemplate<TemplateEntry> m_Templates;
  CCA_Map<unsigned int, int> m_TemplateIDToPos;
  CCA_ObjArrayTemplate<OutTemplateEntry> m_OutTemplates;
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
  // Read without the stock lock once set, so they are atomic.
  std::atomic<COFD_ColorSpace*> m_pStockGrayColorSpace;
  std::atomic<COFD_ColorSpace*> m_pStockRGBColorSpace;
  std::atomic<COFD_ColorSpace*> m_pStockCMYKColorSpace;
  CCA_MutexObject m_StockColorSpaceLock;
  int m_bModified;
  int m_bZQTarnel;
  int m_bSaveOptimize;
  int m_bReduceEntry;
  CCA_String m_FormsLoc;
  IWMFontMgr* m_pWMFontMgr;
  // The "/Authority" part whose root the permissions wrap (network packages).
  ICA_XMLDoc* m_pAuthorityDoc;
  // The kind each part was read as, by entry name (document/OFD_PartClaims.h).
  CCA_ObjMap<CCA_String, int> m_PartKinds;
};

#endif
