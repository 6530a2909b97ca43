// The conversion to native order that follows the reads of the areas: fed
// the data area (or both areas, headers first) a few words at a time, with
// the words not yet read left as zeros (free headers and one-word fillers,
// which a walk running ahead would pass over), it ends with the image the
// whole conversion gives; given up half way it stops.
#include "dwgfile.h"
#include "dwgfix.h"
#include "dwgfile/dwgswap_int.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "localvol.h"
#include "mltmi.h"
#include "subcore.h"
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <vector>

using namespace dwgfix;

namespace {

struct Image {
  std::vector<int32_t> hdr, dat;
  bool operator==(const Image&) const = default;
};

Image image() {
  return {std::vector<int32_t>(MD4H.base, MD4H.base + MODEL.munint - 1),
          std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1)};
}

void put(const Image& im) {
  std::copy(im.hdr.begin(), im.hdr.end(), MD4H.base);
  std::copy(im.dat.begin(), im.dat.end(), MD4D.base);
}

// The loaded model put into the file's order (by the writer's conversion)
// and converted back whole: the areas' sizes, both images, and what the
// whole conversion answers.
struct Conversion {
  int32_t hsize = 0, dsize = 0, mfree = 0;
  Image file, native;
  int32_t count = 0;
  bool met = false;
};

void convert_whole(Conversion* c) {
  c->hsize = MODEL.munint;
  c->dsize = MODEL.mdatao;
  c->mfree = MODEL.mfree;
  ASSERT_GT(C_dwgswap(2, c->hsize, c->dsize), 0);
  c->file = image();
  c->count = dwgswap_to_native(c->hsize, c->dsize, c->mfree, &c->met);
  c->native = image();
  ASSERT_FALSE(c->native == c->file);
}

// A small drawing loaded, then put into the file's order and converted back
// whole.
class SwapFollowing : public CallModel {
 protected:
  void load_and_convert(Conversion* c) {
    ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(standard(), true)));
    _kz_convert_file cf{};
    ASSERT_EQ(call("LITTLE.VGD", 0, &cf), 1) << cf.rcode;
    convert_whole(c);
  }
};

// The data area of `whole`'s file read `step` words at a time, followed
// from the start: the image, count and pointer check end as the whole
// conversion's.
void expect_data_read_followed(const Conversion& whole, int32_t step) {
  const Image& file = whole.file;
  Image unread = file;
  std::fill(unread.dat.begin(), unread.dat.end(), 0);
  put(unread);
  bool met = !whole.met;
  int32_t count = 0;
  {
    SwapFollower follow(whole.hsize, whole.dsize, whole.mfree);
    for (int32_t done = 0; done < int32_t(file.dat.size());) {
      const int32_t n = std::min<int32_t>(step, int32_t(file.dat.size()) - done);
      std::copy(file.dat.begin() + done, file.dat.begin() + done + n, MD4D.base + done);
      done += n;
      follow.read_up_to(done);
      if (done % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the walk catch up
    }
    count = follow.finish(&met);
  }
  EXPECT_TRUE(image() == whole.native) << "the image differs from the whole conversion's";
  EXPECT_EQ(count, whole.count);
  EXPECT_EQ(met, whole.met);
}

// Both areas of `whole`'s file read `step` words at a time, followed from
// the header area's first words; the data area is said to be in place or
// not. It ends as the whole conversion.
void expect_header_read_followed(const Conversion& whole, int32_t step, bool data_followed) {
  const Image& file = whole.file;
  const int32_t hwords = int32_t(file.hdr.size());
  Image unread = file;
  std::fill(unread.hdr.begin(), unread.hdr.end(), 0);
  std::fill(unread.dat.begin(), unread.dat.end(), 0);
  put(unread);
  bool met = !whole.met;
  int32_t count = 0;
  {
    SwapFollower follow(SwapFollower::FromHeaders{}, whole.hsize, whole.dsize, whole.mfree, hwords);
    for (int32_t done = 0; done < hwords;) {
      const int32_t n = std::min<int32_t>(step, hwords - done);
      std::copy(file.hdr.begin() + done, file.hdr.begin() + done + n, MD4H.base + done);
      done += n;
      follow.headers_up_to(done);
      if (done % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the walk catch up
    }
    if (data_followed) follow.data_in_place();
    for (int32_t done = 0; done < int32_t(file.dat.size());) {
      const int32_t n = std::min<int32_t>(step, int32_t(file.dat.size()) - done);
      std::copy(file.dat.begin() + done, file.dat.begin() + done + n, MD4D.base + done);
      done += n;
      if (data_followed) follow.read_up_to(done);
    }
    count = follow.finish(&met);
  }
  EXPECT_TRUE(image() == whole.native) << "the image differs from the whole conversion's";
  EXPECT_EQ(count, whole.count);
  EXPECT_EQ(met, whole.met);
}

}  // namespace

TEST_F(SwapFollowing, ConversionFollowingTheReadEndsAsTheWholeConversion) {
  Conversion whole;
  ASSERT_NO_FATAL_FAILURE(load_and_convert(&whole));
  const int32_t hsize = whole.hsize, dsize = whole.dsize;
  const Image &file = whole.file, &native = whole.native;

  for (int32_t step : {1, 3, 64}) {
    SCOPED_TRACE(step);
    expect_data_read_followed(whole, step);
  }

  // Without memory for the conversion's own state it answers so (the load
  // then fails for want of memory, not as a damaged drawing).
  put(file);
  vgk_subcore_fail_after(1);
  bool met = true;
  EXPECT_EQ(dwgswap_to_native(hsize, dsize, whole.mfree, &met), -1);
  EXPECT_FALSE(met);
  vgk_subcore_fail_after(0);

  // Given up half way (a failed read), once the helper has done what the
  // words read allow: it has converted the headers (all of them, before any
  // block), stops where it is and is gone with the follower (a walk left
  // waiting would hang the test); the words not read are as they were.
  put(file);
  const int32_t half = int32_t(file.dat.size()) / 2;
  {
    SwapFollower follow(hsize, dsize, whole.mfree);
    follow.read_up_to(half);
    SwapFollower::Progress p = follow.progress();
    if (!p.helper) GTEST_SKIP() << "no second core: the conversion has no helper to give up";
    while (!p.ended && p.data_words < half) {
      std::this_thread::yield();
      p = follow.progress();
    }
  }
  EXPECT_TRUE(image().hdr == native.hdr) << "the helper did not convert the headers";
  EXPECT_TRUE(std::equal(file.dat.begin() + half + 1, file.dat.end(), MD4D.base + half + 1))
      << "words not read yet were converted";
}

// Following from the header area's first words: each header is converted
// once its words are in (one converted ahead of them would keep the file's
// order when its words then arrive), the data blocks once the data area is
// said to be in place, or by finish when it never is.
TEST_F(SwapFollowing, ConversionFollowingTheHeaderReadEndsAsTheWholeConversion) {
  Conversion whole;
  ASSERT_NO_FATAL_FAILURE(load_and_convert(&whole));
  const int32_t hsize = whole.hsize, dsize = whole.dsize;
  const Image &file = whole.file, &native = whole.native;
  const int32_t hwords = int32_t(file.hdr.size());

  for (int32_t step : {1, 5, 64}) {
    for (bool data_followed : {true, false}) {
      SCOPED_TRACE(testing::Message() << step << (data_followed ? " data followed" : " data not followed"));
      expect_header_read_followed(whole, step, data_followed);
    }
  }

  // Given up half way through the header area, once the helper has
  // converted the headers said to be in: the thread is gone with the
  // follower, and headers whose words were not said to be in stay as read.
  put(file);
  {
    SwapFollower follow(SwapFollower::FromHeaders{}, hsize, dsize, whole.mfree, hwords);
    follow.headers_up_to(hwords / 2);
    SwapFollower::Progress p = follow.progress();
    if (!p.helper) GTEST_SKIP() << "no second core: the conversion has no helper to give up";
    while (!p.ended && p.header_words < hwords / 2) {
      std::this_thread::yield();
      p = follow.progress();
    }
  }
  const int32_t first_unsaid = hwords / 2 / 12 * 12;  // the first header not wholly said to be in
  EXPECT_TRUE(std::equal(native.hdr.begin(), native.hdr.begin() + first_unsaid, MD4H.base))
      << "the helper did not convert the headers said to be in";
  EXPECT_TRUE(std::equal(file.hdr.begin() + first_unsaid, file.hdr.end(), MD4H.base + first_unsaid))
      << "headers not read yet were converted";
  EXPECT_TRUE(std::equal(file.dat.begin(), file.dat.end(), MD4D.base)) << "data converted before it was in place";
}

// A damaged image: the detail list's length runs over the symbol table's
// prefix, the view's block names no header as its owner, the plot values'
// length ends four words short of the next block (in their texts), and the
// line's block names no owner (0). Put into the file's order and back it is the same image;
// followed as it is read, it ends as the whole conversion (the walk of a
// helper leaves the blocks it cannot place to the passes that finish it).
TEST_F(SwapFollowing, ADamagedImageComesBackAndIsFollowedAsTheWholeConversion) {
  ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(standard(), true)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("LITTLE.VGD", 0, &cf), 1) << cf.rcode;
  auto block = [](int32_t type) {
    for (int32_t hp = 1; hp + HW_WORDS - 1 < MODEL.munint; hp += HW_WORDS)
      if (vgk_h4(hp + HW_DATA1) != 0 && vgk_elm_type(hp) == type) return vgk_h4(hp + HW_DATA1);
    return 0;
  };
  const int32_t details = block(3003), symbols = block(3004), view = block(ELM_VIEW), plot = block(3300),
                line = block(2);
  ASSERT_TRUE(details > 0 && symbols == details + vgk_d4(details) && view > 0 && plot > 0 && line > 0);
  vgk_d4_put(details, vgk_d4(details) + 2);
  vgk_d4_put(view + 1, 3);
  vgk_d4_put(plot, vgk_d4(plot) - 4);
  vgk_d4_put(line + 1, 0);
  const Image damaged = image();

  Conversion whole;
  ASSERT_NO_FATAL_FAILURE(convert_whole(&whole));
  EXPECT_TRUE(whole.native == damaged) << "the file's order and back gives another image";
  for (int32_t step : {1, 64}) {
    SCOPED_TRACE(step);
    expect_data_read_followed(whole, step);
    for (bool data_followed : {true, false}) {
      SCOPED_TRACE(data_followed ? "from the headers, data followed" : "from the headers, data not followed");
      expect_header_read_followed(whole, step, data_followed);
    }
  }
}

// Type words of 0 (the model header's, the view list's, the view's and its
// axis's) and a line whose data pointer is 0: each block is written in the
// file's order as the sound drawing's is, by the place the drawing's
// structure gives its header (the model header's at data word 1, the lists
// the directory names, the views the view list names, a view's axis), and
// the line's header and block as an element's, not a free header's; the
// free header, its work word set, keeps its link as one integer. The
// image comes back whole and followed as it is read; a save whose memory
// for the places runs out converts by the type words both ways alike.
TEST_F(SwapFollowing, BlocksWhoseTypeWordOrPointerIsLostGoByTheirPlace) {
  ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(standard(), true)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("LITTLE.VGD", 0, &cf), 1) << cf.rcode;
  // A free header after the last one (the load took the drawing's own), its
  // work word set as the integrity test marks it: its link is one integer.
  const int32_t free_hp = MODEL.munint;
  ASSERT_LE(free_hp + HW_WORDS - 1, MD4H.len);
  std::fill(MD4H.base + free_hp - 1, MD4H.base + free_hp - 1 + HW_WORDS, 0);
  MODEL.munint += HW_WORDS;
  MODEL.mfree = free_hp;
  MD4H.base[free_hp - 1] = MODEL.munint;
  MD4H.base[free_hp - 1 + HW_WORK] = 1;
  const int32_t hsize = MODEL.munint, dsize = MODEL.mdatao;
  const Image sound = image();
  ASSERT_GT(C_dwgswap(2, hsize, dsize), 0);
  const Image sound_file = image();
  put(sound);

  const int32_t line = 109;
  ASSERT_EQ(vgk_elm_type(line), ELM_LINE);
  Image want_file = sound_file;  // the sound file with the same words damaged
  for (int32_t hp : {1, 13, 49, 85}) {
    ASSERT_EQ(vgk_elm_type(hp), hp == 1 ? ELM_MODEL_HEADER : hp == 13 ? ELM_VIEW_LIST : hp == 49 ? ELM_VIEW : ELM_AXIS);
    vgk_h4_put(hp, vgk_h4(hp) & 0xFFFF);
    want_file.hdr[size_t(hp - 1)] &= 0xFFFF;  // two halves: the type's stays the upper one
  }
  vgk_h4_put(line + HW_DATA1, 0);
  want_file.hdr[size_t(line - 1 + HW_DATA1)] = 0;
  const Image damaged = image();

  Conversion whole;
  ASSERT_NO_FATAL_FAILURE(convert_whole(&whole));
  EXPECT_TRUE(whole.file.hdr == want_file.hdr) << "a header is written otherwise than the sound drawing's";
  EXPECT_EQ(whole.file.hdr[size_t(free_hp - 1)], int32_t(__builtin_bswap32(uint32_t(hsize)))) << "the free link";
  for (size_t i = 0; i < want_file.dat.size(); ++i) EXPECT_EQ(whole.file.dat[i], want_file.dat[i]) << "data word " << i + 1;
  EXPECT_TRUE(whole.native == damaged) << "the file's order and back gives another image";
  for (int32_t step : {1, 64}) {
    SCOPED_TRACE(step);
    expect_data_read_followed(whole, step);
    expect_header_read_followed(whole, step, true);
  }

  // Its own state, the free list's and the named words' bits had, the
  // memory for the places fails: the save's two conversions take the type
  // words alike.
  put(damaged);
  {
    SwapForWrite save(hsize, dsize, MODEL.mfree);
    vgk_subcore_fail_after(3);
    EXPECT_GT(save.to_file(), 0);
    vgk_subcore_fail_after(0);
    EXPECT_FALSE(image() == whole.file) << "the places were had";
    EXPECT_GT(save.to_native(), 0);
  }
  EXPECT_TRUE(image() == damaged) << "the save did not convert back as it converted";
}
