// OLE Automation types: BSTR lengths and layout, VARIANT clear/copy with
// exact reference counts, SAFEARRAY bounds, elements, locking and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_faults.h"
#include "com/oleauto.h"
#include "win/machinefault.h"

namespace {

// An IUnknown that counts its references (never deleted: lives on the stack).
struct Counted final : IUnknown {
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Starts at 1 for the test's own reference, so a balanced test ends with 1 again.
  ULONG refs = 1;
};

TEST(Bstr, AllocationTable) {
  struct Case {
    std::u16string text;
    UINT len;
  } cases[] = {{u"", 0}, {u"a", 1}, {u"VGRAPH5.SYS", 11}, {u"\u56f3\u9762", 2}, {std::u16string(u"a\0b", 3), 3}};
  for (const Case& c : cases) {
    // The length is passed explicitly because the last case holds a null character in the middle:
    // all 3 characters must be kept, where a scan for the terminator would stop after 1.
    BSTR b = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.len);
    EXPECT_EQ(SysStringByteLen(b), c.len * 2);
    EXPECT_EQ(std::memcmp(b, c.text.data(), c.len * 2), 0);
    EXPECT_EQ(b[c.len], 0);  // terminated
    // A BSTR points at its first character and the 32-bit prefix lies in the 4 bytes before it. It
    // excludes the terminator: 11 characters give 22.
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<uint8_t*>(b) - 4, 4);
    EXPECT_EQ(prefix, c.len * 2);  // length-prefixed in bytes
    SysFreeString(b);
  }
  BSTR s = SysAllocString(u"abc");
  EXPECT_EQ(SysStringLen(s), 3u);
  // The call frees the old string and stores the new one in s, so s is freed only once, and
  // through the updated pointer.
  ASSERT_TRUE(SysReAllocString(&s, u"longer text"));
  EXPECT_EQ(std::u16string(s), u"longer text");
  SysFreeString(s);
  BSTR odd = SysAllocStringByteLen("abc", 3);  // odd byte count: still terminated
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // The character length is the byte length halved and rounded down: 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "abc\0\0", 5), 0);
  SysFreeString(odd);
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[0], 0);
  SysFreeString(zeros);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // The byte count alone is 0xFFFFFFFE. Adding the 4-byte prefix and the 2-byte terminator passes
  // 32 bits and would wrap to 4, a tiny block for a huge string.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFFu), nullptr);  // too long: refused, no overflow
}

TEST(Variant, ClearAndCopyKeepReferencesExact) {
  Counted obj;
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_UNKNOWN;
  a.punkVal = &obj;
  // Storing the pointer by hand counts nothing, yet VariantClear will release it. Without this
  // call the final clear would take away the test's own reference.
  obj.AddRef();  // the variant's reference
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(b.vt, VT_EMPTY);
  EXPECT_EQ(obj.refs, 2u);
  // Copying over a destination that holds something clears it first.
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  VARIANT s;
  VariantInit(&s);
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(u"text");
  ASSERT_EQ(VariantCopy(&b, &s), S_OK);
  // The second copy of a had raised the count to 3. Overwriting b with the string must give that
  // reference back.
  EXPECT_EQ(obj.refs, 2u);
  EXPECT_NE(b.bstrVal, s.bstrVal);  // a deep copy
  EXPECT_EQ(std::u16string(b.bstrVal), u"text");
  VariantClear(&b);
  VariantClear(&s);
  // By reference: nothing owned, nothing released.
  b.vt = VT_BYREF | VT_UNKNOWN;
  // The variant now points at this local pointer and not at the object, so the count must stay at
  // 2 when it is cleared.
  IUnknown* held = &obj;
  b.ppunkVal = &held;
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(obj.refs, 2u);
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(obj.refs, 1u);

  // The expected result holds for clearing and copying alike. VT_VARIANT is refused without
  // VT_BYREF, and the VT_ARRAY flag does not make an unknown element type acceptable.
  struct Case {
    VARTYPE vt;
    HRESULT clear;
  } cases[] = {{VT_EMPTY, S_OK},    {VT_I2, S_OK},     {VT_I4, S_OK},      {VT_UI1, S_OK},
               {VT_BOOL, S_OK},     {VT_R8, S_OK},     {VT_VARIANT, DISP_E_BADVARTYPE},
               {0x00FF, DISP_E_BADVARTYPE}, {VT_ARRAY | 0x00FF, DISP_E_BADVARTYPE}};
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    v.lVal = 5;
    EXPECT_EQ(VariantClear(&v), c.clear) << c.vt;
    VARIANT d;
    VariantInit(&d);
    // A successful clear leaves the variant VT_EMPTY, so the type and value are set again before
    // the copy is tried.
    v.vt = c.vt;
    v.lVal = 5;
    EXPECT_EQ(VariantCopy(&d, &v), c.clear) << c.vt;
    if (c.clear == S_OK) {
      EXPECT_EQ(d.vt, c.vt);
      // Expected even for VT_EMPTY and VT_I2, where lVal is not the member the type selects: the
      // copy carries the value bytes over whatever the type.
      EXPECT_EQ(d.lVal, 5);
    }
  }
}

TEST(SafeArray, OneDimensionBoundsAndBytes) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 10);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(sa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(sa), 1u);
  LONG lb = -1, ub = -1;
  EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lb), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 1, &ub), S_OK);
  EXPECT_EQ(lb, 0);
  // The upper bound is inclusive: 0 + 10 - 1 = 9.
  EXPECT_EQ(ub, 9);
  // Dimensions are numbered from 1, so a vector has no dimension 2.
  EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lb), DISP_E_BADINDEX);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
  std::memcpy(data, "0123456789", 10);
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);  // kept while accessed
  ASSERT_EQ(SafeArrayUnaccessData(sa), S_OK);
  // The first unaccess used up the only lock, so there is none left to give back.
  EXPECT_EQ(SafeArrayUnaccessData(sa), E_UNEXPECTED);
  LONG i = 3;
  uint8_t byte = 0;
  EXPECT_EQ(SafeArrayGetElement(sa, &i, &byte), S_OK);
  EXPECT_EQ(byte, '3');
  // One past the upper bound, then one below the lower bound: both edges are checked, one by a
  // read and the other by a write.
  i = 10;
  EXPECT_EQ(SafeArrayGetElement(sa, &i, &byte), DISP_E_BADINDEX);
  i = -1;
  EXPECT_EQ(SafeArrayPutElement(sa, &i, &byte), DISP_E_BADINDEX);

  // In a variant: copying copies the array, clearing destroys it.
  VARIANT v, w;
  VariantInit(&v);
  VariantInit(&w);
  v.vt = VT_ARRAY | VT_UI1;
  // The variant takes over the array here. Clearing v destroys it, so sa must not be destroyed
  // separately or used afterwards.
  v.parray = sa;
  ASSERT_EQ(VariantCopy(&w, &v), S_OK);
  ASSERT_NE(w.parray, sa);
  ASSERT_EQ(SafeArrayAccessData(w.parray, &data), S_OK);
  EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
  // The lock has to be released before the clear, since a locked array refuses to be destroyed.
  SafeArrayUnaccessData(w.parray);
  EXPECT_EQ(VariantClear(&w), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 1, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &ub), S_OK);
  EXPECT_EQ(ub, 0);  // lower bound 1, no elements
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(SafeArray, TwoDimensionsLayoutAndIndexOrder) {
  // Each bound gives the element count first and the lower bound second, so {3, 1} means three
  // elements starting at 1.
  SAFEARRAYBOUND b[2] = {{3, 1}, {2, 10}};  // dimension 1: 1..3, dimension 2: 10..11
  SAFEARRAY* sa = SafeArrayCreate(VT_I2, 2, b);
  ASSERT_NE(sa, nullptr);
  LONG lb, ub;
  EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lb), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 1, &ub), S_OK);
  EXPECT_EQ(lb, 1);
  EXPECT_EQ(ub, 3);
  EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lb), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 2, &ub), S_OK);
  EXPECT_EQ(lb, 10);
  EXPECT_EQ(ub, 11);
  EXPECT_EQ(sa->rgsabound[0].lLbound, 10);  // stored in reverse dimension order
  for (LONG j = 10; j <= 11; ++j)
    for (LONG i = 1; i <= 3; ++i) {
      LONG idx[2] = {i, j};
      // The value encodes its own indices, so the raw layout can be read back: i = 2 and j = 11
      // give 211.
      int16_t val = static_cast<int16_t>(i * 100 + j);
      ASSERT_EQ(SafeArrayPutElement(sa, idx, &val), S_OK);
    }
  int16_t* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
  const int16_t expected[] = {110, 210, 310, 111, 211, 311};  // dimension 1 varies fastest
  EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0);
  SafeArrayUnaccessData(sa);
  // Only the first index is out of range. Without a check on each dimension, the offset (4 - 1) +
  // 0 * 3 = 3 would still fall inside the data and read 111.
  LONG bad[2] = {4, 10};
  int16_t val;
  EXPECT_EQ(SafeArrayGetElement(sa, bad, &val), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
  // A single element in all, so it is the number of dimensions that is refused and not the size.
  SAFEARRAYBOUND three[3] = {{1, 0}, {1, 0}, {1, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I2, 3, three), nullptr);
  // The element count is 0x10000 * 0x10000 = 2^32, which would wrap to 0 in 32 bits.
  SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);  // 16 GiB: refused, no overflow
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(SafeArray, OwnedElementsAreCopiedAndFreed) {
  Counted obj;
  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 2);
  SAFEARRAY* units = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_TRUE(names && units && vars);
  BSTR n = SysAllocString(u"DWG001");
  LONG i = 1;
  // For a BSTR the put takes the string pointer itself, while the get below takes the address of a
  // BSTR. Interface pointers follow the same pattern.
  ASSERT_EQ(SafeArrayPutElement(names, &i, n), S_OK);
  SysFreeString(n);  // the array keeps its own copy
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(names, &i, &got), S_OK);
  EXPECT_EQ(std::u16string(got), u"DWG001");
  SysFreeString(got);

  i = 0;
  ASSERT_EQ(SafeArrayPutElement(units, &i, &obj), S_OK);
  EXPECT_EQ(obj.refs, 2u);
  IUnknown* u = nullptr;
  ASSERT_EQ(SafeArrayGetElement(units, &i, &u), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  u->Release();

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = &obj;
  // Unlike a BSTR or an interface, a VARIANT is passed by address. The array adds its own
  // reference, while v merely borrows the pointer and so is never cleared.
  ASSERT_EQ(SafeArrayPutElement(vars, &i, &v), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(vars, &copy), S_OK);
  // Copying the array copies its variants, which adds a reference. Destroying copy, vars and units
  // then takes the count from 4 through 3 and 2 back to 1.
  EXPECT_EQ(obj.refs, 4u);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(vars), S_OK);
  EXPECT_EQ(SafeArrayDestroy(units), S_OK);
  EXPECT_EQ(obj.refs, 1u);
  EXPECT_EQ(SafeArrayDestroy(names), S_OK);  // frees its BSTRs (the sanitizer checks)
}

// A string or an array that cannot be made for want of memory answers null
// and notes memory as the machine's fault: its callers see only the null.
TEST(OleAutoMemory, WhatCannotBeMadeForWantOfMemoryIsNoted) {
  // Switched on for this test and off again at its end. The loop uses only EXPECT checks, which do
  // not return early, so a failed check still reaches the reset.
  vgtest::fault_c_allocations(true);
  // Pairs each maker with the function that frees its result. The lambdas capture nothing, which
  // lets them convert to plain function pointers.
  struct Made {
    const char* what;
    void* (*make)();
    void (*drop)(void*);
  } const made[] = {
      {"a string", [] { return static_cast<void*>(SysAllocStringLen(u"abc", 3)); },
       [](void* p) { SysFreeString(static_cast<BSTR>(p)); }},
      {"an array", [] { return static_cast<void*>(SafeArrayCreateVector(VT_UI1, 0, 64)); },
       [](void* p) { SafeArrayDestroy(static_cast<SAFEARRAY*>(p)); }},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    int faults = 0;
    // Fails the first allocation of the making, then the second. Something made with a single
    // allocation does not reach the second, and that round takes the success path.
    for (int64_t nth = 1; nth <= 2; ++nth) {
      // Cleared in each round, so a fault found afterwards was noted by this round's failure and
      // not by an earlier one.
      vgw_clear_machine_fault();
      vgtest::fail_allocation(nth);
      void* p = m.make();
      // A fault still pending means that the making never got to the nth allocation, so p is a
      // real object that has to be freed.
      const bool failed = !vgtest::allocation_fault_pending();
      // Disarmed before anything else runs, so a leftover fault cannot hit a later allocation
      // outside the code under test.
      vgtest::clear_allocation_fault();
      if (!failed) {
        m.drop(p);
        continue;
      }
      ++faults;
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(vgw_machine_fault(nullptr, 0), VGW_MACHINE_MEMORY);
    }
    // Keeps the test from passing without having checked anything, as it would if no round had
    // made an allocation fail.
    EXPECT_GT(faults, 0) << "no allocation of its making failed";
  }
  vgtest::fault_c_allocations(false);
  vgw_clear_machine_fault();
}

}  // namespace
