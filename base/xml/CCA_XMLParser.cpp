#include "base/xml/CCA_XMLParser.h"

#include <expat.h>
#include <sys/random.h>

#include <cstring>
#include <new>

#include "base/xml/CA_XMLInternTable.h"
#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool AllBlank(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!IsBlank(text[i])) return false;
  return true;
}

bool EqualNoCase(const char* a, size_t length, const char* b) {
  if (std::strlen(b) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// The encoding named by the XML declaration of ASCII-compatible text, or an
// empty range.
void DeclaredEncoding(const uint8_t* data, size_t size, const char** value, size_t* length) {
  *value = nullptr;
  *length = 0;
  const char* text = reinterpret_cast<const char*>(data);
  if (size < 6 || std::memcmp(text, "<?xml", 5) != 0) return;
  size_t end = 5;
  while (end + 1 < size && end < 1024 && !(text[end] == '?' && text[end + 1] == '>')) ++end;
  const char* found = nullptr;
  for (size_t i = 5; i + 8 <= end; ++i)
    if (std::memcmp(text + i, "encoding", 8) == 0) {
      found = text + i + 8;
      break;
    }
  if (!found) return;
  const char* p = found;
  const char* limit = text + end;
  while (p < limit && IsBlank(*p)) ++p;
  if (p >= limit || *p != '=') return;
  ++p;
  while (p < limit && IsBlank(*p)) ++p;
  if (p >= limit || (*p != '"' && *p != '\'')) return;
  char quote = *p++;
  const char* start = p;
  while (p < limit && *p != quote) ++p;
  if (p >= limit) return;
  *value = start;
  *length = (size_t)(p - start);
}

// Finds the encoding of the bytes: false when it is one this parser does not
// read; else `source` is its iconv name, or null for UTF-8, and `bom` the
// length of a byte order mark to skip.
bool SourceEncoding(const uint8_t* data, size_t size, const char** source, size_t* bom) {
  *source = nullptr;
  *bom = 0;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    *source = "UTF-16LE";
    *bom = 2;
  } else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
    *source = "UTF-16BE";
    *bom = 2;
  } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    *bom = 3;
  } else if (size >= 2 && data[0] == '<' && data[1] == 0) {
    *source = "UTF-16LE";
  } else if (size >= 2 && data[0] == 0 && data[1] == '<') {
    *source = "UTF-16BE";
  } else {
    const char* name;
    size_t length;
    DeclaredEncoding(data, size, &name, &length);
    if (EqualNoCase(name, length, "GB2312") || EqualNoCase(name, length, "GBK") ||
        EqualNoCase(name, length, "GB18030"))
      *source = "GB18030";  // covers the other two
    else if (EqualNoCase(name, length, "ISO-8859-1") || EqualNoCase(name, length, "LATIN1"))
      *source = "ISO-8859-1";
    else if (name && !EqualNoCase(name, length, "UTF-8") && !EqualNoCase(name, length, "US-ASCII"))
      return false;
  }
  return true;
}

class CA_XMLBuilder {
public:
  // Readies the builder for a parse into the block; the buffers and tables
  // of earlier parses are reused.
  void Begin(XML_Parser parser, CCA_XMLBlock* block) {
    m_Parser = parser;
    m_pBlock = block;
    m_ElementNames.Clear();
    m_AttrNames.Clear();
    // What a large part needed is not kept for the parts after it.
    m_Text.Trim(kKeptBuffer);
    m_Children.Trim(kKeptBuffer);
    m_pRoot = nullptr;
    m_nElements = 0;
    m_nDepth = 0;
    m_bFailed = false;
  }

  CCA_XMLElement* Root() const { return m_pRoot; }
  long ElementCount() const { return m_nElements; }
  bool Failed() const { return m_bFailed; }

  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attrs) {
    static_cast<CA_XMLBuilder*>(user)->Start(name, attrs);
  }
  static void XMLCALL OnEnd(void* user, const XML_Char*) { static_cast<CA_XMLBuilder*>(user)->End(); }
  static void XMLCALL OnText(void* user, const XML_Char* text, int length) {
    auto* self = static_cast<CA_XMLBuilder*>(user);
    if (self->m_nDepth && !self->m_Text.Append(text, (size_t)length)) self->Fail();
  }
  static void XMLCALL OnStartCDATA(void* user) {
    auto* self = static_cast<CA_XMLBuilder*>(user);
    if (self->m_nDepth) self->m_Frames[self->m_nDepth - 1].element->SetParsedType(CA_XMLNODE_CDATA);
  }

private:
  static constexpr size_t kKeptBuffer = 64 * 1024;

  struct Frame {
    CCA_XMLElement* element;
    uint32_t firstChild;  // in m_Children
    // Text runs of an element with children that are not just white space.
    char* kept;
    uint32_t keptLength;
  };

  void Fail() {
    if (!m_bFailed) XML_StopParser(m_Parser, XML_FALSE);
    m_bFailed = true;
  }

  const CA_XMLName* ElementName(const char* text) {
    size_t length;
    uint32_t hash = CA_XMLInternTable::Hash(text, &length);
    if (void* found = m_ElementNames.Find(text, length, hash)) return static_cast<CA_XMLName*>(found);
    CA_XMLName* name = m_pBlock->NewName(text, length);
    if (!name || !m_ElementNames.Add(name->qualified.c_str(), length, hash, name)) return nullptr;
    return name;
  }

  const CCA_String* AttrName(const char* text) {
    size_t length;
    uint32_t hash = CA_XMLInternTable::Hash(text, &length);
    if (void* found = m_AttrNames.Find(text, length, hash)) return static_cast<CCA_String*>(found);
    CCA_String* name = m_pBlock->NewString(text, length);
    if (!name || !m_AttrNames.Add(name->c_str(), length, hash, name)) return nullptr;
    return name;
  }

  // Ends the text run of the innermost element at a child's start tag: white
  // space between elements goes, other text is kept.
  bool KeepRun(Frame& frame) {
    size_t length = m_Text.Size();
    if (!length) return true;
    if (AllBlank(m_Text.Data(), length)) {
      m_Text.Clear();
      return true;
    }
    size_t total = frame.keptLength + length;
    if (total > UINT32_MAX) return false;
    auto* joined = static_cast<char*>(m_pBlock->Alloc(total + 1));
    if (!joined) return false;
    if (frame.keptLength) std::memcpy(joined, frame.kept, frame.keptLength);
    std::memcpy(joined + frame.keptLength, m_Text.Data(), length);
    joined[total] = 0;
    m_Text.Clear();
    frame.kept = joined;
    frame.keptLength = (uint32_t)total;
    return true;
  }

  void Start(const char* qualifiedName, const char** attrs) {
    if (m_bFailed) return;
    if (m_nDepth >= CCA_XMLParser::kMaxDepth) return Fail();
    CCA_XMLElement* parent = nullptr;
    if (m_nDepth) {
      Frame& outer = m_Frames[m_nDepth - 1];
      parent = outer.element;
      if (!KeepRun(outer)) return Fail();
    }
    const CA_XMLName* name = ElementName(qualifiedName);
    if (!name) return Fail();
    uint32_t count = 0;
    while (attrs[2 * count]) ++count;
    CA_XMLAttr* entries = nullptr;
    if (count) {
      entries = static_cast<CA_XMLAttr*>(m_pBlock->Alloc(sizeof(CA_XMLAttr) * count));
      if (!entries) return Fail();
      for (uint32_t i = 0; i < count; ++i) {
        const CCA_String* attrName = AttrName(attrs[2 * i]);
        const char* value = attrs[2 * i + 1];
        size_t length = std::strlen(value);
        const char* copy = m_pBlock->CopyText(value, length);
        if (!attrName || !copy) return Fail();
        new (&entries[i]) CA_XMLAttr{attrName, CCA_String(), copy, (uint32_t)length, false};
      }
    }
    CCA_XMLElement* element = CCA_XMLElement::NewInBlock(m_pBlock);
    if (!element) return Fail();
    ++m_nElements;
    element->InitParsed(name, entries, count, parent);
    if (parent) {
      if (!m_Children.Append(reinterpret_cast<const char*>(&element), sizeof element)) return Fail();
    } else {
      m_pRoot = element;
    }
    m_Frames[m_nDepth++] = {element, (uint32_t)(m_Children.Size() / sizeof element), nullptr, 0};
  }

  void End() {
    if (m_bFailed) return;
    Frame& frame = m_Frames[--m_nDepth];
    CCA_XMLElement* element = frame.element;
    uint32_t childCount = (uint32_t)(m_Children.Size() / sizeof element) - frame.firstChild;
    if (childCount) {
      if (!KeepRun(frame)) return Fail();
      auto* children = static_cast<CCA_XMLElement**>(m_pBlock->Alloc(sizeof element * childCount));
      if (!children) return Fail();
      std::memcpy(children, m_Children.Data() + frame.firstChild * sizeof element, sizeof element * childCount);
      element->SetParsedChildren(children, childCount);
      m_Children.Truncate(frame.firstChild * sizeof element);
      element->SetParsedText(frame.kept, frame.keptLength);
      return;
    }
    // A leaf keeps its character data as it stands, white space included.
    size_t length = m_Text.Size();
    if (length) {
      if (length > UINT32_MAX) return Fail();
      const char* text = m_pBlock->CopyText(m_Text.Data(), length);
      if (!text) return Fail();
      element->SetParsedText(text, (uint32_t)length);
      m_Text.Clear();
    }
  }

  XML_Parser m_Parser = nullptr;
  CCA_XMLBlock* m_pBlock = nullptr;
  CA_XMLInternTable m_ElementNames;
  CA_XMLInternTable m_AttrNames;
  CCA_XMLBuffer m_Text;
  CCA_XMLBuffer m_Children;  // element pointers of the open elements' children
  CCA_XMLElement* m_pRoot = nullptr;
  long m_nElements = 0;
  uint32_t m_nDepth = 0;
  bool m_bFailed = false;
  Frame m_Frames[CCA_XMLParser::kMaxDepth];
};

// What a parse needs besides the bytes: an expat parser, reset between parts,
// and the builder with its buffers. A thread keeps one set; a parse that
// finds it in use (none does today) makes its own.
struct CA_XMLParseTools {
  XML_Parser parser = nullptr;
  CA_XMLBuilder builder;
  bool busy = false;

  static CA_XMLParseTools* New() {
    void* memory = CA_AllocMemory(sizeof(CA_XMLParseTools));
    if (!memory) return nullptr;
    auto* tools = new (memory) CA_XMLParseTools;
    tools->parser = XML_ParserCreate("UTF-8");
    if (!tools->parser) {
      Delete(tools);
      return nullptr;
    }
    return tools;
  }
  static void Delete(CA_XMLParseTools* tools) {
    if (!tools) return;
    if (tools->parser) XML_ParserFree(tools->parser);
    tools->~CA_XMLParseTools();
    CA_FreeMemory(tools);
  }
  bool Reset(unsigned long salt) {
    if (!XML_ParserReset(parser, "UTF-8")) return false;
    // A salt of 0 lets expat draw a random one for this part.
    return !salt || XML_SetHashSalt(parser, salt);
  }
};

struct CA_XMLThreadTools {
  CA_XMLParseTools* tools = nullptr;
  ~CA_XMLThreadTools() { CA_XMLParseTools::Delete(tools); }
};
thread_local CA_XMLThreadTools t_Tools;

// The thread's tools, or a set of the caller's own to delete after use.
CA_XMLParseTools* TakeTools(bool* own) {
  CA_XMLThreadTools& kept = t_Tools;
  *own = kept.tools && kept.tools->busy;
  if (*own) return CA_XMLParseTools::New();
  if (!kept.tools) kept.tools = CA_XMLParseTools::New();
  return kept.tools;
}

}  // namespace

unsigned long CA_XMLNewHashSalt() {
  unsigned long salt = 0;
  for (int tries = 0; tries < 4 && !salt; ++tries)
    if (getrandom(&salt, sizeof salt, 0) != (ssize_t)sizeof salt) salt = 0;
  return salt;
}

CCA_XMLDocument* CCA_XMLParser::Parse(const uint8_t* data, size_t size, unsigned long salt) {
  if (!data || !size || size > kMaxPartSize) return nullptr;
  // Expat always reads UTF-8: other encodings are transcoded first, and the
  // declaration is overridden. (Expat's own decoders of UTF-16 and Latin-1
  // accept name characters its UTF-8 decoder refuses, so a part read that way
  // might not read back once written.)
  const char* source;
  size_t bom;
  if (!SourceEncoding(data, size, &source, &bom)) return nullptr;
  CCA_String transcoded;
  if (source) {
    if (!CCA_StringConverter::Transcode(source, "UTF-8", reinterpret_cast<const char*>(data) + bom, size - bom,
                                        transcoded) ||
        transcoded.IsEmpty() || (size_t)transcoded.GetLength() > kMaxPartSize)
      return nullptr;
    data = reinterpret_cast<const uint8_t*>(transcoded.c_str());
    size = (size_t)transcoded.GetLength();
  } else {
    data += bom;
    size -= bom;
  }

  bool own = false;
  CA_XMLParseTools* tools = TakeTools(&own);
  CCA_XMLDocument* document = tools ? CCA_XMLDocument::New() : nullptr;
  CCA_XMLBlock* block = document ? CCA_XMLBlock::Create(size) : nullptr;
  if (!block || !tools->Reset(salt)) {
    if (block) block->Release();
    if (document) document->Release();
    if (own) CA_XMLParseTools::Delete(tools);
    return nullptr;
  }
  tools->busy = true;
  XML_Parser parser = tools->parser;
  CA_XMLBuilder* builder = &tools->builder;
  builder->Begin(parser, block);
  XML_SetUserData(parser, builder);
  XML_SetElementHandler(parser, CA_XMLBuilder::OnStart, CA_XMLBuilder::OnEnd);
  XML_SetCharacterDataHandler(parser, CA_XMLBuilder::OnText);
  XML_SetStartCdataSectionHandler(parser, CA_XMLBuilder::OnStartCDATA);
  bool parsed = XML_Parse(parser, reinterpret_cast<const char*>(data), (int)size, XML_TRUE) == XML_STATUS_OK &&
                !builder->Failed() && builder->Root();
  CCA_XMLElement* root = builder->Root();
  long elements = builder->ElementCount();
  tools->busy = false;
  if (own) CA_XMLParseTools::Delete(tools);
  if (!parsed) {
    // Parsed elements own nothing outside the block, so dropping it frees them.
    block->Release();
    document->Release();
    return nullptr;
  }
  block->AddRefs(elements);
  document->TakeParseBlock(block);
  document->AttachRoot(root);
  return document;
}

CCA_XMLDocument* CCA_XMLParser::ParseStream(ICA_StreamReader* stream, unsigned long salt) {
  if (!stream) return nullptr;
  int64_t size = stream->GetSize();
  if (size <= 0 || (uint64_t)size > kMaxPartSize) return nullptr;
  if (const uint8_t* data = stream->GetData()) return Parse(data, (size_t)size, salt);
  auto* bytes = static_cast<uint8_t*>(CA_AllocMemory((size_t)size));
  if (!bytes) return nullptr;
  size_t done = 0;
  while (done < (size_t)size) {
    size_t read = stream->ReadBlockAt(bytes + done, (int64_t)done, (size_t)size - done);
    if (!read) break;
    done += read;
  }
  CCA_XMLDocument* document = done == (size_t)size ? Parse(bytes, done, salt) : nullptr;
  CA_FreeMemory(bytes);
  return document;
}
