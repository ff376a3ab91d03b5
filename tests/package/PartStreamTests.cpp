// Part streams by location: normalisation, "Runtime/" parts, listings,
// removal, versioned writes and packages without a zip.
#include <string>
#include <vector>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::MakeOFDXml;
using ofdkit_test::OpenedPackage;
using ofdkit_test::ReadAndRelease;
using ofdkit_test::ZipFixtureEntry;

namespace {

// The entries are near misses of one another: a slash and a backslash spelling, Doc_0 beside
// Doc_10, and "Runtime" and "Runtim" beside the "Runtime/" prefix. Listings compares names in this
// order, so an entry added under Doc_0 or Doc_1 changes its expected lists.
std::vector<ZipFixtureEntry> Parts() {
  return {
      {"OFD.xml", MakeOFDXml(1)},
      {"Doc_0/", "", 0},
      {"Doc_0/Document.xml", "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"},
      {"Doc_0\\Document.xml", "backslash"},
      {"Doc_0/Res/empty.bin", "", 0},
      {"Doc_0/Res/image.png", "png", 0},
      {"Doc_10/Document.xml", "ten"},
      {"Runtime", "seven"},
      {"Runtim", "six"},
  };
}

// The array starts empty, so the result is exactly what the call appended, in the package's order.
// A null directory is passed on as it is.
std::vector<std::string> List(COFD_Package& package, const char* directory) {
  CCA_ObjArrayTemplate<CCA_String> found;
  package.RetrieveAllLocationsForDir(directory, found);
  std::vector<std::string> out;
  for (int i = 0; i < found.GetSize(); ++i) out.push_back(found[i].ToStdString());
  return out;
}

}  // namespace

TEST(PartStreams, LeadingCharactersAreSkipped) {
  OpenedPackage p(Parts());
  ASSERT_EQ(p.result, 0);
  const std::string document = "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"/>";
  // Blanks, dots, slashes and backslashes before the name are dropped in any mix:
  // "\t.//\\Doc_0/Document.xml" loses five characters and still finds the part.
  for (const char* location : {"/Doc_0/Document.xml", "Doc_0/Document.xml", "./Doc_0/Document.xml",
                               " /Doc_0/Document.xml", "\\Doc_0/Document.xml", "\t.//\\Doc_0/Document.xml"}) {
    EXPECT_EQ(p.Read(location), document) << location;
    EXPECT_EQ(p->ExistStream(location), 1) << location;
  }
  // Inner separators stay as written.
  EXPECT_EQ(p.Read("\\Doc_0\\Document.xml"), "backslash");
  // The location a write returns has one leading slash however the caller spelled it, so it can
  // differ from the text passed in.
  EXPECT_EQ(p.Write("./Doc_0/new.xml", "new"), "/Doc_0/new.xml");
  EXPECT_EQ(p.Read("Doc_0/new.xml"), "new");
  // Names are compared case-sensitively.
  EXPECT_EQ(p->ExistStream("/doc_0/document.xml"), 0);

  // These locations consist of skipped characters alone, so no name is left. Loading gives null,
  // the existence test 0 and a write an empty location, which is how a caller sees that nothing
  // was stored.
  for (const char* nothing : {"/", "./", "", " . / "}) {
    EXPECT_EQ(p->LoadRawStream(nullptr, nothing, 1), nullptr) << nothing;
    EXPECT_EQ(p->ExistStream(nothing), 0) << nothing;
    EXPECT_TRUE(p.Write(nothing, "x").IsEmpty()) << nothing;
  }
  // A null location is handled like an empty one in each of these calls. The removal returns
  // nothing to check; the test only needs it to come back.
  EXPECT_EQ(p->LoadRawStream(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(p->ExistStream(nullptr), 0);
  EXPECT_EQ(p->ContainsDir(nullptr), 0);
  EXPECT_TRUE(p->SetRawStream(nullptr, nullptr, nullptr, 0, 0, 0, CA_ZIP_DEFLATE).IsEmpty());
  p->RemoveStream(nullptr, nullptr, 1);
}

// A null reader does not prove that a part is missing: the directory entry exists and still gives
// null, while the empty part gives a reader of size 0. Callers have to check for null before using
// or releasing the result.
TEST(PartStreams, EntriesWithoutData) {
  OpenedPackage p(Parts());
  // A directory entry exists but gives no data.
  EXPECT_EQ(p->ExistStream("/Doc_0/"), 1);
  EXPECT_EQ(p->LoadRawStream(nullptr, "/Doc_0/", 1), nullptr);
  ICA_StreamReader* empty = p->LoadRawStream(nullptr, "/Doc_0/Res/empty.bin", 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0);
  empty->Release();
  EXPECT_EQ(p->LoadRawStream(nullptr, "/missing.xml", 1), nullptr);
  // Neither the directory entry nor the missing part counts as a package error, so probing for
  // optional parts leaves the error code at 0.
  EXPECT_EQ(p->GetErrorCode(), 0);
}

// Parts under "Runtime/" are written, read, found and removed through the usual calls, with or
// without a leading slash, but are kept outside the zip model. The test follows them from the
// write through a saved copy to the closing of the package.
TEST(PartStreams, RuntimeParts) {
  OpenedPackage p(Parts());
  EXPECT_EQ(p.Write("Runtime/Doc_0/x.xml", "in memory"), "/Runtime/Doc_0/x.xml");
  EXPECT_EQ(p.Write("/Runtime/Doc_0/y.xml", "also"), "/Runtime/Doc_0/y.xml");
  EXPECT_EQ(p.Read("/Runtime/Doc_0/x.xml"), "in memory");
  EXPECT_EQ(p->ExistStream("Runtime/Doc_0/x.xml"), 1);
  // The zip model stores names without the leading slash, so this is the name the part would have
  // had there.
  EXPECT_EQ(p->GetZip()->GetEntry("Runtime/Doc_0/x.xml"), nullptr);

  // "Runtime" and "Runtim" are ordinary parts, and so is "runtime/".
  EXPECT_EQ(p.Read("/Runtime"), "seven");
  EXPECT_EQ(p.Read("/Runtim"), "six");
  // The prefix is compared with case, so this part goes into the zip model and later serves as the
  // control that the written copy does carry new parts.
  EXPECT_EQ(p.Write("/runtime/z.xml", "plain"), "/runtime/z.xml");
  EXPECT_NE(p->GetZip()->GetEntry("runtime/z.xml"), nullptr);

  // The runtime test of a directory is made before leading characters are skipped.
  EXPECT_EQ(p->ContainsDir("Runtime/Doc_0"), 1);
  // With the slash in front, the directory is looked up among the zip entries, and none of those
  // begins with "Runtime/Doc_0".
  EXPECT_EQ(p->ContainsDir("/Runtime/Doc_0"), 0);
  EXPECT_EQ(p->ContainsDir("Runtime/Doc_1"), 0);

  // The zip model written out (as a save writes it) holds no runtime part.
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = CCA_Context::Get()->GetZipFactory()->CreateZipCreator(writer);
  // The writer gets the model and the original archive bytes separately, so p.bytes has to stay
  // alive until the copy is finished.
  ICA_StreamReader* source = ICA_StreamReader::CreateMemoryStreamReader(p.bytes.data(), p.bytes.size());
  ASSERT_EQ(creator->WriteZip(p->GetZip(), source, 0, 0), 1);
  ASSERT_EQ(creator->Finish(), 1);
  creator->Release();
  source->Release();
  // The bytes are copied because the buffer belongs to the writer, which is released next. The
  // vector is declared before the reopened package and so outlives it, whether or not the package
  // keeps pointing into it.
  std::vector<uint8_t> saved(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  writer->Release();
  COFD_Package reopened;
  ASSERT_EQ(reopened.LoadFromBuffer(saved.data(), unsigned(saved.size()), ""), 0);
  EXPECT_EQ(reopened.ExistStream("/Runtime/Doc_0/x.xml"), 0);
  EXPECT_EQ(ReadAndRelease(reopened.LoadRawStream(nullptr, "/runtime/z.xml", 1)), "plain");

  // Removing one runtime part leaves its neighbour in the same folder, which is still needed for
  // the check after closing.
  p->RemoveStream(nullptr, "Runtime/Doc_0/x.xml", 1);
  EXPECT_EQ(p->ExistStream("Runtime/Doc_0/x.xml"), 0);
  EXPECT_EQ(p->ExistStream("Runtime/Doc_0/y.xml"), 1);

  // Runtime parts live until the package closes.
  p->ClosePackage();
  EXPECT_EQ(p->ExistStream("Runtime/Doc_0/y.xml"), 0);
}

// A listing returns locations with a leading slash, in archive order, and leaves out the entries
// without data: "Doc_0/" and "Doc_0/Res/empty.bin" match the prefix "Doc_0" but do not appear.
TEST(PartStreams, Listings) {
  OpenedPackage p(Parts());
  using Names = std::vector<std::string>;
  EXPECT_EQ(List(*p, "/Doc_0"),
            (Names{"/Doc_0/Document.xml", "/Doc_0\\Document.xml", "/Doc_0/Res/image.png"}));
  // A plain prefix test: Doc_1 also takes Doc_10.
  EXPECT_EQ(List(*p, "Doc_1"), (Names{"/Doc_10/Document.xml"}));
  // Falling back to ignoring case.
  EXPECT_EQ(List(*p, "/doc_0/res"), (Names{"/Doc_0/Res/image.png"}));
  // "/" is reduced to an empty prefix, which lists nothing rather than the whole package.
  EXPECT_EQ(List(*p, "/"), Names{});
  EXPECT_EQ(List(*p, nullptr), Names{});
  EXPECT_EQ(List(*p, "/Nothing"), Names{});

  CCA_ObjArrayTemplate<CCA_String> out;
  // Results are appended and the array is not cleared first: "kept" stays at index 0 and the one
  // match under Doc_10 makes the size 2. A caller who reuses an array has to empty it.
  out.Add("kept");
  p->RetrieveAllLocationsForDir("Doc_10", out);
  ASSERT_EQ(out.GetSize(), 2);
  EXPECT_EQ(out[0], "kept");

  // A directory is found by the entries below it and also when the case differs, unlike
  // ExistStream, which compares part names with case.
  EXPECT_EQ(p->ContainsDir("/Doc_0/Res"), 1);
  EXPECT_EQ(p->ContainsDir("/DOC_0/RES"), 1);
  EXPECT_EQ(p->ContainsDir("/Doc_2"), 0);
  EXPECT_EQ(p->ContainsDir(""), 0);
}

// Covers the life of ordinary parts: replacing one, choosing its compression method, writing from
// a reader, loading as XML and removing.
TEST(PartStreams, WritesAndRemovals) {
  OpenedPackage p(Parts());
  EXPECT_EQ(p.Write("/Doc_0/Document.xml", "replaced"), "/Doc_0/Document.xml");
  EXPECT_EQ(p.Read("/Doc_0/Document.xml"), "replaced");
  ICA_StreamReader* data = ofdkit_test::MakeReader("stored part");
  EXPECT_EQ(p->SetRawStream(nullptr, "/Doc_0/stored.bin", data, 0, 0, 0, CA_ZIP_STORED), "/Doc_0/stored.bin");
  // The reader is released before the part is read back, so the package cannot be relying on the
  // caller's reference.
  data->Release();
  ASSERT_NE(p->GetZip()->GetEntry("Doc_0/stored.bin"), nullptr);
  EXPECT_EQ(p->GetZip()->GetEntry("Doc_0/stored.bin")->GetMethod(), CA_ZIP_STORED);
  EXPECT_EQ(p.Read("/Doc_0/stored.bin"), "stored part");

  // The reader handed in is not taken over, and a reader positioned past its
  // start gives what lies after the position.
  ICA_StreamReader* partial = ofdkit_test::MakeReader("0123456789");
  partial->SetPosition(4);
  p->SetRawStream(nullptr, "/Doc_0/partial.txt", partial, 0, 0, 0, CA_ZIP_DEFLATE);
  partial->Release();
  EXPECT_EQ(p.Read("/Doc_0/partial.txt"), "456789");

  ICA_XMLDoc* xml = p->LoadXMLDoc(nullptr, "/OFD.xml", 1);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(xml->GetRoot()->GetTag(), "OFD");
  xml->Release();
  // A part that is not XML gives null just as a missing one does, and neither sets the package's
  // error code. A caller who must tell them apart has to ask ExistStream.
  EXPECT_EQ(p->LoadXMLDoc(nullptr, "/Doc_0/stored.bin", 1), nullptr);
  EXPECT_EQ(p->LoadXMLDoc(nullptr, "/missing.xml", 1), nullptr);
  EXPECT_EQ(p->GetErrorCode(), 0);

  p->RemoveStream(nullptr, "/Doc_0/stored.bin", 1);
  EXPECT_EQ(p->ExistStream("/Doc_0/stored.bin"), 0);
  // Removing a part that does not exist changes nothing, as the check of a remaining part shows.
  p->RemoveStream(nullptr, "/never/there.xml", 1);
  EXPECT_EQ(p->ExistStream("/Doc_0/Document.xml"), 1);
}

// One call takes a mixed list: zip parts, a runtime part, a missing name, a location with no name
// in it and a duplicate. The entries that match nothing must not stop the rest from being removed.
TEST(PartStreams, RemovedTogether) {
  OpenedPackage p(Parts());
  ASSERT_EQ(p.Write("Runtime/Doc_0/x.xml", "in memory"), "/Runtime/Doc_0/x.xml");
  CCA_ObjArrayTemplate<CCA_String> locations;
  for (const char* location : {"/Doc_0/Res/image.png", "./Doc_10/Document.xml", "Runtime/Doc_0/x.xml",
                               "/never/there.xml", "/", "/Doc_0/Res/image.png"})
    locations.Add(location);
  p->RemoveStreams(nullptr, locations, 1);
  for (const char* gone : {"/Doc_0/Res/image.png", "/Doc_10/Document.xml", "Runtime/Doc_0/x.xml"})
    EXPECT_EQ(p->ExistStream(gone), 0) << gone;
  // These are neighbours of the removed parts, including the backslash spelling, and show that
  // removal takes exact names and not prefixes.
  for (const char* kept : {"/Doc_0/Document.xml", "/Doc_0/Res/empty.bin", "/Doc_0\\Document.xml", "/Runtim"})
    EXPECT_EQ(p->ExistStream(kept), 1) << kept;
}

TEST(PartStreams, PackageWithoutZip) {
  // A fresh package, a closed one, or one parked on PDF input has no zip to
  // write into: writes fail and removals do nothing, without a crash.
  COFD_Package fresh;
  ICA_StreamReader* data = ofdkit_test::MakeReader("x");
  EXPECT_TRUE(fresh.SetRawStream(nullptr, "/a.xml", data, 0, 0, 0, CA_ZIP_DEFLATE).IsEmpty());
  fresh.RemoveStream(nullptr, "/a.xml", 1);
  EXPECT_EQ(fresh.ExistStream("/a.xml"), 0);
  EXPECT_EQ(fresh.LoadRawStream(nullptr, "/a.xml", 1), nullptr);
  EXPECT_EQ(fresh.ContainsDir("/"), 0);
  // Runtime parts need no zip of the package.
  EXPECT_EQ(fresh.SetRawStream(nullptr, "Runtime/a.xml", data, 0, 0, 0, CA_ZIP_DEFLATE), "/Runtime/a.xml");
  EXPECT_EQ(ReadAndRelease(fresh.LoadRawStream(nullptr, "Runtime/a.xml", 1)), "x");

  OpenedPackage closed(Parts());
  closed->ClosePackage();
  EXPECT_TRUE(closed->SetRawStream(nullptr, "/Doc_0/Document.xml", data, 0, 0, 0, CA_ZIP_DEFLATE).IsEmpty());
  closed->RemoveStream(nullptr, "/Doc_0/Document.xml", 0);
  data->Release();
}

TEST(VersionedWrites, LocationOfTheLoadedVersion) {
  ICA_XMLDoc* xml = CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc();
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Version");
  xml->SetRoot(node);
  COFD_Version version(nullptr, node);
  COFD_Document document;

  OpenedPackage p(Parts());
  // At the original version (none loaded, or Index 0) versioned writes keep their location.
  EXPECT_EQ(p.Write("/Doc_0/Pages/Page_0/Content.xml", "v0", &document, 1), "/Doc_0/Pages/Page_0/Content.xml");
  // The node carries no Index yet, which counts as the original version, just like having no
  // version loaded.
  document.SetLoadedVersion(&version);
  EXPECT_EQ(document.IsLoadedOriginalVersion(), 1);
  EXPECT_EQ(p.Write("/Doc_0/Pages/Page_0/Content.xml", "v0", &document, 1), "/Doc_0/Pages/Page_0/Content.xml");

  // The document refers to this same version object, so changing its index takes effect without
  // loading it again. Content.xml then becomes Content_2.xml, and the old part keeps "v0". The
  // caller must go on with the returned location, because the one it asked for still holds the
  // earlier content.
  version.SetIndex(2);
  EXPECT_EQ(document.IsLoadedOriginalVersion(), 0);
  EXPECT_EQ(p.Write("/Doc_0/Pages/Page_0/Content.xml", "v2", &document, 1), "/Doc_0/Pages/Page_0/Content_2.xml");
  EXPECT_EQ(p.Read("/Doc_0/Pages/Page_0/Content_2.xml"), "v2");
  EXPECT_EQ(p.Read("/Doc_0/Pages/Page_0/Content.xml"), "v0");
  // Unversioned writes, and writes without a document, go where they are told.
  EXPECT_EQ(p.Write("/Doc_0/a.xml", "a", &document, 0), "/Doc_0/a.xml");
  EXPECT_EQ(p.Write("/Doc_0/b.xml", "b", nullptr, 1), "/Doc_0/b.xml");
  // Reads on behalf of a document take its lock and give the same bytes.
  EXPECT_EQ(ReadAndRelease(p->LoadRawStream(&document, "/Doc_0/a.xml", 1)), "a");
  xml->Release();
}

// The index goes before the extension as "_n" and replaces whatever follows an underscore in the
// file name, digits or not: at index 3 image_x.png becomes image_3.png. Underscores in folder
// names do not count, so /Doc_0/README becomes /Doc_0/README_3. Index 0 and an empty location
// change nothing.
TEST(VersionedWrites, MakeVersionLoc) {
  ICA_XMLDoc* xml = CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc();
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Version");
  xml->SetRoot(node);
  COFD_Version version(nullptr, node);
  COFD_Document document;
  struct Case {
    int index;
    const char* location;
    const char* expected;
  };
  const Case cases[] = {
      {2, "/Doc_0/Document.xml", "/Doc_0/Document_2.xml"},
      {2, "/Doc_0/Pages/Page_0/Content_1.xml", "/Doc_0/Pages/Page_0/Content_2.xml"},
      {1, "/Doc_0/Pages/Page_0/Content_1.xml", "/Doc_0/Pages/Page_0/Content_1.xml"},
      {1, "/Doc_0/Res/image_12.png", "/Doc_0/Res/image_1.png"},
      {12, "/Doc_0/Res/image_12.png", "/Doc_0/Res/image_12.png"},
      {0, "/Doc_0/Res/image_x.png", "/Doc_0/Res/image_x.png"},
      {3, "/Doc_0/Res/image_x.png", "/Doc_0/Res/image_3.png"},
      {3, "Doc_0/Document.xml", "Doc_0/Document_3.xml"},
      {3, "/Doc_0/README", "/Doc_0/README_3"},
      {3, "", ""},
  };
  // One version object serves all cases; its index is set anew each time, so the cases do not
  // depend on their order.
  for (const Case& c : cases) {
    version.SetIndex(c.index);
    EXPECT_EQ(document.MakeVersionLoc(c.location, &version), c.expected) << c.location << " at " << c.index;
  }
  // Without a version the loaded one counts, and only when it is not the original.
  EXPECT_EQ(document.MakeVersionLoc("/Doc_0/Document.xml", nullptr), "/Doc_0/Document.xml");
  document.SetLoadedVersion(&version);
  version.SetIndex(0);
  EXPECT_EQ(document.MakeVersionLoc("/Doc_0/Document.xml", nullptr), "/Doc_0/Document.xml");
  // Set after the version was handed to the document, and still seen by the next call, because the
  // document does not keep a copy of the index.
  version.SetIndex(4);
  EXPECT_EQ(document.MakeVersionLoc("/Doc_0/Document.xml", nullptr), "/Doc_0/Document_4.xml");
  xml->Release();
}
