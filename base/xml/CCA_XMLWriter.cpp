/*
 * Serialises an element tree as UTF-8 without recursion: Write walks it in pre-order through
 * parent links and child indices, so depth costs one small array instead of call stack. Start tags
 * are written on the way down and end tags on the way up, both with the effective prefix that the
 * stack keeps by depth. The depth at which the ofd prefix came into scope travels along and is
 * cleared when that element closes. All output passes through CA_XMLOutput, which remembers the
 * first failed append, so the helpers return nothing and Write checks for failure once per element
 * and at the end.
 */
#include "base/xml/CCA_XMLWriter.h"

#include <cstring>

#include "base/xml/CCA_XMLDocument.h"
#include "ofdkit/base/CA_Defines.h"

namespace {

// Length of the UTF-8 sequence at `p` when it encodes a character XML 1.0
// allows (U+0080 and above), else 0.
size_t ValidSequence(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  size_t length;
  uint32_t code;
  // C0 and C1 could only begin overlong forms of ASCII, so they are left out here and the two-byte
  // case needs no range check below.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end for a sequence cut off
  // there.
  if ((size_t)(end - p) < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms and codes past the last plane: E0 80 80 decodes to 0, F4 90 80 80 to
  // 0x110000.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

class CA_XMLOutput {
public:
  explicit CA_XMLOutput(CCA_XMLBuffer& out) : m_Out(out) {}

  bool Ok() const { return m_bOk; }
  void Raw(const char* text, size_t length) {
    // Once an append fails, nothing later is appended, so the buffer holds an unbroken beginning
    // of the output and never one with a gap.
    if (m_bOk && !m_Out.Append(text, length)) m_bOk = false;
  }
  void Raw(const char* text) { Raw(text, std::strlen(text)); }
  void Raw(const CCA_String& text) { Raw(text.c_str(), (size_t)text.GetLength()); }
  void Raw(char c) {
    if (m_bOk && !m_Out.Append(c)) m_bOk = false;
  }

  // Text or an attribute value, escaped.
  void Escaped(const char* text, size_t length, bool attribute) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    // Start of the bytes passed over but not yet written; they go out in one append when something
    // has to be replaced or dropped.
    const auto* run = p;
    while (p < end) {
      unsigned char c = *p;
      const char* replacement = nullptr;
      if (c >= 0x80) {
        size_t n = ValidSequence(p, end);
        // A valid sequence stays in the run. Otherwise just this one byte is dropped and scanning
        // resumes at the next, so C3 followed by 'A' still keeps the 'A'.
        if (n) {
          p += n;
          continue;
        }
      } else if (c < 0x20) {
        // A parser turns a raw carriage return into a line feed, and a raw tab or line feed in an
        // attribute into a space; character references survive both.
        if (c == '\r') replacement = "&#13;";
        else if (c == '\t' || c == '\n') {
          if (!attribute) {
            ++p;
            continue;
          }
          replacement = c == '\t' ? "&#9;" : "&#10;";
        }
      } else if (c == '&') {
        replacement = "&amp;";
      } else if (c == '<') {
        replacement = "&lt;";
      } else if (c == '>') {
        // Escaping every '>' also keeps "]]>" out of plain text, where XML forbids it.
        replacement = "&gt;";
      } else if (c == '"' && attribute) {
        replacement = "&quot;";
      } else {
        ++p;
        continue;
      }
      // A replacement, or a byte that is no XML character and is dropped.
      Flush(run, p);
      if (replacement) Raw(replacement);
      run = ++p;
    }
    Flush(run, p);
  }

  // Text as CDATA sections: "]]>" and carriage returns (which a parser would
  // turn into line feeds) are written outside them.
  void CDATA(const char* text, size_t length) {
    Raw("<![CDATA[");
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    const auto* run = p;
    int brackets = 0;  // ']' just written in this section, at most 2 counted
    while (p < end) {
      unsigned char c = *p;
      const char* replacement = nullptr;
      if (c >= 0x80) {
        size_t n = ValidSequence(p, end);
        if (n) {
          p += n;
          brackets = 0;
          continue;
        }
      } else if (c == '>' && brackets == 2) {
        // The two brackets are already in the run and stay in the section being closed; the '>'
        // becomes the first character of the next one, so a parser joins them back unchanged.
        replacement = "]]><![CDATA[>";
      } else if (c == '\r') {
        replacement = "]]>&#13;<![CDATA[";
      } else if (c >= 0x20 || c == '\t' || c == '\n') {
        // The count stops at 2 so that "]]]>" is caught too. A dropped byte leaves it alone,
        // because the characters on either side of it become neighbours in the output.
        brackets = c == ']' ? (brackets < 2 ? brackets + 1 : 2) : 0;
        ++p;
        continue;
      }
      Flush(run, p);
      if (replacement) {
        Raw(replacement);
        brackets = 0;
      }
      run = ++p;
    }
    Flush(run, p);
    Raw("]]>");
  }

private:
  void Flush(const unsigned char* from, const unsigned char* to) {
    if (to > from) Raw(reinterpret_cast<const char*>(from), (size_t)(to - from));
  }

  CCA_XMLBuffer& m_Out;
  bool m_bOk = true;
};

bool IsOFDPrefixed(const CCA_String& name) { return std::strncmp(name.c_str(), "ofd:", 4) == 0; }

// `prefix` is the element's effective prefix (its own, or inherited).
void WriteName(CA_XMLOutput& out, const CCA_XMLElement* element, const CCA_String& prefix) {
  const CA_XMLName* name = element->Name();
  if (!element->InheritsPrefix()) {
    out.Raw(name->qualified);
    return;
  }
  // With nothing to inherit, the bare local name is written, without a colon.
  if (!prefix.IsEmpty()) {
    out.Raw(prefix);
    out.Raw(':');
  }
  out.Raw(name->local);
}

// Writes "<name attributes"; `ofdScope` is the depth of the element whose
// declaration of the ofd prefix is in scope, or -1.
void WriteStartTag(CA_XMLOutput& out, const CCA_XMLElement* element, const CCA_String& prefix, int depth,
                   int& ofdScope) {
  // The tag is left open; the caller ends it with '>' or "/>" once it knows whether there is
  // content.
  out.Raw('<');
  WriteName(out, element, prefix);
  uint32_t count = (uint32_t)element->CountAttrs();
  const CA_XMLAttr* attrs = element->Attrs();
  if (ofdScope < 0) {
    bool colon = element->InheritsPrefix() ? !prefix.IsEmpty() : element->Name()->hasColon;
    bool declares = false;
    bool uses = colon && prefix == "ofd";
    // Stopping at a declaration may leave `uses` incomplete, which is harmless: it matters only
    // when no declaration was found.
    for (uint32_t i = 0; i < count && !declares; ++i) {
      const CCA_String& name = attrs[i].Name();
      declares = name == "xmlns:ofd";
      uses = uses || IsOFDPrefixed(name);
    }
    // Recorded even when the element merely declares the prefix, so that descendants using it do
    // not declare it again.
    if (declares || uses) ofdScope = depth;
    if (uses && !declares) {
      out.Raw(" xmlns:ofd=\"");
      out.Raw(OFD_NAMESPACE_URI);
      out.Raw('"');
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    out.Raw(' ');
    out.Raw(attrs[i].Name());
    out.Raw("=\"", 2);
    out.Escaped(attrs[i].value, attrs[i].length, true);
    out.Raw('"');
  }
}

void WriteText(CA_XMLOutput& out, const CCA_XMLElement* element) {
  if (element->GetNodeType() == CA_XMLNODE_CDATA) out.CDATA(element->Text(), element->TextLength());
  else out.Escaped(element->Text(), element->TextLength(), false);
}

void WriteEndTag(CA_XMLOutput& out, const CCA_XMLElement* element, const CCA_String& prefix) {
  out.Raw("</", 2);
  WriteName(out, element, prefix);
  out.Raw('>');
}

// The effective prefixes of the open elements, by depth, so inherited
// prefixes cost nothing however deep the tree is.
class CA_XMLPrefixStack {
public:
  ~CA_XMLPrefixStack() { CA_FreeMemory(m_pItems); }
  bool Set(int depth, const CCA_String* prefix) {
    // One doubling is enough because the walk goes down one level at a time, so depth never
    // exceeds the capacity by more than zero slots.
    if ((size_t)depth >= m_nCapacity) {
      size_t grown = m_nCapacity ? m_nCapacity * 2 : 64;
      void* items = CA_ReallocMemory(m_pItems, grown * sizeof(const CCA_String*));
      if (!items) return false;
      m_pItems = static_cast<const CCA_String**>(items);
      m_nCapacity = grown;
    }
    // Only the pointer is kept, so the element names must stay alive and unchanged during the
    // walk.
    m_pItems[depth] = prefix;
    return true;
  }
  const CCA_String& At(int depth) const { return *m_pItems[depth]; }

private:
  const CCA_String** m_pItems = nullptr;
  size_t m_nCapacity = 0;
};

}  // namespace

bool CCA_XMLWriter::Write(const CCA_XMLDocument* document, CCA_XMLBuffer& out) {
  const CCA_XMLElement* root = document ? document->Root() : nullptr;
  if (!root) return false;
  CA_XMLOutput output(out);
  output.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // Pre-order walk through parent links and indices.
  static const CCA_String noPrefix;
  CA_XMLPrefixStack prefixes;
  const CCA_XMLElement* node = root;
  int depth = 0;
  int ofdScope = -1;
  for (;;) {
    const CCA_String* prefix = &node->Name()->prefix;
    // The slot above still belongs to the parent, since siblings and their subtrees overwrite only
    // their own depth and deeper ones. A root without a prefix of its own has nothing to inherit.
    if (node->InheritsPrefix()) prefix = depth ? &prefixes.At(depth - 1) : &noPrefix;
    if (!output.Ok() || !prefixes.Set(depth, prefix)) return false;
    WriteStartTag(output, node, *prefix, depth, ofdScope);
    const CA_XMLNodeArray& children = node->Children();
    // A CDATA element without text still counts as having content, so its empty section is
    // written.
    bool hasText = node->TextLength() || node->GetNodeType() == CA_XMLNODE_CDATA;
    if (children.count) {
      output.Raw('>');
      if (hasText) WriteText(output, node);
      node = children.items[0];
      ++depth;
      continue;
    }
    if (hasText) {
      output.Raw('>');
      WriteText(output, node);
      WriteEndTag(output, node, *prefix);
    } else {
      output.Raw("/>", 2);
    }
    // Climbs until an ancestor has another child, closing each parent left behind. A node arriving
    // here has had its own end written.
    for (;;) {
      // A declaration on one child does not reach its next sibling, which must declare the prefix
      // again if it uses it.
      if (ofdScope == depth) ofdScope = -1;
      // Must precede the step to the parent: the walk ends at the root.
      if (node == root) return output.Ok();
      const CCA_XMLElement* parent = node->ParentElement();
      uint32_t next = node->Index() + 1;
      if (next < parent->Children().count) {
        node = parent->Children().items[next];
        break;
      }
      node = parent;
      --depth;
      WriteEndTag(output, node, prefixes.At(depth));
    }
  }
}
