/*
 * Builds the small XML parts from which the document tests assemble packages, and starts threads
 * together for tests of concurrent access. The builders paste their arguments in as they are,
 * without escaping, so callers must pass well-formed XML. Prefix and namespace can be varied to
 * load documents that bind them differently.
 */
#include "DocumentFixture.h"

#include <atomic>
#include <thread>

namespace doc_test {

std::string OFDXml(const std::string& docBody) {
  return ofdkit_test::OFDPart("OFD", "<ofd:DocBody>" + docBody + "</ofd:DocBody>", " DocType=\"OFD\" Version=\"1.0\"");
}

std::string DocumentXml(const std::string& body, const std::string& prefix, const std::string& uri) {
  // An empty prefix makes the namespace the default one: Document with xmlns instead of
  // ofd:Document with xmlns:ofd.
  std::string tag = prefix.empty() ? "Document" : prefix + ":Document";
  std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + tag + " " + xmlns + "=\"" + uri + "\">" + body + "</" +
         tag + ">";
}

std::string ResXml(const std::string& body, const std::string& baseLoc, const std::string& prefix,
                   const std::string& uri) {
  std::string tag = prefix.empty() ? "Res" : prefix + ":Res";
  std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // An empty baseLoc leaves the attribute out altogether rather than writing it empty.
  std::string base = baseLoc.empty() ? std::string() : " BaseLoc=\"" + baseLoc + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + tag + " " + xmlns + "=\"" + uri + "\"" + base + ">" + body +
         "</" + tag + ">";
}

// IDs {7, 9} give page 7 at Pages/Page_0/Content.xml and page 9 at Pages/Page_1/Content.xml:
// folders follow the position, not the ID.
std::string PagesXml(const std::vector<unsigned>& ids) {
  std::string pages = "<ofd:Pages>";
  for (size_t i = 0; i < ids.size(); ++i)
    pages += "<ofd:Page ID=\"" + std::to_string(ids[i]) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
             "/Content.xml\"/>";
  return pages + "</ofd:Pages>";
}

void RunAtOnce(int threads, const std::function<void(int)>& body) {
  // Each thread counts itself in and yields until the count reaches zero, so no body starts before
  // the last thread has arrived.
  std::atomic<int> waiting{threads};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      body(t);
    });
  for (std::thread& thread : running) thread.join();
}

}  // namespace doc_test
