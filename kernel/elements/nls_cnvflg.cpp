// Conversion flags of texts in groups: the subtype and end condition a
// text element carries for the code conversion, read and written on the
// text itself or on the first text member of a composite text, and the
// making and breaking of composite texts with their flags.
//
// Reads and writes text elements through the element store.
#include "cptxt.h"
#include "nls_code.h"
#include "elmtypes.h"

#include <algorithm>
#include <initializer_list>

#include "meqry.h"

namespace {

bool in(int32_t v, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

}  // namespace

int32_t NLS_code_gtcnvflg(ELMPTR elmptr, int32_t* convert_flag) {
  if (C_mgqry_getgt(elmptr) != ELM_TEXT) return -1;
  const int32_t sgt = C_mgqry_getsgt(elmptr);
  *convert_flag = sgt * 256 + (in(sgt, {0, 3, 4, 5, 12, 13, 22}) ? C_mgqry_gethend1(elmptr) : 0);
  return 0;
}

int32_t NLS_code_ptcnvflg(ELMPTR elmptr, int32_t convert_flag) {
  if (C_mgqry_getgt(elmptr) != ELM_TEXT) return -1;
  if (convert_flag != 0) C_mgrpl_chghend1(elmptr, convert_flag & 0xFF);
  return 0;
}

int32_t NLS_code_bkcnvflg(ELMPTR elmptr, ELMPTR* txtptr, int32_t* convert_flag) {
  int32_t type[2] = {}, nchar = 0, iret = 0, txtdta[14] = {};
  double jgeo[64] = {};
  char string[1024];
  C_cptxt_brktxt(3, elmptr, type, jgeo, txtdta, &nchar, string, &iret);
  if (iret != 0) return -1;
  if (C_mgqry_getgt(elmptr) == ELM_TEXT) {
    *txtptr = elmptr;
    return NLS_code_gtcnvflg(elmptr, convert_flag);
  }
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(elmptr, &isaset, &kids, &parents, &dtalen);
  ELMPTR members[32];
  for (int32_t at = 0; at < kids; at += 32) {
    const int32_t n = kids - at < 32 ? kids - at : 32;
    C_meqry_getmem(elmptr, n, at, members);
    for (int32_t k = 0; k < n; ++k)
      if (C_mgqry_getgt(members[k]) == ELM_TEXT) {
        *txtptr = members[k];
        return NLS_code_gtcnvflg(members[k], convert_flag);
      }
  }
  return -1;
}

int32_t NLS_code_mdcnvflg(ELMPTR elmptr, int32_t new_convert_flag) {
  ELMPTR text{};
  int32_t flag = 0;
  if (NLS_code_bkcnvflg(elmptr, &text, &flag) != 0) return -1;
  if (flag == new_convert_flag) return 0;
  return NLS_code_ptcnvflg(text, new_convert_flag) == 0 ? 0 : -1;
}

int32_t NLS_code_aspmaktx(int32_t iopt, const int32_t* type, double* jgeo, int32_t* txtdta, int32_t nchar, char* string,
                          int32_t cvtflg, ELMPTR* elmptr) {
  int32_t iret = 0;
  C_cptxt_maktxt(iopt, type, jgeo, txtdta, nchar, string, elmptr, &iret);
  if (iret == 0 && nchar > 0 && NLS_code_mdcnvflg(*elmptr, cvtflg) != 0) return -13;
  return iret;
}

int32_t NLS_code_aspbrktx(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta,
                          int32_t* nchar, char* string, int32_t* cvtflg) {
  *cvtflg = 0;
  int32_t iret = 0;
  C_cptxt_brktxt(iopt, elmptr, type, jgeo, txtdta, nchar, string, &iret);
  if (iret != 0) return iret;
  ELMPTR text{};
  return NLS_code_bkcnvflg(elmptr, &text, cvtflg) == 0 ? 0 : -13;
}
