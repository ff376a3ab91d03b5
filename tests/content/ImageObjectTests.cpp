// Image, video, SVG and composite objects: what the "units" fixture package
// reads into them, what the writer puts back (references that name nothing
// and attributes no reader takes as read, borders only where there is one,
// with their negative values), copying and cloning, owned seal media, and
// reading and cloning under failing allocations.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_SvgObject.h"
#include "support/FixturePackages.h"

using content_test::ChildTags;
using content_test::UnitTokens;
using content_test::WithID;

namespace {

// The "units" fixture package with its document; pages by index, parsed.
struct Units : content_test::FixtureDocument {
  Units() : FixtureDocument("units") {}
};

// The values are page indexes in the fixture package and also index the pages array in
// MadeCopiedAndCloned, so their order must match both.
enum { kImages = 0, kMedia = 1, kComposites = 2 };

// The page's Content element as the writer makes it.
struct WrittenPage {
  // Owned by this struct, which releases it on destruction. It may be null, hence the check there.
  ICA_XMLNode* content;
  explicit WrittenPage(COFD_Page* page) : content(COFD_ContentSerialize().CreateXmlNodeFromPage(page)) {}
  ~WrittenPage() {
    if (content) content->Release();
  }
  // The node found belongs to content. Callers don't release it and must not use it after this
  // WrittenPage is gone.
  ICA_XMLNode* operator[](unsigned int id) const { return WithID(content, id); }
};

// One object written alone, in a block of its own that does not take it.
std::string WrittenAlone(COFD_PageObject* object) {
  // The block is only a wrapper that lets the page block writer handle one object. The caller
  // keeps the object, be it a page's own or a fresh clone.
  CA_ReleasePtr<COFD_PageBlock> block(new COFD_PageBlock);
  EXPECT_EQ(block->AddPageObject(object), 1);
  ICA_XMLNode* element = COFD_ContentSerialize().CreateXmlNodeFromPageBlock(block.get(), "Content");
  // The object has to leave the block before the block is released at the end of the scope,
  // because the caller goes on using it and, for a clone, releases it itself.
  block->RemoveObjFromArray(0);
  if (!element) return "";
  ICA_XMLNode* child = element->CountChildren() ? element->GetChild(0) : nullptr;
  // The result is one comparable line: an element T with attributes A=1 and B=2 and children C and
  // D gives "T A=1 B=2 [C D]". Attributes come in the order written, so a clone that writes them
  // in another order counts as different.
  std::string out = child ? std::string(child->GetTag()) : "";
  for (int i = 0; child && i < child->CountAttrs(); ++i)
    out += " " + std::string(child->GetAttrName(i)) + "=" + std::string(child->GetAttrValueAt(i));
  out += " [" + ChildTags(child) + "]";
  element->Release();
  return out;
}

TEST(ImageKindsRead, ObjectsOfEveryKind) {
  struct Case {
    int page;
    unsigned int id;
    OFD_PageObjType type;
    // IDs of the media expected, with 0 for a null pointer, which is how the id lambda below
    // reports it.
    unsigned int media, substitution, mask;
    int border;
  };
  const Case cases[] = {
      {kImages, 41, OFD_PAGEOBJECT_IMAGE, 20, 21, 22, 0},
      // IDs that name nothing give no media.
      {kImages, 42, OFD_PAGEOBJECT_IMAGE, 0, 0, 0, 0},
      {kImages, 43, OFD_PAGEOBJECT_IMAGE, 20, 0, 0, 1},
      {kImages, 44, OFD_PAGEOBJECT_IMAGE, 20, 0, 0, 1},
      {kMedia, 51, OFD_PAGEOBJECT_VIDEO, 23, 0, 0, 0},
      {kMedia, 53, OFD_PAGEOBJECT_VIDEO, 23, 20, 0, 1},
  };
  Units units;
  std::map<int, std::unique_ptr<COFD_Page>> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A page is parsed at the first case that names it and then kept in the map, so the object
    // pointers taken from it stay usable in the checks after the loop.
    if (!pages[c.page]) pages[c.page] = units.Page(c.page);
    COFD_PageObject* object = pages[c.page]->GetPageObjectByID(c.id);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetType(), c.type);
    // Images and videos are both read through COFD_ImageObject. The type check above must come
    // first, since this cast checks nothing itself.
    auto* image = static_cast<COFD_ImageObject*>(object);
    auto id = [](const COFD_MultiMedia* media) { return media ? media->GetID() : 0u; };
    EXPECT_EQ(id(image->GetMultiMedia()), c.media);
    EXPECT_EQ(id(image->GetSubstitution()), c.substitution);
    EXPECT_EQ(id(image->GetImageMask()), c.mask);
    EXPECT_EQ(image->HasBorder(), c.border);
  }
  // A Border without BorderColor is black; one with draws in its colour.
  auto* plain = static_cast<COFD_ImageObject*>(pages[kImages]->GetPageObjectByID(44));
  ASSERT_NE(plain->GetBorder().GetColor(), nullptr);
  EXPECT_EQ(plain->GetBorder().GetColor()->GetArgb(), 0xFF000000u);
  // 0.353 is the line width of a border that sets none. The writer leaves that value out, as
  // BorderValuesOfEitherSign shows.
  EXPECT_FLOAT_EQ(plain->GetBorder().GetLineWidth(), 0.353f);
  const COFD_Border& red = static_cast<COFD_ImageObject*>(pages[kImages]->GetPageObjectByID(43))->GetBorder();
  EXPECT_EQ(red.GetColor()->GetArgb(), 0xFFFF0000u);
  // Negative radii and offsets are kept as read, not raised to 0.
  EXPECT_FLOAT_EQ(red.GetVerticalCornerRadius(), -1);
  EXPECT_FLOAT_EQ(red.GetDashOffset(), -0.5f);
  EXPECT_EQ(static_cast<COFD_VideoObject*>(pages[kMedia]->GetPageObjectByID(51))->GetTitle(),
            CCA_WString(L"clip \u4E00"));
  auto* svg = pages[kMedia]->GetPageObjectByID(54);
  ASSERT_EQ(svg->GetType(), OFD_PAGEOBJECT_SVG);
  EXPECT_EQ(svg->GetAlpha(), 128);
  // The object is still read as SVG, with its alpha, though it has no stream to draw from.
  EXPECT_EQ(static_cast<COFD_SvgObject*>(svg)->GetSvgStream(), nullptr);
}

TEST(ImageKindsRead, WhatTheKindsCannotHoldIsKeptAsRead) {
  Units units;
  std::unique_ptr<COFD_Page> images = units.Page(kImages);
  std::unique_ptr<COFD_Page> media = units.Page(kMedia);
  // A foreign child, a BorderColor the border would drop, a child SVG
  // objects do not read.
  for (auto [page, id] : {std::pair<COFD_Page*, unsigned>{images.get(), 46}, {images.get(), 47}, {media.get(), 55}}) {
    SCOPED_TRACE(id);
    COFD_PageObject* object = page->GetPageObjectByID(id);
    ASSERT_NE(object, nullptr);
    // The object stays reachable by its ID, but as a COFD_KeptObject and not as the image or SVG
    // type, so code that looks objects up must check what it got before casting.
    EXPECT_NE(dynamic_cast<COFD_KeptObject*>(object), nullptr);
  }
}

TEST(ImageKindsRead, CompositeObjectsTakeTheirUnits) {
  Units units;
  std::unique_ptr<COFD_Page> page = units.Page(kComposites);
  auto composite = [&](unsigned int id) { return static_cast<COFD_CompositeObject*>(page->GetPageObjectByID(id)); };
  ASSERT_EQ(composite(61)->GetType(), OFD_PAGEOBJECT_COMPOSITE);
  COFD_CompositeGraphicUnit* unit = composite(61)->GetCompositeGraphicUnit();
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetID(), 30u);
  EXPECT_EQ(composite(61)->GetCompositeGraphicUnitID(), 30u);
  // The object and the document's cache hold the same pointer. The unit is shared by the objects
  // that name it, not copied for each.
  EXPECT_EQ(units.document->GetCompositeCache(30), unit);
  // Named again from the nested block: the same unit.
  EXPECT_EQ(composite(65)->GetCompositeGraphicUnit(), units.document->GetCompositeCache(33));
  // A ResourceID naming nothing is the ID alone; one that is no number, none.
  EXPECT_EQ(composite(63)->GetCompositeGraphicUnit(), nullptr);
  // ID and unit are separate: 999 is kept though no unit has it, while the "abc" of object 64
  // cannot be a number and gives 0. The write test below shows that both texts still go back
  // unchanged.
  EXPECT_EQ(composite(63)->GetCompositeGraphicUnitID(), 999u);
  EXPECT_EQ(composite(64)->GetCompositeGraphicUnitID(), 0u);
}

TEST(ImageKindsWrite, ReferencesBordersAndAttributesAsRead) {
  struct Case {
    int page;
    unsigned int id;
    const char* attr;
    // Null: the attribute is not written.
    const char* value;
  };
  const Case cases[] = {
      {kImages, 41, "ResourceID", "20"},
      {kImages, 41, "Substitution", "21"},
      {kImages, 41, "ImageMask", "22"},
      // What names nothing goes back as it was, a foreign attribute too.
      {kImages, 42, "ResourceID", "99"},
      {kImages, 42, "Substitution", "98"},
      {kImages, 42, "ImageMask", "0"},
      {kImages, 42, "x:Note", "kept"},
      {kImages, 43, "Alpha", "128"},
      {kImages, 43, "LineWidth", "1"},
      {kImages, 45, "Visible", "false"},
      {kImages, 45, "BlendMode", "Multiply"},
      {kMedia, 51, "ResourceID", "23"},
      {kMedia, 52, "Title", nullptr},
      {kMedia, 54, "Name", "drawing"},
      {kMedia, 54, "Alpha", "128"},
      {kComposites, 61, "ResourceID", "30"},
      {kComposites, 63, "ResourceID", "999"},
      {kComposites, 64, "ResourceID", "abc"},
      {kComposites, 65, "ResourceID", "33"},
  };
  Units units;
  std::map<int, std::unique_ptr<COFD_Page>> pages;
  std::map<int, std::unique_ptr<WrittenPage>> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.attr);
    if (!pages[c.page]) {
      pages[c.page] = units.Page(c.page);
      // Each page is written once and the tree kept, so all cases of a page look into the same
      // output.
      written[c.page].reset(new WrittenPage(pages[c.page].get()));
    }
    ICA_XMLNode* element = (*written[c.page])[c.id];
    ASSERT_NE(element, nullptr);
    // A null value asks for the attribute to be absent, which an empty value would not prove: the
    // video 52 must have no Title at all.
    if (!c.value) {
      EXPECT_FALSE(element->HasAttr(c.attr));
    } else {
      EXPECT_EQ(std::string(element->GetAttrValue(c.attr)), c.value);
    }
  }
  // Borders only where the object has one, video as image.
  const WrittenPage& images = *written[kImages];
  EXPECT_EQ(ChildTags(images[41]), "");
  EXPECT_EQ(ChildTags(images[44]), "Border");
  EXPECT_EQ(images[44]->GetElement("Border")->CountAttrs(), 0) << "a default border is a bare one";
  EXPECT_EQ(ChildTags(images[44]->GetElement("Border")), "") << "black needs no BorderColor";
  // ChildTags lists children in document order, so this fixes Actions before Clips and also shows
  // that no Border is written for object 45.
  EXPECT_EQ(ChildTags(images[45]), "Actions Clips");
  EXPECT_EQ(ChildTags((*written[kMedia])[52]), "");
  EXPECT_EQ(ChildTags((*written[kMedia])[53]), "Border");
}

TEST(ImageKindsWrite, BorderValuesOfEitherSign) {
  struct Case {
    float width, horizontal, vertical, offset;
    const char* expected;
  };
  // A value is written only when it differs from its default, which is 0.353 for the width and 0
  // for the other three. So a width of 0 is written, a width of 0.353 is not. The distance from 0
  // counts, not the sign: 0.00005 and -0.00005 are dropped, 0.0002 and -0.0002 are written.
  const Case cases[] = {
      {0.353f, 0, 0, 0, ""},
      {0.5f, 2, -1, -0.5f, "LineWidth=0.5 HorizonalCornerRadius=2 VerticalCornerRadius=-1 DashOffset=-0.5"},
      // Within 1e-4 of 0 reads back as 0.
      {0.353f, 0.00005f, -0.00005f, 0.0002f, "DashOffset=0.0002"},
      {0, -0.0002f, 0, 0, "LineWidth=0 HorizonalCornerRadius=-0.0002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    COFD_Border border;
    border.SetLineWidth(c.width);
    border.SetHorizonalCornerRadius(c.horizontal);
    border.SetVerticalCornerRadius(c.vertical);
    border.SetDashOffset(c.offset);
    // A new element for each case, so attributes left out cannot be hidden by those of the case
    // before. The test owns it and releases it below.
    ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Border");
    COFD_ContentSerialize().WriteBorderToNode(border, element);
    std::string attrs;
    for (int i = 0; i < element->CountAttrs(); ++i)
      attrs += (i ? " " : "") + std::string(element->GetAttrName(i)) + "=" + std::string(element->GetAttrValueAt(i));
    EXPECT_EQ(attrs, c.expected);
    element->Release();
  }
}

TEST(ImageKinds, MadeCopiedAndCloned) {
  Units units;
  // In the order of the enum, since the pages are picked by its constants further down.
  std::unique_ptr<COFD_Page> pages[] = {units.Page(kImages), units.Page(kMedia), units.Page(kComposites)};
  const unsigned int ids[] = {41, 42, 43, 45, 51, 53, 54, 61, 63, 64, 65};
  for (unsigned int id : ids) {
    SCOPED_TRACE(id);
    COFD_PageObject* source = nullptr;
    // The list of IDs doesn't say which page an object is on, so the pages are searched in turn
    // and the first match is taken.
    for (auto& page : pages)
      if (!source) source = page->GetPageObjectByID(id);
    ASSERT_NE(source, nullptr);
    COFD_PageObject* clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), source->GetType());
    EXPECT_EQ(UnitTokens(clone), UnitTokens(source));
    // UnitTokens compares what the objects hold, this what the writer makes of them. Both are
    // needed: the x:Note of object 42 and the "abc" of object 64, which reads as ID 0, show only
    // in the written form.
    EXPECT_EQ(WrittenAlone(clone), WrittenAlone(source)) << "unread attributes go with the clone";
    clone->Release();
  }
  // The copy constructors of each kind: not runtime, the same values.
  auto* image = static_cast<COFD_ImageObject*>(pages[kImages]->GetPageObjectByID(43));
  CA_ReleasePtr<COFD_ImageObject> imageCopy(new COFD_ImageObject(*image));
  EXPECT_EQ(UnitTokens(imageCopy.get()), UnitTokens(image));
  // Equal values in separate colour objects: each border has its own, so changing or freeing one
  // leaves the other alone.
  EXPECT_NE(imageCopy->GetBorder().GetColor(), image->GetBorder().GetColor()) << "the colour is cloned";
  auto* video = static_cast<COFD_VideoObject*>(pages[kMedia]->GetPageObjectByID(53));
  CA_ReleasePtr<COFD_VideoObject> videoCopy(new COFD_VideoObject(*video));
  EXPECT_EQ(UnitTokens(videoCopy.get()), UnitTokens(video));
  auto* composite = static_cast<COFD_CompositeObject*>(pages[kComposites]->GetPageObjectByID(61));
  CA_ReleasePtr<COFD_CompositeObject> compositeCopy(new COFD_CompositeObject(*composite));
  // Unlike the colour, the unit is not duplicated. The copy points to the same one as its source.
  EXPECT_EQ(compositeCopy->GetCompositeGraphicUnit(), composite->GetCompositeGraphicUnit());

  // Made with IDs, as runtime or not.
  COFD_ImageObject* made = COFD_ImageObject::Create(units.document.get(), 0);
  COFD_CompositeObject* runtime = COFD_CompositeObject::Create(units.document.get(), 1);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(runtime, nullptr);
  EXPECT_NE(made->GetID(), 0u);
  EXPECT_EQ(made->IsRuntime(), 0);
  // The object made later has the larger ID, so the two cannot clash in the document.
  EXPECT_GT(runtime->GetID(), made->GetID());
  EXPECT_EQ(runtime->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME, 1u);
  // The line width can be read before any border is set, so only HasBorder tells whether there is
  // one. SetBorder turns it to 1.
  EXPECT_FLOAT_EQ(made->GetBorder().GetLineWidth(), 0.353f);
  EXPECT_EQ(made->HasBorder(), 0);
  made->SetBorder(image->GetBorder());
  EXPECT_EQ(made->HasBorder(), 1);
  runtime->SetCompositeGraphicUnit(composite->GetCompositeGraphicUnit());
  EXPECT_EQ(runtime->GetCompositeGraphicUnitID(), 30u);
  runtime->SetCompositeGraphicUnit(nullptr);
  // Setting no unit doesn't reset the ID to 0. The object ends up like 63 above, which has an ID
  // and no unit.
  EXPECT_EQ(runtime->GetCompositeGraphicUnitID(), 30u) << "the ID stays";
  made->Release();
  runtime->Release();
  EXPECT_EQ(COFD_SvgObject::Create(nullptr, 0), nullptr);
}

// A seal image made for the object belongs to it: each copy gets its own
// copy, so that none is freed twice, and media of the container is never
// freed by an object, whatever its Format.
TEST(ImageKinds, OwnedSealMediaIsNeverShared) {
  Units units;
  // Made for the object and not loaded by an ID of the container, which is what makes it owned
  // media in this test.
  COFD_MultiMedia* seal = COFD_MultiMedia::CreateForStamp(units.document.get());
  ASSERT_NE(seal, nullptr);
  seal->SetFormat("esl");
  seal->SetMediaFile("/Doc_0/Signs/seal.esl");
  COFD_ImageObject* image = COFD_ImageObject::Create(units.document.get(), 0);
  ASSERT_NE(image, nullptr);
  // From here on the image owns the seal. The test never releases it itself.
  image->SetMultiMedia(seal);

  COFD_PageObject* clone = image->Clone();
  CA_ReleasePtr<COFD_ImageObject> copy(new COFD_ImageObject(*image));
  ASSERT_NE(clone, nullptr);
  // Clone and the copy constructor are separate ways to a copy, so both are checked for media of
  // their own with the same Format and file.
  for (COFD_MultiMedia* media : {static_cast<COFD_ImageObject*>(clone)->GetMultiMedia(), copy->GetMultiMedia()}) {
    ASSERT_NE(media, nullptr);
    EXPECT_NE(media, seal);
    EXPECT_EQ(media->GetFormat(), CCA_String("esl"));
    EXPECT_EQ(media->GetMediaFile(), seal->GetMediaFile());
  }
  // This frees the clone's own copy only. The image's seal has to survive it, or the replacement
  // below would free it a second time.
  clone->Release();
  // Replacing owned media frees it; media of the container is kept.
  COFD_MultiMedia* loaded = units.document->LoadMultiMediaByID(20);
  ASSERT_NE(loaded, nullptr);
  // Giving container media the Format of a seal checks that ownership does not hang on Format
  // alone. Were it so, the image would free this one too.
  loaded->SetFormat("esl");
  // The seal is freed here, so the pointer to it must not be used any more.
  image->SetMultiMedia(loaded);
  image->Release();
  // Looked up again after the image is gone: the same pointer comes back and its Format can still
  // be read.
  EXPECT_EQ(units.document->LoadMultiMediaByID(20), loaded);
  EXPECT_EQ(loaded->GetFormat(), CCA_String("esl"));
}

TEST(ImageKindsRead, FailedAllocationsEndCleanly) {
  for (int index : {kImages, kMedia, kComposites}) {
    SCOPED_TRACE(index);
    Units units;
    // The page is a temporary that lives until the end of this statement. That is enough, because
    // the tokens are returned as strings of their own.
    std::vector<std::string> whole = content_test::UnitTokensOf(units.Page(index).get());
    // The same page is parsed with allocations failing. The tokens returned must equal those of
    // the undisturbed parse, so a partly read page does not pass for a whole one.
    EXPECT_EQ(content_test::TokensOfFailingParse("units", index, &content_test::UnitTokensOf), whole);
  }
}

TEST(ImageKinds, ClonesUnderFailedAllocationsAreWholeOrNone) {
  Units units;
  std::unique_ptr<COFD_Page> images = units.Page(kImages);
  std::unique_ptr<COFD_Page> media = units.Page(kMedia);
  COFD_MultiMedia* seal = COFD_MultiMedia::CreateForStamp(units.document.get());
  ASSERT_NE(seal, nullptr);
  seal->SetFormat("esl");
  COFD_ImageObject* sealed = COFD_ImageObject::Create(units.document.get(), 0);
  sealed->SetMultiMedia(seal);
  // The sources cover different things a clone has to allocate: a border with a colour, actions
  // and clips, a video with a border, and owned seal media. The cast gives the list a single
  // element type, without which the loop would not compile.
  for (COFD_PageObject* source : {images->GetPageObjectByID(43), images->GetPageObjectByID(45),
                                  media->GetPageObjectByID(53), static_cast<COFD_PageObject*>(sealed)}) {
    SCOPED_TRACE(source->GetID());
    content_test::ExpectClonesWholeOrNone(source, &UnitTokens);
  }
  // This image is on no page, so the test has to release it, and its seal goes with it.
  sealed->Release();
}

}  // namespace
