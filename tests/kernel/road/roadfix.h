// Drafting files for the tests of the drafting-file road: the model is built
// with the element store in memory (views, lines, circles, an overlay table)
// and its areas are written as a little-endian version-3 file with the
// storeutil fixture writer, with the drawing's title and last-change date in
// its header record.
#pragma once
#include "elmstore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace roadfix {

struct Member {  // one overlay entry
  int16_t status = 1;  // 9: deleted
  int16_t color = 0;
  int16_t sho = 1;     // 0: not shown
  std::string name;    // pnfn, blank-filled to 40 characters
};

struct Drawing {
  int views = 1;      // view "PV" and further views "V1", "V2", ...
  int lines = 1;      // lines of each view (line k of view v: y = k, x from v to v + 10)
  int circles = 0;    // circles of each view
  bool overlay_table = false;
  std::vector<Member> members;
  std::string title = "ROAD TEST";
  std::string date = "1998045 ";  // last-change log date: year, day of the year, blank
  // Damage: the view list's header pointers zeroed (the elements stand in
  // no view the import finds); one more view-list pair that names a header
  // past the header area (the reader's check of a loaded model refuses it).
  bool views_unlisted = false;
  bool view_list_outside = false;
  // Damage the view walk meets (the reader loads it): the end of view
  // "PV"'s line chain, as its class slot names it, moved to the view itself
  // (the walk ends after the lines), or the same in every view; the first
  // line of "PV" chained on into the lines of "V1"; or the view list's pair
  // of "V1" naming a line of "PV".
  enum class Chain { sound, end_moved, every_end_moved, into_next_view, list_names_line } chain = Chain::sound;
};

// Builds the drawing as a new model (the first free slot, made active and
// current, with its title and date in the header record); its number, or 0.
int32_t build_model(const Drawing& d);
std::vector<uint8_t> bytes(const Drawing& d);
// A new detail of the current model, its 24 member slots naming the detail
// itself (it holds nothing yet); {0, 0} when it cannot be stored.
ELMPTR new_detail();
// Writes the file; false when it cannot be written.
bool write(const std::string& path, const Drawing& d);

}  // namespace roadfix
