// Part identifiers and the group descriptor of plain parts: where it is
// kept, read and moved when an identifier changes or a part is erased.
#include "parts_fixture.h"

namespace {
void set_id(const Part& part, const char* id) {
  ASSERT_EQ(C_parts_stpartid(1, part.p, make_id(id, int32_t(std::strlen(id)))), 0) << id;
}
std::string own_desc(const Part& part) {
  parts_desc_data d{};
  return C_parts_gtdesc(2, part.p, &d) == 0 ? desc_text(d) : "(none)";
}
}  // namespace

TEST(PartIds, IdentifierBytesAndMissingRecord) {
  open_empty_model();
  const Part a = make_part(model_view());
  parts_id id{};
  EXPECT_EQ(C_parts_gtpartid(3, a.p, &id), 41);
  EXPECT_EQ(std::string(id.id, 16), std::string(16, ' '));
  EXPECT_EQ(id.id_length, 16);
  EXPECT_EQ(id.ext_length, 4);
  EXPECT_EQ(C_parts_gtpartid(0, a.p, &id), 10);

  // Two characters then a NUL with length 4: two NUL bytes, twelve blanks.
  ASSERT_EQ(C_parts_stpartid(1, a.p, make_id("AB", 4)), 0);
  EXPECT_EQ(bytes(record(a.h, PREC_ID), 0, 16), std::string("AB\0\0", 4) + std::string(12, ' '));
  ASSERT_EQ(C_parts_stpartid(1, a.p, make_id("AB", 2)), 0);
  EXPECT_EQ(bytes(record(a.h, PREC_ID), 0, 16), "AB" + std::string(14, ' '));
  ASSERT_EQ(C_parts_stpartid(2, a.p, make_id("", 0, "X1", 2)), 0);
  EXPECT_EQ(bytes(record(a.h, PREC_ID), 0, 20), "AB" + std::string(14, ' ') + "X1  ");
  EXPECT_EQ(C_parts_gtpartid(3, a.p, &id), 0);
  EXPECT_EQ(std::string(id.ext, 4), "X1  ");

  const Part ref = make_part(model_view(), 30);
  EXPECT_EQ(C_parts_gtpartid(1, ref.p, &id), 41);
}

TEST(PartIds, NthPartOfAnIdentifier) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view()), c = make_part(model_view());
  set_id(a, "BOLT");
  set_id(b, "NUT");
  set_id(c, "BOLT");
  ELMPTR found{1, 1};
  EXPECT_EQ(C_parts_gtsameid(1, 2, make_id("BOLT", 4), parts_lib_data{}, &found), 0);
  EXPECT_EQ(found.hp, c.p.hp);
  EXPECT_EQ(C_parts_gtsameid(1, 2, make_id("NUT", 3), parts_lib_data{}, &found), 10);
  EXPECT_EQ(found.hp, 0);
  EXPECT_EQ(found.mno, 0);
  EXPECT_EQ(C_parts_gtsameid(1, 0, make_id("BOLT", 4), parts_lib_data{}, &found), 10);
  EXPECT_EQ(C_parts_gtsameid(0x40, 1, make_id("BOLT", 4), parts_lib_data{}, &found), 10);
  // A prefix of the identifier matches by its length.
  EXPECT_EQ(C_parts_gtsameid(1, 1, make_id("NU", 2), parts_lib_data{}, &found), 0);
  EXPECT_EQ(found.hp, b.p.hp);
}

TEST(PartDescriptors, GroupDescriptorIsKeptOnTheFirstHoldingPart) {
  open_empty_model();
  const Part blank = make_part(model_view());
  EXPECT_EQ(C_parts_stdesc(1, blank.p, make_desc("NOTHING")), 10);
  EXPECT_TRUE(record(blank.h, PREC_DESC).empty());

  const Part a = make_part(model_view()), b = make_part(model_view());
  set_id(a, "X");
  set_id(b, "X");
  ASSERT_EQ(C_parts_stdesc(1, a.p, make_desc("GROUP X")), 0);
  parts_desc_data d{};
  EXPECT_EQ(C_parts_gtdesc(1, b.p, &d), 0);  // B reads A's descriptor
  EXPECT_EQ(desc_text(d), "GROUP X");
  EXPECT_EQ(own_desc(b), "(none)");
  ASSERT_EQ(C_parts_stdesc(1, b.p, make_desc("GROUP X 2")), 0);  // written on A, the holding part
  EXPECT_EQ(own_desc(a), "GROUP X 2");
  EXPECT_EQ(own_desc(b), "(none)");

  // Renaming A to Y hands the descriptor to B; A founds Y with its copy.
  set_id(a, "Y");
  EXPECT_EQ(own_desc(b), "GROUP X 2");
  EXPECT_EQ(own_desc(a), "GROUP X 2");
  // Renaming to the blank identifier deletes the descriptor.
  set_id(a, "");
  EXPECT_TRUE(record(a.h, PREC_DESC).empty());
}

TEST(PartDescriptors, RenamingIntoAnExistingGroupDropsTheOwnCopy) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view()), c = make_part(model_view());
  set_id(a, "X");
  set_id(b, "X");
  set_id(c, "Y");
  ASSERT_EQ(C_parts_stdesc(1, a.p, make_desc("DX")), 0);
  set_id(a, "Y");
  EXPECT_EQ(own_desc(b), "DX");
  EXPECT_EQ(own_desc(a), "(none)");
}

TEST(PartDescriptors, ErasingAPartMovesItsDescriptor) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view());
  const Part c = make_part(model_view()), d = make_part(model_view());
  set_id(a, "X");
  set_id(b, "X");
  set_id(c, "Z");
  set_id(d, "Z");
  ASSERT_EQ(C_parts_stdesc(2, a.p, make_desc("MOVES")), 0);
  ASSERT_EQ(C_parts_stdesc(2, c.p, make_desc("")), 0);
  int32_t err = 1;
  C_mgers_erasee(a.p, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(own_desc(b), "MOVES");
  C_mgers_erasee(c.p, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(own_desc(d), "(none)");  // a blank description moves nothing
}

// The searches by identifier follow what the parts hold now: a group
// descriptor asked for, then an identifier changed, a part erased and an
// identifier record written by the element store directly; each answer as
// a walk of the whole list would give it.
TEST(PartDescriptors, SearchesByIdentifierFollowIdentifiersWrittenAndPartsErased) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view()), c = make_part(model_view());
  set_id(a, "AA");
  set_id(b, "BB");
  set_id(c, "BB");
  ASSERT_EQ(C_parts_stdesc(1, b.p, make_desc("GROUP B")), 0);  // held by b, the first BB
  parts_desc_data d{};
  ASSERT_EQ(C_parts_gtdesc(1, c.p, &d), 0);
  EXPECT_EQ(desc_text(d), "GROUP B");
  EXPECT_EQ(C_parts_gtdesc(1, a.p, &d), 43);
  set_id(a, "BB");  // a, first in the list, joins BB: b still holds the descriptor
  ASSERT_EQ(C_parts_gtdesc(1, a.p, &d), 0);
  EXPECT_EQ(desc_text(d), "GROUP B");
  ASSERT_EQ(C_parts_stdesc(1, a.p, make_desc("GROUP B 2")), 0);  // written where it is held
  EXPECT_EQ(own_desc(b), "GROUP B 2");
  EXPECT_EQ(own_desc(a), "(none)");
  int32_t err = 1;
  C_mgers_erasee(b.p, &err);  // the descriptor goes to the first other BB in the list: a
  ASSERT_EQ(err, 0);
  EXPECT_EQ(own_desc(a), "GROUP B 2");
  EXPECT_EQ(own_desc(c), "(none)");
  // The store writes a's identifier record itself: a leaves BB for CC.
  char rec[20];
  std::memset(rec, ' ', sizeof rec);
  std::memcpy(rec, "CC", 2);
  int32_t words[5];
  std::memcpy(words, rec, sizeof words);
  ASSERT_EQ(C_mgrpl_repadta(a.h, 1, PREC_ID, 5, words), 0);
  EXPECT_EQ(C_parts_gtdesc(1, c.p, &d), 43);
  ASSERT_EQ(C_parts_gtdesc(1, a.p, &d), 0);
  EXPECT_EQ(desc_text(d), "GROUP B 2");
}

// A part erased in one model leaves the other model's search by identifier
// as it was: its holder at the same header still holds the group
// descriptor there.
TEST(PartDescriptors, AnErasureInAnotherModelLeavesAModelsSearchesAsTheyWere) {
  const int32_t first = open_empty_model();
  ASSERT_NE(first, 0);
  const Part a = make_part(model_view()), b = make_part(model_view());
  set_id(a, "AA");
  set_id(b, "AA");
  ASSERT_EQ(C_parts_stdesc(1, a.p, make_desc("GROUP A")), 0);
  parts_desc_data d{};
  ASSERT_EQ(C_parts_gtdesc(1, b.p, &d), 0);  // the search of this model
  const int32_t second = open_empty_model();
  ASSERT_NE(second, 0);
  const Part other = make_part(model_view());
  ASSERT_EQ(other.h.hp, a.h.hp) << "the two models' first holders share a header";
  int32_t err = 1;
  C_mgers_erasee(other.p, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(C_mltmi_miactv(first), 0);
  ASSERT_EQ(C_mltmi_micrnt(first), 0);
  ASSERT_EQ(C_parts_gtdesc(1, b.p, &d), 0);
  EXPECT_EQ(desc_text(d), "GROUP A");
}
