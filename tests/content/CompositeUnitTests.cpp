// Composite graphic units: what loading reads, units naming themselves or
// each other loaded once, nesting bounded, the setters' XML, making units,
// removing them and releasing their file, and memory running out.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ResourceFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "support/PackageFixture.h"

using res_test::LoadedDocument;
using res_test::ResourcePackage;

namespace {

// The ID also names the file, so 12 gives an Image media reading m12.png.
std::string Media(unsigned int id) {
  return "<ofd:MultiMedia ID=\"" + std::to_string(id) + "\" Type=\"Image\"><ofd:MediaFile>m" + std::to_string(id) +
         ".png</ofd:MediaFile></ofd:MultiMedia>";
}

// Attrs goes in straight after the closing quote of the ID, so anything but an empty string must
// begin with a space. Children is put in as raw XML, unescaped.
std::string Unit(unsigned int id, const std::string& attrs, const std::string& children) {
  return "<ofd:CompositeGraphicUnit ID=\"" + std::to_string(id) + "\"" + attrs + ">" + children +
         "</ofd:CompositeGraphicUnit>";
}

// The first number is the object's own ID and the second the unit it draws: Drawing(130, 30) is
// object 130 showing unit 30.
std::string Drawing(unsigned int id, unsigned int unit) {
  return "<ofd:CompositeObject ID=\"" + std::to_string(id) + "\" Boundary=\"0 0 1 1\" ResourceID=\"" +
         std::to_string(unit) + "\"/>";
}

// A DocumentRes with media 12 and 13 and the units.
LoadedDocument* UnitsDocument(const std::string& units) {
  // The caller owns the result, and the tests below hold it in a unique_ptr. Media 12 and 13 are
  // there in each document, so a unit can name them and a test can tell a media's ID from a
  // unit's.
  return new LoadedDocument(ResourcePackage("", "<ofd:MultiMedias>" + Media(12) + Media(13) +
                                                    "</ofd:MultiMedias><ofd:CompositeGraphicUnits>" + units +
                                                    "</ofd:CompositeGraphicUnits>"));
}

// The unit's first object, as a composite object; null for another kind.
COFD_CompositeObject* FirstDrawing(const COFD_CompositeGraphicUnit* unit) {
  // Each step passes null on, so a null unit or one without content gives null. The type is
  // checked before the static_cast, which would otherwise treat a path object as a composite one.
  COFD_PageBlock* content = unit ? unit->GetContent() : nullptr;
  COFD_PageObject* object = content ? content->GetPageObject(0) : nullptr;
  return object && object->GetType() == OFD_PAGEOBJECT_COMPOSITE ? static_cast<COFD_CompositeObject*>(object) : nullptr;
}

// Writes out the whole document the element belongs to, not just the element, so a change
// elsewhere in the same file shows too. The reader is handed over with release() because
// ReadAndRelease does the releasing.
std::string Serialised(ICA_XMLNode* element) {
  CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(element->GetXMLDoc()));
  return ofdkit_test::ReadAndRelease(reader.release());
}

TEST(CompositeUnit, ReadsItsSizeMediaAndContent) {
  struct Case {
    const char* name;
    std::string unit;
    float width, height;
    unsigned int thumbnail, substitution;
    // The count of page objects, or -1 when the unit has no content at all; an empty Content
    // element gives 0 instead.
    int objects;
  };
  const Case cases[] = {
      {"whole",
       Unit(30, " Width=\"10\" Height=\"20.5\"",
            "<ofd:Thumbnail>12</ofd:Thumbnail><ofd:Substitution>13</ofd:Substitution><ofd:Content>" +
                std::string("<ofd:PathObject ID=\"31\"/><ofd:PathObject ID=\"32\"/></ofd:Content>")),
       10, 20.5f, 12, 13, 2},
      {"no size", Unit(30, "", ""), 0, 0, 0, 0, -1},
      // abc reads as ID 0, which names nothing; so does a media that is not there.
      {"bad media", Unit(30, "", "<ofd:Thumbnail>abc</ofd:Thumbnail><ofd:Substitution>77</ofd:Substitution>"), 0, 0, 0,
       0, -1},
      {"empty content", Unit(30, " Width=\"3\"", "<ofd:Content/>"), 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoadedDocument> loaded(UnitsDocument(c.unit));
    ASSERT_EQ(loaded->result, 0);
    COFD_CompositeGraphicUnit* unit = (*loaded)->LoadCompositeGraphicUnitByID(30);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetID(), 30u);
    EXPECT_EQ(unit->GetType(), OFD_RESOURCE_COMPOSITEGRAPHICUNIT);
    EXPECT_FLOAT_EQ(unit->GetWidth(), c.width);
    EXPECT_FLOAT_EQ(unit->GetHeight(), c.height);
    // A missing media counts as 0 here, which lets the table use 0 both for an element that is
    // absent and for one whose ID finds nothing.
    EXPECT_EQ(unit->GetThumbnail() ? unit->GetThumbnail()->GetID() : 0u, c.thumbnail);
    EXPECT_EQ(unit->GetSubstitution() ? unit->GetSubstitution()->GetID() : 0u, c.substitution);
    EXPECT_EQ(unit->GetContent() ? unit->GetContent()->GetPageObjectCount() : -1, c.objects);
    // Loading again, by ID or by the unit's own XML element, has to give the same pointer and not
    // a second object for the one element.
    EXPECT_EQ((*loaded)->LoadCompositeGraphicUnitByID(30), unit) << "once per element";
    EXPECT_EQ((*loaded)->LoadCompositeGraphicUnit(unit->GetXMLNode()), unit);
  }
  // An ID naming another kind of resource names no unit.
  std::unique_ptr<LoadedDocument> loaded(UnitsDocument(""));
  // Media 12 exists in this document, so the null comes from its kind and not from an unknown ID.
  EXPECT_EQ((*loaded)->LoadCompositeGraphicUnitByID(12), nullptr);
}

// A unit that draws itself, and two that draw each other: each loads once,
// the inner objects pointing at the unit being loaded.
TEST(CompositeUnit, UnitsNamingThemselvesOrEachOtherLoadOnce) {
  // Object 130 lies in unit 30 and draws 30 itself. Object 131 in unit 31 draws 32, and object 132
  // in unit 32 draws 31, closing the circle.
  std::unique_ptr<LoadedDocument> loaded(
      UnitsDocument(Unit(30, "", "<ofd:Content>" + Drawing(130, 30) + "</ofd:Content>") +
                    Unit(31, "", "<ofd:Content>" + Drawing(131, 32) + "</ofd:Content>") +
                    Unit(32, "", "<ofd:Content>" + Drawing(132, 31) + "</ofd:Content>")));
  COFD_CompositeGraphicUnit* self = (*loaded)->LoadCompositeGraphicUnitByID(30);
  ASSERT_NE(self, nullptr);
  ASSERT_NE(FirstDrawing(self), nullptr);
  EXPECT_EQ(FirstDrawing(self)->GetCompositeGraphicUnit(), self);
  EXPECT_EQ(FirstDrawing(self)->GetCompositeGraphicUnitID(), 30u);

  COFD_CompositeGraphicUnit* first = (*loaded)->LoadCompositeGraphicUnitByID(31);
  ASSERT_NE(first, nullptr);
  // Only 31 was asked for; 32 has to come in through the object that draws it, and its own object
  // must lead back to the same 31.
  COFD_CompositeGraphicUnit* second = FirstDrawing(first)->GetCompositeGraphicUnit();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetID(), 32u);
  EXPECT_EQ(FirstDrawing(second)->GetCompositeGraphicUnit(), first);
  // Loading 32 by ID afterwards must find the unit made during the load of 31, and the cache has
  // to hold both under their own IDs.
  EXPECT_EQ((*loaded)->LoadCompositeGraphicUnitByID(32), second);
  EXPECT_EQ((*loaded)->GetCompositeCache(31), first);
  EXPECT_EQ((*loaded)->GetCompositeCache(32), second);
}

// Forty units, each drawing the next: the chain ends after 32 levels with
// an object that holds the ID alone, and the unit it names loads when asked
// for by itself.
TEST(CompositeUnit, NestingIsBounded) {
  std::string units;
  // Object IDs run from 1001 to 1040 to keep clear of the unit IDs 1 to 40. The last unit names
  // 41, which does not exist, but the bound is met long before that.
  for (unsigned int id = 1; id <= 40; ++id)
    units += Unit(id, "", "<ofd:Content>" + Drawing(1000 + id, id + 1) + "</ofd:Content>");
  std::unique_ptr<LoadedDocument> loaded(UnitsDocument(units));
  COFD_CompositeGraphicUnit* unit = (*loaded)->LoadCompositeGraphicUnitByID(1);
  int depth = 0;
  COFD_CompositeObject* last = nullptr;
  // Follows the first object of each unit until one has no unit behind it, and keeps that object
  // in last for the checks below.
  while (unit) {
    ++depth;
    last = FirstDrawing(unit);
    ASSERT_NE(last, nullptr);
    unit = last->GetCompositeGraphicUnit();
  }
  // Unit 1 is counted too, so 33 is that unit and the 32 nested below it. The last object is the
  // one in unit 33, which still gives 34 as its ID though 34 was not loaded.
  EXPECT_EQ(depth, 33);
  EXPECT_EQ(last->GetCompositeGraphicUnitID(), 34u);
  EXPECT_EQ((*loaded)->GetCompositeCache(34), nullptr);
  COFD_CompositeGraphicUnit* deeper = (*loaded)->LoadCompositeGraphicUnitByID(34);
  ASSERT_NE(deeper, nullptr);
  // The object inside 34 and the cache must agree on what 35 is.
  EXPECT_EQ(FirstDrawing(deeper)->GetCompositeGraphicUnit(), (*loaded)->GetCompositeCache(35));
}

TEST(CompositeUnit, SettersWriteTheElement) {
  std::unique_ptr<LoadedDocument> loaded(UnitsDocument(
      Unit(30, "", "<ofd:Thumbnail>13</ofd:Thumbnail><ofd:Content><ofd:PathObject ID=\"31\"/></ofd:Content>")));
  COFD_CompositeGraphicUnit* unit = (*loaded)->LoadCompositeGraphicUnitByID(30);
  ASSERT_NE(unit, nullptr);
  ICA_XMLNode* element = unit->GetXMLNode();
  COFD_MultiMedia* media = (*loaded)->LoadMultiMediaByID(12);
  ASSERT_NE(media, nullptr);

  // The unit starts without a Substitution, so the setter has to add the element, with the media's
  // ID as its text. Passing null takes the element out again and does not leave it empty.
  unit->SetSubstitution(media);
  ASSERT_NE(element->GetElement("Substitution"), nullptr);
  EXPECT_EQ(std::string(element->GetElement("Substitution")->GetText()), "12");
  EXPECT_EQ(unit->GetSubstitution(), media);
  unit->SetSubstitution(nullptr);
  EXPECT_EQ(element->GetElement("Substitution"), nullptr);
  EXPECT_EQ(unit->GetSubstitution(), nullptr);
  // Here the element exists already, holding 13. It has to be replaced and not joined by a second
  // one, hence the count of 1 and the text 12.
  unit->SetThumbnail(media);
  EXPECT_EQ(element->CountElements("Thumbnail"), 1);
  EXPECT_EQ(std::string(element->GetElement("Thumbnail")->GetText()), "12");

  unit->SetWidth(7.5f);
  unit->SetHeight(2);
  // Numbers are written in their shortest form: 7.5 stays 7.5 and 2 has no decimal point.
  EXPECT_EQ(std::string(element->GetAttrValue("Width")), "7.5");
  EXPECT_EQ(std::string(element->GetAttrValue("Height")), "2");

  COFD_PageBlock* block = COFD_PageBlock::Create(loaded->get(), 0);
  ASSERT_NE(block, nullptr);
  COFD_PathObject* path = COFD_PathObject::Create(loaded->get(), 0);
  ASSERT_EQ(block->AddPageObject(path), 1);
  // The unit already has a Content with path 31. Setting the block has to replace it, so there is
  // one Content whose only child carries the new path's ID.
  unit->SetContent(block);
  EXPECT_EQ(unit->GetContent(), block);
  ASSERT_EQ(element->CountElements("Content"), 1);
  ICA_XMLNode* content = element->GetElement("Content");
  // After the Thumbnail set above and the old Content's removal, the new Content must be the last
  // child of the unit's element.
  EXPECT_EQ(element->GetChildIndex(content), element->CountChildren() - 1) << "appended last";
  ASSERT_EQ(content->CountChildren(), 1);
  EXPECT_EQ(content->GetChild(0)->GetAttrInteger("ID"), int(path->GetID()));
  unit->SetContent(nullptr);
  EXPECT_EQ(unit->GetContent(), nullptr);
  EXPECT_EQ(element->GetElement("Content"), nullptr);
  EXPECT_EQ((*loaded)->IsResourcesModified(), 1);
}

TEST(CompositeUnit, MadeInTheDocumentsFileOrOneGiven) {
  std::unique_ptr<LoadedDocument> loaded(UnitsDocument(Unit(30, "", "")));
  COFD_CompositeGraphicUnit* made = COFD_CompositeGraphicUnit::Create(loaded->get(), 0);
  ASSERT_NE(made, nullptr);
  // New IDs in this fixture lie above 100, clear of the hand-written ones.
  // FailedCreateLeavesTheFileAsItWas looks up 101 for the same reason.
  EXPECT_GT(made->GetID(), 100u);
  EXPECT_EQ((*loaded)->LoadCompositeGraphicUnitByID(made->GetID()), made);
  ICA_XMLNode* group = made->GetXMLNode()->GetParent();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(std::string(group->GetTag()), "CompositeGraphicUnits");
  COFD_Res* file = (*loaded)->Files()[0];
  EXPECT_EQ(group->GetParent(), file->GetRootNode());

  // This overload takes the file to write to. A second unit in the same file must join the group
  // that is there already, and a null file gives no unit.
  COFD_CompositeGraphicUnit* given = COFD_CompositeGraphicUnit::Create(loaded->get(), file, 0);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->GetXMLNode()->GetParent(), group);
  EXPECT_EQ(COFD_CompositeGraphicUnit::Create(loaded->get(), nullptr, 0), nullptr);
  // The last argument is the runtime flag: 1 gives a unit that reports itself as runtime, where
  // the calls above passed 0.
  COFD_CompositeGraphicUnit* runtime = COFD_CompositeGraphicUnit::Create(loaded->get(), 1);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->IsRuntime(), 1);
}

TEST(CompositeUnit, RemovedAndReleasedUnitsLeaveTheCompositeCache) {
  std::unique_ptr<LoadedDocument> loaded(
      UnitsDocument(Unit(30, "", "<ofd:Content>" + Drawing(130, 30) + "</ofd:Content>") + Unit(31, "", "")));
  COFD_CompositeGraphicUnit* unit = (*loaded)->LoadCompositeGraphicUnitByID(30);
  ASSERT_NE(unit, nullptr);
  COFD_Res* file = (*loaded)->Files()[0];
  // Removal takes two calls: the file drops the element, then the document drops the unit from its
  // cache. Unit 30 draws itself, so this also covers a unit whose own content points back at it.
  // One child, unit 31, is left in the group.
  file->RemoveCompositeGraphicUnit(unit);
  EXPECT_EQ(file->GetRootNode()->GetElement("CompositeGraphicUnits")->CountChildren(), 1);
  (*loaded)->RemoveComposite(unit);
  EXPECT_EQ((*loaded)->GetCompositeCache(30), nullptr);

  // The last unit out takes its group with it.
  COFD_CompositeGraphicUnit* other = (*loaded)->LoadCompositeGraphicUnitByID(31);
  ASSERT_NE(other, nullptr);
  file->RemoveCompositeGraphicUnit(other);
  EXPECT_EQ(file->GetRootNode()->GetElement("CompositeGraphicUnits"), nullptr);
  (*loaded)->RemoveComposite(other);

  // Units made in a file go when it is released, and so do their entries.
  COFD_CompositeGraphicUnit* made = COFD_CompositeGraphicUnit::Create(loaded->get(), 0);
  ASSERT_NE(made, nullptr);
  // The ID is copied out first because the unit goes when its file is released, after which made
  // must not be used.
  const unsigned int id = made->GetID();
  EXPECT_EQ((*loaded)->GetCompositeCache(id), made);
  EXPECT_EQ((*loaded)->ReleaseResource(0), 1);
  EXPECT_EQ((*loaded)->GetCompositeCache(id), nullptr);
}

// Loading a unit whose content loads other units, with every allocation
// after the n-th failing: each try gives the unit whole or nothing, and
// leaves no entry naming a unit that is gone.
TEST(CompositeUnit, FailedAllocationsLeaveNoEntryBehind) {
  // Unit 30 draws 31 and then itself, and 31 draws 30, so a failure can strike while either unit
  // is half loaded and already pointed at by the other.
  const std::string units =
      Unit(30, " Width=\"4\"",
           "<ofd:Thumbnail>12</ofd:Thumbnail><ofd:Content>" + Drawing(130, 31) + Drawing(131, 30) + "</ofd:Content>") +
      Unit(31, "", "<ofd:Content>" + Drawing(132, 30) + "</ofd:Content>");
  bool loadedWhole = false;
  // Each round lets one more allocation through than the last until the load succeeds. The limit
  // of 5000 ends the loop if it never does, and the final check then fails.
  for (long n = 0; !loadedWhole && n < 5000; ++n) {
    // A new document for each round, so that nothing cached by a failed try helps the next one.
    std::unique_ptr<LoadedDocument> loaded(UnitsDocument(units));
    ASSERT_EQ(loaded->result, 0);
    COFD_CompositeGraphicUnit* unit;
    {
      // The block ends the failure before the checks run, since those allocate memory too.
      CA_ScopedAllocationFailure failure(n);
      unit = (*loaded)->LoadCompositeGraphicUnitByID(30);
    }
    // Covers both outcomes: after a failed load unit is null and the cache must be empty for 30,
    // after a good one it must hold this very unit.
    EXPECT_EQ((*loaded)->GetCompositeCache(30), unit) << n;
    if (!unit) continue;
    loadedWhole = true;
    ASSERT_NE(unit->GetContent(), nullptr);
    ASSERT_EQ(unit->GetContent()->GetPageObjectCount(), 2);
    COFD_CompositeGraphicUnit* inner = FirstDrawing(unit)->GetCompositeGraphicUnit();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(FirstDrawing(inner)->GetCompositeGraphicUnit(), unit);
    EXPECT_NE(unit->GetThumbnail(), nullptr);
  }
  EXPECT_TRUE(loadedWhole);
}

// A made unit is there whole or not at all: its file and the caches stay as
// they were when memory runs out.
TEST(CompositeUnit, FailedCreateLeavesTheFileAsItWas) {
  bool made = false;
  for (long n = 0; !made && n < 5000; ++n) {
    std::unique_ptr<LoadedDocument> loaded(UnitsDocument(Unit(30, "", "")));
    COFD_Res* file = (*loaded)->Files()[0];
    // Taken before allocations start to fail, as the text to compare with after a failed Create.
    const std::string before = Serialised(file->GetRootNode());
    COFD_CompositeGraphicUnit* unit;
    {
      CA_ScopedAllocationFailure failure(n);
      unit = COFD_CompositeGraphicUnit::Create(loaded->get(), 0);
    }
    made = unit != nullptr;
    if (!made) {
      EXPECT_EQ(Serialised(file->GetRootNode()), before) << n;
      // 101 is the ID a made unit would be looked up by, the first above 100; a failed Create must
      // not leave it in the cache.
      EXPECT_EQ((*loaded)->GetCompositeCache(101), nullptr) << n;
    }
  }
  EXPECT_TRUE(made);
}

}  // namespace
