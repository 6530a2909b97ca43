// The element transfer mailbox: two streams of 4096-word blocks (12-word
// element headers, and the elements' data runs) grouped in cells, kept in
// memory, in work files, or by the simulated backend; the pointer
// correspondence table that re-links copied elements; the pointer stack.
//
// One mailbox per process, in IOBF2; one transfer at a time.
#pragma once
#include "elmstore.h"
#include "sysfile.h"
#include "vgk_types.h"

enum : int32_t {
  TRANS_BLOCK_WORDS = 4096,
  TRANS_BLOCK_BYTES = 16384,
  TRANS_HEADER_WORDS = 12,
  TRANS_SLST_WORDS = 600,
  TRANS_STACK_CHUNK = 4096,
  TRANS_STACK_MAX = 32767,
};

// Status codes.
enum : int32_t {
  TRANS_OTHER_BACKEND = 1,
  TRANS_CLOSED = 2,
  TRANS_IO = 205,
  TRANS_NOMEM = 212,
  TRANS_REFUSED = 213,
  TRANS_NOFILE = 261,
  TRANS_BADOPT = 300,
};

union trans_def_utag {
  int16_t i2[TRANS_BLOCK_BYTES / 2];
  int32_t i4[TRANS_BLOCK_WORDS];
  double r[TRANS_BLOCK_BYTES / 8];
  char c[TRANS_BLOCK_BYTES];
};
static_assert(sizeof(trans_def_utag) == TRANS_BLOCK_BYTES);
typedef trans_def_utag trans_def_bufinf;

// One stream's storage.
struct trans_def_blkinf {
  SFILE* fh;              // open work file, or null
  char filename[256];     // empty: no name yet
  int32_t cnt;            // memory: blocks in use by the array
  int32_t num;            // memory: blocks stored (writing) / next block to hand out (reading)
  trans_def_bufinf* block;
  int32_t room;           // memory: blocks allocated (grows geometrically)
};

struct trans_def_admin {
  int32_t proc_mode;  // 0 closed, 1 memory, 2 files
  trans_def_blkinf head_inf;
  trans_def_blkinf data_inf;
};

struct IOBF2_BLOCK {
  int32_t bfhsiz, bfdsiz;  // block sizes in words (4096)
  int32_t bfhnum, bfdnum;  // writing: block being filled; after a close: blocks stored
  int32_t bfhcno, bfdcno;  // block now in the buffer
  int32_t bfhnwd, bfdnwd;  // next word position in the buffer (1 to 4097)
  int32_t bfvdno;          // cells marked since the open for writing
  int32_t bfcvd;           // current cell (1-based; 0 none)
  int32_t bfiopt;          // option of the last simulated open
  trans_def_utag bufh;
  trans_def_utag bufd;
  uint8_t bfdriv;          // work volume captured by a simulated open
  int32_t bfsmbl;          // symbol-transfer flag
  int32_t slstpt, slstln;
  int32_t slst[TRANS_SLST_WORDS];
  int32_t use_hdinfo;
  trans_def_admin trans_admin;
  int32_t trans_v3sim;     // 1: simulation mode
};
VGK_API IOBF2_BLOCK IOBF2;

VGK_API int32_t C_trans_mbxopen(int32_t iopt);
VGK_API int32_t C_trans_mbxclose(int32_t iopt);
VGK_API int32_t C_trans_mbxmark(int32_t* dtl_num);
VGK_API int32_t C_trans_mbxskip(int32_t* dtl_num);
// hrno, drno: (block, word); header: 10 decoded values.
VGK_API int32_t C_trans_mbxhead(int32_t hrno[2], int32_t drno[2], int32_t header[10], int32_t* data_len);
VGK_API int32_t C_trans_mbxputdt(int32_t dlen, const int32_t* data);
VGK_API int32_t C_trans_mbxgetdt(int32_t dlen, int32_t* data);
// stream 1 head, 2 data.
VGK_API int32_t C_trans_mbxwrite(int32_t stream);
VGK_API int32_t C_trans_mbxread(int32_t stream);
VGK_API int32_t C_trans_mbxalloc(int32_t stream, int32_t n);
// The simulated backend (TRANS_V3SIM): open (1 write, 2 read), close (1 keep,
// 2 discard, 12 files only), store (1) or load (2) n blocks of a stream; a
// failed file step answers 1.
VGK_API int32_t C_trans_bfopen(int32_t iopt);
VGK_API int32_t C_trans_bfclos(int32_t iopt);
VGK_API int32_t C_trans_bfnxtb(int32_t iopt, int32_t stream, int32_t n);

// The writers' step (not a system entry): appends one 12-word header to the
// head stream (storing the block first when fewer than 12 words are left)
// and records it, and the data position, in the current cell; 0 or a store
// failure.
VGK_API int32_t vgk_trans_puthead(const int32_t header[TRANS_HEADER_WORDS]);

// 0 reset, 1 record ptr1 -> ptr2, 2 look ptr1 up into ptr2; iret 0 or 1.
VGK_API int32_t C_trans_modptr(int32_t iopt, const ELMPTR* ptr1, ELMPTR* ptr2, int32_t* iret);
// 1 push, 2 drop, 3 read value no, 4 overwrite value no, 9 free all.
VGK_API int32_t C_trans_stoptr(int32_t iopt, int32_t* no, int32_t* value);

// ---- Writing elements into the mailbox (kernel/dwgfile/trans_put.cpp) ------

// The axes the written elements are expressed in ({x, y, cos, sin, scale});
// ltelm 1: elements go from oldaxs to newaxs on their way into the stream.
struct BFTEL_BLOCK {
  double oldaxs[5];
  double newaxs[5];
  int32_t ltelm;
};
VGK_API BFTEL_BLOCK BFTEL;

// Additional-data record kinds carried in an element's additional-data block.
enum : int32_t {
  TRANS_AD_STYLE = 5001,
  TRANS_AD_WIDTH = 5002,
  TRANS_AD_HIDDEN = 5101,
  TRANS_AD_SPLFLAG = 5300,
  TRANS_AD_5400 = 5400,
};
// Tags of the first word of a data-stream block.
enum : uint32_t {
  TRANS_TAG_ATTR = 1u << 31,
  TRANS_TAG_SETLIST = 1u << 30,
  TRANS_TAG_ADDDATA = 1u << 29,
  TRANS_TAG_MASK = 7u << 29,
};

// Writes the root `ptr` (a view, detail, part holder or symbol definition)
// and everything under it into the current cell; iopt 1, or 10 to force the
// axis change. The source model is left word for word as it was.
VGK_API int32_t C_trans_mbxput(int32_t iopt, ELMPTR ptr);
// One piece of one element: 1 header and data (and a user pattern's
// definition), 2 attribute block, 3 set-list block (IOBF2.slstpt), 4
// additional-data block. header: 12 words to write in place of the
// element's own (null: its own); hrno, drno receive the positions used.
VGK_API int32_t C_trans_mbxputel(int32_t iopt, ELMPTR ptr, int32_t hrno[2], int32_t drno[2], const int32_t* header,
                                 int32_t data_len);
// A compound with its attributes, set list, additional data and members.
VGK_API int32_t C_trans_mbxputcm(int32_t iopt, ELMPTR ptr, int32_t hrno[2], int32_t drno[2], const int32_t* header,
                                 int32_t data_len);
// 0 resets the count of elements written; other values return it.
VGK_API int32_t C_trans_mbxputnm(int32_t option);
// 1 when the set (or a set it belongs to) carries additional data 5200.
VGK_API int32_t C_trans_mbxput_sentence(ELMPTR set);

// ---- Reading elements from the mailbox (kernel/dwgfile/trans_get.cpp) -------

// Reads the current cell into the container `ptr` of the current model;
// iopt 1 normal, 2 inherit mode.
VGK_API int32_t C_trans_mbxget(int32_t iopt, ELMPTR ptr);
// Creates one element (kind 1 normal, 2 inherit) / a compound with its
// members from the stream at the current positions, under `parent`.
VGK_API int32_t C_trans_mbxgetel(int32_t kind, ELMPTR* newptr, int32_t hrno[2], int32_t drno[2],
                                 const int32_t header[10], int32_t data_len, ELMPTR parent);
VGK_API int32_t C_trans_mbxgetcm(int32_t kind, ELMPTR* newptr, int32_t hrno[2], int32_t drno[2],
                                 const int32_t header[10], int32_t data_len, ELMPTR parent);

// ---- Fetching symbols (kernel/dwgfile/trans_sym.cpp) ------------------------

// Symbol fetch; SMTRN (symbols.h) says whether symbol indexes travel.
VGK_API void C_trans_getsym(int32_t inopt, int32_t mno, int32_t sympg, int32_t symno, int32_t* symidx, int32_t* iret);
VGK_API int32_t C_trans_dtsset();
