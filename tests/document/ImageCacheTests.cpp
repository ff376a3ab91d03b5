// The document's image cache: limits, which bitmap a request gets, counted
// references, clearing and removal, and memory running out on an addition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/document/COFD_Document.h"

namespace {

// A document with stand-alone image media, each keyed by its own location.
struct Cache {
  // Declared before media, so it is destroyed after them: the media are created with a pointer to
  // this document.
  COFD_Document document;
  std::vector<std::unique_ptr<COFD_MultiMedia>> media;

  // Makes a new object on each call, even for a location used before, which lets the tests look up
  // one key through different media. The returned pointer stays valid as the vector grows, because
  // only the unique_ptrs move.
  COFD_MultiMedia* Media(const char* location) {
    media.emplace_back(COFD_MultiMedia::CreateForStamp(&document));
    media.back()->SetMediaFile(location);
    return media.back().get();
  }
  // A new bitmap offered for the media; null when the cache refused it (and freed it).
  CCA_Dib* Add(COFD_MultiMedia* target, int width, int height, CCA_Size recorded) {
    CCA_Dib* dib = CCA_Dib::Create(width, height);
    // A taken bitmap leaves the caller holding one reference. A test must close it once before the
    // cache may free it under pressure or in a partial clear.
    if (document.AddCachedImage(target, dib, recorded)) return dib;
    document.CloseCachedImage(dib);
    return nullptr;
  }
  // Records the bitmap's own size, so the bitmap counts as full size and serves a request of
  // whatever size.
  CCA_Dib* Add(COFD_MultiMedia* target, int width, int height) {
    return Add(target, width, height, CCA_Size(width, height));
  }
};

}  // namespace

TEST(ImageCache, LimitsAreComputedInSixtyFourBits) {
  Cache cache;
  EXPECT_EQ(cache.document.GetImageCacheMaxSize(), 524288000);
  EXPECT_EQ(cache.document.GetImageCacheLimit(), 4194304);
  // 4096 MB is 4096 * 1048576 = 2^32 bytes, the first whole number of megabytes that a 32-bit
  // product would wrap to 0.
  cache.document.SetImageCacheMaxSize(4096);
  EXPECT_EQ(cache.document.GetImageCacheMaxSize(), 4294967296LL);
  cache.document.SetImageCacheMaxSize(65535);
  EXPECT_EQ(cache.document.GetImageCacheMaxSize(), 65535LL * 1048576);
  // 65535 * 65535 is 4294836225, beyond the range of a signed 32-bit int.
  cache.document.SetImageCacheLimit(65535, 65535);
  EXPECT_EQ(cache.document.GetImageCacheLimit(), 65535LL * 65535);
}

TEST(ImageCache, BitmapsArePixelCountedAgainstTheLimit) {
  Cache cache;
  COFD_MultiMedia* media = cache.Media("/a.png");
  // The limit is a pixel count, 2048 * 2048 = 4194304. A bitmap of exactly that many pixels is
  // refused, while 2048 x 2047 = 4192256 is taken. The cache size checked below is in bytes, at 4
  // per pixel.
  cache.document.SetImageCacheLimit(2048, 2048);
  // The product must stay below the limit.
  EXPECT_EQ(cache.Add(media, 2048, 2048), nullptr);
  CCA_Dib* taken = cache.Add(media, 2048, 2047);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 2048LL * 2047 * 4);
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size(2048, 2047)), taken);
  // Two closes, one for the reference from the addition and one for the lookup.
  cache.document.CloseCachedImage(taken);
  cache.document.CloseCachedImage(taken);
  // A limit of 0 lets nothing in; turning the cache off does the same.
  cache.document.SetImageCacheLimit(0, 100);
  EXPECT_EQ(cache.Add(cache.Media("/b.png"), 1, 1), nullptr);
  cache.document.SetImageCacheLimit(100, 100);
  // The pixel limit of 10000 would admit a 1 x 1 bitmap, so the refusal here comes from the
  // maximum size alone.
  cache.document.SetImageCacheMaxSize(0);
  EXPECT_EQ(cache.Add(cache.Media("/c.png"), 1, 1), nullptr);
  // The first bitmap has no references left by now, yet neither the refused additions nor the
  // lowered limits have pushed it out.
  EXPECT_EQ(cache.document.GetImageCacheSize(), 2048LL * 2047 * 4);
  // Changing a limit frees nothing at once.
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), taken);
  cache.document.CloseCachedImage(taken);
}

TEST(ImageCache, ARequestGetsTheOldestBitmapThatFits) {
  struct Case {
    // The bitmap's real dimensions; recorded is the size passed along with it to AddCachedImage,
    // and may be larger when the bitmap is a reduced one.
    int width, height;
    CCA_Size recorded;
    CCA_Size request;
    bool found;
  } cases[] = {
      // A bitmap with its recorded size serves any request.
      {100, 100, CCA_Size(100, 100), CCA_Size(400, 400), true},
      {100, 100, CCA_Size(100, 100), CCA_Size(10, 10), true},
      // One recorded at another size serves only requests it covers.
      {50, 50, CCA_Size(100, 100), CCA_Size(50, 50), true},
      {50, 50, CCA_Size(100, 100), CCA_Size(30, 50), true},
      {50, 50, CCA_Size(100, 100), CCA_Size(51, 50), false},
      {50, 50, CCA_Size(100, 100), CCA_Size(100, 100), false},
  };
  // For a bitmap whose recorded size differs, both request dimensions must be within the real
  // ones: 30 x 50 fits in 50 x 50, but 51 x 50 fails on width alone. Asking for the recorded 100 x
  // 100 fails too, since the pixels are not there.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request.width) + " x " + std::to_string(c.request.height));
    Cache cache;
    COFD_MultiMedia* media = cache.Media("/a.png");
    CCA_Dib* dib = cache.Add(media, c.width, c.height, c.recorded);
    ASSERT_NE(dib, nullptr);
    const CCA_Dib* found = cache.document.GetCachedImage(media, c.request);
    EXPECT_EQ(found, c.found ? dib : nullptr);
    // In the last two cases found is null, so closing has to accept null.
    cache.document.CloseCachedImage(found);
    EXPECT_EQ(cache.document.GetCachedImage(cache.Media("/b.png"), c.request), nullptr);
  }
  Cache cache;
  COFD_MultiMedia* media = cache.Media("/a.png");
  CCA_Dib* older = cache.Add(media, 10, 10);
  CCA_Dib* newer = cache.Add(media, 20, 20);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size(5, 5)), older);
  // The newer bitmap matches 20 x 20 exactly, but the older one is at its recorded size and
  // therefore fits first. Order of addition decides, not closeness of size.
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size(20, 20)), older);
  // Media naming the same location share its bitmaps.
  EXPECT_EQ(cache.document.GetCachedImage(cache.Media("/a.png"), CCA_Size()), older);
  EXPECT_EQ(cache.document.GetImageCacheSize(), (100 + 400) * 4);
}

TEST(ImageCache, MediaWithoutFileAreKeyedBySignedValueAndWithoutEitherRefused) {
  Cache cache;
  COFD_MultiMedia* seal = cache.Media("");
  seal->SetSignedVMediaFile("/Doc_0/Signs/Sign_0/SignedValue.dat");
  CCA_Dib* dib = cache.Add(seal, 3, 3);
  ASSERT_NE(dib, nullptr);
  // File locations and signed value paths share one key space: a media whose file is the seal's
  // signed value path finds the seal's bitmap.
  COFD_MultiMedia* other = cache.Media("/Doc_0/Signs/Sign_0/SignedValue.dat");
  EXPECT_EQ(cache.document.GetCachedImage(other, CCA_Size()), dib);
  EXPECT_EQ(cache.Add(cache.Media(""), 3, 3), nullptr);
  // A refused bitmap stays with the caller, so the unique_ptr can own it without a double free.
  std::unique_ptr<CCA_Dib> refused(CCA_Dib::Create(1, 1));
  EXPECT_EQ(cache.document.AddCachedImage(nullptr, refused.get(), CCA_Size()), 0);
  EXPECT_EQ(cache.document.GetCachedImage(nullptr, CCA_Size()), nullptr);
}

TEST(ImageCache, ReferencesDecideWhatAClearFrees) {
  Cache cache;
  COFD_MultiMedia* media = cache.Media("/a.png");
  CCA_Dib* held = cache.Add(media, 4, 4);
  CCA_Dib* given = cache.Add(cache.Media("/b.png"), 2, 2);
  // Drops the only reference to the 2 x 2 bitmap. The partial clear then frees its 16 bytes and
  // keeps the 64 of the 4 x 4 one, which is still referenced.
  cache.document.CloseCachedImage(given);
  cache.document.ClearImageRenderCaches(false);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 64);
  // The lookup adds a second reference to the one from the addition, so the bitmap survives the
  // clear after the first close and goes only after the second.
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), held);
  cache.document.CloseCachedImage(held);
  cache.document.ClearImageRenderCaches(false);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 64);
  cache.document.CloseCachedImage(held);
  cache.document.ClearImageRenderCaches(false);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 0);
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), nullptr);

  // A bitmap the cache never held is freed when given back.
  cache.document.CloseCachedImage(CCA_Dib::Create(8, 8));
  // A clear of all frees held bitmaps too.
  cache.Add(media, 4, 4);
  cache.document.ClearImageRenderCaches(true);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 0);
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), nullptr);
}

TEST(ImageCache, RemovalFreesBitmapsWhateverTheirReferences) {
  Cache cache;
  COFD_MultiMedia* media = cache.Media("/a.png");
  COFD_MultiMedia* other = cache.Media("/b.png");
  cache.Add(media, 4, 4);
  cache.Add(media, 2, 2);
  CCA_Dib* kept = cache.Add(other, 3, 3);
  CCA_Dib* single = cache.Add(other, 1, 1);
  EXPECT_EQ(cache.document.GetImageCacheSize(), (16 + 4 + 9 + 1) * 4);
  // Given a media, removal takes out both bitmaps under its key, (16 + 4) * 4 = 80 bytes, although
  // their references were not closed. The pointers returned by those additions must not be used
  // afterwards.
  cache.document.RemoveCachedImage(media);
  EXPECT_EQ(cache.document.GetImageCacheSize(), (9 + 1) * 4);
  EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), nullptr);
  // Given a bitmap, removal takes out that one alone; the 3 x 3 bitmap under the same key stays.
  cache.document.RemoveCachedImage(single);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 9 * 4);
  EXPECT_EQ(cache.document.GetCachedImage(other, CCA_Size()), kept);
  // Bitmaps and media the cache does not hold are left alone.
  std::unique_ptr<CCA_Dib> outside(CCA_Dib::Create(1, 1));
  // The unique_ptr still owns this bitmap, so freeing it here would free it twice.
  cache.document.RemoveCachedImage(outside.get());
  cache.document.RemoveCachedImage(cache.Media("/c.png"));
  EXPECT_EQ(cache.document.GetImageCacheSize(), 9 * 4);
}

TEST(ImageCache, AFullCacheFreesWhatNobodyHoldsBeforeItTakesMore) {
  Cache cache;
  cache.document.SetImageCacheMaxSize(1);
  COFD_MultiMedia* first = cache.Media("/a.png");
  COFD_MultiMedia* second = cache.Media("/b.png");
  COFD_MultiMedia* third = cache.Media("/c.png");
  // 1.5 MB, above the limit once taken.
  CCA_Dib* big = cache.Add(first, 768, 512);
  cache.document.CloseCachedImage(big);
  // The cache already holds 1572864 bytes against a maximum of 1048576, so this addition first
  // frees the unreferenced bitmap. Without the close above, both would remain.
  CCA_Dib* held = cache.Add(second, 768, 512);
  EXPECT_EQ(cache.document.GetCachedImage(first, CCA_Size()), nullptr);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 768 * 512 * 4);
  // Nothing can be freed now; the new one is taken all the same.
  CCA_Dib* over = cache.Add(third, 16, 16);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(cache.document.GetImageCacheSize(), 768 * 512 * 4 + 16 * 16 * 4);
  EXPECT_EQ(cache.document.GetCachedImage(second, CCA_Size()), held);
}

TEST(ImageCache, AnAdditionThatRunsOutOfMemoryLeavesTheCacheAsItWas) {
  bool taken = false;
  int refused = 0;
  // The budget grows by one a round until an addition succeeds, so running out is tried at
  // successive points. A new cache each round keeps one failure from affecting the next.
  for (long budget = 0; budget < 1000 && !taken; ++budget) {
    Cache cache;
    COFD_MultiMedia* media = cache.Media("/a.png");
    CCA_Dib* before = cache.Add(cache.Media("/b.png"), 2, 2);
    ASSERT_NE(before, nullptr);
    CCA_Dib* dib = CCA_Dib::Create(3, 3);
    {
      // The inner block ends the forced failures before the checks, whose own allocations must
      // succeed.
      CA_ScopedAllocationFailure failing(budget);
      taken = cache.document.AddCachedImage(media, dib, CCA_Size(3, 3)) == 1;
    }
    if (taken) {
      EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), dib) << budget;
      EXPECT_EQ(cache.document.GetImageCacheSize(), (4 + 9) * 4) << budget;
    } else {
      ++refused;
      EXPECT_EQ(cache.document.GetCachedImage(media, CCA_Size()), nullptr) << budget;
      EXPECT_EQ(cache.document.GetImageCacheSize(), 4 * 4) << budget;
      // The failed addition did not take the bitmap over, so it is still the test's to free.
      cache.document.CloseCachedImage(dib);
    }
    // Index 1 is the /b.png media, created after /a.png; its bitmap must survive whether or not
    // the addition succeeded.
    EXPECT_EQ(cache.document.GetCachedImage(cache.media[1].get(), CCA_Size()), before) << budget;
  }
  // Shows that the loop ended by a success and not by reaching 1000 rounds; the next check shows
  // that at least one failure was really exercised.
  EXPECT_TRUE(taken);
  EXPECT_GT(refused, 0);
}
