/*
 * Implements the XML tree: making, moving, finding, copying and freeing elements, resolving their
 * prefixes and namespaces, and typed access to attributes and text. An element sits in at most one
 * array, its parent's children, its parent's side list or the document's parked list, and m_nIndex
 * is its slot there. Storage comes from the heap or from a shared CCA_XMLBlock, and flags record
 * what must be freed. Moves reserve room first, then call Unlink, then attach, so a failed
 * allocation leaves the tree as it was. Attribute setters turn their value into text and end in
 * PutAttr.
 */
#include "base/xml/CCA_XMLElement.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/string/CA_CLocale.h"
#include "base/xml/CCA_XMLDocument.h"
#include "ofdkit/base/CCA_StringConverter.h"

ICA_XMLNode::~ICA_XMLNode() = default;

namespace {

const char kXMLNamespace[] = "http://www.w3.org/XML/1998/namespace";
// A tree built outside any document starts its block small.
constexpr size_t kFirstTreeChunk = 2 * 1024;

// EffectivePrefix returns a reference, so the empty answer needs a string that outlives the call.
const CCA_String& EmptyString() {
  static const CCA_String empty;
  return empty;
}

// Lengths are compared first, so memcmp stays within both texts and `ab` does not match `abc`.
bool SameText(const CCA_String& a, const char* b, size_t length) {
  return (size_t)a.GetLength() == length && std::memcmp(a.c_str(), b, length) == 0;
}

char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// `lower` must already be in lower case, since only `text` is folded.
bool EqualNoCaseASCII(const char* text, uint32_t length, const char* lower) {
  size_t n = std::strlen(lower);
  if (n != length) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerASCII(text[i]) != lower[i]) return false;
  return true;
}

// strtof's value of a short plain decimal: blanks, a sign, digits with an
// optional point, and no exponent or hexadecimal form after them. With at
// most 2^24 as its digits and ten of them after the point, both the digits and
// the power of ten are exact floats, and their one correctly rounded quotient
// is strtof's result. False for any other text, which strtof then reads.
bool ParseShortFloat(const char* text, float* value) {
  // 5^10 is 9765625, below 2^24, so 1e10 is still an exact float. 1e11 would not be, hence the
  // limit of ten decimals.
  static const float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digitsStart = p;
  uint32_t digits = 0;
  int fraction = -1;
  int count = 0;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      // 2^24 / 10 is 1677721, and a further digit after anything larger would pass 2^24. From
      // 1677721 itself the result can still reach 16777219, so the total is checked again after
      // the loop.
      if (digits > (1u << 24) / 10) return false;
      digits = digits * 10 + uint32_t(*p - '0');
      ++count;
      // `fraction` is -1 until the point is seen and then counts the digits behind it: `12.50`
      // gives digits 1250 and fraction 2, so 1250 / 100 = 12.5.
      if (fraction >= 0 && ++fraction > 10) return false;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  // In `1e3` the loop stops at the `e`, and returning 1 would be wrong, so strtof gets such text.
  if (count == 0 || digits > (1u << 24) || *p == 'e' || *p == 'E') return false;
  // In `0x10` the loop stops right after a single 0, the one place where a hexadecimal prefix can
  // show.
  if ((*p == 'x' || *p == 'X') && p - digitsStart == 1 && *digitsStart == '0') return false;
  // Signed before dividing, so that a rounding mode other than to nearest
  // rounds the value as strtof does.
  *value = (negative ? -float(digits) : float(digits)) / kPowersOfTen[fraction < 0 ? 0 : fraction];
  return true;
}

// Leading blanks, an optional sign and decimal digits, saturating at the
// 64-bit range; false when there are no digits.
bool ParseInteger64(const char* text, int64_t* value) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return false;
  // The negative side reaches one further: 2^63 is the magnitude of INT64_MIN but too large for a
  // positive value.
  const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    unsigned digit = (unsigned)(*text - '0');
    // Tests for overflow before it happens. For a positive value, 922337203685477580 followed by 7
    // still passes and gives INT64_MAX, while a following 8 saturates.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 does not fit int64_t, so INT64_MIN is chosen directly instead of being
  // converted and negated.
  if (!negative) *value = (int64_t)magnitude;
  else *value = magnitude == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)magnitude;
  return true;
}

// The extra byte holds the NUL, so an empty text still gets a block of its own and null means that
// memory ran out.
char* CopyToHeap(const char* text, size_t length) {
  char* copy = static_cast<char*>(CA_AllocMemory(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

// Grows by doubling, to four slots at least: capacity 4 with 5 wanted gives 8, with 20 wanted
// gives 20. Items that sat in a block move to the heap, and their old room is left to the block.
bool CA_XMLNodeArray::Reserve(uint32_t wanted) {
  if (wanted <= capacity) return true;
  // `capacity` is below `wanted` here, so this bound also keeps capacity * 2 from wrapping.
  if (wanted > UINT32_MAX / 2) return false;
  uint32_t grown = capacity * 2 > wanted ? capacity * 2 : wanted;
  if (grown < 4) grown = 4;
  auto* fresh = static_cast<CCA_XMLElement**>(CA_AllocMemory(sizeof(CCA_XMLElement*) * grown));
  if (!fresh) return false;
  if (count) std::memcpy(fresh, items, sizeof(CCA_XMLElement*) * count);
  if (onHeap) CA_FreeMemory(items);
  items = fresh;
  capacity = grown;
  onHeap = true;
  return true;
}

bool CA_XMLNodeArray::ReserveIn(CCA_XMLBlock* block, uint32_t wanted) {
  if (wanted <= capacity) return true;
  // Once on the heap an array stays there, where its old room can be freed as it grows.
  if (onHeap) return Reserve(wanted);
  if (wanted > UINT32_MAX / 2) return false;
  uint32_t grown = capacity * 2 > wanted ? capacity * 2 : wanted;
  if (grown < 4) grown = 4;
  auto* fresh = static_cast<CCA_XMLElement**>(block->Alloc(sizeof(CCA_XMLElement*) * grown));
  if (!fresh) return false;
  // The old room stays in the block until it goes.
  if (count) std::memcpy(fresh, items, sizeof(CCA_XMLElement*) * count);
  items = fresh;
  capacity = grown;
  return true;
}

// Gives back the slots, not the elements in them, and leaves an empty array that can be used
// again.
void CA_XMLNodeArray::Free() {
  if (onHeap) CA_FreeMemory(items);
  items = nullptr;
  count = capacity = 0;
  onHeap = false;
}

// Makes a stand-alone element on the heap. A given prefix replaces the one in the name: `a:b` with
// prefix `c` becomes `c:b`, and with an empty prefix plain `b`. The element inherits its prefix
// from its surroundings only if no prefix, uri or colon was given.
CCA_XMLElement* CCA_XMLElement::New(const char* name, const char* uri, const char* prefix) {
  if (!name || !*name) return nullptr;
  size_t length = std::strlen(name);
  CCA_XMLElement* element = new CCA_XMLElement;
  if (!element) return nullptr;
  CA_XMLName* record = nullptr;
  if (prefix) {
    const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
    const char* local = colon ? colon + 1 : name;
    size_t prefixLength = std::strlen(prefix);
    record = CA_XMLName::New(prefix, prefixLength, prefixLength != 0, local, length - (size_t)(local - name));
  } else {
    record = CA_XMLName::New(name, length);
  }
  if (!record) {
    delete element;
    return nullptr;
  }
  element->m_pName = record;
  element->m_bOwnsName = true;
  element->m_bInheritPrefix = !prefix && !uri && !record->hasColon;
  if (uri) {
    CCA_String declaration("xmlns");
    if (record->hasColon) declaration += ":" + record->prefix;
    element->SetAttrValue(declaration.c_str(), uri);
    // SetAttrValue reports nothing, so a new element still without attributes shows that the
    // declaration could not be stored.
    if (!element->m_nAttrs) {
      delete element;
      return nullptr;
    }
  }
  return element;
}

// Uses `parent` just to find the storage of its tree; the new element is not linked to it.
// InsertChild or SetParent does that later.
CCA_XMLElement* CCA_XMLElement::NewFor(ICA_XMLNode* parent, const char* name, const char* uri, const char* prefix) {
  auto* at = static_cast<CCA_XMLElement*>(parent);
  // A null or empty name skips the block too, and New then turns it down.
  CCA_XMLBlock* block = at && name && *name ? at->Top()->TreeBlock(true) : nullptr;
  if (!block) return New(name, uri, prefix);
  // The parts of the name as New records them.
  size_t length = std::strlen(name);
  const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
  // Without a given prefix the text before the colon serves: `a:b` has prefix length 1, and `:b`
  // has length 0 with hasColon still true.
  const char* prefixText = prefix ? prefix : (colon ? name : "");
  size_t prefixLength = prefix ? std::strlen(prefix) : (colon ? (size_t)(colon - name) : 0);
  bool hasColon = prefix ? prefixLength != 0 : colon != nullptr;
  const char* local = colon ? colon + 1 : name;
  const CA_XMLName* record =
      block->BuildName(prefixText, prefixLength, hasColon, local, length - (size_t)(local - name));
  CCA_XMLElement* element = record ? NewInBlock(block) : nullptr;
  if (!element) return nullptr;
  // NewInBlock takes no reference itself. Without this one, Free would give back a reference that
  // another holder counts on.
  block->AddRefs(1);
  element->m_pName = record;
  element->m_bInheritPrefix = !prefix && !uri && !record->hasColon;
  if (uri) {
    CCA_String declaration("xmlns");
    if (record->hasColon) declaration += ":" + record->prefix;
    // SetAttrText would start from this still unlinked element, find no tree block and use the
    // heap, so the block is passed in directly.
    if (!element->PutAttr(declaration.c_str(), uri, std::strlen(uri), block)) {
      Free(element);
      return nullptr;
    }
  }
  return element;
}

CCA_XMLElement* CCA_XMLElement::NewInBlock(CCA_XMLBlock* block) {
  void* memory = block->Alloc(sizeof(CCA_XMLElement));
  if (!memory) return nullptr;
  CCA_XMLElement* element = new (memory) CCA_XMLElement;
  element->m_bInBlock = true;
  element->m_pBlock = block;
  return element;
}

// No ownership flag is set, so the name and the attribute array must live as long as the block.
// Capacity equals the count, so the next attribute added moves the array.
void CCA_XMLElement::InitParsed(const CA_XMLName* name, CA_XMLAttr* attrs, uint32_t attrCount,
                                CCA_XMLElement* parent) {
  m_pName = name;
  m_pAttrs = attrs;
  m_nAttrs = m_nAttrCapacity = attrCount;
  m_pParent = parent;
}

void CCA_XMLElement::SetParsedChildren(CCA_XMLElement** children, uint32_t count) {
  m_Children.items = children;
  m_Children.count = m_Children.capacity = count;
  for (uint32_t i = 0; i < count; ++i) children[i]->m_nIndex = i;
}

// Frees what the flags mark as owned. Child and side elements are not freed here, only the arrays
// that list them; DestroyTree has emptied both by then.
CCA_XMLElement::~CCA_XMLElement() {
  for (uint32_t i = 0; i < m_nAttrs; ++i) {
    FreeAttrValue(m_pAttrs[i]);
    // The entries lie in raw memory, so their strings are destroyed by hand even where the array
    // belongs to a block.
    m_pAttrs[i].owned.~CCA_String();
  }
  if (m_bAttrsOnHeap) CA_FreeMemory(m_pAttrs);
  if (m_bOwnsName) CA_XMLName::Delete(const_cast<CA_XMLName*>(m_pName));
  if (m_bOwnsText) CA_FreeMemory(const_cast<char*>(m_pText));
  m_Children.Free();
  if (m_pSide) {
    m_pSide->Free();
    CA_FreeMemory(m_pSide);
  }
}

// Hands the block back unreleased, so that DestroyTree can return many references in one step. An
// element inside a block is only destructed, as its memory goes with the block.
CCA_XMLBlock* CCA_XMLElement::FreeOwingBlock(CCA_XMLElement* element) {
  CCA_XMLBlock* block = element->m_pBlock;
  if (element->m_bInBlock) element->~CCA_XMLElement();
  else delete element;
  return block;
}

void CCA_XMLElement::Free(CCA_XMLElement* element) {
  // The block may hold the element itself, so it goes last.
  if (CCA_XMLBlock* block = FreeOwingBlock(element)) block->Release();
}

// Does not take `top` out of the place that lists it: callers unlink it first or are dropping that
// place as well.
void CCA_XMLElement::DestroyTree(CCA_XMLElement* top) {
  // Post-order through the parent links, so no stack is needed at any depth.
  // The references of a run of elements of one block are given back at
  // once; every element not yet freed holds its own, so no block goes early.
  CCA_XMLBlock* owed = nullptr;
  long owedCount = 0;
  CCA_XMLElement* node = top;
  for (;;) {
    if (node->m_Children.count) {
      // Lowering the count on the way down marks the child as done, so the next visit to this node
      // takes the child before it.
      node = node->m_Children.items[--node->m_Children.count];
      continue;
    }
    if (node->m_pSide && node->m_pSide->count) {
      node = node->m_pSide->items[--node->m_pSide->count];
      continue;
    }
    // Read before the node is freed. It is null for `top`, which ends the walk there.
    CCA_XMLElement* parent = node == top ? nullptr : node->m_pParent;
    CCA_XMLBlock* block = FreeOwingBlock(node);
    // When the freed elements belong to blocks A, A, B, two references go back to A as B turns up,
    // and B gets its one after the loop.
    if (block != owed) {
      if (owed) owed->ReleaseRefs(owedCount);
      owed = block;
      owedCount = 0;
    }
    ++owedCount;
    if (!parent) break;
    node = parent;
  }
  if (owed) owed->ReleaseRefs(owedCount);
}

CCA_XMLElement* CCA_XMLElement::Top() const {
  const CCA_XMLElement* element = this;
  while (element->m_pParent) element = element->m_pParent;
  return const_cast<CCA_XMLElement*>(element);
}

void CCA_XMLElement::MarkModified() const {
  if (CCA_XMLDocument* document = Document()) document->MarkModified();
}

ICA_XMLDoc* CCA_XMLElement::GetXMLDoc() const { return Document(); }

// Climbs from `other`, so the cost is its depth. Moves use this to refuse a parent that lies
// inside the element being moved.
bool CCA_XMLElement::OwnsOrIs(const CCA_XMLElement* other) const {
  for (const CCA_XMLElement* element = other; element; element = element->m_pParent)
    if (element == this) return true;
  return false;
}

// Takes the element out of whatever holds it: a side list, the children, the parked list or the
// root position. An element that is already free is left alone.
void CCA_XMLElement::Unlink() {
  if (CCA_XMLElement* parent = m_pParent) {
    if (m_bSide) {
      CA_XMLNodeArray& side = *parent->m_pSide;
      // The order of side elements carries no meaning, so the last one fills the gap. If this is
      // the last one, it is written over itself.
      CCA_XMLElement* last = side.items[--side.count];
      side.items[m_nIndex] = last;
      last->m_nIndex = m_nIndex;
      m_bSide = m_bParked = false;
    } else {
      parent->MarkModified();
      CA_XMLNodeArray& children = parent->m_Children;
      // Children keep their order, so the tail moves down and is renumbered: taking slot 1 out of
      // 4 gives slots 2 and 3 the indices 1 and 2.
      std::memmove(children.items + m_nIndex, children.items + m_nIndex + 1,
                   sizeof(CCA_XMLElement*) * (children.count - m_nIndex - 1));
      --children.count;
      for (uint32_t i = m_nIndex; i < children.count; ++i) children.items[i]->m_nIndex = i;
    }
    m_pParent = nullptr;
    return;
  }
  if (!m_pOwner) return;
  if (m_bParked) {
    m_pOwner->Unpark(this);
    return;
  }
  // DetachRoot clears the owner of this very element, so the pointer is kept for marking the
  // document afterwards.
  CCA_XMLDocument* owner = m_pOwner;
  owner->DetachRoot();
  owner->MarkModified();
}

// The list is made on first use, constructed in raw library memory; the destructor therefore ends
// it with Free and CA_FreeMemory instead of delete.
bool CCA_XMLElement::ReserveSide(uint32_t count) {
  if (!m_pSide) {
    m_pSide = static_cast<CA_XMLNodeArray*>(CA_AllocMemory(sizeof(CA_XMLNodeArray)));
    if (!m_pSide) return false;
    new (m_pSide) CA_XMLNodeArray;
  }
  return m_pSide->Reserve(m_pSide->count + count);
}

// Needs room from ReserveSide. `parked` tells a removed element from one placed by SetParent; both
// name this element as parent without being among its children.
void CCA_XMLElement::AddSide(CCA_XMLElement* element, bool parked) {
  element->m_pParent = this;
  element->m_bSide = true;
  element->m_bParked = parked;
  element->m_nIndex = m_pSide->count;
  m_pSide->items[m_pSide->count++] = element;
}

// Removed elements go to the document if the top has one, otherwise to the top's own side list.
// Park relies on this having succeeded for the same top and does not check for room.
bool CCA_XMLElement::ReserveParking(CCA_XMLElement* top, uint32_t count) {
  if (top->m_pOwner) return top->m_pOwner->ReserveParked(count);
  return top->ReserveSide(count);
}

void CCA_XMLElement::Park(CCA_XMLElement* top, CCA_XMLElement* element) {
  if (top->m_pOwner) top->m_pOwner->Park(element);
  else top->AddSide(element, true);
}

// Inside a document the element is parked and its memory kept. Outside one it is destroyed with
// its whole subtree, so pointers into it are dead afterwards.
void CCA_XMLElement::Release() {
  CCA_XMLElement* top = Top();
  if (top->m_pOwner) {
    // An element of a document stays with it, parked.
    if (m_bParked || !top->m_pOwner->ReserveParked(1)) return;
    // Read before Unlink, which may cut the element off from its top or clear the owner if it is
    // the root itself.
    CCA_XMLDocument* owner = top->m_pOwner;
    Unlink();
    owner->Park(this);
    return;
  }
  Unlink();
  DestroyTree(this);
}

// Climbs until an element has a name of its own to go by: an inheriting `b` under `x:a` yields
// `x`. Running out of parents yields the empty string.
const CCA_String& CCA_XMLElement::EffectivePrefix() const {
  const CCA_XMLElement* element = this;
  while (element->m_bInheritPrefix) {
    element = element->NamespaceParent();
    if (!element) return EmptyString();
  }
  return element->m_pName->prefix;
}

// A written name can have a colon with an empty prefix, as in `:b`, so its flag decides. An
// inherited prefix brings a colon only if it is not empty.
bool CCA_XMLElement::EffectiveColon() const {
  if (!m_bInheritPrefix) return m_pName->hasColon;
  return !EffectivePrefix().IsEmpty();
}

CCA_String CCA_XMLElement::GetQualifiedName() const {
  if (!m_bInheritPrefix) return m_pName->qualified;
  const CCA_String& prefix = EffectivePrefix();
  if (prefix.IsEmpty()) return m_pName->local;
  return prefix + ":" + m_pName->local;
}

// Looks for the attribute `xmlns` or `xmlns:` plus the prefix, starting at this element and going
// up, so the nearest declaration wins. The result is empty if there is none.
CCA_String CCA_XMLElement::GetNamespaceURI() const {
  const CCA_String& prefix = EffectivePrefix();
  bool colon = EffectiveColon();
  // The prefix `xml` is bound by the namespace standard itself and needs no declaration in the
  // tree.
  if (colon && prefix == "xml") return CCA_String(kXMLNamespace);
  CCA_String declaration("xmlns");
  if (colon) declaration += ":" + prefix;
  for (const CCA_XMLElement* element = this; element; element = element->NamespaceParent())
    if (const CA_XMLAttr* attr = element->FindAttrEntry(declaration.c_str()))
      return CCA_String(attr->value, (int)attr->length);
  return CCA_String();
}

// Takes ownership of `name`. On null the old name stays, so callers can pass the result of
// CA_XMLName::New straight in.
bool CCA_XMLElement::ReplaceName(CA_XMLName* name) {
  if (!name) return false;
  if (m_bOwnsName) CA_XMLName::Delete(const_cast<CA_XMLName*>(m_pName));
  m_pName = name;
  m_bOwnsName = true;
  return true;
}

// A name with a colon replaces the prefix as well and ends inheritance. A plain one keeps both:
// `a:b` set to `c` becomes `a:c`.
void CCA_XMLElement::SetTag(const char* localName) {
  if (!localName || !*localName) return;
  size_t length = std::strlen(localName);
  if (std::memchr(localName, ':', length)) {
    if (!ReplaceName(CA_XMLName::New(localName, length))) return;
    m_bInheritPrefix = false;
  } else {
    const CCA_String& prefix = m_pName->prefix;
    // `prefix` refers into the current record, which ReplaceName deletes if it is owned. New has
    // run by then, but the reference must not be used after this call.
    if (!ReplaceName(CA_XMLName::New(prefix.c_str(), (size_t)prefix.GetLength(), m_pName->hasColon, localName, length)))
      return;
  }
  MarkModified();
}

// Prefix `p` with a uri also writes the attribute `xmlns:p`, and an empty or null prefix writes
// `xmlns`. With a null uri the declarations stay as they are. The element stops inheriting either
// way.
void CCA_XMLElement::SetNamespace(const char* prefix, const char* uri) {
  if (!prefix) prefix = "";
  size_t length = std::strlen(prefix);
  const CCA_String& local = m_pName->local;
  if (!ReplaceName(CA_XMLName::New(prefix, length, length != 0, local.c_str(), (size_t)local.GetLength()))) return;
  m_bInheritPrefix = false;
  if (uri) {
    CCA_String declaration("xmlns");
    if (length) {
      declaration += ':';
      declaration += prefix;
    }
    SetAttrValue(declaration.c_str(), uri);
  }
  MarkModified();
}

void CCA_XMLElement::SetNodeType(int type) {
  m_nType = type == CA_XMLNODE_CDATA ? CA_XMLNODE_CDATA : CA_XMLNODE_ELEMENT;
  MarkModified();
}

// Sets the parent without making the element one of its children: it goes to the side list, where
// GetChild and GetElement do not find it. A null parent takes it out of its tree.
void CCA_XMLElement::SetParent(ICA_XMLNode* parent) {
  auto* newParent = static_cast<CCA_XMLElement*>(parent);
  if (!newParent) {
    // Out of its tree, parked like a removed child.
    if (m_bParked || (!m_pParent && !m_pOwner)) return;
    // No parent but an owner means the root of a document, and Release parks that there.
    if (!m_pParent) {
      Release();
      return;
    }
    // Looked up before Unlink, after which the element would be its own top.
    CCA_XMLElement* top = Top();
    if (!ReserveParking(top, 1)) return;
    Unlink();
    Park(top, this);
    return;
  }
  // An element already under this parent keeps its place, child or side; a parked one goes on, to
  // lose its parked mark.
  if (newParent == m_pParent && !m_bParked) return;
  // Room first, so a failure leaves the element where it was.
  if (OwnsOrIs(newParent) || !newParent->ReserveSide(1)) return;
  Unlink();
  newParent->AddSide(this, false);
}

ICA_XMLNode* CCA_XMLElement::GetChild(int index) const {
  if (index < 0 || (uint32_t)index >= m_Children.count) return nullptr;
  return m_Children.items[index];
}

// A name without a colon is compared with the local part alone, so `b` finds both `b` and `x:b`.
// With a colon the prefix must agree too. For an inheriting child that is `parentPrefix`, which
// the caller resolves once for the whole list.
bool CCA_XMLElement::Matches(const char* name, size_t length, const char* colon,
                             const CCA_String& parentPrefix) const {
  if (!colon) return SameText(m_pName->local, name, length);
  size_t prefixLength = (size_t)(colon - name);
  if (!SameText(m_pName->local, colon + 1, length - prefixLength - 1)) return false;
  if (!m_bInheritPrefix) return m_pName->hasColon && SameText(m_pName->prefix, name, prefixLength);
  return !parentPrefix.IsEmpty() && SameText(parentPrefix, name, prefixLength);
}

int CCA_XMLElement::CountElements(const char* name) const {
  if (!name) return 0;
  size_t length = std::strlen(name);
  const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
  const CCA_String& prefix = colon ? EffectivePrefix() : EmptyString();
  int count = 0;
  for (uint32_t i = 0; i < m_Children.count; ++i)
    if (m_Children.items[i]->Matches(name, length, colon, prefix)) ++count;
  return count;
}

ICA_XMLNode* CCA_XMLElement::GetElement(const char* name, int index) const {
  if (!name || index < 0) return nullptr;
  size_t length = std::strlen(name);
  const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
  const CCA_String& prefix = colon ? EffectivePrefix() : EmptyString();
  // `index` counts matches, not children, as it drops only on a match: with children a, b, a,
  // asking for `a` at 1 returns the third child.
  for (uint32_t i = 0; i < m_Children.count; ++i)
    if (m_Children.items[i]->Matches(name, length, colon, prefix) && index-- == 0) return m_Children.items[i];
  return nullptr;
}

int CCA_XMLElement::GetChildIndex(const ICA_XMLNode* child) const {
  auto* element = static_cast<const CCA_XMLElement*>(child);
  // A side element also has this parent, but its m_nIndex is a slot in the side list and would be
  // wrong here.
  if (!element || element->m_pParent != this || element->m_bSide) return -1;
  return (int)element->m_nIndex;
}

// Moves the child here from wherever it is. A negative index, or one past the end, appends. This
// element and its ancestors are refused, since they would close a loop.
int CCA_XMLElement::InsertChild(int index, ICA_XMLNode* child) {
  auto* element = static_cast<CCA_XMLElement*>(child);
  if (!element || element->OwnsOrIs(this)) return 0;
  if (!ReserveChildSlots(1)) return 0;
  element->Unlink();
  // Worked out after Unlink, which may have shortened this same list: moving a within a, b, c to
  // index 2 gives b, c, a.
  uint32_t at = index < 0 || (uint32_t)index > m_Children.count ? m_Children.count : (uint32_t)index;
  std::memmove(m_Children.items + at + 1, m_Children.items + at, sizeof(CCA_XMLElement*) * (m_Children.count - at));
  m_Children.items[at] = element;
  ++m_Children.count;
  for (uint32_t i = at; i < m_Children.count; ++i) m_Children.items[i]->m_nIndex = i;
  element->m_pParent = this;
  MarkModified();
  return 1;
}

// The child is parked at the top of the tree rather than freed, so its pointer stays usable and it
// can be inserted again.
int CCA_XMLElement::RemoveChild(ICA_XMLNode* child) {
  auto* element = static_cast<CCA_XMLElement*>(child);
  if (!element || element->m_pParent != this || element->m_bSide) return 0;
  CCA_XMLElement* top = Top();
  if (!ReserveParking(top, 1)) return 0;
  element->Unlink();
  Park(top, element);
  return 1;
}

int CCA_XMLElement::RemoveChild(int index) {
  if (index < 0 || (uint32_t)index >= m_Children.count) return 0;
  return RemoveChild(m_Children.items[index]);
}

void CCA_XMLElement::RemoveAllChildren() {
  if (!m_Children.count) return;
  CCA_XMLElement* top = Top();
  // One reservation covers all the children, so the loop below cannot stop halfway.
  if (!ReserveParking(top, m_Children.count)) return;
  while (m_Children.count) {
    // Taken from the end, which leaves Unlink no later siblings to shift or renumber.
    CCA_XMLElement* child = m_Children.items[m_Children.count - 1];
    child->Unlink();
    Park(top, child);
  }
}

// Copies one element without its children and side elements. What the source owns is duplicated;
// what lies in a block is shared and kept alive by a reference.
CCA_XMLElement* CCA_XMLElement::CloneOne(bool top) const {
  CCA_XMLElement* copy = new CCA_XMLElement;
  if (!copy) return nullptr;
  if (top && m_bInheritPrefix) {
    // The copy stands alone, so it keeps the prefix it is written with now.
    const CCA_String& prefix = EffectivePrefix();
    CA_XMLName* name = CA_XMLName::New(prefix.c_str(), (size_t)prefix.GetLength(), !prefix.IsEmpty(),
                                       m_pName->local.c_str(), (size_t)m_pName->local.GetLength());
    if (!name) {
      delete copy;
      return nullptr;
    }
    copy->m_pName = name;
    copy->m_bOwnsName = true;
  } else if (m_bOwnsName) {
    copy->m_pName = CA_XMLName::Copy(*m_pName);
    if (!copy->m_pName) {
      delete copy;
      return nullptr;
    }
    copy->m_bOwnsName = true;
    copy->m_bInheritPrefix = m_bInheritPrefix;
  } else {
    // A record that is not owned lives in the block, so the reference taken below must cover it.
    copy->m_pName = m_pName;
    copy->m_bInheritPrefix = m_bInheritPrefix;
  }
  copy->m_nType = m_nType;
  if (m_pBlock) {
    // Texts that live in the block are shared, not copied.
    copy->m_pBlock = m_pBlock;
    m_pBlock->AddRefs(1);
  }
  if (m_nAttrs) {
    copy->m_pAttrs = static_cast<CA_XMLAttr*>(CA_AllocMemory(sizeof(CA_XMLAttr) * m_nAttrs));
    if (!copy->m_pAttrs) {
      // Once the block reference is taken, failures go through Free, which returns it; a plain
      // delete would leak it.
      Free(copy);
      return nullptr;
    }
    copy->m_bAttrsOnHeap = true;
    copy->m_nAttrCapacity = m_nAttrs;
    for (uint32_t i = 0; i < m_nAttrs; ++i) {
      const CA_XMLAttr& from = m_pAttrs[i];
      // Starts with ownsValue false, so that if the copy below fails, the destructor does not free
      // the source's text.
      CA_XMLAttr* to = new (&copy->m_pAttrs[i]) CA_XMLAttr{from.shared, from.owned, from.value, from.length, false};
      // The count rises entry by entry because the destructor visits just the counted ones, and
      // the rest is still raw memory.
      copy->m_nAttrs = i + 1;
      if (from.ownsValue) {
        to->value = CopyToHeap(from.value, from.length);
        if (!to->value) {
          to->value = "";
          to->length = 0;
          Free(copy);
          return nullptr;
        }
        to->ownsValue = true;
      }
    }
  }
  if (m_nTextLength) {
    if (m_bOwnsText) {
      copy->m_pText = CopyToHeap(m_pText, m_nTextLength);
      if (!copy->m_pText) {
        Free(copy);
        return nullptr;
      }
      copy->m_bOwnsText = true;
    } else {
      copy->m_pText = m_pText;
    }
    copy->m_nTextLength = m_nTextLength;
  }
  return copy;
}

// The copy has no parent and no document, and side elements are left out.
ICA_XMLNode* CCA_XMLElement::Clone() const {
  CCA_XMLElement* root = CloneOne(true);
  if (!root) return nullptr;
  // Pre-order walk of the source through parent links and indices, with the
  // copy kept in step.
  const CCA_XMLElement* source = this;
  CCA_XMLElement* target = root;
  for (;;) {
    // When a copy is attached below, `target` is the copy of its parent. For a(b(c), d), b goes
    // under a and c under b; the climb from c through b then brings `target` back to a for d.
    if (source->m_Children.count) {
      source = source->m_Children.items[0];
    } else {
      for (;;) {
        // Tested before the parent is read, so the walk does not run on into siblings of the
        // cloned element.
        if (source == this) return root;
        const CCA_XMLElement* parent = source->m_pParent;
        uint32_t next = source->m_nIndex + 1;
        target = target->m_pParent;
        if (next < parent->m_Children.count) {
          source = parent->m_Children.items[next];
          break;
        }
        source = parent;
      }
    }
    CCA_XMLElement* copy = source->CloneOne(false);
    // A copy not yet attached cannot be reached from `root`, so it is freed on its own before the
    // partial tree.
    if (!copy || !target->m_Children.Reserve(target->m_Children.count + 1)) {
      if (copy) Free(copy);
      DestroyTree(root);
      return nullptr;
    }
    copy->m_pParent = target;
    copy->m_nIndex = target->m_Children.count;
    target->m_Children.items[target->m_Children.count++] = copy;
    target = copy;
  }
}

// Called on a top element: gives the block its tree is built in, the document's or one it made
// itself. With `make`, a heap element that holds no block creates one and keeps the first
// reference, which Free returns.
CCA_XMLBlock* CCA_XMLElement::TreeBlock(bool make) {
  if (m_pOwner) return m_pOwner->BuildBlock();
  if (m_bBuildsTree) return m_pBlock;
  if (!make || m_pBlock || m_bInBlock) return nullptr;
  m_pBlock = CCA_XMLBlock::Create(0, kFirstTreeChunk);
  m_bBuildsTree = m_pBlock != nullptr;
  return m_pBlock;
}

// Gives the block this element may allocate from, or null for the heap. An element refers to one
// block at a time, so it can join the tree's block only while it has none.
CCA_XMLBlock* CCA_XMLElement::StorageBlock(CCA_XMLElement* top) {
  CCA_XMLBlock* block = top->TreeBlock(false);
  if (!block || m_pBlock == block) return block;
  // Storage of another block is shared with elements elsewhere, which other
  // threads may be building: the heap serves.
  if (m_pBlock || m_bInBlock) return nullptr;
  block->AddRefs(1);
  m_pBlock = block;
  return block;
}

bool CCA_XMLElement::ReserveChildSlots(uint32_t count) {
  // Keeps the sum from wrapping to a small number that would seem to fit.
  if (count > UINT32_MAX - m_Children.count) return false;
  uint32_t wanted = m_Children.count + count;
  if (wanted <= m_Children.capacity) return true;
  // A list on the heap grows there. Any other list grows in the tree's block if the element can
  // use it, and moves to the heap if not.
  CCA_XMLBlock* block = m_Children.onHeap ? nullptr : StorageBlock(Top());
  return block ? m_Children.ReserveIn(block, wanted) : m_Children.Reserve(wanted);
}

// The entry is good until attributes are added or removed, since the array may move or close up.
CA_XMLAttr* CCA_XMLElement::FindAttrEntry(const char* name) const {
  if (!name) return nullptr;
  size_t length = std::strlen(name);
  for (uint32_t i = 0; i < m_nAttrs; ++i)
    if (SameText(m_pAttrs[i].Name(), name, length)) return &m_pAttrs[i];
  return nullptr;
}

CCA_String CCA_XMLElement::GetAttrName(int index) const {
  if (index < 0 || (uint32_t)index >= m_nAttrs) return CCA_String();
  return m_pAttrs[index].Name();
}

CCA_String CCA_XMLElement::GetAttrValueAt(int index) const {
  if (index < 0 || (uint32_t)index >= m_nAttrs) return CCA_String();
  return CCA_String(m_pAttrs[index].value, (int)m_pAttrs[index].length);
}

// Points into the element's own storage; setting or removing the attribute may free it.
const char* CCA_XMLElement::FindAttr(const char* name) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  return attr ? attr->value : nullptr;
}

CCA_String CCA_XMLElement::GetAttrValue(const char* name, const char* defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return CCA_String(defaultValue);
  return CCA_String(attr->value, (int)attr->length);
}

CCA_WString CCA_XMLElement::GetAttrValueW(const char* name, const wchar_t* defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return CCA_WString(defaultValue);
  return CCA_WString::FromUTF8(attr->value, (int)attr->length);
}

// Text after the digits is ignored, so `12px` gives 12, while `4294967295` comes back as -1.
int CCA_XMLElement::GetAttrInteger(const char* name, int defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  int64_t value;
  if (!attr || !ParseInteger64(attr->value, &value)) return defaultValue;
  // Unsigned 32-bit IDs come back through the int unchanged in their bits.
  return (int)(uint32_t)(uint64_t)value;
}

int64_t CCA_XMLElement::GetAttrInteger64(const char* name, int64_t defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  int64_t value;
  if (!attr || !ParseInteger64(attr->value, &value)) return defaultValue;
  return value;
}

// Text that the short parser declines goes to strtof in the C locale, so the decimal point is a
// dot whatever locale is set. `end` still at the start means that no number was read.
float CCA_XMLElement::GetAttrFloat(const char* name, float defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return defaultValue;
  float value = 0;
  if (ParseShortFloat(attr->value, &value)) return value;
  char* end = nullptr;
  value = strtof_l(attr->value, &end, CA_GetCLocale());
  return end == attr->value ? defaultValue : value;
}

double CCA_XMLElement::GetAttrDouble(const char* name, double defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return defaultValue;
  char* end = nullptr;
  double value = strtod_l(attr->value, &end, CA_GetCLocale());
  return end == attr->value ? defaultValue : value;
}

// The whole value must match: `TRUE` counts as true, but `true` with a blank before it gives the
// default.
bool CCA_XMLElement::GetAttrBoolean(const char* name, bool defaultValue) const {
  const CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return defaultValue;
  if (EqualNoCaseASCII(attr->value, attr->length, "true") || EqualNoCaseASCII(attr->value, attr->length, "1"))
    return true;
  if (EqualNoCaseASCII(attr->value, attr->length, "false") || EqualNoCaseASCII(attr->value, attr->length, "0"))
    return false;
  return defaultValue;
}

// Leaves the pointer as it was, so the caller must set a new value or drop the entry.
void CCA_XMLElement::FreeAttrValue(CA_XMLAttr& attr) {
  if (attr.ownsValue) CA_FreeMemory(const_cast<char*>(attr.value));
  attr.ownsValue = false;
}

// Appends an entry with an empty value for PutAttr to fill, without looking for one of the same
// name. The name is a shared record of the block or a string of the entry's own.
CA_XMLAttr* CCA_XMLElement::AddAttr(const char* name, CCA_XMLBlock* block) {
  const CCA_String* shared = nullptr;
  CCA_String ownedName;
  if (block) {
    shared = block->BuildAttrName(name, std::strlen(name));
    if (!shared) return nullptr;
  } else {
    ownedName = name;
    if (ownedName.IsEmpty()) return nullptr;
  }
  if (m_nAttrs == m_nAttrCapacity) {
    // An empty array gets 4 slots, then 8; a parsed array full at 5 goes to 10.
    uint32_t grown = m_nAttrCapacity < 4 ? 4 : m_nAttrCapacity * 2;
    // An array in a block stays in it; one on the heap stays there.
    bool inBlock = block && !m_bAttrsOnHeap;
    size_t bytes = sizeof(CA_XMLAttr) * grown;
    auto* fresh = static_cast<CA_XMLAttr*>(inBlock ? block->Alloc(bytes) : CA_AllocMemory(bytes));
    if (!fresh) return nullptr;
    // The entries are relocatable: their strings are single pointers.
    if (m_nAttrs) std::memcpy(static_cast<void*>(fresh), m_pAttrs, sizeof(CA_XMLAttr) * m_nAttrs);
    if (m_bAttrsOnHeap) CA_FreeMemory(m_pAttrs);
    m_pAttrs = fresh;
    m_nAttrCapacity = grown;
    m_bAttrsOnHeap = !inBlock;
  }
  CA_XMLAttr* attr = new (&m_pAttrs[m_nAttrs]) CA_XMLAttr{shared, std::move(ownedName), "", 0, false};
  ++m_nAttrs;
  return attr;
}

bool CCA_XMLElement::PutAttr(const char* name, const char* value, size_t length, CCA_XMLBlock* block) {
  if (CA_XMLAttr* attr = FindAttrEntry(name)) {
    // A changed value goes to the heap even if there is a block, since a block cannot take back
    // the old ones. It is copied before the old value is freed, because `value` may point into
    // that.
    char* copy = CopyToHeap(value, length);
    if (!copy) return false;
    FreeAttrValue(*attr);
    attr->value = copy;
    attr->length = (uint32_t)length;
    attr->ownsValue = true;
    return true;
  }
  char* copy = block ? block->CopyText(value, length) : CopyToHeap(value, length);
  if (!copy) return false;
  // Comes after the value is copied, so a failure leaves no entry without its value.
  CA_XMLAttr* attr = AddAttr(name, block);
  if (!attr) {
    if (!block) CA_FreeMemory(copy);
    return false;
  }
  attr->value = copy;
  attr->length = (uint32_t)length;
  attr->ownsValue = !block;
  return true;
}

// The public setters end here. A null or empty name and a length beyond 32 bits are ignored, and
// the document is marked only if the value was stored.
void CCA_XMLElement::SetAttrText(const char* name, const char* value, size_t length) {
  if (!name || !*name || length > UINT32_MAX) return;
  CCA_XMLElement* top = Top();
  if (PutAttr(name, value, length, StorageBlock(top)) && top->m_pOwner) top->m_pOwner->MarkModified();
}

void CCA_XMLElement::SetAttrValue(const char* name, const char* value) {
  if (!value) value = "";
  SetAttrText(name, value, std::strlen(value));
}

void CCA_XMLElement::SetAttrValueW(const char* name, const wchar_t* value) {
  CCA_String text = CCA_StringConverter::unicode_to_local(value ? value : L"");
  SetAttrText(name, text.c_str(), (size_t)text.GetLength());
}

void CCA_XMLElement::SetAttrInteger(const char* name, int64_t value) {
  // The longest value, INT64_MIN, takes 20 characters.
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  SetAttrText(name, text, (size_t)(result.ptr - text));
}

void CCA_XMLElement::SetAttrFloat(const char* name, float value) {
  // Other readers reject "nan" and "inf": NaN is written as 0 and an infinity
  // as the largest float of its sign, the values out-of-range text reads as.
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
  // Catches -0 as well, which would otherwise keep its sign.
  if (value == 0) {
    SetAttrText(name, "0", 1);
    return;
  }
  // The fewest significant digits that read back as `value` (to_chars'
  // shortest scientific form), laid out in fixed notation, which every
  // number parser reads.
  char scientific[32];
  auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
  if (result.ec != std::errc()) return;
  *result.ptr = 0;
  const char* exponent = std::strchr(scientific, 'e');
  if (!exponent) return;
  char digits[16];
  size_t count = 0;
  const char* p = scientific;
  bool negative = *p == '-';
  if (negative) ++p;
  for (; p < exponent; ++p)
    if (*p >= '0' && *p <= '9') digits[count++] = *p;
  int power = std::atoi(exponent + 1);  // of the first digit
  char text[64];
  size_t length = 0;
  if (negative) text[length++] = '-';
  // 0.00125 is `1.25e-03`: power -3 puts two zeros after the point, followed by 125.
  if (power < 0) {
    text[length++] = '0';
    text[length++] = '.';
    for (int i = -1; i > power; --i) text[length++] = '0';
    for (size_t i = 0; i < count; ++i) text[length++] = digits[i];
  } else {
    // 1234.5 is `1.2345e+03`: four digits go before the point and the 5 after it. For 1e20 the
    // digits run out after the first, and 20 zeros follow.
    for (int i = 0; i <= power; ++i) text[length++] = (size_t)i < count ? digits[i] : '0';
    if (count > (size_t)power + 1) {
      text[length++] = '.';
      for (size_t i = (size_t)power + 1; i < count; ++i) text[length++] = digits[i];
    }
  }
  SetAttrText(name, text, length);
}

void CCA_XMLElement::SetAttrBoolean(const char* name, bool value) {
  SetAttrText(name, value ? "true" : "false", value ? 4 : 5);
}

int CCA_XMLElement::RemoveAttr(const char* name) {
  CA_XMLAttr* attr = FindAttrEntry(name);
  if (!attr) return 0;
  FreeAttrValue(*attr);
  attr->owned.~CCA_String();
  size_t at = (size_t)(attr - m_pAttrs);
  // Later entries slide down as raw bytes after this one's string is destroyed. The last slot then
  // holds a stale duplicate, which the lowered count keeps from being destroyed a second time.
  std::memmove(static_cast<void*>(attr), attr + 1, sizeof(CA_XMLAttr) * (m_nAttrs - at - 1));
  --m_nAttrs;
  MarkModified();
  return 1;
}

CCA_WString CCA_XMLElement::GetTextW() const {
  if (!m_nTextLength) return CCA_WString();
  return CCA_WString::FromUTF8(m_pText, (int)m_nTextLength);
}

// A length of 0 clears the text to null, so the next text counts as a first one again.
void CCA_XMLElement::SetOwnedText(const char* text, size_t length) {
  if (length > UINT32_MAX) return;
  CCA_XMLElement* top = Top();
  // An element's first text goes to the block, a changed one to the heap.
  CCA_XMLBlock* block = length && !m_pText ? StorageBlock(top) : nullptr;
  char* copy = nullptr;
  if (length) {
    copy = block ? block->CopyText(text, length) : CopyToHeap(text, length);
    if (!copy) return;
  }
  // Freed only once the copy exists, since `text` may be the current text itself.
  if (m_bOwnsText) CA_FreeMemory(const_cast<char*>(m_pText));
  m_pText = copy;
  m_nTextLength = (uint32_t)length;
  m_bOwnsText = copy && !block;
  if (top->m_pOwner) top->m_pOwner->MarkModified();
}

void CCA_XMLElement::SetText(const char* text) { SetOwnedText(text ? text : "", text ? std::strlen(text) : 0); }

void CCA_XMLElement::SetTextW(const wchar_t* text) {
  CCA_String utf8 = CCA_StringConverter::unicode_to_local(text ? text : L"");
  SetOwnedText(utf8.c_str(), (size_t)utf8.GetLength());
}
