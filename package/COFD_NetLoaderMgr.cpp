/*
 * Keeps one network loader per package in a map keyed by the package pointer, and owns the
 * loaders: replacing, removing or destroying a registration deletes the loader. A package
 * registers its loader when it opens from a network handle, looks it up again when it needs a
 * part, and removes it when that state is released. The manager itself is created on first
 * request.
 */
#include "ofdkit/package/COFD_NetLoaderMgr.h"

#include <new>

#include "foundation/OFD_MapHelpers.h"
#include "package/COFD_NetLoader.h"

namespace {

COFD_NetLoaderMgr* g_pNetLoaderMgr = nullptr;

}  // namespace

COFD_NetLoaderMgr::COFD_NetLoaderMgr() = default;

COFD_NetLoaderMgr::~COFD_NetLoaderMgr() {
  for (__CA_POSITION* position = m_Loaders.GetStartPosition(); position;) {
    COFD_Package* package = nullptr;
    COFD_NetLoader* loader = nullptr;
    m_Loaders.GetNextAssoc(position, package, loader);
    delete loader;
  }
  m_Loaders.RemoveAll();
}

COFD_NetLoaderMgr* COFD_NetLoaderMgr::GetNetLoaderMgr() {
  // Destroyed at exit with the loaders still registered.
  struct ExitCleanup {
    ~ExitCleanup() {
      delete g_pNetLoaderMgr;
      g_pNetLoaderMgr = nullptr;
    }
  };
  static ExitCleanup s_cleanup;
  if (!g_pNetLoaderMgr) g_pNetLoaderMgr = new (std::nothrow) COFD_NetLoaderMgr;
  return g_pNetLoaderMgr;
}

void COFD_NetLoaderMgr::AddNetLoaderHand(COFD_Package* package, COFD_NetLoader* loader) {
  COFD_NetLoader* previous = nullptr;
  // Registering the same loader again must not delete it, or the map would hold a dangling
  // pointer.
  if (m_Loaders.Lookup(package, previous) && previous != loader) delete previous;
  // A registration that cannot be made would leave the loader to nobody.
  if (!OFD_SetAtChecked(m_Loaders, package, loader)) delete loader;
}

COFD_NetLoader* COFD_NetLoaderMgr::GetNetLoader(COFD_Package* package) const {
  COFD_NetLoader* loader = nullptr;
  m_Loaders.Lookup(package, loader);
  return loader;
}

void COFD_NetLoaderMgr::RemoveNetLoaderHand(COFD_Package* package) {
  COFD_NetLoader* loader = nullptr;
  if (!package || !m_Loaders.Lookup(package, loader)) return;
  m_Loaders.RemoveKey(package);
  delete loader;
}
