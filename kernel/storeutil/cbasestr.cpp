// Store client strings (see cbasestr.h). Conversions use the ANSI code page
// of the platform (MultiByteToWideChar / WideCharToMultiByte with CP_ACP).
// Reads and writes no global state.
#include "cbasestr.h"
#include "win/codepage.h"
#include "win/machinefault.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const char g_szDefaultHostName[] = "VGLOCAL";

namespace {

std::atomic<void (*)()> g_on_no_memory{nullptr};

// A text that could not be made for want of memory would reach the other
// side as an empty one (a drawing of no name, which the store does not
// find): the user of the texts is told (CBaseStr_on_no_memory), so that
// the call that fails is said as memory.
template <class T>
T* made(T* p) {
  if (p == nullptr) {
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, "a text of the drawing store's calls");
    if (void (*raise)() = g_on_no_memory.load()) raise();
  }
  return p;
}

// A new BSTR of the ANSI text (null = ""), or null.
BSTR ansi_to_bstr(const char* text) {
  if (text == nullptr) text = "";
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return made(SysAllocStringLen(nullptr, 0));
  std::vector<OLECHAR> w(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n) <= 0) return nullptr;
  return made(SysAllocStringLen(w.data(), UINT(n - 1)));
}

}  // namespace

void CBaseStr_on_no_memory(void (*raise)()) { g_on_no_memory.store(raise); }

CBaseStr::CBaseStr() : m_bstrString(nullptr), m_pszString(nullptr), m_bIsFree(1) {}

CBaseStr::CBaseStr(const char* X, unsigned dwSetLen) : m_bstrString(nullptr), m_pszString(nullptr), m_bIsFree(1) {
  BstrInit(X, dwSetLen);
}

CBaseStr::CBaseStr(BSTR X, int bAttach) : m_bstrString(nullptr), m_pszString(nullptr), m_bIsFree(1) {
  if (bAttach) {
    m_bstrString = X;
    m_bIsFree = 0;
  } else if (X != nullptr) {
    m_bstrString = made(SysAllocStringLen(X, SysStringLen(X)));
  }
}

CBaseStr::~CBaseStr() { Release(); }

void CBaseStr::BstrInit(const char* X, unsigned dwSetLen) {
  (void)dwSetLen;
  Release();
  m_bstrString = ansi_to_bstr(X);
  m_bIsFree = 1;
}

void CBaseStr::BstrInit() {
  Release();
  m_bstrString = nullptr;
  m_bIsFree = 1;
}

void CBaseStr::Release() {
  if (m_bIsFree && m_bstrString != nullptr) {
    SysFreeString(m_bstrString);
    m_bstrString = nullptr;
  }
  std::free(m_pszString);
  m_pszString = nullptr;
}

char* CBaseStr::Ptr() {
  if (m_pszString != nullptr || m_bstrString == nullptr) return m_pszString;
  int units = int(SysStringLen(m_bstrString));
  std::vector<char> work(size_t(units) * 2 + 2, 0);
  int n = units == 0 ? 0
                     : WideCharToMultiByte(CP_ACP, 0, m_bstrString, units, work.data(), int(work.size()) - 1,
                                           nullptr, nullptr);
  if (n < 0) n = 0;
  char* copy = made(static_cast<char*>(std::malloc(size_t(n) + 1)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, work.data(), size_t(n));
  copy[n] = 0;
  m_pszString = copy;
  return m_pszString;
}

void CBaseStr::append(const OLECHAR* units, unsigned count) {
  unsigned old = SysStringLen(m_bstrString);
  std::vector<OLECHAR> joined(size_t(old) + count + 1, 0);
  if (old) std::memcpy(joined.data(), m_bstrString, old * sizeof(OLECHAR));
  if (count) std::memcpy(joined.data() + old, units, count * sizeof(OLECHAR));
  BSTR fresh = made(SysAllocStringLen(joined.data(), old + count));
  if (fresh == nullptr) {
    // Keep an owned copy of the old text.
    BSTR copy = SysAllocStringLen(m_bstrString, old);
    Release();
    m_bstrString = copy;
    m_bIsFree = 1;
    return;
  }
  Release();
  m_bstrString = fresh;
  m_bIsFree = 1;
}

CBaseStr& CBaseStr::operator+=(const CBaseStr& X) {
  append(X.m_bstrString, SysStringLen(X.m_bstrString));
  return *this;
}

CBaseStr& CBaseStr::operator+=(const char* pszAddString) {
  BSTR add = ansi_to_bstr(pszAddString);
  append(add, SysStringLen(add));
  SysFreeString(add);
  return *this;
}

CHostNameStr::CHostNameStr(const char* X) : CBaseStr() {
  // On the stack: nothing is left behind when the conversion throws.
  char work[281];
  std::snprintf(work, sizeof work, "%.280s", X ? X : "");
  work[std::strcspn(work, " ,")] = 0;
  BstrInit(work, 0);
}
