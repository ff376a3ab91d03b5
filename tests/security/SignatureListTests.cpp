/*
 * Checks how a document's signature list is read, numbered, rewritten and created, mostly on small
 * packages built in memory. Package() assembles the parts, LoadedOFDDocument opens them, and
 * COFD_Signatures::Load or Create then gives the test a list of its own. Changes reach the package
 * when a list marked modified is flushed or destroyed, so the rewrite tests parse the stored part
 * again instead of asking the list. Because the destructor can write to the document, a ListPtr
 * must be declared after its document and so be destroyed before it. The two corpus tests repeat
 * the reading checks on real files and need the corpus to be present.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signature.h"
#include "ofdkit/security/COFD_Signatures.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::DocumentWith;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::OneDocOFDXml;
using ofdkit_test::XMLDocPtr;
using ofdkit_test::ZipFixtureEntry;

namespace {

// GetSigsLoc gives this form with a leading "/", although the DocBody text written by Package has
// none.
const char kSigsLoc[] = "/Doc_0/Signs/Signatures.xml";
// Package adds no Content.xml for this page; the documents still load with result 0, so the page
// entry alone is enough here.
const char kPages[] = "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>";

// An empty signedInfo still produces a SignedInfo element, which is all a signature needs to load.
// A test that wants the element absent has to build the part with OFDPart directly. The signed
// value is just a location here: no test adds the part it names.
std::string SignatureXml(const std::string& signedInfo, const std::string& signedValue = "SignedValue.dat") {
  return OFDPart("Signature", "<ofd:SignedInfo>" + signedInfo + "</ofd:SignedInfo><ofd:SignedValue>" + signedValue +
                                  "</ofd:SignedValue>");
}

// The default check value is a filler that no test compares; it matters because a Reference
// without a CheckValue is not counted. Both arguments go into the XML unescaped.
std::string Reference(const std::string& fileRef, const std::string& value = "AAAA") {
  return "<ofd:Reference FileRef=\"" + fileRef + "\"><ofd:CheckValue>" + value + "</ofd:CheckValue></ofd:Reference>";
}

// The signatures text becomes the content of the Signatures root as it stands, so the caller
// decides whether MaxSignId is there and where. Passing "" for docBodySignatures leaves the list
// part in the package but unnamed by the DocBody, which counts as having no list.
std::vector<ZipFixtureEntry> Package(const std::string& signatures, std::vector<ZipFixtureEntry> more = {},
                                     const std::string& docBodySignatures = "<ofd:Signatures>Doc_0/Signs/Signatures.xml"
                                                                            "</ofd:Signatures>") {
  std::vector<ZipFixtureEntry> entries = {{"OFD.xml", OneDocOFDXml(docBodySignatures)},
                                          {"Doc_0/Document.xml", DocumentWith(kPages)},
                                          {"Doc_0/Signs/Signatures.xml", OFDPart("Signatures", signatures)}};
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Load and Create hand the list to the caller, who must delete it. Deleting a list still marked
// modified writes it to its document, so that document must still be alive. The pointer from
// doc->GetSignatures() is not the caller's and must not be wrapped in this type.
struct ListDeleter {
  void operator()(COFD_Signatures* list) const { delete list; }
};
using ListPtr = std::unique_ptr<COFD_Signatures, ListDeleter>;

}  // namespace

// The two signatures are built as opposites, so that each default or fallback seen in one is
// matched by an explicit value in the other: Type, the provider's extra data, CheckMethod, and
// relative against absolute locations.
TEST(SignatureList, ReadsSignaturesAndTheirParts) {
  LoadedOFDDocument doc(Package(
      "<ofd:MaxSignId>3</ofd:MaxSignId>"
      "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_0/Signature.xml\" Relative=\"7\"/>"
      "<ofd:Signature ID=\"3\" Type=\"Sign\" BaseLoc=\"/Doc_0/Signs/Sign_1/Signature.xml\"/>",
      {{"Doc_0/Signs/Sign_0/Signature.xml",
        SignatureXml("<ofd:Provider ProviderName=\"maker\" Company=\"firm\" Version=\"1.2\">extra</ofd:Provider>"
                     "<ofd:SignatureMethod>1.2.156</ofd:SignatureMethod>"
                     "<ofd:SignatureDateTime>20240101</ofd:SignatureDateTime>"
                     "<ofd:Parameters><ofd:Parameter Name=\"a\">1</ofd:Parameter><ofd:Parameter Name=\"a\">2"
                     "</ofd:Parameter></ofd:Parameters>"
                     "<ofd:References CheckMethod=\"  \">" +
                     Reference("/Doc_0/Document.xml", "Zm9v") + Reference("Doc_0/Pages/Page_0/Content.xml") +
                     "<ofd:Reference FileRef=\"/Doc_0/NoValue.xml\"/>"
                     "<ofd:Other FileRef=\"/x\"><ofd:CheckValue>1</ofd:CheckValue></ofd:Other></ofd:References>"
                     "<ofd:StampAnnot ID=\"9\" PageRef=\"1\" Boundary=\"0 0 10 10\"/>"
                     "<ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal>")},
       {"Doc_0/Signs/Sign_1/Signature.xml",
        SignatureXml("<ofd:Provider ProviderName=\"other\"><ofd:ExtendData>data</ofd:ExtendData></ofd:Provider>"
                     "<ofd:References CheckMethod=\"SM3 \"/>",
                     "/SignedValue.dat")}}));
  ASSERT_EQ(doc.result, 0);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);
  EXPECT_EQ(list->GetSigsLoc(), kSigsLoc);
  ASSERT_EQ(list->CountSignatures(), 2);
  // The stamp annotation's ID counts toward the counter.
  EXPECT_EQ(list->GetMaxSignId(), 9u);
  // String-ID mode follows the form of MaxSignId, and "3" has no "s" in front.
  EXPECT_EQ(list->IsStringID(), 0);
  EXPECT_EQ(list->GetSignature(-1), nullptr);
  EXPECT_EQ(list->GetSignature(2), nullptr);

  COFD_Signature* first = list->GetSignature(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDocument(), doc.get());
  EXPECT_EQ(first->GetID(), 2u);
  // The entry has no Type attribute, so the default "Seal" applies; the second entry states
  // "Sign".
  EXPECT_EQ(first->GetType(), L"Seal");
  // A relative BaseLoc is resolved against the folder of Signatures.xml: "/Doc_0/Signs" and
  // "Sign_0/Signature.xml" join to this. The second entry starts with "/" and is taken from the
  // package root.
  EXPECT_EQ(first->GetBaseLoc(), "/Doc_0/Signs/Sign_0/Signature.xml");
  EXPECT_EQ(first->GetSignDir(), "/Doc_0/Signs/Sign_0");
  EXPECT_EQ(first->GetRelative(), 7u);
  EXPECT_EQ(first->GetProviderName(), L"maker");
  EXPECT_EQ(first->GetCompany(), L"firm");
  EXPECT_EQ(first->GetVersion(), L"1.2");
  EXPECT_EQ(first->GetExtendData(), "extra");
  EXPECT_EQ(first->GetSignatureMethod(), L"1.2.156");
  EXPECT_EQ(first->GetSignatureDateTime(), L"20240101");
  // Two parameters share the name "a", with values 1 and then 2; the later one wins. An unknown
  // name gives an empty string.
  EXPECT_EQ(first->GetParameter("a"), "2");
  EXPECT_EQ(first->GetParameter("b"), "");
  // The attribute holds nothing but spaces, which are trimmed away, and an empty method falls back
  // to MD5. The same trimming turns the second signature's "SM3 " into "SM3".
  EXPECT_EQ(first->GetCheckMethod(), L"MD5");
  // Locations inside a Signature.xml are resolved against that signature's own folder, not the
  // folder of the list.
  EXPECT_EQ(first->GetSealBaseLoc(), "/Doc_0/Signs/Sign_0/Seal.esl");
  EXPECT_EQ(first->GetSignedValueLoc(), "/Doc_0/Signs/Sign_0/SignedValue.dat");
  // Only Reference elements with a CheckValue count; FileRef stays as written.
  EXPECT_EQ(first->GetReferences().GetCount(), 2);
  CCA_String value;
  EXPECT_EQ(first->GetReferences().Lookup("/Doc_0/Document.xml", value), 1);
  EXPECT_EQ(value, "Zm9v");
  EXPECT_EQ(first->GetReferences().Lookup("Doc_0/Pages/Page_0/Content.xml", value), 1);
  // The argument is a fragment of a FileRef, and the result is the whole FileRef containing it,
  // not its check value. No match gives an empty string.
  EXPECT_EQ(first->GetCheckValueRef("Document"), "/Doc_0/Document.xml");
  EXPECT_EQ(first->GetCheckValueRef("Absent"), "");
  EXPECT_EQ(first->IsLockSign(), 0);
  // This document has no Versions element; its signatures then count as part of the loaded
  // version, with index 0.
  EXPECT_EQ(first->IsInLoadedVersion(), 1);
  EXPECT_EQ(first->GetDocumentVersionIndex(), 0);

  COFD_Signature* second = list->GetSignature(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetType(), L"Sign");
  EXPECT_EQ(second->GetRelative(), 0u);
  // Here the data comes from an ExtendData child, while the first signature's "extra" is the
  // provider element's own text.
  EXPECT_EQ(second->GetExtendData(), "data");
  EXPECT_EQ(second->GetCheckMethod(), L"SM3");
  EXPECT_EQ(second->GetSignedValueLoc(), "/SignedValue.dat");
  EXPECT_EQ(second->GetReferences().GetCount(), 0);
  // Reading must not mark the list, or its destructor would rewrite the part.
  EXPECT_EQ(list->IsModified(), 0);
}

// Each row loads one signature, takes the next ID and flushes, following the counter from its
// source text to the MaxSignId that is written back.
TEST(SignatureList, CounterAndStringIDs) {
  struct Case {
    const char* name;
    std::string signatures;
    std::string stamps;
    unsigned int counter;
    int stringID;
    // Lower bound for the next ID, set after the loaded counter has been checked; 0 leaves the
    // counter in charge.
    unsigned int signDirIndex;
    unsigned int next;
    const char* rewritten;
  };
  // The next ID is one more than the larger of counter and folder index: 3 and 20 give 21. The
  // counter itself is raised by stamp IDs, nested Stamp elements included, so 3, 4 and 9 give 9.
  // Without MaxSignId the signature's "s012" supplies 12, yet string mode stays off, and "13" is
  // written rather than "s013". In string mode the number is padded to three digits, so 6 becomes
  // "s006". The ID "sx" has no digits and leaves the counter at 0.
  std::vector<Case> cases = {
      {"string IDs", "<ofd:MaxSignId>s005</ofd:MaxSignId><ofd:Signature ID=\"s001\" BaseLoc=\"S/Signature.xml\"/>", "",
       5, 1, 0, 6, "s006"},
      {"stamp above the counter", "<ofd:MaxSignId>3</ofd:MaxSignId><ofd:Signature ID=\"2\" BaseLoc=\"S/Signature.xml\"/>",
       "<ofd:StampAnnot ID=\"4\"><ofd:Stamp ID=\"9\"/></ofd:StampAnnot>", 9, 0, 0, 10, "10"},
      {"no MaxSignId", "<ofd:Signature ID=\"s012\" BaseLoc=\"S/Signature.xml\"/>", "", 12, 0, 0, 13, "13"},
      {"sign folder floor", "<ofd:MaxSignId>3</ofd:MaxSignId><ofd:Signature ID=\"2\" BaseLoc=\"S/Signature.xml\"/>",
       "", 3, 0, 20, 21, "21"},
      {"s000 reads as 0", "<ofd:MaxSignId>s000</ofd:MaxSignId><ofd:Signature ID=\"sx\" BaseLoc=\"S/Signature.xml\"/>",
       "", 0, 1, 0, 1, "s001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(c.signatures, {{"Doc_0/Signs/S/Signature.xml", SignatureXml(c.stamps)}}));
    ASSERT_EQ(doc.result, 0);
    ListPtr list(COFD_Signatures::Load(doc.get()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetMaxSignId(), c.counter);
    EXPECT_EQ(list->IsStringID(), c.stringID);
    // This must come after the counter check and before GetNextSignID, which takes the index into
    // account and moves the counter to the number it hands out. That number is what the flush
    // writes.
    list->SetSignDirIndex(c.signDirIndex);
    EXPECT_EQ(list->GetNextSignID(), c.next);
    // A flush passes over a list that is not marked, so the mark is set explicitly.
    list->SetModified(1);
    list->FlushToDocument();
    XMLDocPtr written = doc.ParsePart(kSigsLoc);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetRoot()->GetElement("MaxSignId")->GetText(), c.rewritten);
    // MaxSignId is written as the first child, even in the row whose source had none.
    EXPECT_EQ(written->GetRoot()->GetChild(0)->GetTag(), "MaxSignId");
  }
}

// 4294967295 is the largest 32-bit unsigned value, so adding one would wrap round to 0 and start
// handing out IDs already in use.
TEST(SignatureList, CounterSaturates) {
  LoadedOFDDocument doc(Package("<ofd:MaxSignId>s4294967295</ofd:MaxSignId>"));
  ASSERT_EQ(doc.result, 0);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetMaxSignId(), 4294967295u);
  // 0 means that no ID is left; the counter stays at its maximum instead of wrapping.
  EXPECT_EQ(list->GetNextSignID(), 0u);
  EXPECT_EQ(list->GetMaxSignId(), 4294967295u);
}

// A signature locks the document either through its ProtectType parameter or by referring to the
// signature list.
TEST(SignatureList, LockMarks) {
  struct Case {
    const char* name;
    std::string signedInfo;
    int lock;
    int ofdXml;
    int signsXml;
  };
  // The parameter value is compared exactly, so "type1" does not lock, while FileRef locations are
  // compared without regard to case. Protecting the list implies protecting OFD.xml, but not the
  // reverse: a reference to OFD.xml alone sets just its own mark. In these rows the lock mark and
  // the list mark agree.
  std::vector<Case> cases = {
      {"ProtectType Type1",
       "<ofd:Parameters><ofd:Parameter Name=\"ProtectType\">Type1</ofd:Parameter></ofd:Parameters><ofd:References/>", 1,
       1, 1},
      {"ProtectType of another value",
       "<ofd:Parameters><ofd:Parameter Name=\"ProtectType\">type1</ofd:Parameter></ofd:Parameters>", 0, 0, 0},
      {"reference to the list, any case", "<ofd:References>" + Reference("/DOC_0/Signs/signatures.xml") + "</ofd:References>",
       1, 1, 1},
      {"reference to OFD.xml only", "<ofd:References>" + Reference("/ofd.XML") + "</ofd:References>", 0, 1, 0},
      {"plain", "<ofd:References>" + Reference("/Doc_0/Document.xml") + "</ofd:References>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package("<ofd:Signature ID=\"1\" BaseLoc=\"S/Signature.xml\"/>",
                                  {{"Doc_0/Signs/S/Signature.xml", SignatureXml(c.signedInfo)}}));
    ASSERT_EQ(doc.result, 0);
    ListPtr list(COFD_Signatures::Load(doc.get()));
    ASSERT_TRUE(list);
    COFD_Signature* signature = list->GetSignature(0);
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->IsLockSign(), c.lock);
    EXPECT_EQ(signature->IsProtectedOFDXML(), c.ofdXml);
    EXPECT_EQ(signature->IsProtectedSignsXML(), c.signsXml);
  }
}

// Separates a document that has no list, which is no error, from a list that is named but
// unreadable, and from a readable list with some unreadable signatures.
TEST(SignatureList, MissingPartsAndDroppedSignatures) {
  // No Signatures element in the DocBody: no list, no bit.
  {
    LoadedOFDDocument doc(Package("", {}, ""));
    ASSERT_EQ(doc.result, 0);
    // Loading the document may already have set bits, so the code is compared with its value
    // before the call rather than with 0.
    int before = doc.package()->GetErrorCode();
    EXPECT_FALSE(ListPtr(COFD_Signatures::Load(doc.get())));
    EXPECT_EQ(doc.package()->GetErrorCode(), before);
  }
  // Signatures.xml missing or unparsable: no list, bit 128.
  for (const char* body : {"<ofd:Signatures>/Doc_0/Nowhere.xml</ofd:Signatures>", "<ofd:Signatures>Doc_0/Bad.xml</ofd:Signatures>"}) {
    SCOPED_TRACE(body);
    // Both rounds carry the truncated Bad.xml, but only the second body names it; the first names
    // a location with no part behind it.
    LoadedOFDDocument doc(Package("", {{"Doc_0/Bad.xml", "<ofd:Signatures"}}, body));
    ASSERT_EQ(doc.result, 0);
    EXPECT_FALSE(ListPtr(COFD_Signatures::Load(doc.get())));
    EXPECT_EQ(doc.package()->GetErrorCode() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
  }
  EXPECT_FALSE(ListPtr(COFD_Signatures::Load(nullptr)));

  // A Signature.xml that is missing, or lacks SignedInfo, leaves its slot null.
  LoadedOFDDocument doc(Package("<ofd:MaxSignId>1</ofd:MaxSignId>"
                                "<ofd:Signature ID=\"1\" BaseLoc=\"Gone/Signature.xml\"/>"
                                "<ofd:Signature ID=\"7\" BaseLoc=\"Bare/Signature.xml\"/>"
                                "<ofd:Signature ID=\"2\" BaseLoc=\"Good/Signature.xml\"/>",
                                {{"Doc_0/Signs/Bare/Signature.xml", OFDPart("Signature", "")},
                                 {"Doc_0/Signs/Good/Signature.xml", SignatureXml("")}}));
  ASSERT_EQ(doc.result, 0);
  // Loading the document has read the list once already and recorded the
  // missing part.
  EXPECT_EQ(doc.package()->GetErrorCode() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
  ASSERT_NE(doc->GetSignatures(), nullptr);
  // The count covers the empty slots too, so callers must expect null from GetSignature for an
  // index within range.
  EXPECT_EQ(doc->GetSignatures()->CountSignatures(), 3);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->CountSignatures(), 3);
  EXPECT_EQ(list->GetSignature(0), nullptr);
  EXPECT_EQ(list->GetSignature(1), nullptr);
  ASSERT_NE(list->GetSignature(2), nullptr);
  EXPECT_EQ(list->GetSignature(2)->GetID(), 2u);
  // The dropped entry's ID 7 is ignored: the counter is the larger of MaxSignId 1 and the loaded
  // ID 2.
  EXPECT_EQ(list->GetMaxSignId(), 2u);
}

// The entry "s008" has no part behind it and loads as an empty slot. Dropping its element on a
// rewrite would lose a signature from the file merely because it could not be read.
TEST(SignatureList, RewriteKeepsSignaturesItDidNotRead) {
  LoadedOFDDocument doc(Package("<ofd:Signature ID=\"s001\" Type=\"Sign\" BaseLoc=\"Good/Signature.xml\" Relative=\"4\"/>"
                                "<ofd:Signature ID=\"s008\" BaseLoc=\"Gone/Signature.xml\"/>"
                                "<ofd:MaxSignId>s003</ofd:MaxSignId>",
                                {{"Doc_0/Signs/Good/Signature.xml", SignatureXml("")}}));
  ASSERT_EQ(doc.result, 0);
  {
    // The inner scope ends the list's life before the part is parsed below; otherwise the
    // destructor would not have written it yet.
    ListPtr list(COFD_Signatures::Load(doc.get()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->IsStringID(), 1);
    EXPECT_EQ(list->GetSignature(0)->IsStringID(), 1);
    // The unread "s008" does not raise the counter above the stated 3.
    EXPECT_EQ(list->GetMaxSignId(), 3u);
    list->SetModified(1);
    // The destructor writes a list still marked changed.
  }
  XMLDocPtr written = doc.ParsePart(kSigsLoc);
  ASSERT_TRUE(written);
  ICA_XMLNode* root = written->GetRoot();
  // The source had MaxSignId last; the rewrite puts it first, followed by both signatures in their
  // old order.
  ASSERT_EQ(root->CountChildren(), 3);
  EXPECT_EQ(root->GetChild(0)->GetTag(), "MaxSignId");
  EXPECT_EQ(root->GetChild(0)->GetText(), "s003");
  ICA_XMLNode* good = root->GetChild(1);
  EXPECT_EQ(good->GetAttrValue("ID"), "s001");
  EXPECT_EQ(good->GetAttrValue("Type"), "Sign");
  // BaseLoc goes back in its relative form, not as the resolved location that GetBaseLoc returns.
  EXPECT_EQ(good->GetAttrValue("BaseLoc"), "Good/Signature.xml");
  // A rewrite leaves Relative out.
  EXPECT_FALSE(good->HasAttr("Relative"));
  EXPECT_EQ(root->GetChild(2)->GetAttrValue("ID"), "s008");
  EXPECT_EQ(root->GetChild(2)->GetAttrValue("BaseLoc"), "Gone/Signature.xml");
}

// Each signature owns its Signature.xml: entries naming one read already, the
// list itself or a part of another kind keep empty slots (bit 128), whose
// elements a rewrite keeps; a list named where another part lives is none.
TEST(SignatureList, EntriesNamingOnePartTheListOrAnotherKind) {
  // Entries 1 and 2 name the same part, one relative and one absolute, so the comparison has to
  // use resolved locations. Entry 4 climbs from "/Doc_0/Signs" to "/Doc_0/Document.xml". The first
  // entry to name a part keeps it.
  LoadedOFDDocument doc(
      Package("<ofd:MaxSignId>5</ofd:MaxSignId>"
              "<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>"
              "<ofd:Signature ID=\"2\" BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/>"
              "<ofd:Signature ID=\"3\" BaseLoc=\"Signatures.xml\"/>"
              "<ofd:Signature ID=\"4\" BaseLoc=\"../Document.xml\"/>"
              "<ofd:Signature ID=\"5\" BaseLoc=\"/OFD.xml\"/>",
              {{"Doc_0/Signs/Sign_0/Signature.xml", SignatureXml("")}}));
  ASSERT_EQ(doc.result, 0);
  // Loading the document has already read the list, and the exact comparison shows that no other
  // bit was set.
  EXPECT_EQ(doc.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);
  COFD_Signatures* list = doc->GetSignatures();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->CountSignatures(), 5);
  ASSERT_NE(list->GetSignature(0), nullptr);
  EXPECT_EQ(list->GetSignature(0)->GetID(), 1u);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(list->GetSignature(i), nullptr) << i;
  // Taken before the flush, to show later that rewriting the list leaves the part named by entry 4
  // untouched.
  std::string document = doc.opened.Read("/Doc_0/Document.xml");
  list->SetModified(1);
  list->FlushToDocument();
  XMLDocPtr written = doc.ParsePart(kSigsLoc);
  ASSERT_TRUE(written);
  // One loaded signature and four empty slots still give five elements.
  ASSERT_EQ(written->GetRoot()->CountElements("Signature"), 5);
  EXPECT_EQ(written->GetRoot()->GetElement("Signature", 2)->GetAttrValue("BaseLoc"), "Signatures.xml");
  EXPECT_EQ(doc.opened.Read("/Doc_0/Document.xml"), document);

  // Here the DocBody itself names another kind of part as the list. Accepting it would let a later
  // flush overwrite Document.xml or OFD.xml.
  for (const char* named : {"Doc_0/Document.xml", "OFD.xml"}) {
    SCOPED_TRACE(named);
    LoadedOFDDocument other(Package("", {}, std::string("<ofd:Signatures>") + named + "</ofd:Signatures>"));
    ASSERT_EQ(other.result, 0);
    EXPECT_EQ(other->GetSignatures(), nullptr);
    EXPECT_FALSE(ListPtr(COFD_Signatures::Load(other.get())));
    EXPECT_EQ(other.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);
  }
}

// An empty list is not stored on a flush: both the part and the DocBody element naming it go, so
// no dangling name is left behind.
TEST(SignatureList, EmptyListFlushRemovesThePartAndItsElement) {
  LoadedOFDDocument doc(Package("<ofd:MaxSignId>2</ofd:MaxSignId>"));
  ASSERT_EQ(doc.result, 0);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->CountSignatures(), 0);
  // Not marked modified, so this flush must leave the part in place even though the list is empty.
  list->FlushToDocument();
  EXPECT_EQ(doc.package()->ExistStream(kSigsLoc), 1);
  list->SetModified(1);
  list->FlushToDocument();
  EXPECT_EQ(list->IsModified(), 0);
  EXPECT_EQ(doc.package()->ExistStream(kSigsLoc), 0);
  EXPECT_EQ(doc->GetDocBody()->GetElement("Signatures"), nullptr);
}

// Create stores the new part at once and names it in the DocBody, without waiting for a flush.
TEST(SignatureList, CreateWritesAnEmptyListAndNamesIt) {
  struct Case {
    const char* name;
    std::string docBody;
    // Chooses between the Signs folder and the document folder, and is ignored when the DocBody
    // already names a location, as the last row shows.
    int flat;
    const char* location;
  };
  std::vector<Case> cases = {
      {"folder layout", "", 0, "/Doc_0/Signs/Signatures.xml"},
      {"flat layout", "", 1, "/Doc_0/Signatures.xml"},
      {"empty element", "<ofd:Signatures/>", 0, "/Doc_0/Signs/Signatures.xml"},
      {"named by the DocBody", "<ofd:Signatures>Doc_0/Mine.xml</ofd:Signatures>", 1, "/Doc_0/Mine.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built without Package, which would add a Signatures.xml before Create runs.
    std::vector<ZipFixtureEntry> entries = {{"OFD.xml", OneDocOFDXml(c.docBody)},
                                            {"Doc_0/Document.xml", DocumentWith(kPages)}};
    LoadedOFDDocument doc(entries);
    ASSERT_EQ(doc.result, 0);
    ListPtr list(COFD_Signatures::Create(doc.get(), c.flat));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetSigsLoc(), c.location);
    EXPECT_EQ(list->CountSignatures(), 0);
    EXPECT_EQ(doc.package()->ExistStream(c.location), 1);
    unsigned int fileID = 0;
    // The new part must be registered with the document's file IDs; the ID it receives is not
    // checked.
    EXPECT_EQ(doc->GetFileIDMap().Lookup(c.location, fileID), 1);
    ICA_XMLNode* element = doc->GetDocBody()->GetElement("Signatures");
    ASSERT_NE(element, nullptr);
    // An element that was there before, empty or not, is reused rather than joined by a second
    // one.
    EXPECT_EQ(doc->GetDocBody()->CountElements("Signatures"), 1);
    // Load succeeds while the created list is still alive, so it reads what Create itself wrote,
    // not the result of a destructor.
    ListPtr reread(COFD_Signatures::Load(doc.get()));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->GetSigsLoc(), c.location);
    XMLDocPtr written = doc.ParsePart(c.location);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetRoot()->GetTag(), "Signatures");
    EXPECT_NE(written->GetRoot()->GetElement("MaxSignId"), nullptr);
  }
  EXPECT_FALSE(ListPtr(COFD_Signatures::Create(nullptr, 0)));
}

// An entry whose part lies outside the loaded version's file list is treated like one that cannot
// be read: its slot stays, but empty.
TEST(SignatureList, VersionsDecideWhichSignaturesLoad) {
  // The document loads at version Index 2, whose file list holds the first
  // signature's part but not the second's.
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"7\" Index=\"2\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_2.xml\"/></ofd:Versions>";
  // Both Signature.xml parts are in the package, so the second slot can be empty only because of
  // the FileList. Signatures.xml is not in that FileList either, yet the list is still read.
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", OneDocOFDXml(versions + "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>")},
      {"Doc_0/Document.xml", DocumentWith(kPages)},
      {"Doc_0/Document_2.xml", DocumentWith(kPages)},
      {"Doc_0/Versions/Version.xml",
       OFDPart("DocVersion", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>", " ID=\"1\"")},
      {"Doc_0/Versions/Version_2.xml",
       OFDPart("DocVersion",
               "<ofd:FileList><ofd:File ID=\"3\">/Doc_0/Signs/Sign_0/Signature.xml</ofd:File></ofd:FileList>"
               "<ofd:DocRoot>/Doc_0/Document_2.xml</ofd:DocRoot>",
               " ID=\"7\"")},
      {"Doc_0/Signs/Signatures.xml",
       OFDPart("Signatures", "<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>"
                             "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_1/Signature.xml\"/>")},
      {"Doc_0/Signs/Sign_0/Signature.xml",
       SignatureXml("<ofd:References>" + Reference("/Doc_0/Document_2.xml") + "</ofd:References>")},
      {"Doc_0/Signs/Sign_1/Signature.xml", SignatureXml("")},
  };
  LoadedOFDDocument doc(entries);
  ASSERT_EQ(doc.result, 0);
  ASSERT_NE(doc->GetLoadedVersion(), nullptr);
  // This is the Index attribute, not the version's ID 7 or its position 1.
  ASSERT_EQ(doc->GetLoadedVersion()->GetIndex(), 2);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->CountSignatures(), 2);
  ASSERT_NE(list->GetSignature(0), nullptr);
  EXPECT_EQ(list->GetSignature(1), nullptr);
  EXPECT_EQ(list->GetSignature(0)->GetDocumentVersionIndex(), 2);
}

// The expected values are fixed per file, so a change in how IDs or references are read shows up
// on real documents and not just on the small ones above.
TEST(SignatureListCorpus, SignedFilesLoadTheirSignatures) {
  OFDKIT_REQUIRE_CORPUS();
  // From each file's Signatures.xml and Signature.xml parts: slots, the
  // counter (with the stamp IDs), string-ID mode, and lock signatures
  // (a Reference to Signatures.xml: c006's only one, c017's second).
  struct Expect {
    const char* file;
    int count;
    unsigned int counter;
    int stringID;
    int locks;
  };
  const std::vector<Expect> expected = {
      {"c006.ofd", 1, 6, 1, 1}, {"c021.ofd", 2, 4, 0, 0}, {"c017.ofd", 2, 2, 0, 1}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.file);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile((ofdkit_test::CorpusDir() + "/" + e.file).c_str(), "", 0), 0);
    // The caller owns the document. Declaration order matters: the list goes first, then the
    // document, then the package.
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    ASSERT_NE(document, nullptr);
    int before = package.GetErrorCode();
    ListPtr list(COFD_Signatures::Load(document.get()));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->CountSignatures(), e.count);
    EXPECT_EQ(list->GetMaxSignId(), e.counter);
    EXPECT_EQ(list->IsStringID(), e.stringID);
    int locks = 0;
    for (int i = 0; i < list->CountSignatures(); ++i) {
      COFD_Signature* signature = list->GetSignature(i);
      ASSERT_NE(signature, nullptr);
      EXPECT_GT(signature->GetReferences().GetCount(), 0);
      EXPECT_FALSE(signature->GetProviderName().IsEmpty());
      // IsLockSign gives 0 or 1, so the sum counts the locking signatures.
      locks += signature->IsLockSign();
    }
    EXPECT_EQ(locks, e.locks);
    // Reading the list a second time must add no error bits.
    EXPECT_EQ(package.GetErrorCode(), before);
    EXPECT_EQ(list->IsModified(), 0);
  }
}

TEST(SignatureListCorpus, EverySignedFileLoadsWithoutMissingParts) {
  OFDKIT_REQUIRE_CORPUS();
  // Counted so that the test cannot pass merely because no list was ever loaded.
  int lists = 0;
  for (const std::string& path : ofdkit_test::CorpusFiles()) {
    SCOPED_TRACE(path);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
    for (int d = 0; d < package.GetDocumentCount(); ++d) {
      std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
      ASSERT_NE(document, nullptr);
      int before = package.GetErrorCode();
      ListPtr list(COFD_Signatures::Load(document.get()));
      // Every Signatures.xml and Signature.xml of the corpus reads.
      EXPECT_EQ(package.GetErrorCode(), before);
      // A list must come back exactly when the DocBody names one; a silent failure to load would
      // otherwise be skipped by the next line.
      EXPECT_EQ(bool(list), document->GetDocBody()->GetElement("Signatures") != nullptr);
      if (!list) continue;
      ++lists;
      for (int i = 0; i < list->CountSignatures(); ++i) EXPECT_NE(list->GetSignature(i), nullptr);
    }
  }
  // The manifest marks nine signed files, each with one document.
  EXPECT_EQ(lists, 9);
}

// The stamps stand on either side of References, so they have to be collected by element name and
// not as one unbroken run. They keep their document order.
TEST(SignatureList, StampAnnotsBecomeSeals) {
  LoadedOFDDocument doc(Package(
      "<ofd:MaxSignId>1</ofd:MaxSignId><ofd:Signature ID=\"1\" BaseLoc=\"S/Signature.xml\"/>",
      {{"Doc_0/Signs/S/Signature.xml",
        SignatureXml("<ofd:StampAnnot ID=\"s002\" PageRef=\"1\" Boundary=\"202 40 40 40\" Clip=\"0 0 8 40\"/>"
                     "<ofd:References/>"
                     "<ofd:StampAnnot ID=\"s003\" PageRef=\"1,3-4\" Boundary=\"194 40 40 40\"/>"
                     "<ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal>")}}));
  ASSERT_EQ(doc.result, 0);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  // The stamp "s003" raises the counter above MaxSignId 1.
  EXPECT_EQ(list->GetMaxSignId(), 3u);
  COFD_Signature* signature = list->GetSignature(0);
  ASSERT_NE(signature, nullptr);
  ASSERT_EQ(signature->GetStampAnnotCount(), 2);
  EXPECT_EQ(signature->GetStampAnnot(-1), nullptr);
  EXPECT_EQ(signature->GetStampAnnot(2), nullptr);
  COFD_AnnotationSeal* first = signature->GetStampAnnot(0);
  COFD_AnnotationSeal* second = signature->GetStampAnnot(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetID(), 2u);
  // Each ID keeps its own form: this stamp is in string form although the list's MaxSignId and
  // signature ID are plain numbers.
  EXPECT_EQ(first->IsStringID(), 1);
  EXPECT_EQ(OFD_RectToString(first->GetBoundary()), "202 40 40 40");
  EXPECT_EQ(OFD_RectToString(first->GetClip()), "0 0 8 40");
  EXPECT_EQ(second->GetID(), 3u);
  // "1,3-4" mixes a single ID with an inclusive range and expands to 1, 3 and 4.
  CCA_ArrayTemplate<unsigned int> pages = second->GetAnnoReference();
  ASSERT_EQ(pages.GetSize(), 3);
  EXPECT_EQ(pages[2], 4u);
  // The second stamp has no Clip attribute, which reads as a null rectangle.
  EXPECT_EQ(second->GetClip().IsRectNull(), true);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);
}

// Each PageRef expands to a bounded number of page IDs; a list holding many
// such texts stops reading stamps once its signatures have taken that many.
TEST(SignatureList, StampPageIDsAreBoundedOverTheList) {
  std::string stamps;
  // Each stamp asks for four billion page IDs in a few bytes of text, and the two signatures
  // together hold eight such stamps. A limit per stamp alone would still let the total grow with
  // the number of stamps.
  for (int i = 0; i < 4; ++i) stamps += "<ofd:StampAnnot ID=\"" + std::to_string(i + 1) + "\" PageRef=\"1-4000000000\"/>";
  LoadedOFDDocument doc(Package("<ofd:Signature ID=\"1\" BaseLoc=\"S/Signature.xml\"/>"
                                "<ofd:Signature ID=\"2\" BaseLoc=\"T/Signature.xml\"/>",
                                {{"Doc_0/Signs/S/Signature.xml", SignatureXml(stamps)},
                                 {"Doc_0/Signs/T/Signature.xml", SignatureXml(stamps)}}));
  ASSERT_EQ(doc.result, 0);
  ListPtr list(COFD_Signatures::Load(doc.get()));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->CountSignatures(), 2);
  long long pageIDs = 0;
  int stampsRead = 0;
  for (int s = 0; s < list->CountSignatures(); ++s) {
    COFD_Signature* signature = list->GetSignature(s);
    // Running out of page IDs costs stamps, not signatures: both slots must still be filled.
    ASSERT_NE(signature, nullptr);
    for (int i = 0; i < signature->GetStampAnnotCount(); ++i) {
      ++stampsRead;
      pageIDs += signature->GetStampAnnot(i)->GetAnnoReference().GetSize();
    }
  }
  // Fewer than the eight stamps present shows that the limit is shared by the signatures instead
  // of starting afresh for each.
  EXPECT_LT(stampsRead, 8);
  // The bound allows twice the limit of a single text, which leaves room for a last stamp that was
  // begun before the shared limit was reached.
  EXPECT_LE(pageIDs, 2LL * OFD_MAX_EXPANDED_VALUES);
  // Leaving stamps out is reported through the same bit as a missing part, so a caller can tell
  // that the list is incomplete.
  EXPECT_EQ(doc.package()->GetErrorCode() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
}
