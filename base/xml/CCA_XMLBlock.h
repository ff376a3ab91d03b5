#ifndef OFDKIT_BASE_XML_CCA_XMLBLOCK_H
#define OFDKIT_BASE_XML_CCA_XMLBLOCK_H

#include <atomic>

#include "ofdkit/base/CCA_String.h"

// An element or attribute name. The qualified name is kept as written, so
// ":eInvoice" (an empty prefix followed by a colon) survives a round trip.
struct CA_XMLName {
  CCA_String local;
  CCA_String prefix;
  CCA_String qualified;
  bool hasColon = false;

  // Splits at the first colon; false when memory runs out.
  bool Assign(const char* qualifiedName, size_t length);
  bool Assign(const char* prefixText, size_t prefixLength, bool colon, const char* localName, size_t localLength);

  // A name record of its own on the library heap; null when memory runs out.
  static CA_XMLName* New(const char* qualifiedName, size_t length);
  static CA_XMLName* New(const char* prefixText, size_t prefixLength, bool colon, const char* localName,
                         size_t localLength);
  static CA_XMLName* Copy(const CA_XMLName& other);
  static void Delete(CA_XMLName* name);
};

// The storage of one parse, and of the elements a document builds:
// elements, their arrays and texts, and the interned names are carved out of
// large chunks. Every element made in the block, or sharing texts with it,
// holds one reference, and so does the document that builds in it; the chunks
// go when the last reference does, whichever documents the elements have
// moved to. Only the thread working on that document allocates from a block.
class CCA_XMLBlock {
public:
  // Chunks start near twice the expected size of the text, at least
  // `firstChunk`, and double.
  static CCA_XMLBlock* Create(size_t expectedSize, size_t firstChunk = 16 * 1024);
  void AddRefs(long count) { m_Refs.fetch_add(count, std::memory_order_relaxed); }
  void Release() { ReleaseRefs(1); }
  void ReleaseRefs(long count);
  // A parse is done and its document builds on in the block: chunks start
  // small again.
  void RestartGrowth();

  // 8-byte aligned memory living as long as the block; null when memory runs out.
  void* Alloc(size_t size);
  // A NUL-terminated copy.
  char* CopyText(const char* text, size_t length);
  CA_XMLName* NewName(const char* qualifiedName, size_t length);
  CCA_String* NewString(const char* text, size_t length);
  // One record for each element name and each attribute name built in the
  // block (a name given as prefix, colon and local part); null when memory
  // runs out.
  const CA_XMLName* BuildName(const char* prefix, size_t prefixLength, bool colon, const char* local,
                              size_t localLength);
  const CCA_String* BuildAttrName(const char* name, size_t length);

private:
  struct BuildNames;
  struct Chunk {
    Chunk* next;
  };
  struct NameCell {
    CA_XMLName name;
    NameCell* next;
  };
  struct StringCell {
    CCA_String text;
    StringCell* next;
  };

  CCA_XMLBlock() = default;
  ~CCA_XMLBlock();
  void* AllocSlow(size_t size);
  // Makes the build-name tables on first use; false when memory runs out.
  bool HasBuildNames();

  std::atomic<long> m_Refs{1};
  Chunk* m_pChunks = nullptr;
  char* m_pCursor = nullptr;
  char* m_pEnd = nullptr;
  size_t m_nChunkSize = 0;
  NameCell* m_pNames = nullptr;
  StringCell* m_pStrings = nullptr;
  BuildNames* m_pBuildNames = nullptr;
};

#endif
