#ifndef OFDKIT_TESTS_CONTENT_CONTENTFIXTURE_H
#define OFDKIT_TESTS_CONTENT_CONTENTFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "PageFixture.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "support/PageObjectOutline.h"

namespace content_test {

using ofdkit_test::Outline;
// Per layer "LAYER id zorder drawparam", then the outline of its objects.
std::string Outline(const COFD_Page* page);

// What a path object draws, in the blank-separated tokens that
// tests/data/content_facts.py gives a PathObject element (its docstring
// lists them): identity, graphic-unit attributes, line attributes and stroke
// colour when stroked, fill colour when filled, actions, clips and segments.
std::string PathTokens(const COFD_PathObject* path);
// The same for a text object and the TextObject element's tokens.
std::string TextTokens(const COFD_TextObject* text);
// Whether two token lists say the same, numbers within 1e-3 (relative past
// 1); otherwise `why` tells the first difference.
bool SameTokens(const std::string& a, const std::string& b, std::string* why = nullptr);
// The tokens of every path object of the page that is not kept as read, in
// document order; a PathObject kept as read gives "kept".
std::vector<std::string> PathTokensOf(const COFD_Page* page);
// The same for text objects.
std::vector<std::string> TextTokensOf(const COFD_Page* page);
// What an image, video, SVG or composite object holds, in the tokens that
// tests/data/content_facts.py gives its element (the UNIT line).
std::string UnitTokens(const COFD_PageObject* object);
// The UNIT tokens of every such object of the page in document order, "kept"
// for one kept as read.
std::vector<std::string> UnitTokensOf(const COFD_Page* page);

// A fixture package (tests/data/packages/<name>) with its first document;
// its pages by index, parsed.
struct FixtureDocument {
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  explicit FixtureDocument(const char* name);
  std::unique_ptr<COFD_Page> Page(int index);
};

// Parses the fixture's page at the index with every allocation after the
// n-th failing, for n = 0, 1, ... until a parse succeeds, each try in a new
// document (so that what a failed try cached is not there for the next);
// the tokens of the page that parsed, a test failure and none when no parse
// did.
std::vector<std::string> TokensOfFailingParse(const char* fixture, int index,
                                              std::vector<std::string> (*tokens)(const COFD_Page*));

// Clones the object with every allocation after the n-th failing, for n =
// 0, 1, ... until a clone comes back, which must give the source's tokens.
void ExpectClonesWholeOrNone(const COFD_PageObject* source, std::string (*tokens)(const COFD_PageObject*));

// The element of the ID among the element's descendants, depth first.
ICA_XMLNode* WithID(ICA_XMLNode* element, unsigned int id);
// The tags of the element's children, in order, blank-separated.
std::string ChildTags(const ICA_XMLNode* element);

// The package written whole to memory and opened again, with its first
// document loaded.
struct Reopened {
  std::vector<uint8_t> bytes;
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  std::unique_ptr<COFD_Document> document;

  explicit Reopened(COFD_Package* saved);
  // The document's page at the index, parsed; null when it does not load.
  std::unique_ptr<COFD_Page> ParsedPage(int index);
};

// The page at the index of the document, parsed.
std::unique_ptr<page_test::TestPage> ParsedPage(COFD_Document* document, int index = 0);

}  // namespace content_test

#endif
