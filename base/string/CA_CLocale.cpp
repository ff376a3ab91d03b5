/*
 * Makes the "C" locale on first use and keeps it.
 */
#include "base/string/CA_CLocale.h"

locale_t CA_GetCLocale() {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return cLocale;
}
