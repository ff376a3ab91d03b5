#ifndef OFDKIT_CONTENT_COFD_CONTENTSERIALIZE_H
#define OFDKIT_CONTENT_COFD_CONTENTSERIALIZE_H

#include "ofdkit/base/CCA_String.h"

class COFD_Actions;
class COFD_Border;
class COFD_ActionGoto;
class COFD_ActionGoTo3DView;
class COFD_ActionGotoA;
class COFD_ActionGoToView;
class COFD_ActionMovie;
class COFD_ActionScript;
class COFD_ActionSound;
class COFD_ActionURI;
class COFD_Clips;
class COFD_Color;
class COFD_DrawParamLayer;
class COFD_Layer;
class COFD_Page;
class COFD_PageBlock;
class COFD_PageObject;
class COFD_Pattern;
class COFD_Shading;
class ICA_XMLNode;

// The writer of content XML. It builds new elements and fills them; it never
// reads XML, marks nothing modified and never touches the package. Children
// are made detached, given their parent, appended and then filled, so they
// appear in the order they are made.
class OFDKIT_API COFD_ContentSerialize {
public:
  COFD_ContentSerialize();
  COFD_ContentSerialize(const COFD_ContentSerialize& other);
  COFD_ContentSerialize& operator=(const COFD_ContentSerialize& other);
  ~COFD_ContentSerialize();

  // 1: glyph-advance lists are written in their compressed "g" form.
  void SetSaveOptimize(int optimize) { m_bSaveOptimize = optimize; }
  // The OFD version of the package being written ("1.3" until set).
  void SetVersion(CCA_WString version) { m_wsVersion = version; }

  // Each returns a new element, prefix "ofd", that belongs to the caller
  // until it is appended somewhere; null when it cannot be made. Runtime
  // objects are never written.
  //
  // "Content" with one "Layer" per layer of the page that is not runtime.
  ICA_XMLNode* CreateXmlNodeFromPage(COFD_Page* page);
  // "Layer": Type unless Body, DrawParam unless 0, then the block part, whose
  // objects inherit the layer's DrawParam. A runtime layer gives Type and
  // DrawParam alone.
  ICA_XMLNode* CreateXmlNodeFromLayer(COFD_Layer* layer);
  // An element of the name (such as "Appearance") holding the block.
  ICA_XMLNode* CreateXmlNodeFromPageBlock(COFD_PageBlock* block, CCA_String name);
  // The block's ID (unless 0), Name (unless empty), the attributes its
  // element had that no reader took, then one element per object that is not
  // runtime, in order; `inherited` is the DrawParam ID of the layer holding
  // the block (0 for none). Nothing for a runtime block.
  void WritePageBlockInfoToNode(COFD_PageBlock* block, ICA_XMLNode* element, unsigned int inherited);

  // Page objects (written in COFD_ContentSerializeObject.cpp). `inherited`
  // is the DrawParam ID of the layer holding the object (0 for none). What
  // is left out reads back the same: a line attribute or colour is written
  // only when reading the object back would not give it by the layers of the
  // inherited and the object's own DrawParam (looked up through the object's
  // page) over the kind's start values. When such an ID is set but the
  // object has no page to look it up in, every one is written.
  //
  // The common attributes: BlendMode once read or set, ID unless 0, Name
  // unless empty, Visible when false, CTM unless the unit matrix, Boundary
  // unless all four values are 0, Alpha unless 255, DrawParam unless 0, then
  // LineWidth, Cap, Join, MiterLimit, DashOffset and DashPattern. A Cap or
  // Join of 0 is written "Butt" or "Miter" where the layers give another.
  void WriteGraphicUnitAttrToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited = 0);
  // The common attributes, then FillColor and StrokeColor children (each
  // whole, as WriteColorInfoToNode writes it without references), Actions,
  // and Clips with TransFlag "false" when it is 0.
  void WriteGraphicUnitFullInfoToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);
  // A path object: the full common part, Stroke "false" when off, Fill
  // "true" when on, Rule "Even-Odd", the attributes its element had that no
  // reader took, and AbbreviatedData when the path has points. Nothing for
  // another kind.
  void WritePathObjectToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);
  // An image object: the full common part, ResourceID, Substitution and
  // ImageMask for the media it has (IDs that named none as read), the
  // attributes its element had that no reader took, then its Border when it
  // has one. Nothing for another kind.
  void WriteImageObjectToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);
  // A video object: the image part, then Title unless empty.
  void WriteVideoObjectToNode(COFD_PageObject* object, ICA_XMLNode* element);
  // A Border: LineWidth unless 0.353, the corner radii and DashOffset when
  // farther than 1e-4 from 0, DashPattern unless empty, and a BorderColor
  // unless the colour reads back as the black a Border without one gives.
  void WriteBorderToNode(const COFD_Border& border, ICA_XMLNode* element);
  // One "Clip" child of the element per region, each with one "Area" per
  // area: CTM unless the unit matrix, and its outlines as a "Path" and a
  // "Text" child.
  void WriteClipsInfoToNode(COFD_Clips* clips, ICA_XMLNode* element);

  // A text object (written in COFD_ContentSerializeText.cpp): the full
  // common part (a stroked text also writes its MiterLimit under a miter
  // join, and its LineWidth at Size 1, where leaving it out would read back
  // as bold), Font (the resource's ID, or the text read when it named no
  // font by number), Size, the text attributes that differ from their
  // defaults, the attributes its element had that no reader took, then each
  // record's CGTransforms followed by its TextCode (DeltaX whenever it has
  // more than one X, DeltaY when some step leaves the line; "g" runs with
  // save-optimize). Without records, one TextCode of the char infos'
  // characters. Nothing for another kind.
  void WriteTextObjectToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);

  // One "Action" child of the element per action, in list order. Nothing for
  // a null list or element.
  void WriteActionsInfoToNode(COFD_Actions* actions, ICA_XMLNode* element);
  // Each fills a kind element made by WriteActionsInfoToNode. A Goto whose
  // bookmark name gives Unicode text is written as that Bookmark alone (the
  // format holds one of the two), any other as its Dest.
  void WriteGotoActionToNode(COFD_ActionGoto* action, ICA_XMLNode* element);
  void WriteURIActionToNode(COFD_ActionURI* action, ICA_XMLNode* element);
  void WriteSoundActionToNode(COFD_ActionSound* action, ICA_XMLNode* element);
  void WriteMovieActionToNode(COFD_ActionMovie* action, ICA_XMLNode* element);
  void WriteGotoAActionToNode(COFD_ActionGotoA* action, ICA_XMLNode* element);
  void WriteScriptActionToNode(COFD_ActionScript* action, ICA_XMLNode* element);
  void WriteGoTo3DViewActionToNode(COFD_ActionGoTo3DView* action, ICA_XMLNode* element);
  void WriteGoToViewActionToNode(COFD_ActionGoToView* action, ICA_XMLNode* element);

  // Colours (written in COFD_ContentSerializeColor.cpp).
  //
  // Writes a colour into an element the caller made: Value, at the space's
  // depth (Index instead for a palette space), ColorSpace when the space has
  // an ID, Alpha when not 255, and the colour's pattern or shading child.
  // With reference colours only what differs from them is written.
  // reference1 is the colour of the object's own draw parameters and
  // reference2 that of the inherited ones; a reader applies the own ones
  // last, so when both are given reference1 alone decides. fill does not
  // change the output. Nothing for a null colour or element.
  void WriteColorInfoToNode(COFD_Color* color, ICA_XMLNode* element, int fill, COFD_Color* reference1,
                            COFD_Color* reference2);
  // A Pattern element: Width and Height, XStep and YStep unless reading
  // gives them back (the cell's size, or -1 for none), ReflectMethod and RelativeTo unless none, CTM unless
  // the unit matrix, the CellContent block, then what its element held that
  // was not read.
  void WritePatternToNode(COFD_Pattern* pattern, ICA_XMLNode* element);
  // The common part of an axial or radial shading: MapType with MapUnit
  // unless none, Extend unless 0, StartPoint, EndPoint, then one Segment
  // per segment with its Position and a Color child when it has a colour.
  void WriteShadToNode(COFD_Shading* shading, ICA_XMLNode* element);

private:
  // The one place that writes each kind: appends the object's element to the
  // parent.
  void WritePageObjectToNode(COFD_PageObject* object, ICA_XMLNode* parent, unsigned int inherited);
  // The attributes the object's element had that no reader took, unless the
  // element has them already.
  void WriteUnreadAttrsToNode(COFD_PageObject* object, ICA_XMLNode* element);
  // The colour's pattern and shading children, each when asked for. A
  // radial shading adds its radii (Eccentricity, Angle and StartRadius when
  // not 0), a Gouraud one its Extend, VerticesPerRow for a lattice, the
  // points and the back colour; each puts back what was not read. Patterns
  // nested too deep through their cells are left out.
  void WritePaintToNode(COFD_Color* color, ICA_XMLNode* element, bool pattern, bool shading);
  // What of the colour differs from one reference colour.
  void CompareDrawColor(COFD_Color* color, ICA_XMLNode* element, COFD_Color* reference);
  // The writers of page objects for the page whose resources they are read
  // with: the object's own, or for a clip outline, which is on no page, that
  // of the object it clips. Null when there is none.
  void WriteGraphicUnitFull(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited, COFD_Page* page);
  void WritePathObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited, COFD_Page* page);
  void WriteTextObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited, COFD_Page* page);
  void WriteImageObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);
  // The SVG and composite kinds: the full common part, a composite's
  // ResourceID, and the attributes no reader took.
  void WriteGraphicUnitKindToNode(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited);
  void WriteClips(COFD_Clips* clips, ICA_XMLNode* element, COFD_Page* page);
  // The common attributes against what reading back gives below the
  // object's own (`base`; null when that is not known).
  void WriteGraphicUnitAttrs(COFD_PageObject* object, ICA_XMLNode* element, const COFD_DrawParamLayer* base);
  // The FillColor and StrokeColor that reading back would not give.
  void WriteDrawParamColorToNode(COFD_PageObject* object, ICA_XMLNode* element, const COFD_DrawParamLayer* base,
                                 COFD_Page* page);
  // Whether the colour, left out, reads back as the base colour: no pattern
  // or shading, the same space (or both plain RGB without an ID), alpha and
  // value as written. True for no colour, which cannot be written.
  static bool IsSameColor(const COFD_Color* color, const COFD_Color* base);

  int m_bSaveOptimize;
  CCA_WString m_wsVersion;
};

#endif
