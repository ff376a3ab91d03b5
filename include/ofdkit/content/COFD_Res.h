#ifndef OFDKIT_CONTENT_COFD_RES_H
#define OFDKIT_CONTENT_COFD_RES_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/COFD_Base.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class COFD_ColorSpace;
class COFD_CompositeGraphicUnit;
class COFD_Document;
class COFD_DrawParam;
class COFD_Font;
class COFD_MultiMedia;
class COFD_Res;
class COFD_ResourceContainer;
class ICA_StreamReader;
class ICA_XMLDoc;
class ICA_XMLNode;

// Kinds of resource objects, stored in each of them.
enum OFD_ResourceType : int {
  OFD_RESOURCE_COLORSPACE = 1,
  OFD_RESOURCE_DRAWPARAM = 2,
  OFD_RESOURCE_FONT = 3,
  OFD_RESOURCE_MULTIMEDIA = 4,
  OFD_RESOURCE_COMPOSITEGRAPHICUNIT = 5,
};

// The part every resource object shares: its element (none for stand-alone
// objects), its ID, its kind, the container that owns it and its Runtime flag.
class OFDKIT_API COFD_Resource : public COFD_DOMElement, public COFD_Base {
public:
  OFD_ResourceType GetType() const { return m_Type; }
  COFD_ResourceContainer* GetResourceContrainer() const { return m_pContainer; }
  int IsRuntime() const { return m_bRuntime; }

protected:
  // The Runtime flag is read from the element's "Runtime" attribute.
  COFD_Resource(OFD_ResourceType type, COFD_ResourceContainer* container, ICA_XMLNode* element);
  COFD_Resource(const COFD_Resource&) = default;
  COFD_Resource& operator=(const COFD_Resource&) = default;

  // A new resource of the kind: an element with the container's next ID (a
  // runtime ID and Runtime="true" for runtime), the container's object for
  // it, and the element put into the file given, or else the one the
  // container chooses for the kind. Null, with the files and caches as they
  // were, when any of it cannot be had. Defined in
  // content/OFD_ResourceCreate.h.
  template <class T>
  static T* CreateResource(COFD_ResourceContainer* container, OFD_ResourceType type, int runtime,
                           T* (COFD_ResourceContainer::*load)(ICA_XMLNode*),
                           void (COFD_ResourceContainer::*remove)(T*), COFD_Res* given = nullptr);
  // Its steps: the detached element and the file it is to join (the one
  // *file names, else the container's choice; null when either cannot be
  // had), then joining it (1, or 0 with the file as it was).
  static ICA_XMLNode* NewElement(COFD_ResourceContainer* container, OFD_ResourceType type, int runtime,
                                 COFD_Res** file);
  static int AddToFile(COFD_Res* file, OFD_ResourceType type, ICA_XMLNode* element);

  OFD_ResourceType m_Type;
  COFD_ResourceContainer* m_pContainer;
  int m_bRuntime;

private:
  // Detaches the objects of a released file from its elements.
  friend class COFD_ResourceContainer;
};

// One resource file: a Res part of the package, or a container's in-memory
// runtime file. The file owns its XML document; the objects built on its
// elements belong to the container's caches. Not copyable: the XML document
// has one owner.
class OFDKIT_API COFD_Res : public CCA_Object {
public:
  // Reads and indexes the file at a location relative to the directory of
  // the container (the document's, or for a page its page directory); null
  // when no XML document could be read.
  static COFD_Res* Load(COFD_ResourceContainer* container, const CCA_String& location);
  ~COFD_Res();
  COFD_Res(const COFD_Res&) = delete;
  COFD_Res& operator=(const COFD_Res&) = delete;

  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }
  ICA_XMLNode* GetRootNode() const { return m_pRootNode; }
  COFD_ResourceContainer* GetContainer() const { return m_pContainer; }
  COFD_Document* GetDocument() const { return m_pDocument; }
  // Directory against which the file's streams are named and resolved.
  CCA_String GetResDir() const { return m_ResDir; }
  CCA_String GetResLoc() const { return m_ResLoc; }
  // The resources registered in this file since it was loaded or made.
  CCA_Map<unsigned int, ICA_XMLNode*>& GetResourcesMap() { return m_ResourcesMap; }
  int IsRuntime() const { return m_bRuntime; }
  int IsModified() const;

  // Put the element into the last group of its kind (made when missing) and
  // index it. Runtime elements get the group as parent but are not appended,
  // so they are never written. 1 added; 0 with the file and the indexes as
  // they were (a null element, or memory ran out).
  int AddColorSpace(unsigned int id, ICA_XMLNode* element) { return AddRes(id, element, "ColorSpaces"); }
  int AddDrawParam(unsigned int id, ICA_XMLNode* element) { return AddRes(id, element, "DrawParams"); }
  int AddFont(unsigned int id, ICA_XMLNode* element) { return AddRes(id, element, "Fonts"); }
  int AddMultiMedia(unsigned int id, ICA_XMLNode* element) { return AddRes(id, element, "MultiMedias"); }
  int AddCompositeGraphicUnit(unsigned int id, ICA_XMLNode* element) {
    return AddRes(id, element, "CompositeGraphicUnits");
  }

  // Streams beside the file; each returns the location stored, empty when
  // nothing was written. AddStream stores at ResDir/name as it stands; the _AN
  // forms pick a free generated name prefix_N.ext (N the MaxUnitID, or the
  // runtime counter for the runtime file) and, except in the runtime file,
  // register it with the document.
  CCA_String AddStream(const char* name, ICA_StreamReader* data, CA_ZIPCompressMethod method);
  CCA_String AddStream_AN(const char* prefix, const char* extension, ICA_StreamReader* data,
                          CA_ZIPCompressMethod method);
  CCA_String AddImageBmp_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("image", "bmp", data, method);
  }
  CCA_String AddImageGif_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("image", "gif", data, method);
  }
  CCA_String AddImageJpg_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("image", "jpg", data, method);
  }
  CCA_String AddImagePng_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("image", "png", data, method);
  }
  CCA_String AddImageTif_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("image", "tif", data, method);
  }
  CCA_String AddTrueTypeFont_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("font", "ttf", data, method);
  }
  CCA_String AddOpenTypeFont_AN(ICA_StreamReader* data, CA_ZIPCompressMethod method) {
    return AddStream_AN("font", "otf", data, method);
  }
  // 1 when the package holds ResDir/name.
  int ExistName(const char* name);

  // Take a loaded resource out of this file: its element leaves each group of
  // its kind (a group left empty leaves the root) and its ID leaves the file's
  // own map; a colour space's profile part, a font's FontFile or a media's
  // stream is removed from the package when no other resource of its kind
  // in the container names it, and the document's image cache then forgets
  // the media's bitmaps. Nothing for null or a runtime resource. The object
  // stays with the container's cache.
  void RemoveColorSpace(COFD_ColorSpace* colorSpace);
  void RemoveDrawParam(COFD_DrawParam* drawParam);
  void RemoveFont(COFD_Font* font);
  void RemoveMultiMedia(COFD_MultiMedia* media);
  void RemoveCompositeGraphicUnit(COFD_CompositeGraphicUnit* unit);

  // Writes the file when its XML is modified; only a file written clears its
  // modified mark. A public or document resource file of a document loaded at
  // a later version moves to its versioned location first, and CommonData
  // follows it.
  void FlushToPackage(int flushNow);

protected:
  COFD_Res();
  // From a location (1 when an XML document was read), or adopting a new XML
  // document as the container's runtime file.
  int LoadRes(COFD_ResourceContainer* container, const CCA_String& location);
  int LoadRes(COFD_ResourceContainer* container, ICA_XMLDoc* xmlDoc);
  int AddRes(unsigned int id, ICA_XMLNode* element, const char* groupName);
  void RemoveRes(ICA_XMLNode* element, const char* groupName);
  // Removes the resource's element and, unless it is shared, the stream it
  // names; 1 when the stream was removed.
  int RemoveWithStream(COFD_Resource* resource, const CCA_String& stream, int shared, const char* groupName);

private:
  friend class COFD_ResourceContainer;
  friend class COFD_Resource;
  void ReadRoot();

  ICA_XMLNode* m_pRootNode;
  COFD_ResourceContainer* m_pContainer;
  COFD_Document* m_pDocument;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_ResDir;
  CCA_String m_ResLoc;
  int m_bRuntime;
  CCA_Map<unsigned int, ICA_XMLNode*> m_ResourcesMap;
};

#endif
