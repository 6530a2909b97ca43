/*
 * These tests check the string classes that keep text as a BSTR and hand it out as narrow text on
 * request. They cover how host names are cut, how Shift-JIS converts both ways, and who frees a
 * BSTR.
 */
#include "cbasestr.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

TEST(StoreClientStrings, HostNames) {
  struct Case {
    std::string in, out;
  } cases[] = {{"HOST1 HOST2", "HOST1"}, {"HOST1,HOST2", "HOST1"}, {"VGLOCAL", "VGLOCAL"}, {"", ""},
               {std::string(300, 'h'), std::string(280, 'h')}};
  // A host name ends at the first space or comma and is cut at 280 characters; an empty name stays
  // valid.
  for (const Case& c : cases) {
    CHostNameStr h(c.in.c_str());
    ASSERT_FALSE(h.IsInvalid());
    EXPECT_EQ(std::string(h.Ptr()), c.out);
  }
  EXPECT_STREQ(g_szDefaultHostName, "VGLOCAL");
}

TEST(StoreClientStrings, ConversionsAndOwnership) {
  CDivStr d("ABC");
  EXPECT_EQ(d.Length(), 6u);  // bytes, not characters
  char* p = d.Ptr();
  EXPECT_EQ(d.Ptr(), p);  // made once
  EXPECT_STREQ(p, "ABC");
  d += "DE";
  // The narrow text made before the append must not be handed out again.
  EXPECT_STREQ(d.Ptr(), "ABCDE");
  CUsrStr u("12");
  d += u;
  EXPECT_STREQ(reinterpret_cast<char*>(d.byte()), "ABCDE12");
  CBaseStr empty(static_cast<const char*>(nullptr), 0);
  EXPECT_FALSE(empty.IsInvalid());  // an empty BSTR, not a null one
  EXPECT_EQ(empty.Length(), 0u);
  // Shift-JIS text crosses as UTF-16 and back.
  const char sjis[] = "\x93\xfa\x96\x7b" "A";
  CGrpStr g(sjis);
  EXPECT_EQ(g.Length(), 6u);
  EXPECT_EQ(g.bstr()[0], u'\u65e5');
  EXPECT_STREQ(g.Ptr(), sjis);

  BSTR outside = SysAllocString(u"held");
  {
    // With 1 the object only borrows the BSTR; with 0 it makes its own copy, so appending leaves
    // the caller's text alone.
    CBaseStr attached(outside, 1);
    EXPECT_STREQ(attached.Ptr(), "held");
  }
  EXPECT_EQ(SysStringLen(outside), 4u);  // still the caller's
  {
    CBaseStr copy(outside, 0);
    EXPECT_NE(copy.bstr(), outside);
    copy += "!";
    EXPECT_STREQ(copy.Ptr(), "held!");
  }
  SysFreeString(outside);
  CBaseStr none;
  EXPECT_TRUE(none.IsInvalid());
  EXPECT_EQ(none.Ptr(), nullptr);
  none.BstrInit("x", 1);
  none.BstrInit("y", 1);  // the first BSTR is freed, not leaked
  EXPECT_STREQ(none.Ptr(), "y");
  none.BstrInit();
  EXPECT_TRUE(none.IsInvalid());
}
