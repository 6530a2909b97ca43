// Volume table of the drawing data manager.
//
// Every drawing store is addressed as a volume: a short alias (a drive
// letter, a server volume name, or a generated name "*nnn" for an
// operating-system directory) standing for a host, a kind of host and a
// directory or drive on it. The table holds up to 255 volumes (numbers 1 to
// 255, entry n holds volume n) and a host table of up to 256 hosts (numbers
// 1 to 256) that the volumes share. The volumes are kept in alias order:
// shorter aliases first, equal lengths in ascending byte order.
//
// Volume arguments are volume numbers of which only the low byte counts;
// 0 (and so 256) is refused. Texts are handed out as pointers into the
// table, valid until the entry changes. No operation touches the data
// manager's error state: refusals are the results 0 or null.
#pragma once
#include "vgk_types.h"

// Host types: 1 VGX, 2 VG2, 4 VGW (and local drives) are drawing-store and
// directory hosts; 8 RCS and 16 WDS are remote-connection hosts.
enum : int32_t {
  IDM_HOST_VGX = 1,
  IDM_HOST_VG2 = 2,
  IDM_HOST_VGW = 4,
  IDM_HOST_RCS = 8,
  IDM_HOST_WDS = 16,
  IDM_HOST_RC_MASK = 0x18,
};

// Index kinds of store and directory volumes.
enum : int32_t {
  IDM_IDX_V2X = 1,    // listed under V2XVOL
  IDM_IDX_STORE = 2,  // store volumes and local drives
  IDM_IDX_V3X = 3,    // listed under V3XVOL
  IDM_IDX_OSDIR = 4,  // operating-system directory volumes
  IDM_IDX_R14 = 5,    // listed under R14VOL
};

// where / local values and host connection states.
enum : int32_t {
  IDM_WHERE_REMOTE = 1,
  IDM_WHERE_LOCAL = 2,
  IDM_LOCAL_NORMAL = 1,
  IDM_LOCAL_DRIVE_TOO = 2,  // a local drive of the same name exists as well
  IDM_HOST_CONNECTED = 1,
  IDM_HOST_NOT_CONNECTED = 2,
};

enum : int32_t {
  IDM_VTABLE_SIZE = 256,  // entries 1 to 255 hold volumes; entry 0 is unused
  IDM_VOLUMES_MAX = 255,
  IDM_HTABLE_SIZE = 256,  // host numbers 1 to 256 are entries 0 to 255
  IDM_ALIAS_SIZE = 8,
  IDM_HOST_SIZE = 32,
  IDM_VOLTEXT_SIZE = 1024,
};

struct _idm_vdent_vg {  // store and directory volumes (types 1, 2, 4)
  char vol[IDM_VOLTEXT_SIZE];  // directory or drive text
  int32_t idx;                 // index kind 1 to 5
};
struct _idm_vdent_rc {  // remote-connection volumes (types 8, 16)
  int32_t stat;  // 1 logged on, 0 not
  char uid[12];
  char pwd[12];
  char grp[8];
  char usr[8];
};
struct _idm_vdent {
  char als[IDM_ALIAS_SIZE];  // alias; empty: the entry is free
  int32_t next;              // neighbours in alias order, 0 at the ends
  int32_t prev;
  int32_t id;     // the volume's own number
  int32_t where;  // 1 remote, 2 local
  int32_t local;  // 1 normal, 2 a local drive of the same name exists too
  int32_t hent;   // host number 1 to 256
  union {
    _idm_vdent_vg vg;
    _idm_vdent_rc rc;
  } data;
};
static_assert(sizeof(_idm_vdent) == 8 + 6 * 4 + 1024 + 4);

struct _idm_hostent {
  char host[IDM_HOST_SIZE];  // host name
  int32_t ref;               // volumes using it; 0 = free
  int32_t stat;              // 1 connected, 2 not connected
  int32_t type;              // host type of its first volume
};
static_assert(sizeof(_idm_hostent) == 44);

// Process-wide tables (kernel/datamgr/vvtbl_globals.cpp).
VGK_API _idm_vdent vTable[IDM_VTABLE_SIZE];
VGK_API int32_t vUse;    // number of volumes
VGK_API int32_t vBegin;  // first volume in alias order, 0 when empty
VGK_API _idm_hostent hTable[IDM_HTABLE_SIZE];
VGK_API int32_t hUse;  // host entries taken

// Clears both tables; every host stat becomes 2.
VGK_API void IDM_idm_vvtbl_vvinit(void);
// New volume number 1 to 255, or 0 (table full, bad type, alias empty or
// longer than 7, host name missing or longer than 31, host table full).
VGK_API int32_t IDM_idm_vvtbl_vvadd(int32_t type, const char* alias, const char* host);
// 1 removed; 0 for volume 0 or a free entry.
VGK_API int32_t IDM_idm_vvtbl_vvdel(int32_t vol);
// Volume of exactly that alias, 0 when absent.
VGK_API int32_t IDM_idm_vvtbl_vvfind(const char* alias);
// First directory volume (index kind 4) of host (cut at its first blank,
// compared upper-cased) in alias order, or 0.
VGK_API int32_t IDM_idm_vvtbl_vvfind_cf(const char* host);
// Next volume in alias order (0 gives the first); 0 after the last.
VGK_API int32_t IDM_idm_vvtbl_vvnext(int32_t vol);
// option 1 host stat, 2 where, 3 local; value 1 or 2. 1 set, 0 refused;
// other options change nothing and give 1.
VGK_API int32_t IDM_idm_vvtbl_vvset(int32_t vol, int32_t option, int32_t value);
// option 0 host type, 1 host stat, 2 where, 3 local, 4 idx (0 for types 8
// and 16), 5 rc.stat (0 for other types); 0 when not applicable.
VGK_API int32_t IDM_idm_vvtbl_vvtype(int32_t vol, int32_t option);
// option 0 alias, 1 host name, 2 directory text (not types 8 and 16),
// 3 uid, 4 pwd, 5 grp, 6 usr (types 8 and 16 only); null otherwise.
VGK_API char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t option);
// Directory text of a type 1, 2 or 4 volume (at most 1,023 characters); 1 or 0.
VGK_API int32_t IDM_idm_vvtbl_vvvgdef(int32_t vol, const char* text);
// Index kind 1 to 5 of a type 1, 2 or 4 volume; 1 or 0.
VGK_API int32_t IDM_idm_vvtbl_vvvgidx(int32_t vol, int32_t kind);
// Types 8 and 16: user id and password (at most 11 characters each), rc.stat 1; 1 or 0.
VGK_API int32_t IDM_idm_vvtbl_vvrclog(int32_t vol, const char* uid, const char* pwd);
// Types 8 and 16: group and user (at most 7 characters each); 1 or 0.
VGK_API int32_t IDM_idm_vvtbl_vvrcgrp(int32_t vol, const char* grp, const char* usr);
// Reference count of the host of exactly that name, 0 when none.
VGK_API int32_t IDM_idm_vvtbl_vvfndh(const char* host);
// Name of the next host entry with a non-empty name after the entry named
// host, in table order (empty or null host: the first); null after the last
// or when host names no entry.
VGK_API char* IDM_idm_vvtbl_vvnxth(const char* host);
// Helpers of IDM_idm_vvtbl_vvadd: the lowest free volume number (0 none);
// the lowest host number with ref 0 (0 none); the host number of that exact
// name (0 none); linking volume vol into the alias order (1, or 0 when vol
// is free).
VGK_API int32_t IDM_idm_vvtbl_vvfreev(void);
VGK_API int32_t IDM_idm_vvtbl_vvfreeh(void);
VGK_API int32_t IDM_idm_vvtbl_vvchkh(const char* host);
VGK_API int32_t IDM_idm_vvtbl_vvchan(int32_t vol);
