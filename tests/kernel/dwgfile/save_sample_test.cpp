// Generated drawings (tools/mkdrawing: the sample drawing, notes,
// dimensions, texts of a language) loaded from the local store, written by
// the drafting-file writer and loaded again: both areas word for word, the
// model in memory left as the load made it; the host imports the saved
// sample with the original's records. A word of a block damaged alike in
// either byte order gives the same model, records and findings.
#include "dwgfile.h"
#include "localvol.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mkdrawing.h"
#include "mltmi.h"
#include "vgtest_env.h"
#include "test_paths.h"
#include <cstring>
#include <fstream>

namespace {

struct Areas {
  std::vector<int32_t> hdr, dat;
  bool operator==(const Areas&) const = default;
};

using vgsupport::read_file;

Areas areas_of(int32_t m) {
  C_mltmi_micrnt(m);
  return {std::vector<int32_t>(MD4H.base, MD4H.base + MODEL.munint - 1),
          std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1)};
}

class SaveSample : public CallModel {
 protected:
  void SetUp() override {
    CallModel::SetUp();
    IDMINI_idm_cfinfo_cfsext_os(".VGD");
    C_drm_cfsext_os(".VGD");
  }
  // What the host receives for a drawing file (vghost's dump), with the
  // drawing's name in its part and sheet lines replaced by `as`.
  std::string host_dump(const std::string& file, const std::string& name, const std::string& as) {
    const std::string out = home_ + "/vghost.txt", dump = home_ + "/dump.txt";
    auto vghost = [&](const std::string& args) {
      return vgsupport::run_shell(VG_BIN_DIR + "/vghost " + args + " >'" + out + "' 2>&1");
    };
    if (!registered_) {
      EXPECT_EQ(vghost("register " + VG_BIN_DIR + "/libVortagraph.so"), 0) << read_file(out);
      registered_ = true;
    }
    EXPECT_EQ(vghost("import '" + file + "' --dump '" + dump + "'"), 0) << read_file(out);
    std::string d = read_file(dump);
    for (const char* line : {"PART ", "SHEET "}) {
      const size_t at = d.find(std::string(line) + name + "\n");
      EXPECT_NE(at, std::string::npos) << line << name;
      if (at != std::string::npos) d.replace(at, std::strlen(line) + name.size(), std::string(line) + as);
    }
    return d;
  }
  bool registered_ = false;
};

// A note (text element 1000) as stored: height 3.5 at (x, y), the text's
// bytes, subtype and end condition 1.
void stored_note(int32_t sgt, int32_t end1, double x, double y, const std::string& text) {
  std::vector<int32_t> w(16 + (text.size() + 3) / 4, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
  put(0, 3.5), put(12, x), put(20, y), put(28, 2.5), put(40, 1.0), put(48, 2.5), put(56, 0.0);
  w[2] = 0;
  w[9] = 0;
  std::memcpy(w.data() + 16, text.data(), text.size());
  int32_t hd[8] = {1000, sgt, 1, 0, 0, 7, end1, 0}, name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << "note of subtype " << sgt;
}

}  // namespace

// Notes of every subtype the load converts or swaps, and of the forms it
// leaves, with end conditions 0 to 2, in view "NT" of the notes drawing in
// either byte order: loaded, saved and loaded again they come back word for
// word, the model in memory is left as the load made it, and the host
// receives the saved drawing as the original. A note of subtype 35 with a
// positive end condition is stored byte-swapped ("3BUS" reads "B3SU") and
// must be saved so again.
TEST_F(SaveSample, NotesOfEverySubtypeComeBackFromASave) {
  const std::string text = "B3SUB3SU";
  const int32_t subtypes[] = {0, 3, 5, 10, 11, 12, 13, 14, 15, 20, 22, 24, 30, 35, 40};
  for (bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    mkdrawing::Options opt;
    opt.notes = true;
    opt.little = little;
    opt.name = little ? "NOTESLE" : "NOTESBE";
    std::string error;
    const int32_t m = mkdrawing::build_model(opt, &error);
    ASSERT_NE(m, 0) << error;
    ELMPTR view{};
    int32_t iret = 1;
    char id[3] = "NT";
    C_meqry_vuid(1, id, &view, &iret);
    ASSERT_EQ(iret, 0);
    C_mgoper_activvp(view);
    int32_t n = 0;
    for (int32_t sgt : subtypes)
      for (int32_t end1 = 0; end1 <= 2; ++end1, ++n) stored_note(sgt, end1, 10 + 30 * (n % 5), 150 + 6 * (n / 5), text);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(mkdrawing::write_model(m, opt, &bytes, &error)) << error;
    const std::string file = dir_ + "/" + opt.name + ".VGD";
    {
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      ASSERT_TRUE(f.good());
    }

    _kz_convert_file cf{};
    ASSERT_EQ(call((opt.name + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    const Areas first = areas_of(MD.cmno);
    const std::string saved = "S" + opt.name;
    ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", saved.c_str()), 1);
    EXPECT_TRUE(areas_of(MD.cmno) == first) << "the model in memory is left as it was";
    ASSERT_EQ(call((saved + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    EXPECT_TRUE(areas_of(MD.cmno) == first) << "the saved drawing loads as the first";
    EXPECT_EQ(host_dump(dir_ + "/" + saved + ".VGD", saved, opt.name), host_dump(file, opt.name, opt.name))
        << "the host receives the saved drawing otherwise";
  }
}

TEST_F(SaveSample, GeneratedDrawingsComeBackWordForWord) {
  struct Case {
    const char* name;
    mkdrawing::Options opt;
  };
  std::vector<Case> cases;
  cases.push_back({"SAMPLE", {}});
  cases.push_back({"SAMPLELE", {}});
  cases.back().opt.little = true;
  cases.push_back({"NOTES", {}});
  cases.back().opt.notes = true;
  cases.push_back({"DIMS", {}});
  cases.back().opt.dims = mkdrawing::Dims::Linear3015;
  cases.push_back({"TEXTS", {}});
  cases.back().opt.texts = 1;
  cases.back().opt.short_text = true;  // damaged texts come back as they were too
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.opt.name = c.name;
    std::string error;
    ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/" + c.name + ".VGD", c.opt, &error), 0) << error;
    _kz_convert_file cf{};
    ASSERT_EQ(call((std::string(c.name) + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    const int32_t m = MD.cmno;
    const Areas first = areas_of(m);
    const std::string saved = std::string("S") + c.name;
    ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, m, "VGLOCAL", "", "", "C:\\DWG", saved.c_str()), 1);
    EXPECT_TRUE(areas_of(m) == first) << "the model in memory is left as it was";
    ASSERT_EQ(call((saved + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    EXPECT_TRUE(areas_of(MD.cmno) == first) << "the saved drawing loads as the first";
  }
}

// The host imports the saved sample with the records of the original.
TEST_F(SaveSample, SavedSampleImportsAsTheOriginal) {
  mkdrawing::Options opt;
  opt.name = "SAMPLE";
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/SAMPLE.VGD", opt, &error), 0) << error;
  _kz_convert_file cf{};
  ASSERT_EQ(call("SAMPLE.VGD", 0, &cf), 1) << cf.rcode;
  ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", "SAVED"), 1);
  auto vghost = [&](const std::string& args) {
    return vgsupport::run_shell(VG_BIN_DIR + "/vghost " + args + " >'" + home_ + "/vghost.txt' 2>&1");
  };
  ASSERT_EQ(vghost("register " + VG_BIN_DIR + "/libVortagraph.so"), 0) << read_file(home_ + "/vghost.txt");
  std::string dumps[2];
  for (int k = 0; k < 2; ++k) {
    const std::string file = dir_ + (k == 0 ? "/SAMPLE.VGD" : "/SAVED.VGD"), dump = home_ + "/dump.txt";
    ASSERT_EQ(vghost("import '" + file + "' --dump '" + dump + "'"), 0) << read_file(home_ + "/vghost.txt");
    dumps[k] = read_file(dump);
  }
  // The records carry the drawing's name only in its part and sheet lines.
  for (const char* line : {"PART ", "SHEET "}) {
    const size_t at = dumps[1].find(std::string(line) + "SAVED\n");
    ASSERT_NE(at, std::string::npos) << line;
    dumps[1].replace(at, std::strlen(line) + 5, std::string(line) + "SAMPLE");
  }
  EXPECT_NE(dumps[0].find("SEG "), std::string::npos);
  EXPECT_TRUE(dumps[1] == dumps[0]) << "the saved sample's records differ from the original's";
}

// A drawing of some megabytes is turned to native order while its data area
// is still being read: either byte order of the same drawing loads to the
// same areas, word for word, whatever its blocks (lines with hidden pieces,
// arcs, notes).
TEST_F(SaveSample, LargeDrawingsLoadTheSameInEitherByteOrder) {
  Areas loaded[2];
  for (int k = 0; k < 2; ++k) {
    mkdrawing::Options opt;
    opt.bulk = true;
    opt.lines = 120000;
    opt.arcs = 20000;
    opt.chars = 20000;
    opt.little = k == 1;
    opt.name = k == 0 ? "BIGBE" : "BIGLE";
    std::string error;
    ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/" + opt.name + ".VGD", opt, &error), 0) << error;
    _kz_convert_file cf{};
    ASSERT_EQ(call((opt.name + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    loaded[k] = areas_of(MD.cmno);
    ASSERT_GT(loaded[k].dat.size(), size_t(1) << 20) << "large enough to be converted while read";
  }
  EXPECT_EQ(loaded[0].hdr.size(), loaded[1].hdr.size());
  EXPECT_TRUE(loaded[0] == loaded[1]) << "the two byte orders load to different areas";
}

namespace {

// A drawing kind of the generator, in one byte order; `dims`: it holds
// dimension groups the load turns from their fine type (3019, 3020, 3021)
// into 3015 or 3016, which a save leaves in memory in their saved form.
struct Kind {
  std::string name;
  mkdrawing::Options opt;
  bool dims = false;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

std::vector<Kind> every_kind() {
  std::vector<Kind> kinds;
  auto add = [&](std::string name, auto set, bool fine_dims = false) {
    for (bool little : {false, true}) {
      Kind k{name + (little ? "LE" : "BE"), {}, fine_dims};
      set(k.opt);
      k.opt.little = little;
      k.opt.name = k.name;
      kinds.push_back(k);
    }
  };
  using mkdrawing::Dims;
  using mkdrawing::Parametric;
  add("SAMPLE", [](mkdrawing::Options&) {});
  for (int32_t lang = 1; lang <= 5; ++lang)
    add("TEXTS" + std::to_string(lang), [lang](mkdrawing::Options& o) { o.texts = lang; });
  add("NOTES", [](mkdrawing::Options& o) { o.notes = true; });
  add("MARKS", [](mkdrawing::Options& o) { o.marks = true; });
  add("PARTS", [](mkdrawing::Options& o) { o.parts = true; });
  for (auto [name, d] : {std::pair{"D3015", Dims::Linear3015}, {"D3019", Dims::Linear3019}, {"D3021", Dims::Linear3021},
                         {"D3020", Dims::Linear3020}, {"D3016", Dims::Linear3016}, {"SHORT", Dims::Short3016},
                         {"RADIUS", Dims::Radius3016}, {"ALLDIMS", Dims::EveryKind}, {"EDITS", Dims::Edited}})
    add(name, [d = d](mkdrawing::Options& o) { o.dims = d; },
        d == Dims::Linear3019 || d == Dims::Linear3020 || d == Dims::Linear3021 || d == Dims::EveryKind ||
            d == Dims::Edited);
  for (auto [name, p] : {std::pair{"FORMULA", Parametric::Formula}, {"PLAIN", Parametric::Plain}})
    add(name, [p = p](mkdrawing::Options& o) { o.parametric = p; });
  return kinds;
}

// The elements of model m, wherever their blocks lie: each header's words
// with its block pointers replaced by the blocks (length, owner, payload).
// A load that grows a block moves it to the end of the data area, so the
// same elements may stand elsewhere after a save and a load.
std::vector<std::vector<int32_t>> elements_of(int32_t m) {
  C_mltmi_micrnt(m);
  std::vector<std::vector<int32_t>> out;
  for (int32_t hp = 1; hp + HW_WORDS - 1 < MODEL.munint; hp += HW_WORDS) {
    std::vector<int32_t> e;
    const bool used = vgk_h4(hp + HW_DATA1) != 0;
    for (int32_t w = 0; w < HW_WORDS; ++w) {
      const int32_t v = vgk_h4(hp + w);
      const bool block = w == HW_DATA1 || w == HW_DATA2 || w == HW_SET || w == HW_ATTRIB;
      if (!used || !block || v <= 0) {
        e.push_back(v);
        continue;
      }
      const int32_t len = vgk_d4(v);
      e.push_back(-len);
      for (int32_t k = 1; k < len; ++k) e.push_back(vgk_d4(v + k));
    }
    out.push_back(std::move(e));
  }
  return out;
}

class SaveEveryKind : public SaveSample, public testing::WithParamInterface<Kind> {};

}  // namespace

// Every kind of drawing the generator writes, in either byte order: what the
// load converts (texts, dimension types, parametric sets, colours, spline
// flags) a save gives back so that the next load reads the same elements;
// the model in memory stays as loaded, but for dimension groups, which keep
// their saved form.
TEST_P(SaveEveryKind, ComesBackAsLoaded) {
  const Kind& k = GetParam();
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/" + k.name + ".VGD", k.opt, &error), 0) << error;
  _kz_convert_file cf{};
  ASSERT_EQ(call((k.name + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
  const Areas first = areas_of(MD.cmno);
  const auto elements = elements_of(MD.cmno);
  const std::string saved = "S" + k.name;
  ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", saved.c_str()), 1);
  if (!k.dims) {
    EXPECT_TRUE(areas_of(MD.cmno) == first) << "the model in memory is left as it was";
  }
  ASSERT_EQ(call((saved + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
  EXPECT_TRUE(elements_of(MD.cmno) == elements) << "the saved drawing loads other elements";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveEveryKind, testing::ValuesIn(every_kind()),
                         [](const testing::TestParamInfo<Kind>& i) { return i.param.name; });

namespace {

// One word of a generated drawing changed in its file: word `word` (0 the
// length, 1 the owner) of the block that the `role` pointer of the `nth`
// used header of element type `type` names, or with `role` kHeader word
// `word` of that header itself, set to `value(old)` (native values). The
// change is made in the file's own byte order, so that both orders hold it.
constexpr int32_t kHeader = -1;
struct Damage {
  std::string name;
  const char* drawing;  // mkdrawing's switches
  int32_t type, nth, role, word;
  int32_t (*value)(int32_t old);
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

int32_t type_zero(int32_t w0) { return w0 & 0xFFFF; }  // header word 0: the type is the upper half
int32_t zero(int32_t) { return 0; }
constexpr int32_t kNote = 157;  // a note of the notes drawing's second view

std::vector<Damage> one_word_damages() {
  const char* notes = "--notes";
  const char* dims = "--dims 3016";
  return {
      // Type words of 0, where the drawing's structure tells the type: the
      // model header, a view's axis (named by the view, which the view list
      // names), a part holder (named by the parts list).
      {"ModelHeaderTypeIsZero", notes, ELM_MODEL_HEADER, 0, kHeader, HW_SGTGT, type_zero},
      {"ViewTypeIsZero", notes, ELM_VIEW, 1, kHeader, HW_SGTGT, type_zero},
      {"AxisTypeIsZero", notes, ELM_AXIS, 1, kHeader, HW_SGTGT, type_zero},
      {"PartHolderTypeIsZero", "--parts", ELM_PART_HOLDER, 0, kHeader, HW_SGTGT, type_zero},
      // Data pointers of 0: the model header's block stands at data word 1;
      // a note keeps its type and its block (its header is no free header).
      {"ModelHeaderDataPointerIsZero", notes, ELM_MODEL_HEADER, 0, kHeader, HW_DATA1, zero},
      {"NoteDataPointerIsZero", notes, ELM_TEXT, 1, kHeader, HW_DATA1, zero},
      // The dimension drawing whose model header names no header as its
      // owner: the big-endian file handed over no view.
      {"ModelHeaderOwnerNamesNoHeader", dims, ELM_MODEL_HEADER, 0, HW_DATA1, 1, [](int32_t) { return 3; }},
      {"NoteOwnerNamesTheModelHeader", notes, ELM_TEXT, 1, HW_DATA1, 1, [](int32_t) { return 1; }},
      {"ViewListOwnerIsZero", notes, ELM_VIEW_LIST, 0, HW_DATA1, 1, [](int32_t) { return 0; }},
      {"SetBlockOwnerIsZero", notes, 3009, 0, HW_SET, 1, [](int32_t) { return 0; }},
      {"ViewLengthOverTheNextBlock", notes, ELM_VIEW, 1, HW_DATA1, 0, [](int32_t n) { return n + 4; }},
      {"NoteLengthShort", notes, ELM_TEXT, 1, HW_DATA1, 0, [](int32_t n) { return n - 2; }},
      {"NoteLengthPastTheArea", notes, ELM_TEXT, 1, HW_DATA1, 0, [](int32_t) { return 0x40000000; }},
      {"NoteLengthZero", notes, ELM_TEXT, 1, HW_DATA1, 0, [](int32_t) { return 0; }},
      // A type word of another list's kind: the directory names the view
      // list as what it is.
      {"ViewListTypeIsTheDetailLists", notes, ELM_VIEW_LIST, 0, kHeader, HW_SGTGT,
       [](int32_t w0) { return (ELM_DETAIL_LIST << 16) | (w0 & 0xFFFF); }},
      // Directory words damaged: the sound element they name keeps its own
      // conversion (another list, a note of a view).
      {"ViewListWordNamesTheDetailList", notes, ELM_MODEL_HEADER, 0, HW_DATA1, 2 + VGK_DIR_VIEWLIST,
       [](int32_t) { return 25; }},
      {"WindowWordNamesANote", notes, ELM_MODEL_HEADER, 0, HW_DATA1, 2 + VGK_DIR_WINDOW, [](int32_t) { return kNote; }},
      // The system-symbol list's data pointer one word short, inside a block
      // given up before it: the list's block is found by its owner word.
      {"SystemSymbolsPointerOneWordShort", "--raster tiff", ELM_SYSTEM_SYMBOLS, 0, kHeader, HW_DATA1,
       [](int32_t p) { return p - 1; }},
      // A damaged word of a block that a free block separates from the block
      // before it, which the walk reaches by their lengths: its owner word
      // naming the next element (a circle's set list: the big-endian file
      // left the list's member in its own order and drew the circle twice),
      // its length 1 (a nested part holder: the big-endian file converted
      // the holder's block as the line's before it and loaded, where the
      // little-endian one is refused).
      {"SetListOwnerNamesTheNextElement", "--raster tiff", ELM_ARC, 12, HW_SET, 1, [](int32_t o) { return o + 12; }},
      {"PartHolderLengthOne", "--parts", ELM_PART_HOLDER, 3, HW_DATA1, 0, [](int32_t) { return 1; }},
  };
}

// Word at byte `at` of a drafting file in its byte order.
uint32_t file32_at(const std::string& b, size_t at, bool little) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | uint8_t(b[at + size_t(little ? 3 - k : k)]);
  return v;
}

// The byte offset in drafting file `b` of word `word` of the block that the
// `role` pointer of the `nth` used header of element type `type` names (with
// `role` kHeader, of that header); 0 when there is none.
size_t block_word_at(const std::string& b, bool little, int32_t type, int32_t nth, int32_t role, int32_t word) {
  if (b.size() < 20) return 0;
  const size_t headers = 20 + file32_at(b, 4, little) + 4, data = headers + 4 * size_t(file32_at(b, 8, little) - 1);
  auto at = [&](size_t area, int64_t w) { return area + 4 * size_t(w - 1); };
  for (int32_t hp = 1; at(headers, hp + HW_WORDS) <= data && at(headers, hp + HW_WORDS) <= b.size(); hp += HW_WORDS) {
    // The type is the word's upper half; a big-endian file holds the halves
    // in their places, each in its own order.
    const uint32_t sgt = file32_at(b, at(headers, hp), little);
    const int32_t t = int32_t(little ? sgt >> 16 : sgt & 0xFFFFu);
    if (file32_at(b, at(headers, hp + HW_DATA1), little) == 0 || t != type || nth-- != 0)
      continue;
    if (role == kHeader) return at(headers, hp + word);
    const size_t w = at(data, int64_t(int32_t(file32_at(b, at(headers, hp + role), little))) + word);
    return w >= data && w + 4 <= b.size() ? w : 0;
  }
  return 0;
}

// Sets the word at byte `at` of drafting file `b` to v, in the file's order.
void put_file32(std::string& b, size_t at, uint32_t v, bool little) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char(uint8_t(v >> (8 * (little ? k : 3 - k))));
}

// Sets the word at byte `at` of drafting file `b` to native value v; `halves`:
// a word of two 16-bit fields (header words 0 to 2), each in the file's order.
void put_native(std::string& b, size_t at, uint32_t v, bool little, bool halves) {
  if (little || !halves) return put_file32(b, at, v, little);
  put_file32(b, at, (v << 16) | (v >> 16), false);
}

bool write_bytes(const std::string& file, const std::string& bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << bytes;
  return f.good();
}

// The first line where a and b differ, with its number.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0, line = 1;
  while (at < a.size() && at < b.size()) {
    const size_t ea = std::min(a.find('\n', at), a.size()), eb = std::min(b.find('\n', at), b.size());
    if (a.compare(at, ea - at, b, at, eb - at) != 0 || ea != eb)
      return "line " + std::to_string(line) + ":\n  " + a.substr(at, ea - at) + "\n  " + b.substr(at, eb - at);
    at = ea + 1;
    ++line;
  }
  return a.size() == b.size() ? "" : "line " + std::to_string(line) + ": one ends";
}

// The first word where two models' areas differ.
std::string first_other_word(const Areas& a, const Areas& b) {
  for (int area = 0; area < 2; ++area) {
    const std::vector<int32_t>&x = area ? a.dat : a.hdr, &y = area ? b.dat : b.hdr;
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
      if (x[i] != y[i])
        return std::string(area ? "data" : "header") + " word " + std::to_string(i + 1) + ": " + std::to_string(x[i]) +
               " and " + std::to_string(y[i]);
    if (x.size() != y.size()) return std::string(area ? "data" : "header") + " areas of other sizes";
  }
  return "none";
}

// A damaged drawing in either byte order.
class EitherOrder : public SaveSample {
 protected:
  // What the load, the host and the integrity test make of a drawing: the
  // load's answer, the areas and elements (and those of a save loaded
  // again), vghost's exit status, words and dump, vgmdltst's exit status and
  // report.
  struct Seen {
    int32_t loaded = 0;
    Areas areas;
    std::vector<std::vector<int32_t>> elements, saved;
    std::string host, test;
  };
  // What is made of DMG.VGD, the file in dir_.
  Seen see(const std::string& file) {
    Seen s;
    _kz_convert_file cf{};
    s.loaded = call("DMG.VGD", 0, &cf);
    if (s.loaded == 1) {
      s.areas = areas_of(MD.cmno);
      s.elements = elements_of(MD.cmno);
      EXPECT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", "SDMG"), 1);
      EXPECT_EQ(call("SDMG.VGD", 0, &cf), 1) << cf.rcode;
      s.saved = elements_of(MD.cmno);
      std::remove((dir_ + "/SDMG.VGD").c_str());
    }
    const std::string out = home_ + "/out.txt", dump = home_ + "/dump.txt";
    std::remove(dump.c_str());
    int rc = vgsupport::run_shell(VG_BIN_DIR + "/vghost import '" + file + "' --dump '" + dump + "' >'" + out + "' 2>&1");
    s.host = "exit " + std::to_string(rc) + "\n" + read_file(out) + read_file(dump);
    rc = vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst '" + file + "' >'" + out + "' 2>&1");
    s.test = "exit " + std::to_string(rc) + "\n" + read_file(out);
    return s;
  }
  // The two orders make the same of it: one model.
  static void expect_one_model(const Seen& big, const Seen& little) {
    EXPECT_EQ(big.loaded, little.loaded);
    EXPECT_TRUE(big.areas == little.areas) << "the two byte orders load to other words: " << first_other_word(big.areas, little.areas);
    EXPECT_TRUE(big.elements == little.elements) << "the two byte orders load other elements";
    EXPECT_EQ(first_difference(big.host, little.host), "") << "the host receives other records";
    EXPECT_EQ(first_difference(big.test, little.test), "")
        << "the integrity test finds otherwise\n" << big.test << "\n" << little.test;
  }
};

class OneWordDamage : public EitherOrder, public testing::WithParamInterface<Damage> {};

}  // namespace

// The same one-word damage in a drawing of either byte order: the load, the
// host and the integrity test make the same of both, and a save loaded
// again gives the elements the first load gave.
TEST_P(OneWordDamage, GivesTheSameInEitherByteOrder) {
  const Damage& d = GetParam();
  const std::string file = dir_ + "/DMG.VGD";
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  std::string bytes[2];  // big-endian, little-endian
  for (int little = 0; little < 2; ++little) {
    ASSERT_EQ(vgsupport::run_shell(std::string(VG_BIN_DIR + "/mkdrawing --name DMG ") + (little ? "--little " : "") +
                                   d.drawing + " '" + file + "' >/dev/null"),
              0);
    bytes[little] = read_file(file);
  }
  // The word to change, found in the little-endian file.
  const size_t at = block_word_at(bytes[1], true, d.type, d.nth, d.role, d.word);
  ASSERT_NE(at, 0u) << "no such word";
  const uint32_t v = uint32_t(d.value(int32_t(file32_at(bytes[1], at, true))));

  Seen seen[2];
  for (int little = 0; little < 2; ++little) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    put_native(bytes[little], at, v, little, d.role == kHeader && d.word < HW_WORK);
    ASSERT_TRUE(write_bytes(file, bytes[little]));
    seen[little] = see(file);
    EXPECT_TRUE(seen[little].saved == seen[little].elements) << "a save loaded again gives other elements";
  }
  expect_one_model(seen[0], seen[1]);
}

INSTANTIATE_TEST_SUITE_P(Damages, OneWordDamage, testing::ValuesIn(one_word_damages()),
                         [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

// The dimension drawing (big-endian) whose model header's block names
// header 3 as its owner in place of 1, and its little-endian counterpart
// (the sound drawing loaded and written little-endian, then given the same
// change): the block is converted as the block of the header that names it,
// so both hand over the same records, the integrity test finds the same in
// both, and their repaired copies load to the same areas and hand over the
// records of the drawing.
TEST_F(SaveSample, DimsOwnerNamesNoHeaderIsTakenAsItsLittleEndianCounterpart) {
  const std::string big = dir_ + "/D.VGD", little = dir_ + "/L.VGD";
  ASSERT_EQ(vgsupport::run_shell("cp '" + VG_TEST_FIXTURES + "/damaged/dims-owner-names-no-header.VGD' '" + big + "'"), 0);
  std::string bytes = read_file(big);
  const size_t at = block_word_at(bytes, false, ELM_MODEL_HEADER, 0, HW_DATA1, 1);
  ASSERT_NE(at, 0u);
  ASSERT_EQ(file32_at(bytes, at, false), 3u);
  put_file32(bytes, at, 1, false);
  ASSERT_TRUE(write_bytes(dir_ + "/S.VGD", bytes));
  _kz_convert_file cf{};
  ASSERT_EQ(call("S.VGD", 0, &cf), 1) << cf.rcode;
  mkdrawing::Options opt;
  opt.little = true;
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(mkdrawing::write_model(MD.cmno, opt, &image, &error)) << error;
  bytes.assign(image.begin(), image.end());
  ASSERT_EQ(block_word_at(bytes, true, ELM_MODEL_HEADER, 0, HW_DATA1, 1), at);
  put_file32(bytes, at, 3, true);
  ASSERT_TRUE(write_bytes(little, bytes));

  const std::string dump = host_dump(big, "D", "X");
  EXPECT_NE(dump.find("\nVIEW "), std::string::npos) << dump;
  EXPECT_EQ(dump, host_dump(little, "L", "X")) << "the host receives other records";
  const std::string out = home_ + "/out.txt";
  std::string report[2];
  for (int k = 0; k < 2; ++k) {
    vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst --level 2 '" + (k ? little : big) + "' >'" + out + "' 2>&1");
    report[k] = read_file(out);
  }
  EXPECT_EQ(report[0], "TEST LEVEL 2\nTEST COMPLETE -- MODEL OK\nvgmdltst: only level 2 of the test was run; to run the "
                       "whole test, leave out --level\n");
  EXPECT_EQ(report[0], report[1]);

  Areas repaired[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k ? "RL" : "RD";
    vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst --repair --out '" + dir_ + "/" + name + ".VGD' '" + (k ? little : big) +
                         "' >/dev/null 2>&1");
    ASSERT_EQ(call((name + ".VGD").c_str(), 0, &cf), 1) << name << " " << cf.rcode;
    repaired[k] = areas_of(MD.cmno);
    EXPECT_EQ(host_dump(dir_ + "/" + name + ".VGD", name, "X"), dump) << name;
  }
  EXPECT_TRUE(repaired[0] == repaired[1]) << "the repaired copies load to other areas";
}

namespace {

// A pair of damaged drawings, big- and little-endian, with the same damage
// (tests/fixtures/damaged/NAME-be.VGD, NAME-le.VGD).
class DamagedPair : public EitherOrder, public testing::WithParamInterface<const char*> {};

}  // namespace

// Generated drawings whose model header's (header 1) or view list's (header
// 13) type half-word is 0: the big-endian drawing handed over nothing, or
// was refused, where the little-endian one imported whole. Each block goes
// by its place in the drawing's structure, so both orders load to the same
// words, hand over the same records, are said damaged alike and tested
// alike; saved, and repaired (vgmdltst --repair --out), either order writes
// back what it read: the copies load to the same words.
TEST_P(DamagedPair, LoadsToOneModelInEitherByteOrder) {
  const std::string name = GetParam(), file = dir_ + "/DMG.VGD", out = home_ + "/out.txt";
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  Seen seen[2];
  std::string repair[2];
  Areas repaired[2];
  for (int little = 0; little < 2; ++little) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::string bytes = read_file(VG_TEST_FIXTURES + "/damaged/" + name + (little ? "-le.VGD" : "-be.VGD"));
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(write_bytes(file, bytes));
    seen[little] = see(file);
    EXPECT_TRUE(seen[little].saved == seen[little].elements) << "a save loaded again gives other elements";
    EXPECT_NE(seen[little].host.find("\nSEG "), std::string::npos) << "no record handed over\n" << seen[little].host;
    const std::string copy = dir_ + "/R.VGD";
    std::remove(copy.c_str());
    const int rc = vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst --repair --out '" + copy + "' '" + file + "' >'" + out + "' 2>&1");
    repair[little] = "exit " + std::to_string(rc) + "\n" + read_file(out);
    _kz_convert_file cf{};
    if (read_file(copy).empty()) continue;
    ASSERT_EQ(call("R.VGD", 0, &cf), 1) << cf.rcode;
    repaired[little] = areas_of(MD.cmno);
  }
  expect_one_model(seen[0], seen[1]);
  EXPECT_EQ(first_difference(repair[0], repair[1]), "") << "the repair says otherwise";
  EXPECT_TRUE(repaired[0] == repaired[1]) << "the repaired copies load to other words";
}

INSTANTIATE_TEST_SUITE_P(TypeWordZero, DamagedPair, testing::Values("model-header-type-zero", "view-list-type-zero"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "model-header-type-zero" ? "ModelHeader" : "ViewList";
                         });

// The model header's type word set to the view list's (texts of language
// 5), and the view list's to a part's (the parts drawing): the big-endian
// drawing handed over nothing, or was refused, where the little-endian one
// handed over its records. The block at data word 1 is the model header's
// and a list the directory names is that list, whatever their type words.
INSTANTIATE_TEST_SUITE_P(TypeWordOfAnotherKind, DamagedPair,
                         testing::Values("model-header-type-view-list", "view-list-type-part"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "model-header-type-view-list" ? "ModelHeader" : "ViewList";
                         });

// The texts drawing (language 1) with its view axis's (element 85) block
// length word 11 in place of 12: the length cuts the axis's last double, the
// scale, in two, and the word after it, 0 in the big-endian file, read as a
// filler, so the big-endian drawing converted half the double and lost 5
// records with exit 0, where the little-endian one handed over all 373. A
// block whose length cuts one of its doubles takes the words up to the next
// block: both load to the same words.
INSTANTIATE_TEST_SUITE_P(BlockLength, DamagedPair, testing::Values("axis-length-short"),
                         [](const testing::TestParamInfo<const char*>&) { return std::string("CutsADouble"); });

namespace {

// Words 1 to 11 of a free header (its data pointer, word 7, 0): words 1 and
// 2 as their four 16-bit fields, words 3 to 11 as 32-bit values.
struct FreeWords {
  const char* name;
  uint16_t fields[4];
  int32_t words[9];  // words 3 to 11
};
void PrintTo(const FreeWords& f, std::ostream* os) { *os << f.name; }

const FreeWords kFreeWords[] = {
    {"WordsClear", {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // The integrity test's level 2 marks the work word of every header on
    // the free list.
    {"WorkWordSet", {0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
    // The model recovery's removal of an element leaves its words.
    {"ElementsWordsLeft", {0, 0x0101, 2, 5}, {0, 1, 49, 0, 0, 0, 0, 49, 49}},
};

// Drafting file `b` with n free headers appended to its header area, each
// field written by its width in the file's byte order: word 0 the link (one
// 32-bit value), words 1 to 11 as `f` gives them. The free-header word (the
// list was empty) names the first, each links the next and the last the new
// end of the header area.
std::string with_free_headers(const std::string& b, bool little, int32_t n, const FreeWords& f) {
  const size_t free_word = 20 + file32_at(b, 4, little), headers = free_word + 4;
  const int32_t munint = int32_t(file32_at(b, 8, little));
  EXPECT_EQ(int32_t(file32_at(b, free_word, little)), munint) << "the drawing has free headers";
  std::string add(size_t(48 * n), '\0');
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = size_t(48 * k);
    put_file32(add, at, uint32_t(munint + 12 * (k + 1)), little);
    for (int i = 0; i < 4; ++i) {
      const uint16_t v = f.fields[i];
      add[at + 4 + 2 * size_t(i)] = char(little ? v & 0xFF : v >> 8);
      add[at + 5 + 2 * size_t(i)] = char(little ? v >> 8 : v & 0xFF);
    }
    for (int w = 3; w < HW_WORDS; ++w) put_file32(add, at + 4 * size_t(w), uint32_t(f.words[w - 3]), little);
  }
  std::string out = b;
  out.insert(headers + 4 * size_t(munint - 1), add);
  const uint32_t w0 = file32_at(out, 0, false);
  put_file32(out, 0, (w0 & 0x80000000u) | ((w0 & 0x7FFFFFFFu) + uint32_t(48 * n)), false);
  put_file32(out, 8, uint32_t(munint + 12 * n), little);
  put_file32(out, free_word, uint32_t(munint), little);
  return out;
}

class FreeHeaders : public EitherOrder, public testing::WithParamInterface<FreeWords> {};

}  // namespace

// Free headers as the format holds them, whatever their other words, in a
// drawing of either byte order: the load takes their links as the free
// list, the integrity test finds nothing wrong, both orders make one model,
// and a save writes them back byte for byte.
TEST_P(FreeHeaders, AreReadAsTheFreeListAndSavedAsTheyWere) {
  const std::string file = dir_ + "/DMG.VGD";
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  std::string bytes[2];
  Seen seen[2];
  for (int little = 0; little < 2; ++little) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    ASSERT_EQ(vgsupport::run_shell(std::string(VG_BIN_DIR + "/mkdrawing --name DMG --notes ") + (little ? "--little " : "") +
                                   "'" + file + "' >/dev/null"),
              0);
    bytes[little] = with_free_headers(read_file(file), little, 2, GetParam());
    ASSERT_TRUE(write_bytes(file, bytes[little]));
    seen[little] = see(file);
    EXPECT_EQ(seen[little].test.substr(0, 7), "exit 0\n") << seen[little].test;
    EXPECT_NE(seen[little].test.find("TEST COMPLETE -- MODEL OK"), std::string::npos) << seen[little].test;
  }
  expect_one_model(seen[0], seen[1]);

  // Loaded and saved, the big-endian drawing's header area comes back byte
  // for byte.
  ASSERT_TRUE(write_bytes(file, bytes[0]));
  _kz_convert_file cf{};
  ASSERT_EQ(call("DMG.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t munint = MODEL.munint;
  ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", "SDMG"), 1);
  const std::string saved = read_file(dir_ + "/SDMG.VGD");
  const size_t headers = 20 + file32_at(bytes[0], 4, false) + 4;
  ASSERT_EQ(int32_t(file32_at(saved, 8, false)), munint);
  ASSERT_GE(saved.size(), headers + 4 * size_t(munint - 1));
  for (int32_t hp = 1; hp < munint; hp += HW_WORDS)
    EXPECT_EQ(saved.substr(headers + 4 * size_t(hp - 1), 48), bytes[0].substr(headers + 4 * size_t(hp - 1), 48))
        << "header " << hp;
}

INSTANTIATE_TEST_SUITE_P(Words, FreeHeaders, testing::ValuesIn(kFreeWords),
                         [](const testing::TestParamInfo<FreeWords>& i) { return std::string(i.param.name); });

// The sample drawing with a raster picture: the import's conversions add
// headers and the repair frees two of them, whose work words its test
// marked. Its saved copy holds the free list as the format has it, each
// link one big-endian 32-bit value from the free-header word to the end of
// the header area, and the integrity test finds nothing wrong in it.
TEST_F(SaveSample, ARepairedCopysFreeListIsWrittenInTheFormat) {
  const std::string file = dir_ + "/K.VGD", copy = dir_ + "/CK.VGD", out = home_ + "/out.txt";
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/mkdrawing --raster scanner '" + file + "' >/dev/null"), 0);
  ASSERT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst --repair --out '" + copy + "' '" + file + "' >'" + out + "' 2>&1"), 0)
      << read_file(out);
  const std::string b = read_file(copy);
  ASSERT_GT(b.size(), 424u);
  const size_t free_word = 20 + file32_at(b, 4, false), headers = free_word + 4;
  const uint32_t munint = file32_at(b, 8, false);
  int32_t reached = 0;
  uint32_t hp = file32_at(b, free_word, false);
  for (; hp != munint && reached < 100; ++reached) {
    ASSERT_TRUE(hp >= 1 && hp < munint && (hp - 1) % 12 == 0) << "link " << hp << " after " << reached << " free headers";
    EXPECT_EQ(file32_at(b, headers + 4 * (hp - 1 + HW_DATA1), false), 0u) << "header " << hp << " is used";
    hp = file32_at(b, headers + 4 * (hp - 1), false);
  }
  EXPECT_EQ(reached, 2) << "free headers on the list";
  EXPECT_EQ(vgsupport::run_shell(VG_BIN_DIR + "/vgmdltst '" + copy + "' >'" + out + "' 2>&1"), 0) << read_file(out);
  EXPECT_NE(read_file(out).find("TEST COMPLETE -- MODEL OK"), std::string::npos) << read_file(out);
}

// The raster drawing whose circle's set list (the block header 2197's set
// pointer names) names the line after it as its owner, 2209 in place of
// 2197: the big-endian drawing left the list's member in its own order and
// drew the circle twice (465 records, exit 0, not a word), where the
// little-endian one handed over 464. The list is converted as the block of
// the header that names it: both load to the same words.
INSTANTIATE_TEST_SUITE_P(OwnerWord, DamagedPair, testing::Values("set-owner-names-next"),
                         [](const testing::TestParamInfo<const char*>&) { return std::string("SetListOfACircle"); });
