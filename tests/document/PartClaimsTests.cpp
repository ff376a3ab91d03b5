// The record of which kind each part is read as, taken by several loads of
// one document: each load tells its own repeats, never those of another.
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "base/core/CA_TestHooks.h"
#include "document/OFD_PartClaims.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;

namespace {

// OnePageDocument puts neither part into the package, so claims go by name and need no existing
// part.
const char kPartA[] = "/Doc_0/Res/A.xml";
const char kPartB[] = "/Doc_0/Res/B.xml";

LoadedDocument OnePageDocument() {
  return LoadedDocument({{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
                         {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))}});
}

TEST(PartClaims, OneLoadTellsRepeatsAndOtherKinds) {
  LoadedDocument loaded = OnePageDocument();
  ASSERT_EQ(loaded.result, 0);
  // Loading the document has already claimed its own part. The OTHERKIND answers below rest on
  // this.
  ASSERT_EQ(OFD_PartClaims::KindOf(loaded.get(), "/Doc_0/Document.xml"), OFD_PARTKIND_DOCUMENT);
  OFD_PartClaims claims(loaded.get(), OFD_PARTKIND_RESOURCE);
  EXPECT_EQ(claims.Take(kPartA), OFD_PartClaims::OFD_CLAIM_NEW);
  // Another spelling of the same entry is the same part.
  EXPECT_EQ(claims.Take("Doc_0/Res/A.xml"), OFD_PartClaims::OFD_CLAIM_REPEAT);
  EXPECT_EQ(claims.Take("/Doc_0/Document.xml"), OFD_PartClaims::OFD_CLAIM_OTHERKIND);
  // Asked twice on purpose: a part refused for its kind is not remembered as taken, so the answer
  // does not turn into a repeat.
  EXPECT_EQ(claims.Take("/Doc_0/Document.xml"), OFD_PartClaims::OFD_CLAIM_OTHERKIND);
  EXPECT_EQ(OFD_PartClaims::KindOf(loaded.get(), kPartA), OFD_PARTKIND_RESOURCE);
  // Claim answers whether the kind fits and, unlike Take, tells no repeats. The refused call
  // leaves the recorded kind as it was.
  EXPECT_FALSE(OFD_PartClaims::Claim(loaded.get(), kPartA, OFD_PARTKIND_SIGNATURE));
  EXPECT_TRUE(OFD_PartClaims::Claim(loaded.get(), kPartA, OFD_PARTKIND_RESOURCE));
}

TEST(PartClaims, LoadsOfOneKindKeepTheirOwnRepeats) {
  LoadedDocument loaded = OnePageDocument();
  ASSERT_EQ(loaded.result, 0);
  // Claimed before any load: every load takes it once.
  ASSERT_TRUE(OFD_PartClaims::Claim(loaded.get(), kPartB, OFD_PARTKIND_RESOURCE));
  // All three live at the same time on one document, so their steps can be mixed below.
  OFD_PartClaims first(loaded.get(), OFD_PARTKIND_RESOURCE);
  OFD_PartClaims second(loaded.get(), OFD_PARTKIND_RESOURCE);
  OFD_PartClaims other(loaded.get(), OFD_PARTKIND_SIGNATURE);
  // The order of the steps matters. Step 1 has the second load take A after the first did, and
  // steps 5 to 8 take B, claimed beforehand, once as new in each load.
  struct Step {
    OFD_PartClaims* claims;
    const char* location;
    OFD_PartClaims::Result result;
  } steps[] = {
      {&first, kPartA, OFD_PartClaims::OFD_CLAIM_NEW},       {&second, kPartA, OFD_PartClaims::OFD_CLAIM_NEW},
      {&first, kPartA, OFD_PartClaims::OFD_CLAIM_REPEAT},    {&second, kPartA, OFD_PartClaims::OFD_CLAIM_REPEAT},
      {&other, kPartA, OFD_PartClaims::OFD_CLAIM_OTHERKIND}, {&second, kPartB, OFD_PartClaims::OFD_CLAIM_NEW},
      {&first, kPartB, OFD_PartClaims::OFD_CLAIM_NEW},       {&first, kPartB, OFD_PartClaims::OFD_CLAIM_REPEAT},
      {&second, kPartB, OFD_PartClaims::OFD_CLAIM_REPEAT},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    EXPECT_EQ(steps[i].claims->Take(steps[i].location), steps[i].result) << "step " << i;
  // A later load starts afresh.
  OFD_PartClaims later(loaded.get(), OFD_PARTKIND_RESOURCE);
  // The first two loads still exist here, and their repeats do not reach this one.
  EXPECT_EQ(later.Take(kPartA), OFD_PartClaims::OFD_CLAIM_NEW);
  EXPECT_EQ(later.Take(kPartA), OFD_PartClaims::OFD_CLAIM_REPEAT);
  EXPECT_EQ(OFD_PartClaims::KindOf(loaded.get(), kPartA), OFD_PARTKIND_RESOURCE);
}

TEST(PartClaims, WithoutDocumentOrNameRepeatsAreStillTold) {
  LoadedDocument loaded = OnePageDocument();
  ASSERT_EQ(loaded.result, 0);
  // With no document there is no shared record to ask, so repeats have to be known from the claims
  // object itself.
  COFD_Document* documents[] = {nullptr, loaded.get()};
  for (COFD_Document* document : documents) {
    OFD_PartClaims claims(document, OFD_PARTKIND_ANNOTATIONPAGE);
    for (const char* location : {kPartA, ""}) {
      EXPECT_EQ(claims.Take(location), OFD_PartClaims::OFD_CLAIM_NEW) << location;
      EXPECT_EQ(claims.Take(location), OFD_PartClaims::OFD_CLAIM_REPEAT) << location;
    }
  }
  // An empty name is tracked within a load but gets no kind in the document's record.
  EXPECT_EQ(OFD_PartClaims::KindOf(loaded.get(), ""), 0);
}

TEST(PartClaims, RunningOutOfMemoryNeverRefusesAFirstEntry) {
  for (long n = 0; n < 16; ++n) {
    LoadedDocument loaded = OnePageDocument();
    ASSERT_EQ(loaded.result, 0);
    OFD_PartClaims claims(loaded.get(), OFD_PARTKIND_RESOURCE);
    OFD_PartClaims::Result result;
    {
      // Just the first Take runs short of memory; loading and the checks lie outside the block.
      CA_ScopedAllocationFailure failure(n);
      result = claims.Take(kPartA);
    }
    EXPECT_EQ(result, OFD_PartClaims::OFD_CLAIM_NEW) << n;
    int kind = OFD_PartClaims::KindOf(loaded.get(), kPartA);
    // The record may have missed the entry, but it must not hold a wrong kind.
    EXPECT_TRUE(kind == 0 || kind == OFD_PARTKIND_RESOURCE) << n;
    EXPECT_EQ(OFD_PartClaims::KindOf(loaded.get(), "/Doc_0/Document.xml"), OFD_PARTKIND_DOCUMENT) << n;
    // New and repeat are both acceptable here, depending on what the first call managed to note
    // down.
    EXPECT_NE(claims.Take(kPartA), OFD_PartClaims::OFD_CLAIM_OTHERKIND) << n;
  }
}

}  // namespace
