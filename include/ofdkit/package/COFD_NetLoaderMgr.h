#ifndef OFDKIT_PACKAGE_COFD_NETLOADERMGR_H
#define OFDKIT_PACKAGE_COFD_NETLOADERMGR_H

#include "ofdkit/foundation/CCA_Map.h"

class COFD_NetLoader;
class COFD_Package;

// The process-wide registry of the network loaders of packages opened with
// COFD_Package::LoadFromNetStream. It owns the loaders; the manager itself is
// made on first use and destroyed, with the loaders still registered, at
// process exit. Packages are opened, closed and destroyed from one thread at
// a time, so the registry takes no lock.
class OFDKIT_API COFD_NetLoaderMgr {
public:
  static COFD_NetLoaderMgr* GetNetLoaderMgr();

  // Takes the loader over; a loader registered before for the package is deleted.
  void AddNetLoaderHand(COFD_Package* package, COFD_NetLoader* loader);
  COFD_NetLoader* GetNetLoader(COFD_Package* package) const;
  // Deletes the package's loader and forgets it.
  void RemoveNetLoaderHand(COFD_Package* package);

  // Two managers would delete the same loaders.
  COFD_NetLoaderMgr(const COFD_NetLoaderMgr&) = delete;
  COFD_NetLoaderMgr& operator=(const COFD_NetLoaderMgr&) = delete;

protected:
  COFD_NetLoaderMgr();
  ~COFD_NetLoaderMgr();

private:
  CCA_Map<COFD_Package*, COFD_NetLoader*> m_Loaders;
};

#endif
