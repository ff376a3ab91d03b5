/*
 * Stores the names and texts of an XML document in a block that is freed as a whole. Pieces are
 * cut from the current chunk by moving a cursor, and a new chunk is taken when one does not fit.
 * Names and strings own memory outside the chunks, so their cells are linked in lists that the
 * destructor walks before the chunks go. During building, intern tables let equal names share one
 * record. CA_XMLName can also live alone on the heap, made by New or Copy and released by Delete.
 */
#include "base/xml/CCA_XMLBlock.h"

#include <cstring>
#include <new>

#include "base/xml/CA_XMLInternTable.h"
#include "ofdkit/base/CA_Memory.h"

namespace {
constexpr size_t kMinBuildChunk = 2 * 1024;
constexpr size_t kMaxChunk = 1024 * 1024;
constexpr size_t kChunkHeader = 16;  // keeps allocations 8-byte aligned

// A heap record assigned with either form of Assign.
template <class... Args>
CA_XMLName* NewAssigned(Args... args) {
  void* memory = CA_AllocMemory(sizeof(CA_XMLName));
  if (!memory) return nullptr;
  CA_XMLName* name = new (memory) CA_XMLName;
  if (!name->Assign(args...)) {
    CA_XMLName::Delete(name);
    return nullptr;
  }
  return name;
}
}  // namespace

// Splits at the first colon: "a:b:c" has prefix "a" and local part "b:c". ":x" has an empty prefix
// but still counts as having a colon.
bool CA_XMLName::Assign(const char* qualifiedName, size_t length) {
  const void* colon = std::memchr(qualifiedName, ':', length);
  if (!colon) return Assign("", 0, false, qualifiedName, length);
  size_t at = (size_t)(static_cast<const char*>(colon) - qualifiedName);
  return Assign(qualifiedName, at, true, qualifiedName + at + 1, length - at - 1);
}

bool CA_XMLName::Assign(const char* prefixText, size_t prefixLength, bool colon, const char* localName,
                        size_t localLength) {
  CCA_String newLocal(localName, (int)localLength);
  CCA_String newPrefix(prefixText, (int)prefixLength);
  // A string shorter than asked for means that its allocation failed. The fields are assigned only
  // after these checks, so a failed call leaves the record as it was.
  if ((size_t)newLocal.GetLength() != localLength || (size_t)newPrefix.GetLength() != prefixLength) return false;
  CCA_String newQualified = newLocal;
  if (colon) {
    newQualified = newPrefix;
    newQualified += ':';
    newQualified.Append(localName, (int)localLength);
    if ((size_t)newQualified.GetLength() != prefixLength + 1 + localLength) return false;
  }
  local = std::move(newLocal);
  prefix = std::move(newPrefix);
  qualified = std::move(newQualified);
  hasColon = colon;
  return true;
}

CA_XMLName* CA_XMLName::New(const char* qualifiedName, size_t length) { return NewAssigned(qualifiedName, length); }

CA_XMLName* CA_XMLName::New(const char* prefixText, size_t prefixLength, bool colon, const char* localName,
                            size_t localLength) {
  return NewAssigned(prefixText, prefixLength, colon, localName, localLength);
}

CA_XMLName* CA_XMLName::Copy(const CA_XMLName& other) {
  void* memory = CA_AllocMemory(sizeof(CA_XMLName));
  if (!memory) return nullptr;
  return new (memory) CA_XMLName(other);
}

// For heap records only: a name made by a block lies inside a chunk and is destroyed with the
// block.
void CA_XMLName::Delete(CA_XMLName* name) {
  if (!name) return;
  name->~CA_XMLName();
  CA_FreeMemory(name);
}

// The names built in a block, found by their spelling: element names by a key
// of colon flag, prefix, NUL and local part (names hold no NUL), attribute
// names by their text. Keys live in the block.
struct CCA_XMLBlock::BuildNames {
  CA_XMLInternTable elements;
  CA_XMLInternTable attributes;
};

CCA_XMLBlock* CCA_XMLBlock::Create(size_t expectedSize, size_t firstChunk) {
  void* memory = CA_AllocMemory(sizeof(CCA_XMLBlock));
  if (!memory) return nullptr;
  CCA_XMLBlock* block = new (memory) CCA_XMLBlock;
  // A DOM takes about twice its text; start near that and grow geometrically.
  size_t chunk = expectedSize * 2;
  // The lower bound is tested first, so firstChunk holds even above the maximum. With a small
  // firstChunk, 300,000 bytes of text give chunks of 600,000, and 5,000,000 give 1,048,576. The
  // chunk itself is allocated at the first request.
  block->m_nChunkSize = chunk < firstChunk ? firstChunk : chunk > kMaxChunk ? kMaxChunk : chunk;
  return block;
}

// Affects only chunks still to come; the current one is used up first.
void CCA_XMLBlock::RestartGrowth() { m_nChunkSize = kMinBuildChunk; }

CCA_XMLBlock::~CCA_XMLBlock() {
  if (m_pBuildNames) {
    m_pBuildNames->~BuildNames();
    CA_FreeMemory(m_pBuildNames);
  }
  // The cells lie in the chunks, so their destructors must run before the chunks are freed.
  for (NameCell* cell = m_pNames; cell; cell = cell->next) cell->name.~CA_XMLName();
  for (StringCell* cell = m_pStrings; cell; cell = cell->next) cell->text.~CCA_String();
  while (m_pChunks) {
    Chunk* next = m_pChunks->next;
    CA_FreeMemory(m_pChunks);
    m_pChunks = next;
  }
}

void CCA_XMLBlock::ReleaseRefs(long count) {
  // fetch_sub returns the count before the subtraction, so equality means that no reference is
  // left: releasing 3 of 3 destroys the block. The acquire-release order makes other threads'
  // earlier work on the block visible before it is destroyed. After this call the caller must not
  // touch the block unless it holds another reference.
  if (m_Refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
    this->~CCA_XMLBlock();
    CA_FreeMemory(this);
  }
}

void* CCA_XMLBlock::Alloc(size_t size) {
  // Rounding up to a multiple of 8 keeps the cursor aligned for the next piece: 13 becomes 16.
  size = (size + 7) & ~(size_t)7;
  if (size <= (size_t)(m_pEnd - m_pCursor)) {
    void* at = m_pCursor;
    m_pCursor += size;
    return at;
  }
  return AllocSlow(size);
}

void* CCA_XMLBlock::AllocSlow(size_t size) {
  // Keeps the sum with the chunk header from overflowing.
  if (size > ((size_t)-1) / 2) return nullptr;
  // With a chunk size of 2048, a piece over 512 bytes takes this path. Smaller pieces start a new
  // chunk, so the tail given up in the old one is under a quarter of the new size.
  if (size > m_nChunkSize / 4) {
    // A large piece gets a chunk of its own, leaving the current one in use.
    auto* chunk = static_cast<Chunk*>(CA_AllocMemory(kChunkHeader + size));
    if (!chunk) return nullptr;
    // Cursor and end stay untouched; linking the chunk is enough for the destructor to free it.
    if (m_pChunks) {
      chunk->next = m_pChunks->next;
      m_pChunks->next = chunk;
    } else {
      chunk->next = nullptr;
      m_pChunks = chunk;
    }
    return reinterpret_cast<char*>(chunk) + kChunkHeader;
  }
  auto* chunk = static_cast<Chunk*>(CA_AllocMemory(kChunkHeader + m_nChunkSize));
  if (!chunk) return nullptr;
  chunk->next = m_pChunks;
  m_pChunks = chunk;
  m_pCursor = reinterpret_cast<char*>(chunk) + kChunkHeader;
  m_pEnd = m_pCursor + m_nChunkSize;
  // Doubling comes after m_pEnd is set, as that needs the size just allocated. The last doubling
  // may pass the maximum: 600,000 grows to 1,200,000 and stays there.
  if (m_nChunkSize < kMaxChunk) m_nChunkSize *= 2;
  void* at = m_pCursor;
  m_pCursor += size;
  return at;
}

char* CCA_XMLBlock::CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(Alloc(length + 1));
  if (!copy) return nullptr;
  // With a length of zero the text is not read. The added NUL lets the copy serve as a C string.
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

CA_XMLName* CCA_XMLBlock::NewName(const char* qualifiedName, size_t length) {
  void* memory = Alloc(sizeof(NameCell));
  if (!memory) return nullptr;
  NameCell* cell = new (memory) NameCell;
  // The cell is linked before Assign, so that the destructor reaches it even when Assign fails and
  // the caller gets null.
  cell->next = m_pNames;
  m_pNames = cell;
  return cell->name.Assign(qualifiedName, length) ? &cell->name : nullptr;
}

CCA_String* CCA_XMLBlock::NewString(const char* text, size_t length) {
  void* memory = Alloc(sizeof(StringCell));
  if (!memory) return nullptr;
  StringCell* cell = new (memory) StringCell;
  cell->next = m_pStrings;
  m_pStrings = cell;
  cell->text = CCA_String(text, (int)length);
  // A length mismatch reveals a failed copy; the cell stays linked and goes with the block.
  return (size_t)cell->text.GetLength() == length ? &cell->text : nullptr;
}

bool CCA_XMLBlock::HasBuildNames() {
  if (m_pBuildNames) return true;
  void* memory = CA_AllocMemory(sizeof(BuildNames));
  if (!memory) return false;
  m_pBuildNames = new (memory) BuildNames;
  return true;
}

// Equal names get the same record, so the result is shared and must not be changed.
const CA_XMLName* CCA_XMLBlock::BuildName(const char* prefix, size_t prefixLength, bool colon, const char* local,
                                          size_t localLength) {
  if (!HasBuildNames()) return nullptr;
  size_t keyLength = 2 + prefixLength + localLength;
  char small[128];
  // Short keys are built on the stack, so finding a known name takes no memory from the block.
  char* key = keyLength <= sizeof small ? small : static_cast<char*>(Alloc(keyLength));
  if (!key) return nullptr;
  key[0] = colon ? '1' : '0';
  std::memcpy(key + 1, prefix, prefixLength);
  // The NUL keeps prefix and local part apart: without it "ab" with "c" and "a" with "bc" would
  // have one key.
  key[1 + prefixLength] = 0;
  std::memcpy(key + 2 + prefixLength, local, localLength);
  uint32_t hash = CA_XMLInternTable::Hash(key, keyLength);
  if (void* found = m_pBuildNames->elements.Find(key, keyLength, hash)) return static_cast<CA_XMLName*>(found);
  // The table keeps the pointer to the key, so a stack key must move into the block before Add.
  if (key == small) {
    key = static_cast<char*>(Alloc(keyLength));
    if (!key) return nullptr;
    std::memcpy(key, small, keyLength);
  }
  void* memory = Alloc(sizeof(NameCell));
  if (!memory) return nullptr;
  NameCell* cell = new (memory) NameCell;
  cell->next = m_pNames;
  m_pNames = cell;
  if (!cell->name.Assign(prefix, prefixLength, colon, local, localLength) ||
      !m_pBuildNames->elements.Add(key, keyLength, hash, &cell->name))
    return nullptr;
  return &cell->name;
}

const CCA_String* CCA_XMLBlock::BuildAttrName(const char* name, size_t length) {
  if (!HasBuildNames()) return nullptr;
  uint32_t hash = CA_XMLInternTable::Hash(name, length);
  if (void* found = m_pBuildNames->attributes.Find(name, length, hash)) return static_cast<CCA_String*>(found);
  CCA_String* text = NewString(name, length);
  // The key is the stored string's own text, so that string must stay unchanged while the table is
  // in use.
  if (!text || !m_pBuildNames->attributes.Add(text->c_str(), length, hash, text)) return nullptr;
  return text;
}
