// Every colour of the real files that paints with a pattern or a shading, in
// every XML part: read into its pattern or shading, written back to what an
// independent reading of the element gives (tests/data/paint_facts.py), and
// read and written again to the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

// A child element with one of these names is what makes an element a painted colour here. PaintOf
// tries them in this order, so the first name that matches decides which child is compared.
const char* const kPaints[] = {"Pattern", "AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};

// File -> part -> canonical forms in document order.
using PaintFacts = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// Fields are split at tabs, and a PAINT line goes to the file named by the last FILE line before
// it. A file without paints still gets an entry, so an empty result means that no FILE line came
// at all, which the test takes as a script that did not run.
PaintFacts ReadFacts(const std::vector<std::string>& files) {
  PaintFacts facts;
  std::string file;
  for (const std::string& line : ofdkit_test::FactLines("paint_facts.py", files)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // The index expression is there for its side effect: it remembers the current file and creates
    // its entry even when no PAINT line follows.
    if (fields.size() == 2 && fields[0] == "FILE") facts[file = fields[1]];
    if (fields.size() == 3 && fields[0] == "PAINT") facts[file][fields[1]].push_back(fields[2]);
  }
  return facts;
}

// The forms of paint_facts.py, made from a written element.
std::string Number(const std::string& token) {
  char* end = nullptr;
  const float value = std::strtof(token.c_str(), &end);
  // A token that strtof does not use up to its end is no number and stays as written. Numbers lose
  // their spelling: "0.50" and ".5" both become "0.5".
  if (token.empty() || *end) return token;
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", double(value));
  return text;
}

std::string Attrs(const ICA_XMLNode* e) {
  // The map sorts by attribute name, so the order in which the writer sets attributes does not
  // matter. Runs of blanks within a value shrink to one: "1.0  2.50" gives "1 2.5".
  std::map<std::string, std::string> sorted;
  for (int i = 0; i < e->CountAttrs(); ++i) {
    std::istringstream tokens(e->GetAttrValueAt(i).ToStdString());
    std::string value;
    for (std::string token; tokens >> token;) value += (value.empty() ? "" : " ") + Number(token);
    sorted[e->GetAttrName(i).ToStdString()] = value;
  }
  std::string out;
  for (const auto& attr : sorted) out += (out.empty() ? "" : " ") + attr.first + "=" + attr.second;
  return out;
}

// Recursive form of the element with its attributes and children in document order; text content
// takes no part in it.
std::string Whole(const ICA_XMLNode* e) {
  std::string out = "<" + e->GetTag().ToStdString() + " " + Attrs(e) + ">";
  for (int i = 0; i < e->CountChildren(); ++i) out += Whole(e->GetChild(i));
  return out + "</>";
}

// Makes the form that is compared with the script's facts. Stops, points, BackColor and
// CellContent are cut down: a Segment with Position "0.50" and a Color becomes "<Segment
// Position=0.5>Color</>", whatever the colour is. Differences inside those parts show only in the
// test's second comparison, which uses Whole.
std::string Canonical(const ICA_XMLNode* paint) {
  std::string out = paint->GetTag().ToStdString() + " " + Attrs(paint) + "|";
  for (int i = 0; i < paint->CountChildren(); ++i) {
    const ICA_XMLNode* c = paint->GetChild(i);
    const std::string tag = c->GetTag().ToStdString();
    std::string form;
    if (tag == "Segment" || tag == "Point")
      form = "<" + tag + " " + Attrs(c) + ">" + (c->GetElement("Color") ? "Color" : "") + "</>";
    else if (tag == "BackColor")
      form = "BackColor";
    else if (tag == "CellContent")
      form = "CellContent " + std::to_string(c->CountChildren());
    else
      form = Whole(c);
    out += (i ? " " : "") + form;
  }
  return out;
}

const ICA_XMLNode* PaintOf(const ICA_XMLNode* e) {
  for (const char* name : kPaints)
    if (const ICA_XMLNode* paint = e->GetElement(name)) return paint;
  return nullptr;
}

// Visits a parent before its children, which gives the document order that the facts are listed
// in. It goes on below a colour already found, so colours nested in a pattern's cell are collected
// too.
void CollectColors(ICA_XMLNode* e, std::vector<ICA_XMLNode*>& found) {
  if (PaintOf(e)) found.push_back(e);
  for (int i = 0; i < e->CountChildren(); ++i) CollectColors(e->GetChild(i), found);
}

// The colour written into a new element, whose paint child gives the form.
CA_ReleasePtr<ICA_XMLNode> Write(COFD_Color* color) {
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("C"));
  COFD_ContentSerialize().WriteColorInfoToNode(color, element.get(), 1, nullptr, nullptr);
  return element;
}

}  // namespace

TEST(PaintCorpus, EveryPatternAndShadingReadsAndRoundTrips) {
  OFDKIT_REQUIRE_CORPUS();
  const std::vector<std::string> files = ofdkit_test::CorpusFiles();
  PaintFacts facts = ReadFacts(files);
  if (facts.empty()) FAIL() << "tests/data/paint_facts.py could not be run";
  int seen = 0;
  for (const auto& file : facts) {
    // Files without any paint are not even opened.
    if (file.second.empty()) continue;
    res_test::FileDocument loaded(file.first);
    ASSERT_EQ(loaded.result, 0) << file.first;
    for (const auto& part : file.second) {
      const std::string where = file.first + " " + part.first;
      ofdkit_test::XMLDocPtr doc = res_test::ParsePart(loaded.package.get(), part.first.c_str());
      ASSERT_TRUE(doc) << where;
      std::vector<ICA_XMLNode*> colors;
      CollectColors(doc->GetRoot(), colors);
      // Colours and facts are paired by index below, so a differing count has to stop the test
      // here.
      ASSERT_EQ(colors.size(), part.second.size()) << where;
      for (size_t i = 0; i < colors.size(); ++i) {
        COFD_Color color;
        color.Load(loaded.document.get(), colors[i], nullptr);
        // PaintOf cannot give null here, since CollectColors took only elements that have a paint
        // child.
        const bool pattern = PaintOf(colors[i])->GetTag() == "Pattern";
        EXPECT_EQ(color.GetPattern() != nullptr, pattern) << where << " " << i;
        EXPECT_EQ(color.GetShading() != nullptr, !pattern) << where << " " << i;
        CA_ReleasePtr<ICA_XMLNode> written = Write(&color);
        // This points into the written element, which therefore has to stay alive until the
        // comparisons are done.
        const ICA_XMLNode* paint = PaintOf(written.get());
        ASSERT_NE(paint, nullptr) << where << " " << i;
        EXPECT_EQ(Canonical(paint), part.second[i]) << where << " " << i;
        COFD_Color again;
        again.Load(loaded.document.get(), written.get(), nullptr);
        // Compares the two written elements whole, including the nested colours and cell content
        // that Canonical leaves out.
        EXPECT_EQ(Whole(Write(&again).get()), Whole(written.get())) << where << " " << i;
        ++seen;
      }
    }
  }
  // The real files paint with a pattern and a radial shading at least.
  EXPECT_GE(seen, 2);
}
