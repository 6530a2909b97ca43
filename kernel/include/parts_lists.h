// The parts code's record lists and the exclusive-lock list
// (kernel/dimsym/ppputl.cpp).
//
// A list is named by any of its nodes; each node owns a heap copy of a
// caller's record. Result word `sig` of every list call: 0 success, 1 out of
// memory, 5 a new list of 0 bytes asked for, 6 no node given.
#pragma once
#include "vgk_types.h"

struct PARTS_POP_LIST {
  uint8_t* data;  // the node's own copy of the record
  uint32_t size;  // bytes in data
  PARTS_POP_LIST* pre;
  PARTS_POP_LIST* next;
};

VGK_API PARTS_POP_LIST* PARTS_POP_new_list(int32_t* sig, const void* data, uint32_t size);
VGK_API PARTS_POP_LIST* PARTS_POP_append_list(int32_t* sig, PARTS_POP_LIST* list, const void* data, uint32_t size);
// Before list (direct 0) or after it; insstat 1 new head, 2 new tail, 3 middle.
VGK_API PARTS_POP_LIST* PARTS_POP_insert_list(int32_t* sig, int32_t direct, int32_t* insstat, PARTS_POP_LIST* list,
                                              const void* data, uint32_t size);
// delstat 1 the only node (null), 2 the head (new head), 3 the tail (new
// tail), 4 a middle node (the node that followed it).
VGK_API PARTS_POP_LIST* PARTS_POP_delete_list(int32_t* sig, int32_t* delstat, PARTS_POP_LIST* list);
VGK_API void PARTS_POP_clear_list(int32_t* sig, PARTS_POP_LIST* list);
VGK_API PARTS_POP_LIST* PARTS_POP_is_top_list(int32_t* sig, PARTS_POP_LIST* list);
VGK_API PARTS_POP_LIST* PARTS_POP_is_tail_list(int32_t* sig, PARTS_POP_LIST* list);

struct parts_own_pid {
  uint32_t id_1st_name;
  uint32_t id_2nd_name;
};
struct parts_sharebuf_info {  // a lock held on a named shared buffer
  int32_t mno;
  parts_own_pid pid;
  char host[36];
  char dir[1028];
  char file[44];
};

VGK_API PARTS_POP_LIST* locklist;  // head of the exclusive-lock list
VGK_API void C_parts_exclexcp_append(const parts_sharebuf_info* sb);
// 1 releases and removes every record of model mno; 2 removes the first
// record of owner pid without releasing it; 3 releases and removes it.
VGK_API void C_parts_exclexcp_delete(int32_t opt, int32_t mno, const parts_own_pid* pid);
VGK_API void C_parts_exclexcp_clean(void);
// The list's head: the program's own thread may walk it; an interrupt
// frees no node of it.
VGK_API PARTS_POP_LIST* C_parts_exclexcp_query(void);
// Empties the list and has SIGINT and SIGTERM taken by a waiting thread
// that releases every record and ends the process with 128 + the signal.
VGK_API void C_parts_exclexcp(void);
// Releases every record; for SIGABRT, SIGSEGV, SIGFPE and SIGILL also
// frees the list and returns, else ends the process with 128 + sig, the
// nodes left in place.
VGK_API void C_parts_exclexcp_intr(int32_t sig);
VGK_API int32_t C_parts_cmownpid(const parts_own_pid* own_pid1, const parts_own_pid* own_pid2);

// ---- link tags of linked parts (kernel/dimsym/parts_tags.cpp) ------------------------------

struct parts_tag_data {  // one link tag
  int32_t tag_type, status, parts_cnt;
  char tag_name[17];
  char host_name[33];
  int32_t port_no;
  int32_t file_type;  // 0 store volume, 1 operating-system directory
  char path_name[1025];
  uint8_t reg_vvno;    // volume found or registered for the tag, 0 none
  int32_t curnt_stat;  // 0 volume known, 2 finding or registering failed, 10 none yet
};
struct parts_tag_info {  // a model's tag table entry
  int32_t tag_cnt, add_cnt, status;
  PARTS_POP_LIST* tag_list;  // parts_tag_data copies
};
constexpr int32_t PARTS_TAG_BLOCK_MAX = 1108;  // bytes of a tag block at most
constexpr int32_t PARTS_TAG_BLOCK_FIXED = 84;  // its fixed part
VGK_API parts_tag_info lp_taginfo[1001];

// The three words of an administration block from file order (option 1).
VGK_API void C_parts_aplswadm_tag(int32_t opt, int32_t* tagblk);
// Copies a tag block (bytes in file layout) to buf, its words turned to
// machine order with option 1.
VGK_API void C_parts_aplswinf_tag(int32_t opt, const uint8_t* taginf, uint8_t* buf);
// Decodes the whole tag blocks of window io_cnt (olen bytes); *rest the
// bytes of an incomplete block at its end. tag_admblk carries the remaining
// tag count across windows. 0.
VGK_API int32_t C_parts_apltaglist(int32_t mno, int32_t io_cnt, int32_t olen, const uint8_t* buf, int32_t* rest,
                                   int32_t* tag_admblk, uint8_t* tag_infblk);
VGK_API int32_t C_parts_addtag(int32_t mno, const uint8_t* tag_infblk);
VGK_API parts_tag_info C_parts_gttaginfo(int32_t mno);
VGK_API int32_t C_parts_sttaginfo(int32_t mno, const parts_tag_data* tagdata);
VGK_API int32_t C_parts_chkinfo(int32_t opt, int32_t mno);
VGK_API void C_parts_cltaginfo(void);

// ---- the management record of a drawing (kernel/dimsym/parts_linkdata.cpp) ------------------
// opt_fsys 0 a store drawing, 2 a drawing file (its record read through
// the file's name). The record holding the tags (5008, else 8) and its
// decoded length: 0, or 4002.
VGK_API int32_t C_parts_aplsvdat_tag(int32_t opt_fsys, const char* hnm, const char* vnm, const char* group,
                                     const char* user, const char* dwg_id, int32_t* apl_id, int32_t* apl_size);
VGK_API int32_t C_parts_aplsvdat_tag_qryidsize(int32_t opt_fsys, const char* hnm, const char* vnm, const char* group,
                                               const char* user, const char* dwg_id, int32_t apl_id,
                                               int32_t* apl_size);
// Reads the open record hd in 4096-byte windows into model mno's tags: 0.
VGK_API int32_t C_parts_aplsvdat_tag_aplget(int32_t opt_fsys, const char* hnm, const char* vnm, const char* group,
                                            const char* user, const char* dwg_id, int32_t mno, int32_t hd);
// C_parts_aplsvdat (drmcall.h) loads a drawing's record into its model's
// entry; any failure leaves the entry empty.
// Volumes of link tags: the volume of host hn (and directory text rvl) or
// 2022; a temporary volume "#nnn" for a place: 0, 2001, 2034 or 2100.
VGK_API int32_t C_parts_hnrvl2vv(int32_t check, const char* hn, const char* rvl, int32_t* vv);
VGK_API int32_t C_parts_regvvtbl(int32_t file_type, const char* hn, const char* path, int32_t* drv);
VGK_API int32_t C_parts_islochst(const char* hn);
// Tags carried by the part transfer. The first tag named tagname: 0, or
// 2036. checktag: 0 the same tag is there, 1 neither its name nor its
// place, 2 the name is used for another place (a free name now stands in
// tagname and the tag), 3 the place has another name (now in tagname).
VGK_API int32_t C_parts_querytag(int32_t mno, const char* tagname, parts_tag_data* tagdata);
VGK_API int32_t C_parts_checktag(int32_t mno, char* tagname, parts_tag_data* tagdata);
// The first free name "+$<user id, blanks as _>$nnnnn" (17 bytes): 2036;
// 0 when all 100000 are taken.
VGK_API int32_t C_parts_istagnam(int32_t mno, char* tagname);
VGK_API int32_t C_parts_appndtag(int32_t mno, const parts_tag_data* tagdata);
VGK_API void C_parts_transtag_setvvtbl(parts_tag_data* tagdata);
// Host names compared without regard to the case of ASCII letters (each at
// most 512 characters): 0 equal, -1 or 1 otherwise.
VGK_API int32_t C_parts_comphost(const char* hn1, const char* hn2);
