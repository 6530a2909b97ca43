// The payload layout table (elmlayout.h): one row per element type, one per
// attribute-data record id. Read by the byte-order conversion; the compaction,
// the copy, the integrity test and the converters take their fields from it.
#include "elmlayout.h"

#include <algorithm>

namespace elmlayout {
namespace {

// Positions and counts in the step lists are 32-bit words, so a double takes two of them. In kText
// the D run from word 3 for 6 is three doubles in words 3 to 8, and the H run follows at word 9. A
// D count must therefore stay even, and an inserted word shifts the start of each later step in
// its list.
constexpr Word I = Word::Int, H = Word::Halves, D = Word::Double, H2 = Word::SecondHalf;

// ---- step lists shared by several rows ------------------------------------------------------

constexpr Step kAllInt[] = {rest(I, 0)};
constexpr Step kAllDouble[] = {rest(D, 0)};
// The second number of rest leaves that many words at the end to the step after it. A payload of
// 12 words gives five doubles in words 0 to 9 and two integers in words 10 and 11.
constexpr Step kDoublesLast2Int[] = {rest(D, 0, 2), last(I, 2)};
// An odd payload length fits this list: 11 words give five doubles and one integer in word 10, the
// word kPtrParentSpline names for the offset spline.
constexpr Step kDoublesLastInt[] = {rest(D, 0, 1), last(I, 1)};
constexpr Step kFirstHalves[] = {run(H, 0, 1)};
constexpr Step kFirstInt[] = {run(I, 0, 1)};
constexpr Step kDoublesFrom2[] = {rest(D, 2)};
// Positions in a list used for groups count from the start of the group, not of the payload. With
// groups starting at word 4, the second pair has its integer in word 6 and its halves in word 7.
constexpr Step kIntThenHalves[] = {run(I, 0, 1), run(H, 1, 1)};  // a pair {integer, two halves}

// ---- primitives, text, instances ----------------------------------------------------------------

constexpr Step kText[] = {run(D, 0, 2), run(H, 2, 1), run(D, 3, 6), run(H, 9, 1), run(D, 10, 6)};
// The kText steps with one more word of halves at 16. The shared part is written out in both
// lists, so a change to it has to be made twice.
constexpr Step kText1010[] = {run(D, 0, 2), run(H, 2, 1), run(D, 3, 6), run(H, 9, 1), run(D, 10, 6), run(H, 16, 1)};
constexpr Step kInstance2004[] = {run(H, 0, 2), run(I, 2, 4), rest(D, 6)};
// Eight doubles in words 0 to 15, integers in 16 and 17, halves in 18: the steps cover 19 words.
constexpr Step kRaster[] = {run(D, 0, 16), run(I, 16, 2), run(H, 18, 1)};
constexpr Step kPicture2006[] = {run(D, 0, 8), run(I, 8, 5)};
// The fixed part ends with word 16, eight doubles after the leading halves. The loops that follow
// have no fixed layout, so a hook walks them from word 17; kContour uses the same hook from word
// 1.
constexpr Step kHatch[] = {run(H, 0, 1), run(D, 1, 16), hook(Hook::HatchLoops, 17)};

// ---- directory elements and tables ------------------------------------------------------------

constexpr Step kModelHeader[] = {run(H, 0, 1), run(D, 1, 2), run(I, 21, 1), counted(I, 22, 21, Part::Whole)};
constexpr Step kViewIdPointer[] = {run(I, 0, 1)};
// Starting at word 1 with a stride of 2 reaches words 1, 3, 5 and so on, the same words
// kPtrViewList names. The two must stay in step.
constexpr Step kViewList[] = {groups(1, 2, 1, steps(kViewIdPointer))};  // pairs {id, pointer}: the pointers
constexpr Step kElementList[] = {run(H, 0, 2)};
// Words 27 to 29 belong to no step, and from word 30 on just the second half of each word is
// named.
constexpr Step kColour[] = {run(H, 0, 27), rest(H2, 30)};
// The integer of each pair sits in words 0, 2, 4, which kPtrPatternTable names as pointers.
constexpr Step kPatternTable[] = {groups(0, 2, 1, steps(kIntThenHalves))};
constexpr Step kUserPattern[] = {hook(Hook::PointBlock)};
constexpr Step kWidthEntry[] = {run(I, 0, 1), run(D, 1, 2)};
// Entry k starts at word 3k: its integer is there and its double in the next two words, so entry 2
// has the integer in word 6 and the double in words 7 and 8.
constexpr Step kWidthTable[] = {groups(0, 3, 1, steps(kWidthEntry))};
constexpr Step kContour[] = {run(I, 0, 1), hook(Hook::HatchLoops, 1)};
constexpr Step kParameterEntry[] = {run(D, 14, 2), run(H, 16, 1)};
// Entries of 17 words follow the leading integer. The first 14 words of an entry are in no step;
// the double of the second entry, which starts at word 18, lies in words 32 and 33.
constexpr Step kParameterTable[] = {run(I, 0, 1), groups(1, 17, 2, steps(kParameterEntry))};
constexpr Step kOverlayEntry[] = {run(H, 0, 3)};
// Entries of 13 words, of which the first three are halves and the other ten are in no step.
constexpr Step kOverlayTable[] = {groups(0, 13, 13, steps(kOverlayEntry))};
constexpr Step kPlotEntry[] = {run(D, 0, 24)};
// Entries of 34 words from word 2 on, each with twelve doubles in its first 24 words; its last ten
// words are in no step.
constexpr Step kPlot[] = {run(I, 0, 2), groups(2, 34, 1, steps(kPlotEntry))};
constexpr Step kLayerEntry[] = {run(H, 0, 5), run(I, 5, 1), run(H, 70, 1), run(D, 71, 2)};
// Entries of 102 words from word 2 on, so the second starts at word 104. Words 6 to 69 of an entry
// and those from 73 on are in no step; a field added there needs its own run.
constexpr Step kLayerTable[] = {run(I, 0, 2), groups(2, 102, 1, steps(kLayerEntry))};

// ---- set data (3009) by the owning set ----------------------------------------------------------

// Word 0 two halves, the second a count n; n pairs {integer, two halves} from word 1.
constexpr Step kDimList[] = {run(H, 0, 1), counted_groups(1, 2, 0, Part::Second, steps(kIntThenHalves))};
constexpr Step kConstraint3[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 2)};
// Like kConstraint3 up to word 3, then exactly three pairs in words 4 to 9. The number of pairs is
// fixed here, whereas kDimList reads its count from word 0.
constexpr Step kConstraint5[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 2), groups(4, 2, 1, steps(kIntThenHalves), 3)};
constexpr Step kDimMembers234[] = {hook(Hook::DimMembers234)};
constexpr Step kParamDim5[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 4), run(I, 6, 1), run(H, 7, 1), run(I, 8, 1)};
// The three pairs start at word 11, right after the halves in 9 and 10, and end with word 16.
constexpr Step kParamDim8[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 2), run(I, 4, 1), run(H, 5, 3),
                               run(I, 8, 1), run(H, 9, 2), groups(11, 2, 1, steps(kIntThenHalves), 3)};
constexpr Step kParamDim9[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 1), run(I, 3, 1), run(H, 4, 2), run(I, 6, 1),
                               run(H, 7, 1), run(I, 8, 1), run(H, 9, 2), run(I, 11, 1), run(H, 12, 1)};
// Subtype 5 is laid out differently here than in kParamDim5: halves in words 2 to 4, then two
// pairs in words 5 to 8.
constexpr Step kParamDim3032_5[] = {run(H, 0, 1), run(I, 1, 1), run(H, 2, 3), groups(5, 2, 1, steps(kIntThenHalves), 2)};

// Set data does not tell its own layout; the type and subtype of the owning set choose it. The
// subtype sets listed for one owner do not overlap, so the order of its rows does not matter. A
// new subtype must be added to one of these sets to get a layout, for example 7 under
// ELM_PARAM_DIM_SET_3032, which has no row.
constexpr SetCase kSetDataCases[] = {
    {ELM_DIMENSION, kAll, steps(kAllDouble)},
    {ELM_DIMENSION_3016, kAll, steps(kAllDouble)},
    {ELM_DIM_GROUP_3019, kAll, steps(kAllDouble)},
    {ELM_DIM_GROUP_3020, kAll, steps(kAllDouble)},
    {ELM_DIM_GROUP_3021, kAll, steps(kAllDouble)},
    {ELM_CONSTRAINT_SET, bits({1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13}), steps(kDimList)},
    {ELM_CONSTRAINT_SET, bits({3}), steps(kConstraint3)},
    {ELM_CONSTRAINT_SET, bits({5}), steps(kConstraint5)},
    {ELM_PARAM_DIM_SET, bits({1, 6, 7, 10}), steps(kDimList)},
    {ELM_PARAM_DIM_SET, bits({2, 3, 4}), steps(kDimMembers234)},
    {ELM_PARAM_DIM_SET, bits({5}), steps(kParamDim5)},
    {ELM_PARAM_DIM_SET, bits({8}), steps(kParamDim8)},
    {ELM_PARAM_DIM_SET, bits({9}), steps(kParamDim9)},
    {ELM_PARAM_DIM_SET_3032, bits({1, 6, 10}), steps(kDimList)},
    {ELM_PARAM_DIM_SET_3032, bits({2, 3, 4}), steps(kDimMembers234)},
    {ELM_PARAM_DIM_SET_3032, bits({5}), steps(kParamDim3032_5)},
};
constexpr Step kSetData[] = {by_set(kSetDataCases, std::size(kSetDataCases))};

// ---- sets and section data of the 9000 range ----------------------------------------------------

constexpr Step kSectionList[] = {hook(Hook::SectionList)};
constexpr Step kSection9501[] = {run(D, 0, 12), run(H2, 12, 1)};
// The fields lie apart: nine doubles in words 5 to 22, halves in word 33, one double in words 46
// and 47. The words between them are in no step.
constexpr Step kSection9502[] = {run(D, 5, 18), run(H, 33, 1), run(D, 46, 2)};
constexpr Step kSectionEntry[] = {run(D, 0, 20), run(H2, 20, 1)};
// The second half of word 0 counts entries of 21 words. With a count of 2 they start at words 1
// and 22, and the words named by their second half alone are 21 and 42.
constexpr Step kSection9503[] = {run(H, 0, 1), counted_groups(1, 21, 0, Part::Second, steps(kSectionEntry))};

// ---- three-dimensional data ---------------------------------------------------------------------------

constexpr Step k3dFrom1[] = {rest(D, 1)};
constexpr Step k3d10300[] = {run(D, 0, 24), rest(H, 24)};
constexpr RecordRow k3dRecords[] = {{-1, 0, Owner::Any, steps(kDoublesFrom2)}};
constexpr Step k3d10320[] = {run(H, 0, 1), records(1, k3dRecords, 1, 2)};
constexpr Step k3d10341[] = {run(H, 0, 1), records(1, k3dRecords, 1, 4)};
// The first half of word 17 counts doubles, two words each, starting at word 19. A count of 3
// covers words 19 to 24; word 18 is in no step.
constexpr Step k3d10330[] = {run(H, 0, 1), run(D, 1, 16), run(H, 17, 1), counted(D, 19, 17, Part::First, 2)};
constexpr Step k3d10340[] = {run(H, 0, 1), rest(D, 3)};
constexpr Step k3d10400Small[] = {run(H, 1, 1), run(D, 2, 14)};
constexpr Step k3d10400Large[] = {run(H, 1, 1), run(D, 2, 26)};
constexpr Case k3d10400Cases[] = {{bits({0}), false, steps(k3d10400Small)}, {0, true, steps(k3d10400Large)}};
// The low byte of the first half of word 0 picks the layout, and the mask drops the upper byte:
// 0x0100 gives 0 and the small case, seven doubles in words 2 to 15. Any other low byte falls to
// the second case, thirteen doubles in words 2 to 27.
constexpr Step k3d10400[] = {select(0, Part::First, 0xFF, k3d10400Cases, 2)};
constexpr Step k3d10510[] = {rest(D, 0, 1), last(I, 2)};
constexpr Step k3d10605Under10610[] = {run(D, 0, 4), rest(I, 4)};
constexpr Step k3d10605Under10611[] = {run(D, 0, 8), rest(I, 8)};
constexpr Step k3d10605Under10620[] = {hook(Hook::Solid10620)};
// The owner decides how many doubles come before the integers: two under ELM_3D_10610, four under
// ELM_3D_10611. Under ELM_3D_10620 no fixed split is given and a hook does the work.
constexpr SetCase k3d10605Cases[] = {
    {ELM_3D_10610, kAll, steps(k3d10605Under10610)},
    {ELM_3D_10611, kAll, steps(k3d10605Under10611)},
    {ELM_3D_10620, kAll, steps(k3d10605Under10620)},
};
constexpr Step k3d10605[] = {by_set(k3d10605Cases, std::size(k3d10605Cases))};
// The count in word 0 does not include the two leading words: n = 3 covers words 2 to 4.
constexpr Step k3d10800[] = {run(I, 0, 2), counted(I, 2, 0, Part::Whole)};  // word 0 holds n
constexpr Step k3dSurfaceGroup[] = {run(H, 0, 1), run(D, 1, 6)};
// The four groups of seven words fill words 17 to 44, since 17 + 4 * 7 = 45, where the closing
// halves stand. The layout is thus 46 words long, the number given in k3d10850Records; change both
// together.
constexpr Step k3dSurface[] = {run(D, 1, 16), groups(17, 7, 1, steps(k3dSurfaceGroup), 4), run(H, 45, 1)};
constexpr RecordRow k3d10850Records[] = {{1, 46, Owner::Any, steps(k3dSurface)}};
constexpr Step k3d10850[] = {records(0, k3d10850Records, 1, 4)};


// ---- pointer-bearing words ---------------------------------------------------------------------

// Offset-spline list of a base spline: its last payload word.
constexpr PtrRun kPtrSplineList[] = {ptr_last()};
// Parent spline of an offset spline (word 10), detail or part holder of a
// ditto or part (word 11): the words their readers use, in any payload length.
constexpr PtrRun kPtrParentSpline[] = {ptr_words(10, 1, true)};
constexpr PtrRun kPtrInstanceOwner[] = {ptr_words(11, 1, true)};
// These are the words kModelHeader converts by the same count in word 21, so a change to the
// position of the list or of its count must be made in both.
constexpr PtrRun kPtrDirectory[] = {ptr_counted(22, 21)};    // model header: word 21 counts them
constexpr PtrRun kPtrViewList[] = {ptr_every(1, 2)};         // pairs {view id, view pointer}
constexpr PtrRun kPtrList[] = {ptr_counted(1, 0)};           // word 0 counts the entries
constexpr PtrRun kPtrSetMembers[] = {ptr_counted(1, 0, true)};
constexpr PtrRun kPtrSystemSymbols[] = {ptr_every(0, 4)};    // 4-word entries
// The run is split around the count in word 27, because a count taken for a header pointer would
// be followed or rewritten as one. The element is all integers to the byte-order steps, so this
// list alone tells the two apart.
constexpr PtrRun kPtrView[] = {ptr_words(0, 27), ptr_words(28, 1)};    // word 27 is a count
constexpr PtrRun kPtrDetail[] = {ptr_words(0, 26), ptr_words(27, 1)};  // word 26 is a count
constexpr PtrRun kPtrPartElement[] = {ptr_words(0, 26)};
constexpr PtrRun kPtrPatternTable[] = {ptr_every(0, 2)};
constexpr PtrRun kPtrPartHolder[] = {ptr_words(0, 25), ptr_words(27, 4)};  // 25 and 26 are not pointers

// Named in a row to state its rules outright; a row that leaves its last field out gets the
// default of that field instead.
constexpr Pointers kNoLinks = no_links();
constexpr Pointers kModelHeader_ = Pointers{false, false, false, kPtrDirectory, 1};
constexpr Pointers k3dNoData2 = Pointers{false, true, false, nullptr, 0};

// ---- the type table, sorted by type -------------------------------------------------------------------

constexpr Gate A = Gate::Always, G3 = Gate::ThreeD;

// Each row gives a range of types, the subtypes it covers, its gate, its steps and its pointer
// rules. Types whose layout depends on the subtype, such as ELM_SPLINE, take several adjacent rows
// with the same range. A range with one exception is cut in two around it, as ELM_SECTION_LIST
// does with the 9000 sets. A row with empty steps still lets find_row succeed, so its pointer
// rules hold, as for ELM_SET_3014.
constexpr TypeRow kTypes[] = {
    {ELM_POINT, ELM_POINT, kAll, A, steps(kAllDouble)},
    {ELM_LINE, ELM_LINE, kAll, A, steps(kAllDouble)},
    {ELM_ARC, ELM_ARC, kAll, A, steps(kAllDouble)},
    {ELM_SPLINE_12, ELM_SPLINE_12, kAll, A, {}},
    {ELM_SPLINE, ELM_SPLINE, bits({0, 1, 4}), A, steps(kDoublesLast2Int), pointers(kPtrSplineList)},
    {ELM_SPLINE, ELM_SPLINE, bits({2}), A, steps(kDoublesLastInt), pointers(kPtrParentSpline)},
    {ELM_SPLINE, ELM_SPLINE, bits({3}), A, steps(kAllDouble)},
    {ELM_MULTILINE, ELM_MULTILINE, kAll, A, steps(kAllDouble)},
    {ELM_BREAKLINE, ELM_BREAKLINE, kAll, A, steps(kAllDouble)},
    {ELM_TEXT, ELM_TEXT, kAll, A, steps(kText)},
    {ELM_TEXT_1010, ELM_TEXT_1010, kAll, A, steps(kText1010)},
    {ELM_AXIS, ELM_AXIS, kAll, A, steps(kAllDouble)},
    {ELM_DITTO, ELM_DITTO, kAll, A, steps(kDoublesLast2Int), pointers(kPtrInstanceOwner)},
    {ELM_SYMBOL, ELM_SYMBOL, bits({0, 1}), A, steps(kDoublesLast2Int)},
    {ELM_SYMBOL, ELM_SYMBOL, bits({3, 4}), A, steps(kDoublesLastInt)},
    {ELM_SYMBOL, ELM_SYMBOL, bits({2, 5, 6, 7}), A, steps(kAllDouble)},
    {ELM_PART, ELM_PART, kAll, A, steps(kDoublesLast2Int), pointers(kPtrInstanceOwner)},
    {ELM_INSTANCE_2004, ELM_INSTANCE_2004, kAll, A, steps(kInstance2004), kNoLinks},
    {ELM_RASTER, ELM_RASTER, kAll, A, steps(kRaster)},
    {ELM_PICTURE_2006, ELM_PICTURE_2006, kAll, A, steps(kPicture2006)},
    {ELM_INSTANCE_2007, ELM_POINT_2008, kAll, A, {}},
    {ELM_PLACED_PART_V2, ELM_PLACED_PART_V2, kAll, A, {}},
    {ELM_HATCH, ELM_HATCH, kAll, A, steps(kHatch)},
    {ELM_MODEL_HEADER, ELM_MODEL_HEADER, kAll, A, steps(kModelHeader), kModelHeader_},
    {ELM_VIEW_LIST, ELM_VIEW_LIST, kAll, A, steps(kViewList), pointers(kPtrViewList, false)},
    {ELM_DETAIL_LIST, ELM_DETAIL_LIST, kAll, A, steps(kAllInt), pointers(kPtrList, false)},
    {ELM_SYSTEM_SYMBOLS, ELM_SYSTEM_SYMBOLS, kAll, A, steps(kAllInt), pointers(kPtrSystemSymbols, false)},
    {ELM_VIEW, ELM_VIEW, kAll, A, steps(kAllInt), pointers(kPtrView, false)},
    {ELM_VIEW_MATRIX, ELM_VIEW_MATRIX, kAll, A, steps(kAllDouble)},
    {ELM_DETAIL, ELM_DETAIL, kAll, A, steps(kAllInt), pointers(kPtrDetail, false)},
    {ELM_ELEMENT_LIST, ELM_ELEMENT_LIST, kAll, A, steps(kElementList)},
    {ELM_SET_DATA, ELM_SET_DATA, kAll, A, steps(kSetData)},
    {ELM_SYSTEM_SET, ELM_USER_SET, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_SET_3014, ELM_SET_3014, kAll, A, {}, pointers(kPtrSetMembers)},
    {ELM_DIMENSION, ELM_DIMENSION_3016, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_WINDOW_SETTINGS, ELM_WINDOW_SETTINGS, kAll, A, steps(kAllDouble)},
    {ELM_COMPOUND, ELM_DIM_GROUP_3021, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_CONSTRAINT_SET, ELM_PARAM_DIM_SET_3032, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_PART_ELEMENT, ELM_PART_ELEMENT, kAll, A, steps(kAllInt), pointers(kPtrPartElement, false)},
    {ELM_COLOUR, ELM_COLOUR, kAll, A, steps(kColour), kNoLinks},
    {ELM_PATTERN_TABLE, ELM_PATTERN_TABLE, kAll, A, steps(kPatternTable), pointers(kPtrPatternTable)},
    {ELM_USER_PATTERN, ELM_USER_PATTERN, kAll, A, steps(kUserPattern)},
    {ELM_WIDTH_TABLE, ELM_WIDTH_TABLE, kAll, A, steps(kWidthTable), kNoLinks},
    {ELM_CONTOUR, ELM_CONTOUR, kAll, A, steps(kContour), kNoLinks},
    {ELM_PARAMETER_TABLE, ELM_PARAMETER_TABLE, kAll, A, steps(kParameterTable)},
    {ELM_RASTER_LIST, ELM_RASTER_LIST, kAll, A, steps(kAllInt), pointers(kPtrList, false)},
    {ELM_OVERLAY_TABLE, ELM_OVERLAY_TABLE, kAll, A, steps(kOverlayTable), kNoLinks},
    {ELM_PLOT, ELM_PLOT, kAll, A, steps(kPlot)},
    {ELM_PARTS_LIST, ELM_PARTS_LIST, kAll, A, steps(kAllInt), pointers(kPtrList, false)},
    {ELM_PART_HOLDER, ELM_PART_HOLDER, kAll, A, steps(kAllInt), pointers(kPtrPartHolder, false)},
    {ELM_LAYER_TABLE, ELM_LAYER_TABLE, kAll, A, steps(kLayerTable)},
    {ELM_SET_9000_FIRST, ELM_SECTION_LIST - 1, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_SECTION_LIST, ELM_SECTION_LIST, kAll, A, steps(kSectionList), pointers(kPtrList)},
    {ELM_SECTION_LIST + 1, ELM_SET_9000_LAST, kAll, A, steps(kAllInt), pointers(kPtrSetMembers)},
    {ELM_SECTION_9501, ELM_SECTION_9501, kAll, A, steps(kSection9501)},
    {ELM_SECTION_9502, ELM_SECTION_9502, kAll, A, steps(kSection9502)},
    {ELM_SECTION_9503, ELM_SECTION_9503, kAll, A, steps(kSection9503)},
    {ELM_SECTION_9504, ELM_SECTION_9504, kAll, A, steps(kFirstInt)},
    {ELM_3D_10000, ELM_3D_10000, kAll, G3, steps(kAllInt)},
    {ELM_3D_10100, ELM_3D_10100, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10120, ELM_3D_10120, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10200, ELM_3D_10201, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10210, ELM_3D_10210, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10220, ELM_3D_10220, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10230, ELM_3D_10232, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10240, ELM_3D_10240, kAll, G3, steps(k3dFrom1)},
    {ELM_3D_10300, ELM_3D_10300, kAll, G3, steps(k3d10300)},
    {ELM_3D_10310, ELM_3D_10310, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10320, ELM_3D_10320, kAll, G3, steps(k3d10320)},
    {ELM_3D_10330, ELM_3D_10330, kAll, G3, steps(k3d10330)},
    {ELM_3D_10340, ELM_3D_10340, kAll, G3, steps(k3d10340)},
    {ELM_3D_10341, ELM_3D_10341, kAll, G3, steps(k3d10341)},
    {ELM_3D_10400, ELM_3D_10400, kAll, G3, steps(k3d10400)},
    {ELM_3D_10500, ELM_3D_10500, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10510, ELM_3D_10510, kAll, G3, steps(k3d10510)},
    {ELM_3D_10600, ELM_3D_10600, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10605, ELM_3D_10605, kAll, G3, steps(k3d10605)},
    {ELM_3D_10610, ELM_3D_10611, kAll, G3, steps(kAllInt)},
    {ELM_3D_10620, ELM_3D_10620, kAll, G3, steps(kAllInt)},
    {ELM_3D_10630, ELM_3D_10630, kAll, G3, steps(kAllInt)},
    {ELM_3D_10635, ELM_3D_10635, kAll, G3, steps(kFirstHalves)},
    {ELM_3D_10800, ELM_3D_10800, kAll, G3, steps(k3d10800)},
    {ELM_3D_10810, ELM_3D_10811, kAll, G3, steps(kAllInt)},
    {ELM_3D_10820, ELM_3D_10820, kAll, G3, steps(kAllInt)},
    {ELM_3D_10821, ELM_3D_10821, kAll, G3, steps(kAllInt), k3dNoData2},
    {ELM_3D_10840, ELM_3D_10840, kAll, G3, steps(kAllDouble)},
    {ELM_3D_10850, ELM_3D_10850, kAll, G3, steps(k3d10850)},
};

// ---- attribute-data records, sorted by id ----------------------------------------------------------------

constexpr Step kRecDoubles[] = {rest(D, 1)};
// Positions in record lists count from the record's head word, so the data steps begin at word 1
// or later.
constexpr Step kRecInts[] = {rest(I, 1)};
constexpr Step kRecHalves[] = {rest(H, 1)};
constexpr Step kRecInt1[] = {run(I, 1, 1)};
constexpr Step kRecHalves1[] = {run(H, 1, 1)};
constexpr Step kRec5006Int[] = {run(I, 2, 1)};
constexpr Step kRec5006Halves[] = {run(H, 2, 1)};
constexpr Case kRec5006Cases[] = {
    {bits({1}), false, steps(kRec5006Int)},
    {bits({2, 3}), false, steps(kDoublesFrom2)},
    {bits({4, 5, 10}), false, steps(kRec5006Halves)},
};
// The whole first half of word 1 is compared, and the chosen steps start at word 2. Unlike
// k3d10400Cases there is no fallback case: a value such as 6 matches none of the lists.
constexpr Step kRec5006[] = {select(1, Part::First, 0xFFFF, kRec5006Cases, 3)};
constexpr Step kRec5042[] = {hook(Hook::Attr5042), rest(H, 66)};
// Record 5047: from word 19 to the record's end, pairs of words of four
// 16-bit fields each. A record of even length ends on a lone word of two
// 16-bit fields: it is converted as such, and never paired with the next
// record's head word.
constexpr Step kRec5047[] = {run(I, 1, 3), run(I, 18, 1), rest(H, 19)};
constexpr Step kRec5101Short[] = {run(I, 0, 2), run(D, 2, 4)};
constexpr Step kRec5101Long[] = {run(I, 0, 2), run(D, 2, 8)};
// Owners that are lines or arcs have entries of six words, two integers and two doubles. The
// second entry starts at word 8.
constexpr Step kRec5101LineArc[] = {run(I, 1, 1), groups(2, 6, 6, steps(kRec5101Short))};
// For other owners an entry has four doubles and so ten words; the second starts at word 12.
// Reading with the wrong stride would take doubles for integers from the second entry on, which is
// why the owner has to be known.
constexpr Step kRec5101Other[] = {run(I, 1, 1), groups(2, 10, 10, steps(kRec5101Long))};
constexpr Step kRec5500[] = {run(I, 1, 2)};

// ATTR_5101 stands twice, told apart by the owner, so an id alone does not identify a row. Keep
// such rows next to each other and the ids ascending.
constexpr RecordRow kAttrs[] = {
    {ATTR_1500, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_1501, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_4001, 0, Owner::Any, steps(kRecInt1)},
    {ATTR_5001, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_WIDTH, 0, Owner::Any, steps(kRecHalves)},
    {ATTR_5003, 0, Owner::Any, steps(kRecHalves)},
    {ATTR_COLOUR_MAP, 0, Owner::Any, steps(kRecHalves1)},
    {ATTR_5006, 0, Owner::Any, steps(kRec5006)},
    {ATTR_5007, 0, Owner::Any, steps(kRecHalves1)},
    {ATTR_5010, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5030, 0, Owner::Any, steps(kRecHalves)},
    {ATTR_5041, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5042, 0, Owner::Any, steps(kRec5042)},
    {ATTR_5043, 0, Owner::Any, steps(kRecInts)},
    {ATTR_5046, 0, Owner::Any, steps(kRecInts)},
    {ATTR_5047, 0, Owner::Any, steps(kRec5047)},
    {ATTR_5048, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5100, 0, Owner::Any, steps(kRecInts)},
    {ATTR_5101, 0, Owner::LineOrArc, steps(kRec5101LineArc)},
    {ATTR_5101, 0, Owner::Other, steps(kRec5101Other)},
    {ATTR_5200, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5300, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5301, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5302, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5303, 0, Owner::Any, steps(kRecDoubles)},
    {ATTR_5400, 0, Owner::Any, steps(kRecInts)},
    {ATTR_5500, 0, Owner::Any, steps(kRec5500)},
};
// An attribute block is a chain of records from word 0 on, each laid out by its row in kAttrs. The
// size is taken from the array, so a new row needs no change here.
constexpr Step kAttributeBlock[] = {records(0, kAttrs, std::size(kAttrs))};

// ---- checks of the table --------------------------------------------------------------------------------

constexpr bool types_sorted() {
  // Runs at compile time and compares each row with the one before it. find_row relies on this
  // order: its binary search needs ascending last types, and its walk needs the rows of one type
  // side by side.
  for (size_t k = 0; k < std::size(kTypes); ++k) {
    if (kTypes[k].first > kTypes[k].last) return false;
    if (k > 0) {
      const TypeRow& p = kTypes[k - 1];
      const TypeRow& r = kTypes[k];
      // Rows of one type differ in their subtypes; otherwise types ascend without overlap.
      if (r.first == p.first && r.last == p.last) {
        // Two rows of the same range may not share a subtype bit, or the later one could never be
        // chosen for it. A kAll row next to another row of its range fails here too.
        if ((r.subs & p.subs) != 0) return false;
      } else if (r.first <= p.last) {
        // Also refuses ranges that overlap in part, for example 10 to 20 followed by 15 to 30,
        // where 15 is not above 20.
        return false;
      }
    }
  }
  return true;
}
static_assert(types_sorted(), "type rows ascend, without overlapping types or subtypes");

constexpr bool attrs_sorted() {
  // Equal neighbours pass, since the test is a strict less-than; the two ATTR_5101 rows need that.
  for (size_t k = 1; k < std::size(kAttrs); ++k)
    if (kAttrs[k].id < kAttrs[k - 1].id) return false;
  return true;
}
static_assert(attrs_sorted(), "attribute records ascend by id");

}  // namespace

// Finds the row by binary search on the last type, then walks the rows of that range for the
// subtype. For ELM_SPLINE with subtype 2 the search stops at the row for 0, 1 and 4, and the walk
// moves on to the next. The result points into the static table, stays valid for the whole run and
// is not owned by the caller; it is null when no row fits.
const TypeRow* find_row(int32_t type, int32_t subtype) {
  // The first row whose last type is not below `type`.
  const TypeRow* r = std::lower_bound(std::begin(kTypes), std::end(kTypes), type,
                                      [](const TypeRow& row, int32_t t) { return row.last < t; });
  // The range test comes before the shift because shifting a 64-bit value by a negative amount or
  // by 64 or more is undefined. A subtype outside 0 to 63 gets no bit and so matches just the rows
  // marked kAll.
  const uint64_t sub = subtype >= 0 && subtype < 64 ? uint64_t(1) << subtype : 0;
  // The search looked at the last types alone, so a type in a gap lands on a row that begins above
  // it; the test of first then ends the loop at once. It also stops the walk after the last row of
  // the type.
  for (; r != std::end(kTypes) && r->first <= type; ++r)
    if (r->subs == kAll || (r->subs & sub) != 0) return r;
  return nullptr;
}

// A type or subtype without a row gives default rules, not an error. A caller that must tell an
// unknown type from one without pointers has to ask find_row.
Pointers pointer_rules(int32_t type, int32_t subtype) {
  const TypeRow* r = find_row(type, subtype);
  return r != nullptr ? r->ptrs : Pointers{};
}

Steps attribute_block() { return steps(kAttributeBlock); }

// Hands out both tables with their lengths for callers that go through the rows themselves. The
// arrays have static storage, so the pointers stay valid.
Table table() { return Table{kTypes, std::size(kTypes), kAttrs, std::size(kAttrs)}; }

}  // namespace elmlayout
