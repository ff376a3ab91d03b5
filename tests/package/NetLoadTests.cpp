// Packages served part by part through the host's network hook, and the
// byte-limited cache behind them.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_NetLoaderMgr.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "package/COFD_NetLoader.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

using namespace ofdkit_test;

namespace {

// Holds a single Encrypt entry, which is the count the encryption list test expects.
const char kEncryptListXml[] =
    "<?xml version=\"1.0\"?><ofd:EncryptList xmlns:ofd=\"http://www.ofdspec.org/2016\">"
    "<ofd:Encrypt Type=\"BlockEncrypt\"/></ofd:EncryptList>";

// Serves parts from a map and counts the calls per location. The package
// hands it back as the network handle.
struct PartServer {
  // Keys have no leading slash: the package asks for "Doc_0/Document.xml" when a test reads
  // "/Doc_0/Document.xml".
  std::map<std::string, std::string> parts;
  // Locations answered with success but no data.
  std::set<std::string> empty;
  // Locations answered with failure after a buffer was handed out.
  std::set<std::string> failing;
  // Looking up a location with [] inserts a zero entry, so a test that a location was never asked
  // for uses count() instead.
  std::map<std::string, int> calls;

  // Static because the hook is a plain function pointer; the handle leads back to the instance.
  // Returns 1 for success and 0 for failure, and looks at the empty and failing sets first, so a
  // location listed there is not served even if it is also in parts.
  static int Serve(const void* handle, const char* location, unsigned char*& data, unsigned int& size) {
    PartServer* server = static_cast<PartServer*>(const_cast<void*>(handle));
    server->calls[location]++;
    // Leaves data and size untouched, so the caller sees its own initial values along with the
    // success code.
    if (server->empty.count(location)) return 1;
    if (server->failing.count(location)) {
      // No pointer to this buffer is kept here, so only the caller can free it, even though the
      // answer is a failure.
      data = static_cast<unsigned char*>(CA_AllocMemory(4));
      return 0;
    }
    auto found = server->parts.find(location);
    if (found == server->parts.end()) return 0;
    size = unsigned(found->second.size());
    // Allocates at least one byte, so a part of length 0 does not depend on what a request for
    // zero bytes returns.
    data = static_cast<unsigned char*>(CA_AllocMemory(size ? size : 1));
    std::copy(found->second.begin(), found->second.end(), data);
    return 1;
  }
};

// Installs the server's hook for the test's lifetime.
struct NetFixture {
  // Declared before the package and therefore destroyed after it: the package holds this address
  // as its network handle.
  PartServer server;
  COFD_Package package;
  // The hook is set for the class, not for one package, so the destructor has to take it out again
  // before another test runs without one.
  NetFixture() {
    COFD_Package::SetNetSyncLoadFunc(&PartServer::Serve);
    server.parts["OFD.xml"] = MakeOFDXml(2);
  }
  ~NetFixture() { COFD_Package::SetNetSyncLoadFunc(nullptr); }
  int Open() { return package.LoadFromNetStream(&server); }
  std::string Read(const char* location) { return ReadPart(package, location); }
  // Looks the loader up anew on each call, since another opening can replace or remove it. Gives
  // null when the package has none.
  COFD_NetLoader* Loader() { return COFD_NetLoaderMgr::GetNetLoaderMgr()->GetNetLoader(&package); }
};

}  // namespace

TEST(NetLoad, NullHandleRegistersNothing) {
  NetFixture net;
  EXPECT_EQ(net.package.LoadFromNetStream(nullptr), -1);
  EXPECT_EQ(net.Loader(), nullptr);
  EXPECT_EQ(net.package.GetNetActualCacheSize(), 0u);
  // Setting a limit without a loader has to be harmless.
  net.package.SetNetMaxCacheSize(10);
  EXPECT_EQ(net.package.IsReadOnly(), 0);
}

TEST(NetLoad, OpensReadOnlyAndReadsThroughTheHook) {
  NetFixture net;
  net.server.parts["OFD.xml"] = MakeOFDXml(2, "x");
  net.server.parts["Doc_0/Document.xml"] = "<Document/>";
  ASSERT_EQ(net.Open(), 0);
  EXPECT_EQ(net.package.IsReadOnly(), 1);
  EXPECT_EQ(net.package.GetDocumentCount(), 2);
  // The OFD.xml namespace is not checked for network packages.
  EXPECT_EQ(net.package.GetErrorCode(), 0);
  EXPECT_EQ(net.package.GetZip(), nullptr);
  EXPECT_EQ(net.server.calls["OFD.xml"], 1);

  EXPECT_EQ(net.Read("/Doc_0/Document.xml"), "<Document/>");
  EXPECT_EQ(net.Read("./Doc_0/Document.xml"), "<Document/>");
  // Both spellings, "/" and "./", lead to the same cache entry, so the second read causes no
  // further call.
  EXPECT_EQ(net.server.calls["Doc_0/Document.xml"], 1);
  EXPECT_EQ(net.Read("/Doc_0/Missing.xml"), "");
  EXPECT_EQ(net.package.ExistStream("/Doc_0/Missing.xml"), 0);

  CCA_ObjArrayTemplate<CCA_String> listed;
  // The hook can only fetch a location it is given, not list a directory, so the result is empty
  // although a part below Doc_0 was read.
  net.package.RetrieveAllLocationsForDir("/Doc_0", listed);
  EXPECT_EQ(listed.GetSize(), 0);
  EXPECT_EQ(net.package.Save(), 0);
  // Clearing the flag does not change what Save returns.
  net.package.SetReadOnly(0);
  EXPECT_EQ(net.package.Save(), 0);
}

TEST(NetLoad, NoDocumentIsAddedToANetworkPackage) {
  NetFixture net;
  // The host serves the part a new document would be given.
  net.server.parts["Doc_2/Document.xml"] = "<Document/>";
  ASSERT_EQ(net.Open(), 0);
  EXPECT_EQ(net.package.AddDocument(), nullptr);
  EXPECT_EQ(net.package.GetDocumentCount(), 2);
  // Checks the XML tree as well as the count, so that no DocBody is left behind by the refused
  // call.
  EXPECT_EQ(net.package.GetXMLDoc()->GetRoot()->CountElements("DocBody"), 2);
  // Zero entries show that AddDocument gave up before asking the host for anything.
  EXPECT_EQ(net.server.calls.count("Doc_2/Document.xml"), 0u);
}

TEST(NetLoad, ExistStreamFetchesAndCaches) {
  NetFixture net;
  net.server.parts["Doc_0/Page.xml"] = "<Page/>";
  ASSERT_EQ(net.Open(), 0);
  // The existence test fetches the whole part, so the later test and the read are answered from
  // the cache and the call count stays at 1.
  EXPECT_EQ(net.package.ExistStream("/Doc_0/Page.xml"), 1);
  EXPECT_EQ(net.server.calls["Doc_0/Page.xml"], 1);
  EXPECT_EQ(net.package.ExistStream("/Doc_0/Page.xml"), 1);
  EXPECT_EQ(net.Read("/Doc_0/Page.xml"), "<Page/>");
  EXPECT_EQ(net.server.calls["Doc_0/Page.xml"], 1);
}

TEST(NetLoad, AnswersWithoutDataAreMissingParts) {
  NetFixture net;
  net.server.empty.insert("Doc_0/Empty.xml");
  net.server.failing.insert("Doc_0/Failing.xml");
  ASSERT_EQ(net.Open(), 0);
  // Opening has already cached OFD.xml, so the size is compared with this value and not with 0.
  uint64_t cached = net.package.GetNetActualCacheSize();
  for (const char* location : {"/Doc_0/Empty.xml", "/Doc_0/Failing.xml"}) {
    EXPECT_EQ(net.Read(location), "") << location;
    EXPECT_EQ(net.package.ExistStream(location), 0) << location;
    // Skips the leading slash, because the loader's keys have none.
    EXPECT_EQ(net.Loader()->IsCached(location + 1), 0) << location;
  }
  EXPECT_EQ(net.package.GetNetActualCacheSize(), cached);
  // Nothing was cached, so every ask goes to the host again.
  EXPECT_EQ(net.server.calls["Doc_0/Empty.xml"], 2);
  // The two calls come from Read and ExistStream; IsCached does not ask the host.
  EXPECT_EQ(net.server.calls["Doc_0/Failing.xml"], 2);
}

TEST(NetLoad, MissingOFDXml) {
  NetFixture net;
  net.server.parts.erase("OFD.xml");
  // -2 means that the handle was accepted but OFD.xml could not be had, unlike the -1 for a null
  // handle.
  EXPECT_EQ(net.Open(), -2);
  EXPECT_EQ(net.package.GetErrorCode() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
  // The loader stays with the package until it is destroyed.
  EXPECT_NE(net.Loader(), nullptr);
}

TEST(NetLoad, EncryptionListIsLoadedWithoutStopping) {
  NetFixture net;
  net.server.parts["EncryptList.xml"] = kEncryptListXml;
  ASSERT_EQ(net.Open(), 0);
  ASSERT_NE(net.package.GetEncryptList(), nullptr);
  EXPECT_EQ(net.package.GetEncryptList()->GetEncryptCount(), 1);
}

TEST(NetCache, EvictsTheOldestUntilAThirdIsFree) {
  NetFixture net;
  net.server.parts["a"] = std::string(20, 'a');
  net.server.parts["b"] = std::string(20, 'b');
  net.server.parts["c"] = std::string(50, 'c');
  net.server.parts["d"] = std::string(50, 'd');
  ASSERT_EQ(net.Open(), 0);
  COFD_NetLoader* loader = net.Loader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetMaxCacheSize(), 52428800u);
  net.package.SetNetMaxCacheSize(100);
  // OFD.xml is in the cache from the opening; start from a known state.
  net.package.SetNetMaxCacheSize(1);
  // With a limit of 1 this read pushes OFD.xml out, while a itself is kept despite its 20 bytes.
  // From here the sizes add up exactly: 20 + 20 + 50 = 90.
  net.Read("/a");
  net.package.SetNetMaxCacheSize(100);
  net.Read("/b");
  net.Read("/c");
  ASSERT_EQ(net.package.GetNetActualCacheSize(), 90u);
  // 90 + 50 > 100: the target is 30, so a (20) and then b (20) go, c stays.
  net.Read("/d");
  // Removing a frees 20 bytes, short of 30; with b it is 40, so eviction stops. The 50 bytes of c
  // plus the 50 of d make 100, and a cache filled exactly to its limit is allowed.
  EXPECT_EQ(net.package.GetNetActualCacheSize(), 100u);
  EXPECT_EQ(loader->IsCached("a"), 0);
  EXPECT_EQ(loader->IsCached("b"), 0);
  EXPECT_EQ(loader->IsCached("c"), 1);
  EXPECT_EQ(loader->IsCached("d"), 1);
}

TEST(NetCache, SixtyThenFiftyInAHundred) {
  NetFixture net;
  net.server.parts["first"] = std::string(60, '1');
  net.server.parts["second"] = std::string(50, '2');
  ASSERT_EQ(net.Open(), 0);
  net.package.SetNetMaxCacheSize(1);
  // The limit of 1 clears out OFD.xml again, which leaves exactly these 60 bytes.
  net.Read("/first");
  ASSERT_EQ(net.package.GetNetActualCacheSize(), 60u);
  net.package.SetNetMaxCacheSize(100);
  net.Read("/second");
  // 60 + 50 = 110 is over 100, so the first part goes and only the 50 new bytes remain.
  EXPECT_EQ(net.package.GetNetActualCacheSize(), 50u);
  EXPECT_EQ(net.Read("/first"), std::string(60, '1'));
  // One call for the original read and one after the eviction.
  EXPECT_EQ(net.server.calls["first"], 2);
}

TEST(NetCache, UseMakesAPartTheNewest) {
  NetFixture net;
  for (const char* name : {"a", "b", "c", "d"}) net.server.parts[name] = std::string(30, name[0]);
  ASSERT_EQ(net.Open(), 0);
  net.package.SetNetMaxCacheSize(1);
  net.Read("/a");
  net.package.SetNetMaxCacheSize(100);
  net.Read("/b");
  net.Read("/c");
  // a is the oldest until it is used again, through an existence test here.
  EXPECT_EQ(net.package.ExistStream("/a"), 1);
  // The order is now b, c, a with 90 bytes held, and 30 more would make 120. Dropping b frees 30,
  // a third of 90, so c and a stay.
  net.Read("/d");
  COFD_NetLoader* loader = net.Loader();
  EXPECT_EQ(loader->IsCached("b"), 0);
  EXPECT_EQ(loader->IsCached("a"), 1);
  EXPECT_EQ(loader->IsCached("c"), 1);
  EXPECT_EQ(net.Read("/a"), std::string(30, 'a'));
  // Still the first fetch: both the existence test and the last read were served from the cache.
  EXPECT_EQ(net.server.calls["a"], 1);
  EXPECT_EQ(net.server.calls["b"], 1);
}

TEST(NetCache, APartLargerThanTheLimitIsCached) {
  NetFixture net;
  net.server.parts["big"] = std::string(200, 'b');
  ASSERT_EQ(net.Open(), 0);
  net.package.SetNetMaxCacheSize(1);
  net.Read("/big");
  EXPECT_EQ(net.package.GetNetActualCacheSize(), 200u);
  // Changing the limit evicts nothing by itself. The 200 bytes stay although they exceed 100, and
  // the next read finds them without a host call.
  net.package.SetNetMaxCacheSize(100);
  EXPECT_EQ(net.Read("/big"), std::string(200, 'b'));
  EXPECT_EQ(net.server.calls["big"], 1);
}

TEST(NetCache, LimitZeroNeverEvicts) {
  NetFixture net;
  for (int i = 0; i < 50; ++i) net.server.parts["p" + std::to_string(i)] = std::string(1000, 'x');
  ASSERT_EQ(net.Open(), 0);
  // Zero stands for no limit, not for an empty cache.
  net.package.SetNetMaxCacheSize(0);
  uint64_t start = net.package.GetNetActualCacheSize();
  for (int i = 0; i < 50; ++i) net.Read(("/p" + std::to_string(i)).c_str());
  EXPECT_EQ(net.package.GetNetActualCacheSize(), start + 50000u);
  // A second pass over all the parts would raise the call counts if a single one had been dropped.
  for (int i = 0; i < 50; ++i) net.Read(("/p" + std::to_string(i)).c_str());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(net.server.calls["p" + std::to_string(i)], 1);
}

TEST(NetLoad, ASecondOpeningReplacesTheFirst) {
  NetFixture net;
  net.server.parts["only-first"] = "1";
  ASSERT_EQ(net.Open(), 0);
  COFD_NetLoader* first = net.Loader();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(net.Read("/only-first"), "1");
  PartServer other;
  // Three documents instead of two make it visible which server's OFD.xml is in use.
  other.parts["OFD.xml"] = MakeOFDXml(3);
  ASSERT_EQ(net.package.LoadFromNetStream(&other), 0);
  EXPECT_EQ(net.package.GetDocumentCount(), 3);
  EXPECT_EQ(net.Read("/only-first"), "");
  // The request reached the new server, so the "1" cached under the same location by the first
  // loader was not used.
  EXPECT_EQ(other.calls["only-first"], 1);
  // The first loader was deleted (the leak checker sees it otherwise); its
  // cache is gone with it.
  EXPECT_EQ(net.package.GetNetActualCacheSize(), uint64_t(other.parts["OFD.xml"].size()));
}

TEST(NetLoad, OpeningAZipAfterwardsLeavesTheNetwork) {
  NetFixture net;
  ASSERT_EQ(net.Open(), 0);
  // The zip and the host use the same location with different content, so each read shows where
  // its data came from.
  std::vector<uint8_t> zip = MakeZip({{"OFD.xml", MakeOFDXml(1)}, {"Doc_0/Document.xml", "<zip/>"}});
  ASSERT_EQ(net.package.LoadFromBuffer(zip.data(), unsigned(zip.size()), ""), 0);
  // Opening the zip has to remove the loader, or reads would still go to the host.
  EXPECT_EQ(net.Loader(), nullptr);
  EXPECT_EQ(net.Read("/Doc_0/Document.xml"), "<zip/>");
  // And a zip package can go to the network.
  net.server.parts["Doc_0/Document.xml"] = "<net/>";
  ASSERT_EQ(net.Open(), 0);
  EXPECT_EQ(net.Read("/Doc_0/Document.xml"), "<net/>");
  EXPECT_EQ(net.package.GetZip(), nullptr);
}

TEST(NetLoad, DestroyingThePackageDeletesItsLoader) {
  PartServer server;
  server.parts["OFD.xml"] = MakeOFDXml(1);
  COFD_Package::SetNetSyncLoadFunc(&PartServer::Serve);
  // The package lives in storage of the test's own, so its address stays
  // valid (and unused by anything else) after the destructor has run.
  void* storage = CA_AllocMemory(sizeof(COFD_Package));
  ASSERT_NE(storage, nullptr);
  // Placement new separates the object's lifetime from its memory, so the destructor is called by
  // hand and the storage is freed on its own afterwards.
  COFD_Package* package = new (storage) COFD_Package;
  ASSERT_EQ(package->LoadFromNetStream(&server), 0);
  ASSERT_NE(COFD_NetLoaderMgr::GetNetLoaderMgr()->GetNetLoader(package), nullptr);
  // Closing keeps the loader: reads still go to the network.
  package->ClosePackage();
  // Added only after the close, so the read below cannot be answered from the cache and has to
  // call the hook.
  server.parts["a"] = "a";
  EXPECT_EQ(ReadAndRelease(package->LoadRawStream(nullptr, "/a", 1)), "a");
  package->~COFD_Package();
  EXPECT_EQ(COFD_NetLoaderMgr::GetNetLoaderMgr()->GetNetLoader(package), nullptr);
  CA_FreeMemory(storage);
  // No fixture is used here, so the test itself has to take the hook out for the tests that
  // follow.
  COFD_Package::SetNetSyncLoadFunc(nullptr);
}

TEST(NetLoad, LoaderWithoutCallback) {
  COFD_Package package;
  // Any non-null handle serves, since without a hook nobody receives it. The opening fails like
  // one with a missing OFD.xml, and the loader is registered all the same.
  ASSERT_EQ(package.LoadFromNetStream(&package), -2);
  COFD_NetLoader* loader = COFD_NetLoaderMgr::GetNetLoaderMgr()->GetNetLoader(&package);
  ASSERT_NE(loader, nullptr);
  CCA_BinaryBuf out;
  EXPECT_EQ(loader->LoadData("OFD.xml", out), 0);
  // A failed load leaves neither an entry nor any bytes in the cache.
  EXPECT_EQ(loader->IsCached("OFD.xml"), 0);
  EXPECT_EQ(loader->GetActualCacheSize(), 0u);
}
