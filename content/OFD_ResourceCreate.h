#ifndef OFDKIT_CONTENT_OFD_RESOURCECREATE_H
#define OFDKIT_CONTENT_OFD_RESOURCECREATE_H

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

// The object is made and cached while its element is still detached, and
// the element joins its file last: that step either succeeds or leaves the
// file as it was, and a failure then only has to take the object out of the
// cache again, which needs no memory.
template <class T>
T* COFD_Resource::CreateResource(COFD_ResourceContainer* container, OFD_ResourceType type, int runtime,
                                 T* (COFD_ResourceContainer::*load)(ICA_XMLNode*),
                                 void (COFD_ResourceContainer::*remove)(T*), COFD_Res* given) {
  COFD_Res* file = given;
  CA_ReleasePtr<ICA_XMLNode> element(NewElement(container, type, runtime, &file));
  T* object = element ? (container->*load)(element.get()) : nullptr;
  if (!object) return nullptr;
  if (!AddToFile(file, type, element.get())) {
    (container->*remove)(object);
    return nullptr;
  }
  element.release();
  return object;
}

#endif
