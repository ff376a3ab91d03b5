// Reduces the first documents of a package from the input, saves the package
// to memory and reopens it. Every resource reference that resolved before
// must still resolve: the references are read from the XML of each
// document's Document.xml, page and template contents with their page
// resources, annotation parts and resource files, and resolved against the
// resources those files hold, without the document model.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzParts.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// Limits both the reading of references and the reducing, so the documents compared are the ones
// that were reduced.
constexpr int kDocuments = 3;
const char* const kAttributes[] = {"DrawParam", "Font",         "ColorSpace", "ResourceID",
                                   "Relative",  "Substitution", "ImageMask",  "Thumbnail"};

using Reference = std::tuple<std::string, std::string, unsigned long>;
using Resolved = std::map<Reference, bool>;

// Reads the number at the start of the text and ignores what follows: "+12ab" gives 12. Null, "-5"
// and text without leading digits give 0, which callers take as no reference.
unsigned long LeadingID(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  if (*text == '+') ++text;
  unsigned long value = 0;
  // The bound is tested before each digit, so a long run of digits stops growing once the value
  // reaches 2^32: 4294967295 may still take a 9 and become 42949672959, but no further digit.
  for (; *text >= '0' && *text <= '9' && value < 0x100000000ul; ++text) value = value * 10 + unsigned(*text - '0');
  return value;
}

// Tells Index which nodes to descend into. A resource itself is not a group, so IDs on nodes
// nested inside it are not counted as resources.
bool IsGroup(const CCA_String& tag) {
  for (const char* group : {"Res", "ColorSpaces", "DrawParams", "Fonts", "MultiMedias", "CompositeGraphicUnits",
                            "DrawParms"})
    if (tag == group) return true;
  return false;
}

// The children of a node, each visited once by the walk that called it.
template <class Visit>
void Walk(ICA_XMLNode* top, Visit visit) {
  // Pending nodes sit in a vector rather than on the call stack, so deep XML causes no deep
  // recursion. A visit that returns false cuts off the children of that node, and null nodes are
  // dropped. The last child is visited first, so visitors must not depend on document order.
  std::vector<ICA_XMLNode*> pending{top};
  while (!pending.empty()) {
    ICA_XMLNode* node = pending.back();
    pending.pop_back();
    if (!node || !visit(node)) continue;
    for (int i = 0; i < node->CountChildren(); ++i) pending.push_back(node->GetChild(i));
  }
}

class References {
public:
  explicit References(COFD_Package& package) : m_Package(package) {}

  Resolved Read() {
    for (int d = 0; d < m_Package.GetDocumentCount() && d < kDocuments; ++d) {
      ICA_XMLNode* docBody = m_Package.GetDocument(d);
      ICA_XMLNode* docRoot = docBody ? docBody->GetElement("DocRoot") : nullptr;
      if (docRoot && !docRoot->GetText().IsEmpty()) Document(OFD_LocRelativeToFull("/", docRoot->GetText()));
    }
    return m_Resolved;
  }

private:
  using Doc = CA_ReleasePtr<ICA_XMLDoc>;

  // The returned holder releases the XML when it goes out of scope. An empty location gives an
  // empty holder without asking the package, so callers test the result before use.
  Doc Part(const CCA_String& location) {
    return Doc(location.IsEmpty() ? nullptr : m_Package.LoadXMLDoc(nullptr, location, 1));
  }

  static void Index(ICA_XMLNode* root, std::set<unsigned long>& ids) {
    Walk(root, [&](ICA_XMLNode* node) {
      const char* id = node->FindAttr("ID");
      if (id && *id != '-' && LeadingID(id)) ids.insert(LeadingID(id));
      return IsGroup(node->GetTag());
    });
  }

  void Report(const CCA_String& location, ICA_XMLNode* root, const std::set<unsigned long>& ids) {
    // Each location is reported once per References object, with the IDs of whichever caller came
    // first. A null root is turned away before the location is marked as seen.
    if (!root || !m_Seen.insert(location.c_str()).second) return;
    Walk(root, [&](ICA_XMLNode* node) {
      // Equal references in one file share a key of location, name and ID, so they make a single
      // entry.
      for (const char* name : kAttributes)
        if (unsigned long id = LeadingID(node->FindAttr(name)))
          m_Resolved[Reference(location.c_str(), name, id)] = ids.count(id) > 0;
      CCA_String tag = node->GetTag();
      // These elements carry the ID as their text instead of in an attribute; one with children is
      // not read this way.
      if (node->CountChildren() == 0 && (tag == "Thumbnail" || tag == "Substitution" || tag == "DefaultCS"))
        if (unsigned long id = LeadingID(node->GetText().c_str()))
          m_Resolved[Reference(location.c_str(), tag.c_str(), id)] = ids.count(id) > 0;
      return true;
    });
  }

  void Document(const CCA_String& location) {
    Doc document = Part(location);
    if (!document) return;
    ICA_XMLNode* root = document->GetRoot();
    const CCA_String dir = OFD_GetFileDir(location);
    ICA_XMLNode* commonData = root->GetElement("CommonData");
    std::set<unsigned long> ids;
    // Kept open until the end of the method: a resource file can refer to an ID from a later file,
    // so none is reported until all are indexed.
    std::vector<std::pair<CCA_String, Doc>> files;
    for (const char* name : {"PublicRes", "DocumentRes"})
      for (int i = 0; commonData && i < commonData->CountElements(name); ++i) {
        CCA_String file = OFD_LocRelativeToFull(dir, commonData->GetElement(name, i)->GetText());
        Doc res = Part(file);
        if (!res) continue;
        Index(res->GetRoot(), ids);
        files.emplace_back(file, std::move(res));
      }
    Report(location, root, ids);
    std::map<unsigned long, std::set<unsigned long>> pages;
    auto content = [&](ICA_XMLNode* element, bool page) {
      CCA_String file = OFD_LocRelativeToFull(dir, element->GetAttrValue("BaseLoc"));
      Doc part = Part(file);
      // A copy, so page resources stay private to their page: with document IDs 1 and 2 and a page
      // resource 9, own holds 1, 2 and 9 while ids is unchanged.
      std::set<unsigned long> own = ids;
      std::vector<std::pair<CCA_String, Doc>> pageRes;
      for (int i = 0; part && i < part->GetRoot()->CountElements("PageRes"); ++i) {
        CCA_String resFile = OFD_LocRelativeToFull(OFD_GetFileDir(file), part->GetRoot()->GetElement("PageRes", i)->GetText());
        Doc res = Part(resFile);
        if (!res) continue;
        Index(res->GetRoot(), own);
        pageRes.emplace_back(resFile, std::move(res));
      }
      if (part) Report(file, part->GetRoot(), own);
      // Waits until all PageRes files are indexed, since they may refer to each other.
      for (auto& res : pageRes) Report(res.first, res.second->GetRoot(), own);
      if (!page) return;
      // Recorded even when the page content did not load, so the annotation index can still find
      // the page's IDs. Templates have returned by now and are never entered.
      pages[LeadingID(element->FindAttr("ID"))] = own;
      CCA_String annotLoc = element->GetAttrValue("AnnotLoc");
      if (!annotLoc.IsEmpty()) {
        CCA_String annotFile = OFD_LocRelativeToFull(dir, annotLoc);
        Doc annotations = Part(annotFile);
        if (annotations) Report(annotFile, annotations->GetRoot(), own);
      }
    };
    for (int i = 0; commonData && i < commonData->CountElements("TemplatePage"); ++i) {
      ICA_XMLNode* element = commonData->GetElement("TemplatePage", i);
      CCA_String type = element->GetAttrValue("BaseLocType");
      // A missing BaseLocType counts as "Package"; templates of other types are left out.
      if (type.IsEmpty() || type == "Package") content(element, false);
    }
    ICA_XMLNode* pageList = root->GetElement("Pages");
    for (int i = 0; pageList && i < pageList->CountElements("Page"); ++i) content(pageList->GetElement("Page", i), true);
    for (int i = 0; i < root->CountElements("Annotations"); ++i) {
      CCA_String indexFile = OFD_LocRelativeToFull(dir, root->GetElement("Annotations", i)->GetText());
      Doc index = Part(indexFile);
      for (int p = 0; index && p < index->GetRoot()->CountElements("Page"); ++p) {
        ICA_XMLNode* page = index->GetRoot()->GetElement("Page", p);
        auto found = pages.find(LeadingID(page->FindAttr("PageID")));
        // An annotation entry whose PageID matches no page is judged by the document's resources
        // alone.
        const std::set<unsigned long>& own = found == pages.end() ? ids : found->second;
        for (int f = 0; f < page->CountElements("FileLoc"); ++f) {
          CCA_String text = page->GetElement("FileLoc", f)->GetText();
          CCA_String annotFile = OFD_LocRelativeToFull(OFD_GetFileDir(indexFile), text);
          Doc annotations = Part(annotFile);
          // The location is tried beside the index file first, then from the document's directory.
          // Assigning annotFile makes the report carry the location that loaded.
          if (!annotations) annotations = Part(annotFile = OFD_LocRelativeToFull(dir, text));
          if (annotations) Report(annotFile, annotations->GetRoot(), own);
        }
      }
    }
    for (auto& file : files) Report(file.first, file.second->GetRoot(), ids);
  }

  COFD_Package& m_Package;
  Resolved m_Resolved;
  std::set<std::string> m_Seen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  Resolved before;
  std::vector<uint8_t> saved;
  {
    COFD_Package package;
    if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
    // Must come before the loop below, as ReduceDocument changes what the package holds.
    before = References(package).Read();
    for (int i = 0; i < package.GetDocumentCount() && i < kDocuments; ++i) {
      // Destroyed at the end of each pass, so no document is still loaded when the package is
      // saved.
      std::unique_ptr<COFD_Document> document(package.LoadDocument(i, -1));
      if (document) document->ReduceDocument();
    }
    saved = fuzzparts::SavedBytes(package);
  }
  // No bytes means there is no saved package to compare, so the input ends here without an abort.
  if (saved.empty()) return 0;
  COFD_Package reopened;
  if (reopened.LoadFromBuffer(saved.data(), unsigned(saved.size()), "") != 0) std::abort();
  for (const auto& reference : References(reopened).Read()) {
    auto earlier = before.find(reference.first);
    // Only a change from resolved to unresolved aborts. References that are new or were already
    // unresolved pass, and one that vanished is not looked at, because the loop runs over the
    // reopened package. If Font 7 in a page resolved before and its font is gone now, this fires;
    // if the page no longer names Font 7, it does not.
    if (!reference.second && earlier != before.end() && earlier->second) std::abort();
  }
  return 0;
}
