// Selection-mask stack of a traversal: the masks at the top are the ones the
// selection reads and changes; the traversal save stack pushes and pops
// them (at most kVgkSelMaxLevel levels above the base). Used by the layer
// selection (one mask) and the parametric-design selection (three masks),
// each with its own array of kVgkSelMaxLevel + 1 entries and its level.
//
// Invariant: 0 <= level <= kVgkSelMaxLevel; stack[level] holds the current
// masks, stack[0 .. level - 1] the saved ones.
#pragma once
#include <cstdint>

inline constexpr int32_t kVgkSelMaxLevel = 199;

// iopt 0 resets (stack[0] = base, level 0, result 0); 1 pushes a copy of the
// current masks (result the new level, -1 when the level is already
// kVgkSelMaxLevel); 2 pops (result the new level, -1 when the level is 0);
// any other value answers the current level.
template <typename Mask>
int32_t vgk_selstack_count(Mask (&stack)[kVgkSelMaxLevel + 1], int32_t& level, int32_t iopt, const Mask& base) {
  switch (iopt) {
    case 0:
      level = 0;
      stack[0] = base;
      return 0;
    case 1:
      if (level >= kVgkSelMaxLevel) return -1;
      stack[level + 1] = stack[level];
      return ++level;
    case 2:
      if (level <= 0) return -1;
      return --level;
    default:
      return level;
  }
}
