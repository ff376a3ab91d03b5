/*
 * Builds small OFD packages in memory for the document tests and carries them through a save and a
 * reopening. OnePagePackage produces the zip entries of a minimal document, and FullPackage calls
 * it with the extra children and parts filled in. Once a test has opened and changed such a
 * package, SavedBytes turns it into a byte vector. ReopenedPackage takes that vector over and
 * loads a fresh package from it, so checks see what was written and not what was in memory.
 */
#include "WriteBackFixture.h"

#include "DocumentFixture.h"

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

namespace doc_test {

std::vector<uint8_t> SavedBytes(COFD_Package& package) {
  CA_ReleasePtr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter());
  std::vector<uint8_t> bytes;
  // If no writer could be made or the save fails, the vector stays empty, which ReopenedPackage
  // turns into result -1. The bytes are copied out because the writer is released on return.
  if (writer && package.SaveToStream(writer.get()))
    bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  return bytes;
}

ReopenedPackage::ReopenedPackage(std::vector<uint8_t> saved) : bytes(std::move(saved)) {
  // The load has to use the member, since the parameter has been moved from. The member is
  // declared before the package and so is destroyed after it, which keeps the buffer valid for the
  // package's whole life. A result of 0 means success.
  result = bytes.empty() ? -1 : package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "");
}

std::string ReopenedPackage::Read(const char* location) { return ofdkit_test::ReadPart(*package, location); }

std::unique_ptr<COFD_Document> ReopenedPackage::Load(int version) {
  return std::unique_ptr<COFD_Document>(package->LoadDocument(0, version));
}

std::vector<ofdkit_test::ZipFixtureEntry> OnePagePackage(const std::string& documentChildren,
                                                         const std::string& docBodyChildren,
                                                         std::vector<ofdkit_test::ZipFixtureEntry> more) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" + docBodyChildren)},
      {"Doc_0/Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID></ofd:CommonData>" +
                                         PagesXml({1}) + documentChildren)},
      {"Doc_0/Pages/Page_0/Content.xml", ofdkit_test::OFDPart("Page", "<ofd:Content/>")}};
  // Added behind the three fixed entries with no check for a name that is already there.
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::vector<ofdkit_test::ZipFixtureEntry> FullPackage() {
  using ofdkit_test::OFDPart;
  // Locations resolve against the folder of the part that names them. Document.xml names
  // Annots/Annotations.xml, giving /Doc_0/Annots/Annotations.xml, and that part's
  // Page_0/Annotation.xml gives /Doc_0/Annots/Page_0/Annotation.xml. The entries below must keep
  // to this or the links lead nowhere.
  return OnePagePackage(
      "<ofd:Outlines><ofd:OutlineElem Title=\"a\"/></ofd:Outlines>"
      "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:URI URI=\"http://a\"/></ofd:Action></ofd:Actions>"
      "<ofd:Bookmarks><ofd:Bookmark Name=\"b\"><ofd:Dest Type=\"Fit\" PageID=\"1\"/></ofd:Bookmark></ofd:Bookmarks>"
      "<ofd:VPreferences><ofd:ZoomMode>FitWidth</ofd:ZoomMode></ofd:VPreferences>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
      "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
      "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"
      "<ofd:Extensions>Extensions.xml</ofd:Extensions>",
      "",
      {{"Doc_0/Annots/Annotations.xml",
        OFDPart("Annotations", "<ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
       {"Doc_0/Annots/Page_0/Annotation.xml",
        OFDPart("PageAnnot", "<ofd:Annot ID=\"20\" Type=\"Link\"><ofd:Appearance Boundary=\"0 0 1 1\"/></ofd:Annot>")},
       {"Doc_0/Attachs/Attachments.xml",
        OFDPart("Attachments",
                "<ofd:Attachment ID=\"30\" Name=\"a\"><ofd:FileLoc>a.txt</ofd:FileLoc></ofd:Attachment>")},
       {"Doc_0/Attachs/a.txt", "attached"},
       {"Doc_0/Tags/CustomTags.xml",
        OFDPart("CustomTags", "<ofd:CustomTag TypeID=\"t\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag>")},
       {"Doc_0/Tags/Tag_0.xml", "<?xml version=\"1.0\"?><Tag><Item/></Tag>"},
       {"Doc_0/Extensions.xml",
        OFDPart("Extensions", "<ofd:Extension AppName=\"x\"><ofd:Property Name=\"p\" Type=\"t\"/></ofd:Extension>")}});
}

}  // namespace doc_test
