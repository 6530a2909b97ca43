// Drawings with parametric data on the whole import road: every load gives
// a parametric dimension its hidden formula copy; the break-up of the ditto
// dissolves the parametric structure and stores the formula's value in the
// dimension; the import draws what the same drawing without parametric data
// draws; damaged parametric data still imports.
#include "road_env.h"

#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "pdu.h"
#include "qdimport.h"
#include "test_paths.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Elements of a type (and, from 100 up, subtypes 100 to 102) in model m.
int32_t count(int32_t m, int32_t gt, bool text_sets = false) {
  C_mltmi_micrnt(m);
  int32_t n = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    if (vgk_h4(hp + HW_DATA1) == 0 || vgk_elm_type(hp) != gt) continue;
    if (!text_sets || (vgk_elm_subtype(hp) >= 100 && vgk_elm_subtype(hp) <= 102)) ++n;
  }
  return n;
}

// The stored value of the model's dimension group (first double of its data member).
double dimension_value(int32_t m) {
  C_mltmi_micrnt(m);
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    if (vgk_h4(hp + HW_DATA1) == 0 || vgk_elm_type(hp) != ELM_DIMENSION) continue;
    ELMPTR sdt{}, txt{};
    C_pdu_getdmem(ELMPTR{m, hp}, &sdt, &txt);
    if (sdt.hp != 0) return vgk_d8(vgk_h4(sdt.hp + HW_DATA1) + 2);
  }
  return 0;
}

}  // namespace

class RoadParametric : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    register_store();
  }
  // A drawing of the kind imported by vghost (the plug-in registered first);
  // the dump.
  std::string import(const std::string& kind) {
    mkdrawing("--parametric " + kind, "P.VGD");
    const std::string dump = dir_ + "/" + kind + ".dump";
    EXPECT_EQ(vghost("import '" + file("P.VGD") + "' --dump '" + dump + "'"), 0) << kind << out_;
    return read(dump);
  }
};

TEST_F(RoadParametric, BreakUpStoresTheFormulaValueAndLeavesNoParametricData) {
  mkdrawing("--parametric formula", "PARAM.VGD");
  int32_t mno = -1, count_drawings = -1;
  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PARAM.VGD").c_str(), &mno, &count_drawings, &info), 1);
  const int32_t m = MD.amno;
  // The load gave the dimension set its hidden formula copy.
  C_mltmi_micrnt(m);
  ELMPTR set{};
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_h4(hp + HW_DATA1) != 0 && vgk_elm_type(hp) == ELM_PARAM_DIM_SET) set = ELMPTR{m, hp};
  ASSERT_NE(set.hp, 0);
  EXPECT_EQ(C_pdu_vflag_get(set), 1);
  EXPECT_EQ(dimension_value(m), -40.0);

  _qdimport_view v{};
  for (int32_t k = QDIMPORT_GetFirstView(&v); k == 1; k = QDIMPORT_GetNextView(&v)) {}
  EXPECT_EQ(dimension_value(m), -6.0);  // X*2 with X = 3, still marked parametric
  EXPECT_EQ(count(m, ELM_USER_SET, true), 0);
  for (int32_t gt : {ELM_CONSTRAINT_SET, ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032, ELM_PARAMETER_TABLE})
    EXPECT_EQ(count(m, gt), 0) << gt;
  (void)QDIMPORT_CloseDraftFile(mno);
}

TEST_F(RoadParametric, ImportDrawsWhatTheDrawingWithoutParametersDraws) {
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  const std::string formula = import("formula"), plain = import("plain");
  EXPECT_NE(formula.find("SEG "), std::string::npos);
  EXPECT_EQ(formula, plain);
}

// Damaged parametric data: a table word naming a line, a NaN parameter, a
// looping detail list, set data claiming 65,535 records, a formula of 512
// "(": each imports. (Each in a test of its own.)
class DamagedParametricDataImports : public RoadParametric, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedParametricDataImports, AndDraws) {
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  EXPECT_NE(import(GetParam()).find("SEG "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RoadParametric, DamagedParametricDataImports,
                         ::testing::Values("table-line", "nan", "loop", "setdata", "parens"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name;
                           for (const char* c = p.param; *c; ++c)
                             if (*c != '-') name += c == p.param || c[-1] == '-' ? char(std::toupper(*c)) : *c;
                           return name;
                         });
