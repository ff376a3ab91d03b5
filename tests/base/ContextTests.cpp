/*
 * Checks that eight threads asking at the same time all receive one shared context and the same
 * XML, ZIP and codec factories from it.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"

namespace {

TEST(ContextTest, HandsOutOneFactoryOfEachKindToAllThreads) {
  struct Seen {
    CCA_Context* context;
    CCA_XMLFactory* xml;
    CCA_ZipFactory* zip;
    CCA_CodecFactory* codec;
  };
  std::vector<Seen> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&seen, t] {
      CCA_Context* context = CCA_Context::Get();
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed; the joins make the results visible to the main thread.
      seen[t] = {context, context->GetXMLFactory(), context->GetZipFactory(), context->GetCodecFactory()};
    });
  for (auto& thread : threads) thread.join();
  for (const Seen& s : seen) {
    EXPECT_EQ(s.context, seen[0].context);
    EXPECT_EQ(s.xml, seen[0].xml);
    EXPECT_EQ(s.zip, seen[0].zip);
    EXPECT_EQ(s.codec, seen[0].codec);
  }
  // The comparisons above would also hold if all pointers were null.
  ASSERT_NE(seen[0].context, nullptr);
  EXPECT_NE(seen[0].xml, nullptr);
  EXPECT_NE(seen[0].zip, nullptr);
  EXPECT_NE(seen[0].codec, nullptr);
  EXPECT_EQ(CCA_Context::Get(), seen[0].context);
  EXPECT_EQ(CCA_Context::Get()->GetXMLFactory(), seen[0].xml);
}

}  // namespace
