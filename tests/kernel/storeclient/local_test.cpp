// Fixed local answers of the older addressing and of users and privileges,
// the menu file, the client handle list and the text conversions of the
// local road (no server needed).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storeclient/comclnt.h"
#include "sc_env.h"
#include "storeclient.h"

namespace {

// These tests call the store client's entries directly and compare return codes and output buffers
// with fixed values; the fixture adds nothing to ScLocalEnv but the suite's name. Outputs are
// often filled with a marker first, so that a test can tell a written value from an untouched one.
// Environment settings such as DEV_VGLOCALUID and VG_DRIVE_E are changed between calls, and the
// entries are expected to follow them. The handle list and the string classes are tested on their
// own, without opening a drawing.
class Local : public ScLocalEnv {};

}  // namespace

TEST_F(Local, PrivilegeAnswersOfTheLocalStore) {
  char mode = 0, wsid[300];
  int32_t num = 0;
  // The host argument comes back cut at the blank: "MYHOST other" leaves "MYHOST" in wsid.
  EXPECT_EQ(C_rpr_ckhed("MYHOST other", "C", &mode, &num, wsid), 0);
  EXPECT_EQ(mode, '1');
  EXPECT_EQ(num, 1);
  EXPECT_STREQ(wsid, "MYHOST");

  // cls is a single character without a terminator, so it is compared as a char and never as a
  // string.
  char uid[16] = {}, psw[16] = {}, cls = 0;
  EXPECT_EQ(C_rpr_gtuid("H", "C", 0, uid, psw, &cls), 0);
  EXPECT_STREQ(uid, "QORBE");
  EXPECT_STREQ(psw, "QORBE");
  EXPECT_EQ(cls, 'A');
  EXPECT_EQ(C_rpr_gtuid("H", "C", 1, uid, psw, &cls), 0);
  EXPECT_EQ(cls, 'D');
  // The setting is read at the call, not once per process: index 0 gave QORBE above and now gives
  // ZX81Q, as user and as password.
  setenv("DEV_VGLOCALUID", "ZX81Q", 1);
  EXPECT_EQ(C_rpr_gtuid("H", "C", 0, uid, psw, &cls), 0);
  EXPECT_STREQ(uid, "ZX81Q");
  EXPECT_STREQ(psw, "ZX81Q");
  // The name and password given here match nothing set above, and the answer is still 0 with class
  // 'D'.
  EXPECT_EQ(C_rpr_fnuid("H", "C", "anyone", "wrong", &cls), 0);
  EXPECT_EQ(cls, 'D');

  char grp[8] = {};
  // The result is the number of entries returned: 5 are asked for from index 0 and 1 comes back. A
  // start at index 1 is already past the end and gives -1.
  EXPECT_EQ(C_rpr_gtgrp("H", "C", "U", "P", 0, 5, grp), 1);
  EXPECT_STREQ(grp, "CAD");
  EXPECT_EQ(C_rpr_gtgrp("H", "C", "U", "P", 1, 5, grp), -1);
  char usr[8] = {};
  EXPECT_EQ(C_rpr_gtusr("H", "C", "U", "P", "CAD", 0, 1, usr), 1);
  EXPECT_STREQ(usr, "TRAIN");
  EXPECT_EQ(C_rpr_gtusr("H", "C", "U", "P", "CAD", 2, 1, usr), -1);

  int32_t nf[8];
  char cf[16];
  // The filling with 'x' proves that the zero expected in cf[15] was written by the call.
  std::memset(cf, 'x', sizeof cf);
  EXPECT_EQ(C_rpr_ckgrp("H", "C", "U", "P", "CAD", nf, cf), 1);
  EXPECT_EQ(nf[0], 16);
  EXPECT_EQ(nf[1], 4);
  EXPECT_EQ(nf[7], 0);
  EXPECT_EQ(std::string(cf, 4), "PNFN");
  EXPECT_EQ(cf[15], 0);

  // Room for three records of 6 name bytes and 12 numbers each. The third name starts at 2 * 6 =
  // 12, and the last number of the third record is prv[2 * 12 + 11] = prv[35].
  char names[3 * 6];
  int32_t prv[3 * 12] = {};
  EXPECT_EQ(C_rpr_gtprv("H", "C", "U", "P", "CAD", 0, 3, names, prv), 0);
  EXPECT_STREQ(names + 12, "TRAIN");
  EXPECT_EQ(prv[35], 2);
  int32_t one[12] = {};
  EXPECT_EQ(C_rpr_fnprv("H", "C", "U", "P", "CAD", "TRAIN", one), 0);
  EXPECT_EQ(one[11], 2);

  EXPECT_EQ(C_rpr_ckprv("H", "C", "U", "P", 7, "G", "U"), 0);
  EXPECT_EQ(C_rpr_ckpr2("H", "C", "U", "P", 7, "G", "U", "H2", "D", "G2", "U2"), 0);
  EXPECT_EQ(C_rpr_gtgrpct("H", "C", "U", "P"), 1);
  EXPECT_EQ(C_rpr_gtusrct("H", "C", "U", "P", "CAD"), 1);
  EXPECT_EQ(C_rpr_fnusr("H", "C", "U", "P", "CAD", "TRAIN"), 0);
  EXPECT_EQ(C_rpr_infuid("H", "U", "P"), 0);
  EXPECT_EQ(C_rpr_fngrp("H", "C", "U", "P", "CAD"), 0);
  EXPECT_EQ(C_rpr_gtusrprv("H", "C", "U", "P", "CAD", 0, 1, usr, grp), 99);
  EXPECT_EQ(C_rpr_pnew("H", "C"), 99);
  EXPECT_EQ(C_rpr_ckgrpx("H", "C", "U", "P", 1, "CAD", nullptr, nullptr, nullptr), 99);
}

TEST_F(Local, MenuFileThroughGroupVmnu) {
  std::string drive_e = home_ + "/drive_e";
  ASSERT_EQ(mkdir(drive_e.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((drive_e + "/VGRAPH").c_str(), 0700), 0);
  setenv("VG_DRIVE_E", drive_e.c_str(), 1);
  // 712 bytes are one full read of 512 and a rest of 200, so the reads below meet a full block, a
  // short block and the end.
  std::vector<unsigned char> bytes(712);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  FILE* f = std::fopen((drive_e + "/VGRAPH/VGVMN430.VMJ").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  int32_t hd = 0;
  // The group is matched without regard to case and by its first four letters: "vmnuX" opens the
  // menu file, while "VMN" below is too short and gets 95.
  EXPECT_EQ(C_dwg_open("H", "E", "vmnuX", "U", "M", 1, "", 0, 0, &hd), 0);
  std::vector<unsigned char> got(512);
  int32_t rln = 0;
  EXPECT_EQ(C_dwg_read(hd, got.data(), 512, &rln), 0);
  EXPECT_EQ(rln, 512);
  EXPECT_EQ(std::memcmp(got.data(), bytes.data(), 512), 0);
  // 300 marks a short read, not a lost one: rln holds the 200 bytes that were left and they are
  // valid. Only the next read, with nothing left, answers 100.
  EXPECT_EQ(C_dwg_read(hd, got.data(), 512, &rln), 300);
  EXPECT_EQ(rln, 200);
  EXPECT_EQ(std::memcmp(got.data(), bytes.data() + 512, 200), 0);
  EXPECT_EQ(C_dwg_read(hd, got.data(), 512, &rln), 100);
  EXPECT_EQ(C_dwg_close(hd), 0);
  EXPECT_EQ(C_dwg_read(hd, got.data(), 512, &rln), 47);  // closed: not a menu file any more
  EXPECT_EQ(C_dwg_read(0, got.data(), 512, &rln), 47);   // never a descriptor of the process

  EXPECT_EQ(C_dwg_open("H", "E", "VMN", "U", "M", 1, "", 0, 0, &hd), 95);
  EXPECT_EQ(C_dwg_open("H", "C", "VMNU", "U", "M", 1, "", 0, 0, &hd), 31);  // no menu file on C
  // A failed open of the menu file overwrites the handle with -1, so the old value cannot be used
  // by mistake.
  EXPECT_EQ(hd, -1);
  // fmt starts at 9 so that the 0 expected below must come from the call.
  int32_t ver[2] = {}, fmt = 9;
  EXPECT_EQ(C_dwg_getdwgv("H", "E", "vmnu", "U", "M", ver, &fmt), 0);
  EXPECT_EQ(ver[0], 3);
  EXPECT_EQ(fmt, 0);
  EXPECT_EQ(C_dwg_getdwgv("H", "E", "CAD", "U", "M", ver, &fmt), 95);
  EXPECT_EQ(C_apl_getcmi("H", "E", "VMNU", "U", "M", 1, nullptr), 47);
  EXPECT_EQ(C_apl_opnapd("H", "E", "CAD", "U", "M", 1, 1, 0, 0, &hd), 95);
}

TEST_F(Local, OlderAddressingFixedAnswers) {
  // The nines show that a refused call leaves the output alone: the call with 2 answers 95 and
  // t[0] is still 9, the call with 1 fills all six numbers.
  int32_t t[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(C_dwg_time("H", "C", "G", "U", "D", 2, t), 95);
  EXPECT_EQ(t[0], 9);
  EXPECT_EQ(C_dwg_time("H", "C", "G", "U", "D", 1, t), 0);
  const int32_t want[6] = {1999, 2, 12, 18, 30, 40};
  EXPECT_EQ(std::memcmp(t, want, sizeof want), 0);
  char buf[16], at[4];
  EXPECT_EQ(C_dwg_attr("H", "C", "G", "U", "D", 1, buf, at), 0);
  EXPECT_EQ(C_dwg_write(1, buf, 4, nullptr), 95);
  EXPECT_EQ(C_dwg_seek(1, 0, 0, nullptr), 95);
  int32_t cnt = 0;
  EXPECT_EQ(C_dwg_dwgcnt("H", "C", "G", "U", &cnt), 95);
  // A null count pointer changes the answer from 95 to 99, so the pointer is checked before the
  // fixed answer is given.
  EXPECT_EQ(C_dwg_dwgcnt("H", "C", "G", "U", nullptr), 99);
  EXPECT_EQ(C_apl_getnum("H", "C", "G", "U", "D", &cnt), 95);
  EXPECT_EQ(C_dwg_c_list3m("H", "D", nullptr, &cnt, &cnt), 95);
}

TEST_F(Local, HandleKeysNeverCollideWithOpenOnes) {
  // The first argument of C_io_HdlLinkInfo selects the action: 5 adds an entry and returns its
  // key, 1 looks a key up, 3 removes it. The entry is stored by value: link is reused for each
  // add, yet k2 still gives 22 afterwards.
  TAG_DWGIOHDL_LINK link{};
  int32_t k1 = 0, k2 = 0, k3 = 0;
  link.lFileHandle = 11;
  ASSERT_EQ(C_io_HdlLinkInfo(5, &k1, &link, sizeof link), 0);
  link.lFileHandle = 22;
  ASSERT_EQ(C_io_HdlLinkInfo(5, &k2, &link, sizeof link), 0);
  EXPECT_EQ(k1, 1);
  EXPECT_EQ(k2, 2);
  // Removing the first of two entries leaves one in the list. A key made from the number of
  // entries plus one would now be 2 again and would clash with k2, which is still open.
  ASSERT_EQ(C_io_HdlLinkInfo(3, &k1, nullptr, 0), 0);
  link.lFileHandle = 33;
  ASSERT_EQ(C_io_HdlLinkInfo(5, &k3, &link, sizeof link), 0);
  EXPECT_NE(k3, k2);
  TAG_DWGIOHDL_LINK back{};
  ASSERT_EQ(C_io_HdlLinkInfo(1, &k2, &back, sizeof back), 0);
  EXPECT_EQ(back.lFileHandle, 22);
  ASSERT_EQ(C_io_HdlLinkInfo(1, &k3, &back, sizeof back), 0);
  EXPECT_EQ(back.lFileHandle, 33);
  // The removed key stays unknown after another entry was added: both a look-up and a second
  // removal answer 47. Actions 2 and 4 are refused with 99 and 55, and a null key pointer gives
  // 55.
  EXPECT_EQ(C_io_HdlLinkInfo(1, &k1, &back, sizeof back), 47);
  EXPECT_EQ(C_io_HdlLinkInfo(2, &k1, &back, sizeof back), 99);
  EXPECT_EQ(C_io_HdlLinkInfo(3, &k1, nullptr, 0), 47);
  EXPECT_EQ(C_io_HdlLinkInfo(4, &k1, &back, sizeof back), 55);
  EXPECT_EQ(C_io_HdlLinkInfo(1, nullptr, &back, sizeof back), 55);
  int32_t bad = 77;
  EXPECT_EQ(C_dwg_c_read(bad, &back, 4, &k1), 47);  // an unknown client handle
}

TEST_F(Local, HostNameTextAndConversions) {
  // A host name ends at the first blank or comma and is cut at 280 characters: of 300 letters, 280
  // remain.
  struct {
    std::string in;
    std::string out;
  } cases[] = {{"ALPHA BETA", "ALPHA"}, {"ALPHA,BETA", "ALPHA"}, {std::string(300, 'h'), std::string(280, 'h')},
               {"", ""}};
  for (auto& c : cases) {
    CHostNameStr h(c.in.c_str());
    ASSERT_FALSE(h.IsInvalid());
    EXPECT_EQ(std::string(h.Ptr()), c.out);
  }
  // Length counts the bytes of the UTF-16 text, not its characters: three letters of 2 bytes each
  // give 6.
  CBaseStr three("abc", 0);
  EXPECT_EQ(three.Length(), 6u);
  // A second call of Ptr must return the same address, so a pointer taken earlier still agrees
  // with a later one.
  const char* p = three.Ptr();
  EXPECT_EQ(three.Ptr(), p);
  // A null source gives a valid empty string, not an invalid one. The cast states which pointer
  // type is meant.
  CBaseStr empty(static_cast<const char*>(nullptr), 0);
  EXPECT_FALSE(empty.IsInvalid());
  EXPECT_STREQ(empty.Ptr(), "");
  // Shift-JIS text survives the round trip through UTF-16.
  const char sjis[] = "\x93\xfa\x96\x7b";  // two kanji
  // Two kanji are two UTF-16 units, so the length is 4 bytes; the Shift-JIS text happens to take 4
  // bytes too.
  CBaseStr k(sjis, 0);
  EXPECT_EQ(k.Length(), 4u);
  EXPECT_STREQ(k.Ptr(), sjis);
  BSTR own = SysAllocString(u"kept");
  {
    // With 1 as second argument the object attaches to the BSTR. The inner block ends its life
    // before the length is checked: had its destructor freed the string, SysFreeString below would
    // free it a second time.
    CBaseStr ref(own, 1);
    EXPECT_STREQ(ref.Ptr(), "kept");
  }
  EXPECT_EQ(SysStringLen(own), 4u);  // an attached BSTR stays the caller's
  SysFreeString(own);
}

TEST_F(Local, ServerCallsWithoutRegisteredServerGive60) {
  int32_t hd = 0;
  EXPECT_EQ(C_dwg_c_open("VGLOCAL", "C:\\", "A.VGD", 2, "", 0, 0, &hd), 60);
  // The handle keeps its 0 when the server cannot be reached, unlike the menu file's failed open,
  // which sets -1.
  EXPECT_EQ(hd, 0);
  EXPECT_EQ(C_gfl_mkdir("VGLOCAL", "C:\\X"), 60);
  int32_t n = 0;
  EXPECT_EQ(C_apl_c_getnum("VGLOCAL", "C:\\", "A.VGD", &n), 60);
  EXPECT_EQ(C_dwg_mkdir("VGLOCAL", "C", "G", "U"), 60);
  // After all these failed calls no interface pointer may be left behind in the global.
  EXPECT_EQ(pIPkDwgC, nullptr);
}
