#ifndef OFDKIT_BASE_STRING_CA_CLOCALE_H
#define OFDKIT_BASE_STRING_CA_CLOCALE_H

#include <clocale>
#include <locale.h>

// The "C" locale, made once; numbers are written and read in it whatever the
// host has set.
locale_t CA_GetCLocale();

// Switches the calling thread to the "C" locale for a scope.
class CCA_ScopedCLocale {
public:
  CCA_ScopedCLocale() : m_Previous(uselocale(CA_GetCLocale())) {}
  ~CCA_ScopedCLocale() { uselocale(m_Previous); }
  CCA_ScopedCLocale(const CCA_ScopedCLocale&) = delete;
  CCA_ScopedCLocale& operator=(const CCA_ScopedCLocale&) = delete;

private:
  locale_t m_Previous;
};

#endif
