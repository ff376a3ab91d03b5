/*
 * Holds the description of one encryption and converts it between an EncryptInfo XML element and
 * memory. Load fills the fields from a node, the setters change them in memory, and
 * MakeEncryptInfoNode builds a fresh element from what they hold at that moment. The XML that was
 * read is not touched in between. Instead a change marks the related COFD_Encrypt as modified, and
 * the list asks for that mark to learn that its part has to be written again.
 */
#include "ofdkit/security/COFD_EncryptInfo.h"

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"

namespace {

ICA_XMLNode* NewElement(const char* name) { return CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(name); }

}  // namespace

// The encrypt may be null, in which case changes are simply not reported. Zero in m_ID and m_Base
// means not set, and MakeEncryptInfoNode then leaves the attribute out.
COFD_EncryptInfo::COFD_EncryptInfo(COFD_Encrypt* encrypt)
    : m_ID(0), m_Base(0), m_bEncryptedSeed(0), m_pEncrypt(encrypt) {}

COFD_EncryptInfo* COFD_EncryptInfo::Create(COFD_Encrypt* encrypt) {
  COFD_EncryptInfo* info = new COFD_EncryptInfo(encrypt);
  if (!info || !encrypt) return info;
  // The ID is drawn from the list, so the encrypt must already be linked to one. Otherwise m_ID
  // stays 0 until SetID is called.
  if (COFD_EncryptList* list = encrypt->GetEncryptList()) info->m_ID = list->GetNextEncryptInfoID();
  // A new info has no counterpart in the stored XML, so the encrypt counts as changed from the
  // start. Load leaves the mark alone.
  encrypt->SetXMLModified(1);
  return info;
}

// A null node still gives an object with default values, so a non-null result does not prove that
// anything was read.
COFD_EncryptInfo* COFD_EncryptInfo::Load(COFD_Encrypt* encrypt, ICA_XMLNode* node) {
  COFD_EncryptInfo* info = new COFD_EncryptInfo(encrypt);
  if (info) info->_Load(node);
  return info;
}

void COFD_EncryptInfo::_Load(ICA_XMLNode* node) {
  if (!node) return;
  // The 64-bit value is cut to 32 bits: 4294967295 is kept in full, while 4294967297 becomes 1.
  m_ID = (unsigned int)node->GetAttrInteger64("ID", 0);
  m_Base = (unsigned int)node->GetAttrInteger64("Base", 0);
  m_bEncryptedSeed = node->GetAttrBoolean("EncryptedSeed", false) ? 1 : 0;
  if (ICA_XMLNode* provider = node->GetElement("Provider")) {
    m_ProviderName = provider->GetAttrValue("Name");
    m_Company = provider->GetAttrValue("Company");
    m_Version = provider->GetAttrValue("Version");
    m_ExtendData = provider->GetAttrValue("ExtendData");
  }
  if (ICA_XMLNode* date = node->GetElement("EncryptDate")) m_EncryptDate = date->GetTextW();
  if (ICA_XMLNode* seed = node->GetElement("DecryptSeed")) m_DecryptSeed = seed->GetText();
  if (ICA_XMLNode* parameters = node->GetElement("Parameters")) {
    // As many children as there are Parameter elements, by position.
    int count = parameters->CountElements("Parameter");
    for (int i = 0; i < count; ++i) {
      ICA_XMLNode* parameter = parameters->GetChild(i);
      if (!parameter) continue;
      // Names and values are kept in the local encoding, so GetParameter and SetParameter must be
      // given names in that encoding to match.
      CCA_String name = CCA_StringConverter::unicode_to_local(parameter->GetAttrValueW("Name").c_str());
      m_Parameters.SetAt(name, CCA_StringConverter::unicode_to_local(parameter->GetTextW().c_str()));
    }
  }
}

// Passes a change on to the encrypt, where COFD_EncryptList::IsModified finds it. A new setter has
// to end with this call as well, or its change could go unnoticed when the package is saved.
void COFD_EncryptInfo::MarkChanged() {
  if (m_pEncrypt) m_pEncrypt->SetXMLModified(1);
}

// An unknown name gives an empty string, which the caller can't tell from a parameter stored with
// an empty value.
CCA_String COFD_EncryptInfo::GetParameter(CCA_String name) const {
  CCA_String value;
  m_Parameters.Lookup(name, value);
  return value;
}

void COFD_EncryptInfo::SetID(unsigned int id) {
  m_ID = id;
  MarkChanged();
}

void COFD_EncryptInfo::SetBase(unsigned int base) {
  m_Base = base;
  MarkChanged();
}

void COFD_EncryptInfo::SetProviderName(CCA_String name) {
  m_ProviderName = name;
  MarkChanged();
}

void COFD_EncryptInfo::SetCompany(CCA_String company) {
  m_Company = company;
  MarkChanged();
}

void COFD_EncryptInfo::SetVersion(CCA_String version) {
  m_Version = version;
  MarkChanged();
}

void COFD_EncryptInfo::SetExtendData(CCA_String data) {
  m_ExtendData = data;
  MarkChanged();
}

void COFD_EncryptInfo::SetEncryptDate(CCA_WString date) {
  m_EncryptDate = date;
  MarkChanged();
}

void COFD_EncryptInfo::SetDecryptSeed(CCA_String seed) {
  m_DecryptSeed = seed;
  MarkChanged();
}

void COFD_EncryptInfo::SetParameter(CCA_String name, CCA_String value) {
  m_Parameters.SetAt(name, value);
  MarkChanged();
}

// Returns 1 if an entry was removed and 0 if the name was unknown; the encrypt is marked in both
// cases.
int COFD_EncryptInfo::RemoveParameter(CCA_String name) {
  int removed = m_Parameters.RemoveKey(name);
  MarkChanged();
  return removed ? 1 : 0;
}

// Builds a new element on each call and hands it to the caller; the info keeps no pointer to it.
// Zero and empty values are left out, and _Load reads their absence as the same value: m_Base 0
// writes no Base attribute, and the default 0 brings it back.
ICA_XMLNode* COFD_EncryptInfo::MakeEncryptInfoNode(ICA_XMLNode* parent) const {
  ICA_XMLNode* node = NewElement("EncryptInfo");
  if (!node) return nullptr;
  node->SetParent(parent);
  if (m_ID) node->SetAttrInteger("ID", m_ID);
  if (m_Base) node->SetAttrInteger("Base", m_Base);
  if (m_bEncryptedSeed) node->SetAttrValue("EncryptedSeed", "true");
  // Provider is added even when its four attributes are all empty, unlike the optional elements
  // after it.
  if (ICA_XMLNode* provider = OFD_AppendElement(node, "Provider")) {
    if (!m_ProviderName.IsEmpty()) provider->SetAttrValue("Name", m_ProviderName);
    if (!m_Company.IsEmpty()) provider->SetAttrValue("Company", m_Company);
    if (!m_Version.IsEmpty()) provider->SetAttrValue("Version", m_Version);
    if (!m_ExtendData.IsEmpty()) provider->SetAttrValue("ExtendData", m_ExtendData);
  }
  if (!m_EncryptDate.IsEmpty())
    if (ICA_XMLNode* date = OFD_AppendElement(node, "EncryptDate")) date->SetTextW(m_EncryptDate);
  if (!m_DecryptSeed.IsEmpty())
    if (ICA_XMLNode* seed = OFD_AppendElement(node, "DecryptSeed")) seed->SetText(m_DecryptSeed);
  if (m_Parameters.GetCount() > 0) {
    if (ICA_XMLNode* parameters = OFD_AppendElement(node, "Parameters")) {
      // GetNextAssoc moves the position on and sets it to null after the last entry, which ends
      // the loop. The map decides the order of the Parameter elements, not the order in which they
      // were read.
      __CA_POSITION* position = m_Parameters.GetStartPosition();
      while (position) {
        CCA_String name, value;
        m_Parameters.GetNextAssoc(position, name, value);
        ICA_XMLNode* parameter = OFD_AppendElement(parameters, "Parameter");
        if (!parameter) break;
        parameter->SetAttrValueW("Name", CCA_StringConverter::local_to_unicode(name.c_str()).c_str());
        parameter->SetTextW(CCA_StringConverter::local_to_unicode(value.c_str()).c_str());
      }
    }
  }
  return node;
}
