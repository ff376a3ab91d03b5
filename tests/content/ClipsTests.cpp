// Clip lists, regions and areas, and image borders: what they own, how they
// copy (from themselves too), and how borders are read.
#include <string>

#include <gtest/gtest.h>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Border.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_PathObject.h"

namespace {

// The caller owns the path until an area takes it. The non-zero ID makes it visible when SetPath
// resets it, and the two points let a test see that the geometry survived a copy.
COFD_PathObject* PathWithID(unsigned int id) {
  COFD_PathObject* path = new COFD_PathObject;
  path->SetID(id);
  path->GetPath().MoveTo(0, 0);
  path->GetPath().LineTo(float(id), 1);
  return path;
}

// The e offset serves as a tag: the tests tell areas apart by it, since path IDs become 0 once an
// area holds them.
COFD_ClipArea* AreaWithPath(unsigned int id, float e) {
  COFD_ClipArea* area = new COFD_ClipArea;
  area->SetCTM(CCA_Matrix(1, 0, 0, 1, e, 0));
  area->SetPath(PathWithID(id));
  return area;
}

// A list of two regions, of one and two areas.
COFD_Clips* TwoRegions() {
  // The caller owns the list. Regions and areas are handed over as raw pointers and are not
  // deleted separately.
  COFD_Clips* clips = new COFD_Clips;
  COFD_ClipRegion* first = new COFD_ClipRegion;
  first->AddArea(AreaWithPath(1, 10));
  COFD_ClipRegion* second = new COFD_ClipRegion;
  second->AddArea(AreaWithPath(2, 20));
  second->AddArea(AreaWithPath(3, 30));
  clips->AddClip(first);
  clips->AddClip(second);
  return clips;
}

// The areas' CTM offsets by region, "10|20 30".
std::string Layout(const COFD_Clips& clips) {
  std::string out;
  for (int i = 0; i < clips.GetClipCount(); ++i) {
    out += i ? "|" : "";
    // Regions are joined by a bar and areas within one by a space, so offsets 10 in the first
    // region and 20, 30 in the second give "10|20 30". A region without areas adds no text of its
    // own.
    for (int k = 0; k < clips.GetClip(i)->GetAreaCount(); ++k)
      out += (k ? " " : "") + std::to_string(int(clips.GetClip(i)->GetArea(k)->GetCTM().e));
  }
  return out;
}

TEST(ClipArea, TakesItsPathWithIDZeroAndClonesIt) {
  COFD_ClipArea area;
  EXPECT_TRUE(area.GetCTM().IsUnitMatrix());
  EXPECT_EQ(area.GetPath(), nullptr);
  COFD_PathObject* path = PathWithID(9);
  area.SetPath(path);
  EXPECT_EQ(area.GetPath(), path);
  EXPECT_EQ(path->GetID(), 0u);
  // The path it holds is kept, not freed; another takes its place.
  area.SetPath(path);
  // Reading the path and its points here would touch freed memory if setting the same pointer had
  // deleted the old path first.
  EXPECT_EQ(area.GetPath(), path);
  EXPECT_EQ(area.GetPath()->GetPath().GetPointCount(), 2);
  area.SetCTM(CCA_Matrix(2, 0, 0, 2, 1, 1));
  COFD_ClipArea* clone = area.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(clone->GetCTM().a, 2);
  ASSERT_NE(clone->GetPath(), nullptr);
  // The clone must hold a different path object, because each area owns its own.
  EXPECT_NE(clone->GetPath(), path);
  EXPECT_EQ(clone->GetPath()->GetID(), 0u);
  EXPECT_EQ(clone->GetPath()->GetPath().GetPointCount(), 2);
  // Copying from an area without a path keeps the own one.
  COFD_ClipArea bare;
  clone->Copy(bare);
  // The matrix is still overwritten: the scale of 2 goes back to the unit matrix, and just the
  // path stays.
  EXPECT_TRUE(clone->GetCTM().IsUnitMatrix());
  EXPECT_NE(clone->GetPath(), nullptr);
  clone->Copy(*clone);
  EXPECT_NE(clone->GetPath(), nullptr);
  delete clone;
  area.SetPath(PathWithID(4));
  EXPECT_EQ(area.GetPath()->GetID(), 0u);
}

TEST(ClipRegion, OwnsItsAreasAndCopiesFromItself) {
  COFD_ClipRegion region;
  COFD_ClipArea* first = AreaWithPath(1, 10);
  COFD_ClipArea* second = AreaWithPath(2, 20);
  EXPECT_EQ(region.AddArea(first), 1);
  EXPECT_EQ(region.AddArea(second), 1);
  // A refused duplicate matters for ownership: an area listed twice would be freed twice.
  EXPECT_EQ(region.AddArea(first), 0) << "held already";
  EXPECT_EQ(region.AddArea(nullptr), 0);
  // An index equal to the count gives null instead of reading past the end.
  EXPECT_EQ(region.GetArea(2), nullptr);
  // A copy that emptied the target before reading the source would lose both areas here.
  region.Copy(region);
  ASSERT_EQ(region.GetAreaCount(), 2) << "a copy from itself keeps the areas";
  EXPECT_FLOAT_EQ(region.GetArea(1)->GetCTM().e, 20);

  // Another region's area is no area of this one.
  COFD_ClipRegion other;
  COFD_ClipArea* foreign = AreaWithPath(3, 30);
  other.AddArea(foreign);
  // Removal goes by pointer, so the foreign area stays with the region that owns it and both
  // counts hold.
  region.RemoveArea(foreign);
  EXPECT_EQ(region.GetAreaCount(), 2);
  EXPECT_EQ(other.GetAreaCount(), 1);
  // The area is fetched by index rather than through the earlier pointer, so the step does not
  // rely on the self-copy having kept the same objects.
  region.RemoveArea(region.GetArea(0));
  ASSERT_EQ(region.GetAreaCount(), 1);
  EXPECT_FLOAT_EQ(region.GetArea(0)->GetCTM().e, 20);
  COFD_ClipRegion* clone = region.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetAreaCount(), 1);
  EXPECT_NE(clone->GetArea(0), region.GetArea(0));
  delete clone;
  region.RemoveAllAreas();
  EXPECT_EQ(region.GetAreaCount(), 0);
}

TEST(Clips, CopiesKeepTheTransFlagAndCopyFromThemselves) {
  COFD_Clips* clips = TwoRegions();
  EXPECT_EQ(clips->GetTransFlag(), 1);
  // The default is 1, so 0 shows up any copy that forgets the flag and falls back to the default.
  clips->SetTransFlag(0);
  clips->Copy(*clips);
  EXPECT_EQ(Layout(*clips), "10|20 30") << "a copy from itself keeps the regions";
  COFD_Clips* clone = clips->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetTransFlag(), 0);
  EXPECT_EQ(Layout(*clone), "10|20 30");
  EXPECT_NE(clone->GetClip(0), clips->GetClip(0));
  // This copy is destroyed at the end of the test, separately from the source list, so the two
  // must not share regions.
  COFD_Clips copy(*clips);
  EXPECT_EQ(copy.GetTransFlag(), 0);
  EXPECT_EQ(Layout(copy), "10|20 30");
  // A copy over a list replaces its regions.
  COFD_Clips other;
  // If this empty region survived the copy, the layout would start with a bar: "|10|20 30".
  other.AddClip(new COFD_ClipRegion);
  other.Copy(*clone);
  EXPECT_EQ(Layout(other), "10|20 30");
  clone->RemoveClip(clone->GetClip(0));
  EXPECT_EQ(Layout(*clone), "20 30");
  clone->RemoveClip(other.GetClip(0));
  EXPECT_EQ(clone->GetClipCount(), 1) << "a region of another list is left alone";
  // A region already in the list is refused with 0, as areas are in a region.
  EXPECT_EQ(clone->AddClip(clone->GetClip(0)), 0);
  clone->RemoveAllClips();
  EXPECT_EQ(clone->GetClipCount(), 0);
  delete clone;
  // The object owns the list, with its regions, areas and paths.
  COFD_PathObject* object = new COFD_PathObject;
  // From here the list belongs to the object, so the test does not delete it. Setting the same
  // list again must not free it, and Release at the end frees the object.
  object->SetClips(clips);
  object->SetClips(clips);
  EXPECT_EQ(object->GetClips(), clips);
  object->Release();
}

TEST(Border, CopiesOwnTheirColour) {
  COFD_Border border;
  EXPECT_FLOAT_EQ(border.GetLineWidth(), 0.353f);
  EXPECT_EQ(border.GetColor(), nullptr);
  COFD_Color* red = COFD_Color::Red();
  border.SetColor(red);
  border.SetColor(red);
  ASSERT_EQ(border.GetColor(), red) << "the colour it holds is kept, not freed";
  border.SetLineWidth(2);
  border.SetHorizonalCornerRadius(3);
  CCA_ArrayTemplate<float> dashes;
  dashes.Add(1);
  dashes.Add(2);
  border.SetDashPattern(dashes);
  // The colour must outlive this: a copy that dropped its own colour first would have none left to
  // copy.
  border.Copy(border);
  ASSERT_NE(border.GetColor(), nullptr);
  EXPECT_EQ(border.GetColor()->GetArgb(), 0xFFFF0000u) << "a copy from itself keeps the colour";
  COFD_Border* copy = border.Clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetColor(), nullptr);
  EXPECT_NE(copy->GetColor(), border.GetColor());
  EXPECT_FLOAT_EQ(copy->GetHorizonalCornerRadius(), 3);
  EXPECT_EQ(copy->GetDashPattern().GetSize(), 2);
  delete copy;
  // Read after the copy is deleted, so a colour shared between the two would already be gone.
  EXPECT_EQ(border.GetColor()->GetArgb(), 0xFFFF0000u);
  COFD_Border other(border);
  // Unlike a clip area, which keeps its path when the source has none, a border loses its colour
  // when the source has none.
  other.Copy(COFD_Border());
  EXPECT_EQ(other.GetColor(), nullptr);
  EXPECT_FLOAT_EQ(other.GetLineWidth(), 0.353f);
}

TEST(Border, Read) {
  const std::string xml =
      "<Borders><Border LineWidth=\"-1\" HorizonalCornerRadius=\"2\" DashOffset=\"1\"><BorderColor Value=\"1\"/>"
      "</Border><Border LineWidth=\"0.5\" DashPattern=\"2 1\"><BorderColor Value=\"0 0 255\"/></Border></Borders>";
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(xml.data(), xml.size());
  ASSERT_NE(doc, nullptr);
  COFD_Border border;
  CCA_ArrayTemplate<float> dashes;
  dashes.Add(5);
  // Dashes and a green colour are set before loading to show what Load resets and what it leaves
  // alone.
  border.SetDashPattern(dashes);
  border.SetColor(COFD_Color::Green());
  ASSERT_EQ(border.Load(nullptr, doc->GetRoot()->GetChild(0)), 1);
  EXPECT_FLOAT_EQ(border.GetLineWidth(), 0.353f) << "-1 is no width";
  EXPECT_FLOAT_EQ(border.GetHorizonalCornerRadius(), 2);
  EXPECT_FLOAT_EQ(border.GetDashOffset(), 1);
  EXPECT_EQ(border.GetDashPattern().GetSize(), 0) << "no DashPattern is none";
  EXPECT_EQ(border.GetColor()->GetArgb(), 0xFF00FF00u) << "a colour that is not valid leaves the one before";
  // The same object is loaded again. The second element has no corner radius, so the 2 from the
  // first must return to 0 instead of lingering, and the three-number colour now replaces the
  // green.
  ASSERT_EQ(border.Load(nullptr, doc->GetRoot()->GetChild(1)), 1);
  EXPECT_FLOAT_EQ(border.GetLineWidth(), 0.5f);
  EXPECT_FLOAT_EQ(border.GetHorizonalCornerRadius(), 0);
  EXPECT_EQ(border.GetDashPattern().GetSize(), 2);
  EXPECT_EQ(border.GetColor()->GetArgb(), 0xFF0000FFu);
  doc->Release();
}

}  // namespace
