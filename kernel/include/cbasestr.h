// Store client strings: one text held both as a COM string (BSTR, UTF-16)
// and as ANSI text of the system's code page, owning what it allocates.
// Used on both sides of the local store's COM boundary.
//
// Invariants:
//  1. m_bIsFree tells whether the object owns m_bstrString; an attached BSTR
//     (built with bAttach) is never freed by the object.
//  2. m_pszString, when made, is the ANSI form of the current BSTR; every
//     change of the text drops it.
//  3. No method reports failure: a failed allocation leaves a null BSTR
//     (IsInvalid) or a null ANSI form.
#pragma once
#include "com/oleauto.h"

// Host name used when none can be formed.
extern "C" const char g_szDefaultHostName[];

// What a text that cannot be made for want of memory calls: `raise` (the
// kernel's store client raises the kernel's memory-full flag, so that the
// call that fails is said as memory); nothing until one is set.
void CBaseStr_on_no_memory(void (*raise)());

class CBaseStr {
 public:
  CBaseStr();
  CBaseStr(const char* X, unsigned dwSetLen);
  CBaseStr(BSTR X, int bAttach);
  ~CBaseStr();
  CBaseStr(const CBaseStr&) = delete;
  CBaseStr& operator=(const CBaseStr&) = delete;

  // Holds a new owned BSTR converted from X (null = ""); the length hint
  // does not shorten the text. An owned BSTR held before is freed.
  void BstrInit(const char* X, unsigned dwSetLen);
  // Frees what the object owns and starts empty and owning.
  void BstrInit();
  int IsInvalid() const { return m_bstrString == nullptr; }
  void SetFree() { m_bIsFree = 1; }
  void SetNoFree() { m_bIsFree = 0; }
  void Release();
  unsigned Length() const { return SysStringByteLen(m_bstrString); }  // bytes
  BSTR bstr() const { return m_bstrString; }
  char* Ptr();
  unsigned char* byte() { return reinterpret_cast<unsigned char*>(Ptr()); }
  CBaseStr& operator+=(const CBaseStr& X);
  CBaseStr& operator+=(const char* pszAddString);

  BSTR m_bstrString;
  char* m_pszString;
  int m_bIsFree;

 private:
  void append(const OLECHAR* units, unsigned count);
};

// A host name: at most 280 characters, cut at the first blank or comma.
class CHostNameStr : public CBaseStr {
 public:
  explicit CHostNameStr(const char* X);
};

class CDivStr : public CBaseStr {
 public:
  explicit CDivStr(const char* X) : CBaseStr(X, 4) {}
};

class CGrpStr : public CBaseStr {
 public:
  explicit CGrpStr(const char* X) : CBaseStr(X, 4) {}
};

class CUsrStr : public CBaseStr {
 public:
  explicit CUsrStr(const char* X) : CBaseStr(X, 6) {}
};
