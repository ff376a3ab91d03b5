/*
 * Declares two pure virtual interfaces: a container that counts, fetches and adds extensions, and
 * the extension it hands out, which carries application details, a reference ID, name and type
 * pairs and XML data. Neither holds data members, so all state lives in the implementing class.
 */
#ifndef OFDKIT_DOCUMENT_IOFD_EXTENSIONS_H
#define OFDKIT_DOCUMENT_IOFD_EXTENSIONS_H

#include "ofdkit/base/CA_Defines.h"
#include "ofdkit/base/CCA_String.h"

class IOFD_Extension;
class ICA_XMLNode;

// Abstract extension interfaces for hosts that keep extensions of their own.
// The library exports them and neither implements nor calls them.
class OFDKIT_API IOFD_Extensions {
public:
  IOFD_Extensions();
  IOFD_Extensions(const IOFD_Extensions& other);
  IOFD_Extensions& operator=(const IOFD_Extensions& other);
  // Virtual, so that deleting through an interface pointer also runs the implementing class's
  // destructor.
  virtual ~IOFD_Extensions();

  // Hosts compile against this order of virtual methods; reordering or inserting one shifts the
  // table slots and breaks binaries already built.
  virtual int GetExtensionCount() = 0;
  virtual IOFD_Extension* GetExtension(int index) = 0;
  virtual IOFD_Extension* AddExtension() = 0;
};

class OFDKIT_API IOFD_Extension {
public:
  IOFD_Extension();
  IOFD_Extension(const IOFD_Extension& other);
  IOFD_Extension& operator=(const IOFD_Extension& other);
  virtual ~IOFD_Extension();

  virtual CCA_WString GetAppName() = 0;
  virtual void SetAppName(const wchar_t* name) = 0;
  virtual CCA_WString GetCompany() = 0;
  virtual void SetCompany(const wchar_t* company) = 0;
  virtual CCA_WString GetAppVersion() = 0;
  virtual void SetAppVersion(const wchar_t* version) = 0;
  virtual CCA_String GetDate() = 0;
  virtual void SetDate(const char* date) = 0;
  virtual unsigned int GetRefID() = 0;
  virtual void SetRefID(unsigned int id) = 0;
  virtual int GetPropertyCount() = 0;
  virtual int AddProperty(const wchar_t* name, const wchar_t* type) = 0;
  // Both strings come back through the references, so the int result is separate from them.
  virtual int GetProperty(int index, CCA_WString& name, CCA_WString& type) = 0;
  virtual int GetDataCount() = 0;
  virtual ICA_XMLNode* AddData(ICA_XMLNode* source) = 0;
  virtual ICA_XMLNode* GetData(int index) = 0;
  // Has its own count, apart from GetDataCount, and yields strings instead of nodes; the interface
  // offers no method to add one.
  virtual int GetExtendDataCount() = 0;
  virtual CCA_String GetExtendData(int index) = 0;
};

#endif
