// Raster images: picture elements and their row compression, the raster work
// files of the drawings, the raster load and save of a drawing, the raster
// file readers and the bridge to the raster kit (platform/rasterkit).
//
// Global blocks (kernel/raster/globals.cpp): VGRSTR (work-file table),
// lgtx (raster-kit settings), tpar (mptrr), SBSETI (vgrstr switch).
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "sysfile.h"

// Element types (elmtypes.h): a picture element is ELM_RASTER (2005), a raster
// element ELM_PICTURE_2006 (2006), listed in ELM_RASTER_LIST (3140).

// ---- picture element data (type 2005) ------------------------------------------------

// The stored picture header: the first 76 bytes of the element data.
#pragma pack(push, 4)
struct V4PICTURE_MOD {
  double x, y, a, b, scalex, scaley, dpix, dpiy;
  int32_t nrows;
  int32_t ncolumns;
  int16_t nplanes;
  uint8_t photo;
  uint8_t comptype;
};
#pragma pack(pop)
static_assert(sizeof(V4PICTURE_MOD) == 76, "picture header is 19 words");

// The working copy exchanged with callers.
struct V4PICTURE {
  double x, y, a, b, scalex, scaley, dpix, dpiy;
  int32_t nrows, ncolumns, comptype, photo, nplanes, space, color, subtype;
};

enum : int32_t {
  PIC_COMP_G4 = 4,         // Group 4 strips
  PIC_COMP_PACKBITS = 32,  // PackBits rows
  PIC_COMP_RUNS = 101,     // run bytes
  PIC_HEADER_BYTES = 76,
  PIC_COLOURMAP_BYTES = 768,
  PIC_STRIP_HEADER = 12,
  PIC_STRIP_BYTES = 131072,  // uncompressed bytes gathered per Group 4 strip
};

// Row compressor: iopt 1 one row, 2 end of the picture. *cmp_buffer points
// at the compressor's own buffer (valid until the next call).
VGK_API void rowcmp(int16_t iopt, int32_t width, uint8_t comptype, const uint8_t* decmp_buffer, int32_t decmp_len,
                    uint8_t** cmp_buffer, int32_t* cmp_len, int16_t* iret);
VGK_API int32_t compress_packbits(const uint8_t* in_buff, int32_t in_len, uint8_t* out_buff, int32_t* out_len);
VGK_API int32_t decompress_packbits(const uint8_t* in_buff, int32_t in_len, uint8_t* out_buff, int32_t* out_len);
// One row of run bytes into a cleared row of *decmp_len bytes; *decmp_len
// becomes the pixels decoded (at least 1).
VGK_API void decmprlc(const uint8_t* cmp_buffer, int32_t cmp_len, uint8_t* decmp_buffer, int32_t* decmp_len);

// ---- raster kit bridge and Group 4 strips ------------------------------------------------

struct GTXPARMS {
  int32_t comptypem;  // compression of bilevel pictures
  int32_t comptypec;  // compression of colour pictures
  int32_t multipage;  // non-zero: page-choice callback while loading
};
VGK_API GTXPARMS lgtx;

struct TPAR_BLOCK {
  ELMPTR mptrr;  // picture of the loaded image
};
VGK_API TPAR_BLOCK tpar;

struct RCB;
VGK_API int32_t writeG4(int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr,
                        int32_t outBufrSize, int32_t* returnedSize);
VGK_API int32_t readG4(int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr,
                       int32_t outBufrSize, int32_t* returnedSize);
VGK_API RCB* openRcb(int32_t mode, int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr,
                     int32_t outBufrSize, int32_t* returnedSize);
VGK_API void closeRcb(RCB* rcb);
VGK_API void rotateSline(RCB* rcb);

VGK_API int32_t callGTX(int32_t iopt);
VGK_API int32_t gtxadd(int32_t iopt, const char* filename, int32_t* info, int32_t CurrentPage, int32_t* TotalPages,
                       ELMPTR* mdlptr);
VGK_API int32_t get_gtxinfo(int32_t* info);
VGK_API int32_t make_image(int32_t iopt, ELMPTR* mdlptr);
VGK_API int32_t percentcallback(int32_t percent);
VGK_API int32_t MultipageReadCallback(int32_t opcode);
VGK_API int32_t clear_selection_set(void);
VGK_API int32_t callback_display(int32_t type);
VGK_API int32_t IsEmpty(int32_t* image, int32_t* selection);
VGK_API int32_t smoothcallback(int32_t type, const int32_t* buffer);
VGK_API int32_t InitHighlight(void* context);
VGK_API int32_t TermHighlight(void* context);
VGK_API int32_t BuildHighlight(void* context, int32_t* sline);

// ---- work files -------------------------------------------------------------------------

enum : int32_t { VGRSTR_ENTRIES = 50, VGRSTR_NAME = 50 };

struct VGRSTR_BLOCK {
  int32_t curmno;
  int32_t mnonum;
  int32_t mno[VGRSTR_ENTRIES];
  char filename[VGRSTR_ENTRIES][VGRSTR_NAME];
  SFILE* fh[VGRSTR_ENTRIES];
  char rstpth[50];
  double rstang;
  int32_t rstcol;
  int32_t frame;
  int32_t rfrcol;
  int32_t rstrdrop;
  char wild[50];
  double scale;
};
VGK_API VGRSTR_BLOCK VGRSTR;

// The raster switch of the settings block: 0 drops a drawing's raster when
// VGPF3.rstfle is 0 as well.
struct SBSETI_BLOCK {
  int16_t sets[10];
  int16_t vgrstr;
};
VGK_API SBSETI_BLOCK SBSETI;

VGK_API int32_t C_raster_vgrstr(int16_t iopt, int32_t* mno, char* filename);
VGK_API int32_t C_raster_vgrstrfh(int16_t iopt, int32_t mno, SFILE** fh);
VGK_API int32_t C_raster_wkfilenm(char* path);
VGK_API int32_t C_raster_crtworkfile1(int32_t fsys, int32_t mno, const char* hname, const char* vname,
                                      const char* gr, const char* ur, const char* dwg, int32_t aplid);
VGK_API int32_t C_raster_delworkfile(int32_t mno);
VGK_API void C_raster_rstrclos(int32_t mno);
VGK_API void C_raster_unload(void);
VGK_API int32_t C_raster_delallfile(void);

// ---- raster load and save ------------------------------------------------------------------

// Raster element data (type 2006), 13 words.
#pragma pack(push, 4)
struct rstrdata {
  double x, y, angle, scale;
  int32_t w, h, dpi, dtype, aplid;
};
#pragma pack(pop)
static_assert(sizeof(rstrdata) == 52, "raster element data is 13 words");

enum : int32_t {
  RSTR_OK = 0,
  RSTR_NO_WORKFILE = 2,  // no work file could be created
  RSTR_WRITE = 3,        // writing the work file failed
  RSTR_RECORD = 4,       // the raster record could not be read
  RSTR_IMAGE = 5,        // the image could not be made a picture
  RSTR_NOMEM = 10,
};

VGK_API int32_t C_raster_gtptr(ELMPTR* ptr);
VGK_API int32_t C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                                  const char* user, const char* dwgid);
VGK_API int32_t C_raster_convert_data(const char* filename);
VGK_API int32_t convert_raster_v3_v4(const char* name, const double* pos, double scale, ELMPTR* ptr);
VGK_API int32_t C_raster_gtmaxxy(double* xmin, double* xmax, double* ymin, double* ymax);
VGK_API int32_t C_raster_gtrstrxy(ELMPTR ptr, double* x1, double* x2, double* y1, double* y2);
VGK_API int32_t C_raster_rstrwrit(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                                  const char* user, const char* dwgid, int32_t* size);
VGK_API int32_t C_raster_crtapldata(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                    const char* group, const char* user, const char* dwgid, int32_t aplid,
                                    int32_t* size);
VGK_API void C_c2swap(uint8_t* two);
VGK_API void C_s2swap(uint8_t* four);

// ---- raster file readers -------------------------------------------------------------------

struct RASTER_HEADER {
  char type[32];
  int32_t picture_number;
  char filename[256];
  float xres, yres;
  char compression[32];
  int32_t width;
  int32_t height;
  int32_t real_width;
  int32_t bytes_per_line;
  int32_t depth;
  int32_t iphoto;
  char photometrics[32];
  char orientation[32];
  void* file_ptr;
  int32_t number_of_colors;
  int32_t number_of_planes;
  uint8_t reds[256], greens[256], blues[256];
};

struct RASTER_METHOD_PACKET {
  int32_t (*open_file)(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
  int32_t (*scanline_size)(RASTER_HEADER* header);
  int32_t (*read_scanline)(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
  int32_t (*close_file)(RASTER_HEADER* header);
};

// Limits of what a reader accepts from a file (checked before allocating).
constexpr int64_t RAS_MAX_IMAGE_BYTES = int64_t(1) << 30;

VGK_API int32_t ras_calculate_type(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_tiff_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_cals_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_bmp_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_xwd_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_pixrect_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_pcx_methods(const char* filename, RASTER_METHOD_PACKET* packet);
VGK_API int32_t ras_load_jpeg_methods(const char* filename, RASTER_METHOD_PACKET* packet);

VGK_API int32_t open_tiff_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_tiff_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_tiff_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_tiff_file(RASTER_HEADER* header);
VGK_API int32_t open_cals_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_cals_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_cals_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_cals_file(RASTER_HEADER* header);
VGK_API int32_t open_bmp_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_bmp_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_bmp_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_bmp_file(RASTER_HEADER* header);
VGK_API int32_t open_xwd_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_xwd_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_xwd_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_xwd_file(RASTER_HEADER* header);
VGK_API int32_t open_pixrect_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_pixrect_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_pixrect_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_pixrect_file(RASTER_HEADER* header);
VGK_API int32_t open_pcx_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_pcx_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_pcx_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_pcx_file(RASTER_HEADER* header);
VGK_API int32_t open_jpeg_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* header);
VGK_API int32_t get_jpeg_scanline_size(RASTER_HEADER* header);
VGK_API int32_t read_jpeg_scanline(RASTER_HEADER* header, uint8_t* row, int32_t row_number);
VGK_API int32_t close_jpeg_file(RASTER_HEADER* header);
VGK_API uint32_t flipl(uint32_t value);

// The CALS Group 4 decoder ("decompress_ccitt"): kind 4, pixels per row,
// input bytes and data, output size and buffer, output length and status
// (0x9F00 success).
VGK_API void decompress_ccitt(int32_t kind, int32_t pixels, int32_t in_len, const uint8_t* in, int32_t out_size,
                              uint8_t* out, int32_t* out_len, int32_t* status);

// Colour reduction of w x h red-green-blue pixels to at most nc palette
// entries: *op receives a new buffer of one index per pixel (the caller frees
// it with C_subcore_free). operation 0 (or nc 0) grey, 1 quick, other exact.
// 0, or 1 when memory runs out.
VGK_API int32_t vg_convert_24_to_8(const uint8_t* p, int32_t w, int32_t h, uint8_t* red, uint8_t* green,
                                   uint8_t* blue, int32_t nc, uint8_t** op, int32_t operation);

// ---- the element and picture access interface (iue.cpp, iuepic.cpp) -----------------------------

// Interface state: init_flag stays 0 in this system (no caller initialises
// the interface), so every worker that checks it answers 2.
struct IUE_BLOCK {
  int32_t init_flag, exec_mode, trace_mode, ssr_mode, iue_ver, vg_ver, check, type;
};
VGK_API IUE_BLOCK IUE;

// Trace labels and the 45-character "Entering"/"Ending" patterns of the
// named entries (the six-character name at position 9).
struct IUESTR_BLOCK {
  char msg[192][45];
  char msg1[10][60];
};
VGK_API IUESTR_BLOCK IUESTR;

struct IUEMDL_BLOCK {
  int32_t cmno;        // kernel model last made current through the interface
  int32_t pmno;        // its parent model (or itself)
  int32_t last_modno;
  char drive[10];
};
VGK_API IUEMDL_BLOCK IUEMDL;

// Transfer state of the interface; nothing in this system sets it.
struct IUETRN_BLOCK {
  int32_t trans_flag, modflg, setflg;
  int32_t keyptr[2];
  int32_t image_mode;
};
VGK_API IUETRN_BLOCK IUETRN;

enum : int32_t {
  IUE_OK = 0,
  IUE_NOT_INIT = 2,   // the interface is not initialised
  IUE_BAD_ARG = 3,    // option, model, element or type wrong
  IUE_PROTECTED = 4,  // the element may not be changed
};

// Shared checks and utilities. IUE_qmodno answers the kernel model of an
// interface model number (-1 unknown) and its parent kind in *miqatr (1 no
// parent, 2 a parent that differs).
VGK_API int32_t IUE_qmodnox(int32_t form, int32_t modno, int32_t* miqatr, int32_t* work);
VGK_API int32_t IUE_qmodno(int32_t modno, int32_t* miqatr, int32_t* work);
VGK_API int32_t IUE_qmodno2(int32_t modno, int32_t* miqatr, int32_t* work);
VGK_API int32_t IUE_change_modelx(int32_t form, int32_t modno);
VGK_API int32_t IUE_change_model(int32_t modno);
VGK_API int32_t IUE_change_model2(int32_t modno);
VGK_API int32_t IUE_pointer_check(int32_t modno, int32_t mptr);
VGK_API int32_t IUE_check_view(int32_t ivunum, ELMPTR* vptr, char* name);
VGK_API int32_t IUE_viewtrvs(int32_t iopt, int32_t* travs);
VGK_API int32_t IUE_chkdvl(double val);
VGK_API int32_t IUE_chknvl(float val);
VGK_API int32_t IUE_utdim_dmint2();
// 0 when the element may be changed (the part rules), else 1.
VGK_API int32_t IUE_check_mod_elm(ELMPTR ptr);
VGK_API int32_t Check_active(ELMPTR holder, ELMPTR part);
VGK_API int32_t IUE_check_active_parent(ELMPTR ptr);
VGK_API int32_t IUE_change_elm_parts(int32_t iret, ELMPTR ptr);
VGK_API int32_t IUE_buenv(const char* varnam, char* buffer, int32_t bufsiz, int32_t* ierrlc);
VGK_API int16_t VG_buenv(const char* varnam, char* buffer, int32_t bufsiz, int32_t* ierrlc);

// Picture calls.
VGK_API int32_t IUE_getpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data);
VGK_API int32_t IUE_getpcd(int32_t modno, int32_t mptr, int32_t row, int32_t* offset, int32_t* len, uint8_t* pic_data);
VGK_API int32_t IUE_cgpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data, const uint8_t* pic);
VGK_API int32_t IUE_addpic(int32_t iopt, int32_t modno, V4PICTURE* data, const uint8_t* pic, int32_t* mptr);
VGK_API int32_t VG_getpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data);
VGK_API int32_t VG_getpcd(int32_t modno, int32_t mptr, int32_t row, int32_t* offset, int32_t* len, uint8_t* pic_data);
VGK_API int32_t VG_cgpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data, const uint8_t* pic);
VGK_API int32_t VG_addpic(int32_t iopt, int32_t modno, V4PICTURE* data, const uint8_t* pic, int32_t* mptr);
VGK_API int32_t VG_budel(int32_t iopt, int32_t modno, const int32_t* mptrar);

// Coordinate, view, delete, colour and width calls (iuecall.cpp); VG_butr2d
// and VG_bucds are declared with the front end's services (placeholders.h).
VGK_API int32_t IUE_u1tr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out);
VGK_API int32_t VG_u1tr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out, int32_t len);
VGK_API int32_t IUE_u1cds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm);
VGK_API int32_t VG_u1cds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm, int32_t len);
VGK_API int32_t IUE_u1del(int32_t iopt, int32_t modno, const int32_t* mptrar);
VGK_API int32_t VG_u1del(int32_t iopt, int32_t modno, const int32_t* mptrar);
VGK_API int32_t IUE_vdnum(int32_t iopt, int32_t* vdnum, ELMPTR* vdptr);
VGK_API int32_t IUE_is_palette_no(int32_t no);
VGK_API int32_t IUE_check_excolor(int32_t type);
VGK_API int32_t IUE_change_element_color(ELMPTR ptr, int32_t colour);
VGK_API int32_t IUE_excolr(int32_t iopt, int32_t modno, int32_t klass, int32_t* icoln, int32_t* array, int32_t* ierrlc);
VGK_API int32_t VG_excolr(int32_t iopt, int32_t modno, int32_t klass, int32_t* icoln, int32_t* array, int32_t* ierrlc);
VGK_API const char* IUE_width_name(int32_t index);
VGK_API int32_t IUE_width_index(const char* name);
VGK_API int32_t IUE_u1wdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar);
VGK_API int32_t VG_buwdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar);
VGK_API int32_t VG_u1wdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar);

// ---- picture import and export (picio.cpp) ------------------------------------------------

struct _raster_export_struct {
  int32_t raster_format;     // 0 TIFF
  int32_t compression_type;  // 0 none, 3 Group 3, 4 Group 4, 5 LZW, 32773 PackBits
  int32_t strip_flag;        // non-zero: strips of 32 rows
  int32_t lsb_msb;           // non-zero: fill order 2
};

// Request array: word 0 n, word 1 s, word 3 f (each at least 4), word n 1;
// from word s - 1 five floats (x, y, x scale, y scale, rotation), from word
// f - 1 the file path. 5 when malformed.
VGK_API int32_t VG_add_image(int32_t iopt, int32_t modno, const int32_t* iarray, int32_t* mptr);
VGK_API int32_t iue_add_raster_file(int32_t vopt, int32_t modno, int32_t indxs, int32_t indxf, const int32_t* iarray,
                                    int32_t* mptr);
VGK_API int32_t mkraster(int32_t iopt, const double* rasloc, const char* filename, ELMPTR* mdlptr, int32_t* iret);
VGK_API int32_t save_raster_model_data(int32_t iopt);
VGK_API int32_t get_raster_file_data(const char* file, int32_t* rows, int32_t* cols, double* dpix, double* dpiy);
VGK_API int32_t convert_raster_nsg4_tiff(const char* org_filename, const char* tmp_filename);
VGK_API int32_t get_closest_for_overlay_entry(const RASTER_HEADER* header, int32_t* ovl);
// info out: x, y of the centre, scalex, scaley, rotation atan2(b, a).
VGK_API int32_t VG_get_image(int32_t modno, int32_t mptr, const char* filename, float* info);
VGK_API int32_t iue_get_raster(int32_t modno, int32_t mptr, const char* filename, float* info);
VGK_API int32_t frs_export_raster(ELMPTR mdlptr, const _raster_export_struct* rex, const char* filename);
VGK_API const char* Get_Uname(int32_t operation, const char* input_string, char* output_string);
