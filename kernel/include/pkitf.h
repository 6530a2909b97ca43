// Interfaces of the local drawing-store server PkLIO and the store records
// that cross between the kernel's store client and that server.
//
// PkLIO is an in-process COM server with five classes: PkGfl (general files,
// directories, device checks, shared buffers), PkDwgC (drawing files),
// PkAplC (application-data records of drawing files), PkParC (parts
// catalog index files) and PkDwgM (drives and the store directory tree).
// The kernel creates each class by its class id (CLSCTX_INPROC_SERVER) and
// calls the methods below.
//
// Invariants (the binary contract between client and server):
//  1. Every interface derives directly from IUnknown; its methods follow
//     QueryInterface, AddRef and Release in exactly the declaration order
//     below (slot numbers in the comments). No virtual destructors.
//  2. Every method returns S_OK whatever happened; its outcome is a 16-bit
//     store status written through its last argument (0 success).
//  3. Text crosses as BSTRs converted from and to the ANSI code page; byte
//     buffers as one-dimensional SAFEARRAYs of VT_UI1 (lower bound 0) in
//     VARIANTs; lists of names as VT_ARRAY|VT_BSTR; short arrays as
//     VT_ARRAY|VT_I2 or VT_ARRAY|VT_I4. A VARIANT passed by value stays the
//     caller's; an out VARIANT, out BSTR or out array belongs to the caller
//     after the call.
//  4. Methods that name a file, directory, drive or catalog take the
//     client's host-name BSTR first (accepted, used only by the shared
//     buffers); methods on an open handle take the handle first.
//  5. Identifier constants are `static const` (one copy per module), so a
//     module holding them can still be unloaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "com/comtypes.h"
#include "com/oleauto.h"

// End flag of IPkDwgC::Close that drops a write instead of keeping it.
constexpr int32_t PK_CLOSE_CANCEL = -1;

// ---- Identifiers ------------------------------------------------------------
// All share the tail -A6DC-11D2-8AEA-0004ACFD060D.
#define VG_PKLIO_GUID(d1) {(d1), 0xA6DCu, 0x11D2u, {0x8Au, 0xEAu, 0x00u, 0x04u, 0xACu, 0xFDu, 0x06u, 0x0Du}}

static const IID IID_IPkGfl = VG_PKLIO_GUID(0xA4326ED1u);
static const IID IID_IPkDwgC = VG_PKLIO_GUID(0xA4326ED2u);
static const IID IID_IPkAplC = VG_PKLIO_GUID(0xA4326ED3u);
static const GUID LIBID_PkLioLib = VG_PKLIO_GUID(0xA4326ED4u);
static const CLSID CLSID_PkGfl = VG_PKLIO_GUID(0xA4326ED5u);
static const CLSID CLSID_PkDwgC = VG_PKLIO_GUID(0xA4326ED6u);
static const CLSID CLSID_PkAplC = VG_PKLIO_GUID(0xA4326ED7u);
static const IID IID_IPkParC = VG_PKLIO_GUID(0xA4326ED9u);
static const IID IID_IPkDwgM = VG_PKLIO_GUID(0xA4326EDAu);
static const CLSID CLSID_PkParC = VG_PKLIO_GUID(0xA4326EE9u);
static const CLSID CLSID_PkDwgM = VG_PKLIO_GUID(0xA4326EEAu);

// Module file name of the server (the loader maps it to libPkLIO.so).
#define PKLIO_MODULE_NAME "PkLIO.dll"

// ---- IPkGfl: general files, directories, devices, shared buffers -----------
struct IPkGfl : IUnknown {
  // 3: accMode 1 create (replace), 3 read-write existing, other read only.
  virtual HRESULT Open(BSTR host, BSTR path, int16_t accMode, int32_t* handle, int16_t* status) = 0;
  // 4: data receives a VT_ARRAY|VT_UI1 array of reqLen elements; readLen the
  // count read.
  virtual HRESULT Read(int32_t handle, int32_t reqLen, VARIANT* data, int32_t* readLen, int16_t* status) = 0;
  // 5: data is a byte array; written is the count written (-1 failure).
  virtual HRESULT Write(int32_t handle, int32_t len, VARIANT data, int32_t* written, int16_t* status) = 0;
  // 6: origin 0 start, 1 current, 2 end (other: start).
  virtual HRESULT Seek(int32_t handle, int32_t origin, int32_t offset, int32_t* newPos, int16_t* status) = 0;
  // 7
  virtual HRESULT Close(int32_t handle, int16_t* status) = 0;
  // 8
  virtual HRESULT Rename(BSTR host, BSTR oldPath, BSTR newPath, int16_t* status) = 0;
  // 9
  virtual HRESULT Delete(BSTR host, BSTR path, int16_t* status) = 0;
  // 10: op 1 get, 2 set (timeIn VT_ARRAY|VT_I2 of six values); timeOut
  // receives VT_ARRAY|VT_I2 year, month, day, hour, minute, second.
  virtual HRESULT Time(BSTR host, BSTR path, int16_t op, VARIANT timeIn, VARIANT* timeOut, int16_t* status) = 0;
  // 11: template with a run of '?' replaced by four digits.
  virtual HRESULT Gtname(BSTR host, BSTR dir, BSTR templ, BSTR* fileName, int16_t* status) = 0;
  // 12
  virtual HRESULT Ckdir(BSTR host, BSTR dir, int16_t* status) = 0;
  // 13: names receives VT_ARRAY|VT_BSTR.
  virtual HRESULT Sbdir(BSTR host, BSTR dir, int32_t maxNameLen, int32_t firstLine, int32_t lastLine, int32_t* count,
                        VARIANT* names, int16_t* status) = 0;
  // 14: position is 1-based.
  virtual HRESULT Namefind(BSTR host, BSTR dir, BSTR wild, int32_t pos, BSTR* name, int16_t* status) = 0;
  // 15
  virtual HRESULT Getsize(BSTR host, BSTR path, int32_t* size, int16_t* status) = 0;
  // 16: op 1 get, 2 set.
  virtual HRESULT Filemode(BSTR host, BSTR path, int32_t op, int32_t owner, int32_t group, int32_t mode,
                           int32_t* outOwner, int32_t* outGroup, int32_t* outMode, int16_t* status) = 0;
  // 17: the four results of TAG_VGSV_DEVCHK.
  virtual HRESULT Devcheck(BSTR host, BSTR drvPath, int32_t* devTyp, int32_t* devSts, int32_t* fmtTyp,
                           int32_t* freSpc, int16_t* status) = 0;
  // 18: mode 0 exists, 2 write, 4 read, 6 read-write.
  virtual HRESULT Access(BSTR host, BSTR path, int16_t mode, int16_t* status) = 0;
  // 19
  virtual HRESULT Gettmpdir(BSTR host, int32_t dirLen, BSTR* tmpDir, int32_t* freeBytes, int16_t* status) = 0;
  // 20
  virtual HRESULT Mkdir(BSTR host, BSTR dir, int16_t* status) = 0;
  // 21
  virtual HRESULT Sbdirw(BSTR host, BSTR dir, BSTR wild, int32_t maxNameLen, int32_t firstLine, int32_t lastLine,
                         int32_t* count, VARIANT* names, int16_t* status) = 0;
  // 22
  virtual HRESULT Dspace(BSTR host, BSTR dir, int32_t* freeBytes, int16_t* status) = 0;
  // 23: option 0 open or create, 1 create anew; result 0 created, 1 existed.
  virtual HRESULT SharebufCreate(BSTR host, BSTR dir, BSTR shrName, int32_t iniSize, int16_t option,
                                 int16_t* shrHandle, int16_t* result, int16_t* status) = 0;
  // 24: option 0/1 (1 takes over after waiting), lockAct 1 try once, 2 wait
  // waitSec (1..600); status 0 or 32 fill the holder outputs; lockTime
  // receives VT_ARRAY|VT_I2 of six values.
  virtual HRESULT SharebufOccupy(int16_t shrHandle, int16_t option, int16_t lockAct, int16_t waitSec,
                                 int16_t* isSameMac, int16_t* isSameMdl, VARIANT* lockTime, uint32_t* ipAddr,
                                 BSTR* lockHostName, int16_t* status) = 0;
  // 25
  virtual HRESULT SharebufRead(int16_t shrHandle, int32_t startPos, int32_t reqBytes, VARIANT* data,
                               int32_t* getBytes, int16_t* status) = 0;
  // 26
  virtual HRESULT SharebufWrite(int16_t shrHandle, int32_t startPos, int32_t reqBytes, VARIANT data,
                                int32_t* putBytes, int16_t* status) = 0;
  // 27
  virtual HRESULT SharebufLiberate(int16_t shrHandle, int16_t* status) = 0;
  // 28: delOpt 0 delete the data file, 1 keep it.
  virtual HRESULT SharebufDestroy(int16_t shrHandle, int16_t delOpt, int16_t* status) = 0;
  // 29
  virtual HRESULT Rmdir(BSTR host, BSTR dir, int16_t* status) = 0;
  // 30
  virtual HRESULT Dirrename(BSTR host, BSTR oldDir, BSTR newDir, int16_t* status) = 0;
  // 31: op 1 get, 2 set; mask bits PKGFL_FATTR_*.
  virtual HRESULT Fileattr(BSTR host, BSTR dir, BSTR fileName, int16_t op, int32_t mask, int32_t setAttr,
                           int32_t* getAttr, int16_t* status) = 0;
  // 32
  virtual HRESULT Dspace2(BSTR host, BSTR dir, uint32_t* loAvail, uint32_t* hiAvail, uint32_t* loTotal,
                          uint32_t* hiTotal, uint32_t* loTFree, uint32_t* hiTFree, int16_t* status) = 0;
};

// Mask bits of IPkGfl::Fileattr.
#define PKGFL_FATTR_READ 0x0001
#define PKGFL_FATTR_WRITE 0x0002
#define PKGFL_FATTR_ARCHIVE 0x0200
#define PKGFL_FATTR_HIDDEN 0x0400
#define PKGFL_FATTR_SYSTEM 0x0800
#define PKGFL_FATTR_COMPRESSED 0x1000
#define PKGFL_FATTR_DIRECTORY 0x2000

// ---- IPkDwgC: drawing files -------------------------------------------------
struct IPkDwgC : IUnknown {
  // 3
  virtual HRESULT Delete(BSTR host, BSTR dir, BSTR dwgName, int32_t op, int16_t* status) = 0;
  // 4
  virtual HRESULT Rename(BSTR host, BSTR dir, BSTR oldDwgName, BSTR newDwgName, int32_t op, BSTR password,
                         int16_t* status) = 0;
  // 5: op = 10 * kind + sub; passwordOut (kind 1) and statusTextOut (two
  // status characters) are new BSTRs.
  virtual HRESULT Attr(BSTR host, BSTR dir, BSTR dwgName, int32_t op, BSTR password, BSTR* passwordOut,
                       BSTR* statusTextOut, int16_t* status) = 0;
  // 6: status10 carries the 10 status bytes; tmpName receives the temporary
  // file name (without directory).
  virtual HRESULT OpenWrite(BSTR host, BSTR dir, BSTR dwgName, BSTR status10, int32_t deferCommit, int32_t dupAction,
                            int32_t modelSize, int32_t* handle, BSTR* tmpName, int16_t* status) = 0;
  // 7: accMode 2 reads; 3 gives 95.
  virtual HRESULT OpenRead(BSTR host, BSTR dir, BSTR dwgName, int32_t accMode, int32_t* handle, int16_t* status) = 0;
  // 8: buffer receives a VT_ARRAY|VT_UI1 array; resultLen the valid bytes.
  virtual HRESULT Read(int32_t handle, int32_t len, VARIANT* buffer, int32_t* resultLen, int16_t* status) = 0;
  // 9
  virtual HRESULT Write(int32_t handle, int32_t len, VARIANT buffer, int32_t* resultLen, int16_t* status) = 0;
  // 10
  virtual HRESULT Seek(int32_t handle, int32_t origin, int32_t offset, int32_t* newPos, int16_t* status) = 0;
  // 11: endFlag is the write session's end flag (0 or 1), or
  // PK_CLOSE_CANCEL: a drawing opened for writing is left as it was.
  virtual HRESULT Close(int32_t handle, int32_t endFlag, int16_t* status) = 0;
  // 12
  virtual HRESULT Fchk(BSTR host, BSTR dir, BSTR wild, int32_t dwgVerBits, int16_t* status) = 0;
  // 13: the four key VARIANTs are VT_ARRAY|VT_I2; records receive count
  // times 220 bytes.
  virtual HRESULT List2(BSTR host, BSTR dir, BSTR wild, int32_t option1, int32_t option2, int32_t dwgVerBits,
                        int32_t sortKeyNum, VARIANT sortKeyType, VARIANT sortKeyDir, VARIANT sortBgnPos,
                        VARIANT sortEndPos, uint32_t bgnLine, uint32_t endLine, uint32_t* outBgnLine,
                        uint32_t* outEndLine, uint32_t* outCount, VARIANT* records, int16_t* status) = 0;
  // 14: buffer receives the 180-byte short text record.
  virtual HRESULT Shtxt2(BSTR host, BSTR dir, BSTR dwgName, VARIANT* buffer, int16_t* status) = 0;
  // 15: count is 64-bit, its high half always 0.
  virtual HRESULT Dwgcnt(BSTR host, BSTR dir, BSTR wild, int32_t dwgVerBits, int64_t* count, int16_t* status) = 0;
  // 16: rwmod 1 read, 2 write; setBuffer / getBuffer hold the 176 bytes of
  // TAG_VGSV_DRMACC after rwmod and op.
  virtual HRESULT Drmacc(BSTR host, BSTR dir, BSTR dwgName, int16_t rwmod, int16_t op, VARIANT setBuffer,
                         VARIANT* getBuffer, int16_t* status) = 0;
  // 17: cmpOp 0 compress (cmpKind 1), 1 expand; selection of kinds.
  virtual HRESULT Compress(BSTR host, BSTR dir, BSTR dwgName, int32_t cmpOp, int32_t cmpKind, int32_t selection,
                           int16_t* status) = 0;
  // 18: date VARIANTs VT_ARRAY|VT_I4 of five; key VARIANTs VT_ARRAY|VT_I2.
  virtual HRESULT List4m(BSTR host, BSTR dir, int32_t srchSb, int32_t dwgTyp, int32_t dwgAtt1, int32_t dwgAtt2,
                         int32_t cmpTyp, int32_t apTyp, VARIANT updAf, VARIANT updBf, VARIANT crtAf, VARIANT crtBf,
                         BSTR wild, BSTR text, BSTR updUid, BSTR crtUid, int32_t sortKeyNum, VARIANT sortKeyType,
                         VARIANT sortKeyDir, VARIANT sortBgnPos, VARIANT sortEndPos, BSTR* listPath, int32_t* count,
                         int16_t* status) = 0;
  // 19: records receive reqRec times 240 bytes.
  virtual HRESULT List4g(BSTR host, int32_t detail, int32_t startRec, int32_t reqRec, BSTR listPath, BSTR dir,
                         int32_t* count, VARIANT* records, int16_t* status) = 0;
  // 20: getOp must be 1; buffer receives the 220-byte information packet.
  virtual HRESULT Apipack2(BSTR host, BSTR dir, BSTR fileName, int16_t getOp, VARIANT* buffer, int16_t* status) = 0;
  // 21: option 1 take, 5 read and release, 9 read; inBuffer holds the lock
  // text (128 bytes); outBuffer receives the 256-byte lock text area.
  virtual HRESULT Lock(BSTR host, BSTR dir, BSTR fileName, int32_t option, VARIANT inBuffer, VARIANT* outBuffer,
                       int32_t* lockState, int16_t* status) = 0;
  // 22: as List4m, with impData (VT_ARRAY|VT_UI1) and fileAttr after crtUid.
  virtual HRESULT List5m(BSTR host, BSTR dir, int32_t srchSb, int32_t dwgTyp, int32_t dwgAtt1, int32_t dwgAtt2,
                         int32_t cmpTyp, int32_t apTyp, VARIANT updAf, VARIANT updBf, VARIANT crtAf, VARIANT crtBf,
                         BSTR wild, BSTR text, BSTR updUid, BSTR crtUid, VARIANT impData, BSTR fileAttr,
                         int32_t sortKeyNum, VARIANT sortKeyType, VARIANT sortKeyDir, VARIANT sortBgnPos,
                         VARIANT sortEndPos, BSTR* listPath, int32_t* count, int16_t* status) = 0;
  // 23: records receive reqRec times 256 bytes.
  virtual HRESULT List5g(BSTR host, int32_t detail, int32_t startRec, int32_t reqRec, BSTR listPath, BSTR dir,
                         int32_t* count, VARIANT* records, int16_t* status) = 0;
};

// ---- IPkDwgCDirect: reads into the caller's memory ----------------------------
// A private addition of this system, answered by the drawing class of the
// local server beside IPkDwgC and reached by QueryInterface on it. Both sides
// live in one process, so the server can place the bytes of a read straight
// into the caller's buffer instead of a new array that the caller then
// copies. A server that does not answer it is read through IPkDwgC::Read.
static const IID IID_IPkDwgCDirect = {
    0x3F0B7C52u, 0x94E1u, 0x4C6Au, {0xB1u, 0x7Du, 0x52u, 0x08u, 0xE3u, 0x6Au, 0x41u, 0xC9u}};

struct IPkDwgCDirect : IUnknown {
  // 3: the read of IPkDwgC::Read (same handle, position, end of file and
  // statuses) into buffer, which holds at least len bytes; resultLen
  // receives the bytes delivered (never more than len, 0 at first). Nothing
  // past len bytes is written; a read that fails reports its status and may
  // have written part of the buffer.
  virtual HRESULT ReadInto(int32_t handle, int32_t len, void* buffer, int32_t* resultLen, int16_t* status) = 0;
};

// ---- IPkAplC: application-data records --------------------------------------
struct IPkAplC : IUnknown {
  // 3
  virtual HRESULT Getnum(BSTR host, BSTR dir, BSTR dwgName, int32_t* count, int16_t* status) = 0;
  // 4
  virtual HRESULT Getlen(BSTR host, BSTR dir, BSTR dwgName, int32_t apId, int32_t* length, int16_t* status) = 0;
  // 5: list receives VT_ARRAY|VT_I4 of 32 (identifier, length) pairs.
  virtual HRESULT Getida(BSTR host, BSTR dir, BSTR dwgName, int16_t* count, VARIANT* list, int16_t* status) = 0;
  // 6: buffer receives a byte array of length elements.
  virtual HRESULT Getadt(BSTR host, BSTR dir, BSTR dwgName, int32_t apId, int32_t offset, int32_t length,
                         VARIANT* buffer, int32_t* resultLen, int16_t* status) = 0;
  // 7: putMode 0 replace/create, 1 append, 10 fast add into reserved slots.
  virtual HRESULT Putadt(BSTR host, BSTR dir, BSTR dwgName, int32_t reservedCount, int32_t apId, int32_t putMode,
                         int32_t length, VARIANT buffer, int16_t* status) = 0;
  // 8
  virtual HRESULT Deladt(BSTR host, BSTR dir, BSTR dwgName, int32_t apId, int16_t* status) = 0;
  // 9: the three numbers of TAG_VGSV_GETCMI (aplarea.h).
  virtual HRESULT Getcmi(BSTR host, BSTR dir, BSTR dwgName, int32_t apId, int32_t* orgl, int32_t* cmpl, int32_t* ctyp,
                         int16_t* status) = 0;
};

// ---- IPkParC: parts catalog index files -------------------------------------
// A part's key and a catalog entry as the kernel holds them (numbers in host
// byte order); the entry is also the record layout of the index file.
struct parts_def_id {
  uint8_t id[16];
  uint8_t ext[4];
};
struct parts_def_inf {
  int32_t flag;  // -1: a deleted entry
  int32_t subcnt;
  int32_t level;
  uint8_t dwg_id[40];  // the drawing that holds the part: two 20-byte halves
  uint8_t id[16];
  uint8_t ext[4];
  uint8_t desc[256];  // columns addressed from 1
  uint8_t reserve[12];
};
static_assert(sizeof(parts_def_id) == 20 && sizeof(parts_def_inf) == 340);

struct IPkParC : IUnknown {
  // 3
  virtual HRESULT Gqrypcnt(BSTR host, BSTR libName, BSTR dir, uint32_t* count, int16_t* status) = 0;
  // 4: keyId / keyExt are byte BSTRs of 16 and 4 bytes; the eight columns
  // come back as VT_ARRAY|VT_I4 (flag, subcnt, level) and two-dimensional
  // VT_ARRAY|VT_UI1 (dwg_id 40, id 16, ext 4, desc 256, reserve 12 bytes a
  // row).
  virtual HRESULT Gfndpid(BSTR host, BSTR libName, BSTR dir, uint32_t bgnNum, uint32_t endNum, uint8_t fill,
                          BSTR keyId, BSTR keyExt, int32_t* count, VARIANT* flag, VARIANT* subcnt, VARIANT* level,
                          VARIANT* dwgId, VARIANT* id, VARIANT* ext, VARIANT* desc, VARIANT* reserve,
                          int16_t* status) = 0;
  // 5: keyDesc is a byte BSTR of 256 bytes.
  virtual HRESULT Gfnddesc(BSTR host, BSTR libName, BSTR dir, uint32_t bgnNum, uint32_t endNum, uint32_t bgnCol,
                           uint32_t colNum, int32_t type, uint8_t fill, BSTR keyDesc, int32_t* count, VARIANT* flag,
                           VARIANT* subcnt, VARIANT* level, VARIANT* dwgId, VARIANT* id, VARIANT* ext, VARIANT* desc,
                           VARIANT* reserve, int16_t* status) = 0;
  // 6: results receive VT_ARRAY|VT_I4 of 10.
  virtual HRESULT Gaddinf(BSTR host, BSTR libName, BSTR dir, int32_t mode, uint32_t count, VARIANT flag,
                          VARIANT subcnt, VARIANT level, VARIANT dwgId, VARIANT id, VARIANT ext, VARIANT desc,
                          VARIANT reserve, VARIANT* results, int16_t* status) = 0;
  // 7: ids and exts are VT_ARRAY|VT_BSTR of byte BSTRs (16 and 4 bytes).
  virtual HRESULT Gdelpid(BSTR host, BSTR libName, BSTR dir, int32_t mode, uint32_t count, VARIANT ids, VARIANT exts,
                          VARIANT* results, int16_t* status) = 0;
  // 8
  virtual HRESULT Grepdwg(BSTR host, BSTR libName, BSTR dir, BSTR oldDwgName, BSTR newDwgName, uint32_t* count,
                          int16_t* status) = 0;
  // 9
  virtual HRESULT Gdeldwg(BSTR host, BSTR libName, BSTR dir, BSTR dwgName, uint32_t* count, int16_t* status) = 0;
};

// ---- IPkDwgM: drives and the store directory tree ---------------------------
struct IPkDwgM : IUnknown {
  // 3: names receives VT_ARRAY|VT_BSTR of "X:" texts.
  virtual HRESULT Vol(BSTR host, int32_t first, int32_t last, int32_t* count, VARIANT* names, int16_t* status) = 0;
  // 4: dwgFmtType 2 and 3 use the user level.
  virtual HRESULT Mkdir(BSTR host, BSTR vol, BSTR group, BSTR user, int16_t dwgFmtType, int16_t* status) = 0;
  // 5
  virtual HRESULT Rmdir(BSTR host, BSTR vol, BSTR group, BSTR user, int16_t dwgFmtType, int16_t* status) = 0;
  // 6
  virtual HRESULT Ckdir(BSTR host, BSTR vol, BSTR group, BSTR user, int16_t dwgFmtType, int16_t* status) = 0;
  // 7
  virtual HRESULT Dspace(BSTR host, BSTR vol, int32_t* freeSpace, int16_t* status) = 0;
};

// ---- Store records ----------------------------------------------------------

// Device check (client side; only drvpath travels, as a BSTR).
struct TAG_VGSV_DEVCHK {
  char* drvpath;   // drive path to check (in)
  void* resv;      // reserved, untouched
  int32_t devtyp;  // 0 unknown, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
  int32_t devsts;  // 1 fixed; 2 not ready; 3 write-protected; 0 otherwise
  int32_t fmttyp;  // 1 FAT, 2 HPFS, 3 NTFS/NetWare/NFS, 4 CDFS, 0 other
  int32_t frespc;  // free space as the file services report it
};
static_assert(sizeof(TAG_VGSV_DEVCHK) == 2 * sizeof(void*) + 16, "device check record");

// Shared-buffer lock information (client side, 44 bytes).
struct TAG_VGSV_SLCKI {
  int16_t nIsLckSameMac;   // 1 holder on this machine
  int16_t nIsLckSameMdl;   // 1 holder is this process
  int16_t nLckTime[6];     // local time: year, month, day, hour, minute, second
  int16_t nResv1;
  int16_t nPad;            // alignment (zero)
  uint32_t dwLckIpAddr;    // first octet in the lowest byte
  uint32_t dwResv1;
  char szLckHostName[16];  // at most 15 characters
};
static_assert(sizeof(TAG_VGSV_SLCKI) == 44, "shared-buffer lock information");
static_assert(offsetof(TAG_VGSV_SLCKI, dwLckIpAddr) == 20, "shared-buffer lock information layout");

// Drawing-management access record (180 bytes); rwmod and op travel as
// arguments of IPkDwgC::Drmacc, the 176 bytes from mtext on as a byte array.
struct TAG_VGSV_DRMACC {
  int16_t rwmod;    // 1 read, 2 write
  int16_t op;       // bit mask of the field groups (PKDRMACC_*)
  char mtext[100];  // bit 0
  char sts1[4];     // bit 1
  char sts2[8];     // bit 2
  char sts3[16];    // bit 3
  char cdate[8];    // bit 4
  char ctime[4];    // bit 5
  char curid[8];    // bit 6
  char udate[8];    // bit 7
  char utime[4];    // bit 8
  char uurid[8];    // bit 9
  char paswd[8];    // bit 10
};
static_assert(sizeof(TAG_VGSV_DRMACC) == 180, "drawing-management access record");
#define PKDRMACC_WIRE_OFFSET 4  // the array holds the record from this offset on
#define PKDRMACC_WIRE_SIZE 176
#define PKDRMACC_MTEXT 0x0001
#define PKDRMACC_STS1 0x0002
#define PKDRMACC_STS2 0x0004
#define PKDRMACC_STS3 0x0008
#define PKDRMACC_CDATE 0x0010
#define PKDRMACC_CTIME 0x0020
#define PKDRMACC_CURID 0x0040
#define PKDRMACC_UDATE 0x0080
#define PKDRMACC_UTIME 0x0100
#define PKDRMACC_UURID 0x0200
#define PKDRMACC_PASWD 0x0400

// Short text record (180 bytes) of IPkDwgC::Shtxt2 and the first 180 bytes
// of the drawing information packet of IPkDwgC::Apipack2. The file size is
// in host byte order.
struct TAG_VGSV_SHTXT {
  char sts[4];      // idxflg, drmydm
  char dwgtyp[8];   // dwgtyp and 4 zero bytes
  char txtdy3[16];  // compatibility bytes
  char title[100];  // txtar1
  char offyer[8];   // last-change date, four-digit year
  char offtim[4];
  char offusr[8];
  char txtyer[8];   // creation date, four-digit year
  char txttim[4];
  char txtusr[8];
  int32_t fsize;    // file size in bytes
  char passwd[8];
};
static_assert(sizeof(TAG_VGSV_SHTXT) == 180, "short text record");
static_assert(offsetof(TAG_VGSV_SHTXT, fsize) == 168, "short text record layout");

// Drawing information packet (220 bytes) of IPkDwgC::Apipack2.
struct TAG_VGSV_APIPACK2 {
  TAG_VGSV_SHTXT sht;
  int32_t cmpbits;   // compressed application-data kinds
  int32_t apbits;    // application-data kinds present
  uint8_t dwgflg;    // first byte of the header's dwgflg (0 for version 2)
  uint8_t resv[31];  // zero
};
static_assert(sizeof(TAG_VGSV_APIPACK2) == 220, "drawing information packet");

// Drawing lock (IPkDwgC::Lock): the lock text area that travels, and the
// whole lock file.
#define PKLOCK_INBUF_SIZE 128
#define PKLOCK_AREA_SIZE 256
#define PKLOCK_AREA_TEXT 0    // the taker's text, at most 127 characters
#define PKLOCK_AREA_TIME 128  // "YYYY/MM/DD hh:mm:ss"
#define PKLOCK_FILE_SIZE 300
#define PKLOCK_FILE_AREA 44   // the area's offset in the lock file
#define PKLOCK_TAKE 1
#define PKLOCK_RELEASE 5
#define PKLOCK_READ 9

// Search requests of the version-4 and version-5 drawing lists (the
// kernel's argument; the store client passes them field by field).
struct TAG_VGSV_LIST4M {
  int32_t lSrchSb;
  int32_t lDwgTyp;
  int32_t lDwgAtt1;
  int32_t lDwgAtt2;
  int32_t lCmpTyp;
  int32_t lApTyp;
  int32_t lUpdAf[5];
  int32_t lUpdBf[5];
  int32_t lCrtAf[5];
  int32_t lCrtBf[5];
  char szWild[21];
  char szText[101];
  char szUpdUid[8];
  char szCrtUid[8];
};
static_assert(sizeof(TAG_VGSV_LIST4M) == 244, "version-4 search request");

struct TAG_VGSV_LIST5M {
  int32_t lSrchSb;
  int32_t lDwgTyp;
  int32_t lDwgAtt1;
  int32_t lDwgAtt2;
  int32_t lCmpTyp;
  int32_t lApTyp;
  int32_t lUpdAf[5];
  int32_t lUpdBf[5];
  int32_t lCrtAf[5];
  int32_t lCrtBf[5];
  char szWild[256];
  char szText[101];
  char szUpdUid[8];
  char szCrtUid[8];
  uint8_t byImpData[256];
  char szFileAttr[32];
};
static_assert(sizeof(TAG_VGSV_LIST5M) == 768, "version-5 search request");

// Selection bits of lSrchSb.
#define PKLST_SB_WILD 0x0001
#define PKLST_SB_TEXT 0x0002
#define PKLST_SB_DWGTYP 0x0004
#define PKLST_SB_UPDUID 0x0008
#define PKLST_SB_UPDAF 0x0010
#define PKLST_SB_UPDBF 0x0020
#define PKLST_SB_ATTR 0x0040
#define PKLST_SB_CRTAF 0x0080
#define PKLST_SB_CRTBF 0x0100
#define PKLST_SB_NAMES 0x0200
#define PKLST_SB_CRTUID 0x0400
#define PKLST_SB_CMPTYP 0x0800
#define PKLST_SB_APTYP 0x1000
#define PKLST_SB_IMPDATA 0x2000
#define PKLST_SB_FILEATTR 0x4000
#define PKLST_SB_DEFER 0x40000000

// Sizes of the list records (TAG_LST2REC, TAG_LST4REC, TAG_LST5REC).
#define PKLST_REC2_SIZE 220
#define PKLST_REC4_SIZE 240
#define PKLST_REC5_SIZE 256

// Shared-buffer lock record at the start of a shared-buffer file (56
// bytes, every 32-bit value big-endian).
#define PKSHRBUF_LOCKREC_SIZE 56

// Local server version from which the lock, the version-5 lists and the
// newer general-file calls are offered (major * 100 + minor * 10 + build).
#define PKLIO_VERSION_LOCK 510
