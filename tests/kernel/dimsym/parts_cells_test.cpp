// Check cells of part holders: a holder's cell keeps the part's data and
// takes the part's id as its name; freeing the cells frees every cell's
// hidden-element list (the sanitizer build finds a lost one).
#include "cel_blocks.h"
#include "meqry.h"
#include "parts_fixture.h"

TEST(PartsCells, AHolderCellKeepsThePartData) {
  open_empty_model();
  const Part a = make_part(model_view(), 12);
  const Part b = make_part(model_view(), 12);
  ASSERT_EQ(C_parts_stpartid(3, a.p, make_id("PARTNO", 6)), 0);
  ASSERT_EQ(C_parts_stpartid(3, b.p, make_id("OTHER1", 6)), 0);
  C_cel_frcelall();
  int32_t index = 0;
  for (const Part& p : {a, b}) {
    cel_def_chkinf rec{};
    C_struct_cel(p.h, &rec);
    EXPECT_EQ(rec.gt, ELM_PART_HOLDER);
    EXPECT_EQ(rec.partsinf_use, 1);
    ASSERT_EQ(C_cel_adcelinf(index++, &rec), 0);
  }
  EXPECT_EQ(std::string(CELCHK.cell_head[0].chkinf.name), "PARTNO  ");
  EXPECT_EQ(std::string(CELCHK.cell_head[1].chkinf.name), "OTHER1  ");
  EXPECT_EQ(std::string(CELCHK.cell_head[1].chkinf.partsinf.parts_id.id, 6), "OTHER1");
  C_cel_frcelall();
}
