// The navigation readers and writers over arbitrary XML: the root element is
// read as an action list, bookmarks, view preferences, permissions, an
// outline tree, a custom tag tree, an extension and an attachment. Writers'
// output must read back to the same output, actions to the same fields.
//
// Then the input's names and texts drive edits of a document through the API:
// outline entries, bookmarks, attachments, custom tags, permissions and view
// preferences. The document is written back and the package saved to memory;
// reopened, its navigation parts must give the same values.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzParts.h"
#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/content/COFD_Action.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "tests/support/ActionsDescription.h"

namespace {

// The element serialised as the root of a document of its own.
std::string Text(ICA_XMLNode* element) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLDoc* doc = factory->CreateXMLDoc();
  if (!doc) return std::string();
  // The document takes over the element here, so callers pass a freshly made node and don't
  // release it; releasing the document below frees both. The result stays empty when the writer
  // fails.
  doc->SetRoot(element);
  CCA_XMLBuffer out;
  std::string text;
  if (CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) text.assign(out.Data(), out.Size());
  doc->Release();
  return text;
}

// The namespace is a placeholder that only has to be declared for the element to serialise. The
// serialiser fills the node in place, and Text then takes it over.
std::string WrittenActions(COFD_Actions& actions) {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Actions", "urn:x", "ofd");
  if (!element) return std::string();
  COFD_ContentSerialize().WriteActionsInfoToNode(&actions, element);
  return Text(element);
}

// The caller releases the returned document. It can be null, and each check that calls this traps
// on null, because text the writers produced has to parse.
ICA_XMLDoc* ParseText(const std::string& text) {
  return CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size());
}

// Read, written, read again: the same actions with every field the format
// keeps, and a second write equal to the first. A clone is the same list.
void CheckActions(ICA_XMLNode* root) {
  COFD_Actions actions;
  actions.Load(nullptr, root);
  // The description covers fields in memory and the text covers what is written. Comparing both
  // catches a field that is lost in Clone as well as one that is lost between the writer and Load.
  const std::string fields = ofdkit_test::DescribeActions(actions);
  std::string first = WrittenActions(actions);
  COFD_Actions* copy = actions.Clone();
  if (!copy || ofdkit_test::DescribeActions(*copy) != fields || WrittenActions(*copy) != first) __builtin_trap();
  delete copy;
  ICA_XMLDoc* again = ParseText(first);
  if (!again) __builtin_trap();
  // This list is still in scope when its source document is released below, so after that point
  // only its destructor may run.
  COFD_Actions back;
  back.Load(nullptr, again->GetRoot());
  if (ofdkit_test::DescribeActions(back) != fields || WrittenActions(back) != first) __builtin_trap();
  again->Release();
}

// The input itself is not compared with the first write, since arbitrary XML may hold things the
// writer drops. Only from the first write on must text and count stay the same.
void CheckBookmarks(ICA_XMLNode* root) {
  COFD_Bookmarks bookmarks(nullptr, root);
  std::string first = Text(bookmarks.MakeXMLNode(nullptr));
  ICA_XMLDoc* again = ParseText(first);
  if (!again) __builtin_trap();
  COFD_Bookmarks back(nullptr, again->GetRoot());
  if (back.GetBookmarkCount() != bookmarks.GetBookmarkCount() || Text(back.MakeXMLNode(nullptr)) != first)
    __builtin_trap();
  again->Release();
  // Moving first to last needs at least two entries. The removal after it has no such guard, so
  // RemoveBookmark also has to cope with index 0 on an empty list.
  if (bookmarks.GetBookmarkCount() > 1) bookmarks.MoveBookmark(0, bookmarks.GetBookmarkCount() - 1);
  bookmarks.RemoveBookmark(0);
}

void CheckPreferences(ICA_XMLNode* root) {
  COFD_VPreferences preferences(root, nullptr);
  std::string first = Text(preferences.MakeXMLNode(nullptr));
  ICA_XMLDoc* again = ParseText(first);
  if (!again) __builtin_trap();
  if (Text(COFD_VPreferences(again->GetRoot(), nullptr).MakeXMLNode(nullptr)) != first) __builtin_trap();
  again->Release();
}

// The values are discarded: the getters only have to survive whatever attributes and children the
// root happens to have.
void ReadPermissions(ICA_XMLNode* root) {
  COFD_Permissions permissions(root);
  permissions.GetEdit();
  permissions.GetContentRegist();
  permissions.GetPrintable();
  permissions.GetCopies();
  permissions.GetStartDate();
}

// Visits each item before its children, going as deep as the outline nests. A null item is
// skipped, because the tree comes from arbitrary input.
void WalkOutline(COFD_Outlines* node, int depth) {
  for (int i = 0; i < node->GetSubOutlineItemCount(); ++i) {
    COFD_OutlineItem* item = node->GetSubOutlineItem(i);
    if (!item) continue;
    item->GetTitle();
    item->GetCount();
    item->IsExpanded();
    COFD_Actions* actions = item->LoadActions();
    // Gives a top-level item a copy of its own action list. Clone finishes before SetActions
    // replaces the old list, and the old pointer is not used afterwards. SetActions takes over the
    // copy, so it isn't deleted here.
    if (actions && depth == 0) item->SetActions(actions->Clone());
    WalkOutline(item, depth + 1);
  }
}

void CheckOutline(ICA_XMLNode* root) {
  COFD_Outlines outline(nullptr, root);
  WalkOutline(&outline, 0);
  // Inserts in the middle: with 5 items the index is 2, with none it is 0. In the empty case the
  // removal on the next line therefore hits the item just inserted.
  outline.InsertSubOutlineItem(outline.GetSubOutlineItemCount() / 2);
  if (COFD_OutlineItem* first = outline.GetSubOutlineItem(0)) outline.RemoveSubOutlineItem(first);
  outline.RemoveNewOutlineItems();
}

void CheckTagTree(ICA_XMLNode* root) {
  COFD_CustomTagItem item(root);
  for (int i = 0; i < item.CountSubCustomTagItem(); ++i) {
    COFD_CustomTagItem* sub = item.GetSubCustomTagItem(i);
    CCA_ArrayTemplate<unsigned int> ids;
    unsigned int page = 0;
    // Reads at most 8 references per item to bound the time spent on large inputs. The same ID
    // array is passed for each reference.
    for (int r = 0; r < sub->CountPageObjectRefs() && r < 8; ++r) sub->GetPageObjectRef(r, page, ids);
    sub->GetObjectData(0);
  }
  // The new item has neither references nor data, so the tree holds at least one bare item, if the
  // insert succeeds, when RemoveEmptySubItem runs.
  item.InsertSubCustomTagItem(L"N", item.CountSubCustomTagItem() / 2);
  item.RemoveEmptySubItem();
}

void ReadExtensionAndAttachment(ICA_XMLNode* root) {
  COFD_Extension extension(nullptr, root);
  CCA_WString name, type;
  // Index 0 is asked for without checking a count, here and in the two data calls below, so
  // elements with no properties or data are exercised too.
  extension.GetProperty(0, name, type);
  extension.GetData(0);
  extension.GetExtendData(0);
  extension.AddProperty(L"n", nullptr);
  COFD_Attachment attachment(root);
  attachment.GetName();
  attachment.GetFormat();
  attachment.GetDate();
  attachment.GetUsage();
}

// The document round trip.

constexpr int kMaxEntries = 12;
// These must match the page IDs in the Document.xml that BasePackage writes; goto actions and tag
// references pick one of the two.
constexpr unsigned int kPages[] = {3, 4};

std::string Number(unsigned int value) { return std::to_string(value); }

// A package of one document with two pages, as zip bytes made once.
const std::vector<uint8_t>& BasePackage() {
  // Built on the first call and kept for the life of the process, so later inputs skip the zip
  // work and the returned reference stays valid.
  static const std::vector<uint8_t> bytes = [] {
    const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    const std::pair<const char*, std::string> parts[] = {
        {"OFD.xml", "<ofd:OFD" + ns +
                        " DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml"
                        "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {"Doc_0/Document.xml",
         "<ofd:Document" + ns +
             "><ofd:CommonData><ofd:MaxUnitID>5</ofd:MaxUnitID>"
             "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
             "<ofd:Page ID=\"4\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages></ofd:Document>"},
        {"Doc_0/Pages/Page_0/Content.xml", "<ofd:Page" + ns + "><ofd:Content/></ofd:Page>"},
        {"Doc_0/Pages/Page_1/Content.xml", "<ofd:Page" + ns + "><ofd:Content/></ofd:Page>"},
    };
    CCA_ZipFactory factory;
    ICA_Zip* zip = factory.CreateZip();
    for (const auto& part : parts) {
      ICA_ZipEntry* entry = factory.CreateZipEntry();
      entry->SetName(part.first);
      entry->SetMethod(CA_ZIP_STORED);
      CA_ReleasePtr<ICA_StreamReader> data(ICA_StreamReader::CreateMemoryStreamReader(
          reinterpret_cast<const uint8_t*>(part.second.data()), part.second.size()));
      // The local reference to the reader ends with this round of the loop, but the zip is only
      // written after the loop. The bytes belong to parts, which lives until the lambda returns.
      entry->SetData(data.get(), 0);
      zip->AddEntry(entry);
    }
    CA_ReleasePtr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter());
    ICA_ZipCreator* creator = factory.CreateZipCreator(writer.get());
    std::vector<uint8_t> out;
    // The bytes are copied out because the writer is released when the lambda ends. If writing or
    // finishing fails the vector stays empty, which CheckDocumentRoundTrip treats as fatal.
    if (creator->WriteZip(zip, nullptr, 0, 0) && creator->Finish())
      out.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
    creator->Release();
    zip->Release();
    return out;
  }();
  return bytes;
}

// The names and texts the input gives: element names (valid names for new
// elements) and attribute values and texts (any text), bounded in number.
struct Words {
  // The two vectors run in parallel: names[i] and texts[i] come from the same child, and Edit
  // relies on that.
  std::vector<CCA_String> names;
  std::vector<CCA_String> texts;
  explicit Words(ICA_XMLNode* root) {
    for (int i = 0; i < root->CountChildren() && int(names.size()) < kMaxEntries; ++i) {
      ICA_XMLNode* child = root->GetChild(i);
      if (!child) continue;
      names.push_back(child->GetTag());
      // The first attribute's value wins over the text, even when it is empty: <a x="1">b</a>
      // gives the name a and the text 1.
      texts.push_back(child->CountAttrs() > 0 ? child->GetAttrValueAt(0) : child->GetText());
    }
  }
};

// A 32-bit FNV-1a hash; unsigned overflow wraps by definition. It depends only on the text, so an
// input repeats the same edits on each run. The cast to unsigned char keeps bytes from 0x80 up
// from being sign-extended, which would change the result between platforms. Empty text gives the
// starting value.
unsigned int Mix(const CCA_String& text) {
  unsigned int hash = 2166136261u;
  for (int i = 0; i < text.GetLength(); ++i) hash = (hash ^ (unsigned char)text[i]) * 16777619u;
  return hash;
}

// A coordinate that the number format keeps exactly.
float Coordinate(unsigned int mix) { return float(int(mix % 4001) - 2000) / 4.0f; }

// Turns each name and text pair into one round of edits across outlines, bookmarks, attachments
// and custom tags, then sets permissions and preferences once. The hash picks positions, modes and
// branches. The four parts are created on a fixed package, so failing to get one is fatal whatever
// the input was.
void Edit(COFD_Document* document, const Words& words) {
  COFD_Outlines* outlines = document->CreateOutlines();
  COFD_Bookmarks* bookmarks = document->CreateBookmarks();
  COFD_Attachments* attachments = document->CreateAttachments();
  COFD_CustomTags* tags = document->CreateCustomTags();
  if (!outlines || !bookmarks || !attachments || !tags) std::abort();
  COFD_CustomTag* tag = nullptr;
  for (size_t i = 0; i < words.names.size(); ++i) {
    const CCA_String& text = words.texts[i];
    const CCA_WString wide = CCA_WString::FromUTF8(text);
    // Mixing in the index separates children with equal text: at positions 0 and 1 the lowest bit
    // differs, so one of them may nest below the first outline item while the other goes to the
    // top level.
    const unsigned int mix = Mix(text) ^ unsigned(i);

    COFD_OutlineItem* item = (mix & 1) && outlines->GetSubOutlineItem(0)
                                 ? outlines->GetSubOutlineItem(0)->InsertSubOutlineItem(-1)
                                 : outlines->InsertSubOutlineItem(int(mix % (outlines->GetSubOutlineItemCount() + 1)));
    if (item) {
      item->SetTitle(wide);
      item->SetCount(int(mix % 7));
      // Passes 0 or 2, not 0 or 1. IsExpanded must still report the same number before saving and
      // after reopening, since Describe prints it.
      item->SetExpanded(int(mix & 2));
      auto* actions = new COFD_Actions;
      auto* go = new COFD_ActionGoto;
      go->SetPageID(kPages[mix % 2]);
      actions->AddAction(go);
      // The list now belongs to the item, and the goto action to the list, so neither is deleted
      // here.
      item->SetActions(actions);
    }

    COFD_Dest* dest = new COFD_Dest(document, nullptr);
    dest->SetType(Dest_Type(mix % 5));
    // Gives 0, 1 or 2, while the package has only pages 0 and 1, so a destination beyond the last
    // page is covered as well.
    dest->SetPageIndex(int(mix % 3));
    dest->SetLeft(Coordinate(mix));
    // The shift uses other bits of the hash, so top varies separately from left. Both lie between
    // -500 and 500 in steps of a quarter.
    dest->SetTop(Coordinate(mix >> 8));
    dest->SetZoom(float(mix % 9) / 4.0f);
    // The modulus count + 1 allows each slot including the end: with 3 bookmarks, 0 to 3. The list
    // owns the destination only if the insert succeeds, so a refused one is deleted here.
    if (!bookmarks->InsertBookmark(int(mix % (bookmarks->GetBookmarkCount() + 1)), text, dest, 1)) delete dest;

    if (COFD_Attachment* attachment = attachments->AddAttachment()) {
      attachment->SetName(wide);
      // The text serves as the file's content as well as an argument to SetFile, so an empty text
      // makes an empty stream.
      CA_ReleasePtr<ICA_StreamReader> data(ICA_StreamReader::CreateMemoryStreamReader(
          reinterpret_cast<const uint8_t*>(text.c_str()), size_t(text.GetLength())));
      attachment->SetFile(document, text, (mix & 4) ? words.names[i].c_str() : "bin", data.get(), 0);
    }

    // The first round makes a tag; later rounds make another only when bit 3 is set and otherwise
    // add to the current one. All are named after the first child, so repeated names occur. A
    // refused tag leaves the earlier one in use.
    if (!tag || (mix & 8)) {
      COFD_CustomTag* made = tags->AddCustomTag(CCA_WString::FromUTF8(words.names[0]), "t", "urn:fuzz:EInvoice", "",
                                                (mix & 16) ? text.c_str() : "", "");
      if (made) tag = made;
    }
    if (tag) {
      // Item names come from element names, not from the free texts, because they become XML
      // element names.
      COFD_CustomTagItem* sub = tag->AddSubCustomTagItem(CCA_WString::FromUTF8(words.names[i]));
      if (sub) {
        sub->AddPageObjectRef(kPages[mix % 2], mix % 100000);
        sub->AddObjectData(wide);
      }
    }
  }
  const unsigned int mix = words.texts.empty() ? 0 : Mix(words.texts[0]);
  if (COFD_Permissions* permissions = document->CreatePermissions()) {
    permissions->SetEdit(int(mix & 1));
    // Covers -1 to 8, so a negative count has to survive the round trip too.
    permissions->SetCopies(int(mix % 10) - 1);
    // The end date is whatever the first text holds, and it has to come back unchanged even when
    // it is no date.
    permissions->SetEndDate(words.texts.empty() ? CCA_String() : words.texts[0]);
  }
  if (COFD_VPreferences* preferences = document->CreateVPreferences()) {
    preferences->SetPageMode(VPre_PageMode(mix % 8));
    preferences->SetZoomMode(VPre_ZoomMode(mix % 5));
    preferences->SetZoom(float(mix % 17) / 4.0f);
  }
}

void DescribeOutline(COFD_Outlines* node, std::string& out, int depth) {
  for (int i = 0; i < node->GetSubOutlineItemCount(); ++i) {
    COFD_OutlineItem* item = node->GetSubOutlineItem(i);
    if (!item) std::abort();
    // The leading depth keeps the nesting visible in flat text: a line starting with 1 belongs to
    // the nearest line above it that starts with 0.
    out += std::to_string(depth) + " " + item->GetTitle().UTF8Encode().ToStdString() + " " +
           std::to_string(item->GetCount()) + " " + std::to_string(item->IsExpanded()) + " ";
    if (COFD_Actions* actions = item->LoadActions()) out += ofdkit_test::DescribeActions(*actions);
    out += "\n";
    DescribeOutline(item, out, depth + 1);
  }
}

// An item with one reference and one data entry reads like <a ref 3:17 data x>, followed by its
// children in order.
void DescribeItem(COFD_CustomTagItem* item, std::string& out) {
  out += "<" + item->GetTagName().UTF8Encode().ToStdString();
  for (int r = 0; r < item->CountPageObjectRefs(); ++r) {
    unsigned int page = 0, object = 0;
    item->GetPageObjectRef(r, page, object);
    out += " ref " + Number(page) + ":" + Number(object);
  }
  for (int d = 0; d < item->CountObjectDatas(); ++d)
    out += " data " + item->GetObjectData(d).UTF8Encode().ToStdString();
  out += ">";
  for (int i = 0; i < item->CountSubCustomTagItem(); ++i) DescribeItem(item->GetSubCustomTagItem(i), out);
}

// Every value the document's navigation parts give, attachments' bytes
// included.
std::string Describe(COFD_Document* document) {
  std::string out;
  if (COFD_Outlines* outlines = document->GetOutlines()) DescribeOutline(outlines, out, 0);
  if (COFD_Bookmarks* bookmarks = document->GetBookmarks()) {
    for (int i = 0; i < bookmarks->GetBookmarkCount(); ++i) {
      CCA_String name;
      COFD_Dest* dest = nullptr;
      // The destination stays the list's property, so it is only read here.
      bookmarks->GetBookmark(i, name, dest);
      // A destination made by page position learns its page's ID when written.
      unsigned int page = dest->GetPageID() ? dest->GetPageID() : unsigned(document->GetPageID(dest->GetPageIndex()));
      out += "bookmark " + name.ToStdString() + " " + std::to_string(dest->GetType()) + " " + Number(page) + " " +
             ofdkit_test::DescribeFloat(dest->GetLeft()) + " " + ofdkit_test::DescribeFloat(dest->GetTop()) + " " +
             ofdkit_test::DescribeFloat(dest->GetZoom()) + "\n";
    }
  }
  if (COFD_Attachments* attachments = document->GetAttachments()) {
    if (!attachments->Load()) std::abort();
    for (int i = 0; i < attachments->CountAttachments(); ++i) {
      COFD_Attachment* attachment = attachments->GetAttachment(i);
      CCA_String file = attachment->GetFileLoc();
      // The stored location is relative to the directory of the attachment list's own part, so it
      // is resolved against that before the package is asked for the stream.
      CCA_String location = OFD_LocRelativeToFull(OFD_GetFileDir(attachments->GetFileLoc()), file);
      CA_ReleasePtr<ICA_StreamReader> data(
          file.IsEmpty() ? nullptr : document->GetPackage()->LoadRawStream(document, location, 1));
      std::string bytes(data ? size_t(data->GetSize()) : 0, '\0');
      if (data && !bytes.empty() && data->ReadBlock(&bytes[0], bytes.size()) != bytes.size()) std::abort();
      // The marker (none) tells an attachment without a readable file from one whose file is
      // empty, which prints no bytes.
      out += "attachment " + Number(attachment->GetID()) + " " + attachment->GetName().UTF8Encode().ToStdString() +
             " " + file.ToStdString() + " " + (data ? bytes : std::string("(none)")) + "\n";
    }
  }
  if (COFD_CustomTags* tags = document->GetCustomTags()) {
    tags->Load();
    for (int i = 0; i < tags->CountCustomTags(); ++i) {
      COFD_CustomTag* tag = tags->GetCustomTag(i);
      out += "tag " + tag->GetTagLoc().ToStdString() + " " + tag->GetTypeID().ToStdString() + " ";
      // A custom tag is itself a tag item, so the same function prints it as the root of its tree.
      DescribeItem(tag, out);
      out += "\n";
    }
  }
  // A missing part adds no line, here and for the preferences, so a part present on only one side
  // of the round trip makes the two descriptions differ.
  if (COFD_Permissions* p = document->GetPermissions())
    out += "permissions " + std::to_string(p->GetEdit()) + " " + std::to_string(p->GetCopies()) + " " +
           p->GetEndDate().ToStdString() + "\n";
  if (COFD_VPreferences* v = document->GetVPreferences())
    out += "preferences " + std::to_string(v->GetPageMode()) + " " + std::to_string(v->GetZoomMode()) + " " +
           ofdkit_test::DescribeFloat(v->GetZoom()) + "\n";
  return out;
}

// Edits a fresh copy of the base package, describes it, saves it and expects the reopened bytes to
// give the same description. A root without children offers no words, so nothing is done for it.
void CheckDocumentRoundTrip(ICA_XMLNode* root) {
  const Words words(root);
  if (words.names.empty()) return;
  const std::vector<uint8_t>& base = BasePackage();
  std::string expected;
  std::vector<uint8_t> saved;
  {
    COFD_Package package;
    if (base.empty() || package.LoadFromBuffer(base.data(), unsigned(base.size()), "") != 0) std::abort();
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    if (!document) std::abort();
    Edit(document.get(), words);
    // The description has to be taken while the document exists. The document is then destroyed
    // before saving, so the saved bytes can hold only what has reached the package by then.
    expected = Describe(document.get());
    document.reset();
    saved = fuzzparts::SavedBytes(package);
  }
  // LoadFromBuffer takes an unsigned size, and a larger value would be cut short by the cast
  // below.
  if (saved.empty() || saved.size() > UINT_MAX) std::abort();
  COFD_Package reopened;
  if (reopened.LoadFromBuffer(saved.data(), unsigned(saved.size()), "") != 0) std::abort();
  // Declared after the package so that it is destroyed first.
  std::unique_ptr<COFD_Document> document(reopened.LoadDocument(0, -1));
  if (!document || Describe(document.get()) != expected) std::abort();
  // Every part it names is there; only the tag files' own namespace is reported.
  if (reopened.GetErrorCode() & ~OFD_PARSE_NAMESPACE) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(data, size);
  // Input that doesn't parse as XML is an ordinary case, not a failure.
  if (!doc) return 0;
  ICA_XMLNode* root = doc->GetRoot();
  if (root) {
    // Runs first, while the root's children, which supply the words, are still as parsed.
    CheckDocumentRoundTrip(root);
    CheckActions(root);
    CheckBookmarks(root);
    CheckPreferences(root);
    ReadPermissions(root);
    ReadExtensionAndAttachment(root);
    CheckTagTree(root);
    // The outline edits the tree last.
    CheckOutline(root);
  }
  // The objects the checks built on these nodes were local to them and are gone by now, so the
  // tree can be released.
  doc->Release();
  return 0;
}
