// Model types, drawing-file names, the current-file record, the write
// verification table and new drawing images.
#include "dwgfile.h"
#include "dwgfix.h"
#include "drfprm.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "mltmi.h"
#include "v2v3.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

// Every limit of both image generations follows the model type: the
// version-2 ones are what a version-2 image grows by.
TEST(ModelType, SwitchAndLimits) {
  // The four limits differ from one another, so a field filled from the wrong source shows up in
  // the comparisons below.
  V2V3MD.v3_mhamax = 5000;
  V2V3MD.v3_mdamax = 9000;
  V2V3MD.v2_mhamax = 60000;
  V2V3MD.v2_mdamax = 61000;
  struct Limits {
    int32_t mhamax, mdamax, img_mhamax, img_mdamax, mdamax2;
    int32_t v2_mhamax, v2_mdamax, v2img_mhamax, v2img_mdamax, v2_mdamax2, cut_mhamax, cut_mdamax;
    bool operator==(const Limits&) const = default;
  };
  // Reads the globals afresh at each call. The initialiser is positional, so its order has to
  // match the member order of Limits.
  auto now = [] {
    return Limits{MODEL.mhamax,       MODEL.mdamax,        MIMG1.mhamax,        MIMG1.mdamax,
                  MDL3D.mdamax2,      MODEL_V2.mhamax,     MODEL_V2.mdamax,     MIMG1_V2.mhamax,
                  MIMG1_V2.mdamax,    MDL3D_V2.mdamax2,    V2V3MD.mhamax,       V2V3MD.mdamax};
  };
  // Under type 3 the current-generation fields take the v3_ limits, with mdamax2 following the
  // data limit (9000), and the version-2 fields read 65000 whatever the v2_ limits are.
  const Limits v3{5000, 9000, 5000, 9000, 9000, 65000, 65000, 65000, 65000, 65000, 65000, 65000};
  // Under types 1 and 2 the roles turn round: the version-2 fields take 60000 for headers and
  // 61000 for data, and the current-generation ones are opened up to 0x0A000000.
  const Limits v2{0x0A000000, 0x0A000000, 0x0A000000, 0x0A000000, 0x0A000000,
                  60000,      61000,      60000,      61000,      61000,      60000, 61000};
  EXPECT_EQ(C_sgldbl_chgmdtyp(3), 0);
  EXPECT_EQ(C_sgldbl_qrymtype(), 3);
  EXPECT_EQ(C_sgldbl_qrysetmx(), 32767);
  EXPECT_TRUE(now() == v3);
  EXPECT_EQ(C_sgldbl_chgmdtyp(4), 1);
  EXPECT_EQ(C_sgldbl_qrymtype(), 3) << "a bad type changes nothing";
  EXPECT_TRUE(now() == v3);
  for (int32_t t : {1, 2}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(C_sgldbl_chgmdtyp(t), 0);
    EXPECT_EQ(C_sgldbl_qrysetmx(), 255);
    EXPECT_TRUE(now() == v2);
  }
  // The model type is process-wide state. Going back to 3 also shows that a switch to version 2
  // leaves nothing behind in the limits.
  EXPECT_EQ(C_sgldbl_chgmdtyp(3), 0);
  EXPECT_TRUE(now() == v3);
}

TEST(ModelType, ChecksOfAVersion2ModelType) {
  const int32_t m = C_mltmi_miopen(0, 0);
  ASSERT_NE(m, 0);
  C_mltmi_miactv(m);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  int32_t which = -1;
  // A type outside 1 to 3 is answered with 100.
  EXPECT_EQ(C_sgldbl_chkmdchg(5, &which), 100);
  V2V3MD.mdlchk_guard = 0;
  EXPECT_EQ(C_sgldbl_chkmdchg(1, &which), 0) << "no checks before the universal-model set-up";
  V2V3MD.mdlchk_guard = 1;
  EXPECT_EQ(C_sgldbl_chkmdchg(3, &which), 0);
  EXPECT_EQ(C_sgldbl_chkmdchg(1, &which), 0);
  EXPECT_EQ(which, 0);
  // Hidden-line data cannot live in a version-2 image.
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  const int32_t pts[8] = {};
  int32_t name = 0, err = -1;
  ELMPTR line{};
  C_mgcrt_stoelm_l(hd, 8, pts, &name, &line, &err);
  ASSERT_EQ(err, 0);
  // The status word is built from a bit number, hence the shift; this turns the stored line into
  // hidden-line data, which the type 2 check below must find.
  C_mgrpl_chgstats(line, int32_t(1u << VGK_ST_HIDEN) | 1);
  EXPECT_EQ(C_sgldbl_chkmdchg(2, &which), 1000);
  EXPECT_EQ(which, 8);
  // A model without its part-holder table fails the first check.
  C_mltmi_micrnt(m);
  // Header pointer 1 is the first element, and its HW_DATA1 word gives the position of its data
  // block. The first two words of a block are its length and its owner, so 2 is added to reach the
  // content, where word VGK_DIR_PARTS is cleared.
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_PARTS, 0);
  // The hidden line is still in the model, yet the answer is 200 and not 1000: the missing table
  // is reported first.
  EXPECT_EQ(C_sgldbl_chkmdchg(1, &which), 200);
  EXPECT_EQ(which, 1);
  // The guard is global, so it is cleared again for whatever runs next in this process.
  V2V3MD.mdlchk_guard = 0;
}

TEST(DrawingNames, FileNamesAndBack) {
  C_drm_cfsext_os(".VGD");
  // Drawing names are fields of 20 characters padded with blanks. Direction 1 drops the padding
  // and appends the current extension; direction 2 removes the extension and pads again.
  char dwg[64] = "ABC                 ", fname[1025] = {};
  EXPECT_EQ(C_dwio_exosnm(1, dwg, fname), 0);
  EXPECT_STREQ(fname, "ABC.VGD");
  char back[32] = {};
  std::strcpy(fname, "ABC.VGD");
  C_dwio_exosnm(2, back, fname);
  EXPECT_STREQ(back, "ABC                 ");
  std::strcpy(fname, "ABC.vgd");
  C_dwio_exosnm(2, back, fname);
  EXPECT_STREQ(back, "ABC.vgd             ") << "another letter case keeps its ending";
  // Without its ending this name has 24 characters, so the last four, "NAME", are cut off.
  std::strcpy(fname, "A_VERY_LONG_DRAWING_NAME.VGD");
  C_dwio_exosnm(2, back, fname);
  EXPECT_STREQ(back, "A_VERY_LONG_DRAWING_");
  // An unknown direction returns 0 and leaves the buffer as it was.
  char same[8] = "X";
  EXPECT_EQ(C_dwio_exosnm(3, same, fname), 0);
  EXPECT_STREQ(same, "X");
}

TEST(CurrentFile, FieldsAreCutToTheirWidth) {
  C_drm_cfsuid("TOOLONGUSER");
  EXPECT_STREQ(C_drm_cfguid(), "TOOLONGU");
  C_drm_cfsuid("AB CD");  // user id and password: the whole padded field
  EXPECT_STREQ(C_drm_cfguid(), "AB CD   ");
  // Nine characters: the ninth, X, is lost, while the leading and inner blanks stay.
  C_drm_cfspsw(" P W    X");  // cut to 8
  EXPECT_STREQ(C_drm_cfgpsw(), " P W    ");
  C_drm_cfsext_os(".VGD");
  EXPECT_STREQ(C_drm_cfgext_os(), ".VGD");
  C_drm_cfsext_os("");
  EXPECT_STREQ(C_drm_cfgext_os(), "");
  // A directory loses only its trailing blanks, whereas the group below ends at its first blank.
  C_drm_cfsdir_os("C:\\DIR WITH BLANK  ");
  EXPECT_STREQ(C_drm_cfgdir_os(), "C:\\DIR WITH BLANK");
  C_drm_cfsgrp("G1 X");
  EXPECT_STREQ(C_drm_cfggrp(), "G1");
  // 5 is not taken over and reads back as 0; 1 is kept.
  C_drm_cfssys(5);
  EXPECT_EQ(C_drm_cfgsys(), 0);
  C_drm_cfssys(1);
  EXPECT_EQ(C_drm_cfgsys(), 1);
  C_drm_cfinit();
  // After the reset the user id is eight blanks, not an empty string.
  EXPECT_STREQ(C_drm_cfguid(), "        ");
  char host[200], port[200];
  C_drmdf_dfghost(host, port);
  EXPECT_STREQ(host, "");
  std::string longhost(150, 'h');
  C_drmdf_dfshost(longhost.data(), port);
  C_drmdf_dfghost(host, port);
  EXPECT_EQ(std::strlen(host), 120u);
}

TEST(WriteVerification, RegistrationStopsAfter32Records) {
  EXPECT_EQ(C_dwio_crc_aplid(5, 1), 0) << "nothing while not collecting";
  C_dwio_crc_start();
  // The result is the entry number, counted from 1, so id 1005 is found again as entry 5 below.
  for (int32_t id = 1; id <= 32; ++id) EXPECT_EQ(C_dwio_crc_aplid(1000 + id, 1), id);
  EXPECT_EQ(C_dwio_crc_aplid(1005, 1), 5) << "a known id keeps its entry";
  EXPECT_EQ(C_dwio_crc_aplid(2000, 1), 0) << "a 33rd record stops the collection";
  // Id 1001 held entry 1, but once the collection has stopped even a known id gets 0.
  EXPECT_EQ(C_dwio_crc_aplid(1001, 1), 0);
  C_dwio_crc_end();
  // Record calls with store kind 1 do nothing and succeed.
  int32_t hd = -1, len = 4;
  char buf[4];
  EXPECT_EQ(C_dwio_aplopen(1, 1, 1, "", "", "", "", "D", 5001, 0, &hd), 0);
  EXPECT_EQ(C_dwio_aplread(1, hd, &len, buf), 0);
  EXPECT_EQ(C_dwio_aplclose(1, hd, &len), 0);
  EXPECT_EQ(C_dwio_aplopen(0, 1, 3, "", "", "", "", "D", 5001, 0, &hd), 99) << "access 3";
}

// The verification re-reads what was written: the body after the drawing's
// head (264 bytes for a version-2 drawing, 424 for a version-3 one) and
// every record written, against the checksums kept while writing.
TEST(WriteVerification, ReReadsTheBodyAfterTheHeadAndTheRecords) {
  // A reference to the shared test store: changes to its files and records are what the
  // verification reads next.
  auto& st = dwgfix::store();
  std::vector<uint8_t> body(9000);  // more than two read pieces
  // k * 7 alone repeats every 256 bytes; the k / 251 term breaks that period, so different
  // stretches of the body do not look alike.
  for (size_t k = 0; k < body.size(); ++k) body[k] = uint8_t(k * 7 + k / 251);
  const std::vector<uint8_t> rec = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    int32_t mtype, head;
    const char* vol;  // "": the version-2 body of an operating-system file
  } cases[] = {
      {"version 2, drawing store", 1, 264, "VOL"},
      {"version 2, file", 2, 264, ""},
      {"version 3, drawing store", 3, 424, "VOL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(C_sgldbl_chgmdtyp(c.mtype), 0);
    const std::string dwg = c.vol[0] ? std::string("VERIFIED") : dwgfix::tmp_path("verified.dwg");
    // An empty volume means a real file on disk, otherwise an entry of the test store. Each call
    // replaces the whole drawing.
    auto put = [&](std::vector<uint8_t> bytes) {
      if (c.vol[0]) st.files[dwg] = bytes;
      else ASSERT_TRUE(dwgfix::write_file(dwg, bytes));
    };
    auto verify = [&] { return C_dwio_crc_read(0, "H", c.vol, "G", "U", dwg.c_str()); };
    std::vector<uint8_t> file(size_t(c.head), 0xAA);
    file.insert(file.end(), body.begin(), body.end());
    // Collecting must start before the body and the record are written, since only writes made
    // from here on are checksummed. The body goes out as 5000 and 4000 bytes.
    C_dwio_crc_start();
    C_dwio_crc_write(0, 5000, body.data());
    C_dwio_crc_write(0, int32_t(body.size()) - 5000, body.data() + 5000);
    int32_t hd = 0, len = 0;
    ASSERT_EQ(C_dwio_aplopen(0, 0, 2, "H", c.vol, "G", "U", dwg.c_str(), 5001, 8, &hd), 0);
    ASSERT_EQ(C_dwio_aplwrite(0, hd, rec.data(), int32_t(rec.size())), 0);
    ASSERT_EQ(C_dwio_aplclose(0, hd, &len), 0);
    put(file);
    EXPECT_EQ(verify(), 0);
    EXPECT_EQ(C_dwio_crc_read(2, "H", "", "", "U", dwg.c_str()), c.mtype == 3 ? 71 : 0)
        << "the client store is verified only for version-3 models (and holds nothing here)";
    std::vector<uint8_t> bad = file;
    bad[10] ^= 1;
    put(bad);
    EXPECT_EQ(verify(), 0) << "the head is not verified";
    bad = file;
    // Offset 4092 counts from the end of the head, so this is file byte 4356 for version 2 and
    // 4516 for version 3.
    bad[size_t(c.head) + 4092] ^= 1;
    put(bad);
    EXPECT_EQ(verify(), 71) << "a changed body byte in the second piece";
    put(std::vector<uint8_t>(file.begin(), file.end() - 1));
    EXPECT_EQ(verify(), 71) << "a body cut short";
    // One byte less than the head, 263 or 423 bytes: the head's content is not compared, but it
    // has to be there in full.
    put(std::vector<uint8_t>(file.begin(), file.begin() + c.head - 1));
    EXPECT_EQ(verify(), 71) << "a head cut short";
    // The intact drawing goes back first, so that the record is the only thing left that can fail.
    // Records are kept in the test store even when the drawing is a file on disk.
    put(file);
    st.records[{dwg, 5001}][3] ^= 1;
    EXPECT_EQ(verify(), 71) << "a changed record";
    st.records.erase({dwg, 5001});
    EXPECT_EQ(verify(), 71) << "a missing record";
    C_dwio_crc_end();
    // The record is still missing here, so the 0 comes from the collection having ended.
    EXPECT_EQ(verify(), 0) << "nothing verified while not collecting";
    if (c.vol[0]) st.files.erase(dwg);
    else std::remove(dwg.c_str());
    EXPECT_EQ(verify(), 0);
    // A new collection starts with no body and no record registered, and the drawing itself has
    // just been removed.
    C_dwio_crc_start();
    // With no body written, a version-3 body is not read; a version-2 one is
    // opened all the same.
    EXPECT_EQ(verify(), c.mtype == 3 ? 0 : 71) << "a missing drawing";
    C_dwio_crc_end();
  }
  // The loop leaves the last case's type set; this names type 3 explicitly, whatever the order of
  // the cases.
  C_sgldbl_chgmdtyp(3);
}

TEST(NewDrawing, EmptyImageWithItsRecord) {
  // The log record checked below carries this current-file user, not the "U" passed to the call.
  C_drm_cfsuid("MAKER");
  int32_t m = 0;
  ASSERT_EQ(C_dwio_mistart(2, 0, "H", "", "", "U", "NEWDWG", &m), 0);
  ASSERT_NE(m, 0);
  char name[40];
  int32_t dt = 0;
  char st[2], tx[16];
  C_mltmi_drmatr(0, m, name, &dt, st, tx);
  // The name is compared by length, as a padded field of 20 characters.
  EXPECT_EQ(std::string(name, 20), "NEWDWG              ");
  // The four bytes of the integer are compared as characters, which does not depend on the byte
  // order.
  EXPECT_EQ(std::memcmp(&dt, "30\0\0", 4), 0);
  int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
  C_mltmi_dwsiz(0, m, &dwgsz, &dmnsz, &aplsz);
  EXPECT_EQ(dmnsz, 400);
  EXPECT_EQ(aplsz, 0);
  char user[8], tim[4], yer[8], mark[3];
  C_mltmi_drmlog(0, m, 0, user, tim, yer, mark);
  EXPECT_EQ(std::string(user, 5), "MAKER");
  EXPECT_EQ(yer[7], ' ');
  int32_t flgs[2];
  char label[1], form[40];
  double dbl[11];
  C_mltmi_drmplt(0, m, flgs, label, dbl, form);
  EXPECT_EQ(label[0], 'N');
  EXPECT_DOUBLE_EQ(dbl[2], 1.0);
  EXPECT_DOUBLE_EQ(dbl[4], 1.0);
  // Model numbers start at 1, the table at 0.
  EXPECT_EQ(V2V3MD.sgl_dbl[m - 1], 3);
}
