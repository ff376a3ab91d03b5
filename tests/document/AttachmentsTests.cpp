// Attachments: loading the part, entry getters and their fallbacks, adding
// entries with IDs, storing and removing files, writing the part back.
#include <gtest/gtest.h>

#include <string>

#include "DocumentFixture.h"
#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Attachments.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using ofdkit_test::MakeReader;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// The first entry sets each value the getters read, and the second has only an ID and a file, so
// that it shows the defaults.
const char kPart[] =
    "<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">"
    "<ofd:Attachment ID=\"21\" Name=\"report\" Format=\"pdf\" CreationDate=\"2020-01-02\" ModDate=\"2020-02-03\""
    " Size=\"12.5\" Visible=\"false\" Usage=\"print\"><ofd:FileLoc>report.pdf</ofd:FileLoc></ofd:Attachment>"
    "<ofd:Attachment ID=\"22\"><ofd:FileLoc>data.xlsx</ofd:FileLoc></ofd:Attachment>"
    "</ofd:Attachments>";

// A document in /Doc_0 whose attachments part is /Doc_0/Attachs/Attachments.xml.
LoadedDocument WithAttachments(const std::string& part = kPart) {
  // Builds the document in memory with the given attachments part. MaxUnitID is 30, above the IDs
  // 21 and 22 of the default part, which decides the IDs of added entries. Both files exist in the
  // package, so that taken names and removals can be tested.
  return LoadedDocument({{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
                         {"Doc_0/Document.xml",
                          DocumentXml("<ofd:CommonData><ofd:MaxUnitID>30</ofd:MaxUnitID></ofd:CommonData>" +
                                      PagesXml({1}) + "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>")},
                         {"Doc_0/Attachs/Attachments.xml", part},
                         {"Doc_0/Attachs/report.pdf", "pdf bytes"},
                         {"Doc_0/Attachs/data.xlsx", "xlsx bytes"}});
}

// The element of Document.xml whose text names the attachments part. It belongs to the loaded
// document, which must outlive a list built on it.
ICA_XMLNode* AttachmentsElement(LoadedDocument& loaded) { return loaded->GetXMLNode()->GetElement("Attachments"); }

// An Attachment element parsed on its own.
DocPtr ParseAttachment(const std::string& attributes, const std::string& children = "") {
  // The attributes are joined directly to the namespace declaration, so a text that is not empty
  // has to begin with a space.
  return Parse("<ofd:Attachment xmlns:ofd=\"http://www.ofdspec.org/2016\"" + attributes + ">" + children +
               "</ofd:Attachment>");
}

}  // namespace

TEST(Attachments, LoadsOnce) {
  LoadedDocument loaded = WithAttachments();
  ASSERT_EQ(loaded.result, 0);
  // A list built by the test on the document's element, apart from the one the document keeps
  // itself, so that it can be seen before its Load.
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  EXPECT_EQ(attachments.IsLoaded(), 0);
  // Before Load there is no part to add to, so the add gives null, and it must not mark the list
  // as modified either, as checked further down.
  EXPECT_EQ(attachments.AddAttachment(), nullptr);
  ASSERT_EQ(attachments.Load(), 1);
  // The reference is relative to the directory of Document.xml, so "Attachs/Attachments.xml"
  // becomes a full path under /Doc_0.
  EXPECT_EQ(attachments.GetFileLoc(), "/Doc_0/Attachs/Attachments.xml");
  ASSERT_EQ(attachments.CountAttachments(), 2);
  COFD_Attachment* first = attachments.GetAttachment(0);
  EXPECT_EQ(attachments.Load(), 1);
  // The same pointer as before means that the second Load kept the entries; building them anew
  // would leave callers with dangling ones.
  EXPECT_EQ(attachments.GetAttachment(0), first);
  // There are two entries, so 2 is the first index past the end.
  EXPECT_EQ(attachments.GetAttachment(2), nullptr);
  EXPECT_EQ(attachments.GetAttachment(-1), nullptr);
  EXPECT_EQ(attachments.IsModified(), 0);
  EXPECT_EQ(loaded.ErrorBits(), 0);
  EXPECT_EQ(attachments.GetDocument(), loaded.document.get());
}

TEST(Attachments, MissingPartAndForeignRoot) {
  LoadedDocument loaded = WithAttachments();
  DocPtr reference = Parse("<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">Nowhere.xml</ofd:Attachments>");
  COFD_Attachments missing(loaded.document.get(), reference->GetRoot());
  EXPECT_EQ(missing.Load(), 0);
  EXPECT_EQ(missing.IsLoaded(), 0);
  // The location is worked out even though the part does not exist, so a caller can still tell
  // what was looked for.
  EXPECT_EQ(missing.GetFileLoc(), "/Doc_0/Nowhere.xml");
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  EXPECT_EQ(missing.IsModified(), 0);

  // The same namespace is bound here as the default one, without a prefix. The entries are still
  // read, but the document notes it with the namespace bit.
  LoadedDocument foreign =
      WithAttachments("<Attachments xmlns=\"http://www.ofdspec.org/2016\"><Attachment ID=\"3\"/></Attachments>");
  COFD_Attachments list(foreign.document.get(), AttachmentsElement(foreign));
  EXPECT_EQ(list.Load(), 1);
  EXPECT_EQ(list.CountAttachments(), 1);
  EXPECT_EQ(foreign.ErrorBits(), OFD_PARSE_NAMESPACE);

  // Without a document or without an element, Load fails quietly instead of following the null.
  EXPECT_EQ(COFD_Attachments(nullptr, reference->GetRoot()).Load(), 0);
  EXPECT_EQ(COFD_Attachments(loaded.document.get(), nullptr).Load(), 0);
}

TEST(Attachments, EntryValues) {
  LoadedDocument loaded = WithAttachments();
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  ASSERT_EQ(attachments.Load(), 1);
  COFD_Attachment* full = attachments.GetAttachment(0);
  EXPECT_EQ(full->GetID(), 21u);
  EXPECT_EQ(full->GetName(), L"report");
  EXPECT_EQ(full->GetFormat(), L"pdf");
  EXPECT_EQ(full->GetDate(), "2020-01-02");
  EXPECT_EQ(full->GetModDate(), "2020-02-03");
  EXPECT_FLOAT_EQ(full->GetSize(), 12.5f);
  EXPECT_EQ(full->GetVisible(), 0);
  EXPECT_EQ(full->GetUsage(), L"print");
  EXPECT_EQ(full->GetFileLoc(), "report.pdf");

  // No attribute but the ID: the format is taken from the ending of data.xlsx, the entry counts as
  // visible and its usage is "none". The name stays empty, because the file location has no folder
  // that the name fallback accepts.
  COFD_Attachment* bare = attachments.GetAttachment(1);
  EXPECT_TRUE(bare->GetName().IsEmpty());
  EXPECT_EQ(bare->GetFormat(), L"xlsx");
  EXPECT_EQ(bare->GetDate(), "");
  EXPECT_EQ(bare->GetSize(), 0);
  EXPECT_EQ(bare->GetVisible(), 1);
  EXPECT_EQ(bare->GetUsage(), L"none");
}

TEST(Attachments, NameAndFormatFallbacks) {
  // An attribute wins over the file location. Without it the name is the file name when the
  // location starts with Attachs/ or Attachments/, so "x/Attachs/data.xlsx" gives none. The format
  // needs no such folder and is what follows the last dot: "a.b.txt" gives "txt", and a name
  // without a dot gives nothing.
  const struct {
    const char* attributes;
    const char* fileLoc;
    const wchar_t* name;
    const wchar_t* format;
  } cases[] = {
      {"", "Attachs/data.xlsx", L"data.xlsx", L"xlsx"},
      {"", "Attachments/a.b.txt", L"a.b.txt", L"txt"},
      {"", "x/Attachs/data.xlsx", L"", L"xlsx"},
      {"", "noextension", L"", L""},
      {"", nullptr, L"", L""},
      {" Name=\"n\" Format=\"f\"", "Attachs/data.xlsx", L"n", L"f"},
  };
  for (const auto& c : cases) {
    // A null location leaves the FileLoc element out altogether.
    std::string children = c.fileLoc ? std::string("<ofd:FileLoc>") + c.fileLoc + "</ofd:FileLoc>" : "";
    DocPtr doc = ParseAttachment(c.attributes, children);
    COFD_Attachment attachment(doc->GetRoot());
    EXPECT_EQ(attachment.GetName(), c.name) << c.attributes << " " << (c.fileLoc ? c.fileLoc : "-");
    EXPECT_EQ(attachment.GetFormat(), c.format) << c.attributes << " " << (c.fileLoc ? c.fileLoc : "-");
  }
}

TEST(Attachments, SettersAndDates) {
  DocPtr doc = ParseAttachment(" Date=\"1999-01-01\" Usage=\"print\"");
  COFD_Attachment attachment(doc->GetRoot());
  // With no CreationDate present the value of Date is used. SetDate writes CreationDate, which is
  // then the one read.
  EXPECT_EQ(attachment.GetDate(), "1999-01-01");
  attachment.SetDate("2021-05-06");
  EXPECT_EQ(doc->GetRoot()->GetAttrValue("CreationDate"), "2021-05-06");
  EXPECT_EQ(attachment.GetDate(), "2021-05-06");
  // "none" in any case writes nothing and leaves what is there.
  attachment.SetUsage(L"NONE");
  EXPECT_EQ(attachment.GetUsage(), L"print");
  attachment.SetUsage(L"view");
  EXPECT_EQ(attachment.GetUsage(), L"view");
  attachment.SetVisible(1);
  // A size of zero is written as "0" and not left out, as the check of the attribute below shows.
  attachment.SetSize(0);
  // Two characters outside ASCII, which have to come back unchanged from the XML.
  attachment.SetName(L"\x9644\x4EF6");
  attachment.SetFormat(L"ofd");
  attachment.SetModDate("2022");
  EXPECT_EQ(attachment.GetVisible(), 1);
  EXPECT_EQ(doc->GetRoot()->GetAttrValue("Visible"), "true");
  EXPECT_EQ(doc->GetRoot()->GetAttrValue("Size"), "0");
  EXPECT_EQ(attachment.GetName(), L"\x9644\x4EF6");
  EXPECT_EQ(attachment.GetFormat(), L"ofd");
  EXPECT_EQ(attachment.GetModDate(), "2022");

  // Without an attachments list of the document, FileLoc gets no text.
  COFD_Document document;
  attachment.SetFileLoc(&document, "/Doc_0/Attachs/a.txt");
  // The element is made all the same; it is only its text that is missing.
  ASSERT_NE(doc->GetRoot()->GetElement("FileLoc"), nullptr);
  EXPECT_EQ(attachment.GetFileLoc(), "");
}

TEST(Attachments, AddingGivesNewIDs) {
  LoadedDocument loaded = WithAttachments();
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  ASSERT_EQ(attachments.Load(), 1);
  COFD_Attachment* added = attachments.AddAttachment();
  ASSERT_NE(added, nullptr);
  // The new ID follows the document's MaxUnitID: 30 + 1 = 31, and not 23, which would follow the
  // highest ID in the list. The next add gets 32.
  EXPECT_EQ(added->GetID(), 31u);
  // A new entry carries its ID and nothing else; the other values are up to the setters.
  EXPECT_EQ(added->GetXMLNode()->CountAttrs(), 1);
  EXPECT_EQ(attachments.AddAttachment()->GetID(), 32u);
  EXPECT_EQ(attachments.CountAttachments(), 4);
  EXPECT_EQ(attachments.IsModified(), 1);
}

TEST(Attachments, AddingWithoutMemoryLeavesNoElementBehind) {
  LoadedDocument loaded = WithAttachments();
  ASSERT_EQ(loaded.result, 0);
  bool sawFailure = false;
  // The loop has no condition of its own: it ends when an add succeeds, or at the assertion below
  // if none does within 1000 budgets.
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 1000);
    // The document is shared by all rounds but the list is not. Load reads the part from the
    // package again and no add is ever flushed, so each round starts with the two entries of the
    // part.
    COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
    ASSERT_EQ(attachments.Load(), 1);
    COFD_Attachment* added;
    {
      CA_ScopedAllocationFailure failing(budget);
      added = attachments.AddAttachment();
    }
    // Every Attachment element is one the list holds.
    ICA_XMLNode* root = attachments.GetAttachment(0)->GetXMLNode()->GetParent();
    // After a failure both counts are 2. An element made before the allocation that failed, and
    // not taken out again, would make the first count 3.
    EXPECT_EQ(root->CountElements("Attachment"), attachments.CountAttachments()) << budget;
    if (added) {
      EXPECT_EQ(attachments.CountAttachments(), 3);
      break;
    }
    sawFailure = true;
  }
  EXPECT_TRUE(sawFailure);
}

TEST(Attachments, SetFilePicksAFreeName) {
  LoadedDocument loaded = WithAttachments();
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  ASSERT_EQ(attachments.Load(), 1);
  COFD_Attachment* first = attachments.AddAttachment();
  COFD_Attachment* second = attachments.AddAttachment();
  // One reader serves all three files and is released by the test afterwards, so SetFile must not
  // take it over, and must store the full bytes each time although the reader was used before.
  ICA_StreamReader* reader = MakeReader("new bytes");
  // report.pdf is in the package already, so this file becomes report000001.pdf and the one of the
  // second entry report000002.pdf; a number is added only when the plain name is taken.
  EXPECT_EQ(first->SetFile(loaded.document.get(), "report", "pdf", reader, 0), 1);
  EXPECT_EQ(second->SetFile(loaded.document.get(), "report", "pdf", reader, 0), 1);
  // Gives the first entry another file. The one it had before, report000001.pdf, stays in the
  // package, as is read below.
  EXPECT_EQ(first->SetFile(loaded.document.get(), "a", "txt", reader, 0), 1);
  reader->Release();
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Attachs/report.pdf"), "pdf bytes");
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Attachs/report000001.pdf"), "new bytes");
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Attachs/report000002.pdf"), "new bytes");
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Attachs/a.txt"), "new bytes");
  // The new files are registered with the document.
  unsigned int fileID = 0;
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Attachs/report000001.pdf", fileID));
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Attachs/a.txt", fileID));
  // A missing reader or a missing document makes SetFile report 0.
  EXPECT_EQ(first->SetFile(loaded.document.get(), "a", "txt", nullptr, 0), 0);
  EXPECT_EQ(first->SetFile(nullptr, "a", "txt", nullptr, 0), 0);
}

// Files go to Attachs/ of the document directory under the caller's name,
// numbered when it is taken; FileLoc is relative to the attachments part,
// here in the document directory itself.
TEST(Attachments, SetFileTwiceUnderOneName) {
  LoadedDocument loaded(
      {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
       {"Doc_0/Document.xml", DocumentXml(PagesXml({1}) + "<ofd:Attachments>Attachments.xml</ofd:Attachments>")},
       {"Doc_0/Attachments.xml", "<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"}});
  ASSERT_EQ(loaded.result, 0);
  // The list that the document itself keeps, unlike the separately built ones of the tests above.
  COFD_Attachments* attachments = loaded->GetAttachments();
  ASSERT_EQ(attachments->Load(), 1);
  // Each pair holds the full path in the package and the FileLoc expected for it. The part lies in
  // /Doc_0, so the location keeps its Attachs/ folder.
  const char* expected[][2] = {{"/Doc_0/Attachs/report.pdf", "Attachs/report.pdf"},
                               {"/Doc_0/Attachs/report000001.pdf", "Attachs/report000001.pdf"}};
  for (const auto& file : expected) {
    COFD_Attachment* attachment = attachments->AddAttachment();
    // The bytes of each file are its own path, so reading it back shows that the right content
    // went under the right name.
    ICA_StreamReader* reader = MakeReader(file[0]);
    EXPECT_EQ(attachment->SetFile(loaded.document.get(), "report", "pdf", reader, 0), 1);
    reader->Release();
    EXPECT_EQ(attachment->GetFileLoc(), file[1]);
    EXPECT_EQ(loaded.opened.Read(file[0]), file[0]);
    unsigned int fileID = 0;
    EXPECT_TRUE(loaded->GetFileIDMap().Lookup(file[0], fileID)) << file[0];
  }
}

TEST(Attachments, RemovingTakesTheEntryAndItsFile) {
  LoadedDocument loaded = WithAttachments(
      "<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Note/>"
      "<ofd:Attachment ID=\"21\"><ofd:FileLoc>report.pdf</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"22\"><ofd:FileLoc>data.xlsx</ofd:FileLoc></ofd:Attachment></ofd:Attachments>");
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  ASSERT_EQ(attachments.Load(), 1);
  // An index past the end or below zero is ignored, and both entries stay.
  attachments.RemoveAttachment(2);
  attachments.RemoveAttachment(-1);
  EXPECT_EQ(attachments.CountAttachments(), 2);
  // Index 1 counts attachments and not children: because of the Note before them, the child at
  // position 1 is the element of entry 21, which must stay.
  attachments.RemoveAttachment(1);
  // The file is gone from the package at once; the attachments part itself is only written by the
  // flush below.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Attachs/data.xlsx"), 0);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Attachs/report.pdf"), 1);
  // The entry's own element goes, not the child at its position.
  ASSERT_EQ(attachments.CountAttachments(), 1);
  EXPECT_EQ(attachments.GetAttachment(0)->GetID(), 21u);
  attachments.FlushToPackage();
  EXPECT_EQ(attachments.IsModified(), 0);
  DocPtr written = Parse(loaded.opened.Read("/Doc_0/Attachs/Attachments.xml"));
  ASSERT_TRUE(written);
  // Content that is not an attachment is kept through the removal and the rewrite.
  EXPECT_NE(written->GetRoot()->GetElement("Note"), nullptr);
  ASSERT_EQ(written->GetRoot()->CountElements("Attachment"), 1);
  EXPECT_EQ(written->GetRoot()->GetElement("Attachment")->GetAttrValue("ID"), "21");
}

// Entries naming a file named already, the attachments part or Document.xml
// are left out with bit 128, so removing every attachment leaves those parts
// alone; the file that a left-out entry still names stays too.
TEST(Attachments, EntriesNamingOneFileThePartOrAnotherKind) {
  LoadedDocument loaded = WithAttachments(
      "<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">"
      "<ofd:Attachment ID=\"21\"><ofd:FileLoc>report.pdf</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"22\"><ofd:FileLoc>./report.pdf</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"23\"><ofd:FileLoc>Attachments.xml</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"24\"><ofd:FileLoc>../Document.xml</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"25\"/></ofd:Attachments>");
  COFD_Attachments attachments(loaded.document.get(), AttachmentsElement(loaded));
  ASSERT_EQ(attachments.Load(), 1);
  // Entry 21 stays, and so does 25, which names no file at all. Entry 22 is left out because
  // "./report.pdf" resolves to the same path as "report.pdf": the paths are compared once
  // resolved, not as written.
  ASSERT_EQ(attachments.CountAttachments(), 2);
  EXPECT_EQ(attachments.GetAttachment(0)->GetID(), 21u);
  EXPECT_EQ(attachments.GetAttachment(1)->GetID(), 25u);
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  while (attachments.CountAttachments() > 0) attachments.RemoveAttachment(0);
  // Removing entry 21 would normally take its file along, as in the test above, but entry 22 in
  // the XML still refers to it.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Attachs/report.pdf"), 1);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Attachs/Attachments.xml"), 1);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Document.xml"), 1);
}
