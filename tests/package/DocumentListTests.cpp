// The DocBody list of a package, documents added and removed, new packages,
// the OFD.xml attributes, version lists and the encryption list object.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "package/SaveTestSupport.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using namespace ofdkit_test;

namespace {

// Stands in each listed document's part. InsertAtTheFront reads it back to show that an insert
// leaves an existing part alone.
const char kDocumentXml[] =
    "<?xml version=\"1.0\"?><ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
    "<ofd:MaxUnitID>1</ofd:MaxUnitID></ofd:CommonData><ofd:Pages/></ofd:Document>";

// OFD.xml with one DocBody per DocRoot text.
std::string OFDXmlWithRoots(const std::vector<std::string>& roots) {
  std::string xml =
      "<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" DocType=\"OFD\" Version=\"1.0\">";
  for (const std::string& root : roots) xml += "<ofd:DocBody><ofd:DocRoot>" + root + "</ofd:DocRoot></ofd:DocBody>";
  return xml + "</ofd:OFD>";
}

// Each text serves both as DocRoot and as entry name, so a root such as
// "./Doc_1/../Doc_1/Document.xml" is stored in the archive under exactly that spelling.
std::vector<ZipFixtureEntry> PackageWithRoots(const std::vector<std::string>& roots) {
  std::vector<ZipFixtureEntry> entries{{"OFD.xml", OFDXmlWithRoots(roots)}};
  for (const std::string& root : roots) entries.push_back({root, kDocumentXml});
  return entries;
}

CCA_WString Wide(const std::string& path) { return CCA_WString::FromUTF8(path.c_str()); }

// Checks a new document's Document.xml as a fresh parse sees it.
void ExpectNewDocument(COFD_Package& package, const char* location) {
  ICA_XMLDoc* doc = package.LoadXMLDoc(nullptr, location, 1);
  // A failing ASSERT in a helper leaves just the helper: the calling test is marked as failed but
  // carries on after the call.
  ASSERT_NE(doc, nullptr) << location;
  ICA_XMLNode* root = doc->GetRoot();
  EXPECT_EQ(root->GetTag(), "Document");
  EXPECT_EQ(root->GetPrefix(), "ofd");
  EXPECT_EQ(root->GetNamespaceURI(), OFD_NAMESPACE_URI);
  ICA_XMLNode* commonData = root->GetElement("CommonData");
  ASSERT_NE(commonData, nullptr);
  ICA_XMLNode* pageArea = commonData->GetElement("PageArea");
  ASSERT_NE(pageArea, nullptr);
  ASSERT_NE(pageArea->GetElement("PhysicalBox"), nullptr);
  EXPECT_EQ(pageArea->GetElement("PhysicalBox")->GetText(), "0 0 210 297");
  ICA_XMLNode* pages = root->GetElement("Pages");
  ASSERT_NE(pages, nullptr);
  // A new document has its page area set but starts without pages; the Pages element must still be
  // there, empty.
  EXPECT_EQ(pages->CountChildren(), 0);
  doc->Release();
}

// A fresh package's view of a saved new package.
void ExpectSavedNewPackage(const std::string& path) {
  // A second package object reads the file, so nothing still held in memory by the saving one can
  // hide a missing write.
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(path.c_str(), "", 0), 0);
  EXPECT_EQ(fresh.GetErrorCode(), 0);
  ICA_XMLNode* root = fresh.GetXMLDoc()->GetRoot();
  EXPECT_EQ(root->GetTag(), "OFD");
  EXPECT_EQ(root->GetPrefix(), "ofd");
  EXPECT_EQ(root->GetNamespaceURI(), OFD_NAMESPACE_URI);
  EXPECT_EQ(fresh.GetDocType(), CCA_WString(L"OFD"));
  EXPECT_EQ(fresh.GetVersion(), CCA_WString(L"1.0"));
  ASSERT_EQ(fresh.GetDocumentCount(), 1);
  ICA_XMLNode* docBody = fresh.GetDocument(0);
  ASSERT_NE(docBody, nullptr);
  EXPECT_EQ(docBody->GetPrefix(), "ofd");
  ASSERT_NE(docBody->GetElement("DocRoot"), nullptr);
  // DocRoot holds the path without a leading slash, while GetDocLoc gives the location with one,
  // the form in which parts are loaded.
  EXPECT_EQ(docBody->GetElement("DocRoot")->GetText(), "Doc_0/Document.xml");
  EXPECT_EQ(fresh.GetDocLoc(docBody), "/Doc_0/Document.xml");
  ExpectNewDocument(fresh, "/Doc_0/Document.xml");
  EXPECT_EQ(UnzipTest(path), 0);
}

}  // namespace

TEST(DocumentList, LocationsIndexesAndElements) {
  // The second root tests path cleaning: "." is dropped and ".." cancels the first "Doc_1", which
  // leaves "/Doc_1/Document.xml".
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "./Doc_1/../Doc_1/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  ICA_XMLNode* first = package->GetDocument(0);
  ICA_XMLNode* second = package->GetDocument(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(package->GetDocument(2), nullptr);
  EXPECT_EQ(package->GetDocument(-1), nullptr);
  EXPECT_EQ(package->GetDocumentIndex(first), 0);
  EXPECT_EQ(package->GetDocumentIndex(second), 1);
  EXPECT_EQ(package->GetDocumentIndex(nullptr), -1);
  // The root element belongs to the same tree but is no DocBody, so it has no index, just like
  // null.
  EXPECT_EQ(package->GetDocumentIndex(package->GetXMLDoc()->GetRoot()), -1);
  EXPECT_EQ(package->GetDocLoc(first), "/Doc_0/Document.xml");
  EXPECT_EQ(package->GetDocLoc(second), "/Doc_1/Document.xml");
  // The location is cached: the DocRoot is read once.
  second->GetElement("DocRoot")->SetText("Elsewhere/Document.xml");
  EXPECT_EQ(package->GetDocLoc(second), "/Doc_1/Document.xml");
  // A document load stores its version's location through the reference.
  package->GetDocLoc(first) = "/Doc_0/Document_1.xml";
  EXPECT_EQ(package->GetDocLoc(first), "/Doc_0/Document_1.xml");
  // An element that is no listed document gives an empty location.
  EXPECT_EQ(package->GetDocLoc(package->GetXMLDoc()->GetRoot()), "");
}

TEST(DocumentList, ElementsBeyondTheCountAreNotDocuments) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  // The clone enters the tree without passing through the package, so the tree now holds two
  // DocBody elements while the package's list still holds one.
  ICA_XMLNode* extra = package->GetXMLDoc()->GetRoot()->GetElement("DocBody")->Clone();
  package->GetXMLDoc()->GetRoot()->AppendChild(extra);
  EXPECT_EQ(package->GetDocumentIndex(extra), -1);
  // The call returns a reference even for an unknown element. A caller may write through it, so
  // the text must neither reach a listed document nor turn up in the next lookup.
  CCA_String& location = package->GetDocLoc(extra);
  EXPECT_TRUE(location.IsEmpty());
  // Writing through the reference of an unknown element reaches no document.
  location = "/x.xml";
  EXPECT_TRUE(package->GetDocLoc(extra).IsEmpty());
  // A new document goes before it, among the counted ones.
  ICA_XMLNode* added = package->AddDocument();
  ASSERT_NE(added, nullptr);
  // Index 1 is the place right behind the one counted document, which pushes the uncounted clone
  // to the end of the tree.
  EXPECT_EQ(package->GetDocumentIndex(added), 1);
  EXPECT_EQ(package->GetDocumentCount(), 2);
}

TEST(DocumentList, AddAfterDoc0AndDoc2GivesDoc3) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "Doc_2/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  ICA_XMLNode* added = package->AddDocument();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(package->GetDocumentCount(), 3);
  EXPECT_EQ(package->GetDocumentIndex(added), 2);
  // Doc_1 is free but is not taken: the new document gets Doc_3, past both names in use.
  EXPECT_EQ(added->GetElement("DocRoot")->GetText(), "Doc_3/Document.xml");
  EXPECT_EQ(package->GetDocLoc(added), "/Doc_3/Document.xml");
  ExpectNewDocument(*package, "/Doc_3/Document.xml");
  EXPECT_EQ(package->IsModified(), 1);
}

TEST(DocumentList, ANewDocumentPassesOverADocumentXmlNoDocBodyNames) {
  std::vector<ZipFixtureEntry> entries = PackageWithRoots({"Doc_0/Document.xml"});
  // This part exists although no DocBody points to it. Taking its name for the new document would
  // overwrite its content.
  entries.push_back({"Doc_1/Document.xml", "stale"});
  OpenedPackage package(entries);
  ASSERT_EQ(package.result, 0);
  ICA_XMLNode* added = package->AddDocument();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(package->GetDocLoc(added), "/Doc_2/Document.xml");
  EXPECT_EQ(package.Read("/Doc_1/Document.xml"), "stale");
}

TEST(DocumentList, InsertAtTheFront) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  // The pointer is taken before the insert to show that the element itself moves to index 1 and
  // keeps its location there.
  ICA_XMLNode* old = package->GetDocument(0);
  ICA_XMLNode* inserted = package->InsertDocument(0);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(package->GetDocument(0), inserted);
  EXPECT_EQ(package->GetDocument(1), old);
  // The number in the name does not follow the position: the document is first in the list but is
  // stored as Doc_1, because Doc_0 is in use.
  EXPECT_EQ(package->GetDocLoc(inserted), "/Doc_1/Document.xml");
  EXPECT_EQ(package->GetDocLoc(old), "/Doc_0/Document.xml");
  EXPECT_EQ(package.Read("/Doc_0/Document.xml"), kDocumentXml);
}

// Memory running out at any step of an insert leaves the DocBody elements and
// the document list alike: no element names a document the list lacks.
TEST(DocumentList, AFailedInsertLeavesElementsAndListAlike) {
  bool sawFailure = false;
  // The budget grows by one each round, so the failure moves one allocation further into the
  // insert until a round succeeds and ends the loop.
  for (long budget = 0; budget < 400; ++budget) {
    // Each round opens a new package, so nothing left by one failed insert can affect the next.
    OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "Doc_1/Document.xml"}));
    ASSERT_EQ(package.result, 0);
    ICA_XMLNode* inserted;
    {
      // The failing scope covers the insert alone, because the checks after it need memory
      // themselves.
      CA_ScopedAllocationFailure failing(budget);
      inserted = package->InsertDocument(1);
    }
    ICA_XMLNode* root = package->GetXMLDoc()->GetRoot();
    ASSERT_EQ(root->CountElements("DocBody"), package->GetDocumentCount()) << budget;
    EXPECT_EQ(package->GetDocLoc(package->GetDocument(0)), "/Doc_0/Document.xml") << budget;
    // The last document must be Doc_1 in both outcomes, at index 1 after a failure and at index 2
    // after a success. This catches a location that did not move together with its element.
    EXPECT_EQ(package->GetDocLoc(package->GetDocument(package->GetDocumentCount() - 1)), "/Doc_1/Document.xml")
        << budget;
    if (inserted) {
      EXPECT_EQ(package->GetDocumentCount(), 3);
      EXPECT_EQ(package->GetDocLoc(inserted), "/Doc_2/Document.xml");
      EXPECT_EQ(package->ExistStream("/Doc_2/Document.xml"), 1);
      break;
    }
    EXPECT_EQ(package->GetDocumentCount(), 2) << budget;
    sawFailure = true;
  }
  // Without this the test could pass with the very first insert succeeding, which would show
  // nothing about failures.
  EXPECT_TRUE(sawFailure);
}

TEST(DocumentList, InsertOutsideTheRangeGivesNull) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "Doc_1/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  // With two documents, 3 is one past the last possible position. An index equal to the count, 2,
  // is accepted further down and appends.
  for (int index : {-2, 3, 100, -100}) {
    EXPECT_EQ(package->InsertDocument(index), nullptr) << index;
    EXPECT_EQ(package->GetDocumentCount(), 2) << index;
    EXPECT_EQ(package->GetXMLDoc()->GetRoot()->CountElements("DocBody"), 2) << index;
  }
  // Refused inserts must not mark the package as modified either, or a later save would have work
  // to do for no change.
  EXPECT_EQ(package->IsModified(), 0);
  ICA_XMLNode* last = package->InsertDocument(2);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(package->GetDocumentIndex(last), 2);
}

TEST(DocumentList, NothingWithoutOFDXml) {
  // The package was never opened or created, so it has no OFD.xml tree. Lookups give null, -1 or
  // empty text, and changes are dropped.
  COFD_Package package;
  EXPECT_EQ(package.GetDocument(0), nullptr);
  EXPECT_EQ(package.GetDocumentIndex(nullptr), -1);
  EXPECT_EQ(package.AddDocument(), nullptr);
  package.RemoveDocument(0);
  EXPECT_TRUE(package.GetVersion().IsEmpty());
  EXPECT_TRUE(package.GetDocType().IsEmpty());
  package.SetVersion(L"1.1");
  // The version set above has no root element to go to: it is neither remembered for later nor
  // counted as a change.
  EXPECT_TRUE(package.GetVersion().IsEmpty());
  EXPECT_EQ(package.IsModified(), 0);
}

TEST(DocumentList, RemoveTakesDocumentXmlOnlyWhenItsLocationIsKnown) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "Doc_1/Document.xml", "Doc_2/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  ICA_XMLNode* second = package->GetDocument(1);
  // Fetching an element does not make its location known; the GetDocLoc call that follows does so
  // for this one. That difference decides which of the removals below also deletes a part.
  ICA_XMLNode* third = package->GetDocument(2);
  package->GetDocLoc(third);
  // Never asked for: the element goes, its part stays.
  package->RemoveDocument(0);
  EXPECT_EQ(package->GetDocumentCount(), 2);
  // The remaining documents move up, so an index taken before a removal may name another document
  // afterwards, while an element pointer still fits.
  EXPECT_EQ(package->GetDocument(0), second);
  EXPECT_EQ(package->ExistStream("/Doc_0/Document.xml"), 1);
  // Asked for: the part goes too, and the other locations keep their places.
  package->RemoveDocument(third);
  EXPECT_EQ(package->GetDocumentCount(), 1);
  EXPECT_EQ(package->ExistStream("/Doc_2/Document.xml"), 0);
  // This location is asked for only now, after a neighbour on each side has gone. It must be the
  // element's own, not one left over from a removed entry.
  EXPECT_EQ(package->GetDocLoc(second), "/Doc_1/Document.xml");
  // Out of range and unknown elements change nothing.
  package->RemoveDocument(1);
  package->RemoveDocument(-1);
  package->RemoveDocument(static_cast<ICA_XMLNode*>(nullptr));
  package->RemoveDocument(third);
  // The element removed before was passed in again as well: it is no longer in the list, so the
  // count stays at 1.
  EXPECT_EQ(package->GetDocumentCount(), 1);
  EXPECT_EQ(package->GetDocument(0), second);
}

TEST(DocumentList, VersionListsAreKeptPerDocBody) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml", "Doc_1/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  COFD_Versions* first = package->GetOFDVersions(package->GetDocument(0));
  ASSERT_NE(first, nullptr);
  // Asking again gives the same object, so the list is made once for an element and then kept.
  EXPECT_EQ(package->GetOFDVersions(package->GetDocument(0)), first);
  COFD_Versions* second = package->GetOFDVersions(package->GetDocument(1));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // A removed DocBody keeps its list; a new one never gets it.
  ICA_XMLNode* removed = package->GetDocument(0);
  package->RemoveDocument(0);
  // The list is found by element, not by index: index 0 now belongs to the other DocBody, yet the
  // removed one still leads to its own list.
  EXPECT_EQ(package->GetOFDVersions(removed), first);
  ICA_XMLNode* added = package->AddDocument();
  ASSERT_NE(added, nullptr);
  COFD_Versions* fresh = package->GetOFDVersions(added);
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, second);
}

TEST(DocumentList, VersionAndDocType) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  EXPECT_EQ(package->GetVersion(), CCA_WString(L"1.0"));
  EXPECT_EQ(package->GetDocType(), CCA_WString(L"OFD"));
  package->SetVersion(L"1.1");
  package->SetDocType(L"OFD");
  // The new value can be read back at once, before any save.
  EXPECT_EQ(package->GetVersion(), CCA_WString(L"1.1"));
  EXPECT_EQ(package->IsModified(), 1);
  package->GetXMLDoc()->GetRoot()->RemoveAttr("Version");
  // The attribute is removed directly in the tree and the getter follows, so the version is read
  // from the tree and not from a stored copy.
  EXPECT_TRUE(package->GetVersion().IsEmpty());
}

TEST(DocumentList, EncryptionListObject) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  // GetEncryptList never creates the list, so null means that there is none yet. CreateEncryptList
  // makes it on the first call and hands out the same object after that.
  EXPECT_EQ(package->GetEncryptList(), nullptr);
  COFD_EncryptList* list = package->CreateEncryptList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(package->CreateEncryptList(), list);
  EXPECT_EQ(package->GetEncryptList(), list);
  // Nothing is written until the list is flushed.
  EXPECT_EQ(package->ExistStream("/EncryptList.xml"), 0);
  package->DestoryEncryptList();
  EXPECT_EQ(package->GetEncryptList(), nullptr);
  package->DestoryEncryptList();
}

TEST(NewPackage, MadeOnAPathSavedAndReopened) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/new.ofd";
  COFD_Package package;
  package.CreateNewPackage(Wide(path).c_str());
  EXPECT_EQ(package.GetFilePath(), Wide(path));
  EXPECT_TRUE(package.GetPDFFilePath().IsEmpty());
  // A new package has its OFD.xml and version from the start but no document. One must be added
  // before there is anything to open.
  EXPECT_EQ(package.GetDocumentCount(), 0);
  EXPECT_EQ(package.GetVersion(), CCA_WString(L"1.0"));
  EXPECT_EQ(package.ExistStream("/OFD.xml"), 1);
  ICA_XMLNode* docBody = package.AddDocument();
  ASSERT_NE(docBody, nullptr);
  EXPECT_EQ(docBody->GetElement("DocRoot")->GetText(), "Doc_0/Document.xml");
  ExpectNewDocument(package, "/Doc_0/Document.xml");
  // OFD.xml goes out with its new DocBody although the host did not flush it.
  ASSERT_EQ(package.Save(), 1);
  ExpectSavedNewPackage(path);
}

TEST(NewPackage, WrittenOnce) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ASSERT_NE(writer, nullptr);
  {
    // The scope destroys the package before the writer is looked at again, which shows that the
    // package does not release a writer it was given.
    COFD_Package package;
    package.CreateNewPackage(writer);
    ASSERT_NE(package.AddDocument(), nullptr);
    ASSERT_EQ(package.Save(), 1);
    // The bytes are copied out, since comparing the writer's buffer with itself later would prove
    // nothing.
    std::vector<uint8_t> first(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
    // The two entries are OFD.xml and the new document's Document.xml.
    EXPECT_EQ(RawZipEntries(first).size(), 2u);
    // Nothing changed: the output stands.
    EXPECT_EQ(package.Save(), 1);
    // A change cannot reach a finished output: refused, the output stays whole.
    WritePart(package, "/late.xml", "<late/>");
    EXPECT_EQ(package.Save(), 0);
    EXPECT_EQ(std::vector<uint8_t>(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize()), first);
  }
  // The writer stays the caller's.
  EXPECT_GT(writer->GetSize(), 0);
  writer->Release();
}

TEST(NewPackage, MemoryWriterSavedAsAFile) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/new.ofd";
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  COFD_Package package;
  package.CreateNewPackage(writer);
  ASSERT_NE(package.AddDocument(), nullptr);
  package.FlushToPackage();
  ASSERT_EQ(package.SaveAs(Wide(path)), 1);
  EXPECT_EQ(package.GetFilePath(), Wide(path));
  // SaveAs moves the package over to the file, so its changes count as written and later saves go
  // there.
  EXPECT_EQ(package.IsModified(), 0);
  ExpectSavedNewPackage(path);
  // The package now lives on that file: it saves there like any other.
  WritePart(package, "/Doc_0/More.xml", "<more/>");
  ASSERT_EQ(package.Save(), 1);
  // The part added after SaveAs is looked for in the file by another package, because the first
  // one would also find it in its own pending changes.
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(path.c_str(), "", 0), 0);
  EXPECT_EQ(ReadAndRelease(fresh.LoadRawStream(nullptr, "/Doc_0/More.xml", 1)), "<more/>");
  writer->Release();
}

TEST(NewPackage, FileOutputSavedAsAnotherFile) {
  std::string dir = MakeTempDir();
  COFD_Package package;
  package.CreateNewPackage(Wide(dir + "/first.ofd").c_str());
  ASSERT_NE(package.AddDocument(), nullptr);
  ASSERT_EQ(package.SaveAs(Wide(dir + "/second.ofd")), 1);
  EXPECT_EQ(package.GetFilePath(), Wide(dir + "/second.ofd"));
  ExpectSavedNewPackage(dir + "/second.ofd");
  // Save was never called for the first path, yet that file is complete too: SaveAs finishes the
  // output the package was created on before going over to the new one.
  ExpectSavedNewPackage(dir + "/first.ofd");
}

TEST(NewPackage, PDFPathIsNeverOpened) {
  struct Case {
    const char* given;
    const char* filePath;
    bool pdf;
  };
  // The endings ".pdf" and ".PDF" are recognised, also with spaces behind them, and the file path
  // then ends in ".ofd". The mixed-case "out.Pdf" is not recognised and is used as an ordinary
  // output path.
  const Case cases[] = {
      {"out.pdf", "out.ofd", true},
      {"out.PDF", "out.ofd", true},
      {"out.pdf  ", "out.ofd", true},
      {"out.Pdf", "out.Pdf", false},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir();
    std::string given = dir + "/" + c.given;
    std::string pdfFile = given;
    std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
    // A file already stands at the given path, so opening it for output would show up as changed
    // bytes.
    WriteFileBytes(pdfFile, pdf);
    COFD_Package package;
    package.CreateNewPackage(Wide(given).c_str());
    std::string expectedPath = dir + "/" + c.filePath;
    if (c.pdf) {
      EXPECT_EQ(package.GetFilePath(), Wide(expectedPath)) << c.given;
      // The PDF path is kept exactly as given, with its trailing spaces, while the derived file
      // path has lost them.
      EXPECT_EQ(package.GetPDFFilePath(), Wide(given)) << c.given;
      EXPECT_EQ(ReadFileBytes(pdfFile), pdf) << c.given;
      ASSERT_NE(package.AddDocument(), nullptr) << c.given;
      // Nothing of its own to write: no file appears and the PDF stays.
      EXPECT_EQ(package.Save(), 1) << c.given;
      EXPECT_EQ(::access(expectedPath.c_str(), F_OK), -1) << c.given;
      EXPECT_EQ(ReadFileBytes(pdfFile), pdf) << c.given;
      // SaveAs gives it a file, which later saves write.
      ASSERT_EQ(package.SaveAs(Wide(dir + "/saved.ofd")), 1) << c.given;
      ExpectSavedNewPackage(dir + "/saved.ofd");
      WritePart(package, "/x.xml", "<x/>");
      ASSERT_EQ(package.Save(), 1) << c.given;
      // The part was added after SaveAs, so finding it in the file shows that the plain Save now
      // has somewhere to write.
      EXPECT_EQ(RawZipEntriesOfFile(dir + "/saved.ofd").count("x.xml"), 1u) << c.given;
      EXPECT_EQ(ReadFileBytes(pdfFile), pdf) << c.given;
    } else {
      // For the unrecognised ending the path stays as given and no PDF path is set.
      EXPECT_EQ(package.GetFilePath(), Wide(expectedPath)) << c.given;
      EXPECT_TRUE(package.GetPDFFilePath().IsEmpty()) << c.given;
    }
  }
}

TEST(NewPackage, WithoutOutput) {
  // The null path below is cast because CreateNewPackage also takes a writer pointer, so a bare
  // nullptr would be ambiguous.
  COFD_Package package;
  package.CreateNewPackage(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(package.GetVersion(), CCA_WString(L"1.0"));
  ASSERT_NE(package.AddDocument(), nullptr);
  // Save reports failure because there is no output at all, unlike a package made on a PDF path,
  // where it returns 1 without writing. The document added before stays in memory, and SaveAs can
  // still write it.
  EXPECT_EQ(package.Save(), 0);
  std::string dir = MakeTempDir();
  ASSERT_EQ(package.SaveAs(Wide(dir + "/out.ofd")), 1);
  ExpectSavedNewPackage(dir + "/out.ofd");
}

TEST(NewPackage, UnwritablePathLeavesThePackageEmpty) {
  std::string dir = MakeTempDir();
  COFD_Package package;
  package.CreateNewPackage(Wide(dir + "/missing/new.ofd").c_str());
  // The directory "missing" does not exist and is not created, so the output cannot be opened. The
  // package then has neither tree nor archive, unlike one made on a null path, which works in
  // memory.
  EXPECT_EQ(package.GetXMLDoc(), nullptr);
  EXPECT_EQ(package.GetZip(), nullptr);
  EXPECT_EQ(package.AddDocument(), nullptr);
  EXPECT_EQ(package.Save(), 0);
}

TEST(NewPackage, ReplacesWhatWasOpen) {
  OpenedPackage package(PackageWithRoots({"Doc_0/Document.xml"}));
  ASSERT_EQ(package.result, 0);
  // Asking for the version list gives the open package some state of its own beyond its parts
  // before it is replaced.
  COFD_Versions* old = package->GetOFDVersions(package->GetDocument(0));
  ASSERT_NE(old, nullptr);
  package->CreateNewPackage(static_cast<ICA_StreamWriter*>(nullptr));
  EXPECT_EQ(package->GetDocumentCount(), 0);
  // The old part is out of reach after the replacement, so its name is free and the numbering
  // starts at Doc_0 again.
  EXPECT_EQ(package->ExistStream("/Doc_0/Document.xml"), 0);
  ICA_XMLNode* added = package->AddDocument();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(package->GetDocLoc(added), "/Doc_0/Document.xml");
}
