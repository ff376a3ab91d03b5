// The encryption list, its sections, entries and info as read from and
// written to EncryptList.xml; the plug-in protocol of a section.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EncryptFixture.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptInfo.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"
#include "ofdkit/security/COFD_ExtendedData.h"

using namespace encrypt_test;
using ofdkit_test::OpenedPackage;
using ofdkit_test::ReadAndRelease;

namespace {

const char kListHead[] = "<?xml version=\"1.0\"?><ofd:EncryptList xmlns:ofd=\"http://www.ofdspec.org/2016\">";

// The attributes text goes straight after the tag name, so it must bring its own leading space.
// The info text may hold further children too, such as Entries after EncryptInfo.
std::string Section(const std::string& extendedData, const std::string& info, const std::string& attributes = "") {
  return "<ofd:Encrypt" + attributes + "><ofd:ExtendedData>" + extendedData + "</ofd:ExtendedData>" + info +
         "</ofd:Encrypt>";
}

std::string Info(int id) { return "<ofd:EncryptInfo ID=\"" + std::to_string(id) + "\"/>"; }

// A package holding the list and two extended-data parts; the test reads the
// list with a list object of its own.
struct ListReader {
  // Declared before the list because members are initialised in this order and the list is created
  // from the open package. Destruction runs in reverse, so the list goes first.
  OpenedPackage package;
  std::unique_ptr<COFD_EncryptList> list;
  explicit ListReader(const std::string& sections)
      : package({{"OFD.xml", ofdkit_test::MakeOFDXml(1)},
                 {"EncryptList.xml", kListHead + sections + "</ofd:EncryptList>"},
                 {"Doc_0_Sec_0/ExtendedData.xml", "sealed"},
                 {"Doc_0_Sec_1/ExtendedData.xml", "sealed"}}),
        list(COFD_EncryptList::Create(package.package.get())) {}
};

}  // namespace

TEST(EncryptList, LoadResults) {
  struct Case {
    const char* what;
    std::string sections;
    int result;
    int count;
    // The first ID handed out after loading: the highest ID read plus one, whatever the order of
    // the sections, so 3 and 7 give 8. With no ID read it is 1.
    unsigned nextID;
  };
  const std::string ext0 = "Doc_0_Sec_0/ExtendedData.xml";
  const std::string ext1 = "Doc_0_Sec_1/ExtendedData.xml";
  // A failing section stops the load with result 1 but keeps those before it: in the three-section
  // case only ID 1 is read, so the count is 1 and the next ID is 2, not 4. An empty ExtendedData
  // passes in the section that has no EncryptInfo, yet fails in the one that has it.
  const Case cases[] = {
      {"no section", "", 0, 0, 1},
      {"IDs 3 and 7", Section(ext0, Info(3)) + Section(ext1, Info(7)), 0, 2, 8},
      {"IDs 7 and 3", Section(ext0, Info(7)) + Section(ext1, Info(3)), 0, 2, 8},
      {"without EncryptInfo nothing more is read", "<ofd:Encrypt><ofd:ExtendedData/></ofd:Encrypt>", 0, 1, 1},
      {"second of three without extended data",
       Section(ext0, Info(1)) + "<ofd:Encrypt>" + Info(2) + "</ofd:Encrypt>" + Section(ext1, Info(3)), 1, 1, 2},
      {"extended data part missing", Section("Doc_0_Sec_9/ExtendedData.xml", Info(1)), 1, 0, 1},
      {"empty extended data text", Section("", Info(1)), 1, 0, 1},
  };
  for (const Case& c : cases) {
    ListReader r(c.sections);
    // Opening gives -7 for each of these packages, but the package object can still serve a list
    // of the test's own.
    ASSERT_EQ(r.package.result, -7) << c.what;
    EXPECT_EQ(r.list->Load(), c.result) << c.what;
    EXPECT_EQ(r.list->GetEncryptCount(), c.count) << c.what;
    EXPECT_EQ(r.list->IsLoaded(), c.result == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(r.list->GetNextEncryptInfoID(), c.nextID) << c.what;
    // Asking for an ID uses it up, so the second call gives the next number.
    EXPECT_EQ(r.list->GetNextEncryptInfoID(), c.nextID + 1) << c.what;
    EXPECT_FALSE(r.list->IsModified()) << c.what;
  }

  ListReader loaded(Section(ext0, Info(1)));
  ASSERT_EQ(loaded.list->Load(), 0);
  EXPECT_EQ(loaded.list->Load(), 0);
  EXPECT_EQ(loaded.list->GetEncryptCount(), 1);

  OpenedPackage plain({{"OFD.xml", ofdkit_test::MakeOFDXml(1)}});
  std::unique_ptr<COFD_EncryptList> noPart(COFD_EncryptList::Create(plain.package.get()));
  EXPECT_EQ(noPart->Load(), 2);
  std::unique_ptr<COFD_EncryptList> noPackage(COFD_EncryptList::Create(nullptr));
  EXPECT_EQ(noPackage->Load(), 2);
  OpenedPackage rootless({{"OFD.xml", ofdkit_test::MakeOFDXml(1)}, {"EncryptList.xml", "not xml"}});
  EXPECT_EQ(rootless.result, -7);
  EXPECT_EQ(rootless->GetEncryptList()->GetEncryptCount(), 0);
}

// Reads one section and writes it back as a node. Locations gain a leading slash in memory and
// lose it again in the XML, and the type name is written in its standard spelling.
TEST(EncryptList, SectionsAsRead) {
  ListReader r(Section("Doc_0_Sec_0/ExtendedData.xml",
                       "<ofd:EncryptInfo><ofd:Provider Name=\"n\" Company=\"c\"/></ofd:EncryptInfo><ofd:Entries>"
                       "<ofd:Entry Path=\"Doc_0/Pages/Page_0/Content.xml\" "
                       "EPath=\"Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml\"/><ofd:Entry/></ofd:Entries>",
                       " Type=\"sm\""));
  ASSERT_EQ(r.list->Load(), 0);
  COFD_Encrypt* section = r.list->GetEncrypt(0);
  EXPECT_EQ(section->GetType(), OFD_ENCRYPT_SM);
  ASSERT_EQ(section->GetEntryCount(), 2);
  EXPECT_EQ(section->GetEntry(0)->GetPath(), "/Doc_0/Pages/Page_0/Content.xml");
  EXPECT_EQ(section->GetEntry(0)->GetEPath(), "/Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml");
  EXPECT_EQ(section->GetEntry(1)->GetPath(), "");
  // Lookups ignore letter case, yet the path must carry the leading slash: the same path without
  // it counts as not encrypted.
  EXPECT_EQ(section->IsEncrypt("/DOC_0/PAGES/PAGE_0/CONTENT.XML"), 1);
  EXPECT_EQ(section->GetEpath("/DOC_0/PAGES/PAGE_0/CONTENT.XML"), "/Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml");
  EXPECT_EQ(section->IsEncrypt("Doc_0/Pages/Page_0/Content.xml"), 0);
  EXPECT_EQ(section->GetEpath("/other.xml"), "");
  ASSERT_NE(section->GetExtendedData(), nullptr);
  EXPECT_EQ(section->GetExtendedData()->GetExtendedDataLoc(), "/Doc_0_Sec_0/ExtendedData.xml");
  EXPECT_EQ(section->GetEncryptDir(0), "/Doc_0_Sec_0");
  ASSERT_NE(section->GetEncryptInfo(), nullptr);
  EXPECT_EQ(section->GetEncryptInfo()->GetProviderName(), "n");
  EXPECT_EQ(section->GetEncryptInfo()->GetCompany(), "c");
  EXPECT_FALSE(section->IsXMLModified());

  ICA_XMLNode* node = section->MakeEncryptNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetAttrValue("Type"), "SM");
  EXPECT_EQ(node->GetElement("ExtendedData")->GetText(), "Doc_0_Sec_0/ExtendedData.xml");
  ICA_XMLNode* entries = node->GetElement("Entries");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->CountElements("Entry"), 2);
  EXPECT_EQ(entries->GetElement("Entry", 0)->GetAttrValue("Path"), "Doc_0/Pages/Page_0/Content.xml");
  EXPECT_EQ(entries->GetElement("Entry", 0)->GetAttrValue("EPath"), "Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml");
  // An entry read without a Path still counts, and it is written back without the attribute, not
  // with an empty one.
  EXPECT_FALSE(entries->GetElement("Entry", 1)->HasAttr("Path"));
  ICA_XMLNode* info = node->GetElement("EncryptInfo");
  ASSERT_NE(info, nullptr);
  // Values absent on reading stay absent on writing, so no zero ID or false flag appears in the
  // output.
  EXPECT_FALSE(info->HasAttr("ID"));
  EXPECT_FALSE(info->HasAttr("Base"));
  EXPECT_FALSE(info->HasAttr("EncryptedSeed"));
  EXPECT_EQ(info->GetElement("Provider")->GetAttrValue("Company"), "c");
  EXPECT_FALSE(info->GetElement("Provider")->HasAttr("Version"));
  node->Release();
}

TEST(EncryptList, TypesBothWays) {
  struct Case {
    const char* attribute;
    OFD_Encrypt_Type type;
    // Null means that no Type attribute is written. An unrecognised name such as AES is read as
    // OFD_ENCRYPT_NONE, so it is lost when the section is written again.
    const char* written;
  };
  const Case cases[] = {{" Type=\"BlockEncrypt\"", OFD_ENCRYPT_BLOCKENCRYPT, "BlockEncrypt"},
                        {" Type=\"authorityserver\"", OFD_ENCRYPT_AUTHORITYSERVER, "AuthorityServer"},
                        {" Type=\"sm\"", OFD_ENCRYPT_SM, "SM"},
                        {" Type=\"AES\"", OFD_ENCRYPT_NONE, nullptr},
                        {"", OFD_ENCRYPT_NONE, nullptr}};
  for (const Case& c : cases) {
    ListReader r(Section("Doc_0_Sec_0/ExtendedData.xml", Info(1), c.attribute));
    ASSERT_EQ(r.list->Load(), 0);
    COFD_Encrypt* section = r.list->GetEncrypt(0);
    EXPECT_EQ(section->GetType(), c.type) << c.attribute;
    ICA_XMLNode* node = section->MakeEncryptNode();
    EXPECT_EQ(node->HasAttr("Type"), c.written != nullptr) << c.attribute;
    if (c.written) {
      EXPECT_EQ(node->GetAttrValue("Type"), c.written);
    }
    node->Release();
  }
}

TEST(EncryptList, InfoParameters) {
  ListReader r(Section("Doc_0_Sec_0/ExtendedData.xml",
                       "<ofd:EncryptInfo ID=\"9\" Base=\"4\" EncryptedSeed=\"true\"><ofd:EncryptDate>2024-01-02"
                       "</ofd:EncryptDate><ofd:DecryptSeed>seed</ofd:DecryptSeed><ofd:Parameters>"
                       "<ofd:Parameter Name=\"k\">one</ofd:Parameter><ofd:Parameter Name=\"k\">two</ofd:Parameter>"
                       "<ofd:Parameter Name=\"m\">\xE4\xB8\xAD</ofd:Parameter></ofd:Parameters></ofd:EncryptInfo>"));
  ASSERT_EQ(r.list->Load(), 0);
  COFD_Encrypt* section = r.list->GetEncrypt(0);
  COFD_EncryptInfo* info = section->GetEncryptInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetID(), 9u);
  EXPECT_EQ(info->GetBase(), 4u);
  EXPECT_EQ(info->IsEncryptedSeed(), 1);
  EXPECT_EQ(info->GetEncryptDate(), L"2024-01-02");
  EXPECT_EQ(info->GetDecryptSeed(), "seed");
  // A repeated name keeps its last value, so the three Parameter elements become two parameters, k
  // and m, and two are written back.
  EXPECT_EQ(info->GetParameter("k"), "two");
  EXPECT_EQ(info->GetParameter("m"), "\xE4\xB8\xAD");
  EXPECT_EQ(info->GetParameters().GetCount(), 2);
  // This call uses up 10, one above the ID read, which is why the info created at the end gets 11.
  EXPECT_EQ(r.list->GetNextEncryptInfoID(), 10u);

  ICA_XMLNode* node = section->MakeEncryptNode();
  ICA_XMLNode* written = node->GetElement("EncryptInfo");
  EXPECT_EQ(written->GetAttrValue("ID"), "9");
  EXPECT_EQ(written->GetAttrValue("Base"), "4");
  EXPECT_EQ(written->GetAttrValue("EncryptedSeed"), "true");
  EXPECT_EQ(written->GetElement("DecryptSeed")->GetText(), "seed");
  ASSERT_EQ(written->GetElement("Parameters")->CountElements("Parameter"), 2);
  node->Release();

  // Building the node leaves the section unmodified, but trying to remove a parameter marks it
  // modified even when the name is absent and the result is 0.
  EXPECT_FALSE(section->IsXMLModified());
  EXPECT_EQ(info->RemoveParameter("absent"), 0);
  EXPECT_TRUE(section->IsXMLModified());
  EXPECT_EQ(info->RemoveParameter("k"), 1);
  EXPECT_EQ(info->GetParameter("k"), "");

  // Create draws the new ID from the list by way of the section. The info is not handed to the
  // section here, so the test deletes it.
  COFD_EncryptInfo* made = COFD_EncryptInfo::Create(section);
  EXPECT_EQ(made->GetID(), 11u);
  delete made;
}

// A new section's folder name joins the document index passed in with a number that starts at the
// list's size and goes up until the folder is free.
TEST(EncryptList, SectionDirectory) {
  OpenedPackage p({{"OFD.xml", ofdkit_test::MakeOFDXml(1)}, {"Doc_0_Sec_1/x.bin", "taken"}});
  std::unique_ptr<COFD_EncryptList> list(COFD_EncryptList::Create(p.package.get()));
  // A section not yet in the list counts from the list's size, 0.
  std::unique_ptr<COFD_Encrypt> loose(COFD_Encrypt::Create(list.get()));
  EXPECT_EQ(loose->GetEncryptDir(0), "/Doc_0_Sec_0");
  // A section added first counts from 1, and a folder already in the package is skipped.
  COFD_Encrypt* added = COFD_Encrypt::Create(list.get());
  ASSERT_EQ(list->AddEncrypt(added), 1);
  EXPECT_EQ(added->GetEncryptDir(0), "/Doc_0_Sec_2");
  // The folder is kept once chosen.
  COFD_Encrypt* another = COFD_Encrypt::Create(list.get());
  list->AddEncrypt(another);
  EXPECT_EQ(added->GetEncryptDir(0), "/Doc_0_Sec_2");
  // The list now holds two sections, so the number starts at 2. Doc_3_Sec_2 is free although
  // Doc_0_Sec_2 is already chosen, because the document index is part of the name.
  EXPECT_EQ(another->GetEncryptDir(3), "/Doc_3_Sec_2");
}

TEST(EncryptList, EditingAndFlushing) {
  OpenedPackage p({{"OFD.xml", ofdkit_test::MakeOFDXml(1)}});
  std::unique_ptr<COFD_EncryptList> list(COFD_EncryptList::Create(p.package.get()));
  EXPECT_FALSE(list->IsModified());
  // Flushing writes the part even when nothing is modified; an empty list becomes a bare root
  // element.
  EXPECT_EQ(list->FlushToPackage(), 1);
  ICA_XMLDoc* empty = p->LoadXMLDoc(nullptr, "/EncryptList.xml", 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetRoot()->GetTag(), "EncryptList");
  EXPECT_EQ(empty->GetRoot()->CountChildren(), 0);
  empty->Release();

  COFD_Encrypt* section = COFD_Encrypt::Create(list.get());
  ASSERT_EQ(list->AddEncrypt(section), 1);
  EXPECT_TRUE(list->IsModified());
  // Clears the mark left by adding, so that the checks below can show that a removal with an index
  // out of range changes nothing. With one section only index 0 is valid.
  list->SetModified(0);
  list->RemoveEncrypt(-1);
  list->RemoveEncrypt(1);
  EXPECT_EQ(list->GetEncryptCount(), 1);
  EXPECT_FALSE(list->IsModified());
  section->SetType(OFD_ENCRYPT_SM);
  EXPECT_TRUE(list->IsModified());
  COFD_ExtendedData* data = COFD_ExtendedData::Create();
  section->SetExtendedData(data, "/Doc_0_Sec_0");
  EXPECT_EQ(data->GetExtendedDataLoc(), "/Doc_0_Sec_0/ExtendedData.xml");
  EXPECT_EQ(list->FlushToPackage(), 1);
  EXPECT_FALSE(list->IsModified());
  ICA_XMLDoc* doc = p->LoadXMLDoc(nullptr, "/EncryptList.xml", 1);
  ASSERT_NE(doc, nullptr);
  ICA_XMLNode* encrypt = doc->GetRoot()->GetElement("Encrypt");
  ASSERT_NE(encrypt, nullptr);
  EXPECT_EQ(encrypt->GetAttrValue("Type"), "SM");
  EXPECT_EQ(encrypt->GetElement("ExtendedData")->GetText(), "Doc_0_Sec_0/ExtendedData.xml");
  EXPECT_EQ(encrypt->GetElement("EncryptInfo"), nullptr);
  EXPECT_EQ(encrypt->GetElement("Entries"), nullptr);
  doc->Release();

  list->RemoveEncrypt(0);
  EXPECT_EQ(list->GetEncryptCount(), 0);
  // Removal takes the section out of the list without freeing it, so the caller has to delete it.
  delete section;

  // A flush that cannot be stored keeps the changes marked for the next one.
  COFD_Package noZip;
  std::unique_ptr<COFD_EncryptList> unstored(COFD_EncryptList::Create(&noZip));
  unstored->AddEncrypt(COFD_Encrypt::Create(unstored.get()));
  EXPECT_EQ(unstored->FlushToPackage(), 0);
  EXPECT_TRUE(unstored->IsModified());
}

TEST(EncryptSection, PluginProtocol) {
  OpenedPackage p(EncryptedPackage());
  ASSERT_EQ(p.result, -7);
  COFD_Encrypt* section = p->GetEncryptList()->GetEncrypt(0);
  XorPlugin plugin;
  std::unique_ptr<COFD_Entry> entry(COFD_Entry::Create(p.package.get()));
  // This location is not in the list, so it is decrypted below as a stored location, with 1 as the
  // second argument. With 0 the location is a plain one and is looked up in the section's entries.
  entry->SetEPath("/Doc_0_Sec_0/unit.bin");

  EXPECT_EQ(section->IsInitOEC(), 0);
  // With the first plug-in null IsInitOEC already gives 1, yet even a listed part cannot be
  // decrypted. A result of 1 therefore does not prove that both plug-ins are set.
  section->SetOECPlugin(nullptr, &plugin);
  EXPECT_EQ(section->IsInitOEC(), 1);
  EXPECT_EQ(section->DecryptData(kContentLocation, 0), nullptr);
  EXPECT_EQ(section->EncryptEntry(entry.get()), -1);

  section->SetOECPlugin(&plugin, &plugin);
  EXPECT_EQ(section->EncryptEntry(nullptr), -1);
  // No bytes to encrypt: no plug-in call.
  EXPECT_EQ(section->EncryptEntry(entry.get()), -1);
  EXPECT_EQ(plugin.Calls(), 0);

  // Makes the size query fail, before the plug-in is given an output buffer: Run returns failCode,
  // 5, and EncryptEntry passes it on unchanged.
  plugin.failEncryptAt = 1;
  ASSERT_EQ(entry->SetSrcData(reinterpret_cast<const unsigned char*>("abc"), 3), 1);
  EXPECT_EQ(section->EncryptEntry(entry.get()), 5);
  CCA_BinaryBuf held;
  // The failed call has still dropped the entry's source bytes and has stored nothing, so the
  // bytes must be set again before the retry.
  entry->GetSrcData(held);
  EXPECT_TRUE(held.IsEmpty());
  EXPECT_EQ(p->ExistStream("/Doc_0_Sec_0/unit.bin"), 0);

  plugin.failEncryptAt = 0;
  entry->SetSrcData(reinterpret_cast<const unsigned char*>("abc"), 3);
  EXPECT_EQ(section->EncryptEntry(entry.get()), 0);
  // The bytes are deflated before they are encrypted, so Unsealed recovers abc without the
  // section's help, and DecryptData has to undo both steps as well.
  EXPECT_EQ(Unsealed(p.Read("/Doc_0_Sec_0/unit.bin", 0)), "abc");
  EXPECT_EQ(ReadAndRelease(section->DecryptData("/Doc_0_Sec_0/unit.bin", 1)), "abc");

  // An unlisted plain location is not read at all.
  int calls = plugin.Calls();
  EXPECT_EQ(section->DecryptData("/Doc_0/unlisted.xml", 0), nullptr);
  EXPECT_EQ(plugin.Calls(), calls);
  // The stored location of the extended data gives its inflated text.
  EXPECT_EQ(ReadAndRelease(section->DecryptData("/Doc_0_Sec_0/ExtendedData.xml", 1)),
            "<ofd:ExtendedData xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  // The plain location is mapped through its entry to the stored part, which is then decrypted and
  // inflated.
  EXPECT_EQ(ReadAndRelease(section->DecryptData(kContentLocation, 0)), kContent);
}
