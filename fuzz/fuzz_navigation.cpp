// The navigation readers and writers over arbitrary XML: the root element is
// read as an action list, bookmarks, view preferences, permissions, an
// outline tree, a custom tag tree, an extension and an attachment. Writers'
// output must read back to the same output, actions to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "tests/support/ActionsDescription.h"

namespace {

// The element serialised as the root of a document of its own.
std::string Text(ICA_XMLNode* element) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLDoc* doc = factory->CreateXMLDoc();
  if (!doc) return std::string();
  doc->SetRoot(element);
  CCA_XMLBuffer out;
  std::string text;
  if (CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) text.assign(out.Data(), out.Size());
  doc->Release();
  return text;
}

std::string WrittenActions(COFD_Actions& actions) {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Actions", "urn:x", "ofd");
  if (!element) return std::string();
  COFD_ContentSerialize().WriteActionsInfoToNode(&actions, element);
  return Text(element);
}

ICA_XMLDoc* ParseText(const std::string& text) {
  return CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size());
}

// Read, written, read again: the same actions with every field the format
// keeps, and a second write equal to the first. A clone is the same list.
void CheckActions(ICA_XMLNode* root) {
  COFD_Actions actions;
  actions.Load(nullptr, root);
  const std::string fields = ofdkit_test::DescribeActions(actions);
  std::string first = WrittenActions(actions);
  COFD_Actions* copy = actions.Clone();
  if (!copy || ofdkit_test::DescribeActions(*copy) != fields || WrittenActions(*copy) != first) __builtin_trap();
  delete copy;
  ICA_XMLDoc* again = ParseText(first);
  if (!again) __builtin_trap();
  COFD_Actions back;
  back.Load(nullptr, again->GetRoot());
  if (ofdkit_test::DescribeActions(back) != fields || WrittenActions(back) != first) __builtin_trap();
  again->Release();
}

void CheckBookmarks(ICA_XMLNode* root) {
  COFD_Bookmarks bookmarks(nullptr, root);
  std::string first = Text(bookmarks.MakeXMLNode(nullptr));
  ICA_XMLDoc* again = ParseText(first);
  if (!again) __builtin_trap();
  COFD_Bookmarks back(nullptr, again->GetRoot());
  if (back.GetBookmarkCount() != bookmarks.GetBookmarkCount() || Text(back.MakeXMLNode(nullptr)) != first)
    __builtin_trap();
  again->Release();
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

void ReadPermissions(ICA_XMLNode* root) {
  COFD_Permissions permissions(root);
  permissions.GetEdit();
  permissions.GetContentRegist();
  permissions.GetPrintable();
  permissions.GetCopies();
  permissions.GetStartDate();
}

void WalkOutline(COFD_Outlines* node, int depth) {
  for (int i = 0; i < node->GetSubOutlineItemCount(); ++i) {
    COFD_OutlineItem* item = node->GetSubOutlineItem(i);
    if (!item) continue;
    item->GetTitle();
    item->GetCount();
    item->IsExpanded();
    COFD_Actions* actions = item->LoadActions();
    if (actions && depth == 0) item->SetActions(actions->Clone());
    WalkOutline(item, depth + 1);
  }
}

void CheckOutline(ICA_XMLNode* root) {
  COFD_Outlines outline(nullptr, root);
  WalkOutline(&outline, 0);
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
    for (int r = 0; r < sub->CountPageObjectRefs() && r < 8; ++r) sub->GetPageObjectRef(r, page, ids);
    sub->GetObjectData(0);
  }
  item.InsertSubCustomTagItem(L"N", item.CountSubCustomTagItem() / 2);
  item.RemoveEmptySubItem();
}

void ReadExtensionAndAttachment(ICA_XMLNode* root) {
  COFD_Extension extension(nullptr, root);
  CCA_WString name, type;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(data, size);
  if (!doc) return 0;
  ICA_XMLNode* root = doc->GetRoot();
  if (root) {
    CheckActions(root);
    CheckBookmarks(root);
    CheckPreferences(root);
    ReadPermissions(root);
    ReadExtensionAndAttachment(root);
    CheckTagTree(root);
    // The outline edits the tree last.
    CheckOutline(root);
  }
  doc->Release();
  return 0;
}
