#ifndef OFDKIT_CONTENT_COFD_PAGE_H
#define OFDKIT_CONTENT_COFD_PAGE_H

#include <atomic>

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/document/COFD_CommonData.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/COFD_Base.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class COFD_Actions;
class COFD_Document;
class COFD_Layer;
class COFD_Measure;
class COFD_PageObject;
class COFD_TemplatePage;
class COFD_Viewport;
class ICA_XMLDoc;
class ICA_XMLNode;

// Where a template is drawn relative to the page's own content.
enum OFD_ZOrderType : int {
  OFD_ZORDER_BACKGROUND = 0,
  OFD_ZORDER_BODY = 1,
  OFD_ZORDER_FOREGROUND = 2,
};

// One page of a document: its Page element of Document.xml and the content
// part that the element's BaseLoc names. Loading has two stages: LoadPage
// binds the page and takes only its boxes and rotation from a text scan of the
// start of the content part; the content XML is read only when something needs
// it. Its lock (the CCA_MutexObject base) guards content parsing; its element
// (the COFD_DOMElement base) is the content part's root, null while that XML
// is not loaded; its ID is the COFD_Base one. As a resource container it holds
// the page's own PageRes files and asks the document for anything else.
//
// Pages from COFD_Document::LoadPage belong to the caller. Template pages
// belong to the document and are never deleted by a page that uses them.
class OFDKIT_API COFD_Page : public CCA_MutexObject,
                             public COFD_DOMElement,
                             public COFD_Base,
                             public COFD_ResourceContainer {
public:
  COFD_Page();
  // Saves nothing.
  virtual ~COFD_Page();
  COFD_Page(const COFD_Page&) = delete;
  COFD_Page& operator=(const COFD_Page&) = delete;

  // Binds the page to its element and reads its geometry: 1 loaded; 0 for a
  // null element, an empty content location, a missing content part (error
  // bit 128) or a failed read. id 0xFFFFFFFF takes the element's ID. At most
  // the first 102400 bytes of the content part are read, and no XML is parsed.
  int LoadPage(COFD_Document* document, ICA_XMLNode* pageElement, unsigned int id = 0xFFFFFFFFu);

  COFD_Document* GetDocument() const { return m_pDocument; }
  // The Page element of Document.xml (a TemplatePage element for a template).
  ICA_XMLNode* GetPageBody() const { return m_pPageBody; }
  // The full location of the content part.
  CCA_String GetPageBaseLoc() const { return m_PageBaseLoc; }
  // The content location up to its last "/"; the base of the page's resource locations.
  CCA_String GetPageDir() const { return m_PageDir; }
  float GetPageWidth() const { return m_fWidth; }
  float GetPageHeight() const { return m_fHeight; }
  // Degrees as written in Area/Rotate; 0 by default.
  int GetPageRotation() const { return m_nRotate; }
  // Set as a parse begins, so it may be 1 while another thread still parses:
  // ParseContents waits for that parse and is the call that settles it.
  int IsParsed() const { return m_bParsed.load(std::memory_order_acquire); }

  // Parses the content part: the page's actions, the templates it uses
  // (parsing each that is not parsed yet), its PageRes files and its layers
  // with all their objects. Elements that no built kind reads are kept as
  // read. 1 parsed; 0 when the part is missing or does not parse (error bit
  // 128) or memory ran out. A page in another namespace is parsed with error
  // bit 1. Once parsed the page keeps what it read: a later call reads
  // nothing and gives the first call's result. A page holding more than 500
  // objects in its layers, every one of a built kind, gives its content XML
  // back (unless unsaved edits are in it) and reads it again on demand.
  int ParseContents();

  CCA_GRect GetPhysicalBox() const { return m_PhysicalBox; }
  // The PhysicalBox while the page's own box is not known.
  CCA_GRect GetAppBox() const { return m_AppBox.IsRectEmpty() ? m_PhysicalBox : m_AppBox; }
  CCA_GRect GetCropBox() const { return m_CropBox.IsRectEmpty() ? m_PhysicalBox : m_CropBox; }
  // A box of the page: its known value, else the page's Area, else the
  // document's PageArea (boxes other than the PhysicalBox fall back on the
  // PhysicalBox). 1 found, 0 not found (box unchanged).
  int GetPageBox(OFD_PageBoxType type, CCA_GRect& box);
  // Maps page millimetres onto the device rectangle x, y, width, height for a
  // rotation of 0, 90, 180 or 270 degrees (taken modulo 360); the unit matrix
  // for any other angle and for a page without size.
  CCA_Matrix GetDisplayMatrix(int x, int y, int width, int height, int rotate) const;
  // Writes the box into the content's Area, unless the document's PageArea
  // already gives that box. A CropBox raises the package Version to "1.1".
  void SetPageArea(OFD_PageBoxType type, const CCA_GRect& box);
  // Stores the rotation and writes Area/Rotate (removed for multiples of 360;
  // other angles raise the package Version to "1.1").
  void SetPageRotation(int degrees);

  // Has the document free the cached bitmaps that nobody holds.
  void ReleaseCachedImage();

  // 1 when the content, the content XML, the actions, a viewport, a page
  // resource file or a template page in use has unsaved changes.
  int IsModified();
  void SetContentModified(int modified) { m_bContentModified = modified; }

  // The list edits below parse an unparsed page first (so that the parse
  // does not add what an edit put in place), and mark the content modified
  // unless the layer is runtime; FlushToPackage then writes the Content anew
  // from the layers.
  int GetLayerCount() const { return m_Layers.GetSize(); }
  // Null out of range.
  COFD_Layer* GetLayer(int index) const;
  // Appends the layer, which the page then owns, and gives it this page. 1
  // when taken; 0 when refused (null, a layer the page holds already, an index
  // outside 0 .. count other than -1 for the end, or no memory), and the
  // caller keeps the layer.
  int AddLayer(COFD_Layer* layer) { return InsertLayer(-1, layer); }
  int InsertLayer(int index, COFD_Layer* layer);
  // Takes the layer out and releases it with its objects; a layer the page
  // does not hold is ignored.
  void RemoveLayer(COFD_Layer* layer);
  // The first object with the ID in the layers, in order, each block searched
  // before its next sibling; the layers themselves are not matched.
  COFD_PageObject* GetPageObjectByID(unsigned int id) const;
  // Registers the drawn characters of every text object of the layers, those
  // inside blocks included, in their fonts (COFD_TextObject::RegisterInFont).
  void RegisterTextInFont();

  int GetTemplatePageCount() const { return m_TemplatePages.GetSize(); }
  // Null (0 for the z-order) out of range.
  COFD_TemplatePage* GetTemplatePage(int index) const;
  int GetTemplateZOrder(int index) const;
  // Puts a template in use at the index (-1 appends) with its own z-order,
  // displayed; the template stays the document's. Both parse what is not
  // parsed yet. Null, an index outside 0 .. count, and a template that is
  // this page or uses it (directly or through other templates) are refused.
  void AddTemplatePage(COFD_TemplatePage* templatePage) { InsertTemplatePage(templatePage, -1); }
  void InsertTemplatePage(COFD_TemplatePage* templatePage, int index);
  // Empties the template list. Only the templates-modified flag is set, so
  // IsModified does not tell, while FlushToPackage removes every Template.
  void RemoveAllTemplatePage();
  // 0 for a template the page does not know.
  int IsTemplateDisplay(COFD_TemplatePage* templatePage) const;
  // Marks nothing modified; null is ignored.
  void SetTemplateDisplay(COFD_TemplatePage* templatePage, int display);

  // The viewports of the content's Area, owned by the page, in order.
  int GetViewportCount() const { return m_Viewports.GetSize(); }
  CCA_ArrayTemplate<COFD_Viewport*>& GetViewports() { return m_Viewports; }
  // Null out of range.
  COFD_Viewport* GetViewportByIndex(int index) const;
  // The first viewport whose boundary holds the page point; null when none.
  COFD_Viewport* GetViewportByPoint(double x, double y) const;
  // A new viewport of the page with that boundary, taking the measure over
  // (null for none); null when it cannot be made, or when the measure is one
  // of the page's viewports' already, and the caller keeps the measure. The
  // adds parse an unparsed page first, and FlushToPackage writes the
  // viewports anew.
  COFD_Viewport* AddViewport(const CCA_GRect& boundary, COFD_Measure* measure);
  // Appends the viewport, which the page then owns, making it this page's:
  // its references to layers that are not on this page go. 1 when taken; 0
  // when refused (null, a viewport the page holds already, or no memory),
  // and the caller keeps the viewport. A viewport that another page holds
  // must not be given.
  int AddViewport(COFD_Viewport* viewport);
  // The answers of the geographic measure of the viewport under the page
  // point (GetViewportByPoint); 0, the values untouched, without one.
  int GetAltitude(double& x, double& y, double& altitude) const;
  int GetGeogCSPoint(double& x, double& y) const;
  // Appends to points, for each viewport in order whose geographic measure
  // locates the coordinates (first x, second y) on its map, the page point,
  // and the viewport to viewports when it is given.
  void LocateAll(double x, double y, CCA_ArrayTemplate<CCA_GPoint>& points,
                 CCA_ArrayTemplate<COFD_Viewport*>* viewports) const;
  // The page's actions, owned by the page; null when it has none. Actions
  // changed in the list itself are written by the next FlushToPackage.
  COFD_Actions* GetActions() const { return m_pActions; }
  // Takes the list (null allowed; the one held before is freed unless it is
  // the same) and writes it at once as the content's Actions element.
  void SetActions(COFD_Actions* actions);

  // Resource lookups: the page's own PageRes files first, then the document's.
  // An ID of 0 names nothing.
  CCA_String GetResourceDir(ICA_XMLNode* element) override;
  ICA_XMLNode* GetResource(unsigned int id) const override;
  COFD_DrawParam* LoadDrawParamByID(unsigned int id) override;
  COFD_ColorSpace* LoadColorSpaceByID(unsigned int id) override;
  COFD_Font* LoadFontByID(const CCA_String& id) override;
  COFD_Font* LoadFontByID(unsigned int id) override;
  COFD_MultiMedia* LoadMultiMediaByID(unsigned int id) override;
  COFD_CompositeGraphicUnit* LoadCompositeGraphicUnitByID(unsigned int id) override;

  // Writes the template references when they changed, the page resource
  // files, the Area's Viewports when the viewports (or their measures)
  // changed, the Content anew from the layers when the content was modified,
  // the actions when they changed, and then a modified content XML into the
  // package (at a versioned location when the document keeps versions). An
  // unparsed page with such changes is parsed first. flushNow is handed to
  // the resource files.
  virtual void FlushToPackage(int flushNow);

protected:
  friend class COFD_Document;
  // LoadPage for an element of the document's lists: `listed` is the content
  // location the document resolved for it from the BaseLoc text `listedFrom`
  // (empty when unknown), taken while the element still holds that text.
  int LoadListedPage(COFD_Document* document, ICA_XMLNode* pageElement, unsigned int id, const CCA_String& listedFrom,
                     const CCA_String& listed);
  // ParseContents under the page lock.
  int Parse();
  // The Template elements into the template list, with their z-orders; 0
  // when memory ran out.
  int LoadTemplatePages();
  // Every PageRes file into the page's resource files; 0 when memory ran out.
  int LoadPageResources();
  // The layers of Content; 0 when memory ran out.
  int LoadLayers();
  // Fills the empty ApplicationBox and CropBox caches from the content's
  // Area, then the document's PageArea, then the PhysicalBox.
  void FillBoxCaches();
  // Writes the template list as Template elements, in place of those there.
  void WriteTemplateElements();
  // Writes the layers as the Content element in place of the one there,
  // keeping what it held that is no layer; 0 when nothing was written (the
  // page was not parsed whole, or memory ran out).
  int WriteContentElement();
  // Writes the actions as the Actions element in place of those there.
  void WriteActionsElement();
  // The Viewport elements of the Area's Viewports; 0 when memory ran out.
  int LoadViewports();
  // Writes the viewports as the Area's Viewports in place of those there,
  // when they changed since they were read or written.
  void WriteViewportsElement();
  int IsViewportsModified() const;
  // A new detached Viewports element holding the viewports and what the
  // Area's Viewports held beside them; null when memory ran out.
  ICA_XMLNode* MakeViewportsNode(const ICA_XMLNode* area) const;
  // Whether the template is this page or uses it through its templates.
  bool IsUsedBy(COFD_TemplatePage* templatePage) const;

  // 1 with the box when the loaded content XML holds Area/<box>.
  int GetPageBoxInPage(OFD_PageBoxType type, CCA_GRect& box);
  // Reads the content XML when it is not loaded; a missing part reports nothing.
  void EnsurePageXMLLoaded();
  // When the scan found no page size, takes the PhysicalBox of the content XML,
  // with its ApplicationBox, CropBox and Rotate.
  void TakeMissedArea();
  // Writes the content XML to the location and returns the location written,
  // empty when nothing was written; the XML's modified mark is cleared.
  CCA_String WriteContentXML(const CCA_String& location, int versioned);
  // 1 when the page's own files index the numeric ID.
  bool IndexesResource(unsigned int id) const;
  // A lookup by numeric ID: load on the page's own element when the page
  // indexes the ID, else the document's lookup fromDocument.
  template <class T>
  T* LoadByID(unsigned int id, T* (COFD_ResourceContainer::*load)(ICA_XMLNode*),
              T* (COFD_ResourceContainer::*fromDocument)(unsigned int));

  CCA_String m_PageBaseLoc;
  COFD_Document* m_pDocument;
  ICA_XMLNode* m_pPageBody;
  ICA_XMLDoc* m_pXMLDoc;
  // Read by other threads' parses of pages that use this template.
  std::atomic<int> m_bParsed;
  CCA_String m_PageDir;
  float m_fWidth;
  float m_fHeight;
  CCA_GRect m_PhysicalBox;
  CCA_GRect m_AppBox;
  int m_nRotate;
  CCA_GRect m_CropBox;
  CCA_ArrayTemplate<COFD_TemplatePage*> m_TemplatePages;
  CCA_ArrayTemplate<int> m_TemplateZOrders;
  CCA_Map<COFD_TemplatePage*, int> m_TemplateDisplay;
  CCA_ArrayTemplate<COFD_Layer*> m_Layers;
  COFD_Actions* m_pActions;
  int m_bContentModified;
  int m_bTemplatesModified;
  CCA_ArrayTemplate<COFD_Viewport*> m_Viewports;
  // Set when viewports were added; changes of the viewports themselves
  // they keep.
  int m_bViewportsModified;
  // What the first ParseContents gave. Only lists read whole (1) are ever
  // written back in place of what the part holds.
  int m_nParseResult;
  // 1 when stage one found no PhysicalBox in the scanned text nor in a loaded
  // content XML, so the size came from the document or the A4 default. The
  // scan misses an Area start tag with attributes or another prefix, and an
  // Area beyond the scanned prefix; once the content XML is loaded (content
  // parsing and the editors load it through EnsurePageXMLLoaded) the page
  // takes its Area from the XML and clears this flag.
  int m_bPhysicalBoxMissed;
};

#endif
