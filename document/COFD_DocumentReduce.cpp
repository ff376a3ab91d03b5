// Reduction: the resources of the document's own resource files that nothing
// names by ID leave their files, and the files left empty leave the package.
//
// What counts as named is read from the XML of every part that may name a
// resource (document.xml, page and template contents with their page
// resources, annotation and form parts, and the resources that stay), on top
// of the IDs the page parse looks up. A resource goes only when all of that
// was read: one unreadable part, or memory running out, and nothing goes.
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "document/OFD_PartSafety.h"
#include "document/OFD_ResourceCache.h"
#include "document/OFD_UsedResources.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// The kinds a reduction removes, in the order of OFD_ReduceKind.
const char* const kRemovableKinds[] = {"ColorSpace", "DrawParam", "Font", "MultiMedia", "CompositeGraphicUnit"};

// -1 for any other element.
int RemovableKind(const CCA_String& tag) {
  for (int kind = 0; kind < 5; ++kind)
    if (tag.Compare(kRemovableKinds[kind]) == 0) return kind;
  return -1;
}

// Calls visit(element) for each element of the file that stands as a
// resource: the children of its groups, groups nested in groups looked into,
// and whatever else the root holds. No recursion.
template <class Visit>
bool ForEachResourceElement(ICA_XMLNode* root, Visit visit) {
  CCA_ArrayTemplate<ICA_XMLNode*> pending;
  if (root && pending.Add(root) < 0) return false;
  while (pending.GetSize() > 0) {
    ICA_XMLNode* element = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    if (!OFD_IsResourceGroup(OFD_ElementName(element))) {
      visit(element);
      continue;
    }
    const int children = element->CountChildren();
    if (!pending.Reserve(pending.GetSize() + children)) return false;
    for (int i = children - 1; i >= 0; --i)
      if (ICA_XMLNode* child = element->GetChild(i)) pending.Add(child);
  }
  return true;
}

// A resource that stays: what it names stays, and so does its stream.
void KeepWhole(ICA_XMLNode* element, const CCA_String& resDir, OFD_UsedResources& used) {
  used.ScanTree(element);
  CCA_String file = OFD_ResourceFileText(element);
  if (!file.IsEmpty()) used.KeepFile(OFD_LocRelativeToFull(resDir, file));
}

// Takes the doomed children out of the parent in one pass, keeping the order
// of the others; one at a time, from the last, when there is no room for
// that. A child that cannot be taken out stays, which keeps more, never less.
template <class Doomed>
void RemoveChildrenIn(ICA_XMLNode* parent, Doomed doomed) {
  const int count = parent->CountChildren();
  CCA_ArrayTemplate<ICA_XMLNode*> kept;
  if (kept.Reserve(count)) {
    for (int i = 0; i < count; ++i)
      if (ICA_XMLNode* child = parent->GetChild(i))
        if (!doomed(child)) kept.Add(child);
    if (parent->ReserveChildren(kept.GetSize())) {
      parent->RemoveAllChildren();
      if (parent->CountChildren() == 0) {
        for (int i = 0; i < kept.GetSize(); ++i) parent->AppendChild(kept[i]);
        return;
      }
    }
  }
  for (int i = parent->CountChildren() - 1; i >= 0; --i)
    if (doomed(parent->GetChild(i))) parent->RemoveChild(i);
}

}  // namespace

int COFD_Document::ReduceDocument() {
  if (!m_pPackage || !m_pElement) return 0;
  // Parts are read again from the package below: edits must be there first.
  FlushToPackage();
  m_UsedIDs.RemoveAll();
  OFD_UsedResources used;

  // Document.xml: the document's and outline items' actions, DefaultCS.
  used.ScanTree(m_pElement);
  CollectIndexedPartsUse(used);

  // Every template, whether a page uses it or not, then every page, each
  // content part once. Outside templates use the resources of their own
  // documents.
  CCA_ObjMap<CCA_String, int> contents;
  auto firstTime = [&](const CCA_String& location) {
    int seen = 0;
    if (location.IsEmpty()) return true;
    if (contents.Lookup(location, seen)) return false;
    if (!OFD_SetAtChecked(contents, location, 1)) used.SetUnproved();
    return true;
  };
  for (int i = 0; i < m_Templates.GetSize() && used.IsProved(); ++i) {
    const CCA_String location = m_Templates[i].location;
    if (location.IsEmpty() || !firstTime(location)) continue;
    if (COFD_TemplatePage* page = GetTemplate(i))
      CollectPageUse(page, used);
    else if (m_pPackage->ExistStream(location))
      used.SetUnproved();
  }
  for (int i = 0; i < m_Pages.GetSize() && used.IsProved(); ++i) {
    if (!firstTime(m_Pages[i].location)) continue;
    std::unique_ptr<COFD_Page> page(LoadPage(i));
    if (!page) {
      used.SetUnproved();
      break;
    }
    CollectPageUse(page.get(), used);
  }
  for (int i = 0; i < m_UsedIDs.GetSize(); ++i) used.Add(m_UsedIDs[i]);

  int proved = RemoveUnusedResources(used);
  if (proved) RemoveEmptyResFiles();
  FlushToPackage();
  return proved;
}

void COFD_Document::CollectPageUse(COFD_Page* page, OFD_UsedResources& used) {
  const CCA_String location = page->GetPageBaseLoc();
  if (!page->ParseContents()) {
    // A page without content names nothing; one that does not read may.
    if (!location.IsEmpty() && m_pPackage->ExistStream(location)) used.SetUnproved();
    return;
  }
  // A page of many parsed objects gave its XML back.
  page->EnsurePageXMLLoaded();
  ICA_XMLNode* root = page->GetXMLNode();
  if (!root) {
    used.SetUnproved();
    return;
  }
  used.ScanTree(root);
  // Page resources stay whole, and so does the document file a page names as
  // one of its own.
  for (int i = 0; i < page->GetResDocCount(); ++i) {
    COFD_Res* res = page->GetResDoc(i);
    if (!res) continue;
    used.KeepFile(res->GetResLoc());
    CCA_String resDir = res->GetResDir();
    if (!ForEachResourceElement(res->GetRootNode(),
                                [&](ICA_XMLNode* element) { KeepWhole(element, resDir, used); }))
      used.SetUnproved();
  }
  const int children = root->CountChildren();
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* entry = root->GetChild(i);
    if (!entry || entry->GetTag().Compare("PageRes") != 0) continue;
    CCA_String resLoc = OFD_LocRelativeToFull(page->GetPageDir(), entry->GetText());
    bool loaded = false;
    for (int r = 0; r < page->GetResDocCount() && !loaded; ++r)
      loaded = page->GetResDoc(r) && OFD_SameEntry(page->GetResDoc(r)->GetResLoc(), resLoc);
    if (!loaded && m_pPackage->ExistStream(resLoc)) used.SetUnproved();
  }
}

void COFD_Document::CollectIndexedPartsUse(OFD_UsedResources& used) {
  // Annotation and form parts are read as XML, as the package now holds
  // them: every ID they name counts, whatever reads them. Each part once.
  CCA_ObjMap<CCA_String, int> read;
  auto readPart = [&](const CCA_String& location) -> CA_ReleasePtr<ICA_XMLDoc> {
    int seen = 0;
    if (location.IsEmpty() || read.Lookup(CCA_String(OFD_PartEntryName(location)), seen))
      return CA_ReleasePtr<ICA_XMLDoc>();
    if (!OFD_SetAtChecked(read, CCA_String(OFD_PartEntryName(location)), 1)) used.SetUnproved();
    CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(m_pPackage, this, location, 0);
    if (doc)
      used.ScanTree(doc->GetRoot());
    else if (m_pPackage->ExistStream(location))
      used.SetUnproved();
    return doc;
  };
  // The pages an index lists: each FileLoc of its Page entries, read against
  // the index's folder, else against `fallback`.
  auto readListedPages = [&](ICA_XMLNode* root, const CCA_String& indexLoc, const CCA_String& fallback) {
    const CCA_String indexDir = OFD_GetFileDir(indexLoc);
    for (int i = 0; i < root->CountChildren(); ++i) {
      ICA_XMLNode* page = root->GetChild(i);
      if (!page || page->GetTag().Compare("Page") != 0) continue;
      for (int f = 0; f < page->CountChildren(); ++f) {
        ICA_XMLNode* fileLoc = page->GetChild(f);
        if (!fileLoc || fileLoc->GetTag().Compare("FileLoc") != 0 || fileLoc->GetText().IsEmpty()) continue;
        CCA_String location = OFD_LocRelativeToFull(indexDir, fileLoc->GetText());
        if (!m_pPackage->ExistStream(location)) location = OFD_LocRelativeToFull(fallback, fileLoc->GetText());
        readPart(location);
      }
    }
  };
  const int children = m_pElement->CountChildren();
  for (int i = 0; i < children && used.IsProved(); ++i) {
    ICA_XMLNode* element = m_pElement->GetChild(i);
    CCA_String tag = element ? element->GetTag() : CCA_String();
    const bool annotations = tag.Compare("Annotations") == 0;
    if (!annotations && tag.Compare("Forms") != 0 && tag.Compare("PageForm") != 0) continue;
    CCA_String location = PartLocation(element->GetText());
    CA_ReleasePtr<ICA_XMLDoc> index = readPart(location);
    if (index) readListedPages(index->GetRoot(), location, annotations ? OFD_DirOrRoot(m_DocDir) : CCA_String("/"));
  }
  for (int i = 0; i < m_Pages.GetSize() && used.IsProved(); ++i) {
    CCA_String annotLoc = m_Pages[i].element ? m_Pages[i].element->GetAttrValue("AnnotLoc") : CCA_String();
    if (!annotLoc.IsEmpty()) readPart(OFD_LocRelativeToFull(m_DocDir, annotLoc));
  }
  if (ICA_XMLNode* form = GetFormW()) readPart(OFD_LocRelativeToFull("/", form->GetText()));
}

int COFD_Document::RemoveUnusedResources(OFD_UsedResources& used) {
  if (!used.IsProved() || !Caches(true)) return 0;
  // Files the reduction may edit: the document's own, that no page names as
  // its page resources and no other version or document lists.
  // Nothing the check reads changes before the streams go.
  const OFD_PartRemovalCheck removable(this);
  CCA_Map<COFD_Res*, int> editable;
  for (int i = 0; i < m_ResList.GetSize(); ++i) {
    COFD_Res* res = m_ResList[i];
    if (res && !used.IsFileKept(res->GetResLoc()) && removable.MayRemove(res->GetResLoc(), OFD_PARTKIND_RESOURCE) &&
        !OFD_SetAtChecked(editable, res, 1))
      return 0;
  }
  COFD_ColorSpace* gray = m_pStockGrayColorSpace.load();
  COFD_ColorSpace* cmyk = m_pStockCMYKColorSpace.load();
  const ICA_XMLNode* stockGray = gray ? gray->GetXMLNode() : nullptr;
  const ICA_XMLNode* stockCMYK = cmyk ? cmyk->GetXMLNode() : nullptr;

  // Candidates: held by a group of an editable file, of a removable kind,
  // indexed by one numeric ID, and no stock space (colours in memory point
  // at those). An element no group holds (a runtime one) stays, and so does
  // one indexed under two IDs.
  CCA_Map<ICA_XMLNode*, OFD_ReduceCandidate> candidates;
  candidates.InitHashTable(m_ResourceMap.GetCount());
  for (__CA_POSITION* position = m_ResourceMap.GetStartPosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    m_ResourceMap.GetNextAssoc(position, id, element);
    ICA_XMLNode* parent = element ? element->GetParent() : nullptr;
    if (!parent || parent->GetChildIndex(element) < 0) {
      if (element) KeepWhole(element, GetResourceDir(element), used);
      continue;
    }
    COFD_Res* res = nullptr;
    int canEdit = 0;
    const int kind = RemovableKind(OFD_ElementName(element));
    if (kind < 0 || element == stockGray || element == stockCMYK || !m_NodeToResMap.Lookup(element, res) ||
        !editable.Lookup(res, canEdit) || !OFD_IsResourceGroup(OFD_ElementName(parent)))
      continue;
    // ID 0 marks an element indexed twice, which stays.
    OFD_ReduceCandidate entry{id, res, parent, kind, false};
    if (candidates.Lookup(element, entry)) entry.id = 0;
    if (!OFD_SetAtChecked(candidates, element, entry)) return 0;
  }

  // What stays names what it uses: every element of the files that is no
  // candidate, then, in turn, each candidate an ID names.
  for (int i = 0; i < m_ResList.GetSize(); ++i) {
    COFD_Res* res = m_ResList[i];
    if (!res) continue;
    const CCA_String resDir = res->GetResDir();
    if (!ForEachResourceElement(res->GetRootNode(), [&](ICA_XMLNode* element) {
          OFD_ReduceCandidate candidate;
          if (!candidates.Lookup(element, candidate) || candidate.id == 0) KeepWhole(element, resDir, used);
        }))
      return 0;
  }
  for (unsigned int id = 0; used.TakePending(id);) {
    ICA_XMLNode* element = nullptr;
    OFD_ReduceCandidate candidate;
    if (!m_ResourceMap.Lookup(id, element) || !candidates.Lookup(element, candidate) || candidate.kept ||
        candidate.id == 0)
      continue;
    candidate.kept = true;
    candidates.SetAt(element, candidate);
    KeepWhole(element, candidate.res->GetResDir(), used);
  }
  if (!used.IsProved()) return 0;

  CCA_Map<ICA_XMLNode*, int> parents;
  for (__CA_POSITION* position = candidates.GetStartPosition(); position;) {
    ICA_XMLNode* element = nullptr;
    OFD_ReduceCandidate candidate;
    candidates.GetNextAssoc(position, element, candidate);
    if (candidate.id && !candidate.kept && !OFD_SetAtChecked(parents, candidate.parent, 1)) return 0;
  }
  // Nothing fails from here on but the package's and the XML's own steps,
  // which keep more when they do.
  CCA_ObjMap<CCA_String, int> removedFiles;
  bool mediaRemoved = false;
  for (__CA_POSITION* position = candidates.GetStartPosition(); position;) {
    ICA_XMLNode* element = nullptr;
    OFD_ReduceCandidate candidate;
    candidates.GetNextAssoc(position, element, candidate);
    if (candidate.id && !candidate.kept) Forget(element, candidate, used, removable, removedFiles, mediaRemoved);
  }
  // The streams go together: one at a time, each would renumber the
  // package's entries.
  CCA_ObjArrayTemplate<CCA_String> files;
  const bool together = files.Reserve(removedFiles.GetCount());
  for (__CA_POSITION* position = removedFiles.GetStartPosition(); position;) {
    CCA_String file;
    int one = 0;
    removedFiles.GetNextAssoc(position, file, one);
    if (together)
      files.Add(file);
    else
      m_pPackage->RemoveStream(this, file, 1);
  }
  if (together) m_pPackage->RemoveStreams(this, files, 1);
  if (mediaRemoved) m_ImageMultiMediaMap.RemoveAll();
  for (__CA_POSITION* position = parents.GetStartPosition(); position;) {
    ICA_XMLNode* parent = nullptr;
    int one = 0;
    parents.GetNextAssoc(position, parent, one);
    RemoveChildrenIn(parent, [&](ICA_XMLNode* child) {
      OFD_ReduceCandidate candidate;
      return candidates.Lookup(child, candidate) && candidate.id && !candidate.kept;
    });
    // A group left empty goes too; a file's root stays.
    ICA_XMLNode* above = parent->GetParent();
    if (parent->CountChildren() == 0 && above) above->RemoveChild(parent);
  }
  return 1;
}

void COFD_Document::Forget(ICA_XMLNode* element, const OFD_ReduceCandidate& candidate, const OFD_UsedResources& used,
                           const OFD_PartRemovalCheck& removable, CCA_ObjMap<CCA_String, int>& removedFiles,
                           bool& mediaRemoved) {
  // The stream is listed while the element still says where it is: once,
  // unless something that stays names it or it is not the document's.
  CCA_String text;
  if (candidate.kind == OFD_REDUCE_COLORSPACE || candidate.kind == OFD_REDUCE_FONT ||
      candidate.kind == OFD_REDUCE_MULTIMEDIA)
    text = OFD_ResourceFileText(element);
  CCA_String file = text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull(candidate.res->GetResDir(), text);
  int removed = 0;
  if (!file.IsEmpty() && !used.IsFileKept(file) && !removedFiles.Lookup(file, removed) &&
      m_pPackage->ExistStream(file) && removable.MayRemove(file, 0))
    removedFiles.SetAt(file, 1);
  const bool streamGone = !file.IsEmpty() && removedFiles.Lookup(file, removed);
  ICA_XMLNode* own = nullptr;
  CCA_Map<unsigned int, ICA_XMLNode*>& fileMap = candidate.res->GetResourcesMap();
  if (fileMap.Lookup(candidate.id, own) && own == element) fileMap.RemoveKey(candidate.id);
  m_ResourceMap.RemoveKey(candidate.id);
  m_NodeToResMap.RemoveKey(element);
  switch (candidate.kind) {
    case OFD_REDUCE_COLORSPACE:
      LoadedCaches()->colorSpaces.RemoveElement(element);
      break;
    case OFD_REDUCE_DRAWPARAM:
      LoadedCaches()->drawParams.RemoveElement(element);
      break;
    case OFD_REDUCE_FONT:
      LoadedCaches()->fonts.RemoveElement(element);
      break;
    case OFD_REDUCE_MULTIMEDIA: {
      mediaRemoved = true;
      // Bitmaps decoded from a stream that is gone must not meet a new
      // stream stored under its name.
      COFD_MultiMedia* media = LoadedCaches()->multiMedias.Find(element);
      if (media && streamGone) RemoveCachedImage(media);
      LoadedCaches()->multiMedias.RemoveElement(element);
      break;
    }
    default:
      ForgetCompositeUnit(element, candidate.id);
      LoadedCaches()->compositeUnits.RemoveElement(element);
  }
}

void COFD_Document::RemoveEmptyResFiles() {
  ICA_XMLNode* commonData = GetCommonData();
  for (int i = 0; i < m_ResList.GetSize(); ++i) {
    COFD_Res* res = m_ResList[i];
    ICA_XMLNode* root = res ? res->GetRootNode() : nullptr;
    const CCA_String location = res ? res->GetResLoc() : CCA_String();
    if (!root || root->CountChildren() > 0 || location.IsEmpty() ||
        !OFD_MayRemoveDocumentPart(this, location, OFD_PARTKIND_RESOURCE))
      continue;
    m_pPackage->RemoveStream(this, location, 1);
    // The entries that name this file, whatever the file is called.
    for (int c = commonData ? commonData->CountChildren() - 1 : -1; c >= 0; --c) {
      ICA_XMLNode* entry = commonData->GetChild(c);
      CCA_String tag = entry ? entry->GetTag() : CCA_String();
      if ((tag.Compare("PublicRes") == 0 || tag.Compare("DocumentRes") == 0) &&
          OFD_SameEntry(OFD_LocRelativeToFull(m_DocDir, entry->GetText()), location))
        commonData->RemoveChild(c);
    }
    // Listed still, but written nowhere and never again chosen for a new
    // resource: that would land in a part no entry names.
    RetireRes(res);
  }
}

void COFD_Document::ForgetResElement(ICA_XMLNode* element) {
  if (!element) return;
  const unsigned int id = OFD_GetIDAttr(element, "ID");
  ICA_XMLNode* indexed = nullptr;
  if (id && m_ResourceMap.Lookup(id, indexed) && indexed == element) RemoveResCache(id);
  CCA_String text = element->GetAttrValue("ID");
  if (!text.IsEmpty() && m_StringIDMap.Lookup(text, indexed) && indexed == element) m_StringIDMap.RemoveKey(text);
  m_NodeToResMap.RemoveKey(element);
  ForgetCompositeUnit(element, id);
}

void COFD_Document::ForgetCompositeUnit(ICA_XMLNode* element, unsigned int id) {
  // The composite cache names units without owning them.
  COFD_CompositeGraphicUnit* unit = LoadedCaches() ? LoadedCaches()->compositeUnits.Find(element) : nullptr;
  if (!unit) return;
  CCA_String key;
  key.Format("%u", id);
  COFD_CompositeGraphicUnit* cached = nullptr;
  if (m_CompositeCache.Lookup(key, cached) && cached == unit) m_CompositeCache.RemoveKey(key);
}

void COFD_Document::RemoveResCache(unsigned int id) {
  ICA_XMLNode* element = nullptr;
  if (!m_ResourceMap.Lookup(id, element)) return;
  if (element) m_NodeToResMap.RemoveKey(element);
  m_ResourceMap.RemoveKey(id);
}
