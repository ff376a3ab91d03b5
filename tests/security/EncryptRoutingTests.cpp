// Reads and writes of a package's parts routed through its encryption section.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncryptFixture.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"
#include "support/HostStreams.h"

using namespace encrypt_test;
using ofdkit_test::OpenedPackage;
using ofdkit_test::ReadAndRelease;

namespace {

// The bytes stored at a location, read without any decryption.
std::string Stored(OpenedPackage& p, const char* location) { return p.Read(location, 0); }

COFD_Encrypt* Section(OpenedPackage& p) { return p->GetEncryptList()->GetEncrypt(0); }

// Opens the package (-7), attaches the plug-in unless told not to and loads OFD.xml.
void Open(OpenedPackage& p, XorPlugin* plugin, void* context) {
  ASSERT_EQ(p.result, -7);
  ASSERT_EQ(p->GetEncryptList()->GetEncryptCount(), 1);
  if (plugin) Section(p)->SetOECPlugin(plugin, context);
  ASSERT_EQ(p->LoadEncryptStream(), 0);
}

}  // namespace

TEST(EncryptedParts, ListedPartsReadThroughThePlugin) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  EXPECT_EQ(p.Read(kContentLocation), kContent);
  EXPECT_EQ(plugin.decryptCalls, 2);
  // Listed locations compare without regard to case.
  EXPECT_EQ(p.Read("/DOC_0/PAGES/PAGE_0/CONTENT.XML"), kContent);
  // Without decryption the plain location is read, and there is none.
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 0), nullptr);
  EXPECT_EQ(p->ExistStream(kContentLocation), 1);
  // Unlisted parts are plain.
  EXPECT_NE(p.Read("/Doc_0/Document.xml"), "");
  EXPECT_EQ(p->ExistStream("/Doc_0/Document.xml"), 1);
  EXPECT_EQ(p->ExistStream("/Doc_0/none.xml"), 0);
}

TEST(EncryptedParts, WithoutThePluginListedPartsAreReadPlain) {
  OpenedPackage p(EncryptedPackage());
  Open(p, nullptr, nullptr);
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 1), nullptr);
  EXPECT_EQ(Unsealed(Stored(p, kStoredLocation)), kContent);
}

TEST(EncryptedParts, EncryptedOFDXml) {
  std::string list = ListXml("<ofd:Entry Path=\"OFD.xml\" EPath=\"Doc_0_Sec_0/OFD.xml\"/>");
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"EncryptList.xml", list},
      {"Doc_0_Sec_0/ExtendedData.xml", Sealed("<x/>")},
      {"Doc_0_Sec_0/OFD.xml", Sealed(ofdkit_test::MakeOFDXml(3))},
  };
  OpenedPackage p(entries);
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  EXPECT_EQ(p->GetDocumentCount(), 3);

  OpenedPackage noPlugin(entries);
  ASSERT_EQ(noPlugin.result, -7);
  EXPECT_EQ(noPlugin->LoadEncryptStream(), -2);
  EXPECT_EQ(noPlugin->GetErrorCode(), 0x80);
}

TEST(EncryptedParts, NewPartGoesToTheSectionFolder) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  COFD_Encrypt* section = Section(p);
  ASSERT_TRUE(p->GetEncryptList()->IsEncrytNewEntry());
  const std::string plain = "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\">new resource</ofd:Res>";

  EXPECT_EQ(p.Write("/Doc_0/Res/a.xml", plain), "/Doc_0/Res/a.xml");
  EXPECT_EQ(plugin.encryptCalls, 2);
  EXPECT_EQ(section->GetEntryCount(), 2);
  // Stored deflated and encrypted under the section folder, with no plain copy.
  EXPECT_EQ(p->GetZip()->GetEntry("Doc_0/Res/a.xml"), nullptr);
  ICA_ZipEntry* stored = p->GetZip()->GetEntry("Doc_0_Sec_0/Doc_0/Res/a.xml");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetMethod(), CA_ZIP_DEFLATE);
  EXPECT_EQ(Unsealed(Stored(p, "/Doc_0_Sec_0/Doc_0/Res/a.xml")), plain);
  EXPECT_EQ(p->ExistStream("/Doc_0/Res/a.xml"), 1);
  EXPECT_EQ(p.Read("/Doc_0/Res/a.xml"), plain);
  EXPECT_EQ(section->GetEpath("/Doc_0/Res/a.xml"), "/Doc_0_Sec_0/Doc_0/Res/a.xml");
  EXPECT_TRUE(section->IsXMLModified());

  // Writing it again keeps one entry, stored at the same place.
  EXPECT_EQ(p.Write("/Doc_0/Res/a.xml", "second"), "/Doc_0/Res/a.xml");
  EXPECT_EQ(section->GetEntryCount(), 2);
  EXPECT_EQ(p.Read("/Doc_0/Res/a.xml"), "second");
  // And so does rewriting a part listed from the start.
  EXPECT_EQ(p.Write(kContentLocation, "rewritten"), kContentLocation);
  EXPECT_EQ(section->GetEntryCount(), 2);
  EXPECT_EQ(Unsealed(Stored(p, kStoredLocation)), "rewritten");
  // A location written without its leading "/" is still stored under the folder.
  EXPECT_EQ(p.Write("Doc_0/Res/b.xml", "b"), "/Doc_0/Res/b.xml");
  EXPECT_EQ(Unsealed(Stored(p, "/Doc_0_Sec_0/Doc_0/Res/b.xml")), "b");
}

namespace {

// A host reader over its own bytes that holds no memory the library may see.
using HostReader = ofdkit_test::BytesStreamReader;

}  // namespace

TEST(EncryptedParts, AWriteTakesWhatLiesAfterTheReadersPosition) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  struct Case {
    const char* what;
    ICA_StreamReader* reader;
  };
  const Case cases[] = {
      {"memory reader", ofdkit_test::MakeReader("0123456789")},
      {"host reader", new HostReader("0123456789")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.reader->SetPosition(4)) << c.what;
    EXPECT_EQ(p->SetRawStream(nullptr, "/Doc_0/Res/partial.txt", c.reader, 0, 0, 0, CA_ZIP_DEFLATE),
              "/Doc_0/Res/partial.txt")
        << c.what;
    EXPECT_EQ(c.reader->GetPosition(), 4) << c.what;
    c.reader->Release();
    EXPECT_EQ(Unsealed(Stored(p, "/Doc_0_Sec_0/Doc_0/Res/partial.txt")), "456789") << c.what;
    // Leave the next case something else to write over.
    ASSERT_EQ(p.Write("/Doc_0/Res/partial.txt", "reset"), "/Doc_0/Res/partial.txt") << c.what;
  }
}

TEST(EncryptedParts, FailedEncryptionWritesNothing) {
  struct Case {
    const char* what;
    bool attach;
    bool context;
    int failAt;
  };
  const Case cases[] = {
      {"no plug-in attached", false, false, 0},
      {"no context", true, false, 0},
      {"size query fails", true, true, 1},
      {"fill fails", true, true, 2},
  };
  for (const Case& c : cases) {
    OpenedPackage p(EncryptedPackage());
    XorPlugin plugin;
    plugin.failEncryptAt = c.failAt;
    Open(p, c.attach ? &plugin : nullptr, c.context ? &plugin : nullptr);
    COFD_Encrypt* section = Section(p);
    const std::string before = Stored(p, kStoredLocation);

    EXPECT_TRUE(p.Write(kContentLocation, "lost?").IsEmpty()) << c.what;
    EXPECT_EQ(Stored(p, kStoredLocation), before) << c.what;
    EXPECT_TRUE(p.Write("/Doc_0/Res/new.xml", "lost?").IsEmpty()) << c.what;
    EXPECT_EQ(p->ExistStream("/Doc_0/Res/new.xml"), 0) << c.what;
    EXPECT_EQ(p->GetZip()->GetEntry("Doc_0/Res/new.xml"), nullptr) << c.what;
    EXPECT_EQ(p->GetZip()->GetEntry("Doc_0_Sec_0/Doc_0/Res/new.xml"), nullptr) << c.what;
    ASSERT_EQ(section->GetEntryCount(), 1) << c.what;
    EXPECT_EQ(section->GetEntry(0)->GetPath(), kContentLocation) << c.what;
    EXPECT_FALSE(section->IsXMLModified()) << c.what;
    EXPECT_FALSE(p->GetEncryptList()->IsModified()) << c.what;
    if (c.attach && c.context) {
      EXPECT_EQ(p.Read(kContentLocation), kContent) << c.what;
    }
  }
}

TEST(EncryptedParts, PlainRouting) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  COFD_EncryptList* list = p->GetEncryptList();

  // The list itself and parts in section folders are never encrypted.
  EXPECT_EQ(p.Write("/Doc_0_Sec_0/raw.bin", "raw"), "/Doc_0_Sec_0/raw.bin");
  EXPECT_EQ(Stored(p, "/Doc_0_Sec_0/raw.bin"), "raw");
  EXPECT_EQ(list->FlushToPackage(), 1);
  ICA_XMLDoc* written = p->LoadXMLDoc(nullptr, "/EncryptList.xml", 1);
  ASSERT_NE(written, nullptr);
  written->Release();
  EXPECT_EQ(plugin.encryptCalls, 0);

  // With new entries off, only listed parts are encrypted.
  list->SetEncrytNewEntry(0);
  EXPECT_EQ(p.Write("/Doc_0/plain.xml", "plain"), "/Doc_0/plain.xml");
  EXPECT_EQ(Stored(p, "/Doc_0/plain.xml"), "plain");
  EXPECT_EQ(Section(p)->GetEntryCount(), 1);
  EXPECT_EQ(p.Write(kContentLocation, "listed"), kContentLocation);
  EXPECT_EQ(Unsealed(Stored(p, kStoredLocation)), "listed");
  list->SetEncrytNewEntry(1);
  // A plain part that no entry names is still found and read.
  EXPECT_EQ(p->ExistStream("/Doc_0/plain.xml"), 1);
  EXPECT_EQ(p.Read("/Doc_0/plain.xml"), "plain");

  // With the section in use out of range nothing is decrypted or encrypted.
  list->SetEncryptIndex(1);
  EXPECT_TRUE(p.Write("/Doc_0/elsewhere.xml", "x").IsEmpty());
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 1), nullptr);
  list->SetEncryptIndex(-1);
  EXPECT_TRUE(p.Write("/Doc_0/elsewhere.xml", "x").IsEmpty());
}

TEST(EncryptedParts, AStoredLocationIsNeverRoutedAgain) {
  // A hostile list whose entry stores a part at its own location.
  OpenedPackage p(EncryptedPackage(ListXml("<ofd:Entry Path=\"Doc_0/a.xml\" EPath=\"Doc_0/a.xml\"/>")));
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  EXPECT_TRUE(p.Write("/Doc_0/a.xml", "loop").IsEmpty());
  EXPECT_EQ(plugin.encryptCalls, 0);
  EXPECT_EQ(Section(p)->GetEntryCount(), 1);
  // A read of it finds no sealed bytes.
  EXPECT_EQ(p->LoadRawStream(nullptr, "/Doc_0/a.xml", 1), nullptr);
}

TEST(EncryptedParts, Removal) {
  OpenedPackage p(EncryptedPackage(ContentListXml(), {{"Doc_0/Pages/Page_0/Content.xml", "plain twin"}}));
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  // Without encrypted-too the plain location is removed and the entry stays.
  p->RemoveStream(nullptr, kContentLocation, 0);
  EXPECT_EQ(p->GetZip()->GetEntry("Doc_0/Pages/Page_0/Content.xml"), nullptr);
  EXPECT_EQ(Section(p)->GetEntryCount(), 1);
  EXPECT_EQ(p.Read(kContentLocation), kContent);
  // With it, the entry and its stored part go.
  p->RemoveStream(nullptr, kContentLocation, 1);
  EXPECT_EQ(Section(p)->GetEntryCount(), 0);
  EXPECT_EQ(p->GetZip()->GetEntry("Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml"), nullptr);
  EXPECT_EQ(p->ExistStream(kContentLocation), 0);
  // A plain part that no entry names is removed as usual.
  p->RemoveStream(nullptr, "/Doc_0/Document.xml", 1);
  EXPECT_EQ(p->ExistStream("/Doc_0/Document.xml"), 0);
}

TEST(EncryptedParts, RemovingAChainedEntryRemovesOnlyItsOwnStoredPart) {
  // A hostile list whose entries store each part at the next entry's location:
  // removing one must not walk the chain (which could exhaust the stack).
  std::string entries;
  for (int i = 0; i < 2000; ++i)
    entries += "<ofd:Entry Path=\"p" + std::to_string(i) + "\" EPath=\"p" + std::to_string(i + 1) + "\"/>";
  OpenedPackage p(EncryptedPackage(ListXml(entries), {{"p1", "stored"}, {"p2", "stored too"}}));
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  ASSERT_EQ(Section(p)->GetEntryCount(), 2000);
  p->RemoveStream(nullptr, "/p0", 1);
  EXPECT_EQ(Section(p)->GetEntryCount(), 1999);
  EXPECT_EQ(p->GetZip()->GetEntry("p1"), nullptr);
  EXPECT_NE(p->GetZip()->GetEntry("p2"), nullptr);
}

TEST(EncryptedParts, PluginOutputIsChecked) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  plugin.overclaim = 1000;
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 1), nullptr);
  EXPECT_TRUE(p.Write(kContentLocation, "x").IsEmpty());
  plugin.overclaim = 0;
  plugin.failDecryptAt = 2;
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 1), nullptr);
  plugin.failDecryptAt = 0;
  plugin.key = 0x33;
  // Bytes that do not inflate after decryption give nothing.
  EXPECT_EQ(p->LoadRawStream(nullptr, kContentLocation, 1), nullptr);
}

TEST(EncryptedParts, FlushWritesTheSectionBack) {
  OpenedPackage p(EncryptedPackage());
  XorPlugin plugin;
  Open(p, &plugin, &plugin);
  ASSERT_FALSE(p->GetEncryptList()->IsModified());
  ASSERT_EQ(p.Write("/Doc_0/Res/a.xml", "a"), "/Doc_0/Res/a.xml");
  COFD_EncryptList* list = p->GetEncryptList();
  EXPECT_TRUE(list->IsModified());
  ASSERT_EQ(list->FlushToPackage(), 1);
  EXPECT_FALSE(list->IsModified());

  ICA_XMLDoc* doc = p->LoadXMLDoc(nullptr, "/EncryptList.xml", 1);
  ASSERT_NE(doc, nullptr);
  ICA_XMLNode* root = doc->GetRoot();
  EXPECT_EQ(root->GetPrefix(), "ofd");
  EXPECT_EQ(root->GetNamespaceURI(), OFD_NAMESPACE_URI);
  ICA_XMLNode* encrypt = root->GetElement("Encrypt");
  ASSERT_NE(encrypt, nullptr);
  EXPECT_EQ(encrypt->GetAttrValue("Type"), "BlockEncrypt");
  ASSERT_NE(encrypt->GetElement("ExtendedData"), nullptr);
  EXPECT_EQ(encrypt->GetElement("ExtendedData")->GetText(), "Doc_0_Sec_0/ExtendedData.xml");
  ASSERT_NE(encrypt->GetElement("EncryptInfo"), nullptr);
  EXPECT_EQ(encrypt->GetElement("EncryptInfo")->GetAttrValue("ID"), "3");
  ICA_XMLNode* entries = encrypt->GetElement("Entries");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->CountElements("Entry"), 2);
  EXPECT_EQ(entries->GetElement("Entry", 1)->GetAttrValue("Path"), "Doc_0/Res/a.xml");
  EXPECT_EQ(entries->GetElement("Entry", 1)->GetAttrValue("EPath"), "Doc_0_Sec_0/Doc_0/Res/a.xml");
  doc->Release();

  // The written list reads back into the same routing.
  std::vector<uint8_t> zip = ofdkit_test::MakeZip(
      EncryptedPackage(p.Read("/EncryptList.xml"), {{"Doc_0_Sec_0/Doc_0/Res/a.xml", Stored(p, "/Doc_0_Sec_0/Doc_0/Res/a.xml")}}));
  COFD_Package reopened;
  ASSERT_EQ(reopened.LoadFromBuffer(zip.data(), unsigned(zip.size()), ""), -7);
  reopened.GetEncryptList()->GetEncrypt(0)->SetOECPlugin(&plugin, &plugin);
  ASSERT_EQ(reopened.LoadEncryptStream(), 0);
  EXPECT_EQ(ReadAndRelease(reopened.LoadRawStream(nullptr, "/Doc_0/Res/a.xml", 1)), "a");
}
